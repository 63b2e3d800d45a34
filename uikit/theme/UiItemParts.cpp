/*
 * Paints the built-in look of the header, menu, separator, slider, spin, tab and tool-button parts
 * when the current state has no image. The constructors hand CUiThemePart a table of state names
 * and, for parts that can be recoloured, a table of colours. CUiThemePart::Draw then calls
 * DrawDefault with the state number, and the drawing code picks its colour by position in the
 * second table, so tables and code have to change together. CUiPenScope puts the screen's own pen
 * and brush back after a shape.
 */
#include "UiItemParts.h"

#include "UiElement.h"

#include <algorithm>

namespace kinovane {

namespace {

constexpr UiColor Sys(int index)
{
    return UiSystemColor(index);
}

// The numbers are the states DrawDefault tests and also the slots in which CUiThemePart keeps
// images. A name doubles as the attribute that sets that state's image.
const UiEnumName kHeaderItem[] = {{"Normal", 0}, {"Hot", 1}, {"Pressed", 2}};
const UiEnumName kSort[] = {{"SortDescending", 0}, {"SortAscending", 1}};
const UiEnumName kMenuItem[] = {{"Normal", 0}, {"Selected", 1}, {"Disabled", 2}};
const UiEnumName kThumb[] = {{"Normal", 0}, {"Hot", 1}, {"Pressed", 2}, {"Disabled", 3}, {"Focused", 4}};
const UiEnumName kTabItem[] = {{"NormalTop", 0},      {"HotTop", 1},       {"DisabledTop", 2}, {"SelectedTop", 3},
                               {"FocusedTop", 4},     {"NormalBottom", 5}, {"HotBottom", 6},   {"DisabledBottom", 7},
                               {"SelectedBottom", 8}, {"FocusedBottom", 9}};
const UiEnumName kToolButton[] = {{"Normal", 0},   {"Hot", 1},     {"Pressed", 2},
                                  {"Disabled", 3}, {"Checked", 4}, {"HotChecked", 5}};

// Color(i) in the drawing code means row i of the part's table, here and in the tables below. A
// new colour goes at the end, or the indexes in DrawDefault must move with it.
const CUiThemePart::ColorSpec kHeaderColors[] = {
    {"color", Sys(COLOR_BTNFACE)}, {"colorhot", Sys(COLOR_BTNHIGHLIGHT)}, {"colorpressed", Sys(COLOR_BTNSHADOW)}};
const CUiThemePart::ColorSpec kTextColor[] = {{"color", Sys(COLOR_WINDOWTEXT)}};
const CUiThemePart::ColorSpec kMenuItemColors[] = {
    {"color", Sys(COLOR_MENU)}, {"colorsel", Sys(COLOR_HIGHLIGHT)}, {"colordisabled", Sys(COLOR_MENU)}};
const CUiThemePart::ColorSpec kMenuPopupColors[] = {
    {"color", Sys(COLOR_MENUTEXT)}, {"colorsel", Sys(COLOR_HIGHLIGHTTEXT)}, {"colordisabled", Sys(COLOR_3DDKSHADOW)}};
const CUiThemePart::ColorSpec kThumbColors[] = {{"color", Sys(COLOR_BTNFACE)},
                                                {"colorhot", Sys(COLOR_BTNHIGHLIGHT)},
                                                {"colorpressed", Sys(COLOR_BTNSHADOW)},
                                                {"colordisabled", Sys(COLOR_BTNFACE)},
                                                {"colorfocused", Sys(COLOR_BTNHIGHLIGHT)}};
const CUiThemePart::ColorSpec kTicColors[] = {{"color", Sys(COLOR_3DDKSHADOW)}};
const CUiThemePart::ColorSpec kTabBodyColors[] = {{"color", Sys(COLOR_BTNHIGHLIGHT)},
                                                  {"colorborder", Sys(COLOR_3DDKSHADOW)}};
const CUiThemePart::ColorSpec kTabItemColors[] = {{"color", Sys(COLOR_BTNFACE)},
                                                  {"colorhot", Sys(COLOR_BTNHIGHLIGHT)},
                                                  {"colordisabled", Sys(COLOR_BTNFACE)},
                                                  {"colorsel", Sys(COLOR_BTNHIGHLIGHT)},
                                                  {"colorfocused", Sys(COLOR_BTNHIGHLIGHT)},
                                                  {"colorborder", Sys(COLOR_3DDKSHADOW)}};
const CUiThemePart::ColorSpec kToolColors[] = {
    {"color", Sys(COLOR_BTNFACE)},          {"colorchecked", Sys(COLOR_BTNHIGHLIGHT)},
    {"colorhot", Sys(COLOR_3DLIGHT)},       {"colorhotchecked", Sys(COLOR_BTNHIGHLIGHT)},
    {"colorpressed", Sys(COLOR_BTNSHADOW)}, {"colordisabled", Sys(COLOR_BTNFACE)}};
const CUiThemePart::ColorSpec kDropDownColors[] = {
    {"colorarrow", Sys(COLOR_WINDOWTEXT)},        {"color", Sys(COLOR_BTNFACE)},
    {"colorchecked", Sys(COLOR_BTNHIGHLIGHT)},    {"colorhot", Sys(COLOR_3DLIGHT)},
    {"colorhotchecked", Sys(COLOR_BTNHIGHLIGHT)}, {"colorpressed", Sys(COLOR_BTNSHADOW)},
    {"colordisabled", Sys(COLOR_BTNFACE)}};

void Line(IScreenObject* screen, UiColor color, int x1, int y1, int x2, int y2)
{
    CUiPenScope pen(screen, color, 1);
    screen->DrawLine(x1, y1, x2, y2);
}

// Pen and brush share one colour so that outline and filling join into a solid shape.
void Triangle(IScreenObject* screen, UiColor color, const POINT (&points)[3])
{
    CUiPenScope tools(screen, color, 1, color);
    screen->Polygon(points, 3);
}

} // namespace

CUiHeaderItemPart::CUiHeaderItemPart() : CUiThemePart(kHeaderItem, uiSizeStretch, kHeaderColors) {}

int CUiHeaderItemPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    RECT whole = rect;
    if (state == 2) {
        // Pressed returns before the raised edge, which would otherwise paint over the bottom of
        // the frame.
        const RECT inner = UiInflate(rect, -1);
        screen->FillRect(&inner, Color(2));
        screen->FrameRect(&rect, 0);
        return 0;
    }
    if (state == 0 || state == 1) {
        // The two bottom rows are left to the raised edge: at a height of 20 the face covers rows
        // 0 to 17. A state outside 0 to 2 gets the edge alone.
        const RECT face{rect.left, rect.top, rect.right, rect.bottom - 2};
        screen->FillRect(&face, Color(std::size_t(state)));
    }
    screen->DrawEdge(&whole, EDGE_RAISED, BF_BOTTOM);
    return 0;
}

