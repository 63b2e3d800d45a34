/*
 * Keeps several panes stacked in one rectangle and draws a strip of tabs to switch between them.
 * Insertions, activation and visibility changes meet in Activate, which swaps active_, the one
 * counted reference to the shown pane, and fires the host's events around the swap. Geometry is
 * worked out afresh on each call: Strip measures the laid-out children and PaneArea gives what is
 * left for the panes, so hit testing, arranging and painting share the same fields and cache
 * nothing. While a layout is being read, activation is only recorded; SetCreatingLayout(0) then
 * carries it out.
 */
#include "TabPane.h"
#include "PaintHelpers.h"
#include "Pane.h"
#include "com/BestEffort.h"

#include "GdiObjects.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane {

CTabPane* CTabPane::Create(ISplitterSite* site) noexcept
{
    auto* tabPane = new (std::nothrow) CTabPane;
    if (tabPane)
        tabPane->site_ = site;
    return tabPane;
}

// ReleaseContents also drops this reference, but sets active_ to null first, so the pane is not
// released twice when both run.
CTabPane::~CTabPane()
{
    if (active_)
        active_->ReleaseNode();
}

// Only stores the values; nothing is arranged or repainted here.
void CTabPane::SetDefaults(LONG tabHeight, short tabPosition, short tabStyle, OLE_COLOR activeText,
                           OLE_COLOR inactiveText, OLE_COLOR inactiveBack) noexcept
{
    tabHeight_ = tabHeight;
    tabPosition_ = tabPosition;
    tabStyle_ = tabStyle;
    activeTextColor_ = activeText;
    inactiveTextColor_ = inactiveText;
    inactiveBackColor_ = inactiveBack;
}

void CTabPane::ReleaseContents() noexcept
{
    // The field is cleared before the release, so code that runs during the release finds no
    // active pane instead of one that is going away.
    if (CPane* active = std::exchange(active_, nullptr))
        active->ReleaseNode();
    CContainerNode::ReleaseContents();
}

// Bits 1 and 2 of the state must read exactly 1. State 3 (binary 011) shifts to 1 and counts;
// state 0 gives 0 and state 6 (binary 110) gives 3, and neither counts. ChildVisibilityChanged
// repeats this test on raw state values, so the two must change together.
bool CTabPane::IsChildLaidOut(CSplitterNode* child) noexcept
{
    // Only the active pane is shown: open and docked is what counts.
    return ((child->VisibleStateMasked(0x7FFF) >> 1) & 3) == 1;
}

// Panes added later take direction_ in InsertPane, so the children agree with the container
// whichever comes first.
void CTabPane::SetDirection(short direction) noexcept
{
    direction_ = direction;
    for (CSplitterNode* child : children_)
        child->SetDirection(direction);
}

// ------------------------------------------------------------- geometry

RECT CTabPane::StripRect() const noexcept
{
    // Position 0 puts the strip at the top, any other value at the bottom. With content from 0 to
    // 100 and a tab height of 23, the strip spans 0 to 23 or 77 to 100.
    RECT strip = ContentRect();
    if (tabPosition_ == 0)
        strip.bottom = strip.top + tabHeight_;
    else
        strip.top = strip.bottom - tabHeight_;
    return strip;
}

RECT CTabPane::PaneArea() noexcept
{
    RECT area = ContentRect();
    // A single laid-out pane gets the whole content rectangle; room for the strip is set aside
    // only from the second one on.
    if (CountLaidOut() > 1) {
        if (tabPosition_ == 0)
            area.top += tabHeight_;
        else
            area.bottom -= tabHeight_;
    }
    return area;
}

