// The job procedure every job thread runs: take-over, auxiliary programs and
// delivery to the client application.
#pragma once

#include <windows.h>

#include "core/constants.h"

// Runs one job to its end. The result is the job thread's exit code: never
// STILL_ACTIVE.
DWORD ProcessJob(JobKind kind);
