// The batches that carry the mesh to a renderer, at a recording device: how
// faces, lines and points are cut into draw calls, which faces the filters
// let through, in which order and colours their corners go out, and the
// colour and winding helpers under them.
#include "RenderBatch.h"

#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kinovane {
namespace {

using testing::CRecordingDevice;

// A strip of `faces` triangles over faces + 2 vertices at pixel positions;
// face f uses vertices f, f + 1, f + 2 with uv (f, 0), (0, 1), (1, 1).
struct Strip {
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
    std::vector<tagVertexScreen> screen;
    mutable std::vector<EmittedFace> packed;

    explicit Strip(int faceCount)
        : vertices(std::size_t(faceCount + 2)), faces(std::size_t(faceCount)), screen(std::size_t(faceCount + 2))
    {
        for (std::size_t v = 0; v < screen.size(); ++v)
            screen[v] = {float(v), float(v % 2) * 10, 0.5f, 1};
        for (std::size_t f = 0; f < faces.size(); ++f) {
            faces[f] = {};
            faces[f].index[0] = USHORT(f), faces[f].index[1] = USHORT(f + 1), faces[f].index[2] = USHORT(f + 2);
            faces[f].uv[0] = {float(f), 0}, faces[f].uv[1] = {0, 1}, faces[f].uv[2] = {1, 1};
        }
    }
    // The faces packed as the view packs them, after any change a test made.
    ScreenMesh Mesh() const
    {
        packed.resize(faces.size());
        PackEmittedFaces(faces.data(), LONG(faces.size()), packed.data());
        return {vertices.data(), LONG(vertices.size()), packed.data(), LONG(faces.size()), screen.data()};
    }
};

class RenderBatches : public ::testing::Test {
protected:
    RenderBatches() { device_.Attach(new CRecordingDevice()); }
    ComPtr<CRecordingDevice> device_;
};

std::vector<int> CallSizes(const CRecordingDevice& device, const char* name)
{
    std::vector<int> sizes;
    for (const testing::DeviceCall* call : device.Draws(name))
        sizes.push_back(int(call->vertices.size()));
    return sizes;
}

TEST_F(RenderBatches, FacesLinesAndPointsAreCutIntoFullBatchesAndTheRest)
{
    struct Case {
        int faces;
        int batchSize;
        std::vector<int> calls;
    };
    // Faces in one colour and faces with their corner colours go out in
    // the same cuts.
    const ULONG black = 0xFF000000;
    const std::vector<ULONG> entries(3 * 683, 0);
    const CornerColors corners{&black, entries.data()};
    for (const Case& c : {Case{1, kBatchVertices, {3}}, Case{340, kBatchVertices, {1020}},
                          Case{341, kBatchVertices, {1023}}, Case{342, kBatchVertices, {1023, 3}},
                          Case{683, kBatchVertices, {1023, 1023, 3}}, Case{5, 8, {6, 6, 3}}, Case{4, 7, {6, 6}}})
        for (bool shaded : {false, true}) {
            device_->calls.clear();
            Strip strip(c.faces);
            CRenderBatch batch(c.batchSize);
            batch.SetDevice(device_.Get());
            if (shaded)
                EmitShadedTriangles(batch, strip.Mesh(), corners, kVisibleFaces);
            else
                EmitColoredTriangles(batch, strip.Mesh(), 0x00FF0000, kVisibleFaces);
            EXPECT_EQ(CallSizes(*device_.Get(), "DrawTriangles"), c.calls)
                << c.faces << " faces, batch of " << c.batchSize << (shaded ? ", shaded" : ", one colour");
        }
    device_->calls.clear();
    CRenderBatch batch;
    batch.SetDevice(device_.Get());
    const tagDeviceVertex v{};
    for (int i = 0; i < 513; ++i)
        batch.AddLine(v, v);
    batch.FlushLines();
    for (int i = 0; i < 1025; ++i)
        batch.AddPoint(v);
    batch.FlushPoints();
    batch.FlushPoints();
    EXPECT_EQ(CallSizes(*device_.Get(), "DrawLines"), (std::vector<int>{1024, 2}));
    EXPECT_EQ(CallSizes(*device_.Get(), "DrawPoints"), (std::vector<int>{1024, 1})) << "an empty batch draws nothing";
}

TEST_F(RenderBatches, FiltersPickVisibleOrSelectedFacesAndColoursAreSwappedForTheDevice)
{
    Strip strip(5);
    strip.faces[1].flags = kElementHidden;
    strip.faces[2].flags = kElementSelected;
    strip.faces[3].flags = kElementSelected | kElementHidden;
    // Face 4 is selected and not hidden itself; its corner 6 is a hidden
    // vertex, which leaves the face drawn.
    strip.faces[4].flags = kElementSelected;
    strip.vertices[6].flags = kElementHidden;
    struct Case {
        FaceFilter filter;
        std::vector<float> firstU; // the u of each face's first corner: its index
    };
    for (const Case& c : {Case{kVisibleFaces, {0, 2, 4}}, Case{kSelectedVisibleFaces, {2, 4}}}) {
        device_->calls.clear();
        CRenderBatch batch;
        batch.SetDevice(device_.Get());
        EmitColoredTriangles(batch, strip.Mesh(), 0x80332211, c.filter);
        const auto drawn = device_->Vertices("DrawTriangles");
        ASSERT_EQ(drawn.size(), 3 * c.firstU.size());
        for (std::size_t f = 0; f < c.firstU.size(); ++f) {
            EXPECT_EQ(drawn[3 * f].u, c.firstU[f]);
            EXPECT_EQ(drawn[3 * f].color, 0x80112233u) << "red and blue swapped, alpha kept";
            EXPECT_EQ(drawn[3 * f + 2].x, strip.screen[std::size_t(c.firstU[f]) + 2].x);
        }
    }
}

TEST_F(RenderBatches, EveryFaceEmitterLeavesOutHiddenFacesButNotFacesOverAHiddenVertex)
{
    // Faces 0..4 over vertices 0..6: face 1 is hidden, vertex 5 (a corner of
    // faces 3 and 4) too. Every way the view draws faces leaves out face 1
    // alone: a hidden vertex loses only its mark.
    Strip strip(5);
    strip.faces[1].flags = kElementHidden;
    strip.vertices[5].flags = kElementHidden;
    const ULONG black = 0xFF000000;
    const std::vector<ULONG> entries(15, 0);
    const CornerColors corners{&black, entries.data()};
    const std::vector<LONG> list{4, 3, 2, 1, 0};
    struct Case {
        const char* emitter;
        std::function<void(CRenderBatch&)> emit;
        int firstCorner; // the corner drawn first: 0 in order, 2 reversed
    };
    const Case cases[] = {
        {"colored", [&](CRenderBatch& b) { EmitColoredTriangles(b, strip.Mesh(), 0, kVisibleFaces); }, 0},
        {"shaded", [&](CRenderBatch& b) { EmitShadedTriangles(b, strip.Mesh(), corners, kVisibleFaces); }, 0},
        {"back faces", [&](CRenderBatch& b) { EmitBackFaceTriangles(b, strip.Mesh(), 0, kVisibleFaces); }, 2},
        {"material list", [&](CRenderBatch& b) { EmitFaceListTriangles(b, strip.Mesh(), list, corners); }, 0},
    };
    for (const Case& c : cases) {
        device_->calls.clear();
        CRenderBatch batch;
        batch.SetDevice(device_.Get());
        c.emit(batch);
        std::vector<float> faces; // face f starts at vertex f: its corner 0's x is f
        const auto drawn = device_->Vertices("DrawTriangles");
        for (std::size_t i = 0; i < drawn.size(); i += 3)
            faces.push_back(drawn[i].x - float(c.firstCorner));
        std::sort(faces.begin(), faces.end());
        EXPECT_EQ(faces, (std::vector<float>{0, 2, 3, 4})) << c.emitter;
    }
}

TEST_F(RenderBatches, BackFacesGoOutReversedWithFixedUvAndShadedFacesWithTheirCornerColours)
{
    Strip strip(2);
    CRenderBatch batch;
    batch.SetDevice(device_.Get());
    EmitBackFaceTriangles(batch, strip.Mesh(), 0x00FFFFFF, kVisibleFaces);
    // Corners that name one entry share its colour.
    const ULONG colors[4] = {1, 2, 3, 4};
    const ULONG entries[6] = {0, 1, 2, 2, 1, 3};
    const CornerColors corners{colors, entries};
    EmitShadedTriangles(batch, strip.Mesh(), corners, kVisibleFaces);
    EmitFaceListTriangles(batch, strip.Mesh(), {1}, corners);
    const auto draws = device_->Draws("DrawTriangles");
    ASSERT_EQ(draws.size(), 3u);
    const auto& back = draws[0]->vertices;
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[0].x, strip.screen[2].x); // face 0: corners 2, 1, 0
    EXPECT_EQ(back[2].x, strip.screen[0].x);
    EXPECT_EQ(back[3].x, strip.screen[3].x); // face 1: corners 3, 2, 1
    EXPECT_EQ(back[5].x, strip.screen[1].x);
    const float uv[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(back[std::size_t(c)].u, uv[c][0]);
        EXPECT_EQ(back[std::size_t(c)].v, uv[c][1]);
    }
    std::vector<ULONG> shaded;
    for (const tagDeviceVertex& v : draws[1]->vertices)
        shaded.push_back(v.color);
    EXPECT_EQ(shaded, (std::vector<ULONG>{1, 2, 3, 3, 2, 4}));
    ASSERT_EQ(draws[2]->vertices.size(), 3u);
    EXPECT_EQ(draws[2]->vertices[2].color, 4u) << "a list's face keeps its own corner colours";
}

