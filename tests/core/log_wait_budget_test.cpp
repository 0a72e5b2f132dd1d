// The log mutex's waiting budget on a clock the test drives: which waits it
// grants and which it refuses, step by step, and under many threads at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "core/log_wait_budget.h"

namespace {

// The figures the cases are written for; the cases say why in these terms.
static_assert(kLogTurnTimeout == 100, "cases written for a 100 ms turn");
static_assert(kLogWaitBudgetMicroseconds == 300000 && kLogCloseReserveMicroseconds == 100000,
              "cases written for 200 ms for records and 100 ms kept for the close");
static_assert(kLogWaitWindow == 10000 && kLogWaitSlot == 1000 && kLogWaitSlots == 12,
              "cases written for a 10 s window in slots of 1 s");

constexpr ULONGLONG kOpen = ~0ULL;  // reserved and not settled (yet)
constexpr ULONGLONG kHour = 3600000;  // a clock well past the machine's start

// One step: a turn beginning at atMs reserves and is granted granted ms,
// then settles waitedUs (kOpen: not now); or, with settles >= 0, the turn of
// that earlier step settles waitedUs.
struct Step {
    ULONGLONG atMs;
    LogWaitPurpose purpose;
    DWORD granted;
    ULONGLONG waitedUs;
    int times;    // the same step so many times in a row
    int settles;  // index of an earlier step, or -1
};

Step Record(ULONGLONG atMs, DWORD granted, ULONGLONG waitedUs = 0, int times = 1)
{
    return Step{atMs, kLogWaitForRecord, granted, waitedUs, times, -1};
}

Step Close(ULONGLONG atMs, DWORD granted, ULONGLONG waitedUs = 0)
{
    return Step{atMs, kLogWaitForClose, granted, waitedUs, 1, -1};
}

Step Settle(int step, ULONGLONG waitedUs)
{
    return Step{0, kLogWaitForRecord, 0, waitedUs, 1, step};
}

struct BudgetCase {
    const char* name;
    std::vector<Step> steps;
};

const BudgetCase kCases[] = {
    {"a fresh budget grants a whole turn to a record and to the close",
     {Record(kHour, 100), Close(kHour, 100)}},
    {"a fresh budget just after the machine started",
     {Record(5, 100, 100000), Record(5, 100, 100000), Record(6, 0)}},
    {"records spend their 200 ms, then are refused; the close still gets its 100",
     {Record(kHour, 100, 100000), Record(kHour + 10, 100, 100000), Record(kHour + 20, 0),
      Close(kHour + 30, 100, 100000), Close(kHour + 40, 0), Record(kHour + 50, 0)}},
    {"what the close waited leaves the records less",
     {Close(kHour, 100, 100000), Record(kHour, 100, 100000), Record(kHour, 0)}},
    {"the rest is granted when less than a turn is left",
     {Record(kHour, 100, 100000), Record(kHour, 100, 70000), Record(kHour, 30, 30000), Record(kHour, 0)}},
    {"a settle gives back what was not waited: a hundred waits of 1 ms leave a whole turn",
     {Record(kHour, 100, 1000, 100), Record(kHour, 100, 100000), Record(kHour, 0)}},
    {"a wait longer than its grant is charged in full",
     {Record(kHour, 100, 130000), Record(kHour, 70, 70000), Record(kHour, 0)}},
    {"less than a millisecond left is refused",
     {Record(kHour, 100, 100000), Record(kHour, 100, 99500), Record(kHour, 0)}},
    {"reservations count in full until settled",
     {Record(kHour, 100, kOpen), Record(kHour, 100, kOpen), Record(kHour, 0), Settle(0, 10000),
      Record(kHour, 90, kOpen), Record(kHour, 0), Settle(1, 100000), Record(kHour, 0)}},
    {"a wait still counts ten seconds later, and no longer once its slot left the ring",
     {Record(kHour + 1500, 100, 100000), Record(kHour + 1600, 100, 100000), Record(kHour + 11500, 0),
      Record(kHour + 12999, 0), Record(kHour + 13000, 100)}},
    {"waits spread over the window leave it slot by slot",
     {Record(kHour + 1000, 100, 50000), Record(kHour + 5000, 100, 50000), Record(kHour + 9000, 100, 100000),
      Record(kHour + 10500, 0), Record(kHour + 13000, 50, 50000), Record(kHour + 13500, 0),
      Record(kHour + 17000, 50, 50000), Record(kHour + 17000, 0), Record(kHour + 21000, 100)}},
    {"waits on both sides of a slot's edge count together",
     {Record(kHour + 1999, 100, 100000), Record(kHour + 2000, 100, 100000), Record(kHour + 11999, 0),
      Record(kHour + 12000, 0)}},
    {"a turn that read the clock before another reserved still sees that one's waiting",
     {Record(kHour + 5000, 100, 100000), Record(kHour + 5000, 100, 100000), Record(kHour + 4000, 0)}},
    {"a slot of an earlier round of the ring starts from nothing",
     {Record(kHour + 2000, 100, 100000), Record(kHour + 2000, 100, 100000), Record(kHour + 14000, 100, 100000),
      Record(kHour + 14000, 100, 100000), Record(kHour + 14000, 0)}},
    {"a settle that comes after its slot's round leaves the new round alone",
     {Record(kHour + 3000, 100, kOpen), Record(kHour + 3000, 100, 100000), Record(kHour + 15000, 100, kOpen),
      Settle(0, 0), Record(kHour + 15000, 100, kOpen), Record(kHour + 15000, 0)}},
};

LogWaitBudget FreshBudget()
{
    return LogWaitBudget{SRWLOCK_INIT, {}};
}

}  // namespace

