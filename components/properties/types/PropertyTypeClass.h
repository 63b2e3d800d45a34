// What distinguishes the eighteen property type classes when they are made:
// the keyword, the CLSID, the resource string that names their settings
// category, the starting VarType, GUIType and TextFormat, and the named
// values that their settings offer to a nested browser.
#pragma once

#include <oaidl.h>

#include <span>

namespace kinovane::properties {

// One named value of a setting; every value of these lists is a VT_I2.
struct SettingValue {
    const wchar_t* text;
    SHORT value;
};

struct SettingValues {
    DISPID id;
    std::span<const SettingValue> values;
};

struct TypeClass {
    const wchar_t* keyword;
    const CLSID* clsid;
    UINT categoryTitle;
    VARTYPE varType;
    LONG guiType;
    const wchar_t* textFormat; // null for none
    std::span<const SettingValues> settingValues;
};

// The GUIType bits: which editing aids a row of the type gets.
inline constexpr LONG kGuiDropDown = 1;
inline constexpr LONG kGuiPopup = 2;
inline constexpr LONG kGuiSpin = 4;
inline constexpr LONG kGuiEditBox = 8;
inline constexpr LONG kGuiHorizontalSpin = 16;

// The DISPIDs of the settings every type has.
inline constexpr DISPID kTypeNameId = -800;
inline constexpr DISPID kBaseClassId = 1000;
inline constexpr DISPID kGuiTypeId = 1001;
inline constexpr DISPID kTextFormatId = 1002;
inline constexpr DISPID kVarTypeId = 1015;
inline constexpr DISPID kFormatObjectId = 1020;

// The resource string of the category of the settings every type has.
inline constexpr UINT kDataTypeCategoryTitle = 170;

} // namespace kinovane::properties
