// timer_service.cpp - timers by number over the front end's one call back.
#include "timer_service.h"

#include <algorithm>

CTimerService::Timer* CTimerService::Find(int nTimer) {
    const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                 [nTimer](const Timer& t) { return t.nTimer == nTimer; });
    return it == m_timers.end() ? nullptr : &*it;
}

void CTimerService::StartTimer(int nTimer, int nMs) {
    nMs = std::max(nMs, 0);
    const auto due = m_clock() + std::chrono::milliseconds(nMs);
    if (Timer* pTimer = Find(nTimer)) {
        pTimer->nMs = nMs;
        pTimer->due = due;
    } else {
        m_timers.push_back({nTimer, nMs, due});
    }
    Reschedule();
}

void CTimerService::StopTimer(int nTimer) {
    const auto it = std::remove_if(m_timers.begin(), m_timers.end(),
                                   [nTimer](const Timer& t) { return t.nTimer == nTimer; });
    if (it == m_timers.end()) {
        return;
    }
    m_timers.erase(it, m_timers.end());
    Reschedule();
}

bool CTimerService::IsRunning(int nTimer) const {
    return Period(nTimer) >= 0;
}

int CTimerService::Period(int nTimer) const {
    for (const Timer& t : m_timers) {
        if (t.nTimer == nTimer) {
            return t.nMs;
        }
    }
    return -1;
}

void CTimerService::OnDue() {
    const auto now = m_clock();
    std::vector<Timer> due;
    for (const Timer& t : m_timers) {
        if (t.due <= now) {
            due.push_back(t);
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
    // Rescheduled once at the end, however many timers a handler starts or stops.
    m_bInDue = true;
    for (const Timer& fired : due) {
        Timer* pTimer = Find(fired.nTimer);
        // A handler before this one stopped it, or started it anew.
        if (pTimer == nullptr || pTimer->due != fired.due) {
            continue;
        }
        // The next period counts from now: a late turn is not made up with a burst.
        pTimer->due = now + std::chrono::milliseconds(pTimer->nMs);
        m_fnFire(fired.nTimer);
    }
    m_bInDue = false;
    Reschedule();
}

void CTimerService::Reschedule() {
    if (m_bInDue) {
        return;
    }
    if (m_timers.empty()) {
        m_host.ScheduleTimer(-1);
        return;
    }
    const auto next =
        std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
            return a.due < b.due;
        })->due;
    const auto wait = next - m_clock();
    // Rounded up: a call back that came early would find nothing due and ask again.
    const auto nMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    m_host.ScheduleTimer(static_cast<int>(std::clamp<long long>(nMs, 0, 1LL << 30)));
}
