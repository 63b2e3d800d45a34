/*
 * Exercises the model commands on a small character that the fixture sets up with a mesh, a
 * skeleton and an undo handler. A typical test builds objects in the model, selects a folder, bone
 * or animation, runs the command through RunModelCommand with Context(), and then reads the tree,
 * the mesh faces or the recorded calls. Folder commands go through ExpectFolderStep, which also
 * checks undo and ends with the command redone, so that the test can go on to look at the result.
 * Some functions are called directly where their return value is what matters.
 */
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "CommandIds.h"
#include "SkeletonTree.h"
#include "StandIns.h"
#include "ModelCleanup.h"
#include "ModelCommands.h"
#include "commands/BoneWalk.h"
#include "mesh/MeshLock.h"

#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using commands::RunModelCommand;

// Joins the names in child order with single spaces, so that one string comparison checks which
// children are left and in what order. An empty folder gives an empty string.
std::wstring ChildNames(IUserObject* parent)
{
    std::wstring names;
    for (const ComPtr<IUnknown>& child : ChildObjects(parent)) {
        ComPtr<IUserObject> object;
        child.As(&object);
        names += (names.empty() ? L"" : L" ") + NameOf(object.Get());
    }
    return names;
}

// Builds on the general command fixture and adds helpers that make textures and materials, assign
// materials to faces and check a folder command as one undo step.
class ModelCommands : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        FillCube(mesh_.Get());
        // The cube is part of the starting state, so the steps recorded up to here are dropped.
        handler_->Clear();
    }

    // Takes the accessor as a member pointer, so one helper serves the material, texture and group
    // folders.
    ComPtr<IUserObject> Folder(HRESULT (STDMETHODCALLTYPE IModel::*get)(IUserObject**))
    {
        ComPtr<IUserObject> folder;
        EXPECT_EQ((model_.Get()->*get)(folder.put()), S_OK);
        return folder;
    }
    // A null path is passed on as it is and makes a texture without a path, which the merge test
    // needs.
    ComPtr<ITexture> MakeTexture(const wchar_t* name, const wchar_t* path)
    {
        Bstr text(name), file(path);
        ComPtr<ITexture> texture;
        EXPECT_EQ(model_->CreateTexture(text.b, file.b, 0, texture.put()), S_OK);
        return texture;
    }
    // The diffuse colour is the one property set here, so two materials made with the same colour
    // and texture compare equal. Without a texture the material gets no layer at all.
    ComPtr<IMaterial> MakeMaterial(const wchar_t* name, OLE_COLOR diffuse, ITexture* texture = nullptr)
    {
        Bstr text(name);
        ComPtr<IMaterial> material;
        EXPECT_EQ(model_->CreateMaterial(text.b, material.put()), S_OK);
        material->put_diffuse(diffuse);
        if (texture) {
            ComPtr<ITextureLayer> layer;
            EXPECT_EQ(material->CreateTextureLayer(0, texture, layer.put()), S_OK);
        }
        return material;
    }
    // This is the number that faces store in matID, so tests can compare the two directly.
    static ULONG IdOfMaterial(IMaterial* material)
    {
        ULONG id = 0;
        material->get_ID(&id);
        return id;
    }
    void UseMaterial(IMesh* mesh, std::vector<int> faces, IMaterial* material)
    {
        // The lock lasts to the end of the function, so the faces are written under it and the
        // mesh is free again before a command runs. The face indices have to exist in the mesh,
        // since they are not checked.
        CMeshLock lock(mesh);
        for (int f : faces)
            lock.faces[f].matID = IdOfMaterial(material);
    }
    // Runs the command on the folder and checks its one step: undo gives the
    // whole character back.
    void ExpectFolderStep(UINT id, IUserObject* folder, const wchar_t* name)
    {
        // Taken before the command, as the state that undo has to restore.
        const std::vector<std::string> before = Dump(top_.Get(), true);
        // Emptied so that the name read from LastUndo can only come from the command under test.
        handler_->Clear();
        Select(folder);
        EXPECT_TRUE(RunModelCommand(id, Context())) << id;
        EXPECT_EQ(LastUndo(), name) << id;
        // A failed ASSERT leaves this helper but not the calling test, which then goes on with its
        // own checks.
        ASSERT_EQ(handler_->Undo(1), S_OK) << id;
        const std::vector<std::string> undone = Dump(top_.Get(), true);
        EXPECT_TRUE(undone == before) << id << DumpDifference(before, undone);
        // Redone on purpose: callers look at the folder after the command, not after its undo.
        ASSERT_EQ(handler_->Redo(1), S_OK) << id;
    }
};

