/*
 * Runs the modeless dialog that assigns bones and weights to the selected vertices of the host's
 * default mesh. Buttons go through Assign, which makes one undo step per press; the gradient bar
 * goes through BeginDrag, MoveDrag and EndDrag, which share one mesh lock and one undo group. Both
 * take a WeightTarget read from the controls and pass on `snapshot_`, the weights last recorded by
 * RebuildSnapshot. Host events keep the lists and the snapshot up to date, and OnRender draws the
 * highlighted vertices in the view. Initialize must come before CreateModeless, since the window
 * is set up from its host, view and colours.
 */
#include "dialogs/AssignWeightsDialog.h"

#include "ModalWindow.h"
#include "RegistryKey.h"
#include "SettingsKey.h"
#include "SinkAdvise.h"
#include "TextToFloat.h"
#include "ToolHelpers.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "math/Math3d.h"
#include "mesh/MeshRecords.h"
#include "model/ModelClassIDs.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kinovane {

namespace {

constexpr UINT kMsgRebuildLists = WM_USER + 38;
constexpr int kRowHeight = 17;
// Must cover the events handled at the end of the file, since this mask is what OnDialogInit
// passes to Listen.
constexpr ULONG kAllEvents = eventConstructor | eventRemove | eventRefresh | eventProperty | eventSelChange;

const wchar_t kCaption[] = L"Assign Influences + Weights";
const wchar_t kChannelMode[] =
    L"Highlighted vertices indicate that there is already a bone influence set in the selected channel.";
const wchar_t kSubsetMode[] =
    L"Highlighted vertices indicate the subset of the selection where changes will be applied.";
const wchar_t kFourBones[] = L"Some vertices are already influenced by\r\n4 bones and were not assigned.";
const wchar_t kAnyChannelWeight[] = L"When <any> channel is selected you can\r\nonly assign a bone or bone + weight.";
const wchar_t kOneWeight[] =
    L"You have chosen to use 1 vertex weight only.  When the assign vertices function is used again this dialog "
    L"will not be shown.  You can reenable 4 weights per vertex by opening the Edit Preferences dialog, select the "
    L"object named 'Edit' and change the 'VertexWeights' value to 4.";

struct CheckSetting {
    const char* name;
    int control;
};
// ReadSettings and WriteSettings both walk this table, so a check box added here is loaded and
// stored without further code. The names are the stored keys; renaming one drops the user's saved
// state.
constexpr CheckSetting kCheckSettings[] = {
    {"AdjustWeights", IDC_AW_ADJUST},           {"AssignWeightLess", IDC_AW_LESS},
    {"AssignWeightMore", IDC_AW_MORE},          {"AssignSubset", IDC_AW_INFLUENCED_BY},
    {"ShowHighlights", IDC_AW_SHOW_HIGHLIGHTS},
};

std::string Formatted(float value, int digits)
{
    char text[64];
    FormatFloat(text, value, digits, true, true);
    return text;
}

// Copies at most `limit` characters, and 63 at the outside, so that the text and its terminator
// fit the 64-byte buffer. The + 1 is there because GetDlgItemTextA counts the terminator. An empty
// or missing field gives an empty string.
std::string FieldText(HWND dialog, int id, int limit = 32)
{
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, std::min(limit, 63) + 1);
    return text;
}

// A missing preferences object or value gives 0, which is black. Initialize relies on this when
// its path lookup finds nothing.
ULONG PreferenceColor(IUserObject* preferences, const wchar_t* name) noexcept
{
    LONG value = 0;
    if (!preferences || FAILED(preferences->GetValueLongByName(name, &value)))
        return 0;
    return ULONG(value);
}

// Accepts null and falls back to "<no name>", so callers can pass the result of a failed bone
// lookup straight in.
std::wstring ObjectName(IUnknown* object)
{
    ComPtr<IUserObject> named;
    wchar_t name[64] = {};
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(named.put()))) || FAILED(named->GetName(name, 64)))
        return L"<no name>";
    // Ends the string even if the name filled the whole buffer, which also limits it to 63
    // characters.
    name[63] = 0;
    return name;
}

// Compared with S_OK because SUCCEEDED would let S_FALSE through as well. A null object derives
// from nothing.
bool Derives(IUserObject* object, DWORD classId) noexcept
{
    return object && object->DerivesFromID(classId) == S_OK;
}

} // namespace

// ---- Weight colours ----

void CWeightColors::Build(ULONG lowest, ULONG middle, ULONG highest) noexcept
{
    // Fills 257 entries, 0 to 256, so that weight 1 has an entry of its own. The lower half blends
    // lowest to middle and the upper half middle to highest: entry 64 lies at 64 / 128 = 0.5 of
    // the first blend, entry 128 at the start of the second, entry 256 at its end.
    float low[3], mid[3], high[3];
    ColorRefToRgb(lowest, low);
    ColorRefToRgb(middle, mid);
    ColorRefToRgb(highest, high);
    for (int i = 0; i < 128; ++i)
        table_[size_t(i)] = LerpRgb(low, mid, float(i) / 128.0f) | 0xFF000000;
    for (int i = 128; i <= 256; ++i)
        table_[size_t(i)] = LerpRgb(mid, high, float(i - 128) / 128.0f) | 0xFF000000;
}

ULONG CWeightColors::ColorOf(float weight) const noexcept
{
    // std::clamp lets NaN through, and converting NaN to an index is undefined, so it is treated
    // as weight 1 first.
    if (std::isnan(weight))
        weight = 1;
    weight = std::clamp(weight, 0.0f, 1.0f);
    // Rounds down to an entry: 0.3 gives 76.8 and so entry 76, while 1 gives 256, the last one.
    return table_[size_t(std::floor(256.0f * weight))];
}

// ---- The object ----

HRESULT CAssignWeightsDialog::Create(CAssignWeightsDialog** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CAssignWeightsDialog();
    if (!*out)
        return E_OUTOFMEMORY;
    NewReference(*out);
    return S_OK;
}

