/*
 * Hosts one COM control in a parent window and answers the calls the control makes on its site.
 * CreateHostedControl finds the class, creates the control and hands it to ActivateControl, which
 * sites, initialises, sizes and activates it. During activation the control calls back into the
 * in-place methods, which record its in-place object and whether it is windowless. Drawing,
 * activation and resizing share rect_, the control's place in the parent in pixels. DetachControl
 * undoes the activation and also cleans up when it fails.
 */
#include "ControlHost.h"
#include "ClassString.h"
#include "CreateFromDll.h"
#include "GdiObjects.h"
#include "com/BestEffort.h"

#include <new>

namespace kinovane {
namespace {

// The ambient properties the host supplies. The windowless switch has no
// standard identifier; it gets one of the host's own.
constexpr DISPID kAmbientAllowWindowless = 1;

// HIMETRIC has 2,540 units to the inch: 100 pixels at 96 per inch give 2,646. MulDiv rounds to the
// nearest and keeps the product in 64 bits.
LONG PixelsToHimetric(LONG pixels, int perInch)
{
    return MulDiv(pixels, 2540, perInch);
}
// The way back: 2,646 units at 96 per inch give 100 pixels again.
LONG HimetricToPixels(LONG himetric, int perInch)
{
    return MulDiv(himetric, perInch, 2540);
}

// Pixels per inch of the screen, read anew by each object; 96 stays when there is no screen DC.
struct ScreenInches {
    int x = 96;
    int y = 96;
    ScreenInches()
    {
        if (const CWindowDc screenDc(nullptr); HDC screen = screenDc.Dc()) {
            x = GetDeviceCaps(screen, LOGPIXELSX);
            y = GetDeviceCaps(screen, LOGPIXELSY);
        }
    }
};

} // namespace

HRESULT CControlHost::CreateInstance(CControlHost** host) noexcept
{
    if (!host)
        return E_POINTER;
    *host = new (std::nothrow) CControlHost;
    return *host ? S_OK : E_OUTOFMEMORY;
}

// DetachControl clears comInitialised_, so OLE is left here just when that has not happened yet.
// SysFreeString accepts null.
CControlHost::~CControlHost()
{
    SysFreeString(classString_);
    if (comInitialised_)
        OleUninitialize();
}

// ------------------------------------------------------------- activation

HRESULT CControlHost::ActivateControl(IUnknown* control, bool initialised, IStream* stream) noexcept
{
    if (!control)
        return S_OK;
    // OleInitialize also succeeds with S_FALSE when the thread is already set up, and that too has
    // to be balanced. The flag keeps a second activation from adding another count.
    if (!comInitialised_ && SUCCEEDED(OleInitialize(nullptr)))
        comInitialised_ = true;
    control_ = ComPtr<IUnknown>(control);
    // Holds the host until this call returns, even if the control drops its own references on the
    // way. The cast names one base because the host has IUnknown through several interfaces.
    ComPtr<IUnknown> keep(static_cast<IDispatch*>(this));
    HRESULT result = S_OK;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, oleObject_.put_void()))) {
        oleObject_->GetMiscStatus(DVASPECT_CONTENT, &miscStatus_);
        // Some controls need their site while they load, to read ambient properties, and say so
        // with this flag. The others get it after their state is set, so SetClientSite(this) is
        // called in one of the two places.
        const bool siteFirst = (miscStatus_ & OLEMISC_SETCLIENTSITEFIRST) != 0;
        if (siteFirst)
            result = oleObject_->SetClientSite(this);
        if (SUCCEEDED(result) && !initialised) {
            // Without a stream the control starts from its defaults through InitNew. A control
            // that lacks IPersistStreamInit is activated as it is.
            ComPtr<IPersistStreamInit> persist;
            if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, persist.put_void())))
                result = stream ? persist->Load(stream) : persist->InitNew();
        }
        if (SUCCEEDED(result) && !siteFirst)
            result = oleObject_->SetClientSite(this);
        if (SUCCEEDED(result)) {
            // The richest interface is asked for first. IViewObjectEx derives from IViewObject2
            // and that from IViewObject, so one pointer can hold whichever is found.
            if (SUCCEEDED(control->QueryInterface(IID_IViewObjectEx, viewObject_.put_void())))
                viewLevel_ = 7;
            else if (SUCCEEDED(control->QueryInterface(IID_IViewObject2, viewObject_.put_void())))
                viewLevel_ = 3;
            else if (SUCCEEDED(control->QueryInterface(IID_IViewObject, viewObject_.put_void())))
                viewLevel_ = 1;
            oleObject_->SetHostNames(L"ContainedControl", nullptr);

            const ScreenInches inches;
            sizePixels_ = {rect_.right - rect_.left, rect_.bottom - rect_.top};
            sizeHimetric_ = {PixelsToHimetric(sizePixels_.cx, inches.x), PixelsToHimetric(sizePixels_.cy, inches.y)};
            // The size is a proposal: the control may round or refuse it. Reading the extent back
            // makes rect_ follow the control's answer, with the top left corner kept, before the
            // rectangle is passed to DoVerb.
            oleObject_->SetExtent(DVASPECT_CONTENT, &sizeHimetric_);
            if (SUCCEEDED(oleObject_->GetExtent(DVASPECT_CONTENT, &sizeHimetric_))) {
                sizePixels_ = {HimetricToPixels(sizeHimetric_.cx, inches.x),
                               HimetricToPixels(sizeHimetric_.cy, inches.y)};
                rect_.right = rect_.left + sizePixels_.cx;
                rect_.bottom = rect_.top + sizePixels_.cy;
            }
            // The control calls OnInPlaceActivate or OnInPlaceActivateEx, GetWindowContext and
            // others from inside this call, so the fields they read must already be set.
            result = oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, parent_, &rect_);
            // Other success codes skip the window look-up but still count as activated.
            // controlWindow_ may stay null, which is why its users test it with IsWindow.
            if (result == S_OK) {
                ComPtr<IOleWindow> window;
                if (SUCCEEDED(control->QueryInterface(IID_IOleWindow, window.put_void())))
                    window->GetWindow(&controlWindow_);
            }
        }
    }
    // A control without IOleObject also arrives here, with S_OK: it is not activated in place and
    // just gets the host as its site.
    if (SUCCEEDED(result)) {
        ComPtr<IObjectWithSite> withSite;
        if (SUCCEEDED(control->QueryInterface(IID_IObjectWithSite, withSite.put_void())))
            withSite->SetSite(static_cast<IDispatch*>(this));
        return S_OK;
    }
    DetachControl();
    return result;
}

