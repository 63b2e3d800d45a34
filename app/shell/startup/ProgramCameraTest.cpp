// The camera tools of ViewTools.dll in Kinovane.exe as a person uses them:
// the default mouse configuration turns the character with a right drag
// (the rotation circle and its handles on the screen while the button is
// down), pans with a middle drag while another tool is the Tools pane's
// choice and dollies with Ctrl and the middle button; the "Camera" category
// lists the five view tools, and Zoom Area dragged around the head fills
// the Front pane with it.
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"
#include "ViewPictures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr int kCombo = 212;
constexpr int kList = 202;

POINT MiddleOf(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

POINT Offset(POINT p, LONG dx, LONG dy)
{
    return {p.x + dx, p.y + dy};
}

// Whether two pixels differ clearly in some channel.
bool Differs(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) > 40 || std::abs(GetGValue(a) - GetGValue(b)) > 40 ||
           std::abs(GetBValue(a) - GetBValue(b)) > 40;
}

class ProgramCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ =
            std::make_unique<CProgramSession>(kRendererCases[0].screenTxt, std::vector<std::wstring>{L"ViewTools.dll"});
        frame_ = session_->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(session_->WaitForStart());
        ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
        view_ = FindDescendant(frame_, L"KinovaneCharacterView");
        ASSERT_NE(view_, nullptr);
        area_ = ClientScreenRect(view_);
    }

    std::unique_ptr<CMemoryBitmap> Steady() const { return SteadyPicture(*session_, area_); }
    std::unique_ptr<CMemoryBitmap> Latest() const
    {
        session_->Settle();
        return CopyScreen(area_);
    }

    // The Tools pane with the category "Camera" chosen as a person does:
    // the box opened by a click, the arrow keys from the first item, Enter.
    // Answers the rows the list shows.
    std::vector<std::wstring> ChooseCameraCategory()
    {
        pane_ = FindDescendant(frame_, L"ToolBoxPane");
        combo_ = pane_ ? GetDlgItem(pane_, kCombo) : nullptr;
        list_ = pane_ ? GetDlgItem(pane_, kList) : nullptr;
        if (!combo_ || !list_)
            return {};
        // "Camera" is the last category of the default display list.
        const int camera = int(SendMessageW(combo_, CB_GETCOUNT, 0, 0)) - 1;
        ClickAt(MiddleOf(ScreenRect(combo_)));
        if (!WaitUntil([&] { return SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 10000))
            return {};
        Keys({VK_HOME});
        for (int i = 0; i < camera; ++i)
            Keys({VK_DOWN});
        Keys({VK_RETURN});
        std::vector<std::wstring> rows;
        WaitUntil(
            [&] {
                rows = ListViewRows(Process(), list_);
                return SendMessageW(combo_, CB_GETCURSEL, 0, 0) == camera && rows.size() == 5;
            },
            10000);
        return rows;
    }
    // A click on the tool's row of the list.
    ::testing::AssertionResult PickTool(const std::vector<std::wstring>& rows, const std::wstring& name)
    {
        const auto row = std::find(rows.begin(), rows.end(), name);
        if (row == rows.end())
            return ::testing::AssertionFailure() << "no row " << ::testing::PrintToString(name);
        SendMessageW(list_, LVM_ENSUREVISIBLE, WPARAM(row - rows.begin()), FALSE);
        const POINT point = ListViewRowPoint(Process(), list_, int(row - rows.begin()));
        if (point.x < 0)
            return ::testing::AssertionFailure() << "the row of " << ::testing::PrintToString(name) << " is hidden";
        ClickIn(list_, point);
        session_->Settle();
        return ::testing::AssertionSuccess();
    }
    HANDLE Process() const { return session_->Program().Process(); }
    // View > Four Corners, and the view's picture once it shows the four
    // panes: the view redraws on its own tick, so a picture taken at once
    // may still be the one pane, steady as it is.
    std::unique_ptr<CMemoryBitmap> FourPanes()
    {
        const auto one = Steady();
        session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
        EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*one, *Latest(), 24) > 0.05; }, 10000))
            << "the view does not show four panes";
        return Steady();
    }

    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND frame_ = nullptr;
    HWND view_ = nullptr;
    RECT area_{};
    HWND pane_ = nullptr;
    HWND combo_ = nullptr;
    HWND list_ = nullptr;
};

} // namespace

