/*
 * Turns a mesh's packed faces and projected vertices into draw calls. The emitters pick faces by
 * their flags and put corners with colour and uv into the batch's buffer, which is drawn when it
 * fills and flushed once more when an emitter ends. Triangles, lines and points share that one
 * buffer and its count, so one kind must be flushed before another is added. The colour, winding
 * and facing helpers at the top keep no state.
 */
#include "RenderBatch.h"

#include "GridLines.h"

namespace kinovane {

// Byte 0 is the lowest one. For 0x00FF3300, c[1] is 0x33 = 51, giving 51 / 255 = 0.2, and c[2] is
// 1.
ColorFloats UnpackColorBytes(ULONG color) noexcept
{
    ColorFloats out{};
    for (int k = 0; k < 4; ++k)
        out.c[k] = float((color >> (8 * k)) & 0xFF) / 255.0f;
    return out;
}

ULONG LerpColorBytes(ULONG c0, ULONG c1, float t) noexcept
{
    const ColorFloats a = UnpackColorBytes(c0), b = UnpackColorBytes(c1);
    ULONG out = 0;
    for (int k = 0; k < 4; ++k) {
        // Halfway between bytes 255 and 0, f x 255 is 127.5 and is cut to 127 (0x7F). This expects
        // t in 0..1, as the mask keeps the low eight bits and does not clamp.
        const float f = a.c[k] + (b.c[k] - a.c[k]) * t;
        out |= (ULONG(f * 255.0f) & 0xFF) << (8 * k);
    }
    return out;
}

int ScreenWinding(float ax, float ay, float bx, float by, float cx, float cy) noexcept
{
    // These are the two halves of a cross product, compared instead of subtracted. For (0, 0),
    // (10, 0), (0, 10) they are 100 and 0, so the result is 1; swapping the last two points gives
    // 0 and 100, so 2.
    const float s1 = (cy - ay) * (bx - ax);
    const float s2 = (by - ay) * (cx - ax);
    return s1 > s2 ? 1 : s1 < s2 ? 2 : 0;
}

bool PointInTriangle(const tagVertexScreen& a, const tagVertexScreen& b, const tagVertexScreen& c, float x,
                     float y) noexcept
{
    // The point is tested against the edges in one direction round the triangle, so inside it lies
    // on the same side of all three, whichever way the corners wind. On the edge from a to b, w0
    // is 0 while the others are not.
    const int w0 = ScreenWinding(a.x, a.y, b.x, b.y, x, y);
    const int w1 = ScreenWinding(b.x, b.y, c.x, c.y, x, y);
    const int w2 = ScreenWinding(c.x, c.y, a.x, a.y, x, y);
    return w0 == w1 && w1 == w2;
}

// Any vertex of the face will do, since all points of its plane give the same dot product. Only
// the sign counts, so the normal needs no unit length; a face seen edge-on gives 0 and is not
// front facing.
bool IsFaceFrontFacing(const tagVornTriangle& face, const tagVertex3d& vertex, const tagVertex3d& eye) noexcept
{
    const float dx = vertex.x - eye.x, dy = vertex.y - eye.y, dz = vertex.z - eye.z;
    return dx * face.faceNormal.x + dy * face.faceNormal.y + dz * face.faceNormal.z < 0;
}

// ---- the batch ----

CRenderBatch::CRenderBatch(int size) : vertices_(std::size_t(size < 4 ? 4 : size)) {}

// The count is reset even without a device, so undrawn vertices are dropped and the buffer cannot
// overrun.
void CRenderBatch::FlushTriangles() noexcept
{
    if (count_ > 0 && device_)
        device_->DrawTriangles(vertices_.data(), count_);
    count_ = 0;
}

// Flushing after the write leaves room for two vertices at the next call, so no check is needed on
// entry. With 1024 vertices, the 512th line fills the buffer and draws it.
void CRenderBatch::AddLine(const tagDeviceVertex& a, const tagDeviceVertex& b) noexcept
{
    vertices_[std::size_t(count_)] = a;
    vertices_[std::size_t(count_ + 1)] = b;
    count_ += 2;
    if (int(vertices_.size()) - count_ < 2)
        FlushLines();
}

void CRenderBatch::FlushLines() noexcept
{
    if (count_ > 0 && device_)
        device_->DrawLines(vertices_.data(), count_);
    count_ = 0;
}

void CRenderBatch::AddPoint(const tagDeviceVertex& point) noexcept
{
    vertices_[std::size_t(count_++)] = point;
    if (count_ >= int(vertices_.size()))
        FlushPoints();
}

void CRenderBatch::FlushPoints() noexcept
{
    if (count_ > 0 && device_)
        device_->DrawPoints(vertices_.data(), count_);
    count_ = 0;
}

// ---- emitters ----

tagDeviceVertex DeviceVertexAt(const tagVertexScreen& screen, ULONG color, float u, float v) noexcept
{
    return {screen.x, screen.y, screen.z, screen.rhw, color, u, v};
}

namespace {

// Reads the screen vertices without a check, so callers must have passed the face through Emitted
// first.
void EmitFace(CRenderBatch& batch, const ScreenMesh& mesh, const EmittedFace& face, ULONG c0, ULONG c1,
              ULONG c2) noexcept
{
    batch.AddTriangle(DeviceVertexAt(mesh.screen[face.index[0]], c0, face.uv[0].x, face.uv[0].y),
                      DeviceVertexAt(mesh.screen[face.index[1]], c1, face.uv[1].x, face.uv[1].y),
                      DeviceVertexAt(mesh.screen[face.index[2]], c2, face.uv[2].x, face.uv[2].y));
}

// The indices are unsigned, so only the upper bound needs a test. It also guards the screen array,
// which holds one entry per vertex.
bool IndicesInRange(const ScreenMesh& mesh, const EmittedFace& face) noexcept
{
    return face.index[0] < mesh.vertexCount && face.index[1] < mesh.vertexCount && face.index[2] < mesh.vertexCount;
}

// A face's own hidden flag decides whether it is drawn; a hidden vertex only
// loses its mark, so the faces over it stay in view.
bool Emitted(const ScreenMesh& mesh, const EmittedFace& face, FaceFilter filter) noexcept
{
    return filter.Passes(face.flags) && IndicesInRange(mesh, face);
}

// Face f's corners with their colours into out[0..2], field by field.
void WriteShadedFace(const ScreenMesh& mesh, std::size_t f, CornerColors colors, tagDeviceVertex* out) noexcept
{
    const EmittedFace& face = mesh.faces[f];
    // With entries {0, 1, 2, 2, 1, 3}, face 1 starts at entry 3 and its corners take colours 2, 1
    // and 3 of the table.
    const ULONG* entries = colors.entries + 3 * f;
    for (std::size_t c = 0; c < 3; ++c) {
        const tagVertexScreen& s = mesh.screen[face.index[c]];
        out[c] = {s.x, s.y, s.z, s.rhw, colors.colors[entries[c]], face.uv[c].x, face.uv[c].y};
    }
}

} // namespace

void PackEmittedFaces(const tagVornTriangle* faces, LONG count, EmittedFace* out) noexcept
{
    for (LONG f = 0; f < count; ++f)
        out[f] = PackEmittedFace(faces[f]);
}

void EmitColoredTriangles(CRenderBatch& batch, const ScreenMesh& mesh, ULONG oleColor, FaceFilter filter) noexcept
{
    const ULONG color = DeviceColor(oleColor);
    for (LONG f = 0; f < mesh.faceCount; ++f)
        if (Emitted(mesh, mesh.faces[f], filter))
            EmitFace(batch, mesh, mesh.faces[f], color, color, color);
    // Draws what is left over: 342 faces in a batch of 1024 go out as 1023 vertices during the
    // loop and 3 here.
    batch.FlushTriangles();
}

void CRenderBatch::DrawShadedFaces(const ScreenMesh& mesh, const std::vector<LONG>* list, CornerColors colors,
                                   FaceFilter filter) noexcept
{
    // Each face's corners go straight into the batch's vertices, a draw's
    // worth at a time, so that they stay in the processor's cache.
    FlushTriangles();
    // AddTriangle draws once the batch holds its size less 3.
    const int per = (int(vertices_.size()) - 1) / 3;
    // Faces written since the last draw. It stays below per, and 3 x per is at most the size less
    // 1, so the next face fits: a size of 8 gives per 2 and draws of 6 vertices. The smallest
    // size, 4, still gives 1.
    int held = 0;
    const auto add = [&](LONG f) {
        WriteShadedFace(mesh, std::size_t(f), colors, vertices_.data() + 3 * held);
        if (++held == per) {
            // The corners were written past count_, so it must be set before the flush, which
            // would otherwise find an empty batch and draw nothing.
            count_ = 3 * held;
            FlushTriangles();
            held = 0;
        }
    };
    if (list) {
        // The list's face numbers are checked before they index the mesh; those out of range are
        // skipped, and a repeated one is drawn again.
        for (LONG f : *list)
            if (f >= 0 && f < mesh.faceCount && Emitted(mesh, mesh.faces[f], filter))
                add(f);
    } else {
        for (LONG f = 0; f < mesh.faceCount; ++f)
            if (Emitted(mesh, mesh.faces[f], filter))
                add(f);
    }
    count_ = 3 * held;
    FlushTriangles();
}

void EmitShadedTriangles(CRenderBatch& batch, const ScreenMesh& mesh, CornerColors colors, FaceFilter filter) noexcept
{
    batch.DrawShadedFaces(mesh, nullptr, colors, filter);
}

void EmitFaceListTriangles(CRenderBatch& batch, const ScreenMesh& mesh, const std::vector<LONG>& faces,
                           CornerColors colors) noexcept
{
    batch.DrawShadedFaces(mesh, &faces, colors, kVisibleFaces);
}

void EmitBackFaceTriangles(CRenderBatch& batch, const ScreenMesh& mesh, ULONG oleColor, FaceFilter filter) noexcept
{
    const ULONG color = DeviceColor(oleColor);
    for (LONG f = 0; f < mesh.faceCount; ++f) {
        const EmittedFace& face = mesh.faces[f];
        if (!Emitted(mesh, face, filter))
            continue;
        // Taking the corners backwards flips the winding on the screen. The uv is fixed by
        // position, so the face's own uv is not used.
        batch.AddTriangle(DeviceVertexAt(mesh.screen[face.index[2]], color, 0, 0),
                          DeviceVertexAt(mesh.screen[face.index[1]], color, 1, 0),
                          DeviceVertexAt(mesh.screen[face.index[0]], color, 1, 1));
    }
    batch.FlushTriangles();
}

void EmitVertexPoints(CRenderBatch& batch, const ScreenMesh& mesh, ULONG oleColor, ULONG oleSelected, bool allVertices,
                      int frontWinding, std::vector<BYTE>& marks) noexcept
{
    const ULONG normal = DeviceColor(oleColor), selected = DeviceColor(oleSelected);
    const auto point = [&](LONG v) {
        const tagVornVertex& vertex = mesh.vertices[v];
        const tagVertexScreen& s = mesh.screen[v];
        // The negated comparison turns away a NaN as well as zero and negative values.
        if ((vertex.flags & kElementHidden) || !(s.rhw > 0))
            return;
        batch.AddPoint(DeviceVertexAt(s, (vertex.flags & kElementSelected) ? selected : normal, 0, 0));
    };
    if (allVertices) {
        for (LONG v = 0; v < mesh.vertexCount; ++v)
            point(v);
    } else {
        try {
            // Clears marks left by an earlier call. Allocation may throw, which must not leave a
            // noexcept function, so on failure it returns without adding points.
            marks.assign(std::size_t(mesh.vertexCount), 0);
        } catch (...) {
            return;
        }
        for (LONG f = 0; f < mesh.faceCount; ++f) {
            const EmittedFace& face = mesh.faces[f];
            if (!IndicesInRange(mesh, face))
                continue;
            const bool front = ScreenWinding(mesh.screen[face.index[0]], mesh.screen[face.index[1]],
                                             mesh.screen[face.index[2]]) == frontWinding;
            for (USHORT index : face.index) {
                // Marked for back faces too, so the last loop adds only vertices that no face
                // uses. A vertex seen only from behind is thus left out, while one shared by two
                // front faces is added twice.
                marks[index] = 1;
                if (front)
                    point(index);
            }
        }
        for (LONG v = 0; v < mesh.vertexCount; ++v)
            if (!marks[std::size_t(v)])
                point(v);
    }
    batch.FlushPoints();
}

} // namespace kinovane
