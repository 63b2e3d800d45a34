// Edit Transform: the fields a matrix shows on each page and the matrix they
// give back, the "MatrixData" clipboard format, and the dialog storing what
// was typed into a bone's transform.
#include "dialogs/EditTransformDialog.h"

#include "ClipboardBlocks.h"
#include "SkeletonTree.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <commctrl.h>

#include <cmath>
#include <string>

namespace kinovane::testing {
namespace {

// Angles get ten times the tolerance of positions and scales, since they are in degrees and come
// back through inverse trigonometry.
void ExpectFields(const TransformFields& actual, const TransformFields& expected, const char* name)
{
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(actual.rotation[axis], expected.rotation[axis], 1e-3) << name << " rotation " << axis;
        EXPECT_NEAR(actual.position[axis], expected.position[axis], 1e-4) << name << " position " << axis;
        EXPECT_NEAR(actual.scale[axis], expected.scale[axis], 1e-4) << name << " scale " << axis;
    }
}

TEST(TransformFields, FieldsGiveTheirMatrixBackOnEitherPage)
{
    // The parent is both turned and moved, so a conversion that left out either part, or applied
    // it on the wrong side, would fail on the world page.
    CMat4 parentWorld;
    parentWorld.RotationXYZDegrees(10, 20, 30);
    // Elements 12 to 14 are the first three of row 3, where these row-vector matrices keep the
    // translation; the tests read the same places as m(3, 0) to m(3, 2).
    parentWorld.m[12] = 4, parentWorld.m[13] = -2, parentWorld.m[14] = 7;
    // The Y angles (0, 45 and 10) stay inside -90 to 90 degrees. Beyond that the same rotation has
    // another set of X, Y and Z angles, and comparing field by field could fail although the
    // matrix is right.
    const struct {
        const char* name;
        TransformFields fields;
    } cases[] = {
        {"identity", {}},
        {"moved", {{0, 0, 0}, {1, 2, 3}, {1, 1, 1}}},
        {"turned", {{30, 45, 60}, {0, 0, 0}, {1, 1, 1}}},
        {"everything", {{-20, 10, 170}, {-5, 0.5f, 8}, {2, 1, 3}}},
    };
    for (const auto& c : cases)
        for (bool world : {false, true}) {
            // Both calls must get the same page: on the world page the parent is taken out when
            // storing and multiplied back in when reading, so the two cancel.
            const tagMatrix stored = MatrixOfFields(c.fields, parentWorld, world);
            ExpectFields(FieldsOfMatrix(stored, parentWorld, world), c.fields, c.name);
        }
    // The world page's position is the local one carried by the parent.
    TransformFields local;
    local.position[0] = 1;
    // Stored as a local matrix but read as a world one, so here the parent does not cancel out.
    const TransformFields world = FieldsOfMatrix(MatrixOfFields(local, parentWorld, false), parentWorld, true);
    CVec3 expected;
    // Carrying (1, 0, 0) through the parent gives its first row plus its translation (4, -2, 7).
    TransformVec3(parentWorld, CVec3{1, 0, 0}, expected);
    EXPECT_NEAR(world.position[0], expected.x, 1e-4);
    EXPECT_NEAR(world.position[1], expected.y, 1e-4);
    EXPECT_NEAR(world.position[2], expected.z, 1e-4);
}

TEST(TransformFields, AShearedMatrixIsStoredWithoutShear)
{
    CMat4 sheared;
    // Rows 0 and 1 are now (1, 0, 0) and (0.5, 1, 0), whose dot product is 0.5 instead of 0.
    sheared.m[4] = 0.5f; // row 1 leans toward X
    sheared.m[12] = 3;
    const tagMatrix rebuilt = MatrixOfFields(FieldsOfMatrix(sheared, CMat4(), false), CMat4(), false);
    const CMat4 m(rebuilt);
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            // Scaling times rotation only stretches perpendicular rows, so a matrix rebuilt from
            // fields has a dot product of zero for each pair, whatever the lengths of the rows.
            const float dot = m(a, 0) * m(b, 0) + m(a, 1) * m(b, 1) + m(a, 2) * m(b, 2);
            EXPECT_NEAR(dot, 0, 1e-5) << "rows " << a << " and " << b;
        }
    // The translation is not part of the shear and has to come through unchanged.
    EXPECT_FLOAT_EQ(m(3, 0), 3);
}

