// The lit normals of a posed mesh's face corners. The corners around a
// vertex mostly carry one normal, so each corner names one of the frame's
// distinct skinned normals: a normal is skinned once a frame for the
// corners that share it, and lit once under each pane's light, instead of
// once per corner.
#pragma once

#include "FaceShading.h"
#include "RenderBatch.h"

#include <cstring>
#include <vector>

namespace kinovane {

class CCornerNormals {
public:
    // Starts over for `faceCount` faces over `vertexCount` vertices: no
    // corner has a normal yet. Throws std::bad_alloc.
    void Reset(LONG vertexCount, LONG faceCount);

    // Corner c of face f (corner 3 f + c) takes `normal` of `vertex`. The
    // last normal set for the vertex is kept: a corner that brings the same
    // normal, bit for bit, shares its skinned normal, which is what skinning
    // would give again for the same vertex. Throws std::bad_alloc.
    void SetCorner(LONG face, int c, LONG vertex, const tagVertex3d& normal)
    {
        Last& last = last_[std::size_t(vertex)];
        if (last.slot == kNone || std::memcmp(&last.normal, &normal, sizeof(normal)) != 0)
            Add(last, vertex, normal);
        slots_[3 * std::size_t(face) + std::size_t(c)] = last.slot;
    }
    // All three corners of the face take the one normal, as a flat face.
    void SetFace(LONG face, LONG vertex, const tagVertex3d& normal)
    {
        SetCorner(face, 0, vertex, normal);
        const std::size_t first = 3 * std::size_t(face);
        slots_[first + 1] = slots_[first + 2] = slots_[first];
    }
    // Turns each distinct normal set since Reset by skin(normal, vertex),
    // which depends on nothing else. Throws std::bad_alloc.
    template <class Skin>
    void SkinAll(const Skin& skin)
    {
        skinned_.resize(sources_.size());
        for (std::size_t n = 0; n < sources_.size(); ++n)
            skinned_[n] = skin(sources_[n].normal, sources_[n].vertex);
    }

    // Lights under `light` the normals of the corners of the faces listed
    // (of every face when `only` is null), each once, and answers the
    // colours of those corners, valid until the next call. Corners never set
    // have none.
    CornerColors Shade(const HeadLight& light, const std::vector<LONG>* only);
    std::size_t DistinctCount() const noexcept { return sources_.size(); }

private:
    static constexpr ULONG kNone = ~0u;
    struct Last {
        tagVertex3d normal;
        ULONG slot;
    };
    struct Source {
        tagVertex3d normal;
        LONG vertex;
    };
    // A new distinct normal, kept apart so that the test above stays small
    // enough to be inlined into the loop over every corner.
    void Add(Last& last, LONG vertex, const tagVertex3d& normal);

    std::vector<Last> last_;           // by vertex
    std::vector<Source> sources_;      // the distinct normals as set
    std::vector<tagVertex3d> skinned_; // and skinned
    std::vector<ULONG> slots_;         // by corner: its normal in skinned_
    std::vector<ULONG> colors_;        // by normal, under the last light
    std::vector<ULONG> litIn_;         // by normal: the call of Shade that lit it
    ULONG shading_ = 0;
};

} // namespace kinovane
