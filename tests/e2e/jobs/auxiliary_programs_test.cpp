// The preprocessor, progress indicator and converter as the real agent runs
// them: cancellation, a missing converter, the progress window of each job,
// an agent folder with spaces and command lines that do not fit.
#include "job_fixture.h"

#include <algorithm>

namespace {

class AuxiliaryProgramsTest : public JobTest {
protected:
    std::wstring StartAgentWithStandIns(const std::wstring& name, DWORD messageMode,
                                        std::initializer_list<const wchar_t*> programs = {
                                            L"CustomRoutine.exe", L"progress.exe", L"orstdisp.exe"})
    {
        std::wstring folder = MakeJobFolder(name, programs);
        UseCommandLine(folder + L"\\client.exe");
        SetMainDword(L"Log", 1);
        SetMainDword(L"Message Mode", messageMode);
        Start(folder);
        return folder;
    }
};

TEST_F(AuxiliaryProgramsTest, PreprocessorCancelInAnyCaseStopsTheJob)
{
    std::wstring folder = StartAgentWithStandIns(L"aux-cancel", 1);
    NotificationListener listener;
    std::vector<std::wstring> cancelled;
    // Three spellings of the same verdict, so a pass for each shows that the agent ignores case
    // when it reads the preprocessing result.
    for (const wchar_t* verdict : {L"Cancel", L"cancel", L"CANCEL"}) {
        SCOPED_TRACE(testing::Message() << verdict);
        WriteStandInSettings(folder, std::wstring(L"[CustomRoutine]\r\nPreprocessingResult=") + verdict + L"\r\n");
        std::wstring jobPath = WriteJobFile(folder, std::wstring(L"cancel-") + verdict + L".ini", 1);
        ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
        ASSERT_TRUE(WaitForStandInRecord(folder, L"CustomRoutine.exe", L"started", jobPath));
        // The count includes the earlier jobs' lines, so this waits for this job's own line. For
        // example, on the second verdict one earlier line plus this one makes 2.
        ASSERT_TRUE(WaitUntil([&] { return CountLog(L"Preprocessing finished.") == cancelled.size() + 1; }, 10000));
        // The job is recorded only after its preprocessing has finished, which keeps the count
        // expected in the next pass's wait exact.
        cancelled.push_back(jobPath);
    }
    // A job that goes through afterwards shows the cancelled ones are over.
    WriteStandInSettings(folder, L"[CustomRoutine]\r\nPreprocessingResult=Checked\r\n");
    std::wstring passed = WriteJobFile(folder, L"passed.ini", 2);
    ASSERT_TRUE(HandOff(L"root", passed, PersonalEventName()));
    ASSERT_TRUE(WaitForClient(folder, passed));

    // Each cancelled job keeps its description file, and no program after the preprocessor was
    // started for it, the client included.
    for (const std::wstring& jobPath : cancelled) {
        EXPECT_TRUE(FileExists(jobPath)) << "the job description file stays";
        EXPECT_TRUE(StandInRecordsOf(folder, L"progress.exe", L"started", &jobPath).empty());
        EXPECT_TRUE(StandInRecordsOf(folder, L"orstdisp.exe", L"started", &jobPath).empty());
        EXPECT_TRUE(StandInRecordsOf(folder, L"client.exe", L"started", &jobPath).empty());
    }
    // Only the job that passed preprocessing reached the converter.
    EXPECT_EQ(1u, CountLog(L"Starting converter."));
    EXPECT_EQ(1u, StandInRecordsOf(folder, L"client.exe", L"started").size());
    EXPECT_TRUE(listener.Received().empty()) << "a cancellation is not reported";
}

TEST_F(AuxiliaryProgramsTest, MissingConverterIsReportedAndTheJobGoesOn)
{
    // Runs once in each message mode, each time with its own folder and its own agent, so the
    // failure is reported both as a notification and as a message box.
    for (DWORD messageMode : {1u, 0u}) {
        SCOPED_TRACE(messageMode ? "message mode" : "message box");
        // The list leaves out orstdisp.exe, so the agent finds no converter in its folder.
        std::wstring folder = StartAgentWithStandIns(messageMode ? L"aux-no-converter-1" : L"aux-no-converter-0",
                                                     messageMode,
                                                     {L"CustomRoutine.exe", L"progress.exe"});
        NotificationListener listener;
        std::wstring jobPath = WriteJobFile(folder, L"job.ini", 3);
        ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
        // The missing converter is reported as 61456 with this text.
        ASSERT_TRUE(Reported(listener, messageMode, 61456, L"Cannot find converter executable."));
        // The client still receives the path of the now deleted file.
        ASSERT_TRUE(WaitForClient(folder, jobPath));
        EXPECT_FALSE(FileExists(jobPath));
        EXPECT_TRUE(WaitForLog(L"Cannot find converter executable."));
        EXPECT_FALSE(LogContains(L"Converter finished."));
        // The progress window opened for the job is still closed when the converter is missing.
        EXPECT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"closed", jobPath));
        // Stopping and removing this agent, then deleting the log, leaves the next pass a log
        // whose lines are only its own.
        StopAgent(&agents_.back());
        agents_.pop_back();
        DeleteLog();
    }
}

