// Whole registry values for the package's steps (see setup_registry.h).
#include "setup_registry.h"

#include <wchar.h>

#include "core/scoped.h"

RawValue ReadRaw(const wchar_t* path, const wchar_t* name)
{
    RawValue value;
    ScopedRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | kNativeView) != ERROR_SUCCESS)
        return value;
    LSTATUS status = ERROR_MORE_DATA;
    // Up to three tries: if the value grows between the size query and the read, the read returns
    // ERROR_MORE_DATA and the loop asks for the size again; when all three tries fail, exists
    // stays false and the caller sees the value as missing.
    for (int attempt = 0; attempt < 3 && status == ERROR_MORE_DATA; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExW(key.Get(), name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return value;
        value.bytes.resize(size);
        status = RegQueryValueExW(key.Get(), name, nullptr, &value.type, value.bytes.data(), &size);
        // Shrinks the buffer to the bytes actually returned, which can be fewer than were asked
        // for when the value shrank in between.
        value.bytes.resize(size);
    }
    value.exists = status == ERROR_SUCCESS;
    return value;
}

std::wstring ReadText(const wchar_t* path, const wchar_t* name)
{
    RawValue value = ReadRaw(path, name);
    if (!value.exists || value.type != REG_SZ)
        return L"";
    // Two zero bytes are appended so that a REG_SZ stored without its terminator still ends: 6
    // bytes holding "abc" become 8; a null inside the data cuts the text there.
    value.bytes.resize(value.bytes.size() + sizeof(wchar_t), 0);  // terminated however it was stored
    return reinterpret_cast<const wchar_t*>(value.bytes.data());
}

LSTATUS WriteRaw(const wchar_t* path, const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
    HKEY created = nullptr;
    // RegCreateKeyExW also opens the key when it exists, so a write to a present key keeps that
    // key's access list.
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE | kNativeView,
                                     nullptr /* inherits the access list of the key above */, &created, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(created, name, 0, type, data, size);
    RegCloseKey(created);
    return status;
}

LSTATUS WriteRawValue(const wchar_t* path, const wchar_t* name, const RawValue& value)
{
    return WriteRaw(path, name, value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
}

LSTATUS WriteText(const wchar_t* path, const wchar_t* name, const wchar_t* text)
{
    // The size counts the terminator: "abc" gives (3 + 1) * 2 = 8 bytes.
    return WriteRaw(path, name, REG_SZ, reinterpret_cast<const BYTE*>(text),
                    static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}

LSTATUS DeleteValue(const wchar_t* path, const wchar_t* name)
{
    ScopedRegKey key;
    LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, path, KEY_SET_VALUE | kNativeView);
    // A missing key returns the open's error; a missing value returns RegDeleteValueW's error, so
    // only an actual removal reports ERROR_SUCCESS.
    return status == ERROR_SUCCESS ? RegDeleteValueW(key.Get(), name) : status;
}

void DeleteKeyIfEmpty(const wchar_t* path)
{
    ScopedRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | kNativeView) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 0;
    DWORD values = 0;
    LSTATUS status = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                      nullptr, nullptr, nullptr, nullptr);
    key.Close();
    // A failed query, a subkey or a value keeps the key; the delete uses kNativeView so it reaches
    // the same view that was opened.
    if (status == ERROR_SUCCESS && subkeys == 0 && values == 0)
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, kNativeView, 0);
}
