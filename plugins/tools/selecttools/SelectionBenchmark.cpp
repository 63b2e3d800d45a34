// What a box and a lasso selection cost: the gesture of Select Vertex
// (its box and lasso shapes) in the Front pane over a cloud of vertices,
// beside a plain loop that does the least such a selection must: the
// modifier keys read once (the gesture's mode), the view's projection of
// the mesh into the pane (the screen points the view picks among), the
// same containment test (the view's box and outline rules) and the
// selected bit written into each vertex inside, small to large, so that
// the tool's share and its growth per vertex show. The keys' reading is
// also printed alone: under Wine it is a fixed cost of tens of
// microseconds. Built, not run by the tests; medians of runs taken in turns.
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"
#include "CharacterView.h"
#include "CreateFromDll.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "mesh/MeshLock.h"
#include "VisualPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace kinovane {
namespace {

constexpr int kRuns = 15;
constexpr double kGoal = 2.0;
constexpr SHORT kFrontPane = 0;

using CreateByNameProc = HRESULT(STDAPICALLTYPE*)(const char*, IVisualPlugin**);
using PickOutline = CViewHitTestPart::PickOutline;
using PickBox = CViewHitTestPart::PickBox;

// The modifier keys as a press reads them: the message state of every key
// at once, then each key now.
int ReadModifiers()
{
    BYTE message[256] = {};
    GetKeyboardState(message);
    int down = 0;
    for (int key : {VK_CONTROL, VK_SHIFT, VK_MENU})
        down += (message[key] & 0x80) != 0 || (GetAsyncKeyState(key) & 0x8000) != 0;
    return down;
}

// count vertices spread over a square of side 40 facing the front, in no face
// (a mesh holds at most 65,535: faces index their corners with 16 bits).
void FillCloud(IMesh* mesh, int count)
{
    std::vector<tagVornVertex> vertices(static_cast<std::size_t>(count));
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        tagVornVertex& v = vertices[std::size_t(i)];
        v.x = float(i % side) / float(side) * 40 - 20;
        v.y = float(i / side) / float(side) * 40 - 20;
    }
    mesh->SetData(vertices.data(), count, nullptr, 0, 0);
}

// A C-shaped outline of 64 points around the middle of the cloud, open to the right.
std::vector<tagVertex2d> Outline(ICharacterView* view)
{
    std::vector<tagVertex3d> world;
    for (int i = 0; i < 56; ++i) {
        const float a = 0.6f + float(i) / 55.0f * (2 * 3.14159265f - 1.2f);
        world.push_back({15 * std::cos(a), 15 * std::sin(a), 0});
    }
    for (int i = 0; i < 8; ++i) {
        const float a = 2 * 3.14159265f - 0.6f - float(i) / 7.0f * (2 * 3.14159265f - 1.2f);
        world.push_back({5 * std::cos(a), 5 * std::sin(a), 0});
    }
    std::vector<tagVertexScreen> screen(world.size());
    view->WorldToScreen(kFrontPane, world.data(), LONG(world.size()), screen.data());
    std::vector<tagVertex2d> outline;
    for (const tagVertexScreen& s : screen)
        outline.push_back({s.x, s.y});
    return outline;
}

