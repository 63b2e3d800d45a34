// The scroll bar (arrows, pages and thumb as button-like parts), the markup
// control "scrollbar", and the scroll view that embeds a pair of bars.
#pragma once

#include "UiButton.h"

namespace kinovane {

// Internal messages from the thumb to its bar.
inline constexpr UINT UIM_THUMBMOVE = 0x1400;
inline constexpr UINT UIM_THUMBDOWN = 0x1401;
inline constexpr UINT UIM_THUMBUP = 0x1402;

// Timer of a held arrow or page before it starts repeating.
inline constexpr int kUiScrollDelayTimer = 258;

// The scrolling face of a bar.
class IUiScroll
{
public:
    virtual int GetVertical() = 0;
    virtual int SetVertical(int vertical) = 0;
    virtual int GetPos() = 0;
    virtual int SetPos(int pos, bool redraw) = 0;
    virtual int GetMin() = 0;
    virtual int GetMax() = 0;
    virtual int SetRange(int a, int b, int unit, int extent, bool redraw) = 0;
    virtual int ScrollBy(int delta, bool redraw) = 0;
    virtual int Scroll(WPARAM code) = 0;
    virtual int ReservesSpace() = 0;
    virtual int GetArrowSize() = 0;
    virtual int GetUnit() = 0;
    virtual int GetLineStep() = 0;
    virtual int GetPageSize() = 0;
    virtual int GetWheelStep() = 0;
    virtual int GetRepeatInterval() = 0;
    virtual int GetRepeatDelay() = 0;
    virtual int GetAltInterval() = 0;

protected:
    ~IUiScroll() = default;
};

class CUiScrollArrow : public CUiButtonBase
{
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    int part = 0;
};

class CUiScrollPage : public CUiButtonBase
{
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    int part = 6;
};

// The thumb: tracks drags and reports them to its bar, never commands.
class CUiScrollBox : public CUiButtonBase
{
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCaptureChanged(CUiElement* newCapture) override;
    void OnStateChanged(std::uint8_t, std::uint8_t) override {}
    int part = 4;
    int gripper = 8;
};

class CUiScrollBar : public IUiScroll, public CUiElement
{
public:
    CUiScrollBar();

    int GetVertical() override { return m_vertical; }
    int SetVertical(int vertical) override;
    int GetPos() override { return m_pos; }
    int SetPos(int pos, bool redraw) override;
    int GetMin() override { return m_min; }
    int GetMax() override { return m_max; }
    int SetRange(int a, int b, int unit, int extent, bool redraw) override;
    int ScrollBy(int delta, bool redraw) override { return SetPos(m_pos + delta, redraw); }
    int Scroll(WPARAM code) override;
    int ReservesSpace() override { return 1; }
    int GetArrowSize() override;
    int GetUnit() override { return m_unit; }
    int GetLineStep() override { return 1; }
    int GetPageSize() override { return m_page; }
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
    bool IsVisible() override;
    void Draw(IScreenObject*, const RECT&) override {}

    // The thumb length as a part of the track, 0 to 1.
    double ThumbRatio() const;
    CUiScrollArrow& FirstArrow() { return m_firstArrow; }
    CUiScrollPage& FirstPage() { return m_firstPage; }
    CUiScrollBox& Thumb() { return m_thumb; }
    CUiScrollPage& SecondPage() { return m_secondPage; }
    CUiScrollArrow& SecondArrow() { return m_secondArrow; }

private:
    void SendScroll(WPARAM code);
    void PlaceAlongAxis(CUiElement& part, int start, int length);

    std::int16_t m_vertical = 0;
    int m_pos = 0, m_min = 0, m_max = 0, m_page = 0, m_unit = 1;
    int m_repeatCode = 0;
    int m_dragStartPos = 0, m_dragStartX = 0, m_dragStartY = 0;
    CUiScrollArrow m_firstArrow;
    CUiScrollPage m_firstPage;
    CUiScrollBox m_thumb;
    CUiScrollPage m_secondPage;
    CUiScrollArrow m_secondArrow;
};

// The markup control "scrollbar": a bar with its own range and steps.
class CUiScrollBarCtrl : public CUiElement
{
public:
    CUiScrollBarCtrl();
    void GetTypeName(char* buffer, std::size_t size) override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnScroll(int orientation, int newPos, int oldPos) override;
    void Create() override;
    void Destroy() override;
    void Layout() override;

    virtual int GetDir() { return m_dir.value; }
    virtual int SetDir(int dir, bool redraw);
    virtual int GetPos() { return m_pos.value; }
    virtual int SetPos(int pos, bool redraw);
    virtual void GetRange(int* min, int* max);
    virtual void SetRange(int min, int max, bool redraw);
    virtual int GetPageScroll() { return m_pageScroll.value; }
    virtual int SetPageScroll(int n);
    virtual int GetLineScroll() { return m_lineScroll.value; }
    virtual int SetLineScroll(int n);

    CUiScrollBar& Bar() { return m_bar; }

private:
    static std::span<const UiAttributeEntry<CUiScrollBarCtrl>> AttributeTable();
    void ApplyRange(bool redraw);
    CUiEnumValue m_dir;
    CUiIntValue m_pos{0}, m_min{0}, m_max{100}, m_lineScroll{1}, m_pageScroll{10};
    CUiScrollBar m_bar;
};

// The square between two visible bars: swallows the mouse, draws button face.
class CUiScrollCorner : public CUiElement
{
public:
    LRESULT OnMessage(UINT, WPARAM, LPARAM, bool& handled) override
    {
        handled = true;
        return 0;
    }
    void Draw(IScreenObject* screen, const RECT& rect) override;
};

// A scroll bar that keeps position and range but is never shown.
class CUiHiddenScrollBar : public CUiScrollBar
{
public:
    bool IsVisible() override { return false; }
};

// The scroll view: an element with a horizontal and a vertical bar.
class CUiListBase : public CUiElement
{
public:
    // With `hiddenBars` the bars keep a position and a range but never show.
    explicit CUiListBase(bool hiddenBars = false);
    ~CUiListBase() override;

    void DestroyChildren() override;
    RECT GetClientRect() override { return GetClientRectEx(true); }
    virtual RECT GetClientRectEx(bool withoutBars);
    RECT GetClientRectInParent() override;
    RECT GetClientRectInTop() override;
    LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Relayout() override;
    void Create() override;

    CUiScrollBar& HorzBar() { return *m_horz; }
    CUiScrollBar& VertBar() { return *m_vert; }
    CUiScrollCorner& Corner() { return m_corner; }

private:
    RECT TakeOffBars(RECT rect);
    CUiScrollCorner m_corner;
    CUiScrollBar* m_horz;
    CUiScrollBar* m_vert;
};

} // namespace kinovane
