// bench_simulator_posix.cpp - the simulator as a child process of the benchmark.
#include "bench/transport/bench_simulator.h"

#include "corvane/testing/simulator_process.h"

namespace corvane::bench {

// Holds the child process out of the header's sight, so users of the header don't need
// simulator_process.h.
struct BenchSimulator::Running {
    corvane::testing::SimulatorProcess process;
};

BenchSimulator::BenchSimulator() : running_(std::make_unique<Running>()) {}
// Defined here, where Running is complete, because unique_ptr must see the whole type to delete
// it.
BenchSimulator::~BenchSimulator() = default;

bool BenchSimulator::start(const std::vector<std::string>& cards, const std::string& barcode,
                           std::string& error) {
    std::vector<std::string> arguments;
    // Each card becomes an option and a path, such as --card and CORVANE_SIM_CARDS/classic1k.card.
    for (const std::string& card : cards) {
        arguments.push_back("--card");
        arguments.push_back(std::string(CORVANE_SIM_CARDS) + "/" + card);
    }
    arguments.push_back("--barcode");
    arguments.push_back(barcode);
    return running_->process.start(CORVANE_SIM_FILE, arguments, error);
}

std::string BenchSimulator::log() const {
    return running_->process.log();
}

}  // namespace corvane::bench