TEST_F(ProgramCamera, TheMouseTurnsPansAndDolliesTheCamera)
{
    const auto framed = Steady();
    ASSERT_GT(CharacterShare(*framed), 0.002) << "the opened character does not show";
    BringToFront(frame_);
    const POINT centre = MiddleOf(area_);

    // A right drag turns the character; while the button is down the
    // rotation circle's four handles show where the circle meets the axes
    // of the pane.
    PressAndMove(Offset(centre, -30, 10), Offset(centre, 50, 10), MouseButton::Right);
    const LONG w = area_.right - area_.left;
    const LONG h = area_.bottom - area_.top;
    const LONG radius = LONG(float(std::min(w, h)) * 0.95f * 0.5f);
    const POINT handles[4] = {
        {w / 2, h / 2 - radius}, {w / 2, h / 2 + radius}, {w / 2 - radius, h / 2}, {w / 2 + radius, h / 2}};
    std::unique_ptr<CMemoryBitmap> held;
    const bool circled = WaitUntil(
        [&] {
            session_->Settle();
            held = CopyScreen(area_);
            return std::all_of(std::begin(handles), std::end(handles),
                               [&](POINT p) { return Differs(held->Pixel(p.x, p.y), framed->Pixel(p.x, p.y)); });
        },
        10000);
    SaveInBuildFolder(*held, L"program-camera-orbit.png");
    ReleaseAt(Offset(centre, 50, 10), MouseButton::Right);
    EXPECT_TRUE(circled) << "the rotation circle's handles do not show during the drag";
    // The view redraws on its own tick: each check waits for the picture it expects.
    const auto latest = [&] { return Latest(); };
    std::unique_ptr<CMemoryBitmap> turned;
    EXPECT_TRUE(WaitUntil(
        [&] {
            turned = latest();
            const bool circleGone = std::none_of(std::begin(handles), std::end(handles), [&](POINT p) {
                return Differs(turned->Pixel(p.x, p.y), framed->Pixel(p.x, p.y)) &&
                       !IsCharacterPixel(turned->Pixel(p.x, p.y));
            });
            return circleGone && DifferingShare(*framed, *turned, 24) > 0.005;
        },
        10000))
        << "after the right drag the character is not turned or the circle stays";

    // A middle drag pans: the character moves sideways and keeps its size.
    // The Tools pane's own choice stays the selected editor; the gesture
    // reaches Move Camera all the same.
    const RECT before = CharacterBox(*turned);
    DragFromTo(Offset(centre, -40, 0), Offset(centre, 40, 0), MouseButton::Middle, {});
    RECT after{};
    EXPECT_TRUE(WaitUntil(
        [&] {
            after = CharacterBox(*latest());
            return after.left < after.right &&
                   std::abs((after.left + after.right) - (before.left + before.right)) / 2 > 10;
        },
        10000))
        << "the middle drag did not pan: " << before.left << "-" << before.right << " then " << after.left << "-"
        << after.right;
    EXPECT_LT(std::abs((after.bottom - after.top) - (before.bottom - before.top)), 6) << "panning changed the size";

    // Ctrl and the middle button dragged to the right bring the camera closer.
    DragFromTo(Offset(centre, -40, 0), Offset(centre, 40, 0), MouseButton::Middle, {VK_CONTROL});
    std::unique_ptr<CMemoryBitmap> closer;
    RECT nearer{};
    EXPECT_TRUE(WaitUntil(
        [&] {
            closer = latest();
            nearer = CharacterBox(*closer);
            return nearer.bottom - nearer.top > (after.bottom - after.top) * 11 / 10;
        },
        10000))
        << "Ctrl and the middle drag did not dolly closer: " << after.bottom - after.top << " then "
        << nearer.bottom - nearer.top;
    SaveInBuildFolder(*closer, L"program-camera-dolly.png");
}

