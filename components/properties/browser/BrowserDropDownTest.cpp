// The drop-down of a row: F2 opens and closes it, its editors follow the
// hosting protocol (the value goes in, changes come out, the hide event
// closes it), Escape restores the value it opened with, the container may
// veto it, and it opens above its row near the bottom of the screen. A
// screenshot of a row being edited with its drop-down open goes to the
// build folder.
#include "BrowserFixture.h"

#include <commctrl.h>

namespace kinovane::testing {
namespace {

// A drop-down editor registered for this process only: each one made is the
// library's own browser (a windowed control whose ItemHeight, DISPID 20,
// announces its changes), and the last one made is kept for the test.
constexpr CLSID kEditorClass = {0x5D1C7A10, 0x2B3E, 0x4C55, {0x9A, 0x61, 0x0E, 0x2F, 0x33, 0x44, 0x55, 0x66}};
constexpr wchar_t kEditorClsid[] = L"{5D1C7A10-2B3E-4C55-9A61-0E2F33445566}";

class CEditorFactory final : public CComObject<IClassFactory> {
public:
    ComPtr<IDispatch> last;
    std::vector<ComPtr<IDispatch>> all;
    int made = 0;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<IDispatch> editor;
        const HRESULT hr =
            CreateFromDll(kPropertiesLibrary, CLSID_QdPropertyBrowser, __uuidof(IDispatch), editor.put_void());
        if (FAILED(hr))
            return hr;
        last = editor;
        all.push_back(editor);
        ++made;
        return editor->QueryInterface(iid, out);
    }
    STDMETHODIMP LockServer(BOOL) noexcept override { return S_OK; }
};

class BrowserDropDown : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_.Attach(new CEditorFactory());
        ASSERT_EQ(
            CoRegisterClassObject(kEditorClass, factory_.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
            S_OK);
    }
    void TearDown() override
    {
        CoRevokeClassObject(cookie_);
        factory_->last = nullptr;
        factory_->all.clear();
    }

    // A number type with drop-downs of that editor.
    static ComPtr<IQdPropertyType> SizedType(IQdPropertyBrowser* browser, const wchar_t* hideEvent, int tabs = 1)
    {
        ComPtr<IQdPropertyType> type;
        EXPECT_EQ(browser->CreateCustomDataType(Bstr(L"Sized").Get(), Bstr(L"Number").Get(), type.put()), S_OK);
        if (!type)
            return type;
        type->put_GUIType(1 + 8);
        for (int i = 0; i < tabs; ++i) {
            ComPtr<IQdDropDownInfo> info;
            type->AddDropDown(Bstr(i == 0 ? L"Height" : L"Other").Get(), Bstr(kEditorClsid).Get(),
                              Bstr(L"ItemHeight").Get(), hideEvent ? Bstr(hideEvent).Get() : nullptr, info.put());
        }
        return type;
    }

    static void ShowSized(CBrowserHost& host)
    {
        host.Browser()->put_Categorize(VARIANT_FALSE);
        host.Show({}, {{L"height", L"Sized", 1, -1, L"7", true}, {L"name", L"Text", 2, -1, L"n"}});
    }

    // The drop-down pop-up: owned by the list's top-level window (pop-ups
    // are owned by top-level windows), holding the tab host.
    static HWND DropDownOf(CBrowserHost& host)
    {
        struct Search {
            HWND owner;
            HWND found;
        } search{GetAncestor(host.List(), GA_ROOT), nullptr};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                if (GetWindow(window, GW_OWNER) == s->owner && FindWindowExW(window, nullptr, nullptr, nullptr)) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            LPARAM(&search));
        return search.found;
    }

    static LONG ItemHeightOf(IDispatch* editor)
    {
        ComPtr<IQdPropertyBrowser> browser;
        LONG value = 0;
        if (editor && SUCCEEDED(editor->QueryInterface(__uuidof(IQdPropertyBrowser), browser.put_void())))
            browser->get_ItemHeight(&value);
        return value;
    }

    static void SetItemHeight(IDispatch* editor, LONG value)
    {
        ComPtr<IQdPropertyBrowser> browser;
        ASSERT_TRUE(editor);
        ASSERT_EQ(editor->QueryInterface(__uuidof(IQdPropertyBrowser), browser.put_void()), S_OK);
        EXPECT_EQ(browser->put_ItemHeight(value), S_OK);
    }

    ComPtr<CEditorFactory> factory_;
    DWORD cookie_ = 0;
};

