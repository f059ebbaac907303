// module_ops.cpp - the reader's card operations over the library's public API.
#include "module_ops.h"

#include <algorithm>

#include "corvane/corvane.h"

namespace corvane::ifd {

namespace {

constexpr int kResponseRoom = 252;  // what every delivering call needs
constexpr std::int32_t kUidLength = 8;
constexpr std::int32_t kAddressed = 2;  // ISO/IEC 15693 mode: to the tag with this UID

Answer delivered(std::int32_t result, const std::uint8_t* response) {
    Answer answer{result, {}};
    if (result == 0) {
        const int count = std::min<int>(response[0], kResponseRoom - 1);
        answer.data.assign(response + 1, response + 1 + count);
    }
    return answer;
}

template <typename Call>
Answer deliver(Call call) {
    std::uint8_t response[kResponseRoom] = {};
    const std::int32_t result = call(response);
    return delivered(result, response);
}

std::int32_t length(const Bytes& bytes) {
    return static_cast<std::int32_t>(bytes.size());
}

}  // namespace

bool ModuleOps::open() {
    return RF_ISO14443A_init() == 1;
}

void ModuleOps::close() {
    RF_ISO14443A_free();
}

Answer ModuleOps::wakeTypeA() {
    return deliver([](std::uint8_t* r) { return RF_ISO14443A_request_Ex(1, r); });
}

Answer ModuleOps::resetCpuA() {
    return deliver([](std::uint8_t* r) { return RF_ISO14443A_cpu_reset(r); });
}

Answer ModuleOps::resetCpuB() {
    const std::int32_t mode = RF_ModeSwitch(1);
    if (mode != 0) {
        return Answer{mode, {}};
    }
    return deliver([](std::uint8_t* r) { return RF_ISO14443B_cpu_reset(r); });
}

void ModuleOps::fieldToTypeA() {
    RF_ModeSwitch(0);
}

Answer ModuleOps::inventory() {
    return deliver([](std::uint8_t* r) { return RF_ISO15693_inventory(0, 0, r); });
}

std::int32_t ModuleOps::authenticate(std::uint8_t keyType, std::uint8_t block, const Key& key) {
    return RF_ISO14443A_authentication(keyType, block, key.data(),
                                       static_cast<std::int32_t>(key.size()));
}

Answer ModuleOps::readBlock(std::uint8_t block) {
    return deliver([block](std::uint8_t* r) { return RF_ISO14443A_read(block, r); });
}

std::int32_t ModuleOps::writeBlock(std::uint8_t block, const Bytes& data) {
    return RF_ISO14443A_write(block, data.data(), length(data));
}

std::int32_t ModuleOps::writePage(std::uint8_t page, const Bytes& data) {
    return RF_ISO14443A_ul_write(page, data.data(), length(data));
}

Answer ModuleOps::readTagBlock(const Bytes& uid, std::uint8_t block) {
    if (uid.size() != kUidLength) {
        return Answer{-1, {}};
    }
    return deliver([&](std::uint8_t* r) {
        return RF_ISO15693_read_sm(kAddressed, uid.data(), kUidLength, block, 1, r);
    });
}

std::int32_t ModuleOps::writeTagBlock(const Bytes& uid, std::uint8_t block, const Bytes& data) {
    if (uid.size() != kUidLength) {
        return -1;
    }
    return RF_ISO15693_write_sm(kAddressed, uid.data(), kUidLength, block, 1, data.data(),
                                length(data));
}

Answer ModuleOps::apduA(const Bytes& apdu) {
    return deliver(
        [&](std::uint8_t* r) { return RF_ISO14443A_cpu_command(apdu.data(), length(apdu), r); });
}

Answer ModuleOps::apduB(const Bytes& apdu) {
    return deliver(
        [&](std::uint8_t* r) { return RF_ISO14443B_cpu_command(apdu.data(), length(apdu), r); });
}

Answer ModuleOps::psamPowerOn() {
    return deliver([](std::uint8_t* r) { return Psam_powerOn(r); });
}

std::int32_t ModuleOps::psamPowerOff() {
    return Psam_powerOff();
}

Answer ModuleOps::psamApdu(const Bytes& apdu) {
    return deliver([&](std::uint8_t* r) { return Psam_command(apdu.data(), length(apdu), r); });
}

}  // namespace corvane::ifd
