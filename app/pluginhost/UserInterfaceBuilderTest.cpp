// Building, registering and saving the user-interface root over the test
// plug-ins and schema files of a program folder of the test's own.
#include "AutomationTool.h"
#include "CharacterRoot.h"
#include "PluginTestHost.h"
#include "ProgramServicesSetup.h"
#include "UserInterfaceBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace kinovane;
using namespace kinovane::pluginhost;
using namespace kinovane::testing;

namespace {

// The VARIANT returned owns a fresh BSTR, so whoever receives it has to clear it. Invoke does that
// for parameters handed to it; a test that passes the value to SetValueByName calls VariantClear
// itself.
VARIANT Text(const wchar_t* text)
{
    VARIANT value;
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(text);
    return value;
}

// The type is VT_DISPATCH even for a null object, which then travels as a null pointer and still
// counts as an argument. Otherwise the reference from QueryInterface belongs to the VARIANT and is
// released when it is cleared.
VARIANT Dispatch(IUnknown* object)
{
    VARIANT value;
    V_VT(&value) = VT_DISPATCH;
    V_DISPATCH(&value) = nullptr;
    if (object)
        object->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&value)));
    return value;
}

// Reads in binary mode, so that two saves are compared byte for byte without line-end translation.
// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::wstring& path)
{
    std::string bytes;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        for (size_t read; (read = fread(buffer, 1, sizeof(buffer), file)) > 0;)
            bytes.append(buffer, read);
        fclose(file);
    }
    return bytes;
}

// Answers the global folder's "EditObject" with a fixed Bool and notes the caption.
class CEditObjectAnswer final : public CComObject<IKinovaneEvents> {
public:
    explicit CEditObjectAnswer(bool accept) : accept_(accept) {}
    // Answers only a method call named "EditObject", in any letter case, that asks for exactly one
    // return value. Any other event goes through with S_OK and is left unchanged. The type is
    // tested first in the condition, so the fields of the method call are read only when the
    // record holds one.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        tagVornMethodCall& call = event->method;
        if (event->type != eventMethodCall || lstrcmpiW(call.Name, L"EditObject") != 0 || call.numRetVals != 1)
            return S_OK;
        // The caption is the second parameter. It is noted whichever answer follows, so a test can
        // check it after a refusal too.
        if (call.numParams >= 2 && V_VT(&call.paramValues[1]) == VT_BSTR)
            caption = V_BSTR(&call.paramValues[1]);
        // Frees what the caller left in the slot before its type is overwritten; a string or an
        // object there would leak otherwise.
        VariantClear(&call.returnValues[0]);
        V_VT(&call.returnValues[0]) = VT_BOOL;
        V_BOOL(&call.returnValues[0]) = accept_ ? VARIANT_TRUE : VARIANT_FALSE;
        event->preventDefault = 1;
        return S_OK;
    }
    std::wstring caption;

private:
    bool accept_;
};

