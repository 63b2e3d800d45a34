/*
 * Draws, edits and stores three kinds of property value: an object reference, a class id picked in
 * a dialog, and a push button that writes -1 when it is triggered. New values go back to the
 * property through PutValue, PutShort and PutNullObject. The class dialog works on one ClassChoice
 * owned by EditValue: the category goes in, the list items point into its records, and the chosen
 * text comes out. Stored strings are read aside first and moved into place when the apply function
 * runs.
 */
#include "ItemPicture.h"
#include "KindTypes.h"
#include "Module.h"
#include "PushButtonPainter.h"
#include "Records.h"
#include "RegistryKey.h"
#include "StreamWrite.h"
#include "TypeActions.h"
#include "WindowRouting.h"

#include <comcat.h>
#include <uxtheme.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kinovane::properties {

namespace {

constexpr int kClsidDialog = 172;
constexpr int kClassList = 215;
constexpr int kServerPath = 202;
constexpr UINT kInvokePushed = 0x4010;

// The old background mode is put back because the device context belongs to the caller.
// Transparent mode keeps what is already painted under the text, such as the button face, visible.
void DrawText(HDC dc, const wchar_t* text, const RECT& cell, LONG left, UINT flags = 0) noexcept
{
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawCellText(dc, text, cell, left, flags);
    SetBkMode(dc, oldMode);
}

// Nothing changes until `apply` runs, so a failed read leaves `target` and `apply` as they were. A
// shared_ptr holds the text because std::function needs a copyable callable. `target` is captured
// by reference, so the type object must still exist when `apply` is called.
HRESULT ReadOneString(IStream* stream, std::function<void()>& apply, CBstr& target)
{
    auto text = std::make_shared<CBstr>();
    if (HRESULT hr = ReadStringRecord(text->put(), stream); FAILED(hr))
        return hr;
    apply = [&target, text] { target = std::move(*text); };
    return S_OK;
}

// ----- the "Select a CLSID" dialog -----

struct ClassRecord {
    wchar_t clsid[64] = L"";
    wchar_t path[260] = L"";
};

// Once the list box is filled, `records` must not be resized, because the list items hold pointers
// to its elements. `chosen` stays empty unless the dialog ends with IDOK.
struct ClassChoice {
    CLSID category{};
    std::vector<ClassRecord> records;
    std::wstring chosen;
};

// A registry text of at most `size` characters, always terminated.
void ReadDefaultValue(HKEY key, const wchar_t* subkey, wchar_t* text, DWORD characters) noexcept
{
    text[0] = L'\0';
    CRegistryKey opened;
    if (subkey && !opened.Open(key, subkey, KEY_READ))
        return;
    // One character is kept back for the terminator: of 260 characters at most 259 are copied, and
    // copy() returns the index where the zero goes.
    try {
        // A longer text is none, as the system answers for a short buffer.
        const auto value = ReadWideText(subkey ? opened.Handle() : key, nullptr, (characters - 1) * sizeof(wchar_t));
        if (value)
            text[value->copy(text, characters - 1)] = L'\0';
    } catch (const std::bad_alloc&) {
    }
}

void FillClassList(HWND dialog, ClassChoice& choice) noexcept
{
    // Switched off before the first early return, so that a dialog without classes cannot be
    // confirmed; a selection switches it on again.
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    ComPtr<ICatInformation> categories;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(ICatInformation), categories.put_void())))
        return;
    std::vector<CLSID> classes;
    ComPtr<IEnumCLSID> found;
    CATID wanted[] = {choice.category};
    if (FAILED(categories->EnumClassesOfCategories(1, wanted, ULONG(-1), nullptr, found.put())) || !found)
        return;
    try {
        CLSID clsid{};
        while (found->Next(1, &clsid, nullptr) == S_OK)
            classes.push_back(clsid);
        // Sized once, before any address is taken: later growth would move the records and leave
        // the list items with dangling pointers.
        choice.records.resize(classes.size());
    } catch (const std::bad_alloc&) {
        return;
    }
    HWND list = GetDlgItem(dialog, kClassList);
    for (std::size_t i = 0; i < classes.size(); ++i) {
        ClassRecord& record = choice.records[i];
        StringFromGUID2(classes[i], record.clsid, 64);
        const std::wstring key = L"CLSID\\" + std::wstring(record.clsid);
        CRegistryKey classKey;
        // A class whose key cannot be opened keeps its blank record but gets no list item, so `i`
        // still matches both vectors.
        if (!classKey.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ))
            continue;
        ReadDefaultValue(classKey.Handle(), L"InprocServer32", record.path, 260);
        wchar_t name[256] = L"";
        ReadDefaultValue(classKey.Handle(), nullptr, name, 256);
        // The item data goes to the returned position, not to `i`, since skipped classes or a
        // sorted list box make the two differ. A negative result is an error.
        const LRESULT item = SendMessageW(list, LB_ADDSTRING, 0, LPARAM(name));
        if (item >= 0)
            SendMessageW(list, LB_SETITEMDATA, WPARAM(item), LPARAM(&record));
    }
}

