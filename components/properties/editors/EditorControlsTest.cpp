// The drop-down editors, each made by QdTab as the drop-down makes them and
// driven by window messages: the angle of the dial, the colour wheel's
// markers and byte orders, the palette's cells, the flag picker's bits, the
// colour list's lines and the preview's placement.
#include "CategorizeProperties.h"
#include "ControlHost.h"
#include "PropertiesTestSupport.h"
#include "WindowCapture.h"
#include "com/ComIdentity.h"
#include "com/TypeInfo.h"

#include <commctrl.h>

#include <cstdlib>
#include <set>

namespace kinovane::testing {
namespace {

constexpr wchar_t kTabClass[] = L"local@Properties.dll/{44AF0662-74C8-11D5-A1ED-0020781851AC}";
constexpr wchar_t kAngleClsid[] = L"{4F28202E-DA4A-43B2-9A4A-1BB832FCB749}";
constexpr wchar_t kWheelClsid[] = L"{3628FB6F-8377-11D5-A1ED-0020781851AC}";
constexpr wchar_t kPaletteClsid[] = L"{EB9A16DB-7D54-4ED7-A72F-47A7363BCA03}";
constexpr wchar_t kFlagClsid[] = L"{D197533E-3046-4156-8FF8-770B46CB5E3F}";
constexpr wchar_t kColorsClsid[] = L"{3721DF06-D8B0-47E8-A250-759A4CB983BB}";
constexpr wchar_t kPreviewClsid[] = L"{48953E3E-AB9D-48B7-A74E-6B0A22C6DE2F}";

// Writes down the changes a control announces, as the drop-down host hears them.
class CChangeLog final : public CComObject<IPropertyNotifySink> {
public:
    std::vector<DISPID> changed;
    STDMETHODIMP OnChanged(DISPID id) noexcept override
    {
        changed.push_back(id);
        return S_OK;
    }
    STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }
};

// One QdTab whose single tab holds the editor over its whole strip; the
// strip's border leaves the editor the tab's size less 2 on each side.
class EditorControl : public ::testing::Test {
protected:
    void Open(const wchar_t* clsid, int width = 202, int height = 202)
    {
        CControlHost* host = nullptr;
        ASSERT_EQ(CControlHost::CreateInstance(&host), S_OK);
        host_.Attach(host);
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(
            CreateHostedControl(host, window_.Handle(), nullptr, kTabClass, 0, 0, width, height, dispatch.put(), TRUE),
            S_OK);
        ASSERT_EQ(dispatch->QueryInterface(__uuidof(IQdTab), tab_.put_void()), S_OK);
        ASSERT_EQ(tab_->AddTab(Bstr(L"Editor").Get(), Bstr(clsid).Get(), control_.put()), S_OK);
        ASSERT_TRUE(control_);
        PumpMessages();
        ComPtr<IOleWindow> ole;
        ASSERT_EQ(control_->QueryInterface(__uuidof(IOleWindow), ole.put_void()), S_OK);
        ole->GetWindow(&editor_);
        ASSERT_TRUE(editor_);
        log_.Attach(new CChangeLog());
        // The preview has no point to connect to; every other editor has.
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(control_.As(&container), S_OK);
        const HRESULT found = container->FindConnectionPoint(IID_IPropertyNotifySink, point_.put());
        if (wcscmp(clsid, kPreviewClsid) == 0) {
            ASSERT_EQ(found, CONNECT_E_NOCONNECTION);
            return;
        }
        ASSERT_EQ(found, S_OK);
        ASSERT_EQ(point_->Advise(log_.Get(), &cookie_), S_OK);
    }
    void TearDown() override
    {
        if (point_)
            point_->Unadvise(cookie_);
        point_ = nullptr;
        control_ = nullptr;
        if (tab_)
            tab_->RemoveAll();
        tab_ = nullptr;
        if (host_)
            host_->DetachControl();
        host_ = nullptr;
        PumpMessages();
    }
    template <class Interface>
    ComPtr<Interface> As()
    {
        ComPtr<Interface> made;
        EXPECT_EQ(control_.As(&made), S_OK);
        return made;
    }
    RECT Client() const
    {
        RECT client{};
        GetClientRect(editor_, &client);
        return client;
    }
    void Click(HWND window, int x, int y)
    {
        SendMouse(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        SendMouse(window, WM_LBUTTONUP, x, y);
        PumpMessages();
    }
    void SaveShot(const wchar_t* name)
    {
        const RECT client = Client();
        CMemoryBitmap shot(client.right, client.bottom);
        PrintInto(editor_, shot);
        shot.SavePng(name);
    }

    CRecordingWindow window_{420, 320};
    ComPtr<CControlHost> host_;
    ComPtr<IQdTab> tab_;
    ComPtr<IDispatch> control_;
    HWND editor_ = nullptr;
    ComPtr<CChangeLog> log_;
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

TEST_F(EditorControl, TheDialFollowsTheMouseAndTheTypedAngle)
{
    Open(kAngleClsid);
    auto picker = As<IQdAnglePicker>();
    const RECT client = Client();
    const int cx = client.right / 2, cy = client.bottom / 2;
    struct Case {
        int x, y;
        LONG angle;
    } cases[] = {{cx, cy - 50, 90},      {cx - 50, cy, 180},     {cx, cy + 50, 270},
                 {cx + 80, cy + 1, 359}, {cx + 50, cy - 50, 44}, {cx, cy, 0}};
    for (const Case& c : cases) {
        picker->put_Angle(123);
        SendMouse(editor_, WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
        SendMouse(editor_, WM_LBUTTONUP, c.x, c.y);
        LONG angle = -1;
        picker->get_Angle(&angle);
        EXPECT_EQ(angle, c.angle) << c.x << "," << c.y;
    }
    // Typing in the edit box stores the number and keeps the text.
    HWND edit = FindWindowExW(editor_, nullptr, L"EDIT", nullptr);
    ASSERT_TRUE(edit);
    log_->changed.clear();
    SetWindowTextW(edit, L"-45");
    LONG angle = 0;
    picker->get_Angle(&angle);
    EXPECT_EQ(angle, -45);
    wchar_t text[32] = L"";
    GetWindowTextW(edit, text, 32);
    EXPECT_STREQ(text, L"-45");
    EXPECT_EQ(log_->changed, std::vector<DISPID>{1});
    {
        // The pointer runs to 315 degrees (down and right), not to 45.
        CMemoryBitmap dial(client.right, client.bottom);
        PaintInto(editor_, dial);
        const int halfway = ((std::min(client.right, client.bottom) - 8) / 2 - 8) / 2;
        auto inkNear = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dial.Pixel(x + dx, y + dy) == RGB(0, 0, 0))
                        return true;
            return false;
        };
        const int step = int(halfway * 0.7071);
        EXPECT_TRUE(inkNear(cx + step, cy + step));
        EXPECT_FALSE(inkNear(cx + step, cy - step));
    }
    SetWindowTextW(edit, L"abc");
    picker->get_Angle(&angle);
    EXPECT_EQ(angle, 0);
    // A write through the interface shows in the box.
    picker->put_Angle(720);
    GetWindowTextW(edit, text, 32);
    EXPECT_STREQ(text, L"720");
    SaveShot(L"editor_angle.png");
}

TEST_F(EditorControl, TheWheelPlacesItsMarkersAndKeepsTheByteOrder)
{
    Open(kWheelClsid);
    auto wheel = As<IQdColorWheel>();
    const RECT client = Client();
    const int cx = client.right / 2, cy = client.bottom / 2;
    // A grey has no hue: its ring marker (a white dot) sits on the red top
    // of the ring, where a green's marker does not.
    const int markerY = cy - (std::min(client.right, client.bottom) / 2 - 4 - 25 / 2);
    wheel->put_Selection(0x00FF00);
    CMemoryBitmap green(client.right, client.bottom);
    PaintInto(editor_, green);
    EXPECT_EQ(green.Pixel(cx, markerY), RGB(255, 0, 0));
    wheel->put_Selection(0x808080);
    CMemoryBitmap shot(client.right, client.bottom);
    PaintInto(editor_, shot);
    EXPECT_EQ(shot.Pixel(cx, markerY), RGB(255, 255, 255));
    OLE_COLOR read = 0;
    wheel->get_Selection(&read);
    EXPECT_EQ(read, 0x808080u);
    // Pressing the ring at 3 o'clock takes the hue half way from magenta to
    // blue, and the hue swatch then selects that pure hue.
    const LONG outer = std::min(client.right, client.bottom) / 2 - 4;
    log_->changed.clear();
    SendMouse(editor_, WM_LBUTTONDOWN, cx + outer - 5, cy, MK_LBUTTON);
    SendMouse(editor_, WM_LBUTTONUP, cx + outer - 5, cy);
    EXPECT_FALSE(log_->changed.empty());
    Click(editor_, 5, client.bottom - 5);
    wheel->get_Selection(&read);
    EXPECT_EQ(read, 0xFF007Fu);
    // With RgbFormat 1 a written RGB red is stored as red and read back so.
    wheel->put_RgbFormat(1);
    wheel->put_Selection(0x00FF0000);
    wheel->get_Selection(&read);
    EXPECT_EQ(read, 0x00FF0000u);
    wheel->put_RgbFormat(0);
    wheel->get_Selection(&read);
    EXPECT_EQ(read, 0x000000FFu);
    // Alpha goes to the top byte.
    wheel->put_Alpha(128);
    wheel->get_Selection(&read);
    EXPECT_EQ(read, 0x800000FFu);
    // Thickness is held to its range.
    for (auto [written, kept] : {std::pair{0L, 1L}, std::pair{6000L, 5000L}, std::pair{30L, 30L}}) {
        wheel->put_WheelThickness(written);
        LONG thickness = 0;
        wheel->get_WheelThickness(&thickness);
        EXPECT_EQ(thickness, kept);
    }
    wheel->put_WheelThickness(25);
    SaveShot(L"editor_wheel.png");
}

TEST_F(EditorControl, ThePalettePicksByCellInEitherByteOrder)
{
    Open(kPaletteClsid);
    auto palette = As<IQdColorPalette>();
    const RECT client = Client();
    const int cellWidth = client.right / 8, cellHeight = client.bottom / 7;
    auto clickCell = [&](int column, int row) {
        Click(editor_, column * cellWidth + cellWidth / 2, row * cellHeight + cellHeight / 2);
    };
    struct Case {
        SHORT format;
        int column, row;
        OLE_COLOR color;
    } cases[] = {{0, 0, 0, 0xFFFFFF}, {0, 1, 3, 0x0000FF}, {1, 1, 3, 0xFF0000}, {0, 0, 6, 0}, {0, 2, 4, 0x0060BF}};
    for (const Case& c : cases) {
        palette->put_RgbFormat(c.format);
        palette->put_Selection(0x123456);
        log_->changed.clear();
        clickCell(c.column, c.row);
        OLE_COLOR read = 0;
        palette->get_Selection(&read);
        EXPECT_EQ(read, c.color) << c.column << "," << c.row;
        // Announced once, when the button came up.
        EXPECT_EQ(log_->changed, std::vector<DISPID>{1});
    }
    // A drag across cells tells nothing until the button comes up, then
    // only the last cell, whose swatch alone has the white frame.
    palette->put_RgbFormat(0);
    palette->put_Selection(0x123456);
    log_->changed.clear();
    auto centre = [&](int column, int row) {
        return POINT{column * cellWidth + cellWidth / 2, row * cellHeight + cellHeight / 2};
    };
    const POINT from = centre(1, 3), over = centre(2, 3), to = centre(3, 4);
    SendMouse(editor_, WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
    SendMouse(editor_, WM_MOUSEMOVE, over.x, over.y, MK_LBUTTON);
    SendMouse(editor_, WM_MOUSEMOVE, to.x, to.y, MK_LBUTTON);
    EXPECT_TRUE(log_->changed.empty());
    SendMouse(editor_, WM_LBUTTONUP, to.x, to.y);
    PumpMessages();
    EXPECT_EQ(log_->changed, std::vector<DISPID>{1});
    OLE_COLOR dragged = 0;
    palette->get_Selection(&dragged);
    EXPECT_EQ(dragged, 0x00BFBFu);
    {
        // Drawn cells sit 2 pixels inside the window and 2 apart.
        const int drawnWidth = (client.right - 4 - 2 * 8 + 2) / 8, drawnHeight = (client.bottom - 4 - 2 * 7 + 2) / 7;
        auto frameOf = [&](int column, int row) {
            return POINT{2 + column * (drawnWidth + 2) - 1, 2 + row * (drawnHeight + 2) + drawnHeight / 2};
        };
        CMemoryBitmap drawn(client.right, client.bottom);
        PaintInto(editor_, drawn);
        const POINT picked = frameOf(3, 4), left = frameOf(1, 3);
        EXPECT_EQ(drawn.Pixel(picked.x, picked.y), RGB(255, 255, 255));
        EXPECT_NE(drawn.Pixel(left.x, left.y), RGB(255, 255, 255));
    }
    // Sizes below 1 are stored as 1; a custom palette tells nobody.
    palette->put_PaletteWidth(-3);
    LONG width = 0;
    palette->get_PaletteWidth(&width);
    EXPECT_EQ(width, 1);
    ULONG colors[] = {0x0000FF, 0x00FF00};
    EXPECT_EQ(palette->SetCustomPalette(0, 1, colors), E_INVALIDARG);
    log_->changed.clear();
    palette->put_RgbFormat(0);
    EXPECT_EQ(palette->SetCustomPalette(2, 1, colors), S_OK);
    EXPECT_TRUE(log_->changed.empty());
    SHORT kind = 0;
    palette->get_Palette(&kind);
    EXPECT_EQ(kind, 1);
    Click(editor_, client.right - 5, 5);
    OLE_COLOR read = 0;
    palette->get_Selection(&read);
    EXPECT_EQ(read, 0x00FF00u);
    SaveShot(L"editor_palette.png");
}

TEST_F(EditorControl, TheFlagPickerOrsTheSelectedBits)
{
    Open(kFlagClsid);
    auto picker = As<IQdFlagPicker>();
    auto manager = MakeProperties<IQdEditManager>(CLSID_QdEditManager);
    ComPtr<IQdPropertyType> holder;
    ASSERT_EQ(manager->AddType(nullptr, Bstr(L"Enum").Get(), holder.put()), S_OK);
    for (LONG bit : {1L, 2L, 4L, 0L, 3L}) {
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = bit;
        holder->AddEnum(Bstr((L"F" + std::to_wstring(bit)).c_str()).Get(), &value, nullptr, nullptr);
    }
    ComPtr<IQdCollection> entries;
    holder->get_Enums(entries.put());
    EXPECT_EQ(picker->put_MultiSelect(VARIANT_TRUE), S_OK);
    EXPECT_EQ(picker->putref_Enums(entries.Get()), S_OK);
    VARIANT five;
    V_VT(&five) = VT_I4;
    V_I4(&five) = 5;
    EXPECT_EQ(picker->put_Value(five), S_OK);
    HWND list = FindWindowExW(editor_, nullptr, L"LISTBOX", nullptr);
    ASSERT_TRUE(list);
    std::set<int> selected;
    for (int i = 0; i < 5; ++i)
        if (SendMessageW(list, LB_GETSEL, WPARAM(i), 0) > 0)
            selected.insert(i);
    // 1 and 4, and 3 shares bit 1; 0 never.
    EXPECT_EQ(selected, (std::set<int>{0, 2, 4}));
    // Clicking the second item adds its bit.
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, 1, LPARAM(&item));
    Click(list, item.left + 5, (item.top + item.bottom) / 2);
    CVariant value;
    picker->get_Value(value.put());
    EXPECT_EQ(V_VT(&value.Get()), VT_I4);
    EXPECT_EQ(V_I4(&value.Get()), 7);
    // A font of height -13 makes items 17 high.
    LONG height = 0;
    picker->get_ItemHeight(&height);
    EXPECT_GE(height, 1);
    picker->put_ItemHeight(0);
    picker->get_ItemHeight(&height);
    EXPECT_EQ(height, 1);
    SaveShot(L"editor_flags.png");
}

TEST_F(EditorControl, TheColourListPicksRedInItsByteOrder)
{
    Open(kColorsClsid);
    auto colors = As<IQdSystemColors>();
    HWND list = FindWindowExW(editor_, nullptr, L"LISTBOX", nullptr);
    ASSERT_TRUE(list);
    struct Case {
        SHORT list;
        OLE_COLOR reported;
    } cases[] = {{1, 0x00FF0000}, {2, 0x000000FF}};
    for (const Case& c : cases) {
        ASSERT_EQ(colors->put_ColorList(c.list), S_OK);
        list = FindWindowExW(editor_, nullptr, L"LISTBOX", nullptr);
        const LRESULT red = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"Red"));
        ASSERT_GE(red, 0);
        SendMessageW(list, LB_SETTOPINDEX, WPARAM(red), 0);
        RECT item{};
        SendMessageW(list, LB_GETITEMRECT, WPARAM(red), LPARAM(&item));
        log_->changed.clear();
        Click(list, item.left + 30, (item.top + item.bottom) / 2);
        OLE_COLOR read = 0;
        colors->get_Selection(&read);
        EXPECT_EQ(read, c.reported) << c.list;
        EXPECT_EQ(log_->changed, std::vector<DISPID>{1});
    }
    // Aqua and Cyan share a value: writing it selects Aqua.
    colors->put_ColorList(1);
    list = FindWindowExW(editor_, nullptr, L"LISTBOX", nullptr);
    colors->put_Selection(0x0000FFFF);
    const LRESULT current = SendMessageW(list, LB_GETCURSEL, 0, 0);
    wchar_t text[64] = L"";
    SendMessageW(list, LB_GETTEXT, WPARAM(current), LPARAM(text));
    EXPECT_STREQ(text, L"Aqua");
    // The system list names its lines and selects a written system colour.
    colors->put_ColorList(0);
    list = FindWindowExW(editor_, nullptr, L"LISTBOX", nullptr);
    colors->put_Selection(0x8000000F);
    SendMessageW(list, LB_GETTEXT, WPARAM(SendMessageW(list, LB_GETCURSEL, 0, 0)), LPARAM(text));
    EXPECT_STREQ(text, L"Button Face");
    SaveShot(L"editor_colors.png");
    // The tab host offers it the keys, and it keeps them all; a control
    // without keys of its own leaves them to the host.
    HWND tabWindow = GetParent(GetParent(editor_));
    for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN), WPARAM('A')})
        EXPECT_EQ(SendMessageW(tabWindow, WM_KEYDOWN, key, 0), 0) << key;
}

