// The part every windowed control of the library shares: the OLE embedding
// and in-place activation that give it a child window in its container's
// window, its verbs and advise sinks, drawing through the view object and as
// pictures of its data object, quick activation, class information naming
// its default source, per-property browsing from tables of named values,
// connection points, and the persistence of its extent (the version 768 and
// the width and height in HIMETRIC) in streams, storages and property bags.
// A control derives from it, adds its own interfaces, handles its window's
// messages and draws; one that persists more overrides the stream's Load and
// Save, which the storage forms reach too.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/DataAdviseSinks.h"
#include "ConnectionPoint.h"
#include "ContentsStream.h"
#include "ControlPicture.h"
#include "ControlVerbs.h"
#include "PropertyCategories.h"
#include "PropertyChoices.h"
#include "QuickActivation.h"
#include "StreamVersion.h"
#include "WindowRouting.h"

#include <ocidl.h>
#include <olectl.h>

namespace kinovane {

inline constexpr DWORD kControlMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                            OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;

// All of it runs on the thread of the container's window (the control is
// apartment-threaded). The window is destroyed by InPlaceDeactivate, Close or
// the destructor.
class CWindowedControlCore {
public:
    CWindowedControlCore() noexcept = default;
    virtual ~CWindowedControlCore();
    CWindowedControlCore(const CWindowedControlCore&) = delete;
    CWindowedControlCore& operator=(const CWindowedControlCore&) = delete;

    HWND Window() const noexcept { return window_; }
    // Creates the control's window as a child of `parent` (in-place
    // activation does this; tests and hosts without a site may too). S_OK
    // without a change when the window exists; the system's error otherwise.
    HRESULT CreateControlWindow(HWND parent, const RECT& rect) noexcept;
    void DestroyControlWindow() noexcept;
    // The control's size: its window's client area, else its extent.
    RECT Bounds() const noexcept;
    // Marking the control dirty tells the data object's advise sinks (each
    // time it is marked, not only on a change).
    void SetDirty(bool dirty) noexcept;
    bool Dirty() const noexcept { return dirty_; }
    // Repaints the window, or asks the site to when the control has none.
    void Repaint() noexcept;

