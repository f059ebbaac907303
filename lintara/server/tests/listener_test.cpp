// listener_test.cpp - opening, closing in both modes, sending, and the stops of the workers.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <future>
#include <memory>
#include <regex>
#include <string>

#include "fixture.h"
#include "lintara/testing/child_process.h"
#include "lintara/testing/failing_wait.h"

namespace lt {
namespace {

bool PortIsFree(int nPort) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(nPort));
    bool bFree = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return bFree;
}

// Checks that a peer gets a reply through SendToClient, so the connection is still served.
void ExpectServed(CTcpListener& server, const CEvent& e, const CPeer& peer) {
    EXPECT_EQ(server.SendToClient(e.pClient, e.nSerial, "recv ok", 7), 1);
    EXPECT_EQ(peer.ReadExactly(7), "recv ok");
}

#ifdef LINTARA_TRACE
constexpr bool kTraces = true;
#else
constexpr bool kTraces = false;
#endif

// ---- Open -----------------------------------------------------------------------------------

class OpenTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(g_listClients.empty());
        EXPECT_TRUE(AllConnectionsDestroyed());
    }
    CRecorder m_rec;
    CTcpListener m_server;
};

TEST_F(OpenTest, PortIsTakenFromTheLow16Bits) {
    const int nSpare = FreePort();
    struct Case {
        long long nValue;
        int nListens;
    };
    std::string strHeld;
    for (const Case& c : {Case{4294967295LL, 65535}, Case{0x10000LL + nSpare, nSpare},
                          Case{0x7FFF0000LL + nSpare, nSpare}}) {
        SCOPED_TRACE(c.nValue);
        m_rec.Attach(m_server);
        m_server.m_nPort = static_cast<int>(static_cast<std::uint32_t>(c.nValue));
        const int nOpened = m_server.Open();
        if (nOpened == -3 && !PortIsFree(c.nListens)) {
            // Another program (or a parallel run of these tests) holds it: -3 is right then.
            strHeld += " " + std::to_string(c.nListens);
            continue;
        }
        ASSERT_EQ(nOpened, 1);
        EXPECT_EQ(ListeningPort(m_server), c.nListens);
        EXPECT_EQ(m_server.BoundPort(), c.nListens);
        EXPECT_EQ(m_server.OpenError(), 0);
        std::size_t n = m_rec.Count(Ev::Connect);
        CPeer peer = CPeer::Connect(c.nListens);
        EXPECT_TRUE(m_rec.WaitCount(Ev::Connect, n + 1));
        EXPECT_EQ(m_server.Close(1, L""), 1);
        EXPECT_EQ(m_server.BoundPort(), 0) << "still named after Close";
    }
    if (!strHeld.empty()) {
        GTEST_SKIP() << "held by another program, not tried:" << strHeld;
    }
}

TEST_F(OpenTest, PortInUseGivesMinus3AndTheListenerStaysUsable) {
    CTcpListener holder;
    holder.m_nPort = 0;
    ASSERT_EQ(holder.Open(), 1);
    const int nPort = ListeningPort(holder);

    m_rec.Attach(m_server);
    m_server.m_nPort = nPort;
    EXPECT_EQ(m_server.Open(), -3);
    EXPECT_EQ(m_server.OpenError(), EADDRINUSE);
    EXPECT_EQ(netplat::ErrorText(m_server.OpenError()), std::strerror(EADDRINUSE));
    EXPECT_EQ(m_server.BoundPort(), 0);
    EXPECT_EQ(m_server.m_sockListen, netplat::kInvalidSocket);
    EXPECT_TRUE(m_server.m_hAcceptThread.IsEmpty());
    EXPECT_EQ(m_server.Open(), -3);

    ASSERT_EQ(holder.Close(1, L""), 1);
    ASSERT_EQ(m_server.Open(), 1);
    EXPECT_EQ(m_server.OpenError(), 0) << "the failure outlived a good Open";
    EXPECT_EQ(m_server.BoundPort(), nPort);
    CPeer peer = CPeer::Connect(nPort);
    EXPECT_TRUE(m_rec.WaitCount(Ev::Connect, 1));
    EXPECT_EQ(m_server.Close(1, L""), 1);
}

