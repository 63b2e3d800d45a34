// CControlHost: the site of one COM control that lives in a window the
// caller already owns. The site has no window of its own: the control is
// activated in the caller's window and every window operation of the site
// goes there. It offers the ambient font (Tahoma, 8 points) and allows
// windowless activation.
//
// Use: CreateInstance (which hands out the first reference), CreateHostedControl, then move the control with
// the site's IOleInPlaceSite::OnPosRectChange and give it the focus with
// IOleInPlaceSiteWindowless::SetFocus(TRUE); DetachControl before the last
// Release. One host serves one control for its whole life.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <ocidl.h>
#include <olectl.h>

namespace kinovane {

// Only the site's own interfaces: a request for anything else is not handed
// to the control, whose interfaces have another identity.
class CControlHost final
    : public CComObject<IDispatch, IOleClientSite, IOleInPlaceSiteWindowless, IOleControlSite, IAdviseSink,
                        IObjectWithSite, Alias<IOleInPlaceSiteEx, IOleInPlaceSiteWindowless>,
                        Alias<IOleInPlaceSite, IOleInPlaceSiteWindowless>,
                        Alias<IOleWindow, IOleInPlaceSiteWindowless>> {
public:
    // A new host with one reference, owned by the caller.
    static HRESULT CreateInstance(CControlHost** host) noexcept;

    // Attaches an existing control: client site, initialisation (unless
    // already done; from the stream when one is given), in-place activation
    // in the parent window at rect. The first failing step's HRESULT is
    // returned and the control is let go again.
    HRESULT ActivateControl(IUnknown* control, bool initialised, IStream* stream) noexcept;
    // Undoes the activation and lets go of the control.
    HRESULT DetachControl() noexcept;

    // The control's own window; null for a windowless control.
    HWND ControlWindow() const noexcept { return controlWindow_; }
    const RECT& Rect() const noexcept { return rect_; }
    bool Windowless() const noexcept { return windowless_; }
    IUnknown* Control() const noexcept { return control_.Get(); }

    // IDispatch: the ambient properties "Font" and "AllowWindowlessActivation"
    // (always true). A put of the font replaces it when it is an IFontDisp; any
    // other put is accepted and ignored.
    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) noexcept override;

