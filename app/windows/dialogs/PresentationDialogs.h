// The presentation windows of the program: the splash shown while the main
// frame builds itself, the About box, and the Tip of the Day, which pages
// through the program's tips and keeps the next tip and the "Show tips at
// startup" choice in the program's settings key ("CurrentTip", "ShowTips").
#pragma once

#include "GdiObjects.h"
#include "dialogs/PresentationResources.h"

#include <windows.h>

#include <array>
#include <string>

namespace kinovane {

inline constexpr wchar_t kProductLabel[] = L"Kinovane 1.3.3";
extern const wchar_t kCopyrightLine[];

// The splash text's font height at `dotsPerInch`: a 9.5-point font, the
// height truncated towards zero and negative (a character height).
int SplashFontHeight(int dotsPerInch) noexcept;

// Creates and shows the splash over `owner`, centred over it and as large
// as its picture; null when it could not. Destroying the window frees its
// picture and font.
HWND CreateSplashWindow(HWND owner) noexcept;

class CAboutDialog {
public:
    // Runs modally over `owner`: IDOK or IDCANCEL; -1 when it could not open.
    INT_PTR Run(HWND owner);

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
};

// The string resources of the tips, in the order they are shown.
inline constexpr std::array<UINT, 15> kTipIds = {310, 311, 201, 202, 224, 225, 226, 252,
                                                 253, 297, 300, 301, 303, 363, 364};

class CTipOfTheDayDialog {
public:
    // `settingsKey`: the program's key below HKEY_CURRENT_USER.
    explicit CTipOfTheDayDialog(std::string settingsKey);
    ~CTipOfTheDayDialog();
    CTipOfTheDayDialog(const CTipOfTheDayDialog&) = delete;
    CTipOfTheDayDialog& operator=(const CTipOfTheDayDialog&) = delete;

    // Runs modally over `owner` from the stored tip; closing stores the tip
    // after the one shown and the check box. IDCANCEL, -1 when it could not
    // open (nothing is stored then).
    INT_PTR Run(HWND owner);

    // Shows tip `index`, taken round the list (before the first is the last,
    // after the last the first); answers the index shown, -1 without tips.
    int ShowTip(int index);
    int CurrentTip() const noexcept { return curTip_; }
    const std::wstring& TipText() const noexcept { return tipText_; }
    // The panel the tip is painted in, while the dialog is open.
    HWND Panel() const noexcept { return panel_; }

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void Close();
    void PaintPanel(HDC dc);
    static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);

    std::string settingsKey_;
    HWND window_ = nullptr;
    HWND panel_ = nullptr;
    int curTip_ = 0;
    CGdiObject<HBITMAP> bitmap_;
    CGdiObject<HFONT> titleFont_;
    CGdiObject<HFONT> bodyFont_;
    std::wstring title_;
    std::wstring tipText_;
};

} // namespace kinovane
