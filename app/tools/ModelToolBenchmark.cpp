// What the modelling tools cost on flat grids of 1,000 to 60,000 vertices:
// the adjacency build (edge table and vertex-face map over every face),
// Extrude of a band of faces and Split of every face by one plane, each with
// its undo, beside one memory copy of the mesh's records in the same run.
// Prints the time per vertex of each, the ratio to the copy and the growth
// per vertex from the smallest grid to the largest. Not run by the tests.
#include "BenchmarkModel.h"
#include "BenchmarkTiming.h"
#include "CommandHost.h"
#include "ExtrudeTool.h"
#include "HitTestStandIn.h"
#include "SplitTools.h"
#include "mesh/MeshLock.h"
#include "mesh/VertexFaceMap.h"
#include "mesh/topology/EdgeTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kinovane;
using namespace kinovane::bench;
using namespace kinovane::testing;

namespace {

// Figures are medians of this many runs, so one disturbed run does not move the result.
constexpr int kRuns = 5;

// Panes that show the world's x and y as pixels, one unit a pixel.
class CGridView final : public CHitTestViewOf<> {
public:
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }
    STDMETHODIMP SetPointMode(SHORT, SHORT) noexcept override { return S_OK; }
    // Snapping stays off so the split line keeps its half-unit x and does not land on a column of
    // vertices.
    STDMETHODIMP get_SnapToGrid(LONG* snap) noexcept override
    {
        *snap = 0;
        return S_OK;
    }
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix* m) noexcept override
    {
        *m = tagMatrix{};
        // The diagonal of a 4 x 4 matrix: an identity view, matching ScreenToWorld, which passes x
        // and y through.
        m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1;
        return S_OK;
    }
    STDMETHODIMP ScreenToWorld(SHORT, tagVertex2d* screen, LONG count, tagVertex3d* world) noexcept override
    {
        for (LONG i = 0; i < count; ++i)
            world[i] = tagVertex3d{screen[i].x, screen[i].y, 0};
        return S_OK;
    }
};

// A flat grid of side x side vertices; the faces of the lowest twentieth of
// the rows selected (band) or every face.
void FillGrid(IMesh* mesh, int side, bool band)
{
    std::vector<tagVornVertex> vertices;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            tagVornVertex v{};
            v.x = float(x), v.y = float(y);
            vertices.push_back(v);
        }
    std::vector<tagVornTriangle> faces;
    // Sides 32, 100 and 245 select 1, 5 and 12 rows; the lower bound of 1 keeps a band on sides
    // below 20.
    const int selectedRows = band ? std::max(1, side / 20) : side;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            // The corners of one cell: for side 32 the first is 0, 1, 33, 32. Indices are 16 bits
            // wide, which caps side at 256; side 245 ends at 60,024.
            const USHORT a = USHORT(y * side + x), b = USHORT(a + 1), c = USHORT(a + side + 1), d = USHORT(a + side);
            for (const auto& corners : {std::array<USHORT, 3>{a, b, c}, std::array<USHORT, 3>{a, c, d}}) {
                tagVornTriangle f{};
                f.index[0] = corners[0], f.index[1] = corners[1], f.index[2] = corners[2];
                f.matID = f.groupID = f.smoothID = 0xFFFFFFFF;
                f.flags = y < selectedRows ? 1 : 0;
                faces.push_back(f);
            }
        }
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
}

// Each list gets one median per grid, in the order of sides. main reads the front as the smallest
// grid and the back as the largest, so sides has to ascend.
struct Figures {
    std::vector<double> copy, adjacency, extrude, extrudeUndo, split, splitUndo;
};

