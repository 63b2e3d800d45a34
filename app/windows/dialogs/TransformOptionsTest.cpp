// Transform Options without an animation: the matrix its choices make
// against a bounds record, and that matrix applied to a character's mesh and
// bones (targets, mirrors, selected bones moved once).
#include "dialogs/TransformOptions.h"
#include "dialogs/TransformOptionsWindow.h"

#include "CharacterRoot.h"
#include "SkeletonTree.h"
#include "TestHost.h"
#include "WindowCapture.h"

#include <cmath>
#include <string>

namespace kinovane::testing {
namespace {

TransformBounds Box(CVec3 low, CVec3 high)
{
    TransformBounds b;
    b.minimum = low, b.maximum = high;
    b.center = CVec3{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    b.size = CVec3{high.x - low.x, high.y - low.y, high.z - low.z};
    return b;
}

CVec3 Apply(const CMat4& m, CVec3 p)
{
    CVec3 q;
    TransformVec3(m, p, q);
    return q;
}

std::string Text(CVec3 v)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", v.x + 0.0f, v.y + 0.0f, v.z + 0.0f);
    return text;
}

TEST(TransformOptionsMatrix, ChoicesMoveScaleAndTurnAgainstTheBounds)
{
    const TransformBounds body = Box({-1, 2, -1}, {1, 6, 1}); // centre (0, 4, 0)
    const TransformBounds flat = Box({-1, 0, -2}, {1, 0, 2}); // no height
    const TransformBounds point = Box({3, 3, 3}, {3, 3, 3});  // no size at all
    TransformChoice standAt;
    standAt.position = true;
    standAt.positionValue = CVec3{5, 0, 7};
    TransformChoice center = standAt;
    center.positionOption = PositionOption::Center;
    TransformChoice offset = standAt;
    offset.positionOption = PositionOption::Offset;
    TransformChoice sizeUniform;
    sizeUniform.scale = sizeUniform.uniform = true;
    sizeUniform.scaleOption = ScaleOption::Size;
    sizeUniform.scaleValue = CVec3{4, 4, 8};
    TransformChoice sizeEach = sizeUniform;
    sizeEach.uniform = false;
    TransformChoice percent;
    percent.scale = true;
    percent.scaleValue = CVec3{2, 3, 4};
    TransformChoice turn;
    turn.rotate = true;
    turn.rotation = CVec3{0, 0, 90};
    turn.rotationOrigin = CVec3{1, 0, 0};
    TransformChoice standScaled = standAt;
    standScaled.scale = true;
    standScaled.scaleValue = CVec3{2, 2, 2};
    TransformChoice unchecked = standAt;
    unchecked.position = false;
    const struct {
        const char* name;
        TransformChoice choice;
        TransformBounds bounds;
        CVec3 from, to;
    } cases[] = {
        {"Stand At puts the lowest point at Y", standAt, body, {0, 2, 0}, {5, 0, 7}},
        {"Center puts the centre there", center, body, {0, 4, 0}, {5, 0, 7}},
        {"Stand At after doubling: still there", standScaled, Box({1, 2, 1}, {3, 6, 3}), {2, 2, 2}, {5, 0, 7}},
        {"Offset moves by the values", offset, body, {0, 4, 0}, {5, 4, 7}},
        {"Size, uniform: the smallest factor of the sized axes", sizeUniform, flat, {1, 0, 2}, {2, 0, 4}},
        {"Size on a flat axis keeps it", sizeEach, flat, {1, 1, 2}, {2, 1, 4}},
        {"Size on a target without size changes nothing", sizeUniform, point, {3, 3, 3}, {3, 3, 3}},
        {"Percent multiplies", percent, body, {1, 1, 1}, {2, 3, 4}},
        {"a turn about the rotation origin", turn, body, {2, 0, 0}, {1, 1, 0}},
        {"an unchecked column does nothing", unchecked, body, {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(Apply(TransformOptionsMatrix(c.choice, c.bounds), c.from)), Text(c.to)) << c.name;
}

// A started character with a triangle for its default mesh and a hip with
// a knee below it.
class TransformOptionsTest : public CharacterRoot {
protected:
    void SetUp() override
    {
        CharacterRoot::SetUp();
        ASSERT_EQ(character_->GetSkeleton(skeleton_.put()), S_OK);
        ASSERT_EQ(character_->GetDefaultMesh(mesh_.put()), S_OK);
        Fill(mesh_.Get(), {Vertex(0, 1, 0), Vertex(2, 1, 0), Vertex(0, 3, 0)}, {Face(0, 1, 2)});
        CMat4 hip, knee;
        hip.Translation(0, 4, 0);
        knee.Translation(0, -2, 0);
        hip_ = MakeBone(nullptr, L"Hip", 1, hip);
        knee_ = MakeBone(hip_.Get(), L"Knee", 2, knee);
    }
    void TearDown() override
    {
        hip_ = knee_ = nullptr;
        mesh_ = nullptr;
        skeleton_ = nullptr;
    }
    ComPtr<IBone> MakeBone(IBone* parent, const wchar_t* name, BYTE id, tagMatrix local)
    {
        return NewBone(skeleton_.Get(), name, id, parent, &local);
    }
    static void Select(IBone* bone)
    {
        ComPtr<IUserObject> object, matrix;
        ASSERT_EQ(bone->QueryInterface(IID_PPV_ARGS(object.put())), S_OK);
        ASSERT_EQ(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put()), S_OK);
        VARIANT yes;
        V_VT(&yes) = VT_BOOL;
        V_BOOL(&yes) = VARIANT_TRUE;
        ASSERT_EQ(matrix->SetValueByName(L"Selected", &yes), S_OK);
    }
    static CVec3 Place(IBone* bone)
    {
        tagMatrix m = CMat4();
        EXPECT_EQ(bone->get_LocalMatrix(&m), S_OK);
        return CVec3{m.m[12], m.m[13], m.m[14]};
    }
    HRESULT Run(TransformTarget target, const TransformChoice& choice)
    {
        return ApplyTransformToModel(top_.Get(), skeleton_.Get(), mesh_.Get(), target, choice,
                                     MeasureBounds(skeleton_.Get(), mesh_.Get()));
    }

    ComPtr<ISkeleton> skeleton_;
    ComPtr<IMesh> mesh_;
    ComPtr<IBone> hip_, knee_;
};

TEST_F(TransformOptionsTest, BoundsMeasureTheMeshTheBonesAndBoth)
{
    const TransformBoundsTable table = MeasureBounds(skeleton_.Get(), mesh_.Get());
    EXPECT_EQ(Text(table[kTargetMesh].minimum), Text({0, 1, 0}));
    EXPECT_EQ(Text(table[kTargetMesh].maximum), Text({2, 3, 0}));
    EXPECT_EQ(Text(table[kTargetBones].minimum), Text({0, 2, 0})) << "the knee lies 2 below the hip";
    EXPECT_EQ(Text(table[kTargetBones].maximum), Text({0, 4, 0}));
    EXPECT_EQ(Text(table[kTargetMeshAndBones].maximum), Text({2, 4, 0}));
    EXPECT_EQ(Text(table[kTargetBoneSelection].size), Text({0, 0, 0})) << "nothing selected";
}

TEST_F(TransformOptionsTest, StandAtZeroPutsTheMeshOnTheGroundInOneUndoStep)
{
    StartUndo();
    TransformChoice choice;
    choice.position = true;
    choice.positionValue = CVec3{0, 0, 0};
    ASSERT_EQ(Run(kTargetMesh, choice), S_OK);
    const TransformBoundsTable after = MeasureBounds(skeleton_.Get(), mesh_.Get());
    EXPECT_NEAR(after[kTargetMesh].minimum.y, 0, 1e-5);
    EXPECT_NEAR(after[kTargetMesh].center.x, 0, 1e-5);
    EXPECT_EQ(Text(Place(hip_.Get())), Text({0, 4, 0})) << "the bones are no target";
    EXPECT_EQ(LastUndo(), L"Transform Character");
}

TEST_F(TransformOptionsTest, MirrorsReverseTheWindingOnlyForAnOddNumberOfAxes)
{
    const struct {
        const char* name;
        std::array<bool, 3> mirror;
        USHORT second; // the face's second corner afterwards: 0 once its first two swapped
    } cases[] = {
        {"X", {true, false, false}, 0},
        {"X and Y", {true, true, false}, 1},
        {"X, Y and Z", {true, true, true}, 0},
    };
    for (const auto& c : cases) {
        Fill(mesh_.Get(), {Vertex(0, 1, 0), Vertex(2, 1, 0), Vertex(0, 3, 0)}, {Face(0, 1, 2)});
        TransformChoice choice;
        choice.mirror = c.mirror;
        ASSERT_EQ(Run(kTargetMesh, choice), S_OK) << c.name;
        const MeshRecords records = RecordsOf(mesh_.Get());
        ASSERT_EQ(records.faces.size(), 1u);
        EXPECT_EQ(records.faces[0].index[1], c.second) << c.name;
        EXPECT_FLOAT_EQ(records.vertices[1].x, c.mirror[0] ? -2.0f : 2.0f) << c.name;
    }
}

TEST_F(TransformOptionsTest, ASelectedBoneBelowASelectedBoneMovesOnceThroughItsParent)
{
    Select(hip_.Get());
    Select(knee_.Get());
    TransformChoice choice;
    choice.position = true;
    choice.positionOption = PositionOption::Offset;
    choice.positionValue = CVec3{1, 0, 0};
    ASSERT_EQ(Run(kTargetBoneSelection, choice), S_OK);
    EXPECT_EQ(Text(Place(hip_.Get())), Text({1, 4, 0}));
    EXPECT_EQ(Text(Place(knee_.Get())), Text({0, -2, 0})) << "the knee moved with the hip only";
    const MeshRecords records = RecordsOf(mesh_.Get());
    EXPECT_FLOAT_EQ(records.vertices[1].x, 2) << "the mesh is no target";
}

TEST_F(TransformOptionsTest, NothingCheckedChangesNothing)
{
    StartUndo();
    const MeshRecords before = RecordsOf(mesh_.Get());
    EXPECT_EQ(Run(kTargetMeshAndBones, TransformChoice{}), S_FALSE);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);
    EXPECT_EQ(Text(Place(hip_.Get())), Text({0, 4, 0}));
    EXPECT_EQ(LastUndo(), L"");
    EXPECT_EQ(Run(TransformTarget(7), TransformChoice{}), E_INVALIDARG);
}

// A host without a character: the window opens, offers the six targets and
// closes on Done, telling the host's window.
class CBareHost final : public CTestHostOf<IEditCharacter> {};

TEST(TransformOptionsWindow, OpensWithTheTargetsAndClosesOnDone)
{
    CRecordingWindow owner;
    ComPtr<CBareHost> host;
    host.Attach(new CBareHost());
    host->window = owner.Handle();
    ComPtr<CTransformOptionsWindow> window;
    ASSERT_EQ(CTransformOptionsWindow::Create(window.put()), S_OK);
    const HWND made = window->CreateModeless(host.Get(), owner.Handle(), WM_APP + 9);
    ASSERT_NE(made, nullptr) << "error " << GetLastError();
    EXPECT_EQ(SendDlgItemMessageW(made, IDC_TO_APPLY_TO, CB_GETCOUNT, 0, 0), 6);
    SendMessageW(GetDlgItem(made, IDC_TO_DONE), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(made));
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, owner.Handle(), WM_APP + 9, WM_APP + 9, PM_REMOVE)) << "the host was not told";
}

TEST(TransformTargetNames, TheTargetsFollowTheAnimationAndItsType)
{
    const struct {
        bool animated;
        LONG type;
        std::vector<std::wstring> names;
    } cases[] = {
        {false, 0, {L"Mesh and Bones", L"Mesh", L"Bones", L"All Selected", L"Mesh Selection", L"Bone Selection"}},
        {false, 1, {L"Mesh and Bones", L"Mesh", L"Bones", L"All Selected", L"Mesh Selection", L"Bone Selection"}},
        {true, 0, {L"Bones"}},
        {true, 1, {L"Mesh", L"Mesh Selection"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> names;
        for (const wchar_t* name : TransformTargetNames(c.animated, c.type))
            names.push_back(name);
        EXPECT_EQ(names, c.names) << c.animated << " " << c.type;
    }
}

} // namespace
} // namespace kinovane::testing
