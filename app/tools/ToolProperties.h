// What the property browser asks of a built-in tool beside its dual
// interface: the categories its settings are grouped under, the named values
// of the settings that offer a list, and which editor a setting needs.
#pragma once

#include "CategorizeProperties.h"
#include "PropertyChoices.h"

#include <ocidl.h>

#include <span>

namespace kinovane {

// A category of a tool's settings. Its number is also the ID of its name in
// the program's string table; the default category takes every setting that
// no category lists.
struct ToolCategory {
    PROPCAT category;
    bool isDefault;
    std::span<const DISPID> members;
};

// The category that lists the setting, else the default one; the output is
// left as it was when the table has neither.
HRESULT MapToolCategory(std::span<const ToolCategory> table, DISPID id, PROPCAT* category) noexcept;
// The category's name from the program's string table, or the default
// category's name for a category the table does not hold.
HRESULT ToolCategoryName(std::span<const ToolCategory> table, PROPCAT category, BSTR* name) noexcept;

// The named values of one setting, handed out as `type`.
struct ToolValueList {
    DISPID id;
    VARTYPE type;
    PropertyChoices values;
};

// The name of the setting's current value, read through the tool's IDispatch
// (E_FAIL when that fails): integers compare as unsigned 32-bit numbers.
// E_INVALIDARG when the setting has no list or its value no name.
HRESULT ToolDisplayString(IDispatch* tool, std::span<const ToolValueList> lists, DISPID id, BSTR* text) noexcept;
HRESULT ToolPredefinedStrings(std::span<const ToolValueList> lists, DISPID id, CALPOLESTR* strings,
                              CADWORD* cookies) noexcept;
HRESULT ToolPredefinedValue(std::span<const ToolValueList> lists, DISPID id, DWORD cookie, VARIANT* value) noexcept;

// The editor a setting needs, by its name in any case: "VirtualKey" for
// "Key", the tool's own answers, else no type (a null string and S_OK).
struct ToolDataType {
    const wchar_t* property;
    const wchar_t* type;
};
HRESULT ToolDataTypeOf(std::span<const ToolDataType> answers, BSTR property, BSTR* type) noexcept;

} // namespace kinovane
