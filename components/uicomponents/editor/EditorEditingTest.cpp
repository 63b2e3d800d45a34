// Typing, deleting, selecting and moving through window messages, undo of
// grouped typing, and the clipboard, checked as tables of text, caret and
// selection.
#include "EditorTestSupport.h"

#include "com/TypeInfo.h"

namespace kinovane::testing {
namespace {

// Reads the properties by name through IDispatch and converts them to long, so one table serves
// numbers, colours and booleans alike. VARIANT_TRUE becomes -1 in that conversion, which is why
// switched-on flags are listed as -1 and not 1.
TEST_F(EditorTest, ANewControlHasItsDefaults)
{
    struct Case {
        const wchar_t* name;
        long value;
    } cases[] = {
        {L"TabSize", 3},
        {L"IndentSize", 1},
        {L"CaretSize", 2},
        {L"SelectionBarWidth", 20},
        {L"MaxLineLen", 1024},
        {L"MaxTextLen", -1},
        {L"ScrollBars", 2},
        {L"ImageModifier", 1},
        {L"MousePointerEdit", 4},
        {L"EnableUndo", 0},
        {L"MultiLine", -1},
        {L"WrapBackspace", -1},
        {L"AutoVScroll", -1},
        {L"ReadOnly", 0},
        {L"BackColor", static_cast<long>(0x80000005)},
    };
    for (const Case& c : cases) {
        VARIANT value;
        // The variant has to be a valid empty one before it is handed over, as its type field
        // would otherwise be random.
        VariantInit(&value);
        ASSERT_EQ(GetPropertyByDispatch(editor_.Get(), c.name, &value), S_OK) << c.name;
        ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_I4), S_OK) << c.name;
        EXPECT_EQ(V_I4(&value), c.value) << c.name;
    }
    BSTR text = nullptr;
    ASSERT_EQ(editor_->get_PasswordChar(&text), S_OK);
    EXPECT_EQ(Narrow(text), "*");
    SysFreeString(text);
    ASSERT_EQ(editor_->get_IdentifierChars(&text), S_OK);
    EXPECT_EQ(Narrow(text), "_#");
    SysFreeString(text);
    EXPECT_EQ(Text(), "");
    LONG lines = 0;
    EXPECT_EQ(editor_->GetLineCount(&lines), S_OK);
    EXPECT_EQ(lines, 1);
}

