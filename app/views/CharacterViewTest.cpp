#include "CharacterView.h"

#include "CollectionEventsSink.h"
#include "ObjectClipboardInterface.h"
#include "TestBstr.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kinovane {
namespace {

using testing::CViewFixture;
using testing::PumpMessages;
using testing::PumpUntil;
using testing::ViewFixtureOptions;

// The fixture's other options keep their defaults. Tests that compare exact pane rectangles use
// this so that the expected numbers follow from a known client size.
ViewFixtureOptions Sized(int width, int height)
{
    ViewFixtureOptions options;
    options.width = width;
    options.height = height;
    return options;
}

// Waits until the redraws the window's creation asked for are drawn.
void Settle(CViewFixture& ui)
{
    // A failed ASSERT here leaves only this helper, not the calling test. The second pump drains
    // messages still queued once the redraw flag has cleared, so that a frame count read
    // afterwards starts from a quiet view.
    ASSERT_TRUE(PumpUntil([&] { return !ui.View()->RedrawPending(); }));
    PumpMessages();
}

// RECT has no comparison operator of its own, and EXPECT_EQ could not compare two of them.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Makes failure messages readable, in the order left, top, right, bottom.
std::string Text(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// ---- panes and layouts ------------------------------------------------------------------------

struct LayoutCase {
    // Passed to put_Layout and expected back unchanged from get_Layout, even for a value that
    // names no special arrangement.
    SHORT layout;
    // The rectangle of each pane for the client (l, t, r, b), or an empty one when hidden.
    std::function<std::array<RECT, 4>(LONG l, LONG t, LONG r, LONG b, LONG mx, LONG my)> panes;
};

// The expected rectangles are computed from the client size and its midpoints rather than listed
// per size. Each pane is inset by one pixel on every side, which leaves a two pixel gap between
// neighbours.
TEST(CharacterViewPanes, PanesArePlacedByTheLayoutAtEverySize)
{
    // An all-zero rectangle marks a pane as hidden in the table. It cannot clash with a shown
    // pane, whose left and top edges are at least 1. The lambdas capture it by reference, so they
    // must not outlive this test.
    const RECT hidden{0, 0, 0, 0};
    const LayoutCase cases[] = {
        {0,
         [&](LONG l, LONG t, LONG r, LONG b, LONG mx, LONG) {
             // Panes 0 and 3 stand side by side at full height. At 400 x 300 the middle is 200,
             // giving (1, 1, 199, 299) and (201, 1, 399, 299).
             return std::array<RECT, 4>{RECT{l + 1, t + 1, mx - 1, b - 1}, hidden, hidden,
                                        RECT{mx + 1, t + 1, r - 1, b - 1}};
         }},
        {1,
         [&](LONG l, LONG t, LONG r, LONG b, LONG mx, LONG my) {
             // Panes 0 and 1 share the left half, one above the other, while pane 3 keeps the
             // whole right half.
             return std::array<RECT, 4>{RECT{l + 1, t + 1, mx - 1, my - 1}, RECT{l + 1, my + 1, mx - 1, b - 1}, hidden,
                                        RECT{mx + 1, t + 1, r - 1, b - 1}};
         }},
        {2,
         [&](LONG l, LONG t, LONG r, LONG b, LONG mx, LONG my) {
             // The mirror image of layout 1: the stacked pair moves to the right and pane 3 takes
             // the left half.
             return std::array<RECT, 4>{RECT{mx + 1, t + 1, r - 1, my - 1}, RECT{mx + 1, my + 1, r - 1, b - 1}, hidden,
                                        RECT{l + 1, t + 1, mx - 1, b - 1}};
         }},
        {3,
         [&](LONG l, LONG t, LONG r, LONG b, LONG mx, LONG my) {
             return std::array<RECT, 4>{RECT{l + 1, t + 1, mx - 1, my - 1}, RECT{mx + 1, t + 1, r - 1, my - 1},
                                        RECT{l + 1, my + 1, mx - 1, b - 1}, RECT{mx + 1, my + 1, r - 1, b - 1}};
         }},
        {4,
         [&](LONG l, LONG t, LONG r, LONG b, LONG, LONG) {
             // Pane 0 is the one shown because nothing in this test moves the focus from where a
             // new view puts it.
             return std::array<RECT, 4>{RECT{l + 1, t + 1, r - 1, b - 1}, hidden, hidden, hidden};
         }},
        // Any other value places the panes as the four corners, and is stored.
        {7,
         [&](LONG l, LONG t, LONG r, LONG b, LONG mx, LONG my) {
             return std::array<RECT, 4>{RECT{l + 1, t + 1, mx - 1, my - 1}, RECT{mx + 1, t + 1, r - 1, my - 1},
                                        RECT{l + 1, my + 1, mx - 1, b - 1}, RECT{mx + 1, my + 1, r - 1, b - 1}};
         }},
    };
    // The odd size checks how halves are rounded. 333 / 2 is 166 and 251 / 2 is 125, so in layout
    // 3 the left panes span 1 to 165 and the right ones 167 to 332: the spare pixel goes to the
    // right and bottom.
    for (const auto& [width, height] : {std::pair{400, 300}, std::pair{333, 251}}) {
        CViewFixture ui(Sized(width, height));
        ICharacterView* view = ui.Interface();
        // All cases run on the same view, so each one also checks that panes hidden or moved by
        // the previous layout are put right.
        for (const LayoutCase& c : cases) {
            ASSERT_EQ(view->put_Layout(c.layout), S_OK);
            // No case uses -1, so a getter that wrote nothing would be noticed.
            SHORT stored = -1;
            view->get_Layout(&stored);
            EXPECT_EQ(stored, c.layout);
            const std::array<RECT, 4> expected = c.panes(0, 0, width, height, width / 2, height / 2);
            for (SHORT pane = 0; pane < 4; ++pane) {
                const bool shouldShow = !SameRect(expected[std::size_t(pane)], hidden);
                EXPECT_EQ(ui.View()->Pane(pane).IsVisible(), shouldShow)
                    << "layout " << c.layout << " pane " << pane << " at " << width << "x" << height;
                // A hidden pane is checked for visibility only; what GetPaneRect gives for it is
                // left open.
                if (!shouldShow)
                    continue;
                RECT rect{};
                ASSERT_EQ(view->GetPaneRect(pane, &rect), S_OK);
                EXPECT_TRUE(SameRect(rect, expected[std::size_t(pane)]))
                    << "layout " << c.layout << " pane " << pane << " at " << width << "x" << height << ": "
                    << Text(rect) << " instead of " << Text(expected[std::size_t(pane)]);
            }
        }
        SHORT count = 0;
        EXPECT_EQ(view->GetPaneCount(&count), S_OK);
        EXPECT_EQ(count, 4) << "whatever the layout";
    }
}

TEST(CharacterViewPanes, TheSingleLayoutShowsTheFocusedPane)
{
    CViewFixture ui(Sized(400, 300));
    ICharacterView* view = ui.Interface();
    SHORT focused = -1;
    EXPECT_EQ(view->GetFocusPane(&focused), S_OK);
    EXPECT_EQ(focused, 0) << "a new view focuses pane 0";
    // The focus moves before the layout changes, so the single layout has to take its pane from
    // the focus and cannot pass by showing pane 0.
    ASSERT_EQ(view->SetFocusPane(2), S_OK);
    ASSERT_EQ(view->put_Layout(4), S_OK);
    for (SHORT pane = 0; pane < 4; ++pane)
        EXPECT_EQ(ui.View()->Pane(pane).IsVisible(), pane == 2) << pane;
    RECT rect{};
    ASSERT_EQ(view->GetPaneRect(2, &rect), S_OK);
    EXPECT_TRUE(SameRect(rect, {1, 1, 399, 299})) << Text(rect);
    EXPECT_EQ(view->GetFocusPane(&focused), S_OK);
    EXPECT_EQ(focused, 2);
    // A null output gives E_FAIL here, not the E_POINTER that CaptureToTexture gives for its null
    // rectangle.
    EXPECT_EQ(view->GetFocusPane(nullptr), E_FAIL);
}

TEST(CharacterViewPanes, PaneNumbersOutsideZeroToThreeAreRefused)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    RECT rect{};
    ULONG flags = 0;
    SHORT value = 0;
    float scale = 0, x = 1, y = 2, z = 3;
    tagMatrix matrix{};
    // These are the nearest values on either side of the valid range, so an off-by-one in a range
    // check shows up.
    for (SHORT pane : {SHORT(-1), SHORT(4)}) {
        EXPECT_EQ(view->GetPaneRect(pane, &rect), E_INVALIDARG);
        EXPECT_EQ(view->SetDisplayFlags(pane, 1, 1), E_INVALIDARG);
        EXPECT_EQ(view->GetDisplayFlags(pane, 1, &flags), E_INVALIDARG);
        EXPECT_EQ(view->GetViewDir(pane, &value), E_INVALIDARG);
        EXPECT_EQ(view->SetRenderMode(pane, 1), E_INVALIDARG);
        EXPECT_EQ(view->GetViewMatrix(pane, 0, &matrix), E_INVALIDARG);
        EXPECT_EQ(view->GetViewportScale(pane, 0, &scale), E_INVALIDARG);
        EXPECT_EQ(view->RedrawPane(pane), E_INVALIDARG);
        EXPECT_EQ(view->SetFocusPane(pane), E_INVALIDARG);
        // The camera moves answer E_FAIL.
        EXPECT_EQ(view->EnsureVisible(pane), E_FAIL);
        EXPECT_EQ(view->FrameRect(pane, 0, 0, 10, 10, nullptr), E_FAIL);
        EXPECT_EQ(view->SnapVertexToGrid(pane, &x, &y, &z), E_FAIL);
    }
    // Directions outside 0 to 6 are refused too.
    EXPECT_EQ(view->GetFrameOfRefScale(0, 7, &scale), E_INVALIDARG);
    // Pane 0 is valid in these calls, so the refusal can only come from the direction.
    EXPECT_EQ(view->SetViewDir(0, 7), E_INVALIDARG);
    EXPECT_EQ(view->GetViewMatrix(0, -1, &matrix), E_INVALIDARG);
}

// ---- display flags and notifications ------------------------------------------------------------

class CPropertyRecorder final : public CComObject<testing::CCollectionEventsSink> {
public:
    // The name is copied because the pointer belongs to the caller, and a null name is recorded as
    // an empty one since a wstring cannot be built from null.
    STDMETHODIMP ItemChanged(IDispatch*, DISPID dispid, LPCWSTR name, VARIANT*, long) noexcept override
    {
        changes.emplace_back(dispid, name ? name : L"");
        return S_OK;
    }
    // In order of arrival. Tests clear it just before the call they examine, so that index 0 is
    // the first notification of that call.
    std::vector<std::pair<DISPID, std::wstring>> changes;
};

// The second argument of the setter holds the bits to clear and the third the bits to set. The
// third is not limited by the second: SHOW_VERTICES is set below although the mask names only
// SHOW_GRID.
TEST(CharacterViewFlags, DisplayFlagsAreMaskedOnReadAndOredInWholeOnWrite)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    ComPtr<CPropertyRecorder> recorder;
    recorder.Attach(new CPropertyRecorder());
    ComPtr<IConnectionPoint> point;
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(container.put())), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(__uuidof(IQdCollectionEvents), point.put()), S_OK);
    // Unadvise at the end of the test needs this cookie to find the connection.
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IQdCollectionEvents*>(recorder.Get()), &cookie), S_OK);

    ULONG flags = 0;
    ASSERT_EQ(view->GetDisplayFlags(0, 0xFFFFFFFF, &flags), S_OK);
    EXPECT_EQ(flags, ULONG(SHOW_SKELETON | SHOW_GRID | SHOW_AXIS)) << "a new pane's flags";
    ASSERT_EQ(view->SetDisplayFlags(0, SHOW_GRID, SHOW_VERTICES), S_OK);
    view->GetDisplayFlags(0, 0xFFFFFFFF, &flags);
    EXPECT_EQ(flags, ULONG(SHOW_SKELETON | SHOW_VERTICES | SHOW_AXIS)) << "vertices set, grid cleared";
    // The pane holds skeleton, vertices and axis by now. Masked with axis and grid, only axis is
    // left, as grid was cleared above.
    view->GetDisplayFlags(0, SHOW_AXIS | SHOW_GRID, &flags);
    EXPECT_EQ(flags, ULONG(SHOW_AXIS));
    view->GetDisplayFlags(1, 0xFFFFFFFF, &flags);
    EXPECT_EQ(flags, ULONG(SHOW_SKELETON | SHOW_GRID | SHOW_AXIS)) << "other panes unchanged";

    recorder->changes.clear();
    ASSERT_EQ(view->SetDisplayFlagsAll(0, 0), S_OK);
    // One notification stands for all four panes, not one for each.
    EXPECT_EQ(recorder->changes.size(), 1u) << "notified although nothing changed";
    EXPECT_EQ(recorder->changes[0].second, L"DisplayFlags");
    EXPECT_TRUE(ui.View()->RedrawPending()) << "and redrawn";
    ASSERT_EQ(view->SetDisplayFlagsAll(SHOW_AXIS, SHOW_BACKFACES), S_OK);
    for (SHORT pane = 0; pane < 4; ++pane) {
        // Both bits are asked for, so the answer shows in one read that the axis was cleared and
        // the back faces were set.
        view->GetDisplayFlags(pane, SHOW_AXIS | SHOW_BACKFACES, &flags);
        EXPECT_EQ(flags, ULONG(SHOW_BACKFACES)) << pane;
    }
    recorder->changes.clear();
    ASSERT_EQ(view->put_Layout(3), S_OK);
    ASSERT_EQ(recorder->changes.size(), 1u);
    EXPECT_EQ(recorder->changes[0].first, 13);
    EXPECT_EQ(recorder->changes[0].second, L"Layout");
    point->Unadvise(cookie);
}

