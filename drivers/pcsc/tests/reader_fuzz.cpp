// reader_fuzz.cpp - the two slots with a module whose every answer comes from the input, and a
// command of arbitrary bytes from pcscd's caller: nothing may read or write out of bounds.
#include <cstddef>
#include <cstdint>

#include "card_ops.h"
#include "reader.h"

namespace {

using namespace corvane::ifd;

// Each answer: a result byte (as signed: -2, -1, 0, a status), a length byte, that many bytes.
class InputOps final : public CardOps {
public:
    InputOps(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool open() override { return next() != 0xFF; }
    void close() override {}
    Answer wakeTypeA() override { return answer(); }
    Answer resetCpuA() override { return answer(); }
    Answer resetCpuB() override { return answer(); }
    void fieldToTypeA() override {}
    Answer inventory() override { return answer(); }
    std::int32_t authenticate(std::uint8_t, std::uint8_t, const Key&) override { return result(); }
    Answer readBlock(std::uint8_t) override { return answer(); }
    std::int32_t writeBlock(std::uint8_t, const Bytes&) override { return result(); }
    std::int32_t writePage(std::uint8_t, const Bytes&) override { return result(); }
    Answer readTagBlock(const Bytes&, std::uint8_t) override { return answer(); }
    std::int32_t writeTagBlock(const Bytes&, std::uint8_t, const Bytes&) override {
        return result();
    }
    Answer apduA(const Bytes&) override { return answer(); }
    Answer apduB(const Bytes&) override { return answer(); }
    Answer psamPowerOn() override { return answer(); }
    std::int32_t psamPowerOff() override { return result(); }
    Answer psamApdu(const Bytes&) override { return answer(); }

private:
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0xFE; }
    std::int32_t result() { return static_cast<std::int8_t>(next()); }
    Answer answer() {
        Answer a{result(), {}};
        const std::size_t length = next() % 252;
        for (std::size_t i = 0; i < length && at_ < size_; ++i) {
            a.data.push_back(data_[at_++]);
        }
        return a;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

// The first byte is the command's length; the command follows, then the module's answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t commandLength = data[0] < size - 1 ? data[0] : size - 1;
    const Bytes command(data + 1, data + 1 + commandLength);
    InputOps ops(data + 1 + commandLength, size - 1 - commandLength);
    std::int64_t now = 0;
    Reader reader(ops, [&now] { return now; });
    for (int slot : {kFieldSlot, kPsamSlot}) {
        for (int round = 0; round < 3; ++round) {
            if (reader.present(slot)) {
                reader.powerUp(slot);
                reader.transmit(slot, command.data(), command.size());
                reader.atr(slot);
            }
            now += kInUseMs;
        }
        reader.powerDown(slot);
    }
    return 0;
}
