/*
 * Runs a modeless dialog that rotates, moves, scales or mirrors a character, or transforms its
 * selected animation. Typed numbers live in rotation_, position_, scale_ and origins_, while the
 * edit fields show one tab page and one option of them at a time. StoreFields copies the fields to
 * the members and ShowFields copies them back, so storing has to come before a page or option
 * changes. Apply packs members and controls into a TransformChoice, hands it on, then measures
 * again. Host events arrive in onEvent, which rebuilds the target list and the bounds through
 * RefillTargets.
 */
#include "dialogs/TransformOptionsWindow.h"

#include "MeshPose.h"
#include "ModalWindow.h"
#include "SettingsKey.h"
#include "dialogs/ModalDialog.h"
#include "TextToFloat.h"
#include "ToolHelpers.h"
#include "com/BestEffort.h"
#include "model/ModelClassIDs.h"
#include "tree/TreeHelpers.h"

#include <commctrl.h>

#include <cwchar>

namespace kinovane {

namespace {

// Column numbers index the three arrays below and also give the edit field ids, IDC_TO_FIELD_FIRST
// + 3 * column + axis. Scale Y, for example, is 3 * 2 + 1, the field at offset 7.
constexpr int kRotateColumn = 0, kPositionColumn = 1, kScaleColumn = 2;
constexpr int kColumnChecks[3] = {IDC_TO_ROTATE, IDC_TO_POSITION, IDC_TO_SCALE};
constexpr int kOptionLists[3] = {IDC_TO_ROTATE_OPTION, IDC_TO_POSITION_OPTION, IDC_TO_SCALE_OPTION};
constexpr int kPresetLists[3] = {IDC_TO_ROTATE_PRESET, IDC_TO_POSITION_PRESET, IDC_TO_SCALE_PRESET};
constexpr int kOriginsPage = 1;

// The choices kept under "TransformOptions" from one opening to the next:
// check boxes, and the lists whose entry is stored by its index.
constexpr struct {
    // The registry value name, which need not match the control: "ApplyTo" holds the frames list,
    // while the target list and the presets are not stored at all.
    const char* name;
    int id;
    bool list;
} kStoredChoices[] = {
    {"Rotate", IDC_TO_ROTATE, false},
    {"Position", IDC_TO_POSITION, false},
    {"Scale", IDC_TO_SCALE, false},
    {"Uniform", IDC_TO_UNIFORM, false},
    {"PositionSel", IDC_TO_POSITION_OPTION, true},
    {"ScaleSel", IDC_TO_SCALE_OPTION, true},
    {"MirrorX", IDC_TO_MIRROR_X, false},
    {"MirrorY", IDC_TO_MIRROR_X + 1, false},
    {"MirrorZ", IDC_TO_MIRROR_X + 2, false},
    {"ApplyTo", IDC_TO_FRAMES, true},
    {"Correct", IDC_TO_CORRECT, false},
};
constexpr const char* kSettingsName = "TransformOptions";

// Leaves the first entry selected, so a list filled here has a valid index before any stored
// choice is restored.
void Fill(HWND list, std::initializer_list<const wchar_t*> entries)
{
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const wchar_t* entry : entries)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

// Gives CB_ERR, which is -1, when nothing is selected; callers clamp or test for it before
// indexing.
int Chosen(HWND window, int id)
{
    return int(SendDlgItemMessageW(window, id, CB_GETCURSEL, 0, 0));
}

} // namespace

// Without an animation, Apply casts the list index straight to TransformTarget, so the six names
// must stay in the order of that enum. With an animation, Apply maps the index itself: type 0
// offers bones alone, other types offer the mesh at 0 and its selection at 1.
std::vector<const wchar_t*> TransformTargetNames(bool animationSelected, LONG animationType)
{
    if (!animationSelected)
        return {L"Mesh and Bones", L"Mesh", L"Bones", L"All Selected", L"Mesh Selection", L"Bone Selection"};
    if (animationType == 0)
        return {L"Bones"};
    return {L"Mesh", L"Mesh Selection"};
}

HRESULT CTransformOptionsWindow::Create(CTransformOptionsWindow** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CTransformOptionsWindow();
    if (!*out)
        return E_OUTOFMEMORY;
    NewReference(*out);
    return S_OK;
}

// A second call while the window is open returns the existing window and ignores the new host and
// message. Both members are set before the dialog is created because OnDialogInit already uses
// host_ to measure and to listen.
HWND CTransformOptionsWindow::CreateModeless(IEditCharacter* host, HWND owner, UINT closedMessage) noexcept
{
    if (window_)
        return window_;
    host_ = ComPtr<IEditCharacter>(host);
    closedMessage_ = closedMessage;
    return uikit::CreateHeldDialog(this, IDD_TRANSFORM_OPTIONS, owner);
}

bool CTransformOptionsWindow::Checked(int id) const noexcept
{
    return IsDlgButtonChecked(window_, id) == BST_CHECKED;
}

CVec3 CTransformOptionsWindow::ReadColumn(int column) const noexcept
{
    float values[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        char text[64] = {};
        GetDlgItemTextA(window_, IDC_TO_FIELD_FIRST + 3 * column + axis, text, 64);
        values[axis] = TextToFloat(text);
    }
    return CVec3{values[0], values[1], values[2]};
}

void CTransformOptionsWindow::ShowColumn(int column, const CVec3& value) noexcept
{
    const float values[3] = {value.x, value.y, value.z};
    // Setting an edit field's text sends EN_CHANGE at once, before the call returns. A nonzero
    // updating_ tells HandleMessage that the change was not typed, so the uniform scale copying
    // stays out of it. It is a counter so that nested updates cannot clear it early.
    ++updating_;
    for (int axis = 0; axis < 3; ++axis) {
        char text[32];
        FormatFloatShort(text, values[axis], 4, true, true);
        SetDlgItemTextA(window_, IDC_TO_FIELD_FIRST + 3 * column + axis, text);
    }
    --updating_;
}

bool CTransformOptionsWindow::OriginsPage() const noexcept
{
    return TabCtrl_GetCurSel(GetDlgItem(window_, IDC_TO_TAB)) == kOriginsPage;
}

// Saves only the visible page; the other page was saved when it was left. On the first page the
// values go to the option recorded in shownOption_, not to the one the list shows now, because the
// two differ while a list change is being handled. A negative entry means no option has been shown
// yet, so there is nothing to save.
void CTransformOptionsWindow::StoreFields() noexcept
{
    if (OriginsPage()) {
        for (int column = 0; column < 3; ++column)
            origins_[size_t(column)] = ReadColumn(column);
        return;
    }
    rotation_ = ReadColumn(kRotateColumn);
    if (shownOption_[kPositionColumn] >= 0)
        position_[size_t(shownOption_[kPositionColumn])] = ReadColumn(kPositionColumn);
    if (shownOption_[kScaleColumn] >= 0)
        scale_[size_t(shownOption_[kScaleColumn])] = ReadColumn(kScaleColumn);
}

// Overwrites the fields from the members, so text that StoreFields has not saved is lost. It also
// records which options are on view, and ChooseOption and ApplyPreset rely on that record.
void CTransformOptionsWindow::ShowFields() noexcept
{
    if (OriginsPage()) {
        for (int column = 0; column < 3; ++column)
            ShowColumn(column, origins_[size_t(column)]);
        return;
    }
    shownOption_[kRotateColumn] = 0;
    // Clamping turns the -1 of an empty selection into option 0 and keeps the index inside
    // position_, which is used with 0 to 2; scale_ has options 0 and 1 only.
    shownOption_[kPositionColumn] = std::max(0, std::min(2, Chosen(window_, IDC_TO_POSITION_OPTION)));
    shownOption_[kScaleColumn] = std::max(0, std::min(1, Chosen(window_, IDC_TO_SCALE_OPTION)));
    ShowColumn(kRotateColumn, rotation_);
    ShowColumn(kPositionColumn, position_[size_t(shownOption_[kPositionColumn])]);
    ShowColumn(kScaleColumn, scale_[size_t(shownOption_[kScaleColumn])]);
}

void CTransformOptionsWindow::EnableGrid() noexcept
{
    const bool origins = OriginsPage();
    for (int column = 0; column < 3; ++column) {
        const bool on = Checked(kColumnChecks[column]);
        EnableWindow(GetDlgItem(window_, kOptionLists[column]), !origins && on);
        EnableWindow(GetDlgItem(window_, kPresetLists[column]), !origins && on);
        // The origins page uses the rotate and scale columns only, so its position fields stay
        // disabled even when the position box is checked.
        const bool fields = origins ? column != kPositionColumn && on : on;
        for (int axis = 0; axis < 3; ++axis)
            EnableWindow(GetDlgItem(window_, IDC_TO_FIELD_FIRST + 3 * column + axis), fields);
    }
    EnableWindow(GetDlgItem(window_, IDC_TO_UNIFORM), !origins && Checked(IDC_TO_SCALE));
}

// Swaps the numbers of a column when its option list changes. The list already shows the new entry
// by then, so shownOption_ is the only record of where the old numbers belong. Going from "Stand
// At" to "Offset" saves the fields to position_[0], then shows position_[2].
void CTransformOptionsWindow::ChooseOption(int column, int option) noexcept
{
    if (OriginsPage() || option < 0 || option > 2)
        return;
    const int shown = shownOption_[size_t(column)];
    if (shown >= 0 && shown != option) {
        if (column == kPositionColumn)
            position_[size_t(shown)] = ReadColumn(column);
        else if (column == kScaleColumn && shown < 2)
            scale_[size_t(shown)] = ReadColumn(column);
    }
    if (column == kPositionColumn)
        ShowColumn(column, position_[size_t(option)]);
    else if (column == kScaleColumn && option < 2)
        ShowColumn(column, scale_[size_t(option)]);
    // Updated last, since the code above still needs the previous option.
    shownOption_[size_t(column)] = option;
}

void CTransformOptionsWindow::ApplyPreset(int column) noexcept
{
    if (OriginsPage())
        return;
    const int preset = Chosen(window_, kPresetLists[column]);
    if (column == kPositionColumn && preset > 0) {
        CVec3 point = preset == 1 ? bounds_[kTargetMeshAndBones].center : bounds_[kTargetAllSelected].center;
        if (preset == 3) {
            // The selected bone's place in the rest pose.
            ComPtr<IBone> bone;
            ComPtr<ICharacter> character;
            ComPtr<ISkeleton> skeleton;
            BYTE id = 0;
            if (!host_ || FAILED(host_->GetSelBone(bone.put())) || !bone || FAILED(bone->get_ID(&id)) ||
                FAILED(host_->GetSkeleton(skeleton.put())) || !skeleton)
                return;
            // The bone id is a BYTE, so 256 entries cover every index it can give. If the bone is
            // absent from the list, the position stays as it was.
            std::vector<tagMatrix> list(256);
            std::vector<ULONG> present(256);
            if (FAILED(skeleton->BuildLocalTransformList(list.data(), present.data(), 256)) || !present[id])
                return;
            point = CVec3{list[id].m[12], list[id].m[13], list[id].m[14]};
        }
        const int option = shownOption_[kPositionColumn] < 0 ? 0 : shownOption_[kPositionColumn];
        position_[size_t(option)] = point;
        ShowColumn(kPositionColumn, point);
    } else if (column == kScaleColumn && preset > 0 && shownOption_[kScaleColumn] == int(ScaleOption::Size)) {
        static constexpr TransformTarget kRecord[] = {kTargetMeshAndBones, kTargetAllSelected, kTargetMesh,
                                                      kTargetBones};
        scale_[size_t(ScaleOption::Size)] = bounds_[size_t(kRecord[preset - 1])].size;
        ShowColumn(kScaleColumn, scale_[size_t(ScaleOption::Size)]);
    }
}

// Setting checks and selections from code sends no BN_CLICKED or CBN_SELCHANGE, so the handlers do
// not run. The caller has to refresh the fields and the enabled state afterwards.
void CTransformOptionsWindow::ReadChoices() noexcept
{
    CRegistryKey key;
    const bool open = key.Open(HKEY_CURRENT_USER, SettingsKeyPath(kSettingsName).c_str(), KEY_READ);
    for (const auto& choice : kStoredChoices) {
        // A missing value counts as 0.
        const DWORD value = open ? ReadDword(key.Handle(), choice.name).value_or(0) : 0;
        if (!choice.list) {
            CheckDlgButton(window_, choice.id, value ? BST_CHECKED : BST_UNCHECKED);
            continue;
        }
        const LRESULT count = SendDlgItemMessageW(window_, choice.id, CB_GETCOUNT, 0, 0);
        // An index past the end falls back to the first entry: with three entries, a stored 2 is
        // kept and a stored 3 becomes 0.
        SendDlgItemMessageW(window_, choice.id, CB_SETCURSEL, LRESULT(value) < count ? WPARAM(value) : 0, 0);
    }
}

// Reads the live controls, so it must run before the window is destroyed. It stops at the first
// failed write, leaving the values written before it in place.
void CTransformOptionsWindow::WriteChoices() const noexcept
{
    CSettingsKey key(kSettingsName);
    if (!key.IsOpen())
        return;
    for (const auto& choice : kStoredChoices) {
        const DWORD value = choice.list ? DWORD(std::max(0, Chosen(window_, choice.id))) : DWORD(Checked(choice.id));
        if (!WriteDword(key.Handle(), choice.name, value))
            return;
    }
}

// Returns true only with a selected animation in hand; otherwise animation is null and
// animationType is 0. Type 0 alone therefore does not mean that an animation is selected, and
// callers must test the result.
bool CTransformOptionsWindow::Animated(ComPtr<IAnimation>& animation, LONG& animationType) const noexcept
{
    animation = nullptr;
    animationType = 0;
    if (!host_ || FAILED(host_->GetSelAnimation(animation.put())) || !animation) {
        animation = nullptr;
        return false;
    }
    BestEffort(GetUIValueInt(host_.Get(), L"./Schema/Preferences/View", L"AnimationType", &animationType));
    return true;
}

void CTransformOptionsWindow::MeasureNow() noexcept
{
    ComPtr<ISkeleton> skeleton;
    ComPtr<IMesh> mesh;
    if (host_) {
        BestEffort(host_->GetSkeleton(skeleton.put()));
        BestEffort(host_->GetDefaultMesh(mesh.put()));
    }
    // At the frame the view shows: the current frame of the selected
    // animation, the rest pose without one.
    ComPtr<IAnimation> animation;
    LONG animationType = 0, frame = 1;
    if (Animated(animation, animationType) && FAILED(animation->get_CurrentFrame(&frame)))
        frame = 1;
    bounds_ =
        MeasureBoundsAtFrame(skeleton.Get(), mesh.Get(), animation.Get(), std::max<LONG>(frame, 1), animationType);
    // Each measurement resets both scale options: the factors go back to 1 and the size becomes
    // that of the mesh as just measured. Positions, rotation and origins are kept.
    scale_[size_t(ScaleOption::Percent)] = CVec3{1, 1, 1};
    scale_[size_t(ScaleOption::Size)] = bounds_[kTargetMesh].size;
}

// Rebuilds everything that depends on the selected animation: the target list, the controls that
// apply, the bounds and the fields. The try block keeps an exception, such as a failed allocation
// for the names, from leaving this noexcept method.
void CTransformOptionsWindow::RefillTargets() noexcept
{
    if (!window_)
        return;
    try {
        HWND list = GetDlgItem(window_, IDC_TO_APPLY_TO);
        wchar_t previous[64] = {};
        const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // The length excludes the terminator, so up to 63 characters fit the buffer. With nothing
        // selected, previous stays empty and the first entry is chosen below.
        if (at >= 0 && SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(at), 0) < 64)
            SendMessageW(list, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(previous));
        ComPtr<IAnimation> animation;
        LONG type = 0;
        const bool animated = Animated(animation, type);
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        for (const wchar_t* name : TransformTargetNames(animated, type))
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // The target is kept by its text because its index moves: "Mesh" is entry 1 without an
        // animation but entry 0 with a mesh animation. The exact search stops "Mesh" from matching
        // "Mesh and Bones". A target missing from the new list gives way to the first entry.
        const LRESULT found =
            previous[0] ? SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(previous)) : -1;
        SendMessageW(list, CB_SETCURSEL, found >= 0 ? WPARAM(found) : 0, 0);
        EnableWindow(GetDlgItem(window_, IDC_TO_FRAMES), animated);
        for (int id : {IDC_TO_CORRECT, IDC_TO_MIRROR_X, IDC_TO_MIRROR_X + 1, IDC_TO_MIRROR_X + 2})
            EnableWindow(GetDlgItem(window_, id), !animated);
        // The order matters: presets read the bounds measured here and the shown options recorded
        // by ShowFields, and they write over the fields that ShowFields has filled.
        MeasureNow();
        ShowFields();
        ApplyPreset(kPositionColumn);
        ApplyPreset(kScaleColumn);
    } catch (...) {
    }
}

