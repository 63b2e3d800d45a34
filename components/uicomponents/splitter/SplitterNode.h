// The nodes of the splitter tree. CSplitterNode is what every node shares
// (IQdSplitterChild: its rectangle, direction, sizer and sizes); a
// CContainerNode holds children (IQdSplitterParent), one reference each.
// A child's pointers to its parent and to the splitter are not counted.
//
// Sizes: a node's extent is its size along its parent's layout; a
// container's layout extent is its width when its Direction is 1 (children
// side by side), else its height.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "SplitterSite.h"
#include "Module.h"

#include <vector>

namespace kinovane {

// Asked of a node's QueryInterface, answers the node itself: how the library
// tells its own nodes from anything else that is passed in.
// {3B0D9F5E-6A71-4C1C-9E43-2F8D61C7A5B0}
inline constexpr IID kIidSplitterNode = {0x3b0d9f5e, 0x6a71, 0x4c1c, {0x9e, 0x43, 0x2f, 0x8d, 0x61, 0xc7, 0xa5, 0xb0}};

class CSplitterNode : public CComObject<IQdSplitterChild, Marker<kIidSplitterNode, CSplitterNode>> {
public:
    // The node behind an interface pointer, or null when it is not one of
    // the library's nodes. No reference is added.
    static CSplitterNode* From(IUnknown* unknown) noexcept;