CAssignWeightsDialog::~CAssignWeightsDialog() = default;

// Host, view and preferences may each be absent; the colours then come out as black. The three
// preference colours are kept beside the table because OnDialogInit needs them again for the
// gradient bar.
void CAssignWeightsDialog::Initialize(IEditCharacter* host, ICharacterView* view) noexcept
{
    host_ = ComPtr<IEditCharacter>(host);
    view_ = ComPtr<ICharacterView>(view);
    ComPtr<IUserObject> userInterface, preferences;
    if (host_ && SUCCEEDED(host_->GetUserInterface(userInterface.put())) && userInterface)
        BestEffort(userInterface->GetObjectByPath(L"Schema/Preferences/Assignments", preferences.put()));
    lowest_ = PreferenceColor(preferences.Get(), L"WeightColorMin");
    middle_ = PreferenceColor(preferences.Get(), L"WeightColorMid");
    highest_ = PreferenceColor(preferences.Get(), L"WeightColorMax");
    colors_.Build(lowest_, middle_, highest_);
}

// While the window exists, a second call returns it and leaves the first `closedMessage` in force.
HWND CAssignWeightsDialog::CreateModeless(HWND owner, UINT closedMessage) noexcept
{
    if (window_)
        return window_;
    closedMessage_ = closedMessage;
    return uikit::CreateHeldDialog(this, IDD_ASSIGN_WEIGHTS, owner);
}

// `messageBox`, when set, takes the place of the system box and gets the same arguments.
int CAssignWeightsDialog::Message(const wchar_t* text, const wchar_t* caption) noexcept
{
    if (messageBox)
        return messageBox(window_, text, caption, MB_OK);
    return MessageBoxW(window_, text, caption, MB_OK);
}

void CAssignWeightsDialog::Redraw() noexcept
{
    if (view_)
        view_->Redraw(1);
}

ComPtr<IMesh> CAssignWeightsDialog::DefaultMesh() noexcept
{
    ComPtr<IMesh> mesh;
    if (host_)
        BestEffort(host_->GetDefaultMesh(mesh.put()));
    return mesh;
}

bool CAssignWeightsDialog::Checked(int id) const noexcept
{
    return window_ && IsDlgButtonChecked(window_, id) == BST_CHECKED;
}

// The list index is the channel number, so the entry "1" gives 0. No selection (CB_ERR, -1) and an
// index past the end both count as "<any>".
int CAssignWeightsDialog::Channel() const noexcept
{
    const LRESULT chosen = SendDlgItemMessageW(window_, IDC_AW_CHANNEL, CB_GETCURSEL, 0, 0);
    return chosen >= 0 && chosen <= kAnyChannel ? int(chosen) : kAnyChannel;
}

BYTE CAssignWeightsDialog::ChosenBone() const noexcept
{
    const LRESULT chosen = SendDlgItemMessageW(window_, IDC_AW_BONE, CB_GETCURSEL, 0, 0);
    if (chosen == CB_ERR)
        return 0;
    return BYTE(SendDlgItemMessageW(window_, IDC_AW_BONE, CB_GETITEMDATA, WPARAM(chosen), 0));
}

// The tick counts only while the advanced part is shown. Collapsing the window suspends subset
// mode without clearing the box.
bool CAssignWeightsDialog::SubsetMode() const noexcept
{
    return advanced_ && Checked(IDC_AW_INFLUENCED_BY);
}

// 0 is ambiguous: it is the ID of the "<unassigned>" row and also the answer when nothing is
// chosen. Callers that must tell subset mode itself apart use WeightTarget::subset.
BYTE CAssignWeightsDialog::SubsetBone() const noexcept
{
    HWND list = GetDlgItem(window_, IDC_AW_STATISTICS);
    if (!SubsetMode() || !IsWindowEnabled(list))
        return 0;
    const LRESULT chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (chosen == LB_ERR)
        return 0;
    return BYTE(SendMessageW(list, LB_GETITEMDATA, WPARAM(chosen), 0));
}

// With the window collapsed, the thresholds are left at their initial state, whatever the hidden
// boxes say.
WeightBounds CAssignWeightsDialog::Bounds() const noexcept
{
    WeightBounds bounds;
    if (!advanced_)
        return bounds;
    bounds.useMore = Checked(IDC_AW_MORE);
    bounds.more = TextToFloat(FieldText(window_, IDC_AW_MORE_EDIT).c_str());
    bounds.useLess = Checked(IDC_AW_LESS);
    bounds.less = TextToFloat(FieldText(window_, IDC_AW_LESS_EDIT).c_str());
    return bounds;
}

WeightTarget CAssignWeightsDialog::Target() const noexcept
{
    WeightTarget target;
    target.channel = Channel();
    target.subset = SubsetMode();
    target.subsetBone = SubsetBone();
    target.bounds = Bounds();
    return target;
}

// Finds the vertices a change would reach with the present controls. `color` is optional; it gets
// the table colour of the chosen bone's average weight in subset mode, or of the gradient position
// otherwise or when that bone has no entry in `influences_`.
std::vector<USHORT> CAssignWeightsDialog::Highlighted(ULONG* color) noexcept
{
    std::vector<USHORT> highlighted;
    const WeightTarget target = Target();
    const ComPtr<IMesh> mesh = DefaultMesh();
    if (mesh) {
        // The lock lasts for this block, so the mesh is free again before the caller draws or
        // changes it.
        CMeshLock lock(mesh.Get());
        if (lock.Locked())
            highlighted = HighlightedVertices(lock.vertices, lock.vertexCount, target);
    }
    if (color) {
        float weight = gradient_.GetPosition();
        if (target.subset)
            for (const BoneInfluence& influence : influences_)
                if (influence.bone == target.subsetBone)
                    weight = influence.average;
        *color = colors_.ColorOf(weight);
    }
    return highlighted;
}

// ---- Window life ----

