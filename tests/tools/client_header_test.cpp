// The client header's helpers, from C++ and from C: payloads are never
// trusted to hold their NUL, every message identifier has its text, and a
// page path is a local drive path exactly where the agent says so.
#include <gtest/gtest.h>

#include <string>

#include "orsanto/client.h"

#include "client_header_c.h"
#include "path_cases.h"
#include "support/text.h"

namespace {

std::string Block(const std::string& path, size_t size = ORSANTO_PAYLOAD_BYTES)
{
    std::string block(size, '\0');
    block.replace(0, path.size() < size ? path.size() : size, path.substr(0, size));
    return block;
}

// A page followed by one that cannot be read: a text placed at the page's
// end faults whatever reads past its NUL.
class GuardedText {
public:
    GuardedText()
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        page_ = system.dwPageSize;
        base_ = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        guarded_ = base_ != nullptr && VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    }
    ~GuardedText()
    {
        if (base_ != nullptr)
            VirtualFree(base_, 0, MEM_RELEASE);
    }
    bool Guarded() const { return guarded_; }
    // The text's copy, its NUL the page's last character.
    const wchar_t* Place(const std::wstring& text)
    {
        size_t chars = text.size() + 1;
        if (chars * sizeof(wchar_t) > page_)
            return nullptr;
        wchar_t* at = reinterpret_cast<wchar_t*>(base_ + page_) - chars;
        wmemcpy(at, text.c_str(), chars);
        return at;
    }

private:
    BYTE* base_ = nullptr;
    size_t page_ = 0;
    bool guarded_ = false;
};

// The client header's answer, from C++ and from C, on a copy of path that
// ends where readable memory ends; both must agree.
bool IsLocalDrivePathBothWays(GuardedText* guarded, const std::wstring& path)
{
    const wchar_t* placed = guarded->Place(path);
    EXPECT_NE(nullptr, placed) << Utf8(path);
    if (placed == nullptr)
        return false;
    bool cpp = OrsantoIsLocalDrivePath(placed) != FALSE;
    bool c = OrsantoCIsLocalDrivePath(placed) != 0;
    EXPECT_EQ(cpp, c) << Utf8(path) << ": C and C++ differ";
    return cpp;
}

}  // namespace

TEST(ClientHeader, TakesThePathOutOfAPayloadSafely)
{
    struct Case {
        const char* name;
        std::string block;
        size_t pathSize;
        bool found;
        const char* path;
    } cases[] = {
        {"ordinary", Block("C:\\Jobs\\j1.ini"), 260, true, "C:\\Jobs\\j1.ini"},
        {"259 characters", Block(std::string(259, 'p')), 260, true, nullptr},
        {"no NUL in 260 bytes", Block(std::string(260, 'p')), 260, false, ""},
        {"empty path", Block(""), 260, false, ""},
        {"short record", std::string("C:\\a"), 260, false, ""},
        {"NUL only past 260 bytes", Block(std::string(300, 'p'), 400), 260, false, ""},
        {"buffer too small", Block("C:\\Jobs\\j1.ini"), 8, false, ""},
    };
    for (const Case& c : cases) {
        for (int language = 0; language < 2; ++language) {
            char path[300];
            memset(path, 'x', sizeof(path));
            bool found = language == 0
                ? OrsantoPathFromPayload(c.block.data(), c.block.size(), path, c.pathSize) != FALSE
                : OrsantoCPathFromPayload(c.block.data(), c.block.size(), path, c.pathSize) != 0;
            EXPECT_EQ(c.found, found) << c.name << (language ? " (C)" : " (C++)");
            if (c.path != nullptr)
                EXPECT_STREQ(c.path, path) << c.name;
            else
                EXPECT_EQ(259u, strlen(path)) << c.name;
        }
    }
}

TEST(ClientHeader, TakesThePathOutOfACopyDataRecord)
{
    std::string block = Block("C:\\Jobs\\j2.ini");
    COPYDATASTRUCT record = {1234, ORSANTO_PAYLOAD_BYTES, &block[0]};
    char path[ORSANTO_PAYLOAD_BYTES];
    ASSERT_TRUE(OrsantoPathFromCopyData(&record, path, sizeof(path)));
    EXPECT_STREQ("C:\\Jobs\\j2.ini", path);
    EXPECT_FALSE(OrsantoPathFromCopyData(nullptr, path, sizeof(path)));
    record.lpData = nullptr;
    EXPECT_FALSE(OrsantoPathFromCopyData(&record, path, sizeof(path)));
}

