// QdTab, the tab host of the drop-down: its controls' places with one and
// with two tabs, the classes it makes and refuses, the tab list and keys.
#include "ControlHost.h"
#include "PropertiesTestSupport.h"
#include "WindowCapture.h"

#include <commctrl.h>

namespace kinovane::testing {
namespace {

// The tab host itself is made from a "local@" class string, the very form that AddTab refuses from
// its own callers.
constexpr wchar_t kTabClass[] = L"local@Properties.dll/{44AF0662-74C8-11D5-A1ED-0020781851AC}";
constexpr wchar_t kBrowserClsid[] = L"{30EB490E-6FFE-11D5-A1ED-0020781851AC}";

// Hosts a live tab control, 300 by 200, in a recording window and finds its strip. The tests need
// that strip: without one, AddTab adds nothing and still answers S_OK.
class TabHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        CControlHost* host = nullptr;
        ASSERT_EQ(CControlHost::CreateInstance(&host), S_OK);
        host_.Attach(host);
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(CreateHostedControl(host, window_.Handle(), nullptr, kTabClass, 0, 0, 300, 200, dispatch.put(), TRUE),
                  S_OK);
        ASSERT_EQ(dispatch->QueryInterface(__uuidof(IQdTab), tab_.put_void()), S_OK);
        strip_ = FindWindowExW(host_->ControlWindow(), nullptr, WC_TABCONTROLW, nullptr);
        ASSERT_TRUE(strip_);
    }
    // Runs even when SetUp stopped half way, hence the null checks. The tabs go first, while the
    // control still has its window; then the control and its host are let go, and messages still
    // queued are handled before the next test.
    void TearDown() override
    {
        if (tab_)
            tab_->RemoveAll();
        tab_ = nullptr;
        if (host_)
            host_->DetachControl();
        host_ = nullptr;
        PumpMessages();
    }

