/*
 * Holds the geometry, drawing and COM property code that the splitter's nodes share, plus the
 * child list of the nodes that contain others. A node keeps one rectangle, sizer band included,
 * and its size along one axis is its extent. SetNodePosition stores a new rectangle and then lets
 * ArrangeContents deal with what lies inside, while SetExtent moves just the right or bottom edge
 * and arranges nothing. A container holds one reference on each listed child, and taking a child
 * out hands that reference to the code that removed it. The creating-layout value switches off
 * size limits and relayouts while a tree is being built.
 */
#include "SplitterNode.h"
#include "LayoutStream.h"
#include "Pane.h"
#include "../SharedResources.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

// Asks the object for the private node interface, so null and objects that do not answer to it
// give nullptr. The reference gained by the query is given back at once: the result is borrowed
// and stays valid only while someone else holds the node.
CSplitterNode* CSplitterNode::From(IUnknown* unknown) noexcept
{
    if (!unknown)
        return nullptr;
    CSplitterNode* node = nullptr;
    if (FAILED(unknown->QueryInterface(kIidSplitterNode, reinterpret_cast<void**>(&node))) || !node)
        return nullptr;
    node->ReleaseNode();
    return node;
}

// ---------------------------------------------------------------- geometry

bool CSplitterNode::ExtentIsWidth() const noexcept
{
    // Arrays read direction_ the other way round. MaxExtent measures the children of an array with
    // a non-zero direction by width, so the direction tells how the children run, and the array's
    // own extent lies across that line.
    return Kind() == kKindArray ? direction_ == 0 : direction_ == 1;
}

int CSplitterNode::Extent() const noexcept
{
    // A fixed size wins over the rectangle, even when the two differ for the moment.
    if (fixedSize_ > 0)
        return fixedSize_;
    return ExtentIsWidth() ? Width() : Height();
}

int CSplitterNode::SizerWidth() const noexcept
{
    return sizerPos_ != 0 && site_ ? site_->GetSizerWidth() : 0;
}

// The sizer band is part of rect_, at the right edge for sizerPos_ 1 and at the bottom for 2. With
// a 7 pixel sizer, a node from 0 to 120 has content up to 113 and its band from 113 to 120, right
// edge exclusive.
RECT CSplitterNode::ContentRect() const noexcept
{
    RECT content = rect_;
    if (sizerPos_ == 1)
        content.right -= SizerWidth();
    else if (sizerPos_ == 2)
        content.bottom -= SizerWidth();
    return content;
}

RECT CSplitterNode::SizerRect() const noexcept
{
    RECT band = rect_;
    if (sizerPos_ == 1)
        band.left = band.right - SizerWidth();
    else if (sizerPos_ == 2)
        band.top = band.bottom - SizerWidth();
    else
        band = RECT{};
    return band;
}

// Falls from the fixed size to the set minimum and then to the sizer's width, so a node without
// either can shrink until just its sizer band is left.
int CSplitterNode::BaseMinimum() const noexcept
{
    if (fixedSize_ > 0)
        return fixedSize_;
    if (minSize_ > 0)
        return minSize_;
    return SizerWidth();
}

int CSplitterNode::MaxExtent() const noexcept
{
    if (fixedSize_ >= 1)
        return fixedSize_;
    // A node without a parent has nothing to measure against; its present extent is the limit, so
    // it cannot grow through SetExtent outside layout creation.
    if (!parent_)
        return Extent();
    return parent_->Direction() != 0 ? parent_->Width() : parent_->Height();
}

void CSplitterNode::SetExtent(LONG value) noexcept
{
    if (fixedSize_ > 0)
        value = fixedSize_;
    // While a layout is created sizes are stored as given. Otherwise the maximum is applied last
    // and wins over a larger minimum; a maximum of 0 or less means no limit. With limits 7 and
    // 600, -100 becomes 7 and 900 becomes 600. A fixed size comes through unchanged because
    // MaxExtent returns it.
    if (creatingLayout_ == 0) {
        value = std::max<LONG>(value, MinExtent());
        const int maximum = MaxExtent();
        if (maximum > 0)
            value = std::min<LONG>(value, maximum);
    }
    if (ExtentIsWidth())
        rect_.right = rect_.left + value;
    else
        rect_.bottom = rect_.top + value;
}

double CSplitterNode::ScaleInParent() noexcept
{
    double scale = 1.0;
    if (parent_)
        parent_->GetChildScale(this, &scale);
    return scale;
}

