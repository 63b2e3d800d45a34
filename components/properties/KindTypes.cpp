/*
 * Gives the property type classes their construction defaults, their own settings and the saving
 * of those settings. A constructor adds drop-down editors through AddEditor and, for some kinds,
 * enum entries or a text format; change notices, redraws and the enum list go through core_.
 * Setters store a value and, apart from the selected filter's, report a change by its dispatch ID.
 * SaveExtra writes the settings in a fixed order. LoadExtra reads them in that same order into
 * temporaries and leaves an apply function that puts them in the members, so a read that fails
 * partway changes no setting.
 */
#include "KindTypes.h"

#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"

#include <array>
#include <memory>

namespace kinovane::properties {
namespace {

// A null text stays a null BSTR, which is how an editor with no hide event is passed on.
CBstr Text(const wchar_t* text) noexcept
{
    return CBstr(text ? SysAllocString(text) : nullptr);
}

VARIANT ShortValue(SHORT value) noexcept
{
    VARIANT result;
    V_VT(&result) = VT_I2;
    V_I2(&result) = value;
    return result;
}

VARIANT LongValue(LONG value) noexcept
{
    VARIANT result;
    V_VT(&result) = VT_I4;
    V_I4(&result) = value;
    return result;
}

// Two-byte settings read aside.
HRESULT ReadShorts(IStream* stream, SHORT* values, std::size_t count)
{
    return ReadExact(stream, values, count * sizeof(SHORT));
}

} // namespace

ComPtr<IQdDropDownInfo> AddEditor(IQdPropertyType* type, const wchar_t* name, const wchar_t* clsid,
                                  const wchar_t* eventName, const wchar_t* hideEvent, const wchar_t* valueName,
                                  const VARIANT* value) noexcept
{
    ComPtr<IQdDropDownInfo> dropDown;
    CBstr nameText = Text(name), clsidText = Text(clsid), eventText = Text(eventName), hideText = Text(hideEvent);
    if (FAILED(type->AddDropDown(nameText.Get(), clsidText.Get(), eventText.Get(), hideText.Get(), dropDown.put())))
        return nullptr;
    if (valueName) {
        CBstr valueText = Text(valueName);
        // The cast is there because AddValue takes a non-const pointer. The drop-down is returned
        // whatever AddValue gives, so a result that isn't null speaks for the drop-down and not
        // for its control value.
        dropDown->AddValue(valueText.Get(), const_cast<VARIANT*>(value), nullptr);
    }
    return dropDown;
}

// ----- Variant -----

CVariantType::CVariantType() noexcept : CPropertyType<IQdPropertyTypeVariant>(kVariantClass)
{
    AddEditor(this, L"Enum", kFlagPickerClsid, L"Value", nullptr);
}

// Rebuilds the type's own enum list on every call from the types that the edit manager holds at
// that moment, so the list follows types added or removed since. Without a manager the entries
// stay as they are; without a list the result is S_OK with a null pointer.
STDMETHODIMP CVariantType::get_Enums(IQdCollection** entries) noexcept
{
    if (!entries)
        return E_POINTER;
    *entries = nullptr;
    IQdCollection* own = core_.Enums();
    if (!own)
        return S_OK;
    if (IQdEditManager* manager = core_.Manager()) {
        // Emptied first, or each call would add the same types again.
        own->RemoveAll();
        LONG count = 0;
        manager->GetTypeCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdPropertyType> type;
            if (FAILED(manager->GetType(i, type.put())) || !type)
                continue;
            ComPtr<IQdPropertyTypeVariant> variant;
            // A type that answers the variant interface is left out, this one included; otherwise
            // it would offer itself as a choice.
            if (SUCCEEDED(type.As(&variant)))
                continue;
            CBstr name;
            type->get_Name(name.put());
            // Types with no name, or with a name that starts with a brace, are not offered.
            if (!name.Get() || name.Get()[0] == L'{')
                continue;
            VARIANT value;
            V_VT(&value) = VT_DISPATCH;
            // The pointer is borrowed, without AddRef: type holds the object until the end of the
            // loop pass, so the variant must not be cleared.
            V_DISPATCH(&value) = type.Get();
            core_.AddEnum(name.Get(), &value, nullptr, nullptr);
        }
    }
    own->AddRef();
    *entries = own;
    return S_OK;
}