TEST_F(AuxiliaryProgramsTest, ProgressWindowIsOpenedAndClosed)
{
    std::wstring folder = StartAgentWithStandIns(L"aux-progress", 1);
    std::wstring jobPath = WriteJobFile(folder, L"job.ini", 4);
    ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
    ASSERT_TRUE(WaitForClient(folder, jobPath));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"closed", jobPath));
    std::vector<StandInRecord> runs = StandInRecordsOf(folder, L"progress.exe", L"started", &jobPath);
    ASSERT_EQ(1u, runs.size());
    // A "closed" record alone is not enough; the progress process started for this job must also
    // have ended.
    EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(runs[0].processId); }, 10000));
    EXPECT_EQ(1u, StandInRecordsOf(folder, L"CustomRoutine.exe", L"started", &jobPath).size());
    EXPECT_EQ(1u, StandInRecordsOf(folder, L"orstdisp.exe", L"finished", &jobPath).size());
    std::vector<std::wstring> expected = {L"Preprocessing finished.", L"Progress indicator started.",
                                          L"Starting converter.", L"Converter finished.",
                                          L"Progress indicator process terminated.", L"Run client application."};
    std::vector<std::wstring> records = ReadLogRecords();
    // Each step is searched for from where the previous one was found. A step logged before its
    // predecessor therefore counts as missing. Once one step is missing, `at` stays at the end and
    // every later step fails too.
    auto at = records.begin();
    for (const std::wstring& step : expected) {
        at = std::find(at, records.end(), step);
        EXPECT_NE(records.end(), at) << "missing or out of order: " << std::string(step.begin(), step.end());
    }
}

// Two jobs at once, each held in its converter: the first to finish closes
// its own progress window, not the other job's.
TEST_F(AuxiliaryProgramsTest, EachJobClosesItsOwnProgressWindow)
{
    std::wstring folder = StartAgentWithStandIns(L"aux-two-progress", 1);
    WriteStandInSettings(folder, L"[orstdisp]\r\nHoldSuffix=.hold\r\n");
    std::wstring first = WriteJobFile(folder, L"first.ini", 5);
    std::wstring second = WriteJobFile(folder, L"second.ini", 6);
    WriteFileBytes(first + L".hold", "");
    WriteFileBytes(second + L".hold", "");

    // The first job comes through the personal event and the second through the shared one. Each
    // is released only when its progress window is open and its converter has started.
    ASSERT_TRUE(HandOff(L"root", first, PersonalEventName()));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"window", first));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"orstdisp.exe", L"started", first));
    ASSERT_TRUE(HandOff(L"Shared", second, kSharedEventName));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"window", second));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"orstdisp.exe", L"started", second));
    DWORD firstProgress = StandInRecordsOf(folder, L"progress.exe", L"window", &first)[0].processId;
    DWORD secondProgress = StandInRecordsOf(folder, L"progress.exe", L"window", &second)[0].processId;

    // Only the first job is released; the second stays held in its converter.
    DeleteFileW((first + L".hold").c_str());
    ASSERT_TRUE(WaitForClient(folder, first));
    EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(firstProgress); }, 10000)) << "first job's window left open";
    // At this point the second job's progress process must still be running, and it must have no
    // "closed" record.
    EXPECT_FALSE(ProcessEnded(secondProgress)) << "second job's window closed by the first job";
    EXPECT_TRUE(StandInRecordsOf(folder, L"progress.exe", L"closed", &second).empty());

    DeleteFileW((second + L".hold").c_str());
    ASSERT_TRUE(WaitForClient(folder, second));
    EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(secondProgress); }, 10000));
    EXPECT_EQ(1u, StandInRecordsOf(folder, L"progress.exe", L"closed", &first).size());
    EXPECT_EQ(1u, StandInRecordsOf(folder, L"progress.exe", L"closed", &second).size());
}

