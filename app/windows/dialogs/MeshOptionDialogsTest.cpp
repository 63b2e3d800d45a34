// The mesh option dialogs driven through their controls: what they propose,
// what they enable, what they hand back and what they keep in the settings.
#include "CommandHost.h"
#include "SettingsKey.h"
#include "TestBstr.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"
#include "dialogs/MeshOptionDialogs.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using Step = std::function<void(HWND)>;

// SendMessageW returns after the button has handled BM_CLICK, so the next step already sees what
// the click did, such as a changed check box or a field that became disabled.
void Press(HWND dialog, int id)
{
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// The step keeps the pointer and not a copy of the text, so the string must outlive the run; the
// literals used here do. Setting the text replaces whatever the field proposed.
Step Type(int id, const wchar_t* text)
{
    return [id, text](HWND dialog) { SetDlgItemTextW(dialog, id, text); };
}

Step Click(int id)
{
    return [id](HWND dialog) { Press(dialog, id); };
}

// Takes at most 63 characters and the terminator. If the control is missing the zeroed buffer
// gives an empty string, which fails a comparison with an expected text.
std::wstring FieldText(HWND dialog, int id)
{
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, id, text, 64);
    return text;
}

// IsWindowEnabled answers FALSE for a null handle, so a control that does not exist counts as
// disabled here.
bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

std::string Stored(const char* name)
{
    CSettingsKey key;
    return ReadText(key.Handle(), name, 64).value_or("<none>");
}

// The result is ignored because a value that is already absent needs no deletion. Tests call this
// first to get the built-in proposal and last to leave nothing behind for other tests.
void Forget(const char* name)
{
    CSettingsKey key;
    RegDeleteValueA(key.Handle(), name);
}

