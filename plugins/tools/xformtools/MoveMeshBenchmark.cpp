// What a Move Mesh drag step costs: the step alone beside a plain loop that
// moves the same selected vertices, and the step with the view's frame
// beside the same frame without a tool, on 1,000 to 60,000 selected
// vertices so that the growth per vertex shows. Built, not run by the
// tests; medians of steps taken in turns.
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"
#include "CharacterRenderSink.h"
#include "CharacterView.h"
#include "CreateFromDll.h"
#include "SinkAdvise.h"
#include "ViewFixture.h"
#include "CommandHost.h"
#include "VisualPlugin.h"
#include "WavyGrid.h"
#include "mesh/MeshLock.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace kinovane {
namespace {

constexpr int kSteps = 30;
constexpr double kGoal = 2.0;
constexpr SHORT kFrontPane = 0;

using CreateByNameProc = HRESULT(STDAPICALLTYPE*)(const char*, IVisualPlugin**);

// A wavy grid of about `count` vertices, all selected.
void FillSelectedGrid(IMesh* mesh, int count)
{
    const int side = int(std::lround(std::sqrt(double(count))));
    WavyGrid grid = MakeWavyGrid(side);
    for (tagVornVertex& v : grid.vertices) {
        v.x = (v.x / float(side) - 0.5f) * 4;
        v.y = (v.y / float(side) - 0.5f) * 4;
        v.z /= float(side);
        v.flags |= 1;
    }
    mesh->SetData(grid.vertices.data(), LONG(grid.vertices.size()), grid.faces.data(), LONG(grid.faces.size()), 0);
}

void Measure(const char* renderer, IVisualPlugin* tool)
{
    const std::unique_ptr<testing::CViewFixture> started = testing::StartBenchmarkView(renderer);
    if (!started)
        return;
    CCharacterView* view = started->View();
    ICharacterView* face = started->Interface();
    std::printf("%s\n", renderer);

    testing::OwnedCharacter owned;
    ComPtr<IMesh> mesh;
    owned.Get()->GetDefaultMesh(mesh.put());
    // A host of the tools' kind: the selected mesh is the character's.
    ComPtr<testing::CCommandHost> host;
    host.Attach(new testing::CCommandHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    host->selectedMesh = mesh;
    face->SetEditCharacter(static_cast<IEditCharacter*>(host.Get()));
    face->SetViewDir(kFrontPane, viewFront);
    ComPtr<testing::CCharacterRenderSink> sink;
    sink.Attach(new testing::CCharacterRenderSink(face, owned.Get()));
    CSinkAdvise advise(face, static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
    tool->Startup(static_cast<IEditCharacter*>(host.Get()), face);
    const auto viewFrame = [&] { RedrawWindow(view->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };

    double smallPerVertex = 0;
    for (int count : {1000, 10000, 60000}) {
        FillSelectedGrid(mesh.Get(), count);
        LONG vertices = 0;
        mesh->GetVertexCount(&vertices);
        // The tool's step: a few pixels to and fro in the Front pane.
        float x = 300;
        tool->SetStartPoint(0, kFrontPane, viewFront, x, 240);
        const auto step = [&] {
            x = x > 300 ? 300 : 306;
            tool->SetCurPoint(0, kFrontPane, viewFront, x, 240);
        };
        const auto stepWithFrame = [&] {
            step();
            viewFrame();
        };
        // The plain loop: the same vertices moved by hand from a copy.
        std::vector<tagVornVertex> start;
        {
            CMeshLock lock(mesh.Get());
            start.assign(lock.vertices, lock.vertices + lock.vertexCount);
        }
        float dx = 0;
        const auto plainLoop = [&] {
            dx = dx > 0 ? 0 : 0.25f;
            CMeshLock lock(mesh.Get());
            for (LONG i = 0; i < lock.vertexCount; ++i)
                if (lock.vertices[i].flags & 1)
                    lock.vertices[i].x = start[size_t(i)].x + dx;
        };
        const auto frameAlone = [&] { viewFrame(); };
        // The step must do its work: every vertex moves off its start.
        tool->SetCurPoint(0, kFrontPane, viewFront, 306, 240);
        LONG moved = 0;
        {
            CMeshLock lock(mesh.Get());
            for (LONG i = 0; i < lock.vertexCount; ++i)
                moved += lock.vertices[i].x != start[size_t(i)].x;
        }
        if (moved != vertices)
            std::printf("  the step moved %ld of %ld vertices\n", long(moved), long(vertices));
        // The step and the plain loop take turns apart from the frames: a
        // frame drawn in between leaves the caches cold for whichever runs
        // next, and that cost belongs to neither. The mesh lock the tool's
        // edit holds is the same thread's, so the plain loop takes it too.
        const std::vector<double> moves = bench::MedianMsInTurns(kSteps, {step, plainLoop});
        const std::vector<double> frames = bench::MedianMsInTurns(kSteps, {stepWithFrame, frameAlone});
        tool->SetLastPoint(0, kFrontPane, viewFront);
        const std::vector<double> ms{moves[0], frames[0], frames[1]};
        const std::vector<double> plain{moves[1]};
        const double frameRatio = ms[1] / ms[2];
        const double perVertex = ms[0] / double(vertices);
        if (smallPerVertex == 0)
            smallPerVertex = perVertex;
        const double growth = perVertex / smallPerVertex;
        std::printf("  %6ld vertices: step %8.3f ms, plain loop %8.3f ms (%.2fx); step with its frame %8.3f ms, "
                    "frame without a tool %8.3f ms: %.2fx (goal <= %gx) %s; time per vertex %.2fx that of 1,000 "
                    "(goal <= %gx) %s\n",
                    long(vertices), ms[0], plain[0], ms[0] / plain[0], ms[1], ms[2], frameRatio, kGoal,
                    frameRatio <= kGoal ? "met" : "NOT met", growth, kGoal, growth <= kGoal ? "met" : "NOT met");
    }
    tool->Shutdown();
    face->SetEditCharacter(nullptr);
    host->character = nullptr;
    host->selectedMesh = nullptr;
}

} // namespace
} // namespace kinovane

int main()
{
    OleInitialize(nullptr);
    const HMODULE library = LoadLibraryW((ProgramFolder() + L"Plugins\\XformTools.dll").c_str());
    const auto create = library ? reinterpret_cast<kinovane::CreateByNameProc>(
                                      reinterpret_cast<void*>(GetProcAddress(library, "CreateVisualPluginByName")))
                                : nullptr;
    kinovane::ComPtr<IVisualPlugin> tool;
    if (!create || FAILED(create("{DDB40E4D-0DA3-4a68-BEC9-B883B26CE322}", tool.put())) || !tool) {
        std::printf("XformTools.dll or its Move Mesh could not be loaded\n");
        return 1;
    }
    std::printf("A drag step of Move Mesh on every vertex selected, in the Front pane; medians of %d steps\n",
                kinovane::kSteps);
    for (const char* renderer : {"ViewD3D9.dll", "ViewGL.dll"})
        kinovane::Measure(renderer, tool.Get());
    tool = nullptr;
    OleUninitialize();
    return 0;
}
