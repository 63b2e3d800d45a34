// The data-type page on a browser: it works on a copy, so Cancel changes
// nothing; Apply after Restore Defaults gives the browser the 22 default
// types; its tree, help text and commands follow the selected node.
#include "BrowserFixture.h"
#include "ThreadDialog.h"

#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>

namespace kinovane::testing {
namespace {

// Repeats the value of kCommandNewPopup in DataTypePage.h. The bare numbers in the tests below
// (174, 181 to 184, 203 and the control ids 202 and 218) mirror that header too, so a change there
// must be made here as well.
constexpr int kCommandNewPopupId = 183;
constexpr CLSID kDataTypePage = {0x75D70588, 0xB789, 0x41F1, {0x84, 0x26, 0x73, 0x40, 0x4B, 0x18, 0x74, 0x54}};

// Writes down the page's status changes.
class CPageSite final : public CComObject<IPropertyPageSite> {
public:
    // Kept in order of arrival and never cleared. The Cancel test compares the whole list, so one
    // extra notification from the page makes it fail.
    std::vector<DWORD> status;
    STDMETHODIMP OnStatusChange(DWORD flags) noexcept override
    {
        status.push_back(flags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* locale) noexcept override
    {
        *locale = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    // The out pointer is nulled before the failure is returned, as COM callers expect.
    STDMETHODIMP GetPageContainer(IUnknown** container) noexcept override
    {
        *container = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateAccelerator(MSG*) noexcept override { return S_FALSE; }
};

// Labels longer than 127 characters come back cut, because the buffer also holds the terminator.
std::wstring ItemText(HWND tree, HTREEITEM item)
{
    wchar_t text[128] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 128;
    TreeView_GetItem(tree, &data);
    return text;
}

// Goes one level deep, in display order; a node without children gives an empty list.
std::vector<std::wstring> Children(HWND tree, HTREEITEM parent)
{
    std::vector<std::wstring> names;
    for (HTREEITEM item = TreeView_GetChild(tree, parent); item; item = TreeView_GetNextSibling(tree, item))
        names.push_back(ItemText(tree, item));
    return names;
}

// The context menu as the page tracked it: each command with "-" when it
// is greyed, the New submenu as "New:" or "New-:" before its entries; the
// stand-in tracker then picks `g_choice`.
std::vector<std::wstring> g_menu;
// 0 stands for a menu closed without a choice, the same value TrackPopupMenu returns with
// TPM_RETURNCMD.
int g_choice = 0;

// Writes a submenu's entries directly after its own label by recursion and skips separators, so
// the list is flat. A greyed command 174 becomes "174-", an enabled one "174".
void ReadMenu(HMENU menu)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW item{sizeof(item)};
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &item) || (item.fType & MFT_SEPARATOR))
            continue;
        const std::wstring grey = (item.fState & MFS_GRAYED) ? L"-" : L"";
        if (item.hSubMenu) {
            g_menu.push_back(L"New" + grey + L":");
            ReadMenu(item.hSubMenu);
        } else {
            g_menu.push_back(std::to_wstring(item.wID) + grey);
        }
    }
}

// Reads the menu while the page still holds it open, then returns the choice at once, so no real
// menu waits for input.
int RecordingTracker(HMENU menu, UINT, int, int, HWND)
{
    g_menu.clear();
    ReadMenu(menu);
    return g_choice;
}

// Gives -1 when the browser hands out no edit manager, which cannot be mistaken for the 1 or 22
// the tests expect.
LONG TypeCount(IQdPropertyBrowser* browser)
{
    ComPtr<IQdEditManager> manager;
    browser->get_EditManager(manager.put());
    LONG count = -1;
    if (manager)
        manager->GetTypeCount(&count);
    return count;
}

class DataTypePage : public ::testing::Test {
protected:
    // The custom type is created before SetObjects and Activate, so it is already there when the
    // page takes its copy. The page gets its site first, then its objects, and only then a window.
    void SetUp() override
    {
        browser_ = MakeProperties<IQdPropertyBrowser>(CLSID_QdPropertyBrowser);
        ASSERT_TRUE(browser_);
        ComPtr<IQdPropertyType> mine;
        ASSERT_EQ(browser_->CreateCustomDataType(Bstr(L"Mine").Get(), Bstr(L"Color").Get(), mine.put()), S_OK);
        page_ = MakeProperties<IPropertyPage>(kDataTypePage);
        ASSERT_TRUE(page_);
        site_.Attach(new CPageSite());
        ASSERT_EQ(page_->SetPageSite(site_.Get()), S_OK);
        IUnknown* objects[1] = {browser_.Get()};
        ASSERT_EQ(page_->SetObjects(1, objects), S_OK);
        const RECT rect{0, 0, 600, 450};
        ASSERT_EQ(page_->Activate(frame_.Handle(), &rect, FALSE), S_OK);
        PumpMessages();
        // #32770 is the system's window class for dialogs. The search covers direct children of
        // the frame, so the page's dialog must be created right under it.
        window_ = FindWindowExW(frame_.Handle(), nullptr, L"#32770", nullptr);
        ASSERT_TRUE(window_);
        tree_ = GetDlgItem(window_, 218);
        ASSERT_TRUE(tree_);
    }
    // Also runs when an assertion in SetUp failed, hence the null check. The page lets go of its
    // window, objects and site in the reverse order of SetUp. The Cancel test has already called
    // Deactivate by then, so the result is not checked here.
    void TearDown() override
    {
        if (page_) {
            page_->Deactivate();
            page_->SetObjects(0, nullptr);
            page_->SetPageSite(nullptr);
        }
        page_ = nullptr;
        PumpMessages();
    }
    // A zero high word and a zero lParam make this look like a menu choice. The send returns after
    // the page has handled it; the pump then delivers whatever was posted meanwhile.
    void Command(int id)
    {
        SendMessageW(window_, WM_COMMAND, WPARAM(id), 0);
        PumpMessages();
    }
    // Depth-first search with its own stack. The child is pushed after the sibling and so popped
    // first, which visits a node, then its subtree, then its next sibling. With equal labels the
    // first in tree order wins; no match gives null.
    HTREEITEM Find(const wchar_t* name) const
    {
        std::vector<HTREEITEM> pending{TreeView_GetRoot(tree_)};
        while (!pending.empty()) {
            const HTREEITEM item = pending.back();
            pending.pop_back();
            if (!item)
                continue;
            if (ItemText(tree_, item) == name)
                return item;
            pending.push_back(TreeView_GetNextSibling(tree_, item));
            pending.push_back(TreeView_GetChild(tree_, item));
        }
        return nullptr;
    }
    void Select(HTREEITEM item)
    {
        TreeView_SelectItem(tree_, item);
        PumpMessages();
    }
    std::wstring Help() const
    {
        wchar_t text[256] = {};
        GetDlgItemTextW(window_, 202, text, 256);
        return text;
    }
    // A missing tool bar also counts as disabled, so a false result proves something only beside a
    // true one from the same bar.
    bool Enabled(int command) const
    {
        const HWND toolBar = FindWindowExW(window_, nullptr, TOOLBARCLASSNAMEW, nullptr);
        return toolBar && SendMessageW(toolBar, TB_ISBUTTONENABLED, WPARAM(command), 0) != 0;
    }

