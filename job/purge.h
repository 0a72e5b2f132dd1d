// Removes jobs the spooler marks as printed from the printer's queue.
#pragma once

#include <windows.h>
#include <winspool.h>

// The four spooler calls the purge makes. The agent binds them to winspool
// when its first job comes (the spooler's libraries are most of what an agent
// at rest would hold otherwise); tests bind an in-memory queue. While nothing is
// bound the purge does nothing.
struct SpoolerApi {
    decltype(&OpenPrinterW) openPrinter;
    decltype(&EnumJobsW) enumJobs;
    decltype(&SetJobW) setJob;
    decltype(&ClosePrinter) closePrinter;
};

extern SpoolerApi g_spooler;

// Binds g_spooler to winspool.drv of the system folder. The agent calls it
// once, on the main thread at the first print signal, before that signal's
// job thread starts (LoadJobLibraries, agent/event_loop.cpp). False, leaving
// it unbound, if the library or a function is missing.
bool BindSpooler();

constexpr DWORD kPurgePassJobs = 256;

// Every failure is silent.
void PurgePrintedJobs();
