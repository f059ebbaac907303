// failing_wait.cpp - netplat::WaitReadable for the tests on POSIX, linked in place of the
// program's.
#include "lintara/testing/failing_wait.h"

#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "lintara/platform/posix/native.h"

namespace {

// Injected failures queue here under the mutex until a wait on their socket returns without an
// error; that wait then reports -1 with the queued code in errno.
std::mutex g_mtxInjected;
std::vector<std::pair<netplat::Socket, int>> g_vecInjected;

bool TakeInjectedFailure(netplat::Socket s) {
    std::lock_guard<std::mutex> lock(g_mtxInjected);
    // The oldest entry for s goes first, so two failures injected on one socket fail two waits, in
    // order.
    for (auto it = g_vecInjected.begin(); it != g_vecInjected.end(); ++it) {
        if (it->first == s) {
            errno = it->second;
            g_vecInjected.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace

namespace lt {

void InjectWaitFailure(netplat::Socket s, int nError) {
    std::lock_guard<std::mutex> lock(g_mtxInjected);
    g_vecInjected.emplace_back(s, nError);
}

}  // namespace lt

namespace netplat {

int WaitReadable(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout) {
    const int n = PollReadable(s, wake, timeout);
    // A wait that really failed keeps its own errno and leaves the injected failure queued for a
    // later one.
    if (n >= 0 && TakeInjectedFailure(s)) {
        return -1;
    }
    return n;
}

}  // namespace netplat
