// The main frame in the test's process: its window and status bar, the host
// interface's roots, listeners and notifications, and the save prompts.
#include "CharacterFixture.h"
#include "DialogStandIns.h"
#include "FrameFixture.h"
#include "LogCapture.h"
#include "ShellPaths.h"
#include "TextureSaveDialog.h"
#include "com/ComIdentity.h"
#include "FileDialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// An empty string comes back both for a null object and for one without IUserObject, because the
// buffer starts zeroed and GetName runs only after a successful query. A comparison with an
// expected name therefore fails cleanly instead of crashing.
std::wstring NameOf(IUnknown* object)
{
    ComPtr<IUserObject> user;
    wchar_t name[128] = {};
    if (object && SUCCEEDED(object->QueryInterface(__uuidof(IUserObject), user.put_void())))
        user->GetName(name, 128);
    return name;
}

// The buffer holds 511 characters and a terminator, so a longer caption comes back cut. A window
// without a caption gives an empty string.
std::wstring Title(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The notifications about roots coming and going, without the schema loads
// that a new root announces while it starts.
std::vector<ULONG> LifeCodes(const CRootRecorder& recorder)
{
    // The recorded order is kept, so callers can compare the result with an exact sequence and not
    // just with a set of codes.
    std::vector<ULONG> codes;
    for (ULONG code : recorder.codes)
        if (code != rnBeforeLoad && code != rnLoaded)
            codes.push_back(code);
    return codes;
}

} // namespace

using Frame = FrameFixture;

// The parts are anchored to the right edge: parts 1 and 2 keep widths of 150 and 125, the last
// keeps 200, and part 0 takes what is left. At a client width of 884 the right edges are 409, 559,
// 684 and -1.
TEST_F(Frame, StatusBarPartsFollowTheClientWidth)
{
    for (int clientWidth : {400, 884, 1000}) {
        RECT outer{0, 0, clientWidth, 500};
        // SetWindowPos takes the outer size, so the wanted client size is grown by the borders,
        // caption and menu first. The left and top of the rectangle turn negative in this, which
        // is why the size passed on is a difference and not just right and bottom.
        AdjustWindowRectEx(&outer, GetWindowLongW(window_, GWL_STYLE), GetMenu(window_) != nullptr,
                           GetWindowLongW(window_, GWL_EXSTYLE));
        SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        RECT client;
        GetClientRect(window_, &client);
        // The expected edges are computed from clientWidth, so they mean something only if the
        // window really got that width.
        ASSERT_EQ(client.right, clientWidth);
        int edges[4] = {};
        // SB_GETPARTS answers the number of parts and fills in their right edges. An edge of -1
        // means that the part runs to the end of the bar.
        ASSERT_EQ(SendMessageW(frame_->StatusBar(), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 4);
        EXPECT_EQ(edges[0], clientWidth - 475);
        EXPECT_EQ(edges[1], clientWidth - 325);
        EXPECT_EQ(edges[2], clientWidth - 200);
        EXPECT_EQ(edges[3], -1);
    }
}

// The message carries the slot in wParam and a narrow string in lParam, and the bar shows it as
// wide text. SendMessageW returns only after the frame has handled the message, so the string need
// not outlive the call.
TEST_F(Frame, StatusTextMessageFillsItsSlot)
{
    EXPECT_EQ(Title(window_), L"Kinovane - Untitled");
    // Part 2 names the mouse configuration; the message has no slot for it.
    const std::wstring mouse = StatusText(frame_->StatusBar(), 2);
    // The two slots are filled before either is read, so a second text that overwrote the first
    // slot would show up below.
    SendMessageW(window_, shell::kMsgSetStatusText, 0, reinterpret_cast<LPARAM>("first"));
    SendMessageW(window_, shell::kMsgSetStatusText, 1, reinterpret_cast<LPARAM>("second"));
    SendMessageW(window_, shell::kMsgSetStatusText, 2, reinterpret_cast<LPARAM>("ignored"));
    EXPECT_EQ(StatusText(frame_->StatusBar(), 0), L"first");
    EXPECT_EQ(StatusText(frame_->StatusBar(), 1), L"second");
    EXPECT_EQ(StatusText(frame_->StatusBar(), 2), mouse);
    // An overlong text is cut and not refused: of the 300 characters sent, the first 127 arrive.
    const std::string longText(300, 'x');
    SendMessageW(window_, shell::kMsgSetStatusText, 0, reinterpret_cast<LPARAM>(longText.c_str()));
    EXPECT_EQ(StatusText(frame_->StatusBar(), 0), std::wstring(127, L'x'));
}

// The caption follows the document's path, and a null path brings back "Untitled". The path itself
// is answered unchanged, with its folder.
TEST_F(Frame, CurrentPathNamesTheWindow)
{
    EXPECT_EQ(host_->SetCurrentPath(L"C:\\chars\\hero.ugh"), S_OK);
    EXPECT_EQ(Title(window_), L"Kinovane - C:\\chars\\hero.ugh");
    // The host hands out a string that the caller owns, hence the SysFreeString after the
    // comparison.
    BSTR path = nullptr;
    ASSERT_EQ(host_->GetCurrentPath(&path), S_OK);
    EXPECT_STREQ(path, L"C:\\chars\\hero.ugh");
    SysFreeString(path);
    EXPECT_EQ(host_->SetCurrentPath(nullptr), S_OK);
    EXPECT_EQ(Title(window_), L"Kinovane - Untitled");
}

// The start of the extensions string decides the kind, without regard to case and with further
// folders allowed after it: "SCHEMA/ui/more" still makes a user interface. The kind also supplies
// the name when none is given, while a given name wins, as "Box" does for the dialog.
TEST_F(Frame, CreateRootChoosesTheKindByPrefix)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* extensions;
        const wchar_t* expectedName;
        bool character;
        bool userInterface;
        bool dialog;
    };
    const Case cases[] = {
        {nullptr, L"mine", L"Root", false, false, false},
        {L"Named", nullptr, L"Named", false, false, false},
        {nullptr, L"Schema/UI", L"UserInterface", false, true, false},
        {nullptr, L"SCHEMA/ui/more", L"UserInterface", false, true, false},
        {nullptr, L"schema/Character", L"Character", true, false, false},
        {L"Box", L"schema/dialog", L"Box", false, false, true},
    };
    for (const Case& c : cases) {
        // Counted afresh in each round, since the roots of the earlier rounds are not destroyed
        // here and keep adding to the total.
        const size_t rootsBefore = frame_->RootCount();
        recorder_->codes.clear();
        ComPtr<IUserClassRoot> root;
        ASSERT_EQ(host_->CreateRoot(c.name, nullptr, c.extensions, root.put()), S_OK);
        ASSERT_TRUE(root);
        EXPECT_EQ(NameOf(root.Get()), c.expectedName);
        ComPtr<ICharacter> character;
        ComPtr<IHostWindow> dialogWindow;
        ComPtr<IUserObject> top, importers;
        ASSERT_EQ(root.As(&top), S_OK);
        // The kinds are told apart by what the root can do: a character answers ICharacter, a user
        // interface has an Importers folder under Schema, and a dialog either answers IHostWindow
        // or knows a class named Dialog. Checking all three in each round also shows that a root
        // is not of two kinds.
        EXPECT_EQ(SUCCEEDED(root.As(&character)), c.character);
        EXPECT_EQ(SUCCEEDED(top->GetObjectByPath(L"./Schema/Importers", importers.put())), c.userInterface);
        EXPECT_EQ(root.As(&dialogWindow) == S_OK || top->GetObjectByPath(L"class:Dialog", importers.put()) == S_OK,
                  c.dialog);
        EXPECT_EQ(frame_->RootCount(), rootsBefore + 1);
        // Creating a root announces it but does not activate it, so a single code is expected
        // besides the schema loads.
        EXPECT_EQ(LifeCodes(*recorder_.Get()), std::vector<ULONG>{rnRootCreated});
    }
    // CreateCharacter is given the folder without the "schema/" in front and still ends up with
    // the default name of a character.
    ComPtr<ICharacter> character;
    ASSERT_EQ(host_->CreateCharacter(nullptr, nullptr, L"character", character.put()), S_OK);
    EXPECT_EQ(NameOf(character.Get()), L"Character");
}

