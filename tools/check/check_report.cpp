// orsanto-check's report lines and the look at where a value is stored.
#include "check_report.h"

#include <stdio.h>
#include <wchar.h>

void Say(Check* check, Verdict verdict, const wchar_t* format, ...)
{
    // Indexed by the verdict, so the tags follow the order of Verdict; each is seven characters
    // wide so the report texts line up.
    static const wchar_t* const kTags[] = {L"ok     ", L"note   ", L"PROBLEM"};
    if (verdict == kProblem)
        ++check->problems;
    wchar_t text[2048];
    va_list args;
    va_start(args, format);
    // The count leaves the last character spare, which is then set to NUL, because _vsnwprintf
    // adds none when the text fills the count; a longer text is cut.
    _vsnwprintf(text, ARRAYSIZE(text) - 1, format, args);
    text[ARRAYSIZE(text) - 1] = L'\0';
    va_end(args);
    wprintf(L"%ls  %ls\n", kTags[verdict], text);
}

const wchar_t* TypeName(DWORD type)
{
    switch (type) {
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_MULTI_SZ: return L"REG_MULTI_SZ";
    case REG_DWORD: return L"REG_DWORD";
    case REG_QWORD: return L"REG_QWORD";
    case REG_BINARY: return L"REG_BINARY";
    case REG_NONE: return L"REG_NONE";
    default: return L"another type";
    }
}

bool QueryStored(const ScopedRegKey& key, const wchar_t* name, Stored* stored)
{
    // No data buffer is passed, so only the type and size are asked for; any status other than
    // ERROR_FILE_NOT_FOUND counts as present, and a key that is not open never does.
    return key.IsOpen()
        && RegQueryValueExW(key.Get(), name, nullptr, &stored->type, nullptr, &stored->size) != ERROR_FILE_NOT_FOUND;
}

bool Describe(const Check* check, const wchar_t* name, Stored* stored)
{
    *stored = {kSettingMissing, REG_NONE, 0};
    // The policy key is tried first, so a value present in both keys reports the policy's type and
    // size.
    if (QueryStored(check->keys.policy, name, stored))
        stored->source = kSettingFromPolicy;
    else if (QueryStored(check->keys.fallback, name, stored))
        stored->source = kSettingFromKey;
    return stored->source != kSettingMissing;
}

const wchar_t* SourceName(const Stored& stored)
{
    return stored.source == kSettingFromPolicy ? L"policy" : L"main key";
}
