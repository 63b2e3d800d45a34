// The rows as drawn into a memory bitmap: label colours of the selected row
// with and without the focus, a read-only row's text, the expand buttons,
// and text drawn whole in every kind of row.
#include "BrowserFixture.h"

namespace kinovane::testing {
namespace {

constexpr COLORREF kSelBack = RGB(10, 200, 30);
constexpr COLORREF kLabelBack = RGB(250, 240, 200);
constexpr COLORREF kLabelText = RGB(200, 0, 0);
constexpr COLORREF kHierarchyBack = RGB(180, 190, 250);

int CountColor(const CMemoryBitmap& bitmap, const RECT& area, COLORREF color)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += bitmap.Pixel(x, y) == color;
    return count;
}

class BrowserPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        IQdPropertyBrowser* browser = host_.Browser();
        ASSERT_TRUE(browser);
        browser->put_SelBackColorLabel(kSelBack);
        browser->put_BackColorLabel(kLabelBack);
        browser->put_TextColorLabel(kLabelText);
        browser->put_BackColorHierarchy(kHierarchyBack);
        browser->put_SelBackColorHierarchy(kHierarchyBack);
        host_.Show({{L"Group", 1}}, {{L"plain", L"Static", 1, 1, L"value"},
                                     {L"locked", L"Static", 2, 1, L"value", false, 2},
                                     {L"other", L"Static", 3, 1, L"value"}});
        browser->get_ItemHeight(&height_);
    }

    void Paint(CMemoryBitmap& bitmap) { PaintInto(host_.List(), bitmap); }
    // The label cell of visible row `index` (category rows span the row).
    RECT Label(int index, int depth) const
    {
        return RECT{13 * depth + 13 + 1, index * height_ + 1, 120, (index + 1) * height_ - 2};
    }

    CBrowserHost host_;
    LONG height_ = 0;
};

TEST_F(BrowserPaint, TheSelectedRowFollowsTheFocus)
{
    // Rows: Group, then locked, other and plain by name.
    host_.Key(VK_DOWN, host_.List());
    ASSERT_EQ(host_.Events().selected, L"locked");
    host_.Key(VK_DOWN, host_.List());
    ASSERT_EQ(host_.Events().selected, L"other");
    SetFocus(host_.List());
    host_.Settle();
    RECT client{};
    GetClientRect(host_.List(), &client);
    CMemoryBitmap focused(client.right, client.bottom);
    Paint(focused);
    const RECT selected = Label(2, 1);
    EXPECT_GT(CountColor(focused, selected, kSelBack), 20);
    EXPECT_EQ(CountColor(focused, Label(3, 1), kSelBack), 0);
    EXPECT_GT(CountColor(focused, Label(3, 1), kLabelBack), 20);
    // Without the focus the selection shows in the button face.
    SetFocus(host_.Frame());
    host_.Settle();
    CMemoryBitmap unfocused(client.right, client.bottom);
    Paint(unfocused);
    EXPECT_EQ(CountColor(unfocused, selected, kSelBack), 0);
    EXPECT_GT(CountColor(unfocused, selected, GetSysColor(COLOR_BTNFACE)), 20);
}

TEST_F(BrowserPaint, AReadOnlyRowWritesItsLabelInTheReadOnlyColour)
{
    RECT client{};
    GetClientRect(host_.List(), &client);
    CMemoryBitmap bitmap(client.right, client.bottom);
    Paint(bitmap);
    // Rows: Group, locked (read-only), other, plain.
    EXPECT_EQ(CountColor(bitmap, Label(1, 1), kLabelText), 0);
    EXPECT_GT(CountColor(bitmap, Label(1, 1), GetSysColor(COLOR_GRAYTEXT)), 0);
    EXPECT_GT(CountColor(bitmap, Label(2, 1), kLabelText), 0);
}

TEST_F(BrowserPaint, RowsWithChildrenHaveAnExpandButton)
{
    host_.Key(VK_DOWN, host_.List()); // the category unselected
    RECT client{};
    GetClientRect(host_.List(), &client);
    CMemoryBitmap bitmap(client.right, client.bottom);
    Paint(bitmap);
    OLE_COLOR back = 0;
    host_.Browser()->get_BackColor(&back);
    COLORREF backColor = 0;
    OleTranslateColor(back, nullptr, &backColor);
    const int top = (height_ - 11) / 2;
    const RECT box{2, top, 13, top + 11};
    // Something other than the background inside the category's box; the
    // same place of a leaf row (one level in) is plain background.
    EXPECT_GT(11 * 11 - CountColor(bitmap, box, backColor), 10);
    RECT leaf = box;
    OffsetRect(&leaf, 0, height_ * 2);
    EXPECT_EQ(CountColor(bitmap, leaf, backColor), 11 * 11);
    // The category's label spans the row in the hierarchy colour.
    EXPECT_GT(CountColor(bitmap, RECT{client.right - 60, 2, client.right - 30, height_ - 2}, kHierarchyBack), 20);
}

HFONT HandleOf(IFontDisp* font)
{
    ComPtr<IFont> plain;
    HFONT handle = nullptr;
    if (font && SUCCEEDED(font->QueryInterface(IID_PPV_ARGS(plain.put()))))
        plain->get_hFont(&handle);
    return handle;
}