// ---- redraw scheduling --------------------------------------------------------------------------------

TEST(CharacterViewRedraws, ChangesWithinOneTickMakeOneFrame)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    // Without this, frames still owed from the window's creation would be counted along with the
    // one caused below.
    Settle(ui);
    const int before = ui.View()->FramesDrawn();
    ASSERT_EQ(view->put_BackColor(0xFF102030), S_OK);
    ASSERT_EQ(view->SetBackImageParams(2, 50, 1, 1), S_OK);
    EXPECT_TRUE(ui.View()->RedrawPending());
    // Waiting ends at the first new frame. The pump that follows gives a second frame the chance
    // to appear, so the exact count below shows that the two changes were merged.
    ASSERT_TRUE(PumpUntil([&] { return ui.View()->FramesDrawn() > before; })) << "the tick paints";
    PumpMessages();
    EXPECT_EQ(ui.View()->FramesDrawn(), before + 1);
    EXPECT_FALSE(ui.View()->RedrawPending());
}

TEST(CharacterViewRedraws, UpdatesHeldTwiceAndReleasedOnceStayHeld)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    Settle(ui);
    const int before = ui.View()->FramesDrawn();
    // Holds are counted rather than switched: after two TRUE and one FALSE, one hold is left and
    // updates stay off.
    view->PreventUpdates(PF_REDRAW, TRUE);
    view->PreventUpdates(PF_REDRAW, TRUE);
    view->PreventUpdates(PF_REDRAW, FALSE);
    view->put_BackColor(0xFF000080);
    // An explicit redraw request is held back as well, not only the one that follows from changing
    // the colour.
    view->Redraw(TRUE);
    EXPECT_FALSE(ui.View()->RedrawPending());
    PumpMessages();
    EXPECT_EQ(ui.View()->FramesDrawn(), before) << "no redraw while still held";
    // No other change comes between this call and the check, so the pending redraw comes from the
    // release itself.
    view->PreventUpdates(PF_REDRAW, FALSE);
    EXPECT_TRUE(ui.View()->RedrawPending()) << "the last release redraws";
    EXPECT_TRUE(ui.WaitForFrames(1));
}

