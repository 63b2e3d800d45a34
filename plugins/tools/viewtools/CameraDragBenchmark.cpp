// What a camera drag step costs: Rotate Camera's step on the perspective
// pane with the four-pane frame it brings, beside the same frame after the
// camera matrix is set directly. The character is a grid of skinned
// vertices, small and large, so that the tool's share and its growth show.
// Built, not run by the tests; medians of frames taken in turns.
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"
#include "CharacterView.h"
#include "CreateFromDll.h"
#include "SinkAdvise.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "VisualPlugin.h"
#include "WavyGrid.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace kinovane {
namespace {

constexpr int kFrames = 30;
constexpr double kGoal = 2.0;
constexpr SHORT kPerspectivePane = 3;

using CreateByNameProc = HRESULT(STDAPICALLTYPE*)(const char*, IVisualPlugin**);

// The benchmarks' wavy grid of side x side vertices, shrunk to the
// character's size and weighted to one of its bones.
void FillGrid(IMesh* mesh, int side, BYTE bone)
{
    WavyGrid grid = MakeWavyGrid(side);
    for (tagVornVertex& v : grid.vertices) {
        v.x = (v.x / float(side) - 0.5f) * 4;
        v.y = (v.y / float(side) - 0.5f) * 4;
        v.z /= float(side);
        v.matrixIndex[0] = bone;
        v.blend0 = 1;
    }
    mesh->SetData(grid.vertices.data(), LONG(grid.vertices.size()), grid.faces.data(), LONG(grid.faces.size()), 0);
}

class CCharacterSink final : public CComObject<IViewRenderSink> {
public:
    CCharacterSink(ICharacterView* view, ICharacter* character) : view_(view), character_(character) {}
    STDMETHODIMP OnRender(SHORT pane, SHORT) noexcept override
    {
        CMat4 world = CMat4::FromScaling(20, 20, 20);
        return view_->RenderCharacter(pane, character_, nullptr, &world, 0, nullptr, renderSolid, 0);
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }

private:
    ICharacterView* view_;
    ICharacter* character_;
};

void Measure(const char* renderer, IVisualPlugin* tool)
{
    const std::unique_ptr<testing::CViewFixture> started = testing::StartBenchmarkView(renderer);
    if (!started)
        return;
    CCharacterView* view = started->View();
    ICharacterView* face = started->Interface();
    std::printf("%s\n", renderer);

    testing::OwnedCharacter owned;
    const testing::FilledCharacter made = testing::Fill(owned.Get());
    ComPtr<IMesh> mesh;
    owned.Get()->GetDefaultMesh(mesh.put());
    BYTE bone = 0;
    made.spine->get_ID(&bone);
    ComPtr<testing::CViewTestHost> host;
    host.Attach(new testing::CViewTestHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    face->SetEditCharacter(static_cast<IEditCharacter*>(host.Get()));
    face->put_Layout(layout4Corners);
    const SHORT directions[4] = {viewFront, viewLeft, viewTop, view3D};
    for (SHORT pane = 0; pane < 4; ++pane)
        face->SetViewDir(pane, directions[pane]);
    ComPtr<CCharacterSink> sink;
    sink.Attach(new CCharacterSink(face, owned.Get()));
    CSinkAdvise advise(face, static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
    tool->Startup(static_cast<IEditCharacter*>(host.Get()), face);
    const auto viewFrame = [&] { RedrawWindow(view->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };

    for (int side : {20, 140}) {
        FillGrid(mesh.Get(), side, bone);
        // The tool's step: a few pixels to and fro on the perspective pane.
        float x = 300;
        tool->SetStartPoint(0, kPerspectivePane, 6, x, 240);
        const auto toolStep = [&] {
            x = x > 300 ? 300 : 306;
            tool->SetCurPoint(0, kPerspectivePane, 6, x, 240);
            viewFrame();
        };
        // The same turn of the camera with the matrix set directly.
        tagMatrix matrices[2];
        face->GetViewMatrix(kPerspectivePane, 6, &matrices[0]);
        CMat4 turn;
        turn.RotationY(3 * kDegreesToRadians);
        CMat4 turned(matrices[0]);
        turned.Multiply(turn);
        matrices[1] = turned;
        int which = 0;
        const auto directStep = [&] {
            which ^= 1;
            face->SetViewMatrix(kPerspectivePane, 6, &matrices[which]);
            viewFrame();
        };
        const std::vector<double> ms = bench::MedianMsInTurns({toolStep, directStep}, kFrames);
        tool->SetLastPoint(0, kPerspectivePane, 6);
        const double ratio = ms[0] / ms[1];
        std::printf("  %6d vertices: drag step with its frame %8.3f ms, matrix set directly with its frame %8.3f ms: "
                    "%.2fx (goal <= %gx) %s\n",
                    side * side, ms[0], ms[1], ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
    }
    tool->Shutdown();
    face->SetEditCharacter(nullptr);
}

} // namespace
} // namespace kinovane

int main()
{
    OleInitialize(nullptr);
    const HMODULE library = LoadLibraryW((ProgramFolder() + L"Plugins\\ViewTools.dll").c_str());
    const auto create = library ? reinterpret_cast<kinovane::CreateByNameProc>(
                                      reinterpret_cast<void*>(GetProcAddress(library, "CreateVisualPluginByName")))
                                : nullptr;
    kinovane::ComPtr<IVisualPlugin> tool;
    if (!create || FAILED(create("{07AB5945-1FCD-44da-A569-4E5BA2B66B69}", tool.put())) || !tool) {
        std::printf("ViewTools.dll or its Rotate Camera could not be loaded\n");
        return 1;
    }
    std::printf(
        "A camera drag step of Rotate Camera in the perspective pane of four; medians of %d frames, 640 x 480\n",
        kinovane::kFrames);
    for (const char* renderer : {"ViewD3D9.dll", "ViewGL.dll"})
        kinovane::Measure(renderer, tool.Get());
    tool = nullptr;
    OleUninitialize();
    return 0;
}
