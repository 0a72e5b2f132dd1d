// What every transfer mode is handed and what it returns. To add a mode:
// its "Transfer Mode" value in core/constants.h, a file transfer_<mode>.*
// with one Deliver function of the shape below, and its row in the table of
// modes in process_job.cpp, which also says whether the mode needs the
// client's window.
#pragma once

#include <windows.h>

#include "job/delivery_settings.h"
#include "job/job_failure.h"

// A job ready for its hand-over: preprocessed and converted, the progress
// indicator closed.
struct TransferJob {
    const DeliverySettings* settings;
    const ClientCommandLine* commandLine;  // the client application, quoted, without the job path
    const wchar_t* jobPath;
    HWND window;  // located or launched for a mode that needs it (it may be missing or gone), else null
};

// A mode's hand-over. kNoFailure when the job was handed over, else the
// failure to report and the files it deletes; the job procedure reports
// it, then purges the printed jobs either way.
using DeliverFunction = JobFailure(const TransferJob& job);
