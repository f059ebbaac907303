// em125k.cpp - the 125 kHz EM reader: same route, line and port as the card module, EM frames.
#include "corvane/cards/rf_command.h"
#include "corvane/corvane.h"

using namespace corvane::cards;

namespace {

constexpr Command kReadCommands[] = {
    {0x10, Verdict::Status, Delivery::AllData},
    {0x11, Verdict::Status, Delivery::AllData},
};

}  // namespace

extern "C" {

uint8_t EM125k_init(void) {
    const ExportLock lock;
    // The reader needs no settling time.
    return CardModule_openAfter(0);
}

void EM125k_free(void) {
    const ExportLock lock;
    CardModule_close();
}

int32_t EM125k_read(int32_t mode, uint8_t* response) {
    const ExportLock lock;
    if (mode != 0 && mode != 1) {
        return kRejected;
    }
    return EmCommand_run(kReadCommands[mode], response);
}

}  // extern "C"
