#include "math/KeyTransform.h"

namespace kinovane {

CMat4 ComposeKeyTransform(const float rotation[16], const float scale[3], const float translation[3]) noexcept
{
    // The two products written out without their terms of 0 and 1, the
    // same sums otherwise: Scaling(s) scales the first three rows of R, and
    // Translation(t) adds to each row its fourth element times t. Poses and
    // key edits build one for every bone at every frame.
    CMat4 result;
    for (int row = 0; row < 4; ++row) {
        const float s = row < 3 ? scale[row] : 1.0f;
        const float w = s * rotation[4 * row + 3];
        for (int column = 0; column < 3; ++column)
            result.m[4 * row + column] = s * rotation[4 * row + column] + w * translation[column];
        result.m[4 * row + 3] = w;
    }
    return result;
}

} // namespace kinovane