// Hidden children get no width, so a tab's place in the strip can differ from its index in
// children_; `shown` records the link between the two. It is appended to, so callers pass an empty
// vector.
CTabStrip CTabPane::Strip(std::vector<size_t>* shown) noexcept
{
    std::vector<int> naturals;
    try {
        HWND window = site_ ? site_->GetWindow() : nullptr;
        const CWindowDc dc(window);
        const HFONT font = site_ ? site_->GetTabFont() : nullptr;
        for (size_t i = 0; i < children_.size(); ++i) {
            if (!IsChildLaidOut(children_[i]))
                continue;
            // The cast relies on children_ holding panes only, which InsertPane ensures by its
            // parameter type and its callers by checking Kind first.
            auto* pane = static_cast<CPane*>(children_[i]);
            // Bit 2 of the style asks for captions and bit 1 for icons; a part that is switched
            // off adds nothing to the width request.
            const wchar_t* caption = (tabStyle_ & 2) ? pane->CaptionText() : nullptr;
            naturals.push_back(CTabStrip::NaturalWidth(dc.Dc(), font, (tabStyle_ & 1) && pane->IconPicture(), caption,
                                                       static_cast<int>(SysStringLen(pane->CaptionText()))));
            if (shown)
                shown->push_back(i);
        }
    } catch (...) {
        // Without memory for the widths the strip holds no tabs.
        naturals.clear();
        // Both lists are emptied together, since callers use a position in one to index the other.
        if (shown)
            shown->clear();
    }
    return CTabStrip(StripRect(), naturals);
}

int CTabPane::TabAt(POINT point, CPane** pane) noexcept
{
    *pane = nullptr;
    std::vector<size_t> shown;
    // The strip answers with a tab position, which `shown` turns into a child index. With children
    // 0, 1 and 2 and child 1 hidden, `shown` is {0, 2}, so a hit on the second tab (position 1)
    // returns 2.
    const int at = Strip(&shown).TabAt(point);
    if (at < 0 || static_cast<size_t>(at) >= shown.size())
        return -1;
    *pane = static_cast<CPane*>(children_[shown[static_cast<size_t>(at)]]);
    return static_cast<int>(shown[static_cast<size_t>(at)]);
}

STDMETHODIMP CTabPane::GetTabFromPoint(LONG x, LONG y, LONG* index, IQdPane** pane) noexcept
{
    if (!pane)
        return E_POINTER;
    *pane = nullptr;
    CPane* found = nullptr;
    const int at = TabAt(POINT{x, y}, &found);
    // Without a hit this stores -1 and the call still succeeds, so callers must look at the index
    // or the pane, not at the result code.
    if (index)
        *index = at;
    if (found)
        return found->QueryInterface(IID_IQdPane, reinterpret_cast<void**>(pane));
    return S_OK;
}

STDMETHODIMP CTabPane::GetTabRect(LONG index, LONG* x, LONG* y, LONG* width, LONG* height) noexcept
{
    // Zeroing comes first so that each early return below leaves zeros behind. Any of the four
    // pointers may be null.
    for (LONG* out : {x, y, width, height}) {
        if (out)
            *out = 0;
    }
    if (index < 0 || index >= static_cast<LONG>(children_.size()) || !IsChildLaidOut(children_[index]))
        return S_OK;
    std::vector<size_t> shown;
    const CTabStrip strip = Strip(&shown);
    const auto place = std::find(shown.begin(), shown.end(), static_cast<size_t>(index));
    // A laid-out child can still be absent here, because Strip returns no tabs when memory runs
    // out.
    if (place == shown.end())
        return S_OK;
    const RECT tab = strip.TabRect(static_cast<size_t>(place - shown.begin()));
    if (x)
        *x = tab.left;
    if (y)
        *y = tab.top;
    if (width)
        *width = tab.right - tab.left;
    if (height)
        *height = tab.bottom - tab.top;
    return S_OK;
}

