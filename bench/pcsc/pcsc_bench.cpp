// pcsc_bench.cpp - one APDU to the type A processor card through pcscd and the reader driver,
// beside the same APDU through the library directly, in one run against one paced simulator;
// then the time from a card entering or leaving the field to the application's status change.
// pcscd runs in a private mount namespace (root only); without one the benchmark says so.
#include <PCSC/winscard.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/corvane.h"
#include "corvane/testing/simulator_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kApdus = 300;
constexpr int kSwaps = 10;
const std::uint8_t kSelect[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x16};
const std::string kCards = CORVANE_SIM_CARDS;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double median, p95, max;
};

Figures figures(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
    };
    return {at(0.5), at(0.95), samples.back()};
}

void print(const char* what, const Figures& f) {
    std::printf("  %-44s median %7.2f ms   p95 %7.2f ms   max %7.2f ms\n", what, f.median, f.p95,
                f.max);
}

// pcscd in the foreground in its own mount namespace: a tmpfs /run with `socketDir` bound to
// /run/pcscd, where pcscd 1.9.9 has its socket built in.
class Pcscd {
public:
    bool start(const std::string& confDir, const std::string& socketDir, const std::string& log) {
        const std::string script =
            "mount -t tmpfs tmpfs /run && mkdir /run/pcscd && mount --bind " + socketDir +
            " /run/pcscd && exec pcscd --foreground --config " + confDir + " >" + log + " 2>&1";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execlp("unshare", "unshare", "--mount", "--propagation", "private", "sh", "-c",
                     script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string socket = socketDir + "/pcscd.comm";
        ::setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(socket)) {
            int status = 0;
            if (Clock::now() > deadline || ::waitpid(pid_, &status, WNOHANG) != 0) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    ~Pcscd() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    pid_t pid_ = -1;
};

std::vector<double> directApdus() {
    std::vector<double> samples;
    if (RF_ISO14443A_init() != 1) {
        return samples;
    }
    std::uint8_t response[252];
    if (RF_ISO14443A_request_Ex(1, response) == 0 && RF_ISO14443A_cpu_reset(response) == 0) {
        for (int i = 0; i < kApdus; ++i) {
            const auto begin = Clock::now();
            const std::int32_t r = RF_ISO14443A_cpu_command(kSelect, sizeof kSelect, response);
            samples.push_back(ms(Clock::now() - begin));
            if (r != 0) {
                samples.clear();
                break;
            }
        }
    }
    RF_ISO14443A_free();
    return samples;
}

// Waits for the field slot to show (or stop showing) a card; milliseconds, or -1 after 10 s.
double untilState(SCARDCONTEXT context, const std::string& reader, bool present) {
    const auto begin = Clock::now();
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    while (Clock::now() - begin < std::chrono::seconds(10)) {
        const LONG rv = SCardGetStatusChange(context, 1000, &state, 1);
        if (rv == SCARD_S_SUCCESS) {
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
            if (((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present) {
                return ms(Clock::now() - begin);
            }
        } else if (rv != static_cast<LONG>(SCARD_E_TIMEOUT)) {
            return -1;
        }
    }
    return -1;
}

}  // namespace

int main() {
    std::printf(
        "pcsc_bench: SELECT (7 bytes, answer 2) to the type A processor card, %d times "
        "per path; %d removals and insertions\n",
        kApdus, kSwaps);
    corvane::testing::SimulatorProcess sim;
    std::string error;
    if (!sim.start(CORVANE_SIM_FILE, {"--card", kCards + "/cpu-a.card"}, error)) {
        std::printf("  the simulator did not start: %s\n", error.c_str());
        return 1;
    }
    const std::vector<double> direct = directApdus();
    if (direct.empty()) {
        std::printf("  the direct path failed\n");
        return 1;
    }

    if (::geteuid() != 0) {
        print("library directly", figures(direct));
        std::printf("  pcscd path skipped: a private mount namespace needs root\n");
        return 0;
    }
    const std::filesystem::path root = sim.deviceDir() + "-pcscd";
    std::filesystem::create_directories(root / "conf");
    std::filesystem::create_directories(root / "run");
    {
        std::ofstream conf(root / "conf" / "corvane");
        conf << "FRIENDLYNAME \"Corvane card module\"\nDEVICENAME " << sim.deviceDir()
             << "\nLIBPATH " << CORVANE_IFD_FILE << "\n";
    }
    int rc = 1;
    {
        Pcscd pcscd;
        SCARDCONTEXT context = 0;
        char readers[1024];
        DWORD length = sizeof readers;
        bool listed = false;
        if (pcscd.start((root / "conf").string(), (root / "run").string(),
                        (root / "pcscd.log").string()) &&
            SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) ==
                SCARD_S_SUCCESS) {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (!listed && Clock::now() < deadline) {
                length = sizeof readers;
                listed = SCardListReaders(context, nullptr, readers, &length) == SCARD_S_SUCCESS;
                if (!listed) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        }
        const std::string field = listed ? readers : "";
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
        std::vector<double> viaPcscd;
        if (!field.empty() && untilState(context, field, true) >= 0 &&
            SCardConnect(context, field.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &card,
                         &protocol) == SCARD_S_SUCCESS) {
            for (int i = 0; i < kApdus; ++i) {
                BYTE answer[258];
                DWORD answerLength = sizeof answer;
                const auto begin = Clock::now();
                const LONG rv = SCardTransmit(card, SCARD_PCI_T1, kSelect, sizeof kSelect, nullptr,
                                              answer, &answerLength);
                viaPcscd.push_back(ms(Clock::now() - begin));
                if (rv != SCARD_S_SUCCESS) {
                    viaPcscd.clear();
                    break;
                }
            }
            SCardDisconnect(card, SCARD_LEAVE_CARD);
        }
        if (viaPcscd.empty()) {
            std::printf("  the pcscd path failed (log in %s)\n",
                        (root / "pcscd.log").string().c_str());
        } else {
            const Figures d = figures(direct), p = figures(viaPcscd);
            print("library directly", d);
            print("pcscd + driver (SCardTransmit)", p);
            std::printf("  pcscd adds %.2f ms at the median, %.2f ms at p95\n", p.median - d.median,
                        p.p95 - d.p95);
            std::vector<double> left, entered;
            for (int i = 0; i < kSwaps; ++i) {
                sim.command("remove cpu-a.card");
                left.push_back(untilState(context, field, false));
                sim.command("insert " + kCards + "/cpu-a.card");
                entered.push_back(untilState(context, field, true));
            }
            const bool allSeen =
                std::none_of(left.begin(), left.end(), [](double t) { return t < 0; }) &&
                std::none_of(entered.begin(), entered.end(), [](double t) { return t < 0; });
            if (allSeen) {
                print("card left the field -> SCARD_STATE_EMPTY", figures(left));
                print("card entered the field -> SCARD_STATE_PRESENT", figures(entered));
                rc = 0;
            } else {
                std::printf("  a removal or insertion was not seen within 10 s\n");
            }
        }
        if (context != 0) {
            SCardReleaseContext(context);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return rc;
}
