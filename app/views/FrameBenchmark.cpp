// What a whole frame of the 3D view costs per renderer: four textured panes
// each showing a character of 20,164 skinned vertices weighted to 60 bones,
// drawn through the view's full path (a paint of the view, its render hook,
// the pane painting, the frame reaching the screen), beside the same draw
// calls replayed on the renderer alone and reaching the screen the same way.
// The calls are written down by a pass-through device under the view in one
// frame and sent again in the renderer's own frame bracket. The goal's
// baseline shows the replay as the view shows its frames: where the platform
// does not show a child window's frames (Wine) both are read back and
// painted into the window, elsewhere both end with Present. Beside it: the
// replay presented without waiting and drawn to its end without being shown,
// so that the read-back's share is visible, the view's own work on the
// character, which no replay has, and the view's frame without the
// character beside its calls replayed alike, which shows what the paint and
// the panes' 2D drawing add around any character. Built, not run by the
// tests; the machine may be shared, so the medians of many frames and their
// ratios in one run are what to read.
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"
#include "CharacterView.h"
#include "RecordingDevice.h"
#include "SinkAdvise.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "mesh/MeshBuffer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

namespace kinovane {
namespace {

using testing::CRecordingDevice;
using testing::CViewTestHost;
using testing::FilledCharacter;
using testing::OwnedCharacter;

constexpr int kFrames = 30;
constexpr ULONG kTime = 400;
constexpr int kSide = 142; // 20,164 vertices
constexpr int kBones = 60;
constexpr int kChecker = 64;
constexpr double kGoal = 1.5;

// The median frame of each road in milliseconds, after one frame of each
// that makes the first uploads and batches. The roads take turns frame by
// frame, so that a burst of other work on a shared machine falls on all of
// them alike and their ratios hold; `settle`, untimed after each frame,
// waits for what a road left drawing, so that no road pays for another.
std::vector<double> MedianMsInTurns(const std::vector<std::function<void()>>& roads,
                                    const std::function<void()>& settle)
{
    std::vector<std::vector<double>> times(roads.size());
    for (const auto& road : roads) {
        road();
        settle();
    }
    for (int frame = 0; frame < kFrames; ++frame)
        for (std::size_t r = 0; r < roads.size(); ++r) {
            times[r].push_back(bench::NanosecondsPer(1, roads[r]) / 1e6);
            settle();
        }
    std::vector<double> medians;
    for (const auto& t : times)
        medians.push_back(bench::Median(t));
    return medians;
}

// The fixture character with 57 more bones in a chain below its head and
// its mesh replaced by a textured grid weighted to all 60 bones.
struct Scene {
    OwnedCharacter owned;
    FilledCharacter made;
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    std::vector<BYTE> bones;

    Scene()
    {
        made = testing::Fill(owned.Get());
        owned.Get()->GetDefaultMesh(mesh.put());
        owned.Get()->GetSkeleton(skeleton.put());
        for (IBone* bone : {made.hips.Get(), made.spine.Get(), made.head.Get()}) {
            BYTE id = 0;
            bone->get_ID(&id);
            bones.push_back(id);
        }
        ComPtr<IBone> parent = made.head;
        CMat4 local;
        local.Identity();
        local.m[13] = 0.25f;
        while (int(bones.size()) < kBones) {
            testing::Bstr name((L"Bone" + std::to_wstring(bones.size())).c_str());
            ComPtr<IBone> bone;
            if (FAILED(parent->CreateBone(name.b, 0, &local, bone.put())) || !bone)
                break;
            BYTE id = 0;
            bone->get_ID(&id);
            bones.push_back(id);
            parent = bone;
        }
        std::vector<std::uint32_t> checker(kChecker * kChecker);
        for (int y = 0; y < kChecker; ++y)
            for (int x = 0; x < kChecker; ++x)
                checker[std::size_t(y * kChecker + x)] = ((x / 8 + y / 8) % 2) ? 0xFF2060FFu : 0xFFFFD040u;
        made.skinMap->Create(kChecker, kChecker, BGRA_8888, kChecker * 4, reinterpret_cast<BYTE*>(checker.data()),
                             nullptr, 0);
        BuildGrid();
        ComPtr<IModel> model;
        owned.Get()->GetModel(model.put());
        mesh->CreateVertexNormals(model.Get());
    }