short CTabPane::HitCode(POINT point) noexcept
{
    // The sizer is tested first and so wins where it overlaps a tab.
    if (CSplitterNode::HitCode(point) == kHitSizer)
        return kHitSizer;
    CPane* pane = nullptr;
    // A tab of a locked pane is reported without the header bit, so a caller can tell it from one
    // whose header may be used.
    if (TabAt(point, &pane) >= 0 && pane)
        return static_cast<short>(kHitTab | (pane->Locked() ? 0 : kHitHeader));
    return 0;
}

CSplitterNode* CTabPane::HitTestNode(POINT point, short& code) noexcept
{
    if (active_) {
        if (CSplitterNode* hit = active_->HitTestNode(point, code))
            return hit;
    }
    return CSplitterNode::HitTestNode(point, code);
}

void CTabPane::ArrangeContents(int, int) noexcept
{
    // Only the value 1 suppresses arranging; Activate, in contrast, treats every nonzero value as
    // a layout in progress.
    if (creatingLayout_ == 1)
        return;
    const RECT area = PaneArea();
    // Hidden panes get the same rectangle as the active one. The loop walks a copy, so a change to
    // children_ during SetNodePosition cannot invalidate it.
    for (CSplitterNode* child : std::vector<CSplitterNode*>(children_))
        child->SetNodePosition(area.left, area.top, area.right - area.left, area.bottom - area.top);
}

// For properties that alter PaneArea; those that affect only the look of the tabs call Invalidate
// alone.
void CTabPane::Relayout() noexcept
{
    ArrangeContents(Width(), Height());
    Invalidate();
}

void CTabPane::DrawContents(HDC hdc) noexcept
{
    if (active_)
        active_->DrawChild(hdc, 0);
}

// ------------------------------------------------------------ insertion

HRESULT CTabPane::InsertPane(CPane* before, bool active, CPane* pane) noexcept
{
    if (!pane)
        return E_INVALIDARG;
    // Leaving the old parent may drop the last reference to the pane, so one is held for the whole
    // move.
    ComPtr<IQdPane> keep(static_cast<IQdPane*>(pane));
    // Taken before the pane is detached, so a move within this same tab pane is compared with the
    // state before the move.
    const short oldState = VisibleStateMasked(0x7FFF);
    if (CContainerNode* old = pane->ParentNode())
        old->RemoveNode(pane, true, 0);
    pane->SetParentNode(this);
    pane->SetDirection(direction_);
    pane->SetSizerPos(0);
    // Looked up after the removal, which may have shifted the positions when the pane was already
    // a child here. A `before` that is not a child, including the moved pane itself, gives -1 and
    // the pane goes to the end.
    const int at = IndexOf(before);
    if (HRESULT hr = ComBoundary([&] {
            if (at >= 0)
                children_.insert(children_.begin() + at, pane);
            else
                children_.push_back(pane);
            return S_OK;
        });
        FAILED(hr)) {
        // The pane is not in children_, so it must not keep pointing here as its parent.
        pane->SetParentNode(nullptr);
        return hr;
    }
    // This is the reference that children_ owns. It is taken only once the insertion has
    // succeeded, so the failure path has none to give back.
    pane->AddNodeRef();
    if (site_)
        site_->FireChildInserted(pane, at >= 0 ? before : nullptr, this);
    pane->SetHeaderPosition(direction_ != 0 ? 1 : 0);
    ArrangeContents(Width(), Height());
    if (active)
        Activate(pane);
    else
        pane->ChangeState(kShown, false, false);
    // The new child may have changed the tab pane's own state; the parent hears of it only when
    // the state word really differs.
    const short newState = VisibleStateMasked(0x7FFF);
    if (newState != oldState && parent_) {
        parent_->OnVisibleStateChanged(this, newState, oldState);
        UpdateSize();
    }
    return S_OK;
}