// The steps form one chain: each starts from the text, caret and selection that the step before it
// left, so a failure early in the table can make later rows fail too. Insert a new step only with
// the following rows worked out again. Carets are written as line, then column.
TEST_F(EditorTest, KeysTypeDeleteSelectAndMove)
{
    SetText("local x = 1\r\nreturn x");
    // The first rows show that the break belongs to the line. "local x = 1" has 11 characters, and
    // End gives column 13, after both characters of the break. A character typed there still goes
    // in at column 11 and leaves the caret at 12. Ctrl+Right stops at the word's end, column 5, so
    // the next one selects just the blank.
    struct Step {
        const char* what;
        std::function<void()> input;
        std::string text;
        Caret caret;
        std::string selected;
    } steps[] = {
        {"End goes past the line break", [&] { Key(VK_END); }, "local x = 1\r\nreturn x", {0, 13}, ""},
        {"typing there lands at the visible end", [&] { Type(L"2"); }, "local x = 12\r\nreturn x", {0, 12}, ""},
        {"Home", [&] { Key(VK_HOME); }, "local x = 12\r\nreturn x", {0, 0}, ""},
        {"Ctrl+Right over a word", [&] { Key(VK_RIGHT, kCtrl); }, "local x = 12\r\nreturn x", {0, 5}, ""},
        {"Shift+Ctrl+Right selects", [&] { Key(VK_RIGHT, kShift | kCtrl); }, "local x = 12\r\nreturn x", {0, 6}, " "},
        {"Down keeps the column", [&] { Key(VK_DOWN); }, "local x = 12\r\nreturn x", {1, 6}, ""},
        {"Ctrl+Left to the word's start", [&] { Key(VK_LEFT, kCtrl); }, "local x = 12\r\nreturn x", {1, 0}, ""},
        {"Delete", [&] { Key(VK_DELETE); }, "local x = 12\r\neturn x", {1, 0}, ""},
        {"BackSpace joins the lines", [&] { Key(VK_BACK); }, "local x = 12eturn x", {0, 12}, ""},
        {"Shift+Left selects", [&] { Key(VK_LEFT, kShift); }, "local x = 12eturn x", {0, 11}, "2"},
        {"typing replaces the selection", [&] { Type(L"3"); }, "local x = 13eturn x", {0, 12}, ""},
        {"Enter splits the line", [&] { Key(VK_RETURN); }, "local x = 13\r\neturn x", {1, 0}, ""},
        {"Up", [&] { Key(VK_UP); }, "local x = 13\r\neturn x", {0, 0}, ""},
        {"Shift+Ctrl+End",
         [&] { Key(VK_END, kShift | kCtrl); },
         "local x = 13\r\neturn x",
         {1, 7},
         "local x = 13\r\neturn x"},
        {"Escape collapses", [&] { Key(VK_ESCAPE); }, "local x = 13\r\neturn x", {1, 7}, ""},
        {"Ctrl+A selects all", [&] { Key('A', kCtrl); }, "local x = 13\r\neturn x", {1, 7}, "local x = 13\r\neturn x"},
        {"Delete removes the selection", [&] { Key(VK_DELETE); }, "", {0, 0}, ""},
    };
    for (const Step& step : steps) {
        step.input();
        EXPECT_EQ(Text(), step.text) << step.what;
        EXPECT_EQ(CaretPos(), step.caret) << step.what;
        EXPECT_EQ(Selected(), step.selected) << step.what;
    }
}

// Pins the order of the events around an edit: the text event comes before Change, and typing is
// wrapped in two KeyPress events, phase 0 before the insertion and phase 1 after it. Deleting with
// the Delete key reports no KeyPress.
TEST_F(EditorTest, EditsReportInsertionsAndDeletions)
{
    SetText("ab\r\ncd\r\nef");
    // Loading the text may log events of its own; they are dropped so that the list starts with
    // the deletion.
    events_->log.clear();
    selection_->MoveTo(0, 1, selMove, 0);
    selection_->MoveTo(0, 2, selExtend, 0);
    Key(VK_DELETE);
    Type(L"x");
    EXPECT_EQ(Text(), "ab\r\nxef");
    std::vector<std::wstring> edits;
    for (const std::wstring& line : events_->log)
        if (line.starts_with(L"Text") || line == L"Change" || line.starts_with(L"KeyPress"))
            edits.push_back(line);
    // The numbers after the text are start line, start column, end line and end column. The
    // deleted range ends at 2 0 because it includes the break; the inserted "x" covers 1 0 to 1 1.
    EXPECT_EQ(edits, (std::vector<std::wstring>{
                         L"TextDeleted \"cd\\r\\n\" 1 0 2 0",
                         L"Change",
                         L"KeyPress 120 0",
                         L"TextInserted \"x\" 1 0 1 1",
                         L"Change",
                         L"KeyPress 120 1",
                     }));
}

