// The splitter as an embeddable control: in-place activation in its
// container's window, drawing into a given device context, its property
// stream, connection points and class information.
#include "com/EnumSnapshot.h"
#include "FocusWatch.h"
#include "LayoutStream.h"
#include "Pane.h"
#include "PaneArray.h"
#include "SplitterControl.h"
#include "com/TypeInfo.h"
#include "../Module.h"

#include <olectl.h>

namespace kinovane {
namespace {

constexpr wchar_t kSplitterWindowClass[] = L"QdSplitterWindow";
// Asks a window whether it translates a keyboard message (lParam: the MSG).
constexpr UINT kForwardMessage = 0x037F;

LRESULT CALLBACK SplitterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* splitter = reinterpret_cast<CSplitterControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!splitter)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return splitter->WindowMessage(window, message, wParam, lParam);
}

ATOM RegisterSplitterClass() noexcept
{
    static ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = SplitterWindowProc;
        windowClass.hInstance = ModuleInstance();
        windowClass.hCursor = nullptr; // set per position
        windowClass.lpszClassName = kSplitterWindowClass;
        return RegisterClassW(&windowClass);
    }();
    return atom;
}

} // namespace

bool CSplitterControl::CreateWindowIn(HWND parent, const RECT& position) noexcept
{
    if (window_)
        return true;
    RegisterSplitterClass();
    HWND window =
        CreateWindowExW(0, kSplitterWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        position.left, position.top, position.right - position.left, position.bottom - position.top,
                        parent, nullptr, ModuleInstance(), this);
    return window != nullptr;
}

void CSplitterControl::DestroyOwnWindow() noexcept
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    window_ = nullptr;
}

// ---------------------------------------------------------- IOleObject

STDMETHODIMP CSplitterControl::SetClientSite(IOleClientSite* site) noexcept
{
    clientSite_ = ComPtr<IOleClientSite>(site);
    return S_OK;
}

STDMETHODIMP CSplitterControl::GetClientSite(IOleClientSite** site) noexcept
{
    if (!site)
        return E_POINTER;
    *site = clientSite_.CopyOut();
    return S_OK;
}

STDMETHODIMP CSplitterControl::SetHostNames(LPCOLESTR, LPCOLESTR) noexcept
{
    return S_OK;
}

STDMETHODIMP CSplitterControl::Close(DWORD) noexcept
{
    InPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP CSplitterControl::SetMoniker(DWORD, IMoniker*) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) noexcept
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::InitFromData(IDataObject*, BOOL, DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::GetClipboardData(DWORD, IDataObject** data) noexcept
{
    if (data)
        *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                      LPCRECT position) noexcept
{
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        break;
    case OLEIVERB_HIDE:
        if (window_)
            ShowWindow(window_, SW_HIDE);
        return S_OK;
    default:
        return OLEOBJ_S_INVALIDVERB;
    }
    if (window_) {
        ShowWindow(window_, SW_SHOW);
        return S_OK;
    }
    IOleClientSite* activeSite = site ? site : clientSite_.Get();
    if (!activeSite)
        return E_UNEXPECTED;
    ComPtr<IOleInPlaceSite> inPlace;
    if (FAILED(activeSite->QueryInterface(IID_IOleInPlaceSite, inPlace.put_void())))
        return E_NOINTERFACE;
    if (inPlace->CanInPlaceActivate() != S_OK)
        return E_FAIL;
    HRESULT result = inPlace->OnInPlaceActivate();
    if (FAILED(result))
        return result;
    HWND container = parent;
    if (!container && FAILED(inPlace->GetWindow(&container)))
        return E_FAIL;
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> document;
    RECT place{};
    RECT clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof(info);
    if (SUCCEEDED(inPlace->GetWindowContext(frame.put(), document.put(), &place, &clip, &info)) && info.haccel)
        DestroyAcceleratorTable(info.haccel); // made for the call; the control keeps no accelerators
    if (position)
        place = *position;
    if (!CreateWindowIn(container, place)) {
        inPlace->OnInPlaceDeactivate();
        return E_FAIL;
    }
    inPlaceSite_ = inPlace;
    return S_OK;
}

STDMETHODIMP CSplitterControl::EnumVerbs(IEnumOLEVERB** verbs) noexcept
{
    if (verbs)
        *verbs = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::Update() noexcept
{
    return S_OK;
}
STDMETHODIMP CSplitterControl::IsUpToDate() noexcept
{
    return S_OK;
}

STDMETHODIMP CSplitterControl::GetUserClassID(CLSID* clsid) noexcept
{
    return GetClassID(clsid);
}

STDMETHODIMP CSplitterControl::GetUserType(DWORD, LPOLESTR* type) noexcept
{
    if (type)
        *type = nullptr;
    return OLE_S_USEREG;
}

STDMETHODIMP CSplitterControl::SetExtent(DWORD aspect, SIZEL* size) noexcept
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!size)
        return E_POINTER;
    extent_ = *size;
    return S_OK;
}

