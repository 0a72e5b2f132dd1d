// Creates and closes the agent's named events.
#include "agent/agent_events.h"

#include "core/open_security.h"

namespace {

HANDLE CreateAgentEvent(SECURITY_ATTRIBUTES* attributes, const wchar_t* name)
{
    return CreateEventW(attributes, TRUE /* manual reset */, FALSE /* not signalled */, name);
}

// The shared event is common to all agents: if another account created it
// first with a narrower access list, the create fails but an open for what
// the agent does with it (wait and reset) may still succeed. On failure the
// create's error stays the last error.
HANDLE OpenExistingEvent(const wchar_t* name)
{
    DWORD createError = GetLastError();
    HANDLE event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
    if (event == nullptr)
        SetLastError(createError);
    return event;
}

}  // namespace

EventsOutcome CreateAgentEvents(const EventNames& names, EventSet* events)
{
    OpenSecurity security;
    BuildOpenSecurity(&security);

    events->handles[kPrintIndex] = CreateAgentEvent(&security.attributes, names.print);
    if (events->handles[kPrintIndex] == nullptr)
        return kPrintEventFailed;
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return kAlreadyServed;

    events->handles[kSharedIndex] = CreateAgentEvent(&security.attributes, names.shared);
    if (events->handles[kSharedIndex] == nullptr)
        events->handles[kSharedIndex] = OpenExistingEvent(names.shared);
    if (events->handles[kSharedIndex] == nullptr)
        return kSharedEventFailed;

    events->handles[kKillIndex] = CreateAgentEvent(&security.attributes, names.kill);
    if (events->handles[kKillIndex] == nullptr)
        events->handles[kKillIndex] = OpenEventW(SYNCHRONIZE, FALSE, names.kill);
    events->count = events->handles[kKillIndex] != nullptr ? kEventCount : kKillIndex;
    return kEventsReady;
}

void CloseAgentEvents(EventSet* events)
{
    for (HANDLE& event : events->handles) {
        if (event != nullptr)
            CloseHandle(event);
        event = nullptr;
    }
}