// A root can be destroyed once. The refusals afterwards neither announce anything nor change the
// count, so a listener hears of each destruction a single time.
TEST_F(Frame, DestroyRootRefusesUnknownRootsAndSecondCalls)
{
    ComPtr<IUserClassRoot> root;
    ASSERT_EQ(host_->CreateRoot(L"Passing", nullptr, nullptr, root.put()), S_OK);
    const size_t rootsBefore = frame_->RootCount();
    recorder_->codes.clear();
    EXPECT_EQ(host_->DestroyRoot(root.Get()), S_OK);
    EXPECT_EQ(recorder_->codes, std::vector<ULONG>{rnRootDestroyed});
    EXPECT_EQ(frame_->RootCount(), rootsBefore - 1);
    // The ComPtr still holds the object, so this passes a valid pointer to a root that the host
    // has already given up. The refusal rests on the host's own list, not on the state of the
    // object.
    EXPECT_EQ(host_->DestroyRoot(root.Get()), E_INVALIDARG);
    EXPECT_EQ(host_->DestroyRoot(nullptr), E_INVALIDARG);
    EXPECT_EQ(host_->DestroyCharacter(nullptr), E_INVALIDARG);
    EXPECT_EQ(recorder_->codes, std::vector<ULONG>{rnRootDestroyed});
    EXPECT_EQ(frame_->RootCount(), rootsBefore - 1);
}

// A refused Listen uses up no cookie, which is why the second accepted call gets exactly the first
// cookie plus one although a failed call lies between them.
TEST_F(Frame, ListenCookiesAreConsecutiveAndStopOne)
{
    ComPtr<kinovane::testing::CEventRecorder> first, second;
    first.Attach(new kinovane::testing::CEventRecorder());
    second.Attach(new kinovane::testing::CEventRecorder());
    // The value 77 is there to be overwritten: finding 0 afterwards proves that the failing call
    // cleared its output.
    ULONG firstCookie = 0, secondCookie = 0, refused = 77;
    ASSERT_EQ(
        host_->Listen(esActiveChar, first.Get(), eventRefresh, ULONG(-1), ltInstance, nullptr, nullptr, &firstCookie),
        S_OK);
    EXPECT_EQ(host_->Listen(eEventSourceType(5), second.Get(), eventRefresh, ULONG(-1), ltInstance, nullptr, nullptr,
                            &refused),
              E_INVALIDARG);
    EXPECT_EQ(refused, 0u);
    ASSERT_EQ(
        host_->Listen(esActiveChar, second.Get(), eventRefresh, ULONG(-1), ltInstance, nullptr, nullptr, &secondCookie),
        S_OK);
    // The plug-in host's own listeners registered at start-up took the first cookies.
    EXPECT_NE(firstCookie, 0u);
    EXPECT_EQ(secondCookie, firstCookie + 1);

    EXPECT_EQ(host_->StopListening(firstCookie), S_OK);
    // A cookie is dead once it has been stopped, and stopping it again is a failure, not a silent
    // success.
    EXPECT_EQ(host_->StopListening(firstCookie), E_FAIL);
    EXPECT_EQ(host_->StopListening(99), E_FAIL);
    // Listening to the active character delivers a refresh at once, so both lists must be emptied
    // before New is counted.
    first->types.clear();
    second->types.clear();
    // New replaces the active character, which a listener still registered sees as one refresh.
    // The stopped listener must see nothing.
    ASSERT_EQ(host_->New(FALSE), S_OK);
    EXPECT_TRUE(first->types.empty());
    EXPECT_EQ(second->Count(eventRefresh), 1u);
}

// A listener registered for the active character is not tied to one root. When the character
// changes, the host moves the registration to the new root and sends one refresh with that root as
// its source.
TEST_F(Frame, ActiveCharacterRecordsMoveWithOneRefresh)
{
    ComPtr<kinovane::testing::CEventRecorder> listener;
    listener.Attach(new kinovane::testing::CEventRecorder());
    ULONG cookie = 0;
    ComPtr<IUserClassRoot> oldRoot = CurrentRoot();
    ASSERT_EQ(host_->Listen(esActiveChar, listener.Get(), eventRefresh | eventConstructor, ULONG(-1), ltInstance,
                            nullptr, nullptr, &cookie),
              S_OK);
    // Connected at once to the character that is active, with one refresh.
    ASSERT_EQ(listener->types, std::vector<DWORD>{eventRefresh});
    ComPtr<IUserObject> oldTop;
    // The recorder stores sources as IUserObject pointers, so the root is asked for that same
    // interface before the addresses are compared.
    ASSERT_EQ(oldRoot.As(&oldTop), S_OK);
    EXPECT_EQ(listener->sources[0], oldTop.Get());

    ASSERT_EQ(host_->New(FALSE), S_OK);
    ComPtr<IUserObject> newTop;
    ASSERT_EQ(CurrentRoot().As(&newTop), S_OK);
    // Two events in all: the refresh on connecting and the refresh on moving. Constructor events
    // were asked for too, yet those from building the new character do not arrive.
    ASSERT_EQ(listener->types.size(), 2u);
    EXPECT_EQ(listener->types[1], DWORD(eventRefresh));
    EXPECT_EQ(listener->sources[1], newTop.Get());

    // The new character's events reach the record as they reach a listener of the root itself.
    ComPtr<kinovane::testing::CEventRecorder> direct;
    // A second listener on the root itself serves as the yardstick, because the number of
    // constructor events a new mesh causes is not fixed here. The test asks only for at least one
    // and for equal counts.
    direct.Attach(new kinovane::testing::CEventRecorder());
    DWORD directCookie = 0;
    ASSERT_EQ(newTop->Listen(direct.Get(), eventConstructor, DWORD(-1), ltInstance, nullptr, &directCookie), S_OK);
    listener->types.clear();
    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    ComPtr<IMesh> mesh;
    BSTR name = SysAllocString(L"Body");
    EXPECT_EQ(model->CreateMesh(name, mesh.put()), S_OK);
    SysFreeString(name);
    EXPECT_GE(direct->Count(eventConstructor), 1u);
    EXPECT_EQ(listener->Count(eventConstructor), direct->Count(eventConstructor));
    // This cookie came from the root and not from the host, so it is the root that has to end the
    // listening.
    newTop->StopListening(directCookie);
}

// Replacing the character has a fixed order: the old root is deactivated and destroyed before the
// new one is created and activated. Listeners thus never see two characters announced as active
// together.
TEST_F(Frame, NewCharacterAnnouncesTheChangeInOrder)
{
    // Holding the old root keeps its address in use, so the new root cannot land on it and make
    // the comparison below meaningless.
    ComPtr<IUserClassRoot> oldRoot = CurrentRoot();
    recorder_->codes.clear();
    recorder_->roots.clear();
    ASSERT_EQ(host_->New(FALSE), S_OK);
    ComPtr<IUserClassRoot> newRoot = CurrentRoot();
    ASSERT_NE(newRoot.Get(), oldRoot.Get());
    EXPECT_EQ(LifeCodes(*recorder_.Get()),
              (std::vector<ULONG>{rnRootDeactivated, rnRootDestroyed, rnRootCreated, rnRootActivated}));
    std::vector<IUserClassRoot*> roots;
    // The recorder keeps codes and roots side by side, one root per code. Skipping the schema
    // loads by index keeps the pairs together: the first two codes belong to the old root and the
    // last two to the new one.
    for (size_t i = 0; i < recorder_->codes.size(); ++i)
        if (recorder_->codes[i] != rnBeforeLoad && recorder_->codes[i] != rnLoaded)
            roots.push_back(recorder_->roots[i]);
    EXPECT_EQ(roots, (std::vector<IUserClassRoot*>{oldRoot.Get(), oldRoot.Get(), newRoot.Get(), newRoot.Get()}));
    // A new document starts clean, so closing it right away would raise no question.
    EXPECT_EQ(host_->IsDirty(), S_FALSE);
}

