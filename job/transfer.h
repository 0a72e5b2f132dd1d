// What every transfer mode is handed and what it returns.
//
// A new transfer mode touches:
// - include/orsanto/client.h: its ORSANTO_TRANSFER_* number, for clients;
// - job/transfer_<mode>.h/.cpp, with one Deliver function of the shape
//   below, and its line in job/CMakeLists.txt;
// - its row in job/transfer_modes.cpp: number, name, what it does, whether
//   it needs the client's window, Deliver function. The job procedure and
//   orsanto-check's mode line and window check read the row; settings of
//   its own need their readers (job/delivery_settings.*) and their checks
//   in orsanto-check;
// - tests/job/transfer_modes_test.cpp, which holds the rows to client.h;
// - docs/integration.md (its section, and the modes needing a window),
//   docs/printer-side.md (the failures it deletes files on),
//   docs/deployment.md (the "Transfer Mode" row of the settings table);
// - its choice in the "Transfer Mode" row of core/settings_table.cpp, from
//   which orsanto-policy-template writes the administrative template.
//   tests/tools/transfer_mode_guides_test.cpp fails until the sections, the
//   window lists and the template's choices match the rows;
// - the sample clients (tools/sample-client), which receive every mode, and
//   the delivery tests under tests/e2e/delivery.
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
