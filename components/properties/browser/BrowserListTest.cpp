// The rows of the browser in a test container: categories on and off, the
// sort modes, the keys and the mouse of the list, the divider.
#include "BrowserFixture.h"

namespace kinovane::testing {
namespace {

using Rows = std::vector<std::wstring>;

std::vector<CategorySpec> Categories()
{
    return {{L"Zeta", 2}, {L"Alpha", 1}, {L"Empty", 3}};
}

// Names, DISPIDs, categories and types chosen so that every mode orders
// them differently; "b" and "B" differ only in case.
std::vector<PropertySpec> Properties()
{
    return {
        {L"b", L"Text", 30, 1, L"lower"},
        {L"B", L"Number", 20, 1, L"5", true},
        {L"a", L"Bool", 10, 2, L"0", true},
        {L"Loose", L"Date", 5, 9, L"x"},
    };
}

TEST(BrowserList, CategoriesAndSortModesOrderTheRows)
{
    struct Case {
        bool categorize;
        SHORT sortProperties;
        SHORT sortCategories;
        Rows rows;
    };
    const std::vector<Case> cases = {
        // Empty categories are left out; a property of no known category
        // sits at the top level.
        // The loose property joins the categories under the property mode.
        {true, 1, 1, {L"*Alpha", L"  B", L"  b", L"Loose", L"Zeta", L"  a"}},
        {true, 1, 0, {L"*Zeta", L"  a", L"Alpha", L"  B", L"  b", L"Loose"}},
        // By category ID the empty category still stands last when the
        // loose property arrives.
        {true, 1, 2, {L"*Alpha", L"  B", L"  b", L"Zeta", L"  a", L"Loose"}},
        {true, 2, 1, {L"*Alpha", L"  B", L"  b", L"Zeta", L"  a", L"Loose"}},
        {false, 0, 1, {L"*b", L"B", L"a", L"Loose"}},
        {false, 1, 1, {L"*B", L"Loose", L"a", L"b"}},
        {false, 2, 1, {L"*Loose", L"a", L"B", L"b"}},
        {false, 3, 1, {L"*a", L"Loose", L"B", L"b"}},
    };
    for (const Case& c : cases) {
        CBrowserHost host;
        host.Browser()->put_Categorize(c.categorize ? VARIANT_TRUE : VARIANT_FALSE);
        host.Browser()->put_SortProperties(c.sortProperties);
        host.Browser()->put_SortCategories(c.sortCategories);
        host.Show(Categories(), Properties());
        EXPECT_EQ(host.Rows(), c.rows) << c.categorize << " " << c.sortProperties << " " << c.sortCategories;
    }
}

TEST(BrowserList, ChangingASortModeReloadsAfterTheCurrentMessage)
{
    CBrowserHost host;
    host.Browser()->put_Categorize(VARIANT_FALSE);
    host.Show({}, Properties());
    ASSERT_EQ(host.Rows(), (Rows{L"*B", L"Loose", L"a", L"b"}));
    host.Key(VK_END);
    host.Events().log.clear();
    EXPECT_EQ(host.Browser()->put_SortProperties(2), S_OK);
    // Posted: nothing moved yet.
    EXPECT_EQ(host.Rows(), (Rows{L"B", L"Loose", L"a", L"*b"}));
    host.Settle();
    // Rebuilt, the selection kept by name.
    EXPECT_EQ(host.Rows(), (Rows{L"Loose", L"a", L"B", L"*b"}));
    // The same value again asks nobody and reloads nothing.
    EXPECT_EQ(host.Browser()->put_SortProperties(2), S_OK);
}

TEST(BrowserList, AnObjectWithoutVisiblePropertiesShowsOneUnselectedRow)
{
    CBrowserHost host;
    host.Show({{L"Only", 1}}, {{L"Hidden", L"Text", 1, 1, L"x", false, 1}});
    EXPECT_EQ(host.Rows(), (Rows{L"no properties"}));
    EXPECT_EQ(host.Events().selected, L"-");
}

TEST(BrowserList, KeysMoveTheSelectionAndFoldCategories)
{
    CBrowserHost host(360, 120);
    std::vector<PropertySpec> many;
    for (int i = 0; i < 12; ++i)
        many.push_back({L"p" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i), L"Static", i, 1, L"v"});
    host.Show({{L"Group", 1}}, many);
    const HWND list = host.List();
    ASSERT_TRUE(list);
    auto selectedRow = [&] {
        const Rows rows = host.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].find(L'*') != std::wstring::npos)
                return int(i);
        return -1;
    };
    EXPECT_EQ(selectedRow(), 0);
    host.Key(VK_DOWN, list);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(host.Events().selected, L"p00");
    host.Key(VK_END, list);
    EXPECT_EQ(selectedRow(), 12);
    host.Key(VK_DOWN, list);
    EXPECT_EQ(selectedRow(), 12); // not below the last
    host.Key(VK_HOME, list);
    EXPECT_EQ(selectedRow(), 0);
    host.Key(VK_UP, list);
    EXPECT_EQ(selectedRow(), 0);
    host.Key(VK_NEXT, list);
    const int page = selectedRow();
    EXPECT_GT(page, 1);
    EXPECT_LT(page, 12);
    host.Key(VK_PRIOR, list);
    EXPECT_EQ(selectedRow(), 0);
    // On the category row Left folds it, Right unfolds it, Space toggles.
    host.Key(VK_LEFT, list);
    EXPECT_EQ(host.Rows(), (Rows{L"*Group"}));
    host.Key(VK_RIGHT, list);
    EXPECT_EQ(host.Rows().size(), 13u);
    host.Key(VK_SPACE, list);
    EXPECT_EQ(host.Rows().size(), 1u);
}

