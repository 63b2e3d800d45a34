/*
 * Stores the animation keys of a mesh in one slot per frame and blends positions and normals
 * between them. Slot 0 holds no key; occupied slots also form a chain through the frame numbers in
 * each key's prev and next, with first_ and last_ as its ends, so walks skip empty frames. Link
 * and Unlink keep slots and chain in step, and both expect the tree lock to be held. A query by
 * frame or time first picks a Bracket of one or two neighbouring keys, then Interpolate mixes
 * them, falling back to the mesh's own pose when there is no key. Creating, changing or removing a
 * single key ends in a matching notification, while bulk edits such as scaling or reversing leave
 * that to the caller.
 */
#include "meshkeys/MeshKeyList.h"

#include "anim/Animation.h"
#include "anim/FrameTime.h"
#include "classes/UserClassRoot.h"
#include "math/FiniteValues.h"
#include "meshkeys/MeshKeyUndo.h"
#include "model/ObjectArguments.h"
#include "tree/Locks.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kinovane {

namespace {

constexpr DWORD kRefreshChanged = 1;

// Components per entry of each channel.
constexpr size_t Stride(bool values) noexcept
{
    // An entry of the combined channel is a position followed by a normal, 3 + 3 floats; the other
    // channels hold one of the two.
    return values ? 6 : 3;
}

// The records are plain runs of floats.
float* Floats(tagVertex3d* p) noexcept
{
    return reinterpret_cast<float*>(p);
}
float* Floats(tagVertexDelta* p) noexcept
{
    // Interpolate steps through the output by Stride, so this record must be exactly six floats
    // without padding, and tagVertex3d exactly three.
    return reinterpret_cast<float*>(p);
}

// Scales a vector to unit length: (0, 3, 4) has a squared length of 25, so the scale is 0.2 and
// the result (0, 0.6, 0.8). A vector too short to have a direction becomes the x axis, which
// avoids a division by nearly zero. This happens when opposite normals such as (0, 1, 0) and (0,
// -1, 0) are blended halfway.
void Normalise(float* n) noexcept
{
    const float length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (length2 > 0.000001f) {
        const float scale = 1.0f / std::sqrt(length2);
        n[0] *= scale, n[1] *= scale, n[2] *= scale;
    } else {
        n[0] = 1, n[1] = 0, n[2] = 0;
    }
}

} // namespace

// Attach takes over the reference that the new object starts with. The owner is handed to each key
// the list makes, and SetKeyValue compares it to recognise the list's own keys.
CMeshKeyList::CMeshKeyList() noexcept : owner_(nullptr)
{
    owner_.Attach(new (std::nothrow) CMeshKeyOwner(this));
}

// The slots let go of their keys before the owner is detached. A key that a caller or an undo unit
// still holds outlives the list.
CMeshKeyList::~CMeshKeyList()
{
    for (auto& slot : slots_)
        slot = nullptr;
    if (owner_)
        owner_->Detach();
}

// ---- Frames and links ----

int32_t CMeshKeyList::KeyAbove(int32_t frame) const noexcept
{
    // The search starts strictly above frame and at slot 1 at the earliest, so a frame of -1 or 0
    // finds the first key. It steps over empty slots one by one, so its cost grows with the gap
    // between keys.
    for (size_t f = size_t(std::max(frame + 1, 1)); f < slots_.size(); ++f)
        if (slots_[f])
            return int32_t(f);
    return kNoKey;
}

int32_t CMeshKeyList::KeyBelow(int32_t frame) const noexcept
{
    // A frame past the end is pulled back to the last slot: with 11 slots, frame 50 starts the
    // search at 10. The frame itself is not looked at, and slot 0 is not either.
    for (int32_t f = std::min<int32_t>(frame, int32_t(slots_.size())) - 1; f >= 1; --f)
        if (slots_[size_t(f)])
            return f;
    return kNoKey;
}

// Puts a key into an empty slot and ties it into the chain. With keys at 2 and 9, linking at 5
// gives the new key prev 2 and next 9, then sets the next of 2 and the prev of 9 to 5. The key
// must not be linked elsewhere: it has one set of links, and overwriting them would break the
// chain at its old place.
void CMeshKeyList::Link(int32_t frame, CMeshKey* key) noexcept
{
    key->frame = frame;
    key->prev = KeyBelow(frame);
    key->next = KeyAbove(frame);
    // A missing neighbour has a negative frame number, so the new key becomes that end of the
    // chain.
    if (key->prev >= 0)
        slots_[size_t(key->prev)]->next = frame;
    else
        first_ = frame;
    if (key->next >= 0)
        slots_[size_t(key->next)]->prev = frame;
    else
        last_ = frame;
    slots_[size_t(frame)] = ComPtr<CMeshKey>(key);
}

// Takes the key out and joins its neighbours to each other. The slot must be occupied, as the key
// is used without a check. The returned reference keeps the key alive, so that it can be linked
// again at another frame.
ComPtr<CMeshKey> CMeshKeyList::Unlink(int32_t frame) noexcept
{
    ComPtr<CMeshKey> key = std::move(slots_[size_t(frame)]);
    slots_[size_t(frame)] = nullptr;
    if (key->prev >= 0)
        slots_[size_t(key->prev)]->next = key->next;
    else
        first_ = key->next;
    if (key->next >= 0)
        slots_[size_t(key->next)]->prev = key->prev;
    else
        last_ = key->prev;
    // The links are reset but key->frame keeps the old number, so that number alone does not show
    // that a key is linked.
    key->prev = key->next = kNoKey;
    return key;
}

