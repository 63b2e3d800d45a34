// The status bar with its panes and the tool bar with its buttons.
#pragma once

#include "UiElement.h"
#include "UiItemList.h"

#include <array>

namespace kinovane {

class CUiStatusBar;
class CUiToolBar;

// The text alignment names shared by panes, tabs and tool bars.
extern const std::span<const UiEnumName> kUiTextAlignNames;

// A pane of a status bar: a width, an optional image and a text.
class CUiStatusPane : public CUiNode {
public:
    explicit CUiStatusPane(CUiStatusBar* owner);
    // Releases its image through the bar.
    ~CUiStatusPane() override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

    virtual int GetValueText(char*, std::size_t) { return 1; }
    virtual void GetTypeName(char* buffer, std::size_t size);
    virtual int GetWidth() { return width_.value; }
    // Negative widths become 0.
    virtual void SetWidth(int width);
    virtual void Draw(IScreenObject* screen, bool separator, const RECT& rect);

    // A pane whose text was never set draws nothing of its own.
    void SetText(const char* text);
    CUiImageResource* GetImage() const { return image_; }

private:
    static std::span<const UiAttributeEntry<CUiStatusPane>> AttributeTable();
    CUiStatusBar* owner_;
    CUiImageResource* image_ = nullptr;
    CUiTextValue imageName_;
    CUiIntValue width_{50};
    CUiTextValue text_;
    bool hasText_ = false;
    CUiFlagsValue textAlign_;
};

// Owns its panes. A press fires "click" (a double press "doubleclick"); which
// pane was hit is left to HitTestPane.
class CUiStatusBar : public CUiElement {
public:
    CUiStatusBar() = default;
    // "statuspane" appends a pane the bar owns; other tags null.
    CUiNode* CreateChild(const char* tag) override;
    void DestroyChildren() override;
    int QueryFlagB(int) override { return 0; }
    int QueryFlagC(int) override { return 0; }
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    // Deletes every pane.
    virtual void RemoveAllPanes();
    // The pane at a client point, or -1 (also when another element covers it).
    virtual int HitTestPane(int x, int y);
    using CUiElement::HitTest;

    int GetPaneCount() const { return panes_.Count(); }
    // Null out of range; the bar keeps ownership.
    CUiStatusPane* GetPane(int index) const;
    // The rectangle of every pane inside `client`, in pane order.
    std::vector<RECT> PaneRects(const RECT& client);

private:
    static std::span<const UiAttributeEntry<CUiStatusBar>> AttributeTable();
    CUiBoolValue rightAlign_{false};
    CUiItemList<CUiStatusPane> panes_;
};

// A button of a tool bar: push, check, check-group member, separator or
// drop-down, with three images, a text, an id, a tip and a description.
class CUiToolBarButton : public CUiNode {
public:
    enum eStyle : int { styleButton = 0, styleCheck = 1, styleCheckGroup = 2, styleSeparator = 3, styleDropDown = 4 };
    enum eState : unsigned { stateNormal = 0, stateChecked = 1, stateDisabled = 2 };
    enum eImage : int { imageNormal, imageHot, imageDisabled, imageCount };

    explicit CUiToolBarButton(CUiToolBar* owner);
    // Releases its three images through the tool bar.
    ~CUiToolBarButton() override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