// Each pointer is tested before use, so this works after an activation that stopped halfway, and a
// second call finds nothing left to release.
HRESULT CControlHost::DetachControl() noexcept
{
    if (viewObject_) {
        viewObject_->SetAdvise(DVASPECT_CONTENT, 2, nullptr);
        viewObject_ = nullptr;
    }
    if (oleObject_) {
        oleObject_->Close(OLECLOSE_SAVEIFDIRTY);
        oleObject_->SetClientSite(nullptr);
        oleObject_ = nullptr;
    }
    if (inPlaceObject_) {
        inPlaceObject_->InPlaceDeactivate();
        inPlaceObject_ = nullptr;
    }
    if (control_) {
        ComPtr<IObjectWithSite> withSite;
        if (SUCCEEDED(control_.As(&withSite)))
            withSite->SetSite(nullptr);
    }
    outer_ = nullptr;
    control_ = nullptr;
    ambientFont_ = nullptr;
    controlWindow_ = nullptr;
    // Comes after the references are dropped, since COM objects should not be released once OLE
    // has been left.
    if (comInitialised_) {
        OleUninitialize();
        comInitialised_ = false;
    }
    return S_OK;
}

HRESULT CreateHostedControl(CControlHost* host, HWND parent, IUnknown* outer, const wchar_t* classString, int x, int y,
                            int cx, int cy, IDispatch** dispatch, BOOL visible) noexcept
{
    // Cleared before the first check, so the caller sees null on every early return.
    if (dispatch)
        *dispatch = nullptr;
    if (!host || !classString || !IsWindow(parent))
        return E_INVALIDARG;
    ClassString parts;
    HRESULT result = SplitClassString(classString, parts);
    if (FAILED(result))
        return result;
    CLSID clsid{};
    result = ClassIdOf(parts.classPart, clsid);
    if (FAILED(result))
        return result;
    ComPtr<IClassFactory> factory;
    if (parts.local) {
        // Only ever a library of the program's folder, by its full path: a
        // class string never loads code from anywhere else.
        result = GetClassObjectBesideProgram(parts.library.c_str(), clsid, IID_IClassFactory, factory.put_void());
        // A missing library or entry point becomes a plain E_FAIL; other errors reach the caller
        // unchanged.
        if (result == HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
            return E_FAIL;
    } else {
        result = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void());
    }
    if (FAILED(result))
        return result;
    // Guards against a server that reports success but hands back no pointer; the same is done for
    // the control below.
    if (!factory)
        return E_UNEXPECTED;
    ComPtr<IUnknown> control;
    // The control is not aggregated, hence the null. The outer object is merely kept for
    // GetContainer.
    result = factory->CreateInstance(nullptr, IID_IUnknown, control.put_void());
    if (FAILED(result))
        return result;
    if (!control)
        return E_UNEXPECTED;

    // Set before activation, because the control's callbacks read these fields. Nothing in the
    // host has been changed up to here, so the failures above leave it as it was.
    host->parent_ = parent;
    host->outer_ = ComPtr<IUnknown>(outer);
    SysFreeString(host->classString_);
    host->classString_ = SysAllocString(parts.local ? parts.classPart.c_str() : classString);
    // Size becomes edges: x 10 and cx 100 give a right edge of 110.
    host->rect_ = {x, y, x + cx, y + cy};
    // A font that is already there is kept. The size is a CY, which counts ten-thousandths, so
    // 80000 means 8 points.
    if (!host->ambientFont_) {
        FONTDESC font{sizeof(FONTDESC), const_cast<LPOLESTR>(L"Tahoma"), {{80000, 0}}, 400, 1, FALSE, FALSE, FALSE};
        OleCreateFontIndirect(&font, IID_IFontDisp, host->ambientFont_.put_void());
    }
    // The control is new, so it is to be initialised, and with no stream that means InitNew.
    result = host->ActivateControl(control.Get(), false, nullptr);
    if (FAILED(result))
        return result;
    // Just for a control with a window of its own; visible has no effect on others. The clip
    // styles keep its painting off sibling and child windows.
    if (IsWindow(host->controlWindow_)) {
        SetWindowPos(host->controlWindow_, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(host->controlWindow_, visible ? SW_SHOWNORMAL : SW_HIDE);
        SetWindowLongPtrW(host->controlWindow_, GWL_STYLE,
                          GetWindowLongPtrW(host->controlWindow_, GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    }
    // A control without IDispatch is still hosted, and the call still succeeds.
    if (dispatch)
        BestEffort(control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch)));
    return S_OK;
}

void CControlHost::DrawControl() noexcept
{
    // Draws straight into the parent's DC without waiting for a paint message. A control that
    // offered no view interface is skipped.
    if (!viewObject_ || !IsWindow(parent_))
        return;
    if (const CWindowDc windowDc(parent_); HDC dc = windowDc.Dc()) {
        RECTL bounds{rect_.left, rect_.top, rect_.right, rect_.bottom};
        viewObject_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
    }
}

// ---------------------------------------------------- ambient properties

STDMETHODIMP CControlHost::GetTypeInfoCount(UINT* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CControlHost::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CControlHost::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // The first name is the member and any further ones are its parameters, which neither
        // property has. "Font" followed by "x" therefore yields the font's identifier,
        // DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
        if (i == 0 && names[0] && _wcsicmp(names[0], L"Font") == 0)
            ids[0] = DISPID_AMBIENT_FONT;
        else if (i == 0 && names[0] && _wcsicmp(names[0], L"AllowWindowlessActivation") == 0)
            ids[0] = kAmbientAllowWindowless;
        else
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

STDMETHODIMP CControlHost::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                  UINT*) noexcept
{
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (id == DISPID_AMBIENT_FONT && params && params->cArgs == 1) {
            VARIANT font;
            VariantInit(&font);
            // Accepts any value that converts to an object pointer. The converted copy holds its
            // own reference, which VariantClear gives up below; the old font stays unless the new
            // object is an IFontDisp.
            if (SUCCEEDED(VariantChangeType(&font, &params->rgvarg[0], 0, VT_DISPATCH)) && font.pdispVal) {
                ComPtr<IFontDisp> replacement;
                if (SUCCEEDED(font.pdispVal->QueryInterface(IID_IFontDisp, replacement.put_void())))
                    ambientFont_ = replacement;
            }
            VariantClear(&font);
        }
        return S_OK; // the other ambient properties are fixed
    }
    // What remains must be a property read; plain method calls are refused.
    if (!(flags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    if (!result)
        return E_POINTER;
    VariantInit(result);
    switch (id) {
    case kAmbientAllowWindowless:
        result->vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so TRUE would be the wrong value here.
        result->boolVal = VARIANT_TRUE;
        return S_OK;
    case DISPID_AMBIENT_FONT:
        result->vt = VT_DISPATCH;
        // The caller clears the VARIANT and so releases this pointer, which therefore needs a
        // reference of its own.
        result->pdispVal = ambientFont_.CopyOut();
        return S_OK;
    default:
        // Tells the control that the host has no such ambient property, so it can fall back on its
        // own default.
        return DISP_E_MEMBERNOTFOUND;
    }
}

// ------------------------------------------------------------ client site

STDMETHODIMP CControlHost::SaveObject() noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CControlHost::GetMoniker(DWORD, DWORD, IMoniker** moniker) noexcept
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CControlHost::GetContainer(IOleContainer** container) noexcept
{
    if (!container)
        return E_POINTER;
    *container = nullptr;
    if (!outer_)
        return E_FAIL;
    // The outer object may be the container itself. If not, the container is reached through a
    // client site: the outer object's own interface, or the site it was given.
    const HRESULT direct = outer_->QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(container));
    if (SUCCEEDED(direct))
        return direct;
    ComPtr<IOleClientSite> clientSite;
    if (FAILED(outer_->QueryInterface(IID_IOleClientSite, clientSite.put_void()))) {
        ComPtr<IOleObject> object;
        ComPtr<IObjectWithSite> withSite;
        // The second way is tried just when the outer object has no IOleObject, not when that
        // object has no site yet.
        if (SUCCEEDED(outer_->QueryInterface(IID_IOleObject, object.put_void())))
            object->GetClientSite(clientSite.put());
        else if (SUCCEEDED(outer_->QueryInterface(IID_IObjectWithSite, withSite.put_void())))
            withSite->GetSite(IID_IOleClientSite, clientSite.put_void());
    }
    // With no site to ask, the caller gets the error of the first query.
    if (!clientSite)
        return direct;
    return clientSite->GetContainer(container);
}

STDMETHODIMP CControlHost::ShowObject() noexcept
{
    if (!IsWindow(parent_))
        return E_FAIL;
    // DrawControl returns nothing, so the DC is tried here first to be able to report a failure.
    if (!CWindowDc(parent_))
        return E_FAIL;
    DrawControl();
    return S_OK;
}

STDMETHODIMP CControlHost::OnShowWindow(BOOL) noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CControlHost::RequestNewObjectLayout() noexcept
{
    if (!oleObject_)
        return S_OK;
    SIZEL extent{};
    // The control's current extent is confirmed back to it and becomes the new size, with the top
    // left corner kept: 2,540 by 1,270 units at 96 per inch give 96 by 48 pixels.
    const HRESULT result = oleObject_->GetExtent(DVASPECT_CONTENT, &extent);
    if (FAILED(result))
        return result;
    oleObject_->SetExtent(DVASPECT_CONTENT, &extent);
    const ScreenInches inches;
    rect_.right = rect_.left + HimetricToPixels(extent.cx, inches.x);
    rect_.bottom = rect_.top + HimetricToPixels(extent.cy, inches.y);
    return S_OK;
}

// -------------------------------------------------------- in-place site

STDMETHODIMP CControlHost::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = parent_;
    return S_OK;
}

