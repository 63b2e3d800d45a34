/*
 * Implements the embedding behaviour that windowed controls share, around one child window and one
 * extent in HIMETRIC. DoVerb asks the site, creates the window and remembers the in-place site;
 * InPlaceDeactivate undoes this, and Close goes through it. While a window exists its client area
 * gives the size, otherwise the extent does. Window painting, the view object and the data
 * object's pictures all end in the control's DrawContent. Property changes pass through a request,
 * the data sinks, a notification and a repaint, while the load and save methods carry the extent.
 */
#include "WindowedControl.h"

#include "com/TypeInfo.h"
#include "GdiObjects.h"
#include "StreamHelpers.h"

#include <mutex>

namespace kinovane {

namespace {

constexpr wchar_t kControlClass[] = L"KinovaneWindowedControl";

// Finds the module from this function's own address, so the window class belongs to the binary
// that holds the code, whether that is a DLL or an executable. The reference count is left alone,
// so the handle needs no FreeLibrary.
HINSTANCE ThisModule() noexcept
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// HIMETRIC units (0.01 mm) and pixels of the screen.
LONG PixelsToHimetric(LONG pixels, int pixelsPerInch) noexcept
{
    // MulDiv rounds to the nearest unit and keeps a 64-bit intermediate product. At 96 pixels per
    // inch, 48 pixels become 1270 units, and HimetricToPixels turns 1270 back into 48.
    return MulDiv(pixels, 2540, pixelsPerInch);
}
LONG HimetricToPixels(LONG himetric, int pixelsPerInch) noexcept
{
    return MulDiv(himetric, pixelsPerInch, 2540);
}
int ScreenDpi(int index) noexcept
{
    const CWindowDc screen(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen.Dc(), index) : 96;
    // The result is a divisor in PixelsToHimetric, so it must stay positive even when the screen
    // gives no usable value.
    return dpi > 0 ? dpi : 96;
}

} // namespace

// The derived control is already destroyed here, so virtual calls no longer reach its overrides. A
// control that must handle its window's last messages has to call DestroyControlWindow in its own
// destructor.
CWindowedControlCore::~CWindowedControlCore()
{
    DestroyControlWindow();
}

HRESULT CWindowedControlCore::CreateControlWindow(HWND parent, const RECT& rect) noexcept
{
    if (window_)
        return S_OK;
    // One window class serves every control and is registered once; the instance is told apart by
    // the `this` pointer passed to CreateWindowExW.
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &WindowRouting<CWindowedControlCore>::Procedure;
        wc.hInstance = ThisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kControlClass;
        RegisterClassExW(&wc);
    });
    // The handle is not stored here: window_ gets its value through AttachWindow, which is private
    // and open to WindowRouting as a friend. OnWindowCreated runs after CreateWindowExW has
    // returned, thus after the creation messages.
    HWND made = CreateWindowExW(exStyle_, kControlClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                ThisModule(), this);
    if (!made)
        return HRESULT_FROM_WIN32(GetLastError());
    OnWindowCreated();
    return S_OK;
}

void CWindowedControlCore::DestroyControlWindow() noexcept
{
    // The container may have destroyed its window, and this child with it, hence the IsWindow
    // test. The member is cleared only after DestroyWindow because OnMessage still uses it for
    // messages sent during the destruction.
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    window_ = nullptr;
}

RECT CWindowedControlCore::Bounds() const noexcept
{
    RECT r{};
    if (window_) {
        GetClientRect(window_, &r);
        return r;
    }
    // With the default extent of 2540 by 2540 and a screen of 96 pixels per inch this gives 96 by
    // 96 pixels.
    r.right = HimetricToPixels(extent_.cx, ScreenDpi(LOGPIXELSX));
    r.bottom = HimetricToPixels(extent_.cy, ScreenDpi(LOGPIXELSY));
    return r;
}

void CWindowedControlCore::SetDirty(bool dirty) noexcept
{
    // The flag is stored before the sinks are called, so a sink that asks the control finds it
    // already dirty.
    dirty_ = dirty;
    if (dirty)
        dataSinks_.SendChange(OwnDataObject());
}

