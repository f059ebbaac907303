// listener_test.cpp - opening, closing in both modes, sending, and the stops of the workers.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "fixture.h"
#include "lintara/testing/failing_wait.h"

namespace lt {
namespace {

// Checks that a peer gets a reply through SendToClient, so the connection is still served.
void ExpectServed(CTcpListener& server, const CEvent& e, const CPeer& peer) {
    // Result 1 shows that the client is still registered under this serial, and the seven bytes
    // read back show that its socket still carries data. The read uses up the reply, so the check
    // can be repeated on the same peer.
    EXPECT_EQ(server.SendToClient(e.pClient, e.nSerial, "recv ok", 7), 1);
    EXPECT_EQ(peer.ReadExactly(7), "recv ok");
}

#ifdef LINTARA_TRACE
// A constant instead of more #ifdef blocks: the trace checks are plain if statements, so they are
// compiled in both builds and only skipped when traces are off.
constexpr bool kTraces = true;
#else
constexpr bool kTraces = false;
#endif

// ---- Open -----------------------------------------------------------------------------------

class OpenTest : public ::testing::Test {
protected:
    // gtest calls this while the members still exist, so the listener's destructor has not run
    // yet. A test that leaves a client behind fails here, before that destructor could clear it
    // up.
    void TearDown() override {
        EXPECT_TRUE(g_listClients.empty());
        EXPECT_TRUE(AllConnectionsDestroyed());
    }
    CRecorder m_rec;
    CTcpListener m_server;
};

// Open reduces the number in m_nPort to a 16-bit port instead of refusing it. Each row stores a
// value with extra high bits and checks that the socket listens on the low half.
TEST_F(OpenTest, PortIsTakenFromTheLow16Bits) {
    const int nSpare = FreePort();
    struct Case {
        long long nValue;
        int nListens;
    };
    // Collects the ports another program held, so that one busy port does not stop the remaining
    // rows from being tried.
    std::string strHeld;
    // 4294967295 is 0xFFFFFFFF, so its low 16 bits give 65535. With a spare port of 5000, the
    // second row stores 65536 + 5000 = 70536, which again leaves 5000. The third sets all the high
    // bits a positive int can have.
    for (const Case& c : {Case{4294967295LL, 65535}, Case{0x10000LL + nSpare, nSpare},
                          Case{0x7FFF0000LL + nSpare, nSpare}}) {
        SCOPED_TRACE(c.nValue);
        m_rec.Attach(m_server);
        // The step through uint32_t keeps the 32-bit pattern, so 4294967295 lands in the int field
        // as -1.
        m_server.m_nPort = static_cast<int>(static_cast<std::uint32_t>(c.nValue));
        const int nOpened = m_server.Open();
        // A -3 is excused only if the port really is taken. With a free port the row falls through
        // to the assertion below and fails.
        if (nOpened == -3 && !PortIsFree(c.nListens)) {
            // Another program (or a parallel run of these tests) holds it: -3 is right then.
            strHeld += " " + std::to_string(c.nListens);
            continue;
        }
        ASSERT_EQ(nOpened, 1);
        EXPECT_EQ(ListeningPort(m_server), c.nListens);
        EXPECT_EQ(m_server.BoundPort(), c.nListens);
        EXPECT_EQ(m_server.OpenError(), 0);
        // The recorder is shared by all rows and is not cleared, so the wait is for one event more
        // than there were before.
        std::size_t n = m_rec.Count(Ev::Connect);
        CPeer peer = CPeer::Connect(c.nListens);
        EXPECT_TRUE(m_rec.WaitCount(Ev::Connect, n + 1));
        EXPECT_EQ(m_server.Close(1, L""), 1);
        EXPECT_EQ(m_server.BoundPort(), 0) << "still named after Close";
    }
    // Skipping comes after the loop, when the rows whose ports were free have already been
    // checked.
    if (!strHeld.empty()) {
        GTEST_SKIP() << "held by another program, not tried:" << strHeld;
    }
}

TEST_F(OpenTest, PortInUseGivesMinus3AndTheListenerStaysUsable) {
    CTcpListener holder;
    // The holder gets its port from the system, so the clash is produced without relying on a
    // fixed port number.
    holder.m_nPort = 0;
    ASSERT_EQ(holder.Open(), 1);
    const int nPort = ListeningPort(holder);

    m_rec.Attach(m_server);
    m_server.m_nPort = nPort;
    // A failed Open has to leave the listener as if it had not been opened: no socket, no accept
    // thread and no bound port. Only the error code stays, for OpenError to give.
    EXPECT_EQ(m_server.Open(), -3);
    EXPECT_EQ(m_server.OpenError(), kErrorInUse);
    EXPECT_FALSE(netplat::ErrorText(m_server.OpenError()).empty());
    EXPECT_EQ(m_server.BoundPort(), 0);
    EXPECT_EQ(m_server.m_sockListen, netplat::kInvalidSocket);
    EXPECT_TRUE(m_server.m_hAcceptThread.IsEmpty());
    // Failing twice in the same way shows that the first attempt left nothing behind that changes
    // the second.
    EXPECT_EQ(m_server.Open(), -3);

    ASSERT_EQ(holder.Close(1, L""), 1);
    // m_nPort still holds the wanted port after the failures, so the same call succeeds once the
    // holder has let go.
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
    // Pins the port the system picked. With 0 left in the field every Open could get another port,
    // and the reuse of one port would not be tested.
    m_server.m_nPort = ListeningPort(m_server);
    // Connect events add up over the rounds, so round 2 waits for two of them and round 3 for
    // three. Every round ends with the listener open again, which is why one more Close follows
    // the loop.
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
    // After the good Close the listener is idle again and answers -1, just as it did before its
    // first Open.
    EXPECT_EQ(m_server.Close(1, L""), -1);
}

// ---- Close ----------------------------------------------------------------------------------

using CloseTest = ServerTest;

TEST_F(CloseTest, Mode1WithoutClientsReturns1) {
    EXPECT_EQ(m_server.Close(1, L"ignored"), 1);
    // Tells TearDown to leave out its own Close(1), which expects 1 but would get -1 from a
    // listener that is closed already.
    m_bClosed = true;
}

TEST_F(CloseTest, Mode1ClosesEveryClientWithoutCallbacks) {
    CPeer a, b, c;
    // Running, not Accepted, is needed here: it returns once the client is registered and its byte
    // has been reported. Close then finds all three in the list, and no late event can change the
    // count taken below.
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
    // Three connects and three bytes were recorded before the Close. A Disconnect for any of the
    // three clients would raise that number.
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
    // The rows act one after another on the same three clients. A trailing space, a mere prefix
    // and an empty text match nobody. Mode 7 works like mode 2 and takes peer 0, the first with
    // that address; the same text then takes peer 1, and the third time it finds none and gives 0.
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
        // Asking the open clients after each row shows at once which row closed the wrong client
        // or more than one.
        for (int i = 0; i < 3; ++i) {
            if (bOpen[i]) {
                ExpectServed(m_server, e[i], peers[i]);
            }
        }
    }
    EXPECT_EQ(m_rec.Events().size(), nEvents);  // no callback for a client closed here
    // The rows have closed peers 2, 0 and 1 by now, so no connection may be left even before
    // TearDown closes the listener.
    EXPECT_TRUE(AllConnectionsDestroyed());
}

// One listener takes both families: an IPv4 client is dotted decimal as it always was (never
// an IPv4-mapped IPv6 address), an IPv6 one its text, and each is closed by that text.
TEST_F(CloseTest, ClientsOfBothFamiliesAreNamedByTheirOwnTextAndClosedByIt) {
    // These are the steps of Running done by hand, because the IPv6 peer is made with ConnectIp
    // and not with Connect.
    const std::size_t nConnects = m_rec.Count(Ev::Connect);
    CPeer v6 = CPeer::ConnectIp("::1", m_nPort);
    ASSERT_TRUE(v6.IsOpen());
    ASSERT_TRUE(m_rec.WaitCount(Ev::Connect, nConnects + 1));
    // The last event must be this peer's Connect: it is the only client so far and has not sent
    // anything yet.
    const CEvent e6 = m_rec.Events().back();
    EXPECT_EQ(e6.strAddress, L"::1");
    EXPECT_EQ(e6.nPort, v6.LocalPort());
    ASSERT_TRUE(v6.SendAll("."));
    ASSERT_TRUE(m_rec.WaitBytes(e6.nSerial, 1));

    CPeer v4;
    const CEvent e4 = Running(v4);
    EXPECT_EQ(e4.strAddress, L"127.0.0.1");
    EXPECT_EQ(e4.nPort, v4.LocalPort());

    ExpectServed(m_server, e6, v6);
    // The mapped spelling of the IPv4 client's address has to match nobody. That v4 is still
    // served after the next Close shows that neither call touched it.
    EXPECT_EQ(m_server.Close(2, L"::ffff:127.0.0.1"), 0);
    EXPECT_EQ(m_server.Close(2, L"::1"), 1);
    EXPECT_TRUE(v6.SeesClose());
    ExpectServed(m_server, e4, v4);
    EXPECT_EQ(m_server.Close(2, L"127.0.0.1"), 1);
    EXPECT_TRUE(v4.SeesClose());
}

TEST_F(CloseTest, CloseConnectionClosesThatConnectionOfItsHostAlone) {
    CPeer gonePeer;
    CEvent gone = Running(gonePeer);
    gonePeer.Close();
    ASSERT_TRUE(m_rec.WaitCount(Ev::Disconnect, 1));
    // The Disconnect event is not taken as proof that the object is gone, so its destruction is
    // awaited too before the old pointer is used as a stale one.
    ASSERT_TRUE(Eventually(AllConnectionsDestroyed));
    CPeer peers[3];
    CEvent e[3] = {Running(peers[0]), Running(peers[1]), Running(peers[2])};
    const std::size_t nEvents = m_rec.Events().size();
    // Pointer and serial must belong together: the pointer of client 1 with the serial of client 2
    // closes neither. All three share one address, so closing by text would have taken client 0,
    // while the fourth row has to take client 1.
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
    // No row closes client 0, so it is served after every row and is left for the Close in
    // TearDown.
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
    // The stale serial row pairs a live pointer with an old serial, which is what a caller would
    // hold if a new object had got the address of a gone one. A count of 0 is a success that sends
    // nothing, whereas a negative count is refused, with or without data.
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
    // An x let through by an earlier row would have arrived ahead of the reply and spoilt the
    // seven bytes just read. This line catches anything that came after it.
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
    // The new client's object may have got the address of the old one. The old pointer would then
    // name a registered client, and removing it would rightly end the connection the test still
    // needs.
    if (gone.pClient != live.pClient) {
        m_server.RemoveClient(gone.pClient);
    }
    ExpectServed(m_server, live, peer);
}

// The peer does not read at first; the send that the system takes only in part goes on after
// the pause once the peer reads.
TEST_F(SendTest, PartialSendGoesOnAfterThePause) {
    // The hook shrinks the send buffer when the connection is reported, before the test sends
    // anything on it, so a modest payload is enough to fill it.
    m_rec.SetHook([](const CEvent& e) {
        if (e.kind == Ev::Connect) {
            SetBufferSize(FdOf(e.pClient->m_socket), Buffer::kSend, 64 * 1024);
        }
    });
    const std::size_t nConnects = m_rec.Count(Ev::Connect);
    CPeer peer = CPeer::Connect(m_nPort, "127.0.0.1",
                                [](Fd fd) { SetBufferSize(fd, Buffer::kReceive, 4096); });
    ASSERT_TRUE(m_rec.WaitCount(Ev::Connect, nConnects + 1));
    CEvent e = m_rec.Events().back();
    ASSERT_TRUE(peer.SendAll("."));
    ASSERT_TRUE(m_rec.WaitBytes(e.nSerial, 1));  // running, so registered

    // The sizes are read back because the system may not keep the requested ones. Linux, for
    // example, reports double: 131072 + 8192, and with the extra 65536 the payload is 204800
    // bytes.
    const int nSndBuf = BufferSize(FdOf(e.nSocket), Buffer::kSend);
    const int nRcvBuf = BufferSize(peer.Fd(), Buffer::kReceive);
    std::string payload(static_cast<std::size_t>(nSndBuf + nRcvBuf) + 65536, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // The pattern repeats only every 251 bytes, which fits no power-of-two block, so a lost or
        // repeated block of such a size changes the text.
        payload[i] = static_cast<char>(i * 7 % 251);
    }
    // More than both buffers hold: the first send cannot take it all.
    ASSERT_GT(payload.size(), static_cast<std::size_t>(nSndBuf + nRcvBuf));

    std::string received;
    // SendToClient keeps this thread busy until all is sent, so the reading needs a thread of its
    // own. Its delay lets the buffers fill first, but has to end before the sender's pause does,
    // since a send that gets nothing taken after the pause fails.
    std::thread reader([&] {
        std::this_thread::sleep_for(300ms);
        received = peer.ReadExactly(payload.size());
    });
    EXPECT_EQ(m_server.SendToClient(e.pClient, e.nSerial, payload.data(),
                                    static_cast<int>(payload.size())),
              1);
    reader.join();
    // Compared as a bool so that a failure prints two lengths and not both payloads.
    EXPECT_TRUE(received == payload) << received.size() << " of " << payload.size();
    EXPECT_EQ(m_rec.Count(Ev::ClientError), 0u);
}

// A peer that stops reading: the send that never waits takes what fits, then nothing, at
// once and without a failure; the rest goes once the peer reads, byte for byte. An
// unregistered client or a stale serial is refused, as SendToClient refuses them.
TEST_F(SendTest, SendAvailableTakesWhatFitsWithoutWaiting) {
    m_rec.SetHook([](const CEvent& e) {
        if (e.kind == Ev::Connect) {
            SetBufferSize(FdOf(e.pClient->m_socket), Buffer::kSend, 64 * 1024);
        }
    });
    CPeer peer = CPeer::Connect(m_nPort, "127.0.0.1",
                                [](Fd fd) { SetBufferSize(fd, Buffer::kReceive, 4096); });
    ASSERT_TRUE(m_rec.WaitCount(Ev::Connect, 1));
    CEvent e = m_rec.Events().back();
    ASSERT_TRUE(peer.SendAll("."));
    ASSERT_TRUE(m_rec.WaitBytes(e.nSerial, 1));  // running, so registered

    std::string payload(4 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 13 % 253);
    }
    std::size_t nSent = 0;
    long nTaken = 0;
    int nCalls = 0;
    // Each call offers the rest of the payload, and the loop ends when a call takes nothing. If
    // the cap of 1000 calls ended it, nTaken would still be positive and the check for 0 below
    // would fail.
    do {
        nTaken = m_server.SendAvailableToClient(e.pClient, e.nSerial, payload.data() + nSent,
                                                payload.size() - nSent);
        ASSERT_GE(nTaken, 0);
        nSent += static_cast<std::size_t>(nTaken);
    } while (nTaken > 0 && ++nCalls < 1000);
    EXPECT_EQ(nTaken, 0) << "a full buffer takes nothing";
    EXPECT_GT(nSent, 0u);
    // Offering an empty rest gives 0 as well, so this makes sure that the 0 came from a full
    // buffer and not from a finished payload.
    EXPECT_LT(nSent, payload.size());
    EXPECT_EQ(m_rec.Count(Ev::ClientError), 0u);

