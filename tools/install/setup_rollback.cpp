// The rollback key's own values, kept by the steps that change what a
// rollback restores.
#include "setup_rollback.h"

#include <windows.h>

#include "core/scoped.h"
#include "setup_registry.h"

bool RollbackKeyExists()
{
    ScopedRegKey key;
    return key.Open(HKEY_LOCAL_MACHINE, kRollbackKeyPath, KEY_QUERY_VALUE | kNativeView) == ERROR_SUCCESS;
}

void KeepForRollback(const wchar_t* name, const wchar_t* text)
{
    if (RollbackKeyExists())
        WriteText(kRollbackKeyPath, name, text);
}
