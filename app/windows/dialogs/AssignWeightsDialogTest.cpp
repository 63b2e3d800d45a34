// The "Assign Influences + Weights" window over a started character, driven
// through its controls and the gradient bar's mouse messages: bones and
// weights assigned, ranges, the merge of duplicate bones, a live drag as one
// undo step, the kept channel and a bone that goes while it is listed.
#include "CommandHost.h"
#include "SettingsKey.h"
#include "TestBstr.h"
#include "WindowCapture.h"
#include "dialogs/AssignWeightsDialog.h"
#include "mesh/MeshLock.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// 257 entries run from index 0 to 256, so the weight 0.5 has an entry of its own, 0.5 * 256 = 128,
// and can be compared for equality rather than nearness.
TEST(WeightColors, MiddleAndEndsAreTheirColoursExactly)
{
    CWeightColors colors;
    colors.Build(0xFF00FF00, 0xFF00FFFF, 0xFF0000FF);
    struct Case {
        float weight;
        ULONG color;
    };
    // Weights outside the range matter as much as the exact ones: -1 must come out as the colour
    // of 0 and 7 as that of 1, and not a number must still pick an entry inside the table.
    const Case cases[] = {
        {0.5f, 0xFF00FFFF}, {1, 0xFF0000FF}, {-1, 0xFF00FF00},
        {0, 0xFF00FF00},    {7, 0xFF0000FF}, {std::nanf(""), 0xFF0000FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colors.ColorOf(c.weight), c.color) << c.weight;
}

// Takes three blends for four bones, since a vertex stores no weight for its last slot. A slot
// holding bone 0 counts as empty.
tagVornVertex Weighted(std::array<BYTE, 4> bones, std::array<float, 3> blends)
{
    tagVornVertex v = Vertex(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        v.matrixIndex[i] = bones[size_t(i)];
    v.blend0 = blends[0], v.blend1 = blends[1], v.blend2 = blends[2];
    // The window changes selected vertices only, so without this flag a button press would leave
    // the vertex as it was.
    v.flags = kElementSelected;
    return v;
}

// The window keeps its choices in the settings; each test starts without them.
void ForgetChoices()
{
    // The result of each deletion is ignored: a value that was never stored only gives an error
    // code, so this also works when nothing has been kept yet.
    CSettingsKey key;
    for (const char* name : {"AssignAdvanced", "AssignChannel", "ShowHighlights", "AdjustWeights", "AssignWeightLess",
                             "AssignWeightMore", "AssignSubset", "AssignWeightMin", "AssignWeightMax"})
        RegDeleteValueA(key.Handle(), name);
}

// Runs the real window over the fixture's mesh and skeleton. SetUp makes the bones, Open fills the
// mesh and shows the window, and the small helpers then send the control messages a user's actions
// would cause. These are sent, not posted, so the window has dealt with each one before the next
// line runs.
class AssignWeights : public CommandFixture {
protected:
    void SetUp() override
    {
        ForgetChoices();
        CommandFixture::SetUp();
        // IDs 2 to 9 are the ones the vertices in these tests name. They are created in rising
        // order, so bones_.back() is bone 9, which the last test relies on.
        for (int id : {2, 3, 4, 5, 6, 7, 8, 9}) {
            Bstr name((L"Bone" + std::to_wstring(id)).c_str());
            ComPtr<IBone> bone;
            ASSERT_EQ(skeleton_->CreateBone(name.b, BYTE(id), nullptr, bone.put()), S_OK);
            bones_.push_back(bone);
        }
    }
    void TearDown() override
    {
        // A test may have destroyed its window already while window_ still holds the old handle,
        // hence the check with IsWindow.
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        dialog_ = nullptr;
        bones_.clear();
        // Cleared again at the end because the window stores its choices, which would otherwise
        // outlive the test.
        ForgetChoices();
        CommandFixture::TearDown();
    }

    // Order matters here. The undo list is cleared after the mesh is filled, so that LastUndo
    // reports what the window did, including a step it records while opening. The message box is
    // replaced before the window is created, so that a box shown during opening is recorded and
    // cannot block the test.
    void Open(std::vector<tagVornVertex> vertices)
    {
        Fill(mesh_.Get(), vertices, {});
        handler_->Clear();
        ASSERT_EQ(CAssignWeightsDialog::Create(dialog_.put()), S_OK);
        dialog_->Initialize(host_.Get(), view_.Get());
        dialog_->messageBox = [this](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
            messages_.push_back(std::wstring(caption) + L": " + text);
            return IDOK;
        };
        window_ = dialog_->CreateModeless(owner_.Handle(), 0);
        ASSERT_TRUE(window_);
    }

    // Picks an entry by its item data, a bone ID for the bone list, because positions depend on
    // which bones exist. Without a match the selection stays as it is, but the notification is
    // still sent.
    void Choose(int combo, LPARAM data)
    {
        HWND list = GetDlgItem(window_, combo);
        const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            if (SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0) == data)
                SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
        // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is
        // sent by hand.
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), LPARAM(list));
    }
    // Indexes 0 to 3 are the four bone slots and 4 is <any>, so "channel 2" in a case's name is
    // index 1.
    void Channel(int index)
    {
        HWND list = GetDlgItem(window_, IDC_AW_CHANNEL);
        SendMessageW(list, CB_SETCURSEL, WPARAM(index), 0);
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_AW_CHANNEL, CBN_SELCHANGE), LPARAM(list));
    }
    // Clicks only when the state differs, since a click on a box that is already right would turn
    // it over. Going through a click also runs the window's own handler, which setting the check
    // mark directly would not.
    void Check(int id, bool on)
    {
        if ((IsDlgButtonChecked(window_, id) == BST_CHECKED) != on)
            Press(id);
    }
    void Press(int id) { SendMessageW(GetDlgItem(window_, id), BM_CLICK, 0, 0); }
    void Type(int id, const wchar_t* text) { SetDlgItemTextW(window_, id, text); }
    // Copies the vertices while the lock is held. The lock ends on return, so the result stays
    // valid but does not follow later changes; call it again after each step.
    std::vector<tagVornVertex> Vertices()
    {
        CMeshLock lock(mesh_.Get());
        return std::vector<tagVornVertex>(lock.vertices, lock.vertices + lock.vertexCount);
    }

    CRecordingWindow owner_;
    ComPtr<CAssignWeightsDialog> dialog_;
    HWND window_ = nullptr;
    std::vector<ComPtr<IBone>> bones_;
    // Each box is kept as caption, colon, space and text, which is the form the expected messages
    // are written in.
    std::vector<std::wstring> messages_;
};

