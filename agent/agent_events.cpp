// Creates and closes the agent's named events.
#include "agent/agent_events.h"

#include "core/open_security.h"

namespace {

HANDLE CreateAgentEvent(SECURITY_ATTRIBUTES* attributes, const wchar_t* name)
{
    return CreateEventW(attributes, TRUE /* manual reset */, FALSE /* not signalled */, name);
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
