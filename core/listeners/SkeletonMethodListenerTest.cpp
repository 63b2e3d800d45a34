/*
 * Runs the skeleton listener's centre, pivot and Apply on a small tree of four bones in two
 * branches, using a service that supplies the names and records each AfterApply. The fixture
 * writes the selection onto the bones' matrix children, where the listener reads it, and the table
 * tests set it afresh for each row. The Apply tests compare snapshots of the local matrices taken
 * before and after a call, so a bone that should have stayed put is checked as closely as one that
 * should have moved.
 */
#include "SkeletonMethodListener.h"

#include "ListeningHost.h"
#include "SkeletonTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// A mirror-like service for skeletons as the tools declare one.
class CTestSkeletonService final : public CSkeletonMethodListener {
public:
    const char* MethodName() override { return "mirrorSkeleton"; }
    // The two texts differ, so the undo description also shows which bAll reached the undo group.
    LPCWSTR UndoDescription(LONG bAll) override { return bAll ? L"Mirror Skeleton" : L"Mirror Bones"; }
    HRESULT AfterApply(IUserObject*, tagMatrix*, LONG bAll) override
    {
        afterApply.push_back(bAll);
        return S_OK;
    }
    // Apply adds one entry per completed call; a refused call returns earlier and leaves this
    // empty.
    std::vector<LONG> afterApply;

protected:
    // The tests call the methods directly, so no event has to be handled here.
    HRESULT OnMethodCall(tagVornEvent&) override { return S_OK; }
};

tagMatrix Moved(float x, float y, float z)
{
    CMat4 m;
    m.Translation(x, y, z);
    return m;
}

// Relies on a new CMat4 being the identity. Multiplied on the right it negates the first element
// of every row: a's translation (1, 0, 0) becomes (-1, 0, 0). Bones with no x offset change too,
// since their m[0] goes from 1 to -1.
tagMatrix MirrorX()
{
    CMat4 m;
    m.m[0] = -1;
    return m;
}

// Bones a (1, 0, 0) > b (0, 2, 0) > c (0, 0, 3) and a second top bone d
// (10, 0, 0); in the skeleton a sits at (1, 0, 0), b at (1, 2, 0), c at
// (1, 2, 3) and d at (10, 0, 0).
class SkeletonMethodListenerTest : public SkeletonTree {
protected:
    void SetUp() override
    {
        SkeletonTree::SetUp();
        ComPtr<IUserClass> matrixClass;
        ASSERT_EQ(top_->GetClassByID(kClassMatrix4x4, matrixClass.put()), S_OK);
        // Select writes this property on the matrix children, so their class has to declare it.
        AddPropertyIn(top_.Get(), matrixClass.Get(), L"Selected", L"Bool");
        service_.Attach(new CTestSkeletonService());
        const tagMatrix a = Moved(1, 0, 0), b = Moved(0, 2, 0), c = Moved(0, 0, 3), d = Moved(10, 0, 0);
        bones_[L"a"] = Bone(L"a", 1, nullptr, &a);
        bones_[L"b"] = Bone(L"b", 2, bones_[L"a"].Get(), &b);
        bones_[L"c"] = Bone(L"c", 3, bones_[L"b"].Get(), &c);
        bones_[L"d"] = Bone(L"d", 4, nullptr, &d);
    }
    void TearDown() override
    {
        // The references held here go before the base takes down the tree.
        bones_.clear();
        service_ = nullptr;
        SkeletonTree::TearDown();
    }

