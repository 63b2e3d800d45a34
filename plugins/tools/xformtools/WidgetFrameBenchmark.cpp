// What a widget adds to the view's frame: one pane showing the character,
// drawn with Mesh Widget as the selected tool (its gizmo, circle and five
// icons over the scene) beside the same frame without a tool, for an empty
// scene and for meshes of 1,000 to 60,000 vertices, through both renderers.
// Built, not run by the tests; medians of frames taken in turns.
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"
#include "CharacterRenderSink.h"
#include "CharacterView.h"
#include "CommandHost.h"
#include "CreateFromDll.h"
#include "SinkAdvise.h"
#include "ViewFixture.h"
#include "VisualPlugin.h"
#include "WavyGrid.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace kinovane {
namespace {

constexpr int kFrames = 30;
// The verdict is only printed; a ratio above this does not change the exit code.
constexpr double kGoal = 2.0;
constexpr SHORT kSinglePane = 4;
// Mesh Widget among the plug-in's tools.
constexpr size_t kMeshWidget = 25;

using CreateToolsProc = LONG(STDAPICALLTYPE*)(IVisualPlugin**, ULONG*);

// Asks the library's factory twice, first for the number of plug-ins and then for the plug-ins
// themselves. Returns null when the library, the export or the widget's place in the list is
// missing.
ComPtr<IVisualPlugin> MeshWidget(HMODULE library)
{
    const auto create =
        library
            ? reinterpret_cast<CreateToolsProc>(reinterpret_cast<void*>(GetProcAddress(library, "CreateVisualPlugins")))
            : nullptr;
    ULONG count = 0;
    if (!create || create(nullptr, &count) != 0 || count <= kMeshWidget)
        return nullptr;
    std::vector<IVisualPlugin*> raw(count);
    if (create(raw.data(), &count) != 0)
        return nullptr;
    ComPtr<IVisualPlugin> widget;
    // The references in the array belong to this function, so every entry is released. The ComPtr
    // keeps the chosen plug-in alive past the loop.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (i == kMeshWidget)
            widget = ComPtr<IVisualPlugin>(raw[i]);
        raw[i]->Release();
    }
    return widget;
}

// A wavy grid of about `count` vertices, none when 0.
void FillGrid(IMesh* mesh, int count)
{
    if (count == 0) {
        mesh->SetData(nullptr, 0, nullptr, 0, 0);
        return;
    }
    // The side is the rounded square root: 1000 gives 32 and 60000 gives 245. The mesh therefore
    // need not have exactly the requested count, and Measure prints the count read back from it.
    const int side = int(std::lround(std::sqrt(double(count))));
    WavyGrid grid = MakeWavyGrid(side);
    // An x of 0 becomes -2 and an x equal to the side becomes 2, so every grid spans the same area
    // around the origin and only its density changes between runs.
    for (tagVornVertex& v : grid.vertices) {
        v.x = (v.x / float(side) - 0.5f) * 4;
        v.y = (v.y / float(side) - 0.5f) * 4;
        v.z /= float(side);
    }
    mesh->SetData(grid.vertices.data(), LONG(grid.vertices.size()), grid.faces.data(), LONG(grid.faces.size()), 0);
}

void Measure(const char* renderer, IVisualPlugin* widget)
{
    const std::unique_ptr<testing::CViewFixture> started = testing::StartBenchmarkView(renderer);
    // A renderer whose view does not start is passed over, and main goes on to the next one.
    if (!started)
        return;
    CCharacterView* view = started->View();
    ICharacterView* face = started->Interface();
    std::printf("%s\n", renderer);

    testing::OwnedCharacter owned;
    ComPtr<IMesh> mesh;
    owned.Get()->GetDefaultMesh(mesh.put());
    ComPtr<testing::CCommandHost> host;
    host.Attach(new testing::CCommandHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    host->selectedMesh = mesh;
    face->SetEditCharacter(static_cast<IEditCharacter*>(host.Get()));
    face->put_Layout(kSinglePane);
    ComPtr<testing::CCharacterRenderSink> sink;
    sink.Attach(new testing::CCharacterRenderSink(face, owned.Get()));
    CSinkAdvise advise(face, static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
    widget->Startup(static_cast<IEditCharacter*>(host.Get()), face);
    // RDW_UPDATENOW paints before the call returns. Invalidation alone would leave the painting to
    // a later message, outside the measured call.
    const auto frame = [&] { RedrawWindow(view->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };
    // The two kinds of frame alternate, so each lambda first selects the tool state it needs.
    const auto withWidget = [&] {
        face->SetSelEditor(widget);
        frame();
    };
    const auto without = [&] {
        face->SetSelEditor(nullptr);
        frame();
    };
    for (int count : {0, 1000, 10000, 60000}) {
        FillGrid(mesh.Get(), count);
        LONG vertices = 0;
        mesh->GetVertexCount(&vertices);
        // The results follow the order of the list: ms[0] is with the widget, ms[1] without.
        // Medians of 3 ms and 2 ms would print 1.50x, goal met, 1 ms added.
        const std::vector<double> ms = bench::MedianMsInTurns(kFrames, {withWidget, without});
        const double ratio = ms[0] / ms[1];
        std::printf("  %6ld vertices: frame with the widget %8.3f ms, without a tool %8.3f ms: %.2fx (goal <= %gx) "
                    "%s; the widget adds %.3f ms\n",
                    long(vertices), ms[0], ms[1], ratio, kGoal, ratio <= kGoal ? "met" : "NOT met", ms[0] - ms[1]);
    }
    // The same widget object is started again for the next renderer, so it is deselected and shut
    // down here while this view and host still exist.
    face->SetSelEditor(nullptr);
    widget->Shutdown();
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
    kinovane::ComPtr<IVisualPlugin> widget = kinovane::MeshWidget(library);
    if (!widget) {
        std::printf("XformTools.dll or its Mesh Widget could not be loaded\n");
        return 1;
    }
    std::printf("A frame of one pane showing the character, with Mesh Widget as the tool beside none; medians of %d "
                "frames\n",
                kinovane::kFrames);
    for (const char* renderer : {"ViewD3D9.dll", "ViewGL.dll"})
        kinovane::Measure(renderer, widget.Get());
    // The last reference goes before OLE closes and while the DLL is still loaded, because Release
    // runs code inside it.
    widget = nullptr;
    OleUninitialize();
    return 0;
}
