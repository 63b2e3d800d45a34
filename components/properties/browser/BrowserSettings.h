// The settings of the property browser control with their defaults, and the
// saved state that carries them: the version 100, the settings, the three
// fonts as value records and the edit manager's own stream.
#pragma once

#include "com/ComPtr.h"

#include <ocidl.h>
#include <olectl.h>

#include <array>

namespace kinovane::properties {

// The twelve colours of the rows, in the order of their DISPIDs (6 to 17)
// and of the saved state.
enum RowColor : int {
    kBackColorLabel = 0,
    kTextColorLabel,
    kBackColorValue,
    kTextColorValue,
    kBackColorHierarchy,
    kTextColorHierarchy,
    kSelBackColorLabel,
    kSelTextColorLabel,
    kSelBackColorValue,
    kSelTextColorValue,
    kSelBackColorHierarchy,
    kSelTextColorHierarchy,
    kRowColorCount
};
inline constexpr DISPID kFirstRowColorId = 6;
inline constexpr DISPID kBackColorId = 18;

// Rows, pages and drop-down sizes divide by the row height: a height outside
// this range is refused when it is set or read from a saved state.
inline constexpr LONG kMinItemHeight = 1;
inline constexpr LONG kMaxItemHeight = 1024;
inline constexpr LONG kDefaultItemHeight = 17;
// The modes the browser knows: sorting by none, name, DISPID or type name;
// the variant button never, on Variant types, or on those not named "{...".
// A requested label width is clamped to the list but must be a width at all.
// (Appearance has no range: any value but 0 is the sunken frame.)
inline constexpr SHORT kMaxSortMode = 3;
inline constexpr SHORT kMaxVariantButtonMode = 2;
inline constexpr LONG kMaxLabelWidth = 32767;
inline bool IsSortMode(SHORT mode) noexcept
{
    return mode >= 0 && mode <= kMaxSortMode;
}
inline bool IsVariantButtonMode(SHORT mode) noexcept
{
    return mode >= 0 && mode <= kMaxVariantButtonMode;
}
inline bool IsLabelWidth(LONG width) noexcept
{
    return width >= 0 && width <= kMaxLabelWidth;
}

struct BrowserSettings {
    std::array<OLE_COLOR, kRowColorCount> colors{0x80000005, 0x80000008, 0x80000005, 0x80000008,
                                                 0x80000005, 0x80000008, 0x8000000D, 0x8000000E,
                                                 0x80000005, 0x80000008, 0x8000000D, 0x8000000E};
    OLE_COLOR backColor = 0x80000005;
    OLE_COLOR frameColor = 0x8000000F;
    OLE_COLOR readOnlyColor = 0x80000011;
    LONG itemHeight = kDefaultItemHeight;
    LONG labelWidth = 125;
    LONG descriptionHeight = 35;
    SHORT sortProperties = 1;
    SHORT sortCategories = 1;
    SHORT categorize = -1;
    SHORT showVariantButton = 1;
    SHORT appearance = 0;
};

// The caption font (bold), FontList and FontDesc, in the order of the state.
enum BrowserFont : int { kCaptionFont = 0, kListFont, kDescFont, kFontCount };

struct BrowserFonts {
    std::array<ComPtr<IFontDisp>, kFontCount> fonts;
};

// Writes the state up to and with the three fonts; the caller appends the
// edit manager's stream. The stream's error, or the font's when it cannot
// be saved.
HRESULT WriteBrowserState(IStream* stream, const BrowserSettings& settings, const BrowserFonts& fonts) noexcept;

// What a saved state holds before the edit manager's part: the settings and,
// per font, whether the state names one (a VT_DISPATCH record) and which.
struct LoadedBrowserState {
    BrowserSettings settings;
    std::array<bool, kFontCount> fontGiven{};
    BrowserFonts fonts;
};

// Reads the state up to and with the fonts into `loaded`. E_FAIL for a state
// that ends early or holds a row height out of range or a record the layout
// does not allow; the stream's error when it fails. Nothing outside `loaded`
// changes.
HRESULT ReadBrowserState(IStream* stream, LoadedBrowserState& loaded) noexcept;

} // namespace kinovane::properties
