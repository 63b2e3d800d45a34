/*
 * Keeps the tool box's groups and properties, works out where headers and tool rows lie, and
 * reports selections and context menu requests to connected sinks. The layout functions are plain
 * arithmetic over one struct and touch no window, so header, row and hit-test answers come from
 * the same numbers. The control's methods share three indices, the open group, the hot row and the
 * selected row, which have to be adjusted together when groups go. Property setters funnel through
 * one template that asks the host, stores, marks the control dirty, notifies and repaints. Drags
 * go through a replaceable runner that falls back to DoDragDrop.
 */
#include "ToolBox.h"

#include "PartList.h"
#include "LerpColor.h"
#include "PictureFile.h"
#include "Replaceable.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace kinovane {

namespace {

constexpr PropertyChoice kViewTypes[] = {{L"Small Icons", 0}, {L"Large Icons", 1}};

// A function-local static is built on first use, so the slot exists even if a static initialiser
// elsewhere sets a runner.
CReplaceable<DragRunner>& Runner()
{
    static CReplaceable<DragRunner> slot;
    return slot;
}

} // namespace

HRESULT RunToolBoxDrag(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect)
{
    // Works on a local copy, because a drag blocks until the drop: a runner replaced meanwhile
    // stays alive until this call returns.
    const DragRunner runner = Runner().Current();
    if (runner)
        return runner(data, source, allowed, effect);
    return DoDragDrop(data, source, allowed, effect);
}

DragRunner SetToolBoxDragRunner(DragRunner runner)
{
    return Runner().Replace(std::move(runner));
}

// ---- Layout ----

int ToolBoxLayout::ToolAreaHeight() const noexcept
{
    // All headers are charged here, wherever they stand: 200 pixels with 3 headers of 25 leave 125
    // for tools.
    return (client.bottom - client.top) - groups * headerHeight;
}

int ToolBoxLayout::ToolAreaTop() const noexcept
{
    // The open group's own header counts too, hence + 1: with group 1 open and headers of 25, the
    // tools start 50 below the client's top.
    return client.top + (open + 1) * headerHeight;
}

RECT ToolBoxLayout::HeaderRect(int group) const noexcept
{
    // Groups past the open one are pushed down by the tool area. In 200 pixels with 3 groups and
    // group 0 open, group 1 starts at 25 + 125 = 150 and group 2 at 175.
    LONG top = client.top + group * headerHeight;
    if (group > open)
        top = ToolAreaTop() + ToolAreaHeight() + (group - open - 1) * headerHeight;
    return RECT{client.left, top, client.right, top + headerHeight};
}

RECT ToolBoxLayout::ToolArea() const noexcept
{
    const LONG top = ToolAreaTop();
    return RECT{client.left, top, client.right, top + std::max(0, ToolAreaHeight())};
}

int ToolBoxLayout::VisibleTools() const noexcept
{
    // The row height test also guards the division below. An area of 125 with rows of 19 gives 6
    // rows.
    if (rowHeight <= 0 || ToolAreaHeight() <= 0)
        return 0;
    return std::min(toolCount, ToolAreaHeight() / rowHeight);
}

RECT ToolBoxLayout::ToolRect(int row) const noexcept
{
    const LONG top = ToolAreaTop() + row * rowHeight;
    return RECT{client.left, top, client.right, top + rowHeight};
}

bool ToolBoxLayout::HitTest(int y, int* index) const noexcept
{
    // Counts headers from the top, then from the bottom; what neither claims is a tool row. With
    // 200 pixels, 3 groups and group 0 open, y = 153 gives b = 6 and c = 3 - 47 / 25 - 1 = 1, so
    // header 1; y = 47 gives b = 1 and c = -4, so row 22 / 19 = 1.
    const int b = (y - client.top) / headerHeight;
    if (b <= open) {
        *index = b;
        return true;
    }
    const int c = groups - (client.bottom - y) / headerHeight - 1;
    if (c > open) {
        *index = c;
        return true;
    }
    *index = rowHeight > 0 ? (y - ToolAreaTop()) / rowHeight : -1;
    return false;
}

// ---- Construction ----