// ----- Flags and Picture -----

CFlagsType::CFlagsType() noexcept : CPropertyType<IQdPropertyTypeFlags>(kFlagsClass)
{
    const VARIANT multiSelect = ShortValue(-1);
    AddEditor(this, L"Flags", kFlagPickerClsid, L"Value", nullptr, L"MultiSelect", &multiSelect);
}

CPictureType::CPictureType() noexcept : CPropertyType<IQdPropertyTypePicture>(kPictureClass)
{
    // Clears the drop-downs first, so that Preview is the only one when construction ends.
    core_.RemoveAllDropDowns();
    AddEditor(this, L"Preview", kPicturePreviewClsid, L"Picture", nullptr);
}

// ----- Date -----

STDMETHODIMP CDateType::Draw(LONG_PTR dc, IQdProperty*, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    // The payload is read as a date whatever the value's type says.
    SYSTEMTIME time{};
    wchar_t text[256] = L"";
    // A value outside the date range leaves the text empty, and an empty line is drawn. The quoted
    // comma is literal: March 5, 2024 gives "Tue, Mar 05 24" in an English locale.
    if (VariantTimeToSystemTime(V_DATE(value), &time))
        GetDateFormatW(GetThreadLocale(), 0, &time, L"ddd',' MMM dd yy", text, 256);
    DrawTextW(reinterpret_cast<HDC>(dc), text, -1, rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return S_OK;
}

STDMETHODIMP CDateType::OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR, IQdProperty* property,
                                        LONG, RECT* rect) noexcept
{
    // F4 or a double click opens the value's editor; other messages do nothing here and give
    // S_FALSE.
    if ((message == WM_KEYDOWN && wParam == VK_F4) || message == WM_LBUTTONDBLCLK)
        return EditValue(hwnd, property, 0, 0, rect);
    return S_FALSE;
}

// ----- Bool -----

CBoolType::CBoolType() noexcept : CPropertyType<IQdPropertyTypeBool>(kBoolClass)
{
    // The captions come first because the two enum entries take their names from them. The entries
    // are kept in trueValue_ and falseValue_ so that later captions and pictures can be passed on
    // to them.
    trueCaption_ = Text(L"True");
    falseCaption_ = Text(L"False");
    AddEditor(this, L"Enum", kFlagPickerClsid, L"Value", L"Value");
    VARIANT value;
    V_VT(&value) = VT_BOOL;
    V_BOOL(&value) = VARIANT_TRUE;
    core_.AddEnum(trueCaption_.Get(), &value, nullptr, trueValue_.put());
    V_BOOL(&value) = VARIANT_FALSE;
    core_.AddEnum(falseCaption_.Get(), &value, nullptr, falseValue_.put());
    // Called through the setter, so that the GUI type is set along with the member. A virtual call
    // in a constructor reaches this class's own version, not one in a derived class.
    put_Display(1);
}

void CBoolType::Settled(DISPID id) noexcept
{
    core_.Changed(id);
    core_.RedrawList();
}

STDMETHODIMP CBoolType::get_TrueCaption(BSTR* caption) noexcept
{
    return CopyBstrOut(trueCaption_.Get(), caption);
}
STDMETHODIMP CBoolType::get_FalseCaption(BSTR* caption) noexcept
{
    return CopyBstrOut(falseCaption_.Get(), caption);
}

