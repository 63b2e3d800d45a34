// The scroll bar (arrows, pages and thumb as button-like parts), the markup
// control "scrollbar", and the scroll view that embeds a pair of bars.
#pragma once

#include "UiButton.h"

namespace kinovane {

// Internal messages from the thumb to its bar, named as the system names its
// own window messages.
enum : UINT {
    UIM_THUMBMOVE = 0x1400,
    UIM_THUMBDOWN = 0x1401,
    UIM_THUMBUP = 0x1402,
};

// Timer of a held arrow or page before it starts repeating.
inline constexpr int kUiScrollDelayTimer = 258;

// The scrolling face of a bar.
// Positions are in units of the bar's range; the position stays within
// [min, max - page]. Not owned by whoever reads it from a scroll message.
class IUiScroll {
public:
    virtual int GetVertical() = 0;
    // Answers the old orientation (0 horizontal); does not relayout.
    virtual int SetVertical(int vertical) = 0;
    virtual int GetPos() = 0;
    // Clamps, and when the position changes relays out and calls the parent's
    // OnScroll(vertical, new, old). Answers the new position.
    virtual int SetPos(int pos, bool redraw) = 0;
    virtual int GetMin() = 0;
    virtual int GetMax() = 0;
    // Range between a and b in either order; the page is extent / unit (at least
    // 1, unit at least 1). Re-clamps the position and answers it; a change of
    // visibility relays out the parent.
    virtual int SetRange(int a, int b, int unit, int extent, bool redraw) = 0;
    virtual int ScrollBy(int delta, bool redraw) = 0;
    // An SB_ code in the low word: line and page steps, or a thumb position
    // stored by a drag. Answers the new position.
    virtual int Scroll(WPARAM code) = 0;
    // Non-zero when the bar takes room from its view while shown.
    virtual int ReservesSpace() = 0;
    // Pixels along the bar, from the system metrics.
    virtual int GetArrowSize() = 0;
    virtual int GetUnit() = 0;
    virtual int GetLineStep() = 0;
    virtual int GetPageSize() = 0;
    // The user's wheel lines setting (3 when unknown) times the line step.
    virtual int GetWheelStep() = 0;
    // Milliseconds of auto-repeat while an arrow or page is held.
    virtual int GetRepeatInterval() = 0;
    virtual int GetRepeatDelay() = 0;
    virtual int GetAltInterval() = 0;

protected:
    ~IUiScroll() = default;
};

class CUiScrollArrow : public CUiButtonBase {
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    int part = 0;
};

class CUiScrollPage : public CUiButtonBase {
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    int part = 6;
};

// The thumb: tracks drags and reports them to its bar, never commands.
class CUiScrollBox : public CUiButtonBase {
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCaptureChanged(CUiElement* newCapture) override;
    void OnStateChanged(std::uint8_t, std::uint8_t) override {}
    int part = 4;
    int gripper = 8;
};

class CUiScrollBar : public IUiScroll, public CUiElement {
public:
    CUiScrollBar();

    int GetVertical() override { return vertical_; }
    int SetVertical(int vertical) override;
    int GetPos() override { return pos_; }
    int SetPos(int pos, bool redraw) override;
    int GetMin() override { return min_; }
    int GetMax() override { return max_; }
    int SetRange(int a, int b, int unit, int extent, bool redraw) override;
    int ScrollBy(int delta, bool redraw) override { return SetPos(pos_ + delta, redraw); }
    int Scroll(WPARAM code) override;
    int ReservesSpace() override { return 1; }
    int GetArrowSize() override;
    int GetUnit() override { return unit_; }
    int GetLineStep() override { return 1; }
    int GetPageSize() override { return page_; }
    int GetWheelStep() override;
    int GetRepeatInterval() override { return 50; }
    int GetRepeatDelay() override { return 200; }
    int GetAltInterval() override { return 75; }

    void DestroyChildren() override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Relayout() override;
    void Create() override;
    void OnTimer(int id) override;
    // Shown only while the range is larger than a page, whatever the style says.
    bool IsVisible() override;
    void Draw(IScreenObject*, const RECT&) override {}