    virtual int GetValueText(char*, std::size_t) { return 1; }
    virtual void GetTypeName(char* buffer, std::size_t size);
    // The first font up the tool bar's chain of parents, or null.
    virtual CUiThemeFont* GetFont();
    virtual unsigned GetId() { return unsigned(id_.value); }
    virtual unsigned SetId(unsigned id);
    virtual int GetStyle() { return style_.value; }
    virtual int SetStyle(int style);
    virtual unsigned TestState(unsigned mask) { return state_.value & mask; }
    // eState bits; answers whether they changed. No redraw, no notification.
    virtual bool SetState(unsigned mask, unsigned value);
    virtual bool IsChecked() { return (state_.value & stateChecked) != 0; }
    virtual bool IsEnabled() { return (state_.value & stateDisabled) == 0; }
    virtual bool SetChecked(bool checked) { return SetState(stateChecked, checked ? stateChecked : 0); }
    virtual bool SetDisabled(bool disabled) { return SetState(stateDisabled, disabled ? stateDisabled : 0); }
    // The set size, or (-1) one measured from the image and the text; a
    // separator is always 8. The setters answer the old value.
    virtual int GetWidth(IScreenObject* screen);
    virtual int SetWidth(int width);
    virtual int GetHeight();
    virtual int SetHeight(int height);
    virtual void GetText(char* buffer, std::size_t size) { UiCopyText(text_.value, buffer, size); }
    virtual void SetText(const char* text) { text_.value = text ? text : ""; }
    virtual void GetTip(char* buffer, std::size_t size) { UiCopyText(tip_.value, buffer, size); }
    virtual void SetTip(const char* text) { tip_.value = text ? text : ""; }
    virtual void GetDesc(char* buffer, std::size_t size) { UiCopyText(desc_.value, buffer, size); }
    virtual void SetDesc(const char* text) { desc_.value = text ? text : ""; }
    virtual CUiImageResource* GetImage(int index);
    // Stores the image as given and answers the previous one, whose reference
    // the caller now releases.
    virtual CUiImageResource* SetImage(int index, CUiImageResource* image);
    virtual void Draw(IScreenObject* screen, IUiThemeFace* theme, int kind, unsigned textAlign, const RECT& rect);

private:
    static std::span<const UiAttributeEntry<CUiToolBarButton>> AttributeTable();
    void ResolveImage(int index);
    CUiToolBar* owner_;
    CUiIntValue id_{0, true};
    CUiTextValue text_, tip_, desc_;
    CUiIntValue width_{-1}, height_{-1};
    CUiEnumValue style_;
    CUiFlagsValue state_;
    std::array<CUiImageResource*, imageCount> images_{};
    std::array<CUiTextValue, imageCount> imageNames_;
};

// Owns its buttons. A release over the pressed button toggles a check button,
// checks a group member (unchecking the adjacent members), sends UIM_NOTIFY
// and fires "dropdown" for a drop-down; then, for every style, sends
// UIM_COMMAND (wParam the index, lParam the bar) to the parent and fires
// "click". Disabled buttons and separators are not exempt.
class CUiToolBar : public CUiElement {
public:
    CUiToolBar();
    // "toolbutton" appends a button the bar owns; other tags null.
    CUiNode* CreateChild(const char* tag) override;
    void DestroyChildren() override;
    int QueryFlagB(int) override { return 0; }
    int QueryFlagC(int) override { return 0; }
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCaptureChanged(CUiElement* newCapture) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual int GetDir() { return dir_.value; }
    virtual int SetDir(int dir, bool redraw);
    virtual unsigned GetTextAlign() { return textAlign_.value; }
    virtual unsigned SetTextAlign(unsigned flags, bool redraw);
    // The button at a client point, or -1 (also when another element covers it).
    virtual int HitTestButton(int x, int y);
    // The first button with the id, or -1.
    virtual int FindButtonById(unsigned id);
    virtual int GetHot() { return hot_; }
    // The highlighted button and its look (1 hot, 2 pressed); a new index
    // sends UIM_HOTCHANGE to the parent. Answers the old index.
    virtual int SetHot(int index, int state);
    // The button operations follow CUiItemList's range rule: an index out of
    // range finds nothing (null, -1) and changes nothing (0).
    virtual int GetButtonCount() { return buttons_.Count(); }
    virtual CUiToolBarButton* GetButton(int index);
    // Takes the button in at index (appended outside 0..count); 0 for a null
    // button. Clears the hot button.
    virtual int InsertButton(CUiToolBarButton* button, int index);
    // Deletes the button; clears the hot button. 1 when one was deleted.
    virtual int DeleteButton(int index);
    // Deletes every button and ends hot tracking.
    virtual int DeleteAllButtons();
    // Moves the button at `from` before the one now at `to` (to the end when
    // `to` is out of range); 0 when `from` is out of range.
    virtual int MoveButton(int from, int to);
    virtual int FindButton(CUiToolBarButton* button);
    // Client coordinates; 0 and an empty rectangle out of range.
    virtual int GetButtonRect(int index, RECT* rect);

    int GetHotState() const { return hotState_; }
    bool IsTracking() const { return tracking_; }

private:
    static std::span<const UiAttributeEntry<CUiToolBar>> AttributeTable();
    std::vector<RECT> ButtonRects(const RECT& client);
    // To the parent's handler; a tool bar without a parent tells nobody.
    void Notify(UINT message, int index);
    int hot_ = -1;
    int hotState_ = 0;
    bool tracking_ = false;
    CUiEnumValue dir_;
    CUiFlagsValue textAlign_;
    CUiItemList<CUiToolBarButton> buttons_;
};

} // namespace kinovane
