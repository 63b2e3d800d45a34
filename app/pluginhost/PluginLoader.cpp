/*
 * Brings plug-in DLLs into the host and takes their objects out again. LoadPlugins drives start-up
 * and sends each file it finds to LoadPlugin, which looks up exports by name, passes the objects
 * they make through small callbacks into the member lists, and adds up the counts to decide
 * whether the DLL may be freed. The format, texture and function lists hold plain pointers that
 * are destroyed here; tools are held by reference. The flags loaded_ and shutDown_ let start-up
 * and shut-down run once, and shut-down relies on the code behind kept_ still being loaded.
 */
#include "PluginLoader.h"

#include "FormatObjectTable.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "UghHandlers.h"
#include "BindingAccelerator.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "tree/ProgramServices.h"

#include <algorithm>

namespace kinovane::pluginhost {

const wchar_t* const kBuiltinToolNames[15] = {
    L"Select Bone",   L"Hide Vertex",
    L"Hide Face",     L"Mirror",
    L"Extrude",       L"Split",
    L"Split Edges",   L"Split Bone",
    L"Rotate Key",    L"Rotate Key Local",
    L"Translate Key", L"Translate Key Local",
    L"Scale Key",     L"Inverse Kinematics",
    L"ContextMenu",
};

namespace {

constexpr const wchar_t* kPluginFolder = L"Plugins";
constexpr eListenerType kClassListener = ltClass;
// A plug-in makes a handful of objects of a kind and a schema text of a few
// kilobytes; a report far beyond these is broken and is refused before
// anything is reserved for it (the memory alone could sink the machine).
constexpr int kMaxPluginObjects = 65536;
constexpr int kMaxSchemaTextBytes = 64 * 1024 * 1024;

// A missing export gives null, which passes through both casts, so a caller tests the result
// before calling it.
template <typename Proc>
Proc FindExport(HMODULE module, const char* name) noexcept
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Every "*<extension>" file of the folder, in the order the file system lists them, by full path.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* extension)
{
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*" + extension).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(folder + L"\\" + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

// Keeps a plain object in its list; one that cannot be kept is destroyed at once.
template <typename Object>
void KeepOrDestroy(std::vector<Object*>& objects, Object* object) noexcept
{
    try {
        objects.push_back(object);
    } catch (const std::bad_alloc&) {
        object->Destroy();
    }
}

template <typename Object>
void DestroyAll(std::vector<Object*>& objects, CFormatObjectTokens& tokens) noexcept
{
    // The token goes before the object: a token left in the table would resolve to freed memory,
    // and a new object at the same address would be given the old token by Issue.
    for (Object* object : objects) {
        tokens.Withdraw(object);
        object->Destroy();
    }
    objects.clear();
}

} // namespace

std::wstring PluginPathInside(const std::wstring& pluginFolder, std::wstring_view requested)
{
    std::wstring relative(requested);
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    if (relative.empty() || relative.front() == L'\\' || relative.find(L':') != std::wstring::npos)
        return {};
    // No component may climb: "..", and also "..." or ". ." that the system trims to it.
    size_t start = 0;
    // Looks at one component per round; npos is cut to the length for the last one. For
    // "sub\x.dll" the pieces are [0,3) and [4,9), then start is 10 and the loop ends. The "<="
    // matters for a trailing separator: "sub\" reaches start 4 with size 4, sees an empty piece
    // and is refused.
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find(L'\\', start), relative.size());
        const std::wstring_view piece(relative.data() + start, end - start);
        if (piece.empty() || piece.find_first_not_of(L". ") == std::wstring_view::npos)
            return {};
        start = end + 1;
    }
    return pluginFolder + relative;
}

CPluginLoader::CPluginLoader(IEditCharacter* host, std::wstring programFolder)
    : host_(host), programFolder_(std::move(programFolder))
{
}

// The host must still be alive here, because shut-down calls it through a pointer the loader does
// not hold. After an explicit ShutdownPlugins this call does nothing.
CPluginLoader::~CPluginLoader()
{
    ShutdownPlugins();
}

ComPtr<ICharacterView> CPluginLoader::View() const noexcept
{
    ComPtr<ICharacterView> view;
    if (host_)
        host_->GetViewer(view.put());
    return view;
}

