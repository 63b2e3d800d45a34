/*
 * Draws and edits cells whose value is a picture object or a file path. Draw paints a picture
 * first, if there is one, and then the text from GetTextValue, moved right to make room. Keys and
 * double clicks go from OnWindowMessage to EditValue, which offers the edit to the core's event
 * sinks before it thinks of a file dialog. The chosen path goes back to the property as an object
 * or as plain text. For file cells a provider class can add a preview to the dialog, and four
 * string settings pass through the stream.
 */
#include "ExtractBitmap.h"
#include "ItemPicture.h"
#include "KindTypes.h"
#include "Module.h"
#include "OwnClasses.h"
#include "Prompters.h"
#include "Records.h"
#include "StreamWrite.h"
#include "TypeActions.h"
#include "com/BestEffort.h"
#include "com/TypeInfo.h"
#include "WindowRouting.h"

#include <commdlg.h>

#include <array>
#include <memory>
#include <string>

namespace kinovane::properties {

namespace {

constexpr DWORD kPathCharacters = 261;
constexpr int kPreviewTemplate = 205;
constexpr int kPreviewBox = 213;

// The text shown for a picture without a name, by its kind.
const wchar_t* PictureKindText(LONG kind) noexcept
{
    // A kind without a case of its own falls to "(none)", so callers need no null check. The
    // strings are literals and are not freed.
    switch (kind) {
    case PICTYPE_BITMAP:
        return L"(bitmap)";
    case PICTYPE_METAFILE:
        return L"(metafile)";
    case PICTYPE_ICON:
        return L"(icon)";
    case PICTYPE_ENHMETAFILE:
        return L"(enhanced metafile)";
    case kPictureUninitialized:
        return L"(uninitialized)";
    default:
        return L"(none)";
    }
}

// A dialog filter from "|"-separated pairs: every "|" a zero, two zeros at the end.
std::wstring DialogFilter(std::wstring_view text)
{
    // The file dialog reads zero-terminated strings in pairs and stops at an empty one: "A|*.a"
    // becomes A, zero, *.a, zero, zero. The caller keeps the string alive while the dialog uses
    // its c_str().
    std::wstring filter(text);
    for (wchar_t& c : filter)
        if (c == L'|')
            c = L'\0';
    filter.append(2, L'\0');
    return filter;
}

// A class named by a setting: only a CLSID string in braces is read; the
// class must be registered in-process and answer the interface.
template <class Interface>
ComPtr<Interface> CreateNamedClass(BSTR text) noexcept
{
    ComPtr<Interface> made;
    CLSID clsid{};
    // A ProgID fails the brace test and gives a null pointer even when it is registered. Malformed
    // text and a failed creation end the same way, so callers test the pointer and get no error
    // code.
    if (!text || text[0] != L'{' || FAILED(IIDFromString(text, &clsid)))
        return made;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface), made.put_void());
    return made;
}

// Whether a setting names a class, as a ProgID or a CLSID string.
bool NamesClass(BSTR text) noexcept
{
    CLSID clsid{};
    // IIDFromString takes the braced form; other text is looked up in the registry as a ProgID.
    // Nothing is created, so a well-formed CLSID counts even when no class is registered under it.
    return text && text[0] && (SUCCEEDED(IIDFromString(text, &clsid)) || SUCCEEDED(CLSIDFromProgID(text, &clsid)));
}

// The picture box of the preview template shows the provider's bitmap of
// the file selected in the dialog.
struct PreviewState {
    // Borrowed: CFileType::EditValue holds the reference until the dialog has closed.
    IQdExtractBitmap* provider = nullptr;
};