// ---- The mesh ----

ComPtr<IMesh> CMeshKeyList::Mesh() noexcept
{
    // The mesh is looked up through the parent on each call and not cached, so the answer follows
    // the list when it is moved. It is null without a parent or when the parent is no mesh.
    ComPtr<IMesh> mesh;
    CTreeLockGuard lock;
    if (CUserObject* parent = Parent())
        BestEffort(parent->QueryInterface(IID_PPV_ARGS(mesh.put())));
    return mesh;
}

HRESULT CMeshKeyList::ReadGeometry(MeshGeometry& out) noexcept
{
    ComPtr<IMesh> mesh = Mesh();
    return mesh ? ReadMeshGeometry(mesh.Get(), out) : E_FAIL;
}

void CMeshKeyList::FitNormals(const MeshGeometry& geometry) noexcept
{
    CTreeLockGuard lock;
    for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next)
        slots_[size_t(f)]->FitNormals(geometry);
}

std::vector<std::pair<LONG, ComPtr<CMeshKey>>> CMeshKeyList::LinkedKeys()
{
    // Each entry holds a reference, so the caller can work through the keys after the lock is
    // gone, even if some are removed meanwhile. Growing the vector can throw, hence no noexcept.
    std::vector<std::pair<LONG, ComPtr<CMeshKey>>> keys;
    CTreeLockGuard lock;
    for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next)
        keys.emplace_back(f, slots_[size_t(f)]);
    return keys;
}

ComPtr<CMeshKey> CMeshKeyList::KeyAtFrame(LONG frame) noexcept
{
    CTreeLockGuard lock;
    // The reference is taken while the lock is held; a bare pointer could dangle as soon as the
    // lock is released.
    return ComPtr<CMeshKey>(KeyAt(frame));
}

bool CMeshKeyList::HoldsMoreVerticesThan(size_t count) noexcept
{
    CTreeLockGuard lock;
    for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next)
        if (slots_[size_t(f)]->Vertices().size() > count)
            return true;
    return false;
}

bool CMeshKeyList::HoldsOtherVertexCountThan(size_t count) noexcept
{
    CTreeLockGuard lock;
    for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next)
        if (slots_[size_t(f)]->Vertices().size() != count)
            return true;
    return false;
}

// Brings each key to the mesh's present vertex count. Longer keys are cut at the end, and shorter
// ones are filled up with the mesh's own positions: a key of 4 entries on a mesh of 6 gets the
// mesh's positions 4 and 5.
void CMeshKeyList::SyncVertexCount(const MeshGeometry& geometry) noexcept
{
    CTreeLockGuard lock;
    const size_t count = geometry.VertexCount();
    // While an undo unit runs, longer keys are neither cut nor recorded; shorter ones are still
    // filled up.
    const bool undoing = root_ && root_->IsExecutingUndoUnit() == S_OK;
    for (int32_t f = first_; f >= 0;) {
        CMeshKey* key = slots_[size_t(f)].Get();
        std::vector<tagVertex3d>& vertices = key->Vertices();
        if (vertices.size() > count && !undoing) {
            // Recorded before anything changes: undo gives back the key as it was.
            AddMeshVertexUndoUnit(static_cast<IMeshKeyList*>(this), f, LONG(count), LONG(vertices.size()), L"", 0);
            // The normals belong to the old set of positions, so they are marked for
            // recomputation.
            key->SetFlags(kMeshKeyNormalsStale, kMeshKeyNormalsStale);
            vertices.resize(count);
        } else if (vertices.size() < count) {
            key->SetFlags(kMeshKeyNormalsStale, kMeshKeyNormalsStale);
            // If memory runs out, the key stays short and the walk goes on. Interpolate writes
            // zeros for entries that a key lacks.
            try {
                vertices.insert(vertices.end(), geometry.positions.begin() + ptrdiff_t(vertices.size()),
                                geometry.positions.end());
            } catch (const std::bad_alloc&) {
            }
        }
        f = key->next;
    }
}

// ---- IMeshKeyList ----

STDMETHODIMP CMeshKeyList::get_Animation(IAnimation** ppAnim) noexcept
{
    if (!ppAnim)
        return E_POINTER;
    CTreeLockGuard lock;
    *ppAnim = nullptr;
    // A list without an animation reports an error, with the caller's pointer already set to null.
    if (!animation_)
        return E_FAIL;
    *ppAnim = ComPtr<IAnimation>(animation_).Detach();
    return S_OK;
}

STDMETHODIMP CMeshKeyList::putref_Animation(IAnimation* pAnim) noexcept
{
    // Keep the object's own IAnimation: automation and streams hand over
    // whatever interface they hold, and the list passes its animation on.
    ComPtr<IAnimation> animation;
    if (HRESULT hr = CheckObjectArgument(AsUserObject(), pAnim, animation); FAILED(hr))
        return hr;
    CTreeLockGuard lock;
    animation_ = std::move(animation);
    if (CAnimation* record = AnimationRecord(animation_.Get()))
        record->NoteListBound();
    return S_OK;
}

STDMETHODIMP CMeshKeyList::LockFrames(ULONG flags) noexcept
{
    return frameLock_.Lock(root_, flags);
}

STDMETHODIMP CMeshKeyList::UnlockFrames() noexcept
{
    // The change event is passed as a callback, so frameLock_ decides whether and when it fires.
    return frameLock_.Unlock(root_, [this] { FireChangeEvent(); });
}

