/*
 * Drives the pop-up list through its public calls and through messages sent straight to its list
 * box, then reads back rows, selection, pixels and what the owner received. A recording window
 * serves as the owner, so a chosen row shows up as a logged message. Choices are sent, not posted,
 * and can be checked without pumping; only the scroll timers need the message loop. Unless a test
 * sets other options, items are sorted, typing completes and rows leave room for icons.
 */
#include <gtest/gtest.h>

#include "ListPopup.h"
#include "WindowCapture.h"

#include <string>

using namespace kinovane::uikit;
using kinovane::ComPtr;
using kinovane::testing::CMemoryBitmap;
using kinovane::testing::CRecordingWindow;
using kinovane::testing::PumpTimersUntil;

namespace {

class ListPopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(popup_.Create(owner_.Handle(), RECT{50, 50, 250, 250}));
        // Shown without being activated, because the tests check window visibility but need no
        // keyboard focus.
        ShowWindow(popup_.Handle(), SW_SHOWNA);
    }
    void Fill(std::initializer_list<const wchar_t*> texts)
    {
        for (const wchar_t* text : texts)
            popup_.AddItem(text, nullptr, nullptr, true);
    }
    std::wstring RowText(int row)
    {
        // GetItemText hands over a string the caller must free, so it is copied first. A failing
        // call turns into a marker that no test uses as an item text.
        BSTR text = nullptr;
        if (FAILED(popup_.GetItemText(row, &text)))
            return L"<none>";
        std::wstring result = text;
        SysFreeString(text);
        return result;
    }
    std::vector<LPARAM> Chosen() const
    {
        std::vector<LPARAM> rows;
        for (const auto& m : owner_.Of(kListPopupChosen))
            rows.push_back(m.lParam);
        return rows;
    }
    // Goes directly to the list box, whose subclass handles Enter, so the test does not depend on
    // which window has the focus.
    void Key(WPARAM key) { SendMessageW(popup_.ListBox(), WM_KEYDOWN, key, 0); }
    int RowHeight() { return int(SendMessageW(popup_.ListBox(), LB_GETITEMHEIGHT, 0, 0)); }

    // Declared before the pop-up and therefore destroyed after it, as the pop-up needs its owner
    // to outlive it.
    CRecordingWindow owner_;
    CListPopup popup_;
};

} // namespace

TEST_F(ListPopupTest, SortedItemsInsertByTextAndRowsShowThemInOrder)
{
    Fill({L"delta", L"Alpha", L"charlie", L"bravo"});
    ASSERT_EQ(popup_.GetCount(), 4);
    EXPECT_EQ(RowText(0), L"Alpha");
    EXPECT_EQ(RowText(1), L"bravo");
    EXPECT_EQ(RowText(3), L"delta");
    EXPECT_EQ(RowText(4), L"<none>");
    // Starts as a non-null value so that the check below proves the failing call sets it to null.
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(popup_.GetItemText(-1, &text), E_FAIL);
    EXPECT_EQ(text, nullptr);

    // The options do not reorder existing items, so the list is emptied before the switch to the
    // given order.
    popup_.ResetContent();
    popup_.SetOptions(true, true, true, true); // fixed: the given order
    Fill({L"zulu", L"alpha"});
    EXPECT_EQ(RowText(0), L"zulu");
    EXPECT_EQ(RowText(1), L"alpha");
}

TEST_F(ListPopupTest, TypedTextSelectsTheMatchingRow)
{
    // The sorted rows are apple 0, banana 1, cheese 2, cherry 3. "cher" passes over cheese, whose
    // first four letters sort lower, and matches row 3.
    Fill({L"apple", L"banana", L"cherry", L"cheese"});
    struct Case {
        const wchar_t* typed;
        int row;
        bool match;
    } cases[] = {
        {L"", 0, false},     {L"b", 1, true},   {L"CHEE", 2, true}, // "cheese" sorts before "cherry"
        {L"cher", 3, true},  {L"bz", 1, false},                     // between banana and cheese: the row before
        {L"aaa", -1, false},                                        // before every item: no row
        {L"zzz", 3, false},                                         // after every item: the last row
    };
    for (const Case& c : cases) {
        popup_.SelectByText(c.typed);
        EXPECT_EQ(popup_.GetCurSel(), c.row) << c.typed;
        EXPECT_EQ(popup_.HasMatch(), c.match) << c.typed;
    }
}

TEST_F(ListPopupTest, EnterSendsTheRowOnlyOnceItMatches)
{
    Fill({L"apple", L"banana"});
    // Both items sort before "bz", so the search runs to the end and keeps the last row.
    popup_.SelectByText(L"bz"); // row 1 without a match
    Key(VK_RETURN);
    EXPECT_TRUE(Chosen().empty());
    EXPECT_TRUE(popup_.HasMatch());
    Key(VK_RETURN);
    EXPECT_EQ(Chosen(), std::vector<LPARAM>{1});

    // With complete false any selection is accepted at once.
    popup_.SetOptions(false, true, false, true);
    // The text still matches nothing and row 1 is selected as the last one, but without completion
    // HasMatch is true regardless, so a single Enter sends it.
    popup_.SelectByText(L"zz");
    Key(VK_RETURN);
    EXPECT_EQ(Chosen(), (std::vector<LPARAM>{1, 1}));
}

