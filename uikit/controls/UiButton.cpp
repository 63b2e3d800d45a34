#include "UiButton.h"

#include "UiTopElement.h"

namespace kinovane {

namespace {

const UiEnumName kTextAlignNames[] = {{"left", uiTextLeft},     {"right", uiTextRight},
                                      {"top", uiTextTop},       {"bottom", uiTextBottom},
                                      {"hcenter", uiTextHCenter}, {"vcenter", uiTextVCenter}};

} // namespace

CUiButtonBase::CUiButtonBase()
{
    m_textColor.value = UiSystemColor(COLOR_BTNTEXT);
}

void CUiButtonBase::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Button", buffer, size);
}

bool CUiButtonBase::SetState(std::uint8_t mask, std::uint8_t value)
{
    const std::uint8_t old = m_state;
    const std::uint8_t state = std::uint8_t(value | (old & ~mask));
    if (state == old)
        return false;
    m_state = state;
    OnStateChanged(old, state);
    Invalidate();
    return true;
}

void CUiButtonBase::OnStateChanged(std::uint8_t oldState, std::uint8_t newState)
{
    const bool was = oldState & uiButtonPressed, is = newState & uiButtonPressed;
    if (!was && is)
        Notify(uiButtonPressedCode);
    else if (was && !is)
        Notify(uiButtonReleasedCode);
}

void CUiButtonBase::Notify(int code)
{
    if (!m_parent)
        return;
    bool handled = false;
    m_parent->OnMessage(WM_COMMAND, MAKEWPARAM(WORD(m_id), WORD(code)), reinterpret_cast<LPARAM>(this), handled);
}

bool CUiButtonBase::IsInside(LPARAM lparam)
{
    if (!m_top)
        return false;
    POINT point{short(LOWORD(lparam)), short(HIWORD(lparam))};
    MapPoints(this, nullptr, &point, 1);
    return m_top->HitTest(point.x, point.y) == this;
}

void CUiButtonBase::OnMouseEnter()
{
    SetState(uiButtonHot, uiButtonHot);
}

void CUiButtonBase::OnMouseLeave()
{
    SetState(uiButtonHot, 0);
}

void CUiButtonBase::OnCaptureChanged(CUiElement* newCapture)
{
    CUiElement::OnCaptureChanged(newCapture);
    if (newCapture != this)
    {
        m_tracking = false;
        SetState(uiButtonHot | uiButtonPressed, 0);
    }
}

LRESULT CUiButtonBase::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    switch (message)
    {
    case WM_KEYDOWN:
        if (wparam != VK_SPACE)
            break;
        SetState(uiButtonHot | uiButtonPressed, uiButtonHot | uiButtonPressed);
        handled = true;
        return 0;
    case WM_KEYUP:
        if (wparam != VK_SPACE)
            break;
        SetState(uiButtonHot | uiButtonPressed, 0);
        Notify(uiButtonClicked);
        OnClick();
        handled = true;
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
        if (message == WM_LBUTTONDBLCLK)
            OnDoubleClick();
        if (!IsInside(lparam))
            break;
        SetFocus(true);
        SetCapture(true);
        SetState(uiButtonHot | uiButtonPressed, uiButtonHot | uiButtonPressed);
        m_tracking = true;
        handled = true;
        return 0;
    case WM_MOUSEMOVE:
        if (m_tracking)
        {
            if (IsInside(lparam))
                SetState(uiButtonHot | uiButtonPressed, uiButtonHot | uiButtonPressed);
            else
                SetState(uiButtonPressed, 0);
        }
        break;
    case WM_LBUTTONUP:
        if (!m_tracking)
            break;
        if (IsInside(lparam))
        {
            Notify(uiButtonClicked);
            OnClick();
        }
        SetCapture(false);
        handled = true;
        return 0;
    default:
        break;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

int CUiButtonBase::ButtonThemeState() const
{
    if (m_state & uiButtonDisabledLook)
        return 3;
    if (m_state & uiButtonPressed)
        return 2;
    if (m_state & uiButtonHot)
        return 1;
    if (m_state & uiButtonDefaultLook)
        return 4;
    return 0;
}

void CUiButtonBase::Draw(IScreenObject* screen, const RECT& rect)
{
    if (m_style.value & uiStyleTransparent)
        return;
    DrawThemePart(screen, uiThemeButton, 0, ButtonThemeState(), rect);
}

CUiButton::CUiButton() : m_textAlign(kTextAlignNames, uiTextHCenter | uiTextVCenter) {}

std::span<const UiAttributeEntry<CUiButton>> CUiButton::AttributeTable()
{
    using B = CUiButton;
    static const UiAttributeEntry<B> table[] = {
        {"text", [](B& b) -> CUiValue* { return &b.m_text; }, nullptr},
        {"textalign", [](B& b) -> CUiValue* { return &b.m_textAlign; }, nullptr},
    };
    return table;
}

int CUiButton::SetAttribute(const char* name, const char* text)
{
    const int result = SetAttributeFromTable<CUiButton>(*this, AttributeTable(), name, text);
    return result == 1 ? CUiButtonBase::SetAttribute(name, text) : result;
}

int CUiButton::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    const int result = GetAttributeFromTable<CUiButton>(*this, AttributeTable(), name, buffer, size);
    return result == 1 ? CUiButtonBase::GetAttribute(name, buffer, size) : result;
}

