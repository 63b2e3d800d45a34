/*
 * Supplies the built-in drawing of control parts: arrow buttons, scroll thumbs and pages, size
 * boxes, frame borders, progress bars and edges. Each themed part hands its base a colour table,
 * and its DrawDefault picks from it by index, so the order of a table and the indexes used in the
 * drawing must change together. Edge sides work differently: they take system colours directly and
 * answer their thickness in pixels. DrawUiEdgeParts collects those answers to work out the
 * rectangle left inside the edges.
 */
#include "UiControlParts.h"

#include <algorithm>

namespace kinovane {

namespace {

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

constexpr UiColor kFace = UiSystemColor(COLOR_BTNFACE);
constexpr UiColor kText = UiSystemColor(COLOR_WINDOWTEXT);
constexpr UiColor kShadow = UiSystemColor(COLOR_BTNSHADOW);

// The order matters: entries 0 to 3 are the face in normal, hot, pressed and disabled state, and 4
// to 7 the arrow in the same order. DrawDefault reads the arrow colour at 4 + state, so a disabled
// arrow uses entry 7.
const CUiThemePart::ColorSpec kArrowColorSpec[] = {{"color", kFace},
                                                   {"colorhot", kFace},
                                                   {"colorpressed", kFace},
                                                   {"colordisabled", kFace},
                                                   {"colorarrow", kText},
                                                   {"colorarrowhot", kText},
                                                   {"colorarrowpressed", kText},
                                                   // A disabled arrow shows it: the system's grey, as disabled text.
                                                   {"colorarrowdisabled", UiSystemColor(COLOR_GRAYTEXT)}};
const CUiThemePart::ColorSpec kThumbColors[] = {
    {"color", kFace}, {"colorhot", kFace}, {"colorpressed", kFace}, {"colordisabled", kFace}};
const CUiThemePart::ColorSpec kPageColors[] = {
    {"color", kShadow}, {"colorhot", kShadow}, {"colorpressed", kShadow}, {"colordisabled", kShadow}};
const CUiThemePart::ColorSpec kSizeBoxColors[] = {{"color", kFace}};
const CUiThemePart::ColorSpec kBorderColors[] = {{"colorborder", UiSystemColor(COLOR_3DDKSHADOW)}};
// The zeros only hold the places; the constructor of CUiProgressPart writes the real colours over
// them.
const CUiThemePart::ColorSpec kProgressColors[] = {{"color", 0}, {"colorborder", 0}};

// A state outside 0 to 3 takes the normal colour, so the index never leaves a four-entry table.
std::size_t StateColor(int state)
{
    return (state >= 0 && state <= 3) ? std::size_t(state) : 0;
}

} // namespace

const std::span<const CUiThemePart::ColorSpec> kUiArrowColors = kArrowColorSpec;

// Rounds the shorter side up to an even number and takes off 6: a face 13 pixels wide gives 14 - 6
// = 8. A side of 6 or less would leave nothing, so there the glyph takes the whole side.
int UiArrowGlyphSize(const RECT& face)
{
    const int least = std::min(face.right - face.left, face.bottom - face.top);
    const int s = ((least + 1) & ~1) - 6;
    return s < 1 ? least : s;
}

CUiStatePart::CUiStatePart(eDirection direction)
    : CUiThemePart(kUiArrowStates, uiSizeStretch, kUiArrowColors), direction_(direction)
{
}

int CUiStatePart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    const std::size_t index = StateColor(state);
    const bool pressed = state == 2;
    RECT inner = rect;
    // BF_ADJUST shrinks inner to the area within the edge, so the fill and the arrow below do not
    // paint over it.
    screen->DrawEdge(&inner, EDGE_RAISED, BF_RECT | BF_ADJUST | (pressed ? BF_FLAT : 0));
    screen->FillRect(&inner, Color(index));
    const int s = UiArrowGlyphSize(inner);
    // A pressed arrow moves one pixel right and down.
    const int p = pressed ? 1 : 0;
    const int cx = (inner.left + inner.right) / 2 + p, cy = (inner.top + inner.bottom) / 2 + p;
    POINT points[3];
    switch (direction_) {
    case up:
        // The triangle is half as high as it is wide, and the quarter offset centres it. With s =
        // 8 and the centre at (10, 10) the base runs from x 6 to 14 at y 12 and the tip is at y 8.
        points[0] = {cx - s / 2, cy + s / 4};
        points[1] = {cx + s / 2, cy + s / 4};
        points[2] = {cx, cy + s / 4 - s / 2};
        break;
    case down:
        points[0] = {cx - s / 2, cy - s / 4};
        points[1] = {cx + s / 2, cy - s / 4};
        points[2] = {cx, cy - s / 4 + s / 2};
        break;
    case left:
        points[0] = {cx + s / 4, cy - s / 2};
        points[1] = {cx + s / 4, cy + s / 2};
        points[2] = {cx + s / 4 - s / 2, cy};
        break;
    // Right, and also any direction value not named above.
    default:
        points[0] = {cx - s / 4, cy - s / 2};
        points[1] = {cx - s / 4, cy + s / 2};
        points[2] = {cx - s / 4 + s / 2, cy};
        break;
    }
    // The same colour serves as pen and brush, so outline and filling of the arrow match.
    CUiPenScope tools(screen, Color(4 + index), 1, Color(4 + index));
    screen->Polygon(points, 3);
    return 0;
}

