/*
 * Tests the pop-up with a real window and tool bar against a recording host, a recording view and
 * a small skeleton. Button presses are sent as window messages and bone events are delivered
 * through the host under the pop-up's cookie, so both take the same path into the class as in use.
 * Results are read from outside: flags from the bones, checks and title from the windows, circles
 * and redraw counts from the view. The fixture creates the pop-up in SetUp, so each test starts
 * with a hidden window that is already registered.
 */
#include "BonePopup.h"

#include "BonePopupResources.h"
#include "BoneViewStandIn.h"
#include "EventTestSupport.h"
#include "ListeningHost.h"
#include "SkeletonTree.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kinovane::testing {
namespace {

// The listening host whose view is the bone view stand-in.
class CPopupHost final : public CListeningHost {
public:
    // Kept public so that the fixture can share the view and inspect what the pop-up did to it.
    ComPtr<CBoneViewStandIn> boneView;
    CPopupHost() { boneView.Attach(new CBoneViewStandIn()); }
    STDMETHODIMP GetViewer(ICharacterView** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = boneView.CopyOut();
        return S_OK;
    }
};

// Bones root > (arm > hand, leg); arm, hand and leg each with a joint.
class BonePopupTest : public SkeletonTree {
protected:
    void SetUp() override
    {
        // The same host serves the tree (editors of values) and the pop-up.
        host_.Attach(new CPopupHost());
        // Assigned before the base SetUp runs, so that it is in place while the tree is built.
        rootHost_ = static_cast<IEditCharacter*>(host_.Get());
        SkeletonTree::SetUp();
        ComPtr<IUserClass> boneClass, jointClass;
        ASSERT_EQ(top_->GetClassByID(kClassBone, boneClass.put()), S_OK);
        ASSERT_EQ(top_->GetClassByID(kClassJoint, jointClass.put()), S_OK);
        // The flags go on both classes because one test changes them through a bone's joint and
        // expects to see them on the bone.
        for (IUserClass* cls : {boneClass.Get(), jointClass.Get()}) {
            AddPropertyIn(top_.Get(), cls, L"Locked", L"Bool", kPropEmulated);
            AddPropertyIn(top_.Get(), cls, L"IsAnchor", L"Bool", kPropEmulated);
        }
        joint_ = AddPropertyIn(top_.Get(), boneClass.Get(), L"Joint", L"Text", kPropEmulated);
        // The number is the bone's ID. The circle test relies on it when it stores a transform for
        // the hand under 3.
        bones_[L"root"] = Bone(L"root", 1);
        bones_[L"arm"] = Bone(L"arm", 2, bones_[L"root"].Get());
        bones_[L"hand"] = Bone(L"hand", 3, bones_[L"arm"].Get());
        bones_[L"leg"] = Bone(L"leg", 4, bones_[L"root"].Get());
        view_ = host_->boneView;
        popup_ = std::make_unique<CBonePopup>();
        // The rectangle is 280 by 70, which lets the creation test see the width forced to 129
        // while the height is left alone.
        ASSERT_EQ(popup_->Create(host_.Get(), nullptr, RECT{20, 20, 300, 90}), S_OK);
    }
    void TearDown() override
    {
        // The pop-up goes first, since destroying its window still calls the host and the view.
        // The host is released after the tree that was built with it.
        popup_.reset();
        view_ = nullptr;
        joint_ = nullptr;
        bones_.clear();
        SkeletonTree::TearDown();
        host_ = nullptr;
    }