// NewCharacter checks what it was given before it lets go of the current character, so a refusal
// costs nothing and announces nothing.
TEST_F(Frame, CharacterThatCannotBeAdoptedKeepsTheOld)
{
    ComPtr<ICharacter> before(frame_->Document().Character());
    const size_t rootsBefore = frame_->RootCount();
    recorder_->codes.clear();
    // An object that is no class root is refused before anything changes.
    class CNotARoot final : public CComObject<IUnknown> {};
    ComPtr<CNotARoot> stranger;
    stranger.Attach(new CNotARoot());
    // The object behind this cast has only the methods of IUnknown. NewCharacter must therefore
    // find out through QueryInterface what it holds before it calls a single method of ICharacter.
    // Its answer for a refusal is 0.
    EXPECT_EQ(frame_->NewCharacter(reinterpret_cast<ICharacter*>(stranger.Get()), true, false), 0);
    EXPECT_EQ(frame_->Document().Character(), before.Get());
    EXPECT_EQ(frame_->RootCount(), rootsBefore);
    EXPECT_TRUE(recorder_->codes.empty());
}

// Three ways to fail, each at a different point: the new root cannot be made, the character
// belongs to another host, or it is already the current one. In each case the old character must
// stay with its path, dirty flag and title.
TEST_F(Frame, CharacterThatCannotBeMadeOrTakenKeepsTheOld)
{
    ComPtr<shell::CMainFrame> other;
    shell::CMainFrame* created = nullptr;
    ASSERT_EQ(shell::CMainFrame::Create(&created), S_OK);
    other.Attach(created);
    ComPtr<ICharacter> foreign;
    ASSERT_EQ(other->CreateCharacter(nullptr, nullptr, L"character", foreign.put()), S_OK);
    // A path and a dirty flag are set first so that losing either would be noticed; an untitled,
    // clean document would look the same after a reset.
    ASSERT_EQ(host_->SetCurrentPath(L"C:\\chars\\kept.ugh"), S_OK);
    host_->SetDirty(TRUE);
    struct Case {
        const char* what;
        // Each entry returns 0 for failure, in the manner of NewCharacter, so the loop can treat
        // the calls alike.
        std::function<int()> replace;
    };
    const Case cases[] = {
        {"no memory for the new character",
         [&] {
             // The maker is swapped for the length of one call and put back before the result is
             // looked at. If it stayed in place, the later cases and the New at the end could make
             // no roots.
             const shell::RootRecordMaker previous =
                 shell::SetRootRecordMaker([](shell::RootKind) -> CUserClassRoot* { return nullptr; });
             const int result = SUCCEEDED(host_->New(FALSE)) ? 1 : 0;
             shell::SetRootRecordMaker(previous);
             return result;
         }},
        {"a character of another host", [&] { return frame_->NewCharacter(foreign.Get(), true, false); }},
        {"the current character itself",
         [&] { return frame_->NewCharacter(frame_->Document().Character(), true, false); }},
    };
    for (const Case& c : cases) {
        ComPtr<ICharacter> before(frame_->Document().Character());
        const size_t rootsBefore = frame_->RootCount();
        recorder_->codes.clear();
        EXPECT_EQ(c.replace(), 0) << c.what;
        EXPECT_EQ(frame_->Document().Character(), before.Get()) << c.what;
        EXPECT_EQ(frame_->RootCount(), rootsBefore) << c.what;
        EXPECT_TRUE(recorder_->codes.empty()) << c.what;
        EXPECT_EQ(host_->IsDirty(), S_OK) << c.what;
        EXPECT_EQ(Title(window_), L"Kinovane - C:\\chars\\kept.ugh") << c.what;
        ComPtr<IModel> model;
        // Asking for the model shows that the old character still works, beyond merely being the
        // same pointer.
        EXPECT_EQ(host_->GetModel(model.put()), S_OK) << "the old character still answers";
    }
    // The host makes characters again once memory is back.
    EXPECT_EQ(host_->New(FALSE), S_OK);
    // The foreign character was made by the other frame, so that frame has to destroy it.
    EXPECT_EQ(other->DestroyCharacter(foreign.Get()), S_OK);
}

// Extension folders must stay below the program folder. Relative climbs, mixed separators, drive
// paths, network paths and names made of dots with a trailing space are refused before any root is
// made. In "mine/../../up", for instance, one step down is followed by two steps up.
TEST_F(Frame, RootsWhoseSchemaFoldersLeaveTheProgramFolderAreRefused)
{
    const size_t rootsBefore = frame_->RootCount();
    recorder_->codes.clear();
    for (const wchar_t* extensions :
         {L"../outside", L"mine/../../up", L"C:\\schemas", L"schema/ui/..\\..", L"\\\\server\\share", L"mine/... "}) {
        // A new capture for each round, so a count of 1 means that this very call logged its
        // refusal once.
        CLogCapture log;
        ComPtr<IUserClassRoot> root;
        EXPECT_EQ(host_->CreateRoot(nullptr, nullptr, extensions, root.put()), E_INVALIDARG)
            << static_cast<const void*>(extensions);
        EXPECT_FALSE(root);
        EXPECT_EQ(log.Count(L"outside the program folder"), 1u);
    }
    ComPtr<ICharacter> character;
    // Even a path that only steps back over its own first folder is refused. The single dot in
    // "mine/./more" below is accepted, so not every path with dots is turned away.
    EXPECT_EQ(host_->CreateCharacter(nullptr, nullptr, L"character/..", character.put()), E_INVALIDARG);
    EXPECT_EQ(frame_->RootCount(), rootsBefore);
    EXPECT_TRUE(recorder_->codes.empty());
    ComPtr<IUserClassRoot> inside;
    EXPECT_EQ(host_->CreateRoot(nullptr, nullptr, L"mine/./more", inside.put()), S_OK);
}

namespace {

// The names of the meshes in a character's model.
std::vector<std::wstring> MeshNames(ICharacter* character)
{
    // The list keeps sibling order, and the tests compare it exactly. A character whose model or
    // mesh folder cannot be had gives an empty list, the same as one without meshes.
    std::vector<std::wstring> names;
    ComPtr<IModel> model;
    ComPtr<IUserObject> folder;
    if (FAILED(character->GetModel(model.put())) || FAILED(model->GetMeshes(folder.put())) || !folder)
        return names;
    ComPtr<IUserObject> child;
    // The loop has no step of its own: its body replaces child by the next sibling and ends once
    // there is none.
    for (folder->GetFirstChild(child.put()); child;) {
        names.push_back(NameOf(child.Get()));
        // A fresh pointer in each round stays empty when there is no further sibling, and moving
        // it into child is what ends the walk.
        ComPtr<IUserObject> next;
        child->GetNextSibling(next.put());
        child = std::move(next);
    }
    return names;
}

// An ASSERT in here leaves only this helper, not the test that called it. The mesh pointer is
// dropped on return, and the model goes on holding the mesh.
void AddMesh(ICharacter* character, const wchar_t* name)
{
    ComPtr<IModel> model;
    ASSERT_EQ(character->GetModel(model.put()), S_OK);
    ComPtr<IMesh> mesh;
    BSTR text = SysAllocString(name);
    ASSERT_EQ(model->CreateMesh(text, mesh.put()), S_OK);
    SysFreeString(text);
}

} // namespace

// Merging without flags works on a copy: the source keeps its meshes, and the copy's root is gone
// by the time the call returns. Meshes are matched by name, so Mesh and Body joined by Mesh and
// Arm give Mesh, Body and Arm.
TEST_F(Frame, MergeCopiesTheSourceIntoTheCurrentCharacterAsOneStep)
{
    ComPtr<ICharacter> source;
    ASSERT_EQ(host_->CreateCharacter(L"Donor", nullptr, L"character", source.put()), S_OK);
    AddMesh(source.Get(), L"Arm");
    AddMesh(frame_->Document().Character(), L"Body");
    // Counted after the source was created, so an unchanged count means that the temporary copy
    // was removed while the source stayed.
    const size_t rootsBefore = frame_->RootCount();

    EXPECT_EQ(host_->MergeCharacter(source.Get(), 0), S_OK);
    // Every new character has its default mesh "Mesh": the two meet in one.
    EXPECT_EQ(MeshNames(frame_->Document().Character()), (std::vector<std::wstring>{L"Mesh", L"Body", L"Arm"}));
    EXPECT_EQ(MeshNames(source.Get()), (std::vector<std::wstring>{L"Mesh", L"Arm"})) << "a copy was merged";
    EXPECT_EQ(frame_->RootCount(), rootsBefore) << "the copy is gone again";
    EXPECT_EQ(host_->IsDirty(), S_OK);

    // The merge is one step of the history.
    ASSERT_EQ(host_->Undo(1), S_OK);
    EXPECT_EQ(MeshNames(frame_->Document().Character()), (std::vector<std::wstring>{L"Mesh", L"Body"}));

    // Asked to choose first, a cancelled choice merges nothing and still answers S_OK.
    std::vector<ULONG> asked;
    // The chooser captures a local list by reference, so the previous one is put back right after
    // the call. It returns false to cancel and receives the flags just as the caller passed them,
    // here 1 | 4.
    const shell::MergeChooser previous = shell::SetMergeChooser([&](HWND, ICharacter*, ULONG flags) {
        asked.push_back(flags);
        return false;
    });
    EXPECT_EQ(host_->MergeCharacter(source.Get(), 1 | 4), S_OK);
    shell::SetMergeChooser(previous);
    EXPECT_EQ(asked, std::vector<ULONG>{1 | 4});
    EXPECT_EQ(MeshNames(frame_->Document().Character()), (std::vector<std::wstring>{L"Mesh", L"Body"}));

    // Handed over (flag 2), the source itself is merged.
    EXPECT_EQ(host_->MergeCharacter(source.Get(), 2), S_OK);
    // Arm shows up once, because the undo removed the first merge and the cancelled one added
    // nothing.
    EXPECT_EQ(MeshNames(frame_->Document().Character()), (std::vector<std::wstring>{L"Mesh", L"Body", L"Arm"}));
}

