// The property type base and the Text, Static, Currency, Variant and Date
// types: settings, text conversions through the format, editor lists, the
// edit request and the stream.
#include "CategorizeProperties.h"
#include "PropertiesTestSupport.h"
#include "WindowCapture.h"

#include <ocidl.h>

namespace kinovane::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The manager is local, so the returned type outlives it: the type keeps its manager only as an
// uncounted pointer. A function that returns a value can't use ASSERT_EQ, so a failed AddType is
// reported and the caller still gets a null type.
ComPtr<IQdPropertyType> TypeOf(const wchar_t* keyword)
{
    auto manager = MakeProperties<IQdEditManager>(CLSID_QdEditManager);
    CBstr text = Bstr(keyword);
    ComPtr<IQdPropertyType> type;
    EXPECT_EQ(manager->AddType(nullptr, text.Get(), type.put()), S_OK);
    return type;
}

// ASSERT_EQ leaves only this helper, so a refused format marks the test as failed but the calling
// test runs on.
void SetFormat(IQdPropertyType* type, const wchar_t* format)
{
    CBstr text = Bstr(format);
    ASSERT_EQ(type->put_TextFormat(text.Get()), S_OK);
}

// Takes the VARIANT as a plain copy and doesn't clear it, so a string or object inside stays the
// caller's to release. The property argument is null, so the text comes from the value and the
// type alone.
std::wstring TextOfValue(IQdPropertyType* type, VARIANT value)
{
    CBstr text;
    EXPECT_EQ(type->GetTextValue(nullptr, &value, text.put()), S_OK);
    return TextOfBstr(text.Get());
}

// The returned CVariant owns its content. Where a test reads it through a temporary, the value
// lives only to the end of that full expression, so keep a named CVariant when it is read more
// than once.
CVariant ValueOfText(IQdPropertyType* type, const wchar_t* text)
{
    CBstr input = Bstr(text);
    CVariant value;
    EXPECT_EQ(type->SetTextValue(nullptr, input.Get(), value.put()), S_OK);
    return value;
}

VARIANT Unsigned(ULONG value)
{
    VARIANT result;
    V_VT(&result) = VT_UI4;
    V_UI4(&result) = value;
    return result;
}

// Borrows the string without copying it: the caller's CBstr has to stay alive while the VARIANT is
// in use, and the VARIANT must not be cleared.
VARIANT Text(BSTR text)
{
    VARIANT result;
    V_VT(&result) = VT_BSTR;
    V_BSTR(&result) = text;
    return result;
}

// Each token's hex mask selects the bits it shows, shifted down to zero. For 0x80402010, mask
// 0000FF00 selects 0x2000 and shows 32, and FF000000 selects 0x80000000 and shows 128. Reading the
// text shifts the four numbers back up and joins them into the same value.
TEST(PropertyType, FormatsShowAndReadIntegersBothWays)
{
    auto type = TypeOf(L"number");
    // The variable type decides which VARIANT type the text is read into, here VT_UI4; it is
    // changed twice further down to show that.
    type->put_VarType(VT_UI4);
    SetFormat(type.Get(), L"[r=%i000000FF,g=%i0000FF00,b=%i00FF0000,a=%iFF000000]");
    EXPECT_EQ(TextOfValue(type.Get(), Unsigned(0x80402010)), L"[r=16,g=32,b=64,a=128]");
    CVariant value = ValueOfText(type.Get(), L"[r=16,g=32,b=64,a=128]");
    ASSERT_EQ(V_VT(&value.Get()), VT_UI4);
    EXPECT_EQ(V_UI4(&value.Get()), 0x80402010u);

    SetFormat(type.Get(), L"0x%hFFFFFFFF");
    EXPECT_EQ(TextOfValue(type.Get(), Unsigned(255)), L"0x000000FF");
    // Reading a hex token is looser than writing it: the 0x prefix and the leading zeros may be
    // missing, and a lone x is accepted too.
    for (const wchar_t* text : {L"0x000000FF", L"0xFF", L"FF", L"x0ff"})
        EXPECT_EQ(V_UI4(&ValueOfText(type.Get(), text).Get()), 255u) << text;

    type->put_VarType(VT_I4);
    SetFormat(type.Get(), L"%iFFFFFFFF");
    // A minus sign gives 0 and not an error, and the result still has the type's VT_I4.
    CVariant negative = ValueOfText(type.Get(), L"-5");
    EXPECT_EQ(V_VT(&negative.Get()), VT_I4);
    EXPECT_EQ(V_I4(&negative.Get()), 0);
    EXPECT_EQ(V_I4(&ValueOfText(type.Get(), L"12").Get()), 12);
    // An integer token can't fill a VT_R8. The call still answers S_OK, which ValueOfText checks,
    // but the value stays empty, so callers have to look at the VARIANT's type.
    type->put_VarType(VT_R8);
    EXPECT_EQ(V_VT(&ValueOfText(type.Get(), L"12").Get()), VT_EMPTY);
}