// Fixture with a program folder, a test host, a loader and a builder of its own for each test. A
// test first fills folder_ and, if it needs one, tools_, then calls Build and looks at the result
// through At, the loader's lists, the captured log or the saved file. The host is the meeting
// point: the builder's callback puts each new root there, and At searches that root.
class UserInterfaceBuild : public ::testing::Test {
protected:
    void SetUp() override { host_.Attach(new CPluginTestHost()); }
    // The builder keeps a reference to the loader and so has to go first. The host has only a
    // plain pointer to the loader, which is cleared so that it does not outlive the object.
    void TearDown() override
    {
        builder_.reset();
        loader_.reset();
        host_->loader = nullptr;
    }
    // The first call creates the loader and the builder and loads the plug-ins; later calls skip
    // that and only build a new root. Plug-ins and a tool factory therefore have to be in place
    // before a test's first Build, while "ui.xml" may be rewritten before any call. Without a file
    // name no user file is merged.
    CUserInterfaceBuilder& Build(const wchar_t* file = nullptr)
    {
        if (!loader_) {
            loader_ = std::make_unique<CPluginLoader>(host_.Get(), folder_.Path());
            host_->loader = loader_.get();
            // The factory has to be set before LoadPlugins runs on the next line. tools_ is empty
            // unless the test has assigned it by now.
            loader_->SetBuiltinToolFactory(tools_);
            loader_->LoadPlugins();
            builder_ = std::make_unique<CUserInterfaceBuilder>(
                host_.Get(), *loader_, folder_.Path(), [this](IUserClassRoot* root) {
                    // Runs for each new root and also with null when a root goes, which empties
                    // the host's pointer. Only a real root is connected as a listener, once for
                    // each of the two event sources.
                    host_->userInterface = ComPtr<IUserClassRoot>(root);
                    ComPtr<IUserObject> top;
                    if (root && SUCCEEDED(root->QueryInterface(IID_PPV_ARGS(top.put())))) {
                        host_->listeners.Connect(esAll, top.Get());
                        host_->listeners.Connect(esUserInterface, top.Get());
                    }
                });
        }
        EXPECT_EQ(builder_->LoadUserInterface(file), S_OK);
        return *builder_;
    }
    // A texture named "skin" in the character's model, for the texture
    // transfers; null when the model refuses it.
    static ComPtr<ITexture> AddSkinTexture(StartedCharacter& character)
    {
        ComPtr<IModel> model;
        ComPtr<ITexture> texture;
        if (FAILED(character.character_->GetModel(model.put())))
            return texture;
        // The model takes the name as a BSTR, which stays the caller's and is freed right after
        // the call. The result of CreateTexture is not looked at: a refusal leaves the pointer
        // null, and the tests assert on that.
        BSTR skin = SysAllocString(L"skin");
        model->CreateTexture(skin, nullptr, 0, texture.put());
        SysFreeString(skin);
        return texture;
    }
    // Searches the root the host holds at this moment and gives null when there is no root or
    // nothing at the path. An object fetched before another Build belongs to the former root, so
    // tests look it up again afterwards.
    ComPtr<IUserObject> At(const wchar_t* path)
    {
        ComPtr<IUserObject> top;
        ComPtr<IUserObject> found;
        if (host_->userInterface && SUCCEEDED(host_->userInterface->QueryInterface(IID_PPV_ARGS(top.put()))))
            top->GetObjectByPath(path, found.put());
        return found;
    }
    // A value that yields no text reads as an empty string, so a comparison with a non-empty text
    // fails instead of crashing.
    std::wstring TextOf(IUserObject* object, const wchar_t* name)
    {
        BSTR text = nullptr;
        object->GetValueStringByName(name, &text);
        std::wstring result = text ? text : L"";
        SysFreeString(text);
        return result;
    }
    // The names come in sibling order, which the tests on merge order and on the tool bar's
    // buttons rely on.
    std::vector<std::wstring> ChildNames(IUserObject* parent)
    {
        std::vector<std::wstring> names;
        ComPtr<IUserObject> child;
        for (parent->GetFirstChild(child.put()); child;) {
            WCHAR name[64] = {};
            child->GetName(name, 64);
            names.emplace_back(name);
            // The next sibling is fetched into a pointer of its own and moved over afterwards, so
            // the current child stays held while it is being asked.
            ComPtr<IUserObject> next;
            child->GetNextSibling(next.put());
            child = std::move(next);
        }
        return names;
    }
    // Runs a method with the given parameters and `returns` return values.
    std::vector<VARIANT> Invoke(IUserObject* object, const wchar_t* method, std::vector<VARIANT> params, LONG returns)
    {
        std::vector<VARIANT> results(static_cast<size_t>(returns));
        for (VARIANT& result : results)
            VariantInit(&result);
        // A failed call is noted without ending the test, so the parameters are still cleared
        // below. The results go to the caller, who has to clear them.
        EXPECT_EQ(object->InvokeMethod(method, params.data(), LONG(params.size()), results.data(), returns), S_OK);
        // Copying a VARIANT into a vector copies only its bits, so several copies can name the
        // same string or object. This loop is the one place that frees the parameters; a caller
        // must not clear them again.
        for (VARIANT& param : params)
            VariantClear(&param);
        return results;
    }
    // Runs a transfer method of a format object: its RetCode and what the
    // plug-in's plain objects noted meanwhile.
    std::pair<LONG, std::string> Transfer(const std::wstring& plugin, IUserObject* object, const wchar_t* method,
                                          std::vector<VARIANT> params)
    {
        // The plug-in's log only grows during a test, so its length before the call marks where
        // the new text starts. If it held 30 characters, the part from position 30 on is what this
        // one transfer caused.
        const std::string before = PluginLog(plugin);
        std::vector<VARIANT> results = Invoke(object, method, std::move(params), 1);
        // The RetCode is converted to a LONG whatever numeric type it came in. If that fails, code
        // stays empty and -999 is returned, a value no case table expects, so the case fails
        // visibly.
        VARIANT code;
        VariantInit(&code);
        VariantChangeType(&code, &results[0], 0, VT_I4);
        VariantClear(&results[0]);
        return {V_VT(&code) == VT_I4 ? V_I4(&code) : -999, PluginLog(plugin).substr(before.size())};
    }
    // ASSERT_EQ leaves only this helper when it fails; the calling test is marked as failed but
    // runs on.
    void SetHandle(IUserObject* object, UINT value)
    {
        VARIANT handle;
        V_VT(&handle) = VT_UINT;
        V_UINT(&handle) = value;
        ASSERT_EQ(object->SetValueByName(L"Handle", &handle), S_OK);
    }
    // Gives 0 when the object has no Handle or one of another type. The tests use the same 0 as
    // the value for "no token".
    UINT HandleOf(IUserObject* object)
    {
        VARIANT handle;
        VariantInit(&handle);
        object->GetValueByName(L"Handle", &handle);
        return V_VT(&handle) == VT_UINT ? V_UINT(&handle) : 0;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    CLogCapture log_;
    // Stays empty in most tests. A test that wants its own built-in tool assigns it before the
    // first Build.
    BuiltinToolFactory tools_;
    CPluginFolder folder_;
    ComPtr<CPluginTestHost> host_;
    std::unique_ptr<CPluginLoader> loader_;
    std::unique_ptr<CUserInterfaceBuilder> builder_;
};

// Checks each wrapper in both directions: its texts match the plain format object, and its Handle
// leads back to that same object through the loader's token table.
TEST_F(UserInterfaceBuild, FormatObjectsBecomeWrappersThatHoldTokensNotAddresses)
{
    folder_.AddPlugin("TestPluginFormats");
    Build();
    // `index` is the object's place in the loader's list for `kind`, so each row ties a wrapper's
    // path to one particular plain object.
    struct Case {
        const wchar_t* path;
        const wchar_t* desc;
        const wchar_t* extensions;
        DWORD kind;
        size_t index;
    };
    // The names follow the extension lists: ".tst;.tsx" gives Import_tst_tsx, while ";;" has only
    // empty pieces and leaves the bare prefix Import. That object still gets a wrapper.
    const Case cases[] = {
        {L"./Schema/Importers/Import_tst_tsx", L"Test Files", L".tst;.tsx", fokImporter, 0},
        {L"./Schema/Importers/Import", L"No Extensions", L";;", fokImporter, 1},
        {L"./Schema/Importers/Import_bmp_dib", L"Handed In", L".bmp;.dib", fokImporter, 2},
        {L"./Schema/Exporters/Export_tst", L"Test Export", L".tst", fokExporter, 0},
        {L"./Schema/TextureImporters/Import_ttx", L"Test Texture", L".ttx", fokTextureImporter, 0},
        {L"./Schema/TextureExporters/Export_ttx", L"Test Texture", L".ttx", fokTextureExporter, 0},
    };
    for (const Case& c : cases) {
        const ComPtr<IUserObject> wrapper = At(c.path);
        ASSERT_TRUE(wrapper) << c.path;
        EXPECT_EQ(TextOf(wrapper.Get(), L"Desc"), c.desc);
        EXPECT_EQ(TextOf(wrapper.Get(), L"FileExtension"), c.extensions);
        EXPECT_EQ(TextOf(wrapper.Get(), L"_version"), L"1.3.3");
        const UINT token = HandleOf(wrapper.Get());
        // The four lists hold different pointer types, so each branch casts to void* to give the
        // conditional one type that can be compared with what Resolve returns.
        void* expected = c.kind == fokImporter          ? static_cast<void*>(loader_->Importers()[c.index])
                         : c.kind == fokExporter        ? static_cast<void*>(loader_->Exporters()[c.index])
                         : c.kind == fokTextureImporter ? static_cast<void*>(loader_->TextureImporters()[c.index])
                                                        : static_cast<void*>(loader_->TextureExporters()[c.index]);
        EXPECT_EQ(loader_->Tokens().Resolve(token, c.kind), expected) << c.path;
        // A Handle has 32 bits, so it is compared with the low 32 bits of the address. A
        // comparison with the whole address would pass on a 64-bit build even if the wrapper
        // stored a truncated pointer.
        EXPECT_NE(UINT_PTR(token), UINT_PTR(expected) & 0xFFFFFFFF) << "a token, not the address";
    }
    EXPECT_EQ(log_.Count(L"Loading importer: Test Files"), 1u);
    EXPECT_EQ(log_.Count(L"Loading exporter: Test Export"), 1u);
}

// All cases go through the same wrapper and differ in the Handle, the path or the argument count.
// Comparing the log as well as the RetCode tells a refusal by the wrapper from a failure reported
// by the plain object.
TEST_F(UserInterfaceBuild, AnImportReachesThePlainObjectOnlyThroughAnIssuedToken)
{
    const std::wstring plugin = folder_.AddPlugin("TestPluginFormats");
    Build();
    const ComPtr<IUserObject> importer = At(L"./Schema/Importers/Import_tst_tsx");
    const ComPtr<IUserObject> exporter = At(L"./Schema/Exporters/Export_tst");
    ASSERT_TRUE(importer && exporter);
    const UINT issued = HandleOf(importer.Get());
    StartedCharacter character;

    struct Case {
        const char* label;
        UINT handle;
        int params; // 3 or 2
        const wchar_t* path;
        LONG retCode;
        const char* log; // what the plain object heard, or "" for nothing
    };
    // The 2 for "C:\in.tsx" comes from the plain object, as its log line shows. The rows with an
    // empty log never reached it: -1 stands for the empty path, 1 for a wrong argument count or a
    // Handle that names no importer. The exporter's token is a genuine one, but of another kind.
    const Case cases[] = {
        {"issued token", issued, 3, L"C:\\in.tst", 0, "import C:\\in.tst target window\n"},
        {"other file kind", issued, 3, L"C:\\in.tsx", 2, "import C:\\in.tsx target window\n"},
        {"empty path", issued, 3, L"", -1, ""},
        {"two parameters", issued, 2, L"C:\\in.tst", 1, ""},
        {"forged token", issued + 7, 3, L"C:\\in.tst", 1, ""},
        {"exporter's token", HandleOf(exporter.Get()), 3, L"C:\\in.tst", 1, ""},
        {"no token", 0, 3, L"C:\\in.tst", 1, ""},
    };
    for (const Case& c : cases) {
        // Every case sets the Handle anew, so none depends on what the one before it left behind.
        SetHandle(importer.Get(), c.handle);
        std::vector<VARIANT> params = {Text(c.path), Dispatch(character.character_.Get())};
        // The third argument is a null object, yet it has to be there: with two arguments the same
        // token and path give 1 instead of 0.
        if (c.params == 3)
            params.push_back(Dispatch(nullptr));
        const auto [retCode, heard] = Transfer(plugin, importer.Get(), L"Import", std::move(params));
        EXPECT_EQ(retCode, c.retCode) << c.label;
        EXPECT_EQ(heard, c.log) << c.label;
    }
}

// A transfer that no plain object runs (a token that names none, or the
// wrong count of arguments) reports failure, also for textures, whose
// RetCode would otherwise stay at the 0 of success.
TEST_F(UserInterfaceBuild, ATransferThatNoPlainObjectRunsNeverReportsSuccess)
{
    const std::wstring plugin = folder_.AddPlugin("TestPluginFormats");
    Build();
    StartedCharacter character;
    const ComPtr<ITexture> texture = AddSkinTexture(character);
    ASSERT_TRUE(texture);
    const ComPtr<IUserObject> options = At(L"./Schema/TextureExporters/TextureSettings");

    struct Case {
        const wchar_t* object;
        const wchar_t* method;
        IUnknown* subject;
        bool forged; // the Handle names nothing; else two arguments only
    };
    // The last two rows repeat the texture objects with their issued tokens but only two
    // arguments, so there the argument count alone has to cause the failure.
    const Case cases[] = {
        {L"./Schema/Importers/Import_tst_tsx", L"Import", character.character_.Get(), true},
        {L"./Schema/Exporters/Export_tst", L"Export", character.character_.Get(), true},
        {L"./Schema/TextureImporters/Import_ttx", L"Import", texture.Get(), true},
        {L"./Schema/TextureExporters/Export_ttx", L"Export", texture.Get(), true},
        {L"./Schema/TextureImporters/Import_ttx", L"Import", texture.Get(), false},
        {L"./Schema/TextureExporters/Export_ttx", L"Export", texture.Get(), false},
    };
    for (const Case& c : cases) {
        const ComPtr<IUserObject> object = At(c.object);
        ASSERT_TRUE(object) << c.object;
        const UINT issued = HandleOf(object.Get());
        // XOR with a constant other than zero always gives a value different from the issued
        // token, whatever that token is.
        if (c.forged)
            SetHandle(object.Get(), issued ^ 0x5A5A0000);
        std::vector<VARIANT> params = {Text(L"C:\\file.ttx"), Dispatch(c.subject)};
        if (c.forged)
            params.push_back(Dispatch(options.Get()));
        const auto [retCode, heard] = Transfer(plugin, object.Get(), c.method, std::move(params));
        EXPECT_EQ(retCode, 1) << c.object << (c.forged ? " forged" : " two arguments");
        EXPECT_EQ(heard, "") << c.object;
        // Puts the issued token back because the texture objects appear in two rows. With the
        // forged one left in place, the later row would fail for the wrong reason and prove
        // nothing about the argument count.
        SetHandle(object.Get(), issued);
    }
}

// A "ui.xml" that does not parse is logged and left out; the defaults stand.
TEST_F(UserInterfaceBuild, ADamagedUiXmlIsLoggedAndTheDefaultsStand)
{
    // The text breaks off inside the second folder's name. The first folder's tag is complete, yet
    // "Half" must not appear either: a file that does not parse adds nothing, not even the part
    // before the break.
    folder_.Write("ui.xml", "<schema><Folder name=\"Half\"><Folder name=\"Cut");
    Build(L"ui.xml");
    EXPECT_FALSE(At(L"./Schema/Half"));
    EXPECT_EQ(log_.Count(L"rejected"), 1u);
    EXPECT_TRUE(At(L"./Schema/Scripts/FileScripts/New"));
    EXPECT_EQ(builder_->Edit().maxUndoUnits, std::optional<LONG>(100));
}

// Goes through the outcomes in turn: no settings object, one with nobody to answer the dialog, a
// refusal, an acceptance, and the settings shared by a folder.
TEST_F(UserInterfaceBuild, GetSettingsFindsTheSettingsObjectAndAsksTheHostToEditIt)
{
    folder_.AddPlugin("TestPluginFormats");
    Build();
    const ComPtr<IUserObject> importer = At(L"./Schema/Importers/Import_tst_tsx");
    ASSERT_TRUE(importer);
    // GetSettings returns two values: whether the transfer goes on, and the settings object to
    // use. The lambda takes a reference of its own to the object before it clears the results, so
    // the answer stays valid.
    auto settingsOf = [&](IUserObject* object) {
        std::vector<VARIANT> results = Invoke(object, L"GetSettings", {Text(L"C:\\in.tst"), Dispatch(nullptr)}, 2);
        std::pair<bool, ComPtr<IUnknown>> answer{false, nullptr};
        answer.first = V_VT(&results[0]) == VT_BOOL && V_BOOL(&results[0]) != 0;
        if (V_VT(&results[1]) == VT_DISPATCH && V_DISPATCH(&results[1]))
            V_DISPATCH(&results[1])->QueryInterface(IID_PPV_ARGS(answer.second.put()));
        for (VARIANT& result : results)
            VariantClear(&result);
        return answer;
    };
    // Without a settings object the transfer goes on without a dialog.
    auto [goOn, settings] = settingsOf(importer.Get());
    EXPECT_TRUE(goOn);
    EXPECT_FALSE(settings);

    ComPtr<IUserObject> own;
    // With a settings object below it, the importer now has something to edit, so the next call
    // asks the host where the first one simply went on.
    ASSERT_EQ(importer->CreateChildByName(L"Options", L"TextureSettings", nullptr, own.put()), S_OK);
    // Nobody answers the dialog: the transfer stops.
    std::tie(goOn, settings) = settingsOf(importer.Get());
    EXPECT_FALSE(goOn);
    EXPECT_FALSE(settings);

    // A refusal must give neither permission nor a settings object; an acceptance gives both. Each
    // round makes a new listener, so its caption cannot be left over from the round before.
    for (bool accept : {false, true}) {
        ComPtr<CEditObjectAnswer> answer;
        answer.Attach(new CEditObjectAnswer(accept));
        ULONG cookie = 0;
        ASSERT_EQ(host_->Listen(esUserInterface, answer.Get(), eventMethodCall, 1, ltClass, L"class:globalfolder",
                                nullptr, &cookie),
                  S_OK);
        std::tie(goOn, settings) = settingsOf(importer.Get());
        EXPECT_EQ(goOn, accept);
        EXPECT_EQ(settings != nullptr, accept);
        if (accept) {
            EXPECT_TRUE(SameComObject(settings.Get(), own.Get()));
        }
        EXPECT_EQ(answer->caption, L"Import Options");
        // Without this the first round's listener, which refuses, would still be connected when
        // the second round expects acceptance.
        host_->StopListening(cookie);
    }

    // A texture exporter without its own settings answers the folder's, without asking.
    const ComPtr<IUserObject> textureExporter = At(L"./Schema/TextureExporters/Export_ttx");
    // No listener is connected any more, and an unanswered dialog gave false above. The true
    // expected here therefore also shows that no dialog was asked for.
    std::tie(goOn, settings) = settingsOf(textureExporter.Get());
    EXPECT_TRUE(goOn);
    EXPECT_TRUE(SameComObject(settings.Get(), At(L"./Schema/TextureExporters/TextureSettings").Get()));
}

// A command's ID is derived from its plug-in's index in the loader's whole list, separators
// included. A separator gets no command but still uses up a number: with one at index 1, the
// function at index 2 has 60002, not 60001.
TEST_F(UserInterfaceBuild, FunctionPluginsGetCommandsNumberedByTheirIndexSeparatorsLeftOut)
{
    folder_.AddPlugin("TestPluginFunctionsA");
    folder_.AddPlugin("TestPluginFunctionsB");
    Build();
    const ComPtr<IUserObject> scripts = At(L"./Schema/Scripts/SystemScripts");
    ASSERT_TRUE(scripts);
    const std::vector<FunctionRecord>& functions = loader_->Functions();
    ASSERT_EQ(functions.size(), 4u);
    for (size_t i = 0; i < functions.size(); ++i) {
        const std::string name = functions[i].object->GetName();
        if (name == "SEPARATOR") {
            EXPECT_FALSE(functions[i].command);
            continue;
        }
        ASSERT_TRUE(functions[i].command) << name;
        LONG id = 0;
        EXPECT_EQ(functions[i].command->GetValueLongByName(L"CommandID", &id), S_OK);
        EXPECT_EQ(id, LONG(60000 + i)) << name;
        EXPECT_EQ(functions[i].command->IsInstanceOfID(125), S_OK);
    }
    std::vector<std::wstring> names = ChildNames(scripts.Get());
    // The names are counted instead of comparing the whole list, so other children of the folder
    // do not matter.
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Alpha") + std::count(names.begin(), names.end(), L"Beta") +
                  std::count(names.begin(), names.end(), L"Gamma"),
              3);
    EXPECT_EQ(std::count(names.begin(), names.end(), L"SEPARATOR"), 0);
}