// Each line shows a swatch of its colour, the line's height less 4 made odd,
// 2 pixels inside its corner; a list number of no list shows the system
// names with empty swatches.
TEST_F(EditorControl, TheColourListDrawsASwatchBesideEachName)
{
    Open(kColorsClsid);
    auto colors = As<IQdSystemColors>();
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    struct Case {
        SHORT list;
        const wchar_t* line;
        COLORREF swatch;
    } cases[] = {{1, L"Red", RGB(255, 0, 0)},
                 {2, L"Blue", RGB(0, 0, 255)},
                 {0, L"Highlight", GetSysColor(COLOR_HIGHLIGHT)},
                 {3, L"Highlight", window}};
    for (const Case& c : cases) {
        ASSERT_EQ(colors->put_ColorList(c.list), S_OK);
        HWND list = FindWindowExW(editor_, nullptr, L"LISTBOX", nullptr);
        ASSERT_TRUE(list);
        const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(c.line));
        ASSERT_GE(index, 0) << c.line;
        SendMessageW(list, LB_SETTOPINDEX, WPARAM(index), 0);
        RECT line{};
        SendMessageW(list, LB_GETITEMRECT, WPARAM(index), LPARAM(&line));
        RECT client{};
        GetClientRect(list, &client);
        CMemoryBitmap drawn(client.right, client.bottom);
        PaintInto(list, drawn);
        LONG side = line.bottom - line.top - 4;
        side -= side % 2 == 0 ? 1 : 0;
        const LONG left = line.left + 2, top = line.top + 2;
        EXPECT_EQ(drawn.Pixel(left + side / 2, top + side / 2), c.swatch) << c.list << " " << c.line;
        EXPECT_NE(drawn.Pixel(left, top + side / 2), c.swatch) << "framed " << c.list;
        EXPECT_EQ(drawn.Pixel(left + side, top + side / 2), window) << "beside " << c.list;
    }
}

