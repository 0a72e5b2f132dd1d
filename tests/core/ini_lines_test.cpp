// The INI line rules: the section header of a whole line and the scan fed
// one unit at a time must find the same name in every line; every line up
// to six units from the characters that matter is tried.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/ini_lines.h"
#include "support/text.h"

namespace {

const wchar_t* const kNames[] = {L"EMF", L"Document", nullptr};

bool ScanFinds(const std::wstring& text)
{
    SectionHeaderScan scan(kNames);
    for (wchar_t unit : text)
        scan.Feed(unit);
    scan.EndOfText();
    return scan.Found();
}

bool HeaderNamesOneOf(const std::wstring& line)
{
    TextSpan name = {};
    if (!ReadSectionHeader(TrimIniBlanks({line.data(), line.size()}), &name))
        return false;
    for (const wchar_t* const* sought = kNames; *sought != nullptr; ++sought) {
        if (SameIniName(name, {*sought, wcslen(*sought)}))
            return true;
    }
    return false;
}

}  // namespace

TEST(IniLinesTest, TheScanAndTheWholeLineAgreeOnEveryShortLine)
{
    const wchar_t alphabet[] = {L'[', L']', L' ', L'\x0B', L'\x1A', L'\0', L'E', L'm', L'F'};
    const size_t letters = ARRAYSIZE(alphabet);
    int found = 0;
    for (size_t length = 0; length <= 6; ++length) {
        size_t count = 1;
        for (size_t i = 0; i < length; ++i)
            count *= letters;
        std::wstring line(length, L' ');
        for (size_t n = 0; n < count; ++n) {
            for (size_t i = 0, rest = n; i < length; ++i, rest /= letters)
                line[i] = alphabet[rest % letters];
            bool whole = HeaderNamesOneOf(line);
            found += whole ? 1 : 0;
            ASSERT_EQ(whole, ScanFinds(line)) << Hex(line.data(), line.size() * sizeof(wchar_t));
            // The same line after another, and ended: the scan starts each
            // line afresh.
            ASSERT_EQ(whole, ScanFinds(L"[x]]\r\n" + line + L"\n")) << Hex(line.data(), line.size() * sizeof(wchar_t));
        }
    }
    EXPECT_GT(found, 10) << "the alphabet makes headers of the sought names";
}

TEST(IniLinesTest, ASectionHeaderRunsToTheLastBracketAndEndsAtANull)
{
    struct Case {
        std::wstring line;
        bool header;
        std::wstring name;
    } cases[] = {
        {L"[EMF]", true, L"EMF"},
        {L"[EMF]]", true, L"EMF]"},
        {L"[EMF]x]", true, L"EMF]x"},
        {L"[Document] ]", true, L"Document]"},
        {L"[ \t\x0B\x0C\x1A" L"EMF \x1A]", true, L"EMF"},
        {std::wstring(L"[EMF\0]", 6), true, L"EMF"},
        {std::wstring(L"[EMF \0]", 7), true, L"EMF "},
        {std::wstring(L"[EMF]\0]", 7), true, L"EMF]"},
        {L"[]", true, L""},
        {L"[\u00A0EMF]", true, L"\u00A0EMF"},  // a no-break space is no blank
        {L"[EMF", false, L""},
        {L"x[EMF]", false, L""},
        {L"", false, L""},
    };
    for (const Case& c : cases) {
        TextSpan name = {};
        bool header = ReadSectionHeader({c.line.data(), c.line.size()}, &name);
        EXPECT_EQ(c.header, header) << Utf8(c.line);
        if (header && c.header) {
            EXPECT_EQ(c.name, std::wstring(name.start, name.chars)) << Utf8(c.line);
        }
    }
}
