// orsanto-bench: measures the real agent against minimal programs that do
// only the unavoidable work, interleaved in the same run, and prints one
// "result" line per figure (scripts/bench.sh turns them into a table).
//
//   orsanto-bench.exe handoff_latency | handoff_latency_logged | handoff_latency_design | log_append |
//                     parallel_jobs | idle_cpu | growth_after_jobs | startup | steps
#include <windows.h>

#include <psapi.h>

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/settings.h"
#include "bench_util.h"
#include "job/delivery_settings.h"
#include "job/foreground.h"
#include "job/auxiliary_programs.h"
#include "job/handoff.h"
#include "job/payload.h"
#include "job/process_job.h"
#include "job/purge.h"
#include "job/target_window.h"

namespace {

const wchar_t kClientTitle0[] = L"Orsanto bench client 0";
const wchar_t kBaselineValue[] = L"OrsantoBenchBaseline";
const wchar_t kBaselineLog[] = L"C:\\vp_bench_baseline_log.txt";
const wchar_t kAgentLog[] = L"C:\\vp_log.txt";
const DWORD kArrivalTimeout = 15000;

std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

std::string SpreadText(const Spread& agent, const Spread& baseline, const char* unit)
{
    return Format("agent %.3g-%.3g, baseline %.3g-%.3g %s (p10-p90)", agent.low, agent.high, baseline.low,
                  baseline.high, unit);
}

// The ratio of medians of each block of pairs, for the spread of the ratio.
void BlockRatios(const std::vector<double>& agent, const std::vector<double>& baseline, size_t blocks, double* low,
                 double* high)
{
    std::vector<double> ratios;
    size_t per = std::max<size_t>(1, agent.size() / blocks);
    for (size_t start = 0; start + per <= agent.size() && start + per <= baseline.size(); start += per) {
        std::vector<double> a(agent.begin() + start, agent.begin() + start + per);
        std::vector<double> b(baseline.begin() + start, baseline.begin() + start + per);
        ratios.push_back(Median(a) / Median(b));
    }
    *low = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    *high = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
}

std::wstring BenchProgram(const wchar_t* name)
{
    return BinDir() + L"\\" + name;
}

// The baseline hand-off program, waiting on its own events.
struct Baseline {
    PROCESS_INFORMATION process = {};
    std::wstring jobEvent;
    std::wstring quitEvent;
};

bool StartBaseline(Baseline* baseline, bool logged, bool design)
{
    DeleteFileW(kBaselineLog);
    baseline->jobEvent = L"Global\\OrsantoBench_printevent_" + std::to_wstring(GetCurrentProcessId());
    baseline->quitEvent = L"Global\\OrsantoBench_quitevent_" + std::to_wstring(GetCurrentProcessId());
    std::wstring arguments = baseline->jobEvent + L" " + baseline->quitEvent + L" " + kBaselineValue + L" "
        + (logged ? kBaselineLog : L"-") + (design ? L" design" : L"");
    if (!StartProcess(BenchProgram(L"orsanto-bench-handoff.exe"), arguments, &baseline->process))
        return false;
    for (int i = 0; i < 1500; ++i) {
        if (EventExists(baseline->jobEvent))
            return true;
        Sleep(10);
    }
    return false;
}

void StopBaseline(Baseline* baseline)
{
    SignalEvent(baseline->quitEvent);
    if (WaitForSingleObject(baseline->process.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(baseline->process.hProcess, 1);
    CloseHandle(baseline->process.hThread);
    CloseHandle(baseline->process.hProcess);
}

// Hands one job to whoever waits on event and returns the time from the
// signal to the record's arrival in the client window, or a negative value.
double TimeOneJob(HANDLE event, const wchar_t* valueName, const std::wstring& jobs, int jobId, ClientWindow* client)
{
    std::wstring path = WriteJobFile(jobs, jobId);
    SetMainString(valueName, path);
    client->Arm();
    double start = NowMs();
    SetEvent(event);
    if (!client->WaitArrival(kArrivalTimeout))
        return -1;
    double latency = client->arrivalMs() - start;
    std::string expected(path.begin(), path.end());
    if (client->lastPath() != expected) {
        fprintf(stderr, "job %d: the client got \"%s\"\n", jobId, client->lastPath().c_str());
        return -1;
    }
    return latency;
}

// ---- handoff_latency, handoff_logged --------------------------------------

// design: the baseline also does the work the agent's design asks for here.
int RunHandoff(bool logged, bool design, int jobs)
{
    const char* name = design ? "handoff_latency_design" : logged ? "handoff_latency_logged" : "handoff_latency";
    ConfigureCopyData(logged ? 1 : 0, kClientTitle0);
    DeleteFileW(kAgentLog);
    std::wstring jobFolder = BenchDir(L"jobs");
    ClientWindow client(kClientTitle0, 0);
    Agent agent;
    Baseline baseline;
    if (!StartAgent(&agent) || !StartBaseline(&baseline, logged, design))
        return 1;
    HANDLE agentEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, PersonalEventName().c_str());
    HANDLE baselineEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, baseline.jobEvent.c_str());
    std::wstring user = UserName();

    std::vector<double> agentTimes, baselineTimes;
    int failures = 0;
    const int warmUp = 5;
    int jobId = 1;
    for (int i = 0; i < warmUp + jobs; ++i) {
        // A B B A: neither side always goes first.
        bool agentFirst = i % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            bool isAgent = (side == 0) == agentFirst;
            double latency = isAgent ? TimeOneJob(agentEvent, user.c_str(), jobFolder, jobId++, &client)
                                     : TimeOneJob(baselineEvent, kBaselineValue, jobFolder, jobId++, &client);
            if (isAgent)
                WaitForThreads(agent.processId, agent.idleThreads, 5000);
            if (latency < 0) {
                ++failures;
                continue;
            }
            if (i >= warmUp)
                (isAgent ? agentTimes : baselineTimes).push_back(latency);
        }
    }
    StopBaseline(&baseline);
    StopAgent(&agent);
    CloseHandle(agentEvent);
    CloseHandle(baselineEvent);
    if (failures != 0 || agentTimes.empty() || baselineTimes.empty()) {
        fprintf(stderr, "%s: %d jobs did not arrive\n", name, failures);
        return 1;
    }
    Spread a = Summarize(agentTimes), b = Summarize(baselineTimes);
    Figure figure = {name, "ms median", a.median, b.median, SpreadText(a, b, "ms"), a.median / b.median, 0, 0,
                     "<= 1.10", false};
    BlockRatios(agentTimes, baselineTimes, 10, &figure.ratioLow, &figure.ratioHigh);
    figure.met = figure.ratio <= 1.10;
    PrintFigure(figure);
    return 0;
}