// "ab cd" typed in one go becomes three undo steps: "ab", the blank and "cd". Undo by method and
// by Ctrl+Z work on the same history, so the table mixes them freely. Text that put_Text inserts
// in one call is a single step even though "12 45" mixes digits and a blank.
TEST_F(EditorTest, TypingIsUndoneInGroupsOfOneCharacterClass)
{
    PutBool(L"EnableUndo", true);
    VARIANT_BOOL can = VARIANT_TRUE;
    Type(L"ab cd");
    struct Step {
        const char* what;
        std::function<void()> input;
        std::string text;
        Caret caret;
    } steps[] = {
        {"undo the last word", [&] { editor_->Undo(); }, "ab ", {0, 3}},
        {"undo the blank", [&] { Key('Z', kCtrl); }, "ab", {0, 2}},
        {"undo the first word", [&] { editor_->Undo(); }, "", {0, 0}},
        {"redo it", [&] { Key('Y', kCtrl); }, "ab", {0, 2}},
        {"redo the blank", [&] { editor_->Redo(); }, "ab ", {0, 3}},
        {"a paste of five characters",
         [&] {
             BSTR text = SysAllocString(L"12 45");
             selection_->put_Text(text);
             SysFreeString(text);
         },
         "ab 12 45",
         {0, 8}},
        {"is one step", [&] { editor_->Undo(); }, "ab ", {0, 3}},
    };
    for (const Step& step : steps) {
        step.input();
        EXPECT_EQ(Text(), step.text) << step.what;
        EXPECT_EQ(CaretPos(), step.caret) << step.what;
    }
    // The steps for "ab" and the blank are still in the history here, so CanUndo must be true
    // before the property is turned off and false after.
    EXPECT_EQ(editor_->CanUndo(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    PutBool(L"EnableUndo", false);
    EXPECT_EQ(editor_->CanUndo(&can), S_OK);
    EXPECT_EQ(can, VARIANT_FALSE);
}

// The refusals differ by entry point: put_Text and New of the editor answer S_FALSE, while
// put_Text of the selection answers S_OK although it changes nothing. A caller using the selection
// cannot tell from the result that the text stayed.
TEST_F(EditorTest, ReadOnlyBlocksEveryChange)
{
    SetText("keep");
    PutBool(L"ReadOnly", true);
    BSTR other = SysAllocString(L"other");
    EXPECT_EQ(editor_->put_Text(other), S_FALSE);
    EXPECT_EQ(selection_->put_Text(other), S_OK);
    SysFreeString(other);
    Type(L"x");
    Key(VK_BACK);
    Key(VK_RETURN);
    EXPECT_EQ(editor_->New(), S_FALSE);
    EXPECT_EQ(Text(), "keep");
}

// Gives "(closed)" when the clipboard cannot be opened and "(none)" when the format is absent, so
// a failed comparison shows which of the two it was.
std::string ClipboardText(UINT format)
{
    std::string text;
    if (!OpenClipboard(nullptr))
        return "(closed)";
    if (HANDLE block = GetClipboardData(format)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(block))) {
            // GlobalSize may be larger than what was asked for, so the text ends at the first zero
            // byte, or at the block's size if there is none. The block stays the clipboard's
            // property: it is unlocked but not freed.
            text.assign(bytes, strnlen(bytes, GlobalSize(block)));
            GlobalUnlock(block);
        }
    } else {
        text = "(none)";
    }
    CloseClipboard();
    return text;
}

TEST_F(EditorTest, CutCopyAndPasteGoThroughTheClipboard)
{
    const UINT altText = RegisterClipboardFormatW(L"AltText");
    SetText("one\r\ntwo\r\nthree");
    selection_->MoveTo(0, 1, selMove, 0);
    selection_->SelectLine();
    EXPECT_EQ(Selected(), "two\r\n");
    Key('C', kCtrl);
    EXPECT_EQ(ClipboardText(CF_TEXT), "two\r\n");
    // An ordinary stream selection is offered as CF_TEXT alone; the second format is left for
    // blocks, and paste tells the two apart by it.
    EXPECT_EQ(ClipboardText(altText), "(none)");
    Key('X', kCtrl);
    EXPECT_EQ(Text(), "one\r\nthree");
    EXPECT_EQ(CaretPos(), (Caret{1, 0}));
    Key(VK_END, kCtrl);
    Key('V', kCtrl);
    EXPECT_EQ(Text(), "one\r\nthreetwo\r\n");
    EXPECT_EQ(CaretPos(), (Caret{2, 0}));

    // Text that comes as "AltText" goes in as a block, one row a line.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // This also drops the CF_TEXT left by the cut, so the paste below can only find the block
    // format.
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 7);
    memcpy(GlobalLock(block), "X\r\nYY", 6);
    static_cast<char*>(GlobalLock(block))[5] = 0;
    // GlobalLock was called twice above and its count has to return to zero before the block is
    // handed over, hence two unlocks. After SetClipboardData succeeds the system owns the block,
    // so it is not freed here.
    GlobalUnlock(block);
    GlobalUnlock(block);
    SetClipboardData(altText, block);
    CloseClipboard();
    selection_->MoveTo(1, 0, selMove, 0);
    Key('V', kCtrl);
    // Both rows enter at column 1: "X" into "one" and "YY" into the line below. No line is added,
    // as the text already has one for each row.
    EXPECT_EQ(Text(), "oXne\r\ntYYhreetwo\r\n");
}

