// Entry point: reads the settings, opens the log, creates the three named
// events and serves them, one job thread per print signal. What only jobs and
// reports need (user32, the spooler) loads when the first of them comes: an
// agent runs in every session, and at rest it holds next to nothing.
#include <windows.h>

#include "agent/agent_constants.h"
#include "agent/agent_events.h"
#include "agent/event_loop.h"
#include "agent/job_threads.h"
#include "core/activity_log.h"
#include "core/constants.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/system_library.h"
#include "core/text.h"
#include "job/foreground.h"

namespace {

void ReportLogOpenFailure()
{
    wchar_t text[kTextChars];
    FormatText(text, ARRAYSIZE(text), kTextLogOpenFailed, kLogFilePath);
    ReportMessage(text, kMsgLogOpenFailed);
}

// Reports why the events could not be had; a personal event that already
// exists only beeps.
void ReportEventsOutcome(EventsOutcome outcome)
{
    DWORD error = GetLastError();
    switch (outcome) {
    case kAlreadyServed:
        MessageBeep(0xFFFFFFFF);
        break;
    case kPrintEventFailed:
        ReportError(kTextCreateEvent0Failed, kMsgCreateEvent0Failed, error);
        break;
    case kSharedEventFailed:
        ReportError(kTextCreateEvent1Failed, kMsgCreateEvent1Failed, error);
        break;
    case kEventsReady:
        break;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    RestrictLibrarySearchToSystemFolder();
    ReadAgentSettings(&g_settings);

    if (g_settings.logEnabled != 0) {
        if (!OpenActivityLog()) {
            ReportLogOpenFailure();
            return 0;
        }
        WriteLogLine(kLogAgentStarted);
    }

    DWORD sessionId = 0;
    if (!g_settings.legacyNaming && !ProcessIdToSessionId(GetCurrentProcessId(), &sessionId))
        sessionId = 0;
    EventNames names;
    if (!ComposeEventNames(g_settings.legacyNaming, g_settings.userName, sessionId, &names))
        return 0;

    EventSet events = {};
    JobThreads threads = {};
    bool allEnded = true;
    EventsOutcome outcome = CreateAgentEvents(names, &events);
    if (outcome == kEventsReady) {
        WriteLogLine(kLogWaiting);
        // Without a kill the failed wait is what the log says.
        if (RunEventLoop(events, &threads) == kKillSignalled)
            WriteLogLine(kLogSuicide);
        WriteLogLine(kLogAgentExits);
        CloseActivityLog();
        RestoreForegroundLockTimeout();
        allEnded = EndJobThreads(&threads);
    } else {
        ReportEventsOutcome(outcome);
    }
    CloseAgentEvents(&events);
    // Job threads still running end with the process, all at once. Ending
    // them one by one could leave a lock they hold inside the system (the
    // loader's, the heap's) taken for good, and the exit would wait for it.
    if (!allEnded)
        TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