// Both list editors hold a font put on them, hand it to their list, size its
// lines by it and take the same font again as no change.
TEST_F(EditorControl, TheListEditorsTakeANewFontForTheirList)
{
    for (const wchar_t* clsid : {kFlagClsid, kColorsClsid}) {
        Open(clsid);
        auto automation = As<IDispatch>();
        FONTDESC description{
            sizeof(FONTDESC), const_cast<LPOLESTR>(L"Arial"), {200000, 0}, FW_BOLD, ANSI_CHARSET, FALSE, FALSE, FALSE};
        ComPtr<IFontDisp> font;
        ASSERT_EQ(OleCreateFontIndirect(&description, IID_PPV_ARGS(font.put())), S_OK);
        VARIANT given;
        V_VT(&given) = VT_DISPATCH;
        V_DISPATCH(&given) = font.Get();
        EXPECT_EQ(PutPropertyByDispatch(automation.Get(), L"Font", given), S_OK);
        CVariant held;
        ASSERT_EQ(GetPropertyByDispatch(automation.Get(), L"Font", held.put()), S_OK);
        EXPECT_TRUE(SameComObject(V_DISPATCH(&held.Get()), font.Get()));
        ComPtr<IFont> gdi;
        ASSERT_EQ(font.As(&gdi), S_OK);
        HFONT handle = nullptr;
        ASSERT_EQ(gdi->get_hFont(&handle), S_OK);
        HWND list = FindWindowExW(editor_, nullptr, L"LISTBOX", nullptr);
        ASSERT_TRUE(list);
        EXPECT_EQ(HFONT(SendMessageW(list, WM_GETFONT, 0, 0)), handle);
        // Its lines are the font's character height and 4 more.
        LOGFONTW described{};
        ASSERT_NE(GetObjectW(handle, sizeof(described), &described), 0);
        EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), std::abs(described.lfHeight) + 4);
        EXPECT_EQ(PutPropertyByDispatch(automation.Get(), L"Font", given), S_OK);
        TearDown();
    }
}

