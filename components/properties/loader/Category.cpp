/*
 * Keeps the name, number and picture of one category and tells the loader when a setter changes
 * them. The setters pass the result of their store through Changed, which raises the event on
 * success and returns that result to the caller.
 */
#include "Category.h"

#include "ObjectLoader.h"
#include "com/HeldReference.h"

namespace kinovane::properties {

// Fills the fields directly instead of through the setters, so making a category raises no event.
// The caller owns the returned reference; null means memory ran out.
CCategory* CCategory::Create(CObjectLoader* loader, BSTR name, LONG id) noexcept
{
    auto* made = new (std::nothrow) CCategory();
    if (!made)
        return nullptr;
    made->loader_ = loader;
    made->id_ = id;
    if (FAILED(AssignBstr(made->name_, name))) {
        ReleaseReference(made);
        return nullptr;
    }
    return made;
}

HRESULT CCategory::Changed(HRESULT stored) noexcept
{
    // After DetachLoader there is nobody to tell, and a change is stored silently.
    if (SUCCEEDED(stored) && loader_) {
        // A listener may drop the last outside reference during the event; this one keeps the
        // object alive until the call is over.
        ComPtr<IQdCategory> keepAlive(this);
        loader_->RaiseCategoryChanged(this);
    }
    return stored;
}

STDMETHODIMP CCategory::get_Name(BSTR* value) noexcept
{
    return CopyBstrOut(name_.Get(), value);
}
STDMETHODIMP CCategory::put_Name(BSTR value) noexcept
{
    return Changed(AssignBstr(name_, value));
}

STDMETHODIMP CCategory::get_CategoryID(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = id_;
    return S_OK;
}

STDMETHODIMP CCategory::put_CategoryID(LONG value) noexcept
{
    // The old number is not compared, so storing the same value again is reported too.
    id_ = value;
    return Changed(S_OK);
}

STDMETHODIMP CCategory::get_Picture(IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = picture_.CopyOut();
    return S_OK;
}

STDMETHODIMP CCategory::putref_Picture(IPictureDisp* picture) noexcept
{
    picture_ = ComPtr<IPictureDisp>(picture);
    return Changed(S_OK);
}

} // namespace kinovane::properties
