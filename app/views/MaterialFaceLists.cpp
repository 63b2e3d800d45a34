/*
 * Sorts the faces of a mesh into one list per material. Start collects the model's material IDs
 * and empties the arrays, Add notes a bucket for each face, and Finish fills the buckets and moves
 * them into drawing order. The size of known_ is the number of buckets in use, and an empty known_
 * means that no build is under way.
 */
#include "MaterialFaceLists.h"

#include "com/ComPtr.h"
#include "model/ModelClassIDs.h"

#include <algorithm>

namespace kinovane {

HRESULT CMaterialFaceLists::Build(IModel* model, const tagVornTriangle* faces, LONG faceCount) noexcept
{
    const HRESULT hr = Start(model, faceCount);
    if (FAILED(hr))
        return hr;
    for (LONG f = 0; f < faceCount; ++f)
        Add(f, faces[f].matID);
    return Finish(model);
}

HRESULT CMaterialFaceLists::Start(IModel* model, LONG faceCount) noexcept
{
    // Withdrawn before anything can fail, so a failed build reports no lists.
    count_ = 0;
    materialCount_ = 0;
    known_.clear();
    ComPtr<IUserObject> folder;
    if (!model || FAILED(model->GetMaterials(folder.put())) || !folder)
        return E_FAIL;
    try {
        // The materials: the highest ID and which IDs name one.
        std::vector<DWORD> ids;
        LONG highest = -1;
        ComPtr<IUserObject> child;
        for (HRESULT hr = folder->GetFirstChildByClassID(kClassMaterial, child.put()); SUCCEEDED(hr) && child;) {
            DWORD id = 0;
            if (SUCCEEDED(child->GetID(&id)) && id < 0x7FFFFFFF) {
                ids.push_back(id);
                highest = std::max(highest, LONG(id));
            }
            ComPtr<IUserObject> next;
            hr = child->GetNextByClassID(kClassMaterial, next.put());
            child = next;
        }
        // Bucket 0 takes the faces without a material and bucket ID + 1 those of a material: a
        // highest ID of 7 needs 9 buckets, no materials just one.
        const std::size_t bucketCount = std::size_t(highest + 2);
        if (buckets_.size() < bucketCount)
            buckets_.resize(bucketCount);
        if (lists_.size() < bucketCount)
            lists_.resize(bucketCount);
        if (materialIds_.size() < bucketCount)
            materialIds_.resize(bucketCount);
        // Sized exactly, unlike the arrays above, which may be longer from an earlier build.
        known_.assign(bucketCount, 0);
        for (DWORD id : ids)
            known_[id] = 1;
        for (std::size_t b = 0; b < bucketCount; ++b) {
            buckets_[b].clear();
            lists_[b].clear();
            materialIds_[b] = -1;
        }
        bucketOf_.resize(std::size_t(std::max<LONG>(faceCount, 0)));
        materialCount_ = ids.size();
    } catch (const std::bad_alloc&) {
        known_.clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMaterialFaceLists::Finish(IModel* model) noexcept
{
    const std::size_t bucketCount = known_.size();
    if (bucketCount == 0) // not started
        return E_FAIL;
    // Each list in reverse face order.
    try {
        for (std::size_t f = bucketOf_.size(); f-- > 0;)
            buckets_[bucketOf_[f]].push_back(LONG(f));
    } catch (const std::bad_alloc&) {
        known_.clear();
        return E_OUTOFMEMORY;
    }
    const int count = int(materialCount_) + 1;
    // Opaque lists fill the slots from the front, transparent ones from the back. With faces in
    // every bucket, opaque ID 2 and transparent IDs 4 and 6, the slots hold -1, 2, 6, 4. Slots
    // left over in between stay empty with ID -1.
    int front = 0, back = count - 1;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        if (buckets_[b].empty())
            continue;
        bool transparent = false;
        if (b > 0) {
            ComPtr<IMaterial> material;
            float transparency = 0;
            // A material that cannot be read counts as opaque.
            if (model && SUCCEEDED(model->GetMaterialByID(ULONG(b - 1), material.put())) && material &&
                SUCCEEDED(material->get_Transparency(&transparency)))
                transparent = transparency != 0;
        }
        const int slot = transparent ? back-- : front++;
        // The swap copies no faces and cannot run out of memory.
        lists_[std::size_t(slot)].swap(buckets_[b]);
        materialIds_[std::size_t(slot)] = LONG(b) - 1;
    }
    known_.clear();
    count_ = count;
    return S_OK;
}

} // namespace kinovane
