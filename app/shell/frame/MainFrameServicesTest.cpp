// What the frame does for scripts and for its own windows: the global-folder
// services that need its windows, its private messages, the command-state
// timer and the Output window's context menu.
#include "CommandIds.h"
#include "DialogStandIns.h"
#include "FrameFixture.h"
#include "PopupMenus.h"

#include <windowsx.h>

#include <algorithm>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// A global-folder method call as a script makes it, with its parameters and
// the room for its return values.
class CMethodCall {
public:
    // Takes over the VARIANTs in the vector together with what they own. The event points into the
    // two vectors, so neither may change its size while the event is in use.
    CMethodCall(const wchar_t* name, std::vector<VARIANT> parameters, size_t returns)
        : results(returns), parameters_(std::move(parameters))
    {
        for (VARIANT& result : results)
            VariantInit(&result);
        event_.size = sizeof(event_);
        event_.type = eventMethodCall;
        event_.method.Name = const_cast<LPWSTR>(name);
        event_.method.numParams = LONG(parameters_.size());
        event_.method.paramValues = parameters_.data();
        event_.method.numRetVals = LONG(results.size());
        event_.method.returnValues = results.data();
    }
    // Releases the arguments and also whatever answer the frame left in the results, so a test
    // need not clear either.
    ~CMethodCall()
    {
        for (VARIANT& each : parameters_)
            VariantClear(&each);
        for (VARIANT& each : results)
            VariantClear(&each);
    }
    tagVornEvent* Event() { return &event_; }
    std::vector<VARIANT> results;

private:
    std::vector<VARIANT> parameters_;
    tagVornEvent event_{};
};

// The reference added here is the one that CMethodCall's VariantClear releases. A null object
// still gives the type VT_DISPATCH, which passes the frame's check of the types.
VARIANT Dispatch(IDispatch* object)
{
    VARIANT value;
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    if (object)
        object->AddRef();
    return value;
}

VARIANT Long(LONG number)
{
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

VARIANT Bool(bool flag)
{
    VARIANT value;
    value.vt = VT_BOOL;
    value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return value;
}

// The string is allocated for the VARIANT and freed when CMethodCall clears it.
VARIANT Text(const wchar_t* text)
{
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    return value;
}

// The items of a pop-up menu: command and text.
std::vector<std::pair<UINT, std::wstring>> ItemsOf(HMENU menu)
{
    // The items are copied out as text, since the test compares them after the tracker has
    // returned.
    std::vector<std::pair<UINT, std::wstring>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        items.emplace_back(GetMenuItemID(menu, i), text);
    }
    return items;
}

// An object that notes its own end.
class CWatched final : public CComObject<IUnknown> {
public:
    // Keeps a reference to the caller's flag, so the flag has to outlive the object.
    explicit CWatched(bool& gone) : gone_(gone) {}
    ~CWatched() override { gone_ = true; }

private:
    bool& gone_;
};

} // namespace

using FrameServices = FrameFixture;

