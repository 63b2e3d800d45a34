// The object clipboard: the "UserObject" format on the Windows clipboard,
// paste, delete, move and drop in undo groups, and the drag and drop data
// object. The clipboard belongs to a window made by the test.
#include "UndoTestSupport.h"

#include "clipboard/ObjectClipboard.h"
#include "tree/ProgramServices.h"
#include "clipboard/UserObjectClipboard.h"
#include "clipboard/UserObjectDataObject.h"

#include <cstring>
#include <functional>
#include <vector>

namespace kinovane::testing {
namespace {

// Style 0 leaves the window invisible; it only serves as an owner. EmptyClipboard gives the
// clipboard to the window that opened it, and SetClipboardData needs such an owner. The caller
// destroys the window.
HWND MakeWindow()
{
    return CreateWindowExW(0, L"STATIC", L"clipboard owner", 0, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Bytes of an object stream as far as the paste test reads them: the header,
// one entry and a record that begins with the class ID.
std::vector<BYTE> StreamBlock(DWORD classID)
{
    // A 16-byte header, a 28-byte entry and a 16-byte record make 60 bytes. The zero fill already
    // gives the record its empty flags and missing name.
    std::vector<BYTE> bytes(16 + 28 + 16, 0);
    // Writes one DWORD at a byte offset. There is no range check, so `at` + 4 must not exceed the
    // 60 bytes.
    auto put = [&](size_t at, DWORD value) { std::memcpy(&bytes[at], &value, 4); };
    std::memcpy(bytes.data(), "stm0", 4);
    put(4, 0x00010001);
    put(8, 16);       // entry table
    put(12, 1);       // one entry
    put(16, 16 + 28); // its record
    // The entry has seven DWORDs at offsets 16 to 40. The first was just set to 44, the record's
    // position; this fills the other six, from 20 to 40, with the value that marks a missing
    // position.
    for (size_t at = 20; at < 16 + 28; at += 4)
        put(at, 0xFFFFFFFF);
    put(16 + 28, classID); // the record: class ID, object ID, flags, no name
    put(16 + 28 + 4, 300);
    return bytes;
}

// Gives each test a clipboard object attached to its own window and to the undo handler, a Leaf
// class, and a Holder class that can contain Leaf and Holder objects. Messages meant for the user
// are collected in `messages_` instead of being shown. The named mutex is held from before the
// base set-up until after the base tear-down, so the whole test runs within one turn.
class ObjectClipboard : public UndoTest {
protected:
    void SetUp() override
    {
        // The clipboard is one for every test program running at once: the
        // tests that use it take turns.
        clipboardTurn_ = CreateMutexW(nullptr, FALSE, L"KinovaneClipboardTests");
        ASSERT_NE(clipboardTurn_, nullptr);
        // Only a timeout counts as failure. A turn left behind by a test program that ended
        // without releasing the mutex comes back as WAIT_ABANDONED, and that still makes this
        // thread the owner.
        ASSERT_NE(WaitForSingleObject(clipboardTurn_, 30000), WAIT_TIMEOUT);
        UndoTest::SetUp();
        window_ = MakeWindow();
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(CObjectClipboard::Create(clipboard_), S_OK);
        // The base set-up must have run by now, because the root and the undo handler passed here
        // come from it.
        clipboard_->Attach(window_, top_.Get(), handler_.Get());
        // An interactive root: its host shows the messages of the clipboard.
        ASSERT_EQ(rootRecord_->InitRoot(host_.Get(), nullptr), S_OK);
        // The value 1 makes the root interactive. A later test sets it to 0 and expects the same
        // failure to show no message.
        rootRecord_->SetUserValue(1);
        // Stands in for the message box and answers OK at once, so no test waits for a user. Each
        // message is stored as caption, colon and text, with a space between messages: one failed
        // paste gives "Error:Paste failed".
        previousReporter_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
            messages_ += std::wstring(messages_.empty() ? L"" : L" ") + caption + L":" + text;
            return IDOK;
        });
        leaf_ = DefineClass(L"Leaf");
        holder_ = DefineClass(L"Holder", {}, {leaf_.Get()});
        // Holder can be listed among its own creatable classes only once it exists, so this is a
        // second step after DefineClass. The drop tests need it to put one holder inside another.
        CUserObject* holderClass = rootRecord_->FindObject(holder_.Get());
        ASSERT_EQ(AsClass(holderClass)->AddCreatable(holderClass), S_OK);
    }
    void TearDown() override
    {
        // The reporter captures this fixture, so the previous one has to be back in place before
        // the fixture goes away.
        SetMessageReporter(previousReporter_);
        // The clipboard object lets go of the window, the root and the handler while they still
        // exist; the window is destroyed and the base torn down only afterwards.
        clipboard_->Detach();
        clipboard_ = nullptr;
        DestroyWindow(window_);
        UndoTest::TearDown();
        // Released last, so that another test program cannot touch the clipboard while this one is
        // still cleaning up.
        ReleaseMutex(clipboardTurn_);
        CloseHandle(clipboardTurn_);
    }

    // Puts raw bytes on the clipboard in the "UserObject" format.
    void PutBytes(const std::vector<BYTE>& bytes)
    {
        // A movable block of 0 bytes is created in a discarded state and cannot be locked for
        // writing. An empty vector therefore becomes a block of one byte.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
        ASSERT_NE(block, nullptr);
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(window_));
        // Besides removing the old data, this makes `window_` the clipboard owner, which the next
        // call relies on.
        EmptyClipboard();
        // After success the system owns the block, so it is not freed here.
        ASSERT_NE(SetClipboardData(UserObjectClipboardFormat(), block), nullptr);
        CloseClipboard();
    }

