// The activity log written from many threads at once, in process: records
// never mix, CloseActivityLog never closes the file under a write, records
// that find the log's mutex held beyond the waiting budget wait for the next
// turn (in order, the dropped counted, nothing written without the turn),
// and an account that holds the mutex delays the records only within the
// budget, however it times its holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/activity_log.h"
#include "core/constants.h"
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

// A record's stamp, tab and CR LF around its text.
constexpr size_t kRecordFrameChars = 25 + 2;

// Every wait of this process for the log's mutex, as the log's own clock
// measured it: what the waiting budget is charged with.
struct ObservedWait {
    double startMs;
    double waitedMs;
};
std::mutex g_observedLock;
std::vector<ObservedWait> g_observed;

void ObserveWait(ULONGLONG startMicroseconds, ULONGLONG waitedMicroseconds)
{
    std::lock_guard<std::mutex> lock(g_observedLock);
    g_observed.push_back({startMicroseconds / 1000.0, waitedMicroseconds / 1000.0});
}

// Observes the log's waits for the life of the object.
class ObservedWaits {
public:
    ObservedWaits()
    {
        std::lock_guard<std::mutex> lock(g_observedLock);
        g_observed.clear();
        SetLogWaitObserver(ObserveWait);
    }
    ~ObservedWaits() { SetLogWaitObserver(nullptr); }
    ObservedWaits(const ObservedWaits&) = delete;
    ObservedWaits& operator=(const ObservedWaits&) = delete;

    std::vector<ObservedWait> Waits() const
    {
        std::lock_guard<std::mutex> lock(g_observedLock);
        return g_observed;
    }
    double InAll() const
    {
        double sum = 0;
        for (const ObservedWait& wait : Waits())
            sum += wait.waitedMs;
        return sum;
    }
    // The most waiting of the waits begun in any 10 s span (sliding).
    double MostInAnyWindow() const
    {
        const double kWindowMs = 10000;
        std::vector<ObservedWait> waits = Waits();
        std::sort(waits.begin(), waits.end(),
                  [](const ObservedWait& a, const ObservedWait& b) { return a.startMs < b.startMs; });
        double most = 0;
        double sum = 0;
        size_t first = 0;
        for (const ObservedWait& wait : waits) {
            sum += wait.waitedMs;
            while (waits[first].startMs <= wait.startMs - kWindowMs)
                sum -= waits[first++].waitedMs;
            most = std::max(most, sum);
        }
        return most;
    }
};

// Holds the log's mutex on a thread of its own, as another account would,
// until released.
class MutexHolder {
public:
    MutexHolder()
    {
        thread_ = std::thread([this] {
            // The name is spelled out: it is what any account can open.
            HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\Orsanto_log_mutex");
            if (mutex != nullptr && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0) {
                holding_ = true;
                SetEvent(held_);
                WaitForSingleObject(release_, INFINITE);
                ReleaseMutex(mutex);
            }
            SetEvent(held_);
            if (mutex != nullptr)
                CloseHandle(mutex);
        });
        WaitForSingleObject(held_, 10000);
    }
    ~MutexHolder()
    {
        Release();
        CloseHandle(held_);
        CloseHandle(release_);
    }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

    bool Holding() const { return holding_; }
    void Release()
    {
        SetEvent(release_);
        if (thread_.joinable())
            thread_.join();
    }

private:
    HANDLE held_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> holding_{false};
    std::thread thread_;
};

// What the log says about records it dropped.
std::wstring DroppedText(size_t count)
{
    return L"Log records dropped while the log file was busy: " + std::to_wstring(count);
}

}  // namespace

