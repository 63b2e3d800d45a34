/*
 * Runs the slider dialog as a real window on a small skeleton and checks the keys, thumb
 * positions, current frame, prompts and undo steps that result. The fixture builds the model, sets
 * the host's selection and installs the tool maker before it creates the dialog, which reads all
 * of these while it starts. Tests then send window messages through Scroll and Command, or call
 * Jog directly where a thumb position is needed, and read the keys back through KeyAt.
 */
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "KeySliders.h"
#include "KeySlidersResources.h"
#include "KeyTools.h"
#include "model/ModelClassIDs.h"

#include <commctrl.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kinovane::testing {
namespace {

using animeditors::CKeySlidersDialog;

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// Answers the view queries with fixed values. With a scale of 1 the Translate page spans 100 model
// units.
class CSliderView final : public CViewBaseOf<> {
public:
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix* m) noexcept override
    {
        *m = CMat4();
        return S_OK;
    }
    STDMETHODIMP GetFocusPane(SHORT* pane) noexcept override
    {
        *pane = 3;
        return S_OK;
    }
    STDMETHODIMP GetViewDir(SHORT, SHORT* view) noexcept override
    {
        *view = 4;
        return S_OK;
    }
    STDMETHODIMP GetFrameOfRefScale(SHORT, SHORT, float* scale) noexcept override
    {
        *scale = 1;
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }
};

// root (1) > arm (2) two units right; "Walk" at frame 5 of 20 with the arm's
// rotation keys at 3 (Z 10 degrees) and 8; the arm is selected.
class KeySliders : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        // Registers the tab control's window class; without it a dialog whose template holds a tab
        // control cannot be created.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES};
        InitCommonControlsEx(&controls);
        BSTR rootName = SysAllocString(L"root"), armName = SysAllocString(L"arm"), walk = SysAllocString(L"Walk");
        CMat4 out;
        out.Translation(2, 0, 0);
        ASSERT_EQ(skeleton_->CreateBone(rootName, 1, nullptr, root_.put()), S_OK);
        ASSERT_EQ(root_->CreateBone(armName, 2, &out, arm_.put()), S_OK);
        ASSERT_EQ(character_->CreateAnimation(walk, walk_.put()), S_OK);
        SysFreeString(rootName);
        SysFreeString(armName);
        SysFreeString(walk);
        ASSERT_EQ(walk_->put_NumFrames(20), S_OK);
        ASSERT_EQ(walk_->put_CurrentFrame(5), S_OK);
        CMat4 turn;
        turn.RotationZ(10 * kDegrees);
        ASSERT_EQ(Rotations()->CreateFrame(3, turn.m, 16), S_OK);
        ASSERT_EQ(Rotations()->CreateFrame(8, turn.m, 16), S_OK);
        ComPtr<IUserObject> arm, matrix;
        ASSERT_EQ(arm_.As(&arm), S_OK);
        ASSERT_EQ(arm->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put()), S_OK);
        VARIANT on;
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        ASSERT_EQ(matrix->SetValueByName(L"Selected", &on), S_OK);
        // Set before the dialog is created, because its initialisation already asks the host for
        // the selection.
        host_->selectedBone = arm_;
        host_->selectedAnimation = walk_;
        view_.Attach(new CSliderView());
        host_->view = ComPtr<ICharacterView>(view_.Get());
        // Clears the undo handler once the model is built, so tests can expect an empty last step
        // when nothing was edited or the drag was undone.
        handler_->Clear();

        // Must come before Create, which makes the six tools; with empty slots each Jog would
        // return without an edit.
        animeditors::SetKeyToolMaker(&CreateKeyToolInSpace);
        CKeySlidersDialog* made = nullptr;
        ASSERT_EQ(CKeySlidersDialog::CreateInstance(&made), S_OK);
        dialog_.Attach(made);
        // The null owner skips the centring and the message posted on destruction.
        ASSERT_EQ(dialog_->Create(host_.Get(), view_.Get(), nullptr), S_OK);
        window_ = dialog_->Window();
        ASSERT_TRUE(window_);
    }
    // Closing the window ends its own reference to the dialog, and the next line drops the
    // fixture's. The host goes last, in the base class, since closing still calls it.
    void TearDown() override
    {
        if (IsWindow(window_))
            SendMessageW(window_, WM_CLOSE, 0, 0);
        dialog_ = nullptr;
        animeditors::SetKeyToolMaker(nullptr);
        root_ = arm_ = nullptr;
        walk_ = nullptr;
        view_ = nullptr;
        CommandFixture::TearDown();
    }

    // Uses EXPECT instead of ASSERT, because ASSERT returns without a value and so does not
    // compile in a function that returns one.
    ComPtr<IKeyFrameList> Rotations()
    {
        ComPtr<IUnknown> unknown, track;
        ComPtr<IAnimKeyList> keys;
        ComPtr<IKeyFrameList> list;
        EXPECT_EQ(arm_->GetAnimKeyList(walk_.Get(), unknown.put()), S_OK);
        EXPECT_EQ(unknown.As(&keys), S_OK);
        EXPECT_EQ(keys->GetRotationList(track.put()), S_OK);
        EXPECT_EQ(track.As(&list), S_OK);
        return list;
    }

    // An empty vector means there is no key at the frame, which lets tests tell a missing key from
    // a key of zeros.
    std::vector<float> KeyAt(LONG frame)
    {
        std::vector<float> values(16, 0.0f);
        if (Rotations()->FrameExists(frame) != S_OK)
            return {};
        EXPECT_EQ(Rotations()->GetValues(frame, values.data(), 16), S_OK);
        return values;
    }

    // The size check leaves the helper early, so the loop does not index the empty vector of a
    // missing key. The first 12 of the 16 values are compared.
    static void ExpectTurnX(const std::vector<float>& key, float degrees, const char* what)
    {
        ASSERT_EQ(key.size(), 16u) << what;
        // Key Z 10 degrees (interpolated at frame 5) then the world X turn.
        CMat4 want;
        want.RotationZ(10 * kDegrees);
        CMat4 turn;
        turn.RotationX(degrees * kDegrees);
        want.Multiply(turn);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(key[size_t(i)], want.m[i], 1e-4f) << what << " element " << i;
    }

    HWND Bar(int id) { return GetDlgItem(window_, id); }
    int Position(int id) { return GetScrollPos(Bar(id), SB_CTL); }
    // Uses the dialog's own formula for the resting place; on the Rotate page (-3599999 + 1) / 2 =
    // -1799999.
    int Middle(int id)
    {
        int low = 0, high = 0;
        GetScrollRange(Bar(id), SB_CTL, &low, &high);
        return (low + high) / 2;
    }
    // Carries no thumb position, since the dialog reads that from the control. Thumb drags
    // therefore go through Jog with an explicit position.
    void Scroll(int id, int code)
    {
        SendMessageW(window_, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(Bar(id)));
    }
    void Command(int id, int code)
    {
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(window_, id)));
    }

    ComPtr<IBone> root_, arm_;
    ComPtr<IAnimation> walk_;
    ComPtr<CSliderView> view_;
    ComPtr<CKeySlidersDialog> dialog_;
    HWND window_ = nullptr;
};

