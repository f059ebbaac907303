// timer_service_test.cpp - many timers over one call back: which fire when, what the front end
// is asked for, timers started and stopped by the handlers themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "fake_view.h"
#include "timer_service.h"

namespace {

using namespace std::chrono_literals;

class TimerServiceTest : public testing::Test {
protected:
    void SetUp() override {
        m_service.SetClock([this] { return m_now; });
    }
    // The front end's call back at this time.
    std::vector<int> DueAt(std::chrono::microseconds at) {
        m_now = std::chrono::steady_clock::time_point{} + at;
        m_fired.clear();
        m_service.OnDue();
        return m_fired;
    }

    CFakeView m_view;
    std::chrono::steady_clock::time_point m_now{};
    std::vector<int> m_fired;
    std::function<void(int)> m_onFire;
    CTimerService m_service{m_view, [this](int nTimer) {
                                m_fired.push_back(nTimer);
                                if (m_onFire) {
                                    m_onFire(nTimer);
                                }
                            }};
};

TEST_F(TimerServiceTest, EachFiresAtItsPeriodAndTheFrontEndIsAskedForTheSoonest) {
    m_service.StartTimer(1, 10);
    m_service.StartTimer(2, 25);
    EXPECT_EQ(m_view.m_nScheduledMs, 10);
    EXPECT_EQ(DueAt(10ms), std::vector<int>{1});
    EXPECT_EQ(m_view.m_nScheduledMs, 10) << "timer 1 again at 20";
    EXPECT_EQ(DueAt(20ms), std::vector<int>{1});
    EXPECT_EQ(m_view.m_nScheduledMs, 5) << "timer 2 at 25";
    // Both due: the one due first fires first.
    EXPECT_EQ(DueAt(31ms), (std::vector<int>{2, 1}));
    EXPECT_EQ(m_view.m_nScheduledMs, 10) << "late turns count the next period from now";

    // Early: nothing fires, and the rest of the wait is asked for rounded up.
    EXPECT_TRUE(DueAt(40500us).empty());
    EXPECT_EQ(m_view.m_nScheduledMs, 1);

    EXPECT_EQ(m_service.Period(2), 25);
    m_service.StopTimer(1);
    m_service.StopTimer(2);
    EXPECT_FALSE(m_service.IsRunning(1));
    EXPECT_EQ(m_service.Period(2), -1);
    EXPECT_EQ(m_view.m_nScheduledMs, -1) << "none runs: the call back is cancelled";
    EXPECT_TRUE(DueAt(100ms).empty());
}

TEST_F(TimerServiceTest, HandlersStopAndStartTimersOfTheSameTurn) {
    m_service.StartTimer(1, 10);
    m_service.StartTimer(2, 10);
    m_service.StartTimer(3, 10);
    m_onFire = [&](int nTimer) {
        if (nTimer == 1) {
            m_service.StopTimer(2);
            m_service.StartTimer(3, 50);  // anew: from now, not this turn
        }
    };
    EXPECT_EQ(DueAt(10ms), std::vector<int>{1});
    EXPECT_EQ(m_view.m_nScheduledMs, 10) << "asked once the turn is over, for the soonest";
    m_onFire = nullptr;
    EXPECT_EQ(DueAt(20ms), std::vector<int>{1});
    EXPECT_EQ(DueAt(60ms), (std::vector<int>{1, 3}));
}

// A timer of 0 ms asks for the turn after input and painting, every turn until stopped.
TEST_F(TimerServiceTest, AZeroPeriodAsksForEveryNextTurn) {
    m_service.StartTimer(kTimerBatch, 0);
    EXPECT_EQ(m_view.m_nScheduledMs, 0);
    EXPECT_EQ(DueAt(0ms), std::vector<int>{kTimerBatch});
    EXPECT_EQ(m_view.m_nScheduledMs, 0);
    EXPECT_EQ(DueAt(0ms), std::vector<int>{kTimerBatch});
    m_onFire = [&](int nTimer) { m_service.StopTimer(nTimer); };
    EXPECT_EQ(DueAt(1ms), std::vector<int>{kTimerBatch});
    EXPECT_EQ(m_view.m_nScheduledMs, -1);
}

}  // namespace
