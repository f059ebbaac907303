// iso14443a.cpp - ISO/IEC 14443 A cards: request, anticollision, select, halt, MIFARE Classic
// authentication, block and value operations, Ultralight anticollision and write.
#include "corvane/cards/rf_command.h"
#include "corvane/corvane.h"

using namespace corvane::cards;

namespace {

// Rows with AllData need a non-null response, or RfCommand_run returns kRejected before sending.
// Rows with None take nullptr and return the status byte as it arrived.
constexpr Command kRequest{0x40, Verdict::Status, Delivery::AllData};
constexpr Command kRequestEx{0x41, Verdict::Status, Delivery::AllData};
constexpr Command kAnticoll{0x42, Verdict::Status, Delivery::AllData};
constexpr Command kSelect{0x43, Verdict::Status, Delivery::AllData};
constexpr Command kHalt{0x44, Verdict::Status, Delivery::None};
constexpr Command kAuthentication{0x45, Verdict::Status, Delivery::None};
constexpr Command kRead{0x46, Verdict::Status, Delivery::AllData};
constexpr Command kWrite{0x47, Verdict::Status, Delivery::None};
constexpr Command kInitval{0x48, Verdict::Status, Delivery::None};
constexpr Command kReadval{0x49, Verdict::Status, Delivery::AllData};
constexpr Command kDecrement{0x4A, Verdict::Status, Delivery::None};
constexpr Command kIncrement{0x4B, Verdict::Status, Delivery::None};
constexpr Command kRestore{0x4C, Verdict::Status, Delivery::None};
constexpr Command kTransfer{0x4D, Verdict::Status, Delivery::None};
constexpr Command kUlAnticoll{0x4E, Verdict::Status, Delivery::AllData};
constexpr Command kUlWrite{0x4F, Verdict::Status, Delivery::None};

constexpr int kKeyBytes = 6;
// MIFARE Classic's own command codes for authentication with key A and key B; keyType 0 and 1 are
// mapped to them.
constexpr std::uint8_t kAuthKeyA = 0x60;
constexpr std::uint8_t kAuthKeyB = 0x61;

// Shared by the two request exports, which differ in the command code alone. The mode test has to
// come first, because the choice below would turn every value other than 0 into 0x52.
std::int32_t request(const Command& command, std::int32_t mode, std::uint8_t* response) {
    if (mode != 0 && mode != 1) {
        return kRejected;
    }
    const std::uint8_t code = mode == 0 ? 0x26 : 0x52;  // REQA: idle cards; WUPA: halted too
    return RfCommand_run(command, Payload{}.byte(code), response);
}

std::int32_t blockOnly(const Command& command, std::int32_t block, std::uint8_t* response) {
    // Payload::byte keeps the low 8 bits, so the number is tested before it gets there; by itself
    // 260 would go out as block 4.
    if (!isBlock(block)) {
        return kRejected;
    }
    return RfCommand_run(command, Payload{}.byte(block), response);
}

// The payload is 6 bytes: both block numbers, then the value with its high byte first. Blocks 4
// and 5 with value 100 give 04 05 00 00 00 64. A negative value travels as its two's complement
// bits, so -1 becomes FF FF FF FF.
std::int32_t valueMove(const Command& command, std::int32_t block, std::int32_t block2,
                       std::int32_t value) {
    if (!isBlock(block) || !isBlock(block2)) {
        return kRejected;
    }
    return RfCommand_run(command, Payload{}.byte(block).byte(block2).bigEndian32(value), nullptr);
}

}  // namespace

