// The main loop: waits on the events and hands every print signal to a job
// thread, as long as fewer than kJobLimit jobs run.
#include "agent/event_loop.h"

#include "agent/agent_constants.h"
#include "core/activity_log.h"
#include "core/constants.h"
#include "core/settings.h"
#include "job/purge.h"

namespace {

// What a handle of the wait stands for; the job threads follow the events.
enum Waited { kWaitedPrint, kWaitedShared, kWaitedKill, kWaitedJobEnded };

struct LoopWait {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    Waited waited[kEventCount + 1];  // of the first `events` handles
    DWORD events;
    DWORD count;
};

void AddEvent(LoopWait* wait, HANDLE handle, Waited waited)
{
    wait->waited[wait->events] = waited;
    wait->handles[wait->events++] = handle;
}

// What only jobs need (user32 with the notification message, the spooler's
// functions) loads at the first signal, not at start-up: at rest the agent
// holds neither. On the main thread, before any job thread exists: the
// spooler's functions are then fixed before a thread reads them, and a kill
// never finds a thread inside these loads.
void LoadJobLibraries()
{
    static bool loaded = false;  // the main thread's alone
    if (loaded)
        return;
    EnsureNotificationMessage();
    BindSpooler();  // unbound, the purge is silent, as a failed open is
    loaded = true;
}

// The event is reset before the job starts: the printer side signals the
// next job once this one has taken its hand-off value, and a reset after
// that would swallow the signal.
void ServePrintSignal(HANDLE event, const wchar_t* logLine, JobKind kind, JobThreads* threads)
{
    WriteLogLine(logLine);
    ResetEvent(event);
    LoadJobLibraries();
    WakeOrStartJobThread(threads, kind);
}

// The events first, so that a signal or the kill wins over a thread's end;
// then as many job threads as fit: a thread that ends (one kept for the
// next job that was not needed) wakes the loop to close its handle. At the
// limit the print events are left out, still signalled, and the end of a
// job wakes the loop instead: the printer side signals again only once its
// hand-off value is taken, so a signal left waiting loses nothing.
void CollectWaitHandles(const EventSet& events, const JobThreads& threads, bool atLimit, LoopWait* wait)
{
    wait->events = 0;
    if (!atLimit) {
        AddEvent(wait, events.handles[kPrintIndex], kWaitedPrint);
        AddEvent(wait, events.handles[kSharedIndex], kWaitedShared);
    }
    if (events.count > kKillIndex)
        AddEvent(wait, events.handles[kKillIndex], kWaitedKill);
    if (atLimit && threads.pool.jobEnded != nullptr)
        AddEvent(wait, threads.pool.jobEnded, kWaitedJobEnded);
    wait->count = wait->events;
    for (size_t i = 0; i < threads.handles.size() && wait->count < MAXIMUM_WAIT_OBJECTS; ++i)
        wait->handles[wait->count++] = threads.handles[i];
}

}  // namespace

// Ended threads beyond the wait are reaped once the signals have been quiet
// for a moment: done at once, it would compete with the job just handed
// over. At the limit without the jobEnded event the loop looks again after
// that moment. A wait that keeps failing is logged once and retried after a
// pause, so the agent never spins a core.
LoopEnd RunEventLoop(const EventSet& events, JobThreads* threads)
{
    PrepareJobThreads(threads);
    bool failureLogged = false;
    bool reap = false;
    for (;;) {
        bool atLimit = JobsAtLimit(threads);
        bool poll = reap || (atLimit && threads->pool.jobEnded == nullptr);
        LoopWait wait;
        CollectWaitHandles(events, *threads, atLimit, &wait);
        DWORD result = WaitForMultipleObjects(wait.count, wait.handles, FALSE, poll ? kReapThreadsDelay : INFINITE);
        if (result >= WAIT_OBJECT_0 + wait.events && result < WAIT_OBJECT_0 + wait.count) {
            ReapJobThreads(threads);
            continue;
        }
        if (result == WAIT_TIMEOUT) {
            ReapJobThreads(threads);
            reap = false;
            continue;
        }
        if (result >= WAIT_OBJECT_0 + wait.events) {
            DWORD error = GetLastError();
            if (!failureLogged) {
                WriteLogLineF(kLogWaitFailedFormat, static_cast<int>(error));
                failureLogged = true;
            }
            if (error == ERROR_INVALID_HANDLE)  // the events are gone for good
                return kEventsGone;
            Sleep(kWaitFailureBackoff);
            continue;
        }
        switch (wait.waited[result - WAIT_OBJECT_0]) {
        case kWaitedPrint:
            ServePrintSignal(events.handles[kPrintIndex], kLogPrintJob, kPersonalJob, threads);
            reap = true;
            break;
        case kWaitedShared:
            ServePrintSignal(events.handles[kSharedIndex], kLogSharedJob, kSharedJob, threads);
            reap = true;
            break;
        case kWaitedKill:
            return kKillSignalled;
        case kWaitedJobEnded:  // the print events are in the next wait again
            break;
        }
    }
}
