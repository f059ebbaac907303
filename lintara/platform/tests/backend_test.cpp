// backend_test.cpp - what the server and the console rely on of a platform backend, run against
// the backend of the build: the auto-reset event, the readiness wait and its wake, the narrow
// text, the host's addresses and local time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "lintara/platform/host.h"
#include "lintara/platform/netplat.h"
#include "lintara/testing/case_names.h"
#include "lintara/testing/peer.h"

namespace lt {
namespace {

using Clock = std::chrono::steady_clock;

// ---- the auto-reset event -------------------------------------------------------------------

TEST(AutoEventTest, ASignalIsTakenOnceAndResetClearsIt) {
    netplat::CAutoEvent ev("test");
    ASSERT_NE(ev.Handle(), netplat::kNoEvent);
    EXPECT_FALSE(ev.TryWait());
    ev.Set();
    ev.Set();  // auto-reset: two signals are one
    // The first TryWait must take both signals together, so the next one finds nothing.
    EXPECT_TRUE(ev.TryWait());
    EXPECT_FALSE(ev.TryWait());
    ev.Set();
    ev.Reset();
    EXPECT_FALSE(ev.TryWait());
    EXPECT_EQ(ev.Name(), "test");
}

TEST(AutoEventTest, WaitSignalledLeavesTheSignalForItsOwner) {
    netplat::CAutoEvent ev("test");
    EXPECT_FALSE(ev.WaitSignalled(20ms));
    ev.Set();
    EXPECT_TRUE(ev.WaitSignalled(20ms));
    // WaitSignalled has already reported the signal once; it must still be here to be taken.
    EXPECT_TRUE(ev.TryWait());
}

// ---- the readiness wait ---------------------------------------------------------------------

// A connected pair: the server side as the layer's socket, the client as a peer.
class WaitTest : public ::testing::Test {
protected:
    // One thread is enough for both ends: once the socket listens, the system completes the peer's
    // connection and queues it, so Connect can return before Accept is called. Listen must
    // therefore come before Connect.
    void SetUp() override {
        ASSERT_EQ(netplat::StartUp(), 0);
        m_listen = netplat::TcpSocket();
        ASSERT_NE(m_listen, netplat::kInvalidSocket);
        // Port 0 avoids a clash with whatever else uses ports on the machine.
        ASSERT_EQ(netplat::BindAny(m_listen, 0), 0);
        ASSERT_EQ(netplat::Listen(m_listen, 1), 0);
        m_peer = CPeer::Connect(LocalPortOf(m_listen));
        ASSERT_TRUE(m_peer.IsOpen());
        netplat::PeerAddress addr;
        m_conn = netplat::Accept(m_listen, &addr);
        ASSERT_NE(m_conn, netplat::kInvalidSocket);
        // The peer connects over loopback, so a wrong byte order in Accept or AddressText would
        // show here as 1.0.0.127.
        EXPECT_EQ(netplat::AddressText(addr), L"127.0.0.1");
        EXPECT_EQ(netplat::HostPort(addr), m_peer.LocalPort());
        netplat::SetNonBlocking(m_conn);
        // Bound to port 0: the port the system picked, as the peer reached it.
        EXPECT_EQ(netplat::BoundPort(m_listen), LocalPortOf(m_listen));
        EXPECT_GT(netplat::BoundPort(m_listen), 0);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so the connection may not
        // exist yet. A test that closes m_conn itself must also set it to kInvalidSocket.
        if (m_conn != netplat::kInvalidSocket) {
            EXPECT_EQ(netplat::CloseSocket(m_conn), 0);
        }
        EXPECT_EQ(netplat::CloseSocket(m_listen), 0);
        netplat::CleanUp();
    }