extern "C" {

// Takes at least the 70 ms power-up wait of CardModule_open, and returns what opening the port
// returned. It has to run before the card commands below, which all talk through that port.
uint8_t RF_ISO14443A_init(void) {
    const ExportLock lock;
    return CardModule_open();
}

void RF_ISO14443A_free(void) {
    const ExportLock lock;
    CardModule_close();
}

int32_t RF_ISO14443A_request(int32_t mode, uint8_t* response) {
    const ExportLock lock;
    return request(kRequest, mode, response);
}

int32_t RF_ISO14443A_request_Ex(int32_t mode, uint8_t* response) {
    const ExportLock lock;
    return request(kRequestEx, mode, response);
}

int32_t RF_ISO14443A_anticoll(uint8_t* response) {
    const ExportLock lock;
    return RfCommand_run(kAnticoll, Payload{}, response);
}

int32_t RF_ISO14443A_select(const uint8_t* uid, int32_t uidLength, uint8_t* response) {
    const ExportLock lock;
    // Payload accepts an empty byte run, so a zero length must be caught here or a select without
    // a UID would be sent. Negative lengths are refused by Payload itself.
    if (uidLength == 0) {
        return kRejected;
    }
    return RfCommand_run(kSelect, Payload{}.bytes(uid, uidLength), response);
}

int32_t RF_ISO14443A_halt(void) {
    const ExportLock lock;
    return RfCommand_run(kHalt, Payload{}, nullptr);
}

// Sends 8 bytes: key code, block, then the 6 key bytes. With keyType 1, block 8 and a 4-byte key,
// sent is 4 and the payload is 61 08, the four key bytes, 00 00. A key of 10 bytes is sent as its
// first 6.
int32_t RF_ISO14443A_authentication(int32_t keyType, int32_t block, const uint8_t* key,
                                    int32_t keyLength) {
    const ExportLock lock;
    // A keyLength of 0 would otherwise get through, since the padding below would fill the entire
    // key.
    if ((keyType != 0 && keyType != 1) || !isBlock(block) || keyLength <= 0) {
        return kRejected;
    }
    // The wire key is always 6 bytes: a longer key is cut, a shorter one padded with zeros.
    const std::int32_t sent = keyLength < kKeyBytes ? keyLength : kKeyBytes;
    Payload payload;
    payload.byte(keyType == 0 ? kAuthKeyA : kAuthKeyB)
        .byte(block)
        .bytes(key, sent)
        .zeros(kKeyBytes - sent);
    return RfCommand_run(kAuthentication, payload, nullptr);
}

int32_t RF_ISO14443A_read(int32_t block, uint8_t* response) {
    const ExportLock lock;
    return blockOnly(kRead, block, response);
}

int32_t RF_ISO14443A_write(int32_t block, const uint8_t* data, int32_t dataLength) {
    const ExportLock lock;
    if (!isBlock(block)) {
        return kRejected;
    }
    // The block byte takes one place, which leaves kRfMaxData - 1 for the data. Anything longer
    // marks the payload refused and nothing is sent, so a write is never cut short here.
    return RfCommand_run(kWrite, Payload{}.byte(block).bytes(data, dataLength), nullptr);
}

int32_t RF_ISO14443A_initval(int32_t block, int32_t value) {
    const ExportLock lock;
    if (!isBlock(block)) {
        return kRejected;
    }
    return RfCommand_run(kInitval, Payload{}.byte(block).bigEndian32(value), nullptr);
}

// The value is not decoded: response[0] is the byte count and the bytes follow in the order the
// module sent them.
int32_t RF_ISO14443A_readval(int32_t block, uint8_t* response) {
    const ExportLock lock;
    return blockOnly(kReadval, block, response);
}

int32_t RF_ISO14443A_decrement(int32_t block, int32_t block2, int32_t value) {
    const ExportLock lock;
    return valueMove(kDecrement, block, block2, value);
}

int32_t RF_ISO14443A_increment(int32_t block, int32_t block2, int32_t value) {
    const ExportLock lock;
    return valueMove(kIncrement, block, block2, value);
}

// Unlike decrement and increment, restore and transfer carry a single block number, with no second
// block and no value.
int32_t RF_ISO14443A_restore(int32_t block) {
    const ExportLock lock;
    return blockOnly(kRestore, block, nullptr);
}

int32_t RF_ISO14443A_transfer(int32_t block) {
    const ExportLock lock;
    return blockOnly(kTransfer, block, nullptr);
}

int32_t RF_ISO14443A_ul_anticoll(uint8_t* response) {
    const ExportLock lock;
    return RfCommand_run(kUlAnticoll, Payload{}, response);
}

int32_t RF_ISO14443A_ul_write(int32_t page, const uint8_t* data, int32_t dataLength) {
    const ExportLock lock;
    return RfCommand_run(kUlWrite, Payload{}.byte(page).bytes(data, dataLength), nullptr);
}

}  // extern "C"