// A progress indicator that hands its window to another process and ends
// before the job is over: its window is found by its class and closed.
TEST_F(AuxiliaryProgramsTest, AProgressWindowHandedToAnotherProcessIsClosed)
{
    std::wstring folder = StartAgentWithStandIns(L"aux-progress-handed-on", 1);
    WriteStandInSettings(folder, L"[progress]\r\nHandOn=1\r\n[orstdisp]\r\nHoldSuffix=.hold\r\n");
    std::wstring jobPath = WriteJobFile(folder, L"job.ini", 10);
    WriteFileBytes(jobPath + L".hold", "");
    ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"handed-on", jobPath));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"window", jobPath));
    DWORD started = StandInRecordsOf(folder, L"progress.exe", L"handed-on", &jobPath)[0].processId;
    DWORD window = StandInRecordsOf(folder, L"progress.exe", L"window", &jobPath)[0].processId;
    // The window belongs to a different process from the one the agent started.
    ASSERT_NE(started, window);
    // The process the agent started has ended before the job is released. The window can then be
    // closed only by finding it by its class.
    ASSERT_TRUE(WaitUntil([&] { return ProcessEnded(started); }, 10000));

    DeleteFileW((jobPath + L".hold").c_str());
    ASSERT_TRUE(WaitForClient(folder, jobPath));
    EXPECT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"closed", jobPath)) << "the window was left open";
    EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(window); }, 10000));
}

// Under C:\...\x\Program Files\Orsanto an unquoted program path would start
// C:\...\x\Program.exe; the agent starts exactly its own programs.
TEST_F(AuxiliaryProgramsTest, AgentFolderWithSpacesStartsItsOwnPrograms)
{
    // The decoy Program.exe sits in root, at the path an unquoted command line would run. Its log
    // file would show that it ran.
    std::wstring root = MakeTestFolder(L"x");
    std::wstring folder = root + L"\\Program Files\\Orsanto";
    ASSERT_TRUE(CreateDirectoryW((root + L"\\Program Files").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (const wchar_t* program :
         {L"orsanto-agent.exe", L"CustomRoutine.exe", L"progress.exe", L"orstdisp.exe"})
        ASSERT_TRUE(CopyProgram(folder, program));
    ASSERT_TRUE(CopyProgram(folder, L"orstdisp.exe", L"client.exe"));
    ASSERT_TRUE(CopyProgram(root, L"orstdisp.exe", L"Program.exe"));
    Track(folder);
    UseCommandLine(folder + L"\\client.exe");
    SetMainDword(L"Message Mode", 1);
    Start(folder);

    std::wstring jobPath = WriteJobFile(root, L"job.ini", 7);
    ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
    ASSERT_TRUE(WaitForClient(folder, jobPath));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"closed", jobPath));
    // Each auxiliary program ran exactly once, from the agent's own folder, with the job path as
    // its whole argument.
    for (const wchar_t* program : {L"CustomRoutine.exe", L"progress.exe", L"orstdisp.exe"}) {
        std::vector<StandInRecord> runs = StandInRecordsOf(folder, program, L"started");
        ASSERT_EQ(1u, runs.size()) << std::wstring(program).size();
        EXPECT_EQ(folder + L"\\" + program, runs[0].module);
        EXPECT_EQ(jobPath, runs[0].argument);
    }
    EXPECT_FALSE(FileExists(root + L"\\Program.exe.log")) << "the decoy ran";
}