// The colour wheel and the palette sort their properties for a browser;
// the palette names two categories (with an empty name), the wheel none.
TEST_F(EditorControl, TheColourEditorsSortTheirPropertiesIntoCategories)
{
    constexpr PROPCAT kMisc = -2, kAppearance = -5;
    struct Case {
        const wchar_t* clsid;
        DISPID id;
        PROPCAT category;
    } cases[] = {{kWheelClsid, 1, kMisc},         {kWheelClsid, 2, kAppearance},   {kWheelClsid, 4, kAppearance},
                 {kWheelClsid, 5, kAppearance},   {kWheelClsid, 6, kMisc},         {kWheelClsid, -512, kMisc},
                 {kPaletteClsid, 1, kAppearance}, {kPaletteClsid, 6, kAppearance}, {kPaletteClsid, 100, kAppearance}};
    struct Name {
        const wchar_t* clsid;
        PROPCAT category;
        HRESULT result;
    } names[] = {{kWheelClsid, kAppearance, E_NOTIMPL},
                 {kWheelClsid, -1, E_NOTIMPL},
                 {kPaletteClsid, kAppearance, S_OK},
                 {kPaletteClsid, -1, S_OK},
                 {kPaletteClsid, kMisc, E_NOTIMPL}};
    for (const wchar_t* clsid : {kWheelClsid, kPaletteClsid}) {
        Open(clsid);
        auto categories = As<ICategorizeProperties>();
        ASSERT_TRUE(categories);
        for (const Case& c : cases) {
            if (c.clsid != clsid)
                continue;
            PROPCAT category = 12345;
            EXPECT_EQ(categories->MapPropertyToCategory(c.id, &category), S_OK);
            EXPECT_EQ(category, c.category) << c.id;
        }
        for (const Name& n : names) {
            if (n.clsid != clsid)
                continue;
            BSTR name = reinterpret_cast<BSTR>(1);
            EXPECT_EQ(categories->GetCategoryName(n.category, 0, &name), n.result) << n.category;
            if (n.result == S_OK) {
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(SysStringLen(name), 0u);
            } else {
                EXPECT_EQ(name, nullptr);
            }
            SysFreeString(name);
        }
        EXPECT_EQ(categories->MapPropertyToCategory(1, nullptr), E_POINTER);
        TearDown();
    }
    // The other editors have no categories to give.
    Open(kAngleClsid);
    ComPtr<ICategorizeProperties> none;
    EXPECT_EQ(control_->QueryInterface(__uuidof(ICategorizeProperties), none.put_void()), E_NOINTERFACE);
}