TEST(MatrixData, ARoundTripThroughTheClipboardAndShortDataRefused)
{
    CRecordingWindow owner;
    CMat4 matrix;
    matrix.RotationXYZDegrees(5, 15, 25);
    matrix.m[12] = 9;
    ASSERT_TRUE(CopyMatrixData(owner.Handle(), matrix));
    tagMatrix pasted{};
    ASSERT_TRUE(PasteMatrixData(owner.Handle(), pasted));
    // Compared byte by byte, because the clipboard carries the raw floats and no rounding is
    // allowed.
    EXPECT_EQ(std::memcmp(&pasted, &matrix, sizeof pasted), 0);

    // 16 bytes, where a matrix needs 64.
    const float shortBlock[4] = {1, 2, 3, 4};
    ASSERT_TRUE(PutClipboardBlock(owner.Handle(), MatrixDataFormat(), shortBlock, sizeof shortBlock));
    // Starts as the identity, so that even a partial copy of 1, 2, 3, 4 would show in the
    // comparison below.
    tagMatrix untouched = CMat4();
    EXPECT_FALSE(PasteMatrixData(owner.Handle(), untouched));
    EXPECT_EQ(std::memcmp(&untouched, &static_cast<const tagMatrix&>(CMat4()), sizeof untouched), 0);

    ASSERT_TRUE(PutClipboardBlock(owner.Handle(), RegisterClipboardFormatW(L"SomethingElse"), shortBlock, 4));
    EXPECT_FALSE(PasteMatrixData(owner.Handle(), untouched)) << "no MatrixData at all";
}

// A hip at (0, 0, 4) with a knee 2 further along X.
class EditTransformTest : public SkeletonTree {
protected:
    void SetUp() override
    {
        SkeletonTree::SetUp();
        CMat4 hip, knee;
        hip.Translation(0, 0, 4);
        knee.Translation(2, 0, 0);
        // The hip is made first because the knee needs it as its parent. The knee's matrix is
        // relative to the hip, which puts the knee at (2, 0, 4) in the world.
        hip_ = Bone(L"Hip", 1, nullptr, &hip);
        knee_ = Bone(L"Knee", 2, hip_.Get(), &knee);
    }
    void TearDown() override
    {
        // The bones are released before the base class takes down the tree they belong to.
        hip_ = knee_ = nullptr;
        SkeletonTree::TearDown();
    }
    // Reads the matrix from the object tree and not from the dialog, so a test sees what was
    // really stored.
    static CMat4 Stored(IBone* bone)
    {
        ComPtr<IUserObject> child;
        ComPtr<IMatrix4x4> matrix;
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a matrix.
        EXPECT_EQ(ObjectOf(bone)->GetFirstChildByDerivedClassID(56, child.put()), S_OK);
        EXPECT_EQ(child.As(&matrix), S_OK);
        tagMatrix m = CMat4();
        EXPECT_EQ(matrix->GetMatrix(&m), S_OK);
        return m;
    }
    static std::string Field(HWND dialog, int id)
    {
        char text[64] = {};
        GetDlgItemTextA(dialog, id, text, 64);
        return text;
    }
    static void ChoosePage(HWND dialog, int page)
    {
        HWND tab = GetDlgItem(dialog, IDC_TRANSFORM_TAB);
        // Setting the selection from code sends no TCN_SELCHANGE, so the notification is sent by
        // hand below; without it the tab would change but the fields would stay on the old page.
        TabCtrl_SetCurSel(tab, page);
        NMHDR header{tab, UINT_PTR(IDC_TRANSFORM_TAB), UINT(TCN_SELCHANGE)};
        SendMessageW(dialog, WM_NOTIFY, IDC_TRANSFORM_TAB, reinterpret_cast<LPARAM>(&header));
    }

    CRecordingWindow owner_;
    ComPtr<IBone> hip_, knee_;
};

