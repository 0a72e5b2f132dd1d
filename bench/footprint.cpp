// What a process costs its session, measured from outside; see footprint.h.
#include "footprint.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <wctype.h>

#include <algorithm>

#include "core/scoped.h"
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
    std::vector<std::wstring> names;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot.IsValid())
        return names;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    // The first module is the program.
    BOOL more = Module32FirstW(snapshot.Get(), &entry) && Module32NextW(snapshot.Get(), &entry);
    for (; more; more = Module32NextW(snapshot.Get(), &entry)) {
        std::wstring name = entry.szModule;
        std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return towlower(c); });
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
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
