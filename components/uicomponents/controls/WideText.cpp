/*
 * Converts text between UTF-16 and the ANSI code page in two passes each way: the first call asks
 * for the size, the second fills a buffer of exactly that size.
 */
#include "WideText.h"

#include <windows.h>

#include <algorithm>

namespace kinovane {

std::string ToAnsi(const wchar_t* text, size_t length)
{
    if (!text || length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    // A failed conversion reports size 0, which gives an empty text.
    std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}

std::string ToAnsi(BSTR text)
{
    return text ? ToAnsi(text, SysStringLen(text)) : std::string();
}

BSTR FromAnsi(const char* bytes, size_t count)
{
    // Zero bytes ask for a real, empty BSTR, so null means a failed allocation.
    if (count == 0)
        return SysAllocString(L"");
    const int size = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, static_cast<int>(count), nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(std::max(size, 0)));
    if (out && size > 0)
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, static_cast<int>(count), out, size);
    return out;
}

} // namespace kinovane
