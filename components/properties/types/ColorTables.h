// The two colour lists the Color type names colours from and the system
// colour list shows: the Windows system colours (values 0x80000000 plus the
// system colour index) and the named web colours (values 0x00RRGGBB). Names
// are the library's string resources; lookups take the first entry in table
// order, so a value shared by two names ("Aqua" and "Cyan") gives the first.
#pragma once

#include "PropertyChoices.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

namespace kinovane::properties {

struct ColorEntry {
    UINT nameId;    // the string resource of the name
    uint32_t value; // system colour value, or 0x00RRGGBB
};

std::span<const ColorEntry> SystemColorTable() noexcept;
std::span<const ColorEntry> NamedColorTable() noexcept;

// The entry's name from the library's resources (empty when missing).
std::wstring ColorEntryName(const ColorEntry& entry);
// The name of the first entry holding the value; false when none does.
bool ColorNameOf(std::span<const ColorEntry> table, uint32_t value, std::wstring& name);
// The value of the first entry whose name equals the text, case ignored in
// the ANSI code page; false when none does.
bool ColorValueOf(std::span<const ColorEntry> table, const wchar_t* text, uint32_t& value);

// Red and blue exchanged, the other bytes kept.
constexpr uint32_t SwapRedBlue(uint32_t value) noexcept
{
    return (value & 0xFF00FF00u) | ((value & 0xFFu) << 16) | ((value >> 16) & 0xFFu);
}

constexpr bool IsSystemColor(uint32_t value) noexcept
{
    return (value & 0xFF000000u) == 0x80000000u;
}

// The byte orders a colour control offers for its RgbFormat, by name.
inline constexpr PropertyChoice kRgbFormatChoices[] = {{L"BGR", 0}, {L"RGB", 1}};

// Between a caller's byte order and the GDI order, both ways: with the
// format 1 ("RGB") a plain colour has red and blue exchanged; a system
// colour and any other format keep the value.
constexpr uint32_t SwapColorOrder(uint32_t value, SHORT rgbFormat) noexcept
{
    return rgbFormat == 1 && !IsSystemColor(value) ? SwapRedBlue(value) : value;
}

// Each of the three low bytes mixed as a + t (b - a), truncated; the top
// byte 0.
uint32_t MixColors(uint32_t a, uint32_t b, double t) noexcept;

// An OLE colour as a GDI colour: system colours in their current value; a
// colour that does not translate as its low 24 bits.
COLORREF TranslatedColor(uint32_t value) noexcept;

} // namespace kinovane::properties
