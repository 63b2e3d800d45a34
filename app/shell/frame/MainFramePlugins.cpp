// The frame's side of the plug-in host: the loader and the user-interface
// root start with the frame and go with it; the host slots that reach them.
#include "MainFrame.h"
#include "com/BestEffort.h"

#include "BuiltinTools.h"
#include "FrameCommands.h"
#include "HideTools.h"
#include "IkLockBarMaker.h"
#include "IkTargetMarker.h"
#include "ShapeTools.h"
#include "ToolBoxPane.h"

#include "PreferenceStore.h"
#include "ProgramLog.h"
#include "undo/UndoHandler.h"
#include "tree/ProgramServices.h"

namespace kinovane::shell {

void CMainFrame::StartPluginHost() noexcept
{
    IEditCharacter* host = static_cast<CHostPart*>(this);
    try {
        plugins_ = std::make_unique<pluginhost::CPluginLoader>(host, ProgramFolder());
        userInterfaceBuilder_ = std::make_unique<pluginhost::CUserInterfaceBuilder>(
            host, *plugins_, ProgramFolder(), [this](IUserClassRoot* root) { AdoptUserInterface(root); });
    } catch (const std::bad_alloc&) {
        WriteLog(L"Out of memory: no plugins and no user interface");
        userInterfaceBuilder_.reset();
        plugins_.reset();
        return;
    }
    // The program's own tools by name at start-up; tool plug-ins may ask for
    // six of them by identifier.
    plugins_->SetBuiltinToolFactory(&CreateProgramTool);
    plugins_->SetIdentifiedToolFactory(&CreateBuiltinTool);
    InstallIkLockBarMaker();
    if (FAILED(BuildIkTargetMarker()))
        WriteLog(L"No target marker for Inverse Kinematics");
    plugins_->LoadPlugins();
    // The Create 3D tools' schema methods are answered natively.
    BestEffort(tools::RegisterShapeTools(host, 1));
    userInterfaceBuilder_->LoadUserInterface(CurrentPreferencePlaces().userInterfaceFile.c_str());
}

void CMainFrame::AdoptUserInterface(IUserClassRoot* root) noexcept
{
    userInterface_ = ComPtr<IUserClassRoot>(root);
    if (commands_)
        commands_->Bind(root);
    // The tool box lists the new root's tools, or lets go of the old root's.
    if (toolBox_) {
        if (root)
            toolBox_->Populate(root);
        else
            toolBox_->Clear();
    }
    // What Properties and the selection held may be objects of the root that
    // went: the new user interface starts with nothing selected.
    if (root)
        ItemSelected(nullptr, nullptr, 0);
    ComPtr<IUserObject> top;
    if (root && SUCCEEDED(root->QueryInterface(IID_PPV_ARGS(top.put()))))
        listeners_.Connect(esUserInterface, top.Get());
    if (!root || !userInterfaceBuilder_)
        return;
    // The undo depth of the new user interface holds for the current history too.
    if (const std::optional<LONG> units = userInterfaceBuilder_->Edit().maxUndoUnits) {
        document_.SetMaxUndoUnits(*units);
    }
    if (const std::optional<bool> show = userInterfaceBuilder_->Edit().showHiddenObjects)
        ShowHiddenInTrees(*show);
    UpdateCommandStates();
}

HRESULT CMainFrame::SaveUserInterfaceFile() noexcept
{
    return userInterfaceBuilder_
               ? userInterfaceBuilder_->SaveUserInterface(CurrentPreferencePlaces().userInterfaceFile.c_str())
               : E_FAIL;
}

STDMETHODIMP CMainFrame::ResetUserInterface() noexcept
{
    return userInterfaceBuilder_ ? userInterfaceBuilder_->LoadUserInterface(nullptr) : E_FAIL;
}

STDMETHODIMP CMainFrame::AddImportPlugin(void* plugin) noexcept
{
    return plugins_ ? plugins_->AddImportPlugin(static_cast<IImportPlugin*>(plugin)) : E_FAIL;
}

STDMETHODIMP CMainFrame::AddExportPlugin(void* plugin) noexcept
{
    return plugins_ ? plugins_->AddExportPlugin(static_cast<IExportPlugin*>(plugin)) : E_FAIL;
}

STDMETHODIMP CMainFrame::CreateVisualPluginFromDll(BSTR dll, BSTR classText, IVisualPlugin** ppPlugin) noexcept
{
    if (!plugins_) {
        if (ppPlugin)
            *ppPlugin = nullptr;
        return E_FAIL;
    }
    return plugins_->CreateVisualPluginFromDll(dll, classText, ppPlugin);
}

STDMETHODIMP CMainFrame::ResolveFormatObject(UINT token, DWORD kind, void** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = plugins_ ? plugins_->Tokens().Resolve(token, kind) : nullptr;
    return *object ? S_OK : E_INVALIDARG;
}

} // namespace kinovane::shell
