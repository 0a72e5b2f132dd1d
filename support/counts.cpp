// What a process holds, counted from outside; see counts.h.
#include "support/counts.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <vector>

#include "core/constants.h"
#include "core/scoped.h"
#include "core/system_library.h"
#include "support/processes.h"
#include "support/wait.h"

namespace {

// One entry of the system's handle list (information class 16).
struct SystemHandleEntry {
    // The fields follow the order and widths of the system's entries. The list is read by indexing
    // an array of this type, so any change in size or order misreads every entry after the first.
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handle;
    PVOID object;
    ULONG grantedAccess;
};

// Classes of those queries that winternl.h does not name.
constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
constexpr auto kObjectNameInformation = static_cast<OBJECT_INFORMATION_CLASS>(1);
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);  // the list does not fit yet
// The handle list can grow between learning its size and reading it, so the query is retried this
// many times.
constexpr int kListAttempts = 10;
// With 100 ms per check, SettledHandleCount waits at most about 2 s.
constexpr int kSettleChecks = 20;
constexpr DWORD kSettleCheckMs = 100;
constexpr DWORD kInputIdleTimeoutMs = 10000;
// Several waits are counted together, so the leak per wait is averaged and rounded.
constexpr DWORD kInputIdleCalls = 8;
constexpr DWORD kEndWaitMs = 5000;

// The process's handles from the system's handle list; Wine answers
// GetProcessHandleCount with 0 but keeps that list.
std::vector<USHORT> HandlesInSystemList(DWORD processId)
{
    std::vector<USHORT> handles;
    // ntdll's function is bound at run time. When it cannot be found, the result is an empty list.
    decltype(&NtQuerySystemInformation) query = nullptr;
    if (!BindFunction(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation", &query))
        return handles;
    std::vector<BYTE> buffer(1 << 16);
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        ULONG needed = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            // Example: needed 70000 against 65536 bytes resizes to 74096. When no larger size is
            // reported, the buffer doubles to 131072.
            buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
            continue;
        }
        // Any other failure gives an empty list.
        if (status != 0)
            return handles;
        // The buffer starts with the entry count, and the entries begin one pointer-width in.
        ULONG entries = *reinterpret_cast<ULONG*>(buffer.data());
        const auto* entry = reinterpret_cast<const SystemHandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
        for (ULONG i = 0; i < entries; ++i) {
            // The id is compared in its 16-bit form, the width the entry keeps.
            if (entry[i].processId == static_cast<USHORT>(processId))
                handles.push_back(entry[i].handle);
        }
        return handles;
    }
    // Reached only when every attempt was too small; the list stays empty.
    return handles;
}

// The name of the object behind handle; "" when it has none.
std::wstring ObjectName(HANDLE handle)
{
    decltype(&NtQueryObject) query = nullptr;
    BindFunction(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject", &query);
    // The UNICODE_STRING header sits at the start of this buffer, with its text stored after it in
    // the same buffer.
    alignas(8) BYTE name[2048] = {};
    ULONG length = 0;
    const auto* text = reinterpret_cast<const UNICODE_STRING*>(name);
    if (query == nullptr || query(handle, kObjectNameInformation, name, sizeof(name), &length) != 0
        || text->Buffer == nullptr)
        return L"";
    // Length counts bytes, so it is halved to characters; no terminating zero is relied on.
    return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
}

}  // namespace

DWORD HandleCount(HANDLE process, DWORD processId)
{
    DWORD count = 0;
    // The count falls back to the system list both when the call fails and when it reports 0.
    if (!GetProcessHandleCount(process, &count) || count == 0)
        count = static_cast<DWORD>(HandlesInSystemList(processId).size());
    return count;
}

DWORD HandleCount(const AgentProcess& agent)
{
    return HandleCount(agent.process, agent.processId);
}

DWORD SettledHandleCount(const AgentProcess& agent)
{
    DWORD count = HandleCount(agent);
    // Reads 100 ms apart are compared until two agree. Example: 40, 42, 42 gives 42. After 20
    // checks, the last read is returned even if it is still moving.
    for (int i = 0; i < kSettleChecks; ++i) {
        Sleep(kSettleCheckMs);
        DWORD now = HandleCount(agent);
        if (now == count)
            break;
        count = now;
    }
    return count;
}

DWORD HandlesLeftPerInputIdleWait(const std::wstring& folder)
{
    ScopedProcess progress;
    // Returns 0 when the progress indicator cannot be started.
    if (!StartProcess(folder + L"\\" + kProgressIndicatorFileName, L"calibration", &progress.info))
        return 0;
    AgentProcess self = {GetCurrentProcess(), GetCurrentProcessId()};
    // A first wait outside the count lets the program reach idle and keeps any one-time handle out
    // of the measured difference.
    WaitForInputIdle(progress.info.hProcess, kInputIdleTimeoutMs);
    DWORD before = HandleCount(self);
    for (DWORD i = 0; i < kInputIdleCalls; ++i)
        WaitForInputIdle(progress.info.hProcess, kInputIdleTimeoutMs);
    DWORD after = HandleCount(self);
    // The helper is ended and waited for up to 5 s before the function returns.
    TerminateProcess(progress.info.hProcess, 0);
    WaitForSingleObject(progress.info.hProcess, kEndWaitMs);
    // Rounded division: before 100 and after 109 gives (9 + 4) / 8 = 1. A count that did not grow
    // gives 0.
    return after > before ? (after - before + kInputIdleCalls / 2) / kInputIdleCalls : 0;
}