    // A grid in the XY plane, two faces a cell, every vertex weighted to
    // two neighbouring bones of the 60, the skin's picture across it.
    void BuildGrid()
    {
        const float spacing = 0.05f;
        std::vector<tagVornVertex> vertices(std::size_t(kSide * kSide));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                tagVornVertex& v = vertices[std::size_t(y * kSide + x)];
                v = {};
                v.x = (float(x) - float(kSide) / 2) * spacing;
                v.y = (float(y) - float(kSide) / 2) * spacing;
                const std::size_t band = std::size_t(y) * bones.size() / std::size_t(kSide);
                v.matrixIndex[0] = bones[band];
                v.matrixIndex[1] = bones[std::min(band + 1, bones.size() - 1)];
                v.blend0 = 0.7f;
                v.blend1 = 0.3f;
            }
        const USHORT material = USHORT(testing::IdOf(made.skin.Get()));
        std::vector<tagVornTriangle> faces;
        faces.reserve(std::size_t(2 * (kSide - 1) * (kSide - 1)));
        const float step = 1.0f / float(kSide - 1);
        for (int y = 0; y + 1 < kSide; ++y)
            for (int x = 0; x + 1 < kSide; ++x) {
                const USHORT a = USHORT(y * kSide + x), b = USHORT(a + 1), c = USHORT(a + kSide), d = USHORT(c + 1);
                const float u0 = float(x) * step, v0 = float(y) * step, u1 = u0 + step, v1 = v0 + step;
                const std::array<std::array<USHORT, 3>, 2> corners{{{a, b, d}, {a, d, c}}};
                const std::array<std::array<tagVertex2d, 3>, 2> uvs{
                    {{{{u0, v0}, {u1, v0}, {u1, v1}}}, {{{u0, v0}, {u1, v1}, {u0, v1}}}}};
                for (int half = 0; half < 2; ++half) {
                    tagVornTriangle face;
                    InitTriangleRecord(face);
                    for (int k = 0; k < 3; ++k) {
                        face.index[k] = corners[std::size_t(half)][std::size_t(k)];
                        face.uv[k] = uvs[std::size_t(half)][std::size_t(k)];
                    }
                    face.matID = material;
                    face.faceNormal = {0, 0, -1};
                    faces.push_back(face);
                }
            }
        mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
    }
};

// The character's draw hook: the character textured in every pane.
class CTexturedSink final : public CComObject<IViewRenderSink> {
public:
    CTexturedSink(ICharacterView* view, ICharacter* character, IAnimation* walk)
        : view_(view), character_(character), walk_(walk)
    {
    }
    bool drawing = true;
    STDMETHODIMP OnRender(SHORT pane, SHORT) noexcept override
    {
        if (!drawing)
            return S_OK;
        CMat4 world = CMat4::FromScaling(40, 40, 40);
        return view_->RenderCharacter(pane, character_, nullptr, &world, kTime, walk_, renderTextured, 0);
    }
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return S_OK; }

private:
    ICharacterView* view_;
    ICharacter* character_;
    IAnimation* walk_;
};

