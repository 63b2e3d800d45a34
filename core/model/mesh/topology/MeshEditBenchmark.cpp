// Measures every topology edit of a character's mesh on grids of 1,000 to
// 60,000 vertices, as an editing command runs it (the mesh recorded for
// undo, the edit, the change announced), and the undo of that step, beside a
// plain copy of the mesh's records made in the same run. Prints the cost per
// vertex at each size and its growth from the smallest grid to the largest,
// and how undo compares with the edit. Each run starts with the mesh out of
// the processor's caches, as an edit a user makes does: a small mesh
// repeated in a loop would stay in them and a large one not, which says
// more about the caches than about the edit. Every figure is the median of
// many runs after one that is not counted (it faults in the work memory the
// others reuse): a single fastest run on a shared machine says more about
// the machine than about the edit. Goals: per-vertex cost at the largest
// grid within 2x of the smallest, undo within 2x of the edit, for every
// edit. Not run by the tests.
#include "BenchmarkModel.h"
#include "WavyGrid.h"
#include "com/ComPtr.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "model/ModelClassIDs.h"
#include "model/ModelClasses.h"
#include "undo/UndoHandler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

// What an edit starts from: every `vertexStep`-th vertex and every
// `faceStep`-th face selected (0: none).
struct Selection {
    int vertexStep;
    int faceStep;
};

struct Edit {
    const char* name;
    Selection selection;
    std::function<HRESULT(IMesh*)> run;
};

// A wavy grid of side x side vertices, two faces a cell, and behind it a
// coincident copy of every 16th vertex that no face uses (a seam to weld,
// orphans to remove).
void FillGrid(IMesh* mesh, int side, Selection selection)
{
    WavyGrid grid = MakeWavyGrid(side);
    std::vector<tagVornVertex>& vertices = grid.vertices;
    std::vector<tagVornTriangle>& faces = grid.faces;
    const size_t gridVertices = vertices.size();
    for (size_t i = 0; i < gridVertices; i += 16)
        vertices.push_back(vertices[i]);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].flags = selection.vertexStep && i % size_t(selection.vertexStep) == 0 ? kElementSelected : 0;
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i].flags = selection.faceStep && i % size_t(selection.faceStep) == 0 ? kElementSelected : 0;
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
}

// Two neighbouring vertices selected and the two faces on their edge: what
// splitting and turning an edge ask for.
void SelectOneEdge(IMesh* mesh, int side)
{
    CMeshLock lock(mesh);
    const LONG middle = LONG(side / 2) * side + side / 2;
    lock.vertices[middle].flags = kElementSelected;
    lock.vertices[middle + 1].flags = kElementSelected;
    // Faces 2k and 2k + 1 share the diagonal of cell k.
    const LONG cell = LONG(side / 2) * (side - 1) + side / 2;
    lock.faces[2 * cell].flags = kElementSelected;
    lock.faces[2 * cell + 1].flags = kElementSelected;
}

