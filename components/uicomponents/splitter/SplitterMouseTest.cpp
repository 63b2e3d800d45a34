// The mouse on the splitter: sizer drags, pane drags that float, dock and
// tab panes, button presses and tab clicks. A drag runs its own message
// loop, so its later messages are posted before the button goes down.
#include "SplitterFixture.h"

namespace kinovane::testing {
namespace {

LPARAM At(int x, int y)
{
    return MAKELPARAM(x, y);
}

struct MouseTest : ::testing::Test {
    void SetUp() override
    {
        splitter = std::make_unique<HostedSplitter>(600, 400);
        ASSERT_TRUE(splitter->root);
        ASSERT_EQ((*splitter)->put_CreatingLayout(VARIANT_TRUE), S_OK);
        top = AddArray(splitter->root.Get(), -1, 0);
        output = AddPane(splitter->root.Get(), -1, 84, L"Output");
        tools = AddPane(top.Get(), -1, 120, L"Tools");
        view = AddPane(top.Get(), -1, -2, L"View");
        properties = AddPane(top.Get(), -1, 250, L"Properties");
        ASSERT_EQ((*splitter)->put_CreatingLayout(VARIANT_FALSE), S_OK);
        window = splitter->Window();
        ASSERT_TRUE(IsWindow(window));
    }
    void TearDown() override
    {
        output = tools = view = properties = nullptr;
        top = nullptr;
        splitter.reset();
    }
    // Presses at from, moves through the points and lets go at the last one.
    void Drag(POINT from, std::initializer_list<POINT> path)
    {
        POINT last = from;
        for (POINT point : path) {
            PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(point.x, point.y));
            last = point;
        }
        PostMessageW(window, WM_LBUTTONUP, 0, At(last.x, last.y));
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(from.x, from.y));
        PumpMessages();
    }

    std::unique_ptr<HostedSplitter> splitter;
    HWND window = nullptr;
    ComPtr<IQdPaneArray> top;
    ComPtr<IQdPane> output, tools, view, properties;
};

TEST_F(MouseTest, DraggingASizerMovesTheSpaceBetweenNeighbours)
{
    struct Case {
        int toX;
        const wchar_t* tools;
        const wchar_t* view;
        const wchar_t* properties;
    };
    // The sizer of Tools is the band 113..119; the drag starts at 116.
    const Case cases[] = {
        {146, L"0 0 150 309", L"150 0 350 309", L"350 0 600 309"}, // 30 to the right: View gives it
        {96, L"0 0 100 309", L"100 0 350 309", L"350 0 600 309"},  // then 50 back (from 146)
        {-100, L"0 0 7 309", L"7 0 350 309", L"350 0 600 309"},    // limited to Tools' minimum
    };
    int from = 116;
    for (const Case& row : cases) {
        Drag(POINT{from, 100}, {POINT{row.toX, 100}});
        EXPECT_EQ(Describe(RectOf(tools.Get())), row.tools) << row.toX;
        EXPECT_EQ(Describe(RectOf(view.Get())), row.view) << row.toX;
        EXPECT_EQ(Describe(RectOf(properties.Get())), row.properties) << row.toX;
        from = RectOf(tools.Get()).right - 4;
    }
}

TEST_F(MouseTest, EscapeEndsASizerDragWithoutChanges)
{
    const std::wstring before = DescribeTree(splitter->root.Get());
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(200, 100));
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(116, 100));
    PostMessageW(window, WM_LBUTTONUP, 0, At(200, 100));
    PumpMessages();
    EXPECT_EQ(DescribeTree(splitter->root.Get()), before);
    EXPECT_NE(GetCapture(), window);
}

TEST_F(MouseTest, TheNestedLoopKeepsQuitAndOtherWindowsMessages)
{
    HWND other = CreateTestWindow(50, 50);
    static UINT seen = 0;
    seen = 0;
    SetWindowLongPtrW(other, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                          if (m == WM_APP + 7)
                              ++seen;
                          return DefWindowProcW(w, m, wp, lp);
                      }));
    PostMessageW(other, WM_APP + 7, 0, 0);
    PostQuitMessage(3);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(116, 100));
    EXPECT_EQ(seen, 1u);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_NE(GetCapture(), window);
    DestroyWindow(other);
}