TEST_F(BrowserDropDown, F2OpensTheDropDownAndF2AgainClosesIt)
{
    CBrowserHost host;
    SizedType(host.Browser(), L"ItemHeight");
    ShowSized(host);
    ASSERT_EQ(host.Events().selected, L"height");
    const HWND popup = DropDownOf(host);
    ASSERT_TRUE(popup);
    EXPECT_FALSE(IsWindowVisible(popup));
    host.Events().log.clear();
    host.Key(VK_F2, host.List());
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(factory_->made, 1);
    // The editor got the property's value through its event property.
    EXPECT_EQ(ItemHeightOf(factory_->last.Get()), 7);
    EXPECT_EQ(host.Events().log, (std::vector<std::wstring>{L"edit 0 0"}));
    host.Key(VK_F2, host.List());
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_TRUE(host.Provider().writes.empty());
}

TEST_F(BrowserDropDown, AChangeOfTheEditorIsWrittenAndItsHideEventClosesTheDropDown)
{
    CBrowserHost host;
    SizedType(host.Browser(), L"ItemHeight");
    ShowSized(host);
    host.Key(VK_F2, host.List());
    const HWND popup = DropDownOf(host);
    ASSERT_TRUE(popup && IsWindowVisible(popup));
    SetItemHeight(factory_->last.Get(), 31);
    host.Settle();
    EXPECT_EQ(host.Provider().writes, (std::vector<std::wstring>{L"height=31"}));
    EXPECT_FALSE(IsWindowVisible(popup));
}

TEST_F(BrowserDropDown, EscapeRestoresTheValueTheDropDownOpenedWith)
{
    CBrowserHost host;
    SizedType(host.Browser(), nullptr); // no hide event: changes go live
    ShowSized(host);
    host.Key(VK_F2, host.List());
    const HWND popup = DropDownOf(host);
    ASSERT_TRUE(popup && IsWindowVisible(popup));
    SetItemHeight(factory_->last.Get(), 40);
    SetItemHeight(factory_->last.Get(), 41);
    host.Settle();
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(host.Provider().ValueText(L"height"), L"41");
    host.Key(VK_ESCAPE, host.List());
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(host.Provider().writes, (std::vector<std::wstring>{L"height=40", L"height=41", L"height=7"}));
}

TEST_F(BrowserDropDown, AVetoOfTheContainerKeepsItClosed)
{
    CBrowserHost host;
    SizedType(host.Browser(), L"ItemHeight");
    ShowSized(host);
    host.Events().cancel = true;
    host.Key(VK_F2, host.List());
    EXPECT_FALSE(IsWindowVisible(DropDownOf(host)));
    EXPECT_EQ(factory_->made, 0);
    // F3 asks too: the type has no pop-up, so nothing is asked or shown.
    host.Events().log.clear();
    host.Key(VK_F3, host.List());
    EXPECT_TRUE(host.Events().log.empty());
}

