// event.cpp - the auto-reset event as a Win32 auto-reset event.
#include <windows.h>

#include <utility>

#include "lintara/platform/netplat.h"
#include "lintara/platform/win32/native.h"

namespace netplat {

namespace {

DWORD Milliseconds(std::chrono::milliseconds timeout) {
    return timeout.count() <= 0 ? 0 : static_cast<DWORD>(timeout.count());
}

}  // namespace

// Unnamed: a name would make two listeners in one process, or two programs, share one stop
// event. The name stays a label.
CAutoEvent::CAutoEvent(std::string strName) : m_strName(std::move(strName)), m_handle(kNoEvent) {
    if (HANDLE h = ::CreateEventW(nullptr, FALSE, FALSE, nullptr); h != nullptr) {
        m_handle = EventHandle{reinterpret_cast<std::intptr_t>(h)};
    }
}

CAutoEvent::~CAutoEvent() {
    if (m_handle != kNoEvent) {
        ::CloseHandle(Native(m_handle));
    }
}

void CAutoEvent::Set() {
    if (m_handle != kNoEvent) {
        ::SetEvent(Native(m_handle));
    } else {
        m_bSignalled.store(true);
    }
}

void CAutoEvent::Reset() {
    if (m_handle != kNoEvent) {
        ::ResetEvent(Native(m_handle));
    } else {
        m_bSignalled.store(false);
    }
}

bool CAutoEvent::TryWait() {
    if (m_handle == kNoEvent) {
        return m_bSignalled.exchange(false);
    }
    return ::WaitForSingleObject(Native(m_handle), 0) == WAIT_OBJECT_0;
}

bool CAutoEvent::WaitSignalled(std::chrono::milliseconds timeout) const {
    if (m_handle == kNoEvent) {
        if (!m_bSignalled.load()) {
            ::Sleep(Milliseconds(timeout));
        }
        return m_bSignalled.load();
    }
    // A satisfied wait resets an auto-reset event: the signal is given back for its owner.
    if (::WaitForSingleObject(Native(m_handle), Milliseconds(timeout)) != WAIT_OBJECT_0) {
        return false;
    }
    ::SetEvent(Native(m_handle));
    return true;
}

}  // namespace netplat
