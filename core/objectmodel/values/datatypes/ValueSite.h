// What the value conversions of the data types need from the tree around one
// value: the property's flags, limits and enumeration, the data-type object's
// own captions and the lookups of referenced objects. The tree objects derive
// from ValueSite and answer over the tree; the defaults describe a call made
// without property, enumeration or root, so each caller overrides only what it
// has.
#pragma once

#include "Kinovane_h.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kinovane {

// Property flags that the numeric data types read.
inline constexpr DWORD kPropFlagUseMin = 16;
inline constexpr DWORD kPropFlagUseMax = 32;

// The user's settings that decide texts where the data types follow them: the
// locale of the system's variant conversions and the code page of ANSI texts.
struct TextConventions {
    LCID locale = LOCALE_USER_DEFAULT;
    UINT codePage = CP_ACP;
};

// The PropFlags of the property, parameter or return value and its MinValue
// and MaxValue texts (none where the property holds a null text).
struct ValueLimits {
    DWORD propFlags = 0;
    std::optional<std::wstring> minValue;
    std::optional<std::wstring> maxValue;
};

// One EnumVal of an enumeration list. value is none when the entry's Value is
// not a 32-bit integer: such an entry can be named but never matches a value.
struct EnumEntry {
    std::wstring name;
    std::optional<int32_t> value;
};

// Overrides may throw std::bad_alloc; the conversions turn it into
// E_OUTOFMEMORY.
class ValueSite {
public:
    virtual ~ValueSite() = default;

    virtual TextConventions Conventions() { return {}; }

    // Whether the call names a property (parameter, return value).
    virtual bool HasProperty() { return false; }
    virtual ValueLimits Limits() { return {}; }

    // The EnumVal children of the property's enumeration list, in list order,
    // read in one go under the object-tree lock. E_INVALIDARG without a
    // property, E_FAIL when the property names no enumeration.
    virtual HRESULT EnumEntries(std::vector<EnumEntry>& entries);

    // A value of the data-type object itself, read by name (TrueCaption,
    // FalseCaption).
    virtual HRESULT DataTypeValue(const wchar_t* name, VARIANT* value);

    // Lookups of referenced objects; each hands out the found object (a tree
    // object answers IUserObject and IDispatch), or fails.
    // The object at a path, resolved from the object that holds the value.
    virtual HRESULT ObjectByPath(const wchar_t* path, IUnknown** found);
    // The object with an ID in the data type's own root.
    virtual HRESULT ObjectById(DWORD id, IUnknown** found);
    // The object that a stream's object ID stands for: through the root's
    // mapping table during a merge, else by ID.
    virtual HRESULT ObjectByStreamId(DWORD id, IUnknown** found);

    // The absolute path and the ID of a referenced object; E_FAIL for anything
    // that is not an object of a tree. By default through IUserObject.
    virtual HRESULT PathOf(IUnknown* object, BSTR* path);
    virtual HRESULT IdOf(IUnknown* object, DWORD* id);
};

} // namespace kinovane