// Two sources write to the same folder, "Order", so the order of its children shows which was
// merged first. The two broken sources must neither add objects nor keep the sound ones from being
// merged.
TEST_F(UserInterfaceBuild, SourcesMergeInOrderAndBrokenOnesAreLeftOut)
{
    folder_.Write("ui.xml", "<schema><Folder name=\"Order\"><Folder name=\"FromFile\"/></Folder></schema>");
    folder_.Write("Schema\\UI\\extension.xml",
                  "<schema><Folder name=\"Order\"><Folder name=\"FromExtension\"/></Folder></schema>");
    // The Folder element is never closed, so the end tag of the schema does not match and the file
    // is rejected as a whole.
    folder_.Write("Schema\\UI\\damaged.xml", "<schema><Folder name=\"Damaged\"></schema>");
    folder_.AddPlugin("TestPluginSchema");
    folder_.AddPlugin("TestPluginBadSchema");
    Build(L"ui.xml");
    const ComPtr<IUserObject> order = At(L"./Schema/Order");
    ASSERT_TRUE(order);
    EXPECT_EQ(ChildNames(order.Get()), (std::vector<std::wstring>{L"FromFile", L"FromExtension"}));
    EXPECT_TRUE(At(L"./Schema/FromPlugin/Inner"));
    EXPECT_FALSE(At(L"./Schema/Damaged"));
    EXPECT_FALSE(At(L"./Schema/Broken"));
    EXPECT_EQ(log_.Count(L"rejected"), 2u) << "the damaged file and the plug-in's text";
    for (const wchar_t* line : {L"Loading ui.xml...", L"Loading default UI settings...", L"Loading default tools...",
                                L"Loading UI extensions...", L"Creating tools..."})
        EXPECT_EQ(log_.Count(line), 1u) << line;
    // Only the first and the last event are checked; what is fired between them is left open.
    EXPECT_EQ(host_->rootEvents.front(), DWORD(rootBeforeLoad));
    EXPECT_EQ(host_->rootEvents.back(), DWORD(rootLoaded));
}

