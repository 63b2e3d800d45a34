// Animations copied by the host: the copy takes every key of its source and
// is one step of the history.
#include "CharacterFixture.h"
#include "FrameFixture.h"
#include "com/ComIdentity.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// Every key of an animation: the three tracks of each bone and the default
// mesh's vertex keys, as text.
std::vector<std::string> KeysOf(ICharacter* character, IAnimation* animation)
{
    std::vector<std::string> lines;
    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    // Ids run from 1 to 255, the range of a BYTE without 0. An id with no bone, or a bone with no
    // key list for this animation, is skipped, so it adds no line to the result.
    for (int id = 1; id <= 255; ++id) {
        ComPtr<IBone> bone;
        ComPtr<IUnknown> list;
        ComPtr<IAnimKeyList> tracks;
        if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone ||
            FAILED(bone->GetAnimKeyList(animation, list.put())) || !list || FAILED(list.As(&tracks)))
            continue;
        for (LONG type = 0; type < 3; ++type) {
            ComPtr<IUnknown> track;
            ComPtr<IUserObject> object;
            if (SUCCEEDED(tracks->GetFrameList(type, track.put())) && track && SUCCEEDED(track.As(&object))) {
                // The heading goes in even when the track's dump adds nothing, so two animations
                // compare equal only if the same keys sit under the same bone and track.
                lines.push_back("bone " + std::to_string(id) + " track " + std::to_string(type));
                DumpPayloads(object.Get(), IdNames(object.Get()), {}, lines);
            }
        }
    }
    ComPtr<IMesh> mesh;
    ComPtr<IMeshAnimation> vertexAnimation;
    ComPtr<IMeshKeyList> meshKeys;
    ComPtr<IUserObject> object;
    if (SUCCEEDED(character->GetDefaultMesh(mesh.put())) && SUCCEEDED(mesh.As(&vertexAnimation)) &&
        SUCCEEDED(vertexAnimation->GetMeshKeyList(animation, meshKeys.put())) && SUCCEEDED(meshKeys.As(&object))) {
        // The owner is written as yes or no, measured against the animation asked for. A copy and
        // its source can then give the same text, while keys still tied to the source would show
        // up as "no" in the copy.
        ComPtr<IAnimation> owner;
        meshKeys->get_Animation(owner.put());
        lines.push_back(std::string("mesh keys of this animation: ") +
                        (SameComObject(owner.Get(), animation) ? "yes" : "no"));
        DumpPayloads(object.Get(), IdNames(object.Get()), {}, lines);
    }
    return lines;
}

} // namespace

using FrameAnimations = FrameFixture;

TEST_F(FrameAnimations, DuplicateHasTheSourcesKeysAsOneStep)
{
    ICharacter* character = frame_->Document().Character();
    const FilledCharacter filled = Fill(character);
    // Walk has bone keys, Wave vertex keys.
    for (IAnimation* source : {filled.walk.Get(), filled.wave.Get()}) {
        // Read before the copy is made, so the same list can check both the copy and the source
        // afterwards.
        const std::vector<std::string> keys = KeysOf(character, source);
        // Two empty lists would also be equal, so the comparisons below prove something only if
        // the source has keys.
        ASSERT_GT(keys.size(), 4u);
        ComPtr<IAnimation> copy;
        ASSERT_EQ(host_->DuplicateAnimation(L"Copy", source, copy.put()), S_OK);
        ASSERT_TRUE(copy);
        EXPECT_FALSE(SameComObject(copy.Get(), source));
        BSTR name = nullptr;
        copy->get_Name(&name);
        EXPECT_STREQ(name, L"Copy");
        SysFreeString(name);
        EXPECT_EQ(KeysOf(character, copy.Get()), keys);
        EXPECT_EQ(KeysOf(character, source), keys) << "the source keeps its keys";

        // One step of the history takes the copy away again.
        ComPtr<IUserObject> animations;
        ASSERT_EQ(character->GetAnimations(animations.put()), S_OK);
        ComPtr<IUserObject> found;
        // The copy must be found before the undo, or its absence afterwards would prove nothing.
        ASSERT_EQ(animations->GetChildByName(L"Copy", found.put()), S_OK);
        // Had the copy been recorded as two steps, say creation and then keys, one undo would
        // leave "Copy" in the collection. The undo also clears the name for the second source.
        ASSERT_EQ(host_->Undo(1), S_OK);
        found = nullptr;
        EXPECT_NE(animations->GetChildByName(L"Copy", found.put()), S_OK);
    }
    ComPtr<IAnimation> none;
    EXPECT_EQ(host_->DuplicateAnimation(L"Copy", nullptr, none.put()), E_INVALIDARG);
    EXPECT_FALSE(none);
}
