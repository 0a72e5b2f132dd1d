// Clipboard mode: the job path's block put on the clipboard under the
// registered "Clipboard Format", then "Message ID" posted to the client's
// window.
#pragma once

#include "job/transfer.h"

// Puts the block there, brings the window to the foreground and posts the
// message (an application-private one). kMsgClipboardOpenFailed (files
// kept, the user's clipboard untouched) when the clipboard does not open;
// kMsgTargetInaccessible (window missing or gone, or no ANSI form of the
// path) and kMsgClipboardSetFailed delete the EMF files and the job
// description file.
JobFailure DeliverByClipboard(const TransferJob& job);