STDMETHODIMP CControlHost::ContextSensitiveHelp(BOOL) noexcept
{
    return E_NOTIMPL;
}
STDMETHODIMP CControlHost::CanInPlaceActivate() noexcept
{
    return S_OK;
}

STDMETHODIMP CControlHost::OnInPlaceActivate() noexcept
{
    // Keeps the object running while it is active in place.
    if (oleObject_)
        OleLockRunning(oleObject_.Get(), TRUE, FALSE);
    // This older notification cannot announce windowless activation; OnInPlaceActivateEx can.
    windowless_ = false;
    if (control_)
        BestEffort(control_->QueryInterface(IID_IOleInPlaceObject, inPlaceObject_.put_void()));
    return S_OK;
}

STDMETHODIMP CControlHost::OnUIActivate() noexcept
{
    return S_OK;
}

STDMETHODIMP CControlHost::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                            RECT* clip, OLEINPLACEFRAMEINFO* frameInfo) noexcept
{
    if (!frame || !document || !position || !clip)
        return E_POINTER;
    *frame = nullptr;
    *document = nullptr;
    ComPtr<IOleContainer> container;
    // Frame and document window are optional: without a container, or one that offers them, both
    // stay null and the call still succeeds.
    if (SUCCEEDED(GetContainer(container.put())) && container) {
        BestEffort(container->QueryInterface(IID_IOleInPlaceFrame, reinterpret_cast<void**>(frame)));
        BestEffort(container->QueryInterface(IID_IOleInPlaceUIWindow, reinterpret_cast<void**>(document)));
    }
    *position = rect_;
    *clip = rect_;
    if (frameInfo) {
        frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
        frameInfo->fMDIApp = FALSE;
        frameInfo->hwndFrame = parent_;
        // An accelerator table of no keys; the control owns what it gets.
        ACCEL empty{};
        frameInfo->haccel = CreateAcceleratorTableW(&empty, 1);
        frameInfo->cAccelEntries = 1;
    }
    return S_OK;
}