// A duplicate carries over the meshes and the base directory but is an object of its own: a mesh
// added to it does not reach the original. It counts as one of the host's characters, so
// DestroyCharacter accepts it.
TEST_F(Frame, DuplicateIsACharacterOfTheHostWithTheSameTree)
{
    AddMesh(frame_->Document().Character(), L"Body");
    BSTR folder = SysAllocString(L"C:\\chars\\");
    ASSERT_EQ(frame_->Document().Character()->put_BaseDirectory(folder), S_OK);
    SysFreeString(folder);
    ComPtr<ICharacter> copy;
    ASSERT_EQ(host_->DuplicateCharacter(frame_->Document().Character(), copy.put()), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), frame_->Document().Character());
    EXPECT_EQ(MeshNames(copy.Get()), (std::vector<std::wstring>{L"Mesh", L"Body"}));
    BSTR copied = nullptr;
    ASSERT_EQ(copy->get_BaseDirectory(&copied), S_OK);
    EXPECT_STREQ(copied, L"C:\\chars\\");
    SysFreeString(copied);
    // Changing the copy leaves the original alone; the host destroys it like its own.
    AddMesh(copy.Get(), L"Tail");
    EXPECT_EQ(MeshNames(frame_->Document().Character()), (std::vector<std::wstring>{L"Mesh", L"Body"}));
    EXPECT_EQ(host_->DestroyCharacter(copy.Get()), S_OK);
    // Without a source there is nothing to copy, and the call refuses.
    EXPECT_EQ(host_->DuplicateCharacter(nullptr, copy.put()), E_INVALIDARG);
}

// The error tells the cases apart: E_INVALIDARG for the current character given as its own source,
// E_FAIL when no source or no path is given at all.
TEST_F(Frame, MergingTheCurrentCharacterIntoItselfIsRefused)
{
    EXPECT_EQ(host_->MergeCharacter(frame_->Document().Character(), 0), E_INVALIDARG);
    EXPECT_EQ(host_->MergeCharacter(nullptr, 0), E_FAIL);
    EXPECT_EQ(host_->MergeFile(nullptr, 0, 0), E_FAIL);
}

