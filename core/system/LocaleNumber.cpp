/*
 * Rewrites a plain number text in place by giving GetNumberFormatA a format filled from the
 * locale's own settings. FormatNumberInLocale does the work; FormatLocaleNumber calls it for the
 * user's default locale, and FormatLocaleNumberCopy runs that on a private copy and writes the
 * result back. Nothing is cached, so the settings are read again on each call.
 */
#include "LocaleNumber.h"
#include "NumberGrouping.h"
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kLocaleTextSize = 16;

struct LocaleNumberTexts {
    char leadingZero[kLocaleTextSize];
    char negativeOrder[kLocaleTextSize];
    char grouping[kLocaleTextSize];
    char decimalSeparator[kLocaleTextSize];
    char thousandSeparator[kLocaleTextSize];
};

bool ReadLocaleNumberTexts(LCID locale, LocaleNumberTexts* texts)
{
    struct Field {
        LCTYPE type;
        char* buffer;
    };
    const Field fields[] = {
        {LOCALE_ILZERO, texts->leadingZero},          {LOCALE_INEGNUMBER, texts->negativeOrder},
        {LOCALE_SGROUPING, texts->grouping},          {LOCALE_SDECIMAL, texts->decimalSeparator},
        {LOCALE_STHOUSAND, texts->thousandSeparator},
    };
    for (const Field& field : fields) {
        // GetLocaleInfoA also returns 0 when a setting does not fit its 16 bytes, so no cut text
        // gets into the format.
        if (GetLocaleInfoA(locale, field.type, field.buffer, kLocaleTextSize) == 0)
            return false;
    }
    return true;
}

// Length of the text when it is terminated inside its buffer, else -1.
int TerminatedLength(const char* text, int size)
{
    size_t length = strnlen(text, static_cast<size_t>(size));
    // strnlen returns size when it finds no terminator: "1234" in a buffer of four bytes gives 4,
    // hence -1.
    return length < static_cast<size_t>(size) ? static_cast<int>(length) : -1;
}

} // namespace

bool FormatNumberInLocale(LCID locale, char* text, int size, int fractionalDigits, bool grouped) noexcept
{
    if (text == nullptr || size <= 0 || fractionalDigits < 0)
        return false;
    int length = TerminatedLength(text, size);
    if (length < 0)
        return false;
    LocaleNumberTexts texts;
    if (!ReadLocaleNumberTexts(locale, &texts))
        return false;
    // A format passed to GetNumberFormatA replaces the locale's own as a whole, so each field is
    // filled, though only the digit count and the grouping are the caller's choice. The separator
    // pointers lead into texts, which must outlive the call.
    NUMBERFMTA format{};
    format.NumDigits = static_cast<UINT>(fractionalDigits);
    format.LeadingZero = static_cast<UINT>(std::atoi(texts.leadingZero));
    format.Grouping = grouped ? GroupingFromLocaleText(texts.grouping) : 0;
    format.lpDecimalSep = texts.decimalSeparator;
    format.lpThousandSep = texts.thousandSeparator;
    format.NegativeOrder = static_cast<UINT>(std::atoi(texts.negativeOrder));
    try {
        // Formatted into a separate buffer: input and output must not overlap,
        // and a failed call must leave the caller's text untouched.
        std::string input(text, static_cast<size_t>(length));
        // As large as the caller's buffer, so a result that is too long makes the call fail and
        // the copy back cannot overrun: "1234567.5" with two digits needs 13 bytes in US English
        // and fails with a size of 12.
        std::string output(static_cast<size_t>(size), '\0');
        int written = GetNumberFormatA(locale, 0, input.c_str(), &format, output.data(), size);
        if (written <= 0)
            return false;
        std::memcpy(text, output.data(), static_cast<size_t>(written)); // terminator included
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool FormatLocaleNumber(char* text, int size, int fractionalDigits, bool grouped) noexcept
{
    return FormatNumberInLocale(LOCALE_USER_DEFAULT, text, size, fractionalDigits, grouped);
}

bool FormatLocaleNumberCopy(char* text, int size, int fractionalDigits, bool grouped) noexcept
{
    if (text == nullptr || size <= 0)
        return false;
    // One byte more than the caller's buffer, so the copy is terminated even
    // when the caller's text fills its buffer.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!copy)
        return false;
    size_t length = strnlen(text, static_cast<size_t>(size));
    std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    if (!FormatLocaleNumber(copy.get(), size, fractionalDigits, grouped))
        return false;
    // Takes at most size - 1 characters, which leaves the last byte of the caller's buffer for the
    // terminator.
    size_t resultLength = strnlen(copy.get(), static_cast<size_t>(size) - 1);
    std::memcpy(text, copy.get(), resultLength);
    text[resultLength] = '\0';
    return true;
}