CUiHeaderFilterPart::CUiHeaderFilterPart() : CUiThemePart(kSort, uiSizeStretch, kTextColor) {}

int CUiHeaderFilterPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    // A box 9 wide and 5 high around the centre. In a 20 by 20 rectangle at 0, 0 it is 6, 8, 15,
    // 13, so the ascending arrow has its tip at (10, 8) and its base from (6, 12) to (14, 12).
    const RECT b{cx - 4, cy - 2, cx + 5, cy + 3};
    if (state == 1)
        Triangle(screen, Color(0), {{cx, b.top}, {b.left, b.bottom - 1}, {b.right - 1, b.bottom - 1}});
    else
        Triangle(screen, Color(0), {{b.left, b.top}, {b.right - 1, b.top}, {cx, b.bottom - 1}});
    return 0;
}

CUiMenuItemPart::CUiMenuItemPart() : CUiThemePart(kMenuItem, uiSizeStretch, kMenuItemColors) {}

int CUiMenuItemPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    screen->FillRect(&rect, Color(state == 1 ? 1 : state == 2 ? 2 : 0));
    return 0;
}

CUiMenuPopupPart::CUiMenuPopupPart() : CUiThemePart(kMenuItem, uiSizeStretch, kMenuPopupColors) {}

int CUiMenuPopupPart::DrawDefault(IScreenObject* screen, int state, const RECT& r)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    Triangle(screen, Color(state == 1 ? 1 : state == 2 ? 2 : 0), {{cx + 1, cy}, {cx - 2, cy - 3}, {cx - 2, cy + 3}});
    return 0;
}