// Asks the provider for a bitmap of the selected file in the size of the preview box and shows it
// there. PreviewHook calls it when the dialog opens and when the selection changes.
void UpdatePreview(HWND hookDialog, IQdExtractBitmap* provider) noexcept
{
    HWND box = GetDlgItem(hookDialog, kPreviewBox);
    if (!provider || !box)
        return;
    wchar_t path[kPathCharacters] = L"";
    // An Explorer-style dialog gives the hook a child dialog, so the file dialog that answers
    // CDM_GETFILEPATH is its parent. If nothing is written, path stays the empty string it began
    // as.
    SendMessageW(GetParent(hookDialog), CDM_GETFILEPATH, kPathCharacters, LPARAM(path));
    path[kPathCharacters - 1] = L'\0';
    provider->SetFile(path);
    RECT client{};
    GetClientRect(box, &client);
    HBITMAP bitmap = nullptr;
    // After a failure the box is emptied, so it does not go on showing the file selected before.
    if (FAILED(provider->GetBitmap(box, client.right, client.bottom, &bitmap)))
        bitmap = nullptr;
    // STM_SETIMAGE returns the bitmap shown until now, and the static control does not free it;
    // without the delete below, selection changes would leak bitmaps. The comparison spares a
    // bitmap that the provider returned twice in a row, since it is on show again.
    const auto previous = HBITMAP(SendMessageW(box, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap)));
    if (previous && previous != bitmap)
        DeleteObject(previous);
}

UINT_PTR CALLBACK PreviewHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) noexcept
{
    switch (message) {
    case WM_INITDIALOG: {
        const auto* open = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        // Only WM_INITDIALOG carries the address of the PreviewState, in lCustData. Later messages
        // pass 0 and get the state by the dialog alone.
        auto* state = DialogObject<PreviewState>(dialog, message, open ? open->lCustData : 0);
        if (state)
            UpdatePreview(dialog, state->provider);
        break;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        auto* state = DialogObject<PreviewState>(dialog, message, 0);
        if (header && header->code == UINT(CDN_SELCHANGE) && state)
            UpdatePreview(dialog, state->provider);
        break;
    }
    case WM_DESTROY:
        // The last bitmap is taken out of the box before it is deleted, so the control is not left
        // with a dead handle.
        if (HWND box = GetDlgItem(dialog, kPreviewBox))
            if (const auto old = HBITMAP(SendMessageW(box, STM_SETIMAGE, IMAGE_BITMAP, 0)))
                DeleteObject(old);
        break;
    default:
        break;
    }
    // Zero lets the dialog go on with its own handling of the message.
    return 0;
}

void DrawTextAfter(HDC dc, BSTR text, const RECT& cell, LONG left) noexcept
{
    // Transparent mode leaves what is already painted in the cell visible behind the text. The old
    // mode is put back because the device context belongs to the caller.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawCellText(dc, text, cell, left);
    SetBkMode(dc, oldMode);
}

} // namespace

// ----- Picture -----

CPictureType::CPictureType() noexcept : CPropertyType<IQdPropertyTypePicture>(kPictureClass)
{
    core_.RemoveAllDropDowns();
    AddEditor(this, L"Preview", kPicturePreviewClsid, L"Picture", nullptr);
}

STDMETHODIMP CPictureType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    // A value that is not an object leaves the cell blank, without picture or text, and is no
    // error.
    if (V_VT(value) != VT_DISPATCH)
        return S_OK;
    const HDC dc = reinterpret_cast<HDC>(handle);
    RECT square{};
    const LONG kind = DrawItemPicture(dc, V_DISPATCH(value), *rect, &square);
    CBstr text;
    GetTextValue(property, value, text.put());
    // GetTextValue leaves the text null when the object gives no name; the kind then stands in for
    // it, for example "(icon)".
    if (!text.Get() || !SysStringLen(text.Get()))
        text = Text(PictureKindText(kind));
    // A kind above zero means that the square was filled, so the text starts 3 units after it:
    // with square.right at 20 it starts at 23. For other kinds it starts at the cell's left edge.
    DrawTextAfter(dc, text.Get(), *rect, kind > 0 ? square.right + 3 : rect->left);
    return S_OK;
}

