// Security attributes with a null access list.
#include "core/open_security.h"

void BuildOpenSecurity(OpenSecurity* security)
{
    InitializeSecurityDescriptor(&security->descriptor, SECURITY_DESCRIPTOR_REVISION);
    // A present but null access list grants every access to every account; an empty list would
    // instead deny everyone.
    SetSecurityDescriptorDacl(&security->descriptor, TRUE, nullptr, FALSE);
    security->attributes.nLength = sizeof(security->attributes);
    security->attributes.lpSecurityDescriptor = &security->descriptor;
    security->attributes.bInheritHandle = FALSE;
}

HANDLE OpenSharedMutex(const wchar_t* globalName, const wchar_t* localName)
{
    OpenSecurity security;
    BuildOpenSecurity(&security);
    HANDLE mutex = CreateMutexW(&security.attributes, FALSE /* not owned */, globalName);
    // Creating fails where the global object exists but this account may not get full access to
    // it; asking for SYNCHRONIZE alone may still open it, before the session's own name is tried.
    if (mutex == nullptr)
        mutex = OpenMutexW(SYNCHRONIZE, FALSE /* not inherited */, globalName);
    if (mutex == nullptr)
        mutex = CreateMutexW(&security.attributes, FALSE /* not owned */, localName);
    return mutex;
}