    static LONG ChildCount(IUserObject* parent)
    {
        // Starts at -1 so that a call that fails to write the count cannot pass for a parent
        // without children.
        LONG count = -1;
        EXPECT_EQ(parent->GetChildCount(&count, 0), S_OK);
        return count;
    }

    HANDLE clipboardTurn_ = nullptr;
    HWND window_ = nullptr;
    ComPtr<CObjectClipboard> clipboard_;
    MessageReporter previousReporter_;
    std::wstring messages_; // what the user was shown
    ComPtr<IUserClass> leaf_, holder_;
};

// The history starts after the copy, so it holds only the two pastes. The first copy keeps the
// name "leaf" because `other` is empty; the second finds that name taken and becomes "leaf1".
TEST_F(ObjectClipboard, CopyThenPasteTwiceGivesUniquelyNamedCopiesWithNewIDs)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto other = Create(folder_.Get(), L"other", holder_.Get());
    auto leaf = Create(holder.Get(), L"leaf", leaf_.Get());
    ASSERT_EQ(clipboard_->Copy(leaf.Get()), S_OK);
    EXPECT_EQ(CanPasteUserObject(window_, other.Get()), UserObjectClipboardFormat());
    StartHistory();
    ASSERT_EQ(clipboard_->Paste(other.Get(), nullptr, 0), S_OK);
    ASSERT_EQ(clipboard_->Paste(other.Get(), nullptr, 0), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"leaf leaf1");
    ComPtr<IUserObject> first, second;
    ASSERT_EQ(other->GetFirstChild(first.put()), S_OK);
    ASSERT_EQ(other->GetLastChild(second.put()), S_OK);
    EXPECT_NE(IdOf(first.Get()), IdOf(leaf.Get()));
    EXPECT_NE(IdOf(second.Get()), IdOf(first.Get()));
    EXPECT_EQ(UndoText(), L"Undo Paste");

    // Each paste is its own step: one undo removes "leaf1" and leaves the first copy in place.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"leaf");
}

