// The frame's command dispatcher: clipboard commands reach the focused pane's
// control, Delete in the 3D view deletes the mesh selection, function
// plug-ins run with the host, the view, window and edit commands act on the
// frame, and every built-in command reaches the editing commands in one
// undo step.
#include "CharacterFixture.h"
#include "CharacterView.h"
#include "CommandIds.h"
#include "DialogStandIns.h"
#include "FrameFixture.h"
#include "ListViewText.h"
#include "ModelTree.h"
#include "PluginLoader.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"
#include "BindingsDialog.h"
#include "CommandObjects.h"
#include "com/ComIdentity.h"
#include "dialogs/BackgroundImagesResources.h"
#include "dialogs/EditVertexResources.h"
#include "tree/TreeHelpers.h"
#include "undo/UndoHandler.h"

#include <commctrl.h>
#include <docobj.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// A hosted control that records the commands it is sent.
class CCommandControl final : public CComObject<IDispatch, IOleCommandTarget> {
public:
    // A count of zero tells callers there is no type information, and the other IDispatch methods
    // answer E_NOTIMPL. The class can therefore be handed to a pane as an IDispatch, while
    // commands reach it through IOleCommandTarget.
    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) noexcept override { return S_OK; }
    // Appends the ID, so the list keeps the order of arrival, and folds the other arguments into
    // one flag. The flag latches: a single call with a group, an option or a variant leaves it
    // false for the rest of the control's life.
    STDMETHODIMP Exec(const GUID* group, DWORD id, DWORD option, VARIANT* in, VARIANT* out) noexcept override
    {
        commands.push_back(id);
        plain = plain && !group && option == 0 && !in && !out;
        return S_OK;
    }
    std::vector<DWORD> commands;
    bool plain = true;
};

// A function plug-in that answers the status it is given.
class CFunctionStandIn final : public IFunctionPlugin {
public:
    const char* STDMETHODCALLTYPE GetVersion() override { return "1.0"; }
    const char* STDMETHODCALLTYPE GetName() override { return "Straighten"; }
    const char* STDMETHODCALLTYPE GetCaption() override { return "Straighten"; }
    // Keeps the host pointer for a later identity check and hands back the configured status,
    // which the caller is expected to pass on and report. The pointer is stored without a
    // reference, so it is usable only while the host lives.
    int STDMETHODCALLTYPE Execute(IEditCharacter* host) override
    {
        hosts.push_back(host);
        return status;
    }
    // Does nothing because the object is a local variable of the test; freeing itself here would
    // delete stack memory.
    void STDMETHODCALLTYPE Destroy() override {}
    int status = 0;
    std::vector<IEditCharacter*> hosts;
};

// An undo step that cannot be undone or redone.
class CFailingUnit final : public CComObject<IOleUndoUnit> {
public:
    // The failure that drives the error path of an undo. The remaining methods succeed, so the
    // step can be added to the history like an ordinary one and breaks only when it is run.
    STDMETHODIMP Do(IOleUndoManager*) noexcept override { return E_FAIL; }
    // The string is allocated anew on each call because the caller of a COM out parameter owns the
    // BSTR and frees it.
    STDMETHODIMP GetDescription(BSTR* text) noexcept override
    {
        *text = SysAllocString(L"Broken");
        return S_OK;
    }
    STDMETHODIMP GetUnitType(CLSID* clsid, LONG* id) noexcept override
    {
        *clsid = CLSID_NULL;
        *id = 0;
        return S_OK;
    }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }
};