struct DialogCase {
    const char* what;
    tagVornVertex before;
    // The index in the channel list, from 0, with 4 for <any>.
    int channel;
    LPARAM bone;
    const wchar_t* weight;
    bool adjust;
    int button;
    std::array<BYTE, 4> bones;
    std::array<float, 3> blends;
    const wchar_t* message; // the message box shown, or null
    const wchar_t* undo;    // the undo step, or null when nothing is recorded
};

const wchar_t kFourBones[] = L"Assign Bone: Some vertices are already influenced by\r\n4 bones and were not assigned.";

const DialogCase kDialogCases[] = {
    {"<any> with four other bones",
     Weighted({3, 5, 8, 9}, {0.1f, 0.2f, 0.3f}),
     4,
     4,
     L"1",
     false,
     IDC_AW_SET_BONE,
     {3, 5, 8, 9},
     {0.1f, 0.2f, 0.3f},
     kFourBones,
     L"Reassign Influences"},
    {"<any> with a bone the vertex has",
     Weighted({3, 5, 8, 9}, {0.1f, 0.2f, 0.3f}),
     4,
     5,
     L"1",
     false,
     IDC_AW_SET_BONE,
     {3, 5, 8, 9},
     {0.1f, 0.2f, 0.3f},
     nullptr,
     L"Reassign Influences"},
    {"channel 2 with the bone in slot 0",
     Weighted({7, 2, 0, 0}, {0.6f, 0.4f, 0}),
     1,
     7,
     L"0.3",
     false,
     IDC_AW_SET_WEIGHT,
     {7, 2, 0, 0},
     {0.3f, 0.4f, 0},
     nullptr,
     L"Assign Vertex Weights"},
    {"Set Weight 0.5 adjusting",
     Weighted({2, 3, 4, 0}, {0.2f, 0.3f, 0.5f}),
     0,
     0,
     L"0.5",
     true,
     IDC_AW_SET_WEIGHT,
     {2, 3, 4, 0},
     {0.5f, 0.1875f, 0.3125f},
     nullptr,
     L"Assign Vertex Weights"},
    {"1.5 clamped when adjusting",
     Weighted({2, 3, 4, 0}, {0.2f, 0.3f, 0.5f}),
     0,
     0,
     L"1.5",
     true,
     IDC_AW_SET_WEIGHT,
     {2, 3, 4, 0},
     {1, 0, 0},
     nullptr,
     L"Assign Vertex Weights"},
    {"1.5 kept without adjusting",
     Weighted({2, 3, 4, 0}, {0.2f, 0.3f, 0.5f}),
     0,
     0,
     L"1.5",
     false,
     IDC_AW_SET_WEIGHT,
     {2, 3, 4, 0},
     {1.5f, 0.3f, 0.5f},
     nullptr,
     L"Assign Vertex Weights"},
    {"Set Weight with <any>",
     Weighted({2, 3, 4, 0}, {0.2f, 0.3f, 0.5f}),
     4,
     0,
     L"0.5",
     false,
     IDC_AW_SET_WEIGHT,
     {2, 3, 4, 0},
     {0.2f, 0.3f, 0.5f},
     L"Set Weight: When <any> channel is selected you can\r\nonly assign a bone or bone + weight.",
     nullptr},
    {"bone and weight into channel 3",
     Weighted({2, 0, 0, 0}, {1, 0, 0}),
     2,
     6,
     L"0.25",
     false,
     IDC_AW_SET_BOTH,
     {2, 0, 6, 0},
     {1, 0, 0.25f},
     nullptr,
     L"Assign Influences + Weights"},
};