TEST(BrowserList, ClicksSelectRowsAndAPressBelowTheLastClearsTheSelection)
{
    CBrowserHost host(360, 300);
    host.Browser()->put_Categorize(VARIANT_FALSE);
    host.Show({}, {{L"first", L"Static", 1, -1, L"1", false, 0, L"The first"},
                   {L"second", L"Static", 2, -1, L"2", false, 0, L"The second"}});
    LONG height = 0;
    host.Browser()->get_ItemHeight(&height);
    host.Click(30, height + height / 2);
    EXPECT_EQ(host.Rows(), (Rows{L"first", L"*second"}));
    EXPECT_EQ(host.Events().selected, L"second");
    wchar_t text[64] = {};
    GetWindowTextW(host.Description(), text, 64);
    EXPECT_STREQ(text, L"The second");
    host.Click(30, height * 5);
    EXPECT_EQ(host.Rows(), (Rows{L"first", L"second"}));
    EXPECT_EQ(host.Events().selected, L"-");
    GetWindowTextW(host.Description(), text, 64);
    EXPECT_STREQ(text, L"");
}

// A short browser keeps room for three rows and the bar before its
// description gets any: the description shrinks, then goes; a tall one
// gives the description the 35 pixels it asks. The bar dragged to the top
// stops under those three rows, where the layout keeps it.
TEST(BrowserList, AShortBrowserKeepsThreeRowsBeforeItsDescription)
{
    constexpr LONG kAsked = 35, kBar = 7;
    CBrowserHost host(360, 300);
    LONG row = 0;
    ASSERT_EQ(host.Browser()->get_ItemHeight(&row), S_OK);
    const HWND browser = GetParent(host.List());
    ASSERT_NE(browser, nullptr);
    const auto heightOf = [](HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect.bottom - rect.top;
    };
    RECT frame{}, inside{};
    GetWindowRect(browser, &frame);
    GetClientRect(browser, &inside);
    const LONG edges = (frame.bottom - frame.top) - inside.bottom;
    const auto resize = [&](LONG client) {
        MoveWindow(browser, 0, 0, 360, client + edges, TRUE);
        GetClientRect(browser, &inside);
        return inside.bottom == client;
    };
    struct Case {
        LONG client;      // the browser's client height
        LONG description; // the description's height
    };
    const Case cases[] = {
        {3 * row + kBar + kAsked + 60, kAsked}, // tall: the rows take the rest
        {3 * row + kBar + kAsked, kAsked},      //
        {3 * row + kBar + 10, 10},              // short: the description shrinks
        {3 * row + kBar, 0},                    // and goes
        {2 * row, 0},                           // shorter: every pixel for rows
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(resize(c.client)) << c.client;
        EXPECT_EQ(heightOf(host.Description()), c.description) << "client " << c.client;
        EXPECT_EQ(heightOf(host.List()), std::max<LONG>(0, c.client - c.description - kBar)) << "client " << c.client;
    }

    const LONG tall = 3 * row + kBar + kAsked + 60;
    ASSERT_TRUE(resize(tall));
    const LONG barMiddle = tall - kAsked - kBar / 2;
    SendMouse(browser, WM_LBUTTONDOWN, 30, barMiddle, MK_LBUTTON);
    SendMouse(browser, WM_MOUSEMOVE, 30, 0, MK_LBUTTON);
    SendMouse(browser, WM_LBUTTONUP, 30, 0);
    host.Settle();
    EXPECT_EQ(heightOf(host.List()), 3 * row) << "the bar went above three rows";
    EXPECT_EQ(heightOf(host.Description()), tall - 3 * row - kBar);
}

TEST(BrowserList, TheDividerStopsAtItsBounds)
{
    struct Case {
        int listWidth;
        int dragTo;
        LONG expected;
    };
    for (const Case c : {Case{300, 10, 40}, Case{300, 200, 200}, Case{40, 10, 35}, Case{300, 400, 295}}) {
        CBrowserHost host(360, 300);
        host.Show({}, {{L"one", L"Static", 1, -1, L"1"}});
        ComPtr<IOleInPlaceObject> inPlace;
        host.Browser()->QueryInterface(__uuidof(IOleInPlaceObject), inPlace.put_void());
        const RECT position{0, 0, c.listWidth, 200};
        inPlace->SetObjectRects(&position, &position);
        host.Settle();
        LONG width = 0;
        host.Browser()->get_LabelWidth(&width);
        const int divider = std::min<int>(width, c.listWidth - 5);
        SendMouse(host.List(), WM_LBUTTONDOWN, divider, 5, MK_LBUTTON);
        SendMouse(host.List(), WM_MOUSEMOVE, c.dragTo, 5, MK_LBUTTON);
        SendMouse(host.List(), WM_LBUTTONUP, c.dragTo, 5);
        host.Settle();
        host.Browser()->get_LabelWidth(&width);
        EXPECT_EQ(width, c.expected) << c.listWidth << " " << c.dragTo;
        EXPECT_EQ(host.Rows(), (Rows{L"*one"})) << c.listWidth; // placed again for the same row
    }
}

TEST(BrowserList, SelectPropertyFindsANameIgnoringCase)
{
    CBrowserHost host;
    host.Show(Categories(), Properties());
    EXPECT_EQ(host.Browser()->SelectProperty(Bstr(L"LOOSE").Get()), S_OK);
    host.Settle();
    EXPECT_EQ(host.Events().selected, L"Loose");
    EXPECT_EQ(host.Browser()->SelectProperty(Bstr(L"nothing").Get()), S_FALSE);
    EXPECT_EQ(host.Browser()->SelectProperty(nullptr), S_FALSE);
    EXPECT_EQ(host.Events().selected, L"Loose");
}

} // namespace
} // namespace kinovane::testing
