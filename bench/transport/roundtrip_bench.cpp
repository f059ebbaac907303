// roundtrip_bench.cpp - one RF command at a time against a peer on a pseudo-terminal that
// answers as soon as the request is complete. Prints the wall time per command (median, 95th
// percentile) and the CPU time the calling thread spends per command.
//
// The floor is the 10 ms of silence that ends an answer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "corvane/testing/pty_devices.h"
#include "corvane/transport/transport.h"

namespace {

using corvane::testing::threadCpuMs;

constexpr int kCommands = 200;
constexpr int kWarmUp = 10;

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main() {
    corvane::testing::PtyDevices devices;
    if (!devices.create()) {
        std::perror("pseudo-terminal device directory");
        return 1;
    }
    // Answers every complete request at once with a fixed answer.
    const std::vector<std::uint8_t> answerFrame = {0xA5, 0x02, 0x06, 0x02, 0x00,
                                                   0x12, 0x34, 0x22, 0x03};
    std::atomic<bool> stop{false};
    std::thread answering(corvane::testing::answerEveryRfRequest, devices.master(),
                          std::cref(answerFrame), std::cref(stop));

    if (ModulePort_open(kModulePort, kCardModuleBaud) != 1) {
        std::fprintf(stderr, "cannot open COM4 in %s\n", devices.dir().c_str());
        stop.store(true);
        answering.join();
        return 1;
    }
    const std::uint8_t payload = 0x26;
    std::uint8_t answer[kAnswerSize];
    std::vector<double> wall;
    std::vector<double> cpu;
    int accepted = 0;
    for (int i = 0; i < kWarmUp + kCommands; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        const std::int32_t result = RfModule_transceive(kModulePort, 0x40, &payload, 1, answer);
        const double cpuEnd = threadCpuMs();
        const auto end = std::chrono::steady_clock::now();
        if (i < kWarmUp) {
            continue;
        }
        if (result == 9) {
            ++accepted;
        }
        wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpu.push_back(cpuEnd - cpuStart);
    }
    ModulePort_close(kModulePort);
    stop.store(true);
    answering.join();

    double cpuTotal = 0;
    for (double c : cpu) {
        cpuTotal += c;
    }
    std::printf("RF round trip over a pseudo-terminal, %d commands (%d answers accepted)\n",
                kCommands, accepted);
    std::printf("  wall per command: median %.3f ms, p95 %.3f ms, max %.3f ms (floor 10 ms)\n",
                percentile(wall, 0.5), percentile(wall, 0.95), percentile(wall, 1.0));
    std::printf("  caller CPU per command: mean %.4f ms, p95 %.4f ms\n",
                cpuTotal / static_cast<double>(cpu.size()), percentile(cpu, 0.95));
    std::printf("  targets: median within 12 ms, CPU under 0.5 ms\n");
    return accepted == kCommands ? 0 : 1;
}