// Adds two things to the frame fixture: requests for editor windows are recorded instead of
// carried out, and a pane can be given a control and the focus. Both changes reach outside the
// test body, so TearDown puts the opener back and empties a plug-in list that a test has added to.
class FrameDispatch : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // The base SetUp runs first, then the opener is swapped and the old one kept. The lambda
        // captures this, so it must not stay installed after the fixture is gone; TearDown
        // restores the old opener as its first step.
        previousOpener_ = shell::SetEditorWindowOpener(
            [this](shell::EditorWindowRequest& request) { requests_.push_back(request.dialog); });
    }
    void TearDown() override
    {
        shell::SetEditorWindowOpener(previousOpener_);
        // The list may hold a pointer to a plug-in that was local to the test body and no longer
        // exists here. It is emptied before the base TearDown, so that taking the frame down
        // cannot call through that pointer. The flag leaves the list alone in tests that added
        // nothing.
        if (pluginsAdded_ && frame_->Plugins())
            frame_->Plugins()->Functions().clear();
        FrameFixture::TearDown();
    }

    // Focuses a pane's window with a control in it; the window stays the pane's.
    HWND HostInPane(const wchar_t* caption, IDispatch* control)
    {
        ComPtr<IQdPane> pane = Pane(caption);
        EXPECT_TRUE(pane);
        HWND window = nullptr;
        pane->get_WindowHandle(&window);
        // A pane that already has a window keeps it; otherwise a small child of the workspace is
        // created and given to the pane. Without a window there would be nothing to take the
        // focus, and the focus decides where the clipboard commands go.
        if (!window) {
            window = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame_->Workspace(),
                                     nullptr, nullptr, nullptr);
            pane->put_WindowHandle(window);
        }
        pane->putref_Control(control);
        // The frame comes to the front before the focus moves to the pane's window. The dispatcher
        // picks its target by the focus, so a caller can send commands as soon as this returns.
        SetForegroundWindow(window_);
        SetFocus(window);
        return window;
    }
    ComPtr<IQdPane> Pane(const wchar_t* caption) { return frame_->PaneNamed(caption); }

    // The dialog IDs of the editor windows asked for through the recording opener. Tests expect it
    // to stay empty when a command should open nothing, or should open its window by another way.
    std::vector<UINT> requests_;
    // Set by a test right after it adds to the frame's plug-in list; TearDown reads it to decide
    // whether the list must be emptied.
    bool pluginsAdded_ = false;

private:
    shell::EditorWindowOpener previousOpener_;
};

TEST_F(FrameDispatch, ClipboardCommandsReachTheFocusedControl)
{
    ComPtr<CCommandControl> control;
    control.Attach(new CCommandControl());
    HostInPane(L"Tools", control.Get());
    // The order matters: the expected list below pairs with it by position, so cut must arrive as
    // 11, copy as 12, paste as 13, delete as 18 and rename as 28.
    const UINT ids[] = {commandids::kCut, commandids::kCopy, commandids::kPaste, commandids::kDelete,
                        commandids::kRename};
    for (UINT id : ids)
        frame_->OnCommand(id);
    EXPECT_EQ(control->commands, (std::vector<DWORD>{11, 12, 13, 18, 28}));
    EXPECT_TRUE(control->plain) << "no group, no option, no arguments";

    // Without a focused pane the commands go nowhere.
    SetFocus(window_);
    // The five commands of the first round must go before the second one, or the check for an
    // empty list would fail on them.
    control->commands.clear();
    for (UINT id : ids)
        frame_->OnCommand(id);
    EXPECT_TRUE(control->commands.empty());
}