TEST(CharacterViewRedraws, ARedrawWithoutAFocusedPaneOnlyStartsTheTimer)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    PumpMessages();
    // With this off, a redraw concerns the focused pane instead of all of them, which is the case
    // to be tested with no pane focused.
    view->put_RedrawAllViewports(FALSE);
    PumpMessages();
    ui.View()->Pane(0).SetFocus(false);
    // Cleared last, after the setting and the focus have changed, so that any rectangle found
    // below could only come from Redraw.
    ui.View()->Root().ClearDirtyRects();
    ASSERT_EQ(view->Redraw(0), S_OK);
    EXPECT_TRUE(ui.View()->RedrawPending());
    EXPECT_TRUE(ui.View()->Root().GetDirtyRects().empty());
}

// ---- back images -----------------------------------------------------------------------------------------

TEST(CharacterViewBackImages, ParametersAreClampedKeptOrIgnoredByDirection)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    float scale = -1, x = -1, y = -1;
    // 50 is above the limit and is stored as 10.
    ASSERT_EQ(view->SetBackImageParams(2, 50, 1, 1), S_OK);
    view->GetBackImageParams(2, &scale, &x, &y);
    EXPECT_FLOAT_EQ(scale, 10);
    // The three values are treated separately: the scale of -1 is dropped and the earlier 10
    // stays, while the offsets 3 and 4 of the same call are stored.
    ASSERT_EQ(view->SetBackImageParams(2, -1, 3, 4), S_OK);
    view->GetBackImageParams(2, &scale, &x, &y);
    EXPECT_FLOAT_EQ(scale, 10) << "a scale of 0 or below keeps the old one";
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(y, 4);
    // Setting direction 6 succeeds without effect, but reading it fails. A caller cannot tell from
    // the setter that nothing was kept.
    EXPECT_EQ(view->SetBackImageParams(6, 2, 2, 2), S_OK);
    EXPECT_EQ(view->GetBackImageParams(6, &scale, &x, &y), E_FAIL);
    // The variable still held 10 from the read above, so 0 shows that the failing call wrote it.
    EXPECT_EQ(scale, 0) << "outputs zeroed first";
    BSTR file = nullptr;
    EXPECT_EQ(view->GetBackImage(6, &file), E_FAIL);
    EXPECT_EQ(view->GetBackImage(1, &file), S_OK);
    EXPECT_STREQ(file, L"");
    SysFreeString(file);
}

