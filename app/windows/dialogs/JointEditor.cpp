// The Joint Editor. The fields and the pickers hold the pitch and yaw being
// edited; the loaded record holds what the bone had (or what was last
// applied), so that the preview and Apply take roll and slide from the bone
// and only the shown values from the fields.
#include "dialogs/JointEditor.h"

#include "ClipboardBlocks.h"
#include "ModalWindow.h"
#include "RegistryKey.h"
#include "SettingsKey.h"
#include "SinkAdvise.h"
#include "TextToFloat.h"
#include "ToolHelpers.h"
#include "com/BestEffort.h"
#include "math/Math3d.h"
#include "mesh/MeshCore.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <string>

namespace kinovane {

namespace {

// Edits the pitch and yaw limits of one bone's joint in a dialog and draws them as shapes in the
// host's view. A bone is read into a record, shown through check boxes, angle pickers and text
// fields, and written back as one undo group by Apply. Changes start a short timer whose tick
// rebuilds the meshes and asks for a redraw, during which the view calls back to draw them. Events
// from the host reload the fields or move the editor to another bone. Three members keep these
// paths apart: loading_ marks changes made by the code itself, dirty_ marks edits not yet applied,
// and applying_ mutes the events raised by its own writes.
constexpr UINT_PTR kPreviewTimer = 1;
constexpr UINT kPreviewDelay = 15; // ms: a burst of edits rebuilds the preview once
// Without the terminator; buffers are declared one character longer.
constexpr int kNameLimit = 63;
constexpr const char* kApplySetting = "JointApplySelChange";
// Together 56: the part of the joint type that has no check box here and that Apply must carry
// over.
constexpr ULONG kSlideBits = 8 | 16 | 32; // X, Y, Z

// Gives an empty string for a null object or a name that cannot be read, so callers need no check
// of their own.
std::wstring NameText(IUserObject* object)
{
    wchar_t name[kNameLimit + 1] = {};
    if (!object || FAILED(object->GetName(name, kNameLimit + 1)))
        return {};
    return name;
}

// The bone an event is about: the bone itself or the bone of its joint.
ComPtr<IBone> BoneOfEvent(IUserObject* object)
{
    ComPtr<IBone> bone;
    if (!object)
        return bone;
    // A joint is a child of its bone, so its parent is the answer. An object that is neither joint
    // nor bone leaves the result null.
    if (object->DerivesFromID(kClassJoint) == S_OK) {
        ComPtr<IUserObject> parent;
        if (SUCCEEDED(object->GetParent(parent.put())) && parent)
            BestEffort(parent.As(&bone));
    } else if (object->DerivesFromID(kClassBone) == S_OK) {
        BestEffort(object->QueryInterface(IID_PPV_ARGS(bone.put())));
    }
    return bone;
}

// Accepts null and then returns null, which lets callers pass the result of a failed lookup
// straight in.
ComPtr<IUserObject> AsObject(IUnknown* unknown)
{
    ComPtr<IUserObject> object;
    if (unknown)
        BestEffort(unknown->QueryInterface(IID_PPV_ARGS(object.put())));
    return object;
}

// The object must not be null. The value starts at 0, which is what a property gives when the call
// writes nothing.
float FloatOf(IUserObject* object, const wchar_t* name)
{
    float value = 0;
    BestEffort(object->GetValueFloatByName(name, &value));
    return value;
}

// Takes a double because it holds both a 32-bit integer and a float exactly. Any type other than
// VT_I4 is written as a float, so the type passed should be VT_I4 or VT_R4. The variant owns no
// memory and needs no clearing.
HRESULT SetNumber(IUserObject* object, const wchar_t* name, VARTYPE type, double value)
{
    VARIANT number;
    VariantInit(&number);
    V_VT(&number) = type;
    if (type == VT_I4)
        V_I4(&number) = LONG(value);
    else
        V_R4(&number) = float(value);
    return object->SetValueByName(name, &number);
}

// The rotation bits and the pitch and yaw values, as the editor writes them
// to a bone or a preset.
HRESULT WriteShownValues(IUserObject* object, const JointDataRecord& record)
{
    HRESULT hr = SetNumber(object, L"JointType", VT_I4, double(record.jointType));
    const struct {
        const wchar_t* name;
        float value;
    } values[] = {{L"PitchStart", record.pitchStart},
                  {L"PitchSweep", record.pitchSweep},
                  {L"YawStart", record.yawStart},
                  {L"YawSweep", record.yawSweep}};
    // Each value is written even after one has failed, while hr keeps the first failure. If
    // PitchStart fails, PitchSweep and the yaw values are still set and the result stays that of
    // PitchStart.
    for (const auto& entry : values)
        if (const HRESULT set = SetNumber(object, entry.name, VT_R4, entry.value); SUCCEEDED(hr))
            hr = set;
    return hr;
}

} // namespace

UINT JointDataFormat() noexcept
{
    // Registered on first use and kept. Windows gives the same number for the same name to each
    // program in the session, so two running instances can exchange joints.
    static const UINT format = RegisterClipboardFormatW(L"JointData");
    return format;
}

HRESULT CJointEditor::Create(CJointEditor** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CJointEditor();
    if (!*out)
        return E_OUTOFMEMORY;
    // The caller receives the reference and has to release it.
    NewReference(*out);
    return S_OK;
}

CJointEditor::CJointEditor()
{
    // The meshes live as long as the editor and are only emptied between bones and windows. One
    // that could not be created stays null, and RebuildPreview then does nothing.
    for (ComPtr<IMesh>& mesh : meshes_)
        BestEffort(CMesh::Create(mesh.put()));
}

CJointEditor::~CJointEditor() = default;

HWND CJointEditor::Open(IEditCharacter* host, IBone* bone, HWND owner) noexcept
{
    // There is one window per editor: a second call moves it to the given bone and ignores the
    // host and owner passed.
    if (window_) {
        SetBone(bone);
        return window_;
    }
    // Host and bone ID have to be in place before the dialog is created, because OnDialogInit
    // reads both. The ID 0 stands for no bone.
    host_ = ComPtr<IEditCharacter>(host);
    pendingBone_ = 0;
    if (bone)
        BestEffort(bone->get_ID(&pendingBone_));
    HWND window = uikit::CreateHeldDialog(this, IDD_JOINT_EDITOR, owner);
    if (window)
        ShowWindow(window, SW_SHOWNORMAL);
    else
        host_ = nullptr;
    return window;
}

bool CJointEditor::Checked(int id) const noexcept
{
    return IsDlgButtonChecked(window_, id) == BST_CHECKED;
}

// Setting the text of an edit control sends EN_CHANGE before the call returns, and loading_ keeps
// OnCommand from taking that for typing. It is a counter because LoadFields raises it as well: it
// goes from 1 to 2 and back to 1 here, so the outer load stays protected.
void CJointEditor::SetField(int id, float value) noexcept
{
    char text[64];
    FormatFloat(text, value, 2, true, true);
    ++loading_;
    SetDlgItemTextA(window_, id, text);
    --loading_;
}

float CJointEditor::FieldValue(int id) const noexcept
{
    char text[256] = {};
    GetDlgItemTextA(window_, id, text, 256);
    return TextToFloat(text);
}

// Asks the host's skeleton on each call. The editor keeps an ID and not a bone pointer, so callers
// must expect null once no bone answers to that ID.
ComPtr<IBone> CJointEditor::BoneByID(BYTE id) const noexcept
{
    ComPtr<ISkeleton> skeleton;
    ComPtr<IBone> bone;
    if (id && host_ && SUCCEEDED(host_->GetSkeleton(skeleton.put())) && skeleton)
        BestEffort(skeleton->GetBoneByID(id, bone.put()));
    return bone;
}

INT_PTR CJointEditor::OnDialogInit(HWND window) noexcept
{
    // Set first, since the helpers called below reach the controls through it.
    window_ = window;
    const struct {
        uikit::CAnglePicker* picker;
        int place;
    } pickers[] = {{&pitch_, IDC_JE_PITCH_PICKER}, {&yaw_, IDC_JE_YAW_PICKER}};
    // Each picker fills the client area of a placeholder control and reports its changes to the
    // dialog, where HandleMessage receives them.
    for (const auto& entry : pickers) {
        const HWND place = GetDlgItem(window_, entry.place);
        RECT client{};
        GetClientRect(place, &client);
        entry.picker->Create(place, client);
        entry.picker->SetNotifyWindow(window_);
    }
    if (host_)
        BestEffort(host_->GetViewer(view_.put()));
    FillPresets();
    // With no stored value the member keeps what it has.
    if (CSettingsKey key; key.IsOpen())
        applyOnSelection_ = ReadDword(key.Handle(), kApplySetting).value_or(applyOnSelection_);
    CheckDlgButton(window_, IDC_JE_APPLY_ON_SELECTION, applyOnSelection_ ? BST_CHECKED : BST_UNCHECKED);
    const ComPtr<IBone> bone = BoneByID(pendingBone_);
    const JointDataRecord record = ReadBone(bone.Get());
    // If the bone can no longer be found, the ID becomes 0 and the controls are disabled.
    LoadFields(bone ? pendingBone_ : 0, record);
    // Builds the shapes at once; the timer started by LoadFields will build them again shortly
    // after.
    RebuildPreview();
    // The view and host callbacks are connected after the fields are loaded, so they find a record
    // and a bone ID to work with.
    if (view_)
        renderSink_.reset(new (std::nothrow)
                              CSinkAdvise(view_.Get(), static_cast<IViewRenderSink*>(this), __uuidof(IViewRenderSink)));
    if (host_)
        // Every object: a bone's joint limits live on its joint, whose changes (Undo among them) show here too.
        BestEffort(host_->Listen(esActiveChar, this, eventRefresh | eventProperty | eventSelChange, ULONG(-1),
                                 ltInstance, nullptr, nullptr, &cookie_));
    return TRUE;
}

void CJointEditor::FillPresets() noexcept
{
    const HWND list = GetDlgItem(window_, IDC_JE_PRESETS);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // The list rows hold plain pointers to the presets, and presets_ holds the references that
    // keep those objects alive. The rows are therefore emptied before the references go.
    presets_.clear();
    ComPtr<IUserObject> userInterface, folder;
    if (!host_ || FAILED(host_->GetUserInterface(userInterface.put())) || !userInterface ||
        FAILED(userInterface->GetObjectByPath(L"./Schema/JointPresets", folder.put())) || !folder)
        return;
    ComPtr<IUserObject> preset;
    for (HRESULT hr = folder->GetFirstChild(preset.put()); hr == S_OK && preset;) {
        const std::wstring name = NameText(preset.Get());
        const LRESULT row = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // Uses the row the list returned, which need not be the last one if the list sorts. A
        // negative value is an error and has no row to attach to.
        if (row >= 0)
            SendMessageW(list, CB_SETITEMDATA, WPARAM(row), reinterpret_cast<LPARAM>(preset.Get()));
        presets_.push_back(preset);
        // Fetched into a pointer of its own because the current preset must stay alive while it is
        // asked for its sibling.
        ComPtr<IUserObject> next;
        hr = preset->GetNextSibling(next.put());
        preset = std::move(next);
    }
}

// Also puts the bone's name in the window caption. A null bone gives a default record and leaves
// the caption as it was.
JointDataRecord CJointEditor::ReadBone(IBone* bone) noexcept
{
    JointDataRecord record;
    const ComPtr<IUserObject> object = AsObject(bone);
    if (!object)
        return record;
    const std::wstring caption = L"Joint Editor - " + NameText(object.Get());
    SetWindowTextW(window_, caption.c_str());
    BestEffort(object->GetValueDWORDByName(L"JointType", &record.jointType));
    const struct {
        const wchar_t* name;
        float* field;
    } fields[] = {{L"PitchStart", &record.pitchStart},   {L"PitchSweep", &record.pitchSweep},
                  {L"YawStart", &record.yawStart},       {L"YawSweep", &record.yawSweep},
                  {L"RollStart", &record.rollStart},     {L"RollSweep", &record.rollSweep},
                  {L"SlideStartX", &record.slideStartX}, {L"SlideSweepX", &record.slideSweepX},
                  {L"SlideStartY", &record.slideStartY}, {L"SlideSweepY", &record.slideSweepY},
                  {L"SlideStartZ", &record.slideStartZ}, {L"SlideSweepZ", &record.slideSweepZ}};
    for (const auto& entry : fields)
        *entry.field = FloatOf(object.Get(), entry.name);
    return record;
}

void CJointEditor::LoadFields(BYTE id, const JointDataRecord& record) noexcept
{
    // From here until the matching decrement, the check handlers and field updates do not count as
    // edits.
    ++loading_;
    boneID_ = id;
    for (int control : {IDC_JE_PITCH, IDC_JE_YAW, IDC_JE_ROLL, IDC_JE_PRESETS, IDC_JE_COMMIT})
        EnableWindow(GetDlgItem(window_, control), id != 0);
    // The check boxes come before the pickers because the range of pitch depends on whether yaw is
    // checked. CheckDlgButton sends no click notification, so the two handlers are called by hand
    // to enable the fields and set the limits.
    CheckDlgButton(window_, IDC_JE_PITCH, (record.jointType & kJointPitch) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, IDC_JE_YAW, (record.jointType & kJointYaw) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, IDC_JE_ROLL, (record.jointType & kJointRoll) ? BST_CHECKED : BST_UNCHECKED);
    OnPitchCheck();
    OnYawCheck();
    SetPickerValues(pitch_, record.pitchStart, record.pitchSweep);
    SetPickerValues(yaw_, record.yawStart, record.yawSweep);
    ShowPickerValues(pitch_);
    ShowPickerValues(yaw_);
    // The record becomes the base for the preview and for the roll and slide values that Apply
    // keeps.
    loaded_ = record;
    dirty_ = false;
    // Empties the shapes of the former values so that they are not drawn while the timer is still
    // running.
    for (size_t shape : {size_t(CJoint::kPitchShape), size_t(CJoint::kYawShape)})
        if (meshes_[shape])
            meshes_[shape]->Reset();
    --loading_;
    StartPreviewTimer();
}

void CJointEditor::SetPickerValues(uikit::CAnglePicker& picker, float start, float sweep) noexcept
{
    // The pitch range is a half turn while yaw turns too; a start outside
    // becomes the lowest start, not the nearer one.
    const float highest = (&picker == &pitch_ && Checked(IDC_JE_YAW)) ? 180.0f : 360.0f;
    // Written as a negated range test so that a NaN, for which both comparisons are false, also
    // becomes 0. With yaw checked, a pitch start of 200 becomes 0 and not 180; with yaw off it
    // stays 200.
    if (!(start >= 0 && start <= highest))
        start = 0;
    picker.SetStart(start);
    // The sweep is clamped against the corrected start, so the start has to be settled first.
    picker.SetSweep(picker.ClampSweep(start, sweep));
    if (picker.Handle())
        InvalidateRect(picker.Handle(), nullptr, FALSE);
}

// Tells the pickers apart by address; it must be given pitch_ or yaw_ itself, not a copy.
void CJointEditor::ShowPickerValues(const uikit::CAnglePicker& picker) noexcept
{
    const bool pitch = &picker == &pitch_;
    SetField(pitch ? IDC_JE_PITCH_START : IDC_JE_YAW_START, picker.Start());
    SetField(pitch ? IDC_JE_PITCH_SWEEP : IDC_JE_YAW_SWEEP, picker.Sweep());
}

// Passes the picker's own values through SetPickerValues again, so that a start or sweep allowed
// under 360 is corrected when yaw brings the limit down to 180. The fields are then rewritten to
// agree.
void CJointEditor::ApplyPitchLimits() noexcept
{
    const float limit = Checked(IDC_JE_YAW) ? 180.0f : 360.0f;
    pitch_.SetStartLimits(0, limit);
    pitch_.SetSweepLimits(0, limit);
    SetPickerValues(pitch_, pitch_.Start(), pitch_.Sweep());
    ShowPickerValues(pitch_);
}

void CJointEditor::OnPitchCheck() noexcept
{
    const bool on = Checked(IDC_JE_PITCH);
    for (int id : {IDC_JE_PITCH_START, IDC_JE_PITCH_SWEEP})
        EnableWindow(GetDlgItem(window_, id), on);
    if (pitch_.Handle())
        EnableWindow(pitch_.Handle(), on);
    ApplyPitchLimits();
    StartPreviewTimer();
    // LoadFields calls this handler too, and loading a bone is not an edit.
    if (!loading_)
        dirty_ = true;
}

void CJointEditor::OnYawCheck() noexcept
{
    const bool on = Checked(IDC_JE_YAW);
    for (int id : {IDC_JE_YAW_START, IDC_JE_YAW_SWEEP})
        EnableWindow(GetDlgItem(window_, id), on);
    if (yaw_.Handle()) {
        EnableWindow(yaw_.Handle(), on);
        InvalidateRect(yaw_.Handle(), nullptr, FALSE);
    }
    // The yaw check box decides the range of pitch, so the pitch picker has to be adjusted here as
    // well.
    ApplyPitchLimits();
    StartPreviewTimer();
    if (!loading_)
        dirty_ = true;
}

void CJointEditor::CommitText() noexcept
{
    // Both fields of a picker are read together, and before either is rewritten, so a new start
    // and sweep are judged as a pair.
    SetPickerValues(pitch_, FieldValue(IDC_JE_PITCH_START), FieldValue(IDC_JE_PITCH_SWEEP));
    SetPickerValues(yaw_, FieldValue(IDC_JE_YAW_START), FieldValue(IDC_JE_YAW_SWEEP));
    // The fields show what the limits made of the text: what Apply writes.
    ShowPickerValues(pitch_);
    ShowPickerValues(yaw_);
    StartPreviewTimer();
    dirty_ = true;
}

// Takes in typed text first, so values not yet committed are included. Roll and slide values are
// left as the caller's record had them, and the joint type receives the three shown bits without
// the slide bits.
void CJointEditor::ReadFields(JointDataRecord& record) noexcept
{
    CommitText();
    record.filled = 1;
    record.jointType = (Checked(IDC_JE_PITCH) ? kJointPitch : 0) | (Checked(IDC_JE_YAW) ? kJointYaw : 0) |
                       (Checked(IDC_JE_ROLL) ? kJointRoll : 0);
    record.pitchStart = pitch_.Start();
    record.pitchSweep = pitch_.Sweep();
    record.yawStart = yaw_.Start();
    record.yawSweep = yaw_.Sweep();
}

void CJointEditor::ChoosePreset() noexcept
{
    const HWND list = GetDlgItem(window_, IDC_JE_PRESETS);
    const LRESULT row = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // With nothing selected the row is -1, and CB_ERR stands in for the missing data. A valid
    // pointer is borrowed from presets_.
    const LRESULT data = row < 0 ? CB_ERR : SendMessageW(list, CB_GETITEMDATA, WPARAM(row), 0);
    auto* preset = data == CB_ERR ? nullptr : reinterpret_cast<IUserObject*>(data);
    if (!preset)
        return;
    ULONG type = 0;
    BestEffort(preset->GetValueDWORDByName(L"JointType", &type));
    CheckDlgButton(window_, IDC_JE_PITCH, (type & kJointPitch) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, IDC_JE_YAW, (type & kJointYaw) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, IDC_JE_ROLL, (type & kJointRoll) ? BST_CHECKED : BST_UNCHECKED);
    // Must run before the fields are filled: both handlers rewrite the pitch fields from the
    // picker, which would replace the preset's numbers with the former ones.
    OnPitchCheck();
    OnYawCheck();
    SetField(IDC_JE_PITCH_START, FloatOf(preset, L"PitchStart"));
    SetField(IDC_JE_PITCH_SWEEP, FloatOf(preset, L"PitchSweep"));
    SetField(IDC_JE_YAW_START, FloatOf(preset, L"YawStart"));
    SetField(IDC_JE_YAW_SWEEP, FloatOf(preset, L"YawSweep"));
    // Through the pickers, so that the values meet their limits, and back.
    CommitText();
}

void CJointEditor::Apply() noexcept
{
    // Without pending edits nothing is written and no undo group is opened.
    if (!dirty_ || !host_)
        return;
    JointDataRecord record;
    ReadFields(record);
    // The writes below can come back as events from the host; while this is set, OnRefresh and
    // OnProperty ignore them and do not reload the fields halfway through.
    applying_ = true;
    BestEffort(host_->BeginUndoGroup(L"Edit Joint"));
    if (const ComPtr<IUserObject> bone = AsObject(BoneByID(boneID_).Get())) {
        // The slide bits are not shown here: the bone keeps its own.
        ULONG type = 0;
        // Read from the bone at this moment, not from the loaded record. If it has the slide bits
        // 8 and 32, then 40 is added to the type that is written.
        BestEffort(bone->GetValueDWORDByName(L"JointType", &type));
        JointDataRecord written = record;
        written.jointType |= type & kSlideBits;
        BestEffort(WriteShownValues(bone.Get(), written));
    }
    // Roll and slide stay as the bone had them; the record shows them so.
    const JointDataRecord previous = loaded_;
    // Makes the applied values the new base. ReadFields did not fill in roll and slide, so these
    // are copied back from the previous record; without that the next preview would lose them.
    loaded_ = record;
    loaded_.jointType |= previous.jointType & kSlideBits;
    loaded_.rollStart = previous.rollStart, loaded_.rollSweep = previous.rollSweep;
    loaded_.slideStartX = previous.slideStartX, loaded_.slideSweepX = previous.slideSweepX;
    loaded_.slideStartY = previous.slideStartY, loaded_.slideSweepY = previous.slideSweepY;
    loaded_.slideStartZ = previous.slideStartZ, loaded_.slideSweepZ = previous.slideSweepZ;
    // The group is closed before applying_ is cleared, so events sent on closing are ignored too.
    BestEffort(host_->EndUndoGroup(TRUE));
    applying_ = false;
    dirty_ = false;
}

void CJointEditor::CreatePreset() noexcept
{
    wchar_t name[kNameLimit + 1] = {};
    GetDlgItemTextW(window_, IDC_JE_PRESET_NAME, name, kNameLimit + 1);
    JointDataRecord record;
    ReadFields(record);
    ComPtr<IUserObject> userInterface, folder, made;
    if (!host_ || FAILED(host_->GetUserInterface(userInterface.put())) || !userInterface ||
        FAILED(userInterface->GetObjectByPath(L"./schema/jointpresets", folder.put())) || !folder ||
        FAILED(folder->CreateChildByName(name, L"JointPreset", nullptr, made.put())) || !made)
        return;
    BestEffort(WriteShownValues(made.Get(), record));
    // The list shows the name as the new object reports it, not the text that was typed.
    const std::wstring shown = NameText(made.Get());
    const HWND list = GetDlgItem(window_, IDC_JE_PRESETS);
    const LRESULT row = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    if (row >= 0)
        SendMessageW(list, CB_SETITEMDATA, WPARAM(row), reinterpret_cast<LPARAM>(made.Get()));
    // The move comes last because it empties the local pointer, which the row data above still
    // needs.
    presets_.push_back(std::move(made));
}

void CJointEditor::Copy() noexcept
{
    if (!boneID_)
        return;
    JointDataRecord record;
    ReadFields(record);
    // The block is the record's raw bytes, so a change to the layout of JointDataRecord changes
    // the clipboard format.
    PutClipboardBlock(window_, JointDataFormat(), &record, sizeof record);
}

void CJointEditor::Paste() noexcept
{
    if (!boneID_)
        return;
    std::vector<BYTE> bytes;
    JointDataRecord record;
    // A block shorter than a record (another program's) is refused unread.
    if (!GetClipboardBlock(window_, JointDataFormat(), bytes) || !ReadJointData(bytes.data(), bytes.size(), record))
        return;
    // Fills the fields for the current bone without writing to it. LoadFields clears dirty_, so
    // the flag is set afterwards to let Apply accept the pasted values.
    LoadFields(boneID_, record);
    dirty_ = true;
}

void CJointEditor::SetBone(IBone* bone) noexcept
{
    if (!window_)
        return;
    // Comes first, while the fields and boneID_ still belong to the bone being left.
    if (applyOnSelection_)
        Apply();
    BYTE id = 0;
    if (bone)
        BestEffort(bone->get_ID(&id));
    const JointDataRecord record = ReadBone(bone);
    LoadFields(bone ? id : 0, record);
    // Takes away the preset choice, which belonged to the former bone. CB_SETCURSEL sends no
    // CBN_SELCHANGE, so no preset is applied.
    SendDlgItemMessageW(window_, IDC_JE_PRESETS, CB_SETCURSEL, WPARAM(-1), 0);
}

void CJointEditor::StartPreviewTimer() noexcept
{
    // Setting a timer that is already running restarts it. Edits at 0, 5 and 10 ms lead to one
    // rebuild, no earlier than 25 ms.
    if (window_)
        SetTimer(window_, kPreviewTimer, kPreviewDelay, nullptr);
}

void CJointEditor::RebuildPreview() noexcept
{
    for (const ComPtr<IMesh>& mesh : meshes_)
        if (!mesh)
            return;
    // Starts from the loaded record, so roll and slide are present; only pending edits replace the
    // pitch and yaw values and the three shown bits.
    JointDataRecord record = loaded_;
    if (dirty_) {
        // Without taking the fields' text: only a commit makes typing an edit.
        record.jointType = (record.jointType & ~ULONG(kJointPitch | kJointYaw | kJointRoll)) |
                           (Checked(IDC_JE_PITCH) ? kJointPitch : 0) | (Checked(IDC_JE_YAW) ? kJointYaw : 0) |
                           (Checked(IDC_JE_ROLL) ? kJointRoll : 0);
        record.pitchStart = pitch_.Start(), record.pitchSweep = pitch_.Sweep();
        record.yawStart = yaw_.Start(), record.yawSweep = yaw_.Sweep();
    }
    IMesh* const meshes[CJoint::kShapeCount] = {meshes_[0].Get(), meshes_[1].Get(), meshes_[2].Get(), meshes_[3].Get()};
    BestEffort(BuildJointLimitShapes(LimitValuesOf(record), meshes, outlines_));
    // The redraw leads to OnRender, which draws the meshes just built.
    if (view_)
        BestEffort(view_->Redraw(1));
}

void CJointEditor::OnCommand(int id, int code) noexcept
{
    switch (id) {
    case IDC_JE_PITCH:
        if (code == BN_CLICKED)
            OnPitchCheck();
        break;
    case IDC_JE_YAW:
        if (code == BN_CLICKED)
            OnYawCheck();
        break;
    case IDC_JE_ROLL:
        if (code == BN_CLICKED)
            dirty_ = true;
        break;
    case IDC_JE_PITCH_START:
    case IDC_JE_PITCH_SWEEP:
    case IDC_JE_YAW_START:
    case IDC_JE_YAW_SWEEP:
        // Typing restarts the preview timer but does not reach the pickers; that happens in
        // CommitText.
        if (code == EN_CHANGE && !loading_) {
            dirty_ = true;
            StartPreviewTimer();
        }
        break;
    case IDC_JE_PRESETS:
        if (code == CBN_SELCHANGE)
            ChoosePreset();
        break;
    case IDC_JE_APPLY_ON_SELECTION:
        // Kept in the member for now and stored when the window is destroyed.
        applyOnSelection_ = Checked(IDC_JE_APPLY_ON_SELECTION) ? 1 : 0;
        break;
    case IDOK:
        // Apply reads the controls, so it must run before the window is destroyed.
        Apply();
        DestroyWindow(window_);
        break;
    case IDCANCEL:
        // Pending edits are dropped with the window; changes applied earlier stay on the bone.
        DestroyWindow(window_);
        break;
    case IDC_JE_APPLY:
        Apply();
        break;
    case IDC_JE_COMMIT:
        CommitText();
        break;
    case IDC_JE_COPY:
        Copy();
        break;
    case IDC_JE_PASTE:
        Paste();
        break;
    case IDC_JE_CREATE_PRESET:
        CreatePreset();
        break;
    default:
        break;
    }
}

bool CJointEditor::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return true;
    case uikit::kAnglePickerChanged: {
        // The message carries the handle of the picker that changed. The picker already has the
        // new value, so just its text fields need to follow.
        const HWND from = reinterpret_cast<HWND>(lParam);
        if (from == pitch_.Handle())
            ShowPickerValues(pitch_);
        else if (from == yaw_.Handle())
            ShowPickerValues(yaw_);
        else
            return false;
        StartPreviewTimer();
        dirty_ = true;
        return true;
    }
    case WM_TIMER:
        if (wParam != kPreviewTimer)
            return false;
        // A Windows timer repeats until it is killed; this makes it fire once for each burst of
        // edits.
        KillTimer(window_, kPreviewTimer);
        RebuildPreview();
        return true;
    case WM_CLOSE:
        DestroyWindow(window_);
        return true;
    case WM_DESTROY:
        // Returns false after the cleanup so that the message is still passed on as unhandled.
        OnDestroy();
        return false;
    default:
        return false;
    }
}

