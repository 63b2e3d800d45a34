// The command dispatcher: every numbered command of the menus, tool bar and
// key bindings ends here. Function plug-ins run with the host; the clipboard
// commands go to the focused pane's control; the file, edit, view, window and
// help commands run on the frame; the editing commands of the character run
// from the command library with the objects gathered here.
#include "MainFrame.h"

#include "CharacterView.h"
#include "CommandIds.h"
#include "CommandObjects.h"
#include "DialogLaunchers.h"
#include "DialogStandIns.h"
#include "FrameCommands.h"
#include "MeshCommands.h"
#include "ModelCommands.h"
#include "FontExport.h"
#include "LatheTool.h"
#include "PluginLoader.h"
#include "ProgramLog.h"
#include "SchemaExport.h"
#include "ShellPaths.h"
#include "BindingFiles.h"
#include "BindingsDialog.h"
#include "classes/UserClassRoot.h"
#include "native/MouseConfigObject.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "JointZeroing.h"
#include "commands/EndKeys.h"
#include "commands/MeshCleanup.h"
#include "dialogs/AlphaValuesDialog.h"
#include "FileDialogs.h"
#include "dialogs/MeshOptionDialogs.h"
#include "dialogs/SelectObjectsDialog.h"
#include "tree/ProgramServices.h"
#include "tree/TreeHelpers.h"
#include "undo/UndoHandler.h"

#include <docobj.h>
#include <shellapi.h>

#include <cstdio>

