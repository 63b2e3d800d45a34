/*
 * Keeps the parts of a theme element and paints them by state, with an image if the state has one
 * and with built-in drawing if not. SetAttribute stores colours, size mode, alignment and image
 * names; ResolveImages turns the names into images through the root, and ReleaseImages gives them
 * back. To draw, DrawPart finds the part by index, and CUiThemePart::Draw either fits the image
 * with UiFitImage or calls DrawDefault. A new name has no effect on a state that already holds an
 * image until that slot is emptied and the names are resolved again.
 */
#include "UiThemeElement.h"

#include "UiRoot.h"

#include <algorithm>
#include <cstring>

namespace kinovane {

const UiEnumName kUiSizeModeNames[5] = {{"actual_size", uiSizeActual},
                                        {"stretch", uiSizeStretch},
                                        {"best_fit", uiSizeBestFit},
                                        {"best_fit_stretch", uiSizeBestFitStretch},
                                        {"tile", uiSizeTile}};
const UiEnumName kUiAlignNames[9] = {{"center", uiAlignCenter},
                                     {"top_left", uiAlignTopLeft},
                                     {"top_center", uiAlignTopCenter},
                                     {"top_right", uiAlignTopRight},
                                     {"right_center", uiAlignRightCenter},
                                     {"bottom_right", uiAlignBottomRight},
                                     {"bottom_center", uiAlignBottomCenter},
                                     {"bottom_left", uiAlignBottomLeft},
                                     {"left_center", uiAlignLeftCenter}};

namespace {

const UiEnumName kSingle[] = {{"Normal", 0}};
const UiEnumName kButton[] = {{"Normal", 0}, {"Hot", 1}, {"Pressed", 2}, {"Disabled", 3}, {"Default", 4}};
const UiEnumName kArrow[] = {{"Normal", 0}, {"Hot", 1}, {"Pressed", 2}, {"Disabled", 3}};
const UiEnumName kCheck[] = {{"NormalChecked", 0},    {"HotChecked", 1},       {"PressedChecked", 2},
                             {"DisabledChecked", 3},  {"NormalUnchecked", 4},  {"HotUnchecked", 5},
                             {"PressedUnchecked", 6}, {"DisabledUnchecked", 7}};
const UiEnumName kEdge[] = {{"Flat", 0}, {"Raised", 1}, {"Sunken", 2}};
const UiEnumName kCaption[] = {{"Active", 0}, {"Inactive", 1}};
const UiEnumName kTreeItem[] = {{"Normal", 0}, {"Hot", 1}, {"Disabled", 2}, {"Selected", 3}, {"SelNotFocus", 4}};
const UiEnumName kGlyph[] = {{"Opened", 0}, {"Closed", 1}};

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// This and the next test rest on the layout of kCheck: 0 to 3 checked, 4 to 7 unchecked, with
// pressed and disabled third and fourth in each half. The check and radio parts share them.
bool IsCheckedState(int state)
{
    return state >= 0 && state <= 3;
}
bool IsPressedOrDisabledCheck(int state)
{
    return state == 2 || state == 3 || state == 6 || state == 7;
}

} // namespace

const std::span<const UiEnumName> kUiSingleStates = kSingle;
const std::span<const UiEnumName> kUiButtonStates = kButton;
const std::span<const UiEnumName> kUiArrowStates = kArrow;
const std::span<const UiEnumName> kUiCheckStates = kCheck;
const std::span<const UiEnumName> kUiEdgeStates = kEdge;
const std::span<const UiEnumName> kUiCaptionStates = kCaption;
const std::span<const UiEnumName> kUiTreeItemStates = kTreeItem;
const std::span<const UiEnumName> kUiGlyphStates = kGlyph;

// Draws from the image already selected on the screen, so the caller must call SelectImage first.
// Returns the rectangle the image covers; without a usable image that is the whole target, filled
// if a colour is given.
RECT UiFitImage(IScreenObject* screen, IUiImage* image, int align, int sizeMode, std::optional<UiColor> fill,
                const RECT& target)
{
    const int iw = image ? image->GetWidth() : 0;
    const int ih = image ? image->GetHeight() : 0;
    // The size check also guards what follows: a zero width would divide by zero in the best-fit
    // scale and never end the tiling loops.
    if (!image || iw <= 0 || ih <= 0) {
        if (fill)
            screen->FillRect(&target, *fill);
        return target;
    }
    const int tw = Width(target), th = Height(target);
    int dw, dh;
    switch (sizeMode) {
    case uiSizeActual:
    case uiSizeTile:
        // An image larger than the target is cut to the target's size, so the alignment then has
        // no effect and its left and top part shows.
        dw = std::min(iw, tw);
        dh = std::min(ih, th);
        break;
    case uiSizeBestFit:
    case uiSizeBestFitStretch: {
        // One scale for both axes keeps the proportions. A 100 by 50 image in a 50 by 50 target
        // has scales 0.5 and 1, takes 0.5 and becomes 50 by 25. The cap at 1 keeps uiSizeBestFit
        // from enlarging a small image.
        double sx = double(tw) / iw, sy = double(th) / ih;
        if (sizeMode == uiSizeBestFit) {
            sx = std::min(1.0, sx);
            sy = std::min(1.0, sy);
        }
        const double s = std::min(sx, sy);
        dw = int(s * iw);
        dh = int(s * ih);
        break;
    }
    default:
        dw = tw;
        dh = th;
        break;
    }
    int left, top;
    switch (align) {
    case uiAlignTopLeft:
    case uiAlignBottomLeft:
    case uiAlignLeftCenter:
        left = target.left;
        break;
    case uiAlignTopRight:
    case uiAlignRightCenter:
    case uiAlignBottomRight:
        left = target.right - dw;
        break;
    default:
        left = target.left + (tw - dw) / 2;
        break;
    }
    switch (align) {
    case uiAlignTopLeft:
    case uiAlignTopCenter:
    case uiAlignTopRight:
        top = target.top;
        break;
    case uiAlignBottomRight:
    case uiAlignBottomCenter:
    case uiAlignBottomLeft:
        top = target.bottom - dh;
        break;
    default:
        top = target.top + (th - dh) / 2;
        break;
    }
    const int sx = image->GetSourceX(), sy = image->GetSourceY();
    RECT result;
    if (sizeMode == uiSizeTile) {
        // The alignment places one tile, and stepping back from it finds the first tile at or
        // before the target's edge. For a target from 0 to 100 and a 30-pixel image centred at 35,
        // the start becomes 5 and then -25.
        while (left > target.left)
            left -= iw;
        while (top > target.top)
            top -= ih;
        for (int y = top; y < target.bottom; y += ih)
            for (int x = left; x < target.right; x += iw) {
                // Tiles that cross an edge are clipped, and the source start moves by the amount
                // cut off: the tile at -25 shows its columns 25 to 29 at 0 to 4.
                const RECT tile{std::max(x, int(target.left)), std::max(y, int(target.top)),
                                std::min(x + iw, int(target.right)), std::min(y + ih, int(target.bottom))};
                if (Width(tile) <= 0 || Height(tile) <= 0)
                    continue;
                screen->DrawImageStretched(tile.left, tile.top, Width(tile), Height(tile), sx + tile.left - x,
                                           sy + tile.top - y, Width(tile), Height(tile));
            }
        result = target;
    } else if (sizeMode == uiSizeActual) {
        result = {std::max(left, int(target.left)), std::max(top, int(target.top)),
                  std::min(left + dw, int(target.right)), std::min(top + dh, int(target.bottom))};
        screen->DrawImageStretched(result.left, result.top, Width(result), Height(result), sx + result.left - left,
                                   sy + result.top - top, Width(result), Height(result));
    } else {
        result = {left, top, left + dw, top + dh};
        screen->DrawImageStretched(left, top, dw, dh, sx, sy, iw, ih);
    }
    if (fill) {
        // The side margins take the full height, top and bottom just the width between them, so no
        // pixel is filled twice. Nothing is painted under the image, and a tiled target has no
        // margins left.
        const RECT margins[4] = {{target.left, target.top, result.left, target.bottom},
                                 {result.left, target.top, result.right, result.top},
                                 {result.right, target.top, target.right, target.bottom},
                                 {result.left, result.bottom, result.right, target.bottom}};
        for (const RECT& margin : margins)
            if (Width(margin) > 0 && Height(margin) > 0)
                screen->FillRect(&margin, *fill);
    }
    return result;
}

// colorNames_ and colors_ grow together and share their indexes, which the attribute lookup relies
// on. The state list is cut to kUiMaxPartStates entries, but each state's value must also stay
// below that limit, as it is used directly as an array index.
CUiThemePart::CUiThemePart(std::span<const UiEnumName> states, int sizeMode, std::span<const ColorSpec> colors)
    : states_(states.size() > kUiMaxPartStates ? states.first(kUiMaxPartStates) : states),
      size_(kUiSizeModeNames, std::int16_t(sizeMode)), align_(kUiAlignNames, uiAlignCenter)
{
    for (const ColorSpec& color : colors) {
        colorNames_.push_back(color.name);
        colors_.emplace_back(color.initial);
    }
}

// Names are tried as colours, size, align and then states, so a colour hides a state of the same
// name. Answers 1 for an unknown name. A state name stores the name of its image, and null text
// clears it.
int CUiThemePart::SetAttribute(const char* name, const char* text)
{
    for (std::size_t i = 0; i < colorNames_.size(); ++i)
        if (UiNameEquals(colorNames_[i], name))
            return colors_[i].Parse(text);
    if (UiNameEquals(name, "size"))
        return size_.Parse(text);
    if (UiNameEquals(name, "align"))
        return align_.Parse(text);
    for (const UiEnumName& state : states_)
        if (UiNameEquals(state.name, name)) {
            imageNames_[std::size_t(state.value)] = text ? text : "";
            return 0;
        }
    return 1;
}

int CUiThemePart::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    for (std::size_t i = 0; i < colorNames_.size(); ++i)
        if (UiNameEquals(colorNames_[i], name))
            return colors_[i].Format(buffer, size);
    if (UiNameEquals(name, "size"))
        return size_.Format(buffer, size);
    if (UiNameEquals(name, "align"))
        return align_.Format(buffer, size);
    for (const UiEnumName& state : states_)
        if (UiNameEquals(state.name, name)) {
            UiCopyText(imageNames_[std::size_t(state.value)], buffer, size);
            return 0;
        }
    return 1;
}

