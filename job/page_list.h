// The job's pages as its job description file lists them ("EMF": "Count",
// "File0".."FileN-1"): read in one pass through the profile functions, at
// most kMaxJobPages entries, each entry as GetPrivateProfileStringW reads it.
#pragma once

#include <windows.h>

#include <memory>

#include "core/constants.h"

struct PageList {
    int count;         // entries named by "Count", at most kMaxJobPages; 0 when none
    bool overLimit;    // "Count", or the section, is beyond kMaxJobPages entries
    std::unique_ptr<wchar_t[]> section;      // the section's text, which pages point into
    std::unique_ptr<const wchar_t*[]> pages; // count entries; null where "File<n>" is missing
};

// Reads the list of jobPath; false when memory for it cannot be had.
bool ReadPageList(const wchar_t* jobPath, PageList* list);

// Entry n, or null when it is missing or empty.
const wchar_t* PageAt(const PageList& list, int n);