// ---- log_append -----------------------------------------------------------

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

// Records per second of threads writers writing records each.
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

int RunLogAppend()
{
    const int threads = 4;
    const int records = 500;  // per thread and round
    const int rounds = 10;
    DeleteFileW(kAgentLog);
    DeleteFileW(kBaselineLog);
    if (!OpenActivityLog())
        return 1;
    HANDLE plain = CreateFileW(kBaselineLog, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (plain == INVALID_HANDLE_VALUE)
        return 1;
    // A typical record: the job identifier line; the plain writer writes a
    // record of exactly the same size.
    const wchar_t text[] = L"Print job info successfully retrieved. JobID=12345";
    wchar_t line[1024];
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
    auto fileBytes = [](const wchar_t* path) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(path, GetFileExInfoStandard, &data);
        return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    };
    double written = static_cast<double>(rounds + 1) * threads * records * chars * 2;
    double plainKept = fileBytes(kBaselineLog) / written;
    double agentKept = (fileBytes(kAgentLog) - 2) / written;  // less the byte-order mark
    DeleteFileW(kAgentLog);
    DeleteFileW(kBaselineLog);

    Spread a = Summarize(agentRates), b = Summarize(plainRates), r = Summarize(ratios);
    std::string spread = SpreadText(a, b, "records/s")
        + Format("; bytes on disk: agent %.1f%%, plain %.1f%% of those written", agentKept * 100, plainKept * 100);
    Figure figure = {"log_append", "records/s", a.median, b.median, spread,
                     a.median / b.median, r.low, r.high, ">= 0.90", false};
    figure.met = figure.ratio >= 0.90;
    PrintFigure(figure);
    return 0;
}