TEST_F(EditorTest, InsertSpecialInsertsABlock)
{
    SetText("abcd\r\nef\r\nghijk");
    BSTR block = SysAllocString(L"1\r\n2\r\n3");
    selection_->MoveTo(1, 0, selMove, 0);
    // The three rows go in at column 1 of three successive lines, beginning at the caret's line,
    // and the rest of each line moves right by the width of its row.
    ASSERT_EQ(selection_->InsertSpecial(block), S_OK);
    SysFreeString(block);
    EXPECT_EQ(Text(), "a1bcd\r\ne2f\r\ng3hijk");
}

TEST_F(EditorTest, AltDragSelectsABlockThatCopiesInBothFormats)
{
    // A block needs a fixed-pitch font: the first of these that the machine has.
    ComPtr<IFontDisp> font;
    for (const wchar_t* face : {L"Liberation Mono", L"DejaVu Sans Mono", L"Courier New"}) {
        // The size is a currency value in units of 1/10,000, so 100000 means 10 points.
        FONTDESC description = {
            sizeof(FONTDESC), const_cast<LPOLESTR>(face), {100000, 0}, 400, DEFAULT_CHARSET, FALSE, FALSE, FALSE};
        ComPtr<IFont> candidate;
        HFONT handle = nullptr;
        if (FAILED(OleCreateFontIndirect(&description, IID_IFont, candidate.put_void())) ||
            FAILED(candidate->get_hFont(&handle)))
            continue;
        // The font has to be selected into a device context to be measured. GDI may substitute
        // another face for a missing one, so the measured pitch decides and not the name. The
        // handle belongs to the font object and is not deleted here.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, handle);
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        DeleteDC(dc);
        // The constant's name misleads: in tmPitchAndFamily this bit is set for a variable-pitch
        // font and clear for a fixed-pitch one.
        if (!(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH)) {
            candidate.As(&font);
            break;
        }
    }
    if (!font)
        GTEST_SKIP() << "no fixed-pitch font on this machine";
    ASSERT_EQ(editor_->putref_Font(font.Get()), S_OK);
    const UINT altText = RegisterClipboardFormatW(L"AltText");
    SetText("abcdef\r\nab\r\nabcdefgh");
    Mouse(WM_LBUTTONDOWN, PointOf(0, 1), kAlt);
    Mouse(WM_MOUSEMOVE, PointOf(2, 4), kAlt);
    Mouse(WM_LBUTTONUP, PointOf(2, 4), kAlt);
    EXPECT_EQ(Selected(), "bcd\r\nb\r\nbcd");
    Key('C', kCtrl);
    EXPECT_EQ(ClipboardText(CF_TEXT), "bcd\r\nb\r\nbcd");
    // A block is offered in both formats with the same bytes; it is the second format that makes a
    // paste treat the rows as a block.
    EXPECT_EQ(ClipboardText(altText), "bcd\r\nb\r\nbcd");
    Key(VK_DELETE);
    EXPECT_EQ(Text(), "aef\r\na\r\naefgh");
    // Without Alt the selection is a stream again.
    Mouse(WM_LBUTTONDOWN, PointOf(0, 1));
    Mouse(WM_MOUSEMOVE, PointOf(1, 1));
    Mouse(WM_LBUTTONUP, PointOf(1, 1));
    EXPECT_EQ(Selected(), "ef\r\na");
}

