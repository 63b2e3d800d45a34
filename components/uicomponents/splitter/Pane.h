// QdPane: a leaf of the splitter tree that shows a hosted COM control or a
// window handed over by the host, under a header with icon, caption,
// buttons and gripper. It can be hidden, closed, floated in a tool window of
// its own and docked again, and locked against floating and dragging.
#pragma once

#include "ControlHost.h"
#include "SplitterNode.h"

#include <vector>

namespace kinovane {

class CPaneButton;
class CControlEventSink;

// Holds the hosted control, its site and the event sinks, and one reference
// on each header button. UI thread only.
class CPane final : public CComInterfaces<CSplitterNode, IQdPane> {
public:
    // One reference for the caller, or null when memory runs out. Starts shown
    // and open, with no parent.
    static CPane* Create(ISplitterSite* site, LONG id) noexcept;

    // IQdPane
    STDMETHODIMP get_CLSID(BSTR* value) noexcept override;
    // Lets go of the current control and hosts a new one of that class string
    // in the splitter's window. Always S_OK: a class that cannot be created
    // leaves the pane empty with no error. Null only empties the pane.
    STDMETHODIMP put_CLSID(BSTR value) noexcept override;
    STDMETHODIMP get_Control(IDispatch** control) noexcept override;
    // Only stores the reference: the object is neither hosted nor shown, and
    // its events are not connected.
    STDMETHODIMP putref_Control(IDispatch* control) noexcept override;
    STDMETHODIMP get_HeaderSize(LONG* value) noexcept override;
    STDMETHODIMP put_HeaderSize(LONG value) noexcept override;
    STDMETHODIMP get_Appearance(short* value) noexcept override;
    STDMETHODIMP put_Appearance(short value) noexcept override;
    STDMETHODIMP get_HeaderAppearance(short* value) noexcept override;
    STDMETHODIMP put_HeaderAppearance(short value) noexcept override;
    STDMETHODIMP get_Caption(BSTR* value) noexcept override;
    // Copies the text; retitles a floating window and repaints the splitter.
    STDMETHODIMP put_Caption(BSTR value) noexcept override;
    STDMETHODIMP get_TextColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_TextColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_BackColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_BackColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_HeaderStyle(short* value) noexcept override;
    STDMETHODIMP put_HeaderStyle(short value) noexcept override;
    STDMETHODIMP get_HeaderPosition(short* value) noexcept override;
    STDMETHODIMP put_HeaderPosition(short value) noexcept override;
    STDMETHODIMP get_Icon(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_Icon(IPictureDisp* picture) noexcept override;
    STDMETHODIMP get_LockState(VARIANT_BOOL* value) noexcept override;
    // A locked pane refuses to float (silently) and to be dragged; the lock
    // button's look follows.
    STDMETHODIMP put_LockState(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_WindowHandle(HWND* value) noexcept override;
    // Empties the pane of any hosted control and shows the host's window in it
    // (not owned: the pane never destroys it); its focus changes are watched.
    STDMETHODIMP put_WindowHandle(HWND value) noexcept override;
    STDMETHODIMP get_ControlEvents(VARIANT_BOOL* value) noexcept override;
    // While on, the hosted control's events are raised as the splitter's
    // control events.
    STDMETHODIMP put_ControlEvents(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_ID(LONG* value) noexcept override;
    // Show, Open and Popup change one visible-state bit through ChangeState.
    STDMETHODIMP Show(VARIANT_BOOL show, VARIANT_BOOL update) noexcept override;
    STDMETHODIMP Open(VARIANT_BOOL open, VARIANT_BOOL update) noexcept override;
    STDMETHODIMP Popup(VARIANT_BOOL popup, VARIANT_BOOL update) noexcept override;
    STDMETHODIMP GetPopupRect(LONG* x, LONG* y, LONG* width, LONG* height) noexcept override;
    // Screen coordinates of the floating window; moves it when it exists.
    STDMETHODIMP SetPopupRect(LONG x, LONG y, LONG width, LONG height) noexcept override;
    // The lock button toggles the lock, the close button closes the pane, any
    // other fires the splitter's button event. E_INVALIDARG for a button that
    // is not one of the library's.
    STDMETHODIMP OnButtonClick(IQdPaneButton* button) noexcept override;
    // Appends a header button (kCloseButton and kLockButton come with their
    // pictures); `button` may be null. E_FAIL when memory runs out.
    STDMETHODIMP AddButton(LONG id, IQdPaneButton** button) noexcept override;
    // E_INVALIDARG out of range; a caller still holding the button keeps a
    // button without an owner.
    STDMETHODIMP RemoveButton(LONG index) noexcept override;
    STDMETHODIMP GetButton(LONG index, IQdPaneButton** button) noexcept override;
    STDMETHODIMP get_ButtonCount(LONG* count) noexcept override;
    // Splitter-window coordinates; null (S_OK) when no button is there.
    STDMETHODIMP GetButtonFromPoint(LONG x, LONG y, IQdPaneButton** button) noexcept override;
    // Activates the pane in its tab pane, then focuses its window if any.
    STDMETHODIMP SetFocus() noexcept override;
    STDMETHODIMP RemoveAllButtons() noexcept override;

    // ---- splitter-tree behaviour
    short Kind() const noexcept override { return kKindPane; }
    IUnknown* MainInterface() noexcept override { return static_cast<IQdPane*>(this); }
    // Unlocks, hides, docks, and lets go of buttons, events and the control.
    // Also run by the destructor: a pane whose last reference goes while it is
    // still shown (never cleaned up) fires the visible-state events from its
    // destructor and takes a reference on itself there.
    void ReleaseContents() noexcept override;
    void PaintBackground(HDC hdc, RECT content) noexcept override;
    bool IsLaidOut() noexcept override { return (visibleState_ & 7) == 3; }
    short VisibleStateMasked(short mask) noexcept override { return visibleState_ & mask; }
    void SetVisibleStateWord(short value) noexcept override { visibleState_ = value; }
    short HitCode(POINT point) noexcept override;
    void ArrangeContents(int oldWidth, int oldHeight) noexcept override;
    CPane* FocusPane() noexcept override;
    void SetParentNode(CContainerNode* parent) noexcept override;
    void SetCreatingLayout(short value) noexcept override { creatingLayout_ = value; }

    // Sets or clears one visible-state bit (kShown, kOpen or kFloating) as
    // Show, Open and Popup do. Always S_OK: no change, a locked or siteless
    // pane asked to float, or a host that cancels the before-event all leave
    // the state as it was. Fires the before and after events; `update` relays
    // out the parent.
    HRESULT ChangeState(short bit, bool set, bool update) noexcept;
    void SetHeaderPosition(short value) noexcept { headerPosition_ = value; }
    LONG Id() const noexcept { return id_; }
    bool Locked() const noexcept { return locked_; }
    short VisibleStateWord() const noexcept { return visibleState_; }
    HWND Window() const noexcept { return window_; }
    HWND FloatingWindow() const noexcept { return floating_; }
    const RECT& PopupRect() const noexcept { return popupRect_; }
    void SetPopupRectField(const RECT& rect) noexcept { popupRect_ = rect; }
    const std::vector<CPaneButton*>& Buttons() const noexcept { return buttons_; }
    BSTR CaptionText() const noexcept { return caption_; }
    IPictureDisp* IconPicture() const noexcept { return icon_.Get(); }
    // Geometry in the splitter window's coordinates, or the floating window's
    // while the pane floats. HeaderRect is empty for header style 0.
    RECT ButtonRect(int index) noexcept;
    RECT HeaderRect() noexcept;
    RECT ClientArea() noexcept;
    // No reference is added; null when no button is there.
    CPaneButton* ButtonAt(POINT point) noexcept;
    void RedrawButton(CPaneButton* button) noexcept;

    // What a saved layout holds of a pane besides its node header.
    struct Record {
        BSTR caption = nullptr; // owned by the record's user
        RECT popupRect{};
        short appearance = 0, headerAppearance = 0, headerStyle = 0, headerPosition = 0;
        LONG headerSize = 0;
        OLE_COLOR textColor = 0, backColor = 0;
        bool locked = false;
        short visibleState = 0;
        bool controlEvents = false;
    };
    Record SavedRecord() const noexcept;
    // Takes a record read from a layout; buttons are already made and their
    // references pass to the pane. The state is cleared and then set again bit
    // by bit, each change firing the host's visible-state events (a host that
    // cancels one leaves the state part applied).
    void ApplyRecord(const Record& record, std::vector<CPaneButton*>&& buttons) noexcept;

    // Messages of the floating window.
    LRESULT FloatingMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    // Focus watching of handed-over windows.
    void FocusArrived(HWND lost) noexcept;

private:
    CPane() noexcept;
    ~CPane() override;
    void DetachControl() noexcept;
    void ConnectControlEvents() noexcept;
    void DisconnectControlEvents() noexcept;
    void ApplyShow(bool show) noexcept;
    void ApplyFloating(bool floating) noexcept;
    void PlaceHostedWindow(const RECT& area) noexcept;
    void PaintButtons(HDC hdc, RECT& header) noexcept;
    void PressButton(HWND window, CPaneButton* button) noexcept;
    void DestroyFloatingWindow() noexcept;

    BSTR clsid_ = nullptr;
    BSTR caption_ = nullptr;
    ComPtr<IDispatch> control_;
    CControlHost* host_ = nullptr;
    HWND window_ = nullptr;
    HWND floating_ = nullptr;
    RECT popupRect_{};
    LONG id_ = 0;
    short appearance_ = 0;
    short headerAppearance_ = 2;
    short headerStyle_ = 11;
    short headerPosition_ = 0;
    LONG headerSize_ = 21;
    short visibleState_ = kShown | kOpen;
    OLE_COLOR textColor_ = 0x80000012;
    OLE_COLOR backColor_ = 0x8000000F;
    bool locked_ = false;
    bool controlEvents_ = false;
    ComPtr<IPictureDisp> icon_;
    std::vector<CControlEventSink*> sinks_;
    std::vector<CPaneButton*> buttons_;
    CPaneButton* pressed_ = nullptr;

    friend class CSplitterControl;
    friend class CTabPane;
    friend class CPaneArray;
};

} // namespace kinovane
