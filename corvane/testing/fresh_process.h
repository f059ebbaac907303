// fresh_process.h - a scenario in a process of its own, for what the transport keeps for the
// whole process (line mask, first use of the driver, the module port).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "corvane/testing/fake_device.h"

namespace corvane::testing {

// Runs `scenario` over a reset fake in a death-test child: the binary is started again, so the
// state is that of a library just loaded. Passes when the child recorded exactly `expected`
// (the kinds named in `show`); the child prints what it saw otherwise.
inline void expectInFreshProcess(const std::function<void()>& scenario,
                                 const std::vector<std::string>& expected, unsigned show = 0) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fake::reset();
            scenario();
            const std::vector<std::string> got = fake::events(show);
            if (got == expected) {
                std::_Exit(0);
            }
            std::fprintf(stderr, "events were:\n");
            for (const std::string& e : got) {
                std::fprintf(stderr, "  %s\n", e.c_str());
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Puts a call's result into the fake's log ("# result 1"), in line with the device events.
inline void result(int value) {
    fake::note("result " + std::to_string(value));
}

}  // namespace corvane::testing
