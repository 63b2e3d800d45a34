// Undo of character edits gives back the character exactly: every object
// with its IDs, names, order, values and payloads, compared bit for bit.
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "CharacterRoot.h"
#include "CharacterTransform.h"
#include "MeshAnimation.h"
#include "anim/KeyUndoUnit.h"
#include "meshkeys/MeshKeyUndo.h"
#include "com/ComIdentity.h"
#include "math/Math3d.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Common ground for the undo tests. A test dumps the character with Exact, makes one edit, dumps
// it again and hands both dumps to ExpectOneExactStep, which plays undo and redo against them.
// Setup that is not under test has to come before StartUndo, so that it stays out of the history.
class CharacterUndo : public CharacterRoot {
protected:
    void SetUp() override
    {
        CharacterRoot::SetUp();
        ASSERT_EQ(character_->GetSkeleton(skeleton_.put()), S_OK);
        ASSERT_EQ(character_->GetModel(model_.put()), S_OK);
        ASSERT_EQ(character_->GetDefaultMesh(mesh_.put()), S_OK);
    }
    void TearDown() override
    {
        skeleton_ = nullptr;
        model_ = nullptr;
        mesh_ = nullptr;
    }

    std::vector<std::string> Exact() { return Dump(top_.Get(), true); }
    ComPtr<ICharacterTransform> Transform()
    {
        ComPtr<ICharacterTransform> transform;
        EXPECT_EQ(character_.As(&transform), S_OK);
        return transform;
    }

    // Creates the bone under parent, or directly under the skeleton when parent is null. The
    // matrix is copied because CreateBone takes a pointer to a writable one. A refused creation
    // marks the test as failed but does not stop it, so the result can be null.
    ComPtr<IBone> Bone(IBone* parent, const wchar_t* name, BYTE id, const tagMatrix& local)
    {
        Bstr text(name);
        ComPtr<IBone> bone;
        tagMatrix m = local;
        EXPECT_EQ(parent ? parent->CreateBone(text.b, id, &m, bone.put())
                         : skeleton_->CreateBone(text.b, id, &m, bone.put()),
                  S_OK);
        return bone;
    }

    // Undo of the step gives back `before`, redo `after`, and undo again `before`.
    void ExpectOneExactStep(const std::vector<std::string>& before, const std::vector<std::string>& after,
                            const std::string& what)
    {
        // The edit has to be the newest step. The second undo is not a repetition: it takes back
        // what the redo made, not what the edit itself made. The character is left undone, so a
        // caller that wants the edit in place has to redo it.
        ASSERT_EQ(handler_->Undo(1), S_OK) << what;
        const std::vector<std::string> undone = Exact();
        EXPECT_TRUE(undone == before) << what << " undone:\n" << DumpDifference(before, undone);
        ASSERT_EQ(handler_->Redo(1), S_OK) << what;
        const std::vector<std::string> redone = Exact();
        EXPECT_TRUE(redone == after) << what << " redone:\n" << DumpDifference(after, redone);
        ASSERT_EQ(handler_->Undo(1), S_OK) << what;
        EXPECT_TRUE(Exact() == before) << what << " undone again";
    }

    ComPtr<ISkeleton> skeleton_;
    ComPtr<IModel> model_;
    ComPtr<IMesh> mesh_;
};

