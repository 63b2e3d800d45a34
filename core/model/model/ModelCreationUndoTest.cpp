// Creating a model is one user action: one undo step takes the model away
// with the folders and the mesh its construction adds, one redo brings the
// same objects back.
#include "ModelTree.h"

#include <string>

namespace kinovane::testing {
namespace {

class ModelCreationUndo : public ModelTree {
protected:
    // IDs and names of the top's children and their subtrees, the schema left out.
    std::wstring Models()
    {
        std::wstring text;
        ComPtr<IUserObject> child;
        for (HRESULT hr = top_->GetFirstChild(child.put()); hr == S_OK && child;) {
            if (NameOf(child.Get()) != L"Schema")
                text += Dump(child.Get()) + L" ";
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        return text;
    }
    // IDs, names and flags of the subtree, children in order.
    static std::wstring Dump(IUserObject* object)
    {
        DWORD flags = 0;
        object->GetFlags(0xFFFFFFFF, &flags);
        std::wstring text = std::to_wstring(IdOf(object)) + L":" + NameOf(object) + L"/" + std::to_wstring(flags);
        ComPtr<IUserObject> child;
        if (object->GetFirstChild(child.put()) != S_OK)
            return text;
        text += L"(";
        while (child) {
            text += Dump(child.Get()) + L" ";
            ComPtr<IUserObject> next;
            if (child->GetNextSibling(next.put()) != S_OK)
                next = nullptr;
            child = next;
        }
        return text + L")";
    }
};

TEST_F(ModelCreationUndo, OneUndoRemovesTheModelWithWhatItsConstructionAddedAndOneRedoRestoresIt)
{
    StartUndo();
    const std::wstring before = Models();
    ComPtr<IUserObject> second;
    ASSERT_EQ(top_->CreateChildByID(L"Second", kClassModel, nullptr, second.put()), S_OK);
    const std::wstring after = Models();
    ASSERT_NE(after.find(L":Second/"), std::wstring::npos) << "the model comes with its folders: " << after;
    second = nullptr;

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Models(), before);
    EXPECT_EQ(handler_->Undo(1), S_FALSE) << "the creation was one step";

    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(Models(), after) << "the same IDs, names and order";
    EXPECT_EQ(handler_->Redo(1), S_FALSE);

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(Models(), before) << "a redone creation is undone again";
}

} // namespace
} // namespace kinovane::testing
