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

    virtual void OnStateChanged(std::uint8_t oldState, std::uint8_t newState);
    std::uint8_t TestState(std::uint8_t mask) const { return state_ & mask; }
    // new = value | (old & ~mask); answers whether it changed.
    bool SetState(std::uint8_t mask, std::uint8_t value);
    bool IsTracking() const { return tracking_; }

    void GetTypeName(char* buffer, std::size_t size) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnCaptureChanged(CUiElement* newCapture) override;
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
    virtual unsigned SetTextAlign(unsigned align, bool redraw);
    virtual void GetText(char* buffer, std::size_t size);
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
    void OnClick() override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual bool GetChecked() { return checked_.value; }
    virtual bool SetChecked(bool checked, bool redraw);

protected:
    virtual int ThemeIndex() const;
    CUiBoolValue checked_{false};
};

// Unchecks its checked siblings of the same type when clicked.
class CUiRadioButton : public CUiCheckBox {
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void OnClick() override;

protected:
    int ThemeIndex() const override;
};

} // namespace kinovane