STDMETHODIMP CMeshKeyList::GetNumFrames(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // Slot 0 is not a frame, so 11 slots mean 10 frames.
    CTreeLockGuard lock;
    *pVal = LONG(slots_.size()) - 1;
    return S_OK;
}

STDMETHODIMP CMeshKeyList::SetNumFrames(LONG numFrames) noexcept
{
    // A count of no frames counts as one.
    numFrames = std::max<LONG>(numFrames, 1);
    if (numFrames > kMaxMeshKeyFrames)
        return E_OUTOFMEMORY;
    CTreeLockGuard lock;
    const size_t slots = size_t(numFrames) + 1;
    // Keys past the new end go before the slots do, or the chain would lead into slots that no
    // longer exist. Each removal moves last_ back, which drives the loop. With keys at 3, 8 and 12
    // and a new count of 8, just 12 goes. No removal is notified here.
    for (int32_t f = last_; f >= 0 && size_t(f) >= slots; f = last_)
        RemoveFrameLocked(f);
    try {
        // Just growing can run out of memory, and growing has removed no keys above, so a failure
        // leaves the list as it was.
        slots_.resize(slots);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CMeshKeyList::GetLength(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    // This counts the keys in the chain, not the frames.
    LONG count = 0;
    for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next)
        ++count;
    *pVal = count;
    return S_OK;
}

STDMETHODIMP CMeshKeyList::GetKeyValue(LONG frame, IMeshKey** ppKey) noexcept
{
    if (!ppKey)
        return E_POINTER;
    CTreeLockGuard lock;
    *ppKey = nullptr;
    CMeshKey* key = KeyAt(frame);
    if (!key)
        return E_INVALIDARG;
    // The caller gets its own reference and must release it.
    NewReference(key);
    *ppKey = key;
    return S_OK;
}

STDMETHODIMP CMeshKeyList::SetKeyValue(LONG frame, IMeshKey* given) noexcept
{
    // A key of another kind is refused, not read through the wrong table.
    ComPtr<IMeshKey> checked;
    if (HRESULT hr = CheckObjectArgument(nullptr, given, checked); FAILED(hr))
        return hr;
    IMeshKey* const pKey = checked.Get();
    CMeshKey* own = nullptr;
    {
        CTreeLockGuard lock;
        if (!IsFrame(frame))
            return E_INVALIDARG;
        // Only keys of this process's own class carry an owner; anything else is copied.
        own = dynamic_cast<CMeshKey*>(pKey);
        // A key made by this list goes back as the same object. This is how an undo restores keys
        // that others may still hold.
        if (own && own->Owner() == owner_.Get()) {
            // The slot is checked too, because an unlinked key keeps its old frame number. A
            // linked key can sit in just one slot, so asking for its present frame succeeds
            // without effect and asking for another is refused.
            if (own->frame >= 0 && KeyAt(own->frame) == own)
                return own->frame == frame ? S_OK : E_INVALIDARG;
            ComPtr<CMeshKey> hold(own);
            // A key already at the target frame is replaced.
            if (KeyAt(frame))
                Unlink(frame);
            Link(frame, own);
            return S_OK;
        }
    }
    // A key from elsewhere is copied value by value into a key of this list. CreateFrame refuses
    // it when its vertex count is not zero and differs from the mesh's.
    ULONG flags = 0;
    pKey->GetFlags(0xFFFFFFFF, &flags);
    tagVertex3d* vertices = nullptr;
    tagVertex3d* normals = nullptr;
    LONG vertexCount = 0, normalCount = 0;
    pKey->LockValues(&vertices, &vertexCount, &normals, &normalCount);
    ComPtr<IMeshKey> made;
    HRESULT hr = CreateFrame(frame, vertices, vertexCount, made.put());
    if (SUCCEEDED(hr)) {
        // Refused while the new key has no normals: they are recomputed on demand.
        made->SetNormals(normals, nullptr, normalCount);
        // The flags come last, because CreateFrame and SetNormals work on the new key before this
        // point.
        made->SetFlags(0xFFFFFFFF, flags);
    }
    // Paired with LockValues above, and reached whether or not the key could be made.
    pKey->UnlockValues();
    return hr;
}

STDMETHODIMP CMeshKeyList::GetKeyFlags(LONG frame, ULONG mask, ULONG* pFlags) noexcept
{
    if (!pFlags)
        return E_POINTER;
    *pFlags = 0;
    CTreeLockGuard lock;
    CMeshKey* key = KeyAt(frame);
    return key ? key->GetFlags(mask, pFlags) : E_INVALIDARG;
}

STDMETHODIMP CMeshKeyList::SetKeyFlags(LONG frame, ULONG mask, ULONG flags) noexcept
{
    CTreeLockGuard lock;
    CMeshKey* key = KeyAt(frame);
    return key ? key->SetFlags(mask, flags) : E_INVALIDARG;
}

// The caller must hold the tree lock and send the notification itself; created tells it which one.
// Reusing an existing key keeps the object that others may hold.
HRESULT CMeshKeyList::CreateFrameLocked(LONG frame, const tagVertex3d* values, LONG numValues, ComPtr<CMeshKey>& key,
                                        bool& created) noexcept
{
    if (!IsFrame(frame))
        return E_INVALIDARG;
    ComPtr<IMesh> mesh = Mesh();
    LONG meshVertices = 0;
    if (mesh)
        mesh->GetVertexCount(&meshVertices);
    // Positions must cover the whole mesh. For a mesh of 8 vertices a count of 8 passes, a count
    // of 5 is refused, and 0 asks for a key without given positions.
    if (numValues >= 1 && numValues != meshVertices)
        return E_INVALIDARG;
    key = ComPtr<CMeshKey>(KeyAt(frame));
    created = !key;
    if (created) {
        key.Attach(new (std::nothrow) CMeshKey(owner_.Get()));
        if (!key)
            return E_OUTOFMEMORY;
    }
    // The normals are to be recomputed from the positions set below.
    key->SetFlags(kMeshKeyNormalsStale, kMeshKeyNormalsStale);
    if (values && numValues > 0) {
        if (HRESULT hr = key->SetVertices(const_cast<tagVertex3d*>(values), nullptr, numValues); FAILED(hr))
            return hr;
    } else if (created) {
        try {
            key->Vertices().resize(size_t(meshVertices));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (meshVertices > 0) {
            // A key not linked in yet takes the blend of its neighbours.
            Request all{nullptr, 0, meshVertices, false};
            // With keys at 2 and 6, a new key at 3 gets a quarter of the way from one to the
            // other. Without other keys it gets the mesh's own positions.
            Interpolate(Channel::Vertices, BracketOfFrame(frame), &key->Vertices()[0].x, all);
        }
    }
    // Linking is the last step, so a new key that failed above is released without ever having
    // been in the list.
    if (created)
        Link(frame, key.Get());
    return S_OK;
}

STDMETHODIMP CMeshKeyList::CreateFrame(LONG frame, tagVertex3d* pvalues, LONG numValues, IMeshKey** ppKey) noexcept
{
    if (ppKey)
        *ppKey = nullptr;
    // Without positions the key is the blend of its neighbours (or keeps its
    // own when it exists); positions that are no numbers are refused.
    if (numValues < 0 || (pvalues && numValues > 0 && !FiniteArray(&pvalues->x, long(numValues) * 3)))
        return E_INVALIDARG;
    ComPtr<CMeshKey> key;
    bool created = false;
    {
        CTreeLockGuard lock;
        if (HRESULT hr = CreateFrameLocked(frame, pvalues, numValues, key, created); FAILED(hr))
            return hr;
        // The extra reference for the caller is made under the lock, before the notification can
        // lead to further edits.
        if (ppKey)
            *ppKey = key.CopyOut();
    }
    // The lock taken by this call has ended here, so the listeners are not called inside it.
    return created ? OnKeyCreated(frame) : OnKeyChanged(frame);
}

STDMETHODIMP CMeshKeyList::GetNumVertices(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = 0;
    // A list without a mesh reports 0 vertices and still succeeds.
    if (ComPtr<IMesh> mesh = Mesh())
        mesh->GetVertexCount(pVal);
    return S_OK;
}

STDMETHODIMP CMeshKeyList::GetNumNormals(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = 0;
    // The normal count is found by reading the whole geometry, which costs far more than asking
    // the mesh for its vertex count.
    MeshGeometry geometry;
    if (SUCCEEDED(ReadGeometry(geometry)))
        *pVal = LONG(geometry.NormalCount());
    return S_OK;
}

// Expands to the whole body of a getter, whose parameters must be named pvalues and frame. The
// lock is a local of that body, so it lasts through the call into the key. A frame without a key
// is an error, not a blend; the interpolating getters serve that case.
#define KINOVANE_FORWARD_TO_KEY(call)                                                                                  \
    if (!pvalues)                                                                                                      \
        return E_INVALIDARG;                                                                                           \
    CTreeLockGuard lock;                                                                                               \
    CMeshKey* key = KeyAt(frame);                                                                                      \
    return key ? key->call : E_INVALIDARG;

STDMETHODIMP CMeshKeyList::GetVertices(LONG frame, tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    KINOVANE_FORWARD_TO_KEY(GetVertices(pvalues, pIndex, numValues));
}

STDMETHODIMP CMeshKeyList::GetVertexRange(LONG frame, tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    KINOVANE_FORWARD_TO_KEY(GetVertexRange(pvalues, firstIndex, numValues));
}

STDMETHODIMP CMeshKeyList::GetNormals(LONG frame, tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    KINOVANE_FORWARD_TO_KEY(GetNormals(pvalues, pIndex, numValues));
}

STDMETHODIMP CMeshKeyList::GetNormalRange(LONG frame, tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    KINOVANE_FORWARD_TO_KEY(GetNormalRange(pvalues, firstIndex, numValues));
}

STDMETHODIMP CMeshKeyList::GetValues(LONG frame, tagVertexDelta* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    KINOVANE_FORWARD_TO_KEY(GetValues(pvalues, pIndex, numValues));
}

STDMETHODIMP CMeshKeyList::GetValueRange(LONG frame, tagVertexDelta* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    KINOVANE_FORWARD_TO_KEY(GetValueRange(pvalues, firstIndex, numValues));
}

#undef KINOVANE_FORWARD_TO_KEY

STDMETHODIMP CMeshKeyList::SetVertices(LONG frame, tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    if (!pvalues)
        return E_INVALIDARG;
    HRESULT hr;
    {
        CTreeLockGuard lock;
        CMeshKey* key = KeyAt(frame);
        // Writing to a valid frame without a key makes one. CreateFrame then expects the array to
        // cover the whole mesh.
        if (!key)
            return IsFrame(frame) ? CreateFrame(frame, pvalues, numValues, nullptr) : E_INVALIDARG;
        hr = key->SetVertices(pvalues, pIndex, numValues);
    }
    OnKeyChanged(frame);
    return hr;
}

STDMETHODIMP CMeshKeyList::SetVertexRange(LONG frame, tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    if (!pvalues)
        return E_INVALIDARG;
    HRESULT hr;
    {
        CTreeLockGuard lock;
        CMeshKey* key = KeyAt(frame);
        // A range shorter than the mesh cannot make a key, because CreateFrame wants a position
        // for each mesh vertex. A count of 0 gives the blend of the neighbours instead.
        if (!key)
            return IsFrame(frame) ? CreateFrame(frame, pvalues, numValues, nullptr) : E_INVALIDARG;
        hr = key->SetVertexRange(pvalues, firstIndex, numValues);
    }
    OnKeyChanged(frame);
    return hr;
}

STDMETHODIMP CMeshKeyList::RemoveVertices(USHORT* pIndex, LONG numValues) noexcept
{
    if (!pIndex || numValues == 0)
        return S_OK;
    if (numValues < 0)
        return E_INVALIDARG;
    // The indices must rise strictly, without duplicates. The single pass below depends on it,
    // since it compares just the next index to drop.
    for (LONG i = 1; i < numValues; ++i)
        if (pIndex[i] <= pIndex[i - 1])
            return E_INVALIDARG;
    CTreeLockGuard lock;
    for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next) {
        std::vector<tagVertex3d>& vertices = slots_[size_t(f)]->Vertices();
        // Kept entries slide down over dropped ones in the same array. With five vertices and the
        // indices 1 and 3, entries 0, 2 and 4 end up in places 0 to 2 and the size becomes 3. An
        // index past the end of a key matches nothing.
        size_t write = 0;
        LONG next = 0;
        for (size_t read = 0; read < vertices.size(); ++read) {
            if (next < numValues && pIndex[next] == read) {
                ++next;
                continue;
            }
            vertices[write++] = vertices[read];
        }
        vertices.resize(write);
    }
    return S_OK;
}

STDMETHODIMP CMeshKeyList::RemoveVertexRange(LONG firstIndex, LONG numValues) noexcept
{
    LONG meshVertices = 0;
    if (ComPtr<IMesh> mesh = Mesh())
        mesh->GetVertexCount(&meshVertices);
    // The sum is made in 64 bits, as a first index near the LONG maximum plus a count would
    // overflow 32 bits and could slip past the test.
    if (firstIndex < 0 || numValues < 0 || LONGLONG(firstIndex) + numValues > meshVertices)
        return E_INVALIDARG;
    if (numValues == 0)
        return S_OK;
    CTreeLockGuard lock;
    for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next) {
        std::vector<tagVertex3d>& vertices = slots_[size_t(f)]->Vertices();
        // A key too short to hold the whole range is left alone; erasing past its end would be
        // undefined.
        if (vertices.size() >= size_t(firstIndex) + size_t(numValues))
            vertices.erase(vertices.begin() + firstIndex, vertices.begin() + firstIndex + numValues);
    }
    return S_OK;
}