void Measure(const char* renderer, IVisualPlugin* tool)
{
    const std::unique_ptr<testing::CViewFixture> started = testing::StartBenchmarkView(renderer);
    if (!started)
        return;
    ICharacterView* face = started->Interface();
    std::printf("%s\n", renderer);
    testing::OwnedCharacter owned;
    ComPtr<IMesh> mesh;
    owned.Get()->GetDefaultMesh(mesh.put());
    ComPtr<testing::CViewTestHost> host;
    host.Attach(new testing::CViewTestHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    host->selMesh = mesh;
    face->SetEditCharacter(static_cast<IEditCharacter*>(host.Get()));
    face->put_Layout(layout4Corners);
    face->SetViewDir(kFrontPane, viewFront);
    tool->Startup(static_cast<IEditCharacter*>(host.Get()), face);
    ComPtr<IDispatch> settings;
    tool->QueryInterface(IID_PPV_ARGS(settings.put()));

    const std::vector<tagVertex2d> outline = Outline(face);
    tagVertex3d corners[2] = {{-12, -12, 0}, {12, 12, 0}};
    tagVertexScreen cornerScreen[2] = {};
    face->WorldToScreen(kFrontPane, corners, 2, cornerScreen);
    const PickBox box{std::min(cornerScreen[0].x, cornerScreen[1].x), std::min(cornerScreen[0].y, cornerScreen[1].y),
                      std::max(cornerScreen[0].x, cornerScreen[1].x), std::max(cornerScreen[0].y, cornerScreen[1].y)};
    const PickOutline lasso(outline.data(), LONG(outline.size()));
    double perVertex[2][2] = {};
    ComPtr<ISkeleton> skeleton;
    owned.Get()->GetSkeleton(skeleton.put());
    tagMatrix identity = CMat4();
    for (int count : {1000, 10000, 65000}) {
        FillCloud(mesh.Get(), count);
        std::vector<tagVertexScreen> screen(static_cast<std::size_t>(count));
        int taken = 0;
        for (int shape : {1, 3}) {
            VARIANT type;
            VariantInit(&type);
            V_VT(&type) = VT_I2;
            V_I2(&type) = SHORT(shape);
            PutPropertyByDispatch(settings.Get(), L"SelectionType", type);
            const auto gesture = [&] {
                if (shape == 1) {
                    tool->SetStartPoint(1, kFrontPane, viewFront, box.x0, box.y0);
                    tool->SetCurPoint(1, kFrontPane, viewFront, box.x1, box.y1);
                } else {
                    tool->SetStartPoint(1, kFrontPane, viewFront, outline[0].x, outline[0].y);
                    for (std::size_t i = 1; i < outline.size(); ++i)
                        tool->SetCurPoint(1, kFrontPane, viewFront, outline[i].x, outline[i].y);
                }
                tool->SetLastPoint(1, kFrontPane, viewFront);
            };
            const auto plain = [&] {
                ReadModifiers();
                taken = 0;
                LONG done = 0;
                face->BeginTransform(kFrontPane, mesh.Get(), &identity, skeleton.Get(), 0, nullptr);
                face->TransformVertices(mesh.Get(), screen.data(), 0, count, &done);
                face->EndTransform();
                CMeshLock lock(mesh.Get());
                for (LONG i = 0; i < std::min(done, lock.vertexCount); ++i) {
                    const tagVertexScreen& s = screen[std::size_t(i)];
                    if (shape == 1 ? box.Contains(s.x, s.y) : lasso.Contains(s.x, s.y)) {
                        lock.vertices[i].flags |= 1;
                        ++taken;
                    }
                }
            };
            const auto keys = [] { ReadModifiers(); };
            const std::vector<double> ms = bench::MedianMsInTurns(kRuns, {gesture, plain, keys});
            LONG selected = 0;
            mesh->GetSelVertexCount(&selected);
            const double ratio = ms[0] / ms[1];
            const int row = shape == 1 ? 0 : 1;
            if (count == 1000)
                perVertex[row][0] = ms[0] / count;
            perVertex[row][1] = ms[0] / count;
            std::printf("  %-5s %6d vertices: gesture %8.3f ms (%ld selected), plain loop %8.3f ms (%d inside, "
                        "%.3f ms of it the keys): %.2fx (goal <= %gx) %s\n",
                        shape == 1 ? "box" : "lasso", count, ms[0], long(selected), ms[1], taken, ms[2], ratio, kGoal,
                        ratio <= kGoal ? "met" : "NOT met");
        }
    }
    for (int row = 0; row < 2; ++row) {
        const double growth = perVertex[row][1] / perVertex[row][0];
        std::printf("  %-5s growth of the time per vertex from 1,000 to 65,000: %.2fx (goal <= %gx) %s\n",
                    row == 0 ? "box" : "lasso", growth, kGoal, growth <= kGoal ? "met" : "NOT met");
    }
    tool->Shutdown();
    face->SetEditCharacter(nullptr);
}

} // namespace
} // namespace kinovane

int main()
{
    OleInitialize(nullptr);
    const HMODULE library = LoadLibraryW((ProgramFolder() + L"Plugins\\SelectTools.dll").c_str());
    const auto create = library ? reinterpret_cast<kinovane::CreateByNameProc>(
                                      reinterpret_cast<void*>(GetProcAddress(library, "CreateVisualPluginByName")))
                                : nullptr;
    kinovane::ComPtr<IVisualPlugin> tool;
    if (!create || FAILED(create("{769C142B-6837-467b-B335-745CAA86ED5F}", tool.put())) || !tool) {
        std::printf("SelectTools.dll or its Select Vertex could not be loaded\n");
        return 1;
    }
    std::printf("Box and lasso selection of Select Vertex in the Front pane beside a plain loop (the modifier keys "
                "read, the view's projection, the same containment test, the selected bit written); medians of %d "
                "runs\n",
                kinovane::kRuns);
    kinovane::Measure("ViewD3D9.dll", tool.Get());
    tool = nullptr;
    OleUninitialize();
    return 0;
}
