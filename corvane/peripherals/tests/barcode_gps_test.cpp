// barcode_gps_test.cpp - the barcode engines' openings, closings and scans, and GPS power.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corvane/corvane.h"
#include "corvane/testing/commands.h"
#include "corvane/testing/fresh_process.h"

namespace corvane::testing {
namespace {

using Events = std::vector<std::string>;

class Openings : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(Openings, SendTheseRecordsAndLeaveThePortSo) {
    expectOpening(GetParam());
}

std::int32_t scan2dInto16() {
    std::uint8_t buffer[16];
    return Barcode2D_scan(buffer, sizeof buffer);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Peripherals, Openings, ::testing::Values(
    OpeningCase{"barcode1d_init", {}, returning(Barcode1D_init),
                {"open COM4", "config 9600", "mio 0A 01 F0", "mio 06 01 02", "mio 08 01 F1"},
                1, 4, 9600},
    OpeningCase{"barcode1d_init_port_missing", [] { fake::setSerialPresent(false); },
                returning(Barcode1D_init),
                {"open COM4 failed"}, 0, 0, 0},
    OpeningCase{"barcode1d_free", [] { Barcode1D_init(); }, returningNothing(Barcode1D_free),
                {"mio 08 01 F0", "close COM4"}, std::nullopt, 0, 0},
    OpeningCase{"barcode2d_init_opens_no_port", {}, returning(Barcode2D_init),
                {"mio 0A 01 F0", "mio 06 01 02", "mio 08 01 F1", "mio 0A 01 F2"}, 1, 0, 0},
    OpeningCase{"barcode2d_init_leaves_an_open_port", [] { ModulePort_open(4, 115200); },
                returning(Barcode2D_init),
                {"mio 0A 01 F0", "mio 06 01 02", "mio 08 01 F1", "mio 0A 01 F2"}, 1, 4, 115200},
    OpeningCase{"barcode2d_init_without_driver", [] { fake::setMioPresent(false); },
                returning(Barcode2D_init),
                {"open MIO1 failed", "open MIO1 failed", "open MIO1 failed", "open MIO1 failed"},
                1, 0, 0},
    OpeningCase{"barcode2d_free_closes_no_port",
                [] { Barcode2D_init(); ModulePort_open(4, 9600); },
                returningNothing(Barcode2D_free), {"mio 08 01 F0", "mio 0A 01 F0"},
                std::nullopt, 4, 9600},
    OpeningCase{"barcode2d_scan_takes_the_port_and_closes_it", [] { RF_ISO14443A_init(); },
                returning(scan2dInto16),
                {"close COM4", "open COM4", "config 9600", "mio 0A 01 E2", "mio 0A 01 F2",
                 "close COM4"}, 0, 0, 0},
    OpeningCase{"gps_init_line_before_route", {}, returningNothing(Gps_init),
                {"mio 0A 01 F8", "mio 06 01 03"}, std::nullopt, 0, 0},
    OpeningCase{"gps_free_leaves_the_route", [] { Gps_init(); }, returningNothing(Gps_free),
                {"mio 0A 01 F0"}, std::nullopt, 0, 0},
    OpeningCase{"card_init_after_barcode1d", [] { Barcode1D_init(); },
                returning(RF_ISO14443A_init),
                {"close COM4", "open COM4", "config 115200", "mio 06 01 00", "mio 0A 01 F2",
                 "sleep 70"}, 1, 4, 115200}),
    CaseName{});
// clang-format on

// ---- Scans
// ----------------------------------------------------------------------------------------

constexpr std::uint8_t kPattern = 0xEE;
constexpr std::size_t k1dBuffer = 25500;

struct Arrival {
    std::int64_t afterMs;  // from the start of the scan
    Bytes bytes;
};

struct ScanCase {
    const char* name;
    bool twoD;
    std::int32_t bufferSize;  // 2D only
    std::vector<Arrival> arrivals;
    std::int32_t result;
    Bytes stored;
};
CORVANE_PRINTS_NAME(ScanCase)

class Scans : public ::testing::TestWithParam<ScanCase> {};

// The trigger goes off before the first read and back on after the last one.
void expectTriggerAroundReads(const Events& events, const std::string& triggerOff,
                              const std::string& triggerOn) {
    const auto off = std::find(events.begin(), events.end(), triggerOff);
    const auto on = std::find(events.begin(), events.end(), triggerOn);
    ASSERT_NE(off, events.end());
    ASSERT_NE(on, events.end());
    std::size_t readsBefore = 0, readsAfter = 0, readsDuring = 0;
    for (auto e = events.begin(); e != events.end(); ++e) {
        if (e->rfind("read ", 0) == 0) {
            ++(e < off ? readsBefore : e > on ? readsAfter : readsDuring);
        }
    }
    EXPECT_EQ(readsBefore, 0u);
    EXPECT_EQ(readsAfter, 0u);
    EXPECT_GT(readsDuring, 0u);
}

TEST_P(Scans, StoreWhatTheEngineSends) {
    const ScanCase& c = GetParam();
    freshDevices(false);
    if (c.twoD) {
        ASSERT_EQ(Barcode2D_init(), 1);
    } else {
        ASSERT_EQ(Barcode1D_init(), 1);
    }
    fake::clearEvents();
    const std::int64_t start = fake::now();
    for (const Arrival& a : c.arrivals) {
        fake::arriveIn(a.afterMs, a.bytes);
    }
    Bytes buffer(c.twoD ? 1024 : k1dBuffer, kPattern);

    const std::int32_t result =
        c.twoD ? Barcode2D_scan(buffer.data(), c.bufferSize) : Barcode1D_scan(buffer.data());

    EXPECT_EQ(result, c.result);
    Bytes expected(buffer.size(), kPattern);
    std::copy(c.stored.begin(), c.stored.end(), expected.begin());
    EXPECT_EQ(fake::hex(Bytes(buffer.begin(), buffer.begin() + 64)),
              fake::hex(Bytes(expected.begin(), expected.begin() + 64)));
    EXPECT_EQ(buffer, expected);
    // The 2D engine also holds line 1 on.
    expectTriggerAroundReads(fake::events(fake::kReads), c.twoD ? "mio 0A 01 E2" : "mio 0A 01 E0",
                             c.twoD ? "mio 0A 01 F2" : "mio 0A 01 F0");
    if (c.arrivals.empty()) {
        // No engine answer: the scan gives up after about a second of polling.
        EXPECT_GE(fake::now() - start, 900);
        EXPECT_LE(fake::now() - start, 1100);
    }
}

const Bytes k25 = counting(25, 0x41);
const Bytes k8a = counting(8, 0x41), k8b = counting(8, 0x49), k9 = counting(9, 0x51);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Barcode, Scans, ::testing::Values(
    ScanCase{"1d_two_reads_joined", false, 0, {{0, {0x31, 0x32}}, {9, {0x33, 0x0D}}}, 4,
             {0x31, 0x32, 0x33, 0x0D}},
    ScanCase{"1d_ten_milliseconds_of_silence_ends_it", false, 0,
             {{0, {0x31, 0x32}}, {10, {0x33, 0x0D}}}, 2, {0x31, 0x32}},
    ScanCase{"1d_late_first_byte", false, 0, {{600, {0x39}}}, 1, {0x39}},
    ScanCase{"1d_no_engine_answer", false, 0, {}, 0, {}},
    ScanCase{"2d_fits", true, 32, {{5, counting(10, 0x30)}}, 10, counting(10, 0x30)},
    ScanCase{"2d_10_of_25_in_one_read", true, 10, {{5, k25}}, 10, counting(10, 0x41)},
    ScanCase{"2d_8_then_2_of_8_8_9", true, 10, {{5, k8a}, {14, k8b}, {23, k9}}, 10,
             concat({k8a, {0x49, 0x4A}})},
    ScanCase{"2d_exactly_full_then_more", true, 8, {{5, k8a}, {15, k8b}}, 8, k8a},
    ScanCase{"2d_buffer_size_0", true, 0, {{5, k25}}, 0, {}},
    ScanCase{"2d_buffer_size_negative", true, -1, {{5, k25}}, 0, {}},
    ScanCase{"2d_no_engine_answer", true, 16, {}, 0, {}}),
    CaseName{});
// clang-format on

TEST(Barcode1DScan, RecordsTriggerReadsAndSleepsInOrder) {
    freshDevices(false);
    ASSERT_EQ(Barcode1D_init(), 1);
    fake::clearEvents();
    fake::arriveIn(3, {0x31, 0x32});
    fake::arriveIn(9, {0x33, 0x0D});
    Bytes buffer(k1dBuffer, kPattern);
    EXPECT_EQ(Barcode1D_scan(buffer.data()), 4);
    // Each wait ends with the bytes it waited for; the last one is the 10 ms that end the scan.
    EXPECT_EQ(fake::events(fake::kReads | fake::kPollSleeps),
              (Events{"mio 0A 01 E0", "read 0", "wait 3", "read 2", "wait 6", "read 2", "wait 10",
                      "mio 0A 01 F0"}));
}

// Reads wake as bytes come, so a fast line gives far more than 100 of them: the caller's room
// still bounds what is stored.
TEST(Barcode1DScan, StoresAtMostTheRoomItsCallerProvides) {
    freshDevices(false);
    ASSERT_EQ(Barcode1D_init(), 1);
    for (int t = 0; t < 300; ++t) {
        fake::arriveIn(t, counting(255, static_cast<std::uint8_t>(t)));
    }
    Bytes buffer(k1dBuffer + 64, kPattern);
    EXPECT_EQ(Barcode1D_scan(buffer.data()), static_cast<std::int32_t>(k1dBuffer));
    EXPECT_EQ(Bytes(buffer.begin() + k1dBuffer, buffer.end()), Bytes(64, kPattern));
    EXPECT_EQ(buffer[k1dBuffer - 1], counting(255, 99)[254]);
}

TEST(ScanBuffers, NullBufferGivesZeroAndTouchesNothing) {
    freshDevices(false);
    ASSERT_EQ(Barcode1D_init(), 1);
    fake::clearEvents();
    fake::arriveIn(0, {0x31, 0x32});
    EXPECT_EQ(Barcode1D_scan(nullptr), 0);
    EXPECT_EQ(Barcode2D_scan(nullptr, 16), 0);
    EXPECT_EQ(fake::events(fake::kAll), Events{});
}

TEST(Barcode1DScan, AfterA2DScanFindsThePortClosed) {
    freshDevices(false);
    ASSERT_EQ(Barcode1D_init(), 1);
    std::uint8_t small[4];
    Barcode2D_scan(small, sizeof small);
    ASSERT_FALSE(fake::serialOpen());

    fake::arriveIn(0, {0x31, 0x32});  // nothing reads it: the port is closed
    const std::int64_t start = fake::now();
    Bytes buffer(k1dBuffer, kPattern);
    EXPECT_EQ(Barcode1D_scan(buffer.data()), 0);
    EXPECT_GE(fake::now() - start, 900);
    EXPECT_LE(fake::now() - start, 1100);
    EXPECT_EQ(buffer, Bytes(k1dBuffer, kPattern));
}

TEST(FirstOpeningOfTheProcess, Barcode1DSendsTheOneTimeRequestFirst) {
    // In a process of its own, as right after loading.
    expectInFreshProcess([] { result(Barcode1D_init()); },
                         {"open COM4", "config 9600", "mio 04 00", "mio 0A 01 F0", "mio 06 01 02",
                          "mio 08 01 F1", "# result 1"});
}

}  // namespace
}  // namespace corvane::testing
