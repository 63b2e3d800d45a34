/*
 * Carries the notifications of the loader, the edit manager and the two fonts to the browser. Each
 * advised source has a connection point and a cookie, filled by AdvisePoint and cleared by
 * UnadvisePoint, so there is at most one connection per source. A source may keep a sink alive
 * after the browser has gone, so teardown cuts the connections first and then clears the sinks'
 * back pointers.
 */
#include "BrowserListeners.h"

#include "PropertyBrowser.h"

#include <new>

namespace kinovane::properties {

namespace {

// Advises `sink` on the object's point for `iid`; the point and cookie are
// kept for the unadvise.
void AdvisePoint(IUnknown* object, REFIID iid, IUnknown* sink, ComPtr<IConnectionPoint>& point, DWORD& cookie)
{
    ComPtr<IConnectionPointContainer> container;
    // The sink is null when its allocation failed; the browser then simply hears nothing from this
    // source.
    if (!object || !sink || FAILED(object->QueryInterface(__uuidof(IConnectionPointContainer), container.put_void())))
        return;
    // The point is kept only when Advise succeeded, so a non-null point always comes with a cookie
    // that Unadvise can use.
    if (FAILED(container->FindConnectionPoint(iid, point.put())) || FAILED(point->Advise(sink, &cookie)))
        point = nullptr;
}

// Can be called repeatedly: the first call empties the point, and later ones find nothing to cut.
void UnadvisePoint(ComPtr<IConnectionPoint>& point, DWORD& cookie)
{
    if (point)
        point->Unadvise(cookie);
    point = nullptr;
    cookie = 0;
}

} // namespace

STDMETHODIMP CLoaderSink::PropertyChanged(IQdProperty* property) noexcept
{
    // Null once Detach has run; a late notification is then answered with S_OK and dropped.
    if (browser_)
        browser_->OnPropertyChanged(property);
    return S_OK;
}

STDMETHODIMP CLoaderSink::CategoryChanged(IQdCategory* category) noexcept
{
    if (browser_)
        browser_->OnCategoryChanged(category);
    return S_OK;
}

STDMETHODIMP CLoaderSink::BeginUpdate() noexcept
{
    if (browser_)
        browser_->OnLoaderBeginUpdate();
    return S_OK;
}

STDMETHODIMP CLoaderSink::EndUpdate() noexcept
{
    if (browser_)
        browser_->OnLoaderEndUpdate();
    return S_OK;
}

STDMETHODIMP CManagerSink::TypeAdded(IQdEditManager*, IQdPropertyType* type) noexcept
{
    if (browser_)
        browser_->OnTypeAdded(type);
    return S_OK;
}

STDMETHODIMP CManagerSink::TypeRemoved(IQdEditManager*, IQdPropertyType* type) noexcept
{
    if (browser_)
        browser_->OnTypeRemoved(type);
    return S_OK;
}

CBrowserListeners::CBrowserListeners(CPropertyBrowser* browser) noexcept : browser_(browser)
{
    loaderSink_.Attach(new (std::nothrow) CLoaderSink(browser));
    managerSink_.Attach(new (std::nothrow) CManagerSink(browser));
    for (auto& sink : fontSinks_)
        sink.Attach(CPropertyNotifySink::Create(this, -1));
}

CBrowserListeners::~CBrowserListeners()
{
    UnadviseLoader();
    UnadviseManager();
    if (loaderSink_)
        loaderSink_->Detach();
    if (managerSink_)
        managerSink_->Detach();
    for (auto& sink : fontSinks_)
        if (sink) {
            // The owner is cleared before disconnecting, so the sink no longer refers to this
            // object if it outlives it.
            sink->DetachOwner();
            sink->Disconnect();
        }
}

void CBrowserListeners::AdviseLoader(IUnknown* loader) noexcept
{
    // The old connection goes first, since overwriting its cookie would leave no way to end it. A
    // null loader therefore just disconnects.
    UnadviseLoader();
    AdvisePoint(loader, __uuidof(IQdComObjectLoaderEvents), loaderSink_.Get(), loaderPoint_, loaderCookie_);
}

void CBrowserListeners::UnadviseLoader() noexcept
{
    UnadvisePoint(loaderPoint_, loaderCookie_);
}

void CBrowserListeners::AdviseManager(IUnknown* manager) noexcept
{
    UnadviseManager();
    AdvisePoint(manager, __uuidof(IQdEditManagerEvents), managerSink_.Get(), managerPoint_, managerCookie_);
}

void CBrowserListeners::UnadviseManager() noexcept
{
    UnadvisePoint(managerPoint_, managerCookie_);
}

void CBrowserListeners::WatchFonts(IFontDisp* list, IFontDisp* desc) noexcept
{
    IFontDisp* fonts[2] = {list, desc};
    // Sink 0 follows the list font and sink 1 the description font; with (font, null), sink 0
    // connects and sink 1 disconnects.
    for (int i = 0; i < 2; ++i)
        if (fontSinks_[i]) {
            if (fonts[i])
                fontSinks_[i]->Connect(fonts[i]);
            else
                fontSinks_[i]->Disconnect();
        }
}

// Both font sinks report here, and the object passed on tells the browser which font changed.
void CBrowserListeners::OnPropertyChanged(CPropertyNotifySink*, IDispatch* object, DISPID) noexcept
{
    if (browser_)
        browser_->OnFontChanged(object);
}

} // namespace kinovane::properties