// The host loads each named picture once; a name it cannot load stays, and
// is tried again when a host comes; no name and no direction load nothing.
TEST(CharacterViewBackImages, PicturesAreLoadedThroughTheHostByName)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    ComPtr<testing::CViewTestHost> host;
    host.Attach(new testing::CViewTestHost());
    ASSERT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    // Counts requests made to the host, including those it refuses. This is why missing.png
    // reaches 2 below: one refused try and one repeat.
    const auto loads = [&](const wchar_t* name) {
        return std::count(host->texturePaths.begin(), host->texturePaths.end(), std::wstring(name));
    };
    // The getter hands over a string that the caller must free, so it is copied into a wstring
    // first.
    const auto named = [&](SHORT direction) {
        BSTR file = nullptr;
        view->GetBackImage(direction, &file);
        std::wstring text = file ? file : L"";
        SysFreeString(file);
        return text;
    };
    const auto set = [&](SHORT direction, const wchar_t* name) {
        testing::Bstr file(name);
        return view->SetBackImage(direction, file.b);
    };
    ASSERT_EQ(set(viewFront, L"front.png"), S_OK);
    EXPECT_EQ(loads(L"front.png"), 1);
    EXPECT_EQ(named(viewFront), L"front.png");
    EXPECT_EQ(set(6, L"perspective.png"), S_OK);
    EXPECT_EQ(loads(L"perspective.png"), 0) << "the perspective direction has no picture";
    const size_t before = host->texturePaths.size();
    EXPECT_EQ(set(viewTop, L""), S_OK);
    EXPECT_EQ(host->texturePaths.size(), before) << "an empty name loads nothing";

    // From here the host turns down each texture request until the flag is reset; the view must
    // still accept the name.
    host->refuseTextures = true;
    EXPECT_EQ(set(viewLeft, L"missing.png"), S_OK);
    EXPECT_EQ(named(viewLeft), L"missing.png") << "the name stays for the next run";
    host->refuseTextures = false;
    // Setting the same host object again counts as a host arriving. Only pictures not yet loaded
    // are requested, so missing.png is tried again and front.png is not.
    ASSERT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    EXPECT_EQ(loads(L"missing.png"), 2) << "tried again with the new host";
    EXPECT_EQ(loads(L"front.png"), 1) << "a loaded picture is kept";
    // Takes the host away while both objects still exist. Locals are destroyed in reverse order,
    // so the test's own pointer to the host goes before the fixture does.
    view->SetEditCharacter(nullptr);
}