STDMETHODIMP CTabPane::InsertEx(IQdPane* before, VARIANT_BOOL active, IQdPane* pane) noexcept
{
    CSplitterNode* node = From(pane);
    if (!node || node->Kind() != kKindPane)
        return E_INVALIDARG;
    // A `before` that is null or not a library pane is not an error: it becomes null and the pane
    // is appended.
    CSplitterNode* beforeNode = From(before);
    return InsertPane(beforeNode && beforeNode->Kind() == kKindPane ? static_cast<CPane*>(beforeNode) : nullptr,
                      active != VARIANT_FALSE, static_cast<CPane*>(node));
}

STDMETHODIMP CTabPane::Insert(LONG index, VARIANT_BOOL active, IQdPane* pane) noexcept
{
    CSplitterNode* node = From(pane);
    if (!node || node->Kind() != kKindPane)
        return E_INVALIDARG;
    // The index is turned into a pane before anything moves, so it refers to the order the caller
    // sees. Moving A to index 2 in A, B, C picks C, and the result is B, A, C.
    CPane* before =
        index >= 0 && index < static_cast<LONG>(children_.size()) ? static_cast<CPane*>(children_[index]) : nullptr;
    return InsertPane(before, active != VARIANT_FALSE, static_cast<CPane*>(node));
}

STDMETHODIMP CTabPane::CreatePaneEx(BSTR classString, IQdPane* before, VARIANT_BOOL active, IQdPane** pane) noexcept
{
    if (pane)
        *pane = nullptr;
    if (!site_)
        return E_OUTOFMEMORY;
    CPane* made = nullptr;
    if (FAILED(site_->CreatePaneObject(MainInterface(), &made)) || !made)
        return E_OUTOFMEMORY;
    // A class string that is refused does not stop the call; the pane is inserted regardless.
    BestEffort(made->put_CLSID(classString));
    HRESULT asked = S_OK;
    // InsertPane fires the child-inserted event, so the caller's pointer is already set when the
    // host handles it.
    if (pane)
        asked = made->QueryInterface(IID_IQdPane, reinterpret_cast<void**>(pane));
    CSplitterNode* beforeNode = From(before);
    const HRESULT result =
        InsertPane(beforeNode && beforeNode->Kind() == kKindPane ? static_cast<CPane*>(beforeNode) : nullptr,
                   active != VARIANT_FALSE, made);
    // Gives up the reference from the creation. An inserted pane lives on through the one
    // children_ holds.
    made->ReleaseNode();
    // A failed insertion takes precedence over a failed interface query.
    return FAILED(result) ? result : asked;
}

STDMETHODIMP CTabPane::CreatePane(BSTR classString, LONG index, VARIANT_BOOL active, IQdPane** pane) noexcept
{
    IQdPane* before = index >= 0 && index < static_cast<LONG>(children_.size())
                          ? static_cast<IQdPane*>(static_cast<CPane*>(children_[index]))
                          : nullptr;
    return CreatePaneEx(classString, before, active, pane);
}

// ----------------------------------------------------------- activation

HRESULT CTabPane::Activate(CPane* pane) noexcept
{
    if (!pane || IndexOf(pane) < 0 || (pane->VisibleStateWord() & kFloating))
        return E_INVALIDARG;
    // Besides saving work, this ends nested calls: active_ is set before the new pane's state
    // changes below, so a request for the same pane from there stops here.
    if (pane == active_)
        return S_OK;
    // Only the recorded pane changes here. The new reference is taken before the old one is
    // released, and events, focus and positions wait for SetCreatingLayout(0).
    if (creatingLayout_ != 0) {
        pane->ChangeState(kShown, false, false);
        pane->AddNodeRef();
        if (active_)
            active_->ReleaseNode();
        active_ = pane;
        return S_OK;
    }
    CPane* old = active_;
    // A cancelled change also returns S_OK, so a caller that must know the outcome compares
    // active_ afterwards.
    if (site_ && !site_->FireBeforeActivePaneChange(this, pane, old))
        return S_OK;
    // Releasing the old pane below may drop its last counted reference, yet the closing event
    // still passes it to the host.
    ComPtr<IQdPane> keepOld(old ? static_cast<IQdPane*>(old) : nullptr);
    if (old)
        old->ChangeState(kShown, false, false);
    pane->AddNodeRef();
    active_ = pane;
    if (old)
        old->ReleaseNode();
    pane->ChangeState(kShown, true, false);
    pane->SetFocus();
    Invalidate();
    const RECT area = PaneArea();
    pane->SetNodePosition(area.left, area.top, area.right - area.left, area.bottom - area.top);
    if (site_)
        site_->FireActivePaneChange(this, pane, old);
    return S_OK;
}

