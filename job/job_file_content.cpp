// The content checks of the files a job names: the section scan of a job
// description file and the header of an EMF file.
#include "job/job_file_content.h"

#include <string.h>

#include "core/constants.h"
#include "core/ini_lines.h"

namespace {

// Reads up to count bytes from the start of file.
size_t ReadFromStart(HANDLE file, BYTE* bytes, DWORD count)
{
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return 0;
    DWORD total = 0;
    while (total < count) {
        DWORD read = 0;
        if (!ReadFile(file, bytes + total, count - total, &read, nullptr) || read == 0)
            break;
        total += read;
    }
    return total;
}

enum TextEncoding { kEightBit, kUtf16LittleEndian, kUtf16BigEndian };

// The encoding the byte-order mark names, and the mark's length.
TextEncoding DetectEncoding(const BYTE* bytes, size_t count, size_t* markBytes)
{
    *markBytes = 0;
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        *markBytes = 2;
        return kUtf16LittleEndian;
    }
    if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        *markBytes = 2;
        return kUtf16BigEndian;
    }
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        *markBytes = 3;
    return kEightBit;
}

}  // namespace

bool HasJobSection(HANDLE file)
{
    static const wchar_t* const kJobSections[] = {kDocumentSection, kEmfSection, nullptr};
    SectionHeaderScan scan(kJobSections);
    BYTE chunk[4096];
    size_t count = ReadFromStart(file, chunk, sizeof(chunk));
    size_t skip = 0;
    TextEncoding encoding = DetectEncoding(chunk, count, &skip);
    DWORD scanned = 0;
    int pending = -1;  // the first byte of a UTF-16 unit split between chunks
    while (!scan.Found()) {
        if (count == 0) {
            scan.EndOfText();  // the profile functions read a last line without its end too
            break;
        }
        for (size_t i = skip; i < count; ++i) {
            if (encoding == kEightBit) {
                scan.Feed(chunk[i]);
            } else if (pending < 0) {
                pending = chunk[i];
            } else {
                unsigned first = static_cast<unsigned>(pending);
                unsigned second = chunk[i];
                scan.Feed(encoding == kUtf16LittleEndian ? (first | (second << 8U)) : ((first << 8U) | second));
                pending = -1;
            }
        }
        skip = 0;
        scanned += static_cast<DWORD>(count);
        // A line the limit cuts is not judged: its last "]" may lie beyond.
        DWORD read = 0;
        if (scanned >= kSectionScanBytes || !ReadFile(file, chunk, sizeof(chunk), &read, nullptr))
            break;
        count = read;
    }
    return scan.Found();
}

bool IsEmfHeader(const BYTE* bytes, size_t count)
{
    if (count < kEmfHeaderBytes)
        return false;
    DWORD type = 0;
    DWORD signature = 0;
    memcpy(&type, bytes, sizeof(type));
    memcpy(&signature, bytes + 40, sizeof(signature));
    return type == EMR_HEADER && signature == ENHMETA_SIGNATURE;
}

bool BeginsWithEmfHeader(HANDLE file)
{
    BYTE header[kEmfHeaderBytes];
    return IsEmfHeader(header, ReadFromStart(file, header, sizeof(header)));
}