// Captions, labels, values and the edit box keep every row of their text, at
// the browser's own fonts and at a larger list font: an underscore or a descent ("g", "y",
// "p", "j", "Q") is not cut by the row's edges or drawn over by its grid line.
// Each row's text is held against the same text drawn alone in its font.
TEST(BrowserText, CaptionsLabelsAndValuesAreDrawnWhole)
{
    for (const LONGLONG points : {0LL, 140000LL}) {
        SCOPED_TRACE(points ? "a 14-point list font" : "the default fonts");
        CBrowserHost host;
        IQdPropertyBrowser* browser = host.Browser();
        ASSERT_TRUE(browser);
        if (points) {
            ComPtr<IFontDisp> list;
            ASSERT_EQ(browser->get_FontList(list.put()), S_OK);
            ComPtr<IFont> plain, larger;
            ASSERT_EQ(list->QueryInterface(IID_PPV_ARGS(plain.put())), S_OK);
            ASSERT_EQ(plain->Clone(larger.put()), S_OK);
            ASSERT_EQ(larger->put_Size(CY{.int64 = points}), S_OK);
            ComPtr<IFontDisp> font;
            ASSERT_EQ(larger->QueryInterface(IID_PPV_ARGS(font.put())), S_OK);
            ASSERT_EQ(browser->putref_FontList(font.Get()), S_OK);
        }
        const std::wstring caption = L"Bone_gypjQ", label = L"L_gypjQ", value = L"L_Arm gypjQ";
        host.Show({{caption, 1}}, {{label, L"Text", 1, 1, value}, {L"next_gypjQ", L"Text", 2, 1, L"y_g"}});
        host.Settle();
        const std::vector<std::wstring> rows = host.Rows();
        ASSERT_EQ(rows.size(), 3u);
        LONG height = 0, divider = 0;
        browser->get_ItemHeight(&height);
        browser->get_LabelWidth(&divider);
        RECT client{};
        GetClientRect(host.List(), &client);
        CMemoryBitmap bitmap(client.right, client.bottom);
        PaintInto(host.List(), bitmap);

        ComPtr<IFontDisp> listFont;
        browser->get_FontList(listFont.put());
        ComPtr<IFont> bold;
        ComPtr<IFont> listPlain;
        ASSERT_EQ(listFont->QueryInterface(IID_PPV_ARGS(listPlain.put())), S_OK);
        ASSERT_EQ(listPlain->Clone(bold.put()), S_OK);
        bold->put_Bold(TRUE);
        HFONT boldHandle = nullptr;
        bold->get_hFont(&boldHandle);
        const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), paper = GetSysColor(COLOR_WINDOW);
        // The property row is the one after the caption (a leaf row is one level in).
        const int row = rows[1].find(label) != std::wstring::npos ? 1 : 2;
        struct Case {
            const char* what;
            RECT area;
            HFONT font;
            const std::wstring& text;
        };
        const Case cases[] = {
            {"the caption", RECT{16, 0, client.right, height}, boldHandle, caption},
            {"the label", RECT{28, row * height, divider - 1, (row + 1) * height}, HandleOf(listFont.Get()), label},
            {"the value", RECT{divider + 2, row * height, client.right, (row + 1) * height}, HandleOf(listFont.Get()),
             value},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::vector<int> alone = InkRowsOfText(c.font, c.text);
            ASSERT_FALSE(alone.empty());
            EXPECT_EQ(InkRows(bitmap, c.area, ink, paper), alone) << "row height " << height;
        }
        bitmap.SavePng(BuildFolderFile(points ? L"properties-text-drawn-whole.png" : L"properties-text-default.png"));

        // The edit box over the value, once the row is selected, without its
        // caret and selection.
        host.Key(VK_DOWN, host.List());
        const HWND edit = host.EditBox();
        ASSERT_TRUE(edit);
        ASSERT_TRUE(IsWindowVisible(edit));
        SendMessageW(edit, EM_SETSEL, WPARAM(-1), 0);
        HideCaret(edit);
        RECT box{};
        GetClientRect(edit, &box);
        CMemoryBitmap inEdit(box.right, box.bottom);
        PrintInto(edit, inEdit);
        EXPECT_EQ(InkRows(inEdit, box, ink, paper), InkRowsOfText(HandleOf(listFont.Get()), value)) << "the edit box";
    }
}

// Appearance has no range: 0 is flat and any other value the sunken frame.
// The value set is the value read back and saved, whatever it is.
TEST(BrowserAppearance, AnyValueIsKeptAndEveryValueButZeroIsSunken)
{
    CBrowserHost host, other;
    IQdPropertyBrowser* browser = host.Browser();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(host.Control());
    for (const SHORT value : {SHORT(1), SHORT(0), SHORT(4), SHORT(999), SHORT(-1)}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(browser->put_Appearance(value), S_OK);
        SHORT read = 12345;
        EXPECT_EQ(browser->get_Appearance(&read), S_OK);
        EXPECT_EQ(read, value);
        const bool sunken = (GetWindowLongPtrW(host.Control(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
        EXPECT_EQ(sunken, value != 0);
        ASSERT_EQ(LoadFrom(other.Browser(), SavedBytes(browser)), S_OK);
        read = 12345;
        other.Browser()->get_Appearance(&read);
        EXPECT_EQ(read, value) << "the saved state";
    }
}

} // namespace
} // namespace kinovane::testing