// ---- parallel_jobs ----------------------------------------------------------

int RunParallel()
{
    const int clients = 8;
    const DWORD handleMs = 500;
    const int rounds = 6;
    ConfigureCopyData(0, kClientTitle0);
    std::wstring jobFolder = BenchDir(L"jobs");
    std::vector<std::unique_ptr<ClientWindow>> windows;
    for (int k = 0; k < clients; ++k)
        windows.emplace_back(new ClientWindow(L"Orsanto bench client " + std::to_wstring(k), handleMs));
    Agent agent;
    if (!StartAgent(&agent))
        return 1;
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, PersonalEventName().c_str());
    std::wstring user = UserName();
    int jobId = 1;

    // Jobs k = 0..count-1 go to client k; returns the wall time from the
    // first signal until the last client has handled its record.
    auto runJobs = [&](int count) -> double {
        double start = NowMs();
        for (int k = 0; k < count; ++k) {
            SetMainString(L"Target Window Title", L"Orsanto bench client " + std::to_wstring(k));
            SetMainString(user.c_str(), WriteJobFile(jobFolder, jobId++));
            windows[k]->Arm();
            SetEvent(event);
            // The job has read its settings once its record arrives; only
            // then may the next job's title be written.
            if (!windows[k]->WaitArrival(kArrivalTimeout))
                return -1;
        }
        double end = 0;
        for (int k = 0; k < count; ++k) {
            if (!windows[k]->WaitDone(kArrivalTimeout))
                return -1;
            end = std::max(end, windows[k]->doneMs());
        }
        WaitForThreads(agent.processId, agent.idleThreads, 10000);
        return end - start;
    };

    std::vector<double> one, all, ratios;
    bool failed = false;
    for (int round = 0; round < rounds + 1 && !failed; ++round) {
        double single = runJobs(1);
        double batch = runJobs(clients);
        failed = single < 0 || batch < 0;
        if (round == 0 || failed)
            continue;
        one.push_back(single);
        all.push_back(batch);
        ratios.push_back(batch / single);
    }
    StopAgent(&agent);
    CloseHandle(event);
    if (failed) {
        fprintf(stderr, "parallel_jobs: a record did not arrive\n");
        return 1;
    }
    Spread a = Summarize(all), b = Summarize(one), r = Summarize(ratios);
    Figure figure = {"parallel_jobs", "ms wall, 8 jobs vs 1", a.median, b.median, SpreadText(a, b, "ms"),
                     a.median / b.median, r.low, r.high, "<= 1.5", false};
    figure.met = figure.ratio <= 1.5;
    PrintFigure(figure);
    return 0;
}

// ---- idle_cpu -----------------------------------------------------------------