STDMETHODIMP CBoolType::put_TrueCaption(BSTR caption) noexcept
{
    // On failure the entry keeps its old name too and no change is reported, so caption and entry
    // stay alike.
    if (HRESULT hr = AssignBstr(trueCaption_, caption); FAILED(hr))
        return hr;
    if (trueValue_)
        trueValue_->put_Name(caption);
    Settled(1);
    return S_OK;
}

STDMETHODIMP CBoolType::put_FalseCaption(BSTR caption) noexcept
{
    if (HRESULT hr = AssignBstr(falseCaption_, caption); FAILED(hr))
        return hr;
    if (falseValue_)
        falseValue_->put_Name(caption);
    Settled(2);
    return S_OK;
}

STDMETHODIMP CBoolType::get_Display(SHORT* display) noexcept
{
    if (!display)
        return E_POINTER;
    *display = display_;
    return S_OK;
}

STDMETHODIMP CBoolType::put_Display(SHORT display) noexcept
{
    display_ = display;
    // Display 2 gets the drop-down GUI type; 0, 1 and other numbers give 0.
    core_.PutGuiType(display == 2 ? kGuiDropDown : 0);
    Settled(3);
    return S_OK;
}

STDMETHODIMP CBoolType::get_Appearance(SHORT* appearance) noexcept
{
    if (!appearance)
        return E_POINTER;
    *appearance = appearance_;
    return S_OK;
}

STDMETHODIMP CBoolType::put_Appearance(SHORT appearance) noexcept
{
    appearance_ = appearance;
    Settled(4);
    return S_OK;
}

STDMETHODIMP CBoolType::get_TruePicture(IPictureDisp** picture) noexcept
{
    if (picture)
        *picture = truePicture_.CopyOut();
    return S_OK;
}

STDMETHODIMP CBoolType::putref_TruePicture(IPictureDisp* picture) noexcept
{
    truePicture_ = ComPtr<IPictureDisp>(picture);
    if (trueValue_)
        trueValue_->putref_Picture(picture);
    Settled(5);
    return S_OK;
}

STDMETHODIMP CBoolType::get_FalsePicture(IPictureDisp** picture) noexcept
{
    if (picture)
        *picture = falsePicture_.CopyOut();
    return S_OK;
}

STDMETHODIMP CBoolType::putref_FalsePicture(IPictureDisp* picture) noexcept
{
    falsePicture_ = ComPtr<IPictureDisp>(picture);
    if (falseValue_)
        falseValue_->putref_Picture(picture);
    Settled(6);
    return S_OK;
}