STDMETHODIMP CTabPane::get_ActivePane(IQdPane** pane) noexcept
{
    if (!pane)
        return E_POINTER;
    *pane = nullptr;
    if (active_)
        return active_->QueryInterface(IID_IQdPane, reinterpret_cast<void**>(pane));
    return S_OK;
}

STDMETHODIMP CTabPane::putref_ActivePane(IQdPane* pane) noexcept
{
    CSplitterNode* node = From(pane);
    if (!node || node->Kind() != kKindPane)
        return E_INVALIDARG;
    return Activate(static_cast<CPane*>(node));
}

void CTabPane::SetCreatingLayout(short value) noexcept
{
    // Worked out before the base class stores the new value. The base call must then come before
    // Activate, which would otherwise only record the pane again.
    const bool finished = creatingLayout_ != value && value == 0;
    CContainerNode::SetCreatingLayout(value);
    if (!finished)
        return;
    // Moves the reference into a local and leaves active_ null, since Activate would return at
    // once for a pane that is already active.
    CPane* recorded = std::exchange(active_, nullptr);
    if (recorded) {
        if (FAILED(Activate(recorded)) || active_ != recorded) {
            // Cancelled or no longer a child: keep it recorded all the same.
            if (!active_) {
                // The local reference goes back into the field, and clearing `recorded` keeps the
                // release below from dropping it. If an event handler has activated another pane
                // meanwhile, that one stays and the recorded reference is released.
                active_ = recorded;
                recorded = nullptr;
            }
        }
        if (recorded)
            recorded->ReleaseNode();
    }
    // Each remaining pane that does not float is hidden, leaving just the active one shown.
    for (CSplitterNode* child : std::vector<CSplitterNode*>(children_)) {
        auto* pane = static_cast<CPane*>(child);
        if (pane != active_ && !(pane->VisibleStateWord() & kFloating))
            pane->ChangeState(kShown, false, false);
    }
}

void CTabPane::ChildVisibilityChanged(CSplitterNode* child, short newState, short oldState) noexcept
{
    auto laidOut = [](short state) { return ((state >> 1) & 3) == 1; };
    // Only a change of the laid-out condition matters: from 0 to 3 a pane appears, from 3 to 0 it
    // disappears, and other state changes are ignored.
    const bool appeared = !laidOut(oldState) && laidOut(newState);
    const bool disappeared = laidOut(oldState) && !laidOut(newState);
    if ((!appeared && !disappeared) || !parent_)
        return;
    if (appeared) {
        // A count of 1 means this is the first laid-out child, so the tab pane itself comes into
        // view and reports 0 to 3 to its parent.
        if (CountLaidOut() == 1)
            parent_->OnVisibleStateChanged(this, 3, 0);
        if (child->Kind() == kKindPane && IndexOf(child) >= 0)
            Activate(static_cast<CPane*>(child));
        return;
    }
    if (child == active_) {
        // Taking the pane out of active_ first means Activate neither hides it again nor names it
        // in the events as the old pane. The local reference is released once a successor has been
        // tried.
        CPane* old = std::exchange(active_, nullptr);
        for (CSplitterNode* other : children_) {
            if (other != child && IsChildLaidOut(other)) {
                Activate(static_cast<CPane*>(other));
                // Leaving right after the one attempt matters, as event handlers may alter
                // children_. If the host cancels, no pane is active.
                break;
            }
        }
        old->ReleaseNode();
    }
    // With the last child gone, the tab pane reports itself hidden, mirroring the 0 to 3 above.
    if (CountLaidOut() == 0)
        parent_->OnVisibleStateChanged(this, 0, 3);
}

