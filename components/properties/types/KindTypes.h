// The eighteen property type classes: their own settings, and the drawing,
// keys, mouse, steps and editing of the classes that show their values
// themselves.
#pragma once

#include "PropertyType.h"
#include "TypeClasses.h"

#include <cstdint>

namespace kinovane::properties {

// Makes a type class that adds nothing to CPropertyType but its interface and its class
// description. CTextType, for one, becomes a CPropertyType<IQdPropertyTypeText> whose constructor
// passes on kTextClass. A kind that needs a setting or an override has to be written out as a
// class of its own, as those below are.
#define KINOVANE_PLAIN_TYPE(Class, Kind, Description)                                                                  \
    class Class : public CPropertyType<Kind> {                                                                         \
    public:                                                                                                            \
        Class() noexcept : CPropertyType<Kind>(Description) {}                                                         \
    };

// Drawing, messages, stepping and editing of these kinds come wholly from CPropertyType, so a
// change there reaches them directly.
KINOVANE_PLAIN_TYPE(CTextType, IQdPropertyTypeText, kTextClass)
KINOVANE_PLAIN_TYPE(CStaticType, IQdPropertyTypeStatic, kStaticClass)
KINOVANE_PLAIN_TYPE(CCurrencyType, IQdPropertyTypeCurrency, kCurrencyClass)

#undef KINOVANE_PLAIN_TYPE

// Lets the user change a value's type: its values are the browser's other types.
class CVariantType : public CPropertyType<IQdPropertyTypeVariant> {
public:
    // Adds the "Enum" drop-down with the flag picker's class ID and the event name "Value", but no
    // hide event and no control value.
    CVariantType() noexcept;
    // Each read refills the list from the manager's types while there is a manager, so entries
    // added by hand last only until the next read. The call succeeds with a null collection when
    // the type has no list.
    STDMETHODIMP get_Enums(IQdCollection** entries) noexcept override;
};

// Whole numbers stepped by the spins.
class CNumberType : public CPropertyType<IQdPropertyTypeNumber> {
public:
    CNumberType() noexcept : CPropertyType<IQdPropertyTypeNumber>(kNumberClass) {}
    STDMETHODIMP get_Increment(LONG* increment) noexcept override;
    STDMETHODIMP put_Increment(LONG increment) noexcept override;
    // The count is signed, so one method serves steps in both directions.
    STDMETHODIMP IncrementValue(IQdProperty* property, LONG increments) noexcept override;

protected:
    // A stream carries no field marks, so LoadExtra has to read exactly what SaveExtra wrote, in
    // the same order; change the two together. `apply` is a non-const reference through which the
    // override can hand work back to its caller. Neither method is noexcept, unlike the COM
    // methods: storing a closure in a std::function may allocate and throw.
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // The step of a new type. It belongs to the type and not to a property, so properties that
    // share the type share the step.
    LONG increment_ = 1;
};

// The floating-point counterpart of CNumberType: the same overrides, with the step held as a
// double so that it can be a fraction.
class CRealType : public CPropertyType<IQdPropertyTypeReal> {
public:
    CRealType() noexcept : CPropertyType<IQdPropertyTypeReal>(kRealClass) {}
    STDMETHODIMP get_Increment(double* increment) noexcept override;
    STDMETHODIMP put_Increment(double increment) noexcept override;
    STDMETHODIMP IncrementValue(IQdProperty* property, LONG increments) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // Quarters are exact in binary, so adding this four times to 1 gives exactly 2. A step such as
    // 0.1 has no exact form and its sums pick up rounding errors.
    double increment_ = 0.25;
};

// A fraction shown as a bar with its percentage, set by keys and the mouse.
class CPercentType : public CPropertyType<IQdPropertyTypePercent> {
public:
    // The bounds, bar colour and step are settings of the type; the fraction itself stays in the
    // property.
    CPercentType() noexcept : CPropertyType<IQdPropertyTypePercent>(kPercentClass) {}
    STDMETHODIMP get_MinValue(double* value) noexcept override;
    STDMETHODIMP put_MinValue(double value) noexcept override;
    STDMETHODIMP get_MaxValue(double* value) noexcept override;
    STDMETHODIMP put_MaxValue(double value) noexcept override;
    STDMETHODIMP get_Color(OLE_COLOR* color) noexcept override;
    STDMETHODIMP put_Color(OLE_COLOR color) noexcept override;
    STDMETHODIMP get_Increment(double* increment) noexcept override;
    STDMETHODIMP put_Increment(double increment) noexcept override;
    STDMETHODIMP IncrementValue(IQdProperty* property, LONG increments) noexcept override;
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;

protected:
    // Four settings are held here; one added later needs its place in both stream methods, or it
    // falls back to its default after a reload.
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // Const like ValueAt: both work from the held settings and leave them alone.
    double Limited(double value) const noexcept;
    // The value at x of the bar area.
    double ValueAt(LONG x, const RECT& area) const noexcept;