// The three clean-ups run on one model in a fixed order, because the second depends on the first:
// Held becomes unused only once the material that holds it is gone.
TEST_F(ModelCommands, CleanUpsRemoveWhatNothingUsesAndKeepTheRest)
{
    const ComPtr<ITexture> held = MakeTexture(L"Held", L"held.png");
    MakeTexture(L"Loose", L"loose.png");
    const ComPtr<IMaterial> skin = MakeMaterial(L"Skin", 1);
    MakeMaterial(L"Cloth", 2, held.Get()); // no faces, but it holds a texture
    // Two faces are enough to give Skin a face count above 0, while Cloth stays at 0.
    UseMaterial(mesh_.Get(), {0, 1}, skin.Get());
    Bstr groupName(L"Legs"), emptyName(L"Empty");
    ComPtr<IGroup> legs, empty;
    ASSERT_EQ(model_->CreateGroup(groupName.b, legs.put()), S_OK);
    ASSERT_EQ(model_->CreateGroup(emptyName.b, empty.put()), S_OK);
    ULONG legsId = 0;
    legs->get_ID(&legsId);
    {
        // The block releases the lock before the first command runs.
        CMeshLock lock(mesh_.Get());
        // One face keeps Legs alive. Empty gets none and is the group expected to go.
        lock.faces[3].groupID = legsId;
    }

    const ComPtr<IUserObject> materials = Folder(&IModel::GetMaterials);
    ExpectFolderStep(commandids::kMaterialDeleteUnused, materials.Get(), L"Delete Unused Materials");
    EXPECT_EQ(ChildNames(materials.Get()), L"Skin") << "a material without faces goes";

    const ComPtr<IUserObject> textures = Folder(&IModel::GetTextures);
    // Both textures are still there: removing the material did not touch the texture folder.
    EXPECT_EQ(ChildNames(textures.Get()), L"Held Loose");
    // With Cloth gone nothing holds Held any more.
    ExpectFolderStep(commandids::kTextureDeleteUnused, textures.Get(), L"Delete Unused Textures");
    // Loose was unused from the start and Held since the last step, so the folder ends up empty.
    EXPECT_EQ(ChildNames(textures.Get()), L"");

    const ComPtr<IUserObject> groups = Folder(&IModel::GetGroups);
    ExpectFolderStep(commandids::kGroupDeleteUnused, groups.Get(), L"Delete Unused Groups");
    EXPECT_EQ(ChildNames(groups.Get()), L"Legs");
}

// The counterpart of the test above: here Cloth is not removed first, so its layer still counts as
// a use although no face has the material.
TEST_F(ModelCommands, AnUnusedTextureHeldByAMaterialWithoutFacesStays)
{
    const ComPtr<ITexture> held = MakeTexture(L"Held", L"held.png");
    MakeTexture(L"Loose", L"loose.png");
    MakeMaterial(L"Cloth", 2, held.Get());
    const ComPtr<IUserObject> textures = Folder(&IModel::GetTextures);
    ExpectFolderStep(commandids::kTextureDeleteUnused, textures.Get(), L"Delete Unused Textures");
    EXPECT_EQ(ChildNames(textures.Get()), L"Held");
}

