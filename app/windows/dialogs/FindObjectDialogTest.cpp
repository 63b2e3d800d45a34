// Find Object: which names match, the order the search walks the tree in
// both directions, that it goes round at most once, and the dialog driving
// the host's selection.
#include "dialogs/FindObjectDialog.h"

#include "TestHost.h"
#include "TestTree.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Covers the feature at three levels: the name comparison as a table of pairs, the search over a
// small tree, and the dialog working on a host that only stores a selection. The fixture builds
// the tree afresh for each of its tests, together with a second tree that holds an object with the
// same ID as "Head". Searches are compared by the name of the object found, so the names in the
// tree are chosen to overlap in part and in case. The dialog test feeds button clicks to a modal
// run and records the selection after each search.
TEST(ObjectNameMatches, WholeWordAndCaseChooseTheComparison)
{
    // The three flags in a row are whole word, match case and the expected result, in that order.
    // "Left_Bone02" against "bone" matches with both options off, fails once case counts because
    // of the capital B, and fails as a whole word because of the text around it. The last row
    // fixes that an empty text matches as a part of a name.
    const struct {
        const wchar_t* name;
        const wchar_t* text;
        bool wholeWord, matchCase, matches;
    } cases[] = {
        {L"Left_Bone02", L"bone", false, false, true}, {L"Left_Bone02", L"bone", false, true, false},
        {L"Left_Bone02", L"Bone", false, true, true},  {L"Left_Bone02", L"bone", true, false, false},
        {L"Head", L"head", true, false, true},         {L"Head", L"head", true, true, false},
        {L"Head", L"Head", true, true, true},          {L"Headlight", L"Head", true, true, false},
        {L"Headlight", L"Head", false, true, true},    {L"Head", L"", false, false, true},
    };
    for (const auto& c : cases) {
        FindObjectOptions options;
        options.wholeWord = c.wholeWord;
        options.matchCase = c.matchCase;
        EXPECT_EQ(ObjectNameMatches(c.name, c.text, options), c.matches)
            << std::string(c.name, c.name + wcslen(c.name)) << " / " << c.wholeWord << c.matchCase;
    }
}

// A character of its own under the class root:
//   Character: Skeleton (Left_Bone02, Head (bone, Headlight)), Model (Hidden_bone [hidden], Mesh)
class FindObjectTest : public TreeTest {
protected:
    // Builds the tree in pre-order among siblings, since the expected results depend on the order
    // in which children were created.
    void SetUp() override
    {
        TreeTest::SetUp();
        node_ = DefineClass(L"Node");
        character_ = Create(top_.Get(), L"Character", node_.Get());
        skeleton_ = Create(character_.Get(), L"Skeleton", node_.Get());
        leftBone_ = Create(skeleton_.Get(), L"Left_Bone02", node_.Get());
        head_ = Create(skeleton_.Get(), L"Head", node_.Get());
        bone_ = Create(head_.Get(), L"bone", node_.Get());
        light_ = Create(head_.Get(), L"Headlight", node_.Get());
        model_ = Create(character_.Get(), L"Model", node_.Get());
        hidden_ = Create(model_.Get(), L"Hidden_bone", node_.Get());
        // The one hidden object also contains "bone", so the same search text gives different
        // results with and without showHidden.
        ASSERT_EQ(hidden_->SetFlags(1, 1), S_OK);
        Create(model_.Get(), L"Mesh", node_.Get());
        // A sibling of the character, outside the tree that is searched, for the case of a start
        // that the walk from the root cannot meet.
        outside_ = Create(top_.Get(), L"Elsewhere", node_.Get());
        // Has to follow the creation of "Head", whose ID it looks for.
        MakeUserInterfaceSelection();
    }
    void TearDown() override
    {
        // The references into the second tree are dropped before its root shuts down, and the base
        // fixture goes last because its tree was set up first.
        uiSelection_ = nullptr;
        uiTop_ = nullptr;
        uiRoot_->Shutdown();
        TreeTest::TearDown();
    }