INT_PTR CAssignWeightsDialog::OnDialogInit(HWND window) noexcept
{
    window_ = window;
    SetWindowTextW(window_, kCaption);
    RECT frame{}, list{};
    GetWindowRect(window_, &frame);
    GetWindowRect(GetDlgItem(window_, IDC_AW_STATISTICS), &list);
    full_ = {frame.right - frame.left, frame.bottom - frame.top};
    // The collapsed window ends 2 pixels left of the statistics list: a list starting 300 pixels
    // from the frame's left edge gives a width of 298. The height is the same in both states.
    collapsed_ = {list.left - frame.left - 2, full_.cy};
    // The window opens at the top right of its owner's client area, clear of
    // the menu bar and of the 3D view on the left.
    if (HWND owner = GetParent(window_)) {
        RECT client{};
        GetClientRect(owner, &client);
        POINT corner{client.right, client.top};
        ClientToScreen(owner, &corner);
        // Example: with the owner's right edge at screen x 1200 and a window 400 wide, the left
        // edge goes to 792. The lower limit of 0 applies when the subtraction turns negative.
        SetWindowPos(window_, nullptr, std::max<LONG>(corner.x - full_.cx - 8, 0), corner.y + 40, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Each bar covers the client area of its place in the template.
    RECT client{};
    GetClientRect(GetDlgItem(window_, IDC_AW_GRADIENT), &client);
    gradient_.Create(GetDlgItem(window_, IDC_AW_GRADIENT), client);
    GetClientRect(GetDlgItem(window_, IDC_AW_COLOR), &client);
    colorBox_.Create(GetDlgItem(window_, IDC_AW_COLOR), client);
    gradient_.SetNotifyWindow(window_);
    gradient_.BuildGradient(lowest_ & 0xFFFFFF, middle_ & 0xFFFFFF, highest_ & 0xFFFFFF);

    // While this is set, ApplySubsetMode stops after enabling the controls and RebuildStatistics
    // returns at once. Both would otherwise run before the snapshot and the bone list exist.
    initialising_ = true;
    for (const wchar_t* channel : {L"1", L"2", L"3", L"4", L"<any>"})
        SendDlgItemMessageW(window_, IDC_AW_CHANNEL, CB_ADDSTRING, 0, LPARAM(channel));
    ReadSettings();
    EnableThresholds();
    ApplySubsetMode();
    initialising_ = false;

    SetDlgItemTextA(window_, IDC_AW_WEIGHT, Formatted(1, 4).c_str());
    // The up-down control counts hundredths of a weight, so position 100 stands for 1.00.
    SendDlgItemMessageW(window_, IDC_AW_UPDOWN, UDM_SETRANGE32, 0, 100);
    SendDlgItemMessageW(window_, IDC_AW_UPDOWN, UDM_SETPOS32, 0, 100);
    ShowWeight(1, false);

    FillBoneList();
    // The snapshot comes first because RebuildStatistics counts with it.
    RebuildSnapshot();
    RebuildStatistics();
    // The cookie is what OnDestroy needs to stop listening; it stays zero if listening did not
    // start.
    if (host_)
        BestEffort(host_->Listen(esActiveChar, this, kAllEvents, ULONG(-1), ltInstance, nullptr, nullptr, &cookie_));
    if (view_)
        renderSink_.reset(new (std::nothrow)
                              CSinkAdvise(view_.Get(), static_cast<IViewRenderSink*>(this), __uuidof(IViewRenderSink)));
    // Runs last, with `initialising_` off again: it sets the size for the stored state and lets
    // ApplySubsetMode fill the list, the weight display and the view.
    SetAdvanced(advanced_);
    return TRUE;
}

// Every value is read on its own, so one that is missing keeps its default: highlights on, channel
// "<any>", thresholds 0 and 1. A key that does not open gives the defaults throughout.
void CAssignWeightsDialog::ReadSettings() noexcept
{
    CSettingsKey key;
    DWORD channel = kAnyChannel;
    std::string more = Formatted(0, 2), less = Formatted(1, 2);
    CheckDlgButton(window_, IDC_AW_SHOW_HIGHLIGHTS, BST_CHECKED);
    if (key.IsOpen()) {
        advanced_ = ReadDword(key.Handle(), "AssignAdvanced").value_or(0) != 0;
        channel = ReadDword(key.Handle(), "AssignChannel").value_or(kAnyChannel);
        for (const CheckSetting& setting : kCheckSettings)
            if (const std::optional<DWORD> value = ReadDword(key.Handle(), setting.name))
                CheckDlgButton(window_, setting.control, *value ? BST_CHECKED : BST_UNCHECKED);
        // Making the strings can throw, and an exception leaving a noexcept function would end the
        // program. The text read so far is kept.
        try {
            more = ReadText(key.Handle(), "AssignWeightMin", 32).value_or(more);
            less = ReadText(key.Handle(), "AssignWeightMax", 32).value_or(less);
        } catch (...) {
        }
    }
    // A stored channel outside the list falls back to "<any>".
    if (channel > DWORD(kAnyChannel))
        channel = kAnyChannel;
    SetDlgItemTextA(window_, IDC_AW_MORE_EDIT, more.c_str());
    SetDlgItemTextA(window_, IDC_AW_LESS_EDIT, less.c_str());
    SendDlgItemMessageW(window_, IDC_AW_CHANNEL, CB_SETCURSEL, WPARAM(channel), 0);
}

// Takes most values straight from the controls, so it must run while they still exist. OnDestroy
// calls it during WM_DESTROY, which a parent receives before its children are destroyed.
void CAssignWeightsDialog::WriteSettings() noexcept
{
    CSettingsKey key;
    if (!key.IsOpen())
        return;
    WriteDword(key.Handle(), "AssignAdvanced", advanced_ ? 1 : 0);
    WriteDword(key.Handle(), "AssignChannel", DWORD(Channel()));
    for (const CheckSetting& setting : kCheckSettings)
        WriteDword(key.Handle(), setting.name, Checked(setting.control) ? 1 : 0);
    // 31 characters and a terminator make 32, the limit ReadSettings passes when reading these
    // back.
    key.SetString("AssignWeightMin", FieldText(window_, IDC_AW_MORE_EDIT, 31).c_str());
    key.SetString("AssignWeightMax", FieldText(window_, IDC_AW_LESS_EDIT, 31).c_str());
}

// From here on the event handlers and OnRender return early, as they test `window_`, and
// CreateModeless may make a new window.
void CAssignWeightsDialog::OnDialogGone() noexcept
{
    window_ = nullptr;
}

// Closes the window and, if IDC_AW_DONT_SHOW is ticked and the edit preferences are found, first
// explains the switch to one weight per vertex and stores it. DestroyWindow then leads to
// OnDestroy, where the rest of the cleanup is done.
void CAssignWeightsDialog::OnClose() noexcept
{
    ComPtr<IUserObject> userInterface, edit;
    if (Checked(IDC_AW_DONT_SHOW) && host_ && SUCCEEDED(host_->GetUserInterface(userInterface.put())) &&
        userInterface && SUCCEEDED(userInterface->GetObjectByPath(L"./schema/preferences/edit", edit.put())) && edit) {
        HWND main = GetParent(window_);
        // The message box disables just its owner, this dialog. The main window is therefore
        // disabled by hand meanwhile and put back to its former state, which may have been
        // disabled already.
        const bool wasEnabled = main && IsWindowEnabled(main);
        if (main)
            EnableWindow(main, FALSE);
        Message(kOneWeight, kCaption);
        if (main)
            EnableWindow(main, wasEnabled);
        VARIANT one;
        VariantInit(&one);
        V_VT(&one) = VT_I4;
        V_I4(&one) = 1;
        BestEffort(edit->SetValueByName(L"VertexWeights", &one));
    }
    DestroyWindow(window_);
}

void CAssignWeightsDialog::OnDestroy() noexcept
{
    // A drag holds the mesh lock and an open undo group; ending it first releases the lock and
    // closes the group.
    if (drag_.active)
        EndDrag();
    if (host_ && cookie_)
        host_->StopListening(cookie_);
    cookie_ = 0;
    WriteSettings();
    // The sink goes before the redraw. `window_` is still set here, so OnRender would otherwise
    // draw the highlights once more.
    renderSink_.reset();
    Redraw();
    HWND main = nullptr;
    // Posted, so the host acts on it after this handler has returned. By then the handle may no
    // longer name a window and serves to identify the dialog.
    if (host_ && closedMessage_ && SUCCEEDED(host_->GetWindow(&main)) && main)
        PostMessageW(main, closedMessage_, reinterpret_cast<WPARAM>(window_), 0);
}

// ---- Lists ----

void CAssignWeightsDialog::FillBoneList() noexcept
{
    HWND combo = GetDlgItem(window_, IDC_AW_BONE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SendMessageW(combo, CB_SETITEMDATA, SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(L"<none>")), 0);
    ComPtr<ISkeleton> skeleton;
    if (host_ && SUCCEEDED(host_->GetSkeleton(skeleton.put())) && skeleton)
        for (int id = 1; id < 256; ++id) {
            ComPtr<IBone> bone;
            if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
                continue;
            // The ID is attached at the index the combo box returns, so the pairing holds wherever
            // the entry was inserted.
            const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(ObjectName(bone.Get()).c_str()));
            if (at >= 0)
                SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(id));
        }
    ComPtr<IBone> selected;
    BYTE id = 0;
    if (host_ && SUCCEEDED(host_->GetSelBone(selected.put())) && selected)
        BestEffort(selected->get_ID(&id));
    ChooseBone(id);
}

