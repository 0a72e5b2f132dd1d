// The log mutex's waiting budget, kept in a ring of slots; see the header.
#include "core/log_wait_budget.h"

#include "core/scoped.h"

LogWaitGrant ReserveLogWait(LogWaitBudget* budget, ULONGLONG nowMilliseconds, LogWaitPurpose purpose)
{
    ULONGLONG allowed = kLogWaitBudgetMicroseconds;
    if (purpose == kLogWaitForRecord)
        allowed -= kLogCloseReserveMicroseconds;
    ULONGLONG slot = nowMilliseconds / kLogWaitSlot;
    ScopedSrwLock lock(&budget->lock);
    // Slots newer than this one count too: a thread that read the clock
    // before another reserved still sees what that one spent.
    ULONGLONG spent = 0;
    for (const LogWaitSlot& entry : budget->slots) {
        if (entry.number + kLogWaitSlots > slot)
            spent += entry.spent;
    }
    ULONGLONG left = spent < allowed ? (allowed - spent) / 1000 : 0;
    DWORD milliseconds = left < kLogTurnTimeout ? static_cast<DWORD>(left) : kLogTurnTimeout;
    if (milliseconds == 0)
        return LogWaitGrant{slot, 0};
    LogWaitSlot& entry = budget->slots[slot % kLogWaitSlots];
    if (entry.number < slot)  // a slot of an earlier round of the ring
        entry = LogWaitSlot{slot, 0};
    entry.spent += milliseconds * 1000ULL;
    return LogWaitGrant{slot, milliseconds};
}

void SettleLogWait(LogWaitBudget* budget, const LogWaitGrant& grant, ULONGLONG waitedMicroseconds)
{
    if (grant.milliseconds == 0)
        return;
    ScopedSrwLock lock(&budget->lock);
    // A slot taken over by a later round has forgotten the reservation.
    LogWaitSlot& entry = budget->slots[grant.slot % kLogWaitSlots];
    if (entry.number == grant.slot)
        entry.spent = entry.spent - grant.milliseconds * 1000ULL + waitedMicroseconds;
}
