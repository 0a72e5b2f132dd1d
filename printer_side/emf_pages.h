// A job's EMF pages as the printer side writes them: each page is a
// metafile in memory (drawn, or read from a given file) whose bytes go
// through the handle of a file created new, never by a call that opens the
// name itself (CreateEnhMetaFileW with a file name, CopyFileW).
#pragma once

#include <windows.h>

#include <string>

#include "core/scoped.h"

// An enhanced metafile for one scope.
class ScopedEnhMetaFile {
public:
    explicit ScopedEnhMetaFile(HENHMETAFILE metafile = nullptr) : metafile_(metafile) {}
    ~ScopedEnhMetaFile() { Reset(); }
    ScopedEnhMetaFile(const ScopedEnhMetaFile&) = delete;
    ScopedEnhMetaFile& operator=(const ScopedEnhMetaFile&) = delete;

    HENHMETAFILE Get() const { return metafile_; }
    void Reset(HENHMETAFILE metafile = nullptr)
    {
        if (metafile_ != nullptr)
            DeleteEnhMetaFile(metafile_);
        metafile_ = metafile;
    }

private:
    HENHMETAFILE metafile_;
};

// Reads the EMF file at path into *page. Returns ERROR_SUCCESS, the
// system's error, or ERROR_INVALID_DATA when the file is no EMF file.
DWORD ReadEmfPage(const std::wstring& path, ScopedEnhMetaFile* page);

// Creates path new (CreateNewFile) and writes page's bytes into it. On
// success *file holds it open, so that the caller can still discard it
// (DiscardNewFile) if the job fails later; on failure nothing is left.
// Returns ERROR_SUCCESS or the system's error.
DWORD WriteNewPage(const std::wstring& path, HENHMETAFILE page, ScopedHandle* file);
