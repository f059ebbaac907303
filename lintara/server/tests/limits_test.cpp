// limits_test.cpp - the listener at the system's limits on POSIX: the backlog the kernel keeps,
// descriptors numbered above 1023, and a process that has no descriptor left.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "fixture.h"
#include "lintara/testing/child_process.h"

namespace lt {
namespace {

// Connections the system has completed on the wildcard listening socket at nPort and holds
// for the accept (the kernel's own count), -1 when there is no such socket. The listener's
// socket is IPv6 (dual-stack) where the system has it, else IPv4.
int AcceptQueueLength(int nPort) {
    int nLength = -1;
    for (const char* pszTable : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::FILE* f = std::fopen(pszTable, "r");
        if (f == nullptr) {
            continue;
        }
        char szLine[512];
        while (std::fgets(szLine, sizeof szLine, f) != nullptr) {
            char szLocal[33] = {};
            unsigned nLocalPort = 0, nState = 0, nTx = 0, nRx = 0;
            if (std::sscanf(szLine, " %*d: %32[0-9A-F]:%4X %*[0-9A-F]:%*4X %2X %8X:%8X", szLocal,
                            &nLocalPort, &nState, &nTx, &nRx) == 5 &&
                std::strspn(szLocal, "0") == std::strlen(szLocal) &&
                static_cast<int>(nLocalPort) == nPort && nState == 0x0A) {
                nLength = static_cast<int>(nRx);
            }
        }
        std::fclose(f);
    }
    return nLength;
}

using BacklogTest = ServerTest;

// The backlog is 1: while the accept thread is busy the system holds at most two finished
// connections for it and leaves the other connects unanswered.
TEST_F(BacklogTest, AtMostTwoConnectionsWaitWhileTheAcceptThreadIsBusy) {
    ASSERT_EQ(AcceptQueueLength(m_nPort), 0);
    // Shared with the hook: the queued connections are reported after this body has ended.
    auto pGate = std::make_shared<CGate>(), pEntered = std::make_shared<CGate>();
    m_rec.SetHook([pGate, pEntered](const CEvent& r) {
        if (r.kind == Ev::Connect) {
            pEntered->Open();
            pGate->Wait();
        }
    });
    CPeer first = CPeer::Connect(m_nPort);
    pEntered->Wait();
    std::vector<CPeer> waiting;
    for (int i = 0; i < 8; ++i) {
        CPeer peer = CPeer::Unconnected();
        ::fcntl(peer.Fd(), F_SETFL, ::fcntl(peer.Fd(), F_GETFL) | O_NONBLOCK);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(peer.Fd(), reinterpret_cast<sockaddr*>(&to), sizeof to);
        waiting.push_back(std::move(peer));
    }
    EXPECT_TRUE(Eventually([&] { return AcceptQueueLength(m_nPort) >= 1; }));
    std::this_thread::sleep_for(200ms);  // a longer queue would have taken all eight by now
    EXPECT_LE(AcceptQueueLength(m_nPort), 2);
    pGate->Open();
}

// ---- descriptors beyond the classic readiness limit ------------------------------------------

// Holds /dev/null open until opening fails (errno tells why) or a descriptor reaches nStopAt.
std::vector<int> FillDescriptors(int nStopAt) {
    std::vector<int> filler;
    for (;;) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            break;
        }
        filler.push_back(fd);
        if (fd >= nStopAt) {
            break;
        }
    }
    return filler;
}

