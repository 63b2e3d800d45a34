// QdPaneArray: a row (Direction 1) or column (Direction 0) of children
// separated by sizer bars, arranged proportionally with fixed, minimum and
// workspace children; made only by the splitter.
#pragma once

#include "SplitterNode.h"

namespace kinovane {

class CPaneArray final : public CComInterfaces<CContainerNode, IQdPaneArray> {
public:
    // One reference for the caller, or null when memory runs out.
    static CPaneArray* Create(ISplitterSite* site) noexcept;

    // IQdPaneArray
    STDMETHODIMP get_AllowDocking(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_AllowDocking(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_AutoArrayHosting(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_AutoArrayHosting(VARIANT_BOOL value) noexcept override;
    // The Create calls make a node with the splitter's defaults and insert it
    // as Insert does; E_OUTOFMEMORY also stands for "no splitter". The out
    // pointer (optional) is filled before the insertion, so a failed insertion
    // still hands back a referenced node that is in no tree. CreatePane's
    // class string is hosted as put_CLSID does (a failure there is silent).
    STDMETHODIMP CreatePane(BSTR classString, LONG index, LONG size, IQdPane** pane) noexcept override;
    STDMETHODIMP CreateArray(LONG index, LONG size, IQdPaneArray** array) noexcept override;
    STDMETHODIMP CreateTabPane(LONG index, LONG size, IQdTabPane** tabPane) noexcept override;
    // Puts a library node at `index` (the end when out of range) with extent
    // `size`; a node taken from another parent leaves it (with a resize, no
    // event), and a pane is docked. A node already here, perhaps inside
    // one-child wrappers, is only moved (`size` ignored). E_INVALIDARG for
    // null, foreign nodes, the array itself or one of its ancestors.
    STDMETHODIMP Insert(LONG index, LONG size, IQdSplitterChild* child) noexcept override;
    // The Ex forms place before a child of this array (the end when `before`
    // is not one).
    STDMETHODIMP CreatePaneEx(BSTR classString, IQdSplitterChild* before, LONG size, IQdPane** pane) noexcept override;
    STDMETHODIMP CreateArrayEx(IQdSplitterChild* before, LONG size, IQdPaneArray** array) noexcept override;
    STDMETHODIMP CreateTabPaneEx(IQdSplitterChild* before, LONG size, IQdTabPane** tabPane) noexcept override;
    STDMETHODIMP InsertEx(IQdSplitterChild* before, LONG size, IQdSplitterChild* child) noexcept override;
    // Puts a new tab pane (or a cross-wise array) in a direct child pane's
    // place, with its rectangle and sizer, and moves the pane into it.
    // E_INVALIDARG for a pane that is not a direct child.
    STDMETHODIMP CreateTabHost(IQdPane* pane, IQdTabPane** tabPane) noexcept override;
    STDMETHODIMP CreateArrayHost(IQdPane* pane, IQdPaneArray** array) noexcept override;

    // IQdSplitterParent, the array's own parts
    STDMETHODIMP OnVisibleStateChanged(IQdSplitterChild* child, short newState, short oldState) noexcept override;
    // The child's share of the layout extent, 0 to 1 (1 for an empty array or
    // a foreign child).
    STDMETHODIMP GetChildScale(IQdSplitterChild* child, double* scale) noexcept override;
    // S_OK when the child is not fixed and a flexible laid-out child follows it.
    STDMETHODIMP IsSizerEnabled(IQdSplitterChild* child) noexcept override;
    // IQdSplitterChild, the array's own parts
    STDMETHODIMP FindWorkspace(LONG* index) noexcept override;
    // Sum of the laid-out children's minimums up to and including the child,
    // and after it; 0, 0 for a child not here.
    STDMETHODIMP CalcMinSizes(IQdSplitterChild* child, LONG* before, LONG* after) noexcept override;
    STDMETHODIMP OnChildResized(IQdSplitterChild* child, LONG width, LONG height) noexcept override;

    short Kind() const noexcept override { return kKindArray; }
    IUnknown* MainInterface() noexcept override { return static_cast<IQdPaneArray*>(this); }
    void SetDirection(short direction) noexcept override;
    void ArrangeContents(int oldWidth, int oldHeight) noexcept override;
    // The array's own minimum plus those of its laid-out nested arrays only:
    // panes' and tab panes' minimums are not counted.
    int MinExtent() noexcept override;
    void DrawContents(HDC hdc) noexcept override;
    CSplitterNode* HitTestNode(POINT point, short& code) noexcept override;
    void ChildVisibilityChanged(CSplitterNode* child, short newState, short oldState) noexcept override;

    // Insert for a library node. When memory runs out after the node has left
    // its old parent, it is left in no tree.
    HRESULT InsertNode(int index, LONG size, CSplitterNode* child) noexcept;
    HRESULT WrapInTabPane(CPane* pane, CTabPane** tabPane) noexcept;
    HRESULT WrapInArray(CPane* pane, CPaneArray** array) noexcept;
    int LayoutExtent() const noexcept { return direction_ == 1 ? Width() : Height(); }
    // `extent` less the fixed sizes of laid-out children; CountFlexible counts
    // the laid-out children without a fixed size; WorkspaceIndex is the child
    // holding the workspace, or -1.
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
    void PlaceInOrder() noexcept;

    bool autoArrayHosting_ = false;
    bool allowDocking_ = true;
};

} // namespace kinovane
