// Test helper: takes the activity log's machine-wide mutex over and over,
// as an account that wants to slow every agent's records down would.
//
//   orsanto-agent-log-holder.exe <hold ms>[,<hold ms>...] <run ms>
//
// Holds the mutex for each time of the list in turn, takes it again at once
// after each release, and ends after the run time. Sets the event
// "OrsantoLogHolderHolding" once it holds the mutex for the first time.
#include <windows.h>

#include <stdlib.h>

#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    std::vector<DWORD> holds;
    for (wchar_t* at = argv[1]; *at != L'\0';) {
        holds.push_back(static_cast<DWORD>(wcstoul(at, &at, 10)));
        if (*at == L',')
            ++at;
        else if (*at != L'\0')
            return 2;
    }
    ULONGLONG end = GetTickCount64() + wcstoul(argv[2], nullptr, 10);
    // The name is spelled out: it is what any account can open.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\Orsanto_log_mutex");
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, L"OrsantoLogHolderHolding");
    if (mutex == nullptr || holding == nullptr)
        return 1;
    for (size_t turn = 0; GetTickCount64() < end; ++turn) {
        if (WaitForSingleObject(mutex, INFINITE) == WAIT_FAILED)
            return 1;
        SetEvent(holding);
        Sleep(holds[turn % holds.size()]);
        ReleaseMutex(mutex);
    }
    return 0;
}
