// status_names.cpp - the tables of status_names.h.
#include "status_names.h"

namespace corvane_status {

namespace {

// Two constant tables give codes their wording, and nameOf() searches whichever one the caller
// passes. The same number means different things in each: 0x01 is "no card or tag answered" here
// but "command not supported" from a tag, so the caller must pick the table by where the code came
// from. A nullptr detail means that the name says enough.
const Name kModule[] = {
    {0x00, "ok", nullptr},
    {0x01, "no card or tag answered", nullptr},
    {0x02, "authentication failed", "wrong key, or a key that may not authenticate"},
    {0x03, "not authenticated", "the block's sector has not been authenticated"},
    {0x04, "denied", "access bits, lock, read-only block"},
    {0x05, "not a value block", nullptr},
    {0x06, "bad parameter", "payload length or number out of range"},
    {0x07, "value overflow", "outside 32 bits"},
    {0x08, "nothing to transfer", "no restore, increment or decrement before it"},
    {0x09, "unknown command code", nullptr},
    {0x0A, "not activated", "APDU without a reset card or a powered PSAM"},
    {0x0B, "wrong card type", "the command does not fit the selected card"},
};

// The codes jump from 0x03 to 0x0F, so entries must be found by their code and not by index.
const Name kTag[] = {
    {0x01, "command not supported", nullptr},
    {0x02, "command not recognised", "format error"},
    {0x03, "option not supported", nullptr},
    {0x0F, "unknown error", nullptr},
    {0x10, "block not available", "no such block"},
    {0x11, "already locked", nullptr},
    {0x12, "locked", "its content cannot be changed"},
    {0x13, "programming failed", nullptr},
    {0x14, "lock failed", nullptr},
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run.
std::span<const Name> moduleStatuses() {
    return kModule;
}

std::span<const Name> tagErrors() {
    return kTag;
}

// The code is compared as an int, so 0x101 is not mistaken for 0x01. Callers must handle nullptr
// for codes outside the table.
const char* nameOf(std::span<const Name> table, int code) {
    for (const Name& n : table) {
        if (n.code == code) {
            return n.name;
        }
    }
    return nullptr;
}

}  // namespace corvane_status
