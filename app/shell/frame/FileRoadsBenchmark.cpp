// Measures the main frame's own roads beside the work they end in, on grids
// of about 1,000 to 65,000 vertices in the frame's current character: Select
// All and Delete Mesh Selection through the dispatcher (the copy, the undo
// step, the mesh recorded, the views and panes told, the states refreshed)
// beside the mesh operation alone, and a ".ugh" file saved and opened through
// the frame (the exporter or importer object of the user interface, its root
// events, the new character shown, the recent list) beside WriteUghFile and
// ReadUghFile alone. Prints the cost per vertex of each, the road's cost over
// the plain work, and the growth of the cost per vertex from the smallest
// grid to the largest. Each figure is the fastest of several runs. Then the
// private memory that opening a character of 1 to 30 MB adds, through the
// frame and through ReadUghFile alone, per MB of file. Not run by the tests.
#include "BenchmarkFrame.h"
#include "BenchmarkModel.h"
#include "BenchmarkTiming.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MeshAnimation.h"
#include "UghFile.h"
#include "WorkMemory.h"
#include "mesh/MeshRecords.h"
#include "tree/ProgramServices.h"
#include "TestBstr.h"

#include "ProcessMemory.h"

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::bench;

namespace {

constexpr int kCommandRuns = 5;
constexpr int kFileRuns = 3;
constexpr LONG kNativeFilter = 1;

// The fastest of the runs of `body`, each after `prepare` (not timed), per vertex.
double FastestPerVertex(int runs, size_t vertices, const std::function<void()>& prepare,
                        const std::function<void()>& body)
{
    double fastest = 1e30;
    for (int run = 0; run < runs; ++run) {
        prepare();
        LeaveCaches();
        fastest = std::min(fastest, NanosecondsPer(vertices, body));
    }
    return fastest;
}

struct Row {
    const char* label;
    std::vector<double> perVertex;
};

void PrintPair(const Row& road, const Row& plain)
{
    PrintRow(road.label, road.perVertex);
    PrintRow(plain.label, plain.perVertex);
    std::printf("  %-32s", "road / plain");
    for (size_t i = 0; i < road.perVertex.size(); ++i)
        std::printf(" %9.2fx", road.perVertex[i] / plain.perVertex[i]);
    std::printf("\n");
}

// The private memory this process uses: its committed private regions
// less the free blocks its heaps and the work memory keep committed. The committed figure alone
// would not do: a heap keeps what was freed and hands it out again, so a
// character opened after another one was let go would add little or nothing
// to it (and Wine leaves the process counters' private figure at 0).
double UsedPrivateMegabytes()
{
    const double committed = testing::CommittedMemoryOf(GetCurrentProcess()).privateMb;
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(DWORD(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    heaps.resize(std::min<std::size_t>(count, heaps.size()));
    double free = 0;
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry))
            if ((entry.wFlags & (PROCESS_HEAP_ENTRY_BUSY | PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) == 0)
                free += double(entry.cbData);
        HeapUnlock(heap);
    }
    return committed - (free + double(KeptWorkMemory())) / 1048576.0;
}

double FileMegabytes(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return double((ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow) / 1048576.0;
}

// Makes a character of about `megabytes` in a .ugh file: a wavy grid, and
// for the larger sizes a vertex animation whose keys hold every vertex.
// Saves it to `path`; answers the file's size in MB.
double MakeCharacterFile(ICharacter* character, const std::string& path, double megabytes)
{
    ComPtr<IMesh> mesh;
    character->GetDefaultMesh(mesh.put());
    FillWavyGrid(mesh.Get(), 255, false);
    WriteUghFile(path.c_str(), character, nullptr, nullptr);
    const double grid = FileMegabytes(path);
    if (megabytes < grid) {
        FillWavyGrid(mesh.Get(), std::max(8, int(255 * std::sqrt(megabytes / grid))), false);
        WriteUghFile(path.c_str(), character, nullptr, nullptr);
        return FileMegabytes(path);
    }
    ComPtr<IAnimation> animation;
    testing::Bstr name(L"Keys");
    character->CreateAnimation(name.b, animation.put());
    ComPtr<IMeshAnimation> keyed;
    ComPtr<IMeshKeyList> keys;
    if (!animation || FAILED(mesh->QueryInterface(IID_PPV_ARGS(keyed.put()))) ||
        FAILED(keyed->CreateMeshKeyList(animation.Get(), keys.put())))
        return grid;
    LONG count = 0;
    mesh->GetVertexCount(&count);
    std::vector<tagVertex3d> positions(std::size_t(count), tagVertex3d{0, 0, 0});
    const auto addKeys = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            for (std::size_t i = 0; i < positions.size(); ++i)
                positions[i] = {float(i % 255), float(k), float(i / 255)};
            ComPtr<IMeshKey> key;
            keys->CreateFrame(ULONG(k), positions.data(), count, key.put());
        }
    };
    // Keys are added towards the size in steps, each sized by what the last
    // keys added cost in the file: the first key alone does not show in it
    // (sized from the first, the largest file came out four times too big).
    int keyCount = 1;
    addKeys(0, keyCount);
    WriteUghFile(path.c_str(), character, nullptr, nullptr);
    double size = FileMegabytes(path);
    int addedKeys = 0;
    double addedSize = 0;
    for (int step = 0; step < 12 && size < megabytes * 0.95; ++step) {
        const double perKey = addedKeys > 0 && addedSize > 0 ? addedSize / addedKeys : 0;
        const int more = perKey > 0 ? std::max(1, int((megabytes - size) / perKey * 0.95)) : keyCount;
        addKeys(keyCount, keyCount + more);
        keyCount += more;
        WriteUghFile(path.c_str(), character, nullptr, nullptr);
        const double grown = FileMegabytes(path);
        addedKeys = more;
        addedSize = grown - size;
        size = grown;
    }
    return size;
}