// Replaces the picker with one that records each request and answers as the case says, then checks
// what went in and what came back to the script.
TEST_F(FrameServices, ObjectPickerGetsTheScriptsArgumentsAndTypedEmptyAnswers)
{
    ComPtr<IUserObject> top;
    ASSERT_EQ(CurrentRoot().As(&top), S_OK);
    ComPtr<IDispatch> root;
    ASSERT_EQ(top.As(&root), S_OK);
    std::vector<shell::ObjectPickRequest> asked;
    bool answer = false;
    // The request is copied before it is changed, so asked holds just what the frame passed. A
    // positive answer fills both the object and the collection; the frame takes the one that fits
    // the method.
    const shell::ObjectPicker previous = shell::SetObjectPicker([&](shell::ObjectPickRequest& request) {
        asked.push_back(request);
        if (answer) {
            request.chosen = root;
            request.collection = ComPtr<IUnknown>(root.Get());
        }
        return answer;
    });
    struct Case {
        const wchar_t* method;
        bool withTitle;
        bool chosen;
        VARTYPE type;
    };
    // The name in small letters shows that the method is found whatever its case.
    const Case cases[] = {
        {L"ChooseObject", true, false, VT_DISPATCH},
        {L"chooseobject", false, true, VT_DISPATCH},
        {L"ChooseObjects", true, true, VT_UNKNOWN},
    };
    for (const Case& c : cases) {
        asked.clear();
        answer = c.chosen;
        std::vector<VARIANT> parameters = {Dispatch(root.Get()), Dispatch(nullptr), Dispatch(nullptr), Long(3),
                                           Bool(true)};
        if (c.withTitle)
            parameters.push_back(Text(L"Pick a bone"));
        CMethodCall call(c.method, std::move(parameters), 1);
        EXPECT_EQ(frame_->onEvent(call.Event()), S_OK);
        // The pointer is printed because a narrow stream cannot print wide text.
        ASSERT_EQ(asked.size(), 1u) << static_cast<const void*>(c.method);
        EXPECT_EQ(asked[0].root, root.Get());
        EXPECT_EQ(asked[0].selectionType, 3);
        EXPECT_TRUE(asked[0].showEmbedded);
        EXPECT_EQ(asked[0].multiple, c.type == VT_UNKNOWN);
        EXPECT_EQ(asked[0].title, c.withTitle ? L"Pick a bone" : L"");
        EXPECT_EQ(asked[0].owner, window_);
        EXPECT_EQ(call.results[0].vt, c.type);
        // A refused pick must give a null pointer under the type checked above, not an empty
        // VARIANT.
        EXPECT_EQ(call.results[0].punkVal != nullptr, c.chosen);
    }
    // Four parameters, a title that is no text or two return values: not a call the frame answers.
    asked.clear();
    CMethodCall tooFew(L"ChooseObject", {Dispatch(root.Get()), Dispatch(nullptr), Dispatch(nullptr), Long(3)}, 1);
    CMethodCall badTitle(L"ChooseObject",
                         {Dispatch(root.Get()), Dispatch(nullptr), Dispatch(nullptr), Long(3), Bool(true), Long(1)}, 1);
    CMethodCall twoReturns(L"ChooseObjects",
                           {Dispatch(root.Get()), Dispatch(nullptr), Dispatch(nullptr), Long(3), Bool(true)}, 2);
    // The frame leaves such calls before it prepares the result, so the type stays VT_EMPTY, while
    // the event itself still reports success.
    for (CMethodCall* call : {&tooFew, &badTitle, &twoReturns}) {
        EXPECT_EQ(frame_->onEvent(call->Event()), S_OK);
        EXPECT_EQ(call->results[0].vt, VT_EMPTY);
    }
    EXPECT_TRUE(asked.empty());
    // The picker refers to locals of this test and must not stay installed after it.
    shell::SetObjectPicker(previous);
}

TEST_F(FrameServices, TextIsDrawnOverTheTopLeftOfTheFrame)
{
    // Everything is painted before the first picture is taken, so that a late paint is not counted
    // as a change made by the text.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    auto capture = [&](CMemoryBitmap& bitmap) { CopyClientSurface(window_, bitmap); };
    // The tool bar's pictures lie under the square too: count the pixels
    // that the text made dark.
    auto newlyDark = [](CMemoryBitmap& before, CMemoryBitmap& after) {
        // Counts a pixel whose red part fell from 64 or more to below 64: 255 to 0 counts, 30 to 0
        // does not. Picture parts that were dark already are left out this way.
        int dark = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                dark += GetRValue(after.Pixel(x, y)) < 64 && GetRValue(before.Pixel(x, y)) >= 64;
        return dark;
    };
    CMemoryBitmap before(100, 100), after(100, 100);
    capture(before);
    // Malformed: the fourth parameter is no text.
    CMethodCall malformed(L"CreateText3D", {Dispatch(nullptr), Long(0), Long(0), Long(7), Long(0)}, 0);
    frame_->onEvent(malformed.Event());
    // The null object in front is enough for the call, as only the types of the first and fourth
    // parameters are looked at.
    CMethodCall call(L"CreateText3D", {Dispatch(nullptr), Long(0), Long(0), Text(L"WWWW"), Long(0)}, 0);
    EXPECT_EQ(frame_->onEvent(call.Event()), S_OK);
    // The drawing reaches the display once the thread looks for messages.
    PumpMessages();
    capture(after);
    // This is the last pixel of the 100 by 100 square, so a white one shows that the copy reached
    // its far corner.
    EXPECT_EQ(after.Pixel(99, 99), RGB(255, 255, 255)) << "the text's square is white";
    EXPECT_GT(newlyDark(before, after), 10) << "and holds the dark strokes of the text";
}

