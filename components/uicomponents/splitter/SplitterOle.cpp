// The splitter as an embeddable control: its window's messages, drawing
// into a given device context, keyboard translation for the panes, its
// property stream and the named values of its edge styles.
#include "FocusWatch.h"
#include "LayoutStream.h"
#include "Pane.h"
#include "PaneArray.h"
#include "SplitterControl.h"
#include "StreamRead.h"
#include "ByteWriter.h"
#include "StreamWrite.h"
#include "com/BestEffort.h"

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

// Paints at the origin of `bounds` without scaling. The layout size comes from the window's client
// area when there is a window, so bounds smaller than the window show a cut-off picture, not a
// shrunken one; without a window the size of `bounds` serves as the client area.
void CSplitterControl::DrawContent(HDC hdc, const RECT& bounds)
{
    RECT client{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
    if (Window())
        GetClientRect(Window(), &client);
    // The shift comes before the clip because the clip is given in the shifted coordinates: for
    // bounds 10,20,110,70 in a plain pixel context the origin moves by 10,20 and the clip is
    // 0,0,100,50. RestoreDC undoes both for the caller.
    const int saved = SaveDC(hdc);
    OffsetViewportOrgEx(hdc, bounds.left, bounds.top, nullptr);
    IntersectClipRect(hdc, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top);
    Paint(hdc, client);
    RestoreDC(hdc, saved);
}

PropertyChoices CSplitterControl::ChoicesFor(DISPID id) noexcept
{
    switch (id) {
    case 3:   // SizerAppearance
    case 5:   // Appearance
    case 201: // DefaultPaneAppearance
    case 202: // DefaultHeaderAppearance
        return kEdgeStyleChoices;
    default:
        return {};
    }
}

// Offers the key to the focus pane's control or window first, then to the host's control site.
// S_FALSE means that nobody took it.
STDMETHODIMP CSplitterControl::TranslateAccelerator(LPMSG message) noexcept
{
    // The range takes in key-up, character and system key messages as well as WM_KEYDOWN.
    if (!message || message->message < WM_KEYDOWN || message->message > WM_KEYLAST)
        return S_FALSE;
    ComPtr<IQdPane> focus;
    GetFocusPane(focus.put());
    if (CSplitterNode* node = CSplitterNode::From(focus.Get())) {
        // An unchecked downcast: it relies on a library node that came back as an IQdPane being a
        // CPane.
        auto* pane = static_cast<CPane*>(node);
        ComPtr<IDispatch> control;
        BestEffort(pane->get_Control(control.put()));
        ComPtr<IOleInPlaceActiveObject> active;
        // A control without IOleInPlaceActiveObject also ends up in the window branch below, as
        // does a pane with no control.
        if (control && SUCCEEDED(control.As(&active))) {
            if (active->TranslateAccelerator(message) == S_OK)
                return S_OK;
        } else if (IsWindow(pane->Window())) {
            // SendMessageW returns only once the window has answered, so the pointer to the
            // caller's message stays valid. Only the answer 1 counts as handled; anything else
            // goes on to the host.
            if (SendMessageW(pane->Window(), kForwardMessage, 0, reinterpret_cast<LPARAM>(message)) == 1)
                return S_OK;
        }
    }
    ComPtr<IOleClientSite> clientSite;
    GetClientSite(clientSite.put());
    ComPtr<IOleControlSite> controlSite;
    if (!clientSite || FAILED(clientSite.As(&controlSite)))
        return S_FALSE;
    // A bit mask: Ctrl+Shift gives 1 | 2 = 3. GetKeyState is negative while a key is down.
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
    // A constant, not measured from the fonts now set.
    size->QuadPart = 4096;
    return S_OK;
}

STDMETHODIMP CSplitterControl::Save(LPSTREAM stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    // Growing the vector can throw, and no exception may leave a noexcept method.
    return ComBoundary([&]() -> HRESULT {
        std::vector<BYTE> bytes;
        CByteWriter out(bytes);
        // Order and widths must match Load's reads. Up to the fonts this makes 50 bytes: seven
        // 16-bit fields (14) and nine 32-bit ones (36), the version included.
        out.U32(kLayoutVersion);
        out.U32(backColor_);
        out.I16(sizerWidth_);
        out.I16(appearance_);
        out.I16(sizerAppearance_);
        out.I16(defaultTabPosition_);
        out.I16(defaultTabStyle_);
        out.I32(defaultTabHeight_);
        out.U32(defaultTabActiveTextColor_);
        out.U32(defaultTabInactiveTextColor_);
        out.U32(defaultTabInactiveBackColor_);
        out.I32(defaultHeaderSize_);
        out.I16(defaultPaneAppearance_);
        out.I16(defaultHeaderAppearance_);
        out.U32(defaultHeaderTextColor_);
        out.U32(defaultHeaderBackColor_);
        // Records are built in memory, tab font first, so a font that fails to save leaves the
        // stream unwritten.
        HRESULT result = AppendObjectRecord(bytes, tabFont_.Get());
        if (SUCCEEDED(result))
            result = AppendObjectRecord(bytes, headerFont_.Get());
        if (FAILED(result))
            return result;
        // The dirty flag is cleared only after the whole write has succeeded.
        result = WriteExact(stream, bytes);
        if (SUCCEEDED(result) && clearDirty)
            SetDirty(false);
        return result;
    });
}

namespace {

// One font of the property stream, as AppendObjectRecord writes it: a UI2
// variant type, then for VT_DISPATCH the object's class and its own data.
// `font` stays empty when the record names no font.
HRESULT ReadFontRecord(IStream* stream, ComPtr<IFont>& font) noexcept
{
    VARTYPE type = 0;
    if (HRESULT result = ReadExact(stream, &type, sizeof(type)); FAILED(result))
        return result;
    // Nothing after the type is consumed here, so the next record must follow at once.
    if (type != VT_DISPATCH)
        return S_OK;
    CLSID clsid{};
    if (HRESULT result = ReadExact(stream, &clsid, sizeof(clsid)); FAILED(result))
        return result;
    if (clsid == CLSID_NULL)
        return S_OK;
    if (clsid != CLSID_StdFont)
        return E_FAIL; // only the standard font class is made from a stream
    // Only a starting description (80000 is 8 points in CY's ten-thousandths); the object's own
    // Load then replaces it with the stored font.
    FONTDESC description{sizeof(FONTDESC), const_cast<LPOLESTR>(L"Tahoma"), {{80000, 0}}, 400, 1, FALSE, FALSE, FALSE};
    ComPtr<IPersistStream> persist;
    HRESULT result = OleCreateFontIndirect(&description, IID_IPersistStream, persist.put_void());
    if (SUCCEEDED(result))
        result = persist->Load(stream);
    if (FAILED(result))
        return E_FAIL;
    return persist.As(&font);
}

} // namespace

STDMETHODIMP CSplitterControl::Load(LPSTREAM stream) noexcept
{
    if (!stream)
        return E_POINTER;
    return ComBoundary([&]() -> HRESULT {
        // Everything is read before anything is taken: a short or damaged
        // stream leaves the control as it was. The fixed part is exactly
        // what Save writes.
        BYTE fixed[50];
        HRESULT result = ReadExact(stream, fixed, sizeof(fixed));
        if (FAILED(result))
            return result;
        ComPtr<IFont> fonts[2];
        // Fonts wait in locals, so a failure in the second record also leaves the first font
        // unused.
        for (ComPtr<IFont>& font : fonts) {
            if (result = ReadFontRecord(stream, font); FAILED(result))
                return result;
        }

        CByteCursor in(fixed, sizeof(fixed));
        in.Skip(4); // the version is not checked
        // Copies as many bytes as the member's type holds, so changing a member's type shifts
        // every later field unless Save changes with it.
        auto take = [&](auto& field) { in.Bytes(&field, sizeof(field)); };
        take(backColor_);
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
        StepBackColor();
        ComPtr<IFont>* targets[2] = {&tabFont_, &headerFont_};
        for (int i = 0; i < 2; ++i) {
            // A record without a font keeps the current font and its sink.
            if (!fonts[i])
                continue;
            std::unique_ptr<CSinkAdvise>& advise = i == 0 ? tabFontAdvise_ : headerFontAdvise_;
            // The old font's sink goes before the font is replaced, and the new one is made from
            // the font now in place.
            advise.reset();
            *targets[i] = std::move(fonts[i]);
            advise = AdviseFontSink(targets[i]->Get());
        }
        return S_OK;
    });
}

} // namespace kinovane
