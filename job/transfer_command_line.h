// Command-line mode (also any "Transfer Mode" no other mode has): the client
// started with the job path on its command line.
#pragma once

#include "job/transfer.h"

// Starts the client with a space and the job path after its command line
// and, once it is ready for input within 10 seconds, brings the first
// window of its process to the foreground. kMsgDispatcherFailed (job
// description file deleted) when the command line does not fit or the
// client does not start.
JobFailure DeliverByCommandLine(const TransferJob& job);
