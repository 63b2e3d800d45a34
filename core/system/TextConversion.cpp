/*
 * Converts texts between UTF-16 and the bytes of a code page. Where the page allows it, plain
 * ASCII is copied character by character; other texts take two system calls, the first to measure
 * the result and the second to fill a buffer of that size. Functions returning strings answer a
 * refused text with an empty one, while those returning an HRESULT report the failure. Lengths are
 * passed explicitly, so nulls inside a text are converted like other characters.
 */
#include "TextConversion.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <new>

namespace kinovane {

namespace {

// The system takes lengths as int; longer texts are refused as a whole.
bool FitsInt(std::size_t length) noexcept
{
    return length <= std::size_t(INT_MAX);
}

// Every ANSI code page keeps the characters below 0x80 as the same single
// bytes: such texts (most names) are copied without asking the system,
// which costs two conversion calls per text.
template <typename From>
bool IsAscii(From text) noexcept
{
    // Where char is signed, the byte 0xE9 is negative and becomes 0xFFFFFFE9 as unsigned, so it
    // still fails the test.
    return std::all_of(text.begin(), text.end(), [](auto c) { return unsigned(c) < 0x80u; });
}

// Code pages that keep every character below 0x80 as the same single byte:
// the ANSI code pages, UTF-8 and US-ASCII (not UTF-7 nor the EBCDIC ones).
bool KeepsAscii(UINT codePage) noexcept
{
    switch (codePage) {
    case CP_ACP:
    case CP_UTF8:
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 20127:
        return true;
    default:
        // A page left out of this list only loses the shortcut; one listed wrongly would get wrong
        // bytes.
        return codePage >= 1250 && codePage <= 1258;
    }
}

} // namespace

std::string WideToAnsi(std::wstring_view text)
{
    if (text.empty() || !FitsInt(text.size()))
        return {};
    if (IsAscii(text))
        return std::string(text.begin(), text.end());
    const int length = int(text.size());
    // With no buffer the call only returns the bytes needed. As the length is explicit, no
    // terminator is counted, and the string is sized to the text alone.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string result(std::size_t(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text.data(), length, result.data(), size, nullptr, nullptr) != size)
        return {};
    return result;
}

std::wstring AnsiToWide(std::string_view text)
{
    if (text.empty() || !FitsInt(text.size()))
        return {};
    if (IsAscii(text))
        return std::wstring(text.begin(), text.end());
    const int length = int(text.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring result(std::size_t(size), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), length, result.data(), size) != size)
        return {};
    return result;
}

std::string WideToAnsi(const wchar_t* text)
{
    return text ? WideToAnsi(std::wstring_view(text)) : std::string();
}

std::wstring AnsiToWide(const char* text)
{
    return text ? AnsiToWide(std::string_view(text)) : std::wstring();
}

std::string BstrToAnsi(BSTR text)
{
    // The stored length is used because a search for the terminator would stop at the first null
    // inside the text.
    return text ? WideToAnsi(std::wstring_view(text, SysStringLen(text))) : std::string();
}

BSTR AnsiToBstr(std::string_view bytes) noexcept
{
    BSTR result = nullptr;
    // No bytes give S_OK with a null pointer, so the pointer is tested as well and "" is allocated
    // below.
    if (FromCodePage(bytes, CP_ACP, result) == S_OK && result)
        return result;
    return SysAllocString(L"");
}

std::size_t AnsiToWide(std::string_view text, wchar_t* buffer, std::size_t capacity) noexcept
{
    if (!buffer || capacity == 0)
        return 0;
    std::size_t stored = 0;
    if (IsAscii(text)) {
        // One place is kept for the terminator: "abcdef" with capacity 4 stores 3 characters and
        // puts the null at index 3.
        stored = std::min(text.size(), capacity - 1);
        std::copy_n(text.begin(), stored, buffer);
        buffer[stored] = L'\0';
        return stored;
    }
    // The function is noexcept, so running out of memory must be caught here; the buffer then
    // holds an empty, terminated text.
    try {
        const std::wstring wide = AnsiToWide(text);
        stored = std::min(wide.size(), capacity - 1);
        wmemcpy(buffer, wide.data(), stored);
    } catch (const std::bad_alloc&) {
        stored = 0;
    }
    buffer[stored] = L'\0';
    return stored;
}

namespace {

// Appends the text in the code page to `bytes` (a std::string or a byte
// vector); a failure leaves them as they were.
template <typename Bytes>
HRESULT AppendInCodePage(std::wstring_view text, UINT codePage, Bytes& bytes) noexcept
{
    if (text.empty())
        return S_OK;
    if (!FitsInt(text.size()))
        return E_FAIL;
    // The old size is both where the new bytes begin and what a failed conversion shrinks back to.
    const std::size_t start = bytes.size();
    const bool ascii = KeepsAscii(codePage) && IsAscii(text);
    const int length = int(text.size());
    // ASCII needs one byte a character, so nothing is measured. The flags stay 0 and the last two
    // arguments null because the system refuses UTF-7 otherwise.
    const int size =
        ascii ? length : WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return E_FAIL;
    try {
        bytes.resize(start + std::size_t(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Taken only after the resize, which may move the storage.
    auto* out = reinterpret_cast<char*>(bytes.data() + start);
    if (ascii) {
        std::copy(text.begin(), text.end(), out);
        return S_OK;
    }
    if (WideCharToMultiByte(codePage, 0, text.data(), length, out, size, nullptr, nullptr) != size) {
        bytes.resize(start);
        return E_FAIL;
    }
    return S_OK;
}

} // namespace

HRESULT ToCodePage(std::wstring_view text, UINT codePage, std::string& bytes) noexcept
{
    // Clearing first means that a failure, which appends nothing, leaves the bytes empty.
    bytes.clear();
    return AppendInCodePage(text, codePage, bytes);
}

HRESULT AppendToCodePage(std::wstring_view text, UINT codePage, std::vector<unsigned char>& bytes) noexcept
{
    return AppendInCodePage(text, codePage, bytes);
}

// `result` is set only on success and its earlier value is overwritten, not freed. The caller
// frees the new BSTR with SysFreeString.
HRESULT FromCodePage(std::string_view bytes, UINT codePage, BSTR& result) noexcept
{
    if (bytes.empty()) {
        result = nullptr;
        return S_OK;
    }
    if (!FitsInt(bytes.size()))
        return E_FAIL;
    if (KeepsAscii(codePage) && IsAscii(bytes)) {
        // Given no source text, this allocates the characters and a terminator after them; the
        // copy below fills in the characters.
        BSTR text = SysAllocStringLen(nullptr, UINT(bytes.size()));
        if (!text)
            return E_OUTOFMEMORY;
        std::copy(bytes.begin(), bytes.end(), text);
        result = text;
        return S_OK;
    }
    const int length = int(bytes.size());
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0)
        return E_FAIL;
    BSTR text = SysAllocStringLen(nullptr, UINT(size));
    if (!text)
        return E_OUTOFMEMORY;
    if (MultiByteToWideChar(codePage, 0, bytes.data(), length, text, size) != size) {
        // The BSTR has not been handed out yet, so it has to be freed here.
        SysFreeString(text);
        return E_FAIL;
    }
    result = text;
    return S_OK;
}

} // namespace kinovane
