// Measures FBX export of characters of 1,000 to 65,536 vertices (a skinned
// mesh of as many faces under two materials, 24 bones in four chains, a walk
// at 24 fps and a run at 20 keyed on every bone) beside a plain write of the
// same bytes to the same place (the file replaced the same way). Prints
// MB/s of each and the export's time per megabyte from the smallest to the
// largest character, which should stay flat (linear growth). Each figure is
// the fastest of three runs.
//
// With a folder argument it measures FBX import instead: the samples
// huesitos.fbx and animation_with_skeleton.fbx (binary), the text sample
// maxPbrMaterial_metalRough.fbx, and the same characters exported into the
// folder, each imported into a new character. Prints "FBX name MB MB/s
// read-MB/s" lines that fbx-import-bench.sh sets beside assimp reading the
// same files; the last figure is the layer's read of the file into its
// scene alone (the file's bytes, inflated arrays, records and objects),
// before the character is built, so that a goal the import misses shows
// whether reading or building holds it back. Then the import's time per
// megabyte from the smallest generated file to the largest. Import figures
// are the fastest of nine runs. Not run by the tests.
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"
#include "FbxContext.h"
#include "FbxFormats.h"
#include "FormatFiles.h"
#include "ReferenceFile.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

void MakeCharacter(ICharacter* character, std::size_t vertexCount)
{
    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    std::vector<BYTE> bones;
    for (int chain = 0; chain < 4; ++chain) {
        ComPtr<IBone> parent;
        for (int link = 0; link < 6; ++link) {
            CMat4 local;
            local.RotationXYZ(0.1f * float(link), 0.0f, 0.2f * float(chain));
            local.m[13] = 1.0f;
            Bstr name((L"chain" + std::to_wstring(chain) + L"_" + std::to_wstring(link)).c_str());
            ComPtr<IBone> bone;
            if (parent)
                parent->CreateBone(name.b, 0, &local, bone.put());
            else
                skeleton->CreateBone(name.b, 0, &local, bone.put());
            BYTE id = 0;
            bone->get_ID(&id);
            bones.push_back(id);
            parent = bone;
        }
    }
    const struct {
        const wchar_t* name;
        float fps;
        LONG frames;
    } animations[] = {{L"Walk", 24.0f, 48}, {L"Run", 20.0f, 20}};
    for (const auto& a : animations) {
        ComPtr<IAnimation> animation;
        Bstr name(a.name);
        character->CreateAnimation(name.b, animation.put());
        animation->put_FPS(a.fps);
        animation->put_NumFrames(a.frames);
        for (BYTE id : bones) {
            ComPtr<IAnimKeyList> keys;
            animation->GetAnimKeyList(id, keys.put());
            ComPtr<IUnknown> rotation;
            keys->GetRotationList(rotation.put());
            ComPtr<IKeyFrameList> list;
            rotation.As(&list);
            for (LONG frame = 1; frame <= a.frames; frame += 4) {
                CMat4 turn;
                turn.RotationXYZ(0.05f * float(frame), 0.01f * float(id), 0.0f);
                list->CreateFrame(frame, turn.m, 16);
            }
        }
    }
    ComPtr<IModel> model;
    character->GetModel(model.put());
    ComPtr<IMaterial> materials[2];
    for (int m = 0; m < 2; ++m) {
        Bstr name(m ? L"Cloth" : L"Skin");
        model->CreateMaterial(name.b, materials[m].put());
    }
    std::vector<tagVornVertex> vertices(vertexCount);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i].x = float(i % 256), vertices[i].y = float(i / 256), vertices[i].z = 0.5f;
        vertices[i].matrixIndex[0] = bones[i % bones.size()];
        vertices[i].matrixIndex[1] = bones[(i + 1) % bones.size()];
        vertices[i].blend0 = 0.6f, vertices[i].blend1 = 0.4f;
    }
    std::vector<tagVornTriangle> faces(vertices.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        InitTriangleRecord(faces[f]);
        for (int c = 0; c < 3; ++c) {
            faces[f].index[c] = USHORT((f + std::size_t(c)) % vertices.size());
            faces[f].uv[c] = {float(c) * 0.5f, float(f % 2)};
        }
        faces[f].matID = IdOf(materials[f % 2].Get());
    }
    ComPtr<IMesh> mesh;
    character->GetDefaultMesh(mesh.put());
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
}

} // namespace

// Imports and reads are timed nine times, as the script times assimp's: the
// small samples import in under a millisecond, and three runs on a shared
// machine often all meet a busy moment, for us and for assimp alike.
constexpr int kImportRuns = 9;

// The fastest of the imports of the file, each into a new character.
double ImportSeconds(const std::string& path)
{
    OwnedCharacter targets[kImportRuns];
    int run = 0;
    fbx::CFbxImport importer;
    return bench::FastestSeconds(kImportRuns,
                                 [&] { importer.Import(path.c_str(), targets[run++].Get(), nullptr, nullptr); });
}