TEST_F(EditorTest, ReplaceTextReplacesWholeWordsOnly)
{
    SetText("ab x ab,y\r\nab\r\nxab ab");
    BSTR find = SysAllocString(L"ab");
    BSTR with = SysAllocString(L"ABC");
    VARIANT_BOOL replaced = VARIANT_FALSE;
    // With 4, an "ab" counts only when it stands as a word of its own: the comma and the line ends
    // bound it, while the one inside "xab" is passed over.
    ASSERT_EQ(editor_->ReplaceText(find, with, 4, &replaced), S_OK);
    EXPECT_EQ(replaced, VARIANT_TRUE);
    EXPECT_EQ(Text(), "ABC x ab,y\r\nABC\r\nxab ABC");
    // Matching case, "ABC" does not hold the text searched for.
    ASSERT_EQ(editor_->ReplaceText(find, with, 2, &replaced), S_OK);
    EXPECT_EQ(Text(), "ABC x ABC,y\r\nABC\r\nxABC ABC");
    SysFreeString(find);
    SysFreeString(with);
}

TEST_F(EditorTest, TheWindowGivesItsWholeTextAsAnEditBoxDoes)
{
    SetText("local a = 1\r\nreturn a\r\n");
    const std::wstring whole = L"local a = 1\r\nreturn a\r\n";
    // The length counts both characters of each break: 11 + 2 + 8 + 2 = 23.
    EXPECT_EQ(SendMessageW(window_, WM_GETTEXTLENGTH, 0, 0), LRESULT(whole.size()));
    struct Case {
        WPARAM capacity;
        std::wstring text;
    } cases[] = {{64, whole}, {6, L"local"}, {1, L""}};
    // The capacity includes the terminating zero, while the result does not: 6 gives the five
    // characters of "local", 1 gives an empty string, and 0 gives nothing at all. The buffer is
    // filled with '#' first, so a missing terminator would show up as extra characters in the
    // comparison.
    for (const Case& c : cases) {
        std::wstring buffer(64, L'#');
        EXPECT_EQ(SendMessageW(window_, WM_GETTEXT, c.capacity, reinterpret_cast<LPARAM>(buffer.data())),
                  LRESULT(c.text.size()))
            << c.capacity;
        EXPECT_EQ(std::wstring(buffer.c_str()), c.text) << c.capacity;
    }
    EXPECT_EQ(SendMessageW(window_, WM_GETTEXT, 0, 0), 0);
}

TEST_F(EditorTest, ReplaceTextWithLineBreaksReachesEveryMatchOfTheRange)
{
    struct Case {
        const char* text;
        const wchar_t* find;
        const wchar_t* with;
        const char* expected;
    } cases[] = {
        {"a\r\na\r\na", L"a", L"x\r\ny", "x\r\ny\r\nx\r\ny\r\nx\r\ny"},
        {"aa", L"a", L"\r\n", "\r\n\r\n"},
        {"ab ab\r\nab", L"ab", L"1\r\n2\r\n3", "1\r\n2\r\n3 1\r\n2\r\n3\r\n1\r\n2\r\n3"},
        {"a\r\n\r\nqa", L"a", L"b\r\nc", "b\r\nc\r\n\r\nqb\r\nc"},
    };
    for (const Case& c : cases) {
        SetText(c.text);
        VARIANT_BOOL replaced = VARIANT_FALSE;
        ASSERT_EQ(editor_->ReplaceText(Bstr(c.find), Bstr(c.with), 0, &replaced), S_OK) << c.text;
        EXPECT_EQ(replaced, VARIANT_TRUE) << c.text;
        EXPECT_EQ(Text(), c.expected) << c.text;
    }
    // Through the selection the range is the selected one: its last match is
    // reached and a match after it stays.
    SetText("a a\r\na a a");
    selection_->MoveTo(0, 0, selMove, 0);
    selection_->MoveTo(3, 1, selExtend, 0);
    VARIANT_BOOL replaced = VARIANT_FALSE;
    ASSERT_EQ(selection_->ReplaceText(Bstr(L"a"), Bstr(L"b\r\n"), 0, &replaced), S_OK);
    EXPECT_EQ(replaced, VARIANT_TRUE);
    EXPECT_EQ(Text(), "b\r\n b\r\n\r\nb\r\n b\r\n a");
}

