// console_flood_bench.cpp - the real program on a private X server, flooded over loopback by
// 50 clients at 20,000 chunks per second in all for 10 seconds, while a key press and a
// click on the dialog's background arrive every 100 ms; once with the automatic reply off and
// once with it on. Prints chunks shown per second, the longest delay before an input event
// was handled, and resident memory per 100,000 lines.
// The program reports what it shows and when it handles input on standard error when
// LINTARA_PROBE is set (see lintara/console/probe.h).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient.h"
#include "xvfb.h"

#ifndef LINTARA_EXE
#error "LINTARA_EXE names the program under test"
#endif

namespace {

constexpr int kClients = 50;
constexpr int kChunksPerSecond = 20000;
constexpr int kSeconds = 10;

using Clock = std::chrono::steady_clock;

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// What the program's probe has said so far.
struct ProbeState {
    std::mutex lock;
    unsigned long long nShown = 0;
    unsigned long long nReceived = 0;
    Clock::time_point lastChange = Clock::now();
    int nInputs = 0;
    int nMaxDelayMs = 0;
    bool bMeasureInput = false;
};

void ReadProbe(int fd, ProbeState* pState) {
    FILE* p = fdopen(fd, "r");
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        unsigned long long nShown = 0, nReceived = 0;
        int nDelay = 0;
        std::lock_guard<std::mutex> lock(pState->lock);
        if (std::sscanf(line, "lintara-probe: shown %llu received %llu", &nShown, &nReceived) ==
            2) {
            pState->nShown = nShown;
            pState->nReceived = nReceived;
            pState->lastChange = Clock::now();
        } else if (std::sscanf(line, "lintara-probe: input %d", &nDelay) == 1 &&
                   pState->bMeasureInput) {
            ++pState->nInputs;
            pState->nMaxDelayMs = std::max(pState->nMaxDelayMs, nDelay);
        }
    }
    std::fclose(p);
}

}  // namespace