// What the new children hang on (Hips, Walk, the texture, the material and the second mesh) is
// made before StartUndo. Undo therefore never removes it, and the pointers captured by the cases
// stay usable from one case to the next.
TEST_F(CharacterUndo, EveryCreationIsOneStepThatBringsTheChildBackWithItsOwnState)
{
    CMat4 local;
    local.RotationXYZ(0.3f, 0.2f, 0.1f);
    local.m[12] = 1.5f;
    const ComPtr<IBone> hips = Bone(nullptr, L"Hips", 7, local);
    ComPtr<IAnimation> walk;
    {
        Bstr name(L"Walk");
        ASSERT_EQ(character_->CreateAnimation(name.b, walk.put()), S_OK);
        ASSERT_EQ(walk->put_NumFrames(12), S_OK);
    }
    ComPtr<ITexture> skinMap;
    ComPtr<IMaterial> skin;
    {
        Bstr name(L"SkinMap"), path(L"textures\\skin.bmp"), material(L"Skin");
        ASSERT_EQ(model_->CreateTexture(name.b, path.b, 2, skinMap.put()), S_OK);
        ASSERT_EQ(model_->CreateMaterial(material.b, skin.put()), S_OK);
    }
    // The default mesh got its list for Walk with the animation: another
    // mesh gets one of its own.
    ComPtr<IMesh> hat;
    {
        Bstr name(L"Hat");
        ASSERT_EQ(model_->CreateMesh(name.b, hat.put()), S_OK);
    }
    ComPtr<IMeshAnimation> vertexAnimation;
    ASSERT_EQ(hat.As(&vertexAnimation), S_OK);
    StartUndo();

    // A case drops its own pointer to the new child on returning, so the dumps afterwards show
    // what the tree holds. The calls pass IDs, matrices, paths and the like, which a redo has to
    // give back as well.
    const struct {
        const char* what;
        std::function<HRESULT()> create;
    } cases[] = {
        {"texture with a path",
         [&] {
             Bstr name(L"Bumps"), path(L"textures\\bumps.bmp");
             ComPtr<ITexture> made;
             return model_->CreateTexture(name.b, path.b, 1, made.put());
         }},
        {"smoothing group with a threshold",
         [&] {
             Bstr name(L"Sharp");
             ComPtr<ISmoothingGroup> made;
             return model_->CreateSmoothingGroup(name.b, 33.0f, made.put());
         }},
        {"texture layer with its texture",
         [&] {
             ComPtr<ITextureLayer> made;
             return skin->CreateTextureLayer(2, skinMap.Get(), made.put());
         }},
        {"bone with an ID and a local matrix",
         [&] {
             const ComPtr<IBone> made = Bone(hips.Get(), L"Spine", 9, local);
             return made ? S_OK : E_FAIL;
         }},
        {"attachment with a matrix",
         [&] {
             Bstr name(L"Hand");
             ComPtr<IUnknown> made;
             return hips->CreateAttachment(name.b, &local, made.put());
         }},
        {"animation",
         [&] {
             Bstr name(L"Run");
             ComPtr<IAnimation> made;
             return character_->CreateAnimation(name.b, made.put());
         }},
        {"event with a parameter",
         [&] {
             Bstr name(L"Step"), param(L"left foot");
             ComPtr<IEvent> made;
             return walk->CreateEvent(name.b, param.b, made.put());
         }},
        {"mesh key list as long as its animation",
         [&] {
             ComPtr<IMeshKeyList> made;
             return vertexAnimation->CreateMeshKeyList(walk.Get(), made.put());
         }},
        {"material",
         [&] {
             Bstr name(L"Cloth");
             ComPtr<IMaterial> material;
             return model_->CreateMaterial(name.b, material.put());
         }},
        {"group",
         [&] {
             Bstr name(L"Arms");
             ComPtr<IGroup> group;
             return model_->CreateGroup(name.b, group.put());
         }},
        {"mesh",
         [&] {
             Bstr name(L"Cap");
             ComPtr<IMesh> mesh;
             return model_->CreateMesh(name.b, mesh.put());
         }},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> before = Exact();
        ASSERT_EQ(c.create(), S_OK) << c.what;
        const std::vector<std::string> after = Exact();
        ExpectOneExactStep(before, after, c.what);
        // The helper ended undone. Redoing puts the child back, so the next case works on a
        // character that holds the earlier children, and its undo must leave those alone.
        ASSERT_EQ(handler_->Redo(1), S_OK) << c.what;
    }
}

// Redoing the bone's creation has to bring its key list back with Walk's 30 frames, not with the
// length of a newly made list.
TEST_F(CharacterUndo, AKeyListMadeForABoneIsAsLongAsItsAnimationAfterRedo)
{
    const ComPtr<IBone> hips = Bone(nullptr, L"Hips", 3, CMat4());
    ComPtr<IAnimation> walk;
    {
        Bstr name(L"Walk");
        ASSERT_EQ(character_->CreateAnimation(name.b, walk.put()), S_OK);
        ASSERT_EQ(walk->put_NumFrames(30), S_OK);
    }
    StartUndo();
    const std::vector<std::string> before = Exact();
    // A bone made now takes part in the animation: its key list comes with it.
    const ComPtr<IBone> spine = Bone(hips.Get(), L"Spine", 4, CMat4());
    const std::vector<std::string> after = Exact();
    bool framed = false;
    // Guards the comparison below: only a dump that prints frame counts can tell a redone list of
    // another length from the right one.
    for (const std::string& line : after)
        framed = framed || line == "  frames 30";
    EXPECT_TRUE(framed);
    ExpectOneExactStep(before, after, "bone in an animated character");
}

