// console_flood_bench.cpp - the real program on a private X server under real loopback load.
//
// Unthrottled flood: 50 clients send 1024-byte chunks as fast as the program lets them for
// 30 s, once with the automatic reply off and once on, while a key press or a click on the
// dialog's background arrives every 100 ms. First the same clients flood the server core
// alone (the listener with an owner that only counts, as listener_bench has it): the rate
// the dialog is measured against. Prints chunks sent, received, shown and dropped (the oldest
// rows that list 1003 let go), the dialog's ingest rate during the flood and its ratio to the
// core's, the input delay (p50, p99, max), the time from a chunk's arrival until the newest
// row is drawn (p50, p99), peak resident memory, the time from a click on 关闭 during the
// flood until every client sees its connection closed, and resident memory after 清空接收区.
//
// Clients held: clients connect 10 at a time, each sends one chunk and waits for its reply,
// up to what the hard descriptor limit allows (two descriptors per client in the program).
// Prints clients held, the program's threads and resident memory, and the time from 关闭
// until the last client sees its connection closed.
//
// Repeated send: the send dialog's 定时发送 every 10 ms to 50 clients for 10 s, while a key
// press or a click on the send dialog arrives every 100 ms. Prints the intervals between
// arrivals at the clients (p50, p99, max), sends the program made and sends lost (made but
// never received), and the input delay.
//
// A file: 100 MB from the send dialog's 发送文件… to one loopback client that reads as fast as
// it can, beside a plain blocking socket sender of the same file to the same kind of reader in
// the same run. Prints both rates and their ratio, whether every byte arrived, and the input
// delay while the program sends.
//
// Options: --seconds N (flood length), --clients N (flooding clients), --held N (at most N
// clients held; 0 skips that part), --only flood|held|repeat|file, --repeat-seconds N,
// --file-mb N, --wine DIR (the flood of DIR/lintara/lintara.exe under wine, against DIR's
// console_core_rate.exe under wine).
// The program reports what it shows and when it handles input on standard error when
// LINTARA_PROBE is set (see lintara/console/probe.h).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lintara/platform/netplat.h"
#include "lintara/testing/files.h"
#include "lintara/testing/peer.h"
#include "lintara/testing/program_on_x.h"
#include "tcpcustom.h"
#include "tcplistener.h"

using lt::CPeer;
using lt::FreePort;
using lt::RunCommand;

#ifndef LINTARA_EXE
#error "LINTARA_EXE names the program under test"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int nSeconds = 30;
    int nClients = 50;
    long nHeld = -1;  // -1: as the descriptor limit allows
    bool bFlood = true;
    bool bHeld = true;
    bool bRepeat = true;
    bool bFile = true;
    int nRepeatSeconds = 10;
    int nFileMb = 100;
    // A Windows build (its folder): the flood runs against its lintara.exe and its server
    // core under wine instead.
    std::string strWine;
};

#ifndef LINTARA_SOURCE_DIR
#error "LINTARA_SOURCE_DIR names the source tree (tools/wine/run.sh)"
#endif

// A launcher of the run's own: a program under wine through the tree's run.sh, its standard
// output joined to its standard error, so that one pipe reads both.
std::string WineLauncher(const std::filesystem::path& dir, const std::string& strName,
                         const std::string& strCommand) {
    const std::filesystem::path path = dir / strName;
    std::ofstream out(path);
    out << "#!/bin/sh\nexec " << LINTARA_SOURCE_DIR << "/tools/wine/run.sh " << strCommand
        << " 1>&2\n";
    out.close();
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts the values; -1 when there are none.
int PercentileOf(std::vector<int>& values, int nPercent) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           values.size() * static_cast<std::size_t>(nPercent) / 100)];
}

// A rate over a run.
struct Rate {
    double dChunks = 0;  // per second
    double dMiB = 0;     // MiB per second
};

// ---- the program under test ------------------------------------------------------------------

// What the program's probe has said so far.
struct ProbeState {
    std::mutex lock;
    unsigned long long nShown = 0;
    unsigned long long nReceived = 0;
    unsigned long long nDropped = 0;
    Clock::time_point lastChange = Clock::now();
    std::vector<int> delays;
    std::vector<int> drawn;  // arrival to drawn, ms, while input is measured
    bool bMeasureInput = false;
    unsigned long long nRepeats = 0;  // sends of the repeated send a client took
    unsigned long long nRepeatsFailed = 0;
    std::vector<std::string> lastLines;  // the first lines that are not the probe's
};

class CProgram {
public:
    ~CProgram() { Stop(); }

    // strWine: a Windows build whose lintara.exe runs under wine instead.
    bool Start(const std::string& strWine = std::string()) {
        if (!m_x.StartDisplay()) {
            std::fprintf(stderr, "cannot start Xvfb\n");
            return false;
        }
        if (!strWine.empty()) {
            return StartWine(strWine);
        }
        std::FILE* pStderr =
            m_x.Program().StartProgramReadingStderr(LINTARA_EXE, "LINTARA_PROBE", "1");
        if (pStderr == nullptr) {
            return false;
        }
        m_reader = std::thread([this, pStderr] { ReadProbe(pStderr); });
        if (!m_x.WaitWindow()) {
            std::fprintf(stderr, "no window of the program\n");
            return false;
        }
        // Without a window manager the window's geometry is the dialog's client area:
        // 326 by 287 dialog units.
        const std::string strGeometry = RunCommand("xdotool getwindowgeometry " + Window());
        int nWidth = 0, nHeight = 0;
        const char* p = std::strstr(strGeometry.c_str(), "Geometry: ");
        if (p == nullptr || std::sscanf(p, "Geometry: %dx%d", &nWidth, &nHeight) != 2) {
            std::fprintf(stderr, "no window of the program\n");
            return false;
        }
        m_dScaleX = nWidth / 326.0;
        m_dScaleY = nHeight / 287.0;
        return true;
    }

    // Types the port, presses 监听 and, if asked, checks 自动回复.
    void Listen(int nPort, bool bReply) {
        if (!m_strWine.empty()) {
            ClickControl(1000);
            RunCommand("xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace");
            RunCommand("xdotool type --delay 20 " + std::to_string(nPort));
            ClickControl(1001);
            if (bReply) {
                ClickControl(1009, 6);
            }
            return;
        }
        RunCommand("xdotool type --delay 20 " + std::to_string(nPort));
        Click(54 + 25, 260 + 8);
        if (bReply) {
            Click(20 + 24, 65 + 5);
        }
    }

