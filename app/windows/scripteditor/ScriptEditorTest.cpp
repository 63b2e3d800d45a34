// The "Edit Script" window over a script of a test user interface: when it
// opens at all, what it shows and whether it may write, how Apply, OK,
// Cancel and the close box write the text, breakpoints coming from and going
// back to the script, a paused script resumed or stopped, the object going
// away while the window is open, a language's colours and the window's keys.
// Each test works inside the window's own loop from a timer and ends it.
#include <gtest/gtest.h>

#include "ModalWindow.h"
#include "CustomEventNames.h"
#include "OleValues.h"
#include "ScriptEditor.h"
#include "StandInLanguage.h"
#include "TestHost.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"
#include "classes/RootKinds.h"
#include "events/EventConnection.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// SetUp merges this schema into a fresh root for every test, so a path a test looks up
// ("./Schema/Scripts/Greet", "./Schema/Run") must exist here. "Greet" starts without code and gets
// four lines in SetUp, "Lua" and "Code" name their language, and "Locked" is the read-only
// property. The lines in "Line" and "HighlightLine" count from 0, and -1 stands for no highlight.
// The folder "Preferences/ScriptEditor" starts empty, so a test can see what opening the window
// adds to it.
const std::wstring kTestSchema = LR"(<schema>
  <ClassFolder name="Classes">
    <Class name="Breakpoint"><Property name="Line" DataType="datatype:Long"/></Class>
    <Class name="CodeScript">
      <Inherit Target="class:UIScript"/>
      <Property name="ScriptCode" DataType="datatype:ScriptCode"/>
      <Property name="Language" DataType="datatype:Text"/>
      <Property name="HighlightLine" DataType="datatype:Long" DefaultValue="-1"/>
      <Property name="Locked" DataType="datatype:Text" PropFlags="ReadOnly"/>
      <Create Target="class:Breakpoint"/>
    </Class>
    <Class name="DebugRun">
      <Property name="Line" DataType="datatype:Long"/>
      <CustomEvent name="StepInto"/><CustomEvent name="StepOver"/><CustomEvent name="StepOut"/>
      <CustomEvent name="RunToLine"><Parameter name="Line" DataType="datatype:Long"/></CustomEvent>
    </Class>
    <Class name="ScriptLanguage">
      <Property name="FileExtension" DataType="datatype:Text"/>)" +
                                 std::wstring(kScriptLanguageMethods) + LR"(
    </Class>
    <Class name="LanguagePreferences"/>
    <Class name="ScriptComponent">
      <Property name="ForegroundColor" DataType="datatype:Long"/>
      <Property name="BackgroundColor" DataType="datatype:Long"/>
    </Class>
  </ClassFolder>
  <Folder name="Scripts">
    <CodeScript name="Greet"/>
    <CodeScript name="Lua" Language="Lua" ScriptCode="x = 1"/>
    <CodeScript name="Code" Language="Stand"/>
  </Folder>
  <Folder name="ScriptLanguages">
    <ScriptLanguage name="Lua" FileExtension="lua"/>
    <ScriptLanguage name="Stand" FileExtension="sti"/>
  </Folder>
  <Folder name="Preferences"><Folder name="ScriptEditor"/></Folder>
  <DebugRun name="Run" Line="2"/>
</schema>)";

// Cuts each wide character to one byte, which keeps ASCII text intact and nothing beyond it. That
// is enough for the merge log it turns into a failure message.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A host whose user interface is the test's root.
class CEditorTestHost final : public CTestHostOf<IEditCharacter> {
public:
    // Filled at the end of SetUp, once the schema is merged, and emptied in TearDown before the
    // root shuts down. In between the host hands out this object as its user interface.
    ComPtr<IUserObject> ui;
    STDMETHODIMP GetUserInterface(IUserObject** out) noexcept override
    {
        *out = ui.Get();
        // The caller receives a reference of its own and releases it, so one is added here for
        // each successful call.
        if (ui)
            ui->AddRef();
        // Without a user interface the out pointer has been set to null and the call fails, so a
        // caller that tests either of them notices.
        return ui ? S_OK : E_FAIL;
    }
};

// What a test does inside the window's loop; it must end the loop.
std::function<void(CScriptEditor&)>* g_visit = nullptr;
// Run clears this before the window opens and checks it afterwards. Without it, a window that
// closed before the visit would let a test compare values that were never read.
bool g_visited = false;

// Goes through the thread's top-level windows and takes the first one that FromWindow recognises,
// so neither a caption nor a window class is needed. The answer is null while no editor is open,
// which the tests also use to check that none was left behind.
HWND FindEditorWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            // TRUE goes on to the next window; this skips the owner window and any other window of
            // the thread.
            if (!CScriptEditor::FromWindow(window))
                return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            // FALSE ends the enumeration with the match stored. EnumThreadWindows then returns
            // FALSE as well, which is why its result is not looked at.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A thread timer has no window and no context argument, so the visit to run comes from g_visit.
// The modal loop of the editor dispatches the timer message, and the visit therefore runs inside
// that loop.
void CALLBACK VisitEditor(HWND, UINT, UINT_PTR timer, DWORD)
{
    // On a busy machine the timer can come while the window is still being
    // made: it keeps coming until the window is there.
    CScriptEditor* editor = CScriptEditor::FromWindow(FindEditorWindow());
    if (!editor)
        return;
    // Stopped before the visit, not after it: a visit may open dialogs or pump messages, and a
    // timer still running would then enter the same visit a second time.
    KillTimer(nullptr, timer);
    g_visited = true;
    (*g_visit)(*editor);
}

