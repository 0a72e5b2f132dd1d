// The bench as the printer side; see printer_side.h.
#include "printer_side.h"

#include <stdio.h>

#include <filesystem>

#include "bench_names.h"
#include "core/constants.h"
#include "support/clock.h"
#include "support/copydata_window.h"
#include "support/job_files.h"
#include "support/registry.h"

std::wstring BenchDir(const std::wstring& name)
{
    std::wstring folder = std::wstring(kBenchRoot) + L"\\" + name;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::wstring WriteJobFile(const std::wstring& folder, int jobId)
{
    return WriteJobFile(folder, L"job" + std::to_wstring(jobId) + L".ini", jobId);
}

double TimeOneJob(HANDLE event, const wchar_t* valueName, const std::wstring& folder, int jobId,
                  ClientWindow* client)
{
    std::wstring path = WriteJobFile(folder, jobId);
    SetMainString(valueName, path);
    client->Arm();
    double start = NowMs();
    SetEvent(event);
    if (!client->WaitArrival(15000))
        return -1;
    double latency = client->arrivalMs() - start;
    std::string expected(path.begin(), path.end());
    if (client->lastPath() != expected) {
        fprintf(stderr, "job %d: the client got \"%s\"\n", jobId, client->lastPath().c_str());
        return -1;
    }
    return latency;
}

bool HandOverBackToBack(HANDLE event, const wchar_t* valueName, const std::vector<std::wstring>& paths,
                        HandOffWatch* watch, DWORD timeoutMs)
{
    for (const std::wstring& path : paths) {
        SetMainString(valueName, path);
        SetEvent(event);
        if (!watch->WaitUntilTaken(valueName, timeoutMs))
            return false;
    }
    return true;
}

HandOffWatch::HandOffWatch()
{
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMainKeyPath, 0, KEY_NOTIFY | KEY_QUERY_VALUE, &key_);
    changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

HandOffWatch::~HandOffWatch()
{
    if (key_ != nullptr)
        RegCloseKey(key_);
    CloseHandle(changed_);
}

bool HandOffWatch::WaitUntilTaken(const wchar_t* valueName, DWORD timeoutMs)
{
    if (key_ == nullptr)
        return false;
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    ResetEvent(changed_);
    for (;;) {
        // Armed before the look, so that a deletion in between still wakes.
        if (RegNotifyChangeKeyValue(key_, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed_, TRUE) != ERROR_SUCCESS)
            return false;
        if (RegQueryValueExW(key_, valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND)
            return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline || WaitForSingleObject(changed_, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0)
            return false;
    }
}
