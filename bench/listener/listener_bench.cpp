// listener_bench.cpp - figures for the connection server: Close mode 1 with many clients,
// 1000 clients answered at once, and receive throughput beside a plain poll echo server.
//   listener_bench [--mib N]    N MiB from each of the 50 senders (8 unless told)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lintara/testing/peer.h"
#include "tcpcustom.h"
#include "tcplistener.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Reads the steady clock, so an adjustment of the system time during a run can't distort a figure.
// The result keeps its fraction: 1500 microseconds give 1.5.
double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// ---- peers ----------------------------------------------------------------------------------

using lt::CPeer;
using Peers = std::vector<CPeer>;

// ---- the owner of the listener --------------------------------------------------------------

struct CChunk {
    CTcpCustom* pClient;
    std::uint64_t nSerial;
};

// Counts what the listener's callbacks report and, on request, queues chunks for another thread to
// answer. The counters are atomic because the callbacks and the waiting benchmark thread use them
// at the same time; m_mtx guards the queue. The listener holds a plain pointer to this object, so
// the benchmarks declare the owner before the server, which makes it the last of the two to be
// destroyed.
class COwner {
public:
    void Attach(CTcpListener& server) {
        server.m_pOwner = this;
        // The callbacks are plain function pointers, so these lambdas can capture nothing and get
        // the owner back from the void pointer set above.
        server.m_pfnOnConnect = [](void* o, CTcpCustom*) {
            static_cast<COwner*>(o)->m_nConnects.fetch_add(1);
        };
        server.m_pfnOnReceive = [](void* o, CTcpCustom* p, const char*, int n) {
            static_cast<COwner*>(o)->Received(p, n);
        };
    }

    // Connects n clients; the backlog is 1, so keep at most two waiting for the accept.
    Peers ConnectMany(int nPort, int n) {
        Peers fds;
        const int nBase = m_nConnects.load();
        for (int i = 0; i < n; ++i) {
            // Before connect i, i clients have connected, so this waits until at least i - 1 of
            // them are accepted. With nBase 0 and i = 5 it goes on once the count is 4: one may
            // still be waiting, and the new one makes two.
            while (m_nConnects.load() + 1 < nBase + i) {
                std::this_thread::sleep_for(20us);
            }
            CPeer peer = CPeer::Connect(nPort);
            if (!peer.IsOpen()) {
                std::printf("  connect %d failed: error %d\n", i, netplat::LastError());
                // The caller gets the peers connected so far, which is why the benchmarks report
                // fds.size() instead of the number they asked for.
                break;
            }
            fds.push_back(std::move(peer));
        }
        return fds;
    }

    // Each peer sends one byte; returns when all have arrived, so every client is registered
    // and its receive thread runs.
    bool AllRunning(const Peers& fds) {
        // The base is read before the first send, because chunks may be counted while the loop is
        // still sending. One byte can't be split, and bytes of different connections can't merge,
        // so n peers add exactly n chunks.
        const std::uint64_t nBase = m_nChunks.load();
        for (const CPeer& peer : fds) {
            peer.SendAll(".");
        }
        auto until = Clock::now() + 30s;
        while (m_nChunks.load() < nBase + fds.size() && Clock::now() < until) {
            std::this_thread::sleep_for(100us);
        }
        return m_nChunks.load() >= nBase + fds.size();
    }

    void KeepChunks(bool bKeep) { m_bKeep.store(bKeep); }

    // Takes the oldest chunk, waiting up to `wait` for one; 0ms makes it a mere look at the queue.
    // On false *pChunk is left as it was.
    bool NextChunk(CChunk* pChunk, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(m_mtx);
        if (!m_cv.wait_for(lock, wait, [this] { return !m_queue.empty(); })) {
            return false;
        }
        *pChunk = m_queue.front();
        m_queue.pop_front();
        return true;
    }

    std::uint64_t Bytes() const { return m_nBytes.load(); }
    std::uint64_t Chunks() const { return m_nChunks.load(); }

private:
    void Received(CTcpCustom* p, int n) {
        // Relaxed order is enough, since these are bare counts and no other data is published
        // through them. The queued chunks are handed over under the mutex.
        m_nBytes.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
        m_nChunks.fetch_add(1, std::memory_order_relaxed);
        if (m_bKeep.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_queue.push_back({p, p->m_nSerial});
            m_cv.notify_one();
        }
    }

