// status_names.h - the words for the card module's status byte and for an ISO/IEC 15693 tag's
// error code. The library passes both through without meaning; these are the codes that
// corvane-sim answers with (its --help lists this table) and that the corvane tool names.
#pragma once

#include <cstdint>
#include <span>

namespace corvane_status {

struct Name {
    std::uint8_t code;
    const char* name;    // a few words: "authentication failed"
    const char* detail;  // when it is given, for --help: "wrong key, or a key that may not..."
};

// The card module's status byte (also the EM reader's), 0 included.
std::span<const Name> moduleStatuses();
// The error code that an ISO/IEC 15693 tag sends behind a flag byte with its error bit set.
std::span<const Name> tagErrors();

// The name of `code` in `table`, or nullptr when it has none.
const char* nameOf(std::span<const Name> table, int code);

}  // namespace corvane_status
