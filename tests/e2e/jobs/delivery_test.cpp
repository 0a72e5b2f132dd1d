// Delivery settings as the real agent reads them for a job: an empty client
// application, a transfer mode stored as text, and a client path with spaces.
#include "job_fixture.h"
#include "support/foreground.h"

namespace {

using JobDeliverySettingsTest = JobTest;

const wchar_t kText112[] =
    L"The Orsanto printer has not been properly configured. A required file could not be located. "
    L"Please contact support.";

TEST_F(JobDeliverySettingsTest, EmptyClientApplicationReports112AndDeletesTheJobFile)
{
    for (DWORD messageMode : {1u, 0u}) {
        SCOPED_TRACE(messageMode ? "message mode" : "message box");
        std::wstring folder = MakeJobFolder(messageMode ? L"delivery-no-client-1" : L"delivery-no-client-0");
        SetMainDword(L"Message Mode", messageMode);
        SetMainString(L"Client Application", L"");
        Start(folder);
        NotificationListener listener;

        std::wstring jobPath = WriteJobFile(folder, L"job.ini", 1);
        ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
        ASSERT_TRUE(Reported(listener, messageMode, 112, kText112));
        EXPECT_TRUE(WaitForDeletion(jobPath));
        // The settings are read before any auxiliary program runs.
        EXPECT_TRUE(ReadStandInRecords(folder, L"CustomRoutine.exe").empty());
        EXPECT_TRUE(ReadStandInRecords(folder, L"orstdisp.exe").empty());
        StopAgent(&agents_.back());
        agents_.pop_back();
    }
}

TEST_F(JobDeliverySettingsTest, TransferModeStoredAsTextOneIsCommandLineMode)
{
    std::wstring folder = MakeJobFolder(L"delivery-mode-text");
    SetMainDword(L"Message Mode", 1);
    SetMainString(L"Client Application", folder + L"\\client.exe");
    // "1" with its terminator is 31 00 00 00: 0x31, not copy-data mode (which
    // would report 111 here, having no target window configured).
    SetMainString(L"Transfer Mode", L"1");
    Start(folder);
    NotificationListener listener;

    std::wstring jobPath = WriteJobFile(folder, L"job.ini", 2);
    ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
    ASSERT_TRUE(WaitForClient(folder, jobPath));
    EXPECT_TRUE(FileExists(jobPath));
    EXPECT_TRUE(listener.Received().empty());
}

// The client application is quoted, so neither a decoy Program.exe nor any
// other file on the way starts instead of it.
TEST_F(JobDeliverySettingsTest, ClientPathWithSpacesStartsExactlyTheClient)
{
    std::wstring root = MakeTestFolder(L"delivery-spaces");
    std::wstring folder = root + L"\\Program Files\\Client App";
    ASSERT_TRUE(CreateDirectoryW((root + L"\\Program Files").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyProgram(folder, L"orsanto-agent.exe"));
    ASSERT_TRUE(CopyProgram(folder, L"orstdisp.exe", L"client.exe"));
    ASSERT_TRUE(CopyProgram(root, L"orstdisp.exe", L"Program.exe"));
    Track(folder);
    Track(root);
    SetMainDword(L"Message Mode", 1);
    SetMainString(L"Client Application", folder + L"\\client.exe");
    Start(folder);

    std::wstring jobPath = WriteJobFile(root, L"job with spaces.ini", 3);
    ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
    ASSERT_TRUE(WaitForClient(folder, jobPath));
    std::vector<StandInRecord> runs = ReadStandInRecords(folder, L"client.exe");
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(folder + L"\\client.exe", runs[0].module);
    EXPECT_FALSE(FileExists(root + L"\\Program.exe.log"));
}

// Every delivery sets the user's foreground lock time-out aside for a moment
// (it is stored in the user's profile): twenty clients activated at once,
// and the agent ended while they come up, leave it as it was.
TEST_F(JobDeliverySettingsTest, DeliveriesAtOnceAndTheEndLeaveTheForegroundTimeOut)
{
    const UINT users = 98765;
    ForegroundLockTimeoutForTest timeout(users);
    // The client opens a window (the progress stand-in), which the agent
    // brings to the foreground.
    std::wstring folder = MakeJobFolder(L"delivery-foreground", {L"orstdisp.exe"});
    CopyProgram(folder, L"progress.exe", L"client.exe");
    UseCommandLine(folder + L"\\client.exe");
    SetMainDword(L"Message Mode", 1);
    Start(folder);

    const int kJobs = 20;
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(HandOff(L"root", WriteJobFile(folder, L"job" + std::to_wstring(i) + L".ini", i), PersonalEventName()));
        ASSERT_TRUE(WaitUntil([] { return !MainValueExists(L"root"); }, 10000)) << i;
    }
    EXPECT_TRUE(WaitUntil([&] { return StandInRecordsOf(folder, L"client.exe", L"window").size() >= kJobs / 2; }, 20000));
    StopAgent(&agents_.back());
    agents_.pop_back();

    EXPECT_EQ(users, ReadForegroundLockTimeout());
}

}  // namespace