int RunIdle()
{
    const int rounds = 3;
    const DWORD windowMs = 10000;
    ConfigureCopyData(0, kClientTitle0);
    std::wstring agentMarker = L"OrsantoBench_agent_" + std::to_wstring(GetCurrentProcessId());
    Agent agent;
    if (!StartAgent(&agent, agentMarker))
        return 1;
    std::wstring minimalEvent = L"Global\\OrsantoBench_idle_" + std::to_wstring(GetCurrentProcessId());
    PROCESS_INFORMATION minimal = {};
    if (!StartProcess(BenchProgram(L"orsanto-bench-minimal.exe"), minimalEvent, &minimal))
        return 1;
    for (int i = 0; i < 1500 && !EventExists(minimalEvent); ++i)
        Sleep(10);
    Sleep(1000);  // both are past start-up

    std::vector<double> agentCpu, minimalCpu, differences;
    auto agentCpuNow = [&] { return ProcessCpuMs(agent.process, agentMarker); };
    auto minimalCpuNow = [&] { return ProcessCpuMs(minimal.hProcess, minimalEvent); };
    double agentBefore = agentCpuNow(), minimalBefore = minimalCpuNow();
    bool measured = agentBefore >= 0 && minimalBefore >= 0;
    double startAgent = agentBefore, startMinimal = minimalBefore;
    for (int round = 0; round < rounds; ++round) {
        Sleep(windowMs);
        double agentNow = agentCpuNow(), minimalNow = minimalCpuNow();
        measured = measured && agentNow >= 0 && minimalNow >= 0;
        agentCpu.push_back(agentNow - agentBefore);
        minimalCpu.push_back(minimalNow - minimalBefore);
        differences.push_back((agentNow - agentBefore) - (minimalNow - minimalBefore));
        agentBefore = agentNow;
        minimalBefore = minimalNow;
    }
    StopAgent(&agent);
    SignalEvent(minimalEvent);
    WaitForSingleObject(minimal.hProcess, 5000);
    CloseHandle(minimal.hThread);
    CloseHandle(minimal.hProcess);
    if (!measured) {
        fprintf(stderr, "idle_cpu: the CPU time of a process could not be read\n");
        return 1;
    }
    // The goal is "no more than the baseline + 1 ms": the ratio compares
    // the agent with that allowance, so 1 or less meets it.
    Spread a = Summarize(agentCpu), b = Summarize(minimalCpu);
    double ratio = a.median / (b.median + 1.0);
    double low = 1e9, high = 0;
    for (size_t i = 0; i < agentCpu.size(); ++i) {
        low = std::min(low, agentCpu[i] / (minimalCpu[i] + 1.0));
        high = std::max(high, agentCpu[i] / (minimalCpu[i] + 1.0));
    }
    std::string spread = SpreadText(a, b, "ms") + Format("; start-up used agent %.1f, minimal %.1f ms; read from %s",
                                                          startAgent, startMinimal,
                                                          RunningOnWine() ? "Linux schedstat" : "GetProcessTimes");
    Figure figure = {"idle_cpu", "ms CPU per 10 s", a.median, b.median, spread, ratio, low, high,
                     "<= baseline + 1 ms", Median(differences) <= 1.0};
    PrintFigure(figure);
    return 0;
}

// ---- growth_after_jobs ---------------------------------------------------------

struct Footprint {
    double privateKiB;
    double workingSetKiB;
    DWORD handles;
    DWORD threads;
};

Footprint Measure(const Agent& agent)
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(agent.process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof(counters));
    // Wine leaves PrivateUsage at 0 for other processes; its PagefileUsage
    // is the process's anonymous (private) memory, so that stands in.
    SIZE_T privateBytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
    return {privateBytes / 1024.0, counters.WorkingSetSize / 1024.0,
            HandleCount(agent.process, agent.processId), CountThreads(agent.processId)};
}

int RunGrowth()
{
    const int first = 10;
    const int total = 1000;
    // Logging and message mode on, no auxiliary programs: every job writes
    // the log, broadcasts 61456, deletes its file and sends its record.
    ConfigureCopyData(1, kClientTitle0);
    DeleteFileW(kAgentLog);
    std::wstring jobFolder = BenchDir(L"jobs");
    ClientWindow client(kClientTitle0, 0);
    Agent agent;
    if (!StartAgent(&agent))
        return 1;
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, PersonalEventName().c_str());
    std::wstring user = UserName();
    Footprint early = {}, late = {};
    for (int job = 1; job <= total; ++job) {
        if (TimeOneJob(event, user.c_str(), jobFolder, job, &client) < 0) {
            fprintf(stderr, "growth_after_jobs: job %d did not arrive\n", job);
            StopAgent(&agent);
            return 1;
        }
        // One job at a time, each thread ended before the next signal, so
        // the thread list holds the same one finished thread at both
        // measurements.
        WaitForThreads(agent.processId, agent.idleThreads, 5000);
        if (job == first || job == total) {
            Sleep(200);
            (job == first ? early : late) = Measure(agent);
        }
    }
    StopAgent(&agent);
    CloseHandle(event);
    DeleteFileW(kAgentLog);

    Figure figure = {"growth_after_jobs", "KiB private", late.privateKiB, early.privateKiB,
                     Format("handles %lu -> %lu, working set %.0f -> %.0f KiB, threads %lu -> %lu",
                            static_cast<unsigned long>(early.handles), static_cast<unsigned long>(late.handles),
                            early.workingSetKiB, late.workingSetKiB, static_cast<unsigned long>(early.threads),
                            static_cast<unsigned long>(late.threads)),
                     late.privateKiB / early.privateKiB, late.privateKiB / early.privateKiB,
                     late.privateKiB / early.privateKiB, "<= 1.05, handles equal", false};
    figure.met = figure.ratio <= 1.05 && early.handles == late.handles && early.handles != 0;
    PrintFigure(figure);
    return 0;
}

