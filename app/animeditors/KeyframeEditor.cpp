#include "KeyframeEditor.h"

#include "PoseSymmetry.h"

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

constexpr UINT_PTR kMenuTimer = 4;
constexpr wchar_t kViewPreferences[] = L"./schema/preferences/view";
constexpr int kDefaultWidth = 750;
constexpr int kDefaultHeight = 250;

// The tool bar in button order; separators carry no command.
const uikit::CommandButton kButtons[] = {
    {534, 0},   {535, 0},   {0, 1},   {32919, 0}, {32920, 0}, {32921, 0}, {33218, 0}, {32922, 0}, {0, 1},
    {32917, 0}, {32918, 0}, {0, 1},   {139, 0},   {293, 0},   {286, 0},   {285, 0},   {292, 0},   {140, 0},
    {142, 0},   {0, 1},     {360, 0}, {361, 0},   {362, 0},   {0, 1},     {500, 0},   {501, 0},   {408, 0},
    {515, 0},   {359, 0},   {358, 0}, {514, 0},   {0, 1},     {417, 0},
};

// Every command the window runs, with the string of its tip (0 for none);
// a command missing here is not run.
const uikit::ToolTipRecord kCommands[] = {
    {534, IDS_KEYTIP_FIRST + 0},
    {535, IDS_KEYTIP_FIRST + 1},
    {32919, IDS_KEYTIP_FIRST + 2},
    {32920, IDS_KEYTIP_FIRST + 3},
    {32921, IDS_KEYTIP_FIRST + 4},
    {33218, IDS_KEYTIP_FIRST + 5},
    {32922, IDS_KEYTIP_FIRST + 6},
    {32917, IDS_KEYTIP_FIRST + 7},
    {32918, IDS_KEYTIP_FIRST + 8},
    {139, IDS_KEYTIP_FIRST + 9},
    {293, IDS_KEYTIP_FIRST + 10},
    {286, IDS_KEYTIP_FIRST + 11},
    {285, IDS_KEYTIP_FIRST + 12},
    {292, IDS_KEYTIP_FIRST + 13},
    {140, IDS_KEYTIP_FIRST + 14},
    {142, IDS_KEYTIP_FIRST + 15},
    {360, IDS_KEYTIP_FIRST + 16},
    {361, IDS_KEYTIP_FIRST + 17},
    {362, IDS_KEYTIP_FIRST + 18},
    {500, IDS_KEYTIP_FIRST + 19},
    {501, IDS_KEYTIP_FIRST + 20},
    {408, IDS_KEYTIP_FIRST + 21},
    {515, IDS_KEYTIP_FIRST + 22},
    {359, IDS_KEYTIP_FIRST + 23},
    {358, IDS_KEYTIP_FIRST + 24},
    {514, IDS_KEYTIP_FIRST + 25},
    {417, IDS_KEYTIP_FIRST + 26},
    {33180, 0},
    {33179, 0},
    {33201, 0},
    {33202, 0},
    {33203, 0},
    {33204, 0},
    {33205, 0},
    {33206, 0},
    {33207, 0},
    {33208, 0},
    {33038, 0},
    {33039, 0},
    {33148, 0},
    {33154, 0},
    {33155, 0},
    {33143, 0},
    {33144, 0},
    {33158, 0},
    {33151, 0},
    {33152, 0},
    {33156, 0},
    {33157, 0},
    {33216, 0},
    {33220, 0},
    {33199, 0},
    {33200, 0},
    {33186, 0},
    {502, 0},
    {287, 0},
    {0, 0},
};

// The tools of the grid, by the buttons that pick them.
const struct {
    UINT command;
    int tool;
} kTools[] = {{500, kToolMove},
              {501, kToolSlide},
              {514, kToolZoom},
              {359, kToolCreateKeys},
              {358, kToolCreateFrame},
              {408, kToolCopyInitialPose},
              {515, kToolCreateInitialPose}};

