// What a job or page path names, judged by its text alone: one table for the
// agent's ClassifyPathText (tests/job) and the client header's
// OrsantoIsLocalDrivePath (tests/tools), which says yes exactly where the
// agent says kLocalDrivePath. Only a full path on a local drive names a job
// file or a page; NT forms reach pipes, devices and other hosts.
#pragma once

#include <windows.h>

#include "job/job_file.h"

struct PathCase {
    const wchar_t* path;
    PathForm form;
};

inline constexpr PathCase kPathCases[] = {
    {L"C:\\Jobs\\job.ini", kLocalDrivePath},
    {L"c:/Jobs/job.ini", kLocalDrivePath},
    {L"\\\\?\\C:\\Jobs\\job.ini", kLocalDrivePath},
    {L"\\??\\C:\\Jobs\\job.ini", kLocalDrivePath},
    {L"C:\\Jobs\\..\\Spool\\job.ini", kLocalDrivePath},  // resolved by the system
    {L"C:\\Jobs\\console.ini", kLocalDrivePath},
    {L"C:\\Jobs\\com10.ini", kLocalDrivePath},
    {L"C:\\Jobs\\LPT", kLocalDrivePath},
    {L"C:\\", kLocalDrivePath},
    // Other hosts.
    {L"\\\\printhost\\spool\\job.ini", kRemotePath},
    {L"//printhost/spool/job.ini", kRemotePath},
    {L"\\/printhost\\spool\\job.ini", kRemotePath},
    {L"\\\\?\\UNC\\printhost\\spool\\job.ini", kRemotePath},
    {L"\\??\\UNC\\printhost\\spool\\job.ini", kRemotePath},
    {L"\\??\\unc\\printhost\\spool\\job.ini", kRemotePath},
    {L"\\\\?\\unc\\printhost\\spool\\job.ini", kRemotePath},
    // Pipes, devices, volumes and the object namespace.
    {L"\\\\.\\UNC\\printhost\\spool\\job.ini", kNotADrivePath},
    {L"\\\\.\\pipe\\job", kNotADrivePath},
    {L"\\\\?\\pipe\\job", kNotADrivePath},
    {L"\\??\\pipe\\job", kNotADrivePath},
    {L"//./pipe/job", kNotADrivePath},
    {L"//?/C:/Jobs/job.ini", kNotADrivePath},
    {L"\\\\?", kNotADrivePath},
    {L"\\\\.\\C:\\Jobs\\job.ini", kNotADrivePath},
    {L"\\??\\GLOBALROOT\\Device\\Mup\\printhost\\spool\\job.ini", kNotADrivePath},
    {L"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\job", kNotADrivePath},
    {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\job.ini", kNotADrivePath},
    {L"\\\\?\\", kNotADrivePath},
    {L"\\??\\", kNotADrivePath},
    {L"\\\\?\\C:", kNotADrivePath},
    {L"\\??\\C:/Jobs/job.ini", kNotADrivePath},  // no slashes for backslashes in NT form
    {L"NUL", kNotADrivePath},
    {L"CONIN$", kNotADrivePath},
    {L"C:\\Jobs\\nul", kNotADrivePath},
    {L"C:\\Jobs\\NUL.ini", kNotADrivePath},
    {L"C:\\Jobs\\com1.ini", kNotADrivePath},
    {L"C:\\Jobs\\COM\u00B9.emf", kNotADrivePath},
    {L"C:\\Jobs\\LPT9", kNotADrivePath},
    {L"C:\\Jobs\\aux .ini", kNotADrivePath},
    {L"C:\\Jobs\\conout$", kNotADrivePath},
    {L"\\\\?\\C:\\Jobs\\nul.emf", kNotADrivePath},
    {L"C:\\Jobs\\job.ini:hidden", kNotADrivePath},
    {L"\\??\\C:\\Jobs\\job.emf:hidden", kNotADrivePath},
    {L"\\??\\C:\\..\\job.ini", kNotADrivePath},  // not resolved in NT form
    {L"\\\\?\\C:\\Jobs\\.\\job.ini", kNotADrivePath},
    {L"\\??\\C:job.ini", kNotADrivePath},
    // Relative: the agent's own current folder is no job folder.
    {L"Jobs\\job.ini", kNotADrivePath},
    {L"\\Jobs\\job.ini", kNotADrivePath},
    {L"C:job.ini", kNotADrivePath},
    {L"C:", kNotADrivePath},
    {L"1:\\Jobs\\job.ini", kNotADrivePath},
    {L"", kNotADrivePath},
};

// A drive the system reports as remote is another host, however its path is
// written. scripts/test.sh maps N: as a network drive in the test prefix;
// these cases hold only where GetDriveTypeW(L"N:\\") is DRIVE_REMOTE.
constexpr wchar_t kMappedNetworkDrive[] = L"N:\\";
inline constexpr PathCase kMappedNetworkDriveCases[] = {
    {L"N:\\spool\\job.ini", kRemotePath},
    {L"n:/spool/job.ini", kRemotePath},
    {L"\\\\?\\N:\\spool\\job.ini", kRemotePath},
    {L"\\??\\N:\\spool\\page1.emf", kRemotePath},
};
