#include <gtest/gtest.h>

#include "CharacterRoot.h"
#include "MeshAnimation.h"
#include "anim/AnimTree.h"
#include "streams/ObjectStreamFormat.h"

#include <cmath>

namespace kinovane::testing {
namespace {

// A started character with the steps these tests take on it.
struct Character : StartedCharacter {
    // A new animation of ten frames; it brings a key list to the default mesh.
    ComPtr<IAnimation> AddAnimation(const wchar_t* name)
    {
        ComPtr<IUserObject> made;
        ComPtr<IAnimation> animation;
        EXPECT_EQ(At(L"Animations")->CreateChildByID(name, kClassAnimation, nullptr, made.put()), S_OK);
        EXPECT_EQ(made.As(&animation), S_OK);
        EXPECT_EQ(animation->put_NumFrames(10), S_OK);
        return animation;
    }

    // A copy of one of the character's meshes, with its key lists, in a new
    // folder of the same tree.
    ComPtr<IMesh> CopyIntoClip(IMesh* mesh)
    {
        ComPtr<IUserObject> meshObject, copy;
        ComPtr<IMesh> copied;
        EXPECT_EQ(top_->CreateChildByID(L"Clip", kClassMeshFolder, nullptr, clip.put()), S_OK);
        EXPECT_EQ(mesh->QueryInterface(IID_PPV_ARGS(meshObject.put())), S_OK);
        EXPECT_EQ(clip->CopyChild(nullptr, meshObject.Get(), nullptr, kCopyAttributes | kCopyChildren, copy.put()),
                  S_OK);
        if (copy)
            copy.As(&copied);
        return copied;
    }
    // Merges the copies back into the model's meshes.
    ComPtr<IMappingTable> MergeClipBack()
    {
        ComPtr<IMappingTable> table;
        EXPECT_EQ(At(L"Model/Meshes")->MergeChildren(clip.Get(), table.put()), S_OK);
        return table;
    }

    ComPtr<IMesh> Mesh()
    {
        ComPtr<IMesh> mesh;
        EXPECT_EQ(FindDefaultMesh(top_.Get()).As(&mesh), S_OK);
        return mesh;
    }

    ComPtr<IUserObject> clip;
};

using Pose = std::vector<tagVertex3d>;

const std::vector<tagVornVertex> kSquare = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)};
const std::vector<tagVornTriangle> kSquareFaces = {Face(0, 2, 1), Face(1, 2, 3)};
const std::vector<tagVornVertex> kTriangle = {Vertex(0, 0, 2), Vertex(2, 0, 2), Vertex(0, 2, 2)};
const std::vector<tagVornTriangle> kTriangleFaces = {Face(0, 2, 1)};

// The corners of a shape moved by `dz` along z (along z, so that the poses
// keep their normals).
Pose Moved(const std::vector<tagVornVertex>& shape, float dz)
{
    Pose pose;
    for (const tagVornVertex& v : shape)
        pose.push_back({v.x, v.y, v.z + dz});
    return pose;
}

Pose Joined(Pose front, const Pose& back)
{
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

std::wstring Text(const Pose& pose)
{
    std::wstring text;
    for (const tagVertex3d& v : pose) {
        wchar_t item[64];
        swprintf(item, 64, L"(%g %g %g)", v.x, v.y, v.z);
        text += item;
    }
    return text.empty() ? L"none" : text;
}

void Shape(IMesh* mesh, const std::vector<tagVornVertex>& vertices, const std::vector<tagVornTriangle>& faces)
{
    Fill(mesh, vertices, faces);
    ASSERT_EQ(mesh->CreateVertexNormals(nullptr), S_OK);
}

ComPtr<IMeshKeyList> KeysOf(IMesh* mesh, IAnimation* animation)
{
    ComPtr<IMeshAnimation> animated;
    ComPtr<IMeshKeyList> list;
    if (SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(animated.put()))))
        animated->GetMeshKeyList(animation, list.put());
    return list;
}

// The key lists below a mesh, whatever their animation.
LONG KeyListCount(IMesh* mesh)
{
    ComPtr<IUserObject> object;
    EXPECT_EQ(mesh->QueryInterface(IID_PPV_ARGS(object.put())), S_OK);
    return LONG(ChildrenDerivedFrom(object.Get(), kClassMeshKeyList).size());
}