TEST_F(ModelCommands, MergingTexturesRemovesEachDuplicateOnceAndRepointsTheLayers)
{
    // Three with one path (case aside), two without any, one of its own.
    const ComPtr<ITexture> first = MakeTexture(L"First", L"skin.png");
    // Differs from the first path only in case, as does the third, so the comparison has to ignore
    // case for these to merge.
    const ComPtr<ITexture> second = MakeTexture(L"Second", L"SKIN.PNG");
    const ComPtr<ITexture> third = MakeTexture(L"Third", L"Skin.png");
    const ComPtr<ITexture> blank1 = MakeTexture(L"Blank1", nullptr);
    const ComPtr<ITexture> blank2 = MakeTexture(L"Blank2", nullptr);
    MakeTexture(L"Other", L"other.png");
    // The layers hold the last texture of each set of duplicates, so the test fails if the merge
    // removes textures without moving the layers to the first one.
    const ComPtr<IMaterial> uses = MakeMaterial(L"Uses", 1, third.Get());
    const ComPtr<IMaterial> usesBlank = MakeMaterial(L"UsesBlank", 2, blank2.Get());

    const ComPtr<IUserObject> textures = Folder(&IModel::GetTextures);
    ExpectFolderStep(commandids::kTextureMergeDuplicates, textures.Get(), L"Merge Duplicated Textures");
    // The first of each set survives in its old place, and Other has no partner to merge with.
    EXPECT_EQ(ChildNames(textures.Get()), L"First Blank1 Other");
    ComPtr<ITexture> now;
    ASSERT_EQ(uses->GetTextureFromLayerByType(0, now.put()), S_OK);
    // Compared by object ID, since an equal path alone would not show which of the textures the
    // layer holds now.
    EXPECT_EQ(IdOf(now.Get()), IdOf(first.Get()));
    ASSERT_EQ(usesBlank->GetTextureFromLayerByType(0, now.put()), S_OK);
    EXPECT_EQ(IdOf(now.Get()), IdOf(blank1.Get()));

    // The count says each went once.
    handler_->Undo(1);
    // Undo has brought the duplicates back, so the direct call finds Second, Third and Blank2
    // again and returns 3.
    EXPECT_EQ(commands::MergeDuplicateTextures(textures.Get(), model_.Get(), mesh_.Get()), 3);
}

// Kept takes in Copy and Again, while Other differs in colour and survives. Faces 0, 1 and 3 of
// the selected mesh move to Kept and face 2 keeps Other.
TEST_F(ModelCommands, MergingMaterialsRewritesTheSelectedMeshOnly)
{
    const ComPtr<ITexture> texture = MakeTexture(L"Skin", L"skin.png");
    const ComPtr<IMaterial> kept = MakeMaterial(L"Kept", 7, texture.Get());
    const ComPtr<IMaterial> copy = MakeMaterial(L"Copy", 7, texture.Get());
    const ComPtr<IMaterial> other = MakeMaterial(L"Other", 8, texture.Get());
    // Equal to both earlier ones: found for each, removed once.
    const ComPtr<IMaterial> again = MakeMaterial(L"Again", 7, texture.Get());
    Bstr name(L"Second");
    ComPtr<IMesh> second;
    ASSERT_EQ(model_->CreateMesh(name.b, second.put()), S_OK);
    // The second mesh has a face with Copy as well, to show that the merge writes only to the mesh
    // it is given.
    FillCube(second.Get());
    UseMaterial(mesh_.Get(), {0, 1}, copy.Get());
    UseMaterial(mesh_.Get(), {2}, other.Get());
    UseMaterial(mesh_.Get(), {3}, again.Get());
    UseMaterial(second.Get(), {5}, copy.Get());

    const ComPtr<IUserObject> materials = Folder(&IModel::GetMaterials);
    ExpectFolderStep(commandids::kMaterialMergeDuplicates, materials.Get(), L"Merge Duplicated Materials");
    EXPECT_EQ(ChildNames(materials.Get()), L"Kept Other");
    // Taken after the redo, so the faces are read in their merged state.
    CMeshLock lock(mesh_.Get());
    EXPECT_EQ(lock.faces[0].matID, IdOfMaterial(kept.Get()));
    EXPECT_EQ(lock.faces[1].matID, IdOfMaterial(kept.Get()));
    EXPECT_EQ(lock.faces[2].matID, IdOfMaterial(other.Get()));
    EXPECT_EQ(lock.faces[3].matID, IdOfMaterial(kept.Get()));
    CMeshLock otherLock(second.Get());
    EXPECT_NE(otherLock.faces[5].matID, IdOfMaterial(kept.Get())) << "only the selected mesh is rewritten";
    // Both meshes are unlocked by hand, because the undo below has to write to the faces again.
    lock.Unlock();
    otherLock.Unlock();

    // The count says each went once.
    handler_->Undo(1);
    // Copy and Again are back after the undo, so the count is 2.
    EXPECT_EQ(commands::MergeDuplicateMaterials(materials.Get(), mesh_.Get()), 2);
}