// What opening a character adds to the program's private memory, through
// the frame's road and through ReadUghFile into a new character, for files
// of 1 to 30 MB: the memory per byte of file should stay as files grow.
void OpenedMemory(shell::CMainFrame& frame, const std::string& roadFile, const std::string& plainFile)
{
    const std::vector<double> targets = {1, 3, 10, 30};
    std::vector<double> fileSizes, road, plain;
    for (double wanted : targets) {
        {
            ComPtr<ICharacter> maker;
            frame.CreateCharacter(nullptr, nullptr, L"character", maker.put());
            if (!maker)
                return;
            fileSizes.push_back(MakeCharacterFile(maker.Get(), roadFile, wanted));
            maker->SetDirty(FALSE);
            frame.DestroyCharacter(maker.Get());
        }
        CopyFileA(roadFile.c_str(), plainFile.c_str(), FALSE);
        frame.Document().Character()->SetDirty(FALSE);
        // From an empty document, so that the character the open replaces
        // does not count against it.
        frame.New(FALSE);
        testing::PumpFrameMessages();
        const double before = UsedPrivateMegabytes();
        frame.OpenFile(roadFile, kNativeFilter, true);
        testing::PumpFrameMessages();
        road.push_back(UsedPrivateMegabytes() - before);
        frame.Document().Character()->SetDirty(FALSE);

        ComPtr<ICharacter> target;
        frame.CreateCharacter(nullptr, nullptr, L"character", target.put());
        testing::PumpFrameMessages();
        const double plainBefore = UsedPrivateMegabytes();
        ReadUghFile(plainFile.c_str(), target.Get(), nullptr, nullptr);
        plain.push_back(UsedPrivateMegabytes() - plainBefore);
        target->SetDirty(FALSE);
        frame.DestroyCharacter(target.Get());
        testing::PumpFrameMessages();
    }
    std::printf("\nMemory after opening a character (MB of private memory in use added)\n");
    std::printf("  %-28s", "file MB");
    for (double size : fileSizes)
        std::printf(" %9.1f", size);
    std::printf("\n  %-28s", "Open (frame road)");
    for (double added : road)
        std::printf(" %9.1f", added);
    std::printf("\n  %-28s", "ReadUghFile");
    for (double added : plain)
        std::printf(" %9.1f", added);
    std::printf("\n  %-28s", "road per MB of file");
    for (std::size_t i = 0; i < road.size(); ++i)
        std::printf(" %9.2f", road[i] / fileSizes[i]);
    std::printf("\n  %-28s", "ReadUghFile per MB of file");
    for (std::size_t i = 0; i < plain.size(); ++i)
        std::printf(" %9.2f", plain[i] / fileSizes[i]);
    std::printf("\n");
    const double roadGrowth = (road.back() / fileSizes.back()) / (road.front() / fileSizes.front());
    const double ratio = road.back() / plain.back();
    std::printf("  road per MB from the smallest file to the largest: %.2fx (goal <= 2x) %s\n", roadGrowth,
                roadGrowth <= 2 ? "met" : "NOT met");
    std::printf("  road / ReadUghFile at the largest file: %.2fx (goal <= 1.2x) %s\n", ratio,
                ratio <= 1.2 ? "met" : "NOT met");
}

