// event.cpp - the auto-reset event on an eventfd.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>
#include <utility>

#include "lintara/platform/netplat.h"
#include "lintara/platform/posix/native.h"

namespace netplat {

// ---- events ---------------------------------------------------------------------------------

CAutoEvent::CAutoEvent(std::string strName)
    : m_strName(std::move(strName)),
      m_handle(EventHandle{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)}) {}

// The handle is tested because eventfd can fail; the event then lives in m_bSignalled alone and
// there is nothing to close.
CAutoEvent::~CAutoEvent() {
    if (m_handle != kNoEvent) {
        ::close(Descriptor(m_handle));
    }
}

// Each write adds one to the eventfd's counter, so signals merge: two calls leave 2, and one read
// takes it back to 0.
void CAutoEvent::Set() {
    std::uint64_t nOne = 1;
    if (m_handle != kNoEvent) {
        // Fails only when the counter is saturated, which still leaves the event signalled.
        [[maybe_unused]] ssize_t n = ::write(Descriptor(m_handle), &nOne, sizeof nOne);
    } else {
        m_bSignalled.store(true);
    }
}

void CAutoEvent::Reset() {
    TryWait();
}

bool CAutoEvent::TryWait() {
    if (m_handle == kNoEvent) {
        return m_bSignalled.exchange(false);
    }
    std::uint64_t nCount = 0;
    // The descriptor is non-blocking, so a read at zero fails at once and gives false. A
    // successful read takes the whole count in one step, so one of two competing threads gets the
    // signal.
    return ::read(Descriptor(m_handle), &nCount, sizeof nCount) == sizeof nCount && nCount != 0;
}

bool CAutoEvent::WaitSignalled(std::chrono::milliseconds timeout) const {
    if (m_handle == kNoEvent) {
        if (!m_bSignalled.load()) {
            std::this_thread::sleep_for(timeout);
        }
        return m_bSignalled.load();
    }
    // Polling does not read the counter, so the signal stays for a later TryWait.
    pollfd p{Descriptor(m_handle), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace netplat
