// The Joint Editor over a character with a hip and a knee: what it loads
// from a bone and from a preset (through the pickers' limits), when Apply
// writes and what it leaves, the clipboard round trip between bones, what
// a change of the selected bone does to pending edits, and the preview.
#include "dialogs/JointEditor.h"

#include "CharacterRoot.h"
#include "SkeletonTree.h"
#include "TestHost.h"
#include "WindowCapture.h"
#include "math/Math3d.h"
#include "model/ModelClassIDs.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace kinovane::testing {
namespace {

// The host the editor asks: the skeleton, the user interface (here the
// character's own tree holds the presets) and the undo groups, counted.
class CJointHost final : public CTestHostOf<IEditCharacter> {
public:
    ComPtr<ISkeleton> skeleton;
    ComPtr<IUserObject> userInterface;
    // Counts the groups begun, so a test can tell that one Apply made one undo step. The Apply
    // test sets it back to 0 before each case.
    int groups = 0;
    // Goes up with each begin and down with each end. A value of 0 after an Apply means that every
    // group begun was also closed.
    int open = 0;

    STDMETHODIMP GetSkeleton(ISkeleton** out) noexcept override
    {
        // The temporary copy takes a reference of its own and Detach hands it to the caller, so
        // the member keeps its reference. With no skeleton set the caller gets null and E_FAIL.
        if (!out)
            return E_POINTER;
        *out = ComPtr<ISkeleton>(skeleton).Detach();
        return *out ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetUserInterface(IUserObject** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = ComPtr<IUserObject>(userInterface).Detach();
        return *out ? S_OK : E_FAIL;
    }
    STDMETHODIMP BeginUndoGroup(LPCWSTR) noexcept override
    {
        ++groups, ++open;
        return S_OK;
    }
    STDMETHODIMP EndUndoGroup(LONG) noexcept override
    {
        --open;
        return S_OK;
    }
};

std::string Text(HWND window, int id)
{
    // The zeroed buffer makes a missing control read as an empty string. Text beyond 63 characters
    // is cut.
    char text[64] = {};
    GetDlgItemTextA(window, id, text, 64);
    return text;
}

// The four shown values as "start/range start/range".
std::string Shown(HWND window)
{
    return Text(window, IDC_JE_PITCH_START) + "/" + Text(window, IDC_JE_PITCH_SWEEP) + " " +
           Text(window, IDC_JE_YAW_START) + "/" + Text(window, IDC_JE_YAW_SWEEP);
}

// SendMessage returns after the button has notified the dialog, so the effects of a click can be
// checked on the next line.
void Click(HWND window, int id)
{
    SendMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0);
}

// Clicks instead of setting the state, because CheckDlgButton sends no BN_CLICKED and the editor
// would not notice the change. A box that already has the wanted state is left alone and causes no
// notification.
void SetCheck(HWND window, int id, bool on)
{
    if ((IsDlgButtonChecked(window, id) == BST_CHECKED) != on)
        Click(window, id);
}

// Gives each test a hip (ID 1) with a knee (ID 2) below it, a host, three presets and an editor
// whose window is not open yet. Tests set joints directly on the bones, drive the window with
// control messages and compare the results as short strings.
class JointEditorTest : public CharacterRoot {
protected:
    void SetUp() override
    {
        CharacterRoot::SetUp();
        ASSERT_EQ(character_->GetSkeleton(skeleton_.put()), S_OK);
        hip_ = NewBone(skeleton_.Get(), L"Hip", 1);
        knee_ = NewBone(skeleton_.Get(), L"Knee", 2, hip_.Get());
        host_.Attach(new CJointHost());
        host_->window = owner_.Handle();
        host_->skeleton = skeleton_;
        host_->userInterface = top_;
        // The presets are in the tree before a test opens the window, so that its list can offer
        // them.
        MakePresets();
        ASSERT_EQ(CJointEditor::Create(editor_.put()), S_OK);
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT leaves its window open. It is destroyed while the
        // editor and the host still exist, and their references are dropped afterwards.
        if (editor_ && editor_->Window())
            DestroyWindow(editor_->Window());
        editor_ = nullptr;
        host_ = nullptr;
        hip_ = knee_ = nullptr;
        skeleton_ = nullptr;
    }

