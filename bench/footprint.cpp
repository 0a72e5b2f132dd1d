// What a process costs its session, measured from outside; see footprint.h.
#include "footprint.h"

#include <psapi.h>

#include <set>

#include "support/counts.h"

Footprint MeasureFootprint(HANDLE process, DWORD processId)
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    // Wine leaves PrivateUsage at 0 for other processes; its PagefileUsage
    // is the process's anonymous (private) memory, so that stands in.
    SIZE_T privateBytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
    return {privateBytes / 1024.0, counters.WorkingSetSize / 1024.0, HandleCount(process, processId),
            CountThreads(processId)};
}

std::vector<std::wstring> LoadedModules(DWORD processId)
{
    std::set<std::wstring> names = LoadedLibraryNames(processId);
    return std::vector<std::wstring>(names.begin(), names.end());  // in order
}

void ThreadPeak::Start(DWORD processId)
{
    Stop();
    processId_ = processId;
    peak_ = 0;
    stop_ = CreateEventW(nullptr, TRUE /* manual reset */, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Sample, this, 0, nullptr);
}

DWORD ThreadPeak::Stop()
{
    if (thread_ != nullptr) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (stop_ != nullptr)
        CloseHandle(stop_);
    stop_ = nullptr;
    return peak_;
}

DWORD WINAPI ThreadPeak::Sample(LPVOID self)
{
    auto* peak = static_cast<ThreadPeak*>(self);
    do
        peak->peak_ = std::max(peak->peak_, CountThreads(peak->processId_));
    while (WaitForSingleObject(peak->stop_, 20) == WAIT_TIMEOUT);
    return 0;
}