// Compares one base material with variants that each differ in a single respect, so a failure
// points to the one comparison that is wrong.
TEST_F(ModelCommands, MaterialsAreEqualOnlyWithEqualValuesAndMatchingLayers)
{
    const ComPtr<ITexture> a = MakeTexture(L"A", L"a.png"), b = MakeTexture(L"B", L"b.png");
    const ComPtr<IMaterial> base = MakeMaterial(L"Base", 5, a.Get());
    // The material is made by a function so that it comes into being only when its case runs; the
    // text names the case in a failure message.
    struct Case {
        std::function<ComPtr<IMaterial>()> make;
        bool equal;
        const char* what;
    };
    const Case cases[] = {
        {[&] { return MakeMaterial(L"Same", 5, a.Get()); }, true, "same values, same texture"},
        {[&] { return MakeMaterial(L"Colour", 6, a.Get()); }, false, "another diffuse colour"},
        {[&] { return MakeMaterial(L"Texture", 5, b.Get()); }, false, "another texture object"},
        {[&] { return MakeMaterial(L"Bare", 5); }, false, "fewer layers"},
        {[&] {
             ComPtr<IMaterial> m = MakeMaterial(L"Shiny", 5, a.Get());
             // The base keeps its default shininess, so this value alone has to make the two
             // unequal.
             m->put_Shininess(64.0f);
             return m;
         },
         false, "another shininess"},
        {[&] {
             ComPtr<IMaterial> m = MakeMaterial(L"Detail", 5);
             ComPtr<ITextureLayer> layer;
             // Same texture object and same number of layers as the base, but type 1 against type
             // 0, which leaves the type as the only difference.
             m->CreateTextureLayer(1, a.Get(), layer.put());
             return m;
         },
         false, "another layer type"},
    };
    // The material that make returns is a temporary that lives until the whole comparison is done,
    // so the raw pointer stays valid.
    for (const Case& c : cases)
        EXPECT_EQ(commands::MaterialsEqual(base.Get(), c.make().Get()), c.equal) << c.what;
    // The texture does not answer IMaterial, so the comparison ends before a property is read.
    EXPECT_FALSE(commands::MaterialsEqual(base.Get(), a.Get())) << "a texture is no material";
}