// Uses objects that report their own end to see when the frame drops its references: at the
// closing message of each window, and at the frame's own end.
TEST_F(FrameServices, ClosedToolWindowsLetTheirObjectsGo)
{
    constexpr size_t kCount = size_t(shell::ModelessWindow::Count);
    bool gone[kCount] = {};
    for (size_t i = 0; i < kCount; ++i) {
        ComPtr<CWatched> object;
        // Attach takes over the new object's first reference, so once this round's pointer is gone
        // only the frame keeps the object alive.
        object.Attach(new CWatched(gone[i]));
        frame_->AttachModelessWindow(shell::ModelessWindow(i), object.Get(), nullptr);
    }
    // Each closing message releases its own window's object only.
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(SendMessageW(window_, shell::kMsgModelessClosed + UINT(i), 0, 0), 0);
        // The messages are sent in the windows' order, so after number i the objects 0 to i are
        // gone and the later ones still live.
        for (size_t j = 0; j < kCount; ++j)
            EXPECT_EQ(gone[j], j <= i) << "after message " << shell::kMsgModelessClosed + i;
    }
    // Delete with no focused pane changes nothing; Redraw asks the view.
    EXPECT_EQ(SendMessageW(window_, shell::kMsgRedrawView, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window_, shell::kMsgRunDelete, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window_));

    // A tool window still open when the frame closes is destroyed with it.
    CRecordingWindow tool(100, 100, true);
    bool toolGone = false;
    ComPtr<CWatched> object;
    object.Attach(new CWatched(toolGone));
    frame_->AttachModelessWindow(shell::ModelessWindow::KeySliders, object.Get(), tool.Handle());
    // Drops the test's own reference; otherwise the object would outlive the frame and toolGone
    // would stay false.
    object = nullptr;
    EXPECT_TRUE(Close());
    EXPECT_FALSE(IsWindow(tool.Handle()));
    EXPECT_TRUE(toolGone);
}

TEST_F(FrameServices, CommandStateRequestsJoinIntoOneUpdate)
{
    const size_t before = frame_->CommandStateUpdates();
    // No messages are handled between the five requests, so the timer cannot run before the last
    // of them.
    for (int i = 0; i < 5; ++i)
        frame_->RequestCommandStateUpdate();
    ASSERT_TRUE(PumpTimersUntil([&] { return frame_->CommandStateUpdates() > before; }));
    EXPECT_EQ(frame_->CommandStateUpdates(), before + 1);
    // KillTimer fails when there is no such timer, which makes it a way of asking whether the
    // timer still exists.
    EXPECT_FALSE(KillTimer(window_, shell::kTimerCommandStates)) << "the timer ran once and is gone";
    // A refresh of the character asks again.
    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    ComPtr<IUserObject> object;
    ASSERT_EQ(model.As(&object), S_OK);
    object->Refresh(0xFFFFFFFF);
    // The first update is counted already, so the wait is for a second one.
    ASSERT_TRUE(PumpTimersUntil([&] { return frame_->CommandStateUpdates() > before + 1; }));
}

