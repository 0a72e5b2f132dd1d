// A window of the test's own for the foreground, and the foreground lock
// time-out; see foreground.h.
#include "support/foreground.h"

#include "support/wait.h"

namespace {

// The longest wait for the switch to the front.
constexpr DWORD kForegroundTimeoutMs = 5000;

WindowThread::Options VisibleWindow()
{
    WindowThread::Options options(L"OrsantoTestForeground", L"Orsanto test foreground");
    // The window is visible from its creation, so it can become the foreground window.
    options.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    options.width = 300;
    options.height = 200;
    return options;
}

}  // namespace

ForegroundWindow::ForegroundWindow() : window_(VisibleWindow())
{
}

bool ForegroundWindow::TakeForeground()
{
    // The call's result is not used. Success is judged by GetForegroundWindow within the time-out,
    // since the switch need not be at once.
    SetForegroundWindow(Handle());
    return WaitUntil([&] { return GetForegroundWindow() == Handle(); }, kForegroundTimeoutMs);
}

UINT ReadForegroundLockTimeout()
{
    UINT timeout = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    return timeout;
}

void WriteForegroundLockTimeout(UINT timeout)
{
    // The value travels in the pointer argument itself. SPIF_SENDCHANGE broadcasts
    // WM_SETTINGCHANGE, the message ClientWindow counts.
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(timeout)),
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

// The old value is read in the initializer, before the constructor's body writes the new one.
ForegroundLockTimeoutForTest::ForegroundLockTimeoutForTest(UINT value) : before_(ReadForegroundLockTimeout())
{
    WriteForegroundLockTimeout(value);
}

ForegroundLockTimeoutForTest::~ForegroundLockTimeoutForTest()
{
    WriteForegroundLockTimeout(before_);
}