// Skips states that already hold an image, so a repeated call asks the root only for those still
// open, including any that FindImage did not find before.
void CUiThemePart::ResolveImages(CUiRoot* root)
{
    for (std::size_t i = 0; i < images_.size(); ++i)
        if (!images_[i] && !imageNames_[i].empty())
            images_[i] = root->FindImage(imageNames_[i].c_str());
}

void CUiThemePart::ReleaseImages(CUiRoot* root)
{
    // Clearing the pointer keeps a second call from releasing twice and lets ResolveImages look
    // the name up again.
    for (CUiImageResource*& image : images_)
        if (image) {
            root->ReleaseImage(image);
            image = nullptr;
        }
}

// Replaces the pointer without releasing the previous one. ReleaseImages later hands the new image
// to the root like a resolved one. A state out of range is ignored.
void CUiThemePart::SetStateImage(int state, CUiImageResource* image)
{
    if (state >= 0 && state < kUiMaxPartStates)
        images_[std::size_t(state)] = image;
}

IUiImage* CUiThemePart::GetStateImage(int state)
{
    for (const UiEnumName& entry : states_)
        if (entry.value == state)
            return images_[std::size_t(state)];
    return nullptr;
}

int CUiThemePart::Draw(IScreenObject* screen, int state, const RECT& rect)
{
    IUiImage* image = GetStateImage(state);
    if (!image)
        return DrawDefault(screen, state, rect);
    screen->SelectImage(image->GetHandle());
    UiFitImage(screen, image, align_.value, size_.value, FillColor(), rect);
    return 0;
}

