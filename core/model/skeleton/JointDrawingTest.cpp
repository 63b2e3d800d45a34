/*
 * Draws a knee's joint limits into a recording view and checks which calls come, in which order
 * and with which world matrices. The fixture builds a hip, knee and foot, names the joint's meshes
 * by shape, and swaps in a builder of simple cubes, so the results do not rest on the real limit
 * shapes. Each draw goes through a render event, as in the program, and starts a fresh call log.
 * The builder is shared by the whole process, so the fixture must put the joint's own back after
 * each test.
 */
#include <gtest/gtest.h>

#include "KeyFrameListInterface.h"
#include "SkeletonTree.h"
#include "TestHost.h"
#include "ViewStandIn.h"
#include "commands/BoneAim.h"
#include "skeleton/Joint.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// The cast is there because %lx takes an unsigned long, whatever type ULONG is on the platform.
std::string Hex(ULONG value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
    return text;
}

// Answers the reads of the joint's drawing and writes down what it draws,
// naming the joint's meshes by their shape and keeping the worlds.
class CJointView final : public CViewBase {
public:
    // A bone that was not posed gets a default matrix on its first lookup, so only the hip needs
    // an entry.
    std::map<BYTE, CMat4> bones;
    float frameScale = 0.5f, boneSize = 2;
    std::map<IMesh*, std::string> shapeNames;
    std::vector<std::string> calls;
    // Keyed by pass and shape, such as "mesh slide"; a later draw of the same shape overwrites the
    // entry.
    std::map<std::string, CMat4> worlds;

    std::string Calls() const
    {
        std::string text;
        for (const std::string& call : calls)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }

    STDMETHODIMP GetBoneTransform(BYTE boneID, tagMatrix* pmtx) noexcept override
    {
        calls.push_back("Bone" + std::to_string(boneID));
        *pmtx = bones[boneID];
        return S_OK;
    }
    // Answers 100 for a direction other than 2, so a draw that passed on the wrong one would give
    // ranges 200 times too large and fail the matrix checks.
    STDMETHODIMP GetFrameOfRefScale(SHORT, SHORT view, float* pscale) noexcept override
    {
        *pscale = view == 2 ? frameScale : 100;
        return S_OK;
    }
    STDMETHODIMP get_BoneSize(float* pVal) noexcept override
    {
        *pVal = boneSize;
        return S_OK;
    }
    STDMETHODIMP SetRenderState(ULONG state, ULONG value) noexcept override
    {
        calls.push_back("Set" + std::to_string(state) + "=" + std::to_string(value));
        return S_OK;
    }
    STDMETHODIMP RenderMesh(SHORT pane, IMesh* mesh, tagMatrix* world, ULONG face, ULONG back, SHORT mode,
                            ULONG flags) noexcept override
    {
        const std::string name = shapeNames[mesh];
        calls.push_back("Mesh(" + std::to_string(pane) + "," + name + "," + Hex(face) + "," + Hex(back) + "," +
                        std::to_string(mode) + "," + std::to_string(flags) + ")");
        // The matrix is copied because the pointer leads to a local of DrawJointShapes, which is
        // gone once the draw returns.
        worlds["mesh " + name] = *world;
        return S_OK;
    }
    STDMETHODIMP RenderLines(SHORT pane, IMesh* mesh, tagLine* lines, LONG count, tagMatrix* world,
                             ULONG color) noexcept override
    {
        const std::string name = shapeNames[mesh];
        std::string text = "Lines(" + std::to_string(pane) + "," + name + "," + Hex(color);
        for (LONG i = 0; i < count; ++i)
            text += "," + std::to_string(lines[i].start) + "-" + std::to_string(lines[i].end);
        calls.push_back(text + ")");
        worlds["lines " + name] = *world;
        return S_OK;
    }
};

class CAnimationHost final : public CTestHost {
public:
    ComPtr<IAnimation> animation;
    // The copy's reference is handed to the caller by Detach, so the host keeps its own. Without
    // an animation the call fails, which is the path that leaves the ranges without an offset.
    STDMETHODIMP GetSelAnimation(IAnimation** ppAnim) noexcept override
    {
        *ppAnim = ComPtr<IAnimation>(animation).Detach();
        return *ppAnim ? S_OK : E_FAIL;
    }
};

