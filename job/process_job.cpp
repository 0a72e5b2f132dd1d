// The job procedure: take the job over, read how to deliver it, run the
// auxiliary programs and hand the job description file's path to the client
// by copy-data message, clipboard or command line.
#include "job/process_job.h"

#include "core/activity_log.h"
#include "core/scoped.h"
#include "core/settings.h"
#include "core/text.h"
#include "job/auxiliary_programs.h"
#include "job/clipboard.h"
#include "job/delivery_settings.h"
#include "job/foreground.h"
#include "job/handoff.h"
#include "job/job_failure.h"
#include "job/payload.h"
#include "job/purge.h"
#include "job/target_window.h"

namespace {

// Copy-data and clipboard modes need a window class or title.
bool HasTargetWindowName(const DeliverySettings& settings)
{
    return !IsEmptyText(settings.targetWindowClass) || !IsEmptyText(settings.targetWindowTitle);
}

// Preprocessor, progress indicator and converter; false when the
// preprocessor cancelled the job. A converter that cannot start is reported
// and takes the job description file with it, but the job goes on. The
// progress indicator stays open until the caller closes it.
bool RunAuxiliaryPrograms(const wchar_t* jobPath, const JobFileLook& look, ProgressIndicator* progress)
{
    RunPreprocessor(jobPath);
    if (IsJobCancelled(jobPath))
        return false;
    *progress = StartProgressIndicator(jobPath);
    if (!RunConverter(jobPath))
        ReportJobFailure({kMsgConverterMissing, 0, kDeleteJobFile}, jobPath, look);
    return true;
}

void CloseProgressIfStarted(ProgressIndicator* progress)
{
    if (progress->process != nullptr)
        CloseProgressIndicator(progress);
}

void DeliverByCopyData(const DeliverySettings& settings, const ClientCommandLine& commandLine,
                       const wchar_t* jobPath, const JobFileLook& look)
{
    ProgressIndicator progress = {};
    if (!RunAuxiliaryPrograms(jobPath, look, &progress))
        return;
    HWND window = LocateOrLaunchClient(settings, commandLine, true);
    CloseProgressIfStarted(&progress);

    JobPayload payload;
    bool converted = ConvertJobPath(jobPath, &payload);
    COPYDATASTRUCT record = {settings.messageId, sizeof(payload.bytes), payload.bytes};
    WriteLogLine(kLogSendingCopyData);
    if (converted && IsWindow(window)) {
        SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
        BringWindowToForeground(window);
    } else {
        ReportJobFailure({kMsgTargetInaccessible, 0, kKeepJobFiles}, jobPath, look);
    }
    PurgePrintedJobs();
}

void DeliverByClipboard(const DeliverySettings& settings, const ClientCommandLine& commandLine,
                        const wchar_t* jobPath, const JobFileLook& look)
{
    ProgressIndicator progress = {};
    UINT message = ClampClipboardMessage(settings.messageId);
    if (!RunAuxiliaryPrograms(jobPath, look, &progress))
        return;
    HWND window = LocateOrLaunchClient(settings, commandLine, false);
    CloseProgressIfStarted(&progress);

    UINT format = RegisterClipboardFormatW(settings.clipboardFormat);
    UINT failure = PutJobOnClipboard(format, window, jobPath);
    if (failure == 0) {
        BringWindowToForeground(window);
        PostMessageW(window, message, 0, 0);
    } else {
        // The user's clipboard is untouched when it could not be opened.
        JobCleanUp cleanUp = failure == kMsgClipboardOpenFailed ? kKeepJobFiles : kDeleteJobAndEmfFiles;
        ReportJobFailure({failure, 0, cleanUp}, jobPath, look);
    }
    PurgePrintedJobs();
}

void DeliverByCommandLine(const ClientCommandLine& prepared, const wchar_t* jobPath, const JobFileLook& look)
{
    ProgressIndicator progress = {};
    if (!RunAuxiliaryPrograms(jobPath, look, &progress))
        return;
    CloseProgressIfStarted(&progress);

    ClientCommandLine commandLine = prepared;
    ScopedProcess client;
    WriteLogLine(kLogRunClient);
    if (!AppendText(commandLine.text, ARRAYSIZE(commandLine.text), L" ")
        || !AppendText(commandLine.text, ARRAYSIZE(commandLine.text), jobPath)
        || !StartClient(commandLine.text, &client.info)) {
        ReportJobFailure({kMsgDispatcherFailed, 0, kDeleteJobFile}, jobPath, look);
    } else if (WaitForInputIdle(client.info.hProcess, kCommandLineClientReadyTimeout) == 0) {
        ActivateProcessWindow(client.info.dwProcessId);
    }
    PurgePrintedJobs();
}

// Reads how to deliver the job and delivers it.
JobFailure Deliver(const wchar_t* jobPath, const JobFileLook& look)
{
    DeliverySettings settings;
    ClientCommandLine commandLine;
    JobFailure failure = ReadDeliverySettings(&settings);
    if (!IsFailure(failure))
        failure = PrepareClientCommandLine(settings, &commandLine);
    if (IsFailure(failure))
        return failure;

    switch (settings.transferMode) {
    case kCopyDataMode:
        if (!HasTargetWindowName(settings))
            return {kMsgNotConfigured, 0, kDeleteJobFile};
        DeliverByCopyData(settings, commandLine, jobPath, look);
        break;
    case kClipboardMode:
        if (!HasTargetWindowName(settings))
            return {kMsgNotConfigured, 0, kDeleteJobFile};
        DeliverByClipboard(settings, commandLine, jobPath, look);
        break;
    default:
        DeliverByCommandLine(commandLine, jobPath, look);
        break;
    }
    return kNoFailure;
}

}  // namespace

DWORD ProcessJob(JobKind kind)
{
    wchar_t userName[kUserNameChars];
    FetchUserName(userName);
    WriteLogLine(kLogThreadStarted);
    PurgePrintedJobs();

    wchar_t jobPath[kPathChars];
    JobFileLook look = {};  // what the take-over saw of the job file: the clean-up deletes only that
    JobFailure failure = TakeOverJob(kind, userName, jobPath, &look);
    if (!IsFailure(failure))
        failure = Deliver(jobPath, look);
    if (IsFailure(failure))
        ReportJobFailure(failure, jobPath, look);
    return 0;
}