    // Expects a name from a to d: indexing the map with another name would insert a null bone.
    ComPtr<IUserObject> LocalObject(const wchar_t* bone)
    {
        ComPtr<IUserObject> child;
        EXPECT_EQ(ObjectOf(bones_[bone].Get())->GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put()), S_OK);
        return child;
    }
    CMat4 Local(const wchar_t* bone)
    {
        ComPtr<IMatrix4x4> matrix;
        CMat4 local;
        EXPECT_EQ(LocalObject(bone).As(&matrix), S_OK);
        EXPECT_EQ(matrix->GetMatrix(&local), S_OK);
        return local;
    }
    // Each bone whose letter occurs in the text is selected and the others are cleared: "bc"
    // writes 1 to b and c, 0 to a and d. A failed assertion leaves only this helper, not the test
    // that called it.
    void Select(const std::wstring& names)
    {
        for (const wchar_t* bone : {L"a", L"b", L"c", L"d"}) {
            Var on(LONG(names.find(bone) != std::wstring::npos));
            ASSERT_EQ(LocalObject(bone)->SetValueByName(L"Selected", &on.v), S_OK);
        }
    }
    std::map<std::wstring, CMat4> Locals()
    {
        std::map<std::wstring, CMat4> all;
        for (const wchar_t* bone : {L"a", L"b", L"c", L"d"})
            all[bone] = Local(bone);
        return all;
    }

    ComPtr<CTestSkeletonService> service_;
    std::map<std::wstring, ComPtr<IBone>> bones_;
};

TEST_F(SkeletonMethodListenerTest, CentreIsTheMeanPositionOfTheCountedBones)
{
    // For all four bones the mean is x (1 + 1 + 1 + 10) / 4 = 3.25, y (2 + 2) / 4 = 1 and z 3 / 4
    // = 0.75. For c and d it is (1 + 10) / 2 = 5.5, 2 / 2 = 1 and 3 / 2 = 1.5.
    const struct {
        const wchar_t* selected;
        LONG bAll;
        HRESULT result;
        tagVertex3d centre;
    } rows[] = {
        {L"", TRUE, S_OK, {3.25f, 1, 0.75f}},  // every bone, children included
        {L"b", FALSE, S_OK, {1, 2, 0}},        // b's place in the skeleton, not its local offset
        {L"bc", FALSE, S_OK, {1, 2, 0}},       // c lies below the selected b: not counted on its own
        {L"cd", FALSE, S_OK, {5.5f, 1, 1.5f}}, // d's place owes nothing to the branch walked before it
        {L"", FALSE, E_FAIL, {0, 0, 0}},       // nothing selected
    };
    for (const auto& row : rows) {
        Select(row.selected);
        // Starting away from zero shows that the failing row writes the origin rather than leaving
        // the output alone.
        tagVertex3d out{-1, -1, -1};
        EXPECT_EQ(service_->GetCentre(skeletonObject_.Get(), row.bAll, &out), row.result) << row.selected;
        EXPECT_FLOAT_EQ(out.x, row.centre.x) << row.selected << " bAll " << row.bAll;
        EXPECT_FLOAT_EQ(out.y, row.centre.y) << row.selected << " bAll " << row.bAll;
        EXPECT_FLOAT_EQ(out.z, row.centre.z) << row.selected << " bAll " << row.bAll;
    }
}

TEST_F(SkeletonMethodListenerTest, PivotOfWhatIsNotASkeletonIsTheOrigin)
{
    Select(L"d");
    // Mode 0 is expected to give the origin even where the bones' centre is (3.25, 1, 0.75), mode
    // 1 the centre, and mode 2 the point passed in. A target without a centre still yields S_OK
    // here.
    const struct {
        IUserObject* target;
        LONG mode;
        LONG bAll;
        tagVertex3d expected;
    } rows[] = {
        {skeletonObject_.Get(), 1, FALSE, {10, 0, 0}}, {skeletonObject_.Get(), 0, TRUE, {0, 0, 0}},
        {skeletonObject_.Get(), 2, TRUE, {7, 8, 9}},   {ObjectOf(bones_[L"a"].Get()).Get(), 1, TRUE, {0, 0, 0}},
        {modelObject_.Get(), 1, TRUE, {0, 0, 0}},      {nullptr, 1, TRUE, {0, 0, 0}},
    };
    for (const auto& row : rows) {
        tagVertex3d out{-1, -1, -1};
        EXPECT_EQ(service_->GetPivot(row.target, row.mode, 7, 8, 9, row.bAll, &out), S_OK);
        EXPECT_EQ(out.x, row.expected.x) << "mode " << row.mode;
        EXPECT_EQ(out.y, row.expected.y) << "mode " << row.mode;
        EXPECT_EQ(out.z, row.expected.z) << "mode " << row.mode;
    }
    // Called directly, GetCentre does report the failure, after it has zeroed the output.
    tagVertex3d out{-1, -1, -1};
    EXPECT_EQ(service_->GetCentre(modelObject_.Get(), TRUE, &out), E_FAIL);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(service_->GetCentre(skeletonObject_.Get(), TRUE, nullptr), E_POINTER);
}