TEST_F(EditorTest, PasswordCaretAndClicksUseThePasswordCharacter)
{
    // "W" is wider than "*" in the default font: a caret measured with one
    // and clicks measured with the other disagree from the first column on.
    PutBool(L"Password", true);
    ASSERT_EQ(editor_->put_PasswordChar(Bstr(L"W")), S_OK);
    SetText("secret");
    const POINT first = PointOf(0, 0);
    const long width = PointOf(0, 1).x - first.x;
    ASSERT_GT(width, 0);
    // "secret" has six characters, so column 6 is the place after the last mark. One pixel right
    // of a column's edge is in the first half of a mark and must give that same column, and the
    // system caret must stand at the same x.
    for (long column = 0; column <= 6; ++column) {
        const POINT at = PointOf(0, column);
        EXPECT_EQ(at.x - first.x, width * column) << column;
        Mouse(WM_LBUTTONDOWN, {at.x + 1, at.y});
        Mouse(WM_LBUTTONUP, {at.x + 1, at.y});
        EXPECT_EQ(CaretPos(), (Caret{0, column})) << column;
        POINT caret = {};
        ASSERT_TRUE(GetCaretPos(&caret));
        EXPECT_EQ(caret.x, at.x) << column;
    }
    // Clicking in the second half of a mark puts the caret after it.
    const POINT third = PointOf(0, 2);
    Mouse(WM_LBUTTONDOWN, {third.x + width - 1, third.y});
    Mouse(WM_LBUTTONUP, {third.x + width - 1, third.y});
    EXPECT_EQ(CaretPos(), (Caret{0, 3}));
}

TEST_F(EditorTest, CaretsAndClicksFarRightOnALongLineKeepTheirPlace)
{
    // Wider than 65,535 pixels: widths must not wrap.
    SetText(std::string(9000, 'W'));
    const POINT first = PointOf(0, 0);
    const long width = PointOf(0, 1).x - first.x;
    // 65,535 / 9,000 is about 7.3, so the test is meaningful only if a "W" is at least 8 pixels
    // wide; this stops it otherwise.
    ASSERT_GT(width * 9000, 0xFFFF);
    for (const long column : {100L, 8000L, 9000L}) {
        const POINT at = PointOf(0, column);
        EXPECT_EQ(at.x - first.x, width * column) << column;
        LONG line = -1, clicked = -1;
        // These points lie far outside the window, so they go through the method instead of
        // through mouse messages.
        ASSERT_EQ(editor_->CoordsFromPoint(at.x + 1, at.y, &line, &clicked), S_OK);
        EXPECT_EQ(line, 0) << column;
        EXPECT_EQ(clicked, column) << column;
    }
}

