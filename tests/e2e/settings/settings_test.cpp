// "Log" and "Message Mode" as stored by anyone: any type, any length.
// Up to four bytes are read whatever the type; longer data
// cannot be read and leaves the setting off.
#include "agent_test_util.h"

using SettingsTest = AgentCoreTest;

namespace {

// One raw value written to the main key: a label for SCOPED_TRACE, its registry type, the exact
// data bytes (their size is the data size) and the expected state of "Log".
struct StoredValue {
    const char* name;
    DWORD type;
    std::string bytes;
    bool on;  // non-zero for "Log"
};

// Both tests walk every row. Log follows up to four bytes whatever the type: "string 0" stores 30
// 00 00 00, which is non-zero, so Log is on; "binary 00 01" is on through its second byte; "qword
// 1" and "string 12" are over four bytes and leave it off.
const StoredValue kValues[] = {
    {"dword 1", REG_DWORD, std::string("\x01\0\0\0", 4), true},
    {"dword 0", REG_DWORD, std::string("\0\0\0\0", 4), false},
    {"dword 2", REG_DWORD, std::string("\x02\0\0\0", 4), true},
    {"string 1 (31 00 00 00)", REG_SZ, std::string("1\0\0\0", 4), true},
    {"string 0 (30 00 00 00)", REG_SZ, std::string("0\0\0\0", 4), true},
    {"empty string", REG_SZ, std::string("\0\0", 2), false},
    {"string 12 (6 bytes)", REG_SZ, std::string("1\0" "2\0\0\0", 6), false},
    {"binary 01", REG_BINARY, std::string("\x01", 1), true},
    {"binary 00 01", REG_BINARY, std::string("\0\x01", 2), true},
    {"binary 00 00 00 00", REG_BINARY, std::string("\0\0\0\0", 4), false},
    {"binary of 5 bytes", REG_BINARY, std::string("\x01\0\0\0\0", 5), false},
    {"no data", REG_BINARY, std::string(), false},
    {"qword 1", REG_QWORD, std::string("\x01\0\0\0\0\0\0\0", 8), false},
    {"big-endian dword 1", REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\x01", 4), true},
    {"multi-string", REG_MULTI_SZ, std::string("1\0\0\0", 4), true},
    {"long multi-string", REG_MULTI_SZ, std::string("1\0\0\0\0\0", 6), false},
};

// True only for 1 to 4 bytes that read as the number 1 in little-endian order: "dword 1" and
// "binary 01" qualify, but "big-endian dword 1" (00 00 00 01) and "multi-string" (first byte 0x31)
// do not.
bool IsMessageModeOne(const StoredValue& v)
{
    return v.bytes.size() <= 4 && v.bytes.size() >= 1 && v.bytes[0] == 1
        && v.bytes.find_first_not_of('\0', 1) == std::string::npos;
}

}  // namespace

TEST_F(SettingsTest, LogIsOnForAnyNonZeroReadableValue)
{
    std::wstring folder = MakeAgentFolder(L"settings-log");
    for (const StoredValue& v : kValues) {
        SCOPED_TRACE(v.name);
        // Each row starts from a fresh main key and no log file, so a log left by an earlier row
        // cannot pass the FileExists check below.
        ResetMainKey();
        DeleteLog();
        SetMainRaw(L"Log", v.type, v.bytes.data(), static_cast<DWORD>(v.bytes.size()));
        AgentProcess agent = Start(folder);
        ASSERT_TRUE(IsRunning(agent));
        // The agent is stopped before the log is read, so its closing records are already written;
        // popping it drops the stopped agent from the fixture's list before the next row starts
        // another.
        EXPECT_TRUE(StopAgent(&agents_.back(), 3000));
        agents_.pop_back();
        EXPECT_EQ(v.on, FileExists(kTestLogPath));
        if (v.on) {
            std::vector<std::wstring> expected = {L"Agent started.", L"Waiting for events.", L"Suicide.",
                                                  L"Agent exits."};
            EXPECT_EQ(expected, ReadLogRecords());
        }
    }
}

TEST_F(SettingsTest, MessageModeIsOnOnlyForTheNumberOne)
{
    std::wstring folder = MakeAgentFolder(L"settings-message-mode");
    for (const StoredValue& v : kValues) {
        SCOPED_TRACE(v.name);
        ResetMainKey();
        SetMainRaw(L"Message Mode", v.type, v.bytes.data(), static_cast<DWORD>(v.bytes.size()));
        NotificationListener listener;
        AgentProcess agent = Start(folder);
        ASSERT_TRUE(IsRunning(agent));
        SignalPersonalJob();
        // For exactly 1, the job's report arrives as notification 0xF005 and no box appears within
        // the quiet window; otherwise the report is a box, nothing is broadcast, and the job
        // threads end once the box is taken.
        if (IsMessageModeOne(v)) {
            EXPECT_TRUE(listener.WaitFor(0xF005));
            Sleep(kQuietWindowMs);
            EXPECT_EQ(nullptr, FindMessageBox());
        } else {
            std::wstring text;
            EXPECT_TRUE(TakeMessageBox(&text));
            EXPECT_TRUE(listener.Received().empty());
            EXPECT_TRUE(WaitForJobThreadsToEnd(agent));
        }
        EXPECT_TRUE(StopAgent(&agents_.back(), 3000));
        agents_.pop_back();
        // Boxes left by this row are closed, so the next row's box checks start from none.
        CloseAllMessageBoxes();
    }
}

// "Log" and "Message Mode" pinned by policy win over the main key.
TEST_F(SettingsTest, PolicyPinsLogAndMessageMode)
{
    SetMainDword(L"Log", 0);
    SetMainDword(L"Message Mode", 0);
    SetPolicyDword(L"Log", 1);
    SetPolicyDword(L"Message Mode", 1);
    NotificationListener listener;
    Start(MakeAgentFolder(L"settings-policy"));
    // This wait succeeds only because policy Log 1 overrides main-key Log 0; a broadcast with no
    // box shows the same for Message Mode.
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));
    SignalPersonalJob();
    EXPECT_TRUE(listener.WaitFor(0xF005));
    Sleep(kQuietWindowMs);
    EXPECT_EQ(nullptr, FindMessageBox());
}

// The string "1" is the number 0x31: logging on, message mode off.
TEST_F(SettingsTest, StringOneMeansLogOnButMessageModeOff)
{
    // The REG_SZ data begins with byte 0x31. That byte is non-zero, so Log is on and the wait
    // below succeeds. It is not 1, so the report comes as a box.
    SetMainString(L"Log", L"1");
    SetMainString(L"Message Mode", L"1");
    NotificationListener listener;
    Start(MakeAgentFolder(L"settings-string-one"));
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));
    SignalPersonalJob();
    std::wstring text;
    ASSERT_TRUE(TakeMessageBox(&text));
    EXPECT_EQ(ErrorReportText(kJobInfoFailedText, ERROR_FILE_NOT_FOUND), text);
    EXPECT_TRUE(listener.Received().empty());
}

// The names the agent shares with the outside world are fixed.
TEST_F(SettingsTest, NotificationMessageIsRegisteredUnderItsName)
{
    SetMainDword(L"Message Mode", 1);
    // RegisterWindowMessageW returns the same number in every process for the same name, and
    // returns 0 on failure.
    UINT expected = RegisterWindowMessageW(L"Orsanto_notify_message");
    ASSERT_NE(0u, expected);
    NotificationListener listener;  // listens to exactly that number
    Start(MakeAgentFolder(L"settings-notify"));
    SignalPersonalJob();
    EXPECT_TRUE(listener.WaitFor(0xF005));
}
