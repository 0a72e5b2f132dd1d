// The figures the driver measures, one file each; every one returns the
// driver's exit status (0: its result line is printed).
#pragma once

// handoff_latency, handoff_latency_logged, handoff_latency_design and
// handoff_latency_logged_design (handoff.cpp).
int RunHandoff(bool logged, bool design, int jobs);
int RunBurst();
int RunLogAppend();
int RunParallelJobs();
int RunIdleCpu();
int RunGrowthAfterJobs();
int RunStartup();
// rest_private_bytes, rest_threads and the figures measured with them (rest.cpp).
int RunRest();
int RunFirstJob();
// The step profile: what single steps of a job cost here (steps.cpp).
int RunSteps();