    // "./Schema/JointPresets" with "Unrestricted", "Fixed" and a preset
    // whose pitch start lies beyond a half turn.
    void MakePresets()
    {
        // The preset class gets the same five property names that the helpers below read and write
        // on a bone: a type and four angles.
        const ComPtr<IUserClass> folderClass = DefineClassIn(record_, L"JointPresetFolder");
        preset_ = DefineClassIn(record_, L"JointPreset");
        AddPropertyIn(top_.Get(), preset_.Get(), L"JointType", L"Long");
        for (const wchar_t* name : {L"PitchStart", L"PitchSweep", L"YawStart", L"YawSweep"})
            AddPropertyIn(top_.Get(), preset_.Get(), name, L"Float");
        ComPtr<IUserObject> folder;
        ASSERT_EQ(At(L"./Schema")->CreateChild(L"JointPresets", folderClass.Get(), nullptr, folder.put()), S_OK);
        // The type is a set of bits: 1 allows pitch, 2 yaw and 4 roll. So 7 allows all three, 3
        // allows pitch and yaw, and 0 allows none. The values are in the order of the names array
        // in the loop.
        const struct {
            const wchar_t* name;
            LONG type;
            float values[4];
        } presets[] = {
            {L"Unrestricted", 7, {0, 360, 0, 360}}, {L"Fixed", 0, {0, 0, 0, 0}}, {L"Beyond", 3, {270, 40, 10, 100}}};
        for (const auto& p : presets) {
            ComPtr<IUserObject> made;
            ASSERT_EQ(folder->CreateChild(p.name, preset_.Get(), nullptr, made.put()), S_OK);
            SetValue(made.Get(), L"JointType", p.type);
            const wchar_t* names[] = {L"PitchStart", L"PitchSweep", L"YawStart", L"YawSweep"};
            for (int i = 0; i < 4; ++i)
                SetFloat(made.Get(), names[i], p.values[i]);
        }
    }
    // Returns nothing because ASSERT_EQ can be used only in a void function. The variant needs no
    // clearing, as a VT_I4 owns no memory.
    static void SetValue(IUserObject* object, const wchar_t* name, LONG value)
    {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        ASSERT_EQ(object->SetValueByName(name, &v), S_OK) << name;
    }
    static void SetFloat(IUserObject* object, const wchar_t* name, float value)
    {
        VARIANT v;
        V_VT(&v) = VT_R4;
        V_R4(&v) = value;
        ASSERT_EQ(object->SetValueByName(name, &v), S_OK) << name;
    }
    // Joint values are read and written by name through IUserObject, so the bone is asked for that
    // interface. EXPECT stands here since a function with a result cannot use ASSERT.
    static ComPtr<IUserObject> ObjectOf(IBone* bone)
    {
        ComPtr<IUserObject> object;
        EXPECT_EQ(bone->QueryInterface(IID_PPV_ARGS(object.put())), S_OK);
        return object;
    }
    // A bone's joint: type, then pitch and yaw as "start/sweep start/sweep".
    static std::string JointOf(IBone* bone)
    {
        // Reads the bone itself and not the editor's fields, which shows whether something was
        // really written. The %g format drops trailing zeros, so type 9 with a pitch of 10 and 75
        // gives "9: 10/75 0/0".
        const ComPtr<IUserObject> object = ObjectOf(bone);
        DWORD type = 0;
        float v[4] = {};
        object->GetValueDWORDByName(L"JointType", &type);
        const wchar_t* names[] = {L"PitchStart", L"PitchSweep", L"YawStart", L"YawSweep"};
        for (int i = 0; i < 4; ++i)
            object->GetValueFloatByName(names[i], &v[i]);
        char text[96];
        std::snprintf(text, sizeof text, "%lu: %g/%g %g/%g", static_cast<unsigned long>(type), v[0], v[1], v[2], v[3]);
        return text;
    }
    // Writes the five values straight to the bone, without the editor or the host's undo groups.
    // An open editor shows them once it is told through OnProperty or loads the bone again.
    void SetJoint(IBone* bone, LONG type, float pitchStart, float pitchSweep, float yawStart, float yawSweep)
    {
        const ComPtr<IUserObject> object = ObjectOf(bone);
        SetValue(object.Get(), L"JointType", type);
        SetFloat(object.Get(), L"PitchStart", pitchStart);
        SetFloat(object.Get(), L"PitchSweep", pitchSweep);
        SetFloat(object.Get(), L"YawStart", yawStart);
        SetFloat(object.Get(), L"YawSweep", yawSweep);
    }
    // A null window is reported here with the error code but does not end the test. The caller has
    // to check the handle before it uses it.
    HWND Open(IBone* bone)
    {
        const HWND window = editor_->Open(host_.Get(), bone, owner_.Handle());
        EXPECT_NE(window, nullptr) << "error " << GetLastError();
        return window;
    }
    void ChoosePreset(HWND window, const wchar_t* name)
    {
        const HWND list = GetDlgItem(window, IDC_JE_PRESETS);
        // A start index of -1 searches the list from its first row. No match gives CB_ERR, which
        // is negative and fails the check below.
        const LRESULT row = SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name));
        ASSERT_GE(row, 0) << "no preset " << ::testing::PrintToString(std::wstring(name));
        // CB_SETCURSEL does not send CBN_SELCHANGE, so the notification a user's choice would
        // cause is sent by hand afterwards.
        SendMessageW(list, CB_SETCURSEL, WPARAM(row), 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_JE_PRESETS, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }

