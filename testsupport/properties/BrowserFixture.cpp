/*
 * Hosts the property browser control in a test window and plays both of its partners, one sink for
 * its events and one for its data loader. The constructor connects the two sinks, Show hands over
 * tables and a new source, and DataCacheAdded turns the tables into categories and properties.
 * Values then live in a map keyed by property name, which GetPropertyValue answers from and
 * SetPropertyValue overwrites, while the writes and events also go to text logs for tests to
 * compare. Key, Click and Show end in Settle, so a test can look at the windows as soon as they
 * return.
 */
#include "BrowserFixture.h"

#include <sstream>

namespace kinovane::testing {

namespace {

constexpr wchar_t kBrowserClass[] = L"local@Properties.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}";

// A source object with nothing to read: the provider makes its properties.
class CBareSource final : public CComObject<IUnknown> {
public:
    CBareSource() = default;
};

// Converts into a second VARIANT, so the caller's value keeps its type. VARIANT_ALPHABOOL makes a
// truth value "True" or "False" instead of "-1" or "0". A null string counts as empty text, and a
// value that can't become a string, such as VT_NULL, gives "?".
std::wstring TextOfValue(const VARIANT& value)
{
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR)))
        return L"?";
    std::wstring result = V_BSTR(&text) ? V_BSTR(&text) : L"";
    VariantClear(&text);
    return result;
}

} // namespace

std::wstring ValueText(const VARIANT& value)
{
    // VT_EMPTY has to be caught here, as it converts without an error to an empty string and would
    // look like a property whose text is "".
    return V_VT(&value) == VT_EMPTY ? L"(empty)" : TextOfValue(value);
}

std::wstring PropertyName(IQdProperty* property)
{
    if (!property)
        return L"-";
    CBstr name;
    property->get_Name(name.put());
    return name.Get() ? name.Get() : L"";
}

ComPtr<CProviderStandIn> CProviderStandIn::Make()
{
    ComPtr<CProviderStandIn> made;
    made.Attach(new CProviderStandIn());
    return made;
}

// Categories go in before properties, because a property refers to its category by ID. Both maps
// are keyed by name, so of two properties with the same name the later one is kept.
STDMETHODIMP CProviderStandIn::DataCacheAdded(IQdDataCache* cache) noexcept
{
    for (const CategorySpec& category : categories) {
        ComPtr<IQdCategory> added;
        CBstr name(SysAllocString(category.name.c_str()));
        cache->CreateCategory(name.Get(), category.id, nullptr, added.put());
    }
    for (const PropertySpec& spec : properties) {
        CVariant value;
        // A number's text is parsed as decimal: "12" is stored as VT_I4 12, and text that doesn't
        // start with a number becomes 0.
        if (spec.number) {
            V_VT(value.put()) = VT_I4;
            V_I4(&value.Get()) = _wtol(spec.text.c_str());
        } else {
            V_VT(value.put()) = VT_BSTR;
            V_BSTR(&value.Get()) = SysAllocString(spec.text.c_str());
        }
        // Stored before the property is created, so that a GetPropertyValue arriving during
        // CreateProperty would already find the value.
        CVariant stored;
        VariantCopy(stored.put(), &value.Get());
        values[spec.name] = std::move(stored);
        CBstr name(SysAllocString(spec.name.c_str()));
        CBstr type(SysAllocString(spec.type.c_str()));
        ComPtr<IQdProperty> property;
        cache->CreateProperty(name.Get(), type.Get(), spec.id, spec.category, &value.Get(), nullptr, property.put());
        if (!property)
            continue;
        if (spec.flags)
            property->put_Flags(spec.flags);
        if (!spec.description.empty()) {
            CBstr description(SysAllocString(spec.description.c_str()));
            property->put_Description(description.Get());
        }
        made[spec.name] = property;
    }
    return S_OK;
}

// An unknown name leaves the caller's value as it was and still returns S_OK, so a missing table
// entry doesn't show up as an error.
STDMETHODIMP CProviderStandIn::GetPropertyValue(IQdProperty* property, VARIANT* value) noexcept
{
    const auto found = values.find(PropertyName(property));
    if (found != values.end() && value) {
        VariantClear(value);
        VariantCopy(value, &found->second.Get());
    }
    return S_OK;
}

// Writing the number 7 to "Width" logs "Width=7" and replaces the stored value. A null value logs
// "Width=?" and leaves the stored one alone. The log keeps repeated writes in order, while the map
// holds just the last, in the type it was written with.
STDMETHODIMP CProviderStandIn::SetPropertyValue(IQdProperty* property, VARIANT* value) noexcept
{
    const std::wstring name = PropertyName(property);
    writes.push_back(name + L"=" + (value ? TextOfValue(*value) : L"?"));
    if (value) {
        CVariant stored;
        VariantCopy(stored.put(), value);
        values[name] = std::move(stored);
    }
    return S_OK;
}