// Every editor draws and takes the mouse in windows too small for its
// layout (a dial under 8 pixels, a wheel with no square, palette cells of no
// size) without dividing by zero, and a palette too small for its cells
// picks its first swatch.
TEST_F(EditorControl, EditorsCopeWithWindowsTooSmallForTheirLayout)
{
    const wchar_t* editors[] = {kAngleClsid, kWheelClsid, kPaletteClsid, kFlagClsid, kColorsClsid, kPreviewClsid};
    const SIZE sizes[] = {{5, 5}, {8, 8}, {11, 40}, {40, 6}};
    for (const wchar_t* clsid : editors) {
        for (const SIZE& size : sizes) {
            Open(clsid, size.cx, size.cy);
            const RECT client = Client();
            CMemoryBitmap shot(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
            PaintInto(editor_, shot);
            ComPtr<IViewObject> view = As<IViewObject>();
            const RECTL bounds{0, 0, client.right, client.bottom};
            EXPECT_EQ(
                view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, shot.Dc(), &bounds, nullptr, nullptr, 0),
                S_OK);
            Click(editor_, client.right / 2, client.bottom / 2);
            // Under one pixel per column or row there is no cell to hit.
            if (clsid == kPaletteClsid && (client.right < 8 || client.bottom < 7)) {
                OLE_COLOR picked = 0;
                As<IQdColorPalette>()->get_Selection(&picked);
                EXPECT_EQ(picked, 0xFFFFFFu) << client.right << "x" << client.bottom;
            }
            TearDown();
        }
    }
}

