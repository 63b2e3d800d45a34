// Push controls: the shared press-and-click cycle, the push button, the check
// box and the radio button.
#pragma once

#include "UiElement.h"

namespace kinovane {

enum eUiButtonState : std::uint8_t {
    uiButtonHot = 0x1,
    uiButtonPressed = 0x2,
    uiButtonDisabledLook = 0x4,
    uiButtonDefaultLook = 0x8,
};

// Notification codes of command messages (0x111) to the parent.
enum eUiButtonCode : int {
    uiButtonClicked = 0,
    uiButtonPressedCode = 2,
    uiButtonReleasedCode = 3,
};

// Turns mouse and space-bar input into hot, pressed and click, and tells the
// parent with command messages.
class CUiButtonBase : public CUiElement {
public:
    CUiButtonBase();

    // Called by SetState on every change; the base sends the pressed and
    // released commands to the parent.
    virtual void OnStateChanged(std::uint8_t oldState, std::uint8_t newState);
    std::uint8_t TestState(std::uint8_t mask) const { return state_ & mask; }
    // new = value | (old & ~mask); answers whether it changed, and on a change
    // calls OnStateChanged and invalidates.
    bool SetState(std::uint8_t mask, std::uint8_t value);
    bool IsTracking() const { return tracking_; }

    void GetTypeName(char* buffer, std::size_t size) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnCaptureChanged(CUiElement* newCapture) override;
    // Space down presses, space up clicks (even without a press before it); a
    // left press captures and a release over the button clicks: the click
    // sends uiButtonClicked to the parent, then OnClick.
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    bool HasDisabledLook() override { return (state_ & uiButtonDisabledLook) != 0; }

protected:
    // Sends a command message with `code` to the parent, if there is one.
    void Notify(int code);
    // Whether the point (own coordinates) hits this very button.
    bool IsInside(LPARAM lparam);
    // The theme state for the button states.
    int ButtonThemeState();

    bool tracking_ = false;
    std::uint8_t state_ = 0;
};

class CUiButton : public CUiButtonBase {
public:
    CUiButton();
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual unsigned GetTextAlign() { return textAlign_.value; }
    // eUiTextFlags; answers the old alignment.
    virtual unsigned SetTextAlign(unsigned align, bool redraw);
    // Cut to the buffer and terminated.
    virtual void GetText(char* buffer, std::size_t size);
    // Null clears the text.
    virtual void SetText(const char* text, bool redraw);

protected:
    static std::span<const UiAttributeEntry<CUiButton>> AttributeTable();
    CUiTextValue text_;
    CUiFlagsValue textAlign_;
};

class CUiCheckBox : public CUiButton {
public:
    CUiCheckBox();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    int GetValueText(char* buffer, std::size_t size) override;
    // Toggles the check and fires "click".
    void OnClick() override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual bool GetChecked() { return checked_.value; }
    // Answers the old state; fires no event.
    virtual bool SetChecked(bool checked, bool redraw);

protected:
    virtual int ThemeIndex() const;
    CUiBoolValue checked_{false};
};

// Unchecks its checked siblings of the same type when clicked; a click always
// leaves it checked.
class CUiRadioButton : public CUiCheckBox {
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void OnClick() override;

protected:
    int ThemeIndex() const override;
};

} // namespace kinovane