ClassRecord* SelectedRecord(HWND dialog) noexcept
{
    HWND list = GetDlgItem(dialog, kClassList);
    const LRESULT item = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (item < 0)
        return nullptr;
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, WPARAM(item), 0);
    return data == LB_ERR ? nullptr : reinterpret_cast<ClassRecord*>(data);
}

INT_PTR CALLBACK ClassDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* choice = DialogObject<ClassChoice>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG: {
        const UiVisualStyles& styles = SystemVisualStyles();
        if (styles.EnableThemeDialogTexture)
            styles.EnableThemeDialogTexture(dialog, ETDT_ENABLETAB);
        FillClassList(dialog, *choice);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == kClassList && code == LBN_SELCHANGE) {
            if (ClassRecord* record = SelectedRecord(dialog)) {
                SetDlgItemTextW(dialog, kServerPath, record->path);
                EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
            }
            return TRUE;
        }
        // A double-click counts as OK. The selection is read again here, and without one the
        // dialog stays open.
        if (id == IDOK || (id == kClassList && code == LBN_DBLCLK)) {
            ClassRecord* record = SelectedRecord(dialog);
            if (!record || !choice)
                return TRUE;
            choice->chosen = record->clsid;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

// ----- ObjectRef -----

CObjectType::CObjectType() noexcept : CPropertyType<IQdPropertyTypeObject>(kObjectClass)
{
    emptyCaption_ = Text(L"(null)");
}

STDMETHODIMP CObjectType::get_EmptyCaption(BSTR* caption) noexcept
{
    return CopyBstrOut(emptyCaption_.Get(), caption);
}

STDMETHODIMP CObjectType::put_EmptyCaption(BSTR caption) noexcept
{
    if (HRESULT hr = AssignBstr(emptyCaption_, caption); FAILED(hr))
        return hr;
    core_.Changed(1);
    core_.RedrawList();
    return S_OK;
}

STDMETHODIMP CObjectType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    CBstr text;
    GetTextValue(property, value, text.put());
    // The fallbacks run in order: the value's text, the caption, then a literal for a caption that
    // is itself null. Text that is empty but not null is drawn as it is.
    const wchar_t* shown = text.Get() ? text.Get() : emptyCaption_.Get() ? emptyCaption_.Get() : L"(null)";
    DrawText(reinterpret_cast<HDC>(handle), shown, *rect, rect->left);
    return S_OK;
}

STDMETHODIMP CObjectType::OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR, IQdProperty* property,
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

HRESULT CObjectType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    return ReadOneString(stream, apply, emptyCaption_);
}

HRESULT CObjectType::SaveExtra(IStream* stream)
{
    return WriteStringRecord(emptyCaption_.Get(), stream);
}

// ----- CLSID -----

CClsidType::CClsidType() noexcept : CPropertyType<IQdPropertyTypeCLSID>(kClsidClass)
{
    category_ = Text(L"{40FC6ED4-2438-11CF-A3DB-080036F12502}");
}

STDMETHODIMP CClsidType::get_catID(BSTR* category) noexcept
{
    return CopyBstrOut(category_.Get(), category);
}

STDMETHODIMP CClsidType::put_catID(BSTR category) noexcept
{
    if (HRESULT hr = AssignBstr(category_, category); FAILED(hr))
        return hr;
    core_.Changed(1);
    return S_OK;
}