// ---- render states and the view's device --------------------------------------------------------------

TEST(CharacterViewRenderStates, StatesRoundTripThroughTheViewOrTheDevice)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    struct Case {
        ULONG state, value;
    };
    // One view takes all the cases in turn, so a state set here stays set for the checks after the
    // loop.
    const Case cases[] = {{RS_TEXTCOLOR, 0x00123456}, {RS_BACKCOLOR, 0x00654321}, {RS_LINECOLOR, 0x0000FF00},
                          {RS_FACECOLOR, 0x000000FF}, {RS_ZTEST, CMP_LESSEQUAL},  {RS_COORDSYSTEM, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(view->SetRenderState(c.state, c.value), S_OK) << c.state;
        ULONG value = 0;
        ASSERT_EQ(view->GetRenderState(c.state, &value), S_OK) << c.state;
        EXPECT_EQ(value, c.value) << c.state;
    }
    // RS_VERTCOLOR is never set in this test. It reads back the 0x000000FF given to RS_FACECOLOR,
    // so the two share one stored value and setting either changes both.
    ULONG vertexColor = 0;
    view->GetRenderState(RS_VERTCOLOR, &vertexColor);
    EXPECT_EQ(vertexColor, 0x000000FFu) << "face and vertex colours are the brush";
    ComPtr<IScreenDevice> device;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(device.put())), S_OK);
    UINT read = 0;
    // Reads through the device what the first case wrote through the view, which shows that both
    // interfaces reach the same state.
    EXPECT_EQ(device->GetRenderState(RS_TEXTCOLOR, &read), S_OK);
    EXPECT_EQ(read, 0x00123456u) << "the view's device answers the 2D states alike";
}

TEST(CharacterViewRenderStates, LayersBeyondSevenAndShadersAreRefused)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    EXPECT_EQ(view->SetTextureLayer(8, nullptr), E_INVALIDARG);
    // A dummy that is never dereferenced. Being non-null, it lets the last check show that the
    // successful call wrote null for an empty layer.
    ITextureLayer* layer = reinterpret_cast<ITextureLayer*>(1);
    EXPECT_EQ(view->GetTextureLayer(8, &layer), E_INVALIDARG);
    EXPECT_EQ(view->SetTextureLayer(3, nullptr), S_OK);
    EXPECT_EQ(view->GetTextureLayer(3, &layer), S_OK);
    EXPECT_EQ(layer, nullptr);
    ComPtr<IScreenDevice> device;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(device.put())), S_OK);
    // Any value but 0 would do: the check below then proves that the failing call reset the
    // handle.
    DeviceHandle shader = 77;
    EXPECT_EQ(device->CreateShader(SHADER_VERTEX, nullptr, 0, 0, &shader), E_FAIL);
    EXPECT_EQ(shader, 0u);
    EXPECT_EQ(device->SetShader(SHADER_PIXEL, 1), E_FAIL);
    EXPECT_EQ(device->DeleteShader(SHADER_PIXEL, 1), E_FAIL);
}

