// Measures a stroke of the weight brush as the host drives it: the plug-in
// from "Plugins", a press and release whose reach is every vertex of a grid
// of 1,000 to 60,000, writing weight 0.8 into channel 0 with the other
// weights adjusted; beside a plain loop doing the same per record (the new
// weight, the others scaled so that the four add up to one). Prints the cost
// per vertex at each size and its growth from the smallest grid to the
// largest; every figure is the median of several runs after one that is not
// counted. Goal: the stroke within 2x of the plain loop. Not run by the tests.
#include "BenchmarkTiming.h"
#include "HitTestStandIn.h"
#include "PluginLibrary.h"
#include "BenchmarkTiming.h"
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
        double stroke, plain;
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
        row.stroke = bench::MedianNsPrepared(
            9, [&] { host->mesh->SetData(grid.data(), count, nullptr, 0, 0); },
            [&] {
                tool->SetStartPoint(1, 3, 0, 10, 10);
                tool->SetLastPoint(1, 3, 0);
            });
        std::vector<tagVornVertex> plain;
        row.plain = bench::MedianNsPrepared(
            9, [&] { plain = grid; },
            [&] {
                for (tagVornVertex& v : plain) {
                    const float own = v.blend0, rest = 1 - own;
                    const float others = v.blend1 + (v.matrixIndex[2] ? v.blend2 : 0) + GetVertexWeight(v, 3);
                    if (0.8f + others > 1 && rest != 0) {
                        v.blend1 = v.blend1 * (1 - 0.8f) / rest;
                        if (v.matrixIndex[2])
                            v.blend2 = v.blend2 * (1 - 0.8f) / rest;
                    }
                    v.blend0 = 0.8f;
                }
            });
        {
            CMeshLock lock(host->mesh.Get());
            if (!lock.Locked() || lock.vertexCount != count || std::fabs(lock.vertices[0].blend1 - 0.2f) > 1e-5f ||
                std::fabs(plain[0].blend1 - 0.2f) > 1e-5f) {
                std::printf("the stroke or the plain loop did not paint as expected\n");
                return 1;
            }
        }
        tool->Shutdown();
        rows.push_back(row);
    }
    std::printf("%8s %14s %14s\n", "vertices", "brush stroke", "plain loop");
    for (const Row& r : rows)
        std::printf("%8d %11.2f ns %11.2f ns   (per vertex)\n", r.vertices, r.stroke / r.vertices,
                    r.plain / r.vertices);
    const Row& small = rows.front();
    const Row& large = rows.back();
    std::printf("brush stroke / plain loop at %d: %.2fx (goal <= 2x); growth per vertex %d -> %d: %.2fx (goal <= 2x)\n",
                large.vertices, large.stroke / large.plain, small.vertices, large.vertices,
                (large.stroke / large.vertices) / (small.stroke / small.vertices));
    return 0;
}
