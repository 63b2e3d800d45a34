// Find Object over trees of 1,000 to 100,000 objects (folders of 100), each
// search going the whole round without a match, beside a plain pre-order
// walk that reads every object's name. Not run by the tests: run by hand
// under Wine.
#include "BenchmarkRoot.h"
#include "BenchmarkTiming.h"
#include "dialogs/FindObjectDialog.h"

#include <string>
#include <vector>

using namespace kinovane;

namespace {

// Builds three levels: the top, folders and objects. A new folder starts at every hundredth
// object, so 1,000 objects lie in 10 folders.
ComPtr<IUserObject> BuildTree(BenchmarkRoot& bench, size_t count)
{
    ComPtr<IUserObject> top;
    bench.top->CreateChild(L"Character", bench.node.Get(), nullptr, top.put());
    ComPtr<IUserObject> folder;
    for (size_t i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            folder = nullptr;
            top->CreateChild((L"Folder" + std::to_wstring(i / 100)).c_str(), bench.node.Get(), nullptr, folder.put());
        }
        ComPtr<IUserObject> made;
        folder->CreateChild((L"Object_" + std::to_wstring(i)).c_str(), bench.node.Get(), nullptr, made.put());
    }
    return top;
}

// Pre-order through first children, next siblings and parents, reading names.
size_t PlainWalk(IUserObject* root)
{
    size_t seen = 0;
    ComPtr<IUserObject> at(root);
    while (at) {
        wchar_t name[64] = {};
        at->GetName(name, 64);
        seen += name[0] != 0;
        ComPtr<IUserObject> next;
        if (SUCCEEDED(at->GetFirstChild(next.put())) && next) {
            at = next;
            continue;
        }
        // With no child left, climbs until an ancestor has a next sibling. It stops at the root
        // without asking for the root's siblings, so the walk stays inside the tree; `next` is
        // then still empty and ends the outer loop.
        for (ComPtr<IUserObject> up = at; up && up.Get() != root;) {
            ComPtr<IUserObject> sibling;
            if (SUCCEEDED(up->GetNextSibling(sibling.put())) && sibling) {
                next = sibling;
                break;
            }
            ComPtr<IUserObject> parent;
            up->GetParent(parent.put());
            up = parent;
        }
        at = next;
    }
    return seen;
}

} // namespace

int main()
{
    const std::vector<size_t> sizes = {1000, 10000, 100000};
    std::vector<double> find, walk;
    for (size_t count : sizes) {
        BenchmarkRoot bench;
        if (!bench.Start())
            return 1;
        const ComPtr<IUserObject> top = BuildTree(bench, count);
        // Objects, folders and the top: 1000 + 10 + 1 = 1011 for the smallest size.
        const size_t objects = count + count / 100 + 1;
        // Fewer runs at the largest size keep the benchmark short.
        const int runs = count >= 100000 ? 3 : 7;
        walk.push_back(bench::MedianPer(objects, runs, [&] { PlainWalk(top.Get()); }));
        // A null start means the search begins at the root, and a name that does not occur forces
        // it through the whole tree before it returns nothing.
        find.push_back(bench::MedianPer(objects, runs, [&] {
            if (FindObjectByName(top.Get(), nullptr, L"no such name", {}))
                std::printf("found what does not exist\n");
        }));
        bench.root->Shutdown();
    }
    bench::PrintHeader("Find Object, a whole round", sizes);
    bench::PrintRow("plain pre-order walk", walk);
    bench::PrintRow("Find Next without a match", find);
    bench::PrintGoal("Find beside the walk at the largest size", find.back() / walk.back(), 2);
    // The times are per object, so a search that grows in step with the tree gives a ratio near 1.
    bench::PrintGoal("growth of Find, small to large", find.back() / find.front(), 2);
    return 0;
}
