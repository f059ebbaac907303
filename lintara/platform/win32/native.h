// native.h - what the Win32 backend's parts share: the handles behind the layer's types and the
// event wait every readiness wait ends in. Included by the backend and by tests.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <chrono>

#include "lintara/platform/netplat.h"

namespace netplat {

inline SOCKET Native(Socket s) {
    return static_cast<SOCKET>(static_cast<std::intptr_t>(s));
}

inline HANDLE Native(EventHandle h) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h));
}

// The WSAEventSelect and WSAWaitForMultipleEvents behind WaitReadable, with the same results.
int EventSelectWait(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout);

}  // namespace netplat