// The tree starts as Hips with the children Leg and Foot below Leg, and Arm beside Leg. Making Leg
// the root turns the link between Hips and Leg round and leaves Foot and Arm where they hang, so
// the result is Leg above Foot and Hips, with Arm still below Hips.
TEST_F(ModelCommands, MakeRootReversesTheChainAndKeepsEveryBoneInPlace)
{
    CMat4 hipsLocal, legLocal, footLocal;
    hipsLocal.RotationXYZ(0.2f, 0.4f, 0.1f);
    // Elements 12 to 14 hold the translation. With rotations and offsets on both hips and leg, a
    // reparenting that fails to recompute the local matrices would show up as moved bones.
    hipsLocal.m[12] = 1, hipsLocal.m[13] = 2, hipsLocal.m[14] = 3;
    legLocal.RotationXYZ(-0.3f, 0.1f, 0.5f);
    legLocal.m[13] = -4;
    footLocal.m[14] = 2;
    Bstr hipsName(L"Hips"), legName(L"Leg"), footName(L"Foot"), armName(L"Arm");
    ComPtr<IBone> hips, leg, foot, arm;
    ASSERT_EQ(skeleton_->CreateBone(hipsName.b, 1, &hipsLocal, hips.put()), S_OK);
    ASSERT_EQ(hips->CreateBone(legName.b, 2, &legLocal, leg.put()), S_OK);
    ASSERT_EQ(leg->CreateBone(footName.b, 3, &footLocal, foot.put()), S_OK);
    ASSERT_EQ(hips->CreateBone(armName.b, 4, &footLocal, arm.put()), S_OK);
    // Reads the transforms of the whole skeleton into a list that is indexed by bone ID, so the
    // same index finds the same bone before and after the tree changes.
    const auto worlds = [&] {
        std::vector<CMat4> list(256);
        std::vector<ULONG> used(256);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // list.
        EXPECT_EQ(skeleton_->BuildLocalTransformList(list.data(), used.data(), 256), S_OK);
        return list;
    };
    const std::vector<CMat4> before = worlds();
    const std::vector<std::string> tree = Dump(top_.Get(), true);
    handler_->Clear();

    // The command takes its bone from the host's selection, so no object has to be selected in the
    // tree.
    host_->selectedBone = leg;
    EXPECT_TRUE(RunModelCommand(commandids::kBoneMakeRoot, Context()));
    EXPECT_EQ(LastUndo(), L"Make Root");
    ComPtr<IBone> parent;
    // A bone directly below the skeleton has no parent bone to return.
    EXPECT_NE(leg->GetParentBone(parent.put()), S_OK) << "the leg is a root now";
    ASSERT_EQ(hips->GetParentBone(parent.put()), S_OK);
    EXPECT_EQ(IdOf(parent.Get()), IdOf(leg.Get())) << "the old root hangs below the leg";
    ASSERT_EQ(arm->GetParentBone(parent.put()), S_OK);
    EXPECT_EQ(IdOf(parent.Get()), IdOf(hips.Get())) << "other children stay with their parents";
    const std::vector<CMat4> after = worlds();
    // Bones 1 to 4 are Hips, Leg, Foot and Arm. The small tolerance allows for rounding in the
    // matrix products.
    for (BYTE id : {1, 2, 3, 4})
        ExpectMatrixNear(after[id], before[id], "bone " + std::to_string(id), 1e-4f);

    ASSERT_EQ(handler_->Undo(1), S_OK);
    // The dump covers the tree as a whole, so undo has to restore the order and the matrices as
    // well as the parents.
    const std::vector<std::string> undone = Dump(top_.Get(), true);
    EXPECT_TRUE(undone == tree) << DumpDifference(tree, undone);

    // A root moves to the end of the skeleton's children, its matrix kept.
    Bstr otherName(L"Other");
    ComPtr<IBone> other;
    // A second root gives Hips something to move behind; as the only root it would already be
    // last.
    ASSERT_EQ(skeleton_->CreateBone(otherName.b, 9, &footLocal, other.put()), S_OK);
    host_->selectedBone = hips;
    EXPECT_TRUE(RunModelCommand(commandids::kBoneMakeRoot, Context()));
    ComPtr<IUserObject> skeletonObject, last;
    ASSERT_EQ(skeleton_.As(&skeletonObject), S_OK);
    ASSERT_EQ(skeletonObject->GetLastChildByClassID(kClassBone, last.put()), S_OK);
    // Hips was made before Other, so being last now shows that it was moved.
    EXPECT_EQ(IdOf(last.Get()), IdOf(hips.Get()));
    ExpectMatrixNear(LocalMatrixOf(hips.Get()), hipsLocal, "root matrix", 1e-5f);
}