// One damaged byte of a block can give the pasted object the NoPersist flag:
// such an object is never saved, yet its paste is a step like any other.
TEST_F(ObjectClipboard, APastedObjectThatIsNeverSavedIsUndoneAndRedone)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto other = Create(folder_.Get(), L"other", holder_.Get());
    auto leaf = Create(holder.Get(), L"leaf", leaf_.Get());
    ASSERT_EQ(clipboard_->Copy(leaf.Get()), S_OK);
    std::vector<BYTE> bytes;
    {
        // Takes the block that Copy made out of the clipboard as plain bytes. The vector is a
        // copy, so it can be changed after the clipboard is closed; the block itself still belongs
        // to the clipboard.
        ASSERT_TRUE(OpenClipboard(window_));
        HGLOBAL block = GetClipboardData(UserObjectClipboardFormat());
        ASSERT_NE(block, nullptr);
        const auto* data = static_cast<const BYTE*>(GlobalLock(block));
        bytes.assign(data, data + GlobalSize(block));
        GlobalUnlock(block);
        CloseClipboard();
    }
    // The first entry's record: class ID, object ID, then the flags.
    DWORD record = 0, flags = 0;
    // The 16-byte header is followed here by the entry table, so the first entry's record position
    // occupies bytes 16 to 19 and at least 20 bytes are needed.
    ASSERT_GE(bytes.size(), 20u);
    std::memcpy(&record, &bytes[16], 4);
    // The flags lie at offset 8 of the record and are 4 bytes long, so the record must have 12
    // bytes within the block before they are read and written.
    ASSERT_LE(size_t(record) + 12, bytes.size());
    std::memcpy(&flags, &bytes[record + 8], 4);
    flags |= kFlagNoPersist;
    std::memcpy(&bytes[record + 8], &flags, 4);
    PutBytes(bytes);

    StartHistory();
    ASSERT_EQ(clipboard_->Paste(other.Get(), nullptr, 0), S_OK);
    ComPtr<IUserObject> pasted;
    ASSERT_EQ(other->GetFirstChild(pasted.put()), S_OK);
    const DWORD pastedID = IdOf(pasted.Get());
    DWORD pastedFlags = 0;
    ASSERT_EQ(pasted->GetFlags(0xFFFFFFFF, &pastedFlags), S_OK);
    // Makes sure the changed bit survived the paste; otherwise the rest of the test would only
    // repeat the ordinary case.
    ASSERT_NE(pastedFlags & kFlagNoPersist, 0u);
    // Drops the test's own reference before the undo, so that the redo has to work from what the
    // history keeps. ID and flags were saved above for the comparison.
    pasted = nullptr;
    EXPECT_EQ(UndoText(), L"Undo Paste");

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"") << "undo takes the pasted object away";
    EXPECT_EQ(RedoText(), L"Redo Paste");

    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"leaf") << "redo brings it back";
    ComPtr<IUserObject> back;
    ASSERT_EQ(other->GetFirstChild(back.put()), S_OK);
    // Redo has to bring back the same identity, not a fresh copy with a new ID.
    EXPECT_EQ(IdOf(back.Get()), pastedID);
    DWORD backFlags = 0;
    ASSERT_EQ(back->GetFlags(0xFFFFFFFF, &backFlags), S_OK);
    EXPECT_EQ(backFlags, pastedFlags);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"");
}

// The clipboard can be open for one window at a time, even within one process. While `other` has
// it open, the attempt for `window_` fails and both commands report that error.
TEST_F(ObjectClipboard, CopyWhileAnotherWindowHoldsTheClipboardFailsAndCutKeepsTheObject)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto leaf = Create(holder.Get(), L"leaf", leaf_.Get());
    HWND other = MakeWindow();
    ASSERT_TRUE(OpenClipboard(other));
    EXPECT_EQ(clipboard_->Copy(leaf.Get()), CLIPBRD_E_CANT_OPEN);
    // Cut copies first and deletes only after the copy succeeded, so this failure must leave the
    // leaf linked.
    EXPECT_EQ(clipboard_->Cut(leaf.Get()), CLIPBRD_E_CANT_OPEN);
    CloseClipboard();
    DestroyWindow(other);
    EXPECT_TRUE(IsLinked(leaf.Get())) << "nothing reached the clipboard, so nothing was removed";
}

TEST_F(ObjectClipboard, CutAndPasteAreUndoneStepByStep)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto other = Create(folder_.Get(), L"other", holder_.Get());
    auto leaf = Create(holder.Get(), L"leaf", leaf_.Get());
    const DWORD leafID = IdOf(leaf.Get());
    StartHistory();
    // The copying half of Cut adds nothing to the history; the step carries the name of the
    // deletion.
    ASSERT_EQ(clipboard_->Cut(leaf.Get()), S_OK);
    EXPECT_EQ(ChildNames(holder.Get()), L"");
    EXPECT_EQ(UndoText(), L"Undo Delete leaf");
    ASSERT_EQ(clipboard_->Paste(other.Get(), nullptr, 0), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"leaf");

    // Two steps: the paste into `other` and the deletion made by Cut.
    EXPECT_EQ(UndoAll(), 2);
    EXPECT_EQ(ChildNames(other.Get()), L"");
    ComPtr<IUserObject> restored;
    // The undone deletion is looked up by ID, since the object must return under the ID it had
    // before the cut.
    ASSERT_EQ(top_->GetObjectByID(leafID, restored.put()), S_OK);
    EXPECT_EQ(ChildNames(holder.Get()), L"leaf");

    // The first argument of SetFlags selects the bits and the second gives their values, so this
    // clears Delete and leaves the other flags alone.
    ASSERT_EQ(leaf->SetFlags(kFlagDelete, 0), S_OK);
    ASSERT_EQ(restored->SetFlags(kFlagDelete, 0), S_OK);
    EXPECT_EQ(clipboard_->Cut(restored.Get()), S_OK);
    EXPECT_EQ(ChildNames(holder.Get()), L"leaf") << "an object without the Delete flag is only copied";
    EXPECT_EQ(CanPasteUserObject(window_, other.Get()), UserObjectClipboardFormat());
}