    netplat::Socket m_listen = netplat::kInvalidSocket;
    netplat::Socket m_conn = netplat::kInvalidSocket;
    CPeer m_peer;
    netplat::CAutoEvent m_wake{"wake"};
};

TEST_F(WaitTest, DataThenThePeersCloseMakeTheSocketReadable) {
    // A wait that should find nothing runs its full time, so it is kept short. The 10 s further
    // down are only an upper bound, since those waits end as soon as the socket is readable.
    EXPECT_EQ(netplat::WaitReadable(m_conn, m_wake, 50ms), 0);
    ASSERT_TRUE(m_peer.SendAll("abc"));
    ASSERT_EQ(netplat::WaitReadable(m_conn, m_wake, 10s), 1);
    char buf[16] = {};
    EXPECT_EQ(netplat::Receive(m_conn, buf, sizeof buf), 3);
    // The buffer starts zeroed and holds more than three bytes, so the text is terminated.
    EXPECT_EQ(std::string(buf), "abc");
    // All read: quiet again until the peer goes.
    EXPECT_EQ(netplat::WaitReadable(m_conn, m_wake, 50ms), 0);
    m_peer.Close();
    ASSERT_EQ(netplat::WaitReadable(m_conn, m_wake, 10s), 1);
    // The close makes the socket readable without data, and a result of 0 is how the caller learns
    // of it.
    EXPECT_EQ(netplat::Receive(m_conn, buf, sizeof buf), 0);
}

// The last data and the peer's end arrive together, once before the first wait and once while
// the owner is busy between waits: the wait must go on reporting readiness until the receive
// has said how the connection ended.
TEST_F(WaitTest, TheEndArrivingWithTheLastDataIsReportedAfterIt) {
    struct Case {
        const char* pszName;
        bool bFirstWaitBefore;
        bool bReset;
    };
    for (const Case& c :
         {Case{"close before any wait", false, false}, Case{"close between waits", true, false},
          Case{"reset before any wait", false, true}, Case{"reset between waits", true, true}}) {
        SCOPED_TRACE(c.pszName);
        if (c.bFirstWaitBefore) {
            ASSERT_TRUE(m_peer.SendAll("a"));
            ASSERT_EQ(netplat::WaitReadable(m_conn, m_wake, 10s), 1);
            char one = 0;
            ASSERT_EQ(netplat::Receive(m_conn, &one, 1), 1);
        }
        ASSERT_TRUE(m_peer.SendAll("abc"));
        if (c.bReset) {
            m_peer.Reset();
        } else {
            m_peer.Close();
        }
        // Loopback: both have arrived by then.
        std::this_thread::sleep_for(200ms);
        std::string received;
        int nLast = 1;
        for (int i = 0; i < 8 && nLast > 0; ++i) {
            ASSERT_EQ(netplat::WaitReadable(m_conn, m_wake, 5s), 1)
                << "the end was lost after " << received.size() << " bytes";
            char buf[2] = {};
            nLast = netplat::Receive(m_conn, buf, 2);
            if (nLast > 0) {
                received.append(buf, static_cast<std::size_t>(nLast));
            }
        }
        if (c.bReset && !ResetLooksLikeOrderlyClose()) {
            // A reset may drop what was not read yet; it ends the connection with its error.
            EXPECT_EQ(nLast, -1);
            EXPECT_EQ(netplat::LastError(), kErrorReset);
        } else {
            EXPECT_EQ(nLast, 0);
            EXPECT_EQ(received, "abc");
        }
        // The next connection on the same thread starts with nothing remembered of this one.
        ASSERT_EQ(netplat::CloseSocket(m_conn), 0);
        m_conn = netplat::kInvalidSocket;
        m_peer = CPeer::Connect(LocalPortOf(m_listen));
        ASSERT_TRUE(m_peer.IsOpen());
        netplat::PeerAddress addr;
        m_conn = netplat::Accept(m_listen, &addr);
        ASSERT_NE(m_conn, netplat::kInvalidSocket);
        netplat::SetNonBlocking(m_conn);
        EXPECT_EQ(netplat::WaitReadable(m_conn, m_wake, 50ms), 0);
    }
}

TEST_F(WaitTest, ASetFromAnotherThreadEndsTheWaitAndStaysSignalled) {
    const auto t0 = Clock::now();
    std::thread setter([this] {
        // The delay lets the wait begin first. Should it begin late, the signal is still there and
        // ends it at once, so the test does not depend on the timing.
        std::this_thread::sleep_for(100ms);
        m_wake.Set();
    });
    const int n = netplat::WaitReadable(m_conn, m_wake, 30s);
    setter.join();
    // A wake gives the same 0 as a timeout, so the elapsed time checked below has to tell them
    // apart.
    EXPECT_EQ(n, 0);
    EXPECT_LT(Clock::now() - t0, kHang) << "the wait ran out its time instead of waking";
    // The wait must only notice the signal; taking it is left to the event's owner.
    EXPECT_TRUE(m_wake.TryWait());
}

TEST_F(WaitTest, ClosedSocketFailsTheWaitAndTheCalls) {
    ASSERT_EQ(netplat::CloseSocket(m_conn), 0);
    // The old number is kept for the wait below, and m_conn is cleared so that TearDown does not
    // close it a second time.
    const netplat::Socket closed = m_conn;
    m_conn = netplat::kInvalidSocket;
    EXPECT_EQ(netplat::CloseSocket(netplat::kInvalidSocket), -1);
    // LastError has to follow its call directly, before another call can replace the value.
    EXPECT_EQ(netplat::LastError(), kErrorNotOpen);
    EXPECT_EQ(netplat::Send(netplat::kInvalidSocket, "x", 1), -1);
    EXPECT_EQ(netplat::LastError(), kErrorNotOpen);
    // Nothing else opens a socket in this test: the number names no socket now.
    EXPECT_EQ(netplat::WaitReadable(closed, m_wake, 50ms), -1);
}

TEST_F(WaitTest, APortAnotherListenerHoldsIsRefused) {
    EXPECT_TRUE(HoldsPortForItself(m_listen)) << "another program could listen on the port too";
    const netplat::Socket other = netplat::TcpSocket();
    EXPECT_EQ(netplat::BindAny(other, static_cast<std::uint16_t>(LocalPortOf(m_listen))), -1);
    // The system says why in words of its own, one line without its full stop.
    const std::string strReason = netplat::ErrorText(netplat::LastError());
    EXPECT_FALSE(strReason.empty());
    EXPECT_EQ(strReason.find_first_of("\r\n"), std::string::npos) << strReason;
    EXPECT_NE(strReason.rfind("error ", 0), 0u) << "no words for it: " << strReason;
    EXPECT_EQ(netplat::CloseSocket(other), 0);
}

// Each code the server may report reads as words, also where the system has none for it.
TEST(ErrorText, CodesTheServerReportsAreWordsOnOneLine) {
    for (const int nError : {kErrorReset, kErrorWouldBlock, kErrorNotOpen, kErrorInjected,
                             kErrorInUse, kErrorAddressInUse}) {
        const std::string strReason = netplat::ErrorText(nError);
        EXPECT_FALSE(strReason.empty()) << nError;
        EXPECT_EQ(strReason.find_first_of("\r\n"), std::string::npos) << strReason;
        EXPECT_EQ(strReason.find("error "), std::string::npos) << "no words for it: " << strReason;
    }
}

// ---- the append file ------------------------------------------------------------------------

// Words of the system, one line, not the number alone.
void ExpectReason(const std::string& strReason) {
    EXPECT_FALSE(strReason.empty());
    EXPECT_EQ(strReason.find_first_of("\r\n"), std::string::npos) << strReason;
    EXPECT_NE(strReason.rfind("error ", 0), 0u) << "no words for it: " << strReason;
}

TEST(AppendFileTest, RecordsGoOutAtOnceAndAFileThatWentAwayFails) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("lintara_append_" + std::to_string(Clock::now().time_since_epoch().count()));
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::filesystem::path path = dir / "rec.txt";
    const auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    {
        hostplat::CAppendFile file;
        EXPECT_FALSE(file.IsOpen());
        ExpectReason(file.Append("x\n"));
        ASSERT_EQ(file.Open(path), "");
        EXPECT_EQ(file.Append("ab\n"), "");
        EXPECT_EQ(contents(), "ab\n") << "not written out at once";
        file.Close();
        ASSERT_EQ(file.Open(path), "");
        EXPECT_EQ(file.Append("cd\n"), "");
        EXPECT_EQ(contents(), "ab\ncd\n") << "not appended";
        std::error_code ec;
        ASSERT_TRUE(std::filesystem::remove(path, ec)) << ec.message();
        if (std::filesystem::exists(path)) {
            // wine keeps a deleted file at its path until its last handle is closed.
            std::printf("skipped the write after the delete: the file is still there\n");
        } else {
            ExpectReason(file.Append("lost\n"));
        }
        ExpectReason(file.Open(dir / "no such folder" / "rec.txt"));
    }
    std::filesystem::remove_all(dir);
}

// ---- the narrow text ------------------------------------------------------------------------

struct DecodeCase {
    const char* pszName;
    // Read up to the first zero byte, so a case cannot contain one.
    const char* pszBytes;
    const wchar_t* pszText;
};
LINTARA_PRINTS_NAME(DecodeCase)

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, BytesOfTheChinesePageAreReadAndOthersReplacedOneEach) {
    EXPECT_EQ(hostplat::DecodeGb18030(GetParam().pszBytes), GetParam().pszText);
}

