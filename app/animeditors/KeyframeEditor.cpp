/*
 * Runs a modeless window that edits the keys of the selected animation, in a track view for the
 * skeleton and a second one for the mesh, with one of the two shown at a time. Window messages
 * arrive in HandleMessage, which passes known commands to Execute; that hands the work to the view
 * in use, a dialog or the host. Changes made elsewhere arrive through onEvent, which rebuilds or
 * resets the views. Both paths end in a menu update, mostly delayed by a timer, that derives the
 * button and menu states afresh from selection, clipboard and playback. The views exist only
 * between OnInitDialog and OnDialogGone, so code that can run outside that span tests them first.
 */
#include "KeyframeEditor.h"

#include "PoseSymmetry.h"

#include "CommandIds.h"
#include "CommandToolBar.h"
#include "DialogProcedure.h"
#include "KeyframeEditorResources.h"
#include "MeshChange.h"
#include "RegistryKey.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "model/ModelClassIDs.h"
#include "tree/TreeHelpers.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace kinovane::animeditors {

namespace {

// The WM_TIMER case answers this id alone and leaves other timers unhandled. ScheduleMenuUpdate
// starts it, and the timer case and OnDestroy stop it.
constexpr UINT_PTR kMenuTimer = 4;
// The view preference under this path is both read and written here. UpdateEditMenu compares it
// with the shown view, so a change of view has to be stored there as well.
constexpr wchar_t kViewPreferences[] = L"./schema/preferences/view";
// The default size serves when nothing is stored or when a stored width or height is 10 or less,
// and it is also the size assumed when the window is centred.
constexpr int kDefaultWidth = 750;
constexpr int kDefaultHeight = 250;

// The tool bar in button order; separators carry no command.
const uikit::CommandButton kButtons[] = {
    {ID_KEYS_SKELETAL_ANIMATION, 0},
    {ID_KEYS_VERTEX_ANIMATION, 0},
    {0, 1},
    {commandids::kCut, 0},
    {commandids::kCopy, 0},
    {commandids::kPaste, 0},
    {commandids::kPasteBlended, 0},
    {commandids::kDelete, 0},
    {0, 1},
    {commandids::kUndo, 0},
    {commandids::kRedo, 0},
    {0, 1},
    {ID_KEYS_GOTO_START, 0},
    {ID_KEYS_STEP_BACKWARD, 0},
    {ID_KEYS_PLAY_BACKWARD, 0},
    {ID_KEYS_PLAY_FORWARD, 0},
    {ID_KEYS_STEP_FORWARD, 0},
    {ID_KEYS_GOTO_END, 0},
    {ID_KEYS_LOOP, 0},
    {0, 1},
    {ID_KEYS_SHOW_ROTATIONS, 0},
    {ID_KEYS_SHOW_TRANSLATIONS, 0},
    {ID_KEYS_SHOW_SCALING, 0},
    {0, 1},
    {ID_KEYS_MOVE_TOOL, 0},
    {ID_KEYS_SLIDE_TOOL, 0},
    {ID_KEYS_COPY_INITIAL_POSE_TOOL, 0},
    {ID_KEYS_CREATE_INITIAL_POSE_TOOL, 0},
    {ID_KEYS_CREATE_KEYS_TOOL, 0},
    {ID_KEYS_CREATE_FRAME_TOOL, 0},
    {ID_KEYS_ZOOM_TOOL, 0},
    {0, 1},
    {commandids::kEditKeyValues, 0},
};

// Every command the window runs, with the string of its tip (0 for none);
// a command missing here is not run.
const uikit::ToolTipRecord kCommands[] = {
    {ID_KEYS_SKELETAL_ANIMATION, IDS_KEYTIP_FIRST + 0},
    {ID_KEYS_VERTEX_ANIMATION, IDS_KEYTIP_FIRST + 1},
    {commandids::kCut, IDS_KEYTIP_FIRST + 2},
    {commandids::kCopy, IDS_KEYTIP_FIRST + 3},
    {commandids::kPaste, IDS_KEYTIP_FIRST + 4},
    {commandids::kPasteBlended, IDS_KEYTIP_FIRST + 5},
    {commandids::kDelete, IDS_KEYTIP_FIRST + 6},
    {commandids::kUndo, IDS_KEYTIP_FIRST + 7},
    {commandids::kRedo, IDS_KEYTIP_FIRST + 8},
    {ID_KEYS_GOTO_START, IDS_KEYTIP_FIRST + 9},
    {ID_KEYS_STEP_BACKWARD, IDS_KEYTIP_FIRST + 10},
    {ID_KEYS_PLAY_BACKWARD, IDS_KEYTIP_FIRST + 11},
    {ID_KEYS_PLAY_FORWARD, IDS_KEYTIP_FIRST + 12},
    {ID_KEYS_STEP_FORWARD, IDS_KEYTIP_FIRST + 13},
    {ID_KEYS_GOTO_END, IDS_KEYTIP_FIRST + 14},
    {ID_KEYS_LOOP, IDS_KEYTIP_FIRST + 15},
    {ID_KEYS_SHOW_ROTATIONS, IDS_KEYTIP_FIRST + 16},
    {ID_KEYS_SHOW_TRANSLATIONS, IDS_KEYTIP_FIRST + 17},
    {ID_KEYS_SHOW_SCALING, IDS_KEYTIP_FIRST + 18},
    {ID_KEYS_MOVE_TOOL, IDS_KEYTIP_FIRST + 19},
    {ID_KEYS_SLIDE_TOOL, IDS_KEYTIP_FIRST + 20},
    {ID_KEYS_COPY_INITIAL_POSE_TOOL, IDS_KEYTIP_FIRST + 21},
    {ID_KEYS_CREATE_INITIAL_POSE_TOOL, IDS_KEYTIP_FIRST + 22},
    {ID_KEYS_CREATE_KEYS_TOOL, IDS_KEYTIP_FIRST + 23},
    {ID_KEYS_CREATE_FRAME_TOOL, IDS_KEYTIP_FIRST + 24},
    {ID_KEYS_ZOOM_TOOL, IDS_KEYTIP_FIRST + 25},
    {commandids::kEditKeyValues, IDS_KEYTIP_FIRST + 26},
    {commandids::kInsertFrames, 0},
    {commandids::kRemoveFrames, 0},
    {commandids::kEnableKeylistsAll, 0},
    {commandids::kDisableKeylistsAll, 0},
    {commandids::kDisableKeylistsRotations, 0},
    {commandids::kDisableKeylistsTranslations, 0},
    {commandids::kDisableKeylistsScaling, 0},
    {commandids::kEnableKeylistsRotations, 0},
    {commandids::kEnableKeylistsTranslations, 0},
    {commandids::kEnableKeylistsScaling, 0},
    {commandids::kEditSelectAll, 0},
    {commandids::kEditInvertSelection, 0},
    {commandids::kDeselectAll, 0},
    {commandids::kSelectHighlightedColumn, 0},
    {commandids::kDeselectHighlightedColumn, 0},
    {commandids::kSelectKeysInSelectedRows, 0},
    {commandids::kDeselectKeysInSelectedRows, 0},
    {commandids::kCopyPose, 0},
    {commandids::kFlipCurrentPose, 0},
    {commandids::kFlipAllPoses, 0},
    {commandids::kFlipCurrentPoseOnSelectedBones, 0},
    {commandids::kFlipAllPosesOnSelectedBones, 0},
    {commandids::kSymmetryCopyLeftToRight, 0},
    {commandids::kSymmetryCopyRightToLeft, 0},
    {commandids::kSplitAnimation, 0},
    {commandids::kAppendAnimations, 0},
    {commandids::kRunScriptForSelectedKeys, 0},
    {502, 0},
    {287, 0},
    {0, 0},
};

// The tools of the grid, by the buttons that pick them.
const struct {
    // Execute looks a command up here before its switch. SetTool goes through the whole table and
    // checks the button whose tool matches while clearing the others, so a tool button left out of
    // the table would neither pick a tool nor lose its check.
    UINT command;
    int tool;
} kTools[] = {{ID_KEYS_MOVE_TOOL, kToolMove},
              {ID_KEYS_SLIDE_TOOL, kToolSlide},
              {ID_KEYS_ZOOM_TOOL, kToolZoom},
              {ID_KEYS_CREATE_KEYS_TOOL, kToolCreateKeys},
              {ID_KEYS_CREATE_FRAME_TOOL, kToolCreateFrame},
              {ID_KEYS_COPY_INITIAL_POSE_TOOL, kToolCopyInitialPose},
              {ID_KEYS_CREATE_INITIAL_POSE_TOOL, kToolCreateInitialPose}};

// Loading in OnInitDialog and saving in OnDestroy both take the path from here, so they meet at
// the same registry key. A settings key of "Software\Demo" gives "Software\Demo\KeyEditor".
std::string KeyEditorPath(const std::string& settingsKey)
{
    return settingsKey.empty() ? std::string("KeyEditor") : settingsKey + "\\KeyEditor";
}

// ---- dialog 408 ----

struct FramesDialogState {
    // Picks the wording of the title and the two labels; the fields and their ranges are the same
    // for both uses.
    bool insert;
    // The upper end of both number fields; a value below 1 is treated as 1.
    LONG numFrames;
    // Decides only whether the check box can be used.
    bool canSelectRows;
    // Owned by the caller and written only on OK, so a cancelled dialog leaves the caller's values
    // as they were.
    FramesChoice* choice;
};

// A number typed beyond the range counts as the nearest end of the range
// (the up-down would keep its old position instead); anything else that is
// no number counts as the up-down's position.
LONG FramesField(HWND dialog, int edit, int spin, LONG numFrames) noexcept
{
    // The field is read as unsigned, so text such as "-5" fails to convert and falls through to
    // the up-down's position.
    BOOL number = FALSE;
    const UINT typed = GetDlgItemInt(dialog, edit, &number, FALSE);
    // The first limit keeps the cast to LONG from turning negative: with 40 frames, 3000000000
    // becomes 2147483647 and then 40. A typed 0 becomes 1. The upper end is raised to at least 1
    // because std::clamp needs its low bound not to exceed its high one.
    if (number)
        return std::clamp<LONG>(LONG(std::min<UINT>(typed, 0x7FFFFFFF)), 1, std::max<LONG>(numFrames, 1));
    return LONG(SendDlgItemMessageW(dialog, spin, UDM_GETPOS32, 0, 0));
}

// Fills the frames dialog from the state and copies the answers back on OK. It returns TRUE for
// what it handled, and FALSE leaves the message to the dialog manager.
INT_PTR HandleFrames(HWND dialog, FramesDialogState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextW(dialog, state.insert ? L"Insert Frames" : L"Remove Frames");
        SetDlgItemTextW(dialog, IDC_FRAMES_FRAME_LABEL,
                        state.insert ? L"Insert Before Frame" : L"First Frame To Remove");
        SetDlgItemTextW(dialog, IDC_FRAMES_COUNT_LABEL,
                        state.insert ? L"Num Frames To Insert" : L"Num Frames To Remove");
        // An up-down clips a new position to its current range, so the ranges are set before the
        // positions. The count starts at 10 or at the number of frames if that is smaller: an
        // animation of 4 frames offers 4.
        const LONG top = std::max<LONG>(state.numFrames, 1);
        for (int spin : {IDC_FRAMES_FRAME_SPIN, IDC_FRAMES_COUNT_SPIN})
            SendDlgItemMessageW(dialog, spin, UDM_SETRANGE32, 1, top);
        SendDlgItemMessageW(dialog, IDC_FRAMES_FRAME_SPIN, UDM_SETPOS32, 0, 1);
        SendDlgItemMessageW(dialog, IDC_FRAMES_COUNT_SPIN, UDM_SETPOS32, 0, std::min<LONG>(10, top));
        EnableWindow(GetDlgItem(dialog, IDC_FRAMES_SELECTED_ROWS), state.canSelectRows);
        // TRUE lets the dialog manager give the focus to the first control.
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The answers are read while the controls are still in use, before EndDialog closes
            // the dialog. FramesField keeps typed numbers between 1 and the number of frames, but
            // frame and count are not checked against each other here; FrameCommand learns from
            // the result whether the pair fits.
            state.choice->selectedRowsOnly = IsDlgButtonChecked(dialog, IDC_FRAMES_SELECTED_ROWS) == BST_CHECKED;
            state.choice->frame = FramesField(dialog, IDC_FRAMES_FRAME, IDC_FRAMES_FRAME_SPIN, state.numFrames);
            state.choice->count = FramesField(dialog, IDC_FRAMES_COUNT, IDC_FRAMES_COUNT_SPIN, state.numFrames);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

// Shows the dialog modally and returns true only for OK. A dialog that cannot be created returns 0
// or -1, which counts as cancelled. The state can live on the stack because the call comes back
// only after the dialog has ended.
bool AskFrames(HWND owner, bool insert, LONG numFrames, bool canSelectRows, FramesChoice& choice) noexcept
{
    FramesDialogState state{insert, numFrames, canSelectRows, &choice};
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FRAMES), owner,
                           DialogProcedure<FramesDialogState, HandleFrames>, reinterpret_cast<LPARAM>(&state)) == IDOK;
}

