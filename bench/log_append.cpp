// log_append: records per second of the agent's log writer (WriteLogLine,
// linked from the agent's code) against plain WriteFile calls of a record
// of the same size on one handle with the log's flags; 4 threads each,
// rounds alternating. Information only: the plain writers keep no record whole.
#include <stdio.h>

#include <vector>

#include "bench_names.h"
#include "core/activity_log.h"
#include "core/constants.h"
#include "job/job_constants.h"
#include "figures.h"
#include "report.h"

namespace {

struct WriterRun {
    HANDLE go;
    int records;
    bool agent;
    HANDLE plainFile;
    const wchar_t* text;  // agent: the record's text
    const wchar_t* line;  // plain: the whole record
    DWORD lineBytes;
};

DWORD WINAPI WriterThread(LPVOID parameter)
{
    auto* run = static_cast<WriterRun*>(parameter);
    WaitForSingleObject(run->go, INFINITE);
    for (int i = 0; i < run->records; ++i) {
        if (run->agent) {
            WriteLogLine(run->text);
        } else {
            DWORD written = 0;
            WriteFile(run->plainFile, run->line, run->lineBytes, &written, nullptr);
        }
    }
    return 0;
}

// Records per second of threads writers writing run.records each.
double TimeWriters(WriterRun run, int threads)
{
    run.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> handles;
    for (int t = 0; t < threads; ++t)
        handles.push_back(CreateThread(nullptr, 0, WriterThread, &run, 0, nullptr));
    Sleep(20);
    double start = NowMs();
    SetEvent(run.go);
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
    double elapsed = NowMs() - start;
    for (HANDLE h : handles)
        CloseHandle(h);
    CloseHandle(run.go);
    return run.records * threads * 1000.0 / elapsed;
}

ULONGLONG FileBytes(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path, GetFileExInfoStandard, &data);
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int RunLogAppend()
{
    const int threads = 4;
    const int records = 500;  // per thread and round
    const int rounds = 10;
    DeleteFileW(kLogFilePath);
    DeleteFileW(kBaselineLog);
    if (!OpenActivityLog())
        return 1;
    HANDLE plain = CreateFileW(kBaselineLog, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (plain == INVALID_HANDLE_VALUE)
        return 1;
    // A typical record: the job identifier line; the plain writer writes a
    // record of exactly the same size.
    wchar_t text[kTextChars];
    swprintf(text, ARRAYSIZE(text), kLogJobInfoFormat, 12345);
    wchar_t line[kTextChars];
    SYSTEMTIME now;
    GetSystemTime(&now);
    size_t chars = FormatLogRecord(now, text, line, ARRAYSIZE(line));

    std::vector<double> agentRates, plainRates, ratios;
    for (int round = 0; round < rounds + 1; ++round) {
        WriterRun agentRun = {nullptr, records, true, nullptr, text, nullptr, 0};
        WriterRun plainRun = {nullptr, records, false, plain, nullptr, line, static_cast<DWORD>(chars * 2)};
        bool agentFirst = round % 2 == 0;
        double agentRate = 0, plainRate = 0;
        if (agentFirst) {
            agentRate = TimeWriters(agentRun, threads);
            plainRate = TimeWriters(plainRun, threads);
        } else {
            plainRate = TimeWriters(plainRun, threads);
            agentRate = TimeWriters(agentRun, threads);
        }
        if (round == 0)
            continue;  // warm-up
        agentRates.push_back(agentRate);
        plainRates.push_back(plainRate);
        ratios.push_back(agentRate / plainRate);
    }
    CloseActivityLog();
    CloseHandle(plain);
    // Whether the plain writes from several threads kept every record whole:
    // the agent's writer must, the plain one is not held to it.
    double written = static_cast<double>(rounds + 1) * threads * records * chars * 2;
    double plainKept = FileBytes(kBaselineLog) / written;
    double agentKept = (FileBytes(kLogFilePath) - 2) / written;  // less the byte-order mark
    DeleteFileW(kLogFilePath);
    DeleteFileW(kBaselineLog);

    Spread a = Summarize(agentRates), b = Summarize(plainRates), r = Summarize(ratios);
    std::string spread = SpreadText(a, b, "records/s")
        + Format("; bytes on disk: agent %.1f%%, plain %.1f%% of those written", agentKept * 100, plainKept * 100);
    Figure figure = {"log_append", "records/s", a.median, b.median, spread,
                     a.median / b.median, r.low, r.high, kInformationOnly, false};
    PrintFigure(figure);
    return 0;
}
