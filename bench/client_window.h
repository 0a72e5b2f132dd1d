// A client application's window inside the driver: a top-level window on a
// thread of its own that takes WM_COPYDATA records like a client, stamps
// their arrival, keeps the paths it received and holds the sender for a
// while when told to.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ClientWindow {
public:
    ClientWindow(const std::wstring& title, DWORD handleMs);
    ~ClientWindow();
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    HWND window() const { return window_; }
    // Resets the arrival state before a job.
    void Arm();
    // Waits for the next record; false on time-out.
    bool WaitArrival(DWORD timeoutMs);
    bool WaitDone(DWORD timeoutMs);
    double arrivalMs() const { return arrivalMs_; }
    double doneMs() const { return doneMs_; }
    ULONG_PTR lastData() const { return lastData_; }
    std::string lastPath() const { return lastPath_; }

    // Forgets the paths received so far; WaitRecords then waits until count
    // records have arrived.
    void ExpectRecords(size_t count);
    bool WaitRecords(DWORD timeoutMs);
    // The paths received since ExpectRecords, in their order of arrival.
    std::vector<std::string> Received();

private:
    static DWORD WINAPI Run(LPVOID self);
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    void Take(const COPYDATASTRUCT* record);

    std::wstring title_;
    DWORD handleMs_;
    HWND window_ = nullptr;
    HANDLE thread_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE arrived_ = nullptr;
    HANDLE done_ = nullptr;
    HANDLE allArrived_ = nullptr;
    volatile double arrivalMs_ = 0;
    volatile double doneMs_ = 0;
    ULONG_PTR lastData_ = 0;
    std::string lastPath_;
    SRWLOCK lock_ = SRWLOCK_INIT;  // the two below
    std::vector<std::string> received_;
    size_t expected_ = 0;
};