// Two literals are split before the B because a hex escape swallows every hex digit after it, and
// B is one. In the last case the blank cannot complete the pair: only the lead byte is replaced,
// and the blank and the x survive.
INSTANTIATE_TEST_SUITE_P(
    Narrow, DecodeTest,
    ::testing::Values(DecodeCase{"ascii", "recv ok", L"recv ok"},
                      DecodeCase{"two_characters", "\xD6\xD0\xCE\xC4", L"\u4E2D\u6587"},
                      DecodeCase{"mixed",
                                 "A\xB2\xE2"
                                 "B",
                                 L"A\u6D4BB"},
                      DecodeCase{"byte_of_no_sequence",
                                 "A\xFF"
                                 "B",
                                 L"A\uFFFDB"},
                      DecodeCase{"lead_byte_at_the_end", "A\xD6", L"A\uFFFD"},
                      DecodeCase{"lead_byte_before_a_blank", "\xD6 x", L"\uFFFD x"}),
    CaseName{});

// ---- the host -------------------------------------------------------------------------------

TEST(HostTest, InterfaceAddressesLeaveLoopbackOut) {
    // A machine with no network up gives an empty list, and the test then passes without checking
    // an address.
    for (const hostplat::Ipv4Bytes& a : hostplat::LocalInterfaceAddresses()) {
        EXPECT_NE(a[0], 127) << int(a[0]) << "." << int(a[1]) << "." << int(a[2]) << "."
                             << int(a[3]);
        EXPECT_FALSE(a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0);
    }
}

