// The slider and the spin button: an integer picked between two ends.
#pragma once

#include "UiButton.h"

namespace kinovane {

// A thumb dragged along a track, paged by clicks beside it and stepped by keys
// and the wheel; tells its parent with UIM_NOTIFY and fires "scroll".
class CUiSlider : public CUiElement {
public:
    enum eMode : std::int16_t { idle = 0, dragging = 1, paging = 2 };
    enum eTicStyle : int { ticNone = 0, ticLeft = 1, ticRight = 2, ticBoth = 3 };

    CUiSlider();
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    int GetValueText(char* buffer, std::size_t size) override;
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCaptureChanged(CUiElement* newCapture) override;
    void OnFocusChanged(CUiElement* focus) override;
    void OnTimer(int id) override { Step(id); }
    void Draw(IScreenObject* screen, const RECT& rect) override;

    virtual int GetRangeMin() { return min_.value; }
    virtual int GetRangeMax() { return max_.value; }
    virtual void GetRange(int* min, int* max);
    // Stored as given (no ordering); re-clamps the position, which notifies
    // when it moves.
    virtual void SetRange(int min, int max, bool redraw);
    virtual int GetPos() { return pos_.value; }
    // Clamps to the range (the minimum wins); answers the previous position.
    // A change, made by code or by the user, sends UIM_NOTIFY (wParam the new
    // position) through the parent's routing and fires "scroll".
    virtual int SetPos(int pos, bool redraw);
    virtual int GetLineSize() { return lineSize_.value; }
    // The step setters answer the old value.
    virtual int SetLineSize(int n);
    virtual int GetPageSize() { return pageSize_.value; }
    virtual int SetPageSize(int n);
    virtual int GetTicStyle() { return ticStyle_.value; }
    virtual int SetTicStyle(int style, bool redraw);
    virtual int GetTicFreq() { return ticFreq_.value; }
    virtual int SetTicFreq(int n, bool redraw);
    virtual void GetThumbSize(int* width, int* length);
    // At least 3 wide and 5 long.
    virtual void SetThumbSize(int width, int length, bool redraw);
    // Geometry in client coordinates: the 4-pixel track inset by half a thumb
    // at each end, the thumb at the position, the channel the thumb runs in.
    virtual RECT GetTrackRect();
    virtual RECT GetThumbRect();
    virtual RECT GetChannelRect();
    virtual POINT GetThumbCenter();
    virtual int TestState(int mask) { return state_ & mask; }
    // As the buttons' state bits; 1 when changed (the thumb is repainted).
    virtual int SetState(int mask, int value);
    // 0/1 a line down/up, 2/3 a page down/up; other codes only re-clamp.
    virtual void Step(int code);
    // The clamped position at a client point, rounded to the nearest value.
    virtual int PosFromPoint(int x, int y);
    virtual int GetRepeatDelay() { return 400; }

    int GetMode() const { return mode_; }
    bool IsVertical() const { return dir_.value != 0; }

private:
    static std::span<const UiAttributeEntry<CUiSlider>> AttributeTable();
    // The thumb's extent across the track, no more than the slider is wide.
    int ThumbAcross();
    std::int16_t state_ = 0;
    std::int16_t mode_ = idle;
    int repeatCode_ = 0;
    CUiIntValue pos_{5}, min_{0}, max_{10}, lineSize_{1}, pageSize_{2};
    CUiShortValue thumbLength_{20}, thumbWidth_{9};
    CUiEnumValue dir_;
    CUiEnumValue ticStyle_;
    CUiShortValue ticFreq_{1};
};

// One arrow of a spin button: a button that draws a spin-button theme part.
class CUiSpinButtonArrow : public CUiButtonBase {
public:
    void GetTypeName(char* buffer, std::size_t size) override;
    void Draw(IScreenObject* screen, const RECT& rect) override;
    virtual int GetArrowPart() { return part_; }
    virtual void SetArrowPart(int index) { part_ = index; }

private:
    int part_ = 0;
};

// Two arrows that step a value between two ends, optionally wrapping.
class CUiSpinButton : public CUiElement {
public:
    static constexpr int kDelayTimer = 256;

    CUiSpinButton();
    void DestroyChildren() override;
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;
    // No value text (1); read GetPos.
    int GetValueText(char*, std::size_t) override { return 1; }
    void GetTypeName(char* buffer, std::size_t size) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnFocusChanged(CUiElement*) override {}
    void Relayout() override;
    void Create() override;
    void OnTimer(int id) override;
    void Draw(IScreenObject*, const RECT&) override {}

    virtual int GetDir() { return dir_.value; }
    // Answers the old direction (0 horizontal) and relays out the arrows.
    virtual int SetDir(int dir);
    virtual int GetSmallChange() { return smallChange_.value; }
    virtual int SetSmallChange(int n);
    virtual int GetLargeChange() { return largeChange_.value; }
    virtual int SetLargeChange(int n);
    virtual int GetPos() { return pos_.value; }
    // Wraps or clamps; notifies only when asked and changed. Answers the old pos.
    // Wrapping jumps to the other end, whatever the overshoot.
    virtual int SetPos(int pos, bool notify);
    virtual int GetMin() { return min_.value; }
    virtual int SetMin(int n);
    virtual int GetMax() { return max_.value; }
    virtual int SetMax(int n);
    // Sets the minimum, then the maximum, clamping in between: the position
    // may move (and notify) more than once.
    virtual void SetRange(int min, int max);
    virtual bool GetWrap() { return wrap_.value; }
    virtual bool SetWrap(bool wrap);
    virtual void Offset(int delta) { SetPos(pos_.value + delta, true); }
    // 0/1 a small change down/up, 2/3 a large one; notifies.
    virtual void Step(int code);
    virtual int GetRepeatInterval() { return repeatInterval_; }
    virtual int SetRepeatInterval(int milliseconds);
    virtual int GetRepeatDelay() { return 200; }

    CUiSpinButtonArrow& FirstArrow() { return first_; }
    CUiSpinButtonArrow& SecondArrow() { return second_; }

private:
    static std::span<const UiAttributeEntry<CUiSpinButton>> AttributeTable();
    CUiEnumValue dir_;
    CUiIntValue smallChange_{1}, largeChange_{5}, pos_{0}, min_{0}, max_{100};
    CUiBoolValue wrap_{false};
    int repeatCode_ = 0;
    int repeatInterval_ = 50;
    CUiSpinButtonArrow first_, second_;
};

} // namespace kinovane
