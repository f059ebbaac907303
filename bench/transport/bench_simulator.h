// bench_simulator.h - the paced simulator the round-trip benchmark talks to. The Linux build
// starts it as a child process; the Windows build, under wine, finds it started by
// roundtrip_under_wine.py, which names its folder in CORVANE_DEVICE_DIR and links the prefix's
// COM4 to its pseudo-terminal.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace corvane::bench {

class BenchSimulator {
public:
    BenchSimulator();
    ~BenchSimulator();
    BenchSimulator(const BenchSimulator&) = delete;
    BenchSimulator& operator=(const BenchSimulator&) = delete;

    // The simulator with these card files (of tools/corvane-sim/cards) and barcode, and
    // CORVANE_DEVICE_DIR naming its folder. False with `error` set when there is none.
    bool start(const std::vector<std::string>& cards, const std::string& barcode,
               std::string& error);
    // What it logged, where this process can see it.
    std::string log() const;

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

}  // namespace corvane::bench