// The second move is 300000 units from the start, so 300000 / 10000 = 30 degrees; adding up both
// moves would give 40. Frame 5 has no key beforehand, so an empty result after one undo shows that
// the drag's key is gone.
TEST_F(KeySliders, AThirtyDegreeDragIsOneStepAndTheThumbSpringsBack)
{
    const int middle = Middle(IDC_SLIDER_X);
    EXPECT_EQ(Position(IDC_SLIDER_X), middle);
    dialog_->Jog(IDC_SLIDER_X, SB_THUMBTRACK, middle + 100000);
    dialog_->Jog(IDC_SLIDER_X, SB_THUMBTRACK, middle + 300000);
    Scroll(IDC_SLIDER_X, SB_ENDSCROLL);
    ExpectTurnX(KeyAt(5), 30, "after the drag");
    EXPECT_EQ(Position(IDC_SLIDER_X), middle) << "the thumb is back in the middle";
    EXPECT_EQ(LastUndo(), L"Keyframe Slider");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(KeyAt(5).empty()) << "one undo step takes the whole drag back";
    EXPECT_EQ(LastUndo(), L"");
}

// No SB_ENDSCROLL comes between the clicks, so both belong to one gesture and the second reaches
// 20000 units, or 2 degrees, from its start.
TEST_F(KeySliders, AnArrowClickTurnsOneDegree)
{
    Scroll(IDC_SLIDER_X, SB_LINERIGHT);
    ExpectTurnX(KeyAt(5), 1, "one click right");
    Scroll(IDC_SLIDER_X, SB_LINERIGHT);
    ExpectTurnX(KeyAt(5), 2, "two clicks right");
    Scroll(IDC_SLIDER_X, SB_ENDSCROLL);
    EXPECT_EQ(LastUndo(), L"Keyframe Slider");
}

