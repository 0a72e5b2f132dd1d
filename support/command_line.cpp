// Command lines of the test programs; see command_line.h.
#include "support/command_line.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

}  // namespace

const wchar_t* AfterProgramName(const wchar_t* commandLine)
{
    // The program name is quoted as a whole or ends at the first blank.
    const wchar_t* p = commandLine;
    if (*p == L'"') {
        for (++p; *p != L'\0' && *p != L'"'; ++p) {
        }
        if (*p == L'"')
            ++p;
    } else {
        while (*p != L'\0' && !IsBlank(*p))
            ++p;
    }
    return SkipBlanks(p);
}

const wchar_t* JobPathArgument()
{
    return AfterProgramName(GetCommandLineW());
}

const wchar_t* SkipBlanks(const wchar_t* at)
{
    while (IsBlank(*at))
        ++at;
    return at;
}

std::wstring NextToken(const wchar_t** at)
{
    const wchar_t* p = SkipBlanks(*at);
    std::wstring token;
    for (bool quoted = false; *p != L'\0' && (quoted || !IsBlank(*p)); ++p) {
        if (*p == L'"')
            quoted = !quoted;
        else
            token += *p;
    }
    *at = p;
    return token;
}