std::wstring CProviderStandIn::ValueText(const std::wstring& name) const
{
    const auto found = values.find(name);
    return found == values.end() ? L"<none>" : TextOfValue(found->second.Get());
}

ComPtr<CBrowserEvents> CBrowserEvents::Make()
{
    ComPtr<CBrowserEvents> made;
    made.Attach(new CBrowserEvents());
    return made;
}

// Selecting "Width" when nothing was selected before logs "select Width -".
STDMETHODIMP CBrowserEvents::OnSelectionChange(IQdPropertyBrowser*, IQdProperty* now, IQdProperty* old) noexcept
{
    selected = PropertyName(now);
    log.push_back(L"select " + selected + L" " + PropertyName(old));
    return S_OK;
}

STDMETHODIMP CBrowserEvents::OnPropertyChange(IQdPropertyBrowser*, IQdProperty* property) noexcept
{
    log.push_back(L"change " + PropertyName(property));
    return S_OK;
}

STDMETHODIMP CBrowserEvents::OnListChanging(IQdPropertyBrowser*) noexcept
{
    log.push_back(L"changing");
    return S_OK;
}

STDMETHODIMP CBrowserEvents::OnListChanged(IQdPropertyBrowser*) noexcept
{
    log.push_back(L"changed");
    return S_OK;
}

STDMETHODIMP CBrowserEvents::OnBeforeEdit(IQdPropertyBrowser*, IQdEditRequest* request) noexcept
{
    LONG button = -1, delta = 0;
    request->get_Button(&button);
    request->get_Delta(&delta);
    // Logged before the cancel, so a refused edit appears in the log too. A button of -1 means
    // that the request didn't supply one.
    log.push_back(L"edit " + std::to_wstring(button) + L" " + std::to_wstring(delta));
    if (cancel)
        request->put_Cancel(1);
    return S_OK;
}