CToolBox::CToolBox() noexcept
{
    SetControlClass(CLSID_QdToolBox, 0, __uuidof(IQdToolBoxEvents));
    selectionColor_ = uikit::LerpColor(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_WINDOW), 0.65);
    // The size is a CY, which counts ten-thousandths, so 100000 means 10 points.
    FONTDESC description{
        sizeof(description), const_cast<LPOLESTR>(L"MS Sans Serif"), {100000, 0}, 400, 1, FALSE, FALSE, FALSE};
    if (SUCCEEDED(OleCreateFontIndirect(&description, IID_IFontDisp, font_.put_void()))) {
        // Remembers which font the sink is advised on; OnChanged compares it with font_ to tell
        // whether a change still concerns the box.
        initialFont_ = font_;
        fontLink_.Attach(new (std::nothrow) CFontLink(this));
        fontAdvise_.reset(new (std::nothrow) CSinkAdvise(font_.Get(), fontLink_.Get(), IID_IPropertyNotifySink));
    }
    collectionPoint_ = AddConnectionPoint(__uuidof(IQdCollectionEvents));
    toolBoxPoint_ = AddConnectionPoint(__uuidof(IQdToolBoxEvents));
}

CToolBox::~CToolBox()
{
    // The font link and the groups are reference counted and may outlive the box, so their
    // pointers back to it are cleared here.
    fontAdvise_.reset();
    if (fontLink_)
        fontLink_->Detach();
    for (const ComPtr<CToolGroup>& group : groups_)
        group->SetToolBox(nullptr);
    DestroyControlWindow();
    DropPaintBitmap();
}

STDMETHODIMP CToolBox::CFontLink::OnChanged(DISPID) noexcept
{
    if (box_ && SameComObject(box_->initialFont_.Get(), box_->font_.Get()))
        box_->Repaint();
    return S_OK;
}

// ---- Properties ----

template <class T>
HRESULT CToolBox::PutProperty(T& field, T value, DISPID id) noexcept
{
    // An unchanged value neither asks nor notifies, and a refused one leaves the field as it was.
    // The value is stored before PropertyChanged because a sink may read the property back from
    // inside the notification.
    if (field == value)
        return S_OK;
    if (!RequestPropertyEdit(id))
        return S_FALSE;
    field = value;
    SetDirty(true);
    PropertyChanged(id);
    DropPaintBitmap();
    Repaint();
    return S_OK;
}

STDMETHODIMP CToolBox::get_Appearance(short* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = appearance_;
    return S_OK;
}

STDMETHODIMP CToolBox::put_Appearance(short newVal) noexcept
{
    return ComBoundary([&] { return PutProperty(appearance_, newVal, DISPID_APPEARANCE); });
}

STDMETHODIMP CToolBox::get_Font(IFontDisp** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    // QueryInterface adds the reference the caller must release; without a font the answer is null
    // with S_OK.
    if (font_)
        return font_->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(pVal));
    return S_OK;
}

STDMETHODIMP CToolBox::putref_Font(IFontDisp* newVal) noexcept
{
    return ComBoundary([&] {
        ComPtr<IFontDisp> value(newVal);
        return PutProperty(font_, value, 3);
    });
}

STDMETHODIMP CToolBox::get_ViewType(short* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = viewType_;
    return S_OK;
}

STDMETHODIMP CToolBox::put_ViewType(short newVal) noexcept
{
    return ComBoundary([&] { return PutProperty(viewType_, newVal, 10); });
}

STDMETHODIMP CToolBox::get_ToolHeight(long* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = toolHeight_;
    return S_OK;
}

STDMETHODIMP CToolBox::put_ToolHeight(long newVal) noexcept
{
    return ComBoundary([&] { return PutProperty(toolHeight_, newVal, 11); });
}

// ---- Groups ----

STDMETHODIMP CToolBox::CreateGroup(BSTR name, long, VARIANT* image, IQdToolGroup** group) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        if (group)
            *group = nullptr;
        ComPtr<CToolGroup> made;
        made.Attach(new (std::nothrow) CToolGroup());
        if (!made)
            return E_OUTOFMEMORY;
        ComPtr<IPictureDisp> picture;
        PictureFromVariant(image, picture.put());
        if (HRESULT hr = made->Init(name, picture.Get()); FAILED(hr))
            return hr;
        // Linked only once Init has succeeded, so a group that failed never points at the box.
        made->SetToolBox(this);
        groups_.push_back(made);
        if (group)
            *group = static_cast<IQdToolGroup*>(made.CopyOut());
        Repaint();
        return S_OK;
    });
}