TEST(LogWaitBudgetTest, GrantsAndRefusesAsTheCasesSay)
{
    for (const BudgetCase& budgetCase : kCases) {
        SCOPED_TRACE(budgetCase.name);
        LogWaitBudget budget = FreshBudget();
        std::vector<LogWaitGrant> grants;
        for (size_t i = 0; i < budgetCase.steps.size(); ++i) {
            const Step& step = budgetCase.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            LogWaitGrant grant = {};
            if (step.settles >= 0) {
                SettleLogWait(&budget, grants[static_cast<size_t>(step.settles)], step.waitedUs);
            } else {
                for (int time = 0; time < step.times; ++time) {
                    grant = ReserveLogWait(&budget, step.atMs, step.purpose);
                    ASSERT_EQ(step.granted, grant.milliseconds) << "turn " << time;
                    if (step.waitedUs != kOpen)
                        SettleLogWait(&budget, grant, step.waitedUs);
                }
            }
            grants.push_back(grant);
        }
    }
}

// Sixteen threads reserve at the same moment: together they are granted the
// records' share exactly, and no more.
TEST(LogWaitBudgetTest, ThreadsReservingAtOnceShareTheBudget)
{
    const int kThreads = 16;
    for (int round = 0; round < 20; ++round) {
        LogWaitBudget budget = FreshBudget();
        std::atomic<int> ready{0};
        std::vector<DWORD> granted(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (ready < kThreads)
                    std::this_thread::yield();
                granted[static_cast<size_t>(t)] = ReserveLogWait(&budget, kHour, kLogWaitForRecord).milliseconds;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        int whole = 0;
        for (DWORD milliseconds : granted) {
            EXPECT_TRUE(milliseconds == 0 || milliseconds == 100) << milliseconds;
            whole += milliseconds == 100;
        }
        EXPECT_EQ(2, whole) << "round " << round;
    }
}

// Threads reserve and settle over and over, each waiting some part of its
// grant: what they waited in all never passes the records' share, and the
// budget then grants exactly what is left.
TEST(LogWaitBudgetTest, ThreadsReservingAndSettlingNeverPassTheBudget)
{
    const int kThreads = 8;
    LogWaitBudget budget = FreshBudget();
    std::atomic<ULONGLONG> waitedInAll{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (ULONGLONG i = 0; i < 2000; ++i) {
                LogWaitGrant grant = ReserveLogWait(&budget, kHour, kLogWaitForRecord);
                // Some part of the grant, from nothing to all of it.
                ULONGLONG waited = grant.milliseconds * 1000ULL * ((i * 7 + t * 3) % 11) / 10;
                SettleLogWait(&budget, grant, waited);
                waitedInAll += waited;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const ULONGLONG share = kLogWaitBudgetMicroseconds - kLogCloseReserveMicroseconds;
    ASSERT_LE(waitedInAll.load(), share);
    ULONGLONG left = (share - waitedInAll) / 1000;
    EXPECT_EQ(left < 100 ? left : 100, ReserveLogWait(&budget, kHour, kLogWaitForRecord).milliseconds);
}