// The colour editors name the values of their enumerated properties for a
// browser: the current value's name, every name with its cookie, the value
// of a cookie; a property without names is refused.
TEST_F(EditorControl, TheColourEditorsNameTheirEnumeratedValues)
{
    struct Case {
        const wchar_t* clsid;
        DISPID id;
        std::vector<std::wstring> names; // empty: the property has none
        const wchar_t* current;
    } cases[] = {
        {kWheelClsid, 5, {L"BGR", L"RGB"}, L"BGR"},
        {kWheelClsid, 4, {}, nullptr},
        {kPaletteClsid, 4, {L"Standard Palette", L"Custom Palette"}, L"Standard Palette"},
        {kPaletteClsid, 5, {L"BGR", L"RGB"}, L"BGR"},
        {kPaletteClsid, 2, {}, nullptr},
        {kColorsClsid, 2, {L"System Colors", L"RGB Named Colors", L"BGR Named Colors"}, L"System Colors"},
        {kColorsClsid, 1, {}, nullptr},
    };
    for (const wchar_t* clsid : {kWheelClsid, kPaletteClsid, kColorsClsid}) {
        Open(clsid);
        auto browsing = As<IPerPropertyBrowsing>();
        ASSERT_TRUE(browsing);
        for (const Case& c : cases) {
            if (c.clsid != clsid)
                continue;
            CALPOLESTR strings{};
            CADWORD cookies{};
            CBstr shown;
            if (c.names.empty()) {
                EXPECT_EQ(browsing->GetPredefinedStrings(c.id, &strings, &cookies), E_INVALIDARG) << c.id;
                EXPECT_EQ(browsing->GetDisplayString(c.id, shown.put()), E_INVALIDARG) << c.id;
                continue;
            }
            ASSERT_EQ(browsing->GetPredefinedStrings(c.id, &strings, &cookies), S_OK) << c.id;
            std::vector<std::wstring> names;
            for (ULONG i = 0; i < strings.cElems; ++i) {
                names.push_back(strings.pElems[i]);
                EXPECT_EQ(cookies.pElems[i], i);
                CoTaskMemFree(strings.pElems[i]);
            }
            CoTaskMemFree(strings.pElems);
            CoTaskMemFree(cookies.pElems);
            EXPECT_EQ(names, c.names) << c.id;
            ASSERT_EQ(browsing->GetDisplayString(c.id, shown.put()), S_OK) << c.id;
            EXPECT_EQ(TextOfBstr(shown.Get()), c.current) << c.id;
            CVariant last;
            ASSERT_EQ(browsing->GetPredefinedValue(c.id, DWORD(c.names.size() - 1), last.put()), S_OK);
            EXPECT_EQ(V_VT(&last.Get()), VT_I2);
            EXPECT_EQ(V_I2(&last.Get()), SHORT(c.names.size() - 1));
            EXPECT_EQ(browsing->GetPredefinedValue(c.id, DWORD(c.names.size()), last.put()), E_INVALIDARG);
        }
        TearDown();
    }
    // The name follows the value: a custom palette reads so.
    Open(kPaletteClsid);
    ULONG colors[] = {0x0000FF, 0x00FF00};
    ASSERT_EQ(As<IQdColorPalette>()->SetCustomPalette(2, 1, colors), S_OK);
    CBstr shown;
    ASSERT_EQ(As<IPerPropertyBrowsing>()->GetDisplayString(4, shown.put()), S_OK);
    EXPECT_EQ(TextOfBstr(shown.Get()), L"Custom Palette");
}