TEST(PropertyType, WhatAFormatShowsDependsOnTheValuesType)
{
    auto type = TypeOf(L"text");
    CBstr abc = Bstr(L"abc");
    // A format without tokens is shown as it stands, whatever the value's type.
    SetFormat(type.Get(), L"(none)");
    EXPECT_EQ(TextOfValue(type.Get(), Text(abc.Get())), L"(none)");
    EXPECT_EQ(TextOfValue(type.Get(), Unsigned(9)), L"(none)");
    // With %s a string shows as itself, without the literal text before the token, while a real
    // number gives <null>.
    SetFormat(type.Get(), L"Value: %s");
    EXPECT_EQ(TextOfValue(type.Get(), Text(abc.Get())), L"abc");
    VARIANT real;
    V_VT(&real) = VT_R8;
    V_R8(&real) = 2.5;
    EXPECT_EQ(TextOfValue(type.Get(), real), L"<null>");
    // An object's properties are read by name.
    auto entry = MakeProperties<IQdEnum>(CLSID_QdEnum);
    CBstr entryName = Bstr(L"Left");
    entry->put_Name(entryName.Get());
    // The name after %p is the property looked up on the object, and here the literal brackets
    // around the token are kept.
    SetFormat(type.Get(), L"<%pName>");
    VARIANT object;
    V_VT(&object) = VT_DISPATCH;
    V_DISPATCH(&object) = entry.Get();
    EXPECT_EQ(TextOfValue(type.Get(), object), L"<Left>");
}

TEST(PropertyType, WithoutAFormatValuesConvertInTheLocale)
{
    // The expected "True" and the decimal point in "12.5" depend on the locale, so it is fixed
    // before the first conversion.
    PinEnglishLocale();
    auto text = TypeOf(L"text");
    VARIANT yes;
    V_VT(&yes) = VT_BOOL;
    V_BOOL(&yes) = VARIANT_TRUE;
    EXPECT_EQ(TextOfValue(text.Get(), yes), L"True");
    // The text type doesn't guess at numbers: "42" stays a string.
    CVariant kept = ValueOfText(text.Get(), L"42");
    EXPECT_EQ(V_VT(&kept.Get()), VT_BSTR);

    auto currency = TypeOf(L"currency");
    CVariant money = ValueOfText(currency.Get(), L"12.5");
    ASSERT_EQ(V_VT(&money.Get()), VT_CY);
    // A CY is an integer scaled by 10,000, so 12.5 is stored as 125000.
    EXPECT_EQ(V_CY(&money.Get()).int64, 125000);
    // Text that doesn't convert to currency comes back as a string with S_OK, so success alone
    // doesn't promise a VT_CY.
    CVariant notMoney = ValueOfText(currency.Get(), L"lots");
    EXPECT_EQ(V_VT(&notMoney.Get()), VT_BSTR);
}