    // Values are fractions and not percentages: with these defaults a half is 0.5, not 50.
    double minValue_ = 0;
    double maxValue_ = 1;
    // Blue, since an OLE_COLOR holds red in its lowest byte. It can also name a system colour by
    // its high byte, so it needs translating before GDI can use it.
    OLE_COLOR color_ = 0xFF0000;
    // A hundredth has no exact binary form, so a hundred added steps may miss 1 by a rounding
    // error; tests against the bounds should not rely on equality.
    double increment_ = 0.01;
};

// A font object shown as a sample and its name, edited with the font dialog.
class CFontType : public CPropertyType<IQdPropertyTypeFont> {
public:
    // Holds no fields and saves nothing extra: the font lives in the property's value.
    CFontType() noexcept : CPropertyType<IQdPropertyTypeFont>(kFontClass) {}
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    // Delete writes a null object to the property, while F4 and a double click call EditValue with
    // button 0. Other messages give S_FALSE, which marks them as not handled here.
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;
    // The base editing is tried first and ends the call when it returns S_OK. After that only
    // button 1 opens the font dialog; other buttons give E_FAIL.
    STDMETHODIMP EditValue(LONG_PTR hwnd, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept override;
};

// Bit sets shown as the names of their set flags.
class CFlagsType : public CPropertyType<IQdPropertyTypeFlags> {
public:
    CFlagsType() noexcept;
    // The only override of this kind, so its messages and editing are those of CPropertyType.
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
};

// Picture objects shown as a thumbnail, chosen with the open-file dialog.
class CPictureType : public CPropertyType<IQdPropertyTypePicture> {
public:
    // Overrides the same three methods as the Font type and likewise holds no fields, the picture
    // being the property's own value.
    CPictureType() noexcept;
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP EditValue(LONG_PTR hwnd, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept override;
};

// A reference to another object, shown by its name; the host picks it.
class CObjectType : public CPropertyType<IQdPropertyTypeObject> {
public:
    CObjectType() noexcept;
    // By the COM rules the string handed out is the caller's to free, so it must be a copy and
    // never the held one.
    STDMETHODIMP get_EmptyCaption(BSTR* caption) noexcept override;
    // The string passed in still belongs to the caller, so the type has to keep a copy of its own.
    STDMETHODIMP put_EmptyCaption(BSTR caption) noexcept override;
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // Text for the type as a whole, so properties that share the type show the same caption.
    CBstr emptyCaption_;
};

// A COM class of a component category, picked from the registry.
class CClsidType : public CPropertyType<IQdPropertyTypeCLSID> {
public:
    CClsidType() noexcept;
    // The category travels as text, which suits scripting clients better than a binary GUID.
    STDMETHODIMP get_catID(BSTR* category) noexcept override;
    STDMETHODIMP put_catID(BSTR category) noexcept override;
    STDMETHODIMP EditValue(LONG_PTR hwnd, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // Kept as text; COM's category interfaces take a binary CATID, so it has to be converted
    // before they can be asked.
    CBstr category_;
};

// A push button that triggers the property by writing true to it.
class CInvokeType : public CPropertyType<IQdPropertyTypeInvoke> {
public:
    CInvokeType() noexcept;
    STDMETHODIMP get_Caption(BSTR* caption) noexcept override;
    STDMETHODIMP put_Caption(BSTR caption) noexcept override;
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    // There is no EditValue override in this kind: what is its own happens in Draw and here.
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;

private:
    // Owned by the type and freed with it; a getter must hand out a copy.
    CBstr caption_;
};

// A date in a short fixed picture of the user's locale.
class CDateType : public CPropertyType<IQdPropertyTypeDate> {
public:
    // No settings, so nothing extra is saved. EditValue is not overridden either: the message
    // handler passes F4 and double clicks to the inherited one.
    CDateType() noexcept : CPropertyType<IQdPropertyTypeDate>(kDateClass) {}
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;
};

// Truth values with a caption and a picture for each state. Captions, pictures and look are
// settings of the type and apply to the properties that use it, while the state itself stays in
// the property.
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
    // The picture comes back with a reference that the caller has to release.
    STDMETHODIMP get_TruePicture(IPictureDisp** picture) noexcept override;
    // An object setting is assigned by reference, hence putref: the type shares the caller's
    // picture and does not copy it.
    STDMETHODIMP putref_TruePicture(IPictureDisp* picture) noexcept override;
    STDMETHODIMP get_FalsePicture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_FalsePicture(IPictureDisp* picture) noexcept override;
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;
    // Lets the spins act on a truth value through the same call that steps numbers.
    STDMETHODIMP IncrementValue(IQdProperty* property, LONG increments) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    void Settled(DISPID id) noexcept;