// ---- Interpolation ----

CMeshKeyList::Bracket CMeshKeyList::BracketOfFrame(int32_t frame) const noexcept
{
    // A frame with a key of its own yields that key as the single source, so its pose is copied
    // without blending. Otherwise the neighbours are returned: frame 13 between keys at 10 and 20
    // gives t = 3 / 10 = 0.3.
    Bracket bracket;
    if (CMeshKey* key = KeyAt(frame)) {
        bracket.prev = key;
        return bracket;
    }
    const int32_t next = KeyAbove(frame);
    // The next key's prev link already names the key below, which saves a second search. With no
    // key above, the last key is the lower neighbour and its pose is held to the end.
    const int32_t prev = next >= 0 ? slots_[size_t(next)]->prev : last_;
    bracket.prev = prev >= 0 ? slots_[size_t(prev)].Get() : nullptr;
    bracket.next = next >= 0 ? slots_[size_t(next)].Get() : nullptr;
    if (prev >= 0 && next > prev)
        bracket.t = float(frame - prev) / float(next - prev);
    return bracket;
}

CMeshKeyList::Bracket CMeshKeyList::BracketOfTime(ULONG timeMs, float framesPerSec) const noexcept
{
    // KeyAbove looks strictly above this frame, so a key exactly on it becomes prev.
    const int32_t frame = FrameOfTime(timeMs, framesPerSec, kMaxMeshKeyFrames);
    const int32_t next = KeyAbove(frame);
    const int32_t prev = next >= 0 ? slots_[size_t(next)]->prev : last_;
    Bracket bracket;
    bracket.prev = prev >= 0 ? slots_[size_t(prev)].Get() : nullptr;
    bracket.next = next >= 0 ? slots_[size_t(next)].Get() : nullptr;
    if (prev >= 0 && next >= 0) {
        // The weight is worked out in milliseconds, so motion is smooth within a frame too. At 10
        // frames per second with keys at 5 and 10, the keys lie at 500 and 1000 ms, and a time of
        // 750 ms gives t = 0.5.
        const float msPerFrame = 1000.0f / framesPerSec;
        const float tPrev = float(prev) * msPerFrame, tNext = float(next) * msPerFrame;
        const float time = float(timeMs);
        if (time > tPrev && tNext > tPrev)
            bracket.t = (time - tPrev) / (tNext - tPrev);
    }
    return bracket;
}