// The caller supplies the state names, and no colour table goes to the base, so DrawDefault must
// use system colours and not Color().
CUiSeparatorPart::CUiSeparatorPart(std::span<const UiEnumName> states) : CUiThemePart(states, uiSizeStretch) {}

int CUiSeparatorPart::DrawDefault(IScreenObject* screen, int state, const RECT& r)
{
    if (state == 1) {
        // A shadow line with a highlight line right after it gives the etched look. With top 0 and
        // bottom 10 they fall on rows 4 and 5.
        const int mid = (r.top + r.bottom) / 2;
        Line(screen, Sys(COLOR_BTNSHADOW), r.left, mid - 1, r.right, mid - 1);
        Line(screen, Sys(COLOR_BTNHIGHLIGHT), r.left, mid, r.right, mid);
    } else {
        const int mid = (r.left + r.right) / 2;
        Line(screen, Sys(COLOR_BTNSHADOW), mid - 1, r.top, mid - 1, r.bottom);
        Line(screen, Sys(COLOR_BTNHIGHLIGHT), mid, r.top, mid, r.bottom);
    }
    return 0;
}

CUiSliderThumbPart::CUiSliderThumbPart(eShape shape) : CUiThemePart(kThumb, uiSizeStretch, kThumbColors), shape_(shape)
{
}

int CUiSliderThumbPart::DrawDefault(IScreenObject* screen, int state, const RECT& rc)
{
    const int l = rc.left, t = rc.top, r = rc.right, b = rc.bottom, h = b - t, w = r - l;
    const UiColor fill = Color(state >= 0 && state <= 4 ? std::size_t(state) : 0);
    // A disabled thumb (state 3) is outlined in the shadow colour.
    CUiPenScope tools(screen, Sys(state == 3 ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW), 1, fill);
    switch (shape_) {
    case rectangle: {
        const POINT p[] = {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}};
        screen->Polygon(p, 4);
        break;
    }
    case pointLeft: {
        // g is the column where the slanted sides meet the straight ones, about half the height
        // from the tip, which keeps the slopes near 45 degrees. For h = 21 it is l + 10, for h =
        // 20 it is l + 11. The width plays no part, so the rectangle has to be clearly longer than
        // half its height.
        const int g = l + h / 2 + (h % 2 == 0 ? 1 : 0);
        const POINT p[] = {{l, (t + b) / 2}, {g, t}, {r - 1, t}, {r - 1, b - 1}, {g, b - 1}};
        screen->Polygon(p, 5);
        break;
    }
    case pointUp: {
        const int g = t + w / 2 + (w % 2 == 0 ? 1 : 0);
        const POINT p[] = {{(l + r) / 2, t}, {r - 1, g}, {r - 1, b - 1}, {l, b - 1}, {l, g}};
        screen->Polygon(p, 5);
        break;
    }
    case pointRight: {
        // Mirror of pointLeft, less one more pixel because the tip sits at r - 1: for r = 30 and h
        // = 21 the tip is at 29 and g is 19.
        const int g = r - h / 2 - (h % 2 == 0 ? 1 : 0) - 1;
        const POINT p[] = {{r - 1, (t + b) / 2}, {g, b - 1}, {l, b - 1}, {l, t}, {g, t}};
        screen->Polygon(p, 5);
        break;
    }
    case pointDown: {
        const int g = b - w / 2 - (w % 2 == 0 ? 1 : 0) - 1;
        const POINT p[] = {{(l + r) / 2, b - 1}, {l, g}, {l, t}, {r - 1, t}, {r - 1, g}};
        screen->Polygon(p, 5);
        break;
    }
    }
    return 0;
}

