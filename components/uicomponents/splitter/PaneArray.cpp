/*
 * Lays out splitter children side by side (direction 1) or stacked, and shares the length of the
 * row or column among them. Insertions, visibility changes and sizer moves first alter the extents
 * stored in the children; ArrangeContents or PlaceInOrder then turns extents into positions. A
 * workspace child, when there is one, absorbs a change before the others are scaled. The children
 * list holds one reference on each node, and moves within the list pass that reference along.
 * creatingLayout_ steers the sizing: at 1 raw sizes are only stored, at 2 ArrangeContents resolves
 * them.
 */
#include "PaneArray.h"
#include "Pane.h"
#include "TabPane.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace kinovane {
namespace {

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where a plain cast would cut
// towards zero.
LONG Round(double value)
{
    return static_cast<LONG>(std::floor(value + 0.5));
}

} // namespace

CPaneArray* CPaneArray::Create(ISplitterSite* site) noexcept
{
    auto* array = new (std::nothrow) CPaneArray;
    if (array)
        array->site_ = site;
    return array;
}

// Nested arrays get the opposite direction, so rows and columns alternate with depth; other
// children take the direction of this array.
void CPaneArray::SetDirection(short direction) noexcept
{
    direction_ = direction;
    for (CSplitterNode* child : children_)
        child->SetDirection(child->Kind() == kKindArray ? !direction : direction);
}

// Only nested arrays that are laid out add to the base minimum; panes and tab panes directly in
// this array do not count here.
int CPaneArray::MinExtent() noexcept
{
    int minimum = BaseMinimum();
    for (CSplitterNode* child : children_) {
        if (child->Kind() == kKindArray && IsChildLaidOut(child))
            minimum += child->MinExtent();
    }
    return minimum;
}

int CPaneArray::CountFlexible() noexcept
{
    int count = 0;
    for (CSplitterNode* child : children_)
        count += IsChildLaidOut(child) && child->FixedSize() <= 0 ? 1 : 0;
    return count;
}

// Takes the fixed sizes of laid-out children off the extent. The result can be zero or negative
// when those sizes fill the array, so callers test it before dividing.
int CPaneArray::FlexibleSpace(int extent) noexcept
{
    for (CSplitterNode* child : children_) {
        if (IsChildLaidOut(child) && child->FixedSize() > 0)
            extent -= child->FixedSize();
    }
    return extent;
}

int CPaneArray::WorkspaceIndex() noexcept
{
    LONG index = -1;
    return FindWorkspace(&index) == S_OK ? index : -1;
}

// Makes room for, or fills the gap of, `factor` times `extent` by changing stored extents; nothing
// is moved here. `exclude` keeps its size, as its extent is set by the caller.
void CPaneArray::ScaleChildren(CSplitterNode* exclude, double factor, int extent, bool shrink) noexcept
{
    if (factor == 0 || extent == 0)
        return;
    const int space = FlexibleSpace(extent);
    if (space <= 0)
        return;
    const LONG amount = Round(factor * extent);
    double scale = 1.0;
    const int workspace = WorkspaceIndex();
    CSplitterNode* workspaceChild = workspace >= 0 ? children_[workspace] : nullptr;
    if (!workspaceChild) {
        // When growing, `extent` is the full length that the children do not fill yet, hence the
        // inverse. With extent 400, factor 0.25 and nothing fixed, the amount is 100: shrinking
        // scales by 0.75 (400 to 300), growing by 1 / 0.75 (300 back to 400).
        const double part = static_cast<double>(amount) / space;
        if (shrink)
            scale = 1.0 - part;
        else if (part < 1.0)
            scale = 1.0 / (1.0 - part);
        else
            return; // nothing could grow by the whole space
    } else {
        // The workspace takes what it can and lowers `rest` by that much. Only the remainder is
        // spread over the other children; when it is 0 the scale stays 1.0 and they are left
        // alone.
        LONG rest = amount;
        if (shrink)
            workspaceChild->Shrink(&rest);
        else
            workspaceChild->Expand(&rest);
        scale = shrink ? 1.0 - static_cast<double>(rest) / space : 1.0 + static_cast<double>(rest) / space;
    }
    if (scale == 1.0)
        return;
    for (CSplitterNode* child : LaidOutChildren()) {
        if (child != workspaceChild && child != exclude)
            child->SetExtent(Round(child->Extent() * scale));
    }
}

