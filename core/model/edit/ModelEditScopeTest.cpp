/*
 * Runs edit transactions over a key track, a mesh's key list and a mesh, and checks what they
 * leave in the keys, the undo history and the events heard. The fixture fills the lists with known
 * keys, clears the history and asks the root for a scope on a host that passes undo groups on to
 * the character's own handler. Tests begin a transaction, lock a part before changing it, then
 * commit, cancel or let go. State() puts both lists into one string, so that a result, its undo
 * and its redo can be compared with a literal.
 */
#include <gtest/gtest.h>

#include "EditScope.h"
#include "EventTestSupport.h"
#include "KeyListsTree.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kinovane::testing {
namespace {

// A host whose undo groups are the character's and which notes the view
// updates it is asked to hold.
class CGroupHost final : public CTestHost {
public:
    explicit CGroupHost(CUndoHandler* handler) : handler_(handler) {}
    STDMETHODIMP BeginUndoGroup(LPCWSTR desc) noexcept override { return handler_->undoGroupBegin(desc); }
    STDMETHODIMP EndUndoGroup(LONG commit) noexcept override { return handler_->undoGroupEnd(commit); }
    STDMETHODIMP PreventUpdates(ULONG flags, LONG prevent) noexcept override
    {
        // Every call adds a sign and its flags in call order: holding 2 and letting it go reads
        // "+2 -2 ", so a missing, doubled or swapped call shows in one comparison.
        held += (prevent ? L"+" : L"-") + std::to_wstring(flags) + L" ";
        return S_OK;
    }
    std::wstring held;

private:
    CUndoHandler* handler_;
};

// The key lists of one character, with the character's transactions over a
// host that shares its undo groups.
class EditScopeTest : public KeyListsTree {
protected:
    void SetUp() override
    {
        KeyListsTree::SetUp();
        groupHost_.Attach(new CGroupHost(handler_.Get()));
        ASSERT_EQ(root_.As(&source_), S_OK);
    }

    // The track's keys at 4 (x 5, flags 7) and 8 (x 2), the mesh's key at 3
    // (x 1), and no history.
    void Reset()
    {
        track_->RemoveAllFrames();
        meshKeys_->RemoveAllFrames();
        const tagKeyParams selected{7, 0, 0, 0, 0, 0};
        const tagKeyParams plain{0, 0, 0, 0, 0, 0};
        const float five[3] = {5, 0, 0};
        const float two[3] = {2, 0, 0};
        ASSERT_EQ(track_->CreateFrameEx(4, &selected, five, 3), S_OK);
        ASSERT_EQ(track_->CreateFrameEx(8, &plain, two, 3), S_OK);
        std::vector<tagVertex3d> pose = Pose(1);
        ASSERT_EQ(meshKeys_->CreateFrame(3, pose.data(), 3, nullptr), S_OK);
        // Cleared last: the key creations above must not count as steps, or LastUndo() could name
        // one of them in a case that expects none.
        handler_->Clear();
        groupHost_->held.clear();
    }
    // The track's keys, then "frame:x" of every mesh key.
    std::string State()
    {
        std::string out = TrackState() + " |";
        // f starts at -1 and a negative frame ends the walk, so when no first frame is found
        // nothing follows the bar.
        LONG f = -1;
        for (meshKeys_->GetFirstFrame(&f); f >= 0; meshKeys_->GetNextFrame(f, &f)) {
            tagVertex3d v[3] = {};
            meshKeys_->GetVertices(f, v, nullptr, 3);
            out += " " + std::to_string(f) + ":" + std::to_string(int(v[0].x));
        }
        return out;
    }

    ComPtr<IEditScope> NewScope()
    {
        ComPtr<IEditScope> scope;
        EXPECT_EQ(source_->NewEditScope(groupHost_.Get(), scope.put()), S_OK);
        return scope;
    }

    // The refresh events the track hears while `run` runs.
    int TrackRefreshes(const std::function<void()>& run)
    {
        // The listener is attached only around `run`, so edits made before it are not counted. The
        // count comes from the log it writes to.
        EventLog log;
        ComPtr<CTestListener> listener;
        listener.Attach(new CTestListener(log, L"track"));
        DWORD cookie = 0;
        EXPECT_EQ(trackObject_->Listen(listener.Get(), DWORD(eventRefresh), 1, ltInstance, nullptr, &cookie), S_OK);
        run();
        trackObject_->StopListening(cookie);
        return int(log.heard.size());
    }

