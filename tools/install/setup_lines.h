// The text the package hands its settings steps: NAME=value lines, numbers
// in decimal or hexadecimal, and lists separated by semicolons.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct Line {
    std::wstring name;
    std::wstring value;
};

// Splits "NAME=value" lines; blank lines are skipped. False (said) for a
// line without a name.
bool SplitLines(const std::wstring& text, std::vector<Line>* lines);

// The value of the line named name; empty when there is none.
std::wstring LineValue(const std::vector<Line>& lines, const wchar_t* name);

// Decimal, or hexadecimal after 0x; at most 32 bits.
bool ParseNumber(const std::wstring& text, DWORD* value);

// Equal, ignoring case.
bool SameText(const std::wstring& a, const std::wstring& b);

// Whether the list "a;b;c" holds item, ignoring case.
bool IsListed(const std::wstring& list, const std::wstring& item);
