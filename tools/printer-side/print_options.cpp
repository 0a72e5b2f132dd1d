// orsanto-print's command line (see print_options.h).
#include "print_options.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "console.h"
#include "core/scoped.h"
#include "printer_side/emf_pages.h"

namespace {

// Printed whole to stdout by --help. Its exit-code list follows the ExitCode values 0 to 6 in
// print_options.h.
const wchar_t kUsage[] =
    L"usage: orsanto-print [options] [page.emf ...]\n"
    L"\n"
    L"Prints to the Orsanto agent as the printer side does: writes the job's\n"
    L"EMF pages and job description file, stores the file's path under\n"
    L"HKLM\\Software\\Orsanto and signals the agent's event.\n"
    L"\n"
    L"  --kind personal|shared|system  hand-off value: the user's name (default),\n"
    L"                                 \"Shared\", or \"SYSTEM\" (signals the personal event)\n"
    L"  --legacy            legacy naming: value \"Print Job\", session-local events\n"
    L"  --user NAME         user of a personal job (default: this account)\n"
    L"  --session N         Windows session of the personal event (default: this one)\n"
    L"  --pages N           pages to draw when no EMF files are given (default 2)\n"
    L"  --jobs N            number of jobs (default 1)\n"
    L"  --pace MS           pause between jobs in milliseconds (default 0)\n"
    L"  --job-id N          JobID of the first job (default 1)\n"
    L"  --folder DIR        folder for the job files (default: as SYSTEM\n"
    L"                      %ProgramData%\\Orsanto\\Jobs, otherwise orsanto-jobs in the\n"
    L"                      account's temporary folder); a missing one is created\n"
    L"  --no-wait           do not wait until the agent has taken each hand-off value\n"
    L"  --timeout MS        how long to wait for that (default 10000)\n"
    L"  --stop-agent        signal the kill event instead: every agent ends\n"
    L"  --help              this text\n"
    L"\n"
    L"The job folder is refused when an account other than this one, SYSTEM and\n"
    L"Administrators may write it, or when it is a file or a link. Pages and job\n"
    L"files are created new under random names; given EMF files are written into\n"
    L"the job folder as new files, so the job owns its pages.\n"
    L"Exit codes: 0 done, 1 bad usage, 2 no agent waits for this user and session,\n"
    L"3 the registry key cannot be written, 4 a file or the job folder cannot be\n"
    L"written or a path is too long for the agent, 5 the agent did not take a\n"
    L"hand-off value in time, 6 the job folder is refused.\n";

// Accepts only base-10 text that wcstol reads to its end and that is at least minimum. An empty
// string fails because end stays at text, "12x" fails on the trailing character, and "-1" fails a
// minimum of 0.
bool ParseNumber(const wchar_t* text, long minimum, long* value)
{
    wchar_t* end = nullptr;
    long n = wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || n < minimum)
        return false;
    *value = n;
    return true;
}

}  // namespace

// Walks argv from index 1 in order, so later options override earlier ones and bare arguments give
// the page order. When an option's value is missing or rejected, the else-if chain falls through
// to the last branch. For example, "--pages 0" fails the minimum of 1 and ends as "bad option or
// value: --pages".
int ParseOptions(int argc, wchar_t** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        // Moves i past the value so the loop does not read it again as an argument. Returns false,
        // leaving i unchanged, when the option is the last argument.
        auto next = [&](const wchar_t** value) {
            if (i + 1 >= argc)
                return false;
            *value = argv[++i];
            return true;
        };
        const wchar_t* value = nullptr;
        long n = 0;
        // Ends the process at once with kExitOk, so arguments after it are never examined.
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            fputws(kUsage, stdout);
            exit(kExitOk);
        } else if (arg == L"--kind" && next(&value)) {
            std::wstring kind = value;
            if (kind == L"personal")
                options->kind = kPersonalJob;
            else if (kind == L"shared")
                options->kind = kSharedJob;
            else if (kind == L"system")
                options->kind = kSystemJob;
            else
                return Fail(kExitUsage, L"--kind takes personal, shared or system, not \"%ls\"", value);
        } else if (arg == L"--legacy") {
            options->legacy = true;
        } else if (arg == L"--user" && next(&value)) {
            options->user = value;
        } else if (arg == L"--session" && next(&value) && ParseNumber(value, 0, &n)) {
            options->session = static_cast<DWORD>(n);
            options->sessionGiven = true;
        } else if (arg == L"--pages" && next(&value) && ParseNumber(value, 1, &n) && n <= 1000) {
            options->pages = static_cast<int>(n);
        } else if (arg == L"--jobs" && next(&value) && ParseNumber(value, 1, &n)) {
            options->jobs = static_cast<int>(n);
        } else if (arg == L"--pace" && next(&value) && ParseNumber(value, 0, &n)) {
            options->paceMs = static_cast<DWORD>(n);
        } else if (arg == L"--job-id" && next(&value) && ParseNumber(value, 0, &n)) {
            options->firstJobId = static_cast<int>(n);
        } else if (arg == L"--folder" && next(&value)) {
            options->folder = value;
        } else if (arg == L"--stop-agent") {
            options->stopAgent = true;
        } else if (arg == L"--no-wait") {
            // With wait false, PrintJob skips both waits for the agent to take the hand-off value,
            // before and after writing a job.
            options->wait = false;
        } else if (arg == L"--timeout" && next(&value) && ParseNumber(value, 0, &n)) {
            options->timeoutMs = static_cast<DWORD>(n);
        } else if (!arg.empty() && arg[0] != L'-') {
            if (GetFileAttributesW(arg.c_str()) == INVALID_FILE_ATTRIBUTES)
                return Fail(kExitUsage, L"EMF file not found: %ls", arg.c_str());
            // The file is read once here only to reject a bad EMF as a usage error before any job
            // is written. The handle is released at the end of this branch, only the path is kept,
            // and WriteJob reads the file again.
            ScopedEnhMetaFile page;
            if (DWORD error = ReadEmfPage(arg, &page))
                return Fail(kExitUsage, L"not an EMF file: %ls (%ls)", arg.c_str(), DescribeError(error).c_str());
            options->emfFiles.push_back(arg);
        } else {
            return Fail(kExitUsage, L"bad option or value: %ls (see --help)", arg.c_str());
        }
    }
    return kExitOk;
}
