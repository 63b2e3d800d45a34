// What the built-in tools' gestures cost: one drag step of a tool through its
// tool wrapper beside the same call on the tool, and a Hide Vertex box over
// 1,000 to 65,536 vertices, the most a mesh holds (the picking, the flags, the
// undo record of the bits the box turned, taken after the picking, the
// change notice, and the read of the modifier keys at the press), driven as
// the view drives it, with the keys each mouse message brought, beside a
// plain loop that applies the same box test and writes the same flags to the
// vertex array. Prints the time per item of each, the ratio and the growth
// per vertex from the smallest mesh to the largest. Not run by the tests.
#include "BenchmarkModel.h"
#include "BenchmarkTiming.h"
#include "BuiltinTools.h"
#include "CommandHost.h"
#include "HideTools.h"
#include "HitTestStandIn.h"
#include "ToolHelpers.h"
#include "classes/RootKinds.h"
#include "mesh/MeshLock.h"
#include "undo/UndoUnits.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace kinovane;
using namespace kinovane::bench;
using namespace kinovane::testing;

namespace {

constexpr int kRuns = 7;
// Hits a view hands over at a time, as the program's view does.
constexpr ULONG kVisitBatch = 64;
constexpr USHORT kHiddenFlag = 2;
constexpr USHORT kSelectedFlag = 1;

bool InBox(const tagVornVertex& v, float x0, float y0, float x1, float y1) noexcept
{
    return v.x >= x0 && v.x <= x1 && v.y >= y0 && v.y <= y1;
}

// A view whose panes show the world's x and y as pixels: its picking tests
// the box against the vertices as the plain loop does and hands them over in
// batches while it picks, as the program's view does, and its drag figures
// are those of an orthographic pane.
class CGridView final : public CHitTestViewOf<IVornHitVisit> {
public:
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }
    STDMETHODIMP SetPointMode(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP SetDisplayFlags(SHORT, ULONG, ULONG) noexcept override { return S_OK; }
    STDMETHODIMP get_SnapToGrid(LONG* snap) noexcept override
    {
        *snap = 0;
        return S_OK;
    }
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix* m) noexcept override
    {
        *m = tagMatrix{};
        m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1;
        return S_OK;
    }
    STDMETHODIMP GetViewportScale(SHORT, SHORT, float* scale) noexcept override
    {
        *scale = 1;
        return S_OK;
    }
    STDMETHODIMP ScreenToWorld(SHORT, tagVertex2d* screen, LONG count, tagVertex3d* world) noexcept override
    {
        for (LONG i = 0; i < count; ++i)
            world[i] = tagVertex3d{screen[i].x, screen[i].y, 0};
        return S_OK;
    }
    STDMETHODIMP VisitVertexBox(SHORT, float x, float y, float width, float height, ULONG,
                                IVornHitVisitor* visitor) noexcept override
    {
        CMeshLock lock(mesh);
        LONG batch[kVisitBatch];
        ULONG batched = 0;
        for (LONG i = 0; i < lock.vertexCount; ++i)
            if (InBox(lock.vertices[i], x, y, x + width, y + height)) {
                batch[batched++] = i;
                if (batched == kVisitBatch) {
                    visitor->OnHits(batch, batched);
                    batched = 0;
                }
            }
        if (batched)
            visitor->OnHits(batch, batched);
        return S_OK;
    }

    IMesh* mesh = nullptr;
};

// `count` vertices on a square grid of unit spacing, none hidden.
void FillVertexGrid(IMesh* mesh, LONG count)
{
    const LONG side = LONG(std::ceil(std::sqrt(double(count))));
    std::vector<tagVornVertex> vertices(size_t(count), tagVornVertex{});
    for (LONG i = 0; i < count; ++i) {
        vertices[size_t(i)].x = float(i % side);
        vertices[size_t(i)].y = float(i / side);
    }
    mesh->SetData(vertices.data(), count, nullptr, 0, 0);
}

void ShowAll(IMesh* mesh)
{
    CMeshLock lock(mesh);
    for (LONG i = 0; i < lock.vertexCount; ++i)
        lock.vertices[i].flags = 0;
}

