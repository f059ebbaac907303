// openings_test.cpp - the openings and closings of the card-module and EM-reader families as
// driver records and port states.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "corvane/corvane.h"
#include "corvane/testing/commands.h"
#include "corvane/testing/fresh_process.h"

namespace corvane::testing {
namespace {

using Events = std::vector<std::string>;

// Each row holds a name, a setup step, the call, the driver records expected, the result if there
// is one, and the port number and speed left behind, both 0 when no port is open.
class Openings : public ::testing::TestWithParam<OpeningCase> {};

// Only the records of the call itself are expected, not those of the setup: the free rows run an
// init first and still list just the closing.
TEST_P(Openings, SendTheseRecordsAndLeaveThePortSo) {
    expectOpening(GetParam());
}

// The port first: without it the lines belong to whoever holds it.
const Events kCardOpening = {"open COM4", "config 115200", "mio 06 01 00", "mio 0A 01 F2",
                             "sleep 70"};
// The line goes off before the port closes. With no port open the second record is absent, as
// free_with_nothing_open shows.
const Events kLine1OffAndClose = {"mio 0A 01 F0", "close COM4"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(CardModule, Openings, ::testing::Values(
    OpeningCase{"iso14443a_init", {}, returning(RF_ISO14443A_init), kCardOpening, 1, 4, 115200},
    OpeningCase{"iso15693_init", {}, returning(RF_ISO15693_init), kCardOpening, 1, 4, 115200},
    OpeningCase{"psam_init", {}, returning(Psam_init), kCardOpening, 1, 4, 115200},
    OpeningCase{"em_init_without_wait", {}, returning(EM125k_init),
                {"open COM4", "config 115200", "mio 06 01 00", "mio 0A 01 F2"}, 1, 4, 115200},
    OpeningCase{"iso14443a_free", [] { RF_ISO14443A_init(); }, returningNothing(RF_ISO14443A_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"iso15693_free", [] { RF_ISO15693_init(); }, returningNothing(RF_ISO15693_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"psam_free", [] { Psam_init(); }, returningNothing(Psam_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"em_free", [] { EM125k_init(); }, returningNothing(EM125k_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"free_with_nothing_open", {}, returningNothing(RF_ISO14443A_free), {},
                std::nullopt, 0, 0},
    OpeningCase{"free_after_a_failed_init", [] { fake::setSerialPresent(false); RF_ISO14443A_init(); },
                returningNothing(RF_ISO14443A_free), {}, std::nullopt, 0, 0},
    OpeningCase{"free_with_line_1_switched_by_hand", [] { SerialPortControl_Ex(1, 1); },
                returningNothing(Psam_free), {"mio 0A 01 F0"}, std::nullopt, 0, 0},
    OpeningCase{"init_reopens_the_engines_port", [] { ModulePort_open(4, 9600); },
                returning(Psam_init),
                {"close COM4", "open COM4", "config 115200", "mio 06 01 00", "mio 0A 01 F2",
                 "sleep 70"}, 1, 4, 115200},
    OpeningCase{"any_free_closes_for_all", [] { EM125k_init(); }, returningNothing(Psam_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"port_missing", [] { fake::setSerialPresent(false); }, returning(RF_ISO15693_init),
                {"open COM4 failed"}, 0, 0, 0},
    OpeningCase{"port_refuses_configuration", [] { fake::setConfigureFails(true); },
                returning(EM125k_init),
                {"open COM4", "config 115200 failed", "close COM4"}, 0, 0, 0}),
    CaseName{});
// clang-format on

// COM4 held by another process: this one must leave that process's module powered and routed.
TEST(FailedOpening, SwitchesNoLineNowOrAtTheClosing) {
    freshDevices(false);
    fake::setSerialPresent(false);
    ASSERT_EQ(RF_ISO14443A_init(), 0);
    std::uint8_t response[252] = {};
    EXPECT_EQ(RF_ISO14443A_request(0, response), -2);
    RF_ISO14443A_free();
    EXPECT_EQ(fake::events(), (Events{"open COM4 failed"}));

    // Line 1 was never this process's: its own record still holds it off.
    fake::clearEvents();
    Mio_setLine(0, 0);
    EXPECT_EQ(fake::events(), (Events{"mio 0A 01 F0"}));
}

TEST(FirstOpeningOfTheProcess, SendsTheOneTimeRequestFirst) {
    // In a process of its own: the driver's one-time request goes ahead of the first opening.
    expectInFreshProcess([] { result(RF_ISO14443A_init()); },
                         {"open COM4", "config 115200", "mio 04 00", "mio 06 01 00", "mio 0A 01 F2",
                          "sleep 70", "# result 1"});
}

}  // namespace
}  // namespace corvane::testing