STDMETHODIMP CPictureType::OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR,
                                           IQdProperty* property, LONG, RECT* rect) noexcept
{
    if (message == WM_KEYDOWN && wParam == VK_DELETE) {
        PutNullObject(property);
        return S_OK;
    }
    if ((message == WM_KEYDOWN && wParam == VK_F4) || message == WM_LBUTTONDBLCLK)
        return EditValue(hwnd, property, 0, 0, rect);
    return S_FALSE;
}

STDMETHODIMP CPictureType::EditValue(LONG_PTR hwnd, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept
{
    // S_OK means that a sink cancelled the request and so took over the edit; the file dialog must
    // not open on top of that.
    if (core_.EditValue(property, button, delta, rect) == S_OK)
        return S_OK;
    // Only button 1 goes on to the dialog. F4 and a double click arrive with button 0, so they
    // reach the event sinks and otherwise end in E_FAIL.
    if (button != 1)
        return E_FAIL;
    std::array<wchar_t, kPathCharacters> path{};
    const CVariant value = ValueOf(property);
    ComPtr<IQdPicture> current;
    // The dialog starts at the file of the current picture. lstrcpynW cuts a longer path to 260
    // characters and a zero; without a picture object the path stays empty.
    if (V_VT(&value.Get()) == VT_DISPATCH && V_DISPATCH(&value.Get()) &&
        SUCCEEDED(V_DISPATCH(&value.Get())->QueryInterface(__uuidof(IQdPicture), current.put_void()))) {
        CBstr currentPath;
        BestEffort(current->get_Path(currentPath.put()));
        if (currentPath.Get())
            lstrcpynW(path.data(), currentPath.Get(), int(path.size()));
    }
    // The dialog needs two zeros at the end: the one written last and the one the compiler adds to
    // the literal.
    static constexpr wchar_t kFilter[] =
        L"All Graphic Files\0*.bmp;*.jpg;*.ico;*.cur;*.wmf;*.emf\0Bitmap Files (*.bmp, *.dib)\0*.bmp;*.dib\0"
        L"JPG Files (*.jpg, *.jpeg)\0*.jpg;*.jpeg\0Icon Files (*.ico, *.cur)\0*.ico;*.cur\0"
        L"Metafiles (*.wmf, *.emf)\0*.wmf;*.emf\0All Files (*.*)\0*.*\0";
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = reinterpret_cast<HWND>(hwnd);
    open.lpstrFilter = kFilter;
    open.nFilterIndex = 1;
    open.lpstrFile = path.data();
    open.nMaxFile = DWORD(path.size());
    open.Flags = OFN_EXPLORER;
    // Leaving the dialog without a choice counts as a finished edit, and the property keeps its
    // value.
    if (!PromptOpenFile(&open))
        return S_OK;
    path.back() = L'\0';
    ComPtr<IQdPicture> picture;
    CreateOwnObject(CLSID_QdPicture, __uuidof(IQdPicture), picture.put_void());
    HRESULT loaded = S_OK;
    if (picture) {
        CBstr chosen(SysAllocString(path.data()));
        loaded = picture->put_Path(chosen.Get());
    }
    if (FAILED(loaded)) {
        // The cell stays empty rather than holding a picture that shows nothing.
        PutNullObject(property);
        const std::wstring message = L"The picture file \"" + std::wstring(path.data()) + L"\" could not be loaded.";
        // The message goes into the thread's error object, where automation callers look after a
        // failed call. If a step here fails, they still get the HRESULT in loaded.
        ComPtr<ICreateErrorInfo> create;
        if (SUCCEEDED(CreateErrorInfo(create.put()))) {
            create->SetDescription(const_cast<wchar_t*>(message.c_str()));
            create->SetGUID(__uuidof(IQdPropertyType));
            ComPtr<IErrorInfo> info;
            if (SUCCEEDED(create.As(&info)))
                SetErrorInfo(0, info.Get());
        }
        return loaded;
    }
    // A plain VARIANT that borrows the reference held by picture. Clearing it as well would
    // release the object twice.
    VARIANT made;
    V_VT(&made) = VT_DISPATCH;
    V_DISPATCH(&made) = picture.Get();
    PutValue(property, made);
    return S_OK;
}

// ----- File -----

STDMETHODIMP CFileType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    const HDC dc = reinterpret_cast<HDC>(handle);
    LONG left = rect->left;
    // An object value can supply an image through its Picture property. A plain path, or an object
    // without that property, just leaves the text at the left edge.
    if (V_VT(value) == VT_DISPATCH && V_DISPATCH(value)) {
        CVariant picture;
        if (SUCCEEDED(GetPropertyByDispatch(V_DISPATCH(value), L"Picture", picture.put())) &&
            (V_VT(&picture.Get()) == VT_DISPATCH || V_VT(&picture.Get()) == VT_UNKNOWN)) {
            RECT square{};
            // V_UNKNOWN serves both types: the union keeps one pointer, and IDispatch derives from
            // IUnknown.
            if (DrawItemPicture(dc, V_UNKNOWN(&picture.Get()), *rect, &square) > 0)
                left = square.right + 3;
        }
    }
    CBstr text;
    GetTextValue(property, value, text.put());
    DrawTextAfter(dc, text.Get(), *rect, left);
    return S_OK;
}