TEST(DescriptorTest, SocketsNumberedAbove1023Work) {
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    if (saved.rlim_max < 1200) {
        GTEST_SKIP() << "descriptor limit too low";
    }
    rlimit raised = saved;
    raised.rlim_cur = std::max<rlim_t>(saved.rlim_cur, 1200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> filler = FillDescriptors(1050);
    {
        CRecorder rec;
        CTcpListener server;
        rec.Attach(server);
        ASSERT_EQ(server.Open(), 1);
        EXPECT_GT(netplat::Descriptor(server.m_sockListen), 1023);
        CPeer peer = CPeer::Connect(ListeningPort(server));
        ASSERT_TRUE(peer.SendAll("high"));
        ASSERT_TRUE(rec.WaitCount(Ev::Receive, 1));
        CEvent e = rec.Events().back();
        EXPECT_GT(netplat::Descriptor(e.nSocket), 1023);
        EXPECT_EQ(e.data, "high");
        EXPECT_EQ(server.SendToClient(e.pClient, e.nSerial, "recv ok", 7), 1);
        EXPECT_EQ(peer.ReadExactly(7), "recv ok");
        EXPECT_EQ(server.Close(1, L""), 1);
        EXPECT_TRUE(peer.SeesClose());
    }
    for (int fd : filler) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(AllConnectionsDestroyed());
}

// The accept takes the last free descriptor, so the connection's exit event gets none; its
// stop must still reach the receive thread, or Close would wait until the peer leaves.
TEST(DescriptorTest, ConnectionAcceptedAtTheDescriptorLimitIsStillStopped) {
    CRecorder rec;
    CTcpListener server;
    rec.Attach(server);
    std::atomic<int> nEventHandle{0};
    rec.SetHook([&](const CEvent& e) {
        if (e.kind == Ev::Receive) {
            nEventHandle.store(netplat::Descriptor(e.pClient->m_hExitEvent->Handle()));
        }
    });
    ASSERT_EQ(server.Open(), 1);
    CPeer peer = CPeer::Unconnected();
    ASSERT_TRUE(peer.IsOpen());

    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler = FillDescriptors(INT_MAX);
    const int nOpenError = errno;
    ASSERT_FALSE(filler.empty());
    ::close(filler.back());
    filler.pop_back();
    const bool bConnected = peer.ConnectTo(ListeningPort(server));
    const bool bSent = bConnected && peer.SendAll("x");
    const bool bReceived = bSent && rec.WaitCount(Ev::Receive, 1);
    for (int fd : filler) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(nOpenError, EMFILE);
    ASSERT_TRUE(bReceived);
    ASSERT_EQ(nEventHandle.load(), -1);

    // Close stays on the owner's thread; a watchdog ends a hang instead.
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    std::atomic<bool> bInTime{true};
    std::thread watchdog([&] {
        if (done.wait_for(kHang) != std::future_status::ready) {
            bInTime.store(false);
            peer.Close();  // the receive thread then ends by itself and Close returns
        }
    });
    const int nClosed = server.Close(1, L"");
    closed.set_value();
    watchdog.join();
    EXPECT_TRUE(bInTime.load());
    EXPECT_EQ(nClosed, 1);
    EXPECT_TRUE(g_listClients.empty());
    EXPECT_TRUE(AllConnectionsDestroyed());
    EXPECT_EQ(rec.Count(Ev::Disconnect), 0u);
}

// ---- out of descriptors ---------------------------------------------------------------------

// CPU time the process has used so far (user and system), from its stat line.
double CpuSeconds(pid_t pid) {
    std::FILE* p = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    char line[1024] = {};
    const bool bRead = std::fgets(line, sizeof line, p) != nullptr;
    std::fclose(p);
    const char* pAfterName = bRead ? std::strrchr(line, ')') : nullptr;
    unsigned long nUser = 0, nSystem = 0;
    // After the name: state, then fields 4 to 13, then utime and stime.
    if (pAfterName == nullptr ||
        std::sscanf(pAfterName + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &nUser,
                    &nSystem) != 2) {
        return -1;
    }
    return static_cast<double>(nUser + nSystem) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool ReadByte(int fd, char* pc) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHang).count())) == 1 &&
           ::read(fd, pc, 1) == 1;
}

