// The user-interface root of the main frame: menus, tool bars, commands,
// tools, preferences, key bindings, importers and exporters are all objects
// of this one root. The builder makes it (at start-up from "ui.xml", on
// reset from the built-in defaults alone), registers the host lists of the
// plug-in loader as schema objects, merges the schema sources in their fixed
// order, holds the objects the frame uses, tears the root down and saves its
// user-made part back to "ui.xml".
#pragma once

#include "PluginLoader.h"
#include "com/ComPtr.h"

#include <functional>
#include <optional>
#include <string>

namespace kinovane::pluginhost {

// The RT_MANIFEST resources of the program with the default user-interface
// objects and the default tools.
inline constexpr UINT kDefaultUserInterfaceResource = 334;
inline constexpr UINT kDefaultToolsResource = 444;

// The command ID of the first function plug-in's Command object; the others
// follow in the loader's order, and the frame's dispatcher runs them by it.
inline constexpr UINT kFirstFunctionCommand = 60000;

// What the frame takes from "./Schema/Preferences/Edit" after each build;
// a preference the root lacks stays unset.
struct EditPreferences {
    std::optional<LONG> vertexWeights;
    std::optional<LONG> maxUndoUnits;
    std::optional<bool> showHiddenObjects;
};

class CUserInterfaceBuilder {
public:
    // Told of each new root (null when the root goes): the frame keeps it as
    // its user interface and connects the host's user-interface listeners.
    using RootChanged = std::function<void(IUserClassRoot* root)>;

    // `host` is not held (the frame owns the builder); `programFolder` ends with a backslash.
    CUserInterfaceBuilder(IEditCharacter* host, CPluginLoader& plugins, std::wstring programFolder,
                          RootChanged rootChanged);
    // Lets go of the root without destroying it: the owner calls DestroyUserInterface first.
    ~CUserInterfaceBuilder();
    CUserInterfaceBuilder(const CUserInterfaceBuilder&) = delete;
    CUserInterfaceBuilder& operator=(const CUserInterfaceBuilder&) = delete;

    // Builds a new root in place of the old one; `file` (a name in the
    // program folder or a full path, may be null) is merged first. A file that is missing or does not
    // parse is left out (and logged). S_OK, or the failure to create the root.
    HRESULT LoadUserInterface(const wchar_t* file) noexcept;
    HRESULT DestroyUserInterface() noexcept;
    // Writes the user-made part of the root to `path`; nothing without a root.
    HRESULT SaveUserInterface(const wchar_t* path) noexcept;
    HRESULT SaveUserInterfaceFile() noexcept;
    // A root of the built-in user interface alone (the default objects and
    // tools and the files of "Schema\UI\"; no "ui.xml", no plug-in schema)
    // for the caller, who destroys it through the host.
    HRESULT CreateDefaultRoot(IUserClassRoot** made) noexcept;

    IUserClassRoot* Root() const noexcept { return root_.Get(); }
    IUserObject* MainMenu() const noexcept { return mainMenu_.Get(); }
    IUserObject* MainToolbar() const noexcept { return mainToolbar_.Get(); }
    IUserObject* Scripts() const noexcept { return scripts_.Get(); }
    IUserObject* Preferences() const noexcept { return preferences_.Get(); }
    const EditPreferences& Edit() const noexcept { return edit_; }

    // The registration steps of a build, each on the given root.
    HRESULT RegisterIoWrappers(IUserObject* root) noexcept;
    HRESULT RegisterTextureIoWrappers(IUserObject* root) noexcept;
    HRESULT RegisterToolWrappers(IUserObject* root) noexcept;
    HRESULT RegisterFunctionCommands(IUserObject* root) noexcept;
    HRESULT SetFunctionCommandIds() noexcept;
    HRESULT StartSchemaTools(IUserObject* root) noexcept;
    HRESULT StopSchemaTools(IUserObject* root) noexcept;

private:
    void CollectAndApply(IUserClassRoot* root, const wchar_t* file, bool withPlugins);
    std::wstring InProgramFolder(const wchar_t* file) const;
    void ReadPreferences(IUserObject* root) noexcept;
    void FireRootEvent(DWORD code, const wchar_t* name, IUserClassRoot* root) noexcept;
    std::vector<ComPtr<IVisualPlugin>> SchemaTools(IUserObject* root);

    IEditCharacter* host_;
    CPluginLoader& plugins_;
    std::wstring programFolder_;
    RootChanged rootChanged_;

    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> mainMenu_;
    ComPtr<IUserObject> mainToolbar_;
    ComPtr<IUserObject> scripts_;
    ComPtr<IUserObject> preferences_;
    ComPtr<IUserObject> editPreferences_;
    EditPreferences edit_;
};

// The name of a format object's wrapper: `prefix` and the non-empty pieces of
// its extension list, each '.' turned into '_' (".bmp;.dib" -> "Import_bmp_dib").
// Nothing when the list has no piece at all (";;" has two empty ones).
std::optional<std::wstring> FormatWrapperName(const wchar_t* prefix, const char* extensions);

// Tells a tree (or any listener) that everything below its root may have
// changed: its onEvent gets an eventRefresh record with refresh flags 2 and
// nothing else set. Objects that are no listener are left alone.
void SendRefresh(IUnknown* object) noexcept;

} // namespace kinovane::pluginhost
