// The plug-in loader of the main frame: at start-up it creates the built-in
// tools, connects the ".ugh" handlers and loads every DLL of the "Plugins"
// folder beside the program, calling the exports it finds in a fixed order
// and keeping what they hand out in the host lists (tools, plain importers,
// exporters, texture importers and exporters, function plug-ins and the
// plug-ins' user-interface schema texts). At shut-down it reverses this.
//
// DLLs load by their full path in "Plugins" only. A DLL that registers event
// handlers or yields an object stays loaded until the process ends; the
// others are freed again, their schema text kept. Only the DLLs that stayed
// are told of the shut-down: a DLL put into the folder while the program ran
// is never touched.
#pragma once

#include "FormatObjectTokens.h"
#include "FormatPlugins.h"
#include "VisualPlugin.h"
#include "com/ComPtr.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Import_ugh_impl;
class Binding_Accelerator_impl;
class Export_ugh_impl;

namespace kinovane::pluginhost {

// A function plug-in and the Command object the user-interface root made for it.
struct FunctionRecord {
    IFunctionPlugin* object = nullptr;
    ComPtr<IUserObject> command;
};

// A plug-in's schema text, kept under the name it was asked for.
struct PluginSchemaText {
    std::string name;
    std::string text;
};

// The built-in tool factory: a new tool of the class text, or a failure.
using BuiltinToolFactory = std::function<HRESULT(const wchar_t* classText, IVisualPlugin** tool)>;

class CPluginLoader {
public:
    // `host` is the frame's host interface (not held: the frame owns the
    // loader); `programFolder` ends with a backslash and holds "Plugins".
    CPluginLoader(IEditCharacter* host, std::wstring programFolder);
    ~CPluginLoader();
    CPluginLoader(const CPluginLoader&) = delete;
    CPluginLoader& operator=(const CPluginLoader&) = delete;

    // The built-in tools come from this factory; without one there are none.
    void SetBuiltinToolFactory(BuiltinToolFactory factory) { builtinTools_ = std::move(factory); }
    // A tool plug-in that names no DLL gets a built-in tool by its identifier
    // text from this one (none without it).
    void SetIdentifiedToolFactory(BuiltinToolFactory factory) { identifiedTools_ = std::move(factory); }

    // Start-up: built-in tools, the GlobalFolder listener, the ".ugh" handlers, then every DLL of "Plugins".
    void LoadPlugins();
    // One DLL by its full path.
    void LoadPlugin(const std::wstring& path);
    // Shut-down, in reverse: tools shut down, handlers of the DLLs that stayed
    // told (host, 0), then every list emptied and its objects destroyed. Runs once.
    void ShutdownPlugins();

    // Objects a plug-in hands in through the host (CreateImportPluginsEx ...). E_INVALIDARG for null.
    HRESULT AddImportPlugin(IImportPlugin* object) noexcept;
    HRESULT AddExportPlugin(IExportPlugin* object) noexcept;
    // A tool by class text: with no DLL from the built-in factory, else from
    // the DLL's CreateVisualPluginByName. The DLL must lie in "Plugins" (a
    // name or a path below it); any other path is refused with E_ACCESSDENIED.
    HRESULT CreateVisualPluginFromDll(BSTR dll, BSTR classText, IVisualPlugin** tool) noexcept;

    // Startup(host, 3D view) and into the tool list; Shutdown and out of it.
    HRESULT StartTool(IVisualPlugin* tool) noexcept;
    HRESULT StopTool(IVisualPlugin* tool) noexcept;

    // ---- The host lists, in order of insertion ----
    const std::vector<ComPtr<IVisualPlugin>>& Tools() const noexcept { return tools_; }
    const std::vector<IImportPlugin*>& Importers() const noexcept { return importers_; }
    const std::vector<IExportPlugin*>& Exporters() const noexcept { return exporters_; }
    const std::vector<ITextureImporter*>& TextureImporters() const noexcept { return textureImporters_; }
    const std::vector<ITextureExporter*>& TextureExporters() const noexcept { return textureExporters_; }
    std::vector<FunctionRecord>& Functions() noexcept { return functions_; }
    const std::vector<PluginSchemaText>& SchemaTexts() const noexcept { return schemaTexts_; }
    // The tokens under which the importer and exporter objects reach the plain objects.
    CFormatObjectTokens& Tokens() noexcept { return tokens_; }
    // The full paths of the DLLs that stayed loaded, in load order.
    std::vector<std::wstring> KeptModules() const;

private:
    struct KeptModule {
        std::wstring path;
        HMODULE module = nullptr;
        RegisterEventHandlersProc registerHandlers = nullptr;
    };

    // The count the export reports (0 when absent, and for a negative
    // count); the non-null objects of a successful fill go to `append`.
    int CallListFactory(HMODULE module, const char* exportName, const std::function<void(void*)>& append);
    int CallHostFactory(HMODULE module, const char* exportName);
    void TakeSchemaText(HMODULE module);
    void ConnectNativeFileHandlers();
    void DisconnectNativeFileHandlers() noexcept;
    ComPtr<ICharacterView> View() const noexcept;

    IEditCharacter* host_;
    std::wstring programFolder_;
    BuiltinToolFactory builtinTools_;
    BuiltinToolFactory identifiedTools_;
    bool loaded_ = false;
    bool shutDown_ = false;

    std::vector<ComPtr<IVisualPlugin>> tools_;
    std::vector<IImportPlugin*> importers_;
    std::vector<IExportPlugin*> exporters_;
    std::vector<ITextureImporter*> textureImporters_;
    std::vector<ITextureExporter*> textureExporters_;
    std::vector<FunctionRecord> functions_;
    std::vector<PluginSchemaText> schemaTexts_;
    std::vector<KeptModule> kept_;
    CFormatObjectTokens tokens_;
    ULONG globalFolderCookie_ = 0;
    Import_ugh_impl* ughImport_ = nullptr;
    Export_ugh_impl* ughExport_ = nullptr;
    Binding_Accelerator_impl* bindingAccelerator_ = nullptr;
};

// The names of the built-in tools, in the order the loader creates them.
extern const wchar_t* const kBuiltinToolNames[15];

// Whether a DLL path from a caller stays inside the plug-in folder: a plain
// name or relative path without "..", ":" or a leading separator. The full
// path below `pluginFolder` (ending with a backslash) on success, else empty.
std::wstring PluginPathInside(const std::wstring& pluginFolder, std::wstring_view requested);

} // namespace kinovane::pluginhost
