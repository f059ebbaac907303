// native.h - what the POSIX backend's parts share: the descriptors behind the layer's types and
// the poll every readiness wait ends in. Included by the backend and by tests.
#pragma once

#include <chrono>

#include "lintara/platform/netplat.h"

namespace netplat {

inline int Descriptor(Socket s) {
    return static_cast<int>(s);
}

inline int Descriptor(EventHandle h) {
    return static_cast<int>(h);
}

// The poll behind WaitReadable, with the same results.
int PollReadable(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout);

}  // namespace netplat
