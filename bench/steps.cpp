// The step profile: what single steps of a job cost here, in microseconds.
// It calls the agent's own job functions (linked from job/), each alone,
// and the whole job procedure ProcessJob on the threads a hand-over could
// use, plus the platform calls they are made of. Nothing here re-enacts the
// procedure: the explanations in README.md rest on these lines.
#include <stdio.h>

#include <aclapi.h>

#include <string>
#include <vector>

#include "agent/agent_events.h"
#include "agent/event_loop.h"
#include "agent/job_threads.h"
#include "agent_control.h"
#include "bench_names.h"
#include "core/activity_log.h"
#include "core/constants.h"
#include "core/scoped.h"
#include "core/settings.h"
#include "figures.h"
#include "job/auxiliary_programs.h"
#include "job/delivery_settings.h"
#include "job/foreground.h"
#include "job/handoff.h"
#include "job/job_failure.h"
#include "job/job_origin.h"
#include "job/payload.h"
#include "job/process_job.h"
#include "job/purge.h"
#include "job/target_window.h"
#include "printer_side.h"
#include "printer_side/handoff_value.h"
#include "report.h"
#include "support/copydata_window.h"
#include "support/events.h"
#include "support/files.h"

namespace {

// Every step runs this many times, and its median and p10-p90 are taken over these repetitions.
const int kRepetitions = 200;
// This is how long ProfileJobProcedure waits for a record to arrive.
const DWORD kArrivalTimeout = 15000;

// Microseconds of step, with prepare run untimed before each repetition.
template <typename Prepare, typename Step>
Spread TimeStep(int repetitions, Prepare prepare, Step step)
{
    // prepare runs outside the timed span, so set-up such as writing a file before its deletion is
    // not counted. NowMs is in milliseconds, hence the factor of 1000.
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
    // This form times step with nothing prepared before it.
    return TimeStep(repetitions, [](int) {}, step);
}

// ---- Threads and hand-overs --------------------------------------------------

DWORD WINAPI EmptyThread(LPVOID)
{
    // The thread does nothing, so timing it measures only creation, start and end.
    return 0;
}

DWORD WINAPI StampThread(LPVOID parameter)
{
    *static_cast<double*>(parameter) = NowMs();
    return 0;
}

// A thread that waits for work, woken through an event (a server object
// under Wine) or a condition variable (in-process there); it either runs
// one piece of work and ends, or runs work until told to quit.
enum class Wake { kEvent, kCondition };

// The struct is shared by the handing thread and the worker thread. event serves kEvent; lock,
// condition and pending serve kCondition; quit stops a reused worker; done and woken report each
// piece of work back.
struct Worker {
    Wake wake;
    bool reuse;
    bool runJob;           // ProcessJob, else stamp the wake-up time
    HANDLE event;          // kEvent: auto-reset
    SRWLOCK lock;          // kCondition: pending and quit
    CONDITION_VARIABLE condition;
    // Counts hand-overs not yet taken, so a wake that comes before the worker sleeps is not lost.
    int pending;
    bool quit;
    HANDLE done;           // set after each piece of work
    // NowMs when the worker left its wait. It is read only after done is set.
    double woken;
    HANDLE thread;
};

bool AwaitWork(Worker* worker)
{
    if (worker->wake == Wake::kEvent) {
        WaitForSingleObject(worker->event, INFINITE);
        // An auto-reset event releases one wait per SetEvent. quit is read after the wake, so
        // EndWorker must set it before signalling.
        return !worker->quit;
    }
    AcquireSRWLockExclusive(&worker->lock);
    // The loop re-checks after each wake, which covers spurious wake-ups and a hand-over that came
    // before the sleep.
    while (worker->pending == 0 && !worker->quit)
        SleepConditionVariableSRW(&worker->condition, &worker->lock, INFINITE, 0);
    bool work = !worker->quit;
    if (work)
        --worker->pending;
    ReleaseSRWLockExclusive(&worker->lock);
    return work;
}

DWORD WINAPI WorkerThread(LPVOID parameter)
{
    auto* worker = static_cast<Worker*>(parameter);
    while (AwaitWork(worker)) {
        // The stamp is taken before the work, so TimeWake measures only the wake-up and not
        // ProcessJob.
        worker->woken = NowMs();
        if (worker->runJob)
            ProcessJob(kPersonalJob);
        SetEvent(worker->done);
        // A one-shot worker ends after its first piece of work, so EndWorker only has to join it.
        if (!worker->reuse)
            break;
    }
    return 0;
}

Worker* StartWorker(Wake wake, bool reuse, bool runJob)
{
    // Both events are auto-reset and start unset. The thread starts at once and blocks in
    // AwaitWork.
    auto* worker = new Worker{wake, reuse, runJob, CreateEventW(nullptr, FALSE, FALSE, nullptr),
                              SRWLOCK_INIT, CONDITION_VARIABLE_INIT, 0, false,
                              CreateEventW(nullptr, FALSE, FALSE, nullptr), 0, nullptr};
    worker->thread = CreateThread(nullptr, 0, WorkerThread, worker, 0, nullptr);
    return worker;
}

void HandOverWork(Worker* worker)
{
    if (worker->wake == Wake::kEvent) {
        SetEvent(worker->event);
        return;
    }
    AcquireSRWLockExclusive(&worker->lock);
    // pending is raised under the lock, so a worker between its check and its sleep cannot miss
    // it; the wake follows the release.
    ++worker->pending;
    ReleaseSRWLockExclusive(&worker->lock);
    WakeConditionVariable(&worker->condition);
}

void EndWorker(Worker* worker)
{
    // Only a reused worker waits again, so only it is told to quit; both wake paths are signalled
    // because either kind may be waiting. A one-shot worker must have been handed its work first,
    // or the join below never returns.
    if (worker->reuse) {
        AcquireSRWLockExclusive(&worker->lock);
        worker->quit = true;
        ReleaseSRWLockExclusive(&worker->lock);
        WakeConditionVariable(&worker->condition);
        SetEvent(worker->event);
    }
    // The thread is joined before its handles are closed and the struct is deleted, because it
    // reads the struct until it returns.
    WaitForSingleObject(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    CloseHandle(worker->event);
    CloseHandle(worker->done);
    delete worker;
}

// From the hand-over until the thread runs, for a thread started ahead
// (cold) and one that has been woken before (warm).
Spread TimeWake(Wake wake, bool warm)
{
    std::vector<double> micros;
    // Warm mode uses one reused worker for all repetitions; cold mode starts a fresh one-shot
    // worker for each repetition.
    Worker* kept = warm ? StartWorker(wake, true, false) : nullptr;
    for (int i = 0; i < kRepetitions; ++i) {
        Worker* worker = warm ? kept : StartWorker(wake, false, false);
        // The pause lies outside the timed span and lets the thread reach its wait, so the
        // hand-over finds it blocked.
        Sleep(20);  // until it waits
        double start = NowMs();
        HandOverWork(worker);
        WaitForSingleObject(worker->done, INFINITE);
        // The span runs from the hand-over to the worker's own stamp, not to done, so the signal
        // back is not counted.
        micros.push_back((worker->woken - start) * 1000.0);
        if (!warm)
            EndWorker(worker);
    }
    if (warm)
        EndWorker(kept);
    return Summarize(micros);
}

void ProfileThreads()
{
    // Times a thread's whole life: creation, the empty function, its exit and the join.
    PrintStep("thread start and end", TimeStep(kRepetitions, [](int) {
        HANDLE thread = CreateThread(nullptr, 0, EmptyThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }), "");
    {
        std::vector<double> micros;
        for (int i = 0; i < kRepetitions; ++i) {
            double running = 0;
            // The span ends at the stamp taken inside the thread, so the join after it is not
            // counted.
            double start = NowMs();
            HANDLE thread = CreateThread(nullptr, 0, StampThread, &running, 0, nullptr);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            micros.push_back((running - start) * 1000.0);
        }
        PrintStep("thread start until it runs", Summarize(micros), "");
    }
    PrintStep("wake a thread started ahead by its event, until it runs", TimeWake(Wake::kEvent, false), "");
    PrintStep("wake a thread started ahead by a condition variable", TimeWake(Wake::kCondition, false), "");
    PrintStep("wake a thread woken before by its event", TimeWake(Wake::kEvent, true), "");
    PrintStep("wake a thread woken before by a condition variable", TimeWake(Wake::kCondition, true), "");
    // The event is manual-reset, so after the first call each SetEvent finds it already set and
    // each ResetEvent finds it already reset.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PrintStep("SetEvent", TimeStep(kRepetitions, [&](int) { SetEvent(event); }), "a wineserver round trip");
    PrintStep("ResetEvent", TimeStep(kRepetitions, [&](int) { ResetEvent(event); }), "");
    CloseHandle(event);
}

// ---- The job procedure -------------------------------------------------------

struct JobSetUp {
    std::wstring folder;
    std::wstring value;  // the hand-off value of a personal job
    ClientWindow* client;
};

// Writes a job and its hand-off value and arms the client; the path.
std::wstring PrepareJob(const JobSetUp& setUp, int jobId)
{
    // The client is armed before the signal that starts the job, as TimeOneJob does, so the
    // arrival belongs to this job.
    std::wstring path = WriteJobFile(setUp.folder, jobId);
    SetHandOffValue(setUp.value.c_str(), path);
    setUp.client->Arm();
    return path;
}

// A thread woken by its event as the agent's main thread is: it resets the
// event, then runs the job itself (the baseline's way) or hands it to a
// worker.
enum Carrier { kSignalledThread, kAgentLoop, kAheadEvent, kWarmEvent, kWarmCondition, kCarriers };

// signal is used by every carrier except the agent loop. worker is set by the profiling loop
// before each signal and read by the dispatcher after it.
struct Dispatcher {
    HANDLE signal;  // manual reset, like the print event
    HANDLE quit;
    HANDLE done;    // after a job run on this thread
    Worker* worker; // or null: the job runs here
    HANDLE thread;
};

DWORD WINAPI DispatcherThread(LPVOID parameter)
{
    auto* dispatcher = static_cast<Dispatcher*>(parameter);
    HANDLE events[2] = {dispatcher->signal, dispatcher->quit};
    // Only the signal, index 0, continues the loop; quit or a failed wait ends the thread.
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
        // The event is manual-reset, so it is reset at once; otherwise the next wait would return
        // again for the same job.
        ResetEvent(dispatcher->signal);
        if (dispatcher->worker != nullptr) {
            // With a worker, the job's completion is the worker's done event, and this thread goes
            // back to waiting at once.
            HandOverWork(dispatcher->worker);
        } else {
            ProcessJob(kPersonalJob);
            SetEvent(dispatcher->done);
        }
    }
    return 0;
}

// The agent's own event loop and job threads (agent/), on a thread of this
// process, waiting on events of the bench's.
struct AgentLoop {
    EventSet events;
    JobThreads threads;
    HANDLE thread;
};

DWORD WINAPI AgentLoopThread(LPVOID parameter)
{
    auto* loop = static_cast<AgentLoop*>(parameter);
    RunEventLoop(loop->events, &loop->threads);
    // The job threads are ended on this thread, only after RunEventLoop returns.
    EndJobThreads(&loop->threads);
    return 0;
}

bool AgentLoopIdle(AgentLoop* loop)
{
    // The loop counts as idle when the pool's inJobs is 0, read under the pool's own lock.
    ScopedSrwLock lock(&loop->threads.pool.lock);
    return loop->threads.pool.inJobs == 0;
}

// ProcessJob from the signal until the record arrives, carried the ways a
// hand-over could carry it, alternating.
void ProfileJobProcedure(const JobSetUp& setUp)
{
    const char* const names[kCarriers] = {
        "job on the thread the signal woke",
        "job handed over by the agent's event loop and job threads",
        "job handed over to a thread started ahead, by its event",
        "job handed over to a thread that ran a job before, by its event",
        "job handed over to a thread that ran a job before, by a condition variable",
    };
    const char* const notes[kCarriers] = {
        "the baseline's way; from the signal until the record arrives; the lines alternate",
        "the agent's way",
        "the agent's way before its job threads were kept",
        "",
        "",
    };
    // signal and quit are manual-reset. done is auto-reset, so each wait on it takes exactly one
    // job's completion.
    Dispatcher dispatcher = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                             CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr, nullptr};
    dispatcher.thread = CreateThread(nullptr, 0, DispatcherThread, &dispatcher, 0, nullptr);
    auto* loop = new AgentLoop{};
    // There is one manual-reset event per agent event index. The bench signals them itself in
    // place of the agent's own events.
    for (DWORD i = 0; i < kEventCount; ++i)
        loop->events.handles[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    loop->events.count = kEventCount;
    loop->thread = CreateThread(nullptr, 0, AgentLoopThread, loop, 0, nullptr);
    // The two warm workers last through all rounds, one per wake kind, and each runs ProcessJob.
    Worker* warm[2] = {StartWorker(Wake::kEvent, true, true), StartWorker(Wake::kCondition, true, true)};

    std::vector<double> micros[kCarriers];
    int jobId = 2000;
    // There are 61 rounds. The first only warms up, leaving 60 samples per carrier.
    for (int round = 0; round < 61; ++round) {
        for (int k = 0; k < kCarriers; ++k) {
            // The order rotates each round: in round 1 the carriers run 1, 2, 3, 4, 0, so over 60
            // rounds each takes each position 12 times.
            auto carrier = static_cast<Carrier>((k + round) % kCarriers);
            PrepareJob(setUp, jobId++);
            // kAheadEvent gets a fresh one-shot worker started before the pause. kSignalledThread
            // and kAgentLoop get none, so for them the job runs on the dispatcher or in the agent
            // loop.
            Worker* worker = carrier == kAheadEvent ? StartWorker(Wake::kEvent, false, true)
                : carrier == kWarmEvent             ? warm[0]
                : carrier == kWarmCondition         ? warm[1]
                                                    : nullptr;
            // The worker is set while the dispatcher waits, before the signal, so the dispatcher
            // reads this job's worker.
            dispatcher.worker = worker;
            Sleep(30);  // the agent's loop prepares its next thread after 20 ms of quiet
            double start = NowMs();
            // The agent loop is woken through its print event; every other carrier through the
            // dispatcher's signal.
            SetEvent(carrier == kAgentLoop ? loop->events.handles[kPrintIndex] : dispatcher.signal);
            setUp.client->WaitArrival(kArrivalTimeout);
            if (round > 0)  // the first round warms every way up
                micros[carrier].push_back((setUp.client->arrivalMs() - start) * 1000.0);
            // The next job is written only after this one has finished on its thread, not merely
            // been delivered, so two jobs never overlap.
            if (carrier == kAgentLoop) {
                while (!AgentLoopIdle(loop))
                    Sleep(1);
            } else {
                WaitForSingleObject(worker != nullptr ? worker->done : dispatcher.done, INFINITE);
                // A one-shot worker has run its job once done is set, so it is joined and freed
                // here.
                if (worker != nullptr && !worker->reuse)
                    EndWorker(worker);
            }
        }
    }
    for (Worker* worker : warm)
        EndWorker(worker);
    // The warm workers are ended first. Then the dispatcher is told to quit and the loop is sent
    // its kill event, and both threads are joined before their events are closed.
    SetEvent(dispatcher.quit);
    SetEvent(loop->events.handles[kKillIndex]);
    for (HANDLE thread : {dispatcher.thread, loop->thread}) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    for (HANDLE event : {dispatcher.signal, dispatcher.quit, dispatcher.done})
        CloseHandle(event);
    CloseAgentEvents(&loop->events);
    delete loop;
    for (int k = 0; k < kCarriers; ++k)
        PrintStep(names[k], Summarize(micros[k]), notes[k]);
}

// ---- The job functions, each alone -----------------------------------------------

void ProfileJobFunctions(const JobSetUp& setUp)
{
    const int n = kRepetitions;
    // One job file serves the steps that only read it and is deleted at the end.
    std::wstring job = WriteJobFile(setUp.folder, 1);
    int jobId = 3000;
    PrintStep("FetchUserName", TimeStep(n, [](int) {
        wchar_t user[kUserNameChars];
        FetchUserName(user);
    }), "");
    PrintStep("PurgePrintedJobs", TimeStep(n, [](int) { PurgePrintedJobs(); }), "twice per job; no queue here");
    // The hand-off value is rewritten untimed before each repetition, so every take-over finds the
    // same job path in it.
    PrintStep("TakeOverJob", TimeStep(n, [&](int) { SetHandOffValue(setUp.value.c_str(), job); }, [&](int) {
        wchar_t user[kUserNameChars];
        FetchUserName(user);
        wchar_t path[kPathChars];
        JobFileLook look;
        TakeOverJob(kPersonalJob, user, path, &look);
    }), "read, delete, origin check (value written before each)");
    PrintStep("  CheckJobOrigin", TimeStep(n, [&](int) {
        JobFileLook look;
        CheckJobOrigin(setUp.value.c_str(), job.c_str(), &look);
    }), "path text, one look by handle: kind, final path, job folder, owner");
    PrintStep("ReadDeliverySettings", TimeStep(n, [](int) {
        DeliverySettings settings;
        ClientCommandLine commandLine;
        ReadDeliverySettings(&settings);
        PrepareClientCommandLine(settings, &commandLine);
    }), "policy key, main key, six values");
    PrintStep("RunPreprocessor (none)", TimeStep(n, [&](int) { RunPreprocessor(job.c_str()); }), "");
    PrintStep("IsJobCancelled", TimeStep(n, [&](int) { IsJobCancelled(job.c_str()); }), "profile read");
    PrintStep("StartProgressIndicator (none)", TimeStep(n, [&](int) { StartProgressIndicator(job.c_str()); }), "");
    PrintStep("RunConverter (none)", TimeStep(n, [&](int) { RunConverter(job.c_str()); }), "");
    // The failure deletes only a job file the take-over looked at.
    std::wstring failedPath;
    JobFileLook failedLook = {};
    // Each repetition first writes its own file, jobId + i, and looks at it untimed, since the
    // timed failure deletes that file.
    PrintStep("ReportJobFailure 61456", TimeStep(n, [&](int i) {
        WriteJobFile(setUp.folder, jobId + i);
        // This rebuilds the name WriteJobFile gives: for i = 5 it is folder\job3005.ini.
        failedPath = setUp.folder + L"\\job" + std::to_wstring(jobId + i) + L".ini";
        CheckJobOrigin(setUp.value.c_str(), failedPath.c_str(), &failedLook);
    }, [&](int) {
        ReportJobFailure({kMsgConverterMissing, 0, kDeleteJobFile}, failedPath.c_str(), failedLook);
    }), "broadcast, job file checked by handle and deleted through it (written and looked at before each)");
    // The settings and command line are read once, untimed, and serve the client lookup and the
    // record below.
    DeliverySettings settings;
    ClientCommandLine commandLine;
    ReadDeliverySettings(&settings);
    PrepareClientCommandLine(settings, &commandLine);
    PrintStep("LocateOrLaunchClient", TimeStep(n, [&](int) { LocateOrLaunchClient(settings, commandLine, true); }),
              "window open");
    JobPayload payload;
    PrintStep("ConvertJobPath", TimeStep(n, [&](int) { ConvertJobPath(job.c_str(), &payload); }), "");
    // The record carries the settings' message id and the converted payload bytes, so the send
    // matches what a job delivers.
    COPYDATASTRUCT record = {settings.messageId, sizeof(payload.bytes), payload.bytes};
    HWND window = setUp.client->window();
    PrintStep("WM_COPYDATA send", TimeStep(n, [&](int) {
        SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    }), "to a window of another thread of this process");
    // Only 20 repetitions here.
    PrintStep("BringWindowToForeground", TimeStep(20, [&](int) { BringWindowToForeground(window); }),
              "after the send; not in the latency");
    DeleteFileW(job.c_str());
}

// ---- Platform calls ----------------------------------------------------------------

void ProfilePlatformCalls(const JobSetUp& setUp)
{
    const int n = kRepetitions;
    std::wstring job = WriteJobFile(setUp.folder, 1);
    {
        // The name is copied into a writable buffer because OpenPrinterW takes a non-const name.
        wchar_t name[ARRAYSIZE(kPrinterName)];
        wcscpy(name, kPrinterName);
        HANDLE printer = nullptr;
        // The note comes from one more open, made apart from the timed ones: it shows 0 when that
        // open succeeds and GetLastError otherwise.
        PrintStep("OpenPrinterW", TimeStep(n, [&](int) {
            if (OpenPrinterW(name, &printer, nullptr))
                ClosePrinter(printer);
        }), Format("error %lu here", OpenPrinterW(name, &printer, nullptr) ? 0ul : GetLastError()));
    }
    // This is the preprocessor's name in the bench's agent folder, timed here as a program that is
    // not there.
    std::wstring missing = BenchDir(L"agent") + L"\\" + kPreprocessorFileName;
    PrintStep("CreateProcessW of a missing program", TimeStep(n, [&](int) {
        // The command line is rebuilt each time because CreateProcessW may write into its buffer.
        std::wstring line = L"\"" + missing + L"\" " + job;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process;
        CreateProcessW(missing.c_str(), &line[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                       &startup, &process);
    }), "what looking for the program first saves");
    PrintStep("GetFileAttributesW of a missing program", TimeStep(n, [&](int) {
        GetFileAttributesW(missing.c_str());
    }), "");
    PrintStep("GetNamedSecurityInfoW (owner of the job file)", TimeStep(n, [&](int) {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetNamedSecurityInfoW(job.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                  nullptr, &descriptor) == ERROR_SUCCESS)
            LocalFree(descriptor);
    }), "");
    PrintStep("GetDriveTypeW of the job file's drive", TimeStep(n, [&](int) {
        // The root is built as drive letter, colon and backslash from the job path's first
        // character.
        wchar_t root[] = {job[0], L':', L'\\', L'\0'};
        GetDriveTypeW(root);
    }), "");
    PrintStep("OpenProcessToken, GetTokenInformation (user)", TimeStep(n, [](int) {
        HANDLE token = nullptr;
        // The buffer holds TOKEN_USER plus the largest SID and is aligned for TOKEN_USER.
        alignas(TOKEN_USER) BYTE user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
        DWORD needed = 0;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            GetTokenInformation(token, TokenUser, user, sizeof(user), &needed);
            CloseHandle(token);
        }
    }), "");
    PrintStep("SendNotifyMessageW broadcast", TimeStep(n, [](int) {
        SendNotifyMessageW(HWND_BROADCAST, g_settings.notificationMessage, kMsgConverterMissing, 0);
    }), "to every top-level window");
    // Every delete gets its own file, written untimed beforehand. The ids start at 1000, apart
    // from the 2000 and 3000 ranges used by the job steps.
    PrintStep("DeleteFileW", TimeStep(n, [&](int i) { WriteJobFile(setUp.folder, 1000 + i); }, [&](int i) {
        DeleteFileW((setUp.folder + L"\\job" + std::to_wstring(1000 + i) + L".ini").c_str());
    }), "file written before each");
    {
        // Creates or opens the named log mutex. Each repetition takes it and releases it once.
        HANDLE mutex = CreateMutexW(nullptr, FALSE, kLogMutexName);
        PrintStep("log mutex wait and release", TimeStep(n, [&](int) {
            WaitForSingleObject(mutex, INFINITE);
            ReleaseMutex(mutex);
        }), "per record");
        CloseHandle(mutex);
        // The file is opened for appending with write-through, and it is deleted after the step.
        HANDLE file = CreateFileW(kBaselineLog, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        // One record is 104 zero bytes.
        char record[104] = {};
        PrintStep("write-through WriteFile of one record", TimeStep(n, [&](int) {
            DWORD written = 0;
            WriteFile(file, record, sizeof(record), &written, nullptr);
        }), "the log's flags");
        CloseHandle(file);
        DeleteFileW(kBaselineLog);
    }
    PrintStep("FindWindowW", TimeStep(n, [](int) { FindWindowW(kClientClass, kClientTitle0); }), "");
    HWND window = setUp.client->window();
    PrintStep("IsWindow", TimeStep(n, [&](int) { IsWindow(window); }), "");
    // What bringing the client forward is made of.
    UINT timeout = 0;
    // The current time-out is read and then written back unchanged, so the timed sets leave the
    // setting as it was.
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    PrintStep("SPI_SETFOREGROUNDLOCKTIMEOUT, profile and broadcast", TimeStep(20, [&](int) {
        SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(timeout)),
                              SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    }), "twice per foreground");
    PrintStep("SPI_SETFOREGROUNDLOCKTIMEOUT, profile only", TimeStep(20, [&](int) {
        SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(timeout)),
                              SPIF_UPDATEINIFILE);
    }), "for comparison");
    PrintStep("keybd_event Alt down and up", TimeStep(20, [](int) {
        keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }), "");
    PrintStep("SetForegroundWindow", TimeStep(20, [&](int) {
        SetForegroundWindow(window);
    }), "");
    DeleteFileW(job.c_str());
}

}  // namespace

int RunSteps()
{
    ConfigureCopyData(0, kClientTitle0);
    // Fills g_settings, which the job functions and the broadcast step read.
    ReadAgentSettings(&g_settings);
    EnsureNotificationMessage();
    BindSpooler();
    // The job procedure runs the auxiliary programs beside this program:
    // there must be none.
    for (const wchar_t* program : {kPreprocessorFileName, kProgressIndicatorFileName, kConverterFileName}) {
        if (GetFileAttributesW((BinDir() + L"\\" + program).c_str()) != INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "steps: run orsanto-bench from a folder without auxiliary programs\n");
            return 1;
        }
    }
    ClientWindow client(kClientTitle0, 0);
    // Jobs go to the jobs folder, and the current user's name is the hand-off value of a personal
    // job.
    JobSetUp setUp = {BenchDir(L"jobs"), UserName(), &client};
    // The thread timings need no client. Every later profile shares setUp, its folder and its one
    // client window.
    ProfileThreads();
    ProfileJobProcedure(setUp);
    ProfileJobFunctions(setUp);
    ProfilePlatformCalls(setUp);
    return 0;
}
