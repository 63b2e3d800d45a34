// Moving and removing a very deep chain of objects, and undoing and redoing
// both: every walk over the subtree, and the writing and reading of the
// stream a removal keeps for its undo step, follow the links instead of
// calling themselves once per level, so the depth of the chain never shows
// on the stack.
#include "SmallStack.h"
#include "UndoTestSupport.h"

#include <vector>

namespace kinovane::testing {
namespace {

constexpr int kDepth = 100000;

class DeepChainEdits : public UndoTest {
protected:
    // The levels below `top` (following first children) and the deepest object.
    static int LevelsBelow(IUserObject* top, ComPtr<IUserObject>* deepest = nullptr)
    {
        int levels = 0;
        ComPtr<IUserObject> at(top);
        for (;;) {
            ComPtr<IUserObject> below;
            if (at->GetFirstChild(below.put()) != S_OK || !below)
                break;
            at = below;
            ++levels;
        }
        if (deepest)
            *deepest = at;
        return levels;
    }
    // The IDs of `top` and of the objects below it, following first children.
    static std::vector<DWORD> ChainIds(IUserObject* top)
    {
        std::vector<DWORD> ids;
        for (ComPtr<IUserObject> at(top); at;) {
            ids.push_back(IdOf(at.Get()));
            ComPtr<IUserObject> below;
            if (at->GetFirstChild(below.put()) != S_OK)
                break;
            at = below;
        }
        return ids;
    }
    ComPtr<IUserObject> ObjectById(DWORD id)
    {
        ComPtr<IUserObject> found;
        top_->GetObjectByID(id, found.put());
        return found;
    }
    // The object `levels` first children below `top`.
    static ComPtr<IUserObject> Below(IUserObject* top, int levels)
    {
        ComPtr<IUserObject> at(top);
        for (int level = 0; level < levels; ++level) {
            ComPtr<IUserObject> below;
            EXPECT_EQ(at->GetFirstChild(below.put()), S_OK);
            at = below;
        }
        return at;
    }
};

TEST_F(DeepChainEdits, AHundredThousandLevelsAreMovedRemovedAndRestoredWithoutRecursion)
{
    // Built without undo steps: a hundred thousand creations are not the test.
    ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
    auto top = Create(folder_.Get(), L"chain", node_.Get());
    ComPtr<IUserObject> at = top;
    for (int level = 0; level < kDepth; ++level)
        at = Create(at.Get(), L"link", node_.Get());
    ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
    auto other = Create(folder_.Get(), L"other", node_.Get());
    StartHistory();
    ComPtr<IUserObject> deepest;
    ASSERT_EQ(LevelsBelow(top.Get(), &deepest), kDepth);
    const DWORD deepestId = IdOf(deepest.Get());
    auto parentOf = [](IUserObject* object) {
        ComPtr<IUserObject> parent;
        return object->GetParent(parent.put()) == S_OK ? NameOf(parent.Get()) : std::wstring(L"-");
    };

    // A move of the whole chain, undone and redone.
    HRESULT moved = E_FAIL, movedBack = E_FAIL, movedAgain = E_FAIL;
    std::wstring afterMove, afterUndo;
    OnSmallStack(kSmallStackBytes, [&] {
        moved = other->MoveChild(top.Get(), nullptr);
        afterMove = parentOf(top.Get());
        movedBack = handler_->Undo(1);
        afterUndo = parentOf(top.Get());
        movedAgain = handler_->Redo(1);
    });
    EXPECT_EQ(moved, S_OK);
    EXPECT_EQ(afterMove, L"other");
    EXPECT_EQ(movedBack, S_OK);
    EXPECT_EQ(afterUndo, L"folder");
    EXPECT_EQ(movedAgain, S_OK);
    EXPECT_EQ(parentOf(top.Get()), L"other");
    ComPtr<IUserObject> found;
    EXPECT_EQ(top_->GetObjectByID(deepestId, found.put()), S_OK) << "every object is still registered";
    EXPECT_EQ(LevelsBelow(top.Get()), kDepth);

    // The whole chain is removed with an undo step, which brings it back
    // with every ID, and redone and undone again.
    const std::vector<DWORD> ids = ChainIds(top.Get());
    const DWORD topId = ids.front();
    HRESULT removedAll = E_FAIL, restoredAll = E_FAIL, removedAllAgain = E_FAIL, restoredAgain = E_FAIL;
    std::wstring namesAfterRemoval, namesAfterRedo;
    std::vector<DWORD> idsRestored;
    OnSmallStack(kSmallStackBytes, [&] {
        removedAll = top->RemoveSelf();
        namesAfterRemoval = ChildNames(other.Get());
        top = nullptr;
        deepest = nullptr;
        restoredAll = handler_->Undo(1);
        idsRestored = ChainIds(ObjectById(topId).Get());
        removedAllAgain = handler_->Redo(1);
        namesAfterRedo = ChildNames(other.Get());
        restoredAgain = handler_->Undo(1);
    });
    EXPECT_EQ(removedAll, S_OK);
    EXPECT_EQ(namesAfterRemoval, L"");
    EXPECT_EQ(restoredAll, S_OK);
    EXPECT_TRUE(idsRestored == ids) << "the chain comes back level by level with its IDs";
    EXPECT_EQ(removedAllAgain, S_OK);
    EXPECT_EQ(namesAfterRedo, L"");
    EXPECT_EQ(restoredAgain, S_OK);
    top = ObjectById(topId);
    ASSERT_TRUE(top);
    EXPECT_EQ(parentOf(top.Get()), L"other");
    EXPECT_TRUE(ChainIds(top.Get()) == ids);
    EXPECT_EQ(LevelsBelow(top.Get(), &deepest), kDepth);
    EXPECT_EQ(NameOf(deepest.Get()), L"link");

    // The end of the chain is removed, restored and removed again.
    const int tail = 40;
    auto cut = Below(top.Get(), kDepth - tail);
    HRESULT removed = E_FAIL, restored = E_FAIL, removedAgain = E_FAIL;
    int levelsRemoved = -1, levelsRestored = -1;
    OnSmallStack(kSmallStackBytes, [&] {
        removed = cut->RemoveSelf();
        levelsRemoved = LevelsBelow(top.Get());
        restored = handler_->Undo(1);
        levelsRestored = LevelsBelow(top.Get());
        removedAgain = handler_->Redo(1);
    });
    EXPECT_EQ(removed, S_OK);
    EXPECT_EQ(levelsRemoved, kDepth - tail - 1);
    EXPECT_EQ(restored, S_OK);
    EXPECT_EQ(levelsRestored, kDepth);
    EXPECT_EQ(removedAgain, S_OK);
    EXPECT_EQ(LevelsBelow(top.Get()), kDepth - tail - 1);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    found = nullptr;
    EXPECT_EQ(top_->GetObjectByID(deepestId, found.put()), S_OK) << "the deepest object has its ID again";

    // Without an undo step to record, the whole chain goes, and lets go of
    // the objects that nobody else holds.
    handler_->Clear();
    ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
    HRESULT gone = E_FAIL;
    OnSmallStack(kSmallStackBytes, [&] {
        gone = top->RemoveSelf();
        top = nullptr;
        cut = nullptr;
    });
    ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
    EXPECT_EQ(gone, S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"");
    found = nullptr;
    EXPECT_EQ(top_->GetObjectByID(deepestId, found.put()), E_FAIL);
    EXPECT_EQ(parentOf(deepest.Get()), L"-");
}

TEST_F(DeepChainEdits, CountsAndListingsOfTwoHundredThousandLevelsTakeNoStackPerLevel)
{
    constexpr int kQueryDepth = 200000;
    ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
    auto top = Create(folder_.Get(), L"chain", node_.Get());
    ComPtr<IUserObject> at = top;
    for (int level = 0; level < kQueryDepth; ++level)
        at = Create(at.Get(), L"link", node_.Get());
    LONG all = -1, byClass = -1, byDerived = -1, listed = -1, direct = -1;
    HRESULT counted = E_FAIL, countedByClass = E_FAIL, countedByDerived = E_FAIL, enumerated = E_FAIL;
    ComPtr<IEnumUserObjects> items;
    OnSmallStack(kSmallStackBytes, [&] {
        counted = top->GetChildCount(&all, kSearchDescendants);
        countedByClass = top->GetChildCountByClass(node_.Get(), &byClass, kSearchDescendants | kSearchInsideMatches);
        countedByDerived = top->GetChildCountByDerivedClass(node_.Get(), &byDerived, kSearchDescendants);
        enumerated = top->GetChildren(items.put(), &listed, kSearchDescendants);
        top->GetChildCount(&direct, 0);
    });
    EXPECT_EQ(counted, S_OK);
    EXPECT_EQ(all, kQueryDepth);
    EXPECT_EQ(countedByClass, S_OK);
    EXPECT_EQ(byClass, kQueryDepth);
    EXPECT_EQ(countedByDerived, S_OK);
    EXPECT_EQ(byDerived, 1) << "a match hides its subtree unless asked to look inside";
    EXPECT_EQ(enumerated, S_OK);
    EXPECT_EQ(listed, kQueryDepth);
    EXPECT_EQ(direct, 1);
    items = nullptr;
    handler_->Clear();
    OnSmallStack(kSmallStackBytes, [&] {
        top->RemoveSelf();
        top = nullptr;
        at = nullptr;
    });
    ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
}

} // namespace
} // namespace kinovane::testing
