// QdPaneArray: a row (Direction 1) or column (Direction 0) of children
// separated by sizer bars, arranged proportionally with fixed, minimum and
// workspace children; made only by the splitter.
#pragma once

#include "SplitterNode.h"

namespace kinovane {

class CPaneArray final : public CContainerNode, public IQdPaneArray {
public:
    static CPaneArray* Create(ISplitterSite* site) noexcept;

    KINOVANE_SPLITTER_NODE_UNKNOWN

    // IQdPaneArray
    STDMETHODIMP get_AllowDocking(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_AllowDocking(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_AutoArrayHosting(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_AutoArrayHosting(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP CreatePane(BSTR classString, LONG index, LONG size, IQdPane** pane) noexcept override;
    STDMETHODIMP CreateArray(LONG index, LONG size, IQdPaneArray** array) noexcept override;
    STDMETHODIMP CreateTabPane(LONG index, LONG size, IQdTabPane** tabPane) noexcept override;
    STDMETHODIMP Insert(LONG index, LONG size, IQdSplitterChild* child) noexcept override;
    STDMETHODIMP CreatePaneEx(BSTR classString, IQdSplitterChild* before, LONG size, IQdPane** pane) noexcept override;
    STDMETHODIMP CreateArrayEx(IQdSplitterChild* before, LONG size, IQdPaneArray** array) noexcept override;
    STDMETHODIMP CreateTabPaneEx(IQdSplitterChild* before, LONG size, IQdTabPane** tabPane) noexcept override;
    STDMETHODIMP InsertEx(IQdSplitterChild* before, LONG size, IQdSplitterChild* child) noexcept override;
    STDMETHODIMP CreateTabHost(IQdPane* pane, IQdTabPane** tabPane) noexcept override;
    STDMETHODIMP CreateArrayHost(IQdPane* pane, IQdPaneArray** array) noexcept override;

    // IQdSplitterParent, the array's own parts
    STDMETHODIMP OnVisibleStateChanged(IQdSplitterChild* child, short newState, short oldState) noexcept override;
    STDMETHODIMP GetChildScale(IQdSplitterChild* child, double* scale) noexcept override;
    STDMETHODIMP IsSizerEnabled(IQdSplitterChild* child) noexcept override;
    // IQdSplitterChild, the array's own parts
    STDMETHODIMP FindWorkspace(LONG* index) noexcept override;
    STDMETHODIMP CalcMinSizes(IQdSplitterChild* child, LONG* before, LONG* after) noexcept override;
    STDMETHODIMP OnChildResized(IQdSplitterChild* child, LONG width, LONG height) noexcept override;

    short Kind() const noexcept override { return kKindArray; }
    IUnknown* MainInterface() noexcept override { return static_cast<IQdPaneArray*>(this); }
    void SetDirection(short direction) noexcept override;
    void ArrangeContents(int oldWidth, int oldHeight) noexcept override;
    int MinExtent() noexcept override;
    void DrawContents(HDC hdc) noexcept override;
    CSplitterNode* HitTestNode(POINT point, short& code) noexcept override;
    void ChildVisibilityChanged(CSplitterNode* child, short newState, short oldState) noexcept override;

    HRESULT InsertNode(int index, LONG size, CSplitterNode* child) noexcept;
    HRESULT WrapInTabPane(CPane* pane, CTabPane** tabPane) noexcept;
    HRESULT WrapInArray(CPane* pane, CPaneArray** array) noexcept;
    int LayoutExtent() const noexcept { return direction_ == 1 ? Width() : Height(); }
    int FlexibleSpace(int extent) noexcept;
    int CountFlexible() noexcept;
    int WorkspaceIndex() noexcept;
    void ScaleChildren(CSplitterNode* exclude, double factor, int extent, bool shrink) noexcept;
    bool AllowDocking() const noexcept { return allowDocking_; }
    bool AutoArrayHosting() const noexcept { return autoArrayHosting_; }
    void SetTail(bool autoArrayHosting, bool allowDocking) noexcept
    {
        autoArrayHosting_ = autoArrayHosting;
        allowDocking_ = allowDocking;
    }

private:
    CPaneArray() noexcept = default;
    void* FindNodeInterface(REFIID iid) noexcept override;
    void PlaceInOrder() noexcept;

    bool autoArrayHosting_ = false;
    bool allowDocking_ = true;
};

} // namespace kinovane