void CJointEditor::OnDestroy() noexcept
{
    KillTimer(window_, kPreviewTimer);
    if (CSettingsKey key; key.IsOpen())
        WriteDword(key.Handle(), kApplySetting, applyOnSelection_);
    // A cookie of 0 means that listening was not started, or has already been stopped.
    if (host_ && cookie_)
        BestEffort(host_->StopListening(cookie_));
    cookie_ = 0;
    // Disconnected before the redraw below, so the view draws itself once more without calling the
    // editor and the shapes disappear.
    renderSink_.reset();
    // The preview goes with the window.
    for (const ComPtr<IMesh>& mesh : meshes_)
        if (mesh)
            mesh->Reset();
    if (view_)
        BestEffort(view_->Redraw(1));
    presets_.clear();
}

void CJointEditor::OnDialogGone() noexcept
{
    // Clearing the handle makes the event handlers return early and lets Open create a new window.
    // The view and host are released here, after OnDestroy has used them for the last time.
    window_ = nullptr;
    view_ = nullptr;
    host_ = nullptr;
}

HRESULT CJointEditor::OnRefresh(tagVornEvent* event) noexcept
{
    if (!event || !window_ || applying_)
        return S_OK;
    // The bone, or everything (the root or the skeleton) after Undo or a load.
    IUserObject* object = event->obj;
    // An event without an object passes this test and reloads the fields; one about an unrelated
    // object is ignored.
    if (object && !BoneOfEvent(object) && object->IsRoot() != S_OK && object->DerivesFromID(kClassSkeleton) != S_OK)
        return S_OK;
    // Pending edits give way to what the bone now holds.
    const ComPtr<IBone> bone = BoneByID(boneID_);
    const JointDataRecord record = ReadBone(bone.Get());
    LoadFields(boneID_, record);
    return S_OK;
}