    // An object of a user-interface tree of its own whose ID is that of
    // "Head": IDs are counted per tree, so only identity tells the trees apart.
    void MakeUserInterfaceSelection()
    {
        auto* record = new CUserClassRoot();
        // Attach takes over the reference the new object starts with; the plain pointer stays in
        // use for InitRoot and for defining the class.
        uiRoot_.Attach(static_cast<IUserClassRoot*>(record));
        ASSERT_EQ(record->InitRoot(nullptr, L"UserInterface"), S_OK);
        ASSERT_EQ(uiRoot_->Startup(), S_OK);
        ASSERT_EQ(uiRoot_.As(&uiTop_), S_OK);
        const ComPtr<IUserClass> node = DefineClassIn(record, L"Node");
        DWORD headId = 0;
        ASSERT_EQ(head_->GetID(&headId), S_OK);
        // Adds panels until one receives the wanted ID. The limit of 1000 ends the loop if none
        // does, and the assertion after it then reports that instead of letting the tests run
        // without the collision.
        for (int i = 0; i < 1000 && !uiSelection_; ++i) {
            ComPtr<IUserObject> made;
            ASSERT_EQ(uiTop_->CreateChild((L"Panel" + std::to_wstring(i)).c_str(), node.Get(), nullptr, made.put()),
                      S_OK);
            DWORD id = 0;
            if (SUCCEEDED(made->GetID(&id)) && id == headId)
                uiSelection_ = made;
        }
        ASSERT_TRUE(uiSelection_) << "no user-interface object shares Head's ID";
    }

    // Gives the result as a name so that a failed comparison is readable; no object in the tree is
    // called "(not found)".
    std::wstring Find(IUserObject* start, const wchar_t* text, FindObjectOptions options = {})
    {
        ComPtr<IUserObject> found = FindObjectByName(character_.Get(), start, text, options);
        return found ? NameOf(found.Get()) : L"(not found)";
    }

    ComPtr<IUserClass> node_;
    ComPtr<IUserObject> character_, skeleton_, leftBone_, head_, bone_, light_, model_, hidden_, outside_;
    ComPtr<IUserClassRoot> uiRoot_;
    ComPtr<IUserObject> uiTop_, uiSelection_;
};

// The visible pre-order is Character, Skeleton, Left_Bone02, Head, bone, Headlight, Model, Mesh,
// with Hidden_bone between the last two. Searching "bone" forwards from bone therefore passes
// Headlight, Model and Mesh, wraps to Character and Skeleton, and stops at Left_Bone02.
TEST_F(FindObjectTest, FindsFromTheStartInEitherDirection)
{
    FindObjectOptions backwards;
    backwards.forward = false;
    FindObjectOptions shown;
    shown.showHidden = true;
    FindObjectOptions shownBackwards = shown;
    shownBackwards.forward = false;
    FindObjectOptions exact;
    exact.wholeWord = exact.matchCase = true;
    // A null start means the root, so going backwards from it begins at the end of the tree: Mesh
    // first, then Hidden_bone. The last row would go on without end if a walk recognised its start
    // by ID or waited for an object it cannot reach.
    const struct {
        const char* name;
        IUserObject* start;
        const wchar_t* text;
        FindObjectOptions options;
        const wchar_t* expected;
    } cases[] = {
        {"lower case finds capitals", nullptr, L"bone", {}, L"Left_Bone02"},
        {"on from a match", leftBone_.Get(), L"bone", {}, L"bone"},
        {"past the end it wraps", bone_.Get(), L"bone", {}, L"Left_Bone02"},
        {"hidden objects are passed over", bone_.Get(), L"hidden", {}, L"(not found)"},
        {"unless they are shown", bone_.Get(), L"hidden", shown, L"Hidden_bone"},
        {"backwards from nothing: the last match first", nullptr, L"bone", shownBackwards, L"Hidden_bone"},
        {"backwards from a match", bone_.Get(), L"bone", backwards, L"Left_Bone02"},
        {"backwards into the previous sibling's last descendant", model_.Get(), L"light", backwards, L"Headlight"},
        {"backwards to the parent", leftBone_.Get(), L"skel", backwards, L"Skeleton"},
        {"the start object itself is not tested", head_.Get(), L"Head", exact, L"(not found)"},
        {"whole word and case", nullptr, L"Head", exact, L"Head"},
        {"a start outside the character starts at its root", outside_.Get(), L"Else", {}, L"(not found)"},
        {"the root is found last", head_.Get(), L"Character", {}, L"Character"},
        {"a selection in the user-interface tree finds in the character and ends", uiSelection_.Get(), L"Head", exact,
         L"Head"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.start, c.text, c.options), c.expected) << c.name;
}