void CTransformOptionsWindow::Apply() noexcept
{
    // Brings the visible page into the members first; the values below come from there and not
    // from the fields.
    StoreFields();
    TransformChoice choice;
    choice.rotate = Checked(IDC_TO_ROTATE);
    choice.position = Checked(IDC_TO_POSITION);
    choice.scale = Checked(IDC_TO_SCALE);
    choice.uniform = Checked(IDC_TO_UNIFORM);
    const int positionOption = std::max(0, std::min(2, Chosen(window_, IDC_TO_POSITION_OPTION)));
    const int scaleOption = std::max(0, std::min(1, Chosen(window_, IDC_TO_SCALE_OPTION)));
    choice.positionOption = PositionOption(positionOption);
    choice.scaleOption = ScaleOption(scaleOption);
    choice.rotation = rotation_;
    choice.positionValue = position_[size_t(positionOption)];
    choice.scaleValue = scale_[size_t(scaleOption)];
    // Origins are stored by column, so 0 belongs to rotation and 2 to scale. The position column
    // has no origin and its entry is not passed on.
    choice.rotationOrigin = origins_[0];
    choice.scaleOrigin = origins_[2];
    for (int axis = 0; axis < 3; ++axis)
        choice.mirror[size_t(axis)] = Checked(IDC_TO_MIRROR_X + axis);
    choice.correctAnimations = Checked(IDC_TO_CORRECT);
    if (!host_)
        return;
    ComPtr<ICharacter> character;
    ComPtr<IUserObject> top;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IMesh> mesh;
    if (FAILED(host_->GetCharacter(character.put())) || !character || FAILED(character.As(&top)))
        return;
    BestEffort(host_->GetSkeleton(skeleton.put()));
    BestEffort(host_->GetDefaultMesh(mesh.put()));
    const int target = Chosen(window_, IDC_TO_APPLY_TO);
    if (target < 0)
        return;
    ComPtr<IAnimation> animation;
    LONG animationType = 0;
    if (Animated(animation, animationType)) {
        // The entries with an animation: "Bones", or "Mesh" and "Mesh Selection".
        const TransformTarget animatedTarget = animationType == 0 ? kTargetBones
                                               : target == 0      ? kTargetMesh
                                                                  : kTargetMeshSelection;
        const FrameRange frames = Chosen(window_, IDC_TO_FRAMES) == 1 ? FrameRange::All : FrameRange::Current;
        BestEffort(ApplyTransformToAnimation(top.Get(), skeleton.Get(), mesh.Get(), animation.Get(), animationType,
                                             animatedTarget, frames, choice));
    } else {
        // Passes the bounds from the last measurement, which is why they are taken again after the
        // change and on host events.
        BestEffort(
            ApplyTransformToModel(top.Get(), skeleton.Get(), mesh.Get(), TransformTarget(target), choice, bounds_));
    }
    ComPtr<ICharacterView> view;
    if (SUCCEEDED(host_->GetViewer(view.put())) && view)
        BestEffort(view->Redraw(1));
    // The geometry may have changed, so the bounds are stale. Measuring also returns the factors
    // to 1, so another press of the button does not repeat the last percentage.
    MeasureNow();
    ShowFields();
}