STDMETHODIMP CFileType::OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR, IQdProperty* property,
                                        LONG, RECT* rect) noexcept
{
    if (message == WM_KEYDOWN && wParam == VK_DELETE) {
        // With the edit box bit set, Delete is left alone here, so that the key does not wipe the
        // whole value of a row edited as text.
        LONG gui = 0;
        core_.GetGuiType(&gui);
        if (gui & kGuiEditBox)
            return S_FALSE;
        // With a class named, the property is emptied with a null object, otherwise with a null
        // BSTR, which automation reads as an empty string.
        if (NamesClass(dataClsid_.Get())) {
            PutNullObject(property);
        } else {
            VARIANT empty;
            V_VT(&empty) = VT_BSTR;
            V_BSTR(&empty) = nullptr;
            PutValue(property, empty);
        }
        return S_FALSE;
    }
    if ((message == WM_KEYDOWN && wParam == VK_F4) || message == WM_LBUTTONDBLCLK)
        return EditValue(hwnd, property, 0, 0, rect);
    return S_FALSE;
}

STDMETHODIMP CFileType::EditValue(LONG_PTR hwnd, IQdProperty* property, LONG button, LONG delta, RECT* rect) noexcept
{
    if (core_.EditValue(property, button, delta, rect) == S_OK)
        return S_OK;
    if (button != 1)
        return E_FAIL;
    return ComBoundary([&]() -> HRESULT {
        std::array<wchar_t, kPathCharacters> path{};
        const CVariant value = ValueOf(property);
        // The dialog starts at the present path: the value itself, or the text that the object
        // holds under dataProperty_. Other values open it without a name.
        if (V_VT(&value.Get()) == VT_BSTR && V_BSTR(&value.Get())) {
            lstrcpynW(path.data(), V_BSTR(&value.Get()), int(path.size()));
        } else if (V_VT(&value.Get()) == VT_DISPATCH && V_DISPATCH(&value.Get()) && dataProperty_.Get()) {
            CVariant held;
            if (SUCCEEDED(GetPropertyByDispatch(V_DISPATCH(&value.Get()), dataProperty_.Get(), held.put())) &&
                V_VT(&held.Get()) == VT_BSTR && V_BSTR(&held.Get()))
                lstrcpynW(path.data(), V_BSTR(&held.Get()), int(path.size()));
        }
        PreviewState preview;
        // Declared outside the branches because the hook uses the provider through preview until
        // the dialog closes.
        ComPtr<IQdExtractBitmap> provider = CreateNamedClass<IQdExtractBitmap>(previewClsid_.Get());
        std::wstring filter;
        // The provider's filter goes before filter_; with neither, the dialog lists all files.
        if (provider) {
            CBstr listed;
            provider->GetFilter(listed.put());
            filter = DialogFilter(TextOf(listed.Get()));
            preview.provider = provider.Get();
        } else if (filter_.Get() && SysStringLen(filter_.Get())) {
            filter = DialogFilter(TextOf(filter_.Get()));
        } else {
            filter = DialogFilter(L"All Files (*.*)|*.*");
        }
        OPENFILENAMEW open{};
        open.lStructSize = sizeof open;
        open.hwndOwner = reinterpret_cast<HWND>(hwnd);
        open.lpstrFilter = filter.c_str();
        // The dialog counts its filters from 1.
        open.nFilterIndex = DWORD(selectedFilter_);
        open.lpstrFile = path.data();
        open.nMaxFile = DWORD(path.size());
        // A dialog with a hook or template can be resized only when OFN_ENABLESIZING is given.
        open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
        if (provider) {
            open.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
            open.hInstance = ModuleInstance();
            open.lpTemplateName = MAKEINTRESOURCEW(kPreviewTemplate);
            open.lpfnHook = PreviewHook;
            // The hook reads preview through this address, so the local must stay in scope until
            // PromptOpenFile returns.
            open.lCustData = LPARAM(&preview);
        }
        if (!PromptOpenFile(&open))
            return S_OK;
        path.back() = L'\0';
        CBstr chosen(SysAllocString(path.data()));
        VARIANT made;
        // If the named class can be created, the value becomes a new object that receives the path
        // in dataProperty_. If not, the path string itself is the value.
        if (ComPtr<IDispatch> holder = CreateNamedClass<IDispatch>(dataClsid_.Get())) {
            if (dataProperty_.Get() && SysStringLen(dataProperty_.Get())) {
                VARIANT text;
                V_VT(&text) = VT_BSTR;
                V_BSTR(&text) = chosen.Get();
                PutPropertyByDispatch(holder.Get(), dataProperty_.Get(), text);
            }
            V_VT(&made) = VT_DISPATCH;
            V_DISPATCH(&made) = holder.Get();
            PutValue(property, made);
            return S_OK;
        }
        // The string stays owned by chosen, so made is not cleared.
        V_VT(&made) = VT_BSTR;
        V_BSTR(&made) = chosen.Get();
        PutValue(property, made);
        return S_OK;
    });
}

