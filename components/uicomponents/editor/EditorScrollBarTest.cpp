// The editor's toolkit scroll bars: when they show, scrolling by their
// arrows, pages and thumb and by the wheel, the corner box, and the bars'
// pixels drawn by the themed scroll-bar painter, through window messages and
// a memory bitmap.
#include "EditorCanvas.h"
#include "EditorTestSupport.h"

namespace kinovane::testing {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Whether the visual styles are active (the painter then uses the themed class).
bool AppThemed()
{
    HMODULE library = LoadLibraryW(L"uxtheme.dll");
    if (!library)
        return false;
    using IsAppThemedFn = BOOL(WINAPI*)();
    auto isThemed = reinterpret_cast<IsAppThemedFn>(reinterpret_cast<void*>(GetProcAddress(library, "IsAppThemed")));
    const bool themed = isThemed && isThemed();
    FreeLibrary(library);
    return themed;
}

class EditorScrollBarTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor_->put_BackColor(kWhite);
        GetClientRect(window_, &client_);
    }
    // `count` short lines.
    void SetLines(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        SetText(text);
    }
    void Paint(Canvas& canvas)
    {
        SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
        GdiFlush();
    }
    void Click(POINT at)
    {
        const LPARAM point = MAKELPARAM(at.x, at.y);
        SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageW(window_, WM_LBUTTONUP, 0, point);
    }
    void Wheel(int delta)
    {
        POINT screen = {client_.right / 2, client_.bottom / 2};
        ClientToScreen(window_, &screen);
        SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
                     MAKELPARAM(screen.x, screen.y));
    }
    // The positions of the scroll events of one kind, in order.
    std::vector<long> Positions(const wchar_t* kind) const
    {
        std::vector<long> out;
        const std::wstring prefix = std::wstring(kind) + L" ";
        for (const std::wstring& line : events_->log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(std::stol(line.substr(prefix.size())));
        return out;
    }
    int LineHeight() { return PointOf(1, 0).y - PointOf(0, 0).y; }
    // The vertical bar's rectangle with both bars or only the vertical one.
    RECT VerticalBar(bool withHorizontal) const
    {
        return {client_.right - V(), 0, client_.right, client_.bottom - (withHorizontal ? H() : 0)};
    }
    RECT HorizontalBar(bool withVertical) const
    {
        return {0, client_.bottom - H(), client_.right - (withVertical ? V() : 0), client_.bottom};
    }
    static int V() { return GetSystemMetrics(SM_CXVSCROLL); }
    static int H() { return GetSystemMetrics(SM_CYHSCROLL); }
    static int Arrow() { return GetSystemMetrics(SM_CYVSCROLL); }
    static int Area(const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); }

    RECT client_ = {};
};