TEST(PropertyType, NameAndEditorListsKeepTheirRules)
{
    auto type = TypeOf(L"picture");
    CBstr empty = Bstr(L"");
    // An empty or null name is accepted with S_OK but changes nothing; the type is still called
    // "Picture" afterwards.
    EXPECT_EQ(type->put_Name(empty.Get()), S_OK);
    EXPECT_EQ(type->put_Name(nullptr), S_OK);
    CBstr name;
    type->get_Name(name.put());
    EXPECT_EQ(TextOfBstr(name.Get()), L"Picture");

    CBstr preview = Bstr(L"preview"), absent = Bstr(L"absent");
    ComPtr<IQdDropDownInfo> dropDown;
    // The lookup ignores case: "preview" finds the entry named "Preview".
    EXPECT_EQ(type->GetDropDownByName(preview.Get(), dropDown.put()), S_OK);
    CBstr dropDownName;
    dropDown->get_Name(dropDownName.put());
    EXPECT_EQ(TextOfBstr(dropDownName.Get()), L"Preview");
    ComPtr<IQdDropDownInfo> none;
    EXPECT_EQ(type->GetDropDown(-1, none.put()), E_FAIL);
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_EQ(type->GetDropDownByName(nullptr, none.put()), E_INVALIDARG);
    EXPECT_EQ(type->RemoveDropDownByName(absent.Get()), E_FAIL);
    // This entry is valid but was never added to the list, so removing it fails. The count of 1
    // below shows that neither failed removal touched the picture type's own entry.
    auto stranger = MakeProperties<IQdDropDownInfo>(CLSID_QdDropDownInfo);
    EXPECT_EQ(type->RemoveDropDown(stranger.Get()), E_FAIL);
    LONG count = 0;
    type->GetDropDownCount(&count);
    EXPECT_EQ(count, 1);
}

TEST(PropertyType, ATypeLoadsBackIntoANewObjectOfItsClass)
{
    auto type = TypeOf(L"text");
    CBstr name = Bstr(L"Caption"), page = Bstr(L"Page"), clsid = Bstr(L"{00000000-0000-0000-0000-000000000001}");
    type->put_Name(name.Get());
    type->put_GUIType(10);
    SetFormat(type.Get(), L"<%s>");
    // The out pointers may be null when the caller doesn't need the new entry; it is added all the
    // same, as the counts after loading show.
    type->AddPopup(page.Get(), clsid.Get(), nullptr);
    type->AddDropDown(page.Get(), clsid.Get(), nullptr, nullptr, nullptr);
    type->put_VarType(VT_I4);
    const Bytes saved = SavedBytes(type.Get());
    ComPtr<IPersistStreamInit> persist;
    type.As(&persist);
    // S_OK from IsDirty means there are unsaved changes, so taking the bytes with SavedBytes has
    // not cleared the flag.
    EXPECT_EQ(persist->IsDirty(), S_OK);

    auto copy = MakeProperties<IQdPropertyType>(CLSID_QdPropertyTypeText);
    ASSERT_EQ(LoadFrom(copy.Get(), saved), S_OK);
    CBstr copyName, format;
    LONG gui = 0, popups = 0, dropDowns = 0;
    VARTYPE varType = 0;
    copy->get_Name(copyName.put());
    copy->get_TextFormat(format.put());
    copy->get_GUIType(&gui);
    copy->GetPopupCount(&popups);
    copy->GetDropDownCount(&dropDowns);
    copy->get_VarType(&varType);
    EXPECT_EQ(TextOfBstr(copyName.Get()), L"Caption");
    EXPECT_EQ(TextOfBstr(format.Get()), L"<%s>");
    EXPECT_EQ(gui, 10);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(dropDowns, 1);
    EXPECT_EQ(varType, VT_BSTR); // not stored: the new object's own
    // Comparing the streams also covers what the getters above don't read, such as the names and
    // class ids of the editor entries.
    EXPECT_EQ(SavedBytes(copy.Get()), saved);
}

TEST(PropertyType, SettingsOfferTheirNamedValuesAndCategories)
{
    auto type = TypeOf(L"variant");
    ComPtr<IPerPropertyBrowsing> browsing;
    ASSERT_EQ(type.As(&browsing), S_OK);
    CALPOLESTR strings{};
    CADWORD cookies{};
    ASSERT_EQ(browsing->GetPredefinedStrings(1001, &strings, &cookies), S_OK);
    std::vector<std::wstring> texts;
    // The caller owns the result: each string is freed first, then the two arrays, because the
    // string pointers are lost once their array is gone.
    for (ULONG i = 0; i < strings.cElems; ++i) {
        texts.emplace_back(strings.pElems[i]);
        CoTaskMemFree(strings.pElems[i]);
    }
    CoTaskMemFree(strings.pElems);
    CoTaskMemFree(cookies.pElems);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Drop Down", L"Popup", L"Spinner", L"Horz.Spinner", L"EditBox"}));
    // A setting without named values is refused with E_INVALIDARG, not answered with an empty
    // list.
    EXPECT_EQ(browsing->GetPredefinedStrings(3, &strings, &cookies), E_INVALIDARG);
    type->put_GUIType(16);
    CBstr shown;
    EXPECT_EQ(browsing->GetDisplayString(1001, shown.put()), S_OK);
    EXPECT_EQ(TextOfBstr(shown.Get()), L"Horz.Spinner");
    CVariant value;
    // The cookie picks one of the setting's named values; cookie 0 of setting 1015 stands for the
    // number 12, delivered as VT_I2.
    EXPECT_EQ(browsing->GetPredefinedValue(1015, 0, value.put()), S_OK);
    EXPECT_EQ(V_VT(&value.Get()), VT_I2);
    EXPECT_EQ(V_I2(&value.Get()), 12);

    ComPtr<ICategorizeProperties> categories;
    ASSERT_EQ(type.As(&categories), S_OK);
    PROPCAT dataType = 0, own = 0;
    categories->MapPropertyToCategory(1002, &dataType);
    categories->MapPropertyToCategory(1000, &own);
    CBstr first, second;
    categories->GetCategoryName(dataType, 0, first.put());
    categories->GetCategoryName(own, 0, second.put());
    EXPECT_EQ(TextOfBstr(first.Get()), L"Data Type");
    EXPECT_EQ(TextOfBstr(second.Get()), L"Variant");
}