CBrowserHost::CBrowserHost(int width, int height, int x, int y)
{
    frame_ = std::make_unique<CRecordingWindow>(width, height, true);
    SetWindowPos(frame_->Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(frame_->Handle(), &client);
    CControlHost* host = nullptr;
    EXPECT_EQ(CControlHost::CreateInstance(&host), S_OK);
    host_.Attach(host);
    ComPtr<IDispatch> dispatch;
    // EXPECT is used because ASSERT returns from the function, which a constructor can't do. After
    // a failure the constructor goes on, and the null checks below skip what depends on the
    // control.
    EXPECT_EQ(CreateHostedControl(host, frame_->Handle(), nullptr, kBrowserClass, 0, 0, client.right, client.bottom,
                                  dispatch.put(), TRUE),
              S_OK);
    if (dispatch)
        dispatch->QueryInterface(__uuidof(IQdPropertyBrowser), browser_.put_void());
    control_ = host_ ? host_->ControlWindow() : nullptr;
    provider_ = CProviderStandIn::Make();
    events_ = CBrowserEvents::Make();
    ComPtr<IConnectionPointContainer> container;
    if (browser_ && SUCCEEDED(browser_->QueryInterface(__uuidof(IConnectionPointContainer), container.put_void())) &&
        SUCCEEDED(container->FindConnectionPoint(__uuidof(IQdPropertyBrowserEvents), eventsPoint_.put())))
        eventsPoint_->Advise(events_.Get(), &eventsCookie_);
    // The loader has connection points of its own, apart from the browser's. The provider must be
    // connected before Show adds a source, since it fills the cache from the loader's call.
    ComPtr<IQdComObjectLoader> loader;
    if (browser_)
        browser_->get_DataLoader(loader.put());
    container = nullptr;
    if (loader && SUCCEEDED(loader->QueryInterface(__uuidof(IConnectionPointContainer), container.put_void())) &&
        SUCCEEDED(container->FindConnectionPoint(__uuidof(IQdComObjectLoaderEvents), loaderPoint_.put())))
        loaderPoint_->Advise(provider_.Get(), &loaderCookie_);
    Settle();
}

// The sinks are disconnected first, while browser and loader are still held; then the browser is
// released and the host lets go of the control. The pump delivers what this has posted while the
// frame window still exists: frame_ is the first member declared, so it is destroyed last.
CBrowserHost::~CBrowserHost()
{
    if (loaderPoint_)
        loaderPoint_->Unadvise(loaderCookie_);
    if (eventsPoint_)
        eventsPoint_->Unadvise(eventsCookie_);
    loaderPoint_ = nullptr;
    eventsPoint_ = nullptr;
    browser_ = nullptr;
    if (host_)
        host_->DetachControl();
    host_ = nullptr;
    PumpMessages();
}

HWND CBrowserHost::List() const
{
    return control_ ? FindWindowExW(control_, nullptr, L"KinovanePropertyList", nullptr) : nullptr;
}

HWND CBrowserHost::Description() const
{
    return control_ ? FindWindowExW(control_, nullptr, L"EDIT", nullptr) : nullptr;
}

HWND CBrowserHost::EditBox() const
{
    // The list is checked first because FindWindowExW takes a null parent as the desktop and would
    // search top-level windows.
    return List() ? FindWindowExW(List(), nullptr, L"EDIT", nullptr) : nullptr;
}

HWND CBrowserHost::Button(int id) const
{
    return List() ? GetDlgItem(List(), id) : nullptr;
}

HWND CBrowserHost::Spin(bool horizontal) const
{
    HWND spin = nullptr;
    // Each pass goes on after the spin found last, until one has the wanted direction in its
    // UDS_HORZ style.
    while ((spin = FindWindowExW(List(), spin, UPDOWN_CLASSW, nullptr)) != nullptr)
        if (((GetWindowLongW(spin, GWL_STYLE) & UDS_HORZ) != 0) == horizontal)
            return spin;
    return nullptr;
}

void CBrowserHost::Show(std::vector<CategorySpec> categories, std::vector<PropertySpec> properties)
{
    // The tables must be in place before AddDataSource, as DataCacheAdded reads them when the
    // loader announces the new cache.
    provider_->categories = std::move(categories);
    provider_->properties = std::move(properties);
    ComPtr<IQdComObjectLoader> loader;
    browser_->get_DataLoader(loader.put());
    ASSERT_TRUE(loader);
    loader->RemoveAll();
    source_.Attach(new CBareSource());
    EXPECT_EQ(loader->AddDataSource(source_.Get()), S_OK);
    Settle();
}

std::vector<std::wstring> CBrowserHost::Rows() const
{
    std::vector<std::wstring> rows;
    const HWND list = List();
    if (!list)
        return rows;
    const int length = int(SendMessageW(list, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(std::size_t(length) + 1, L'\0');
    // WM_GETTEXT needs room for the closing null but doesn't count it in its result, so the resize
    // cuts it off again.
    text.resize(std::size_t(SendMessageW(list, WM_GETTEXT, WPARAM(length + 1), LPARAM(text.data()))));
    std::wstringstream lines(text);
    std::wstring line;
    while (std::getline(lines, line))
        if (!line.empty())
            rows.push_back(line);
    return rows;
}

void CBrowserHost::Settle()
{
    PumpMessages();
    if (control_)
        UpdateWindow(control_);
    // Painting can post more messages, hence the second pump.
    PumpMessages();
}

void CBrowserHost::Key(UINT key, HWND target)
{
    // By default the focused window when it lies in the browser, else the list.
    HWND to = target ? target : GetFocus();
    // This applies to a given target as well: a window that isn't a descendant of the control, or
    // the control itself, is replaced by the list.
    if (!to || !IsChild(control_, to))
        to = List();
    // The key waits in the thread's queue as a typed one does, and the queue
    // is emptied as a container's message loop empties it: the control's
    // pre-translation sees each key message first, and what it leaves is
    // translated and dispatched to the window.
    // As the program's frame does, keys typed into an edit box skip the
    // pre-translation, except Tab, Enter, Up and Down.
    const LPARAM scan = LPARAM(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    // Bits 16 to 23 carry the scan code and the low word a repeat count of 1. The release also
    // sets bits 30 and 31, "was down" and "going up". For Tab, scan code 0x0F, that makes
    // 0x000F0001 and 0xC00F0001.
    PostMessageW(to, WM_KEYDOWN, key, scan | 1);
    PostMessageW(to, WM_KEYUP, key, scan | LPARAM(0xC0000001));
    ComPtr<IOleInPlaceActiveObject> active;
    if (browser_)
        browser_->QueryInterface(__uuidof(IOleInPlaceActiveObject), active.put_void());
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        wchar_t className[16] = {};
        GetClassNameW(message.hwnd, className, 16);
        const bool editBox = _wcsicmp(className, L"Edit") == 0 && message.wParam != VK_TAB &&
                             message.wParam != VK_RETURN && message.wParam != VK_UP && message.wParam != VK_DOWN;
        const bool isKey = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
        if (isKey && !editBox && active && active->TranslateAccelerator(&message) == S_OK)
            continue;
        // The WM_CHAR made here joins the same queue, so a later pass picks it up and it goes
        // through the same checks.
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Settle();
}

void CBrowserHost::Click(int x, int y, UINT message)
{
    // Just the one message is sent, so a press has no release unless the test calls again with
    // WM_LBUTTONUP.
    SendMouse(List(), message, x, y, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0);
    Settle();
}

RECT CBrowserHost::InList(HWND child) const
{
    RECT rect{};
    GetWindowRect(child, &rect);
    // A RECT is mapped as its two corner points. With the list's client area at (50, 80) on the
    // screen, a child at (150, 100) gets left 100 and top 20.
    MapWindowPoints(nullptr, List(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace kinovane::testing