bool CWindowedControlCore::RequestPropertyEdit(DISPID id) noexcept
{
    try {
        return RequestEdit(propertyPoint_, id);
    } catch (...) {
        // An exception counts as a refusal, so PutProperty returns S_FALSE and leaves the value as
        // it was.
        return false;
    }
}

void CWindowedControlCore::PropertyChanged(DISPID id) noexcept
{
    // The new value is already stored by now, so a failing notification cannot undo it. The
    // exception is dropped because letting it leave a noexcept method would end the process.
    try {
        NotifyChanged(propertyPoint_, id);
    } catch (...) {
    }
}

void CWindowedControlCore::Repaint() noexcept
{
    // Without a window the control cannot invalidate anything itself; the container's view sink is
    // told instead, with -1 for the whole content.
    if (window_)
        InvalidateRect(window_, nullptr, FALSE);
    else if (viewSink_)
        viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

LRESULT CWindowedControlCore::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // Reports the background as erased, which avoids flicker but obliges DrawContent to cover
        // the entire rectangle.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        // A sender may pass its own device context in wParam. BeginPaint and EndPaint are then
        // both skipped, as they must come as a pair.
        HDC given = reinterpret_cast<HDC>(wParam);
        HDC dc = given ? given : BeginPaint(window_, &paint);
        RECT client{};
        GetClientRect(window_, &client);
        DrawContent(dc, client);
        if (!given)
            EndPaint(window_, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT client{};
        GetClientRect(window_, &client);
        DrawContent(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

HRESULT CWindowedControlCore::SetClientSite(IOleClientSite* site) noexcept
{
    site_ = ComPtr<IOleClientSite>(site);
    return S_OK;
}

HRESULT CWindowedControlCore::GetClientSite(IOleClientSite** site) noexcept
{
    if (!site)
        return E_POINTER;
    *site = site_.CopyOut();
    return S_OK;
}

HRESULT CWindowedControlCore::Close(DWORD) noexcept
{
    // The window goes first, so the sinks hear of the close when the control is already inactive.
    InPlaceDeactivate();
    if (adviseHolder_)
        adviseHolder_->SendOnClose();
    return S_OK;
}

HRESULT CWindowedControlCore::DoVerb(LONG verb, HWND parent, LPCRECT rect) noexcept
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
    // A window hidden by OLEIVERB_HIDE still exists, so it is only shown again: the site gets no
    // second activation call, and the rectangle is not applied.
    if (window_) {
        ShowWindow(window_, SW_SHOW);
        return S_OK;
    }
    ComPtr<IOleInPlaceSite> inPlace;
    if (site_)
        site_.As(&inPlace);
    RECT position{};
    if (rect)
        position = *rect;
    if (inPlace) {
        // Compared with S_OK because a site refuses with S_FALSE, which SUCCEEDED would take for
        // consent.
        if (inPlace->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        inPlace->OnInPlaceActivate();
        HWND siteWindow = nullptr;
        if (SUCCEEDED(inPlace->GetWindow(&siteWindow)) && siteWindow)
            parent = siteWindow;
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> document;
        RECT clip{};
        OLEINPLACEFRAMEINFO frameInfo{sizeof(frameInfo)};
        if (SUCCEEDED(inPlace->GetWindowContext(frame.put(), document.put(), &position, &clip, &frameInfo)) &&
            frameInfo.haccel)
            DestroyAcceleratorTable(frameInfo.haccel); // made for the call; the control keeps no accelerators
        // The caller's rectangle, when it gives one, places the window.
        if (rect)
            position = *rect;
    }
    if (!parent)
        return E_INVALIDARG;
    const HRESULT hr = CreateControlWindow(parent, position);
    if (FAILED(hr)) {
        // The site was already told of the activation, so a failed window creation is balanced
        // here.
        if (inPlace)
            inPlace->OnInPlaceDeactivate();
        return hr;
    }
    // Kept only once the window exists; InPlaceDeactivate notifies this site. It stays null when
    // the client site offers no IOleInPlaceSite.
    inPlaceSite_ = std::move(inPlace);
    return S_OK;
}

HRESULT CWindowedControlCore::GetUserClassID(CLSID* clsid) noexcept
{
    return GetClassID(clsid);
}

HRESULT CWindowedControlCore::SetExtent(DWORD aspect, SIZEL* size) noexcept
{
    if (!size)
        return E_POINTER;
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    // Sets the flag directly rather than through SetDirty, so a new extent does not notify the
    // data sinks.
    if (size->cx != extent_.cx || size->cy != extent_.cy)
        dirty_ = true;
    extent_ = *size;
    return S_OK;
}

HRESULT CWindowedControlCore::GetExtent(DWORD aspect, SIZEL* size) noexcept
{
    if (!size)
        return E_POINTER;
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    *size = extent_;
    return S_OK;
}

HRESULT CWindowedControlCore::Advise(IAdviseSink* sink, DWORD* cookie) noexcept
{
    // The holder is made on the first Advise. Until then the other methods take a null holder to
    // mean that there are no connections.
    if (!adviseHolder_) {
        if (HRESULT hr = CreateOleAdviseHolder(adviseHolder_.put()); FAILED(hr))
            return hr;
    }
    return adviseHolder_->Advise(sink, cookie);
}

HRESULT CWindowedControlCore::Unadvise(DWORD cookie) noexcept
{
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

HRESULT CWindowedControlCore::EnumAdvise(IEnumSTATDATA** advise) noexcept
{
    if (!advise)
        return E_POINTER;
    *advise = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(advise) : E_FAIL;
}

HRESULT CWindowedControlCore::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}

HRESULT CWindowedControlCore::InPlaceDeactivate() noexcept
{
    // Read before DestroyControlWindow clears the handle. A repeated call finds no window and does
    // not notify the site again.
    const bool wasActive = window_ != nullptr;
    DestroyControlWindow();
    if (wasActive && inPlaceSite_)
        inPlaceSite_->OnInPlaceDeactivate();
    inPlaceSite_ = nullptr;
    return S_OK;
}

HRESULT CWindowedControlCore::SetObjectRects(LPCRECT position, LPCRECT) noexcept
{
    if (!position)
        return E_POINTER;
    if (window_)
        MoveWindow(window_, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    // At 96 pixels per inch a rectangle of 192 by 96 pixels gives an extent of 5080 by 2540.
    const SIZEL size{PixelsToHimetric(position->right - position->left, ScreenDpi(LOGPIXELSX)),
                     PixelsToHimetric(position->bottom - position->top, ScreenDpi(LOGPIXELSY))};
    extent_ = size;
    return S_OK;
}

HRESULT CWindowedControlCore::Draw(DWORD aspect, HDC dc, LPCRECTL bounds) noexcept
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!dc)
        return E_INVALIDARG;
    RECT r = Bounds();
    if (bounds)
        r = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    // DrawContent may throw, and an exception must not cross the COM boundary or leave this
    // noexcept method.
    try {
        DrawContent(dc, r);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CWindowedControlCore::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) noexcept
{
    viewAspects_ = aspects;
    viewFlags_ = flags;
    viewSink_ = ComPtr<IAdviseSink>(sink);
    return S_OK;
}

HRESULT CWindowedControlCore::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) noexcept
{
    // Each out pointer is optional, so a caller may ask for just one of the three.
    if (aspects)
        *aspects = viewAspects_;
    if (flags)
        *flags = viewFlags_;
    if (sink)
        *sink = viewSink_.CopyOut();
    return S_OK;
}

HRESULT CWindowedControlCore::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT CWindowedControlCore::ClassInfo(ITypeInfo** info) noexcept
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    return GetLibraryTypeInfo(clsid_, info);
}

HRESULT CWindowedControlCore::LoadExtent(IStream* stream) noexcept
{
    if (HRESULT hr = ReadStreamVersion(stream); FAILED(hr))
        return hr;
    // Read into a local so that a short stream leaves extent_ untouched. The layout must match
    // SaveExtent: 4 bytes of version and 8 of size, the 12 bytes that GetSizeMax reports.
    SIZEL size{};
    if (HRESULT hr = ReadExact(stream, &size, sizeof(size)); FAILED(hr))
        return hr;
    extent_ = size;
    dirty_ = false;
    return S_OK;
}

HRESULT CWindowedControlCore::DefaultSource(DWORD kind, GUID* guid) noexcept
{
    if (!guid)
        return E_POINTER;
    *guid = GUID_NULL;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || defaultSource_ == IID_NULL)
        return E_INVALIDARG;
    *guid = defaultSource_;
    return S_OK;
}

