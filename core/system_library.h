// Libraries and functions the agent binds at run time: loaded from the
// system folder only, each function typed from its own declaration.
#pragma once

#include <windows.h>

#include <string.h>

// Limits the libraries this process loads from now on (user32's delayed load
// included) to the system folder, where the system offers that; a planted
// DLL beside the agent or in the current folder is never loaded.
void RestrictLibrarySearchToSystemFolder();

// Loads fileName from the system folder by its full path; null on failure.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

// Binds *function to name in module, typed as the function's declaration
// (decltype(&Name)); false, leaving it null, when the module lacks it.
template <typename Function>
bool BindFunction(HMODULE module, const char* name, Function** function)
{
    FARPROC address = GetProcAddress(module, name);
    static_assert(sizeof(address) == sizeof(*function), "function pointers differ in size");
    // Copied, not cast: the declared type is the function's own.
    memcpy(function, &address, sizeof(address));
    return address != nullptr;
}