    // The operations of the embedding interfaces, forwarded by the control.
    // Null out pointers answer E_POINTER where the interface has one.
    HRESULT SetClientSite(IOleClientSite* site) noexcept;
    HRESULT GetClientSite(IOleClientSite** site) noexcept;
    // Deactivates (the window goes) and tells the advise sinks; the save
    // option is ignored: nothing is saved.
    HRESULT Close(DWORD saveOption) noexcept;
    // Show, primary, in-place and UI activation make (or show) the window in
    // the site's window, else in `parent`; hide hides it. Other verbs answer
    // OLEOBJ_S_INVALIDVERB. E_FAIL when the site refuses in-place activation,
    // E_INVALIDARG with no window to go in.
    HRESULT DoVerb(LONG verb, HWND parent, LPCRECT rect) noexcept;
    HRESULT GetUserClassID(CLSID* clsid) noexcept;
    // HIMETRIC; only DVASPECT_CONTENT (DV_E_DVASPECT otherwise). A new size
    // marks the control dirty but does not resize the window.
    HRESULT SetExtent(DWORD aspect, SIZEL* size) noexcept;
    HRESULT GetExtent(DWORD aspect, SIZEL* size) noexcept;
    HRESULT Advise(IAdviseSink* sink, DWORD* cookie) noexcept;
    HRESULT Unadvise(DWORD cookie) noexcept;
    HRESULT EnumAdvise(IEnumSTATDATA** advise) noexcept;
    // E_FAIL while the control has no window.
    HRESULT GetWindow(HWND* window) noexcept;
    HRESULT InPlaceDeactivate() noexcept;
    // Moves the window (the clip is ignored) and takes the size as the new
    // extent, without marking the control dirty.
    HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) noexcept;
    // DrawContent at `bounds`, or at Bounds() without; E_FAIL when drawing
    // throws.
    HRESULT Draw(DWORD aspect, HDC dc, LPCRECTL bounds) noexcept;
    // One view sink, replaced by the next call (null removes it).
    HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) noexcept;
    HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) noexcept;
    HRESULT GetClassID(CLSID* clsid) noexcept;
    HRESULT ClassInfo(ITypeInfo** info) noexcept;
    // The version record and the extent; the extent is taken as read (no
    // range check). A short stream changes nothing, though bytes were read.
    HRESULT LoadExtent(IStream* stream) noexcept;
    HRESULT SaveExtent(IStream* stream, BOOL clearDirty) noexcept;
    // "_cx" and "_cy"; a missing or unreadable one keeps its current value.
    // Always S_OK with a bag, and the control is clean afterwards.
    HRESULT LoadExtentFromBag(IPropertyBag* bag) noexcept;
    HRESULT SaveExtentToBag(IPropertyBag* bag, BOOL clearDirty) noexcept;
    // E_INVALIDARG for another kind or a control that names no source.
    HRESULT DefaultSource(DWORD kind, GUID* guid) noexcept;
    // The control drawn as a metafile or bitmap picture at its current size.
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) noexcept;
    HRESULT DAdvise(IDataObject* self, FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) noexcept;
    HRESULT DUnadvise(DWORD cookie) noexcept;
    HRESULT EnumDAdvise(IEnumSTATDATA** advise) noexcept;
    HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control, IOleObject* object, IViewObject* view) noexcept;
    // The control's connection points, and the one of IPropertyNotifySink.
    CConnectionPoints& ConnectionPoints() noexcept { return points_; }
    CConnectionPoint* PropertyNotifyPoint() const noexcept { return propertyPoint_; }
    // Asks the property-change sinks whether a property may change (false
    // when one refuses), and tells them that it has.
    // Sinks are called synchronously and may re-enter the control.
    bool RequestPropertyEdit(DISPID id) noexcept;
    void PropertyChanged(DISPID id) noexcept;
    // The put of a property: an unchanged value does nothing (S_OK); a refused
    // edit changes nothing (S_FALSE); otherwise the value is stored, the
    // control marked dirty, `step` run, the change told and the control
    // repainted.
    template <class Value, class Step>
    HRESULT PutProperty(DISPID id, Value& field, Value value, Step step) noexcept
    {
        if (field == value)
            return S_OK;
        if (!RequestPropertyEdit(id))
            return S_FALSE;
        field = value;
        SetDirty(true);
        step();
        PropertyChanged(id);
        Repaint();
        return S_OK;
    }

protected:
    // The class the control reports, the extended style of its window and
    // the outgoing interface its class information names as default source.
    void SetControlClass(const CLSID& clsid, DWORD exStyle, const IID& defaultSource = IID_NULL) noexcept
    {
        clsid_ = clsid;
        exStyle_ = exStyle;
        defaultSource_ = defaultSource;
    }
    void AddPropertyNotifyPoint(IConnectionPointContainer* container) noexcept
    {
        propertyPoint_ = points_.Add(container, IID_IPropertyNotifySink);
    }
    // The data object the advise sinks are told of.
    virtual IDataObject* OwnDataObject() noexcept = 0;
    // The named values of an enumerated property, empty for any other.
    virtual PropertyChoices ChoicesFor(DISPID) noexcept { return {}; }
    // The control's window procedure body; the default paints through
    // DrawContent (erasing nothing) and passes other messages on.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Draws the control into a device context at `bounds` (the window's
    // painting and the view object both come here).
    virtual void DrawContent(HDC dc, const RECT& bounds) = 0;
    // Called after the window was made (children may be created here).
    virtual void OnWindowCreated() {}