// A change of an animation's frame count reaches the default mesh's key list
// of that animation and no other's; the keys a shorter count drops come back
// with one undo.
TEST_F(CharacterUndo, FrameCountsReachTheMeshKeyListOfTheirOwnAnimation)
{
    std::vector<tagVornVertex> vertices(3);
    std::vector<tagVornTriangle> faces(1);
    InitTriangleRecord(faces[0]);
    faces[0].index[1] = 1, faces[0].index[2] = 2;
    ASSERT_EQ(mesh_->SetData(vertices.data(), 3, faces.data(), 1, 0), S_OK);
    ComPtr<IAnimation> walk, run;
    Bstr walkName(L"Walk"), runName(L"Run");
    ASSERT_EQ(character_->CreateAnimation(walkName.b, walk.put()), S_OK);
    ASSERT_EQ(character_->CreateAnimation(runName.b, run.put()), S_OK);
    ComPtr<IMeshAnimation> meshAnimation;
    ASSERT_EQ(mesh_.As(&meshAnimation), S_OK);
    ComPtr<IMeshKeyList> walkKeys, runKeys;
    ASSERT_EQ(meshAnimation->GetMeshKeyList(walk.Get(), walkKeys.put()), S_OK);
    ASSERT_EQ(meshAnimation->GetMeshKeyList(run.Get(), runKeys.put()), S_OK);
    // Starts from -1, which no list can have as its length, so a call that fails without writing
    // cannot pass for an expected count.
    auto frames = [](IMeshKeyList* list) {
        LONG count = -1;
        list->GetNumFrames(&count);
        return count;
    };
    // The lengths differ so that a count sent to the wrong list shows, as 30 in Run's list or 8 in
    // Walk's.
    ASSERT_EQ(walk->put_NumFrames(30), S_OK);
    ASSERT_EQ(run->put_NumFrames(8), S_OK);
    EXPECT_EQ(frames(walkKeys.Get()), 30);
    EXPECT_EQ(frames(runKeys.Get()), 8);
    tagVertex3d moved[3] = {{0, 1, 0}, {1, 1, 0}, {0, 2, 0}};
    ComPtr<IMeshKey> key;
    // Frame 25 lies inside the 30 frames but beyond the 10 set below, so the shorter count drops
    // this key. Being made before StartUndo, it belongs to the state that one undo has to restore.
    ASSERT_EQ(walkKeys->CreateFrame(25, moved, 3, key.put()), S_OK);

    StartUndo();
    const std::vector<std::string> before = Exact();
    ASSERT_EQ(walk->put_NumFrames(10), S_OK);
    EXPECT_EQ(frames(walkKeys.Get()), 10);
    EXPECT_EQ(frames(runKeys.Get()), 8);
    LONG keys = -1;
    walkKeys->GetLength(&keys);
    EXPECT_EQ(keys, 0) << "the key beyond the new end goes";
    ExpectOneExactStep(before, Exact(), "a shorter walk");
    // The helper ended undone, so the list is back at 30 frames and holds its one key again, seen
    // through the same pointer as before.
    EXPECT_EQ(frames(walkKeys.Get()), 30);
    walkKeys->GetLength(&keys);
    EXPECT_EQ(keys, 1);
}

// Vertices name their bones by ID, so a bone restored under another ID would lose its skin.
// Deleting Hips takes its child Spine along, and both have to come back, as 7 and 9.
TEST_F(CharacterUndo, BonesKeepTheirIDsThroughUndoOfTheirDeletionAndRedoOfTheirCreation)
{
    const ComPtr<IBone> hips = Bone(nullptr, L"Hips", 7, CMat4());
    const ComPtr<IBone> spine = Bone(hips.Get(), L"Spine", 9, CMat4());
    std::vector<tagVornVertex> vertices(3);
    // Vertex 0 belongs to Hips (7), vertices 1 and 2 to Spine (9).
    for (size_t i = 0; i < vertices.size(); ++i) {
        vertices[i].x = float(i);
        vertices[i].matrixIndex[0] = i ? 9 : 7;
        vertices[i].blend0 = 1;
    }
    std::vector<tagVornTriangle> faces(1);
    InitTriangleRecord(faces[0]);
    faces[0].index[0] = 0, faces[0].index[1] = 1, faces[0].index[2] = 2;
    ASSERT_EQ(mesh_->SetData(vertices.data(), 3, faces.data(), 1, 0), S_OK);
    StartUndo();

    const std::vector<std::string> before = Exact();
    ASSERT_EQ(UserObjectOf(hips.Get())->RemoveSelf(), S_OK);
    const std::vector<std::string> after = Exact();
    ExpectOneExactStep(before, after, "deletion of a bone with its child");
    // Spine is looked up by ID and not through the old pointer, because what counts is the bone
    // the skeleton finds for 9 after the undo. Head is then created under that one.
    ComPtr<IBone> found;
    ASSERT_EQ(skeleton_->GetBoneByID(9, found.put()), S_OK);
    BYTE id = 0;
    ASSERT_EQ(found->get_ID(&id), S_OK);
    EXPECT_EQ(id, 9);

    const std::vector<std::string> beforeCreation = Exact();
    const ComPtr<IBone> head = Bone(found.Get(), L"Head", 12, CMat4());
    const std::vector<std::string> afterCreation = Exact();
    ExpectOneExactStep(beforeCreation, afterCreation, "creation of a bone");
    // The helper left Head's creation undone. After this redo the skeleton must find the bone
    // under 12, the ID it was first given.
    ASSERT_EQ(handler_->Redo(1), S_OK);
    found = nullptr;
    EXPECT_EQ(skeleton_->GetBoneByID(12, found.put()), S_OK);
}