STDMETHODIMP CSplitterControl::GetExtent(DWORD aspect, SIZEL* size) noexcept
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!size)
        return E_POINTER;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP CSplitterControl::Advise(IAdviseSink*, DWORD* connection) noexcept
{
    if (connection)
        *connection = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::Unadvise(DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::EnumAdvise(IEnumSTATDATA** advise) noexcept
{
    if (advise)
        *advise = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::GetMiscStatus(DWORD, DWORD* status) noexcept
{
    if (!status)
        return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
              OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
}

STDMETHODIMP CSplitterControl::SetColorScheme(LOGPALETTE*) noexcept
{
    return E_NOTIMPL;
}

// ------------------------------------------------------ in-place object

STDMETHODIMP CSplitterControl::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP CSplitterControl::ContextSensitiveHelp(BOOL) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::InPlaceDeactivate() noexcept
{
    if (!window_)
        return S_OK;
    DestroyOwnWindow();
    if (ComPtr<IOleInPlaceSite> site = std::move(inPlaceSite_))
        site->OnInPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP CSplitterControl::UIDeactivate() noexcept
{
    return S_OK;
}

STDMETHODIMP CSplitterControl::SetObjectRects(LPCRECT position, LPCRECT) noexcept
{
    if (!position)
        return E_POINTER;
    if (window_)
        MoveWindow(window_, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    return S_OK;
}

STDMETHODIMP CSplitterControl::ReactivateAndUndo() noexcept
{
    return E_NOTIMPL;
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
    ComPtr<IOleControlSite> controlSite;
    if (!clientSite_ || FAILED(clientSite_.As(&controlSite)))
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

STDMETHODIMP CSplitterControl::OnFrameWindowActivate(BOOL) noexcept
{
    return S_OK;
}
STDMETHODIMP CSplitterControl::OnDocWindowActivate(BOOL) noexcept
{
    return S_OK;
}
STDMETHODIMP CSplitterControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) noexcept
{
    return S_OK;
}
STDMETHODIMP CSplitterControl::EnableModeless(BOOL) noexcept
{
    return S_OK;
}

// ---------------------------------------------------------- view object

STDMETHODIMP CSplitterControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdc, LPCRECTL bounds, LPCRECTL,
                                    BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) noexcept
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!hdc)
        return E_INVALIDARG;
    RECT client{};
    if (window_)
        GetClientRect(window_, &client);
    else if (bounds)
        client = RECT{0, 0, bounds->right - bounds->left, bounds->bottom - bounds->top};
    const int saved = SaveDC(hdc);
    if (bounds) {
        OffsetViewportOrgEx(hdc, bounds->left, bounds->top, nullptr);
        IntersectClipRect(hdc, 0, 0, bounds->right - bounds->left, bounds->bottom - bounds->top);
    }
    Paint(hdc, client);
    RestoreDC(hdc, saved);
    return S_OK;
}

STDMETHODIMP CSplitterControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) noexcept
{
    if (colors)
        *colors = nullptr;
    return S_FALSE;
}

STDMETHODIMP CSplitterControl::Freeze(DWORD, LONG, void*, DWORD* freeze) noexcept
{
    if (freeze)
        *freeze = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::Unfreeze(DWORD) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CSplitterControl::SetAdvise(DWORD, DWORD, IAdviseSink* sink) noexcept
{
    viewSink_ = ComPtr<IAdviseSink>(sink);
    return S_OK;
}

STDMETHODIMP CSplitterControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) noexcept
{
    if (aspects)
        *aspects = DVASPECT_CONTENT;
    if (flags)
        *flags = 0;
    if (sink)
        *sink = viewSink_.CopyOut();
    return S_OK;
}

STDMETHODIMP CSplitterControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) noexcept
{
    return GetExtent(aspect, size);
}

// ------------------------------------------------------------ persistence

STDMETHODIMP CSplitterControl::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_QdSplitter;
    return S_OK;
}

STDMETHODIMP CSplitterControl::IsDirty() noexcept
{
    return dirty_ ? S_OK : S_FALSE;
}

STDMETHODIMP CSplitterControl::InitNew() noexcept
{
    return S_OK;
}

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
            dirty_ = false;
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

// ----------------------------------------------------- connection points

STDMETHODIMP CSplitterControl::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    if (!points)
        return E_POINTER;
    IConnectionPoint* all[] = {eventPoint_.Get(), propertyPoint_.Get()};
    return CEnumSnapshot<IEnumConnectionPoints, IConnectionPoint*>::Create(all, 2, static_cast<IQdSplitter*>(this),
                                                                           points);
}

STDMETHODIMP CSplitterControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    for (CSinkConnectionPoint* candidate : {eventPoint_.Get(), propertyPoint_.Get()}) {
        if (candidate && candidate->Iid() == iid) {
            *point = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

// ------------------------------------------------------ class information

STDMETHODIMP CSplitterControl::GetClassInfo(ITypeInfo** info) noexcept
{
    if (!info)
        return E_POINTER;
    return GetLibraryTypeInfo(CLSID_QdSplitter, info);
}

STDMETHODIMP CSplitterControl::GetGUID(DWORD kind, GUID* guid) noexcept
{
    if (!guid)
        return E_POINTER;
    *guid = GUID_NULL;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
        return E_INVALIDARG;
    *guid = IID_IQdSplitterEvents;
    return S_OK;
}

} // namespace kinovane