// With the copy effect and no object to drop before, Drop acts as a paste: the step is called
// "Undo Paste" and the source keeps its child. The dragged object does not travel through the
// clipboard, which was filled with another stream beforehand.
TEST_F(ObjectClipboard, DropWithCopyPastesTheDraggedObjectAndLeavesTheClipboard)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto other = Create(folder_.Get(), L"other", holder_.Get());
    auto leaf = Create(holder.Get(), L"leaf", leaf_.Get());
    PutBytes(StreamBlock(IdOf(holder_.Get())));
    StartHistory();
    EXPECT_EQ(clipboard_->Drop(other.Get(), leaf.Get(), nullptr, MK_CONTROL, 0, DROPEFFECT_COPY), S_OK);
    EXPECT_EQ(ChildNames(other.Get()), L"leaf");
    EXPECT_EQ(ChildNames(holder.Get()), L"leaf");
    EXPECT_EQ(CanPasteUserObject(window_, leaf.Get()), 0u) << "the clipboard still holds the holder";
    EXPECT_EQ(UndoText(), L"Undo Paste");
}

// The object is renamed between creating the data object and asking for its data. A stream written
// at creation would still carry the old name "leaf".
TEST_F(ObjectClipboard, TheDataObjectGivesAFreshStreamOfItsObject)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto leaf = Create(holder.Get(), L"leaf", leaf_.Get());
    ComPtr<IDataObject> data;
    ASSERT_EQ(CreateUserObjectDataObject(leaf.Get(), data.put()), S_OK);
    ASSERT_EQ(leaf->SetName(L"renamed"), S_OK);
    FORMATETC format{CLIPFORMAT(UserObjectClipboardFormat()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    EXPECT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
    // A null pUnkForRelease means that the receiver owns the memory and must free it.
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    {
        const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(medium.hGlobal));
        DWORD classID = 0;
        EXPECT_TRUE(ReadStreamClassID(bytes, GlobalSize(medium.hGlobal), &classID));
        EXPECT_EQ(classID, IdOf(leaf_.Get()));
        GlobalUnlock(medium.hGlobal);
    }
    ComPtr<IStream> stream;
    // TRUE hands the block to the stream, which frees it on its last release. Freeing the medium
    // as well would release the block twice.
    ASSERT_EQ(CreateStreamOnHGlobal(medium.hGlobal, TRUE, stream.put()), S_OK);
    ComPtr<IUserObject> copy;
    ASSERT_EQ(holder->CreateChildFromStream(nullptr, stream.Get(), nullptr, copy.put()), S_OK);
    // The original in the same holder is already called "renamed", so the copy gets the next
    // unique name.
    EXPECT_EQ(NameOf(copy.Get()), L"renamed1") << "the state at GetData, not at creation";
}

// The block holds a Leaf, which a holder can contain and a leaf cannot. A null target gives 0 as
// well.
TEST_F(ObjectClipboard, OnlyAnObjectTheTargetCanContainCanBePasted)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto leaf = Create(folder_.Get(), L"leaf", leaf_.Get());
    PutBytes(StreamBlock(IdOf(leaf_.Get())));
    EXPECT_EQ(CanPasteUserObject(window_, holder.Get()), UserObjectClipboardFormat());
    EXPECT_EQ(CanPasteUserObject(window_, leaf.Get()), 0u);
    EXPECT_EQ(CanPasteUserObject(window_, nullptr), 0u);

    // Paste makes the same containment check before it starts, so it fails without a message,
    // unlike a paste that breaks off while reading.
    EXPECT_EQ(clipboard_->Paste(leaf.Get(), nullptr, 0), E_FAIL);
    EXPECT_EQ(ChildCount(leaf.Get()), 0);
    EXPECT_EQ(messages_, L"") << "refused before anything was tried";
}

