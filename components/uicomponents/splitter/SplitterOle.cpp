// The splitter as an embeddable control: its window's messages, drawing
// into a given device context, keyboard translation for the panes, its
// property stream and the named values of its edge styles.
#include "FocusWatch.h"
#include "LayoutStream.h"
#include "Pane.h"
#include "PaneArray.h"
#include "SplitterControl.h"

#include <olectl.h>

namespace kinovane {
namespace {

// Asks a window whether it translates a keyboard message (lParam: the MSG).
constexpr UINT kForwardMessage = 0x037F;

} // namespace

LRESULT CSplitterControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowMessage(Window(), message, wParam, lParam);
}

void CSplitterControl::DrawContent(HDC hdc, const RECT& bounds)
{
    RECT client{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
    if (Window())
        GetClientRect(Window(), &client);
    const int saved = SaveDC(hdc);
    OffsetViewportOrgEx(hdc, bounds.left, bounds.top, nullptr);
    IntersectClipRect(hdc, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top);
    Paint(hdc, client);
    RestoreDC(hdc, saved);
}

PropertyChoices CSplitterControl::ChoicesFor(DISPID id) noexcept
{
    switch (id) {
    case 3: // SizerAppearance
    case 5: // Appearance
    case 201: // DefaultPaneAppearance
    case 202: // DefaultHeaderAppearance
        return kEdgeStyleChoices;
    default:
        return {};
    }
}

STDMETHODIMP CSplitterControl::TranslateAccelerator(LPMSG message) noexcept
{
    if (!message || message->message < WM_KEYDOWN || message->message > WM_KEYLAST)
        return S_FALSE;
    ComPtr<IQdPane> focus;
    GetFocusPane(focus.put());
    if (CSplitterNode* node = CSplitterNode::From(focus.Get())) {
        auto* pane = static_cast<CPane*>(node);
        ComPtr<IDispatch> control;
        pane->get_Control(control.put());
        ComPtr<IOleInPlaceActiveObject> active;
        if (control && SUCCEEDED(control.As(&active))) {
            if (active->TranslateAccelerator(message) == S_OK)
                return S_OK;
        } else if (IsWindow(pane->Window())) {
            if (SendMessageW(pane->Window(), kForwardMessage, 0, reinterpret_cast<LPARAM>(message)) == 1)
                return S_OK;
        }
    }
    ComPtr<IOleClientSite> clientSite;
    GetClientSite(clientSite.put());
    ComPtr<IOleControlSite> controlSite;
    if (!clientSite || FAILED(clientSite.As(&controlSite)))
        return S_FALSE;
    DWORD modifiers = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        modifiers |= 1;
    if (GetKeyState(VK_CONTROL) < 0)
        modifiers |= 2;
    if (GetKeyState(VK_MENU) < 0)
        modifiers |= 4;
    return controlSite->TranslateAccelerator(message, modifiers);
}

// ------------------------------------------------------------ persistence

STDMETHODIMP CSplitterControl::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    size->QuadPart = 4096;
    return S_OK;
}

STDMETHODIMP CSplitterControl::Save(LPSTREAM stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    return ComBoundary([&]() -> HRESULT {
        std::vector<BYTE> bytes;
        auto put = [&](const void* data, size_t size) {
            const auto* from = static_cast<const BYTE*>(data);
            bytes.insert(bytes.end(), from, from + size);
        };
        const ULONG version = kLayoutVersion;
        put(&version, 4);
        put(&backColor_, 4);
        put(&sizerWidth_, 2);
        put(&appearance_, 2);
        put(&sizerAppearance_, 2);
        put(&defaultTabPosition_, 2);
        put(&defaultTabStyle_, 2);
        put(&defaultTabHeight_, 4);
        put(&defaultTabActiveTextColor_, 4);
        put(&defaultTabInactiveTextColor_, 4);
        put(&defaultTabInactiveBackColor_, 4);
        put(&defaultHeaderSize_, 4);
        put(&defaultPaneAppearance_, 2);
        put(&defaultHeaderAppearance_, 2);
        put(&defaultHeaderTextColor_, 4);
        put(&defaultHeaderBackColor_, 4);
        HRESULT result = AppendObjectRecord(bytes, tabFont_.Get());
        if (SUCCEEDED(result))
            result = AppendObjectRecord(bytes, headerFont_.Get());
        if (FAILED(result))
            return result;
        result = WriteAll(stream, bytes);
        if (SUCCEEDED(result) && clearDirty)
            SetDirty(false);
        return result;
    });
}

STDMETHODIMP CSplitterControl::Load(LPSTREAM stream) noexcept
{
    if (!stream)
        return E_POINTER;
    return ComBoundary([&]() -> HRESULT {
        // The fixed part first, all of it, before anything is taken.
        BYTE fixed[58];
        ULONG read = 0;
        HRESULT result = stream->Read(fixed, sizeof(fixed), &read);
        if (FAILED(result))
            return result;
        if (read != sizeof(fixed))
            return E_FAIL;
        const BYTE* at = fixed + 4; // the version is not checked
        auto take = [&](auto& field) {
            memcpy(&field, at, sizeof(field));
            at += sizeof(field);
        };
        OLE_COLOR backColor;
        take(backColor);
        take(sizerWidth_);
        take(appearance_);
        take(sizerAppearance_);
        take(defaultTabPosition_);
        take(defaultTabStyle_);
        take(defaultTabHeight_);
        take(defaultTabActiveTextColor_);
        take(defaultTabInactiveTextColor_);
        take(defaultTabInactiveBackColor_);
        take(defaultHeaderSize_);
        take(defaultPaneAppearance_);
        take(defaultHeaderAppearance_);
        take(defaultHeaderTextColor_);
        take(defaultHeaderBackColor_);
        backColor_ = backColor;
        StepBackColor();
        for (ComPtr<IFont>* font : {&tabFont_, &headerFont_}) {
            VARTYPE type = 0;
            if (FAILED(stream->Read(&type, 2, &read)) || read != 2)
                return E_FAIL;
            if (type != VT_DISPATCH)
                continue;
            CLSID clsid{};
            if (FAILED(stream->Read(&clsid, sizeof(clsid), &read)) || read != sizeof(clsid))
                return E_FAIL;
            if (clsid == CLSID_NULL)
                continue;
            if (clsid != CLSID_StdFont)
                return E_FAIL; // only the standard font class is made from a stream
            FONTDESC description{
                sizeof(FONTDESC), const_cast<LPOLESTR>(L"Tahoma"), {{80000, 0}}, 400, 1, FALSE, FALSE, FALSE};
            ComPtr<IPersistStream> persist;
            if (FAILED(OleCreateFontIndirect(&description, IID_IPersistStream, persist.put_void())) ||
                FAILED(persist->Load(stream)))
                return E_FAIL;
            DWORD& cookie = font == &tabFont_ ? tabFontCookie_ : headerFontCookie_;
            DisconnectPropertySink(font->Get(), cookie);
            persist.As(font);
            cookie = ConnectPropertySink(font->Get(), fontSink_.Get());
        }
        return S_OK;
    });
}

} // namespace kinovane
