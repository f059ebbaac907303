// Barcode engines and GPS power through the loaded library: the code arrives as the engine
// sends it; the GPS receiver is only powered and routed.
#include <cstring>

#include "harness.h"

namespace e2e {
namespace {

const char kCode[] = "4006381333931";

class PeripheralsE2e : public E2eTest {
protected:
    // A zero or negative n gives an empty string; passed on as it is, a negative one would become
    // a huge length.
    std::string text(std::int32_t n) const {
        return std::string(reinterpret_cast<const char*>(buffer_), n > 0 ? n : 0);
    }
    std::uint8_t buffer_[25500];
};

TEST_F(PeripheralsE2e, OneDimensionalEngineScans) {
    startSimulator({{}, kCode});
    const auto& c = lib();
    ASSERT_EQ(c.Barcode1D_init(), 1);
    // The second pass shows that one opening serves more than one scan.
    for (int scan = 0; scan < 2; ++scan) {
        std::int32_t n = c.Barcode1D_scan(buffer_);
        EXPECT_EQ(text(n), std::string(kCode) + "\r") << "scan " << scan;
    }
    c.Barcode1D_free();
}

TEST_F(PeripheralsE2e, TwoDimensionalEngineScansIntoItsBuffer) {
    startSimulator({{}, kCode});
    const auto& c = lib();
    ASSERT_EQ(c.Barcode2D_init(), 1);
    std::int32_t n = c.Barcode2D_scan(buffer_, 100);
    EXPECT_EQ(text(n), std::string(kCode) + "\r");
    // Clearing what the first scan left gives the zero check on buffer_[5] its meaning. The full
    // code is 13 digits and a carriage return, 14 bytes, so a limit of 5 must cut it to 40063.
    std::memset(buffer_, 0, sizeof buffer_);
    n = c.Barcode2D_scan(buffer_, 5);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(text(n), "40063");
    EXPECT_EQ(buffer_[5], 0) << "nothing stored past the buffer size";
    c.Barcode2D_free();
    EXPECT_NE(sim_.log().find("2D barcode engine"), std::string::npos);
}

TEST_F(PeripheralsE2e, NothingUnderTheScannerGivesAnEmptyScan) {
    startSimulator({{}, ""});
    const auto& c = lib();
    ASSERT_EQ(c.Barcode1D_init(), 1);
    // The time is checked as well as the result, since a scan without a code may wait before it
    // gives up.
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Barcode1D_scan(buffer_), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kHangBound);
    c.Barcode1D_free();
}

TEST_F(PeripheralsE2e, GpsIsPoweredAndRoutedOnly) {
    startSimulator({{}, ""});
    lib().Gps_init();
    lib().Gps_free();
    lib().SerialPortSwitch_Ex(1);  // a last record, to know when the others are through
    std::string log = sim_.logWith("route 1");
    auto on = log.find("now 3 4 5 6 7 on");
    auto routed = log.find("route 3 (GPS receiver)");
    // Number 3 joins the list after Gps_init and leaves it after Gps_free. The search starts at
    // the power-on entry because the list without 3 could also stand earlier in the log.
    auto off = log.find("now 4 5 6 7 on", on == std::string::npos ? 0 : on);
    ASSERT_NE(on, std::string::npos) << log;
    ASSERT_NE(routed, std::string::npos) << log;
    ASSERT_NE(off, std::string::npos) << log;
    EXPECT_LT(on, routed) << "power before the route";
    EXPECT_LT(routed, off) << "Gps_free switches the power off and leaves the route";
    EXPECT_EQ(log.find("COM4>"), std::string::npos) << "nothing is sent to the receiver";
}

}  // namespace
}  // namespace e2e