void CTransformOptionsWindow::Close() noexcept
{
    WriteChoices();
    StoreFields();
    // Destroying the window can lead to OnDialogGone, which clears host_; the local reference
    // keeps the host usable for the toolbar refresh.
    ComPtr<IEditCharacter> host = host_;
    DestroyWindow(window_);
    if (host)
        BestEffort(host->RefreshToolbar());
}

// Lists are filled before ReadChoices, which checks each stored index against the entry count. The
// choices are restored before RefillTargets and EnableGrid, which read the option lists and check
// boxes.
INT_PTR CTransformOptionsWindow::OnDialogInit(HWND window) noexcept
{
    window_ = window;
    HWND tab = GetDlgItem(window_, IDC_TO_TAB);
    AddTabPages(tab, {L"Transforms", L"Origins"});
    TabCtrl_SetCurSel(tab, 0);
    Fill(GetDlgItem(window_, IDC_TO_FRAMES), {L"Current Frame", L"All Frames"});
    Fill(GetDlgItem(window_, IDC_TO_ROTATE_OPTION), {L"<none>"});
    Fill(GetDlgItem(window_, IDC_TO_POSITION_OPTION), {L"Stand At", L"Center", L"Offset"});
    Fill(GetDlgItem(window_, IDC_TO_SCALE_OPTION), {L"Percent", L"Size"});
    Fill(GetDlgItem(window_, IDC_TO_ROTATE_PRESET), {L"<none>"});
    Fill(GetDlgItem(window_, IDC_TO_POSITION_PRESET), {L"<none>", L"All", L"Selection", L"Selected Bone"});
    Fill(GetDlgItem(window_, IDC_TO_SCALE_PRESET), {L"<none>", L"All", L"Selection", L"Mesh", L"Skeleton"});
    ReadChoices();
    RefillTargets();
    EnableGrid();
    // listening_ records that cookie_ is valid, so WM_DESTROY ends only a subscription that was
    // really made.
    if (host_ && SUCCEEDED(host_->Listen(esAll, this, ULONG(-1), ULONG(-1), ltInstance, nullptr, nullptr, &cookie_)))
        listening_ = true;
    return TRUE;
}

