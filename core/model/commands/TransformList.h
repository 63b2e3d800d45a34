// A bone transform list: one matrix per possible bone ID with the marks of
// the IDs in use, every entry the identity until a skeleton fills it. Entry
// 0 stands for the missing parent of top bones. Lives on the stack of one
// command; no allocation per bone.
#pragma once

#include "math/Math3d.h"

namespace kinovane {

struct CTransformList {
    static constexpr LONG kSize = 256;

    CMat4 entries[kSize];
    ULONG used[kSize] = {};

    const CMat4& operator[](BYTE id) const noexcept { return entries[id]; }
    CMat4& operator[](BYTE id) noexcept { return entries[id]; }
};

} // namespace kinovane