HRESULT CJointEditor::OnProperty(tagVornEvent* event) noexcept
{
    // Unlike OnRefresh, a single changed property does not replace pending edits.
    if (!event || !window_ || applying_ || dirty_ || !boneID_)
        return S_OK;
    const ComPtr<IBone> bone = BoneOfEvent(event->obj);
    BYTE id = 0;
    // Events arrive for every object, so changes to other bones and their joints are dropped here.
    if (!bone || FAILED(bone->get_ID(&id)) || id != boneID_)
        return S_OK;
    const JointDataRecord record = ReadBone(bone.Get());
    LoadFields(boneID_, record);
    return S_OK;
}

HRESULT CJointEditor::OnSelChange(tagVornEvent* event) noexcept
{
    if (!event || !window_)
        return S_OK;
    // Another object chosen leaves the bone; another bone or none (the
    // skeleton's selection emptied) moves the editor.
    if (!event->obj || event->obj->DerivesFromID(kClassJoint) == S_OK)
        return S_OK;
    // Stays null when the skeleton itself is reported, and SetBone then disables the controls.
    // With a bone, SetBone first applies pending edits if that option is on.
    ComPtr<IBone> bone;
    if (event->obj->DerivesFromID(kClassBone) == S_OK)
        BestEffort(event->obj->QueryInterface(IID_PPV_ARGS(bone.put())));
    else if (event->obj->DerivesFromID(kClassSkeleton) != S_OK)
        return S_OK;
    SetBone(bone.Get());
    return S_OK;
}