    CRecordingWindow owner_;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IBone> hip_, knee_;
    ComPtr<CJointHost> host_;
    ComPtr<IUserClass> preset_;
    ComPtr<CJointEditor> editor_;
};

// The cases run in order in one window, each on the state the previous one left. They compare the
// checks, the shown text, the enabled state and the dirty mark.
TEST_F(JointEditorTest, FieldsFollowTheBoneAndPresetsThroughThePickersLimits)
{
    SetJoint(hip_.Get(), 1 | 2, 270, 40, 30, 200);
    const HWND window = Open(hip_.Get());
    ASSERT_TRUE(window);
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Joint Editor - Hip");
    // The bone holds a pitch start of 270 while the field shows 0. Such an adjustment during
    // loading does not count as an edit.
    EXPECT_FALSE(editor_->Dirty());
    // Unrestricted asks for a pitch range of 360, but with yaw allowed the pitch is held to a half
    // turn and shows 180. The yaw range keeps its full 360.
    const struct {
        const char* name;
        const wchar_t* preset;
        bool pitch, yaw, roll;
        std::string shown;
    } cases[] = {
        // With yaw the pitch start lies within a half turn: 270 becomes 0.
        {"the bone", nullptr, true, true, false, "0.00/40.00 30.00/200.00"},
        {"Unrestricted", L"Unrestricted", true, true, true, "0.00/180.00 0.00/360.00"},
        {"Fixed", L"Fixed", false, false, false, "0.00/0.00 0.00/0.00"},
        {"a start beyond the half turn", L"Beyond", true, true, false, "0.00/40.00 10.00/100.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.preset)
            ChoosePreset(window, c.preset);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_JE_PITCH) == BST_CHECKED, c.pitch);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_JE_YAW) == BST_CHECKED, c.yaw);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_JE_ROLL) == BST_CHECKED, c.roll);
        EXPECT_EQ(Shown(window), c.shown);
        // The pitch field can be typed in exactly when pitch is checked, so under "Fixed" it is
        // disabled.
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(window, IDC_JE_PITCH_START)) != FALSE, c.pitch);
        // Loading the bone leaves the editor clean, while choosing a preset marks it as edited,
        // since a preset fills the fields without writing to the bone.
        EXPECT_EQ(c.preset != nullptr, editor_->Dirty());
    }
    // Without yaw the pitch takes a full turn.
    SetCheck(window, IDC_JE_PITCH, true);
    // Yaw has to be off before 270 is typed, or the half turn limit would change the start to 0 as
    // it did above.
    SetCheck(window, IDC_JE_YAW, false);
    SetDlgItemTextA(window, IDC_JE_PITCH_START, "270");
    SetDlgItemTextA(window, IDC_JE_PITCH_SWEEP, "60");
    // The button makes the editor take the typed text and show it again with two decimals, so
    // "270" comes back as "270.00".
    Click(window, IDC_JE_COMMIT);
    EXPECT_EQ(Text(window, IDC_JE_PITCH_START), "270.00");
    // Turning yaw on again pulls the pitch back inside the half turn.
    SetCheck(window, IDC_JE_YAW, true);
    EXPECT_EQ(Text(window, IDC_JE_PITCH_START), "0.00");
}