// ---- the editor ----

HRESULT CKeyframeEditor::Create(CKeyframeEditor** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CKeyframeEditor();
    if (!*out)
        return E_OUTOFMEMORY;
    NewReference(*out);
    return S_OK;
}

// Destroys a window that is still open. IsWindow guards against a handle whose window has already
// gone.
CKeyframeEditor::~CKeyframeEditor()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

// Keeps the two interfaces for later use. The selection and the event subscriptions are taken in
// OnInitDialog, so the host has to be set before the window is created for them to be there from
// the start.
void CKeyframeEditor::SetHost(IEditCharacter* host, ICharacterView* view) noexcept
{
    host_ = ComPtr<IEditCharacter>(host);
    characterView_ = ComPtr<ICharacterView>(view);
}

// Opens the window, or returns the one already open without taking over the new settings key or
// message. Both values are stored before the dialog is created because its initialisation already
// reads the settings key.
HWND CKeyframeEditor::CreateModeless(HWND owner, const std::string& settingsKey, UINT closedMessage) noexcept
{
    if (window_)
        return window_;
    // Copying the string can throw, and an exception leaving a noexcept method would end the
    // program, so a failed copy is reported as a null window.
    try {
        settingsKey_ = settingsKey;
    } catch (...) {
        return nullptr;
    }
    closedMessage_ = closedMessage;
    return uikit::CreateHeldDialog(this, IDD_KEYFRAME_EDITOR, owner);
}