TEST_F(ObjectClipboard, ABadBlockIsRefusedAndChangesNothing)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    const DWORD leafClass = IdOf(leaf_.Get());
    // Returns a valid Leaf block with one DWORD replaced, so each case built with it differs from
    // an acceptable block in a single place.
    auto patched = [&](size_t at, DWORD value) {
        std::vector<BYTE> bytes = StreamBlock(leafClass);
        std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // The offsets follow StreamBlock: 0 is the signature, 8 the table position, 12 the entry count
    // and 16 the record position. The signature "stm0" reads as 0x306D7473 in little-endian order;
    // adding 1 changes its first letter to give "ttm0".
    const Case cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<BYTE>(12, 0)},
        {"not an object stream", patched(0, 0x306D7473 + 1)},
        {"no entries", patched(12, 0)},
        {"entry table past the end", patched(8, 0xFFFFFFF0)},
        {"record past the end", patched(16, 0x7FFFFFFF)},
        {"no record", patched(16, 0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        PutBytes(c.bytes);
        // Starts each case with an empty history, so that the bare "Undo" below proves that the
        // refused paste left no step.
        StartHistory();
        EXPECT_EQ(CanPasteUserObject(window_, holder.Get()), 0u) << c.what;
        EXPECT_EQ(clipboard_->Paste(holder.Get(), nullptr, 0), E_FAIL) << c.what;
        EXPECT_EQ(ChildCount(holder.Get()), 0) << c.what;
        EXPECT_EQ(UndoText(), L"Undo") << c.what;
    }
}

TEST_F(ObjectClipboard, ABlockThatCannotBeReadShowsPasteFailedAndChangesNothing)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto box = Create(folder_.Get(), L"box", node_.Get());
    StartHistory();
    // Puts one known step into the history. The failed paste must leave it on top instead of
    // adding or removing a step.
    Set(box.Get(), L"width", 1);
    std::vector<BYTE> bytes = StreamBlock(IdOf(leaf_.Get()));
    // 48 bytes remain. The class ID at 44 to 47 is still complete, so the check before the paste
    // accepts the block; the object ID at 48 is gone, so reading the object fails.
    bytes.resize(16 + 28 + 4); // the record ends after its class ID
    PutBytes(bytes);
    ASSERT_EQ(CanPasteUserObject(window_, holder.Get()), UserObjectClipboardFormat());

    EXPECT_TRUE(FAILED(clipboard_->Paste(holder.Get(), nullptr, 0)));
    EXPECT_EQ(ChildCount(holder.Get()), 0);
    EXPECT_EQ(messages_, L"Error:Paste failed");
    EXPECT_EQ(UndoText(), L"Undo Change width") << "the history is as it was";

    messages_.clear();
    rootRecord_->SetUserValue(0);
    EXPECT_TRUE(FAILED(clipboard_->Paste(holder.Get(), nullptr, 0)));
    EXPECT_EQ(messages_, L"") << "a root that is not interactive shows nothing";
}

// Refusals return S_OK just as a deletion does, so the test recognises them by the object still
// being there, the message and the unchanged top of the history. The expected empty texts matter
// too: those refusals must stay silent.
TEST_F(ObjectClipboard, DeleteRefusalsShowTheirMessageAndLeaveTheHistory)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    auto locked = Create(folder_.Get(), L"locked", node_.Get());
    ASSERT_EQ(locked->SetFlags(kFlagDelete, 0), S_OK);
    auto system = Create(folder_.Get(), L"system", node_.Get());
    ASSERT_EQ(system->SetFlags(kFlagSystem, kFlagSystem), S_OK);
    auto parentOfSystem = Create(folder_.Get(), L"parent", node_.Get());
    auto inner = Create(parentOfSystem.Get(), L"inner", node_.Get());
    ASSERT_EQ(inner->SetFlags(kFlagSystem, kFlagSystem), S_OK);
    auto usedClass = ClassObject(leaf_.Get());
    // Only the existence of this instance matters: it is what keeps the Leaf class from being
    // deleted.
    Create(folder_.Get(), L"instance", leaf_.Get());
    struct Case {
        const char* what;
        IUserObject* object;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"no Delete flag", locked.Get(), L""},
        {"a System object", system.Get(), L""},
        {"a System descendant", parentOfSystem.Get(), L"Error:The object contains children which cannot be deleted."},
        {"a class with instances", usedClass.Get(),
         L"Error:The class cannot be deleted.  Delete all instances of it and try again."},
        {"the root", top_.Get(), L""},
    };
    for (const Case& c : cases) {
        StartHistory();
        // Gives the history a step to keep. If the refused deletion left its own group behind, the
        // undo text would no longer name this change.
        Set(box.Get(), L"width", 1);
        messages_.clear();
        EXPECT_EQ(clipboard_->Delete(c.object), S_OK) << c.what;
        // The root has no parent to be linked to, so it is accepted by identity.
        EXPECT_TRUE(IsLinked(c.object) || c.object == top_.Get()) << c.what;
        EXPECT_EQ(messages_, c.message) << c.what;
        EXPECT_EQ(UndoText(), L"Undo Change width") << c.what << ": the group was dropped";
    }
}