STDMETHODIMP CControlHost::Scroll(SIZE) noexcept
{
    return E_NOTIMPL;
}
STDMETHODIMP CControlHost::OnUIDeactivate(BOOL) noexcept
{
    return S_OK;
}
STDMETHODIMP CControlHost::OnInPlaceDeactivate() noexcept
{
    return S_OK;
}
STDMETHODIMP CControlHost::DiscardUndoState() noexcept
{
    return E_NOTIMPL;
}
STDMETHODIMP CControlHost::DeactivateAndUndo() noexcept
{
    return E_NOTIMPL;
}

STDMETHODIMP CControlHost::OnPosRectChange(const RECT* rect) noexcept
{
    if (!rect)
        return E_POINTER;
    // The control's wish is taken as it is. SetObjectRects then tells the control, with the same
    // rectangle for position and clipping, so nothing is cut off.
    rect_ = *rect;
    if (inPlaceObject_) {
        inPlaceObject_->SetObjectRects(&rect_, &rect_);
        // This is the member function, which draws at once; a windowless control has no window to
        // be repainted for it.
        if (windowless_)
            InvalidateRect(nullptr, FALSE);
    } else if (IsWindow(controlWindow_)) {
        MoveWindow(controlWindow_, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, TRUE);
    }
    return S_OK;
}