// An ID that is not in the list clears the selection, after which ChosenBone reports 0.
// CB_SETCURSEL sends no CBN_SELCHANGE, so a selection coming from the host is not sent back to it.
void CAssignWeightsDialog::ChooseBone(BYTE id) noexcept
{
    HWND combo = GetDlgItem(window_, IDC_AW_BONE);
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (BYTE(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)) == id) {
            SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
            return;
        }
    SendMessageW(combo, CB_SETCURSEL, WPARAM(-1), 0);
}

// Merges duplicate influences if there are any, then records the weights as the base for later
// changes. It does nothing during a drag, which holds its own mesh lock and passes the present
// snapshot on with each move.
void CAssignWeightsDialog::RebuildSnapshot() noexcept
{
    const ComPtr<IMesh> mesh = DefaultMesh();
    if (!mesh || !host_ || drag_.active)
        return;
    bool duplicates = false;
    {
        CMeshLock lock(mesh.Get());
        for (LONG v = 0; v < lock.vertexCount && !duplicates; ++v) {
            // This pass works on copies and stops at the first hit, so a mesh without duplicates
            // gets no undo step and no dirty mark.
            tagVornVertex copy = lock.vertices[v];
            duplicates = MergeDuplicateSlots(copy);
        }
    }
    if (duplicates) {
        // A bone twice in one vertex is merged as a step of its own, which
        // Undo takes back and which marks the character changed.
        host_->BeginUndoGroup(L"Merge Duplicate Influences");
        // The undo unit is made before the lock and the merge, so that it can record the vertices
        // as they were. The change event waits until the inner block has released the lock.
        mesh->CreateMeshUndoUnitEx(2, 0, 5, L"Merge Duplicate Influences");
        {
            CMeshLock lock(mesh.Get());
            for (LONG v = 0; v < lock.vertexCount; ++v)
                MergeDuplicateSlots(lock.vertices[v]);
        }
        mesh->FireChangeEvent();
        host_->EndUndoGroup(1);
        host_->SetDirty(1);
    }
    CMeshLock lock(mesh.Get());
    try {
        snapshot_ = TakeWeightSnapshot(lock.vertices, lock.vertexCount);
    } catch (...) {
        // An empty snapshot replaces a failed one, so the weights of an earlier mesh state do not
        // linger.
        snapshot_.clear();
    }
}