CUiScrollThumbPart::CUiScrollThumbPart() : CUiThemePart(kUiArrowStates, uiSizeStretch, kThumbColors) {}

int CUiScrollThumbPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    RECT inner = rect;
    // Unlike the arrow button, a pressed thumb keeps its raised edge; only the fill colour follows
    // the state.
    screen->DrawEdge(&inner, EDGE_RAISED, BF_RECT | BF_ADJUST);
    screen->FillRect(&inner, Color(StateColor(state)));
    return 0;
}

CUiScrollPagePart::CUiScrollPagePart() : CUiThemePart(kUiArrowStates, uiSizeStretch, kPageColors) {}

int CUiScrollPagePart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    screen->FillRect(&rect, Color(StateColor(state)));
    return 0;
}

CUiSizeBoxPart::CUiSizeBoxPart() : CUiThemePart(kUiSingleStates, uiSizeStretch, kSizeBoxColors) {}

int CUiSizeBoxPart::DrawDefault(IScreenObject* screen, int, const RECT& rect)
{
    screen->FillRect(&rect, Color(0));
    return 0;
}

CUiFrameBorderPart::CUiFrameBorderPart() : CUiThemePart(kUiSingleStates, uiSizeStretch, kBorderColors) {}

int CUiFrameBorderPart::DrawDefault(IScreenObject* screen, int, const RECT& rect)
{
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    CUiPenScope tools(screen, Color(0), 1, std::nullopt);
    // The first four lines are the sides, stopping short of the corners. The other eight are short
    // steps, two at each corner, that round it off: at the top left the pixels (0,0), (1,0) and
    // (0,1) of the rectangle stay unpainted. Right and bottom are exclusive, hence r - 1 and b -
    // 1.
    const int lines[12][4] = {{l, b - 3, l, t + 2},         {r - 1, b - 3, r - 1, t + 2}, {l + 2, t, r - 2, t},
                              {l + 2, b - 1, r - 2, b - 1}, {l + 1, t + 1, l + 3, t + 1}, {l, t + 2, l + 2, t + 2},
                              {l, b - 3, l + 2, b - 3},     {l + 1, b - 2, l + 3, b - 2}, {r - 2, b - 3, r, b - 3},
                              {r - 3, b - 2, r - 1, b - 2}, {r - 3, t + 1, r - 1, t + 1}, {r - 2, t + 2, r, t + 2}};
    for (const auto& line : lines)
        screen->DrawLine(line[0], line[1], line[2], line[3]);
    return 0;
}

CUiProgressPart::CUiProgressPart(UiColor color, UiColor border)
    : CUiThemePart(kUiSingleStates, uiSizeStretch, kProgressColors)
{
    // Index 0 is the fill and index 1 the border, the order in which DrawDefault reads them.
    colors_[0].value = color;
    colors_[1].value = border;
}

int CUiProgressPart::DrawDefault(IScreenObject* screen, int, const RECT& rect)
{
    CUiPenScope tools(screen, Color(1), 1, Color(0));
    screen->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}

// The answer is the thickness of the edge: the image's width for a left or right side, its height
// for a top or bottom one. Without an image the thickness comes from DrawDefault.
int CUiEdgePart::Draw(IScreenObject* screen, int state, const RECT& rect)
{
    IUiImage* image = GetStateImage(state);
    if (!image)
        return DrawDefault(screen, state, rect);
    screen->SelectImage(image->GetHandle());
    UiFitImage(screen, image, uiAlignTopLeft, uiSizeTile, std::nullopt, rect);
    return (side_ == leftSide || side_ == rightSide) ? image->GetWidth() : image->GetHeight();
}