int CUiThemePart::DrawDefault(IScreenObject*, int, const RECT&)
{
    return 1;
}

namespace {
const CUiThemePart::ColorSpec kColorSpec[] = {{"color", 0}};
const CUiThemePart::ColorSpec kButtonColors[] = {{"color", UiSystemColor(COLOR_BTNFACE)},
                                                 {"colorhot", UiSystemColor(COLOR_BTNFACE)},
                                                 {"colorpressed", UiSystemColor(COLOR_BTNFACE)},
                                                 {"colordisabled", UiSystemColor(COLOR_BTNFACE)}};
const CUiThemePart::ColorSpec kCaptionColors[] = {{"coloractive", UiSystemColor(COLOR_ACTIVECAPTION)},
                                                  {"colorinactive", UiSystemColor(COLOR_INACTIVECAPTION)}};
} // namespace

// The table is shared by all colour parts and supplies the attribute name; the part's own starting
// colour is put in afterwards.
CUiColorPart::CUiColorPart(UiColor color, int sizeMode) : CUiThemePart(kUiSingleStates, sizeMode, kColorSpec)
{
    colors_[0].value = color;
}

int CUiColorPart::DrawDefault(IScreenObject* screen, int, const RECT& rect)
{
    screen->FillRect(&rect, Color(0));
    return 0;
}