// Returns true for messages dealt with here and false for those left to default handling.
bool CTransformOptionsWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDC_TO_APPLY && code == BN_CLICKED)
            Apply();
        else if (id == IDC_TO_DONE && code == BN_CLICKED)
            Close();
        else if ((id == IDC_TO_ROTATE || id == IDC_TO_POSITION || id == IDC_TO_SCALE) && code == BN_CLICKED)
            EnableGrid();
        else if (code == CBN_SELCHANGE && id >= IDC_TO_ROTATE_OPTION && id <= IDC_TO_SCALE_OPTION)
            ChooseOption(id - IDC_TO_ROTATE_OPTION, Chosen(window_, id));
        else if (code == CBN_SELCHANGE && id >= IDC_TO_ROTATE_PRESET && id <= IDC_TO_SCALE_PRESET)
            ApplyPreset(id - IDC_TO_ROTATE_PRESET);
        else if (code == EN_CHANGE && id >= IDC_TO_FIELD_FIRST + 6 && id <= IDC_TO_FIELD_FIRST + 8 && !updating_ &&
                 !OriginsPage() && Checked(IDC_TO_UNIFORM) &&
                 Chosen(window_, IDC_TO_SCALE_OPTION) == int(ScaleOption::Percent)) {
            // Uniform percentages: one typed factor is all three.
            wchar_t text[64] = {};
            // Offsets 6 to 8 are the scale fields. The text is copied as typed, not parsed and
            // formatted again, so a half-typed number such as "1." survives. Raising updating_
            // keeps the two copies from starting further copies.
            GetDlgItemTextW(window_, id, text, 64);
            ++updating_;
            for (int other = IDC_TO_FIELD_FIRST + 6; other <= IDC_TO_FIELD_FIRST + 8; ++other)
                if (other != id)
                    SetDlgItemTextW(window_, other, text);
            --updating_;
        } else
            return false;
        return true;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_TO_TAB)
            return false;
        // The page being left keeps what was typed on it.
        if (header->code == TCN_SELCHANGING) {
            // This notification comes before the tab control changes its selection, so
            // OriginsPage() still names the page being left. The result of 0 allows the switch.
            StoreFields();
        } else if (header->code == TCN_SELCHANGE) {
            ShowFields();
            EnableGrid();
        }
        return true;
    }
    case WM_CLOSE:
        Close();
        return true;
    case WM_DESTROY:
        // Runs while host_ and window_ are still set; OnDialogGone clears them later.
        if (listening_ && host_)
            BestEffort(host_->StopListening(cookie_));
        listening_ = false;
        // The message is posted, so the host's window handles it after this call. The handle it
        // carries serves to tell which dialog closed, not to reach a live window.
        if (HWND main = nullptr; host_ && closedMessage_ && SUCCEEDED(host_->GetWindow(&main)) && main)
            PostMessageW(main, closedMessage_, reinterpret_cast<WPARAM>(window_), 0);
        return false;
    default:
        return false;
    }
}

