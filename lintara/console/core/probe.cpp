// probe.cpp - the benchmark's observation hook.
#include "probe.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "lintara/platform/host.h"
#include "recv_log.h"

namespace {
std::atomic<std::uint64_t> s_nReceived{0};

bool ReadEnabled() {
    const char* p = std::getenv("LINTARA_PROBE");
    return p != nullptr && *p != '\0' && *p != '0';
}
}  // namespace

bool ProbeEnabled() {
    static const bool s_bEnabled = ReadEnabled();
    return s_bEnabled;
}

void ProbeCountReceived() {
    if (ProbeEnabled()) {
        s_nReceived.fetch_add(1, std::memory_order_relaxed);
    }
}

std::uint64_t ProbeReceived() {
    return s_nReceived.load(std::memory_order_relaxed);
}

void ProbeInput(long nTimestamp) {
    if (!ProbeEnabled() || nTimestamp == 0) {
        return;
    }
    // The X server stamps events with its monotonic clock in milliseconds, truncated to
    // 32 bits.
    const std::uint32_t nNow = hostplat::MonotonicMilliseconds();
    const auto nDelay = static_cast<std::int32_t>(nNow - static_cast<std::uint32_t>(nTimestamp));
    std::fprintf(stderr, "lintara-probe: input %d\n", static_cast<int>(nDelay));
}

void ProbeDrawn(std::int64_t nArrivalMs) {
    const std::int64_t nNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    std::fprintf(stderr, "lintara-probe: drawn %lld\n", static_cast<long long>(nNow - nArrivalMs));
}

void ProbeShown(std::size_t nRows, std::uint64_t nDropped) {
    std::fprintf(stderr, "lintara-probe: shown %zu received %llu dropped %llu\n", nRows,
                 static_cast<unsigned long long>(ProbeReceived()),
                 static_cast<unsigned long long>(nDropped));
}

void ProbeRepeat(std::uint64_t nSends, std::uint64_t nFailures) {
    std::fprintf(stderr, "lintara-probe: repeat %llu failed %llu\n",
                 static_cast<unsigned long long>(nSends),
                 static_cast<unsigned long long>(nFailures));
}

void ProbeTick(std::size_t nRows, std::uint64_t nDropped, std::uint64_t nSends,
               std::uint64_t nFailures) {
    static std::size_t s_nLastRows = SIZE_MAX;
    static std::uint64_t s_nLastReceived = UINT64_MAX;
    static std::uint64_t s_nLastRepeats = 0;
    if (nRows != s_nLastRows || ProbeReceived() != s_nLastReceived) {
        s_nLastRows = nRows;
        s_nLastReceived = ProbeReceived();
        ProbeShown(nRows, nDropped);
    }
    if (nSends + nFailures != s_nLastRepeats) {
        s_nLastRepeats = nSends + nFailures;
        ProbeRepeat(nSends, nFailures);
    }
}

void CDrawnProbe::Drawn(const CRowStore& rows, std::size_t n, std::size_t nShown) {
    if (!ProbeEnabled() || n + 1 != nShown) {
        return;
    }
    const std::uint64_t nRow = rows.DroppedCount() + n;
    if (nRow == m_nLastRow) {
        return;
    }
    if (const std::optional<std::int64_t> arrival = RecvArrivalMs(rows, n)) {
        m_nLastRow = nRow;
        ProbeDrawn(*arrival);
    }
}
