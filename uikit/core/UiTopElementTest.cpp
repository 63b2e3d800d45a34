// Routing of window messages: mouse by position, keys to the focus, capture,
// hover, popups, timers and dirty rectangles.
#include "UiTestHost.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// An element that logs the messages it takes.
class CProbe : public CUiElement {
public:
    explicit CProbe(bool takes = true) : takes(takes) {}
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override
    {
        // The halves are kept as signed values, so a position left of or above the probe is logged
        // as negative.
        log.push_back({message, short(LOWORD(lparam)), short(HIWORD(lparam))});
        // Left unhandled even by a taking probe, so that a WM_TIMER without a record can be seen
        // to pass through with `handled` false.
        if (message == WM_TIMER)
            return 0;
        if (takes) {
            handled = true;
            return 0;
        }
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    }
    void OnTimer(int id) override { timers.push_back(id); }
    void OnFocusChanged(CUiElement* element) override { focusChanges.push_back(element); }
    void OnMouseEnter() override
    {
        order->push_back(GetName() + ":enter");
        CUiElement::OnMouseEnter();
    }
    void OnMouseLeave() override
    {
        order->push_back(GetName() + ":leave");
        CUiElement::OnMouseLeave();
    }
    struct Entry {
        UINT message;
        int x, y;
    };
    bool takes;
    std::vector<Entry> log;
    std::vector<int> timers;
    std::vector<CUiElement*> focusChanges;
    // Each probe logs to its own list until a test points several at a shared one, which then
    // shows the order of calls between them.
    std::vector<std::string>* order = &own;
    std::vector<std::string> own;
};

// The parent owns the probe, so a test deletes one only after taking it out with RemoveChild.
// `rect` is in the parent's coordinates.
CProbe* AddProbe(CUiElement& parent, const char* name, RECT rect, bool takes = true)
{
    auto* probe = new CProbe(takes);
    probe->SetName(name);
    parent.AddChild(probe, 0, 0);
    probe->SetRect(rect);
    return probe;
}

TEST(UiRouting, AClickReachesTheLaterOfTwoOverlappingChildrenFirst)
{
    UiFixture ui;
    ui.Start();
    CProbe* earlier = AddProbe(ui.root, "earlier", {10, 10, 110, 110}, true);
    CProbe* later = AddProbe(ui.root, "later", {50, 50, 150, 150}, false);
    // The point lies in both probes. The later one sees (60 - 50, 70 - 50) = (10, 20) and
    // declines, then the earlier one sees x as 60 - 10 = 50.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(60, 70));
    ASSERT_EQ(later->log.size(), 1u);
    EXPECT_EQ(later->log[0].x, 10); // in its own coordinates
    EXPECT_EQ(later->log[0].y, 20);
    ASSERT_EQ(earlier->log.size(), 1u); // the later did not take it
    EXPECT_EQ(earlier->log[0].x, 50);
    // Beyond the earlier probe's edge at 110, so only the later one logs it.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(120, 120));
    EXPECT_EQ(earlier->log.size(), 1u);
    EXPECT_EQ(later->log.size(), 2u);
}

TEST(UiRouting, HiddenAndDisabledElementsGetNoMouseMessages)
{
    UiFixture ui;
    ui.Start();
    CProbe* hidden = AddProbe(ui.root, "hidden", {0, 0, 50, 50});
    CProbe* disabled = AddProbe(ui.root, "disabled", {0, 0, 50, 50});
    hidden->Show(false, false);
    disabled->ModifyStyle(0, uiStyleDisabled);
    // Both probes cover this point and would take the click, so the empty logs come from their
    // hidden and disabled states alone.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 10));
    EXPECT_TRUE(hidden->log.empty());
    EXPECT_TRUE(disabled->log.empty());
    EXPECT_EQ(ui.root.HitTest(10, 10), &ui.root);
}