// The connections that Close ended sit in TIME_WAIT on the port; Open must not care.
TEST_F(OpenTest, OpenAfterCloseWorksAtOnceOnTheSamePort) {
    m_rec.Attach(m_server);
    m_server.m_nPort = 0;
    ASSERT_EQ(m_server.Open(), 1);
    // The system's pick, as the socket itself names it.
    EXPECT_GT(m_server.BoundPort(), 0);
    EXPECT_EQ(m_server.BoundPort(), ListeningPort(m_server));
    m_server.m_nPort = ListeningPort(m_server);
    for (int nRound = 1; nRound <= 3; ++nRound) {
        SCOPED_TRACE(nRound);
        CPeer peer = CPeer::Connect(m_server.m_nPort);
        ASSERT_TRUE(m_rec.WaitCount(Ev::Connect, static_cast<std::size_t>(nRound)));
        ASSERT_EQ(m_server.Close(1, L""), 1);
        EXPECT_TRUE(peer.SeesClose());
        ASSERT_EQ(m_server.Open(), 1);
    }
    EXPECT_EQ(m_server.Close(1, L""), 1);
}

// Close mode 1 on an idle listener fails but leaves its stop signal set: Open must clear it,
// or the new accept thread would leave at once and accept nobody.
TEST_F(OpenTest, StopSignalLeftOverDoesNotEndTheNextAcceptThread) {
    m_rec.Attach(m_server);
    EXPECT_EQ(m_server.Close(1, L""), -1);
    m_server.m_nPort = 0;
    ASSERT_EQ(m_server.Open(), 1);
    CPeer peer = CPeer::Connect(ListeningPort(m_server));
    EXPECT_TRUE(m_rec.WaitCount(Ev::Connect, 1));
    EXPECT_EQ(m_server.Close(1, L""), 1);
    EXPECT_EQ(m_server.Close(1, L""), -1);
}

// Connections the system has completed on the wildcard listening socket at nPort and holds
// for the accept (the kernel's own count), -1 when there is no such socket.
int AcceptQueueLength(int nPort) {
    std::FILE* f = std::fopen("/proc/net/tcp", "r");
    if (f == nullptr) {
        return -1;
    }
    char szLine[512];
    int nLength = -1;
    while (std::fgets(szLine, sizeof szLine, f) != nullptr) {
        unsigned nLocal = 0, nLocalPort = 0, nState = 0, nTx = 0, nRx = 0;
        if (std::sscanf(szLine, " %*d: %8X:%4X %*8X:%*4X %2X %8X:%8X", &nLocal, &nLocalPort,
                        &nState, &nTx, &nRx) == 5 &&
            nLocal == 0 && static_cast<int>(nLocalPort) == nPort && nState == 0x0A) {
            nLength = static_cast<int>(nRx);
        }
    }
    std::fclose(f);
    return nLength;
}

// ---- Close ----------------------------------------------------------------------------------

using CloseTest = ServerTest;

TEST_F(CloseTest, Mode1WithoutClientsReturns1) {
    EXPECT_EQ(m_server.Close(1, L"ignored"), 1);
    m_bClosed = true;
}

TEST_F(CloseTest, Mode1ClosesEveryClientWithoutCallbacks) {
    CPeer a, b, c;
    Running(a);
    Running(b, "127.0.0.2");
    Running(c, "127.0.0.3");
    std::size_t nEvents = m_rec.Events().size();
    ASSERT_EQ(m_server.Close(1, L""), 1);
    m_bClosed = true;
    EXPECT_TRUE(g_listClients.empty());
    EXPECT_TRUE(AllConnectionsDestroyed());
    for (const CPeer* p : {&a, &b, &c}) {
        EXPECT_TRUE(p->SeesClose());
    }
    EXPECT_EQ(m_rec.Events().size(), nEvents);
}

