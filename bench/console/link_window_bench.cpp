// link_window_bench.cpp - the TCP client and UDP windows in process on a private X server,
// against loopback peers.
//
// Stream: a loopback server sends as fast as it can for --seconds N (10); first to a plain
// blocking reader, then to a TCP client window as it opens, then to one that shows every row
// with its time and in hex. Prints each window's rate beside the reader's, their ratio, and
// the window's event-loop delay while it receives.
// Datagrams: --rate N datagrams/s (100000) of 64 bytes from 8 sources for --seconds N to a UDP
// window. Prints datagrams sent, received, shown, dropped oldest (rows the list let go), left
// out by the window (its queue was full) and dropped by the system, and the event-loop delay.
// Connect to first byte: --connects N (20) times, from 连接 until the server's first byte is a
// row of the window, beside a plain blocking connect and read. Prints p50 and max of both.
//
// The event-loop delay: a thread queues an event to the window's loop every 100 ms; the delay
// is from queuing until the loop handles it (what an operator's key press waits for at least).
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link_ids.h"
#include "linkdlg.h"
#include "lintara/testing/files.h"
#include "lintara/testing/peer.h"
#include "lintara/testing/xvfb.h"
#include "net_links.h"
#include "resource_ids.h"
#include "textlist.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int nSeconds = 10;
    int nRate = 100000;
    int nConnects = 20;
    std::string strOnly;  // one part alone (stream, datagrams, connects), for a profile
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, int nPercent) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = (values.size() - 1) * static_cast<std::size_t>(nPercent) / 100;
    return values[n];
}

// Runs the event loop for a while, or until done() holds.
template <class Done>
void RunLoop(Clock::duration length, Done done) {
    wxGUIEventLoop loop;
    wxTimer timer;
    const Clock::time_point until = Clock::now() + length;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (Clock::now() >= until || done()) {
            loop.Exit();
        }
    });
    timer.Start(1);
    loop.Run();
}

