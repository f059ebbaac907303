// bench_simulator_wine.cpp - the simulator that roundtrip_under_wine.py started on the Linux
// side, with the cards and barcode it was told.
#include <cstdlib>

#include "bench/transport/bench_simulator.h"

namespace corvane::bench {

struct BenchSimulator::Running {};

BenchSimulator::BenchSimulator() = default;
BenchSimulator::~BenchSimulator() = default;

bool BenchSimulator::start(const std::vector<std::string>& /*cards*/,
                           const std::string& /*barcode*/, std::string& error) {
    const char* dir = std::getenv("CORVANE_DEVICE_DIR");
    if (dir == nullptr || *dir == '\0') {
        error = "CORVANE_DEVICE_DIR is not set: run this through roundtrip_under_wine.py";
        return false;
    }
    return true;
}

std::string BenchSimulator::log() const {
    return "(the simulator's log is in the folder roundtrip_under_wine.py made)";
}

}  // namespace corvane::bench
