// Measures Batch Conversion beside the work it ends in: 1 to 50 ".ugh"
// characters of about 25,000 vertices converted to ".ugh" through the
// frame's host (the progress task on the worker thread, each file handed to
// the user-interface thread, a temporary character made, imported through
// the user interface's importer, exported through its exporter and
// destroyed) beside ReadUghFile and WriteUghFile of the same files into
// characters made beforehand. Prints the cost per file of both, the batch
// over the plain road, and the growth of the cost per file from 1 file to
// 50. Each figure is the median of rounds in which the two roads take
// turns. Not run by the tests.
#include "BenchmarkFrame.h"
#include "BenchmarkModel.h"
#include "BenchmarkTiming.h"
#include "UghFile.h"
#include "dialogs/BatchConvert.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::bench;
using namespace kinovane::testing;

namespace {

constexpr int kGridSide = 158; // 24,964 vertices
constexpr int kRounds = 5;
constexpr size_t kMostFiles = 50;
constexpr LONG kNativeFilter = 1;

int Run()
{
    CBenchmarkFrame frame("batch-convert-bench");
    if (!frame.Opened())
        return 1;

    // The sources, copies of one character, and a folder for each road's output.
    const std::string folder = BenchmarkTempPath("batch-bench");
    const std::string batchOut = folder + "\\batch", plainOut = folder + "\\plain";
    for (const std::string& made : {folder, batchOut, plainOut})
        CreateDirectoryA(made.c_str(), nullptr);
    std::vector<std::string> sources;
    {
        ComPtr<ICharacter> maker;
        frame->CreateCharacter(nullptr, nullptr, L"character", maker.put());
        ComPtr<IMesh> mesh;
        if (!maker || FAILED(maker->GetDefaultMesh(mesh.put())))
            return 1;
        FillWavyGrid(mesh.Get(), kGridSide, false);
        sources.push_back(folder + "\\source0.ugh");
        if (WriteUghFile(sources[0].c_str(), maker.Get(), nullptr, nullptr) != kUghOk)
            return 1;
        maker->SetDirty(FALSE);
        frame->DestroyCharacter(maker.Get());
        for (size_t i = 1; i < kMostFiles; ++i) {
            sources.push_back(folder + "\\source" + std::to_string(i) + ".ugh");
            CopyFileA(sources[0].c_str(), sources[i].c_str(), FALSE);
        }
    }

    const std::vector<size_t> counts = {1, 5, 20, 50};
    std::vector<double> batch, plain;
    size_t failures = 0;
    for (const size_t count : counts) {
        const std::vector<std::string> listed(sources.begin(), sources.begin() + std::ptrdiff_t(count));
        const BatchPlan plan = PlanBatchConversion(listed, batchOut, ".ugh");
        std::vector<ComPtr<ICharacter>> targets;
        const auto dropTargets = [&] {
            for (ComPtr<ICharacter>& target : targets) {
                target->SetDirty(FALSE);
                frame->DestroyCharacter(target.Get());
            }
            targets.clear();
        };
        const PreparedRoad batchRoad{[] { PumpFrameMessages(); },
                                     [&] {
                                         const BatchReport report =
                                             RunBatchConversion(frame.Get(), kNativeFilter, plan);
                                         failures += report.failed.size();
                                     }};
        const PreparedRoad plainRoad{[&] {
                                         dropTargets();
                                         for (size_t i = 0; i < count; ++i) {
                                             targets.emplace_back();
                                             frame->CreateCharacter(nullptr, nullptr, L"character/",
                                                                    targets.back().put());
                                         }
                                         PumpFrameMessages();
                                     },
                                     [&] {
                                         for (size_t i = 0; i < count; ++i) {
                                             const std::string out = plainOut + "\\source" + std::to_string(i) + ".ugh";
                                             ReadUghFile(listed[i].c_str(), targets[i].Get(), nullptr, nullptr);
                                             WriteUghFile(out.c_str(), targets[i].Get(), nullptr, nullptr);
                                         }
                                     }};
        const std::vector<double> ns = MedianNsPreparedInTurns(kRounds, {batchRoad, plainRoad});
        dropTargets();
        batch.push_back(ns[0] / double(count));
        plain.push_back(ns[1] / double(count));
    }

    std::printf("Batch Conversion of .ugh characters of %d vertices beside ReadUghFile and WriteUghFile;\n"
                "ns per file, the median of %d rounds with the roads in turn\n",
                kGridSide * kGridSide, kRounds);
    PrintHeader("files", counts);
    PrintRow("Batch Conversion", batch);
    PrintRow("ReadUghFile + WriteUghFile", plain);
    std::printf("  %-32s", "batch / plain");
    double worst = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        std::printf(" %9.2fx", batch[i] / plain[i]);
        worst = std::max(worst, batch[i] / plain[i]);
    }
    std::printf("\n");
    if (failures)
        std::printf("  %zu files were not converted\n", failures);
    PrintGoal("batch / plain at every size", worst, 2);
    PrintGoal("batch cost per file from 1 file to 50", batch.back() / batch.front(), 2);

    for (const std::string& out : {batchOut, plainOut})
        for (size_t i = 0; i < kMostFiles; ++i)
            DeleteFileA((out + "\\source" + std::to_string(i) + ".ugh").c_str());
    for (const std::string& source : sources)
        DeleteFileA(source.c_str());
    for (const std::string& made : {batchOut, plainOut, folder})
        RemoveDirectoryA(made.c_str());
    return 0;
}

} // namespace

int main()
{
    return kinovane::testing::RunFrameBenchmark(Run);
}