    ComPtr<CGroupHost> groupHost_;
    ComPtr<IEditScopeSource> source_;
};

// Reset()'s keys as State() prints them: the track's as frame:x:flags, so 4:5:7 is the key at 4
// with x 5 and flags 7, then the mesh's as frame:x.
constexpr char kStart[] = "4:5:7 8:2:0 | 3:1";

// Each row edits a freshly reset state through its own scope. The loop then compares the keys and
// the last step's name; where a step is expected it also undoes it, which has to bring back the
// start, and redoes it.
TEST_F(EditScopeTest, OneTransactionIsOneStepThatUndoesEveryLockedPart)
{
    const float nine[3] = {9, 0, 0};
    const float bad[3] = {NAN, 0, 0};
    std::vector<tagVertex3d> pose7 = Pose(7);
    const struct {
        const char* name;
        std::function<void(IEditScope*)> edit;
        const char* after;
        const wchar_t* step; // the step's description; empty for none
    } cases[] = {
        {"commit: keys moved, a mesh key changed",
         [&](IEditScope* scope) {
             EXPECT_EQ(scope->Begin(L"Move Keys", 0), S_OK);
             EXPECT_EQ(scope->Lock(track_.Get(), kEditKeys, 0, 0), S_OK);
             track_->MoveFrame(4, 6);
             // The lock comes before the change, since it records the key as it stands; locked
             // afterwards, pose 7 would be what undo puts back.
             EXPECT_EQ(scope->Lock(meshKeys_.Get(), kEditKey, 3, 0), S_OK);
             meshKeys_->SetVertices(3, pose7.data(), nullptr, 3);
             EXPECT_EQ(scope->Commit(), S_OK);
         },
         "6:5:7 8:2:0 | 3:7", L"Move Keys"},
        {"cancel puts every locked part back and leaves no step",
         [&](IEditScope* scope) {
             EXPECT_EQ(scope->Begin(L"Delete Keys", 0), S_OK);
             EXPECT_EQ(scope->Lock(track_.Get(), kEditKeys, 0, 0), S_OK);
             track_->RemoveFrame(8);
             // There is no key at 5 yet. Locking the empty frame lets Cancel take the new key away
             // again.
             EXPECT_EQ(scope->Lock(meshKeys_.Get(), kEditKey, 5, 0), S_OK);
             meshKeys_->CreateFrame(5, pose7.data(), 3, nullptr);
             EXPECT_EQ(scope->Cancel(), S_OK);
             // The cancel has already ended the transaction, so this commit finds nothing open and
             // answers S_FALSE.
             EXPECT_EQ(scope->Commit(), S_FALSE);
         },
         kStart, L""},
        {"a nested begin joins the outer step, which its end closes",
         [&](IEditScope* scope) {
             EXPECT_EQ(scope->Begin(L"Outer", 0), S_OK);
             EXPECT_EQ(scope->Begin(L"Inner", 0), S_OK);
             EXPECT_EQ(scope->Lock(track_.Get(), kEditKey, 4, 0), S_OK);
             track_->SetValues(4, nine, 3);
             // This ends only the inner Begin. The outer one is still open, so there is no step to
             // name yet and further locks are accepted.
             EXPECT_EQ(scope->Commit(), S_OK);
             EXPECT_EQ(LastUndo(), L"") << "still open";
             EXPECT_EQ(scope->Lock(track_.Get(), kEditKey, 6, 0), S_OK);
             track_->CreateFrame(6, nine, 3);
             EXPECT_EQ(scope->Commit(), S_OK);
         },
         "4:9:7 6:9:0 8:2:0 | 3:1", L"Outer"},
        {"a mutation refused inside changes nothing and the rest is kept",
         [&](IEditScope* scope) {
             EXPECT_EQ(scope->Begin(L"Edit Keys", 0), S_OK);
             EXPECT_EQ(scope->Lock(track_.Get(), kEditKeys, 0, 0), S_OK);
             track_->SetValues(8, nine, 3);
             EXPECT_EQ(track_->CreateFrame(2, bad, 3), E_INVALIDARG);
             EXPECT_EQ(scope->Commit(), S_OK);
         },
         "4:5:7 8:9:0 | 3:1", L"Edit Keys"},
        {"a refused lock records nothing; the accepted ones still make the step",
         [&](IEditScope* scope) {
             EXPECT_EQ(scope->Lock(track_.Get(), kEditKeys, 0, 0), E_UNEXPECTED) << "before Begin";
             EXPECT_EQ(scope->Begin(L"Flags", 0), S_OK);
             ComPtr<IMesh> stray = NewMesh();
             EXPECT_EQ(scope->Lock(stray.Get(), kEditMesh, 0, 0), E_INVALIDARG) << "no object of this character";
             EXPECT_EQ(scope->Lock(nullptr, kEditKeys, 0, 0), E_INVALIDARG);
             EXPECT_EQ(scope->Lock(mesh_.Get(), kEditKeys, 0, 0), E_INVALIDARG) << "a mesh has no keys";
             EXPECT_EQ(scope->Lock(track_.Get(), kEditMesh, 0, 0), E_INVALIDARG) << "a key list is no mesh";
             EXPECT_EQ(scope->Lock(track_.Get(), 99, 0, 0), E_INVALIDARG);
             EXPECT_EQ(scope->Lock(track_.Get(), kEditKeyFlags, 0, 0), S_OK);
             EXPECT_EQ(scope->Lock(track_.Get(), kEditKeyFlags, 0, 0), S_FALSE) << "recorded once";
             tagKeyParams params{};
             track_->GetParams(4, &params);
             params.flags = 0;
             track_->SetParams(4, &params);
             EXPECT_EQ(scope->Commit(), S_OK);
         },
         "4:5:0 8:2:0 | 3:1", L"Flags"},
        {"a mesh edit cancelled gives the mesh back and leaves no step",
         [&](IEditScope* scope) {
             EXPECT_EQ(scope->Begin(L"Move", 0), S_OK);
             EXPECT_EQ(scope->Lock(mesh_.Get(), kEditMeshFields, EditMeshFields(1, 0), 0), S_OK);
             {
                 // The lock object has a block of its own so that it is gone before Cancel puts
                 // the mesh back.
                 CMeshLock lock(mesh_.Get());
                 lock.vertices[0].x = 9;
             }
             EXPECT_EQ(scope->Cancel(), S_OK);
             EXPECT_EQ(RecordsOf(mesh_.Get()).vertices[0].x, 0);
         },
         kStart, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ComPtr<IEditScope> scope = NewScope();
        ASSERT_TRUE(scope);
        c.edit(scope.Get());
        EXPECT_EQ(State(), c.after);
        EXPECT_EQ(LastUndo(), c.step);
        if (!*c.step)
            continue;
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(State(), kStart);
        ASSERT_EQ(handler_->Redo(1), S_OK);
        EXPECT_EQ(State(), c.after);
    }
}

TEST_F(EditScopeTest, CommitTellsEachLockedListOnceAndReleasesHeldUpdates)
{
    Reset();
    // One FireChangeEvent may be heard as more than one refresh, so its count is measured and used
    // as the yardstick rather than assumed to be 1.
    const int one = TrackRefreshes([&] { track_->FireChangeEvent(); });
    // Were it 0, the equality below would also hold for a commit that tells nobody.
    ASSERT_GT(one, 0);
    const float nine[3] = {9, 0, 0};
    ComPtr<IEditScope> scope = NewScope();
    const int heard = TrackRefreshes([&] {
        EXPECT_EQ(scope->Begin(L"Keys", 2), S_OK);
        EXPECT_EQ(scope->Lock(track_.Get(), kEditKeys, 0, 0), S_OK);
        // A second part of the same list: two locks, yet the list must be told once, not once per
        // lock.
        EXPECT_EQ(scope->Lock(track_.Get(), kEditKey, 4, 0), S_OK);
        track_->SetValues(4, nine, 3);
        track_->CreateFrame(5, nine, 3);
        track_->RemoveFrame(8);
        EXPECT_EQ(groupHost_->held, L"+2 ");
        EXPECT_EQ(scope->Commit(), S_OK);
    });
    // The count covers the whole run, so the three edits themselves must add no refresh to the one
    // told at Commit.
    EXPECT_EQ(heard, one);
    EXPECT_EQ(groupHost_->held, L"+2 -2 ");
    // A cancelled transaction's lists are told by the units that put them back.
    scope = NewScope();
    EXPECT_EQ(scope->Begin(L"Keys", 0), S_OK);
    EXPECT_EQ(scope->Lock(track_.Get(), kEditKeys, 0, 0), S_OK);
    EXPECT_EQ(TrackRefreshes([&] { EXPECT_EQ(scope->Cancel(), S_OK); }), one);
}

// Let go while open, a transaction keeps what it did.
TEST_F(EditScopeTest, AScopeReleasedOpenCommits)
{
    Reset();
    {
        // The block holds the only reference taken here, so leaving it releases the scope without
        // a Commit or Cancel.
        ComPtr<IEditScope> scope = NewScope();
        EXPECT_EQ(scope->Begin(L"Remove Key", 0), S_OK);
        EXPECT_EQ(scope->Lock(track_.Get(), kEditKeys, 0, 0), S_OK);
        track_->RemoveFrame(4);
    }
    EXPECT_EQ(LastUndo(), L"Remove Key");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(State(), kStart);
}

} // namespace
} // namespace kinovane::testing