// "Mine" is made in the live root and never saved, so the second build has no source to get it
// from.
TEST_F(UserInterfaceBuild, AResetRebuildsFromTheDefaultsAndThePluginTextsOnly)
{
    folder_.AddPlugin("TestPluginSchema");
    Build();
    ComPtr<IUserObject> schema = At(L"./Schema");
    ComPtr<IUserObject> mine;
    ASSERT_EQ(schema->CreateChildByName(L"Mine", L"Folder", nullptr, mine.put()), S_OK);
    // Holding the old root keeps its memory in use. If it were released, the new root could be
    // created at the same address and the comparison of the two pointers would fail by chance.
    const ComPtr<IUserClassRoot> first = host_->userInterface;
    Build();
    EXPECT_NE(host_->userInterface.Get(), first.Get());
    EXPECT_FALSE(At(L"./Schema/Mine")) << "unsaved changes are lost";
    EXPECT_TRUE(At(L"./Schema/FromPlugin/Inner")) << "the freed plug-in's text is merged again";
}

TEST_F(UserInterfaceBuild, EachBuildReadsTheEditPreferencesAndHandsTheWeightsToTheHost)
{
    Build();
    EXPECT_EQ(builder_->Edit().maxUndoUnits, std::optional<LONG>(100));
    EXPECT_EQ(builder_->Edit().vertexWeights, std::optional<LONG>(4));
    EXPECT_EQ(builder_->Edit().showHiddenObjects, std::optional<bool>(false));

    // "ui.xml" is merged before the built-in defaults, and its values are the ones that stay: 7
    // undo units instead of 100, 2 weights instead of 4.
    folder_.Write("ui.xml", "<schema><PreferenceFolder name=\"Preferences\"><EditPreferences name=\"Edit\" "
                            "MaxUndoUnits=\"7\" VertexWeights=\"2\" ShowHiddenObjects=\"True\"/>"
                            "</PreferenceFolder></schema>");
    Build(L"ui.xml");
    EXPECT_EQ(builder_->Edit().maxUndoUnits, std::optional<LONG>(7));
    EXPECT_EQ(builder_->Edit().vertexWeights, std::optional<LONG>(2));
    EXPECT_EQ(builder_->Edit().showHiddenObjects, std::optional<bool>(true));
    EXPECT_EQ(host_->vertexWeights, 2);
}