    std::atomic<int> m_nConnects{0};
    std::atomic<std::uint64_t> m_nBytes{0};
    std::atomic<std::uint64_t> m_nChunks{0};
    std::atomic<bool> m_bKeep{false};
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<CChunk> m_queue;
};

// ---- 1: Close mode 1 with many clients ------------------------------------------------------

void BenchClose(int nClients) {
    // Each run has a new owner and a new listener, so no count or client carries over from the run
    // before.
    for (int nRun = 1; nRun <= 3; ++nRun) {
        COwner owner;
        CTcpListener server;
        owner.Attach(server);
        if (server.Open() != 1) {
            std::printf("  open failed\n");
            return;
        }
        Peers fds = owner.ConnectMany(lt::LocalPortOf(server.m_sockListen), nClients);
        bool bRunning = owner.AllRunning(fds);
        auto t0 = Clock::now();
        // The peers are still open here, so Close meets the full set of connected clients. They
        // are dropped after the clock has stopped.
        int nResult = server.Close(1, L"");
        double ms = MsSince(t0);
        std::printf("  %4d clients, run %d: Close mode 1 took %7.2f ms (result %d%s)\n",
                    static_cast<int>(fds.size()), nRun, ms, nResult,
                    bRunning ? "" : ", NOT ALL RUNNING");
        fds.clear();
    }
}

// ---- 2: 1000 clients answered at once -------------------------------------------------------

void BenchHeld(int nClients) {
    COwner owner;
    CTcpListener server;
    owner.Attach(server);
    if (server.Open() != 1) {
        std::printf("  open failed\n");
        return;
    }
    auto tConnect = Clock::now();
    Peers fds = owner.ConnectMany(lt::LocalPortOf(server.m_sockListen), nClients);
    bool bRunning = owner.AllRunning(fds);
    std::printf("  %d clients connected and running in %.1f ms%s\n", static_cast<int>(fds.size()),
                MsSince(tConnect), bRunning ? "" : " (NOT ALL RUNNING)");

    // Every peer sends one message; the owner answers each chunk through SendToClient while a
    // reader collects the answers on the peers' side.
    owner.KeepChunks(true);
    const std::uint64_t nChunksBefore = owner.Chunks();
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < fds.size(); ++i) {
        fds[i].SendAll("ping " + std::to_string(i));
    }
    // The owner answers on the thread that opened the listener; a reader thread collects the
    // answers on the peers' side.
    std::atomic<bool> bReaderDone{false};
    std::vector<std::size_t> got(fds.size(), 0);
    std::size_t nComplete = 0;
    double ms = 0;
    std::thread readerThread([&] {
        std::vector<lt::CPeerWait> waits;
        for (const CPeer& peer : fds) {
            waits.push_back({&peer});
        }
        auto until = Clock::now() + 30s;
        while (nComplete < fds.size() && Clock::now() < until) {
            if (!lt::WaitAny(waits, 100)) {
                continue;
            }
            for (std::size_t i = 0; i < waits.size(); ++i) {
                if (waits[i].nReady & lt::kReadable) {
                    char buf[64];
                    long r = fds[i].ReceiveNow(buf, sizeof buf);
                    if (r > 0) {
                        bool bWas = got[i] >= 7;
                        got[i] += static_cast<std::size_t>(r);
                        nComplete += !bWas && got[i] >= 7 ? 1 : 0;
                    }
                }
            }
        }
        ms = MsSince(t0);
        bReaderDone.store(true);
    });

    std::size_t nAnswered = 0, nRefused = 0;
    CChunk chunk;
    while (!bReaderDone.load() || owner.NextChunk(&chunk, 0ms)) {
        if (owner.NextChunk(&chunk, 10ms)) {
            if (server.SendToClient(chunk.pClient, chunk.nSerial, "recv ok", 7) == 1) {
                ++nAnswered;
            } else {
                ++nRefused;
            }
        }
    }
    readerThread.join();
    owner.KeepChunks(false);
    std::size_t nBytes = 0;
    for (std::size_t n : got) {
        nBytes += n;
    }
    const std::uint64_t nChunks = owner.Chunks() - nChunksBefore;
    std::printf(
        "  %d messages in %llu chunks, %zu answered (%zu refused), %zu of %d peers got "
        "their reply, %zu reply bytes (expected %llu): %s, round took %.1f ms\n",
        static_cast<int>(fds.size()), static_cast<unsigned long long>(nChunks), nAnswered, nRefused,
        nComplete, static_cast<int>(fds.size()), nBytes,
        7 * static_cast<unsigned long long>(nChunks),
        nComplete == fds.size() && nBytes == 7 * nChunks ? "nothing lost" : "LOST", ms);
    server.Close(1, L"");
    fds.clear();
}

