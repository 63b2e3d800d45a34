// The eighteen property type classes. The settings of their own that the
// edit manager's default types need are here; the other classes keep the
// shared behaviour until their own drawing and settings are added.
#pragma once

#include "PropertyType.h"
#include "TypeClasses.h"

namespace kinovane::properties {

// For a kind with nothing of its own: the class is the shared base for its interface, and the
// constructor only hands over the class description. A kind that gains settings leaves this list
// and gets a class below.
#define KINOVANE_PLAIN_TYPE(Class, Kind, Description)                                                                  \
    class Class : public CPropertyType<Kind> {                                                                         \
    public:                                                                                                            \
        Class() noexcept : CPropertyType<Kind>(Description) {}                                                         \
    };

KINOVANE_PLAIN_TYPE(CTextType, IQdPropertyTypeText, kTextClass)
KINOVANE_PLAIN_TYPE(CStaticType, IQdPropertyTypeStatic, kStaticClass)
KINOVANE_PLAIN_TYPE(CCurrencyType, IQdPropertyTypeCurrency, kCurrencyClass)
KINOVANE_PLAIN_TYPE(CRealType, IQdPropertyTypeReal, kRealClass)
KINOVANE_PLAIN_TYPE(CNumberType, IQdPropertyTypeNumber, kNumberClass)
KINOVANE_PLAIN_TYPE(CPercentType, IQdPropertyTypePercent, kPercentClass)
KINOVANE_PLAIN_TYPE(CFontType, IQdPropertyTypeFont, kFontClass)
KINOVANE_PLAIN_TYPE(CObjectType, IQdPropertyTypeObject, kObjectClass)
KINOVANE_PLAIN_TYPE(CClsidType, IQdPropertyTypeCLSID, kClsidClass)
KINOVANE_PLAIN_TYPE(CInvokeType, IQdPropertyTypeInvoke, kInvokeClass)

#undef KINOVANE_PLAIN_TYPE

// Lets the user change a value's type: its values are the browser's other types.
class CVariantType : public CPropertyType<IQdPropertyTypeVariant> {
public:
    CVariantType() noexcept;
    // While there is an edit manager, each call empties and refills the list, so entries that a
    // caller adds to it last only until the next call.
    STDMETHODIMP get_Enums(IQdCollection** entries) noexcept override;
};

// Differs from the shared type by one drop-down, the flag picker with its MultiSelect value set to
// -1.
class CFlagsType : public CPropertyType<IQdPropertyTypeFlags> {
public:
    CFlagsType() noexcept;
};

class CPictureType : public CPropertyType<IQdPropertyTypePicture> {
public:
    CPictureType() noexcept;
};

// A date in a short fixed picture of the user's locale.
class CDateType : public CPropertyType<IQdPropertyTypeDate> {
public:
    CDateType() noexcept : CPropertyType<IQdPropertyTypeDate>(kDateClass) {}
    // Draws an empty line for a date out of range; a null value or rectangle gives E_POINTER. The
    // property and the line size have no part in it.
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;
};

// Shows a truth value by two captions and two pictures. Each caption and picture is held here and
// also given to the enum entry for its value, so a new path that changes one has to change the
// other.
class CBoolType : public CPropertyType<IQdPropertyTypeBool> {
public:
    CBoolType() noexcept;

    STDMETHODIMP get_TrueCaption(BSTR* caption) noexcept override;
    STDMETHODIMP put_TrueCaption(BSTR caption) noexcept override;
    STDMETHODIMP get_FalseCaption(BSTR* caption) noexcept override;
    STDMETHODIMP put_FalseCaption(BSTR caption) noexcept override;
    STDMETHODIMP get_Display(SHORT* display) noexcept override;
    STDMETHODIMP put_Display(SHORT display) noexcept override;
    STDMETHODIMP get_Appearance(SHORT* appearance) noexcept override;
    STDMETHODIMP put_Appearance(SHORT appearance) noexcept override;
    STDMETHODIMP get_TruePicture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_TruePicture(IPictureDisp* picture) noexcept override;
    STDMETHODIMP get_FalsePicture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_FalsePicture(IPictureDisp* picture) noexcept override;

protected:
    // Only reads: what it read takes effect when the caller runs apply, and on failure apply is
    // left as it came.
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // Reports the setting by its dispatch ID, 1 to 6 in this class, and then redraws the list.
    void Settled(DISPID id) noexcept;

    SHORT display_ = 1;
    SHORT appearance_ = 0;
    CBstr trueCaption_;
    CBstr falseCaption_;
    ComPtr<IPictureDisp> truePicture_;
    ComPtr<IPictureDisp> falsePicture_;
    // The entries for VARIANT_TRUE and VARIANT_FALSE, made in the constructor. They are null if
    // AddEnum gave none, so each use tests them first.
    ComPtr<IQdEnum> trueValue_;
    ComPtr<IQdEnum> falseValue_;
};

// A color as text in one of three forms. display_ and rgbFormat_ together pick the text format,
// which is set when the display changes to another value.
class CColorType : public CPropertyType<IQdPropertyTypeColor> {
public:
    CColorType() noexcept;

