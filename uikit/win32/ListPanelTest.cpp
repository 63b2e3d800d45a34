/*
 * Exercises a column of icon rows through real windows: a test places the panel in a recording
 * parent, feeds it mouse messages or selection calls, and checks geometry, pixels, notifications
 * and reference counts. Choosing a row makes the panel notify the parent with a reference to the
 * row's object; the parent's handler notes the name and releases that reference. A posted
 * notification reaches the handler only when the test pumps messages, so checks before and after
 * the pump see different states. The coordinates rest on rows 28 pixels high and, when arrows
 * show, a 15-pixel strip at each end.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "ListPanel.h"
#include "PostedReference.h"
#include "tree/ProgramServices.h"
#include "TestIcons.h"
#include "WindowCapture.h"

#include <string>

using namespace kinovane;
using namespace kinovane::testing;
using kinovane::uikit::CListPanel;
using kinovane::uikit::kListPanelChosen;

namespace {

// A panel 28 pixels wide (client) in a parent that releases the reference
// each notification carries and notes the chosen object's name.
class ListPanelTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        thing_ = DefineClass(L"Thing");
        for (const wchar_t* name : {L"R0", L"R1", L"R2", L"R3", L"R4", L"R5"})
            objects_.push_back(Create(top_.Get(), name, thing_.Get()));
        parent_ = std::make_unique<CRecordingWindow>(200, 400);
        parent_->onMessage = [this](UINT message, WPARAM, LPARAM lParam, LRESULT*) {
            if (message != kListPanelChosen)
                return false;
            // The lParam carries a reference that the receiver owns. Without the Release below,
            // the counts the tests compare would stay one too high.
            auto* object = reinterpret_cast<IUserObject*>(lParam);
            chosen_.push_back(NameOf(object));
            object->Release();
            return true;
        };
    }
    void TearDown() override
    {
        // The panel is a child of the parent and its items hold tree objects, so it goes first,
        // then the parent, then the tree.
        panel_.reset();
        parent_.reset();
        TreeTest::TearDown();
    }

    // A panel whose client area is 28 x `height` pixels with `rows` items.
    void MakePanel(int height, int rows)
    {
        panel_ = std::make_unique<CListPanel>();
        // The window is 2 pixels larger each way than the wanted client area, for its frame:
        // height 200 gives a window of 30 x 202 and a client area of 28 x 200. A failing ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(panel_->Create(parent_->Handle(), RECT{8, 8, 8 + 30, 8 + height + 2}));
        RECT client{};
        GetClientRect(panel_->Handle(), &client);
        ASSERT_EQ(client.bottom, height);
        for (int i = 0; i < rows; ++i)
            panel_->AddItem(objects_[size_t(i)].Get(), nullptr, true);
    }
    void Mouse(UINT message, int x, int y)
    {
        // A real button-up message no longer has the button among its flags, while a move sent
        // through here counts as a drag with the button held.
        SendMouse(panel_->Handle(), message, x, y, message == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    }
    // Does not pump messages, so a notification posted by the click is still queued on return.
    void Click(int x, int y)
    {
        Mouse(WM_LBUTTONDOWN, x, y);
        Mouse(WM_LBUTTONUP, x, y);
    }

    ComPtr<IUserClass> thing_;
    std::vector<ComPtr<IUserObject>> objects_;
    std::unique_ptr<CRecordingWindow> parent_;
    std::unique_ptr<CListPanel> panel_;
    std::vector<std::wstring> chosen_;
};

} // namespace

TEST_F(ListPanelTest, ItemsTakeTheirTextsAndHoldTheirObjects)
{
    MakePanel(200, 0);
    // The baseline is taken while the panel is empty, so each later difference comes from the
    // panel's items alone.
    const ULONG before = RefCount(objects_[0].Get());
    panel_->AddItem(objects_[0].Get(), nullptr, false);
    panel_->AddItem(objects_[1].Get(), L"Given text", false);
    // An item without an object is refused even though it has a text, so the count below stays at
    // 2.
    panel_->AddItem(nullptr, L"nothing", false);
    ASSERT_EQ(panel_->Count(), 2);
    EXPECT_EQ(panel_->Item(0).text, "R0");
    EXPECT_EQ(panel_->Item(1).text, "Given text");
    EXPECT_EQ(RefCount(objects_[0].Get()), before + 1);
    EXPECT_EQ(panel_->FindItemByObject(objects_[1].Get()), 1);
    EXPECT_EQ(panel_->FindItemByObject(objects_[2].Get()), -1);
    panel_->RemoveAll(true);
    EXPECT_EQ(RefCount(objects_[0].Get()), before);
    panel_->AddItem(objects_[0].Get(), nullptr, false);
    // Destroying the window must release the items' references just as RemoveAll does, without
    // waiting for the panel object to go.
    DestroyWindow(panel_->Handle());
    EXPECT_EQ(RefCount(objects_[0].Get()), before);
}

TEST_F(ListPanelTest, LayoutHitTestAndRowRectangles)
{
    // Seven rows fit in 200 pixels (7 x 28 = 196). Six rows need 168, more than 100, so the arrows
    // appear; their strips leave 100 - 30 = 70 pixels, room for two whole rows.
    struct Case {
        const char* name;
        int height, rows;
        bool arrows;
        int visible;
        POINT point;
        int row, arrow;
    } cases[] = {
        {"all fit: rows from the top", 200, 3, false, 7, {10, 30}, 1, -1},
        {"below the rows", 200, 3, false, 7, {10, 150}, -1, -1},
        {"arrows: upper strip", 100, 6, true, 2, {10, 5}, -1, 0},
        {"arrows: lower strip", 100, 6, true, 2, {10, 95}, -1, 1},
        {"arrows: first row below the strip", 100, 6, true, 2, {10, 16}, 0, -1},
        {"outside the client area", 100, 6, true, 2, {10, 300}, -1, -1},
    };
    for (const Case& c : cases) {
        MakePanel(c.height, c.rows);
        panel_->Layout(); // the arrows follow the counts of the previous layout
        EXPECT_EQ(panel_->ArrowsShown(), c.arrows) << c.name;
        EXPECT_EQ(panel_->VisibleRows(), c.visible) << c.name;
        // A value HitTest has no reason to return, so the check below proves that it writes -1
        // when no arrow is hit.
        int arrow = 5;
        EXPECT_EQ(panel_->HitTest(c.point, &arrow), c.row) << c.name;
        EXPECT_EQ(arrow, c.arrow) << c.name;
    }
}

TEST_F(ListPanelTest, ARowEndingAtTheBottomIsNotVisible)
{
    MakePanel(84, 3); // exactly three rows high
    panel_->Layout();
    EXPECT_EQ(panel_->VisibleRows(), 3);
    RECT r{};
    EXPECT_TRUE(panel_->GetItemRect(1, &r));
    EXPECT_EQ(r.top, 28);
    // Row 2 spans 56 to 84 and so touches the client bottom. The call answers false but still
    // fills in the rectangle, as the next check shows.
    EXPECT_FALSE(panel_->GetItemRect(2, &r));
    EXPECT_EQ(r.bottom, 84);
    // Hovering that row shows no tip.
    SendMouse(panel_->Handle(), WM_MOUSEMOVE, 10, 60);
    EXPECT_EQ(panel_->HotRow(), 2);
    EXPECT_FALSE(IsWindowVisible(panel_->TipWindow()));
    SendMouse(panel_->Handle(), WM_MOUSEMOVE, 10, 10);
    EXPECT_TRUE(IsWindowVisible(panel_->TipWindow()));
}

TEST_F(ListPanelTest, AClickOnARowChoosesItAndPostsTheObject)
{
    MakePanel(200, 3);
    // y = 33 lies in the second row, which spans 28 to 55.
    Click(10, 28 + 5);
    EXPECT_EQ(panel_->GetChosenRow(), 1);
    EXPECT_TRUE(chosen_.empty()); // posted
    PumpMessages();
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0], L"R1");
    ASSERT_EQ(parent_->Of(kListPanelChosen).size(), 1u);
    EXPECT_EQ(HWND(parent_->Of(kListPanelChosen)[0].wParam), panel_->Handle());
}

TEST_F(ListPanelTest, PressingOneRowAndReleasingOnAnotherChoosesNothing)
{
    MakePanel(200, 3);
    // y = 5 is in row 0 and y = 40 in row 1. The pressed state must drop as soon as the pointer
    // leaves the pressed row.
    Mouse(WM_LBUTTONDOWN, 10, 5);
    EXPECT_EQ(panel_->HotState(), 2);
    Mouse(WM_MOUSEMOVE, 10, 40);
    EXPECT_EQ(panel_->HotState(), 0);
    Mouse(WM_LBUTTONUP, 10, 40);
    PumpMessages();
    EXPECT_TRUE(chosen_.empty());
    EXPECT_EQ(panel_->GetChosenRow(), -1);
    // The capture change cleared the hover state.
    EXPECT_EQ(panel_->HotRow(), -1);
    EXPECT_EQ(panel_->HotState(), 0);
}

TEST_F(ListPanelTest, SetCurSelSendsOrPostsAndIgnoresInvalidRows)
{
    MakePanel(200, 3);
    panel_->SetCurSel(2, false, true);
    ASSERT_EQ(chosen_.size(), 1u); // sent at once
    EXPECT_EQ(chosen_[0], L"R2");
    // Row 7 does not exist: no notification goes out and the chosen row stays 2, yet the hover row
    // takes the value as given.
    panel_->SetCurSel(7, false, true);
    EXPECT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(panel_->HotRow(), 7);
    EXPECT_EQ(panel_->GetChosenRow(), 2);

    // A notification that cannot be posted releases the reference it carries.
    const ULONG before = RefCount(objects_[0].Get());
    CListPanel orphan;
    ASSERT_TRUE(orphan.Create(parent_->Handle(), RECT{0, 0, 30, 100}));
    orphan.AddItem(objects_[0].Get(), nullptr, false);
    // Turning the child into a top-level window leaves GetParent with nothing to return, so the
    // notification below has no receiver.
    SetWindowLongPtrW(orphan.Handle(), GWL_STYLE, WS_POPUP);
    SetParent(orphan.Handle(), nullptr);
    ASSERT_EQ(GetParent(orphan.Handle()), nullptr);
    orphan.SetCurSel(0, true, false);
    DestroyWindow(orphan.Handle());
    PumpMessages();
    // The orphan's item took one reference and the notification another; both must be back by now.
    EXPECT_EQ(RefCount(objects_[0].Get()), before);
}

TEST_F(ListPanelTest, QueuedNotificationsFreeTheirReferencesWhenTheParentIsGone)
{
    MakePanel(200, 3);
    const ULONG held = RefCount(objects_[1].Get()); // the panel's item holds one
    panel_->SetCurSel(1, true, false);
    // Choosing the same row twice queues two notifications, each with its own reference; they are
    // not merged.
    panel_->SetCurSel(1, true, false);
    EXPECT_EQ(RefCount(objects_[1].Get()), held + 2);
    EXPECT_EQ(kinovane::uikit::PendingReferences(), 2u);
    // The parent and the panel go before the messages are dispatched.
    DestroyWindow(parent_->Handle());
    PumpMessages();
    EXPECT_TRUE(chosen_.empty());
    // The panel's item and both queued messages have let go: held + 2 - 3 = held - 1.
    EXPECT_EQ(RefCount(objects_[1].Get()), held - 1);
    EXPECT_EQ(kinovane::uikit::PendingReferences(), 0u);
}

TEST_F(ListPanelTest, QueuedNotificationsOfAPanelDestroyedAloneStillArrive)
{
    MakePanel(200, 3);
    const ULONG held = RefCount(objects_[2].Get());
    panel_->SetCurSel(2, true, false);
    DestroyWindow(panel_->Handle());
    PumpMessages();
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0], L"R2");
    // The parent's handler released the notification's reference, and the destroyed panel gave up
    // the one its item held.
    EXPECT_EQ(RefCount(objects_[2].Get()), held - 1);
    EXPECT_EQ(kinovane::uikit::PendingReferences(), 0u);
}

TEST_F(ListPanelTest, ArrowsScrollByOneRowWithinTheirLimits)
{
    MakePanel(100, 6); // 2 visible rows once the arrows show
    panel_->Layout();
    ASSERT_TRUE(panel_->ArrowsShown());
    // Pressing, moving off and back: released, then pressed again.
    Mouse(WM_LBUTTONDOWN, 10, 95);
    EXPECT_TRUE(panel_->ArrowPressed(1));
    Mouse(WM_MOUSEMOVE, 10, 50);
    EXPECT_FALSE(panel_->ArrowPressed(1));
    Mouse(WM_MOUSEMOVE, 10, 95);
    EXPECT_TRUE(panel_->ArrowPressed(1));
    // Releasing elsewhere does not scroll.
    Mouse(WM_LBUTTONUP, 10, 50);
    EXPECT_EQ(panel_->FirstRow(), 0);
    EXPECT_FALSE(panel_->ArrowPressed(1));

    // Ten clicks are more than the range allows, so the loop also proves that the position stops
    // at the limit: 6 - 2 + 1 = 5.
    for (int i = 0; i < 10; ++i)
        Click(10, 95);
    // Up to row count - visible rows + 1: the last item above an empty row.
    EXPECT_EQ(panel_->FirstRow(), 5);
    for (int i = 0; i < 10; ++i)
        Click(10, 5);
    EXPECT_EQ(panel_->FirstRow(), 0);
}

TEST_F(ListPanelTest, PaintsRowsArrowsAndIcons)
{
    HICON red = MakeIcon(RGB(255, 0, 0));
    HICON table[kIconTableSize] = {};
    // The objects' class is given no icon of its own in this fixture, so its rows draw the default
    // entry, and red pixels show where icons land.
    table[kDefaultClassIcon] = red;
    SetIconTable(table, kIconTableSize);

    MakePanel(100, 6);
    panel_->Layout();
    SendMouse(panel_->Handle(), WM_MOUSEMOVE, 5, 15 + 28 + 3); // hover row 1
    EXPECT_EQ(panel_->HotRow(), 1);
    CMemoryBitmap bitmap(28, 100);
    PaintInto(panel_->Handle(), bitmap);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(bitmap.Pixel(14, 15 + 14), RGB(255, 0, 0)); // icon centred in row 0
    EXPECT_EQ(bitmap.Pixel(2, 15 + 2), face);
    EXPECT_EQ(bitmap.Pixel(0, 15 + 28), GetSysColor(COLOR_BTNSHADOW)); // hot row outlined
    EXPECT_EQ(bitmap.Pixel(2, 15 + 28 + 2), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(bitmap.Pixel(14, 7), GetSysColor(COLOR_BTNTEXT)); // the upper arrow's triangle
    // Two rows end at 15 + 56 = 71 and the lower strip starts at 85, which leaves 14 pixels of
    // plain background.
    EXPECT_EQ(bitmap.Pixel(2, 15 + 56 + 3), face);              // what is left below the rows

    MakePanel(200, 2);
    CMemoryBitmap all(28, 200);
    PaintInto(panel_->Handle(), all);
    EXPECT_EQ(all.Pixel(14, 14), RGB(255, 0, 0)); // rows start at the top without arrows
    EXPECT_EQ(all.Pixel(14, 28 + 14), RGB(255, 0, 0));
    EXPECT_EQ(all.Pixel(14, 56 + 14), face);

    // The icon may be destroyed only after the panel that draws it is gone and the shared table no
    // longer refers to it.
    panel_.reset();
    SetIconTable(nullptr, 0);
    DestroyIcon(red);
}
