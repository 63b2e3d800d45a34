// Small VARIANT and BSTR helpers of the data types.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <string_view>

#include "OleValues.h"

namespace kinovane::datatypes {

// The locale of texts whose form is fixed (decimal numbers of Enum, the text
// payload of stream records): the same on every machine, so that schema files
// and streams read back wherever they were written.
inline constexpr LCID kFixedTextLocale = LOCALE_INVARIANT;

// VariantChangeTypeEx into result, which is written only on success.
HRESULT ChangeType(const VARIANT& source, VARTYPE type, LCID locale, VARIANT& result) noexcept;

// The system's text of a value, written to text only on success.
HRESULT ChangeTypeToText(const VARIANT& value, LCID locale, BSTR& text) noexcept;

// A new BSTR holding text; E_OUTOFMEMORY when it cannot be allocated.
HRESULT AllocText(std::wstring_view text, BSTR& result) noexcept;
HRESULT SetTextResult(std::wstring_view text, VARIANT& result) noexcept;

// A VT_DISPATCH of the object's IDispatch, or the null reference for no
// object; the query's error when the object has no IDispatch.
HRESULT SetDispatchResult(IUnknown* object, VARIANT& result) noexcept;

// Equality of two texts without regard to case, whatever the locale.
bool TextsEqualIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept;

} // namespace kinovane::datatypes
