// The batches in which the view hands the mesh to a renderer: screen
// vertices written three per face, two per line or one per point into one
// preallocated buffer that is drawn whenever it fills and at the end, the
// emitters that walk a mesh's faces into it, and the small colour and
// winding helpers they share with the shading and the picking.
#pragma once

#include "Kinovane_h.h"
#include "ScreenDevice.h"
#include "character/OnionSkin.h"
#include "mesh/MeshRecords.h"

#include <vector>

namespace kinovane {

struct ScreenMesh;
struct CornerColors;

// Vertices of the view's one batch: 341 triangles, 512 lines or 1024 points.
inline constexpr int kBatchVertices = 1024;

// The picking's scratch mark in a vertex record's flags.
inline constexpr USHORT kElementTemp = 0x8000;

// A face passes when (flags & mask) == value.
struct FaceFilter {
    USHORT mask;
    USHORT value;
    bool Passes(USHORT flags) const noexcept { return (flags & mask) == value; }
};
inline constexpr FaceFilter kVisibleFaces{kElementHidden, 0};
inline constexpr FaceFilter kSelectedVisibleFaces{kElementSelected | kElementHidden, kElementSelected};

// ---- colours ----
struct ColorFloats {
    float c[4];
};
// Byte k of the colour as float k in 0..1.
ColorFloats UnpackColorBytes(ULONG color) noexcept;
// The four bytes interpolated and packed back, each truncate(f x 255).
ULONG LerpColorBytes(ULONG c0, ULONG c1, float t) noexcept;
// ColorFromFloats (packing four floats, rounded) is the character model's.

// ---- winding ----
// 1 or 2 by the sign of the turn from a over b to c in screen space; 0 for
// collinear points.
int ScreenWinding(float ax, float ay, float bx, float by, float cx, float cy) noexcept;
inline int ScreenWinding(const tagVertexScreen& a, const tagVertexScreen& b, const tagVertexScreen& c) noexcept
{
    return ScreenWinding(a.x, a.y, b.x, b.y, c.x, c.y);
}
// Strictly inside: the three edge windings are equal (a point on an edge is
// outside unless the triangle is degenerate).
bool PointInTriangle(const tagVertexScreen& a, const tagVertexScreen& b, const tagVertexScreen& c, float x,
                     float y) noexcept;
// True when (vertex - eye) . faceNormal < 0.
bool IsFaceFrontFacing(const tagVornTriangle& face, const tagVertex3d& vertex, const tagVertex3d& eye) noexcept;

// ---- the batch ----
class CRenderBatch {
public:
    explicit CRenderBatch(int size = kBatchVertices);

    void SetDevice(IScreenDevice* device) noexcept { device_ = device; }
    IScreenDevice* Device() const noexcept { return device_; }

    // One triangle; the batch is drawn once it holds its size less 3 or more.
    // Inline: every corner of every pane passes here.
    void AddTriangle(const tagDeviceVertex& a, const tagDeviceVertex& b, const tagDeviceVertex& c) noexcept
    {
        tagDeviceVertex* out = vertices_.data() + count_;
        out[0] = a;
        out[1] = b;
        out[2] = c;
        count_ += 3;
        if (count_ >= int(vertices_.size()) - 3)
            FlushTriangles();
    }
    void FlushTriangles() noexcept;
    // The faces of `list` (every face when null) that pass `filter`, in
    // order, with their corner colours, drawn in the same calls as
    // AddTriangle and FlushTriangles would make, after drawing what the batch
    // holds.
    void DrawShadedFaces(const ScreenMesh& mesh, const std::vector<LONG>* list, CornerColors colors,
                         FaceFilter filter) noexcept;
    // One line; drawn when fewer than two free vertices remain.
    void AddLine(const tagDeviceVertex& a, const tagDeviceVertex& b) noexcept;
    void FlushLines() noexcept;
    // One point; drawn when the batch is full.
    void AddPoint(const tagDeviceVertex& point) noexcept;
    void FlushPoints() noexcept;

    int Pending() const noexcept { return count_; }

private:
    std::vector<tagDeviceVertex> vertices_;
    int count_ = 0;
    IScreenDevice* device_ = nullptr;
};

// What the emitters read of a face: its flags, vertices and uv. A mesh's
// face record holds 124 bytes, most of them normals and colours the
// emitters never read; the panes of a frame read these 32 instead, packed
// once a frame.
struct EmittedFace {
    USHORT flags;
    USHORT index[3];
    tagVertex2d uv[3];
};
// The emitters' part of one face; inline, as the view packs every face
// of the character once a frame, alone or as it reads the corner normals.
inline EmittedFace PackEmittedFace(const tagVornTriangle& face) noexcept
{
    return {face.flags, {face.index[0], face.index[1], face.index[2]}, {face.uv[0], face.uv[1], face.uv[2]}};
}
// The emitters' part of `count` faces into `out` (room for `count`).
void PackEmittedFaces(const tagVornTriangle* faces, LONG count, EmittedFace* out) noexcept;

// What the emitters read: the locked mesh's vertices, its faces packed, and
// its projected vertices.
struct ScreenMesh {
    const tagVornVertex* vertices = nullptr;
    LONG vertexCount = 0;
    const EmittedFace* faces = nullptr;
    LONG faceCount = 0;
    const tagVertexScreen* screen = nullptr; // one per vertex
};

// The colours of face corners: corner 3 f + c of face f has colour
// colors[entries[3 f + c]], so that corners that share a lit normal share
// its one colour.
struct CornerColors {
    const ULONG* colors = nullptr;  // 0xAARRGGBB
    const ULONG* entries = nullptr; // 3 a face
    ULONG Of(std::size_t corner) const noexcept { return colors[entries[corner]]; }
};

// A device vertex at the cached screen position of a mesh vertex.
tagDeviceVertex DeviceVertexAt(const tagVertexScreen& screen, ULONG color, float u, float v) noexcept;

// The filtered faces in one OLE colour, with their uv.
void EmitColoredTriangles(CRenderBatch& batch, const ScreenMesh& mesh, ULONG oleColor, FaceFilter filter) noexcept;
// The filtered faces with their corner colours.
void EmitShadedTriangles(CRenderBatch& batch, const ScreenMesh& mesh, CornerColors colors, FaceFilter filter) noexcept;
// The visible faces of one list, in its order, with their corner colours.
void EmitFaceListTriangles(CRenderBatch& batch, const ScreenMesh& mesh, const std::vector<LONG>& faces,
                           CornerColors colors) noexcept;
// The filtered faces seen from behind: corners 2, 1, 0 with uv (0,0), (1,0), (1,1).
void EmitBackFaceTriangles(CRenderBatch& batch, const ScreenMesh& mesh, ULONG oleColor, FaceFilter filter) noexcept;
// Vertex points: every vertex, or those of faces whose winding is
// `frontWinding` (once per such face) and those of no face; never hidden
// ones or ones behind the eye. `marks` is scratch space.
void EmitVertexPoints(CRenderBatch& batch, const ScreenMesh& mesh, ULONG oleColor, ULONG oleSelected, bool allVertices,
                      int frontWinding, std::vector<BYTE>& marks) noexcept;

} // namespace kinovane
