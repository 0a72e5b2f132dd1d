// A client application's window inside the measuring process: it takes
// WM_COPYDATA records as a client would, stamps their arrival, and holds
// the sender for as long as it is told to.
#pragma once

#include <windows.h>

#include <string>

#include "core/scoped.h"
#include "support/window_thread.h"

extern const wchar_t kClientClass[];  // the window class the agent is told to find

class ClientWindow {
public:
    ClientWindow(const std::wstring& title, DWORD handleMs);
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    HWND window() const { return window_.Handle(); }
    // Resets the arrival state before a job.
    void Arm();
    // Waits for the next record; false on time-out.
    bool WaitArrival(DWORD timeoutMs);
    // Waits until the record has been handled; false on time-out.
    bool WaitDone(DWORD timeoutMs);
    double arrivalMs() const { return arrivalMs_; }
    double doneMs() const { return doneMs_; }
    ULONG_PTR lastData() const { return lastData_; }
    std::string lastPath() const { return lastPath_; }

private:
    bool Take(UINT message, LPARAM lParam, LRESULT* result);

    const DWORD handleMs_;
    ScopedHandle arrived_;
    ScopedHandle done_;
    volatile double arrivalMs_ = 0;
    volatile double doneMs_ = 0;
    ULONG_PTR lastData_ = 0;
    std::string lastPath_;
    WindowThread window_;  // last: it ends before what it writes to
};