// The first half checks what a save writes and leaves out, the second that reading the file and
// saving it again settles on one unchanging text.
TEST_F(UserInterfaceBuild, SavingAndReloadingGivesTheSameFileWithoutNoPersistValues)
{
    folder_.AddPlugin("TestPluginFormats");
    Build();
    ComPtr<IUserObject> mine;
    ASSERT_EQ(At(L"./Schema/Importers")->CreateChildByName(L"Mine", L"Folder", nullptr, mine.put()), S_OK);
    ComPtr<IUserObject> nested;
    // The name contains characters with a meaning in XML. It has to be escaped in the file and
    // come back unescaped, which the lookup after the reload checks.
    ASSERT_EQ(mine->CreateChildByName(L"Nested <&>", L"Folder", nullptr, nested.put()), S_OK);
    ASSERT_EQ(builder_->SaveUserInterfaceFile(), S_OK);
    const std::string saved = ReadFile(folder_.Path() + L"ui.xml");
    EXPECT_NE(saved.find("User Interface"), std::string::npos);
    EXPECT_NE(saved.find("Nested &lt;&amp;&gt;"), std::string::npos) << "names are escaped";
    EXPECT_NE(saved.find("Import_tst_tsx"), std::string::npos);
    EXPECT_EQ(saved.find("Handle"), std::string::npos) << "NoPersist values stay out";

    Build(L"ui.xml");
    EXPECT_TRUE(At(L"./Schema/Importers/Mine/Nested <&>"));
    EXPECT_TRUE(At(L"./Schema/Importers/Import_tst_tsx"));
    EXPECT_FALSE(At(L"./Schema/Importers/Import_tst_tsx1")) << "the saved wrapper merges onto the new one";
    // The file read back registers its extension record, which is saved from then on.
    EXPECT_TRUE(At(L"./Schema/Extensions/User Interface"));
    // The comparison starts with this second save, not the first: the extension record exists only
    // once a file has been read, so the first save lacks it.
    ASSERT_EQ(builder_->SaveUserInterfaceFile(), S_OK);
    const std::string reloaded = ReadFile(folder_.Path() + L"ui.xml");
    Build(L"ui.xml");
    ASSERT_EQ(builder_->SaveUserInterfaceFile(), S_OK);
    EXPECT_EQ(ReadFile(folder_.Path() + L"ui.xml"), reloaded);
}