// Fills the list and `influences_` together, with the present thresholds and snapshot. Without a
// mesh or a skeleton both stay empty.
void CAssignWeightsDialog::RebuildStatistics() noexcept
{
    if (initialising_ || !window_)
        return;
    // Read before the list is cleared, because the answer comes from the list's own selection;
    // SelectStatistic restores it at the end.
    const BYTE subset = SubsetBone();
    HWND list = GetDlgItem(window_, IDC_AW_STATISTICS);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    influences_.clear();
    const ComPtr<IMesh> mesh = DefaultMesh();
    ComPtr<ISkeleton> skeleton;
    if (!mesh || !host_ || FAILED(host_->GetSkeleton(skeleton.put())) || !skeleton)
        return;
    try {
        CMeshLock lock(mesh.Get());
        // The boxes are read directly because Bounds gives its initial state when the window is
        // collapsed.
        WeightBounds bounds;
        bounds.useMore = Checked(IDC_AW_MORE);
        bounds.more = TextToFloat(FieldText(window_, IDC_AW_MORE_EDIT).c_str());
        bounds.useLess = Checked(IDC_AW_LESS);
        bounds.less = TextToFloat(FieldText(window_, IDC_AW_LESS_EDIT).c_str());
        for (const BoneInfluence& influence : CountInfluences(lock.vertices, lock.vertexCount, snapshot_, bounds)) {
            ComPtr<IBone> bone;
            // A vertex can still name a bone the skeleton no longer has; such an entry is left
            // out. ID 0, the unassigned vertices, needs no lookup and is kept.
            if (influence.bone && (FAILED(skeleton->GetBoneByID(influence.bone, bone.put())) || !bone))
                continue;
            influences_.push_back(influence);
            // The list is owner-drawn and holds no strings, so the value passed as text is stored
            // as item data. SubsetBone, SelectStatistic and DrawStatistic read the bone ID back
            // from there.
            SendMessageW(list, LB_ADDSTRING, 0, LPARAM(influence.bone));
        }
    } catch (...) {
        influences_.clear();
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
    }
    SelectStatistic(subset);
    // Posted rather than called, so the view is redrawn after the running command has finished.
    PostMessageW(window_, kMsgAssignRedraw, 0, 0);
}

// A disabled list gets no selection, since subset mode is then off. If the bone is absent, the
// selection is left as it is.
void CAssignWeightsDialog::SelectStatistic(BYTE bone) noexcept
{
    HWND list = GetDlgItem(window_, IDC_AW_STATISTICS);
    if (!IsWindowEnabled(list))
        return;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (BYTE(SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0)) == bone) {
            SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
            return;
        }
}

