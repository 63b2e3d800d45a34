// Editing in place: the edit box over the selected row, what a commit
// writes (and does not), Escape, the buttons and spins of a type, and the
// container's veto of an edit.
#include "BrowserFixture.h"
#include "ScriptedType.h"

#include <commctrl.h>

namespace kinovane::testing {
namespace {

std::wstring TextOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Two text rows and a number, without categories, in source order.
void ShowPlain(CBrowserHost& host, std::vector<PropertySpec> properties)
{
    host.Browser()->put_Categorize(VARIANT_FALSE);
    host.Browser()->put_SortProperties(0);
    host.Show({}, std::move(properties));
}

std::vector<PropertySpec> Plain()
{
    return {{L"title", L"Text", 1, -1, L"hello"},
            {L"count", L"Number", 2, -1, L"7", true},
            {L"fixed", L"Text", 3, -1, L"frozen", false, 2}};
}

TEST(BrowserEditing, TheEditBoxShowsTheSelectedValueAndCommitsOnRowChange)
{
    CBrowserHost host;
    ShowPlain(host, Plain());
    const HWND edit = host.EditBox();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_EQ(TextOf(edit), L"hello");
    SetWindowTextW(edit, L"typed");
    host.Key(VK_DOWN, host.List());
    EXPECT_EQ(host.Provider().writes, (std::vector<std::wstring>{L"title=typed"}));
    EXPECT_EQ(host.Events().selected, L"count");
    EXPECT_EQ(TextOf(edit), L"7");
}

TEST(BrowserEditing, EnterCommitsOnlyAChangeThatTheTypeAccepts)
{
    CBrowserHost host;
    ComPtr<CScriptedType> picky = CScriptedType::Make(L"Picky", 8);
    picky->refused = L"many";
    ASSERT_EQ(host.Browser()->RefreshPropertyType(picky.Get()), S_OK);
    ShowPlain(host, {{L"title", L"Text", 1, -1, L"hello"}, {L"count", L"Picky", 2, -1, L"7"}});
    const HWND edit = host.EditBox();
    ASSERT_TRUE(edit);
    // The current value again writes nothing.
    host.Key(VK_RETURN, edit);
    EXPECT_TRUE(host.Provider().writes.empty());
    host.Key(VK_DOWN, host.List());
    ASSERT_EQ(host.Events().selected, L"count");
    // Text that the type refuses stays in the box and writes nothing.
    SetWindowTextW(edit, L"many");
    host.Key(VK_RETURN, edit);
    EXPECT_TRUE(host.Provider().writes.empty());
    EXPECT_EQ(TextOf(edit), L"many");
    SetWindowTextW(edit, L"12");
    host.Key(VK_RETURN, edit);
    EXPECT_EQ(host.Provider().writes, (std::vector<std::wstring>{L"count=12"}));
    EXPECT_EQ(host.Provider().ValueText(L"count"), L"12");
    // The property's refreshed value comes back into the box.
    EXPECT_EQ(TextOf(edit), L"12");
}

TEST(BrowserEditing, TypedKeysReachTheEditBoxAndEnterWritesThem)
{
    CBrowserHost host;
    ShowPlain(host, Plain());
    const HWND edit = host.EditBox();
    ASSERT_TRUE(edit);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (const UINT key : {UINT('4'), UINT('2')})
        host.Key(key, edit);
    EXPECT_EQ(TextOf(edit), L"42");
    // Left and Right move the caret in the box, not the selected row.
    host.Key(VK_LEFT, edit);
    host.Key(VK_RIGHT, edit);
    EXPECT_EQ(host.Events().selected, L"title");
    EXPECT_TRUE(host.Provider().writes.empty());
    host.Key(VK_RETURN, edit);
    EXPECT_EQ(host.Provider().writes, (std::vector<std::wstring>{L"title=42"}));
}

// Home and End typed into the box move its caret, whichever way the key
// comes: straight to the box (as the program's frame sends keys typed into an
// edit box) or through the control's pre-translation. With the focus in the
// list they still jump to its first and last row.
TEST(BrowserEditing, HomeAndEndMoveTheCaretOfTheEditBoxNotTheSelectedRow)
{
    CBrowserHost host;
    ShowPlain(host, Plain());
    host.Key(VK_DOWN, host.List());
    ASSERT_EQ(host.Events().selected, L"count");
    const HWND edit = host.EditBox();
    ASSERT_TRUE(edit);
    SetFocus(edit);
    SetWindowTextW(edit, L"12345");
    // A window of another process on the shared display can take the
    // activation; the focus leaving the browser then commits the box, as it
    // should. Only a write made while the focus stayed is the keys' doing.
    static int focusLeft = 0;
    focusLeft = 0;
    const auto countFocusLeaving = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR control) -> LRESULT {
        const HWND to = HWND(wParam);
        if (message == WM_KILLFOCUS && to != HWND(control) && !IsChild(HWND(control), to))
            ++focusLeft;
        return DefSubclassProc(window, message, wParam, lParam);
    };
    ASSERT_TRUE(SetWindowSubclass(edit, countFocusLeaving, 1, DWORD_PTR(host.Control())));
    ComPtr<IOleInPlaceActiveObject> active;
    ASSERT_EQ(host.Browser()->QueryInterface(__uuidof(IOleInPlaceActiveObject), active.put_void()), S_OK);
    const struct {
        UINT key;
        bool preTranslated;
        DWORD caret;
    } cases[] = {{VK_HOME, false, 0}, {VK_END, false, 5}, {VK_HOME, true, 0}, {VK_END, true, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.preTranslated ? " pre-translated" : " to the box"));
        // The caret starts in the middle, nothing selected.
        SendMessageW(edit, EM_SETSEL, 2, 2);
        if (c.preTranslated) {
            MSG message{edit, WM_KEYDOWN, c.key, 1, 0, {}};
            if (active->TranslateAccelerator(&message) != S_OK)
                DispatchMessageW(&message);
            host.Settle();
        } else {
            host.Key(c.key, edit);
        }
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
        EXPECT_EQ(start, c.caret);
        EXPECT_EQ(end, c.caret);
        EXPECT_EQ(host.Events().selected, L"count");
        EXPECT_EQ(TextOf(edit), L"12345");
    }
    RemoveWindowSubclass(edit, countFocusLeaving, 1);
    if (focusLeft == 0)
        EXPECT_TRUE(host.Provider().writes.empty());
    else
        EXPECT_EQ(host.Provider().writes, (std::vector<std::wstring>{L"count=12345"}));
    // From the list the keys still move the selection (the typed text is
    // committed as the row changes).
    SetFocus(host.List());
    host.Key(VK_HOME, host.List());
    EXPECT_EQ(host.Events().selected, L"title");
    EXPECT_EQ(host.Provider().writes, (std::vector<std::wstring>{L"count=12345"}));
    host.Key(VK_END, host.List());
    EXPECT_EQ(host.Events().selected, L"fixed");
}

