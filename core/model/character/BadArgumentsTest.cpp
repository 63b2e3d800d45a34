// Bad arguments through the model's interfaces, as a careless script or
// plug-in gives them: objects of another kind or of another character, null
// result pointers, frame counts no track holds, numbers that are no numbers
// (refused with E_INVALIDARG where the call names that error), sizes no mesh
// can hold. Each call answers an error, and
// neither character changes in any bit.
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "CharacterRoot.h"
#include "CharacterTransform.h"
#include "KeyFrameListInterface.h"
#include "MeshAnimation.h"
#include "math/Math3d.h"
#include "model/ModelClassIDs.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Asks an object for another of its interfaces. A refusal is recorded with EXPECT and the test
// goes on, because gtest's ASSERT macros cannot be used in a function that returns a value.
template <typename Interface>
ComPtr<Interface> As(IUnknown* object)
{
    ComPtr<Interface> result;
    EXPECT_EQ(object->QueryInterface(IID_PPV_ARGS(result.put())), S_OK);
    return result;
}

// An object passed where another kind is declared, as automation hands on
// whatever a script holds.
template <typename Interface>
Interface* Posing(IUnknown* object)
{
    // The cast changes only the static type: no QueryInterface runs and no reference is added. The
    // callee gets a pointer whose method table belongs to another interface, so it can rely on the
    // three IUnknown methods alone until it has asked the object what it is.
    return reinterpret_cast<Interface*>(object);
}

// Holds two filled characters, character_ from the base and other_, with interfaces to the parts
// of the first that the cases call. The second supplies objects of the right kind but the wrong
// owner, and its tree is watched for changes as well.
class BadArguments : public CharacterRoot {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the lines below already use character_.
        CharacterRoot::SetUp();
        mine_ = Fill(character_.Get());
        theirs_ = Fill(other_.character_.Get());
        // The ASSERT macros leave SetUp at the first failure, and gtest then skips the test body,
        // so the cases never run on null interfaces.
        ASSERT_EQ(character_->GetDefaultMesh(mesh_.put()), S_OK);
        ASSERT_EQ(character_->GetSkeleton(skeleton_.put()), S_OK);
        ASSERT_EQ(character_->GetModel(model_.put()), S_OK);
        ComPtr<IAnimKeyList> keys;
        // The walk animation finds a bone's key list by the bone's ID, so the way to the rotation
        // keys goes from the spine to its ID, to the key list and then to the rotation list.
        BYTE spine = 0;
        ASSERT_EQ(mine_.spine->get_ID(&spine), S_OK);
        ASSERT_EQ(mine_.walk->GetAnimKeyList(spine, keys.put()), S_OK);
        ComPtr<IUnknown> rotation;
        ASSERT_EQ(keys->GetRotationList(rotation.put()), S_OK);
        // The list arrives as a bare IUnknown and has to be asked for the interface that the key
        // cases call.
        rotation_ = As<IKeyFrameList>(rotation.Get());
        ComPtr<IMeshKeyList> meshKeys;
        // The mesh keys belong to the wave animation, whereas the rotation keys above belong to
        // walk.
        ASSERT_EQ(As<IMeshAnimation>(mesh_.Get())->GetMeshKeyList(mine_.wave.Get(), meshKeys.put()), S_OK);
        meshKeys_ = meshKeys;
        ComPtr<IUserObject> linkObject;
        ASSERT_EQ(
            At(L"./Schema/AnimationLinks")->CreateChildByID(L"Link", kClassAnimationLink, nullptr, linkObject.put()),
            S_OK);
        link_ = As<IAnimationLink>(linkObject.Get());
        // The link starts with a bone of its own character, so accepting a foreign bone later
        // would replace an existing value.
        ASSERT_EQ(link_->putref_ControlBone(mine_.hips.Get()), S_OK);
        // The group serves twice: as an object of the wrong kind where a material is declared, and
        // as a real part of the model.
        Bstr arms(L"Arms");
        ASSERT_EQ(model_->CreateGroup(arms.b, group_.put()), S_OK);
    }
    // gtest calls this before it destroys the fixture, so the references to the parts are dropped
    // while other_ still exists.
    void TearDown() override
    {
        mine_ = {};
        theirs_ = {};
        mesh_ = nullptr;
        skeleton_ = nullptr;
        model_ = nullptr;
        rotation_ = nullptr;
        meshKeys_ = nullptr;
        link_ = nullptr;
        group_ = nullptr;
    }

    ComPtr<ICharacterTransform> Transform() { return As<ICharacterTransform>(character_.Get()); }

    // Declared ahead of the parts: members are destroyed in reverse order, so the second character
    // goes after the references into it.
    StartedCharacter other_;
    FilledCharacter mine_, theirs_;
    ComPtr<IMesh> mesh_;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IModel> model_;
    ComPtr<IKeyFrameList> rotation_;
    ComPtr<IMeshKeyList> meshKeys_;
    ComPtr<IAnimationLink> link_;
    ComPtr<IGroup> group_;
};

