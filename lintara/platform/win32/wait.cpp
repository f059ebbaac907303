// wait.cpp - the product's readiness wait: the event wait itself. Tests link a layer that can
// make a wait fail in its place (lintara/testing/win32/failing_wait.cpp).
#include "lintara/platform/netplat.h"
#include "lintara/platform/win32/native.h"

namespace netplat {

int WaitReadable(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout) {
    return EventSelectWait(s, wake, timeout);
}

}  // namespace netplat