    // Declared first and so destroyed last: the window that hosts the page outlives the page and
    // browser pointers.
    CRecordingWindow frame_{640, 480};
    ComPtr<IQdPropertyBrowser> browser_;
    ComPtr<IPropertyPage> page_;
    ComPtr<CPageSite> site_;
    HWND window_ = nullptr;
    HWND tree_ = nullptr;
};

TEST_F(DataTypePage, ShowsTheBrowsersTypesWithTheirEditors)
{
    const HTREEITEM root = TreeView_GetRoot(tree_);
    EXPECT_EQ(ItemText(tree_, root), L"DataTypes");
    EXPECT_EQ(Children(tree_, root), (std::vector<std::wstring>{L"Mine"}));
    const HTREEITEM mine = Find(L"Mine");
    ASSERT_TRUE(mine);
    // A colour type comes with the colour class's drop-downs.
    EXPECT_FALSE(Children(tree_, mine).empty());
    // Nothing has been selected by the test yet, so this and the next three checks fix the state
    // the page opens in: the root's help text, with only a new type on offer.
    EXPECT_EQ(Help(), L"Add custom data types to display and edit property values.");
    EXPECT_TRUE(Enabled(181));
    EXPECT_FALSE(Enabled(182));
    EXPECT_FALSE(Enabled(174));
    Select(mine);
    EXPECT_EQ(Help(), L"Add drop down controls and property pages that are used to edit values of this data type.");
    EXPECT_FALSE(Enabled(181));
    EXPECT_TRUE(Enabled(182));
    EXPECT_TRUE(Enabled(183));
    EXPECT_FALSE(Enabled(184));
    EXPECT_TRUE(Enabled(174));
}

TEST_F(DataTypePage, CancelLeavesTheBrowsersTypesAsTheyWere)
{
    Command(203);
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    // Checked before the deletion below, so the list holds just what Restore Defaults reported.
    EXPECT_EQ(site_->status, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE}));
    Select(Find(L"Color"));
    Command(174);
    // The page's tree has by now been refilled and cut by one, yet the browser still counts only
    // the type made in SetUp.
    EXPECT_EQ(TypeCount(browser_.Get()), 1);
    // Closing without Apply.
    EXPECT_EQ(page_->Deactivate(), S_OK);
    EXPECT_EQ(TypeCount(browser_.Get()), 1);
}

