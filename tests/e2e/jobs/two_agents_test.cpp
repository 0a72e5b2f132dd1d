// Two users' agents on one machine, as on a shared PC or terminal server:
// every agent wakes for the shared event and falls back to "SYSTEM", yet
// each job reaches one client once. An agent that finds a shared job's
// value gone has lost it to the other and says so only in the log.
#include "job_fixture.h"

#include "expected_texts.h"

namespace {

const wchar_t kOtherUser[] = L"orsanto-other";
const wchar_t kSharedReceived[] = L"Shared print job received. Start processing thread.";
const wchar_t kPrintReceived[] = L"New print job received. Start processing thread.";
const wchar_t kLostPrefix[] = L"Print job not taken: another agent deleted the hand-off value \"";

std::wstring JobInfoLine(int jobId)
{
    return L"Print job info successfully retrieved. JobID=" + std::to_wstring(jobId);
}

size_t CountLogStartingWith(const std::wstring& prefix)
{
    size_t count = 0;
    for (const std::wstring& record : ReadLogRecords()) {
        if (record.compare(0, prefix.size(), prefix) == 0)
            ++count;
    }
    return count;
}

class TwoAgentsTest : public JobTest {};

TEST_F(TwoAgentsTest, EachJobAnyAgentMayTakeReachesOneClientOnce)
{
    std::wstring folder = MakeJobFolder(L"two-agents", {});
    UseCommandLine(folder + L"\\client.exe");
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    Start(folder);
    ASSERT_TRUE(StartAgentAsUser(folder, kOtherUser)) << "a second user's agent did not start";
    NotificationListener listener;

    // Each kind is handed over as the printer side does: the next value is
    // written once the last one has been taken. A personal job whose value
    // is missing falls back to "SYSTEM" in both sessions; the agent that
    // loses it reports, as for any personal job without a value.
    struct Kind {
        const char* what;
        const wchar_t* value;
        std::vector<std::wstring> events;
        int jobs;
    } kinds[] = {
        {"shared", L"Shared", {kSharedEventName}, 20},
        {"SYSTEM through the shared event", L"SYSTEM", {kSharedEventName}, 10},
        {"SYSTEM through both personal events", L"SYSTEM", {PersonalEventName(), PersonalEventNameOf(kOtherUser)}, 10},
    };
    // Every thread has ended its take once each signal an agent received
    // has led to a taken job, a value found gone, a lost delete or a report.
    auto takesEnded = [] {
        size_t received = 0;
        size_t ended = 0;
        bool done = WaitUntil(
            [&] {
                received = CountLog(kSharedReceived) + CountLog(kPrintReceived);
                ended = CountLogStartingWith(L"Print job info successfully retrieved. JobID=")
                    + CountLog(kSharedJobMissingText) + CountLogStartingWith(kLostPrefix)
                    + CountLogStartingWith(L"Failed to get print job info.");
                return received > 0 && ended >= received;
            },
            30000);
        return done ? testing::AssertionSuccess()
                    : testing::AssertionFailure() << received << " signals received, " << ended << " ended";
    };
    std::vector<std::wstring> jobPaths;
    int jobId = 700;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        for (int i = 0; i < kind.jobs; ++i) {
            ++jobId;
            std::wstring jobPath = WriteJobFile(folder, L"job" + std::to_wstring(jobId) + L".ini", jobId);
            ASSERT_FALSE(jobPath.empty());
            jobPaths.push_back(jobPath);
            ASSERT_TRUE(SetMainString(kind.value, jobPath));
            for (const std::wstring& event : kind.events)
                ASSERT_TRUE(SignalEvent(event));
            ASSERT_TRUE(WaitUntil([&] { return !MainValueExists(kind.value); }, 10000)) << "job " << jobId;
        }
        ASSERT_TRUE(takesEnded());
        // Losing a shared signal's value is no problem to report.
        if (kind.events.size() == 1) {
            EXPECT_EQ(0u, listener.Count(61445));
        }
    }
    for (int id = 701; id <= jobId; ++id)
        EXPECT_EQ(1u, CountLog(JobInfoLine(id))) << "job " << id << " taken";
    for (const std::wstring& jobPath : jobPaths) {
        EXPECT_TRUE(WaitForClient(folder, jobPath)) << Utf8(jobPath);
        EXPECT_EQ(1u, StandInRecordsOf(folder, L"client.exe", L"started", &jobPath).size()) << Utf8(jobPath);
    }
    EXPECT_EQ(jobPaths.size(), StandInRecordsOf(folder, L"client.exe", L"started").size());
    // A personal signal whose value the other agent took is reported.
    EXPECT_GT(listener.Count(61445), 0u);

    StopAgent(&agents_.back());
    agents_.pop_back();
    EXPECT_TRUE(WaitUntil([] { return !EventExists(PersonalEventNameOf(kOtherUser)); }, 10000));
}

}  // namespace
