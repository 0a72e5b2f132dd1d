// The three named events the agent waits on: the personal and the shared
// print events and the kill event.
#pragma once

#include <windows.h>

#include "core/settings.h"

enum EventIndex : DWORD { kPrintIndex = 0, kSharedIndex = 1, kKillIndex = 2, kEventCount = 3 };

// Owned by the main thread.
struct EventSet {
    HANDLE handles[kEventCount];
    DWORD count;  // 2 when the kill event is unavailable
};

enum EventsOutcome {
    kEventsReady,
    kAlreadyServed,       // another agent serves this user and session
    kPrintEventFailed,    // the last error says why
    kSharedEventFailed,
};

// Creates the events (open to every account) in the order the printer side
// relies on; on any outcome but kEventsReady the agent ends.
EventsOutcome CreateAgentEvents(const EventNames& names, EventSet* events);

void CloseAgentEvents(EventSet* events);