TEST(CharacterViewRenderStates, TwoDCountsAndIndicesAreChecked)
{
    CViewFixture ui;
    ComPtr<IVornRender2D> render;
    ASSERT_EQ(ui.Interface()->QueryInterface(IID_PPV_ARGS(render.put())), S_OK);
    tagVertex2d points[3] = {{0, 0}, {5, 0}, {5, 5}};
    // Three vertices allow the indices 0 to 2, so 3 is the first one past the end.
    USHORT outside[3] = {0, 1, 3};
    EXPECT_EQ(render->DrawTrisIndex(points, 3, outside, 3), E_INVALIDARG) << "an index past the vertices";
    EXPECT_EQ(render->DrawLines(nullptr, 2), E_INVALIDARG);
    EXPECT_EQ(render->DrawPoly(points, -1, 1), E_INVALIDARG);
    // The same call with valid indices succeeds, so the refusal above was due to the index and not
    // to the other arguments.
    USHORT inside[3] = {2, 1, 0};
    EXPECT_EQ(render->DrawTrisIndex(points, 3, inside, 3), S_OK);
}

// ---- capture ---------------------------------------------------------------------------------------------

TEST(CharacterViewCapture, ASecondCaptureFailsAndNothingIsPaintedMeanwhile)
{
    CViewFixture ui;
    Settle(ui);
    ComPtr<IViewCapture> capture;
    ASSERT_EQ(ui.Interface()->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    ASSERT_EQ(capture->BeginCapture(), S_OK);
    EXPECT_EQ(capture->BeginCapture(), E_FAIL);
    const int before = ui.View()->FramesDrawn();
    // RDW_UPDATENOW makes Windows send the paint message before this call returns. Together with
    // the Redraw below, both ways to a frame are tried during the capture: the system's and the
    // view's own.
    RedrawWindow(ui.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ui.Interface()->Redraw(TRUE);
    PumpMessages();
    EXPECT_EQ(ui.View()->FramesDrawn(), before);
    EXPECT_FALSE(ui.View()->RedrawPending());
    EXPECT_EQ(capture->EndCapture(), S_OK);
    EXPECT_EQ(capture->BeginCapture(), S_OK) << "once ended, a capture can begin again";
    EXPECT_EQ(capture->EndCapture(), S_OK);
}

TEST(CharacterViewCapture, ARectanglePartlyOutsideThePaneCopiesItsInsideToTheImagesCorner)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    view->put_Layout(3);
    view->put_BackColor(0x00204080);
    // The first argument clears every flag and the second sets none, so that no grid, axis or
    // skeleton covers the pixels compared below.
    view->SetDisplayFlagsAll(0xFFFFFFFF, 0); // plain background
    ui.PaintNow();
    ComPtr<IViewCapture> capture;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    constexpr int kSize = 30;
    // The fill value marks pixels the capture has not touched.
    std::vector<std::uint32_t> image(kSize * kSize, 0xDEADBEEF);
    // The rectangle is 30 pixels wide and high, like the image, but 10 columns and 10 rows lie
    // before the pane's origin. The remaining 20 x 20 go to the image's top left corner and are
    // not shifted by 10.
    RECT rect{-10, -10, 20, 20};
    ASSERT_EQ(capture->CaptureToTexture(3, &rect, BGRA_8888, kSize * 4, reinterpret_cast<BYTE*>(image.data())), S_OK);
    const std::uint32_t background = 0x00804020; // BGRA of the OLE colour 0x00204080
    // The mask leaves the alpha byte out of the comparison.
    EXPECT_EQ(image[0] & 0xFFFFFF, background);
    // Row 19, column 19 is the last pixel of the copied square. The two checks after it look at
    // column 20 of the first row and at row 20, the first ones beyond it.
    EXPECT_EQ(image[19 * kSize + 19] & 0xFFFFFF, background);
    EXPECT_EQ(image[20], 0xDEADBEEFu) << "only the 20 x 20 inside the pane is written";
    EXPECT_EQ(image[20 * kSize], 0xDEADBEEFu);
    // With no overlap at all the call fails, unlike the partial overlap above, which is clipped
    // and succeeds.
    RECT outside{500, 500, 510, 510};
    EXPECT_EQ(capture->CaptureToTexture(3, &outside, BGRA_8888, kSize * 4, reinterpret_cast<BYTE*>(image.data())),
              E_INVALIDARG);
    EXPECT_EQ(capture->CaptureToTexture(3, nullptr, BGRA_8888, kSize * 4, reinterpret_cast<BYTE*>(image.data())),
              E_POINTER);
    // A row of 30 pixels at 4 bytes each needs a pitch of 120.
    EXPECT_EQ(capture->CaptureToTexture(3, &rect, BGRA_8888, 4, reinterpret_cast<BYTE*>(image.data())), E_INVALIDARG)
        << "a pitch shorter than a row";
}

// ---- the COM object -----------------------------------------------------------------------------------------

TEST(CharacterViewObject, EveryInterfaceLeadsBackToOneObject)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    // COM requires a query for IUnknown to give the same pointer whichever interface it is asked
    // through; callers compare these pointers to tell whether two interfaces belong to one object.
    ComPtr<IUnknown> identity;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(identity.put())), S_OK);
    const IID iids[] = {__uuidof(ICharacterView),
                        IID_IDispatch,
                        IID_IOleWindow,
                        __uuidof(ISelectionContainer),
                        __uuidof(IKinovaneEvents),
                        __uuidof(IRootNotifySink),
                        IID_IDropTarget,
                        IID_IDropSource,
                        IID_IOleCommandTarget,
                        IID_IConnectionPointContainer,
                        __uuidof(IScreenDevice),
                        __uuidof(IVornRender2D),
                        __uuidof(IViewCapture)};
    for (const IID& iid : iids) {
        ComPtr<IUnknown> part;
        ASSERT_EQ(view->QueryInterface(iid, part.put_void()), S_OK);
        ComPtr<IUnknown> back;
        ASSERT_EQ(part->QueryInterface(IID_PPV_ARGS(back.put())), S_OK);
        EXPECT_EQ(back.Get(), identity.Get());
    }
    ComPtr<IUnknown> none;
    // An interface the view does not offer must be refused, so the loop above cannot pass merely
    // because every query succeeds.
    EXPECT_EQ(view->QueryInterface(IID_IPersistStream, none.put_void()), E_NOINTERFACE);
    ComPtr<IConnectionPointContainer> container;
    view->QueryInterface(IID_PPV_ARGS(container.put()));
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(IID_IPersistStream, point.put()), HRESULT(0x80040200));
}

