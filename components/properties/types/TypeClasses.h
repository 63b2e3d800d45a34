// The eighteen property type classes, by keyword.
#pragma once

#include "PropertyTypeClass.h"
#include "Properties_h.h"

namespace kinovane::properties {

extern const TypeClass kTextClass, kBoolClass, kRealClass, kNumberClass, kColorClass, kFontClass, kPictureClass,
    kEnumClass, kDateClass, kPercentClass, kFileClass, kVariantClass, kFlagsClass, kCurrencyClass, kObjectClass,
    kStaticClass, kClsidClass, kInvokeClass;

// A new type of the class whose keyword matches (case ignored), with the
// class's construction defaults: E_FAIL for an unknown keyword or a type
// that cannot be made.
HRESULT CreatePropertyType(const wchar_t* keyword, IQdPropertyType** out) noexcept;

} // namespace kinovane::properties