// Each call fails on its arguments alone. The table stores results and not calls, so all of them
// have run, in the order listed, by the time the first one is checked.
TEST_F(Frame, BadArgumentsAreRefusedWithNothingChanged)
{
    ComPtr<ICharacter> before(frame_->Document().Character());
    const size_t rootsBefore = frame_->RootCount();
    // A character of another host is none of this frame's.
    ComPtr<shell::CMainFrame> other;
    shell::CMainFrame* created = nullptr;
    ASSERT_EQ(shell::CMainFrame::Create(&created), S_OK);
    other.Attach(created);
    ComPtr<ICharacter> stranger;
    // Another frame in the same process makes a valid character, so the refusals below can only
    // come from whose character it is.
    ASSERT_EQ(other->CreateCharacter(nullptr, nullptr, L"character", stranger.put()), S_OK);
    struct Case {
        const char* call;
        HRESULT result;
        HRESULT expected;
    };
    ComPtr<ITexture> noTexture;
    const Case cases[] = {
        {"LoadCharacter null path", host_->LoadCharacter(nullptr, 0, before.Get(), 0), E_INVALIDARG},
        {"LoadCharacter foreign", host_->LoadCharacter(L"a.ugh", 0, stranger.Get(), 0), E_INVALIDARG},
        {"SaveCharacter foreign", host_->SaveCharacter(L"a.ugh", 0, stranger.Get()), E_INVALIDARG},
        {"DestroyCharacter foreign", host_->DestroyCharacter(stranger.Get()), E_INVALIDARG},
        {"LoadTexture null", host_->LoadTexture(L"a.bmp", 0, nullptr, BGRA_8888), E_INVALIDARG},
        {"SaveTexture null path", host_->SaveTexture(nullptr, 0, nullptr, BGRA_8888), E_INVALIDARG},
        {"ScriptError null", host_->ScriptError(nullptr, L"t", L"m"), E_INVALIDARG},
        {"DuplicateAnimation null", host_->DuplicateAnimation(L"x", nullptr, nullptr), E_POINTER},
        {"filter list null", host_->GetImportFilterList(nullptr), E_INVALIDARG},
        {"SetSelection foreign", host_->SetSelection(nullptr, 0), E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    // Checked once after the whole table, so a change made by one of the calls shows up here but
    // does not name the call.
    EXPECT_EQ(frame_->Document().Character(), before.Get());
    EXPECT_EQ(frame_->RootCount(), rootsBefore);
    EXPECT_EQ(other->DestroyCharacter(stranger.Get()), S_OK);
}

// Another character of this host and the roots the frame works on: objects
// of the other character are not taken as the current one's, the roots in use
// are not destroyed under the frame, and wrong counts and missing arguments are
// refused; each refusal leaves the selection, the document and the roots as
// they were, and the program goes on working.
TEST_F(Frame, ObjectsOfAnotherCharacterAndRootsInUseAreRefused)
{
    const ComPtr<ICharacter> current(frame_->Document().Character());
    ASSERT_TRUE(current);
    // Both characters are filled by the same helper. What separates their objects is the character
    // they belong to, and that is what the refusals must go by.
    const FilledCharacter mine = Fill(current.Get());
    ComPtr<ICharacter> otherCharacter;
    ASSERT_EQ(host_->CreateCharacter(nullptr, nullptr, L"character", otherCharacter.put()), S_OK);
    const FilledCharacter theirs = Fill(otherCharacter.Get());
    ComPtr<IMesh> theirMesh;
    ASSERT_EQ(otherCharacter->GetDefaultMesh(theirMesh.put()), S_OK);
    // This root is made and destroyed at once, but the pointer is kept. That gives a live object
    // that the host no longer counts as a root, for the FireRootEvent case below.
    ComPtr<IUserClassRoot> passing;
    ASSERT_EQ(host_->CreateRoot(L"Passing", nullptr, nullptr, passing.put()), S_OK);
    ASSERT_EQ(host_->DestroyRoot(passing.Get()), S_OK);

    ASSERT_EQ(host_->SetSelBone(mine.spine.Get(), 0), S_OK);
    ASSERT_EQ(host_->SetSelAnimation(mine.walk.Get(), 0), S_OK);
    // Choosing the head in the pane replaces the spine as the selected bone, while the selected
    // animation stays. The checks in the loop therefore expect the head both as bone and as
    // selection, and the walk as animation.
    ASSERT_EQ(ChooseInPane(mine.head.Get()), S_OK);
    // Filling and selecting may leave the document changed, so the flag is cleared here to let the
    // loop notice a refused call that sets it.
    ASSERT_EQ(host_->SetDirty(FALSE), S_OK);
    ComPtr<IUserObject> userInterfaceTop;
    ASSERT_EQ(host_->GetUserInterface(userInterfaceTop.put()), S_OK);
    ComPtr<IUserClassRoot> userInterface;
    ASSERT_EQ(userInterfaceTop.As(&userInterface), S_OK);
    ComPtr<IUserClassRoot> currentRoot = CurrentRoot();
    ComPtr<IQdCollectionEvents> controls;
    ASSERT_EQ(host_->QueryInterface(__uuidof(IQdCollectionEvents), controls.put_void()), S_OK);
    ComPtr<ITreeEventSink> trees;
    ASSERT_EQ(host_->QueryInterface(__uuidof(ITreeEventSink), trees.put_void()), S_OK);
    ComPtr<IRootEventHost> events;
    ASSERT_EQ(host_->QueryInterface(__uuidof(IRootEventHost), events.put_void()), S_OK);

    const size_t rootsBefore = frame_->RootCount();
    recorder_->codes.clear();
    ComPtr<kinovane::testing::CEventRecorder> listener;
    listener.Attach(new kinovane::testing::CEventRecorder());
    ComPtr<IAnimation> duplicate;
    struct Case {
        const char* call;
        // The calls are stored as functions and run one at a time in the loop, so each can be
        // followed by a full check of the state and a failure names its cause.
        std::function<HRESULT()> run;
        HRESULT expected;
    };
    const Case cases[] = {
        {"DestroyCharacter of the current character", [&] { return host_->DestroyCharacter(current.Get()); },
         E_INVALIDARG},
        {"DestroyRoot of the current character", [&] { return host_->DestroyRoot(currentRoot.Get()); }, E_INVALIDARG},
        {"DestroyRoot of the user interface", [&] { return host_->DestroyRoot(userInterface.Get()); }, E_INVALIDARG},
        {"Listen without a cookie",
         [&] {
             return host_->Listen(esActiveChar, listener.Get(), eventRefresh, ULONG(-1), ltInstance, nullptr, nullptr,
                                  nullptr);
         },
         E_POINTER},
        {"SetSelBone of another character", [&] { return host_->SetSelBone(theirs.hips.Get(), 0); }, E_INVALIDARG},
        {"SetSelMesh of another character", [&] { return host_->SetSelMesh(theirMesh.Get(), 0); }, E_INVALIDARG},
        {"SetSelAnimation of another character", [&] { return host_->SetSelAnimation(theirs.wave.Get(), 0); },
         E_INVALIDARG},
        {"ItemSelected of another character", [&] { return ChooseInPane(theirs.spine.Get()); }, E_INVALIDARG},
        {"DuplicateAnimation of another character",
         [&] { return host_->DuplicateAnimation(L"Copy", theirs.walk.Get(), duplicate.put()); }, E_INVALIDARG},
        {"OnActivateObject of another character", [&] { return trees->OnActivateObject(theirs.skinMap.Get()); },
         E_INVALIDARG},
        {"FireRootEvent of a root gone", [&] { return events->FireRootEvent(rnLoaded, L"Loaded", passing.Get()); },
         E_INVALIDARG},
        {"FireRootEvent of no root", [&] { return events->FireRootEvent(rnLoaded, L"Loaded", nullptr); }, E_INVALIDARG},
        {"Undo(-1)", [&] { return host_->Undo(-1); }, E_INVALIDARG},
        {"Redo(-1)", [&] { return host_->Redo(-1); }, E_INVALIDARG},
        {"EndUndoGroup without a group", [&] { return host_->EndUndoGroup(TRUE); }, S_FALSE},
        {"ItemChanged of no item", [&] { return controls->ItemChanged(nullptr, 0, L"Name", nullptr, 0); },
         E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.call;
        // New pointers in each round, so a getter that fails leaves an empty pointer and cannot
        // pass with the object from the round before.
        ComPtr<IBone> bone;
        ComPtr<IAnimation> animation;
        ComPtr<IUserObject> selection;
        host_->GetSelBone(bone.put());
        host_->GetSelAnimation(animation.put());
        host_->GetSelection(selection.put());
        EXPECT_TRUE(SameComObject(bone.Get(), mine.head.Get())) << c.call;
        EXPECT_TRUE(SameComObject(animation.Get(), mine.walk.Get())) << c.call;
        EXPECT_TRUE(SameComObject(selection.Get(), mine.head.Get())) << c.call;
        EXPECT_EQ(host_->IsDirty(), S_FALSE) << c.call;
        EXPECT_EQ(frame_->Document().Character(), current.Get()) << c.call;
        EXPECT_EQ(frame_->RootCount(), rootsBefore) << c.call;
        // Schema loads are left out of the comparison; the rule is that no refused call makes,
        // destroys, activates or deactivates a root.
        EXPECT_EQ(LifeCodes(*recorder_.Get()), std::vector<ULONG>{}) << c.call;
        EXPECT_FALSE(duplicate.Get()) << c.call;
    }
    ComPtr<IUserObject> animations;
    ASSERT_EQ(current->GetAnimations(animations.put()), S_OK);
    // The name asked for in the refused DuplicateAnimation must not turn up among the animations.
    // The call could have failed only after adding the copy, and then the empty output pointer
    // alone would not show it.
    ComPtr<IUserObject> copy;
    EXPECT_NE(animations->GetChildByName(L"Copy", copy.put()), S_OK) << "nothing was copied";

    // The program goes on: its user interface still exports, and a new
    // document replaces the character as usual.
    BSTR exporters = nullptr;
    ASSERT_EQ(host_->GetExportFilterList(&exporters), S_OK);
    EXPECT_NE(SysStringLen(exporters), 0u);
    SysFreeString(exporters);
    // Lets messages still waiting in the queue be handled before the document changes, so that
    // late effects of the calls above come out while the old character is current.
    PumpMessages();
    ASSERT_EQ(host_->New(FALSE), S_OK);
    EXPECT_NE(frame_->Document().Character(), current.Get());
    // New replaces only the current character. The other one is still the host's and can be
    // destroyed in the usual way.
    EXPECT_EQ(host_->DestroyCharacter(otherCharacter.Get()), S_OK);
}

// Bit 1 of the flags asks for a refresh event and works on its own or together with 2, so flags 3
// also give one refresh. A null mesh stands for all meshes of the model, and flags without bit 1
// fire no refresh yet still succeed.
TEST_F(Frame, UpdateMeshFiresChangesAsItsFlagsAsk)
{
    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    ComPtr<IMesh> first, second;
    BSTR name = SysAllocString(L"Body");
    ASSERT_EQ(model->CreateMesh(name, first.put()), S_OK);
    ASSERT_EQ(model->CreateMesh(name, second.put()), S_OK);
    SysFreeString(name);
    ComPtr<kinovane::testing::CEventRecorder> listener;
    listener.Attach(new kinovane::testing::CEventRecorder());
    ULONG cookie = 0;
    ASSERT_EQ(
        host_->Listen(esActiveChar, listener.Get(), eventRefresh, ULONG(-1), ltInstance, nullptr, nullptr, &cookie),
        S_OK);
    // The model holds more than the two meshes made here, so the number of refreshes expected for
    // a null mesh is read from it and not written down.
    LONG meshes = 0;
    ASSERT_EQ(model->get_MeshCount(&meshes), S_OK);
    ASSERT_GE(meshes, 2);
    struct Case {
        IMesh* mesh;
        ULONG flags;
        size_t refreshes;
    };
    const Case cases[] = {
        {first.Get(), 0, 0}, {first.Get(), 1, 1},          {first.Get(), 2, 0},
        {first.Get(), 3, 1}, {nullptr, 1, size_t(meshes)}, {nullptr, 0x40, 0},
    };
    for (const Case& c : cases) {
        // Emptied before each call, as the listener already got a refresh on connecting and more
        // from the earlier rounds.
        listener->types.clear();
        EXPECT_EQ(host_->UpdateMesh(c.mesh, c.flags), S_OK);
        EXPECT_EQ(listener->Count(eventRefresh), c.refreshes) << "flags " << c.flags;
    }
}

TEST_F(Frame, PropertiesPaneHoldsTheBrowserListingInSourceOrder)
{
    const ComPtr<IQdPropertyBrowser> browser = frame_->PropertyBrowser();
    ASSERT_TRUE(browser) << "Properties.dll beside the test program";
    // Starting at -1 makes sure that the 0 below was written by the browser and is not a leftover.
    SHORT sorting = -1;
    ASSERT_EQ(browser->get_SortProperties(&sorting), S_OK);
    EXPECT_EQ(sorting, 0);
    ASSERT_EQ(browser->get_SortCategories(&sorting), S_OK);
    EXPECT_EQ(sorting, 0);
    // IsChild accepts a window at any depth, so the browser may sit inside a pane and need not be
    // a direct child of the frame.
    EXPECT_TRUE(IsChild(window_, frame_->PropertiesWindow()));
}

// The answer is four numbers: left and top in screen coordinates, then width and height. Window
// names are matched without regard to case, and a name without a window gives four zeros, still
// typed as VT_I4.
TEST_F(Frame, GetUiRectAnswersNamedWindowsOrZeros)
{
    ASSERT_NE(frame_->ViewWindow(), nullptr);
    ASSERT_NE(frame_->PropertiesWindow(), nullptr) << "Properties.dll beside the test program";
    struct Case {
        const wchar_t* name;
        HWND window;
    };
    const Case cases[] = {
        {L"TOOLBAR", frame_->ToolBar()},
        {L"status", frame_->StatusBar()},
        {L"Output", frame_->OutputWindow()},
        {L"CharacterView", frame_->ViewWindow()},
        {L"animationView", frame_->AnimationBarWindow()},
        {L"properties", frame_->PropertiesWindow()},
        {L"selprop", nullptr},
        {L"nothing", nullptr},
    };
    for (const Case& c : cases) {
        VARIANT parameter;
        parameter.vt = VT_BSTR;
        parameter.bstrVal = SysAllocString(c.name);
        VARIANT results[4];
        // The results start as VT_EMPTY, so the VT_I4 found later must have been put there by the
        // call.
        for (VARIANT& result : results)
            VariantInit(&result);
        tagVornEvent event{};
        event.size = sizeof(event);
        event.type = eventMethodCall;
        event.method.Name = L"GetUiRect";
        event.method.numParams = 1;
        event.method.paramValues = &parameter;
        event.method.numRetVals = 4;
        event.method.returnValues = results;
        EXPECT_EQ(frame_->onEvent(&event), S_OK);
        // Stays all zero when the case has no window, which is just the answer expected then.
        RECT expected{};
        if (c.window)
            GetWindowRect(c.window, &expected);
        const LONG values[] = {expected.left, expected.top, expected.right - expected.left,
                               expected.bottom - expected.top};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(results[i].vt, VT_I4) << static_cast<const void*>(c.name);
            EXPECT_EQ(results[i].lVal, values[i]);
        }
        // Without this, a window of no width would be answered with zeros much like an unknown
        // name, and the comparison would prove little.
        if (c.window) {
            EXPECT_GT(values[2], 0);
        }
        // The variant owns the string made for the name, and clearing it frees that string.
        VariantClear(&parameter);
    }
    // A malformed call leaves its results untouched.
    VARIANT results[3];
    for (VARIANT& result : results)
        VariantInit(&result);
    VARIANT parameter;
    parameter.vt = VT_BSTR;
    parameter.bstrVal = SysAllocString(L"status");
    tagVornEvent event{};
    event.type = eventMethodCall;
    event.method.Name = L"getuirect";
    event.method.numParams = 1;
    event.method.paramValues = &parameter;
    event.method.numRetVals = 3;
    // Only three slots are offered for the four numbers. The event is still answered with S_OK,
    // and the slots stay VT_EMPTY, so a caller must look at the types to see whether it got an
    // answer.
    event.method.returnValues = results;
    EXPECT_EQ(frame_->onEvent(&event), S_OK);
    EXPECT_EQ(results[0].vt, VT_EMPTY);
    VariantClear(&parameter);
}

// ---- Save prompts ----

namespace {

// Dirty textures in the current character.
void DirtyTextures(IEditCharacter* host, int count)
{
    // The textures are named Skin0, Skin1 and so on in the order of creation, which a later test
    // relies on. Each is marked dirty by itself, apart from the dirty flag of the character.
    ComPtr<IModel> model;
    ASSERT_EQ(host->GetModel(model.put()), S_OK);
    for (int i = 0; i < count; ++i) {
        ComPtr<ITexture> texture;
        BSTR name = SysAllocString((L"Skin" + std::to_wstring(i)).c_str());
        ASSERT_EQ(model->CreateTexture(name, nullptr, 0, texture.put()), S_OK);
        SysFreeString(name);
        ASSERT_EQ(texture->SetDirty(TRUE), S_OK);
    }
}

const std::wstring kTexturePrompt = L"Save changes to texture images?";
// This text holds only while the document has no path. The comparison is exact, including the
// space before the question mark.
const std::wstring kCharacterPrompt = L"Save changes to Untitled ?";

} // namespace

TEST_F(Frame, CleanDocumentClosesWithoutAQuestion)
{
    // Holding the root keeps its address valid after the close, so it can still be compared with
    // the recorded one.
    ComPtr<IUserClassRoot> root = CurrentRoot();
    recorder_->codes.clear();
    EXPECT_TRUE(Close());
    EXPECT_TRUE(prompts_.empty());
    // The character goes first, then the other roots.
    ASSERT_FALSE(recorder_->codes.empty());
    // Closing starts straight with the destruction of the character's root, without the
    // deactivation that New announces first.
    EXPECT_EQ(recorder_->codes.front(), ULONG(rnRootDestroyed));
    EXPECT_EQ(recorder_->roots.front(), root.Get());
    EXPECT_EQ(frame_->RootCount(), 0u);
}

// The textures are asked about first, in one question however many are dirty, and the character
// after that. Cancelling either question stops the close: with two textures and the answers No and
// Cancel, both prompts appear and the window stays.
TEST_F(Frame, CancelledPromptsKeepWindowCharacterAndRoots)
{
    struct Case {
        int textures;
        bool dirtyCharacter;
        // One answer for each prompt, in the order of the prompts. A case that is cancelled at the
        // textures has just one, since the character is not asked about any more.
        std::deque<int> answers;
        std::vector<std::wstring> expectedPrompts;
        bool closes;
    };
    const Case cases[] = {
        {0, true, {IDCANCEL}, {kCharacterPrompt}, false},
        {1, true, {IDCANCEL}, {kTexturePrompt}, false},
        {1, false, {IDNO}, {kTexturePrompt}, true},
        {2, true, {IDNO, IDCANCEL}, {kTexturePrompt, kCharacterPrompt}, false},
        {1, true, {IDNO, IDNO}, {kTexturePrompt, kCharacterPrompt}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textures);
        // Each round ends with a TearDown, so from the second round on a new frame is needed,
        // while the first round uses the one the fixture made. After the last round the framework
        // calls TearDown once more, so it has to bear a second call.
        if (!IsWindow(window_))
            SetUp();
        DirtyTextures(host_.Get(), c.textures);
        // Set after the textures are made, so that the flag is what the case asks for, whatever
        // adding textures did to it.
        host_->SetDirty(c.dirtyCharacter);
        ComPtr<ICharacter> before(frame_->Document().Character());
        const size_t rootsBefore = frame_->RootCount();
        prompts_.clear();
        answers_ = c.answers;
        EXPECT_EQ(Close(), c.closes);
        EXPECT_EQ(prompts_, c.expectedPrompts);
        if (!c.closes) {
            EXPECT_EQ(frame_->Document().Character(), before.Get());
            EXPECT_EQ(frame_->RootCount(), rootsBefore);
            // A cancelled close must not count as saved: the dirty flag keeps the value it had
            // before.
            EXPECT_EQ(host_->IsDirty(), c.dirtyCharacter ? S_OK : S_FALSE);
        }
        TearDown();
    }
}

// Answering Yes and then cancelling each file dialog still offers both textures; the first cancel
// does not cut the round short. Only afterwards is the close given up, before the character is
// asked about.
TEST_F(Frame, CancelledTextureSaveCancelsTheCloseAfterEveryTexture)
{
    DirtyTextures(host_.Get(), 2);
    std::vector<std::string> offered;
    shell::SetTextureSaveBrowser([&](shell::TextureSaveRequest& request) {
        offered.push_back(request.name);
        return FALSE;
    });
    answers_ = {IDYES};
    EXPECT_FALSE(Close());
    shell::SetTextureSaveBrowser(nullptr);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{kTexturePrompt});
    EXPECT_EQ(offered, (std::vector<std::string>{"Skin0", "Skin1"}));
    EXPECT_TRUE(IsWindow(window_));
}

// New with TRUE asks before it drops a changed document, where FALSE replaces it without asking.
// Cancel gives E_FAIL and leaves the document dirty, and No discards the changes and goes on.
TEST_F(Frame, CancelledNewKeepsTheCharacter)
{
    ComPtr<ICharacter> before(frame_->Document().Character());
    host_->SetDirty(TRUE);
    answers_ = {IDCANCEL};
    EXPECT_EQ(host_->New(TRUE), E_FAIL);
    EXPECT_EQ(frame_->Document().Character(), before.Get());
    EXPECT_EQ(host_->IsDirty(), S_OK);
    answers_ = {IDNO};
    EXPECT_EQ(host_->New(TRUE), S_OK);
    EXPECT_NE(frame_->Document().Character(), before.Get());
}

// Window positions come in screen coordinates while the bitmap starts at the frame's corner, so
// each pixel is read at its position minus the left and top of rect. The checks look for contrast
// and not for exact pictures.
TEST_F(Frame, ScreenshotOfTheMainWindow)
{
    RECT rect;
    const auto captured = CaptureFrame(rect);
    CMemoryBitmap& bitmap = *captured;
    EXPECT_TRUE(bitmap.SavePng(BuildFolderFile(L"kinovane-main-window_.png")));
    // The panes are laid out: the Output window has a size inside the frame.
    RECT output;
    GetWindowRect(frame_->OutputWindow(), &output);
    // Loose lower limits: they catch a pane that was squeezed to nothing without tying the test to
    // one layout.
    EXPECT_GT(output.right - output.left, 100);
    EXPECT_GT(output.bottom - output.top, 20);
    EXPECT_TRUE(IsWindowVisible(frame_->OutputWindow()));
    // Its pane's header runs along the top, above the window, with the
    // caption "Output" at its left: dark strokes in the band above the window.
    LONG headerSize = 0;
    ASSERT_EQ(frame_->Splitter()->get_DefaultHeaderSize(&headerSize), S_OK);
    // With a header of at least 11, the caption strip below keeps at least 7 rows after the
    // margins of 2 at top and bottom are taken off.
    ASSERT_GT(headerSize, 10);
    // Darkness is judged by the green value alone, with anything under 96 counted. Right and
    // bottom are exclusive, as usual for a RECT.
    auto darkIn = [&](const RECT& area) {
        int dark = 0;
        for (LONG y = area.top; y < area.bottom; ++y)
            for (LONG x = area.left; x < area.right; ++x)
                dark += GetGValue(bitmap.Pixel(x - rect.left, y - rect.top)) < 96;
        return dark;
    };
    const RECT caption{output.left + 2, output.top - headerSize + 2, output.left + 48, output.top - 2};
    EXPECT_GT(darkIn(caption), 20) << "the caption above the Output window";
    // The same columns just inside the window serve as the counterpart: the strokes found above
    // belong to the header and do not run on into the output.
    const RECT besideCaption{output.left + 2, output.top + 4, output.left + 48, output.top + 16};
    EXPECT_EQ(darkIn(besideCaption), 0) << "nothing dark inside the empty Output window";
    // The window's sunken edge sets it apart from the pane around it.
    const COLORREF face = bitmap.Pixel(output.left - rect.left + 20, output.top - rect.top + 10);
    // The outermost column must differ from the colour 20 pixels further in on the same row, which
    // is how a drawn edge shows.
    EXPECT_NE(bitmap.Pixel(output.left - rect.left, output.top - rect.top + 10), face);
    // The status bar along the bottom shows the frame's face colour, not black.
    RECT status;
    GetWindowRect(frame_->StatusBar(), &status);
    EXPECT_NE(bitmap.Pixel(status.left - rect.left + 40, status.top - rect.top + 10), RGB(0, 0, 0));
    // Every button of the tool bar shows its picture: pixels that stand out
    // from the plain button face.
    const int buttons = int(SendMessageW(frame_->ToolBar(), TB_BUTTONCOUNT, 0, 0));
    // Without this, a tool bar that lost its buttons would pass, as the loop would have nothing to
    // look at.
    ASSERT_GT(buttons, 0);
    for (int index = 0; index < buttons; ++index) {
        TBBUTTON button{};
        ASSERT_TRUE(SendMessageW(frame_->ToolBar(), TB_GETBUTTON, index, LPARAM(&button)));
        // Separators carry no picture and would fail the count below.
        if (button.fsStyle & BTNS_SEP)
            continue;
        RECT item{0, 0, 0, 0};
        ASSERT_TRUE(SendMessageW(frame_->ToolBar(), TB_GETITEMRECT, index, LPARAM(&item)));
        // The button's rectangle comes in the tool bar's own coordinates. A null target maps it to
        // the screen, and the RECT is treated as two points.
        MapWindowPoints(frame_->ToolBar(), nullptr, reinterpret_cast<POINT*>(&item), 2);
        // Keeps the pixel reads below within the captured width of the frame.
        ASSERT_GE(item.left, rect.left);
        ASSERT_LE(item.right, rect.right);
        // The face colour is taken one pixel in from the button's corner, and the search starts
        // two pixels in, so the sample lies outside the area that is searched.
        const COLORREF face = bitmap.Pixel(item.left + 1 - rect.left, item.top + 1 - rect.top);
        int drawn = 0;
        for (LONG y = item.top + 2; y < item.bottom - 2; ++y)
            for (LONG x = item.left + 2; x < item.right - 2; ++x) {
                const COLORREF pixel = bitmap.Pixel(x - rect.left, y - rect.top);
                // A pixel counts when its most different colour channel is more than 40 away from
                // the face. Against a face of 240, 240, 240, a pixel of 240, 190, 240 differs by
                // 50 and counts, though two channels agree.
                drawn += std::max({std::abs(GetRValue(pixel) - GetRValue(face)),
                                   std::abs(GetGValue(pixel) - GetGValue(face)),
                                   std::abs(GetBValue(pixel) - GetBValue(face))}) > 40;
            }
        EXPECT_GT(drawn, 12) << "tool bar button " << index << " shows no picture";
    }
}

// ---- The textures' dialogs ----

TEST_F(Frame, OpenTextureFileStartsOnTheTexturesFileAndRemembersTheFilter)
{
    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    ComPtr<ITexture> texture;
    BSTR name = SysAllocString(L"Skin");
    ASSERT_EQ(model->CreateTexture(name, nullptr, 0, texture.put()), S_OK);
    SysFreeString(name);
    EXPECT_EQ(frame_->OpenTextureFile(nullptr), E_FAIL);

    // A file that exists, named with '/'.
    wchar_t module[MAX_PATH] = {};
    // The file goes beside the test program, and the process number in its name keeps test runs at
    // the same time from touching each other's file.
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring existing = module;
    existing = existing.substr(0, existing.find_last_of(L"\\/") + 1) + L"open-texture-" +
               std::to_wstring(GetCurrentProcessId()) + L".bmp";
    HANDLE file = CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Only the file's existence matters. It was opened without sharing, so it is closed before
    // anything else looks at it.
    CloseHandle(file);
    std::wstring slashed = existing;
    // The texture gets the path with '/', while the dialog is expected to start with the '\\'
    // form, so the conversion is checked along the way.
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');

    struct Answer {
        const char* path; // null: cancelled
        DWORD filter;
    };
    std::vector<std::string> initialPaths;
    std::vector<DWORD> shownFilters;
    std::deque<Answer> answers;
    // Stands in for the system dialog. The file buffer is used both ways: on entry it holds the
    // first name shown, which is noted before the answer is written over it, and the filter index
    // works the same way.
    const FileDialogRunner previous = SetFileDialogRunner([&](OPENFILENAMEA& dialog, bool save) -> BOOL {
        EXPECT_FALSE(save);
        EXPECT_STREQ(dialog.lpstrTitle, "Open Texture File");
        EXPECT_EQ(dialog.hwndOwner, window_);
        initialPaths.push_back(dialog.lpstrFile);
        shownFilters.push_back(dialog.nFilterIndex);
        // One answer is queued just before each call, so a second dialog within one call would
        // find the queue empty.
        const Answer answer = answers.front();
        answers.pop_front();
        if (!answer.path)
            return FALSE;
        strcpy_s(dialog.lpstrFile, dialog.nMaxFile, answer.path);
        dialog.nFilterIndex = answer.filter;
        return TRUE;
    });
    struct Step {
        const wchar_t* texturePath;
        Answer answer;
    };
    // The steps build on each other through the remembered filter: with n filters in the list the
    // dialogs show n, then n again after the cancel, then 2 after the choice in the second step.
    const Step steps[] = {
        {slashed.c_str(), {nullptr, 0}},        // cancelled: the remembered filter stays
        {slashed.c_str(), {"C:\\none.bmp", 2}}, // chosen with the second filter
        {L"C:/missing/skin.bmp", {nullptr, 0}}, // a file that is gone: no first name
    };
    for (const Step& step : steps) {
        BSTR path = SysAllocString(step.texturePath);
        texture->put_path(path);
        SysFreeString(path);
        answers.push_back(step.answer);
        // A cancelled dialog is no error: all three steps answer S_OK.
        EXPECT_EQ(frame_->OpenTextureFile(texture.Get()), S_OK);
    }
    SetFileDialogRunner(previous);
    DeleteFileW(existing.c_str());
    // The dialog works with narrow strings, so the expected name is converted the same way before
    // comparing.
    const std::string existingAnsi = WideToAnsi(existing.c_str());
    EXPECT_EQ(initialPaths, (std::vector<std::string>{existingAnsi, existingAnsi, ""}));
    // The first dialog shows the list's last filter, "All Supported Files";
    // a cancelled one keeps it, the next ones show the one chosen before.
    BSTR list = nullptr;
    ASSERT_EQ(host_->GetTextureImportFilterList(&list), S_OK);
    // The list has zeros between its entries. Building the string with its full length keeps them
    // all, where a plain copy would stop at the first.
    const std::wstring text(list, SysStringLen(list));
    SysFreeString(list);
    // Each filter is a pair of texts, each closed by a zero, so half the zeros is the number of
    // filters; one more zero at the end is lost in the division. The dialog counts filters from 1,
    // so this number is also the index of the last one.
    const DWORD filters = DWORD(std::count(text.begin(), text.end(), L'\0') / 2);
    ASSERT_GT(filters, 0u);
    EXPECT_NE(text.find(L"All Supported Files"), std::wstring::npos);
    EXPECT_EQ(shownFilters, (std::vector<DWORD>{filters, filters, 2}));
}

// The picker offers textures and the layer takes the chosen one. A cancel, or an object that is
// not a texture, leaves the layer as it was and still answers S_OK, so callers cannot tell a
// change from the result alone.
TEST_F(Frame, LayerTextureIsPickedAmongTheTextures)
{
    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    ComPtr<ITexture> first, second;
    BSTR name = SysAllocString(L"First");
    ASSERT_EQ(model->CreateTexture(name, nullptr, 0, first.put()), S_OK);
    SysFreeString(name);
    name = SysAllocString(L"Second");
    ASSERT_EQ(model->CreateTexture(name, nullptr, 0, second.put()), S_OK);
    SysFreeString(name);
    ComPtr<IMaterial> material;
    name = SysAllocString(L"Paint");
    ASSERT_EQ(model->CreateMaterial(name, material.put()), S_OK);
    SysFreeString(name);
    ComPtr<ITextureLayer> layer;
    ASSERT_EQ(material->CreateTextureLayer(0, first.Get(), layer.put()), S_OK);
    EXPECT_EQ(frame_->ChooseLayerTexture(nullptr), E_FAIL);

    std::vector<shell::ObjectPickRequest> asked;
    ComPtr<IDispatch> answer;
    const shell::ObjectPicker previous = shell::SetObjectPicker([&](shell::ObjectPickRequest& request) {
        asked.push_back(request);
        request.chosen = answer;
        return answer != nullptr;
    });
    // Reads the texture from the layer anew each time, so the checks see what the layer holds and
    // not what was passed in.
    auto shown = [&] {
        ComPtr<ITexture> texture;
        layer->get_Texture(texture.put());
        return texture;
    };
    // Cancelled, then a choice that is no texture, then the second texture.
    ComPtr<IDispatch> notATexture;
    ASSERT_EQ(material.As(&notATexture), S_OK);
    for (IDispatch* choice : {static_cast<IDispatch*>(nullptr), notATexture.Get()}) {
        answer = ComPtr<IDispatch>(choice);
        EXPECT_EQ(frame_->ChooseLayerTexture(layer.Get()), S_OK);
        EXPECT_TRUE(SameComObject(shown().Get(), first.Get()));
    }
    ASSERT_EQ(second.As(&answer), S_OK);
    EXPECT_EQ(frame_->ChooseLayerTexture(layer.Get()), S_OK);
    EXPECT_TRUE(SameComObject(shown().Get(), second.Get()));
    shell::SetObjectPicker(previous);

    // One picker for each of the three calls on the layer. The first request is the one looked at,
    // made while the layer still showed its first texture.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_FALSE(asked[0].multiple);
    EXPECT_TRUE(SameComObject(asked[0].root, layer.Get()));
    EXPECT_TRUE(SameComObject(asked[0].current, first.Get()));
    ComPtr<IUserClass> textureClass;
    ComPtr<IUserObject> layerObject;
    ASSERT_EQ(layer.As(&layerObject), S_OK);
    // The filter must be the very class object that the layer finds under this number, so the
    // class is looked up through the layer itself.
    ASSERT_EQ(layerObject->GetClassByID(48, textureClass.put()), S_OK);
    EXPECT_TRUE(SameComObject(asked[0].filter, textureClass.Get()));
}

// A cookie is free for reuse after Unadvise, and the next sink gets it. Whoever keeps a cookie too
// long could therefore end someone else's connection, so it has to be forgotten once it is used
// up.
TEST_F(Frame, RootNotificationPointReusesCookiesAndEnumeratesItsSinks)
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(host_.As(&container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(__uuidof(IRootNotifySink), point.put()), S_OK);
    // The sinks the point names, by cookie.
    const auto connections = [&] {
        std::vector<std::pair<DWORD, IUnknown*>> found;
        ComPtr<IEnumConnections> each;
        EXPECT_EQ(point->EnumConnections(each.put()), S_OK);
        CONNECTDATA data{};
        // Next hands out each sink with a reference of its own, which the loop releases. The
        // pointers in the list are thus for comparing only; the sinks live on through the
        // connection point and the test's own pointers.
        while (each && each->Next(1, &data, nullptr) == S_OK) {
            found.emplace_back(data.dwCookie, data.pUnk);
            data.pUnk->Release();
        }
        return found;
    };
    // The fixture's recorder is advised already, beside the frame's own parts.
    const std::vector<std::pair<DWORD, IUnknown*>> before = connections();
    // The comparison is by address, so the recorder is cast to the same interface under which it
    // is advised.
    IUnknown* const fixtureSink = static_cast<IRootNotifySink*>(recorder_.Get());
    ASSERT_EQ(std::count_if(before.begin(), before.end(), [&](const auto& c) { return c.second == fixtureSink; }), 1);
    ComPtr<CRootRecorder> second;
    second.Attach(new CRootRecorder());
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IRootNotifySink*>(second.Get()), &cookie), S_OK);
    // The new cookie must not match one in use, or Unadvise could not tell the two sinks apart.
    for (const auto& connection : before)
        EXPECT_NE(cookie, connection.first);
    EXPECT_EQ(connections().size(), before.size() + 1);
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    // Cookies, sinks and their order are all as before, so removing one sink does not renumber or
    // move the others.
    EXPECT_EQ(connections(), before);
    // The freed cookie names the next sink.
    DWORD again = 0;
    ASSERT_EQ(point->Advise(static_cast<IRootNotifySink*>(second.Get()), &again), S_OK);
    EXPECT_EQ(again, cookie);
    EXPECT_EQ(point->Unadvise(again), S_OK);
    DWORD refused = 7;
    // Without a sink there is nothing to connect, and the cookie is set from 7 to 0, so a caller
    // does not go on with an old value.
    EXPECT_EQ(point->Advise(nullptr, &refused), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(refused, 0u);
    ComPtr<kinovane::testing::CEventRecorder> other;
    other.Attach(new kinovane::testing::CEventRecorder());
    // This recorder is a valid object but listens to another interface. The point asks for
    // IRootNotifySink and refuses a sink that lacks it.
    EXPECT_EQ(point->Advise(static_cast<IKinovaneEvents*>(other.Get()), &refused), CONNECT_E_CANNOTCONNECT);
}