// ---- 3: receive throughput ------------------------------------------------------------------

constexpr int kSenders = 50;
// What each sender sends: 8 MiB unless told (--mib N).
std::size_t g_nBytesPerSender = 8u << 20;

// Each peer sends its share as fast as the server takes it and reads whatever comes back,
// so an echoing server is never stalled by its peers.
void RunSenders(const Peers& fds, bool bEcho) {
    std::vector<std::thread> threads;
    for (const CPeer& peer : fds) {
        threads.emplace_back([&peer, bEcho] {
            std::vector<char> block(std::size_t{64} * 1024, 'q');
            std::size_t nSent = 0, nBack = 0;
            while (nSent < g_nBytesPerSender || (bEcho && nBack < g_nBytesPerSender)) {
                const unsigned nReady = peer.WaitReady(
                    lt::kReadable | (nSent < g_nBytesPerSender ? lt::kWritable : 0u), 1000);
                if (nReady == 0) {
                    continue;
                }
                if (nReady & lt::kReadable) {
                    char buf[65536];
                    long r = peer.ReceiveNow(buf, sizeof buf);
                    if (r == 0 || r == lt::kFailed) {
                        break;
                    }
                    nBack += r > 0 ? static_cast<std::size_t>(r) : 0;
                }
                if ((nReady & lt::kWritable) && nSent < g_nBytesPerSender) {
                    std::size_t n = std::min(block.size(), g_nBytesPerSender - nSent);
                    long r = peer.SendNow(block.data(), n);
                    if (r > 0) {
                        nSent += static_cast<std::size_t>(r);
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

// One measurement. MBps counts in units of 1 << 20 bytes: 400 MiB in 2000 ms give 200. Both rates
// divide by ms, which must not be zero.
struct CRate {
    double ms;
    std::uint64_t nBytes;
    std::uint64_t nChunks;
    double MBps() const { return static_cast<double>(nBytes) / (1 << 20) / (ms / 1000.0); }
    double Chunksps() const { return static_cast<double>(nChunks) / (ms / 1000.0); }
};

CRate ListenerThroughput() {
    COwner owner;
    CTcpListener server;
    owner.Attach(server);
    server.Open();
    Peers fds = owner.ConnectMany(lt::LocalPortOf(server.m_sockListen), kSenders);
    owner.AllRunning(fds);
    // Bytes() already holds the single bytes of AllRunning, so they are added to the target. At 8
    // MiB each that is 419430400 + 50; without them the wait would end 50 bytes early.
    const std::uint64_t nTotal = kSenders * g_nBytesPerSender + owner.Bytes();
    auto t0 = Clock::now();
    std::thread senders([&] { RunSenders(fds, false); });
    while (owner.Bytes() < nTotal && MsSince(t0) < 60000) {
        std::this_thread::sleep_for(200us);
    }
    // Braced initialisers run from left to right, so the clock is read before the counters.
    // Subtracting kSenders takes the one byte and one chunk per peer of AllRunning out again.
    CRate rate{MsSince(t0), owner.Bytes() - kSenders, owner.Chunks() - kSenders};
    // The sender threads use fds and expect a receiving server, so they end before Close and
    // before the peers are dropped.
    senders.join();
    server.Close(1, L"");
    fds.clear();
    return rate;
}

// The reference: one thread, one poll over every socket, at most 1024 bytes a receive, every
// byte sent back.
CRate EchoThroughput() {
    lt::CPlainListener listener;
    listener.Open(64);
    const int nPort = listener.Port();
    const std::uint64_t nTotal = kSenders * g_nBytesPerSender;

    struct CConn {
        CPeer peer;
        std::string pending;
    };
    std::vector<CConn> conns;
    Peers fds;
    for (int i = 0; i < kSenders; ++i) {
        // Connecting and accepting in turn keeps the pairs together: conns[i] is the server's end
        // of fds[i].
        fds.push_back(CPeer::Connect(nPort));
        conns.push_back({listener.Accept(), {}});
    }

    auto t0 = Clock::now();
    std::thread senders([&] { RunSenders(fds, true); });
    std::uint64_t nBytes = 0, nChunks = 0;
    std::vector<lt::CPeerWait> waits(conns.size());
    // Counts bytes received, not echoed, so some echoes may still be pending when the loop ends.
    while (nBytes < nTotal && MsSince(t0) < 60000) {
        for (std::size_t i = 0; i < conns.size(); ++i) {
            // Built anew on each pass, because the wish for writability depends on whether this
            // connection has unsent echo at that moment.
            waits[i] = {&conns[i].peer,
                        lt::kReadable | (conns[i].pending.empty() ? 0u : lt::kWritable)};
        }
        if (!lt::WaitAny(waits, 100)) {
            continue;
        }
        for (std::size_t i = 0; i < conns.size(); ++i) {
            CConn& c = conns[i];
            // Old echo goes out before new data is read, which keeps the bytes in order and often
            // empties `pending` for the direct send below.
            if (waits[i].nReady & lt::kWritable) {
                long r = c.peer.SendNow(c.pending.data(), c.pending.size());
                if (r > 0) {
                    c.pending.erase(0, static_cast<std::size_t>(r));
                }
            }
            if (waits[i].nReady & lt::kReadable) {
                char buf[1024];
                long r = c.peer.ReceiveNow(buf, sizeof buf);
                if (r > 0) {
                    nBytes += static_cast<std::uint64_t>(r);
                    ++nChunks;
                    // A direct send is allowed only with nothing pending; otherwise the new bytes
                    // would overtake older ones.
                    if (c.pending.empty()) {
                        long w = c.peer.SendNow(buf, static_cast<std::size_t>(r));
                        if (w < r) {
                            // Keeps what the socket didn't take. With r = 1024 and w = 600 the
                            // last 424 bytes wait; a negative w counts as 0, so the whole chunk
                            // waits.
                            c.pending.append(buf + std::max<long>(w, 0), buf + r);
                        }
                    } else {
                        c.pending.append(buf, static_cast<std::size_t>(r));
                    }
                }
            }
        }
    }
    // Taken before the remaining echoes are flushed, so that work is not part of the time.
    CRate rate{MsSince(t0), nBytes, nChunks};
    // Let the peers have their last echoes before they go.
    auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
        bool bPending = false;
        for (CConn& c : conns) {
            if (!c.pending.empty()) {
                bPending = true;
                c.peer.SendAll(c.pending);  // all of it, or the peer is gone
                c.pending.clear();
            }
        }
        if (!bPending) {
            break;
        }
    }
    // Each sender waits for its full share to come back, so this join relies on the flush above.
    // The server's ends stay open until then.
    senders.join();
    conns.clear();
    fds.clear();
    return rate;
}

// Both ends of each connection live in this process, so 1000 clients need about 2000 sockets. Must
// run before the first benchmark.
void RaiseDescriptorLimit() {
    std::printf("descriptor limit: %ld\n", netplat::RaiseDescriptorLimit());
}

}  // namespace

int main(int argc, char** argv) {
    // Options are read in pairs; an unknown pair is skipped, and so is a last option without a
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mib") == 0) {
            // Zero, a negative number or text without a number becomes 1 MiB. Set before any
            // sender thread starts, so the threads can read it without a lock.
            g_nBytesPerSender = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1]))) << 20;
        }
    }
    RaiseDescriptorLimit();

    std::printf("\n[1] Close mode 1 with connected clients (target: under 100 ms for 1000)\n");
    BenchClose(100);
    BenchClose(1000);

    std::printf("\n[2] 1000 clients held at once, each answered through SendToClient\n");
    BenchHeld(1000);

    std::printf("\n[3] receive throughput, %d clients sending %zu MiB each\n", kSenders,
                g_nBytesPerSender >> 20);
    // The two runs follow one another, so they don't compete for the processor.
    CRate listener = ListenerThroughput();
    CRate echo = EchoThroughput();
    std::printf(
        "  listener (thread per client, callback): %9.0f chunks/s %8.1f MiB/s  (%llu "
        "chunks, %.0f ms)\n",
        listener.Chunksps(), listener.MBps(), static_cast<unsigned long long>(listener.nChunks),
        listener.ms);
    std::printf(
        "  reference (one-thread poll echo):       %9.0f chunks/s %8.1f MiB/s  (%llu "
        "chunks, %.0f ms)\n",
        echo.Chunksps(), echo.MBps(), static_cast<unsigned long long>(echo.nChunks), echo.ms);
    std::printf("  ratio listener/reference: %.2f (MiB/s)\n", listener.MBps() / echo.MBps());
    return 0;
}