// The progress indicator's command line (program path, space, job path) has
// 259 characters and a terminator; one more and it is not started at all,
// while the preprocessor and converter (1024) still get the whole path.
TEST_F(AuxiliaryProgramsTest, ProgressCommandLineThatDoesNotFitIsNotStarted)
{
    std::wstring base = MakeTestFolder(L"deep");
    std::wstring folder = base;
    // Three levels of 40-character names make the agent folder deep enough for the progress
    // command line to reach its limit with a short job path.
    for (int level = 0; level < 3; ++level) {
        folder += L"\\" + std::wstring(40, static_cast<wchar_t>(L'a' + level));
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    for (const wchar_t* program :
         {L"orsanto-agent.exe", L"CustomRoutine.exe", L"progress.exe", L"orstdisp.exe"})
        ASSERT_TRUE(CopyProgram(folder, program));
    ASSERT_TRUE(CopyProgram(folder, L"orstdisp.exe", L"client.exe"));
    Track(folder);
    UseCommandLine(folder + L"\\client.exe");
    SetMainDword(L"Message Mode", 1);
    SetMainDword(L"Log", 1);
    Start(folder);

    // programChars is the length of the progress program's full path, to which a space and the job
    // path are added.
    const size_t programChars = folder.size() + std::wstring(L"\\progress.exe").size();
    std::wstring jobFolder = MakeTestFolder(L"deep-jobs");
    // Builds a job path of exactly `length` characters: the job folder, a backslash, a stem of
    // fill characters and ".ini" (4). For example, with length 100 and a 30-character folder, the
    // stem is 65, and 30 + 1 + 65 + 4 = 100. The length must exceed the folder's length plus 5.
    auto jobPathOfLength = [&](size_t length, wchar_t fill) {
        size_t stem = length - jobFolder.size() - 1 - 4;
        return jobFolder + L"\\" + std::wstring(stem, fill) + L".ini";
    };
    // With the program path and its space, `fits` makes 259 characters and `tooLong` makes 260,
    // one past the limit.
    std::wstring fits = jobPathOfLength(259 - programChars - 1, L'f');
    std::wstring tooLong = jobPathOfLength(260 - programChars - 1, L't');
    ASSERT_EQ(259u, programChars + 1 + fits.size());
    // WriteJobFile takes a name relative to the folder, so the folder and its backslash are cut
    // off the front.
    WriteJobFile(jobFolder, fits.substr(jobFolder.size() + 1), 8);
    WriteJobFile(jobFolder, tooLong.substr(jobFolder.size() + 1), 9);

    ASSERT_TRUE(HandOff(L"root", fits, PersonalEventName()));
    ASSERT_TRUE(WaitForClient(folder, fits));
    // The long job is handed off only after the first one has reached its client. Every record
    // counted below therefore belongs to one of the two.
    ASSERT_TRUE(HandOff(L"root", tooLong, PersonalEventName()));
    ASSERT_TRUE(WaitForClient(folder, tooLong));

    EXPECT_EQ(1u, StandInRecordsOf(folder, L"progress.exe", L"started", &fits).size());
    EXPECT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"closed", fits));
    // Across both jobs only one progress indicator started, so the long job's indicator was not
    // started with a cut-down path either.
    EXPECT_EQ(1u, StandInRecordsOf(folder, L"progress.exe", L"started").size()) << "started with a cut path";
    EXPECT_EQ(1u, CountLog(L"Progress indicator started."));
    // The long job still reached the preprocessor and the converter with its whole path.
    for (const std::wstring& jobPath : {fits, tooLong}) {
        EXPECT_EQ(1u, StandInRecordsOf(folder, L"CustomRoutine.exe", L"started", &jobPath).size());
        EXPECT_EQ(1u, StandInRecordsOf(folder, L"orstdisp.exe", L"started", &jobPath).size());
    }
}

}  // namespace
