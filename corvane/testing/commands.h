// commands.h - helpers for the tests of the command families over the fake device layer:
// known line levels, the opening and closing steps of a family.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/testing/case_names.h"
#include "corvane/testing/fake_device.h"
#include "corvane/testing/frames.h"
#include "corvane/transport/transport.h"

namespace corvane::testing {

// The transport's line mask and first-use flag live for the whole process; a test that looks at
// line records first drives every line to a known level.
inline void setLines(std::uint16_t mask) {
    for (std::uint8_t line = 0; line < 16; ++line) {
        Mio_setLine(line, static_cast<std::uint8_t>((mask >> line) & 1u));
    }
}

// A fresh fake with the lines at their levels after loading and COM4 open or closed, nothing
// recorded yet.
inline void freshDevices(bool portOpen, std::int32_t baud = 115200) {
    fake::reset();
    setLines(0xF0F0);
    ModulePort_close(kModulePort);  // a handle left over from an earlier fake goes
    if (portOpen) {
        ModulePort_open(kModulePort, baud);
    }
    fake::clearEvents();
}

// The serial writes the fake recorded, as hex lines.
inline std::vector<std::string> writtenFrames() {
    std::vector<std::string> out;
    for (const Bytes& write : fake::serialWrites()) {
        out.push_back(fake::hex(write));
    }
    return out;
}

// One step of a family's opening or closing: the driver records and serial events it causes
// (without MIO handle events, reads and poll sleeps), its result and the port it leaves.
struct OpeningCase {
    const char* name;
    std::function<void()> before;  // runs ahead of the recording
    std::function<std::optional<int>()> step;
    std::vector<std::string> events;
    std::optional<int> result;
    std::int32_t portAfter;  // the open port's number, 0 when none
    std::int32_t baudAfter;  // the speed last configured; 0: not looked at
};

template <typename F>
std::function<std::optional<int>()> returning(F f) {
    return [f]() -> std::optional<int> { return static_cast<int>(f()); };
}
template <typename F>
std::function<std::optional<int>()> returningNothing(F f) {
    return [f]() -> std::optional<int> {
        f();
        return std::nullopt;
    };
}

// Runs one opening or closing from the known state and compares its records and port state.
inline void expectOpening(const OpeningCase& c) {
    freshDevices(false);
    if (c.before) {
        c.before();
    }
    fake::clearEvents();
    EXPECT_EQ(c.step(), c.result);
    EXPECT_EQ(fake::events(), c.events);
    EXPECT_EQ(fake::openPortNumber(), c.portAfter);
    if (c.baudAfter != 0) {
        EXPECT_EQ(fake::baudRate(), c.baudAfter);
    }
}

CORVANE_PRINTS_NAME(OpeningCase)

}  // namespace corvane::testing