    // S_OK says nothing about whether a control was made, so callers must check the returned
    // pointer.
    ComPtr<IDispatch> Add(const wchar_t* name, const wchar_t* clsid)
    {
        ComPtr<IDispatch> control;
        EXPECT_EQ(tab_->AddTab(Bstr(name).Get(), Bstr(clsid).Get(), control.put()), S_OK);
        PumpMessages();
        return control;
    }
    // Null for a null control or one without IOleWindow, so an empty tab can be passed in.
    static HWND WindowOf(IDispatch* control)
    {
        ComPtr<IOleWindow> window;
        HWND handle = nullptr;
        if (control && SUCCEEDED(control->QueryInterface(__uuidof(IOleWindow), window.put_void())))
            window->GetWindow(&handle);
        return handle;
    }
    RECT InStrip(HWND child) const
    {
        RECT rect{};
        GetWindowRect(child, &rect);
        // The rectangle is mapped from screen to strip coordinates as two points, its corners.
        MapWindowPoints(nullptr, strip_, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    int TabCount() const { return int(SendMessageW(strip_, TCM_GETITEMCOUNT, 0, 0)); }

    // Members are destroyed in reverse order, so the window outlives the host and the tab
    // interface.
    CRecordingWindow window_{400, 300};
    ComPtr<CControlHost> host_;
    ComPtr<IQdTab> tab_;
    HWND strip_ = nullptr;
};

TEST_F(TabHost, OneTabCoversTheStripAndTwoSitUnderTheHeaders)
{
    ComPtr<IDispatch> first = Add(L"First", kBrowserClsid);
    ASSERT_TRUE(first);
    RECT strip{};
    GetClientRect(strip_, &strip);
    const RECT alone = InStrip(WindowOf(first.Get()));
    EXPECT_EQ(alone.left, strip.left);
    EXPECT_EQ(alone.top, strip.top);
    EXPECT_EQ(alone.right, strip.right);
    EXPECT_EQ(alone.bottom, strip.bottom);
    ComPtr<IDispatch> second = Add(L"Second", kBrowserClsid);
    ASSERT_TRUE(second);
    // The second tab also moves the first control: in a strip of 300 by 200 it would go from (0,
    // 0)-(300, 200) to (5, 30)-(295, 195).
    const RECT inner = InStrip(WindowOf(first.Get()));
    EXPECT_EQ(inner.left, strip.left + 5);
    EXPECT_EQ(inner.top, strip.top + 30);
    EXPECT_EQ(inner.right, strip.right - 5);
    EXPECT_EQ(inner.bottom, strip.bottom - 5);
    EXPECT_TRUE(IsWindowVisible(WindowOf(first.Get())));
    EXPECT_FALSE(IsWindowVisible(WindowOf(second.Get())));
    EXPECT_EQ(TabCount(), 2);
}

TEST_F(TabHost, TheListHoldsEveryHostedControlInTabOrder)
{
    // A non-null marker shows that get_Tabs itself writes null when there are no tabs.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(tab_->get_Tabs(&none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(tab_->get_Tabs(nullptr), E_POINTER);
    ComPtr<IDispatch> first = Add(L"First", kBrowserClsid);
    ComPtr<IDispatch> second = Add(L"Second", kBrowserClsid);
    ComPtr<IUnknown> list;
    ASSERT_EQ(tab_->get_Tabs(list.put()), S_OK);
    ComPtr<IEnumVARIANT> items;
    ASSERT_EQ(list->QueryInterface(__uuidof(IEnumVARIANT), items.put_void()), S_OK);
    VARIANT got[3];
    for (VARIANT& v : got)
        VariantInit(&v);
    ULONG fetched = 0;
    // Asking for three of two items must give S_FALSE with the count of those delivered; the count
    // is asserted before the items are read.
    EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(V_DISPATCH(&got[0]), first.Get());
    EXPECT_EQ(V_DISPATCH(&got[1]), second.Get());
    for (VARIANT& v : got)
        VariantClear(&v);
    // RemoveAll lets every control go and empties the strip.
    EXPECT_EQ(tab_->RemoveAll(), S_OK);
    EXPECT_EQ(TabCount(), 0);
    // The test's own reference keeps the object alive, so it can still be asked for its window. A
    // null handle passes as well as a destroyed one.
    EXPECT_FALSE(IsWindow(WindowOf(first.Get())));
}

TEST_F(TabHost, ClassesNamedByDataLoadNoLibraryOfTheirChoice)
{
    struct Case {
        const wchar_t* clsid;
        bool made;
    };
    // The second entry names the same class as the first, and only the text in front gets it
    // refused. The third shows that capitals in the prefix make no difference.
    const Case cases[] = {
        {kBrowserClsid, true},
        {L"local@Properties.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}", false},
        {L"LOCAL@evil.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}", false},
        {L"C:\\evil.dll", false},
        {L"{00000000-1111-2222-3333-444444444444}", false}, // registered nowhere
        {nullptr, false},
    };
    int tabs = 0;
    for (const Case& c : cases) {
        ComPtr<IDispatch> control;
        // The temporary strings live until the end of the whole statement, so their pointers hold
        // during the call.
        EXPECT_EQ(tab_->AddTab(Bstr(L"Tab").Get(), c.clsid ? Bstr(c.clsid).Get() : nullptr, control.put()), S_OK);
        EXPECT_EQ(control != nullptr, c.made) << (c.clsid ? c.clsid : L"null");
        EXPECT_EQ(TabCount(), ++tabs); // the tab is there, empty or not
    }
}

TEST_F(TabHost, LeftAndRightMoveBetweenTabsAndOtherKeysAreNotUsed)
{
    ComPtr<IDispatch> first = Add(L"First", kBrowserClsid);
    ComPtr<IDispatch> second = Add(L"Second", kBrowserClsid);
    const HWND control = host_->ControlWindow();
    // TCM_SETCURSEL sends no notification, so the test sends TCN_SELCHANGE itself to make the
    // control swap the visible tab.
    SendMessageW(strip_, TCM_SETCURSEL, 1, 0);
    NMHDR change{strip_, 0, UINT(TCN_SELCHANGE)};
    SendMessageW(control, WM_NOTIFY, 0, LPARAM(&change));
    EXPECT_TRUE(IsWindowVisible(WindowOf(second.Get())));
    // The answer 0 means the key was used: the selection goes from tab 1 to tab 0.
    EXPECT_EQ(SendMessageW(control, WM_KEYDOWN, VK_LEFT, 0), 0);
    PumpMessages();
    EXPECT_EQ(SendMessageW(strip_, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(WindowOf(first.Get())));
    EXPECT_FALSE(IsWindowVisible(WindowOf(second.Get())));
    // The hosted control is windowed: nobody uses the key.
    EXPECT_NE(SendMessageW(control, WM_KEYDOWN, VK_DOWN, 0), 0);
}

TEST(TabHostStream, HoldsTheVersionAlone)
{
    ComPtr<IQdTab> tab = MakeProperties<IQdTab>(CLSID_QdTab);
    ASSERT_TRUE(tab);
    const std::vector<std::uint8_t> bytes = SavedBytes(tab.Get());
    // The version word 100 as four bytes, lowest first.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{100, 0, 0, 0}));
    ComPtr<IQdTab> windowless = MakeProperties<IQdTab>(CLSID_QdTab);
    // A marker, not an object: the output must stay untouched, so it is kept in a raw pointer that
    // nothing releases.
    IDispatch* control = reinterpret_cast<IDispatch*>(1);
    // Without a window there is no strip: nothing is added or handed out.
    EXPECT_EQ(windowless->AddTab(Bstr(L"x").Get(), Bstr(kBrowserClsid).Get(), &control), S_OK);
    EXPECT_EQ(control, reinterpret_cast<IDispatch*>(1));
}

} // namespace
} // namespace kinovane::testing
