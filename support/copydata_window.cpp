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

ClientWindow::ClientWindow(const std::wstring& title, DWORD handleMs)
    : handleMs_(handleMs),
      arrived_(CreateEventW(nullptr, TRUE /* manual reset */, FALSE, nullptr)),
      done_(CreateEventW(nullptr, TRUE /* manual reset */, FALSE, nullptr)),
      window_(ClientOptions(title, [this](UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
          return Take(message, lParam, result);
      }))
{
}

void ClientWindow::Arm()
{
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

bool ClientWindow::Take(UINT message, LPARAM lParam, LRESULT* result)
{
    if (message != WM_COPYDATA)
        return false;
    double now = NowMs();
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    arrivalMs_ = now;
    lastData_ = record->dwData;
    const char* bytes = static_cast<const char*>(record->lpData);
    lastPath_.assign(bytes != nullptr ? bytes : "", bytes != nullptr ? strnlen(bytes, record->cbData) : 0);
    SetEvent(arrived_.Get());
    if (handleMs_ != 0) {
        Sleep(handleMs_);
        doneMs_ = NowMs();
    } else {
        doneMs_ = now;
    }
    SetEvent(done_.Get());
    *result = TRUE;
    return true;
}