INT_PTR CKeyframeEditor::OnDialogInit(HWND window) noexcept
{
    // The handle is stored first because OnInitDialog uses it as the parent of the views and the
    // tool bar.
    window_ = window;
    OnInitDialog();
    return TRUE;
}

// Drops what belonged to the window. Clearing window_ lets CreateModeless open a new one, and
// clearing view_ makes Execute, UpdateEditMenu and onEvent return early from then on.
void CKeyframeEditor::OnDialogGone() noexcept
{
    // The view's windows are gone with this one; the objects go now.
    view_.reset();
    meshView_.reset();
    window_ = nullptr;
    toolBar_ = nullptr;
}

// Reads skeleton, animation and mesh from the host again. They are cleared first so that a failed
// call or a missing host leaves a null pointer and not the previous selection; callers treat null
// as nothing selected.
void CKeyframeEditor::TakeSelection() noexcept
{
    skeleton_ = nullptr;
    animation_ = nullptr;
    mesh_ = nullptr;
    if (!host_)
        return;
    BestEffort(host_->GetSkeleton(skeleton_.put()));
    BestEffort(host_->GetSelAnimation(animation_.put()));
    BestEffort(host_->GetSelMesh(mesh_.put()));
}

// Builds the window's contents in a fixed order: views, selection, tool bar, stored settings,
// data, subscriptions, placement. The stored ShowKeys value is read before SetAnimation hands the
// views their data, and the views have data before ShowAnimationType picks one and rebuilds the
// mesh rows.
void CKeyframeEditor::OnInitDialog() noexcept
{
    view_ = std::make_unique<CKeyTrackView>(static_cast<IKeyViewOwner&>(*this));
    view_->Create(window_);
    meshView_ = std::make_unique<CMeshKeyTrackView>(static_cast<IKeyViewOwner&>(*this));
    meshView_->Create(window_);
    // The mesh view calls this when it needs groups chosen. It asks the host for the model at that
    // moment, and false means that there was no host or no model, or that the user chose nothing.
    // It captures this, which is sound because the editor owns the view.
    meshView_->SetGroupAsker([this](std::vector<ULONG>& groups) {
        ComPtr<IModel> model;
        if (!host_ || FAILED(host_->GetModel(model.put())))
            return false;
        return AskGroups(window_, model.Get(), groups);
    });
    TakeSelection();
    uikit::CreateCommandToolBar(toolBar_, window_, GetModuleHandleW(nullptr), kButtons, std::size(kButtons),
                                IDB_KEYFRAME_BUTTONS, TBSTYLE_TRANSPARENT | CCS_NODIVIDER);

    RECT place{0, 0, kDefaultWidth, kDefaultHeight};
    bool centre = true;
    CRegistryKey key;
    // Without the key the defaults stand and the window is centred. Each value is optional, so a
    // key that holds only some of them works too.
    if (key.Open(HKEY_CURRENT_USER, KeyEditorPath(settingsKey_).c_str(), KEY_READ)) {
        // The mask drops stored bits that stand for no kind of key.
        if (std::optional<DWORD> show = ReadDword(key.Handle(), "ShowKeys"))
            showKeys_ = USHORT(*show & kShowAll);
        const std::optional<DWORD> left = ReadDword(key.Handle(), "Left"), top = ReadDword(key.Handle(), "Top");
        // One stored coordinate is enough to turn centring off, and the other then stays 0: with
        // only Left = 100 the window opens at (100, 0).
        if (left || top)
            centre = false;
        // Coordinates can be negative on a monitor left of the main one. They are stored as
        // unsigned and come back through the cast: -200 is saved as 4294967096 and read as -200
        // again.
        if (left)
            place.left = LONG(*left);
        if (top)
            place.top = LONG(*top);
        const std::optional<DWORD> width = ReadDword(key.Handle(), "Width"), height = ReadDword(key.Handle(), "Height");
        // Right and bottom are built on the left and top read above, so they must come after them.
        // A width of 8 gives the default 750, 900 stays 900, and 20000 is cut to 10000.
        place.right = place.left + ((width && *width > 10) ? LONG(std::min<DWORD>(*width, 10000)) : kDefaultWidth);
        place.bottom = place.top + ((height && *height > 10) ? LONG(std::min<DWORD>(*height, 10000)) : kDefaultHeight);
    }
    LONG animationType = 0;
    // A preference that cannot be read means the skeletal view.
    if (FAILED(GetUIValueInt(host_.Get(), kViewPreferences, L"AnimationType", &animationType)))
        animationType = 0;
    SetButton(ID_KEYS_SHOW_ROTATIONS, true, showKeys_ & kShowRotations);
    SetButton(ID_KEYS_SHOW_TRANSLATIONS, true, showKeys_ & kShowTranslations);
    SetButton(ID_KEYS_SHOW_SCALING, true, showKeys_ & kShowScaling);
    SetButton(ID_KEYS_MOVE_TOOL, true, true);
    view_->SetAnimation(skeleton_.Get(), animation_.Get());
    meshView_->SetAnimation(mesh_.Get(), animation_.Get());
    ShowAnimationType(animationType == 1);
    // Subscribing comes after the views have their data. The cookies are kept so that OnDestroy
    // can end each subscription, and a slot left at 0 counts as not subscribed.
    if (host_) {
        BestEffort(
            host_->Listen(esActiveChar, this, ULONG(eventAll), ULONG(-1), ltInstance, nullptr, nullptr, &cookies_[0]));
        BestEffort(host_->Listen(esUserInterface, this, ULONG(eventCustom), SOURCE_PHASE, ltInstance,
                                 L"./Schema/MainToolbar", L"class:Toolbar/Update", &cookies_[2]));
    }
    // Paste starts switched off; the UpdateEditMenu call at the end sets it again from the
    // clipboard.
    EnablePaste(false, false);
    if (centre) {
        // Centres the default size over the owner. An owner from (100, 50) to (1100, 850) gives
        // ((1200 - 750) / 2, (900 - 250) / 2) = (225, 325). Without an owner the window stays at
        // the origin.
        HWND owner = GetWindow(window_, GW_OWNER);
        RECT over{};
        if (owner && GetWindowRect(owner, &over))
            OffsetRect(&place, (over.left + over.right - kDefaultWidth) / 2,
                       (over.top + over.bottom - kDefaultHeight) / 2);
    }
    MoveWindow(window_, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
    // WM_SIZE comes only when the size really changes, so the children are placed here explicitly.
    Layout();
    UpdateEditMenu();
}

// Puts the tool bar across the top and gives both views the same rectangle below it, so switching
// between them needs no new layout.
void CKeyframeEditor::Layout() noexcept
{
    RECT client{};
    GetClientRect(window_, &client);
    int top = 0;
    if (toolBar_) {
        // The bar has to set its own height before it is measured, since that height decides where
        // the views begin.
        SendMessageW(toolBar_, TB_AUTOSIZE, 0, 0);
        RECT bar{};
        GetWindowRect(toolBar_, &bar);
        top = bar.bottom - bar.top;
        MoveWindow(toolBar_, 0, 0, client.right, top, TRUE);
    }
    // The height stops at 0 when the window is lower than the bar: a client area 20 high under a
    // bar of 28 gives 0 and not -8.
    if (view_ && view_->Handle())
        MoveWindow(view_->Handle(), 0, top, client.right, std::max<LONG>(0, client.bottom - top), TRUE);
    if (meshView_ && meshView_->Handle())
        MoveWindow(meshView_->Handle(), 0, top, client.right, std::max<LONG>(0, client.bottom - top), TRUE);
}

// Runs on WM_DESTROY, while the window and its children still exist, so its position can still be
// read and the grids can still be told to end a paste. It saves the settings, ends the
// subscriptions, lets go of the selection and at last tells the main window.
void CKeyframeEditor::OnDestroy() noexcept
{
    KillTimer(window_, kMenuTimer);
    CRegistryKey key;
    RECT place{};
    if (GetWindowRect(window_, &place) && key.Create(HKEY_CURRENT_USER, KeyEditorPath(settingsKey_).c_str())) {
        WriteDword(key.Handle(), "ShowKeys", showKeys_);
        WriteDword(key.Handle(), "Left", DWORD(place.left));
        WriteDword(key.Handle(), "Top", DWORD(place.top));
        WriteDword(key.Handle(), "Width", DWORD(place.right - place.left));
        WriteDword(key.Handle(), "Height", DWORD(place.bottom - place.top));
    }
    // A cookie is set to 0 once used, so that no subscription is ended twice.
    if (host_)
        for (ULONG& cookie : cookies_) {
            if (cookie)
                host_->StopListening(cookie);
            cookie = 0;
        }
    if (view_)
        view_->Grid().EndPaste();
    if (meshView_)
        meshView_->Grid().EndPaste();
    skeleton_ = nullptr;
    mesh_ = nullptr;
    animation_ = nullptr;
    // The message is posted, so the main window gets it only after this destruction has run on.
    // The handle in wParam merely tells which editor closed; its window may no longer exist by
    // then.
    HWND main = nullptr;
    if (host_ && closedMessage_ && SUCCEEDED(host_->GetWindow(&main)) && main)
        PostMessageW(main, closedMessage_, reinterpret_cast<WPARAM>(window_), 0);
}

// Returns true when the message was handled, with the reply in result, and false to leave it to
// the default handling.
bool CKeyframeEditor::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    switch (message) {
    case WM_SIZE:
        Layout();
        return true;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{300, 150};
        return true;
    case WM_CLOSE:
        // DestroyWindow returns after WM_DESTROY has been handled, so the settings are saved and
        // the subscriptions ended before the character view is redrawn and the host's tool bar
        // refreshed.
        DestroyWindow(window_);
        if (characterView_)
            characterView_->Redraw(1);
        if (host_)
            host_->RefreshToolbar();
        return true;
    case WM_DESTROY:
        OnDestroy();
        return true;
    case WM_COMMAND:
        // Only commands listed in the table are run, so a new command needs an entry there as well
        // as a case in Execute.
        if (!uikit::FindToolTip(kCommands, LOWORD(wParam)))
            return false;
        Execute(LOWORD(wParam));
        return true;
    case WM_NOTIFY:
        return uikit::AnswerToolTip(kCommands, reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER:
        if (wParam != kMenuTimer)
            return false;
        // A window timer repeats until it is stopped, so it is stopped at its first tick. The
        // pending flag is cleared before the update because the update may itself schedule another
        // one, and that request would be dropped while the flag is still set.
        KillTimer(window_, kMenuTimer);
        menuUpdatePending_ = false;
        UpdateEditMenu();
        return true;
    default:
        return false;
    }
}

// Sets the two paste commands on the tool bar and in the menu alike. Without an animation both
// stay off whatever is passed, yet pasteEnabled_ keeps the value as given.
void CKeyframeEditor::EnablePaste(bool paste, bool blended)
{
    pasteEnabled_ = paste;
    SetButton(commandids::kPaste, paste && animation_, false);
    SetMenuItem(commandids::kPaste, paste && animation_);
    SetButton(commandids::kPasteBlended, blended && animation_, false);
    SetMenuItem(commandids::kPasteBlended, blended && animation_);
}

// Gathers bursts of changes into one update. The first request starts a timer of 100 ms and later
// ones do nothing until it fires, so ten events within that time cost one update, and steady
// requests cannot put it off for ever.
void CKeyframeEditor::ScheduleMenuUpdate()
{
    if (menuUpdatePending_ || !window_)
        return;
    menuUpdatePending_ = true;
    SetTimer(window_, kMenuTimer, 100, nullptr);
}

// Sets both states at once. A caller that wants to leave the check mark alone has to read it first
// and pass it back, as UpdateEditMenu does.
void CKeyframeEditor::SetButton(UINT command, bool enabled, bool checked) noexcept
{
    if (!toolBar_)
        return;
    SendMessageW(toolBar_, TB_ENABLEBUTTON, command, MAKELPARAM(enabled ? TRUE : FALSE, 0));
    SendMessageW(toolBar_, TB_CHECKBUTTON, command, MAKELPARAM(checked ? TRUE : FALSE, 0));
}

void CKeyframeEditor::SetMenuItem(UINT command, bool enabled) noexcept
{
    if (HMENU menu = window_ ? GetMenu(window_) : nullptr)
        EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// Works out the state of the buttons and menu items from scratch, so it may run at any time. If
// the stored view preference differs from vertexMode_ it switches the view, which schedules
// another update; that one finds the two equal, so the chain ends.
void CKeyframeEditor::UpdateEditMenu() noexcept
{
    if (!view_)
        return;
    std::vector<int> rows;
    view_->Rows().CollectRows(0, 0, 0, rows);
    // Counts in the view that is shown. The selection in the hidden view does not enable cut, copy
    // or delete.
    const int selected =
        vertexMode_ && meshView_ ? meshView_->CountSelectedKeys() : CountSelectedKeys(view_->Rows(), rows, nullptr);
    const bool animation = animation_ != nullptr;
    // The two views use different clipboard contents, so keys copied in one do not enable paste in
    // the other.
    const bool canPaste = animation && (vertexMode_ ? ClipboardHasMeshKeys() : ClipboardHasKeyframes());
    auto checked = [&](UINT command) {
        return toolBar_ && (SendMessageW(toolBar_, TB_ISBUTTONCHECKED, command, 0) != 0);
    };
    // The view preference may have been changed elsewhere (the preferences):
    // the shown view follows it.
    if (LONG animationType = 0;
        SUCCEEDED(GetUIValueInt(host_.Get(), kViewPreferences, L"AnimationType", &animationType)) &&
        (animationType == 1) != vertexMode_)
        ShowAnimationType(animationType == 1);
    SetButton(ID_KEYS_SKELETAL_ANIMATION, true, !vertexMode_);
    SetButton(ID_KEYS_VERTEX_ANIMATION, true, vertexMode_);
    // These buttons stay enabled, and their present check mark is read and written back because
    // SetButton would clear it otherwise.
    for (UINT command : {360u, 361u, 362u, 500u, 501u, 408u, 515u, 359u, 358u, 514u})
        SetButton(command, true, checked(command));
    SetButton(commandids::kPaste, canPaste, false);
    SetButton(commandids::kPasteBlended, canPaste && vertexMode_, false);
    for (UINT command : {32919u, 32920u, 32922u})
        SetButton(command, selected > 0, false);
    // Key values can be edited only in the skeletal view, and Execute makes the same distinction.
    SetButton(commandids::kEditKeyValues, selected > 0 && !vertexMode_, false);
    SetButton(commandids::kUndo, true, false);
    SetButton(commandids::kRedo, true, false);
    // The host reports -1 for backward, 1 for forward and 0 for standing still, so at most one
    // play button appears pressed. A failed or missing call leaves 0.
    SHORT playing = 0;
    if (host_)
        BestEffort(host_->IsAnimating(&playing));
    VARIANT_BOOL looping = VARIANT_FALSE;
    if (animation_)
        BestEffort(animation_->get_Looping(&looping));
    for (UINT command : {139u, 293u, 292u, 140u})
        SetButton(command, animation, false);
    SetButton(ID_KEYS_PLAY_BACKWARD, animation, animation && playing == -1);
    SetButton(ID_KEYS_PLAY_FORWARD, animation, animation && playing == 1);
    SetButton(ID_KEYS_LOOP, animation, animation && looping != VARIANT_FALSE);
    for (UINT command : {32919u, 32920u, 32922u})
        SetMenuItem(command, selected > 0);
    SetMenuItem(commandids::kPaste, canPaste);
    SetMenuItem(commandids::kPasteBlended, canPaste && vertexMode_);
    for (UINT command : {33180u, 33179u, 33154u, 33155u, 33158u, 33151u, 33152u, 33156u, 33157u, 33216u, 33220u, 33201u,
                         33202u, 33203u, 33204u, 33205u, 33206u, 33207u, 33208u})
        SetMenuItem(command, animation);
    // Windows of their own, not part of this editor yet: shown, never enabled.
    SetMenuItem(commandids::kEditKeyValues, animation && selected > 0 && !vertexMode_);
    SetMenuItem(commandids::kSplitAnimation, animation);
    // Appending needs no selected animation, unlike splitting; Execute lets it through on the same
    // terms.
    SetMenuItem(commandids::kAppendAnimations, host_ != nullptr);
    SetMenuItem(commandids::kRunScriptForSelectedKeys, animation && !vertexMode_);
    for (UINT command : {33187u})
        SetMenuItem(command, false);
}

// Flips one kind of key between shown and hidden. The check marks are set from showKeys_, so
// buttons and rows cannot drift apart, and the rows are rebuilt because the set of visible tracks
// has changed. The value is saved when the window closes.
void CKeyframeEditor::ToggleShowKeys(USHORT bit) noexcept
{
    showKeys_ ^= bit;
    SetButton(ID_KEYS_SHOW_ROTATIONS, true, showKeys_ & kShowRotations);
    SetButton(ID_KEYS_SHOW_TRANSLATIONS, true, showKeys_ & kShowTranslations);
    SetButton(ID_KEYS_SHOW_SCALING, true, showKeys_ & kShowScaling);
    if (view_)
        view_->RebuildRows();
}

// Both grids get the tool, the hidden one too, so it stays the same when the user switches between
// skeletal and vertex animation.
void CKeyframeEditor::SetTool(int tool) noexcept
{
    for (const auto& t : kTools)
        SetButton(t.command, true, t.tool == tool);
    if (view_)
        view_->Grid().SetTool(tool);
    if (meshView_)
        meshView_->Grid().SetTool(tool);
}

// Turns seven commands into one call by choosing rows, a range of frames, and whether keys are
// selected or deselected. In vertex mode the mesh view handles the command itself.
void CKeyframeEditor::SelectKeys(UINT command) noexcept
{
    if (vertexMode_ && meshView_) {
        meshView_->SelectKeys(command);
        ScheduleMenuUpdate();
        return;
    }
    KeyEditScope scope = view_->Scope();
    const LONG frames = NumFramesOf(animation_.Get());
    const LONG column = view_->HighlightedColumn();
    std::vector<int> rows;
    const bool inRows =
        command == commandids::kSelectKeysInSelectedRows || command == commandids::kDeselectKeysInSelectedRows;
    // The commands for selected rows take rows that are both visible and selected; the others ask
    // for rows without any condition.
    if (inRows)
        view_->Rows().CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, rows);
    else
        view_->Rows().CollectRows(0, 0, 0, rows);
    const bool oneColumn =
        command == commandids::kSelectHighlightedColumn || command == commandids::kDeselectHighlightedColumn;
    // The deselecting commands are those not named here, so a new selecting command has to be
    // added to this list. Inverting counts as setting and differs only by the toggle mode passed
    // below.
    const bool set = command == commandids::kEditSelectAll || command == commandids::kEditInvertSelection ||
                     command == commandids::kSelectHighlightedColumn ||
                     command == commandids::kSelectKeysInSelectedRows;
    // With column 7 highlighted, a column command covers 7 to 7; the others cover 0 to the number
    // of frames, such as 0 to 40.
    SelectKeyRange(scope, rows, oneColumn ? column : 0, oneColumn ? column : frames, set,
                   command == commandids::kEditInvertSelection ? kSelectToggle : kSelectAdd);
    view_->Refresh(true);
    ScheduleMenuUpdate();
}

// Asks for the frames and then inserts or removes them. Cancelling changes nothing; a request that
// cannot be carried out is reported in the host's output.
void CKeyframeEditor::FrameCommand(bool insert) noexcept
{
    if (!animation_)
        return;
    HWND main = nullptr;
    if (host_)
        BestEffort(host_->GetWindow(&main));
    FramesChoice choice;
    const LONG frames = NumFramesOf(animation_.Get());
    // A modal dialog disables only its owner, which is this editor, so the main window is disabled
    // by hand to keep the animation from being changed meanwhile. It is enabled again before the
    // cancel test so that no way out leaves it locked.
    if (main)
        EnableWindow(main, FALSE);
    // A set asker_ takes the place of the dialog and has to fill the choice in the same way.
    const bool ok = asker_ ? asker_(insert, frames, true, choice) : AskFrames(window_, insert, frames, true, choice);
    if (main)
        EnableWindow(main, TRUE);
    if (!ok)
        return;
    const bool done = insert ? InsertFrames(view_->Scope(), choice.frame, choice.count, choice.selectedRowsOnly)
                             : RemoveFrames(view_->Scope(), choice.frame, choice.count, choice.selectedRowsOnly);
    if (!done && host_)
        host_->OutputText(insert ? L"Insert Frames: the frames do not fit the animation.\r\n"
                                 : L"Remove Frames: the animation keeps at least one frame.\r\n");
    view_->RebuildRows();
}

// Switches the key lists of the visible rows on or off, for one kind of key or for every kind.
// Rows that are not visible stay as they are.
void CKeyframeEditor::EnableKeyLists(UINT command) noexcept
{
    // This relies on the order of the ids: the enabling commands for single kinds must be numbered
    // from kEnableKeylistsRotations up, and the disabling ones below it.
    const bool enable = command >= commandids::kEnableKeylistsRotations || command == commandids::kEnableKeylistsAll;
    // -1 stands for every kind and is what the two commands for all key lists keep.
    int kind = -1;
    switch (command) {
    case commandids::kDisableKeylistsRotations:
    case commandids::kEnableKeylistsRotations:
        kind = kRotationKeys;
        break;
    case commandids::kDisableKeylistsTranslations:
    case commandids::kEnableKeylistsTranslations:
        kind = kTranslationKeys;
        break;
    case commandids::kDisableKeylistsScaling:
    case commandids::kEnableKeylistsScaling:
        kind = kScalingKeys;
        break;
    default:
        break;
    }
    // The group is opened before the first change and ended after the last, so the changes belong
    // together for undo.
    commands::CHostUndoGroup group(host_.Get(), enable ? L"Enable All Keylists" : L"Disable All Keylists");
    std::vector<int> rows;
    view_->Rows().CollectRows(0, kRowVisible, kRowVisible, rows);
    for (int index : rows) {
        const CTrackRow& row = view_->Rows()[index];
        // Rows without a key list are passed over, as are rows of another kind when one was asked
        // for.
        if (!row.KeyList() || (kind >= 0 && row.kind != kind))
            continue;
        ComPtr<IKeyFrameListEnable> list;
        if (SUCCEEDED(row.object.As(&list)))
            BestEffort(list->put_Enabled(enable ? VARIANT_TRUE : VARIANT_FALSE));
    }
    group.End(true);
    view_->Refresh(true);
}

// Runs the split or the append dialog on the host's character and does nothing without one. Both
// views are rebuilt afterwards, whatever the dialog returned, because it may have changed the
// animations either of them shows.
void CKeyframeEditor::AnimationDialog(bool split) noexcept
{
    ComPtr<ICharacter> character;
    if (!host_ || FAILED(host_->GetCharacter(character.put())) || !character)
        return;
    HWND main = nullptr;
    if (SUCCEEDED(host_->GetWindow(&main)) && main)
        EnableWindow(main, FALSE);
    const TextFileChooser chooser = fileChooser_ ? fileChooser_ : TextFileChooser(ChooseTextFile);
    // Only splitting gets a settings key, built on the editor's own: "Software\Demo" leads to
    // "Software\Demo\SplitAnimations".
    if (split)
        RunSplitDialog(window_, character.Get(), animation_.Get(),
                       settingsKey_.empty() ? std::string("SplitAnimations") : settingsKey_ + "\\SplitAnimations",
                       chooser);
    else
        RunAppendDialog(window_, character.Get(), chooser);
    if (main)
        EnableWindow(main, TRUE);
    view_->RebuildRows();
    if (meshView_)
        meshView_->RebuildRows();
}

// Opens the script dialog for the skeletal rows. The dialog belongs to the main window if there is
// one, so this editor is disabled by hand while it is open and enabled again afterwards.
void CKeyframeEditor::KeyScriptCommand() noexcept
{
    std::vector<int> rows;
    view_->Rows().CollectRows(0, 0, 0, rows);
    if (rows.empty())
        return;
    HWND main = nullptr;
    if (host_)
        BestEffort(host_->GetWindow(&main));
    EnableWindow(window_, FALSE);
    const TextFileChooser chooser = fileChooser_ ? fileChooser_ : TextFileChooser(ChooseTextFile);
    // The dialog calls this to run the scripts. It refers to local variables of this method, so it
    // must not be kept after the dialog has returned.
    const KeyScriptRun run = [&](const std::string texts[3], bool worldSpace) {
        // A language set from outside takes precedence over the built-in one.
        IKeyScriptLanguage& language = keyScriptLanguage_ ? *keyScriptLanguage_ : schemaScripts_;
        RunKeyScripts(view_->Scope(), rows, texts, worldSpace, language,
                      [&](const wchar_t* caption, const wchar_t* text) {
                          return MessageBoxW(main ? main : window_, text, caption, MB_YESNO) == IDYES;
                      });
        view_->RebuildRows();
    };
    RunKeyScriptDialog(main ? main : window_,
                       settingsKey_.empty() ? std::string("KeyScript") : settingsKey_ + "\\KeyScript", chooser, run);
    EnableWindow(window_, TRUE);
}

// Lets the user edit the selected keys as a list of records and writes them back in one go on OK.
// With nothing selected no dialog opens, which also means that front() below has a record to read.
void CKeyframeEditor::EditKeyValues() noexcept
{
    std::vector<KeyframeRecord> records = GatherSelectedKeys(view_->Scope());
    if (records.empty())
        return;
    HWND main = nullptr;
    if (host_ && SUCCEEDED(host_->GetWindow(&main)) && main)
        EnableWindow(main, FALSE);
    // While the dialog is open, each record it shows moves the view to that record's frame, so the
    // user sees the pose being edited.
    const bool ok = keyValuesAsker_
                        ? keyValuesAsker_(records)
                        : RunKeyValuesDialog(window_, records, skeleton_.Get(), [this](const KeyframeRecord& shown) {
                              view_->SetCurrentFrame(shown.frame);
                          });
    // Enabled again on every way out of the dialog.
    if (main)
        EnableWindow(main, TRUE);
    if (!ok)
        return;
    // The base frame is recovered from the first record: a key at frame 12 with offset 2 gives 10.
    // The records go back to the frames they came from, not to the current frame as a paste might.
    ApplyKeyRecords(view_->Scope(), records, records.front().frame - records.front().offset, L"Edit Key Values");
    view_->RebuildRows();
}

// Shows one view and hides the other. The mesh rows are rebuilt only when that view appears. This
// does not store the preference; a caller acting for the user has to do so, or the next menu
// update goes back to the stored one.
void CKeyframeEditor::ShowAnimationType(bool vertex) noexcept
{
    vertexMode_ = vertex;
    if (view_ && view_->Handle())
        ShowWindow(view_->Handle(), vertex ? SW_HIDE : SW_SHOW);
    if (meshView_ && meshView_->Handle()) {
        ShowWindow(meshView_->Handle(), vertex ? SW_SHOW : SW_HIDE);
        if (vertex)
            meshView_->RebuildRows();
    }
    SetButton(ID_KEYS_SKELETAL_ANIMATION, true, !vertex);
    SetButton(ID_KEYS_VERTEX_ANIMATION, true, vertex);
    ScheduleMenuUpdate();
}

void CKeyframeEditor::RunPose(UINT command) noexcept
{
    // Inside this method the name hides the file's table of commands. A command that is not listed
    // here does nothing.
    static const std::pair<UINT, PoseCommand> kCommands[] = {
        {commandids::kFlipCurrentPose, PoseCommand::FlipCurrent},
        {commandids::kFlipAllPoses, PoseCommand::FlipAll},
        {commandids::kFlipCurrentPoseOnSelectedBones, PoseCommand::FlipCurrentSelected},
        {commandids::kFlipAllPosesOnSelectedBones, PoseCommand::FlipAllSelected},
        {commandids::kSymmetryCopyLeftToRight, PoseCommand::CopyLeftToRight},
        {commandids::kSymmetryCopyRightToLeft, PoseCommand::CopyRightToLeft},
    };
    for (const auto& [id, pose] : kCommands)
        if (id == command) {
            // Messages go to poseNotice_ if it is set, and otherwise to a message box over this
            // window.
            const PoseNotice notice =
                poseNotice_ ? poseNotice_ : [this](const wchar_t* caption, const std::wstring& text) {
                    MessageBoxW(window_, text.c_str(), caption, MB_OK);
                };
            RunPoseCommand(view_->Scope(), pose, view_->HighlightedColumn(), notice);
            view_->RebuildRows();
        }
}

// Runs one command. Picking a tool returns at once, since SetTool has already set the buttons; the
// other commands go on to a delayed menu update. The cases test for an animation themselves and do
// not count on the menu item being grey.
void CKeyframeEditor::Execute(UINT command) noexcept
{
    if (!view_)
        return;
    for (const auto& t : kTools)
        if (t.command == command) {
            SetTool(t.tool);
            return;
        }
    LONG frame = 0;
    switch (command) {
    case commandids::kUndo:
        if (host_)
            host_->Undo(1);
        view_->RebuildRows();
        break;
    case commandids::kRedo:
        if (host_)
            host_->Redo(1);
        view_->RebuildRows();
        break;
    case commandids::kCut:
        // meshView_ is created and dropped together with view_, so the test of view_ at the top
        // serves for both.
        if (vertexMode_)
            meshView_->Cut();
        else
            view_->Cut();
        break;
    case commandids::kCopy:
        if (vertexMode_)
            meshView_->Copy();
        else
            view_->Copy();
        break;
    case commandids::kPaste:
    case commandids::kPasteBlended:
        // Blended paste exists only for vertex animation; in the skeletal view the command does
        // nothing.
        if (animation_ && vertexMode_)
            meshView_->Paste(command == commandids::kPasteBlended);
        else if (animation_ && command == commandids::kPaste)
            view_->Paste();
        break;
    case commandids::kDelete:
        if (vertexMode_)
            meshView_->DeleteKeys();
        else
            view_->DeleteKeys();
        break;
    case commandids::kInsertFrames:
        FrameCommand(true);
        break;
    case commandids::kRemoveFrames:
        FrameCommand(false);
        break;
    case commandids::kEnableKeylistsAll:
    case commandids::kDisableKeylistsAll:
    case commandids::kDisableKeylistsRotations:
    case commandids::kDisableKeylistsTranslations:
    case commandids::kDisableKeylistsScaling:
    case commandids::kEnableKeylistsRotations:
    case commandids::kEnableKeylistsTranslations:
    case commandids::kEnableKeylistsScaling:
        if (animation_)
            EnableKeyLists(command);
        break;
    case commandids::kEditSelectAll:
    case commandids::kEditInvertSelection:
    case commandids::kDeselectAll:
    case commandids::kSelectHighlightedColumn:
    case commandids::kDeselectHighlightedColumn:
    case commandids::kSelectKeysInSelectedRows:
    case commandids::kDeselectKeysInSelectedRows:
        if (animation_)
            SelectKeys(command);
        break;
    case commandids::kCopyPose:
        if (animation_)
            view_->CopyPose();
        break;
    case commandids::kEditKeyValues:
        if (animation_ && !vertexMode_)
            EditKeyValues();
        break;
    case commandids::kRunScriptForSelectedKeys:
        if (animation_ && !vertexMode_)
            KeyScriptCommand();
        break;
    case commandids::kSplitAnimation:
    case commandids::kAppendAnimations:
        if (animation_ || command == commandids::kAppendAnimations)
            AnimationDialog(command == commandids::kSplitAnimation);
        break;
    case commandids::kFlipCurrentPose:
    case commandids::kFlipAllPoses:
    case commandids::kFlipCurrentPoseOnSelectedBones:
    case commandids::kFlipAllPosesOnSelectedBones:
    case commandids::kSymmetryCopyLeftToRight:
    case commandids::kSymmetryCopyRightToLeft:
        if (animation_)
            RunPose(command);
        break;
    case ID_KEYS_SKELETAL_ANIMATION:
    case ID_KEYS_VERTEX_ANIMATION: {
        // The view preference; the views that show vertex animation follow it.
        ComPtr<IUserObject> view;
        // The preference is stored before the view is switched. Otherwise the menu update that
        // follows would find the old value and switch back.
        if (SUCCEEDED(GetUIObject(host_.Get(), kViewPreferences, view.put())) && view) {
            VARIANT value{};
            V_VT(&value) = VT_I4;
            V_I4(&value) = command == ID_KEYS_VERTEX_ANIMATION ? 1 : 0;
            BestEffort(view->SetValueByName(L"AnimationType", &value));
        }
        ShowAnimationType(command == ID_KEYS_VERTEX_ANIMATION);
        break;
    }
    case ID_KEYS_GOTO_START:
    case ID_KEYS_GOTO_END:
    case ID_KEYS_STEP_FORWARD:
    case ID_KEYS_STEP_BACKWARD:
        // Without an animation, or when the current frame cannot be read, there is nothing to step
        // from.
        if (!animation_ || FAILED(animation_->get_CurrentFrame(&frame)))
            break;
        if (command == ID_KEYS_GOTO_START || command == ID_KEYS_GOTO_END) {
            // The loop: from LoopStart, LoopRange frames long (-1: to the end).
            ComPtr<IUserObject> object;
            LONG start = 1, range = -1;
            if (SUCCEEDED(animation_.As(&object))) {
                if (FAILED(object->GetValueLongByName(L"LoopStart", &start)))
                    start = 1;
                if (FAILED(object->GetValueLongByName(L"LoopRange", &range)))
                    range = -1;
            }
            // The end never goes past the last frame: with 40 frames, a start of 35 and a range of
            // 10 give min(40, 45) = 40, and a negative range gives 40 directly.
            const LONG frames = NumFramesOf(animation_.Get());
            frame = command == ID_KEYS_GOTO_START ? start : std::min(frames, range < 0 ? frames : start + range);
        } else {
            frame += command == ID_KEYS_STEP_FORWARD ? 1 : -1;
        }
        view_->SetCurrentFrame(frame);
        break;
    case ID_KEYS_LOOP:
        if (animation_) {
            VARIANT_BOOL looping = VARIANT_FALSE;
            // The value is toggled between the two VARIANT_BOOL constants because true is -1
            // there, not 1. If the present value cannot be read, nothing is written.
            if (SUCCEEDED(animation_->get_Looping(&looping)))
                BestEffort(animation_->put_Looping(looping ? VARIANT_FALSE : VARIANT_TRUE));
        }
        break;
    case ID_KEYS_PLAY_FORWARD:
    case ID_KEYS_PLAY_BACKWARD: {
        SHORT playing = 0;
        if (!host_ || !animation_)
            break;
        BestEffort(host_->IsAnimating(&playing));
        // Each play button also stops its own direction: forward while playing forward sends 0,
        // while forward during backward play sends 1 and turns it round.
        const SHORT direction = command == ID_KEYS_PLAY_FORWARD ? 1 : -1;
        host_->StartAnimation(playing == direction ? 0 : direction);
        break;
    }
    case ID_KEYS_SHOW_ROTATIONS:
        ToggleShowKeys(kShowRotations);
        break;
    case ID_KEYS_SHOW_TRANSLATIONS:
        ToggleShowKeys(kShowTranslations);
        break;
    case ID_KEYS_SHOW_SCALING:
        ToggleShowKeys(kShowScaling);
        break;
    default:
        break;
    }
    ScheduleMenuUpdate();
}

// Receives the events subscribed to in OnInitDialog. The test of view_ covers events that arrive
// when the window is gone. S_OK is returned in every case, so a problem here is not passed on to
// the sender.
STDMETHODIMP CKeyframeEditor::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !view_)
        return S_OK;
    switch (event->type) {
    case eventInsert:
    case eventRemove:
    case eventMove:
        view_->ScheduleRebuild();
        if (meshView_)
            meshView_->ScheduleRebuild();
        break;
    case eventRefresh: {
        // A refresh of the root object means that everything below it may have been replaced, so
        // the selection is fetched again and the views are reset. A refresh of any other object
        // needs only new rows. The root is asked for IUserObject so that it can be compared with
        // the event's object.
        ComPtr<IUserClassRoot> root;
        ComPtr<IUserObject> rootObject;
        if (event->obj && SUCCEEDED(event->obj->GetRoot(root.put())) && root && SUCCEEDED(root.As(&rootObject)) &&
            rootObject.Get() == event->obj) {
            TakeSelection();
            view_->Reset(skeleton_.Get(), animation_.Get());
            if (meshView_)
                meshView_->Reset(mesh_.Get(), animation_.Get());
        } else {
            view_->ScheduleRebuild();
            if (meshView_)
                meshView_->ScheduleRebuild();
        }
        break;
    }
    case eventProperty:
        view_->ScheduleRebuild();
        if (meshView_)
            meshView_->ScheduleRebuild();
        break;
    case eventSelChange: {
        // The old objects are held during the comparison. If they were freed, a new object could
        // get the same address and look unchanged. The mesh view also depends on the mesh, so it
        // is reset when either of its two objects differs.
        ComPtr<IAnimation> before = animation_;
        ComPtr<IMesh> meshBefore = mesh_;
        TakeSelection();
        if (before.Get() != animation_.Get())
            view_->Reset(skeleton_.Get(), animation_.Get());
        if (meshView_ && (before.Get() != animation_.Get() || meshBefore.Get() != mesh_.Get()))
            meshView_->Reset(mesh_.Get(), animation_.Get());
        UpdateEditMenu();
        break;
    }
    case eventCustom:
        // The main tool bar's update event affects only button and menu states here, so no rows
        // are rebuilt.
        ScheduleMenuUpdate();
        break;
    default:
        break;
    }
    return S_OK;
}

} // namespace kinovane::animeditors