// Draws one row as name, vertex count and average weight, with "*" for the average when the
// weights vary. The entry is looked up by bone ID, not by row, and the name is fetched anew at
// each drawing.
void CAssignWeightsDialog::DrawStatistic(const DRAWITEMSTRUCT& item) noexcept
{
    // An empty list with the focus asks for item -1, which has no bone behind it.
    if (item.itemID == UINT(-1))
        return;
    const BYTE id = BYTE(item.itemData);
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool enabled = IsWindowEnabled(item.hwndItem) != FALSE;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    std::wstring text = L"<unassigned>";
    if (id) {
        const auto found = std::find_if(influences_.begin(), influences_.end(),
                                        [&](const BoneInfluence& influence) { return influence.bone == id; });
        ComPtr<ISkeleton> skeleton;
        ComPtr<IBone> bone;
        if (host_ && SUCCEEDED(host_->GetSkeleton(skeleton.put())) && skeleton)
            BestEffort(skeleton->GetBoneByID(id, bone.put()));
        const std::wstring name = ObjectName(bone.Get());
        char average[32] = "*";
        if (found != influences_.end() && !found->varies)
            FormatFloatShort(average, found->average, 4, true, true);
        // Names come to at most 63 characters and the average to 31, so with the count and
        // brackets the line fits in 160.
        wchar_t line[160];
        swprintf(line, 160, L"%ls (%ld) (%hs)", name.c_str(), long(found != influences_.end() ? found->count : 0),
                 average);
        text = line;
    }
    RECT place = item.rcItem;
    place.left += 20;
    DrawTextW(item.hDC, text.c_str(), -1, &place, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(item.hDC, &item.rcItem);
}

// ---- Weight display ----

void CAssignWeightsDialog::ShowWeight(float weight, bool writeText) noexcept
{
    if (writeText) {
        // SetDlgItemTextA sends EN_CHANGE before it returns. The flag makes OnCommand ignore it;
        // without it the rounded text would be parsed and shown as a new weight.
        writingText_ = true;
        SetDlgItemTextA(window_, IDC_AW_WEIGHT, Formatted(weight, 4).c_str());
        writingText_ = false;
    }
    gradient_.SetPosition(weight, true);
    colorBox_.SetValue(LONG(colors_.ColorOf(weight) & 0xFFFFFF), true);
}

// Shows the average weight of the highlighted vertices, or 0 without a mesh. The mesh is locked
// again here because Highlighted has already released its own lock.
void CAssignWeightsDialog::UpdateWeightDisplay() noexcept
{
    const std::vector<USHORT> highlighted = Highlighted();
    float weight = 0;
    const ComPtr<IMesh> mesh = DefaultMesh();
    if (mesh) {
        CMeshLock lock(mesh.Get());
        if (lock.Locked())
            weight = AverageTargetWeight(lock.vertices, highlighted, Target());
    }
    // The position is in hundredths and loses its fraction: a weight of 0.255 sets 25.
    SendDlgItemMessageW(window_, IDC_AW_UPDOWN, UDM_SETPOS32, 0, LPARAM(weight / 0.01f));
    ShowWeight(weight, true);
}

void CAssignWeightsDialog::SetAdvanced(bool advanced) noexcept
{
    advanced_ = advanced;
    const SIZE size = advanced ? full_ : collapsed_;
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SubsetMode depends on `advanced_`, so changing the size also changes which vertices are
    // targeted.
    ApplySubsetMode();
}

// The statistics list follows the tick alone, while the channel list is disabled only when subset
// mode is in force, as the chosen bone then takes the place of the channel. Afterwards the list,
// the weight display and the view are refreshed for the new target.
void CAssignWeightsDialog::ApplySubsetMode() noexcept
{
    const bool subset = Checked(IDC_AW_INFLUENCED_BY);
    EnableWindow(GetDlgItem(window_, IDC_AW_STATISTICS), subset);
    const bool channelList = !(advanced_ && subset);
    EnableWindow(GetDlgItem(window_, IDC_AW_CHANNEL), channelList);
    SetDlgItemTextW(window_, IDC_AW_EXPLAIN, channelList ? kChannelMode : kSubsetMode);
    if (initialising_)
        return;
    RebuildStatistics();
    // Turning subset mode on, or resizing with it on, selects the first row instead of the row
    // RebuildStatistics restored.
    if (subset)
        SendDlgItemMessageW(window_, IDC_AW_STATISTICS, LB_SETCURSEL, 0, 0);
    UpdateWeightDisplay();
    Redraw();
}

void CAssignWeightsDialog::EnableThresholds() noexcept
{
    const bool less = Checked(IDC_AW_LESS), more = Checked(IDC_AW_MORE);
    EnableWindow(GetDlgItem(window_, IDC_AW_LESS_EDIT), less);
    EnableWindow(GetDlgItem(window_, IDC_AW_SET_LESS), less);
    EnableWindow(GetDlgItem(window_, IDC_AW_MORE_EDIT), more);
    EnableWindow(GetDlgItem(window_, IDC_AW_SET_MORE), more);
}

// ---- Changes ----

void CAssignWeightsDialog::Assign(int what, const wchar_t* undoText, const wchar_t* caption) noexcept
{
    // Read once, before the mesh changes, because rebuilding the statistics further down clears
    // the list it is read from.
    const WeightTarget target = Target();
    // A weight alone needs to know which channel to write. With a bone as well, `what` is kPutBone
    // | kSetWeight, so the test fails and "<any>" is allowed.
    if (what == kSetWeight && !target.subset && target.channel == kAnyChannel) {
        Message(kAnyChannelWeight, caption);
        return;
    }
    const ComPtr<IMesh> mesh = DefaultMesh();
    LONG selected = 0;
    // Returning before the undo group is opened keeps an empty step out of the undo list.
    if (!host_ || !mesh || FAILED(mesh->GetSelVertexCount(&selected)) || selected < 1)
        return;
    WeightAssignment assignment;
    assignment.target = target;
    assignment.bone = ChosenBone();
    assignment.weight = TextToFloat(FieldText(window_, IDC_AW_WEIGHT).c_str());
    assignment.what = what;
    assignment.adjustOthers = Checked(IDC_AW_ADJUST);
    std::vector<USHORT> skipped;
    host_->BeginUndoGroup(undoText);
    mesh->CreateMeshUndoUnitEx(2, 0, 5, undoText);
    // A failure is swallowed here so that the undo group opened above is still closed below.
    try {
        CMeshLock lock(mesh.Get());
        skipped = AssignWeights(lock.vertices, lock.vertexCount, snapshot_, assignment);
    } catch (...) {
    }
    mesh->FireChangeEvent();
    host_->EndUndoGroup(1);
    Redraw();
    // The new weights become the base for the next change, and the statistics are counted from
    // them.
    RebuildSnapshot();
    RebuildStatistics();
    SelectStatistic(target.subset ? target.subsetBone : assignment.bone);
    // Shown last, when the lock is released and the undo group closed, because a message box
    // handles other messages while it is open.
    if (!skipped.empty())
        Message(kFourBones, caption);
    PostMessageW(window_, kMsgAssignRedraw, 0, 0);
}

// Fixes target and settings for the whole drag, so that later moves work on the same vertices.
// `active` means a drag is running; `open` means it also holds an undo group and changes the mesh.
void CAssignWeightsDialog::BeginDrag() noexcept
{
    const ComPtr<IMesh> mesh = DefaultMesh();
    LONG selected = 0;
    if (!host_ || !mesh || FAILED(mesh->GetSelVertexCount(&selected)) || selected < 1)
        return;
    drag_.target = Target();
    drag_.adjust = Checked(IDC_AW_ADJUST);
    // With "<any>" and no subset there is no channel to write, so the drag moves the displayed
    // weight and leaves the mesh alone.
    if (drag_.target.subset || drag_.target.channel != kAnyChannel) {
        host_->BeginUndoGroup(L"Change Vertex Weights");
        mesh->CreateMeshUndoUnitEx(2, 0, 5, L"");
        drag_.mesh = mesh;
        try {
            // Held until EndDrag, so code that runs during the drag must not take a second lock on
            // the mesh; OnRender and RebuildSnapshot avoid it.
            drag_.lock = std::make_unique<CMeshLock>(mesh.Get());
            drag_.highlighted = HighlightedVertices(drag_.lock->vertices, drag_.lock->vertexCount, drag_.target);
            drag_.start = TakeWeightSnapshot(drag_.lock->vertices, drag_.lock->vertexCount);
        } catch (...) {
            // After a failure the drag is still marked open, with no vertices to change, so that
            // EndDrag closes the undo group.
            drag_.highlighted.clear();
            drag_.start.clear();
        }
        drag_.open = true;
    }
    drag_.active = true;
}

// Updates text and colour box for the bar's position and, if the drag is open, applies the weight
// to the locked vertices.
void CAssignWeightsDialog::MoveDrag() noexcept
{
    if (!drag_.active)
        return;
    const float x = gradient_.GetPosition();
    writingText_ = true;
    SetDlgItemTextA(window_, IDC_AW_WEIGHT, Formatted(x, 4).c_str());
    writingText_ = false;
    colorBox_.SetValue(LONG(colors_.ColorOf(x) & 0xFFFFFF), true);
    if (!drag_.open || !drag_.lock || !drag_.lock->Locked())
        return;
    try {
        // Each move passes the weights from the start of the drag, so that steps need not build on
        // one another's rounding.
        ApplyDraggedWeight(drag_.lock->vertices, drag_.lock->vertexCount, drag_.start, snapshot_, drag_.highlighted,
                           drag_.target, x, drag_.adjust);
    } catch (...) {
    }
    Redraw();
}

// Does nothing without a running drag, so OnDestroy and a late message may both lead here.
void CAssignWeightsDialog::EndDrag() noexcept
{
    if (!drag_.active)
        return;
    if (drag_.open) {
        // The lock must go before the change event, whose handlers may want the mesh. `active` is
        // still set at that moment, so a RebuildSnapshot called from such a handler returns and
        // `snapshot_` stays as it was before the drag.
        drag_.lock.reset();
        if (drag_.mesh)
            drag_.mesh->FireChangeEvent();
        drag_.mesh = nullptr;
        drag_.highlighted.clear();
        drag_.start.clear();
        host_->EndUndoGroup(1);
        drag_.open = false;
        drag_.active = false;
        RebuildStatistics();
        // The target read at the start is used, since the controls may have changed with the
        // rebuilt list.
        SelectStatistic(drag_.target.subsetBone);
    }
    drag_.active = false;
    Redraw();
}

// With `highlighted` true, takes the highlighted vertices out of the selection; with false, leaves
// just those selected. Hidden vertices are not selected again.
void CAssignWeightsDialog::Deselect(bool highlighted) noexcept
{
    const ComPtr<IMesh> mesh = DefaultMesh();
    if (!mesh)
        return;
    // Collected before SelectAll changes the selection that the highlighting depends on.
    const std::vector<USHORT> lit = Highlighted();
    mesh->CreateMeshUndoUnitEx(4, 0, 21, L"Deselect Unhighlighted Vertices");
    if (!highlighted)
        mesh->SelectAll(0, 16);
    {
        CMeshLock lock(mesh.Get());
        for (USHORT v : lit) {
            // The mesh was unlocked since the list was made, so indices are checked against the
            // present count.
            if (LONG(v) >= lock.vertexCount)
                continue;
            USHORT& flags = lock.vertices[v].flags;
            if (highlighted)
                flags = USHORT(flags & ~kElementSelected);
            else if (!(flags & kElementHidden))
                flags = USHORT(flags | kElementSelected);
        }
    }
    mesh->FireChangeEvent();
    RebuildStatistics();
    Redraw();
}

// ---- Messages ----

void CAssignWeightsDialog::OnCommand(int id, int code) noexcept
{
    switch (id) {
    case IDC_AW_SET_BONE:
        Assign(kPutBone, L"Reassign Influences", L"Assign Bone");
        break;
    case IDC_AW_SET_WEIGHT:
        Assign(kSetWeight, L"Assign Vertex Weights", L"Set Weight");
        break;
    case IDC_AW_SET_BOTH:
        Assign(kPutBone | kSetWeight, L"Assign Influences + Weights", L"Assign Bone + Weight");
        break;
    case IDC_AW_WEIGHT:
        // Reacts to typing alone; text written by ShowWeight or MoveDrag is filtered out by
        // `writingText_`.
        if (code == EN_CHANGE && !writingText_) {
            const float x = TextToFloat(FieldText(window_, IDC_AW_WEIGHT).c_str());
            SendDlgItemMessageW(window_, IDC_AW_UPDOWN, UDM_SETPOS32, 0, LPARAM(x / 0.01f));
            ShowWeight(x, false);
        }
        break;
    case IDC_AW_CHANNEL:
        if (code == CBN_SELCHANGE)
            Redraw();
        break;
    case IDC_AW_BONE:
        if (code == CBN_SELCHANGE && host_) {
            ComPtr<ISkeleton> skeleton;
            ComPtr<IBone> bone;
            const BYTE chosen = ChosenBone();
            if (chosen && SUCCEEDED(host_->GetSkeleton(skeleton.put())) && skeleton)
                BestEffort(skeleton->GetBoneByID(chosen, bone.put()));
            host_->SetSelBone(bone.Get(), 0);
        }
        break;
    case IDC_AW_STATISTICS:
        if (code == LBN_SELCHANGE) {
            UpdateWeightDisplay();
            InvalidateRect(GetDlgItem(window_, IDC_AW_UPDOWN), nullptr, TRUE);
            PostMessageW(window_, kMsgAssignRedraw, 0, 0);
        }
        break;
    case IDC_AW_SHOW_HIGHLIGHTS:
        Redraw();
        break;
    case IDC_AW_MORE:
    case IDC_AW_LESS:
        EnableThresholds();
        UpdateWeightDisplay();
        RebuildStatistics();
        break;
    // Typing in a threshold field triggers nothing by itself; these buttons put the new number
    // into effect.
    case IDC_AW_SET_MORE:
    case IDC_AW_SET_LESS:
        UpdateWeightDisplay();
        RebuildStatistics();
        break;
    case IDC_AW_INFLUENCED_BY:
        ApplySubsetMode();
        break;
    case IDC_AW_ADVANCED:
        SetAdvanced(!advanced_);
        Redraw();
        break;
    case IDC_AW_DESELECT_HIGHLIGHTED:
        Deselect(true);
        break;
    case IDC_AW_DESELECT_UNHIGHLIGHTED:
        Deselect(false);
        break;
    case IDCANCEL:
        OnClose();
        break;
    default:
        break;
    }
}

// Returns true when the message is dealt with, with the reply in `result`, and false to leave it
// to the default handling.
bool CAssignWeightsDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return true;
    case WM_VSCROLL:
        if (HWND(lParam) == GetDlgItem(window_, IDC_AW_UPDOWN)) {
            // Position 37 gives a weight of 0.37. The text is then selected, so that typing
            // replaces it.
            const float x = float(SendMessageW(HWND(lParam), UDM_GETPOS32, 0, 0)) * 0.01f;
            ShowWeight(x, true);
            SendDlgItemMessageW(window_, IDC_AW_WEIGHT, EM_SETSEL, 0, -1);
            return true;
        }
        return false;
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kRowHeight;
        result = TRUE;
        return true;
    case WM_DRAWITEM:
        if (wParam == IDC_AW_STATISTICS) {
            DrawStatistic(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            result = TRUE;
            return true;
        }
        return false;
    case views::kGradientDragBegan:
        BeginDrag();
        return true;
    case views::kGradientDragMoved:
        MoveDrag();
        return true;
    case views::kGradientDragEnded:
        EndDrag();
        return true;
    case kMsgAssignRedraw:
        Redraw();
        return true;
    case kMsgRebuildLists:
        FillBoneList();
        RebuildStatistics();
        return true;
    case WM_CLOSE:
        OnClose();
        return true;
    case WM_DESTROY:
        OnDestroy();
        // False although OnDestroy has run, so that the default handling of WM_DESTROY still takes
        // place.
        return false;
    default:
        return false;
    }
}

