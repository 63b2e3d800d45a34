#include "WeightBrush.h"

#include "VornHitTest.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cmath>

namespace kinovane::weightbrush {

namespace {

HICON g_icon = nullptr;

const wchar_t kCaption[] = L"Paint Vertex Assignments";

// The weights of the four slots as the vertex has them: stored for slots 0
// to 2, the remainder of those with a bone for slot 3, and 0 for a slot
// without a bone. Written out slot by slot, so that the stroke's loops keep
// them in registers.
[[gnu::always_inline]] inline void SlotWeights(const tagVornVertex& vertex, float (&weights)[4]) noexcept
{
    const bool bone0 = vertex.matrixIndex[0] != 0, bone1 = vertex.matrixIndex[1] != 0,
               bone2 = vertex.matrixIndex[2] != 0;
    float rest = 1;
    if (bone0)
        rest -= vertex.blend0;
    if (bone1)
        rest -= vertex.blend1;
    if (bone2)
        rest -= vertex.blend2;
    weights[0] = bone0 ? vertex.blend0 : 0.0f;
    weights[1] = bone1 ? vertex.blend1 : 0.0f;
    weights[2] = bone2 ? vertex.blend2 : 0.0f;
    weights[3] = vertex.matrixIndex[3] ? rest : 0.0f;
}

[[gnu::always_inline]] inline void StoreWeight(tagVornVertex& vertex, int slot, float weight) noexcept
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

// Writes `weight` into slot 0..3 of the vertex under the rule; slot 3 has no
// stored weight of its own, so only the others may change for it. Inlined
// into the stroke's loops, where the slot and the rule are constants.
[[gnu::always_inline]] inline void PaintWeightChannel(tagVornVertex& vertex, int slot, float weight,
                                                      SHORT validation) noexcept
{
    if (slot < 0 || slot > 3)
        return;
    float old[4];
    SlotWeights(vertex, old);
    if (validation == kClipValue) {
        float others = 0;
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            if (i != slot && vertex.matrixIndex[i])
                others += old[i];
        if (others + weight > 1)
            weight = 1 - others;
    } else if (validation == kAdjustOthers) {
        float total = weight;
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            if (i != slot)
                total += old[i];
        const float own = old[slot];
        if (total > 1 && 1 - own != 0)
#pragma GCC unroll 3
            for (int j = 0; j < 3; ++j)
                if (j != slot && vertex.matrixIndex[j])
                    StoreWeight(vertex, j, old[j] * (1 - weight) / (1 - own));
    }
    StoreWeight(vertex, slot, weight);
}

// Paints the vertices of one batch of the reach; `kSlot` is the channel
// (kAnySlot: the bone's own slot or a free one, once per vertex in a stroke)
// and `kValidation` the rule, both fixed for a whole stroke, so the loop
// holds no choice of its own. Answers the number of vertices painted.
template <int kSlot, SHORT kValidation>
LONG PaintBatch(const StrokeRecords& stroke, const LONG* indices, ULONG count) noexcept
{
    // A copy whose address is not taken: the bone slots written below cannot
    // alias it, so the loop keeps its values in registers.
    const StrokeRecords s = stroke;
    const bool writesBone = s.assignment == kBoneAndWeight || s.assignment == kBoneOnly;
    LONG painted = 0;
    for (ULONG i = 0; i < count; ++i) {
        // Only indices of the locked vertex array are written.
        const LONG index = indices[i];
        if (index < 0 || index >= s.count)
            continue;
        tagVornVertex& vertex = s.vertices[index];
        if constexpr (kSlot == kAnySlot) {
            if (s.visited[index])
                continue;
            const int slot = SlotFor(vertex, s.bone);
            if (slot < 0)
                continue;
            if (writesBone)
                vertex.matrixIndex[slot] = s.bone;
            if (s.assignment == kBoneAndWeight)
                PaintWeightChannel(vertex, slot, s.weight, kValidation);
            s.visited[index] = 1;
        } else {
            if (writesBone)
                vertex.matrixIndex[kSlot] = s.bone;
            if (s.assignment == kBoneAndWeight || (s.assignment == kWeightOnly && vertex.matrixIndex[kSlot]))
                PaintWeightChannel(vertex, kSlot, s.weight, kValidation);
        }
        ++painted;
    }
    return painted;
}

using BatchPainter = LONG (*)(const StrokeRecords&, const LONG*, ULONG) noexcept;

template <int kSlot>
constexpr BatchPainter kPaintersOf[3] = {&PaintBatch<kSlot, kAdjustOthers>, &PaintBatch<kSlot, kClipValue>,
                                         &PaintBatch<kSlot, kNoValidation>};

// The loop for a channel (0..3, kAnySlot) and a rule; a rule out of range
// checks nothing, as None does.
BatchPainter PainterFor(long channel, SHORT validation) noexcept
{
    static constexpr const BatchPainter* kPainters[] = {kPaintersOf<0>, kPaintersOf<1>, kPaintersOf<2>, kPaintersOf<3>,
                                                        kPaintersOf<kAnySlot>};
    const size_t rule = validation == kAdjustOthers || validation == kClipValue ? size_t(validation) : 2;
    return kPainters[size_t(std::clamp<long>(channel, 0, kAnySlot))][rule];
}

} // namespace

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

std::span<const ToolDataType> CPaintVertexWeights::DataTypes() const noexcept
{
    static constexpr ToolDataType kTypes[] = {{L"Channel", kDropDownType}};
    return kTypes;
}

bool CPaintVertexWeights::EnumList(DISPID id, std::vector<ToolChoice>& list)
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

void CPaintVertexWeights::PaintAt(SHORT pane, float x, float y) noexcept
{
    if (!lock_ || !lock_->Locked())
        return;
    // Only the <any> channel paints a vertex once per stroke and needs to
    // know which ones it has painted.
    if (channel_ == kAnySlot && visited_.size() != size_t(lock_->vertexCount)) {
        try {
            visited_.assign(size_t(lock_->vertexCount), 0);
        } catch (...) {
            return;
        }
    }
    ComPtr<IVornHitTest> picking;
    ComPtr<IEnumIndex> found;
    if (!view_ || FAILED(view_.As(&picking)) ||
        FAILED(picking->HitTestVertex(pane, x, y, tolerance_, backFaces_ ? htBackfaces : 0, found.put())) || !found)
        return;
    const StrokeRecords stroke{lock_->vertices, lock_->vertexCount, visited_.data(), bone_, weight_, assignment_};
    const BatchPainter paint = PainterFor(channel_, validation_);
    // The vertices within reach come in batches: one call per batch, not
    // one per vertex, keeps a stroke over a dense mesh a plain loop.
    LONG painted = 0;
    LONG batch[256];
    ULONG fetched = 0;
    for (;;) {
        fetched = 0;
        const HRESULT hr = found->Next(ULONG(std::size(batch)), batch, &fetched);
        if (FAILED(hr))
            break;
        painted += paint(stroke, batch, std::min<ULONG>(fetched, ULONG(std::size(batch))));
        if (hr != S_OK || fetched < std::size(batch))
            break;
    }
    processed_ += painted;
    if (painted)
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

constexpr kinovane::ToolClass kTools[] = {
    {"{6271FDC9-F631-4d44-8FB3-F28D6E52BC00}", &kinovane::MakeTool<CPaintVertexWeights>},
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

KINOVANE_TOOL_PLUGIN_ENTRY(kTools, WeightBrushRegistration)