namespace kinovane::shell {

namespace {

// The clipboard commands and the command numbers their control receives.
struct ClipboardRoute {
    UINT id;
    DWORD exec;
};
constexpr ClipboardRoute kClipboardRoutes[] = {
    {commandids::kCut, OLECMDID_CUT},         {commandids::kCopy, OLECMDID_COPY},
    {commandids::kPaste, OLECMDID_PASTE},     {commandids::kDelete, OLECMDID_CLEARSELECTION},
    {commandids::kRename, OLECMDID_SETTITLE},
};

// The panes of the window commands by caption; the animation controls have none.
struct PaneCommand {
    UINT show;
    UINT hide;
    const wchar_t* caption; // null: the play bar's pane
    bool focus;
};
constexpr PaneCommand kPaneCommands[] = {
    {commandids::kWindowShowAnimationsPane, commandids::kWindowHideAnimationsPane, L"Animations", true},
    {commandids::kWindowShowSkeletonPane, commandids::kWindowHideSkeletonPane, L"Skeleton", true},
    {commandids::kWindowShowModelPane, commandids::kWindowHideModelPane, L"Model", true},
    {commandids::kWindowShowPropertiesPane, commandids::kWindowHidePropertiesPane, L"Properties", true},
    {commandids::kWindowShowToolsPane, commandids::kWindowHideToolsPane, L"Tools", true},
    {commandids::kWindowShowAnimationControls, commandids::kWindowHideAnimationControls, nullptr, true},
    {commandids::kWindowShowTexturesPane, commandids::kWindowHideTexturesPane, L"Textures", true},
    {commandids::kWindowShowSchemaPane, commandids::kWindowHideSchemaPane, L"Schema", true},
    {commandids::kWindowShowOutputPane, commandids::kWindowHideOutputPane, L"Output", false},
};

// The display toggles of the focused viewport pane and their masks.
struct DisplayToggle {
    UINT id;
    ULONG mask;
};
constexpr DisplayToggle kDisplayToggles[] = {
    {commandids::kViewShowSkeleton, 1}, {commandids::kViewShowVertices, 2},        {commandids::kViewShowBackfaces, 4},
    {commandids::kViewShowOverlay, 16}, {commandids::kViewShowAssignments, 32},    {commandids::kViewShowGrid, 64},
    {commandids::kViewShowAxis, 256},   {commandids::kViewShowAssignments2, 1024},
};

// Customisation windows and their first object (none for Customize UI).
struct CustomizeStart {
    UINT id;
    const wchar_t* path;
};
constexpr CustomizeStart kCustomizeStarts[] = {
    {commandids::kEditCustomizeUI, nullptr},
    {commandids::kEditPreferences, L"./Schema/Preferences"},
    {commandids::kEditEditMouse, L"./Schema/MouseConfigurations"},
    {commandids::kViewTextureDirectories, L"./Schema/TextureDirectories"},
    {kCommandEditToolbar, L"./Schema/MainToolbar"},
    {kCommandEditMenu, L"./Schema/MainMenu"},
};

// The windows the commands open by their template numbers, as a person
// knows them from the menus.
struct EditorWindowName {
    UINT dialog;
    const char* name;
};
constexpr EditorWindowName kEditorWindowNames[] = {
    {kHelpTipsDialog, "Tip of the Day"},
    {kAboutDialog, "About Kinovane"},
    {kFindObjectDialog, "Find Object"},
    {kBatchConvertDialog, "Batch Conversion"},
};

// A preference Bool of the user interface flipped (stored as VT_BOOL).
void FlipPreference(IEditCharacter* host, const wchar_t* path, const wchar_t* name) noexcept
{
    LONG value = 0;
    GetUIValueBool(host, path, name, &value);
    VARIANT flipped;
    V_VT(&flipped) = VT_BOOL;
    V_BOOL(&flipped) = value ? VARIANT_FALSE : VARIANT_TRUE;
    SetUIValue(host, path, name, &flipped);
}

void SetPreferenceLong(IEditCharacter* host, const wchar_t* path, const wchar_t* name, LONG value) noexcept
{
    VARIANT number;
    V_VT(&number) = VT_I4;
    V_I4(&number) = value;
    SetUIValue(host, path, name, &number);
}

// One zoom step of a pane: a 2D direction steps its scale, the 3D direction
// moves the camera along its own viewing axis.
void ZoomPane(ICharacterView* view, SHORT pane, SHORT direction, float factor) noexcept
{
    if (direction == kPerspectiveView) {
        float frame = 0, forward = 0;
        tagMatrix matrix{};
        if (SUCCEEDED(view->GetFrameOfRefScale(pane, direction, &frame)) &&
            SUCCEEDED(view->get_ForwardAmount(&forward)) && SUCCEEDED(view->GetViewMatrix(pane, direction, &matrix))) {
            MoveAlongZ(matrix.m, PerspectiveForwardStep(matrix.m, frame * forward) * factor);
            view->SetViewMatrix(pane, direction, &matrix);
        }
    } else {
        float scale = 0, amount = 0;
        if (direction >= 0 && SUCCEEDED(view->GetViewportScale(pane, direction, &scale)) &&
            SUCCEEDED(view->get_ZoomAmount(&amount)))
            view->SetViewportScale(pane, direction, scale + amount * factor);
    }
    view->RedrawPane(pane);
}

} // namespace

// The objects a command works on, held while it runs.
struct CMainFrame::CommandScope {
    ComPtr<IMesh> mesh;
    ComPtr<IModel> model;
    ComPtr<IUserObject> current;
    ComPtr<ISkeleton> skeleton;
    commands::CommandContext context;
};

int CMainFrame::OnCommand(UINT id) noexcept
{
    IEditCharacter* host = static_cast<CHostPart*>(this);
    if (plugins_ && id >= pluginhost::kFirstFunctionCommand &&
        id - pluginhost::kFirstFunctionCommand < plugins_->Functions().size()) {
        IFunctionPlugin* function = plugins_->Functions()[id - pluginhost::kFirstFunctionCommand].object;
        if (!function)
            return 0;
        const char* name = function->GetName();
        const int status = function->Execute(host);
        if (status != 0)
            ReportIoStatus(AnsiToWide(name ? name : "").c_str(), status);
        return status;
    }
    try {
        if (std::any_of(std::begin(kClipboardRoutes), std::end(kClipboardRoutes),
                        [id](const ClipboardRoute& route) { return route.id == id; }))
            RouteClipboardCommand(id);
        else if (!RunFileCommand(id) && !RunEditCommand(id) && !RunViewCommand(id) && !RunWindowCommand(id)) {
            CommandScope scope;
            GatherCommandContext(scope);
            if (!commands::RunMeshCommand(id, scope.context))
                commands::RunModelCommand(id, scope.context);
        }
    } catch (...) {
        // A command that ran out of memory has ended; the states still follow.
    }
    RequestCommandStateUpdate();
    return 0;
}

void CMainFrame::GatherCommandContext(CommandScope& scope) noexcept
{
    commands::CommandContext& context = scope.context;
    context.host = static_cast<CHostPart*>(this);
    context.owner = window_;
    context.modifiers = commands::CurrentModifierKeys();
    context.vertexWeights = vertexWeights_;
    GetSelMesh(scope.mesh.put());
    GetModel(scope.model.put());
    if (selected_)
        selected_.As(&scope.current);
    GetSkeleton(scope.skeleton.put());
    context.mesh = scope.mesh.Get();
    context.model = scope.model.Get();
    context.current = scope.current.Get();
    context.skeleton = scope.skeleton.Get();
    commands::CommandHooks& hooks = context.hooks;
    hooks.messageBox = [this](const wchar_t* text, const wchar_t* caption, UINT type) {
        return ReportMessage(window_, text, caption, type);
    };
    hooks.openTexture = [this](ITexture* texture) { OpenTextureFile(texture); };
    hooks.saveTextureAs = [this](ITexture* texture) { SaveTextureAs(texture); };
    hooks.chooseLayerTexture = [this](ITextureLayer* layer) { ChooseLayerTexture(layer); };
    hooks.toggleTextureWindow = [this](ITexture* texture) {
        ToggleModelessWindow(ModelessWindow::ShowTexture, texture);
    };
    hooks.toggleAssignVertices = [this] { ToggleModelessWindow(ModelessWindow::AssignVertices, nullptr); };
    hooks.editVertex = [this] { EditVertex(); };
    hooks.setAlphaValues = [this](ITexture* texture) {
        TextureCommandHost textures;
        textures.host = static_cast<CHostPart*>(this);
        textures.redraw = [this] { RedrawView(true); };
        SetAlphaValues(textures, texture, window_);
    };
    hooks.browseSave = BrowseSaveFile;
    IEditCharacter* host = context.host;
    hooks.flipNormals = [host](IMesh* mesh, LONG axisMask) { kinovane::FlipNormals(host, mesh, axisMask); };
    hooks.cleanUghFile = [host] { kinovane::CleanUghFile(host); };
    hooks.zeroJoints = [host] { kinovane::ZeroJoints(host); };
    HWND owner = window_;
    hooks.askWeldDistance = [owner](float& epsilon) { return AskWeldDistance(owner, epsilon); };
    hooks.chooseObject = [owner, host](DWORD classId, ComPtr<IUserObject>& chosen, std::wstring& typedName) {
        // The objects of the class anywhere in the character's tree.
        ComPtr<ICharacter> character;
        ComPtr<IUserObject> tree;
        if (FAILED(host->GetCharacter(character.put())) || !character || FAILED(character.As(&tree)))
            return false;
        CSelectObjectsDialog dialog(tree.Get(), classId);
        if (dialog.Run(owner) != IDOK)
            return false;
        chosen = ComPtr<IUserObject>(dialog.Chosen());
        typedName = dialog.NewName();
        return true;
    };
    hooks.reduceFaceCount = [owner, host](IMesh* mesh, LONG& faces, LONG& vertices) {
        if (!mesh) {
            host->OutputText(L"Reduce Face Count: no mesh is selected\r\n");
            return false;
        }
        float angle = 0;
        return AskReduceAngle(owner, angle) &&
               SUCCEEDED(kinovane::ReduceFaceCount(host, mesh, angle, &faces, &vertices));
    };
    hooks.cleanAssignments = [owner, host, model = context.model] {
        AssignmentCleanup choice;
        if (AskCleanAssignments(owner, choice))
            kinovane::CleanAssignments(host, model, choice);
    };
    ICharacterView* view = view_.Get();
    hooks.autoAssignVertices = [owner, host, view] { RunAutoAssignDialog(owner, host, view); };
    hooks.lathe = [this] { tools::RunLatheDialog(window_, static_cast<CHostPart*>(this)); };
}

void CMainFrame::RouteClipboardCommand(UINT id) noexcept
{
    ComPtr<IQdPane> pane;
    ComPtr<IDispatch> control;
    if (!splitter_ || FAILED(splitter_->GetFocusPane(pane.put())) || !pane ||
        FAILED(pane->get_Control(control.put())) || !control)
        return;
    // Delete in the 3D view is the frame's own: the mesh selection goes.
    if (id == commandids::kDelete && view_ && SameComObject(control.Get(), static_cast<ICharacterView*>(view_.Get()))) {
        CommandScope scope;
        GatherCommandContext(scope);
        commands::DeleteInView(scope.context);
        return;
    }
    ComPtr<IOleCommandTarget> target;
    if (FAILED(control.As(&target)))
        return;
    for (const ClipboardRoute& route : kClipboardRoutes)
        if (route.id == id)
            target->Exec(nullptr, route.exec, 0, nullptr, nullptr);
}

bool CMainFrame::RunFileCommand(UINT id) noexcept
{
    char path[kSavePathSize] = {};
    switch (id) {
    case commandids::kFileNew:
        NewCharacter(nullptr, true, true);
        return true;
    case commandids::kFileOpen:
    case commandids::kFileImport: {
        const bool import = id == commandids::kFileImport;
        const std::string filters = CommonDialogFilters(FilterList(kImporters, true));
        if (import)
            strncpy_s(path, document_.Title().c_str(), _TRUNCATE);
        if (BrowseOpenFile(window_, filters.c_str(), import ? "Import" : nullptr, path, &openFilter_))
            OpenFile(path, openFilter_, !import);
        return true;
    }
    case commandids::kFileSave:
    case commandids::kFileSaveAll:
        if (id == commandids::kFileSaveAll)
            SaveAllTextures();
        SaveFile(document_.Character(), document_.Path(), GetNativeIoIndex(kExporters), true);
        return true;
    case commandids::kFileSaveAs: {
        strncpy_s(path, document_.Title().c_str(), _TRUNCATE);
        static const char kNative[] = "Kinovane Files (*.ugh)\0*.ugh\0";
        if (BrowseSaveFile(window_, kNative, "ugh", nullptr, path, nullptr))
            SaveFile(document_.Character(), path, GetNativeIoIndex(kExporters), true);
        return true;
    }
    case commandids::kFileSaveTextures:
        SaveAllTextures();
        return true;
    case commandids::kFileMerge:
    case kCommandSecondMerge: {
        const std::string filters = CommonDialogFilters(FilterList(kImporters, true));
        if (BrowseOpenFile(window_, filters.c_str(), "Merge", path, &mergeFilter_)) {
            MergeFile(AnsiToWide(path).c_str(), mergeFilter_, id == kCommandSecondMerge ? 5 : 1);
            AddRecentFile(path, mergeFilter_);
        }
        return true;
    }
    case commandids::kFileExport: {
        const std::string filters = CommonDialogFilters(FilterList(kExporters, false));
        strncpy_s(path, document_.Title().c_str(), _TRUNCATE);
        if (BrowseSaveFile(window_, filters.c_str(), "ugh", "Export", path, &exportFilter_))
            SaveFile(document_.Character(), path, exportFilter_, false);
        return true;
    }
    case commandids::kFileBatchConvert:
        OpenModal(kBatchConvertDialog);
        return true;
    case commandids::kFileImportSchema:
        ImportSchema();
        return true;
    case commandids::kFileExportSchema:
        ExportSchema();
        return true;
    case commandids::kFileExportSelected:
        ExportSelected();
        return true;
    case commandids::kFileExportFont:
        ExportFontAtlas();
        return true;
    case commandids::kFileExit:
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return true;
    default:
        return false;
    }
}

void CMainFrame::ImportSchema() noexcept
{
    char path[kSavePathSize] = {};
    static const char kXml[] = "XML Files (*.xml)\0*.xml\0";
    ComPtr<IUserClassRoot> root;
    if (FAILED(document_.CharacterAs(&root)) || !BrowseOpenFile(window_, kXml, "Import Schema", path, nullptr))
        return;
    BeginUndoGroup(L"Import Schema");
    BSTR version = nullptr;
    if (auto* record = dynamic_cast<CUserClassRoot*>(root.Get()))
        record->LoadSchemaFile(AnsiToWide(path).c_str(), 0, 0, false, &version);
    SysFreeString(version);
    EndUndoGroup(TRUE);
}

void CMainFrame::ExportSchema() noexcept
{
    ComPtr<IUserClassRoot> root;
    if (SUCCEEDED(document_.CharacterAs(&root)))
        ExportCheckedSchema(window_, root.Get());
}

void CMainFrame::ExportSelected() noexcept
{
    // The user's choice prunes a copy: the character being edited stays whole.
    ComPtr<ICharacter> copy;
    if (!document_.Character() || FAILED(CopyCharacter(document_.Character(), 0, copy.put())) || !copy)
        return;
    ComPtr<IUserObject> tree;
    CCheckTable checks;
    CheckTreeRequest request;
    request.owner = window_;
    request.title = L"Export Selected";
    request.checks = &checks;
    if (SUCCEEDED(copy.As(&tree)) && (request.tree = tree.Get(), ChooseCheckedObjects(request))) {
        const std::string filters = CommonDialogFilters(FilterList(kExporters, false));
        char path[kSavePathSize] = {};
        strncpy_s(path, document_.Title().c_str(), _TRUNCATE);
        if (BrowseSaveFile(window_, filters.c_str(), "ugh", "Export Selected", path, &exportFilter_)) {
            MergeObjects({checks, copy.Get()}, nullptr, tree.Get(), 0, 0, true);
            AddEndKeys(copy.Get());
            SaveFile(copy.Get(), path, exportFilter_, false);
        }
    }
    DestroyCharacter(copy.Get());
}

void CMainFrame::ExportFontAtlas() noexcept
{
    // The atlas is a texture of a character of its own, so the current one
    // stays as it was; it goes once the atlas is saved.
    ComPtr<ICharacter> holder;
    if (FAILED(CreateCharacter(nullptr, nullptr, L"character", holder.put())) || !holder)
        return;
    commands::FontExportHooks hooks;
    hooks.createTexture = [&holder]() -> ComPtr<ITexture> {
        ComPtr<IModel> model;
        ComPtr<ITexture> texture;
        BSTR name = SysAllocString(L"Font");
        if (SUCCEEDED(holder->GetModel(model.put())) && model)
            model->CreateTexture(name, nullptr, 0, texture.put());
        SysFreeString(name);
        return texture;
    };
    hooks.saveTextureAs = [this](ITexture* texture) { SaveTextureAs(texture); };
    hooks.browseXmlPath = [](HWND owner, std::wstring& path) {
        char chosen[kSavePathSize] = {};
        static const char kXml[] = "XML Files (*.xml)\0*.xml\0";
        if (!BrowseSaveFile(owner, kXml, "xml", nullptr, chosen, nullptr))
            return false;
        path = AnsiToWide(chosen);
        return true;
    };
    commands::ExportFont(window_, hooks);
    DestroyCharacter(holder.Get());
}

bool CMainFrame::RunEditCommand(UINT id) noexcept
{
    IEditCharacter* host = static_cast<CHostPart*>(this);
    switch (id) {
    case commandids::kUndo:
    case commandids::kRedo:
        if (FAILED(id == commandids::kUndo ? Undo(1) : Redo(1))) {
            // The history cannot be trusted after a failed step: it goes, as the message says.
            document_.ClearHistory();
            ReportMessage(window_,
                          id == commandids::kUndo
                              ? L"An error occured during the undo operation.  The undo stack has been reset."
                              : L"An error occured during the redo operation.  The undo stack has been reset.",
                          L"Kinovane", MB_OK);
        }
        return true;
    case commandids::kEditClearUndo:
        document_.ClearHistory();
        return true;
    case commandids::kEditFindObject:
        OpenModal(kFindObjectDialog);
        return true;
    case commandids::kEditEditBindings:
        RunBindingsDialog(window_, host, [this](IUserObject* root) { return RestoreBuiltInBindings(root); });
        return true;
    default:
        for (const CustomizeStart& start : kCustomizeStarts)
            if (start.id == id) {
                OpenCustomizeWindowAt(start.path);
                return true;
            }
        return false;
    }
}

HRESULT CMainFrame::RestoreBuiltInBindings(IUserObject* root) noexcept
{
    ComPtr<IUserClassRoot> defaults;
    ComPtr<IUserObject> top;
    if (!userInterfaceBuilder_ || FAILED(userInterfaceBuilder_->CreateDefaultRoot(defaults.put())) || !defaults)
        return E_FAIL;
    HRESULT hr = defaults.As(&top);
    if (SUCCEEDED(hr))
        hr = RestoreDefaultBindings(root, top.Get());
    top = nullptr;
    DestroyRoot(defaults.Get());
    return hr;
}

void CMainFrame::OpenCustomizeWindowAt(const wchar_t* startPath) noexcept
{
    ComPtr<IUserObject> start;
    ComPtr<IUserObject> top;
    if (startPath && userInterface_ && SUCCEEDED(userInterface_.As(&top)))
        start = ObjectAt(top.Get(), startPath);
    OpenCustomizeWindow(start.Get());
}

bool CMainFrame::RunViewCommand(UINT id) noexcept
{
    IEditCharacter* host = static_cast<CHostPart*>(this);
    switch (id) {
    case commandids::kViewSnapAngle:
        FlipPreference(host, L"./Schema/Preferences/Grid", L"UseAngleSnap");
        return true;
    case commandids::kViewShowOnionSkin:
        FlipPreference(host, L"./Schema/Preferences/OnionSkin", L"Enabled");
        return true;
    case commandids::kViewShowVertexAnim:
    case commandids::kViewShowSkelAnim:
        SetPreferenceLong(host, L"./schema/preferences/view", L"AnimationType",
                          id == commandids::kViewShowVertexAnim ? 1 : 0);
        return true;
    default:
        break;
    }
    ICharacterView* view = view_.Get();
    const bool isViewCommand = id == commandids::kViewResetView ||
                               (id >= commandids::kViewProjectTop && id <= commandids::kViewProject3D) ||
                               (id >= commandids::kViewLayoutLeftRight && id <= commandids::kViewLayoutCorners) ||
                               id == commandids::kViewLayoutSingle ||
                               (id >= commandids::kViewRenderWireframe && id <= commandids::kViewRenderTextured) ||
                               id == commandids::kViewSnapToGrid || id == commandids::kViewBackgroundImages ||
                               id == commandids::kViewportZoomIn || id == commandids::kViewportZoomOut ||
                               std::any_of(std::begin(kDisplayToggles), std::end(kDisplayToggles),
                                           [id](const DisplayToggle& toggle) { return toggle.id == id; });
    if (!isViewCommand)
        return false;
    if (!view)
        return true;
    SHORT pane = 0;
    SHORT direction = 6;
    view->GetFocusPane(&pane);
    view->GetViewDir(pane, &direction);
    if (id == commandids::kViewResetView) {
        view->ResetAllViews(pane);
        view->EnsureVisible(pane);
    } else if (id >= commandids::kViewProjectTop && id <= commandids::kViewProject3D) {
        view->SetViewDir(pane, SHORT(id - commandids::kViewProjectTop));
    } else if (id >= commandids::kViewLayoutLeftRight && id <= commandids::kViewLayoutCorners) {
        BestEffort(view->put_Layout(SHORT(id - commandids::kViewLayoutLeftRight)));
    } else if (id == commandids::kViewLayoutSingle) {
        BestEffort(view->put_Layout(4));
    } else if (id >= commandids::kViewRenderWireframe && id <= commandids::kViewRenderTextured) {
        view->SetRenderMode(pane, SHORT(id - commandids::kViewRenderWireframe));
    } else if (id == commandids::kViewSnapToGrid) {
        LONG snap = 0;
        BestEffort(view->get_SnapToGrid(&snap));
        BestEffort(view->put_SnapToGrid(!snap));
    } else if (id == commandids::kViewBackgroundImages) {
        LaunchBackgroundImages(window_, host, view, direction);
    } else if (id == commandids::kViewportZoomIn || id == commandids::kViewportZoomOut) {
        ZoomPane(view, pane, direction, id == commandids::kViewportZoomIn ? 1.0f : -1.0f);
    } else {
        for (const DisplayToggle& toggle : kDisplayToggles)
            if (toggle.id == id) {
                ULONG flags = 0;
                view->GetDisplayFlags(pane, toggle.mask, &flags);
                view->SetDisplayFlags(pane, toggle.mask, flags ? 0 : toggle.mask);
            }
    }
    return true;
}

ComPtr<IQdPane> CMainFrame::PaneNamed(const wchar_t* caption) const noexcept
{
    for (const ComPtr<IQdPane>& pane : panes_) {
        BSTR text = nullptr;
        BestEffort(pane->get_Caption(&text));
        const bool matches = text && caption && _wcsicmp(text, caption) == 0;
        SysFreeString(text);
        if (matches)
            return pane;
    }
    return nullptr;
}

ComPtr<IQdPane> CMainFrame::PaneForCommand(UINT id) const noexcept
{
    for (const PaneCommand& command : kPaneCommands) {
        if (command.show != id && command.hide != id)
            continue;
        if (command.caption)
            return PaneNamed(command.caption);
        // The play bar's pane has no caption: it is known by its window.
        for (const ComPtr<IQdPane>& pane : panes_) {
            HWND window = nullptr;
            BestEffort(pane->get_WindowHandle(&window));
            if (window && window == animationBarWindow_)
                return pane;
        }
    }
    return nullptr;
}

bool CMainFrame::RunWindowCommand(UINT id) noexcept
{
    for (const PaneCommand& command : kPaneCommands) {
        if (command.show != id && command.hide != id)
            continue;
        if (const ComPtr<IQdPane> pane = PaneForCommand(id)) {
            const bool show = command.show == id;
            // A pane the layout left hidden is shown before it opens.
            if (show)
                pane->Show(VARIANT_TRUE, VARIANT_FALSE);
            pane->Open(show ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_TRUE);
            // A pane that a sizer (or a layout of an earlier run) left too
            // small to see comes back at a size that shows it.
            ComPtr<IQdSplitterChild> child;
            LONG size = 0;
            if (show && SUCCEEDED(pane.As(&child)) && SUCCEEDED(child->get_size(&size)) && size < kPaneMinimum)
                BestEffort(child->put_size(kPaneMinimum));
            if (show && command.focus)
                pane->SetFocus();
        }
        return true;
    }
    switch (id) {
    case commandids::kWindowKeyframeEditor:
        ToggleModelessWindow(ModelessWindow::KeyframeEditor, nullptr);
        return true;
    case commandids::kWindowKeySliders:
        ToggleModelessWindow(ModelessWindow::KeySliders, nullptr);
        return true;
    case commandids::kTransformTransformOptions:
        ToggleModelessWindow(ModelessWindow::TransformOptions, nullptr);
        return true;
    case commandids::kHelpHelpContents: {
        // The help file beside the program; there is no online help to fall back on.
        const std::wstring file = ProgramFolder() + L"kinovane.chm";
        if (INT_PTR(ShellExecuteW(window_, L"open", file.c_str(), nullptr, nullptr, SW_SHOW)) <= 32)
            OnStatusText(0, "The help file kinovane.chm could not be opened.");
        return true;
    }
    case commandids::kHelpHelpTips:
        OpenModal(kHelpTipsDialog);
        return true;
    case commandids::kHelpAbout:
        OpenModal(kAboutDialog);
        return true;
    default:
        return false;
    }
}

void CMainFrame::ToggleModelessWindow(ModelessWindow which, IUnknown* subject) noexcept
{
    HeldWindow& held = modeless_[size_t(which)];
    if (held.window && IsWindow(held.window)) {
        SendMessageW(held.window, WM_CLOSE, 0, 0);
        return;
    }
    if (which == ModelessWindow::ShowTexture) {
        ComPtr<ITexture> texture;
        if (subject)
            BestEffort(subject->QueryInterface(__uuidof(ITexture), texture.put_void()));
        ShowPicture(texture.Get());
        return;
    }
    const ModelessLauncher* launcher = ModelessLauncherOf(which);
    if (!launcher)
        return;
    ModelessLaunch launch;
    launch.host = static_cast<CHostPart*>(this);
    launch.view = launcher->takesView ? view_.Get() : nullptr;
    launch.owner = window_;
    launch.closedMessage = kMsgModelessClosed + UINT(which);
    LaunchedWindow made = launcher->launch(launch);
    if (!made.window) {
        char text[96];
        snprintf(text, sizeof text, "%s could not be opened.", launcher->name);
        OnStatusText(0, text);
        return;
    }
    AttachModelessWindow(which, made.object.Get(), made.window);
    ShowWindow(made.window, SW_SHOW);
}

void CMainFrame::EditVertex() noexcept
{
    ComPtr<IMesh> mesh;
    if (FAILED(GetSelMesh(mesh.put())) || !mesh)
        return;
    if (LaunchEditVertex(window_, static_cast<CHostPart*>(this), mesh.Get()) == IDOK)
        UpdateMesh(mesh.Get(), 6);
}

void CMainFrame::OpenModal(UINT dialog) noexcept
{
    EditorWindowRequest request;
    request.dialog = dialog;
    request.owner = window_;
    request.host = static_cast<CHostPart*>(this);
    if (!OpenEditorWindow(request))
        ReportMissingWindow(dialog);
}

void CMainFrame::ReportMissingWindow(UINT dialog) noexcept
{
    const char* name = "This window";
    for (const EditorWindowName& known : kEditorWindowNames)
        if (known.dialog == dialog)
            name = known.name;
    // A command that opens nothing says so instead of doing nothing.
    OnStatusText(0, (std::string(name) + " is not available in this version of Kinovane.").c_str());
}

} // namespace kinovane::shell