TEST(ClientHeader, KnowsTheTextOfEveryMessage)
{
    const unsigned identifiers[] = {111, 112, 113, 0xF001, 0xF002, 0xF003, 0xF004,
                                    0xF005, 0xF006, 0xF007, 0xF008, 0xF009, 0xF010};
    for (unsigned id : identifiers) {
        ASSERT_NE(nullptr, OrsantoMessageText(id)) << id;
        EXPECT_STREQ(OrsantoMessageText(id), OrsantoCMessageText(id)) << id;
    }
    EXPECT_STREQ(L"Target application is inaccessible.", OrsantoMessageText(61447));
    EXPECT_STREQ(L"Cannot find converter executable.", OrsantoMessageText(0xF010));
    EXPECT_EQ(nullptr, OrsantoMessageText(0xF00A));
    EXPECT_EQ(nullptr, OrsantoMessageText(0));
}

TEST(ClientHeader, RegistersTheNotificationMessage)
{
    UINT message = OrsantoRegisterNotifyMessage();
    EXPECT_NE(0u, message);
    EXPECT_EQ(RegisterWindowMessageW(L"Orsanto_notify_message"), message);
}

// The agent refuses a job whose pages are not on a local drive; a client
// opens a page only where the header says so. Both judge by one table.
TEST(ClientHeader, TellsALocalDrivePathExactlyWhereTheAgentDoes)
{
    GuardedText guarded;
    ASSERT_TRUE(guarded.Guarded());
    for (const PathCase& c : kPathCases)
        EXPECT_EQ(c.form == kLocalDrivePath, IsLocalDrivePathBothWays(&guarded, c.path)) << Utf8(c.path);
    EXPECT_FALSE(OrsantoIsLocalDrivePath(nullptr));
    EXPECT_EQ(0, OrsantoCIsLocalDrivePath(nullptr));
}

TEST(ClientHeader, AMappedNetworkDriveIsNoLocalDrive)
{
    if (GetDriveTypeW(kMappedNetworkDrive) != DRIVE_REMOTE)
        GTEST_SKIP() << "no network drive N: here";
    GuardedText guarded;
    ASSERT_TRUE(guarded.Guarded());
    for (const PathCase& c : kMappedNetworkDriveCases)
        EXPECT_EQ(c.form == kLocalDrivePath, IsLocalDrivePathBothWays(&guarded, c.path)) << Utf8(c.path);
}

// Beyond the table: paths put together from beginnings and components that
// sit on the rules' edges (N: is the test prefix's network drive, where
// there is one), each judged by the header and by the agent itself.
TEST(ClientHeader, AgreesWithTheAgentOnPathsPutTogether)
{
    const wchar_t* const beginnings[] = {
        L"", L"C:", L"C:\\", L"c:/", L"C:\\\\", L"z:\\", L"N:\\", L"1:\\", L"\\", L"/",
        L"\\\\", L"//", L"\\/", L"\\\\.\\", L"//./", L"\\\\..\\", L"//?/", L"\\\\?",
        L"\\\\?\\", L"\\??\\", L"\\?\?/", L"\\\\?\\C:\\", L"\\??\\c:\\", L"\\\\?\\C:/",
        L"\\\\?\\UNC\\", L"\\??\\GLOBALROOT\\", L"\\\\?\\Volume{0}\\",
    };
    const wchar_t* const components[] = {
        L"", L"Jobs", L"job.ini", L".", L"..", L"...", L".x", L"nul", L"NUL.ini", L"nul .emf", L" nul", L"nul.",
        L"Con", L"conin$", L"CONOUT$.x", L"prn.a.b", L"aux  ", L"com0", L"COM9.emf", L"com\u00B9", L"COM\u00B2.x",
        L"lpt\u00B3", L"com\u00B4", L"COM10", L"LPT", L"lpt1x", L"con\u0131n$", L"CON\u0130N$", L"a:b", L":",
        L"job.emf:s", L"C:", L"UNC", L"?",
    };
    const wchar_t* const lasts[] = {L"", L"page1.emf", L"..", L"nul.x", L"a:b"};
    GuardedText guarded;
    ASSERT_TRUE(guarded.Guarded());
    for (const wchar_t* beginning : beginnings) {
        for (const wchar_t* component : components) {
            for (const wchar_t* separator : {L"\\", L"/"}) {
                for (const wchar_t* last : lasts) {
                    std::wstring path = std::wstring(beginning) + component + separator + last;
                    bool agent = ClassifyPathText(path.c_str()) == kLocalDrivePath;
                    EXPECT_EQ(agent, IsLocalDrivePathBothWays(&guarded, path)) << Utf8(path);
                }
            }
            std::wstring path = std::wstring(beginning) + component;
            EXPECT_EQ(ClassifyPathText(path.c_str()) == kLocalDrivePath, IsLocalDrivePathBothWays(&guarded, path))
                << Utf8(path);
        }
    }
}
