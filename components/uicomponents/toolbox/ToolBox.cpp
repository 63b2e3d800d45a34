#include "ToolBox.h"

#include "PartList.h"
#include "LerpColor.h"
#include "../controls/PictureFile.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace kinovane {

namespace {

struct NamedValue {
    const wchar_t* name;
    short value;
};
constexpr NamedValue kAppearances[] = {
    {L"Flat", 0}, {L"Sunken", 10}, {L"Raised", 5}, {L"Thin Sunken", 4}, {L"Thin Raised", 2}};
constexpr NamedValue kViewTypes[] = {{L"Small Icons", 0}, {L"Large Icons", 1}};

template <size_t N>
const NamedValue* FindNamed(const NamedValue (&values)[N], short value) noexcept
{
    for (const NamedValue& v : values)
        if (v.value == value)
            return &v;
    return nullptr;
}

struct DragRunnerSlot {
    std::mutex mutex;
    DragRunner runner;
};
DragRunnerSlot& Runner()
{
    static DragRunnerSlot slot;
    return slot;
}

} // namespace

HRESULT RunToolBoxDrag(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect)
{
    DragRunner runner;
    {
        std::lock_guard lock(Runner().mutex);
        runner = Runner().runner;
    }
    if (runner)
        return runner(data, source, allowed, effect);
    return DoDragDrop(data, source, allowed, effect);
}

DragRunner SetToolBoxDragRunner(DragRunner runner)
{
    std::lock_guard lock(Runner().mutex);
    std::swap(Runner().runner, runner);
    return runner;
}

// ---- Layout ----

int ToolBoxLayout::ToolAreaHeight() const noexcept
{
    return (client.bottom - client.top) - groups * headerHeight;
}

int ToolBoxLayout::ToolAreaTop() const noexcept
{
    return client.top + (open + 1) * headerHeight;
}

RECT ToolBoxLayout::HeaderRect(int group) const noexcept
{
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
    SetControlClass(CLSID_QdToolBox, 0);
    selectionColor_ = uikit::LerpColor(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_WINDOW), 0.65);
    FONTDESC description{
        sizeof(description), const_cast<LPOLESTR>(L"MS Sans Serif"), {100000, 0}, 400, 1, FALSE, FALSE, FALSE};
    if (SUCCEEDED(OleCreateFontIndirect(&description, IID_IFontDisp, font_.put_void()))) {
        initialFont_ = font_;
        fontLink_.Attach(new (std::nothrow) CFontLink(this));
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (fontLink_ && SUCCEEDED(font_.As(&container)) &&
            SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put())))
            point->Advise(static_cast<IPropertyNotifySink*>(fontLink_.Get()), &fontCookie_);
    }
    propertyPoint_ = points_.Add(this, IID_IPropertyNotifySink);
    collectionPoint_ = points_.Add(this, __uuidof(IQdCollectionEvents));
    toolBoxPoint_ = points_.Add(this, __uuidof(IQdToolBoxEvents));
}

CToolBox::~CToolBox()
{
    if (fontCookie_ && initialFont_) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(initialFont_.As(&container)) &&
            SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put())))
            point->Unadvise(fontCookie_);
    }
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
    if (field == value)
        return S_OK;
    if (!RequestEdit(propertyPoint_, id))
        return S_FALSE;
    field = value;
    SetDirty(true);
    NotifyChanged(propertyPoint_, id);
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
    ComPtr<CToolGroup> removed = groups_[size_t(index)];
    groups_.erase(groups_.begin() + index);
    removed->SetToolBox(nullptr);
    // The open group stays a group while there is one.
    if (index == open_ || open_ >= int(groups_.size())) {
        if (index == open_)
            selected_ = hot_ = -1;
        open_ = std::max(0, std::min(open_, int(groups_.size()) - 1));
    } else if (index < open_) {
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
    return (open_ >= 0 && size_t(open_) < groups_.size()) ? groups_[size_t(open_)].Get() : nullptr;
}

// ---- Connection points and browsing ----

STDMETHODIMP CToolBox::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return points_.Enum(points);
}

STDMETHODIMP CToolBox::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    return points_.Find(iid, point);
}

STDMETHODIMP CToolBox::GetDisplayString(DISPID id, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    const NamedValue* found = nullptr;
    if (id == DISPID_APPEARANCE)
        found = FindNamed(kAppearances, appearance_);
    else if (id == 10)
        found = FindNamed(kViewTypes, viewType_);
    if (!found)
        return E_INVALIDARG;
    *text = SysAllocString(found->name);
    return *text ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CToolBox::MapPropertyToPage(DISPID, CLSID* page) noexcept
{
    if (page)
        *page = CLSID_NULL;
    return E_INVALIDARG;
}

STDMETHODIMP CToolBox::GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept
{
    if (!strings || !cookies)
        return E_POINTER;
    strings->cElems = cookies->cElems = 0;
    strings->pElems = nullptr;
    cookies->pElems = nullptr;
    const NamedValue* values = nullptr;
    ULONG count = 0;
    if (id == DISPID_APPEARANCE) {
        values = kAppearances;
        count = ULONG(std::size(kAppearances));
    } else if (id == 10) {
        values = kViewTypes;
        count = ULONG(std::size(kViewTypes));
    } else {
        return E_INVALIDARG;
    }
    auto* names = static_cast<LPOLESTR*>(CoTaskMemAlloc(sizeof(LPOLESTR) * count));
    auto* positions = static_cast<DWORD*>(CoTaskMemAlloc(sizeof(DWORD) * count));
    if (!names || !positions) {
        CoTaskMemFree(names);
        CoTaskMemFree(positions);
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < count; ++i) {
        const size_t bytes = (wcslen(values[i].name) + 1) * sizeof(wchar_t);
        names[i] = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!names[i]) {
            for (ULONG j = 0; j < i; ++j)
                CoTaskMemFree(names[j]);
            CoTaskMemFree(names);
            CoTaskMemFree(positions);
            return E_OUTOFMEMORY;
        }
        memcpy(names[i], values[i].name, bytes);
        positions[i] = i;
    }
    strings->cElems = cookies->cElems = count;
    strings->pElems = names;
    cookies->pElems = positions;
    return S_OK;
}

STDMETHODIMP CToolBox::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    const NamedValue* values = nullptr;
    size_t count = 0;
    if (id == DISPID_APPEARANCE) {
        values = kAppearances;
        count = std::size(kAppearances);
    } else if (id == 10) {
        values = kViewTypes;
        count = std::size(kViewTypes);
    }
    if (!values || cookie >= count)
        return E_INVALIDARG;
    V_VT(value) = VT_I2;
    V_I2(value) = values[cookie].value;
    return S_OK;
}

STDMETHODIMP CToolBox::QueryContinueDrag(BOOL escapePressed, DWORD keyState) noexcept
{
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
