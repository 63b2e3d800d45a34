// The creatable classes of the library, the exported lookup of their class
// objects, and the library's knowledge of its own classes.
#include "ClassTable.h"
#include "AnglePicker.h"
#include "Collection.h"
#include "ColorPalette.h"
#include "ColorWheel.h"
#include "DataTypePage.h"
#include "EditManager.h"
#include "EditorInfo.h"
#include "EnumEntry.h"
#include "FlagPicker.h"
#include "KindTypes.h"
#include "Method.h"
#include "ObjectLoader.h"
#include "OwnClasses.h"
#include "Picture.h"
#include "PicturePreview.h"
#include "Property.h"
#include "PropertyBrowser.h"
#include "SystemColors.h"
#include "TabHost.h"
#include "com/ComAggregatable.h"

namespace kinovane::properties {
namespace {

// Defines one factory object at namespace scope and gives it the creation function for its class:
// KINOVANE_CLASS(loader, CObjectLoader) becomes g_loader, built on
// &CreateAggregatable<CObjectLoader>. The rows of kClasses point at these objects, so they must
// stand above the table. A new class needs both a line here and a row there; without the row,
// neither the export nor CreateOwnObject can reach it. The macro brings its own semicolon, so its
// uses have none.
#define KINOVANE_CLASS(name, Class) CClassFactory g_##name(&CreateAggregatable<Class>);
KINOVANE_CLASS(loader, CObjectLoader)
KINOVANE_CLASS(property, CProperty)
KINOVANE_CLASS(category, CCategory)
KINOVANE_CLASS(method, CMethod)
KINOVANE_CLASS(enumEntry, CEnumEntry)
KINOVANE_CLASS(collection, CCollection)
KINOVANE_CLASS(dropDown, CDropDownInfo)
KINOVANE_CLASS(popup, CPopupInfo)
KINOVANE_CLASS(controlValue, CControlValue)
KINOVANE_CLASS(picture, CPicture)
KINOVANE_CLASS(editManager, CEditManager)
KINOVANE_CLASS(textType, CTextType)
KINOVANE_CLASS(staticType, CStaticType)
KINOVANE_CLASS(currencyType, CCurrencyType)
KINOVANE_CLASS(variantType, CVariantType)
KINOVANE_CLASS(boolType, CBoolType)
KINOVANE_CLASS(numberType, CNumberType)
KINOVANE_CLASS(realType, CRealType)
KINOVANE_CLASS(percentType, CPercentType)
KINOVANE_CLASS(colorType, CColorType)
KINOVANE_CLASS(fontType, CFontType)
KINOVANE_CLASS(pictureType, CPictureType)
KINOVANE_CLASS(fileType, CFileType)
KINOVANE_CLASS(enumType, CEnumType)
KINOVANE_CLASS(flagsType, CFlagsType)
KINOVANE_CLASS(dateType, CDateType)
KINOVANE_CLASS(objectType, CObjectType)
KINOVANE_CLASS(clsidType, CClsidType)
KINOVANE_CLASS(invokeType, CInvokeType)
KINOVANE_CLASS(browser, CPropertyBrowser)
KINOVANE_CLASS(tabHost, CTabHost)
KINOVANE_CLASS(dataTypePage, CDataTypePage)
KINOVANE_CLASS(anglePicker, CAnglePicker)
KINOVANE_CLASS(colorWheel, CColorWheel)
KINOVANE_CLASS(colorPalette, CColorPalette)
KINOVANE_CLASS(flagPicker, CFlagPicker)
KINOVANE_CLASS(systemColors, CSystemColors)
KINOVANE_CLASS(picturePreview, CPicturePreview)
#undef KINOVANE_CLASS

// One row per creatable class.
const ClassEntry kClasses[] = {
    {&CLSID_QdComObjectLoader, &g_loader},
    {&CLSID_QdComObjectProperty, &g_property},
    {&CLSID_QdComObjectCategory, &g_category},
    {&CLSID_QdMethod, &g_method},
    {&CLSID_QdEnum, &g_enumEntry},
    {&CLSID_QdCollection, &g_collection},
    {&CLSID_QdDropDownInfo, &g_dropDown},
    {&CLSID_QdPopupInfo, &g_popup},
    {&CLSID_QdControlValue, &g_controlValue},
    {&CLSID_QdPicture, &g_picture},
    {&CLSID_QdEditManager, &g_editManager},
    {&CLSID_QdPropertyTypeText, &g_textType},
    {&CLSID_QdPropertyTypeStatic, &g_staticType},
    {&CLSID_QdPropertyTypeCurrency, &g_currencyType},
    {&CLSID_QdPropertyTypeVariant, &g_variantType},
    {&CLSID_QdPropertyTypeBool, &g_boolType},
    {&CLSID_QdPropertyTypeNumber, &g_numberType},
    {&CLSID_QdPropertyTypeReal, &g_realType},
    {&CLSID_QdPropertyTypePercent, &g_percentType},
    {&CLSID_QdPropertyTypeColor, &g_colorType},
    {&CLSID_QdPropertyTypeFont, &g_fontType},
    {&CLSID_QdPropertyTypePicture, &g_pictureType},
    {&CLSID_QdPropertyTypeFile, &g_fileType},
    {&CLSID_QdPropertyTypeEnum, &g_enumType},
    {&CLSID_QdPropertyTypeFlags, &g_flagsType},
    {&CLSID_QdPropertyTypeDate, &g_dateType},
    {&CLSID_QdPropertyTypeObject, &g_objectType},
    {&CLSID_QdPropertyTypeCLSID, &g_clsidType},
    {&CLSID_QdPropertyTypeInvoke, &g_invokeType},
    {&CLSID_QdPropertyBrowser, &g_browser},
    {&CLSID_QdTab, &g_tabHost},
    {&CLSID_QdBrowserPropPage, &g_dataTypePage},
    {&CLSID_QdAnglePicker, &g_anglePicker},
    {&CLSID_QdColorWheel, &g_colorWheel},
    {&CLSID_QdColorPalette, &g_colorPalette},
    {&CLSID_QdFlagPicker, &g_flagPicker},
    {&CLSID_QdSystemColors, &g_systemColors},
    {&CLSID_QdPicturePreview, &g_picturePreview},
};

} // namespace

// Asks the same table that DllGetClassObject and CreateOwnObject serve from, so a class given a
// row there is recognised here with no second list to keep in step.
bool IsOwnClass(REFCLSID clsid) noexcept
{
    return FindClassEntry(kClasses, clsid) != nullptr;
}

bool IsOwnClassString(const wchar_t* text) noexcept
{
    // The order of the tests matters: null text is turned away before it reaches CLSIDFromString,
    // and the table is searched only after a successful conversion. Text that does not convert
    // counts as not own rather than as an error.
    CLSID clsid{};
    return text && SUCCEEDED(CLSIDFromString(text, &clsid)) && IsOwnClass(clsid);
}

// Makes an object straight from the table's factory, without COM activation and so without needing
// a registry entry for the class.
HRESULT CreateOwnObject(REFCLSID clsid, REFIID iid, void** out) noexcept
{
    // With a valid out, the result is cleared before the lookup, so an unknown class leaves the
    // caller with null and not a stale pointer.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const ClassEntry* entry = FindClassEntry(kClasses, clsid);
    if (!entry)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The null outer object asks for a standalone instance, not an aggregated one. Failures, such
    // as an unsupported iid, go back to the caller unchanged.
    return entry->classObject->CreateInstance(nullptr, iid, out);
}

} // namespace kinovane::properties

// C linkage keeps C++ name mangling off the entry point, which COM looks up by name. It hands out
// the class object, from which the caller then creates instances.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    // kClasses sits in an unnamed namespace, yet the qualified name still finds it because this is
    // the same translation unit.
    return kinovane::GetClassObjectFrom(kinovane::properties::kClasses, clsid, iid, out);
}