unsigned CUiButton::SetTextAlign(unsigned align, bool redraw)
{
    const unsigned old = m_textAlign.value;
    m_textAlign.value = align;
    if (redraw && old != align)
        Invalidate();
    return old;
}

void CUiButton::GetText(char* buffer, std::size_t size)
{
    UiCopyText(m_text.value, buffer, size);
}

void CUiButton::SetText(const char* text, bool redraw)
{
    m_text.value = text ? text : "";
    if (redraw)
        Invalidate();
}

void CUiButton::Draw(IScreenObject* screen, const RECT& rect)
{
    CUiButtonBase::Draw(screen, rect);
    if (m_text.value.empty())
        return;
    const int shift = (m_state & uiButtonPressed) ? 1 : 0;
    DrawTextInColor(screen, m_text.value, rect, shift, shift, m_textAlign.value);
}

CUiCheckBox::CUiCheckBox()
{
    m_textAlign.value = uiTextLeft | uiTextVCenter;
}

void CUiCheckBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("CheckBox", buffer, size);
}

int CUiCheckBox::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "checked"))
        return m_checked.Parse(text);
    return CUiButton::SetAttribute(name, text);
}

int CUiCheckBox::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    if (UiNameEquals(name, "checked"))
        return m_checked.Format(buffer, size);
    return CUiButton::GetAttribute(name, buffer, size);
}

int CUiCheckBox::GetValueText(char* buffer, std::size_t size)
{
    return m_checked.Format(buffer, size);
}

bool CUiCheckBox::SetChecked(bool checked, bool redraw)
{
    const bool old = m_checked.value;
    m_checked.value = checked;
    if (redraw && old != checked)
        Invalidate();
    return old;
}

void CUiCheckBox::OnClick()
{
    m_checked.value = !m_checked.value;
    Invalidate();
    FireEvent("click");
}

int CUiCheckBox::ThemeIndex() const
{
    return uiThemeCheckBox;
}

void CUiCheckBox::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(ThemeIndex());
    if (!theme)
        return;
    if (!(m_style.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &rect);
    const RECT box{rect.left, rect.top, rect.left + (rect.bottom - rect.top), rect.bottom};
    const bool checked = m_checked.value;
    int state;
    if (m_state & uiButtonDisabledLook)
        state = checked ? 3 : 7;
    else if (m_state & uiButtonPressed)
        state = checked ? 2 : 6;
    else
        state = (checked ? 0 : 4) + ((m_state & uiButtonHot) ? 1 : 0);
    theme->DrawPart(screen, 1, state, &box);
    if (!m_text.value.empty())
    {
        const RECT area{box.right, rect.top, rect.right, rect.bottom};
        DrawTextInColor(screen, m_text.value, area, 3, 0, m_textAlign.value);
    }
}

void CUiRadioButton::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("RadioButton", buffer, size);
}

int CUiRadioButton::ThemeIndex() const
{
    return uiThemeRadioButton;
}

void CUiRadioButton::OnClick()
{
    if (m_parent)
    {
        char mine[64] = {};
        GetTypeName(mine, sizeof mine);
        for (int i = 0; i < m_parent->GetChildCount(); ++i)
        {
            CUiElement* sibling = m_parent->GetChild(i);
            char type[64] = {};
            sibling->GetTypeName(type, sizeof type);
            char checked[8] = {};
            if (!UiNameEquals(type, mine) || sibling->GetAttribute("checked", checked, sizeof checked) != 0 ||
                !UiNameEquals(checked, "true"))
                continue;
            sibling->SetAttribute("checked", "false");
            sibling->Invalidate();
        }
    }
    CUiCheckBox::OnClick();
}

} // namespace kinovane
