// Hosting COM controls: a control of the component library created from its
// "local@" class string in a window of the test, and the strings that are
// refused.
#include "ControlHost.h"
#include "CreateFromDll.h"
#include "LustranoUI_h.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a visible frame window and a host holding the one reference from CreateInstance.
// The order of TearDown matters: the control is let go first, then the host's reference, and the
// frame goes last because the control is active inside it.
class ControlHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs once per test, but a window class name can be registered just once in the
        // process, so the registration sits in a static initialiser.
        static ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = FrameProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"KinovaneHostTestFrame";
            return RegisterClassW(&windowClass);
        }();
        (void)atom;
        // The frame has to be visible itself, because IsWindowVisible reports a child as hidden
        // whenever one of its ancestors is.
        frame_ = CreateWindowExW(0, L"KinovaneHostTestFrame", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400,
                                 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame_, nullptr);
        ASSERT_EQ(CControlHost::CreateInstance(&host_), S_OK);
    }
    void TearDown() override
    {
        host_->DetachControl();
        host_->Release();
        DestroyWindow(frame_);
    }

    HWND frame_ = nullptr;
    CControlHost* host_ = nullptr;
};

TEST_F(ControlHostTest, AComponentOfTheProgramFolderIsCreatedAndHosted)
{
    // The second spelling differs in letter case alone, so both the prefix and the file name must
    // be matched without regard to case.
    for (const wchar_t* text : {L"local@LustranoUI.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}",
                                L"LOCAL@lustranoui.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}"}) {
        CControlHost* host = nullptr;
        ASSERT_EQ(CControlHost::CreateInstance(&host), S_OK);
        ComPtr<IDispatch> control;
        ASSERT_EQ(CreateHostedControl(host, frame_, nullptr, text, 10, 20, 300, 200, control.put(), TRUE), S_OK)
            << text;
        ComPtr<IQdSplitter> splitter;
        EXPECT_EQ(control.As(&splitter), S_OK);
        HWND window = host->ControlWindow();
        ASSERT_TRUE(IsWindow(window));
        EXPECT_EQ(GetParent(window), frame_);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CLIPCHILDREN);
        RECT place{};
        GetWindowRect(window, &place);
        // GetWindowRect answers in screen coordinates. Mapping both corners into the frame lets
        // them be compared with the 10, 20, 300 and 200 passed in.
        MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&place), 2);
        EXPECT_EQ(place.left, 10);
        EXPECT_EQ(place.top, 20);
        EXPECT_EQ(place.right - place.left, 300);
        EXPECT_EQ(place.bottom - place.top, 200);

        // The site moves the control; it hands out only its own interfaces.
        RECT moved{5, 5, 105, 55};
        // The rectangle holds edges, not a size: 105 - 5 gives the 100 and 55 - 5 the 50 expected
        // below.
        EXPECT_EQ(host->OnPosRectChange(&moved), S_OK);
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, 100);
        EXPECT_EQ(client.bottom, 50);
        ComPtr<IOleObject> object;
        EXPECT_EQ(static_cast<IOleClientSite*>(host)->QueryInterface(IID_IOleObject, object.put_void()), E_NOINTERFACE);
        ComPtr<IUnknown> identity, viaSite;
        // COM identity: asking for IID_IUnknown through different interfaces of one object must
        // give the same pointer.
        static_cast<IOleClientSite*>(host)->QueryInterface(IID_IUnknown, identity.put_void());
        static_cast<IOleInPlaceSite*>(host)->QueryInterface(IID_IUnknown, viaSite.put_void());
        EXPECT_TRUE(identity == viaSite);
        ComPtr<IDispatch> extended;
        EXPECT_EQ(host->GetExtendedControl(extended.put()), S_OK);
        EXPECT_TRUE(extended == control);

        // The test drops its own references first, so that they do not keep the control alive when
        // the host detaches it and the window is expected to be gone.
        control = nullptr;
        splitter = nullptr;
        EXPECT_EQ(host->DetachControl(), S_OK);
        EXPECT_FALSE(IsWindow(window));
        host->Release();
    }
}