// Resizes the children from the old length to the present one and places them. The old size only
// supplies the length the stored extents refer to; passing the current size keeps the total and
// just places the children again.
void CPaneArray::ArrangeContents(int oldWidth, int oldHeight) noexcept
{
    // While the layout is being built the extents are still raw placeholders, and scaling them
    // would destroy their meaning.
    if (creatingLayout_ == 1)
        return;
    std::vector<CSplitterNode*> laidOut = LaidOutChildren();
    const size_t count = laidOut.size();
    const int oldExtent = direction_ == 1 ? oldWidth : oldHeight;
    // With no old length the proportions stay 0: all children but the last are then offered 0 and
    // the last one the whole length.
    std::vector<double> proportions(count, 0.0);
    if (oldExtent > 0) {
        if (creatingLayout_ == 2) {
            // The placeholders stored while building: 0 an equal share of
            // what the sized children leave, a negative size (the first one
            // only) all that is left after that.
            CSplitterNode* rest = nullptr;
            // A second negative size is turned into 0, so that child gets an equal share like the
            // other unsized ones.
            for (CSplitterNode* child : laidOut) {
                if (child->Extent() < 0) {
                    if (!rest)
                        rest = child;
                    else
                        child->SetExtent(0);
                }
            }
            // A negative extent counts as open, so the child that takes the rest also reserves one
            // share.
            auto usedAndOpen = [&](long long& used, int& open) {
                used = 0;
                open = 0;
                for (CSplitterNode* child : laidOut) {
                    if (child->Extent() > 0)
                        used += child->Extent();
                    else
                        ++open;
                }
            };
            long long used = 0;
            int open = 0;
            usedAndOpen(used, open);
            if (open > 0) {
                // For a length of 600 and sizes 200, 0, 0, -1 there are three open children, so
                // the share is 400 / 3 = 133. The last child then gets 600 - 466 = 134, which
                // includes the rounding loss.
                const LONG share = static_cast<LONG>((oldExtent - used) / open);
                for (CSplitterNode* child : laidOut) {
                    if (child->Extent() == 0)
                        child->SetExtent(share);
                }
            }
            if (rest) {
                // Counted again because the shares have just become used space; `rest` is still
                // negative here and so not part of `used`.
                usedAndOpen(used, open);
                rest->SetExtent(static_cast<LONG>(oldExtent - used));
            }
        }
        // The factor is always relative to the larger of the two lengths, as ScaleChildren
        // expects: 400 to 300 shrinks by 100 / 400, and 300 to 400 grows by 100 / 400.
        const int newExtent = LayoutExtent();
        if (newExtent < oldExtent)
            ScaleChildren(nullptr, static_cast<double>(oldExtent - newExtent) / oldExtent, oldExtent, true);
        else if (newExtent > 0)
            ScaleChildren(nullptr, static_cast<double>(newExtent - oldExtent) / newExtent, newExtent, false);
        if (newExtent > 0) {
            // Taken after scaling, as parts of the new length, so that the placing below can turn
            // them back into pixels.
            for (size_t i = 0; i < count; ++i)
                proportions[i] = static_cast<double>(laidOut[i]->Extent()) / newExtent;
        }
    }

    const int length = LayoutExtent();
    const int cross = (direction_ == 1 ? Height() : Width()) - SizerWidth();
    int position = direction_ == 1 ? rect_.left : rect_.top;
    long long placed = 0;
    for (size_t i = 0; i < count; ++i) {
        CSplitterNode* child = laidOut[i];
        int extent;
        if (i + 1 < count) {
            extent = Round(length * proportions[i]);
            child->SetSizerPos(direction_ == 1 ? 1 : 2);
        } else {
            // The last child takes what is left instead of its own rounded part, so rounding
            // leaves no gap or overlap at the end. It also gets no sizer, since nothing follows
            // it.
            extent = static_cast<int>(length - placed);
            child->SetSizerPos(0);
        }
        if (direction_ == 1)
            child->SetNodePosition(position, rect_.top, extent, cross);
        else
            child->SetNodePosition(rect_.left, position, cross, extent);
        // The size is read back because a child may not accept the extent offered; the next one
        // must start where this one really ends.
        const int actual = direction_ == 1 ? child->Width() : child->Height();
        position += actual;
        placed += actual;
    }
    Invalidate();
    if (placed > length && length > 0) {
        ScaleChildren(nullptr, static_cast<double>(placed - length) / length, length, true);
        // Minimums can keep the scaled sizes too long: the children from the
        // end give up what is still over, and all are placed again, so that
        // nothing is left lying outside the array.
        long long total = 0;
        for (CSplitterNode* child : laidOut)
            total += child->Extent();
        // Zero or negative when the scaling was enough, and then the loop below does nothing.
        LONG over = static_cast<LONG>(std::min<long long>(total - length, LONG_MAX));
        for (size_t i = count; i-- > 0 && over > 0;)
            laidOut[i]->Shrink(&over);
        PlaceInOrder();
    }
}

