// What the menus and key bindings cost: one refresh of the command states
// beside the same property writes on scripts looked up beforehand, and the
// lookup of a key-down in the binding table beside a plain array index, with
// 100 to 10,000 bindings.
#include "AcceleratorTable.h"
#include "BenchmarkTiming.h"
#include "CommandObjects.h"
#include "CommandStates.h"
#include "ResourceText.h"
#include "UserInterfaceBuilder.h"
#include "classes/BuiltinClassIDs.h"
#include "classes/RootKinds.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::bench;
using namespace kinovane::shell;

namespace {

constexpr int kRounds = 7;

// Owns a started user interface for one measurement. Start must succeed before top is used; after
// a failure the destructor still shuts down a root that was created.
struct UserInterface {
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> top;
    bool Start()
    {
        auto* record = new CUserInterfaceRoot();
        // Attach takes the pointer over without adding a reference. InitRoot then has to run
        // before Startup.
        root.Attach(static_cast<IUserClassRoot*>(record));
        record->InitRoot(nullptr, L"UserInterface");
        return SUCCEEDED(root->Startup()) && SUCCEEDED(root.As(&top));
    }
    ~UserInterface()
    {
        // The top object is released first, so this struct holds no object of the tree when the
        // root shuts down.
        top.Reset();
        if (root)
            root->Shutdown();
    }
};

// An owner that does nothing, so the table can be created without a frame and no command runs.
class CNoOwner final : public IUserInterfaceOwner {
public:
    CMenuManager* MenuManager() noexcept override { return nullptr; }
    void RunCommand(UINT) noexcept override {}
    void RequestCommandStateUpdate() noexcept override {}
};

// Times the refresh and an equal number of direct property writes in alternating rounds, so that
// both meet similar machine conditions.
void CommandStateRefresh()
{
    UserInterface ui;
    const std::wstring text = kinovane::testing::ProgramResourceText(pluginhost::kDefaultUserInterfaceResource);
    if (!ui.Start() || text.empty() || FAILED(ui.root->MergeSchemaXML(text.c_str()))) {
        std::printf("the user interface did not start\n");
        return;
    }
    const ComPtr<IUserObject> scripts = ObjectAt(ui.top.Get(), L"./Schema/Scripts");
    // The plain side: the same number of writes of Enabled on scripts found beforehand.
    const std::vector<ComPtr<IUserObject>> found = DescendantsOf(scripts.Get(), kClassUIScript);
    // Sets the length of the plain loop, so both sides do the same number of writes and the ratio
    // shows what the refresh adds.
    const size_t writes = CommandStateWriteCount();
    CommandStateInputs inputs;
    inputs.vertices = 10;
    std::vector<double> refresh, plain;
    for (int round = 0; round < kRounds; ++round) {
        // Selects 0, 1, 2, 0 and so on of the 10 vertices, so successive rounds never refresh from
        // identical inputs.
        inputs.selectedVertices = round % 3;
        refresh.push_back(NanosecondsPer(1, [&] { WriteCommandStates(scripts.Get(), inputs); }));
        plain.push_back(NanosecondsPer(1, [&] {
            // The index wraps round when there are more writes than scripts. The value alternates
            // between 0 and 1 by round, so a round writes the opposite of the one before.
            for (size_t i = 0; i < writes; ++i)
                SetLong(found[i % found.size()].Get(), L"Enabled", LONG(round % 2));
        }));
    }
    std::printf("\nOne command-state refresh (%zu writes), median of %d rounds\n", writes, kRounds);
    std::printf("  refresh                          %12.0f ns\n", Median(refresh));
    std::printf("  the same writes done plainly     %12.0f ns\n", Median(plain));
    std::printf("  ratio                            %12.2fx\n", Median(refresh) / Median(plain));
}

// Builds a fresh user interface for each size, binds a key on every script and times lookups in
// the table made from it.
void KeyLookup()
{
    const std::vector<size_t> sizes = {100, 1000, 10000};
    std::vector<double> table, array;
    for (size_t size : sizes) {
        UserInterface ui;
        if (!ui.Start()) {
            std::printf("the user interface did not start\n");
            return;
        }
        std::wstring xml = L"<schema><Folder name=\"Bench\">";
        // Scripts are grouped in folders of 100: f0 holds s0 to s99, f100 starts at s100. The
        // second closing condition ends the last folder when the size is no multiple of 100.
        for (size_t i = 0; i < size; ++i) {
            if (i % 100 == 0)
                xml += L"<Folder name=\"f" + std::to_wstring(i) + L"\">";
            xml += L"<UIScript name=\"s" + std::to_wstring(i) + L"\"/>";
            if (i % 100 == 99 || i + 1 == size)
                xml += L"</Folder>";
        }
        xml += L"</Folder></schema>";
        ui.root->MergeSchemaXML(xml.c_str());
        // Every binding its own key and mask: 256 keys, then the next mask.
        size_t index = 0;
        for (const ComPtr<IUserObject>& script :
             DescendantsOf(ObjectAt(ui.top.Get(), L"./Schema/Bench").Get(), kClassUIScript)) {
            // Script 300, for example, gets key 44 and mask 1. With 10,000 scripts the masks run
            // from 0 to 39, beyond the real modifier bits, which keeps every pair unique. The
            // table is created afterwards, over the finished bindings.
            SetLong(script.Get(), L"Key", LONG(index % 256));
            SetLong(script.Get(), L"Modifiers", LONG(index / 256));
            ++index;
        }
        CNoOwner owner;
        ComPtr<CAcceleratorTable> bindings;
        if (FAILED(CAcceleratorTable::Create(owner, ui.top.Get(), bindings))) {
            std::printf("the table did not start\n");
            return;
        }
        std::array<IUserObject*, 256> plain{};
        constexpr size_t kLookups = 200000;
        std::vector<double> tableRounds, arrayRounds;
        size_t hits = 0;
        for (int round = 0; round < kRounds; ++round) {
            tableRounds.push_back(NanosecondsPer(kLookups, [&] {
                // The mask runs over size / 256 + 1 values: 1, 4 and 40 for the three sizes. At
                // 10,000, i = 300 asks for key 44 with mask 2100 % 40 = 20, the pair given to
                // script 5164. Pairs past the last script are asked for too, such as keys 100 to
                // 255 at size 100, so misses are part of the cost.
                for (size_t i = 0; i < kLookups; ++i)
                    hits += bindings->Find(LONG(i % 256), DWORD((i * 7) % (size / 256 + 1))) != nullptr;
            }));
            // The baseline reads an array of null pointers, so it adds nothing to hits and
            // measures just the index and the comparison.
            arrayRounds.push_back(NanosecondsPer(kLookups, [&] {
                for (size_t i = 0; i < kLookups; ++i)
                    hits += plain[i % 256] != nullptr;
            }));
        }
        table.push_back(Median(tableRounds));
        array.push_back(Median(arrayRounds));
        // Called while the owner and the user interface, both declared earlier, are still alive.
        bindings->Term();
        // Never true, as hits stays within 7 * 200,000. The test makes the result matter, so the
        // optimizer cannot drop the loops.
        if (hits == size_t(-1))
            std::printf("-");
    }
    PrintHeader("Key lookup per key-down", sizes);
    PrintRow("binding table", table);
    PrintRow("plain array index", array);
    std::printf("\n");
    // Divides the largest size's median by the smallest's; a ratio near 1 means the cost does not
    // grow with the number of bindings.
    PrintGoal("key lookup: cost per key-down at 10,000 bindings against 100", table.back() / table.front(), 2);
}

} // namespace

// COM stays initialized around both measurements, whose interface pointers are locals released
// before CoUninitialize.
int main()
{
    CoInitialize(nullptr);
    CommandStateRefresh();
    KeyLookup();
    CoUninitialize();
    return 0;
}