TEST(BrowserEditing, EscapeUndoesTheTypedChange)
{
    CBrowserHost host;
    ShowPlain(host, Plain());
    const HWND edit = host.EditBox();
    ASSERT_TRUE(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, LPARAM(L"oops"));
    EXPECT_EQ(TextOf(edit), L"oops");
    host.Key(VK_ESCAPE, edit);
    EXPECT_EQ(TextOf(edit), L"hello");
    host.Key(VK_RETURN, edit);
    EXPECT_TRUE(host.Provider().writes.empty());
}

TEST(BrowserEditing, AReadOnlyPropertyGetsAReadOnlyBoxAndNoButtons)
{
    CBrowserHost host;
    ShowPlain(host, Plain());
    host.Key(VK_END, host.List());
    ASSERT_EQ(host.Events().selected, L"fixed");
    const HWND edit = host.EditBox();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY, 0);
    EXPECT_EQ(TextOf(edit), L"frozen");
    for (int id = 1; id <= 3; ++id)
        EXPECT_FALSE(IsWindowVisible(host.Button(id))) << id;
    EXPECT_FALSE(IsWindowVisible(host.Spin(false)));
}

TEST(BrowserEditing, ButtonsOfAllKindsLineUpFromTheRightEdge)
{
    CBrowserHost host;
    ComPtr<IQdPropertyType> type;
    ASSERT_EQ(host.Browser()->CreateCustomDataType(Bstr(L"Both").Get(), Bstr(L"Text").Get(), type.put()), S_OK);
    type->put_GUIType(1 + 2 + 8);
    ShowPlain(host, {{L"both", L"Both", 1, -1, L"x"}});
    const HWND dropDown = host.Button(1), popup = host.Button(2), edit = host.EditBox();
    ASSERT_TRUE(dropDown && popup && edit);
    EXPECT_TRUE(IsWindowVisible(dropDown));
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_FALSE(IsWindowVisible(host.Button(3)));
    RECT list{};
    GetClientRect(host.List(), &list);
    LONG height = 0;
    host.Browser()->get_ItemHeight(&height);
    const RECT popupRect = host.InList(popup), dropRect = host.InList(dropDown), editRect = host.InList(edit);
    EXPECT_EQ(popupRect.right, list.right);
    EXPECT_EQ(popupRect.right - popupRect.left, height - 1);
    EXPECT_EQ(popupRect.top, 1);
    EXPECT_EQ(dropRect.right, popupRect.left);
    EXPECT_LE(editRect.right, dropRect.left);
    EXPECT_GT(editRect.right, editRect.left);
}

