// Transform Options: the matrix its choices make against a bounds record;
// that matrix applied to a character's mesh and bones (targets, mirrors,
// selected bones moved once) or, with an animation, to its keys at the
// current frame or every frame; the window's targets following the
// animation and "AnimationType", and its choices kept in the registry.
#include "dialogs/TransformOptions.h"
#include "dialogs/TransformOptionsWindow.h"

#include "CharacterRoot.h"
#include "MeshAnimation.h"
#include "SettingsKey.h"
#include "SkeletonTree.h"
#include "TestBstr.h"
#include "TestHost.h"
#include "ViewTestHost.h"
#include "WindowCapture.h"

#include <cmath>
#include <string>

namespace kinovane::testing {
namespace {

// Derives centre and size from two corners, so a case cannot state a record that contradicts
// itself: ({-1, 2, -1}, {1, 6, 1}) gives centre (0, 4, 0) and size (2, 4, 2). `low` must not
// exceed `high` on an axis, or the size turns negative.
TransformBounds Box(CVec3 low, CVec3 high)
{
    TransformBounds b;
    b.minimum = low, b.maximum = high;
    b.center = CVec3{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    b.size = CVec3{high.x - low.x, high.y - low.y, high.z - low.z};
    return b;
}

// Runs one point through the matrix, so that a case can say where a point lands instead of listing
// sixteen matrix elements.
CVec3 Apply(const CMat4& m, CVec3 p)
{
    CVec3 q;
    TransformVec3(m, p, q);
    return q;
}

// Points are compared as text rounded to three decimals, which absorbs float noise and gives
// readable failures. Adding 0.0f turns an exact negative zero into plain zero, which would
// otherwise print as "-0.000" and differ from the expected text.
std::string Text(CVec3 v)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", v.x + 0.0f, v.y + 0.0f, v.z + 0.0f);
    return text;
}

TEST(TransformOptionsMatrix, ChoicesMoveScaleAndTurnAgainstTheBounds)
{
    const TransformBounds body = Box({-1, 2, -1}, {1, 6, 1}); // centre (0, 4, 0)
    // With a height of 0 there is no factor that reaches a wanted height: 4 / 0 must not enter the
    // matrix. The flat axis keeps factor 1 and is left out when the uniform factor is chosen.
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
    // Against `flat`, whose size is (2, 0, 4), the sized axes give 4 / 2 = 2 and 8 / 4 = 2, so the
    // uniform factor is 2 and (1, 0, 2) goes to (2, 0, 4).
    sizeUniform.scaleValue = CVec3{4, 4, 8};
    TransformChoice sizeEach = sizeUniform;
    sizeEach.uniform = false;
    TransformChoice percent;
    percent.scale = true;
    percent.scaleValue = CVec3{2, 3, 4};
    TransformChoice turn;
    // About (1, 0, 0) the point (2, 0, 0) is the arm (1, 0, 0); a quarter turn about Z makes it
    // (0, 1, 0), and adding the origin back gives (1, 1, 0). A turn about zero would give (0, 2,
    // 0) instead.
    turn.rotate = true;
    turn.rotation = CVec3{0, 0, 90};
    turn.rotationOrigin = CVec3{1, 0, 0};
    // Shows that the translation is worked out after scaling. Doubling the box (1, 2, 1) to (3, 6,
    // 3) about zero puts its centre at (4, 8, 4) and its lowest Y at 4, so the move is (1, -4, 3),
    // and (2, 2, 2) goes by (4, 4, 4) to (5, 0, 7).
    TransformChoice standScaled = standAt;
    standScaled.scale = true;
    standScaled.scaleValue = CVec3{2, 2, 2};
    // Keeps its position values while the flag is off, so the case fails if values are used
    // without looking at their checkbox.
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
    // The base fixture goes first because `character_` is used right after it. The mesh spans (0,
    // 1, 0) to (2, 3, 0). The knee's matrix is relative to the hip, so the knee stands at 4 - 2 =
    // 2 in height; the expected numbers in the tests below rest on these places.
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
    // The references are given up here, bones before mesh and skeleton, instead of waiting for the
    // members' destruction.
    void TearDown() override
    {
        hip_ = knee_ = nullptr;
        mesh_ = nullptr;
        skeleton_ = nullptr;
    }
    // A null `parent` makes a root bone. `id` is the number vertices are bound by and the index
    // `PosedAt` reads the pose list with. The matrix comes by value so that its address can be
    // handed on.
    ComPtr<IBone> MakeBone(IBone* parent, const wchar_t* name, BYTE id, tagMatrix local)
    {
        return NewBone(skeleton_.Get(), name, id, parent, &local);
    }
    // Sets the flag on the bone's matrix child, where the measuring and applying code looks for a
    // bone's selection, not on the bone itself. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    static void Select(IBone* bone)
    {
        ComPtr<IUserObject> object, matrix;
        ASSERT_EQ(bone->QueryInterface(IID_PPV_ARGS(object.put())), S_OK);
        ASSERT_EQ(object->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put()), S_OK);
        VARIANT yes;
        V_VT(&yes) = VT_BOOL;
        // An automation boolean is true as VARIANT_TRUE, which is -1 and not 1. The variant owns
        // no memory, so it needs no clearing.
        V_BOOL(&yes) = VARIANT_TRUE;
        ASSERT_EQ(matrix->SetValueByName(L"Selected", &yes), S_OK);
    }
    // Reads the translation of the local matrix, relative to the parent: the knee gives (0, -2, 0)
    // although it stands at height 2. A bone carried along by its parent therefore keeps its value
    // here.
    static CVec3 Place(IBone* bone)
    {
        // Starting from the identity gives (0, 0, 0) when the call fails without writing, as
        // EXPECT does not stop the reading below.
        tagMatrix m = CMat4();
        EXPECT_EQ(bone->get_LocalMatrix(&m), S_OK);
        return CVec3{m.m[12], m.m[13], m.m[14]};
    }
    // The bounds are measured anew for each run, before anything changes, so that a second run in
    // one test works against the model as the first one left it.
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
    // The union takes each axis from whichever part reaches further: X 2 from the triangle, Y 4
    // from the hip.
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
    // The triangle's centre is (1, 2, 0) and its lowest Y is 1, so standing at zero moves it by
    // (-1, -1, 0). It then spans X from -1 to 1 and Y from 0 to 2.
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
        // Swapping the first two corners turns (0, 1, 2) into (1, 0, 2). One or three mirrored
        // axes turn a face inside out, and the swap makes up for it; two axes amount to a half
        // turn, which keeps the winding.
        USHORT second; // the face's second corner afterwards: 0 once its first two swapped
    } cases[] = {
        {"X", {true, false, false}, 0},
        {"X and Y", {true, true, false}, 1},
        {"X, Y and Z", {true, true, true}, 0},
    };
    for (const auto& c : cases) {
        // Each case needs the triangle afresh, since the case before has left it mirrored and
        // perhaps rewound.
        Fill(mesh_.Get(), {Vertex(0, 1, 0), Vertex(2, 1, 0), Vertex(0, 3, 0)}, {Face(0, 1, 2)});
        TransformChoice choice;
        // A mirror alone is enough for the apply to do its work and return S_OK; rotate, position
        // and scale stay unchecked.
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
    // The knee's own matrix stays as it was while the hip takes it along to (1, 2, 0). Had the
    // offset been applied to the knee as well, its local X would no longer be 0.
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
    // 7 lies beyond `kTargetCount`, which is 6. The choice is empty too, so this also fixes the
    // order of the checks: a bad target is reported before the S_FALSE for nothing checked.
    EXPECT_EQ(Run(TransformTarget(7), TransformChoice{}), E_INVALIDARG);
}

// The same character with the animation "Walk" of four frames: the hip's
// translation keys at frames 1 and 4 carry it from x 0 to x 3, and the
// triangle's first vertex is bound to the hip.
class AnimatedTransformOptions : public TransformOptionsTest {
protected:
    void SetUp() override
    {
        TransformOptionsTest::SetUp();
        // The fourth argument binds the first vertex to bone 1, the hip. The other two have no
        // bone and stay in place when the mesh is skinned.
        Fill(mesh_.Get(), {Vertex(0, 1, 0, 1), Vertex(2, 1, 0), Vertex(0, 3, 0)}, {Face(0, 1, 2)});
        Bstr name(L"Walk");
        ASSERT_EQ(character_->CreateAnimation(name.b, walk_.put()), S_OK);
        ASSERT_EQ(walk_->put_NumFrames(4), S_OK);
        // Frame 3 lies between the keys at 1 and 4, so that rewriting the current frame has to
        // make a new key there.
        ASSERT_EQ(walk_->put_CurrentFrame(3), S_OK);
        ComPtr<IUnknown> found;
        ASSERT_EQ(hip_->GetAnimKeyList(walk_.Get(), found.put()), S_OK);
        ASSERT_EQ(found.As(&hipKeys_), S_OK);
        // The key values add to the rest place: the hip stays at height 4 with a key Y of 0. X
        // grows by 1 per frame, so it is 0, 1, 2 and 3 at frames 1 to 4.
        const float start[3] = {0, 0, 0}, end[3] = {3, 0, 0};
        ASSERT_EQ(Track(&IAnimKeyList::GetTranslationList)->SetValues(1, start, 3), S_OK);
        ASSERT_EQ(Track(&IAnimKeyList::GetTranslationList)->SetValues(4, end, 3), S_OK);
    }
    // The animation's references go before the base fixture gives up the bones, mesh and skeleton
    // they belong with.
    void TearDown() override
    {
        hipKeys_ = nullptr;
        walk_ = nullptr;
        TransformOptionsTest::TearDown();
    }
    // The getter is passed as a member pointer, so the same steps serve the key list's other
    // getters of this signature. The calling convention is part of the pointer's type and must
    // match that of the COM methods.
    ComPtr<IKeyFrameList> Track(HRESULT (STDMETHODCALLTYPE IAnimKeyList::*get)(IUnknown**))
    {
        ComPtr<IUnknown> found;
        ComPtr<IKeyFrameList> list;
        EXPECT_EQ((hipKeys_.Get()->*get)(found.put()), S_OK);
        EXPECT_EQ(found.As(&list), S_OK);
        return list;
    }
    // Where a bone stands at a frame of the walk.
    CVec3 PosedAt(BYTE id, LONG frame)
    {
        // 256 entries leave room for whatever a BYTE can index, so `id` needs no range check.
        std::vector<tagMatrix> list(256);
        std::vector<ULONG> present(256);
        EXPECT_EQ(skeleton_->BuildTransformListFrame(frame, walk_.Get(), list.data(), present.data(), 256), S_OK);
        // Unlike `Place`, these are places in the model and not relative to the parent: the knee
        // reads height 2 here, not -2.
        return CVec3{list[id].m[12], list[id].m[13], list[id].m[14]};
    }
    // One text for the whole walk lets a test compare all poses before and after at once. Each
    // frame ends with a space, which the expected texts must have too, the last frame included.
    std::string PosedHipAndKnee()
    {
        std::string text;
        for (LONG frame = 1; frame <= 4; ++frame)
            text += Text(PosedAt(1, frame)) + Text(PosedAt(2, frame)) + " ";
        return text;
    }
    // No bounds are passed, unlike in `Run`: the apply measures them itself at each frame it
    // rewrites.
    HRESULT RunAnimated(LONG type, TransformTarget target, FrameRange frames, const TransformChoice& choice)
    {
        return ApplyTransformToAnimation(top_.Get(), skeleton_.Get(), mesh_.Get(), walk_.Get(), type, target, frames,
                                         choice);
    }
    // May return null after a failed EXPECT, so the callers assert the list before using it.
    ComPtr<IMeshKeyList> MeshKeys()
    {
        ComPtr<IMeshAnimation> meshAnimation;
        ComPtr<IMeshKeyList> keys;
        EXPECT_EQ(mesh_.As(&meshAnimation), S_OK);
        EXPECT_EQ(meshAnimation->GetMeshKeyList(walk_.Get(), keys.put()), S_OK);
        return keys;
    }
    // Reads the three vertices straight from the key list, so the texts show the keys and not the
    // mesh's own vertices.
    std::string KeyText(IMeshKeyList* keys, LONG frame)
    {
        std::vector<tagVertex3d> places(3);
        EXPECT_EQ(keys->GetVertexRange(frame, places.data(), 0, 3), S_OK) << frame;
        return Text(places[0]) + Text(places[1]) + Text(places[2]);
    }