// A global because the window procedure receives no pointer to the fixture. The test resets it
// before use.
int g_deleteSelectionRequests = 0;

// Counts the one message under test and passes everything on to the default procedure, so the
// window can still be destroyed normally.
LRESULT CALLBACK CountDeleteSelection(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_USER + 4)
        ++g_deleteSelectionRequests;
    return DefWindowProcW(window, message, w, l);
}

TEST_F(ObjectClipboard, DeleteOfNothingAsksTheWindowToDeleteItsSelection)
{
    // The procedure is not put back, as TearDown destroys this window.
    SetWindowLongPtrW(window_, GWLP_WNDPROC, LONG_PTR(&CountDeleteSelection));
    g_deleteSelectionRequests = 0;
    EXPECT_EQ(clipboard_->Delete(nullptr), S_OK);
    // No message loop runs here between the call and this check, so the request must have arrived
    // before Delete returned.
    EXPECT_EQ(g_deleteSelectionRequests, 1);
}

TEST_F(ObjectClipboard, MoveIsOneUndoGroupNamedAfterTheObject)
{
    auto from = Create(folder_.Get(), L"from", node_.Get());
    auto to = Create(folder_.Get(), L"to", node_.Get());
    auto x = Create(from.Get(), L"x", node_.Get());
    auto b = Create(to.Get(), L"b", node_.Get());
    StartHistory();
    // The third argument is the object to insert before, which puts x ahead of b.
    EXPECT_EQ(clipboard_->Move(to.Get(), x.Get(), b.Get()), S_OK);
    EXPECT_EQ(ChildNames(to.Get()), L"x b");
    EXPECT_EQ(UndoText(), L"Undo Move x");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(ChildNames(from.Get()), L"x");

    // The undo has put x back under `from`, so moving `from` into x would make a loop. The fresh
    // history shows that this refusal leaves no step.
    StartHistory();
    EXPECT_EQ(clipboard_->Move(x.Get(), from.Get(), nullptr), E_INVALIDARG) << "into its own descendant";
    EXPECT_EQ(UndoText(), L"Undo") << "an empty group leaves no step";
}

TEST_F(ObjectClipboard, AnEditWhileUnitsArePreventedLeavesTheOuterGroupToItsEnd)
{
    // A command that prevents units for a while around a clipboard edit:
    // the edit's group opens nothing then, but its end must not close the
    // command's group, nor may the group be left open for later steps.
    auto from = Create(folder_.Get(), L"from", node_.Get());
    auto to = Create(folder_.Get(), L"to", node_.Get());
    auto x = Create(from.Get(), L"x", node_.Get());
    auto gone = Create(from.Get(), L"gone", node_.Get());
    ASSERT_EQ(gone->SetFlags(kFlagDelete, kFlagDelete), S_OK);
    // Both values are set to 1 before the history starts, so the undos below have a known value to
    // return to.
    Set(folder_.Get(), L"width", 1);
    Set(folder_.Get(), L"height", 1);
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"move", [&] { EXPECT_EQ(clipboard_->Move(to.Get(), x.Get(), nullptr), S_OK); }},
        {"delete", [&] { EXPECT_EQ(clipboard_->Delete(gone.Get()), S_OK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartHistory();
        ASSERT_EQ(handler_->undoGroupBegin(L"Command"), S_OK);
        ASSERT_EQ(handler_->PreventUndoUnits(TRUE), S_OK);
        c.edit();
        ASSERT_EQ(handler_->PreventUndoUnits(FALSE), S_OK);
        // Units are allowed again, so this change is recorded in the group that the command still
        // holds open. Had the edit closed that group, the change would have become a separate
        // step.
        Set(folder_.Get(), L"width", 5);
        ASSERT_EQ(handler_->undoGroupEnd(TRUE), S_OK);
        EXPECT_EQ(UndoText(), L"Undo Command");
        Set(folder_.Get(), L"height", 6);
        // The first undo takes height from 6 back to 1 and leaves width at 5; the second takes
        // width back to 1. Both values are then as before, ready for the next case.
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Get(folder_.Get(), L"height"), 1) << "a later change is a step of its own";
        EXPECT_EQ(Get(folder_.Get(), L"width"), 5);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Get(folder_.Get(), L"width"), 1) << "the command's change is undone with its group";
    }
}