    // IOleClientSite
    STDMETHODIMP SaveObject() noexcept override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) noexcept override;
    // The outer object's container, or that of its own client site; E_FAIL
    // without an outer object.
    STDMETHODIMP GetContainer(IOleContainer** container) noexcept override;
    // Draws the control at once; E_FAIL when the parent window is gone.
    STDMETHODIMP ShowObject() noexcept override;
    STDMETHODIMP OnShowWindow(BOOL show) noexcept override;
    STDMETHODIMP RequestNewObjectLayout() noexcept override;

    // IOleWindow
    // The caller's (parent) window: the site has none of its own.
    STDMETHODIMP GetWindow(HWND* window) noexcept override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enter) noexcept override;
    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() noexcept override;
    STDMETHODIMP OnInPlaceActivate() noexcept override;
    STDMETHODIMP OnUIActivate() noexcept override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                                  OLEINPLACEFRAMEINFO* frameInfo) noexcept override;
    STDMETHODIMP Scroll(SIZE extent) noexcept override;
    STDMETHODIMP OnUIDeactivate(BOOL undoable) noexcept override;
    STDMETHODIMP OnInPlaceDeactivate() noexcept override;
    STDMETHODIMP DiscardUndoState() noexcept override;
    STDMETHODIMP DeactivateAndUndo() noexcept override;
    STDMETHODIMP OnPosRectChange(const RECT* rect) noexcept override;
    // IOleInPlaceSiteEx
    STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) noexcept override;
    STDMETHODIMP OnInPlaceDeactivateEx(BOOL noRedraw) noexcept override;
    STDMETHODIMP RequestUIActivate() noexcept override;
    // IOleInPlaceSiteWindowless
    STDMETHODIMP CanWindowlessActivate() noexcept override;
    STDMETHODIMP GetCapture() noexcept override;
    // Captures with the parent window; FALSE releases the thread's capture
    // whoever holds it.
    STDMETHODIMP SetCapture(BOOL capture) noexcept override;
    STDMETHODIMP GetFocus() noexcept override;
    // Focuses the control's window, or the parent for a windowless control,
    // even for FALSE (which only clears the recorded focus).
    STDMETHODIMP SetFocus(BOOL focus) noexcept override;
    // The parent window's context whatever `rect` and `flags` say; give it back
    // with ReleaseDC.
    STDMETHODIMP GetDC(const RECT* rect, DWORD flags, HDC* dc) noexcept override;
    STDMETHODIMP ReleaseDC(HDC dc) noexcept override;
    // Draws the whole control synchronously, inside the caller's call, rather
    // than invalidating `rect`.
    STDMETHODIMP InvalidateRect(const RECT* rect, BOOL erase) noexcept override;
    STDMETHODIMP InvalidateRgn(HRGN region, BOOL erase) noexcept override;
    // Accepted and ignored, as is AdjustRect.
    STDMETHODIMP ScrollRect(INT dx, INT dy, const RECT* scroll, const RECT* clip) noexcept override;
    STDMETHODIMP AdjustRect(RECT* rect) noexcept override;
    STDMETHODIMP OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept override;

    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() noexcept override;
    STDMETHODIMP LockInPlaceActive(BOOL lock) noexcept override;
    STDMETHODIMP GetExtendedControl(IDispatch** control) noexcept override;
    STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) noexcept override;
    // S_FALSE: the host translates no keys for the control.
    STDMETHODIMP TranslateAccelerator(MSG* message, DWORD modifiers) noexcept override;
    STDMETHODIMP OnFocus(BOOL gotFocus) noexcept override;
    STDMETHODIMP ShowPropertyFrame() noexcept override;

    // IAdviseSink: data and view changes repaint a windowless control's area.
    STDMETHODIMP_(void) OnDataChange(FORMATETC* format, STGMEDIUM* medium) noexcept override;
    STDMETHODIMP_(void) OnViewChange(DWORD aspect, LONG index) noexcept override;
    STDMETHODIMP_(void) OnRename(IMoniker* moniker) noexcept override;
    STDMETHODIMP_(void) OnSave() noexcept override;
    STDMETHODIMP_(void) OnClose() noexcept override;

    // IObjectWithSite
    // Holds a reference on the site until replaced or the host goes.
    STDMETHODIMP SetSite(IUnknown* site) noexcept override;
    STDMETHODIMP GetSite(REFIID iid, void** site) noexcept override;

private:
    CControlHost() noexcept = default;
    ~CControlHost() override;

    void DrawControl() noexcept;

    friend HRESULT CreateHostedControl(CControlHost*, HWND, IUnknown*, const wchar_t*, int, int, int, int, IDispatch**,
                                       BOOL) noexcept;

    ComPtr<IUnknown> site_;
    RECT rect_{};
    SIZE sizePixels_{};
    SIZEL sizeHimetric_{};
    ComPtr<IUnknown> outer_;
    HWND parent_ = nullptr;
    BSTR classString_ = nullptr;
    HWND controlWindow_ = nullptr;
    ComPtr<IUnknown> control_;
    ComPtr<IViewObject> viewObject_;
    ComPtr<IOleObject> oleObject_;
    ComPtr<IOleInPlaceObject> inPlaceObject_;
    int viewLevel_ = 0;
    DWORD miscStatus_ = 0;
    bool windowless_ = false;
    ComPtr<IFontDisp> ambientFont_;
    bool hasCapture_ = false;
    bool hasFocus_ = false;
    bool comInitialised_ = false;
};

// Creates the control that classString names, hosts it in parent at (x, y)
// with size cx by cy, shows it when visible is non-zero and hands out its
// IDispatch when dispatch is given. outer (may be null) leads to the
// control's container. A "local@" library is only ever loaded from the
// program's folder. Errors: E_INVALIDARG (no string, too long, parent not a
// window), E_FAIL ("local@" without "/", a library that cannot be loaded
// from the program's folder or has no DllGetClassObject), the HRESULT of the
// class look-up, of the class object, of CreateInstance or of activation.
HRESULT CreateHostedControl(CControlHost* host, HWND parent, IUnknown* outer, const wchar_t* classString, int x, int y,
                            int cx, int cy, IDispatch** dispatch, BOOL visible) noexcept;

} // namespace kinovane