TEST(VariantType, ItsValuesAreTheManagersOtherTypes)
{
    // The manager has to live through the whole loop below, since the variant type reaches it
    // through an uncounted pointer.
    auto manager = MakeProperties<IQdEditManager>(CLSID_QdEditManager);
    ComPtr<IQdPropertyType> variant;
    for (const wchar_t* keyword : {L"text", L"bool", L"variant", L"static"}) {
        CBstr text = Bstr(keyword);
        ComPtr<IQdPropertyType> made;
        manager->AddType(nullptr, text.Get(), made.put());
        if (std::wstring(keyword) == L"variant")
            variant = made;
        if (std::wstring(keyword) == L"static") {
            CBstr braced = Bstr(L"{hidden}");
            made->put_Name(braced.Get());
        }
    }
    // The second pass shows that the list is built anew on each get_Enums: the entry added at the
    // end of the first pass is gone, or the count would be 3. The two entries are Text and Bool;
    // the variant type itself and the type with the braced name are left out. Item counts from 0,
    // so index 1 is Bool.
    for (int call = 0; call < 2; ++call) {
        ComPtr<IQdCollection> entries;
        ASSERT_EQ(variant->get_Enums(entries.put()), S_OK);
        LONG count = 0;
        entries->get_Count(&count);
        ASSERT_EQ(count, 2) << call;
        CVariant item;
        entries->Item(1, item.put());
        ComPtr<IQdEnum> entry;
        V_DISPATCH(&item.Get())->QueryInterface(__uuidof(IQdEnum), entry.put_void());
        CBstr name;
        entry->get_Name(name.put());
        EXPECT_EQ(TextOfBstr(name.Get()), L"Bool");
        CBstr added = Bstr(L"Added");
        variant->AddEnum(added.Get(), nullptr, nullptr, nullptr);
    }
    // Without a manager the list stays as it is.
    auto lone = MakeProperties<IQdPropertyType>(CLSID_QdPropertyTypeVariant);
    CBstr added = Bstr(L"Added");
    lone->AddEnum(added.Get(), nullptr, nullptr, nullptr);
    ComPtr<IQdCollection> entries;
    lone->get_Enums(entries.put());
    LONG count = 0;
    entries->get_Count(&count);
    EXPECT_EQ(count, 1);
}

// Takes every edit request and says whether it did.
class CEditTaker : public CComObject<IQdPropertyTypeEvents> {
public:
    bool take = true;
    std::vector<LONG> buttons;
    // The button is recorded before the decision, so refused requests are counted too. Setting
    // Cancel is how a listener says that it has taken the edit.
    STDMETHODIMP OnEditValue(IQdPropertyType*, IQdEditRequest* request) noexcept override
    {
        // Starts at -1 so that a button which was never filled in can't pass for button 0.
        LONG button = -1;
        request->get_Button(&button);
        buttons.push_back(button);
        if (take)
            request->put_Cancel(-1);
        return S_OK;
    }
};

// A 32-bit top-down memory picture the types draw into.
struct Canvas {
    static constexpr int kWidth = 240, kHeight = 24;
    // Must stay declared before dc, which is initialised from it; members are built in declaration
    // order.
    CMemoryBitmap bitmap{kWidth, kHeight};
    HDC dc = bitmap.Dc();