TEST_F(ControlHostTest, RefusedClassStrings)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // Must outlive the table below, which keeps just the c_str() pointer.
    const std::wstring elsewhere =
        std::wstring(L"local@") + system + L"\\ole32.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}";
    struct Case {
        const wchar_t* text;
        HRESULT result;
    };
    // Results differ by the stage that refuses: E_FAIL for the library part, CO_E_CLASSSTRING for
    // text that gives no class id, CLASS_E_CLASSNOTAVAILABLE for a well-formed id the library does
    // not serve.
    const Case cases[] = {
        {L"local@..\\bin\\LustranoUI.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", E_FAIL},
        {elsewhere.c_str(), E_FAIL},
        {L"local@ole32.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", E_FAIL}, // not in the program folder
        {L"local@LustranoUI.dll", E_FAIL},
        {L"local@LustranoUI.dll/{not a class}", CO_E_CLASSSTRING},
        {L"local@LustranoUI.dll/{4DAF8B4A-E688-4353-94AA-CAA436C22307}", CLASS_E_CLASSNOTAVAILABLE},
        {L"local@LustranoUI.dll/No.Such.ProgId.Here", CO_E_CLASSSTRING},
        {L"{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", REGDB_E_CLASSNOTREG}, // registered classes only
        {nullptr, E_INVALIDARG},
    };
    for (const Case& row : cases) {
        // Starts as a non-null dummy, so the null check after the call proves that a refusal
        // clears the out pointer.
        IDispatch* control = reinterpret_cast<IDispatch*>(0x1);
        EXPECT_EQ(CreateHostedControl(host_, frame_, nullptr, row.text, 0, 0, 10, 10, &control, TRUE), row.result)
            << (row.text ? row.text : L"(null)");
        EXPECT_EQ(control, nullptr);
        EXPECT_EQ(host_->ControlWindow(), nullptr);
    }
    HWND notAWindow = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(CreateHostedControl(host_, notAWindow, nullptr,
                                  L"local@LustranoUI.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", 0, 0, 10, 10, nullptr,
                                  TRUE),
              E_INVALIDARG);
}

TEST_F(ControlHostTest, TheSiteOffersTheAmbientFontAndWindowlessActivation)
{
    DISPID ids[1] = {};
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"AllowWindowlessActivation")};
    auto* ambient = static_cast<IDispatch*>(host_);
    ASSERT_EQ(ambient->GetIDsOfNames(IID_NULL, names, 1, 0, ids), S_OK);
    DISPPARAMS none{};
    VARIANT value;
    VariantInit(&value);
    // Asked before a control is hosted: the answer must not depend on one.
    ASSERT_EQ(ambient->Invoke(ids[0], IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    ASSERT_EQ(CreateHostedControl(host_, frame_, nullptr,
                                  L"local@LustranoUI.dll/{6BC4F97B-D86E-4AAB-AB73-93DD1F3BEE2D}", 0, 0, 50, 50, nullptr,
                                  FALSE),
              S_OK);
    // The frame is visible, so a false answer here comes from the control's own window.
    EXPECT_FALSE(IsWindowVisible(host_->ControlWindow()));
    // The variant can be reused without clearing because a VT_BOOL owns nothing.
    ASSERT_EQ(ambient->Invoke(DISPID_AMBIENT_FONT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(value.vt, VT_DISPATCH);
    ComPtr<IFont> font;
    ASSERT_EQ(value.pdispVal->QueryInterface(IID_IFont, font.put_void()), S_OK);
    // Asked for as Tahoma at 8 points; the system may give a substitute.
    CY size{};
    font->get_Size(&size);
    // CY counts ten-thousandths, so 8 points are 80000 and the bounds admit sizes between 7 and 9
    // points.
    EXPECT_GT(size.int64, 70000);
    EXPECT_LT(size.int64, 90000);
    // Releases the font reference that the variant received.
    VariantClear(&value);
    EXPECT_EQ(
        ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
        DISP_E_MEMBERNOTFOUND);
}

} // namespace
} // namespace kinovane