// Every test gets its own host, owner window and object tree. Tests set answer_ and change script_
// first, call Run with a visit that reads the open window and ends it, and then compare the values
// the visit copied out. The window object is not to be used after Run returns.
class ScriptEditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Questions are recorded and answered in place of being shown, since a real message box
        // would wait for a user who is not there. Each entry reads "caption: text", with a missing
        // part taken as empty.
        previousReporter_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
            questions_.push_back(std::wstring(caption ? caption : L"") + L": " + (text ? text : L""));
            return answer_;
        });
        host_.Attach(new CEditorTestHost());
        // The owner is a real window because the editor runs modally over it and a test checks
        // that it is enabled again afterwards. It is created without WS_VISIBLE and stays hidden.
        host_->window = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                        nullptr, nullptr);
        // The concrete pointer is kept beside root_ because InitRoot is called on the class
        // itself, while the rest of the fixture works through the interface.
        auto* record = new CUserInterfaceRoot();
        root_.Attach(static_cast<IUserClassRoot*>(record));
        ASSERT_EQ(record->InitRoot(host_.Get(), L"UserInterface"), S_OK);
        ASSERT_EQ(root_->Startup(), S_OK);
        std::wstring log;
        // The merge log is collected so that a rejected schema fails with its reasons and not just
        // with an error code.
        const LogWriter previousLog = SetLogWriter([&](const wchar_t* line) { log += line + std::wstring(L"\n"); });
        const HRESULT merged = root_->MergeSchemaXML(kTestSchema.c_str());
        // Put back before the result is asserted: a failed ASSERT leaves SetUp at once, and the
        // writer would then still refer to the local string that has gone.
        SetLogWriter(previousLog);
        ASSERT_EQ(merged, S_OK) << Narrow(log);
        ASSERT_EQ(root_.As(&host_->ui), S_OK);
        script_ = At(L"./Schema/Scripts/Greet");
        ASSERT_TRUE(script_);
        VARIANT code;
        V_VT(&code) = VT_BSTR;
        V_BSTR(&code) = SysAllocString(L"one\r\ntwo\r\nthree\r\nfour");
        ASSERT_EQ(script_->SetValueByName(L"ScriptCode", &code), S_OK);
        VariantClear(&code);
    }
    // The order matters. The fixture and the host let go of their objects before the root shuts
    // down, and the owner window and host go after it. The message reporter is restored last, so
    // anything reported during the shutdown still lands in questions_ and does not open a message
    // box.
    void TearDown() override
    {
        script_ = nullptr;
        host_->ui = nullptr;
        root_->Shutdown();
        root_ = nullptr;
        DestroyWindow(host_->window);
        host_ = nullptr;
        SetMessageReporter(previousReporter_);
    }

    // Looks the path up from the root, so paths begin with "./Schema". A path that leads nowhere
    // gives a null pointer, and a test whose later steps depend on the object has to check for it.
    ComPtr<IUserObject> At(const wchar_t* path)
    {
        ComPtr<IUserObject> top, found;
        root_.As(&top);
        // A failed lookup is turned into null whatever it may have left in the out pointer.
        if (FAILED(top->GetObjectByPath(path, found.put())))
            found = nullptr;
        return found;
    }
    // Runs the editor with `visit` inside its loop; the loop's result.
    int Run(IUserObject* object, const wchar_t* property, IUserObject* debugInfo,
            std::function<void(CScriptEditor&)> visit, const char* programKey = nullptr)
    {
        // Points at the parameter of this call, which lives until Run returns. The pointer is
        // cleared again below so that it never outlasts the function it names.
        g_visit = &visit;
        g_visited = false;
        // Set before the window exists, because RunScriptEditor does not return until the window
        // has ended. The timer repeats every 10 ms until VisitEditor finds the window and stops
        // it.
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, &VisitEditor);
        EXPECT_TRUE(timer);
        const int result = RunScriptEditor(host_.Get(), object, property, debugInfo, programKey);
        // A refused open never made the window, so the timer may still run.
        KillTimer(nullptr, timer);
        g_visit = nullptr;
        EXPECT_TRUE(g_visited) << "the window was open";
        return result;
    }
    // The text as the editor holds it at the moment, whether or not it has been written to the
    // object; Code reads the object's side.
    static std::wstring Text(CScriptEditor& editor)
    {
        BSTR text = nullptr;
        editor.Editor()->get_Text(&text);
        CBstr owned(text);
        // The string is copied into the result before the local owner frees it. An empty text may
        // come back as a null BSTR, which is treated as "".
        return text ? text : L"";
    }
    // Replaces the whole text in one call and sends no keystrokes. Tests that need the reaction to
    // single characters use Keys instead.
    static void Type(CScriptEditor& editor, const wchar_t* text)
    {
        CBstr value(SysAllocString(text));
        editor.Editor()->put_Text(value.Get());
    }
    static std::wstring Caption(HWND window)
    {
        wchar_t caption[256] = {};
        GetWindowTextW(window, caption, 256);
        return caption;
    }
    // Reads the stored property and not the editor, which is how the tests tell written text from
    // text that was merely typed. Without an argument it reads the script made in SetUp.
    std::wstring Code(IUserObject* object = nullptr)
    {
        BSTR text = nullptr;
        (object ? object : script_.Get())->GetValueStringByName(L"ScriptCode", &text);
        CBstr owned(text);
        return text ? text : L"";
    }
    // Collects the lines of all children of the script, sorted so that the comparison does not
    // depend on the order in which they were created. Two children on the same line would show up
    // as two entries.
    std::vector<LONG> BreakpointChildren()
    {
        std::vector<LONG> lines;
        ComPtr<IUserObject> child;
        for (HRESULT hr = script_->GetFirstChild(child.put()); hr == S_OK && child;) {
            LONG line = -7;
            child->GetValueLongByName(L"Line", &line);
            lines.push_back(line);
            // The sibling goes into a pointer of its own because the current child is still being
            // asked for it; replacing child directly would release the object during the call.
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = std::move(next);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Adds an unnamed child with a line counted from 0, without touching any open window. An
    // ASSERT in here leaves just this helper: the test is marked as failed but carries on.
    void AddBreakpoint(LONG line)
    {
        ComPtr<IUserObject> made;
        ASSERT_EQ(script_->CreateChildByName(nullptr, L"Breakpoint", nullptr, made.put()), S_OK);
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = line;
        ASSERT_EQ(made->SetValueByName(L"Line", &value), S_OK);
    }

    MessageReporter previousReporter_;
    // In the order they were asked. A test that runs several windows clears it between them, or
    // copies it at the point that matters.
    std::vector<std::wstring> questions_;
    // No is the default, so a question a test did not expect leaves the object as it was.
    int answer_ = IDNO;
    ComPtr<CEditorTestHost> host_;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> script_;
};

// Calls RunScriptEditor directly and not through Run, which would fail because no visit takes
// place. The -1 lies outside the results 0 to 2 of a window that did run.
TEST_F(ScriptEditorWindow, DoesNotOpenWithoutHostObjectOrPropertyName)
{
    struct Case {
        const char* what;
        bool host;
        bool object;
        const wchar_t* property;
    };
    const Case cases[] = {
        {"no host", false, true, L"ScriptCode"},
        {"no object", true, false, L"ScriptCode"},
        {"no property name", true, true, nullptr},
        {"an empty property name", true, true, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            RunScriptEditor(c.host ? host_.Get() : nullptr, c.object ? script_.Get() : nullptr, c.property, nullptr),
            -1)
            << c.what;
        EXPECT_FALSE(FindEditorWindow()) << c.what;
    }
}

TEST_F(ScriptEditorWindow, OpensOnTheTextAndTellsWhetherItMayWrite)
{
    const ComPtr<IUserObject> run = At(L"./Schema/Run");
    const ComPtr<IUserObject> system = At(L"./Schema/Scripts/Lua");
    // The flag makes the whole object read-only for the editor, in contrast to the next case,
    // where just the property "Locked" is.
    ASSERT_EQ(system->SetFlags(kFlagSystem, kFlagSystem), S_OK);
    struct Case {
        const char* what;
        IUserObject* object;
        const wchar_t* property;
        IUserObject* debugInfo;
        std::wstring caption;
        bool readOnly;
    };
    // The caption keeps its two trailing blanks in the writable case, and "(Read Only)" follows
    // the same two blanks in the others. The texts are compared exactly, blanks included.
    const Case cases[] = {
        {"a script", script_.Get(), L"ScriptCode", nullptr, L"Edit Text - ./Schema/Scripts/Greet::ScriptCode  ", false},
        {"a system object", system.Get(), L"ScriptCode", nullptr,
         L"Edit Text - ./Schema/Scripts/Lua::ScriptCode  (Read Only)", true},
        {"a read-only property", script_.Get(), L"Locked", nullptr,
         L"Edit Text - ./Schema/Scripts/Greet::Locked  (Read Only)", true},
        {"a paused script", script_.Get(), L"ScriptCode", run.Get(),
         L"Edit Text - ./Schema/Scripts/Greet::ScriptCode  (Read Only)", true},
    };
    for (const Case& c : cases) {
        std::wstring caption, text;
        bool readOnly = false, editorReadOnly = false, applyShown = false;
        std::wstring okText;
        // Everything is copied out while the window is open, and the expectations run after it has
        // closed. A failed check therefore cannot leave the modal loop running.
        const int result = Run(c.object, c.property, c.debugInfo, [&](CScriptEditor& editor) {
            caption = Caption(editor.Window());
            text = Text(editor);
            readOnly = editor.ReadOnly();
            VARIANT_BOOL flag = VARIANT_FALSE;
            editor.Editor()->get_ReadOnly(&flag);
            editorReadOnly = flag != VARIANT_FALSE;
            applyShown = IsWindowVisible(GetDlgItem(editor.Window(), kScriptApplyButton)) != FALSE;
            wchar_t ok[32] = {};
            GetDlgItemTextW(editor.Window(), IDOK, ok, 32);
            okText = ok;
            // Posted, not sent: the visit returns first and the loop handles the close afterwards.
            PostMessageW(editor.Window(), WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(result, kScriptEditorClosed) << c.what;
        EXPECT_EQ(caption, c.caption) << c.what;
        EXPECT_EQ(readOnly, c.readOnly) << c.what;
        EXPECT_EQ(editorReadOnly, c.readOnly) << c.what;
        // Apply disappears in a debugging window, not in every read-only one: for the system
        // object and the read-only property the button is still shown.
        EXPECT_EQ(applyShown, c.debugInfo == nullptr) << c.what;
        EXPECT_EQ(okText, c.debugInfo ? L"Resume" : L"OK") << c.what;
        // Code reads "ScriptCode", so the case on "Locked" has nothing to compare here.
        if (c.property == std::wstring(L"ScriptCode"))
            EXPECT_EQ(text, Code(c.object)) << c.what;
    }
    EXPECT_FALSE(FindEditorWindow());
    EXPECT_TRUE(IsWindowEnabled(host_->window)) << "the owner takes input again";
}

TEST_F(ScriptEditorWindow, ApplyOkCancelAndTheCloseBoxWriteOnlyWhatTheUserKeeps)
{
    const std::wstring opening = Code();
    struct Case {
        const char* what;
        std::vector<UINT> commands; // IDOK, IDCANCEL, Apply or 0 for the close box
        const wchar_t* typed;
        int answer;
        int result;
        std::wstring written;
        size_t questions;
    };
    // In the last case Apply stores "applied", yet the editor's text still differs from the
    // opening text, so Cancel asks once. The answer No then adds no further write, and "applied"
    // stays. The case without typed text answers Yes on purpose: a question asked wrongly would
    // show up in the count.
    const Case cases[] = {
        {"OK writes", {IDOK}, L"ok text", IDNO, kScriptEditorResume, L"ok text", 0},
        {"Cancel asks, No keeps the object", {IDCANCEL}, L"lost", IDNO, kScriptEditorStop, opening, 1},
        {"Cancel asks, Yes writes", {IDCANCEL}, L"kept", IDYES, kScriptEditorStop, L"kept", 1},
        {"the close box asks too", {0}, L"closed", IDYES, kScriptEditorClosed, L"closed", 1},
        {"nothing changed: no question", {IDCANCEL}, nullptr, IDYES, kScriptEditorStop, opening, 0},
        // The question compares with the text the window opened with, not the applied one.
        {"Apply, then Cancel asks again",
         {kScriptApplyButton, IDCANCEL},
         L"applied",
         IDNO,
         kScriptEditorStop,
         L"applied",
         1},
    };
    for (const Case& c : cases) {
        // Earlier cases may have written to the script, so each one starts again from the same
        // text. The opening text is also what the window compares with when it closes.
        VARIANT reset;
        V_VT(&reset) = VT_BSTR;
        V_BSTR(&reset) = SysAllocString(opening.c_str());
        ASSERT_EQ(script_->SetValueByName(L"ScriptCode", &reset), S_OK);
        VariantClear(&reset);
        questions_.clear();
        answer_ = c.answer;
        const int result = Run(script_.Get(), L"ScriptCode", nullptr, [&](CScriptEditor& editor) {
            if (c.typed)
                Type(editor, c.typed);
            for (UINT command : c.commands) {
                // Sent and not posted, so each command has been carried out before the next one
                // starts. Apply has to store its text before Cancel raises the question.
                if (command)
                    SendMessageW(editor.Window(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
                else
                    SendMessageW(editor.Window(), WM_CLOSE, 0, 0);
            }
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(Code(), c.written) << c.what;
        ASSERT_EQ(questions_.size(), c.questions) << c.what;
        if (!questions_.empty())
            EXPECT_EQ(questions_[0],
                      L"Commit changes: The text has been modified, would you like to commit the changes?")
                << c.what;
    }
}

TEST_F(ScriptEditorWindow, BreakpointsComeFromTheScriptAndGoBackOnePerMarkedLine)
{
    // Two breakpoints on one line cancel out; the highlighted line is marked but is no breakpoint.
    AddBreakpoint(1);
    AddBreakpoint(1);
    AddBreakpoint(3);
    VARIANT highlight;
    V_VT(&highlight) = VT_I4;
    V_I4(&highlight) = 2;
    ASSERT_EQ(script_->SetValueByName(L"HighlightLine", &highlight), S_OK);
    std::vector<LONG> shown;
    long caretLine = -1;
    const int result = Run(script_.Get(), L"ScriptCode", nullptr, [&](CScriptEditor& editor) {
        // Read before the toggles, so this is what loading the script's breakpoints produced.
        shown = editor.BreakpointLines();
        ComPtr<IQdTextSelection> selection;
        editor.Editor()->get_Selection(selection.put());
        selection->get_CurLine(&caretLine);
        editor.ToggleBreakpoint(0);
        editor.ToggleBreakpoint(3);
        editor.ToggleBreakpoint(2);
        SendMessageW(editor.Window(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, kScriptEditorResume);
    EXPECT_EQ(shown, (std::vector<LONG>{3}));
    EXPECT_EQ(caretLine, 2) << "the caret stands on the highlighted line";
    // Starts at a value other than -1, so a failed read cannot pass for a cleared highlight.
    LONG after = 0;
    script_->GetValueLongByName(L"HighlightLine", &after);
    EXPECT_EQ(after, -1) << "shown once";
    EXPECT_EQ(BreakpointChildren(), (std::vector<LONG>{0, 2}));

    // Closing without changes leaves the breakpoints as they are.
    const int second = Run(script_.Get(), L"ScriptCode", nullptr, [&](CScriptEditor& editor) {
        shown = editor.BreakpointLines();
        PostMessageW(editor.Window(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(second, kScriptEditorClosed);
    // BreakpointLines answers in marker order, which need not follow the line numbers, so the
    // lines are sorted before they are compared.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<LONG>{0, 2}));
    EXPECT_EQ(BreakpointChildren(), (std::vector<LONG>{0, 2}));
}

TEST_F(ScriptEditorWindow, APausedScriptGoesOnOrStopsAsTheUserLeavesIt)
{
    const ComPtr<IUserObject> run = At(L"./Schema/Run");
    ComPtr<CCustomEventNames> log;
    log.Attach(new CCustomEventNames());
    // Listens to the custom events of the run object, where the step commands are announced. The
    // connection lives for the whole test, across all its windows.
    CEventConnection listening(run.Get(), log.Get(), eventCustom, DWORD(-1), nullptr, ltInstance);
    // Without a connection the log would stay empty, and the cases that expect no events would
    // pass without proving anything.
    ASSERT_NE(listening.Cookie(), 0u);
    struct Case {
        const char* what;
        std::vector<UINT> commands;
        int result;
        std::vector<std::wstring> events;
    };
    // The two ways to stop differ in the result: the stop button ends with 0, like the close box,
    // and Cancel with 2. The steps fire their events in the order of the commands, and the final
    // IDOK makes the result Resume.
    const Case cases[] = {
        {"Resume", {IDOK}, kScriptEditorResume, {}},
        {"the resume button", {kScriptResumeRun}, kScriptEditorResume, {}},
        {"the stop button", {kScriptStopRun}, kScriptEditorClosed, {}},
        {"Stop", {IDCANCEL}, kScriptEditorStop, {}},
        {"steps, then Resume",
         {kScriptStepInto, kScriptStepOver, kScriptStepOut, kScriptRunToLine, IDOK},
         kScriptEditorResume,
         {L"StepInto", L"StepOver", L"StepOut", L"RunToLine"}},
    };
    const std::wstring opening = Code();
    for (const Case& c : cases) {
        // The log is shared by all cases, so it is emptied before each window; otherwise the
        // events of one would count against the next.
        log->names.clear();
        std::wstring status;
        long caretLine = -1;
        const int result = Run(script_.Get(), L"ScriptCode", run.Get(), [&](CScriptEditor& editor) {
            ComPtr<IQdTextSelection> selection;
            editor.Editor()->get_Selection(selection.put());
            selection->get_CurLine(&caretLine);
            HWND bar = FindWindowExW(editor.Window(), nullptr, STATUSCLASSNAMEW, nullptr);
            wchar_t text[128] = {};
            // Parts of a status bar count from 0, so this is the second one.
            SendMessageW(bar, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
            status = text;
            for (UINT command : c.commands)
                SendMessageW(editor.Window(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(log->names, c.events) << c.what;
        EXPECT_EQ(caretLine, 2) << c.what << ": the paused line";
        EXPECT_EQ(status, L"Script execution paused at line: 3") << c.what;
        EXPECT_EQ(Code(), opening) << c.what << ": a paused script's text is not written";
    }
}

TEST_F(ScriptEditorWindow, WhenTheObjectGoesTheWindowCanNoLongerWrite)
{
    bool okEnabled = true, applyEnabled = true, stillOpen = false;
    const int result = Run(script_.Get(), L"ScriptCode", nullptr, [&](CScriptEditor& editor) {
        // The text now differs from the opening one, which would normally bring up the question on
        // closing. That none comes is therefore due to the missing object.
        Type(editor, L"orphan");
        ASSERT_EQ(script_->RemoveSelf(), S_OK);
        okEnabled = IsWindowEnabled(GetDlgItem(editor.Window(), IDOK)) != FALSE;
        applyEnabled = IsWindowEnabled(GetDlgItem(editor.Window(), kScriptApplyButton)) != FALSE;
        // Runs the command itself, since the disabled button could no longer be clicked. The
        // command must not end the window either, for the text has nowhere to go.
        editor.ExecuteCommand(IDOK);
        // Lets a close that the command might have posted take effect before the window is tested
        // for being open.
        PumpMessages();
        stillOpen = IsWindow(editor.Window()) != FALSE;
        SendMessageW(editor.Window(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(result, kScriptEditorClosed);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(applyEnabled);
    EXPECT_TRUE(stillOpen) << "OK has nothing to apply to";
    EXPECT_TRUE(questions_.empty()) << "nothing to ask about";
}

TEST_F(ScriptEditorWindow, ALanguageGetsItsColoursOnceAndTheEditorUsesThem)
{
    const ComPtr<IUserObject> lua = At(L"./Schema/Scripts/Lua");
    OLE_COLOR textColour = 0;
    // The first round finds no preferences for the language and makes them; the second finds them
    // there. The list of names must be the same both times, so a second set of components would
    // fail the comparison.
    for (int opening = 0; opening < 2; ++opening) {
        Run(lua.Get(), L"ScriptCode", nullptr, [&](CScriptEditor& editor) {
            editor.Editor()->get_TextColor(&textColour);
            PostMessageW(editor.Window(), WM_CLOSE, 0, 0);
        });
        const ComPtr<IUserObject> preferences = At(L"./Schema/Preferences/ScriptEditor/Lua");
        ASSERT_TRUE(preferences) << opening;
        std::vector<std::wstring> names;
        ComPtr<IUserObject> child;
        for (HRESULT hr = preferences->GetFirstChild(child.put()); hr == S_OK && child;) {
            // Room for 64 characters and the terminating null, the 64 being the length passed to
            // GetName.
            wchar_t name[65] = {};
            child->GetName(name, 64);
            names.emplace_back(name);
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = std::move(next);
        }
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Text", L"Selection", L"Comments", L"Strings", L"LanguageKeywords",
                                                    L"ApplicationKeywords", L"BlockCompletion", L"Breakpoints",
                                                    L"CurrentLine"}))
            << opening << ": made once";
    }
    DWORD breakpointsBack = 0;
    At(L"./Schema/Preferences/ScriptEditor/Lua/Breakpoints")->GetValueDWORDByName(L"BackgroundColor", &breakpointsBack);
    EXPECT_EQ(breakpointsBack, 0x7F7FFFu);
    // The value comes from the second opening, when the colours were already stored, and so shows
    // that existing ones are used too.
    EXPECT_EQ(textColour, OLE_COLOR(0x80000008));
}

// Three openings in a row. The first has no key and shows the defaults, the second reads values
// written by hand, and the third reads what the second stored on closing. Each visit moves the
// window before closing it, so the place read at an opening differs from the place kept
// afterwards.
TEST_F(ScriptEditorWindow, AnExistingSettingsKeyGivesThePlaceAndFontAndKeepsThem)
{
    // The process number keeps test runs that happen at the same time from sharing a key.
    const std::string programKey = "Software\\Kinovane tests\\editor-" + std::to_string(GetCurrentProcessId());
    const std::string settings = programKey + "\\ScriptEditor";
    // A destructor does the removal so that a failed ASSERT, which leaves the test early, still
    // clears the registry. It deletes no more than this process's own key.
    struct Cleanup {
        std::string key;
        ~Cleanup() { RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str()); }
    } cleanup{programKey};
    BOOL italic = FALSE;
    auto run = [&](RECT& place, std::wstring& face, CY& size) {
        return Run(
            script_.Get(), L"ScriptCode", nullptr,
            [&](CScriptEditor& editor) {
                GetWindowRect(editor.Window(), &place);
                ComPtr<IFontDisp> fontDisp;
                // The size is available through IFont, so the font that get_Font returns is asked
                // for that interface.
                ComPtr<IFont> font;
                editor.Editor()->get_Font(fontDisp.put());
                fontDisp.As(&font);
                BSTR name = nullptr;
                font->get_Name(&name);
                CBstr owned(name);
                face = name ? name : L"";
                font->get_Size(&size);
                font->get_Italic(&italic);
                // Done after the opening place has been read. At 40, 50 with a size of 420 by 260
                // the window ends at 460 and 310, the right and bottom edges the last opening must
                // show.
                MoveWindow(editor.Window(), 40, 50, 420, 260, FALSE);
                PostMessageW(editor.Window(), WM_CLOSE, 0, 0);
            },
            programKey.c_str());
    };
    // Without the key nothing is read and nothing is left behind.
    RECT place{};
    std::wstring defaultFace, face;
    CY defaultSize{}, size{};
    run(place, defaultFace, defaultSize);
    HKEY probe = nullptr;
    // The window was moved and closed in the run above, yet the sub-key must still be missing: the
    // window fills an existing key and does not make one.
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, settings.c_str(), 0, KEY_READ, &probe), ERROR_SUCCESS);
    EXPECT_EQ(place.right - place.left, 500) << "the default size";

    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, settings.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The font size is a CY, which counts in ten-thousandths, so 240000 means 24 points. The
    // values stand in the same order as the names below.
    const DWORD values[] = {100, 120, 700, 520, 240000, 1};
    const char* names[] = {"Left", "Top", "Right", "Bottom", "FontSize", "FontItalic"};
    for (size_t i = 0; i < 6; ++i)
        RegSetValueExA(key, names[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]), sizeof(DWORD));
    // The 6 bytes are the five letters and the terminating null, which a REG_SZ value is expected
    // to include.
    RegSetValueExA(key, "FontName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Arial"), 6);
    RegCloseKey(key);
    run(place, face, size);
    EXPECT_EQ(place.left, 100);
    EXPECT_EQ(place.top, 120);
    EXPECT_EQ(place.right, 700);
    EXPECT_EQ(place.bottom, 520);
    // The font object takes the nearest size the system has.
    EXPECT_GT(size.int64, defaultSize.int64);
    EXPECT_TRUE(italic);
    // The face and size actually obtained are kept for the comparison, because the system may
    // offer something other than what the key asked for.
    const std::wstring keptFace = face;
    const CY keptSize = size;
    // Closing kept the place and the font the window had then.
    run(place, face, size);
    EXPECT_EQ(place.left, 40);
    EXPECT_EQ(place.top, 50);
    EXPECT_EQ(place.right, 460);
    EXPECT_EQ(place.bottom, 310);
    EXPECT_EQ(face, keptFace);
    EXPECT_EQ(size.int64, keptSize.int64);
    EXPECT_TRUE(italic);
}

TEST_F(ScriptEditorWindow, TheBreakpointCommandMarksTheCaretLineAndPlainKeysReachTheEditor)
{
    std::vector<std::vector<LONG>> marks;
    std::vector<LRESULT> answers;
    Run(script_.Get(), L"ScriptCode", nullptr, [&](CScriptEditor& editor) {
        ComPtr<IQdTextSelection> selection;
        editor.Editor()->get_Selection(selection.put());
        selection->MoveTo(0, 1, selMove, 0);
        editor.ExecuteCommand(kScriptToggleBreakpoint);
        marks.push_back(editor.BreakpointLines());
        editor.ExecuteCommand(kScriptToggleBreakpoint);
        marks.push_back(editor.BreakpointLines());
        // Without Ctrl held every key goes on to the code editor.
        for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_CHAR), UINT(WM_KEYUP)}) {
            // A message as the modal loop would have taken it from the queue. It travels by
            // pointer, and SendMessage returns before it goes out of scope.
            MSG key{editor.Window(), message, 'B', 0, 0, {}};
            answers.push_back(
                SendMessageW(editor.Window(), uikit::kMsgModalKeyQuery, 0, reinterpret_cast<LPARAM>(&key)));
        }
        marks.push_back(editor.BreakpointLines());
        PostMessageW(editor.Window(), WM_CLOSE, 0, 0);
    });
    // The command sets the marker and then removes it again. The plain B, in its three messages,
    // leaves the lines unmarked.
    EXPECT_EQ(marks, (std::vector<std::vector<LONG>>{{1}, {}, {}}));
    EXPECT_EQ(answers, (std::vector<LRESULT>{1, 1, 1}));
}

TEST_F(ScriptEditorWindow, ScreenshotOfAPausedScript)
{
    AddBreakpoint(0);
    const ComPtr<IUserObject> run = At(L"./Schema/Run");
    RECT editorArea{}, windowRect{};
    int buttons = 0;
    bool drawn = false;
    Run(script_.Get(), L"ScriptCode", run.Get(), [&](CScriptEditor& editor) {
        // Paints the window and its children before the call returns, so the copy below does not
        // catch areas that are still waiting to be drawn.
        RedrawWindow(editor.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpMessages();
        GetWindowRect(editor.Window(), &windowRect);
        CMemoryBitmap picture(windowRect.right - windowRect.left, windowRect.bottom - windowRect.top);
        CopyWindowSurface(editor.Window(), picture);
        drawn = picture.SavePng(L"script-editor.png");
        HWND toolbar = FindWindowExW(editor.Window(), nullptr, TOOLBARCLASSNAMEW, nullptr);
        buttons = int(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
        // Finds the code editor by ruling out the other children: buttons, tool bar, declaration
        // box and status bar. A further control added to the window's template would have to be
        // excluded here too, or it could be measured in the editor's place.
        HWND code = GetWindow(editor.Window(), GW_CHILD);
        for (; code; code = GetWindow(code, GW_HWNDNEXT)) {
            wchar_t name[64] = {};
            GetClassNameW(code, name, 64);
            if (std::wstring(name).find(L"Button") == std::wstring::npos && code != toolbar &&
                GetDlgCtrlID(code) != kScriptDeclarationBox && std::wstring(name) != STATUSCLASSNAMEW) {
                GetWindowRect(code, &editorArea);
                break;
            }
        }
        SendMessageW(editor.Window(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    });
    EXPECT_TRUE(drawn);
    // TB_BUTTONCOUNT counts separators as well as real buttons, so a separator added to the tool
    // bar changes this number.
    EXPECT_EQ(buttons, 24) << "a debugging window shows every button";
    EXPECT_GT(editorArea.right - editorArea.left, 300) << "the code editor fills the window's width";
    EXPECT_GT(editorArea.bottom - editorArea.top, 150);
    EXPECT_LT(editorArea.bottom, windowRect.bottom - 21) << "above the buttons";
}

// Find and Replace over "alpha beta / beta gamma / Beta beta_x / end".
class ScriptEditorSearch : public ScriptEditorWindow {
protected:
    static constexpr const wchar_t* kText = L"alpha beta\r\nbeta gamma\r\nBeta beta_x\r\nend";

    static ComPtr<IQdTextSelection> Selection(CScriptEditor& editor)
    {
        ComPtr<IQdTextSelection> selection;
        editor.Editor()->get_Selection(selection.put());
        return selection;
    }
    // The selection's text and its first line and column.
    static std::wstring Selected(CScriptEditor& editor, LONG* line = nullptr, LONG* column = nullptr)
    {
        const ComPtr<IQdTextSelection> selection = Selection(editor);
        BSTR text = nullptr;
        selection->get_Text(&text);
        CBstr owned(text);
        if (line)
            selection->get_TopLine(line);
        if (column) {
            // The extents give the columns of both ends, and the start is what the callers
            // compare.
            LONG start = 0, end = 0;
            selection->GetExtents(&start, &end);
            *column = start;
        }
        return text ? text : L"";
    }
    static std::wstring BoxText(HWND dialog, int box)
    {
        wchar_t text[256] = {};
        GetDlgItemTextW(dialog, box, text, 256);
        return text;
    }
    // BM_CLICK is sent, so the dialog has finished handling the click on return and the editor can
    // be read right away.
    static void Press(HWND dialog, int button) { SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0); }
    // Clicks the box when its state differs from the one wanted, so the dialog is notified as it
    // would be by a user. The result does not depend on options carried over from an earlier
    // dialog.
    static void Check(HWND dialog, int box, bool on)
    {
        if ((IsDlgButtonChecked(dialog, box) == BST_CHECKED) != on)
            Press(dialog, box);
    }
    // Asks the window about the key as its modal loop does. An answer of 0 means the window used
    // the key up itself, and 1 that it goes on to the code editor.
    static LRESULT PressF3(CScriptEditor& editor)
    {
        MSG key{editor.Window(), WM_KEYDOWN, VK_F3, 0, 0, {}};
        return SendMessageW(editor.Window(), uikit::kMsgModalKeyQuery, 0, reinterpret_cast<LPARAM>(&key));
    }
    // Runs a command that opens a modal dialog and hands the steps to that dialog, recognised by
    // its caption. The command comes back once the dialog has closed, so the last step has to
    // press Cancel.
    size_t Steps(CScriptEditor& editor, UINT command, const wchar_t* caption,
                 const std::vector<std::function<void(HWND)>>& steps)
    {
        return RunDialogSteps(
            owner_, [&] { editor.ExecuteCommand(command); }, steps, nullptr, caption);
    }

    CRecordingWindow owner_;
};

// The word at the caret fills the box; the dialog's new text and "Up" are
// what F3 repeats, and a text that does not occur is said.
TEST_F(ScriptEditorSearch, FindStartsFromTheCaretAndF3RepeatsTheDialogsSearch)
{
    std::wstring prefilled, multiLinePrefill, found, foundByF3;
    std::vector<std::wstring> said;
    LONG foundLine = -1, f3Line = -1, f3Column = -1;
    // Begins at the answer of an unhandled key, so the 0 expected below has to come from the
    // window.
    LRESULT f3Answer = 1;
    Run(script_.Get(), L"ScriptCode", nullptr, [&](CScriptEditor& editor) {
        Type(editor, kText);
        Selection(editor)->MoveTo(1, 2, selMove, 0); // in "Beta" of the third line
        Steps(editor, kScriptFind, L"Find",
              {[&](HWND d) {
                   prefilled = BoxText(d, IDC_SEARCH_FIND_TEXT);
                   SetDlgItemTextW(d, IDC_SEARCH_FIND_TEXT, L"beta");
                   Check(d, IDC_SEARCH_MATCH_CASE, true);
                   Check(d, IDC_SEARCH_WHOLE_WORD, true);
                   Press(d, IDC_SEARCH_UP);
                   Press(d, IDOK);
                   found = Selected(editor, &foundLine);
               },
               [](HWND d) { Press(d, IDCANCEL); }});
        f3Answer = PressF3(editor);
        foundByF3 = Selected(editor, &f3Line, &f3Column);

        // Over several lines the selection is no search text: the word at the caret is.
        Selection(editor)->MoveTo(0, 0, selMove, 0);
        // Column 7 of "beta gamma" lies inside "gamma", which begins at column 5, so the caret
        // ends in that word while the selection covers two lines.
        Selection(editor)->MoveTo(7, 1, selExtend, 0); // ends in "gamma"
        Steps(editor, kScriptFind, L"Find", {[&](HWND d) {
                  multiLinePrefill = BoxText(d, IDC_SEARCH_FIND_TEXT);
                  SetDlgItemTextW(d, IDC_SEARCH_FIND_TEXT, L"zzz");
                  Press(d, IDOK);
                  Press(d, IDCANCEL);
              }});
        // Copied before the window closes, so the list holds what the searches said and nothing
        // from the closing.
        said = questions_;
        PostMessageW(editor.Window(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(prefilled, L"Beta");
    EXPECT_EQ(found, L"beta");
    EXPECT_EQ(foundLine, 1) << "upwards, whole word and case: the second line's";
    EXPECT_EQ(f3Answer, 0) << "F3 is the editor's";
    EXPECT_EQ(foundByF3, L"beta");
    EXPECT_EQ(f3Line, 0) << "F3 goes on upwards";
    EXPECT_EQ(multiLinePrefill, L"gamma");
    EXPECT_EQ(said, (std::vector<std::wstring>{L"Find Text: Text not found"}));
}

TEST_F(ScriptEditorSearch, ReplaceOffersWhatTheScopeAllowsAndReplacesWithinIt)
{
    bool selectionEnabled = true, wholeFileChecked = false;
    std::vector<bool> singleStepsEnabled; // Find Next and Replace, after each scope
    std::wstring afterSelection, afterReplace, afterAll;
    std::vector<std::wstring> said;
    Run(script_.Get(), L"ScriptCode", nullptr, [&](CScriptEditor& editor) {
        Type(editor, kText);
        // Nothing selected: the whole file only.
        Selection(editor)->MoveTo(0, 3, selMove, 0);
        Steps(editor, kScriptReplace, L"Replace", {[&](HWND d) {
                  selectionEnabled = IsWindowEnabled(GetDlgItem(d, IDC_SEARCH_SELECTION));
                  wholeFileChecked = IsDlgButtonChecked(d, IDC_SEARCH_WHOLE_FILE) == BST_CHECKED;
                  SetDlgItemTextW(d, IDC_SEARCH_FIND_TEXT, L"zzz");
                  // Both buttons fail on the same text but say it under different captions:
                  // Replace reports under "Find Text" and Replace All under "Replace Text".
                  Press(d, IDC_SEARCH_REPLACE);
                  Press(d, IDC_SEARCH_REPLACE_ALL);
                  Press(d, IDCANCEL);
              }});
        // The first two lines selected: "Selection" leaves Replace All and Cancel.
        Selection(editor)->MoveTo(0, 0, selMove, 0);
        Selection(editor)->MoveTo(10, 1, selExtend, 0);
        Steps(editor, kScriptReplace, L"Replace", {[&](HWND d) {
                  auto singleSteps = [&] {
                      // True when both buttons are enabled. The values expected are true before
                      // "Selection" is chosen, false with it, and true once the whole file is
                      // back.
                      singleStepsEnabled.push_back(IsWindowEnabled(GetDlgItem(d, IDOK)) &&
                                                   IsWindowEnabled(GetDlgItem(d, IDC_SEARCH_REPLACE)));
                  };
                  singleSteps();
                  Press(d, IDC_SEARCH_SELECTION);
                  singleSteps();
                  SetDlgItemTextW(d, IDC_SEARCH_FIND_TEXT, L"beta");
                  SetDlgItemTextW(d, IDC_SEARCH_REPLACE_TEXT, L"B");
                  Check(d, IDC_SEARCH_WHOLE_WORD, true);
                  Check(d, IDC_SEARCH_MATCH_CASE, true);
                  Press(d, IDC_SEARCH_REPLACE_ALL);
                  afterSelection = Text(editor);
                  Press(d, IDC_SEARCH_WHOLE_FILE);
                  singleSteps();
                  Press(d, IDCANCEL);
              }});
        // The whole file: Replace takes the next one, Replace All the rest.
        Selection(editor)->MoveTo(0, 0, selMove, 0);
        Steps(editor, kScriptReplace, L"Replace", {[&](HWND d) {
                  SetDlgItemTextW(d, IDC_SEARCH_FIND_TEXT, L"Beta");
                  SetDlgItemTextW(d, IDC_SEARCH_REPLACE_TEXT, L"D");
                  Press(d, IDC_SEARCH_REPLACE);
                  afterReplace = Text(editor);
                  // With case and whole word off, the "beta" inside "beta_x" matches as well, and
                  // Replace All turns it into "D_x".
                  Check(d, IDC_SEARCH_MATCH_CASE, false);
                  Check(d, IDC_SEARCH_WHOLE_WORD, false);
                  Press(d, IDC_SEARCH_REPLACE_ALL);
                  afterAll = Text(editor);
                  Press(d, IDCANCEL);
              }});
        said = questions_;
        PostMessageW(editor.Window(), WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(selectionEnabled);
    EXPECT_TRUE(wholeFileChecked);
    EXPECT_EQ(said, (std::vector<std::wstring>{L"Find Text: Text not found", L"Replace Text: Text not found"}));
    EXPECT_EQ(singleStepsEnabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(afterSelection, L"alpha B\r\nB gamma\r\nBeta beta_x\r\nend");
    EXPECT_EQ(afterReplace, L"alpha B\r\nB gamma\r\nD beta_x\r\nend");
    EXPECT_EQ(afterAll, L"alpha B\r\nB gamma\r\nD D_x\r\nend");
}

} // namespace

// The language services with the stand-in language answering for the script
// "Code". Each case types into the window from a timer and looks at the
// result from the next one, which comes only once the typed keys are handled,
// member list loop or not.
class ScriptLanguageServices : public ScriptEditorWindow {
protected:
    void SetUp() override
    {
        ScriptEditorWindow::SetUp();
        language_ = CStandInLanguage::Make();
        // Has to be in place before a window opens, because the editor looks for its language and
        // loads the syntax while it is being set up.
        ASSERT_TRUE(language_->Install(At(L"./Schema/ScriptLanguages/Stand").Get()));
        code_ = At(L"./Schema/Scripts/Code");
    }
    void TearDown() override
    {
        // Taken off while the language object still exists; the base class shuts the tree down
        // afterwards.
        language_->Remove();
        code_ = nullptr;
        ScriptEditorWindow::TearDown();
    }

    using Step = std::function<void(CScriptEditor&)>;
    // Runs the window on "Code" with the steps, one per timer; the last closes it.
    void RunSteps(std::vector<Step> steps)
    {
        steps.push_back([](CScriptEditor& editor) { editor.ExecuteCommand(kScriptClose); });
        // The static pointer refers to this call's parameter and is cleared at the end, so steps
        // cannot run outside RunSteps.
        steps_ = &steps;
        next_ = 0;
        Run(code_.Get(), L"ScriptCode", nullptr, [](CScriptEditor& editor) { NextStep(editor); });
        EXPECT_EQ(next_, steps.size()) << "every step ran";
        steps_ = nullptr;
    }
    static void NextStep(CScriptEditor& editor)
    {
        // The index moves on before the step runs, so a timer that comes while the step is still
        // busy takes the following step and not this one again.
        Step& step = (*steps_)[next_++];
        if (next_ < steps_->size())
            SetTimer(nullptr, 0, 1, &StepTimer);
        step(editor);
    }
    static void CALLBACK StepTimer(HWND, UINT, UINT_PTR timer, DWORD)
    {
        // Each timer serves one step. If the window has gone in the meantime, the remaining steps
        // are dropped and the count checked in RunSteps shows it.
        KillTimer(nullptr, timer);
        if (CScriptEditor* editor = CScriptEditor::FromWindow(FindEditorWindow()))
            NextStep(*editor);
    }
    // Posts the keys as the user types them: Escape and Enter as key presses,
    // everything else as characters.
    static void Keys(CScriptEditor& editor, const std::wstring& keys)
    {
        // Posted, so the keys wait in the queue and pass in order through whichever loop is
        // running, the window's or the member list's. Nothing has happened yet when this returns;
        // results belong in the next step.
        for (wchar_t key : keys) {
            if (key == L'\x1b' || key == L'\r')
                PostMessageW(editor.CodeWindow(), WM_KEYDOWN, key == L'\r' ? VK_RETURN : VK_ESCAPE, 0);
            else
                PostMessageW(editor.CodeWindow(), WM_CHAR, key, 0);
        }
    }
    // Takes line and column in reading order and swaps them for MoveTo, which wants the column
    // first.
    static void MoveCaret(CScriptEditor& editor, LONG line, LONG column, LONG flags)
    {
        ComPtr<IQdTextSelection> selection;
        editor.Editor()->get_Selection(selection.put());
        selection->MoveTo(column, line, selMove, flags);
    }
    static std::vector<std::wstring> Labels(CScriptEditor& editor)
    {
        std::vector<std::wstring> labels;
        for (const uikit::CListPopupItem& item : editor.MemberList().Items())
            labels.emplace_back(item.text.begin(), item.text.end());
        return labels;
    }
    // A tip that was never created and one that is merely hidden give the same answer, so the
    // tests compare a single text either way.
    static std::wstring TipText(uikit::CInfoTip& tip)
    {
        if (!tip.Exists() || !IsWindowVisible(tip.Handle()))
            return L"(hidden)";
        return std::wstring(tip.Text().begin(), tip.Text().end());
    }

    // Also records the calls made to it, which a test reads after the window has closed.
    ComPtr<CStandInLanguage> language_;
    ComPtr<IUserObject> code_;
    // Static because the timer callback receives no pointer to the fixture. As a result one window
    // at a time can run steps.
    static inline std::vector<Step>* steps_ = nullptr;
    static inline size_t next_ = 0;
};

TEST_F(ScriptLanguageServices, TheSyntaxColoursTheTextAndMakesTheAccessors)
{
    long words = 0, blocks = 0, events = 0;
    std::vector<std::wstring> begins;
    std::vector<DWORD> types;
    std::vector<char> delimiters;
    std::vector<std::vector<bool>> ends;
    std::wstring declaration;
    RunSteps({[&](CScriptEditor& editor) {
        ComPtr<IQdColoredTextCollection> coloured;
        ComPtr<IQdTextBlockCollection> textBlocks;
        ComPtr<IQdEventStringCollection> eventStrings;
        editor.Editor()->get_ColoredText(coloured.put());
        editor.Editor()->get_TextBlocks(textBlocks.put());
        editor.Editor()->get_EventStrings(eventStrings.put());
        coloured->get_Count(&words);
        textBlocks->get_Count(&blocks);
        eventStrings->get_Count(&events);
        for (const ScriptAccessor& accessor : editor.Accessors()) {
            // Built from the length kept with the accessor. The array has 16 places, and
            // "members_of_ever" is the 15 characters that fit before the terminating null.
            begins.emplace_back(accessor.begin, size_t(accessor.beginLength));
            types.push_back(accessor.type);
            delimiters.push_back(accessor.delimiter);
            // Three samples for each rule: a blank, a letter and a closing bracket. The list of
            // "(" is ended by ")" alone, so blanks and names can be typed as arguments.
            ends.push_back(
                {accessor.endRule.Matches(L" "), accessor.endRule.Matches(L"a"), accessor.endRule.Matches(L")")});
        }
        wchar_t text[64] = {};
        GetDlgItemTextW(editor.Window(), kScriptDeclarationBox, text, 64);
        declaration = text;
    }});
    EXPECT_EQ(words, 5) << "four keywords and one of the application";
    EXPECT_EQ(blocks, 2) << "a comment and a string";
    EXPECT_EQ(events, 4) << "three accessors and the highlight tag";
    EXPECT_EQ(begins, (std::vector<std::wstring>{L".", L"(", L"members_of_ever"})) << "a begin is cut to 15";
    EXPECT_EQ(types, (std::vector<DWORD>{1, 2, 1})) << "type names without regard to case; unknown ones add nothing";
    EXPECT_EQ(delimiters, (std::vector<char>{0, ',', 0}));
    EXPECT_EQ(ends, (std::vector<std::vector<bool>>{{true, false, true}, {false, false, true}, {true, false, true}}))
        << "without an end rule a character that is no letter, digit or underscore ends the list";
    EXPECT_EQ(declaration, L"stand-in script");
}

TEST_F(ScriptLanguageServices, MemberAndParameterListsFollowTheTyping)
{
    // Stays in row when the list is closed, since the reading step returns before it asks for the
    // selection.
    constexpr int kNoRow = -2;
    struct Case {
        const char* what;
        std::wstring keys;
        bool nextLine; // the caret goes to the next line afterwards
        std::wstring text;
        bool open;
        std::vector<std::wstring> items; // when open
        int row;                         // the selected row when open
        LONG column;                     // the list's start column when open
        std::wstring returns;            // the "returns" tip
    };
    const std::vector<std::wstring> members{L"event onChange", L"move", L"name", L"size"};
    const std::vector<std::wstring> parameters{L"x", L"y", L"z"};
    // The column is where the list's text starts: 4 after "obj." and 9 after "obj.move(". Rows
    // count from 0, so "si" selects "size" in row 3, and one comma inside the call selects
    // parameter 1. In the case with "\x1b" the string is split in two because a hexadecimal escape
    // would otherwise swallow the digit that follows it.
    const Case cases[] = {
        {"\".\" opens the members of the expression before it", L"obj.", false, L"obj.", true, members, 0, 4,
         L"(hidden)"},
        {"typing selects the first match", L"obj.si", false, L"obj.si", true, members, 3, 4, L"(hidden)"},
        {"a blank completes a match and closes", L"obj.na ", false, L"obj.name ", false, {}, kNoRow, 0, L"(hidden)"},
        {"a blank without a match closes as typed", L"obj.zz ", false, L"obj.zz ", false, {}, kNoRow, 0, L"(hidden)"},
        {"a letter does not end the list", L"obj.n", false, L"obj.n", true, members, 2, 4, L"(hidden)"},
        {"Escape closes without completing", L"obj.na\x1b", false, L"obj.na", false, {}, kNoRow, 0, L"(hidden)"},
        {"Enter completes a match", L"obj.mo\r", false, L"obj.move", false, {}, kNoRow, 0, L"(hidden)"},
        {"Enter before any match keeps the list", L"obj.\r", false, L"obj.", true, members, 0, 4, L"(hidden)"},
        {"another line closes without completing", L"obj.na", true, L"obj.na\r\n", false, {}, kNoRow, 0, L"(hidden)"},
        {"a second accessor completes the first list",
         L"obj.na.",
         false,
         L"obj.name.",
         false,
         {},
         kNoRow,
         0,
         L"(hidden)"},
        {"\"(\" opens the parameter tip", L"obj.move(", false, L"obj.move(", true, parameters, 0, 9,
         L"returns boolean"},
        {"the parameter follows the caret", L"obj.move(1,", false, L"obj.move(1,", true, parameters, 1, 9,
         L"returns boolean"},
        {"\",\" reopens the parameters at the reported index",
         L"obj.move(\x1b"
         L"1,2,",
         false, L"obj.move(1,2,", true, parameters, 2, 9, L"returns boolean"},
        {"\")\" ends the call without inserting",
         L"obj.move(1)",
         false,
         L"obj.move(1)",
         false,
         {},
         kNoRow,
         0,
         L"(hidden)"},
        {"an expression without members opens nothing", L"other.", false, L"other.", false, {}, kNoRow, 0, L"(hidden)"},
    };
    for (const Case& c : cases) {
        std::wstring text, returns;
        bool open = false;
        std::vector<std::wstring> items;
        int row = kNoRow;
        LONG column = -1;
        std::vector<Step> steps{[&](CScriptEditor& editor) {
            // Leaves an empty second line for the case that moves the caret there. That line break
            // is why the expected texts end in "\r\n" too.
            Type(editor, L"\r\n");
            MoveCaret(editor, 0, 0, 0);
            Keys(editor, c.keys);
        }};
        // A step of its own, so the list is open and the letters are in before the caret leaves
        // the line.
        if (c.nextLine)
            steps.push_back([](CScriptEditor& editor) { MoveCaret(editor, 1, 0, 7); });
        steps.push_back([&](CScriptEditor& editor) {
            text = Text(editor);
            open = editor.MemberListOpen();
            returns = TipText(editor.ReturnsTip());
            // With the list closed, items, row and column keep their starting values, which are
            // exactly what the closed cases expect.
            if (!open)
                return;
            items = Labels(editor);
            row = editor.MemberList().GetCurSel();
            column = editor.MemberListColumn();
        });
        RunSteps(std::move(steps));
        EXPECT_EQ(text, c.text + (c.nextLine ? L"" : L"\r\n")) << c.what;
        EXPECT_EQ(open, c.open) << c.what;
        EXPECT_EQ(items, c.items) << c.what;
        EXPECT_EQ(row, c.row) << c.what;
        EXPECT_EQ(column, c.open ? c.column : -1) << c.what;
        EXPECT_EQ(returns, c.returns) << c.what;
    }
}

TEST_F(ScriptLanguageServices, TheOpenMemberListShowsEveryRowWithoutAScrollBar)
{
    int rows = 0, rowHeight = 0;
    RECT client{};
    LONG style = 0;
    RunSteps({[&](CScriptEditor& editor) {
                  Type(editor, L"");
                  Keys(editor, L"obj.");
              },
              [&](CScriptEditor& editor) {
                  const HWND list = editor.MemberList().ListBox();
                  rows = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
                  rowHeight = int(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
                  GetClientRect(list, &client);
                  style = GetWindowLongW(list, GWL_STYLE);
              }});
    // Checked with ASSERT because with no rows the height comparison below would hold for a list
    // that shows nothing.
    ASSERT_EQ(rows, 4);
    // A scroll bar the rows do not need covers the ends of the longer names.
    EXPECT_GE(client.bottom, rows * rowHeight);
    EXPECT_EQ(style & WS_VSCROLL, 0);
}

TEST_F(ScriptLanguageServices, TheMemberListIsAskedAboutTheExpressionAndTheAccessorsType)
{
    RunSteps({[&](CScriptEditor& editor) {
                  Type(editor, L"");
                  Keys(editor, L"obj.move(");
              },
              [](CScriptEditor&) {}});
    std::vector<std::wstring> asked;
    // Picks out the requests for lists, since typing also makes the window call other methods of
    // the language.
    for (const std::wstring& call : language_->calls)
        if (call.starts_with(L"GetMemberList"))
            asked.push_back(call);
    // Each entry gives the text up to the caret, the caret's column, the expression and the
    // accessor's type. For "obj.move(" the expression asked about is "move" alone, with type 2 for
    // the opening bracket, where "." had type 1.
    EXPECT_EQ(asked,
              (std::vector<std::wstring>{L"GetMemberList 'obj.' 4 'obj' 1", L"GetMemberList 'obj.move(' 9 'move' 2"}));
}

TEST_F(ScriptLanguageServices, EndHighlightsItsBlockOpeningUntilTheCaretMoves)
{
    // The starting values differ from -1, which means no highlight, so a step that did not run is
    // not mistaken for a removed one.
    LONG openLine = -7, closeLine = -7, openAfterMove = -7;
    RunSteps({[&](CScriptEditor& editor) {
                  Type(editor, L"local a\r\nfunction f()\r\n  do\r\n  end\r\n");
                  MoveCaret(editor, 4, 0, 0);
                  Keys(editor, L"end");
              },
              [&](CScriptEditor& editor) {
                  openLine = editor.BlockOpenLine();
                  closeLine = editor.BlockCloseLine();
                  MoveCaret(editor, 0, 0, 7);
                  openAfterMove = editor.BlockOpenLine();
              }});
    EXPECT_EQ(openLine, 1) << "the inner block is closed already: \"function\" opens this one";
    EXPECT_EQ(closeLine, 4);
    EXPECT_EQ(openAfterMove, -1) << "the next caret move removes the highlight";
}

TEST_F(ScriptLanguageServices, HoveringAnExpressionShowsWhatTheLanguageSaysOfIt)
{
    std::wstring shown, unknown, hidden;
    RunSteps({[&](CScriptEditor& editor) {
        Type(editor, L"obj.size + other");
        // Calls the event handler directly instead of waiting for the mouse to rest. Column 1 lies
        // in "obj", and column 13 further down lies in "other", which runs from 11 to 15.
        editor.Hover(editor.Editor(), 0, 1, 0);
        shown = TipText(editor.ExpressionTip());
        // The last argument asks for the tip to be hidden. This is read after the tip has been
        // shown, so "(hidden)" cannot come from a tip that never appeared.
        editor.Hover(editor.Editor(), 0, 1, 1);
        hidden = TipText(editor.ExpressionTip());
        editor.Hover(editor.Editor(), 0, 13, 0);
        unknown = TipText(editor.ExpressionTip());
    }});
    EXPECT_EQ(shown, L"Object obj\r\n" + std::wstring(52, L'-') + L"\r\nThe object the script runs on.");
    EXPECT_EQ(hidden, L"(hidden)");
    EXPECT_EQ(unknown, L"(hidden)") << "a blank alone is no tip";
}
