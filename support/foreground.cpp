// A window of the test's own for the foreground; see foreground.h.
#include "support/foreground.h"

#include "support/wait.h"

namespace {

constexpr DWORD kForegroundTimeoutMs = 5000;

WindowThread::Options VisibleWindow()
{
    WindowThread::Options options(L"OrsantoTestForeground", L"Orsanto test foreground");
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
    SetForegroundWindow(Handle());
    return WaitUntil([&] { return GetForegroundWindow() == Handle(); }, kForegroundTimeoutMs);
}