    // IQdSplitterChild. Every call is made on the splitter window's thread.
    // Getters answer E_POINTER for a null out pointer; out interfaces carry a
    // reference.
    STDMETHODIMP get_Parent(IQdSplitterParent** parent) noexcept override;
    // Not counted; anything but a library container sets no parent.
    STDMETHODIMP put_Parent(IQdSplitterParent* parent) noexcept override;
    STDMETHODIMP get_Direction(short* value) noexcept override;
    STDMETHODIMP put_Direction(short value) noexcept override;
    STDMETHODIMP get_SizerPos(short* value) noexcept override;
    STDMETHODIMP put_SizerPos(short value) noexcept override;
    // The effective minimum (fixed size, else the set minimum, else the sizer).
    STDMETHODIMP get_MinSize(LONG* value) noexcept override;
    STDMETHODIMP put_MinSize(LONG value) noexcept override;
    STDMETHODIMP get_size(LONG* value) noexcept override;
    // See SetExtent; no relayout.
    STDMETHODIMP put_size(LONG value) noexcept override;
    STDMETHODIMP get_width(LONG* value) noexcept override;
    STDMETHODIMP get_height(LONG* value) noexcept override;
    // The node's share of its parent, as the parent reckons it (1 at the root).
    STDMETHODIMP get_Scale(double* value) noexcept override;
    // Paints background, sizer band (etched while sizing is disabled) and
    // contents of a laid-out node, then clips the band out of `hdc`.
    STDMETHODIMP DrawChild(HDC hdc, short sizerAppearance) noexcept override;
    // Splitter-window coordinates; any out pointer may be null.
    STDMETHODIMP GetPosition(LONG* x, LONG* y, LONG* width, LONG* height) noexcept override;
    STDMETHODIMP SetPosition(LONG x, LONG y, LONG width, LONG height) noexcept override;
    // Where the sizer band may be dragged, in window coordinates; 0, 0 for a
    // node without a parent or a sizer.
    STDMETHODIMP GetSizeRange(LONG* min, LONG* max) noexcept override;
    STDMETHODIMP RequestResize(LONG width, LONG height) noexcept override;
    // Grow or shrink by up to *amount within the node's limits; *amount keeps
    // what could not be taken. No change for a fixed, parentless or hidden node.
    STDMETHODIMP Expand(LONG* amount) noexcept override;
    STDMETHODIMP Shrink(LONG* amount) noexcept override;
    // The deepest laid-out node at the point (null when none) and its hit code.
    STDMETHODIMP HitTest(LONG x, LONG y, short* code, IQdSplitterChild** child) noexcept override;
    // Cleans up and lets go of the contents, then forgets site and parent; the
    // node itself lives on while referenced.
    STDMETHODIMP Cleanup() noexcept override;
    STDMETHODIMP get_CreatingLayout(short* value) noexcept override;
    STDMETHODIMP put_CreatingLayout(short value) noexcept override;
    STDMETHODIMP get_ChildType(short* value) noexcept override;
    STDMETHODIMP get_Workspace(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_Workspace(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_FixedSize(LONG* value) noexcept override;
    // A positive fixed size pins the extent (applied at once); -1 frees it.
    STDMETHODIMP put_FixedSize(LONG value) noexcept override;
    // S_OK when this node (or, for containers, a descendant) is the workspace.
    STDMETHODIMP FindWorkspace(LONG* index) noexcept override;
    // The pane holding the focus within this node, or null (still S_OK).
    STDMETHODIMP GetFocusPane(IQdPane** pane) noexcept override;
    STDMETHODIMP get_VisibleState(short* value) noexcept override;
    STDMETHODIMP put_VisibleState(short value) noexcept override;
    STDMETHODIMP CalcMinSizes(IQdSplitterChild* child, LONG* before, LONG* after) noexcept override;
    STDMETHODIMP OnChildResized(IQdSplitterChild* child, LONG width, LONG height) noexcept override;
    // The node's layout record; see LayoutStream.h for what is kept on error.
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream) noexcept override;
    // Remove from the parent with a resize and the removal event; E_FAIL
    // without a parent.
    STDMETHODIMP RemoveSelf() noexcept override;
    // Asks the site to lay the whole tree out again, except while a layout is
    // being read (creating-layout state 1).
    STDMETHODIMP UpdateSize() noexcept override;

    // ---- shared by the library's own code
    // The COM count, reached without naming one of a container's two IUnknown
    // paths; the last release deletes the node. Thread-safe count, but the node
    // itself is not.
    ULONG AddNodeRef() noexcept { return AddRef(); }
    ULONG ReleaseNode() noexcept { return Release(); }
    IQdSplitterChild* AsChild() noexcept { return this; }

    virtual short Kind() const noexcept = 0;
    // The kind's own interface (IQdPane, IQdTabPane or IQdPaneArray); no reference.
    virtual IUnknown* MainInterface() noexcept = 0;
    virtual bool IsContainer() const noexcept { return false; }
    virtual void ReleaseContents() noexcept {}
    virtual void PaintBackground(HDC hdc, RECT content) noexcept;
    // Shown and given room: visible-state bits 0..2 equal 3.
    virtual bool IsLaidOut() noexcept;
    virtual short VisibleStateMasked(short mask) noexcept { return mask & 3; }
    virtual void SetVisibleStateWord(short) noexcept {}
    virtual short HitCode(POINT point) noexcept;
    virtual void ArrangeContents(int oldWidth, int oldHeight) noexcept;
    virtual CPane* FocusPane() noexcept { return nullptr; }
    virtual void SetDirection(short direction) noexcept { direction_ = direction; }
    virtual void SetCreatingLayout(short value) noexcept { creatingLayout_ = value; }
    virtual void DrawContents(HDC) noexcept {}
    // No reference is added to the answer.
    virtual CSplitterNode* HitTestNode(POINT point, short& code) noexcept;
    // Moves the node and arranges what it holds. The minimum is applied along
    // the node's own direction (for a pane array the other axis than its
    // extent), then a fixed size.
    void SetNodePosition(int x, int y, int width, int height) noexcept;

    ISplitterSite* Site() const noexcept { return site_; }
    void SetSite(ISplitterSite* site) noexcept { site_ = site; }
    CContainerNode* ParentNode() const noexcept { return parent_; }
    virtual void SetParentNode(CContainerNode* parent) noexcept { parent_ = parent; }
    const RECT& Rect() const noexcept { return rect_; }
    void SetRect(const RECT& rect) noexcept { rect_ = rect; }
    short Direction() const noexcept { return direction_; }
    short SizerPos() const noexcept { return sizerPos_; }
    void SetSizerPos(short value) noexcept { sizerPos_ = value; }
    LONG FixedSize() const noexcept { return fixedSize_; }
    LONG MinSizeValue() const noexcept { return minSize_; }
    short CreatingLayout() const noexcept { return creatingLayout_; }
    bool Workspace() const noexcept { return workspace_; }
    void SetWorkspace(bool value) noexcept { workspace_ = value; }
    void SetHeaderFields(short direction, short sizerPos, LONG fixedSize, short creatingLayout, LONG minSize,
                         bool workspace) noexcept;

    int Width() const noexcept { return rect_.right - rect_.left; }
    int Height() const noexcept { return rect_.bottom - rect_.top; }
    bool ExtentIsWidth() const noexcept;
    // The fixed size when one is set, else the width or height.
    int Extent() const noexcept;
    // put size: raised to the minimum and lowered to the maximum unless a
    // layout is being built, then the far edge moves.
    void SetExtent(LONG value) noexcept;
    // 0 without a sizer or a site.
    int SizerWidth() const noexcept;
    // The rectangle less the sizer band (right band for sizer position 1,
    // bottom band for 2); SizerRect is that band, empty without a sizer.
    RECT ContentRect() const noexcept;
    RECT SizerRect() const noexcept;
    int BaseMinimum() const noexcept;
    virtual int MinExtent() noexcept { return BaseMinimum(); }
    // The fixed size, else the parent's layout extent (the own extent at the root).
    int MaxExtent() const noexcept;
    double ScaleInParent() noexcept;
    // Repaints the node's rectangle in the site's window, if any.
    void Invalidate() noexcept;

protected:
    CSplitterNode() noexcept = default;
    ~CSplitterNode() override = default;

    ISplitterSite* site_ = nullptr;
    CContainerNode* parent_ = nullptr;
    RECT rect_{};
    short direction_ = 0;
    short sizerPos_ = 0;
    LONG fixedSize_ = -1;
    short creatingLayout_ = 0;
    LONG minSize_ = 0;
    bool workspace_ = false;

private:
    CModuleLock moduleLock_;
};

class CContainerNode : public CComInterfaces<CSplitterNode, IQdSplitterParent> {
public:
    // IQdSplitterParent
    STDMETHODIMP get_Count(LONG* count) noexcept override;
    // E_FAIL out of range.
    STDMETHODIMP GetChild(LONG index, IQdSplitterChild** child) noexcept override;
    // -1 (still S_OK) when it is not a direct child.
    STDMETHODIMP FindChild(IQdSplitterChild* child, LONG* index) noexcept override;
    // RemoveEx with flags 1. E_FAIL for a child that is not a direct child.
    STDMETHODIMP Remove(IQdSplitterChild* child, VARIANT_BOOL resize) noexcept override;
    // Flag 1 fires the site's child-removed event (after the child is out of
    // the list) and marks the child removed; `resize` gives its room to the
    // others. The list's reference is released: the caller keeps the child
    // alive only through its own reference.
    STDMETHODIMP RemoveEx(IQdSplitterChild* child, VARIANT_BOOL resize, ULONG flags) noexcept override;
    // Depth first, removes (with the event) and cleans up every container left
    // without children; no resize.
    STDMETHODIMP RemoveEmptyParents() noexcept override;

