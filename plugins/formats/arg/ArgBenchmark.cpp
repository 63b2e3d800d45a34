// Measures ARG export and import of characters of 1,000 to 65,536 vertices
// (a skinned mesh of as many faces, a chain of bones, animations keyed on
// every bone) beside a plain pass of the checked cursor over the same bytes,
// taking every field as 32-bit numbers: no other reader takes ARG files.
// Prints MB/s of each and the time per megabyte from the smallest to the
// largest character, which should stay flat (linear growth). Each figure is
// the fastest of three runs. Not run by the tests.
#include "ArgFormats.h"
#include "ArgLayout.h"
#include "ByteCursor.h"
#include "BenchmarkTiming.h"
#include "CharacterFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// Builds a character whose skeleton and animations are the same at every size: 16 bones times 2
// animations times 30 frames give 960 translation keys. Only the mesh grows with vertexCount, so
// the fixed part weighs most in the smallest file.
void Fill(ICharacter* character, LONG vertexCount)
{
    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    ComPtr<IBone> parent;
    std::vector<BYTE> ids;
    // The parent is null on the first round alone, so Bone0 hangs on the skeleton and each later
    // bone on the one before it, which gives a chain 16 deep.
    for (int i = 0; i < 16; ++i) {
        Bstr name((L"Bone" + std::to_wstring(i)).c_str());
        ComPtr<IBone> bone;
        if (parent)
            parent->CreateBone(name.b, 0, nullptr, bone.put());
        else
            skeleton->CreateBone(name.b, 0, nullptr, bone.put());
        BYTE id = 0;
        bone->get_ID(&id);
        ids.push_back(id);
        parent = bone;
    }
    for (int a = 0; a < 2; ++a) {
        Bstr name(a ? L"Run" : L"Walk");
        ComPtr<IAnimation> animation;
        character->CreateAnimation(name.b, animation.put());
        animation->put_NumFrames(30);
        for (BYTE id : ids) {
            ComPtr<IAnimKeyList> keys;
            animation->GetAnimKeyList(id, keys.put());
            ComPtr<IUnknown> track;
            keys->GetTranslationList(track.put());
            ComPtr<IKeyFrameList> list;
            track.As(&list);
            // The character counts its frames from 1, so the 30 keys fill frames 1 to 30.
            for (LONG frame = 1; frame <= 30; ++frame) {
                const float move[3] = {float(frame), 0.0f, 1.0f};
                list->CreateFrame(frame, move, 3);
            }
        }
    }
    std::vector<tagVornVertex> vertices(static_cast<std::size_t>(vertexCount));
    // Lays the vertices out in rows of 256 and deals the bones out in turn: vertex 300 lands at x
    // 44, y 1 and takes ids[12], with its full weight on that one bone.
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i].x = float(i % 256);
        vertices[i].y = float(i / 256);
        vertices[i].matrixIndex[0] = ids[i % ids.size()];
        vertices[i].blend0 = 1.0f;
    }
    std::vector<tagVornTriangle> faces(vertices.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        InitTriangleRecord(faces[f]);
        // The corners wrap at the end of the list, so every index stays in range: with 1,000
        // vertices the last face, 999, has corners 999, 0 and 1.
        for (int c = 0; c < 3; ++c)
            faces[f].index[c] = USHORT((f + std::size_t(c)) % vertices.size());
    }
    ComPtr<IMesh> mesh;
    character->GetDefaultMesh(mesh.put());
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
}

} // namespace

int main()
{
    // COM must be up before the first character is made. The characters live inside the loop below
    // and are gone before CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::printf("ARG export and import beside a plain pass of the cursor over the same bytes\n");
    std::printf("%9s %9s %12s %12s %12s %14s %14s\n", "vertices", "MB", "export MB/s", "import MB/s", "plain MB/s",
                "export s/MB", "import s/MB");
    double firstExport = 0, firstImport = 0, lastExport = 0, lastImport = 0;
    // The sizes must rise, as the closing ratio sets the last round against the first. 65,536 is
    // the most vertices a 16-bit face index can reach.
    for (LONG vertices : {1000, 4000, 16000, 65536}) {
        OwnedCharacter source;
        Fill(source.Get(), vertices);
        TempFile file("bench.arg");
        arg::CArgExport exporter;
        arg::CArgImport importer;
        const double exportSeconds =
            bench::FastestSeconds(3, [&] { exporter.Export(file.Path(), source.Get(), nullptr, nullptr); });
        // Takes the file the last export run left, so import and the plain pass work on the same
        // bytes. The plain pass has them in memory already, while import starts from the path.
        const std::vector<BYTE> bytes = file.Read();
        const double megabytes = double(bytes.size()) / 1e6;
        // Every run imports into a new character, so none adds to what an earlier run brought in.
        // Making and destroying that character counts in the time.
        const double importSeconds = bench::FastestSeconds(3, [&] {
            OwnedCharacter target;
            importer.Import(file.Path(), target.Get(), nullptr, nullptr);
        });
        // Being volatile, the sink makes the sum a visible result, so the optimizer cannot drop
        // the reading loop. Up to three bytes at the end of the file stay unread.
        volatile std::uint32_t sink = 0;
        const double plainSeconds = bench::FastestSeconds(3, [&] {
            CByteCursor cursor(bytes.data(), bytes.size());
            std::uint32_t sum = 0;
            while (cursor.Remaining() >= 4)
                sum += cursor.U32();
            sink = sum;
        });
        std::printf("%9ld %9.2f %12.1f %12.1f %12.1f %14.4f %14.4f\n", long(vertices), megabytes,
                    megabytes / exportSeconds, megabytes / importSeconds, megabytes / plainSeconds,
                    exportSeconds / megabytes, importSeconds / megabytes);
        // Zero marks the first round, whose figures become the base of the ratio. If export took
        // 0.02 s/MB there and 0.03 at the largest size, the last line would print 1.50x.
        if (firstExport == 0) {
            firstExport = exportSeconds / megabytes;
            firstImport = importSeconds / megabytes;
        }
        lastExport = exportSeconds / megabytes;
        lastImport = importSeconds / megabytes;
    }
    std::printf("time per MB, largest over smallest: export %.2fx, import %.2fx (flat is linear growth)\n",
                lastExport / firstExport, lastImport / firstImport);
    CoUninitialize();
    return 0;
}
