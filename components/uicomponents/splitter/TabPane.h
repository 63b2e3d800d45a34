// QdTabPane: panes stacked in one rectangle behind a strip of tabs; one of
// them, the active pane, is shown. Made only by the splitter.
#pragma once

#include "SplitterNode.h"
#include "TabStrip.h"

#include <vector>

namespace kinovane {

class CTabPane final : public CComInterfaces<CContainerNode, IQdTabPane> {
public:
    // One reference for the caller, or null when memory runs out.
    static CTabPane* Create(ISplitterSite* site) noexcept;

    // IQdTabPane
    STDMETHODIMP get_TabPosition(short* value) noexcept override;
    STDMETHODIMP put_TabPosition(short value) noexcept override;
    STDMETHODIMP get_ActivePane(IQdPane** pane) noexcept override;
    // See Activate.
    STDMETHODIMP putref_ActivePane(IQdPane* pane) noexcept override;
    STDMETHODIMP get_TabStyle(short* value) noexcept override;
    STDMETHODIMP put_TabStyle(short value) noexcept override;
    STDMETHODIMP get_TabHeight(LONG* value) noexcept override;
    STDMETHODIMP put_TabHeight(LONG value) noexcept override;
    STDMETHODIMP get_ActiveTextColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_ActiveTextColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_InactiveBackColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_InactiveBackColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_InactiveTextColor(OLE_COLOR* value) noexcept override;
    STDMETHODIMP put_InactiveTextColor(OLE_COLOR value) noexcept override;
    STDMETHODIMP get_AllowDocking(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_AllowDocking(VARIANT_BOOL value) noexcept override;
    // Makes a pane with the splitter's defaults and inserts it as Insert does;
    // the out pointer is filled before the insertion. E_OUTOFMEMORY also
    // stands for "no splitter".
    STDMETHODIMP CreatePane(BSTR classString, LONG index, VARIANT_BOOL active, IQdPane** pane) noexcept override;
    // Moves a library pane in before the pane at `index` (the end when out of
    // range), out of any old parent (resize, no event), and fires the
    // child-inserted event. `active` activates it; otherwise it is hidden.
    // E_INVALIDARG for anything but a library pane.
    STDMETHODIMP Insert(LONG index, VARIANT_BOOL active, IQdPane* pane) noexcept override;
    // `pane` is required, `index` optional; -1 and null when no tab is there.
    STDMETHODIMP GetTabFromPoint(LONG x, LONG y, LONG* index, IQdPane** pane) noexcept override;
    // Window coordinates of a child's tab; all zero (still S_OK) for an index
    // out of range or a pane that is not laid out.
    STDMETHODIMP GetTabRect(LONG index, LONG* x, LONG* y, LONG* width, LONG* height) noexcept override;
    STDMETHODIMP CreatePaneEx(BSTR classString, IQdPane* before, VARIANT_BOOL active, IQdPane** pane) noexcept override;
    STDMETHODIMP InsertEx(IQdPane* before, VARIANT_BOOL active, IQdPane* pane) noexcept override;

    // IQdSplitterParent, the tab pane's own parts
    STDMETHODIMP OnVisibleStateChanged(IQdSplitterChild* child, short newState, short oldState) noexcept override;
    STDMETHODIMP GetChildScale(IQdSplitterChild* child, double* scale) noexcept override;
    STDMETHODIMP IsSizerEnabled(IQdSplitterChild* child) noexcept override;

    short Kind() const noexcept override { return kKindTabPane; }
    IUnknown* MainInterface() noexcept override { return static_cast<IQdTabPane*>(this); }
    void ReleaseContents() noexcept override;
    bool IsChildLaidOut(CSplitterNode* child) noexcept override;
    short HitCode(POINT point) noexcept override;
    void ArrangeContents(int oldWidth, int oldHeight) noexcept override;
    void PaintBackground(HDC hdc, RECT content) noexcept override;
    void DrawContents(HDC hdc) noexcept override;
    CSplitterNode* HitTestNode(POINT point, short& code) noexcept override;
    void SetCreatingLayout(short value) noexcept override;
    void SetDirection(short direction) noexcept override;
    void ChildVisibilityChanged(CSplitterNode* child, short newState, short oldState) noexcept override;

    HRESULT InsertPane(CPane* before, bool active, CPane* pane) noexcept;
    // Shows `pane` in place of the active one, gives it the keyboard focus and
    // fires the before/after events. E_INVALIDARG for a pane that is not a
    // child or floats; S_OK, with nothing changed, when the host cancels.
    // While a layout is being read it is only recorded (no events).
    HRESULT Activate(CPane* pane) noexcept;
    CPane* Active() const noexcept { return active_; }
    RECT StripRect() const noexcept;
    RECT PaneArea() noexcept;
    // The strip of the laid-out children's tabs; `shown`, when given, gets
    // their indexes among all children, tab by tab.
    CTabStrip Strip(std::vector<size_t>* shown) noexcept;
    // The index among all children of the tab under the point, or -1; `pane`
    // gets the pane without a reference.
    int TabAt(POINT point, CPane** pane) noexcept;

    // What a saved layout holds after the children.
    struct Tail {
        short tabPosition = 1, tabStyle = 3;
        LONG tabHeight = 23;
        BYTE reserved[16] = {};
        short reservedWord = -1;
        bool allowDocking = true;
        OLE_COLOR inactiveBackColor = 0x80000014, activeTextColor = 0x80000008, inactiveTextColor = 0x80000008;
    };
    Tail SavedTail() const noexcept;
    void ApplyTail(const Tail& tail) noexcept;
    void SetDefaults(LONG tabHeight, short tabPosition, short tabStyle, OLE_COLOR activeText, OLE_COLOR inactiveText,
                     OLE_COLOR inactiveBack) noexcept;

private:
    CTabPane() noexcept = default;
    ~CTabPane() override;
    void Relayout() noexcept;

    short tabPosition_ = 1;
    short tabStyle_ = 3;
    LONG tabHeight_ = 23;
    CPane* active_ = nullptr; // one reference
    BYTE reserved_[16] = {};
    short reservedWord_ = -1;
    bool allowDocking_ = true;
    OLE_COLOR inactiveBackColor_ = 0x80000014;
    OLE_COLOR activeTextColor_ = 0x80000008;
    OLE_COLOR inactiveTextColor_ = 0x80000008;
};

} // namespace kinovane
