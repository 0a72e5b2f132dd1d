// The guides and the administrative template list the transfer modes of
// the table in job/transfer_modes.cpp: a mode added there and not to them,
// or left in them after it is gone, fails here.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctype.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "job/transfer_modes.h"
#include "support/files.h"
#include "support/text.h"

namespace {

std::string ReadShipped(const wchar_t* relativePath)
{
    return ReadFileBytes(BinDir() + L"\\" + relativePath);
}

// "Copy-data" for "copy-data".
std::string Title(const TransferMode& mode)
{
    std::string name = Utf8(mode.name);
    name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The modes that need the client's window, as the guides list them:
// "copy-data and clipboard", or with a comma before the others.
std::string WindowModes(const std::string& lastJoin)
{
    std::string list;
    std::string pending;
    for (size_t i = 0; i < kTransferModeCount; ++i) {
        if (!NeedsTargetWindow(kTransferModes[i]))
            continue;
        if (!pending.empty())
            list += (list.empty() ? "" : ", ") + pending;
        pending = Utf8(kTransferModes[i].name);
    }
    return list.empty() ? pending : list + lastJoin + pending;
}

// The section of docs/integration.md on a mode; the first row (command-line
// mode) is also every other value.
std::string SectionHeading(size_t row)
{
    const TransferMode& mode = kTransferModes[row];
    std::string value = std::to_string(mode.value);
    if (row == 0)
        return "### " + Title(mode) + " mode (any other `\"Transfer Mode\"`, " + value + " when missing)\n";
    return "### " + Title(mode) + " mode (`\"Transfer Mode\"` = " + value + ")\n";
}

}  // namespace

TEST(TransferModeGuidesTest, IntegrationGuideHasASectionForEachModeAndNoOther)
{
    std::string guide = ReadShipped(L"docs\\integration.md");
    ASSERT_FALSE(guide.empty());
    for (size_t row = 0; row < kTransferModeCount; ++row)
        EXPECT_NE(std::string::npos, guide.find(SectionHeading(row))) << SectionHeading(row);
    size_t sections = 0;
    for (const std::string& line : Lines(guide)) {
        if (line.rfind("### ", 0) == 0 && line.find("`\"Transfer Mode\"`") != std::string::npos)
            ++sections;
    }
    EXPECT_EQ(kTransferModeCount, sections);
}

TEST(TransferModeGuidesTest, GuidesNameTheModesThatNeedAWindow)
{
    struct Case {
        const wchar_t* guide;
        std::string text;
    } cases[] = {
        {L"docs\\integration.md", "(" + WindowModes(" and ") + " modes)"},
        {L"docs\\printer-side.md", "| " + WindowModes(" or ") + " mode without a window class or title |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.guide));
        EXPECT_NE(std::string::npos, ReadShipped(c.guide).find(c.text)) << c.text;
    }
}

// The template's drop-down list offers exactly the rows' values.
TEST(TransferModeGuidesTest, TemplateOffersEachModeOnce)
{
    std::string admx = ReadShipped(L"policy\\orsanto.admx");
    size_t begin = admx.find("<enum id=\"TransferMode\"");
    size_t end = admx.find("</enum>", begin);
    ASSERT_NE(std::string::npos, end);
    std::string list = admx.substr(begin, end - begin);

    std::multiset<DWORD> offered;
    const std::string decimal = "<decimal value=\"";
    for (size_t at = list.find(decimal); at != std::string::npos; at = list.find(decimal, at + 1))
        offered.insert(static_cast<DWORD>(strtoul(list.c_str() + at + decimal.size(), nullptr, 10)));
    std::multiset<DWORD> rows;
    for (size_t i = 0; i < kTransferModeCount; ++i)
        rows.insert(kTransferModes[i].value);
    EXPECT_EQ(rows, offered);
}