// Spine's keys in Walk are lost in two ways, with the bone or with the animation. Either removal
// must be undone with the same matrix bits.
TEST_F(CharacterUndo, RotationKeysComeBackBitForBitWhenTheirBoneOrAnimationIsRestored)
{
    const FilledCharacter filled = Fill(character_.Get());
    ComPtr<IAnimKeyList> keys;
    BYTE spine = 0;
    ASSERT_EQ(filled.spine->get_ID(&spine), S_OK);
    ASSERT_EQ(filled.walk->GetAnimKeyList(spine, keys.put()), S_OK);
    ComPtr<IUnknown> rotation;
    ASSERT_EQ(keys->GetRotationList(rotation.put()), S_OK);
    ComPtr<IKeyFrameList> track;
    ASSERT_EQ(rotation.As(&track), S_OK);
    // A turn whose matrix does not survive the trip through three angles.
    CMat4 turn;
    turn.RotationXYZ(0.1234567f, -2.345678f, 3.0987654f);
    // The key takes all 16 floats. A matrix rebuilt from angles would come back close but not
    // equal, and the exact dump tells the two apart.
    ASSERT_EQ(track->CreateFrame(7, turn.m, 16), S_OK);
    StartUndo();

    // Both removals start from the same character, as the helper ends undone. The second takes
    // Walk, which was not removed before, so its pointer does not depend on how Spine was
    // restored.
    for (IUnknown* removed : {static_cast<IUnknown*>(filled.spine.Get()), static_cast<IUnknown*>(filled.walk.Get())}) {
        const std::vector<std::string> before = Exact();
        ASSERT_EQ(UserObjectOf(removed)->RemoveSelf(), S_OK);
        const std::vector<std::string> after = Exact();
        ExpectOneExactStep(before, after, "removal");
    }
}

TEST_F(CharacterUndo, MeshKeyNormalsComeBackWhenTheMeshIsReplacedOrMergedAndUndone)
{
    // The mesh's table of normals is derived from its faces: undo gives the
    // faces back and the table must follow them, or the keys' normals are
    // taken against another mesh's table.
    Fill(character_.Get());
    StartUndo();
    // The edits return nothing because ASSERT_EQ, used in the last one, needs a function returning
    // void. In the first two CreateMeshUndoUnit comes before the change, while the old mesh is
    // still there to be kept, and FireChangeEvent comes after it.
    const struct {
        const char* what;
        std::function<void()> edit;
    } cases[] = {
        {"a sphere replaces the mesh",
         [&] {
             mesh_->CreateMeshUndoUnit(5, L"Sphere");
             EXPECT_EQ(mesh_->CreateSphere(1, 6, 4), S_OK);
             mesh_->FireChangeEvent();
         }},
        {"a cube replaces the mesh",
         [&] {
             mesh_->CreateMeshUndoUnit(5, L"Cube");
             EXPECT_EQ(mesh_->CreateCube(1, 2, 3, 1), S_OK);
             mesh_->FireChangeEvent();
         }},
        {"another character is merged",
         [&] {
             // The other character lives only as long as this edit. It is gone before undo and
             // redo are played, so the recorded step has to hold whatever it needs from it.
             StartedCharacter other;
             Fill(other.character_.Get());
             ComPtr<IMesh> theirs;
             ASSERT_EQ(other.character_->GetDefaultMesh(theirs.put()), S_OK);
             ASSERT_EQ(theirs->CreateSphere(1, 5, 3), S_OK);
             ASSERT_EQ(theirs->FireChangeEvent(), S_OK);
             ComPtr<IMappingTable> table;
             top_->BeginUndoGroup(L"Merge");
             EXPECT_EQ(top_->MergeChildren(other.top_.Get(), table.put()), S_OK);
             top_->EndUndoGroup(TRUE);
         }},
    };
    // Each step ends undone, so each edit starts from the filled character and not from the mesh
    // the last one made.
    for (const auto& step : cases) {
        const std::vector<std::string> before = Exact();
        step.edit();
        ExpectOneExactStep(before, Exact(), step.what);
    }
}

// The layer's texture as its interface and as its value "Texture" (which
// files and undo steps go through) are one: both must name `expected`.
void ExpectLayerTexture(ITextureLayer* layer, ITexture* expected, const std::string& what)
{
    // A null `expected` means that the layer must name no texture; get_Texture must return S_OK
    // even then. A failed ASSERT leaves only this helper, and the calling test goes on.
    ComPtr<ITexture> texture;
    ASSERT_EQ(layer->get_Texture(texture.put()), S_OK) << what;
    EXPECT_TRUE(SameComObject(texture.Get(), expected)) << what << ": the layer's texture";
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(UserObjectOf(layer)->GetValueByName(L"Texture", &value), S_OK) << what;
    // IDispatch derives from IUnknown and both pointers share the variant's storage, so V_UNKNOWN
    // reads either type. Any other type, or a null pointer, counts as no texture.
    const bool holdsObject = (V_VT(&value) == VT_DISPATCH || V_VT(&value) == VT_UNKNOWN) && V_UNKNOWN(&value);
    EXPECT_TRUE(SameComObject(holdsObject ? V_UNKNOWN(&value) : nullptr, expected)) << what << ": its value";
    VariantClear(&value);
}