void CPluginLoader::LoadPlugins()
{
    if (loaded_)
        return;
    // Set before any work, so that a call made while the plug-ins are loading returns at once;
    // ShutdownPlugins also needs it to know there is something to undo.
    loaded_ = true;
    WriteLog(L"Loading plugins...");
    if (builtinTools_)
        for (const wchar_t* name : kBuiltinToolNames) {
            ComPtr<IVisualPlugin> tool;
            if (SUCCEEDED(builtinTools_(name, tool.put())) && tool)
                StartTool(tool.Get());
        }
    // The frame answers the global folder's services ("EditObject" and the others) in every root.
    if (ComPtr<IKinovaneEvents> frameEvents; host_ && SUCCEEDED(host_->QueryInterface(IID_PPV_ARGS(frameEvents.put()))))
        host_->Listen(esAll, frameEvents.Get(), eventMethodCall, 1, kClassListener, L"class:globalfolder", nullptr,
                      &globalFolderCookie_);
    ConnectNativeFileHandlers();
    try {
        // FilesIn returns the whole list before the first DLL runs, so files that a plug-in adds
        // to the folder while loading are not picked up.
        for (const std::wstring& path : FilesIn(programFolder_ + kPluginFolder, L".dll"))
            LoadPlugin(path);
    } catch (const std::bad_alloc&) {
        WriteLog(L"Out of memory while loading plugins");
    }
}

void CPluginLoader::LoadPlugin(const std::wstring& path)
{
    WriteLogF(L"Loading plugin: %ls...", path.c_str());
    // With a full path, this flag makes the system look for the DLL's own dependencies in the
    // DLL's folder first, not in the program's.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        WriteLogF(L"Plugin %ls cannot be loaded (error %lu); skipped", path.c_str(), GetLastError());
        return;
    }
    // Handlers are registered before any factory runs. The pointer is kept with the module because
    // shut-down calls the same export again with 0.
    const auto registerHandlers = FindExport<RegisterEventHandlersProc>(module, "RegisterEventHandlers");
    if (registerHandlers)
        registerHandlers(host_, 1);
    TakeSchemaText(module);

    int total = 0;
    total += CallListFactory(module, "CreateImportPlugins",
                             [this](void* object) { AddImportPlugin(static_cast<IImportPlugin*>(object)); });
    total += CallListFactory(module, "CreateExportPlugins",
                             [this](void* object) { AddExportPlugin(static_cast<IExportPlugin*>(object)); });
    total += CallListFactory(module, "CreateFunctionPlugins", [this](void* object) {
        auto* plugin = static_cast<IFunctionPlugin*>(object);
        // The list is the only owner of a function plug-in, so one that cannot be recorded is
        // destroyed here. The record is more than a pointer, which is why KeepOrDestroy does not
        // serve. Its command starts out null.
        try {
            functions_.push_back({plugin, nullptr});
        } catch (const std::bad_alloc&) {
            plugin->Destroy();
        }
    });
    if (HWND window = nullptr; host_ && SUCCEEDED(host_->GetWindow(&window)) && window)
        DrawMenuBar(window);
    total += CallListFactory(module, "CreateVisualPlugins", [this](void* object) {
        // The factory's reference goes once the tool list holds its own.
        ComPtr<IVisualPlugin> tool;
        tool.Attach(static_cast<IVisualPlugin*>(object));
        StartTool(tool.Get());
    });
    total += CallListFactory(module, "CreateTextureImporters", [this](void* object) {
        KeepOrDestroy(textureImporters_, static_cast<ITextureImporter*>(object));
    });
    total += CallListFactory(module, "CreateTextureExporters", [this](void* object) {
        KeepOrDestroy(textureExporters_, static_cast<ITextureExporter*>(object));
    });
    total += CallHostFactory(module, "CreateImportPluginsEx");
    total += CallHostFactory(module, "CreateExportPluginsEx");

    // No result is negative and each object taken counts at least one, so a
    // DLL is freed only when the host holds nothing made by its code.
    if (total < 1 && !registerHandlers) {
        // The schema text was copied into a string of the loader, so it does not depend on the
        // module.
        FreeLibrary(module);
        return;
    }
    // The DLL stays until the process ends: its objects and listeners live in its code.
    kept_.push_back({path, module, registerHandlers});
}

