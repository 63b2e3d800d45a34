// Panes, tab panes and the splitter's events: floating and docking through
// the interfaces, tabs and their widths, activation, closing, fonts, button
// pictures, the host's events, and a picture of the whole splitter.
#include "com/ComObject.h"
#include "CreateFromDll.h"
#include "SplitterFixture.h"
#include "WindowCapture.h"

#include <commctrl.h>
#include <olectl.h>
#include <wincodec.h>
#include <cmath>
#include <vector>

namespace kinovane::testing {
namespace {

// Two panes side by side in the splitter's root, the first put in a tab
// pane of its own; the tab pane is null when it could not be made.
struct TabHostAndNeighbour {
    ComPtr<IQdPane> first, neighbour;
    ComPtr<IQdTabPane> tabs;
};
TabHostAndNeighbour TabHostBesideAPane(const HostedSplitter& splitter, const wchar_t* firstCaption)
{
    TabHostAndNeighbour made;
    made.first = AddPane(splitter.root.Get(), -1, 0, firstCaption);
    made.neighbour = AddPane(splitter.root.Get(), -1, 0, L"Neighbour");
    if (FAILED(splitter.root->CreateTabHost(made.first.Get(), made.tabs.put())))
        made.tabs = nullptr;
    return made;
}

// A new pane of the tab pane with the caption, after the others; null when
// the tab pane makes none.
ComPtr<IQdPane> AddTab(IQdTabPane* tabs, const wchar_t* caption, VARIANT_BOOL active)
{
    ComPtr<IQdPane> pane;
    if (FAILED(tabs->CreatePane(nullptr, -1, active, pane.put())) || !pane)
        return nullptr;
    BSTR text = SysAllocString(caption);
    pane->put_Caption(text);
    SysFreeString(text);
    return pane;
}

TEST(SplitterPanes, APaneFloatsInItsOwnWindowAndDocksAgain)
{
    HostedSplitter splitter(400, 300);
    ASSERT_TRUE(splitter.root);
    auto a = AddPane(splitter.root.Get(), -1, 0, L"A");
    auto b = AddPane(splitter.root.Get(), -1, 0, L"B");
    const std::wstring docked = DescribeTree(splitter.root.Get());
    ASSERT_EQ(b->Popup(VARIANT_TRUE, VARIANT_TRUE), S_OK);
    LONG x = -1, y = -1, width = 0, height = 0;
    b->GetPopupRect(&x, &y, &width, &height);
    EXPECT_EQ(Describe(RECT{x, y, x + width, y + height}), L"0 0 250 250");
    EXPECT_EQ(Describe(RectOf(a.Get())), L"0 0 400 300");
    ASSERT_EQ(b->Popup(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    EXPECT_EQ(DescribeTree(splitter.root.Get()), docked);
    // A locked pane neither floats nor docks.
    ASSERT_EQ(b->put_LockState(VARIANT_TRUE), S_OK);
    ASSERT_EQ(b->Popup(VARIANT_TRUE, VARIANT_TRUE), S_OK);
    short state = 0;
    AsChild(b.Get())->get_VisibleState(&state);
    EXPECT_EQ(state, 3);
}

TEST(SplitterPanes, TabsShareTheStripAndCloseInTurn)
{
    HostedSplitter splitter(316, 300);
    ASSERT_TRUE(splitter.root);
    const auto [first, neighbour, tabs] = TabHostBesideAPane(splitter, L"A rather long first caption");
    ASSERT_TRUE(tabs);
    // One pane covers the whole tab pane; the strip shows from two on.
    EXPECT_EQ(Describe(RectOf(first.Get())), Describe(RECT{0, 0, 316, 143}));
    const ComPtr<IQdPane> second = AddTab(tabs.Get(), L"Another long caption here", VARIANT_TRUE);
    ASSERT_TRUE(second);
    LONG tabHeight = 0;
    tabs->get_TabHeight(&tabHeight);
    EXPECT_EQ(tabHeight, 16);
    EXPECT_EQ(Describe(RectOf(second.Get())), Describe(RECT{0, 0, 316, 143 - 16}));
    const ComPtr<IQdPane> third = AddTab(tabs.Get(), L"A third long caption", VARIANT_FALSE);
    ASSERT_TRUE(third);
    // (316 - 8) / 3 = 102 at most each.
    for (long i = 0; i < 3; ++i) {
        LONG x = 0, y = 0, width = 0, height = 0;
        ASSERT_EQ(tabs->GetTabRect(i, &x, &y, &width, &height), S_OK);
        EXPECT_LE(width, 102) << i;
        EXPECT_GT(width, 6) << i;
        EXPECT_EQ(height, 16);
        LONG index = -2;
        ComPtr<IQdPane> found;
        ASSERT_EQ(tabs->GetTabFromPoint(x + width / 2, y + height / 2, &index, found.put()), S_OK);
        EXPECT_EQ(index, i);
    }
    ComPtr<IQdPane> active;
    tabs->get_ActivePane(active.put());
    EXPECT_TRUE(active == second);
    // Activation: floating panes are refused, the active pane again is no change.
    EXPECT_EQ(tabs->putref_ActivePane(nullptr), E_INVALIDARG);
    EXPECT_EQ(tabs->putref_ActivePane(neighbour.Get()), E_INVALIDARG);
    EXPECT_EQ(tabs->putref_ActivePane(second.Get()), S_OK);
    // Closing the active pane activates the first open one; closing the
    // last gives the tab pane's space to its neighbour.
    ASSERT_EQ(second->Open(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    tabs->get_ActivePane(active.put());
    EXPECT_TRUE(active == first);
    ASSERT_EQ(first->Open(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(third->Open(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    EXPECT_EQ(Describe(RectOf(neighbour.Get())), L"0 0 316 300");
    // Untabbing: a pane inserted into the array leaves the tab pane.
    ASSERT_EQ(third->Open(VARIANT_TRUE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(splitter.root->Insert(-1, 100, AsChild(third.Get()).Get()), S_OK);
    LONG count = -1;
    ComPtr<IQdSplitterParent> tabParent;
    tabs.As(&tabParent);
    tabParent->get_Count(&count);
    EXPECT_EQ(count, 2);
    ComPtr<IQdSplitterParent> row;
    splitter.root.As(&row);
    row->get_Count(&count);
    EXPECT_EQ(count, 3);
}

TEST(SplitterPanes, ANewTabFontSizesEveryTabPane)
{
    HostedSplitter splitter(300, 300);
    ASSERT_TRUE(splitter.root);
    ComPtr<IQdTabPane> tabs;
    ASSERT_EQ(splitter.root->CreateTabPane(-1, 0, tabs.put()), S_OK);
    // The height follows the font's size in points p: floor(2p + 0.5) + 1.
    // The system rounds sizes to whole pixels, so p is read back.
    auto expected = [](IFontDisp* font) {
        ComPtr<IFont> sized;
        font->QueryInterface(IID_IFont, sized.put_void());
        CY size{};
        sized->get_Size(&size);
        return static_cast<LONG>(std::floor(2 * (size.int64 / 10000.0) + 0.5)) + 1;
    };
    LONG height = 0;
    ComPtr<IFontDisp> current;
    splitter->get_TabFont(current.put());
    splitter->get_DefaultTabHeight(&height);
    EXPECT_EQ(height, expected(current.Get()));
    splitter->get_HeaderFont(current.put());
    splitter->get_DefaultHeaderSize(&height);
    EXPECT_EQ(height, expected(current.Get()));
    FONTDESC description{sizeof(FONTDESC), const_cast<LPOLESTR>(L"Tahoma"), {{120000, 0}}, 400, 1, FALSE, FALSE, FALSE};
    ComPtr<IFontDisp> font;
    ASSERT_EQ(OleCreateFontIndirect(&description, IID_IFontDisp, font.put_void()), S_OK);
    ASSERT_EQ(splitter->putref_TabFont(font.Get()), S_OK);
    splitter->get_DefaultTabHeight(&height);
    EXPECT_EQ(height, expected(font.Get()));
    EXPECT_GE(height, 23);
    LONG tabHeight = 0;
    tabs->get_TabHeight(&tabHeight);
    EXPECT_EQ(tabHeight, height);
}

TEST(SplitterPanes, ButtonsShowThePictureOfTheirState)
{
    HostedSplitter splitter(300, 300);
    ASSERT_TRUE(splitter.root);
    auto pane = AddPane(splitter.root.Get(), -1, 0, L"P");
    ComPtr<IQdPaneButton> lock;
    ASSERT_EQ(pane->AddButton(-2, lock.put()), S_OK);
    ComPtr<IPictureDisp> images[4];
    for (int i = 0; i < 4; ++i) {
        PICTDESC description{sizeof(PICTDESC), PICTYPE_NONE};
        ASSERT_EQ(OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, images[i].put_void()), S_OK);
    }
    struct Case {
        long state;
        bool hotImages;
        int image;
    };
    const Case cases[] = {{0, true, 0}, {4, true, 1},  {6, true, 3}, {6, false, 1},
                          {2, true, 2}, {2, false, 0}, {1, true, 0}};
    for (const Case& row : cases) {
        for (int i = 0; i < 4; ++i)
            lock->SetImage(i, (i < 2 || row.hotImages) ? images[i].Get() : nullptr);
        lock->SetState(-1, row.state);
        ComPtr<IPictureDisp> shown;
        ASSERT_EQ(lock->GetCurImage(shown.put()), S_OK);
        EXPECT_TRUE(shown == images[row.image]) << row.state << " " << row.hotImages;
    }
    EXPECT_EQ(lock->SetImage(4, nullptr), E_INVALIDARG);
    lock->SetState(0, 0);
    LONG state = 0;
    lock->SetState(1, 3);
    lock->GetState(&state);
    EXPECT_EQ(state & 3, 3); // the state is not masked
}

// Writes down the events it receives, and may cancel state changes.
class EventLog final : public CComObject<IQdSplitterEvents> {
public:
    std::wstring log;
    bool cancel = false;
    void Note(const wchar_t* name)
    {
        if (!log.empty())
            log += L' ';
        log += name;
    }
    STDMETHODIMP BeforeVisibleStateChange(IQdSplitter*, IQdVisibleStateChangeArgs* args) noexcept override
    {
        Note(L"BeforeVisible");
        if (cancel)
            args->put_Cancel(VARIANT_TRUE);
        return S_OK;
    }
    STDMETHODIMP VisibleStateChange(IQdSplitter*, IQdVisibleStateChangeArgs* args) noexcept override
    {
        short newState = 0, oldState = 0;
        args->get_NewState(&newState);
        args->get_OldState(&oldState);
        Note((L"Visible" + std::to_wstring(oldState) + L">" + std::to_wstring(newState)).c_str());
        return S_OK;
    }
    STDMETHODIMP ButtonClick(IQdSplitter*, IQdPane*, IQdPaneButton*) noexcept override
    {
        Note(L"Button");
        return S_OK;
    }
    STDMETHODIMP ControlEvent(IQdSplitter*, IQdControlEventArgs*) noexcept override
    {
        Note(L"Control");
        return S_OK;
    }
    STDMETHODIMP BeforeActivePaneChange(IQdSplitter*, IQdActivePaneChangeArgs*) noexcept override
    {
        Note(L"BeforeActive");
        return S_OK;
    }
    STDMETHODIMP ActivePaneChange(IQdSplitter*, IQdActivePaneChangeArgs*) noexcept override
    {
        Note(L"Active");
        return S_OK;
    }
    STDMETHODIMP ArrayCreated(IQdSplitter*, IUnknown*, IQdPaneArray*) noexcept override
    {
        Note(L"ArrayCreated");
        return S_OK;
    }
    STDMETHODIMP TabPaneCreated(IQdSplitter*, IUnknown*, IQdTabPane*) noexcept override
    {
        Note(L"TabsCreated");
        return S_OK;
    }
    STDMETHODIMP PaneCreated(IQdSplitter*, IUnknown*, IQdPane*) noexcept override
    {
        Note(L"PaneCreated");
        return S_OK;
    }
    STDMETHODIMP ChildInserted(IQdSplitter*, IQdSplitterChild*, IQdSplitterChild*, IUnknown*) noexcept override
    {
        Note(L"Inserted");
        return S_OK;
    }
    STDMETHODIMP ChildRemoved(IQdSplitter*, IQdSplitterChild*, IUnknown*) noexcept override
    {
        Note(L"Removed");
        return S_OK;
    }
    STDMETHODIMP FocusChange(IQdSplitter*, IQdPane*, IQdPane*) noexcept override
    {
        Note(L"Focus");
        return S_OK;
    }
};

TEST(SplitterPanes, TheHostHearsWhatHappensExceptWhileALayoutIsBuilt)
{
    HostedSplitter splitter(300, 300);
    ASSERT_TRUE(splitter.root);
    ComPtr<EventLog> log;
    log.Attach(new EventLog);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(splitter.splitter.As(&container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IQdSplitterEvents, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IQdSplitterEvents*>(log.Get()), &cookie), S_OK);

    ASSERT_EQ(splitter->put_CreatingLayout(VARIANT_TRUE), S_OK);
    auto a = AddPane(splitter.root.Get(), -1, 0, L"A");
    ASSERT_EQ(splitter->put_CreatingLayout(VARIANT_FALSE), S_OK);
    EXPECT_EQ(log->log, L"");
    auto b = AddPane(splitter.root.Get(), -1, 0, L"B");
    EXPECT_EQ(log->log, L"PaneCreated Inserted");
    log->log.clear();
    ASSERT_EQ(b->Open(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    EXPECT_EQ(log->log, L"BeforeVisible Visible3>1");
    log->log.clear();
    log->cancel = true;
    ASSERT_EQ(b->Open(VARIANT_TRUE, VARIANT_TRUE), S_OK);
    short state = 0;
    AsChild(b.Get())->get_VisibleState(&state);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(log->log, L"BeforeVisible");
    log->cancel = false;
    log->log.clear();
    ComPtr<IQdPaneButton> button;
    ASSERT_EQ(a->AddButton(7, button.put()), S_OK);
    ASSERT_EQ(a->OnButtonClick(button.Get()), S_OK);
    EXPECT_EQ(log->log, L"Button");
    log->log.clear();
    ComPtr<IQdSplitterParent> root;
    splitter.root.As(&root);
    ASSERT_EQ(root->Remove(AsChild(b.Get()).Get(), VARIANT_TRUE), S_OK);
    // A removed pane is hidden as it leaves.
    EXPECT_EQ(log->log, L"Removed BeforeVisible Visible9>8");
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST(SplitterPanes, ThePinIconsAreWholeInTheirElevenPixels)
{
    // The open pin's head is a box whose right side is the icon's last column.
    HMODULE library = LoadLibraryW(L"LustranoUI.dll");
    ASSERT_NE(library, nullptr);
    HICON pin = static_cast<HICON>(LoadImageW(library, MAKEINTRESOURCEW(213), IMAGE_ICON, 11, 11, 0));
    ASSERT_NE(pin, nullptr);
    CMemoryBitmap picture(11, 11);
    picture.Fill(RGB(0, 255, 0));
    ASSERT_TRUE(DrawIconEx(picture.Dc(), 0, 0, pin, 11, 11, 0, nullptr, DI_NORMAL));
    GdiFlush();
    for (int y = 3; y <= 6; ++y)
        EXPECT_EQ(picture.Pixel(10, y), RGB(0, 0, 0)) << y;
    EXPECT_EQ(picture.Pixel(8, 4), RGB(255, 255, 255)); // the head's inside
    EXPECT_EQ(picture.Pixel(0, 5), RGB(0, 0, 0));       // the needle's point
    DestroyIcon(pin);
    FreeLibrary(library);
}

// The splitter of the program's shape painted into a memory bitmap and
// written as a PNG beside the tests: with the test's dark colours, or with
// the defaults a person sees first.
// The splitter window answers TCM_GETITEMRECT as a tab control does, for
// the tab pane under the point the rectangle brings: the same rectangle as
// the tab pane's own GetTabRect, whatever the strip's width. A point outside
// any tab pane and a pane without a tab get no answer and leave the
// rectangle as it was.
TEST(SplitterPanes, TheWindowAnswersTheRectangleOfATabByItsIndex)
{
    HostedSplitter splitter(316, 300);
    ASSERT_TRUE(splitter.root);
    const auto [first, neighbour, tabs] = TabHostBesideAPane(splitter, L"Animations");
    ASSERT_TRUE(tabs);
    for (const wchar_t* name : {L"Skeleton", L"Model"})
        ASSERT_TRUE(AddTab(tabs.Get(), name, VARIANT_FALSE));
    // A closed pane has no tab (a hidden one keeps its tab).
    const ComPtr<IQdPane> closed = AddTab(tabs.Get(), L"Schema", VARIANT_FALSE);
    ASSERT_TRUE(closed);
    ASSERT_EQ(closed->Open(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    const auto ask = [&](LONG index, POINT at, RECT& rect) {
        rect = RECT{at.x, at.y, -7, -7};
        return SendMessageW(splitter.Window(), TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&rect));
    };
    for (const int width : {316, 150}) {
        splitter.Resize(width, 300);
        const RECT area = RectOf(first.Get());
        const POINT inside{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
        for (LONG i = 0; i < 3; ++i) {
            LONG x = 0, y = 0, w = 0, h = 0;
            ASSERT_EQ(tabs->GetTabRect(i, &x, &y, &w, &h), S_OK);
            RECT rect{};
            EXPECT_TRUE(ask(i, inside, rect)) << "width " << width << " tab " << i;
            EXPECT_EQ(Describe(rect), Describe(RECT{x, y, x + w, y + h})) << "width " << width << " tab " << i;
        }
        RECT rect{};
        EXPECT_FALSE(ask(3, inside, rect)) << "the closed pane has no tab";
        EXPECT_EQ(Describe(rect), Describe(RECT{inside.x, inside.y, -7, -7}));
        const RECT beside = RectOf(neighbour.Get());
        EXPECT_FALSE(ask(0, {(beside.left + beside.right) / 2, (beside.top + beside.bottom) / 2}, rect))
            << "a plain pane holds no tabs";
        EXPECT_FALSE(ask(0, {-5, -5}, rect)) << "outside the splitter";
    }
}

void PictureOfTheSplitter(bool testColours, const wchar_t* file)
{
    const int width = 640, height = 400;
    HostedSplitter splitter(width, height);
    ASSERT_TRUE(splitter.root);
    if (testColours) {
        ASSERT_EQ(splitter->put_BackColor(RGB(0x40, 0x40, 0x80)), S_OK);
        ASSERT_EQ(splitter->put_DefaultHeaderBackColor(RGB(0x00, 0xC0, 0x60)), S_OK);
    }
    ASSERT_EQ(splitter->put_CreatingLayout(VARIANT_TRUE), S_OK);
    auto top = AddArray(splitter.root.Get(), -1, 0);
    auto output = AddPane(splitter.root.Get(), -1, 100, L"Output");
    auto left = AddPane(top.Get(), -1, 150, L"Tools");
    auto view = AddPane(top.Get(), -1, -2, L"View");
    ComPtr<IQdTabPane> tabs;
    ASSERT_EQ(top->CreateTabPane(-1, 200, tabs.put()), S_OK);
    for (const wchar_t* name : {L"Model", L"Skeleton", L"Schema"}) {
        ComPtr<IQdPane> pane;
        ASSERT_EQ(tabs->CreatePane(nullptr, -1, VARIANT_TRUE, pane.put()), S_OK);
        BSTR caption = SysAllocString(name);
        pane->put_Caption(caption);
        SysFreeString(caption);
    }
    ASSERT_EQ(splitter->put_CreatingLayout(VARIANT_FALSE), S_OK);
    for (const ComPtr<IQdPane>& pane : {output, left, view}) {
        ComPtr<IQdPaneButton> button;
        pane->AddButton(-1, button.put());
        pane->AddButton(-2, button.put());
    }

    CMemoryBitmap picture(width, height);
    SendMessageW(splitter.Window(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.Dc()), PRF_CLIENT);
    GdiFlush();
    auto pixel = [&](int x, int y) { return picture.Pixel(x, y); };
    const RECT outputRect = RectOf(output.Get());
    const RECT tools = RectOf(left.Get());
    // The active tab (the last one made) shows its caption in a colour that
    // reads on the tab: white on the dark test colour, the set black on the
    // light default.
    LONG x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(tabs->GetTabRect(2, &x, &y, &w, &h), S_OK);
    int caption = 0;
    const COLORREF expected = testColours ? RGB(255, 255, 255) : RGB(0, 0, 0);
    for (int row = y + 3; row < y + h - 3; ++row)
        for (int column = x + 3; column < x + w - 3; ++column)
            caption += pixel(column, row) == expected ? 1 : 0;
    EXPECT_GT(caption, 10);
    if (testColours) {
        // Output's header runs along its top; its left part above the gripper
        // dots shows the header colour.
        EXPECT_EQ(pixel(outputRect.right - 60, outputRect.top + 2), RGB(0x00, 0xC0, 0x60));
        // The sizer between the row and Output is filled with the back colour.
        EXPECT_EQ(pixel(width / 2, outputRect.top - 4), RGB(0x40, 0x40, 0x80));
        // Tools' header runs down its left side.
        EXPECT_EQ(pixel(tools.left + 2, tools.bottom - 30), RGB(0x00, 0xC0, 0x60));
    }
    EXPECT_TRUE(picture.SavePng(ProgramFolder() + L"..\\" + file));
}

TEST(SplitterPanes, APictureOfTheSplitterShowsHeadersSizersAndTabs)
{
    PictureOfTheSplitter(true, L"splitter-screenshot.png");
    PictureOfTheSplitter(false, L"splitter-default-colours.png");
}

} // namespace
} // namespace kinovane::testing