TEST_F(FrameServices, OutputMenuCopiesAndClears)
{
    std::vector<std::pair<UINT, std::wstring>> shown;
    std::vector<POINT> points;
    UINT answer = 0;
    // Stands in for the pop-up menu: it notes the items and the place, and returns the command the
    // case wants chosen, where 0 means none.
    const shell::MenuTracker previous = shell::SetMenuTracker([&](HMENU menu, POINT at, HWND owner) {
        shown = ItemsOf(menu);
        points.push_back(at);
        EXPECT_EQ(owner, window_);
        return answer;
    });
    host_->OutputText(L"first line");
    HWND output = frame_->OutputWindow();
    struct Case {
        LPARAM point;
        POINT expected;
        UINT answer;
        const wchar_t* textAfter;
    };
    // The point -1, -1 is what Windows sends for the keyboard. Each coordinate is raised to at
    // least 1, so 0, 5 becomes 1, 5 while 300, 400 stays. The clearing case comes last because it
    // empties the pane the others read.
    const Case cases[] = {
        // The Output pane holds whole lines.
        {MAKELPARAM(-1, -1), {1, 1}, 0, L"first line\r\n"}, // from the keyboard, nothing chosen
        {MAKELPARAM(300, 400), {300, 400}, commandids::kCopy, L"first line\r\n"},
        {MAKELPARAM(0, 5), {1, 5}, shell::kCommandClearOutput, L""},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        points.clear();
        // Selects the whole text, so that Copy has something to take.
        SendMessageW(output, EM_SETSEL, 0, -1);
        // The clipboard is emptied for each case, so text found in it later can only come from
        // this case's command.
        if (OpenClipboard(window_)) {
            EmptyClipboard();
            CloseClipboard();
        }
        SendMessageW(output, WM_CONTEXTMENU, WPARAM(output), c.point);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].x, c.expected.x);
        EXPECT_EQ(points[0].y, c.expected.y);
        EXPECT_EQ(shown, (std::vector<std::pair<UINT, std::wstring>>{{commandids::kCopy, L"&Copy"},
                                                                     {shell::kCommandClearOutput, L"C&lear"}}));
        wchar_t text[64] = {};
        GetWindowTextW(output, text, 64);
        EXPECT_STREQ(text, c.textAfter);
        std::wstring copied;
        if (OpenClipboard(window_)) {
            // An empty clipboard gives no handle and copied stays empty. The handle belongs to the
            // clipboard, so it is unlocked but not freed.
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                copied = static_cast<const wchar_t*>(GlobalLock(data));
                GlobalUnlock(data);
            }
            CloseClipboard();
        }
        EXPECT_EQ(copied, c.answer == commandids::kCopy ? L"first line\r\n" : L"");
    }
    shell::SetMenuTracker(previous);
}

// Calls the splitter's event sink directly, as a click on its button would, and records the menu
// that the frame offers.
TEST_F(FrameServices, SkeletonButtonShowsTheJointsMenuAtTheCursor)
{
    std::vector<std::pair<UINT, std::wstring>> shown;
    std::vector<UINT> states;
    std::vector<POINT> points;
    const shell::MenuTracker previous = shell::SetMenuTracker([&](HMENU menu, POINT at, HWND owner) {
        shown = ItemsOf(menu);
        // The state is read before the answer is returned, so it shows the check mark as offered,
        // not as the choice leaves it.
        states.push_back(GetMenuState(menu, shell::kCommandShowJoints, MF_BYCOMMAND));
        points.push_back(at);
        EXPECT_EQ(owner, window_);
        return shell::kCommandShowJoints;
    });
    ComPtr<IQdSplitterEvents> sink;
    ASSERT_EQ(host_->QueryInterface(__uuidof(IQdSplitterEvents), sink.put_void()), S_OK);
    POINT cursor{};
    GetCursorPos(&cursor);
    // Choosing the item twice: the joints are shown by default, and the menu
    // is offered again each time.
    for (int click = 0; click < 2; ++click)
        EXPECT_EQ(sink->ButtonClick(frame_->Splitter(), nullptr, nullptr), S_OK);
    shell::SetMenuTracker(previous);
    EXPECT_EQ(shown, (std::vector<std::pair<UINT, std::wstring>>{{shell::kCommandShowJoints, L"Show Joints"}}));
    // Has to be an ASSERT, since the next check reads the first element.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0] & MF_CHECKED) << "joints show by default";
    ASSERT_EQ(points.size(), 2u);
    // The menu opens at the cursor, but no coordinate is below 1: a cursor at 0, 200 gives 1, 200.
    EXPECT_EQ(points[0].x, std::max<LONG>(cursor.x, 1));
    EXPECT_EQ(points[0].y, std::max<LONG>(cursor.y, 1));
    EXPECT_TRUE(IsWindow(window_));
}
