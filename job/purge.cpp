// Removes printed jobs from the queue of the printer "Orsanto", so that they
// do not accumulate.
#include "job/purge.h"

#include <stdlib.h>
#include <wchar.h>

#include "core/constants.h"
#include "core/system_library.h"

// Stays all-null until BindSpooler succeeds; PurgePrintedJobs tests openPrinter for null and
// returns, so the purge does nothing while unbound.
SpoolerApi g_spooler = {};

bool BindSpooler()
{
    HMODULE winspool = LoadSystemLibrary(L"winspool.drv");
    if (winspool == nullptr)
        return false;
    // Filled locally so that g_spooler only ever takes a complete set: if one lookup fails it
    // stays as it was and the library is released.
    SpoolerApi api = {};
    if (!BindFunction(winspool, "OpenPrinterW", &api.openPrinter) || !BindFunction(winspool, "EnumJobsW", &api.enumJobs)
        || !BindFunction(winspool, "SetJobW", &api.setJob)
        || !BindFunction(winspool, "ClosePrinter", &api.closePrinter)) {
        FreeLibrary(winspool);
        return false;
    }
    g_spooler = api;  // the library stays loaded for the agent's life
    return true;
}

void PurgePrintedJobs()
{
    wchar_t printerName[ARRAYSIZE(kPrinterName)];
    wmemcpy(printerName, kPrinterName, ARRAYSIZE(kPrinterName));  // the call wants a writable name
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    if (g_spooler.openPrinter == nullptr || !g_spooler.openPrinter(printerName, &printer, &defaults))
        return;

    DWORD needed = 0;
    DWORD returned = 0;
    // This call has no buffer and only asks for the size in needed. It asks for level-1 records
    // (JOB_INFO_1W) of up to kPurgePassJobs jobs from position 0, so jobs past the first 256 wait
    // for a later pass.
    g_spooler.enumJobs(printer, 0, kPurgePassJobs, 1, nullptr, 0, &needed, &returned);
    BYTE* buffer = needed != 0 ? static_cast<BYTE*>(malloc(needed)) : nullptr;
    if (buffer != nullptr
        && g_spooler.enumJobs(printer, 0, kPurgePassJobs, 1, buffer, needed, &needed, &returned)) {
        const JOB_INFO_1W* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer);
        // The loop ends at the smaller of returned and the records that fit in needed bytes; with
        // 3 returned and 10 fitting it visits 3.
        DWORD fit = needed / sizeof(JOB_INFO_1W);
        for (DWORD i = 0; i < returned && i < fit; ++i) {
            // Only jobs with the printed bit are deleted; queued or printing jobs stay.
            if (jobs[i].Status & JOB_STATUS_PRINTED)
                g_spooler.setJob(printer, jobs[i].JobId, 0, nullptr, JOB_CONTROL_DELETE);
        }
    }
    // Also reached when needed was 0 or malloc failed; free(nullptr) does nothing.
    free(buffer);
    g_spooler.closePrinter(printer);
}