TEST_F(EditorScrollBarTest, BarsShowOnlyWithARangeThatTheViewDoesNotHold)
{
    struct Case {
        short scrollBars;
        int lines;
        bool vertical, horizontal;
    } cases[] = {
        {2, 3, false, false},                       // everything fits
        {2, 100, true, false}, {3, 3, false, true}, // the horizontal range is MaxLineLen columns
        {3, 100, true, true},  {0, 100, false, false}, {1, 100, false, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(editor_->put_ScrollBars(c.scrollBars), S_OK);
        SetLines(c.lines);
        Canvas canvas(client_.right, client_.bottom);
        Paint(canvas);
        const RECT vertical = VerticalBar(c.horizontal);
        // The bottom strip right of where the short lines end.
        RECT horizontal = HorizontalBar(c.vertical);
        horizontal.left = 120;
        const RECT corner = {client_.right - V(), client_.bottom - H(), client_.right, client_.bottom};
        const std::string name = std::to_string(c.scrollBars) + "/" + std::to_string(c.lines);
        // The short lines leave these parts of the edges to the background.
        if (c.vertical)
            EXPECT_GT(Area(vertical) - canvas.Count(vertical, kWhite), V() * Arrow()) << name;
        else
            EXPECT_EQ(canvas.Count(vertical, kWhite), Area(vertical)) << name;
        if (c.horizontal)
            EXPECT_GT(Area(horizontal) - canvas.Count(horizontal, kWhite), H() * Arrow()) << name;
        else
            EXPECT_EQ(canvas.Count(horizontal, kWhite), Area(horizontal)) << name;
        const bool both = c.vertical && c.horizontal;
        EXPECT_EQ(canvas.Count(corner, GetSysColor(COLOR_BTNFACE)) == Area(corner), both) << name;
        // The text area stops at the vertical bar: a click on it leaves the caret.
        selection_->MoveTo(0, 0, selMove, 0);
        events_->log.clear();
        Click({client_.right - V() / 2, client_.bottom / 2});
        EXPECT_EQ(CaretPos() == (Caret{0, 0}), c.vertical) << name;
    }
}

TEST_F(EditorScrollBarTest, ArrowsPagesAndThumbScrollTheViewButNotTheCaret)
{
    ASSERT_EQ(editor_->put_ScrollBars(3), S_OK);
    SetLines(100);
    PutBool(L"EnableNavigation", true);
    const RECT bar = VerticalBar(true);
    const int page = (client_.bottom - H()) / LineHeight();
    const int track = (bar.bottom - bar.top) - 2 * Arrow();
    const int x = (bar.left + bar.right) / 2;
    const POINT downArrow = {x, bar.bottom - Arrow() / 2};
    const POINT upArrow = {x, bar.top + Arrow() / 2};
    const POINT lowerPage = {x, bar.bottom - Arrow() - 3};

    struct Step {
        const char* name;
        POINT at;
        std::vector<long> positions;
    } steps[] = {
        {"down arrow", downArrow, {1}},
        {"down arrow again", downArrow, {2}},
        {"up arrow", upArrow, {1}},
        {"lower page", lowerPage, {1 + page}},
        {"upper page", {x, bar.top + Arrow() + 2}, {1}},
    };
    for (const Step& step : steps) {
        events_->log.clear();
        Click(step.at);
        EXPECT_EQ(Positions(L"VScroll"), step.positions) << step.name;
        EXPECT_EQ(CaretPos(), (Caret{0, 0})) << step.name;
        EXPECT_TRUE(Positions(L"MouseDown").empty()) << step.name; // the bars keep their clicks
    }
    VARIANT_BOOL canGoBack = VARIANT_FALSE;
    ASSERT_EQ(editor_->CanGoBack(&canGoBack), S_OK);
    EXPECT_EQ(canGoBack, VARIANT_TRUE) << "each released bar ends a scroll";

    // Dragging the thumb: the position follows the pointer in track units.
    events_->log.clear();
    const int thumbLength = std::max(7, int(track * double(page) / 100 + 0.5));
    const int thumbTop = bar.top + Arrow() + int(track * (1 / 100.0) + 0.5);
    const POINT grip = {x, thumbTop + thumbLength / 2};
    const int drag = 60;
    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.x, grip.y));
    SendMessageW(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grip.x, grip.y + drag / 2));
    SendMessageW(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grip.x, grip.y + drag));
    SendMessageW(window_, WM_LBUTTONUP, 0, MAKELPARAM(grip.x, grip.y + drag));
    const std::vector<long> dragged = Positions(L"VScroll");
    ASSERT_FALSE(dragged.empty());
    EXPECT_EQ(dragged.back(), std::min(100 - page, 1 + int(drag * (100.0 / track)))) << "after the drag";
    EXPECT_TRUE(std::is_sorted(dragged.begin(), dragged.end()));
    EXPECT_EQ(CaretPos(), (Caret{0, 0}));

    // Scrolling never passes the last page.
    for (int i = 0; i < 10; ++i)
        Click(lowerPage);
    events_->log.clear();
    Click(downArrow);
    EXPECT_TRUE(Positions(L"VScroll").empty());
}