    SHORT display_ = 1;
    SHORT appearance_ = 0;
    CBstr trueCaption_;
    CBstr falseCaption_;
    // The references keep the pictures alive as long as the type holds them. Both start null, so a
    // type without pictures is a normal state.
    ComPtr<IPictureDisp> truePicture_;
    ComPtr<IPictureDisp> falsePicture_;
    // Held by reference, so the two entries outlive their removal from any list that also holds
    // them.
    ComPtr<IQdEnum> trueValue_;
    ComPtr<IQdEnum> falseValue_;
};

// Colour values, drawn and read as text under four settings. This is the one class here that
// overrides both directions of the text conversion and the edit rectangle.
class CColorType : public CPropertyType<IQdPropertyTypeColor> {
public:
    CColorType() noexcept;

    STDMETHODIMP get_Display(SHORT* display) noexcept override;
    STDMETHODIMP put_Display(SHORT display) noexcept override;
    STDMETHODIMP get_SystemColors(SHORT* choice) noexcept override;
    STDMETHODIMP put_SystemColors(SHORT choice) noexcept override;
    // VARIANT_TRUE is -1 and not 1, so test the result against VARIANT_FALSE.
    STDMETHODIMP get_ColorNames(VARIANT_BOOL* names) noexcept override;
    STDMETHODIMP put_ColorNames(VARIANT_BOOL names) noexcept override;
    STDMETHODIMP get_RgbFormat(SHORT* format) noexcept override;
    STDMETHODIMP put_RgbFormat(SHORT format) noexcept override;
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP GetEditRect(RECT* rect) noexcept override;
    // Forms a pair with SetTextValue: text given out here can come back through it after editing,
    // so a format added to one has to be understood by the other.
    STDMETHODIMP GetTextValue(IQdProperty* property, VARIANT* value, BSTR* text) noexcept override;
    STDMETHODIMP SetTextValue(IQdProperty* property, BSTR text, VARIANT* value) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // Takes the field by reference so that one method can serve the setters; the id must be that
    // of the same setting, since it is all that tells the method which one it was given.
    HRESULT PutSetting(SHORT& setting, SHORT value, DISPID id) noexcept;
    // The colour a value is drawn in; false when it gives none.
    bool SwatchColor(IQdProperty* property, const VARIANT& value, uint32_t& color) noexcept;

    SHORT display_ = -1;
    SHORT systemColors_ = 2;
    // VARIANT_BOOL is a typedef of short, so this field fits PutSetting's SHORT& just as the other
    // three do.
    SHORT colorNames_ = VARIANT_TRUE;
    SHORT rgbFormat_ = 0;
};

// Values picked from a list of entries. The private helpers split the work: EntriesOf gets the
// list, MatchIndex finds the current entry in it and Choose writes another one.
class CEnumType : public CPropertyType<IQdPropertyTypeEnum> {
public:
    CEnumType() noexcept;