// Places the children one after another at their stored extents, without scaling them. Used where
// the extents are already final.
void CPaneArray::PlaceInOrder() noexcept
{
    const int cross = (direction_ == 1 ? Height() : Width()) - SizerWidth();
    int position = direction_ == 1 ? rect_.left : rect_.top;
    for (CSplitterNode* child : LaidOutChildren()) {
        const int extent = child->Extent();
        if (direction_ == 1)
            child->SetNodePosition(position, rect_.top, extent, cross);
        else
            child->SetNodePosition(rect_.left, position, cross, extent);
        position += direction_ == 1 ? child->Width() : child->Height();
    }
    Invalidate();
}

void CPaneArray::DrawContents(HDC hdc) noexcept
{
    // Walks a copy of the list, so a change to children_ during a draw does not invalidate the
    // loop. Saving and restoring the DC keeps one child's clipping or selected objects from
    // reaching the next.
    for (CSplitterNode* child : std::vector<CSplitterNode*>(children_)) {
        const int saved = SaveDC(hdc);
        child->DrawChild(hdc, 0);
        RestoreDC(hdc, saved);
    }
}

// Children are asked first, in list order, and the first hit wins; the array itself is tested only
// when none of them claims the point.
CSplitterNode* CPaneArray::HitTestNode(POINT point, short& code) noexcept
{
    for (CSplitterNode* child : children_) {
        if (CSplitterNode* hit = child->HitTestNode(point, code))
            return hit;
    }
    return CSplitterNode::HitTestNode(point, code);
}

// ------------------------------------------------------------- insertion