STDMETHODIMP CJointEditor::OnRender(SHORT pane, SHORT viewDir) noexcept
{
    if (!window_ || !view_)
        return S_OK;
    const ComPtr<IBone> bone = BoneByID(boneID_);
    if (!bone)
        return S_OK;
    // Starting value that is used when the bone has no joint or its matrix cannot be read.
    tagMatrix jointMatrix = CMat4();
    ComPtr<IUserObject> boneObject = AsObject(bone.Get()), jointObject;
    ComPtr<IJoint> joint;
    if (boneObject && SUCCEEDED(boneObject->GetFirstChildByDerivedClassID(kClassJoint, jointObject.put())) &&
        jointObject && SUCCEEDED(jointObject.As(&joint)))
        BestEffort(joint->get_Matrix(&jointMatrix));
    // Taken from the check boxes, not from the loaded record, so the drawing follows a choice that
    // has not been applied yet.
    const ULONG type = (Checked(IDC_JE_PITCH) ? kJointPitch : 0) | (Checked(IDC_JE_YAW) ? kJointYaw : 0) |
                       (Checked(IDC_JE_ROLL) ? kJointRoll : 0);
    IMesh* const meshes[CJoint::kShapeCount] = {meshes_[0].Get(), meshes_[1].Get(), meshes_[2].Get(), meshes_[3].Get()};
    BestEffort(DrawJointShapes({host_.Get(), view_.Get(), pane, viewDir}, bone.Get(), jointMatrix, type, meshes,
                               outlines_, false));
    return S_OK;
}

} // namespace kinovane
