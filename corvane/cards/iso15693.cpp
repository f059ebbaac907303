// iso15693.cpp - ISO/IEC 15693 tags: inventory and addressing, block and attribute commands.
// Every command here reads the flag byte behind the module status unless its table row says
// otherwise; modes with bit value 2 set address one tag by its UID.
#include <initializer_list>

#include "corvane/cards/rf_command.h"
#include "corvane/corvane.h"

using namespace corvane::cards;

namespace {

// AllData starts at the flag byte, so on success response[1] is that zero flag and response[0]
// counts it. If a flag and 9 bytes arrive, AllData delivers 10 bytes and AfterFlag 9.
constexpr Command kInventory{0xA0, Verdict::StatusAndFlag, Delivery::AllData};
// Under ISO/IEC 15693 a tag does not answer Stay quiet, so there is no flag byte to judge and the
// module status is the whole result.
constexpr Command kStayQuiet{0xA1, Verdict::Status, Delivery::None};
constexpr Command kReadBlocks{0xA2, Verdict::StatusAndFlag, Delivery::AfterFlag};
constexpr Command kWriteBlocks{0xA3, Verdict::StatusAndFlag, Delivery::None};
constexpr Command kLockBlock{0xA4, Verdict::StatusAndFlag, Delivery::None};
constexpr Command kSelect{0xA5, Verdict::StatusAndFlag, Delivery::None};
constexpr Command kResetToReady{0xA6, Verdict::StatusAndFlag, Delivery::None};
constexpr Command kWriteAfi{0xA7, Verdict::StatusAndFlag, Delivery::None};
constexpr Command kLockAfi{0xA8, Verdict::StatusAndFlag, Delivery::None};
constexpr Command kWriteDsfid{0xA9, Verdict::StatusAndFlag, Delivery::None};
constexpr Command kLockDsfid{0xAA, Verdict::StatusAndFlag, Delivery::None};
constexpr Command kSystemInformation{0xAB, Verdict::StatusAndFlag, Delivery::AfterFlag};
constexpr Command kBlockSecurity{0xAC, Verdict::StatusAndFlag, Delivery::AfterFlag};
constexpr Command kTransfer{0xAD, Verdict::StatusAndFlag, Delivery::AllData};
// The anticollision inventory hands back its first data byte whatever it holds.
constexpr Command kAnticollInventory{0xAE, Verdict::Status, Delivery::AllData};

constexpr std::int32_t kUidLength = 8;
constexpr std::int32_t kBlockBytes = 4;
// Highest mode a command takes: 7 admits the bit values 1, 2 and 4, while 3 leaves out bit value
// 4.
constexpr std::int32_t kAllModes = 7;
constexpr std::int32_t kPlainModes = 3;

// True for modes 2, 3, 6 and 7 within the accepted range. It looks at one bit only, so callers
// test the range first; -1 has that bit set as well.
bool isAddressed(std::int32_t mode) {
    return (mode & 2) != 0;
}

// The tests and the start of the payload that the mode-taking commands share: the mode byte,
// the UID in the addressed modes, then the command's own fields. The request length counts
// uidLength in every mode, so an unaddressed request carries that many zero bytes behind the
// fields.
bool addressTag(Payload& payload, std::int32_t lastMode, std::int32_t mode, const std::uint8_t* uid,
                std::int32_t uidLength, std::initializer_list<std::int32_t> fields) {
    if (mode < 0 || mode > lastMode) {
        return false;
    }
    const bool addressed = isAddressed(mode);
    // The copy below always reads kUidLength bytes from uid, so the caller's length must be
    // exactly 8. Unaddressed modes skip this test and never read uid, which may then be null.
    if (addressed && uidLength != kUidLength) {
        return false;
    }
    payload.byte(mode);
    if (addressed) {
        payload.bytes(uid, kUidLength);
    }
    // Each field goes out as its low 8 bits, in list order. Mode 2 with fields 5 and 3 gives 02,
    // the 8 UID bytes, 05 03: 11 bytes in all.
    for (const std::int32_t field : fields) {
        payload.byte(field);
    }
    // Mode 0 with uidLength 8 and fields 5 and 3 gives 00 05 03 and eight zeros, again 11 bytes. A
    // negative uidLength marks the payload refused while this function still returns true;
    // RfCommand_run then reports kRejected.
    if (!addressed) {
        payload.zeros(uidLength);
    }
    return true;
}

// kRejected can come from two places: addressTag failing here, or RfCommand_run finding the
// payload refused or a needed response null. Commands without fields of their own pass an empty
// list, and those that deliver nothing pass nullptr.
std::int32_t tagCommand(const Command& command, std::int32_t lastMode, std::int32_t mode,
                        const std::uint8_t* uid, std::int32_t uidLength,
                        std::initializer_list<std::int32_t> fields, std::uint8_t* response) {
    Payload payload;
    if (!addressTag(payload, lastMode, mode, uid, uidLength, fields)) {
        return kRejected;
    }
    return RfCommand_run(command, payload, response);
}

// For commands that always name one tag: the payload is the 8 UID bytes with no mode byte in
// front. A null uid is refused by Payload.
std::int32_t uidOnly(const Command& command, const std::uint8_t* uid, std::int32_t uidLength) {
    if (uidLength != kUidLength) {
        return kRejected;
    }
    return RfCommand_run(command, Payload{}.bytes(uid, kUidLength), nullptr);
}

}  // namespace

