// links_bench.cpp - figures for the TCP client and UDP links over loopback, each beside a plain
// socket doing the same in the same run:
//   1. the TCP client link receiving from a server that sends as fast as it can, beside a plain
//      blocking reader (MB/s and their ratio), at the server dialog's chunk and at the largest;
//   2. the UDP link under 100,000 datagrams/s from 8 sources: sent, received, dropped by the
//      system, unaccounted; with an owner that keeps up and with one that does not;
//   3. connect-to-first-byte time, beside a plain blocking connect and read.
//   links_bench [--mib N] [--seconds S] [--connects N]   (256, 3, 300 unless told)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lintara/testing/peer.h"
#include "tcpclient.h"
#include "udplink.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using lt::CDatagramPeer;
using lt::CPeer;
using lt::CPlainListener;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    if (v.empty()) {
        return 0.0;
    }
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// ---- 1. TCP receive throughput --------------------------------------------------------------

// Sends nBytes to the first client as fast as the socket takes them, then closes.
std::thread FloodingServer(CPlainListener& server, std::size_t nBytes) {
    return std::thread([&server, nBytes] {
        CPeer client = server.Accept();
        const std::string block(256 * 1024, 's');
        std::size_t nSent = 0;
        while (nSent < nBytes && client.IsOpen()) {
            const std::size_t n = std::min(block.size(), nBytes - nSent);
            if (!client.SendAll(block.substr(0, n))) {
                break;
            }
            nSent += n;
        }
    });
}

struct CCounter {
    std::atomic<std::size_t> nBytes{0};
    std::atomic<bool> bEnded{false};
};

// MB/s of the link at nChunk bytes a report; 0 when the bytes did not all arrive.
double LinkReceiveRate(std::size_t nBytes, int nChunk) {
    CPlainListener server;
    if (!server.OpenOn("127.0.0.1", 4)) {
        return 0;
    }
    std::thread sender = FloodingServer(server, nBytes);
    CCounter counter;
    CTcpClientLink link;
    link.m_pOwner = &counter;
    link.m_nChunkBytes = nChunk;
    link.m_pfnOnReceive = [](void* p, CTcpClientLink*, const char*, int n) {
        static_cast<CCounter*>(p)->nBytes.fetch_add(static_cast<std::size_t>(n),
                                                    std::memory_order_relaxed);
    };
    link.m_pfnOnClosed = [](void* p, CTcpClientLink*) { static_cast<CCounter*>(p)->bEnded = true; };
    link.m_pfnOnConnectFailed = [](void* p, CTcpClientLink*, const LinkFailure&) {
        static_cast<CCounter*>(p)->bEnded = true;
    };
    const auto t0 = Clock::now();
    link.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port()), 10s);
    while (!counter.bEnded.load()) {
        std::this_thread::sleep_for(200us);
    }
    const double dSeconds = SecondsSince(t0);
    link.Close();
    sender.join();
    return counter.nBytes.load() == nBytes ? static_cast<double>(nBytes) / 1e6 / dSeconds : 0;
}

// MB/s of a plain blocking socket reading nRead bytes a call.
double PlainReceiveRate(std::size_t nBytes, std::size_t nRead) {
    CPlainListener server;
    if (!server.OpenOn("127.0.0.1", 4)) {
        return 0;
    }
    std::thread sender = FloodingServer(server, nBytes);
    const auto t0 = Clock::now();
    CPeer peer = CPeer::ConnectIp("127.0.0.1", server.Port());
    std::vector<char> buffer(nRead);
    std::size_t nGot = 0;
    for (;;) {
        const long n = lt::ReceiveSome(peer.Fd(), buffer.data(), buffer.size(), false);
        if (n <= 0) {
            break;
        }
        nGot += static_cast<std::size_t>(n);
    }
    const double dSeconds = SecondsSince(t0);
    sender.join();
    return nGot == nBytes ? static_cast<double>(nBytes) / 1e6 / dSeconds : 0;
}

void TcpThroughput(std::size_t nMiB) {
    const std::size_t nBytes = nMiB << 20;
    std::printf(
        "TCP client link: %zu MiB from a loopback server sending as fast as it can "
        "(median of 3 runs, link and plain reader alternating)\n",
        nMiB);
    for (int nChunk : {CTcpClientLink::kDefaultChunkBytes, CTcpClientLink::kMaxChunkBytes}) {
        std::vector<double> link, plain;
        for (int i = 0; i < 3; ++i) {
            link.push_back(LinkReceiveRate(nBytes, nChunk));
            plain.push_back(PlainReceiveRate(nBytes, static_cast<std::size_t>(nChunk)));
        }
        const double dLink = Median(link), dPlain = Median(plain);
        std::printf(
            "  %5d-byte reads: link %8.1f MB/s, plain blocking reader %8.1f MB/s, "
            "ratio %.2f (reference 0.8)\n",
            nChunk, dLink, dPlain, dPlain > 0 ? dLink / dPlain : 0.0);
    }
    std::printf(
        "  floor: the plain reader at 65536-byte reads (the system's copy over "
        "loopback); worst case: 1024-byte reports, a read and a callback each (the "
        "wait only when the socket runs dry)\n");
}