std::string KeyEditorPath(const std::string& settingsKey)
{
    return settingsKey.empty() ? std::string("KeyEditor") : settingsKey + "\\KeyEditor";
}

// ---- dialog 408 ----

struct FramesDialogState {
    bool insert;
    LONG numFrames;
    bool canSelectRows;
    FramesChoice* choice;
};

// A number typed beyond the range counts as the nearest end of the range
// (the up-down would keep its old position instead); anything else that is
// no number counts as the up-down's position.
LONG FramesField(HWND dialog, int edit, int spin, LONG numFrames) noexcept
{
    BOOL number = FALSE;
    const UINT typed = GetDlgItemInt(dialog, edit, &number, FALSE);
    if (number)
        return std::clamp<LONG>(LONG(std::min<UINT>(typed, 0x7FFFFFFF)), 1, std::max<LONG>(numFrames, 1));
    return LONG(SendDlgItemMessageW(dialog, spin, UDM_GETPOS32, 0, 0));
}

INT_PTR HandleFrames(HWND dialog, FramesDialogState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextW(dialog, state.insert ? L"Insert Frames" : L"Remove Frames");
        SetDlgItemTextW(dialog, IDC_FRAMES_FRAME_LABEL,
                        state.insert ? L"Insert Before Frame" : L"First Frame To Remove");
        SetDlgItemTextW(dialog, IDC_FRAMES_COUNT_LABEL,
                        state.insert ? L"Num Frames To Insert" : L"Num Frames To Remove");
        const LONG top = std::max<LONG>(state.numFrames, 1);
        for (int spin : {IDC_FRAMES_FRAME_SPIN, IDC_FRAMES_COUNT_SPIN})
            SendDlgItemMessageW(dialog, spin, UDM_SETRANGE32, 1, top);
        SendDlgItemMessageW(dialog, IDC_FRAMES_FRAME_SPIN, UDM_SETPOS32, 0, 1);
        SendDlgItemMessageW(dialog, IDC_FRAMES_COUNT_SPIN, UDM_SETPOS32, 0, std::min<LONG>(10, top));
        EnableWindow(GetDlgItem(dialog, IDC_FRAMES_SELECTED_ROWS), state.canSelectRows);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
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

CKeyframeEditor::~CKeyframeEditor()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

void CKeyframeEditor::SetHost(IEditCharacter* host, ICharacterView* view) noexcept
{
    host_ = ComPtr<IEditCharacter>(host);
    characterView_ = ComPtr<ICharacterView>(view);
}

HWND CKeyframeEditor::CreateModeless(HWND owner, const std::string& settingsKey, UINT closedMessage) noexcept
{
    if (window_)
        return window_;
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
    window_ = window;
    OnInitDialog();
    return TRUE;
}

void CKeyframeEditor::OnDialogGone() noexcept
{
    // The view's windows are gone with this one; the objects go now.
    view_.reset();
    meshView_.reset();
    window_ = nullptr;
    toolBar_ = nullptr;
}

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

void CKeyframeEditor::OnInitDialog() noexcept
{
    view_ = std::make_unique<CKeyTrackView>(static_cast<IKeyViewOwner&>(*this));
    view_->Create(window_);
    meshView_ = std::make_unique<CMeshKeyTrackView>(static_cast<IKeyViewOwner&>(*this));
    meshView_->Create(window_);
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
    if (key.Open(HKEY_CURRENT_USER, KeyEditorPath(settingsKey_).c_str(), KEY_READ)) {
        if (std::optional<DWORD> show = ReadDword(key.Handle(), "ShowKeys"))
            showKeys_ = USHORT(*show & kShowAll);
        const std::optional<DWORD> left = ReadDword(key.Handle(), "Left"), top = ReadDword(key.Handle(), "Top");
        if (left || top)
            centre = false;
        if (left)
            place.left = LONG(*left);
        if (top)
            place.top = LONG(*top);
        const std::optional<DWORD> width = ReadDword(key.Handle(), "Width"), height = ReadDword(key.Handle(), "Height");
        place.right = place.left + ((width && *width > 10) ? LONG(std::min<DWORD>(*width, 10000)) : kDefaultWidth);
        place.bottom = place.top + ((height && *height > 10) ? LONG(std::min<DWORD>(*height, 10000)) : kDefaultHeight);
    }
    LONG animationType = 0;
    if (FAILED(GetUIValueInt(host_.Get(), kViewPreferences, L"AnimationType", &animationType)))
        animationType = 0;
    SetButton(360, true, showKeys_ & kShowRotations);
    SetButton(361, true, showKeys_ & kShowTranslations);
    SetButton(362, true, showKeys_ & kShowScaling);
    SetButton(500, true, true);
    view_->SetAnimation(skeleton_.Get(), animation_.Get());
    meshView_->SetAnimation(mesh_.Get(), animation_.Get());
    ShowAnimationType(animationType == 1);
    if (host_) {
        BestEffort(
            host_->Listen(esActiveChar, this, ULONG(eventAll), ULONG(-1), ltInstance, nullptr, nullptr, &cookies_[0]));
        BestEffort(host_->Listen(esUserInterface, this, ULONG(eventCustom), SOURCE_PHASE, ltInstance,
                                 L"./Schema/MainToolbar", L"class:Toolbar/Update", &cookies_[2]));
    }
    EnablePaste(false, false);
    if (centre) {
        HWND owner = GetWindow(window_, GW_OWNER);
        RECT over{};
        if (owner && GetWindowRect(owner, &over))
            OffsetRect(&place, (over.left + over.right - kDefaultWidth) / 2,
                       (over.top + over.bottom - kDefaultHeight) / 2);
    }
    MoveWindow(window_, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
    Layout();
    UpdateEditMenu();
}

void CKeyframeEditor::Layout() noexcept
{
    RECT client{};
    GetClientRect(window_, &client);
    int top = 0;
    if (toolBar_) {
        SendMessageW(toolBar_, TB_AUTOSIZE, 0, 0);
        RECT bar{};
        GetWindowRect(toolBar_, &bar);
        top = bar.bottom - bar.top;
        MoveWindow(toolBar_, 0, 0, client.right, top, TRUE);
    }
    if (view_ && view_->Handle())
        MoveWindow(view_->Handle(), 0, top, client.right, std::max<LONG>(0, client.bottom - top), TRUE);
    if (meshView_ && meshView_->Handle())
        MoveWindow(meshView_->Handle(), 0, top, client.right, std::max<LONG>(0, client.bottom - top), TRUE);
}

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
    HWND main = nullptr;
    if (host_ && closedMessage_ && SUCCEEDED(host_->GetWindow(&main)) && main)
        PostMessageW(main, closedMessage_, reinterpret_cast<WPARAM>(window_), 0);
}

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
        if (!uikit::FindToolTip(kCommands, LOWORD(wParam)))
            return false;
        Execute(LOWORD(wParam));
        return true;
    case WM_NOTIFY:
        return uikit::AnswerToolTip(kCommands, reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER:
        if (wParam != kMenuTimer)
            return false;
        KillTimer(window_, kMenuTimer);
        menuUpdatePending_ = false;
        UpdateEditMenu();
        return true;
    default:
        return false;
    }
}

