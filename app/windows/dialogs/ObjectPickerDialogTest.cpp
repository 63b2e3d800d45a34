// The object picker run modally over a test window: which objects it offers
// (below the start object, sorted ordinally so that upper case comes first),
// how a selection in its tree or list decides OK, and what OK, "Clear" and
// Cancel hand back, in single and list mode.
#include "dialogs/ObjectPickerDialog.h"

#include "SchemaTestHelpers.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <commctrl.h>

#include <functional>

namespace kinovane::testing {
namespace {

// The height of a list row.
constexpr int kRow = 17;

// Reads the object pointer that each row carries as item data and names the object, so the check
// does not depend on how a row is drawn. An empty list, or an error count of -1, gives no rows.
std::vector<std::wstring> ListRows(HWND list)
{
    std::vector<std::wstring> rows;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row)
        rows.push_back(NameOf(reinterpret_cast<IUserObject*>(SendMessageW(list, LB_GETITEMDATA, WPARAM(row), 0))));
    return rows;
}

// Returns at most 79 characters, because the buffer of 80 also holds the terminating null. The
// buffer starts zeroed, so a failed query yields an empty string and not leftover memory.
std::wstring ItemText(HWND tree, HTREEITEM item)
{
    wchar_t text[80] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 80;
    TreeView_GetItem(tree, &data);
    return text;
}

// The tree's rows in order, each indented by two spaces a level.
std::vector<std::wstring> TreeRows(HWND tree)
{
    // Walks the tree depth first with a stack of its own, each entry pairing an item with its
    // depth. A row is written when its item is popped, which puts a parent directly before its
    // children.
    std::vector<std::wstring> rows;
    std::vector<std::pair<HTREEITEM, int>> pending;
    // TreeView_GetRoot answers just the first top-level item, so its siblings are followed to
    // catch a tree with several roots.
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item))
        pending.emplace_back(item, 0);
    // The stack is popped from its end, so siblings go in backwards to come out in display order.
    // For A with children bolt and Inner, Inner is pushed first and bolt is popped first.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const auto [item, depth] = pending.back();
        pending.pop_back();
        rows.push_back(std::wstring(size_t(depth) * 2, L' ') + ItemText(tree, item));
        std::vector<std::pair<HTREEITEM, int>> children;
        for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child))
            children.emplace_back(child, depth + 1);
        // The reverse iterators do for children what the reversal above does for the roots; a
        // plain insert would list siblings bottom to top.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return rows;
}

// Finds the first item of that name in display order, comparing case as well, so "Bolt" and "bolt"
// are different items. Answers null when no item matches.
HTREEITEM TreeItemNamed(HWND tree, const wchar_t* name)
{
    std::vector<HTREEITEM> pending{TreeView_GetRoot(tree)};
    while (!pending.empty()) {
        const HTREEITEM item = pending.back();
        pending.pop_back();
        if (!item)
            continue;
        if (ItemText(tree, item) == name)
            return item;
        // The sibling is pushed before the child so that the child is popped first and the whole
        // branch is searched before the next one. Either may be null, which the check above skips.
        pending.push_back(TreeView_GetNextSibling(tree, item));
        pending.push_back(TreeView_GetChild(tree, item));
    }
    return nullptr;
}

