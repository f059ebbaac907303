// fake_device.h - a stand-in for the device and clock layers (platform/device.h, clock.h) with a
// virtual clock, for tests.
//
// Link `corvane_device_fake` instead of `corvane_device_posix`. Nothing here sleeps for real:
// platform::sleepMs advances the virtual clock, so 100 polls with 10 ms sleeps take no real time.
//
//   corvane::fake::reset();                          // devices present, nothing open, clock 0
//   corvane::fake::answerNextWrite({{0, {0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03}}});
//   RfModule_transceive(4, 0x02, nullptr, 0, answer);
//   EXPECT_EQ(corvane::fake::events(), (std::vector<std::string>{"write A5 02 03 02 01 03"}));
//
// The MIO node, the serial nodes and the line to the modules are one process-wide fake; the
// transport's own state (line mask, first-use flag, module port) is not reset by reset().
// Tests that need that state fresh run in a process of their own (a death-test child started
// with death_test_style "threadsafe" re-executes the binary). To leave the module port closed
// between cases: ModulePort_open(4, 9600); ModulePort_close(4); corvane::fake::reset();
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::fake {

using Bytes = std::vector<std::uint8_t>;

// Bytes that arrive `atMs` virtual milliseconds after a reference time (a write, or now).
struct Piece {
    std::int64_t atMs;
    Bytes bytes;
};

// Back to the start: MIO and serial nodes present, nothing open, nothing recorded, no bytes
// pending, no responder, no failures injected, virtual time 0.
void reset();

// --- Failure injection (each stays in force until changed or reset) -------------------------
void setMioPresent(bool present);     // false: openMio fails, as for a missing node
void setSerialPresent(bool present);  // false: openSerial fails for every port
void setConfigureFails(bool fails);   // configureSerial reports failure (the handle stays open)
// What device::write reports: std::nullopt = every byte, 0 = nothing, n > 0 = at most n bytes
// (a short write), negative = an error. Only the reported bytes are recorded and answered.
void setWriteResult(std::optional<int> result);
// True: each device::waitReadable also pauses 20 real microseconds, as a real wait lets other
// threads run, so that calls from several threads meet there as they would on a line.
void setPauseInWaits(bool pause);
// The next read that finds nothing ends `microseconds` of virtual time later: the reading thread
// was held up right after it, as a loaded machine may hold it up.
void holdUpAfterNextEmptyRead(std::int64_t microseconds);

// --- Scripted answers on the virtual timeline ----------------------------------------------
// The next write that delivers bytes gets these pieces, timed from the moment of the write.
// Queued scripts are used one per write, in order, before the responder is asked.
void answerNextWrite(std::vector<Piece> pieces);
// Asked after each write that delivers bytes and found no queued script; gets the bytes written.
using Responder = std::function<std::vector<Piece>(const Bytes& written)>;
void setResponder(Responder responder);
// Bytes that arrive `delayMs` from now, with no write involved (a barcode engine sending a scan).
void arriveIn(std::int64_t delayMs, Bytes bytes);

// A read delivers at most `count` of the bytes whose arrival time has come, oldest first;
// configureSerial and purgeInput drop the bytes that have arrived; bytes still to come stay
// pending. device::waitReadable advances the clock to the next arrival if it comes before its
// limit (bytes due exactly at the limit do not), else by the whole limit.

// --- What the transport did ------------------------------------------------------------------
// Event texts, in order:
//   "open MIO1", "open MIO1 failed", "close MIO1", "mio 04 00", "mio 0A 01 F0",
//   "open COM4", "open COM4 failed", "open COM4 busy" (already open), "close COM4",
//   "config 115200", "config 115200 failed", "write A5 02 03 02 01 03",
//   "write nothing" (reported 0), "write failed", "read 9" (bytes delivered, "read 0" for none),
//   "sleep 70", "sleep 10", "wait 10" (device::waitReadable, with the virtual milliseconds it
//   waited), "pause 0.565" (platform::sleepUs, in milliseconds), "purge" (device::purgeInput),
//   "# text" (a note)
enum Show : unsigned {
    kMioHandles = 1u,  // "open MIO1" / "close MIO1"
    kReads = 2u,       // "read n"
    kPollSleeps = 4u,  // "sleep 10", every "wait n" and "pause n"
    kPurges = 8u,      // "purge"
    kAll = 15u,
};
// The events, leaving out the kinds not named in `show`: by default without MIO open/close,
// reads and poll sleeps, so a family's opening or closing compares as a short list.
std::vector<std::string> events(unsigned show = 0);
void clearEvents();
// Puts "# text" into the log, e.g. a result, so that it lines up with the device events.
void note(std::string text);

std::vector<Bytes> mioRecords();    // every driver record, e.g. {0x04, 0x00}, {0x0A, 0x01, 0xF0}
std::vector<Bytes> serialWrites();  // the bytes of each write, as reported written
bool serialOpen();                  // a serial handle is open
std::int32_t openPortNumber();      // the port number of the open serial handle, 0 when none
std::int32_t baudRate();            // the last speed configured successfully, 0 before any
int openHandles();                  // MIO and serial handles open now (a leak shows here)
int mioOpens();                     // successful openMio calls
int readCount();                    // device::read calls
std::int64_t now();                 // virtual milliseconds since reset
std::int64_t nowMicroseconds();     // the same in microseconds
std::size_t bytesPending();         // bytes not yet read, arrived or still to come

// "A5 02 03" for {0xA5, 0x02, 0x03}
std::string hex(const Bytes& bytes);

}  // namespace corvane::fake