    // The thumb length as a part of the track, 0 to 1.
    double ThumbRatio() const;
    CUiScrollArrow& FirstArrow() { return firstArrow_; }
    CUiScrollPage& FirstPage() { return firstPage_; }
    CUiScrollBox& Thumb() { return thumb_; }
    CUiScrollPage& SecondPage() { return secondPage_; }
    CUiScrollArrow& SecondArrow() { return secondArrow_; }

private:
    void SendScroll(WPARAM code);
    void PlaceAlongAxis(CUiElement& part, int start, int length);

    std::int16_t vertical_ = 0;
    int pos_ = 0, min_ = 0, max_ = 0, page_ = 0, unit_ = 1;
    int repeatCode_ = 0;
    int dragStartPos_ = 0, dragStartX_ = 0, dragStartY_ = 0;
    CUiScrollArrow firstArrow_;
    CUiScrollPage firstPage_;
    CUiScrollBox thumb_;
    CUiScrollPage secondPage_;
    CUiScrollArrow secondArrow_;
};

// The markup control "scrollbar": a bar with its own range and steps.
class CUiScrollBarCtrl : public CUiElement {
public:
    CUiScrollBarCtrl();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    // Records the bar's position, tells the parent and fires "scroll".
    void OnScroll(int orientation, int newPos, int oldPos) override;
    void Create() override;
    void Destroy() override;
    void Layout() override;

    virtual int GetDir() { return dir_.value; }
    // Answers the old direction (0 horizontal).
    virtual int SetDir(int dir, bool redraw);
    virtual int GetPos() { return pos_.value; }
    // Clamps to [min, max] and answers the old position. The bar itself stops
    // at max - page, so GetPos may read past where the bar shows it.
    virtual int SetPos(int pos, bool redraw);
    virtual void GetRange(int* min, int* max);
    // The bar's page is the page scroll divided by the line scroll.
    virtual void SetRange(int min, int max, bool redraw);
    virtual int GetPageScroll() { return pageScroll_.value; }
    // The step setters answer the old value and apply at the next SetRange.
    virtual int SetPageScroll(int n);
    virtual int GetLineScroll() { return lineScroll_.value; }
    virtual int SetLineScroll(int n);

    CUiScrollBar& Bar() { return bar_; }

private:
    static std::span<const UiAttributeEntry<CUiScrollBarCtrl>> AttributeTable();
    void ApplyRange(bool redraw);
    CUiEnumValue dir_;
    CUiIntValue pos_{0}, min_{0}, max_{100}, lineScroll_{1}, pageScroll_{10};
    CUiScrollBar bar_;
};

// The square between two visible bars: swallows the mouse, draws button face.
class CUiScrollCorner : public CUiElement {
public:
    LRESULT OnMessage(UINT, WPARAM, LPARAM, bool& handled) override
    {
        handled = true;
        return 0;
    }
    void Draw(IScreenObject* screen, const RECT& rect) override;
};

// A scroll bar that keeps position and range but is never shown.
class CUiHiddenScrollBar : public CUiScrollBar {
public:
    bool IsVisible() override { return false; }
};

// The scroll view: an element with a horizontal and a vertical bar.
class CUiListBase : public CUiElement {
public:
    // With `hiddenBars` the bars keep a position and a range but never show.
    explicit CUiListBase(bool hiddenBars = false);
    ~CUiListBase() override;

    void DestroyChildren() override;
    RECT GetClientRect() override { return GetClientRectEx(true); }
    // The client area less the shown bars, or with them.
    virtual RECT GetClientRectEx(bool withoutBars);
    RECT GetClientRectInParent() override;
    RECT GetClientRectInTop() override;
    // Scroll messages move the matching bar; each wheel message moves the
    // vertical bar (the horizontal one when the vertical is hidden) by one
    // wheel step whatever its delta, then OnScrollEnd.
    LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Relayout() override;
    void Create() override;

    CUiScrollBar& HorzBar() { return *horz_; }
    CUiScrollBar& VertBar() { return *vert_; }
    CUiScrollCorner& Corner() { return corner_; }

private:
    RECT TakeOffBars(RECT rect);
    CUiScrollCorner corner_;
    CUiScrollBar* horz_;
    CUiScrollBar* vert_;
};

} // namespace kinovane