    // A click at a point given in dialog units.
    void Click(double x, double y) {
        RunCommand("xdotool mousemove --window " + Window() + " " +
                   std::to_string(static_cast<int>(x * m_dScaleX)) + " " +
                   std::to_string(static_cast<int>(y * m_dScaleY)) + " click 1");
    }
    void ClickClose() {
        if (!m_strWine.empty()) {
            ClickControl(1002);
            return;
        }
        Click(137 + 25, 260 + 8);
    }
    // Under wine: a click on a control of the dialog where ui_probe says it is, dx from its
    // left or in its middle.
    void ClickControl(int nId, int dx = -1) const {
        const std::string strRect =
            RunCommand(std::string(LINTARA_SOURCE_DIR) + "/tools/wine/run.sh " + m_strWine +
                       "/lintara/console/win32/tests/ui_probe.exe rect " + std::to_string(nId));
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(strRect.c_str(), "%d %d %d %d", &x, &y, &w, &h) != 4) {
            std::fprintf(stderr, "no control %d: %s\n", nId, strRect.c_str());
            return;
        }
        RunCommand("xdotool mousemove " + std::to_string(x + (dx < 0 ? w / 2 : dx)) + " " +
                   std::to_string(y + h / 2) + " click 1");
    }

    // The client list's first entry, its context menu and 发送… or 发送给全部…; true once the
    // send dialog (238 by 110 dialog units) is up with the keyboard.
    bool OpenSendDialog(bool bAll) {
        Click(168 + 20, 17 + 4);
        RunCommand("xdotool key shift+F10");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RunCommand(std::string("xdotool key ") + (bAll ? "a" : "s"));
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while ((m_strSend = m_x.WindowTitled("发送")).empty() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (m_strSend.empty()) {
            std::fprintf(stderr, "the send dialog did not open\n");
            return false;
        }
        RunCommand("xdotool windowfocus --sync " + m_strSend);
        const std::string strGeometry = RunCommand("xdotool getwindowgeometry " + m_strSend);
        int nWidth = 0, nHeight = 0;
        const char* p = std::strstr(strGeometry.c_str(), "Geometry: ");
        if (p == nullptr || std::sscanf(p, "Geometry: %dx%d", &nWidth, &nHeight) != 2) {
            return false;
        }
        m_dSendX = nWidth / 238.0;
        m_dSendY = nHeight / 110.0;
        return true;
    }
    // A click in the send dialog at a point in its dialog units.
    void ClickSend(double x, double y) const {
        RunCommand("xdotool mousemove --window " + m_strSend + " " + SendPoint(x, y) + " click 1");
    }
    // "x y" in pixels of the send dialog.
    std::string SendPoint(double x, double y) const {
        return std::to_string(static_cast<int>(x * m_dSendX)) + " " +
               std::to_string(static_cast<int>(y * m_dSendY));
    }
    const std::string& SendDialog() const { return m_strSend; }
    std::string WindowTitled(const std::string& strStart) const {
        return m_x.WindowTitled(strStart);
    }
    void ClickClear() {
        if (!m_strWine.empty()) {
            ClickControl(1012);
            return;
        }
        Click(220 + 25, 260 + 8);
    }

    long Status(const char* pszField) const {
        std::ifstream status("/proc/" +
                             std::to_string(m_nWinePid > 0 ? m_nWinePid : m_x.Program().Pid()) +
                             "/status");
        std::string line;
        const std::size_t n = std::strlen(pszField);
        while (std::getline(status, line)) {
            if (line.compare(0, n, pszField) == 0) {
                return std::strtol(line.c_str() + n, nullptr, 10);
            }
        }
        return -1;
    }
    double ResidentMiB() const { return static_cast<double>(Status("VmRSS:")) / 1024.0; }
    double PeakMiB() const { return static_cast<double>(Status("VmHWM:")) / 1024.0; }
    long Threads() const { return Status("Threads:"); }

    // Empty while the program runs; otherwise how it ended and what it wrote.
    std::string Ended() {
        const int nStatus = m_x.Program().WaitExit(std::chrono::milliseconds(0));
        if (nStatus < 0) {
            return std::string();
        }
        std::string str = m_x.Program().EndedBySignal()
                              ? "killed by signal " + std::to_string(nStatus - 128)
                              : "exit " + std::to_string(nStatus);
        std::lock_guard<std::mutex> lock(m_state.lock);
        for (const std::string& line : m_state.lastLines) {
            str += "\n    " + line;
        }
        return str;
    }

    // Until shown + dropped = received and nothing changed for a second, or the bound.
    bool WaitDrained(int nSeconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(nSeconds);
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard<std::mutex> lock(m_state.lock);
            if (m_state.nShown + m_state.nDropped == m_state.nReceived &&
                Clock::now() - m_state.lastChange > std::chrono::seconds(1)) {
                return true;
            }
        }
        return false;
    }

    void Stop() {
        if (!m_x.Program().IsRunning()) {
            if (m_reader.joinable()) {
                m_reader.join();
            }
            return;
        }
        RunCommand("xdotool windowfocus " + Window() + " key Escape");
        m_x.Program().WaitExit(std::chrono::seconds(m_strWine.empty() ? 5 : 15));
        m_x.Program().Kill();
        if (m_reader.joinable()) {
            m_reader.join();
        }
        m_x.StopDisplay();
    }

    const std::string& Window() const { return m_strWine.empty() ? m_x.Window() : m_strWineWindow; }

    ProbeState m_state;

