// ComposeEventNames: modern and legacy forms. The names are spelled out on
// purpose: the printer side and older clients rely on them as they are.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"

// The print name is "Global\\" + user + "_Orsanto_printevent_SESSION" + the session in decimal. An
// empty user gives a leading underscore, and a non-ASCII user is kept as it is. The shared and
// kill names stay the same whatever the user and session.
TEST(EventNamesTest, ModernNamesCarryUserAndSession)
{
    struct Case {
        const wchar_t* user;
        DWORD session;
        const wchar_t* print;
    } cases[] = {
        {L"alice", 1, L"Global\\alice_Orsanto_printevent_SESSION1"},
        {L"root", 0, L"Global\\root_Orsanto_printevent_SESSION0"},
        {L"Bob Smith", 12, L"Global\\Bob Smith_Orsanto_printevent_SESSION12"},
        {L"", 3, L"Global\\_Orsanto_printevent_SESSION3"},
        {L"x", 65536, L"Global\\x_Orsanto_printevent_SESSION65536"},
        {L"\u00E9l\u00E8ve", 2, L"Global\\\u00E9l\u00E8ve_Orsanto_printevent_SESSION2"},
    };
    for (const Case& c : cases) {
        EventNames names;
        // ASSERT ends the test at the first refusal, before names is read.
        ASSERT_TRUE(ComposeEventNames(false, c.user, c.session, &names));
        EXPECT_STREQ(c.print, names.print);
        EXPECT_STREQ(L"Global\\Orsanto_shared_printing_event", names.shared);
        EXPECT_STREQ(L"Global\\Orsanto_killevent", names.kill);
    }
}

TEST(EventNamesTest, LegacyNamesHaveNoNamespaceUserOrSession)
{
    // With legacy set, the user and session have no effect, and none of the three names gets the
    // Global namespace.
    for (DWORD session : {0u, 1u, 7u}) {
        EventNames names;
        ASSERT_TRUE(ComposeEventNames(true, L"alice", session, &names));
        EXPECT_STREQ(L"Orsanto_printevent", names.print);
        EXPECT_STREQ(L"Orsanto_shared_printing_event", names.shared);
        EXPECT_STREQ(L"Orsanto_killevent", names.kill);
    }
}

TEST(EventNamesTest, TheLongestUserNameFits)
{
    std::wstring user(63, L'u');  // GetUserNameW gives at most 63 characters
    EventNames names;
    // 7 + 63 + 27 + 5 digits gives a 102-character print name, which must still be composed.
    ASSERT_TRUE(ComposeEventNames(false, user.c_str(), 99999, &names));
    EXPECT_EQ(L"Global\\" + user + L"_Orsanto_printevent_SESSION99999", std::wstring(names.print));
}

TEST(EventNamesTest, ANameThatDoesNotFitIsRefused)
{
    std::wstring user(300, L'u');
    EventNames names;
    // 7 + 300 + 27 + 1 gives 335 characters; ComposeEventNames must return false.
    EXPECT_FALSE(ComposeEventNames(false, user.c_str(), 1, &names));
}
