// Costs of the panes: filling an object tree control beside inserting the
// same rows with plain tree-view messages, one rename among many rows beside
// a plain text change, and the provider's load of an object's properties
// beside plain GetValue calls of the same definitions. Built, not run by the
// tests; run it by hand under Wine: panes_bench.exe.
#include "BenchmarkRoot.h"
#include "BenchmarkTiming.h"
#include "classes/BuiltinClassIDs.h"
#include "BrowserFixture.h"
#include "ObjectTree.h"
#include "PropertyProvider.h"

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kinovane;

namespace {

// A parent window and a plain tree view beside a control, both empty.
struct TreeWindows {
    HWND parent = nullptr;
    HWND plain = nullptr;
    ComPtr<panes::CObjectTree> control;

    TreeWindows()
    {
        // Registers the tree view class, without which the plain tree could not be created.
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&init);
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        // Both trees are visible and 280 by 380 (the control spans 300 to 580), so neither gains
        // from showing fewer rows.
        plain = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0,
                                280, 380, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        panes::CObjectTree* made = nullptr;
        panes::CObjectTree::Create(&made);
        control.Attach(made);
        control->CreateTreeWindow(parent, RECT{300, 0, 580, 380}, WS_VISIBLE);
    }
    // The control lets go of its objects while its window still exists; destroying the parent then
    // destroys both child windows.
    ~TreeWindows()
    {
        SetRoot(nullptr);
        DestroyWindow(parent);
    }
    // A null root selects zero objects, which empties the control.
    void SetRoot(IUserObject* root)
    {
        IUnknown* objects[1] = {root};
        control->SelectObjects(root ? 1 : 0, root ? objects : nullptr, kTreeRoot);
    }
};

// `count` objects named "n<i>" under a new folder of the root.
ComPtr<IUserObject> Folder(BenchmarkRoot& bench, size_t count)
{
    ComPtr<IUserObject> folder;
    bench.top->CreateChild(L"folder", bench.node.Get(), nullptr, folder.put());
    for (size_t i = 0; i < count; ++i) {
        ComPtr<IUserObject> child;
        const std::wstring name = L"n" + std::to_wstring(i);
        folder->CreateChild(name.c_str(), bench.node.Get(), nullptr, child.put());
    }
    return folder;
}

// For each size, fills both trees from empty and then renames the same row in both. Each size gets
// its own folder and windows, so no rows or caches of a smaller run carry over into a larger one.
void FillAndRename(BenchmarkRoot& bench)
{
    const std::vector<size_t> sizes = {1000, 10000, 100000};
    // Parallel to `sizes`: front() is the figure for 1,000 rows and back() the one for 100,000, as
    // the goals below use them.
    std::vector<double> control, plain, rename, plainRename;
    for (size_t size : sizes) {
        ComPtr<IUserObject> folder = Folder(bench, size);
        TreeWindows windows;
        // The folder's objects exist before the clock starts, so this measures the control's
        // filling and not the making of the objects. Passing `size` gives the cost per row.
        control.push_back(bench::NanosecondsPer(size, [&] { windows.SetRoot(folder.Get()); }));
        // The same rows through the plain messages: a root row and its children.
        plain.push_back(bench::NanosecondsPer(size, [&] {
            // Without this the plain tree would repaint during the inserts and look slower than it
            // need be.
            SendMessageW(windows.plain, WM_SETREDRAW, FALSE, 0);
            TVINSERTSTRUCTW insert{};
            // Appending keeps the rows in the order n0, n1, n2, which the walk to the middle row
            // below depends on.
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT | TVIF_PARAM;
            insert.item.pszText = const_cast<wchar_t*>(L"folder");
            auto top = reinterpret_cast<HTREEITEM>(SendMessageW(windows.plain, TVM_INSERTITEMW, 0, LPARAM(&insert)));
            insert.hParent = top;
            for (size_t i = 0; i < size; ++i) {
                std::wstring name = L"n" + std::to_wstring(i);
                // The tree view copies the text while it handles the message, so the name may go
                // at the end of the turn.
                insert.item.pszText = name.data();
                SendMessageW(windows.plain, TVM_INSERTITEMW, 0, LPARAM(&insert));
            }
            SendMessageW(windows.plain, WM_SETREDRAW, TRUE, 0);
        }));
        // One rename in the middle of the rows, many times (median).
        ComPtr<IUserObject> middle;
        const std::wstring middleName = L"n" + std::to_wstring(size / 2);
        folder->GetChildByName(middleName.c_str(), middle.put());
        std::vector<double> renames, plainRenames;
        // The plain tree's row of the same object: the middle child.
        HTREEITEM plainRow = TreeView_GetChild(windows.plain, TreeView_GetRoot(windows.plain));
        // Starts at n0 and takes size / 2 steps, so 1,000 rows end at n500, the same name that was
        // looked up in the folder.
        for (size_t i = 0; i < size / 2 && plainRow; ++i)
            plainRow = TreeView_GetNextSibling(windows.plain, plainRow);
        // An odd number of runs has a single middle sample. Each turn uses a new name, so no
        // rename sets the text that is already there.
        for (int i = 0; i < 21 && middle; ++i) {
            const std::wstring name = L"renamed" + std::to_wstring(i);
            // Times the object's own SetName, so the cost includes the model's work as well as
            // what the control does during the call.
            renames.push_back(bench::NanosecondsPer(1, [&] { middle->SetName(name.c_str()); }));
            plainRenames.push_back(bench::NanosecondsPer(1, [&] {
                TVITEMW item{};
                item.mask = TVIF_TEXT | TVIF_HANDLE;
                item.hItem = plainRow;
                item.pszText = const_cast<wchar_t*>(name.c_str());
                SendMessageW(windows.plain, TVM_SETITEMW, 0, LPARAM(&item));
            }));
        }
        rename.push_back(bench::Median(renames));
        plainRename.push_back(bench::Median(plainRenames));
        // The control is emptied before the folder goes, so removing the folder does not also have
        // to take its rows out of a live tree.
        windows.SetRoot(nullptr);
        folder->RemoveSelf();
    }
    bench::PrintHeader("Filling a tree (rows)", sizes);
    bench::PrintRow("object tree control", control);
    bench::PrintRow("plain TVM_INSERTITEMW", plain);
    bench::PrintHeader("One rename among the rows (ns each)", sizes);
    bench::PrintRow("object tree control (median)", rename);
    bench::PrintRow("plain TVM_SETITEMW (median)", plainRename);
    std::printf("\n");
    bench::PrintGoal("filling 100,000 rows, control / plain", control.back() / plain.back(), 2);
    // Both figures are per row, so a filling of linear cost gives about 1 here, while a quadratic
    // one would give about 100.
    bench::PrintGoal("filling, control's growth per row 1,000 -> 100,000", control.back() / control.front(), 2);
    std::printf("  renaming the middle row at 100,000: control %.2fx plain\n", rename.back() / plainRename.back());
}