private:
    bool StartWine(const std::string& strWine) {
        m_strWine = strWine;
        m_launchDir = lt::MakeTempDir("lintara_wine_flood");
        const std::string strLauncher =
            WineLauncher(m_launchDir, "lintara.sh", strWine + "/lintara/lintara.exe");
        std::FILE* pStderr =
            m_x.Program().StartProgramReadingStderr(strLauncher.c_str(), "LINTARA_PROBE", "1");
        if (pStderr == nullptr) {
            return false;
        }
        m_reader = std::thread([this, pStderr] { ReadProbe(pStderr); });
        // The dialog's caption names it; the process is wine's, not the launcher's.
        const bool bFound = lt::Eventually(
            [&] {
                const std::string out =
                    RunCommand("xdotool search --onlyvisible --name '^TCP服务端$' 2>/dev/null");
                m_strWineWindow = out.substr(0, out.find('\n'));
                return !m_strWineWindow.empty() || !m_x.Program().IsRunning();
            },
            std::chrono::seconds(120), std::chrono::milliseconds(200));
        if (!bFound || m_strWineWindow.empty()) {
            std::fprintf(stderr, "no window of lintara.exe\n");
            return false;
        }
        m_nWinePid = std::atol(RunCommand("xdotool getwindowpid " + m_strWineWindow).c_str());
        RunCommand("xdotool windowfocus --sync " + m_strWineWindow);
        return true;
    }

    void ReadProbe(std::FILE* p) {
        char line[512];
        while (std::fgets(line, sizeof line, p) != nullptr) {
            unsigned long long nShown = 0, nReceived = 0, nDropped = 0;
            int nDelay = 0;
            std::lock_guard<std::mutex> lock(m_state.lock);
            if (std::sscanf(line, "lintara-probe: shown %llu received %llu dropped %llu", &nShown,
                            &nReceived, &nDropped) == 3) {
                m_state.nShown = nShown;
                m_state.nReceived = nReceived;
                m_state.nDropped = nDropped;
                m_state.lastChange = Clock::now();
            } else if (std::sscanf(line, "lintara-probe: repeat %llu failed %llu", &nShown,
                                   &nDropped) == 2) {
                m_state.nRepeats = nShown;
                m_state.nRepeatsFailed = nDropped;
            } else if (std::sscanf(line, "lintara-probe: input %d", &nDelay) == 1) {
                if (m_state.bMeasureInput) {
                    m_state.delays.push_back(nDelay);
                }
            } else if (std::sscanf(line, "lintara-probe: drawn %d", &nDelay) == 1) {
                if (m_state.bMeasureInput) {
                    m_state.drawn.push_back(nDelay);
                }
            } else if (m_state.lastLines.size() < 20) {
                m_state.lastLines.push_back(line);
            }
        }
        std::fclose(p);
    }

    lt::CProgramOnX m_x;
    std::string m_strWine;  // empty: the Linux program
    std::string m_strWineWindow;
    long m_nWinePid = 0;
    std::filesystem::path m_launchDir;
    std::thread m_reader;
    double m_dScaleX = 1, m_dScaleY = 1;
    std::string m_strSend;
    double m_dSendX = 1, m_dSendY = 1;
};

// ---- clients ---------------------------------------------------------------------------------

// Connects a group of clients at once. The listener's backlog is 1: the system turns away
// the connects that find two connections waiting for the accept thread, and would try them
// again only after a second; they are started afresh after a moment instead.
bool ConnectGroup(std::vector<std::unique_ptr<CPeer>>& group, int nPort) {
    std::vector<CPeer*> pending;
    pending.reserve(group.size());
    for (auto& pClient : group) {
        pending.push_back(pClient.get());
    }
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!pending.empty() && Clock::now() < deadline) {
        for (CPeer* pClient : pending) {
            pClient->StartConnect(nPort);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<CPeer*> still;
        for (CPeer* pClient : pending) {
            if (!pClient->Connected(0)) {
                still.push_back(pClient);
            }
        }
        pending.swap(still);
    }
    return pending.empty();
}

// Flooding clients: one thread each sends 1024-byte chunks while told to; one thread reads
// the replies of all and notes when each connection ends.
class CFlood {
public:
    explicit CFlood(std::vector<std::unique_ptr<CPeer>>& clients)
        : m_clients(clients), m_closedAt(clients.size()), m_nClosed(0) {
        m_drain = std::thread([this] { Drain(); });
    }
    ~CFlood() {
        Run(false);
        m_bDrainOn = false;
        m_drain.join();
    }

    void Run(bool bOn) {
        if (bOn && m_senders.empty()) {
            m_bSending = true;
            for (std::size_t i = 0; i < m_clients.size(); ++i) {
                m_senders.emplace_back([this, i] { Send(i); });
            }
        } else if (!bOn) {
            m_bSending = false;
            for (std::thread& t : m_senders) {
                t.join();
            }
            m_senders.clear();
        }
    }

    unsigned long long ChunksSent() const { return m_nChunksSent; }
    std::size_t Closed() const { return m_nClosed.load(); }
    unsigned long long ReplyBytes() const { return m_nReplyBytes; }
    // Until every client saw its end, or the bound: the time of the last, or -1.
    double LastClosedAfter(Clock::time_point since, int nBoundMs) {
        const auto deadline = since + std::chrono::milliseconds(nBoundMs);
        while (m_nClosed.load() < m_clients.size() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_nClosed.load() < m_clients.size()) {
            return -1;
        }
        Clock::time_point last = since;
        std::lock_guard<std::mutex> lock(m_mtx);
        for (const Clock::time_point& t : m_closedAt) {
            last = std::max(last, t);
        }
        return Ms(last - since);
    }

private:
    void Send(std::size_t i) {
        // Each chunk ends in a GBK word, so that every line takes the slower of the two
        // decodings.
        std::string chunk(1024, 'x');
        const CPeer& client = *m_clients[i];
        unsigned long long n = 0;
        while (m_bSending) {
            // The whole chunk is one line: no zero byte ends it early.
            const int nHead =
                std::snprintf(chunk.data(), chunk.size(), "client %02zu chunk %010llu ", i, n);
            chunk[static_cast<std::size_t>(nHead)] = 'x';
            chunk[1020] = '\xca';
            chunk[1021] = '\xfd';
            chunk[1022] = '\xbe';
            chunk[1023] = '\xdd';
            const unsigned nReady = client.WaitReady(lt::kWritable, 50);
            if (nReady == 0) {
                continue;
            }
            if ((nReady & lt::kBroken) != 0) {
                MarkClosed(i);
                break;
            }
            const long r = client.SendNow(chunk.data(), chunk.size());
            if (r == lt::kFailed) {
                MarkClosed(i);
                break;
            }
            if (r == static_cast<long>(chunk.size())) {
                ++n;
                ++m_nChunksSent;
            } else if (r > 0) {
                // The rest of a partial chunk goes out before the next one.
                if (!client.SendAll(chunk.substr(static_cast<std::size_t>(r)))) {
                    MarkClosed(i);
                    return;
                }
                ++n;
                ++m_nChunksSent;
            }
        }
    }

    void Drain() {
        std::vector<lt::CPeerWait> waits;
        for (const auto& pClient : m_clients) {
            waits.push_back({pClient.get()});
        }
        char buf[65536];
        while (m_bDrainOn) {
            if (!lt::WaitAny(waits, 20)) {
                continue;
            }
            for (std::size_t i = 0; i < waits.size(); ++i) {
                if ((waits[i].nReady & lt::kReadable) == 0) {
                    continue;
                }
                const long n = waits[i].pPeer->ReceiveNow(buf, sizeof buf);
                if (n > 0) {
                    m_nReplyBytes += static_cast<unsigned long long>(n);
                } else if (n == 0 || n == lt::kFailed) {
                    MarkClosed(i);
                    waits[i].pPeer = nullptr;
                }
            }
        }
    }

    void MarkClosed(std::size_t i) {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_closedAt[i] == Clock::time_point()) {
            m_closedAt[i] = Clock::now();
            ++m_nClosed;
        }
    }

    std::vector<std::unique_ptr<CPeer>>& m_clients;
    std::mutex m_mtx;
    std::vector<Clock::time_point> m_closedAt;
    std::atomic<std::size_t> m_nClosed;
    std::atomic<bool> m_bSending{false};
    std::atomic<bool> m_bDrainOn{true};
    std::atomic<unsigned long long> m_nChunksSent{0};
    std::atomic<unsigned long long> m_nReplyBytes{0};
    std::vector<std::thread> m_senders;
    std::thread m_drain;
};

