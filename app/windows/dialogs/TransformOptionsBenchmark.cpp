// Transform Options applied to a mesh of 1,000 to 60,000 vertices beside the
// mesh's own TransformMesh with the same matrix: the window's work around the
// transform (bounds, matrix, targets) should cost little next to it. With a
// skeletal animation selected the bounds are those of the mesh skinned at each
// frame rewritten ("every frame", or the current one), so that road is
// measured per vertex and frame beside the same TransformMesh. Not run by the
// tests: run by hand under Wine.
#include "BenchmarkTiming.h"
#include "KeyFrameListInterface.h"
#include "character/Character.h"
#include "com/ComPtr.h"
#include "dialogs/TransformOptions.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"

#include <cstdio>
#include <vector>

using namespace kinovane;

namespace {

ComPtr<IMesh> MakeMesh(size_t count)
{
    std::vector<tagVornVertex> vertices(count);
    for (size_t i = 0; i < count; ++i) {
        InitVertexRecord(vertices[i]);
        vertices[i].x = float(i % 250), vertices[i].y = float(i / 250), vertices[i].z = float(i % 7);
    }
    std::vector<tagVornTriangle> faces(count - 2);
    for (size_t i = 0; i + 2 < count; ++i) {
        InitTriangleRecord(faces[i]);
        faces[i].index[0] = USHORT(i), faces[i].index[1] = USHORT(i + 1), faces[i].index[2] = USHORT(i + 2);
    }
    ComPtr<IMesh> mesh;
    if (FAILED(CMesh::Create(mesh.put())) ||
        FAILED(mesh->SetData(vertices.data(), LONG(count), faces.data(), LONG(faces.size()), 0)))
        return nullptr;
    return mesh;
}

constexpr int kBones = 24;
constexpr LONG kFrames = 30;

// A character whose skeleton is a chain of bones keyed every 10 frames of a
// walk, and whose default mesh is the mesh above with each vertex bound to
// two neighbouring bones, as a skinned character's mesh is.
struct AnimatedCharacter {
    ComPtr<IUserClassRoot> root;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IAnimation> animation;
    ComPtr<IMesh> mesh;

    bool Start(size_t count)
    {
        auto* record = new CCharacter();
        root.Attach(static_cast<IUserClassRoot*>(record));
        ComPtr<ICharacter> character;
        BSTR name = SysAllocString(L"Walk");
        const bool started = SUCCEEDED(record->InitRoot(nullptr, L"Character")) && SUCCEEDED(root->Startup()) &&
                             SUCCEEDED(root.As(&character)) && SUCCEEDED(character->GetSkeleton(skeleton.put())) &&
                             SUCCEEDED(character->CreateAnimation(name, animation.put())) &&
                             SUCCEEDED(character->GetDefaultMesh(mesh.put()));
        SysFreeString(name);
        if (!started || FAILED(animation->put_NumFrames(kFrames)) || FAILED(animation->put_CurrentFrame(kFrames / 2)))
            return false;
        ComPtr<IBone> parent;
        for (int i = 0; i < kBones; ++i) {
            CMat4 local;
            local.Translation(0, 1, 0);
            ComPtr<IBone> bone;
            name = SysAllocString(L"Bone");
            const HRESULT made = parent ? parent->CreateBone(name, BYTE(i + 1), &local, bone.put())
                                        : skeleton->CreateBone(name, BYTE(i + 1), &local, bone.put());
            SysFreeString(name);
            ComPtr<IUnknown> list, track;
            ComPtr<IAnimKeyList> keys;
            ComPtr<IKeyFrameList> rotation;
            if (FAILED(made) || FAILED(bone->GetAnimKeyList(animation.Get(), list.put())) || FAILED(list.As(&keys)) ||
                FAILED(keys->GetRotationList(track.put())) || FAILED(track.As(&rotation)))
                return false;
            for (LONG f = 1; f <= kFrames; f += 10) {
                CMat4 turn;
                turn.RotationXYZ(0.01f * float(f + i), 0.02f * float(f), 0.03f * float(i));
                rotation->SetValues(f, turn.m, 16);
            }
            parent = bone;
        }
        const ComPtr<IMesh> shape = MakeMesh(count);
        if (!shape)
            return false;
        CMeshLock lock(shape.Get());
        if (!lock.Locked())
            return false;
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            tagVornVertex& vertex = lock.vertices[v];
            vertex.matrixIndex[0] = BYTE(1 + v % kBones), vertex.matrixIndex[1] = BYTE(1 + (v + 1) % kBones);
            vertex.blend0 = 0.7f, vertex.blend1 = 0.3f;
        }
        return SUCCEEDED(mesh->SetData(lock.vertices, lock.vertexCount, lock.faces, lock.faceCount, 0));
    }
    ~AnimatedCharacter()
    {
        mesh = nullptr;
        animation = nullptr;
        skeleton = nullptr;
        if (root)
            root->Shutdown();
    }
};

