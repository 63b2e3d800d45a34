// The element at the top of a tree: owns the screen, the focus, capture and
// hover elements, the popups, the element timers and the dirty rectangles,
// and turns the host window's messages into routed element messages.
#pragma once

#include "UiElement.h"

#include <vector>

namespace kinovane {

// Abstract: a host derives from it, supplies HostHasFocus and GetCursorPoint,
// and owns the screen. UI thread only.
class CUiTopElement : public CUiElement {
public:
    CUiTopElement();
    ~CUiTopElement() override;

    virtual IScreenObject* GetScreen() { return screen_; }
    // Does not take ownership; answers the previous screen.
    virtual IScreenObject* SetScreen(IScreenObject* screen);
    // Appends the element to the popups and adds it as a popup child, placed
    // at `rect` (or its own rectangle), centred when asked; shown, focused.
    virtual int OpenPopup(CUiElement* element, const RECT* rect, bool centre);
    // Unlinks a popup without deleting it (the caller owns it again) and
    // repaints where it was. 0 when there are no popups; `element` must not be null.
    virtual int RemovePopup(CUiElement* element);
    // Destroys the most recently opened popup; 0 when none is open.
    virtual int CloseTopPopup();
    // Destroys and deletes `element` and repaints where it was; 0 when there are no
    // popups. `element` must not be null.
    virtual int ClosePopup(CUiElement* element);
    // Gives the capture to `element` (or to nobody when `flag` is false), calling
    // OnCaptureChanged on the old and new holders, and takes or frees the screen's.
    virtual void SetCaptureElement(CUiElement* element, bool flag);
    // As SetCaptureElement for the focus, with OnFocusChanged; an element with
    // uiStyleNoFocus is refused silently.
    virtual void SetFocusElement(CUiElement* element, bool flag);
    virtual bool ElementHasFocus(CUiElement* element);
    virtual bool ElementHasCapture(CUiElement* element) { return element && element == capture_; }
    // Host: posts to the host window (the private messages of the actions).
    virtual LRESULT PostMessage(UINT, WPARAM, LPARAM) { return 0; }
    // `rect`'s size centred on this element's rectangle.
    virtual RECT CentreRect(const RECT& rect);
    // Forgets the timer; answers the screen's result, 0 when unknown or screenless.
    virtual int KillElementTimer(CUiElement* element, int id);
    // Starts or restarts `element`'s timer `id` (the screen's timer id is the slot,
    // not `id`). Answers `id`; 0 for a null element or when a new slot's timer
    // could not start, the record being kept all the same.
    virtual int SetElementTimer(CUiElement* element, int id, UINT milliseconds);
    // `rect` in top coordinates; answers its index. Painting clears the list.
    virtual int AddDirtyRect(const RECT& rect);
    virtual void ClearDirtyRects() { dirty_.clear(); }
    // Host: x in the low 16 bits, y in the high; subtracted from mouse positions.
    virtual DWORD GetMouseOffset() { return 0; }
    // Drops every reference to an element leaving the tree: focus, capture,
    // hover, popup entry and its timers.
    virtual void OnElementRemoved(CUiElement* element);
    virtual void OnHostMouseEnter() {}
    virtual void OnHostMouseLeave() {}
    // Host, required: whether the host window has the keyboard focus.
    virtual bool HostHasFocus() = 0;
    // Host, required: the pointer in top coordinates.
    virtual POINT GetCursorPoint() = 0;

    CUiNode* GetOwner() override { return this; }
    void GetBaseFolder(char* buffer, std::size_t size) override;
    CUiElement* GetFocusElement() override { return focus_; }
    CUiElement* GetCaptureElement() override { return capture_; }
    CUiTopElement* GetTopElement() override { return this; }
    // Converts through the sum of the rectangles up each chain of parents.
    void MapPoints(CUiElement* from, CUiElement* to, POINT* points, int count) override;
    bool IsOutsideDirtyRegion(CUiElement* element) override;
    CUiElement* HitTest(int x, int y) override;
    // The host's entry: mouse positions lose the mouse offset; the capture holder
    // gets mouse messages first, then popups top-down, then timers, hover
    // tracking (mouse enter/leave) and the element tree.
    LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    // Escape closes the top popup. Any keyboard message carrying VK_ESCAPE counts
    // (key down, character and key up alike), so one press may close more than one.
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    // Paints only when something is dirty, then clears the dirty rectangles.
    void Paint(IScreenObject* screen, const RECT& rect) override;
    // Forgets focus, capture, hover and popups, stops every timer, then destroys
    // and deletes the children.
    void DestroyChildren() override;
    void DeleteElement(CUiElement* element) override { delete element; }
    CUiThemeFont* FindFont(const char*) override { return nullptr; }
    void ReleaseFont(CUiThemeFont*) override {}
    CUiImageResource* FindImage(const char*) override { return nullptr; }
    void ReleaseImage(CUiImageResource*) override {}
    CUiThemeElement* FindTheme(const char*) override { return nullptr; }
    void ReleaseTheme(CUiThemeElement*) override {}
    CUiElement* CreateControl(const char*) override { return nullptr; }

    // The "dialog" action: loads a markup file into a detached element and
    // opens its single child as a centred popup.
    void OpenDialogFile(const char* path);

    CUiElement* GetHoverElement() const { return hover_; }
    const std::vector<CUiElement*>& GetPopups() const { return popups_; }
    const std::vector<RECT>& GetDirtyRects() const { return dirty_; }
    std::size_t GetTimerRecordCount() const { return timers_.size(); }

private:
    struct TimerRecord {
        bool used;
        int id;
        CUiElement* element;
    };
    POINT OffsetOf(CUiElement* element);
    void StopAllTimers();

    IScreenObject* screen_ = nullptr;
    CUiElement* focus_ = nullptr;
    CUiElement* capture_ = nullptr;
    CUiElement* hover_ = nullptr;
    std::vector<CUiElement*> popups_;
    std::vector<TimerRecord> timers_;
    std::vector<RECT> dirty_;
    bool tracking_ = false;
};

} // namespace kinovane
