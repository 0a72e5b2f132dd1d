// The agent's named events as a test or benchmark sees them; see events.h.
#include "support/events.h"

#include "core/scoped.h"
#include "printer_side/agent_events.h"
#include "printer_side/handoff_value.h"

std::wstring UserName()
{
    return ThisUserName();
}

std::wstring PersonalEventName()
{
    return PersonalEventNameOf(UserName());
}

std::wstring PersonalEventNameOf(const std::wstring& user)
{
    std::wstring name;  // stays empty when the user's name is too long for it
    AgentEventName(AgentEvent::Personal, false, user, ThisSession(), &name);
    return name;
}

bool EventExists(const std::wstring& name)
{
    return AgentEventExists(name);
}

EventState EventStateOf(const std::wstring& name)
{
    ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    if (!event.IsValid())
        return EventState::Absent;
    return WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0 ? EventState::Signalled : EventState::NotSignalled;
}

bool SignalEvent(const std::wstring& name)
{
    return SignalAgentEvent(name);
}