HRESULT CWindowedControlCore::GetData(FORMATETC* format, STGMEDIUM* medium) noexcept
{
    const RECT bounds = Bounds();
    const SIZE pixels{bounds.right - bounds.left, bounds.bottom - bounds.top};
    SIZEL extent = extent_;
    // SetExtent can change extent_ without resizing the window, so a live window's size is
    // converted afresh to keep the picture's pixels and extent in agreement.
    if (window_)
        extent = {PixelsToHimetric(pixels.cx, ScreenDpi(LOGPIXELSX)),
                  PixelsToHimetric(pixels.cy, ScreenDpi(LOGPIXELSY))};
    return RenderControlPicture(
        format, pixels, extent, [this](HDC dc, const RECT& r) { DrawContent(dc, r); }, medium);
}

HRESULT CWindowedControlCore::DAdvise(IDataObject* self, FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                      DWORD* cookie) noexcept
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink || !format)
        return E_INVALIDARG;
    return dataSinks_.Advise(self, format, flags, sink, cookie);
}

HRESULT CWindowedControlCore::DUnadvise(DWORD cookie) noexcept
{
    return dataSinks_.Unadvise(cookie);
}

HRESULT CWindowedControlCore::EnumDAdvise(IEnumSTATDATA** advise) noexcept
{
    return dataSinks_.Enum(advise);
}