    ComPtr<IAnimation> walk_;
    ComPtr<IAnimKeyList> hipKeys_;
};

TEST_F(AnimatedTransformOptions, BoundsAtAFrameFollowThePoseOrTheMeshKeys)
{
    // Frame 4: the hip stands at x 3, and the vertex bound to it with it.
    const TransformBoundsTable posed = MeasureBoundsAtFrame(skeleton_.Get(), mesh_.Get(), walk_.Get(), 4, 0);
    // The bound vertex moves from (0, 1, 0) to (3, 1, 0), while (2, 1, 0) and (0, 3, 0) stay. The
    // minimum X of 0 thus comes from the third vertex and the maximum of 3 from the bound one.
    EXPECT_EQ(Text(posed[kTargetMesh].minimum), Text({0, 1, 0}));
    EXPECT_EQ(Text(posed[kTargetMesh].maximum), Text({3, 3, 0}));
    EXPECT_EQ(Text(posed[kTargetBones].minimum), Text({3, 2, 0}));
    EXPECT_EQ(Text(posed[kTargetBones].maximum), Text({3, 4, 0}));
    EXPECT_EQ(Text(posed[kTargetMeshAndBones].maximum), Text({3, 4, 0}));
    EXPECT_EQ(Text(MeasureBounds(skeleton_.Get(), mesh_.Get())[kTargetMesh].maximum), Text({2, 3, 0}))
        << "the rest pose is left alone";

    // Vertex animation: the mesh stands at its keys, halfway at frame 3.
    const ComPtr<IMeshKeyList> keys = MeshKeys();
    ASSERT_TRUE(keys);
    // The keys differ only in Z, 0 at frame 2 and 4 at frame 4, so frame 3 must measure Z 2 with
    // no depth.
    tagVertex3d low[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, high[3] = {{0, 0, 4}, {1, 0, 4}, {0, 1, 4}};
    ComPtr<IMeshKey> key;
    ASSERT_EQ(keys->CreateFrame(2, low, 3, key.put()), S_OK);
    key = nullptr;
    ASSERT_EQ(keys->CreateFrame(4, high, 3, key.put()), S_OK);
    const TransformBoundsTable keyed = MeasureBoundsAtFrame(skeleton_.Get(), mesh_.Get(), walk_.Get(), 3, 1);
    EXPECT_EQ(Text(keyed[kTargetMesh].minimum), Text({0, 0, 2}));
    EXPECT_EQ(Text(keyed[kTargetMesh].maximum), Text({1, 1, 2}));
    // The hip's translation key track would put it at X 2 at frame 3; an X of 0 shows that the
    // bone pose is left out for vertex animation.
    EXPECT_EQ(Text(keyed[kTargetBones].maximum), Text({0, 4, 0})) << "the bones at rest";
}

TEST_F(AnimatedTransformOptions, KeysOfTheTopBonesAtTheCurrentFrameOrEveryFrame)
{
    TransformChoice offset;
    offset.position = true;
    offset.positionOption = PositionOption::Offset;
    offset.positionValue = CVec3{0, 0, 1};
    const struct {
        const char* name;
        FrameRange frames;
        // The hip and the knee at frames 1 to 4.
        const char* posed;
    } cases[] = {
        // The new key at frame 3 bends the way from frame 1 to it.
        {"the current frame (3) only", FrameRange::Current,
         "(0.000, 4.000, 0.000)(0.000, 2.000, 0.000) (1.000, 4.000, 0.500)(1.000, 2.000, 0.500) "
         "(2.000, 4.000, 1.000)(2.000, 2.000, 1.000) (3.000, 4.000, 0.000)(3.000, 2.000, 0.000) "},
        // Each frame moves once: a new key at frame 1 must not move frame 2 before it is read.
        {"every frame", FrameRange::All,
         "(0.000, 4.000, 1.000)(0.000, 2.000, 1.000) (1.000, 4.000, 1.000)(1.000, 2.000, 1.000) "
         "(2.000, 4.000, 1.000)(2.000, 2.000, 1.000) (3.000, 4.000, 1.000)(3.000, 2.000, 1.000) "},
    };
    StartUndo();
    const std::string before = PosedHipAndKnee();
    for (const auto& c : cases) {
        ASSERT_EQ(RunAnimated(0, kTargetBones, c.frames, offset), S_OK) << c.name;
        EXPECT_EQ(PosedHipAndKnee(), c.posed) << c.name;
        EXPECT_EQ(Text(Place(hip_.Get())), Text({0, 4, 0})) << c.name << ": the rest pose is left alone";
        EXPECT_EQ(LastUndo(), L"Transform Character") << c.name;
        // A single undo must bring back the whole run, however many keys it wrote. It also gives
        // the next case the original keys to start from.
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(PosedHipAndKnee(), before) << c.name << ": undone";
    }
    // Against the posed mesh: "Stand At" 0 puts its lowest point at frame 3
    // (the vertex bound to the hip) on the ground.
    TransformChoice standAt;
    // The position value stays at its default. At frame 3 the posed mesh spans (0, 1, 0) to (2, 3,
    // 0), so the hip's key moves by (-1, -1, 0). The bound vertex drops to height 0; the unbound
    // ones remain at 1 and 3.
    standAt.position = true;
    ASSERT_EQ(RunAnimated(0, kTargetBones, FrameRange::Current, standAt), S_OK);
    EXPECT_NEAR(MeasureBoundsAtFrame(skeleton_.Get(), mesh_.Get(), walk_.Get(), 3, 0)[kTargetMesh].minimum.y, 0, 1e-4);
}

TEST_F(AnimatedTransformOptions, MeshKeysMoveWhereAFrameHasOne)
{
    const ComPtr<IMeshKeyList> keys = MeshKeys();
    ASSERT_TRUE(keys);
    // Both frames get the same places, so one text describes either key before the change. They
    // differ from the mesh's own vertices.
    tagVertex3d places[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (LONG frame : {2, 3}) {
        ComPtr<IMeshKey> key;
        ASSERT_EQ(keys->CreateFrame(frame, places, 3, key.put()), S_OK);
    }
    // The second vertex selected for "Mesh Selection".
    {
        // The block ends the lock before the transform is applied to the same mesh.
        CMeshLock lock(mesh_.Get());
        ASSERT_TRUE(lock.Locked());
        // Sets the one bit and leaves the vertex's other flags as they are.
        lock.vertices[1].flags |= kElementSelected;
    }
    TransformChoice offset;
    offset.position = true;
    offset.positionOption = PositionOption::Offset;
    offset.positionValue = CVec3{0, 0, 5};
    const std::string still = "(0.000, 0.000, 0.000)(1.000, 0.000, 0.000)(0.000, 1.000, 0.000)";
    const std::string moved = "(0.000, 0.000, 5.000)(1.000, 0.000, 5.000)(0.000, 1.000, 5.000)";
    const std::string selected = "(0.000, 0.000, 0.000)(1.000, 0.000, 5.000)(0.000, 1.000, 0.000)";
    const struct {
        const char* name;
        TransformTarget target;
        FrameRange frames;
        std::string frame2, frame3;
    } cases[] = {
        {"Mesh, the current frame", kTargetMesh, FrameRange::Current, still, moved},
        {"Mesh Selection, every frame", kTargetMeshSelection, FrameRange::All, selected, selected},
    };
    StartUndo();
    for (const auto& c : cases) {
        ASSERT_EQ(RunAnimated(1, c.target, c.frames, offset), S_OK) << c.name;
        EXPECT_EQ(KeyText(keys.Get(), 2), c.frame2) << c.name;
        EXPECT_EQ(KeyText(keys.Get(), 3), c.frame3) << c.name;
        // "Every frame" runs to frame 4, but vertex keys are only moved where they exist, unlike
        // bone keys, which are made where missing.
        EXPECT_NE(keys->FrameExists(4), S_OK) << c.name << ": a frame without a key gets none";
        EXPECT_EQ(LastUndo(), L"Transform Character") << c.name;
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(KeyText(keys.Get(), 3), still) << c.name << ": undone";
    }
    // The offset is checked in both calls, so the refusal comes from the target alone and not from
    // an empty choice.
    EXPECT_EQ(RunAnimated(1, kTargetBones, FrameRange::Current, offset), E_INVALIDARG) << "no bones with vertex keys";
    EXPECT_EQ(RunAnimated(0, kTargetMesh, FrameRange::Current, offset), E_INVALIDARG) << "no mesh with bone keys";
}

TEST_F(AnimatedTransformOptions, NothingCheckedChangesNoKey)
{
    StartUndo();
    const std::string before = PosedHipAndKnee();
    TransformChoice mirrorOnly;
    // The same choice applied to the model would count as a change; for keys it must end in
    // S_FALSE like an empty one.
    mirrorOnly.mirror = {true, false, false};
    for (FrameRange frames : {FrameRange::Current, FrameRange::All}) {
        EXPECT_EQ(RunAnimated(0, kTargetBones, frames, TransformChoice{}), S_FALSE);
        EXPECT_EQ(RunAnimated(0, kTargetBones, frames, mirrorOnly), S_FALSE) << "mirrors are no key change";
    }
    EXPECT_EQ(PosedHipAndKnee(), before);
    // Unchanged poses alone would not prove this: a key written at frame 2 with the value it
    // already had would leave them equal. The missing key does.
    EXPECT_NE(Track(&IAnimKeyList::GetTranslationList)->FrameExists(2), S_OK);
    EXPECT_EQ(LastUndo(), L"");
}

// The window over a host whose active character is the fixture's, with the
// walk selected and the "AnimationType" preference.
class TransformOptionsWindowTest : public AnimatedTransformOptions {
protected:
    void SetUp() override
    {
        AnimatedTransformOptions::SetUp();
        host_.Attach(new CViewTestHost());
        host_->window = owner_.Handle();
        host_->character = character_;
        host_->skeleton = skeleton_;
        host_->selAnimation = walk_;
        // Choices left by an earlier run would be read when the window opens and upset the
        // expected defaults. The result is ignored, as the key need not exist.
        RegDeleteKeyA(HKEY_CURRENT_USER, SettingsKeyPath("TransformOptions").c_str());
    }
    void TearDown() override
    {
        // A test that stopped early leaves its window open. It is destroyed while its host still
        // exists, and the registry key is deleted last so that anything written on closing goes
        // too.
        if (window_ && window_->Window())
            DestroyWindow(window_->Window());
        window_ = nullptr;
        host_ = nullptr;
        RegDeleteKeyA(HKEY_CURRENT_USER, SettingsKeyPath("TransformOptions").c_str());
        AnimatedTransformOptions::TearDown();
    }
    // Drops the former window object first, so that a second call starts a new one that can know
    // earlier choices only from the registry. The handle may be null, which the callers assert.
    HWND Open()
    {
        window_ = nullptr;
        EXPECT_EQ(CTransformOptionsWindow::Create(window_.put()), S_OK);
        return window_->CreateModeless(host_.Get(), owner_.Handle(), WM_APP + 9);
    }
    // Needs an open window. The value is stored before the event is sent, because the event filled
    // in here names the property without carrying its value.
    void SetAnimationType(LONG type)
    {
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = type;
        ASSERT_EQ(host_->Preference(L"View")->SetValueByName(L"AnimationType", &value), S_OK);
        // As the host hands on the preference's change.
        tagVornEvent event{};
        event.size = sizeof event;
        event.type = eventProperty;
        event.obj = host_->Preference(L"View").Get();
        event.prop.Name = L"AnimationType";
        window_->onEvent(&event);
    }
    std::vector<std::wstring> Targets() const
    {
        std::vector<std::wstring> names;
        const HWND list = GetDlgItem(window_->Window(), IDC_TO_APPLY_TO);
        for (LRESULT i = 0; i < SendMessageW(list, CB_GETCOUNT, 0, 0); ++i) {
            // CB_GETLBTEXT takes no buffer length, so the array must be large enough for the
            // longest target name.
            wchar_t text[64] = {};
            SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            names.push_back(text);
        }
        return names;
    }

    // Declared first and so destroyed last: the owner outlasts the host and the window that refer
    // to it.
    CRecordingWindow owner_;
    ComPtr<CViewTestHost> host_;
    ComPtr<CTransformOptionsWindow> window_;
};

TEST_F(TransformOptionsWindowTest, AChangeOfAnimationTypeRefillsTheTargets)
{
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Targets(), (std::vector<std::wstring>{L"Bones"}));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_TO_FRAMES)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_TO_MIRROR_X))) << "no mirrors for keys";
    SetAnimationType(1);
    EXPECT_EQ(Targets(), (std::vector<std::wstring>{L"Mesh", L"Mesh Selection"}));
    SendDlgItemMessageW(window, IDC_TO_APPLY_TO, CB_SETCURSEL, 1, 0);
    // The same type again still sends the window through its refill, which must not reset the list
    // to its first entry.
    SetAnimationType(1);
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_TO_APPLY_TO, CB_GETCURSEL, 0, 0), 1) << "the choice kept";
    SetAnimationType(0);
    EXPECT_EQ(Targets(), (std::vector<std::wstring>{L"Bones"}));
}

