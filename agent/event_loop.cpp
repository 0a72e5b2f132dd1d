// The main loop: waits on the events and hands every print signal to a job
// thread.
#include "agent/event_loop.h"

#include "core/activity_log.h"
#include "core/constants.h"

namespace {

// The event is reset before the job starts: the printer side signals the
// next job once this one has taken its hand-off value, and a reset after
// that would swallow the signal.
void ServePrintSignal(HANDLE event, const wchar_t* logLine, JobKind kind, JobThreads* threads)
{
    WriteLogLine(logLine);
    ResetEvent(event);
    StartJobThread(threads, kind);
}

// The events first, so that a signal or the kill wins over a thread's end;
// then as many job threads as fit: a thread that ends (one kept for the
// next job that was not needed) wakes the loop to close its handle.
DWORD CollectWaitHandles(const EventSet& events, const JobThreads& threads, HANDLE* handles)
{
    DWORD count = 0;
    for (; count < events.count; ++count)
        handles[count] = events.handles[count];
    for (size_t i = 0; i < threads.handles.size() && count < MAXIMUM_WAIT_OBJECTS; ++i)
        handles[count++] = threads.handles[i];
    return count;
}

}  // namespace

// A thread for the next job is started, when none waits, once the signals
// have been quiet for a moment: done at once, it would compete with the job
// just handed over. A wait that keeps failing is logged once and
// retried after a pause, so the agent never spins a core.
LoopEnd RunEventLoop(const EventSet& events, JobThreads* threads)
{
    bool failureLogged = false;
    bool prepare = true;
    for (;;) {
        DWORD timeout = prepare ? kPrepareThreadDelay : INFINITE;
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        DWORD count = CollectWaitHandles(events, *threads, handles);
        DWORD result = WaitForMultipleObjects(count, handles, FALSE, timeout);
        if (result >= WAIT_OBJECT_0 + events.count && result < WAIT_OBJECT_0 + count) {
            ReapJobThreads(threads);
            continue;
        }
        switch (result) {
        case WAIT_TIMEOUT:
            PrepareForNextJob(threads);
            prepare = false;
            break;
        case WAIT_OBJECT_0 + kPrintIndex:
            ServePrintSignal(events.handles[kPrintIndex], kLogPrintJob, kPersonalJob, threads);
            prepare = true;
            break;
        case WAIT_OBJECT_0 + kSharedIndex:
            ServePrintSignal(events.handles[kSharedIndex], kLogSharedJob, kSharedJob, threads);
            prepare = true;
            break;
        case WAIT_OBJECT_0 + kKillIndex:
            return kKillSignalled;
        default: {
            DWORD error = GetLastError();
            if (!failureLogged) {
                WriteLogLineF(kLogWaitFailedFormat, static_cast<int>(error));
                failureLogged = true;
            }
            if (error == ERROR_INVALID_HANDLE)  // the events are gone for good
                return kEventsGone;
            Sleep(kWaitFailureBackoff);
            break;
        }
        }
    }
}
