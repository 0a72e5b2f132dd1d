// The table of transfer modes: one row for each number clients find in
// orsanto/client.h, with the window use the job procedure needs, and
// command-line mode for every value no row has.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "job/transfer_modes.h"
#include "orsanto/client.h"

namespace {

struct ExpectedMode {
    DWORD value;
    const wchar_t* name;
    TargetWindowUse window;
};

// The window use decides how long the job procedure looks for the window
// of a client it launched: until it shows up, once more, or not at all.
const ExpectedMode kExpected[] = {
    {ORSANTO_TRANSFER_COMMAND_LINE, L"command-line", kNoTargetWindow},
    {ORSANTO_TRANSFER_COPYDATA, L"copy-data", kPollUntilFound},
    {ORSANTO_TRANSFER_CLIPBOARD, L"clipboard", kLookOnceMore},
};

}  // namespace

TEST(TransferModesTest, EachClientHeaderNumberHasItsRow)
{
    ASSERT_EQ(ARRAYSIZE(kExpected), kTransferModeCount) << "rows and the numbers of orsanto/client.h differ";
    for (const ExpectedMode& expected : kExpected) {
        SCOPED_TRACE(expected.value);
        const TransferMode& mode = FindTransferMode(expected.value);
        EXPECT_EQ(expected.value, mode.value);
        EXPECT_STREQ(expected.name, mode.name);
        EXPECT_EQ(expected.window, mode.window);
        EXPECT_EQ(expected.window != kNoTargetWindow, NeedsTargetWindow(mode));
    }
}

TEST(TransferModesTest, RowsAreDistinctAndComplete)
{
    std::set<DWORD> values;
    std::set<std::wstring> names;
    for (size_t i = 0; i < kTransferModeCount; ++i) {
        const TransferMode& mode = kTransferModes[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(values.insert(mode.value).second) << "value " << mode.value << " twice";
        ASSERT_NE(nullptr, mode.name);
        EXPECT_TRUE(names.insert(mode.name).second) << "a name twice";
        ASSERT_NE(nullptr, mode.means);
        EXPECT_NE(L'\0', mode.means[0]);
        EXPECT_NE(nullptr, mode.deliver);
        EXPECT_EQ(&mode, &FindTransferMode(mode.value)) << "a row that FindTransferMode never returns";
    }
}

// Any value no row has is command-line mode, as clients are told: also the
// bytes of text read as a number ("1" as REG_SZ is 0x31) and the largest.
TEST(TransferModesTest, AnyOtherValueIsCommandLineMode)
{
    for (DWORD value : {3ul, 0x31ul, 0x8000ul, 0xFFFFFFFFul}) {
        SCOPED_TRACE(value);
        const TransferMode& mode = FindTransferMode(value);
        EXPECT_EQ(static_cast<DWORD>(ORSANTO_TRANSFER_COMMAND_LINE), mode.value);
        EXPECT_FALSE(NeedsTargetWindow(mode));
    }
}