// Records only deletions; the other operations report success and do nothing, not even fill their
// outputs.
class CRecordingClipboard final : public CComObject<IObjectClipboard> {
public:
    STDMETHODIMP Cut(IUnknown*) noexcept override { return S_OK; }
    STDMETHODIMP Copy(IUnknown*) noexcept override { return S_OK; }
    STDMETHODIMP Paste(IUnknown*, IUnknown*, UINT) noexcept override { return S_OK; }
    STDMETHODIMP Delete(IUnknown* object) noexcept override
    {
        // Kept as a bare pointer without a reference, so it is good for comparing but must not be
        // used to call the object later.
        deletes.push_back(object);
        return S_OK;
    }
    STDMETHODIMP GetDropEffect(IUnknown*, IUnknown*, DWORD, DWORD, DWORD*) noexcept override { return S_OK; }
    STDMETHODIMP Drop(IUnknown*, IUnknown*, IUserObject*, DWORD, DWORD, DWORD) noexcept override { return S_OK; }
    STDMETHODIMP Move(IUserObject*, IUserObject*, IUserObject*) noexcept override { return S_OK; }
    STDMETHODIMP DropTexture(IUnknown*, IUnknown*) noexcept override { return S_OK; }
    std::vector<IUnknown*> deletes;
};

TEST(CharacterViewObject, EditorsClipboardAndCommandsAsTheHostSetsThem)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    // Non-null on purpose, so that the null found after the failure must have been written by the
    // call.
    IUnknown* editor = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(view->GetSelEditor(&editor), E_FAIL);
    EXPECT_EQ(editor, nullptr);
    ComPtr<IOleCommandTarget> commands;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(commands.put())), S_OK);
    // Sent before any clipboard is set. S_FALSE passes the SUCCEEDED macro, so a caller has to
    // compare the result exactly to notice it.
    EXPECT_EQ(commands->Exec(nullptr, 12, 0, nullptr, nullptr), S_FALSE);
    ComPtr<CRecordingClipboard> clipboard;
    clipboard.Attach(new CRecordingClipboard());
    ASSERT_EQ(view->SetClipboard(static_cast<IObjectClipboard*>(clipboard.Get())), S_OK);
    // The command reaches the clipboard as a Delete call, which is how the view's edit commands
    // and the host's clipboard are joined.
    EXPECT_EQ(commands->Exec(nullptr, OLECMDID_CLEARSELECTION, 0, nullptr, nullptr), S_OK);
    ASSERT_EQ(clipboard->deletes.size(), 1u);
    EXPECT_EQ(clipboard->deletes[0], nullptr) << "the clipboard deletes the current selection";
    ComPtr<IUnknown> held;
    EXPECT_EQ(view->GetClipboard(held.put()), S_OK);
    EXPECT_NE(held.Get(), nullptr);
    BSTR type = nullptr;
    // A wide literal has no BSTR length prefix, so the view must read the name as a
    // null-terminated string; the cast only satisfies the signature.
    EXPECT_EQ(view->GetDataType(const_cast<BSTR>(L"selectionTRANSPARENCY"), &type), S_OK);
    EXPECT_STREQ(type, L"Percent");
    SysFreeString(type);
    EXPECT_EQ(view->GetDataType(const_cast<BSTR>(L"BackColor"), &type), S_OK);
    // The variable still held the freed string's address, so null shows that the call wrote it. A
    // property without a special type is therefore reported by success with a null type.
    EXPECT_EQ(type, nullptr);
    ComPtr<IDropTarget> target;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(target.put())), S_OK);
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{10, 10}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << "nothing can be dropped on the view";
    // Set back to copy because DragEnter left it at none; otherwise a DragOver that wrote nothing
    // would pass.
    effect = DROPEFFECT_COPY;
    target->DragOver(0, POINTL{10, 10}, &effect);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    target->DragLeave();
}