TEST_F(ListPopupTest, FixedWithoutCompletionIgnoresTyping)
{
    popup_.SetOptions(true, true, false, true);
    Fill({L"one", L"two"});
    popup_.SetCurSel(1);
    popup_.SelectByText(L"one");
    EXPECT_EQ(popup_.GetCurSel(), 1);
}

TEST_F(ListPopupTest, ItemsThatAreNotSelectableCannotBeSelected)
{
    popup_.AddItem(L"a", nullptr, nullptr, true);
    popup_.AddItem(L"b", nullptr, nullptr, false);
    popup_.AddItem(L"c", nullptr, nullptr, true);
    popup_.SetCurSel(0);
    popup_.SetCurSel(1);
    EXPECT_EQ(popup_.GetCurSel(), 0);
    // The search does find row 1, but SetCurSel refuses it and leaves row 0 selected.
    popup_.SelectByText(L"b");
    EXPECT_EQ(popup_.GetCurSel(), 0);
    // Clicking it leaves the selection where it was.
    const int h = RowHeight();
    // The point is the middle of row 1. The list box selects that row by its own handling, and the
    // subclass has to put the selection back.
    SendMessageW(popup_.ListBox(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, h + h / 2));
    SendMessageW(popup_.ListBox(), WM_LBUTTONUP, 0, MAKELPARAM(5, h + h / 2));
    EXPECT_EQ(popup_.GetCurSel(), 0);
    // An invalid row clears the selection.
    popup_.SetCurSel(9);
    EXPECT_EQ(popup_.GetCurSel(), -1);
}

