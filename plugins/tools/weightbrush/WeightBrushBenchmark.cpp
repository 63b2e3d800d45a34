// Measures a stroke of the weight brush as the host drives it: the plug-in
// from "Plugins", a press and release whose reach is every vertex of a grid
// of 1,000 to 60,000, writing weight 0.8 into channel 0 with the other
// weights adjusted; beside a plain loop doing the same per record (the new
// weight, the others scaled so that the four add up to one). The plain loop
// takes the reach as the view hands it to the brush, a fresh list of indices,
// and tests each index against the records before writing, as the brush
// must: those are part of a stroke, not overhead of the tool. Prints the cost
// per vertex at each size and its growth from the smallest grid to the
// largest; every figure is the median of several rounds, after one that is not
// counted, in which the stroke and the loops run in turn. Goal: the stroke within 2x of the plain loop. Not run by the
// tests.
#include "BenchmarkTiming.h"
#include "HitTestStandIn.h"
#include "PluginLibrary.h"
#include "TestHost.h"
#include "WeightBrush_h.h"
#include "WeightedGrid.h"
#include "com/EnumSnapshot.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// A host whose default mesh is the grid and that takes undo groups quietly.
class CStrokeHost final : public CTestHost {
public:
    STDMETHODIMP GetDefaultMesh(IMesh** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = mesh.CopyOut();
        return mesh ? S_OK : E_FAIL;
    }
    STDMETHODIMP BeginUndoGroup(LPCWSTR) noexcept override { return S_OK; }
    STDMETHODIMP EndUndoGroup(LONG) noexcept override { return S_OK; }
    ComPtr<IMesh> mesh;
};

// A view whose picking reaches every vertex.
class CReachAllView final : public CHitTestViewOf<> {
public:
    STDMETHODIMP HitTestVertex(SHORT, float, float, float, ULONG, IEnumIndex** out) noexcept override
    {
        return CEnumSnapshot<IEnumIndex, LONG>::Create(reach.data(), reach.size(), nullptr, out);
    }
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }
    std::vector<LONG> reach;
};

// What the stroke does to one record: weight 0.8 into slot 0, the other
// slots scaled so that the four add up to one.
inline void PaintPlain(tagVornVertex& v) noexcept
{
    const float own = v.blend0, rest = 1 - own;
    const float others = v.blend1 + (v.matrixIndex[2] ? v.blend2 : 0) + GetVertexWeight(v, 3);
    if (0.8f + others > 1 && rest != 0) {
        v.blend1 = v.blend1 * (1 - 0.8f) / rest;
        if (v.matrixIndex[2])
            v.blend2 = v.blend2 * (1 - 0.8f) / rest;
    }
    v.blend0 = 0.8f;
}

} // namespace

int main()
{
    CPluginLibrary library(L"WeightBrush.dll");
    if (!library.module) {
        std::printf("WeightBrush.dll not found in Plugins\n");
        return 1;
    }
    struct Row {
        int vertices;
        double stroke, plain, inPlace;
    };
    std::vector<Row> rows;
    for (int side : {32, 64, 128, 245}) {
        std::vector<tagVornVertex> grid = WeightedGrid(side, 0);
        const LONG count = LONG(grid.size());
        ComPtr<CStrokeHost> host;
        host.Attach(new CStrokeHost());
        CMesh::Create(host->mesh.put());
        ComPtr<CReachAllView> view;
        view.Attach(new CReachAllView());
        for (LONG v = 0; v < count; ++v)
            view->reach.push_back(v);
        ComPtr<IVisualPlugin> tool = library.ByName("{6271FDC9-F631-4d44-8FB3-F28D6E52BC00}");
        ComPtr<IPaintVertexWeights> brush;
        if (!tool || FAILED(tool.As(&brush)) || FAILED(tool->Startup(host.Get(), view.Get()))) {
            std::printf("the brush did not start\n");
            return 1;
        }
        brush->put_Channel(0);
        brush->put_Assignment(2); // the weight only, into slots that hold a bone
        brush->put_Validation(0); // Adjust Other Weights
        brush->put_Weight(0.8f);
        Row row{int(count)};
        std::vector<tagVornVertex> plain, inPlace;
        const std::vector<double> figures =
            bench::MedianNsPreparedInTurns(15, {{[&] { host->mesh->SetData(grid.data(), count, nullptr, 0, 0); },
                                                 [&] {
                                                     tool->SetStartPoint(1, 3, 0, 10, 10);
                                                     tool->SetLastPoint(1, 3, 0);
                                                 }},
                                                {[&] { plain = grid; },
                                                 [&] {
                                                     const std::vector<LONG> reach = view->reach;
                                                     for (LONG index : reach) {
                                                         if (index < 0 || index >= LONG(plain.size()))
                                                             continue;
                                                         PaintPlain(plain[size_t(index)]);
                                                     }
                                                 }},
                                                // The same work over the records in place, in order, with no
                                                // reach: shows what the list of the reach and the index test
                                                // cost.
                                                {[&] { inPlace = grid; },
                                                 [&] {
                                                     for (tagVornVertex& v : inPlace)
                                                         PaintPlain(v);
                                                 }}});
        row.stroke = figures[0];
        row.plain = figures[1];
        row.inPlace = figures[2];
        {
            CMeshLock lock(host->mesh.Get());
            if (!lock.Locked() || lock.vertexCount != count || std::fabs(lock.vertices[0].blend1 - 0.2f) > 1e-5f ||
                std::fabs(plain[0].blend1 - 0.2f) > 1e-5f || std::fabs(inPlace[0].blend1 - 0.2f) > 1e-5f) {
                std::printf("the stroke or the plain loop did not paint as expected\n");
                return 1;
            }
        }
        tool->Shutdown();
        rows.push_back(row);
    }
    std::printf("%8s %14s %14s %8s %16s %8s\n", "vertices", "brush stroke", "plain loop", "ratio", "in place, no reach",
                "ratio");
    for (const Row& r : rows)
        std::printf("%8d %11.2f ns %11.2f ns %7.2fx %13.2f ns %7.2fx  (per vertex)\n", r.vertices,
                    r.stroke / r.vertices, r.plain / r.vertices, r.stroke / r.plain, r.inPlace / r.vertices,
                    r.stroke / r.inPlace);
    const Row& small = rows.front();
    const Row& large = rows.back();
    double worst = 0;
    for (const Row& r : rows)
        worst = std::max(worst, r.stroke / r.plain);
    std::printf("brush stroke / plain loop, the largest at any size: %.2fx (goal <= 2x)\n", worst);
    std::printf("growth per vertex %d -> %d: brush stroke %.2fx (goal <= 2x), plain loop %.2fx\n", small.vertices,
                large.vertices, (large.stroke / large.vertices) / (small.stroke / small.vertices),
                (large.plain / large.vertices) / (small.plain / small.vertices));
    return 0;
}