    // Both pictures of a comparison need the same font and background, or their pixels would
    // differ for reasons other than the text.
    Canvas()
    {
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        bitmap.Fill(RGB(255, 255, 255));
    }
    // Gives 240 x 24 x 4 = 23,040 bytes, row by row from the top, as blue, green, red and a fixed
    // 0, so the unused fourth byte can't make two pictures differ.
    Bytes Pixels() const
    {
        Bytes pixels;
        pixels.reserve(kWidth * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const COLORREF color = bitmap.Pixel(x, y);
                pixels.insert(pixels.end(), {GetBValue(color), GetGValue(color), GetRValue(color), 0});
            }
        return pixels;
    }
};

Bytes DrawnByType(IQdPropertyType* type, double date)
{
    Canvas canvas;
    VARIANT value;
    V_VT(&value) = VT_DATE;
    V_DATE(&value) = date;
    RECT rect{0, 0, Canvas::kWidth, Canvas::kHeight};
    EXPECT_EQ(type->Draw(reinterpret_cast<LONG_PTR>(canvas.dc), nullptr, &value, 0, &rect), S_OK);
    return canvas.Pixels();
}

// Draws the reference picture. Its rectangle and flags must give the same placement as the type's
// own drawing, because the comparison is pixel by pixel.
Bytes DrawnText(const wchar_t* text)
{
    Canvas canvas;
    RECT rect{0, 0, Canvas::kWidth, Canvas::kHeight};
    DrawTextW(canvas.dc, text, -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return canvas.Pixels();
}

TEST(DateType, DrawsTheDateInAShortPictureOfTheLocale)
{
    PinEnglishLocale();
    auto type = TypeOf(L"date");
    // The third field is the day of the week and the fourth the day of the month, so this is
    // Monday 7 March 2005, 00:00.
    SYSTEMTIME march{2005, 3, 1, 7, 0, 0, 0, 0};
    double date = 0;
    SystemTimeToVariantTime(&march, &date);
    const Bytes drawn = DrawnByType(type.Get(), date);
    EXPECT_EQ(drawn, DrawnText(L"Mon, Mar 07 05"));
    // Guards against a comparison that passes on two blank pictures: another date has to look
    // different.
    EXPECT_NE(drawn, DrawnText(L"Tue, Mar 08 05"));
    // Date 0.0 is 30 December 1899, a valid day, so it is drawn and not treated as empty.
    EXPECT_EQ(DrawnByType(type.Get(), 0.0), DrawnText(L"Sat, Dec 30 99"));
}

TEST(DateType, F4AndDoubleClicksAskForTheDropDownEditor)
{
    auto type = TypeOf(L"date");
    RECT rect{0, 0, 100, 17};
    EXPECT_EQ(type->OnWindowMessage(0, WM_KEYDOWN, VK_F4, 0, nullptr, 17, &rect), E_FAIL); // nobody takes it
    // S_FALSE marks a key the type doesn't handle, unlike E_FAIL above, where F4 was handled but
    // no listener took the edit.
    EXPECT_EQ(type->OnWindowMessage(0, WM_KEYDOWN, VK_F2, 0, nullptr, 17, &rect), S_FALSE);

    ComPtr<CEditTaker> taker;
    taker.Attach(new CEditTaker());
    ComPtr<IConnectionPointContainer> container;
    type.As(&container);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(__uuidof(IQdPropertyTypeEvents), point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IQdPropertyTypeEvents*>(taker.Get()), &cookie), S_OK);
    EXPECT_EQ(type->OnWindowMessage(0, WM_KEYDOWN, VK_F4, 0, nullptr, 17, &rect), S_OK);
    EXPECT_EQ(type->OnWindowMessage(0, WM_LBUTTONDBLCLK, 0, 0, nullptr, 17, &rect), S_OK);
    taker->take = false;
    // A listener that is asked but doesn't cancel gives the same E_FAIL as no listener at all.
    EXPECT_EQ(type->EditValue(0, nullptr, 1, 0, &rect), E_FAIL);
    // F4 and the double click both send button 0, while EditValue passes its own 1 through. The F4
    // sent before Advise reached nobody and is not in the list.
    EXPECT_EQ(taker->buttons, (std::vector<LONG>{0, 0, 1}));
}

} // namespace
} // namespace kinovane::testing
