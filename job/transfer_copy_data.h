// Copy-data mode: the job path sent to the client's window in a
// WM_COPYDATA record.
#pragma once

#include "job/transfer.h"

// Sends the ANSI job path with "Message ID" as the record's dwData and
// brings the window to the foreground; the send waits as long as the client
// takes. kMsgTargetInaccessible (files kept) when the window is missing or
// gone, or the path has no ANSI form.
JobFailure DeliverByCopyData(const TransferJob& job);
