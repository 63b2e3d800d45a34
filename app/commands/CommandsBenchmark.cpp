// Measures Select All and Delete Mesh Selection as the editing commands run
// them (a copy of the mesh, the undo group, the mesh recorded, the
// operation, the comparison with the copy, the views told) beside the mesh
// operation alone, on grids of about 1,000 to 65,000 vertices. Prints the
// time per vertex of each, the command's cost over the operation's, and the
// growth of the per-vertex cost from the smallest grid to the largest. Each
// figure is the fastest of several runs, each run starting with the mesh out
// of the processor's caches. Not run by the tests.
#include "BenchmarkModel.h"
#include "CommandIds.h"
#include "MeshCommands.h"
#include "TestHost.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

// A host whose undo groups go to the tree's handler; it tells no views.
class CBenchHost final : public testing::CTestHost {
public:
    STDMETHODIMP BeginUndoGroup(LPCWSTR desc) noexcept override { return handler->undoGroupBegin(desc); }
    STDMETHODIMP EndUndoGroup(LONG commit) noexcept override { return handler->undoGroupEnd(commit); }
    STDMETHODIMP UpdateMesh(IMesh* mesh, ULONG) noexcept override { return mesh->FireChangeEvent(); }
    CUndoHandler* handler = nullptr;
};

// The fastest of the repeats of `body`, each after `prepare` (not timed).
double FastestMs(int repeats, const std::function<void()>& prepare, const std::function<void()>& body)
{
    double fastest = 1e30;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        LeaveCaches();
        const auto start = Clock::now();
        body();
        fastest = std::min(fastest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return fastest;
}

struct Command {
    const char* name;
    UINT id;
    bool someSelected;
    HRESULT (*operation)(IMesh*);
};

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<CBenchHost> host;
    host.Attach(new CBenchHost());
    BenchmarkModel bench;
    if (!bench.Start(host.Get()))
        return 1;
    host->handler = bench.handler.Get();
    IMesh* mesh = bench.mesh.Get();
    CUndoHandler* handler = bench.handler.Get();

    commands::CommandContext context;
    context.host = host.Get();
    context.mesh = mesh;
    context.model = bench.model.Get();

    const Command commandsToMeasure[] = {
        {"Select All", commandids::kEditSelectAll, false, [](IMesh* m) { return m->SelectAll(1, 0); }},
        {"Delete Mesh Selection", commandids::kEditDeleteMesh, true, [](IMesh* m) { return m->DeleteSelection(0); }},
    };
    const int sides[] = {32, 71, 126, 180, 255};
    const int repeats = 7;
    std::printf("ns per vertex, the fastest of %d runs; command = copy, undo group, record, operation, compare, "
                "update\n",
                repeats);
    std::printf("%-22s %8s | %10s %10s %7s\n", "command", "vertices", "command", "operation", "ratio");
    for (const Command& command : commandsToMeasure) {
        double first[2] = {}, last[2] = {};
        for (int side : sides) {
            const LONG vertices = LONG(side) * side;
            const double commandMs = FastestMs(
                repeats, [&] { FillWavyGrid(mesh, side, command.someSelected), handler->Clear(); },
                [&] { commands::RunMeshCommand(command.id, context); });
            const double operationMs = FastestMs(
                repeats, [&] { FillWavyGrid(mesh, side, command.someSelected); }, [&] { command.operation(mesh); });
            const double perVertex[2] = {commandMs * 1e6 / vertices, operationMs * 1e6 / vertices};
            if (side == sides[0])
                first[0] = perVertex[0], first[1] = perVertex[1];
            last[0] = perVertex[0], last[1] = perVertex[1];
            std::printf("%-22s %8ld | %10.2f %10.2f %6.2fx\n", command.name, long(vertices), perVertex[0], perVertex[1],
                        perVertex[0] / perVertex[1]);
        }
        std::printf("%-22s growth per vertex from %d to %d vertices: command %.2fx, operation %.2fx\n\n", command.name,
                    sides[0] * sides[0], sides[4] * sides[4], last[0] / first[0], last[1] / first[1]);
    }
    bench.Stop();
    return 0;
}