// Works on frame 8, which already has a key. Returning the thumb to its start sends an offset of
// 0, which must bring back the old values; the check in between proves that the drag had changed
// them.
TEST_F(KeySliders, DraggingBackToTheStartRestoresTheKeys)
{
    const std::vector<float> before = KeyAt(8);
    ASSERT_EQ(walk_->put_CurrentFrame(8), S_OK);
    dialog_->UpdateFromSelection();
    const int middle = Middle(IDC_SLIDER_Y);
    dialog_->Jog(IDC_SLIDER_Y, SB_THUMBTRACK, middle + 300000);
    EXPECT_NE(KeyAt(8), before);
    dialog_->Jog(IDC_SLIDER_Y, SB_THUMBTRACK, middle);
    Scroll(IDC_SLIDER_Y, SB_ENDSCROLL);
    const std::vector<float> after = KeyAt(8);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-5f) << "element " << i;
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so the test sends it by hand. Bone space comes first, so
// the later cases also show that X and Y are enabled again.
TEST_F(KeySliders, TheBoneSpaceLeavesOnlyZ)
{
    struct Case {
        int space;
        bool x, y, z;
    };
    for (const Case& c : {Case{2, false, false, true}, Case{1, true, true, true}, Case{0, true, true, true}}) {
        SendDlgItemMessageW(window_, IDC_SLIDER_SPACE, CB_SETCURSEL, c.space, 0);
        Command(IDC_SLIDER_SPACE, CBN_SELCHANGE);
        EXPECT_EQ(IsWindowEnabled(Bar(IDC_SLIDER_X)) != FALSE, c.x) << "space " << c.space;
        EXPECT_EQ(IsWindowEnabled(Bar(IDC_SLIDER_Y)) != FALSE, c.y) << "space " << c.space;
        EXPECT_EQ(IsWindowEnabled(Bar(IDC_SLIDER_Z)) != FALSE, c.z) << "space " << c.space;
    }
}

TEST_F(KeySliders, FrameAndKeyButtons)
{
    struct Case {
        LONG from;
        int button;
        LONG to;
    };
    const Case cases[] = {
        {5, IDC_SLIDER_NEXT_KEY, 8},     {8, IDC_SLIDER_NEXT_KEY, 3},     // ">>" wraps to the first key
        {5, IDC_SLIDER_PREVIOUS_KEY, 3}, {3, IDC_SLIDER_PREVIOUS_KEY, 8}, // "<<" wraps to the last
        {5, IDC_SLIDER_NEXT_FRAME, 6},   {5, IDC_SLIDER_PREVIOUS_FRAME, 4},
    };
    // Sets the start frame anew each time, so the cases do not depend on each other. The last one
    // steps from 5 to 4, which is what the label is checked for afterwards.
    for (const Case& c : cases) {
        ASSERT_EQ(walk_->put_CurrentFrame(c.from), S_OK);
        Command(c.button, BN_CLICKED);
        LONG frame = 0;
        ASSERT_EQ(walk_->get_CurrentFrame(&frame), S_OK);
        EXPECT_EQ(frame, c.to) << "from " << c.from << " button " << c.button;
    }
    wchar_t text[64] = {};
    GetDlgItemTextW(window_, IDC_SLIDER_FRAME, text, 64);
    EXPECT_STREQ(text, L"frame 4");
}

// The scrolls go to the dialog and not to the disabled bar, so they do reach Jog; its own check
// for a bone and an animation must stop them before an undo group opens.
TEST_F(KeySliders, WithoutBoneOrAnimationTheBarsRestAndSaySo)
{
    struct Case {
        bool bone, animation;
        const wchar_t* prompt;
    };
    const Case cases[] = {
        {true, false, L"please select an animation"},
        {false, false, L"please select an animation and a bone"},
        {false, true, L"please select a bone"},
    };
    for (const Case& c : cases) {
        dialog_->Update(c.bone ? arm_.Get() : nullptr, c.animation ? walk_.Get() : nullptr, 0);
        wchar_t text[80] = {};
        GetDlgItemTextW(window_, IDC_SLIDER_SUBJECT, text, 80);
        EXPECT_STREQ(text, c.prompt);
        EXPECT_FALSE(IsWindowEnabled(Bar(IDC_SLIDER_X)));
        Scroll(IDC_SLIDER_X, SB_LINERIGHT);
        Scroll(IDC_SLIDER_X, SB_ENDSCROLL);
        EXPECT_EQ(LastUndo(), L"") << "nothing is edited";
    }
}

} // namespace
} // namespace kinovane::testing
