// The nodes of the splitter tree. CSplitterNode is what every node shares
// (IQdSplitterChild: its rectangle, direction, sizer and sizes); a
// CContainerNode holds children (IQdSplitterParent), one reference each.
// A child's pointers to its parent and to the splitter are not counted.
//
// Sizes: a node's extent is its size along its parent's layout; a
// container's layout extent is its width when its Direction is 1 (children
// side by side), else its height.
#pragma once

#include "com/ComPtr.h"
#include "SplitterSite.h"
#include "Module.h"

#include <atomic>
#include <vector>

namespace kinovane {

// Asked of a node's QueryInterface, answers the node itself: how the library
// tells its own nodes from anything else that is passed in.
// {3B0D9F5E-6A71-4C1C-9E43-2F8D61C7A5B0}
inline constexpr IID kIidSplitterNode = {0x3b0d9f5e, 0x6a71, 0x4c1c, {0x9e, 0x43, 0x2f, 0x8d, 0x61, 0xc7, 0xa5, 0xb0}};

class CSplitterNode : public IQdSplitterChild {
public:
    // The node behind an interface pointer, or null when it is not one of
    // the library's nodes. No reference is added.
    static CSplitterNode* From(IUnknown* unknown) noexcept;

    // IQdSplitterChild
    STDMETHODIMP get_Parent(IQdSplitterParent** parent) noexcept override;
    STDMETHODIMP put_Parent(IQdSplitterParent* parent) noexcept override;
    STDMETHODIMP get_Direction(short* value) noexcept override;
    STDMETHODIMP put_Direction(short value) noexcept override;
    STDMETHODIMP get_SizerPos(short* value) noexcept override;
    STDMETHODIMP put_SizerPos(short value) noexcept override;
    STDMETHODIMP get_MinSize(LONG* value) noexcept override;
    STDMETHODIMP put_MinSize(LONG value) noexcept override;
    STDMETHODIMP get_size(LONG* value) noexcept override;
    STDMETHODIMP put_size(LONG value) noexcept override;
    STDMETHODIMP get_width(LONG* value) noexcept override;
    STDMETHODIMP get_height(LONG* value) noexcept override;
    STDMETHODIMP get_Scale(double* value) noexcept override;
    STDMETHODIMP DrawChild(HDC hdc, short sizerAppearance) noexcept override;
    STDMETHODIMP GetPosition(LONG* x, LONG* y, LONG* width, LONG* height) noexcept override;
    STDMETHODIMP SetPosition(LONG x, LONG y, LONG width, LONG height) noexcept override;
    STDMETHODIMP GetSizeRange(LONG* min, LONG* max) noexcept override;
    STDMETHODIMP RequestResize(LONG width, LONG height) noexcept override;
    STDMETHODIMP Expand(LONG* amount) noexcept override;
    STDMETHODIMP Shrink(LONG* amount) noexcept override;
    STDMETHODIMP HitTest(LONG x, LONG y, short* code, IQdSplitterChild** child) noexcept override;
    STDMETHODIMP Cleanup() noexcept override;
    STDMETHODIMP get_CreatingLayout(short* value) noexcept override;
    STDMETHODIMP put_CreatingLayout(short value) noexcept override;
    STDMETHODIMP get_ChildType(short* value) noexcept override;
    STDMETHODIMP get_Workspace(VARIANT_BOOL* value) noexcept override;
    STDMETHODIMP put_Workspace(VARIANT_BOOL value) noexcept override;
    STDMETHODIMP get_FixedSize(LONG* value) noexcept override;
    STDMETHODIMP put_FixedSize(LONG value) noexcept override;
    STDMETHODIMP FindWorkspace(LONG* index) noexcept override;
    STDMETHODIMP GetFocusPane(IQdPane** pane) noexcept override;
    STDMETHODIMP get_VisibleState(short* value) noexcept override;
    STDMETHODIMP put_VisibleState(short value) noexcept override;
    STDMETHODIMP CalcMinSizes(IQdSplitterChild* child, LONG* before, LONG* after) noexcept override;
    STDMETHODIMP OnChildResized(IQdSplitterChild* child, LONG width, LONG height) noexcept override;
    STDMETHODIMP Load(IStream* stream) noexcept override;
    STDMETHODIMP Save(IStream* stream) noexcept override;
    STDMETHODIMP RemoveSelf() noexcept override;
    STDMETHODIMP UpdateSize() noexcept override;

    // ---- shared by the library's own code
    ULONG AddNodeRef() noexcept { return ++references_; }
    ULONG ReleaseNode() noexcept;
    IQdSplitterChild* AsChild() noexcept { return this; }

