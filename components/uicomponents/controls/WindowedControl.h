// The part every windowed control of the library shares: the OLE embedding
// and in-place activation that give it a child window in its container's
// window, drawing through the view object, and the persistence of its extent
// (the version 768 and the width and height in HIMETRIC). A control derives
// from it, adds its own interfaces, handles its window's messages and draws.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "StreamVersion.h"

#include <ocidl.h>
#include <olectl.h>

namespace kinovane {

// Answers the COM interfaces through which a container embeds, places, draws and saves a control,
// with the shared state held once in a core that is not a template. A container's call enters
// through an override in the CWindowedControl template, which either forwards to a core method,
// dropping arguments the core does not take, or answers on the spot with a fixed result. The core
// holds the window, extent, sites and advise sinks, and reaches the derived control through the
// virtual OnMessage, DrawContent and OnWindowCreated. A control must call SetControlClass before
// its class or window style is wanted.
class CWindowedControlCore {
public:
    CWindowedControlCore() noexcept = default;
    virtual ~CWindowedControlCore();
    // A copy would share one window handle and one set of sites with the original, so copying and
    // assignment are ruled out.
    CWindowedControlCore(const CWindowedControlCore&) = delete;
    CWindowedControlCore& operator=(const CWindowedControlCore&) = delete;

    HWND Window() const noexcept { return window_; }
    // Creates the control's window as a child of `parent` (in-place
    // activation does this; tests and hosts without a site may too).
    HRESULT CreateControlWindow(HWND parent, const RECT& rect) noexcept;
    void DestroyControlWindow() noexcept;
    // The control's size: its window's client area, else its extent.
    RECT Bounds() const noexcept;
    void SetDirty(bool dirty) noexcept { dirty_ = dirty; }
    bool Dirty() const noexcept { return dirty_; }
    // Repaints the window, or asks the site to when the control has none.
    void Repaint() noexcept;

    // The operations of the embedding interfaces, forwarded by the control.
    HRESULT SetClientSite(IOleClientSite* site) noexcept;
    HRESULT GetClientSite(IOleClientSite** site) noexcept;
    HRESULT Close(DWORD saveOption) noexcept;
    HRESULT DoVerb(LONG verb, HWND parent, LPCRECT rect) noexcept;
    HRESULT GetUserClassID(CLSID* clsid) noexcept;
    HRESULT SetExtent(DWORD aspect, SIZEL* size) noexcept;
    HRESULT GetExtent(DWORD aspect, SIZEL* size) noexcept;
    HRESULT Advise(IAdviseSink* sink, DWORD* cookie) noexcept;
    HRESULT Unadvise(DWORD cookie) noexcept;
    HRESULT EnumAdvise(IEnumSTATDATA** advise) noexcept;
    HRESULT GetWindow(HWND* window) noexcept;
    HRESULT InPlaceDeactivate() noexcept;
    HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) noexcept;
    HRESULT Draw(DWORD aspect, HDC dc, LPCRECTL bounds) noexcept;
    HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) noexcept;
    HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) noexcept;
    HRESULT GetClassID(CLSID* clsid) noexcept;
    HRESULT ClassInfo(ITypeInfo** info) noexcept;
    HRESULT LoadExtent(IStream* stream) noexcept;
    HRESULT SaveExtent(IStream* stream, BOOL clearDirty) noexcept;
    HRESULT LoadExtentFromBag(IPropertyBag* bag) noexcept;
    HRESULT SaveExtentToBag(IPropertyBag* bag, BOOL clearDirty) noexcept;

protected:
    // The class the control reports and the extended style of its window.
    void SetControlClass(const CLSID& clsid, DWORD exStyle) noexcept
    {
        // Only the fields change here, so a window that already exists keeps the style it was made
        // with.
        clsid_ = clsid;
        exStyle_ = exStyle;
    }
    // The control's window procedure body; the default passes messages on.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Draws the control into a device context at `bounds` (the window's
    // painting and the view object both come here).
    virtual void DrawContent(HDC dc, const RECT& bounds) = 0;
    // Called after the window was made (children may be created here).
    virtual void OnWindowCreated() {}

