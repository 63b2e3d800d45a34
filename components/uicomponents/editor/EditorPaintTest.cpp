// What the editor paints: the selection, a marked line, a marker picture in
// the selection bar and coloured words, checked on pixels of a memory bitmap;
// the picture is also written as a PNG beside the test program.
#include "EditorCanvas.h"
#include "EditorTestSupport.h"

namespace kinovane::testing {
namespace {

// The five colours differ from one another and from the white background and black text set below,
// so a count of one says which element was painted.
constexpr COLORREF kSelectionBack = RGB(0, 0, 200);
constexpr COLORREF kMarkedLine = RGB(255, 255, 0);
constexpr COLORREF kMarkerPicture = RGB(220, 0, 0);
constexpr COLORREF kKeyword = RGB(0, 160, 0);
constexpr COLORREF kBar = RGB(128, 128, 128);

// A small bitmap picture of one colour.
ComPtr<IPictureDisp> SolidPicture(COLORREF colour, int size)
{
    HDC screen = GetDC(nullptr);
    // The bitmap is made compatible with the screen, not with the new memory DC. A fresh memory DC
    // holds a one-pixel monochrome bitmap, and a bitmap made to match it would lose the colour.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all = {0, 0, size, size};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // The bitmap must be out of the DC before the picture takes it over, because a bitmap can be
    // selected into only one DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    PICTDESC description = {sizeof(PICTDESC), PICTYPE_BITMAP};
    description.bmp.hbitmap = bitmap;
    ComPtr<IPictureDisp> picture;
    // TRUE hands the bitmap to the picture, which deletes it on its last release. That is why the
    // handle is not deleted here.
    EXPECT_EQ(OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, picture.put_void()), S_OK);
    return picture;
}

std::wstring BesideProgram(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Adding 1 keeps the separator in the folder part. With no separator find_last_of gives npos,
    // npos + 1 wraps to 0, and the bare name is returned.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

TEST_F(EditorTest, PaintsColoursSelectionAndMarkers)
{
    PutBool(L"SelectionBar", true);
    editor_->put_SelectionBarColor(kBar);
    editor_->put_BackColorSel(kSelectionBack);
    editor_->put_TextColorSel(RGB(255, 255, 255));
    editor_->put_BackColor(RGB(255, 255, 255));
    editor_->put_TextColor(RGB(0, 0, 0));
    SetText("-- a small script\r\n"
            "local function twice(x)\r\n"
            "  return x * 2\r\n"
            "end\r\n"
            "print(\"twice\", twice(21))\r\n" +
            [] {
                std::string emptyLines;
                for (int i = 0; i < 60; ++i)
                    emptyLines += "\r\n";
                return emptyLines;
            }());
    // Both toolkit bars show: the text is longer than the view and the
    // horizontal bar gets its range.
    ASSERT_EQ(editor_->put_ScrollBars(3), S_OK);
    ComPtr<IQdColoredTextCollection> words;
    ASSERT_EQ(editor_->get_ColoredText(words.put()), S_OK);
    for (const wchar_t* keyword : {L"local", L"function", L"return", L"end"})
        ASSERT_EQ(words->AddColoredText(Bstr(keyword), kKeyword, 0xFFFFFFFF, VARIANT_TRUE, nullptr), S_OK);
    ComPtr<IQdTextBlockCollection> blocks;
    ASSERT_EQ(editor_->get_TextBlocks(blocks.put()), S_OK);
    ASSERT_EQ(blocks->AddTextBlock(Bstr(L"--"), Bstr(L"\r\n"), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                                   RGB(128, 128, 128), 0xFFFFFFFF, nullptr),
              S_OK);
    ASSERT_EQ(blocks->AddTextBlock(Bstr(L"\""), Bstr(L"\""), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                                   RGB(160, 0, 160), 0xFFFFFFFF, nullptr),
              S_OK);
    ComPtr<IQdLineMarkerCollection> markers;
    ASSERT_EQ(editor_->get_LineMarkers(markers.put()), S_OK);
    ComPtr<IPictureDisp> picture = SolidPicture(kMarkerPicture, 10);
    VARIANT pictureValue;
    VariantInit(&pictureValue);
    V_VT(&pictureValue) = VT_DISPATCH;
    // The VARIANT borrows the pointer without a reference of its own and is not cleared, so
    // `picture` has to stay alive across the AddLineMarker call.
    V_DISPATCH(&pictureValue) = picture.Get();
    ASSERT_EQ(markers->AddLineMarker(Bstr(L"breakpoint"), 2, &pictureValue, RGB(0, 0, 0), kMarkedLine, nullptr), S_OK);
    selection_->MoveTo(6, 1, selMove, 0);
    selection_->MoveTo(14, 1, selExtend, 0);
    SetFocus(window_);

    RECT client;
    GetClientRect(window_, &client);
    Canvas canvas(client.right, client.bottom);
    SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
    // GDI may batch drawing calls, so they are flushed before the bitmap's pixels are saved and
    // counted.
    GdiFlush();
    // Saved ahead of the colour checks, so the picture is there to look at when one of them fails.
    EXPECT_TRUE(canvas.SavePng(BesideProgram(L"editor_screenshot.png")));

    // Builds the rectangle from the left edge of `from` to the left edge of `to`, so the character
    // at `to` is left out. Top and bottom come from `from`.
    auto lineRect = [&](long line, long from, long to) {
        LONG l = 0, t = 0, r = 0, b = 0;
        editor_->GetRectFromCoords(line, from, &l, &t, &r, &b, nullptr);
        LONG l2 = 0, t2 = 0, r2 = 0, b2 = 0;
        editor_->GetRectFromCoords(line, to, &l2, &t2, &r2, &b2, nullptr);
        return RECT{l, t, l2, b};
    };
    const RECT selected = lineRect(1, 6, 14);
    const int selectedArea = (selected.right - selected.left) * (selected.bottom - selected.top);
    // Half the area is enough because the glyphs drawn over the back colour take an unknown share
    // of the pixels, depending on the font.
    EXPECT_GT(canvas.Count(selected, kSelectionBack), selectedArea / 2) << "the selection's back colour";
    const RECT marked = lineRect(2, 0, 13);
    EXPECT_GT(canvas.Count(marked, kMarkedLine), (marked.right - marked.left) * (marked.bottom - marked.top) / 2)
        << "the marked line's back colour";
    const RECT barRow = {0, marked.top, 20, marked.bottom};
    // The picture has 10 * 10 = 100 pixels; asking for 81 leaves room for one row and one column
    // to be lost.
    EXPECT_GE(canvas.Count(barRow, kMarkerPicture), 9 * 9) << "the marker's picture in the bar";
    EXPECT_GT(canvas.Count({0, 0, 20, marked.top}, kBar), 0) << "the selection bar";
    EXPECT_GT(canvas.Count(lineRect(3, 0, 3), kKeyword), 0) << "a coloured keyword";
    EXPECT_EQ(canvas.Count(lineRect(4, 0, 5), kKeyword), 0) << "a word that is no keyword";
    EXPECT_EQ(canvas.Count(lineRect(4, 6, 13), kKeyword), 0) << "a keyword inside a string block";

    // The toolkit bars along the right and bottom edges, and the corner box.
    const int v = GetSystemMetrics(SM_CXVSCROLL), h = GetSystemMetrics(SM_CYHSCROLL);
    const RECT verticalBar = {client.right - v, 0, client.right, client.bottom - h};
    const RECT horizontalBar = {0, client.bottom - h, client.right - v, client.bottom};
    // A strip that nobody painted would be white throughout and count exactly its own area, so any
    // smaller count shows that something was drawn there.
    EXPECT_LT(canvas.Count(verticalBar, RGB(255, 255, 255)), (verticalBar.bottom - verticalBar.top) * v)
        << "the vertical bar";
    EXPECT_LT(canvas.Count(horizontalBar, RGB(255, 255, 255)), (horizontalBar.right - horizontalBar.left) * h)
        << "the horizontal bar";
    const RECT corner = {client.right - v, client.bottom - h, client.right, client.bottom};
    // The corner is checked exactly: each of its v * h pixels must have the button face colour.
    EXPECT_EQ(canvas.Count(corner, GetSysColor(COLOR_BTNFACE)), v * h) << "the corner box";
}

} // namespace
} // namespace kinovane::testing