private:
    friend struct WindowRouting<CWindowedControlCore>;
    void AttachWindow(HWND window) noexcept { window_ = window; }
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam) { return OnMessage(message, wParam, lParam); }

    CLSID clsid_ = CLSID_NULL;
    IID defaultSource_ = IID_NULL;
    DWORD exStyle_ = 0;
    HWND window_ = nullptr;
    SIZEL extent_{2540, 2540};
    bool dirty_ = false;
    ComPtr<IOleClientSite> site_;
    ComPtr<IOleInPlaceSite> inPlaceSite_;
    ComPtr<IOleAdviseHolder> adviseHolder_;
    CDataAdviseSinks dataSinks_;
    CConnectionPoints points_;
    CConnectionPoint* propertyPoint_ = nullptr;
    ComPtr<IAdviseSink> viewSink_;
    DWORD viewAspects_ = 0;
    DWORD viewFlags_ = 0;
};

// Given by a control that tells nobody of its changes: its container then
// holds no connection point, so a sink's connection fails.
struct WithoutConnectionPoints {};

// The embedding interfaces answered from the core. Control is the control's
// own primary interface; Others are its further interfaces. IPersistStream's
// table is the head of IPersistStreamInit's.
template <class Control, class... Others>
class CWindowedControl
    : public CComObject<Control, IOleObject, IOleInPlaceObject, IOleInPlaceActiveObject, IOleControl, IViewObject2,
                        IPersistStreamInit, IPersistStorage, IPersistPropertyBag, IProvideClassInfo2, IQuickActivate,
                        IDataObject, IPerPropertyBrowsing, ISpecifyPropertyPages, IConnectionPointContainer, Others...,
                        Alias<IOleWindow, IOleInPlaceObject>, Alias<IViewObject, IViewObject2>,
                        Alias<IPersist, IPersistStreamInit>, Alias<IPersistStream, IPersistStreamInit>,
                        Alias<IProvideClassInfo, IProvideClassInfo2>>,
      public CWindowedControlCore {
public:
    CWindowedControl() noexcept { AddPropertyNotifyPoint(this); }
    explicit CWindowedControl(WithoutConnectionPoints) noexcept {}

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) noexcept override
    {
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
        return CWindowedControlCore::DoVerb(verb, parent, rect);
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) noexcept override
    {
        return EnumControlVerbs(static_cast<Control*>(this), verbs);
    }
    STDMETHODIMP Update() noexcept override { return S_OK; }
    STDMETHODIMP IsUpToDate() noexcept override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) noexcept override { return CWindowedControlCore::GetUserClassID(clsid); }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* type) noexcept override
    {
        if (type)
            *type = nullptr;
        return OLE_S_USEREG;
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
        if (!status)
            return E_POINTER;
        *status = kControlMiscStatus;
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
        return CWindowedControlCore::GetExtent(aspect, size);
    }

    // IProvideClassInfo2
    STDMETHODIMP GetClassInfo(ITypeInfo** info) noexcept override { return ClassInfo(info); }
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) noexcept override { return DefaultSource(kind, guid); }

    // IPersistStreamInit, IPersistStorage, IPersistPropertyBag
    STDMETHODIMP GetClassID(CLSID* clsid) noexcept override { return CWindowedControlCore::GetClassID(clsid); }
    STDMETHODIMP IsDirty() noexcept override { return Dirty() ? S_OK : S_FALSE; }
    STDMETHODIMP Load(IStream* stream) noexcept override { return LoadExtent(stream); }
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) noexcept override { return SaveExtent(stream, clearDirty); }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) noexcept override
    {
        if (!size)
            return E_POINTER;
        size->QuadPart = 12;
        return S_OK;
    }
    STDMETHODIMP InitNew() noexcept override { return S_OK; }
    STDMETHODIMP InitNew(IStorage*) noexcept override { return static_cast<IPersistStreamInit*>(this)->InitNew(); }
    STDMETHODIMP Load(IStorage* storage) noexcept override
    {
        return LoadFromContents(storage, static_cast<IPersistStreamInit*>(this));
    }
    STDMETHODIMP Save(IStorage* storage, BOOL) noexcept override
    {
        return SaveToContents(storage, static_cast<IPersistStreamInit*>(this), TRUE);
    }
    STDMETHODIMP SaveCompleted(IStorage*) noexcept override { return S_OK; }
    STDMETHODIMP HandsOffStorage() noexcept override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog*) noexcept override { return LoadExtentFromBag(bag); }
    STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL) noexcept override
    {
        return SaveExtentToBag(bag, clearDirty);
    }

    // IQuickActivate
    STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) noexcept override
    {
        return CWindowedControlCore::QuickActivate(container, control, this, this);
    }
    STDMETHODIMP SetContentExtent(LPSIZEL size) noexcept override
    {
        return CWindowedControlCore::SetExtent(DVASPECT_CONTENT, size);
    }
    STDMETHODIMP GetContentExtent(LPSIZEL size) noexcept override
    {
        return CWindowedControlCore::GetExtent(DVASPECT_CONTENT, size);
    }

    // IDataObject: the control's picture, and sinks told of its changes
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) noexcept override
    {
        return CWindowedControlCore::GetData(format, medium);
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) noexcept override { return QueryControlPicture(format); }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) noexcept override
    {
        if (!out)
            return E_POINTER;
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) noexcept override
    {
        if (!formats)
            return E_POINTER;
        *formats = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        return EnumControlPictureFormats(static_cast<Control*>(this), formats);
    }
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) noexcept override
    {
        return CWindowedControlCore::DAdvise(this, format, flags, sink, cookie);
    }
    STDMETHODIMP DUnadvise(DWORD cookie) noexcept override { return CWindowedControlCore::DUnadvise(cookie); }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advise) noexcept override
    {
        return CWindowedControlCore::EnumDAdvise(advise);
    }

    // IPerPropertyBrowsing: the tables of ChoicesFor; the current value is
    // read through the control's own dispatch interface.
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override
    {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        const PropertyChoices choices = ChoicesFor(id);
        if (choices.empty())
            return E_INVALIDARG;
        VARIANT value;
        VariantInit(&value);
        DISPPARAMS none{};
        HRESULT hr = static_cast<Control*>(this)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                                         &value, nullptr, nullptr);
        if (SUCCEEDED(hr))
            hr = VariantChangeType(&value, &value, 0, VT_I2);
        if (FAILED(hr)) {
            VariantClear(&value);
            return E_INVALIDARG;
        }
        return ChoiceDisplayString(choices, V_I2(&value), text);
    }
    STDMETHODIMP MapPropertyToPage(DISPID, CLSID* page) noexcept override
    {
        if (page)
            *page = CLSID_NULL;
        return E_INVALIDARG;
    }
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept override
    {
        const PropertyChoices choices = ChoicesFor(id);
        if (strings && cookies && choices.empty()) {
            *strings = {};
            *cookies = {};
            return E_INVALIDARG;
        }
        return ChoiceStrings(choices, strings, cookies);
    }
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override
    {
        return ChoiceValue(ChoicesFor(id), cookie, value);
    }

    // ISpecifyPropertyPages: none; a control with pages answers its own.
    STDMETHODIMP GetPages(CAUUID* pages) noexcept override
    {
        if (!pages)
            return E_POINTER;
        pages->cElems = 0;
        pages->pElems = nullptr;
        return S_OK;
    }

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override
    {
        return ConnectionPoints().Enum(points);
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override
    {
        return ConnectionPoints().Find(iid, point);
    }

protected:
    // The control's own connection points, made in its constructor.
    CConnectionPoint* AddConnectionPoint(REFIID iid) noexcept { return ConnectionPoints().Add(this, iid); }
    IDataObject* OwnDataObject() noexcept override { return this; }
};

// A windowed control that sorts its properties into categories for a
// property browser (ICategorizeProperties) from the table it gives.
template <class Control, class... Others>
class CCategorizedControl : public CWindowedControl<Control, ICategorizeProperties, Others...> {
public:
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override
    {
        return MapCategory(Categories(), id, category);
    }
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override
    {
        return CategoryName(Categories(), category, name);
    }

protected:
    virtual const PropertyCategories& Categories() const noexcept = 0;
};

} // namespace kinovane