// ---- startup -------------------------------------------------------------------

constexpr DWORD kTeardownPause = 100;  // ms after a process ended, before the next start

// Starts program and returns the time until event can be opened; then ends
// the process by stop and waits for it.
double TimeStart(const std::wstring& program, const std::wstring& arguments, const std::wstring& event,
                 const std::wstring& stopEvent)
{
    PROCESS_INFORMATION process = {};
    double start = NowMs();
    if (!StartProcess(program, arguments, &process))
        return -1;
    double ready = -1;
    for (int i = 0; i < 20000; ++i) {
        if (EventExists(event)) {
            ready = NowMs();
            break;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(1);
    }
    SignalEvent(stopEvent);
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 500 && EventExists(event); ++i)
        Sleep(2);
    // A Wine process goes on tearing down after its handle is signalled and
    // would slow the next start by 20 ms or so, at random.
    Sleep(kTeardownPause);
    return ready < 0 ? -1 : ready - start;
}

int RunStartup()
{
    const int runs = 20;
    ConfigureCopyData(0, kClientTitle0);
    Agent probe;  // puts the agent's copy in place, warms the caches
    if (!StartAgent(&probe))
        return 1;
    StopAgent(&probe);
    std::wstring agentPath = std::wstring(kBenchRoot) + L"\\agent\\orsanto-agent.exe";
    std::wstring minimalPath = BenchProgram(L"orsanto-bench-minimal.exe");
    std::wstring minimalEvent = L"Global\\OrsantoBench_start_" + std::to_wstring(GetCurrentProcessId());
    std::wstring personal = PersonalEventName();

    // The minimal program also runs with the agent's libraries loaded
    // first, to show what each adds; these runs are interleaved too.
    const wchar_t* const libraries[] = {L"user32.dll", L"winspool.drv", L"user32.dll winspool.drv"};
    const int extras = ARRAYSIZE(libraries);
    std::vector<double> agentTimes, minimalTimes;
    std::vector<std::vector<double>> extraTimes(extras);
    for (int i = 0; i < runs + 1; ++i) {
        bool agentFirst = i % 2 == 0;
        double a = 0, m = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == agentFirst)
                a = TimeStart(agentPath, L"", personal, kKillEventName);
            else
                m = TimeStart(minimalPath, minimalEvent, minimalEvent, minimalEvent);
        }
        if (a < 0 || m < 0) {
            fprintf(stderr, "startup: a program did not get ready\n");
            return 1;
        }
        double extra = TimeStart(minimalPath, minimalEvent + L" " + libraries[i % extras], minimalEvent,
                                 minimalEvent);
        if (i == 0)
            continue;
        agentTimes.push_back(a);
        minimalTimes.push_back(m);
        extraTimes[i % extras].push_back(extra);
    }
    for (int e = 0; e < extras; ++e) {
        std::wstring name = libraries[e];
        PrintStep("start-up of the minimal program loading " + std::string(name.begin(), name.end()) + " (ms)",
                  Summarize(extraTimes[e]), "compare with the minimal program alone");
    }
    Spread a = Summarize(agentTimes), b = Summarize(minimalTimes);
    Figure figure = {"startup", "ms to event", a.median, b.median, SpreadText(a, b, "ms"), a.median / b.median, 0,
                     0, "<= 1.20", false};
    BlockRatios(agentTimes, minimalTimes, 4, &figure.ratioLow, &figure.ratioHigh);
    figure.met = figure.ratio <= 1.20;
    PrintFigure(figure);
    return 0;
}

// ---- steps: what single steps of a job cost here ----------------------------------

