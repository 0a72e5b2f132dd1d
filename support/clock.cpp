// A clock for measurements; see clock.h.
#include "support/clock.h"

#include <windows.h>

double NowMs()
{
    // The frequency is queried only once, on the first call; initialising a static local is
    // thread-safe.
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Counts times 1000, divided by counts per second, gives milliseconds.
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}
