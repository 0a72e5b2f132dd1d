// ReportMessage and ReportError from many threads at once, in process:
// every log record and every box carries its own caller's text.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/activity_log.h"
#include "core/messages.h"
#include "core/settings.h"
#include "expected_texts.h"
#include "support/log.h"
#include "support/message_boxes.h"

namespace {

// Codes the error reports cycle through by index (t + r) % 5. For example, thread 3 report 4 takes
// index 2, ERROR_INVALID_PARAMETER. The last code is the one that a later test expects to produce
// an empty system text.
const DWORD kCodes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER, 1801, 0x20000001};

class MessageThreadsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // g_settings is process-wide and every test changes it, so it is saved here and restored
        // in TearDown; otherwise one test's mode would carry into the next.
        saved_ = g_settings;
        // Reports only write records that ReadLogRecords can see while logging is on.
        g_settings.logEnabled = 1;
        // The name clients register, spelled out on purpose.
        g_settings.notificationMessage = RegisterWindowMessageW(L"Orsanto_notify_message");
        // The log is closed and deleted before it is reopened, so the record counts see only this
        // test's reports.
        CloseActivityLog();
        DeleteLog();
        // Failing here ends the test before any report is made.
        ASSERT_TRUE(OpenActivityLog());
    }
    void TearDown() override
    {
        // The log is closed before it is deleted, in the same order as SetUp.
        CloseActivityLog();
        DeleteLog();
        // Closes any box a test left behind so it cannot be taken by the next test.
        CloseAllMessageBoxes();
        g_settings = saved_;
    }
    AgentSettings saved_;
};

}  // namespace

TEST_F(MessageThreadsTest, ConcurrentReportsLogOnlyTheirOwnText)
{
    g_settings.messageMode = 1;  // broadcast: no boxes
    // 12 threads × 150 reports make 1800 distinct texts.
    const int kThreads = 12;
    const int kReports = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int r = 0; r < kReports; ++r) {
                // Each text is unique to its (t, r) pair, and the padding length t * 37 % 300
                // differs per thread. Thread 0 gets no 'p', thread 9 gets 333 % 300 = 33. A record
                // that mixed two callers' text would therefore match no expected entry.
                std::wstring text = L"thread " + std::to_wstring(t) + L" report " + std::to_wstring(r) + L" "
                    + std::wstring(static_cast<size_t>(t * 37 % 300), L'p');
                // Even reports go through ReportMessage with identifier 111, and odd ones through
                // ReportError with 0xF005 and a cycled code.
                if (r % 2 == 0)
                    EXPECT_EQ(1, ReportMessage(text.c_str(), 111));
                else
                    EXPECT_EQ(1, ReportError(text.c_str(), 0xF005, kCodes[(t + r) % 5]));
            }
        });
    }
    // Every report must be finished before the log is closed and read.
    for (std::thread& thread : threads)
        thread.join();
    CloseActivityLog();

    std::set<std::wstring> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int r = 0; r < kReports; ++r) {
            std::wstring text = L"thread " + std::to_wstring(t) + L" report " + std::to_wstring(r) + L" "
                + std::wstring(static_cast<size_t>(t * 37 % 300), L'p');
            // Messages are expected as given, and errors in the form ErrorReportText builds from
            // the same text and code.
            expected.insert(r % 2 == 0 ? text : ErrorReportText(text, kCodes[(t + r) % 5]));
        }
    }
    std::vector<std::wstring> records = ReadLogRecords();
    // Equal sizes, together with seen == expected, prove that no record was lost, duplicated or
    // garbled.
    EXPECT_EQ(expected.size(), records.size());
    std::set<std::wstring> seen;
    for (const std::wstring& record : records) {
        // The failure message narrows each wide character to char, which is enough for these ASCII
        // texts, and shows at most 100 of them.
        EXPECT_TRUE(expected.count(record)) << std::string(record.begin(), record.end()).substr(0, 100);
        seen.insert(record);
    }
    EXPECT_EQ(expected, seen);
}

