/*
 * Gives three container elements their geometry, attributes and painting. The group stores no
 * rectangle and derives its position and size from its parent at each call, while the reference
 * adds a single attribute to those of the base element. The dialog box paints from the outside in:
 * edge, caption strip, then body, each step shrinking the rectangle left for the next. Its caption
 * state is kept between paints, and a change invalidates the strip.
 */
#include "UiGroup.h"

#include "UiControlParts.h"

namespace kinovane {

CUiGroup::CUiGroup()
{
    // Assigns the whole value, so flags set by the base constructor are replaced, not added to.
    style_.value = uiStyleTransparent | uiStyleNoSurface;
}

void CUiGroup::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Group", buffer, size);
}

// Read from the parent on demand, so a parent that moves needs no call to update the group.
int CUiGroup::GetX()
{
    return parent_ ? parent_->GetRect().left : 0;
}

int CUiGroup::GetY()
{
    return parent_ ? parent_->GetRect().top : 0;
}

int CUiGroup::GetWidth()
{
    if (!parent_)
        return 0;
    // One copy supplies both edges, so the width comes from a single state of the parent.
    const RECT rect = parent_->GetRect();
    return rect.right - rect.left;
}

int CUiGroup::GetHeight()
{
    if (!parent_)
        return 0;
    const RECT rect = parent_->GetRect();
    return rect.bottom - rect.top;
}

CUiRef::CUiRef()
{
    style_.value = uiStyleTransparent | uiStyleNoSurface;
}

void CUiRef::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Ref", buffer, size);
}

int CUiRef::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "link"))
        return link_.Parse(text);
    return CUiElement::SetAttribute(name, text);
}

int CUiRef::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    if (UiNameEquals(name, "link"))
        return link_.Format(buffer, size);
    return CUiElement::GetAttribute(name, buffer, size);
}

CUiDialogBox::CUiDialogBox() = default;

void CUiDialogBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("DialogBox", buffer, size);
}

std::span<const UiAttributeEntry<CUiDialogBox>> CUiDialogBox::AttributeTable()
{
    using D = CUiDialogBox;
    // Each row pairs an attribute name with the member that holds its value. The last column can
    // hold a function to run on a change; none is needed here.
    static const UiAttributeEntry<D> table[] = {
        {"modal", [](D& d) -> CUiValue* { return &d.modal_; }, nullptr},
        {"center", [](D& d) -> CUiValue* { return &d.center_; }, nullptr},
        {"showcaption", [](D& d) -> CUiValue* { return &d.showCaption_; }, nullptr},
        {"caption", [](D& d) -> CUiValue* { return &d.caption_; }, nullptr},
    };
    return table;
}

int CUiDialogBox::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiDialogBox, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiDialogBox::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiDialogBox, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

void CUiDialogBox::Draw(IScreenObject* screen, const RECT& given)
{
    // Without the window theme nothing is painted, not even the edge.
    IUiThemeFace* window = screen->GetThemeElement(uiThemeWindow);
    if (!window)
        return;
    RECT rect = given;
    if (screen->GetThemeElement(uiThemeEdge)) {
        // Reads the stored edge directly because GetEdge() answers uiEdgeFlat for a dialog
        // whatever was set. Raised becomes state 1, sunken 2 and anything else 0.
        const int stored = edge_.value;
        const int state = stored == uiEdgeRaised ? 1 : stored == uiEdgeSunken ? 2 : 0;
        // Passes `rect` to be narrowed to the inside of the edge; without an edge theme it stays
        // the full given rectangle.
        DrawUiEdgeParts(screen, uiEdgeSideAll, state, given, &rect);
    }
    if (showCaption_.value) {
        const RECT strip{rect.left, rect.top, rect.right, rect.top + kCaptionHeight};
        window->DrawPart(screen, 1, captionState_, &strip);
        if (!caption_.value.empty())
            screen->DrawText(caption_.value.c_str(), int(caption_.value.size()), &strip, 4, 0,
                             uiTextLeft | uiTextVCenter | uiTextTransparent | uiTextControl);
        // The body starts below the caption: a strip from 2 to 21 leaves the body 21 as its top.
        rect.top = strip.bottom;
    }
    // The transparent style leaves out only the body; edge and caption are painted regardless.
    if (!(style_.value & uiStyleTransparent))
        window->DrawPart(screen, 0, 0, &rect);
}

void CUiDialogBox::SetCaptionState(int state)
{
    // An unchanged state returns early and costs no repaint.
    if (state == captionState_)
        return;
    captionState_ = state;
    RECT strip = GetClientRect();
    strip.bottom = strip.top + kCaptionHeight;
    InvalidateRect(&strip);
}

} // namespace kinovane
