#include "TextToFloat.h"
#include "NumberGrouping.h"
#include "TextConversion.h"
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// The system conversion takes thousands separators anywhere, so that "1.5"
// would read as 15 where the point groups thousands. Text whose separators do
// not sit where the locale puts them is left to the C form instead.
bool HasLocaleGrouping(const std::wstring& text, LCID locale)
{
    wchar_t thousand[16] = {};
    char grouping[16] = {};
    if (GetLocaleInfoW(locale, LOCALE_STHOUSAND, thousand, 16) == 0 ||
        GetLocaleInfoA(locale, LOCALE_SGROUPING, grouping, 16) == 0)
        return true; // nothing to check against: the conversion decides
    return IsGroupingPlausible(text, thousand, ParseGroupingText(grouping));
}

bool ConvertWithVariant(const char* text, LCID locale, float* result)
{
    std::wstring wide;
    try {
        wide = kinovane::AnsiToWide(text);
        if (wide.empty() || !HasLocaleGrouping(wide, locale))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (source.bstrVal == nullptr)
        return false;
    VARIANT converted;
    VariantInit(&converted);
    HRESULT status = VariantChangeTypeEx(&converted, &source, locale, 0, VT_R4);
    VariantClear(&source);
    if (FAILED(status))
        return false;
    *result = converted.fltVal;
    return true;
}

bool IsCSpace(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

} // namespace

double ParseCNumberPrefix(const char* text) noexcept
{
    if (text == nullptr)
        return 0.0;
    while (IsCSpace(*text))
        ++text;
    // from_chars takes a minus sign but no plus sign; a plus sign before a
    // minus sign is no number at all.
    if (*text == '+') {
        ++text;
        if (*text == '-')
            return 0.0;
    }
    double value = 0.0;
    const char* end = text + std::strlen(text);
    std::from_chars_result parsed = std::from_chars(text, end, value);
    return parsed.ec == std::errc{} ? value : 0.0;
}

float TextToFloatInLocale(const char* text, LCID locale) noexcept
{
    if (text == nullptr)
        return 0.0f;
    float value = 0.0f;
    if (ConvertWithVariant(text, locale, &value))
        return value;
    double parsed = ParseCNumberPrefix(text);
    // Beyond the range of a float the C library gives an infinity; converting
    // such a double to float is not defined, so it is spelt out.
    if (std::fabs(parsed) > std::numeric_limits<float>::max())
        return parsed > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(parsed);
}

float TextToFloat(const char* text) noexcept
{
    return TextToFloatInLocale(text, LOCALE_USER_DEFAULT);
}
