// census.h - the connections constructed and destroyed so far in a test process.
#pragma once

#include <cstdint>

namespace lt {

std::uint64_t ConnectionsConstructed();  // Any thread.
std::uint64_t ConnectionsDestroyed();    // Any thread.

}  // namespace lt
