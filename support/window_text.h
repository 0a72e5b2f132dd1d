// What a window of another process shows, read as a user would see it: its
// title, or the text of a control (the sample client's job description).
#pragma once

#include <windows.h>

#include <string>

// The window's text ("" when it does not answer in time).
std::wstring TextOfWindow(HWND window);

// The text of the first child of class childClass ("" when there is none).
std::wstring TextOfChild(HWND parent, const wchar_t* childClass);

// What the sample client (tools/sample-client) shows of its job: the text
// above its pages ("" when no sample client is open).
std::wstring SampleClientShows();

// Waits until the sample client shows the job it received: its path, its
// JobID and its number of pages. *shown gets what it showed last.
bool WaitUntilSampleClientShowsJob(const std::wstring& path, int jobId, size_t pages, DWORD timeoutMs,
                                   std::wstring* shown);