std::set<DWORD> ThreadIds(DWORD processId)
{
    std::set<DWORD> ids;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid())
        return ids;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    // The snapshot holds the threads of every process (the id argument is ignored for threads), so
    // the owner is filtered here.
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == processId)
            ids.insert(entry.th32ThreadID);
    }
    return ids;
}

DWORD CountThreads(DWORD processId)
{
    return static_cast<DWORD>(ThreadIds(processId).size());
}

std::set<DWORD> SettledThreadIds(DWORD processId, DWORD settleMs, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    std::set<DWORD> ids = ThreadIds(processId);
    ULONGLONG since = GetTickCount64();
    // Sets are compared, not counts, so one thread ending while another starts still counts as a
    // change. Every change restarts the quiet time, and the loop polls about every millisecond.
    while (GetTickCount64() - since < settleMs && GetTickCount64() < deadline) {
        Sleep(1);
        std::set<DWORD> now = ThreadIds(processId);
        if (now != ids) {
            ids = std::move(now);
            since = GetTickCount64();
        }
    }
    // At the deadline this is the latest set, settled or not.
    return ids;
}

DWORD SettledThreadCount(DWORD processId, DWORD settleMs, DWORD timeoutMs)
{
    return static_cast<DWORD>(SettledThreadIds(processId, settleMs, timeoutMs).size());
}

bool WaitForAgentAtRest(const AgentProcess& agent, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    DWORD threads = CountThreads(agent.processId);
    DWORD handles = HandleCount(agent);
    ULONGLONG since = GetTickCount64();
    for (;;) {
        ULONGLONG now = GetTickCount64();
        // At rest means one thread, with both counts unchanged for kStartSettleMs. This is checked
        // before the deadline, so a state that settles just at the deadline still counts.
        if (threads == 1 && now - since >= kStartSettleMs)
            return true;
        if (now >= deadline)
            return false;
        Sleep(kPollIntervalMs);
        DWORD threadsNow = CountThreads(agent.processId);
        DWORD handlesNow = HandleCount(agent);
        // A change in either count restarts the quiet time.
        if (threadsNow != threads || handlesNow != handles) {
            threads = threadsNow;
            handles = handlesNow;
            since = GetTickCount64();
        }
    }
}

bool WaitForThreads(DWORD processId, DWORD threads, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
        // Each try gets the rest of the time. A count that settles at another value is tried
        // again. Example: it settles at 2 while 1 is wanted, so the loop waits for the next
        // settled count.
        if (SettledThreadCount(processId, kJobSettleMs, static_cast<DWORD>(deadline - now)) == threads)
            return true;
    }
    return false;
}

std::set<std::wstring> LoadedLibraryNames(DWORD processId)
{
    std::set<std::wstring> names;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot.IsValid())
        return names;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    // The first module is the program.
    BOOL more = Module32FirstW(snapshot.Get(), &entry) && Module32NextW(snapshot.Get(), &entry);
    for (; more; more = Module32NextW(snapshot.Get(), &entry)) {
        std::wstring name = entry.szModule;
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(towlower(c));
        names.insert(name);
    }
    return names;
}

SIZE_T PrivateBytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    // A nonzero PrivateUsage is used as it stands.
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters))
        && counters.PrivateUsage != 0)
        return counters.PrivateUsage;
    // Wine answers 0 for another process: add up its committed private pages.
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    // Regions are walked from address 0, each next start being base plus size. The walk ends when
    // VirtualQueryEx no longer fills the structure.
    for (const BYTE* at = nullptr; VirtualQueryEx(process, at, &region, sizeof(region)) == sizeof(region);
         at = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        // A zero size would query the same address forever.
        if (region.RegionSize == 0)
            break;
    }
    return total;
}

bool CloseHandleInProcess(HANDLE process, DWORD processId, const wchar_t* namePart)
{
    for (USHORT value : HandlesInSystemList(processId)) {
        // The entry's value becomes a handle that is valid inside the other process.
        HANDLE remote = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
        HANDLE local = nullptr;
        // This first copy serves only to read the name. Handles that cannot be copied are skipped.
        if (!DuplicateHandle(process, remote, GetCurrentProcess(), &local, 0, FALSE, DUPLICATE_SAME_ACCESS))
            continue;
        bool match = ObjectName(local).find(namePart) != std::wstring::npos;
        CloseHandle(local);
        if (!match)
            continue;
        // Moved out of the process (Wine wants a target) and closed here.
        HANDLE moved = nullptr;
        // DUPLICATE_CLOSE_SOURCE closes the handle inside the other process. If this fails, no
        // further handle is tried.
        if (!DuplicateHandle(process, remote, GetCurrentProcess(), &moved, 0, FALSE,
                             DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS))
            return false;
        CloseHandle(moved);
        // Only the first matching handle is closed.
        return true;
    }
    return false;
}