// Milliseconds of one run, the mesh out of the caches first.
template <typename Body>
double TimedMs(Body body)
{
    LeaveCaches();
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures {
    double edit = 0; // ns per vertex: record, edit and announce
    double undo = 0; // ns per vertex
};

// The step and its undo, each the median of the repeats after a warm-up
// run; the undo gives back the mesh the next repeat starts from.
Figures Measure(IMesh* mesh, CUndoHandler& handler, const Edit& edit, int side, int repeats)
{
    FillGrid(mesh, side, edit.selection);
    if (!edit.selection.vertexStep && !edit.selection.faceStep)
        SelectOneEdge(mesh, side);
    LONG vertices = 0;
    mesh->GetVertexCount(&vertices);
    std::vector<double> editMs, undoMs;
    for (int i = 0; i <= repeats; ++i) {
        const double edited = TimedMs([&] {
            mesh->CreateMeshUndoUnit(kMeshNotify | kMeshNormals | kMeshUpdate, L"Edit");
            if (FAILED(edit.run(mesh)))
                std::printf("  %s failed\n", edit.name);
            mesh->FireChangeEvent();
        });
        const double undone = TimedMs([&] { handler.Undo(1); });
        handler.Clear();
        LONG after = 0;
        mesh->GetVertexCount(&after);
        if (after != vertices)
            std::printf("  %s: undo left %ld vertices of %ld\n", edit.name, long(after), long(vertices));
        if (i == 0)
            continue; // the warm-up
        editMs.push_back(edited);
        undoMs.push_back(undone);
    }
    return {Median(editMs) * 1e6 / vertices, Median(undoMs) * 1e6 / vertices};
}

// The plain baseline: one copy of the mesh's records, per vertex.
double PlainCopy(IMesh* mesh, int side, int repeats)
{
    FillGrid(mesh, side, {0, 0});
    CMeshLock lock(mesh);
    const size_t bytes =
        size_t(lock.vertexCount) * sizeof(tagVornVertex) + size_t(lock.faceCount) * sizeof(tagVornTriangle);
    std::vector<BYTE> to(bytes);
    std::vector<double> ms;
    for (int i = 0; i <= repeats; ++i) {
        const double copied = TimedMs([&] {
            std::memcpy(to.data(), lock.vertices, size_t(lock.vertexCount) * sizeof(tagVornVertex));
            std::memcpy(to.data() + size_t(lock.vertexCount) * sizeof(tagVornVertex), lock.faces,
                        size_t(lock.faceCount) * sizeof(tagVornTriangle));
        });
        if (i > 0)
            ms.push_back(copied);
    }
    return Median(ms) * 1e6 / lock.vertexCount;
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BenchmarkModel bench;
    if (!bench.Start(nullptr))
        return 1;
    ComPtr<IMesh>& mesh = bench.mesh;
    ComPtr<CUndoHandler>& handler = bench.handler;

    const Selection few = {80, 80}, oneEdge = {0, 0};
    const Edit edits[] = {
        {"delete selection", few, [](IMesh* m) { return m->DeleteSelection(0); }},
        {"delete selected faces", few, [](IMesh* m) { return m->DeleteSelection(kMeshNoVerts); }},
        {"duplicate selection", few, [](IMesh* m) { return m->DuplicateSelection(nullptr, nullptr, TRUE, selSingle); }},
        {"weld all", few, [](IMesh* m) { return m->VertexWeld(0.0001f, TRUE); }},
        {"weld selection", few, [](IMesh* m) { return m->VertexWeld(0.0001f, FALSE); }},
        {"remove orphans", few, [](IMesh* m) { return m->VertexRemoveOrphans(TRUE); }},
        {"split an edge", oneEdge, [](IMesh* m) { return m->VertexSplitEdge(); }},
        {"subdivide 1/80 in three", few, [](IMesh* m) { return m->FaceSubdivide3(FALSE); }},
        {"subdivide 1/80 in four", few, [](IMesh* m) { return m->FaceSubdivide4(FALSE); }},
        {"turn an edge", oneEdge, [](IMesh* m) { return m->FaceTurnEdge(); }},
        {"reverse every face", few, [](IMesh* m) { return m->FaceReverseOrder(kMeshNormals, TRUE); }},
        {"remove duplicate faces", few, [](IMesh* m) { return m->FaceRemoveDuplicates(TRUE); }},
        {"flatten the selection", few, [](IMesh* m) { return m->VertexFlattenZ(FALSE); }},
        {"snap the selection", few, [](IMesh* m) { return m->VertexSnapTogether(); }},
    };
    const int sides[] = {31, 126, 236};
    std::printf("ns per vertex at %d, %d and %d grid vertices (plus a welding seam of one in 16), each the median of "
                "15 to 31 runs after a warm-up\n",
                sides[0] * sides[0], sides[1] * sides[1], sides[2] * sides[2]);
    std::printf("%-24s | %8s %8s %8s %7s | %8s %8s %8s %7s | %9s\n", "edit", "edit", "", "", "growth", "undo", "", "",
                "growth", "undo/edit");
    std::vector<double> plain;
    for (int side : sides)
        plain.push_back(PlainCopy(mesh.Get(), side, side < 100 ? 51 : 21));
    double worstGrowth = 0, worstUndo = 0;
    const char *growthEdit = "", *undoEdit = "";
    for (const Edit& edit : edits) {
        std::vector<Figures> figures;
        for (int side : sides)
            figures.push_back(Measure(mesh.Get(), *handler.Get(), edit, side, side < 100 ? 31 : 15));
        const double editGrowth = figures.back().edit / figures.front().edit;
        const double undoGrowth = figures.back().undo / figures.front().undo;
        double undoRatio = 0;
        for (const Figures& f : figures)
            undoRatio = std::max(undoRatio, f.undo / f.edit);
        std::printf("%-24s | %8.1f %8.1f %8.1f %6.2fx | %8.1f %8.1f %8.1f %6.2fx | %8.2fx\n", edit.name,
                    figures[0].edit, figures[1].edit, figures[2].edit, editGrowth, figures[0].undo, figures[1].undo,
                    figures[2].undo, undoGrowth, undoRatio);
        if (std::max(editGrowth, undoGrowth) > worstGrowth) {
            worstGrowth = std::max(editGrowth, undoGrowth);
            growthEdit = edit.name;
        }
        if (undoRatio > worstUndo) {
            worstUndo = undoRatio;
            undoEdit = edit.name;
        }
    }
    std::printf("%-24s | %8.1f %8.1f %8.1f %6.2fx | one memory copy of the records\n", "plain copy", plain[0], plain[1],
                plain[2], plain[2] / plain[0]);
    std::printf("worst growth per vertex %.2fx (%s; goal 2x: %s); worst undo against its edit %.2fx (%s; goal 2x: "
                "%s)\n",
                worstGrowth, growthEdit, worstGrowth <= 2 ? "met" : "NOT met", worstUndo, undoEdit,
                worstUndo <= 2 ? "met" : "NOT met");
    bench.Stop();
    CoUninitialize();
    return 0;
}