// Runs the timed steps for each side in a fixed order: copy and adjacency under a lock, Extrude
// and its undo, then a refill, Split and its undo. Filling, clearing the history and allocating
// the copy's buffers lie outside the timed lambdas.
void Measure(IEditCharacter* host, CGridView* view, BenchmarkModel& bench, const std::vector<int>& sides, Figures& out)
{
    ComPtr<CExtrudeTool> extrude;
    extrude.Attach(new CExtrudeTool());
    ComPtr<CSplitTool> split;
    split.Attach(new CSplitTool());
    extrude->Startup(host, view);
    split->Startup(host, view);
    extrude->put_y(1);
    for (int side : sides) {
        // Times are divided by all vertices of the grid, also for Extrude, which works on a band
        // of the faces.
        const size_t n = size_t(side) * size_t(side);
        std::vector<double> copy, adjacency, ex, exUndo, sp, spUndo;
        for (int run = 0; run < kRuns; ++run) {
            FillGrid(bench.mesh.Get(), side, true);
            // With an empty history, the Undo(1) below meets the Extrude step and not the fill.
            bench.handler->Clear();
            {
                CMeshLock lock(bench.mesh.Get());
                std::vector<tagVornVertex> vertices(size_t(lock.vertexCount));
                std::vector<tagVornTriangle> faces(size_t(lock.faceCount));
                // Called before each timed step, outside its lambda, so that its own time is not
                // counted.
                LeaveCaches();
                copy.push_back(NanosecondsPer(n, [&] {
                    std::memcpy(vertices.data(), lock.vertices, vertices.size() * sizeof(tagVornVertex));
                    std::memcpy(faces.data(), lock.faces, faces.size() * sizeof(tagVornTriangle));
                }));
                LeaveCaches();
                // The tables are created and destroyed inside the lambda, so their allocation and
                // freeing count as part of the build.
                adjacency.push_back(NanosecondsPer(n, [&] {
                    CEdgeTable edges;
                    CVertexFaceMap corners;
                    edges.Build(lock.faces, lock.faceCount, lock.vertexCount, 0, 0);
                    corners.Build(lock.vertexCount, lock.faces, lock.faceCount, 0);
                }));
            }
            LeaveCaches();
            ex.push_back(NanosecondsPer(n, [&] { extrude->put_Extrude(VARIANT_TRUE); }));
            LeaveCaches();
            exUndo.push_back(NanosecondsPer(n, [&] { bench.handler->Undo(1); }));

            // Refilled instead of relying on the undo, and with each face selected, as Split is to
            // cut through the whole grid.
            FillGrid(bench.mesh.Get(), side, false);
            bench.handler->Clear();
            // A plane across the middle of the grid, perpendicular to x.
            const float middle = float(side / 2) + 0.5f;
            // For side 32 the line runs at x = 16.5 from y = -1 to y = 32, past both ends of the
            // rows 0 to 31, and crosses the edges between columns 16 and 17.
            split->SetStartPoint(0, 0, 0, middle, -1);
            split->SetCurPoint(0, 0, 0, middle, float(side));
            LeaveCaches();
            sp.push_back(NanosecondsPer(n, [&] { split->put_Split(VARIANT_TRUE); }));
            LeaveCaches();
            spUndo.push_back(NanosecondsPer(n, [&] { bench.handler->Undo(1); }));
        }
        out.copy.push_back(Median(copy));
        out.adjacency.push_back(Median(adjacency));
        out.extrude.push_back(Median(ex));
        out.extrudeUndo.push_back(Median(exUndo));
        out.split.push_back(Median(sp));
        out.splitUndo.push_back(Median(spUndo));
    }
    extrude->Shutdown();
    split->Shutdown();
}

const char* Met(bool met)
{
    return met ? "met" : "missed";
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<CCommandHost> host;
    host.Attach(new CCommandHost());
    BenchmarkModel bench;
    if (!bench.Start(host.Get()))
        return 1;
    host->handler = bench.handler.Get();
    host->selectedMesh = bench.mesh;
    host->makesMeshes = true;
    ComPtr<CGridView> view;
    view.Attach(new CGridView());
    host->view = ComPtr<ICharacterView>(view.Get());

    const std::vector<int> sides = {32, 100, 245}; // 1,024, 10,000 and 60,025 vertices
    std::vector<size_t> sizes;
    for (int side : sides)
        sizes.push_back(size_t(side) * size_t(side));
    Figures f;
    Measure(host.Get(), view.Get(), bench, sides, f);

    PrintHeader("modelling tools (ns per vertex)", sizes);
    PrintRow("one copy of the records", f.copy);
    PrintRow("adjacency build", f.adjacency);
    PrintRow("Extrude (a band of faces)", f.extrude);
    PrintRow("  its undo", f.extrudeUndo);
    PrintRow("Split (every face, one plane)", f.split);
    PrintRow("  its undo", f.splitUndo);
    // 10 ns at the smallest grid and 15 at the largest give 1.50x, which meets the limit of 2; a
    // zero front gives 0 instead of a division by zero.
    const auto growth = [](const std::vector<double>& v) { return v.front() > 0 ? v.back() / v.front() : 0.0; };
    std::printf("\n  growth per vertex, smallest to largest: adjacency %.2fx (%s), Extrude %.2fx (%s), Split %.2fx "
                "(%s)\n",
                growth(f.adjacency), Met(growth(f.adjacency) <= 2), growth(f.extrude), Met(growth(f.extrude) <= 2),
                growth(f.split), Met(growth(f.split) <= 2));
    // Here the limit is relative: an undo may take up to twice as long as the edit it takes back.
    std::printf("  undo beside its edit at the largest grid: Extrude %.2fx (%s), Split %.2fx (%s)\n",
                f.extrudeUndo.back() / f.extrude.back(), Met(f.extrudeUndo.back() <= 2 * f.extrude.back()),
                f.splitUndo.back() / f.split.back(), Met(f.splitUndo.back() <= 2 * f.split.back()));
    std::printf("  beside one copy at the largest grid: adjacency %.1fx, Extrude %.1fx, Split %.1fx\n",
                f.adjacency.back() / f.copy.back(), f.extrude.back() / f.copy.back(), f.split.back() / f.copy.back());

    // The host lets go of the view and the mesh before the model is stopped.
    host->view = nullptr;
    host->selectedMesh = nullptr;
    bench.Stop();
    // A missed limit is printed but does not change the exit code; 1 is returned when the model
    // fails to start.
    return 0;
}