// A link that records each Run it is asked for.
class CRecordingLink final : public CTreeStandIn<IAnimationLink> {
public:
    // The control bone may be null; get_ControlBone then reports E_FAIL.
    CRecordingLink(IUserObject* object, IBone* control) : CTreeStandIn(object), control_(control) {}
    // ApplyLinkToAllFrames calls only get_ControlBone and Run on the link, so the other methods
    // can refuse.
    STDMETHODIMP get_Name(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Name(BSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_ControlBone(IBone** out) noexcept override
    {
        *out = control_.CopyOut();
        return control_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP putref_ControlBone(IBone*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_LinkedBone(IBone**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP putref_LinkedBone(IBone*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Options(LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Options(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Enabled(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Enabled(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Icon(OLE_HANDLE*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Run(LONG frame, IAnimation*, IAnimKeyList*, IUnknown* track) noexcept override
    {
        // Stores the track as a plain address without a reference. That is enough to compare, as
        // long as the test itself keeps the tracks alive.
        runs.emplace_back(frame, track);
        return S_OK;
    }
    std::vector<std::pair<LONG, IUnknown*>> runs;

private:
    ComPtr<IBone> control_;
};

// Runs the function twice on the same link, first without and then with a selected animation, so
// the first call also shows that nothing happens when a precondition is missing.
TEST_F(ModelCommands, ApplyToAllFramesRunsTheLinkOnEveryFrameAndTrack)
{
    Bstr hipsName(L"Hips"), walkName(L"Walk");
    ComPtr<IBone> hips;
    CMat4 identity;
    ASSERT_EQ(skeleton_->CreateBone(hipsName.b, 1, &identity, hips.put()), S_OK);
    ComPtr<IAnimation> walk;
    ASSERT_EQ(character_->CreateAnimation(walkName.b, walk.put()), S_OK);
    // Three frames and three tracks make nine expected runs, few enough to compare as a full list.
    ASSERT_EQ(walk->put_NumFrames(3), S_OK);
    ComPtr<IUnknown> made;
    // The bone needs a key list for this animation, or the function would return S_FALSE even with
    // the animation selected.
    ASSERT_EQ(hips->CreateAnimKeyList(walk.Get(), made.put()), S_OK);
    ComPtr<IAnimKeyList> keys;
    ASSERT_EQ(made.As(&keys), S_OK);
    // These are held to the end of the test, and the comparison expects the function to get the
    // same pointers from the key list.
    ComPtr<IUnknown> translation, rotation, scaling;
    keys->GetTranslationList(translation.put());
    keys->GetRotationList(rotation.put());
    keys->GetScalingList(scaling.put());

    ComPtr<CRecordingLink> link;
    link.Attach(new CRecordingLink(top_.Get(), hips.Get()));
    handler_->Clear();
    // The link stands in for the tree's own: the command's part after the kind check runs on it.
    EXPECT_EQ(commands::ApplyLinkToAllFrames(host_.Get(), link.Get()), S_FALSE);
    EXPECT_TRUE(link->runs.empty()) << "no selected animation: nothing";
    EXPECT_EQ(LastUndo(), L"");
    // The missing selection is noticed before the redraw, so the view is left alone too.
    EXPECT_EQ(view_->redraws, 0);

    host_->selectedAnimation = walk;
    EXPECT_EQ(commands::ApplyLinkToAllFrames(host_.Get(), link.Get()), S_OK);
    // Built with the frame in the outer loop and the track in the inner one, so the comparison
    // checks the order of the calls as well as their number.
    std::vector<std::pair<LONG, IUnknown*>> want;
    for (LONG frame = 1; frame <= 3; ++frame)
        for (IUnknown* track : {translation.Get(), rotation.Get(), scaling.Get()})
            want.emplace_back(frame, track);
    EXPECT_EQ(link->runs, want);
    // One redraw for nine runs shows that the view is refreshed after the loop and not inside it.
    EXPECT_EQ(view_->redraws, 1);
}

// Two links are used so that a single undo has to restore both, which ExpectFolderStep checks
// through the dump of the tree.
TEST_F(ModelCommands, LinksAreEnabledAndDisabledInOneStep)
{
    const ComPtr<IUserObject> folder = At(L"./Schema/AnimationLinks");
    std::vector<ComPtr<IAnimationLink>> links;
    for (const wchar_t* name : {L"One", L"Two"}) {
        ComPtr<IUserObject> made;
        ASSERT_EQ(folder->CreateChildByID(name, kClassAnimationLink, nullptr, made.put()), S_OK);
        ComPtr<IAnimationLink> link;
        ASSERT_EQ(made.As(&link), S_OK);
        links.push_back(link);
    }
    handler_->Clear();
    ExpectFolderStep(commandids::kAnimationLinkDisableLinks, folder.Get(), L"Disable Animation Links");
    for (const ComPtr<IAnimationLink>& link : links) {
        // Starts as the opposite of the expected value, so a read that fails cannot pass the
        // check.
        VARIANT_BOOL enabled = VARIANT_TRUE;
        link->get_Enabled(&enabled);
        EXPECT_EQ(enabled, VARIANT_FALSE);
    }
}

// Goes through the texture commands in sequence on one texture and the material made from it.
// Later parts depend on what is selected at that point, so the order of the steps matters.
TEST_F(ModelCommands, TextureCommandsActOnTheTextureUnderTheMenu)
{
    const ComPtr<ITexture> skin = MakeTexture(L"Skin", L"skin.png");
    Select(skin.Get());
    EXPECT_TRUE(RunModelCommand(commandids::kTextureCreateMaterial, Context()));
    EXPECT_EQ(LastUndo(), L"Create Material Using Texture");
    Bstr name(L"Skin");
    ComPtr<IMaterial> made;
    // The material is found by the name of the texture, which shows that the command passed the
    // name on.
    ASSERT_EQ(model_->GetMaterialByName(name.b, made.put()), S_OK);
    ComPtr<ITexture> held;
    ASSERT_EQ(made->GetTextureFromLayerByType(0, held.put()), S_OK);
    EXPECT_EQ(IdOf(held.Get()), IdOf(skin.Get()));

    // Refresh sets the path again without a step.
    handler_->Clear();
    // The texture is still selected from the first step, so the refresh acts on Skin.
    EXPECT_TRUE(RunModelCommand(commandids::kTextureRefreshTexture, Context()));
    EXPECT_EQ(LastUndo(), L"");
    BSTR path = nullptr;
    skin->get_path(&path);
    // Refresh clears the path on the way, so this also shows that the old path was put back.
    EXPECT_STREQ(path, L"skin.png");
    // get_path hands over a string that the caller has to free.
    SysFreeString(path);

    // Clear Texture empties the layer; on a texture it does nothing.
    ComPtr<ITextureLayer> layer;
    ASSERT_EQ(made->GetTextureLayerByType(0, layer.put()), S_OK);
    // The current object is still the texture and not the layer, so the layer must keep what it
    // holds.
    EXPECT_TRUE(RunModelCommand(commandids::kTextureClearTexture, Context()));
    ASSERT_EQ(layer->get_Texture(held.put()), S_OK);
    EXPECT_TRUE(held != nullptr);
    Select(layer.Get());
    EXPECT_TRUE(RunModelCommand(commandids::kTextureClearTexture, Context()));
    // Emptied first, so that the earlier texture cannot be mistaken for the answer.
    held = nullptr;
    layer->get_Texture(held.put());
    EXPECT_TRUE(held == nullptr);

    // The frame's own texture commands get the texture or layer.
    std::vector<std::string> calls;
    // Each hook adds an entry to one list, so the final comparison shows which hooks ran, in what
    // order and with what object.
    hooks_.openTexture = [&](ITexture* t) { calls.push_back("open " + std::to_string(IdOf(t))); };
    hooks_.chooseLayerTexture = [&](ITextureLayer*) { calls.push_back("choose"); };
    hooks_.toggleTextureWindow = [&](ITexture* t) { calls.push_back(t ? "window texture" : "window none"); };
    EXPECT_TRUE(RunModelCommand(commandids::kTextureSelectTexture, Context()));
    EXPECT_TRUE(RunModelCommand(commandids::kTextureOpenTexture, Context())); // a layer is no texture
    // With a layer selected this hook is still called, but with null, which gives the entry for no
    // texture.
    EXPECT_TRUE(RunModelCommand(commandids::kTextureEditTexture, Context()));
    Select(skin.Get());
    EXPECT_TRUE(RunModelCommand(commandids::kTextureOpenTexture, Context()));
    // Four commands leave three entries: Open Texture on the layer called no hook.
    EXPECT_EQ(calls, (std::vector<std::string>{"choose", "window none", "open " + std::to_string(IdOf(skin.Get()))}));
}

TEST_F(ModelCommands, ZeroJointsAsksFirstWhenAnimationsExist)
{
    int zeroed = 0;
    std::vector<std::wstring> asked;
    // Captured by reference in the hook, so changing it later changes the reply to the next
    // question.
    int answer = IDNO;
    hooks_.zeroJoints = [&] { ++zeroed; };
    hooks_.messageBox = [&](const wchar_t* text, const wchar_t* caption, UINT type) {
        asked.push_back(std::wstring(caption) + L": " + text);
        EXPECT_EQ(type, UINT(MB_YESNO));
        return answer;
    };
    // The character has no animation yet, so the joints are zeroed at once and the message box
    // stays unused.
    EXPECT_TRUE(RunModelCommand(commandids::kTransformZeroJoints, Context()));
    EXPECT_EQ(zeroed, 1);
    EXPECT_TRUE(asked.empty()) << "no animation: nothing to ask";

    Bstr walk(L"Walk");
    ComPtr<IAnimation> animation;
    ASSERT_EQ(character_->CreateAnimation(walk.b, animation.put()), S_OK);
    EXPECT_TRUE(RunModelCommand(commandids::kTransformZeroJoints, Context()));
    EXPECT_EQ(zeroed, 1) << "No keeps the joints";
    // Exactly one question so far, which also confirms that the first run asked nothing.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], L"Zero Joints: All existing animations will be invalidated by this function.\r\nDo you "
                        L"want to continue?");
    answer = IDYES;
    EXPECT_TRUE(RunModelCommand(commandids::kTransformZeroJoints, Context()));
    // The counter goes from 1 to 2: the refused run added nothing and the confirmed one added one.
    EXPECT_EQ(zeroed, 2);
}

// Covers commands that do not depend on the current object: duplicating uses the host's selected
// animation, and the two edit commands find their folder by path from the character.
TEST_F(ModelCommands, AnimationAndNavigationCommandsUseTheSelection)
{
    // Returns true although nothing is duplicated, because the result only says that the ID is
    // known.
    EXPECT_TRUE(RunModelCommand(commandids::kEditDuplicateAnimation, Context()));
    EXPECT_TRUE(host_->duplicated.empty()) << "no selected animation";
    Bstr walk(L"Walk");
    ComPtr<IAnimation> animation;
    ASSERT_EQ(character_->CreateAnimation(walk.b, animation.put()), S_OK);
    host_->selectedAnimation = animation;
    EXPECT_TRUE(RunModelCommand(commandids::kEditDuplicateAnimation, Context()));
    ASSERT_EQ(host_->duplicated.size(), 1u);
    EXPECT_EQ(host_->duplicated[0].first, L"");
    EXPECT_EQ(host_->duplicated[0].second, animation);

    std::vector<std::wstring> shown;
    hooks_.showInSchemaTree = [&](IUserObject* object) { shown.push_back(NameOf(object)); };
    EXPECT_TRUE(RunModelCommand(commandids::kAnimationLinkEditAnimLinks, Context()));
    EXPECT_TRUE(RunModelCommand(commandids::kSelectionGroupEditSelectionGroups, Context()));
    // The hook receives the folder objects themselves, in the order of the two commands.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"AnimationLinks", L"SelectionGroups"}));

    EXPECT_TRUE(RunModelCommand(commandids::kTimerStart, Context())) << "Start on no timer does nothing";
    // None of the command groups knows this ID, so the false lets a caller try other handlers.
    EXPECT_FALSE(RunModelCommand(commandids::kEditSelectAll, Context())) << "a mesh command is not a model command";
}

} // namespace
} // namespace kinovane::testing