// The shared editing in `core_` goes first and ends the call when it answers S_OK. Otherwise
// button 1 alone opens the class dialog, and other buttons give E_FAIL.
STDMETHODIMP CClsidType::EditValue(LONG_PTR hwnd, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept
{
    if (core_.EditValue(property, button, delta, rect) == S_OK)
        return S_OK;
    if (button != 1)
        return E_FAIL;
    return ComBoundary([&]() -> HRESULT {
        ClassChoice choice;
        // Stays in force when the category text is null or empty.
        choice.category = CATID_Control;
        if (category_.Get() && SysStringLen(category_.Get()))
            CLSIDFromString(category_.Get(), &choice.category);
        if (DialogBoxParamW(ModuleInstance(), MAKEINTRESOURCEW(kClsidDialog), reinterpret_cast<HWND>(hwnd),
                            ClassDialogProc, LPARAM(&choice)) != IDOK)
            return S_OK;
        CBstr chosen(SysAllocString(choice.chosen.c_str()));
        VARIANT made;
        V_VT(&made) = VT_BSTR;
        // The variant only borrows the string that `chosen` owns, so it must not be cleared; that
        // would free the string twice.
        V_BSTR(&made) = chosen.Get();
        PutValue(property, made);
        return S_OK;
    });
}

HRESULT CClsidType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    return ReadOneString(stream, apply, category_);
}

HRESULT CClsidType::SaveExtra(IStream* stream)
{
    return WriteStringRecord(category_.Get(), stream);
}

// ----- Invoke -----

CInvokeType::CInvokeType() noexcept : CPropertyType<IQdPropertyTypeInvoke>(kInvokeClass)
{
    caption_ = Text(L"Invoke");
}

STDMETHODIMP CInvokeType::get_Caption(BSTR* caption) noexcept
{
    if (!caption)
        return E_POINTER;
    return CopyBstrOut(caption_.Get(), caption);
}

STDMETHODIMP CInvokeType::put_Caption(BSTR caption) noexcept
{
    return AssignBstr(caption_, caption);
}

STDMETHODIMP CInvokeType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT*, LONG, RECT* rect) noexcept
{
    if (!rect)
        return E_POINTER;
    const HDC dc = reinterpret_cast<HDC>(handle);
    const bool pushed = CCellButton(core_.Browser()).Pushed(property);
    PaintPushButton(dc, *rect, 0, pushed ? kInvokePushed : 0);
    // A copy is shifted by one pixel, so the caption moves with the pressed button while the
    // caller's rectangle stays as it was.
    RECT textCell = *rect;
    if (pushed)
        OffsetRect(&textCell, 1, 1);
    DrawText(dc, caption_.Get() ? caption_.Get() : L"", textCell, textCell.left, DT_CENTER);
    return S_OK;
}

// Space writes at once, but the mouse writes only when the button comes up inside the cell while
// the row holds the capture. With a cell from x 100 to 200, a press at 150 and a release at 250
// end the capture without a write.
STDMETHODIMP CInvokeType::OnWindowMessage(LONG_PTR, UINT message, UINT_PTR wParam, LONG_PTR lParam,
                                          IQdProperty* property, LONG, RECT* rect) noexcept
{
    // Without a rectangle the cell is empty and contains no point, so the mouse can neither press
    // nor trigger the button.
    const RECT cell = rect ? *rect : RECT{};
    const POINT point = PointOf(lParam);
    auto invoke = [&] { PutShort(property, -1); };
    // A new object for each message works because the capture and the pushed state live in the
    // browser's site.
    CCellButton button(core_.Browser());
    switch (message) {
    case WM_KEYDOWN:
        if (wParam != VK_SPACE)
            return S_FALSE;
        invoke();
        return S_OK;
    case WM_LBUTTONDOWN:
    // In a fast second click this message replaces the button-down one, so it has to press as
    // well.
    case WM_LBUTTONDBLCLK:
        if (PtInRect(&cell, point))
            button.Press(property);
        return S_FALSE;
    case WM_MOUSEMOVE:
        button.Track(property, point, cell);
        return S_FALSE;
    case WM_LBUTTONUP: {
        bool inside = false;
        if (button.Release(property, point, cell, inside) && inside) {
            invoke();
            return S_OK;
        }
        return S_FALSE;
    }
    default:
        return S_FALSE;
    }
}

} // namespace kinovane::properties