TEST_F(TransformOptionsWindowTest, ChoicesAreKeptUnderTransformOptionsAndNumbersAreNot)
{
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    // The mirror boxes are numbered in a row from X, so + 2 is Z. CheckDlgButton and CB_SETCURSEL
    // send the window no notification, so these choices are stored only if they are read from the
    // controls themselves.
    for (int id : {IDC_TO_POSITION, IDC_TO_UNIFORM, IDC_TO_CORRECT, IDC_TO_MIRROR_X + 2})
        CheckDlgButton(window, id, BST_CHECKED);
    SendDlgItemMessageW(window, IDC_TO_POSITION_OPTION, CB_SETCURSEL, 2, 0);
    SendDlgItemMessageW(window, IDC_TO_SCALE_OPTION, CB_SETCURSEL, 1, 0);
    SendDlgItemMessageW(window, IDC_TO_FRAMES, CB_SETCURSEL, 1, 0);
    SetDlgItemTextW(window, IDC_TO_FIELD_FIRST + 3, L"7");
    // SendMessage returns once the window has handled the close, so the stored values can be read
    // at once.
    SendMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(window));
    {
        CSettingsKey key("TransformOptions");
        ASSERT_TRUE(key.IsOpen());
        // "ApplyTo" holds 1 from the frames list set above: with the walk and bone keys the target
        // list has a single entry, whose index would be 0.
        const struct {
            const char* name;
            DWORD value;
        } stored[] = {{"Rotate", 0},      {"Position", 1}, {"Scale", 0},   {"Uniform", 1},
                      {"PositionSel", 2}, {"ScaleSel", 1}, {"MirrorX", 0}, {"MirrorY", 0},
                      {"MirrorZ", 1},     {"ApplyTo", 1},  {"Correct", 1}};
        for (const auto& v : stored)
            EXPECT_EQ(ReadDword(key.Handle(), v.name).value_or(99), v.value) << v.name;
    }
    window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_TO_POSITION), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_TO_ROTATE), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_TO_MIRROR_X + 2), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_TO_POSITION_OPTION, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_TO_FRAMES, CB_GETCURSEL, 0, 0), 1);
    wchar_t text[64] = {};
    GetDlgItemTextW(window, IDC_TO_FIELD_FIRST + 3, text, 64);
    // Only the first character is compared, so the check does not depend on how the field formats
    // its number, and an empty field passes too.
    EXPECT_NE(std::wstring(text).substr(0, 1), L"7") << "the numbers start afresh";
}

