// fake_ops.h - card operations with scripted answers that record each call, for the tests of
// the reader's own commands and of its slots.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "card_ops.h"

namespace corvane::ifd::testing {

// "3B 8F 80" -> bytes.
inline Bytes h(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

inline std::string hex(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, out.empty() ? "%02X" : " %02X", b);
        out += two;
    }
    return out;
}

class FakeOps final : public CardOps {
public:
    // What each operation answers; a silent module answers -2 to everything.
    bool opens = true;
    bool silent = false;
    Answer typeA{1, {}};
    Answer ats{1, {}};
    Answer typeB{1, {}};
    Answer tag{1, {}};
    std::int32_t authResult = 0;
    std::map<int, Bytes> blocks;  // readBlock answers 0 with these, else readResult
    std::int32_t readResult = 3;
    std::int32_t writeResult = 0;
    Answer tagRead{1, {}};
    std::int32_t tagWrite = 1;
    Answer apdu{0, h("90 00")};
    Answer psam{1, {}};

    std::vector<std::string> calls;  // "wakeTypeA", "authenticate 0 4 A0A1A2A3A4A5", ...

    bool open() override {
        calls.push_back("open");
        return opens;
    }
    void close() override { calls.push_back("close"); }
    Answer wakeTypeA() override { return answer("wakeTypeA", typeA); }
    Answer resetCpuA() override { return answer("resetCpuA", ats); }
    Answer resetCpuB() override { return answer("resetCpuB", typeB); }
    void fieldToTypeA() override { calls.push_back("fieldToTypeA"); }
    Answer inventory() override { return answer("inventory", tag); }
    std::int32_t authenticate(std::uint8_t keyType, std::uint8_t block, const Key& key) override {
        return result("authenticate " + std::to_string(keyType) + " " + std::to_string(block) +
                          " " + packed(Bytes(key.begin(), key.end())),
                      authResult);
    }
    Answer readBlock(std::uint8_t block) override {
        const auto found = blocks.find(block);
        return answer("readBlock " + std::to_string(block),
                      found != blocks.end() ? Answer{0, found->second} : Answer{readResult, {}});
    }
    std::int32_t writeBlock(std::uint8_t block, const Bytes& data) override {
        return result("writeBlock " + std::to_string(block) + " " + packed(data), writeResult);
    }
    std::int32_t writePage(std::uint8_t page, const Bytes& data) override {
        return result("writePage " + std::to_string(page) + " " + packed(data), writeResult);
    }
    Answer readTagBlock(const Bytes& uid, std::uint8_t block) override {
        return answer("readTagBlock " + packed(uid) + " " + std::to_string(block), tagRead);
    }
    std::int32_t writeTagBlock(const Bytes& uid, std::uint8_t block, const Bytes& data) override {
        return result(
            "writeTagBlock " + packed(uid) + " " + std::to_string(block) + " " + packed(data),
            tagWrite);
    }
    Answer apduA(const Bytes& bytes) override { return answer("apduA " + packed(bytes), apdu); }
    Answer apduB(const Bytes& bytes) override { return answer("apduB " + packed(bytes), apdu); }
    Answer psamPowerOn() override { return answer("psamPowerOn", psam); }
    std::int32_t psamPowerOff() override { return result("psamPowerOff", 0); }
    Answer psamApdu(const Bytes& bytes) override {
        return answer("psamApdu " + packed(bytes), apdu);
    }

    static std::string packed(const Bytes& bytes) {
        std::string out = hex(bytes);
        std::erase(out, ' ');
        return out;
    }

private:
    Answer answer(std::string call, const Answer& given) {
        calls.push_back(std::move(call));
        return silent ? Answer{-2, {}} : given;
    }
    std::int32_t result(std::string call, std::int32_t given) {
        calls.push_back(std::move(call));
        return silent ? -2 : given;
    }
};

}  // namespace corvane::ifd::testing