CUiSliderTicPart::CUiSliderTicPart(bool vertical)
    : CUiThemePart(kUiSingleStates, uiSizeStretch, kTicColors), vertical_(vertical)
{
}

int CUiSliderTicPart::DrawDefault(IScreenObject* screen, int, const RECT& r)
{
    if (vertical_) {
        const int mid = (r.top + r.bottom) / 2;
        Line(screen, Color(0), r.left, mid, r.right, mid);
    } else {
        const int mid = (r.left + r.right) / 2;
        Line(screen, Color(0), mid, r.top, mid, r.bottom);
    }
    return 0;
}

CUiSliderTrackPart::CUiSliderTrackPart() : CUiThemePart(kUiSingleStates, uiSizeStretch) {}

int CUiSliderTrackPart::DrawDefault(IScreenObject* screen, int, const RECT& rect)
{
    RECT r = rect;
    screen->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
    return 0;
}

CUiSpinArrowPart::CUiSpinArrowPart(eGlyph glyph)
    : CUiThemePart(kUiArrowStates, uiSizeStretch, kUiArrowColors), glyph_(glyph)
{
}

int CUiSpinArrowPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    // Row c holds the face colour and row 4 + c the arrow colour of the same state, so an unknown
    // state must become 0 before either lookup.
    const std::size_t c = (state >= 1 && state <= 3) ? std::size_t(state) : 0;
    RECT r = rect;
    // BF_ADJUST shrinks r to the area inside the edge, and the fill, glyph size and centre below
    // work from that.
    screen->DrawEdge(&r, EDGE_RAISED, BF_RECT | BF_ADJUST | (state == 2 ? BF_FLAT : 0));
    screen->FillRect(&r, Color(c));
    const int s = UiArrowGlyphSize(r);
    const int p = state == 2 ? 1 : 0;
    const int cx = (r.left + r.right) / 2 + p, cy = (r.top + r.bottom) / 2 + p;
    POINT points[3];
    switch (glyph_) {
    case left: {
        // The base stands a quarter of s beyond the centre and the tip half of s back from the
        // base, which centres the glyph. With an unpressed 14 by 14 face at 0, 0 and s = 8, the
        // base is at x = 9 from y = 3 to 11 and the tip is (5, 7).
        const int x = cx + s / 4;
        points[0] = {x, cy - s / 2};
        points[1] = {x, cy + s / 2};
        points[2] = {x - s / 2, cy};
        break;
    }
    case down: {
        const int y = cy - s / 4;
        points[0] = {cx - s / 2, y};
        points[1] = {cx + s / 2, y};
        points[2] = {cx, y + s / 2};
        break;
    }
    case right: {
        const int x = cx - 1 - s / 4;
        points[0] = {x, cy - s / 2};
        points[1] = {x, cy + s / 2};
        points[2] = {x + s / 2, cy};
        break;
    }
    case up: {
        const int y = cy - 1 + s / 4;
        points[0] = {cx - s / 2, y};
        points[1] = {cx + s / 2, y};
        points[2] = {cx, y - s / 2};
        break;
    }
    }
    Triangle(screen, Color(4 + c), points);
    return 0;
}

CUiTabBodyPart::CUiTabBodyPart() : CUiThemePart(kUiSingleStates, uiSizeStretch, kTabBodyColors) {}

int CUiTabBodyPart::DrawDefault(IScreenObject* screen, int, const RECT& rect)
{
    screen->FrameRect(&rect, Color(1));
    const RECT inner = UiInflate(rect, -1);
    screen->FillRect(&inner, Color(0));
    return 0;
}

