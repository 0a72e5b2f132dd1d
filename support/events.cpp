// The agent's named events as a test or benchmark sees them; see events.h.
#include "support/events.h"

#include <stdio.h>

#include "core/constants.h"
#include "core/scoped.h"

std::wstring UserName()
{
    wchar_t user[kUserNameChars];
    DWORD size = ARRAYSIZE(user);
    return GetUserNameW(user, &size) ? user : L"";
}

std::wstring PersonalEventName()
{
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    wchar_t name[kPathChars];
    swprintf(name, ARRAYSIZE(name), kPrintEventFormat, UserName().c_str(), static_cast<unsigned long>(session));
    return name;
}

bool EventExists(const std::wstring& name)
{
    ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    return event.IsValid();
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
    ScopedHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()));
    return event.IsValid() && SetEvent(event.Get()) != FALSE;
}
