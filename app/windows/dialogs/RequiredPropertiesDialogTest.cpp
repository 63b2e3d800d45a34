// The required-properties dialog run modally over a test window: OK ends it
// only when every required property has a value, naming the first one that
// has none; Cancel always ends it; undo is held off while it is open unless
// the caller asks for undo.
#include "dialogs/RequiredPropertiesDialog.h"

#include "ThreadDialog.h"
#include "SchemaTestHelpers.h"
#include "TestHost.h"
#include "WindowCapture.h"
#include "tree/ProgramServices.h"

#include <functional>

namespace kinovane::testing {
namespace {

// Records the host's undo switch.
class CUndoHost final : public CTestHostOf<IEditCharacter> {
public:
    // The values passed in, in the order of the calls, so a test can check both that the switch
    // was set and that it was set back.
    std::vector<LONG> prevent;
    STDMETHODIMP PreventUndoUnits(LONG value) noexcept override
    {
        prevent.push_back(value);
        return S_OK;
    }
};

// Sets up a class Thing with one optional property, a host that records the undo switch, and a
// message reporter that collects texts. Tests add further properties, create an object and drive
// the dialog through Run.
class RequiredPropertiesDialogTest : public TreeTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the class defined below needs its object tree.
        TreeTest::SetUp();
        host_.Attach(new CUndoHost());
        // Takes the place of the message box, which would otherwise wait for a user in the middle
        // of a step. Answering IDOK at once lets the step go on, and the caption and text are kept
        // for the checks.
        previous_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
            messages_.push_back(std::wstring(caption) + L": " + text);
            return IDOK;
        });
        thing_ = DefineClass(L"Thing");
        AddProperty(thing_.Get(), L"Size", L"Long", 0, L"3");
    }
    void TearDown() override
    {
        // The reporter refers to this fixture, so it must be replaced before the fixture goes
        // away.
        SetMessageReporter(previous_);
        TreeTest::TearDown();
    }

    // Runs the dialog with the steps acting on it from inside its modal
    // loop. Answers whether the dialog ended with OK; `stepsRun_` tells how many
    // steps ran.
    bool Run(IUserObject* object, bool undo, std::vector<std::function<void(HWND)>> steps)
    {
        bool accepted = false;
        // Besides the number of steps run, the call yields the dialog's window in dialog_, so a
        // test can ask afterwards whether the window is gone.
        stepsRun_ = RunDialogSteps(
            owner_, [&] { accepted = EditObject(host_.Get(), object, L"Edit Thing", undo, owner_.Handle()); }, steps,
            &dialog_);
        return accepted;
    }
    // Sends the dialog the command a button click would cause, with the id in the low word and 0,
    // the click code, in the high word. The button itself is not involved.
    static void Press(HWND dialog, int button) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, 0), 0); }
    // The rows the dialog's property list shows, one a line, indented by depth.
    static std::vector<std::wstring> RowsOf(HWND dialog)
    {
        HWND list = nullptr;
        // The enumeration also reaches windows inside other children, which is needed because the
        // list need not be a direct child of the dialog. Returning FALSE stops it at the first
        // match.
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM found) -> BOOL {
                wchar_t name[32] = {};
                GetClassNameW(child, name, 32);
                if (std::wstring(name) != L"KinovanePropertyList")
                    return TRUE;
                *reinterpret_cast<HWND*>(found) = child;
                return FALSE;
            },
            LPARAM(&list));
        // An ASSERT cannot be used in a function that returns a value, so the failure is noted
        // here and an empty list returned below.
        EXPECT_TRUE(list);
        std::vector<std::wstring> rows;
        if (!list)
            return rows;
        // The extra character is for the terminating null, which the length returned by WM_GETTEXT
        // leaves out again.
        std::wstring text(std::size_t(SendMessageW(list, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
        text.resize(std::size_t(SendMessageW(list, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()))));
        // For "a\nb" the first pass takes "a" and moves to 2. The second finds no line end, takes
        // the rest and stops. A line end at the very end of the text adds no empty row.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find(L'\n', at);
            rows.push_back(text.substr(at, end - at));
            at = end == std::wstring::npos ? text.size() : end + 1;
        }
        return rows;
    }

    CRecordingWindow owner_;
    ComPtr<CUndoHost> host_;
    MessageReporter previous_;
    std::vector<std::wstring> messages_;
    ComPtr<IUserClass> thing_;
    // Kept after the dialog has ended, when the handle should no longer name a window.
    HWND dialog_ = nullptr;
    std::size_t stepsRun_ = 0;
};

TEST_F(RequiredPropertiesDialogTest, OkEndsAtOnceWithoutRequiredProperties)
{
    const ComPtr<IUserObject> object = Create(top_.Get(), L"one", thing_.Get());
    // A second step never runs: OK ended the dialog.
    EXPECT_TRUE(Run(object.Get(), false,
                    {[](HWND dialog) { Press(dialog, IDOK); }, [](HWND dialog) { Press(dialog, IDCANCEL); }}));
    // Thing has only the optional Size here, so the first OK must be enough; a count of 2 would
    // mean that it was refused.
    EXPECT_EQ(stepsRun_, 1u);
    EXPECT_TRUE(messages_.empty());
    // The window must really be destroyed, not just hidden.
    EXPECT_FALSE(IsWindow(dialog_));
}