// Shown once the dialog is: the modal loop shows the dialog itself only
// when its queue runs empty, after the steps began.
bool Shown(HWND control)
{
    // Reads the control's own style bit. IsWindowVisible would also require the dialog around it
    // to be visible and so answer false while the dialog is still hidden.
    return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::wstring TextOfWindow(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// A click on the middle of a list row, as the user makes it.
void ClickRow(HWND list, int row, bool doubleClick = false)
{
    // LB_GETITEMRECT answers in client coordinates of the list, the same ones mouse messages
    // carry, so no conversion is needed.
    RECT area{};
    SendMessageW(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&area));
    const int x = (area.left + area.right) / 2;
    const int y = (area.top + area.bottom) / 2;
    SendMouse(list, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    SendMouse(list, WM_LBUTTONUP, x, y);
    // Windows reports a double click as down, up, double click, up: the second press arrives as
    // WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN. The first click has therefore already
    // selected the row.
    if (doubleClick) {
        SendMouse(list, WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
        SendMouse(list, WM_LBUTTONUP, x, y);
    }
}

// A click on the tab's page.
void ClickTab(HWND tab, int page)
{
    // Pages count from zero. The tests use page 1 for the list; the tree is the page shown at
    // first.
    RECT area{};
    TabCtrl_GetItemRect(tab, page, &area);
    SendMouse(tab, WM_LBUTTONDOWN, (area.left + area.right) / 2, (area.top + area.bottom) / 2, MK_LBUTTON);
    SendMouse(tab, WM_LBUTTONUP, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
}

// A tree of parts in boxes (sibling names differ in more than case):
//   A (Box): bolt, Inner (Box): Bolt, nut (Gear)
//   Other (Box): screw
class ObjectPickerTest : public TreeTest {
protected:
    // Gear is defined on top of Part, so "nut" passes a filter for Part although its class is
    // Gear. The boxes match no such filter and appear only as the way to the parts inside them.
    void SetUp() override
    {
        TreeTest::SetUp();
        part_ = DefineClass(L"Part");
        gear_ = DefineClass(L"Gear", {part_.Get()});
        box_ = DefineClass(L"Box");
        // One property on the base class and one on the derived class let the property cases tell
        // Gear's own "Teeth" from the inherited "Size".
        AddProperty(part_.Get(), L"Size", L"Long");
        AddProperty(gear_.Get(), L"Teeth", L"Long");
        a_ = Create(top_.Get(), L"A", box_.Get());
        bolt_ = Create(a_.Get(), L"bolt", part_.Get());
        inner_ = Create(a_.Get(), L"Inner", box_.Get());
        upperBolt_ = Create(inner_.Get(), L"Bolt", part_.Get());
        nut_ = Create(inner_.Get(), L"nut", gear_.Get());
        other_ = Create(top_.Get(), L"Other", box_.Get());
        screw_ = Create(other_.Get(), L"screw", part_.Get());
    }

    // Fills in only what nearly all tests need. Tests that want embedded search, list mode or
    // another selection type change the returned settings before they pass them to Run.
    ObjectPickerSettings Settings(IUserObject* start, IUserClass* filter, IUserObject* current = nullptr)
    {
        ObjectPickerSettings settings;
        settings.start = start;
        settings.filter = filter;
        settings.current = current;
        return settings;
    }

    // Runs the picker with the steps acting on it from inside its modal loop.
    INT_PTR Run(ObjectPickerSettings settings, std::vector<std::function<void(HWND)>> steps)
    {
        // The picker lives only for this call, so its result is taken into the fixture before it
        // goes and tests can look at it after the dialog has closed.
        CObjectPickerDialog picker(std::move(settings));
        // Zero is neither IDOK (1) nor IDCANCEL (2), so a picker that never got to end cannot pass
        // for either.
        INT_PTR ended = 0;
        stepsRun_ = RunDialogSteps(
            owner_, [&] { ended = picker.Run(owner_.Handle()); }, steps, &dialog_);
        result_ = picker.Result();
        return ended;
    }
    // BM_CLICK is sent and not posted, so the dialog has handled the button by the time this
    // returns. The last step of a run has to end the dialog this way or by a double click, or the
    // modal loop would go on.
    static void Press(HWND dialog, int button) { SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0); }
    static bool OkEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }
    static std::wstring PathShown(HWND dialog) { return TextOfWindow(GetDlgItem(dialog, IDC_PICKER_PATH)); }
    // GetPath hands the string over to the caller, hence the SysFreeString after copying it. A
    // null BSTR stands for an empty string and is turned into one.
    static std::wstring PathOf(IUserObject* object)
    {
        BSTR path = nullptr;
        EXPECT_EQ(object->GetPath(&path), S_OK);
        std::wstring text = path ? path : L"";
        SysFreeString(path);
        return text;
    }

    CRecordingWindow owner_;
    ComPtr<IUserClass> part_, gear_, box_;
    ComPtr<IUserObject> a_, bolt_, upperBolt_, inner_, nut_, other_, screw_;
    ObjectPickerResult result_;
    HWND dialog_ = nullptr;
    // How many steps the last Run carried out; it shows whether the dialog was still open for a
    // later step.
    std::size_t stepsRun_ = 0;
};

// The filter is Part throughout, and no current object is given, so nothing is selected and OK
// starts disabled. The third case shows that the list holds only what lies below the start: "nut"
// itself is in the tree, yet the list stays empty.
TEST_F(ObjectPickerTest, OffersTheCandidatesBelowTheStartObjectWithUpperCaseFirst)
{
    struct Case {
        const char* name;
        // A borrowed pointer: the fixture's members hold the reference while the cases are in use.
        IUserObject* start;
        bool showEmbedded;
        std::vector<std::wstring> list;
        std::vector<std::wstring> tree;
    };
    // The list is flat and ordinal: 'B' (0x42) sorts before 'b' (0x62), so "Bolt" precedes "bolt"
    // although it lies deeper. The tree does not follow that order, since "bolt" stands above
    // "Inner" while 'I' is 0x49. "screw" is missing from the first case because it lies under
    // Other and not under A.
    const Case cases[] = {
        {"start inside the tree",
         a_.Get(),
         false,
         {L"Bolt", L"bolt", L"nut"},
         {L"A", L"  bolt", L"  Inner", L"    Bolt", L"    nut"}},
        {"no start: the whole tree",
         nullptr,
         false,
         {L"Bolt", L"bolt", L"nut", L"screw"},
         {L"Root", L"  A", L"    bolt", L"    Inner", L"      Bolt", L"      nut", L"  Other", L"    screw"}},
        {"start is a candidate", nut_.Get(), false, {}, {L"nut"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ObjectPickerSettings settings = Settings(test.start, part_.Get());
        settings.showEmbedded = test.showEmbedded;
        EXPECT_EQ(Run(std::move(settings), {[&](HWND dialog) {
                          EXPECT_EQ(ListRows(GetDlgItem(dialog, IDC_PICKER_LIST)), test.list);
                          EXPECT_EQ(TreeRows(GetDlgItem(dialog, IDC_PICKER_TREE)), test.tree);
                          EXPECT_EQ(TextOfWindow(dialog), L"Select Part");
                          EXPECT_FALSE(OkEnabled(dialog));
                          EXPECT_TRUE(Shown(GetDlgItem(dialog, IDC_PICKER_TREE)));
                          EXPECT_FALSE(Shown(GetDlgItem(dialog, IDC_PICKER_MULTI_LIST)));
                          Press(dialog, IDCANCEL);
                      }}),
                  IDCANCEL);
        EXPECT_FALSE(result_.chosen);
    }
}

// The washer is a Part below "bolt", itself a Part. The two runs differ only in showEmbedded, so
// the extra row comes from that setting alone.
TEST_F(ObjectPickerTest, AnEmbeddedSearchGoesBelowCandidates)
{
    // Without ShowEmbedded a candidate hides what lies below it.
    const ComPtr<IUserObject> washer = Create(bolt_.Get(), L"washer", part_.Get());
    for (const bool embedded : {false, true}) {
        ObjectPickerSettings settings = Settings(a_.Get(), part_.Get());
        settings.showEmbedded = embedded;
        const std::vector<std::wstring> expected = embedded
                                                       ? std::vector<std::wstring>{L"Bolt", L"bolt", L"nut", L"washer"}
                                                       : std::vector<std::wstring>{L"Bolt", L"bolt", L"nut"};
        Run(std::move(settings), {[&](HWND dialog) {
                EXPECT_EQ(ListRows(GetDlgItem(dialog, IDC_PICKER_LIST)), expected) << embedded;
                Press(dialog, IDCANCEL);
            }});
    }
}

// "Inner" is a Box and so no candidate. Selecting it after "nut" has to take back both the enabled
// OK and the path, or OK would still confirm the earlier row.
TEST_F(ObjectPickerTest, ATreeRowOnTheWayDisablesOk)
{
    EXPECT_EQ(Run(Settings(a_.Get(), part_.Get()), {[&](HWND dialog) {
                                                        const HWND tree = GetDlgItem(dialog, IDC_PICKER_TREE);
                                                        TreeView_SelectItem(tree, TreeItemNamed(tree, L"nut"));
                                                        EXPECT_TRUE(OkEnabled(dialog));
                                                        EXPECT_EQ(PathShown(dialog), PathOf(nut_.Get()));
                                                        TreeView_SelectItem(tree, TreeItemNamed(tree, L"Inner"));
                                                        EXPECT_FALSE(OkEnabled(dialog));
                                                        EXPECT_EQ(PathShown(dialog), L"");
                                                        Press(dialog, IDOK); // disabled: the dialog stays
                                                    },
                                                    [](HWND dialog) { Press(dialog, IDCANCEL); }}),
              IDCANCEL);
    // The second step could run only because pressing the disabled OK left the dialog open.
    EXPECT_EQ(stepsRun_, 2u);
    EXPECT_FALSE(result_.chosen);
}

// Clear and Cancel both leave the chosen object null and differ only in the code the dialog ends
// with, so every case checks the two together.
TEST_F(ObjectPickerTest, OkClearAndCancelHandBackTheChoice)
{
    struct Case {
        const char* name;
        // What the user does in this case. It must also close the dialog, since the common step
        // below ends with it.
        std::function<void(HWND)> act;
        INT_PTR ended;
        IUserObject* chosen;
    };
    const Case cases[] = {
        {"a tree row and OK",
         [](HWND dialog) {
             const HWND tree = GetDlgItem(dialog, IDC_PICKER_TREE);
             TreeView_SelectItem(tree, TreeItemNamed(tree, L"bolt"));
             Press(dialog, IDOK);
         },
         IDOK, bolt_.Get()},
        {"a double click on a row of the list page",
         [](HWND dialog) {
             ClickTab(GetDlgItem(dialog, IDC_PICKER_TAB), 1);
             const HWND list = GetDlgItem(dialog, IDC_PICKER_LIST);
             EXPECT_TRUE(Shown(list));
             EXPECT_FALSE(Shown(GetDlgItem(dialog, IDC_PICKER_TREE)));
             // Row 0 is the upper-case "Bolt" from Inner, which is why this case expects
             // upperBolt_ and the tree case above expects bolt_.
             ClickRow(list, 0, true);
         },
         IDOK, upperBolt_.Get()},
        {"Clear", [](HWND dialog) { Press(dialog, IDC_PICKER_CLEAR); }, IDOK, nullptr},
        {"Cancel after a choice",
         [](HWND dialog) {
             ClickTab(GetDlgItem(dialog, IDC_PICKER_TAB), 1);
             // Row 2 is "nut", which is already selected as the current object. Clicking it still
             // counts as a choice and enables OK, and Cancel then hands back nothing, not even the
             // current object.
             ClickRow(GetDlgItem(dialog, IDC_PICKER_LIST), 2);
             EXPECT_TRUE(OkEnabled(dialog));
             Press(dialog, IDCANCEL);
         },
         IDCANCEL, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The current object comes selected, but OK waits for a choice.
        EXPECT_EQ(Run(Settings(a_.Get(), part_.Get(), nut_.Get()), {[&](HWND dialog) {
                          const HWND list = GetDlgItem(dialog, IDC_PICKER_LIST);
                          // The rows are Bolt 0, bolt 1, nut 2, so the current object sits at
                          // index 2.
                          EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
                          const HWND tree = GetDlgItem(dialog, IDC_PICKER_TREE);
                          EXPECT_EQ(TreeView_GetSelection(tree), TreeItemNamed(tree, L"nut"));
                          EXPECT_EQ(PathShown(dialog), PathOf(nut_.Get()));
                          EXPECT_FALSE(OkEnabled(dialog));
                          test.act(dialog);
                      }}),
                  test.ended);
        // Compares interface pointers, so the picker has to hand back the very object and not
        // merely one of the same name.
        EXPECT_EQ(result_.chosen.Get(), test.chosen);
    }
}

// With no start object the search covers the whole tree, so "screw" is offered too.
TEST_F(ObjectPickerTest, ListModeReturnsTheSelectedRowsInListOrder)
{
    const auto settings = [&] {
        ObjectPickerSettings made = Settings(nullptr, part_.Get(), nut_.Get());
        made.listMode = true;
        return made;
    };
    const auto names = [](IEnumUserObjects* items) {
        std::vector<std::wstring> found;
        IUserObject* item = nullptr;
        ULONG fetched = 0;
        // Next answers S_OK only when it delivered the one item asked for, which ends the loop at
        // the end of the enumeration. A null enumerator gives an empty list.
        while (items && items->Next(1, &item, &fetched) == S_OK) {
            found.push_back(NameOf(item));
            // Each fetched item comes with a reference the caller owns. The temporary pointer
            // takes it over and releases it at the end of the statement.
            ComPtr<IUserObject>().Attach(item);
        }
        return found;
    };
    EXPECT_EQ(Run(settings(), {[&](HWND dialog) {
                      EXPECT_FALSE(Shown(GetDlgItem(dialog, IDC_PICKER_TAB)));
                      EXPECT_FALSE(Shown(GetDlgItem(dialog, IDC_PICKER_TREE)));
                      const HWND list = GetDlgItem(dialog, IDC_PICKER_MULTI_LIST);
                      EXPECT_TRUE(Shown(list));
                      EXPECT_EQ(ListRows(list), (std::vector<std::wstring>{L"Bolt", L"bolt", L"nut", L"screw"}));
                      // The current object comes selected; a click with
                      // Ctrl adds "Bolt" before it in the list.
                      EXPECT_EQ(SendMessageW(list, LB_GETSEL, 2, 0), 1);
                      RECT row{};
                      SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
                      // Ctrl keeps the rows already selected; a plain click would drop "nut". The
                      // point lies 40 pixels right and 5 down from the row's corner, inside row 0.
                      SendMouse(list, WM_LBUTTONDOWN, row.left + 40, row.top + 5, MK_LBUTTON | MK_CONTROL);
                      SendMouse(list, WM_LBUTTONUP, row.left + 40, row.top + 5, MK_CONTROL);
                      EXPECT_TRUE(OkEnabled(dialog));
                      Press(dialog, IDOK);
                  }}),
              IDOK);
    // "nut" was selected before "Bolt" was clicked, yet "Bolt" comes first: the order is that of
    // the rows, not of the clicks.
    EXPECT_EQ(names(result_.chosenList.Get()), (std::vector<std::wstring>{L"Bolt", L"nut"}));

    EXPECT_EQ(Run(settings(), {[](HWND dialog) { Press(dialog, IDC_PICKER_CLEAR); }}), IDOK);
    // Clear in list mode gives an enumerator with no items, not a null pointer. This has to be
    // asserted separately, because names() answers an empty list for null as well.
    ASSERT_TRUE(result_.chosenList);
    EXPECT_TRUE(names(result_.chosenList.Get()).empty());
}

// The selection types seen here are 2 for classes, 3 for properties of the filter class and 4 for
// members of the start object.
TEST_F(ObjectPickerTest, ClassesPropertiesAndMembersHaveTheirOwnCandidatesAndCaptions)
{
    ComPtr<IUserObject> partClass, gearClass;
    ASSERT_EQ(part_.As(&partClass), S_OK);
    // A class is itself an object. This view of Gear serves as the start object of the member
    // case.
    ASSERT_EQ(gear_.As(&gearClass), S_OK);
    ComPtr<IUserClass> propertyClass;
    ASSERT_EQ(top_->GetClassByID(kClassProperty, propertyClass.put()), S_OK);
    struct Case {
        const char* name;
        LONG type;
        IUserObject* start;
        IUserClass* filter;
        bool showEmbedded;
        std::wstring caption;
        std::vector<std::wstring> list;
    };
    // Choosing classes with the filter Part offers Part itself and the derived Gear. For
    // properties, showEmbedded decides about inheritance: Gear alone gives "Teeth", and with the
    // flag set Part's "Size" joins it.
    const Case cases[] = {
        {"classes", 2, nullptr, part_.Get(), false, L"Select Part Class", {L"Gear", L"Part"}},
        {"own properties", 3, nullptr, gear_.Get(), false, L"Select Property From Gear Class", {L"Teeth"}},
        {"all properties", 3, nullptr, gear_.Get(), true, L"Select Property From Gear Class", {L"Size", L"Teeth"}},
        {"members of a class",
         4,
         gearClass.Get(),
         propertyClass.Get(),
         false,
         L"Select Property From Gear Class",
         {L"Teeth"}},
        // Only a class has members: nothing is offered.
        {"members of an instance", 4, nut_.Get(), propertyClass.Get(), false, L"Select Object", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ObjectPickerSettings settings = Settings(test.start, test.filter);
        settings.selectionType = test.type;
        settings.showEmbedded = test.showEmbedded;
        Run(std::move(settings), {[&](HWND dialog) {
                // A copy that can be changed, since the class case drops rows before comparing.
                std::vector<std::wstring> rows = ListRows(GetDlgItem(dialog, IDC_PICKER_LIST));
                // The root's own classes come along; the test looks at its own.
                if (test.type == 2)
                    std::erase_if(rows, [](const std::wstring& name) { return name != L"Gear" && name != L"Part"; });
                EXPECT_EQ(rows, test.list);
                EXPECT_EQ(TextOfWindow(dialog), test.caption);
                Press(dialog, IDCANCEL);
            }});
    }
}

TEST_F(ObjectPickerTest, TheSelectedRowIsDrawnInTheHighlightColours)
{
    Run(Settings(a_.Get(), part_.Get(), bolt_.Get()), {[&](HWND dialog) {
            ClickTab(GetDlgItem(dialog, IDC_PICKER_TAB), 1);
            const HWND list = GetDlgItem(dialog, IDC_PICKER_LIST);
            // The capture needs a visible, painted window, and the modal loop may not have shown
            // the dialog yet. UpdateWindow then paints at once, without waiting for the queue to
            // run empty.
            ShowWindow(dialog, SW_SHOW);
            UpdateWindow(dialog);
            RECT window{};
            GetWindowRect(dialog, &window);
            CMemoryBitmap shot(window.right - window.left, window.bottom - window.top);
            CopyWindowSurface(dialog, shot);
            EXPECT_TRUE(shot.SavePng(BuildFolderFile(L"object-picker.png")));
            // Three rows of 17 pixels take 51, so a height of 60 holds the whole list. Column 190
            // is near the right edge, clear of the short names, and the rows' middles are at y = 8
            // for row 0 and 17 + 8 = 25 for row 1.
            CMemoryBitmap rows(200, 60);
            PrintInto(list, rows);
            // Row 1 ("bolt") is selected: highlight right of its name; row 0
            // is not: window colour.
            EXPECT_EQ(rows.Pixel(190, kRow + kRow / 2), GetSysColor(COLOR_HIGHLIGHT));
            EXPECT_EQ(rows.Pixel(190, kRow / 2), GetSysColor(COLOR_WINDOW));
            Press(dialog, IDCANCEL);
        }});
}

} // namespace
} // namespace kinovane::testing
