// The agent's message boxes (caption "Orsanto agent") as a test finds,
// reads and closes them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

HWND FindMessageBox();
std::vector<HWND> MessageBoxes();  // every box of the agent now on the screen
bool WaitForMessageBoxes(size_t count, DWORD timeoutMs = 10000);  // count shown at once
// Waits for a box, returns its text, and closes it with OK.
bool TakeMessageBox(std::wstring* text, DWORD timeoutMs = 10000);
void CloseAllMessageBoxes();