TEST_F(CloseTest, Mode2ClosesTheFirstClientWithExactlyThatAddress) {
    CPeer peers[3];
    CEvent e[3] = {Running(peers[0]), Running(peers[1]), Running(peers[2], "127.0.0.3")};
    bool bOpen[3] = {true, true, true};
    struct Case {
        const wchar_t* pszText;
        int nMode;
        int nResult;
        int nCloses;  // index of the peer that must be closed, -1 none
    };
    const Case cases[] = {
        {L"10.0.0.9", 2, 0, -1}, {L"127.0.0.1 ", 2, 0, -1}, {L"127.0.0.", 2, 0, -1},
        {L"", 2, 0, -1},         {L"127.0.0.3", 2, 1, 2},   {L"127.0.0.1", 7, 1, 0},
        {L"127.0.0.1", 2, 1, 1}, {L"127.0.0.1", 2, 0, -1},
    };
    const std::size_t nEvents = m_rec.Events().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << c.pszText << " mode " << c.nMode);
        EXPECT_EQ(m_server.Close(c.nMode, c.pszText), c.nResult);
        if (c.nCloses >= 0) {
            EXPECT_TRUE(peers[c.nCloses].SeesClose());
            bOpen[c.nCloses] = false;
        }
        for (int i = 0; i < 3; ++i) {
            if (bOpen[i]) {
                ExpectServed(m_server, e[i], peers[i]);
            }
        }
    }
    EXPECT_EQ(m_rec.Events().size(), nEvents);  // no callback for a client closed here
    EXPECT_TRUE(AllConnectionsDestroyed());
}

TEST_F(CloseTest, CloseConnectionClosesThatConnectionOfItsHostAlone) {
    CPeer gonePeer;
    CEvent gone = Running(gonePeer);
    gonePeer.Close();
    ASSERT_TRUE(m_rec.WaitCount(Ev::Disconnect, 1));
    ASSERT_TRUE(Eventually(AllConnectionsDestroyed));
    CPeer peers[3];
    CEvent e[3] = {Running(peers[0]), Running(peers[1]), Running(peers[2])};
    const std::size_t nEvents = m_rec.Events().size();
    const struct {
        const char* pszName;
        CTcpCustom* pClient;
        std::uint64_t nSerial;
        int nResult;
        int nCloses;  // index of the peer that must be closed, -1 none
    } cases[] = {
        {"empty pointer", nullptr, e[1].nSerial, 0, -1},
        {"gone client", gone.pClient, gone.nSerial, 0, -1},
        {"another's serial", e[1].pClient, e[2].nSerial, 0, -1},
        {"the second of one host", e[1].pClient, e[1].nSerial, 1, 1},
        {"closed already", e[1].pClient, e[1].nSerial, 0, -1},
        {"the last", e[2].pClient, e[2].nSerial, 1, 2},
    };
    bool bOpen[3] = {true, true, true};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(m_server.CloseConnection(c.pClient, c.nSerial), c.nResult);
        if (c.nCloses >= 0) {
            EXPECT_TRUE(peers[c.nCloses].SeesClose());
            bOpen[c.nCloses] = false;
        }
        for (int i = 0; i < 3; ++i) {
            if (bOpen[i]) {
                ExpectServed(m_server, e[i], peers[i]);
            }
        }
    }
    EXPECT_EQ(m_rec.Events().size(), nEvents);  // no callback for a client closed here
}

// ---- SendToClient ---------------------------------------------------------------------------

using SendTest = ServerTest;

