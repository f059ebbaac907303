// transport.h - the library's internal transport: module power and UART routing through the
// multi-I/O driver, the one serial connection to the modules, and the two frame exchanges.
// Process-wide state, guarded by the exports' ExportLock.
#pragma once

#include <cstdint>
#include <functional>

// --- Module power and line control ---------------------------------------------------------
void Mio_routeUart(std::uint8_t route);
void Mio_setLine(std::uint8_t line, std::uint8_t state);
// Whether this process's own record holds line 0..15 on (the library never reads the lines).
bool Mio_lineIsOn(std::uint8_t line);

// --- Serial channel --------------------------------------------------------------------------
// Every module talks on COM4; the route and the lines decide which one hears it.
inline constexpr std::int32_t kModulePort = 4;
inline constexpr std::int32_t kCardModuleBaud = 115200;  // the card module and the EM reader
inline constexpr std::int32_t kEngineBaud = 9600;        // the barcode engines

std::uint8_t ModulePort_open(std::int32_t port, std::int32_t baudRate);
std::uint8_t ModulePort_setBaud(std::int32_t port, std::int32_t baudRate);
void ModulePort_close(std::int32_t port);
std::int32_t ModulePort_read(std::int32_t port, std::uint8_t* buffer, std::int32_t count);
std::int32_t ModulePort_write(std::int32_t port, const std::uint8_t* buffer, std::int32_t count);
// Drops what has arrived on the open port and not been read (nothing when none is open).
void ModulePort_purgeInput(std::int32_t port);

// Gets the bytes of one read; false ends the collection.
using KeepRead = std::function<bool(const std::uint8_t* bytes, std::int32_t count)>;
// Asked after each read that brought bytes: how many more bytes are sure to come (a frame that
// knows its length); 0 when none or not known.
using StillToCome = std::function<std::int32_t()>;
// Collects one answer, reading `readSize` bytes at a time into `scratch`: the first byte is
// waited for about one second (100 polls of 10 ms); after that the answer ends at the first
// 10 ms without a byte, when `keep` says stop, or about one second after its first byte.
// While `still` promises bytes, the collection sleeps through the wire time of all but the last
// of them at the port's speed (at most kMaxPauseUs at a time) and reads them in one go.
void ModulePort_collect(std::int32_t port, std::uint8_t* scratch, std::int32_t readSize,
                        const KeepRead& keep, const StillToCome& still = {});
// Two pauses in a row stay under the 10 ms that end an answer, so bytes read after a pause
// never hide a gap that should have ended it.
inline constexpr std::int64_t kMaxPauseUs = 4'000;

// --- Calls from several threads ------------------------------------------------------------
// Held by every export for its whole run, its waits included, so that calls from several
// threads run one after another: one command's request and answer never interleave with
// another's, and the transport state is never touched by two threads at once. The only lock the
// library holds while it waits, on purpose. Recursive: an export may call another.
class ExportLock {
public:
    ExportLock();
    ~ExportLock();
    ExportLock(const ExportLock&) = delete;
    ExportLock& operator=(const ExportLock&) = delete;
};

// --- Frame exchange ----------------------------------------------------------------------------
inline constexpr int kAnswerSize = 256;  // every caller's answer buffer
inline constexpr int kRfMaxData = 249;   // request data limit of the RF frame
inline constexpr int kEmMaxData = 250;   // request data limit of the EM frame

int Frame_bcc(const std::uint8_t* bytes, int start, int end);
// Results: 0 nothing written (or request refused), -1 bad header / short, -2 bad check byte,
// else the number of answer bytes kept in `answer` (kAnswerSize bytes).
std::int32_t RfModule_transceive(std::int32_t port, std::int32_t command, const std::uint8_t* data,
                                 std::int32_t dataLength, std::uint8_t* answer);
// Results: 0 nothing written / bad header / short, -1 bad check byte, else the count.
std::int32_t EmReader_transceive(std::int32_t port, std::int32_t command, const std::uint8_t* data,
                                 std::int32_t dataLength, std::uint8_t* answer);
