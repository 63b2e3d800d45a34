/*
 * Lets the user choose, clear, scale and shift the background image of each of six views in a
 * modal window. ShowView reads a view's image and values into the controls; edits go the other
 * way, through the change handlers and Apply, and reach the view at once, so Cancel takes nothing
 * back. The scale and offset members hold the current view's values in between. While filling_ is
 * set the change handlers do nothing, so code that fills the controls without meaning an edit must
 * set it first and clear it last.
 */
#include "dialogs/BackgroundImagesDialog.h"

#include "OleValues.h"
#include "TextConversion.h"
#include "TextToFloat.h"
#include "ThemedScrollBarPainter.h"
#include "ToolHelpers.h"
#include "FileDialogs.h"
#include "dialogs/ModalDialog.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <string>

namespace kinovane {

namespace {

// The position of a name is also the view number handed to the view and the index in the list box,
// so the order must not change.
constexpr const wchar_t* kViewNames[] = {L"Top", L"Bottom", L"Left", L"Right", L"Front", L"Back"};
constexpr SHORT kViewCount = SHORT(std::size(kViewNames));
// Paths this long or longer are not shown.
constexpr size_t kShownPathLimit = 260;

LONG SpinPosition(HWND dialog, int spin) noexcept
{
    return LONG(SendDlgItemMessageW(dialog, spin, UDM_GETPOS32, 0, 0));
}

void SetSpin(HWND dialog, int spin, LONG position) noexcept
{
    SendDlgItemMessageW(dialog, spin, UDM_SETPOS32, 0, position);
}

} // namespace

// The comparison is negated on purpose: every comparison with not a number is false, so a plain
// "less than" test would let it through.
float ClampBackgroundScale(float scale) noexcept
{
    // Not a number is no scale at all: the least one.
    if (!(scale >= kBackgroundScaleLeast))
        return kBackgroundScaleLeast;
    return std::min(scale, kBackgroundScaleMost);
}

LONG ClampBackgroundOffset(LONG offset) noexcept
{
    return std::clamp(offset, -kBackgroundOffsetLimit, kBackgroundOffsetLimit);
}

// Keeps current_ a valid list index: a direction of -1 or 6 starts at 0, Top.
SHORT BackgroundStartView(SHORT viewDirection) noexcept
{
    return viewDirection >= 0 && viewDirection < kViewCount ? viewDirection : 0;
}

CBackgroundImagesDialog::CBackgroundImagesDialog(ICharacterView* view, IEditCharacter* host,
                                                 SHORT viewDirection) noexcept
    : view_(view), host_(host), current_(BackgroundStartView(viewDirection))
{
}

INT_PTR CBackgroundImagesDialog::Run(HWND owner)
{
    // The up-downs' class, whoever runs the dialog.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS};
    // Must come before the dialog is made, since a template naming an unregistered window class
    // fails to open.
    InitCommonControlsEx(&controls);
    return ModalDialog::Run(this, IDD_BACKGROUND_IMAGES, owner);
}

INT_PTR CBackgroundImagesDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInit();
        return TRUE;
    // Only the scale needs this. Its up-down counts in hundredths, so the text has to be formatted
    // here, while the offsets arrive as text changes of their fields.
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(window_, IDC_BACK_SCALE_SPIN))
            OnScaleScrolled();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BACK_VIEWS:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                // Without a selection this is LB_ERR, -1, which the range check drops.
                const LRESULT chosen = SendDlgItemMessageW(window_, IDC_BACK_VIEWS, LB_GETCURSEL, 0, 0);
                if (chosen >= 0 && chosen < kViewCount)
                    ShowView(SHORT(chosen));
            }
            return TRUE;
        case IDC_BACK_OFFSET_X:
        case IDC_BACK_OFFSET_Y:
            if (HIWORD(wParam) == EN_CHANGE)
                OnOffsetChanged(LOWORD(wParam));
            return TRUE;
        case IDC_BACK_SCALE:
            if (HIWORD(wParam) == EN_CHANGE)
                OnScaleChanged();
            return TRUE;
        case IDC_BACK_BROWSE:
            Browse();
            return TRUE;
        case IDC_BACK_CLEAR:
            Clear();
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // Every change is in the view already.
            EndDialog(window_, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void CBackgroundImagesDialog::OnInit()
{
    if (const UiVisualStyles& styles = SystemVisualStyles(); styles.EnableThemeDialogTexture)
        styles.EnableThemeDialogTexture(window_, ETDT_ENABLETAB);
    for (const wchar_t* name : kViewNames)
        SendDlgItemMessageW(window_, IDC_BACK_VIEWS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    for (int spin : {IDC_BACK_OFFSET_X_SPIN, IDC_BACK_OFFSET_Y_SPIN})
        SendDlgItemMessageW(window_, spin, UDM_SETRANGE32, WPARAM(-kBackgroundOffsetLimit), kBackgroundOffsetLimit);
    // The up-down holds whole numbers, so the scale is kept there times 100: 1.5 is position 150.
    // Adding a half before the cut rounds to the nearest.
    SendDlgItemMessageW(window_, IDC_BACK_SCALE_SPIN, UDM_SETRANGE32, 0, LPARAM(kBackgroundScaleMost * 100.0f + 0.5f));
    SendDlgItemMessageW(window_, IDC_BACK_VIEWS, LB_SETCURSEL, WPARAM(current_), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the first view has to be shown by hand.
    ShowView(current_);
}

void CBackgroundImagesDialog::ShowView(SHORT view)
{
    current_ = view;
    // Without this, filling the fields would count as editing, and merely looking at a view would
    // write clamped values back to it.
    filling_ = true;
    std::wstring path;
    if (CBstr file; view_ && SUCCEEDED(view_->GetBackImage(view, file.put())) && file.Get()) {
        path = file.Get();
        // Affects the shown text alone; the view keeps its image.
        if (path.size() >= kShownPathLimit)
            path.clear();
    }
    SetDlgItemTextW(window_, IDC_BACK_PATH, path.c_str());
    float scale = 1, x = 0, y = 0;
    // A failed call may have written some of the values, so all three are set again.
    if (!view_ || FAILED(view_->GetBackImageParams(view, &scale, &x, &y)))
        scale = 1, x = 0, y = 0;
    scale_ = scale;
    // The fields hold whole numbers: 24.7 is shown as 24, and the next Apply sends 24.
    offsetX_ = LONG(x);
    offsetY_ = LONG(y);
    SetSpin(window_, IDC_BACK_OFFSET_X_SPIN, offsetX_);
    SetSpin(window_, IDC_BACK_OFFSET_Y_SPIN, offsetY_);
    SetSpin(window_, IDC_BACK_SCALE_SPIN, LONG(scale_ * 100.0f));
    // The up-downs write their buddies; the texts are set here all the same,
    // so that a position past a range still shows as it is.
    SetDlgItemInt(window_, IDC_BACK_OFFSET_X, UINT(offsetX_), TRUE);
    SetDlgItemInt(window_, IDC_BACK_OFFSET_Y, UINT(offsetY_), TRUE);
    ShowScale(scale_);
    filling_ = false;
}

void CBackgroundImagesDialog::ShowScale(float scale)
{
    char text[64];
    FormatFloat(text, scale, 2, true, true);
    SetDlgItemTextA(window_, IDC_BACK_SCALE, text);
}

void CBackgroundImagesDialog::OnOffsetChanged(int field)
{
    if (filling_)
        return;
    // An empty field reads as 0. The function returns a UINT even for signed text, so the cast to
    // int brings the minus sign back. The clamped value goes to the view but not into the field,
    // which leaves the user's typing alone.
    const LONG offset = ClampBackgroundOffset(LONG(int(GetDlgItemInt(window_, field, nullptr, TRUE))));
    (field == IDC_BACK_OFFSET_X ? offsetX_ : offsetY_) = offset;
    Apply();
}

void CBackgroundImagesDialog::OnScaleChanged()
{
    if (filling_)
        return;
    char text[256] = {};
    GetDlgItemTextA(window_, IDC_BACK_SCALE, text, int(sizeof text));
    scale_ = ClampBackgroundScale(TextToFloat(text));
    // Moves the up-down along with the typed scale, so that its next step starts from there.
    SetSpin(window_, IDC_BACK_SCALE_SPIN, LONG(scale_ * 100.0f + 0.5f));
    Apply();
}

// Position 150 becomes the scale 1.5. filling_ is left unset on purpose, because OnScaleChanged
// does the clamping and applying; position 0 thus ends as the least scale.
void CBackgroundImagesDialog::OnScaleScrolled()
{
    // The new text runs the scale-changed step.
    ShowScale(float(SpinPosition(window_, IDC_BACK_SCALE_SPIN)) * 0.01f);
}

void CBackgroundImagesDialog::Browse()
{
    CBstr list;
    if (!host_ || FAILED(host_->GetTextureImportFilterList(list.put())) || !list.Get())
        return;
    // Pairs of texts, each ended by a null, the list by a second one.
    std::string filters = BstrToAnsi(list.Get());
    // Turns the separators into the nulls the file dialog expects: "A|*.a" becomes two texts, "A"
    // and "*.a".
    for (char& c : filters)
        if (c == '|')
            c = '\0';
    filters.append(2, '\0');
    char path[kSavePathSize] = {};
    // Cancelling leaves both the image and the shown path alone.
    if (!BrowseOpenFile(window_, filters.c_str(), "Background Image", path, nullptr))
        return;
    const std::wstring chosen = AnsiToWide(path);
    CBstr file(SysAllocString(chosen.c_str()));
    // Scale and offsets are not reset, so the new image takes over those of the view.
    if (view_)
        view_->SetBackImage(current_, file.Get());
    SetDlgItemTextW(window_, IDC_BACK_PATH, chosen.size() < kShownPathLimit ? chosen.c_str() : L"");
}

void CBackgroundImagesDialog::Clear()
{
    // The view gets its values in one call below; unguarded, each field reset here would apply a
    // mix of old and new ones.
    filling_ = true;
    SetDlgItemTextW(window_, IDC_BACK_PATH, L"");
    CBstr empty(SysAllocString(L""));
    if (view_) {
        view_->SetBackImage(current_, empty.Get());
        view_->SetBackImageParams(current_, 1, 0, 0);
    }
    scale_ = 1;
    offsetX_ = offsetY_ = 0;
    SetSpin(window_, IDC_BACK_OFFSET_X_SPIN, 0);
    SetSpin(window_, IDC_BACK_OFFSET_Y_SPIN, 0);
    // Position 100 is the scale 1.
    SetSpin(window_, IDC_BACK_SCALE_SPIN, 100);
    SetDlgItemInt(window_, IDC_BACK_OFFSET_X, 0, TRUE);
    SetDlgItemInt(window_, IDC_BACK_OFFSET_Y, 0, TRUE);
    ShowScale(1);
    filling_ = false;
}

// The view takes scale and offsets together, so the values not being edited come from the members.
void CBackgroundImagesDialog::Apply()
{
    if (view_)
        view_->SetBackImageParams(current_, scale_, float(offsetX_), float(offsetY_));
}

} // namespace kinovane
