// module_ops.h - the card operations of the reader, each one call of libcorvane.
#pragma once

#include "card_ops.h"

namespace corvane::ifd {

class ModuleOps final : public CardOps {
public:
    bool open() override;
    void close() override;
    Answer wakeTypeA() override;
    Answer resetCpuA() override;
    Answer resetCpuB() override;
    void fieldToTypeA() override;
    Answer inventory() override;
    std::int32_t authenticate(std::uint8_t keyType, std::uint8_t block, const Key& key) override;
    Answer readBlock(std::uint8_t block) override;
    std::int32_t writeBlock(std::uint8_t block, const Bytes& data) override;
    std::int32_t writePage(std::uint8_t page, const Bytes& data) override;
    Answer readTagBlock(const Bytes& uid, std::uint8_t block) override;
    std::int32_t writeTagBlock(const Bytes& uid, std::uint8_t block, const Bytes& data) override;
    Answer apduA(const Bytes& apdu) override;
    Answer apduB(const Bytes& apdu) override;
    Answer psamPowerOn() override;
    std::int32_t psamPowerOff() override;
    Answer psamApdu(const Bytes& apdu) override;
};

}  // namespace corvane::ifd