// The child: a listener in a process whose descriptors are all taken. Tells the parent its
// port and 'f' (full); on 'r' frees its descriptors and says how many connections it was
// told of before ('0' + n) and whether one came after ('c' or 'n'); ends on 'e'.
int DescriptorChild(int fdOut, int fdIn) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 64);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 2;
    }
    CRecorder rec;
    CTcpListener server;
    rec.Attach(server);
    if (server.Open() != 1) {
        return 3;
    }
    const int nPort = ListeningPort(server);
    std::vector<int> filler = FillDescriptors(INT_MAX);
    char c = 'f';
    if (::write(fdOut, &nPort, sizeof nPort) != sizeof nPort || ::write(fdOut, &c, 1) != 1 ||
        !ReadByte(fdIn, &c) || c != 'r') {
        return 4;
    }
    const char cBefore = static_cast<char>('0' + std::min<std::size_t>(rec.Count(Ev::Connect), 9));
    for (int fd : filler) {
        ::close(fd);
    }
    if (::write(fdOut, &cBefore, 1) != 1) {
        return 5;
    }
    c = rec.WaitCount(Ev::Connect, 1) ? 'c' : 'n';
    if (::write(fdOut, &c, 1) != 1 || !ReadByte(fdIn, &c)) {
        return 6;
    }
    return server.Close(1, L"") == 1 ? 0 : 7;
}

TEST(DescriptorTest, OutOfDescriptorsThePeerIsClosedWithoutASpinAndLaterOnesAreServed) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    CChildProcess child;
    ASSERT_TRUE(child.Start([&] {
        ::close(toParent[0]);
        ::close(toChild[1]);
        return DescriptorChild(toParent[1], toChild[0]);
    }));
    const pid_t pid = child.Pid();
    ::close(toParent[1]);
    ::close(toChild[0]);
    const auto reap = [&] {
        ::close(toChild[1]);
        ::close(toParent[0]);
        return child.WaitExit(std::chrono::minutes(2));
    };
    int nPort = 0;
    char c = 0;
    if (::read(toParent[0], &nPort, sizeof nPort) != sizeof nPort || !ReadByte(toParent[0], &c) ||
        c != 'f') {
        ADD_FAILURE() << "the child did not start, status " << reap();
        return;
    }

    // A peer over the limit: its connection is closed, not left pending.
    CPeer first = CPeer::Connect(nPort);
    EXPECT_TRUE(first.IsOpen());
    EXPECT_TRUE(first.SeesClose());

    // Another: while it is being refused the accept thread mostly waits.
    const double dBefore = CpuSeconds(pid);
    CPeer second = CPeer::Connect(nPort);
    std::this_thread::sleep_for(1s);
    const double dUsed = CpuSeconds(pid) - dBefore;
    EXPECT_TRUE(second.SeesClose());
    EXPECT_GE(dBefore, 0.0);
    EXPECT_LT(dUsed, 0.3) << "the accept thread spins";

    // A peer that connects again at once, in a loop: after each refusal the accept thread
    // waits about 100 ms, so it is refused about ten times a second.
    int nRefused = 0;
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        CPeer again = CPeer::Connect(nPort);
        if (!again.IsOpen() || !again.SeesClose()) {
            break;
        }
        ++nRefused;
    }
    EXPECT_GE(nRefused, 1);
    EXPECT_LE(nRefused, 20) << "refused without a pause";

    // Room again: the next client is accepted.
    c = 'r';
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    char cBefore = 0;
    EXPECT_TRUE(ReadByte(toParent[0], &cBefore));
    EXPECT_EQ(cBefore, '0') << "a connection over the limit was reported";
    CPeer third = CPeer::Connect(nPort);
    EXPECT_TRUE(third.IsOpen());
    EXPECT_TRUE(ReadByte(toParent[0], &c));
    EXPECT_EQ(c, 'c') << "no client accepted after others left";
    c = 'e';
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    EXPECT_EQ(reap(), 0);
}

TEST(DescriptorTest, TheSoftLimitIsRaisedToTheHardOne) {
    CChildProcess child;
    ASSERT_TRUE(child.Start([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_max < 64) {
            return 2;
        }
        limit.rlim_cur = 32;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return 3;
        }
        const long nSoft = netplat::RaiseDescriptorLimit();
        rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        if (now.rlim_cur != limit.rlim_max) {
            return 1;
        }
        return limit.rlim_max == RLIM_INFINITY || nSoft == static_cast<long>(limit.rlim_max) ? 0
                                                                                             : 4;
    }));
    EXPECT_EQ(child.WaitExit(std::chrono::seconds(10)), 0)
        << "1: not raised; 2: a hard limit below 64; 4: another limit reported";
}
}  // namespace
}  // namespace lt