// ---- 2. UDP under 100,000 datagrams/s -------------------------------------------------------

struct CUdpCounter {
    std::atomic<std::uint64_t> nGot{0};
    std::chrono::microseconds cost{0};
};

void BusyFor(std::chrono::microseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
    }
}

void UdpRun(const char* pszName, std::chrono::microseconds ownerCost, double dSeconds) {
    constexpr int kSources = 8;
    constexpr int kRate = 100000;
    CUdpCounter counter;
    counter.cost = ownerCost;
    CUdpLink link;
    link.m_pOwner = &counter;
    link.m_pfnOnReceive = [](void* p, CUdpLink*, const netplat::Address&, const char*, int) {
        auto* c = static_cast<CUdpCounter*>(p);
        if (c->cost.count() > 0) {
            BusyFor(c->cost);
        }
        c->nGot.fetch_add(1, std::memory_order_relaxed);
    };
    if (link.Open(0, netplat::Family::kIpv6) != 1) {
        std::printf("  open failed\n");
        return;
    }
    std::vector<std::unique_ptr<CDatagramPeer>> sources;
    for (int i = 0; i < kSources; ++i) {
        sources.push_back(std::make_unique<CDatagramPeer>());
        sources.back()->Open(i % 2 == 0 ? "127.0.0.1" : "::1");
    }
    const std::string payload(64, 'u');
    // Paced in 1 ms steps: each step sends what the rate owes by then.
    std::uint64_t nSent = 0, nFailed = 0;
    const auto t0 = Clock::now();
    const auto until =
        t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dSeconds));
    for (int n = 0; Clock::now() < until; ++n) {
        const auto owed = static_cast<std::uint64_t>(SecondsSince(t0) * kRate);
        while (nSent + nFailed < owed) {
            const std::size_t i = (nSent + nFailed) % kSources;
            if (sources[i]->SendTo(i % 2 == 0 ? "127.0.0.1" : "::1", link.BoundPort(), payload)) {
                ++nSent;
            } else {
                ++nFailed;
            }
        }
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(n + 1));
    }
    const double dSent = SecondsSince(t0);
    // The system's count arrives with the next datagram it keeps: once what waits has been
    // taken, one last datagram, sent until it is taken.
    for (std::uint64_t nSeen = ~0ull; nSeen != link.Received();) {
        nSeen = link.Received();
        std::this_thread::sleep_for(20ms);
    }
    CDatagramPeer last;
    last.Open("127.0.0.1");
    const std::uint64_t nBefore = link.Received();
    for (int i = 0; i < 2000 && link.Received() == nBefore; ++i) {
        nSent += last.SendTo("127.0.0.1", link.BoundPort(), "x") ? 1 : 0;
        std::this_thread::sleep_for(1ms);
    }
    const std::uint64_t nReceived = link.Received();
    const long long nDropped = link.SystemDropped();
    link.Close();
    std::printf(
        "  %-40s sent %8llu at %7.0f/s, received %8llu, dropped by the system %8s, "
        "unaccounted %lld\n",
        pszName, static_cast<unsigned long long>(nSent), static_cast<double>(nSent) / dSent,
        static_cast<unsigned long long>(nReceived),
        nDropped >= 0 ? std::to_string(nDropped).c_str() : "(not told)",
        nDropped >= 0 ? static_cast<long long>(nSent) - static_cast<long long>(nReceived) - nDropped
                      : 0LL);
}

// A plain non-blocking reader of the same stream: what the system delivers to a thread that
// does nothing else.
void UdpPlain(double dSeconds) {
    CDatagramPeer sink;
    sink.Open("127.0.0.1");
    CDatagramPeer source;
    source.Open("127.0.0.1");
    std::atomic<bool> bDone{false};
    std::atomic<std::uint64_t> nGot{0};
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        std::string strFrom;
        int nPort = 0;
        while (lt::ReceiveFromText(sink.Handle(), buffer.data(), buffer.size(), &strFrom, &nPort) >=
                   0 &&
               !bDone.load()) {
            nGot.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const std::string payload(64, 'u');
    std::uint64_t nSent = 0;
    const auto t0 = Clock::now();
    for (int n = 0; SecondsSince(t0) < dSeconds; ++n) {
        const auto owed = static_cast<std::uint64_t>(SecondsSince(t0) * 100000);
        while (nSent < owed) {
            nSent += source.SendTo("127.0.0.1", sink.Port(), payload) ? 1 : 0;
        }
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(n + 1));
    }
    std::this_thread::sleep_for(100ms);
    bDone = true;
    source.SendTo("127.0.0.1", sink.Port(), "end");
    reader.join();
    std::printf("  %-40s sent %8llu, received %8llu\n", "plain blocking reader (reference)",
                static_cast<unsigned long long>(nSent),
                static_cast<unsigned long long>(nGot.load()));
}

