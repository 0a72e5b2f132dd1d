// The settings steps' text (see setup_lines.h).
#include "setup_lines.h"

#include "setup_report.h"

bool SplitLines(const std::wstring& text, std::vector<Line>* lines)
{
    size_t at = 0;
    // Using <= reads a final line that has no newline. Text ending in "\n" gives one last empty
    // line, which is skipped, so "A=1\nB=2\n" yields two lines.
    while (at <= text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(at, end - at);
        at = end + 1;
        // This handles CRLF text by dropping the "\r" before the blank check and the split.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.find_first_not_of(L" \t") == std::wstring::npos)
            continue;
        // The split is at the first "=", so "A=b=c" gives name "A" and value "b=c". Names and
        // values are not trimmed, so "A =1" is named "A ".
        size_t equals = line.find(L'=');
        if (equals == std::wstring::npos || equals == 0) {
            Fail(kExitUsage, L"not a NAME=value line: \"%ls\"", line.c_str());
            return false;
        }
        lines->push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
    return true;
}

std::wstring LineValue(const std::vector<Line>& lines, const wchar_t* name)
{
    for (const Line& line : lines) {
        // Names match with case, and a repeated name returns its first value.
        if (line.name == name)
            return line.value;
    }
    return L"";
}

bool ParseNumber(const std::wstring& text, DWORD* value)
{
    // "0x" alone is not taken as hex; it fails later on the "x".
    bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    size_t start = hex ? 2 : 0;
    if (text.size() == start)
        return false;
    unsigned long long n = 0;
    for (size_t i = start; i < text.size(); ++i) {
        wchar_t c = text[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (hex && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (hex && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return false;
        n = n * (hex ? 16 : 10) + digit;
        // Checking after each digit keeps n within 64 bits. "4294967295" parses, while
        // "4294967296" and "0x100000000" return false.
        if (n > 0xFFFFFFFFull)
            return false;
    }
    *value = static_cast<DWORD>(n);
    return true;
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool IsListed(const std::wstring& list, const std::wstring& item)
{
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(L';', at);
        if (end == std::wstring::npos)
            end = list.size();
        if (SameText(list.substr(at, end - at), item))
            return true;
        at = end + 1;
    }
    return false;
}