void HideVertexBoxes(IEditCharacter* host, CGridView* view, BenchmarkModel& bench)
{
    const std::vector<size_t> sizes = {1000, 10000, 65536};
    ComPtr<IVisualPlugin> tool;
    if (FAILED(CreateHideVertexTool(tool.put())) || FAILED(tool->Startup(host, view))) {
        std::printf("no Hide Vertex tool\n");
        return;
    }
    view->mesh = bench.mesh.Get();
    std::vector<double> gesture, plain, picking, keys, keyboard, undo, unit, notice, groupEnd;
    ComPtr<IUserObject> meshObject;
    if (FAILED(bench.mesh.As(&meshObject)))
        return;
    for (size_t size : sizes) {
        FillVertexGrid(bench.mesh.Get(), LONG(size));
        if (LONG count = 0; FAILED(bench.mesh->GetVertexCount(&count)) || count != LONG(size)) {
            std::printf("the mesh did not take %zu vertices\n", size);
            return;
        }
        // The box covers the lower half of the grid.
        const float side = std::ceil(std::sqrt(float(size)));
        const float x1 = side, y1 = side / 2;
        std::vector<double> toolRuns, plainRuns, pickingRuns, keysRuns, keyboardRuns, undoRuns, unitRuns, noticeRuns,
            groupEndRuns;
        for (int run = 0; run < kRuns; ++run) {
            ShowAll(bench.mesh.Get());
            bench.handler->Clear();
            LeaveCaches();
            toolRuns.push_back(NanosecondsPer(size, [&] {
                // The pane's press tells Alt too; a move and the release
                // bring Shift and Ctrl alone.
                {
                    const CMessageKeys press(MK_LBUTTON, 0);
                    tool->SetStartPoint(0, 0, 0, -0.5f, -0.5f);
                }
                {
                    const CMessageKeys move(MK_LBUTTON, -1);
                    tool->SetCurPoint(0, 0, 0, x1, y1);
                }
                const CMessageKeys release(0, -1);
                tool->SetLastPoint(0, 0, 0);
            }));
            ShowAll(bench.mesh.Get());
            LeaveCaches();
            plainRuns.push_back(NanosecondsPer(size, [&] {
                CMeshLock lock(bench.mesh.Get());
                for (LONG i = 0; i < lock.vertexCount; ++i)
                    if (InBox(lock.vertices[i], -0.5f, -0.5f, x1, y1))
                        lock.vertices[i].flags = USHORT((lock.vertices[i].flags | kHiddenFlag) & ~kSelectedFlag);
            }));
            // The parts of the gesture that are not the tool's: the view's
            // picking, and the mesh's undo record with its change notice.
            ShowAll(bench.mesh.Get());
            LeaveCaches();
            // Through the interface, as the tool calls it, and with hits that
            // are counted, so that the compiler keeps the pass.
            struct : IVornHitVisitor {
                void STDMETHODCALLTYPE OnHits(const LONG*, ULONG count) noexcept override { hits += count; }
                ULONG hits = 0;
            } counter;
            ComPtr<IVornHitVisit> visits;
            if (FAILED(view->QueryInterface(IID_PPV_ARGS(visits.put()))))
                return;
            pickingRuns.push_back(NanosecondsPer(
                size, [&] { visits->VisitVertexBox(0, -0.5f, -0.5f, x1 + 0.5f, y1 + 0.5f, 0, &counter); }));
            if (counter.hits == 0)
                std::printf("the box found nothing\n");
            // The press's read of the modifier keys, from the message, and
            // beside it the look at the keyboard that a read outside a
            // mouse message takes: the same for every mesh.
            keysRuns.push_back(NanosecondsPer(size, [] {
                const CMessageKeys press(MK_LBUTTON, 0);
                CHideToolBase::SampleMode();
            }));
            keyboardRuns.push_back(NanosecondsPer(size, [] { CHideToolBase::SampleMode(); }));
            // The undo record timed in its parts, so that the one that
            // grows with the mesh shows: the unit that keeps the vertex
            // flags, the change notice, and the group's end.
            LeaveCaches();
            Clock::time_point marks[4];
            marks[0] = Clock::now();
            // The unit as the gesture makes it: the cleared notes of the
            // turned bits (two a vertex), the unit taken after the change.
            meshObject->BeginUndoGroup(L"Hide Vertex");
            {
                std::vector<BYTE> turned(CVertexFlagsUndoUnit::BytesFor(LONG(size)), 0);
                {
                    CMeshLock lock(bench.mesh.Get());
                    lock.vertices[0].flags ^= kHiddenFlag;
                    turned[0] = BYTE(kHiddenFlag);
                }
                ComPtr<IUserClassRoot> root;
                ComPtr<IUndoEvents> undo;
                ComPtr<CVertexFlagsUndoUnit> unit;
                unit.Attach(new CVertexFlagsUndoUnit());
                if (SUCCEEDED(meshObject->GetRoot(root.put())) && SUCCEEDED(root->GetUndoEventHandler(undo.put())) &&
                    SUCCEEDED(unit->Init(L"Hide Vertex", host, meshObject.Get(), LONG(size), std::move(turned),
                                         MESH_NOTIFY | MESH_UPDATE)))
                    undo->addUndoUnit(unit.Get());
            }
            marks[1] = Clock::now();
            bench.mesh->FireChangeEvent();
            marks[2] = Clock::now();
            meshObject->EndUndoGroup(TRUE);
            marks[3] = Clock::now();
            const auto per = [&](int from, int to) {
                return std::chrono::duration<double, std::nano>(marks[to] - marks[from]).count() / double(size);
            };
            undoRuns.push_back(per(0, 3));
            unitRuns.push_back(per(0, 1));
            noticeRuns.push_back(per(1, 2));
            groupEndRuns.push_back(per(2, 3));
            bench.handler->Clear();
        }
        gesture.push_back(Median(toolRuns));
        plain.push_back(Median(plainRuns));
        picking.push_back(Median(pickingRuns));
        keys.push_back(Median(keysRuns));
        keyboard.push_back(Median(keyboardRuns));
        undo.push_back(Median(undoRuns));
        unit.push_back(Median(unitRuns));
        notice.push_back(Median(noticeRuns));
        groupEnd.push_back(Median(groupEndRuns));
    }
    std::printf("\nA mesh holds at most 65,536 vertices (its faces index them in 16 bits): the largest size "
                "below is the largest mesh there is.\n");
    PrintHeader("Hide Vertex box (per vertex)", sizes);
    PrintRow("tool gesture", gesture);
    PrintRow("plain loop, same box test", plain);
    PrintRow("  of the gesture: view's picking", picking);
    PrintRow("  of the gesture: modifier keys", keys);
    PrintRow("  (keys from the keyboard instead)", keyboard);
    PrintRow("  of the gesture: undo record", undo);
    PrintRow("    of the record: the unit", unit);
    PrintRow("    of the record: change notice", notice);
    PrintRow("    of the record: group's end", groupEnd);
    std::printf("  %-32s", "ratio");
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf(" %9.2fx", plain[i] > 0 ? gesture[i] / plain[i] : 0.0);
    std::printf("\n  goals: ratio <= 2x at 65,536 vertices: %s; growth per vertex <= 2x: %s\n",
                gesture.back() <= 2 * plain.back() ? "met" : "missed",
                gesture.back() <= 2 * gesture.front() ? "met" : "missed");
    tool->Shutdown();
}

