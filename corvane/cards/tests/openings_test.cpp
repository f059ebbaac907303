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

const Events kCardOpening = {"mio 06 01 00", "mio 0A 01 F2", "sleep 70", "open COM4",
                             "config 115200"};
// The line goes off before the port closes. With no port open the second record is absent, as
// free_with_nothing_open shows.
const Events kLine1OffAndClose = {"mio 0A 01 F0", "close COM4"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(CardModule, Openings, ::testing::Values(
    OpeningCase{"iso14443a_init", {}, returning(RF_ISO14443A_init), kCardOpening, 1, 4, 115200},
    OpeningCase{"iso15693_init", {}, returning(RF_ISO15693_init), kCardOpening, 1, 4, 115200},
    OpeningCase{"psam_init", {}, returning(Psam_init), kCardOpening, 1, 4, 115200},
    OpeningCase{"em_init_without_wait", {}, returning(EM125k_init),
                {"mio 06 01 00", "mio 0A 01 F2", "open COM4", "config 115200"}, 1, 4, 115200},
    OpeningCase{"iso14443a_free", [] { RF_ISO14443A_init(); }, returningNothing(RF_ISO14443A_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"iso15693_free", [] { RF_ISO15693_init(); }, returningNothing(RF_ISO15693_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"psam_free", [] { Psam_init(); }, returningNothing(Psam_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"em_free", [] { EM125k_init(); }, returningNothing(EM125k_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"free_with_nothing_open", {}, returningNothing(RF_ISO14443A_free), {"mio 0A 01 F0"},
                std::nullopt, 0, 0},
    OpeningCase{"init_reopens_the_engines_port", [] { ModulePort_open(4, 9600); },
                returning(Psam_init),
                {"mio 06 01 00", "mio 0A 01 F2", "sleep 70", "close COM4", "open COM4",
                 "config 115200"}, 1, 4, 115200},
    OpeningCase{"any_free_closes_for_all", [] { EM125k_init(); }, returningNothing(Psam_free),
                kLine1OffAndClose, std::nullopt, 0, 0},
    OpeningCase{"port_missing", [] { fake::setSerialPresent(false); }, returning(RF_ISO15693_init),
                {"mio 06 01 00", "mio 0A 01 F2", "sleep 70", "open COM4 failed"}, 0, 0, 0},
    OpeningCase{"port_refuses_configuration", [] { fake::setConfigureFails(true); },
                returning(EM125k_init),
                {"mio 06 01 00", "mio 0A 01 F2", "open COM4", "config 115200 failed",
                 "close COM4"}, 0, 0, 0}),
    CaseName{});
// clang-format on

TEST(FailedOpening, LeavesLineOneOnUntilAClosing) {
    freshDevices(false);
    fake::setSerialPresent(false);
    ASSERT_EQ(RF_ISO14443A_init(), 0);
    std::uint8_t response[252] = {};
    EXPECT_EQ(RF_ISO14443A_request(0, response), -2);

    // Another request on the low half repeats the levels the library holds: line 1 still on.
    fake::clearEvents();
    Mio_setLine(0, 0);
    EXPECT_EQ(fake::events(), (Events{"mio 0A 01 F2"}));

    // Drops the record just compared, so that the next check sees the closing alone.
    fake::clearEvents();
    RF_ISO14443A_free();
    // No close record follows, because no port was ever opened.
    EXPECT_EQ(fake::events(), (Events{"mio 0A 01 F0"}));
}

// GoogleTest normally runs tests one after another in one process, where an earlier test may
// already have used up the request that is sent once. The other tables accordingly list no "mio 04
// 00".
TEST(FirstOpeningOfTheProcess, SendsTheOneTimeRequestFirst) {
    // In a process of its own: the driver's one-time request goes ahead of the first opening.
    expectInFreshProcess([] { result(RF_ISO14443A_init()); },
                         {"mio 04 00", "mio 06 01 00", "mio 0A 01 F2", "sleep 70", "open COM4",
                          "config 115200", "# result 1"});
}

}  // namespace
}  // namespace corvane::testing
