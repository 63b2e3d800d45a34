/*
 * Hosts controls in one window behind a common tab strip and shows one of them at a time. Entry i
 * of tabs_ belongs to header i of the strip, so the two lists are appended to and emptied
 * together. The strip exists from OnWindowCreated until WM_DESTROY, and tabs can be added only in
 * that time. New tabs, size changes and selection changes all lead to LayoutTab, which places the
 * chosen tab's control and hides the others.
 */
#include "TabHost.h"
#include "VersionStream.h"
#include "com/HeldReference.h"

#include "Collection.h"
#include "DefaultFont.h"
#include "ControlHost.h"
#include "OwnClasses.h"
#include "Picture.h"
#include "Records.h"
#include "TextConversion.h"
#include "ThemedScrollBarPainter.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <new>

namespace kinovane::properties {

namespace {

// Several tabs put their controls this far inside the strip, and below the
// headers by this much more.
constexpr int kTabInset = 5;
constexpr int kTabHeaders = 25;

} // namespace

CTabHost::CTabHost() noexcept
{
    SetControlClass(CLSID_QdTab, 0);
    CreateDefaultFont(false, font_.put());
}

CTabHost::~CTabHost()
{
    // The hosts go before the window that contains them. If destroying the window brings a
    // WM_DESTROY here, its RemoveAll finds an empty list.
    RemoveAll();
    DestroyControlWindow();
}

// Turns the caller's class text into the string the control is created from. Empty means that no
// control is created, though AddTab still adds the tab.
std::wstring CTabHost::ClassStringFor(BSTR clsid)
{
    if (!clsid)
        return {};
    const std::wstring text(clsid, SysStringLen(clsid));
    if (IsOwnClassString(text.c_str()))
        return L"local@properties.dll/" + text;
    // A class named by data never loads a library of its own choosing.
    std::wstring lower = text;
    for (wchar_t& c : lower)
        c = wchar_t(towlower(c));
    if (lower.rfind(L"local@", 0) == 0 || lower.find(L".dll") != std::wstring::npos)
        return {};
    return text;
}

STDMETHODIMP CTabHost::AddTab(BSTR name, BSTR clsid, IDispatch** control) noexcept
{
    if (!strip_)
        return S_OK;
    CControlHost* host = nullptr;
    if (FAILED(CControlHost::CreateInstance(&host)) || !host)
        return S_OK;
    Tab tab;
    tab.host = host;
    try {
        const std::wstring classString = ClassStringFor(clsid);
        if (!classString.empty())
            CreateHostedControl(host, strip_, nullptr, classString.c_str(), 0, 0, 100, 100, tab.control.put(), TRUE);
        // A control that could not be created still gets its entry, with a null control, because
        // the header is inserted regardless and the indexes must keep matching.
        tabs_.push_back(tab);
    } catch (const std::bad_alloc&) {
        host->DetachControl();
        ReleaseReference(host);
        return S_OK;
    }
    if (control) {
        *control = tab.control.Get();
        if (*control)
            NewReference((*control));
    }
    // The header's text in the ANSI code page, as the strip takes it.
    std::string text = BstrToAnsi(name);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    // The current count is the index past the last header: with two headers the new one becomes
    // index 2, as its entry in tabs_ did.
    const int count = int(SendMessageW(strip_, TCM_GETITEMCOUNT, 0, 0));
    SendMessageW(strip_, TCM_INSERTITEMA, WPARAM(count), LPARAM(&item));
    LayoutTab(0);
    return S_OK;
}

STDMETHODIMP CTabHost::RemoveAll() noexcept
{
    if (strip_)
        SendMessageW(strip_, TCM_DELETEALLITEMS, 0, 0);
    // The list is emptied before any control is let go, so a call that comes back in during the
    // teardown sees no half-released tabs.
    std::vector<Tab> tabs;
    tabs.swap(tabs_);
    for (Tab& tab : tabs) {
        tab.control = nullptr;
        tab.host->DetachControl();
        ReleaseReference(tab.host);
    }
    return S_OK;
}

STDMETHODIMP CTabHost::get_Tabs(IUnknown** tabs) noexcept
{
    if (!tabs)
        return E_POINTER;
    *tabs = nullptr;
    if (tabs_.empty())
        return S_OK;
    std::vector<VARIANT> items(tabs_.size());
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        V_VT(&items[i]) = VT_DISPATCH;
        // The pointer is borrowed from the tab without a new reference, so these variants must not
        // be cleared here.
        V_DISPATCH(&items[i]) = tabs_[i].control.Get();
    }
    IEnumVARIANT* made = nullptr;
    const HRESULT hr = CreateVariantEnumerator(items.data(), items.size(), Identity(), &made);
    *tabs = made;
    return hr;
}

