// framelog_bench.cpp - what the frame log's hooks cost: per call with CORVANE_LOG unset (the
// check alone) and per line with the log on, written to /dev/null. The log reads CORVANE_LOG
// once per process, so the program runs itself again for the second figure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corvane/transport/frame_log.h"

namespace {

// A frame and an answer of a typical read: one frame hook and one answer hook per exchange.
const std::uint8_t kFrame[] = {0xA5, 0x02, 0x04, 0x46, 0x04, 0x46, 0x03};
const std::uint8_t kAnswer[] = {0xA5, 0x02, 0x14, 0x46, 0x00, 0x43, 0x4F, 0x52,
                                0x56, 0x41, 0x4E, 0x45, 0x20, 0x44, 0x45, 0x4D,
                                0x4F, 0x00, 0x00, 0x00, 0x00, 0x33, 0x03};

double nsPerExchange(int exchanges) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < exchanges; ++i) {
        corvane::framelog::frame(4, kFrame, sizeof kFrame, sizeof kFrame);
        corvane::framelog::answer(4, kAnswer, sizeof kAnswer, sizeof kAnswer);
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / exchanges;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--on") == 0) {
        std::printf("  on, to /dev/null: %.0f ns per exchange (two lines)\n",
                    nsPerExchange(100000));
        return 0;
    }
    ::unsetenv("CORVANE_LOG");
    std::printf("Frame log hooks, one frame and one answer per exchange\n");
    std::printf("  off: %.2f ns per exchange\n", nsPerExchange(50000000));
    std::fflush(stdout);
    const std::string again = std::string("CORVANE_LOG=/dev/null '") + argv[0] + "' --on";
    const int status = std::system(again.c_str());
    std::printf(
        "  targets: off a few ns (one check per hook); on well under the 10 ms an "
        "exchange takes\n");
    return status == 0 ? 0 : 1;
}