// Real X input every 100 ms: a Shift press (no effect) and a click on the dialog's background
// (at the point given in pixels).
class CInput {
public:
    explicit CInput(const std::string& strWindow, const std::string& strPoint = "6 280",
                    int nEveryMs = 100) {
        const std::string strClick =
            "xdotool mousemove --window " + strWindow + " " + strPoint + " click 1";
        m_thread = std::thread([this, strClick, nEveryMs] {
            bool bKey = true;
            while (m_bOn) {
                RunCommand(bKey ? "xdotool key shift" : strClick);
                bKey = !bKey;
                std::this_thread::sleep_for(std::chrono::milliseconds(nEveryMs));
            }
        });
    }
    ~CInput() {
        m_bOn = false;
        m_thread.join();
    }

private:
    std::atomic<bool> m_bOn{true};
    std::thread m_thread;
};

// ---- the server core alone -------------------------------------------------------------------

// The listener with an owner that counts what it is handed and keeps nothing: what the server
// core takes from the same clients, the dialog's ceiling.
class CCountingOwner {
public:
    void Attach(CTcpListener& server) {
        server.m_pOwner = this;
        server.m_pfnOnReceive = [](void* pOwner, CTcpCustom*, const char*, int nLength) {
            auto* p = static_cast<CCountingOwner*>(pOwner);
            p->m_nChunks.fetch_add(1, std::memory_order_relaxed);
            p->m_nBytes.fetch_add(static_cast<unsigned long long>(nLength),
                                  std::memory_order_relaxed);
        };
    }
    unsigned long long Chunks() const { return m_nChunks.load(); }
    unsigned long long Bytes() const { return m_nBytes.load(); }

private:
    std::atomic<unsigned long long> m_nChunks{0};
    std::atomic<unsigned long long> m_nBytes{0};
};

bool RunCore(const Options& opt, Rate* pRate) {
    CCountingOwner owner;
    CTcpListener server;
    owner.Attach(server);
    if (server.Open() != 1) {
        std::fprintf(stderr, "the server core did not listen\n");
        return false;
    }
    std::vector<std::unique_ptr<CPeer>> clients;
    clients.reserve(static_cast<std::size_t>(opt.nClients));
    for (int i = 0; i < opt.nClients; ++i) {
        clients.push_back(std::make_unique<CPeer>());
    }
    if (!ConnectGroup(clients, server.BoundPort())) {
        std::fprintf(stderr, "not every client connected to the server core\n");
        server.Close(1, L"");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    {
        CFlood flood(clients);
        const unsigned long long nChunks0 = owner.Chunks(), nBytes0 = owner.Bytes();
        const auto t0 = Clock::now();
        flood.Run(true);
        std::this_thread::sleep_for(std::chrono::seconds(opt.nSeconds));
        const double dSeconds = Ms(Clock::now() - t0) / 1000;
        pRate->dChunks = static_cast<double>(owner.Chunks() - nChunks0) / dSeconds;
        pRate->dMiB = static_cast<double>(owner.Bytes() - nBytes0) / (1 << 20) / dSeconds;
        flood.Run(false);
    }
    server.Close(1, L"");
    std::printf(
        "server core alone (the listener, an owner that only counts): %d clients for %d s\n",
        opt.nClients, opt.nSeconds);
    std::printf("  %.0f chunks/s, %.1f MiB/s (%.2f us a chunk)\n", pRate->dChunks, pRate->dMiB,
                pRate->dChunks > 0 ? 1e6 / pRate->dChunks : 0.0);
    std::fflush(stdout);
    return true;
}

// The same under wine: console_core_rate.exe of the Windows build reports its counts.
bool RunCoreWine(const Options& opt, Rate* pRate) {
    const std::filesystem::path dir = lt::MakeTempDir("lintara_wine_core");
    const std::string strLauncher = WineLauncher(
        dir, "core.sh",
        opt.strWine + "/bench/console_core_rate.exe " + std::to_string(opt.nSeconds + 60));
    lt::CChildProcess core;
    std::FILE* pOut = core.StartProgramReadingStderr(strLauncher.c_str());
    if (pOut == nullptr) {
        return false;
    }
    std::mutex mtx;
    int nPort = 0;
    unsigned long long nChunks = 0, nBytes = 0;
    std::thread reader([&] {
        char line[256];
        while (std::fgets(line, sizeof line, pOut) != nullptr) {
            int n = 0;
            unsigned long long c = 0, b = 0;
            std::lock_guard<std::mutex> lock(mtx);
            if (std::sscanf(line, "port %d", &n) == 1) {
                nPort = n;
            } else if (std::sscanf(line, "chunks %llu bytes %llu", &c, &b) == 2) {
                nChunks = c;
                nBytes = b;
            }
        }
        std::fclose(pOut);
    });
    const auto counts = [&] {
        std::lock_guard<std::mutex> lock(mtx);
        return std::make_pair(nChunks, nBytes);
    };
    bool bDone = lt::Eventually(
        [&] {
            std::lock_guard<std::mutex> lock(mtx);
            return nPort != 0;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100));
    std::vector<std::unique_ptr<CPeer>> clients;
    for (int i = 0; bDone && i < opt.nClients; ++i) {
        clients.push_back(std::make_unique<CPeer>());
    }
    bDone = bDone && ConnectGroup(clients, nPort);
    if (bDone) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        CFlood flood(clients);
        const auto start = counts();
        const auto t0 = Clock::now();
        flood.Run(true);
        std::this_thread::sleep_for(std::chrono::seconds(opt.nSeconds));
        const auto stop = counts();
        // The counts are the last report's, up to 100 ms old at either end.
        const double dSeconds = Ms(Clock::now() - t0) / 1000;
        pRate->dChunks = static_cast<double>(stop.first - start.first) / dSeconds;
        pRate->dMiB = static_cast<double>(stop.second - start.second) / (1 << 20) / dSeconds;
        flood.Run(false);
    }
    clients.clear();
    core.Kill();
    reader.join();
    std::filesystem::remove_all(dir);
    if (!bDone) {
        std::fprintf(stderr, "the server core under wine did not take the clients\n");
        return false;
    }
    std::printf("server core alone under wine (console_core_rate.exe): %d clients for %d s\n",
                opt.nClients, opt.nSeconds);
    std::printf("  %.0f chunks/s, %.1f MiB/s (%.2f us a chunk)\n", pRate->dChunks, pRate->dMiB,
                pRate->dChunks > 0 ? 1e6 / pRate->dChunks : 0.0);
    std::fflush(stdout);
    return true;
}