void SetKey(IMeshKeyList* list, LONG frame, Pose pose)
{
    ASSERT_EQ(list->CreateFrame(frame, pose.data(), LONG(pose.size()), nullptr), S_OK) << frame;
}

// Makes the mesh a square whose list for the animation has one key, at frame 2.
ComPtr<IMeshKeyList> KeyedSquare(IMesh* mesh, IAnimation* animation)
{
    Shape(mesh, kSquare, kSquareFaces);
    ComPtr<IMeshAnimation> animated;
    ComPtr<IMeshKeyList> list;
    EXPECT_EQ(mesh->QueryInterface(IID_PPV_ARGS(animated.put())), S_OK);
    EXPECT_EQ(animated->CreateMeshKeyList(animation, list.put()), S_OK);
    if (list)
        SetKey(list.Get(), 2, Moved(kSquare, 5));
    return list;
}

// Every key as "frame: positions", in frame order.
std::wstring KeysText(IMeshKeyList* list)
{
    if (!list)
        return L"no list";
    std::wstring text;
    LONG frame = -1;
    for (list->GetFirstFrame(&frame); frame >= 0; list->GetNextFrame(frame, &frame)) {
        ComPtr<IMeshKey> key;
        LONG count = 0;
        Pose pose;
        if (SUCCEEDED(list->GetKeyValue(frame, key.put())) && SUCCEEDED(key->GetNumVertices(&count)) && count > 0) {
            pose.resize(size_t(count));
            key->GetVertexRange(pose.data(), 0, count);
        }
        text += (text.empty() ? L"" : L" ") + std::to_wstring(frame) + L": " + Text(pose);
    }
    return text.empty() ? L"no keys" : text;
}

std::wstring KeysText(std::initializer_list<std::pair<LONG, Pose>> keys)
{
    std::wstring text;
    for (const auto& [frame, pose] : keys)
        text += (text.empty() ? L"" : L" ") + std::to_wstring(frame) + L": " + Text(pose);
    return text;
}

// Whether every key holds a unit normal for every entry of the mesh's normal table.
std::string NormalsFault(IMeshKeyList* list)
{
    LONG tableSize = 0;
    list->GetNumNormals(&tableSize);
    LONG frame = -1;
    for (list->GetFirstFrame(&frame); frame >= 0; list->GetNextFrame(frame, &frame)) {
        ComPtr<IMeshKey> key;
        LONG count = 0;
        if (FAILED(list->GetKeyValue(frame, key.put())) || FAILED(key->GetNumNormals(&count)))
            return "no key at " + std::to_string(frame);
        if (count != tableSize)
            return "key " + std::to_string(frame) + " has " + std::to_string(count) + " normals of " +
                   std::to_string(tableSize);
        Pose normals(static_cast<size_t>(count));
        if (count > 0 && FAILED(key->GetNormalRange(normals.data(), 0, count)))
            return "normals of key " + std::to_string(frame) + " unreadable";
        for (size_t i = 0; i < normals.size(); ++i) {
            const tagVertex3d& n = normals[i];
            if (std::fabs(n.x * n.x + n.y * n.y + n.z * n.z - 1) > 1e-3f)
                return "normal " + std::to_string(i) + " of key " + std::to_string(frame) + " is not a unit";
        }
    }
    return "";
}

