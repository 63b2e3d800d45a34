// Creates objects one undoable step at a time under a root with an undo
// handler, then undoes every step, and prints the time per step after 1,000
// and after 30,000 steps beside a plain history (a stack of saved copies of
// the same size) measured in the same run.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "com/ComPtr.h"
#include "ProgramServicesSetup.h"
#include "undo/UndoHandler.h"
#include "BenchmarkRoot.h"
#include "BenchmarkTiming.h"

using namespace kinovane;
using namespace kinovane::bench;

namespace {

// What a plain history keeps per step: a copy of the bytes that restore it.
struct PlainStep {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

// Average time of one step, for making it and for taking it back.
struct Costs {
    double create = 0;
    double undo = 0;
};

// The baseline allocates two blocks per step, one in `live` standing for the object and one in
// `history` as its saved copy. Its undo only frees both, since a plain history has nothing to look
// up or rebuild.
Costs PlainCosts(size_t steps, size_t bytesPerStep)
{
    std::vector<char> record(bytesPerStep, 'x');
    std::vector<PlainStep> history;
    std::vector<std::unique_ptr<char[]>> live;
    Costs costs;
    costs.create = NanosecondsPer(steps, [&] {
        for (size_t i = 0; i < steps; ++i) {
            live.push_back(std::make_unique<char[]>(bytesPerStep));
            PlainStep step;
            step.bytes = std::make_unique<char[]>(bytesPerStep);
            std::memcpy(step.bytes.get(), record.data(), bytesPerStep);
            step.size = bytesPerStep;
            history.push_back(std::move(step));
        }
    });
    costs.undo = NanosecondsPer(steps, [&] {
        while (!history.empty()) {
            history.pop_back();
            live.pop_back();
        }
    });
    return costs;
}

// Runs in an emptied history and a container of its own, so that the run of 1,000 steps leaves
// nothing behind for the run of 30,000.
Costs ObjectCosts(BenchmarkRoot& bench, CUndoHandler& handler, size_t steps)
{
    handler.Clear();
    // Leaves room beyond the run: 1,000 steps ask for a stack of 1,016, so no measured step should
    // be pushed out before it is undone.
    handler.SetStackSize(LONG(steps + 16));
    ComPtr<IUserObject> container;
    // The container is made without an undo step, otherwise its creation would lie in the history
    // below the measured steps.
    bench.top->PreventUndoUnits(TRUE);
    bench.top->CreateChild(L"Container", bench.node.Get(), nullptr, container.put());
    bench.top->PreventUndoUnits(FALSE);
    Costs costs;
    costs.create = NanosecondsPer(steps, [&] {
        for (size_t i = 0; i < steps; ++i) {
            ComPtr<IUserObject> child;
            container->CreateChild(L"Node", bench.node.Get(), nullptr, child.put());
        }
    });
    // Counted outside the timed call because the loop stops at the first result other than S_OK;
    // the printed shortfall tells that the undo time covers fewer steps than asked for.
    size_t undone = 0;
    costs.undo = NanosecondsPer(steps, [&] {
        while (undone < steps && handler.Undo(1) == S_OK)
            ++undone;
    });
    if (undone != steps)
        std::printf("  (undid %zu of %zu steps)\n", undone, steps);
    // The history is emptied first, then the container goes without recording a step of its own.
    handler.Clear();
    bench.top->PreventUndoUnits(TRUE);
    bench.top->RemoveChild(container.Get());
    bench.top->PreventUndoUnits(FALSE);
    return costs;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    BenchmarkRoot bench;
    if (!bench.Start())
        return 1;
    ComPtr<CUndoHandler> handler;
    if (FAILED(CUndoHandler::Create(ComponentUndoManagers(), handler)) || !handler->HasManager()) {
        std::printf("no undo manager: LustranoUI.dll must sit beside the program\n");
        return 1;
    }
    handler->Init(nullptr, nullptr, bench.top.Get(), 100);
    bench.root->SetUndoEventHandler(handler.Get());

    // The bytes an object's step keeps: the stream of one new object.
    ULONGLONG bytesPerStep = 0;
    {
        // The sample is created and removed without undo steps, so measuring it leaves the history
        // as it was.
        ComPtr<IUserObject> sample;
        bench.top->PreventUndoUnits(TRUE);
        bench.top->CreateChild(L"Sample", bench.node.Get(), nullptr, sample.put());
        ComPtr<IStream> stream;
        // TRUE makes the stream free its memory block when it is released.
        CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
        sample->CopyToStream(stream.Get(), 3);
        STATSTG stat{};
        stream->Stat(&stat, STATFLAG_NONAME);
        bytesPerStep = stat.cbSize.QuadPart;
        bench.top->RemoveChild(sample.Get());
        bench.top->PreventUndoUnits(FALSE);
    }

    // The order matters: the goals below divide the last result by the first, so the smallest size
    // must stay in front.
    const std::vector<size_t> sizes{1000, 30000};
    std::vector<double> create, undo, plainCreate, plainUndo;
    for (size_t steps : sizes) {
        const Costs plain = PlainCosts(steps, size_t(bytesPerStep));
        const Costs objects = ObjectCosts(bench, *handler.Get(), steps);
        plainCreate.push_back(plain.create);
        plainUndo.push_back(plain.undo);
        create.push_back(objects.create);
        undo.push_back(objects.undo);
    }
    PrintHeader("undoable steps", sizes);
    PrintRow("create one object (one step)", create);
    PrintRow("plain: save a copy", plainCreate);
    PrintRow("undo one step", undo);
    PrintRow("plain: drop a copy", plainUndo);
    std::printf("  (%llu bytes saved per step)\n", bytesPerStep);

    std::printf("\nGoals\n");
    // A ratio near 1 means that a long history costs no more per step; 500 ns at 1,000 and 900 ns
    // at 30,000 steps would give 1.8.
    PrintGoal("create: cost per step at 30,000 against 1,000", create.back() / create.front(), 2);
    PrintGoal("undo: cost per step at 30,000 against 1,000", undo.back() / undo.front(), 2);

    // The root lets go of the handler before the local reference does, and the root is shut down
    // and released while COM is still initialized.
    bench.root->SetUndoEventHandler(nullptr);
    handler = nullptr;
    bench.root->Shutdown();
    bench.root.Reset();
    CoUninitialize();
    return 0;
}
