// Two trees built alike side by side: their objects carry the same IDs, and an
// object of one tree must never stand for the other tree's object.
#include "EventTestSupport.h"
#include "streams/GrowingStream.h"

namespace kinovane::testing {
namespace {

// Builds a second tree next to the inherited one and fills both in step, so that local_[i] and
// foreign_[i] have the same name and ID but belong to different trees. A lookup by ID alone would
// therefore find the wrong object instead of failing.
class ForeignObjects : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        node_ = DefineClass(L"Node");
        folder_ = Create(top_.Get(), L"folder", node_.Get());
        // Attach adds no reference, so otherRoot_ owns the one the new object starts with;
        // otherRecord_ is a plain pointer to the same object and owns nothing.
        otherRecord_ = new CUserClassRoot();
        otherRoot_.Attach(static_cast<IUserClassRoot*>(otherRecord_));
        ASSERT_EQ(otherRecord_->InitRoot(nullptr, L"Root"), S_OK);
        ASSERT_EQ(otherRoot_->Startup(), S_OK);
        ASSERT_EQ(otherRoot_.As(&otherTop_), S_OK);
        // The same steps in both trees give the same IDs.
        auto otherNode = DefineClassIn(otherRecord_, L"Node");
        ASSERT_EQ(IdOf(otherNode.Get()), IdOf(node_.Get()));
        otherFolder_ = Create(otherTop_.Get(), L"folder", otherNode.Get());
        for (const wchar_t* name : {L"a", L"b", L"c"}) {
            local_.push_back(Create(folder_.Get(), name, node_.Get()));
            foreign_.push_back(Create(otherFolder_.Get(), name, otherNode.Get()));
            // Without equal IDs the refusals tested below would prove little, since a plain ID
            // lookup would miss as well.
            ASSERT_EQ(IdOf(local_.back().Get()), IdOf(foreign_.back().Get()));
        }
    }
    void TearDown() override
    {
        otherRoot_->Shutdown();
        TreeTest::TearDown();
    }

    ComPtr<IUserClass> node_;
    ComPtr<IUserObject> folder_;
    EventLog log_;
    CUserClassRoot* otherRecord_ = nullptr;
    ComPtr<IUserClassRoot> otherRoot_;
    ComPtr<IUserObject> otherTop_, otherFolder_;
    std::vector<ComPtr<IUserObject>> local_, foreign_;
};

TEST_F(ForeignObjects, AreRefusedAsTargetsInsertPointsAndFiltersAndNothingChanges)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    // The stream is made from a local object, so that in the stream case the insert point is the
    // only foreign argument.
    ASSERT_EQ(local_[0]->CopyToStream(stream.Get(), 0), S_OK);
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    };
    // The calls are wrapped in lambdas so that each one runs inside the loop, under its own trace
    // name and with both child lists checked right after it.
    const Case cases[] = {
        {"RemoveChild of a foreign object", [&] { return folder_->RemoveChild(foreign_[1].Get()); }},
        {"MoveChild of a foreign object", [&] { return top_->MoveChild(foreign_[1].Get(), nullptr); }},
        {"MoveChild before a foreign object", [&] { return folder_->MoveChild(local_[2].Get(), foreign_[0].Get()); }},
        {"CreateChild before a foreign object",
         [&] {
             ComPtr<IUserObject> made;
             return folder_->CreateChild(L"d", node_.Get(), foreign_[0].Get(), made.put());
         }},
        {"CopyChild before a foreign object",
         [&] {
             ComPtr<IUserObject> made;
             return folder_->CopyChild(L"d", local_[0].Get(), foreign_[0].Get(), 0, made.put());
         }},
        {"CreateChildFromStream before a foreign object",
         [&] {
             LARGE_INTEGER start{};
             // Writing left the position behind the data; the rewind gives the call something to
             // read, so that the refusal comes from the insert point and not from an exhausted
             // stream.
             stream->Seek(start, STREAM_SEEK_SET, nullptr);
             ComPtr<IUserObject> made;
             return folder_->CreateChildFromStream(L"d", stream.Get(), foreign_[0].Get(), made.put());
         }},
        {"Listen with a foreign filter",
         [&] {
             ComPtr<CTestListener> listener;
             listener.Attach(new CTestListener(log_, L"l"));
             DWORD cookie = 0;
             return folder_->Listen(listener.Get(), DWORD(eventAll), 3, ltInstance, foreign_[1].Get(), &cookie);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), E_INVALIDARG);
        // The cases share the two trees, so both lists are compared after each one. For example,
        // foreign_[1] has the ID of the local "b", and a removal by ID alone would leave "a c"
        // here.
        EXPECT_EQ(ChildNames(folder_.Get()), L"a b c");
        EXPECT_EQ(ChildNames(otherFolder_.Get()), L"a b c");
    }
}

TEST_F(ForeignObjects, ClassesAndCopySourcesOfAnotherTreeStillServe)
{
    ComPtr<IUserClass> otherNode;
    ASSERT_EQ(otherTop_->GetClassByName(L"Node", otherNode.put()), S_OK);
    ComPtr<IUserObject> made;
    ASSERT_EQ(folder_->CreateChild(L"byClass", otherNode.Get(), nullptr, made.put()), S_OK);
    ComPtr<IUserObject> copied;
    ASSERT_EQ(folder_->CopyChild(L"copied", foreign_[2].Get(), local_[0].Get(), 0, copied.put()), S_OK);
    // "copied" stands first because local_[0] was its insert point, while "byClass" was created
    // with a null one and went to the end.
    EXPECT_EQ(ChildNames(folder_.Get()), L"copied a b c byClass");
    EXPECT_EQ(ChildNames(otherFolder_.Get()), L"a b c");
}

TEST_F(ForeignObjects, AnObjectOutsideEveryTreeTakesNoChildrenFromAStream)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(local_[0]->CopyToStream(stream.Get(), 0), S_OK);
    // local_ still holds a reference, so the object can be called after it has left the tree.
    ASSERT_EQ(folder_->RemoveChild(local_[2].Get()), S_OK);
    LARGE_INTEGER start{};
    ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    ComPtr<IUserObject> made;
    // The failure is E_FAIL and not the E_INVALIDARG that foreign arguments get: here the parent
    // is at fault, not an argument.
    EXPECT_EQ(local_[2]->CreateChildFromStream(L"d", stream.Get(), nullptr, made.put()), E_FAIL);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(ChildNames(local_[2].Get()), L"");
}

TEST_F(ForeignObjects, TheLocalObjectsThemselvesAreStillAccepted)
{
    // Moves and removals refused above for foreign objects succeed with local ones: "c" goes
    // before "a", giving "c a b", and removing "b" leaves "c a".
    EXPECT_EQ(folder_->MoveChild(local_[2].Get(), local_[0].Get()), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"c a b");
    EXPECT_EQ(folder_->RemoveChild(local_[1].Get()), S_OK);
    EXPECT_EQ(ChildNames(folder_.Get()), L"c a");
}

} // namespace
} // namespace kinovane::testing