TEST_F(ObjectClipboard, DropEffectsFollowKeysContainmentAndSystemObjects)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto otherHolder = Create(folder_.Get(), L"other", holder_.Get());
    auto leaf = Create(holder.Get(), L"leaf", leaf_.Get());
    auto sibling = Create(holder.Get(), L"sibling", leaf_.Get());
    auto branch = Create(folder_.Get(), L"branch", holder_.Get());
    auto twig = Create(branch.Get(), L"twig", holder_.Get());
    auto fixed = Create(otherHolder.Get(), L"fixed", leaf_.Get());
    // A sibling of the System object that can itself contain a Leaf; the last case needs a target
    // that is both.
    auto besideFixed = Create(otherHolder.Get(), L"beside", holder_.Get());
    ASSERT_EQ(fixed->SetFlags(kFlagSystem, kFlagSystem), S_OK);
    struct Case {
        const char* what;
        IUserObject* target;
        IUserObject* dragged;
        DWORD keys;
        DWORD effect;
    };
    // A plain drag moves, and Ctrl or Shift turns it into a copy. Containment is checked first:
    // neither key helps where the target cannot hold the object. A System object may be copied
    // elsewhere, but moved only among its siblings.
    const Case cases[] = {
        {"plain drag", otherHolder.Get(), leaf.Get(), 0, DROPEFFECT_MOVE},
        {"with Ctrl", otherHolder.Get(), leaf.Get(), MK_CONTROL, DROPEFFECT_COPY},
        {"with Shift", otherHolder.Get(), leaf.Get(), MK_SHIFT, DROPEFFECT_COPY},
        {"a class the target cannot hold", leaf.Get(), sibling.Get(), 0, DROPEFFECT_NONE},
        {"onto its own descendant", twig.Get(), branch.Get(), MK_CONTROL, DROPEFFECT_NONE},
        {"a System object away from its parent", holder.Get(), fixed.Get(), 0, DROPEFFECT_NONE},
        {"a System object copied away", holder.Get(), fixed.Get(), MK_CONTROL, DROPEFFECT_COPY},
        {"a System object among its siblings", besideFixed.Get(), fixed.Get(), 0, DROPEFFECT_MOVE},
    };
    for (const Case& c : cases) {
        // 0xFF is none of the expected effects, so a call that does not write its result is
        // noticed.
        DWORD effect = 0xFF;
        EXPECT_EQ(clipboard_->GetDropEffect(c.target, c.dragged, c.keys, 0, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, c.effect) << c.what;
    }
    DWORD effect = 0xFF;
    EXPECT_EQ(clipboard_->GetDropEffect(holder.Get(), nullptr, 0, 0, &effect), E_FAIL);
    // The output is cleared even when the call fails for lack of a dragged object.
    EXPECT_EQ(effect, 0u);
}

TEST_F(ObjectClipboard, AListenerDecidesTheDropEffectAndTakesTheDrop)
{
    auto holder = Create(folder_.Get(), L"holder", holder_.Get());
    auto other = Create(folder_.Get(), L"other", holder_.Get());
    auto leaf = Create(holder.Get(), L"leaf", leaf_.Get());
    // One listener handles both events. Setting preventDefault makes its effect count in
    // GetDropEffect and keeps Drop from moving the leaf itself.
    Listen(leaf.Get(), L"listener", eventDropEffect | eventDrop, SOURCE_PHASE, ltInstance, nullptr,
           [](tagVornEvent& event) {
               if (event.type == eventDropEffect)
                   event.dropEffect.effect = DROPEFFECT_LINK | 0x100;
               event.preventDefault = TRUE;
           });
    DWORD effect = 0;
    EXPECT_EQ(clipboard_->GetDropEffect(other.Get(), leaf.Get(), 0, 0, &effect), S_OK);
    // The listener answered 0x104; the extra bit 0x100 is removed and only the link effect, 4, is
    // reported.
    EXPECT_EQ(effect, DWORD(DROPEFFECT_LINK));
    StartHistory();
    EXPECT_EQ(clipboard_->Drop(other.Get(), leaf.Get(), nullptr, 0, 0, DROPEFFECT_MOVE), S_OK);
    EXPECT_EQ(ChildNames(holder.Get()), L"leaf") << "the listener took the drop";
}

