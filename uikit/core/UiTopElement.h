// The element at the top of a tree: owns the screen, the focus, capture and
// hover elements, the popups, the element timers and the dirty rectangles,
// and turns the host window's messages into routed element messages.
#pragma once

#include "UiElement.h"

#include <vector>

namespace kinovane {

class CUiTopElement : public CUiElement {
public:
    CUiTopElement();
    ~CUiTopElement() override;

    virtual IScreenObject* GetScreen() { return screen_; }
    virtual IScreenObject* SetScreen(IScreenObject* screen);
    // Appends the element to the popups and adds it as a popup child, placed
    // at `rect` (or its own rectangle), centred when asked; shown, focused.
    virtual int OpenPopup(CUiElement* element, const RECT* rect, bool centre);
    virtual int RemovePopup(CUiElement* element);
    virtual int CloseTopPopup();
    virtual int ClosePopup(CUiElement* element);
    virtual void SetCaptureElement(CUiElement* element, bool flag);
    virtual void SetFocusElement(CUiElement* element, bool flag);
    virtual bool ElementHasFocus(CUiElement* element);
    virtual bool ElementHasCapture(CUiElement* element) { return element && element == capture_; }
    // Host: posts to the host window (the private messages of the actions).
    virtual LRESULT PostMessage(UINT, WPARAM, LPARAM) { return 0; }
    virtual RECT CentreRect(const RECT& rect);
    virtual int KillElementTimer(CUiElement* element, int id);
    virtual int SetElementTimer(CUiElement* element, int id, UINT milliseconds);
    virtual int AddDirtyRect(const RECT& rect);
    virtual void ClearDirtyRects() { dirty_.clear(); }
    // Host: x in the low 16 bits, y in the high; subtracted from mouse positions.
    virtual DWORD GetMouseOffset() { return 0; }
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
    void MapPoints(CUiElement* from, CUiElement* to, POINT* points, int count) override;
    bool IsOutsideDirtyRegion(CUiElement* element) override;
    CUiElement* HitTest(int x, int y) override;
    LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void Paint(IScreenObject* screen, const RECT& rect) override;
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