int RunFlood(bool bReply) {
    CXvfb xvfb;
    if (!xvfb.Start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        return 1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("LINTARA_PROBE", "1", 1);
        execl(LINTARA_EXE, LINTARA_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    ProbeState state;
    std::thread reader(ReadProbe, fds[0], &state);

    std::string strWindow = RunCommand("xdotool search --sync --onlyvisible --pid " +
                                       std::to_string(pid) + " 2>/dev/null | head -1");
    while (!strWindow.empty() && strWindow.back() == '\n') {
        strWindow.pop_back();  // it goes into the middle of later commands
    }
    RunCommand("xdotool windowfocus --sync " + strWindow);
    const int nPort = FreePort();
    RunCommand("xdotool type --delay 20 " + std::to_string(nPort));
    RunCommand("xdotool key --delay 20 Tab Tab space");

    // The listener's backlog is 1: connections come one at a time, with a pause that lets
    // the accept thread take each before the next knocks.
    std::vector<std::unique_ptr<CClient>> clients;
    const auto connectDeadline = Clock::now() + std::chrono::seconds(60);
    while (static_cast<int>(clients.size()) < kClients && Clock::now() < connectDeadline) {
        auto pClient = std::make_unique<CClient>();
        if (pClient->Connect(nPort)) {
            clients.push_back(std::move(pClient));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (static_cast<int>(clients.size()) < kClients) {
        std::fprintf(stderr, "only %zu clients connected\n", clients.size());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        reader.join();
        return 1;
    }
    // With the reply on, the clients read what comes back, or their windows would fill.
    std::atomic<bool> bDrainOn{true};
    std::atomic<unsigned long long> nReplyBytes{0};
    std::thread drain;
    if (bReply) {
        RunCommand("xdotool key --delay 20 Tab Tab space");  // list 1004, check box 1009
        drain = std::thread([&] {
            std::vector<pollfd> fdsPoll;
            for (const auto& pClient : clients) {
                fdsPoll.push_back({pClient->Fd(), POLLIN, 0});
            }
            char buf[65536];
            while (bDrainOn) {
                if (poll(fdsPoll.data(), fdsPoll.size(), 50) <= 0) {
                    continue;
                }
                for (pollfd& p : fdsPoll) {
                    if ((p.revents & POLLIN) != 0) {
                        const ssize_t n = recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
                        if (n > 0) {
                            nReplyBytes += static_cast<unsigned long long>(n);
                        }
                    }
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long nRssBefore = ResidentKiB(pid);

    // Input: a Shift press (no effect with the focus on Close) and a click on the dialog's
    // background, each every 100 ms, during the flood and until every line is shown.
    std::atomic<bool> bInputOn{true};
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.bMeasureInput = true;
    }
    std::thread input([&] {
        bool bKey = true;
        while (bInputOn) {
            RunCommand(bKey ? "xdotool key shift"
                            : "xdotool mousemove --window " + strWindow + " 6 280 click 1");
            bKey = !bKey;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // The flood: one chunk every 50 microseconds, the clients in turn. Each ends in a GBK
    // word, so that every chunk takes the slower of the two decodings.
    const auto start = Clock::now();
    const long nTotal = static_cast<long>(kChunksPerSecond) * kSeconds;
    char chunk[64];
    for (long i = 0; i < nTotal; ++i) {
        const auto due = start + std::chrono::microseconds(i * 1000000L / kChunksPerSecond);
        std::this_thread::sleep_until(due);
        const int n =
            std::snprintf(chunk, sizeof chunk, "client %02ld chunk %06ld \xca\xfd\xbe\xdd",
                          i % kClients, i / kClients);
        clients[static_cast<std::size_t>(i % kClients)]->Send(std::string(chunk, n));
    }
    const auto floodEnd = Clock::now();

    // Until every reported chunk is shown and nothing changed for a second.
    unsigned long long nShown = 0, nReceived = 0;
    Clock::time_point shownAt;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> lock(state.lock);
        nShown = state.nShown;
        nReceived = state.nReceived;
        shownAt = state.lastChange;
        if (nShown == nReceived && Clock::now() - state.lastChange > std::chrono::seconds(1)) {
            break;
        }
        if (Clock::now() - floodEnd > std::chrono::seconds(120)) {
            break;
        }
    }
    bInputOn = false;
    input.join();
    const long nRssAfter = ResidentKiB(pid);

    // Clear the list from the keyboard: from Close (or the check box) past Disconnect and the
    // address edit to Clear.
    RunCommand(bReply ? "xdotool key --delay 20 Tab Tab Tab space"
                      : "xdotool key --delay 20 Tab Tab Tab Tab Tab space");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long nRssCleared = ResidentKiB(pid);

    const double dFlood = std::chrono::duration<double>(floodEnd - start).count();
    const double dShown = std::chrono::duration<double>(shownAt - start).count();
    int nInputs = 0, nMaxDelay = 0;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        nInputs = state.nInputs;
        nMaxDelay = state.nMaxDelayMs;
    }
    std::printf(
        "console flood, automatic reply %s: %d clients, %ld chunks sent in %.2f s "
        "(%.0f/s)\n",
        bReply ? "on" : "off", kClients, nTotal, dFlood, static_cast<double>(nTotal) / dFlood);
    std::printf("  chunks reported by the server: %llu, lines shown: %llu%s\n", nReceived, nShown,
                nShown == nReceived ? "" : "  (MISSING LINES)");
    std::printf("  chunks shown per second: %.0f (last line shown %.2f s after the start)\n",
                static_cast<double>(nShown) / dShown, dShown);
    std::printf("  input events handled: %d, longest delay before handling: %d ms\n", nInputs,
                nMaxDelay);
    std::printf("  resident memory: %ld KiB before, %ld KiB with %llu lines, %ld KiB cleared\n",
                nRssBefore, nRssAfter, nShown, nRssCleared);
    if (nShown > 0) {
        std::printf("  resident memory per 100,000 lines: %.1f MiB\n",
                    static_cast<double>(nRssAfter - nRssBefore) / 1024.0 * 100000.0 /
                        static_cast<double>(nShown));
    }

    if (bReply) {
        bDrainOn = false;
        drain.join();
        std::printf("  replies received: %llu of %llu chunks\n", nReplyBytes.load() / 7, nReceived);
    }
    clients.clear();
    RunCommand("xdotool key Escape");
    int nStatus = 0;
    for (int i = 0; i < 100 && waitpid(pid, &nStatus, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    reader.join();
    return nShown == nReceived ? 0 : 1;
}

int main() {
    const int nOff = RunFlood(false);
    std::fflush(stdout);
    const int nOn = RunFlood(true);
    return nOff != 0 || nOn != 0 ? 1 : 0;
}