// Only `holding` names the texture at the moment of its deletion. An undo that handed it to each
// layer that ever had it, or to the whole material, would fail on one of the other two.
TEST_F(CharacterUndo, UndoingATexturesDeletionGivesEachLayerTheTextureItHad)
{
    const FilledCharacter filled = Fill(character_.Get());
    // Layers of the texture, one layer that never had one and one that let
    // it go before the deletion.
    ComPtr<ITextureLayer> bare, released, holding;
    ASSERT_EQ(filled.cloth->CreateTextureLayer(1, nullptr, bare.put()), S_OK);
    ASSERT_EQ(filled.cloth->CreateTextureLayer(2, filled.skinMap.Get(), released.put()), S_OK);
    ASSERT_EQ(filled.cloth->CreateTextureLayer(3, filled.skinMap.Get(), holding.put()), S_OK);
    // Done before StartUndo, so having no texture is part of the state to return to.
    ASSERT_EQ(released->putref_Texture(nullptr), S_OK);
    StartUndo();

    const std::vector<std::string> before = Exact();
    // Read while the texture is still there; afterwards the ID is the way to the restored object.
    const DWORD mapId = IdOf(filled.skinMap.Get());
    ASSERT_EQ(UserObjectOf(filled.skinMap.Get())->RemoveSelf(), S_OK);
    const std::vector<std::string> after = Exact();
    for (const ComPtr<ITextureLayer>& layer : {bare, released, holding})
        ExpectLayerTexture(layer.Get(), nullptr, "deleted");
    ExpectOneExactStep(before, after, "deletion of a texture");
    // The texture comes back as a new object with its ID.
    ComPtr<IUserObject> restored;
    ComPtr<ITexture> skinMap;
    ASSERT_EQ(top_->GetObjectByID(mapId, restored.put()), S_OK);
    ASSERT_EQ(restored.As(&skinMap), S_OK);
    // The expected state with the deletion taken back, as the helper ended with an undo. `holding`
    // is compared with the restored object, not with the pointer in `filled`.
    const struct {
        const char* what;
        ITextureLayer* layer;
        ITexture* texture;
    } layers[] = {{"never had one", bare.Get(), nullptr},
                  {"let it go", released.Get(), nullptr},
                  {"held it", holding.Get(), skinMap.Get()}};
    for (const auto& expected : layers)
        ExpectLayerTexture(expected.layer, expected.texture, expected.what);
}

// Sets the same texture in two ways, each as one step. The first half ends undone with the layer
// empty again, so `before` serves for the second half too.
TEST_F(CharacterUndo, ALayersTextureSetThroughEitherFaceIsUndoneThroughBoth)
{
    const FilledCharacter filled = Fill(character_.Get());
    ComPtr<ITextureLayer> layer;
    ASSERT_EQ(filled.cloth->CreateTextureLayer(0, nullptr, layer.put()), S_OK);
    StartUndo();

    const std::vector<std::string> before = Exact();
    VARIANT value;
    // The variant only borrows the pointer: no reference is added, so it is not cleared
    // afterwards, and `filled` keeps the texture alive.
    V_VT(&value) = VT_UNKNOWN;
    V_UNKNOWN(&value) = filled.skinMap.Get();
    ASSERT_EQ(UserObjectOf(layer.Get())->SetValueByName(L"Texture", &value), S_OK);
    ExpectLayerTexture(layer.Get(), filled.skinMap.Get(), "set as a value");
    ExpectOneExactStep(before, Exact(), "a layer's texture set as a value");
    ExpectLayerTexture(layer.Get(), nullptr, "set as a value, undone");

    ASSERT_EQ(layer->putref_Texture(filled.skinMap.Get()), S_OK);
    ExpectLayerTexture(layer.Get(), filled.skinMap.Get(), "set by the layer");
    ExpectOneExactStep(before, Exact(), "a layer's texture set by the layer");
    ExpectLayerTexture(layer.Get(), nullptr, "set by the layer, undone");
    // The helper ended undone; this redo shows that both views name the texture after a redo as
    // well as after the direct call.
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ExpectLayerTexture(layer.Get(), filled.skinMap.Get(), "set by the layer, redone");
}

// A redo that creates the copied bones, lets their construction make key lists and then adds
// recorded lists as well would end with two for one animation. The exact dump after the redo would
// show them.
TEST_F(CharacterUndo, AMergeThatCopiesBonesIsOneStepThatRedoesWithoutSecondKeyLists)
{
    // Without bones of their own names here, the other character's bones are
    // copied, and their construction gives each a key list for every
    // animation of this character: those are part of the copies' creation.
    FilledCharacter filled = Fill(character_.Get());
    // Removed before StartUndo, so this deletion is no step, and undoing the merge returns to the
    // character without these bones.
    ASSERT_EQ(UserObjectOf(filled.hips.Get())->RemoveSelf(), S_OK);
    StartUndo();
    const std::vector<std::string> before = Exact();
    StartedCharacter other;
    Fill(other.character_.Get());
    ComPtr<IMappingTable> table;
    top_->BeginUndoGroup(L"Merge");
    ASSERT_EQ(top_->MergeChildren(other.top_.Get(), table.put()), S_OK);
    top_->EndUndoGroup(TRUE);
    const std::vector<std::string> after = Exact();
    ASSERT_FALSE(after == before);
    ExpectOneExactStep(before, after, "a merge copying bones");
}

// A long day of editing, drawn from fixed seeds: each edit is one step (or a
// refusal that records none). Undone completely the character is the first
// one again, redone completely the last one, exactly.
class RandomEdits : public CharacterUndo, public ::testing::WithParamInterface<unsigned> {
protected:
    using Random = std::mt19937;

