#include "WeightBrush.h"

#include "VornHitTest.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cmath>

namespace kinovane::weightbrush {

namespace {

HICON g_icon = nullptr;

const wchar_t kCaption[] = L"Paint Vertex Assignments";

// The weight of a slot as the vertex has it: stored for slots 0 to 2, the
// remainder of those with a bone for slot 3, and 0 for a slot without a bone.
float SlotWeight(const tagVornVertex& vertex, int slot) noexcept
{
    if (!vertex.matrixIndex[slot])
        return 0;
    const float stored[3] = {vertex.blend0, vertex.blend1, vertex.blend2};
    if (slot < 3)
        return stored[slot];
    float rest = 1;
    for (int i = 0; i < 3; ++i)
        if (vertex.matrixIndex[i])
            rest -= stored[i];
    return rest;
}

void StoreWeight(tagVornVertex& vertex, int slot, float weight) noexcept
{
    if (slot == 0)
        vertex.blend0 = weight;
    else if (slot == 1)
        vertex.blend1 = weight;
    else if (slot == 2)
        vertex.blend2 = weight;
}

// The first slot holding the bone, else the first empty one, else -1.
int SlotFor(const tagVornVertex& vertex, BYTE bone) noexcept
{
    for (int slot = 0; slot < 4; ++slot)
        if (vertex.matrixIndex[slot] == bone)
            return slot;
    for (int slot = 0; slot < 4; ++slot)
        if (!vertex.matrixIndex[slot])
            return slot;
    return -1;
}

} // namespace

void PaintWeightChannel(tagVornVertex& vertex, int slot, float weight, SHORT validation) noexcept
{
    if (slot < 0 || slot > 3)
        return;
    float old[4];
    for (int i = 0; i < 4; ++i)
        old[i] = SlotWeight(vertex, i);
    if (validation == kClipValue) {
        float others = 0;
        for (int i = 0; i < 4; ++i)
            if (i != slot && vertex.matrixIndex[i])
                others += old[i];
        if (others + weight > 1)
            weight = 1 - others;
    } else if (validation == kAdjustOthers) {
        float total = weight;
        for (int i = 0; i < 4; ++i)
            if (i != slot)
                total += old[i];
        const float own = old[slot];
        if (total > 1 && 1 - own != 0)
            for (int j = 0; j < 3; ++j)
                if (j != slot && vertex.matrixIndex[j])
                    StoreWeight(vertex, j, old[j] * (1 - weight) / (1 - own));
    }
    StoreWeight(vertex, slot, weight);
}

void LoadBrushIcon(HINSTANCE instance) noexcept
{
    g_icon = LoadIconW(instance, MAKEINTRESOURCEW(201));
}

void DestroyBrushIcon() noexcept
{
    g_icon = nullptr; // a resource icon is freed with its module
}

// ---- Properties ----

STDMETHODIMP CPaintVertexWeights::put_Assignment(short newVal) noexcept
{
    assignment_ = newVal;
    return S_OK;
}

STDMETHODIMP CPaintVertexWeights::put_Tolerance(float newVal) noexcept
{
    tolerance_ = newVal;
    return S_OK;
}

STDMETHODIMP CPaintVertexWeights::put_BackFaces(VARIANT_BOOL newVal) noexcept
{
    backFaces_ = newVal;
    return S_OK;
}

STDMETHODIMP CPaintVertexWeights::put_Channel(long newVal) noexcept
{
    channel_ = std::clamp<long>(newVal, 0, kAnySlot);
    return S_OK;
}

STDMETHODIMP CPaintVertexWeights::put_Weight(float newVal) noexcept
{
    weight_ = std::isnan(newVal) ? 1.0f : std::clamp(newVal, 0.0f, 1.0f);
    return S_OK;
}

STDMETHODIMP CPaintVertexWeights::put_Validation(short newVal) noexcept
{
    validation_ = newVal;
    return S_OK;
}

HICON CPaintVertexWeights::Icon() const noexcept
{
    return g_icon;
}

std::span<const tools::DataTypeEntry> CPaintVertexWeights::DataTypes() const noexcept
{
    static constexpr tools::DataTypeEntry kTypes[] = {{L"Channel", tools::kDropDownType}};
    return kTypes;
}

bool CPaintVertexWeights::EnumList(DISPID id, std::vector<tools::EnumEntry>& list)
{
    switch (id) {
    case 1:
        list = {{L"Assign Bone + Weight", 0, VT_I2}, {L"Assign Bone", 1, VT_I2}, {L"Assign Weight", 2, VT_I2}};
        return true;
    case 4:
        list = {{L"1", 0, VT_I2}, {L"2", 1, VT_I2}, {L"3", 2, VT_I2}, {L"4", 3, VT_I2}, {L"<any>", 4, VT_I2}};
        return true;
    case 6:
        list = {{L"Adjust Other Weights", 0, VT_I2}, {L"Clip Value", 1, VT_I2}, {L"None", 2, VT_I2}};
        return true;
    default:
        return false;
    }
}

STDMETHODIMP CPaintVertexWeights::get_Category(BSTR* pVal) noexcept
{
    if (pVal)
        *pVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CPaintVertexWeights::MapPropertyToCategory(DISPID, PROPCAT* category) noexcept
{
    if (!category)
        return E_POINTER;
    *category = 1;
    return S_OK;
}

STDMETHODIMP CPaintVertexWeights::GetCategoryName(PROPCAT, LCID, BSTR* name) noexcept
{
    return CopyTextOut(L"Paint Vertex Weights", name);
}

STDMETHODIMP CPaintVertexWeights::OnSetCursor(SHORT, SHORT, float, float, LONG* handled) noexcept
{
    if (handled)
        *handled = 0;
    return S_OK;
}

// ---- Life ----

CPaintVertexWeights::~CPaintVertexWeights()
{
    EndStroke();
}

STDMETHODIMP CPaintVertexWeights::Startup(IEditCharacter* host, ICharacterView* view) noexcept
{
    EndStroke();
    host_ = ComPtr<IEditCharacter>(host);
    view_ = ComPtr<ICharacterView>(view);
    return S_OK;
}

STDMETHODIMP CPaintVertexWeights::Shutdown() noexcept
{
    // A stroke still open ends here: the mesh must not stay locked.
    EndStroke();
    host_ = nullptr;
    view_ = nullptr;
    return S_OK;
}

// ---- The stroke ----

STDMETHODIMP CPaintVertexWeights::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    EndStroke();
    bone_ = 0;
    processed_ = 0;
    if (!host_)
        return S_OK;
    if (channel_ == kAnySlot && assignment_ == kWeightOnly) {
        // The pane holds the mouse for the gesture; it lets go before the
        // message box takes the input, so the box can be answered.
        ReleaseCapture();
        HWND main = nullptr;
        BestEffort(host_->GetWindow(&main));
        MessageBoxW(main, L"Vertex weights cannot be assigned using the <any> channel.", kCaption, MB_OK);
        return S_OK;
    }
    ComPtr<IBone> bone;
    if (SUCCEEDED(host_->GetSelBone(bone.put())) && bone)
        BestEffort(bone->get_ID(&bone_));
    // The view's hit test names vertices of the default mesh, so that is the
    // mesh the stroke writes into, whatever mesh is selected.
    if (FAILED(host_->GetDefaultMesh(strokeMesh_.put())) || !strokeMesh_)
        return S_OK;
    host_->BeginUndoGroup(kCaption);
    strokeMesh_->CreateMeshUndoUnitEx(2, 0, 21, L"");
    try {
        lock_ = std::make_unique<CMeshLock>(strokeMesh_.Get());
        if (lock_->Locked())
            visited_.assign(size_t(lock_->vertexCount), 0);
    } catch (...) {
        lock_.reset();
    }
    painting_ = true;
    return SetCurPoint(button, pane, view, x, y);
}

STDMETHODIMP CPaintVertexWeights::SetCurPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept
{
    if (painting_)
        PaintAt(pane, x, y);
    return S_OK;
}

bool CPaintVertexWeights::PaintVertex(LONG index) noexcept
{
    // Only indices of the locked vertex array are written.
    if (!lock_ || index < 0 || index >= lock_->vertexCount || size_t(index) >= visited_.size())
        return false;
    tagVornVertex& vertex = lock_->vertices[index];
    if (channel_ == kAnySlot) {
        if (visited_[size_t(index)])
            return false;
        const int slot = SlotFor(vertex, bone_);
        if (slot < 0)
            return false;
        if (assignment_ == kBoneAndWeight || assignment_ == kBoneOnly)
            vertex.matrixIndex[slot] = bone_;
        if (assignment_ == kBoneAndWeight)
            PaintWeightChannel(vertex, slot, weight_, validation_);
        visited_[size_t(index)] = 1;
        return true;
    }
    const int slot = int(channel_);
    if (assignment_ == kBoneAndWeight || assignment_ == kBoneOnly)
        vertex.matrixIndex[slot] = bone_;
    if (assignment_ == kBoneAndWeight || (assignment_ == kWeightOnly && vertex.matrixIndex[slot]))
        PaintWeightChannel(vertex, slot, weight_, validation_);
    return true;
}

void CPaintVertexWeights::PaintAt(SHORT pane, float x, float y) noexcept
{
    ComPtr<IVornHitTest> picking;
    ComPtr<IEnumIndex> found;
    if (!view_ || FAILED(view_.As(&picking)) ||
        FAILED(picking->HitTestVertex(pane, x, y, tolerance_, backFaces_ ? htBackfaces : 0, found.put())) || !found)
        return;
    // The vertices within reach come in batches: one call per batch, not
    // one per vertex, keeps a stroke over a dense mesh a plain loop.
    bool any = false;
    LONG batch[256];
    ULONG fetched = 0;
    for (;;) {
        fetched = 0;
        const HRESULT hr = found->Next(ULONG(std::size(batch)), batch, &fetched);
        if (FAILED(hr))
            break;
        for (ULONG i = 0; i < std::min<ULONG>(fetched, ULONG(std::size(batch))); ++i)
            if (PaintVertex(batch[i])) {
                ++processed_;
                any = true;
            }
        if (hr != S_OK || fetched < std::size(batch))
            break;
    }
    if (any)
        view_->Redraw(0);
}

STDMETHODIMP CPaintVertexWeights::SetLastPoint(LONG, SHORT, SHORT) noexcept
{
    EndStroke();
    return S_OK;
}

void CPaintVertexWeights::EndStroke() noexcept
{
    if (!painting_)
        return;
    painting_ = false;
    lock_.reset();
    if (host_)
        host_->EndUndoGroup(processed_);
    if (processed_ && strokeMesh_) {
        strokeMesh_->FireChangeEvent();
        if (view_)
            view_->Redraw(1);
    }
    visited_.clear();
    strokeMesh_ = nullptr;
}

} // namespace kinovane::weightbrush