TEST_F(ProgramCamera, TheCameraCategoryListsTheFiveViewTools)
{
    const std::vector<std::wstring> rows = ChooseCameraCategory();
    std::vector<std::wstring> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted,
              (std::vector<std::wstring>{L"Move Camera", L"Rotate Camera", L"Settings", L"Zoom Area", L"Zoom Camera"}));
    session_->Settle();
    session_->Screenshot(L"program-camera-tools.png");
}

// The box ends where the button comes up, whichever moves the pane took on
// the way.
TEST_F(ProgramCamera, ZoomAreaAroundTheHeadFillsTheFrontPane)
{
    const std::vector<std::wstring> rows = ChooseCameraCategory();
    ASSERT_EQ(rows.size(), 5u);

    // Four panes; the Front pane is the bottom right one.
    const auto whole = FourPanes();
    const LONG halfWidth = (area_.right - area_.left) / 2;
    const LONG halfHeight = (area_.bottom - area_.top) / 2;
    const RECT front{halfWidth + 4, halfHeight + 20, 2 * halfWidth - 4, 2 * halfHeight - 4};
    const RECT body = CharacterBox(*whole, front);
    ASSERT_LT(body.left, body.right) << "the Front pane shows no character";

    // Zoom Area chosen in the list, then a box around the head: the top
    // fifth of the character.
    ASSERT_TRUE(PickTool(rows, L"Zoom Area"));
    SaveInBuildFolder(*whole, L"program-zoom-area-before.png");
    const LONG bodyWidth = body.right - body.left;
    const LONG headHeight = std::max(8L, (body.bottom - body.top) / 5);
    const RECT head{body.left + bodyWidth / 4, body.top - 2, body.right - bodyWidth / 4, body.top + headHeight};
    // A click on an empty corner first gives the pane the focus (a click
    // frames nothing), as a person's hand does before the box.
    ClickAt({area_.left + front.right - 10, area_.top + front.bottom - 10});
    session_->Settle();
    // The box is drawn step by step, each step taken by the program before
    // the next, and let go at its corner.
    const POINT from{area_.left + head.left, area_.top + head.top};
    const POINT corner{area_.left + head.right, area_.top + head.bottom};
    PressAndMove(from, from, MouseButton::Left);
    session_->Settle();
    for (int step = 1; step <= 4; ++step) {
        MoveTo({from.x + (corner.x - from.x) * step / 4, from.y + (corner.y - from.y) * step / 4});
        session_->Settle();
    }
    ReleaseAt(corner, MouseButton::Left);
    std::unique_ptr<CMemoryBitmap> zoomed;
    RECT shown{};
    const bool fills = WaitUntil(
        [&] {
            zoomed = Steady();
            shown = CharacterBox(*zoomed, front);
            return shown.left < shown.right && (shown.right - shown.left > (front.right - front.left) * 6 / 10 ||
                                                shown.bottom - shown.top > (front.bottom - front.top) * 6 / 10);
        },
        15000);
    SaveInBuildFolder(*zoomed, L"program-zoom-area.png");
    EXPECT_TRUE(fills) << "the box " << head.left << "," << head.top << "-" << head.right << "," << head.bottom
                       << " of the body " << body.left << "," << body.top << "-" << body.right << "," << body.bottom
                       << "; the head covers " << shown.right - shown.left << " x " << shown.bottom - shown.top
                       << " of the Front pane's " << front.right - front.left << " x " << front.bottom - front.top;
}
