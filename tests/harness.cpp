#include "harness.h"

#include <dlfcn.h>

#include <cstdio>
#include <thread>

namespace e2e {

::testing::AssertionResult Simulator::start(const Options& options) {
    // Unpaced: on a busy machine the simulator's late wakes would leave gaps in an answer that
    // end it after 10 ms, which a module on a real line never does.
    std::vector<std::string> args = {"--no-pacing"};
    for (const auto& c : options.cards) {
        args.push_back("--card");
        args.push_back(std::string(CORVANE_SIM_CARDS) + "/" + c);
    }
    if (!options.barcode.empty()) {
        args.push_back("--barcode");
        args.push_back(options.barcode);
    }
    std::string error;
    if (!process_.start(CORVANE_SIM_FILE, args, error)) {
        return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
}

// The argument from stop() or abandon() is evaluated first, so the process has already been dealt
// with when endedByItself() is asked. The status is returned even after a failure.
int Simulator::ended(int status) {
    if (!process_.endedByItself()) {
        ADD_FAILURE() << "the simulator did not end";
    }
    return status;
}

std::string Simulator::logWith(const std::string& text) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string s = log();
    while (s.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = log();
    }
    // After a timeout this is the last log without the text, so callers must check for it.
    return s;
}

const Corvane& corvane() {
    static const Corvane loaded = [] {
        Corvane c;
        void* lib = ::dlopen(CORVANE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            c.error = std::string("dlopen: ") + ::dlerror();
            return c;
        }
// Misses accumulate: two of them give "missing exports: A B".
#define CORVANE_E2E_LOOKUP(name)                                                       \
    c.name = reinterpret_cast<decltype(c.name)>(::dlsym(lib, #name));                  \
    if (c.name == nullptr) {                                                           \
        c.error += std::string(c.error.empty() ? "missing exports:" : "") + " " #name; \
    }
        CORVANE_E2E_FUNCTIONS(CORVANE_E2E_LOOKUP)
#undef CORVANE_E2E_LOOKUP
        return c;
    }();
    return loaded;
}

void E2eTest::SetUp() {
    ASSERT_EQ(corvane().error, "");
}

void E2eTest::startSimulator(const Simulator::Options& options) {
    ASSERT_TRUE(sim_.start(options));
}

void E2eTest::TearDown() {
    // TearDown runs even after SetUp has failed, when the function pointers may be null.
    if (!corvane().error.empty()) {
        return;
    }
    // Every family's closing: the port closed, the power lines off.
    lib().Barcode2D_free();
    lib().Barcode1D_free();
    lib().RF_ISO14443A_free();
    if (HasFailure()) {
        std::printf("simulator log:\n%s\n", sim_.log().c_str());
    }
}

// The first byte is the count: 02 AA BB gives AA BB, and 00 gives nothing.
Bytes responseData(const std::uint8_t* response) {
    return Bytes(response + 1, response + 1 + response[0]);
}

std::string hex(const Bytes& bytes) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    if (!s.empty()) {
        s.pop_back();
    }
    return s;
}

}  // namespace e2e