// Shared by string settings. The change is reported after the assignment, so a listener that reads
// the setting back finds the new text; a failed assignment reports nothing.
HRESULT CFileType::PutText(CBstr& held, BSTR text, DISPID id) noexcept
{
    if (HRESULT hr = AssignBstr(held, text); FAILED(hr))
        return hr;
    core_.Changed(id);
    return S_OK;
}

STDMETHODIMP CFileType::get_SelectedFilter(LONG* index) noexcept
{
    *index = selectedFilter_;
    return S_OK;
}

STDMETHODIMP CFileType::put_SelectedFilter(LONG index) noexcept
{
    selectedFilter_ = index;
    return S_OK;
}

HRESULT CFileType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    // std::function needs a target that can be copied, and sharing the array gives it one even if
    // CBstr can only be moved. The strings wait here, outside the object, until the whole load has
    // succeeded.
    auto texts = std::make_shared<std::array<CBstr, 4>>();
    for (CBstr& text : *texts)
        if (HRESULT hr = ReadStringRecord(text.put(), stream); FAILED(hr))
            return hr;
    // The strings are moved out, so apply is good for one call, and the type must still exist
    // then.
    apply = [this, texts] {
        filter_ = std::move((*texts)[0]);
        dataClsid_ = std::move((*texts)[1]);
        dataProperty_ = std::move((*texts)[2]);
        previewClsid_ = std::move((*texts)[3]);
    };
    return S_OK;
}

HRESULT CFileType::SaveExtra(IStream* stream)
{
    // LoadExtra assigns the strings by position, so this order is the stream format. The selected
    // filter index is not part of it and keeps its value over a load.
    for (BSTR text : {filter_.Get(), dataClsid_.Get(), dataProperty_.Get(), previewClsid_.Get()})
        if (HRESULT hr = WriteStringRecord(text, stream); FAILED(hr))
            return hr;
    return S_OK;
}

} // namespace kinovane::properties