    STDMETHODIMP get_Display(SHORT* display) noexcept override;
    STDMETHODIMP put_Display(SHORT display) noexcept override;
    STDMETHODIMP get_SystemColors(SHORT* choice) noexcept override;
    STDMETHODIMP put_SystemColors(SHORT choice) noexcept override;
    STDMETHODIMP get_ColorNames(VARIANT_BOOL* names) noexcept override;
    STDMETHODIMP put_ColorNames(VARIANT_BOOL names) noexcept override;
    STDMETHODIMP get_RgbFormat(SHORT* format) noexcept override;
    STDMETHODIMP put_RgbFormat(SHORT format) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // An equal value returns S_OK with no notice and no redraw. The setting is a reference to one
    // of the four members, so one body serves all four setters.
    HRESULT PutSetting(SHORT& setting, SHORT value, DISPID id) noexcept;

    // Differs from the display that the constructor sets, so its put_Display(1) counts as a change
    // and sets the first text format. With 1 here the type would start without it.
    SHORT display_ = -1;
    SHORT systemColors_ = 2;
    SHORT colorNames_ = VARIANT_TRUE;
    // 0 puts red in the low byte; any other number puts blue there.
    SHORT rgbFormat_ = 0;
};

// Adds one setting to the shared type, and an editor whose ShowValue is -1.
class CEnumType : public CPropertyType<IQdPropertyTypeEnum> {
public:
    CEnumType() noexcept;

    STDMETHODIMP get_Display(SHORT* display) noexcept override;
    STDMETHODIMP put_Display(SHORT display) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    SHORT display_ = 0;
};

// Four texts and a filter index. The dispatch IDs run from 1 to 4 in the order of the accessors
// below, while the saved order starts with the filter, so neither may be taken from the other.
class CFileType : public CPropertyType<IQdPropertyTypeFile> {
public:
    CFileType() noexcept : CPropertyType<IQdPropertyTypeFile>(kFileClass) {}

    STDMETHODIMP get_PreviewCLSID(BSTR* text) noexcept override { return CopyBstrOut(previewClsid_.Get(), text); }
    STDMETHODIMP put_PreviewCLSID(BSTR text) noexcept override { return PutText(previewClsid_, text, 1); }
    STDMETHODIMP get_DataCLSID(BSTR* text) noexcept override { return CopyBstrOut(dataClsid_.Get(), text); }
    STDMETHODIMP put_DataCLSID(BSTR text) noexcept override { return PutText(dataClsid_, text, 2); }
    STDMETHODIMP get_DataProperty(BSTR* text) noexcept override { return CopyBstrOut(dataProperty_.Get(), text); }
    STDMETHODIMP put_DataProperty(BSTR text) noexcept override { return PutText(dataProperty_, text, 3); }
    STDMETHODIMP get_Filter(BSTR* text) noexcept override { return CopyBstrOut(filter_.Get(), text); }
    STDMETHODIMP put_Filter(BSTR text) noexcept override { return PutText(filter_, text, 4); }
    STDMETHODIMP get_SelectedFilter(LONG* index) noexcept override;
    STDMETHODIMP put_SelectedFilter(LONG index) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // Reports the change only once the text is held; on failure it returns the error with no
    // notice.
    HRESULT PutText(CBstr& held, BSTR text, DISPID id) noexcept;

    CBstr previewClsid_;
    CBstr dataClsid_;
    CBstr dataProperty_;
    CBstr filter_;
    // Not among the saved texts, so a load leaves the index as it was.
    LONG selectedFilter_ = 1;
};

// The editors that the construction defaults name.
inline constexpr wchar_t kFlagPickerClsid[] = L"{D197533E-3046-4156-8FF8-770B46CB5E3F}";
// Used twice by the color type: as it is, and with a ColorList of 2 for the named colors.
inline constexpr wchar_t kSystemColorsClsid[] = L"{3721DF06-D8B0-47E8-A250-759A4CB983BB}";
inline constexpr wchar_t kColorWheelClsid[] = L"{3628FB6F-8377-11D5-A1ED-0020781851AC}";
inline constexpr wchar_t kAnglePickerClsid[] = L"{4F28202E-DA4A-43B2-9A4A-1BB832FCB749}";
inline constexpr wchar_t kPicturePreviewClsid[] = L"{48953E3E-AB9D-48B7-A74E-6B0A22C6DE2F}";

// A drop-down of a type, with one control value when valueName is given;
// the drop-down, or null when it could not be made.
ComPtr<IQdDropDownInfo> AddEditor(IQdPropertyType* type, const wchar_t* name, const wchar_t* clsid,
                                  const wchar_t* eventName, const wchar_t* hideEvent,
                                  const wchar_t* valueName = nullptr, const VARIANT* value = nullptr) noexcept;

} // namespace kinovane::properties
