/*
 * Ties a mesh's arrays to the tree object that carries them: it streams them, computes properties
 * from them, announces edits and appends meshes of other trees. A merge enters through
 * MergeAttributes, which lets the base class merge the attributes while array loading is switched
 * off, then has MergeMesh append the source's arrays under the mesh lock. MergeMesh and OnMerged
 * both finish in RemapMerged, which sends the IDs that still name the source tree through the
 * merge's mapping table. Replacing or appending arrays also marks the normal map stale.
 */
#include "mesh/MeshObject.h"

#include "classes/UserClassRoot.h"
#include "com/ComPtr.h"
#include "com/MarkedObject.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshPayload.h"
#include "model/ModelClassIDs.h"

#include <cwchar>

namespace kinovane {

namespace {

// The undo flags of a merge: announce and redraw.
constexpr ULONG kMergeUndoFlags = kMeshNotify | kMeshUpdate;
constexpr DWORD kRefreshChanged = 1;
constexpr DWORD kSearchDescendants = 1;

// FireChangeEvent announces these names and GetSystemAttribute answers the same ones, so a name
// added to one belongs in the other too.
constexpr const wchar_t* kComputedProperties[] = {
    L"VertexCount", L"FaceCount", L"SelectedVertexCount", L"SelectedFaceCount", L"Center", L"Min", L"Max",
    L"Dimensions",  L"Radius"};

HRESULT VectorText(const tagVertex3d& v, VARIANT* out) noexcept
{
    wchar_t text[128];
    swprintf(text, 128, L"{%.3f, %.3f, %.3f}", double(v.x), double(v.y), double(v.z));
    V_BSTR(out) = SysAllocString(text);
    // The variant is typed as a string only once it holds one, so a failed allocation never leaves
    // it claiming a BSTR.
    if (!V_BSTR(out))
        return E_OUTOFMEMORY;
    V_VT(out) = VT_BSTR;
    return S_OK;
}

// The bone IDs of the source's character mapped to those of the bones that
// the merge made of them; 0 where nothing maps. False when the source's root
// is no character, whose bone bytes then stay as they are.
bool BuildBoneMap(IUserObject* source, IMappingTable* table, BYTE map[256]) noexcept
{
    // Entry 0 keeps this zero, since IDs below 1 are skipped further down; a bone byte of 0
    // therefore stays 0.
    std::fill_n(map, 256, BYTE(0));
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> rootObject;
    if (FAILED(source->GetRoot(root.put())) || FAILED(root.As(&rootObject)) ||
        rootObject->DerivesFromID(kClassCharacter) != S_OK)
        return false;
    ComPtr<IEnumUserObjects> bones;
    LONG count = 0;
    if (FAILED(rootObject->GetChildrenByDerivedClassID(kClassBone, bones.put(), &count, kSearchDescendants)))
        return true;
    for (;;) {
        ComPtr<IUserObject> bone;
        ULONG fetched = 0;
        if (bones->Next(1, bone.put(), &fetched) != S_OK || fetched == 0)
            break;
        LONG sourceId = 0, mergedId = 0;
        ComPtr<IUserObject> merged;
        LONG created = 0;
        // A bone byte can name only 1 to 255, which also keeps the index inside the map. A bone
        // with another ID, or without a merged counterpart, is passed over and its entry stays 0.
        if (FAILED(bone->GetValueLongByName(L"ID", &sourceId)) || sourceId < 1 || sourceId > 255 ||
            FAILED(table->GetMappedObject(bone.Get(), merged.put(), &created)) || !merged ||
            FAILED(merged->GetValueLongByName(L"ID", &mergedId)))
            continue;
        map[sourceId] = BYTE(mergedId);
    }
    return true;
}

} // namespace

CMeshObject* MeshRecord(IUnknown* object) noexcept
{
    return MarkedObject<kMeshRecordIID, CMeshObject>(object);
}

STDMETHODIMP CMeshObject::CreateMeshUndoUnit(ULONG meshFlags, LPCWSTR undoDesc) noexcept
{
    return RecordMeshUndo(meshFlags, undoDesc);
}

STDMETHODIMP CMeshObject::CreateMeshUndoUnitEx(USHORT vertFlags, USHORT faceFlags, ULONG meshFlags,
                                               LPCWSTR undoDesc) noexcept
{
    return RecordMeshFieldsUndo(vertFlags, faceFlags, meshFlags, undoDesc);
}

STDMETHODIMP CMeshObject::FireChangeEvent() noexcept
{
    {
        // Held only to find out whether someone has the mesh locked. The block ends before the
        // notifications, so the sinks are called without this lock.
        OwnLock lock(*this);
        if (!lock.Exclusive())
            return E_FAIL;
    }
    if (!root_)
        return E_FAIL;
    root_->NotifyPropertiesChangedByName(this, kComputedProperties);
    root_->FireRefresh(this, kRefreshChanged);
    // The edit may have been made straight through locked array pointers. The normal map is marked
    // before the key lists are fitted, because their normals are fitted to it.
    MarkNormalMapStale();
    FitKeyLists();
    return S_OK;
}

HRESULT CMeshObject::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    // The comparisons below need a name and the answers need somewhere to go, so null arguments
    // are left to the base class.
    if (!name || !out)
        return CUserObject::GetSystemAttribute(name, property, out);
    auto is = [name](const wchar_t* known) { return _wcsicmp(name, known) == 0; };
    auto number = [out](LONG value) {
        V_VT(out) = VT_I4;
        V_I4(out) = value;
        return S_OK;
    };
    if (is(L"VertexCount") || is(L"FaceCount") || is(L"SelectedVertexCount") || is(L"SelectedFaceCount")) {
        LONG value = 0;
        if (is(L"VertexCount"))
            GetVertexCount(&value);
        else if (is(L"FaceCount"))
            GetFaceCount(&value);
        else if (is(L"SelectedVertexCount"))
            GetSelVertexCount(&value);
        else
            GetSelFaceCount(&value);
        return number(value);
    }
    if (is(L"Center") || is(L"Min") || is(L"Max") || is(L"Dimensions")) {
        tagVertex3d min{}, max{};
        GetBoundingBox(TRUE, &min, &max);
        // With min {-1, 0, 0} and max {1, 2, 4}, Center becomes {0, 1, 2} and Dimensions {2, 2,
        // 4}; Max itself falls through unchanged.
        tagVertex3d value = is(L"Min") ? min : max;
        if (is(L"Center"))
            value = {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
        else if (is(L"Dimensions"))
            value = {max.x - min.x, max.y - min.y, max.z - min.z};
        return VectorText(value, out);
    }
    if (is(L"Radius")) {
        float radius = 0;
        GetRadius(TRUE, &radius);
        V_VT(out) = VT_R4;
        V_R4(out) = radius;
        return S_OK;
    }
    return CUserObject::GetSystemAttribute(name, property, out);
}

HRESULT CMeshObject::SaveExtraData(IStream* stream) noexcept
{
    OwnLock lock(*this);
    return WriteMeshPayload(Buffer(), stream);
}

HRESULT CMeshObject::LoadExtraData(IStream* stream, DWORD version) noexcept
{
    // While the base class merges, a load reports success and leaves the stream unread, so the
    // mesh still has its own arrays for MergeMesh to append to.
    if (merging_)
        return S_OK;
    // The payload is read into a separate buffer, and the lock taken only afterwards, so a failed
    // read touches nothing.
    CMeshBuffer read;
    if (HRESULT hr = ReadMeshPayload(stream, version, read); FAILED(hr))
        return hr;
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    Buffer().MoveFrom(read);
    MarkNormalMapStale();
    return S_OK;
}

HRESULT CMeshObject::MergeAttributes(IUserObject* source, IStream* stream) noexcept
{
    merging_ = true;
    const HRESULT hr = CUserObject::MergeAttributes(source, stream);
    merging_ = false;
    // The arrays are merged before the mesh's children, so that its key
    // lists fit the keys they take to the merged vertices.
    ComPtr<IMappingTable> table(root_ ? root_->MergeTable() : nullptr);
    if (table) {
        if (HRESULT merged = MergeMesh(source, table.Get()); FAILED(merged))
            return merged;
        // The mesh's own key lists follow the appended vertices now, as
        // after any edit, not when next read.
        FitKeyLists();
    }
    return hr;
}

HRESULT CMeshObject::OnMerged(IUserObject* source, IMappingTable* table) noexcept
{
    if (!source || !table)
        return E_INVALIDARG;
    ComPtr<IUserObject> merged;
    LONG created = 0;
    if (FAILED(table->GetMappedObject(source, merged.put(), &created)))
        return E_FAIL;
    // Nothing was created when the source was merged into an existing mesh. MergeMesh has mapped
    // the appended part by then, and a second pass would look up this tree's IDs as if they were
    // the source's.
    if (!created)
        return S_OK;
    // A mesh copied in whole still names the source tree's objects.
    OwnLock lock(*this);
    RemapMerged(source, table, 0, 0);
    return S_OK;
}

void CMeshObject::RemapMerged(IUserObject* source, IMappingTable* table, LONG firstFace, LONG firstVertex) noexcept
{
    BYTE bones[256];
    const bool mapBones = BuildBoneMap(source, table, bones);
    CMeshBuffer& buffer = Buffer();
    // An ID without a mapping becomes kNoModelID, because the same number could name an unrelated
    // object in this tree.
    auto mapped = [table](ULONG id) {
        DWORD to = kNoModelID;
        if (id == kNoModelID || FAILED(table->GetMappedID(id, &to)))
            return kNoModelID;
        return ULONG(to);
    };
    for (LONG f = firstFace; f < buffer.faceCount; ++f) {
        tagVornTriangle& face = buffer.faces[size_t(f)];
        face.smoothID = mapped(face.smoothID);
        face.groupID = mapped(face.groupID);
        face.matID = mapped(face.matID);
    }
    // Each bone byte indexes a map of 256 entries, so no range check is needed.
    if (mapBones)
        for (LONG v = firstVertex; v < buffer.vertexCount; ++v)
            for (BYTE& bone : buffer.vertices[size_t(v)].matrixIndex)
                bone = bones[bone];
}

HRESULT CMeshObject::MergeMesh(IUserObject* source, IMappingTable* table) noexcept
{
    ComPtr<IMesh> sourceMesh;
    if (!source || FAILED(source->QueryInterface(IID_PPV_ARGS(sourceMesh.put()))))
        return E_FAIL;
    LONG vertices = 0, faces = 0;
    sourceMesh->GetVertexCount(&vertices);
    sourceMesh->GetFaceCount(&faces);
    // An empty source leaves before the undo unit is made, so it adds no step.
    if (vertices == 0 && faces == 0)
        return S_OK;
    // Recorded before the arrays grow, so that undo gives back the mesh without the appended part.
    CreateMeshUndoUnit(kMergeUndoFlags, L"Merge");
    OwnLock lock(*this);
    CMeshLock other(sourceMesh.Get());
    if (!other.Locked())
        return E_FAIL;
    CMeshBuffer& buffer = Buffer();
    // Taken before the appends raise the counts; RemapMerged starts here and leaves the mesh's own
    // records alone.
    const LONG firstVertex = buffer.vertexCount, firstFace = buffer.faceCount;
    // The merged faces must still reach their vertices through 16-bit indices.
    if (other.vertexCount > kMaxMeshVertices - firstVertex || other.faceCount > kMaxMeshFaces - firstFace)
        return E_INVALIDARG;
    if (HRESULT hr = buffer.Realloc(firstVertex + other.vertexCount, firstFace + other.faceCount, true); FAILED(hr))
        return hr;
    // The appended faces take part in the normal table from now on.
    MarkNormalMapStale();
    // Appended faces have to name the appended vertices: with 3 vertices already here, a source
    // index of 0 becomes 3. They go in while the vertex count is still the old one.
    if (HRESULT hr = buffer.AppendFaces(other.faces, other.faceCount, other.vertexCount > 0); FAILED(hr))
        return hr;
    if (HRESULT hr = buffer.AppendVertices(other.vertices, other.vertexCount); FAILED(hr))
        return hr;
    // The source's arrays are copied by now, so its lock is released before its tree is searched
    // for bones.
    other.Unlock();
    RemapMerged(source, table, firstFace, firstVertex);
    return S_OK;
}

} // namespace kinovane