// The main tool bar's element in a saved "ui.xml", as written.
std::string ToolBarPart(const std::string& saved)
{
    // Finds the name attribute as the save writes it, goes back to the '<' that opens its element
    // and cuts just before the closing tag. Without a closing tag the rest of the file is taken,
    // so a difference there shows up as well.
    const size_t start = saved.find("Name=\"MainToolbar\"");
    if (start == std::string::npos)
        return "no tool bar";
    const size_t open = saved.rfind('<', start);
    const size_t end = saved.find("</ToolBar>", start);
    return saved.substr(open, end == std::string::npos ? std::string::npos : end - open);
}

// A damaged "ui.xml" whose element names no class (a tool button's element
// renamed): the element stands for an object of the common class, once. Every
// later start reads and saves the same file and shows the same tool bar.
TEST_F(UserInterfaceBuild, AnElementOfAnUnknownClassIsKeptOnceAndFiveSavesAreEqual)
{
    Build();
    // The button names of an undamaged build, kept as the measure for how many a damaged file may
    // add.
    const std::vector<std::wstring> plainButtons = ChildNames(At(L"./Schema/MainToolbar").Get());
    struct Damage {
        const char* label;
        std::string text;
    };
    const Damage damages[] = {
        {"a renamed element of the tool bar",
         "<schema><ToolBar name=\"MainToolbar\"><ZzToolButton name=\"RemoveAssignments\" Caption=\"Renamed\" "
         "Script=\"./Schema/Scripts/BoneScripts/RemoveAssignments\"/></ToolBar></schema>"},
        {"a renamed element beside its own name",
         "<schema><ToolBar name=\"MainToolbar\"><ToolButton name=\"Extra\" Caption=\"Extra\"/><ZzToolButton "
         "name=\"Extra\"/></ToolBar></schema>"},
        {"a renamed element with a guid",
         "<schema><ToolBar name=\"MainToolbar\"><ZzToolButton name=\"Undo\" "
         "_guid=\"{6F1C0B5E-3D4A-4B8E-9C2D-1A2B3C4D5E6F}\" _version=\"1.3.3\"/></ToolBar></schema>"},
    };
    for (const Damage& damage : damages) {
        folder_.Write("ui.xml", damage.text);
        std::vector<std::string> saves;
        std::vector<std::vector<std::wstring>> buttons;
        // Only the first run reads the damaged text. Each later one reads what the run before it
        // saved, so an element added again at every start would show up as a growing tool bar.
        for (int run = 0; run < 5; ++run) {
            Build(L"ui.xml");
            buttons.push_back(ChildNames(At(L"./Schema/MainToolbar").Get()));
            ASSERT_EQ(builder_->SaveUserInterfaceFile(), S_OK) << damage.label;
            saves.push_back(ReadFile(folder_.Path() + L"ui.xml"));
        }
        // The first save adds the file's extension record; the tool bar, the
        // damaged element's place, is written alike by every save, the first
        // included, and every start shows the same tool bar. From the second
        // save on the whole file is the same.
        for (int run = 2; run < 5; ++run)
            EXPECT_EQ(saves[size_t(run)], saves[1]) << damage.label << ": save " << run + 1 << " differs";
        for (int run = 1; run < 5; ++run) {
            EXPECT_EQ(ToolBarPart(saves[size_t(run)]), ToolBarPart(saves[0]))
                << damage.label << ": save " << run + 1 << " writes another tool bar";
            EXPECT_EQ(buttons[size_t(run)], buttons[0]) << damage.label << ": run " << run + 1;
        }
        // The allowance of two covers the second row, which brings in two elements that the
        // default tool bar may lack. One more object per run would exceed it by the fifth.
        EXPECT_LE(buttons.back().size(), plainButtons.size() + 2) << damage.label;
    }
}