HRESULT CPaneArray::InsertNode(int index, LONG size, CSplitterNode* child) noexcept
{
    if (!child)
        return E_INVALIDARG;
    if (child == this)
        return E_INVALIDARG;
    // A container may not be put inside itself.
    for (CContainerNode* up = parent_; up; up = up->ParentNode()) {
        if (up == child)
            return E_INVALIDARG;
    }
    const int count = static_cast<int>(children_.size());
    // An index outside the list, including one equal to the count, means append.
    if (index < 0 || index >= count)
        index = -1;
    // Kept as a node, not an index: its position is looked up again at insertion, after the child
    // has left its old parent and any docking events have run.
    CSplitterNode* before = index >= 0 ? children_[index] : nullptr;

    // Already here, perhaps inside wrappers of one child each: only a move.
    CSplitterNode* node = child;
    CContainerNode* ancestor = child->ParentNode();
    // Climbs only through parents with a single child, so a pane in its own wrapper moves together
    // with the wrapper.
    while (ancestor && ancestor != this && ancestor->Children().size() <= 1) {
        node = ancestor;
        ancestor = ancestor->ParentNode();
    }
    if (ancestor == this) {
        const int from = IndexOf(node);
        int to = index < 0 ? count - 1 : index;
        // Taking the node out shifts later ones down by one. Moving A before C in A B C D has from
        // 0 and index 2, so `to` becomes 1 and the result is B A C D.
        if (index >= 0 && from < index)
            --to;
        if (to != from) {
            // The list's reference goes along with the node, so none is added or released. `size`
            // is ignored for a move.
            TakeOut(from);
            children_.insert(children_.begin() + to, node);
            if (site_)
                site_->FireChildInserted(node, before, this);
        }
        ArrangeContents(Width(), Height());
        return S_OK;
    }

    // Leaving the old parent may drop the last reference; this one keeps the child alive until the
    // list takes its own.
    ComPtr<IUnknown> keep(child->MainInterface());
    if (CContainerNode* old = child->ParentNode())
        old->RemoveNode(child, true, 0);
    child->SetDirection(child->Kind() == kKindArray ? !direction_ : direction_);
    if (child->Kind() == kKindPane) {
        auto* pane = static_cast<CPane*>(child);
        pane->SetHeaderPosition(direction_ == 1 ? 1 : 0);
        // A floating pane is docked as it comes in. No update is asked for, since the sizes are
        // worked out further down.
        pane->ChangeState(kFloating, false, false);
    }
    child->SetParentNode(this);

    // Read before the child joins the list, to see afterwards whether the child changed the state
    // of the array itself.
    const short oldState = VisibleStateMasked(0x7FFF);
    if (HRESULT hr = ComBoundary([&] {
            if (before)
                children_.insert(children_.begin() + IndexOf(before), child);
            else
                children_.push_back(child);
            return S_OK;
        });
        FAILED(hr)) {
        // Growing the list can fail for lack of memory; the child must not keep pointing to a
        // parent that does not list it.
        child->SetParentNode(nullptr);
        return hr;
    }
    child->AddNodeRef();
    // Size -2 marks the workspace. During building it is also stored as a negative extent, which
    // later asks for all the remaining space.
    if (size == -2)
        child->SetWorkspace(true);

    if (creatingLayout_ == 1) {
        // Stored as given, 0 and negative values included; ArrangeContents resolves them when
        // creatingLayout_ is 2.
        child->SetExtent(size);
    } else if (CountFlexible() > 0) {
        const int extent = LayoutExtent();
        const int space = FlexibleSpace(extent);
        if (space > 0 && extent > 0) {
            double part = static_cast<double>(size) / space;
            // More than half, or no size at all: an equal share instead.
            if (part > 0.5 || part <= 0)
                part = (static_cast<double>(space) / CountFlexible()) / extent;
            // The child is already counted as flexible. With extent 600, nothing fixed and size
            // 150, the part is 0.25 and the others shrink to 450. Size 400 would be over half, so
            // with three flexible children the part becomes 1/3: the child gets 200 and the others
            // 400.
            child->SetExtent(Round(extent * part));
            ScaleChildren(child, part, extent, true);
            ArrangeContents(Width(), Height());
        }
        const short newState = VisibleStateMasked(0x7FFF);
        if (newState != oldState && parent_) {
            parent_->OnVisibleStateChanged(this, newState, oldState);
            UpdateSize();
        }
    }
    if (site_)
        site_->FireChildInserted(child, before, this);
    // Runs after the pane has been inserted normally, so the host sees one inserted event for the
    // pane here and another for its wrapper.
    if (creatingLayout_ != 1 && autoArrayHosting_ && child->Kind() == kKindPane)
        WrapInArray(static_cast<CPane*>(child), nullptr);
    return S_OK;
}

STDMETHODIMP CPaneArray::Insert(LONG index, LONG size, IQdSplitterChild* child) noexcept
{
    if (!child)
        return E_INVALIDARG;
    CSplitterNode* node = From(child);
    if (!node)
        return E_INVALIDARG;
    return InsertNode(index, size, node);
}

// A `before` that is not in this array gives a negative index, which appends the child.
STDMETHODIMP CPaneArray::InsertEx(IQdSplitterChild* before, LONG size, IQdSplitterChild* child) noexcept
{
    return Insert(IndexOf(From(before)), size, child);
}

STDMETHODIMP CPaneArray::CreatePane(BSTR classString, LONG index, LONG size, IQdPane** pane) noexcept
{
    if (pane)
        *pane = nullptr;
    if (!site_)
        return E_OUTOFMEMORY;
    CPane* made = nullptr;
    if (FAILED(site_->CreatePaneObject(MainInterface(), &made)) || !made)
        return E_OUTOFMEMORY;
    // Done before insertion, so the control is requested while the pane has no parent yet. The
    // result does not stop the creation.
    BestEffort(made->put_CLSID(classString));
    HRESULT asked = S_OK;
    if (pane)
        asked = made->QueryInterface(IID_IQdPane, reinterpret_cast<void**>(pane));
    const HRESULT result = InsertNode(index, size, made);
    // Gives back the reference from creation; the list and the caller hold their own. An insertion
    // error takes precedence over one from QueryInterface.
    made->ReleaseNode();
    return FAILED(result) ? result : asked;
}

STDMETHODIMP CPaneArray::CreatePaneEx(BSTR classString, IQdSplitterChild* before, LONG size, IQdPane** pane) noexcept
{
    return CreatePane(classString, IndexOf(From(before)), size, pane);
}