CUiButtonPart::CUiButtonPart() : CUiThemePart(kUiButtonStates, uiSizeStretch, kButtonColors) {}

int CUiButtonPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    RECT inner = rect;
    UiColor face = Color(0);
    // Default (state 4) has no branch below and looks like Normal unless it is given an image.
    UINT edge = EDGE_RAISED;
    if (state == 1)
        face = Color(1);
    else if (state == 2) {
        face = Color(2);
        edge = EDGE_SUNKEN;
    } else if (state == 3)
        face = Color(3);
    screen->DrawEdge(&inner, edge, BF_RECT | BF_ADJUST);
    screen->FillRect(&inner, face);
    return 0;
}

int CUiCheckPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    RECT inner = rect;
    screen->DrawEdge(&inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    screen->FillRect(&inner, UiSystemColor(IsPressedOrDisabledCheck(state) ? COLOR_BTNFACE : COLOR_WINDOW));
    if (IsCheckedState(state)) {
        const RECT r = UiInflate(inner, -2);
        // The mark is two crossed bars whose thickness grows with the box. If r runs from 2 to 18
        // on both axes, a is 2 and the first bar has the corners (2, 4), (4, 2), (17, 15) and (15,
        // 17); the second is its mirror image.
        const int a = std::max(1, int(Width(r) / 8));
        UiPen oldPen{};
        screen->SetPen(UiSystemColor(COLOR_WINDOWTEXT), 1, &oldPen);
        const UiColor oldBrush = screen->SetBrushColor(UiSystemColor(COLOR_WINDOWTEXT));
        const POINT first[4] = {
            {r.left, r.top + a}, {r.left + a, r.top}, {r.right - 1, r.bottom - a - 1}, {r.right - a - 1, r.bottom - 1}};
        const POINT second[4] = {
            {r.right - a - 1, r.top}, {r.right - 1, r.top + a}, {r.left + a, r.bottom - 1}, {r.left, r.bottom - a - 1}};
        screen->Polygon(first, 4);
        screen->Polygon(second, 4);
        screen->SetBrushColor(oldBrush);
        screen->SetPen(oldPen.color, oldPen.width, nullptr);
    }
    return 0;
}

int CUiRadioPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    UiPen oldPen{};
    screen->SetPen(UiSystemColor(COLOR_WINDOWTEXT), 1, &oldPen);
    const UiColor oldBrush =
        screen->SetBrushColor(UiSystemColor(IsPressedOrDisabledCheck(state) ? COLOR_BTNFACE : COLOR_WINDOW));
    screen->Ellipse(rect.left, rect.top, rect.right, rect.bottom, 0);
    if (IsCheckedState(state)) {
        // The return value is dropped here because oldBrush already holds the screen's own brush;
        // this call would give back the circle's fill.
        screen->SetBrushColor(UiSystemColor(COLOR_WINDOWTEXT));
        screen->Ellipse(rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4, 0);
    }
    screen->SetBrushColor(oldBrush);
    screen->SetPen(oldPen.color, oldPen.width, nullptr);
    return 0;
}

