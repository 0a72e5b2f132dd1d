// Shared pieces of the benchmark driver that are the bench's own:
// statistics, the printed figures, the bench's folders and job names, the
// agent as the bench runs it and the delivery settings of the hand-off
// benchmarks. The rest comes from the support library.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/agent.h"
#include "support/clock.h"
#include "support/copydata_window.h"
#include "support/counts.h"
#include "support/cpu_time.h"
#include "support/events.h"
#include "support/files.h"
#include "support/job_files.h"
#include "support/processes.h"
#include "support/registry.h"

// ---- Statistics -------------------------------------------------------------

struct Spread {
    double median;
    double low;   // 10th percentile
    double high;  // 90th percentile
};

Spread Summarize(std::vector<double> values);
double Median(std::vector<double> values);

// One row of the result table, printed as a tab-separated "result" line that
// scripts/bench.sh turns into Markdown. ratioLow/High give the spread of the
// ratio over blocks or rounds of the run.
struct Figure {
    std::string name;
    std::string what;       // unit of the agent and baseline values
    double agent;
    double baseline;
    std::string spread;     // spread of the two values, as text
    double ratio;
    double ratioLow;
    double ratioHigh;
    std::string goal;       // as printed, e.g. "<= 1.10"
    bool met;
};
void PrintFigure(const Figure& figure);

// A line of the step profile ("step" lines), in microseconds.
void PrintStep(const std::string& name, const Spread& micros, const std::string& note);

// ---- Files -------------------------------------------------------------------

extern const wchar_t kBenchRoot[];  // C:\orsanto-bench
std::wstring BenchDir(const std::wstring& name);  // created if missing
// The job description file folder\job<jobId>.ini, as the printer side writes it.
std::wstring WriteJobFile(const std::wstring& folder, int jobId);

// ---- The agent -------------------------------------------------------------

struct Agent : AgentProcess {
    DWORD idleThreads = 0;  // its thread count while it only waits
};
// Copies orsanto-agent.exe into the bench's agent folder and starts it; waits
// until its personal event exists and its thread count has settled. The
// agent ignores its command line; the bench puts a marker there to find the
// process's Linux counterpart.
bool StartAgent(Agent* agent, const std::wstring& marker = L"");

// Writes the delivery settings of the handoff benchmarks: copy-data mode,
// message mode, a client window of the bench, no client program to start.
void ConfigureCopyData(DWORD log, const std::wstring& windowTitle);