TEST_F(RenderBatches, VertexPointsFollowTheFrontFacesAndSkipHiddenAndBehindTheEye)
{
    // Two faces over four vertices and one vertex of no face: face 0 winds
    // 1 on the screen, face 1 the other way.
    std::vector<tagVornVertex> vertices(6);
    vertices[1].flags = kElementSelected;
    vertices[5].flags = kElementHidden;
    std::vector<tagVertexScreen> screen = {{0, 0, 0, 1},   {10, 0, 0, 1}, {0, 10, 0, 1},
                                           {10, 10, 0, 1}, {5, 5, 0, -1}, {7, 7, 0, 1}};
    std::vector<tagVornTriangle> faces(2);
    faces[0] = {}, faces[1] = {};
    faces[0].index[0] = 0, faces[0].index[1] = 1, faces[0].index[2] = 2;
    faces[1].index[0] = 1, faces[1].index[1] = 2, faces[1].index[2] = 3;
    ASSERT_NE(ScreenWinding(screen[0], screen[1], screen[2]), ScreenWinding(screen[1], screen[2], screen[3]));
    const int front = ScreenWinding(screen[0], screen[1], screen[2]);
    std::vector<EmittedFace> packed(faces.size());
    PackEmittedFaces(faces.data(), 2, packed.data());
    const ScreenMesh mesh{vertices.data(), 6, packed.data(), 2, screen.data()};
    std::vector<BYTE> marks;
    struct Case {
        bool all;
        std::vector<float> xs;
    };
    // Vertex 4 is behind the eye and vertex 5 hidden: neither is ever drawn.
    for (const Case& c : {Case{false, {0, 10, 0}}, Case{true, {0, 10, 0, 10}}}) {
        device_->calls.clear();
        CRenderBatch batch;
        batch.SetDevice(device_.Get());
        EmitVertexPoints(batch, mesh, 0x000000FF, 0x00FF0000, c.all, front, marks);
        std::vector<float> xs;
        for (const tagDeviceVertex& v : device_->Vertices("DrawPoints")) {
            xs.push_back(v.x);
            EXPECT_EQ(v.color, v.x == 10 && v.y == 0 ? 0x000000FFu : 0x00FF0000u) << "selected in its colour";
        }
        EXPECT_EQ(xs, c.xs) << (c.all ? "all vertices" : "front faces only");
    }
}

