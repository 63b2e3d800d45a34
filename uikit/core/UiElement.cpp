/*
 * Implements the base element of a tree of user interface elements: its attributes, geometry,
 * child list, message routing and painting. Capture, focus, fonts, images, themes, timers and
 * dirty areas belong to the top element and are reached through top_. Child order is stacking
 * order: Paint walks the list from first to last, while RouteMessage and HitTest walk it from last
 * to first, so the element painted last is asked first. AddChild sets top_, then the parent, then
 * calls Create; Destroy takes down the children and then calls Detach, which hands resources back
 * while top_ is still set.
 */
#include "UiElement.h"
#include "UiMessages.h"

#include "UiThemeElement.h"
#include "UiThemeResources.h"
#include "UiTopElement.h"
#include "UiEvents.h"

#include <algorithm>

namespace kinovane {

namespace {

// These three tables serve both directions of an attribute: the value objects get them in the
// constructor and use them to match names with constants. An enumerator missing here has no name
// in markup.
const UiEnumName kEdgeNames[] = {{"flat", uiEdgeFlat}, {"sunken", uiEdgeSunken}, {"raised", uiEdgeRaised}};
const UiEnumName kOriginNames[] = {{"top_left", uiOriginTopLeft},
                                   {"top_center", uiOriginTopCenter},
                                   {"top_right", uiOriginTopRight},
                                   {"right_center", uiOriginRightCenter},
                                   {"bottom_right", uiOriginBottomRight},
                                   {"bottom_center", uiOriginBottomCenter},
                                   {"bottom_left", uiOriginBottomLeft},
                                   {"left_center", uiOriginLeftCenter},
                                   {"center", uiOriginCenter}};
// The tab stop bit has no name in this table; it is set through the separate "tabstop" attribute.
const UiEnumName kStyleNames[] = {
    {"moving", uiStyleMoving},    {"moveable", uiStyleMoveable},       {"hidden", uiStyleHidden},
    {"no_focus", uiStyleNoFocus}, {"disabled", uiStyleDisabled},       {"border", uiStyleBorder},
    {"popup", uiStylePopup},      {"transparent", uiStyleTransparent}, {"no_surface", uiStyleNoSurface}};

// Theme override attributes in theme-index order.
const char* const kThemeAttributes[uiThemeBuiltInCount] = {
    "scrollbartheme",   "buttontheme",     "checkboxtheme",  "radiobuttontheme", "editboxtheme",
    "tabtheme",         "comboboxtheme",   "listboxtheme",   "headertheme",      "menutheme",
    "progressbartheme", "spinbuttontheme", "slidertheme",    "treetheme",        "frametheme",
    "labeltheme",       "toolbartheme",    "statusbartheme", "windowtheme",      "edgetheme"};

// The wheel is grouped with the keys because Windows sends it to the focus window and gives its
// position in screen coordinates, so it cannot be routed by a client point.
bool GoesToFocus(UINT message)
{
    return IsUiKeyMessage(message) || message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_MOUSEWHEEL;
}

} // namespace

// The right and bottom edges are outside: a rectangle from 0 to 10 holds 0 to 9. Two elements that
// share an edge therefore never both claim a point.
bool UiPointInRect(const RECT& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// A negative amount shrinks the rectangle, which is how client rectangles are made from outer
// ones: {0, 0, 100, 50} by -3 gives {3, 3, 97, 47}. Nothing stops a small rectangle from turning
// inside out.
RECT UiInflate(RECT rect, int by)
{
    return {rect.left - by, rect.top - by, rect.right + by, rect.bottom + by};
}

// The overlap must have a positive width and height, so rectangles that only touch do not meet:
// 0..10 and 10..20 give max 10 < min 10, which is false.
bool UiRectsMeet(const RECT& a, const RECT& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

CUiElement::CUiElement()
    : edge_(kEdgeNames, uiEdgeFlat), origin_(kOriginNames, uiOriginTopLeft), style_(kStyleNames, 0),
      textColor_(UiSystemColor(COLOR_WINDOWTEXT))
{
}

// Nothing here gives back the font or the theme overrides. DestroyChild and DestroyChildren call
// Destroy before the element is deleted, and that is where the release happens.
CUiElement::~CUiElement() = default;

std::span<const UiAttributeEntry<CUiElement>> CUiElement::AttributeTable()
{
    using E = CUiElement;
    using Entry = UiAttributeEntry<E>;
    // Built once, on the first call, and shared by all elements, so an entry must reach its
    // instance through the parameter. The lambdas capture nothing because they have to convert to
    // plain function pointers; that is also why the theme entries come from a macro with a literal
    // index and not from a loop. An entry with a null member can be set, but reading it answers 0
    // and leaves the buffer unchanged.
    static const Entry table[] = {
        {"x", [](E& e) -> CUiValue* { return &e.x_; }, nullptr},
        {"y", [](E& e) -> CUiValue* { return &e.y_; }, nullptr},
        {"width", [](E& e) -> CUiValue* { return &e.width_; },
         [](E& e, const char*) {
             // During loading the size may be set before the other attributes and the children are
             // there, so layout waits; Create runs Relayout for an element that is added.
             if (!e.IsLoading())
                 e.Relayout();
         }},
        {"height", [](E& e) -> CUiValue* { return &e.height_; },
         [](E& e, const char*) {
             if (!e.IsLoading())
                 e.Relayout();
         }},
        {"origin", [](E& e) -> CUiValue* { return &e.origin_; }, nullptr},
        {"style", [](E& e) -> CUiValue* { return &e.style_; }, nullptr},
        {"edge", [](E& e) -> CUiValue* { return &e.edge_; },
         [](E& e, const char*) {
             if (!e.IsLoading())
                 e.Relayout();
         }},
        {"textcolor", [](E& e) -> CUiValue* { return &e.textColor_; }, nullptr},
        {"visible", nullptr, [](E& e, const char* t) { e.Show(UiNameEquals(t, "true"), false); }},
        {"enabled", nullptr,
         [](E& e, const char* t) { e.ModifyStyle(uiStyleDisabled, UiNameEquals(t, "true") ? 0 : uiStyleDisabled); }},
        {"border", nullptr, [](E& e, const char* t) { e.SetStyleBit(uiStyleBorder, t); }},
        {"tabstop", nullptr, [](E& e, const char* t) { e.SetStyleBit(uiStyleTabStop, t); }},
        {"transparent", nullptr, [](E& e, const char* t) { e.SetStyleBit(uiStyleTransparent, t); }},
        {"moveable", nullptr, [](E& e, const char* t) { e.SetStyleBit(uiStyleMoveable, t); }},
        {"font", nullptr, [](E& e, const char* t) { e.SetFont(t); }},
        {"focus", nullptr, [](E& e, const char* t) { e.SetFocus(UiNameEquals(t, "true")); }},
        {"redraw", nullptr, [](E& e, const char* t) { e.SetRedraw(UiNameEquals(t, "true")); }},
#define KV_THEME_ENTRY(i)                                                                                              \
    {                                                                                                                  \
        kThemeAttributes[i], nullptr, [](E& e, const char* t) { e.SetThemeOverride(i, t); }                            \
    }
        KV_THEME_ENTRY(0),
        KV_THEME_ENTRY(1),
        KV_THEME_ENTRY(2),
        KV_THEME_ENTRY(3),
        KV_THEME_ENTRY(4),
        KV_THEME_ENTRY(5),
        KV_THEME_ENTRY(6),
        KV_THEME_ENTRY(7),
        KV_THEME_ENTRY(8),
        KV_THEME_ENTRY(9),
        KV_THEME_ENTRY(10),
        KV_THEME_ENTRY(11),
        KV_THEME_ENTRY(12),
        KV_THEME_ENTRY(13),
        KV_THEME_ENTRY(14),
        KV_THEME_ENTRY(15),
        KV_THEME_ENTRY(16),
        KV_THEME_ENTRY(17),
        KV_THEME_ENTRY(18),
        KV_THEME_ENTRY(19),
#undef KV_THEME_ENTRY
    };
    return table;
}

// The bit is always cleared first and set again only for "true", so any text that does not match
// "true" switches the style off.
void CUiElement::SetStyleBit(std::uint32_t bit, const char* text)
{
    ModifyStyle(bit, UiNameEquals(text, "true") ? bit : 0);
}

// Keeps at most one entry for each theme index: a second override of the same index replaces the
// first and releases its theme. Paint relies on this list when it swaps themes in and back out.
void CUiElement::SetThemeOverride(int index, const char* name)
{
    CUiThemeElement* theme = FindTheme(name);
    for (ThemeOverride& entry : themeOverrides_)
        if (entry.index == index) {
            if (entry.theme)
                ReleaseTheme(entry.theme);
            entry.theme = theme;
            return;
        }
    themeOverrides_.push_back({std::int16_t(index), theme});
}

int CUiElement::SetAttribute(const char* name, const char* text)
{
    return SetAttributeFromTable<CUiElement>(*this, AttributeTable(), name, text);
}

int CUiElement::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetAttributeFromTable<CUiElement>(*this, AttributeTable(), name, buffer, size);
}

int CUiElement::GetValueText(char*, std::size_t)
{
    return 1;
}

// Clears first and sets afterwards, so a bit given in both masks ends up set. Answers the complete
// old style, which lets Show detect that nothing changed.
std::uint32_t CUiElement::ModifyStyle(std::uint32_t clear, std::uint32_t set)
{
    const std::uint32_t old = style_.value;
    style_.value = (old & ~clear) | set;
    const std::uint32_t changed = old ^ style_.value;
    // The border takes a pixel on each side of the client rectangle, so the content must be laid
    // out again. A change of the hidden bit causes no repaint here; Show takes care of that.
    if (changed & uiStyleBorder)
        Relayout();
    if (changed & (uiStyleDisabled | uiStyleTransparent))
        Invalidate();
    return old;
}

std::uint32_t CUiElement::ModifyStyleTree(std::uint32_t clear, std::uint32_t set)
{
    std::uint32_t result = ModifyStyle(clear, set);
    for (CUiElement* child : children_)
        result = child->ModifyStyleTree(clear, set);
    return result;
}

UiColor CUiElement::SetTextColor(UiColor color)
{
    const UiColor old = textColor_.value;
    textColor_.value = color;
    return old;
}

void CUiElement::Invalidate()
{
    InvalidateRect(nullptr);
}

// A null rectangle means the whole element with its frame. A given one is in this element's
// coordinates and is cut to the client area before it is mapped. For an element at (100, 50) with
// only a border, {0, 0, 10, 10} becomes {1, 1, 10, 10} and then {101, 51, 110, 60}.
void CUiElement::InvalidateRect(const RECT* rect)
{
    // A locked, hidden or surfaceless element marks nothing, and without a top element there is
    // nowhere to record the area.
    if (redrawLock_ != 0 || (style_.value & (uiStyleHidden | uiStyleNoSurface)) || !top_)
        return;
    RECT area;
    if (!rect)
        area = GetRectInTop();
    else {
        const RECT client = GetClientRect();
        area = {std::max(rect->left, client.left), std::max(rect->top, client.top), std::min(rect->right, client.right),
                std::min(rect->bottom, client.bottom)};
        POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
        MapPoints(this, nullptr, corners, 2);
        area = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    // Both calls are needed: the top element's dirty region decides in Paint which elements are
    // skipped, while the screen object is told separately which area to repaint.
    top_->AddDirtyRect(area);
    if (IScreenObject* screen = top_->GetScreen())
        screen->InvalidateRect(&area);
}

void CUiElement::SetCapture(bool take)
{
    if (top_)
        top_->SetCaptureElement(this, take);
}

void CUiElement::SetFocus(bool take)
{
    if (top_)
        top_->SetFocusElement(this, take);
}

bool CUiElement::HasCapture()
{
    return top_ && top_->ElementHasCapture(this);
}

bool CUiElement::HasFocus()
{
    return top_ && top_->ElementHasFocus(this);
}

CUiElement* CUiElement::GetFocusElement()
{
    return top_ ? top_->GetFocusElement() : nullptr;
}

CUiElement* CUiElement::GetCaptureElement()
{
    return top_ ? top_->GetCaptureElement() : nullptr;
}

// A null element stands for the top element's coordinates, as GetRectInTop uses it. Without a top
// element the points come back unchanged.
void CUiElement::MapPoints(CUiElement* from, CUiElement* to, POINT* points, int count)
{
    if (top_)
        top_->MapPoints(from, to, points, count);
}

// The climb ends at the element without a parent. A popup has none, since AddChild gives it a null
// parent, so a popup is its own topmost ancestor.
CUiElement* CUiElement::GetTopmostAncestor()
{
    CUiElement* element = this;
    while (element->GetParent())
        element = element->GetParent();
    return element;
}

bool CUiElement::IsDescendantOf(CUiElement* element)
{
    for (CUiElement* up = GetParent(); up; up = up->GetParent())
        if (up == element)
            return true;
    return false;
}

// An element without a parent is listed among the top element's children, which is where popups
// live. A null parent therefore needs top_ to be set; SetParent checks this before it calls here.
std::vector<CUiElement*>& CUiElement::ListFor(CUiElement* parent)
{
    if (parent)
        return parent->children_;
    return static_cast<CUiElement*>(top_)->children_;
}

void CUiElement::SetParent(CUiElement* parent)
{
    if (!parent && !top_)
        return;
    std::vector<CUiElement*>& list = ListFor(parent);
    // An element already under this parent keeps its place in the stacking order. An element with
    // no parent does not stop here and is moved to the end of the top element's list.
    if (parent_ && &list == &parent_->children_)
        return;
    if (parent_)
        std::erase(parent_->children_, this);
    else if (top_)
        std::erase(static_cast<CUiElement*>(top_)->children_, this);
    parent_ = parent;
    // Joining at the end puts the element above its siblings. The search prevents a second entry,
    // which would have the element painted twice and destroyed twice.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
}

int CUiElement::AddChild(CUiElement* child, std::uint32_t style, int id)
{
    if (!child)
        return 0;
    // The order matters: SetParent needs top_ to find the list for a popup, and Create runs last
    // so that OnCreate and Relayout see the final style, parent and top element.
    child->id_ = id;
    child->top_ = top_;
    child->ModifyStyle(0, style);
    child->SetParent((style & uiStylePopup) ? nullptr : this);
    child->Create();
    return 1;
}

int CUiElement::RemoveChild(CUiElement* child)
{
    if (!child)
        return 0;
    // Only unlinks the child; it is not destroyed or deleted, and its own children stay with it.
    // The caller has to look after it from here on.
    std::erase(children_, child);
    CUiTopElement* top = child->top_;
    child->top_ = nullptr;
    child->parent_ = nullptr;
    // Balances the SetRedraw(true) made by Create, so a child that is added again starts from the
    // same lock count.
    child->SetRedraw(false);
    if (top)
        top->OnElementRemoved(child);
    return 1;
}

// Answers the index the child had, or -1 when it is not in this list, in which case nothing is
// touched.
int CUiElement::DestroyChild(CUiElement* child)
{
    auto found = std::find(children_.begin(), children_.end(), child);
    if (found == children_.end())
        return -1;
    // Taken now because Destroy and the erase below can leave the iterator invalid.
    const int index = int(found - children_.begin());
    child->Destroy();
    std::erase(children_, child);
    // The top element must forget its references to the child before the child is deleted. With a
    // top element the deletion is left to it; otherwise the child is deleted at once.
    if (top_) {
        top_->OnElementRemoved(child);
        top_->DeleteElement(child);
    } else
        delete child;
    return index;
}

// Capture and focus are dropped first if they are on this element or anywhere below it, while the
// parent links needed for that test are still intact.
void CUiElement::DestroyChildren()
{
    CUiElement* capture = GetCaptureElement();
    if (capture && (capture == this || capture->IsDescendantOf(this)))
        SetCapture(false);
    CUiElement* focus = GetFocusElement();
    if (focus && (focus == this || focus->IsDescendantOf(this)))
        SetFocus(false);
    std::vector<CUiElement*> children;
    // The list is emptied before any child is destroyed, so code that runs during the destruction
    // finds no half-destroyed children here and cannot disturb the loop.
    children.swap(children_);
    for (CUiElement* child : children) {
        // Read before Destroy, because Detach sets the child's top_ to null.
        CUiTopElement* top = child->top_;
        child->Destroy();
        if (top) {
            top->OnElementRemoved(child);
            top->DeleteElement(child);
        } else
            delete child;
    }
}

// One pixel for the border and two for an edge that is not flat, so 0 to 3 in all. Paint draws the
// frame to these widths, so the two have to change together.
int CUiElement::GetFrameWidth()
{
    return ((style_.value & uiStyleBorder) ? 1 : 0) + (GetEdge() != uiEdgeFlat ? 2 : 0);
}

CUiThemeFont* CUiElement::FindFont(const char* name)
{
    return top_ ? top_->FindFont(name) : nullptr;
}

void CUiElement::ReleaseFont(CUiThemeFont* font)
{
    if (top_)
        top_->ReleaseFont(font);
}

CUiImageResource* CUiElement::FindImage(const char* name)
{
    return top_ ? top_->FindImage(name) : nullptr;
}

void CUiElement::ReleaseImage(CUiImageResource* image)
{
    if (top_)
        top_->ReleaseImage(image);
}

CUiThemeElement* CUiElement::FindTheme(const char* name)
{
    return top_ ? top_->FindTheme(name) : nullptr;
}

void CUiElement::ReleaseTheme(CUiThemeElement* theme)
{
    if (top_)
        top_->ReleaseTheme(theme);
}

CUiElement* CUiElement::CreateControl(const char* tag)
{
    return top_ ? top_->CreateControl(tag) : nullptr;
}

int CUiElement::LoadAndRedraw(const char* path)
{
    Load(path);
    Invalidate();
    return 1;
}

void CUiElement::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText(std::string(), buffer, size);
}

// A percentage is resolved against the parent's current size at every call, so nothing has to be
// updated when the parent is resized. Without a parent the stored number is used as it is. The
// other three getters work the same way.
int CUiElement::GetX()
{
    return parent_ ? x_.Resolve(parent_->GetWidth()) : x_.value;
}

int CUiElement::GetY()
{
    return parent_ ? y_.Resolve(parent_->GetHeight()) : y_.value;
}

int CUiElement::GetWidth()
{
    return parent_ ? width_.Resolve(parent_->GetWidth()) : width_.value;
}

int CUiElement::GetHeight()
{
    return parent_ ? height_.Resolve(parent_->GetHeight()) : height_.value;
}

// In the element's own coordinates, where (0, 0) is the outer corner. The client area therefore
// starts at the frame width, not at zero.
RECT CUiElement::GetClientRect()
{
    return UiInflate({0, 0, GetWidth(), GetHeight()}, -GetFrameWidth());
}

// In the parent's coordinates. The origin says which point of the element x and y name. With x
// 100, y 50, width 40 and height 20, the centre origin gives {80, 40, 120, 60}, while the top
// right origin gives a left of 59 and a right of 99. The halves round down.
RECT CUiElement::GetRect()
{
    const int x = GetX(), y = GetY(), w = GetWidth(), h = GetHeight();
    const int hw = w >> 1, hh = h >> 1;
    int left = x, top = y;
    switch (origin_.value) {
    case uiOriginTopCenter:
        left = x - hw;
        break;
    case uiOriginTopRight:
        left = x - w - 1;
        break;
    case uiOriginRightCenter:
        left = x - w - 1;
        top = y - hh;
        break;
    case uiOriginBottomRight:
        left = x - w - 1;
        top = y - h - 1;
        break;
    case uiOriginBottomCenter:
        left = x - hw;
        top = y - h - 1;
        break;
    case uiOriginBottomLeft:
        top = y - h - 1;
        break;
    case uiOriginLeftCenter:
        top = y - hh;
        break;
    case uiOriginCenter:
        left = x - hw;
        top = y - hh;
        break;
    default:
        break;
    }
    return {left, top, left + w, top + h};
}

RECT CUiElement::GetClientRectInParent()
{
    return UiInflate(GetRect(), -GetFrameWidth());
}

// Maps the two corners rather than adding up offsets, so the result follows whatever MapPoints
// does between this element and the top.
RECT CUiElement::GetRectInTop()
{
    POINT corners[2] = {{0, 0}, {GetWidth(), GetHeight()}};
    MapPoints(this, nullptr, corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

RECT CUiElement::GetClientRectInTop()
{
    return UiInflate(GetRectInTop(), -GetFrameWidth());
}

void CUiElement::SetPosition(int x, int y, int width, int height)
{
    x_.value = x;
    y_.value = y;
    width_.value = width;
    height_.value = height;
    Relayout();
}

void CUiElement::SetRect(const RECT& rect)
{
    // A rectangle is in pixels: a percent flag left in place would read the
    // new pixel values as percentages (a dragged 50% element would jump).
    x_.percent = y_.percent = width_.percent = height_.percent = false;
    x_.value = rect.left;
    y_.value = rect.top;
    width_.value = rect.right - rect.left;
    height_.value = rect.bottom - rect.top;
    Relayout();
}

// Answers whether the element was visible before, also when nothing changes.
bool CUiElement::Show(bool visible, bool redraw)
{
    const bool wasVisible = IsVisible();
    // ModifyStyle answers the style from before the change, so equality with the current one means
    // the element was already in the wanted state and there is nothing to repaint.
    const std::uint32_t old = ModifyStyle(uiStyleHidden, visible ? 0 : uiStyleHidden);
    if (old == style_.value)
        return wasVisible;
    if (CUiElement* focus = GetFocusElement())
        if ((!visible && focus == this) || focus->IsDescendantOf(this))
            SetFocus(false);
    if (redraw && visible)
        Invalidate();
    else if (redraw && top_ && redrawLock_ == 0 && !(style_.value & uiStyleNoSurface)) {
        // A hidden element no longer invalidates itself, but the area it
        // covered must be repainted.
        const RECT area = GetRectInTop();
        top_->AddDirtyRect(area);
        if (IScreenObject* screen = top_->GetScreen())
            screen->InvalidateRect(&area);
    }
    return wasVisible;
}

// A counter and not a switch: each call with false adds a lock and each call with true takes one
// away, and the element draws itself only at 0. Answers the count from before the call.
int CUiElement::SetRedraw(bool on)
{
    const int old = redrawLock_;
    // Never below 0: an element created twice (a loaded element reopened as
    // a popup) must not need two locks before it stops drawing.
    redrawLock_ = on ? std::max(0, redrawLock_ - 1) : redrawLock_ + 1;
    return old;
}

int CUiElement::SetEdge(int edge, bool redraw)
{
    const int old = edge_.value;
    edge_.value = std::int16_t(edge);
    Relayout();
    if (redraw)
        Invalidate();
    return old;
}

int CUiElement::SetOrigin(int origin, bool redraw)
{
    const int old = origin_.value;
    origin_.value = std::int16_t(origin);
    if (redraw && old != origin)
        Invalidate();
    return old;
}

// Follows the convention that 0 with handled set means consumed and 1 means not consumed. The
// focus messages are only observed, so they carry on to the rest of the method; everything after
// the style test is dragging.
LRESULT CUiElement::OnMessage(UINT message, WPARAM, LPARAM lparam, bool& handled)
{
    if (message == WM_SETFOCUS)
        OnFocusChanged(this);
    else if (message == WM_KILLFOCUS)
        OnFocusChanged(nullptr);
    if (!(style_.value & uiStyleMoveable))
        return 1;
    switch (message) {
    case WM_LBUTTONDOWN: {
        POINT point = UiPointOf(lparam);
        // The pointer is tracked in the parent's coordinates because the element moves under it:
        // in its own coordinates the same pointer position would change with each step.
        MapPoints(this, parent_, &point, 1);
        dragAnchor_ = point;
        // With the capture, moves keep arriving when the pointer runs ahead of the element and
        // leaves its rectangle.
        SetCapture(true);
        style_.value |= uiStyleMoving;
        handled = true;
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!(style_.value & uiStyleMoving))
            return 1;
        POINT point = UiPointOf(lparam);
        MapPoints(this, parent_, &point, 1);
        // The limit holds the pointer, not the element, which may stick out of the parent. With a
        // client area from 0 to 200 the pointer is kept within 3 to 197.
        const RECT area = UiInflate(parent_ ? parent_->GetClientRect() : top_->GetClientRect(), -3);
        if (point.x < area.left)
            point.x = area.left;
        else if (point.x > area.right)
            point.x = area.right;
        if (point.y < area.top)
            point.y = area.top;
        else if (point.y > area.bottom)
            point.y = area.bottom;
        RECT rect = GetRect();
        // Moves by the distance since the last step: an anchor of (50, 50) and a pointer at (60,
        // 45) shift the rectangle by (10, -5). The anchor then takes the limited pointer, so the
        // next step starts from where the element really is.
        OffsetRect(&rect, point.x - dragAnchor_.x, point.y - dragAnchor_.y);
        SetRect(rect);
        dragAnchor_ = point;
        handled = true;
        return 0;
    }
    case WM_LBUTTONUP:
        SetCapture(false);
        handled = true;
        return 0;
    default:
        return 1;
    }
}

// Offers a message to the children first and to this element only if none of them handled it, so
// an unhandled message climbs back towards the root one level at a time.
LRESULT CUiElement::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    LRESULT result = 1;
    if (IsUiMouseMessage(message)) {
        const POINT point = UiPointOf(lparam);
        // Mouse points arrive in this element's coordinates, and one outside its size is turned
        // away without asking anybody.
        if (!UiPointInRect({0, 0, GetWidth(), GetHeight()}, point.x, point.y)) {
            handled = false;
            return 1;
        }
        // Children may be removed by what a message does; walk a copy.
        const std::vector<CUiElement*> children = children_;
        for (std::size_t i = children.size(); i-- > 0 && !handled;) {
            CUiElement* child = children[i];
            // A handler that ran earlier in this walk may have removed or deleted the child. The
            // pointer is only compared with the live list and must not be used before this test.
            if (std::find(children_.begin(), children_.end(), child) == children_.end())
                continue;
            if (!child->IsVisible() || !child->IsEnabled())
                continue;
            const RECT rect = child->GetRect();
            if (!UiPointInRect(rect, point.x, point.y))
                continue;
            // The point is shifted into the child's coordinates: (50, 30) over a child at (20, 10)
            // is passed on as (30, 20).
            result =
                child->RouteMessage(message, wparam, UiPackPoint(point.x - rect.left, point.y - rect.top), handled);
        }
    } else if (GoesToFocus(message)) {
        CUiElement* focus = GetFocusElement();
        if (focus && focus != this) {
            CUiElement* next = focus;
            // Climbs from the focus element to the direct child of this one, so every level on the
            // way takes part in the routing. If the focus is not below this element, the message
            // goes straight to the focus element.
            if (focus->IsDescendantOf(this))
                while (next->GetParent() != this)
                    next = next->GetParent();
            result = next->RouteMessage(message, wparam, lparam, handled);
        }
    }
    if (!handled)
        result = OnMessage(message, wparam, lparam, handled);
    return result;
}

// Ends a drag when the capture goes elsewhere: without the moving bit, WM_MOUSEMOVE no longer
// shifts the element.
void CUiElement::OnCaptureChanged(CUiElement* newCapture)
{
    if (newCapture != this)
        style_.value &= ~uiStyleMoving;
}

CUiNode* CUiElement::GetOwner()
{
    return top_;
}

CUiNode* CUiElement::CreateChild(const char* tag)
{
    // A tag known as a control gives a child with no extra style and id 0; other tags are left to
    // the base class.
    if (CUiElement* control = CreateControl(tag)) {
        AddChild(control, 0, 0);
        return control;
    }
    return CUiNode::CreateChild(tag);
}

// Searches depth first and starts with this element, so among equal names the first one in child
// order is found and deeper matches under an earlier child win over later siblings.
CUiNode* CUiElement::FindByName(const char* name)
{
    if (UiNameEquals(name_.c_str(), name))
        return this;
    for (CUiElement* child : children_)
        if (CUiNode* found = child->FindByName(name))
            return found;
    return nullptr;
}

void CUiElement::Create()
{
    // Takes away one redraw lock; Destroy and RemoveChild put it back. Layout comes after OnCreate
    // so that it includes what OnCreate adds.
    SetRedraw(true);
    OnCreate();
    Relayout();
}

void CUiElement::Destroy()
{
    // The lock comes first so that nothing is drawn while the children disappear. Detach comes
    // last because destroying the children still needs top_ for the capture and the focus.
    SetRedraw(false);
    DestroyChildren();
    Detach();
}

void CUiElement::Detach()
{
    // Everything in this block goes through top_, and the release functions do nothing without it,
    // so it has to run before the pointer is cleared below.
    if (top_) {
        if (HasCapture())
            SetCapture(false);
        if (top_->GetFocusElement() == this)
            SetFocus(false);
        if (font_)
            ReleaseFont(font_);
        for (ThemeOverride& entry : themeOverrides_)
            if (entry.theme)
                ReleaseTheme(entry.theme);
    }
    themeOverrides_.clear();
    font_ = nullptr;
    top_ = nullptr;
    parent_ = nullptr;
    ReleaseChildren();
}

bool CUiElement::IsOutsideDirtyRegion(CUiElement* element)
{
    // Without a top element the answer is true, which makes Paint skip the element.
    return top_ ? top_->IsOutsideDirtyRegion(element) : true;
}

// The face comes from the screen object, not from this element, so overrides that Paint has put in
// place apply to the children's parts as well. Answers 1 when there is no face for the index.
int CUiElement::DrawThemePart(IScreenObject* screen, int index, int part, int state, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(index);
    return theme ? theme->DrawPart(screen, part, state, &rect) : 1;
}

void CUiElement::DrawFocusFrame(IScreenObject* screen, const RECT& rect, UiColor color)
{
    // Every other pixel, so the frame reads on any face colour.
    for (int x = rect.left; x < rect.right; x += 2) {
        screen->SetPixel(x, rect.top, color);
        screen->SetPixel(x, rect.bottom - 1, color);
    }
    for (int y = rect.top; y < rect.bottom; y += 2) {
        screen->SetPixel(rect.left, y, color);
        screen->SetPixel(rect.right - 1, y, color);
    }
}

// The rectangle is relative to the current origin, but the clip is set in window coordinates: with
// the origin at (100, 50), {0, 0, 40, 20} becomes {100, 50, 140, 70}. The old clip is saved in the
// initialiser, before the new one replaces it, and comes back when the scope ends.
CUiClipScope::CUiClipScope(IScreenObject* screen, const RECT& rect) : screen_(screen), token_(screen->SaveClip())
{
    const POINT origin = screen->GetOrigin();
    const RECT clip{origin.x + rect.left, origin.y + rect.top, origin.x + rect.right, origin.y + rect.bottom};
    screen->SetClipRect(&clip);
}

CUiClipScope::~CUiClipScope()
{
    screen_->RestoreClip(token_);
}

// A disabled ancestor is enough, because its descendants cannot be reached by the mouse either.
// Only after the whole chain is enabled is HasDisabledLook asked.
bool CUiElement::LooksDisabled()
{
    for (CUiElement* element = this; element; element = element->parent_)
        if (!element->IsEnabled())
            return true;
    return HasDisabledLook();
}

void CUiElement::DrawTextInColor(IScreenObject* screen, const std::string& text, const RECT& rect, int dx, int dy,
                                 unsigned flags)
{
    // Disabled text takes the system's grey, as every other program shows it.
    const UiColor old = screen->SetTextColor(LooksDisabled() ? UiSystemColor(COLOR_GRAYTEXT) : GetTextColor());
    screen->DrawText(text.c_str(), int(text.size()), &rect, dx, dy, flags | uiTextTransparent | uiTextControl);
    screen->SetTextColor(old);
}

void CUiElement::Draw(IScreenObject* screen, const RECT& client)
{
    if (!(style_.value & uiStyleTransparent))
        DrawThemePart(screen, uiThemeWindow, 0, 0, client);
}

// The given rectangle is in the coordinates of the parent, whose origin the screen holds at this
// moment. What is changed on the screen here is put back before the method ends, so siblings do
// not inherit this element's theme, font, colour, clip or origin.
void CUiElement::Paint(IScreenObject* screen, const RECT& given)
{
    RECT rect = given;
    if (IsRectEmpty(&rect) || IsOutsideDirtyRegion(this))
        return;
    const RECT client = GetClientRect();
    std::vector<IUiThemeFace*> saved;
    saved.reserve(themeOverrides_.size());
    // Collects the faces that were active, in the order of the overrides, so that the loop at the
    // end can put back each one by the same index. The list of overrides must not change while the
    // element paints.
    for (const ThemeOverride& entry : themeOverrides_)
        saved.push_back(screen->SetThemeElement(entry.index, entry.theme));
    const POINT origin = screen->GetOrigin();
    // The origin moves to the outer corner, not the client corner: child rectangles are relative
    // to it, and Draw receives a client rectangle that is already inset by the frame.
    screen->SetOrigin(origin.x + rect.left, origin.y + rect.top, nullptr);
    const UiHandle oldFont = font_ ? screen->SelectFont(font_->GetHandle()) : 0;
    const UiColor oldColor = screen->SetTextColor(textColor_.value);
    const int token = screen->SaveClip();
    // The screen takes the clip in window coordinates: everything this
    // element and its children draw stays inside its rectangle.
    const RECT clip{origin.x + rect.left, origin.y + rect.top, origin.x + rect.right, origin.y + rect.bottom};
    screen->SetClipRect(&clip);
    // The lock holds back only this element's own drawing; its visible children are painted all
    // the same.
    if (redrawLock_ == 0)
        Draw(screen, client);
    // Walks a copy, so a change of the child list during painting does not upset the loop.
    const std::vector<CUiElement*> children = children_;
    for (CUiElement* child : children)
        if (child->IsVisible())
            child->Paint(screen, child->GetRect());
    screen->RestoreClip(token);
    screen->SetTextColor(oldColor);
    if (font_ && oldFont)
        screen->SelectFont(oldFont);
    for (std::size_t i = themeOverrides_.size(); i-- > 0;)
        screen->SetThemeElement(themeOverrides_[i].index, saved[i]);
    screen->SetOrigin(origin.x, origin.y, nullptr);
    // The frame comes after the children and after the origin is restored, so it lies on top of
    // them and uses the given rectangle in the parent's coordinates. The border takes the outer
    // pixel and the edge is drawn just inside it.
    if (style_.value & uiStyleBorder) {
        screen->FrameRect(&rect, 0);
        rect = UiInflate(rect, -1);
    }
    screen->DrawEdge(&rect, UINT(GetEdge()), BF_RECT);
}

// Expects a point in this element's coordinates that the caller has already found to be inside,
// since only the children's rectangles are tested here. Hidden and disabled elements are passed
// over together with everything below them.
CUiElement* CUiElement::HitTest(int x, int y)
{
    if (!IsVisible() || !IsEnabled())
        return nullptr;
    for (std::size_t i = children_.size(); i-- > 0;) {
        CUiElement* child = children_[i];
        if (!child->IsVisible() || !child->IsEnabled())
            continue;
        const RECT rect = child->GetRect();
        if (!UiPointInRect(rect, x, y))
            continue;
        if (CUiElement* hit = child->HitTest(x - rect.left, y - rect.top))
            return hit;
    }
    // An element without a surface can yield a hit on a child but never on itself, so the search
    // goes on with whatever lies behind it.
    return (style_.value & uiStyleNoSurface) ? nullptr : this;
}

// The font held before is released first, so at most one is held at a time; Detach releases the
// last one.
void CUiElement::SetFont(const char* name)
{
    if (font_)
        ReleaseFont(font_);
    font_ = FindFont(name);
}

int CUiElement::KillTimer(int id)
{
    return top_ ? top_->KillElementTimer(this, id) : 0;
}

int CUiElement::SetTimer(int id, UINT milliseconds)
{
    return top_ ? top_->SetElementTimer(this, id, milliseconds) : 0;
}

void CUiElement::DeleteElement(CUiElement* element)
{
    if (top_)
        top_->DeleteElement(element);
}

void CUiElement::ExecuteAction(const std::string& statementText)
{
    const UiStatement statement = ParseUiStatement(statementText);
    if (statement.names.empty())
        return;
    // The last name is the action and the names before it are a path to the target. With the names
    // "dlg", "list", "clear", "dlg" is looked up from the top element, "list" below it, and
    // "clear" is the action. A single name acts on this element.
    const std::string& action = statement.names.back();
    CUiElement* target = this;
    if (statement.names.size() > 1) {
        if (!top_)
            return;
        CUiNode* found = top_->FindByName(statement.names[0].c_str());
        for (std::size_t i = 1; found && i + 1 < statement.names.size(); ++i)
            found = found->FindByName(statement.names[i].c_str());
        target = dynamic_cast<CUiElement*>(found);
        // A path that leads nowhere, or to a node that is not an element, makes the whole
        // statement do nothing.
        if (!target)
            return;
    }
    const char* first = statement.arguments.empty() ? "" : statement.arguments[0].c_str();
    // Commit goes to the topmost ancestor of the element that runs the action; a target named in
    // the statement plays no part.
    if (UiNameEquals(action.c_str(), "commit"))
        GetTopmostAncestor()->Commit();
    else if (UiNameEquals(action.c_str(), "enddialog")) {
        if (top_)
            top_->PostMessage(kUiEndDialogMessage, 0, 0);
    } else if (UiNameEquals(action.c_str(), "clear")) {
        if (top_)
            top_->PostMessage(kUiClearMessage, 0, reinterpret_cast<LPARAM>(target));
    } else if (UiNameEquals(action.c_str(), "dialog")) {
        if (!statement.arguments.empty() && top_)
            top_->OpenDialogFile(first);
    } else if (UiNameEquals(action.c_str(), "showpage")) {
        if (statement.arguments.empty() || !top_)
            return;
        // The optional second argument is applied at once, so the transition is already set when
        // the posted message is dealt with.
        if (statement.arguments.size() > 1)
            target->SetAttribute("transition", statement.arguments[1].c_str());
        // The message is dealt with after this method has returned, when the parsed statement and
        // its strings are gone, so the page name travels as a copy of its own.
        top_->PostMessage(kUiShowPageMessage, reinterpret_cast<WPARAM>(UiDuplicateText(first)),
                          reinterpret_cast<LPARAM>(target));
    } else
        target->SetAttribute(action.c_str(), first);
}

} // namespace kinovane