// The fastest of the reads of the file into the layer's scene alone.
double ReadSeconds(const std::string& path)
{
    return bench::FastestSeconds(kImportRuns, [&] {
        std::unique_ptr<fbx::FbxManager> manager;
        fbx::FbxScene* scene = nullptr;
        if (fbx::FbxCreateContext(manager, scene, [](const std::string&) {}))
            fbx::FbxLoadScene(*manager, *scene, path.c_str());
        fbx::FbxDestroyManager(manager);
    });
}

int ImportBenchmark(const std::string& folder)
{
    std::printf("FBX import (fastest of nine, each into a new character)\n");
    std::printf("%-4s %-34s %9s %12s %12s\n", "", "file", "MB", "import MB/s", "read MB/s");
    auto report = [](const std::string& name, const std::string& path) {
        std::vector<std::uint8_t> bytes;
        kit::ReadWholeFile(path.c_str(), bytes);
        const double megabytes = double(bytes.size()) / 1e6;
        const double seconds = ImportSeconds(path);
        std::printf("FBX  %-34s %9.3f %12.1f %12.1f\n", name.c_str(), megabytes, megabytes / seconds,
                    megabytes / ReadSeconds(path));
        return std::pair{seconds / megabytes, megabytes};
    };
    for (const char* sample : {"huesitos.fbx", "animation_with_skeleton.fbx", "maxPbrMaterial_metalRough.fbx"})
        report(sample, ReferenceSamplePath(std::string("FBX/") + sample));
    // Per MB of the file and per vertex: every generated file holds the
    // same skeleton and takes beside its mesh, and the mesh's arrays
    // deflate better the larger they are, so the file's bytes grow slower
    // than the mesh, and the time per MB rises where the time per
    // mesh-heavy vertex stays flat.
    struct Generated {
        double perMegabyte, megabytes;
        std::size_t vertices;
    };
    std::vector<Generated> generated;
    for (std::size_t vertices : {1000, 4000, 16000, 65536}) {
        OwnedCharacter source;
        MakeCharacter(source.Get(), vertices);
        const std::string name = "generated-" + std::to_string(vertices) + ".fbx";
        const std::string path = folder + "\\" + name;
        fbx::CFbxExport exporter;
        if (exporter.Export(path.c_str(), source.Get(), nullptr, nullptr) != 0)
            return 1;
        const auto [perMegabyte, megabytes] = report(name, path);
        generated.push_back({perMegabyte, megabytes, vertices});
    }
    const auto perVertex = [](const Generated& g) { return g.perMegabyte * g.megabytes / double(g.vertices); };
    const Generated &smallest = generated.front(), &second = generated[1], &largest = generated.back();
    std::printf("import time per MB, largest generated file over smallest: %.2fx (flat is linear growth)\n",
                largest.perMegabyte / smallest.perMegabyte);
    std::printf("file bytes a vertex: %.0f in the smallest, %.0f in the largest; import time a vertex, largest over "
                "%zu vertices: %.2fx\n",
                1e6 * smallest.megabytes / double(smallest.vertices),
                1e6 * largest.megabytes / double(largest.vertices), second.vertices,
                perVertex(largest) / perVertex(second));
    return 0;
}

int main(int argc, char** argv)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    if (argc > 1) {
        const int result = ImportBenchmark(argv[1]);
        CoUninitialize();
        return result;
    }
    std::printf("FBX export beside a plain write of the same bytes\n");
    std::printf("%9s %9s %12s %12s %14s\n", "vertices", "MB", "export MB/s", "plain MB/s", "export s/MB");
    double first = 0, last = 0;
    for (std::size_t vertices : {1000, 4000, 16000, 65536}) {
        OwnedCharacter source;
        MakeCharacter(source.Get(), vertices);
        TempFile file("bench.fbx");
        fbx::CFbxExport exporter;
        const double exportSeconds =
            bench::FastestSeconds(3, [&] { exporter.Export(file.Path(), source.Get(), nullptr, nullptr); });
        const std::vector<BYTE> bytes = file.Read();
        const double megabytes = double(bytes.size()) / 1e6;
        TempFile plain("plain.bin");
        const double plainSeconds = bench::FastestSeconds(3, [&] { kit::SaveBytesReplacing(plain.Path(), bytes); });
        std::printf("%9zu %9.2f %12.1f %12.1f %14.4f\n", vertices, megabytes, megabytes / exportSeconds,
                    megabytes / plainSeconds, exportSeconds / megabytes);
        if (first == 0)
            first = exportSeconds / megabytes;
        last = exportSeconds / megabytes;
    }
    std::printf("time per MB, largest over smallest: %.2fx (flat is linear growth)\n", last / first);
    CoUninitialize();
    return 0;
}