// ---- Events ----

HRESULT CAssignWeightsDialog::OnRefresh(tagVornEvent* event) noexcept
{
    if (!event || !window_)
        return S_OK;
    IUserObject* object = event->obj;
    if (object && (object->IsRoot() == S_OK || Derives(object, kClassSkeleton))) {
        FillBoneList();
        RebuildSnapshot();
        RebuildStatistics();
    } else if (Derives(object, kClassMesh)) {
        RebuildSnapshot();
        RebuildStatistics();
    }
    return S_OK;
}

// Posting puts the refill off until the event call has returned, when the new bone can be looked
// up by its ID.
HRESULT CAssignWeightsDialog::OnConstructor(tagVornEvent* event) noexcept
{
    if (event && window_ && Derives(event->obj, kClassBone))
        PostMessageW(window_, kMsgRebuildLists, 0, 0);
    return S_OK;
}

HRESULT CAssignWeightsDialog::OnRemove(tagVornEvent* event) noexcept
{
    // The lists name bones by ID; they are filled again once the bone is gone.
    if (event && window_ && Derives(event->obj, kClassBone))
        PostMessageW(window_, kMsgRebuildLists, 0, 0);
    return S_OK;
}

HRESULT CAssignWeightsDialog::OnProperty(tagVornEvent* event) noexcept
{
    // A bone's name may have changed: its entry is made again.
    if (event && window_ && Derives(event->obj, kClassBone))
        PostMessageW(window_, kMsgRebuildLists, 0, 0);
    return S_OK;
}

