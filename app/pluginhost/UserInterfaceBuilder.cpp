/*
 * Builds the user-interface root from the plugin lists and several XML sources, saves it and tears
 * it down. A build creates the root, puts in wrappers for functions, tools and format objects,
 * merges all sources into one document and applies that once; then it numbers the commands, reads
 * the preferences and starts the tools. The current root is kept in `root_`, beside cached
 * pointers to its menus, scripts and preferences that a teardown clears first. Format objects are
 * reached from the tree through issued tokens, tools through their interface pointers.
 */
#include "UserInterfaceBuilder.h"

#include "FormatObjectTable.h"
#include "RootEventHost.h"
#include "RootNotifySink.h"
#include "TextConversion.h"
#include "TextPieces.h"
#include "XmlDocument.h"
#include "classes/UserClassRoot.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"
#include "com/BestEffort.h"

#include <algorithm>

namespace kinovane::pluginhost {

namespace {

constexpr const wchar_t* kWrapperVersion = L"1.3.3";
constexpr DWORD kClassTool = 30;
constexpr DWORD kClassCommand = 125;
// Objects of the root: the user-interface flags Merge and Expanded.
constexpr DWORD kUserInterfaceRootFlags = kFlagMerge | kFlagExpanded;
// The creation flags of a build's merge: the attributes of existing objects are set too.
constexpr DWORD kBuildMergeFlags = 15;

// SysAllocString makes a copy of the text that belongs to this function, so it is freed after the
// call whether or not the value was set.
HRESULT SetText(IUserObject* object, const wchar_t* name, const wchar_t* text) noexcept
{
    VARIANT value;
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(text);
    const HRESULT hr = object->SetValueByName(name, &value);
    VariantClear(&value);
    return hr;
}

// Marks the object and every ancestor as part of what is saved.
void MarkWithAncestors(CUserObject* object) noexcept
{
    // An object already marked has marked ancestors, so the climb stops there and shared parents
    // are not climbed again for each child. This holds only while no mark is left over from an
    // earlier save.
    for (; object && !(object->Flags() & kFlagSaving); object = object->Parent())
        object->SetFlags(kFlagSaving, kFlagSaving);
}

// Gives null for a null root or one of another implementation. No reference is added, so the
// caller has to keep the root alive while it uses the record.
CUserClassRoot* RecordOf(IUserClassRoot* root) noexcept
{
    return dynamic_cast<CUserClassRoot*>(root);
}

// The result of the query is dropped; callers test the returned pointer instead.
ComPtr<IUserObject> TopOf(IUserClassRoot* root) noexcept
{
    ComPtr<IUserObject> top;
    if (root)
        BestEffort(root->QueryInterface(IID_PPV_ARGS(top.put())));
    return top;
}

// A null root and a path that cannot be resolved both give null, so callers treat a missing folder
// with a single test.
ComPtr<IUserObject> ObjectAt(IUserObject* root, const wchar_t* path) noexcept
{
    ComPtr<IUserObject> found;
    if (root && FAILED(root->GetObjectByPath(path, found.put())))
        return nullptr;
    return found;
}

// The wrappers of one host list under `folderPath`: the name from the
// extension list, the texts, and the token of the plain object in "Handle".
struct FormatRegistration {
    const wchar_t* folderPath;
    const wchar_t* className;
    const wchar_t* prefix;
    // Handed to the token table together with the object.
    DWORD kind;
    const wchar_t* loadingLine; // null: no log lines
    // Logged for an object whose extension list has no piece; null logs nothing.
    const wchar_t* noExtensionsLine;
};

// A template because each list holds its own class; it needs only GetExtension and GetDescription.
// Without the folder nothing is registered. An object without extensions, or whose wrapper cannot
// be created, is skipped and the rest go on; its token is never issued, since that happens only
// once the wrapper stands.
template <typename Object>
void RegisterFormatObjects(IUserObject* root, const FormatRegistration& how, const std::vector<Object*>& objects,
                           CFormatObjectTokens& tokens)
{
    const ComPtr<IUserObject> folder = ObjectAt(root, how.folderPath);
    if (!folder)
        return;
    for (Object* object : objects) {
        const char* extensions = object->GetExtension();
        const std::wstring description = AnsiToWide(object->GetDescription());
        if (how.loadingLine)
            WriteLogF(L"%ls%ls", how.loadingLine, description.c_str());
        const std::optional<std::wstring> name = FormatWrapperName(how.prefix, extensions);
        if (!name) {
            if (how.noExtensionsLine)
                WriteLog(how.noExtensionsLine);
            continue;
        }
        ComPtr<IUserObject> wrapper;
        if (FAILED(folder->CreateChildByName(name->c_str(), how.className, nullptr, wrapper.put())) || !wrapper)
            continue;
        SetText(wrapper.Get(), L"Desc", description.c_str());
        SetText(wrapper.Get(), L"FileExtension", AnsiToWide(extensions).c_str());
        SetText(wrapper.Get(), L"_guid", L"");
        SetText(wrapper.Get(), L"_version", kWrapperVersion);
        // The tree gets a number and no pointer to the object. A VT_UINT variant owns nothing, so
        // it needs no VariantClear.
        VARIANT handle;
        V_VT(&handle) = VT_UINT;
        V_UINT(&handle) = tokens.Issue(how.kind, object);
        wrapper->SetValueByName(L"Handle", &handle);
    }
}

} // namespace

// No piece at all gives no name, whereas empty pieces still give the bare prefix. The underscore
// comes from the dot of the extension: with the prefix `Import`, `.bmp;.dib` becomes
// `Import_bmp_dib`, but `bmp` would become `Importbmp`.
std::optional<std::wstring> FormatWrapperName(const wchar_t* prefix, const char* extensions)
{
    const std::vector<std::wstring> pieces = SplitWideText(AnsiToWide(extensions), L';', false);
    if (pieces.empty())
        return std::nullopt;
    std::wstring name = prefix;
    for (std::wstring piece : pieces) {
        std::replace(piece.begin(), piece.end(), L'.', L'_');
        name += piece;
    }
    return name;
}

CUserInterfaceBuilder::CUserInterfaceBuilder(IEditCharacter* host, CPluginLoader& plugins, std::wstring programFolder,
                                             RootChanged rootChanged)
    : host_(host), plugins_(plugins), programFolder_(std::move(programFolder)), rootChanged_(std::move(rootChanged))
{
}

// Runs no teardown of its own: tools are stopped and the host destroys the root in
// DestroyUserInterface, which the owner calls beforehand.
CUserInterfaceBuilder::~CUserInterfaceBuilder() = default;

// Events are optional: without a host, or with one that does not offer IRootEventHost, nothing is
// sent and the build goes on.
void CUserInterfaceBuilder::FireRootEvent(DWORD code, const wchar_t* name, IUserClassRoot* root) noexcept
{
    ComPtr<IRootEventHost> events;
    if (host_ && SUCCEEDED(host_->QueryInterface(IID_PPV_ARGS(events.put()))))
        events->FireRootEvent(code, name, root);
}

// A null or empty `file` builds from the other sources alone. The results of the registration
// steps are not looked at, so a missing folder or class costs its wrappers but not the interface.
HRESULT CUserInterfaceBuilder::LoadUserInterface(const wchar_t* file) noexcept
{
    if (!host_)
        return E_FAIL;
    return ComBoundary([&]() -> HRESULT {
        // The old root lives until the new one is complete.
        const ComPtr<IUserClassRoot> old = root_;
        // Stops the old tools and tells the owner that the root is gone before a new one is
        // requested. If the creation then fails, the builder is left without a root.
        if (old)
            DestroyUserInterface();
        ComPtr<IUserClassRoot> root;
        if (HRESULT hr = host_->CreateUserInterface(L"UserInterface", L"UserInterface", nullptr, root.put());
            FAILED(hr) || !root) {
            WriteLog(L"The user interface cannot be created");
            return FAILED(hr) ? hr : E_FAIL;
        }
        CUserClassRoot* record = RecordOf(root.Get());
        const ComPtr<IUserObject> top = TopOf(root.Get());
        // `root_` is not set yet, so DestroyUserInterface would not find this root and it is
        // destroyed here.
        if (!record || !top) {
            host_->DestroyRoot(root.Get());
            return E_NOINTERFACE;
        }
        record->SetGuidMode(true);
        record->SetExtensionFolder(L"schema/ui");
        // The full mask replaces all flags of the top object instead of adding two to them.
        top->SetFlags(0xFFFFFFFF, kUserInterfaceRootFlags);
        // From here on DestroyUserInterface can find the root, so a build that breaks off later is
        // still torn down by the next load.
        root_ = root;
        FireRootEvent(rnBeforeLoad, L"BeforeLoad", root.Get());
        mainMenu_ = ObjectAt(top.Get(), L"./Schema/MainMenu");
        mainToolbar_ = ObjectAt(top.Get(), L"./Schema/MainToolbar");
        scripts_ = ObjectAt(top.Get(), L"./Schema/Scripts");

        // The wrappers stand in the tree before the sources are merged, so
        // that saved attributes land on them.
        WriteLog(L"Loading UI...");
        WriteLog(L"Creating function commands...");
        RegisterFunctionCommands(top.Get());
        WriteLog(L"Loading plugin wrappers...");
        RegisterToolWrappers(top.Get());
        WriteLog(L"Loading importer/exporter wrappers...");
        RegisterIoWrappers(top.Get());
        WriteLog(L"Loading texture importer/exporter wrappers...");
        RegisterTextureIoWrappers(top.Get());

        CollectAndApply(root.Get(), file, true);
        record->LoadLocalizedSchema();
        // Comes after the merge, which also sets attributes of existing objects: a CommandID in
        // one of the sources would otherwise replace the number given here.
        SetFunctionCommandIds();
        ReadPreferences(top.Get());
        WriteLog(L"Creating tools...");
        // The merged sources can add tools of their own, so the tools are gathered and started
        // only after the merge.
        StartSchemaTools(top.Get());
        // The owner is handed the root only now, with its commands, preferences and tools in
        // place.
        if (rootChanged_)
            rootChanged_(root.Get());
        FireRootEvent(rnLoaded, L"Loaded", root.Get());
        return S_OK;
    });
}

std::wstring CUserInterfaceBuilder::InProgramFolder(const wchar_t* file) const
{
    // A drive, a share or a leading backslash makes the name a full path.
    const bool full = (file[0] && file[1] == L':') || file[0] == L'\\' || file[0] == L'/';
    // `ui.xml` is appended to the program folder, while `D:\my.xml` stays as it is. No separator
    // is put in between, so `programFolder_` has to end with one.
    return full ? std::wstring(file) : programFolder_ + file;
}

// Makes a second root beside the current one, from the built-in defaults and the extension files
// only: no user file, plugin texts, wrappers or started tools. `root_` and the owner's callback
// are not touched. On success the reference passes to the caller; on failure `*made` stays null.
HRESULT CUserInterfaceBuilder::CreateDefaultRoot(IUserClassRoot** made) noexcept
{
    if (!made)
        return E_POINTER;
    *made = nullptr;
    if (!host_)
        return E_FAIL;
    ComPtr<IUserClassRoot> root;
    if (HRESULT hr = host_->CreateUserInterface(L"Defaults", L"UserInterface", nullptr, root.put());
        FAILED(hr) || !root)
        return FAILED(hr) ? hr : E_FAIL;
    CUserClassRoot* record = RecordOf(root.Get());
    if (!record) {
        host_->DestroyRoot(root.Get());
        return E_NOINTERFACE;
    }
    // The root still belongs to this method, so a failed build can be undone through the host
    // before returning.
    const HRESULT built = ComBoundary([&] {
        record->SetGuidMode(true);
        CollectAndApply(root.Get(), nullptr, false);
        return S_OK;
    });
    if (FAILED(built)) {
        host_->DestroyRoot(root.Get());
        return built;
    }
    *made = root.Detach();
    return S_OK;
}

// Every source goes into one document first, so the tree is changed by a single ApplySchema. The
// order is the user's file, the built-in settings, the built-in tools, the extension files and, if
// `withPlugins`, the plugin texts.
void CUserInterfaceBuilder::CollectAndApply(IUserClassRoot* root, const wchar_t* file, bool withPlugins)
{
    CUserClassRoot* record = RecordOf(root);
    auto document = std::make_unique<CXmlDocument>();
    // Each merge gets the element that the previous one returned; a new source has to pass it on
    // in the same way.
    CXmlElement* last = nullptr;
    if (file && *file) {
        // The log names the file as the user knows it, wherever it lies.
        const wchar_t* slash = wcsrchr(file, L'\\');
        WriteLogF(L"Loading %ls...", slash ? slash + 1 : file);
        last = record->MergeSchemaFile(InProgramFolder(file).c_str(), *document, last);
    }
    WriteLog(L"Loading default UI settings...");
    last = record->MergeSchemaResourceDom(kDefaultUserInterfaceResource, *document, last);
    WriteLog(L"Loading default tools...");
    last = record->MergeSchemaResourceDom(kDefaultToolsResource, *document, last);
    WriteLog(L"Loading UI extensions...");
    const std::wstring extensions = programFolder_ + L"Schema\\UI\\";
    WIN32_FIND_DATAW found;
    // A missing or empty folder just adds nothing. The files come in the order in which the file
    // system lists them, which Windows does not promise to be sorted.
    if (HANDLE search = FindFirstFileW((extensions + L"*.xml").c_str(), &found); search != INVALID_HANDLE_VALUE) {
        do {
            // A folder whose name ends in .xml matches the pattern too.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                last = record->MergeSchemaFile((extensions + found.cFileName).c_str(), *document, last);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // The names are compared without regard to case and by invariant rules, so `Schema/UI` matches
    // under any user language.
    for (const PluginSchemaText& text : plugins_.SchemaTexts())
        if (withPlugins &&
            CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.name.c_str(), -1, "schema/ui", -1) == CSTR_EQUAL)
            last = record->MergeSchemaBuffer(text.text.data(), text.text.size(), *document, last);
    // With nothing collected the tree stays as it is.
    if (!document->GetFirstChild())
        return;
    ComPtr<IUserObject> schema;
    if (FAILED(root->GetSchema(schema.put())) || !schema)
        return;
    CUserObject* schemaObject = nullptr;
    {
        // The lock covers the lookup alone and is released before ApplySchema runs.
        CTreeLockGuard lock;
        schemaObject = record->FindObject(schema.Get());
    }
    if (schemaObject)
        record->ApplySchema(*document, schemaObject, kBuildMergeFlags, 0, 0, false, nullptr);
}

// A value that cannot be read leaves its field in `edit_` as it was, which after a rebuild is the
// value of the earlier root. The vertex weights are also passed on to the host.
void CUserInterfaceBuilder::ReadPreferences(IUserObject* root) noexcept
{
    preferences_ = ObjectAt(root, L"./Schema/Preferences");
    editPreferences_ = ObjectAt(root, L"./Schema/Preferences/Edit");
    if (!editPreferences_)
        return;
    if (LONG weights = 0; SUCCEEDED(editPreferences_->GetValueLongByName(L"VertexWeights", &weights))) {
        edit_.vertexWeights = weights;
        host_->SetNumVertexWeights(weights);
    }
    if (LONG units = 0; SUCCEEDED(editPreferences_->GetValueLongByName(L"MaxUndoUnits", &units)))
        edit_.maxUndoUnits = units;
    if (BOOL show = FALSE; SUCCEEDED(editPreferences_->GetValueBoolByName(L"ShowHiddenObjects", &show)))
        edit_.showHiddenObjects = show != FALSE;
}

// Moving `root_` out first makes a second or nested call return at once. The cached objects are
// let go before the root, and the local reference keeps the root alive until the tools have
// stopped and the host has destroyed it.
HRESULT CUserInterfaceBuilder::DestroyUserInterface() noexcept
{
    mainMenu_ = nullptr;
    mainToolbar_ = nullptr;
    scripts_ = nullptr;
    preferences_ = nullptr;
    editPreferences_ = nullptr;
    const ComPtr<IUserClassRoot> root = std::move(root_);
    if (!root)
        return S_OK;
    // The owner hears of the end while the root still stands, so it can drop its pointer in time.
    if (rootChanged_)
        rootChanged_(nullptr);
    // The root's own tools stop while their classes still stand: the loader
    // would otherwise shut them down later, inside a root that is gone.
    StopSchemaTools(TopOf(root.Get()).Get());
    if (host_)
        host_->DestroyRoot(root.Get());
    return S_OK;
}

// Importers and exporters differ only in the registration data; the kind given with each token
// tells the two lists apart.
HRESULT CUserInterfaceBuilder::RegisterIoWrappers(IUserObject* root) noexcept
{
    return ComBoundary([&] {
        RegisterFormatObjects(root,
                              {L"./Schema/Importers", L"Importer", L"Import", fokImporter, L"Loading importer: ",
                               L"Importer doesn't contain any file extensions"},
                              plugins_.Importers(), plugins_.Tokens());
        RegisterFormatObjects(root,
                              {L"./Schema/Exporters", L"Exporter", L"Export", fokExporter, L"Loading exporter: ",
                               L"Exporter doesn't contain any file extensions"},
                              plugins_.Exporters(), plugins_.Tokens());
        return S_OK;
    });
}

// Uses the prefixes of RegisterIoWrappers again; the separate folders keep equal names such as
// `Import_bmp` apart. Without log lines, an object that has no extensions is skipped silently.
HRESULT CUserInterfaceBuilder::RegisterTextureIoWrappers(IUserObject* root) noexcept
{
    return ComBoundary([&] {
        RegisterFormatObjects(
            root, {L"./Schema/TextureImporters", L"TextureImporter", L"Import", fokTextureImporter, nullptr, nullptr},
            plugins_.TextureImporters(), plugins_.Tokens());
        RegisterFormatObjects(
            root, {L"./Schema/TextureExporters", L"TextureExporter", L"Export", fokTextureExporter, nullptr, nullptr},
            plugins_.TextureExporters(), plugins_.Tokens());
        return S_OK;
    });
}

// Unlike the format objects, a tool is stored in its wrapper as an interface pointer. A missing
// class is an error, a missing folder is not.
HRESULT CUserInterfaceBuilder::RegisterToolWrappers(IUserObject* root) noexcept
{
    ComPtr<IUserClass> wrapperClass;
    if (!root || FAILED(root->GetClassByName(L"ToolWrapper", wrapperClass.put())) || !wrapperClass)
        return E_FAIL;
    const ComPtr<IUserObject> folder = ObjectAt(root, L"./Schema/ToolWrappers");
    if (!folder)
        return S_OK;
    for (const ComPtr<IVisualPlugin>& tool : plugins_.Tools()) {
        // The name is owned here and freed once the child is created. A tool without a name passes
        // an empty one, and SysFreeString accepts null.
        BSTR name = nullptr;
        BestEffort(tool->get_Name(&name));
        ComPtr<IUserObject> wrapper;
        const HRESULT created = folder->CreateChild(name ? name : L"", wrapperClass.Get(), nullptr, wrapper.put());
        SysFreeString(name);
        if (FAILED(created) || !wrapper)
            continue;
        // The pointer is only lent to the variant, without AddRef. A VariantClear here would
        // release a reference that belongs to the tool list.
        VARIANT target;
        V_VT(&target) = VT_UNKNOWN;
        V_UNKNOWN(&target) = tool.Get();
        wrapper->SetValueByName(L"Target", &target);
        SetText(wrapper.Get(), L"_guid", L"");
        SetText(wrapper.Get(), L"_version", kWrapperVersion);
    }
    return S_OK;
}

// Gives each plugin function a command object and remembers it in the function's record, where
// SetFunctionCommandIds finds it after the merge.
HRESULT CUserInterfaceBuilder::RegisterFunctionCommands(IUserObject* root) noexcept
{
    return ComBoundary([&] {
        const ComPtr<IUserObject> folder = ObjectAt(root, L"./Schema/Scripts/SystemScripts");
        for (FunctionRecord& record : plugins_.Functions()) {
            // Cleared even when the folder is missing, so that no record keeps a command of an
            // earlier root.
            record.command = nullptr;
            if (!folder)
                continue;
            const char* name = record.object->GetName();
            // A null name counts as empty, and a longer one is cut to its first 63 characters
            // before it is widened.
            const std::wstring wide = AnsiToWide(std::string_view(name ? name : "").substr(0, 63));
            // A function called `separator`, in any case, gets no command but keeps its place in
            // the list.
            if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, wide.c_str(), -1, L"separator", -1) == CSTR_EQUAL)
                continue;
            ComPtr<IUserObject> command;
            if (FAILED(folder->CreateChildByID(wide.c_str(), kClassCommand, nullptr, command.put())) || !command)
                continue;
            SetText(command.Get(), L"_guid", L"");
            SetText(command.Get(), L"_version", kWrapperVersion);
            record.command = command;
        }
        return S_OK;
    });
}

