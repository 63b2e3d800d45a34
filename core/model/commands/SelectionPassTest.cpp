// The selection pass over a character: what unticked objects lose, what
// ticked ones gain, the faces that go with a removed group, and the objects
// the pass may not remove.
#include "CharacterRoot.h"
#include "ModelTree.h"
#include "commands/SelectionPass.h"
#include "tree/ObjectFlags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Each wide character is cut down to one char, which keeps plain ASCII paths readable in failure
// messages.
std::string Narrow(const wchar_t* text)
{
    return std::string(text, text + wcslen(text));
}

// A started character with three groups whose faces interleave in the
// default mesh, and two animation folders each holding a folder.
class PassTree : public StartedCharacter {
public:
    PassTree()
    {
        EXPECT_EQ(character_->GetModel(model_.put()), S_OK);
        EXPECT_EQ(character_->GetDefaultMesh(mesh_.put()), S_OK);
        // The creation order fixes the indices into groupIds_: 0 is Red, 1 is Green and 2 is Blue.
        for (const wchar_t* name : {L"Red", L"Green", L"Blue"}) {
            ComPtr<IGroup> group;
            BSTR text = SysAllocString(name);
            EXPECT_EQ(model_->CreateGroup(text, group.put()), S_OK);
            SysFreeString(text);
            groupIds_.push_back(IdOf(group.Get()));
        }
        // Faces in the groups Red, Green, Blue, Green, Red, told apart by
        // their smoothing IDs 100 to 104.
        std::vector<tagVornTriangle> faces;
        for (int i : {0, 1, 2, 1, 0}) {
            // The size is read before the new face is added, so the first face gets 100 and the
            // fifth 104.
            faces.push_back(Face(0, 1, 2, ULONG(100 + faces.size())));
            faces.back().groupID = groupIds_[size_t(i)];
        }
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, faces);
        const ComPtr<IUserObject> animations = At(L"Animations");
        for (const wchar_t* name : {L"Walk", L"Run"}) {
            ComPtr<IUserObject> folder;
            EXPECT_EQ(animations->CreateChildByID(name, kClassFolder, nullptr, folder.put()), S_OK);
            ComPtr<IUserObject> inner;
            EXPECT_EQ(folder->CreateChildByID(L"Inner", kClassFolder, nullptr, inner.put()), S_OK);
        }
    }
    ~PassTree()
    {
        mesh_ = nullptr;
        model_ = nullptr;
    }

    // The path must exist in the tree, since the tick is stored under the object's ID. Tick before
    // Run: afterwards the object may be gone.
    void Tick(const wchar_t* path) { EXPECT_EQ(checks_.SetEntry(At(path).Get(), 1), S_OK) << Narrow(path); }
    void Run(DWORD mask, DWORD value, bool remove)
    {
        // The top object is passed without a parent, so the pass never removes it, ticked or not.
        MergeObjects({checks_, character_.Get()}, nullptr, top_.Get(), mask, value, remove);
    }
    bool Exists(const wchar_t* path)
    {
        ComPtr<IUserObject> found;
        return top_->GetObjectByPath(path, found.put()) == S_OK;
    }
    DWORD Flags(const wchar_t* path)
    {
        DWORD flags = 0;
        // The full mask asks for every flag, and callers pick out the bits they need.
        EXPECT_EQ(At(path)->GetFlags(0xFFFFFFFF, &flags), S_OK);
        return flags;
    }
    // The smoothing IDs of the mesh's faces, in order.
    std::vector<ULONG> FaceTags()
    {
        CMeshLock lock(mesh_.Get());
        std::vector<ULONG> tags;
        for (LONG i = 0; i < lock.faceCount; ++i)
            tags.push_back(lock.faces[i].smoothID);
        return tags;
    }

    CCheckTable checks_;
    ComPtr<IModel> model_;
    ComPtr<IMesh> mesh_;
    std::vector<DWORD> groupIds_;
};

// Everything the pass would otherwise remove on its way to the groups.
constexpr const wchar_t* kEverythingButGroups[] = {L"Animations", L"Animations/Walk", L"Animations/Walk/Inner",
                                                   L"Animations/Run", L"Animations/Run/Inner"};

TEST(SelectionPass, PruningKeepsTickedObjectsAndRemovesTheRest)
{
    struct Case {
        const char* name;
        std::vector<const wchar_t*> ticked;
        std::vector<const wchar_t*> kept;
        std::vector<const wchar_t*> removed;
    };
    // In the second case Run is unticked, so removing it takes its subtree along and the tick on
    // Inner is never looked at. In the third nothing is ticked at all, yet the pass still reaches
    // the folders and groups, because a refused removal makes it walk on into the children.
    const Case cases[] = {
        {"an object the check tree never showed is removed",
         {L"Animations", L"Animations/Walk"},
         {L"Animations", L"Animations/Walk"},
         {L"Animations/Walk/Inner", L"Animations/Run", L"Animations/Run/Inner"}},
        {"a ticked child goes with its unticked parent",
         {L"Animations", L"Animations/Run/Inner"},
         {L"Animations"},
         {L"Animations/Run", L"Animations/Walk"}},
        {"system objects refuse removal and are walked into",
         {},
         {L"Animations", L"Skeleton", L"Model", L"Model/Groups"},
         {L"Animations/Walk", L"Animations/Run", L"Model/Groups/Red", L"Model/Groups/Blue"}},
    };
    for (const Case& c : cases) {
        // The pass changes the tree for good, so each case starts from a fresh one.
        PassTree tree;
        for (const wchar_t* path : c.ticked)
            tree.Tick(path);
        // Mask and value are 0 because this test looks only at what is removed.
        tree.Run(0, 0, true);
        for (const wchar_t* path : c.kept)
            EXPECT_TRUE(tree.Exists(path)) << c.name << ": " << Narrow(path);
        for (const wchar_t* path : c.removed)
            EXPECT_FALSE(tree.Exists(path)) << c.name << ": " << Narrow(path);
    }
}