STDMETHODIMP CPaneArray::CreateArray(LONG index, LONG size, IQdPaneArray** array) noexcept
{
    if (array)
        *array = nullptr;
    if (!site_)
        return E_OUTOFMEMORY;
    CPaneArray* made = nullptr;
    if (FAILED(site_->CreateArrayObject(MainInterface(), &made)) || !made)
        return E_OUTOFMEMORY;
    HRESULT asked = S_OK;
    if (array)
        asked = made->QueryInterface(IID_IQdPaneArray, reinterpret_cast<void**>(array));
    const HRESULT result = InsertNode(index, size, made);
    // As in CreatePane, drops the creation reference once the list has taken its own.
    made->ReleaseNode();
    return FAILED(result) ? result : asked;
}

STDMETHODIMP CPaneArray::CreateArrayEx(IQdSplitterChild* before, LONG size, IQdPaneArray** array) noexcept
{
    return CreateArray(IndexOf(From(before)), size, array);
}

STDMETHODIMP CPaneArray::CreateTabPane(LONG index, LONG size, IQdTabPane** tabPane) noexcept
{
    if (tabPane)
        *tabPane = nullptr;
    if (!site_)
        return E_OUTOFMEMORY;
    CTabPane* made = nullptr;
    if (FAILED(site_->CreateTabPaneObject(MainInterface(), &made)) || !made)
        return E_OUTOFMEMORY;
    HRESULT asked = S_OK;
    if (tabPane)
        asked = made->QueryInterface(IID_IQdTabPane, reinterpret_cast<void**>(tabPane));
    const HRESULT result = InsertNode(index, size, made);
    made->ReleaseNode();
    return FAILED(result) ? result : asked;
}

STDMETHODIMP CPaneArray::CreateTabPaneEx(IQdSplitterChild* before, LONG size, IQdTabPane** tabPane) noexcept
{
    return CreateTabPane(IndexOf(From(before)), size, tabPane);
}

// ---------------------------------------------------------------- hosts

HRESULT CPaneArray::WrapInTabPane(CPane* pane, CTabPane** tabPane) noexcept
{
    if (tabPane)
        *tabPane = nullptr;
    if (!pane || pane->ParentNode() != this)
        return E_INVALIDARG;
    const int index = IndexOf(pane);
    if (index < 0)
        return E_FAIL;
    if (!site_)
        return E_OUTOFMEMORY;
    CTabPane* host = nullptr;
    if (FAILED(site_->CreateTabPaneObject(MainInterface(), &host)) || !host)
        return E_OUTOFMEMORY;
    // Read before the pane is taken out, so the tab pane can take over exactly its place and
    // sizer.
    const RECT place = pane->Rect();
    const short sizer = pane->SizerPos();
    TakeOut(index); // the list's reference moves to the tab pane below
    pane->SetParentNode(nullptr);
    host->SetDirection(direction_);
    host->SetRect(place);
    host->SetSizerPos(sizer);
    host->SetParentNode(this);
    children_.insert(children_.begin() + index, host);
    host->AddNodeRef();
    host->InsertPane(nullptr, true, pane);
    pane->ReleaseNode();
    if (site_) {
        CSplitterNode* behind = index + 1 < static_cast<int>(children_.size()) ? children_[index + 1] : nullptr;
        site_->FireChildInserted(host, behind, this);
    }
    UpdateSize();
    // The creation reference goes to the caller, or is released here when nobody asked for the tab
    // pane.
    if (tabPane)
        *tabPane = host;
    else
        host->ReleaseNode();
    return S_OK;
}