// ---- the unthrottled flood -------------------------------------------------------------------

int RunFlood(const Options& opt, bool bReply, const Rate& core) {
    CProgram program;
    if (!program.Start(opt.strWine)) {
        return 1;
    }
    const int nPort = FreePort();
    program.Listen(nPort, bReply);
    std::vector<std::unique_ptr<CPeer>> clients;
    clients.reserve(static_cast<std::size_t>(opt.nClients));
    for (int i = 0; i < opt.nClients; ++i) {
        clients.push_back(std::make_unique<CPeer>());
    }
    if (!ConnectGroup(clients, nPort)) {
        std::fprintf(stderr, "not every client connected\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double dIdle = program.ResidentMiB();

    CFlood flood(clients);
    unsigned long long nReceived = 0, nShown = 0, nDropped = 0;
    std::vector<int> delays, drawn;
    double dPeak = 0;
    bool bDrained = false;
    // Rows the list took (shown + dropped) during the flood, by the probe's reports.
    const auto rowsTaken = [&program] {
        std::lock_guard<std::mutex> lock(program.m_state.lock);
        return program.m_state.nShown + program.m_state.nDropped;
    };
    unsigned long long nRows0 = 0, nRows1 = 0;
    double dFloodSeconds = 0;
    {
        {
            std::lock_guard<std::mutex> lock(program.m_state.lock);
            program.m_state.bMeasureInput = true;
        }
        CInput input(program.Window());
        nRows0 = rowsTaken();
        const auto t0 = Clock::now();
        flood.Run(true);
        const auto end = t0 + std::chrono::seconds(opt.nSeconds);
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            dPeak = std::max(dPeak, program.ResidentMiB());
        }
        nRows1 = rowsTaken();
        dFloodSeconds = Ms(Clock::now() - t0) / 1000;
        flood.Run(false);
        bDrained = program.WaitDrained(120);
        std::lock_guard<std::mutex> lock(program.m_state.lock);
        program.m_state.bMeasureInput = false;
        nReceived = program.m_state.nReceived;
        nShown = program.m_state.nShown;
        nDropped = program.m_state.nDropped;
        delays = program.m_state.delays;
        drawn = program.m_state.drawn;
    }
    // Replies still under way arrive within the quiet gap.
    unsigned long long nReplies = 0;
    if (bReply) {
        for (int i = 0; i < 50 && flood.ReplyBytes() / 7 < nReceived; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        nReplies = flood.ReplyBytes() / 7;
    }
    const unsigned long long nSent = flood.ChunksSent();
    const std::size_t nLost = flood.Closed();

    // 关闭 during the flood: a second of flood first, so the queue and the waits are full.
    flood.Run(true);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    dPeak = std::max(dPeak, program.ResidentMiB());
    const auto clickAt = Clock::now();
    program.ClickClose();
    const double dClose = flood.LastClosedAfter(clickAt, 30000);
    flood.Run(false);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    program.ClickClear();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double dCleared = program.ResidentMiB();
    dPeak = std::max(dPeak, program.PeakMiB());

    const int nP50 = PercentileOf(delays, 50);
    const int nP99 = PercentileOf(delays, 99);
    const int nMax = delays.empty() ? -1 : delays.back();
    const int nDrawnP50 = PercentileOf(drawn, 50);
    const int nDrawnP99 = PercentileOf(drawn, 99);
    const bool bBalanced = nReceived == nShown + nDropped;
    // Chunks are as long as the receive threads found them: the bytes sent over the chunks
    // received give their mean.
    const double dChunkBytes =
        nReceived > 0 ? static_cast<double>(nSent) * 1024 / static_cast<double>(nReceived) : 0;
    Rate ingest;
    ingest.dChunks = dFloodSeconds > 0 ? static_cast<double>(nRows1 - nRows0) / dFloodSeconds : 0;
    ingest.dMiB = ingest.dChunks * dChunkBytes / (1 << 20);
    const double dRatio = core.dMiB > 0 ? ingest.dMiB / core.dMiB : 0;
    std::printf("unthrottled flood%s, automatic reply %s: %d clients for %d s\n",
                opt.strWine.empty() ? "" : " of lintara.exe under wine", bReply ? "on" : "off",
                opt.nClients, opt.nSeconds);
    std::printf(
        "  chunks sent: %llu (%.0f MB), received: %llu, shown: %llu, dropped-oldest: %llu\n", nSent,
        static_cast<double>(nSent) * 1024 / 1e6, nReceived, nShown, nDropped);
    std::printf("  received = shown + dropped-oldest: %s%s\n", bBalanced ? "yes" : "NO",
                bDrained ? "" : " (not drained within 120 s)");
    if (bReply) {
        std::printf("  replies received: %llu of %llu chunks%s\n", nReplies, nReceived,
                    nReplies == nReceived ? "" : "  (REPLIES MISSING)");
    }
    std::printf("  clients whose connection ended during the flood: %zu\n", nLost);
    std::printf(
        "  dialog ingest during the flood: %.0f chunks/s, %.1f MiB/s (%.2f us a chunk), "
        "%.1f%% of the server core's %.1f MiB/s (target 10%%)\n",
        ingest.dChunks, ingest.dMiB, ingest.dChunks > 0 ? 1e6 / ingest.dChunks : 0.0, 100 * dRatio,
        core.dMiB);
    std::printf(
        "  input delay over %zu events: p50 %d ms, p99 %d ms, max %d ms (targets p99 100 ms, "
        "max 250 ms)\n",
        delays.size(), nP50, nP99, nMax);
    std::printf(
        "  arrival to drawn over %zu newest rows drawn (%.0f a second): p50 %d ms, p99 %d ms "
        "(target p99 100 ms)\n",
        drawn.size(), dFloodSeconds > 0 ? static_cast<double>(drawn.size()) / dFloodSeconds : 0.0,
        nDrawnP50, nDrawnP99);
    std::printf(
        "  resident memory: idle %.0f MiB, peak %.0f MiB (target 1024 MiB), "
        "after 清空接收区 %.0f MiB (target idle + 50)\n",
        dIdle, dPeak, dCleared);
    if (dClose < 0) {
        std::printf(
            "  关闭 during the flood: NOT every client saw its connection closed in 30 s\n");
    } else {
        std::printf(
            "  关闭 during the flood: every client saw its connection closed after %.0f ms "
            "(target 250 ms)\n",
            dClose);
    }
    std::fflush(stdout);
    return bBalanced && dClose >= 0 && nLost == 0 && (!bReply || nReplies == nReceived) ? 0 : 1;
}

// ---- clients held ----------------------------------------------------------------------------

int RunHeld(const Options& opt) {
    // The program raises its soft limit to the hard limit by itself; so do we, for our ends.
    const long nRaised = netplat::RaiseDescriptorLimit();
    const long nHard = nRaised < 0 ? 1 << 20 : nRaised;
    long nWanted = (nHard - 64) / 2;  // the program's own descriptors (X, the spare) aside
    if (opt.nHeld > 0) {
        nWanted = std::min(nWanted, opt.nHeld);
    }

    CProgram program;
    if (!program.Start()) {
        return 1;
    }
    const int nPort = FreePort();
    program.Listen(nPort, true);
    const double dIdle = program.ResidentMiB();

    std::vector<std::unique_ptr<CPeer>> clients;
    const auto start = Clock::now();
    long nRefused = 0;
    while (static_cast<long>(clients.size()) < nWanted && nRefused < 10) {
        std::vector<std::unique_ptr<CPeer>> wave;
        for (long i = 0; i < 10 && static_cast<long>(clients.size() + wave.size()) < nWanted; ++i) {
            wave.push_back(std::make_unique<CPeer>());
        }
        if (!ConnectGroup(wave, nPort)) {
            break;
        }
        for (auto& pClient : wave) {
            pClient->SendAll("hello");
        }
        for (auto& pClient : wave) {
            if (pClient->Receive(7, 10000) == "recv ok") {
                clients.push_back(std::move(pClient));
            } else {
                ++nRefused;
            }
        }
        if (wave.empty()) {
            break;
        }
    }
    const double dConnect = std::chrono::duration<double>(Clock::now() - start).count();
    if (const std::string strEnded = program.Ended(); !strEnded.empty()) {
        std::printf("clients held: the program ended after %zu clients: %s\n", clients.size(),
                    strEnded.c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long nThreads = program.Threads();
    const double dResident = program.ResidentMiB();

    std::vector<lt::CPeerWait> fds;
    fds.reserve(clients.size());
    for (const auto& pClient : clients) {
        fds.push_back({pClient.get()});
    }
    const auto clickAt = Clock::now();
    program.ClickClose();
    std::size_t nClosed = 0;
    Clock::time_point last = clickAt;
    while (nClosed < fds.size() && Clock::now() - clickAt < std::chrono::seconds(30)) {
        if (!lt::WaitAny(fds, 100)) {
            continue;
        }
        for (lt::CPeerWait& p : fds) {
            if (p.pPeer != nullptr && (p.nReady & lt::kReadable) != 0) {
                char buf[64];
                const long n = p.pPeer->ReceiveNow(buf, sizeof buf);
                if (n == 0 || n == lt::kFailed) {
                    p.pPeer = nullptr;
                    ++nClosed;
                    last = Clock::now();
                }
            }
        }
    }

    std::printf(
        "clients held: %zu of %ld wanted (hard descriptor limit %ld), connected 10 at a "
        "time in %.1f s, each answered\n",
        clients.size(), nWanted, nHard, dConnect);
    std::printf("  program threads: %ld, resident memory: %.0f MiB (idle %.0f MiB)\n", nThreads,
                dResident, dIdle);
    if (nClosed < fds.size()) {
        std::printf("  关闭: only %zu of %zu clients saw their connection closed within 30 s\n",
                    nClosed, fds.size());
    } else {
        std::printf(
            "  关闭: the last client saw its connection closed after %.0f ms "
            "(target 500 ms)\n",
            Ms(last - clickAt));
    }
    std::fflush(stdout);
    return nClosed == fds.size() ? 0 : 1;
}

// ---- the send dialog: a repeated send --------------------------------------------------------

// Sorts the values; -1 when there are none.
double Percentile(std::vector<double>& values, int nPercent) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           values.size() * static_cast<std::size_t>(nPercent) / 100)];
}

std::string DelayText(std::vector<int> delays) {
    std::sort(delays.begin(), delays.end());
    const int nP99 = delays.empty() ? -1 : delays[(delays.size() * 99) / 100];
    const int nMax = delays.empty() ? -1 : delays.back();
    char sz[160];
    std::snprintf(sz, sizeof sz,
                  "input delay over %zu events: p99 %d ms, max %d ms (target p99 100 ms)",
                  delays.size(), nP99, nMax);
    return sz;
}

int RunRepeat(const Options& opt) {
    CProgram program;
    if (!program.Start()) {
        return 1;
    }
    const int nPort = FreePort();
    program.Listen(nPort, false);
    std::vector<std::unique_ptr<CPeer>> clients;
    clients.reserve(static_cast<std::size_t>(opt.nClients));
    for (int i = 0; i < opt.nClients; ++i) {
        clients.push_back(std::make_unique<CPeer>());
    }
    if (!ConnectGroup(clients, nPort)) {
        std::fprintf(stderr, "not every client connected\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!program.OpenSendDialog(true)) {
        return 1;
    }
    const std::string kTick = "tick";
    RunCommand("xdotool type --delay 20 " + kTick);
    program.ClickSend(61, 68);
    RunCommand("xdotool key ctrl+a type --delay 20 10");

    // One thread takes every arrival at every client: the moment of each 4-byte send.
    std::vector<std::vector<Clock::time_point>> arrivals(clients.size());
    std::vector<std::size_t> partial(clients.size(), 0);
    std::atomic<bool> bOn{true};
    std::thread reader([&] {
        std::vector<lt::CPeerWait> waits;
        waits.reserve(clients.size());
        for (const auto& pClient : clients) {
            waits.push_back({pClient.get()});
        }
        char buf[4096];
        while (bOn) {
            if (!lt::WaitAny(waits, 20)) {
                continue;
            }
            const auto now = Clock::now();
            for (std::size_t i = 0; i < waits.size(); ++i) {
                if ((waits[i].nReady & lt::kReadable) == 0 || waits[i].pPeer == nullptr) {
                    continue;
                }
                const long n = waits[i].pPeer->ReceiveNow(buf, sizeof buf);
                if (n > 0) {
                    partial[i] += static_cast<std::size_t>(n);
                    for (; partial[i] >= kTick.size(); partial[i] -= kTick.size()) {
                        arrivals[i].push_back(now);
                    }
                } else if (n == 0 || n == lt::kFailed) {
                    waits[i].pPeer = nullptr;
                }
            }
        }
    });
    std::vector<int> delays;
    {
        {
            std::lock_guard<std::mutex> lock(program.m_state.lock);
            program.m_state.bMeasureInput = true;
        }
        CInput input(program.SendDialog(), program.SendPoint(120, 107));
        program.ClickSend(115, 68);  // 定时发送
        std::this_thread::sleep_for(std::chrono::seconds(opt.nRepeatSeconds));
        program.ClickSend(115, 68);  // 停止定时
        std::lock_guard<std::mutex> lock(program.m_state.lock);
        program.m_state.bMeasureInput = false;
        delays = program.m_state.delays;
    }
    // The last sends reach the clients, and the probe's last count comes.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    bOn = false;
    reader.join();
    unsigned long long nSends = 0, nFailed = 0;
    {
        std::lock_guard<std::mutex> lock(program.m_state.lock);
        nSends = program.m_state.nRepeats;
        nFailed = program.m_state.nRepeatsFailed;
    }
    std::vector<double> intervals;
    unsigned long long nReceived = 0;
    for (const auto& times : arrivals) {
        nReceived += times.size();
        for (std::size_t i = 1; i < times.size(); ++i) {
            intervals.push_back(Ms(times[i] - times[i - 1]));
        }
    }
    const double dP50 = Percentile(intervals, 50);
    const double dP99 = Percentile(intervals, 99);
    const double dMax = intervals.empty() ? -1 : intervals.back();
    const long long nLost = static_cast<long long>(nSends) - static_cast<long long>(nReceived);
    std::printf("repeated send every 10 ms to %d clients for %d s\n", opt.nClients,
                opt.nRepeatSeconds);
    std::printf("  sends made: %llu (%.1f per client), received: %llu, lost: %lld, failed: %llu\n",
                nSends, static_cast<double>(nSends) / opt.nClients, nReceived, nLost, nFailed);
    std::printf("  intervals between arrivals: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", dP50, dP99,
                dMax);
    std::printf("  %s\n", DelayText(delays).c_str());
    std::fflush(stdout);
    return nSends > 0 && nLost == 0 && nFailed == 0 ? 0 : 1;
}

// ---- the send dialog: a file -----------------------------------------------------------------

// The stream's hash is taken over blocks of this size, however it arrived, so that hashing
// costs the reader little beside a copy.
constexpr std::size_t kHashBlock = 1 << 20;

std::uint64_t HashBlock(const char* p, std::size_t n, std::uint64_t h) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) {
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
    }
    return h;
}