TEST_F(RequiredPropertiesDialogTest, AnEmptyRequiredPropertyBlocksOkByItsName)
{
    // Two required properties, both empty at first, show that each refusal names one property only
    // and that the order of definition decides which.
    AddProperty(thing_.Get(), L"Label", L"Text", kPropRequired);
    AddProperty(thing_.Get(), L"Note", L"Text", kPropRequired);
    const ComPtr<IUserObject> object = Create(top_.Get(), L"one", thing_.Get());
    // Writes straight to the object while the dialog is open, bypassing the browser. The next OK
    // must see the change, because it reads the object anew.
    auto set = [&](const wchar_t* name, const wchar_t* text) {
        Var value(text);
        EXPECT_EQ(object->SetValueByName(name, &value), S_OK) << name;
    };
    // The first OK is refused for Label, the second for Note once Label is set, and the third ends
    // the dialog.
    EXPECT_TRUE(Run(object.Get(), false,
                    {[](HWND dialog) { Press(dialog, IDOK); },
                     [&](HWND dialog) {
                         set(L"Label", L"a label");
                         Press(dialog, IDOK);
                     },
                     [&](HWND dialog) {
                         set(L"Note", L"a note");
                         Press(dialog, IDOK);
                     }}));
    EXPECT_EQ(stepsRun_, 3u);
    // Two messages for three presses: the accepted OK reports nothing.
    EXPECT_EQ(messages_,
              (std::vector<std::wstring>{L"Required Properties Not Set: A value must be set for property: Label",
                                         L"Required Properties Not Set: A value must be set for property: Note"}));
}

TEST_F(RequiredPropertiesDialogTest, CancelEndsTheDialogAndTheEditIsRefused)
{
    AddProperty(thing_.Get(), L"Label", L"Text", kPropRequired);
    const ComPtr<IUserObject> object = Create(top_.Get(), L"one", thing_.Get());
    // Label is still empty here, and Cancel must end the dialog all the same, without a message.
    EXPECT_FALSE(Run(object.Get(), false, {[](HWND dialog) { Press(dialog, IDCANCEL); }}));
    Var label(L"set");
    object->SetValueByName(L"Label", &label);
    // Now every required value is there, and the answer is still false: it depends on the button,
    // not on the state of the object.
    EXPECT_FALSE(Run(object.Get(), false, {[](HWND dialog) { Press(dialog, IDCANCEL); }}));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(RequiredPropertiesDialogTest, UndoIsHeldOffWhileOpenUnlessAskedFor)
{
    const ComPtr<IUserObject> object = Create(top_.Get(), L"one", thing_.Get());
    // Without undo the host is told TRUE on opening and FALSE on closing. With undo it must not be
    // called at all, so both lists stay empty.
    const struct {
        bool undo;
        std::vector<LONG> whileOpen;
        std::vector<LONG> after;
    } cases[] = {{false, {TRUE}, {TRUE, FALSE}}, {true, {}, {}}};
    for (const auto& c : cases) {
        // Both cases share one host, so the calls of the first run must not be counted in the
        // second.
        host_->prevent.clear();
        std::vector<LONG> whileOpen;
        Run(object.Get(), c.undo, {[&](HWND dialog) {
                // A copy made while the dialog is open; after closing, the list holds the second
                // call as well.
                whileOpen = host_->prevent;
                Press(dialog, IDCANCEL);
            }});
        EXPECT_EQ(whileOpen, c.whileOpen) << "undo " << c.undo;
        EXPECT_EQ(host_->prevent, c.after) << "undo " << c.undo;
    }
}

TEST_F(RequiredPropertiesDialogTest, TheBrowserListsTheClassesPropertiesWithRequiredOnesStarred)
{
    AddProperty(thing_.Get(), L"Label", L"Text", kPropRequired);
    AddProperty(thing_.Get(), L"Secret", L"Text", kPropHidden);
    const ComPtr<IUserObject> object = Create(top_.Get(), L"one", thing_.Get());
    std::wstring rows;
    Run(object.Get(), false, {[&](HWND dialog) {
            // Joined into one text, so that a failed check prints all the rows there were.
            for (const std::wstring& row : RowsOf(dialog))
                rows += row + L"\n";
            Press(dialog, IDCANCEL);
        }});
    EXPECT_NE(rows.find(L"Size"), std::wstring::npos) << rows;
    EXPECT_NE(rows.find(L"Label*"), std::wstring::npos) << rows;
    // Searching for the bare name also catches the hidden property if it were listed with a star
    // or an indent.
    EXPECT_EQ(rows.find(L"Secret"), std::wstring::npos) << rows;
}

// The dialog's browser is fed as every browser of the program is: the Name
// row leads the class's own category, a property naming a category sits in
// that one, the common base and each inherited class (under its caption)
// follow with their own properties, required rows are starred and hidden
// ones left out. Name shows once: not again as the row the browser reads
// from the object's automation face. (The list marks its selected first row
// with "*".)
TEST_F(RequiredPropertiesDialogTest, TheBrowserShowsTheObjectAsTheProgramsOtherBrowsersDo)
{
    const ComPtr<IUserClass> piece = DefineClass(L"Piece");
    ComPtr<IUserObject> pieceObject;
    ASSERT_EQ(piece.As(&pieceObject), S_OK);
    // A caption different from the class's name shows which of the two the browser uses for an
    // inherited class: the category must read "Pieces" and not "Piece".
    Var caption(L"Pieces");
    ASSERT_EQ(pieceObject->SetValueByName(L"Caption", &caption), S_OK);
    AddProperty(piece.Get(), L"Weight", L"Long");
    const ComPtr<IUserClass> part = DefineClass(L"Part", {piece.Get()});
    AddProperty(part.Get(), L"Label", L"Text", kPropRequired);
    // Clashes on purpose with the Name row that the browser shows for the object, so a second row
    // would appear if the two were not merged.
    AddProperty(part.Get(), L"Name", L"Text");
    AddProperty(part.Get(), L"Secret", L"Text", kPropHidden);
    ComPtr<IUserObject> color;
    ASSERT_EQ(AddProperty(part.Get(), L"Color", L"Long").As(&color), S_OK);
    // Moves Color out of Part's category into one of its own, which must appear right after Part.
    Var look(L"Look");
    ASSERT_EQ(color->SetValueByName(L"Category", &look), S_OK);
    ComPtr<IUserClass> instance;
    ASSERT_EQ(top_->GetClassByID(0, instance.put()), S_OK);
    // Gives the common base a property, so that its category has a row to show.
    AddProperty(instance.Get(), L"Note", L"Text");
    const ComPtr<IUserObject> object = Create(top_.Get(), L"one", part.Get());

    std::vector<std::wstring> rows;
    Run(object.Get(), false, {[&](HWND dialog) {
            rows = RowsOf(dialog);
            Press(dialog, IDCANCEL);
        }});
    // Categories stand at the margin and properties are indented by two spaces. The star before
    // Part marks the selected row, the one after Label a required property. Secret is absent, and
    // Weight comes last, under the inherited class.
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"*Part", L"  Name", L"  Label*", L"Look", L"  Color", L"Instance",
                                               L"  Note", L"Pieces", L"  Weight"}));
}

