/*
 * Holds a font together with the sink that watches it, and supplies the window and line colours of
 * an owner-drawn list. Replacing the font also moves the sink to the new one, so the watched font
 * and the held font stay the same. The destructor detaches the sink from its owner before giving
 * up its reference.
 */
#include "EditorList.h"

#include "DefaultFont.h"
#include "Module.h"
#include "com/HeldReference.h"

namespace kinovane::properties {

CEditorFont::CEditorFont(IPropertyChangeOwner* owner) noexcept
{
    CreateDefaultFont(false, font_.put());
    sink_ = CPropertyNotifySink::Create(owner, -1);
    if (sink_)
        sink_->Connect(font_.Get());
}

CEditorFont::~CEditorFont()
{
    if (sink_) {
        sink_->DetachOwner();
        sink_->Disconnect();
        ReleaseReference(sink_);
    }
}

HRESULT CEditorFont::CopyOut(IFontDisp** font) const noexcept
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    // QueryInterface gives the caller a reference of its own to release.
    return font_ ? font_->QueryInterface(__uuidof(IFontDisp), reinterpret_cast<void**>(font)) : S_OK;
}

void CEditorFont::Replace(IFontDisp* font) noexcept
{
    font_ = ComPtr<IFontDisp>(font);
    if (sink_)
        sink_->Connect(font);
}

bool CEditorFont::Describe(HFONT& handle, LONG& height) const noexcept
{
    handle = FontHandleOf(font_.Get());
    height = 0;
    if (!handle)
        return false;
    LOGFONTW logFont{};
    // A negative lfHeight is a character height and a positive one a cell height, so callers have
    // to handle both signs.
    if (GetObjectW(handle, sizeof logFont, &logFont))
        height = logFont.lfHeight;
    return true;
}

HWND CreateEditorList(HWND parent, DWORD extra, HFONT font) noexcept
{
    RECT client{};
    GetClientRect(parent, &client);
    // The parent receives WM_MEASUREITEM while this call runs, before the caller has the handle,
    // so the item height must already be set.
    HWND list = CreateWindowExW(0, L"LISTBOX", L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                                    LBS_NOINTEGRALHEIGHT | extra,
                                0, 0, client.right, client.bottom, parent, nullptr, ModuleInstance(), nullptr);
    if (list && font)
        SendMessageW(list, WM_SETFONT, WPARAM(font), TRUE);
    return list;
}

LineColors LineColorsFor(UINT state, HWND list, bool focusAware) noexcept
{
    if (!(state & ODS_SELECTED))
        return {COLOR_WINDOWTEXT, COLOR_WINDOW};
    if (focusAware && GetFocus() != list)
        return {COLOR_BTNTEXT, COLOR_BTNFACE};
    return {COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT};
}

} // namespace kinovane::properties
