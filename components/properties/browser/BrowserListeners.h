// What the browser listens to: its loader's and its edit manager's
// notifications and the changes of its two fonts. The sinks are objects of
// their own that point back at the browser without a reference, so that the
// objects they are advised to hold no cycle through the browser.
#pragma once

#include "PropertyNotifySink.h"
#include "Properties_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

namespace kinovane::properties {

class CPropertyBrowser;

class CLoaderSink final : public CComObject<IQdComObjectLoaderEvents> {
public:
    explicit CLoaderSink(CPropertyBrowser* browser) noexcept : browser_(browser) {}
    void Detach() noexcept { browser_ = nullptr; }

    STDMETHODIMP DataCacheAdded(IQdDataCache*) noexcept override { return S_OK; }
    STDMETHODIMP DataCacheRemoved(IQdDataCache*) noexcept override { return S_OK; }
    STDMETHODIMP GetPropertyValue(IQdProperty*, VARIANT*) noexcept override { return S_OK; }
    STDMETHODIMP SetPropertyValue(IQdProperty*, VARIANT*) noexcept override { return S_OK; }
    STDMETHODIMP PropertyChanged(IQdProperty* property) noexcept override;
    STDMETHODIMP CategoryChanged(IQdCategory* category) noexcept override;
    STDMETHODIMP BeginUpdate() noexcept override;
    STDMETHODIMP EndUpdate() noexcept override;

private:
    ~CLoaderSink() override = default;
    CPropertyBrowser* browser_;
};

class CManagerSink final : public CComObject<IQdEditManagerEvents> {
public:
    explicit CManagerSink(CPropertyBrowser* browser) noexcept : browser_(browser) {}
    void Detach() noexcept { browser_ = nullptr; }

    STDMETHODIMP TypeAdded(IQdEditManager*, IQdPropertyType* type) noexcept override;
    STDMETHODIMP TypeRemoved(IQdEditManager*, IQdPropertyType* type) noexcept override;

private:
    ~CManagerSink() override = default;
    CPropertyBrowser* browser_;
};

// The connections of one browser: made with it, cut when it goes.
class CBrowserListeners final : private IPropertyChangeOwner {
public:
    explicit CBrowserListeners(CPropertyBrowser* browser) noexcept;
    ~CBrowserListeners();
    CBrowserListeners(const CBrowserListeners&) = delete;
    CBrowserListeners& operator=(const CBrowserListeners&) = delete;

    // Advises the loader sink; Unadvise before the loader goes.
    void AdviseLoader(IUnknown* loader) noexcept;
    void UnadviseLoader() noexcept;
    void AdviseManager(IUnknown* manager) noexcept;
    void UnadviseManager() noexcept;
    // Listens to the changes of the list and description fonts.
    void WatchFonts(IFontDisp* list, IFontDisp* desc) noexcept;

private:
    void OnPropertyChanged(CPropertyNotifySink* sink, IDispatch* object, DISPID id) noexcept override;

    CPropertyBrowser* browser_;
    ComPtr<CLoaderSink> loaderSink_;
    ComPtr<CManagerSink> managerSink_;
    ComPtr<IConnectionPoint> loaderPoint_;
    DWORD loaderCookie_ = 0;
    ComPtr<IConnectionPoint> managerPoint_;
    DWORD managerCookie_ = 0;
    ComPtr<CPropertyNotifySink> fontSinks_[2];
};

} // namespace kinovane::properties
