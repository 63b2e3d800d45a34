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
#include <sstream>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr int kCombo = 212;
constexpr int kList = 202;
// From the top of the Tools pane's window up past its header to the middle
// of the frame's sizer above it.
constexpr LONG kToolsHeaderToSizer = 23;
// The rows of the Tools pane's settings.
constexpr LONG kSettingsRowHeight = 17;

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
    // Ctrl goes down with the pointer already over the pane: entering it
    // would put the key up again.
    session_->PointAt(Offset(centre, -40, 0));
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
    const RECT front = FourPaneRects(area_).back();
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

// Settings' Scale, typed into the Tools pane's settings as a person does
// (the pane made taller by the frame's sizer, the tool list made smaller by
// its own so the settings show, a click on a row, Down to Scale, a click on
// its value, the old value rubbed out), is the step of every pane's
// navigation: the '+' key that zoomed each pane by one step now moves each
// by another.
TEST_F(ProgramCamera, ScaleTypedInTheSettingsChangesEveryPane)
{
    const std::vector<std::wstring> rows = ChooseCameraCategory();
    ASSERT_EQ(rows.size(), 5u);
    FourPanes();
    ASSERT_TRUE(PickTool(rows, L"Settings"));
    const HWND settings = FindDescendant(pane_, L"KinovanePropertyList");
    ASSERT_NE(settings, nullptr) << "the Tools pane shows no settings";
    ASSERT_TRUE(WaitUntil([&] { return ControlText(settings).find(L"Scale\n") != std::wstring::npos; }, 10000))
        << ::testing::PrintToString(ControlText(settings));

    // The Tools pane grows by the frame's sizer above its header, dragged
    // up into the Properties pane; then the sizer under the tool list,
    // dragged up to the list's top, gives the settings the room.
    const LONG heightBefore = ScreenRect(settings).bottom - ScreenRect(settings).top;
    const RECT toolsRect = ScreenRect(pane_);
    const LONG toolsHeight = toolsRect.bottom - toolsRect.top;
    const LONG sizerX = (toolsRect.left + toolsRect.right) / 2;
    DragFromTo({sizerX, toolsRect.top - kToolsHeaderToSizer}, {sizerX, toolsRect.top - kToolsHeaderToSizer - 200},
               MouseButton::Left, {});
    ASSERT_TRUE(WaitUntil([&] { return ScreenRect(pane_).bottom - ScreenRect(pane_).top > toolsHeight + 100; }, 10000))
        << "the frame's sizer did not make the Tools pane taller than " << toolsHeight;
    session_->Settle();
    const RECT listRect = ScreenRect(list_);
    DragFromTo({(listRect.left + listRect.right) / 2, listRect.bottom + 2},
               {(listRect.left + listRect.right) / 2, listRect.top + 2}, MouseButton::Left, {});
    session_->Settle();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const RECT now = ScreenRect(settings);
            return now.bottom - now.top > heightBefore + 40;
        },
        10000))
        << "the sizer did not give the settings more room: " << heightBefore;

    const std::vector<RECT> panes = FourPaneRects(area_);
    // '+' in each pane (a click on its empty corner gives it the keys):
    // the share of each pane that the step changed (the Left and Top panes
    // show the character edge-on: their grids show the step).
    const auto plusInEveryPane = [&] {
        std::vector<double> changed;
        for (const RECT& pane : panes) {
            ClickAt({area_.left + pane.right - 10, area_.top + pane.bottom - 10});
            const auto before = Steady();
            Keys({VK_OEM_PLUS});
            // The pane redraws on its own tick: the step is read once it shows.
            EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*before, *Latest(), 24, pane) > 0; }, 10000))
                << "'+' did not move the pane " << pane.left << "," << pane.top;
            const auto stepped = Steady();
            changed.push_back(DifferingShare(*before, *stepped, 24, pane));
            // '-' takes the same step back, so each round starts from the same view.
            Keys({VK_OEM_MINUS});
            EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*stepped, *Latest(), 24, pane) > 0; }, 10000))
                << "'-' did not move the pane " << pane.left << "," << pane.top;
        }
        return changed;
    };
    const auto fitted = plusInEveryPane();
    // Scale 25, typed into its row.
    const RECT list = ScreenRect(settings);
    ClickAt({list.left + (list.right - list.left) * 2 / 3, list.top + 8});
    ASSERT_TRUE(WaitUntil([&] { return !CProgramSession::SelectedPropertyRow(settings).empty(); }, 10000))
        << ::testing::PrintToString(ControlText(settings));
    for (int i = 0; i < 16 && CProgramSession::SelectedPropertyRow(settings) != L"Scale"; ++i) {
        const std::wstring before = CProgramSession::SelectedPropertyRow(settings);
        Keys({VK_DOWN});
        ASSERT_TRUE(WaitUntil([&] { return CProgramSession::SelectedPropertyRow(settings) != before; }, 10000))
            << ::testing::PrintToString(ControlText(settings));
    }
    ASSERT_EQ(CProgramSession::SelectedPropertyRow(settings), L"Scale");
    session_->Settle();
    // A click on the row's value brings its edit box.
    std::wstringstream shown(ControlText(settings));
    int scaleRow = 0;
    for (std::wstring line; std::getline(shown, line) && line.find(L"*Scale") == std::wstring::npos;)
        ++scaleRow;
    ClickAt({list.left + (list.right - list.left) * 2 / 3, list.top + scaleRow * kSettingsRowHeight + 8});
    HWND edit = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The settings' own box: the category box above is a drop-down list without one.
            edit = FindDescendant(pane_, L"Edit");
            return edit && IsWindowVisible(edit);
        },
        10000))
        << "the Scale row has no edit box";
    const RECT box = ScreenRect(edit);
    ClickAt({box.right - 2, (box.top + box.bottom) / 2});
    // The program takes the keys in its own time: each step is read back
    // from the box before the next.
    for (int i = 0; i < 16; ++i)
        Keys({VK_BACK});
    ASSERT_TRUE(WaitUntil([&] { return ControlText(edit).empty(); }, 10000))
        << "Backspace left " << ::testing::PrintToString(ControlText(edit));
    TypeText(L"25");
    ASSERT_TRUE(WaitUntil([&] { return ControlText(edit) == L"25"; }, 10000))
        << ::testing::PrintToString(ControlText(edit));
    Keys({VK_RETURN});
    session_->Settle();
    session_->Screenshot(L"program-camera-scale.png");

    const auto scaled = plusInEveryPane();
    for (std::size_t p = 0; p < panes.size(); ++p)
        EXPECT_GT(std::abs(scaled[p] - fitted[p]), 0.2 * fitted[p])
            << "pane " << p << ": '+' changed " << fitted[p] << " of it before Scale was typed and " << scaled[p]
            << " after";
}
