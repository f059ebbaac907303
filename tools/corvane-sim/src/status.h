// status.h - the module's status byte (answer byte 4 of an RF frame, byte 3 of an EM frame).
// The values are this simulator's own; --help lists them.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace sim {

enum Status : std::uint8_t {
    kOk = 0x00,
    kNoCard = 0x01,            // no card or tag answered
    kAuthFailed = 0x02,        // wrong key, or a key that may not authenticate
    kNotAuthenticated = 0x03,  // the block's sector has not been authenticated
    kDenied = 0x04,            // the access bits or a lock forbid it, or the block is read-only
    kNotValue = 0x05,          // the block does not hold the value-block layout
    kBadParameter = 0x06,      // payload length or a number out of range
    kOverflow = 0x07,          // the value would leave the 32-bit range
    kNoTransfer = 0x08,        // transfer without a restore, increment or decrement before it
    kUnknownCommand = 0x09,    // the module has no such command code
    kNotActivated = 0x0A,      // APDU without a reset card or a powered PSAM
    kWrongCardType = 0x0B,     // the command does not fit the selected card's type
};

struct Reply {
    std::uint8_t status = kOk;
    Bytes data;
};

inline Reply fail(Status s) {
    return Reply{s, {}};
}

}  // namespace sim