TEST_F(SendTest, OnlyARegisteredClientUnderItsOwnSerialIsSentTo) {
    CPeer gonePeer;
    CEvent gone = Running(gonePeer);
    gonePeer.Close();
    ASSERT_TRUE(m_rec.WaitCount(Ev::Disconnect, 1));
    ASSERT_TRUE(Eventually(AllConnectionsDestroyed));

    // Accepted later; its object may even sit at the address the gone one had.
    CPeer peer;
    CEvent live = Running(peer);
    const std::size_t nEvents = m_rec.Events().size();

    struct Case {
        const char* pszName;
        CTcpCustom* pClient;
        std::uint64_t nSerial;
        const char* pData;
        int nLength;
        int nResult;
    };
    const Case cases[] = {
        {"empty pointer", nullptr, live.nSerial, "x", 1, 0},
        {"gone client", gone.pClient, gone.nSerial, "x", 1, 0},
        {"stale serial", live.pClient, gone.nSerial, "x", 1, 0},
        {"serial of none", live.pClient, live.nSerial + 1000, "x", 1, 0},
        {"negative count", live.pClient, live.nSerial, "x", -1, 0},
        {"no bytes", live.pClient, live.nSerial, nullptr, -5, 0},
        {"count of 0", live.pClient, live.nSerial, "x", 0, 1},
        {"the reply", live.pClient, live.nSerial, "recv ok", 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(m_server.SendToClient(c.pClient, c.nSerial, c.pData, c.nLength), c.nResult);
    }
    // Only the reply reached the peer, and nothing was reported.
    EXPECT_EQ(peer.ReadExactly(7), "recv ok");
    EXPECT_TRUE(peer.StaysQuiet());
    EXPECT_EQ(m_rec.Events().size(), nEvents);
}

TEST_F(SendTest, RemoveClientOfAnUnregisteredClientDoesNothing) {
    CPeer gonePeer, peer;
    CEvent gone = Running(gonePeer);
    gonePeer.Close();
    ASSERT_TRUE(Eventually(AllConnectionsDestroyed));
    CEvent live = Running(peer);
    m_server.RemoveClient(nullptr);
    if (gone.pClient != live.pClient) {
        m_server.RemoveClient(gone.pClient);
    }
    ExpectServed(m_server, live, peer);
}

// The peer does not read at first; the send that the system takes only in part goes on after
// the pause once the peer reads.
TEST_F(SendTest, PartialSendGoesOnAfterThePause) {
    m_rec.SetHook([](const CEvent& e) {
        if (e.kind == Ev::Connect) {
            int n = 64 * 1024;
            ::setsockopt(netplat::Descriptor(e.pClient->m_socket), SOL_SOCKET, SO_SNDBUF, &n,
                         sizeof n);
        }
    });
    const std::size_t nConnects = m_rec.Count(Ev::Connect);
    CPeer peer = CPeer::Connect(m_nPort, "127.0.0.1", [](int fd) {
        int n = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &n, sizeof n);
    });
    ASSERT_TRUE(m_rec.WaitCount(Ev::Connect, nConnects + 1));
    CEvent e = m_rec.Events().back();
    ASSERT_TRUE(peer.SendAll("."));
    ASSERT_TRUE(m_rec.WaitBytes(e.nSerial, 1));  // running, so registered

    int nSndBuf = 0, nRcvBuf = 0;
    socklen_t nLen = sizeof nSndBuf;
    ::getsockopt(netplat::Descriptor(e.nSocket), SOL_SOCKET, SO_SNDBUF, &nSndBuf, &nLen);
    ::getsockopt(peer.Fd(), SOL_SOCKET, SO_RCVBUF, &nRcvBuf, &nLen);
    std::string payload(static_cast<std::size_t>(nSndBuf + nRcvBuf) + 65536, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7 % 251);
    }
    // More than both buffers hold: the first send cannot take it all.
    ASSERT_GT(payload.size(), static_cast<std::size_t>(nSndBuf + nRcvBuf));

    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(300ms);
        received = peer.ReadExactly(payload.size());
    });
    EXPECT_EQ(m_server.SendToClient(e.pClient, e.nSerial, payload.data(),
                                    static_cast<int>(payload.size())),
              1);
    reader.join();
    EXPECT_TRUE(received == payload) << received.size() << " of " << payload.size();
    EXPECT_EQ(m_rec.Count(Ev::ClientError), 0u);
}