// Checks that path, subject and options reach the plain object, and that an empty path or a
// subject of the wrong kind is refused with -1 before the object hears of it.
TEST_F(UserInterfaceBuild, ExportsAndTextureTransfersHandThePlainObjectsTheirArguments)
{
    const std::wstring plugin = folder_.AddPlugin("TestPluginFormats");
    Build();
    StartedCharacter character;
    const ComPtr<ITexture> texture = AddSkinTexture(character);
    ASSERT_TRUE(texture);
    const ComPtr<IUserObject> options = At(L"./Schema/TextureExporters/TextureSettings");
    ASSERT_TRUE(options);
    IUnknown* const ofCharacter = character.character_.Get();
    IUnknown* const ofTexture = texture.Get();

    struct Case {
        const char* label;
        const wchar_t* object;
        const wchar_t* method;
        const wchar_t* file;
        IUnknown* subject;     // the character or texture handed over
        const wchar_t* format; // the options' Format; null: no options object
        LONG retCode;
        const char* log; // what the plain object heard, or "" for nothing
    };
    // The number at the end of a texture line reflects the options: "16-bit" arrives as 2, "8-bit"
    // as 3, and no options object as 0. A row with the wrong subject passes a live object of the
    // other kind, not null.
    const Case cases[] = {
        {"export", L"./Schema/Exporters/Export_tst", L"Export", L"C:\\out.tst", ofCharacter, nullptr, 0,
         "export C:\\out.tst source window\n"},
        {"export of an empty path", L"./Schema/Exporters/Export_tst", L"Export", L"", ofCharacter, nullptr, -1, ""},
        {"export of no character", L"./Schema/Exporters/Export_tst", L"Export", L"C:\\out.tst", ofTexture, nullptr, -1,
         ""},
        {"texture import", L"./Schema/TextureImporters/Import_ttx", L"Import", L"C:\\in.ttx", ofTexture, nullptr, 0,
         "texture import C:\\in.ttx texture 0\n"},
        {"texture import of no texture", L"./Schema/TextureImporters/Import_ttx", L"Import", L"C:\\in.ttx", ofCharacter,
         nullptr, -1, ""},
        {"texture export in 16 bits", L"./Schema/TextureExporters/Export_ttx", L"Export", L"C:\\out.ttx", ofTexture,
         L"16-bit", 0, "texture export C:\\out.ttx texture 2\n"},
        {"texture export in 8 bits", L"./Schema/TextureExporters/Export_ttx", L"Export", L"C:\\out.ttx", ofTexture,
         L"8-bit", 0, "texture export C:\\out.ttx texture 3\n"},
        {"texture export without options", L"./Schema/TextureExporters/Export_ttx", L"Export", L"C:\\out.ttx",
         ofTexture, nullptr, 0, "texture export C:\\out.ttx texture 0\n"},
        {"texture export of an empty path", L"./Schema/TextureExporters/Export_ttx", L"Export", L"", ofTexture,
         L"16-bit", -1, ""},
    };
    for (const Case& c : cases) {
        const ComPtr<IUserObject> object = At(c.object);
        ASSERT_TRUE(object) << c.label;
        // The options object is shared by all rows and keeps its last Format. Rows without a
        // format are not affected, because they pass a null object in its place, which also keeps
        // the argument count at three.
        if (c.format) {
            VARIANT format = Text(c.format);
            ASSERT_EQ(options->SetValueByName(L"Format", &format), S_OK) << c.label;
            VariantClear(&format);
        }
        const auto [retCode, heard] =
            Transfer(plugin, object.Get(), c.method,
                     {Text(c.file), Dispatch(c.subject), Dispatch(c.format ? options.Get() : nullptr)});
        EXPECT_EQ(retCode, c.retCode) << c.label;
        EXPECT_EQ(heard, c.log) << c.label;
    }
}

