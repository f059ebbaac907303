// churn_bench.cpp - a soak of clients that come and go: 20 clients at a time connect, send a
// line and leave, 30% of them by a reset, for a minute. Figures: the clients the listener still
// lists, the process's threads and memory before and after, and the connections that ended.
//   churn_bench [--seconds N]    N seconds of churn (60 unless told)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "lintara/testing/peer.h"
#include "tcpcustom.h"
#include "tcplistener.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClients = 20;
constexpr int kResetPercent = 30;

struct COwner {
    std::atomic<long> nConnects{0};
    std::atomic<long> nDisconnects{0};
    std::atomic<long> nErrors{0};

    void Attach(CTcpListener& server) {
        server.m_pOwner = this;
        server.m_pfnOnConnect = [](void* o, CTcpCustom*) {
            static_cast<COwner*>(o)->nConnects.fetch_add(1);
        };
        server.m_pfnOnDisconnect = [](void* o, CTcpCustom*) {
            static_cast<COwner*>(o)->nDisconnects.fetch_add(1);
        };
        server.m_pfnOnClientError = [](void* o, CTcpCustom*, int) {
            static_cast<COwner*>(o)->nErrors.fetch_add(1);
        };
        server.m_pfnOnReceive = [](void*, CTcpCustom*, const char*, int) {};
    }
};

COwner* g_pOwner = nullptr;

// What the console's client list would show: connected and not yet reported gone.
long ClientsListed() {
    return g_pOwner->nConnects.load() - g_pOwner->nDisconnects.load();
}

void PrintState(const char* pszWhen) {
    std::printf("  %-26s clients listed %4ld   threads %4d   memory %7ld KiB\n", pszWhen,
                ClientsListed(), lt::ThreadsNow(), lt::ResidentKiB());
}

}  // namespace

int main(int argc, char** argv) {
    int nSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            nSeconds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    std::printf(
        "\n[churn] %d clients connecting, sending a line and leaving (%d%% by reset), "
        "%d s\n",
        kClients, kResetPercent, nSeconds);
    COwner owner;
    g_pOwner = &owner;
    CTcpListener server;
    owner.Attach(server);
    if (server.Open() != 1) {
        std::printf("  open failed\n");
        return 1;
    }
    const int nPort = lt::LocalPortOf(server.m_sockListen);
    PrintState("before:");

    std::atomic<long> nLeft{0};
    std::atomic<long> nResets{0};
    std::atomic<long> nRefused{0};
    const auto until = Clock::now() + std::chrono::seconds(nSeconds);
    std::vector<std::thread> clients;
    clients.reserve(kClients);
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
            while (Clock::now() < until) {
                lt::CPeer peer = lt::CPeer::Connect(nPort);
                if (!peer.IsOpen() || !peer.SendAll("churn line\n")) {
                    // A full backlog refuses or resets a connect; the next try comes shortly.
                    nRefused.fetch_add(1);
                    std::this_thread::sleep_for(5ms);
                    continue;
                }
                if (static_cast<int>(random() % 100) < kResetPercent) {
                    peer.Reset();
                    nResets.fetch_add(1);
                } else {
                    peer.Close();
                }
                nLeft.fetch_add(1);
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    PrintState("at the end of the churn:");
    // Every connection that went must leave the list; give the receive threads a moment.
    const auto tSettle = Clock::now();
    while (ClientsListed() > 0 && Clock::now() - tSettle < 10s) {
        std::this_thread::sleep_for(10ms);
    }
    const double msSettle =
        std::chrono::duration<double, std::milli>(Clock::now() - tSettle).count();
    PrintState("after (settled):");
    std::printf(
        "  clients that left %ld (%ld by reset), connects refused %ld; the listener saw "
        "%ld connects, %ld disconnects, %ld client errors; list empty after %.0f ms\n",
        nLeft.load(), nResets.load(), nRefused.load(), owner.nConnects.load(),
        owner.nDisconnects.load(), owner.nErrors.load(), msSettle);
    const long nStale = ClientsListed();
    server.Close(1, L"");
    if (nStale > 0) {
        std::printf("  %ld CLIENTS THAT HAVE GONE ARE STILL LISTED\n", nStale);
        return 1;
    }
    return 0;
}