STDMETHODIMP CTabPane::OnVisibleStateChanged(IQdSplitterChild* child, short newState, short oldState) noexcept
{
    CSplitterNode* node = From(child);
    if (!node)
        return E_INVALIDARG;
    ChildVisibilityChanged(node, newState, oldState);
    return S_OK;
}

STDMETHODIMP CTabPane::GetChildScale(IQdSplitterChild*, double* scale) noexcept
{
    if (!scale)
        return E_POINTER;
    *scale = ScaleInParent();
    return S_OK;
}

STDMETHODIMP CTabPane::IsSizerEnabled(IQdSplitterChild*) noexcept
{
    // The panes lie on top of one another, so there is no boundary between them to drag.
    return S_FALSE;
}

// ----------------------------------------------------------- properties

STDMETHODIMP CTabPane::get_TabPosition(short* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = tabPosition_;
    return S_OK;
}

STDMETHODIMP CTabPane::put_TabPosition(short value) noexcept
{
    tabPosition_ = value;
    Relayout();
    return S_OK;
}

STDMETHODIMP CTabPane::get_TabHeight(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = tabHeight_;
    return S_OK;
}

STDMETHODIMP CTabPane::put_TabHeight(LONG value) noexcept
{
    tabHeight_ = value;
    Relayout();
    return S_OK;
}