// Another character merged into a character: its animation comes in as a new
// animation, whose key list for the target's mesh stands for the source's
// list and takes its keys with the target's own vertices in front.
TEST(MeshKeyMerges, AnotherCharactersKeysArriveBehindTheTargetsOwnVertices)
{
    const struct {
        const char* name;
        std::vector<tagVornVertex> own;
        std::vector<tagVornTriangle> ownFaces;
    } cases[] = {
        {"an empty target mesh: the keys as they came", {}, {}},
        {"a target mesh of its own: its vertices first", kSquare, kSquareFaces},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Character target, source;
        ComPtr<IAnimation> walk = target.AddAnimation(L"Walk");
        ComPtr<IAnimation> theirWalk = source.AddAnimation(L"Walk");
        ComPtr<IMesh> mesh = target.Mesh();
        if (!c.own.empty())
            Shape(mesh.Get(), c.own, c.ownFaces);
        ComPtr<IMeshKeyList> ours = KeysOf(mesh.Get(), walk.Get());
        ASSERT_TRUE(ours);
        if (!c.own.empty())
            SetKey(ours.Get(), 4, Moved(c.own, 1));
        Shape(source.Mesh().Get(), kTriangle, kTriangleFaces);
        ComPtr<IMeshKeyList> theirs = KeysOf(source.Mesh().Get(), theirWalk.Get());
        ASSERT_TRUE(theirs);
        SetKey(theirs.Get(), 2, Moved(kTriangle, 5));
        SetKey(theirs.Get(), 6, Moved(kTriangle, 7));

        ComPtr<IMappingTable> table;
        ASSERT_EQ(target.top_->MergeChildren(source.top_.Get(), table.put()), S_OK);

        ComPtr<IUserObject> theirWalkObject, newWalkObject;
        ComPtr<IAnimation> newWalk;
        ASSERT_EQ(theirWalk.As(&theirWalkObject), S_OK);
        ASSERT_EQ(table->GetMappedObject(theirWalkObject.Get(), newWalkObject.put(), nullptr), S_OK);
        ASSERT_EQ(newWalkObject.As(&newWalk), S_OK);
        ASSERT_FALSE(SameComObject(newWalk.Get(), walk.Get()));
        ComPtr<IMeshKeyList> arrived = KeysOf(mesh.Get(), newWalk.Get());
        const Pose own = Moved(c.own, 0);
        EXPECT_EQ(KeysText(arrived.Get()),
                  KeysText({{2, Joined(own, Moved(kTriangle, 5))}, {6, Joined(own, Moved(kTriangle, 7))}}));
        EXPECT_EQ(NormalsFault(arrived.Get()), "");
        EXPECT_EQ(KeyListCount(mesh.Get()), 2) << "one list for each animation, none copied in";

        // The target's own animation keeps its pose, the merged vertices at rest.
        EXPECT_EQ(NormalsFault(ours.Get()), "");
        if (!c.own.empty()) {
            EXPECT_EQ(KeysText(ours.Get()), KeysText({{4, Joined(Moved(c.own, 1), Moved(kTriangle, 0))}}));
        }
    }
}

// A part of a character copied within its own tree and merged back: the copy's
// key list belongs to the same animation object, which the merge does not

// The default mesh keyed as a square in a new "Walk" animation, and a copy
// of the mesh, with its key list, in the character's clip folder.
struct SquareCopy {
    ComPtr<IAnimation> walk;
    ComPtr<IMesh> mesh;
    ComPtr<IMeshKeyList> ours;
    ComPtr<IMesh> copiedMesh;
};
SquareCopy KeyedSquareCopiedIntoClip(Character& character)
{
    SquareCopy made;
    made.walk = character.AddAnimation(L"Walk");
    made.mesh = character.Mesh();
    made.ours = KeyedSquare(made.mesh.Get(), made.walk.Get());
    if (made.ours)
        made.copiedMesh = character.CopyIntoClip(made.mesh.Get());
    return made;
}
// map, and it is the same list all the same.
TEST(MeshKeyMerges, ACopyMergedBackWithinTheSameTreeBringsItsKeys)
{
    Character character;
    auto [walk, mesh, ours, copiedMesh] = KeyedSquareCopiedIntoClip(character);
    ASSERT_TRUE(ours && copiedMesh);
    ComPtr<IMeshKeyList> copied = KeysOf(copiedMesh.Get(), walk.Get());
    ASSERT_TRUE(copied) << "the copy's list belongs to the same animation";
    ASSERT_EQ(copied->RemoveFrame(2), S_OK);
    SetKey(copied.Get(), 3, Moved(kSquare, 9));
    SetKey(copied.Get(), 4, Moved(kSquare, 11));

    character.MergeClipBack();

    const Pose own = Moved(kSquare, 0);
    EXPECT_EQ(KeysText(ours.Get()),
              KeysText({{3, Joined(own, Moved(kSquare, 9))}, {4, Joined(own, Moved(kSquare, 11))}}));
    EXPECT_EQ(KeyListCount(mesh.Get()), 1) << "no second list for the animation";
    EXPECT_EQ(NormalsFault(ours.Get()), "");
}