void CPluginLoader::TakeSchemaText(HMODULE module)
{
    const auto getSchema = FindExport<GetSchemaProc>(module, "GetSchema");
    if (!getSchema)
        return;
    // The first call, without a buffer, only asks for the length. Absent and empty texts both end
    // quietly, while impossible lengths are logged.
    const int length = getSchema("schema/ui", nullptr);
    if (length == 0)
        return;
    if (length < 0) {
        WriteLogF(L"A plug-in reported a schema text of %d bytes; left out", length);
        return;
    }
    if (length > kMaxSchemaTextBytes) {
        WriteLogF(L"A plug-in's schema text of %d bytes cannot be held; left out", length);
        return;
    }
    try {
        // One byte more than the reported length leaves room for a terminating zero, and the
        // resize drops it again: a length of 5 gives a buffer of 6 and a stored text of 5.
        std::string text(size_t(length) + 1, '\0');
        getSchema("schema/ui", text.data());
        text.resize(size_t(length));
        schemaTexts_.push_back({"schema/ui", std::move(text)});
    } catch (const std::bad_alloc&) {
        WriteLogF(L"A plug-in's schema text of %d bytes cannot be held; left out", length);
    }
}

// Asks the export twice: with a null array for the count, then with an array of that size to be
// filled. The result feeds the total in LoadPlugin and is not the number of objects appended; null
// entries and a failed fill still count, which errs towards keeping the DLL loaded.
int CPluginLoader::CallListFactory(HMODULE module, const char* exportName, const std::function<void(void*)>& append)
{
    const auto factory = FindExport<CreatePluginObjectsProc>(module, exportName);
    if (!factory)
        return 0;
    int count = 0;
    factory(nullptr, &count);
    // A negative count made nothing; it must not cancel what another factory made.
    if (count <= 0)
        return 0;
    std::vector<void*> objects;
    // The limit check throws the same exception as a failed allocation, so both end in one log
    // line and a result of 0.
    try {
        if (count > kMaxPluginObjects)
            throw std::bad_alloc();
        objects.assign(size_t(count), nullptr);
    } catch (const std::bad_alloc&) {
        // Nothing was made: the plug-in is not asked to fill.
        WriteLogF(L"%hs reported %d objects, more than can be held; none taken", exportName, count);
        return 0;
    }
    const int reported = count;
    if (factory(objects.data(), &count) != 0)
        return std::max(count, 0);
    // Never more than the array holds, whatever the fill left in the count.
    const size_t filled = size_t(std::clamp(count, 0, reported));
    for (size_t i = 0; i < filled; ++i)
        if (objects[i])
            append(objects[i]);
    return std::max(count, 0);
}

// Objects made this way come in through the host, where this method cannot count them. The mere
// presence of the export therefore counts as one and keeps the DLL loaded, even if it handed in
// nothing.
int CPluginLoader::CallHostFactory(HMODULE module, const char* exportName)
{
    const auto factory = FindExport<CreatePluginsWithHostProc>(module, exportName);
    if (!factory)
        return 0;
    factory(host_);
    return 1;
}

HRESULT CPluginLoader::AddImportPlugin(IImportPlugin* object) noexcept
{
    if (!object)
        return E_INVALIDARG;
    KeepOrDestroy(importers_, object);
    return S_OK;
}

HRESULT CPluginLoader::AddExportPlugin(IExportPlugin* object) noexcept
{
    if (!object)
        return E_INVALIDARG;
    KeepOrDestroy(exporters_, object);
    return S_OK;
}