STDMETHODIMP CControlHost::OnInPlaceActivateEx(BOOL*, DWORD flags) noexcept
{
    if (oleObject_)
        OleLockRunning(oleObject_.Get(), TRUE, FALSE);
    ComPtr<IOleInPlaceObjectWindowless> windowlessObject;
    // Windowless needs both the control's request in the flags and the matching interface;
    // otherwise the control is treated as windowed.
    if ((flags & ACTIVATE_WINDOWLESS) && control_ &&
        SUCCEEDED(control_->QueryInterface(IID_IOleInPlaceObjectWindowless, windowlessObject.put_void()))) {
        windowless_ = true;
        // The windowless interface derives from IOleInPlaceObject, so the same field serves both
        // kinds.
        inPlaceObject_ = ComPtr<IOleInPlaceObject>(windowlessObject.Get());
    } else {
        windowless_ = false;
        if (control_)
            BestEffort(control_->QueryInterface(IID_IOleInPlaceObject, inPlaceObject_.put_void()));
    }
    if (inPlaceObject_)
        inPlaceObject_->SetObjectRects(&rect_, &rect_);
    return S_OK;
}

STDMETHODIMP CControlHost::OnInPlaceDeactivateEx(BOOL) noexcept
{
    return S_OK;
}
STDMETHODIMP CControlHost::RequestUIActivate() noexcept
{
    return S_OK;
}
// Agrees with the AllowWindowlessActivation property, which Invoke answers with true.
STDMETHODIMP CControlHost::CanWindowlessActivate() noexcept
{
    return S_OK;
}
STDMETHODIMP CControlHost::GetCapture() noexcept
{
    // The flag follows the control's own requests through SetCapture, as the capture itself
    // belongs to the parent window.
    return hasCapture_ ? S_OK : S_FALSE;
}

STDMETHODIMP CControlHost::SetCapture(BOOL capture) noexcept
{
    if (capture) {
        ::SetCapture(parent_);
        hasCapture_ = true;
    } else {
        ReleaseCapture();
        hasCapture_ = false;
    }
    return S_OK;
}