TEST_F(FindObjectTest, RepeatedFindNextCyclesThroughAllMatches)
{
    std::vector<std::wstring> seen;
    ComPtr<IUserObject> at;
    // Two names contain "head", so four rounds show both matches and then the wrap back to the
    // first.
    for (int i = 0; i < 4; ++i) {
        at = FindObjectByName(character_.Get(), at.Get(), L"head", {});
        // Stops here on a null result, because a null start would begin again at the root and hide
        // the failure.
        ASSERT_TRUE(at);
        seen.push_back(NameOf(at.Get()));
    }
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Head", L"Headlight", L"Head", L"Headlight"}));
}

TEST_F(FindObjectTest, ASearchWithoutAMatchEndsAfterOneRound)
{
    // From every object of the tree, in both directions: each ends.
    for (IUserObject* start : {character_.Get(), bone_.Get(), hidden_.Get(), model_.Get(), uiSelection_.Get()})
        for (bool forward : {true, false}) {
            FindObjectOptions options;
            options.forward = forward;
            EXPECT_EQ(Find(start, L"no such name", options), L"(not found)");
        }
    // Without a root there is nothing to walk, even when a start is given.
    EXPECT_FALSE(FindObjectByName(nullptr, bone_.Get(), L"bone", {}));
}

// The host's selection, as the dialog reads and sets it.
class CSelectionHost final : public CTestHostOf<IEditCharacter> {
public:
    ComPtr<IUserObject> selection;
    STDMETHODIMP GetSelection(IUserObject** out) noexcept override
    {
        *out = selection.CopyOut();
        // An empty selection is also a success, with a null object.
        return S_OK;
    }
    STDMETHODIMP SetSelection(IUserObject* object, ULONG) noexcept override
    {
        selection = ComPtr<IUserObject>(object);
        return S_OK;
    }
};

// Each step runs inside the dialog's modal loop, and the last one must press Cancel or Run would
// not return.
TEST_F(FindObjectTest, TheDialogSelectsWhatItFindsAndSaysWhenNothingIs)
{
    ComPtr<CSelectionHost> host;
    host.Attach(new CSelectionHost());
    CRecordingWindow owner;
    CFindObjectDialog dialog(host.Get(), character_.Get());
    int reported = 0;
    // Counts instead of showing the message box, which would wait for a user and hold up the
    // steps.
    dialog.reportNotFound = [&](HWND) { ++reported; };
    std::vector<std::wstring> selected;
    // SendMessage returns after the click has been handled, so the selection can be read straight
    // afterwards.
    auto press = [](HWND window, int button) { SendMessageW(GetDlgItem(window, button), BM_CLICK, 0, 0); };
    auto note = [&] { selected.push_back(host->selection ? NameOf(host->selection.Get()) : L"(none)"); };
    INT_PTR ended = 0;
    const size_t steps = RunDialogSteps(owner, [&] { ended = dialog.Run(owner.Handle()); },
                                        {
                                            [&](HWND d) {
                                                SetDlgItemTextW(d, IDC_FIND_TEXT, L"head");
                                                press(d, IDC_FIND_NEXT);
                                                note();
                                            },
                                            [&](HWND d) {
                                                press(d, IDC_FIND_NEXT);
                                                note();
                                            },
                                            [&](HWND d) {
                                                press(d, IDC_FIND_PREV);
                                                note();
                                            },
                                            [&](HWND d) {
                                                press(d, IDC_FIND_WHOLE_WORD);
                                                press(d, IDC_FIND_MATCH_CASE);
                                                press(d, IDC_FIND_NEXT); // "head" in lower case is no whole name
                                                note();
                                            },
                                            [&](HWND d) { press(d, IDCANCEL); },
                                        });
    EXPECT_EQ(steps, 5u);
    EXPECT_EQ(ended, IDCANCEL);
    // The fourth entry is the selection left by the third step: the failed search reports once and
    // does not move it.
    EXPECT_EQ(selected, (std::vector<std::wstring>{L"Head", L"Headlight", L"Head", L"Head"}));
    EXPECT_EQ(reported, 1);
}

} // namespace
} // namespace kinovane::testing