TEST(RenderHelpers, WindingPointInTriangleAndColours)
{
    const tagVertexScreen a{0, 0, 0, 1}, b{10, 0, 0, 1}, c{0, 10, 0, 1}, d{20, 0, 0, 1};
    EXPECT_EQ(ScreenWinding(a, b, c), 1);
    EXPECT_EQ(ScreenWinding(a, c, b), 2);
    EXPECT_EQ(ScreenWinding(a, b, d), 0) << "collinear points wind neither way";
    EXPECT_TRUE(PointInTriangle(a, b, c, 2, 2));
    EXPECT_TRUE(PointInTriangle(a, c, b, 2, 2)) << "either winding";
    EXPECT_FALSE(PointInTriangle(a, b, c, 5, 0)) << "a point on an edge";
    EXPECT_FALSE(PointInTriangle(a, b, c, 8, 8));

    tagVornTriangle face{};
    face.faceNormal = {0, 0, -1};
    EXPECT_TRUE(IsFaceFrontFacing(face, {0, 0, 5}, {0, 0, 0}));
    EXPECT_FALSE(IsFaceFrontFacing(face, {0, 0, -5}, {0, 0, 0}));

    EXPECT_EQ(ColorFromFloats(0.75f, 0.75f, 0.75f, 0.75f), 0xBFBFBFBFu) << "0.75 x 255 rounds to 191";
    EXPECT_EQ(ColorFromFloats(1, 0, 0.5f, 0), 0x008000FFu);
    EXPECT_EQ(LerpColorBytes(0xFF0000FF, 0xFFFF0000, 0.5f), 0xFF7F007Fu) << "bytes truncate";
    const ColorFloats f = UnpackColorBytes(0x00FF3300);
    EXPECT_FLOAT_EQ(f.c[1], 0.2f);
    EXPECT_FLOAT_EQ(f.c[2], 1.0f);
}

} // namespace
} // namespace kinovane