TEST_F(FrameDispatch, DeleteInTheViewDeletesTheMeshSelection)
{
    Fill(frame_->Document().Character());
    ComPtr<IMesh> mesh;
    // The same mesh pointer is read through the delete, the undo and the redo, so the counts show
    // the edits on one object rather than on a fresh copy.
    ASSERT_EQ(host_->GetSelMesh(mesh.put()), S_OK);
    LONG faces = 0;
    mesh->GetFaceCount(&faces);
    ASSERT_GT(faces, 0);
    frame_->OnCommand(commandids::kEditSelectAll); // Select All
    LONG selected = 0;
    mesh->GetSelFaceCount(&selected);
    // Delete removes the selected faces, so the later count of zero is meaningful only if the
    // whole mesh was selected beforehand.
    ASSERT_EQ(selected, faces);

    SetForegroundWindow(window_);
    SetFocus(frame_->ViewWindow());
    // Delete is routed by the focus. If the window system refused to move it, the rest would
    // exercise another route, so the test stops here.
    ASSERT_EQ(GetFocus(), frame_->ViewWindow());
    // SendMessageW returns after the frame has handled the message, so the face count can be read
    // at once without pumping.
    SendMessageW(window_, shell::kMsgRunDelete, 0, 0);
    mesh->GetFaceCount(&faces);
    EXPECT_EQ(faces, 0);
    frame_->OnCommand(commandids::kUndo); // Undo
    mesh->GetFaceCount(&faces);
    EXPECT_GT(faces, 0);
    frame_->OnCommand(commandids::kRedo); // Redo
    mesh->GetFaceCount(&faces);
    EXPECT_EQ(faces, 0);
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(FrameDispatch, SelectAllOnASelectedMeshLeavesNoUndoStep)
{
    Fill(frame_->Document().Character());
    // Filling the character may leave steps of its own; clearing them makes the two Select All
    // commands the sole source of history.
    frame_->OnCommand(commandids::kEditClearUndo); // Clear Undo Stack
    frame_->OnCommand(commandids::kEditSelectAll);
    frame_->OnCommand(commandids::kEditSelectAll);
    // One step: undoing it leaves nothing more to undo.
    frame_->OnCommand(commandids::kUndo);
    ComPtr<IMesh> mesh;
    ASSERT_EQ(host_->GetSelMesh(mesh.put()), S_OK);
    LONG selected = -1;
    // Zero proves that the second Select All added nothing. Had it left a step, the single Undo
    // would have taken back that one and the faces would still be selected from the first.
    // Starting at -1 keeps a failed call from passing as zero.
    mesh->GetSelFaceCount(&selected);
    EXPECT_EQ(selected, 0);
}

TEST_F(FrameDispatch, AFailedUndoResetsTheHistoryAsItSays)
{
    Fill(frame_->Document().Character());
    frame_->OnCommand(commandids::kEditSelectAll); // Select All: a step that works
    ComPtr<IMesh> mesh;
    ASSERT_EQ(host_->GetSelMesh(mesh.put()), S_OK);
    LONG selected = 0;
    mesh->GetSelFaceCount(&selected);
    ASSERT_GT(selected, 0);
    ComPtr<IUndoEvents> events;
    ASSERT_EQ(CurrentRoot()->GetUndoEventHandler(events.put()), S_OK);
    ComPtr<CFailingUnit> broken;
    broken.Attach(new CFailingUnit());
    // The failing step lands on top of the Select All step, so the next Undo meets it first while
    // a working step still lies below.
    ASSERT_EQ(events->addUndoUnit(broken.Get()), S_OK);

    frame_->OnCommand(commandids::kUndo);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{
                            L"An error occured during the undo operation.  The undo stack has been reset."});
    // The working step below the broken one is gone with it.
    prompts_.clear();
    frame_->OnCommand(commandids::kUndo);
    LONG after = 0;
    mesh->GetSelFaceCount(&after);
    // The unchanged count shows that the Select All step is gone: if it were still in the history,
    // this Undo would have lowered the number of selected faces.
    EXPECT_EQ(after, selected);
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(FrameDispatch, FunctionPluginsRunWithTheHostAndReportTheirStatus)
{
    ASSERT_TRUE(frame_->Plugins());
    CFunctionStandIn function;
    // The list receives the address of a local object, so the entry is good only until the test
    // body ends. The flag set next makes TearDown remove it.
    frame_->Plugins()->Functions().push_back({&function, nullptr});
    pluginsAdded_ = true;
    // The new entry is the last one, so its index also comes out right when the list already held
    // plug-ins. With two entries before it the index is 2 and the command is 60002.
    const size_t index = frame_->Plugins()->Functions().size() - 1;
    struct Case {
        int status;
        const wchar_t* message; // null: none
    };
    // The status picks the message: 0 and 4 stay silent, 2 has its own text and 9 gets the general
    // one. In each case the dispatcher also returns the status unchanged.
    const Case cases[] = {{0, nullptr}, {2, L"File not found"}, {4, nullptr}, {9, L"An error occurred"}};
    for (const Case& c : cases) {
        function.status = c.status;
        prompts_.clear();
        EXPECT_EQ(frame_->OnCommand(UINT(60000 + index)), c.status);
        EXPECT_EQ(prompts_, c.message ? std::vector<std::wstring>{c.message} : std::vector<std::wstring>{});
    }
    EXPECT_EQ(function.hosts.size(), std::size(cases));
    // Compared by COM identity, because two interface pointers to one object may differ in value.
    EXPECT_TRUE(SameComObject(function.hosts.front(), host_.Get()));
    // One past the last plug-in is an ordinary ID with no case.
    EXPECT_EQ(frame_->OnCommand(UINT(60000 + index + 1)), 0);
    // The count is the same as before the extra command, so the ID past the end did not run the
    // last plug-in again.
    EXPECT_EQ(function.hosts.size(), std::size(cases));
}

TEST_F(FrameDispatch, AnUnknownCommandOnlyRefreshesTheStates)
{
    // The counter is read before the command, since the refresh is noticed below by the number
    // having grown.
    const size_t before = frame_->CommandStateUpdates();
    const std::string title = frame_->Document().Title();
    frame_->OnCommand(12345);
    // The refresh comes with the frame's timer.
    MSG message;
    const DWORD limit = GetTickCount() + 10000;
    // The timer's message arrives only while this thread takes messages, so the loop pumps until
    // the counter moves. The ten-second limit is looked at between messages.
    while (frame_->CommandStateUpdates() == before && GetTickCount() < limit)
        if (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    EXPECT_GT(frame_->CommandStateUpdates(), before);
    EXPECT_TRUE(prompts_.empty());
    EXPECT_TRUE(requests_.empty());
}

TEST_F(FrameDispatch, ViewCommandsChangeTheFocusedPaneOnly)
{
    ICharacterView* view = frame_->View();
    ASSERT_TRUE(view);
    // Four panes are needed first: the loops below read panes 0 to 3, and pane 2 must exist to
    // take the focus.
    frame_->OnCommand(commandids::kViewLayoutCorners); // 4 Corners
    SHORT layout = -1;
    view->get_Layout(&layout);
    EXPECT_EQ(layout, 3);
    ASSERT_EQ(view->SetFocusPane(2), S_OK);
    struct Case {
        UINT id;
        ULONG mask;
    };
    // Each mask is a single bit, so a toggle can be checked as an exclusive or of the flags.
    const Case toggles[] = {{commandids::kViewShowSkeleton, 1},     {commandids::kViewShowVertices, 2},
                            {commandids::kViewShowBackfaces, 4},    {commandids::kViewShowOverlay, 16},
                            {commandids::kViewShowAssignments, 32}, {commandids::kViewShowGrid, 64},
                            {commandids::kViewShowAxis, 256},       {commandids::kViewShowAssignments2, 1024}};
    for (const Case& c : toggles) {
        // Read again for each command because the toggles add up. With flags 3 in pane 2, mask 4
        // must give 7, while the other three panes must keep their value exactly; a stray bit in
        // any of them fails.
        ULONG before[4] = {};
        for (SHORT pane = 0; pane < 4; ++pane)
            view->GetDisplayFlags(pane, 0xFFFFFFFF, &before[pane]);
        frame_->OnCommand(c.id);
        for (SHORT pane = 0; pane < 4; ++pane) {
            ULONG after = 0;
            view->GetDisplayFlags(pane, 0xFFFFFFFF, &after);
            EXPECT_EQ(after, pane == 2 ? before[pane] ^ c.mask : before[pane]) << c.id << " pane " << pane;
        }
    }
    frame_->OnCommand(commandids::kViewProjectBottom);      // Bottom
    frame_->OnCommand(commandids::kViewRenderSmoothShaded); // Smooth Shaded
    SHORT direction = -1, mode = -1, other = -1;
    view->GetViewDir(2, &direction);
    view->GetRenderMode(2, &mode);
    // Pane 1 is read as well, to show that the projection command turned the focused pane and left
    // this neighbour alone.
    view->GetViewDir(1, &other);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(mode, 2);
    EXPECT_NE(other, 1);
    LONG snap = 0, snapped = 0;
    view->get_SnapToGrid(&snap);
    frame_->OnCommand(commandids::kViewSnapToGrid);
    view->get_SnapToGrid(&snapped);
    // Both sides are reduced to 0 or 1, since a true value may be any nonzero number. From 0 to
    // -1, for example, the left side is 1 and the right side is 1.
    EXPECT_EQ(!snap, !!snapped);
}

TEST_F(FrameDispatch, SnapAnglesAndOnionSkinFlipTheirPreferenceAndCheckTheirScript)
{
    struct Case {
        UINT id;
        const wchar_t* preference;
        const wchar_t* name;
        const wchar_t* script;
    };
    const Case cases[] = {
        {commandids::kViewSnapAngle, L"./Schema/Preferences/Grid", L"UseAngleSnap",
         L"./Schema/Scripts/ViewScripts/SnapAngle"},
        {commandids::kViewShowOnionSkin, L"./Schema/Preferences/OnionSkin", L"Enabled",
         L"./Schema/Scripts/ViewScripts/ShowOnionSkin"},
    };
    // Each command runs twice. The expected 1 then 0 also states that the preference starts
    // switched off, and it leaves the preference off again at the end.
    for (const Case& c : cases)
        for (const LONG expected : {1, 0}) {
            frame_->OnCommand(c.id);
            LONG value = -1, checked = -1;
            EXPECT_EQ(GetUIValueBool(host_.Get(), c.preference, c.name, &value), S_OK) << c.id;
            EXPECT_EQ(!!value, !!expected) << c.id;
            // The script's check mark is brought up to date by the state refresh, which otherwise
            // comes with the frame's timer. Calling it directly avoids waiting for that.
            frame_->UpdateCommandStates();
            EXPECT_EQ(GetUIValueBool(host_.Get(), c.script, L"Checked", &checked), S_OK) << c.id;
            EXPECT_EQ(!!checked, !!expected) << c.id;
        }
}

TEST_F(FrameDispatch, ZoomStepsTheScaleOfA2DPaneAndMovesThe3DCameraAlongItsAxis)
{
    ICharacterView* view = frame_->View();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->SetFocusPane(1), S_OK);
    float forward = 0, zoom = 0;
    ASSERT_EQ(view->get_ForwardAmount(&forward), S_OK);
    ASSERT_EQ(view->get_ZoomAmount(&zoom), S_OK);
    // Both amounts must be positive, or a zoom that did nothing would match the expected values.
    ASSERT_GT(forward, 0.0f);
    ASSERT_GT(zoom, 0.0f);

    // Direction 6 gives pane 1 the 3D camera. The frame scale of 0.5 differs from 1 on purpose of
    // the formula below: a step that ignored the scale would come out wrong.
    ASSERT_EQ(view->SetViewDir(1, 6), S_OK);
    ASSERT_EQ(view->SetFrameOfRefScaleAll(1, 0.5f), S_OK);
    tagMatrix other{};
    view->GetViewMatrix(0, 6, &other);
    for (const auto& [id, sign] : {std::pair<UINT, float>{commandids::kViewportZoomIn, 1.0f},
                                   std::pair<UINT, float>{commandids::kViewportZoomOut, -1.0f}}) {
        tagMatrix before{}, after{};
        // Read anew for each direction, because the step depends on the camera's distance and the
        // zoom in has already changed it. Zooming out is therefore not expected to land exactly on
        // the starting point.
        view->GetViewMatrix(1, 6, &before);
        frame_->OnCommand(id);
        view->GetViewMatrix(1, 6, &after);
        // Elements 8 to 10 hold the axis the camera moves along. Dividing by their length makes it
        // a unit vector, so the step is a true distance even if the matrix is scaled.
        const float length =
            std::sqrt(before.m[8] * before.m[8] + before.m[9] * before.m[9] + before.m[10] * before.m[10]);
        // ForwardAmount times the frame scale is a share of the camera's
        // distance from the origin (200 would be all of it).
        const float distance =
            std::sqrt(before.m[12] * before.m[12] + before.m[13] * before.m[13] + before.m[14] * before.m[14]);
        // The share is capped at one half. With a forward amount of 40 the share is 40 * 0.5 / 200
        // = 0.1, so a camera 50 away moves 5; an amount of 400 would give 1.0 and is held to 0.5,
        // a move of 25.
        const float step = std::min(forward * 0.5f / 200.0f, 0.5f) * distance;
        ASSERT_GT(step, 0.0f);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(after.m[12 + axis], before.m[12 + axis] + sign * step * before.m[8 + axis] / length, 1e-3)
                << id << " axis " << axis;
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(after.m[i], before.m[i]) << "the camera keeps its turn, " << id;
    }
    tagMatrix otherAfter{};
    view->GetViewMatrix(0, 6, &otherAfter);
    EXPECT_EQ(memcmp(&other, &otherAfter, sizeof other), 0) << "another pane keeps its camera";

    // Direction 0 makes the same pane a 2D one, where zooming changes the viewport scale and not a
    // camera.
    ASSERT_EQ(view->SetViewDir(1, 0), S_OK);
    float scale = 0, zoomed = 0;
    view->GetViewportScale(1, 0, &scale);
    frame_->OnCommand(commandids::kViewportZoomIn);
    view->GetViewportScale(1, 0, &zoomed);
    // The 2D zoom adds a fixed amount instead of multiplying, so one step out brings back the
    // scale that one step in started from.
    EXPECT_FLOAT_EQ(zoomed, scale + zoom);
    frame_->OnCommand(commandids::kViewportZoomOut);
    view->GetViewportScale(1, 0, &zoomed);
    EXPECT_FLOAT_EQ(zoomed, scale);
}

TEST_F(FrameDispatch, EditBindingsResetsTheKeysToTheBuiltInOnes)
{
    const wchar_t* const openPath = L"./Schema/Scripts/FileScripts/Open";
    ComPtr<IUserObject> userInterface, open;
    ASSERT_EQ(host_->GetUserInterface(userInterface.put()), S_OK);
    ASSERT_EQ(userInterface->GetObjectByPath(openPath, open.put()), S_OK);
    // Moves the Open script off its built-in key, so that the reset has something to put back. The
    // change is then announced under the name Accelerator, and the dialog is expected to show
    // Ctrl+J.
    ASSERT_EQ(shell::SetLong(open.Get(), L"Key", 'J'), S_OK);
    VARIANT empty{};
    open->FirePropertyChangeByName(L"Accelerator", &empty, &empty, FALSE);

    struct Seen {
        int rows = 0;
        std::wstring before, after;
    };
    // Static because the timer callback must be a plain function pointer, so its lambda can
    // capture nothing. It is cleared on the next line since a static would carry results over when
    // the test is repeated in one process.
    static Seen seen;
    seen = {};
    answers_ = {IDYES};
    const size_t roots = frame_->RootCount();
    // Set before the command, because the dialog is modal and OnCommand does not return until it
    // closes. The callback runs from the dialog's own message loop, and while no dialog is found
    // it returns and tries again 50 ms later.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND dialog = FindThreadDialog();
        if (!dialog)
            return;
        // Stopped before the dialog is driven, so that messages handled during the steps cannot
        // start the callback a second time.
        KillTimer(nullptr, id);
        HWND list = GetDlgItem(dialog, shell::kBindingsList);
        seen.rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        int row = -1;
        for (int i = 0; i < seen.rows && row < 0; ++i)
            if (ListViewCell(list, i, 3) == L"./Schema/Scripts/FileScripts/Open")
                row = i;
        seen.before = ListViewCell(list, row, 1);
        // Sent rather than posted: the reset, with its question answered by IDYES, is finished
        // before the cell is read again.
        SendMessageW(dialog, WM_COMMAND, shell::kBindingsReset, 0);
        seen.after = ListViewCell(list, row, 1);
        // Posted, so the callback can return before the dialog begins to close.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    frame_->OnCommand(commandids::kEditEditBindings);
    // Covers the case where no dialog appeared and the callback never stopped its own timer.
    KillTimer(nullptr, timer);
    EXPECT_GT(seen.rows, 10);
    EXPECT_EQ(seen.before, L"Ctrl+J");
    EXPECT_EQ(seen.after, L"Ctrl+O") << "the list follows the reset";
    EXPECT_EQ(prompts_,
              std::vector<std::wstring>{L"This will reset the key bindings on all objects.  Do you want to continue?"});
    LONG key = 0;
    EXPECT_EQ(open->GetValueLongByName(L"Key", &key), S_OK);
    EXPECT_EQ(key, LONG('O'));
    EXPECT_EQ(frame_->RootCount(), roots) << "the built-in user interface for the reset is gone";
}

TEST_F(FrameDispatch, TheAnimationKindFollowsItsCommands)
{
    // Starts at -1, which neither command sets, so a failed read cannot pass for a kind. The
    // commands run in the order 1, then 0, so the second check needs a real change.
    LONG kind = -1;
    frame_->OnCommand(commandids::kViewShowVertexAnim);
    GetUIValueInt(host_.Get(), L"./schema/preferences/view", L"AnimationType", &kind);
    EXPECT_EQ(kind, 1);
    frame_->OnCommand(commandids::kViewShowSkelAnim);
    GetUIValueInt(host_.Get(), L"./schema/preferences/view", L"AnimationType", &kind);
    EXPECT_EQ(kind, 0);
}

TEST_F(FrameDispatch, PaneCommandsOpenAndCloseTheirPane)
{
    const ComPtr<IQdPane> schema = Pane(L"Schema");
    ASSERT_TRUE(schema);
    // Asks the pane for its splitter interface and reads the state afresh on each call. Both low
    // bits must be set: 3 counts as shown, while 1 or 2 alone does not.
    const auto shown = [&] {
        ComPtr<IQdSplitterChild> child;
        short state = 0;
        schema.As(&child);
        child->get_VisibleState(&state);
        return (state & 3) == 3; // shown and open
    };
    EXPECT_FALSE(shown());
    frame_->OnCommand(commandids::kWindowShowSchemaPane);
    EXPECT_TRUE(shown());
    frame_->OnCommand(commandids::kWindowHideSchemaPane);
    EXPECT_FALSE(shown());
}

TEST_F(FrameDispatch, EachToggledWindowClosesOnItsSecondRunAndOpensAgainOnItsThird)
{
    Fill(frame_->Document().Character());
    const struct {
        UINT command;
        shell::ModelessWindow slot;
        const wchar_t* caption;
    } windows[] = {
        {commandids::kTransformTransformOptions, shell::ModelessWindow::TransformOptions, L"Transform Options"},
        {commandids::kWindowKeySliders, shell::ModelessWindow::KeySliders, L"Keyframe Sliders"},
        {commandids::kWindowKeyframeEditor, shell::ModelessWindow::KeyframeEditor, L"Keyframe Editor"},
        {commandids::kBoneAssignSelected, shell::ModelessWindow::AssignVertices, L"Assign Influences + Weights"},
    };
    for (const auto& w : windows) {
        frame_->OnCommand(w.command);
        // The frame is asked for two things per slot, the window handle here and the object that
        // holds it below. They end at different moments, so both are checked.
        const HWND first = frame_->HeldModelessWindowHandle(w.slot);
        ASSERT_TRUE(first && IsWindowVisible(first)) << w.caption << " did not open";
        wchar_t caption[64] = {};
        GetWindowTextW(first, caption, 64);
        EXPECT_STREQ(caption, w.caption);
        EXPECT_TRUE(frame_->HeldModelessWindow(w.slot));

        frame_->OnCommand(w.command);
        // The window is gone as soon as the command returns, but its object is let go later, by a
        // message still waiting in the queue.
        EXPECT_FALSE(IsWindow(first)) << "the second run closes " << w.caption;
        // The third run comes before the closed window's message.
        frame_->OnCommand(w.command);
        const HWND second = frame_->HeldModelessWindowHandle(w.slot);
        ASSERT_TRUE(second && IsWindowVisible(second)) << "the third run opens " << w.caption;
        // Delivers the first window's late message while the second window occupies the slot. A
        // handler that cleared the slot without checking whose message it was would drop the new
        // window here.
        PumpMessages();
        EXPECT_EQ(frame_->HeldModelessWindowHandle(w.slot), second)
            << "the late message of the first window leaves the new one in the slot: " << w.caption;
        EXPECT_TRUE(frame_->HeldModelessWindow(w.slot));

        frame_->OnCommand(w.command);
        // The fourth run closes the window with no successor, so now the same message must empty
        // the slot. The test pumps until it has been handled.
        EXPECT_TRUE(PumpUntil([&] { return !frame_->HeldModelessWindow(w.slot); }))
            << "the window's own message lets its object go: " << w.caption;
        EXPECT_EQ(frame_->HeldModelessWindowHandle(w.slot), nullptr);
    }
    EXPECT_TRUE(requests_.empty()) << "the launchers open them, not a stand-in";
}

TEST_F(FrameDispatch, BackgroundImagesStartOnTheFocusedPanesViewAndChangeIt)
{
    ICharacterView* view = frame_->View();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->SetFocusPane(2), S_OK);
    ASSERT_EQ(view->SetViewDir(2, 4), S_OK); // Front
    CRecordingWindow driver;
    LRESULT chosen = -1;
    // The steps run in order against the open dialog, and RunDialogSteps returns how many ran;
    // comparing that with the list's size shows that the dialog appeared and lasted to the OK
    // click.
    const std::vector<std::function<void(HWND)>> steps = {
        [&](HWND dialog) {
            chosen = SendDlgItemMessageW(dialog, IDC_BACK_VIEWS, LB_GETCURSEL, 0, 0);
            // Both values lie outside what the view ends up with: the scale 0 comes back as 0.01
            // and the offset -32500 as -32000. The x offset is not touched and stays 0.
            SetDlgItemTextW(dialog, IDC_BACK_SCALE, L"0");
            SetDlgItemTextW(dialog, IDC_BACK_OFFSET_Y, L"-32500");
        },
        [](HWND dialog) { SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); },
    };
    EXPECT_EQ(RunDialogSteps(
                  driver, [&] { frame_->OnCommand(commandids::kViewBackgroundImages); }, steps, nullptr,
                  L"Set Background Images"),
              steps.size());
    // The list box index equals the view direction number, so 4 means that the dialog started on
    // the direction given to pane 2.
    EXPECT_EQ(chosen, 4);
    // The starting values differ from the expected ones, so values left unwritten would fail the
    // comparisons.
    float scale = 0, x = 1, y = 0;
    ASSERT_EQ(view->GetBackImageParams(4, &scale, &x, &y), S_OK);
    EXPECT_FLOAT_EQ(scale, 0.01f);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, -32000.0f);
}