// Fills the pitch range and the slide box, each with a two-line outline.
int g_builds = 0;
// The yaw and roll meshes stay empty although a new joint allows both motions, so the expected
// calls also prove that empty shapes are skipped.
void BuildTwoShapes(CJoint& joint) noexcept
{
    ++g_builds;
    for (CJoint::Shape shape : {CJoint::kPitchShape, CJoint::kSlideShape}) {
        // Needs no null check: BuildLimitMeshes calls a builder only after all four meshes were
        // made.
        joint.LimitMesh(shape)->CreateCube(1, 1, 1, 1);
        JointOutline* outline = joint.Outline(shape);
        outline->count = 2;
        outline->lines[0] = {0, 1};
        outline->lines[1] = {1, 2};
    }
    // Clears the flag as a builder must; otherwise the second draw would build again and the count
    // of builds would be 2 instead of 1.
    joint.TakeGeometryDirty();
}

// A knee 4 along Z below a hip, its foot 2 further; the view poses the hip
// at (10, 0, 0), doubled in size.
class JointDrawing : public SkeletonTree {
protected:
    void SetUp() override
    {
        SkeletonTree::SetUp();
        ComPtr<IUserClass> matrixClass;
        ASSERT_EQ(top_->GetClassByID(kClassMatrix4x4, matrixClass.put()), S_OK);
        // Draw looks for this value on the joint's matrix. Its default is False, so each test
        // starts with nothing selected.
        AddPropertyIn(top_.Get(), matrixClass.Get(), L"Selected", L"Bool", 0, L"False");
        CMat4 knee, foot;
        knee.Translation(0, 0, 4);
        // The foot gives the knee a child to aim at, straight along Z.
        foot.Translation(0, 0, 2);
        hip_ = Bone(L"Hip", 1);
        knee_ = Bone(L"Knee", 2, hip_.Get(), &knee);
        Bone(L"Foot", 3, knee_.Get(), &foot);
        ComPtr<IUserObject> jointObject;
        ASSERT_EQ(ObjectOf(knee_.Get())->GetChildByName(L"Joint", jointObject.put()), S_OK);
        ASSERT_EQ(jointObject.As(&joint_), S_OK);
        record_ = dynamic_cast<CJoint*>(rootRecord_->FindObject(joint_.Get()));
        ASSERT_TRUE(record_);
        ASSERT_EQ(jointObject->GetChildByName(L"Matrix", matrix_.put()), S_OK);

        view_.Attach(new CJointView());
        view_->bones[1] = CMat4::FromScaling(2, 2, 2);
        // Element 12 is the X of the translation; 13 and 14 would be Y and Z.
        view_->bones[1].m[12] = 10;
        const char* names[] = {"pitch", "yaw", "roll", "slide"};
        // The names follow the order of CJoint::Shape. LimitMesh makes each mesh on this first
        // call and returns the same one later, so the pointers can serve as keys.
        for (size_t shape = 0; shape < 4; ++shape)
            view_->shapeNames[record_->LimitMesh(shape)] = names[shape];
        host_.Attach(new CAnimationHost());
        g_builds = 0;
        SetJointGeometryBuilder(&BuildTwoShapes);
    }
    void TearDown() override
    {
        SetJointGeometryBuilder(nullptr);
        // The references into the tree are let go before the base class takes the tree down.
        joint_ = nullptr;
        matrix_ = nullptr;
        hip_ = knee_ = nullptr;
        view_ = nullptr;
        host_ = nullptr;
        SkeletonTree::TearDown();
    }

    // Writes through the property, as a user's selection would, rather than into the joint itself.
    void Select(bool selected)
    {
        VARIANT value;
        V_VT(&value) = VT_BOOL;
        V_BOOL(&value) = selected ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(matrix_->SetValueByName(L"Selected", &value), S_OK);
    }

    HRESULT Draw()
    {
        view_->calls.clear();
        tagVornEvent event{};
        event.type = eventRender;
        event.Render.editChar = host_.Get();
        event.Render.viewer = view_.Get();
        event.Render.pane = 1;
        // The direction for which the view answers its real frame scale.
        event.Render.viewDir = 2;
        return record_->Draw(&event);
    }

    ComPtr<IBone> hip_, knee_;
    ComPtr<IJoint> joint_;
    CJoint* record_ = nullptr;
    ComPtr<IUserObject> matrix_;
    ComPtr<CJointView> view_;
    ComPtr<CAnimationHost> host_;
};

void ExpectNear(const tagMatrix& got, const tagMatrix& want, const std::string& what)
{
    // Single elements are compared within 0.0001, since the matrices pass through several float
    // products and an inverse.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-4f) << what << " element " << i;
}

TEST_F(JointDrawing, NothingIsDrawnUnlessTheJointsMatrixIsSelected)
{
    ASSERT_EQ(Draw(), S_OK);
    EXPECT_EQ(view_->Calls(), "");
    EXPECT_EQ(g_builds, 0);
    // TakeGeometryDirty returns the flag as it was and clears it, so true here shows that the draw
    // left it alone.
    EXPECT_TRUE(record_->TakeGeometryDirty()) << "the shapes wait until they are shown";
}