// A peer that never reads: after the pause the system takes nothing, and that counts as a
// failed send like any other.
TEST_F(SendTest, FailedSendReportsOnTheSendingThreadAndRemovesTheClient) {
    m_rec.SetHook([](const CEvent& e) {
        if (e.kind == Ev::Connect) {
            int n = 64 * 1024;
            ::setsockopt(netplat::Descriptor(e.pClient->m_socket), SOL_SOCKET, SO_SNDBUF, &n,
                         sizeof n);
        }
    });
    CPeer peer = CPeer::Connect(m_nPort, "127.0.0.1", [](int fd) {
        int n = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &n, sizeof n);
    });
    ASSERT_TRUE(m_rec.WaitCount(Ev::Connect, 1));
    CEvent e = m_rec.Events().back();
    ASSERT_TRUE(peer.SendAll("."));
    ASSERT_TRUE(m_rec.WaitBytes(e.nSerial, 1));  // running, so registered
    const std::string payload(4 * 1024 * 1024, 'z');

    CStderrCapture capture;
    EXPECT_EQ(m_server.SendToClient(e.pClient, e.nSerial, payload.data(),
                                    static_cast<int>(payload.size())),
              0);
    std::vector<CEvent> events = m_rec.Events();
    ASSERT_EQ(events.size(), 4u);  // connect, the byte, then the failure
    EXPECT_EQ(events[2].kind, Ev::ClientError);
    EXPECT_EQ(events[2].nError, EAGAIN);
    EXPECT_EQ(events[3].kind, Ev::Disconnect);
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(events[i].thread, std::this_thread::get_id());
        EXPECT_EQ(events[i].nSerial, e.nSerial);
    }
    EXPECT_TRUE(AllConnectionsDestroyed());
    EXPECT_EQ(m_server.Close(2, L"127.0.0.1"), 0);
    EXPECT_EQ(m_server.SendToClient(e.pClient, e.nSerial, "x", 1), 0);
    EXPECT_TRUE(peer.SeesClose());
    if (kTraces) {
        EXPECT_EQ(capture.CountOf("客户端对象被成功关闭\n"), 1u);
        EXPECT_EQ(capture.CountOf("移出了一个客户端对象\n"), 1u);
    }
}

// ---- failed waits ---------------------------------------------------------------------------

using FailedWaitTest = ServerTest;

TEST_F(FailedWaitTest, CloseAfterTheAcceptThreadLostItsSocketFinishesTheClose) {
    CPeer client;
    CEvent e = Running(client);
    CStderrCapture capture;
    InjectWaitFailure(m_server.m_sockListen, ENOMEM);
    CPeer waker = CPeer::Connect(m_nPort);  // wakes the wait that then fails
    ASSERT_TRUE(m_rec.WaitCount(Ev::ServerError, 1));
    std::vector<CEvent> events = m_rec.Events();
    EXPECT_EQ(events.back().kind, Ev::ServerError);
    EXPECT_EQ(events.back().nError, ENOMEM);
    EXPECT_EQ(m_rec.Count(Ev::Connect), 1u);  // the waker was never accepted
    if (kTraces) {
        EXPECT_TRUE(Eventually([&] { return capture.CountOf("服务器端线程退出\n") == 1; }));
    }
    // Connections already there keep working.
    ExpectServed(m_server, e, client);

    EXPECT_EQ(m_server.Close(1, L""), 1);
    EXPECT_TRUE(g_listClients.empty());
    EXPECT_TRUE(AllConnectionsDestroyed());
    EXPECT_TRUE(client.SeesClose());
    if (kTraces) {
        EXPECT_EQ(capture.CountOf("客户端对象被成功关闭\n"), 1u);
    }

    // And the server can be started again.
    ASSERT_EQ(m_server.Open(), 1);
    m_nPort = ListeningPort(m_server);
    CPeer again;
    Running(again);
}