void CTransformOptionsWindow::OnDialogGone() noexcept
{
    window_ = nullptr;
    host_ = nullptr;
}

// Picks out the host events that can change the targets or the bounds and answers them with a full
// refill. Events with no window open are ignored, and S_OK is returned in every case.
STDMETHODIMP CTransformOptionsWindow::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !window_)
        return S_OK;
    bool refill = false;
    IUserObject* source = event->obj;
    if (event->type == eventRefresh) {
        ComPtr<IUserObject> parent;
        // A refresh counts when it names no object, a mesh, a matrix, or an object without a
        // parent, meaning the top of a tree.
        refill = !source || source->DerivesFromID(kClassMesh) == S_OK ||
                 source->DerivesFromID(kClassMatrix4x4) == S_OK ||
                 (SUCCEEDED(source->GetParent(parent.put())) && !parent);
    } else if (event->type == eventProperty) {
        // The animation type decides between the bone and mesh target lists, so a change to it
        // calls for new entries. The name is compared without regard to case.
        refill = event->prop.Name && _wcsicmp(event->prop.Name, L"AnimationType") == 0;
    } else if (event->type == eventSelChange && source) {
        refill = source->DerivesFromID(kClassAnimation) == S_OK ||
                 source->DerivesFromID(kClassAnimationFolder) == S_OK || source->DerivesFromName(L"Pose") == S_OK;
    }
    if (refill)
        RefillTargets();
    return S_OK;
}

} // namespace kinovane
