// The rows as drawn into a memory bitmap: label colours of the selected row
// with and without the focus, a read-only row's text, the expand buttons.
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

} // namespace
} // namespace kinovane::testing
