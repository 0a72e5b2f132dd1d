// The job procedure every job thread runs: take-over, auxiliary programs and
// delivery to the client application.
#pragma once

#include <windows.h>

#include "core/handoff_value_name.h"

// Runs one job to its end. Every failure is reported (or, for a shared job
// another agent took, logged) on the way, so the caller has nothing left to
// act on.
void ProcessJob(JobKind kind);
