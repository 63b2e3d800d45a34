/*
 * Tests the key value conversions directly, then the dialog by driving its real controls, and last
 * the editor command that writes the records back. The window tests pass a list of steps to Run,
 * which opens the dialog on the fixture's records and returns its result. Results are compared as
 * text made by Shown, so rotations are checked as angles and not as matrix elements.
 */
#include <gtest/gtest.h>

#include "KeyEditorFixture.h"
#include "KeyValuesDialog.h"
#include "KeyframeEditor.h"
#include "KeyframeEditorResources.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace kinovane::testing {
namespace {

KeyframeRecord Rotation(float x, float y, float z, LONG frame)
{
    KeyframeRecord record{};
    record.kind = kRotationKeys;
    record.boneID = 1;
    record.frame = frame;
    CMat4 matrix;
    matrix.RotationXYZDegrees(x, y, z);
    std::copy(matrix.m, matrix.m + 16, record.values);
    return record;
}

KeyframeRecord Translation(float x, float y, float z, LONG frame)
{
    KeyframeRecord record{};
    record.kind = kTranslationKeys;
    record.boneID = 2;
    record.frame = frame;
    record.values[0] = x, record.values[1] = y, record.values[2] = z;
    return record;
}

// Rounding to two decimals hides the small float error left by turning angles into a matrix and
// back.
std::string Shown(const KeyframeRecord& record)
{
    float v[3] = {};
    ShownKeyValues(record, v);
    char text[96];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", v[0], v[1], v[2]);
    return text;
}

TEST(KeyValues, OnlyTheCheckedAxesChange)
{
    // The 99 for Y must turn up only in the case that flags all axes.
    const float typed[3] = {40, 99, 50};
    struct Case {
        const char* name;
        KeyframeRecord record;
        // The mask 0 case still rebuilds the rotation matrix, so it checks that the angles survive
        // the round trip.
        int axes;
        const char* after;
    } cases[] = {
        {"rotation, Y unchecked", Rotation(10, 20, 30, 1), kAxisX | kAxisZ, "40.00 20.00 50.00"},
        {"rotation, none checked", Rotation(10, 20, 30, 1), 0, "10.00 20.00 30.00"},
        {"translation, Y unchecked", Translation(1, 2, 3, 1), kAxisX | kAxisZ, "40.00 2.00 50.00"},
        {"translation, all", Translation(1, 2, 3, 1), kAllAxes, "40.00 99.00 50.00"},
    };
    for (Case& c : cases) {
        StoreKeyValues(c.record, c.axes, typed);
        EXPECT_EQ(Shown(c.record), c.after) << c.name;
    }
}

class KeyValuesWindow : public ::testing::Test {
protected:
    static void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
    static void Type(HWND dialog, int id, const wchar_t* text) { SetDlgItemTextW(dialog, id, text); }
    // Passes no skeleton and an empty onShow, so the dialog also has to cope without a bone name
    // or a listener. The result is false unless the dialog ended with OK.
    bool Run(const std::vector<std::function<void(HWND)>>& steps)
    {
        bool ok = false;
        RunDialogSteps(
            main_, [&] { ok = RunKeyValuesDialog(main_.Handle(), records_, nullptr, {}); }, steps);
        return ok;
    }
    CRecordingWindow main_{400, 300, false};
    // The translation sits between two rotations, so Set All has to skip over it, and the last
    // record has its own frame so that wrapping to it can be recognised.
    std::vector<KeyframeRecord> records_{Rotation(10, 20, 30, 4), Translation(1, 2, 3, 4), Rotation(5, 6, 7, 9)};
};

TEST_F(KeyValuesWindow, AnUncheckedAxisKeepsItsValue)
{
    EXPECT_TRUE(Run({[](HWND d) {
        Click(d, IDC_KEY_AXIS_Y);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_KEY_ROTATION_X + 1)));
        Type(d, IDC_KEY_ROTATION_X, L"45");
        // Setting text from code works on a disabled box too, so this proves that the unchecked
        // axis is ignored when the record is stored.
        Type(d, IDC_KEY_ROTATION_X + 1, L"99");
        Type(d, IDC_KEY_ROTATION_X + 2, L"5");
        Click(d, IDOK);
    }}));
    EXPECT_EQ(Shown(records_[0]), "45.00 20.00 5.00");
    // This record was never shown, so OK must leave it as it was.
    EXPECT_EQ(Shown(records_[2]), "5.00 6.00 7.00");
}