// Defines a getter and a setter for one field. The setter repaints without arranging, so it suits
// only properties that leave the pane area unchanged.
#define KINOVANE_TAB_LOOK(Name, Type, field)                                                                           \
    STDMETHODIMP CTabPane::get_##Name(Type* value) noexcept                                                            \
    {                                                                                                                  \
        if (!value)                                                                                                    \
            return E_POINTER;                                                                                          \
        *value = field;                                                                                                \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP CTabPane::put_##Name(Type value) noexcept                                                             \
    {                                                                                                                  \
        field = value;                                                                                                 \
        Invalidate();                                                                                                  \
        return S_OK;                                                                                                   \
    }

// The style changes tab widths, but Strip measures them on each call, so a repaint is enough.
KINOVANE_TAB_LOOK(TabStyle, short, tabStyle_)
KINOVANE_TAB_LOOK(ActiveTextColor, OLE_COLOR, activeTextColor_)
KINOVANE_TAB_LOOK(InactiveBackColor, OLE_COLOR, inactiveBackColor_)
KINOVANE_TAB_LOOK(InactiveTextColor, OLE_COLOR, inactiveTextColor_)

STDMETHODIMP CTabPane::get_AllowDocking(VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = allowDocking_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CTabPane::put_AllowDocking(VARIANT_BOOL value) noexcept
{
    // Any nonzero value counts as true and reads back as VARIANT_TRUE, so putting 1 returns -1.
    allowDocking_ = value != VARIANT_FALSE;
    return S_OK;
}

CTabPane::Tail CTabPane::SavedTail() const noexcept
{
    Tail tail;
    tail.tabPosition = tabPosition_;
    tail.tabStyle = tabStyle_;
    tail.tabHeight = tabHeight_;
    // The reserved bytes and word are carried along unread, so they come out of a load and save
    // unchanged.
    memcpy(tail.reserved, reserved_, sizeof(reserved_));
    tail.reservedWord = reservedWord_;
    tail.allowDocking = allowDocking_;
    tail.inactiveBackColor = inactiveBackColor_;
    tail.activeTextColor = activeTextColor_;
    tail.inactiveTextColor = inactiveTextColor_;
    return tail;
}

// The reverse of SavedTail; a field added to Tail must be copied in both. It sets fields only, so
// arranging and repainting are left to the caller.
void CTabPane::ApplyTail(const Tail& tail) noexcept
{
    tabPosition_ = tail.tabPosition;
    tabStyle_ = tail.tabStyle;
    tabHeight_ = tail.tabHeight;
    memcpy(reserved_, tail.reserved, sizeof(reserved_));
    reservedWord_ = tail.reservedWord;
    allowDocking_ = tail.allowDocking;
    inactiveBackColor_ = tail.inactiveBackColor;
    activeTextColor_ = tail.activeTextColor;
    inactiveTextColor_ = tail.inactiveTextColor;
}

// ------------------------------------------------------------- painting

void CTabPane::PaintBackground(HDC hdc, RECT content) noexcept
{
    if (!site_ || CountLaidOut() == 0)
        return;
    RECT strip = content;
    if (tabPosition_ == 0)
        strip.bottom = strip.top + tabHeight_;
    else
        strip.top = strip.bottom - tabHeight_;
    const bool top = tabPosition_ == 0;
    // The pens are declared before penSelection and so outlive it: the caller's pen is selected
    // again before they are destroyed.
    const CGdiObject<HPEN> blackPen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    const CGdiObject<HPEN> lightPen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
    const HPEN black = blackPen.Get(), light = lightPen.Get();
    HBRUSH background = site_->GetBackgroundBrush();
    const CGdiObject<HBRUSH> ditherBrush(
        CreateCheckerBrush(ToColorRef(inactiveBackColor_), ToColorRef(site_->GetBackColor())));
    const HBRUSH dither = ditherBrush.Get();
    // The clip region set next can only shrink, so the saved state is what gives the caller its
    // own clipping back.
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, strip.left, strip.top, strip.right, strip.bottom);
    // The lines below switch pens freely; the guard puts back the caller's.
    CSelectObject penSelection(hdc, light);
    auto line = [&](HPEN pen, int x1, int y1, int x2, int y2) {
        penSelection.Select(pen);
        MoveToEx(hdc, x1, y1, nullptr);
        LineTo(hdc, x2, y2);
    };
    RECT band = strip;
    if (top) {
        // Three pixels next to the panes are painted in the plain background and cut off the
        // strip. With the tabs on top and a strip from 0 to 23, the band is 20 to 23 and the tabs
        // get 0 to 20.
        band.top = strip.bottom - 3;
        FillRect(hdc, &band, background);
        strip.bottom -= 3;
    } else {
        band.bottom = strip.top + 3;
        FillRect(hdc, &band, background);
        strip.top += 3;
    }
    // The margin is cut at the strip's right edge, so a very narrow strip does not give a
    // rectangle reaching past it.
    RECT margin{strip.left, strip.top, std::min(strip.left + CTabStrip::kMargin, strip.right), strip.bottom};
    FillRect(hdc, &margin, dither);
    strip.left = margin.right;
    if (top)
        line(light, content.left, strip.bottom - 1, strip.left, strip.bottom - 1);
    else
        line(black, content.left, strip.top, strip.left, strip.top);

    std::vector<size_t> shown;
    const CTabStrip tabs = Strip(&shown);
    int x = strip.left;
    bool previousActive = false;
    for (size_t at = 0; at < shown.size(); ++at) {
        auto* pane = static_cast<CPane*>(children_[shown[at]]);
        const RECT place = tabs.TabRect(at);
        const int width = place.right - place.left;
        x = place.left;
        // Only the horizontal extent comes from the measured tab; the vertical one is the strip
        // without its band.
        RECT tab{x, strip.top, x + width, strip.bottom};
        const bool active = pane == active_;
        if (active) {
            if (top) {
                line(light, tab.left, tab.bottom - 1, tab.left, tab.top);
                // LineTo goes on from the point where the previous line ended, so the order of
                // these calls shapes the outline. No line is drawn on the side facing the panes,
                // which makes the active tab look joined to them.
                LineTo(hdc, tab.right - 1, tab.top);
                line(black, tab.right - 1, tab.top, tab.right - 1, tab.bottom);
            } else {
                line(light, tab.left, tab.top, tab.left, tab.bottom - 1);
                line(black, tab.left, tab.bottom - 1, tab.right - 1, tab.bottom - 1);
                LineTo(hdc, tab.right - 1, tab.top);
            }
            RECT inner = tab;
            InflateRect(&inner, -1, -1);
            FillRect(hdc, &inner, background);
        } else {
            FillRect(hdc, &tab, dither);
            if (top)
                line(light, tab.left, tab.bottom - 1, tab.right, tab.bottom - 1);
            else
                line(black, tab.left, tab.top, tab.right, tab.top);
            // An active neighbour already has a drawn right edge. The first tab gets a separator
            // because previousActive starts out false.
            if (!previousActive) {
                RECT separator{tab.left, tab.top + 2, tab.left + 2, tab.bottom - 3};
                DrawEdge(hdc, &separator, BDR_SUNKENOUTER, BF_LEFT | BF_RIGHT);
            }
            InflateRect(&tab, -1, -1);
        }
        tab.left += 1;
        // A second saved state per tab keeps a long caption inside its tab and undoes the clip,
        // text colour and background mode before the next one.
        const int inner = SaveDC(hdc);
        IntersectClipRect(hdc, tab.left, tab.top, tab.right, tab.bottom);
        if ((tabStyle_ & 1) && pane->IconPicture()) {
            // A tab height of 23 gives a 15-pixel icon. For an inactive tab inset to 1 to 19 the
            // middle is 10, so the icon spans 3 to 18.
            const int side = tabHeight_ - 8;
            const int middle = (tab.top + tab.bottom) / 2;
            const RECT square{tab.left + 1, middle - side / 2, tab.left + 1 + side, middle - side / 2 + side};
            DrawPictureFitted(hdc, pane->IconPicture(), square);
            tab.left += side;
        }
        if ((tabStyle_ & 2) && pane->CaptionText()) {
            tab.left += 3;
            const CSelectObject font(hdc, site_->GetTabFont());
            SetBkMode(hdc, TRANSPARENT);
            // The chosen caption colour unless it cannot be read on the tab.
            const COLORREF back = ToColorRef(site_->GetBackColor());
            // An inactive tab is filled with a checker of two colours, so readability is judged
            // against their even mix.
            const COLORREF under = active ? back : BlendHalf(ToColorRef(inactiveBackColor_), back);
            SetTextColor(hdc, ReadableOn(ToColorRef(active ? activeTextColor_ : inactiveTextColor_), under));
            DrawTextW(hdc, pane->CaptionText(), static_cast<int>(SysStringLen(pane->CaptionText())), &tab,
                      DT_LEFT | DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
        }
        RestoreDC(hdc, inner);
        previousActive = active;
        x += width;
    }
    // Here x is the right edge of the last tab, or the end of the margin when there are no tabs.
    // The remaining fill leaves out the row of the line just drawn.
    if (top) {
        line(light, x, strip.bottom - 1, strip.right, strip.bottom - 1);
        RECT rest{x, strip.top, strip.right, strip.bottom - 1};
        FillRect(hdc, &rest, dither);
    } else {
        line(black, x, strip.top, strip.right, strip.top);
        RECT rest{x, strip.top + 1, strip.right, strip.bottom};
        FillRect(hdc, &rest, dither);
    }
    // Closes the row of tabs, unless the last one is active and has its own edge.
    if (!previousActive) {
        RECT separator{x, strip.top + 2, x + 2, strip.bottom - 2};
        DrawEdge(hdc, &separator, BDR_SUNKENOUTER, BF_LEFT | BF_RIGHT);
    }
    RestoreDC(hdc, saved);
}

} // namespace kinovane
