// A client application's window inside the measuring process: it takes
// WM_COPYDATA records as a client would, stamps their arrival, holds the
// sender for as long as it is told to, and keeps the paths of a burst.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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

    // Forgets the paths and setting changes received so far; WaitRecords
    // then waits until records copy-data records have arrived and, with
    // restoreAfter, the foreground lock time-out has been put back after the
    // last of them: a sender that brings the window forward sets it to 0 and
    // back and broadcasts each change, so an even count of changes, the last
    // one after the last record, means it is back. (The value itself cannot
    // be read here: Wine keeps it per process.)
    void ExpectRecords(size_t records, bool restoreAfter);
    bool WaitRecords(DWORD timeoutMs);
    // When the last record or, with restoreAfter, the last setting change
    // arrived: the end of the sender's work once it has been quiet.
    double lastExpectedMs();
    // The paths received since ExpectRecords, in their order of arrival.
    std::vector<std::string> Received();

private:
    bool Take(UINT message, LPARAM lParam, LRESULT* result);
    void NoteSettingChange();
    // Under the lock: sets allArrived_ once everything expected is in.
    void CheckAllArrived();

    const DWORD handleMs_;
    ScopedHandle arrived_;
    ScopedHandle done_;
    volatile double arrivalMs_ = 0;
    volatile double doneMs_ = 0;
    ULONG_PTR lastData_ = 0;
    std::string lastPath_;
    ScopedHandle allArrived_;
    SRWLOCK lock_ = SRWLOCK_INIT;  // those below
    std::vector<std::string> received_;
    size_t expectedRecords_ = 0;
    bool restoreAfter_ = false;
    double lastRecordMs_ = 0;
    size_t settingChanges_ = 0;
    double lastChangeMs_ = 0;
    WindowThread window_;  // last: it ends before what it writes to
};
