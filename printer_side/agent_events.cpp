// The agent's named events as the printer side uses them; see agent_events.h.
#include "printer_side/agent_events.h"

#include "core/scoped.h"
#include "core/settings.h"

bool AgentEventName(AgentEvent event, bool legacyNaming, const std::wstring& user, DWORD session,
                    std::wstring* name)
{
    // Only the personal name has the user in it: a long name must not keep
    // the shared or kill event from being named.
    EventNames names;
    const wchar_t* owner = event == AgentEvent::Personal ? user.c_str() : L"";
    if (!ComposeEventNames(legacyNaming, owner, session, &names))
        return false;
    *name = event == AgentEvent::Personal ? names.print : event == AgentEvent::Shared ? names.shared : names.kill;
    return true;
}

DWORD ThisSession()
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        session = 0;
    return session;
}

HANDLE OpenEventToSignal(const std::wstring& name)
{
    return OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
}

bool SignalAgentEvent(const std::wstring& name)
{
    ScopedHandle event(OpenEventToSignal(name));
    return event.IsValid() && SetEvent(event.Get()) != FALSE;
}

bool AgentEventExists(const std::wstring& name)
{
    ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    return event.IsValid();
}