HRESULT CPaneArray::WrapInArray(CPane* pane, CPaneArray** array) noexcept
{
    if (array)
        *array = nullptr;
    if (!pane || pane->ParentNode() != this)
        return E_INVALIDARG;
    const int index = IndexOf(pane);
    if (index < 0)
        return E_FAIL;
    if (!site_)
        return E_OUTOFMEMORY;
    CPaneArray* host = nullptr;
    if (FAILED(site_->CreateArrayObject(MainInterface(), &host)) || !host)
        return E_OUTOFMEMORY;
    const RECT place = pane->Rect();
    const short sizer = pane->SizerPos();
    TakeOut(index);
    // Without a parent the pane is simply new to InsertNode below, which would otherwise ask this
    // array to remove a node it no longer lists.
    pane->SetParentNode(nullptr);
    // Must be off before the pane goes in: otherwise InsertNode would wrap it again in another
    // array, without end.
    host->autoArrayHosting_ = false;
    host->SetDirection(!direction_);
    host->SetRect(place);
    host->SetSizerPos(sizer);
    host->SetParentNode(this);
    children_.insert(children_.begin() + index, host);
    host->AddNodeRef();
    // Size 0 asks for an equal share; as the only flexible child the pane gets the full length.
    // InsertNode takes a new reference, so the one from the old list is released next.
    host->InsertNode(-1, 0, pane);
    pane->ReleaseNode();
    if (site_) {
        CSplitterNode* behind = index + 1 < static_cast<int>(children_.size()) ? children_[index + 1] : nullptr;
        site_->FireChildInserted(host, behind, this);
    }
    UpdateSize();
    if (array)
        *array = host;
    else
        host->ReleaseNode();
    return S_OK;
}

STDMETHODIMP CPaneArray::CreateTabHost(IQdPane* pane, IQdTabPane** tabPane) noexcept
{
    CSplitterNode* node = From(pane);
    if (!node || node->Kind() != kKindPane)
        return E_INVALIDARG;
    CTabPane* host = nullptr;
    // Always asks for the host, so its creation reference ends up here and is either passed on or
    // released.
    const HRESULT result = WrapInTabPane(static_cast<CPane*>(node), &host);
    if (tabPane)
        *tabPane = host ? static_cast<IQdTabPane*>(host) : nullptr;
    else if (host)
        host->ReleaseNode();
    return result;
}

STDMETHODIMP CPaneArray::CreateArrayHost(IQdPane* pane, IQdPaneArray** array) noexcept
{
    CSplitterNode* node = From(pane);
    if (!node || node->Kind() != kKindPane)
        return E_INVALIDARG;
    CPaneArray* host = nullptr;
    const HRESULT result = WrapInArray(static_cast<CPane*>(node), &host);
    if (array)
        *array = host ? static_cast<IQdPaneArray*>(host) : nullptr;
    else if (host)
        host->ReleaseNode();
    return result;
}

// ---------------------------------------------------------- properties

