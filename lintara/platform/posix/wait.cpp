// wait.cpp - the product's readiness wait: the poll itself. Tests link a layer that can make a
// wait fail in its place (lintara/testing/failing_wait.cpp).
#include "lintara/platform/netplat.h"
#include "lintara/platform/posix/native.h"

namespace netplat {

int WaitReadable(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout) {
    return PollReadable(s, wake, timeout);
}

}  // namespace netplat