    // Use only the names given in SetUp: the map's operator[] adds an empty entry for an unknown
    // one. The caller gets a plain pointer and owns no reference.
    IUserObject* Object(const wchar_t* bone) { return ObjectOf(bones_[bone].Get()).Get(); }
    // Reads the bone itself, not the buttons, so that a test can compare the two.
    bool Flag(const wchar_t* bone, const wchar_t* name)
    {
        BOOL value = FALSE;
        EXPECT_EQ(Object(bone)->GetValueBoolByName(name, &value), S_OK);
        return value != FALSE;
    }
    // "root arm hand leg" as 1s and 0s of one flag.
    std::wstring Flags(const wchar_t* name)
    {
        std::wstring text;
        for (const wchar_t* bone : {L"root", L"arm", L"hand", L"leg"})
            text += Flag(bone, name) ? L'1' : L'0';
        return text;
    }
    bool Checked(int command) { return SendMessageW(popup_->Toolbar(), TB_ISBUTTONCHECKED, command, 0) != 0; }
    void Press(int command)
    {
        // Sent, not posted, so the command and the refresh after it have finished when Press
        // returns.
        SendMessageW(popup_->Handle(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                     reinterpret_cast<LPARAM>(popup_->Toolbar()));
    }
    HRESULT Deliver(tagVornEventType type, IUserObject* object, const wchar_t* property = nullptr)
    {
        tagVornEvent event{};
        event.size = sizeof(event);
        event.type = type;
        event.phase = SOURCE_PHASE;
        event.obj = object;
        event.prop.Name = property;
        // Uses the cookie the pop-up holds at that moment, so the event reaches its own
        // registration. The cookie is 0 once the window is destroyed.
        return host_->Deliver(popup_->Cookie(), event);
    }
    std::wstring Title()
    {
        wchar_t text[128] = {};
        GetWindowTextW(popup_->Handle(), text, 128);
        return text;
    }

    std::map<std::wstring, ComPtr<IBone>> bones_;
    ComPtr<IUserProperty> joint_;
    ComPtr<CPopupHost> host_;
    // The same object as the host's boneView, held here so that tests can set it up and read its
    // records.
    ComPtr<CBoneViewStandIn> view_;
    std::unique_ptr<CBonePopup> popup_;
};

TEST_F(BonePopupTest, CreationListensAdvisesAndBuildsTheToolBar)
{
    ASSERT_EQ(host_->calls.size(), 1u);
    const ListenCall& call = host_->calls[0];
    EXPECT_EQ(call.source, esActiveChar);
    // Written as a number rather than with the event names, so a change to the pop-up's event mask
    // shows up here.
    EXPECT_EQ(call.events, 0x80A2u);
    EXPECT_EQ(call.filter, ULONG(SOURCE_PHASE));
    EXPECT_EQ(call.type, ltClass);
    EXPECT_EQ(call.sourcePath, L"class:Bone");
    EXPECT_TRUE(call.filterPathNull);
    EXPECT_EQ(popup_->Cookie(), call.cookie);
    EXPECT_EQ(view_->sinks.size(), 1u);

    RECT frame{};
    GetWindowRect(popup_->Handle(), &frame);
    EXPECT_EQ(frame.right - frame.left, 129);
    EXPECT_EQ(frame.bottom - frame.top, 70) << "height unchanged";
    EXPECT_FALSE(IsWindowVisible(popup_->Handle())) << "the tool's timer shows it";

    // Repeats the expected order, commands and texts on purpose instead of sharing the pop-up's
    // own table, so an accidental edit there is noticed.
    const struct {
        int command;
        BYTE style;
        const wchar_t* tip;
    } buttons[] = {
        {ID_BONE_ANCHORED, BTNS_CHECK, L"Anchored (Ctrl+Click)"},
        {ID_BONE_LOCKED, BTNS_CHECK, L"Locked (Shift+Click)"},
        {ID_BONE_LOCK_BRANCH, BTNS_BUTTON, L"Lock Branch"},
        {ID_BONE_UNLOCK_BRANCH, BTNS_BUTTON, L"Unlock Branch"},
        {ID_BONE_EDIT_JOINT, BTNS_BUTTON, L"Edit Joint Constraints"},
    };
    ASSERT_EQ(SendMessageW(popup_->Toolbar(), TB_BUTTONCOUNT, 0, 0), LRESULT(std::size(buttons)));
    for (size_t i = 0; i < std::size(buttons); ++i) {
        TBBUTTON button{};
        ASSERT_TRUE(SendMessageW(popup_->Toolbar(), TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button)));
        EXPECT_EQ(button.idCommand, buttons[i].command) << "position " << i;
        EXPECT_EQ(button.iBitmap, int(i)) << "position " << i;
        // Only the check bit is compared. BTNS_BUTTON is zero, so masking both sides tells toggles
        // from plain buttons and ignores other style bits.
        EXPECT_EQ(button.fsStyle & BTNS_CHECK, buttons[i].style & BTNS_CHECK) << "position " << i;
        EXPECT_TRUE(button.fsState & TBSTATE_ENABLED) << "position " << i;

        NMTTDISPINFOW info{};
        // The request is filled in by hand, so no tool tip has to appear. The pop-up finds the row
        // by idFrom, the command of the button.
        info.hdr.hwndFrom = popup_->Toolbar();
        info.hdr.idFrom = UINT_PTR(buttons[i].command);
        info.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(popup_->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        // The pop-up answers with a string ID, not a text. This must hold before the pointer is
        // turned back into an ID and loaded below.
        ASSERT_TRUE(IS_INTRESOURCE(info.lpszText)) << "position " << i;
        wchar_t text[80] = {};
        LoadStringW(info.hinst, UINT(reinterpret_cast<UINT_PTR>(info.lpszText)), text, 80);
        EXPECT_EQ(std::wstring(text), buttons[i].tip);
        EXPECT_TRUE(info.uFlags & TTF_DI_SETITEM);
    }
}

TEST_F(BonePopupTest, DestructionStopsListeningAndLetsGoOfTheView)
{
    // Taken while the pop-up is registered, so the lower count afterwards shows that it gave up
    // references.
    const ULONG viewReferences = view_->References();
    popup_->SetCurrentBone(Object(L"arm"));
    popup_->SetMarkedBone(Object(L"hand"));
    const ULONG cookie = popup_->Cookie();
    // Destroys just the window. The CBonePopup object lives on, so its accessors can still be
    // asked what was cleared.
    DestroyWindow(popup_->Handle());
    // Compares the whole list, so stopping twice or with another cookie would fail as well.
    EXPECT_EQ(host_->stopped, std::vector<ULONG>{cookie});
    EXPECT_EQ(host_->LiveRegistrations(), 0u);
    EXPECT_TRUE(view_->sinks.empty());
    EXPECT_LT(view_->References(), viewReferences);
    EXPECT_EQ(popup_->CurrentBone(), nullptr);
    EXPECT_EQ(popup_->MarkedBone(), nullptr);
    EXPECT_EQ(popup_->Cookie(), 0u);
}

TEST_F(BonePopupTest, CommandsChangeTheFlagsAsOneUndoStepEach)
{
    StartUndo();
    // The rows build on each other, each starting from the flags the one before left. Locking from
    // the root gives 1111; unlocking from the arm then clears arm and hand and gives 1001.
    const struct {
        const wchar_t* bone;
        int command;
        const wchar_t* locked; // root arm hand leg afterwards
        const wchar_t* anchored;
        const wchar_t* step;   // the undo step it made, empty for none
        const wchar_t* undone; // "Locked" after undoing that step
    } rows[] = {
        {L"root", ID_BONE_LOCK_BRANCH, L"1111", L"0000", L"Lock Branch", L"0000"},
        {L"arm", ID_BONE_UNLOCK_BRANCH, L"1001", L"0000", L"Unlock Branch", L"1111"},
        {L"hand", ID_BONE_LOCKED, L"1011", L"0000", L"Change Locked", L"1001"},
        // A second change of the same flag outside a group joins the step of
        // the first: undoing it goes back to before the first press.
        {L"hand", ID_BONE_LOCKED, L"1001", L"0000", L"Change Locked", L"1001"},
        {L"leg", ID_BONE_ANCHORED, L"1001", L"0001", L"Change IsAnchor", L"1001"},
        {L"leg", 999, L"1001", L"0001", L"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::wstring(row.bone) + L" " + std::to_wstring(row.command));
        // Set before the undo name is read, and without effect on it: choosing a bone only
        // refreshes buttons, title and view.
        popup_->SetCurrentBone(Object(row.bone));
        const std::wstring anchoredBefore = Flags(L"IsAnchor");
        const std::wstring stepBefore = LastUndo();
        Press(row.command);
        EXPECT_EQ(Flags(L"Locked"), row.locked);
        EXPECT_EQ(Flags(L"IsAnchor"), row.anchored);
        EXPECT_EQ(Checked(ID_BONE_LOCKED), Flag(row.bone, L"Locked")) << "the buttons follow the bone";
        EXPECT_EQ(Checked(ID_BONE_ANCHORED), Flag(row.bone, L"IsAnchor"));
        // An empty step marks a command the pop-up does not know. It must leave the last undo step
        // as it was, and there is nothing to undo.
        if (!*row.step) {
            EXPECT_EQ(LastUndo(), stepBefore);
            continue;
        }
        EXPECT_EQ(LastUndo(), row.step);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(Flags(L"Locked"), row.undone) << "undone in one step";
        EXPECT_EQ(Flags(L"IsAnchor"), anchoredBefore);
        // Redo does more than test redo: it puts the flags back to what the next row expects to
        // start from.
        ASSERT_EQ(handler_->Redo(1), S_OK);
        EXPECT_EQ(Flags(L"Locked"), row.locked);
        EXPECT_EQ(Flags(L"IsAnchor"), row.anchored);
    }
}

TEST_F(BonePopupTest, WithoutACurrentBoneCommandsChangeNothing)
{
    StartUndo();
    for (int command : {ID_BONE_LOCKED, ID_BONE_ANCHORED, ID_BONE_LOCK_BRANCH, ID_BONE_EDIT_JOINT}) {
        // The pop-up still refreshes after such a command, but with no bone it writes nothing and
        // opens no undo group.
        Press(command);
        EXPECT_EQ(Flags(L"Locked"), L"0000");
        EXPECT_EQ(Flags(L"IsAnchor"), L"0000");
        EXPECT_EQ(LastUndo(), L"");
    }
}

TEST_F(BonePopupTest, EditJointConstraintsAsksTheJointDataTypeForAnEditor)
{
    ComPtr<IUserDataType> type;
    ASSERT_EQ(joint_->get_DataType(type.put()), S_OK);
    ComPtr<IUserObject> typeObject;
    ASSERT_EQ(type.As(&typeObject), S_OK);
    EventLog log;
    // These two are compared by address only and never followed, so no reference is taken.
    IUserObject* edited = nullptr;
    HWND parent = nullptr;
    ComPtr<CTestListener> listener;
    // The lambda writes to the locals above by reference, so the listener must be stopped before
    // the test returns.
    listener.Attach(new CTestListener(log, L"edit", [&](tagVornEvent& event) {
        edited = event.beginEdit.src;
        parent = event.beginEdit.hwndParent;
    }));
    DWORD cookie = 0;
    // Editing shows up as a beginEdit event on the property's data type. Listening there reveals
    // which bone and which parent window the pop-up passed, without opening a real editor.
    ASSERT_EQ(typeObject->Listen(listener.Get(), eventBeginEdit, 1, ltInstance, nullptr, &cookie), S_OK);

    popup_->SetCurrentBone(Object(L"arm"));
    Press(ID_BONE_EDIT_JOINT);
    EXPECT_EQ(log.Lines(), L"edit:beginEdit");
    EXPECT_EQ(edited, Object(L"arm"));
    EXPECT_EQ(parent, popup_->Handle());
    typeObject->StopListening(cookie);
}

TEST_F(BonePopupTest, BoneEventsMoveTheCurrentBone)
{
    ComPtr<IJoint> legJoint;
    ComPtr<IUserObject> legJointObject;
    // The joint stands for a change made elsewhere: its flags are written directly, and the pop-up
    // learns of it when the test delivers an event.
    ASSERT_EQ(Object(L"leg")->GetFirstChildByDerivedClassID(kClassJoint, legJointObject.put()), S_OK);
    ASSERT_EQ(legJointObject.As(&legJoint), S_OK);

    ASSERT_EQ(Deliver(eventSelChange, Object(L"leg")), S_OK);
    EXPECT_EQ(popup_->CurrentBone(), Object(L"leg"));
    EXPECT_EQ(Title(), L"leg");

    // A flag changed elsewhere shows on the buttons.
    ASSERT_EQ(legJoint->put_IsAnchor(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(Checked(ID_BONE_ANCHORED)) << "not yet told";
    // The event names the joint, not the bone, and spells the property in lower case. Both are
    // accepted: names are compared without case, and the refresh reads the current bone whatever
    // the source.
    ASSERT_EQ(Deliver(eventProperty, legJointObject.Get(), L"isanchor"), S_OK);
    EXPECT_TRUE(Checked(ID_BONE_ANCHORED));
    ASSERT_EQ(legJoint->put_Locked(VARIANT_TRUE), S_OK);
    // Locked is already set on the bone here, so an unwanted refresh would show as a pressed
    // button.
    ASSERT_EQ(Deliver(eventProperty, legJointObject.Get(), L"PitchStart"), S_OK);
    EXPECT_FALSE(Checked(ID_BONE_LOCKED)) << "other properties do not refresh";

    // Selecting what is not a bone leaves the bone.
    ASSERT_EQ(Deliver(eventSelChange, modelObject_.Get()), S_OK);
    EXPECT_EQ(popup_->CurrentBone(), Object(L"leg"));

    // A refresh of the current bone refreshes; one of the root clears the bone
    // and leaves the buttons as they were.
    const int redraws = view_->redraws;
    // This refresh also picks up the Locked change that the PitchStart event left unseen.
    ASSERT_EQ(Deliver(eventRefresh, Object(L"leg")), S_OK);
    EXPECT_TRUE(Checked(ID_BONE_LOCKED));
    EXPECT_GT(view_->redraws, redraws);
    ASSERT_EQ(Deliver(eventRefresh, top_.Get()), S_OK);
    EXPECT_EQ(popup_->CurrentBone(), nullptr);
    EXPECT_TRUE(Checked(ID_BONE_LOCKED));
    EXPECT_TRUE(Checked(ID_BONE_ANCHORED));

    // Any bone destroyed lets go of both bones.
    popup_->SetCurrentBone(Object(L"arm"));
    popup_->SetMarkedBone(Object(L"hand"));
    // The leg is neither the current nor the marked bone, which shows that the destroyed one is
    // not compared with them.
    ASSERT_EQ(Deliver(eventDestructor, Object(L"leg")), S_OK);
    EXPECT_EQ(popup_->CurrentBone(), nullptr);
    EXPECT_EQ(popup_->MarkedBone(), nullptr);
}

TEST_F(BonePopupTest, TheMarkedBoneIsCircledInTheView)
{
    tagMatrix posed = CMat4();
    // Only the translation is set, at the elements the pop-up reads as the position.
    posed.m[12] = 2, posed.m[13] = 3, posed.m[14] = 4;
    view_->boneTransforms[3] = posed; // hand
    // The expected centre comes from the view's own projection, so the rows check the circle's
    // size and offset and not the projection. The cast cuts the fraction as the pop-up does.
    const tagVertexScreen at = CBoneViewStandIn::Project({2, 3, 4});
    const LONG x = LONG(at.x), y = LONG(at.y);
    const struct {
        const char* what;
        const wchar_t* marked;
        // Tells how the diameter is derived: size 4 gives 2 * 4 + 4.5 = 12.5, cut to 12, so the
        // corner lies 6 left of and above the centre.
        float boneSize;
        bool offers2D;
        std::wstring drawn;
    } rows[] = {
        {"bone size 3", L"hand", 3, true,
         L"color 4278255360|ellipse " + std::to_wstring(x - 5) + L" " + std::to_wstring(y - 5) + L" 10 10 32|"},
        {"bone size 4", L"hand", 4, true,
         L"color 4278255360|ellipse " + std::to_wstring(x - 6) + L" " + std::to_wstring(y - 6) + L" 12 12 32|"},
        {"no marked bone", nullptr, 3, true, L""},
        {"a marked object that is no bone", L"model", 3, true, L""},
        {"a view without 2D drawing", L"hand", 3, false, L""},
    };
    for (const auto& row : rows) {
        view_->boneSize = row.boneSize;
        view_->offers2D = row.offers2D;
        // Clears the record of the row before, so rows that expect no drawing really see an empty
        // one.
        view_->drawn.clear();
        IUserObject* marked = !row.marked                            ? nullptr
                              : std::wstring(row.marked) == L"model" ? modelObject_.Get()
                                                                     : Object(row.marked);
        popup_->SetMarkedBone(marked);
        // Calls the registered sinks as the view would after rendering a pane, so the drawing
        // passes through the pop-up's sink.
        view_->PostRender(1);
        std::wstring drawn;
        for (const std::wstring& line : view_->drawn)
            drawn += line + L"|";
        EXPECT_EQ(drawn, row.drawn) << row.what;
    }
}

TEST_F(BonePopupTest, MarkingTheSameBoneAgainDoesNotRedraw)
{
    const int start = view_->redraws;
    popup_->SetMarkedBone(Object(L"hand"));
    EXPECT_EQ(view_->redraws, start + 1);
    ComPtr<IUnknown> sameBone;
    // Goes through IUnknown and back, so the second call names the same object by another route.
    ASSERT_EQ(Object(L"hand")->QueryInterface(IID_PPV_ARGS(sameBone.put())), S_OK);
    popup_->SetMarkedBone(ObjectOf(sameBone.Get()).Get());
    EXPECT_EQ(view_->redraws, start + 1) << "the same object";
    popup_->SetMarkedBone(nullptr);
    // The first null clears the mark and redraws. The second finds nothing to change, so the total
    // stays at two.
    popup_->SetMarkedBone(nullptr);
    EXPECT_EQ(view_->redraws, start + 2);
}

TEST_F(BonePopupTest, TheTimerShowsTheWindowAndCloseHidesIt)
{
    const int start = view_->redraws;
    // The long period keeps the real timer from firing during the test. The message is sent by
    // hand, and the timer exists so that its removal can be checked.
    SetTimer(popup_->Handle(), 7, 10000, nullptr);
    SendMessageW(popup_->Handle(), WM_TIMER, 7, 0);
    EXPECT_TRUE(IsWindowVisible(popup_->Handle()));
    EXPECT_NE(GetActiveWindow(), popup_->Handle()) << "shown without activating";
    EXPECT_EQ(view_->redraws, start + 1);
    // KillTimer fails when the timer is already gone, which is what the handler should have
    // caused.
    EXPECT_FALSE(KillTimer(popup_->Handle(), 7)) << "the timer was killed";

    popup_->SetCurrentBone(Object(L"arm"));
    popup_->SetMarkedBone(Object(L"hand"));
    SendMessageW(popup_->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(popup_->Handle()));
    // The window must survive, since a later timer shows the same one again.
    EXPECT_TRUE(IsWindow(popup_->Handle())) << "closing only hides";
    EXPECT_EQ(popup_->CurrentBone(), nullptr);
    EXPECT_EQ(popup_->MarkedBone(), nullptr);
}

TEST_F(BonePopupTest, CreateRefusesAMissingHost)
{
    // A second pop-up is needed because the fixture's already has its window. It never gets one,
    // so its destructor has none to destroy.
    CBonePopup other;
    EXPECT_EQ(other.Create(nullptr, nullptr, RECT{0, 0, 100, 50}), E_POINTER);
    EXPECT_FALSE(other.Exists());
    EXPECT_EQ(popup_->Create(host_.Get(), nullptr, RECT{0, 0, 100, 50}), E_FAIL) << "made once";
    // The refused second Create returned before it reached the host, so the one registration from
    // SetUp is still the only one.
    EXPECT_EQ(host_->calls.size(), 1u);
}

} // namespace
} // namespace kinovane::testing