// Microseconds of step, with prepare run untimed before each repetition.
template <typename Prepare, typename Step>
Spread TimeStep(int repetitions, Prepare prepare, Step step)
{
    std::vector<double> micros;
    for (int i = 0; i < repetitions; ++i) {
        prepare(i);
        double start = NowMs();
        step(i);
        micros.push_back((NowMs() - start) * 1000.0);
    }
    return Summarize(micros);
}

template <typename Step>
Spread TimeStep(int repetitions, Step step)
{
    return TimeStep(repetitions, [](int) {}, step);
}

DWORD WINAPI EmptyThread(LPVOID)
{
    return 0;
}

// Stamps the time it is woken by its event, as a job thread started ahead
// is woken for its job.
struct WakeStamp {
    HANDLE go;
    double woken;
};

DWORD WINAPI AwaitWakeThread(LPVOID parameter)
{
    auto* stamp = static_cast<WakeStamp*>(parameter);
    WaitForSingleObject(stamp->go, INFINITE);
    stamp->woken = NowMs();
    return 0;
}

// A job thread started ahead: runs a personal job once its event is set.
DWORD WINAPI AwaitJobAhead(LPVOID go)
{
    WaitForSingleObject(static_cast<HANDLE>(go), INFINITE);
    return ProcessJob(kPersonalJob);
}

DWORD WINAPI RunPersonalJob(LPVOID)
{
    return ProcessJob(kPersonalJob);
}

DWORD WINAPI StampThread(LPVOID parameter)
{
    *static_cast<double*>(parameter) = NowMs();
    return 0;
}