void CKeyframeEditor::EnablePaste(bool paste, bool blended)
{
    pasteEnabled_ = paste;
    SetButton(32921, paste && animation_, false);
    SetMenuItem(32921, paste && animation_);
    SetButton(33218, blended && animation_, false);
    SetMenuItem(33218, blended && animation_);
}

void CKeyframeEditor::ScheduleMenuUpdate()
{
    if (menuUpdatePending_ || !window_)
        return;
    menuUpdatePending_ = true;
    SetTimer(window_, kMenuTimer, 100, nullptr);
}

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

void CKeyframeEditor::UpdateEditMenu() noexcept
{
    if (!view_)
        return;
    std::vector<int> rows;
    view_->Rows().CollectRows(0, 0, 0, rows);
    const int selected =
        vertexMode_ && meshView_ ? meshView_->CountSelectedKeys() : CountSelectedKeys(view_->Rows(), rows, nullptr);
    const bool animation = animation_ != nullptr;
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
    SetButton(534, true, !vertexMode_);
    SetButton(535, true, vertexMode_);
    for (UINT command : {360u, 361u, 362u, 500u, 501u, 408u, 515u, 359u, 358u, 514u})
        SetButton(command, true, checked(command));
    SetButton(32921, canPaste, false);
    SetButton(33218, canPaste && vertexMode_, false);
    for (UINT command : {32919u, 32920u, 32922u})
        SetButton(command, selected > 0, false);
    SetButton(417, selected > 0 && !vertexMode_, false);
    SetButton(32917, true, false);
    SetButton(32918, true, false);
    SHORT playing = 0;
    if (host_)
        BestEffort(host_->IsAnimating(&playing));
    VARIANT_BOOL looping = VARIANT_FALSE;
    if (animation_)
        BestEffort(animation_->get_Looping(&looping));
    for (UINT command : {139u, 293u, 292u, 140u})
        SetButton(command, animation, false);
    SetButton(286, animation, animation && playing == -1);
    SetButton(285, animation, animation && playing == 1);
    SetButton(142, animation, animation && looping != VARIANT_FALSE);
    for (UINT command : {32919u, 32920u, 32922u})
        SetMenuItem(command, selected > 0);
    SetMenuItem(32921, canPaste);
    SetMenuItem(33218, canPaste && vertexMode_);
    for (UINT command : {33180u, 33179u, 33154u, 33155u, 33158u, 33151u, 33152u, 33156u, 33157u, 33216u, 33220u, 33201u,
                         33202u, 33203u, 33204u, 33205u, 33206u, 33207u, 33208u})
        SetMenuItem(command, animation);
    // Windows of their own, not part of this editor yet: shown, never enabled.
    SetMenuItem(417, animation && selected > 0 && !vertexMode_);
    SetMenuItem(33199, animation);
    SetMenuItem(33200, host_ != nullptr);
    SetMenuItem(33186, animation && !vertexMode_);
    for (UINT command : {33187u})
        SetMenuItem(command, false);
}