TEST(UiRouting, KeysGoTowardsTheFocusAndEscapeClosesPopups)
{
    UiFixture ui;
    ui.Start();
    CProbe* outer = AddProbe(ui.root, "outer", {0, 0, 200, 200}, false);
    CProbe* inner = AddProbe(*outer, "inner", {10, 10, 50, 50}, true);
    // A key has no position, so the focus alone leads it to `inner`. As `inner` takes it, `outer`
    // never sees it.
    inner->SetFocus(true);
    EXPECT_TRUE(inner->HasFocus());
    ui.Send(WM_KEYDOWN, 'A');
    ASSERT_EQ(inner->log.size(), 1u);
    EXPECT_EQ(inner->log[0].message, UINT(WM_KEYDOWN));
    EXPECT_TRUE(outer->log.empty());
    // HasFocus needs both the element's place in the tree and the host's own focus; losing the
    // latter leaves the recorded focus element unchanged, so it counts again afterwards.
    ui.root.hostFocus = false;
    EXPECT_FALSE(inner->HasFocus());
    ui.root.hostFocus = true;

    // Two popups; escape that nobody takes closes one per message.
    for (int i = 0; i < 2; ++i) {
        // These probes take nothing, so Escape passes both popups and arrives at the top element,
        // which closes the newest one.
        auto* popup = new CProbe(false);
        ui.root.OpenPopup(popup, nullptr, false);
    }
    ASSERT_EQ(ui.root.GetPopups().size(), 2u);
    ui.Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(ui.root.GetPopups().size(), 1u);
    ui.Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(ui.root.GetPopups().size(), 0u);

    // A focus element that takes the key keeps the popup open.
    auto* taker = new CProbe(true);
    ui.root.OpenPopup(taker, nullptr, false);
    // The popup handles the key inside RouteMessage's popup loop, which returns before the top
    // element can close anything.
    ui.Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(ui.root.GetPopups().size(), 1u);
}

TEST(UiRouting, FocusChangesNotifyAndNoFocusElementsRefuse)
{
    UiFixture ui;
    ui.Start();
    CProbe* a = AddProbe(ui.root, "a", {0, 0, 10, 10});
    CProbe* b = AddProbe(ui.root, "b", {0, 0, 10, 10});
    CProbe* blocked = AddProbe(ui.root, "blocked", {0, 0, 10, 10});
    blocked->ModifyStyle(0, uiStyleNoFocus);
    // The style refuses the focus for `blocked` itself; its child can still have it.
    CProbe* child = AddProbe(*blocked, "child", {0, 0, 5, 5});
    a->SetFocus(true);
    b->SetFocus(true);
    // `a` is told twice: with itself when it gains the focus and with `b` when it loses it.
    EXPECT_EQ(a->focusChanges, (std::vector<CUiElement*>{a, b}));
    EXPECT_EQ(b->focusChanges, (std::vector<CUiElement*>{b}));
    blocked->SetFocus(true);
    EXPECT_EQ(ui.root.GetFocusElement(), b);
    child->SetFocus(true);
    // The style is tested before the flag, so this can't take the focus away from `child`.
    blocked->SetFocus(false); // refused as well
    EXPECT_EQ(ui.root.GetFocusElement(), child);
    // Removing the focus element clears the focus without notifications.
    const std::size_t before = child->focusChanges.size();
    blocked->RemoveChild(child);
    EXPECT_EQ(ui.root.GetFocusElement(), nullptr);
    EXPECT_EQ(child->focusChanges.size(), before);
    // RemoveChild unlinks without deleting, so the probe belongs to the test from there on.
    delete child;
}

TEST(UiRouting, HidingAnAncestorOfTheFocusClearsIt)
{
    UiFixture ui;
    ui.Start();
    CProbe* top = AddProbe(ui.root, "top", {0, 0, 100, 100});
    CProbe* mid = AddProbe(*top, "mid", {0, 0, 50, 50});
    CProbe* leaf = AddProbe(*mid, "leaf", {0, 0, 20, 20});
    leaf->SetFocus(true);
    // The focus sits two levels below the hidden element, so the check has to follow the whole
    // chain of parents and not just the nearest one.
    top->Show(false, true);
    EXPECT_EQ(ui.root.GetFocusElement(), nullptr);
    leaf->SetFocus(true);
    top->Show(true, true); // showing clears it too
    EXPECT_EQ(ui.root.GetFocusElement(), nullptr);
}

TEST(UiRouting, CaptureGetsMovesOutsideInItsOwnCoordinates)
{
    UiFixture ui;
    ui.Start();
    CProbe* parent = AddProbe(ui.root, "parent", {100, 100, 300, 300}, false);
    CProbe* dragged = AddProbe(*parent, "dragged", {10, 10, 40, 40});
    dragged->SetCapture(true);
    EXPECT_TRUE(dragged->HasCapture());
    // The probe's origin is 100 + 10 = 110 on both axes, so (5, 7) lies well outside it and
    // reaches it only through the capture, as (-105, -103).
    ui.Send(WM_MOUSEMOVE, 0, Point(5, 7));
    ASSERT_EQ(dragged->log.size(), 1u);
    EXPECT_EQ(dragged->log[0].x, 5 - 110);
    EXPECT_EQ(dragged->log[0].y, 7 - 110);
    // Stands for the window losing the capture: the tree must forget its holder without a call
    // from the element.
    ui.Send(WM_CAPTURECHANGED);
    EXPECT_EQ(ui.root.GetCaptureElement(), nullptr);
}

