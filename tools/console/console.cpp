// Failures and notes of the console tools; see console.h.
#include "console.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

namespace {

// The running program's file name without its extension.
void ProgramName(wchar_t* name, DWORD nameChars)
{
    wchar_t path[MAX_PATH];
    DWORD chars = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
    // A zero result, or a full buffer that may hold a cut path, leaves the path empty, so an empty
    // name is printed rather than part of one.
    if (chars == 0 || chars >= ARRAYSIZE(path))
        path[0] = L'\0';
    const wchar_t* slash = wcsrchr(path, L'\\');
    // Copies what follows the last backslash, cut to nameChars, then drops everything from the
    // last dot: orsanto-setup.exe gives orsanto-setup.
    lstrcpynW(name, slash != nullptr ? slash + 1 : path, static_cast<int>(nameChars));
    if (wchar_t* dot = wcsrchr(name, L'.'))
        *dot = L'\0';
}

// The system's text for an error, without the line break it ends in.
std::wstring ErrorText(DWORD error)
{
    wchar_t text[512];
    DWORD chars = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 ARRAYSIZE(text), nullptr);
    // Trailing line breaks and spaces are trimmed; when FormatMessageW fails it returns 0 and the
    // text becomes unknown error.
    while (chars > 0 && (text[chars - 1] == L'\n' || text[chars - 1] == L'\r' || text[chars - 1] == L' '))
        --chars;
    text[chars] = L'\0';
    return chars > 0 ? text : L"unknown error";
}

}  // namespace

int Fail(int exitCode, const wchar_t* format, ...)
{
    wchar_t program[MAX_PATH];
    ProgramName(program, ARRAYSIZE(program));
    va_list args;
    va_start(args, format);
    fwprintf(stderr, L"%ls: ", program);
    vfwprintf(stderr, format, args);
    fwprintf(stderr, L"\n");
    va_end(args);
    return exitCode;
}

void Note(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    vfwprintf(stdout, format, args);
    fwprintf(stdout, L"\n");
    va_end(args);
}

std::wstring DescribeError(DWORD error)
{
    // For error 5 this gives "error 5: " followed by the system's text with its line break
    // removed.
    return L"error " + std::to_wstring(error) + L": " + ErrorText(error);
}
