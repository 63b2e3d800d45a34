// The frame's side of the command states: what the editor shows now,
// gathered into the inputs of the state table, written into the scripts and
// shown on the tool bar; and the preferences the user-interface listener
// passes on.
#include "MainFrame.h"

#include "CharacterView.h"
#include "CommandStates.h"
#include "FrameCommands.h"
#include "clipboard/UserObjectClipboard.h"
#include "commands/ToolbarState.h"
#include "tree/Locks.h"
#include "tree/TreeHelpers.h"
#include "undo/UndoHandler.h"
#include "OleValues.h"
#include "com/BestEffort.h"

namespace kinovane::shell {

namespace {

// A pane is on screen when it is both shown and open.
constexpr short kPaneShown = 0x1;
constexpr short kPaneOpen = 0x2;

struct PaneCaption {
    const wchar_t* caption;
    CommandPane pane;
};
// Captions are matched without regard to case, and a pane whose caption is not listed changes no
// state. The animation controls have no entry because their pane is recognised by its empty
// caption instead.
constexpr PaneCaption kPaneCaptions[] = {
    {L"Animations", CommandPane::Animations}, {L"Skeleton", CommandPane::Skeleton},
    {L"Model", CommandPane::Model},           {L"Properties", CommandPane::Properties},
    {L"Tools", CommandPane::Tools},           {L"Textures", CommandPane::Textures},
    {L"Schema", CommandPane::Schema},         {L"Output", CommandPane::Output},
};

// With both bits needed, a state of 0x3 counts as on screen, while 0x1 (shown but closed) does
// not. A null pane, or one without the splitter interface, counts as hidden.
bool PaneShown(IQdPane* pane) noexcept
{
    ComPtr<IQdSplitterChild> child;
    short state = 0;
    return pane && SUCCEEDED(pane->QueryInterface(IID_PPV_ARGS(child.put()))) &&
           SUCCEEDED(child->get_VisibleState(&state)) && (state & (kPaneShown | kPaneOpen)) == (kPaneShown | kPaneOpen);
}

// The member pointer lets one check serve both undo and redo. A missing handler, a failed read and
// an empty description all mean there is nothing to undo or redo.
bool HasDescription(HRESULT (CUndoHandler::*read)(BSTR*) noexcept, CUndoHandler* handler) noexcept
{
    BSTR text = nullptr;
    const bool has = handler && SUCCEEDED((handler->*read)(&text)) && text && *text;
    SysFreeString(text);
    return has;
}

} // namespace

// Works in three stages: leave early if the states cannot be written now, gather the inputs, then
// write them into the scripts and refresh the tool bar. Inputs that cannot be read keep the
// defaults of CommandStateInputs, so one failed read does not stop the update.
void CMainFrame::UpdateCommandStates() noexcept
{
    // Cleared at the start, not the end, so that a request made during this run, such as the one
    // under the lock check, is not wiped out by it.
    commandStatesPending_ = false;
    ++commandStateUpdates_;
    if (!document_.Character())
        return;
    // The states are never read while another operation holds the tree: later.
    if (TreeLock().IsHeld()) {
        RequestCommandStateUpdate();
        return;
    }
    ComPtr<IUserObject> top;
    if (!userInterface_ || FAILED(userInterface_->QueryInterface(IID_PPV_ARGS(top.put()))))
        return;
    IEditCharacter* host = static_cast<CHostPart*>(this);
    // Plug-ins and script languages set the states of their own scripts first.
    UpdateMainToolbarState(host);

    CommandStateInputs in;
    ComPtr<IUserObject> selection;
    // With nothing selected, the object flags and the paste state stay at their defaults.
    if (selected_ && SUCCEEDED(selected_.As(&selection))) {
        selection->GetFlags(0xFFFFFFFF, &in.objectFlags);
        in.canPaste = CanPasteUserObject(window_, selection.Get()) != 0;
    }
    in.canUndo = HasDescription(&CUndoHandler::GetLastUndoDescription, document_.UndoHandler());
    in.canRedo = HasDescription(&CUndoHandler::GetLastRedoDescription, document_.UndoHandler());
    if (selectedMesh_) {
        selectedMesh_->GetVertexCount(&in.vertices);
        selectedMesh_->GetFaceCount(&in.faces);
        selectedMesh_->GetSelVertexCount(&in.selectedVertices);
        selectedMesh_->GetSelFaceCount(&in.selectedFaces);
    }
    if (ComPtr<ISkeleton> skeleton; SUCCEEDED(GetSkeleton(skeleton.put())) && skeleton)
        BestEffort(skeleton->get_BoneCount(&in.bones));
    if (ComPtr<IModel> model; SUCCEEDED(GetModel(model.put())) && model) {
        BestEffort(model->get_TextureCount(&in.textures));
        BestEffort(model->get_MaterialCount(&in.materials));
        BestEffort(model->get_SmoothingGroupCount(&in.smoothingGroups));
        BestEffort(model->get_GroupCount(&in.groups));
    }
    in.boneSelected = selectedBone_ != nullptr;
    in.animationSelected = selectedAnimation_ != nullptr;
    in.vertexWeights = vertexWeights_;
    if (view_) {
        ICharacterView* view = view_.Get();
        // The -1 values never reach the inputs by themselves: each is copied only after its read
        // succeeds. Direction, render mode and display flags belong to the focused pane, so that
        // pane is asked for first; the layout belongs to the whole view.
        SHORT pane = 0, direction = -1, mode = -1, layout = -1;
        ULONG flags = 0;
        view->GetFocusPane(&pane);
        if (SUCCEEDED(view->GetViewDir(pane, &direction)))
            in.viewDirection = direction;
        if (SUCCEEDED(view->GetRenderMode(pane, &mode)))
            in.renderMode = mode;
        if (SUCCEEDED(view->GetDisplayFlags(pane, 0xFFFFFFFF, &flags)))
            in.displayFlags = flags;
        if (SUCCEEDED(view->get_Layout(&layout)))
            in.layout = layout;
        BestEffort(view->get_SnapToGrid(&in.snapToGrid));
    }
    LONG flag = 0;
    // The flag is shared by both reads, so it is tested only after the call has succeeded; a
    // failed read gives false, not the previous answer.
    in.angleSnap = SUCCEEDED(GetUIValueBool(host, L"./Schema/Preferences/Grid", L"UseAngleSnap", &flag)) && flag;
    in.onionSkin = SUCCEEDED(GetUIValueBool(host, L"./Schema/Preferences/OnionSkin", L"Enabled", &flag)) && flag;
    GetUIValueInt(host, L"./schema/preferences/view", L"AnimationType", &in.animationType);
    for (const ComPtr<IQdPane>& pane : panes_) {
        BSTR caption = nullptr;
        BestEffort(pane->get_Caption(&caption));
        CBstr owned(caption);
        const bool shown = PaneShown(pane.Get());
        if (!caption || !*caption) {
            // The one pane without a caption besides the 3D view's is the animation bar.
            HWND window = nullptr;
            BestEffort(pane->get_WindowHandle(&window));
            // An uncaptioned pane is passed over only when its window is the existing 3D view's.
            // With no view window, even a null handle counts as the animation bar's, which is what
            // the second test is for.
            if (window != viewWindow_ || !viewWindow_)
                in.paneVisible[size_t(CommandPane::AnimationControls)] = shown;
            // Leaves before the caption comparison, which must not be given a null string.
            continue;
        }
        for (const PaneCaption& entry : kPaneCaptions) {
            if (_wcsicmp(entry.caption, caption) == 0)
                in.paneVisible[size_t(entry.pane)] = shown;
        }
    }
    // A stored handle can outlast its window, so IsWindow is asked as well.
    const auto open = [this](ModelessWindow which) {
        HWND window = modeless_[size_t(which)].window;
        return window && IsWindow(window);
    };
    in.windowOpen[size_t(CommandWindow::TransformOptions)] = open(ModelessWindow::TransformOptions);
    in.windowOpen[size_t(CommandWindow::KeyframeEditor)] = open(ModelessWindow::KeyframeEditor);
    in.windowOpen[size_t(CommandWindow::KeySliders)] = open(ModelessWindow::KeySliders);

    ComPtr<IUserObject> scripts;
    if (FAILED(top->GetObjectByPath(L"./Schema/Scripts", scripts.put())) || !scripts)
        return;
    CAcceleratorTable* table = commands_ ? commands_->Table() : nullptr;
    // The updating mark and the undo block enclose the write and must both be lifted after it, so
    // no return may be added in between. Without the block, writing the states could itself become
    // a step of the history, just after canUndo and canRedo were read.
    if (table)
        table->SetUpdating(true);
    top->PreventUndoUnits(TRUE);
    WriteCommandStates(scripts.Get(), in);
    top->PreventUndoUnits(FALSE);
    if (table)
        table->SetUpdating(false);
    // Comes after the write, so the tool bar is refreshed from the new states.
    if (commands_) {
        commands_->Menus().SetUndoHandler(document_.UndoHandler());
        commands_->Menus().UpdateToolbarStates();
    }
}

void CMainFrame::OnPreferenceChanged(IUserObject*, const wchar_t* name, const VARIANT& value) noexcept
{
    // The mouse configuration is an object, no number: the status bar names it.
    if (_wcsicmp(name, L"MouseConfig") == 0) {
        UpdateStatusBar();
        return;
    }
    // Converts into a separate variant, leaving the caller's value as it was. The text "20"
    // becomes 20, and a VARIANT_TRUE becomes -1, which is why the on/off preference below is
    // compared with 0 and not with 1. A value with no number form is ignored.
    CVariant number;
    if (FAILED(VariantChangeType(number.put(), const_cast<VARIANT*>(&value), 0, VT_I4)))
        return;
    const LONG newValue = V_I4(&number.Get());
    if (_wcsicmp(name, L"MaxUndoUnits") == 0) {
        document_.SetMaxUndoUnits(newValue);
    } else if (_wcsicmp(name, L"VertexWeights") == 0) {
        // Only stored here; the next UpdateCommandStates passes it on as an input.
        vertexWeights_ = newValue;
    } else if (_wcsicmp(name, L"ShowHiddenObjects") == 0) {
        ShowHiddenInTrees(newValue != 0);
    }
}

} // namespace kinovane::shell