TEST(BrowserEditing, ASpinAsksTheContainerFirstAndAVetoStopsIt)
{
    CBrowserHost host;
    ComPtr<CScriptedType> spinner = CScriptedType::Make(L"Spinner", 4 + 8);
    ASSERT_EQ(host.Browser()->RefreshPropertyType(spinner.Get()), S_OK);
    ShowPlain(host, {{L"count", L"Spinner", 2, -1, L"7"}});
    const HWND spin = host.Spin(false);
    ASSERT_TRUE(spin);
    EXPECT_TRUE(IsWindowVisible(spin));
    EXPECT_FALSE(IsWindowVisible(host.Spin(true)));
    auto spinUp = [&] {
        NMUPDOWN change{};
        change.hdr.hwndFrom = spin;
        change.hdr.idFrom = UINT_PTR(GetDlgCtrlID(spin));
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = -1; // the up arrow
        SendMessageW(host.List(), WM_NOTIFY, change.hdr.idFrom, LPARAM(&change));
        host.Settle();
    };
    host.Events().log.clear();
    host.Events().cancel = true;
    spinUp();
    EXPECT_EQ(host.Events().log, (std::vector<std::wstring>{L"edit 2 1"}));
    EXPECT_TRUE(spinner->calls.empty());
    host.Events().cancel = false;
    spinUp();
    // The type is asked to edit first; when it does not, it increments.
    EXPECT_EQ(spinner->calls, (std::vector<std::wstring>{L"edit 2 1", L"increment 1"}));
    spinner->calls.clear();
    spinner->editResult = S_OK;
    spinUp();
    EXPECT_EQ(spinner->calls, (std::vector<std::wstring>{L"edit 2 1"}));
}

TEST(BrowserEditing, UpdatingSuspendsCommits)
{
    CBrowserHost host;
    ShowPlain(host, Plain());
    ComPtr<IQdBrowserUpdate> update;
    ASSERT_EQ(host.Browser()->QueryInterface(__uuidof(IQdBrowserUpdate), update.put_void()), S_OK);
    SetWindowTextW(host.EditBox(), L"during undo");
    update->SetUpdating(TRUE);
    host.Key(VK_RETURN, host.EditBox());
    EXPECT_TRUE(host.Provider().writes.empty());
    update->SetUpdating(FALSE);
    host.Key(VK_RETURN, host.EditBox());
    EXPECT_EQ(host.Provider().writes, (std::vector<std::wstring>{L"title=during undo"}));
}

} // namespace
} // namespace kinovane::testing
