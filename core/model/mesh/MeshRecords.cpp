/*
 * Derives the fourth bone weight, which no field stores, and checks faces against a vertex count.
 */
#include "mesh/MeshRecords.h"

namespace kinovane {

float GetVertexWeight(const tagVornVertex& vertex, int slot) noexcept
{
    const float blends[3] = {vertex.blend0, vertex.blend1, vertex.blend2};
    if (slot >= 0 && slot < 3)
        return blends[slot];
    if (slot != 3 || vertex.matrixIndex[3] == 0)
        return 0.0f;
    // Blends 0.6, 0.3 and 0.1 with no bone in slot 1 leave 1 - 0.6 - 0.1 = 0.3.
    float rest = 1.0f;
    for (int i = 0; i < 3; ++i)
        if (vertex.matrixIndex[i] != 0)
            rest -= blends[i];
    return rest;
}

bool FacesAddress(const tagVornTriangle* faces, LONG count, LONG vertexCount) noexcept
{
    for (LONG i = 0; i < count; ++i)
        for (USHORT index : faces[i].index)
            if (LONG(index) >= vertexCount)
                return false;
    return true;
}

} // namespace kinovane