// The same tree again, with the copy's list moved to another animation: it
// does not stand for the mesh's list of the first animation and is copied in
// beside it, keeping its animation, its keys behind the mesh's own vertices.
TEST(MeshKeyMerges, AListOfAnotherAnimationIsCopiedInBesideTheMeshsOwnList)
{
    Character character;
    ComPtr<IAnimation> walk = character.AddAnimation(L"Walk");
    ComPtr<IAnimation> run = character.AddAnimation(L"Run");
    // A mesh besides the default one: animations make lists only for that.
    ComPtr<IModel> model;
    ASSERT_EQ(character.At(L"Model").As(&model), S_OK);
    ComPtr<IMesh> body;
    BSTR name = SysAllocString(L"Body");
    ASSERT_EQ(model->CreateMesh(name, body.put()), S_OK);
    SysFreeString(name);
    ComPtr<IMeshKeyList> ours = KeyedSquare(body.Get(), walk.Get());
    ASSERT_TRUE(ours);
    ComPtr<IMesh> copiedMesh = character.CopyIntoClip(body.Get());
    ASSERT_TRUE(copiedMesh);
    ComPtr<IMeshKeyList> copied = KeysOf(copiedMesh.Get(), walk.Get());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->putref_Animation(run.Get()), S_OK);
    SetKey(copied.Get(), 7, Moved(kSquare, 3));

    ComPtr<IMappingTable> table = character.MergeClipBack();
    ASSERT_TRUE(table);

    ComPtr<IUserObject> copiedObject, arrivedObject;
    LONG created = 0;
    ASSERT_EQ(copied.As(&copiedObject), S_OK);
    ASSERT_EQ(table->GetMappedObject(copiedObject.Get(), arrivedObject.put(), &created), S_OK);
    EXPECT_EQ(created, 1) << "copied in, not matched";
    EXPECT_EQ(KeyListCount(body.Get()), 2);
    ComPtr<IMeshKeyList> arrived = KeysOf(body.Get(), run.Get());
    ASSERT_TRUE(arrived) << "the copy keeps its animation";
    EXPECT_TRUE(SameComObject(arrived.Get(), arrivedObject.Get()));
    const Pose own = Moved(kSquare, 0);
    EXPECT_EQ(KeysText(arrived.Get()),
              KeysText({{2, Joined(own, Moved(kSquare, 5))}, {7, Joined(own, Moved(kSquare, 3))}}));
    EXPECT_EQ(NormalsFault(ours.Get()), "");
    EXPECT_EQ(KeysText(ours.Get()), KeysText({{2, Joined(Moved(kSquare, 5), own)}}))
        << "the first animation's list keeps its keys, the merged vertices at rest";
}

// Undoing a merge gives the mesh and its key list back as they were, and
// redoing it brings the merged keys again.
TEST(MeshKeyMerges, UndoingAMergeGivesBackTheKeysAsTheyWere)
{
    Character character;
    auto [walk, mesh, ours, copiedMesh] = KeyedSquareCopiedIntoClip(character);
    ASSERT_TRUE(ours && copiedMesh);
    Shape(copiedMesh.Get(), kTriangle, kTriangleFaces);
    ComPtr<IMeshKeyList> copied = KeysOf(copiedMesh.Get(), walk.Get());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->RemoveAllFrames(), S_OK);
    SetKey(copied.Get(), 6, Moved(kTriangle, 4));
    const std::wstring before = KeysText(ours.Get());
    const MeshRecords meshBefore = RecordsOf(mesh.Get());
    character.StartUndo();

    ASSERT_EQ(character.top_->BeginUndoGroup(L"Merge"), S_OK);
    character.MergeClipBack();
    ASSERT_EQ(character.top_->EndUndoGroup(TRUE), S_OK);
    const std::wstring merged = KeysText({{6, Joined(Moved(kSquare, 0), Moved(kTriangle, 4))}});
    ASSERT_EQ(KeysText(ours.Get()), merged);

    ASSERT_EQ(character.handler_->Undo(1), S_OK);
    EXPECT_EQ(KeysText(ours.Get()), before);
    EXPECT_TRUE(RecordsOf(mesh.Get()) == meshBefore);
    EXPECT_EQ(NormalsFault(ours.Get()), "");
    EXPECT_EQ(KeysText(ours.Get()), before) << "reading normals changes nothing";

    ASSERT_EQ(character.handler_->Redo(1), S_OK);
    EXPECT_EQ(KeysText(ours.Get()), merged);
}

} // namespace
} // namespace kinovane::testing