void DragStep(IEditCharacter* host, CGridView* view)
{
    auto* record = new CUserInterfaceRoot();
    ComPtr<IUserClassRoot> root;
    root.Attach(static_cast<IUserClassRoot*>(record));
    ComPtr<IUserObject> top, schema, wrapper;
    ComPtr<IVisualPlugin> tool, wrapped;
    if (FAILED(record->InitRoot(host, L"UserInterface")) || FAILED(root->Startup()) || FAILED(root.As(&top)) ||
        FAILED(top->GetObjectByPath(L"./Schema", schema.put())) ||
        FAILED(schema->CreateChildByName(L"Bench", L"ToolWrapper", nullptr, wrapper.put())) ||
        FAILED(CreateRotateKeyTool(tool.put()))) {
        std::printf("no tool wrapper\n");
        return;
    }
    VARIANT target;
    V_VT(&target) = VT_UNKNOWN;
    V_UNKNOWN(&target) = tool.Get();
    if (FAILED(wrapper->SetValueByName(L"Target", &target)) || FAILED(wrapper.As(&wrapped)) ||
        FAILED(wrapped->Startup(host, view))) {
        std::printf("the wrapper took no tool\n");
        return;
    }
    constexpr size_t kSteps = 100000;
    std::vector<double> through, direct;
    for (int run = 0; run < kRuns; ++run) {
        const auto steps = [&](IVisualPlugin* callee) {
            return NanosecondsPer(kSteps, [&] {
                for (size_t i = 0; i < kSteps; ++i)
                    callee->SetCurPoint(0, 0, 2, float(i % 640), float(i % 480));
            });
        };
        through.push_back(steps(wrapped.Get()));
        direct.push_back(steps(tool.Get()));
    }
    const double wrapperStep = Median(through), toolStep = Median(direct);
    std::printf("\ndrag step (SetCurPoint of Rotate Key)   %8.1f ns through the wrapper, %8.1f ns on the tool: "
                "%.2fx (goal <= 2x: %s)\n",
                wrapperStep, toolStep, toolStep > 0 ? wrapperStep / toolStep : 0.0,
                wrapperStep <= 2 * toolStep ? "met" : "missed");
    wrapped->Shutdown();
    wrapper = nullptr;
    schema = nullptr;
    top = nullptr;
    root->Shutdown();
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<CCommandHost> host;
    host.Attach(new CCommandHost());
    BenchmarkModel bench;
    if (!bench.Start(host.Get()))
        return 1;
    host->handler = bench.handler.Get();
    host->selectedMesh = bench.mesh;
    ComPtr<CGridView> view;
    view.Attach(new CGridView());
    host->view = ComPtr<ICharacterView>(view.Get());

    DragStep(host.Get(), view.Get());
    HideVertexBoxes(host.Get(), view.Get(), bench);

    host->view = nullptr;
    host->selectedMesh = nullptr;
    bench.Stop();
    return 0;
}