TEST_F(EditorControl, KeysOfOtherEditorsGoBackToTheHost)
{
    Open(kPaletteClsid);
    HWND tabWindow = GetParent(GetParent(editor_));
    EXPECT_NE(SendMessageW(tabWindow, WM_KEYDOWN, VK_ESCAPE, 0), 0);
}

TEST_F(EditorControl, ThePreviewCentresAndShrinksThePicture)
{
    Open(kPreviewClsid, 200, 200);
    auto preview = As<IQdPicturePreview>();
    const RECT client = Client();
    ASSERT_EQ(client.right, 200);
    ASSERT_EQ(client.bottom, 200);
    const COLORREF red = RGB(255, 0, 0);
    struct Case {
        int width, height;
        RECT drawn;
    } cases[] = {{64, 32, {68, 84, 132, 116}}, {400, 100, {0, 75, 200, 125}}};
    for (const Case& c : cases) {
        ComPtr<IPictureDisp> picture = SolidPicture(c.width, c.height, red);
        ASSERT_EQ(preview->putref_Picture(picture.Get()), S_OK);
        CMemoryBitmap shot(200, 200);
        PaintInto(editor_, shot);
        RECT found{200, 200, -1, -1};
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (shot.Pixel(x, y) == red) {
                    found.left = std::min<LONG>(found.left, x);
                    found.top = std::min<LONG>(found.top, y);
                    found.right = std::max<LONG>(found.right, x + 1);
                    found.bottom = std::max<LONG>(found.bottom, y + 1);
                }
        EXPECT_EQ(found.left, c.drawn.left) << c.width;
        EXPECT_EQ(found.top, c.drawn.top) << c.width;
        EXPECT_EQ(found.right, c.drawn.right) << c.width;
        EXPECT_EQ(found.bottom, c.drawn.bottom) << c.width;
    }
    SaveShot(L"editor_preview.png");
    // A new picture marks the preview dirty and repaints it; the same one
    // again does neither.
    ComPtr<IPersistStreamInit> persist = As<IPersistStreamInit>();
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ComPtr<IPictureDisp> shown;
    ASSERT_EQ(preview->get_Picture(shown.put()), S_OK);
    ValidateRect(editor_, nullptr);
    ASSERT_EQ(preview->putref_Picture(shown.Get()), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_FALSE(GetUpdateRect(editor_, nullptr, FALSE));
    ComPtr<IPictureDisp> other = SolidPicture(10, 10, red);
    ASSERT_EQ(preview->putref_Picture(other.Get()), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    EXPECT_TRUE(GetUpdateRect(editor_, nullptr, FALSE));
    // An empty picture leaves the background.
    ASSERT_EQ(preview->putref_Picture(nullptr), S_OK);
    CMemoryBitmap empty(200, 200);
    PaintInto(editor_, empty);
    EXPECT_EQ(empty.Pixel(100, 100), GetSysColor(COLOR_WINDOW));
}

} // namespace
} // namespace kinovane::testing
