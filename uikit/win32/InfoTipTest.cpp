/*
 * Checks the tip through real windows: the rectangle arithmetic first, then colours, size,
 * visibility and timers, then painted pixels, and last the COM object that wraps a tip. Each
 * fixture test starts with a fresh hidden tip owned by a recording window and reads results back
 * from the window itself or from the tip's getters. The timer tests have to pump messages, since a
 * timer does nothing until its message is dispatched.
 */
#include <gtest/gtest.h>

#include "InfoTip.h"
#include "WindowCapture.h"

#include <olectl.h>
#include <string>

using namespace kinovane;
using namespace kinovane::uikit;
using kinovane::testing::CMemoryBitmap;
using kinovane::testing::CRecordingWindow;

namespace {

// The owner is declared before the tip, so it is built first and destroyed last; the tip's window
// never outlives the object that owns its owner window.
class InfoTipTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tip_.Create(owner_.Handle(), RECT{0, 0, 10, 10})); }

    SIZE WindowSize() const
    {
        RECT r{};
        GetWindowRect(tip_.Handle(), &r);
        return {r.right - r.left, r.bottom - r.top};
    }

    CRecordingWindow owner_;
    CInfoTip tip_;
};

} // namespace

TEST(ClampRect, KeepsTheTipInsideTheWorkArea)
{
    // The tip is 100 x 50. Under the box at y 786 it would end at 836, past 800, so it ends at the
    // box's top instead: 770 - 50 = 720. On the right, 966 + 100 = 1066 is 66 too far, which moves
    // the left edge from 966 to 900.
    const RECT work{0, 0, 1000, 800};
    struct Case {
        const char* name;
        RECT box;
        RECT expected;
    } cases[] = {
        {"room everywhere", {100, 100, 116, 116}, {116, 116, 216, 166}},
        {"bottom edge opens above", {100, 770, 116, 786}, {116, 720, 216, 770}},
        {"right edge shifts left", {950, 100, 966, 116}, {900, 116, 1000, 166}},
        {"left of the area", {-200, 100, -184, 116}, {0, 116, 100, 166}},
        {"above the area", {100, -100, 116, -84}, {116, 0, 216, 50}},
    };
    for (const Case& c : cases) {
        const RECT r = ClampRectToWorkArea(100, 50, c.box, work);
        EXPECT_TRUE(EqualRect(&r, &c.expected))
            << c.name << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST_F(InfoTipTest, InitTakesTheSystemColoursWithDefaults)
{
    // The HELP_CENTER row shows that a flag other than HELP_USE_DEFAULTS leaves the given colours
    // alone.
    struct Case {
        DWORD flags;
        COLORREF text, back;
    } cases[] = {
        {HELP_USE_DEFAULTS, GetSysColor(COLOR_INFOTEXT), GetSysColor(COLOR_INFOBK)},
        {0, RGB(1, 2, 3), RGB(4, 5, 6)},
        {HELP_CENTER, RGB(1, 2, 3), RGB(4, 5, 6)},
    };
    for (const Case& c : cases) {
        tip_.Init(L"Tip", RGB(1, 2, 3), RGB(4, 5, 6), 0, 0, c.flags);
        EXPECT_EQ(tip_.TextColor(), c.text) << c.flags;
        EXPECT_EQ(tip_.BackColor(), c.back) << c.flags;
    }
}

TEST_F(InfoTipTest, SizesItselfToTheTextOrTakesTheGivenSize)
{
    tip_.SetTextAndSize(L"Some text", 0, 0);
    const SIZE automatic = WindowSize();
    // 6 and 4 are the margins added to the text, so a larger window proves that the text itself
    // was measured.
    EXPECT_GT(automatic.cx, 6);
    EXPECT_GT(automatic.cy, 4);

    tip_.SetMinSize(300, 120);
    tip_.SetTextAndSize(L"Some text", 0, 0);
    EXPECT_EQ(WindowSize().cx, 300);
    EXPECT_EQ(WindowSize().cy, 120);

    // An explicit size wraps at that many characters; the second text
    // replaces the first. The window takes the given size, and grows to the
    // wrapped text where that is larger: 5 characters are not 5 pixels.
    tip_.SetMinSize(0, 0);
    // With its line breaks already in place this text gives the size that the wrapped text below
    // must reach.
    tip_.SetTextAndSize(L"alpha\r\nbeta\r\ngamma", 0, 0);
    const SIZE wrapped = WindowSize();
    tip_.SetTextAndSize(L"hi", 80, 300);
    EXPECT_EQ(WindowSize().cx, 80);
    EXPECT_EQ(WindowSize().cy, 300);
    tip_.SetTextAndSize(L"first text here", 80, 40);
    // Wrapping at 5 characters turns both spaces into line breaks. The width of 5 pixels is too
    // small for any line, so the measured width wins; the height is the larger of 33 and the three
    // lines.
    tip_.SetTextAndSize(L"alpha beta gamma", 5, 33);
    EXPECT_EQ(tip_.Text(), "alpha\r\nbeta\r\ngamma");
    EXPECT_EQ(WindowSize().cx, wrapped.cx);
    EXPECT_EQ(WindowSize().cy, std::max(33L, wrapped.cy));
    // Six elements hold five characters and the terminator, so the copy stops before the first
    // line break.
    wchar_t buffer[6];
    tip_.GetText(buffer, 6);
    EXPECT_STREQ(buffer, L"alpha");
}

TEST_F(InfoTipTest, ShowsAtThePointAndAClickHidesIt)
{
    tip_.SetTextAndSize(L"x", 60, 20);
    ASSERT_EQ(tip_.Show(123, 77, 0, 0), S_OK);
    RECT r{};
    GetWindowRect(tip_.Handle(), &r);
    EXPECT_EQ(r.left, 123);
    EXPECT_EQ(r.top, 77);
    EXPECT_TRUE(IsWindowVisible(tip_.Handle()));
    // MA_NOACTIVATE keeps the activation where it is but lets the click through, which is why the
    // button message below can still hide the tip.
    EXPECT_EQ(SendMessageW(tip_.Handle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    SendMessageW(tip_.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_FALSE(IsWindowVisible(tip_.Handle()));
}

TEST_F(InfoTipTest, CentresOverAVisibleOwner)
{
    SetWindowPos(owner_.Handle(), nullptr, 100, 100, 400, 300, SWP_NOZORDER);
    tip_.SetTextAndSize(L"x", 100, 50);
    // The point 0, 0 is ignored with HELP_CENTER. The expected corner is (250, 225): half of the
    // 300 and 250 pixels left over, added to the owner's 100, 100.
    ASSERT_EQ(tip_.Show(0, 0, 0, HELP_CENTER), S_OK);
    RECT r{};
    GetWindowRect(tip_.Handle(), &r);
    EXPECT_EQ(r.left, 100 + (400 - 100) / 2);
    EXPECT_EQ(r.top, 100 + (300 - 50) / 2);
}

TEST_F(InfoTipTest, CloseTimerWinsOverFlashing)
{
    tip_.Init(L"x", RGB(1, 1, 1), RGB(2, 2, 2), 40, 20, 0);
    ASSERT_EQ(tip_.Show(0, 0, 20, HELP_TIMER_CLOSE | HELP_TIMER_FLASH), S_OK);
    EXPECT_TRUE(kinovane::testing::PumpUntil([&] { return !IsWindowVisible(tip_.Handle()); }));
    // Colours still as Init set them show that no swap was left behind when the tip closed.
    EXPECT_EQ(tip_.TextColor(), RGB(1, 1, 1));
    EXPECT_EQ(tip_.BackColor(), RGB(2, 2, 2));
}

TEST_F(InfoTipTest, FlashSwapsTheColoursEachPeriod)
{
    tip_.Init(L"x", RGB(1, 1, 1), RGB(2, 2, 2), 40, 20, 0);
    ASSERT_EQ(tip_.Show(0, 0, 10, HELP_TIMER_FLASH), S_OK);
    EXPECT_TRUE(kinovane::testing::PumpUntil([&] { return tip_.TextColor() == RGB(2, 2, 2); }));
    // WM_TIMER is dispatched only while messages are pumped, so the colours cannot swap back
    // between the wait and these checks.
    EXPECT_EQ(tip_.BackColor(), RGB(1, 1, 1));
    EXPECT_TRUE(IsWindowVisible(tip_.Handle()));
    tip_.Show(0, 0, 0, 0); // kills the flashing
}

TEST_F(InfoTipTest, PaintsTheBackgroundColour)
{
    tip_.Init(L"", RGB(0, 0, 0), RGB(10, 200, 30), 50, 20, 0);
    // The 50 x 20 window less a one-pixel border on each side leaves a client area of 48 x 18.
    // Filling it white first means a matching pixel must come from the tip's painting.
    CMemoryBitmap bitmap(48, 18);
    bitmap.Fill(RGB(255, 255, 255));
    kinovane::testing::PaintInto(tip_.Handle(), bitmap);
    EXPECT_EQ(bitmap.Pixel(0, 0), RGB(10, 200, 30));
    EXPECT_EQ(bitmap.Pixel(40, 10), RGB(10, 200, 30));
}

TEST_F(InfoTipTest, TheLastGlyphIsDrawnWhole)
{
    // An italic font's last letter reaches past its advance, which is all
    // the measure counts.
    FONTDESC description{
        sizeof(description), const_cast<LPOLESTR>(L"Arial"), {200000, 0}, 400, DEFAULT_CHARSET, TRUE, FALSE, FALSE};
    ComPtr<IFont> font;
    // The size is a CY, which counts ten-thousandths, so 200000 asks for 20 points; the first TRUE
    // makes the font italic.
    ASSERT_EQ(OleCreateFontIndirect(&description, IID_IFont, font.put_void()), S_OK);
    tip_.SetFont(font.Get());
    tip_.Init(L"fly", RGB(0, 0, 0), RGB(255, 255, 255), 0, 0, 0);
    RECT client{};
    GetClientRect(tip_.Handle(), &client);
    CMemoryBitmap painted(client.right + 20, client.bottom);
    painted.Fill(RGB(255, 255, 255));
    kinovane::testing::PaintInto(tip_.Handle(), painted);

    // The same text drawn without any clip where the tip draws it.
    CMemoryBitmap reference(client.right + 20, client.bottom);
    reference.Fill(RGB(255, 255, 255));
    HFONT handle = nullptr;
    font->get_hFont(&handle);
    HGDIOBJ old = SelectObject(reference.Dc(), handle);
    SetBkMode(reference.Dc(), TRANSPARENT);
    // Insets of 2 and 1 give exactly the measured text: of the 6 and 4 added to the window, the
    // border takes 2 each way, leaving 4 and 2.
    RECT text{2, 1, client.right - 2, client.bottom - 1};
    DrawTextA(reference.Dc(), "fly", 3, &text, DT_VCENTER | DT_NOCLIP);
    SelectObject(reference.Dc(), old);
    // GDI may batch drawing calls, so the batch is flushed before pixels are read.
    GdiFlush();
    int inked = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            if (reference.Pixel(x, y) != RGB(255, 255, 255)) {
                ++inked;
                ASSERT_EQ(painted.Pixel(x, y), reference.Pixel(x, y)) << x << "," << y;
            }
    // Without a minimum of inked pixels the loop would also pass on a blank reference, having
    // compared nothing.
    EXPECT_GT(inked, 20);
}

TEST(InfoTipObject, AnswersTheHelpTextInterfaceAndDrivesItsTip)
{
    CRecordingWindow owner;
    ComPtr<IVornHelpText> help;
    ASSERT_EQ(CInfoTipObject::Create(owner.Handle(), help.put()), S_OK);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(help.As(&unknown), S_OK);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(help.As(&dispatch), E_NOINTERFACE);

    EXPECT_EQ(help->SetTextColor(RGB(9, 8, 7)), S_OK);
    COLORREF color = 0;
    EXPECT_EQ(help->GetTextColor(&color), S_OK);
    EXPECT_EQ(color, RGB(9, 8, 7));
    EXPECT_EQ(help->SetText(L"Hello tip", 0), S_OK);
    wchar_t buffer[6] = {};
    EXPECT_EQ(help->GetText(buffer, 6), S_OK);
    EXPECT_STREQ(buffer, L"Hello");
    EXPECT_EQ(help->Show(10, 10, TRUE, 0, 0), S_OK);
    auto* object = static_cast<CInfoTipObject*>(help.Get());
    EXPECT_TRUE(IsWindowVisible(object->Tip().Handle()));
    EXPECT_EQ(help->Show(10, 10, FALSE, 0, 0), S_OK);
    EXPECT_FALSE(IsWindowVisible(object->Tip().Handle()));

    // The COM object outlives its window: Show then reports the loss, while Refresh still
    // succeeds.
    DestroyWindow(object->Tip().Handle());
    EXPECT_EQ(help->Show(10, 10, TRUE, 0, 0), E_FAIL);
    EXPECT_EQ(help->Refresh(), S_OK);
}