HRESULT CPluginLoader::StartTool(IVisualPlugin* tool) noexcept
{
    if (!tool)
        return E_INVALIDARG;
    // Listing comes before Startup: if the list cannot grow, the tool has not been started, and a
    // tool that was started is one that ShutdownPlugins will find.
    try {
        tools_.emplace_back(tool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    tool->Startup(host_, View().Get());
    return S_OK;
}

HRESULT CPluginLoader::StopTool(IVisualPlugin* tool) noexcept
{
    if (!tool)
        return E_INVALIDARG;
    // Shutdown runs before the list gives up its reference, and it runs even for a tool that is
    // not in the list.
    tool->Shutdown();
    for (auto at = tools_.begin(); at != tools_.end(); ++at)
        if (SameComObject(at->Get(), tool)) {
            tools_.erase(at);
            break;
        }
    return S_OK;
}

HRESULT CPluginLoader::CreateVisualPluginFromDll(BSTR dll, BSTR classText, IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    try {
        // A null and an empty DLL name both mean a built-in tool. It comes from the identifier
        // factory, not from the one that LoadPlugins asks by name.
        if (!dll || !*dll) {
            if (!identifiedTools_)
                return E_FAIL;
            return identifiedTools_(classText ? classText : L"", tool);
        }
        // The path is checked before anything is loaded, since loading a DLL already runs its
        // code.
        const std::wstring path =
            PluginPathInside(programFolder_ + kPluginFolder + L"\\", std::wstring_view(dll, SysStringLen(dll)));
        if (path.empty()) {
            WriteLogF(L"A tool was asked for from %ls, outside the plug-in folder; refused", dll);
            return E_ACCESSDENIED;
        }
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module)
            return E_FAIL;
        const auto create = FindExport<CreateVisualPluginByNameProc>(module, "CreateVisualPluginByName");
        if (!create)
            return E_FAIL;
        const std::string text = classText ? BstrToAnsi(classText) : std::string();
        // A null class text reaches the DLL as null and not as an empty string, so the export can
        // tell the two apart.
        return HRESULT(create(classText ? text.c_str() : nullptr, tool));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void CPluginLoader::ConnectNativeFileHandlers()
{
    // Takes the member pointer by reference and derives the class to create from its type, so one
    // lambda serves the three handlers. A handler that cannot be created leaves its member null,
    // which the disconnect step skips.
    auto make = [this](auto*& handler) {
        using Handler = std::remove_pointer_t<std::remove_reference_t<decltype(handler)>>;
        CComImpl<Handler>* made = nullptr;
        if (FAILED(CComImpl<Handler>::CreateInstance(&made)) || !made)
            return;
        handler = NewReference(made);
        made->Connect(host_);
    };
    make(ughImport_);
    make(ughExport_);
    make(bindingAccelerator_);
}

void CPluginLoader::DisconnectNativeFileHandlers() noexcept
{
    // Each through its own class's Disconnect: a format class stops and
    // releases its method handlers before its own listening.
    auto drop = [](auto*& handler) {
        if (!handler)
            return;
        // Disconnect must come before the release, which may destroy the handler; clearing the
        // member makes a second pass do nothing.
        handler->Disconnect();
        ReleaseReference(handler->GetUnknown());
        handler = nullptr;
    };
    drop(ughImport_);
    drop(ughExport_);
    drop(bindingAccelerator_);
}

void CPluginLoader::ShutdownPlugins()
{
    // Does nothing unless LoadPlugins ran, and nothing the second time, so the destructor may
    // follow an explicit call.
    if (!loaded_ || shutDown_)
        return;
    shutDown_ = true;
    // Tools are shut down while the listeners and all the plug-in objects still exist; their
    // references are dropped only after the DLLs have removed their handlers.
    for (const ComPtr<IVisualPlugin>& tool : tools_)
        tool->Shutdown();
    if (globalFolderCookie_ && host_)
        host_->StopListening(globalFolderCookie_);
    globalFolderCookie_ = 0;
    // Each plug-in's listeners go before any of its objects is destroyed.
    for (const KeptModule& kept : kept_) {
        WriteLogF(L"Unloading plugin: %ls...", kept.path.c_str());
        if (kept.registerHandlers)
            kept.registerHandlers(host_, 0);
    }
    tools_.clear();
    DestroyAll(importers_, tokens_);
    DestroyAll(exporters_, tokens_);
    for (FunctionRecord& record : functions_) {
        record.object->Destroy();
        record.command = nullptr;
    }
    functions_.clear();
    DestroyAll(textureImporters_, tokens_);
    DestroyAll(textureExporters_, tokens_);
    // Removes whatever entries are left once the format and texture lists have withdrawn their
    // own, so no token resolves after shut-down.
    tokens_.Clear();
    DisconnectNativeFileHandlers();
}

std::vector<std::wstring> CPluginLoader::KeptModules() const
{
    std::vector<std::wstring> paths;
    for (const KeptModule& kept : kept_)
        paths.push_back(kept.path);
    return paths;
}

} // namespace kinovane::pluginhost