TEST_F(EditorScrollBarTest, TheWheelScrollsTheVerticalBarOrElseTheHorizontalOne)
{
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const long step = static_cast<long>(lines);
    SetLines(100);
    struct Case {
        short scrollBars;
        int delta;
        const wchar_t* kind;
        std::vector<long> positions;
    } cases[] = {
        {2, -WHEEL_DELTA, L"VScroll", {step}},     // a turn towards the user scrolls down
        {2, -WHEEL_DELTA, L"VScroll", {2 * step}}, //
        {2, WHEEL_DELTA, L"VScroll", {step}},      // a forward turn scrolls up
        {3, -WHEEL_DELTA, L"VScroll", {2 * step}}, // both bars: still the vertical one
        {1, -WHEEL_DELTA, L"HScroll", {step}},     // no vertical range: the horizontal bar
        {1, WHEEL_DELTA, L"HScroll", {0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(editor_->put_ScrollBars(c.scrollBars), S_OK);
        events_->log.clear();
        Wheel(c.delta);
        EXPECT_EQ(Positions(c.kind), c.positions) << c.scrollBars << " " << c.delta;
    }
}

TEST_F(EditorScrollBarTest, TheCornerBoxSwallowsTheMouse)
{
    ASSERT_EQ(editor_->put_ScrollBars(3), S_OK);
    SetLines(100);
    selection_->MoveTo(2, 1, selMove, 0);
    events_->log.clear();
    const POINT corner = {client_.right - V() / 2, client_.bottom - H() / 2};
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONDBLCLK})
        SendMessageW(window_, message, 0, MAKELPARAM(corner.x, corner.y));
    EXPECT_TRUE(events_->log.empty());
    EXPECT_EQ(CaretPos(), (Caret{1, 2}));
}

TEST_F(EditorScrollBarTest, BorderFramesTheViewAndItsBars)
{
    ASSERT_EQ(editor_->put_ScrollBars(3), S_OK);
    SetLines(3);
    const int middle = client_.bottom / 2;
    for (bool border : {false, true, false}) {
        PutBool(L"Border", border);
        Canvas canvas(client_.right, client_.bottom);
        Paint(canvas);
        // A one-pixel black frame; the text and the bar move inside it.
        const COLORREF edge = border ? RGB(0, 0, 0) : kWhite;
        EXPECT_EQ(canvas.Pixel(0, middle), edge) << border;
        EXPECT_EQ(canvas.Pixel(client_.right / 2, 0), edge) << border;
        if (border) { // over the horizontal bar
            EXPECT_EQ(canvas.Pixel(client_.right / 2, client_.bottom - 1), RGB(0, 0, 0));
        }
        LONG left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_EQ(editor_->GetRectFromCoords(0, 0, &left, &top, &right, &bottom, nullptr), S_OK);
        EXPECT_EQ(left, border ? 1 : 0);
        EXPECT_EQ(top, border ? 1 : 0);
    }
}

TEST_F(EditorScrollBarTest, ThePainterDrawsTheClassicTrackAndThePressedTrack)
{
    ASSERT_EQ(editor_->put_ScrollBars(3), S_OK);
    SetLines(100);
    const RECT bar = VerticalBar(true);
    // A point of the track below the thumb, away from the bar's edges.
    const POINT track = {bar.left + V() / 2, bar.bottom - Arrow() - 4};
    auto pair = [&](Canvas& canvas) {
        return std::make_pair(canvas.Pixel(track.x, track.y), canvas.Pixel(track.x + 1, track.y));
    };
    auto isCheckerOf = [](std::pair<COLORREF, COLORREF> pixels, int first, int second) {
        const COLORREF a = GetSysColor(first), b = GetSysColor(second);
        return (pixels.first == a && pixels.second == b) || (pixels.first == b && pixels.second == a);
    };

    Canvas normal(client_.right, client_.bottom);
    Paint(normal);
    const auto released = pair(normal);

    // Holding the track down (no release yet) paints it pressed.
    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(track.x, track.y));
    Canvas pressed(client_.right, client_.bottom);
    Paint(pressed);
    const auto held = pair(pressed);
    SendMessageW(window_, WM_LBUTTONUP, 0, MAKELPARAM(track.x, track.y));

    if (AppThemed()) {
        // The themed class draws the track: something other than the text's background.
        EXPECT_NE(released.first, kWhite);
        return;
    }
    EXPECT_TRUE(isCheckerOf(released, COLOR_BTNFACE, COLOR_BTNHIGHLIGHT))
        << std::hex << released.first << " " << released.second;
    EXPECT_TRUE(isCheckerOf(held, COLOR_3DDKSHADOW, COLOR_BTNSHADOW)) << std::hex << held.first << " " << held.second;
    // The arrows are frame controls in the button face.
    const RECT downArrow = {bar.left, bar.bottom - Arrow(), bar.right, bar.bottom};
    EXPECT_GT(normal.Count(downArrow, GetSysColor(COLOR_BTNFACE)), Area(downArrow) / 2);
}

} // namespace
} // namespace kinovane::testing