TEST(MeshOptionSettings, KeepTheEpsilonWithoutTrailingZerosAndTheAngleWithTwoDecimals)
{
    // Each value goes through both formatters. 0.00001 survives as an epsilon but rounds to "0.00"
    // as an angle, and 15 keeps a bare point as "15." while the angle becomes "15.00".
    struct Case {
        float value;
        const char* epsilon;
        const char* angle;
    };
    const Case cases[] = {
        {1, "1.", "1.00"}, {0.00001f, "0.00001", "0.00"}, {0.25f, "0.25", "0.25"}, {15, "15.", "15.00"},
        {0, "0.", "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EpsilonText(c.value), c.epsilon) << c.value;
        EXPECT_EQ(ReduceAngleText(c.value), c.angle) << c.value;
    }
}

class MeshOptionDialogs : public ::testing::Test {
protected:
    // Runs a dialog to its end through the steps; the steps must all run.
    bool Run(const std::function<bool()>& open, const std::vector<Step>& steps)
    {
        // Starts false, so a dialog that never answers counts as not accepted.
        bool answered = false;
        // Fewer steps than given means that the dialog ended early or did not open. Without this
        // check a skipped reading step would leave its variable at the starting value and blur the
        // cause of a failure.
        EXPECT_EQ(RunDialogSteps(
                      owner_, [&] { answered = open(); }, steps),
                  steps.size());
        return answered;
    }
    CRecordingWindow owner_;
};

// The runs depend on their order, since each one proposes what an earlier OK stored: the default
// is kept as "0.00001", then 1 is kept as "1.", and the cancelled run must still find "1.".
TEST_F(MeshOptionDialogs, WeldOptionsProposesTheKeptEpsilonAndKeepsWhatOkGives)
{
    Forget("Epsilon");
    // No run is expected to give -1, so any other value afterwards shows that the dialog wrote to
    // it.
    float epsilon = -1;
    std::wstring proposed;
    const Step read = [&](HWND dialog) { proposed = FieldText(dialog, IDC_WELD_EPSILON); };
    EXPECT_TRUE(Run([&] { return AskWeldDistance(owner_.Handle(), epsilon); }, {read, Click(IDOK)}));
    EXPECT_EQ(proposed, L"0.00001") << "the first proposal";
    EXPECT_FLOAT_EQ(epsilon, 0.00001f);
    EXPECT_EQ(Stored("Epsilon"), "0.00001");

    EXPECT_TRUE(
        Run([&] { return AskWeldDistance(owner_.Handle(), epsilon); }, {Type(IDC_WELD_EPSILON, L"1"), Click(IDOK)}));
    EXPECT_EQ(epsilon, 1.0f);
    EXPECT_EQ(Stored("Epsilon"), "1.") << "the separator stays when the zeros go";

    // Reset from 1 so that a value handed back by Cancel would show. The proposal is read before
    // 0.5 is typed over it.
    epsilon = -1;
    EXPECT_FALSE(Run([&] { return AskWeldDistance(owner_.Handle(), epsilon); },
                     {read, Type(IDC_WELD_EPSILON, L"0.5"), Click(IDCANCEL)}));
    EXPECT_EQ(proposed, L"1.") << "the kept value is proposed";
    EXPECT_EQ(epsilon, -1.0f) << "Cancel hands nothing back";
    EXPECT_EQ(Stored("Epsilon"), "1.") << "Cancel stores nothing";

    // OK still succeeds on text that is no number; the caller gets 0 and not the earlier value of
    // epsilon.
    EXPECT_TRUE(Run([&] { return AskWeldDistance(owner_.Handle(), epsilon); },
                    {Type(IDC_WELD_EPSILON, L"not a number"), Click(IDOK)}));
    EXPECT_EQ(epsilon, 0.0f) << "a field without a number gives 0";
    Forget("Epsilon");
}

TEST_F(MeshOptionDialogs, ReduceFaceCountProposesFifteenDegreesThenTheKeptAngle)
{
    Forget("ReduceAngle");
    float angle = -1;
    std::wstring proposed;
    const Step read = [&](HWND dialog) { proposed = FieldText(dialog, IDC_REDUCE_ANGLE); };
    EXPECT_TRUE(Run([&] { return AskReduceAngle(owner_.Handle(), angle); },
                    {read, Type(IDC_REDUCE_ANGLE, L"22.5"), Click(IDOK)}));
    EXPECT_EQ(proposed, L"15.00");
    // 22.5 has an exact binary form, so plain equality is enough here, unlike for 0.00001.
    EXPECT_EQ(angle, 22.5f);
    EXPECT_EQ(Stored("ReduceAngle"), "22.50");
    // The second run only reads and cancels, which shows that the angle came from the settings and
    // was formatted with two decimals.
    EXPECT_FALSE(Run([&] { return AskReduceAngle(owner_.Handle(), angle); }, {read, Click(IDCANCEL)}));
    EXPECT_EQ(proposed, L"22.50");
    Forget("ReduceAngle");
}

TEST_F(MeshOptionDialogs, CleanAssignmentsPassesDisabledFieldsToo)
{
    AssignmentCleanup choice;
    bool checkedFirst = false, shownFirst = false, disabledAfter = false, rangeDisabled = false;
    // Must be the first step, before any click or typing changes the opening state it records.
    const Step look = [&](HWND dialog) {
        checkedFirst = true;
        for (int id : {IDC_COMBINE_DUPLICATES, IDC_VALIDATE_TOTALS, IDC_REMOVE_IN_RANGE, IDC_REMOVE_MORE_THAN,
                       IDC_REMOVE_LESS_THAN})
            checkedFirst = checkedFirst && IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        shownFirst = FieldText(dialog, IDC_MIN_TOTAL) == L"0.0" && FieldText(dialog, IDC_MAX_TOTAL) == L"1.0" &&
                     FieldText(dialog, IDC_MORE_THAN) == L"1.0" && FieldText(dialog, IDC_LESS_THAN) == L"0.0";
    };
    // Runs after Validate is clicked off but before Remove More Than is clicked, so the More Than
    // field is still expected to be enabled.
    const Step checkDisabled = [&](HWND dialog) {
        disabledAfter =
            !Enabled(dialog, IDC_MIN_TOTAL) && !Enabled(dialog, IDC_MAX_TOTAL) && Enabled(dialog, IDC_MORE_THAN);
    };
    const Step checkRange = [&](HWND dialog) {
        rangeDisabled = !Enabled(dialog, IDC_MORE_THAN) && !Enabled(dialog, IDC_LESS_THAN) &&
                        !Enabled(dialog, IDC_REMOVE_MORE_THAN) && !Enabled(dialog, IDC_REMOVE_LESS_THAN);
    };
    // Min and Max are typed while their fields are enabled and are disabled afterwards. Two of the
    // five boxes end up cleared, so three flags remain, and More Than keeps the 1.0 it was opened
    // with.
    EXPECT_TRUE(Run([&] { return AskCleanAssignments(owner_.Handle(), choice); },
                    {look, Type(IDC_MIN_TOTAL, L"0.2"), Type(IDC_MAX_TOTAL, L"0.9"), Type(IDC_LESS_THAN, L"0.05"),
                     Click(IDC_VALIDATE_TOTALS), checkDisabled, Click(IDC_REMOVE_MORE_THAN), Click(IDOK)}));
    EXPECT_TRUE(checkedFirst) << "all five checked at first";
    EXPECT_TRUE(shownFirst) << "Min 0, Max 1, More than 1, Less than 0 with one decimal";
    EXPECT_TRUE(disabledAfter) << "Validate off disables Min and Max only";
    EXPECT_EQ(choice.flags, kCombineDuplicates | kRemoveInRange | kRemoveLessThan);
    EXPECT_FLOAT_EQ(choice.minTotal, 0.2f) << "a disabled field still hands its value back";
    EXPECT_FLOAT_EQ(choice.maxTotal, 0.9f);
    EXPECT_FLOAT_EQ(choice.lessThan, 0.05f);
    EXPECT_FLOAT_EQ(choice.moreThan, 1.0f);

    // A fresh object, so the expected 31 and 1.0 are its own initial values and not results of the
    // first run.
    AssignmentCleanup unchanged;
    EXPECT_FALSE(Run([&] { return AskCleanAssignments(owner_.Handle(), unchanged); },
                     {Click(IDC_REMOVE_IN_RANGE), checkRange, Type(IDC_MAX_TOTAL, L"5"), Click(IDCANCEL)}));
    EXPECT_TRUE(rangeDisabled) << "Remove off disables both limits and their boxes";
    EXPECT_EQ(unchanged.flags, 31) << "Cancel hands nothing back";
    EXPECT_EQ(unchanged.maxTotal, 1.0f);
}

class AutoAssignDialog : public CommandFixture {
protected:
    CRecordingWindow owner_;
};

// The bones stand at x = -5 and x = 5. The vertices at x = -4 lie near the first bone and the one
// at x = 4 near the second, so the expected matrix indices are 1, 2, 1, the numbers given to
// CreateBone.
TEST_F(AutoAssignDialog, AssignsTheVerticesToTheNearestBoneAsOneUndoStep)
{
    Bstr left(L"Left"), right(L"Right");
    CMat4 at;
    at.Translation(-5, 0, 0);
    ComPtr<IBone> a, b;
    ASSERT_EQ(skeleton_->CreateBone(left.b, 1, &at, a.put()), S_OK);
    at.Translation(5, 0, 0);
    ASSERT_EQ(skeleton_->CreateBone(right.b, 2, &at, b.put()), S_OK);
    Fill(mesh_.Get(), {Vertex(-4, 0, 0), Vertex(4, 0, 0), Vertex(-4, 1, 0)}, {Face(0, 1, 2)});
    handler_->Clear();

    bool opening = false, coneEnabled = false;
    const Step look = [&](HWND dialog) {
        opening = IsDlgButtonChecked(dialog, IDC_ASSIGN_ALL) == BST_CHECKED &&
                  IsDlgButtonChecked(dialog, IDC_NEAREST_BONE) == BST_CHECKED && !Enabled(dialog, IDC_CONE_ANGLE) &&
                  FieldText(dialog, IDC_CONE_ANGLE) == L"90";
    };
    // Looks while the conical choice is active; the next step goes back to Nearest Bone, so OK
    // runs the algorithm whose result is checked below.
    const Step cone = [&](HWND dialog) { coneEnabled = Enabled(dialog, IDC_CONE_ANGLE); };
    bool answered = false;
    EXPECT_EQ(RunDialogSteps(owner_, [&] { answered = RunAutoAssignDialog(owner_.Handle(), host_.Get(), view_.Get()); },
                             {look, Click(IDC_CONICAL_PARENT), cone, Click(IDC_NEAREST_BONE), Click(IDOK)}),
              5u);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(opening) << "All Vertices, Nearest Bone, the angle 90 disabled";
    EXPECT_TRUE(coneEnabled) << "a conical algorithm enables the angle";
    {
        // The inner block ends the lock's lifetime before the dialog is opened again.
        CMeshLock lock(mesh_.Get());
        ASSERT_EQ(lock.vertexCount, 3);
        EXPECT_EQ(lock.vertices[0].matrixIndex[0], 1);
        EXPECT_EQ(lock.vertices[1].matrixIndex[0], 2);
        EXPECT_EQ(lock.vertices[2].matrixIndex[0], 1);
    }
    EXPECT_EQ(LastUndo(), L"Auto Vertex Assignment");
    EXPECT_GT(view_->redraws, 0);

    // answered is still true from the first run, so false afterwards can only come from the
    // cancelled one.
    EXPECT_EQ(RunDialogSteps(owner_, [&] { answered = RunAutoAssignDialog(owner_.Handle(), host_.Get(), view_.Get()); },
                             {Click(IDCANCEL)}),
              1u);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace kinovane::testing
