// roundtrip_bench.cpp - card-module commands and a 1D scan through the library against the
// terminal simulator, which sends at the line's speed (10 bit times per byte). Prints, for a
// MIFARE Classic block read, the library's wall time per command (median, p95) beside a copy of
// the literal polling (read, sleep 10 ms after bytes, stop at the first empty read), the floor
// (both frames' wire time at 115200 baud plus the 10 ms of silence that end an answer) and the
// ratios; then the same for a 28-block ISO/IEC 15693 read sequence and a 1D scan at 9600 baud;
// and the CPU time the calling thread spends per command (the simulator, in a process of its
// own, is not counted). The Windows build runs under wine against the simulator that
// roundtrip_under_wine.py starts; `make bench` prints both.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/transport/bench_simulator.h"
#include "corvane/corvane.h"
#include "corvane/testing/pty_devices.h"
#include "corvane/transport/transport.h"

namespace {

using corvane::testing::threadCpuMs;
using corvane::testing::threadWakes;

constexpr int kBlockReads = 200;
constexpr int kSequences = 5;
constexpr int kTagBlocks = 28;
constexpr int kScans = 20;
constexpr int kWarmUp = 5;
constexpr char kBarcode[] = "4006381333931";

double byteMs(int baud) {
    return 10.0 * 1000.0 / baud;
}

// Wire time of both frames and the silence that ends the answer.
double floorMs(int requestBytes, int answerBytes, int baud) {
    return (requestBytes + answerBytes) * byteMs(baud) + 10.0;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[index];
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

struct Timed {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> wakes;
    int failed = 0;
};

// Runs `call` (true on a good answer) and records its wall and calling-thread CPU time and the
// number of times the thread slept and woke.
void measure(Timed& into, const std::function<bool()>& call) {
    const auto start = std::chrono::steady_clock::now();
    const long wakesStart = threadWakes();
    const double cpuStart = threadCpuMs();
    const bool good = call();
    const double cpuEnd = threadCpuMs();
    const long wakesEnd = threadWakes();
    const auto end = std::chrono::steady_clock::now();
    into.wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    into.cpu.push_back(cpuEnd - cpuStart);
    into.wakes.push_back(static_cast<double>(wakesEnd - wakesStart));
    into.failed += good ? 0 : 1;
}

// The literal polling of one RF exchange, kept as the reference: up to 100 reads that never
// wait, a 10 ms sleep after each one (also after one that brought bytes), and the end at the
// first empty read once bytes have come. True when a valid answer with status 0 came.
bool literalExchange(std::uint8_t command, const std::vector<std::uint8_t>& data) {
    std::uint8_t frame[kAnswerSize] = {0xA5, 0x02, static_cast<std::uint8_t>(data.size() + 3),
                                       command};
    std::memcpy(frame + 4, data.data(), data.size());
    const int n = static_cast<int>(data.size());
    frame[4 + n] = static_cast<std::uint8_t>(Frame_bcc(frame, 2, 4 + n));
    frame[5 + n] = 0x03;
    if (ModulePort_write(kModulePort, frame, n + 6) == 0) {
        return false;
    }
    std::uint8_t answer[kAnswerSize] = {};
    std::uint8_t scratch[kAnswerSize];
    int count = 0;
    for (int poll = 0; poll < 100; ++poll) {
        const std::int32_t got = ModulePort_read(kModulePort, scratch, 255);
        if (got > 0) {
            const int keep = std::min(got, kAnswerSize - count);
            std::memcpy(answer + count, scratch, static_cast<std::size_t>(keep));
            count += keep;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (count > 0) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return count >= 7 && answer[0] == 0xA5 && answer[1] == 0x02 && answer[4] == 0x00 &&
           Frame_bcc(answer, 2, count - 2) == answer[count - 2];
}

void printRow(const char* what, const Timed& t, double floor) {
    const double median = percentile(t.wall, 0.5);
    std::printf("  %-34s median %7.3f ms  p95 %7.3f ms  (%.2f x floor)%s\n", what, median,
                percentile(t.wall, 0.95), median / floor,
                t.failed != 0 ? "  SOME ANSWERS FAILED" : "");
}

void printTargets(const Timed& library, double floor) {
    const double median = percentile(library.wall, 0.5);
    const double cpu = mean(library.cpu);
    std::printf(
        "  target median <= floor + 1 ms (%.3f ms): %s; CPU per command %.4f ms (p95 "
        "%.4f ms), target <= 0.5 ms: %s; ",
        floor + 1.0, median <= floor + 1.0 ? "met" : "MISSED", cpu, percentile(library.cpu, 0.95),
        cpu <= 0.5 ? "met" : "MISSED");
    if (threadWakes() < 0) {
        std::printf("wakes not counted here\n");
    } else {
        std::printf("%.1f wakes per command\n", mean(library.wakes));
    }
}

}  // namespace

int main() {
    corvane::bench::BenchSimulator sim;
    std::string error;
    if (!sim.start({"classic1k.card", "iso15693.card"}, kBarcode, error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    std::uint8_t response[252];
    int failures = 0;
    std::printf(
        "CPU per command: the calling thread's CPU time (%s, user and system) across the call; "
        "the simulator runs in a process of its own. Wakes: the thread's voluntary context "
        "switches across the call\n",
        corvane::testing::threadCpuClock());

    // ---- MIFARE Classic block read, sector 1 authenticated with its key A
    if (RF_ISO14443A_init() != 1 || RF_ISO14443A_request(0, response) != 0 ||
        RF_ISO14443A_anticoll(response) != 0) {
        std::fprintf(stderr, "no card: %s\n", sim.log().c_str());
        return 1;
    }
    const std::vector<std::uint8_t> uid(response + 1, response + 1 + response[0]);
    const std::uint8_t keyA[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    if (RF_ISO14443A_select(uid.data(), static_cast<std::int32_t>(uid.size()), response) != 0 ||
        RF_ISO14443A_authentication(0, 4, keyA, 6) != 0) {
        std::fprintf(stderr, "no session: %s\n", sim.log().c_str());
        return 1;
    }
    Timed library;
    Timed literal;
    int answerBytes = 0;
    for (int i = 0; i < kWarmUp + kBlockReads; ++i) {
        Timed& lib = library;
        Timed& ref = literal;
        Timed scratchLib;
        Timed scratchRef;
        measure(i < kWarmUp ? scratchLib : lib, [&] {
            const bool good = RF_ISO14443A_read(4, response) == 0 && response[0] == 16;
            answerBytes = response[0] + 7;
            return good;
        });
        measure(i < kWarmUp ? scratchRef : ref, [] { return literalExchange(0x46, {0x04}); });
    }
    const double blockFloor = floorMs(7, answerBytes, 115200);
    std::printf("MIFARE Classic block read over the paced simulator, %d commands each\n",
                kBlockReads);
    std::printf("  floor: (7 + %d bytes) x %.4f ms + 10 ms silence = %.3f ms\n", answerBytes,
                byteMs(115200), blockFloor);
    printRow("this library", library, blockFloor);
    printRow("literal sleep-then-read reference", literal, blockFloor);
    std::printf("  library / reference median: %.2f\n",
                percentile(library.wall, 0.5) / percentile(literal.wall, 0.5));
    printTargets(library, blockFloor);
    failures += library.failed + literal.failed;
    RF_ISO14443A_free();

    // ---- ISO/IEC 15693: the tag's 28 blocks, one read each
    if (RF_ISO15693_init() != 1) {
        std::fprintf(stderr, "no card module\n");
        return 1;
    }
    Timed sequence;
    Timed sequenceLiteral;
    Timed perRead;
    int tagAnswerBytes = 0;
    for (int s = 0; s < kSequences + 1; ++s) {
        Timed scratch;
        Timed& into = s == 0 ? scratch : sequence;
        measure(into, [&] {
            bool good = true;
            for (int block = 0; block < kTagBlocks; ++block) {
                measure(s == 0 ? scratch : perRead, [&] {
                    const bool ok = RF_ISO15693_read_sm(0, nullptr, 0, block, 1, response) == 0 &&
                                    response[0] == 4;
                    tagAnswerBytes = response[0] + 8;
                    return ok;
                });
                good = good && perRead.failed == 0;
            }
            return good;
        });
        measure(s == 0 ? scratch : sequenceLiteral, [] {
            bool good = true;
            for (int block = 0; block < kTagBlocks; ++block) {
                good =
                    literalExchange(0xA2, {0x00, static_cast<std::uint8_t>(block), 0x01}) && good;
            }
            return good;
        });
    }
    const double tagFloor = kTagBlocks * floorMs(9, tagAnswerBytes, 115200);
    std::printf("ISO/IEC 15693 read of %d blocks, one command each, %d sequences\n", kTagBlocks,
                kSequences);
    std::printf("  floor: %d x ((9 + %d bytes) x %.4f ms + 10 ms) = %.3f ms\n", kTagBlocks,
                tagAnswerBytes, byteMs(115200), tagFloor);
    printRow("this library", sequence, tagFloor);
    printRow("literal sleep-then-read reference", sequenceLiteral, tagFloor);
    std::printf("  library / reference median: %.2f\n",
                percentile(sequence.wall, 0.5) / percentile(sequenceLiteral.wall, 0.5));
    printTargets(perRead, tagFloor / kTagBlocks);
    failures += sequence.failed + sequenceLiteral.failed;
    RF_ISO15693_free();

    // ---- 1D scan at 9600 baud
    if (Barcode1D_init() != 1) {
        std::fprintf(stderr, "no barcode engine port\n");
        return 1;
    }
    static std::uint8_t code[25500];
    const int codeBytes = static_cast<int>(std::strlen(kBarcode)) + 1;  // and CR
    Timed scans;
    for (int i = 0; i < kWarmUp + kScans; ++i) {
        Timed scratch;
        measure(i < kWarmUp ? scratch : scans, [&] { return Barcode1D_scan(code) == codeBytes; });
    }
    const double scanFloor = floorMs(0, codeBytes, 9600);
    std::printf("1D scan of a %d-byte code at 9600 baud, %d scans\n", codeBytes, kScans);
    std::printf("  floor: %d bytes x %.4f ms + 10 ms silence = %.3f ms\n", codeBytes, byteMs(9600),
                scanFloor);
    printRow("this library", scans, scanFloor);
    printTargets(scans, scanFloor);
    failures += scans.failed;
    Barcode1D_free();

    return failures == 0 ? 0 : 1;
}
