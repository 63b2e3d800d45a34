// Owners of the two automation value kinds, a BSTR and a VARIANT, that free
// what they hold; and copies of them for out parameters and settings.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace kinovane {

// The bytes a VARIANT of a fixed-size type keeps of its value, as stored
// records write them; 0 for every other type. The one table of those sizes.
constexpr std::size_t FixedVariantPayloadSize(VARTYPE type) noexcept
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

// A VARIANT that clears itself.
class CVariant {
public:
    CVariant() noexcept { VariantInit(&value_); }
    ~CVariant() { VariantClear(&value_); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    CVariant(CVariant&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
    CVariant& operator=(CVariant&& other) noexcept
    {
        TakeFrom(other.value_);
        return *this;
    }

    VARIANT& Get() noexcept { return value_; }
    const VARIANT& Get() const noexcept { return value_; }
    VARIANT* put() noexcept
    {
        VariantClear(&value_);
        return &value_;
    }
    // Hands the value to an out parameter, leaving this empty.
    void MoveTo(VARIANT& out) noexcept
    {
        out = value_;
        VariantInit(&value_);
    }
    // Takes over a value the caller owns, leaving the caller's empty.
    void TakeFrom(VARIANT& from) noexcept
    {
        VariantClear(&value_);
        value_ = from;
        VariantInit(&from);
    }

private:
    VARIANT value_;
};

// A BSTR that frees itself.
class CBstr {
public:
    CBstr() noexcept = default;
    explicit CBstr(BSTR owned) noexcept : text_(owned) {}
    ~CBstr() { SysFreeString(text_); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    CBstr(CBstr&& other) noexcept : text_(other.Detach()) {}
    CBstr& operator=(CBstr&& other) noexcept
    {
        Reset(other.Detach());
        return *this;
    }

    BSTR Get() const noexcept { return text_; }
    BSTR* put() noexcept
    {
        Reset(nullptr);
        return &text_;
    }
    BSTR Detach() noexcept { return std::exchange(text_, nullptr); }
    void Reset(BSTR owned) noexcept { SysFreeString(std::exchange(text_, owned)); }

private:
    BSTR text_ = nullptr;
};

// The characters of a BSTR, embedded nulls included; empty for a null text.
inline std::wstring_view TextOf(BSTR text) noexcept
{
    return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

// A new BSTR with the same characters (null for null): E_OUTOFMEMORY when it
// cannot be made, and *copy is then null.
inline HRESULT CopyBstr(BSTR text, BSTR* copy) noexcept
{
    *copy = nullptr;
    if (!text)
        return S_OK;
    *copy = SysAllocStringLen(text, SysStringLen(text));
    return *copy ? S_OK : E_OUTOFMEMORY;
}

// A copy of a held text for a getter's out parameter.
inline HRESULT CopyBstrOut(BSTR text, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    return CopyBstr(text, out);
}

// Replaces a held text by a copy of another; unchanged when the copy fails.
inline HRESULT AssignBstr(CBstr& held, BSTR text) noexcept
{
    BSTR copy = nullptr;
    if (HRESULT hr = CopyBstr(text, &copy); FAILED(hr))
        return hr;
    held.Reset(copy);
    return S_OK;
}

// A copy of a held value for a getter's out parameter (cleared first).
inline HRESULT CopyVariantOut(const VARIANT& held, VARIANT* out) noexcept
{
    if (!out)
        return E_POINTER;
    VariantClear(out);
    return VariantCopy(out, const_cast<VARIANT*>(&held));
}

// Replaces a held value by a copy of another; unchanged when the copy fails.
inline HRESULT AssignVariant(CVariant& held, const VARIANT& value) noexcept
{
    VARIANT copy;
    VariantInit(&copy);
    if (HRESULT hr = VariantCopy(&copy, const_cast<VARIANT*>(&value)); FAILED(hr))
        return hr;
    held.TakeFrom(copy);
    return S_OK;
}

} // namespace kinovane