int Run()
{
    testing::CBenchmarkFrame frame("fileroads-bench");
    if (!frame.Opened())
        return 1;

    const std::string roadFile = testing::BenchmarkTempPath("fileroads-bench-road.ugh");
    const std::string plainFile = testing::BenchmarkTempPath("fileroads-bench-plain.ugh");
    const int sides[] = {32, 71, 126, 180, 255};
    std::vector<size_t> sizes;
    Row selectRoad{"Select All (command)", {}}, selectPlain{"IMesh::SelectAll", {}};
    Row deleteRoad{"Delete Mesh Selection (command)", {}}, deletePlain{"IMesh::DeleteSelection", {}};
    Row saveRoad{"Save (frame road)", {}}, savePlain{"WriteUghFile", {}};
    Row openRoad{"Open (frame road)", {}}, openPlain{"ReadUghFile", {}};
    for (const int side : sides) {
        const size_t vertices = size_t(side) * side;
        sizes.push_back(vertices);
        const auto mesh = [&] {
            ComPtr<IMesh> current;
            frame->GetDefaultMesh(current.put());
            return current;
        };
        selectRoad.perVertex.push_back(FastestPerVertex(
            kCommandRuns, vertices,
            [&] { FillWavyGrid(mesh().Get(), side, false), frame->OnCommand(commandids::kEditClearUndo); },
            [&] { frame->OnCommand(commandids::kEditSelectAll); }));
        selectPlain.perVertex.push_back(FastestPerVertex(
            kCommandRuns, vertices, [&] { FillWavyGrid(mesh().Get(), side, false); },
            [&] { mesh()->SelectAll(1, 0); }));
        deleteRoad.perVertex.push_back(FastestPerVertex(
            kCommandRuns, vertices,
            [&] { FillWavyGrid(mesh().Get(), side, true), frame->OnCommand(commandids::kEditClearUndo); },
            [&] { frame->OnCommand(commandids::kEditDeleteMesh); }));
        deletePlain.perVertex.push_back(FastestPerVertex(
            kCommandRuns, vertices, [&] { FillWavyGrid(mesh().Get(), side, true); },
            [&] { mesh()->DeleteSelection(0); }));
        testing::PumpFrameMessages();

        FillWavyGrid(mesh().Get(), side, false);
        saveRoad.perVertex.push_back(FastestPerVertex(
            kFileRuns, vertices, [] {},
            [&] { frame->SaveFile(frame->Document().Character(), roadFile, kNativeFilter, true); }));
        savePlain.perVertex.push_back(FastestPerVertex(
            kFileRuns, vertices, [] {},
            [&] { WriteUghFile(plainFile.c_str(), frame->Document().Character(), nullptr, nullptr); }));
        openRoad.perVertex.push_back(FastestPerVertex(
            kFileRuns, vertices, [&] { frame->Document().Character()->SetDirty(FALSE); },
            [&] { frame->OpenFile(roadFile, kNativeFilter, true); }));
        ComPtr<ICharacter> target;
        openPlain.perVertex.push_back(FastestPerVertex(
            kFileRuns, vertices,
            [&] {
                if (target)
                    frame->DestroyCharacter(target.Get());
                target = nullptr;
                frame->CreateCharacter(nullptr, nullptr, L"character", target.put());
            },
            [&] { ReadUghFile(plainFile.c_str(), target.Get(), nullptr, nullptr); }));
        if (target)
            frame->DestroyCharacter(target.Get());
        testing::PumpFrameMessages();
    }

    std::printf("The frame's roads beside the work they end in; ns per vertex, the fastest of %d runs (commands) "
                "and %d runs (files)\n",
                kCommandRuns, kFileRuns);
    PrintHeader("vertices", sizes);
    PrintPair(selectRoad, selectPlain);
    PrintPair(deleteRoad, deletePlain);
    PrintPair(saveRoad, savePlain);
    PrintPair(openRoad, openPlain);

    OpenedMemory(*frame.Get(), roadFile, plainFile);

    DeleteFileA(roadFile.c_str());
    DeleteFileA(plainFile.c_str());
    return 0;
}

} // namespace

int main()
{
    return kinovane::testing::RunFrameBenchmark(Run);
}