TEST(UiRouting, MouseOffsetIsSubtractedFromPositions)
{
    // The offset comes from an override, so this test builds its own root and calls RouteMessage
    // directly. The probe sees 25 - 20 = 5 and 40 - 30 = 10.
    class COffsetRoot : public CTestRoot {
    public:
        DWORD GetMouseOffset() override { return MAKELONG(20, 30); }
    } root;
    root.SetPosition(0, 0, 300, 300);
    root.Create();
    CProbe* probe = AddProbe(root, "p", {0, 0, 100, 100});
    bool handled = false;
    root.RouteMessage(WM_LBUTTONDOWN, 0, Point(25, 40), handled);
    ASSERT_EQ(probe->log.size(), 1u);
    EXPECT_EQ(probe->log[0].x, 5);
    EXPECT_EQ(probe->log[0].y, 10);
}

TEST(UiRouting, HoverLeavesTheOldElementBeforeEnteringTheNew)
{
    UiFixture ui;
    ui.Start();
    std::vector<std::string> order;
    CProbe* one = AddProbe(ui.root, "one", {0, 0, 50, 50});
    CProbe* two = AddProbe(ui.root, "two", {60, 0, 110, 50});
    one->order = two->order = &order;
    CEventLog events;
    events.Watch(one, "mouseleave");
    events.Watch(two, "mouseenter");
    ui.Send(WM_MOUSEMOVE, 0, Point(10, 10));
    // Still inside `one`, so no second enter is logged. The next move, at x 70, crosses into `two`
    // and causes the leave and enter pair.
    ui.Send(WM_MOUSEMOVE, 0, Point(12, 10));
    ui.Send(WM_MOUSEMOVE, 0, Point(70, 10));
    EXPECT_EQ(order, (std::vector<std::string>{"one:enter", "one:leave", "two:enter"}));
    EXPECT_EQ(events.events, (std::vector<std::string>{"mouseleave", "mouseenter"}));
    EXPECT_EQ(ui.root.hostEnters, 1);
    ui.Send(WM_MOUSELEAVE);
    EXPECT_EQ(order.back(), "two:leave");
    EXPECT_EQ(ui.root.GetHoverElement(), nullptr);
    // The first leave went to `two` and cleared the hover; with no element hovered, this one goes
    // to the host's hook instead.
    ui.Send(WM_MOUSELEAVE);
    EXPECT_EQ(ui.root.hostLeaves, 1);
}

TEST(UiRouting, TimersKeepOneRecordPerElementAndId)
{
    UiFixture ui;
    ui.Start();
    CProbe* a = AddProbe(ui.root, "a", {0, 0, 5, 5});
    CProbe* b = AddProbe(ui.root, "b", {0, 0, 5, 5});
    EXPECT_EQ(a->SetTimer(7, 100), 7);
    EXPECT_EQ(a->SetTimer(7, 40), 7); // restarted, not added
    EXPECT_EQ(b->SetTimer(9, 10), 9);
    EXPECT_EQ(ui.root.GetTimerRecordCount(), 2u);
    const auto& calls = ui.screen.timers;
    // The four calls are the first start, the kill and start of the restart, and the start for
    // `b`. The screen is given the record's index, 0 or 1, and not the ids 7 and 9.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].set && calls[0].id == 0 && calls[0].milliseconds == 100);
    EXPECT_TRUE(!calls[1].set && calls[1].id == 0);
    EXPECT_TRUE(calls[2].set && calls[2].id == 0 && calls[2].milliseconds == 40);
    EXPECT_TRUE(calls[3].set && calls[3].id == 1);

    bool handled = false;
    // Index 1 is the record of `b`, whose OnTimer gets its own id, 9.
    ui.Send(WM_TIMER, 1, 0, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(b->timers, std::vector<int>{9});
    ui.Send(WM_TIMER, 55, 0, &handled); // not a record: goes on as a plain message
    EXPECT_FALSE(handled);

    EXPECT_EQ(a->KillTimer(7), 1);
    EXPECT_EQ(a->KillTimer(7), 0);
    // KillTimer freed record 0, which `b` now takes beside its record 1.
    EXPECT_EQ(b->SetTimer(3, 5), 3); // reuses the free record
    EXPECT_EQ(ui.root.GetTimerRecordCount(), 2u);
    ui.root.DestroyChild(b); // its timers stop with it
    EXPECT_FALSE(ui.screen.timers.back().set);
    // Record 0 was freed along with `b`, so the message finds no element to call and stays
    // unhandled.
    ui.Send(WM_TIMER, 0, 0, &handled);
    EXPECT_FALSE(handled);

    ui.screen.failTimers = true;
    // Both records are free by now. Ids 1 and 2 fill them, and id 4 is the first that needs a
    // third.
    EXPECT_EQ(a->SetTimer(1, 5), 1); // free records: the screen's answer is not asked
    EXPECT_EQ(a->SetTimer(2, 5), 2);
    EXPECT_EQ(a->SetTimer(4, 5), 0); // appended and not started
    EXPECT_EQ(ui.root.GetTimerRecordCount(), 3u);
}

TEST(UiRouting, MoveableElementsStopThreePixelsInsideTheirParent)
{
    UiFixture ui;
    ui.Load("<ui><window name='p' x='0' y='0' width='200' height='100'>"
            "<window name='m' x='10' y='10' width='20' height='20' moveable='true'/></window></ui>");
    ui.Start();
    CUiElement* m = ui.Find("m");
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(15, 15));
    EXPECT_TRUE(m->HasCapture());
    EXPECT_TRUE(m->TestStyle(uiStyleMoving));
    // The pointer moves by (10, 20) from (15, 15), which takes the window from (10, 10) to (20,
    // 30).
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(25, 35));
    EXPECT_EQ(m->GetRect().left, 20);
    EXPECT_EQ(m->GetRect().top, 30);
    // The pointer is clamped, not the rectangle. In the 200 by 100 parent (-50, 500) becomes (3,
    // 97), which is (-22, 62) from the last point (25, 35), so the window goes to (-2, 92) and may
    // stand partly outside.
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(-50, 500)); // clamped to (3, 97)
    EXPECT_EQ(m->GetRect().left, 20 - 22);
    EXPECT_EQ(m->GetRect().top, 30 + 62);
    ui.Send(WM_LBUTTONUP, 0, Point(0, 0));
    EXPECT_FALSE(m->HasCapture());
    EXPECT_FALSE(m->TestStyle(uiStyleMoving));
}

