// The support library's readings that every end-to-end test relies on:
// record lines come whole or not at all, a record file keeps every line of
// concurrent writers, and command lines and reports are taken apart as the
// programs wrote them.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/command_line.h"
#include "support/files.h"
#include "support/job_files.h"
#include "support/record_file.h"
#include "support/stand_in_records.h"
#include "support/text.h"

// Lines keeps only lines that end in a line break: CRLF and bare LF both end one, blank lines are
// dropped, and a last piece without its break, even one ending in a lone CR, is left out.
TEST(SupportText, LinesAreWholeLinesOnly)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "b"}},
        {"a\r\nhalf a li", {"a"}},  // a writer is still at it
        {"a\r\nhalf\r", {"a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, Lines(c.text)) << c.text;
}

// A field is found only by its whole name followed by '='; a name that is just the tail of
// another, the leading kind word, and an empty value all give the empty string.
TEST(SupportText, FieldsOfARecordLine)
{
    const std::string line = "job jobid=12 emf=2 exists=1";
    EXPECT_EQ("12", Field(line, "jobid"));
    EXPECT_EQ("1", Field(line, "exists"));
    EXPECT_EQ("", Field(line, "id"));    // not the tail of another name
    EXPECT_EQ("", Field(line, "job"));   // the kind is no field
    EXPECT_EQ("", Field("job jobid=", "jobid"));
}

// The program name is either quoted or runs up to the first blank or tab; the blanks after it are
// skipped and the rest is kept as it stands, double spaces inside included; with no rest, or with
// an unclosed quote, the result is empty.
TEST(SupportCommandLine, TheJobPathIsEverythingAfterTheProgram)
{
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* rest;
    } cases[] = {
        {L"\"C:\\Program Files\\Orsanto\\orstdisp.exe\" C:\\jobs\\job 1.ini", L"C:\\jobs\\job 1.ini"},
        {L"C:\\tools\\client.exe   C:\\a  b.ini", L"C:\\a  b.ini"},
        {L"\"C:\\x.exe\"\tC:\\tab.ini", L"C:\\tab.ini"},
        {L"client.exe", L""},
        {L"\"unterminated quote", L""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.rest, AfterProgramName(c.commandLine));
}

TEST(SupportCommandLine, TokensLoseTheirQuotes)
{
    // The quoted title must come back as one token without its quotes, and after four tokens only
    // blanks and the path should remain.
    const wchar_t* at = L"--title \"Orsanto test client\" --message 0x8000 C:\\job.ini";
    std::vector<std::wstring> tokens;
    for (int i = 0; i < 4; ++i)
        tokens.push_back(NextToken(&at));
    EXPECT_EQ((std::vector<std::wstring>{L"--title", L"Orsanto test client", L"--message", L"0x8000"}), tokens);
    EXPECT_STREQ(L"C:\\job.ini", SkipBlanks(at));
}

TEST(SupportJobFiles, PrintedJobsAreReadFromTheReport)
{
    // Only the job lines count; the status line at the start is no job.
    std::vector<PrintedJob> jobs =
        PrintedJobs("orsanto-print: waiting\r\njob 7: C:\\jobs\\job1-7.ini\r\njob 8: C:\\jobs\\job1-8.ini\r\n");
    ASSERT_EQ(2u, jobs.size());
    EXPECT_EQ(7, jobs[0].jobId);
    EXPECT_EQ(L"C:\\jobs\\job1-7.ini", jobs[0].path);
    EXPECT_EQ(8, jobs[1].jobId);
}

// Threads of one process append as separate writers do: each with its own
// open of the file. No line may be lost, doubled or cut.
TEST(SupportRecordFile, ConcurrentWritersKeepEveryLineWhole)
{
    const std::wstring folder = MakeTestFolder(L"support-record-file");
    const std::wstring path = folder + L"\\record.txt";
    // 8 writers of 150 lines each: 1200 lines must come back.
    const int kWriters = 8;
    const int kLines = 150;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kLines; ++i)
                AppendRecordLine(path, "line writer=" + std::to_string(w) + " n=" + std::to_string(i) + " "
                                           + std::string(40 + w * 13, 'x'));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    std::set<std::string> seen;
    for (const std::string& line : RecordLinesOf(path, "line")) {
        int w = std::stoi(Field(line, "writer"));
        EXPECT_EQ(std::string(40 + w * 13, 'x'), line.substr(line.rfind(' ') + 1)) << line.substr(0, 40);
        // Each writer and number pair may appear only once; a doubled line makes insert fail.
        EXPECT_TRUE(seen.insert(Field(line, "writer") + "/" + Field(line, "n")).second) << "twice: " << line;
    }
    EXPECT_EQ(static_cast<size_t>(kWriters * kLines), seen.size());
    // ReadRecordLines takes every line, not only those of kind line, so this also shows no
    // fragment was left between lines.
    EXPECT_EQ(static_cast<size_t>(kWriters * kLines), ReadRecordLines(path).size());
}

TEST(SupportStandInRecords, RecordsAreReadFieldByField)
{
    const std::wstring folder = MakeTestFolder(L"support-stand-in-records");
    // The log is written as bytes, so the module path goes in as UTF-8, the form the reader
    // decodes.
    const std::string module = Utf8(folder) + "\\client.exe";
    // Records are tab-separated: kind, module, argument, process id; the UTF-8 bytes C3 A9 must
    // read back as U+00E9.
    ASSERT_TRUE(WriteFileBytes(folder + L"\\client.exe.log",
                               "started\t" + module + "\tC:\\jobs\\job \xC3\xA9 1.ini\t4242\r\n"
                               "window\tonly three\tfields\r\n"
                               "finished\t" + module + "\tC:\\jobs\\job \xC3\xA9 1.ini\t4242\r\n"
                               "started\t" + module + "\tC:\\jobs\\job2.ini\t43"));  // still being written
    std::vector<StandInRecord> records = ReadStandInRecords(folder, L"client.exe");
    // Two records: the window line has only three fields and the last line has no line break yet,
    // so both are dropped.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(L"started", records[0].what);
    EXPECT_EQ(folder + L"\\client.exe", records[0].module);
    EXPECT_EQ(L"C:\\jobs\\job \u00E9 1.ini", records[0].argument);
    EXPECT_EQ(4242u, records[0].processId);
    const std::wstring job = L"C:\\jobs\\job \u00E9 1.ini";
    // Filters by kind and, where a job is given, by the argument as well.
    EXPECT_EQ(1u, StandInRecordsOf(folder, L"client.exe", L"finished", &job).size());
    EXPECT_TRUE(StandInRecordsOf(folder, L"client.exe", L"window").empty());
}
