// Whole registry values under HKEY_LOCAL_MACHINE in the native view, as the
// package's steps keep, write, restore and remove them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

constexpr REGSAM kNativeView = KEY_WOW64_64KEY;

struct RawValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// The whole value, whatever its size: a value kept for a rollback must come
// back exactly.
RawValue ReadRaw(const wchar_t* path, const wchar_t* name);

// A REG_SZ value's text; empty when missing or of another type.
std::wstring ReadText(const wchar_t* path, const wchar_t* name);

// Creates path when missing (it inherits the access list of the key above).
LSTATUS WriteRaw(const wchar_t* path, const wchar_t* name, DWORD type, const BYTE* data, DWORD size);
LSTATUS WriteRawValue(const wchar_t* path, const wchar_t* name, const RawValue& value);
LSTATUS WriteText(const wchar_t* path, const wchar_t* name, const wchar_t* text);

// ERROR_SUCCESS when the value was there and is gone.
LSTATUS DeleteValue(const wchar_t* path, const wchar_t* name);

// Deletes path when nothing is left in it (values written by other means
// than the package keep it).
void DeleteKeyIfEmpty(const wchar_t* path);
