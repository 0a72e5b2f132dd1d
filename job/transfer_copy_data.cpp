// Copy-data mode's hand-over: one synchronous WM_COPYDATA send.
#include "job/transfer_copy_data.h"
#include "job/job_constants.h"

#include "core/activity_log.h"
#include "job/foreground.h"
#include "job/payload.h"

JobFailure DeliverByCopyData(const TransferJob& job)
{
    JobPayload payload;
    bool converted = ConvertJobPath(job.jobPath, &payload);
    // The record points into payload, which outlives the synchronous send below; dwData carries
    // "Message ID".
    COPYDATASTRUCT record = {job.settings->messageId, sizeof(payload.bytes), payload.bytes};
    WriteLogLine(kLogSendingCopyData);
    // Logged before the checks, so the log shows the attempt even when the window is gone.
    if (!converted || !IsWindow(job.window))
        return {kMsgTargetInaccessible, 0, kKeepJobFiles};
    SendMessageW(job.window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    BringWindowToForeground(job.window);
    return kNoFailure;
}