CUiTabItemPart::CUiTabItemPart() : CUiThemePart(kTabItem, uiSizeStretch, kTabItemColors) {}

int CUiTabItemPart::DrawDefault(IScreenObject* screen, int state, const RECT& rc)
{
    const int l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
    // The bottom states repeat the top ones five places on, so the remainder gives the kind for
    // both: 3 and 8 are each the selected tab.
    const int kind = state % 5;
    const UiColor fill = Color(state >= 0 && state <= 9 && kind != 0 ? std::size_t(kind) : 0);
    const bool top = state < 5;
    // The face stays a pixel inside the border on three sides but runs right up to the side facing
    // the body, where no line is drawn.
    const RECT face = top ? RECT{l + 1, t + 1, r - 1, b} : RECT{l + 1, t, r - 1, b - 1};
    screen->FillRect(&face, fill);
    POINT points[6];
    if (top) {
        // The six points form an open line that cuts the two outer corners by 2 pixels. A selected
        // tab ends its sides one pixel earlier: for b = 20 the left side starts at y = 18, not 19.
        const int s = state == 3 ? -1 : 0;
        const POINT p[6] = {{l, b + s - 1}, {l, t + 2}, {l + 2, t}, {r - 3, t}, {r - 1, t + 2}, {r - 1, b + s}};
        std::copy(std::begin(p), std::end(p), points);
    } else {
        const int u = state == 8 ? 1 : 0;
        const POINT p[6] = {{l, t + u}, {l, b - 3}, {l + 2, b - 1}, {r - 3, b - 1}, {r - 1, b - 3}, {r - 1, t + u - 1}};
        std::copy(std::begin(p), std::end(p), points);
    }
    CUiPenScope pen(screen, Color(5), 1);
    for (int i = 0; i < 5; ++i)
        screen->DrawLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    return 0;
}

CUiToolButtonPart::CUiToolButtonPart(bool dropDown, bool imagesOnly)
    : CUiThemePart(kToolButton, uiSizeStretch, dropDown ? std::span<const ColorSpec>(kDropDownColors) : kToolColors),
      dropDown_(dropDown), imagesOnly_(imagesOnly)
{
}

int CUiToolButtonPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    // Answers 0 as if drawn, so a button without an image for its state stays blank. An image is
    // still painted, because CUiThemePart::Draw comes here only when it has none.
    if (imagesOnly_)
        return 0;
    // Colour indexes after the optional arrow colour.
    const std::size_t o = dropDown_ ? 1 : 0;
    // These follow the row order of kToolColors, not the state numbers. Pressed is state 2 but row
    // 4, and the drop-down table has the arrow colour in front, so there it is Color(5).
    enum : std::size_t { normal, checked, hot, hotChecked, pressed, disabled };
    std::size_t color = normal;
    bool edge = false;
    switch (state) {
    case 1:
        color = hot;
        edge = true;
        break;
    case 2:
        color = pressed;
        edge = true;
        break;
    case 3:
        color = disabled;
        break;
    case 4:
        // A checked drop-down looks like a normal one: no edge here, and the colour is reset after
        // the switch. Hot and checked together look like plain hot.
        color = checked;
        edge = !dropDown_;
        break;
    case 5:
        color = dropDown_ ? hot : hotChecked;
        edge = true;
        break;
    default:
        break;
    }
    if (dropDown_ && state == 4)
        color = normal;
    RECT r = rect;
    if (edge)
        screen->DrawEdge(&r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST | BF_FLAT);
    screen->FillRect(&r, Color(o + color));
    if (dropDown_) {
        const int q = state == 2 ? 1 : 0;
        // Taken from rect, not r, so the arrow keeps its place whether or not the edge has shrunk
        // r.
        const int cx = rect.right - 9 + q, cy = (rect.top + rect.bottom) / 2 + q;
        Triangle(screen, Color(0), {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}});
    }
    return 0;
}

} // namespace kinovane