TEST_F(JointEditorTest, ApplyWritesOnlyChangesInOneStepAndKeepsTheSlideBits)
{
    // X (8) is set on the bone and not shown by the editor.
    SetJoint(hip_.Get(), 1 | 8, 10, 50, 0, 0);
    const HWND window = Open(hip_.Get());
    ASSERT_TRUE(window);
    // Each case edits what the one before it applied, so the order matters. The type goes from 9
    // (8 + 1) to 11 with yaw (2) and to 15 with the 7 of Unrestricted. Bit 8 stays set throughout.
    const struct {
        const char* name;
        std::function<void()> edit;
        int groups;
        std::string joint;
    } cases[] = {
        {"nothing changed", [] {}, 0, "9: 10/50 0/0"},
        {"a typed range",
         [&] {
             SetDlgItemTextA(window, IDC_JE_PITCH_SWEEP, "75");
             Click(window, IDC_JE_COMMIT);
         },
         1, "9: 10/75 0/0"},
        {"yaw allowed", [&] { Click(window, IDC_JE_YAW); }, 1, "11: 10/75 0/0"},
        {"Unrestricted", [&] { ChoosePreset(window, L"Unrestricted"); }, 1, "15: 0/180 0/360"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the count anew, so that the first case can expect 0 groups when Apply finds
        // nothing to write and the others exactly 1.
        host_->groups = 0;
        c.edit();
        Click(window, IDC_JE_APPLY);
        EXPECT_EQ(host_->groups, c.groups);
        EXPECT_EQ(host_->open, 0);
        EXPECT_EQ(JointOf(hip_.Get()), c.joint);
        EXPECT_FALSE(editor_->Dirty());
    }
    // OK applies and closes; Cancel closes without applying.
    SetDlgItemTextA(window, IDC_JE_YAW_SWEEP, "90");
    Click(window, IDCANCEL);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(JointOf(hip_.Get()), "15: 0/180 0/360");
    // The window is made again and loads the bone, so the 90 dropped by Cancel is gone and the yaw
    // range is 360 again.
    const HWND again = Open(hip_.Get());
    SetDlgItemTextA(again, IDC_JE_YAW_SWEEP, "90");
    // The 90 was not committed with the button beforehand. OK takes the typed text from the field
    // as well, as the yaw of 0/90 below shows.
    Click(again, IDOK);
    EXPECT_FALSE(IsWindow(again));
    EXPECT_EQ(JointOf(hip_.Get()), "15: 0/180 0/90");
}

TEST_F(JointEditorTest, CopyAndPasteCarryTheShownValuesToAnotherBone)
{
    SetJoint(hip_.Get(), 1 | 2 | 4, 20, 60, 45, 90);
    SetJoint(knee_.Get(), 1, 0, 10, 0, 0);
    const HWND window = Open(hip_.Get());
    ASSERT_TRUE(window);
    // With the box off, moving to the knee cannot write anything to the hip, and the clipboard
    // alone carries the values across.
    SetCheck(window, IDC_JE_APPLY_ON_SELECTION, false);
    Click(window, IDC_JE_COPY);
    editor_->SetBone(knee_.Get());
    EXPECT_EQ(editor_->BoneID(), 2);
    EXPECT_EQ(Shown(window), "0.00/10.00 0.00/0.00");
    Click(window, IDC_JE_PASTE);
    EXPECT_EQ(Shown(window), "20.00/60.00 45.00/90.00");
    EXPECT_TRUE(editor_->Dirty());
    EXPECT_EQ(JointOf(knee_.Get()), "1: 0/10 0/0"); // pasted, not yet applied
    Click(window, IDC_JE_APPLY);
    // Type 7 shows that roll came along too, although the text from Shown holds pitch and yaw
    // alone.
    EXPECT_EQ(JointOf(knee_.Get()), "7: 20/60 45/90");

    // A short block under the format (another program's) is refused.
    const BYTE shortBlock[20] = {1};
    // The clipboard has to be opened for a window and emptied first. Emptying makes that window
    // the owner, which SetClipboardData needs.
    ASSERT_TRUE(OpenClipboard(window));
    EmptyClipboard();
    // Clipboard memory must be movable. Once SetClipboardData succeeds the block belongs to the
    // system, so the test does not free it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof shortBlock);
    std::memcpy(GlobalLock(block), shortBlock, sizeof shortBlock);
    GlobalUnlock(block);
    ASSERT_TRUE(SetClipboardData(JointDataFormat(), block));
    CloseClipboard();
    Click(window, IDC_JE_PASTE);
    // The Apply above left the editor clean, so a refused paste must neither mark it as edited nor
    // change the fields.
    EXPECT_FALSE(editor_->Dirty());
    EXPECT_EQ(Shown(window), "20.00/60.00 45.00/90.00");
}

// Both rounds use the same editor with a new window each time, first with the box checked and then
// without. The range typed for the hip must reach the bone in the first round only.
TEST_F(JointEditorTest, ASelectionChangeWritesPendingEditsOnlyWhenAsked)
{
    for (const bool applyOnSelection : {true, false}) {
        SCOPED_TRACE(applyOnSelection);
        // Puts the range back to 30, as the first round leaves 120 on the hip and the second would
        // otherwise prove nothing.
        SetJoint(hip_.Get(), 1, 0, 30, 0, 0);
        const HWND window = Open(hip_.Get());
        ASSERT_TRUE(window);
        SetCheck(window, IDC_JE_APPLY_ON_SELECTION, applyOnSelection);
        // Typing alone makes the edit pending. It is not committed with the button, so SetBone has
        // to read the field itself before it moves on.
        SetDlgItemTextA(window, IDC_JE_PITCH_SWEEP, "120");
        editor_->SetBone(knee_.Get());
        EXPECT_EQ(JointOf(hip_.Get()), applyOnSelection ? "1: 0/120 0/0" : "1: 0/30 0/0");
        // No bone: the fields go blank and the checks are disabled.
        editor_->SetBone(nullptr);
        EXPECT_EQ(editor_->BoneID(), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_JE_PITCH)));
        // With the window still open, the next Open would move it to the hip instead of making a
        // new one.
        DestroyWindow(window);
    }
}

