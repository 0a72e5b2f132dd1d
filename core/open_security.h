// Security attributes with a null access list, for the named objects that
// every account must reach: the printer side opens the events from another
// account, and the agents of all users share the log's mutex.
#pragma once

#include <windows.h>

struct OpenSecurity {
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;  // not inheritable
};

void BuildOpenSecurity(OpenSecurity* security);

// Creates or opens a mutex that every account shares, open to every account
// like the events; where the global name cannot be had (no global namespace,
// or an object of that name this account may not use), the session's own
// localName. Null when neither can be had.
HANDLE OpenSharedMutex(const wchar_t* globalName, const wchar_t* localName);