// Queues an event every 100 ms and records how long each waited for the loop.
class CLoopDelay : public wxEvtHandler {
public:
    CLoopDelay() {
        Bind(wxEVT_THREAD, [this](wxThreadEvent& event) {
            const auto posted = Clock::time_point(Clock::duration(event.GetPayload<long long>()));
            std::lock_guard<std::mutex> lock(m_mtx);
            m_delays.push_back(Ms(Clock::now() - posted));
        });
        m_thread = std::thread([this] {
            while (!m_bStop) {
                auto* pEvent = new wxThreadEvent(wxEVT_THREAD);
                pEvent->SetPayload<long long>(Clock::now().time_since_epoch().count());
                wxQueueEvent(this, pEvent);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~CLoopDelay() override { Stop(); }
    void Stop() {
        m_bStop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    std::string Text() {
        Stop();
        std::lock_guard<std::mutex> lock(m_mtx);
        char sz[128];
        std::snprintf(sz, sizeof sz, "event-loop delay p99 %.1f ms, max %.1f ms (%zu samples)",
                      Percentile(m_delays, 99),
                      m_delays.empty() ? 0.0 : *std::max_element(m_delays.begin(), m_delays.end()),
                      m_delays.size());
        return sz;
    }

private:
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    std::mutex m_mtx;
    std::vector<double> m_delays;
};

CLinkDlg* NewWindow(LinkKind kind) {
    auto* pDlg = new CLinkDlg(kind,
                              {[] { return std::make_unique<CNetStreamLink>(); },
                               [] { return std::make_unique<CNetDatagramLink>(); }, nullptr},
                              nullptr);
    if (kind == LinkKind::TcpClient) {
        pDlg->Client()->Init(ClientOptions{});
    } else {
        pDlg->Udp()->Init(UdpOptions{});
    }
    pDlg->Show();
    return pDlg;
}

void Press(CLinkDlg* pDlg, int nId) {
    wxCommandEvent event(wxEVT_BUTTON, nId);
    event.SetEventObject(pDlg->FindWindow(nId));
    pDlg->FindWindow(nId)->HandleWindowEvent(event);
}

void SetText(CLinkDlg* pDlg, int nId, const std::string& strText) {
    static_cast<wxTextCtrl*>(pDlg->FindWindow(nId))->ChangeValue(strText);
}

// A server that sends 1 KiB writes as fast as its one client takes them, until stopped.
class CFloodServer {
public:
    bool Open() { return m_listener.OpenOn("127.0.0.1", 4); }
    int Port() const { return m_listener.Port(); }
    void Start() {
        m_thread = std::thread([this] {
            lt::CPeer peer = m_listener.Accept();
            const std::string block(1024, 'x');
            while (!m_bStop && peer.IsOpen()) {
                if (lt::SendSome(peer.Fd(), block.data(), block.size(), false) <= 0) {
                    break;
                }
            }
        });
    }
    void Stop() {
        m_bStop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    ~CFloodServer() { Stop(); }

private:
    lt::CPlainListener m_listener;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
};

int RunStream(const Options& opt) {
    const auto length = std::chrono::seconds(opt.nSeconds);
    // The reference: a plain blocking reader, run just before each window, so that a shared
    // machine's load changes the pair alike.
    const auto PlainRate = [&]() -> double {
        CFloodServer server;
        if (!server.Open()) {
            return -1;
        }
        server.Start();
        lt::CPeer reader = lt::CPeer::Connect(server.Port());
        std::vector<char> buffer(65536);
        std::uint64_t nBytes = 0;
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < length) {
            const long n = lt::ReceiveSome(reader.Fd(), buffer.data(), buffer.size(), false);
            if (n <= 0) {
                break;
            }
            nBytes += static_cast<std::uint64_t>(n);
        }
        const double dMBps = static_cast<double>(nBytes) / 1e6 / Ms(Clock::now() - start) * 1000;
        reader.Close();
        server.Stop();
        return dMBps;
    };
    // The window as it opens, then with every row shown with its time and in hex; the lower
    // ratio of the two is the worst case.
    double dWorst = 0;
    const char* pszWorst = "";
    for (const bool bViews : {false, true}) {
        const double dPlainMBps = PlainRate();
        if (dPlainMBps < 0) {
            return 1;
        }
        CFloodServer server;
        if (!server.Open()) {
            return 1;
        }
        server.Start();
        CLinkDlg* pDlg = NewWindow(LinkKind::TcpClient);
        SetText(pDlg, IDC_LINK_PORT, std::to_string(server.Port()));
        if (bViews) {
            pDlg->Session().RunCommand(ID_RECV_SHOW_TIME);
            pDlg->Session().RunCommand(ID_RECV_SHOW_HEX);
        }
        CLoopDelay delay;
        Press(pDlg, IDC_LINK_CONNECT);
        RunLoop(std::chrono::seconds(5),
                [&] { return pDlg->Client()->GetState() == CClientSession::State::Connected; });
        const Clock::time_point start = Clock::now();
        const std::uint64_t nBefore = pDlg->Session().BytesIn();
        RunLoop(length, [] { return false; });
        const double dWindowMBps = static_cast<double>(pDlg->Session().BytesIn() - nBefore) / 1e6 /
                                   Ms(Clock::now() - start) * 1000;
        const std::string strDelay = delay.Text();
        const char* pszCase = bViews ? "window, time and hex shown" : "window";
        const double dRatio = dPlainMBps > 0 ? dWindowMBps / dPlainMBps : 0.0;
        if (!bViews || dRatio < dWorst) {
            dWorst = dRatio;
            pszWorst = pszCase;
        }
        std::printf(
            "stream: %s %.1f MB/s, plain blocking reader %.1f MB/s, ratio %.2f (target >= "
            "0.80)\n",
            pszCase, dWindowMBps, dPlainMBps, dRatio);
        std::printf("stream: %s: rows held %zu, dropped oldest %llu; %s (target p99 <= 100 ms)\n",
                    pszCase, pDlg->RecvList()->GetRowCount(),
                    static_cast<unsigned long long>(pDlg->RecvList()->GetDroppedCount()),
                    strDelay.c_str());
        pDlg->CloseWindow();
        server.Stop();
    }
    std::printf("stream: worst case: %s, ratio %.2f (target >= 0.80)\n", pszWorst, dWorst);
    std::printf(
        "stream: floor: the plain reader does nothing with what it reads; it is held by the "
        "server's own 1 KiB sends, which no reader passes\n");
    return 0;
}

int RunDatagrams(const Options& opt) {
    CLinkDlg* pDlg = NewWindow(LinkKind::Udp);
    Press(pDlg, IDC_LINK_BIND);
    CUdpSession* pUdp = pDlg->Udp();
    if (!pUdp->IsBound()) {
        std::printf("datagrams: the window could not bind\n");
        return 1;
    }
    // The system's pick: the local end's label ends with it.
    const int nPort =
        std::atoi(pDlg->FindWindow(IDC_LINK_LOCAL)->GetLabel().AfterLast(':').c_str());
    std::atomic<bool> bStop{false};
    std::atomic<std::uint64_t> nSent{0};
    CLoopDelay delay;
    std::thread sender([&] {
        std::vector<std::unique_ptr<lt::CDatagramPeer>> peers;
        for (int i = 0; i < 8; ++i) {
            peers.push_back(std::make_unique<lt::CDatagramPeer>());
            peers.back()->Open("127.0.0.1");
        }
        const std::string datagram(64, 'd');
        const Clock::time_point start = Clock::now();
        std::uint64_t n = 0;
        while (!bStop) {
            // Paced in bursts of a millisecond's share.
            const auto due = start + std::chrono::microseconds(
                                         n * 1000000 / static_cast<std::uint64_t>(opt.nRate));
            if (Clock::now() < due) {
                std::this_thread::sleep_until(due);
            }
            if (peers[n % peers.size()]->SendTo("127.0.0.1", nPort, datagram)) {
                ++nSent;
            }
            ++n;
        }
    });
    RunLoop(std::chrono::seconds(opt.nSeconds), [] { return false; });
    bStop = true;
    sender.join();
    // What is still on its way is taken before counting.
    RunLoop(std::chrono::seconds(2), [] { return false; });
    const std::string strDelay = delay.Text();
    const CRowStore& rows = pDlg->Session().RecvRows();
    std::printf(
        "datagrams: %.0f/s asked, %llu sent, %llu received, %zu shown, %llu dropped "
        "oldest, %llu left out by the window, %lld dropped by the system\n",
        static_cast<double>(opt.nRate), static_cast<unsigned long long>(nSent.load()),
        static_cast<unsigned long long>(pDlg->Session().ChunksIn()), rows.RowCount(),
        static_cast<unsigned long long>(rows.DroppedCount()),
        static_cast<unsigned long long>(pUdp->Dropped()), pUdp->SystemDropped());
    std::printf("datagrams: %s (target p99 <= 100 ms)\n", strDelay.c_str());
    pDlg->CloseWindow();
    return 0;
}

int RunConnects(const Options& opt) {
    std::vector<double> window, plain;
    for (int i = 0; i < opt.nConnects; ++i) {
        lt::CPlainListener listener;
        if (!listener.OpenOn("127.0.0.1", 4)) {
            return 1;
        }
        std::thread server([&] {
            for (int k = 0; k < 2; ++k) {
                lt::CPeer peer = listener.Accept();
                peer.SendAll("!");
                peer.Receive(1, 2000);  // until the other side closes
            }
        });
        Clock::time_point start = Clock::now();
        {
            lt::CPeer reader = lt::CPeer::Connect(listener.Port());
            char c = 0;
            lt::ReceiveSome(reader.Fd(), &c, 1, false);
            plain.push_back(Ms(Clock::now() - start));
        }
        CLinkDlg* pDlg = NewWindow(LinkKind::TcpClient);
        SetText(pDlg, IDC_LINK_PORT, std::to_string(listener.Port()));
        start = Clock::now();
        Press(pDlg, IDC_LINK_CONNECT);
        RunLoop(std::chrono::seconds(5), [&] {
            pDlg->RecvList()->Flush();
            return pDlg->RecvList()->GetCount() > 0;
        });
        window.push_back(Ms(Clock::now() - start));
        pDlg->CloseWindow();
        server.join();
    }
    std::printf(
        "connect to first byte: window p50 %.2f ms max %.2f ms; plain socket p50 %.2f "
        "ms max %.2f ms (%d connects)\n",
        Percentile(window, 50), *std::max_element(window.begin(), window.end()),
        Percentile(plain, 50), *std::max_element(plain.begin(), plain.end()), opt.nConnects);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string strName = argv[i];
        const int n = std::atoi(argv[i + 1]);
        if (strName == "--only" &&
            (std::string(argv[i + 1]) == "stream" || std::string(argv[i + 1]) == "datagrams" ||
             std::string(argv[i + 1]) == "connects")) {
            opt.strOnly = argv[i + 1];
        } else if (strName == "--seconds" && n > 0) {
            opt.nSeconds = n;
        } else if (strName == "--rate" && n > 0) {
            opt.nRate = n;
        } else if (strName == "--connects" && n > 0) {
            opt.nConnects = n;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--rate N] [--connects N] [--only PART]\n",
                         argv[0]);
            return 2;
        }
    }
    lt::CXvfb xvfb;
    if (!xvfb.Start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    const std::filesystem::path config = lt::MakeTempDir("lintara_bench_config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("GTK_OVERLAY_SCROLLING", "0", 0);
    int nResult = 1;
    wxApp::SetInstance(new wxApp());
    int nArgs = 1;
    if (wxEntryStart(nArgs, argv)) {
        const auto Runs = [&](const char* pszPart) {
            return opt.strOnly.empty() || opt.strOnly == pszPart;
        };
        nResult = (Runs("stream") ? RunStream(opt) : 0) |
                  (Runs("datagrams") ? RunDatagrams(opt) : 0) |
                  (Runs("connects") ? RunConnects(opt) : 0);
        wxEntryCleanup();
    }
    std::filesystem::remove_all(config);
    return nResult;
}
