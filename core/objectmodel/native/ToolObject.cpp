/*
 * Passes the calls of a tool interface on to schema methods of the same name. Arguments travel to
 * InvokeMethod as an array of VARIANTs in their declared order; SetLastPoint and OnSetCursor also
 * read a value back. Properties such as Key and Desc are read from the object's named values.
 * Startup and Shutdown enclose the time in which the host and the view are held.
 */
#include "native/ToolObject.h"

namespace kinovane {

namespace {

// The three makers set the type tag under which the method receives its argument; numbers own no
// memory, so these VARIANTs need no VariantClear.
VARIANT Long(LONG value) noexcept
{
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

VARIANT Short(SHORT value) noexcept
{
    VARIANT v;
    V_VT(&v) = VT_I2;
    V_I2(&v) = value;
    return v;
}

VARIANT Float(float value) noexcept
{
    VARIANT v;
    V_VT(&v) = VT_R4;
    V_R4(&v) = value;
    return v;
}

} // namespace

STDMETHODIMP CToolObject::get_Version(BSTR* pVal) noexcept
{
    return GetValueStringByName(L"Version", pVal);
}

STDMETHODIMP CToolObject::get_Key(ULONG* pVal) noexcept
{
    return GetValueDWORDByName(L"Key", reinterpret_cast<DWORD*>(pVal));
}

STDMETHODIMP CToolObject::put_Key(ULONG newVal) noexcept
{
    // The bits travel as a signed Long: a key of 0xFFFFFFFF is handed on as -1.
    VARIANT key = Long(LONG(newVal));
    return SetValueByName(L"Key", &key);
}

STDMETHODIMP CToolObject::get_Category(BSTR* pVal) noexcept
{
    return GetValueStringByName(L"Category", pVal);
}

STDMETHODIMP CToolObject::get_Desc(BSTR* pVal) noexcept
{
    return GetValueStringByName(L"Desc", pVal);
}

STDMETHODIMP CToolObject::get_flags(ULONG* pVal) noexcept
{
    return GetValueDWORDByName(L"Flags", reinterpret_cast<DWORD*>(pVal));
}

STDMETHODIMP CToolObject::Startup(IEditCharacter* host, ICharacterView* view) noexcept
{
    // Taken before the method runs, so that its listeners already find Host and View set.
    host_ = ComPtr<IEditCharacter>(host);
    view_ = ComPtr<ICharacterView>(view);
    return InvokeMethod(L"Startup", nullptr, 0, nullptr, 0);
}

STDMETHODIMP CToolObject::Shutdown() noexcept
{
    // The method still sees the host and the view; they are let go afterwards, even when it fails.
    const HRESULT result = InvokeMethod(L"Shutdown", nullptr, 0, nullptr, 0);
    view_ = nullptr;
    host_ = nullptr;
    return result;
}

void CToolObject::DetachSelf() noexcept
{
    // An object leaving its tree without Shutdown lets go of both here; the schema method is not
    // run.
    view_ = nullptr;
    host_ = nullptr;
    CPlainObject::DetachSelf();
}

STDMETHODIMP CToolObject::SetActive(LONG active) noexcept
{
    VARIANT param = Long(active);
    return InvokeMethod(L"SetActive", &param, 1, nullptr, 0);
}

HRESULT CToolObject::PointCall(const wchar_t* method, LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    VARIANT params[5] = {Long(button), Short(pane), Short(view), Float(x), Float(y)};
    return InvokeMethod(method, params, 5, nullptr, 0);
}

STDMETHODIMP CToolObject::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    return PointCall(L"SetStartPoint", button, pane, view, x, y);
}

STDMETHODIMP CToolObject::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    return PointCall(L"SetCurPoint", button, pane, view, x, y);
}

STDMETHODIMP CToolObject::SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept
{
    VARIANT params[3] = {Long(button), Short(pane), Short(view)};
    VARIANT result;
    VariantInit(&result);
    InvokeMethod(L"SetLastPoint", params, 3, &result, 1);
    // The answer rests on the return value alone: a Long 1 goes back as S_FALSE, while a result of
    // another type, or none, counts as S_OK.
    const HRESULT answer = V_VT(&result) == VT_I4 ? HRESULT(V_I4(&result)) : S_OK;
    VariantClear(&result);
    return answer;
}

STDMETHODIMP CToolObject::OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept
{
    VARIANT params[4] = {Short(pane), Short(view), Float(x), Float(y)};
    return InvokeMethod(L"OnMouseMove", params, 4, nullptr, 0);
}

STDMETHODIMP CToolObject::OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept
{
    VARIANT params[4] = {Short(pane), Short(view), Float(x), Float(y)};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = InvokeMethod(L"OnSetCursor", params, 4, &result, 1);
    // The declared Bool comes back false when no listener answered: only a
    // true answer changes the caller's flag.
    if (handled && V_VT(&result) == VT_BOOL && V_BOOL(&result))
        *handled = V_BOOL(&result);
    // Frees what a listener may have returned in another type, such as a string.
    VariantClear(&result);
    return hr;
}

STDMETHODIMP CToolObject::Render(SHORT pane, SHORT view) noexcept
{
    VARIANT params[2] = {Short(pane), Short(view)};
    return InvokeMethod(L"Render", params, 2, nullptr, 0);
}

STDMETHODIMP CToolObject::Render2d(SHORT pane, SHORT view) noexcept
{
    VARIANT params[2] = {Short(pane), Short(view)};
    return InvokeMethod(L"Render2d", params, 2, nullptr, 0);
}

CUserObject* NewToolObject()
{
    return new (std::nothrow) CToolObject();
}

} // namespace kinovane