// ---- cameras, matrices and snapping -------------------------------------------------------------------------

TEST(CharacterViewCameras, ScalesClipPlanesAndRectanglesAsTheCallersGiveThem)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    view->put_Layout(layout4Corners);
    float scale = 0;
    // A scale of 0 is raised to a small positive floor instead of being refused or stored as it
    // is.
    ASSERT_EQ(view->SetViewportScale(1, viewLeft, 0), S_OK);
    view->GetViewportScale(1, viewLeft, &scale);
    EXPECT_FLOAT_EQ(scale, 0.00001f);
    // One call sets all seven directions of pane 2, including those the pane is not showing.
    ASSERT_EQ(view->SetFrameOfRefScaleAll(2, 4), S_OK);
    for (SHORT d = 0; d < 7; ++d) {
        view->GetFrameOfRefScale(2, d, &scale);
        EXPECT_FLOAT_EQ(scale, 4) << d;
    }
    tagVertex3d plane{0, 0, 0};
    // A plane point is given here, so it is the size of the rectangle that is refused.
    EXPECT_EQ(view->FrameRect(3, 0, 0, 0.0005f, 0.0005f, &plane), E_FAIL) << "a tiny rectangle";
    EXPECT_EQ(view->FrameRect(0, 10, 10, 50, 50, nullptr), E_INVALIDARG) << "perspective needs a plane point";
    // Framing an orthographic rectangle of half the pane doubles its zoom.
    RECT pane{};
    view->GetPaneRect(3, &pane);
    view->GetViewportScale(3, viewFront, &scale);
    const float width = float(pane.right - pane.left), height = float(pane.bottom - pane.top);
    // The rectangle runs from a quarter to three quarters in both directions. In a pane 200 wide
    // that is 50 to 150: 100 pixels have to fill 200, so the scale doubles.
    ASSERT_EQ(view->FrameRect(3, width / 4, height / 4, 3 * width / 4, 3 * height / 4, nullptr), S_OK);
    float framed = 0;
    view->GetViewportScale(3, viewFront, &framed);
    EXPECT_NEAR(framed, 2 * scale, 1e-4f);
    float x = 14, y = 26, z = -15;
    // Only the axis named in the flags is snapped: y goes from 26 to 30 while x and z keep their
    // values.
    ASSERT_EQ(view->SnapVertexToGridEx(&x, &y, &z, GRID_Y), S_OK);
    EXPECT_FLOAT_EQ(x, 14);
    EXPECT_FLOAT_EQ(y, 30);
    EXPECT_FLOAT_EQ(z, -15);
}

TEST(CharacterViewCameras, WorldToScreenAndBackMeetOnThePanePlane)
{
    CViewFixture ui;
    ICharacterView* view = ui.Interface();
    view->put_Layout(3);
    // Pane 0 is left out because it is the perspective one; the round trip is checked on the other
    // three.
    for (SHORT pane = 1; pane < 4; ++pane) {
        tagVertex2d pixel{40, 30};
        tagVertex3d world{};
        ASSERT_EQ(view->ScreenToWorld(pane, &pixel, 1, &world), S_OK);
        tagVertexScreen screen{};
        ASSERT_EQ(view->WorldToScreen(pane, &world, 1, &screen), S_OK);
        // The pixel passes through two float transforms, so the comparison allows for rounding.
        EXPECT_NEAR(screen.x, 40, 1e-3f) << pane;
        EXPECT_NEAR(screen.y, 30, 1e-3f) << pane;
    }
    // Null arrays are accepted when the count is 0, so callers need no special case for an empty
    // list.
    EXPECT_EQ(view->WorldToScreen(0, nullptr, 0, nullptr), S_OK) << "no points, nothing to do";
}

} // namespace
} // namespace kinovane
