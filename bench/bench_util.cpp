// Shared pieces of the benchmark driver that are the bench's own; see
// bench_util.h.
#include "bench_util.h"

#include <stdio.h>

#include <algorithm>
#include <filesystem>

const wchar_t kBenchRoot[] = L"C:\\orsanto-bench";

namespace {

constexpr DWORD kThreadsSettledTimeoutMs = 10000;

// Interpolates linearly between the two nearest ranks of an already sorted vector. For {10, 20,
// 30, 40, 50} and p = 0.1: at = 0.4, below = 0, above = 1, fraction = 0.4, giving 14. With one
// value, above is clamped to 0 and that value is returned; an empty vector gives 0.
double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    double at = p * static_cast<double>(sorted.size() - 1);
    size_t below = static_cast<size_t>(at);
    size_t above = std::min(below + 1, sorted.size() - 1);
    double fraction = at - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

}  // namespace

// ---- Statistics -------------------------------------------------------------

Spread Summarize(std::vector<double> values)
{
    // Percentile needs sorted input. The vector is taken by value, so sorting here leaves the
    // caller's values in their order.
    std::sort(values.begin(), values.end());
    return {Percentile(values, 0.5), Percentile(values, 0.1), Percentile(values, 0.9)};
}

double Median(std::vector<double> values)
{
    return Summarize(std::move(values)).median;
}

void PrintFigure(const Figure& f)
{
    // Tab-separated fields, in the order of Figure's members, which the script parses; met prints
    // as yes or no.
    printf("result\t%s\t%s\t%.4g\t%.4g\t%s\t%.3f\t%.3f\t%.3f\t%s\t%s\n", f.name.c_str(), f.what.c_str(), f.agent,
           f.baseline, f.spread.c_str(), f.ratio, f.ratioLow, f.ratioHigh, f.goal.c_str(), f.met ? "yes" : "no");
    // Flushed at once so each line reaches a pipe even if the run later fails or is cut short.
    fflush(stdout);
}

void PrintStep(const std::string& name, const Spread& micros, const std::string& note)
{
    printf("step\t%s\t%.1f\t%.1f\t%.1f\t%s\n", name.c_str(), micros.median, micros.low, micros.high, note.c_str());
    fflush(stdout);
}

// ---- Files ---------------------------------------------------------------------

std::wstring BenchDir(const std::wstring& name)
{
    std::wstring folder = std::wstring(kBenchRoot) + L"\\" + name;
    std::error_code ec;
    // The error-code overload keeps a failed creation from throwing; the path is returned either
    // way.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::wstring WriteJobFile(const std::wstring& folder, int jobId)
{
    return WriteJobFile(folder, L"job" + std::to_wstring(jobId) + L".ini", jobId);
}

// ---- The agent -------------------------------------------------------------

bool StartAgent(Agent* agent, const std::wstring& marker)
{
    // A left-over agent would own the events.
    EndRunningAgents();
    std::wstring folder = BenchDir(L"agent");
    if (!CopyProgram(folder, kAgentProgram)) {
        fprintf(stderr, "the agent cannot be copied into %ls (error %lu)\n", folder.c_str(), GetLastError());
        return false;
    }
    if (!StartReadyAgent(folder, Naming::Modern, agent, marker)) {
        fprintf(stderr, "the agent did not get ready\n");
        StopAgent(agent);
        return false;
    }
    // Records the thread count once it has settled after start, as the agent's count while it only
    // waits.
    agent->idleThreads = SettledThreadCount(agent->processId, kStartSettleMs, kThreadsSettledTimeoutMs);
    return true;
}

void ConfigureCopyData(DWORD log, const std::wstring& windowTitle)
{
    // Cleared first so that no setting from an earlier figure remains in the main key.
    ResetMainKey();
    SetMainDword(L"Log", log);
    SetMainDword(L"Message Mode", 1);
    SetMainDword(L"Transfer Mode", 1);
    SetMainDword(L"Message ID", 1);
    // Never started: the window is open before every job.
    SetMainString(L"Client Application", std::wstring(kBenchRoot) + L"\\no-client.exe");
    SetMainString(L"Target Window Class", kClientClass);
    SetMainString(L"Target Window Title", windowTitle);
}
