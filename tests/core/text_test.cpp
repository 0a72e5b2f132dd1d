// Bounded text helpers and the placeholder substitution of user messages.
#include <gtest/gtest.h>

#include "core/text.h"

TEST(SubstitutePlaceholders, ReplacesPrinterNameAndLineBreaks)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"The %PRINTER_NAME% printer", L"The Orsanto printer"},
        {L"a\\nb", L"a\nb"},
        {L"%PRINTER_NAME%%PRINTER_NAME%", L"OrsantoOrsanto"},
        {L"ends in %PRINTER_NAME%", L"ends in Orsanto"},
        {L"ends in backslash-n\\n", L"ends in backslash-n\n"},
        {L"ends in backslash\\", L"ends in backslash\\"},
        {L"%PRINTER_NAME", L"%PRINTER_NAME"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        wchar_t out[1024];
        // Each buffer of 1024 is large enough that no case is cut. A trailing lone backslash and
        // an unclosed placeholder stay as written.
        SubstitutePlaceholders(c.in, out, 1024);
        EXPECT_STREQ(c.out, out) << c.in;
    }
}

TEST(SubstitutePlaceholders, StaysInsideASmallBuffer)
{
    wchar_t out[8];
    // Filling all 8 slots with 'x' shows whether anything is written past the given size.
    wmemset(out, L'x', 8);
    // A size of 6 keeps five characters plus the terminator ("abcde"), and out[6] keeps its 'x'.
    SubstitutePlaceholders(L"abcdefghijk", out, 6);
    EXPECT_STREQ(L"abcde", out);
    EXPECT_EQ(L'x', out[6]);
}

TEST(FormatText, ReportsATextThatDoesNotFit)
{
    wchar_t out[8];
    EXPECT_TRUE(FormatText(out, 8, L"%ls-%d", L"ab", 12));
    EXPECT_STREQ(L"ab-12", out);
    // Ten characters do not fit in 8, so seven are kept with the terminator and the call returns
    // false.
    EXPECT_FALSE(FormatText(out, 8, L"%ls", L"abcdefghij"));
    EXPECT_EQ(7u, wcslen(out));
}

TEST(ReplaceFileName, KeepsTheDirectory)
{
    wchar_t out[260];
    ASSERT_TRUE(ReplaceFileName(L"C:\\Program Files\\Orsanto\\agent.exe", L"orst.lng", out, 260));
    EXPECT_STREQ(L"C:\\Program Files\\Orsanto\\orst.lng", out);
    // "C:\dir\" plus "a-long-name.exe" makes 22 characters, more than a size of 12 holds, so the
    // call returns false.
    EXPECT_FALSE(ReplaceFileName(L"C:\\dir\\agent.exe", L"a-long-name.exe", out, 12));
}