TEST(UiRouting, InvalidationAddsDirtyRectanglesOnlyWhenDrawing)
{
    UiFixture ui;
    auto* element = new CUiElement;
    // An element starts with its redraw locked, so the Invalidate below has no effect.
    EXPECT_EQ(element->GetRedrawLock(), 1);
    element->Invalidate(); // not yet created: nothing
    ui.Start();
    ui.root.AddChild(element, 0, 0);
    element->SetRect({10, 20, 30, 40});
    // Adding and placing the element may have left rectangles of their own; the counts below start
    // from an empty list.
    ui.root.ClearDirtyRects();
    element->Invalidate();
    ASSERT_EQ(ui.root.GetDirtyRects().size(), 1u);
    EXPECT_EQ(ui.root.GetDirtyRects()[0].left, 10);
    // Given in the element's own coordinates. The top is 20 + 5 = 25, and the right side, 100, is
    // cut to the width of 20, which gives 10 + 20 = 30.
    const RECT part{5, 5, 100, 100};
    element->InvalidateRect(&part); // clipped to the client rectangle
    ASSERT_EQ(ui.root.GetDirtyRects().size(), 2u);
    EXPECT_EQ(ui.root.GetDirtyRects()[1].right, 30);
    EXPECT_EQ(ui.root.GetDirtyRects()[1].top, 25);
    element->SetRedraw(false);
    element->Invalidate();
    EXPECT_EQ(ui.root.GetDirtyRects().size(), 2u);
    // The screen is told of the invalid areas as well, beside the list that the root keeps.
    EXPECT_FALSE(ui.screen.invalidated.empty());
}

TEST(UiRouting, AddChildAsPopupPlacesItInTheTopList)
{
    UiFixture ui;
    ui.Start();
    CProbe* parent = AddProbe(ui.root, "parent", {0, 0, 50, 50});
    auto* popup = new CProbe;
    // The popup style overrides the element that AddChild is called on: the popup joins the root's
    // children and has no parent, yet keeps the id it was given.
    parent->AddChild(popup, uiStylePopup, 42);
    EXPECT_EQ(popup->GetParent(), nullptr);
    EXPECT_EQ(popup->GetId(), 42);
    EXPECT_EQ(ui.root.GetChild(ui.root.GetChildCount() - 1), popup);
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_EQ(parent->AddChild(nullptr, 0, 0), 0);
    // The popup was never a child of `parent`, so the call answers -1 and the popup stays with the
    // root.
    EXPECT_EQ(parent->DestroyChild(popup), -1);
}

} // namespace
} // namespace kinovane::testing
