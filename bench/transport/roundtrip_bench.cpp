// roundtrip_bench.cpp - one RF command at a time against a peer on a pseudo-terminal that
// answers as soon as the request is complete. Prints the wall time per command (median, 95th
// percentile) and the CPU time the calling thread spends per command.
//
// The floor is the 10 ms of silence that ends an answer.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "corvane/transport/transport.h"

namespace {

constexpr int kCommands = 200;
constexpr int kWarmUp = 10;

double threadCpuMs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Answers every complete RF request (A5 02 LEN ... 03, LEN + 3 bytes) with a fixed answer.
void peer(int master, const std::atomic<bool>& stop) {
    const std::uint8_t answer[] = {0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03};
    std::vector<std::uint8_t> pending;
    while (!stop.load()) {
        struct pollfd pfd {
            master, POLLIN, 0
        };
        if (::poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        std::uint8_t chunk[512];
        ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0) {
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + n);
        while (pending.size() >= 3 && pending.size() >= static_cast<std::size_t>(pending[2]) + 3) {
            pending.erase(pending.begin(), pending.begin() + pending[2] + 3);
            if (::write(master, answer, sizeof answer) != sizeof answer) {
                std::abort();
            }
        }
    }
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    char dir[] = "/tmp/corvane-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        return 1;
    }
    const std::string com4 = std::string(dir) + "/COM4";
    if (::symlink(name, com4.c_str()) != 0) {
        return 1;
    }
    ::setenv("CORVANE_DEVICE_DIR", dir, 1);

    std::atomic<bool> stop{false};
    std::thread answering(peer, master, std::cref(stop));

    if (ModulePort_open(4, 115200) != 1) {
        std::fprintf(stderr, "cannot open COM4 on %s\n", name);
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
        const std::int32_t result = RfModule_transceive(4, 0x40, &payload, 1, answer);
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
    ModulePort_close(4);
    stop.store(true);
    answering.join();
    ::unlink(com4.c_str());
    ::rmdir(dir);
    ::close(master);
    ::close(slave);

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