TEST_F(AssignWeights, TheButtonsAssignAsEachCaseSays)
{
    for (const DialogCase& c : kDialogCases) {
        SCOPED_TRACE(c.what);
        Open({c.before});
        // Channel, bone, weight and adjusting are set anew for each case, because the window opens
        // with the choices stored by the one before.
        Channel(c.channel);
        Choose(IDC_AW_BONE, c.bone);
        Type(IDC_AW_WEIGHT, c.weight);
        Check(IDC_AW_ADJUST, c.adjust);
        // Drops the boxes of earlier cases and of the opening, so that the comparison below sees
        // those of this button alone.
        messages_.clear();
        Press(c.button);
        const tagVornVertex after = Vertices()[0];
        EXPECT_EQ((std::array<BYTE, 4>{after.matrixIndex[0], after.matrixIndex[1], after.matrixIndex[2],
                                       after.matrixIndex[3]}),
                  c.bones);
        EXPECT_NEAR(after.blend0, c.blends[0], 1e-6f);
        EXPECT_NEAR(after.blend1, c.blends[1], 1e-6f);
        EXPECT_NEAR(after.blend2, c.blends[2], 1e-6f);
        EXPECT_EQ(messages_, c.message ? std::vector<std::wstring>{c.message} : std::vector<std::wstring>{});
        EXPECT_EQ(LastUndo(), c.undo ? c.undo : L"");
        // The next Open overwrites window_, so this window has to go now or nothing would destroy
        // it.
        DestroyWindow(window_);
        dialog_ = nullptr;
    }
}

TEST_F(AssignWeights, ARangeIncludesItsEndsAndADuplicateBoneIsMergedAsAStep)
{
    // In slot 0 the vertices weigh 0.25, 0.2 and, once bone 6 is merged, 0.3 + 0.2 = 0.5.
    Open({Weighted({2, 3, 0, 0}, {0.25f, 0.75f, 0}), Weighted({2, 3, 0, 0}, {0.2f, 0.8f, 0}),
          Weighted({6, 0, 6, 0}, {0.3f, 0, 0.2f})});
    // The third vertex held bone 6 twice: merged when the window opened, as an undo step.
    EXPECT_EQ(LastUndo(), L"Merge Duplicate Influences");
    tagVornVertex merged = Vertices()[2];
    EXPECT_EQ(merged.matrixIndex[2], 0);
    EXPECT_NEAR(merged.blend0, 0.5f, 1e-6f);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Vertices()[2].matrixIndex[2], 6) << "Undo gives the duplicate back";
    // Puts the merge back, so the range below is tested against the merged vertex.
    ASSERT_EQ(handler_->Redo(1), S_OK);

    Press(IDC_AW_ADVANCED);
    Channel(0);
    Check(IDC_AW_MORE, true);
    Type(IDC_AW_MORE_EDIT, L"0.25");
    Press(IDC_AW_SET_MORE);
    // Vertex 0 lies exactly on the limit and is kept, vertex 2 is above it, and vertex 1 with 0.2
    // falls out.
    EXPECT_EQ(dialog_->Highlighted(), std::vector<USHORT>({0, 2})) << "0.25 is more than 0.25 here";
    Check(IDC_AW_MORE, false);
    EXPECT_EQ(dialog_->Highlighted(), std::vector<USHORT>({0, 1, 2}));
}