// Used for the provider and for the plain reads alike, so both medians rest on the same number of
// samples.
constexpr int kLoadRuns = 7;

// For each size, makes a class with that many Long properties and one object of it, then times
// loading the object into the browser against reading the same definitions one by one.
void LoadProperties(BenchmarkRoot& bench)
{
    const std::vector<size_t> sizes = {10, 100, 1000};
    std::vector<double> provider, plain;
    kinovane::testing::CBrowserHost host;
    ComPtr<IQdComObjectLoader> loader;
    host.Browser()->get_DataLoader(loader.put());
    panes::CPropertyProvider* made = nullptr;
    panes::CPropertyProvider::Create(&made);
    ComPtr<panes::CPropertyProvider> feeder;
    feeder.Attach(made);
    // The provider must be connected before the first source is added: its work happens in
    // DataCacheAdded, inside the timed AddDataSource.
    feeder->Advise(loader.Get());
    ComPtr<IUserDataType> longType;
    bench.top->GetDataTypeByName(L"Long", longType.put());
    for (size_t size : sizes) {
        CUserObject* classRecord = nullptr;
        // The classes stay in the schema between sizes, so each needs its own name: Wide10,
        // Wide100, Wide1000.
        const std::wstring className = L"Wide" + std::to_wstring(size);
        bench.record->CreateClass(className.c_str(), kNoID, &classRecord);
        ComPtr<IUserClass> cls;
        classRecord->QueryInterface(IID_PPV_ARGS(cls.put()));
        ComPtr<IUserObject> classObject;
        cls.As(&classObject);
        std::vector<ComPtr<IUserProperty>> definitions;
        for (size_t i = 0; i < size; ++i) {
            ComPtr<IUserObject> made;
            const std::wstring name = L"p" + std::to_wstring(i);
            classObject->CreateChildByID(name.c_str(), kClassProperty, nullptr, made.put());
            ComPtr<IUserProperty> property;
            made.As(&property);
            property->putref_DataType(longType.Get());
            // Kept so that the plain loop reads through ready definitions and pays for no lookup
            // by name.
            definitions.push_back(property);
        }
        ComPtr<IUserObject> object;
        bench.top->CreateChild(L"wide", cls.Get(), nullptr, object.put());
        // Each load from an empty browser; the first of all also starts the
        // browser's own caches, which the median leaves out.
        std::vector<double> loads;
        for (int run = 0; run < kLoadRuns; ++run) {
            // Only the load is timed. RemoveAll stands outside the clock and empties the browser,
            // so the next run loads everything again.
            loads.push_back(bench::NanosecondsPer(size, [&] { loader->AddDataSource(object.Get()); }));
            loader->RemoveAll();
        }
        provider.push_back(bench::Median(loads));
        plain.push_back(bench::MedianPer(size, kLoadRuns, [&] {
            for (const ComPtr<IUserProperty>& definition : definitions) {
                VARIANT value;
                VariantInit(&value);
                object->GetValue(definition.Get(), &value);
                VariantClear(&value);
            }
        }));
        object->RemoveSelf();
    }
    // The loader's connection holds a reference to the provider; without this, releasing `feeder`
    // would not free it.
    feeder->Disconnect();
    bench::PrintHeader("Loading properties (median)", sizes);
    bench::PrintRow("provider into the browser's cache", provider);
    bench::PrintRow("plain GetValue of each", plain);
}

} // namespace

int main()
{
    // The exit code tells the failures apart: 2 when COM does not start, 1 when the benchmark's
    // root does not.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    {
        // The inner scope releases the root's COM pointers before CoUninitialize, after which they
        // must not be used.
        BenchmarkRoot bench;
        if (!bench.Start())
            return 1;
        FillAndRename(bench);
        LoadProperties(bench);
        bench.root->Shutdown();
    }
    CoUninitialize();
    return 0;
}
