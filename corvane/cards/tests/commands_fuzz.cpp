// commands_fuzz.cpp - every data-returning command (and a few status-only ones) on arbitrary
// answers, through the fake device. Each buffer the library is handed has exactly its size, on
// the heap, so the sanitizer sees any access outside it.
//
// Input: [command] [arguments] [lengths] [cut] answer bytes...
//   command    which command runs (modulo the table)
//   arguments  mode and block numbers
//   lengths    index into a table of caller lengths that crosses every limit
//   cut        bit 0: the answer comes in two pieces; bits 1-7: where it is cut and the gap
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "corvane/corvane.h"
#include "corvane/testing/fake_device.h"
#include "corvane/transport/transport.h"

namespace fake = corvane::fake;

namespace {

constexpr std::size_t kResponseSize = 252;
constexpr std::uint8_t kPattern = 0xEE;
constexpr std::size_t k1dScanSize = 25500;

struct Arguments {
    std::int32_t mode;
    std::int32_t block;
    std::int32_t length;  // of `bytes`; the buffer holds max(length, 0) bytes
    const std::uint8_t* bytes;
    std::uint8_t* response;  // kResponseSize bytes
};

struct Entry {
    int dataAt;  // answer index of the first byte delivered to `response`; -1: delivers nothing
    std::int32_t (*run)(const Arguments& a);
};

constexpr int kRfData = 5;
constexpr int kRfAfterFlag = 6;
constexpr int kEmData = 4;
constexpr int kNothing = -1;

// clang-format off
const Entry kCommands[] = {
    {kRfData, [](const Arguments& a) { return RF_ISO14443A_request(a.mode & 1, a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO14443A_request_Ex(a.mode, a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO14443A_anticoll(a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO14443A_select(a.bytes, a.length, a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO14443A_read(a.block, a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO14443A_readval(a.block, a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO14443A_ul_anticoll(a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO14443A_cpu_reset(a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO14443B_cpu_reset(a.response); }},
    {kRfData, [](const Arguments& a) {
         return RF_ISO14443A_cpu_command(a.bytes, a.length, a.response); }},
    {kRfData, [](const Arguments& a) {
         return RF_ISO14443B_cpu_command(a.bytes, a.length, a.response); }},
    {kRfData, [](const Arguments& a) { return Psam_powerOn(a.response); }},
    {kRfData, [](const Arguments& a) { return Psam_command(a.bytes, a.length, a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO15693_inventory(a.mode, a.block, a.response); }},
    {kRfData, [](const Arguments& a) { return RF_ISO15693_anticollInventory(a.response); }},
    {kRfData, [](const Arguments& a) {
         return RF_ISO15693_transferCommand(a.bytes, a.length, a.response); }},
    {kRfAfterFlag, [](const Arguments& a) {
         return RF_ISO15693_read_sm(a.mode, a.bytes, a.length, a.block, 2, a.response); }},
    {kRfAfterFlag, [](const Arguments& a) {
         return RF_ISO15693_getSystemInformation(a.mode, a.bytes, a.length, a.response); }},
    {kRfAfterFlag, [](const Arguments& a) {
         return RF_ISO15693_getMultipleBlockSecurityStatus(a.mode, a.bytes, a.length, a.block, 3,
                                                           a.response); }},
    {kEmData, [](const Arguments& a) { return EM125k_read(a.mode & 1, a.response); }},
    {kRfData, [](const Arguments& a) { return HardwareVersion_Ex(a.response); }},
    {kNothing, [](const Arguments& a) {
         return RF_ISO15693_write_sm(a.mode, a.bytes, a.length >= 8 ? 8 : 0, a.block,
                                     a.block >> 2, a.bytes, a.length); }},
    {kNothing, [](const Arguments& a) { return RF_ISO15693_select(a.bytes, a.length); }},
    {kNothing, [](const Arguments& a) { return RF_ISO15693_stayQuiet(a.bytes, a.length); }},
    {kNothing, [](const Arguments& a) { return RF_ISO14443A_write(a.block, a.bytes, a.length); }},
    {kNothing, [](const Arguments&) { return RF_ISO14443A_halt(); }},
    {kNothing, [](const Arguments& a) { return RF_ModeSwitch(a.mode % 3); }},
};
// clang-format on
constexpr std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

constexpr std::int32_t kLengths[] = {0, 1, 4, 5, 6, 7, 8, 9, 236, 244, 248, 249, 250, 300, -1, -8};

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void freshPort(std::int32_t baud) {
    ModulePort_close(4);
    fake::reset();
    check(ModulePort_open(4, baud) == 1);
}

// The scans read raw bytes; the 2D scan opens the port itself and purges what had arrived.
void scan(std::uint8_t selector, const std::uint8_t* answer, std::size_t size,
          std::int32_t bufferSize) {
    freshPort(9600);
    fake::arriveIn(1, fake::Bytes(answer, answer + size));
    if ((selector & 1) == 0) {
        auto buffer = std::make_unique<std::uint8_t[]>(k1dScanSize);
        const std::int32_t got = Barcode1D_scan(buffer.get());
        check(got >= 0 && static_cast<std::size_t>(got) <= size);
        check(got == 0 || std::memcmp(buffer.get(), answer, static_cast<std::size_t>(got)) == 0);
    } else {
        const std::size_t room = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0;
        auto buffer = std::make_unique<std::uint8_t[]>(room == 0 ? 1 : room);
        const std::int32_t got = Barcode2D_scan(buffer.get(), bufferSize);
        check(got >= 0 && static_cast<std::size_t>(got) <= room &&
              static_cast<std::size_t>(got) <= size);
        check(got == 0 || std::memcmp(buffer.get(), answer, static_cast<std::size_t>(got)) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::uint8_t arguments = data[1];
    const std::int32_t length = kLengths[data[2] % (sizeof kLengths / sizeof kLengths[0])];
    const std::uint8_t cut = data[3];
    const std::uint8_t* answer = data + 4;
    const std::size_t answerSize = size - 4;

    const std::size_t which = selector % (kCommandCount + 1);
    if (which == kCommandCount) {
        scan(arguments, answer, answerSize, length);
        return 0;
    }

    freshPort(115200);
    std::vector<fake::Piece> pieces;
    const std::size_t split = (cut & 1) != 0 ? (cut >> 1) % (answerSize + 1) : answerSize;
    pieces.push_back({0, fake::Bytes(answer, answer + split)});
    if (split < answerSize) {
        pieces.push_back({(cut >> 4) & 15, fake::Bytes(answer + split, answer + answerSize)});
    }
    fake::answerNextWrite(pieces);

    const std::size_t callerBytes = length > 0 ? static_cast<std::size_t>(length) : 0;
    auto bytes = std::make_unique<std::uint8_t[]>(callerBytes == 0 ? 1 : callerBytes);
    for (std::size_t i = 0; i < callerBytes; ++i) {
        bytes[i] = answerSize > 0 ? answer[i % answerSize] : static_cast<std::uint8_t>(i);
    }
    auto response = std::make_unique<std::uint8_t[]>(kResponseSize);
    std::memset(response.get(), kPattern, kResponseSize);

    // Modes and blocks on both sides of their ranges.
    const Arguments args{(arguments & 0x0F) - 2, (arguments >> 4) * 5 - 8, length, bytes.get(),
                         response.get()};
    const Entry& entry = kCommands[which];
    const std::int32_t result = entry.run(args);

    check(result >= -2 && result <= 255);
    if (result == -1) {
        check(fake::serialWrites().empty());
    }
    const std::size_t count = response[0];
    if (entry.dataAt != kNothing && result == 0) {
        // Only bytes that arrived ahead of the check byte, in their order, and nothing beyond.
        const std::size_t first = static_cast<std::size_t>(entry.dataAt);
        check(count == 0 || first + count + 2 <= answerSize);
        check(count == 0 || std::memcmp(response.get() + 1, answer + first, count) == 0);
        for (std::size_t i = count + 1; i < kResponseSize; ++i) {
            check(response[i] == kPattern);
        }
    } else {
        for (std::size_t i = 0; i < kResponseSize; ++i) {
            check(response[i] == kPattern);
        }
    }
    return 0;
}