TEST_F(UserInterfaceBuild, TheSettingsOfAWrappedToolSurviveUiXml)
{
    // The settings as the property browser of the program reads them.
    struct ReaderScope {
        // Keeps the former reader and puts it back in the destructor, so the reader is restored
        // even when a failed ASSERT leaves the test early.
        ToolSettingsReader before = HandInToolSettingsReader();
        ~ReaderScope() { SetToolSettingsReader(std::move(before)); }
    } reader;
    ComPtr<CAutomationTool> tool;
    tool.Attach(new CAutomationTool());
    // Makes the test's tool for the first built-in name only and fails for the others. AddRef
    // gives the caller a reference of its own beside the one `tool` holds. The assignment has to
    // come before Build, which loads the plug-ins.
    tools_ = [&](const wchar_t* name, IVisualPlugin** made) {
        if (wcscmp(name, kBuiltinToolNames[0]) != 0)
            return E_FAIL;
        *made = tool.Get();
        (*made)->AddRef();
        return S_OK;
    };
    Build();
    const ComPtr<IUserObject> wrapper = At(L"./Schema/ToolWrappers/Automation");
    ASSERT_TRUE(wrapper);
    VARIANT speed = Text(L"brisk & <even>");
    // The value is set on the wrapper and read from the tool, so the wrapper has to pass it
    // through. Its special characters also test the escaping in the saved file below.
    ASSERT_EQ(wrapper->SetValueByName(L"Speed", &speed), S_OK);
    VariantClear(&speed);
    EXPECT_EQ(tool->speed, L"brisk & <even>");

    ASSERT_EQ(builder_->SaveUserInterfaceFile(), S_OK);
    const std::string saved = ReadFile(folder_.Path() + L"ui.xml");
    EXPECT_NE(saved.find("Speed=\"brisk &amp; &lt;even&gt;\""), std::string::npos);
    EXPECT_EQ(saved.find("Desc=\"tool desc\""), std::string::npos) << "the wrapper's own name is not the tool's";

    // Changes the tool behind the wrapper's back. The same tool serves the second build, so
    // without this the old text would still be there and the last check would pass even if nothing
    // were read from the file.
    tool->speed = L"slow";
    Build(L"ui.xml");
    EXPECT_EQ(tool->speed, L"brisk & <even>");
}

// Covers a plain key combination, one with two modifiers, a command without a key, which shows
// "(none)", and a mouse configuration, so the text is not limited to scripts.
TEST_F(UserInterfaceBuild, EveryBindingShowsItsKeyAsAccelerator)
{
    Build();
    const struct {
        const wchar_t* path;
        const wchar_t* text;
    } cases[] = {
        {L"./Schema/Scripts/FileScripts/New", L"Ctrl+N"},
        {L"./Schema/Scripts/EditScripts/InvertSelection", L"Ctrl+Shift+A"},
        {L"./Schema/Scripts/FileScripts/SaveAs", L"(none)"},
        {L"./Schema/MouseConfigurations/Default", L"F2"},
    };
    for (const auto& c : cases) {
        ComPtr<IUserObject> object = At(c.path);
        ASSERT_TRUE(object) << std::string(c.path, c.path + wcslen(c.path));
        EXPECT_EQ(TextOf(object.Get(), L"Accelerator"), c.text);
    }
}

} // namespace
