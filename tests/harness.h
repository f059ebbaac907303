// harness.h - what the end-to-end tests stand on: the simulator as a child process with its
// own device directory, and libcorvane.so loaded the way an application loads it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "corvane/testing/simulator_process.h"

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

// One simulator process and its temporary directory. The destructor stops the process
// (SIGTERM, then SIGKILL if it lingers), reaps it and removes the directory, whatever the test
// did before.
class Simulator {
public:
    struct Options {
        std::vector<std::string> cards;  // file names under tools/corvane-sim/cards
        std::string barcode;             // empty: the engines find no code
    };

    // Starts the process and points CORVANE_DEVICE_DIR at its device directory.
    ::testing::AssertionResult start(const Options& options);
    // Stops the process; its exit status as waitpid reports it, or -1.
    int stop() { return ended(process_.stop()); }
    // Closes the simulator's standard input, as this process dying would, and waits for the
    // simulator to end by itself; its exit status, or -1 (then it is killed).
    int abandon() { return ended(process_.abandon()); }
    const std::string& deviceDir() const { return process_.deviceDir(); }
    // What the simulator logged so far (every record and frame, and what nobody heard).
    std::string log() const { return process_.log(); }
    // The log once it holds `text`; driver records are handled while the library goes on, so
    // their log lines may come a little after the call that sent them.
    std::string logWith(const std::string& text) const;

private:
    int ended(int status);

    corvane::testing::SimulatorProcess process_;
};

// The library's exports, looked up by name in the loaded libcorvane.so. Loaded once per
// process and never unloaded: the library's transport state lives as long as the process, as
// it does in an application.
struct Corvane {
// clang-format off
#define CORVANE_E2E_FUNCTIONS(X) \
    X(SerialPortSwitch_Ex) \
    X(SerialPortControl_Ex) \
    X(SerialPortFunctionSwitch_Ex) \
    X(SerialPortSetBaudRate_Ex) \
    X(RF_ISO14443A_init) \
    X(RF_ISO14443A_free) \
    X(RF_ISO14443A_request) \
    X(RF_ISO14443A_request_Ex) \
    X(RF_ISO14443A_anticoll) \
    X(RF_ISO14443A_select) \
    X(RF_ISO14443A_halt) \
    X(RF_ISO14443A_authentication) \
    X(RF_ISO14443A_read) \
    X(RF_ISO14443A_write) \
    X(RF_ISO14443A_initval) \
    X(RF_ISO14443A_readval) \
    X(RF_ISO14443A_decrement) \
    X(RF_ISO14443A_increment) \
    X(RF_ISO14443A_restore) \
    X(RF_ISO14443A_transfer) \
    X(RF_ISO14443A_ul_anticoll) \
    X(RF_ISO14443A_ul_write) \
    X(RF_ISO14443A_cpu_reset) \
    X(RF_ISO14443A_cpu_command) \
    X(RF_ISO14443B_cpu_reset) \
    X(RF_ISO14443B_cpu_command) \
    X(Psam_init) \
    X(Psam_free) \
    X(Psam_powerOn) \
    X(Psam_powerOff) \
    X(Psam_command) \
    X(RF_ISO15693_init) \
    X(RF_ISO15693_free) \
    X(RF_ISO15693_inventory) \
    X(RF_ISO15693_anticollInventory) \
    X(RF_ISO15693_stayQuiet) \
    X(RF_ISO15693_select) \
    X(RF_ISO15693_resetToReady) \
    X(RF_ISO15693_transferCommand) \
    X(RF_ISO15693_read_sm) \
    X(RF_ISO15693_write_sm) \
    X(RF_ISO15693_lockBlock) \
    X(RF_ISO15693_writeAFI) \
    X(RF_ISO15693_lockAFI) \
    X(RF_ISO15693_writeDSFID) \
    X(RF_ISO15693_lockDSFID) \
    X(RF_ISO15693_getSystemInformation) \
    X(RF_ISO15693_getMultipleBlockSecurityStatus) \
    X(EM125k_init) \
    X(EM125k_free) \
    X(EM125k_read) \
    X(Barcode1D_init) \
    X(Barcode1D_free) \
    X(Barcode1D_scan) \
    X(Barcode2D_init) \
    X(Barcode2D_free) \
    X(Barcode2D_scan) \
    X(Gps_init) \
    X(Gps_free) \
    X(HardwareVersion_Ex) \
    X(RF_ModeSwitch)
    // clang-format on

// NOLINTNEXTLINE(bugprone-macro-parentheses): name is declared, and a declarator takes none
#define CORVANE_E2E_DECLARE(name) decltype(&::name) name = nullptr;
    CORVANE_E2E_FUNCTIONS(CORVANE_E2E_DECLARE)
#undef CORVANE_E2E_DECLARE

    std::string error;  // empty when every export was found
};

const Corvane& corvane();

// A started simulator and the loaded library; TearDown closes every family so that the
// next test starts from closed ports whatever this one left open.
class E2eTest : public ::testing::Test {
protected:
    void startSimulator(const Simulator::Options& options);
    void SetUp() override;
    void TearDown() override;

    const Corvane& lib() const { return corvane(); }
    Simulator sim_;
};

Bytes responseData(const std::uint8_t* response);
std::string hex(const Bytes& bytes);

// Upper bound on a call that gives up after its one second of polling: only a hang fails it.
inline constexpr std::chrono::seconds kHangBound{10};

}  // namespace e2e