void Measure(const char* renderer)
{
    const std::unique_ptr<testing::CViewFixture> started = testing::StartBenchmarkView(renderer);
    if (!started)
        return;
    CCharacterView* view = started->View();
    ICharacterView* face = started->Interface();
    const bool readsBack = view->Presenter().ReadsBack();
    std::printf("%-12s (frames %s)\n", renderer,
                readsBack ? "read back and painted into the child window" : "presented");

    Scene scene;
    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost());
    host->character = ComPtr<ICharacter>(scene.owned.Get());
    host->skeleton = scene.skeleton;
    host->selAnimation = scene.made.walk;
    face->SetEditCharacter(static_cast<IEditCharacter*>(host.Get()));
    face->RefreshTextureCache();
    face->put_Layout(layout4Corners);
    face->SetDisplayFlagsAll(0xFFFFFFFF, 0);
    const SHORT directions[4] = {viewFront, viewLeft, viewTop, view3D};
    for (SHORT pane = 0; pane < 4; ++pane)
        face->SetViewDir(pane, directions[pane]);
    face->put_Time(kTime);

    ComPtr<CTexturedSink> sink;
    sink.Attach(new CTexturedSink(face, scene.owned.Get(), scene.made.walk.Get()));
    CSinkAdvise advise(face, static_cast<IViewRenderSink*>(sink.Get()), __uuidof(IViewRenderSink));
    if (!advise.IsAdvised()) {
        std::printf("  (the draw hook could not be connected)\n");
        return;
    }
    const auto viewFrame = [&] { RedrawWindow(view->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };

    // One frame written down through a pass-through device.
    IScreenDevice* device = view->Renderers().Device();
    ComPtr<CRecordingDevice> recorder;
    recorder.Attach(new CRecordingDevice());
    recorder->inner = ComPtr<IScreenDevice>(device);
    recorder->keepStates = false;
    viewFrame();
    view->SetDrawingDevice(recorder.Get());
    viewFrame();
    view->SetDrawingDevice(nullptr);
    // The same without the character: the panes, their grids, captions and
    // borders, which the view draws around any character.
    ComPtr<CRecordingDevice> bare;
    bare.Attach(new CRecordingDevice());
    bare->inner = ComPtr<IScreenDevice>(device);
    bare->keepStates = false;
    sink->drawing = false;
    view->SetDrawingDevice(bare.Get());
    viewFrame();
    view->SetDrawingDevice(nullptr);
    sink->drawing = true;
    std::size_t triangles = 0;
    for (const testing::DeviceCall* call : recorder->Draws("DrawTriangles"))
        triangles += call->vertices.size() / 3;
    std::printf("  one frame: %zu calls to the renderer, %d draw calls of %zu triangles\n", recorder->calls.size(),
                recorder->Count("DrawTriangles"), triangles);

    IScreenObject* screen = view->CurrentScreen();
    RECT client{};
    GetClientRect(view->Handle(), &client);
    // The renderer alone, three ways: shown as the view shows its frames
    // (the goal's baseline: the frame reaches the screen); presented as soon
    // as the calls are sent, which may return before they are drawn; and
    // drawn to their end (a one-pixel read waits for the last draw, as the
    // view's read-back does, and nothing is shown).
    const auto drawnToTheEnd = [&] {
        const RECT pixel{0, 0, 1, 1};
        BYTE read[4] = {};
        UINT format = 0, bytes = 0;
        device->ReadPixels(&pixel, 4, read, &format, &bytes);
    };
    enum class Ending { Present, DrawnToTheEnd, AsTheViewShows };
    const auto replay = [&](Ending ending, const CRecordingDevice* calls = nullptr) {
        if (!screen->BeginFrame())
            return;
        screen->SetClipRect(&client);
        (calls ? calls : recorder.Get())->Replay(device);
        screen->EndFrame();
        if (ending == Ending::AsTheViewShows)
            view->Presenter().Show(screen, device, view->Handle());
        else if (ending == Ending::DrawnToTheEnd)
            drawnToTheEnd();
        else
            screen->Present();
    };

    // What the view does that a replay of its calls cannot: its frame sent
    // to a device that draws nothing, with and without the character (the
    // panes, their grids, captions and the frame shown alike in both).
    ComPtr<CRecordingDevice> nothing;
    nothing.Attach(new CRecordingDevice());
    nothing->keepStates = false;
    nothing->keepVertices = false;
    const auto drawnToNothing = [&](bool character) {
        nothing->calls.clear();
        sink->drawing = character;
        view->SetDrawingDevice(nothing.Get());
        viewFrame();
        view->SetDrawingDevice(nullptr);
        sink->drawing = true;
    };

    const std::vector<double> ms = MedianMsInTurns(
        {viewFrame, [&] { replay(Ending::Present); }, [&] { replay(Ending::DrawnToTheEnd); },
         [&] { replay(Ending::AsTheViewShows); }, [&] { drawnToNothing(true); }, [&] { drawnToNothing(false); },
         [&] {
             sink->drawing = false;
             viewFrame();
             sink->drawing = true;
         },
         [&] { replay(Ending::AsTheViewShows, bare.Get()); }},
        drawnToTheEnd);
    const double full = ms[0], alone = ms[1], ended = ms[2], shown = ms[3], work = ms[4] - ms[5];
    std::printf("  the view's full frame:                      %8.2f ms\n", full);
    std::printf("  the same calls shown as the view shows them: %7.2f ms (%s; goal's baseline)\n", shown,
                readsBack ? "read back and painted" : "Present");
    std::printf("  the same calls on the renderer alone:       %8.2f ms (Present)\n", alone);
    std::printf("  the same calls drawn to their end:          %8.2f ms (not shown)\n", ended);
    std::printf("  the view adds %.2f ms a frame to the calls shown alike; showing them adds %.2f ms to the calls "
                "drawn to their end\n",
                full - shown, shown - ended);
    std::printf("  the view's own work on the character, which a replay of its calls does not do: %.2f ms (its frame "
                "to a device that draws nothing, %.2f ms, less the same without the character, %.2f ms): skinning %d "
                "vertices and their normals once a frame, and in each pane projecting them, lighting the normals and "
                "writing every corner as a screen vertex, as the renderers take them\n",
                work, ms[4], ms[5], kSide * kSide);
    std::printf("  the view's frame without the character: %.2f ms against its calls shown alike: %.2f ms (the "
                "panes' fills, captions and borders, which no replay of the renderer's calls has, and the paint)\n",
                ms[6], ms[7]);
    // Where the renderer's drawing runs: calls that return long before
    // they are drawn leave the rest to another thread, on which the view's
    // own work overlaps it; calls that take their whole time on the view's
    // thread add to the view's work instead.
    std::printf("  the calls and Present return after %.2f ms of the %.2f ms until drawn: the view's own work runs "
                "beside the other %.2f ms and after the first\n",
                alone, ended, std::max(0.0, ended - alone));
    const double ratio = full / shown;
    std::printf("  full frame against the same calls shown alike: %.2fx (goal <= %gx) %s; against the calls drawn to "
                "their end: %.2fx; against Present alone: %.2fx\n",
                ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT met, by the view's own work and its frame without the character above",
                full / ended, full / alone);
    face->SetEditCharacter(nullptr);
}

} // namespace
} // namespace kinovane

int main()
{
    OleInitialize(nullptr);
    std::printf("A frame of the 3D view: four textured panes, %d skinned vertices, %d bones; medians of %d frames, "
                "640 x 480\n",
                kinovane::kSide * kinovane::kSide, kinovane::kBones, kinovane::kFrames);
    for (const char* renderer : {"ViewD3D9.dll", "ViewGL.dll"})
        kinovane::Measure(renderer);
    OleUninitialize();
    return 0;
}
