// The property browser in a test container: a top-level window with a
// control host, the browser made through "local@properties.dll", and a
// stand-in for the program's property provider that fills the loader's data
// cache with categories and properties from a table, answers their values
// and writes down every value written.
#pragma once

#include "ControlHost.h"
#include "OleValues.h"
#include "PropertiesTestSupport.h"
#include "WindowCapture.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::testing {

struct CategorySpec {
    std::wstring name;
    LONG id = 0;
};

struct PropertySpec {
    std::wstring name;
    std::wstring type = L"Text";
    LONG id = 0;
    LONG category = -1;
    std::wstring text; // the value, a string unless `number` is set
    bool number = false;
    LONG flags = 0;
    std::wstring description;
};

// Feeds the loader the way the program's provider does, and records writes
// as "name=value" (the value as text).
class CProviderStandIn final : public CComObject<IQdComObjectLoaderEvents> {
public:
    static ComPtr<CProviderStandIn> Make();
    std::vector<CategorySpec> categories;
    std::vector<PropertySpec> properties;
    std::map<std::wstring, CVariant> values;
    std::vector<std::wstring> writes;
    // The made properties by name.
    std::map<std::wstring, ComPtr<IQdProperty>> made;

    STDMETHODIMP DataCacheAdded(IQdDataCache* cache) noexcept override;
    STDMETHODIMP DataCacheRemoved(IQdDataCache*) noexcept override { return S_OK; }
    STDMETHODIMP GetPropertyValue(IQdProperty* property, VARIANT* value) noexcept override;
    STDMETHODIMP SetPropertyValue(IQdProperty* property, VARIANT* value) noexcept override;
    STDMETHODIMP PropertyChanged(IQdProperty*) noexcept override { return S_OK; }
    STDMETHODIMP CategoryChanged(IQdCategory*) noexcept override { return S_OK; }
    STDMETHODIMP BeginUpdate() noexcept override { return S_OK; }
    STDMETHODIMP EndUpdate() noexcept override { return S_OK; }

    std::wstring ValueText(const std::wstring& name) const;

private:
    CProviderStandIn() = default;
    ~CProviderStandIn() override = default;
};

// What the browser tells its container: "select <new> <old>" (null as
// "-"), "change <name>", "changing", "changed", "edit <button> <delta>".
// `cancel` makes OnBeforeEdit cancel.
class CBrowserEvents final : public CComObject<IQdPropertyBrowserEvents> {
public:
    static ComPtr<CBrowserEvents> Make();
    std::vector<std::wstring> log;
    bool cancel = false;
    std::wstring selected; // the last selected property's name, "-" for none

    STDMETHODIMP OnSelectionChange(IQdPropertyBrowser*, IQdProperty* now, IQdProperty* old) noexcept override;
    STDMETHODIMP OnPropertyChange(IQdPropertyBrowser*, IQdProperty* property) noexcept override;
    STDMETHODIMP OnListChanging(IQdPropertyBrowser*) noexcept override;
    STDMETHODIMP OnListChanged(IQdPropertyBrowser*) noexcept override;
    STDMETHODIMP OnBeforeEdit(IQdPropertyBrowser*, IQdEditRequest* request) noexcept override;

private:
    CBrowserEvents() = default;
    ~CBrowserEvents() override = default;
};

std::wstring PropertyName(IQdProperty* property);
// A value as text ("True" and "False" for truth values), "(empty)" for no
// value and "?" for one without a text.
std::wstring ValueText(const VARIANT& value);

class CBrowserHost {
public:
    // A window of the size at (x, y) on the screen, the browser filling it.
    explicit CBrowserHost(int width = 360, int height = 300, int x = 40, int y = 40);
    ~CBrowserHost();
    CBrowserHost(const CBrowserHost&) = delete;
    CBrowserHost& operator=(const CBrowserHost&) = delete;

    IQdPropertyBrowser* Browser() const { return browser_.Get(); }
    CProviderStandIn& Provider() { return *provider_.Get(); }
    CBrowserEvents& Events() { return *events_.Get(); }
    HWND Frame() const { return frame_ ? frame_->Handle() : nullptr; }
    HWND Control() const { return control_; }
    HWND List() const;
    HWND Description() const;
    // The editor windows inside the list: the edit box, a button by control
    // ID (1 drop-down, 2 pop-up, 3 variant), the spins.
    HWND EditBox() const;
    HWND Button(int id) const;
    HWND Spin(bool horizontal) const;

    // Hands the loader a source object; the provider fills its cache, and
    // the rows are rebuilt when the loader ends its update.
    void Show(std::vector<CategorySpec> categories, std::vector<PropertySpec> properties);
    // The visible rows as the list reports them: one line each, indented by
    // two spaces a level, the selected one marked with "*".
    std::vector<std::wstring> Rows() const;
    // Delivers posted work (reload, hiding the drop-down) and paints.
    void Settle();
    // Types a key at the target (by default the focused window inside the
    // browser, else the list): it goes through the thread's queue and the
    // control's pre-translation as in the program's message loop.
    void Key(UINT key, HWND target = nullptr);
    void Click(int x, int y, UINT message = WM_LBUTTONDOWN);
    // The rectangle of a child window in the list's client coordinates.
    RECT InList(HWND child) const;

private:
    std::unique_ptr<CRecordingWindow> frame_;
    ComPtr<CControlHost> host_;
    ComPtr<IQdPropertyBrowser> browser_;
    ComPtr<CProviderStandIn> provider_;
    ComPtr<CBrowserEvents> events_;
    ComPtr<IConnectionPoint> loaderPoint_, eventsPoint_;
    DWORD loaderCookie_ = 0, eventsCookie_ = 0;
    ComPtr<IUnknown> source_;
    HWND control_ = nullptr;
};

} // namespace kinovane::testing
