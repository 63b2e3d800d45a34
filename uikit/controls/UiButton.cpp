/*
 * Turns keyboard, mouse and capture messages into hot and pressed state bits, and completed
 * presses into clicks. State changes go through SetState, which tells the parent about presses and
 * releases and asks for a repaint. A click is first reported to the parent as WM_COMMAND and then
 * handed to OnClick, which the check box uses to toggle and the radio button to clear its siblings
 * first. A mouse press holds the capture until release, and OnCaptureChanged is where tracking
 * ends, whether by a release or because another element took over.
 */
#include "UiButton.h"
#include "UiMessages.h"

#include "UiTopElement.h"

namespace kinovane {

namespace {

const UiEnumName kTextAlignNames[] = {{"left", uiTextLeft},     {"right", uiTextRight},     {"top", uiTextTop},
                                      {"bottom", uiTextBottom}, {"hcenter", uiTextHCenter}, {"vcenter", uiTextVCenter}};

} // namespace

CUiButtonBase::CUiButtonBase()
{
    textColor_.value = UiSystemColor(COLOR_BTNTEXT);
}

void CUiButtonBase::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Button", buffer, size);
}

// Replaces the bits under the mask and keeps the rest: old 001 with mask 011 and value 010 gives
// 010. An unchanged state returns early, so repeated mouse moves or key repeats cause no second
// notice and no repaint.
bool CUiButtonBase::SetState(std::uint8_t mask, std::uint8_t value)
{
    const std::uint8_t old = state_;
    const std::uint8_t state = std::uint8_t(value | (old & ~mask));
    if (state == old)
        return false;
    state_ = state;
    OnStateChanged(old, state);
    Invalidate();
    return true;
}

// Only a change of the pressed bit is reported; hot changes just repaint. The new state is already
// stored when this runs.
void CUiButtonBase::OnStateChanged(std::uint8_t oldState, std::uint8_t newState)
{
    const bool was = oldState & uiButtonPressed, is = newState & uiButtonPressed;
    if (!was && is)
        Notify(uiButtonPressedCode);
    else if (was && !is)
        Notify(uiButtonReleasedCode);
}

// The id shares wParam with the code and is cut to 16 bits, so 70000 would arrive as 4464. The
// parent can tell buttons apart by the pointer in lParam. Whether the parent handled the message
// is ignored.
void CUiButtonBase::Notify(int code)
{
    if (!parent_)
        return;
    bool handled = false;
    parent_->OnMessage(WM_COMMAND, MAKEWPARAM(WORD(id_), WORD(code)), reinterpret_cast<LPARAM>(this), handled);
}

// Asks the top element what lies under the point instead of testing the button's own rectangle, so
// a spot covered by another element counts as outside.
bool CUiButtonBase::IsInside(LPARAM lparam)
{
    if (!top_)
        return false;
    POINT point = UiPointOf(lparam);
    MapPoints(this, nullptr, &point, 1);
    return top_->HitTest(point.x, point.y) == this;
}

void CUiButtonBase::OnMouseEnter()
{
    SetState(uiButtonHot, uiButtonHot);
}

void CUiButtonBase::OnMouseLeave()
{
    SetState(uiButtonHot, 0);
}

// Losing the capture in mid-press drops the pressed look, which sends the released notice but no
// click.
void CUiButtonBase::OnCaptureChanged(CUiElement* newCapture)
{
    CUiElement::OnCaptureChanged(newCapture);
    if (newCapture != this) {
        tracking_ = false;
        SetState(uiButtonHot | uiButtonPressed, 0);
    }
}

LRESULT CUiButtonBase::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    switch (message) {
    case WM_KEYDOWN:
        if (wparam != VK_SPACE)
            break;
        SetState(uiButtonHot | uiButtonPressed, uiButtonHot | uiButtonPressed);
        handled = true;
        return 0;
    case WM_KEYUP:
        if (wparam != VK_SPACE)
            break;
        // The state is reset before the click, so with the keyboard the parent hears released
        // before clicked. With the mouse the click comes first, as the state is still pressed
        // then.
        SetState(uiButtonHot | uiButtonPressed, 0);
        Notify(uiButtonClicked);
        OnClick();
        handled = true;
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
        // A double click runs its hook and then counts as a normal press, so the release that
        // follows gives a second click.
        if (message == WM_LBUTTONDBLCLK)
            OnDoubleClick();
        if (!IsInside(lparam))
            break;
        SetFocus(true);
        SetCapture(true);
        SetState(uiButtonHot | uiButtonPressed, uiButtonHot | uiButtonPressed);
        tracking_ = true;
        handled = true;
        return 0;
    case WM_MOUSEMOVE:
        // Dragging off clears only the pressed bit and keeps tracking, so coming back presses the
        // button again.
        if (tracking_) {
            if (IsInside(lparam))
                SetState(uiButtonHot | uiButtonPressed, uiButtonHot | uiButtonPressed);
            else
                SetState(uiButtonPressed, 0);
        }
        break;
    case WM_LBUTTONUP:
        // A release counts only if the press began on this button, and it clicks only if the
        // pointer is still over it.
        if (!tracking_)
            break;
        if (IsInside(lparam)) {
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

// The order of the tests is the precedence: a button that is both hot and pressed gives 2, and a
// disabled look beats both.
int CUiButtonBase::ButtonThemeState()
{
    if (LooksDisabled())
        return 3;
    if (state_ & uiButtonPressed)
        return 2;
    if (state_ & uiButtonHot)
        return 1;
    if (state_ & uiButtonDefaultLook)
        return 4;
    return 0;
}

void CUiButtonBase::Draw(IScreenObject* screen, const RECT& rect)
{
    if (style_.value & uiStyleTransparent)
        return;
    DrawThemePart(screen, uiThemeButton, 0, ButtonThemeState(), rect);
}

CUiButton::CUiButton() : textAlign_(kTextAlignNames, uiTextHCenter | uiTextVCenter) {}

std::span<const UiAttributeEntry<CUiButton>> CUiButton::AttributeTable()
{
    using B = CUiButton;
    // Built once and shared by all buttons; each entry picks the member out of the instance it is
    // given. Names not listed here go on to the base class.
    static const UiAttributeEntry<B> table[] = {
        {"text", [](B& b) -> CUiValue* { return &b.text_; }, nullptr},
        {"textalign", [](B& b) -> CUiValue* { return &b.textAlign_; }, nullptr},
    };
    return table;
}

int CUiButton::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiButton, CUiButtonBase>(*this, AttributeTable(), name, text);
}

int CUiButton::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiButton, CUiButtonBase>(*this, AttributeTable(), name, buffer, size);
}

