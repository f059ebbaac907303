// timer_service.h - every timer of the console over one hook of the front end: the parts start
// and stop timers by number, the service keeps when each is due and asks the front end only
// for a call back when the soonest one is. Owner's thread only.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "console_view.h"

// The console's timers by number.
enum ConsoleTimer : int {
    kTimerRepeat = 1,  // a periodic send
    kTimerFile = 2,    // a file send's next turn
    kTimerStatus = 3,  // the status line's redraw
    kTimerBatch = 4,   // the rest of the received chunks, after input and painting
};

// What a part starts and stops.
class ITimers {
public:
    virtual ~ITimers() = default;
    // Fires nTimer every nMs milliseconds from now (0: at the next turn of the event loop
    // after input and painting); starting it again sets a new period from now.
    virtual void StartTimer(int nTimer, int nMs) = 0;
    virtual void StopTimer(int nTimer) = 0;
};

class CTimerService final : public ITimers {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using FireFn = std::function<void(int nTimer)>;

    // The host must outlive the service; fnFire gets each timer that is due.
    CTimerService(IEventLoopHost& host, FireFn fnFire)
        : m_host(host), m_fnFire(std::move(fnFire)) {}

    void StartTimer(int nTimer, int nMs) override;
    void StopTimer(int nTimer) override;
    bool IsRunning(int nTimer) const;
    // The running timer's period; -1 when it does not run.
    int Period(int nTimer) const;

    // The front end's call back: every timer due now fires once, soonest first; then the
    // front end is asked for the next call.
    void OnDue();
    // The steady clock unless set (tests).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    struct Timer {
        int nTimer;
        int nMs;
        std::chrono::steady_clock::time_point due;
    };
    Timer* Find(int nTimer);
    void Reschedule();

    IEventLoopHost& m_host;
    FireFn m_fnFire;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    std::vector<Timer> m_timers;
    bool m_bInDue = false;
};