// The animated road per vertex and frame beside TransformMesh per vertex.
int AnimatedRoad(const std::vector<size_t>& sizes, const TransformChoice& choice)
{
    std::vector<double> plain, every, current;
    for (size_t count : sizes) {
        AnimatedCharacter character;
        if (!character.Start(count)) {
            std::printf("no animated character\n");
            return 1;
        }
        IMesh* mesh = character.mesh.Get();
        const int runs = 9;
        CMat4 m = TransformOptionsMatrix(choice, TransformBounds{});
        plain.push_back(bench::MedianPer(count, runs, [&] { mesh->TransformMesh(&m, 1); }));
        const auto apply = [&](FrameRange frames) {
            ApplyTransformToAnimation(nullptr, character.skeleton.Get(), mesh, character.animation.Get(), 0,
                                      kTargetBones, frames, choice);
        };
        // The first run makes a key at every frame; the timed runs rewrite them.
        apply(FrameRange::All);
        every.push_back(bench::MedianPer(count * size_t(kFrames), runs, [&] { apply(FrameRange::All); }));
        current.push_back(bench::MedianPer(count, runs, [&] { apply(FrameRange::Current); }));
    }
    bench::PrintHeader("Transform Options on a skeletal animation, per vertex and frame", sizes);
    bench::PrintRow("TransformMesh alone", plain);
    bench::PrintRow("every frame (skinned bounds, keys)", every);
    bench::PrintRow("current frame (skinned bounds, keys)", current);
    bench::PrintGoal("every frame beside TransformMesh, largest", every.back() / plain.back(), 2);
    bench::PrintGoal("current frame beside TransformMesh, largest", current.back() / plain.back(), 2);
    bench::PrintGoal("growth of every frame, small to large", every.back() / every.front(), 2);
    bench::PrintGoal("growth of current frame, small to large", current.back() / current.front(), 2);
    return 0;
}

} // namespace

int main()
{
    const std::vector<size_t> sizes = {1000, 10000, 60000};
    std::vector<double> options, plain;
    TransformChoice choice;
    choice.scale = true;
    choice.scaleValue = CVec3{1.0001f, 1.0001f, 1.0001f};
    choice.position = true;
    choice.positionOption = PositionOption::Offset;
    choice.positionValue = CVec3{0.001f, 0, 0};
    for (size_t count : sizes) {
        const ComPtr<IMesh> mesh = MakeMesh(count);
        if (!mesh)
            return 1;
        const int runs = 9;
        CMat4 m = TransformOptionsMatrix(choice, TransformBounds{});
        plain.push_back(bench::MedianPer(count, runs, [&] { mesh->TransformMesh(&m, 1); }));
        options.push_back(bench::MedianPer(count, runs, [&] {
            const TransformBoundsTable bounds = MeasureBounds(nullptr, mesh.Get());
            ApplyTransformToModel(nullptr, nullptr, mesh.Get(), kTargetMesh, choice, bounds);
        }));
    }
    bench::PrintHeader("Transform Options on a mesh", sizes);
    bench::PrintRow("TransformMesh alone", plain);
    bench::PrintRow("Transform Options (bounds, apply)", options);
    bench::PrintGoal("Transform Options beside TransformMesh, largest", options.back() / plain.back(), 2);
    bench::PrintGoal("growth of Transform Options, small to large", options.back() / options.front(), 2);
    return AnimatedRoad(sizes, choice);
}