STDMETHODIMP CToolBox::RemoveGroup(VARIANT* item) noexcept
{
    const long index = FindPart(groups_, item);
    if (index < 0)
        return S_OK;
    // Holds a reference across the erase, since the vector's may be the last one and SetToolBox
    // still needs the object.
    ComPtr<CToolGroup> removed = groups_[size_t(index)];
    groups_.erase(groups_.begin() + index);
    removed->SetToolBox(nullptr);
    // The open group stays a group while there is one.
    if (index == open_ || open_ >= int(groups_.size())) {
        if (index == open_)
            selected_ = hot_ = -1;
        // With three groups and group 2 open, removing group 0 leaves two, so open_ becomes min(2,
        // 1) = 1: the same group, with its selection kept. An emptied list gives max(0, -1) = 0.
        open_ = std::max(0, std::min(open_, int(groups_.size()) - 1));
    } else if (index < open_) {
        // The open group moved down one place and the index follows it; the hot and selected rows
        // belong to that group and stay as they are.
        --open_;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP CToolBox::RemoveAll() noexcept
{
    for (const ComPtr<CToolGroup>& group : groups_)
        group->SetToolBox(nullptr);
    groups_.clear();
    open_ = 0;
    selected_ = hot_ = -1;
    Repaint();
    return S_OK;
}

STDMETHODIMP CToolBox::GetGroup(long index, IQdToolGroup** group) noexcept
{
    if (!group)
        return E_POINTER;
    *group = nullptr;
    if (index >= 0 && size_t(index) < groups_.size())
        *group = static_cast<IQdToolGroup*>(groups_[size_t(index)].CopyOut());
    return S_OK;
}

STDMETHODIMP CToolBox::FindGroup(VARIANT* item, long* index, IQdToolGroup** group) noexcept
{
    const long found = FindPart(groups_, item);
    if (found < 0)
        return S_OK;
    if (index)
        *index = found;
    if (group)
        *group = static_cast<IQdToolGroup*>(groups_[size_t(found)].CopyOut());
    return S_OK;
}

STDMETHODIMP CToolBox::get__NewEnum(IUnknown** ppEnum) noexcept
{
    return EnumerateParts(groups_, ppEnum);
}

CToolGroup* CToolBox::Open() const noexcept
{
    // With no groups open_ is 0, so it is the size check that yields null.
    return (open_ >= 0 && size_t(open_) < groups_.size()) ? groups_[size_t(open_)].Get() : nullptr;
}

// ---- Connection points and browsing ----

PropertyChoices CToolBox::ChoicesFor(DISPID id) noexcept
{
    if (id == DISPID_APPEARANCE)
        return kEdgeStyleChoices;
    if (id == 10)
        return kViewTypes;
    return {};
}

STDMETHODIMP CToolBox::QueryContinueDrag(BOOL escapePressed, DWORD keyState) noexcept
{
    // Escape is tested first, so it cancels even when the button is already up.
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (!(keyState & MK_LBUTTON))
        return DRAGDROP_S_DROP;
    return S_OK;
}

STDMETHODIMP CToolBox::GiveFeedback(DWORD) noexcept
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// ---- Events ----

void CToolBox::FireSelected(IQdToolInfo* tool) noexcept
{
    // An exception leaving this noexcept function would end the process, so it is dropped here.
    try {
        FireEach<IQdCollectionEvents>(collectionPoint_, [&](IQdCollectionEvents* sink) {
            sink->ItemSelected(static_cast<IQdToolBox*>(this), tool, 2);
        });
    } catch (...) {
    }
}

void CToolBox::FireContextMenu(LONG x, LONG y) noexcept
{
    IQdToolInfo* tool = nullptr;
    // hot_ may be -1 or past the group's tools, and the sinks then get a null tool.
    if (CToolGroup* group = Open(); group && hot_ >= 0 && size_t(hot_) < group->Tools().size())
        tool = group->Tools()[size_t(hot_)].Get();
    try {
        FireEach<IQdToolBoxEvents>(toolBoxPoint_, [&](IQdToolBoxEvents* sink) {
            sink->ContextMenu(static_cast<IQdToolBox*>(this), x, y, tool);
        });
    } catch (...) {
    }
}

} // namespace kinovane