STDMETHODIMP CPaneArray::get_AllowDocking(VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = allowDocking_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CPaneArray::put_AllowDocking(VARIANT_BOOL value) noexcept
{
    allowDocking_ = value != VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CPaneArray::get_AutoArrayHosting(VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = autoArrayHosting_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CPaneArray::put_AutoArrayHosting(VARIANT_BOOL value) noexcept
{
    // Affects later insertions only; panes already in the array are neither wrapped nor unwrapped.
    autoArrayHosting_ = value != VARIANT_FALSE;
    return S_OK;
}

// ------------------------------------------------------- parent duties

void CPaneArray::ChildVisibilityChanged(CSplitterNode* child, short newState, short oldState) noexcept
{
    // Only a change between laid out and not laid out matters for the sizes; other state changes
    // are dropped here.
    const bool entered = !IsLaidOutState(oldState) && IsLaidOutState(newState);
    const bool left = IsLaidOutState(oldState) && !IsLaidOutState(newState);
    if (!entered && !left)
        return;
    // Counted after the change: 1 on entering means the first visible child, 0 on leaving means
    // the last one went. The parent is then told that this array itself appears or disappears.
    const int laidOut = CountLaidOut();
    if (parent_) {
        if (entered && laidOut == 1)
            parent_->OnVisibleStateChanged(this, 3, 0);
        else if (left && laidOut == 0)
            parent_->OnVisibleStateChanged(this, 0, 3);
    }
    if (creatingLayout_ == 1)
        return;
    const int extent = LayoutExtent();
    if (extent == 0)
        return;
    // A scale of 0 is replaced by an equal share, such as 1/3 with three flexible children, and a
    // scale of 1 or more by a half, since nothing would be left for the others.
    double scale = child->ScaleInParent();
    if (scale == 0) {
        const int flexible = CountFlexible();
        scale = flexible > 0 ? 1.0 / flexible : 0.5;
    } else if (scale >= 1) {
        scale = 0.5;
    }
    if (entered)
        child->SetExtent(Round(extent * scale));
    // Entering and leaving mirror each other. With extent 400 and scale 0.25, a child that enters
    // gets 100 and the others go from 400 to 300; when it leaves they grow back to 400.
    ScaleChildren(child, scale, extent, entered);
}

STDMETHODIMP CPaneArray::OnVisibleStateChanged(IQdSplitterChild* child, short newState, short oldState) noexcept
{
    CSplitterNode* node = From(child);
    if (!node)
        return E_INVALIDARG;
    ChildVisibilityChanged(node, newState, oldState);
    return S_OK;
}

STDMETHODIMP CPaneArray::GetChildScale(IQdSplitterChild* child, double* scale) noexcept
{
    if (!scale)
        return E_POINTER;
    const int extent = LayoutExtent();
    CSplitterNode* node = From(child);
    // An unknown child or an array without length reports 1.0, which also avoids a division by
    // zero.
    if (extent < 1 || !node) {
        *scale = 1.0;
        return S_OK;
    }
    const double part = static_cast<double>(direction_ != 0 ? node->Width() : node->Height()) / extent;
    *scale = std::clamp(part, 0.0, 1.0);
    return S_OK;
}

// The sizer after a child works only if that child and some later laid-out child are both
// flexible. S_FALSE is a success code too, so callers must compare with S_OK.
STDMETHODIMP CPaneArray::IsSizerEnabled(IQdSplitterChild* child) noexcept
{
    CSplitterNode* node = From(child);
    const int index = IndexOf(node);
    if (index < 0 || node->FixedSize() >= 1)
        return S_FALSE;
    for (size_t i = index + 1; i < children_.size(); ++i) {
        if (IsChildLaidOut(children_[i]) && children_[i]->FixedSize() < 1)
            return S_OK;
    }
    return S_FALSE;
}

STDMETHODIMP CPaneArray::FindWorkspace(LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    // Asks each child in turn, so a workspace deep in a nested container counts. The index
    // returned is that of the direct child holding it, not the inner one.
    for (size_t i = 0; i < children_.size(); ++i) {
        LONG inner = 0;
        if (children_[i]->FindWorkspace(&inner) == S_OK) {
            *index = static_cast<LONG>(i);
            return S_OK;
        }
    }
    *index = -1;
    return S_FALSE;
}

STDMETHODIMP CPaneArray::CalcMinSizes(IQdSplitterChild* child, LONG* before, LONG* after) noexcept
{
    if (!before || !after)
        return E_POINTER;
    *before = *after = 0;
    const int index = IndexOf(From(child));
    if (index < 0)
        return S_OK;
    for (size_t i = 0; i < children_.size(); ++i) {
        if (!IsChildLaidOut(children_[i]))
            continue;
        // The child itself belongs to the `before` side, because its sizer lies behind it.
        if (static_cast<int>(i) <= index)
            *before += children_[i]->MinExtent();
        else
            *after += children_[i]->MinExtent();
    }
    return S_OK;
}

STDMETHODIMP CPaneArray::OnChildResized(IQdSplitterChild* child, LONG width, LONG height) noexcept
{
    CSplitterNode* node = From(child);
    const int index = IndexOf(node);
    if (index < 0)
        return S_OK;
    // Width and height are the size wanted; the node still has its present one, so the difference
    // is how far the sizer moved.
    const LONG change = direction_ == 1 ? width - node->Width() : height - node->Height();
    if (change == 0)
        return S_OK;
    const int count = static_cast<int>(children_.size());
    const LONG wanted = change < 0 ? -change : change;
    // The side that gives up space goes first; the other side takes exactly
    // what was given, so the row keeps its length.
    LONG left = wanted;
    // Both sides are worked from the sizer outwards. In a row of 100, 100, 100 with the first
    // child wanting 150, the second gives up what it can of the 50, then the third. If they can
    // spare only 30, `left` ends at 20 and the first child grows by 30.
    if (change < 0) {
        for (int i = index; i >= 0 && left > 0; --i)
            children_[i]->Shrink(&left);
    } else {
        for (int i = index + 1; i < count && left > 0; ++i)
            children_[i]->Shrink(&left);
    }
    LONG given = wanted - left;
    if (change < 0) {
        for (int i = index + 1; i < count && given > 0; ++i)
            children_[i]->Expand(&given);
    } else {
        for (int i = index; i >= 0 && given > 0; --i)
            children_[i]->Expand(&given);
    }
    PlaceInOrder();
    return S_OK;
}

} // namespace kinovane