// What a reader took of a stream: its bytes' hash, and the moments of the first and last.
struct ReadStats {
    std::uint64_t nBytes = 0;
    std::uint64_t nHash = 1469598103934665603ull;
    Clock::time_point first{}, last{};
    double MBps() const {
        const double dSeconds = std::chrono::duration<double>(last - first).count();
        return dSeconds > 0 ? static_cast<double>(nBytes) / dSeconds / 1e6 : 0;
    }
    double Seconds() const { return std::chrono::duration<double>(last - first).count(); }
};

// Reads as fast as it can (or at most nPaceMBps) until nTotal bytes came, the peer closed,
// or 120 s passed.
ReadStats ReadAll(const CPeer& peer, std::uint64_t nTotal, double dPaceMBps = 0) {
    ReadStats stats;
    std::vector<char> buf(dPaceMBps > 0 ? 64 * 1024 : 1 << 20);
    std::vector<char> block(kHashBlock);
    std::size_t nInBlock = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (stats.nBytes < nTotal && Clock::now() < deadline) {
        if (peer.WaitReady(lt::kReadable, 100) == 0) {
            continue;
        }
        const long n = peer.ReceiveNow(buf.data(), buf.size());
        if (n == 0 || n == lt::kFailed) {
            break;
        }
        if (n > 0) {
            const auto now = Clock::now();
            if (stats.nBytes == 0) {
                stats.first = now;
            }
            stats.last = now;
            stats.nBytes += static_cast<std::uint64_t>(n);
            if (dPaceMBps > 0) {
                std::this_thread::sleep_until(
                    stats.first +
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(stats.nBytes) / (dPaceMBps * 1e6))));
            }
            for (std::size_t nAt = 0; nAt < static_cast<std::size_t>(n);) {
                const std::size_t nTake =
                    std::min(static_cast<std::size_t>(n) - nAt, kHashBlock - nInBlock);
                std::memcpy(block.data() + nInBlock, buf.data() + nAt, nTake);
                nInBlock += nTake;
                nAt += nTake;
                if (nInBlock == kHashBlock) {
                    stats.nHash = HashBlock(block.data(), nInBlock, stats.nHash);
                    nInBlock = 0;
                }
            }
        }
    }
    stats.nHash = HashBlock(block.data(), nInBlock, stats.nHash);
    return stats;
}

