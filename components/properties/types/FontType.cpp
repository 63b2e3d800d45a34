/*
 * Shows a font object in a value cell as a sample set in that font, followed by its text, and
 * edits it with the Windows font dialog. Keys and double clicks reach EditValue with button 0,
 * which gets no further than core_; button 1 goes on to the dialog when core_ does not return
 * S_OK. The dialog's answer goes into the font object the property already holds, or into a new
 * one that is then put into the property, and either way the change is reported at the end.
 */
#include "FontDialogHook.h"
#include "GdiObjects.h"
#include "ItemPicture.h"
#include "KindTypes.h"
#include "Prompters.h"
#include "TypeActions.h"
#include "com/BestEffort.h"

#include <commdlg.h>

namespace kinovane::properties {

namespace {

constexpr wchar_t kFontSample[] = L"AaBbCc";

// The font a property without one is edited from.
HRESULT MakeStartFont(IFont** out) noexcept
{
    // FONTDESC takes a non-const string pointer, so the name sits in a writable array.
    wchar_t face[] = L"MS Sans Serif";
    FONTDESC description{sizeof(FONTDESC), face, CY{}, FW_NORMAL, DEFAULT_CHARSET, FALSE, FALSE, FALSE};
    // CY counts ten-thousandths, so this is 12 points.
    description.cySize.int64 = 12 * 10000;
    return OleCreateFontIndirect(&description, __uuidof(IFont), reinterpret_cast<void**>(out));
}

} // namespace

STDMETHODIMP CFontType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    const HDC dc = reinterpret_cast<HDC>(handle);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    if (V_VT(value) != VT_DISPATCH) {
        DrawCellText(dc, L"(none)", *rect, rect->left);
        SetBkMode(dc, oldMode);
        return S_OK;
    }
    LONG left = rect->left;
    ComPtr<IFont> font, clone;
    HFONT handleOfClone = nullptr;
    if (V_DISPATCH(value) && SUCCEEDED(V_DISPATCH(value)->QueryInterface(__uuidof(IFont), font.put_void())) &&
        SUCCEEDED(font->Clone(clone.put())) && clone && SUCCEEDED(clone->get_hFont(&handleOfClone)) && handleOfClone) {
        // The handle belongs to the clone, so the clone must outlive this selection.
        const CSelectObject sampleFont(dc, handleOfClone);
        // DT_CALCRECT overwrites its rectangle, hence the copy. With left at 10 and a sample 40
        // wide, the text starts at 54.
        RECT measured = *rect;
        DrawTextW(dc, kFontSample, 6, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        RECT sample = *rect;
        DrawTextW(dc, kFontSample, 6, &sample, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        left += measured.right - measured.left + 4;
    }
    CBstr text;
    GetTextValue(property, value, text.put());
    DrawCellText(dc, text.Get(), *rect, left);
    SetBkMode(dc, oldMode);
    return S_OK;
}

STDMETHODIMP CFontType::OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR, IQdProperty* property,
                                        LONG, RECT* rect) noexcept
{
    if (message == WM_KEYDOWN && wParam == VK_DELETE) {
        PutNullObject(property);
        return S_OK;
    }
    if ((message == WM_KEYDOWN && wParam == VK_F4) || message == WM_LBUTTONDBLCLK)
        return EditValue(hwnd, property, 0, 0, rect);
    return S_FALSE;
}

STDMETHODIMP CFontType::EditValue(LONG_PTR hwnd, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept
{
    if (core_.EditValue(property, button, delta, rect) == S_OK)
        return S_OK;
    if (button != 1)
        return E_FAIL;
    const CVariant value = ValueOf(property);
    const bool existing = V_VT(&value.Get()) == VT_DISPATCH;
    ComPtr<IFont> font;
    if (existing) {
        if (!V_DISPATCH(&value.Get()) ||
            FAILED(V_DISPATCH(&value.Get())->QueryInterface(__uuidof(IFont), font.put_void())))
            return E_FAIL;
    } else if (FAILED(MakeStartFont(font.put())) || !font) {
        return E_FAIL;
    }
    HFONT gdiFont = nullptr;
    LOGFONTW logFont{};
    if (FAILED(font->get_hFont(&gdiFont)) || !gdiFont || !GetObjectW(gdiFont, sizeof logFont, &logFont))
        return E_FAIL;
    CHOOSEFONTW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = reinterpret_cast<HWND>(hwnd);
    choose.lpLogFont = &logFont;
    // CF_EFFECTS brings strikeout and underline but also a colour choice, which IFont cannot hold;
    // hence the hook.
    choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_NOSCRIPTSEL | CF_ENABLEHOOK;
    choose.lpfnHook = FontDialogHideColorHook;
    // A dialog that gives no font leaves the property as it was and still counts as handled.
    if (!PromptFont(&choose))
        return S_OK;
    CY size{};
    // The dialog counts tenths of a point: 120 becomes 120000, which is 12 points in CY.
    size.int64 = LONGLONG(choose.iPointSize) * 1000;
    BestEffort(font->put_Size(size));
    BestEffort(font->put_Italic(logFont.lfItalic ? TRUE : FALSE));
    CBstr face(SysAllocString(logFont.lfFaceName));
    BestEffort(font->put_Name(face.Get()));
    BestEffort(font->put_Strikethrough(logFont.lfStrikeOut ? TRUE : FALSE));
    BestEffort(font->put_Underline(logFont.lfUnderline ? TRUE : FALSE));
    BestEffort(font->put_Weight(SHORT(logFont.lfWeight)));
    if (!existing) {
        ComPtr<IDispatch> dispatch;
        BestEffort(font->QueryInterface(__uuidof(IDispatch), dispatch.put_void()));
        VARIANT made;
        // The variant only borrows the pointer that `dispatch` releases, so it must not be
        // cleared.
        V_VT(&made) = VT_DISPATCH;
        V_DISPATCH(&made) = dispatch.Get();
        PutValue(property, made);
    }
    ReportPropertyChanged(core_.Browser(), property);
    return S_OK;
}

} // namespace kinovane::properties