extern "C" {

// ---- Inventory and addressing -----------------------------------------------------------------

uint8_t RF_ISO15693_init(void) {
    const ExportLock lock;
    return CardModule_open();
}

void RF_ISO15693_free(void) {
    const ExportLock lock;
    CardModule_close();
}

// The request is the mode, the AFI in modes 2 and 3, and a closing zero byte. Mode 2 with AFI 0x30
// sends 02 30 00; mode 0 sends 00 00 and ignores afi.
int32_t RF_ISO15693_inventory(int32_t mode, int32_t afi, uint8_t* response) {
    const ExportLock lock;
    if (mode < 0 || mode > kPlainModes) {
        return kRejected;
    }
    Payload payload;
    payload.byte(mode);
    if (isAddressed(mode)) {  // here the AFI takes the UID's place
        payload.byte(afi);
    }
    payload.byte(0x00);
    return RfCommand_run(kInventory, payload, response);
}

int32_t RF_ISO15693_anticollInventory(uint8_t* response) {
    const ExportLock lock;
    return RfCommand_run(kAnticollInventory, Payload{}.byte(0).byte(0).byte(0), response);
}

int32_t RF_ISO15693_stayQuiet(const uint8_t* uid, int32_t uidLength) {
    const ExportLock lock;
    return uidOnly(kStayQuiet, uid, uidLength);
}

int32_t RF_ISO15693_select(const uint8_t* uid, int32_t uidLength) {
    const ExportLock lock;
    return uidOnly(kSelect, uid, uidLength);
}

int32_t RF_ISO15693_resetToReady(int32_t mode, const uint8_t* uid, int32_t uidLength) {
    const ExportLock lock;
    return tagCommand(kResetToReady, kPlainModes, mode, uid, uidLength, {}, nullptr);
}

int32_t RF_ISO15693_transferCommand(const uint8_t* command, int32_t commandLength,
                                    uint8_t* response) {
    const ExportLock lock;
    // An empty command would otherwise go out as a lone length byte of 0.
    if (commandLength == 0) {
        return kRejected;
    }
    // The raw command travels behind its own length byte: three bytes are sent as 03 and then the
    // three. The prefix takes one place, so at most kRfMaxData - 1 command bytes fit.
    return RfCommand_run(kTransfer, Payload{}.byte(commandLength).bytes(command, commandLength),
                         response);
}

// ---- Blocks and attributes ----------------------------------------------------------------------

int32_t RF_ISO15693_read_sm(int32_t mode, const uint8_t* uid, int32_t uidLength, int32_t firstBlock,
                            int32_t blockCount, uint8_t* response) {
    const ExportLock lock;
    // On success the delivered data begins behind the flag byte, so response[1] is the first byte
    // after it.
    return tagCommand(kReadBlocks, kAllModes, mode, uid, uidLength, {firstBlock, blockCount},
                      response);
}

int32_t RF_ISO15693_write_sm(int32_t mode, const uint8_t* uid, int32_t uidLength,
                             int32_t firstBlock, int32_t blockCount, const uint8_t* data,
                             int32_t dataLength) {
    const ExportLock lock;
    // Negative counts have to go before the block arithmetic, which would otherwise produce
    // negative sizes for the copy and the padding.
    if (mode < 0 || mode > kAllModes || blockCount < 0 || dataLength < 0) {
        return kRejected;
    }
    // Whole blocks only: at most blockCount of them, the last one padded with zeros.
    const std::int32_t filled = dataLength / kBlockBytes + (dataLength % kBlockBytes != 0);
    // With 10 data bytes filled is 3. If blockCount is 3, dataPart is 12: 10 bytes are copied and
    // 2 zeros added. If blockCount is 2, dataPart is 8 and the last 2 data bytes are not sent.
    const std::int32_t blocks = blockCount < filled ? blockCount : filled;
    // Checking the block count before multiplying keeps blocks * kBlockBytes from overflowing. The
    // mode, UID and fields also need room, and Payload refuses the request if the total passes
    // kRfMaxData.
    if (blocks > kRfMaxData / kBlockBytes) {
        return kRejected;
    }
    const std::int32_t dataPart = blocks * kBlockBytes;
    const std::int32_t copied = dataLength < dataPart ? dataLength : dataPart;

    Payload payload;
    if (!addressTag(payload, kAllModes, mode, uid, uidLength, {firstBlock, blockCount})) {
        return kRejected;
    }
    payload.bytes(data, copied).zeros(dataPart - copied);
    return RfCommand_run(kWriteBlocks, payload, nullptr);
}

// Locking is permanent under ISO/IEC 15693: a locked block cannot be unlocked or rewritten. The
// same holds for the AFI and DSFID locks below.
int32_t RF_ISO15693_lockBlock(int32_t mode, const uint8_t* uid, int32_t uidLength,
                              int32_t firstBlock, int32_t blockCount) {
    const ExportLock lock;
    return tagCommand(kLockBlock, kAllModes, mode, uid, uidLength, {firstBlock, blockCount},
                      nullptr);
}

int32_t RF_ISO15693_writeAFI(int32_t mode, const uint8_t* uid, int32_t uidLength, int32_t afi) {
    const ExportLock lock;
    // The AFI is the single field: an addressed request is 10 bytes, made of mode, UID and AFI.
    return tagCommand(kWriteAfi, kAllModes, mode, uid, uidLength, {afi}, nullptr);
}

int32_t RF_ISO15693_lockAFI(int32_t mode, const uint8_t* uid, int32_t uidLength) {
    const ExportLock lock;
    return tagCommand(kLockAfi, kAllModes, mode, uid, uidLength, {}, nullptr);
}

int32_t RF_ISO15693_writeDSFID(int32_t mode, const uint8_t* uid, int32_t uidLength, int32_t dsfid) {
    const ExportLock lock;
    return tagCommand(kWriteDsfid, kAllModes, mode, uid, uidLength, {dsfid}, nullptr);
}

int32_t RF_ISO15693_lockDSFID(int32_t mode, const uint8_t* uid, int32_t uidLength) {
    const ExportLock lock;
    return tagCommand(kLockDsfid, kAllModes, mode, uid, uidLength, {}, nullptr);
}

int32_t RF_ISO15693_getSystemInformation(int32_t mode, const uint8_t* uid, int32_t uidLength,
                                         uint8_t* response) {
    const ExportLock lock;
    // Modes 4 to 7 are rejected here, unlike in the block read and the write and lock commands.
    return tagCommand(kSystemInformation, kPlainModes, mode, uid, uidLength, {}, response);
}

int32_t RF_ISO15693_getMultipleBlockSecurityStatus(int32_t mode, const uint8_t* uid,
                                                   int32_t uidLength, int32_t firstBlock,
                                                   int32_t blockCount, uint8_t* response) {
    const ExportLock lock;
    // Same request layout as the block read, but limited to modes 0 to 3; the status bytes are
    // delivered from behind the flag.
    return tagCommand(kBlockSecurity, kPlainModes, mode, uid, uidLength, {firstBlock, blockCount},
                      response);
}

}  // extern "C"