TEST_F(TransformOptionsWindowTest, ApplyWithTheWalkRewritesTheKeysOfTheChosenFrames)
{
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    StartUndo();
    // Nothing checked: nothing changes, no step.
    SendMessageW(GetDlgItem(window, IDC_TO_APPLY), BM_CLICK, 0, 0);
    EXPECT_EQ(LastUndo(), L"");
    CheckDlgButton(window, IDC_TO_POSITION, BST_CHECKED);
    // CheckDlgButton changes the box silently, so the click is reported by hand for the window to
    // react as it would to a user. The same goes for the option list below.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_TO_POSITION, BN_CLICKED), 0);
    SendDlgItemMessageW(window, IDC_TO_POSITION_OPTION, CB_SETCURSEL, 2, 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_TO_POSITION_OPTION, CBN_SELCHANGE),
                 LPARAM(GetDlgItem(window, IDC_TO_POSITION_OPTION)));
    // The fields run on from the first one, three to a column: 3 to 5 belong to the position, and
    // 5 is its Z.
    SetDlgItemTextW(window, IDC_TO_FIELD_FIRST + 5, L"1");
    SendDlgItemMessageW(window, IDC_TO_FRAMES, CB_SETCURSEL, 1, 0);
    SendMessageW(GetDlgItem(window, IDC_TO_APPLY), BM_CLICK, 0, 0);
    EXPECT_EQ(LastUndo(), L"Transform Character");
    // The expected places are those of the walk, X at frame - 1 and height 4, with the typed
    // offset as Z 1.
    for (LONG frame = 1; frame <= 4; ++frame)
        EXPECT_EQ(Text(PosedAt(1, frame)), Text({float(frame - 1), 4, 1})) << frame;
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
    // The click is handled before SendMessage returns, so the window must be gone by the next
    // line.
    SendMessageW(GetDlgItem(made, IDC_TO_DONE), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(made));
    MSG message;
    // The notice is looked for in the owner's message queue, with both filter limits set to its
    // number so that no other message can satisfy the check.
    EXPECT_TRUE(PeekMessageW(&message, owner.Handle(), WM_APP + 9, WM_APP + 9, PM_REMOVE)) << "the host was not told";
}

TEST(TransformTargetNames, TheTargetsFollowTheAnimationAndItsType)
{
    // Without an animation the type makes no difference, so both types are listed with the same
    // six names, in the order of `TransformTarget`.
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
        // The names are copied into strings so that the comparison is by content and not by
        // pointer.
        for (const wchar_t* name : TransformTargetNames(c.animated, c.type))
            names.push_back(name);
        EXPECT_EQ(names, c.names) << c.animated << " " << c.type;
    }
}

} // namespace
} // namespace kinovane::testing
