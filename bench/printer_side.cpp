// The bench as the printer side; see printer_side.h.
#include "printer_side.h"

#include <stdio.h>

#include <filesystem>

#include "bench_names.h"
#include "printer_side/handoff_value.h"
#include "support/clock.h"
#include "support/copydata_window.h"
#include "support/job_files.h"

// The error code keeps a failed or needless creation, such as an existing folder, from throwing,
// so the path is returned either way.
std::wstring BenchDir(const std::wstring& name)
{
    std::wstring folder = std::wstring(kBenchRoot) + L"\\" + name;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::wstring WriteJobFile(const std::wstring& folder, int jobId)
{
    // The name is built from the id, so job 7 becomes folder\job7.ini.
    return WriteJobFile(folder, L"job" + std::to_wstring(jobId) + L".ini", jobId);
}

double TimeOneJob(HANDLE event, const wchar_t* valueName, const std::wstring& folder, int jobId,
                  ClientWindow* client)
{
    // Each call writes a fresh file, so the path is new for every job id.
    std::wstring path = WriteJobFile(folder, jobId);
    SetHandOffValue(valueName, path);
    client->Arm();
    // The clock starts after the file, the value and Arm, just before the signal, so only the
    // hand-over and delivery are timed.
    double start = NowMs();
    SetEvent(event);
    if (!client->WaitArrival(15000))
        return -1;
    double latency = client->arrivalMs() - start;
    // Each wide character is narrowed by value to compare with the client's narrow text, so the
    // match holds only for paths whose characters each fit in one char.
    std::string expected(path.begin(), path.end());
    if (client->lastPath() != expected) {
        fprintf(stderr, "job %d: the client got \"%s\"\n", jobId, client->lastPath().c_str());
        return -1;
    }
    return latency;
}

bool HandOverBackToBack(HANDLE event, const wchar_t* valueName, const std::vector<std::wstring>& paths,
                        HandOffWatch* watch, DWORD timeoutMs)
{
    for (const std::wstring& path : paths) {
        SetHandOffValue(valueName, path);
        SetEvent(event);
        // The next value is written only once the previous one is taken, so no path overwrites one
        // not yet read; the first timeout ends the whole batch.
        if (!watch->WaitUntilTaken(valueName, timeoutMs))
            return false;
    }
    return true;
}