TEST_F(ObjectClipboard, DropMovesBeforeAnObjectOrToTheEnd)
{
    auto from = Create(folder_.Get(), L"from", node_.Get());
    auto to = Create(folder_.Get(), L"to", node_.Get());
    auto x = Create(from.Get(), L"x", node_.Get());
    auto y = Create(from.Get(), L"y", node_.Get());
    auto b = Create(to.Get(), L"b", node_.Get());
    StartHistory();
    // The copy effect is passed on purpose: with an object to drop before, it is ignored and x
    // leaves `from`.
    EXPECT_EQ(clipboard_->Drop(to.Get(), x.Get(), b.Get(), 0, 0, DROPEFFECT_COPY), S_OK);
    EXPECT_EQ(ChildNames(to.Get()), L"x b") << "a drop before an object always moves";
    EXPECT_EQ(clipboard_->Drop(to.Get(), y.Get(), nullptr, 0, 0, DROPEFFECT_MOVE), S_OK);
    EXPECT_EQ(ChildNames(to.Get()), L"x b y");
    // Each drop is one step, and undoing both restores the original order of x and y.
    EXPECT_EQ(UndoAll(), 2);
    EXPECT_EQ(ChildNames(from.Get()), L"x y");
    EXPECT_EQ(clipboard_->Drop(to.Get(), nullptr, nullptr, 0, 0, DROPEFFECT_MOVE), E_FAIL);
}

TEST_F(ObjectClipboard, TheDataObjectOffersOneFormatAndItsObject)
{
    auto box = Create(folder_.Get(), L"box", node_.Get());
    ComPtr<IDataObject> data;
    ASSERT_EQ(CreateUserObjectDataObject(box.Get(), data.put()), S_OK);

    ComPtr<IUserObjectHolder> holder;
    // The same data object also gives access to the live object, so a receiver that knows this
    // interface need not read a stream.
    ASSERT_EQ(data.As(&holder), S_OK);
    ComPtr<IUserObject> held;
    EXPECT_EQ(holder->GetUserObject(held.put()), S_OK);
    EXPECT_EQ(held.Get(), box.Get());

    ComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.put()), S_OK);
    FORMATETC format[2] = {};
    ULONG fetched = 0;
    // Two formats are asked for and one exists: S_FALSE with a count of 1 is how an enumerator
    // reports a short result.
    EXPECT_EQ(formats->Next(2, format, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(format[0].cfFormat, UserObjectClipboardFormat());
    EXPECT_EQ(format[0].tymed, DWORD(TYMED_HGLOBAL));
    EXPECT_EQ(format[0].dwAspect, DWORD(DVASPECT_CONTENT));
    EXPECT_EQ(format[0].lindex, -1);

    struct Case {
        const char* what;
        CLIPFORMAT cf;
        DWORD tymed;
    };
    const Case refused[] = {
        {"another format", CF_TEXT, TYMED_HGLOBAL},
        {"another medium", CLIPFORMAT(UserObjectClipboardFormat()), TYMED_ISTREAM},
    };
    for (const Case& c : refused) {
        FORMATETC asked{c.cf, nullptr, DVASPECT_CONTENT, -1, c.tymed};
        STGMEDIUM medium;
        // Starts with a wrong value on purpose. GetData has to reset the medium even when it
        // refuses the format, so that a caller who releases it afterwards frees nothing.
        medium.tymed = TYMED_GDI;
        EXPECT_EQ(data->GetData(&asked, &medium), DV_E_FORMATETC) << c.what;
        EXPECT_EQ(medium.tymed, DWORD(TYMED_NULL)) << c.what;
        EXPECT_EQ(data->QueryGetData(&asked), DV_E_FORMATETC) << c.what;
    }
    EXPECT_EQ(data->QueryGetData(&format[0]), S_OK) << "drop targets ask before they take";
    EXPECT_EQ(data->GetData(&format[0], nullptr), E_POINTER);
    // No advise connection was ever made on this object, so there is nothing to end here and
    // nothing to enumerate below.
    EXPECT_EQ(data->DUnadvise(1), OLE_E_NOCONNECTION);
    ComPtr<IEnumSTATDATA> advises;
    EXPECT_EQ(data->EnumDAdvise(advises.put()), E_FAIL);
}

} // namespace
} // namespace kinovane::testing