TEST_F(ListPopupTest, ClickAndDoubleClickChooseARow)
{
    Fill({L"a", L"b", L"c"});
    const int h = RowHeight();
    // One pixel into the third row, which starts at twice the row height.
    SendMessageW(popup_.ListBox(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2 * h + 1));
    SendMessageW(popup_.ListBox(), WM_LBUTTONUP, 0, MAKELPARAM(5, 2 * h + 1));
    EXPECT_EQ(popup_.GetCurSel(), 2);
    EXPECT_TRUE(popup_.HasMatch());
    // Two quick clicks are not simulated; the notification a list box sends its parent for a
    // double-click is delivered by hand.
    SendMessageW(popup_.Handle(), WM_COMMAND, MAKEWPARAM(kListPopupListId, LBN_DBLCLK), LPARAM(popup_.ListBox()));
    EXPECT_EQ(Chosen(), std::vector<LPARAM>{2});
    // A click below the rows clears the selection.
    SendMessageW(popup_.ListBox(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5 * h));
    SendMessageW(popup_.ListBox(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5 * h));
    EXPECT_EQ(popup_.GetCurSel(), -1);
    EXPECT_EQ(SendMessageW(popup_.ListBox(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    EXPECT_EQ(SendMessageW(popup_.Handle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
}

TEST_F(ListPopupTest, DraggingBelowScrollsDownToTheLastRowAndAboveToTheFirst)
{
    Fill({L"a", L"b", L"c", L"d"});
    popup_.SetCurSel(1);
    // The drag is fed by hand; the pointer's real moves stay queued.
    SetCapture(popup_.ListBox());
    RECT client{};
    GetClientRect(popup_.ListBox(), &client);
    // 100 pixels below the edge gives a timer interval of 10 ms, which carries the selection from
    // row 1 to row 3 quickly.
    SendMessageW(popup_.ListBox(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, client.bottom + 100));
    EXPECT_TRUE(PumpTimersUntil([&] { return popup_.GetCurSel() == 3; }));
    // Stays at the last row.
    SendMessageW(popup_.Handle(), WM_TIMER, kListPopupScrollDown, 0);
    EXPECT_EQ(popup_.GetCurSel(), 3);
    // The negative y has to survive being packed into 16 bits, and the move has to stop the
    // downward timer, or the selection would not settle at row 0.
    SendMessageW(popup_.ListBox(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, -100));
    EXPECT_TRUE(PumpTimersUntil([&] { return popup_.GetCurSel() == 0; }));
    SendMessageW(popup_.Handle(), WM_TIMER, kListPopupScrollUp, 0);
    EXPECT_EQ(popup_.GetCurSel(), 0);
    ReleaseCapture(); // kills both timers
    // Row 2 is neither end of the list, so a timer still running would move the selection during
    // the pump.
    popup_.SetCurSel(2);
    kinovane::testing::PumpMessages();
    EXPECT_EQ(popup_.GetCurSel(), 2);
}

TEST_F(ListPopupTest, TheDescriptionShowsInATipBesideThePopup)
{
    popup_.AddItem(L"with", L"A description long enough to need more than one line of sixty-four characters in the tip",
                   nullptr, true);
    popup_.AddItem(L"without", nullptr, nullptr, true);
    popup_.SetCurSel(0);
    ASSERT_TRUE(IsWindowVisible(popup_.Tip().Handle()));
    // The description is longer than the 64 columns the pop-up wraps at, so the tip's text must
    // contain a line break.
    EXPECT_NE(popup_.Tip().Text().find("\r\n"), std::string::npos);
    RECT own{}, tip{};
    GetWindowRect(popup_.Handle(), &own);
    GetWindowRect(popup_.Tip().Handle(), &tip);
    EXPECT_EQ(tip.left, own.right);
    EXPECT_EQ(tip.top, own.top);
    popup_.SetCurSel(1);
    EXPECT_FALSE(IsWindowVisible(popup_.Tip().Handle()));
    // Shows the tip again first, so that the next check really tests hiding the pop-up.
    popup_.SetCurSel(0);
    popup_.Show(SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(popup_.Tip().Handle()));
}

TEST_F(ListPopupTest, MeasuresTheListWithinTheLimits)
{
    Fill({L"a", L"bb", L"ccc"});
    int width = 0, height = 0;
    popup_.MeasureSize(500, 250, &width, &height);
    const int h = RowHeight();
    EXPECT_EQ(height, 3 * h + 2);
    // With icons on, each row adds 24 pixels to its text, so any visible text exceeds that.
    EXPECT_GT(width, 24);
    EXPECT_LT(width, 500);
    // Both limits are too small here. The width is first cut to 10, and the scroll bar that the
    // cut height calls for is then added on top.
    popup_.MeasureSize(10, 20, &width, &height);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(width, 10 + GetSystemMetrics(SM_CXVSCROLL) + 3);
}

TEST_F(ListPopupTest, RowsAreAsHighAsTheirFontAndTheirIcons)
{
    // The rows' font, measured as the list box draws with it.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(popup_.ListBox(), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    TEXTMETRICW metrics{};
    HDC dc = GetDC(popup_.ListBox());
    HGDIOBJ old = SelectObject(dc, font);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(popup_.ListBox(), dc);
    ASSERT_GT(metrics.tmHeight, 0);
    // A lower bound, not an exact value, because the space for icons can raise the row above what
    // the font needs.
    EXPECT_GE(RowHeight(), metrics.tmHeight + 2);
    // Rows that show 16-pixel icons hold them whole.
    popup_.SetOptions(false, true, true, true);
    Fill({L"a", L"b"});
    EXPECT_GE(RowHeight(), 18);
    RECT first{}, second{};
    SendMessageW(popup_.ListBox(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(popup_.ListBox(), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    // Checks the rows as laid out, not just the height the list box reports.
    EXPECT_GE(second.top - first.top, 18);
}

TEST_F(ListPopupTest, ANewFontRecreatesTheListBox)
{
    Fill({L"a"});
    HWND before = popup_.ListBox();
    // The size is a currency value scaled by 10,000, so 300000 means 30 points. Such rows are
    // taller than the 18 pixels icons need, which allows the exact comparison below.
    FONTDESC description{
        sizeof(description), const_cast<LPOLESTR>(L"Arial"), {300000, 0}, 400, DEFAULT_CHARSET, FALSE, FALSE, FALSE};
    ComPtr<IFont> font;
    ASSERT_EQ(OleCreateFontIndirect(&description, IID_IFont, font.put_void()), S_OK);
    popup_.SetFont(font.Get());
    EXPECT_NE(popup_.ListBox(), nullptr);
    EXPECT_NE(popup_.ListBox(), before);
    TEXTMETRICW metrics{};
    font->QueryTextMetrics(&metrics);
    EXPECT_EQ(RowHeight(), metrics.tmHeight + 2);
    // The rows went with the old list box.
    EXPECT_EQ(SendMessageW(popup_.ListBox(), LB_GETCOUNT, 0, 0), 0);
}

TEST_F(ListPopupTest, SelectedRowsDrawHighlightedOnlyWithAMatch)
{
    Fill({L"a", L"b"});
    popup_.SelectByText(L"a");
    ASSERT_TRUE(popup_.HasMatch());
    const int h = RowHeight();
    RECT client{};
    GetClientRect(popup_.ListBox(), &client);
    CMemoryBitmap bitmap(client.right, client.bottom);
    PrintWindow(popup_.ListBox(), bitmap.Dc(), PW_CLIENTONLY);
    // 3 pixels from the right edge is clear of the icon, the short text and the focus frame, so
    // the pixel shows the plain row background.
    EXPECT_EQ(bitmap.Pixel(client.right - 3, h / 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(bitmap.Pixel(client.right - 3, h + h / 2), GetSysColor(COLOR_WINDOW));
    // Row 0 stays selected; only the flag changes, so the second picture shows that the highlight
    // depends on both.
    popup_.SetMatch(false);
    PrintWindow(popup_.ListBox(), bitmap.Dc(), PW_CLIENTONLY);
    EXPECT_EQ(bitmap.Pixel(client.right - 3, h / 2), GetSysColor(COLOR_WINDOW));
}
