// "Set Alpha Values": the dialog that asks for the colour and alpha value of
// the alpha command, built from a template in memory, with a colour swatch
// over its "Color" label and the choice kept in the program's settings.
#include "dialogs/AlphaValuesDialog.h"

#include "SettingsKey.h"
#include "WindowRouting.h"

#include <commdlg.h>

#include <string>
#include <vector>

namespace kinovane {

namespace {

// These ids link the template built in SetAlphaValues to the handlers below, which find the
// controls by them.
constexpr int kSetColorButton = 1172;
constexpr int kAlphaEdit = 1174;
constexpr int kColorLabel = 1175;
constexpr wchar_t kSwatchClass[] = L"KinovaneColorSwatch";

// ---- The swatch: fills its client area with the low 24 bits of its value ----

LRESULT CALLBACK SwatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The colour sits in the window's GWLP_USERDATA slot, so changing it takes two steps by the
    // owner: store the value, then invalidate the window.
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        // GDI expects a zero top byte in a plain RGB value, while the dialog's choice can carry
        // 0xFF there. The mask turns 0xFFFF0000 into 0x00FF0000, pure blue.
        const COLORREF color = COLORREF(GetWindowLongPtrW(window, GWLP_USERDATA)) & 0xFFFFFF;
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterSwatchClass() noexcept
{
    WNDCLASSW cls{};
    // Registering the same class name twice fails, so a class left by an earlier dialog counts as
    // success.
    if (GetClassInfoW(GetModuleHandleW(nullptr), kSwatchClass, &cls))
        return true;
    cls.lpfnWndProc = SwatchProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kSwatchClass;
    return RegisterClassW(&cls) != 0;
}

// ---- The template ----

class CDialogTemplate {
public:
    // Writes the fixed head of the template. DS_SETFONT makes the point size and face name
    // obligatory after the caption. The item count starts at zero and is raised by Add.
    CDialogTemplate(const wchar_t* caption, short cx, short cy)
    {
        DLGTEMPLATE header{};
        header.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        header.cx = cx;
        header.cy = cy;
        Append(&header, sizeof header);
        Word(0); // no menu
        Word(0); // the standard dialog class
        Text(caption);
        Word(8);
        Text(L"MS Sans Serif");
    }

    void Add(WORD id, WORD atom, DWORD style, short x, short y, short cx, short cy, const wchar_t* text)
    {
        // The dialog manager expects items on DWORD boundaries. With the caption "Set Alpha
        // Values" the head takes 18 + 4 + 34 + 2 + 28 = 86 bytes, so two zero bytes bring the
        // first item to 88.
        Align();
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x, item.y = y, item.cx = cx, item.cy = cy, item.id = id;
        Append(&item, sizeof item);
        // 0xFFFF announces that a predefined class follows as an atom instead of a class name.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0); // no creation data
        // The header is reached through data() after the appends, since growing the vector can
        // move its bytes.
        reinterpret_cast<DLGTEMPLATE*>(bytes_.data())->cdit++;
    }

