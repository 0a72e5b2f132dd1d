// The transfer modes, one row each: what each "Transfer Mode" value means to
// the job procedure, to orsanto-check and to the tests that hold the guides
// and the administrative template to the same list.
#pragma once

#include <windows.h>

#include "job/transfer.h"

// Whether a mode hands the job to the client's window, and how long the
// window of a client it had to launch is looked for.
enum TargetWindowUse {
    kNoTargetWindow,
    kLookOnceMore,    // once more when the client is ready for input
    kPollUntilFound,  // until it shows up (bounded: LocateOrLaunchClient)
};

struct TransferMode {
    DWORD value;           // "Transfer Mode": an ORSANTO_TRANSFER_* number of orsanto/client.h
    const wchar_t* name;   // "copy-data": the guides' "Copy-data mode"
    const wchar_t* means;  // how the job path travels, for orsanto-check
    TargetWindowUse window;
    DeliverFunction* deliver;
};

// The first row, command-line mode, also serves every value no row has.
extern const TransferMode kTransferModes[];
extern const size_t kTransferModeCount;

// The row of a "Transfer Mode" value.
const TransferMode& FindTransferMode(DWORD value);

// Whether the mode needs a "Target Window Class" or "Target Window Title".
bool NeedsTargetWindow(const TransferMode& mode);