    virtual short Kind() const noexcept = 0;
    // The kind's own interface (IQdPane, IQdTabPane or IQdPaneArray); no reference.
    virtual IUnknown* MainInterface() noexcept = 0;
    virtual bool IsContainer() const noexcept { return false; }
    virtual void ReleaseContents() noexcept {}
    virtual void PaintBackground(HDC hdc, RECT content) noexcept;
    virtual bool IsLaidOut() noexcept;
    virtual short VisibleStateMasked(short mask) noexcept { return mask & 3; }
    virtual void SetVisibleStateWord(short) noexcept {}
    virtual short HitCode(POINT point) noexcept;
    virtual void ArrangeContents(int oldWidth, int oldHeight) noexcept;
    virtual CPane* FocusPane() noexcept { return nullptr; }
    virtual void SetDirection(short direction) noexcept { direction_ = direction; }
    virtual void SetCreatingLayout(short value) noexcept { creatingLayout_ = value; }
    virtual void DrawContents(HDC) noexcept {}
    virtual CSplitterNode* HitTestNode(POINT point, short& code) noexcept;
    // Moves the node and arranges what it holds.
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
    int Extent() const noexcept;
    // put size: raised to the minimum and lowered to the maximum unless a
    // layout is being built, then the far edge moves.
    void SetExtent(LONG value) noexcept;
    int SizerWidth() const noexcept;
    RECT ContentRect() const noexcept;
    RECT SizerRect() const noexcept;
    int BaseMinimum() const noexcept;
    virtual int MinExtent() noexcept { return BaseMinimum(); }
    int MaxExtent() const noexcept;
    double ScaleInParent() noexcept;
    void Invalidate() noexcept;

protected:
    CSplitterNode() noexcept = default;
    virtual ~CSplitterNode() = default;
    HRESULT NodeQueryInterface(REFIID iid, void** out) noexcept;
    virtual void* FindNodeInterface(REFIID iid) noexcept;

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
    std::atomic<ULONG> references_{1};
    CModuleLock moduleLock_;
};

class CContainerNode : public CSplitterNode, public IQdSplitterParent {
public:
    // IQdSplitterParent
    STDMETHODIMP get_Count(LONG* count) noexcept override;
    STDMETHODIMP GetChild(LONG index, IQdSplitterChild** child) noexcept override;
    STDMETHODIMP FindChild(IQdSplitterChild* child, LONG* index) noexcept override;
    STDMETHODIMP Remove(IQdSplitterChild* child, VARIANT_BOOL resize) noexcept override;
    STDMETHODIMP RemoveEx(IQdSplitterChild* child, VARIANT_BOOL resize, ULONG flags) noexcept override;
    STDMETHODIMP RemoveEmptyParents() noexcept override;

    bool IsContainer() const noexcept override { return true; }
    void ReleaseContents() noexcept override;
    bool IsLaidOut() noexcept override { return (VisibleStateMasked(0x7FFF) & 7) == 3; }
    short VisibleStateMasked(short mask) noexcept override { return CountLaidOut() ? (mask & 3) : 0; }
    void SetCreatingLayout(short value) noexcept override;
    CPane* FocusPane() noexcept override;

    const std::vector<CSplitterNode*>& Children() const noexcept { return children_; }
    int IndexOf(const CSplitterNode* child) const noexcept;
    virtual bool IsChildLaidOut(CSplitterNode* child) noexcept { return child->IsLaidOut(); }
    static bool IsLaidOutState(short state) noexcept { return (state & 7) == 3; }
    int CountLaidOut() noexcept;
    std::vector<CSplitterNode*> LaidOutChildren() noexcept;
    // Takes a child out without events or resizing (the caller owns the
    // reference that the list held).
    CSplitterNode* TakeOut(int index) noexcept;
    HRESULT RemoveNode(CSplitterNode* child, bool resize, ULONG flags) noexcept;
    virtual void ChildVisibilityChanged(CSplitterNode* child, short newState, short oldState) noexcept = 0;
    // Appends with a reference (used while a layout is read).
    void AppendChild(CSplitterNode* child) noexcept;
    // Lets go of every child without cleaning them up.
    void DropChildren() noexcept;

protected:
    ~CContainerNode() override;
    void* FindNodeInterface(REFIID iid) noexcept override;

    std::vector<CSplitterNode*> children_;
};

// The IUnknown of a final node class: one identity for all its interfaces.
#define KINOVANE_SPLITTER_NODE_UNKNOWN                                                                                 \
    STDMETHODIMP QueryInterface(REFIID iid, void** out) noexcept override                                              \
    {                                                                                                                  \
        return NodeQueryInterface(iid, out);                                                                           \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) AddRef() noexcept override                                                                    \
    {                                                                                                                  \
        return AddNodeRef();                                                                                           \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) Release() noexcept override                                                                   \
    {                                                                                                                  \
        return ReleaseNode();                                                                                          \
    }

} // namespace kinovane
