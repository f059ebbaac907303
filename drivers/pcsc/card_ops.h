// card_ops.h - what the reader asks of the card module, one operation per row. The driver fills
// it from corvane/corvane.h (module_ops.cpp); the tests fill it with a scripted field.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace corvane::ifd {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 6>;

// A library result (-1 refused, -2 no valid answer, 0 success, 1..255 the module's status or a
// tag's flag byte) and, on 0, the data it delivered (at most 251 bytes).
struct Answer {
    std::int32_t result = -2;
    Bytes data;
};

// Every call runs to the module and back; none is made before open() succeeded.
class CardOps {
public:
    virtual ~CardOps() = default;

    virtual bool open() = 0;  // takes COM4 and powers the module; false when it is not ours
    virtual void close() = 0;

    virtual Answer wakeTypeA() = 0;   // WUPA, anticollision, select: ATQA (2), SAK (1), UID
    virtual Answer resetCpuA() = 0;   // RATS on the selected card: its ATS
    virtual Answer resetCpuB() = 0;   // switches to type B and activates a card: its ATQB
    virtual void fieldToTypeA() = 0;  // back to type A after a type B search
    virtual Answer inventory() = 0;   // ISO/IEC 15693: flag, DSFID, UID (least significant first)

    // keyType 0: key A, 1: key B.
    virtual std::int32_t authenticate(std::uint8_t keyType, std::uint8_t block, const Key& key) = 0;
    virtual Answer readBlock(std::uint8_t block) = 0;  // 16 bytes (an Ultralight: 4 pages)
    virtual std::int32_t writeBlock(std::uint8_t block, const Bytes& data) = 0;
    virtual std::int32_t writePage(std::uint8_t page, const Bytes& data) = 0;  // Ultralight
    virtual Answer readTagBlock(const Bytes& uid, std::uint8_t block) = 0;
    virtual std::int32_t writeTagBlock(const Bytes& uid, std::uint8_t block, const Bytes& data) = 0;

    virtual Answer apduA(const Bytes& apdu) = 0;
    virtual Answer apduB(const Bytes& apdu) = 0;
    virtual Answer psamPowerOn() = 0;
    virtual std::int32_t psamPowerOff() = 0;
    virtual Answer psamApdu(const Bytes& apdu) = 0;  // at least 6 bytes
};

}  // namespace corvane::ifd