    // Gives 0 to count - 1, or 0 without a draw when count is not positive. For an empty list that
    // is no valid index, so callers test for empty first. The standard fixes the sequence of
    // mt19937 but not the results of its distribution classes, which a plain remainder avoids.
    int Pick(Random& random, int count) { return count > 0 ? int(random() % unsigned(count)) : 0; }
    // Moves in thousandths of the range and reaches low but not high: from -1 to 1, a remainder of
    // 500 gives 0 and 999 gives 0.998.
    float Number(Random& random, float low, float high)
    {
        return low + (high - low) * float(random() % 1000) / 1000.0f;
    }

    // Asks for one ID after the other, so the candidates stand in ID order and the draw does not
    // depend on the bones' order in the tree. Without a bone the result is null and nothing is
    // drawn.
    ComPtr<IBone> AnyBone(Random& random)
    {
        std::vector<ComPtr<IBone>> bones;
        // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would never
        // end.
        for (int id = 1; id < 256; ++id) {
            ComPtr<IBone> bone;
            if (skeleton_->GetBoneByID(BYTE(id), bone.put()) == S_OK && bone)
                bones.push_back(bone);
        }
        return bones.empty() ? nullptr : bones[size_t(Pick(random, int(bones.size())))];
    }
    // Gathers the animations in sibling order, passing over children of another type. The result
    // is null when there are none.
    ComPtr<IAnimation> AnyAnimation(Random& random)
    {
        ComPtr<IUserObject> folder;
        std::vector<ComPtr<IAnimation>> found;
        if (character_->GetAnimations(folder.put()) == S_OK && folder) {
            ComPtr<IUserObject> child;
            for (HRESULT hr = folder->GetFirstChild(child.put()); hr == S_OK && child;) {
                ComPtr<IAnimation> animation;
                if (SUCCEEDED(child.As(&animation)))
                    found.push_back(animation);
                ComPtr<IUserObject> next;
                hr = child->GetNextSibling(next.put());
                child = next;
            }
        }
        return found.empty() ? nullptr : found[size_t(Pick(random, int(found.size())))];
    }
    // The path has to name an object that exists, since the result of At is used at once. An
    // object without children gives null.
    ComPtr<IUserObject> AnyChildOf(const wchar_t* path, Random& random)
    {
        std::vector<ComPtr<IUserObject>> found;
        ComPtr<IUserObject> child;
        for (HRESULT hr = At(path)->GetFirstChild(child.put()); hr == S_OK && child;) {
            found.push_back(child);
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        return found.empty() ? nullptr : found[size_t(Pick(random, int(found.size())))];
    }
    // Kind 0 is rotation, 1 scaling and any other translation. The result is null when the bone or
    // the animation is null or no key list is found for the pair, so callers can pass what AnyBone
    // and AnyAnimation return without testing it.
    ComPtr<IKeyFrameList> Track(IBone* bone, IAnimation* animation, int kind)
    {
        ComPtr<IUnknown> keys;
        ComPtr<IAnimKeyList> list;
        if (!bone || !animation || FAILED(bone->GetAnimKeyList(animation, keys.put())) || FAILED(keys.As(&list)))
            return nullptr;
        ComPtr<IUnknown> track;
        if (kind == 0)
            list->GetRotationList(track.put());
        else if (kind == 1)
            list->GetScalingList(track.put());
        else
            list->GetTranslationList(track.put());
        ComPtr<IKeyFrameList> result;
        if (track)
            track.As(&result);
        return result;
    }
    LONG VertexCount()
    {
        LONG count = 0;
        mesh_->GetVertexCount(&count);
        return count;
    }

    // One edit of the kind drawn.
    void Edit(Random& random, int kind, std::string& what)
    {
        // The results of the edits are not asserted, because a refusal is a legal outcome as long
        // as it records nothing; the dumps of the whole history judge that. `what` is set even
        // when there turns out to be nothing to edit.
        CMat4 m;
        switch (kind) {
        case 0: {
            what = "create a bone";
            m.RotationXYZ(Number(random, -1, 1), Number(random, -1, 1), 0);
            m.m[12] = Number(random, -2, 2);
            ComPtr<IBone> parent = random() % 3 ? AnyBone(random) : nullptr;
            // Half the draws give 0, the others 1 to 40, a range small enough to hit IDs already
            // in use.
            const BYTE id = BYTE(random() % 2 ? 0 : 1 + random() % 40);
            // An ID another bone holds is refused, and records nothing.
            Bstr name(L"Bone");
            ComPtr<IBone> made;
            if (parent)
                parent->CreateBone(name.b, id, &m, made.put());
            else
                skeleton_->CreateBone(name.b, id, &m, made.put());
            break;
        }
        case 1:
            what = "delete a bone";
            if (ComPtr<IBone> bone = AnyBone(random))
                UserObjectOf(bone.Get())->RemoveSelf();
            break;
        case 2: {
            what = "rename a bone";
            Bstr name(random() % 2 ? L"Arm" : L"Leg");
            if (ComPtr<IBone> bone = AnyBone(random))
                bone->put_Name(name.b);
            break;
        }
        case 3:
            what = "move a bone";
            // Replaces the whole matrix by a plain translation, so the bone's turn goes too and
            // undo has to bring back more than the place.
            m.Translation(Number(random, -3, 3), Number(random, -3, 3), Number(random, -3, 3));
            if (ComPtr<IBone> bone = AnyBone(random))
                bone->put_LocalMatrix(&m);
            break;
        case 4:
            what = "limit a joint";
            if (ComPtr<IBone> bone = AnyBone(random))
                bone->put_PitchStart(Number(random, -90, 90));
            break;
        case 5: {
            what = "attach";
            Bstr name(L"Socket");
            m.m[13] = Number(random, 0, 1);
            ComPtr<IUnknown> made;
            if (ComPtr<IBone> bone = AnyBone(random))
                bone->CreateAttachment(name.b, &m, made.put());
            break;
        }
        case 6: {
            what = "create an animation";
            Bstr name(random() % 2 ? L"Walk" : L"Run");
            ComPtr<IAnimation> made;
            character_->CreateAnimation(name.b, made.put());
            break;
        }
        case 7:
            what = "delete an animation";
            if (ComPtr<IAnimation> animation = AnyAnimation(random))
                UserObjectOf(animation.Get())->RemoveSelf();
            break;
        case 8: {
            what = "key a bone";
            ComPtr<IAnimation> animation = AnyAnimation(random);
            ComPtr<IBone> bone = AnyBone(random);
            // The kind also decides the size of a key below: a matrix of 16 floats for rotation,
            // three floats for scaling and translation.
            const int track = Pick(random, 3);
            ComPtr<IKeyFrameList> list = Track(bone.Get(), animation.Get(), track);
            LONG frames = 0;
            if (!list || FAILED(list->GetNumFrames(&frames)) || frames < 1)
                break;
            // Frames count from 1: with 12 frames the draw gives 1 to 12.
            const LONG frame = 1 + Pick(random, frames);
            // Each key edit is recorded as the key tools record it.
            ComPtr<IUserObject> object = UserObjectOf(list.Get());
            // One draw in four deletes a key, if the frame has one. In each branch the undo unit
            // comes before the edit, and the edit is made only if the unit was added, so no key
            // changes without a record.
            if (random() % 4 == 0) {
                if (list->FrameExists(frame) == S_OK &&
                    SUCCEEDED(AddKeyUndoUnit(object.Get(), list.Get(), frame, nullptr, nullptr, KeyUndoMode::Remove,
                                             L"Delete Key")))
                    list->RemoveFrame(frame);
            } else if (track == 0) {
                m.RotationXYZ(Number(random, -3, 3), Number(random, -3, 3), Number(random, -3, 3));
                if (SUCCEEDED(
                        AddKeyUndoUnit(object.Get(), list.Get(), frame, m.m, nullptr, KeyUndoMode::Create, L"Key")))
                    list->CreateFrame(frame, m.m, 16);
            } else {
                const float xyz[3] = {Number(random, 0.5f, 2), Number(random, -1, 1), Number(random, 0, 3)};
                if (SUCCEEDED(
                        AddKeyUndoUnit(object.Get(), list.Get(), frame, xyz, nullptr, KeyUndoMode::Create, L"Key")))
                    list->CreateFrame(frame, xyz, 3);
            }
            break;
        }
        case 9: {
            what = "key the mesh";
            ComPtr<IAnimation> animation = AnyAnimation(random);
            ComPtr<IMeshAnimation> meshAnimation;
            ComPtr<IMeshKeyList> list;
            const LONG count = VertexCount();
            if (!animation || count == 0 || FAILED(mesh_.As(&meshAnimation)) ||
                FAILED(meshAnimation->CreateMeshKeyList(animation.Get(), list.put())))
                break;
            // A key that is there gets new positions, recorded as the vertex tools record them.
            LONG frames = 0;
            list->GetNumFrames(&frames);
            std::vector<tagVertex3d> positions(static_cast<size_t>(count));
            for (tagVertex3d& p : positions)
                p = {Number(random, -1, 1), Number(random, -1, 1), Number(random, -1, 1)};
            // Takes the first frame whose key has as many vertices as the mesh has now. Other
            // edits can change the mesh, and keys of another size could not take `count` positions
            // one for one. The break at the end leaves this loop after one key.
            for (LONG frame = 1; frame <= frames; ++frame) {
                ComPtr<IMeshKey> key;
                LONG held = 0;
                if (list->GetKeyValue(frame, key.put()) != S_OK || !key || FAILED(key->GetNumVertices(&held)) ||
                    held != count)
                    continue;
                if (SUCCEEDED(AddMeshVertexUndoUnit(list.Get(), frame, 0, count, L"Move Vertices", 0)))
                    key->SetVertexRange(positions.data(), 0, count);
                break;
            }
            break;
        }
        case 10:
            what = "frame count";
            // Gives 3 to 32 frames, so the animation can shrink and lose keys as well as grow.
            if (ComPtr<IAnimation> animation = AnyAnimation(random))
                animation->put_NumFrames(3 + Pick(random, 30));
            break;
        case 11: {
            what = "material and texture";
            Bstr name(L"Paint"), path(L"paint.bmp");
            ComPtr<IMaterial> material;
            ComPtr<ITexture> texture;
            ComPtr<ITextureLayer> layer;
            // Each branch comes up about one time in three: a third for a material, half of the
            // remaining two thirds for a texture, and the rest for a new transparency, which needs
            // a material to be there.
            if (random() % 3 == 0) {
                model_->CreateMaterial(name.b, material.put());
            } else if (random() % 2) {
                model_->CreateTexture(name.b, path.b, 0, texture.put());
            } else if (ComPtr<IUserObject> paint = AnyChildOf(L"./Model/Materials", random)) {
                if (SUCCEEDED(paint.As(&material)))
                    material->put_Transparency(Number(random, 0, 1));
            }
            break;
        }
        case 12:
            what = "delete a material or texture";
            if (ComPtr<IUserObject> object =
                    AnyChildOf(random() % 2 ? L"./Model/Materials" : L"./Model/Textures", random))
                object->RemoveSelf();
            break;
        case 13:
            what = "primitive";
            // The undo unit is made before the shape is replaced and the change event is sent when
            // the new mesh is complete. The sphere's two counts are drawn from 4 to 7 and from 3
            // to 5.
            mesh_->CreateMeshUndoUnit(5, L"Primitive");
            if (random() % 2)
                mesh_->CreateCube(Number(random, 1, 2), 1, 1, 0);
            else
                mesh_->CreateSphere(1, 4 + Pick(random, 4), 3 + Pick(random, 3));
            mesh_->FireChangeEvent();
            break;
        case 14:
            what = "topology";
            mesh_->CreateMeshUndoUnit(5, L"Topology");
            if (random() % 2)
                mesh_->FaceReverseOrder(0, TRUE);
            else
                mesh_->VertexWeld(0.2f, TRUE);
            mesh_->FireChangeEvent();
            break;
        case 15: {
            what = "assignment";
            mesh_->CreateMeshUndoUnit(5, L"Assign");
            ComPtr<IBone> bone = AnyBone(random);
            ComPtr<IUserObject> paint = AnyChildOf(L"./Model/Materials", random);
            ComPtr<IMaterial> material;
            // The second draw is made only if there is a bone. Otherwise, or when it comes out
            // even, a material is assigned if one exists; with neither, no assignment is made.
            if (bone && random() % 2)
                mesh_->AssignVertices(bone.Get(), TRUE);
            else if (paint && SUCCEEDED(paint.As(&material)))
                mesh_->AssignMaterial(material.Get(), TRUE);
            mesh_->FireChangeEvent();
            break;
        }
        case 16: {
            what = "transform the character";
            const tagVertex3d centre{0, 0, 0};
            if (random() % 2)
                Transform()->MoveCharacter(Number(random, -1, 1), 0, Number(random, -1, 1));
            else
                Transform()->ScaleCharacter(2, 2, 2, centre);
            break;
        }
        default: {
            what = "merge another character";
            // Destroyed at the end of this case, so the undo and redo played after the last edit
            // have to work without it.
            StartedCharacter other;
            Fill(other.character_.Get());
            // One step, as the merge command makes it.
            ComPtr<IMappingTable> table;
            top_->BeginUndoGroup(L"Merge");
            top_->MergeChildren(other.top_.Get(), table.put());
            top_->EndUndoGroup(TRUE);
            break;
        }
        }
    }
};

TEST_P(RandomEdits, UndoneCompletelyAndRedoneCompletelyTheCharacterIsExactlyTheFirstAndTheLast)
{
    const unsigned seed = GetParam();
    Fill(character_.Get());
    // A history longer than any run of edits: undone completely means back to the start.
    StartUndo(1000);
    Random random(seed);
    const std::vector<std::string> first = Exact();
    std::string history;
    for (int step = 0; step < 40; ++step) {
        std::string what;
        // Kinds 0 to 16 have a case of their own and 17 falls to the default, the merge. A kind
        // added to Edit needs a higher count here, or it is never drawn.
        Edit(random, Pick(random, 18), what);
        history += what + "; ";
    }
    const std::vector<std::string> last = Exact();
    int undone = 0;
    // Runs until the handler returns anything but S_OK. A failing undo ends the loop just as an
    // empty history does; the comparison with `first` tells the two apart.
    while (handler_->Undo(1) == S_OK)
        ++undone;
    const std::vector<std::string> undoneAll = Exact();
    EXPECT_TRUE(undoneAll == first) << "after " << undone << " undos of " << history << "\n"
                                    << DumpDifference(first, undoneAll);
    int redone = 0;
    while (handler_->Redo(1) == S_OK)
        ++redone;
    // The number is not compared with the 40 edits, because an edit can find nothing to do and
    // record no step. What was undone must be redoable step for step.
    EXPECT_EQ(redone, undone);
    const std::vector<std::string> redoneAll = Exact();
    EXPECT_TRUE(redoneAll == last) << "after " << redone << " redos of " << history << "\n"
                                   << DumpDifference(last, redoneAll);
}

// Each seed becomes a test of its own, numbered by its place in this list, so a seed added at the
// end leaves the names of the others as they are.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, ::testing::Values(1u, 7u, 2026u, 5u, 13u, 77u, 404u, 31337u));

} // namespace
} // namespace kinovane::testing