TEST_F(EditorTest, FindTextWrapsAroundTheText)
{
    SetText("alpha\r\nbeta\r\ngamma");
    selection_->MoveTo(0, 2, selMove, 0);
    BSTR find = SysAllocString(L"alpha");
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(selection_->FindText(find, 0, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(Selected(), "alpha");
    SysFreeString(find);
    find = SysAllocString(L"gamma");
    ASSERT_EQ(selection_->FindText(find, 1, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(CaretPos(), (Caret{2, 5}));
    SysFreeString(find);
}

TEST_F(EditorTest, TabIndentsSelectedLinesAndShiftTabUnindents)
{
    SetText("a\r\n\r\nb\r\nc");
    selection_->MoveTo(0, 0, selMove, 0);
    selection_->MoveTo(0, 3, selExtend, 0);
    Key(VK_TAB);
    EXPECT_EQ(Text(), "\ta\r\n\r\n\tb\r\nc");
    EXPECT_EQ(Selected(), "\ta\r\n\r\n\tb\r\n");
    Key(VK_TAB, kShift);
    EXPECT_EQ(Text(), "a\r\n\r\nb\r\nc");
}

TEST_F(EditorTest, MouseClicksPlaceTheCaretAndTheBarSelectsLines)
{
    SetText("hello\r\nworld");
    PutBool(L"SelectionBar", true);
    const POINT end = PointOf(0, 5);
    // 40 pixels to the right of the text the caret goes to the end of the visible line, column 5,
    // and not behind its break.
    Mouse(WM_LBUTTONDOWN, {end.x + 40, end.y});
    Mouse(WM_LBUTTONUP, {end.x + 40, end.y});
    EXPECT_EQ(CaretPos(), (Caret{0, 5}));
    const POINT second = PointOf(1, 2);
    Mouse(WM_LBUTTONDOWN, PointOf(1, 0));
    Mouse(WM_MOUSEMOVE, second);
    Mouse(WM_LBUTTONUP, second);
    EXPECT_EQ(Selected(), "wo");
    // x = 5 is inside the selection bar, whose default width is 20. A click there selects the line
    // with its break, while the double-click below selects only the word.
    Mouse(WM_LBUTTONDOWN, {5, PointOf(0, 0).y});
    Mouse(WM_LBUTTONUP, {5, PointOf(0, 0).y});
    EXPECT_EQ(Selected(), "hello\r\n");
    Mouse(WM_LBUTTONDBLCLK, PointOf(1, 2));
    Mouse(WM_LBUTTONUP, PointOf(1, 2));
    EXPECT_EQ(Selected(), "world");
}

// Calls the editor's IDropTarget directly with the selection's own data object, so the drop is
// recognised as a move within the editor without running a real drag loop.
TEST_F(EditorTest, DraggedTextMovesOrCopiesInOneUndoStep)
{
    PutBool(L"EnableUndo", true);
    SetText("one two three");
    selection_->MoveTo(4, 0, selMove, 0);
    selection_->MoveTo(8, 0, selExtend, 0);
    ComPtr<IDropTarget> target;
    ASSERT_EQ(editor_.As(&target), S_OK);
    ComPtr<IDataObject> data;
    ASSERT_EQ(selection_.As(&data), S_OK);
    // OLE passes drop points in screen coordinates, so the client point is converted first.
    auto screen = [&](long column) {
        POINT point = PointOf(0, column);
        ClientToScreen(window_, &point);
        return POINTL{point.x, point.y};
    };
    DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
    ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, screen(13), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    ASSERT_EQ(target->Drop(data.Get(), 0, screen(13), &effect), S_OK);
    // The drop is at index 13. The four characters of "two " leave first, so the text goes in at
    // 13 - 4 = 9, the end of "one three". A single Undo must then bring back both the removal and
    // the insertion.
    EXPECT_EQ(Text(), "one threetwo ");
    EXPECT_EQ(Selected(), "two ");
    editor_->Undo();
    EXPECT_EQ(Text(), "one two three");

    selection_->MoveTo(0, 0, selMove, 0);
    selection_->MoveTo(3, 0, selExtend, 0);
    effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
    ASSERT_EQ(target->Drop(data.Get(), MK_CONTROL, screen(13), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(Text(), "one two threeone");

    // Onto the selection itself nothing moves.
    effect = DROPEFFECT_MOVE;
    // The copied "one" is now selected at columns 13 to 16, so column 14 is inside the selection.
    ASSERT_EQ(target->Drop(data.Get(), 0, screen(14), &effect), S_OK);
    EXPECT_EQ(Text(), "one two threeone");

    PutBool(L"ReadOnly", true);
    effect = DROPEFFECT_MOVE;
    ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, screen(2), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
}

TEST_F(EditorTest, TypedEventStringsAreReportedOnce)
{
    ComPtr<IQdEventStringCollection> strings;
    ASSERT_EQ(editor_->get_EventStrings(strings.put()), S_OK);
    BSTR colon = SysAllocString(L":");
    ComPtr<IQdEventString> made;
    ASSERT_EQ(strings->AddEventString(colon, VARIANT_TRUE, made.put()), S_OK);
    SysFreeString(colon);
    events_->log.clear();
    Type(L"obj:x");
    int reported = 0;
    for (const std::wstring& line : events_->log)
        reported += line == L"EventStringTyped \":\"";
    // The string is reported as the caret comes to stand directly behind the colon. The "x" typed
    // next must not report it again.
    EXPECT_EQ(reported, 1);
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

TEST_F(EditorTest, OverTypeReplacesInTheMiddleAndAppendsAtTheEnd)
{
    SetText("abc");
    // Insert toggles the mode. At column 1 the "X" takes the place of "b"; at column 3 there is
    // nothing to replace, so "Y" is appended.
    Key(VK_INSERT);
    VARIANT_BOOL over = VARIANT_FALSE;
    editor_->get_OverType(&over);
    EXPECT_EQ(over, VARIANT_TRUE);
    selection_->MoveTo(1, 0, selMove, 0);
    Type(L"X");
    EXPECT_EQ(Text(), "aXc");
    selection_->MoveTo(3, 0, selMove, 0);
    Type(L"Y");
    EXPECT_EQ(Text(), "aXcY");
}

TEST_F(EditorTest, ScrollingIsRecordedForBackAndForward)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line\r\n";
    SetText(text);
    PutBool(L"EnableNavigation", true);
    events_->log.clear();
    // Each round sends a page scroll and then the end of scrolling, and has to log exactly one
    // VScroll.
    for (int step = 0; step < 3; ++step) {
        SendMessageW(window_, WM_VSCROLL, SB_PAGEDOWN, 0);
        SendMessageW(window_, WM_VSCROLL, SB_ENDSCROLL, 0);
    }
    std::vector<std::wstring> scrolls;
    for (const std::wstring& line : events_->log)
        if (line.starts_with(L"VScroll"))
            scrolls.push_back(line);
    ASSERT_EQ(scrolls.size(), 3u);
    VARIANT_BOOL can = VARIANT_FALSE;
    editor_->CanGoBack(&can);
    EXPECT_EQ(can, VARIANT_TRUE);
    events_->log.clear();
    editor_->Back();
    editor_->Back();
    editor_->Forward();
    std::vector<std::wstring> moved;
    for (const std::wstring& line : events_->log)
        if (line.starts_with(L"VScroll"))
            moved.push_back(line);
    // Each step goes to the previous recorded position, then forward again.
    ASSERT_EQ(moved.size(), 3u);
    // With positions p1, p2 and p3 recorded and p3 showing, two steps back lead to p2 and p1, and
    // one step forward returns to p2, which is scrolls[1].
    EXPECT_EQ(moved[2], scrolls[1]);
    PutBool(L"EnableNavigation", false);
    editor_->CanGoBack(&can);
    EXPECT_EQ(can, VARIANT_FALSE);
}

TEST_F(EditorTest, MouseButtonsAndTheContextMenuAreReported)
{
    SetText("some text");
    events_->log.clear();
    const POINT at = PointOf(0, 2);
    Mouse(WM_RBUTTONDOWN, at);
    Mouse(WM_RBUTTONUP, at);
    POINT screen = at;
    ClientToScreen(window_, &screen);
    std::vector<std::wstring> mouse;
    for (const std::wstring& line : events_->log)
        if (line.starts_with(L"Mouse") || line.starts_with(L"Context"))
            mouse.push_back(line);
    // Right button is reported as 2. The menu event comes after MouseUp and carries screen
    // coordinates, unlike the messages sent here. As nothing was selected, the press also moved
    // the caret to the point.
    EXPECT_EQ(mouse, (std::vector<std::wstring>{L"MouseDown 2", L"MouseUp 2",
                                                L"ContextMenu " + std::to_wstring(screen.x) + L" " +
                                                    std::to_wstring(screen.y)}));
    EXPECT_EQ(CaretPos(), (Caret{0, 2}));
}

} // namespace
} // namespace kinovane::testing