TEST_F(RequiredPropertiesDialogTest, TheBrowserFillsTheSpaceAboveTheButtons)
{
    const ComPtr<IUserObject> object = Create(top_.Get(), L"one", thing_.Get());
    RECT client{}, ok{}, cancel{}, note{}, browser{};
    HWND control = nullptr;
    Run(object.Get(), false, {[&](HWND dialog) {
            GetClientRect(dialog, &client);
            // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points
            // turns both corners into the dialog's client coordinates, in which the expected
            // places are given.
            auto place = [&](HWND child, RECT& rect) {
                GetWindowRect(child, &rect);
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
            };
            place(GetDlgItem(dialog, IDOK), ok);
            place(GetDlgItem(dialog, IDCANCEL), cancel);
            place(GetDlgItem(dialog, IDC_REQUIRED_FIELD_NOTE), note);
            // The browser's window has no id known here, so it is found as the child that is
            // neither of the two buttons nor the note.
            for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                if (GetDlgCtrlID(child) != IDOK && GetDlgCtrlID(child) != IDCANCEL &&
                    GetDlgCtrlID(child) != IDC_REQUIRED_FIELD_NOTE)
                    control = child;
            if (control)
                place(control, browser);
            Press(dialog, IDCANCEL);
        }});
    // Without the browser's window its rectangle would stay all zero and the checks below would
    // say nothing useful.
    ASSERT_TRUE(control);
    // The edges after the 5 pixel margin, from which the remaining places are counted.
    const int right = client.right - 5, bottom = client.bottom - 5;
    EXPECT_EQ(note.left, 5);
    EXPECT_EQ(note.top, 0);
    EXPECT_EQ(note.bottom, 20);
    EXPECT_EQ(browser.left, 5);
    EXPECT_EQ(browser.top, 20);
    EXPECT_EQ(browser.right, right);
    // The 26 pixels are the button height of 21 and a gap of 5.
    EXPECT_EQ(browser.bottom, bottom - 26);
    EXPECT_EQ(cancel.left, right - 65);
    // OK is 65 wide and so ends at right - 70, 5 pixels before Cancel begins.
    EXPECT_EQ(ok.left, right - 135);
    EXPECT_EQ(ok.top, bottom - 21);
    EXPECT_EQ(ok.bottom - ok.top, 21);
}

} // namespace
} // namespace kinovane::testing
