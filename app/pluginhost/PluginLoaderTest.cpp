// The loader over real DLLs: the test plug-ins, each built with a subset of
// the exports, copied into a "Plugins" folder of the test's own.
#include "PluginLoader.h"
#include "PluginTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kinovane;
using namespace kinovane::pluginhost;
using namespace kinovane::testing;

namespace {

// Gives each test a fresh host, plug-in folder and log capture. A test adds its DLLs before it
// calls Load, because the folder is read once at start-up. Tests that need a tool factory build
// the loader themselves, since LoadPlugins asks for the built-in tools straight away.
class PluginLoading : public ::testing::Test {
protected:
    void SetUp() override { host_.Attach(new CPluginTestHost()); }
    void TearDown() override
    {
        // The loader goes first, because its destructor still calls the host through a plain
        // pointer. The host's pointer to the loader is cleared afterwards so that it does not
        // dangle.
        loader_.reset();
        host_->loader = nullptr;
    }
    CPluginLoader& Load()
    {
        loader_ = std::make_unique<CPluginLoader>(host_.Get(), folder_.Path());
        // Set before LoadPlugins, because a DLL may hand objects in through the host while it is
        // being loaded.
        host_->loader = loader_.get();
        loader_->LoadPlugins();
        return *loader_;
    }
    // GetModuleHandleW adds no reference, so asking does not itself keep the DLL loaded.
    bool IsLoaded(const std::wstring& path) const { return GetModuleHandleW(path.c_str()) != nullptr; }