// An index out of range, such as the -1 the strip answers without a selection, or a tab without a
// control window hides every control.
void CTabHost::LayoutTab(int index) noexcept
{
    const bool valid =
        index >= 0 && std::size_t(index) < tabs_.size() && tabs_[std::size_t(index)].host->ControlWindow();
    if (valid && strip_ && Window()) {
        RECT client{};
        ::GetClientRect(Window(), &client);
        // The strip is sized first because the control's area is taken from its client rectangle.
        MoveWindow(strip_, 0, 0, client.right, client.bottom, TRUE);
        RECT area{};
        ::GetClientRect(strip_, &area);
        // A single tab covers the whole strip, its header included. In a strip area of 400 by 300,
        // two tabs leave the control left 5, top 30, right 395 and bottom 295.
        if (tabs_.size() >= 2) {
            InflateRect(&area, -kTabInset, -kTabInset);
            area.top += kTabHeaders;
        }
        CControlHost* host = tabs_[std::size_t(index)].host;
        host->OnPosRectChange(&area);
        ShowWindow(host->ControlWindow(), SW_SHOW);
    }
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if ((!valid || int(i) != index) && tabs_[i].host->ControlWindow())
            ShowWindow(tabs_[i].host->ControlWindow(), SW_HIDE);
}

void CTabHost::OnWindowCreated()
{
    const UiVisualStyles& styles = SystemVisualStyles();
    if (styles.EnableThemeDialogTexture)
        styles.EnableThemeDialogTexture(Window(), ETDT_DISABLE);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES};
    // Registers the tab control's window class, without which the creation below can fail.
    InitCommonControlsEx(&controls);
    strip_ =
        CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER,
                        0, 0, 0, 0, Window(), nullptr, ModuleInstance(), nullptr);
    // The strip does not own the font it is given; font_ keeps the handle alive.
    if (strip_ && FontHandleOf(font_.Get()))
        SendMessageW(strip_, WM_SETFONT, WPARAM(FontHandleOf(font_.Get())), FALSE);
    LayoutTab(0);
}

LRESULT CTabHost::OnKey(WPARAM key) noexcept
{
    if ((key == VK_LEFT || key == VK_RIGHT) && strip_) {
        // A changed selection comes back as TCN_SELCHANGE in OnMessage, which lays out the new
        // tab.
        if (SendMessageW(strip_, WM_KEYDOWN, key, 0) == 0)
            return 0;
        return kKeyNotHandled;
    }
    const int selected = strip_ ? int(SendMessageW(strip_, TCM_GETCURSEL, 0, 0)) : -1;
    if (selected < 0 || std::size_t(selected) >= tabs_.size() || !tabs_[std::size_t(selected)].host->ControlWindow())
        return kKeyNotHandled;
    ComPtr<IOleInPlaceObjectWindowless> windowless;
    IUnknown* control = tabs_[std::size_t(selected)].host->Control();
    if (!control || FAILED(control->QueryInterface(__uuidof(IOleInPlaceObjectWindowless), windowless.put_void())) ||
        !windowless)
        return kKeyNotHandled;
    // Preset to not handled, so a control that leaves the result alone does not swallow the key.
    LRESULT result = kKeyNotHandled;
    windowless->OnWindowMessage(WM_KEYDOWN, key, 0, &result);
    return result == 0 ? 0 : kKeyNotHandled;
}

LRESULT CTabHost::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // The parent gets WM_DESTROY before its children are destroyed, so the strip can still
        // take the message RemoveAll sends. Its handle is cleared only afterwards.
        RemoveAll();
        strip_ = nullptr;
        break;
    case WM_SIZE: {
        const int selected = strip_ ? int(SendMessageW(strip_, TCM_GETCURSEL, 0, 0)) : -1;
        LayoutTab(selected);
        // LayoutTab leaves the strip's size alone when the selected tab has no control window, or
        // there is no tab, so it is set here as well.
        if (strip_)
            MoveWindow(strip_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    }
    case WM_ERASEBKGND:
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->hwndFrom == strip_ && header->code == TCN_SELCHANGE) {
            LayoutTab(int(SendMessageW(strip_, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        break;
    }
    case WM_KEYDOWN:
        return OnKey(wParam);
    default:
        break;
    }
    return CWindowedControlCore::OnMessage(message, wParam, lParam);
}

void CTabHost::DrawContent(HDC dc, const RECT& bounds)
{
    // A system colour brush belongs to the system and is not deleted.
    FillRect(dc, &bounds, GetSysColorBrush(COLOR_BTNFACE));
}

STDMETHODIMP CTabHost::Load(IStream* stream) noexcept
{
    // Only the stream is passed on, so loading adds no tabs; they come from AddTab.
    return LoadVersionOnly(stream);
}

STDMETHODIMP CTabHost::Save(IStream* stream, BOOL clearDirty) noexcept
{
    return SaveVersionOnly(*this, stream, clearDirty);
}

STDMETHODIMP CTabHost::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    return VersionOnlySize(size);
}

} // namespace kinovane::properties