// ---- The library ----

namespace {

using kinovane::weightbrush::CPaintVertexWeights;

HRESULT MakeBrush(IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    kinovane::ComPtr<CPaintVertexWeights> made;
    made.Attach(new (std::nothrow) CPaintVertexWeights());
    if (!made)
        return E_OUTOFMEMORY;
    return made->QueryInterface(__uuidof(IVisualPlugin), reinterpret_cast<void**>(tool));
}

constexpr kinovane::tools::ToolClass kTools[] = {
    {"{6271FDC9-F631-4d44-8FB3-F28D6E52BC00}", &MakeBrush},
};

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        kinovane::ModuleStart(instance);
        DisableThreadLibraryCalls(instance);
        kinovane::weightbrush::LoadBrushIcon(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        kinovane::weightbrush::DestroyBrushIcon();
    }
    return TRUE;
}

extern "C" LONG STDAPICALLTYPE CreateVisualPlugins(IVisualPlugin** tools, ULONG* count)
{
    return kinovane::tools::CreateToolsFrom(kTools, tools, count);
}

extern "C" HRESULT STDAPICALLTYPE CreateVisualPluginByName(const char* identifier, IVisualPlugin** tool)
{
    return kinovane::tools::CreateToolByNameFrom(kTools, identifier, tool);
}

KINOVANE_TOOL_PLUGIN_EXPORTS(WeightBrushRegistration)
