// The activity log written from many threads at once, in process: records
// never mix, CloseActivityLog never closes the file under a write, and an
// account that holds the log's mutex delays the records only within the
// waiting budget, however it times its holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/activity_log.h"
#include "support/files.h"
#include "support/log.h"
#include "support/processes.h"
#include "support/wait.h"

namespace {

class LogThreadsTest : public testing::Test {
protected:
    void SetUp() override
    {
        CloseActivityLog();
        DeleteLog();
    }
    void TearDown() override
    {
        CloseActivityLog();
        DeleteLog();
    }
};

// "T<thread> R<record> " and then 'x' up to length.
std::wstring RecordText(int thread, int record, size_t length)
{
    wchar_t head[32];
    wsprintfW(head, L"T%02d R%05d ", thread, record);
    std::wstring text = head;
    if (text.size() < length)
        text.append(length - text.size(), L'x');
    return text;
}

size_t LengthFor(int thread)
{
    static const size_t kLengths[] = {11, 40, 200, 700, 990, 995, 1000, 2000};
    return kLengths[thread % 8];
}

}  // namespace

TEST_F(LogThreadsTest, RecordsOfManyThreadsNeverMix)
{
    ASSERT_TRUE(OpenActivityLog());
    const int kThreads = 16;
    const int kRecords = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int r = 0; r < kRecords; ++r)
                WriteLogLine(RecordText(t, r, LengthFor(t)).c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    CloseActivityLog();

    std::wstring bad;
    EXPECT_TRUE(LogRecordsWellFormed(&bad)) << std::string(bad.begin(), bad.end()).substr(0, 100);
    EXPECT_TRUE(LogHasByteOrderMark());
    std::map<int, std::set<int>> seen;
    for (const std::wstring& record : ReadLogRecords()) {
        ASSERT_GE(record.size(), 11u);
        int t = std::stoi(record.substr(1, 2));
        int r = std::stoi(record.substr(5, 5));
        std::wstring expected = RecordText(t, r, LengthFor(t));
        // A text too long for the line is cut, the line end kept.
        if (25 + expected.size() + 2 > 1023)
            expected.resize(1023 - 25 - 2);
        EXPECT_EQ(expected, record);
        EXPECT_TRUE(seen[t].insert(r).second);
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(static_cast<size_t>(kRecords), seen[t].size()) << "thread " << t;
}

TEST_F(LogThreadsTest, TheLongestRecordFillsTheLineAndEndsInCrLf)
{
    ASSERT_TRUE(OpenActivityLog());
    for (size_t length : {994u, 995u, 996u, 997u, 1020u, 5000u})
        WriteLogLine(std::wstring(length, L'q').c_str());
    CloseActivityLog();
    std::wstring text = ReadLogText();
    std::vector<std::wstring> records = ReadLogRecords();
    ASSERT_EQ(6u, records.size());
    EXPECT_EQ(994u, records[0].size());
    EXPECT_EQ(995u, records[1].size());
    EXPECT_EQ(996u, records[2].size());  // 25 + 996 + 2 = 1023: the most that fits
    EXPECT_EQ(996u, records[3].size());
    EXPECT_EQ(996u, records[5].size());
    std::wstring bad;
    EXPECT_TRUE(LogRecordsWellFormed(&bad));
}

TEST_F(LogThreadsTest, CloseWhileThreadsWriteNeverCutsARecord)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        DeleteLog();
        ASSERT_TRUE(OpenActivityLog());
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int r = 0; !stop; ++r) {
                    WriteLogLine(RecordText(t, r % 100000, LengthFor(t)).c_str());
                    ++written;
                }
            });
        }
        WaitUntil([&] { return written > 200; }, 10000);
        CloseActivityLog();
        size_t sizeAtClose = ReadFileBytes(kTestLogPath).size();
        Sleep(100);  // the threads go on writing into a closed log
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(sizeAtClose, ReadFileBytes(kTestLogPath).size()) << "written after the close";
        std::wstring bad;
        EXPECT_TRUE(LogRecordsWellFormed(&bad)) << std::string(bad.begin(), bad.end()).substr(0, 100);
        for (const std::wstring& record : ReadLogRecords()) {
            int t = std::stoi(record.substr(1, 2));
            std::wstring expected = RecordText(t, std::stoi(record.substr(5, 5)), LengthFor(t));
            if (25 + expected.size() + 2 > 1023)
                expected.resize(1023 - 25 - 2);
            ASSERT_EQ(expected, record);
        }
    }
}