TEST_F(DataTypePage, ApplyAfterRestoreDefaultsGivesTheDefaultTypes)
{
    Command(203);
    // Restoring replaces the list instead of adding to it: with the custom type kept there would
    // be 23.
    EXPECT_EQ(Children(tree_, TreeView_GetRoot(tree_)).size(), 22u);
    EXPECT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(TypeCount(browser_.Get()), 22);
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site_->status.back(), 0u);
}

TEST_F(DataTypePage, TheContextMenuOffersWhatTheSelectedNodeTakes)
{
    ASSERT_TRUE(SetPropertiesPrompters(nullptr, &RecordingTracker));
    const HTREEITEM mine = Find(L"Mine");
    const HTREEITEM dropDown = TreeView_GetChild(tree_, mine);
    // Each row lists the New submenu first, then cut, copy, paste and delete. The root takes only
    // a type, a type takes drop-downs and pop-ups, and a drop-down takes only a control value.
    const struct {
        HTREEITEM node;
        std::vector<std::wstring> menu;
    } cases[] = {
        {TreeView_GetRoot(tree_), {L"New:", L"181", L"182-", L"183-", L"184-", L"178-", L"179-", L"180-", L"174-"}},
        {mine, {L"New:", L"181-", L"182", L"183", L"184-", L"178", L"179", L"180", L"174"}},
        {dropDown, {L"New:", L"181-", L"182-", L"183-", L"184", L"178", L"179", L"180", L"174"}},
    };
    g_choice = 0;
    for (const auto& c : cases) {
        Select(c.node);
        // Cleared here too, so that a menu left from the previous row cannot pass if the page
        // never calls the tracker.
        g_menu.clear();
        // The point is the same for each row; the selected node decides what the menu offers.
        SendMessageW(window_, WM_CONTEXTMENU, WPARAM(tree_), MAKELPARAM(20, 30));
        EXPECT_EQ(g_menu, c.menu) << ItemText(tree_, c.node);
    }
    // A chosen entry runs its command on the selected node.
    const std::size_t before = Children(tree_, mine).size();
    Select(mine);
    g_choice = kCommandNewPopupId;
    SendMessageW(window_, WM_CONTEXTMENU, WPARAM(tree_), MAKELPARAM(20, 30));
    PumpMessages();
    EXPECT_EQ(Children(tree_, mine).size(), before + 1);
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    // Takes the recording tracker out again so that later tests do not run with it.
    SetPropertiesPrompters(nullptr, nullptr);
}

TEST_F(DataTypePage, NewEditorsJoinTheSelectedNodeAndDeleteRemovesThem)
{
    const HTREEITEM mine = Find(L"Mine");
    const std::size_t before = Children(tree_, mine).size();
    Select(mine);
    // No node is selected between the two commands, and both editors must still end up under the
    // type, the pop-up last.
    Command(182);
    Command(183);
    std::vector<std::wstring> after = Children(tree_, mine);
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(after.back(), L"(tab name)");
    // A control value goes under a drop-down.
    Select(TreeView_GetChild(tree_, mine));
    Command(184);
    EXPECT_EQ(Children(tree_, TreeView_GetChild(tree_, mine)).back(), L"(property name)");
    // Delete on the root and Paste anywhere change nothing.
    Select(TreeView_GetRoot(tree_));
    Command(174);
    Command(180);
    EXPECT_EQ(Children(tree_, TreeView_GetRoot(tree_)), (std::vector<std::wstring>{L"Mine"}));
    EXPECT_EQ(page_->Apply(), S_OK);
    ComPtr<IQdEditManager> manager;
    browser_->get_EditManager(manager.put());
    ComPtr<IQdPropertyType> applied;
    // Apply removes the browser's types and copies new ones in, so the type is looked up again by
    // name.
    ASSERT_EQ(manager->GetTypeByName(Bstr(L"Mine").Get(), applied.put()), S_OK);
    LONG dropDowns = 0, popups = 0;
    applied->GetDropDownCount(&dropDowns);
    applied->GetPopupCount(&popups);
    // A type's children in the tree are its drop-downs and pop-ups, so both counts together match
    // the tree. The control value added above sits one level lower and does not count.
    EXPECT_EQ(std::size_t(dropDowns + popups), before + 2);
}