// A change of the bone from elsewhere (Undo, Properties) shows in the
// fields, unless edits are pending there.
TEST_F(JointEditorTest, AChangeOfTheBoneShowsUnlessEditsArePending)
{
    SetJoint(hip_.Get(), 1, 0, 30, 0, 0);
    const HWND window = Open(hip_.Get());
    ASSERT_TRUE(window);
    // Calls the editor's handler directly with a property event for the given bone, so the test
    // decides when the editor hears of a change.
    const auto changed = [&](IBone* bone) {
        tagVornEvent event{};
        event.type = eventProperty;
        event.obj = ObjectOf(bone).Get();
        editor_->OnProperty(&event);
    };
    SetJoint(hip_.Get(), 1, 10, 80, 0, 0);
    changed(knee_.Get()); // another bone: nothing to show
    // The hip already holds 10/80 here. The old values must stay because the event named the knee.
    EXPECT_EQ(Shown(window), "0.00/30.00 0.00/0.00");
    changed(hip_.Get());
    EXPECT_EQ(Shown(window), "10.00/80.00 0.00/0.00");
    SetDlgItemTextA(window, IDC_JE_PITCH_SWEEP, "120");
    SetJoint(hip_.Get(), 1, 0, 30, 0, 0);
    changed(hip_.Get());
    // The text is still the typed "120" and not "120.00" or the bone's 30, so the field was not
    // rewritten at all.
    EXPECT_EQ(Text(window, IDC_JE_PITCH_SWEEP), "120");
}

// The hip starts with nothing allowed, and each case toggles the checks the previous one left. The
// last case expects no vertices after a yaw fan was shown, so a preview that was not rebuilt would
// fail it.
TEST_F(JointEditorTest, ThePreviewShowsTheShownLimitsOnceRebuilt)
{
    SetJoint(hip_.Get(), 0, 0, 0, 0, 0);
    const HWND window = Open(hip_.Get());
    ASSERT_TRUE(window);
    const auto vertices = [&](size_t shape) {
        LONG count = 0;
        editor_->PreviewMesh(shape)->GetVertexCount(&count);
        return count;
    };
    const struct {
        const char* name;
        std::function<void()> edit;
        LONG pitchVertices, yawVertices;
    } cases[] = {
        {"a pitch fan of 140 degrees",
         [&] {
             Click(window, IDC_JE_PITCH);
             SetDlgItemTextA(window, IDC_JE_PITCH_SWEEP, "140");
             Click(window, IDC_JE_COMMIT);
         },
         14, 0},
        {"a yaw fan alone",
         [&] {
             // A second click turns pitch off again, so its fan must vanish while the yaw fan
             // appears.
             Click(window, IDC_JE_PITCH);
             Click(window, IDC_JE_YAW);
             SetDlgItemTextA(window, IDC_JE_YAW_SWEEP, "360");
             Click(window, IDC_JE_COMMIT);
         },
         0, 34},
        {"nothing allowed", [&] { Click(window, IDC_JE_YAW); }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        // The preview is rebuilt by its timer: wait for it.
        EXPECT_TRUE(PumpUntil([&] {
            // Both counts have to fit at the same moment, since the shapes of the previous case
            // remain until the rebuild. If the wait fails, the counts at its end are printed.
            return vertices(CJoint::kPitchShape) == c.pitchVertices && vertices(CJoint::kYawShape) == c.yawVertices;
        })) << vertices(CJoint::kPitchShape)
            << " " << vertices(CJoint::kYawShape);
    }
}

} // namespace
} // namespace kinovane::testing
