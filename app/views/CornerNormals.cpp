/*
 * Stores each distinct normal once with its vertex and lets corners refer to it by slot, so that
 * Shade can light by slot and answer colours by corner.
 */
#include "CornerNormals.h"

#include <algorithm>

namespace kinovane {

void CCornerNormals::Reset(LONG vertexCount, LONG faceCount)
{
    last_.assign(std::size_t(std::max<LONG>(vertexCount, 0)), Last{{0, 0, 0}, kNone});
    slots_.assign(3 * std::size_t(std::max<LONG>(faceCount, 0)), kNone);
    sources_.clear();
    skinned_.clear();
}

void CCornerNormals::Add(Last& last, LONG vertex, const tagVertex3d& normal)
{
    // Appended first: if this throws, `last` still names its old slot.
    sources_.push_back({normal, vertex});
    last.normal = normal;
    last.slot = ULONG(sources_.size() - 1);
}

CornerColors CCornerNormals::Shade(const HeadLight& light, const std::vector<LONG>* only)
{
    const std::size_t count = skinned_.size();
    colors_.resize(std::max(colors_.size(), count));
    const CornerColors answer{colors_.data(), slots_.data()};
    // A list of a few faces lights only the normals its corners name; a
    // list of many lights them all, which costs less than finding which.
    if (!only || 3 * only->size() >= count) {
        // With 30 normals, a list of one face (3 < 30) goes on below, while ten faces reach 30 and
        // end here.
        ShadeNormals(light, skinned_.data(), colors_.data(), count);
        return answer;
    }
    litIn_.resize(std::max(litIn_.size(), count), 0);
    // Each call has its own number, so older stamps do not match it. When the number wraps to 0,
    // the stamps are cleared and counting restarts at 1, as 0 marks a normal not yet lit.
    if (++shading_ == 0) {
        std::fill(litIn_.begin(), litIn_.end(), 0);
        shading_ = 1;
    }
    const LONG faceCount = LONG(slots_.size() / 3);
    for (LONG f : *only) {
        if (f < 0 || f >= faceCount)
            continue;
        for (std::size_t k = 3 * std::size_t(f); k < 3 * std::size_t(f) + 3; ++k) {
            const ULONG slot = slots_[k];
            if (slot != kNone && litIn_[slot] != shading_) {
                colors_[slot] = ShadeNormal(light, skinned_[slot]);
                litIn_[slot] = shading_;
            }
        }
    }
    return answer;
}

} // namespace kinovane
