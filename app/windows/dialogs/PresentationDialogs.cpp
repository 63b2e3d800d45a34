/*
 * Shows the splash, the About box and the Tip of the Day, each built from a dialog template. The
 * splash is modeless: its state is allocated on creation, travels through the creation parameter
 * and is freed by the dialog procedure on WM_DESTROY. The other two run through ModalDialog, which
 * passes their messages to Handle. The tip dialog reads its place from the registry when it opens,
 * pages through ShowTip, and writes the next place back in Close. Its text is painted in a
 * subclassed child panel from the strings, picture and fonts the dialog object holds.
 */
#include "dialogs/PresentationDialogs.h"

#include "GdiObjects.h"
#include "GradientBar.h"
#include "ModalDialog.h"
#include "RegistryKey.h"
#include "ThemedScrollBarPainter.h"
#include "WindowRouting.h"
#include "WindowPlacement.h"

#include <commctrl.h>

#include <new>
#include <optional>

namespace kinovane {

// The extern declaration in the header gives this constant external linkage. Without it a const
// array at namespace scope would be private to this source file.
const wchar_t kCopyrightLine[] = L"Copyright (C) 2026 The Kinovane developers";

namespace {

// The About box's credits, one line each.
constexpr const wchar_t* kCredits[] = {
    L"https://kinovane.example.org",
    L"",
    L"Thanks to the makers of the Half-Life .mdl compiler for the external model tool.",
    L"",
    L"Using Lua 5.0.2",
    L"http://www.lua.org",
    L"",
    L"Using the FreeImage Library v3.12.0",
    L"http://freeimage.sourceforge.net",
    L"",
    L"Using VTFLib v1.1.2",
    L"VTFLib by Neil Jedrzejewski & Ryan Gregg",
    L"http://nemesis.thewavelength.net",
    L"",
    L"Installer created with Inno Setup Compiler v5.5.4",
    L"Inno Setup by Jordan Russell",
    L"http://www.jrsoftware.org",
    L"",
    L"3D Painting uses Anti-Grain Geometry v2.0",
    L"Anti-Grain Geometry - The High Fidelity 2D Graphics Library",
    L"Anti-Grain Geometry by Maxim Shemanarev",
    L"http://www.antigrain.com",
};

// The window class of the tip panel: a plain child the dialog paints.
constexpr wchar_t kPanelClass[] = L"HeyDummy";
// Pixels, not dialog units. The panel keeps 5 from the dialog's edges and leaves 35 more at the
// bottom for the buttons; inside it the header ends at 48 and the tip begins at 53, with a
// coloured band of 5 between.
constexpr int kPanelInset = 5;
constexpr int kPanelButtonBand = 35;
constexpr int kHeaderHeight = 48;
constexpr int kBodyTop = 53;
constexpr int kTitleLeft = 29;

// The caller owns the bitmap and keeps it in a CGdiObject; null means it could not be loaded.
// LR_CREATEDIBSECTION keeps the picture's own colours and does not convert them to the display's
// format.
HBITMAP LoadPicture(UINT id) noexcept
{
    return static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

void ThemeDialog(HWND dialog) noexcept
{
    // The theme function is a pointer that may be null, in which case the dialog keeps its plain
    // background.
    if (const UiVisualStyles& styles = SystemVisualStyles(); styles.EnableThemeDialogTexture)
        styles.EnableThemeDialogTexture(dialog, ETDT_ENABLETAB);
}

// ---- splash -----------------------------------------------------------------------------------------------------

struct SplashState {
    CGdiObject<HBITMAP> bitmap;
    CGdiObject<HFONT> font;
};

void InitSplash(HWND dialog, SplashState& state) noexcept
{
    {
        const CWindowDc screen(dialog);
        const int dpi = screen ? GetDeviceCaps(screen.Dc(), LOGPIXELSY) : 96;
        state.font.Reset(CreateFontW(SplashFontHeight(dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                     VARIABLE_PITCH | FF_DONTCARE, L"MS Sans Serif"));
    }
    state.bitmap.Reset(LoadPicture(IDB_SPLASH));
    // Without a picture the dialog keeps the size from its template. Sizing must come before
    // centring, which depends on the final size.
    BITMAP size{};
    if (state.bitmap && GetObjectW(state.bitmap.Get(), sizeof size, &size))
        MoveWindow(dialog, 0, 0, size.bmWidth, size.bmHeight, FALSE);
    uikit::CentreOverOwner(dialog);
    UpdateWindow(dialog);
}

void PaintSplash(HWND dialog, WPARAM given, const SplashState& state) noexcept
{
    const CPaintContext paint(dialog, given);
    RECT client;
    GetClientRect(dialog, &client);
    views::BlitBitmap(paint.Dc(), state.bitmap.Get(), 0, 0);
    SetBkMode(paint.Dc(), TRANSPARENT);
    SetTextColor(paint.Dc(), RGB(0, 0, 0));
    // Declared after the paint context and so destroyed before it, while the device context is
    // still valid.
    const CSelectObject font(paint.Dc(), state.font.Get());
    RECT line{0, client.bottom - 26, client.right - 10, client.bottom - 6};
    DrawTextW(paint.Dc(), kCopyrightLine, -1, &line, DT_RIGHT | DT_SINGLELINE);
    OffsetRect(&line, 0, -20);
    DrawTextW(paint.Dc(), kProductLabel, -1, &line, DT_RIGHT | DT_SINGLELINE);
}

INT_PTR CALLBACK SplashProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = DialogObject<SplashState>(dialog, message, lParam);
    // Messages such as WM_SETFONT reach a dialog before WM_INITDIALOG has delivered the state, so
    // there may be nothing to work on yet.
    if (!state)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        InitSplash(dialog, *state);
        return TRUE;
    case WM_PAINT:
        PaintSplash(dialog, wParam, *state);
        return TRUE;
    case WM_DESTROY:
        // WM_NCDESTROY still follows this message. The dialog has to lose the pointer before the
        // state is deleted, or a later message would find freed memory.
        ForgetDialogObject(dialog);
        delete state;
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// At 96 dpi this is 1824 / 144 = 12.67, giving -12; at 144 dpi it is exactly -19. The division
// happens inside the parentheses, before the sign is applied.
int SplashFontHeight(int dotsPerInch) noexcept
{
    // 9.5 points of 1/72 inch: 19 x dpi / 144, truncated.
    return -(19 * dotsPerInch / 144);
}

HWND CreateSplashWindow(HWND owner) noexcept
{
    // The function is noexcept, so an allocation that threw would end the program; nothrow turns
    // it into a null result.
    auto* state = new (std::nothrow) SplashState();
    if (!state)
        return nullptr;
    const HWND splash = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SPLASH), owner, SplashProc,
                                           reinterpret_cast<LPARAM>(state));
    if (!splash) {
        delete state;
        return nullptr;
    }
    // Shows the splash without taking the activation from the window that has it. The UpdateWindow
    // after it paints straight away, since WM_PAINT would otherwise wait until the caller gets
    // back to its message loop.
    ShowWindow(splash, SW_SHOWNOACTIVATE);
    UpdateWindow(splash);
    return splash;
}

// ---- About ------------------------------------------------------------------------------------------------------

INT_PTR CAboutDialog::Run(HWND owner)
{
    return ModalDialog::Run(this, IDD_ABOUT, owner);
}

INT_PTR CAboutDialog::Handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        ThemeDialog(window_);
        const HWND credits = GetDlgItem(window_, IDC_ABOUT_CREDITS);
        for (const wchar_t* line : kCredits) {
            const std::wstring text = std::wstring(line) + L"\r\n";
            // The length is asked anew for each line because the text grows. An empty selection at
            // the end makes EM_REPLACESEL append; the line break is \r\n because an edit control
            // needs both characters.
            const int end = GetWindowTextLengthW(credits);
            SendMessageW(credits, EM_SETSEL, end, end);
            SendMessageW(credits, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
        }
        // The credits are read from their first line; focus on OK, so that
        // the dialog does not select the whole text.
        SendMessageW(credits, EM_SETSEL, 0, 0);
        SendMessageW(credits, EM_SCROLLCARET, 0, 0);
        SetDlgItemTextW(window_, IDC_ABOUT_COPYRIGHT, kCopyrightLine);
        SetDlgItemTextW(window_, IDC_ABOUT_PRODUCT, kProductLabel);
        SetFocus(GetDlgItem(window_, IDOK));
        // FALSE tells the dialog manager that the focus is already set; TRUE would make it move
        // the focus to the first control that can take it.
        return FALSE;
    }
    case WM_COMMAND:
        // Esc and the close box arrive as IDCANCEL, so they end the dialog by the same path as the
        // button.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(window_, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- Tip of the Day ---------------------------------------------------------------------------------------------

CTipOfTheDayDialog::CTipOfTheDayDialog(std::string settingsKey) : settingsKey_(std::move(settingsKey)) {}

CTipOfTheDayDialog::~CTipOfTheDayDialog() = default;

INT_PTR CTipOfTheDayDialog::Run(HWND owner)
{
    WNDCLASSW panel{};
    // A class can be registered only once per process, so a second Run finds it and skips this. It
    // must exist before the dialog opens, because OnInitDialog creates the panel from it.
    if (!GetClassInfoW(GetModuleHandleW(nullptr), kPanelClass, &panel)) {
        panel.lpfnWndProc = DefWindowProcW;
        panel.hInstance = GetModuleHandleW(nullptr);
        panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        panel.lpszClassName = kPanelClass;
        RegisterClassW(&panel);
    }
    return ModalDialog::Run(this, IDD_TIP_OF_THE_DAY, owner);
}

int CTipOfTheDayDialog::ShowTip(int index)
{
    const int count = int(kTipIds.size());
    if (count == 0)
        return -1;
    // Wraps by jumping to an end, not by a remainder. With 15 tips, -1 becomes 14 and 15 becomes
    // 0, but so does 40, which covers a stored index from a longer list.
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    tipText_ = ResourceText(kTipIds[size_t(index)]);
    curTip_ = index;
    // Without an open panel only the index and text change. Otherwise just the part below the
    // header is repainted, since the title and picture are the same for all tips.
    if (panel_) {
        RECT body;
        GetClientRect(panel_, &body);
        body.top = kBodyTop;
        InvalidateRect(panel_, &body, TRUE);
    }
    return index;
}

void CTipOfTheDayDialog::OnInitDialog()
{
    ThemeDialog(window_);
    // Each stays empty when the key or its value is missing. The box is then unchecked and the
    // first tip is shown. A stored 0xFFFFFFFF is read as -1 and so leads to the last tip.
    std::optional<DWORD> showTips, currentTip;
    CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, settingsKey_.c_str(), KEY_READ)) {
        showTips = ReadDword(key.Handle(), "ShowTips");
        currentTip = ReadDword(key.Handle(), "CurrentTip");
    }
    CheckDlgButton(window_, IDC_TIP_SHOW_AT_STARTUP, showTips && *showTips ? BST_CHECKED : BST_UNCHECKED);

