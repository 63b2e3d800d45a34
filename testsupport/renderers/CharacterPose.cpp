/*
 * Computes where the fixture character's mesh and bones land on screen at one frame. For each bone
 * it builds a matrix from rest to posed position, blends every vertex between two of these, and
 * fits the result and the joints into the window with one common scale. The output is device
 * vertices for triangles and lines, plus the centre of each face as a pixel a test can look at.
 */
#include "CharacterPose.h"

#include "CharacterFixture.h"
#include "anim/WorldTransform.h"

#include <algorithm>
#include <map>

namespace kinovane::testing {

namespace {

// Treats the point as a row vector, with the translation in elements 12 to 14. With no rotation
// and m[12] = 5, the point (1, 2, 3) becomes (6, 2, 3).
CVec3 Transform(const tagVertex3d& p, const CMat4& m)
{
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// Face colours: the skin material's diffuse colour and a cloth blue.
constexpr std::uint32_t kFaceColors[2] = {0xFF996633u, 0xFF3060C0u};

} // namespace

PosedCharacter PoseFixtureCharacter(int frame, int width, int height)
{
    PosedCharacter posed;
    OwnedCharacter owned;
    const FilledCharacter made = Fill(owned.Get());

    // Skinning matrices by bone ID: from the rest pose to the posed one.
    std::map<BYTE, CMat4> skin;
    // Filled in the order of the loop below, hips, spine, head; the bone lines at the end join
    // neighbours in this list, so the order matters.
    std::vector<CVec3> joints;
    for (IBone* bone : {made.hips.Get(), made.spine.Get(), made.head.Get()}) {
        BYTE id = 0;
        bone->get_ID(&id);
        const ComPtr<IUserObject> object = UserObjectOf(bone);
        CMat4 rest = GetWorldTransform(object.Get());
        const CMat4 pose = GetAnimatedWorldTransform(object.Get(), made.walk.Get(), frame);
        // The inverse takes a vertex from its rest position into the bone's own space, and the
        // pose then carries it to where the bone is at this frame.
        CMat4 matrix = rest.GetInverse();
        matrix.Multiply(pose);
        skin[id] = matrix;
        joints.push_back({pose.m[12], pose.m[13], pose.m[14]});
    }

    ComPtr<IMesh> mesh;
    owned.Get()->GetDefaultMesh(mesh.put());
    CMeshLock lock(mesh.Get());
    std::vector<CVec3> points;
    for (LONG i = 0; i < lock.vertexCount; ++i) {
        const tagVornVertex& v = lock.vertices[i];
        const tagVertex3d p{v.x, v.y, v.z};
        // The vertex's matrix indices are looked up as bone IDs, not as positions in the loop. The
        // map would add a default matrix for an unknown ID, so the three bones must cover all IDs
        // the mesh uses.
        const CVec3 a = Transform(p, skin[v.matrixIndex[0]]), b = Transform(p, skin[v.matrixIndex[1]]);
        // The weight of the first bone; the second gets the rest. With w = 0.75, positions 4 and 8
        // blend to 5.
        const float w = v.blend0;
        points.push_back({a.x * w + b.x * (1 - w), a.y * w + b.y * (1 - w), a.z * w + b.z * (1 - w)});
    }

    // Fit the mesh and the joints into the window with a margin.
    std::vector<CVec3> all = points;
    all.insert(all.end(), joints.begin(), joints.end());
    // The list cannot be empty here, since the three joints are in it even if the mesh has no
    // vertices.
    float minX = all[0].x, maxX = minX, minY = all[0].y, maxY = minY;
    for (const CVec3& p : all)
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    const float margin = 40.0f;
    // The smaller scale wins, so the figure fits both ways undistorted. In a 320 by 240 window,
    // 240 by 160 pixels remain inside the margins; a figure 2 wide and 4 high gives min(120, 40) =
    // 40. The lower bound on the extent avoids a division by zero for a flat figure.
    const float scale = std::min((float(width) - 2 * margin) / std::max(maxX - minX, 1e-3f),
                                 (float(height) - 2 * margin) / std::max(maxY - minY, 1e-3f));
    // Screen y grows downwards, so height is subtracted: the lowest point lands 40 pixels above
    // the bottom edge.
    auto screen = [&](const CVec3& p, std::uint32_t color) {
        return tagDeviceVertex{margin + (p.x - minX) * scale,
                               float(height) - margin - (p.y - minY) * scale,
                               0.5f,
                               1.0f,
                               color,
                               0.0f,
                               0.0f};
    };
    // Stops at two faces because the colours and centroids have two entries each.
    for (LONG f = 0; f < lock.faceCount && f < 2; ++f) {
        const tagVornTriangle& face = lock.faces[f];
        tagDeviceVertex corners[3];
        for (int c = 0; c < 3; ++c)
            corners[c] = screen(points[face.index[c]], kFaceColors[f]);
        // Each face is added once in either winding, so it shows whichever side a renderer culls.
        for (int c : {0, 1, 2, 0, 2, 1})
            posed.triangles.push_back(corners[c]);
        posed.centroids[f] = {LONG((corners[0].x + corners[1].x + corners[2].x) / 3),
                              LONG((corners[0].y + corners[1].y + corners[2].y) / 3)};
    }
    for (std::size_t j = 1; j < joints.size(); ++j) {
        posed.bones.push_back(screen(joints[j - 1], 0xFFFFFFFFu));
        posed.bones.push_back(screen(joints[j], 0xFFFFFFFFu));
    }
    return posed;
}

} // namespace kinovane::testing