    STDMETHODIMP get_Display(SHORT* display) noexcept override;
    STDMETHODIMP put_Display(SHORT display) noexcept override;
    // Asks per property, so the answer may differ between properties of one type, whereas
    // get_Enums knows only the type.
    STDMETHODIMP GetEnumsForProperty(IQdProperty* property, IQdCollection** entries) noexcept override;
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP IncrementValue(IQdProperty* property, LONG increments) noexcept override;
    // Gives the kind a say in its row's height, which is worked out from the height of one line.
    STDMETHODIMP GetPropertyHeight(IQdProperty* property, LONG lineHeight, LONG* height) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // The values of the property and the index of the one its value
    // matches (-1 for none).
    ComPtr<IQdCollection> EntriesOf(IQdProperty* property) noexcept;
    // The collection is only borrowed, so the ComPtr from EntriesOf has to stay alive during the
    // call. An index has meaning only for the collection it was found in; pass that same one to
    // Choose.
    LONG MatchIndex(IQdCollection* entries, IQdProperty* property, const VARIANT* value) noexcept;
    // Writes the value of the entry at `index`.
    void Choose(IQdCollection* entries, IQdProperty* property, LONG index) noexcept;

    SHORT display_ = 0;
};

// File values. The type may name a preview provider by class ID, an object that offers
// IQdExtractBitmap. Its settings are four texts, written through PutText, and the number of the
// selected filter.
class CFileType : public CPropertyType<IQdPropertyTypeFile> {
public:
    CFileType() noexcept : CPropertyType<IQdPropertyTypeFile>(kFileClass) {}

    // CopyBstrOut fills the caller's string from the held one; the text getters below work the
    // same way.
    STDMETHODIMP get_PreviewCLSID(BSTR* text) noexcept override { return CopyBstrOut(previewClsid_.Get(), text); }
    // The last argument is the setting's dispatch id. The four text setters use 1 to 4, and field
    // and id must agree: put_Filter passes filter_ with 4.
    STDMETHODIMP put_PreviewCLSID(BSTR text) noexcept override { return PutText(previewClsid_, text, 1); }
    STDMETHODIMP get_DataCLSID(BSTR* text) noexcept override { return CopyBstrOut(dataClsid_.Get(), text); }
    STDMETHODIMP put_DataCLSID(BSTR text) noexcept override { return PutText(dataClsid_, text, 2); }
    STDMETHODIMP get_DataProperty(BSTR* text) noexcept override { return CopyBstrOut(dataProperty_.Get(), text); }
    STDMETHODIMP put_DataProperty(BSTR text) noexcept override { return PutText(dataProperty_, text, 3); }
    STDMETHODIMP get_Filter(BSTR* text) noexcept override { return CopyBstrOut(filter_.Get(), text); }
    STDMETHODIMP put_Filter(BSTR text) noexcept override { return PutText(filter_, text, 4); }
    STDMETHODIMP get_SelectedFilter(LONG* index) noexcept override;
    STDMETHODIMP put_SelectedFilter(LONG index) noexcept override;
    STDMETHODIMP Draw(LONG_PTR dc, IQdProperty* property, VARIANT* value, LONG lineSize, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam, IQdProperty* property,
                                 LONG lineSize, RECT* rect) noexcept override;
    // Follows the signature that the message handlers of other kinds call with button 0, so
    // `button` tells such a call from a click on an editor button.
    STDMETHODIMP EditValue(LONG_PTR hwnd, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept override;

protected:
    HRESULT LoadExtra(DWORD version, IStream* stream, std::function<void()>& apply) override;
    HRESULT SaveExtra(IStream* stream) override;

private:
    // Changes `held` in place. By COM convention a null BSTR means an empty string, so `text` may
    // be null.
    HRESULT PutText(CBstr& held, BSTR text, DISPID id) noexcept;

    CBstr previewClsid_;
    CBstr dataClsid_;
    CBstr dataProperty_;
    CBstr filter_;
    // Starts at 1 because the Windows file dialogs count their filters from 1, not 0.
    LONG selectedFilter_ = 1;
};

// The editors that the construction defaults name.
inline constexpr wchar_t kFlagPickerClsid[] = L"{D197533E-3046-4156-8FF8-770B46CB5E3F}";
// Like the one above, a class ID in the braced text form that CLSIDFromString reads. AddEditor
// takes this form and passes it to AddDropDown as a BSTR, so the braces have to stay.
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