int RunSteps()
{
    const int n = 200;
    ConfigureCopyData(0, kClientTitle0);
    ReadAgentSettings(&g_settings);
    RegisterNotificationMessage(&g_settings);
    BindSpooler();
    std::wstring jobFolder = BenchDir(L"jobs");
    std::wstring missing = std::wstring(kBenchRoot) + L"\\agent\\CustomRoutine.exe";
    std::wstring job = WriteJobFile(jobFolder, 1);
    ClientWindow client(kClientTitle0, 0);
    std::wstring user = UserName();
    // The job procedure below runs the auxiliary programs beside this
    // program: there must be none.
    for (const wchar_t* program : {kPreprocessorFileName, kProgressIndicatorFileName, kConverterFileName}) {
        if (GetFileAttributesW((BinDir() + L"\\" + program).c_str()) != INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "steps: run orsanto-bench from a folder without auxiliary programs\n");
            return 1;
        }
    }

    PrintStep("thread start and end", TimeStep(n, [](int) {
        HANDLE thread = CreateThread(nullptr, 0, EmptyThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }), "one job thread per job");
    {
        std::vector<double> micros;
        for (int i = 0; i < n; ++i) {
            double running = 0;
            double start = NowMs();
            HANDLE thread = CreateThread(nullptr, 0, StampThread, &running, 0, nullptr);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            micros.push_back((running - start) * 1000.0);
        }
        PrintStep("thread start until it runs", Summarize(micros), "");
    }
    {
        std::vector<double> micros;
        for (int i = 0; i < n; ++i) {
            WakeStamp stamp = {CreateEventW(nullptr, FALSE, FALSE, nullptr), 0};
            HANDLE thread = CreateThread(nullptr, 0, AwaitWakeThread, &stamp, 0, nullptr);
            Sleep(2);  // until it waits
            double start = NowMs();
            SetEvent(stamp.go);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            CloseHandle(stamp.go);
            micros.push_back((stamp.woken - start) * 1000.0);
        }
        PrintStep("hand-over to a thread started ahead, until it runs", Summarize(micros), "the agent's way");
    }
    {
        // The whole job procedure up to the record's arrival, run by this
        // thread or by a thread started ahead and woken for it, alternately.
        std::vector<double> micros[2];
        for (int i = 0; i < 100; ++i) {
            bool ahead = i % 2 != 0;
            SetMainString(user.c_str(), WriteJobFile(jobFolder, 2000 + i));
            client.Arm();
            HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            HANDLE thread = ahead ? CreateThread(nullptr, 0, AwaitJobAhead, go, 0, nullptr) : nullptr;
            Sleep(20);  // as the agent's main thread waits before it starts one
            double start = NowMs();
            if (ahead) {
                SetEvent(go);
                client.WaitArrival(kArrivalTimeout);
                WaitForSingleObject(thread, INFINITE);
                CloseHandle(thread);
            } else {
                ProcessJob(kPersonalJob);
            }
            micros[ahead].push_back((client.arrivalMs() - start) * 1000.0);
            CloseHandle(go);
        }
        PrintStep("job procedure until the record arrives", Summarize(micros[0]), "on this thread");
        PrintStep("job procedure on a thread started ahead, from its signal", Summarize(micros[1]),
                  "the agent's way; alternating with the line above");
    }
    {
        // The same on a new thread, as the agent runs it.
        std::vector<double> micros;
        for (int i = 0; i < 50; ++i) {
            SetMainString(user.c_str(), WriteJobFile(jobFolder, 2500 + i));
            client.Arm();
            double start = NowMs();
            HANDLE thread = CreateThread(nullptr, 0, RunPersonalJob, nullptr, 0, nullptr);
            client.WaitArrival(kArrivalTimeout);
            micros.push_back((client.arrivalMs() - start) * 1000.0);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        PrintStep("job procedure on a new thread until the record arrives", Summarize(micros),
                  "in this process, thread started per job");
    }
    {
        // The same procedure cut into its phases, in the agent's order.
        const char* names[] = {"  user name", "  purge", "  take over", "  delivery settings", "  preprocessor",
                               "  cancel check", "  progress indicator", "  converter (61456, delete)",
                               "  window lookup", "  payload", "  send"};
        const int phases = ARRAYSIZE(names);
        std::vector<std::vector<double>> micros(phases);
        for (int i = 0; i < 50; ++i) {
            std::wstring path = WriteJobFile(jobFolder, 3000 + i);
            SetMainString(user.c_str(), path);
            std::vector<double> stamps = {NowMs()};
            wchar_t userName[kUserNameChars];
            FetchUserName(userName);
            stamps.push_back(NowMs());
            PurgePrintedJobs();
            stamps.push_back(NowMs());
            wchar_t jobPath[kPathChars];
            TakeOverJob(kPersonalJob, userName, jobPath);
            stamps.push_back(NowMs());
            DeliverySettings settings;
            ClientCommandLine commandLine;
            ReadDeliverySettings(&settings);
            PrepareClientCommandLine(settings, &commandLine);
            stamps.push_back(NowMs());
            RunPreprocessor(jobPath);
            stamps.push_back(NowMs());
            IsJobCancelled(jobPath);
            stamps.push_back(NowMs());
            ProgressIndicator progress = StartProgressIndicator(jobPath);
            stamps.push_back(NowMs());
            RunConverter(jobPath);
            stamps.push_back(NowMs());
            HWND window = LocateOrLaunchClient(settings, commandLine, true);
            stamps.push_back(NowMs());
            JobPayload payload;
            ConvertJobPath(jobPath, &payload);
            COPYDATASTRUCT record = {settings.messageId, sizeof(payload.bytes), payload.bytes};
            stamps.push_back(NowMs());
            SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
            stamps.push_back(NowMs());
            (void)progress;
            for (int p = 0; p < phases; ++p)
                micros[p].push_back((stamps[p + 1] - stamps[p]) * 1000.0);
        }
        for (int p = 0; p < phases; ++p)
            PrintStep(names[p], Summarize(micros[p]), "");
    }
    PrintStep("queue purge (no queue: OpenPrinterW fails)", TimeStep(n, [](int) { PurgePrintedJobs(); }),
              "twice per job");
    {
        HANDLE printer = nullptr;
        wchar_t name[] = L"Orsanto";
        OpenPrinterW(name, &printer, nullptr);
        PrintStep(Format("  (OpenPrinterW error %lu)", GetLastError()), Spread{0, 0, 0}, "");
    }
    PrintStep("take over the hand-off value", TimeStep(n, [&](int) { SetMainString(user.c_str(), job); }, [&](int) {
        wchar_t path[MAX_PATH];
        TakeOverJob(kPersonalJob, user.c_str(), path);
    }), "read, delete (value rewritten before each)");
    PrintStep("delivery settings", TimeStep(n, [](int) {
        DeliverySettings settings;
        ReadDeliverySettings(&settings);
    }), "one key, six values");
    PrintStep("failed start of a missing program", TimeStep(n, [&](int) {
        std::wstring commandLine = L"\"" + missing + L"\" " + job;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process;
        CreateProcessW(missing.c_str(), &commandLine[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                       nullptr, &startup, &process);
    }), "three per job without auxiliary programs");
    PrintStep("existence check of a missing program", TimeStep(n, [&](int) {
        GetFileAttributesW(missing.c_str());
    }), "GetFileAttributesW, for comparison");
    PrintStep("PreprocessingResult read", TimeStep(n, [&](int) {
        wchar_t result[256];
        GetPrivateProfileStringW(L"Document", L"PreprocessingResult", L"", result, 256, job.c_str());
    }), "profile read of the job file");
    PrintStep("notification broadcast", TimeStep(n, [](int) {
        SendNotifyMessageW(HWND_BROADCAST, g_settings.notificationMessage, 0xF010, 0);
    }), "61456 in message mode");
    PrintStep("job file delete", TimeStep(n, [&](int i) { WriteJobFile(jobFolder, 1000 + i); }, [&](int i) {
        DeleteFileW((jobFolder + L"\\job" + std::to_wstring(1000 + i) + L".ini").c_str());
    }), "file written before each");
    {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\OrsantoBench_mutex");
        PrintStep("named mutex wait and release", TimeStep(n, [&](int) {
            WaitForSingleObject(mutex, INFINITE);
            ReleaseMutex(mutex);
        }), "the log writer's cross-process lock, per record");
        CloseHandle(mutex);
        HANDLE file = CreateFileW(kBaselineLog, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        char record[104] = {};
        PrintStep("write-through WriteFile of one record", TimeStep(n, [&](int) {
            DWORD written = 0;
            WriteFile(file, record, sizeof(record), &written, nullptr);
        }), "the log's flags");
        CloseHandle(file);
        DeleteFileW(kBaselineLog);
    }
    PrintStep("FindWindowW", TimeStep(n, [](int) { FindWindowW(kClientClass, kClientTitle0); }), "");
    HWND clientWindow = FindWindowW(kClientClass, kClientTitle0);
    PrintStep("IsWindow", TimeStep(n, [&](int) { IsWindow(clientWindow); }), "before the send");
    char payload[260] = "C:\\orsanto-bench\\jobs\\job1.ini";
    COPYDATASTRUCT record = {1, sizeof(payload), payload};
    PrintStep("WM_COPYDATA send (same process)", TimeStep(n, [&](int) {
        SendMessageW(client.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    }), "round trip to the client thread");
    PrintStep("BringWindowToForeground", TimeStep(20, [&](int) { BringWindowToForeground(client.window()); }),
              "after the send; not in the latency");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring what = argc > 1 ? argv[1] : L"";
    int jobs = argc > 2 ? _wtoi(argv[2]) : 200;
    int status = 2;
    if (what == L"handoff_latency")
        status = RunHandoff(false, false, jobs);
    else if (what == L"handoff_latency_logged")
        status = RunHandoff(true, false, jobs);
    else if (what == L"handoff_latency_design")
        status = RunHandoff(false, true, jobs);
    else if (what == L"log_append")
        status = RunLogAppend();
    else if (what == L"parallel_jobs")
        status = RunParallel();
    else if (what == L"idle_cpu")
        status = RunIdle();
    else if (what == L"growth_after_jobs")
        status = RunGrowth();
    else if (what == L"startup")
        status = RunStartup();
    else if (what == L"steps")
        status = RunSteps();
    else
        fprintf(stderr, "usage: orsanto-bench handoff_latency|handoff_latency_logged|handoff_latency_design|"
                        "log_append|parallel_jobs|idle_cpu|growth_after_jobs|startup|steps [jobs]\n");
    ResetMainKey();
    return status;
}