TEST_F(SkeletonMethodListenerTest, ApplyMultipliesTheReachedBonesInOneUndoStep)
{
    StartUndo();
    const struct {
        const wchar_t* selected;
        LONG bAll;
        const wchar_t* changed;
        const wchar_t* description;
    } rows[] = {
        {L"", TRUE, L"ad", L"Mirror Skeleton"},   // the top bones; their children follow them
        {L"bc", TRUE, L"ad", L"Mirror Skeleton"}, // the selection plays no part with bAll
        {L"bc", FALSE, L"b", L"Mirror Bones"},    // c moves with b, not on its own
        {L"cd", FALSE, L"cd", L"Mirror Bones"},   {L"", FALSE, L"", L"Mirror Bones"}, // nothing selected: an empty step
    };
    tagMatrix mirror = MirrorX();
    for (const auto& row : rows) {
        Select(row.selected);
        const std::map<std::wstring, CMat4> before = Locals();
        ASSERT_EQ(service_->Apply(skeletonObject_.Get(), &mirror, row.bAll), S_OK);
        EXPECT_EQ(service_->afterApply.back(), row.bAll);
        const std::map<std::wstring, CMat4> after = Locals();
        for (const auto& [name, local] : before) {
            const bool changes = std::wstring(row.changed).find(name) != std::wstring::npos;
            // The order of the factors matters: a's local x mirror moves its translation to x =
            // -1, while mirror x local would leave it at 1.
            const tagMatrix expected = changes ? Product(local, mirror) : static_cast<const tagMatrix&>(local);
            ExpectMatrixNear(after.at(name), expected,
                             std::string("row ") + std::to_string(&row - rows) + " bone " +
                                 std::string(name.begin(), name.end()));
        }
        // Undoing puts the matrices back for the next row. The row that changes no bone has
        // nothing to restore and skips this.
        if (*row.changed) {
            EXPECT_EQ(LastUndo(), row.description);
            // A single step must restore every changed bone, so a and d written in separate steps
            // would fail here.
            ASSERT_EQ(handler_->Undo(1), S_OK);
            for (const auto& [name, local] : before)
                ExpectMatrixNear(Local(name.c_str()), local, "undone");
        }
    }
}

TEST_F(SkeletonMethodListenerTest, ApplyRefusesBadArgumentsBeforeAnyChange)
{
    Select(L"a");
    StartUndo();
    const std::map<std::wstring, CMat4> before = Locals();
    tagMatrix mirror = MirrorX();
    EXPECT_EQ(service_->Apply(ObjectOf(bones_[L"a"].Get()).Get(), &mirror, TRUE), E_FAIL);
    EXPECT_EQ(service_->Apply(modelObject_.Get(), &mirror, FALSE), E_FAIL);
    EXPECT_EQ(service_->Apply(nullptr, &mirror, TRUE), E_FAIL);
    EXPECT_EQ(service_->Apply(skeletonObject_.Get(), nullptr, TRUE), E_POINTER);
    EXPECT_TRUE(service_->afterApply.empty());
    // Apply checks its target and matrix before it creates the undo group, so no named step may
    // appear.
    EXPECT_EQ(LastUndo(), L"");
    for (const auto& [name, local] : before)
        ExpectMatrixNear(Local(name.c_str()), local, "refused");
}

} // namespace
} // namespace kinovane::testing