// Runs a table of bad calls one after another on the same two characters. Each call stands between
// two dumps of both trees; it must answer a failure code, the exact one where the table names it,
// and leave the dumps equal.
TEST_F(BadArguments, EveryCallAnswersAnErrorAndChangesNothing)
{
    CMat4 nanMatrix;
    // Only entry 5 is spoilt here, so a check that looks at the first entry or at the last row
    // alone would miss it.
    nanMatrix.m[5] = kNaN;
    // Both arrays have the 256 places that the pose calls are told of, so their size gives no
    // reason to refuse; the bone passed as an animation does.
    tagMatrix entries[256];
    ULONG map[256];
    tagVornTriangle face{};
    // The record is initialised so that the null index pointer, and not the contents of the face,
    // is what AddFace has to refuse.
    InitTriangleRecord(face);
    float nanValues[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // An identity matrix with one NaN at index 3, well inside the 16 values that the NaN key cases
    // pass.
    nanValues[3] = kNaN;
    const tagVertex3d centre{0, 0, 0};
    Bstr name(L"Fresh"), path(L"fresh.bmp");
    IUnknown* const hips = mine_.hips.Get();

    CMat4 infMatrix;
    // Infinity comes in through the translation, while the NaN matrix above is spoilt in a
    // diagonal entry.
    infMatrix.Translation(kInf, 0, 0);
    float values[16] = {};
    LONG vertices = 0, normals = 0;
    ASSERT_EQ(meshKeys_->GetNumVertices(&vertices), S_OK);
    ASSERT_EQ(meshKeys_->GetNumNormals(&normals), S_OK);
    // One element more than the count keeps data() from being null even for a count of 0, so a
    // null buffer cannot be the reason for the refusal; the frame rate has to be.
    std::vector<tagVertex3d> positions(size_t(vertices) + 1);
    std::vector<tagVertexDelta> poses(size_t(normals) + 1);

    // The table pairs a description with a call to be made later. The sphere and cylinder sizes
    // are chosen large: 100000 * 100000 is 10,000,000,000 and 70000 * 70000 is 4,900,000,000, and
    // neither product fits in 32 bits.
    const struct {
        const char* what;
        // The lambdas capture by reference and run only in the loop below, after the first dumps
        // of their case are taken.
        std::function<HRESULT()> call;
        // The error the call gives; S_OK where any error will do.
        HRESULT expected = S_OK;
    } cases[] = {
        // Objects of the wrong kind.
        {"a bone as the animation to pose",
         [&] { return skeleton_->BuildTransformListFrame(1, Posing<IAnimation>(hips), entries, map, 256); }},
        {"a bone as the animation to pose at a time",
         [&] { return skeleton_->BuildTransformListTime(40, Posing<IAnimation>(hips), entries, map, 256); }},
        {"a bone as the mesh to copy", [&] { return mesh_->SetMesh(Posing<IMesh>(hips), 0); }},
        {"a bone as the mesh to append", [&] { return mesh_->AppendMesh(Posing<IMesh>(hips), 0); }},
        {"a group as the material", [&] { return mesh_->AssignMaterial(Posing<IMaterial>(group_.Get()), TRUE); }},
        {"a material as the group", [&] { return mesh_->AssignToGroup(Posing<IGroup>(mine_.skin.Get()), TRUE); }},
        {"a material as the smoothing group",
         [&] { return mesh_->AssignToSmoothingGroup(Posing<ISmoothingGroup>(mine_.skin.Get()), TRUE); }},
        {"a material as the bone", [&] { return mesh_->AssignVertices(Posing<IBone>(mine_.skin.Get()), TRUE); }},
        {"a bone as the animation of a key list",
         [&] {
             // The result pointer is valid, which leaves the animation argument as the thing to
             // refuse.
             ComPtr<IMeshKeyList> list;
             return As<IMeshAnimation>(mesh_.Get())->CreateMeshKeyList(Posing<IAnimation>(hips), list.put());
         }},
        {"a bone as a mesh key", [&] { return meshKeys_->SetKeyValue(1, Posing<IMeshKey>(hips)); }},
        {"a bone as the layer's texture",
         [&] {
             ComPtr<ITextureLayer> layer;
             return mine_.cloth->CreateTextureLayer(1, Posing<ITexture>(hips), layer.put());
         }},
        // Objects of another character.
        {"another character's bone to assign", [&] { return mesh_->AssignVertices(theirs_.hips.Get(), TRUE); }},
        {"another character's material", [&] { return mesh_->AssignMaterial(theirs_.skin.Get(), TRUE); }},
        {"another character's animation for a mesh key list",
         [&] {
             // This walk is a genuine animation, so a check of its kind alone would accept it; the
             // call has to find out which character it belongs to.
             ComPtr<IMeshKeyList> list;
             return As<IMeshAnimation>(mesh_.Get())->CreateMeshKeyList(theirs_.walk.Get(), list.put());
         }},
        {"another character's bone to control a link", [&] { return link_->putref_ControlBone(theirs_.spine.Get()); }},
        {"another character's animation for a bone's key list",
         [&] {
             ComPtr<IUnknown> list;
             return mine_.head->CreateAnimKeyList(theirs_.wave.Get(), list.put());
         }},
        {"another character's texture for a layer",
         [&] {
             // The texture is of the right kind too and differs from an acceptable one in its
             // owner, unlike the bone passed as a texture earlier.
             ComPtr<ITextureLayer> layer;
             return mine_.cloth->CreateTextureLayer(1, theirs_.skinMap.Get(), layer.put());
         }},
        // Sizes no mesh holds.
        {"a sphere of too many vertices", [&] { return mesh_->CreateSphere(1, 100000, 100000); }},
        {"a cylinder of too many vertices", [&] { return mesh_->CreateCylinder(1, 1, 1, 70000, 70000, TRUE); }},
        {"a sphere of no size", [&] { return mesh_->CreateSphere(kNaN, 8, 8); }},
        // Frame counts no track holds.
        {"an animation of more frames than a track holds", [&] { return mine_.walk->put_NumFrames(0x7FFFFFFF); }},
        // Null result pointers and value arrays.
        {"an animation nobody receives", [&] { return character_->CreateAnimation(name.b, nullptr); }},
        {"a texture nobody receives", [&] { return model_->CreateTexture(name.b, path.b, 0, nullptr); }},
        {"an event nobody receives", [&] { return mine_.walk->CreateEvent(name.b, path.b, nullptr); }},
        {"a face whose index nobody receives", [&] { return mesh_->AddFace(&face, nullptr); }},
        {"a key of a negative count", [&] { return rotation_->CreateFrame(1, nanValues, -3); }},
        // Numbers that are no numbers, and scales that collapse.
        {"a NaN local matrix", [&] { return mine_.spine->put_LocalMatrix(&nanMatrix); }},
        {"a NaN bone length", [&] { return mine_.spine->put_Length(kNaN); }},
        {"an infinite joint limit", [&] { return mine_.spine->put_PitchStart(kInf); }},
        {"a NaN frame rate", [&] { return mine_.walk->put_FPS(kNaN); }},
        {"an infinite transparency", [&] { return mine_.skin->put_Transparency(kInf); }},
        {"a NaN rotation key", [&] { return rotation_->CreateFrame(3, nanValues, 16); }},
        {"a NaN key value", [&] { return rotation_->SetValues(5, nanValues, 16); }},
        {"a NaN move", [&] { return Transform()->MoveCharacter(kNaN, 0, 0); }},
        {"a NaN rotation of the character", [&] { return Transform()->RotateCharacter(0, kNaN, 0, centre); }},
        {"a scale of 0", [&] { return Transform()->ScaleCharacter(0, 1, 1, centre); }},
        {"an infinite scale", [&] { return Transform()->ScaleCharacter(1, kInf, 1, centre); }},
        {"a NaN bone created",
         [&] {
             // Name and result pointer are usable, so the matrix is what must be refused, and
             // before a bone joins the skeleton, or the dump would show it.
             ComPtr<IBone> bone;
             return skeleton_->CreateBone(name.b, 0, &nanMatrix, bone.put());
         }},
        {"a NaN weight for reassigned vertices",
         [&] { return mesh_->ReassignVertices(mine_.hips.Get(), mine_.spine.Get(), kNaN, TRUE); }, E_INVALIDARG},
        {"an infinite weight for reassigned vertices",
         [&] { return mesh_->ReassignVertices(mine_.hips.Get(), mine_.spine.Get(), -kInf, TRUE); }, E_INVALIDARG},
        {"a NaN matrix for the mesh", [&] { return mesh_->TransformMesh(&nanMatrix, TRUE); }, E_INVALIDARG},
        {"an infinite matrix for the selection", [&] { return mesh_->TransformMesh(&infMatrix, FALSE); }, E_INVALIDARG},
        {"a smoothing group of a NaN threshold",
         [&] {
             // The threshold has to be checked before the group is made, because a group left in
             // the model would change the tree.
             ComPtr<ISmoothingGroup> made;
             return model_->CreateSmoothingGroup(name.b, kNaN, made.put());
         },
         E_INVALIDARG},
        {"a smoothing group of an infinite threshold",
         [&] {
             ComPtr<ISmoothingGroup> made;
             return model_->CreateSmoothingGroup(name.b, kInf, made.put());
         },
         E_INVALIDARG},
        {"a key value at a time of a NaN frame rate",
         [&] { return rotation_->GetInterpolatedValuesByTime(100, kNaN, values, 16); }, E_INVALIDARG},
        {"a key value at a time of an infinite frame rate",
         [&] { return rotation_->GetInterpolatedValuesByTime(100, kInf, values, 16); }, E_INVALIDARG},
        {"a mesh pose at a time of a NaN frame rate",
         [&] { return meshKeys_->GetInterpolatedValuesByTime(100, kNaN, poses.data(), nullptr, normals); },
         E_INVALIDARG},
        {"a mesh pose at a time of an infinite frame rate",
         [&] { return meshKeys_->GetInterpolatedVertsByTime(100, kInf, positions.data(), nullptr, vertices); },
         E_INVALIDARG},
        // Calls that would change nothing.
        {"a reversal outside the frames", [&] { return rotation_->ReverseFrames(0, 99); }},
        {"a mesh key reversal outside the frames", [&] { return meshKeys_->ReverseFrames(3, 99); }},
        {"a smoothing of -1 passes", [&] { return mesh_->SmoothMesh(-1, kNaN); }},
        {"a weld closer than NaN", [&] { return mesh_->VertexWeld(kNaN, TRUE); }},
    };
    for (const auto& c : cases) {
        // The dumps are taken anew for each case, so a change made by one call is reported once
        // and not again by the cases after it.
        const std::vector<std::string> mineBefore = Dump(top_.Get(), true);
        const std::vector<std::string> theirsBefore = Dump(other_.top_.Get(), true);
        const HRESULT hr = c.call();
        // FAILED looks at the sign of the code, so S_FALSE counts as success and does not satisfy
        // a case.
        EXPECT_TRUE(FAILED(hr)) << c.what << ": " << std::hex << hr;
        // S_OK can stand for "any error" because the check above already rules it out as a result.
        if (c.expected != S_OK) {
            EXPECT_EQ(hr, c.expected) << c.what;
        }
        const std::vector<std::string> mineAfter = Dump(top_.Get(), true);
        // Comparing inside EXPECT_TRUE keeps gtest from printing both dumps in full; the message
        // shows their difference instead.
        EXPECT_TRUE(mineAfter == mineBefore) << c.what << ":\n" << DumpDifference(mineBefore, mineAfter);
        // Calls that are given the other character's objects could alter those objects instead of
        // the ones they were called on.
        EXPECT_TRUE(Dump(other_.top_.Get(), true) == theirsBefore) << c.what << " changed the other character";
    }
}

} // namespace
} // namespace kinovane::testing