STDMETHODIMP CControlHost::GetFocus() noexcept
{
    // With a window of its own, the control has the focus also when one of its child windows does.
    // Without one, the answer is what SetFocus last recorded.
    if (IsWindow(controlWindow_)) {
        HWND focus = ::GetFocus();
        return focus && (focus == controlWindow_ || IsChild(controlWindow_, focus)) ? S_OK : S_FALSE;
    }
    return hasFocus_ ? S_OK : S_FALSE;
}

STDMETHODIMP CControlHost::SetFocus(BOOL focus) noexcept
{
    hasFocus_ = focus != FALSE;
    ::SetFocus(IsWindow(controlWindow_) ? controlWindow_ : parent_);
    return S_OK;
}

STDMETHODIMP CControlHost::GetDC(const RECT*, DWORD, HDC* dc) noexcept
{
    if (!dc)
        return E_POINTER;
    *dc = ::GetDC(parent_);
    return S_OK;
}

STDMETHODIMP CControlHost::ReleaseDC(HDC dc) noexcept
{
    ::ReleaseDC(parent_, dc);
    return S_OK;
}

STDMETHODIMP CControlHost::InvalidateRect(const RECT*, BOOL) noexcept
{
    // Redraws the whole control at once, while InvalidateRgn marks the parent's region for a later
    // paint message.
    DrawControl();
    return S_OK;
}

STDMETHODIMP CControlHost::InvalidateRgn(HRGN region, BOOL erase) noexcept
{
    ::InvalidateRgn(parent_, region, erase);
    return S_OK;
}

STDMETHODIMP CControlHost::ScrollRect(INT, INT, const RECT*, const RECT*) noexcept
{
    return S_OK;
}
STDMETHODIMP CControlHost::AdjustRect(RECT*) noexcept
{
    return S_OK;
}

STDMETHODIMP CControlHost::OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = DefWindowProcW(parent_, message, wParam, lParam);
    return S_OK;
}

// ----------------------------------------------------------- control site

STDMETHODIMP CControlHost::OnControlInfoChanged() noexcept
{
    return S_OK;
}
STDMETHODIMP CControlHost::LockInPlaceActive(BOOL) noexcept
{
    return S_OK;
}

STDMETHODIMP CControlHost::GetExtendedControl(IDispatch** control) noexcept
{
    if (!control_)
        return E_FAIL;
    if (!control)
        return E_POINTER;
    // The host adds no extended object, so the caller gets the control's own IDispatch.
    return control_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(control));
}

STDMETHODIMP CControlHost::TransformCoords(POINTL*, POINTF*, DWORD) noexcept
{
    return S_OK;
}
STDMETHODIMP CControlHost::TranslateAccelerator(MSG*, DWORD) noexcept
{
    // S_FALSE says the host did not use the key, which leaves it to the control.
    return S_FALSE;
}
STDMETHODIMP CControlHost::OnFocus(BOOL) noexcept
{
    return S_OK;
}
STDMETHODIMP CControlHost::ShowPropertyFrame() noexcept
{
    return E_NOTIMPL;
}

// ------------------------------------------------------------ advise sink

STDMETHODIMP_(void) CControlHost::OnDataChange(FORMATETC*, STGMEDIUM*) noexcept
{
    // Marks the control's place in the parent for repainting. A control with a window repaints
    // itself, so nothing is done for it.
    if (windowless_ && IsWindow(parent_))
        ::InvalidateRect(parent_, &rect_, FALSE);
}

STDMETHODIMP_(void) CControlHost::OnViewChange(DWORD, LONG) noexcept
{
    if (windowless_ && IsWindow(parent_))
        ::InvalidateRect(parent_, &rect_, FALSE);
}

STDMETHODIMP_(void) CControlHost::OnRename(IMoniker*) noexcept {}
STDMETHODIMP_(void) CControlHost::OnSave() noexcept {}
STDMETHODIMP_(void) CControlHost::OnClose() noexcept {}

// ---------------------------------------------------------- object site

STDMETHODIMP CControlHost::SetSite(IUnknown* site) noexcept
{
    site_ = ComPtr<IUnknown>(site);
    return S_OK;
}

STDMETHODIMP CControlHost::GetSite(REFIID iid, void** site) noexcept
{
    if (!site)
        return E_POINTER;
    *site = nullptr;
    // With no site set, the caller gets E_FAIL and a null pointer.
    if (!site_)
        return E_FAIL;
    return site_->QueryInterface(iid, site);
}

} // namespace kinovane