TEST_F(JointDrawing, TheShapesAreBuiltOnceAndDrawnWithTheirStatesColoursAndOutlines)
{
    Select(true);
    ASSERT_EQ(Draw(), S_OK);
    // Bone1 is the hip, the knee's parent. The slide box comes first, the outlines follow once
    // blending is off, and no closing line appears because a new joint allows three turning
    // motions.
    EXPECT_EQ(view_->Calls(), "Bone1 Set1=0 Set3=1 Set4=3 Set5=4 "
                              "Mesh(1,slide,ff00c0df,ff00c0df,1,4) Mesh(1,pitch,ffdf0000,ffdf0000,1,4) Set3=0 "
                              "Lines(1,slide,ff00a0c0,0-1,1-2) Lines(1,pitch,ffaf0000,0-1,1-2) Set1=1");
    ASSERT_EQ(Draw(), S_OK);
    EXPECT_EQ(g_builds, 1) << "unchanged limits are not built again";
    // Changing a limit marks the geometry dirty, so the next draw must build a second time.
    ASSERT_EQ(joint_->put_PitchSweep(90), S_OK);
    ASSERT_EQ(Draw(), S_OK);
    EXPECT_EQ(g_builds, 2);

    // A single turning motion closes the arc of each drawn fan.
    ASSERT_EQ(joint_->put_JointType(kJointPitch | kJointX), S_OK);
    ASSERT_EQ(Draw(), S_OK);
    LONG vertices = 0;
    record_->LimitMesh(CJoint::kPitchShape)->GetVertexCount(&vertices);
    // The last vertex is read from the mesh, so the test does not depend on how many vertices a
    // cube has.
    const std::string closing = "Lines(1,pitch,ff00ffff,0-" + std::to_string(vertices - 1) + ")";
    // Matching the closing line together with the state after it proves that it is the last thing
    // drawn.
    EXPECT_NE(view_->Calls().find(closing + " Set1=1"), std::string::npos) << view_->Calls();
}

// The slide box sits at the bone's frame in its posed parent, without the
// parent's scale; the ranges are scaled to the view, moved by the bone's
// animated offset and turned to aim at the bone's children.
TEST_F(JointDrawing, TheShapesSitAtTheBoneInItsPosedParent)
{
    Select(true);
    MakeAnimation(20);
    ComPtr<IKeyFrameList> moves = Track(KeyList(knee_.Get(), 10).Get(), kClassTranslateKeyList);
    const float key[3] = {0, 3, 0};
    // The key lies on the frame made current below, so the offset is exactly (0, 3, 0) with
    // nothing to interpolate.
    ASSERT_EQ(moves->SetValues(6, const_cast<float*>(key), 3), S_OK);
    ASSERT_EQ(Animation()->put_CurrentFrame(6), S_OK);
    CMat4 aim;
    CVec3 direction;
    // The expected aim comes from the same function the drawing uses, so the matrix checks cover
    // how the parts are combined; the direction is checked on its own.
    BoneMatrixFromDirection(knee_.Get(), CMat4(), direction, aim);
    EXPECT_NEAR(direction.z, 1, 1e-5f) << "the knee aims at its foot";

    CMat4 placed;
    placed.Translation(10, 0, 8); // (0, 0, 4) in a hip doubled and moved by 10
    const struct {
        const char* what;
        bool animated;
        CMat4 offset;
    } cases[] = {{"no animation selected", false, CMat4()}, {"the walk at frame 6", true, [] {
                                                                 CMat4 m;
                                                                 m.Translation(0, 3, 0);
                                                                 return m;
                                                             }()}};
    for (const auto& c : cases) {
        host_->animation = c.animated ? ComPtr<IAnimation>(Animation()) : nullptr;
        ASSERT_EQ(Draw(), S_OK) << c.what;
        CMat4 ranges = CMat4::FromScaling(5, 5, 5); // frame scale 0.5 x bone size 2 x 5
        // The offset follows the scaling, so it stays 3 units long instead of growing to 15.
        ranges.Multiply(c.offset);
        ranges.Multiply(aim);
        ranges.Multiply(placed);
        ExpectNear(view_->worlds["mesh slide"], placed, std::string(c.what) + ": slide box");
        ExpectNear(view_->worlds["lines slide"], placed, std::string(c.what) + ": slide outline");
        ExpectNear(view_->worlds["mesh pitch"], ranges, std::string(c.what) + ": pitch range");
        ExpectNear(view_->worlds["lines pitch"], ranges, std::string(c.what) + ": pitch outline");
    }
}

} // namespace
} // namespace kinovane::testing
