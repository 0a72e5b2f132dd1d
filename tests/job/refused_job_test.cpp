// Jobs that cannot have come from the printer side, end to end: a job file
// on another host is refused whatever value named it, and a personal job
// whose file cannot be judged is refused too. Nothing runs, nothing is
// deleted, the value is gone, and the log says why; settings pinned by
// policy decide where jobs go.
#include "job_fixture.h"

namespace {

const wchar_t kRefusedRemote[] = L"Job refused: its job description file is on another host: ";

class RefusedJobTest : public JobTest {
protected:
    std::wstring StartAgentWithStandIns(const std::wstring& name)
    {
        std::wstring folder = MakeFolder(name);
        UseCommandLineClient(folder);
        SetMainDword(L"Log", 1);
        SetMainDword(L"Message Mode", 1);
        Start(folder);
        return folder;
    }

    // Hands the job over under valueName and returns the broadcast it ends with.
    Notification HandOffAndWait(NotificationListener* listener, const wchar_t* valueName, const std::wstring& jobPath,
                                const std::wstring& event)
    {
        size_t before = listener->Received().size();
        EXPECT_TRUE(HandOff(valueName, jobPath, event));
        Notification last = {};
        if (WaitUntil([&] { return listener->Received().size() > before; }, 10000))
            last = listener->Received().back();
        return last;
    }
};

TEST_F(RefusedJobTest, AJobFileOnAnotherHostIsRefusedUnopened)
{
    std::wstring folder = StartAgentWithStandIns(L"refused-remote");
    NotificationListener listener;
    bool networkDrive = GetDriveTypeW(L"N:\\") == DRIVE_REMOTE;
    std::wstring onNetworkDrive = WriteJobFile(L"N:", L"network-job.ini", 71);
    struct Case {
        const char* what;
        const wchar_t* value;
        std::wstring event;
        std::wstring jobPath;
    } cases[] = {
        {"UNC path, personal", L"root", PersonalEventName(), L"\\\\orsanto-printhost\\spool\\job.ini"},
        {"UNC path, shared", L"Shared", kSharedEventName, L"\\\\orsanto-printhost\\spool\\job.ini"},
        {"long UNC path", L"root", PersonalEventName(), L"\\\\?\\UNC\\orsanto-printhost\\spool\\job.ini"},
        {"network drive, shared", L"Shared", kSharedEventName, onNetworkDrive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.jobPath == onNetworkDrive && !networkDrive) {
            ADD_FAILURE() << "no network drive N: in this prefix";
            continue;
        }
        Notification report = HandOffAndWait(&listener, c.value, c.jobPath, c.event);
        EXPECT_EQ(61445u, report.identifier);
        EXPECT_EQ(ERROR_ACCESS_DENIED, static_cast<DWORD>(report.code));
        EXPECT_FALSE(MainValueExists(c.value));
        EXPECT_TRUE(WaitForLog(kRefusedRemote + c.jobPath));
    }
    EXPECT_TRUE(FileExists(onNetworkDrive)) << "a refused job's file was deleted";
    EXPECT_TRUE(ReadStandInRecords(folder, L"CustomRoutine.exe").empty()) << "a refused job ran the preprocessor";
    EXPECT_TRUE(ReadStandInRecords(folder, L"client.exe").empty()) << "a refused job reached the client";
    EXPECT_FALSE(LogContains(L"Print job info successfully retrieved. JobID=71"));
}

// Legitimate jobs pass: the file belongs to this user here.
TEST_F(RefusedJobTest, JobsOfThisUserAndSharedJobsGoThrough)
{
    std::wstring folder = StartAgentWithStandIns(L"refused-none");
    std::wstring personal = WriteJobFile(folder, L"personal.ini", 81);
    ASSERT_TRUE(HandOff(L"root", personal, PersonalEventName()));
    EXPECT_TRUE(WaitForClient(folder, personal));
    std::wstring system = WriteJobFile(folder, L"system.ini", 82);
    ASSERT_TRUE(HandOff(L"SYSTEM", system, PersonalEventName()));
    EXPECT_TRUE(WaitForClient(folder, system));
    // A shared job's file is not judged by its owner: the file need not even
    // exist yet for the job to be handed on.
    std::wstring shared = folder + L"\\shared-not-written.ini";
    ASSERT_TRUE(HandOff(L"Shared", shared, kSharedEventName));
    EXPECT_TRUE(WaitForClient(folder, shared));
}

// Where to deliver comes from the policy key before the main key: a main key
// that users may write cannot redirect jobs that policy pins.
TEST_F(RefusedJobTest, PolicyPinsTheClientApplication)
{
    std::wstring folder = MakeFolder(L"policy-client");
    CopyProgram(folder, L"orstdisp.exe", L"decoy.exe");
    SetMainString(L"Client Application", folder + L"\\decoy.exe");
    SetMainDword(L"Transfer Mode", 1);  // copy-data in the main key ...
    SetPolicyString(L"Client Application", folder + L"\\client.exe");
    SetPolicyDword(L"Transfer Mode", 0);  // ... command line by policy
    SetPolicyDword(L"Log", 1);
    Start(folder);
    std::wstring job = WriteJobFile(folder, L"job.ini", 91);
    ASSERT_TRUE(HandOff(L"root", job, PersonalEventName()));
    EXPECT_TRUE(WaitForClient(folder, job));
    EXPECT_TRUE(WaitForLog(L"Run client application.")) << "\"Log\" pinned by policy";
    EXPECT_TRUE(ReadStandInRecords(folder, L"decoy.exe").empty());
}

}  // namespace
