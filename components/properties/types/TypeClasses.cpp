/*
 * Describes the property types as constant data and creates type objects from keywords. A
 * TypeClass ties a name and class id to a variant type and to the values its settings offer;
 * constructors such as that of CObjectType pass theirs to the base class. CreatePropertyType looks
 * a keyword up in kKeywords and calls the matching Make, which builds the object and checks it
 * before handing it out.
 */
#include "TypeClasses.h"

#include "KindTypes.h"
#include "com/HeldReference.h"

#include <iterator>

namespace kinovane::properties {
namespace {

// The numbers are separate single bits and not in numeric order, so an entry's position says
// nothing about its value.
constexpr SettingValue kGuiTypeValues[] = {
    {L"Drop Down", 1}, {L"Popup", 2}, {L"Spinner", 4}, {L"Horz.Spinner", 16}, {L"EditBox", 8}};
// The numbers in this and the other variant type lists are VARTYPE values: 8 is VT_BSTR, 11
// VT_BOOL, 3 VT_I4, 5 VT_R8, 9 VT_DISPATCH, 19 VT_UI4, 7 VT_DATE, 12 VT_VARIANT and 6 VT_CY.
constexpr SettingValue kTextVarTypes[] = {{L"Text", 8}};
constexpr SettingValue kBoolVarTypes[] = {{L"Text", 8}, {L"Boolean", 11}};
constexpr SettingValue kNumberVarTypes[] = {{L"Text", 8}, {L"Integer", 3}};
constexpr SettingValue kRealVarTypes[] = {{L"Real", 5}, {L"Text", 8}};
constexpr SettingValue kColorVarTypes[] = {
    {L"Integer", 3}, {L"Text", 8}, {L"Dispatch", 9}, {L"Boolean", 11}, {L"Unsigned Integer", 19}};
constexpr SettingValue kDispatchVarTypes[] = {{L"Dispatch", 9}};
constexpr SettingValue kTextOrDispatchVarTypes[] = {{L"Text", 8}, {L"Dispatch", 9}};
constexpr SettingValue kDateVarTypes[] = {{L"Date", 7}, {L"Text", 8}, {L"Dispatch", 9}};
constexpr SettingValue kEnumVarTypes[] = {{L"Unsigned Integer", 19}, {L"Variant", 12}};
constexpr SettingValue kFlagsVarTypes[] = {{L"Unsigned Integer", 19}};
constexpr SettingValue kCurrencyVarTypes[] = {{L"Currency", 6}};
constexpr SettingValue kVariantVarTypes[] = {{L"Variant", 12}};
constexpr SettingValue kInvokeVarTypes[] = {{L"Boolean", 11}};
constexpr SettingValue kBoolDisplays[] = {
    {L"X", 0}, {L"Check", 1}, {L"Drop Down", 2}, {L"Push Button", 3}, {L"Toggle Button", 4}};
constexpr SettingValue kBoolAppearances[] = {{L"Flat", 0}, {L"3D", 1}};
constexpr SettingValue kColorDisplays[] = {{L"Hexadecimal", 0}, {L"RGB", 1}, {L"Decimal", 2}};
constexpr SettingValue kSystemColorChoices[] = {
    {L"No System Colors", 0}, {L"No System Color Names", 1}, {L"Use System Colors", 2}};
constexpr SettingValue kRgbFormats[] = {{L"BGR", 0}, {L"RGB", 1}};
constexpr SettingValue kEnumDisplays[] = {{L"Drop Down", 0}, {L"Radio Buttons", 1}};

// Every list starts with the GUI type and variant type settings, and further pairs follow. The
// preprocessor splits a pair such as {3, kBoolDisplays} at its comma, and __VA_ARGS__ joins the
// pieces again. The ## drops the comma before it when there are no further pairs.
#define KINOVANE_VALUE_LISTS(name, varTypes, ...)                                                                      \
    constexpr SettingValues name[] = {{kGuiTypeId, kGuiTypeValues}, {kVarTypeId, varTypes}, ##__VA_ARGS__};

// In a further pair the number is the id of a setting and the name its choices: for Bool, 3 goes
// with kBoolDisplays and 4 with kBoolAppearances. Ids are per type, as 4 goes with kRgbFormats for
// Color.
KINOVANE_VALUE_LISTS(kTextLists, kTextVarTypes)
KINOVANE_VALUE_LISTS(kBoolLists, kBoolVarTypes, {3, kBoolDisplays}, {4, kBoolAppearances})
KINOVANE_VALUE_LISTS(kNumberLists, kNumberVarTypes)
KINOVANE_VALUE_LISTS(kRealLists, kRealVarTypes)
KINOVANE_VALUE_LISTS(kColorLists, kColorVarTypes, {1, kColorDisplays}, {2, kSystemColorChoices}, {4, kRgbFormats})
KINOVANE_VALUE_LISTS(kDispatchLists, kDispatchVarTypes)
KINOVANE_VALUE_LISTS(kTextOrDispatchLists, kTextOrDispatchVarTypes)
KINOVANE_VALUE_LISTS(kDateLists, kDateVarTypes)
KINOVANE_VALUE_LISTS(kEnumLists, kEnumVarTypes, {1, kEnumDisplays})
KINOVANE_VALUE_LISTS(kFlagsLists, kFlagsVarTypes)
KINOVANE_VALUE_LISTS(kCurrencyLists, kCurrencyVarTypes)
KINOVANE_VALUE_LISTS(kVariantLists, kVariantVarTypes)
KINOVANE_VALUE_LISTS(kInvokeLists, kInvokeVarTypes)

#undef KINOVANE_VALUE_LISTS

} // namespace

// Some classes share a list, so a change to it reaches them all: kTextLists serves Text, Static
// and CLSID, kRealLists Real and Percent, kDispatchLists Font and Picture, kTextOrDispatchLists
// File and ObjectRef.
const TypeClass kTextClass{L"Text", &CLSID_QdPropertyTypeText, 169, VT_BSTR, 8, nullptr, kTextLists};
const TypeClass kBoolClass{L"Bool", &CLSID_QdPropertyTypeBool, 154, VT_BOOL, 0, nullptr, kBoolLists};
const TypeClass kRealClass{L"Real", &CLSID_QdPropertyTypeReal, 168, VT_R8, 12, nullptr, kRealLists};
const TypeClass kNumberClass{L"Number", &CLSID_QdPropertyTypeNumber, 164, VT_I4, 12, nullptr, kNumberLists};
const TypeClass kColorClass{L"Color", &CLSID_QdPropertyTypeColor, 159, VT_UI4, 9, nullptr, kColorLists};
const TypeClass kFontClass{L"Font", &CLSID_QdPropertyTypeFont,   156,           VT_DISPATCH,
                           2,       L"Name=%pName, Size=%pSize", kDispatchLists};
const TypeClass kPictureClass{L"Picture", &CLSID_QdPropertyTypePicture, 167, VT_DISPATCH, 3, L"%pName", kDispatchLists};
const TypeClass kEnumClass{L"Enum", &CLSID_QdPropertyTypeEnum, 155, VT_UI4, 1, L"%pName", kEnumLists};
const TypeClass kDateClass{L"Date", &CLSID_QdPropertyTypeDate, 162, VT_DATE, 1, nullptr, kDateLists};
const TypeClass kPercentClass{L"Percent", &CLSID_QdPropertyTypePercent, 166, VT_R8, 4, nullptr, kRealLists};
const TypeClass kFileClass{L"File", &CLSID_QdPropertyTypeFile, 157, VT_BSTR, 10, nullptr, kTextOrDispatchLists};
const TypeClass kVariantClass{L"Variant", &CLSID_QdPropertyTypeVariant, 160, VT_BSTR, 8, nullptr, kVariantLists};
const TypeClass kFlagsClass{L"Flags", &CLSID_QdPropertyTypeFlags, 163, VT_UI4, 1, nullptr, kFlagsLists};
const TypeClass kCurrencyClass{L"Currency", &CLSID_QdPropertyTypeCurrency, 161, VT_CY, 8, nullptr, kCurrencyLists};
const TypeClass kObjectClass{L"ObjectRef", &CLSID_QdPropertyTypeObject, 165, VT_DISPATCH, 0,
                             L"%pName",    kTextOrDispatchLists};
const TypeClass kStaticClass{L"Static", &CLSID_QdPropertyTypeStatic, 158, VT_BSTR, 0, nullptr, kTextLists};
const TypeClass kClsidClass{L"CLSID", &CLSID_QdPropertyTypeCLSID, 171, VT_BSTR, 10, nullptr, kTextLists};
const TypeClass kInvokeClass{L"Invoke", &CLSID_QdPropertyTypeInvoke, 333, VT_BSTR, 0, nullptr, kInvokeLists};

namespace {

// On success the reference the new object starts with passes to the caller; on failure `out` is
// not written.
template <class Type>
HRESULT Make(IQdPropertyType** out) noexcept
{
    auto* made = new (std::nothrow) Type();
    if (!made)
        return E_FAIL;
    // A constructor returns no error, so the object is asked afterwards whether it is complete; an
    // incomplete one is released here and never reaches the caller.
    if (!made->Core().Complete()) {
        ReleaseReference(made);
        return E_FAIL;
    }
    *out = made;
    return S_OK;
}

// `make` is a plain function pointer, so one table can hold the Make instances of different types.
struct Keyword {
    const wchar_t* keyword;
    HRESULT (*make)(IQdPropertyType** out) noexcept;
};

// The order in which keywords are tried, and in which the default types are made.
constexpr Keyword kKeywords[] = {
    {L"text", &Make<CTextType>},       {L"bool", &Make<CBoolType>},         {L"real", &Make<CRealType>},
    {L"number", &Make<CNumberType>},   {L"color", &Make<CColorType>},       {L"font", &Make<CFontType>},
    {L"picture", &Make<CPictureType>}, {L"enum", &Make<CEnumType>},         {L"date", &Make<CDateType>},
    {L"percent", &Make<CPercentType>}, {L"file", &Make<CFileType>},         {L"variant", &Make<CVariantType>},
    {L"flags", &Make<CFlagsType>},     {L"currency", &Make<CCurrencyType>}, {L"objectref", &Make<CObjectType>},
    {L"static", &Make<CStaticType>},   {L"clsid", &Make<CClsidType>},       {L"invoke", &Make<CInvokeType>},
};

} // namespace

// `out` must not be null, as it is cleared before anything else. An unknown keyword, a null one
// and a failed creation all give E_FAIL with a null `*out`.
HRESULT CreatePropertyType(const wchar_t* keyword, IQdPropertyType** out) noexcept
{
    *out = nullptr;
    if (!keyword)
        return E_FAIL;
    // Whole words are compared without regard to case, so "ObjectRef" finds "objectref" while
    // "object" finds nothing.
    for (const Keyword& entry : kKeywords)
        if (_wcsicmp(entry.keyword, keyword) == 0)
            return entry.make(out);
    return E_FAIL;
}

} // namespace kinovane::properties