// The page in the system's property frame, as the pop-up of the browser
// shows it: Restore Defaults, then Cancel on the frame. Only Cancel is
// driven here: Wine's frame hands OK and Apply to a page of its own that
// never calls the hosted page's Apply, so the page's Apply is tested on the
// page itself above.
TEST(DataTypePageFrame, TheFramesCancelKeepsTheTypes)
{
    ComPtr<IClassFactory> pages;
    ASSERT_EQ(CallPropertiesGetClassObject(kDataTypePage, __uuidof(IClassFactory), pages.put_void()), S_OK);
    DWORD cookie = 0;
    // The frame creates the page from its class id, so the class object is registered for this
    // process while the test runs.
    ASSERT_EQ(CoRegisterClassObject(kDataTypePage, pages.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    constexpr UINT kDrive = WM_USER + 60;
    {
        CRecordingWindow owner(300, 200);
        ComPtr<IQdPropertyBrowser> browser = MakeProperties<IQdPropertyBrowser>(CLSID_QdPropertyBrowser);
        ASSERT_TRUE(browser);
        ComPtr<IQdPropertyType> mine;
        ASSERT_EQ(browser->CreateCustomDataType(Bstr(L"Mine").Get(), Bstr(L"Color").Get(), mine.put()), S_OK);
        bool pressed = false;
        std::size_t shownTypes = 0;
        // The frame's modal loop delivers the message posted before it opened.
        owner.onMessage = [&](UINT message, WPARAM, LPARAM, LRESULT*) {
            if (message != kDrive)
                return false;
            // Windows of this thread only: test programs beside this one
            // show frames of their own on the same display.
            HWND sheet = FindThreadDialog();
            HWND restore = nullptr;
            if (sheet)
                EnumChildWindows(
                    sheet,
                    [](HWND child, LPARAM found) -> BOOL {
                        if (GetDlgCtrlID(child) != 203)
                            return TRUE;
                        *reinterpret_cast<HWND*>(found) = child;
                        // Stops at the first match. The enumeration reaches nested children, so it
                        // finds the button inside the page's dialog within the sheet.
                        return FALSE;
                    },
                    LPARAM(&restore));
            EXPECT_TRUE(sheet);
            EXPECT_TRUE(restore);
            if (!sheet)
                return true;
            if (restore) {
                // Sent to the button's parent, the page's dialog, as a click on the button would
                // be.
                SendMessageW(GetParent(restore), WM_COMMAND, WPARAM(203), LPARAM(restore));
                const HWND tree = GetDlgItem(GetParent(restore), 218);
                // Counted before Cancel is pressed, since closing the frame destroys the tree.
                shownTypes = tree ? Children(tree, TreeView_GetRoot(tree)).size() : 0;
            }
            // Pressed even when the button was not found; otherwise the modal frame would stay
            // open and the call below would not return.
            PropSheet_PressButton(sheet, PSBTN_CANCEL);
            pressed = true;
            return true;
        };
        PostMessageW(owner.Handle(), kDrive, 0, 0);
        IUnknown* objects[1] = {browser.Get()};
        CLSID shown[1] = {kDataTypePage};
        EXPECT_EQ(OleCreatePropertyFrame(owner.Handle(), 0, 0, L"Data Types", 1, objects, 1, shown, 0x400, 0, nullptr),
                  S_OK);
        // Shows that the frame was closed by the handler above and did not just return early.
        EXPECT_TRUE(pressed);
        // The page showed the restored types; the browser kept its own.
        EXPECT_EQ(shownTypes, 22u);
        EXPECT_EQ(TypeCount(browser.Get()), 1);
    }
    CoRevokeClassObject(cookie);
}

} // namespace
} // namespace kinovane::testing