TEST(HostTest, IPv6InterfaceAddressesLeaveLoopbackAndLinkLocalOut) {
    for (const hostplat::Ipv6Bytes& a : hostplat::LocalInterfaceAddresses6()) {
        netplat::Address shown;
        shown.family = netplat::Family::kIpv6;
        std::copy(a.begin(), a.end(), shown.bytes.begin());
        SCOPED_TRACE(netplat::AddressText(shown));
        EXPECT_FALSE(a[0] == 0xFE && (a[1] & 0xC0) == 0x80) << "link-local listed";
        EXPECT_NE(netplat::AddressText(shown), "::1");
        EXPECT_NE(netplat::AddressText(shown), "::");
    }
}

TEST(HostTest, LocalTimeKeepsTheMillisecondsAlsoBefore1970) {
    // One millisecond before 1970 is second -1 and millisecond 999, so the clock shows 59 seconds
    // in a zone whose offset is whole minutes.
    const hostplat::LocalTime before = hostplat::ToLocalTime(-1);
    EXPECT_EQ(before.nMillisecond, 999);
    EXPECT_EQ(before.nSecond, 59);
    // 1970 has 365 days, so this is 1.234 s into 1971 in UTC: second 1, millisecond 234.
    const hostplat::LocalTime after = hostplat::ToLocalTime(86'400'000LL * 365 + 1'234);
    EXPECT_EQ(after.nMillisecond, 234);
    EXPECT_EQ(after.nSecond, 1);
    // West of Greenwich it is still 31 December 1970 at that instant, so the year to expect
    // depends on the month.
    EXPECT_EQ(after.nYear, after.nMonth == 12 ? 1970 : 1971);  // 1971-01-01 in UTC
}

}  // namespace
}  // namespace lt