// The reference: a blocking socket sender of the file, a piece at a time.
ReadStats PlainSend(const std::filesystem::path& path, std::uint64_t nSize) {
    lt::CPlainListener listener;
    if (!listener.Open(1)) {
        return {};
    }
    std::thread sender([&] {
        CPeer conn = listener.Accept();
        std::ifstream in(path, std::ios::binary);
        std::string piece(std::size_t{256} * 1024, '\0');
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) ||
               in.gcount() > 0) {
            piece.resize(static_cast<std::size_t>(in.gcount()));
            if (!conn.SendAll(piece)) {
                break;
            }
            piece.resize(std::size_t{256} * 1024);
        }
    });
    CPeer reader;
    ReadStats stats;
    if (reader.Open(listener.Port())) {
        stats = ReadAll(reader, nSize);
    }
    sender.join();
    return stats;
}

int RunFile(const Options& opt) {
    const std::filesystem::path dir = lt::MakeTempDir("lintara_file_bench");
    if (dir.empty()) {
        return 1;
    }
    const std::filesystem::path path = dir / "file.bin";
    const std::uint64_t nSize = static_cast<std::uint64_t>(opt.nFileMb) * 1000 * 1000;
    std::uint64_t nHash = 1469598103934665603ull;
    {
        std::ofstream out(path, std::ios::binary);
        std::string block(kHashBlock, '\0');
        std::uint32_t x = 1;
        for (std::uint64_t nDone = 0; nDone < nSize;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), nSize - nDone));
            for (std::size_t i = 0; i < n; ++i) {
                x = x * 1103515245u + 12345u;
                block[i] = static_cast<char>(x >> 16);
            }
            nHash = HashBlock(block.data(), n, nHash);
            out.write(block.data(), static_cast<std::streamsize>(n));
            nDone += n;
        }
    }

    CProgram program;
    if (!program.Start()) {
        std::filesystem::remove_all(dir);
        return 1;
    }
    const int nPort = FreePort();
    program.Listen(nPort, false);
    CPeer reader;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!reader.Open(nPort) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int nResult = 1;
    ReadStats viaProgram, plain, paced;
    std::vector<int> delays, pacedDelays;
    constexpr double kPaceMBps = 25;
    // 发送文件…, the path typed into the chooser; false when no chooser came.
    const auto chooseFile = [&] {
        program.ClickSend(201, 68);
        std::string strChooser;
        for (int i = 0; i < 200 && (strChooser = program.WindowTitled("发送文件")).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (strChooser.empty()) {
            std::fprintf(stderr, "no file chooser\n");
            return false;
        }
        RunCommand("xdotool windowfocus --sync " + strChooser);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        RunCommand("xdotool key ctrl+l");
        RunCommand("xdotool type --delay 10 '" + path.string() + "'");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
    };
    if (program.OpenSendDialog(false)) {
        if (chooseFile()) {
            {
                std::lock_guard<std::mutex> lock(program.m_state.lock);
                program.m_state.delays.clear();
                program.m_state.bMeasureInput = true;
            }
            std::thread take([&] { viaProgram = ReadAll(reader, nSize); });
            RunCommand("xdotool key Return");
            {
                // The file goes in a fraction of a second: input comes every 10 ms.
                CInput input(program.SendDialog(), program.SendPoint(120, 107), 10);
                take.join();
            }
            {
                std::lock_guard<std::mutex> lock(program.m_state.lock);
                program.m_state.bMeasureInput = false;
                delays = program.m_state.delays;
            }
            nResult = 0;
        }
        // Again, to a reader that takes 25 MB/s: seconds of sending while input comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (nResult == 0 && chooseFile()) {
            {
                std::lock_guard<std::mutex> lock(program.m_state.lock);
                program.m_state.delays.clear();
                program.m_state.bMeasureInput = true;
            }
            std::thread take([&] { paced = ReadAll(reader, nSize, kPaceMBps); });
            RunCommand("xdotool key Return");
            {
                CInput input(program.SendDialog(), program.SendPoint(120, 107));
                take.join();
            }
            std::lock_guard<std::mutex> lock(program.m_state.lock);
            program.m_state.bMeasureInput = false;
            pacedDelays = program.m_state.delays;
        } else {
            nResult = 1;
        }
    }
    program.Stop();
    plain = PlainSend(path, nSize);
    std::filesystem::remove_all(dir);
    if (nResult != 0) {
        return nResult;
    }

    const bool bWhole = viaProgram.nBytes == nSize && viaProgram.nHash == nHash;
    const bool bPlainWhole = plain.nBytes == nSize && plain.nHash == nHash;
    const bool bPacedWhole = paced.nBytes == nSize && paced.nHash == nHash;
    const double dRatio = plain.MBps() > 0 ? viaProgram.MBps() / plain.MBps() : 0;
    std::printf("a %d MB file to one loopback client\n", opt.nFileMb);
    std::printf("  from the send dialog: %.0f MB/s (%.3f s), %s\n", viaProgram.MBps(),
                viaProgram.Seconds(),
                bWhole ? "every byte as in the file" : "NOT THE FILE'S BYTES");
    std::printf("  plain blocking socket sender: %.0f MB/s (%.3f s)%s\n", plain.MBps(),
                plain.Seconds(), bPlainWhole ? "" : " (NOT THE FILE'S BYTES)");
    std::printf("  ratio %.2f (target 0.8)\n", dRatio);
    std::printf("  %s\n", DelayText(delays).c_str());
    std::printf("  again to a reader that takes %.0f MB/s: %.1f s, %s\n", kPaceMBps,
                paced.Seconds(),
                bPacedWhole ? "every byte as in the file" : "NOT THE FILE'S BYTES");
    std::printf("  %s\n", DelayText(pacedDelays).c_str());
    std::fflush(stdout);
    return bWhole && bPacedWhole ? 0 : 1;
}