TEST_F(MouseTest, APaneDroppedInTheMiddleOfAnotherFloats)
{
    Drag(POINT{300, 326}, {POINT{250, 200}, POINT{235, 150}});
    short state = 0;
    AsChild(output.Get())->get_VisibleState(&state);
    EXPECT_EQ(state, 7);
    EXPECT_EQ(Describe(RectOf(top.Get())), L"0 0 600 400");
    LONG x = 0, y = 0, width = 0, height = 0;
    output->GetPopupRect(&x, &y, &width, &height);
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 84);
    // Dragging its caption back docks it: near the left edge of Tools it
    // becomes the first column of the row.
    ASSERT_EQ(output->Popup(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    AsChild(output.Get())->get_VisibleState(&state);
    EXPECT_EQ(state, 3);
}

// Output keeps its extent (84) as its width; the workspace makes room.
TEST_F(MouseTest, APaneDroppedNearAnEdgeDocksInTheRowOfThatPane)
{
    // Panes in a row carry their header on the left (0..20): 25 is beside it.
    Drag(POINT{300, 326}, {POINT{250, 200}, POINT{25, 150}});
    EXPECT_EQ(DescribeTree(splitter->root.Get()),
              L"array: 0 0 600 400\n  array: 0 0 600 400\n    Output: 0 0 84 400\n    Tools: 84 0 204 400\n"
              L"    View: 204 0 350 400\n    Properties: 350 0 600 400\n");
}

TEST_F(MouseTest, ShortDragsAndDropsOnTheOwnHeaderChangeNothing)
{
    const std::wstring before = DescribeTree(splitter->root.Get());
    Drag(POINT{300, 326}, {POINT{308, 330}});
    EXPECT_EQ(DescribeTree(splitter->root.Get()), before);
    Drag(POINT{300, 326}, {POINT{100, 200}, POINT{310, 326}});
    EXPECT_EQ(DescribeTree(splitter->root.Get()), before);
}

TEST_F(MouseTest, APaneDroppedOnAnotherPanesHeaderJoinsItAsATab)
{
    Drag(POINT{300, 326}, {POINT{250, 200}, POINT{10, 150}});
    ComPtr<IQdSplitterChild> first;
    ComPtr<IQdSplitterParent> row;
    top.As(&row);
    ASSERT_EQ(row->GetChild(0, first.put()), S_OK);
    short kind = -1;
    first->get_ChildType(&kind);
    ASSERT_EQ(kind, 1);
    ComPtr<IQdTabPane> tabs;
    first.As(&tabs);
    ComPtr<IQdPane> active;
    tabs->get_ActivePane(active.put());
    EXPECT_TRUE(active == output);
    EXPECT_EQ(Describe(RectOf(tabs.Get())), L"0 0 120 400");
}

TEST_F(MouseTest, TheCloseButtonClosesAndTheLockButtonLocks)
{
    ComPtr<IQdPaneButton> close, lock;
    ASSERT_EQ(output->AddButton(-1, close.put()), S_OK);
    ASSERT_EQ(output->AddButton(-2, lock.put()), S_OK);
    // Buttons sit at the right end of the header (316..336): close first.
    Drag(POINT{575, 326}, {});
    VARIANT_BOOL locked = VARIANT_FALSE;
    output->get_LockState(&locked);
    EXPECT_EQ(locked, VARIANT_TRUE);
    LONG state = 0;
    lock->GetState(&state);
    EXPECT_EQ(state, 4);
    // A locked pane cannot be dragged away, but it can be closed.
    Drag(POINT{300, 326}, {POINT{235, 150}});
    short visible = 0;
    AsChild(output.Get())->get_VisibleState(&visible);
    EXPECT_EQ(visible, 3);
    Drag(POINT{590, 326}, {});
    AsChild(output.Get())->get_VisibleState(&visible);
    EXPECT_EQ(visible, 1);
}

TEST_F(MouseTest, ClickingATabActivatesItsPane)
{
    ComPtr<IQdTabPane> tabs;
    ASSERT_EQ(top->CreateTabHost(properties.Get(), tabs.put()), S_OK);
    ComPtr<IQdPane> schema;
    ASSERT_EQ(tabs->CreatePane(nullptr, -1, VARIANT_FALSE, schema.put()), S_OK);
    ComPtr<IQdPane> active;
    tabs->get_ActivePane(active.put());
    EXPECT_TRUE(active == properties);
    LONG x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(tabs->GetTabRect(1, &x, &y, &width, &height), S_OK);
    ASSERT_GT(width, 0);
    Drag(POINT{x + width / 2, y + height / 2}, {});
    tabs->get_ActivePane(active.put());
    EXPECT_TRUE(active == schema);
}

} // namespace
} // namespace kinovane::testing
