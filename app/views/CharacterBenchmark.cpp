// What drawing, picking and posing a skinned character costs, on grids of
// 5,000 to 65,000 vertices weighted to the bones of a walking skeleton:
// per renderer, RenderCharacter (solid and smooth) beside the same vertices
// skinned with TransformCoords and drawn with plain DrawTriangles in the same
// frame brackets; HitTestVertex beside a plain loop that skins and projects
// the vertices the same way, tests their distance and sorts the hits;
// HitTestVertexBox over half the grid beside the same loop with the box
// test; and
// GetMeshPoseByTime beside a plain loop that skins the same positions and
// corner normals and recomputes the face normals over plain arrays. Each
// figure is the fastest of several runs; the cost per vertex from the
// smallest to the largest grid shows how each grows. Not run by the tests.
#include "CharacterFixture.h"
#include "CharacterView.h"
#include "MeshPose.h"
#include "PointTransform.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "math/TransformCoords.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace kinovane {
namespace {

using Clock = std::chrono::steady_clock;
using testing::CViewFixture;
using testing::CViewTestHost;
using testing::FilledCharacter;
using testing::OwnedCharacter;

constexpr int kRuns = 5;
constexpr ULONG kTime = 400;
constexpr int kSides[] = {71, 142, 255}; // 5,041, 20,164 and 65,025 vertices
constexpr float kSpacing = 0.5f;

double FastestMs(const std::function<void()>& work)
{
    work(); // warm up: first allocations and uploads
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// A grid of side x side vertices in the XY plane, two faces a cell, each
// vertex weighted to two of the three bones.
void BuildGrid(IMesh* mesh, int side, const BYTE bones[3])
{
    std::vector<tagVornVertex> vertices(std::size_t(side * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int k = y * side + x;
            tagVornVertex& v = vertices[std::size_t(k)];
            v = {};
            v.x = (float(x) - float(side) / 2) * kSpacing;
            v.y = (float(y) - float(side) / 2) * kSpacing;
            v.matrixIndex[0] = bones[k % 3];
            v.matrixIndex[1] = bones[(k + 1) % 3];
            v.blend0 = 0.6f;
            v.blend1 = 0.4f;
        }
    std::vector<tagVornTriangle> faces;
    faces.reserve(std::size_t(2 * (side - 1) * (side - 1)));
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const USHORT a = USHORT(y * side + x), b = USHORT(a + 1), c = USHORT(a + side), d = USHORT(c + 1);
            for (const auto& corners : {std::array<USHORT, 3>{a, b, d}, std::array<USHORT, 3>{a, d, c}}) {
                tagVornTriangle face;
                InitTriangleRecord(face);
                std::copy(corners.begin(), corners.end(), face.index);
                face.faceNormal = {0, 0, -1};
                for (auto& n : face.normals)
                    n = {0, 0, -1};
                faces.push_back(face);
            }
        }
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
}

// The skinning matrices of the bones at the time, as the pose builds them.
std::vector<tagMatrix> SkinningMatrices(ISkeleton* skeleton, IAnimation* animation, bool normals)
{
    std::vector<tagMatrix> rest(256, tagMatrix(CMat4())), posed(256, tagMatrix(CMat4()));
    std::vector<ULONG> present(256, 0);
    skeleton->BuildLocalTransformList(rest.data(), present.data(), 256);
    skeleton->BuildTransformListTime(kTime, animation, posed.data(), present.data(), 256);
    for (std::size_t i = 0; i < 256; ++i)
        if (present[i]) {
            CMat4 m(rest[i]);
            m.Invert(m.Determinant());
            m.Multiply(posed[i]);
            if (normals)
                m.Orthonormalize();
            posed[i] = m;
        }
    return posed;
}

// A point through the two bones of a vertex by TransformCoords, blended.
tagVertex3d PlainSkin(const tagVertex3d& p, const tagVornVertex& v, const tagMatrix* matrices)
{
    tagVertex3d a = p, b = p;
    TransformCoords(matrices[v.matrixIndex[0]], a);
    TransformCoords(matrices[v.matrixIndex[1]], b);
    return {a.x * v.blend0 + b.x * v.blend1, a.y * v.blend0 + b.y * v.blend1, a.z * v.blend0 + b.z * v.blend1};
}
tagVertex3d PlainSkin(const tagVornVertex& v, const tagMatrix* matrices)
{
    return PlainSkin({v.x, v.y, v.z}, v, matrices);
}

struct Scene {
    OwnedCharacter owned;
    FilledCharacter made;
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    BYTE bones[3]{};
    Scene()
    {
        made = testing::Fill(owned.Get());
        owned.Get()->GetDefaultMesh(mesh.put());
        owned.Get()->GetSkeleton(skeleton.put());
        made.hips->get_ID(&bones[0]);
        made.spine->get_ID(&bones[1]);
        made.head->get_ID(&bones[2]);
    }
};

void Report(const char* what, const std::vector<int>& counts, const std::vector<double>& ms,
            const std::vector<double>& plainMs, const char* plainName)
{
    std::printf("  %s\n", what);
    for (std::size_t i = 0; i < counts.size(); ++i)
        std::printf("    %6d vertices: %8.3f ms (%6.3f us a vertex)   %s: %8.3f ms (%6.3f us)   ratio %5.2f\n",
                    counts[i], ms[i], 1000 * ms[i] / counts[i], plainName, plainMs[i], 1000 * plainMs[i] / counts[i],
                    ms[i] / plainMs[i]);
    const double growth = (ms.back() / counts.back()) / (ms.front() / counts.front());
    const double plainGrowth = (plainMs.back() / counts.back()) / (plainMs.front() / counts.front());
    std::printf("    cost a vertex from %d to %d vertices: x%.2f (%s x%.2f)\n", counts.front(), counts.back(), growth,
                plainName, plainGrowth);
}

void MeasureRenderer(const char* renderer)
{
    const std::unique_ptr<CViewFixture> started = testing::StartBenchmarkView(renderer);
    if (!started)
        return;
    CViewFixture& ui = *started;
    CCharacterView* view = ui.View();
    std::printf("%s\n", renderer);
    ICharacterView* face = ui.Interface();
    face->put_Layout(layoutSingle);
    face->SetFocusPane(0);
    face->SetViewDir(0, viewFront);
    face->SetDisplayFlagsAll(0xFFFFFFFF, 0);
    face->put_Time(kTime);

    Scene scene;
    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost());
    host->character = ComPtr<ICharacter>(scene.owned.Get());
    host->skeleton = scene.skeleton;
    host->selAnimation = scene.made.walk;
    face->SetEditCharacter(static_cast<IEditCharacter*>(host.Get()));
    ComPtr<IVornHitTest> hit;
    face->QueryInterface(IID_PPV_ARGS(hit.put()));

    IScreenObject* screen = view->CurrentScreen();
    IScreenDevice* device = view->DrawingDevice();
    RECT client{};
    GetClientRect(view->Handle(), &client);
    const auto frame = [&](const std::function<void()>& draw) {
        if (!screen->BeginFrame())
            return;
        screen->SetClipRect(&client);
        device->Clear(0x00402010);
        device->Begin3D();
        draw();
        device->End3D();
        screen->EndFrame();
    };

    std::vector<int> counts;
    std::vector<double> solid, smooth, plainDraw, pick, plainPick, boxPick, plainBox;
    for (int side : kSides) {
        BuildGrid(scene.mesh.Get(), side, scene.bones);
        // The grid covers the same pixels at every size.
        face->SetViewportScale(0, viewFront, 800.0f / float(side));
        CViewportPane& pane = view->Pane(0);
        const CMat4 toScreen = pane.Camera().FullTransform(viewFront, pane.Placement());
        std::vector<tagMatrix> matrices = SkinningMatrices(scene.skeleton.Get(), scene.made.walk.Get(), false);
        for (tagMatrix& m : matrices) {
            CMat4 s(m);
            s.Multiply(toScreen);
            m = s;
        }
        CMeshLock lock(scene.mesh.Get());
        const std::vector<tagVornVertex> vertices(lock.vertices, lock.vertices + lock.vertexCount);
        const std::vector<tagVornTriangle> faces(lock.faces, lock.faces + lock.faceCount);
        lock.Unlock();
        counts.push_back(int(vertices.size()));

        const auto render = [&](SHORT mode) {
            return FastestMs([&] {
                frame([&] {
                    face->RenderCharacter(0, scene.owned.Get(), scene.mesh.Get(), nullptr, kTime, scene.made.walk.Get(),
                                          mode, 0);
                });
            });
        };
        solid.push_back(render(renderSolid));
        smooth.push_back(render(renderSmooth));
        std::vector<tagVertex3d> projected(vertices.size());
        std::vector<tagDeviceVertex> batch(kViewBatchSize);
        plainDraw.push_back(FastestMs([&] {
            frame([&] {
                for (std::size_t k = 0; k < vertices.size(); ++k)
                    projected[k] = PlainSkin(vertices[k], matrices.data());
                int used = 0;
                for (const tagVornTriangle& f : faces) {
                    for (USHORT index : f.index) {
                        const tagVertex3d& p = projected[index];
                        batch[std::size_t(used++)] = {p.x, p.y, p.z, 1.0f, 0xFF808080u, 0, 0};
                    }
                    if (used >= kViewBatchSize - 3) {
                        device->DrawTriangles(batch.data(), used);
                        used = 0;
                    }
                }
                if (used > 0)
                    device->DrawTriangles(batch.data(), used);
            });
        }));

        // Picking at the grid's centre, within 5 pixels.
        const tagVertex3d centre{0, 0, 0};
        tagVertexScreen at{};
        {
            tagVertex3d c = centre;
            face->WorldToScreen(0, &c, 1, &at);
        }
        pick.push_back(FastestMs([&] {
            ComPtr<IEnumIndex> found;
            hit->HitTestVertex(0, at.x, at.y, 5, 0, found.put());
        }));
        std::vector<std::pair<float, LONG>> hits;
        plainPick.push_back(FastestMs([&] {
            hits.clear();
            const RECT placed = pane.Placement().pane;
            for (std::size_t k = 0; k < vertices.size(); ++k) {
                const tagVertex3d p = PlainSkin(vertices[k], matrices.data());
                const float dx = p.x - float(placed.left) - at.x, dy = p.y - float(placed.top) - at.y;
                const float d = dx * dx + dy * dy;
                if (d <= 25)
                    hits.push_back({d, LONG(k)});
            }
            std::sort(hits.begin(), hits.end());
        }));

        // A box from the grid's centre down past its lower edge: half of it.
        constexpr float kReach = 2000;
        boxPick.push_back(FastestMs([&] {
            ComPtr<IEnumIndex> found;
            hit->HitTestVertexBox(0, at.x - kReach, at.y, 2 * kReach, kReach, 0, found.put());
        }));
        std::vector<LONG> inside;
        plainBox.push_back(FastestMs([&] {
            inside.clear();
            const RECT placed = pane.Placement().pane;
            for (std::size_t k = 0; k < vertices.size(); ++k) {
                const tagVertex3d p = PlainSkin(vertices[k], matrices.data());
                const float x = p.x - float(placed.left), y = p.y - float(placed.top);
                if (x >= at.x - kReach && x <= at.x + kReach && y >= at.y && y <= at.y + kReach)
                    inside.push_back(LONG(k));
            }
        }));
    }
    Report("RenderCharacter, solid", counts, solid, plainDraw, "TransformCoords + DrawTriangles");
    Report("RenderCharacter, smooth", counts, smooth, plainDraw, "TransformCoords + DrawTriangles");
    Report("HitTestVertex", counts, pick, plainPick, "plain skin, project and test");
    Report("HitTestVertexBox, half the grid", counts, boxPick, plainBox, "plain skin, project and box test");
    face->SetEditCharacter(nullptr);
}

void MeasurePose()
{
    std::printf("GetMeshPoseByTime (skeletal)\n");
    Scene scene;
    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost());
    host->character = ComPtr<ICharacter>(scene.owned.Get());
    host->skeleton = scene.skeleton;
    host->selMesh = scene.mesh;
    ComPtr<IModel> model;
    scene.owned.Get()->GetModel(model.put());
    std::vector<int> counts;
    std::vector<double> pose, plain;
    for (int side : kSides) {
        BuildGrid(scene.mesh.Get(), side, scene.bones);
        ComPtr<IMesh> target;
        testing::Bstr name(L"Posed");
        model->CreateMesh(name.b, target.put());
        target->SetMesh(scene.mesh.Get(), 0);
        CMeshLock lock(scene.mesh.Get());
        const std::vector<tagVornVertex> source(lock.vertices, lock.vertices + lock.vertexCount);
        const std::vector<tagVornTriangle> sourceFaces(lock.faces, lock.faces + lock.faceCount);
        lock.Unlock();
        counts.push_back(int(source.size()));
        pose.push_back(FastestMs([&] { PoseSelectedMesh(host.Get(), kTime, scene.made.walk.Get(), target.Get()); }));
        std::vector<tagVornVertex> vertices = source;
        std::vector<tagVornTriangle> faces = sourceFaces;
        plain.push_back(FastestMs([&] {
            const std::vector<tagMatrix> positions =
                SkinningMatrices(scene.skeleton.Get(), scene.made.walk.Get(), false);
            const std::vector<tagMatrix> normals = SkinningMatrices(scene.skeleton.Get(), scene.made.walk.Get(), true);
            for (std::size_t k = 0; k < source.size(); ++k) {
                const tagVertex3d p = PlainSkin(source[k], positions.data());
                vertices[k].x = p.x, vertices[k].y = p.y, vertices[k].z = p.z;
            }
            for (std::size_t f = 0; f < faces.size(); ++f) {
                tagVornTriangle& out = faces[f];
                for (int c = 0; c < 3; ++c)
                    out.normals[c] = PlainSkin(sourceFaces[f].normals[c], source[out.index[c]], normals.data());
                const auto at = [&](int c) {
                    const tagVornVertex& v = vertices[out.index[c]];
                    return tagVertex3d{v.x, v.y, v.z};
                };
                ComputeFaceNormal(at(0), at(1), at(2), out.faceNormal);
            }
        }));
    }
    Report("into a mesh of the same counts", counts, pose, plain, "plain skinning loop");
}

} // namespace
} // namespace kinovane

int main()
{
    OleInitialize(nullptr);
    std::printf("A skinned grid drawn, picked and posed at %lu ms of a walk; fastest of %d runs\n",
                static_cast<unsigned long>(kinovane::kTime), kinovane::kRuns);
    for (const char* renderer : {"ViewD3D9.dll", "ViewGL.dll"})
        kinovane::MeasureRenderer(renderer);
    kinovane::MeasurePose();
    OleUninitialize();
    return 0;
}