TEST_F(FrameDispatch, EditVertexMovesTheSelectedVerticesAsOneUndoStepAndNeedsASelection)
{
    Fill(frame_->Document().Character());
    ComPtr<IMesh> mesh;
    ASSERT_EQ(host_->GetSelMesh(mesh.put()), S_OK);
    CRecordingWindow driver;
    size_t opened = 0;
    // Runs the command with the given steps and keeps their count in opened. The lists used here
    // have one step, so the count is 1 if the dialog came up and 0 if it did not.
    const auto runEditVertex = [&](const std::vector<std::function<void(HWND)>>& steps) {
        opened = RunDialogSteps(
            driver, [&] { frame_->OnCommand(commandids::kVertexEditVertex); }, steps, nullptr, L"Edit Vertex");
    };
    const auto ok = [](HWND dialog) {
        SetDlgItemTextW(dialog, IDC_VERTEX_X, L"3");
        SetDlgItemTextW(dialog, IDC_VERTEX_Y, L"4");
        SetDlgItemTextW(dialog, IDC_VERTEX_Z, L"5");
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    };
    // Without a selected vertex the dialog does not open.
    frame_->OnCommand(commandids::kEditClearUndo);
    // The Cancel step is there to close the dialog should it open after all; otherwise the modal
    // loop would hold the test.
    runEditVertex({[](HWND dialog) { SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); }});
    EXPECT_EQ(opened, 0u);

    frame_->OnCommand(commandids::kEditSelectAll);
    const MeshRecords before = RecordsOf(mesh.Get());
    // At least two vertices are needed to tell one step for the whole edit from one step per
    // vertex.
    ASSERT_GE(before.vertices.size(), 2u);
    runEditVertex({ok});
    EXPECT_EQ(opened, 1u);
    const MeshRecords after = RecordsOf(mesh.Get());
    // Absolute coordinates are written, so the whole selection collapses onto the point (3, 4, 5).
    // The undo must therefore bring back a separate position for each vertex.
    for (const tagVornVertex& vertex : after.vertices)
        EXPECT_TRUE(vertex.x == 3 && vertex.y == 4 && vertex.z == 5);
    frame_->OnCommand(commandids::kUndo);
    const MeshRecords undone = RecordsOf(mesh.Get());
    ASSERT_EQ(undone.vertices.size(), before.vertices.size());
    for (size_t i = 0; i < undone.vertices.size(); ++i) {
        const tagVornVertex &was = before.vertices[i], &is = undone.vertices[i];
        EXPECT_TRUE(is.x == was.x && is.y == was.y && is.z == was.z) << "one Undo gives vertex " << i << " back";
    }
    // The second Undo must reach the Select All step. Had the edit left two steps, this would take
    // back the other one and the vertices would still be selected.
    frame_->OnCommand(commandids::kUndo);
    LONG selected = -1;
    mesh->GetSelVertexCount(&selected);
    EXPECT_EQ(selected, 0) << "the Undo before was the selection's: the edit was one step";
}

} // namespace