unsigned CUiButton::SetTextAlign(unsigned align, bool redraw)
{
    const unsigned old = textAlign_.value;
    textAlign_.value = align;
    if (redraw && old != align)
        Invalidate();
    return old;
}

void CUiButton::GetText(char* buffer, std::size_t size)
{
    UiCopyText(text_.value, buffer, size);
}

void CUiButton::SetText(const char* text, bool redraw)
{
    text_.value = text ? text : "";
    if (redraw)
        Invalidate();
}

void CUiButton::Draw(IScreenObject* screen, const RECT& rect)
{
    CUiButtonBase::Draw(screen, rect);
    // Without text there is no focus frame either.
    if (text_.value.empty())
        return;
    // Text moves one pixel right and down while pressed.
    const int shift = (state_ & uiButtonPressed) ? 1 : 0;
    DrawTextInColor(screen, text_.value, rect, shift, shift, textAlign_.value);
    if (HasFocus())
        DrawFocusFrame(screen, UiInflate(rect, -3), GetTextColor());
}

CUiCheckBox::CUiCheckBox()
{
    textAlign_.value = uiTextLeft | uiTextVCenter;
}

void CUiCheckBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("CheckBox", buffer, size);
}

int CUiCheckBox::SetAttribute(const char* name, const char* text)
{
    if (UiNameEquals(name, "checked"))
        return checked_.Parse(text);
    return CUiButton::SetAttribute(name, text);
}

int CUiCheckBox::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    if (UiNameEquals(name, "checked"))
        return checked_.Format(buffer, size);
    return CUiButton::GetAttribute(name, buffer, size);
}

int CUiCheckBox::GetValueText(char* buffer, std::size_t size)
{
    return checked_.Format(buffer, size);
}

// Unlike a click this fires no event, and a radio button's siblings keep their checks.
bool CUiCheckBox::SetChecked(bool checked, bool redraw)
{
    const bool old = checked_.value;
    checked_.value = checked;
    if (redraw && old != checked)
        Invalidate();
    return old;
}

// Toggles before firing, so a handler that reads the value sees the new one.
void CUiCheckBox::OnClick()
{
    checked_.value = !checked_.value;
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
    if (!(style_.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &rect);
    // The box is a square as wide as the control is high: a rect from left 10 with height 16 gives
    // a box from 10 to 26, and the text gets the rest.
    const RECT box{rect.left, rect.top, rect.left + (rect.bottom - rect.top), rect.bottom};
    const bool checked = checked_.value;
    // Checked looks are 0 to 3 and unchecked ones 4 to 7, each in the order normal, hot, pressed,
    // disabled. An unchecked hot box is therefore 4 + 1 = 5.
    int state;
    if (LooksDisabled())
        state = checked ? 3 : 7;
    else if (state_ & uiButtonPressed)
        state = checked ? 2 : 6;
    else
        state = (checked ? 0 : 4) + ((state_ & uiButtonHot) ? 1 : 0);
    theme->DrawPart(screen, 1, state, &box);
    if (!text_.value.empty()) {
        const RECT area{box.right, rect.top, rect.right, rect.bottom};
        DrawTextInColor(screen, text_.value, area, 3, 0, textAlign_.value);
        if (HasFocus())
            DrawFocusFrame(screen, area, GetTextColor());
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

// The group is every child of the same parent with the same type name, wherever it stands among
// the children. The loop also visits this button: if it was already checked it is cleared here,
// and the toggle in the base class then checks it again. Skipping itself would let a click uncheck
// the chosen button.
void CUiRadioButton::OnClick()
{
    if (parent_) {
        char mine[64] = {};
        GetTypeName(mine, sizeof mine);
        for (int i = 0; i < parent_->GetChildCount(); ++i) {
            CUiElement* sibling = parent_->GetChild(i);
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