    RECT area;
    GetClientRect(window_, &area);
    // A client area of 400 by 300 shrinks to 5..395 by 5..295, and the button band takes the
    // bottom to 260, leaving a panel of 390 by 255.
    InflateRect(&area, -kPanelInset, -kPanelInset);
    area.bottom -= kPanelButtonBand;
    panel_ = CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE, area.left, area.top, area.right - area.left,
                             area.bottom - area.top, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (panel_)
        SetWindowSubclass(panel_, &PanelProc, 1, reinterpret_cast<DWORD_PTR>(this));

    title_ = ResourceText(IDS_TIP_TITLE);
    bitmap_.Reset(LoadPicture(IDB_TIP));
    LOGFONTW gui{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
    int dpi = 96;
    if (const CWindowDc screen(window_); screen)
        dpi = GetDeviceCaps(screen.Dc(), LOGPIXELSY);
    LOGFONTW title = gui;
    // 13 points at 96 dpi are 17.33 pixels, which MulDiv rounds to 17. The minus sign asks for
    // character height without internal leading, and the width of 0 lets Windows pick one that
    // fits it.
    title.lfHeight = -MulDiv(13, dpi, 72);
    title.lfWidth = 0;
    title.lfWeight = FW_HEAVY;
    title.lfQuality = ANTIALIASED_QUALITY;
    title.lfPitchAndFamily = VARIABLE_PITCH;
    titleFont_.Reset(CreateFontIndirectW(&title));
    LOGFONTW body = gui;
    body.lfWeight = FW_NORMAL;
    body.lfQuality = ANTIALIASED_QUALITY;
    body.lfPitchAndFamily = VARIABLE_PITCH;
    bodyFont_.Reset(CreateFontIndirectW(&body));

    // A stored index out of the list is taken round by ShowTip.
    ShowTip(currentTip ? int(LONG(*currentTip)) : 0);
}

void CTipOfTheDayDialog::Close()
{
    // Stores the tip after the one shown, so the next opening goes on from there; after index 14
    // it starts again at 0.
    const int next = curTip_ + 1 >= int(kTipIds.size()) ? 0 : curTip_ + 1;
    CRegistryKey key;
    // When the key cannot be opened or created nothing is stored, but the dialog still closes.
    if (key.Create(HKEY_CURRENT_USER, settingsKey_.c_str(), KEY_WRITE)) {
        WriteDword(key.Handle(), "CurrentTip", DWORD(next));
        WriteDword(key.Handle(), "ShowTips", IsDlgButtonChecked(window_, IDC_TIP_SHOW_AT_STARTUP) == BST_CHECKED);
    }
    EndDialog(window_, IDCANCEL);
}

void CTipOfTheDayDialog::PaintPanel(HDC dc)
{
    RECT client;
    GetClientRect(panel_, &client);
    // Header, band and body meet without gaps and cover the whole client area. PanelProc relies on
    // this when it declines to erase the background.
    RECT header{client.left, client.top, client.right, client.top + kHeaderHeight};
    FillRect(dc, &header, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT band{client.left, header.bottom, client.right, client.top + kBodyTop};
    FillRect(dc, &band, GetSysColorBrush(COLOR_ACTIVECAPTION));
    RECT body{client.left, band.bottom, client.right, client.bottom};
    FillRect(dc, &body, GetSysColorBrush(COLOR_WINDOW));
    views::BlitBitmap(dc, bitmap_.Get(), header.left, header.top);

    SetBkMode(dc, TRANSPARENT);
    {
        const CSelectObject font(dc, titleFont_.Get());
        SetTextColor(dc, RGB(0, 0, 0));
        RECT title = header;
        title.left += kTitleLeft;
        DrawTextW(dc, title_.c_str(), -1, &title, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    }
    const CSelectObject font(dc, bodyFont_.Get());
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // Moves the text 5 pixels in from the body's edges, so it starts at y = 58. DT_NOPREFIX shows
    // an ampersand in a tip as it is and does not underline the next letter.
    InflateRect(&body, -kPanelInset, -kPanelInset);
    DrawTextW(dc, tipText_.c_str(), -1, &body, DT_WORDBREAK | DT_LEFT | DT_NOPREFIX);
}

LRESULT CALLBACK CTipOfTheDayDialog::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                               DWORD_PTR self)
{
    auto* dialog = reinterpret_cast<CTipOfTheDayDialog*>(self);
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the background as erased. Letting the default erase it first would make the panel
        // flicker whenever the tip changes.
        return 1;
    case WM_PAINT:
    // WM_PRINTCLIENT brings a device context in wParam, so the panel can be drawn into a bitmap by
    // the same code that paints it on screen.
    case WM_PRINTCLIENT: {
        const CPaintContext paint(window, wParam);
        dialog->PaintPanel(paint.Dc());
        return 0;
    }
    case WM_NCDESTROY:
        // The last message the panel gets, so the subclass, which holds a raw pointer to the
        // dialog object, comes off here. The message still goes on to the default handling.
        RemoveWindowSubclass(window, &PanelProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

INT_PTR CTipOfTheDayDialog::Handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TIP_NEXT:
            // Paging just adds or subtracts one; ShowTip takes care of both ends of the list.
            ShowTip(curTip_ + 1);
            return TRUE;
        case IDC_TIP_PREV:
            ShowTip(curTip_ - 1);
            return TRUE;
        case IDCANCEL:
            Close();
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        // Child windows outlive the parent's WM_DESTROY for a moment. Clearing the handle stops
        // ShowTip from touching a panel on its way out, and the next Run creates panel, picture
        // and fonts afresh.
        panel_ = nullptr;
        bitmap_.Reset();
        titleFont_.Reset();
        bodyFont_.Reset();
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace kinovane
