// Command-line mode's hand-over: the client's own start, and the activation
// of its first window.
#include "job/transfer_command_line.h"
#include "job/job_constants.h"

#include "core/activity_log.h"
#include "core/scoped.h"
#include "core/text.h"
#include "job/foreground.h"
#include "job/target_window.h"

namespace {

BOOL CALLBACK ActivateIfOwnedBy(HWND window, LPARAM processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != 0 && owner == static_cast<DWORD>(processId)) {
        BringWindowToForeground(window);
        return FALSE;
    }
    return TRUE;
}

// Brings the first top-level window of processId to the foreground.
void ActivateProcessWindow(DWORD processId)
{
    EnumWindows(ActivateIfOwnedBy, static_cast<LPARAM>(processId));
}

}  // namespace

JobFailure DeliverByCommandLine(const TransferJob& job)
{
    ClientCommandLine commandLine = *job.commandLine;
    ScopedProcess client;
    WriteLogLine(kLogRunClient);
    if (!AppendText(commandLine.text, ARRAYSIZE(commandLine.text), L" ")
        || !AppendText(commandLine.text, ARRAYSIZE(commandLine.text), job.jobPath)
        || !StartClient(commandLine.text, &client.info))
        return {kMsgDispatcherFailed, 0, kDeleteJobFile};
    if (WaitForInputIdle(client.info.hProcess, kCommandLineClientReadyTimeout) == 0)
        ActivateProcessWindow(client.info.dwProcessId);
    return kNoFailure;
}
