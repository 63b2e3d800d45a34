// The value types inside the browser: a row of every type drawn (and a
// screenshot of it), a pick in the flag picker written and the drop-down
// closed, a drag on the colour wheel written live, Escape restoring the value
// the drop-down opened with, and the push buttons of Bool and Invoke rows.
#include "BrowserFixture.h"
#include "com/ComIdentity.h"

#include <commctrl.h>

namespace kinovane::testing {
namespace {

// The drop-down pop-up of the host: owned by the list's top-level window.
HWND DropDownOf(CBrowserHost& host)
{
    // A lambda without captures can serve as the window callback, so the owner to look for and the
    // window found travel through this struct by way of LPARAM.
    struct Search {
        HWND owner;
        HWND found;
    } search{GetAncestor(host.List(), GA_ROOT), nullptr};
    // The walk covers the top-level windows of this thread and ends at the first hit. Its return
    // value is ignored because an early stop also reports FALSE; `found` alone tells the outcome,
    // and stays null when nothing matches.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            // An owned window without a child, such as a plain tooltip, is passed over. Visibility
            // is not tested here, so a hidden drop-down can be returned and callers check
            // IsWindowVisible themselves.
            if (GetWindow(window, GW_OWNER) == s->owner && FindWindowExW(window, nullptr, nullptr, nullptr)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        LPARAM(&search));
    return search.found;
}

// The visible window of a class somewhere inside `root`.
HWND VisibleChild(HWND root, const wchar_t* className)
{
    struct Search {
        const wchar_t* name;
        HWND found;
    } search{className, nullptr};
    // EnumChildWindows goes down through grandchildren too, so a control nested in a tab page is
    // found. When several match, the first one met wins.
    EnumChildWindows(
        root,
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[64] = L"";
            GetClassNameW(window, name, 64);
            // IsWindowVisible also needs every parent to be visible, which rules out controls on
            // hidden pages. Class names ignore case in Windows, hence the comparison that lets
            // "LISTBOX" match "ListBox".
            if (IsWindowVisible(window) && _wcsicmp(name, s->name) == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        LPARAM(&search));
    return search.found;
}

// A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the caller then receives a null type and has to test it.
ComPtr<IQdPropertyType> CustomType(IQdPropertyBrowser* browser, const wchar_t* name, const wchar_t* base)
{
    ComPtr<IQdPropertyType> type;
    EXPECT_EQ(browser->CreateCustomDataType(Bstr(name).Get(), Bstr(base).Get(), type.put()), S_OK);
    return type;
}

void AddChoice(IQdPropertyType* type, const wchar_t* name, LONG value)
{
    // A VT_I4 owns no memory, so this VARIANT needs no VariantInit before and no VariantClear
    // after; only the type tag and the number must be set.
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    ComPtr<IQdEnum> entry;
    type->AddEnum(Bstr(name).Get(), &v, nullptr, entry.put());
}

TEST(BrowserValueTypes, APickInTheFlagPickerIsWrittenAndClosesTheDropDown)
{
    CBrowserHost host;
    auto choice = CustomType(host.Browser(), L"Choice", L"Enum");
    ASSERT_TRUE(choice);
    AddChoice(choice.Get(), L"Low", 1);
    AddChoice(choice.Get(), L"Middle", 2);
    AddChoice(choice.Get(), L"High", 3);
    host.Browser()->put_Categorize(VARIANT_FALSE);
    host.Show({}, {{L"level", L"Choice", 1, -1, L"1", true}});
    ASSERT_EQ(host.Events().selected, L"level");
    host.Key(VK_F2, host.List());
    const HWND popup = DropDownOf(host);
    ASSERT_TRUE(popup && IsWindowVisible(popup));
    HWND list = VisibleChild(popup, L"LISTBOX");
    ASSERT_TRUE(list);
    // The current value is the selected line.
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // LB_GETITEMRECT answers in the list's client coordinates, the same ones mouse messages use,
    // so the rectangle can be clicked without conversion.
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, 2, LPARAM(&item));
    SendMouse(list, WM_LBUTTONDOWN, item.left + 5, (item.top + item.bottom) / 2, MK_LBUTTON);
    // The release carries no MK_LBUTTON, because the key state of a button-up message no longer
    // includes that button.
    SendMouse(list, WM_LBUTTONUP, item.left + 5, (item.top + item.bottom) / 2);
    host.Settle();
    // Comparing the whole vector also fails on a second write, so the pick must be written exactly
    // once.
    EXPECT_EQ(host.Provider().writes, std::vector<std::wstring>{L"level=3"});
    EXPECT_FALSE(IsWindowVisible(popup));
}

TEST(BrowserValueTypes, AWheelDragChangesTheColourLiveAndEscapeRestoresIt)
{
    CBrowserHost host;
    host.Browser()->put_Categorize(VARIANT_FALSE);
    host.Show({}, {{L"tint", L"Color", 1, -1, L"255", true}});
    host.Key(VK_F2, host.List());
    const HWND popup = DropDownOf(host);
    ASSERT_TRUE(popup && IsWindowVisible(popup));
    // The third tab is the wheel.
    HWND strip = VisibleChild(popup, WC_TABCONTROLW);
    ASSERT_TRUE(strip);
    ASSERT_EQ(SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0), 3);
    // TCM_SETCURSEL changes the tab without sending TCN_SELCHANGE, so the notification is sent by
    // hand below; without it the page behind the tab would not be switched.
    SendMessageW(strip, TCM_SETCURSEL, 2, 0);
    // The notification goes to the strip's parent with the control's id both in the header and in
    // wParam, the form a real click on a tab would give it.
    NMHDR change{strip, UINT_PTR(GetDlgCtrlID(strip)), UINT(TCN_SELCHANGE)};
    SendMessageW(GetParent(strip), WM_NOTIFY, change.idFrom, LPARAM(&change));
    host.Settle();
    // The wheel is the strip's one visible child.
    HWND wheel = nullptr;
    // Only direct children of the strip are walked, by sibling order. Pages of the other tabs are
    // hidden and so skipped.
    for (HWND child = GetWindow(strip, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child))
            wheel = child;
    ASSERT_TRUE(wheel);
    RECT client{};
    GetClientRect(wheel, &client);
    // A client rectangle starts at 0,0, so half its right and bottom edges is the centre.
    const int cx = client.right / 2, cy = client.bottom / 2;
    // Earlier writes are dropped so that the count below covers the drag alone.
    host.Provider().writes.clear();
    SendMouse(wheel, WM_LBUTTONDOWN, cx, cy, MK_LBUTTON);
    SendMouse(wheel, WM_MOUSEMOVE, cx + 5, cy - 5, MK_LBUTTON);
    SendMouse(wheel, WM_LBUTTONUP, cx + 5, cy - 5);
    host.Settle();
    // A single write at the release would give 1 and fail; two or more show that the value is
    // written while the drag is still going on. The exact count is left open.
    EXPECT_GE(host.Provider().writes.size(), 2u);
    // Unlike a pick in the flag picker, a change on the wheel leaves the drop-down open, which is
    // what makes the later Escape possible.
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_NE(host.Provider().ValueText(L"tint"), L"255");
    // The key is sent to the list, not to the pop-up. It has to do two things: close the drop-down
    // and put back 255, although other values have been written since.
    host.Key(VK_ESCAPE, host.List());
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(host.Provider().ValueText(L"tint"), L"255");
}

// The preview shows the row's picture (its Picture takes one only by
// reference) and leaves the value as it was.
TEST(BrowserValueTypes, ThePreviewShowsThePictureOfItsRow)
{
    CBrowserHost host;
    host.Browser()->put_Categorize(VARIANT_FALSE);
    host.Show({}, {{L"image", L"Picture", 1, -1, L"0", true}});
    const COLORREF red = RGB(200, 40, 40);
    ComPtr<IPictureDisp> picture = SolidPicture(40, 20, red);
    VARIANT value;
    V_VT(&value) = VT_DISPATCH;
    // The pointer is lent to the VARIANT without AddRef, so the VARIANT must not be cleared;
    // `picture` keeps the object alive to the end of the test.
    V_DISPATCH(&value) = picture.Get();
    // The picture is put through the row's property object, since the text "0" in the row's
    // description cannot carry an object.
    ASSERT_EQ(host.Provider().made[L"image"]->put_Value(value), S_OK);
    host.Settle();
    host.Provider().writes.clear();
    host.Key(VK_F2, host.List());
    const HWND popup = DropDownOf(host);
    ASSERT_TRUE(popup && IsWindowVisible(popup));
    HWND strip = VisibleChild(popup, WC_TABCONTROLW);
    ASSERT_TRUE(strip);
    HWND preview = nullptr;
    for (HWND child = GetWindow(strip, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child))
            preview = child;
    ASSERT_TRUE(preview);
    RECT client{};
    GetClientRect(preview, &client);
    // The bitmap is as large as the preview's client area, so bitmap and window coordinates agree
    // pixel for pixel.
    CMemoryBitmap shot(client.right, client.bottom);
    PaintInto(preview, shot);
    // Counts the pixels that have exactly the picture's colour; a blended or dithered pixel would
    // not count.
    int shown = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            shown += shot.Pixel(x, y) == red;
    // 40 by 20 gives 800 pixels, so the picture must appear once, unscaled and uncut. A picture
    // stretched to double size would give 3200.
    EXPECT_EQ(shown, 40 * 20);
    host.Key(VK_ESCAPE, host.List());
    EXPECT_FALSE(IsWindowVisible(popup));
    // The held value is looked at by reference after the drop-down has closed, to see what opening
    // and cancelling left behind.
    const VARIANT& held = host.Provider().values[L"image"].Get();
    ASSERT_EQ(V_VT(&held), VT_DISPATCH);
    // Comparing object identity rather than looks makes an equal copy of the picture fail as well.
    EXPECT_TRUE(SameComObject(V_DISPATCH(&held), picture.Get()));
}

TEST(BrowserValueTypes, ButtonsInvokeOnlyWhenReleasedInsideTheirCell)
{
    CBrowserHost host;
    auto bool3 = CustomType(host.Browser(), L"Switch", L"Bool");
    ComPtr<IQdPropertyTypeBool> switchType;
    ASSERT_EQ(bool3.As(&switchType), S_OK);
    // The display mode is set on the type before Show creates the row that uses it.
    switchType->put_Display(3);
    host.Browser()->put_Categorize(VARIANT_FALSE);
    host.Show({}, {{L"go", L"Invoke", 1, -1, L"0", true}, {L"switch", L"Switch", 2, -1, L"0", true}});
    LONG itemHeight = 0;
    host.Browser()->get_ItemHeight(&itemHeight);
    RECT client{};
    GetClientRect(host.List(), &client);
    // The point lies 30 pixels in from the list's right edge and serves the buttons of both rows.
    const int x = client.right - 30;
    for (int row = 0; row < 2; ++row) {
        // This is the middle of the row: with an item height of 16, row 0 gives 8 and row 1 gives
        // 24. It holds because categories are off, so no heading takes up a line above the rows.
        const int y = row * itemHeight + itemHeight / 2;
        // Clearing at the start of each round keeps the rows apart, and leaves only the second
        // row's writes for the check after the loop.
        host.Provider().writes.clear();
        // Pressed, moved out and released: nothing.
        SendMouse(host.List(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        // Three rows further down is below both rows: at height 16 the pointer goes from 8 to 56,
        // while the rows end at 32. The release is then outside the pressed cell.
        SendMouse(host.List(), WM_MOUSEMOVE, x, y + 3 * itemHeight, MK_LBUTTON);
        SendMouse(host.List(), WM_LBUTTONUP, x, y + 3 * itemHeight);
        host.Settle();
        EXPECT_TRUE(host.Provider().writes.empty()) << row;
        // Pressed and released inside: invoked or toggled.
        SendMouse(host.List(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        SendMouse(host.List(), WM_LBUTTONUP, x, y);
        host.Settle();
        EXPECT_EQ(host.Provider().writes.size(), 1u) << row;
    }
    // Only the switch row's write is left here. It started at 0 and one toggle makes it -1, the
    // number of VARIANT_TRUE.
    EXPECT_EQ(host.Provider().writes, std::vector<std::wstring>{L"switch=-1"});
}

// The frame, and the drop-down over it when one is open, as the display
// shows them.
void SaveShot(CBrowserHost& host, HWND popup, const wchar_t* name)
{
    host.Settle();
    // RDW_UPDATENOW paints before the call returns, so the copy below does not pick up stale
    // content.
    RedrawWindow(host.Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The drop-down is a top-level window owned by the frame, not its child, so RDW_ALLCHILDREN on
    // the frame does not reach it.
    if (popup)
        RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    host.Settle();
    RECT frame{}, dropped{};
    GetWindowRect(host.Frame(), &frame);
    RECT all = frame;
    if (popup && IsWindowVisible(popup)) {
        GetWindowRect(popup, &dropped);
        // The picture has to hold both windows. A frame at 100,100 to 520,430 with a drop-down at
        // 400,300 to 600,500 gives 100,100 to 600,500, a bitmap of 500 by 400 with the drop-down
        // copied at 300,200.
        UnionRect(&all, &frame, &dropped);
    }
    CMemoryBitmap shot(all.right - all.left, all.bottom - all.top);
    // Where the two windows do not fill their common rectangle the corners stay uncovered, and
    // these are left white.
    shot.Fill(RGB(255, 255, 255));
    CopyWindowSurface(host.Frame(), shot, {frame.left - all.left, frame.top - all.top});
    // The drop-down is copied after the frame so that it lies on top where they overlap.
    if (popup && IsWindowVisible(popup))
        CopyWindowSurface(popup, shot, {dropped.left - all.left, dropped.top - all.top});
    EXPECT_TRUE(shot.SavePng(name));
}

TEST(BrowserValueTypes, ScreenshotsOfEveryTypeAndOfEachEditorOpen)
{
    CBrowserHost host(420, 330);
    auto choice = CustomType(host.Browser(), L"Choice", L"Enum");
    AddChoice(choice.Get(), L"Low", 1);
    AddChoice(choice.Get(), L"Medium", 2);
    AddChoice(choice.Get(), L"High", 3);
    auto options = CustomType(host.Browser(), L"Options", L"Flags");
    auto swatch = CustomType(host.Browser(), L"Swatch", L"Color");
    // The drop-downs that came with the base type are removed first, so the palette added below is
    // the one that opens.
    swatch->RemoveAllDropDowns();
    ComPtr<IQdDropDownInfo> palette;
    swatch->AddDropDown(Bstr(L"Palette").Get(), Bstr(L"{EB9A16DB-7D54-4ED7-A72F-47A7363BCA03}").Get(),
                        Bstr(L"Selection").Get(), nullptr, palette.put());
    host.Browser()->put_Categorize(VARIANT_FALSE);
    host.Show({}, {{L"Angle", L"Angle", 14, -1, L"30", true},
                   {L"Bool", L"Bool", 1, -1, L"-1", true},
                   {L"CLSID", L"CLSID", 12, -1, L"{00000000-0000-0000-C000-000000000046}"},
                   {L"Color", L"Color", 5, -1, L"255", true},
                   {L"Enum", L"Choice", 9, -1, L"2", true},
                   {L"File", L"File", 8, -1, L"C:\\art\\hero.bmp"},
                   {L"Flags", L"Options", 10, -1, L"0", true},
                   {L"Font", L"Font", 6, -1, L"0", true},
                   {L"Invoke", L"Invoke", 13, -1, L"0", true},
                   {L"Number", L"Number", 2, -1, L"42", true},
                   {L"ObjectRef", L"ObjectRef", 11, -1, L"0", true},
                   {L"Palette", L"Swatch", 15, -1, L"65280", true},
                   {L"Percent", L"Percent", 4, -1, L"0", true},
                   {L"Picture", L"Picture", 7, -1, L"0", true},
                   {L"Real", L"Real", 3, -1, L"3", true}});
    // One row per description passed to Show: a type that could not be created or a row that was
    // lost shows up here before the pictures are made.
    EXPECT_EQ(host.Rows().size(), 15u);
    // A picture and a font to show, written as an edit would.
    ComPtr<IPictureDisp> picture = SolidPicture(300, 60, RGB(200, 40, 40));
    // The size is a CY, which counts in ten-thousandths, so 100000 stands for 10 points. The three
    // flags at the end are italic, underline and strikethrough.
    FONTDESC description{
        sizeof(FONTDESC), const_cast<LPOLESTR>(L"Arial"), {100000, 0}, FW_BOLD, ANSI_CHARSET, TRUE, FALSE, FALSE};
    ComPtr<IFontDisp> font;
    ASSERT_EQ(OleCreateFontIndirect(&description, IID_PPV_ARGS(font.put())), S_OK);
    // Both casts to IDispatch* are needed: the braced list must have elements of one type, and a
    // picture and a font pointer differ.
    for (auto [row, object] : {std::pair{L"Picture", static_cast<IDispatch*>(picture.Get())},
                               std::pair{L"Font", static_cast<IDispatch*>(font.Get())}}) {
        VARIANT value;
        V_VT(&value) = VT_DISPATCH;
        // Lent without AddRef again; `picture` and `font` outlive the loop.
        V_DISPATCH(&value) = object;
        ASSERT_EQ(host.Provider().made[row]->put_Value(value), S_OK) << row;
    }
    host.Settle();
    SetFocus(host.Frame());
    SaveShot(host, nullptr, L"browser_value_types.png");
    // Each editor open on its row, and each tab of the colour's drop-down.
    struct Open {
        const wchar_t* row;
        int tab;
        const wchar_t* file;
    } opens[] = {{L"Angle", 0, L"browser_editor_angle.png"},        {L"Color", 0, L"browser_editor_system_colors.png"},
                 {L"Color", 1, L"browser_editor_named_colors.png"}, {L"Color", 2, L"browser_editor_wheel.png"},
                 {L"Enum", 0, L"browser_editor_enum.png"},          {L"Palette", 0, L"browser_editor_palette.png"},
                 {L"Picture", 0, L"browser_editor_preview.png"}};
    // Each round selects, opens, shoots and closes in that order. The Escape at the end matters,
    // as the next round has to start with no drop-down open.
    for (const Open& open : opens) {
        ASSERT_EQ(host.Browser()->SelectProperty(Bstr(open.row).Get()), S_OK) << open.row;
        host.Settle();
        host.Key(VK_F2, host.List());
        const HWND popup = DropDownOf(host);
        ASSERT_TRUE(popup && IsWindowVisible(popup)) << open.row;
        // Tab 0 is photographed as the drop-down opens. For the others the selection is set and
        // then announced by hand, because setting it alone notifies nobody.
        if (open.tab > 0) {
            HWND strip = VisibleChild(popup, WC_TABCONTROLW);
            ASSERT_TRUE(strip);
            SendMessageW(strip, TCM_SETCURSEL, WPARAM(open.tab), 0);
            NMHDR change{strip, UINT_PTR(GetDlgCtrlID(strip)), UINT(TCN_SELCHANGE)};
            SendMessageW(GetParent(strip), WM_NOTIFY, change.idFrom, LPARAM(&change));
        }
        SaveShot(host, popup, open.file);
        host.Key(VK_ESCAPE, host.List());
        host.Settle();
    }
}

} // namespace
} // namespace kinovane::testing
