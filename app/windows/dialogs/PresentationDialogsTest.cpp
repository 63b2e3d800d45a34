// The splash, the About box and the Tip of the Day: the splash's font and
// picture, the About box's texts, and the tips taken round the list, paged,
// and remembered with the "Show tips at startup" choice between openings.
#include "dialogs/PresentationDialogs.h"

#include "ThreadDialog.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Runs the real splash, About box and tip dialog and checks what a user would see. The splash is
// painted into a bitmap and searched for text, while the two dialogs are driven by steps that run
// inside their modal loop and copy results out to local variables for checking after the dialog
// ends. The tip tests share one key under HKEY_CURRENT_USER, named here, which their fixture
// deletes before and after each test. A tip test therefore writes its stored values first, then
// opens the dialog, and reads the key again once the dialog is closed.
constexpr char kSettings[] = "Software\\Kinovane Tests\\PresentationDialogsTest";

// With a buffer size of 0, LoadStringW copies nothing and stores a pointer to the resource's own
// text instead. That text need not end with a null, so the returned length decides where the
// string stops; a missing resource gives length 0 and an empty string.
std::wstring ResourceText(UINT id)
{
    const wchar_t* text = nullptr;
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? std::wstring(text, size_t(length)) : std::wstring();
}

std::wstring ItemText(HWND dialog, int item)
{
    // One character more than the text length leaves room for the terminating null that
    // GetDlgItemTextW writes. Its return value leaves the null out, so the resize below trims the
    // string to the text alone.
    std::wstring text(size_t(GetWindowTextLengthW(GetDlgItem(dialog, item))) + 1, L'\0');
    text.resize(size_t(GetDlgItemTextW(dialog, item, text.data(), int(text.size()))));
    return text;
}

void Press(HWND dialog, int button)
{
    // BM_CLICK makes the button act as if clicked, so the dialog gets its usual WM_COMMAND.
    // SendMessageW returns only after that was handled, so a step can read the new state right
    // away.
    SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
}

TEST(SplashFont, IsANineAndAHalfPointFontAtTheScreensDotsPerInch)
{
    // A negative height asks for a character height rather than a cell height. The fraction is
    // dropped, not rounded: 9.5 * 96 / 72 is 12.67 and gives -12, 9.5 * 120 / 72 is 15.83 and
    // gives -15, and 144 dots give exactly 19.
    const struct {
        int dpi, height;
    } cases[] = {{96, -12}, {120, -15}, {144, -19}, {72, -9}};
    for (const auto& c : cases)
        EXPECT_EQ(SplashFontHeight(c.dpi), c.height) << c.dpi << " dots per inch";
}

// The splash takes its picture's size, stands centred over its owner, draws
// the labels in black over the picture's bottom right, and gives back its
// picture and font when it goes.
TEST(SplashWindow, ShowsItsPictureCentredOverTheOwnerWithTheLabelsAndFreesItsObjects)
{
    CRecordingWindow owner(500, 400);
    const DWORD objectsBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const HWND splash = CreateSplashWindow(owner.Handle());
    ASSERT_NE(splash, nullptr);
    RECT ownerRect, rect;
    GetWindowRect(owner.Handle(), &ownerRect);
    GetWindowRect(splash, &rect);
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 120);
    // One pixel of tolerance allows for the halving of odd sums in whole numbers.
    EXPECT_NEAR((rect.left + rect.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, (ownerRect.top + ownerRect.bottom) / 2, 1);

    RECT client;
    GetClientRect(splash, &client);
    CMemoryBitmap picture(client.right, client.bottom);
    PaintInto(splash, picture);
    // The picture's light bottom carries the two labels, right-aligned: the
    // copyright line 6 to 26 pixels above the bottom, the product 20 higher.
    const RECT copyright{client.right / 3, client.bottom - 26, client.right - 10, client.bottom - 6};
    RECT product = copyright;
    OffsetRect(&product, 0, -20);
    EXPECT_FALSE(InkRows(picture, copyright, RGB(0, 0, 0), RGB(230, 236, 242)).empty()) << "no copyright line";
    EXPECT_FALSE(InkRows(picture, product, RGB(0, 0, 0), RGB(210, 220, 230)).empty()) << "no product label";
    const RECT leftOfText{0, client.bottom - 26, 20, client.bottom - 6};
    EXPECT_TRUE(InkRows(picture, leftOfText, RGB(0, 0, 0), RGB(230, 236, 242)).empty()) << "the text is right-aligned";

    DestroyWindow(splash);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), objectsBefore);
}

