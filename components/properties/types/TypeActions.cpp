/*
 * Moves values between a property and its type, and runs the push button of a cell. Writes go
 * through PutValue, which checks for null and keeps the property alive during the call; the As
 * functions share ConvertTo and leave `out` alone when it fails. CCellButton stores no press of
 * its own: the capture and pushed state sit in the browser's site, where Pushed reads them back
 * for drawing.
 */
#include "TypeActions.h"
#include "com/BestEffort.h"

namespace kinovane::properties {

CVariant ValueOf(IQdProperty* property) noexcept
{
    CVariant value;
    if (property)
        BestEffort(property->get_Value(value.put()));
    return value;
}

HRESULT PutValue(IQdProperty* property, const VARIANT& value) noexcept
{
    if (!property)
        return E_POINTER;
    ComPtr<IQdProperty> held(property); // the setter may drop the row
    return held->put_Value(value);
}

// `type` must be a variant type stored in two bytes, like VT_I2 or VT_BOOL, since the number is
// written through V_I2 whatever the type.
HRESULT PutShort(IQdProperty* property, SHORT value, VARTYPE type) noexcept
{
    VARIANT made;
    V_VT(&made) = type;
    V_I2(&made) = value;
    return PutValue(property, made);
}

HRESULT PutDouble(IQdProperty* property, double value) noexcept
{
    VARIANT made;
    V_VT(&made) = VT_R8;
    V_R8(&made) = value;
    return PutValue(property, made);
}

HRESULT PutNullObject(IQdProperty* property) noexcept
{
    VARIANT made;
    V_VT(&made) = VT_DISPATCH;
    V_DISPATCH(&made) = nullptr;
    return PutValue(property, made);
}

namespace {

bool ConvertTo(const VARIANT& value, VARTYPE type, VARIANT& out) noexcept
{
    // VariantChangeType clears its destination first, so it must start initialised. The callers
    // need no clear afterwards, as their numeric results own nothing.
    VariantInit(&out);
    return SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&value), 0, type));
}

} // namespace

bool AsDouble(const VARIANT& value, double& out) noexcept
{
    VARIANT converted;
    if (!ConvertTo(value, VT_R8, converted))
        return false;
    out = V_R8(&converted);
    return true;
}

bool AsLong(const VARIANT& value, LONG& out) noexcept
{
    VARIANT converted;
    if (!ConvertTo(value, VT_I4, converted))
        return false;
    out = V_I4(&converted);
    return true;
}

// A VT_R8 of 3000000000 converts here but makes AsLong return false, as it is above 2147483647.
bool AsUnsigned(const VARIANT& value, ULONG& out) noexcept
{
    VARIANT converted;
    if (!ConvertTo(value, VT_UI4, converted))
        return false;
    out = V_UI4(&converted);
    return true;
}

bool IsIntegerType(VARTYPE type) noexcept
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool KeyHeld(int key) noexcept
{
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// A non-null `site_` implies a non-null `browser_`, which is why the methods below test only the
// site. `browser_` is a plain pointer, so the button must not outlive the browser.
CCellButton::CCellButton(IQdPropertyBrowser* browser) noexcept : browser_(browser)
{
    if (browser)
        BestEffort(browser->QueryInterface(__uuidof(IQdBrowserSite), site_.put_void()));
}

bool CCellButton::Captures(IQdProperty* property) const noexcept
{
    return site_ && site_->HasCapture(property) == S_OK;
}

bool CCellButton::Pushed(IQdProperty* property) const noexcept
{
    LONG state = 0;
    return Captures(property) && SUCCEEDED(site_->GetState(1, &state)) && state != 0;
}

void CCellButton::Capture(IQdProperty* property) noexcept
{
    if (site_)
        site_->SetCapture(property);
}

void CCellButton::Press(IQdProperty* property) noexcept
{
    if (!site_)
        return;
    site_->SetCapture(property);
    site_->SetState(-1, 1);
    // Redrawn last, because Pushed needs both the capture and the state to be set.
    browser_->RedrawProperty(property);
}

void CCellButton::Track(IQdProperty* property, POINT point, const RECT& cell) noexcept
{
    if (!Captures(property))
        return;
    // S_OK alone leads to a redraw; another success code does not.
    if (site_->SetState(-1, PtInRect(&cell, point) ? 1 : 0) == S_OK)
        browser_->RedrawProperty(property);
}

bool CCellButton::Release(IQdProperty* property, POINT point, const RECT& cell, bool& inside) noexcept
{
    inside = false;
    if (!Captures(property))
        return false;
    // Released before the redraw, so that Pushed is already false and the button is drawn up.
    site_->SetCapture(nullptr);
    browser_->RedrawProperty(property);
    inside = PtInRect(&cell, point) != FALSE;
    return true;
}

} // namespace kinovane::properties

namespace kinovane::properties {

void ReportPropertyChanged(IQdPropertyBrowser* browser, IQdProperty* property) noexcept
{
    if (!browser)
        return;
    ComPtr<IQdComObjectLoader> loader;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ComPtr<IEnumConnections> connections;
    if (FAILED(browser->get_DataLoader(loader.put())) || !loader || FAILED(loader.As(&container)) ||
        FAILED(container->FindConnectionPoint(__uuidof(IQdComObjectLoaderEvents), point.put())) ||
        FAILED(point->EnumConnections(connections.put())) || !connections)
        return;
    CONNECTDATA data{};
    while (connections->Next(1, &data, nullptr) == S_OK) {
        ComPtr<IUnknown> connected;
        // Attach takes over the reference that Next added, so each listener is released at the end
        // of its turn.
        connected.Attach(data.pUnk);
        ComPtr<IQdComObjectLoaderEvents> sink;
        if (connected && SUCCEEDED(connected.As(&sink)))
            sink->PropertyChanged(property);
    }
}

} // namespace kinovane::properties