void CSplitterNode::Invalidate() noexcept
{
    if (site_ && site_->GetWindow())
        InvalidateRect(site_->GetWindow(), &rect_, FALSE);
}

// Stores the values raw: unlike put_FixedSize, this neither limits anything nor touches the
// rectangle.
void CSplitterNode::SetHeaderFields(short direction, short sizerPos, LONG fixedSize, short creatingLayout, LONG minSize,
                                    bool workspace) noexcept
{
    direction_ = direction;
    sizerPos_ = sizerPos;
    fixedSize_ = fixedSize;
    creatingLayout_ = creatingLayout;
    minSize_ = minSize;
    workspace_ = workspace;
}

void CSplitterNode::SetNodePosition(int x, int y, int width, int height) noexcept
{
    const int minimum = BaseMinimum();
    if (direction_ == 1)
        width = std::max(width, minimum);
    else
        height = std::max(height, minimum);
    // The fixed size replaces whatever was asked for, along the same axis that ExtentIsWidth
    // names. An array with another direction than 0 keeps the height passed in, raised to the
    // minimum.
    if (fixedSize_ > 0) {
        if (Kind() != kKindArray) {
            if (direction_ == 1)
                width = fixedSize_;
            else
                height = fixedSize_;
        } else if (direction_ == 0) {
            width = fixedSize_;
        }
    }
    // The old size must be read before rect_ is overwritten. With creatingLayout_ at 2 the new
    // size is passed as the old one, so ArrangeContents sees no change to spread over the
    // contents.
    const int oldWidth = creatingLayout_ == 2 ? width : Width();
    const int oldHeight = creatingLayout_ == 2 ? height : Height();
    rect_ = RECT{x, y, x + width, y + height};
    ArrangeContents(oldWidth, oldHeight);
}

// A plain node has nothing inside to arrange. An override gets the old width and height and finds
// the new ones in rect_.
void CSplitterNode::ArrangeContents(int, int) noexcept {}

bool CSplitterNode::IsLaidOut() noexcept
{
    // Only the low three bits count and they must be exactly 3. A docked pane (3) passes; a
    // floating one (7) and a closed one (1) do not, nor does 0.
    return (VisibleStateMasked(0x7FFF) & 7) == 3;
}

void CSplitterNode::PaintBackground(HDC hdc, RECT content) noexcept
{
    if (site_)
        FillRect(hdc, &content, site_->GetBackgroundBrush());
}

short CSplitterNode::HitCode(POINT point) noexcept
{
    // Without a sizer the band is empty and PtInRect fails. The parent's answer is compared with
    // S_OK because S_FALSE is a success code too and would pass SUCCEEDED.
    const RECT band = SizerRect();
    if (PtInRect(&band, point) && parent_ && parent_->IsSizerEnabled(this) == S_OK)
        return kHitSizer;
    return 0;
}

// A hit can come back with code 0: the point is in the node but not on an enabled sizer.
// Containers need an override to look into their children.
CSplitterNode* CSplitterNode::HitTestNode(POINT point, short& code) noexcept
{
    code = 0;
    if (!IsLaidOut() || !PtInRect(&rect_, point))
        return nullptr;
    code = HitCode(point);
    return this;
}

// ------------------------------------------------------- IQdSplitterChild