// The mutex stays held: the first records wait as long as the budget lets
// them, the rest at once wait in memory, and none is written without the
// turn; those that find no room are dropped. The next record that gets the
// turn writes them all first, in order, then how many were dropped.
TEST_F(LogThreadsTest, RecordsThatFindNoTurnComeOutInOrderAtTheNextTurn)
{
    ASSERT_TRUE(OpenActivityLog());
    ObservedWaits waits;
    MutexHolder holder;
    ASSERT_TRUE(holder.Holding());
    const size_t kTextLength = 500;
    const size_t kKept = kLogQueueChars / (kRecordFrameChars + kTextLength);
    const size_t kDropped = 50;
    for (size_t r = 0; r < kKept + kDropped; ++r)
        WriteLogLine(RecordText(0, static_cast<int>(r), kTextLength).c_str());
    EXPECT_TRUE(ReadLogRecords().empty()) << "written without the turn";
    // The records' share of the budget, and the lateness of a timed wait.
    EXPECT_LE(waits.InAll(), (kLogWaitBudgetMicroseconds - kLogCloseReserveMicroseconds) / 1000.0 + 100);

    holder.Release();
    WriteLogLine(L"the next turn");
    CloseActivityLog();
    std::vector<std::wstring> expected;
    for (size_t r = 0; r < kKept; ++r)
        expected.push_back(RecordText(0, static_cast<int>(r), kTextLength));
    expected.push_back(DroppedText(kDropped));
    expected.push_back(L"the next turn");
    std::vector<std::wstring> records = ReadLogRecords();
    ASSERT_EQ(expected.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(expected[i], records[i]) << "record " << i;
    std::wstring bad;
    EXPECT_TRUE(LogRecordsWellFormed(&bad));
    EXPECT_TRUE(LogHasByteOrderMark());
}

// The close gives the records still waiting one more turn, from the part of
// the budget kept for it, and ends when that turn times out: one turn's wait
// at most, nothing written without the turn, nothing after the close.
TEST_F(LogThreadsTest, TheCloseWaitsOneTurnAtMostForWhatWaits)
{
    ASSERT_TRUE(OpenActivityLog());
    ObservedWaits waits;
    MutexHolder holder;
    ASSERT_TRUE(holder.Holding());
    for (int r = 0; r < 10; ++r)
        WriteLogLine(RecordText(0, r, 40).c_str());
    size_t waitsBefore = waits.Waits().size();
    CloseActivityLog();
    std::vector<ObservedWait> all = waits.Waits();
    ASSERT_LE(all.size(), waitsBefore + 1) << "the close waits once at most";
    if (all.size() > waitsBefore) {
        EXPECT_LE(all.back().waitedMs, kLogTurnTimeout + 100.0);  // a timed wait's lateness
    }
    holder.Release();
    WriteLogLine(L"after the close");
    EXPECT_TRUE(ReadLogRecords().empty());
}

// Records waiting when the log closes are written if the close gets the turn.
TEST_F(LogThreadsTest, TheCloseWritesWhatWaitsWhenItGetsTheTurn)
{
    ASSERT_TRUE(OpenActivityLog());
    MutexHolder holder;
    ASSERT_TRUE(holder.Holding());
    std::vector<std::wstring> expected;
    for (int r = 0; r < 10; ++r) {
        expected.push_back(RecordText(0, r, 40));
        WriteLogLine(expected.back().c_str());
    }
    holder.Release();
    CloseActivityLog();
    EXPECT_EQ(expected, ReadLogRecords());
}

// A log created while another account holds the mutex gets its byte-order
// mark at the first turn, ahead of the records that waited for it.
TEST_F(LogThreadsTest, ALogCreatedWithoutTheTurnGetsItsMarkAtTheFirstTurn)
{
    MutexHolder holder;
    ASSERT_TRUE(holder.Holding());
    ASSERT_TRUE(OpenActivityLog());
    EXPECT_EQ(0u, ReadFileBytes(kTestLogPath).size()) << "written without the turn";
    WriteLogLine(L"first");
    holder.Release();
    WriteLogLine(L"second");
    CloseActivityLog();
    EXPECT_TRUE(LogHasByteOrderMark());
    std::vector<std::wstring> expected = {L"first", L"second"};
    EXPECT_EQ(expected, ReadLogRecords());
}

namespace {

// Four threads log a record every 50 ms for twelve seconds; how many each
// logged.
std::vector<int> WriteRecordsForTwelveSeconds()
{
    const int kThreads = 4;
    const ULONGLONG kRunMs = 12000;
    std::vector<int> logged(kThreads);
    std::vector<std::thread> threads;
    ULONGLONG end = GetTickCount64() + kRunMs;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, end, &logged] {
            for (int r = 0; GetTickCount64() < end; ++r) {
                WriteLogLine(RecordText(t, r, 40).c_str());
                logged[static_cast<size_t>(t)] = r + 1;
                Sleep(50);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return logged;
}

}  // namespace

// The holder (another process) takes the mutex again the moment it lets go,
// each hold timed to stay under what would once have put the agent's turns
// to rest: holds just under the slow-turn threshold, or two just under the
// time-out and then a quick one. What the process waited for the mutex, each
// wait as the log's own clock measured it, stays within the budget in any
// 10 s span (sliding), with a margin for the lateness of the last timed wait
// (it is charged only once it has ended); the test's own scheduling delays
// do not count, as they are not waits for the mutex. The old rule waited
// seconds. Every record logged is written whole and in order, or counted as
// dropped.
TEST_F(LogThreadsTest, AHolderTimingItsHoldsCannotDelayRecordsBeyondTheBudget)
{
    const double kBudgetMs = kLogWaitBudgetMicroseconds / 1000.0;
    const double kMarginMs = 100;
    for (const wchar_t* holds : {L"24", L"99,99,1"}) {
        SCOPED_TRACE(testing::Message() << std::string(holds, holds + wcslen(holds)));
        DeleteLog();
        ASSERT_TRUE(OpenActivityLog());
        ObservedWaits waits;
        HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, L"OrsantoLogHolderHolding");
        ResetEvent(holding);
        PROCESS_INFORMATION holder;
        ASSERT_TRUE(StartProcess(BinDir() + L"\\orsanto-agent-log-holder.exe", std::wstring(holds) + L" 30000",
                                 &holder));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holding, 10000));

        std::vector<int> logged = WriteRecordsForTwelveSeconds();
        TerminateProcess(holder.hProcess, 0);
        WaitForSingleObject(holder.hProcess, 5000);
        CloseHandle(holder.hThread);
        CloseHandle(holder.hProcess);
        CloseHandle(holding);
        CloseActivityLog();

        std::vector<ObservedWait> all = waits.Waits();
        EXPECT_FALSE(all.empty()) << "the holder held no record up";
        double most = waits.MostInAnyWindow();
        EXPECT_LE(most, kBudgetMs + kMarginMs) << "in " << all.size() << " waits";

        std::wstring bad;
        EXPECT_TRUE(LogRecordsWellFormed(&bad)) << std::string(bad.begin(), bad.end()).substr(0, 100);
        std::vector<int> next(logged.size());
        size_t written = 0;
        size_t dropped = 0;
        for (const std::wstring& record : ReadLogRecords()) {
            const std::wstring droppedHead = DroppedText(0).substr(0, DroppedText(0).size() - 1);
            if (record.compare(0, droppedHead.size(), droppedHead) == 0) {
                dropped += std::stoul(record.substr(droppedHead.size()));
                continue;
            }
            ASSERT_EQ(RecordText(std::stoi(record.substr(1, 2)), std::stoi(record.substr(5, 5)), 40), record);
            size_t t = static_cast<size_t>(std::stoi(record.substr(1, 2)));
            ASSERT_LT(t, logged.size());
            int r = std::stoi(record.substr(5, 5));
            EXPECT_GE(r, next[t]) << "out of order: " << std::string(record.begin(), record.end());
            next[t] = r + 1;
            ++written;
        }
        size_t loggedInAll = 0;
        for (int count : logged)
            loggedInAll += static_cast<size_t>(count);
        EXPECT_EQ(loggedInAll, written + dropped) << dropped << " dropped";
        std::printf("holds %ls: %zu waits, most %.1f ms in a window, %.1f ms in all; %zu records, %zu dropped\n",
                    holds, all.size(), most, waits.InAll(), loggedInAll, dropped);
    }
}
