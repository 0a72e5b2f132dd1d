// What a process costs its session, measured from outside: private and
// resident memory, handles, threads, the libraries it has loaded, and the
// most threads it had while the bench worked it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct Footprint {
    double privateKiB;
    double workingSetKiB;
    DWORD handles;
    DWORD threads;
};

Footprint MeasureFootprint(HANDLE process, DWORD processId);

// The file names of the libraries loaded in the process (its program left
// out), lower case, sorted; empty when the snapshot failed.
std::vector<std::wstring> LoadedModules(DWORD processId);

// Samples a process's thread count every 20 ms on a thread of its own,
// from Start until Stop, which gives the peak.
class ThreadPeak {
public:
    ThreadPeak() = default;
    ThreadPeak(const ThreadPeak&) = delete;
    ThreadPeak& operator=(const ThreadPeak&) = delete;
    ~ThreadPeak() { Stop(); }

    void Start(DWORD processId);
    DWORD Stop();

private:
    static DWORD WINAPI Sample(LPVOID self);

    DWORD processId_ = 0;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD peak_ = 0;
};
