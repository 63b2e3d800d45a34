// How a mesh key list takes part in merges of the object tree. A merged mesh
// keeps its own vertices first and gets the merged mesh's appended (before
// its children are merged), so the keys that come with the merged mesh
// describe the end of the vertex array: their front is filled with the
// mesh's own leading positions.
#include "meshkeys/MeshKeyList.h"

#include "anim/AnimTree.h"
#include "classes/UserClassRoot.h"
#include "tree/Locks.h"

#include <new>

namespace kinovane {

namespace {

// The vertex and normal counts of the first key of a merged list; false when
// it is no mesh key list or has no keys. The normals are counted first: that
// read also has a key that has not yet followed its mesh's vertex count
// follow it, so that both counts describe the same key.
bool FirstKeyCounts(IUserObject* source, LONG& vertices, LONG& normals) noexcept
{
    ComPtr<IMeshKeyList> list;
    ComPtr<IMeshKey> key;
    LONG first = kNoKey;
    return source && SUCCEEDED(source->QueryInterface(IID_PPV_ARGS(list.put()))) &&
           SUCCEEDED(list->GetFirstFrame(&first)) && first != kNoKey &&
           SUCCEEDED(list->GetKeyValue(first, key.put())) && SUCCEEDED(key->GetNumNormals(&normals)) &&
           SUCCEEDED(key->GetNumVertices(&vertices)) && vertices >= 0 && normals >= 0;
}

} // namespace

HRESULT CMeshKeyList::MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>&) noexcept
{
    ComPtr<IMeshKeyList> other;
    ComPtr<IAnimation> theirs;
    if (!source || FAILED(source->QueryInterface(IID_PPV_ARGS(other.put()))) ||
        FAILED(other->get_Animation(theirs.put())))
        return S_FALSE;
    ComPtr<IAnimation> ours;
    {
        CTreeLockGuard lock;
        ours = animation_;
    }
    return MergedAnimationIs(*this, theirs.Get(), ours.Get()) ? S_OK : S_FALSE;
}

HRESULT CMeshKeyList::MergeAttributes(IUserObject* source, IStream* stream) noexcept
{
    if (HRESULT hr = CModelObject::MergeAttributes(source, stream); FAILED(hr))
        return hr;
    FitMergedKeys(source);
    return S_OK;
}

HRESULT CMeshKeyList::OnMerged(IUserObject* source, IMappingTable* table) noexcept
{
    // A list copied in below a mesh that was merged (not copied) holds keys
    // of the appended vertices just as a matched one does.
    ComPtr<IUserObject> merged;
    LONG created = 0;
    if (table && SUCCEEDED(table->GetMappedObject(source, merged.put(), &created)) && created)
        FitMergedKeys(source);
    return S_OK;
}

void CMeshKeyList::FitMergedKeys(IUserObject* source) noexcept
{
    LONG mergedVertices = 0, mergedNormals = 0;
    MeshGeometry geometry;
    if (!FirstKeyCounts(source, mergedVertices, mergedNormals) || FAILED(ReadGeometry(geometry)))
        return;
    const size_t vertexCount = geometry.VertexCount(), normalCount = geometry.NormalCount();
    const size_t vertexGap = vertexCount > size_t(mergedVertices) ? vertexCount - size_t(mergedVertices) : 0;
    const size_t normalGap = normalCount > size_t(mergedNormals) ? normalCount - size_t(mergedNormals) : 0;
    if (vertexGap == 0 && normalGap == 0)
        return;
    CTreeLockGuard lock;
    try {
        for (int32_t f = first_; f >= 0; f = slots_[size_t(f)]->next) {
            CMeshKey* key = slots_[size_t(f)].Get();
            std::vector<tagVertex3d>& positions = key->Vertices();
            positions.insert(positions.begin(), geometry.positions.begin(),
                             geometry.positions.begin() + ptrdiff_t(vertexGap));
            std::vector<tagVertex3d>& normals = key->Normals();
            normals.insert(normals.begin(), normalGap, tagVertex3d{0, 0, 0});
            // The zero normals in front stand for normals of the mesh's own
            // faces in this pose: they are computed on the next read.
            key->flags |= kMeshKeyNormalsStale;
        }
    } catch (const std::bad_alloc&) {
    }
}

} // namespace kinovane