HRESULT CWindowedControlCore::QuickActivate(QACONTAINER* container, QACONTROL* control, IOleObject* object,
                                            IViewObject* view) noexcept
{
    // Stays null when the control names no default source; QuickActivateControl then skips the
    // event sink.
    ComPtr<IConnectionPoint> events;
    if (defaultSource_ != IID_NULL)
        points_.Find(defaultSource_, events.put());
    return QuickActivateControl(container, control, object, view, events.Get(), propertyPoint_, 0);
}

HRESULT CWindowedControlCore::SaveExtent(IStream* stream, BOOL clearDirty) noexcept
{
    if (HRESULT hr = WriteStreamVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteExact(stream, &extent_, sizeof(extent_)); FAILED(hr))
        return hr;
    // Reached only after both writes succeeded, so a failed save leaves the control dirty.
    if (clearDirty)
        dirty_ = false;
    return S_OK;
}

HRESULT CWindowedControlCore::LoadExtentFromBag(IPropertyBag* bag) noexcept
{
    if (!bag)
        return E_POINTER;
    SIZEL size = extent_;
    for (auto [name, field] : {std::pair{L"_cx", &size.cx}, std::pair{L"_cy", &size.cy}}) {
        VARIANT value;
        VariantInit(&value);
        // Presetting the type asks the bag for a long. A bag that answers with text such as "2540"
        // is still accepted, since VariantChangeType converts it, and VariantClear then releases
        // whatever remains.
        V_VT(&value) = VT_I4;
        if (SUCCEEDED(bag->Read(name, &value, nullptr)) && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)))
            *field = V_I4(&value);
        VariantClear(&value);
    }
    extent_ = size;
    dirty_ = false;
    return S_OK;
}

HRESULT CWindowedControlCore::SaveExtentToBag(IPropertyBag* bag, BOOL clearDirty) noexcept
{
    if (!bag)
        return E_POINTER;
    for (auto [name, field] : {std::pair{L"_cx", extent_.cx}, std::pair{L"_cy", extent_.cy}}) {
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = field;
        // Returning here skips the clearing of dirty_, so a half-written bag does not count as
        // saved. The variant holds a plain long and needs no VariantClear.
        if (HRESULT hr = bag->Write(name, &value); FAILED(hr))
            return hr;
    }
    if (clearDirty)
        dirty_ = false;
    return S_OK;
}

} // namespace kinovane