    CLogCapture log_;
    CPluginFolder folder_;
    ComPtr<CPluginTestHost> host_;
    std::unique_ptr<CPluginLoader> loader_;
};

TEST_F(PluginLoading, ADllThatOnlyGivesASchemaTextIsFreedAndItsTextKept)
{
    const std::wstring path = folder_.AddPlugin("TestPluginSchema");
    CPluginLoader& loader = Load();
    // A schema text adds nothing to the total in LoadPlugin; with no handlers and no objects the
    // DLL is freed.
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_TRUE(loader.KeptModules().empty());
    ASSERT_EQ(loader.SchemaTexts().size(), 1u);
    EXPECT_EQ(loader.SchemaTexts()[0].name, "schema/ui");
    EXPECT_NE(loader.SchemaTexts()[0].text.find("FromPlugin"), std::string::npos);
    EXPECT_EQ(log_.Count(L"Loading plugin: " + path + L"..."), 1u);
}

TEST_F(PluginLoading, ADllThatOnlyRegistersHandlersStaysAndIsToldOfTheShutdownOnce)
{
    const std::wstring path = folder_.AddPlugin("TestPluginHandlers");
    CPluginLoader& loader = Load();
    ASSERT_TRUE(IsLoaded(path));
    EXPECT_EQ(PluginLog(path), "register 1 host\n");
    loader.ShutdownPlugins();
    // The second call must return at the shutDown_ flag, or the log below would show "register 0"
    // twice.
    loader.ShutdownPlugins();
    EXPECT_EQ(PluginLog(path), "register 1 host\nregister 0 host\n");
    EXPECT_TRUE(IsLoaded(path)) << "the DLL stays until the process ends";
    EXPECT_EQ(log_.Count(L"Unloading plugin: " + path + L"..."), 1u);
}

TEST_F(PluginLoading, AFactoryThatReportsThreeAndFailsTheFillKeepsTheDllAndAddsNothing)
{
    const std::wstring path = folder_.AddPlugin("TestPluginFailingFill");
    CPluginLoader& loader = Load();
    // CallListFactory returns the count even when the fill fails, so the total is at least one and
    // the DLL stays, while the array is not read.
    EXPECT_TRUE(IsLoaded(path));
    EXPECT_EQ(PluginLog(path), "failing fill\n");
    EXPECT_TRUE(loader.Importers().empty());
}

// A plug-in reporting more objects or schema bytes than a host holds is not
// asked for them; both are logged and nothing is added.
TEST_F(PluginLoading, CountsAndLengthsBeyondWhatCanBeHeldAreRefusedUnasked)
{
    const std::wstring path = folder_.AddPlugin("TestPluginHuge");
    CPluginLoader& loader = Load();
    ASSERT_TRUE(IsLoaded(path)) << "kept for its handlers";
    EXPECT_EQ(PluginLog(path), "register 1 host\n");
    EXPECT_TRUE(loader.Importers().empty());
    EXPECT_TRUE(loader.SchemaTexts().empty());
    // 2147483647 is above both limits, 65536 objects and 67108864 bytes, so each request ends
    // after the question for the size. A refused count adds 0 to the total, which leaves the
    // handlers as the one reason to keep the DLL.
    EXPECT_EQ(log_.Count(L"CreateImportPlugins reported 2147483647 objects, more than can be held"), 1u);
    EXPECT_EQ(log_.Count(L"schema text of 2147483647 bytes cannot be held"), 1u);
}

TEST_F(PluginLoading, FunctionPluginsAreListedAcrossDllsInLoadOrder)
{
    folder_.AddPlugin("TestPluginFunctionsA");
    folder_.AddPlugin("TestPluginFunctionsB");
    CPluginLoader& loader = Load();
    // The file system's order decides which DLL comes first.
    std::vector<std::string> expected;
    // KeptModules gives the real load order, so the expected names are built from it: A before B
    // gives Alpha, SEPARATOR, Beta, Gamma, and B before A puts Gamma first.
    for (const std::wstring& path : loader.KeptModules())
        for (const char* name : path.ends_with(L"A.dll") ? std::vector<const char*>{"Alpha", "SEPARATOR", "Beta"}
                                                         : std::vector<const char*>{"Gamma"})
            expected.push_back(name);
    std::vector<std::string> names;
    for (const FunctionRecord& record : loader.Functions())
        names.push_back(record.object->GetName());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(loader.KeptModules().size(), 2u);
}

// A negative count is no object: it cannot cancel the texture importer the
// same DLL made, whose code must stay loaded while the host holds it.
TEST_F(PluginLoading, ANegativeCountLeavesTheDllOfALiveImporterLoaded)
{
    const std::wstring path = folder_.AddPlugin("TestPluginNegative");
    CPluginLoader& loader = Load();
    ASSERT_TRUE(IsLoaded(path)) << "freed under the importer it made";
    // The negative count enters the total as 0 and the texture importer as 1, so the DLL is kept.
    // Adding the raw number could bring the total below 1.
    EXPECT_EQ(loader.KeptModules(), std::vector<std::wstring>{path});
    EXPECT_TRUE(loader.Importers().empty());
    ASSERT_EQ(loader.TextureImporters().size(), 1u);
    // This call runs code inside the DLL, so it only works while the module is still loaded.
    EXPECT_EQ(loader.TextureImporters()[0]->Import("picture.ttx", nullptr, 0), 0);
    loader.ShutdownPlugins();
    EXPECT_EQ(PluginLog(path), "texture import picture.ttx 0\ndestroy texture importer\n")
        << "the importers' fill is never asked for, and the importer is destroyed through its own code";
    EXPECT_TRUE(IsLoaded(path)) << "the DLL stays until the process ends";
}

TEST_F(PluginLoading, FormatObjectsFillTheListsAndAreDestroyedAtShutdown)
{
    const std::wstring path = folder_.AddPlugin("TestPluginFormats");
    CPluginLoader& loader = Load();
    // Two from the factory (its null entry skipped), one handed in through the host.
    std::vector<std::string> importers;
    for (IImportPlugin* importer : loader.Importers())
        importers.push_back(importer->GetExtension());
    // The object handed in through the host comes last, because LoadPlugin calls
    // CreateImportPlugins before CreateImportPluginsEx.
    EXPECT_EQ(importers, (std::vector<std::string>{".tst;.tsx", ";;", ".bmp;.dib"}));
    EXPECT_EQ(loader.Exporters().size(), 1u);
    EXPECT_EQ(loader.TextureImporters().size(), 1u);
    EXPECT_EQ(loader.TextureExporters().size(), 1u);

    // Issued while the importer is alive, to be resolved after its destruction. Resolve compares
    // numbers and does not touch the object.
    const UINT token = loader.Tokens().Issue(fokImporter, loader.Importers()[0]);
    loader.ShutdownPlugins();
    // The order is that of ShutdownPlugins: importers, exporters, texture importers, texture
    // exporters, each list from front to back.
    EXPECT_EQ(PluginLog(path), "destroy importer .tst;.tsx\ndestroy importer ;;\ndestroy importer .bmp;.dib\n"
                               "destroy exporter\ndestroy texture importer\ndestroy texture exporter\n");
    EXPECT_TRUE(loader.Importers().empty());
    EXPECT_EQ(loader.Tokens().Resolve(token, fokImporter), nullptr) << "tokens die with their objects";
}

TEST_F(PluginLoading, ADllAddedAfterStartupIsNotTouchedAtShutdown)
{
    const std::wstring first = folder_.AddPlugin("TestPluginHandlers");
    CPluginLoader& loader = Load();
    // Copied in after the folder was listed, so it is not among the kept modules, the only ones
    // whose handlers are told of the shut-down.
    const std::wstring late = folder_.AddPlugin("TestPluginHandlers", "Late.dll");
    loader.ShutdownPlugins();
    EXPECT_EQ(PluginLog(first), "register 1 host\nregister 0 host\n");
    EXPECT_FALSE(IsLoaded(late));
}

TEST_F(PluginLoading, BrokenDllsAreLoggedAndSkipped)
{
    // The file matches "*.dll" but is no valid image, so LoadLibraryExW fails. LoadPlugin logs
    // that and returns, and the loop goes on; the test holds whichever of the two files comes
    // first.
    const std::wstring broken = folder_.Write("Plugins\\Broken.dll", "MZ this is not a library");
    const std::wstring good = folder_.AddPlugin("TestPluginHandlers");
    CPluginLoader& loader = Load();
    EXPECT_EQ(log_.Count(L"Plugin " + broken + L" cannot be loaded"), 1u);
    EXPECT_EQ(loader.KeptModules(), std::vector<std::wstring>{good});
}

TEST_F(PluginLoading, ToolsAreStartedWithTheHostAndShutDownOnce)
{
    const std::wstring path = folder_.AddPlugin("TestPluginTools");
    CPluginLoader& loader = Load();
    ASSERT_EQ(loader.Tools().size(), 1u);
    BSTR name = nullptr;
    loader.Tools()[0]->get_Name(&name);
    EXPECT_STREQ(name, L"Test Tool");
    SysFreeString(name);
    loader.ShutdownPlugins();
    // Both lines come from the tool itself: StartTool passes it the host, and ShutdownPlugins
    // calls Shutdown before it drops the reference.
    EXPECT_EQ(PluginLog(path), "tool startup with host\ntool shutdown\n");
    EXPECT_TRUE(loader.Tools().empty());
}

TEST_F(PluginLoading, TheBuiltInToolsComeFromTheFactoryInTheirOrder)
{
    std::vector<std::wstring> asked;
    loader_ = std::make_unique<CPluginLoader>(host_.Get(), folder_.Path());
    loader_->SetBuiltinToolFactory([&](const wchar_t* name, IVisualPlugin** tool) {
        asked.emplace_back(name);
        *tool = nullptr;
        // A failing factory is enough here: the name is recorded before the failure, and
        // LoadPlugins skips the tool and goes on to the next name.
        return E_NOTIMPL;
    });
    loader_->LoadPlugins();
    ASSERT_EQ(asked.size(), 15u);
    EXPECT_EQ(asked.front(), L"Select Bone");
    EXPECT_EQ(asked.back(), L"ContextMenu");
    EXPECT_TRUE(loader_->Tools().empty()) << "a tool the factory cannot make is left out";
}

TEST_F(PluginLoading, ToolsByClassTextComeOnlyFromDllsInsideThePluginFolder)
{
    folder_.AddPlugin("TestPluginTools");
    Load();
    struct Case {
        const wchar_t* dll;
        const wchar_t* classText;
        HRESULT expected;
    };
    // E_FAIL means that the path was accepted but the DLL or the class was not found;
    // E_ACCESSDENIED means that nothing was loaded. The first refused path does lead back into
    // "Plugins", yet it fails because components are judged as text and not resolved. The others
    // fall to slashes turned into backslashes, a component of dots only, a colon, or a leading
    // separator.
    const Case cases[] = {
        {L"TestPluginTools.dll", L"Test Tool", S_OK},
        {L"testplugintools.dll", L"test tool", S_OK},
        {L"TestPluginTools.dll", L"Other Tool", E_FAIL},
        {L"Missing.dll", L"Test Tool", E_FAIL},
        {L"..\\Plugins\\TestPluginTools.dll", L"Test Tool", E_ACCESSDENIED},
        {L"../../TestPluginTools.dll", L"Test Tool", E_ACCESSDENIED},
        {L"sub\\...\\TestPluginTools.dll", L"Test Tool", E_ACCESSDENIED},
        {L"C:\\windows\\system32\\ole32.dll", L"Test Tool", E_ACCESSDENIED},
        {L"\\\\server\\share\\x.dll", L"Test Tool", E_ACCESSDENIED},
        {L"\\TestPluginTools.dll", L"Test Tool", E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        BSTR dll = SysAllocString(c.dll);
        BSTR text = SysAllocString(c.classText);
        ComPtr<IVisualPlugin> tool;
        EXPECT_EQ(host_->CreateVisualPluginFromDll(dll, text, tool.put()), c.expected) << c.dll;
        // The loader clears the out pointer before any check, so a refused request must leave it
        // null.
        EXPECT_EQ(tool != nullptr, c.expected == S_OK) << c.dll;
        SysFreeString(dll);
        SysFreeString(text);
    }
    ComPtr<IVisualPlugin> none;
    EXPECT_EQ(host_->CreateVisualPluginFromDll(nullptr, nullptr, none.put()), E_FAIL)
        << "no built-in factory: no built-in tool";
}

TEST_F(PluginLoading, AToolWithoutADllComesByIdentifierNeverByName)
{
    std::vector<std::wstring> byName;
    std::vector<std::wstring> byIdentifier;
    // LoadPlugins is not called here, so an entry in byName could only come from the two requests
    // below.
    loader_ = std::make_unique<CPluginLoader>(host_.Get(), folder_.Path());
    loader_->SetBuiltinToolFactory([&](const wchar_t* name, IVisualPlugin** tool) {
        byName.emplace_back(name);
        *tool = nullptr;
        return E_NOTIMPL;
    });
    loader_->SetIdentifiedToolFactory([&](const wchar_t* text, IVisualPlugin** tool) {
        byIdentifier.emplace_back(text);
        *tool = nullptr;
        return E_FAIL;
    });
    BSTR empty = SysAllocString(L"");
    BSTR text = SysAllocString(L"Hide Vertex");
    ComPtr<IVisualPlugin> tool;
    // A null and an empty DLL name take the same branch, which is why the identifier is expected
    // twice.
    EXPECT_EQ(loader_->CreateVisualPluginFromDll(nullptr, text, tool.put()), E_FAIL);
    EXPECT_EQ(loader_->CreateVisualPluginFromDll(empty, text, tool.put()), E_FAIL);
    SysFreeString(empty);
    SysFreeString(text);
    EXPECT_TRUE(byName.empty()) << "a plug-in cannot reach the program's tools by their names";
    EXPECT_EQ(byIdentifier, (std::vector<std::wstring>{L"Hide Vertex", L"Hide Vertex"}));
}

} // namespace
