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

class CPane final : public CSplitterNode, public IQdPane {
public:
    static CPane* Create(ISplitterSite* site, LONG id) noexcept;

    KINOVANE_SPLITTER_NODE_UNKNOWN

    // IQdPane
    STDMETHODIMP get_CLSID(BSTR* value) noexcept override;
    STDMETHODIMP put_CLSID(BSTR value) noexcept override;
    STDMETHODIMP get_Control(IDispatch** control) noexcept override;
    STDMETHODIMP putref_Control(IDispatch* control) noexcept override;
    STDMETHODIMP get_HeaderSize(LONG* value) noexcept override;
    STDMETHODIMP put_HeaderSize(LONG value) noexcept override;
    STDMETHODIMP get_Appearance(short* value) noexcept override;
    STDMETHODIMP put_Appearance(short value) noexcept override;
    STDMETHODIMP get_HeaderAppearance(short* value) noexcept override;
    STDMETHODIMP put_HeaderAppearance(short value) noexcept override;
    STDMETHODIMP get_Caption(BSTR* value) noexcept override;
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
    STDMETHODIMP put_LockState(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_WindowHandle(HWND* value) noexcept override;
    STDMETHODIMP put_WindowHandle(HWND value) noexcept override;
    STDMETHODIMP get_ControlEvents(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_ControlEvents(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_ID(LONG* value) noexcept override;
    STDMETHODIMP Show(VARIANT_BOOL show, VARIANT_BOOL update) noexcept override;
    STDMETHODIMP Open(VARIANT_BOOL open, VARIANT_BOOL update) noexcept override;
    STDMETHODIMP Popup(VARIANT_BOOL popup, VARIANT_BOOL update) noexcept override;
    STDMETHODIMP GetPopupRect(LONG* x, LONG* y, LONG* width, LONG* height) noexcept override;
    STDMETHODIMP SetPopupRect(LONG x, LONG y, LONG width, LONG height) noexcept override;
    STDMETHODIMP OnButtonClick(IQdPaneButton* button) noexcept override;
    STDMETHODIMP AddButton(LONG id, IQdPaneButton** button) noexcept override;
    STDMETHODIMP RemoveButton(LONG index) noexcept override;
    STDMETHODIMP GetButton(LONG index, IQdPaneButton** button) noexcept override;
    STDMETHODIMP get_ButtonCount(LONG* count) noexcept override;
    STDMETHODIMP GetButtonFromPoint(LONG x, LONG y, IQdPaneButton** button) noexcept override;
    STDMETHODIMP SetFocus() noexcept override;
    STDMETHODIMP RemoveAllButtons() noexcept override;

    // ---- splitter-tree behaviour
    short Kind() const noexcept override { return kKindPane; }
    IUnknown* MainInterface() noexcept override { return static_cast<IQdPane*>(this); }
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
    // Show, Open and Popup do.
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
    RECT ButtonRect(int index) noexcept;
    RECT HeaderRect() noexcept;
    RECT ClientArea() noexcept;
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
    // Takes a record read from a layout; buttons are already made.
    void ApplyRecord(const Record& record, std::vector<CPaneButton*>&& buttons) noexcept;

    // Messages of the floating window.
    LRESULT FloatingMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    // Focus watching of handed-over windows.
    void FocusArrived(HWND lost) noexcept;

private:
    CPane() noexcept;
    ~CPane() override;
    void* FindNodeInterface(REFIID iid) noexcept override;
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
