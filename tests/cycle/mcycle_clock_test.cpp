// The tick counter against the clock of a real-time run, with the clock injected: late wake-ups
// and stalls of the process run ticks back to back, and no deadline may end before its time.

#include <gtest/gtest.h>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"

namespace {

uint64_t fakeNowUs;
uint64_t FakeClock() {
    return fakeNowUs;
}

class McycleClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        McycleStateMachine(MC_SIGNAL_INIT);
        CqComQueueInit();
        CqSetDataChannel(0);  // nothing goes out, nothing answers: every request times out
        fakeNowUs = 5'000'000'123;
    }
    void TearDown() override { McycleClockSet(nullptr); }
};

TEST_F(McycleClockTest, WithoutAClockEveryTickAddsTwo) {
    const uint32_t start = CqTimerGetCurrentTime();
    for (int i = 0; i < 1000; ++i) {
        McycleTick();
    }
    EXPECT_EQ(CqTimerGetCurrentTime() - start, 2000u);
}

// How the timer delivers its ticks: a wake-up every 2 ms of the clock, and every `every` wake-ups
// (`times` times at most) one late by `lateUs` that runs the ticks owed meanwhile back to back.
struct Delivery {
    const char* name;
    uint64_t lateUs;
    int every;
    int times;
    uint32_t burst;  // ticks run at once after the late wake-up
};

TEST_F(McycleClockTest, LateTicksAndStallsNeverEndAWaitEarly) {
    const Delivery deliveries[] = {
        {"on time", 0, 1, 0, 1},
        {"a wake-up 64 ms late now and then", 64'000, 40, 1000, 33},
        {"Qt timer 1.3 ms late, then a pair", 1'300, 3, 10'000, 2},
        // A stall beyond the gap a tick may count: the counter loses it, the wait ends later.
        {"the process stalls 300 ms", 300'000, 50, 1, 151},
    };
    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.name);
        McycleClockSet(FakeClock);
        McycleTick();  // the first tick starts the count
        CqDataElement request{};
        request.ubKind = CQ_KIND_REQUEST;
        request.udTimeoutMs = 500;
        request.ubMaxRetries = 0;
        uint8_t handle = 0;
        ASSERT_EQ(CqElementCreate(request, handle), CQ_OK);
        fakeNowUs += 2'000;
        McycleTick();  // sends it
        ASSERT_EQ(CqElementPeek(handle)->ubStatus, CQ_STATUS_SENT);
        const uint64_t sentUs = fakeNowUs;
        const uint32_t until = CqTimerGetCurrentTime() + 500;

        uint8_t status = CQ_STATUS_SENT;
        for (int wake = 1; status == CQ_STATUS_SENT && wake < 10'000; ++wake) {
            const bool late = wake % d.every == 0 && wake / d.every <= d.times;
            fakeNowUs += 2'000 + (late ? d.lateUs : 0);
            for (uint32_t tick = 0; tick < (late ? d.burst : 1) && status == CQ_STATUS_SENT; ++tick) {
                McycleTick();
                const uint64_t passedMs = (fakeNowUs - sentUs) / 1000;
                CqElementStatus(handle, status);
                if (passedMs < 500) {
                    ASSERT_NE(status, CQ_STATUS_FAILED) << "timed out after " << passedMs << " ms";
                    ASSERT_FALSE(McycleWaitOver(until)) << "wait over after " << passedMs << " ms";
                }
            }
        }
        ASSERT_EQ(status, CQ_STATUS_FAILED);
        const uint64_t passedMs = (fakeNowUs - sentUs) / 1000;
        // Late by a tick's granularity at most, or by the late wake-up the wait ended in, or by
        // the stall the counter did not count.
        EXPECT_LE(passedMs, 504u + d.lateUs / 1000);
        CqElementPurge(handle);
    }
}

// A tick's share of a millisecond is not lost: 2.5 ms wake-ups count 5 ms every two ticks.
TEST_F(McycleClockTest, CounterFollowsTheClockToTheMillisecond) {
    McycleClockSet(FakeClock);
    McycleTick();
    const uint32_t start = CqTimerGetCurrentTime();
    for (int i = 0; i < 400; ++i) {
        fakeNowUs += 2'500;
        McycleTick();
    }
    EXPECT_EQ(CqTimerGetCurrentTime() - start, 1000u);
    McycleClockSet(nullptr);
    McycleTick();
    EXPECT_EQ(CqTimerGetCurrentTime() - start, 1002u);
}

}  // namespace
