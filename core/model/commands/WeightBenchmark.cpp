// Measures the weight work on grids of 1,000 to 60,000 vertices: the
// highlights one paint of the view computes, a live weight step over every
// vertex (what a brush stroke or a drag on the gradient bar writes), each
// beside a plain loop over the same records, and Reduce Face Count on a flat
// grid beside one copy of the mesh's records. Prints the cost per vertex at
// each size and its growth from the smallest grid to the largest. Every
// figure is the median of several runs after one that is not counted.
// Goals: highlights and the weight step within 2x of the plain loop; growth
// per vertex within 2x for all three. Not run by the tests.
#include "BenchmarkTiming.h"
#include "TestHost.h"
#include "WeightedGrid.h"
#include "com/ComPtr.h"
#include "commands/MeshCleanup.h"
#include "commands/WeightAssignment.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace kinovane;

namespace {

// A host that takes undo groups and mesh updates without recording them.
class CQuietHost final : public testing::CTestHost {
public:
    STDMETHODIMP BeginUndoGroup(LPCWSTR) noexcept override { return S_OK; }
    STDMETHODIMP EndUndoGroup(LONG) noexcept override { return S_OK; }
    STDMETHODIMP UpdateMesh(IMesh*, ULONG) noexcept override { return S_OK; }
};

// side x side selected vertices, each with two bones; two faces a cell.
void MakeGrid(int side, std::vector<tagVornVertex>& vertices, std::vector<tagVornTriangle>& faces)
{
    vertices = WeightedGrid(side, kElementSelected);
    faces.clear();
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const USHORT a = USHORT(y * side + x), b = USHORT(a + side), c = USHORT(a + 1), d = USHORT(b + 1);
            const USHORT cells[2][3] = {{a, b, c}, {c, b, d}};
            for (const auto& corners : cells) {
                tagVornTriangle face;
                InitTriangleRecord(face);
                std::copy(corners, corners + 3, face.index);
                face.faceNormal = {0, 0, 1};
                faces.push_back(face);
            }
        }
}

struct Row {
    int vertices;
    double highlights, highlightsPlain, step, stepPlain, reduce, copy;
};

} // namespace

int main()
{
    std::vector<Row> rows;
    for (int side : {32, 64, 128, 245}) {
        std::vector<tagVornVertex> vertices;
        std::vector<tagVornTriangle> faces;
        MakeGrid(side, vertices, faces);
        const LONG count = LONG(vertices.size());
        Row row{int(count)};
        // Channel 0 with a lower bound every vertex passes: the bound test is
        // part of the work of both loops.
        WeightTarget target;
        target.channel = 0;
        target.bounds.useMore = true;
        target.bounds.more = 0.25f;
        std::vector<USHORT> highlighted;
        volatile float sink = 0;
        row.highlights = bench::MedianNsPrepared(
            15, [] {}, [&] { highlighted = HighlightedVertices(vertices.data(), count, target); });
        row.highlightsPlain = bench::MedianNsPrepared(
            15, [] {},
            [&] {
                std::vector<USHORT> plain;
                for (LONG v = 0; v < count; ++v) {
                    const tagVornVertex& vertex = vertices[size_t(v)];
                    if ((vertex.flags & kElementSelected) && vertex.matrixIndex[0] && vertex.blend0 >= 0.25f)
                        plain.push_back(USHORT(v));
                }
                sink = sink + float(plain.size());
            });
        const WeightSnapshot start = TakeWeightSnapshot(vertices.data(), count);
        WeightSnapshot snapshot = start;
        row.step = bench::MedianNsPrepared(
            15, [] {},
            [&] { ApplyDraggedWeight(vertices.data(), count, start, snapshot, highlighted, target, 0.3f, true); });
        row.stepPlain = bench::MedianNsPrepared(
            15, [] {},
            [&] {
                // What a stroke does to each record it moves: the new weight in
                // slot 0, the other slots scaled from their start so that the
                // four add up to one, kept in the snapshot and the record.
                for (USHORT v : highlighted) {
                    const std::array<float, 4>& w = start[v];
                    const float others = w[1] + w[2] + w[3];
                    std::array<float, 4>& p = snapshot[v];
                    p[0] = 0.3f;
                    for (int i = 1; i < 4; ++i)
                        p[size_t(i)] = others > 0 ? w[size_t(i)] * 0.7f / others : 0.0f;
                    vertices[v].blend0 = p[0];
                    vertices[v].blend1 = p[1];
                    vertices[v].blend2 = p[2];
                }
            });

        ComPtr<IMesh> mesh;
        CMesh::Create(mesh.put());
        ComPtr<CQuietHost> host;
        host.Attach(new CQuietHost());
        std::vector<tagVornVertex> flat = vertices;
        for (tagVornVertex& v : flat)
            v.flags = 0;
        row.reduce = bench::MedianNsPrepared(
            5, [&] { mesh->SetData(flat.data(), count, faces.data(), LONG(faces.size()), 0); },
            [&] {
                LONG removedFaces = 0, removedVertices = 0;
                ReduceFaceCount(host.Get(), mesh.Get(), 15, &removedFaces, &removedVertices);
            });
        std::vector<BYTE> copy(vertices.size() * sizeof(tagVornVertex) + faces.size() * sizeof(tagVornTriangle));
        row.copy = bench::MedianNsPrepared(
            15, [] {},
            [&] {
                std::memcpy(copy.data(), flat.data(), flat.size() * sizeof(tagVornVertex));
                std::memcpy(copy.data() + flat.size() * sizeof(tagVornVertex), faces.data(),
                            faces.size() * sizeof(tagVornTriangle));
            });
        rows.push_back(row);
    }
    std::printf("%8s %14s %14s %14s %14s %14s %14s\n", "vertices", "highlights", "plain loop", "weight step",
                "plain loop", "reduce faces", "one copy");
    for (const Row& r : rows) {
        const double n = r.vertices;
        std::printf("%8d %11.2f ns %11.2f ns %11.2f ns %11.2f ns %11.2f ns %11.2f ns   (per vertex)\n", r.vertices,
                    r.highlights / n, r.highlightsPlain / n, r.step / n, r.stepPlain / n, r.reduce / n, r.copy / n);
    }
    const Row& small = rows.front();
    const Row& large = rows.back();
    const auto growth = [&](double Row::*field) {
        return (large.*field / large.vertices) / (small.*field / small.vertices);
    };
    std::printf("highlights / plain loop at %d: %.2fx (goal <= 2x); weight step / plain loop: %.2fx (goal <= 2x)\n",
                large.vertices, large.highlights / large.highlightsPlain, large.step / large.stepPlain);
    std::printf("growth per vertex %d -> %d: highlights %.2fx, weight step %.2fx, reduce faces %.2fx (goal <= 2x)\n",
                small.vertices, large.vertices, growth(&Row::highlights), growth(&Row::step), growth(&Row::reduce));
    return 0;
}
