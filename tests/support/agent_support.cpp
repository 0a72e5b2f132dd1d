// What tests and benchmarks both need around the real agent; see
// agent_support.h.
#include "agent_support.h"

#include <vector>

// Relative to HKEY_LOCAL_MACHINE: every Main helper below opens it there, and DeleteMainKey
// removes it with everything under it.
const wchar_t kTestMainKey[] = L"Software\\Orsanto";
// Not under the main key, so DeleteMainKey leaves policy values in place and DeletePolicyKey
// leaves the main settings in place.
const wchar_t kTestPolicyKey[] = L"Software\\Policies\\Orsanto";

namespace {

// Creates the key if it is missing, so any write after DeleteMainKey brings the key back; gives
// nullptr on any failure, and the caller must close a key it gets.
HKEY OpenMainKey(REGSAM access)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestMainKey, 0, nullptr, 0, access, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// One entry of the system's handle list (information class 16).
struct SystemHandleEntry {
    // Only 16 bits of a process id; the count below compares against the id cut to 16 bits the
    // same way.
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handle;
    // This pointer-sized field sets the entry's alignment and size, and the array is walked with
    // that stride, so the field order and types must stay as they are.
    PVOID object;
    ULONG grantedAccess;
};

// Counts the process's handles in the system's handle list; Wine answers
// GetProcessHandleCount with 0 but keeps that list.
DWORD CountHandlesInSystemList(DWORD processId)
{
    using QueryFunction = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    // Looked up at run time; where it cannot be found the count is 0, which HandleCount then
    // returns as it is.
    auto query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr)
        return 0;
    // Starts at 64 KiB and grows on each "does not fit" answer for at most ten tries; any other
    // failure, or ten misses in a row, gives 0.
    std::vector<BYTE> buffer(1 << 16);
    for (int attempt = 0; attempt < 10; ++attempt) {
        ULONG needed = 0;
        LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<LONG>(0xC0000004)) {  // the list does not fit yet
            // Takes the reported size plus 4096 bytes of room for entries added before the next
            // call; where the reported size is no bigger than the buffer, doubles instead, e.g.
            // 65536 to 131072.
            buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
            continue;
        }
        if (status != 0)
            return 0;
        // The list starts with its entry count, padded to pointer size, so the entries begin at
        // sizeof(ULONG_PTR): offset 8 in a 64-bit build, 4 in a 32-bit one.
        ULONG entries = *reinterpret_cast<ULONG*>(buffer.data());
        const auto* entry = reinterpret_cast<const SystemHandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
        DWORD count = 0;
        for (ULONG i = 0; i < entries; ++i)
            count += entry[i].processId == static_cast<USHORT>(processId);
        return count;
    }
    return 0;
}

}  // namespace

// ---- Registry --------------------------------------------------------------

void DeleteRegistryTree(HKEY root, const wchar_t* path)
{
    // Both results are ignored, so a key that is already gone is no failure; RegDeleteKeyW removes
    // the key itself if it is still there after its tree.
    RegDeleteTreeW(root, path);
    RegDeleteKeyW(root, path);
}

void DeleteMainKey()
{
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kTestMainKey);
}

bool ResetMainKey()
{
    DeleteMainKey();
    // Full access is asked only so the key gets created; the handle is closed at once, and the
    // key's presence is the whole result.
    HKEY key = OpenMainKey(KEY_ALL_ACCESS);
    if (key == nullptr)
        return false;
    RegCloseKey(key);
    return true;
}

bool SetMainRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = OpenMainKey(KEY_SET_VALUE);
    if (key == nullptr)
        return false;
    // Type and size go through as given, with no check that they match, so a test can store a
    // string where a number is read, as the check test does.
    LSTATUS status = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool SetMainDword(const wchar_t* name, DWORD value)
{
    return SetMainRaw(name, REG_DWORD, &value, sizeof(value));
}

bool SetMainString(const wchar_t* name, const std::wstring& value)
{
    // The size is in bytes and counts the terminating NUL: "abc" gives (3 + 1) * 2 = 8.
    return SetMainRaw(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool MainValueExists(const wchar_t* name)
{
    HKEY key = nullptr;
    // Opens without creating, so asking never brings back a deleted key; a missing key or a
    // missing value both give false.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTestMainKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool SetRegistryString(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    // Creates every missing key along path, under any root, before setting the value.
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool SetRegistryDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LSTATUS status = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void DeletePolicyKey()
{
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kTestPolicyKey);
}

// Goes through SetRegistryDword, which creates the policy key if needed, so one value set after
// DeletePolicyKey brings the key back.
bool SetPolicyDword(const wchar_t* name, DWORD value)
{
    return SetRegistryDword(HKEY_LOCAL_MACHINE, kTestPolicyKey, name, value);
}

bool SetPolicyString(const wchar_t* name, const std::wstring& value)
{
    return SetRegistryString(HKEY_LOCAL_MACHINE, kTestPolicyKey, name, value);
}

// ---- Files -------------------------------------------------------------------

std::wstring BinDir()
{
    wchar_t path[MAX_PATH];
    // A failed call gives n = 0 and an empty result; the folder is everything before the last
    // backslash, e.g. C:\bin\t.exe gives C:\bin, and a path with no backslash comes back whole.
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L'\\'));
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS replaces a file already at the name, unlike the printer side's writers; share
    // mode 0 keeps other opens out while it writes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as a failure.
    return ok && written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    // Sharing read, write and delete lets it read a file that another writer still holds open,
    // such as a record file being appended to.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD read = 0;
    // ReadFile succeeds with 0 bytes at the end of the file, which ends the loop; a missing file
    // gives an empty string, so an empty result does not tell absence from an empty file.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ---- Events ------------------------------------------------------------------

std::wstring UserName()
{
    // Room for 64 characters including the NUL; a longer name or any other failure gives an empty
    // name rather than an error.
    wchar_t user[64];
    DWORD size = 64;
    if (!GetUserNameW(user, &size))
        user[0] = L'\0';
    return user;
}

std::wstring PersonalEventName()
{
    DWORD session = 0;
    // On failure session stays 0, so the name ends in SESSION0.
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"Global\\" + UserName() + L"_Orsanto_printevent_SESSION" + std::to_wstring(session);
}

bool EventExists(const std::wstring& name)
{
    // The open only shows whether the event exists; a refused open also reads as absent.
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (event == nullptr)
        return false;
    CloseHandle(event);
    return true;
}

bool SignalEvent(const std::wstring& name)
{
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (event == nullptr)
        return false;
    BOOL ok = SetEvent(event);
    CloseHandle(event);
    return ok != FALSE;
}

// ---- Processes ---------------------------------------------------------------

DWORD HandleCount(HANDLE process, DWORD processId)
{
    DWORD count = 0;
    // Falls back to the system list when the call fails or reports 0; a process that truly has no
    // handles lands there too, and 0 comes back if the list finds none.
    if (!GetProcessHandleCount(process, &count) || count == 0)
        count = CountHandlesInSystemList(processId);
    return count;
}
