/*
 * Converts text to code-page bytes and back, each time with one system call that measures and a
 * second that writes. Lengths are passed explicitly, so the input needs no terminator and embedded
 * nulls are kept. On failure ToCodePage leaves its output empty, while FromCodePage leaves its
 * output untouched.
 */
#include "AnsiText.h"

#include <climits>
#include <new>

namespace kinovane::datatypes {

HRESULT ToCodePage(std::wstring_view text, UINT codePage, std::string& bytes) noexcept
{
    bytes.clear();
    // The system call rejects a length of zero, so empty text is answered before it.
    if (text.empty())
        return S_OK;
    // The system call takes its length as an int; a larger size would be cut by the cast.
    if (text.size() > INT_MAX)
        return E_FAIL;
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return E_FAIL;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), size, nullptr, nullptr) != size) {
        bytes.clear();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT FromCodePage(std::string_view bytes, UINT codePage, BSTR& result) noexcept
{
    if (bytes.empty()) {
        result = nullptr;
        return S_OK;
    }
    if (bytes.size() > INT_MAX)
        return E_FAIL;
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0)
        return E_FAIL;
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(size));
    if (!text)
        return E_OUTOFMEMORY;
    if (MultiByteToWideChar(codePage, 0, bytes.data(), length, text, size) != size) {
        SysFreeString(text);
        return E_FAIL;
    }
    result = text;
    return S_OK;
}

} // namespace kinovane::datatypes