HRESULT CAssignWeightsDialog::OnSelChange(tagVornEvent* event) noexcept
{
    if (!event || !window_)
        return S_OK;
    if (Derives(event->obj, kClassBone)) {
        ComPtr<IBone> bone;
        BYTE id = 0;
        if (SUCCEEDED(event->obj->QueryInterface(IID_PPV_ARGS(bone.put()))))
            BestEffort(bone->get_ID(&id));
        ChooseBone(id);
    } else if (Derives(event->obj, kClassSkeleton)) {
        SendDlgItemMessageW(window_, IDC_AW_BONE, CB_SETCURSEL, 0, 0);
    }
    return S_OK;
}

// Called by the view while it draws a pane. Exceptions stop here, since the method is noexcept and
// its caller expects an HRESULT.
STDMETHODIMP CAssignWeightsDialog::OnRender(SHORT pane, SHORT) noexcept
{
    if (!window_ || !view_ || !Checked(IDC_AW_SHOW_HIGHLIGHTS))
        return S_OK;
    const ComPtr<IMesh> mesh = DefaultMesh();
    if (!mesh)
        return S_OK;
    try {
        ULONG color = 0;
        // During an open drag the stored list is used, because Highlighted would lock the mesh a
        // second time; the colour then follows the gradient bar.
        std::vector<USHORT> highlighted = drag_.open ? drag_.highlighted : Highlighted(&color);
        if (drag_.open)
            color = colors_.ColorOf(gradient_.GetPosition());
        if (highlighted.empty())
            return S_OK;
        float size = 1;
        BestEffort(view_->get_VertexSize(&size));
        ULONG flags = 0;
        BestEffort(view_->GetDisplayFlags(pane, 4, &flags));
        CMat4 identity;
        view_->SetRenderState(1, 0);
        // Highlights are drawn at twice the view's vertex size, so they stand out around the
        // ordinary points; if the size cannot be read, 1 is taken and they are drawn at 2.
        view_->RenderVertices(pane, mesh.Get(), highlighted.data(), LONG(highlighted.size()), &identity, 0, color,
                              2 * size, flags | 0x70000200);
        view_->SetRenderState(1, 1);
    } catch (...) {
    }
    return S_OK;
}

// Returns null and leaves `object` untouched if the dialog or its window cannot be made. On
// success `object` shares ownership with the caller.
HWND OpenAssignWeightsDialog(HWND owner, IEditCharacter* host, ICharacterView* view, UINT closedMessage,
                             ComPtr<IUnknown>& object) noexcept
{
    ComPtr<CAssignWeightsDialog> dialog;
    if (FAILED(CAssignWeightsDialog::Create(dialog.put())))
        return nullptr;
    dialog->Initialize(host, view);
    HWND window = dialog->CreateModeless(owner, closedMessage);
    // The class has more than one COM interface as a base, so the cast names the one through which
    // IUnknown is reached.
    if (window)
        object = ComPtr<IUnknown>(static_cast<IKinovaneEvents*>(dialog.Get()));
    return window;
}

} // namespace kinovane