// Writes one entry per requested item. Two keys are blended, one key is copied, and without keys
// the mesh's own pose is used. The caller must hold the tree lock, because the bracket holds plain
// pointers to keys.
HRESULT CMeshKeyList::Interpolate(Channel channel, const Bracket& bracket, float* out, const Request& request) noexcept
{
    try {
        MeshGeometry geometry;
        if (FAILED(ReadGeometry(geometry)))
            return E_INVALIDARG;
        // The combined channel counts by normals, like the normals channel, since it has one entry
        // per normal.
        const size_t limit = channel == Channel::Vertices ? geometry.VertexCount() : geometry.NormalCount();
        if (!out || request.count < 0)
            return E_INVALIDARG;
        // Without an index the run must lie within the channel. Given indices are not tested here;
        // read turns away those that are too large.
        if (!request.index && (request.first < 0 || size_t(request.first) + size_t(request.count) > limit))
            return E_INVALIDARG;
        // A request with neither an index nor a range means the whole channel, so its count must
        // match exactly: 8 vertices need a count of 8.
        if (!request.index && !request.ranged && size_t(request.count) != limit)
            return E_INVALIDARG;
        const bool values = channel == Channel::Values;
        const size_t stride = Stride(values);
        auto entry = [&](LONG i) { return request.index ? size_t(request.index[i]) : size_t(request.first + i); };

        // The pose of one source (a key, or the mesh itself when key is null)
        // for one entry; false when the source has no such entry.
        auto read = [&](CMeshKey* key, size_t e, float* dst) {
            const std::vector<tagVertex3d>& positions = key ? key->Vertices() : geometry.positions;
            const std::vector<tagVertex3d>& normals = key ? key->Normals() : geometry.tableNormals;
            if (channel == Channel::Vertices) {
                if (e >= positions.size())
                    return false;
                dst[0] = positions[e].x, dst[1] = positions[e].y, dst[2] = positions[e].z;
                return true;
            }
            if (e >= normals.size())
                return false;
            const tagVertex3d& n = normals[e];
            if (!values) {
                dst[0] = n.x, dst[1] = n.y, dst[2] = n.z;
                return true;
            }
            // In the combined channel, entry e is normal e together with the position of the
            // vertex it belongs to, so a vertex with several normals appears several times. A
            // normal without a known vertex gets positions.size(), which the next test rejects.
            const size_t v = e < geometry.normalVertex.size() ? size_t(geometry.normalVertex[e]) : positions.size();
            if (v >= positions.size())
                return false;
            dst[0] = positions[v].x, dst[1] = positions[v].y, dst[2] = positions[v].z;
            dst[3] = n.x, dst[4] = n.y, dst[5] = n.z;
            return true;
        };

        CMeshKey* a = bracket.prev;
        CMeshKey* b = bracket.next;
        if (a && b) {
            if (channel != Channel::Vertices) {
                // Stale normals are brought up to date before their count is compared and their
                // values are read.
                a->UpdateNormals();
                b->UpdateNormals();
                if (a->Normals().size() != geometry.NormalCount() || b->Normals().size() != geometry.NormalCount())
                    return S_OK;
            }
            for (LONG i = 0; i < request.count; ++i) {
                float* dst = out + size_t(i) * stride;
                float from[6], to[6];
                // If either key lacks the entry, zeros are written, so the caller gets no
                // half-blended or leftover values.
                if (!read(a, entry(i), from) || !read(b, entry(i), to)) {
                    std::fill_n(dst, stride, 0.0f);
                    continue;
                }
                // Plain linear blending per component: from 2 to 6 with t = 0.25 gives 2 + 0.25 *
                // 4 = 3.
                for (size_t c = 0; c < stride; ++c)
                    dst[c] = from[c] + bracket.t * (to[c] - from[c]);
                // A blend of two unit normals is generally shorter than 1, so its length is
                // restored. In the combined channel the normal starts at the fourth float, after
                // the position.
                if (channel != Channel::Vertices)
                    Normalise(dst + (values ? 3 : 0));
            }
            return S_OK;
        }
        // This is null when the list has no keys, and read then takes the mesh's geometry.
        CMeshKey* only = a ? a : b;
        if (only && channel != Channel::Vertices)
            only->UpdateNormals();
        for (LONG i = 0; i < request.count; ++i) {
            float* dst = out + size_t(i) * stride;
            if (!read(only, entry(i), dst))
                std::fill_n(dst, stride, 0.0f);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CMeshKeyList::InterpolateByFrame(Channel channel, LONG frame, float* out, const Request& request) noexcept
{
    // The lock covers both picking the bracket and blending, so its keys cannot be removed in
    // between.
    CTreeLockGuard lock;
    if (!IsFrame(frame))
        return E_INVALIDARG;
    return Interpolate(channel, BracketOfFrame(frame), out, request);
}

HRESULT CMeshKeyList::InterpolateByTime(Channel channel, ULONG timeMs, float framesPerSec, float* out,
                                        const Request& request) noexcept
{
    // BracketOfTime divides by the frame rate, so an unusable one is refused before that.
    if (!UsableFrameRate(framesPerSec))
        return E_INVALIDARG;
    CTreeLockGuard lock;
    return Interpolate(channel, BracketOfTime(timeMs, framesPerSec), out, request);
}

STDMETHODIMP CMeshKeyList::GetInterpolatedVertsByFrame(LONG frame, tagVertex3d* pvalues, USHORT* pIndex,
                                                       LONG numValues) noexcept
{
    // With a null pIndex this asks for all vertices, and numValues must then equal the mesh's
    // vertex count.
    return InterpolateByFrame(Channel::Vertices, frame, Floats(pvalues), {pIndex, 0, numValues});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedVertsByTime(ULONG Time, float framesPerSec, tagVertex3d* pvalues,
                                                      USHORT* pIndex, LONG numValues) noexcept
{
    return InterpolateByTime(Channel::Vertices, Time, framesPerSec, Floats(pvalues), {pIndex, 0, numValues});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedVertexRangeByFrame(LONG frame, tagVertex3d* pvalues, LONG firstIndex,
                                                             LONG numValues) noexcept
{
    // The ranged mark is what allows a count smaller than the whole channel.
    return InterpolateByFrame(Channel::Vertices, frame, Floats(pvalues), {nullptr, firstIndex, numValues, true});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedVertexRangeByTime(ULONG Time, float framesPerSec, tagVertex3d* pvalues,
                                                            LONG firstIndex, LONG numValues) noexcept
{
    return InterpolateByTime(Channel::Vertices, Time, framesPerSec, Floats(pvalues),
                             {nullptr, firstIndex, numValues, true});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedNormalsByFrame(LONG frame, tagVertex3d* pvalues, USHORT* pIndex,
                                                         LONG numValues) noexcept
{
    // Counts and indices refer to the mesh's normals here, whose number can differ from its
    // vertices.
    return InterpolateByFrame(Channel::Normals, frame, Floats(pvalues), {pIndex, 0, numValues});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedNormalsByTime(ULONG Time, float framesPerSec, tagVertex3d* pvalues,
                                                        USHORT* pIndex, LONG numValues) noexcept
{
    return InterpolateByTime(Channel::Normals, Time, framesPerSec, Floats(pvalues), {pIndex, 0, numValues});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedNormalRangeByFrame(LONG frame, tagVertex3d* pvalues, LONG firstIndex,
                                                             LONG numValues) noexcept
{
    return InterpolateByFrame(Channel::Normals, frame, Floats(pvalues), {nullptr, firstIndex, numValues, true});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedNormalRangeByTime(ULONG Time, float framesPerSec, tagVertex3d* pvalues,
                                                            LONG firstIndex, LONG numValues) noexcept
{
    return InterpolateByTime(Channel::Normals, Time, framesPerSec, Floats(pvalues),
                             {nullptr, firstIndex, numValues, true});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedValuesByFrame(LONG frame, tagVertexDelta* pvalues, USHORT* pIndex,
                                                        LONG numValues) noexcept
{
    // Each output record takes a position and a normal, and numValues counts normals, not
    // vertices.
    return InterpolateByFrame(Channel::Values, frame, Floats(pvalues), {pIndex, 0, numValues});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedValuesByTime(ULONG Time, float framesPerSec, tagVertexDelta* pvalues,
                                                       USHORT* pIndex, LONG numValues) noexcept
{
    return InterpolateByTime(Channel::Values, Time, framesPerSec, Floats(pvalues), {pIndex, 0, numValues});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedValueRangeByFrame(LONG frame, tagVertexDelta* pvalues, LONG firstIndex,
                                                            LONG numValues) noexcept
{
    return InterpolateByFrame(Channel::Values, frame, Floats(pvalues), {nullptr, firstIndex, numValues, true});
}

STDMETHODIMP CMeshKeyList::GetInterpolatedValueRangeByTime(ULONG Time, float framesPerSec, tagVertexDelta* pvalues,
                                                           LONG firstIndex, LONG numValues) noexcept
{
    return InterpolateByTime(Channel::Values, Time, framesPerSec, Floats(pvalues),
                             {nullptr, firstIndex, numValues, true});
}

// ---- Walking and editing keys ----

STDMETHODIMP CMeshKeyList::GetFirstFrame(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // An empty list succeeds with kNoKey.
    CTreeLockGuard lock;
    *pVal = first_;
    return S_OK;
}

STDMETHODIMP CMeshKeyList::GetLastFrame(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = last_;
    return S_OK;
}

// The frame need not have a key itself. With keys at 3 and 8, both 6 and 8 give 3, while 3 gives
// kNoKey with S_OK. A number that is no frame fails.
STDMETHODIMP CMeshKeyList::GetPrevFrame(LONG frame, LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = kNoKey;
    if (!IsFrame(frame))
        return E_INVALIDARG;
    *pVal = KeyBelow(frame);
    return S_OK;
}

STDMETHODIMP CMeshKeyList::GetNextFrame(LONG frame, LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = kNoKey;
    if (!IsFrame(frame))
        return E_INVALIDARG;
    *pVal = KeyAbove(frame);
    return S_OK;
}

// Removes a key without any notification, for callers that already hold the tree lock and are
// partway through a larger edit.
HRESULT CMeshKeyList::RemoveFrameLocked(LONG frame) noexcept
{
    if (!KeyAt(frame))
        return E_INVALIDARG;
    Unlink(frame);
    return S_OK;
}

STDMETHODIMP CMeshKeyList::RemoveFrame(LONG frame) noexcept
{
    // Declared outside the locked block, so that the key lives through the notification and its
    // last release does not happen under this lock.
    ComPtr<CMeshKey> key;
    {
        CTreeLockGuard lock;
        if (!KeyAt(frame))
            return E_INVALIDARG;
        key = Unlink(frame);
    }
    OnKeyRemoved(frame);
    return S_OK;
}

HRESULT CMeshKeyList::ClearFrames(bool fire) noexcept
{
    // The removal events of the whole walk are sent between this call and the matching one with
    // FALSE. Without fire the list empties silently.
    if (fire && root_)
        root_->RecordEvents(TRUE);
    {
        CTreeLockGuard lock;
        for (int32_t f = first_; f >= 0;) {
            // The next frame is read first, because the link is reset and the key may be destroyed
            // in the lines below.
            const int32_t next = slots_[size_t(f)]->next;
            slots_[size_t(f)]->prev = slots_[size_t(f)]->next = kNoKey;
            slots_[size_t(f)] = nullptr;
            if (fire)
                OnKeyRemoved(f);
            f = next;
        }
        first_ = last_ = kNoKey;
    }
    if (fire && root_)
        root_->RecordEvents(FALSE);
    return S_OK;
}

STDMETHODIMP CMeshKeyList::CopyFrame(LONG srcFrame, LONG destFrame) noexcept
{
    if (srcFrame == destFrame)
        return S_OK;
    LONG count = 0;
    GetNumVertices(&count);
    std::vector<tagVertex3d> buffer;
    try {
        // There is at least one element even for a mesh without vertices, because GetVertexRange
        // refuses a null buffer.
        buffer.resize(size_t(std::max<LONG>(count, 1)));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // This also fails when the source frame has no key, before the destination is touched.
    if (HRESULT hr = GetVertexRange(srcFrame, buffer.data(), 0, count); FAILED(hr))
        return hr;
    ULONG flags = 0;
    GetKeyFlags(srcFrame, 0xFFFFFFFF, &flags);
    ComPtr<IMeshKey> key;
    if (HRESULT hr = CreateFrame(destFrame, buffer.data(), count, key.put()); FAILED(hr))
        return hr;
    // Just positions were copied, so the source's flags are joined with the stale mark to have the
    // normals recomputed.
    key->SetFlags(0xFFFFFFFF, flags | kMeshKeyNormalsStale);
    return S_OK;
}

STDMETHODIMP CMeshKeyList::MoveFrame(LONG frame, LONG destFrame) noexcept
{
    if (frame == destFrame)
        return S_OK;
    // The source is removed after the copy has succeeded, so a failed move loses nothing. The
    // destination holds a copy: references to the source key do not follow it.
    HRESULT hr = CopyFrame(frame, destFrame);
    if (SUCCEEDED(hr))
        hr = RemoveFrame(frame);
    return hr;
}

STDMETHODIMP CMeshKeyList::ReverseFrames(LONG frame0, LONG frame1) noexcept
{
    CTreeLockGuard lock;
    const LONG slots = LONG(slots_.size());
    if (frame0 < 0)
        frame0 = slots;
    if (frame1 < 0)
        frame1 = slots;
    const LONG lo = std::min(frame0, frame1), hi = std::max(frame0, frame1);
    // A range outside the frames reverses nothing: the caller is told.
    if (!IsFrame(lo) || !IsFrame(hi))
        return E_INVALIDARG;
    // Swapping the key objects keeps each key's vertices and normals; the
    // flags travel with their key.
    for (LONG i = lo, j = hi; i < j; ++i, --j) {
        // Both keys leave their slots before either is linked again, as Link needs an empty slot.
        // For the range 2 to 6, frames 2 and 6 trade places, then 3 and 5, and 4 stays. A pair
        // with one key just moves that key across.
        ComPtr<CMeshKey> a = KeyAt(i) ? Unlink(i) : nullptr;
        ComPtr<CMeshKey> b = KeyAt(j) ? Unlink(j) : nullptr;
        if (b)
            Link(i, b.Get());
        if (a)
            Link(j, a.Get());
    }
    return S_OK;
}

STDMETHODIMP CMeshKeyList::ScaleList(float scale) noexcept
{
    // Written as a negated test so that NaN is refused along with factors below 1.
    if (!(scale >= 1))
        return E_INVALIDARG;
    if (scale == 1)
        return S_OK;
    CTreeLockGuard lock;
    const LONG numFrames = LONG(slots_.size()) - 1;
    // Frames grow under a factor of at least 1, so the walk goes from the last key down and a key
    // moves into space whose own key has already been handled. With a factor of 1.5, keys at 2 and
    // 4 go 4 to 6 first, then 2 to 3.
    for (int32_t k = last_; k >= 0;) {
        // Saved before the key moves, because relinking rewrites its prev.
        const int32_t prev = slots_[size_t(k)]->prev;
        const double target = double(k) * double(scale);
        // A key whose new frame lies beyond the end stays; one that lands on
        // another key replaces it, as MoveFrame does.
        if (target <= numFrames) {
            // Fractions are cut off: frame 3 scaled by 1.5 is 4.5 and lands on 4.
            const LONG dest = LONG(target);
            if (dest != k) {
                // With 10 frames and a factor of 2, a key at 10 stays since 20 is past the end,
                // and a key at 5 then lands on 10 and replaces it.
                if (KeyAt(dest))
                    Unlink(dest);
                ComPtr<CMeshKey> key = Unlink(k);
                Link(dest, key.Get());
            }
        }
        k = prev;
    }
    return S_OK;
}

STDMETHODIMP CMeshKeyList::FireChangeEvent() noexcept
{
    // A list that is not attached to a root has nobody to tell, which counts as success.
    return root_ ? root_->FireRefresh(this, kRefreshChanged) : S_OK;
}

STDMETHODIMP CMeshKeyList::FrameExists(LONG frame) noexcept
{
    CTreeLockGuard lock;
    if (!IsFrame(frame))
        return E_INVALIDARG;
    // S_FALSE is a success code too, so callers must compare with S_OK and not use SUCCEEDED to
    // learn whether a key is there.
    return KeyAt(frame) ? S_OK : S_FALSE;
}

} // namespace kinovane
