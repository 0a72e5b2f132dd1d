// A client application's window inside the measuring process; see
// copydata_window.h.
#include "support/copydata_window.h"

#include <string.h>

#include "support/clock.h"

const wchar_t kClientClass[] = L"OrsantoBenchClient";

namespace {

WindowThread::Options ClientOptions(const std::wstring& title, WindowThread::Handler handler)
{
    WindowThread::Options options(kClientClass, title);
    options.style = WS_OVERLAPPEDWINDOW;
    options.handler = std::move(handler);
    return options;
}

}  // namespace

// The three events are manual-reset, so once set they stay signalled for any number of waits until
// Arm or ExpectRecords resets them. The handler lambda captures this and runs Take for each
// message the window gets.
ClientWindow::ClientWindow(const std::wstring& title, DWORD handleMs)
    : handleMs_(handleMs),
      arrived_(CreateEventW(nullptr, TRUE /* manual reset */, FALSE, nullptr)),
      done_(CreateEventW(nullptr, TRUE /* manual reset */, FALSE, nullptr)),
      allArrived_(CreateEventW(nullptr, TRUE /* manual reset */, FALSE, nullptr)),
      window_(ClientOptions(title, [this](UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
          return Take(message, lParam, result);
      }))
{
}

void ClientWindow::Arm()
{
    // Only the per-record events are reset here; the burst state belongs to ExpectRecords. Call
    // this before each job is sent, or a signal left from the previous record would end
    // WaitArrival or WaitDone at once.
    ResetEvent(arrived_.Get());
    ResetEvent(done_.Get());
}

bool ClientWindow::WaitArrival(DWORD timeoutMs)
{
    return WaitForSingleObject(arrived_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

bool ClientWindow::WaitDone(DWORD timeoutMs)
{
    return WaitForSingleObject(done_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

void ClientWindow::ExpectRecords(size_t records, bool restoreAfter)
{
    ScopedSrwLock lock(&lock_);
    received_.clear();
    expectedRecords_ = records;
    restoreAfter_ = restoreAfter;
    lastRecordMs_ = 0;
    settingChanges_ = 0;
    lastChangeMs_ = 0;
    ResetEvent(allArrived_.Get());
}

bool ClientWindow::WaitRecords(DWORD timeoutMs)
{
    return WaitForSingleObject(allArrived_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

double ClientWindow::lastExpectedMs()
{
    ScopedSrwLock lock(&lock_);
    return restoreAfter_ ? lastChangeMs_ : lastRecordMs_;
}

std::vector<std::string> ClientWindow::Received()
{
    ScopedSrwLock lock(&lock_);
    return received_;
}

void ClientWindow::CheckAllArrived()
{
    // A restore needs an even count and the last change after the last record. Example: record at
    // 10 ms, changes at 12 and 15 ms gives count 2 and 15 > 10, so restored. After only the change
    // at 12 ms the count is 1, so not yet. Both the record path and the setting-change path call
    // this, so whichever comes last sets allArrived_.
    bool restored = settingChanges_ % 2 == 0 && lastChangeMs_ > lastRecordMs_;
    if (received_.size() == expectedRecords_ && (!restoreAfter_ || restored))
        SetEvent(allArrived_.Get());
}

void ClientWindow::NoteSettingChange()
{
    // The time is taken before the lock, so a wait for the lock does not move the stamp.
    double now = NowMs();
    ScopedSrwLock lock(&lock_);
    ++settingChanges_;
    lastChangeMs_ = now;
    CheckAllArrived();
}

bool ClientWindow::Take(UINT message, LPARAM lParam, LRESULT* result)
{
    if (message == WM_SETTINGCHANGE) {
        NoteSettingChange();
        // Not claimed: the setting change is only counted.
        return false;
    }
    if (message != WM_COPYDATA)
        return false;
    // The arrival is stamped first, before any copying or locking.
    double now = NowMs();
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    arrivalMs_ = now;
    lastData_ = record->dwData;
    const char* bytes = static_cast<const char*>(record->lpData);
    // The length is bounded by cbData, so a record without a terminating zero is cut at its size.
    // A null lpData gives an empty path.
    lastPath_.assign(bytes != nullptr ? bytes : "", bytes != nullptr ? strnlen(bytes, record->cbData) : 0);
    {
        ScopedSrwLock lock(&lock_);
        received_.push_back(lastPath_);
        lastRecordMs_ = now;
        CheckAllArrived();
    }
    // arrived_ is set before the hold, so a waiter sees the arrival while the sender is still
    // held; done_ follows after it.
    SetEvent(arrived_.Get());
    if (handleMs_ != 0) {
        Sleep(handleMs_);
        doneMs_ = NowMs();
    } else {
        // With no hold, the done time equals the arrival time.
        doneMs_ = now;
    }
    SetEvent(done_.Get());
    *result = TRUE;
    return true;
}