STDMETHODIMP CSplitterNode::get_Parent(IQdSplitterParent** parent) noexcept
{
    if (!parent)
        return E_POINTER;
    *parent = nullptr;
    if (parent_) {
        *parent = parent_;
        parent_->AddNodeRef();
    }
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_Parent(IQdSplitterParent* parent) noexcept
{
    // A null pointer, a foreign object or a node that cannot hold children all clear the parent,
    // and the call still returns S_OK.
    CSplitterNode* node = From(parent);
    SetParentNode(node && node->IsContainer() ? static_cast<CContainerNode*>(node) : nullptr);
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_Direction(short* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = direction_;
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_Direction(short value) noexcept
{
    SetDirection(value);
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_SizerPos(short* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = sizerPos_;
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_SizerPos(short value) noexcept
{
    sizerPos_ = value;
    return S_OK;
}

// Reads the minimum in force from MinExtent, whereas put_MinSize stores the raw field, so the two
// need not agree.
STDMETHODIMP CSplitterNode::get_MinSize(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = MinExtent();
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_MinSize(LONG value) noexcept
{
    minSize_ = value;
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_size(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = Extent();
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_size(LONG value) noexcept
{
    SetExtent(value);
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_width(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = Width();
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_height(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = Height();
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_Scale(double* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = ScaleInParent();
    return S_OK;
}

STDMETHODIMP CSplitterNode::DrawChild(HDC hdc, short sizerAppearance) noexcept
{
    if (!site_ || !hdc)
        return S_OK;
    if (IsLaidOut()) {
        PaintBackground(hdc, ContentRect());
        RECT band = SizerRect();
        if (!IsRectEmpty(&band)) {
            RECT inner = band;
            const bool enabled = parent_ && parent_->IsSizerEnabled(this) == S_OK;
            // BF_ADJUST shrinks inner to the area within the edge, so the fill leaves the edge
            // standing. band keeps the full size for the clipping below.
            DrawEdge(hdc, &inner, enabled ? sizerAppearance : EDGE_ETCHED, BF_ADJUST | BF_RECT);
            FillRect(hdc, &inner, site_->GetBackgroundBrush());
            // Takes the band out of the clip region before the contents are drawn, so that they
            // cannot paint over the sizer.
            ExcludeClipRect(hdc, band.left, band.top, band.right, band.bottom);
        }
        DrawContents(hdc);
    }
    return S_OK;
}

STDMETHODIMP CSplitterNode::GetPosition(LONG* x, LONG* y, LONG* width, LONG* height) noexcept
{
    if (x)
        *x = rect_.left;
    if (y)
        *y = rect_.top;
    if (width)
        *width = Width();
    if (height)
        *height = Height();
    return S_OK;
}

STDMETHODIMP CSplitterNode::SetPosition(LONG x, LONG y, LONG width, LONG height) noexcept
{
    SetNodePosition(x, y, width, height);
    return S_OK;
}

// Gives the limits as coordinates in the parent's space, not as sizes. For a parent from 0 to 600
// with minimums of 7 before and 257 after, the range is 7 to 343. Without a parent or a sizer both
// ends are 0.
STDMETHODIMP CSplitterNode::GetSizeRange(LONG* min, LONG* max) noexcept
{
    if (!min || !max)
        return E_POINTER;
    *min = *max = 0;
    if (!parent_ || sizerPos_ == 0)
        return S_OK;
    LONG before = 0;
    LONG after = 0;
    parent_->CalcMinSizes(this, &before, &after);
    const RECT& area = parent_->Rect();
    if (sizerPos_ == 1) {
        *min = area.left + before;
        *max = area.right - after;
    } else {
        *min = area.top + before;
        *max = area.bottom - after;
    }
    return S_OK;
}

STDMETHODIMP CSplitterNode::RequestResize(LONG width, LONG height) noexcept
{
    if (parent_)
        parent_->OnChildResized(this, width, height);
    return S_OK;
}

// Takes as much of amount as fits and leaves the rest in it, for the caller to offer elsewhere. At
// extent 100 with a maximum of 130, an amount of 50 grows the node to 130 and leaves 20. A fixed
// or not laid out node leaves amount untouched.
STDMETHODIMP CSplitterNode::Expand(LONG* amount) noexcept
{
    if (!amount)
        return E_POINTER;
    if (!parent_ || fixedSize_ > 0 || !parent_->IsChildLaidOut(this))
        return S_OK;
    const int extent = Extent();
    // The sum is formed in 64 bits so that a huge amount cannot overflow before it is limited.
    const int target = static_cast<int>(std::min<long long>(static_cast<long long>(extent) + *amount, MaxExtent()));
    if (target > extent) {
        SetExtent(target);
        *amount -= Extent() - extent;
    }
    return S_OK;
}

// Mirror of Expand. At extent 120 with a minimum of 7, an amount of 213 shrinks the node to 7 and
// leaves 100.
STDMETHODIMP CSplitterNode::Shrink(LONG* amount) noexcept
{
    if (!amount)
        return E_POINTER;
    if (!parent_ || fixedSize_ > 0 || !parent_->IsChildLaidOut(this))
        return S_OK;
    const int extent = Extent();
    const int target = static_cast<int>(std::max<long long>(static_cast<long long>(extent) - *amount, MinExtent()));
    if (target < extent) {
        // SetExtent may apply limits of its own, so the amount is reduced by the change measured
        // afterwards, not by the one requested.
        SetExtent(target);
        *amount -= extent - Extent();
    }
    return S_OK;
}

STDMETHODIMP CSplitterNode::HitTest(LONG x, LONG y, short* code, IQdSplitterChild** child) noexcept
{
    if (!code || !child)
        return E_POINTER;
    *child = nullptr;
    CSplitterNode* hit = HitTestNode(POINT{x, y}, *code);
    if (hit)
        *child = static_cast<IQdSplitterChild*>(hit), hit->AddNodeRef();
    return S_OK;
}

STDMETHODIMP CSplitterNode::Cleanup() noexcept
{
    // Contents go first, while this node still has its site and parent.
    ReleaseContents();
    site_ = nullptr;
    parent_ = nullptr;
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_CreatingLayout(short* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = creatingLayout_;
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_CreatingLayout(short value) noexcept
{
    SetCreatingLayout(value);
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_ChildType(short* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = Kind();
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_Workspace(VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = workspace_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_Workspace(VARIANT_BOOL value) noexcept
{
    workspace_ = value != VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_FixedSize(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = fixedSize_;
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_FixedSize(LONG value) noexcept
{
    // Must be stored before SetExtent, which reads it. A value of 0 or less ends the fixed size.
    fixedSize_ = value;
    SetExtent(value);
    return S_OK;
}

STDMETHODIMP CSplitterNode::FindWorkspace(LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = 0;
    // The index is 0 either way, so callers must compare the result with S_OK; SUCCEEDED would
    // accept S_FALSE as well.
    return workspace_ ? S_OK : S_FALSE;
}

STDMETHODIMP CSplitterNode::GetFocusPane(IQdPane** pane) noexcept
{
    if (!pane)
        return E_POINTER;
    *pane = nullptr;
    // The query adds the caller's reference. Finding no pane is not an error: the result is S_OK
    // with a null pane.
    if (CPane* found = FocusPane())
        return found->QueryInterface(IID_IQdPane, reinterpret_cast<void**>(pane));
    return S_OK;
}

STDMETHODIMP CSplitterNode::get_VisibleState(short* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = VisibleStateMasked(0x7FFF);
    return S_OK;
}

STDMETHODIMP CSplitterNode::put_VisibleState(short value) noexcept
{
    SetVisibleStateWord(value);
    return S_OK;
}

STDMETHODIMP CSplitterNode::CalcMinSizes(IQdSplitterChild*, LONG* before, LONG* after) noexcept
{
    if (!before || !after)
        return E_POINTER;
    *before = *after = 0;
    return S_OK;
}

STDMETHODIMP CSplitterNode::OnChildResized(IQdSplitterChild*, LONG, LONG) noexcept
{
    return S_OK;
}

STDMETHODIMP CSplitterNode::Load(IStream* stream) noexcept
{
    return LoadNodeRecord(*this, stream);
}

STDMETHODIMP CSplitterNode::Save(IStream* stream) noexcept
{
    return SaveNodeRecord(*this, stream);
}

STDMETHODIMP CSplitterNode::RemoveSelf() noexcept
{
    if (!parent_)
        return E_FAIL;
    // The parent gives up its reference in this call, which may be the last one, so no member may
    // be used afterwards.
    return parent_->Remove(this, VARIANT_TRUE);
}

STDMETHODIMP CSplitterNode::UpdateSize() noexcept
{
    // Only the value 1 holds back the relayout; at 2 it still runs.
    if (creatingLayout_ != 1 && site_)
        site_->Relayout();
    return S_OK;
}

// ---------------------------------------------------------- CContainerNode

CContainerNode::~CContainerNode()
{
    DropChildren();
}

int CContainerNode::IndexOf(const CSplitterNode* child) const noexcept
{
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i] == child)
            return static_cast<int>(i);
    }
    return -1;
}

int CContainerNode::CountLaidOut() noexcept
{
    int count = 0;
    for (CSplitterNode* child : children_)
        count += IsChildLaidOut(child) ? 1 : 0;
    return count;
}

std::vector<CSplitterNode*> CContainerNode::LaidOutChildren() noexcept
{
    std::vector<CSplitterNode*> laidOut;
    try {
        for (CSplitterNode* child : children_) {
            if (IsChildLaidOut(child))
                laidOut.push_back(child);
        }
    } catch (...) {
        // Running out of memory yields an empty list instead of a partial one. The pointers are
        // borrowed from children_.
        laidOut.clear();
    }
    return laidOut;
}

// The list's reference passes to the caller, who must release it. The index is not checked and has
// to be valid.
CSplitterNode* CContainerNode::TakeOut(int index) noexcept
{
    CSplitterNode* child = children_[index];
    children_.erase(children_.begin() + index);
    return child;
}

void CContainerNode::AppendChild(CSplitterNode* child) noexcept
{
    try {
        // The reference is taken only once the entry is stored, so a failed allocation leaves the
        // count as it was. The child's parent link is not set here.
        children_.push_back(child);
        child->AddNodeRef();
    } catch (...) {
    }
}

void CContainerNode::DropChildren() noexcept
{
    std::vector<CSplitterNode*> children;
    // The list is emptied before any child is released, so code that runs during a release finds
    // no half-dropped entries.
    children.swap(children_);
    for (CSplitterNode* child : children) {
        // A child that has meanwhile been given another parent keeps that link.
        if (child->ParentNode() == this)
            child->SetParentNode(nullptr);
        child->ReleaseNode();
    }
}

// Unlike DropChildren, this also cleans up each child, and through Cleanup the whole subtree below
// it.
void CContainerNode::ReleaseContents() noexcept
{
    std::vector<CSplitterNode*> children;
    children.swap(children_);
    for (CSplitterNode* child : children) {
        child->Cleanup();
        child->ReleaseNode();
    }
}

void CContainerNode::SetCreatingLayout(short value) noexcept
{
    if (creatingLayout_ == value)
        return;
    creatingLayout_ = value;
    // Walks a copy, so a child that changes children_ during the call does not invalidate the
    // loop.
    for (CSplitterNode* child : std::vector<CSplitterNode*>(children_))
        child->SetCreatingLayout(value);
}

CPane* CContainerNode::FocusPane() noexcept
{
    for (CSplitterNode* child : children_) {
        if (CPane* pane = child->FocusPane())
            return pane;
    }
    return nullptr;
}

// Bit 0 of flags marks a real removal, with the event and the kRemoved state; without it the child
// leaves silently. A node that is not a child gives E_FAIL and changes nothing.
HRESULT CContainerNode::RemoveNode(CSplitterNode* child, bool resize, ULONG flags) noexcept
{
    const int index = IndexOf(child);
    if (index < 0)
        return E_FAIL;
    // From here the list's reference belongs to this method and keeps the child alive through the
    // event and the relayout, until ReleaseNode at the end.
    TakeOut(index);
    if ((flags & 1) && site_)
        site_->FireChildRemoved(child, this);
    // The child is already out of the list, so the space is shared out among those that remain.
    if (resize) {
        ChildVisibilityChanged(child, 0, child->VisibleStateMasked(0x7FFF));
        UpdateSize();
    }
    if (flags & 1)
        child->SetVisibleStateWord(static_cast<short>(child->VisibleStateMasked(0x7FFF) | kRemoved));
    child->SetParentNode(nullptr);
    child->ReleaseNode();
    return S_OK;
}

STDMETHODIMP CContainerNode::get_Count(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(children_.size());
    return S_OK;
}

STDMETHODIMP CContainerNode::GetChild(LONG index, IQdSplitterChild** child) noexcept
{
    if (!child)
        return E_POINTER;
    *child = nullptr;
    if (index < 0 || index >= static_cast<LONG>(children_.size()))
        return E_FAIL;
    *child = children_[index];
    children_[index]->AddNodeRef();
    return S_OK;
}

// An unknown child still returns S_OK, with the index set to -1.
STDMETHODIMP CContainerNode::FindChild(IQdSplitterChild* child, LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = IndexOf(From(child));
    return S_OK;
}

STDMETHODIMP CContainerNode::Remove(IQdSplitterChild* child, VARIANT_BOOL resize) noexcept
{
    return RemoveEx(child, resize, 1);
}

STDMETHODIMP CContainerNode::RemoveEx(IQdSplitterChild* child, VARIANT_BOOL resize, ULONG flags) noexcept
{
    CSplitterNode* node = From(child);
    if (!node)
        return E_FAIL;
    return RemoveNode(node, resize != VARIANT_FALSE, flags);
}

STDMETHODIMP CContainerNode::RemoveEmptyParents() noexcept
{
    // Runs backwards so that taking an entry out does not shift those still to be visited.
    for (int i = static_cast<int>(children_.size()) - 1; i >= 0; --i) {
        // The event fired below can run other code that shortens the list, so the index is checked
        // again on each round.
        if (i >= static_cast<int>(children_.size()))
            continue;
        CSplitterNode* child = children_[i];
        if (!child->IsContainer())
            continue;
        auto* container = static_cast<CContainerNode*>(child);
        // Inner containers go first: one that held nothing but empty containers is then empty
        // itself and leaves in the same pass.
        container->RemoveEmptyParents();
        if (!container->children_.empty())
            continue;
        TakeOut(i);
        if (site_)
            site_->FireChildRemoved(child, this);
        child->Cleanup();
        child->ReleaseNode();
    }
    return S_OK;
}

} // namespace kinovane