TEST_F(FailedWaitTest, ConnectionWhoseWaitFailedEndsSilentlyAndStaysRegistered) {
    CPeer peer;
    CEvent e = Running(peer);
    const std::size_t nEvents = m_rec.Events().size();
    CStderrCapture capture;
    InjectWaitFailure(e.nSocket, ENOMEM);
    ASSERT_TRUE(peer.SendAll("x"));  // wakes the wait that then fails
    EXPECT_TRUE(peer.SeesClose());
    EXPECT_EQ(m_rec.Events().size(), nEvents);  // nothing reported, not even the byte
    EXPECT_FALSE(AllConnectionsDestroyed());

    // Still registered: a send finds it, fails on the closed socket and removes it.
    EXPECT_EQ(m_server.SendToClient(e.pClient, e.nSerial, "x", 1), 0);
    std::vector<CEvent> events = m_rec.Events();
    ASSERT_EQ(events.size(), nEvents + 2);
    EXPECT_EQ(events[nEvents].kind, Ev::ClientError);
    EXPECT_EQ(events[nEvents].nError, EBADF);
    EXPECT_EQ(events[nEvents + 1].kind, Ev::Disconnect);
    EXPECT_TRUE(AllConnectionsDestroyed());
    if (kTraces) {
        EXPECT_EQ(capture.CountOf("客户端对象被成功关闭\n"), 0u);
        EXPECT_EQ(capture.CountOf("移出了一个客户端对象\n"), 1u);
    }
}

TEST_F(FailedWaitTest, CloseOfAConnectionWhoseWaitFailedTracesTheFailedClose) {
    CPeer peer, other;
    CEvent e = Running(peer);
    CEvent o = Running(other, "127.0.0.2");
    CStderrCapture capture;
    InjectWaitFailure(e.nSocket, ENOMEM);
    ASSERT_TRUE(peer.SendAll("x"));
    EXPECT_TRUE(peer.SeesClose());
    EXPECT_EQ(m_server.Close(2, L"127.0.0.1"), 1);  // destroyed although its close failed
    ExpectServed(m_server, o, other);
    EXPECT_EQ(m_server.Close(1, L""), 1);
    EXPECT_TRUE(other.SeesClose());
    m_bClosed = true;
    EXPECT_TRUE(AllConnectionsDestroyed());
    if (kTraces) {
        EXPECT_EQ(capture.CountOf("关闭客户端socket错误"), 1u);
        EXPECT_EQ(capture.CountOf("客户端对象被成功关闭\n"), 1u);  // the other one
    }
}

// ---- stops that outlast the bound -----------------------------------------------------------

