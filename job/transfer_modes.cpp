// The table of transfer modes; see transfer_modes.h.
#include "job/transfer_modes.h"

#include "job/transfer_clipboard.h"
#include "job/transfer_command_line.h"
#include "job/transfer_copy_data.h"

// FindTransferMode falls back to row 0, so command-line mode has to stay first. The window column
// decides whether LocateOrLaunchClient runs at all and whether it polls.
const TransferMode kTransferModes[] = {
    {ORSANTO_TRANSFER_COMMAND_LINE, L"command-line", L"the client is started with the job path", kNoTargetWindow,
     DeliverByCommandLine},
    {ORSANTO_TRANSFER_COPYDATA, L"copy-data", L"WM_COPYDATA to the target window", kPollUntilFound,
     DeliverByCopyData},
    {ORSANTO_TRANSFER_CLIPBOARD, L"clipboard", L"the clipboard plus a posted message", kLookOnceMore,
     DeliverByClipboard},
};
const size_t kTransferModeCount = ARRAYSIZE(kTransferModes);

const TransferMode& FindTransferMode(DWORD value)
{
    for (const TransferMode& mode : kTransferModes) {
        if (mode.value == value)
            return mode;
    }
    // A value no row holds is delivered in command-line mode rather than refused.
    return kTransferModes[0];
}

bool NeedsTargetWindow(const TransferMode& mode)
{
    return mode.window != kNoTargetWindow;
}
