// fake_device.cpp - device.h over an in-memory MIO node, serial line and virtual clock.
#include "corvane/testing/fake_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <thread>
#include <utility>

#include "corvane/platform/clock.h"
#include "corvane/platform/device.h"

namespace corvane::fake {
namespace {

enum class Kind { kMio, kSerial };

struct Node {
    Kind kind;
    std::int32_t port;  // serial only
};

struct Arrival {
    std::int64_t atUs;
    std::uint8_t byte;
};

struct Event {
    unsigned kind;  // a Show bit, or 0 for events that are always shown
    std::string text;
};

struct State {
    bool mioPresent = true;
    bool serialPresent = true;
    bool configureFails = false;
    std::optional<int> writeResult;
    bool pauseInWaits = false;
    std::int64_t holdUpUs = 0;

    std::deque<std::vector<Piece>> scripts;
    Responder responder;
    std::deque<Arrival> input;  // ordered by arrival time

    std::vector<Event> log;
    std::vector<Bytes> mio;
    std::vector<Bytes> writes;
    std::map<device::Handle, Node> open;
    std::intptr_t nextHandle = 3;
    std::int32_t baud = 0;
    int mioOpenCount = 0;
    int reads = 0;
    std::int64_t clockUs = 0;
};

State& state() {
    static State s;
    return s;
}

void record(unsigned kind, std::string text) {
    state().log.push_back({kind, std::move(text)});
}

std::string portName(std::int32_t port) {
    return "COM" + std::to_string(port);
}

void schedule(std::int64_t baseUs, const std::vector<Piece>& pieces) {
    State& s = state();
    for (const Piece& piece : pieces) {
        for (std::uint8_t b : piece.bytes) {
            s.input.push_back({baseUs + piece.atMs * 1000, b});
        }
    }
    std::stable_sort(s.input.begin(), s.input.end(),
                     [](const Arrival& a, const Arrival& b) { return a.atUs < b.atUs; });
}

// Drops the bytes whose arrival time has come; those still to come stay pending.
void dropArrived() {
    auto& in = state().input;
    while (!in.empty() && in.front().atUs <= state().clockUs) {
        in.pop_front();
    }
}

std::string milliseconds(std::int64_t us) {
    if (us % 1000 == 0) {
        return std::to_string(us / 1000);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us) / 1000.0);
    return text;
}

const Node* find(device::Handle h, Kind kind) {
    auto it = state().open.find(h);
    if (it == state().open.end() || it->second.kind != kind) {
        return nullptr;
    }
    return &it->second;
}

}  // namespace

void reset() {
    state() = State{};
}

void setMioPresent(bool present) {
    state().mioPresent = present;
}
void setSerialPresent(bool present) {
    state().serialPresent = present;
}
void setConfigureFails(bool fails) {
    state().configureFails = fails;
}
void setWriteResult(std::optional<int> result) {
    state().writeResult = result;
}
void holdUpAfterNextEmptyRead(std::int64_t microseconds) {
    state().holdUpUs = microseconds;
}

void setPauseInWaits(bool pause) {
    state().pauseInWaits = pause;
}

void answerNextWrite(std::vector<Piece> pieces) {
    state().scripts.push_back(std::move(pieces));
}
void setResponder(Responder responder) {
    state().responder = std::move(responder);
}
void arriveIn(std::int64_t delayMs, Bytes bytes) {
    schedule(state().clockUs, {{delayMs, std::move(bytes)}});
}

std::vector<std::string> events(unsigned show) {
    std::vector<std::string> out;
    for (const Event& e : state().log) {
        if (e.kind == 0 || (e.kind & show) != 0) {
            out.push_back(e.text);
        }
    }
    return out;
}
void clearEvents() {
    state().log.clear();
}
void note(std::string text) {
    record(0, "# " + std::move(text));
}

std::vector<Bytes> mioRecords() {
    return state().mio;
}
std::vector<Bytes> serialWrites() {
    return state().writes;
}

bool serialOpen() {
    return openPortNumber() != 0;
}
std::int32_t openPortNumber() {
    for (const auto& [h, node] : state().open) {
        if (node.kind == Kind::kSerial) {
            return node.port;
        }
    }
    return 0;
}
std::int32_t baudRate() {
    return state().baud;
}
int openHandles() {
    return static_cast<int>(state().open.size());
}
int mioOpens() {
    return state().mioOpenCount;
}
int readCount() {
    return state().reads;
}
std::int64_t now() {
    return state().clockUs / 1000;
}
std::int64_t nowMicroseconds() {
    return state().clockUs;
}
std::size_t bytesPending() {
    return state().input.size();
}

std::string hex(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02X", b);
        if (!out.empty()) {
            out += ' ';
        }
        out += cell;
    }
    return out;
}

}  // namespace corvane::fake