void UdpFlood(double dSeconds) {
    std::printf(
        "UDP link: 100,000 datagrams/s of 64 bytes from 8 sources (IPv4 and IPv6) for "
        "%.0f s\n",
        dSeconds);
    UdpRun("owner that keeps up", 0us, dSeconds);
    UdpRun("owner that takes 20 us a datagram", 20us, dSeconds);
    UdpPlain(dSeconds);
    std::printf(
        "  floor: the plain reader's count (the system's cost per datagram); worst "
        "case: an owner slower than the arrivals, where the socket's buffer bounds "
        "what waits and the system drops and counts the rest\n");
}

// ---- 3. connect to first byte ---------------------------------------------------------------

// Accepts each client and sends it one byte at once.
class CGreeter {
public:
    explicit CGreeter(const char* pszIp) : m_strIp(pszIp) {
        m_bOpen = m_server.OpenOn(pszIp, 64);
        m_thread = std::thread([this] {
            for (;;) {
                CPeer c = m_server.Accept();
                if (m_bStop.load() || !c.IsOpen()) {
                    return;
                }
                c.SendAll("!");
                m_held.push_back(std::move(c));
                if (m_held.size() > 32) {
                    m_held.erase(m_held.begin());
                }
            }
        });
    }
    ~CGreeter() {
        m_bStop = true;
        CPeer wake = CPeer::ConnectIp(m_strIp.c_str(), m_server.Port());
        m_thread.join();
    }
    bool IsOpen() const { return m_bOpen; }
    int Port() const { return m_server.Port(); }

private:
    std::string m_strIp;
    CPlainListener m_server;
    bool m_bOpen = false;
    std::atomic<bool> m_bStop{false};
    std::vector<CPeer> m_held;
    std::thread m_thread;
};

struct CFirstByte {
    std::atomic<bool> bGot{false};
    std::atomic<bool> bFailed{false};
};

void ConnectToFirstByte(const char* pszIp, int nConnects) {
    CGreeter greeter(pszIp);
    if (!greeter.IsOpen()) {
        std::printf("  greeter on %s failed\n", pszIp);
        return;
    }
    std::printf("Connect to first byte, %s, %d connects each\n", pszIp, nConnects);
    std::vector<double> link, plain;
    for (int i = 0; i < nConnects; ++i) {
        CFirstByte first;
        CTcpClientLink l;
        l.m_pOwner = &first;
        l.m_pfnOnReceive = [](void* p, CTcpClientLink*, const char*, int) {
            static_cast<CFirstByte*>(p)->bGot = true;
        };
        l.m_pfnOnConnectFailed = [](void* p, CTcpClientLink*, const LinkFailure&) {
            static_cast<CFirstByte*>(p)->bFailed = true;
        };
        const auto t0 = Clock::now();
        l.Connect(pszIp, static_cast<std::uint16_t>(greeter.Port()), 10s);
        while (!first.bGot.load() && !first.bFailed.load()) {
            std::this_thread::yield();
        }
        if (first.bGot.load()) {
            link.push_back(SecondsSince(t0) * 1e6);
        }
        l.Close();

        const auto t1 = Clock::now();
        CPeer peer = CPeer::ConnectIp(pszIp, greeter.Port());
        char c = 0;
        if (lt::ReceiveSome(peer.Fd(), &c, 1, false) == 1) {
            plain.push_back(SecondsSince(t1) * 1e6);
        }
    }
    std::printf("  link:  median %7.1f us, p99 %7.1f us, max %7.1f us (%zu of %d)\n", Median(link),
                Percentile(link, 0.99), Percentile(link, 1.0), link.size(), nConnects);
    std::printf(
        "  plain: median %7.1f us, p99 %7.1f us, max %7.1f us (%zu of %d; the floor: a "
        "blocking connect and read on the calling thread)\n",
        Median(plain), Percentile(plain, 0.99), Percentile(plain, 1.0), plain.size(), nConnects);
    std::printf(
        "  the link adds its thread's start and one wake on the way; worst case is the "
        "max above\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t nMiB = 256;
    double dSeconds = 3;
    int nConnects = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mib") == 0) {
            nMiB = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1])));
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            dSeconds = std::max(0.1, std::atof(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--connects") == 0) {
            nConnects = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    TcpThroughput(nMiB);
    UdpFlood(dSeconds);
    ConnectToFirstByte("127.0.0.1", nConnects);
    ConnectToFirstByte("::1", nConnects);
    return 0;
}
