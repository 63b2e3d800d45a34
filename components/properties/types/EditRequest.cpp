/*
 * Carries the details of one edit from a property type to the handlers of the request and brings
 * their answer back. Fill replaces all the request's details together, the getters hand them out
 * through COM, and put_Cancel lets a handler answer. Cancelled then counts any non-zero value as
 * taken over, so -1 and 1 mean the same.
 */
#include "EditRequest.h"

namespace kinovane::properties {
namespace {

template <class T>
HRESULT Give(T value, T* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

template <class Interface>
HRESULT GiveObject(const ComPtr<Interface>& held, Interface** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = held.CopyOut();
    return S_OK;
}

} // namespace

HRESULT CEditRequest::Create(CEditRequest** out) noexcept
{
    *out = new (std::nothrow) CEditRequest();
    // The allocation does not throw, so running out of memory comes back as a null pointer and
    // E_OUTOFMEMORY. The out pointer itself must not be null here.
    return *out ? S_OK : E_OUTOFMEMORY;
}

void CEditRequest::Fill(IQdProperty* property, IQdPropertyType* type, IUnknown* browser, const RECT& rect, LONG button,
                        LONG delta) noexcept
{
    property_ = ComPtr<IQdProperty>(property);
    type_ = ComPtr<IQdPropertyType>(type);
    browser_ = ComPtr<IUnknown>(browser);
    rect_ = rect;
    button_ = button;
    delta_ = delta;
    // Without this, a request filled a second time would still carry the answer given to the
    // first.
    cancel_ = 0;
}

STDMETHODIMP CEditRequest::get_SourceObject(IUnknown** source) noexcept
{
    if (!source)
        return E_POINTER;
    *source = nullptr;
    // The source is asked of the property at each call, not stored by Fill. Without a property the
    // call fails and leaves the caller a null result.
    if (!property_)
        return E_FAIL;
    return property_->get_SourceObject(source);
}

STDMETHODIMP CEditRequest::get_Property(IQdProperty** property) noexcept
{
    return GiveObject(property_, property);
}
STDMETHODIMP CEditRequest::get_PropertyType(IQdPropertyType** type) noexcept
{
    return GiveObject(type_, type);
}
STDMETHODIMP CEditRequest::get_Browser(IUnknown** browser) noexcept
{
    return GiveObject(browser_, browser);
}
STDMETHODIMP CEditRequest::get_Left(LONG* value) noexcept
{
    return Give(rect_.left, value);
}
STDMETHODIMP CEditRequest::get_Top(LONG* value) noexcept
{
    return Give(rect_.top, value);
}
STDMETHODIMP CEditRequest::get_Right(LONG* value) noexcept
{
    return Give(rect_.right, value);
}
STDMETHODIMP CEditRequest::get_Bottom(LONG* value) noexcept
{
    return Give(rect_.bottom, value);
}
STDMETHODIMP CEditRequest::get_Button(LONG* value) noexcept
{
    return Give(button_, value);
}
STDMETHODIMP CEditRequest::get_Delta(LONG* value) noexcept
{
    return Give(delta_, value);
}
STDMETHODIMP CEditRequest::get_Cancel(SHORT* cancel) noexcept
{
    return Give(cancel_, cancel);
}
STDMETHODIMP CEditRequest::put_Cancel(SHORT cancel) noexcept
{
    cancel_ = cancel;
    return S_OK;
}

} // namespace kinovane::properties
