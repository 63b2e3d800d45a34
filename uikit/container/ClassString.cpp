/*
 * Turns a class string into a CLSID in two steps: the text is first split into an optional library
 * and a class part, then the class part is parsed or looked up. Both steps report trouble as an
 * HRESULT.
 */
#include "ClassString.h"

#include <cwchar>
#include <new>

namespace kinovane {

namespace {
constexpr wchar_t kLocalPrefix[] = L"local@";
constexpr size_t kLocalPrefixLength = 6;
} // namespace

HRESULT SplitClassString(const wchar_t* text, ClassString& parts) noexcept
{
    parts = ClassString{};
    if (!text)
        return E_INVALIDARG;
    // Looks one character past the limit at most, which is enough to tell 1,023 from too long.
    const size_t length = wcsnlen(text, kMaxClassString + 1);
    if (length > kMaxClassString)
        return E_INVALIDARG;
    try {
        std::wstring whole(text, length);
        if (length >= kLocalPrefixLength && _wcsnicmp(text, kLocalPrefix, kLocalPrefixLength) == 0) {
            // The last slash divides, so "local@sub/a.dll/X" gives "sub/a.dll" and "X".
            const size_t slash = whole.rfind(L'/');
            if (slash == std::wstring::npos || slash < kLocalPrefixLength)
                return E_FAIL;
            parts.local = true;
            parts.library = whole.substr(kLocalPrefixLength, slash - kLocalPrefixLength);
            parts.classPart = whole.substr(slash + 1);
        } else {
            parts.classPart = std::move(whole);
        }
        // An exception leaving a noexcept function would end the program, hence the catch.
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ClassIdOf(const std::wstring& classPart, CLSID& clsid) noexcept
{
    clsid = CLSID_NULL;
    if (!classPart.empty() && classPart.front() == L'{')
        return CLSIDFromString(classPart.c_str(), &clsid);
    return CLSIDFromProgID(classPart.c_str(), &clsid);
}

} // namespace kinovane