TEST_F(LogThreadsTest, NothingIsWrittenWhileNoLogIsOpen)
{
    WriteLogLine(L"before");
    EXPECT_FALSE(FileExists(kTestLogPath));
    ASSERT_TRUE(OpenActivityLog());
    WriteLogLine(L"while open");
    CloseActivityLog();
    WriteLogLine(L"after");
    CloseActivityLog();  // twice is harmless
    std::vector<std::wstring> expected = {L"while open"};
    EXPECT_EQ(expected, ReadLogRecords());
}

namespace {

struct TimedRecord {
    double startMs;
    double durationMs;
};

double NowMs()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The most waiting among the records begun in any 10 s span (sliding).
// A record counts as waiting from 1 ms: an unheld turn and the write take
// well under that.
double MostWaitingInAnyWindow(std::vector<TimedRecord> records)
{
    const double kWindowMs = 10000;
    const double kWaitedMs = 1;
    std::sort(records.begin(), records.end(),
              [](const TimedRecord& a, const TimedRecord& b) { return a.startMs < b.startMs; });
    double most = 0;
    double sum = 0;
    size_t first = 0;
    for (const TimedRecord& record : records) {
        sum += record.durationMs >= kWaitedMs ? record.durationMs : 0;
        while (records[first].startMs <= record.startMs - kWindowMs) {
            sum -= records[first].durationMs >= kWaitedMs ? records[first].durationMs : 0;
            ++first;
        }
        most = std::max(most, sum);
    }
    return most;
}

// Four threads write a record every 50 ms for twelve seconds; each record's
// start and duration.
std::vector<TimedRecord> WriteTimedRecords()
{
    const int kThreads = 4;
    const double kRunMs = 12000;
    std::vector<std::vector<TimedRecord>> timed(kThreads);
    std::vector<std::thread> threads;
    double end = NowMs() + kRunMs;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, end, &timed] {
            for (int r = 0; NowMs() < end; ++r) {
                std::wstring text = RecordText(t, r, 40);
                double start = NowMs();
                WriteLogLine(text.c_str());
                timed[t].push_back({start, NowMs() - start});
                Sleep(50);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<TimedRecord> all;
    for (const std::vector<TimedRecord>& records : timed)
        all.insert(all.end(), records.begin(), records.end());
    return all;
}

}  // namespace

// The holder takes the mutex again the moment it lets go, each hold timed to
// stay under what would once have put the agent's turns to rest: holds just
// under the slow-turn threshold, or two just under the time-out and then a
// quick one. In any 10 s span the records waited at most the 300 ms budget
// more than the same writers took without a holder (on a loaded machine a
// thread that waits for nothing can still be held up for tens of
// milliseconds, and by more in one span than in another), with a margin for
// that and for the lateness of timed waits: this proves the bound, it is no
// speed test. Without the budget they waited many seconds.
TEST_F(LogThreadsTest, AHolderTimingItsHoldsCannotDelayRecordsBeyondTheBudget)
{
    const double kBudgetMs = 300;
    // Scheduling and the lateness of timed waits under Wine: 300 ms was
    // passed by 117 ms on an idle machine; the old rule waited 1.66 s and more.
    const double kMarginMs = 600;
    DeleteLog();
    ASSERT_TRUE(OpenActivityLog());
    double unheld = MostWaitingInAnyWindow(WriteTimedRecords());
    CloseActivityLog();
    for (const wchar_t* holds : {L"24", L"99,99,1"}) {
        SCOPED_TRACE(testing::Message() << std::string(holds, holds + wcslen(holds)));
        DeleteLog();
        ASSERT_TRUE(OpenActivityLog());
        HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, L"OrsantoLogHolderHolding");
        ResetEvent(holding);
        PROCESS_INFORMATION holder;
        ASSERT_TRUE(StartProcess(BinDir() + L"\\orsanto-agent-log-holder.exe", std::wstring(holds) + L" 30000",
                                 &holder));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holding, 10000));

        std::vector<TimedRecord> all = WriteTimedRecords();
        TerminateProcess(holder.hProcess, 0);
        WaitForSingleObject(holder.hProcess, 5000);
        CloseHandle(holder.hThread);
        CloseHandle(holder.hProcess);
        CloseHandle(holding);
        CloseActivityLog();

        double waited = MostWaitingInAnyWindow(all);
        EXPECT_LE(waited, kBudgetMs + unheld + kMarginMs) << "of " << all.size() << " records, " << unheld
                                                          << " ms without a holder";
        // Nothing is lost, waited for or not.
        EXPECT_EQ(all.size(), ReadLogRecords().size());
        std::wstring bad;
        EXPECT_TRUE(LogRecordsWellFormed(&bad));
    }
}