void CKeyframeEditor::ToggleShowKeys(USHORT bit) noexcept
{
    showKeys_ ^= bit;
    SetButton(360, true, showKeys_ & kShowRotations);
    SetButton(361, true, showKeys_ & kShowTranslations);
    SetButton(362, true, showKeys_ & kShowScaling);
    if (view_)
        view_->RebuildRows();
}

void CKeyframeEditor::SetTool(int tool) noexcept
{
    for (const auto& t : kTools)
        SetButton(t.command, true, t.tool == tool);
    if (view_)
        view_->Grid().SetTool(tool);
    if (meshView_)
        meshView_->Grid().SetTool(tool);
}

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
    const bool inRows = command == 33143 || command == 33144;
    if (inRows)
        view_->Rows().CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, rows);
    else
        view_->Rows().CollectRows(0, 0, 0, rows);
    const bool oneColumn = command == 33154 || command == 33155;
    const bool set = command == 33038 || command == 33039 || command == 33154 || command == 33143;
    SelectKeyRange(scope, rows, oneColumn ? column : 0, oneColumn ? column : frames, set,
                   command == 33039 ? kSelectToggle : kSelectAdd);
    view_->Refresh(true);
    ScheduleMenuUpdate();
}

void CKeyframeEditor::FrameCommand(bool insert) noexcept
{
    if (!animation_)
        return;
    HWND main = nullptr;
    if (host_)
        BestEffort(host_->GetWindow(&main));
    FramesChoice choice;
    const LONG frames = NumFramesOf(animation_.Get());
    if (main)
        EnableWindow(main, FALSE);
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

void CKeyframeEditor::EnableKeyLists(UINT command) noexcept
{
    const bool enable = command >= 33206 || command == 33201;
    int kind = -1;
    switch (command) {
    case 33203:
    case 33206:
        kind = kRotationKeys;
        break;
    case 33204:
    case 33207:
        kind = kTranslationKeys;
        break;
    case 33205:
    case 33208:
        kind = kScalingKeys;
        break;
    default:
        break;
    }
    commands::CHostUndoGroup group(host_.Get(), enable ? L"Enable All Keylists" : L"Disable All Keylists");
    std::vector<int> rows;
    view_->Rows().CollectRows(0, kRowVisible, kRowVisible, rows);
    for (int index : rows) {
        const CTrackRow& row = view_->Rows()[index];
        if (!row.KeyList() || (kind >= 0 && row.kind != kind))
            continue;
        ComPtr<IKeyFrameListEnable> list;
        if (SUCCEEDED(row.object.As(&list)))
            BestEffort(list->put_Enabled(enable ? VARIANT_TRUE : VARIANT_FALSE));
    }
    group.End(true);
    view_->Refresh(true);
}

void CKeyframeEditor::AnimationDialog(bool split) noexcept
{
    ComPtr<ICharacter> character;
    if (!host_ || FAILED(host_->GetCharacter(character.put())) || !character)
        return;
    HWND main = nullptr;
    if (SUCCEEDED(host_->GetWindow(&main)) && main)
        EnableWindow(main, FALSE);
    const TextFileChooser chooser = fileChooser_ ? fileChooser_ : TextFileChooser(ChooseTextFile);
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
    const KeyScriptRun run = [&](const std::string texts[3], bool worldSpace) {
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

void CKeyframeEditor::EditKeyValues() noexcept
{
    std::vector<KeyframeRecord> records = GatherSelectedKeys(view_->Scope());
    if (records.empty())
        return;
    HWND main = nullptr;
    if (host_ && SUCCEEDED(host_->GetWindow(&main)) && main)
        EnableWindow(main, FALSE);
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
    ApplyKeyRecords(view_->Scope(), records, records.front().frame - records.front().offset, L"Edit Key Values");
    view_->RebuildRows();
}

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
    SetButton(534, true, !vertex);
    SetButton(535, true, vertex);
    ScheduleMenuUpdate();
}

void CKeyframeEditor::RunPose(UINT command) noexcept
{
    static const std::pair<UINT, PoseCommand> kCommands[] = {
        {33151, PoseCommand::FlipCurrent},         {33152, PoseCommand::FlipAll},
        {33156, PoseCommand::FlipCurrentSelected}, {33157, PoseCommand::FlipAllSelected},
        {33216, PoseCommand::CopyLeftToRight},     {33220, PoseCommand::CopyRightToLeft},
    };
    for (const auto& [id, pose] : kCommands)
        if (id == command) {
            const PoseNotice notice =
                poseNotice_ ? poseNotice_ : [this](const wchar_t* caption, const std::wstring& text) {
                    MessageBoxW(window_, text.c_str(), caption, MB_OK);
                };
            RunPoseCommand(view_->Scope(), pose, view_->HighlightedColumn(), notice);
            view_->RebuildRows();
        }
}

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
    case 32917:
        if (host_)
            host_->Undo(1);
        view_->RebuildRows();
        break;
    case 32918:
        if (host_)
            host_->Redo(1);
        view_->RebuildRows();
        break;
    case 32919:
        if (vertexMode_)
            meshView_->Cut();
        else
            view_->Cut();
        break;
    case 32920:
        if (vertexMode_)
            meshView_->Copy();
        else
            view_->Copy();
        break;
    case 32921:
    case 33218:
        if (animation_ && vertexMode_)
            meshView_->Paste(command == 33218);
        else if (animation_ && command == 32921)
            view_->Paste();
        break;
    case 32922:
        if (vertexMode_)
            meshView_->DeleteKeys();
        else
            view_->DeleteKeys();
        break;
    case 33180:
        FrameCommand(true);
        break;
    case 33179:
        FrameCommand(false);
        break;
    case 33201:
    case 33202:
    case 33203:
    case 33204:
    case 33205:
    case 33206:
    case 33207:
    case 33208:
        if (animation_)
            EnableKeyLists(command);
        break;
    case 33038:
    case 33039:
    case 33148:
    case 33154:
    case 33155:
    case 33143:
    case 33144:
        if (animation_)
            SelectKeys(command);
        break;
    case 33158:
        if (animation_)
            view_->CopyPose();
        break;
    case 417:
        if (animation_ && !vertexMode_)
            EditKeyValues();
        break;
    case 33186:
        if (animation_ && !vertexMode_)
            KeyScriptCommand();
        break;
    case 33199:
    case 33200:
        if (animation_ || command == 33200)
            AnimationDialog(command == 33199);
        break;
    case 33151:
    case 33152:
    case 33156:
    case 33157:
    case 33216:
    case 33220:
        if (animation_)
            RunPose(command);
        break;
    case 534:
    case 535: {
        // The view preference; the views that show vertex animation follow it.
        ComPtr<IUserObject> view;
        if (SUCCEEDED(GetUIObject(host_.Get(), kViewPreferences, view.put())) && view) {
            VARIANT value{};
            V_VT(&value) = VT_I4;
            V_I4(&value) = command == 535 ? 1 : 0;
            BestEffort(view->SetValueByName(L"AnimationType", &value));
        }
        ShowAnimationType(command == 535);
        break;
    }
    case 139:
    case 140:
    case 292:
    case 293:
        if (!animation_ || FAILED(animation_->get_CurrentFrame(&frame)))
            break;
        if (command == 139 || command == 140) {
            // The loop: from LoopStart, LoopRange frames long (-1: to the end).
            ComPtr<IUserObject> object;
            LONG start = 1, range = -1;
            if (SUCCEEDED(animation_.As(&object))) {
                if (FAILED(object->GetValueLongByName(L"LoopStart", &start)))
                    start = 1;
                if (FAILED(object->GetValueLongByName(L"LoopRange", &range)))
                    range = -1;
            }
            const LONG frames = NumFramesOf(animation_.Get());
            frame = command == 139 ? start : std::min(frames, range < 0 ? frames : start + range);
        } else {
            frame += command == 292 ? 1 : -1;
        }
        view_->SetCurrentFrame(frame);
        break;
    case 142:
        if (animation_) {
            VARIANT_BOOL looping = VARIANT_FALSE;
            if (SUCCEEDED(animation_->get_Looping(&looping)))
                BestEffort(animation_->put_Looping(looping ? VARIANT_FALSE : VARIANT_TRUE));
        }
        break;
    case 285:
    case 286: {
        SHORT playing = 0;
        if (!host_ || !animation_)
            break;
        BestEffort(host_->IsAnimating(&playing));
        const SHORT direction = command == 285 ? 1 : -1;
        host_->StartAnimation(playing == direction ? 0 : direction);
        break;
    }
    case 360:
        ToggleShowKeys(kShowRotations);
        break;
    case 361:
        ToggleShowKeys(kShowTranslations);
        break;
    case 362:
        ToggleShowKeys(kShowScaling);
        break;
    default:
        break;
    }
    ScheduleMenuUpdate();
}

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
        ScheduleMenuUpdate();
        break;
    default:
        break;
    }
    return S_OK;
}

} // namespace kinovane::animeditors
