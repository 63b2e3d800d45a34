// The faces of a mesh sorted by material for textured drawing: one list per
// material that has faces, opaque materials first in ascending ID, then the
// transparent ones in descending ID, and the list of faces without a
// material first of all. The arrays are kept between builds and only grow.
#pragma once

#include "Kinovane_h.h"

#include <vector>

namespace kinovane {

class CMaterialFaceLists {
public:
    // E_FAIL when the model's materials folder cannot be had, E_OUTOFMEMORY
    // when an array cannot grow; otherwise S_OK.
    HRESULT Build(IModel* model, const tagVornTriangle* faces, LONG faceCount) noexcept;

    // The same in steps, for a caller that reads the faces for more than
    // their material: Start with the model and the number of faces, Add
    // each face 0 to faceCount - 1, then Finish, which answers as Build
    // does. Until Finish succeeds there are no lists.
    HRESULT Start(IModel* model, LONG faceCount) noexcept;
    void Add(LONG face, ULONG matID) noexcept
    {
        // A face whose material ID names no material of the model draws
        // with the faces without one, so that every bucket has its slot. A
        // model without materials has no known ID at all.
        bucketOf_[std::size_t(face)] = matID < known_.size() && known_[matID] ? matID + 1 : 0;
    }
    HRESULT Finish(IModel* model) noexcept;

    // The number of ordered lists (the materials + 1); a list may be empty.
    int GetCount() const noexcept { return count_; }
    // The faces of list i in the order they are drawn.
    const std::vector<LONG>& GetList(int i) const noexcept { return lists_[std::size_t(i)]; }
    // The material ID of list i; -1 for faces without a material.
    LONG GetMaterialID(int i) const noexcept { return materialIds_[std::size_t(i)]; }

private:
    std::vector<std::vector<LONG>> buckets_; // by material ID + 1
    std::vector<std::vector<LONG>> lists_;
    std::vector<LONG> materialIds_;
    std::vector<BYTE> known_;     // by material ID: a material of the model
    std::vector<ULONG> bucketOf_; // by face, between Start and Finish
    std::size_t materialCount_ = 0;
    int count_ = 0;
};

} // namespace kinovane
