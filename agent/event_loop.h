// The main thread's wait on the events: one job per print signal, until the
// kill event.
#pragma once

#include "agent/agent_events.h"
#include "agent/job_threads.h"

enum LoopEnd {
    kKillSignalled,
    kEventsGone,  // the wait fails for good (logged)
};

LoopEnd RunEventLoop(const EventSet& events, JobThreads* threads);