// The id is the first function id plus the index in the list, and records without a command are
// counted too. If the second of three functions is a separator, the others get the first id plus 0
// and plus 2. The id thus leads back to the list position, so the list must keep its order while
// the commands are in use.
HRESULT CUserInterfaceBuilder::SetFunctionCommandIds() noexcept
{
    const std::vector<FunctionRecord>& functions = plugins_.Functions();
    for (size_t i = 0; i < functions.size(); ++i) {
        if (!functions[i].command)
            continue;
        VARIANT id;
        V_VT(&id) = VT_I4;
        V_I4(&id) = LONG(kFirstFunctionCommand + i);
        functions[i].command->SetValueByName(L"CommandID", &id);
    }
    return S_OK;
}

// Collects the tools into a list first, so the enumeration is over before any of them is started
// or stopped. Objects that do not offer IVisualPlugin are left out.
std::vector<ComPtr<IVisualPlugin>> CUserInterfaceBuilder::SchemaTools(IUserObject* root)
{
    std::vector<ComPtr<IVisualPlugin>> tools;
    const ComPtr<IUserObject> folder = ObjectAt(root, L"./Schema/Tools");
    ComPtr<IEnumUserObjects> found;
    LONG count = 0;
    if (!folder || FAILED(folder->GetChildrenByDerivedClassID(kClassTool, found.put(), &count, 1)) || !found)
        return tools;
    for (;;) {
        ComPtr<IUserObject> object;
        ULONG fetched = 0;
        // The end of the enumeration and an error both stop the loop; the tools found so far are
        // kept.
        if (found->Next(1, object.put(), &fetched) != S_OK || fetched != 1)
            break;
        ComPtr<IVisualPlugin> tool;
        if (SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(tool.put()))))
            tools.push_back(tool);
    }
    return tools;
}

