// EMF pages written through a handle of a new file; see emf_pages.h.
#include "printer_side/emf_pages.h"

#include <vector>

#include "printer_side/new_files.h"

DWORD ReadEmfPage(const std::wstring& path, ScopedEnhMetaFile* page)
{
    SetLastError(ERROR_SUCCESS);
    page->Reset(GetEnhMetaFileW(path.c_str()));
    if (page->Get() != nullptr)
        return ERROR_SUCCESS;
    // A file that opens but holds no metafile leaves no error of its own.
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_INVALID_DATA;
}

DWORD WriteNewPage(const std::wstring& path, HENHMETAFILE page, ScopedHandle* file)
{
    UINT size = GetEnhMetaFileBits(page, 0, nullptr);
    if (size == 0)
        return ERROR_INVALID_DATA;
    std::vector<BYTE> bytes(size);
    if (GetEnhMetaFileBits(page, size, bytes.data()) != size)
        return ERROR_INVALID_DATA;
    return WriteNewFile(path, bytes.data(), size, file);
}
