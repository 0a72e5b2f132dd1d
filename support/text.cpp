// Text of records, traces and expectations; see text.h.
#include "support/text.h"

#include "core/constants.h"

std::string Utf8(const std::wstring& text)
{
    // An empty text returns early because WideCharToMultiByte fails on a length of 0.
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    // The size is 0 on failure, never negative.
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                            nullptr);
    return bytes;
}

std::wstring FromUtf8(const std::string& bytes)
{
    // The same early return as Utf8. Bytes that are not valid UTF-8 still convert, with U+FFFD in
    // their place, since no MB_ERR_INVALID_CHARS flag is given.
    if (bytes.empty())
        return std::wstring();
    int chars = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(chars > 0 ? static_cast<size_t>(chars) : 0, L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], chars);
    return text;
}

std::string AnsiText(const std::wstring& text)
{
    // With a UTF-8 code page every text has a form, and the flags below are
    // not allowed.
    bool utf8 = GetACP() == CP_UTF8;
    DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    // A length of -1 converts through the terminating NUL, so size counts it. usedDefault turns
    // true when a character had no form and took the default character, which WC_NO_BEST_FIT_CHARS
    // forces in place of a look-alike.
    int size = WideCharToMultiByte(CP_ACP, flags, text.c_str(), -1, nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
    if (size <= 0 || usedDefault)
        return "";
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.c_str(), -1, &ansi[0], size, nullptr, nullptr);
    ansi.resize(static_cast<size_t>(size) - 1);  // without the NUL
    return ansi;
}

std::string Hex(const void* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // The high half comes first: the byte 0x3c gives "3c".
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

std::string Hex(const std::string& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

std::string Field(const std::string& line, const std::string& name)
{
    // The leading space keeps "id" from matching inside "jobid=". It also means a field at the
    // very start of the line, with no space before it, is not found.
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    // Skips the space, the name and '='. For "job id=7 pages=2" and "id", at goes from 3 to 7, and
    // the value ends at the space at 8, giving "7". A last field runs to the line's end, because
    // npos - at exceeds what remains.
    at += name.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator)
{
    std::vector<std::wstring> parts;
    size_t at = 0;
    for (;;) {
        size_t next = text.find(separator, at);
        // An empty text gives one empty part; "a\t\tb" split on a tab gives "a", "" and "b".
        parts.push_back(text.substr(at, next == std::wstring::npos ? std::wstring::npos : next - at));
        if (next == std::wstring::npos)
            return parts;
        at = next + separator.size();
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    // Only text followed by LF enters the loop, so an unfinished last line is dropped.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::wstring SystemErrorText(DWORD code)
{
    wchar_t text[kSystemErrorChars] = L"";
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, ARRAYSIZE(text), nullptr) == 0)
        text[0] = L'\0';
    return text;
}
