// Loads libraries from the system folder only.
#include "core/system_library.h"

#include "core/constants.h"
#include "core/text.h"

void RestrictLibrarySearchToSystemFolder()
{
    // Present from Windows 8 (and Windows 7 with its loader update); looked
    // up, so that the agent still starts where it is missing.
    decltype(&SetDefaultDllDirectories) restrict = nullptr;
    if (BindFunction(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories", &restrict))
        restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadSystemLibrary(const wchar_t* fileName)
{
    wchar_t path[kPathChars];
    UINT chars = GetSystemDirectoryW(path, ARRAYSIZE(path));
    if (chars == 0 || chars >= ARRAYSIZE(path) || !AppendText(path, ARRAYSIZE(path), L"\\")
        || !AppendText(path, ARRAYSIZE(path), fileName))
        return nullptr;
    return LoadLibraryExW(path, nullptr, 0);
}
