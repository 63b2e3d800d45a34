// Measures saving and loading ".ugh" files of characters of growing size: a
// skinned mesh, a chain of bones and animations keyed on every bone at every
// frame. Prints the throughput in MB/s beside a memory copy of the same
// bytes, and the time per item (vertex, face or key) at each size, so that
// the growth from a small to a large character shows. Not run by the tests.
#include "KeyFrameListInterface.h"
#include "UghFile.h"
#include "character/Character.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshRecords.h"
#include "tree/ProgramServices.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    const char* label;
    LONG vertices;
    LONG bones;
    LONG animations;
    LONG frames;
};

class Character {
public:
    Character()
    {
        auto* record = new CCharacter();
        root_.Attach(static_cast<IUserClassRoot*>(record));
        record->InitRoot(nullptr, L"Character");
        root_->Startup();
        root_.As(&character_);
    }
    ~Character()
    {
        character_ = nullptr;
        root_->Shutdown();
    }
    ICharacter* Get() const { return character_.Get(); }

private:
    ComPtr<IUserClassRoot> root_;
    ComPtr<ICharacter> character_;
};

BSTR Text(const std::wstring& text)
{
    return SysAllocString(text.c_str());
}

// Fills the character; returns the number of items (vertices, faces, keys).
size_t Build(ICharacter* character, const Size& size)
{
    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    std::vector<ComPtr<IBone>> bones;
    std::vector<BYTE> ids;
    for (LONG b = 0; b < size.bones; ++b) {
        CMat4 local;
        local.RotationXYZ(0.01f * float(b), 0.0f, 0.0f);
        local.m[13] = 1.0f;
        ComPtr<IBone> bone;
        BSTR name = Text(L"Bone" + std::to_wstring(b));
        // Short chains: every fifth bone starts again at the skeleton.
        if (b % 5 == 0)
            skeleton->CreateBone(name, 0, &local, bone.put());
        else
            bones.back()->CreateBone(name, 0, &local, bone.put());
        SysFreeString(name);
        BYTE id = 0;
        bone->get_ID(&id);
        ids.push_back(id);
        bones.push_back(bone);
    }

    ComPtr<IMesh> mesh;
    character->GetDefaultMesh(mesh.put());
    const LONG side = 250;
    std::vector<tagVornVertex> vertices(size_t(size.vertices));
    for (LONG i = 0; i < size.vertices; ++i) {
        tagVornVertex& v = vertices[size_t(i)];
        v.x = float(i % side), v.y = float(i / side), v.z = 0.001f * float(i);
        v.matrixIndex[0] = ids[size_t(i) % ids.size()];
        v.matrixIndex[1] = ids[size_t(i + 1) % ids.size()];
        v.blend0 = 0.6f;
    }
    std::vector<tagVornTriangle> faces;
    for (LONG i = 0; i + side + 1 < size.vertices; ++i) {
        if (i % side == side - 1)
            continue;
        tagVornTriangle f;
        InitTriangleRecord(f);
        f.index[0] = USHORT(i), f.index[1] = USHORT(i + 1), f.index[2] = USHORT(i + side);
        faces.push_back(f);
        f.index[0] = USHORT(i + 1), f.index[1] = USHORT(i + side + 1), f.index[2] = USHORT(i + side);
        faces.push_back(f);
    }
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);

    size_t keys = 0;
    for (LONG a = 0; a < size.animations; ++a) {
        ComPtr<IAnimation> animation;
        BSTR name = Text(L"Take" + std::to_wstring(a));
        character->CreateAnimation(name, animation.put());
        SysFreeString(name);
        animation->put_NumFrames(size.frames);
        for (BYTE id : ids) {
            ComPtr<IAnimKeyList> list;
            if (FAILED(animation->GetAnimKeyList(id, list.put())) || !list)
                continue;
            ComPtr<IUnknown> tracks[3];
            list->GetRotationList(tracks[0].put());
            list->GetScalingList(tracks[1].put());
            list->GetTranslationList(tracks[2].put());
            for (int t = 0; t < 3; ++t) {
                ComPtr<IKeyFrameList> track;
                if (!tracks[t] || FAILED(tracks[t].As(&track)))
                    continue;
                for (LONG frame = 1; frame <= size.frames; ++frame) {
                    if (t == 0) {
                        CMat4 m;
                        m.RotationXYZ(0.01f * float(frame), 0.02f * float(id), 0.0f);
                        track->CreateFrame(frame, m.m, 16);
                    } else {
                        const float xyz[3] = {1.0f + 0.001f * float(frame), 1.0f, float(id)};
                        track->CreateFrame(frame, xyz, 3);
                    }
                    ++keys;
                }
            }
        }
    }
    return size_t(size.vertices) + faces.size() + keys;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

size_t FileSize(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    return size_t(data.nFileSizeLow) | (size_t(data.nFileSizeHigh) << 32);
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Loading reports problems through message boxes unless told otherwise.
    SetMessageReporter([](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; });
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "kinovane_ugh_bench.ugh";

    const Size sizes[] = {
        {"small (5,000 vertices, 10 bones, 1 x 100 frames)", 5000, 10, 1, 100},
        {"large (50,000 vertices, 100 bones, 10 x 100 frames)", 50000, 100, 10, 100},
    };
    std::printf(".ugh save and load, beside a memory copy of the file's bytes\n");
    double perItem[2][2] = {};
    int row = 0;
    for (const Size& size : sizes) {
        Character source;
        const size_t items = Build(source.Get(), size);

        auto start = Clock::now();
        const int saved = WriteUghFile(path.c_str(), source.Get(), nullptr, nullptr);
        const double saveSeconds = Seconds(Clock::now() - start);
        const size_t bytes = FileSize(path.c_str());

        Character target;
        start = Clock::now();
        const int loaded = ReadUghFile(path.c_str(), target.Get(), nullptr, nullptr);
        const double loadSeconds = Seconds(Clock::now() - start);

        // The baseline: copying the same bytes in memory, repeated for a steady figure.
        std::vector<char> from(bytes, 1), to(bytes);
        const int copies = 20;
        start = Clock::now();
        for (int i = 0; i < copies; ++i) {
            from[size_t(i) % bytes] = char(i);
            std::memcpy(to.data(), from.data(), bytes);
        }
        const double copySeconds = Seconds(Clock::now() - start) / copies;
        volatile char sink = to[bytes / 2];
        (void)sink;

        const double mb = double(bytes) / (1024.0 * 1024.0);
        std::printf("\n%s: %zu items, file %.2f MB (save %d, load %d)\n", size.label, items, mb, saved, loaded);
        std::printf("  save   %9.1f MB/s  %8.1f ms\n", mb / saveSeconds, saveSeconds * 1e3);
        std::printf("  load   %9.1f MB/s  %8.1f ms\n", mb / loadSeconds, loadSeconds * 1e3);
        std::printf("  memcpy %9.1f MB/s  %8.3f ms\n", mb / copySeconds, copySeconds * 1e3);
        std::printf("  per item: save %.1f ns, load %.1f ns\n", saveSeconds * 1e9 / double(items),
                    loadSeconds * 1e9 / double(items));
        perItem[row][0] = saveSeconds * 1e9 / double(items);
        perItem[row][1] = loadSeconds * 1e9 / double(items);
        ++row;
    }
    std::printf("\ngrowth of the cost per item from small to large: save %.2fx, load %.2fx\n",
                perItem[1][0] / perItem[0][0], perItem[1][1] / perItem[0][1]);
    DeleteFileA(path.c_str());
    CoUninitialize();
    return 0;
}