namespace {
const CUiThemePart::ColorSpec kTreeItemColors[] = {{"color", UiSystemColor(COLOR_WINDOW)},
                                                   {"colorsel", UiSystemColor(COLOR_HIGHLIGHT)},
                                                   {"colorselnotfocus", UiSystemColor(COLOR_BTNFACE)}};
const CUiThemePart::ColorSpec kGlyphColors[] = {{"colorborder", UiSystemColor(COLOR_3DDKSHADOW)}};
} // namespace

CUiTreeItemPart::CUiTreeItemPart() : CUiThemePart(kUiTreeItemStates, uiSizeStretch, kTreeItemColors) {}

int CUiTreeItemPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    // Hot shares the selected colour, and Disabled falls through to the normal one.
    const UiColor color = (state == 1 || state == 3) ? Color(1) : state == 4 ? Color(2) : Color(0);
    screen->FillRect(&rect, color);
    return 0;
}

CUiTreeGlyphPart::CUiTreeGlyphPart() : CUiThemePart(kUiGlyphStates, uiSizeStretch, kGlyphColors) {}

int CUiTreeGlyphPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    UiPen old{};
    screen->SetPen(Color(0), 1, &old);
    screen->FrameRect(&rect, Color(0));
    // A 9-pixel box at 0 puts both lines at 4, with four pixels on each side. Closed adds the
    // upright line that turns the minus into a plus.
    const int middle = (rect.top + rect.bottom) / 2, centre = (rect.left + rect.right) / 2;
    screen->DrawLine(rect.left + 2, middle, rect.right - 2, middle);
    if (state == 1)
        screen->DrawLine(centre, rect.top + 2, centre, rect.bottom - 2);
    screen->SetPen(old.color, old.width, nullptr);
    return 0;
}

CUiCaptionPart::CUiCaptionPart() : CUiThemePart(kUiCaptionStates, uiSizeStretch, kCaptionColors) {}

int CUiCaptionPart::DrawDefault(IScreenObject* screen, int state, const RECT& rect)
{
    screen->FillRect(&rect, state == 0 ? Color(0) : Color(1));
    return 0;
}

// The element owns its parts, so pointers from CreateChild and GetPart end with it. ReleaseImages
// is not called here, as it needs the root.
CUiThemeElement::~CUiThemeElement()
{
    for (const PartEntry& entry : parts_)
        delete entry.part;
}

// Creates nothing: it hands out the existing part whose name matches the tag, or null. The caller
// must not delete it, since the destructor does.
CUiNode* CUiThemeElement::CreateChild(const char* tag)
{
    for (const PartEntry& entry : parts_)
        if (UiNameEquals(entry.name, tag))
            return entry.part;
    return nullptr;
}

CUiThemePart* CUiThemeElement::GetPart(int index) const
{
    return index >= 0 && std::size_t(index) < parts_.size() ? parts_[std::size_t(index)].part : nullptr;
}

void CUiThemeElement::ResolveImages(CUiRoot* root)
{
    for (const PartEntry& entry : parts_)
        entry.part->ResolveImages(root);
}

void CUiThemeElement::ReleaseImages(CUiRoot* root)
{
    for (const PartEntry& entry : parts_)
        entry.part->ReleaseImages(root);
}

IUiImage* CUiThemeElement::GetPartImage(int part, int state)
{
    CUiThemePart* found = GetPart(part);
    return found ? found->GetStateImage(state) : nullptr;
}

// Answers 1 when the part, rectangle or screen is missing, and otherwise what the part's Draw
// returns. CUiThemePart::Draw gives 0 for a drawn image, but CUiEdgePart gives a thickness, so 1
// from an edge part can mean one pixel and not a failure.
int CUiThemeElement::DrawPart(IScreenObject* screen, int part, int state, const RECT* rect)
{
    CUiThemePart* found = GetPart(part);
    if (!found || !rect || !screen)
        return 1;
    return found->Draw(screen, state, *rect);
}

} // namespace kinovane