TEST_F(MessageThreadsTest, ConcurrentBoxesShowTheirOwnText)
{
    // Mode 0 shows boxes, unlike the broadcast mode of the first test.
    g_settings.messageMode = 0;
    const int kThreads = 8;
    // One identifier each: a second box of an identifier is not shown.
    const UINT kIdentifiers[kThreads] = {111, 61446, 112, 61442, 113, 61443, 61447, 61444};
    std::vector<std::wstring> texts;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        std::wstring text = L"box " + std::to_wstring(t) + L" %PRINTER_NAME%";
        // The expected texts differ by kind. Even threads expect the box with %PRINTER_NAME%
        // substituted. Odd threads expect ErrorReportText of the unsubstituted text.
        texts.push_back(t % 2 == 0 ? L"box " + std::to_wstring(t) + L" Orsanto"
                                   : ErrorReportText(text, kCodes[t % 5]));
        threads.emplace_back([t, text, &kIdentifiers] {
            if (t % 2 == 0)
                ReportMessage(text.c_str(), kIdentifiers[t]);
            else
                ReportError(text.c_str(), kIdentifiers[t], kCodes[t % 5]);
        });
    }
    std::vector<std::wstring> shown;
    // Eight boxes are taken before any join, in whatever order the threads show them.
    for (int i = 0; i < kThreads; ++i) {
        std::wstring text;
        ASSERT_TRUE(TakeMessageBox(&text)) << i;
        shown.push_back(text);
    }
    for (std::thread& thread : threads)
        thread.join();
    // Sorting both lists makes the comparison independent of the order the boxes appeared in.
    std::sort(texts.begin(), texts.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(texts, shown);
}

TEST_F(MessageThreadsTest, ReportErrorWithoutAnErrorReportsNothing)
{
    g_settings.messageMode = 0;
    // Clearing the last error leaves code 0 nothing to fall back on.
    SetLastError(0);
    EXPECT_EQ(0, ReportError(L"nothing", 0xF005, 0));
    CloseActivityLog();
    EXPECT_TRUE(ReadLogRecords().empty());
    EXPECT_EQ(nullptr, FindMessageBox());
}

TEST_F(MessageThreadsTest, ReportErrorTakesTheLastErrorWhenGivenNoCode)
{
    g_settings.messageMode = 1;
    // With code 0, ReportError takes this last error instead, as the expected record shows.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(1, ReportError(L"last", 0xF005, 0));
    CloseActivityLog();
    std::vector<std::wstring> expected = {ErrorReportText(L"last", ERROR_ACCESS_DENIED)};
    EXPECT_EQ(expected, ReadLogRecords());
}

TEST_F(MessageThreadsTest, ACodeWithoutSystemTextLeavesTheLastPartEmpty)
{
    g_settings.messageMode = 1;
    EXPECT_EQ(1, ReportError(L"unknown", 0xF005, 0x20000001));
    CloseActivityLog();
    // 0x20000001 is 536870913 in decimal, and the record ends right after ": ".
    std::vector<std::wstring> expected = {L"unknown\nError # 536870913: "};
    EXPECT_EQ(expected, ReadLogRecords());
}

TEST_F(MessageThreadsTest, IdentifierZeroShowsTheBoxEvenInMessageMode)
{
    g_settings.messageMode = 1;
    // The report runs on its own thread because the box is taken from this one.
    std::thread reporter([] { ReportMessage(L"identifier zero", 0); });
    std::wstring text;
    EXPECT_TRUE(TakeMessageBox(&text));
    reporter.join();
    EXPECT_EQ(L"identifier zero", text);
}

TEST_F(MessageThreadsTest, AVeryLongErrorTextIsCutSafely)
{
    g_settings.messageMode = 1;
    // The 3000-character text must still lead the single record, and the whole log must stay well
    // formed.
    std::wstring text(3000, L'e');
    EXPECT_EQ(1, ReportError(text.c_str(), 0xF005, ERROR_ACCESS_DENIED));
    CloseActivityLog();
    std::vector<std::wstring> records = ReadLogRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0u, records[0].find(L"eeee"));
    std::wstring bad;
    EXPECT_TRUE(LogRecordsWellFormed(&bad));
}