    bool IsContainer() const noexcept override { return true; }
    void ReleaseContents() noexcept override;
    bool IsLaidOut() noexcept override { return (VisibleStateMasked(0x7FFF) & 7) == 3; }
    short VisibleStateMasked(short mask) noexcept override { return CountLaidOut() ? (mask & 3) : 0; }
    void SetCreatingLayout(short value) noexcept override;
    CPane* FocusPane() noexcept override;

    const std::vector<CSplitterNode*>& Children() const noexcept { return children_; }
    // -1 when not a direct child.
    int IndexOf(const CSplitterNode* child) const noexcept;
    virtual bool IsChildLaidOut(CSplitterNode* child) noexcept { return child->IsLaidOut(); }
    static bool IsLaidOutState(short state) noexcept { return (state & 7) == 3; }
    int CountLaidOut() noexcept;
    std::vector<CSplitterNode*> LaidOutChildren() noexcept;
    // Takes a child out without events or resizing (the caller owns the
    // reference that the list held). `index` must be valid: it is not checked.
    CSplitterNode* TakeOut(int index) noexcept;
    HRESULT RemoveNode(CSplitterNode* child, bool resize, ULONG flags) noexcept;
    virtual void ChildVisibilityChanged(CSplitterNode* child, short newState, short oldState) noexcept = 0;
    // Appends with a reference (used while a layout is read). When memory runs
    // out the child is silently not appended and no reference is taken.
    void AppendChild(CSplitterNode* child) noexcept;
    // Lets go of every child without cleaning them up.
    void DropChildren() noexcept;

protected:
    ~CContainerNode() override;

    std::vector<CSplitterNode*> children_;
};

} // namespace kinovane