    std::string received;
    std::thread reader([&] { received = peer.ReadExactly(payload.size()); });
    while (nSent < payload.size()) {
        nTaken = m_server.SendAvailableToClient(e.pClient, e.nSerial, payload.data() + nSent,
                                                payload.size() - nSent);
        ASSERT_GE(nTaken, 0);
        nSent += static_cast<std::size_t>(nTaken);
        // Taking 0 bytes only means that there is no room yet, so the loop tries again after a
        // short sleep instead of using up a processor.
        if (nTaken == 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
    reader.join();
    EXPECT_TRUE(received == payload) << received.size() << " of " << payload.size();

    // The result separates two cases: -1 is a refusal, for an unknown client, a wrong serial or
    // missing data, while 0 means that nothing was taken, as with an empty count.
    EXPECT_EQ(m_server.SendAvailableToClient(nullptr, e.nSerial, "x", 1), -1);
    EXPECT_EQ(m_server.SendAvailableToClient(e.pClient, e.nSerial + 1000, "x", 1), -1);
    EXPECT_EQ(m_server.SendAvailableToClient(e.pClient, e.nSerial, nullptr, 1), -1);
    EXPECT_EQ(m_server.SendAvailableToClient(e.pClient, e.nSerial, "x", 0), 0);
    // Ends the connection from the listener's side, after which the same pointer and serial that
    // worked above must be refused.
    EXPECT_EQ(m_server.Close(2, L"127.0.0.1"), 1);
    ASSERT_TRUE(Eventually(AllConnectionsDestroyed));
    EXPECT_EQ(m_server.SendAvailableToClient(e.pClient, e.nSerial, "x", 1), -1);
    EXPECT_TRUE(peer.SeesClose());
}

// A peer that never reads: after the pause the system takes nothing, and that counts as a
// failed send like any other.
TEST_F(SendTest, FailedSendReportsOnTheSendingThreadAndRemovesTheClient) {
    m_rec.SetHook([](const CEvent& e) {
        if (e.kind == Ev::Connect) {
            SetBufferSize(FdOf(e.pClient->m_socket), Buffer::kSend, 64 * 1024);
        }
    });
    CPeer peer = CPeer::Connect(m_nPort, "127.0.0.1",
                                [](Fd fd) { SetBufferSize(fd, Buffer::kReceive, 4096); });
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
    // The fourth event is the Disconnect that follows the error. The events are read without
    // waiting, since both are reported before SendToClient returns.
    ASSERT_EQ(events.size(), 4u);  // connect, the byte, then the failure
    EXPECT_EQ(events[2].kind, Ev::ClientError);
    EXPECT_EQ(events[2].nError, kErrorWouldBlock);
    EXPECT_EQ(events[3].kind, Ev::Disconnect);
    for (std::size_t i = 2; i < 4; ++i) {
        // Both callbacks run on the thread that called SendToClient, not on the connection's
        // receive thread, so an owner must expect them inside its own call.
        EXPECT_EQ(events[i].thread, std::this_thread::get_id());
        EXPECT_EQ(events[i].nSerial, e.nSerial);
    }
    // Checked without Eventually: the client is already removed and destroyed when the failed send
    // returns.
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
    // The failure is set for the listening socket alone, so the receive thread of the client goes
    // on waiting as before.
    InjectWaitFailure(m_server.m_sockListen, kErrorInjected);
    CPeer waker = CPeer::Connect(m_nPort);  // wakes the wait that then fails
    ASSERT_TRUE(m_rec.WaitCount(Ev::ServerError, 1));
    std::vector<CEvent> events = m_rec.Events();
    EXPECT_EQ(events.back().kind, Ev::ServerError);
    EXPECT_EQ(events.back().nError, kErrorInjected);
    EXPECT_EQ(m_rec.Count(Ev::Connect), 1u);  // the waker was never accepted
    if (kTraces) {
        // The error is reported before the accept thread writes its exit trace, so the line may
        // still be on its way and has to be awaited.
        EXPECT_TRUE(Eventually([&] { return capture.CountOf("服务器端线程退出\n") == 1; }));
    }
    // Connections already there keep working.
    ExpectServed(m_server, e, client);

    // The accept thread has already ended by itself, yet Close still has to return 1 and close the
    // clients that are left.
    EXPECT_EQ(m_server.Close(1, L""), 1);
    EXPECT_TRUE(g_listClients.empty());
    EXPECT_TRUE(AllConnectionsDestroyed());
    EXPECT_TRUE(client.SeesClose());
    if (kTraces) {
        EXPECT_EQ(capture.CountOf("客户端对象被成功关闭\n"), 1u);
    }

    // And the server can be started again.
    ASSERT_EQ(m_server.Open(), 1);
    // The listener's own m_nPort is still 0, so the new Open may have got another port, and
    // Running connects to the fixture's copy. The listener stays open for the Close in TearDown.
    m_nPort = ListeningPort(m_server);
    CPeer again;
    Running(again);
}

TEST_F(FailedWaitTest, ConnectionWhoseWaitFailedEndsSilentlyAndStaysRegistered) {
    CPeer peer;
    CEvent e = Running(peer);
    const std::size_t nEvents = m_rec.Events().size();
    CStderrCapture capture;
    InjectWaitFailure(e.nSocket, kErrorInjected);
    ASSERT_TRUE(peer.SendAll("x"));  // wakes the wait that then fails
    EXPECT_TRUE(peer.SeesClose());
    EXPECT_EQ(m_rec.Events().size(), nEvents);  // nothing reported, not even the byte
    // The peer has seen its connection end, but the object lives on: the receive thread closed the
    // socket and left the entry in the list.
    EXPECT_FALSE(AllConnectionsDestroyed());

    // Still registered: a send finds it, fails on the closed socket and removes it.
    EXPECT_EQ(m_server.SendToClient(e.pClient, e.nSerial, "x", 1), 0);
    std::vector<CEvent> events = m_rec.Events();
    ASSERT_EQ(events.size(), nEvents + 2);
    EXPECT_EQ(events[nEvents].kind, Ev::ClientError);
    EXPECT_EQ(events[nEvents].nError, kErrorNotOpen);
    EXPECT_EQ(events[nEvents + 1].kind, Ev::Disconnect);
    EXPECT_TRUE(AllConnectionsDestroyed());
    if (kTraces) {
        // The removal is traced, the successful close is not, because the socket was closed before
        // the send found the client.
        EXPECT_EQ(capture.CountOf("客户端对象被成功关闭\n"), 0u);
        EXPECT_EQ(capture.CountOf("移出了一个客户端对象\n"), 1u);
    }
}

TEST_F(FailedWaitTest, CloseOfAConnectionWhoseWaitFailedTracesTheFailedClose) {
    CPeer peer, other;
    CEvent e = Running(peer);
    // A different address keeps this client out of reach of the Close by text below, so it can
    // show that the others are still served.
    CEvent o = Running(other, "127.0.0.2");
    CStderrCapture capture;
    InjectWaitFailure(e.nSocket, kErrorInjected);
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

using BoundedStopTest = ServerTest;

TEST_F(BoundedStopTest, ReceiveThreadBusyInACallbackIsWaitedForAfterTheTrace) {
    // The opener below waits for a trace before it opens the gate, so without traces there would
    // be nothing to tell it that the bound has passed.
    if (!kTraces) {
        GTEST_SKIP() << "traces are compiled out";
    }
    // One gate tells the test that the thread is inside the callback, the other keeps it there.
    CGate gate, entered;
    CPeer peer;
    CEvent e = Running(peer);
    // Set only after Running, so the first byte passes freely and the y is the one that is held.
    m_rec.SetHook([&](const CEvent& r) {
        if (r.kind == Ev::Receive) {
            entered.Open();
            gate.Wait();
        }
    });
    ASSERT_TRUE(peer.SendAll("y"));
    entered.Wait();
    CStderrCapture capture;
    // Close blocks this thread until the callback returns, so another one must open the gate. It
    // waits for the trace first, which shows that Close went past its bound and kept waiting. The
    // gate is opened even if the trace does not come, so Close can still return.
    std::thread opener([&] {
        EXPECT_TRUE(Eventually([&] { return capture.CountOf("强制终止客户端线程 \n") == 1; }));
        gate.Open();
    });
    EXPECT_EQ(m_server.Close(2, L"127.0.0.1"), 1);
    opener.join();
    EXPECT_TRUE(AllConnectionsDestroyed());
    // The trace speaks of ending the thread by force, but the y is recorded and the thread leaves
    // its callback normally.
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
    // Running would not do here: the receive thread starts only after the Connect callback has
    // returned, so its byte would not be reported while the gate is shut.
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
        // The end of this block destroys the peer and so ends the connection from the client's
        // side, which is the removal the first expected line stands for.
        CPeer byPeer = CPeer::Connect(nPort);
        ASSERT_TRUE(rec.WaitCount(Ev::Connect, 1));
    }
    ASSERT_TRUE(rec.WaitCount(Ev::Disconnect, 1));
    // Waiting for the trace before the next step fixes the order of the lines, which the
    // comparison at the end depends on.
    ASSERT_TRUE(Eventually([&] { return capture.CountOf("移出了一个客户端对象\n") == 1; }));
    CPeer byClose = CPeer::Connect(nPort, "127.0.0.5");
    ASSERT_TRUE(byClose.SendAll("x"));
    ASSERT_TRUE(rec.WaitCount(Ev::Receive, 1));  // running, so registered
    ASSERT_EQ(server.Close(2, L"127.0.0.5"), 1);
    ASSERT_EQ(server.Close(1, L""), 1);

    // One line for each way of ending, in the order of the steps above: the peer that left, the
    // client closed by its address, and the accept thread stopped by the last Close.
    const std::string expected =
        "tcplistener.cpp(#): 移出了一个客户端对象\n"
        "tcpcustom.cpp(#): 客户端对象被成功关闭\n"
        "tcplistener.cpp(#): 服务器端线程退出\n";
    std::string text = capture.Text();
    // Line numbers are replaced by a # so that edits in the traced sources do not break the
    // comparison.
    EXPECT_EQ(std::regex_replace(text, std::regex("\\([0-9]+\\)"), "(#)"), expected) << text;
}

TEST(ListenerEndTest, DestroyingARunningListenerClosesEverything) {
    // Counted before the listener starts its threads, as the number to come back to at the end.
    const int nThreads = ThreadCount();
    CRecorder rec;
    // The peers are declared outside the block so that they outlive the listener and can see their
    // connections closed.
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
        // Only the first client is known to be running. The second has merely been reported and
        // may not be registered yet, and the destructor has to end it all the same.
        ASSERT_TRUE(rec.WaitCount(Ev::Receive, 1));
    }
    EXPECT_TRUE(g_listClients.empty());
    EXPECT_TRUE(AllConnectionsDestroyed());
    EXPECT_TRUE(a.SeesClose());
    EXPECT_TRUE(b.SeesClose());
    // The system's count may drop a moment after a thread has been waited for, so the check allows
    // it some time.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == nThreads; }));
}

}  // namespace
}  // namespace lt
