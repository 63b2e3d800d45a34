// The texture's path and the lazy load of its pixels through the host.
#include "texture/Texture.h"

#include "classes/UserClassRoot.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <string>

namespace kinovane {

namespace {

// Writes the message of a load that failed to the host's output pane.
void ReportInvalidPath(IEditCharacter* host, const std::wstring& path) noexcept
{
    try {
        const std::wstring text = L"Invalid texture path: " + path + L"\r\n";
        host->OutputText(text.c_str());
    } catch (const std::bad_alloc&) {
        // The load failed all the same; only its message is lost.
    }
}

HRESULT PathVariant(const std::wstring& path, bool has, VARIANT& out) noexcept
{
    V_VT(&out) = VT_BSTR;
    V_BSTR(&out) = has ? SysAllocStringLen(path.data(), UINT(path.size())) : nullptr;
    return (has && !V_BSTR(&out)) ? E_OUTOFMEMORY : S_OK;
}

} // namespace

HRESULT CTexture::LoadFromPath() noexcept
{
    if (!root_ || !root_->GetCacheTextures())
        return S_OK;
    ComPtr<IEditCharacter> host;
    if (FAILED(root_->GetHost(host.put())) || !host)
        return S_OK;
    std::wstring path;
    LONG filter;
    eTextureFormat format;
    {
        CLockGuard lock(lock_);
        // The host's importer reads the texture back while it fills it; that
        // read must not start a second load.
        if (loading_)
            return S_OK;
        try {
            path = path_;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        filter = filter_;
        format = format_;
        loading_ = true;
    }
    HRESULT result;
    if (path.empty()) {
        result = Reset();
    } else {
        result = host->LoadTexture(path.c_str(), filter, this, format);
        if (result != S_OK) {
            ReportInvalidPath(host.Get(), path);
            Reset();
        }
    }
    CLockGuard lock(lock_);
    loading_ = false;
    loaded_ = true;
    return result;
}

STDMETHODIMP CTexture::SetPath(BSTR path, LONG Filter) noexcept
{
    VARIANT newValue, oldValue;
    VariantInit(&newValue);
    VariantInit(&oldValue);
    const HRESULT changed = ComBoundary([&] {
        CLockGuard lock(lock_);
        if (path && hasPath_ && _wcsicmp(path, path_.c_str()) == 0)
            return S_FALSE;
        const std::wstring fresh = path ? std::wstring(path, SysStringLen(path)) : std::wstring();
        if (HRESULT hr = PathVariant(path_, hasPath_, oldValue); FAILED(hr))
            return hr;
        if (HRESULT hr = PathVariant(fresh, path != nullptr, newValue); FAILED(hr))
            return hr;
        // Made before anything changes, so that running out of memory changes nothing.
        std::wstring stored =
            V_BSTR(&newValue) ? std::wstring(V_BSTR(&newValue), SysStringLen(V_BSTR(&newValue))) : L"";
        dirty_ = false;
        filter_ = Filter;
        loaded_ = false;
        path_ = std::move(stored);
        hasPath_ = path != nullptr;
        return S_OK;
    });
    if (changed != S_OK) {
        VariantClear(&newValue);
        VariantClear(&oldValue);
        return changed == S_FALSE ? S_OK : changed;
    }
    if (root_)
        root_->FirePropertyChangeByName(this, L"Path", &newValue, &oldValue, TRUE);
    VariantClear(&newValue);
    VariantClear(&oldValue);
    if (Filter != -1)
        LoadFromPath();
    return S_OK;
}

void CTexture::InitPath(BSTR path, LONG filter) noexcept
{
    CLockGuard lock(lock_);
    try {
        path_ = path ? std::wstring(path, SysStringLen(path)) : L"";
    } catch (const std::bad_alloc&) {
        return;
    }
    hasPath_ = path != nullptr;
    filter_ = filter;
}

void CTexture::LoadInitialImage() noexcept
{
    {
        CLockGuard lock(lock_);
        if (!hasPath_)
            return;
    }
    suppressed_ = true;
    LoadFromPath();
    suppressed_ = false;
}

} // namespace kinovane