bool ReadOptions(int argc, char** argv, Options* pOpt) {
    // Every option takes a value.
    for (int i = 1; i < argc; i += 2) {
        const std::string strArg = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : nullptr;
        if (strArg == "--seconds" && pszValue != nullptr) {
            pOpt->nSeconds = std::atoi(pszValue);
        } else if (strArg == "--clients" && pszValue != nullptr) {
            pOpt->nClients = std::atoi(pszValue);
        } else if (strArg == "--held" && pszValue != nullptr) {
            pOpt->nHeld = std::atol(pszValue);
            pOpt->bHeld = pOpt->nHeld != 0;
        } else if (strArg == "--only" && pszValue != nullptr) {
            pOpt->bFlood = std::string(pszValue) == "flood";
            pOpt->bHeld = std::string(pszValue) == "held";
            pOpt->bRepeat = std::string(pszValue) == "repeat";
            pOpt->bFile = std::string(pszValue) == "file";
        } else if (strArg == "--repeat-seconds" && pszValue != nullptr) {
            pOpt->nRepeatSeconds = std::atoi(pszValue);
        } else if (strArg == "--file-mb" && pszValue != nullptr) {
            pOpt->nFileMb = std::atoi(pszValue);
        } else if (strArg == "--wine" && pszValue != nullptr) {
            // The flood alone: the other parts drive the Linux program's own dialogs.
            pOpt->strWine = std::filesystem::absolute(pszValue).string();
            pOpt->bHeld = pOpt->bRepeat = pOpt->bFile = false;
        } else {
            return false;
        }
    }
    return pOpt->nSeconds > 0 && pOpt->nClients > 0 && pOpt->nRepeatSeconds > 0 &&
           pOpt->nFileMb > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ReadOptions(argc, argv, &opt)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds N] [--clients N] [--held N] [--repeat-seconds N] "
                     "[--file-mb N] [--only flood|held|repeat|file] [--wine WINDOWS_BUILD]\n",
                     argv[0]);
        return 2;
    }
    // The program remembers its settings: here in a folder of the run's own, not the user's.
    const std::filesystem::path config = lt::MakeTempDir("lintara_bench_config");
    if (!config.empty()) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    int nResult = 0;
    if (opt.bFlood) {
        Rate core;
        if (!(opt.strWine.empty() ? RunCore(opt, &core) : RunCoreWine(opt, &core))) {
            return 1;
        }
        std::printf(
            "worst case: %d clients that never wait, 1024-byte chunks each ending in a GBK word "
            "(the slower decoding when drawn), the receive list at its bound dropping its oldest "
            "1024 rows at a time, and with the automatic reply a send for every client that sent "
            "in a pass\n"
            "physical floor: the server core above, %.2f us a chunk: every chunk the dialog "
            "stores came through it\n",
            opt.nClients, core.dChunks > 0 ? 1e6 / core.dChunks : 0.0);
        nResult |= RunFlood(opt, false, core);
        nResult |= RunFlood(opt, true, core);
    }
    if (opt.bHeld) {
        nResult |= RunHeld(opt);
    }
    if (opt.bRepeat) {
        nResult |= RunRepeat(opt);
    }
    if (opt.bFile) {
        nResult |= RunFile(opt);
    }
    if (!config.empty()) {
        std::filesystem::remove_all(config);
    }
    return nResult;
}