TEST(SelectionPass, TheRootOfTheWalkStaysEvenUnticked)
{
    PassTree tree;
    // Walk has a parent in the tree, but the pass is not told of it and so cannot remove Walk.
    // Inner is then visited with Walk as its parent and goes.
    MergeObjects({tree.checks_, tree.character_.Get()}, nullptr, tree.At(L"Animations/Walk").Get(), 0, 0, true);
    EXPECT_TRUE(tree.Exists(L"Animations/Walk"));
    EXPECT_FALSE(tree.Exists(L"Animations/Walk/Inner"));
    EXPECT_TRUE(tree.Exists(L"Animations/Run/Inner")) << "outside the walk";
}

TEST(SelectionPass, ARemovedGroupTakesItsFacesAndTheOthersKeepTheirOrder)
{
    struct Case {
        std::vector<const wchar_t*> tickedGroups;
        std::vector<ULONG> faces;
    };
    // With Red and Blue ticked, Green is removed and takes faces 101 and 103 with it, which leaves
    // 100, 102 and 104. With no group ticked the mesh ends up with no faces.
    const Case cases[] = {
        {{L"Model/Groups/Red", L"Model/Groups/Green", L"Model/Groups/Blue"}, {100, 101, 102, 103, 104}},
        {{L"Model/Groups/Red", L"Model/Groups/Blue"}, {100, 102, 104}},
        {{L"Model/Groups/Green"}, {101, 103}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        PassTree tree;
        // The folders are ticked so that the groups are the only difference between the cases.
        for (const wchar_t* path : kEverythingButGroups)
            tree.Tick(path);
        for (const wchar_t* path : c.tickedGroups)
            tree.Tick(path);
        tree.Run(0, 0, true);
        EXPECT_EQ(tree.FaceTags(), c.faces) << c.tickedGroups.size() << " groups ticked";
    }
}

TEST(SelectionPass, AGroupWithoutACharacterGoesWithoutTouchingFaces)
{
    PassTree tree;
    for (const wchar_t* path : kEverythingButGroups)
        tree.Tick(path);
    // The null character makes the face removal return at once, so the groups leave the tree while
    // the mesh keeps all five faces, including those that carry a removed group's ID.
    MergeObjects({tree.checks_, nullptr}, nullptr, tree.top_.Get(), 0, 0, true);
    EXPECT_FALSE(tree.Exists(L"Model/Groups/Red"));
    EXPECT_EQ(tree.FaceTags(), (std::vector<ULONG>{100, 101, 102, 103, 104}));
}

TEST(SelectionPass, MarkingFlagsTickedObjectsAndLeavesTheUntickedInPlace)
{
    PassTree tree;
    tree.Tick(L"Animations/Walk");
    tree.Tick(L"Animations/Run/Inner");
    // Mask and value name the same bit, so ticked objects get kFlagSaving set. With removal off,
    // unticked objects are still walked into, which is how the ticked Inner below the unticked Run
    // is reached.
    tree.Run(kFlagSaving, kFlagSaving, false);
    const struct {
        const wchar_t* path;
        // A tick is not inherited: Walk is marked, but the Inner below it has no entry of its own
        // and stays unmarked.
        bool marked;
    } expected[] = {{L"Animations", false},     {L"Animations/Walk", true},      {L"Animations/Walk/Inner", false},
                    {L"Animations/Run", false}, {L"Animations/Run/Inner", true}, {L"Model/Groups/Red", false}};
    for (const auto& e : expected) {
        ASSERT_TRUE(tree.Exists(e.path)) << Narrow(e.path);
        EXPECT_EQ((tree.Flags(e.path) & kFlagSaving) != 0, e.marked) << Narrow(e.path);
    }
    EXPECT_EQ(tree.FaceTags().size(), 5u) << "marking touches no mesh";
}

TEST(SelectionPass, TheCheckTableRefusesNullObjectsAndKnowsOnlyWhatWasSet)
{
    PassTree tree;
    CCheckTable table;
    // Starts at neither 0 nor 1, so the values read back below must have been written by GetEntry.
    LONG value = 7;
    EXPECT_EQ(table.SetEntry(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(table.GetEntry(nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(table.GetEntry(tree.top_.Get(), &value), E_FAIL) << "never set";
    // A stored 0 is an entry and reads back with S_OK, unlike an object that was never set. The
    // pass itself treats both as unticked.
    ASSERT_EQ(table.SetEntry(tree.top_.Get(), 0), S_OK);
    EXPECT_EQ(table.GetEntry(tree.top_.Get(), &value), S_OK);
    EXPECT_EQ(value, 0);
    // A second SetEntry for the same object replaces the first value.
    ASSERT_EQ(table.SetEntry(tree.top_.Get(), 1), S_OK);
    EXPECT_EQ(table.GetEntry(tree.top_.Get(), &value), S_OK);
    EXPECT_EQ(value, 1);
}

} // namespace
} // namespace kinovane::testing