class CGate {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cv.wait(lock, [this] { return m_bOpen; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};

using BoundedStopTest = ServerTest;

TEST_F(BoundedStopTest, ReceiveThreadBusyInACallbackIsWaitedForAfterTheTrace) {
    if (!kTraces) {
        GTEST_SKIP() << "traces are compiled out";
    }
    CGate gate, entered;
    CPeer peer;
    CEvent e = Running(peer);
    m_rec.SetHook([&](const CEvent& r) {
        if (r.kind == Ev::Receive) {
            entered.Open();
            gate.Wait();
        }
    });
    ASSERT_TRUE(peer.SendAll("y"));
    entered.Wait();
    CStderrCapture capture;
    std::thread opener([&] {
        EXPECT_TRUE(Eventually([&] { return capture.CountOf("强制终止客户端线程 \n") == 1; }));
        gate.Open();
    });
    EXPECT_EQ(m_server.Close(2, L"127.0.0.1"), 1);
    opener.join();
    EXPECT_TRUE(AllConnectionsDestroyed());
    EXPECT_EQ(m_rec.Bytes(e.nSerial), ".y");
    EXPECT_EQ(capture.CountOf("客户端对象被成功关闭\n"), 1u);
}

TEST_F(BoundedStopTest, AcceptThreadBusyInACallbackIsWaitedForAfterTheTrace) {
    if (!kTraces) {
        GTEST_SKIP() << "traces are compiled out";
    }
    CGate gate, entered;
    m_rec.SetHook([&](const CEvent& r) {
        if (r.kind == Ev::Connect) {
            entered.Open();
            gate.Wait();
        }
    });
    CPeer peer = CPeer::Connect(m_nPort);
    entered.Wait();
    CStderrCapture capture;
    std::thread opener([&] {
        EXPECT_TRUE(Eventually([&] { return capture.CountOf("强制终止服务器端线程\n") == 1; }));
        gate.Open();
    });
    EXPECT_EQ(m_server.Close(1, L""), 1);
    m_bClosed = true;
    opener.join();
    // The connection it was reporting was registered after all, and closed with the rest.
    EXPECT_TRUE(peer.SeesClose());
    EXPECT_TRUE(AllConnectionsDestroyed());
    EXPECT_EQ(capture.CountOf("服务器端线程退出\n"), 1u);
    EXPECT_EQ(capture.CountOf("客户端对象被成功关闭\n"), 1u);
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

// ---- traces and the end of the listener -----------------------------------------------------

TEST(TraceTest, EachTraceIsOneLineWithFileAndLine) {
    if (!kTraces) {
        GTEST_SKIP() << "traces are compiled out";
    }
    CRecorder rec;
    CTcpListener server;
    rec.Attach(server);
    CStderrCapture capture;
    ASSERT_EQ(server.Open(), 1);
    const int nPort = ListeningPort(server);
    {
        CPeer byPeer = CPeer::Connect(nPort);
        ASSERT_TRUE(rec.WaitCount(Ev::Connect, 1));
    }
    ASSERT_TRUE(rec.WaitCount(Ev::Disconnect, 1));
    ASSERT_TRUE(Eventually([&] { return capture.CountOf("移出了一个客户端对象\n") == 1; }));
    CPeer byClose = CPeer::Connect(nPort, "127.0.0.5");
    ASSERT_TRUE(byClose.SendAll("x"));
    ASSERT_TRUE(rec.WaitCount(Ev::Receive, 1));  // running, so registered
    ASSERT_EQ(server.Close(2, L"127.0.0.5"), 1);
    ASSERT_EQ(server.Close(1, L""), 1);

    const std::string expected =
        "tcplistener.cpp(#): 移出了一个客户端对象\n"
        "tcpcustom.cpp(#): 客户端对象被成功关闭\n"
        "tcplistener.cpp(#): 服务器端线程退出\n";
    std::string text = capture.Text();
    EXPECT_EQ(std::regex_replace(text, std::regex("\\([0-9]+\\)"), "(#)"), expected) << text;
}

TEST(ListenerEndTest, DestroyingARunningListenerClosesEverything) {
    const int nThreads = ThreadCount();
    CRecorder rec;
    CPeer a, b;
    {
        CTcpListener server;
        rec.Attach(server);
        ASSERT_EQ(server.Open(), 1);
        const int nPort = ListeningPort(server);
        a = CPeer::Connect(nPort);
        b = CPeer::Connect(nPort, "127.0.0.2");
        ASSERT_TRUE(rec.WaitCount(Ev::Connect, 2));
        ASSERT_TRUE(a.SendAll("a"));
        ASSERT_TRUE(rec.WaitCount(Ev::Receive, 1));
    }
    EXPECT_TRUE(g_listClients.empty());
    EXPECT_TRUE(AllConnectionsDestroyed());
    EXPECT_TRUE(a.SeesClose());
    EXPECT_TRUE(b.SeesClose());
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == nThreads; }));
}

}  // namespace
}  // namespace lt
