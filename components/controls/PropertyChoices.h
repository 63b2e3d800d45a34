// The named values a property browser offers for an enumerated property of a
// control (IPerPropertyBrowsing). A property's list is a table of names and
// 16-bit values; the cookies handed out are the positions in that table.
#pragma once

#include <ocidl.h>

#include <span>

namespace kinovane {

struct PropertyChoice {
    const wchar_t* name;
    short value;
};
using PropertyChoices = std::span<const PropertyChoice>;

// The edge styles of an Appearance property (DrawEdge's edge flags).
inline constexpr PropertyChoice kEdgeStyleChoices[] = {
    {L"Flat", 0}, {L"Sunken", 10}, {L"Raised", 5}, {L"Thin Sunken", 4}, {L"Thin Raised", 2}};

// The name of `current`: E_INVALIDARG when the list holds no such value.
HRESULT ChoiceDisplayString(PropertyChoices choices, short current, BSTR* text) noexcept;
// Every name with its position as cookie, in task memory the caller frees.
HRESULT ChoiceStrings(PropertyChoices choices, CALPOLESTR* strings, CADWORD* cookies) noexcept;
// The value at a cookie as VT_I2: E_INVALIDARG for a cookie past the list.
HRESULT ChoiceValue(PropertyChoices choices, DWORD cookie, VARIANT* value) noexcept;

} // namespace kinovane