TEST_F(BrowserDropDown, ItOpensBelowItsRowOrAboveItNearTheScreensBottom)
{
    const int screenBottom = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int y;
        bool above;
    };
    for (const Case c : {Case{40, false}, Case{screenBottom - 210, true}}) {
        CBrowserHost host(360, 250, 40, c.y);
        SizedType(host.Browser(), L"ItemHeight");
        ShowSized(host);
        RECT row{};
        LONG height = 0;
        host.Browser()->get_ItemHeight(&height);
        RECT list{};
        GetClientRect(host.List(), &list);
        row = {list.left, 0, list.right, height};
        MapWindowPoints(host.List(), nullptr, reinterpret_cast<POINT*>(&row), 2);
        host.Key(VK_F2, host.List());
        const HWND popup = DropDownOf(host);
        ASSERT_TRUE(popup && IsWindowVisible(popup)) << c.y;
        RECT placed{};
        GetWindowRect(popup, &placed);
        EXPECT_EQ(placed.right, row.right) << c.y;
        EXPECT_EQ(placed.bottom - placed.top, 200) << c.y;
        if (c.above) {
            EXPECT_EQ(placed.bottom, row.top) << c.y;
        } else {
            EXPECT_EQ(placed.top, row.bottom) << c.y;
        }
        host.Key(VK_ESCAPE, host.List());
    }
}

TEST_F(BrowserDropDown, ScreenshotOfARowBeingEditedWithItsDropDownOpen)
{
    CBrowserHost host(360, 420, 40, 40);
    SizedType(host.Browser(), L"ItemHeight", 2);
    host.Browser()->put_Categorize(VARIANT_TRUE);
    host.Show({{L"Layout", 1}, {L"Text", 2}},
              // The editors take the row's value as their row height: one a
              // user would choose, so that their rows show whole.
              {{L"height", L"Sized", 1, 1, L"18", true, 0, L"The row height of the nested list."},
               {L"width", L"Number", 2, 1, L"125", true},
               {L"caption", L"Text", 3, 2, L"Hello"},
               {L"locked", L"Text", 4, 2, L"read only", false, 2},
               {L"a label too long to fit in its column", L"Text", 5, 2, L"x"}});
    ASSERT_EQ(host.Browser()->SelectProperty(Bstr(L"height").Get()), S_OK);
    host.Settle();
    // The focus waits outside the control: the windows that test programs
    // beside this one show take the activation away at any moment, and a
    // control that loses the focus closes its drop-down.
    SetFocus(host.Frame());
    host.Settle();
    SendMessageW(host.EditBox(), EM_SETSEL, 0, -1);
    SendMessageW(host.EditBox(), EM_REPLACESEL, TRUE, LPARAM(L"12"));
    host.Key(VK_F2, host.EditBox());
    const HWND popup = DropDownOf(host);
    ASSERT_TRUE(popup && IsWindowVisible(popup));
    // The stand-in editors are browsers: each lists its (absent) rows.
    for (const ComPtr<IDispatch>& editor : factory_->all) {
        ComPtr<IQdPropertyBrowser> nested;
        if (SUCCEEDED(editor->QueryInterface(__uuidof(IQdPropertyBrowser), nested.put_void())))
            nested->RefreshPropertyList();
    }
    host.Settle();
    RedrawWindow(host.Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    host.Settle();
    // The frame and the pop-up over it, as the display shows them.
    RECT frame{}, dropped{};
    GetWindowRect(host.Frame(), &frame);
    GetWindowRect(popup, &dropped);
    RECT all{};
    UnionRect(&all, &frame, &dropped);
    CMemoryBitmap shot(all.right - all.left, all.bottom - all.top);
    shot.Fill(RGB(255, 255, 255));
    CopyWindowSurface(host.Frame(), shot, {frame.left - all.left, frame.top - all.top});
    CopyWindowSurface(popup, shot, {dropped.left - all.left, dropped.top - all.top});
    EXPECT_TRUE(shot.SavePng(L"property_browser_editing.png"));
    // The edit box shows the typed text's background, the pop-up is not empty.
    RECT edit{};
    GetWindowRect(host.EditBox(), &edit);
    OLE_COLOR editBack = 0;
    host.Browser()->get_SelBackColorValue(&editBack);
    COLORREF expected = 0;
    OleTranslateColor(editBack, nullptr, &expected);
    EXPECT_EQ(shot.Pixel(edit.right - 3 - all.left, edit.top + 2 - all.top), expected);
}

} // namespace
} // namespace kinovane::testing