TEST_F(EditTransformTest, ARootBoneShowsTheSamePagesAndAChildItsPlaceInTheWorld)
{
    EXPECT_EQ(std::memcmp(&static_cast<const tagMatrix&>(ParentWorldTransform(ObjectOf(hip_.Get()).Get())),
                          &static_cast<const tagMatrix&>(CMat4()), sizeof(tagMatrix)),
              0);
    // Only the ancestors count: the hip's 4 along Z is in the product, the knee's own 2 along X is
    // not.
    const CMat4 kneeWorld = ParentWorldTransform(ObjectOf(knee_.Get()).Get());
    EXPECT_FLOAT_EQ(kneeWorld.m[14], 4) << "the hip's place";

    std::vector<std::string> shown;
    CEditTransformDialog dialog(ObjectOf(knee_.Get()).Get());
    INT_PTR ended = 0;
    // Run blocks until the dialog ends, so the steps work on it while it is open, and the last one
    // has to close it.
    RunDialogSteps(
        owner_, [&] { ended = dialog.Run(owner_.Handle()); },
        {
            [&](HWND d) {
                // The position fields are numbered X, Y, Z in a row, so X + 2 is Z.
                shown.push_back(Field(d, IDC_TRANSFORM_POSITION_X) + " " + Field(d, IDC_TRANSFORM_POSITION_X + 2));
                ChoosePage(d, 1);
                shown.push_back(Field(d, IDC_TRANSFORM_POSITION_X) + " " + Field(d, IDC_TRANSFORM_POSITION_X + 2));
            },
            [&](HWND d) { SendMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); },
        });
    EXPECT_EQ(ended, IDCANCEL);
    // Page 0 is the world: X 2 + 0 and Z 0 + 4. Page 1 is relative to the hip: X 2 and Z 0.
    EXPECT_EQ(shown, (std::vector<std::string>{"2.0000 4.0000", "2.0000 0.0000"}));
}

TEST_F(EditTransformTest, OkStoresTheTypedTransformAndCancelNothing)
{
    // The same X 5 and Z 0 are typed each time. On the world page the hip's 4 is taken off, so Z
    // is stored as 0 - 4 = -4; on the local page the numbers are stored as typed.
    const struct {
        const char* name;
        int page;
        int button;
        float storedX, storedZ;
    } cases[] = {
        {"world page", 0, IDOK, 5, -4},
        {"local page", 1, IDOK, 5, 0},
        {"cancel", 0, IDCANCEL, 2, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from the knee's first matrix again; otherwise the cancel case would
        // find the 5 stored by the case before it.
        CMat4 back;
        back.Translation(2, 0, 0);
        ComPtr<IUserObject> child;
        ComPtr<IMatrix4x4> matrix;
        ASSERT_EQ(ObjectOf(knee_.Get())->GetFirstChildByDerivedClassID(56, child.put()), S_OK);
        ASSERT_EQ(child.As(&matrix), S_OK);
        ASSERT_EQ(matrix->SetMatrix(&back), S_OK);

        CEditTransformDialog dialog(ObjectOf(knee_.Get()).Get());
        INT_PTR ended = 0;
        RunDialogSteps(owner_, [&] { ended = dialog.Run(owner_.Handle()); },
                       {
                           [&](HWND d) {
                               // The page is chosen before typing because a page change rewrites
                               // the fields.
                               ChoosePage(d, c.page);
                               SetDlgItemTextA(d, IDC_TRANSFORM_POSITION_X, "5");
                               SetDlgItemTextA(d, IDC_TRANSFORM_POSITION_X + 2, "0");
                           },
                           [&](HWND d) { SendMessageW(GetDlgItem(d, c.button), BM_CLICK, 0, 0); },
                       });
        // The button's control ID is also the result of Run, so one value serves for both.
        EXPECT_EQ(ended, c.button) << c.name;
        const CMat4 stored = Stored(knee_.Get());
        EXPECT_NEAR(stored(3, 0), c.storedX, 1e-4) << c.name;
        EXPECT_NEAR(stored(3, 2), c.storedZ, 1e-4) << c.name;
    }
}

} // namespace
} // namespace kinovane::testing