TEST(AboutBox, ShowsTheProductTheCopyrightAndTheCreditsLineByLine)
{
    CRecordingWindow owner;
    CAboutDialog about;
    std::wstring product, copyright, credits;
    INT_PTR ended = 0;
    // The texts are copied while the dialog is open, because its controls are gone once Run
    // returns.
    RunDialogSteps(owner, [&] { ended = about.Run(owner.Handle()); }, {[&](HWND d) {
                       product = ItemText(d, IDC_ABOUT_PRODUCT);
                       copyright = ItemText(d, IDC_ABOUT_COPYRIGHT);
                       credits = ItemText(d, IDC_ABOUT_CREDITS);
                       const HWND box = GetDlgItem(d, IDC_ABOUT_CREDITS);
                       // The two ends start out different, so the equality check fails if the box
                       // leaves them unwritten.
                       DWORD from = 1, to = 0;
                       SendMessageW(box, EM_GETSEL, WPARAM(&from), LPARAM(&to));
                       EXPECT_EQ(from, to) << "the credits open unselected";
                       EXPECT_EQ(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "from their first line";
                       Press(d, IDOK);
                   }});
    EXPECT_EQ(ended, IDOK);
    EXPECT_EQ(product, L"Kinovane 1.3.3");
    EXPECT_EQ(copyright, kCopyrightLine);
    std::vector<std::wstring> lines;
    // Each pass takes the text from start up to the next CR LF and goes on two characters later.
    // Text after the last CR LF is not collected, so a last line without its line end would make
    // the count one short.
    for (size_t start = 0, end; (end = credits.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(credits.substr(start, end - start));
    // An ASSERT rather than an EXPECT, since the fixed indexes below are only valid with the full
    // number of lines.
    ASSERT_EQ(lines.size(), 22u) << "every line ends with CR LF";
    EXPECT_EQ(lines[4], L"Using Lua 5.0.2");
    EXPECT_EQ(lines[14], L"Installer created with Inno Setup Compiler v5.5.4");
    EXPECT_EQ(lines[18], L"3D Painting uses Anti-Grain Geometry v2.0");
}

// Gives each tip test an empty settings key and the means to preset, run and read back. A test
// calls Store before it opens a dialog with Run, and Stored after Run has returned.
class TipOfTheDay : public ::testing::Test {
protected:
    // Deleting here as well as in TearDown clears what an interrupted earlier run may have left. A
    // key that does not exist is no error for the test, as the result is ignored.
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kSettings); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kSettings); }

    // No value means that the named value must be absent, which is how the tests make a first
    // start. The key itself is created either way, and an existing one is simply opened.
    static void Store(const char* name, std::optional<DWORD> value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
        if (value)
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
        else
            RegDeleteValueA(key, name);
        RegCloseKey(key);
    }

    static std::optional<DWORD> Stored(const char* name)
    {
        DWORD value = 0, size = sizeof value;
        // Only a REG_DWORD is accepted; a missing key, a missing value or another type all come
        // back as no value.
        if (RegGetValueA(HKEY_CURRENT_USER, kSettings, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != 0)
            return std::nullopt;
        return value;
    }

    // Opens the dialog, runs the steps, then closes it with "Close".
    INT_PTR Run(CTipOfTheDayDialog& dialog, std::vector<std::function<void(HWND)>> steps)
    {
        // The closing step is added last, so callers list only what happens before it and the
        // modal loop is sure to get its end.
        steps.push_back([](HWND d) { Press(d, IDCANCEL); });
        INT_PTR ended = 0;
        const size_t ran = RunDialogSteps(
            owner_, [&] { ended = dialog.Run(owner_.Handle()); }, steps);
        // Fewer steps run than given means that the dialog ended before its closing step.
        EXPECT_EQ(ran, steps.size());
        return ended;
    }

    CRecordingWindow owner_;
};

// A stored index outside the list is taken round it; closing stores the tip
// after the one shown.
TEST_F(TipOfTheDay, TheStoredTipIsTakenRoundTheListAndTheNextOneIsStored)
{
    // An index past the end starts again at the first tip and is not reduced by a remainder: 99
    // gives 0, although 99 % 15 is 9. A negative index gives the last tip, so both -1 and -7 show
    // tip 14.
    const struct {
        std::optional<DWORD> stored;
        int shown;
    } cases[] = {{std::nullopt, 0}, {3, 3}, {14, 14}, {15, 0}, {99, 0}, {DWORD(-1), 14}, {DWORD(-7), 14}};
    for (const auto& c : cases) {
        Store("CurrentTip", c.stored);
        CTipOfTheDayDialog dialog(kSettings);
        // No case expects -2, so a step that never ran cannot pass for a right answer.
        int shown = -2;
        std::wstring text;
        EXPECT_EQ(Run(dialog, {[&](HWND) {
                          shown = dialog.CurrentTip();
                          text = dialog.TipText();
                      }}),
                  IDCANCEL);
        // The cast shows a negative index as such in a failure message: -1 instead of 4294967295.
        const std::string label = c.stored ? std::to_string(LONG(*c.stored)) : "none";
        EXPECT_EQ(shown, c.shown) << label;
        EXPECT_EQ(text, ResourceText(kTipIds[size_t(c.shown)])) << label;
        EXPECT_FALSE(text.empty()) << label;
        // After tip 14, the last of the 15, the stored index goes back to 0; after tip 3 it is 4.
        EXPECT_EQ(Stored("CurrentTip"), DWORD(c.shown == 14 ? 0 : c.shown + 1)) << label;
    }
}

TEST_F(TipOfTheDay, NextAndPrevGoRoundAndConsecutiveOpeningsShowConsecutiveTips)
{
    // Starting one before the last tip lets a few presses cross the end in both directions: Next
    // gives 14 and then 0, Prev gives 14 and then 13, and Next gives 14 again.
    Store("CurrentTip", 13);
    std::vector<int> shown;
    {
        CTipOfTheDayDialog dialog(kSettings);
        auto press = [&](int button) {
            // The button is captured by value because the returned step outlives the call that
            // made it. The dialog and the list are captured by reference and must live until Run
            // returns.
            return [&, button](HWND d) {
                Press(d, button);
                shown.push_back(dialog.CurrentTip());
            };
        };
        Run(dialog,
            {press(IDC_TIP_NEXT), press(IDC_TIP_NEXT), press(IDC_TIP_PREV), press(IDC_TIP_PREV), press(IDC_TIP_NEXT)});
    }
    EXPECT_EQ(shown, (std::vector<int>{14, 0, 14, 13, 14}));
    EXPECT_EQ(Stored("CurrentTip"), 0u) << "closing after the last tip stores the first";
    // A new dialog on the same key has only the registry to learn from, so showing tip 0 proves
    // that the first dialog's stored index was used.
    CTipOfTheDayDialog again(kSettings);
    int reopened = -1;
    Run(again, {[&](HWND) { reopened = again.CurrentTip(); }});
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(Stored("CurrentTip"), 1u);
}

// On a first start nothing is stored: the box is unchecked, and closing
// stores ShowTips 0, so that the tips stay away until the box is checked.
TEST_F(TipOfTheDay, TheCheckBoxShowsAndStoresTheStartUpChoice)
{
    // Here checked is the state on opening, before a click, and written is the value after
    // closing. A stored 7 opens checked and is written back as 1, while a stored 0 that is clicked
    // opens unchecked and is written as 1.
    const struct {
        const char* label;
        std::optional<DWORD> stored;
        bool click, checked;
        DWORD written;
    } cases[] = {
        {"first start", std::nullopt, false, false, 0},
        {"on", 1, false, true, 1},
        {"any non-zero is on", 7, false, true, 1},
        {"switched on", 0, true, false, 1},
        {"switched off", 1, true, true, 0},
    };
    for (const auto& c : cases) {
        Store("ShowTips", c.stored);
        CTipOfTheDayDialog dialog(kSettings);
        bool checked = false;
        Run(dialog, {[&](HWND d) {
                // Must be read before the click below, which flips the box.
                checked = IsDlgButtonChecked(d, IDC_TIP_SHOW_AT_STARTUP) == BST_CHECKED;
                if (c.click)
                    Press(d, IDC_TIP_SHOW_AT_STARTUP);
            }});
        EXPECT_EQ(checked, c.checked) << c.label;
        EXPECT_EQ(Stored("ShowTips"), c.written) << c.label;
    }
}

// The panel: a white header with the title, the caption-coloured band under
// it and the tip in the window colours below.
TEST_F(TipOfTheDay, ThePanelShowsTheTitleOverTheBandAndTheTipBelow)
{
    CTipOfTheDayDialog dialog(kSettings);
    // Held by pointer because the size is known only once the panel exists. The panel is painted
    // while the dialog is open, and the bitmap is examined after it has closed.
    std::unique_ptr<CMemoryBitmap> picture;
    RECT client{};
    Run(dialog, {[&](HWND) {
            // Inside a step an ASSERT leaves only the step, not the test. The picture then stays
            // null, and the check after Run ends the test.
            ASSERT_NE(dialog.Panel(), nullptr);
            GetClientRect(dialog.Panel(), &client);
            picture = std::make_unique<CMemoryBitmap>(client.right, client.bottom);
            PaintInto(dialog.Panel(), *picture);
        }});
    ASSERT_TRUE(picture);
    // All three samples are taken two pixels from the right edge, in rows 2, 50 and the last but
    // one. Row 50 lies between the title area, which ends at 48, and the body area, which starts
    // at 58.
    const int right = client.right - 2;
    EXPECT_EQ(picture->Pixel(right, 2), RGB(255, 255, 255)) << "header";
    EXPECT_EQ(picture->Pixel(right, 50), GetSysColor(COLOR_ACTIVECAPTION)) << "band";
    EXPECT_EQ(picture->Pixel(right, client.bottom - 2), GetSysColor(COLOR_WINDOW)) << "body";
    const RECT title{29, 0, client.right, 48};
    EXPECT_FALSE(InkRows(*picture, title, RGB(0, 0, 0), RGB(255, 255, 255)).empty()) << "no title";
    const RECT body{5, 58, client.right - 5, client.bottom - 5};
    // The system colours are read at run time, so the check follows whatever colour scheme the
    // machine uses.
    EXPECT_FALSE(InkRows(*picture, body, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)).empty()) << "no tip";
}

} // namespace
} // namespace kinovane::testing
