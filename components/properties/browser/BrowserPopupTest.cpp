// The pop-up button of a row: the container may veto it, a type without
// pop-up pages shows nothing, and otherwise the property frame opens over the
// control on the property's source object with the type's pages, in order,
// at the property's own entry. The frame is recorded in place of the
// system's, which would hold the test in its modal loop.
#include "BrowserFixture.h"

namespace kinovane::testing {
namespace {

struct FrameCall {
    HWND owner;
    POINT at;
    bool caption;
    std::vector<IUnknown*> objects;
    std::vector<CLSID> pages;
    LCID locale;
    DISPID initial;
};
std::vector<FrameCall> g_frames;

HRESULT STDAPICALLTYPE RecordFrame(LPOCPFIPARAMS params)
{
    FrameCall call{params->hWndOwner, {params->x, params->y},       params->lpszCaption != nullptr, {}, {},
                   params->lcid,      params->dispidInitialProperty};
    call.objects.assign(params->lplpUnk, params->lplpUnk + params->cObjects);
    call.pages.assign(params->lpPages, params->lpPages + params->cPages);
    g_frames.push_back(std::move(call));
    return S_OK;
}

constexpr CLSID kFirstPage = {0x1E5A0C01, 0x7B21, 0x4D7A, {0x8C, 0x11, 0x20, 0x30, 0x40, 0x50, 0x60, 0x01}};
constexpr CLSID kSecondPage = {0x1E5A0C02, 0x7B21, 0x4D7A, {0x8C, 0x11, 0x20, 0x30, 0x40, 0x50, 0x60, 0x02}};

std::wstring ClsidText(const CLSID& clsid)
{
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

class BrowserPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_frames.clear();
        ASSERT_TRUE(SetPropertiesPrompters(&RecordFrame, nullptr));
    }
    void TearDown() override { SetPropertiesPrompters(nullptr, nullptr); }

    // A text type with a pop-up button and the given pages, on the row
    // "paged" (ID 9) above a plain row.
    static void ShowPaged(CBrowserHost& host, std::vector<CLSID> pages)
    {
        ComPtr<IQdPropertyType> type;
        ASSERT_EQ(host.Browser()->CreateCustomDataType(Bstr(L"Paged").Get(), Bstr(L"Text").Get(), type.put()), S_OK);
        type->put_GUIType(2 + 8);
        for (const CLSID& page : pages) {
            ComPtr<IQdPopupInfo> popup;
            ASSERT_EQ(type->AddPopup(Bstr(L"page").Get(), Bstr(ClsidText(page).c_str()).Get(), popup.put()), S_OK);
        }
        host.Browser()->put_Categorize(VARIANT_FALSE);
        host.Show({}, {{L"paged", L"Paged", 9, -1, L"p"}, {L"name", L"Text", 2, -1, L"n"}});
        ASSERT_EQ(host.Browser()->SelectProperty(Bstr(L"paged").Get()), S_OK);
        host.Settle();
        ASSERT_EQ(host.Events().selected, L"paged");
    }
};

TEST_F(BrowserPopup, F3OpensThePropertyFrameOnTheSourceWithTheTypesPages)
{
    CBrowserHost host;
    ShowPaged(host, {kFirstPage, kSecondPage});
    host.Events().log.clear();
    host.Key(VK_F3, host.List());
    ASSERT_EQ(g_frames.size(), 1u);
    const FrameCall& call = g_frames[0];
    EXPECT_EQ(call.owner, host.Control());
    EXPECT_EQ(call.at.x, 0);
    EXPECT_EQ(call.at.y, 0);
    EXPECT_FALSE(call.caption);
    ComPtr<IUnknown> source;
    ASSERT_EQ(host.Provider().made[L"paged"]->get_SourceObject(source.put()), S_OK);
    ASSERT_EQ(call.objects.size(), 1u);
    EXPECT_EQ(call.objects[0], source.Get());
    ASSERT_EQ(call.pages.size(), 2u);
    EXPECT_TRUE(IsEqualCLSID(call.pages[0], kFirstPage));
    EXPECT_TRUE(IsEqualCLSID(call.pages[1], kSecondPage));
    EXPECT_EQ(call.locale, LCID(0x400));
    EXPECT_EQ(call.initial, 9);
    EXPECT_EQ(host.Events().log, (std::vector<std::wstring>{L"edit 1 0"}));
}

TEST_F(BrowserPopup, TheButtonActsAsF3)
{
    CBrowserHost host;
    ShowPaged(host, {kFirstPage});
    const HWND button = host.Button(2);
    ASSERT_TRUE(button && IsWindowVisible(button));
    SendMessageW(button, BM_CLICK, 0, 0);
    host.Settle();
    ASSERT_EQ(g_frames.size(), 1u);
    EXPECT_EQ(g_frames[0].pages.size(), 1u);
}

TEST_F(BrowserPopup, NoFrameWithoutPagesOrWhenTheContainerVetoes)
{
    const struct {
        std::vector<CLSID> pages;
        bool cancel;
    } cases[] = {{{}, false}, {{kFirstPage}, true}};
    for (const auto& c : cases) {
        g_frames.clear();
        CBrowserHost host;
        ShowPaged(host, c.pages);
        host.Events().cancel = c.cancel;
        host.Key(VK_F3, host.List());
        EXPECT_TRUE(g_frames.empty()) << c.pages.size() << " pages, cancel " << c.cancel;
    }
}

} // namespace
} // namespace kinovane::testing