private:
    // Static because Windows calls a window procedure through a plain function pointer, which has
    // no room for a hidden object argument.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Stays CLSID_NULL until SetControlClass runs.
    CLSID clsid_ = CLSID_NULL;
    DWORD exStyle_ = 0;
    // Null while the control has no window; Bounds and Repaint then fall back on the extent and
    // the site.
    HWND window_ = nullptr;
    // One inch each way: HIMETRIC counts hundredths of a millimetre, so 2540 is 25.4 mm, or 96
    // pixels at 96 DPI.
    SIZEL extent_{2540, 2540};
    bool dirty_ = false;
    ComPtr<IOleClientSite> site_;
    ComPtr<IOleInPlaceSite> inPlaceSite_;
    ComPtr<IOleAdviseHolder> adviseHolder_;
    ComPtr<IAdviseSink> viewSink_;
    DWORD viewAspects_ = 0;
    DWORD viewFlags_ = 0;
};

// The embedding interfaces answered from the core. Control is the control's
// own primary interface; Others are its further interfaces.
template <class Control, class... Others>
class CWindowedControl
    : public CComObject<Control, IOleObject, IOleInPlaceObject, IOleInPlaceActiveObject, IOleControl, IViewObject2,
                        IPersistStreamInit, IPersistPropertyBag, IProvideClassInfo, Others...>,
      public CWindowedControlCore {
public:
    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) noexcept override
    {
        // The qualification matters here and in the overrides below that share a name with a core
        // method: unqualified, the name would find the override itself and recurse without end.
        return CWindowedControlCore::SetClientSite(site);
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) noexcept override
    {
        return CWindowedControlCore::GetClientSite(site);
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) noexcept override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) noexcept override { return CWindowedControlCore::Close(saveOption); }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) noexcept override
    {
        // COM expects out pointers to be cleared even when a call fails, so that a caller
        // releasing the result does not touch a stray value. A null argument is tolerated.
        if (moniker)
            *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) noexcept override
    {
        if (data)
            *data = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND parent, LPCRECT rect) noexcept override
    {
        // The message, the active site and the index are dropped, so the core can work only with
        // the site it was given through SetClientSite.
        return CWindowedControlCore::DoVerb(verb, parent, rect);
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) noexcept override
    {
        if (verbs)
            *verbs = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Update() noexcept override { return S_OK; }
    // S_OK says the object is current, so a container has no reason to call Update.
    STDMETHODIMP IsUpToDate() noexcept override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) noexcept override { return CWindowedControlCore::GetUserClassID(clsid); }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* type) noexcept override
    {
        if (type)
            *type = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) noexcept override
    {
        return CWindowedControlCore::SetExtent(aspect, size);
    }
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) noexcept override
    {
        return CWindowedControlCore::GetExtent(aspect, size);
    }
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) noexcept override
    {
        return CWindowedControlCore::Advise(sink, cookie);
    }
    STDMETHODIMP Unadvise(DWORD cookie) noexcept override { return CWindowedControlCore::Unadvise(cookie); }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) noexcept override
    {
        return CWindowedControlCore::EnumAdvise(advise);
    }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) noexcept override
    {
        // The same flags answer for every aspect. OLEMISC_SETCLIENTSITEFIRST asks the container to
        // set the site before it loads or initialises the control; OLEMISC_INSIDEOUT with
        // OLEMISC_ACTIVATEWHENVISIBLE asks it to activate the control in place whenever it is
        // visible, not only on a double click.
        if (!status)
            return E_POINTER;
        *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
                  OLEMISC_SETCLIENTSITEFIRST;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) noexcept override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    STDMETHODIMP GetWindow(HWND* window) noexcept override { return CWindowedControlCore::GetWindow(window); }
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() noexcept override { return CWindowedControlCore::InPlaceDeactivate(); }
    STDMETHODIMP UIDeactivate() noexcept override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) noexcept override
    {
        return CWindowedControlCore::SetObjectRects(position, clip);
    }
    STDMETHODIMP ReactivateAndUndo() noexcept override { return E_NOTIMPL; }
    // S_FALSE tells the container that the key was not used, so it goes on handling the message
    // itself. S_OK would swallow every keystroke offered here.
    STDMETHODIMP TranslateAccelerator(LPMSG) noexcept override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) noexcept override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) noexcept override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) noexcept override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) noexcept override { return S_OK; }

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) noexcept override
    {
        if (!info)
            return E_POINTER;
        // An empty accelerator table: the control claims no mnemonics, so a container has none to
        // pass to OnMnemonic.
        info->hAccel = nullptr;
        info->cAccel = 0;
        info->dwFlags = 0;
        return S_OK;
    }
    STDMETHODIMP OnMnemonic(LPMSG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) noexcept override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL) noexcept override { return S_OK; }

    // IViewObject2
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) noexcept override
    {
        // The target device, the window bounds and the continue callback are not passed on, so a
        // caller cannot cancel a drawing halfway through its callback.
        return CWindowedControlCore::Draw(aspect, dc, bounds);
    }
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** set) noexcept override
    {
        if (set)
            *set = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) noexcept override
    {
        return CWindowedControlCore::SetAdvise(aspects, flags, sink);
    }
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) noexcept override
    {
        return CWindowedControlCore::GetAdvise(aspects, flags, sink);
    }
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) noexcept override
    {
        // IOleObject and IViewObject2 each have a GetExtent with different parameters. Both read
        // the same core value, so the two interfaces cannot disagree about the size.
        return CWindowedControlCore::GetExtent(aspect, size);
    }

    // IProvideClassInfo
    STDMETHODIMP GetClassInfo(ITypeInfo** info) noexcept override { return ClassInfo(info); }

    // IPersistStreamInit, IPersistPropertyBag
    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override { return CWindowedControlCore::GetClassID(clsid); }
    // Both answers are success codes, so callers must compare with S_OK; SUCCEEDED would take an
    // unchanged control for a dirty one.
    STDMETHODIMP IsDirty() noexcept override { return Dirty() ? S_OK : S_FALSE; }
    STDMETHODIMP Load(IStream* stream) noexcept override { return LoadExtent(stream); }
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override { return SaveExtent(stream, clearDirty); }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override
    {
        if (!size)
            return E_POINTER;
        // Version, width and height at four bytes each: 3 * 4 = 12. A control whose Save writes
        // more must override this too, because a container may size its storage from the answer.
        size->QuadPart = 12;
        return S_OK;
    }
    // Nothing is reset: a new control already has its defaults from the member initialisers, and
    // calling this later does not bring them back.
    STDMETHODIMP InitNew() noexcept override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog*) noexcept override { return LoadExtentFromBag(bag); }
    STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL) noexcept override
    {
        // The request to save all properties is not forwarded, so the core cannot tell a full save
        // from one of changed properties only.
        return SaveExtentToBag(bag, clearDirty);
    }

protected:
    void* FindInterface(REFIID iid) noexcept override
    {
        // IOleWindow is a base of both in-place interfaces, so a direct cast to it would be
        // ambiguous; going through IOleInPlaceObject picks one. The cast must name an interface,
        // because the caller uses the returned void pointer as that interface's address.
        if (iid == __uuidof(IOleWindow))
            return static_cast<IOleInPlaceObject*>(this);
        // IViewObject2 extends IViewObject, so its pointer serves a caller that knows only the
        // older interface.
        if (iid == __uuidof(IViewObject))
            return static_cast<IViewObject2*>(this);
        // IPersist is a base of both persistence interfaces, so one path is chosen here as well.
        // GetClassID has a single override, which answers the same through either.
        if (iid == __uuidof(IPersist))
            return static_cast<IPersistStreamInit*>(this);
        // Ids not singled out above, those of the control's own interfaces included, are left to
        // the base.
        return CComObject<Control, IOleObject, IOleInPlaceObject, IOleInPlaceActiveObject, IOleControl, IViewObject2,
                          IPersistStreamInit, IPersistPropertyBag, IProvideClassInfo, Others...>::FindInterface(iid);
    }
};

} // namespace kinovane