// Y and Z are unchecked before Set All, so the mask is 1: both rotations take X = 12 and keep
// their own Y and Z.
TEST_F(KeyValuesWindow, SetAllWithXOnlySetsXOfEveryKeyOfTheKind)
{
    EXPECT_TRUE(Run({[](HWND d) {
        Click(d, IDC_KEY_AXIS_Y);
        Click(d, IDC_KEY_AXIS_Z);
        Type(d, IDC_KEY_ROTATION_X, L"12");
        Click(d, IDC_KEY_SET_ALL);
        Click(d, IDOK);
    }}));
    EXPECT_EQ(Shown(records_[0]), "12.00 20.00 30.00");
    EXPECT_EQ(Shown(records_[1]), "1.00 2.00 3.00") << "another kind";
    EXPECT_EQ(Shown(records_[2]), "12.00 6.00 7.00");
}

TEST_F(KeyValuesWindow, MovingOnKeepsTheEditsAndCancelKeepsNothing)
{
    std::wstring frameShown;
    EXPECT_FALSE(Run({[&](HWND d) {
        // This 45 is stored in the working copy when Previous moves away, which is why it is back
        // on screen after Next.
        Type(d, IDC_KEY_ROTATION_X, L"45");
        Click(d, IDC_KEY_PREVIOUS); // wraps to the last record
        wchar_t text[32] = {};
        GetDlgItemTextW(d, IDC_KEY_FRAME, text, 32);
        frameShown = text;
        Type(d, IDC_KEY_ROTATION_X, L"33");
        Click(d, IDC_KEY_NEXT); // wraps to the first, edited before
        GetDlgItemTextW(d, IDC_KEY_ROTATION_X, text, 32);
        // Compares just the first two characters, so the check doesn't depend on how many decimals
        // are shown.
        EXPECT_EQ(std::wstring(text).substr(0, 2), L"45");
        Click(d, IDCANCEL);
    }}));
    // Frame 9 belongs to the third record, so Previous from the first did wrap round.
    EXPECT_EQ(frameShown, L"frame 9");
    EXPECT_EQ(Shown(records_[0]), "10.00 20.00 30.00");
    EXPECT_EQ(Shown(records_[2]), "5.00 6.00 7.00");
}

using EditKeyValuesCommand = KeyEditorFixture;

TEST_F(EditKeyValuesCommand, WritesTheRecordsBackAsOneUndoStep)
{
    CRecordingWindow main{400, 300, false};
    host_->window = main.Handle();
    // The starred keys, 5 and 25, are the selected ones, which is why the asker below expects two
    // records.
    Keys(2, kTranslationKeys, "5* 20 25*");
    ComPtr<CKeyframeEditor> editor = OpenEditor(main.Handle(), "Software\\Kinovane Tests\\KeyValuesDialogTest");
    ASSERT_TRUE(editor);
    bool mainEnabled = true;
    // Stands in for the modal dialog: it edits the records directly, and returning true plays the
    // part of OK.
    editor->SetKeyValuesAsker([&](std::vector<KeyframeRecord>& records) {
        mainEnabled = IsWindowEnabled(main.Handle()) != FALSE;
        EXPECT_EQ(records.size(), 2u);
        for (KeyframeRecord& record : records)
            record.values[1] = 7;
        return true;
    });
    ExpectOneUndoStep([&] { editor->Execute(417); }, L"Edit Key Values", "edit");
    EXPECT_FALSE(mainEnabled) << "the main window is disabled while the dialog runs";
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    float values[3] = {};
    List(2, kTranslationKeys)->GetValues(25, values, 3);
    // X still equals the frame number, as the key was set up, so only the edited Y changed.
    EXPECT_EQ(values[0], 25.0f);
    EXPECT_EQ(values[1], 7.0f);
    List(2, kTranslationKeys)->GetValues(20, values, 3);
    EXPECT_EQ(values[1], 0.0f) << "an unselected key is left";
    DestroyWindow(editor->Window());
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kinovane Tests\\KeyValuesDialogTest");
}

} // namespace
} // namespace kinovane::testing
