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

}  // namespace

// The thread for the next job is started, and finished ones reaped, once the
// signals have been quiet for a moment: done at once, it would compete with
// the job just handed over. A wait that keeps failing is logged once and
// retried after a pause, so the agent never spins a core.
LoopEnd RunEventLoop(const EventSet& events, JobThreads* threads)
{
    bool failureLogged = false;
    bool prepare = true;
    for (;;) {
        DWORD timeout = prepare ? kPrepareThreadDelay : INFINITE;
        DWORD result = WaitForMultipleObjects(events.count, events.handles, FALSE, timeout);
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
