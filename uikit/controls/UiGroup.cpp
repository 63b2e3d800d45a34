#include "UiGroup.h"

#include "UiControlParts.h"

namespace kinovane {

CUiGroup::CUiGroup()
{
    m_style.value = uiStyleTransparent | uiStyleNoSurface;
}

void CUiGroup::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Group", buffer, size);
}

int CUiGroup::GetX()
{
    return m_parent ? m_parent->GetRect().left : 0;
}

int CUiGroup::GetY()
{
    return m_parent ? m_parent->GetRect().top : 0;
}

int CUiGroup::GetWidth()
{
    if (!m_parent)
        return 0;
    const RECT rect = m_parent->GetRect();
    return rect.right - rect.left;
}

int CUiGroup::GetHeight()
{
    if (!m_parent)
        return 0;
    const RECT rect = m_parent->GetRect();
    return rect.bottom - rect.top;
}

CUiRef::CUiRef()
{
    m_style.value = uiStyleTransparent | uiStyleNoSurface;
}

void CUiRef::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Ref", buffer, size);
}

int CUiRef::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "link"))
        return m_link.Parse(text);
    return CUiElement::SetAttribute(name, text);
}

int CUiRef::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    if (UiNameEquals(name, "link"))
        return m_link.Format(buffer, size);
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
    static const UiAttributeEntry<D> table[] = {
        {"modal", [](D& d) -> CUiValue* { return &d.m_modal; }, nullptr},
        {"center", [](D& d) -> CUiValue* { return &d.m_center; }, nullptr},
        {"showcaption", [](D& d) -> CUiValue* { return &d.m_showCaption; }, nullptr},
        {"caption", [](D& d) -> CUiValue* { return &d.m_caption; }, nullptr},
    };
    return table;
}

int CUiDialogBox::SetAttribute(const char* name, const char* text)
{
    const int result = SetAttributeFromTable<CUiDialogBox>(*this, AttributeTable(), name, text);
    return result == 1 ? CUiElement::SetAttribute(name, text) : result;
}

int CUiDialogBox::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    const int result = GetAttributeFromTable<CUiDialogBox>(*this, AttributeTable(), name, buffer, size);
    return result == 1 ? CUiElement::GetAttribute(name, buffer, size) : result;
}

void CUiDialogBox::Draw(IScreenObject* screen, const RECT& given)
{
    IUiThemeFace* window = screen->GetThemeElement(uiThemeWindow);
    if (!window)
        return;
    RECT rect = given;
    if (screen->GetThemeElement(uiThemeEdge))
    {
        const int stored = m_edge.value;
        const int state = stored == uiEdgeRaised ? 1 : stored == uiEdgeSunken ? 2 : 0;
        DrawUiEdgeParts(screen, uiEdgeSideAll, state, given, &rect);
    }
    if (m_showCaption.value)
    {
        const RECT strip{rect.left, rect.top, rect.right, rect.top + kCaptionHeight};
        window->DrawPart(screen, 1, m_captionState, &strip);
        if (!m_caption.value.empty())
            screen->DrawText(m_caption.value.c_str(), int(m_caption.value.size()), &strip, 4, 0,
                             uiTextLeft | uiTextVCenter | uiTextTransparent | uiTextControl);
        rect.top = strip.bottom;
    }
    if (!(m_style.value & uiStyleTransparent))
        window->DrawPart(screen, 0, 0, &rect);
}

void CUiDialogBox::SetCaptionState(int state)
{
    if (state == m_captionState)
        return;
    m_captionState = state;
    RECT strip = GetClientRect();
    strip.bottom = strip.top + kCaptionHeight;
    InvalidateRect(&strip);
}

} // namespace kinovane
