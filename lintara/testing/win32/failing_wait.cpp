// failing_wait.cpp - netplat::WaitReadable for the tests on Windows, linked in place of the
// program's.
#include "lintara/testing/failing_wait.h"

#include <mutex>
#include <utility>
#include <vector>

#include "lintara/platform/win32/native.h"

namespace {

std::mutex g_mtxInjected;
std::vector<std::pair<netplat::Socket, int>> g_vecInjected;

// The error to report for s, or 0 when none was asked for.
int TakeInjectedFailure(netplat::Socket s) {
    std::lock_guard<std::mutex> lock(g_mtxInjected);
    for (auto it = g_vecInjected.begin(); it != g_vecInjected.end(); ++it) {
        if (it->first == s) {
            const int nError = it->second;
            g_vecInjected.erase(it);
            return nError;
        }
    }
    return 0;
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
    const int n = EventSelectWait(s, wake, timeout);
    if (n >= 0) {
        // Set after the lock is released, which could otherwise overwrite it.
        if (const int nError = TakeInjectedFailure(s); nError != 0) {
            ::WSASetLastError(nError);
            return -1;
        }
    }
    return n;
}

}  // namespace netplat
