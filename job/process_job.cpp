// The job procedure: take the job over, read how to deliver it, run the
// auxiliary programs and hand the job description file's path to the client
// in the transfer mode the settings name (transfer_modes.h).
#include "job/process_job.h"
#include "job/job_constants.h"

#include "core/activity_log.h"
#include "core/settings.h"
#include "core/text.h"
#include "job/auxiliary_programs.h"
#include "job/delivery_settings.h"
#include "job/handoff.h"
#include "job/job_failure.h"
#include "job/purge.h"
#include "job/target_window.h"
#include "job/transfer_modes.h"

namespace {

// A mode that talks to the client's window needs a window class or title.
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

// Runs the auxiliary programs, then locates or launches the client's window
// if the mode needs it (the progress indicator stays open meanwhile) and
// hands the job over. The hand-over's failure is reported, and the printed
// jobs purged either way; a cancelled job ends before both.
void RunProgramsAndHandOver(const TransferMode& mode, TransferJob job, const JobFileLook& look)
{
    ProgressIndicator progress = {};
    if (!RunAuxiliaryPrograms(job.jobPath, look, &progress))
        return;
    if (NeedsTargetWindow(mode))
        job.window = LocateOrLaunchClient(*job.settings, *job.commandLine, mode.window == kPollUntilFound);
    CloseProgressIfStarted(&progress);

    JobFailure failure = mode.deliver(job);
    if (IsFailure(failure))
        ReportJobFailure(failure, job.jobPath, look);
    PurgePrintedJobs();
}

// Reads the delivery settings and checks them for the mode they name, then
// runs the auxiliary programs and hands the job over; returns the failures
// found before the auxiliary programs run (the later ones are reported on
// the way).
JobFailure ReadSettingsAndDeliver(const wchar_t* jobPath, const JobFileLook& look)
{
    DeliverySettings settings;
    ClientCommandLine commandLine;
    JobFailure failure = ReadDeliverySettings(&settings);
    if (!IsFailure(failure))
        failure = PrepareClientCommandLine(settings, &commandLine);
    if (IsFailure(failure))
        return failure;

    const TransferMode& mode = FindTransferMode(settings.transferMode);
    if (NeedsTargetWindow(mode) && !HasTargetWindowName(settings))
        return {kMsgNotConfigured, 0, kDeleteJobFile};
    RunProgramsAndHandOver(mode, {&settings, &commandLine, jobPath, nullptr}, look);
    return kNoFailure;
}

}  // namespace

void ProcessJob(JobKind kind)
{
    wchar_t userName[kUserNameChars];
    FetchUserName(userName);
    WriteLogLine(kLogThreadStarted);
    PurgePrintedJobs();

    wchar_t jobPath[kPathChars];
    JobFileLook look = {};  // what the take-over saw of the job file: the clean-up deletes only that
    JobFailure failure = TakeOverJob(kind, userName, jobPath, &look);
    if (!IsFailure(failure))
        failure = ReadSettingsAndDeliver(jobPath, look);
    if (IsFailure(failure))
        ReportJobFailure(failure, jobPath, look);
}
