// How long one process's records may wait for the log's machine-wide mutex:
// a budget of kLogWaitBudgetMicroseconds in any kLogWaitWindow, sliding,
// summed over the process's threads. The caller passes the time to every
// call, so the bookkeeping runs on whatever clock it is given.
#pragma once

#include <windows.h>

#include "core/constants.h"

// The ring of slots of kLogWaitSlot each: a slot holds the waiting (in
// microseconds) of the turns that began in it. A turn reserves its time-out,
// at most what the last kLogWaitSlots slots have left, before it waits, and
// settles what it really waited afterwards. A span of kLogWaitWindow +
// kLogTurnTimeout meets at most kLogWaitSlots slots, and no run of that many
// slots ever holds more than the budget; so whatever a holder's timing and
// however many threads wait at once, the process waits at most the budget in
// any window, plus only the system's lateness in ending a timed wait.
// Records may spend all but kLogCloseReserveMicroseconds of it; the close
// (once in an agent's life) all of it.
constexpr size_t kLogWaitSlots = kLogWaitWindow / kLogWaitSlot + 2;
static_assert(kLogWaitSlot >= kLogTurnTimeout, "a wait reaches into at most one slot before a span");
static_assert(kLogCloseReserveMicroseconds < kLogWaitBudgetMicroseconds, "records get a part of the budget");

struct LogWaitSlot {
    ULONGLONG number;  // time / kLogWaitSlot
    ULONGLONG spent;   // microseconds
};

// Starts fresh as {SRWLOCK_INIT, {}}.
struct LogWaitBudget {
    SRWLOCK lock;
    LogWaitSlot slots[kLogWaitSlots];
};

struct LogWaitGrant {
    ULONGLONG slot;
    DWORD milliseconds;  // 0: the budget allows no wait
};

// Whose turn it is: a record's may not spend the part kept for the close.
enum LogWaitPurpose { kLogWaitForRecord, kLogWaitForClose };

// Reserves the wait of a turn that begins at nowMilliseconds (a monotonic
// clock such as the tick count): the turn's time-out, or what the budget has
// left for the purpose if that is less; nothing when less than a millisecond
// is left.
LogWaitGrant ReserveLogWait(LogWaitBudget* budget, ULONGLONG nowMilliseconds, LogWaitPurpose purpose);

// Replaces a reservation by the time really waited, more or less than it.
void SettleLogWait(LogWaitBudget* budget, const LogWaitGrant& grant, ULONGLONG waitedMicroseconds);