// --- device.h over the fake ----------------------------------------------------------------
namespace corvane::device {

using fake::Kind;
using fake::record;
using fake::state;

Handle openMio() {
    if (!state().mioPresent) {
        record(0, "open MIO1 failed");
        return kInvalidHandle;
    }
    const auto h = static_cast<Handle>(state().nextHandle++);
    state().open[h] = {Kind::kMio, 0};
    ++state().mioOpenCount;
    record(fake::kMioHandles, "open MIO1");
    return h;
}

void control(Handle mio, std::uint8_t code, const std::uint8_t* input, int inputLength) {
    if (fake::find(mio, Kind::kMio) == nullptr) {
        record(0, "mio on a closed handle");
        return;
    }
    fake::Bytes rec{code, static_cast<std::uint8_t>(inputLength)};
    if (inputLength > 0) {
        rec.push_back(input[0]);
    }
    state().mio.push_back(rec);
    record(0, "mio " + fake::hex(rec));
}

Handle openSerial(std::int32_t port) {
    const std::string name = fake::portName(port);
    if (!state().serialPresent) {
        record(0, "open " + name + " failed");
        return kInvalidHandle;
    }
    for (const auto& [h, node] : state().open) {
        if (node.kind == Kind::kSerial && node.port == port) {
            record(0, "open " + name + " busy");
            return kInvalidHandle;
        }
    }
    const auto h = static_cast<Handle>(state().nextHandle++);
    state().open[h] = {Kind::kSerial, port};
    record(0, "open " + name);
    return h;
}

bool configureSerial(Handle serial, std::int32_t baudRate) {
    const std::string text = "config " + std::to_string(baudRate);
    if (fake::find(serial, Kind::kSerial) == nullptr || state().configureFails) {
        record(0, text + " failed");
        return false;
    }
    state().baud = baudRate;
    fake::dropArrived();
    record(0, text);
    return true;
}

std::int32_t read(Handle serial, std::uint8_t* buffer, std::int32_t count) {
    ++state().reads;
    if (fake::find(serial, Kind::kSerial) == nullptr) {
        record(0, "read on a closed handle");
        return -1;
    }
    std::int32_t n = 0;
    auto& in = state().input;
    while (n < count && !in.empty() && in.front().atUs <= state().clockUs) {
        buffer[n++] = in.front().byte;
        in.pop_front();
    }
    record(fake::kReads, "read " + std::to_string(n));
    if (n == 0 && state().holdUpUs > 0) {
        state().clockUs += std::exchange(state().holdUpUs, 0);
    }
    return n;
}

std::int32_t write(Handle serial, const std::uint8_t* buffer, std::int32_t count) {
    if (fake::find(serial, Kind::kSerial) == nullptr) {
        record(0, "write on a closed handle");
        return -1;
    }
    std::int32_t n = count;
    if (state().writeResult) {
        n = std::min(count, *state().writeResult);
    }
    if (n < 0) {
        record(0, "write failed");
        return n;
    }
    fake::Bytes written(buffer, buffer + n);
    record(0, n == 0 ? "write nothing" : "write " + fake::hex(written));
    state().writes.push_back(written);
    if (n == 0) {
        return 0;
    }
    if (!state().scripts.empty()) {
        std::vector<fake::Piece> script = std::move(state().scripts.front());
        state().scripts.pop_front();
        fake::schedule(state().clockUs, script);
    } else if (state().responder) {
        fake::schedule(state().clockUs, state().responder(written));
    }
    return n;
}

void close(Handle handle) {
    auto it = state().open.find(handle);
    if (it == state().open.end()) {
        record(0, "close of a closed handle");
        return;
    }
    if (it->second.kind == Kind::kMio) {
        record(fake::kMioHandles, "close MIO1");
    } else {
        record(0, "close " + fake::portName(it->second.port));
    }
    state().open.erase(it);
}

bool waitReadable(Handle serial, std::int64_t microseconds) {
    const auto& in = state().input;
    const bool open = fake::find(serial, Kind::kSerial) != nullptr;
    const std::int64_t until = state().clockUs + std::max<std::int64_t>(microseconds, 0);
    // Bytes due exactly at the limit have not come within it.
    const bool comes = open && !in.empty() && in.front().atUs < until;
    const std::int64_t waited = comes ? std::max<std::int64_t>(in.front().atUs - state().clockUs, 0)
                                      : until - state().clockUs;
    state().clockUs += waited;
    record(fake::kPollSleeps, "wait " + fake::milliseconds(waited));
    if (state().pauseInWaits) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return comes;
}

void purgeInput(Handle serial) {
    if (fake::find(serial, Kind::kSerial) == nullptr) {
        record(0, "purge on a closed handle");
        return;
    }
    fake::dropArrived();
    record(fake::kPurges, "purge");
}

}  // namespace corvane::device

namespace corvane::platform {

void sleepMs(int milliseconds) {
    fake::state().clockUs += static_cast<std::int64_t>(milliseconds) * 1000;
    fake::record(milliseconds == 10 ? fake::kPollSleeps : 0u,
                 "sleep " + std::to_string(milliseconds));
}

void sleepUs(std::int64_t microseconds) {
    fake::state().clockUs += std::max<std::int64_t>(microseconds, 0);
    fake::record(fake::kPollSleeps, "pause " + fake::milliseconds(microseconds));
}

std::int64_t nowUs() {
    return fake::state().clockUs;
}

}  // namespace corvane::platform