int CUiEdgePart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    const UiColor dark = UiSystemColor(COLOR_3DDKSHADOW), hilight = UiSystemColor(COLOR_BTNHIGHLIGHT),
                  light = UiSystemColor(COLOR_3DLIGHT), shadow = UiSystemColor(COLOR_BTNSHADOW);
    // State 1 looks raised, lit from the top left: left and top sides are light, right and bottom
    // dark. State 2 swaps the two for a sunken look, and state 0 is one dark line on each side.
    const bool leading = side_ == leftSide || side_ == topSide;
    UiColor outer, inner;
    int answer;
    switch (state) {
    case 0:
        outer = dark;
        // Not drawn: the second line is only painted when the thickness is 2.
        inner = 0;
        answer = 1;
        break;
    case 1:
        outer = leading ? hilight : dark;
        inner = leading ? light : shadow;
        answer = 2;
        break;
    case 2:
        outer = leading ? dark : hilight;
        inner = leading ? shadow : light;
        answer = 2;
        break;
    default:
        // An unknown state leaves before the pen is touched and takes up no thickness.
        return 0;
    }
    UiPen old{};
    // Offset 0 is the outermost line and 1 the next one inward. Right and bottom are exclusive, so
    // with rect.right at 20 the two lines lie at x 19 and 18.
    auto line = [&](int offset, UiColor color) {
        screen->SetPen(color, 1, nullptr);
        switch (side_) {
        case leftSide:
            screen->DrawLine(rect.left + offset, rect.top, rect.left + offset, rect.bottom);
            break;
        case topSide:
            screen->DrawLine(rect.left, rect.top + offset, rect.right, rect.top + offset);
            break;
        case rightSide:
            screen->DrawLine(rect.right - 1 - offset, rect.top, rect.right - 1 - offset, rect.bottom);
            break;
        case bottomSide:
            screen->DrawLine(rect.left, rect.bottom - 1 - offset, rect.right, rect.bottom - 1 - offset);
            break;
        }
    };
    // The pen must be read before the first line replaces it, so that its colour and width can be
    // put back at the end.
    screen->GetPen(&old);
    line(0, outer);
    if (answer == 2)
        line(1, inner);
    screen->SetPen(old.color, old.width, nullptr);
    return answer;
}

// A corner answers 0 with or without an image, since it takes no thickness from the inner
// rectangle; the base's own answer is dropped.
int CUiEdgeCornerPart::Draw(IScreenObject* screen, int state, const RECT& rect)
{
    if (!GetStateImage(state))
        return DrawDefault(screen, state, rect);
    CUiThemePart::Draw(screen, state, rect);
    return 0;
}

int CUiEdgeCornerPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    if (state < 0 || state > 2)
        return 0;
    // The default corner is a single pixel, at the opposite end of the rectangle from the corner's
    // name: topLeft in {0, 0, 4, 4} marks (3, 3).
    POINT at;
    switch (corner_) {
    case topLeft:
        at = {rect.right - 1, rect.bottom - 1};
        break;
    case topRight:
        at = {rect.left, rect.bottom - 1};
        break;
    case bottomLeft:
        at = {rect.right - 1, rect.top};
        break;
    default:
        at = {rect.left, rect.top};
        break;
    }
    const bool leadingCorner = corner_ == topLeft || corner_ == bottomLeft;
    const bool highlight = (leadingCorner && state == 1) || (!leadingCorner && state == 2);
    screen->SetPixel(at.x, at.y, UiSystemColor(highlight ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
    return 0;
}

// Draws the parts whose bits are set in sides. Without an edge theme nothing is drawn and inner
// equals rect. If left and top are asked for and each answers 2, {0, 0, 100, 50} leaves {2, 2,
// 100, 50}.
void DrawUiEdgeParts(IScreenObject* screen, unsigned sides, int state, const RECT& rect, RECT* inner)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeEdge);
    int thickness[4] = {0, 0, 0, 0};
    if (theme) {
        // Sides come before corners, so a corner is painted over the ends of the sides. The first
        // four part numbers double as indexes into thickness.
        static const struct {
            unsigned mask;
            int part;
        } order[] = {{uiEdgeSideLeft, 0},       {uiEdgeSideTop, 1},        {uiEdgeSideRight, 2},
                     {uiEdgeSideBottom, 3},     {uiEdgeSideTopLeft, 4},    {uiEdgeSideTopRight, 5},
                     {uiEdgeSideBottomLeft, 6}, {uiEdgeSideBottomRight, 7}};
        for (const auto& entry : order)
            if (sides & entry.mask) {
                const int answer = theme->DrawPart(screen, entry.part, state, &rect);
                if (entry.part < 4)
                    thickness[entry.part] = answer;
            }
    }
    // Written after all drawing and from a complete new value, so inner may point at the same
    // rectangle as rect.
    if (inner)
        *inner = {rect.left + thickness[0], rect.top + thickness[1], rect.right - thickness[2],
                  rect.bottom - thickness[3]};
}

} // namespace kinovane