TEST_F(AssignWeights, AGradientDragIsOneStepFromTheWeightsAtItsStart)
{
    Open({Weighted({2, 3, 0, 0}, {0.5f, 0.5f, 0}), Weighted({2, 4, 0, 0}, {0.2f, 0.8f, 0})});
    Channel(0);
    Check(IDC_AW_ADJUST, true);
    // The control from the template is a frame; the bar that takes the mouse is its child window.
    HWND bar = GetWindow(GetDlgItem(window_, IDC_AW_GRADIENT), GW_CHILD);
    ASSERT_TRUE(bar);
    RECT client{};
    GetClientRect(bar, &client);
    // The positions below are whole pixels, and a bar only a few pixels wide would make them
    // coincide or stray far from 0.2 and 0.7.
    ASSERT_GT(client.right, 10);
    const int w = client.right;
    const int at02 = w / 5, at07 = (7 * w) / 10;
    // Starting at the right end sets the weight to 1 and so, with adjusting on, the other weight
    // to 0. Scaling from that 0 could never bring it back, which is why the drag must work from
    // the weights at its start.
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(w, 2));
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at02, 2));
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at07, 2));
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(at07, 2));
    // The expected weight comes from the pixel, not from 0.7: a bar 203 wide gives pixel 142 and
    // 142 / 203 = 0.6995.
    const float x = float(at07) / float(w);
    const std::vector<tagVornVertex> after = Vertices();
    EXPECT_NEAR(after[0].blend0, x, 1e-6f);
    EXPECT_NEAR(after[0].blend1, 1 - x, 1e-5f) << "scaled from the weights at the start";
    EXPECT_NEAR(after[1].blend0, x, 1e-6f);
    EXPECT_EQ(LastUndo(), L"Change Vertex Weights");
    EXPECT_EQ(UndoSteps(), 1) << "the whole drag is one step";
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_NEAR(Vertices()[1].blend0, 0.2f, 1e-6f);
    wchar_t shown[32] = {};
    GetDlgItemTextW(window_, IDC_AW_WEIGHT, shown, 32);
    EXPECT_NEAR(wcstof(shown, nullptr), x, 1e-4f) << "the weight field follows the bar";
}

TEST_F(AssignWeights, AStoredChannelOutsideTheListAndABoneThatGoes)
{
    {
        // The key is closed at the end of this block, before the window opens and reads the
        // values.
        CSettingsKey key;
        WriteDword(key.Handle(), "AssignChannel", 99);
        WriteDword(key.Handle(), "AssignAdvanced", 1);
        WriteDword(key.Handle(), "AssignSubset", 1);
    }
    // Each vertex hangs on a single bone, 9 or 2, which makes the two entries expected in the
    // list.
    Open({Weighted({9, 0, 0, 0}, {1, 0, 0}), Weighted({2, 0, 0, 0}, {1, 0, 0})});
    EXPECT_EQ(SendDlgItemMessageW(window_, IDC_AW_CHANNEL, CB_GETCURSEL, 0, 0), 4) << "99 falls back to <any>";
    HWND list = GetDlgItem(window_, IDC_AW_STATISTICS);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);

    // Bone 9 goes while it is listed: the list is filled again without it,
    // and painting and assigning meanwhile do no harm.
    ComPtr<IUserObject> nine;
    ASSERT_EQ(bones_.back().As(&nine), S_OK);
    ASSERT_EQ(nine->RemoveSelf(), S_OK);
    // Together with the next line this gives up the test's own references, so that nothing here
    // keeps the removed bone alive while the list is painted.
    bones_.pop_back();
    nine = nullptr;
    // RDW_UPDATENOW paints before the call returns, so the list is drawn before the refresh event
    // below has been delivered.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    tagVornEvent refresh{};
    refresh.size = sizeof refresh;
    refresh.type = eventRefresh;
    refresh.obj = top_.Get();
    EXPECT_EQ(dialog_->onEvent(&refresh), S_OK);
    // The removal took bone 9 out of the vertex too: it is now unassigned.
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
    // Item data 0 stands for unassigned and comes ahead of bone 2.
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 2);
    HWND bones = GetDlgItem(window_, IDC_AW_BONE);
    for (LRESULT i = 0; i < SendMessageW(bones, CB_GETCOUNT, 0, 0); ++i)
        EXPECT_NE(SendMessageW(bones, CB_GETITEMDATA, WPARAM(i), 0), 9) << "no entry names the bone that went";
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

} // namespace
} // namespace kinovane::testing
