// Building the user-interface root from a "ui.xml" of 1,000 to 20,000 schema
// objects beside merging the same text into a bare root. The build registers
// the host lists, collects every source into one document, applies it and
// reads the preferences; its cost per object should stay near the merge's,
// and flat from the small file to the large one. The build's fixed part (the
// defaults alone, without a file) is printed too, and left out of the last row.
#include "BenchmarkTiming.h"
#include "PluginTestHost.h"
#include "UserInterfaceBuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::bench;
using namespace kinovane::pluginhost;

namespace {

constexpr int kRounds = 5;

std::string SchemaOf(size_t objects)
{
    std::string text = "<schema>\n<Folder name=\"Bench\">\n";
    for (size_t i = 0; i < objects; ++i)
        text += "<Folder name=\"Item" + std::to_string(i) + "\"/>\n";
    return text + "</Folder>\n</schema>\n";
}

// Nanoseconds of one build, the median of several.
double BuildCost(CUserInterfaceBuilder& builder, const wchar_t* file)
{
    std::vector<double> runs;
    for (int round = 0; round < kRounds; ++round)
        runs.push_back(NanosecondsPer(1, [&] { builder.LoadUserInterface(file); }));
    return Median(runs);
}

// Nanoseconds of one merge of the text into a fresh generic root, the median of several.
double MergeCost(const std::string& text)
{
    const std::wstring wide(text.begin(), text.end());
    std::vector<double> runs;
    for (int round = 0; round < kRounds; ++round) {
        auto* record = new CUserClassRoot();
        ComPtr<IUserClassRoot> root;
        root.Attach(static_cast<IUserClassRoot*>(record));
        record->InitRoot(nullptr, L"Bare");
        root->Startup();
        runs.push_back(NanosecondsPer(1, [&] { root->MergeSchemaXML(wide.c_str()); }));
        root->Shutdown();
    }
    return Median(runs);
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetLogWriter([](const wchar_t*) {});
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::filesystem::path folder = std::filesystem::path(module).parent_path() / "ui-bench";
    std::filesystem::create_directories(folder / "Plugins");
    const std::wstring programFolder = folder.wstring() + L"\\";

    ComPtr<kinovane::testing::CPluginTestHost> host;
    host.Attach(new kinovane::testing::CPluginTestHost());
    CPluginLoader loader(host.Get(), programFolder);
    host->loader = &loader;
    loader.LoadPlugins();
    CUserInterfaceBuilder builder(host.Get(), loader, programFolder,
                                  [&](IUserClassRoot* root) { host->userInterface = ComPtr<IUserClassRoot>(root); });

    const std::vector<size_t> sizes = {1000, 5000, 20000};
    const double fixed = BuildCost(builder, nullptr);
    std::vector<double> build, merge, buildBeyondFixed;
    for (size_t size : sizes) {
        const std::string text = SchemaOf(size);
        if (FILE* file = _wfopen((programFolder + L"ui.xml").c_str(), L"wb")) {
            fwrite(text.data(), 1, text.size(), file);
            fclose(file);
        }
        const double built = BuildCost(builder, L"ui.xml");
        build.push_back(built / double(size));
        buildBeyondFixed.push_back((built - fixed) / double(size));
        merge.push_back(MergeCost(text) / double(size));
    }
    std::printf("User-interface root: the defaults alone take %.1f ms per build\n", fixed / 1e6);
    PrintHeader("objects in ui.xml", sizes);
    PrintRow("merge into a bare root", merge);
    PrintRow("build of the user interface", build);
    PrintRow("build beyond the defaults", buildBeyondFixed);
    std::printf("  build beyond the defaults / merge: %.2fx at %zu objects, %.2fx at %zu\n",
                buildBeyondFixed.front() / merge.front(), sizes.front(), buildBeyondFixed.back() / merge.back(),
                sizes.back());
    builder.DestroyUserInterface();
    loader.ShutdownPlugins();
    host->loader = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
