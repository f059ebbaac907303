// cpu_psam.cpp - APDUs to contactless processor cards (types A and B) and to the PSAM, all
// carried by the card module; the library never looks into the bytes.
#include "corvane/cards/rf_command.h"
#include "corvane/corvane.h"

using namespace corvane::cards;

namespace {

// On status 0, response[0] gets the data count and response[1] onward the data; a nonzero status
// is returned and leaves response untouched.
constexpr Command kCpuResetA{0x51, Verdict::Status, Delivery::AllData};
constexpr Command kCpuResetB{0x64, Verdict::Status, Delivery::AllData};
// Type A and type B APDUs travel under the same code.
constexpr Command kCpuCommand{0x67, Verdict::Status, Delivery::AllData};
constexpr Command kPsamPowerOn{0x20, Verdict::Status, Delivery::AllData};
// Without delivery the status byte alone decides, whatever the length byte says, and a null
// response is accepted.
constexpr Command kPsamPowerOff{0x21, Verdict::Status, Delivery::None};
constexpr Command kPsamCommand{0x22, Verdict::Status, Delivery::AllData};

constexpr std::int32_t kShortestPsamApdu = 6;

// Payload refuses a negative length, a null pointer with a positive length, or more than
// kRfMaxData bytes; RfCommand_run then returns kRejected before any exchange. A zero length still
// sends the bare command code.
std::int32_t apdu(const Command& command, const std::uint8_t* bytes, std::int32_t length,
                  std::uint8_t* response) {
    return RfCommand_run(command, Payload{}.bytes(bytes, length), response);
}

}  // namespace

extern "C" {

int32_t RF_ISO14443A_cpu_reset(uint8_t* response) {
    const ExportLock lock;
    return RfCommand_run(kCpuResetA, Payload{}, response);
}

int32_t RF_ISO14443A_cpu_command(const uint8_t* apduBytes, int32_t apduLength, uint8_t* response) {
    const ExportLock lock;
    return apdu(kCpuCommand, apduBytes, apduLength, response);
}

int32_t RF_ISO14443B_cpu_reset(uint8_t* response) {
    const ExportLock lock;
    return RfCommand_run(kCpuResetB, Payload{}, response);
}

int32_t RF_ISO14443B_cpu_command(const uint8_t* apduBytes, int32_t apduLength, uint8_t* response) {
    const ExportLock lock;
    return apdu(kCpuCommand, apduBytes, apduLength, response);
}

uint8_t Psam_init(void) {
    const ExportLock lock;
    return CardModule_open();
}

// Line and port are shared with the contactless card functions, so this ends their use as well
// until another init.
void Psam_free(void) {
    const ExportLock lock;
    CardModule_close();
}

int32_t Psam_powerOn(uint8_t* response) {
    const ExportLock lock;
    return RfCommand_run(kPsamPowerOn, Payload{}, response);
}

int32_t Psam_powerOff(void) {
    const ExportLock lock;
    return RfCommand_run(kPsamPowerOff, Payload{}, nullptr);
}

int32_t Psam_command(const uint8_t* apduBytes, int32_t apduLength, uint8_t* response) {
    const ExportLock lock;
    // Zero and negative lengths stop here too: 5 is rejected, 6 goes out.
    if (apduLength < kShortestPsamApdu) {
        return kRejected;
    }
    return apdu(kPsamCommand, apduBytes, apduLength, response);
}

}  // extern "C"