// What StartTool returns is not looked at, and the loop goes on to the next tool.
HRESULT CUserInterfaceBuilder::StartSchemaTools(IUserObject* root) noexcept
{
    return ComBoundary([&] {
        for (const ComPtr<IVisualPlugin>& tool : SchemaTools(root))
            plugins_.StartTool(tool.Get());
        return S_OK;
    });
}

// The list is gathered afresh from the tree, so it holds the tools that stand there now, which
// need not be those that were started.
HRESULT CUserInterfaceBuilder::StopSchemaTools(IUserObject* root) noexcept
{
    return ComBoundary([&] {
        for (const ComPtr<IVisualPlugin>& tool : SchemaTools(root))
            plugins_.StopTool(tool.Get());
        return S_OK;
    });
}

// Marks the objects to be written, writes the marked ones and clears the marks again. Without a
// root or a path there is nothing to do, which counts as success.
HRESULT CUserInterfaceBuilder::SaveUserInterface(const wchar_t* path) noexcept
{
    CUserClassRoot* record = RecordOf(root_.Get());
    if (!record || !path)
        return S_OK;
    return ComBoundary([&] {
        const SchemaExtensionRecord extension{0, "User Interface", "{2471468B-5B7E-4edf-8100-CDB54AEFC5B5}", "1.3.3"};
        ComPtr<IUserObject> extensions = ObjectAt(TopOf(root_.Get()).Get(), L"./Schema/Extensions");
        // The marks are flags on the live objects, so the lock is held through marking, writing
        // and clearing.
        CTreeLockGuard lock;
        // What the user made (every object that is not System) and the
        // folders that lead to it; and every extension record.
        record->Walk([](CUserObject* object, WalkVisitor&) {
            if (!(object->Flags() & kFlagSystem))
                MarkWithAncestors(object);
            return S_OK;
        });
        // Extension records are marked even if they are System objects, which the first walk
        // passes over.
        if (CUserObject* folder = extensions ? record->FindObject(extensions.Get()) : nullptr)
            folder->Walk([](CUserObject* object, WalkVisitor&) {
                MarkWithAncestors(object);
                return S_OK;
            });
        // The two flag arguments are a mask and the wanted value: Saving set and NoPersist clear.
        const HRESULT saved =
            record->SaveSchemaXMLFile(path, kFlagSaving | kFlagNoPersist, kFlagSaving, true, &extension);
        // Runs whether or not the file was written, because a mark left behind would end the climb
        // in MarkWithAncestors too early at the next save.
        record->Walk([](CUserObject* object, WalkVisitor&) {
            object->SetFlags(kFlagSaving, 0);
            return S_OK;
        });
        return saved;
    });
}

// Writes to `ui.xml` in the program folder, whichever file the interface was loaded from.
HRESULT CUserInterfaceBuilder::SaveUserInterfaceFile() noexcept
{
    return ComBoundary([&] { return SaveUserInterface((programFolder_ + L"ui.xml").c_str()); });
}

// An object that is null or does not listen for events is passed over. The event lives on the
// stack, so it is valid for the listener only during the call.
void SendRefresh(IUnknown* object) noexcept
{
    ComPtr<IKinovaneEvents> listener;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(listener.put()))))
        return;
    tagVornEvent refresh{};
    refresh.size = sizeof(refresh);
    refresh.type = eventRefresh;
    refresh.Refresh.flags = 2;
    listener->onEvent(&refresh);
}

} // namespace kinovane::pluginhost