// Reads two shorts, the true and false captions, then the true and false pictures, in the order of
// SaveExtra. A failed read returns before apply is set.
HRESULT CBoolType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    SHORT shorts[2] = {};
    if (HRESULT hr = ReadShorts(stream, shorts, 2); FAILED(hr))
        return hr;
    // std::function needs a callable that can be copied, so the strings and values are shared
    // rather than moved into the lambda.
    auto captions = std::make_shared<std::pair<CBstr, CBstr>>();
    if (HRESULT hr = ReadStringRecord(captions->first.put(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadStringRecord(captions->second.put(), stream); FAILED(hr))
        return hr;
    auto pictures = std::make_shared<std::pair<CVariant, CVariant>>();
    if (HRESULT hr = ReadValueRecord(&pictures->first.Get(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadValueRecord(&pictures->second.Get(), stream); FAILED(hr))
        return hr;
    // Captures this, so it must run while the object lives, and once only, since it moves the
    // captions out. It sets the members directly, without the setters and their Settled calls.
    apply = [this, shorts0 = shorts[0], shorts1 = shorts[1], captions, pictures] {
        display_ = shorts0;
        appearance_ = shorts1;
        trueCaption_ = std::move(captions->first);
        falseCaption_ = std::move(captions->second);
        // A value that is no object, a null one, or one that isn't an IPictureDisp gives a null
        // picture.
        auto pictureOf = [](const CVariant& value) {
            ComPtr<IPictureDisp> picture;
            if (V_VT(&value.Get()) == VT_DISPATCH && V_DISPATCH(&value.Get()))
                V_DISPATCH(&value.Get())->QueryInterface(__uuidof(IPictureDisp), picture.put_void());
            return picture;
        };
        truePicture_ = pictureOf(pictures->first);
        falsePicture_ = pictureOf(pictures->second);
        // The entries were made in the constructor with the default captions, so they have to be
        // brought in line with the loaded ones.
        if (trueValue_) {
            trueValue_->put_Name(trueCaption_.Get());
            trueValue_->putref_Picture(truePicture_.Get());
        }
        if (falseValue_) {
            falseValue_->put_Name(falseCaption_.Get());
            falseValue_->putref_Picture(falsePicture_.Get());
        }
    };
    return S_OK;
}

HRESULT CBoolType::SaveExtra(IStream* stream)
{
    const SHORT shorts[2] = {display_, appearance_};
    if (HRESULT hr = WriteExact(stream, shorts, sizeof shorts); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStringRecord(trueCaption_.Get(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStringRecord(falseCaption_.Get(), stream); FAILED(hr))
        return hr;
    // A null picture is written as well, as a VT_DISPATCH with no pointer, because LoadExtra reads
    // two values in any case. The variant borrows the picture and must not be cleared.
    for (IPictureDisp* picture : {truePicture_.Get(), falsePicture_.Get()}) {
        VARIANT value;
        V_VT(&value) = VT_DISPATCH;
        V_DISPATCH(&value) = picture;
        if (HRESULT hr = WriteValueRecord(&value, stream); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// ----- Color -----

CColorType::CColorType() noexcept : CPropertyType<IQdPropertyTypeColor>(kColorClass)
{
    AddEditor(this, L"System", kSystemColorsClsid, L"Selection", L"Selection");
    const VARIANT named = LongValue(2);
    AddEditor(this, L"Named", kSystemColorsClsid, L"Selection", L"Selection", L"ColorList", &named);
    AddEditor(this, L"Wheel", kColorWheelClsid, L"Selection", nullptr);
    put_Display(1);
}

HRESULT CColorType::PutSetting(SHORT& setting, SHORT value, DISPID id) noexcept
{
    if (setting == value)
        return S_OK;
    setting = value;
    core_.Changed(id);
    core_.RedrawList();
    return S_OK;
}

STDMETHODIMP CColorType::get_Display(SHORT* display) noexcept
{
    *display = display_;
    return S_OK;
}

STDMETHODIMP CColorType::put_Display(SHORT display) noexcept
{
    // Tested here as well as in PutSetting, so that a repeat of the same display doesn't write the
    // text format again over one that was set since.
    if (display_ == display)
        return S_OK;
    // 0 is hexadecimal, 1 the four channels, anything else decimal. With rgbFormat_ 0 the red
    // channel is the low byte, as in a COLORREF: 0x80402010 gives r=16,g=32,b=64,a=128. With
    // rgbFormat_ set, red and blue trade places, so the same value gives r=64 and b=16.
    const wchar_t* format = display == 0   ? L"0x%hFFFFFFFF"
                            : display == 1 ? (rgbFormat_ ? L"[r=%i00FF0000,g=%i0000FF00,b=%i000000FF,a=%iFF000000]"
                                                         : L"[r=%i000000FF,g=%i0000FF00,b=%i00FF0000,a=%iFF000000]")
                                           : L"%iFFFFFFFF";
    CBstr text = Text(format);
    core_.PutTextFormat(text.Get());
    return PutSetting(display_, display, 1);
}

STDMETHODIMP CColorType::get_SystemColors(SHORT* choice) noexcept
{
    *choice = systemColors_;
    return S_OK;
}
STDMETHODIMP CColorType::put_SystemColors(SHORT choice) noexcept
{
    return PutSetting(systemColors_, choice, 2);
}
STDMETHODIMP CColorType::get_ColorNames(VARIANT_BOOL* names) noexcept
{
    *names = colorNames_;
    return S_OK;
}
STDMETHODIMP CColorType::put_ColorNames(VARIANT_BOOL names) noexcept
{
    return PutSetting(colorNames_, names, 3);
}
STDMETHODIMP CColorType::get_RgbFormat(SHORT* format) noexcept
{
    *format = rgbFormat_;
    return S_OK;
}
STDMETHODIMP CColorType::put_RgbFormat(SHORT format) noexcept
{
    return PutSetting(rgbFormat_, format, 4);
}

// The four shorts come in SaveExtra's order: display, system colors, color names, RGB format.
HRESULT CColorType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    SHORT shorts[4] = {};
    if (HRESULT hr = ReadShorts(stream, shorts, 4); FAILED(hr))
        return hr;
    apply = [this, a = shorts[0], b = shorts[1], c = shorts[2], d = shorts[3]] {
        display_ = a;
        systemColors_ = b;
        colorNames_ = c;
        rgbFormat_ = d;
    };
    return S_OK;
}

HRESULT CColorType::SaveExtra(IStream* stream)
{
    const SHORT shorts[4] = {display_, systemColors_, colorNames_, rgbFormat_};
    return WriteExact(stream, shorts, sizeof shorts);
}

// ----- Enum -----

CEnumType::CEnumType() noexcept : CPropertyType<IQdPropertyTypeEnum>(kEnumClass)
{
    const VARIANT showValue = ShortValue(-1);
    AddEditor(this, L"Enum", kFlagPickerClsid, L"Value", L"Value", L"ShowValue", &showValue);
}

STDMETHODIMP CEnumType::get_Display(SHORT* display) noexcept
{
    if (!display)
        return E_POINTER;
    *display = display_;
    return S_OK;
}

STDMETHODIMP CEnumType::put_Display(SHORT display) noexcept
{
    display_ = display;
    core_.Changed(1);
    core_.RedrawList();
    return S_OK;
}

HRESULT CEnumType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    SHORT display = 0;
    if (HRESULT hr = ReadShorts(stream, &display, 1); FAILED(hr))
        return hr;
    apply = [this, display] { display_ = display; };
    return S_OK;
}

HRESULT CEnumType::SaveExtra(IStream* stream)
{
    return WriteValue(stream, display_);
}

// ----- File -----

HRESULT CFileType::PutText(CBstr& held, BSTR text, DISPID id) noexcept
{
    if (HRESULT hr = AssignBstr(held, text); FAILED(hr))
        return hr;
    core_.Changed(id);
    return S_OK;
}

STDMETHODIMP CFileType::get_SelectedFilter(LONG* index) noexcept
{
    *index = selectedFilter_;
    return S_OK;
}

STDMETHODIMP CFileType::put_SelectedFilter(LONG index) noexcept
{
    selectedFilter_ = index;
    return S_OK;
}

// The order is filter, data CLSID, data property, preview CLSID, which differs from the order of
// the members and of the dispatch IDs.
HRESULT CFileType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    auto texts = std::make_shared<std::array<CBstr, 4>>();
    for (CBstr& text : *texts)
        if (HRESULT hr = ReadStringRecord(text.put(), stream); FAILED(hr))
            return hr;
    apply = [this, texts] {
        filter_ = std::move((*texts)[0]);
        dataClsid_ = std::move((*texts)[1]);
        dataProperty_ = std::move((*texts)[2]);
        previewClsid_ = std::move((*texts)[3]);
    };
    return S_OK;
}

HRESULT CFileType::SaveExtra(IStream* stream)
{
    // The order must stay that of LoadExtra, which assigns the texts by position.
    for (BSTR text : {filter_.Get(), dataClsid_.Get(), dataProperty_.Get(), previewClsid_.Get()})
        if (HRESULT hr = WriteStringRecord(text, stream); FAILED(hr))
            return hr;
    return S_OK;
}

} // namespace kinovane::properties
