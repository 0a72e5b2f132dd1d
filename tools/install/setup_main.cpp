// orsanto-setup: the steps of the Windows Installer package that the
// installer has no table for, for an administrator to run; the package runs
// the same commands through its steps' library (setup_actions.cpp).
#include <windows.h>

#include "setup_commands.h"

int wmain()
{
    return RunCommand(GetCommandLineW());
}
