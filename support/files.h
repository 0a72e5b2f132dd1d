// Files and folders of tests, benchmarks and test programs: this program's
// own path, where the built programs lie, fresh test folders and folders
// removed whole, copies of programs, whole files read and written.
#pragma once

#include <windows.h>

#include <string>

// This program's full path, its file name and its folder (where every built
// program lies).
std::wstring OwnPath();
std::wstring OwnFileName();
std::wstring BinDir();

// A fresh, empty folder C:\orsanto-tests\<name> (removed first if present).
std::wstring MakeTestFolder(const std::wstring& name);
// Removes the folder and everything in it; nothing when it is not there.
void DeleteFolderTree(const std::wstring& path);

// Copies a built program (file name in BinDir) into folder, under asName
// when one is given; false when it could not be copied.
bool CopyProgram(const std::wstring& folder, const std::wstring& fileName, const std::wstring& asName = L"");

bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool WriteFileText(const std::wstring& path, const std::wstring& text);  // UTF-16LE with byte-order mark
// Everything in the file ("" when it cannot be read); others may be writing it.
std::string ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Waits until the file is gone (deleted by another process); false on time-out.
bool WaitForDeletion(const std::wstring& path, DWORD timeoutMs = 10000);