    // The pointer holds until the next Add. DialogBoxIndirectParamW returns once the dialog has
    // ended, so the template outlives its use there.
    const DLGTEMPLATE* Get() const noexcept { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void Append(const void* data, size_t size)
    {
        const BYTE* from = static_cast<const BYTE*>(data);
        bytes_.insert(bytes_.end(), from, from + size);
    }
    void Word(WORD value) { Append(&value, sizeof value); }
    void Text(const wchar_t* text) { Append(text, (wcslen(text) + 1) * sizeof(wchar_t)); }
    void Align()
    {
        while (bytes_.size() % sizeof(DWORD))
            bytes_.push_back(0);
    }

    std::vector<BYTE> bytes_;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

// Lives on the stack of SetAlphaValues for the length of the modal call. `swatch` stays null when
// its class or window could not be made, and the handlers then go on without it.
struct DialogState {
    AlphaColorChoice choice;
    HWND swatch = nullptr;
};

void OnInit(HWND dialog, DialogState& state)
{
    HWND label = GetDlgItem(dialog, kColorLabel);
    RECT area{};
    GetClientRect(label, &area);
    // The swatch is a child of the label at 0, 0, so the label's client right and bottom serve as
    // its width and height.
    if (RegisterSwatchClass())
        state.swatch = CreateWindowExW(0, kSwatchClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom,
                                       label, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (state.swatch)
        SetWindowLongPtrW(state.swatch, GWLP_USERDATA, LONG_PTR(state.choice.color));
    SetDlgItemInt(dialog, kAlphaEdit, state.choice.alpha, FALSE);
}

void OnSetColor(HWND dialog, DialogState& state)
{
    // ChooseColorW needs room for 16 custom colours. The array is local, so custom colours mixed
    // by the user last for this call.
    COLORREF custom[16];
    for (COLORREF& c : custom)
        c = 0xFFFFFF;
    CHOOSECOLORW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = dialog;
    chooser.rgbResult = state.choice.color & 0xFFFFFF;
    chooser.lpCustColors = custom;
    chooser.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_RGBINIT;
    if (!ChooseColorW(&chooser))
        return;
    // Reached when a colour was picked; a cancelled chooser leaves the choice as it was. The top
    // byte is set to 0xFF again, and the new colour stays in memory until OnOk stores it.
    state.choice.color = chooser.rgbResult | 0xFF000000;
    if (state.swatch) {
        SetWindowLongPtrW(state.swatch, GWLP_USERDATA, LONG_PTR(state.choice.color));
        InvalidateRect(state.swatch, nullptr, TRUE);
    }
}

void OnOk(HWND dialog, DialogState& state)
{
    BOOL read = FALSE;
    const UINT value = GetDlgItemInt(dialog, kAlphaEdit, &read, FALSE);
    // Clamped before narrowing: 300 becomes 255, where a bare BYTE cast would give 300 - 256 = 44.
    state.choice.alpha = BYTE(value > 255 ? 255 : value);
    SaveAlphaColorChoice(state.choice);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK AlphaDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = DialogObject<DialogState>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        OnInit(dialog, *state);
        return TRUE;
    case WM_COMMAND:
        if (!state)
            break;
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOk(dialog, *state);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case kSetColorButton:
            OnSetColor(dialog, *state);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// A key that is not open, or a value that cannot be read, leaves the initial member of the choice
// in place.
AlphaColorChoice LoadAlphaColorChoice() noexcept
{
    AlphaColorChoice choice;
    CSettingsKey key;
    if (!key.IsOpen())
        return choice;
    if (const std::optional<DWORD> color = ReadDword(key.Handle(), "AlphaColor"))
        choice.color = *color;
    // Keeps the low byte instead of clamping as OnOk does: a stored 300 loads as 44.
    if (const std::optional<DWORD> alpha = ReadDword(key.Handle(), "AlphaValue"))
        choice.alpha = BYTE(*alpha & 0xFF);
    return choice;
}

void SaveAlphaColorChoice(const AlphaColorChoice& choice) noexcept
{
    CSettingsKey key;
    if (!key.IsOpen())
        return;
    const DWORD color = choice.color, alpha = choice.alpha;
    WriteDword(key.Handle(), "AlphaColor", color);
    WriteDword(key.Handle(), "AlphaValue", alpha);
}

LONG SetAlphaValues(const TextureCommandHost& context, ITexture* texture, HWND owner)
{
    if (!texture)
        return 0;
    DialogState state;
    state.choice = LoadAlphaColorChoice();
    // DialogBoxIndirectParamW returns -1 when it cannot make the dialog. Like Cancel, that differs
    // from IDOK, so nothing is applied.
    INT_PTR ended = IDCANCEL;
    try {
        CDialogTemplate dialog(L"Set Alpha Values", 227, 60);
        dialog.Add(IDOK, kButtonAtom, BS_DEFPUSHBUTTON | WS_TABSTOP, 170, 7, 50, 14, L"OK");
        dialog.Add(IDCANCEL, kButtonAtom, BS_PUSHBUTTON | WS_TABSTOP, 170, 26, 50, 14, L"Cancel");
        dialog.Add(kSetColorButton, kButtonAtom, BS_PUSHBUTTON | WS_TABSTOP, 114, 39, 44, 14, L"Set Color");
        dialog.Add(kAlphaEdit, kEditAtom, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 32, 40, 36, 12, L"");
        // The two plain labels share the id 0xFFFF because no code looks them up. The "Color"
        // label has its own id, as OnInit places the swatch on it.
        dialog.Add(0xFFFF, kStaticAtom, SS_LEFT, 7, 39, 19, 14, L"Alpha");
        dialog.Add(0xFFFF, kStaticAtom, SS_LEFT, 7, 7, 149, 27,
                   L"Choose an alpha value to set into all occurences of the selected color in the texture.  "
                   L"(0 = transparent, 255 = opaque)");
        dialog.Add(kColorLabel, kStaticAtom, SS_CENTER, 83, 39, 28, 14, L"Color");
        ended = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, AlphaDialogProc,
                                        reinterpret_cast<LPARAM>(&state));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The handlers worked on this same `state`, so the choice here holds the clamped alpha and the
    // picked colour.
    if (ended == IDOK)
        ApplyAlphaToColor(context, texture, state.choice);
    return 0;
}

} // namespace kinovane
