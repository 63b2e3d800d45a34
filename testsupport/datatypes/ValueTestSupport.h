// Values, texts, a fake site and a table runner for the tests of the data
// types.
#pragma once

#include <gtest/gtest.h>

#include "DataTypeValues.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kinovane::testing {

// A VARIANT that owns its value and copies like one, for tables of cases.
class TestValue {
public:
    TestValue() { VariantInit(&value_); }
    TestValue(const TestValue& other) : TestValue() { CopyFrom(other); }
    TestValue& operator=(const TestValue& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~TestValue() { VariantClear(&value_); }

    VARIANT& Get() { return value_; }
    const VARIANT& Get() const { return value_; }
    // The slot for a result: whatever was held is released first.
    VARIANT& Out()
    {
        VariantClear(&value_);
        return value_;
    }

private:
    // The system's copy turns a null text into an empty one; the tables need
    // to tell them apart.
    void CopyFrom(const TestValue& other)
    {
        VariantClear(&value_);
        if (other.value_.vt == VT_BSTR && !other.value_.bstrVal)
            value_ = other.value_;
        else
            VariantCopy(&value_, const_cast<VARIANT*>(&other.value_));
    }

    VARIANT value_;
};

inline TestValue Typed(VARTYPE type, LONGLONG bits)
{
    TestValue value;
    value.Get().vt = type;
    value.Get().llVal = bits;
    return value;
}
inline TestValue I1(int8_t v)
{
    return Typed(VT_I1, static_cast<uint8_t>(v));
}
inline TestValue UI1(uint8_t v)
{
    return Typed(VT_UI1, v);
}
inline TestValue I2(int16_t v)
{
    return Typed(VT_I2, static_cast<uint16_t>(v));
}
inline TestValue UI2(uint16_t v)
{
    return Typed(VT_UI2, v);
}
inline TestValue I4(int32_t v)
{
    return Typed(VT_I4, static_cast<uint32_t>(v));
}
inline TestValue UI4(uint32_t v)
{
    return Typed(VT_UI4, v);
}
inline TestValue Int(int32_t v)
{
    return Typed(VT_INT, static_cast<uint32_t>(v));
}
inline TestValue Uint(uint32_t v)
{
    return Typed(VT_UINT, v);
}
inline TestValue Bool(bool v)
{
    return Typed(VT_BOOL, static_cast<uint16_t>(v ? VARIANT_TRUE : VARIANT_FALSE));
}
inline TestValue R4(float v)
{
    TestValue value;
    value.Get().vt = VT_R4;
    value.Get().fltVal = v;
    return value;
}
inline TestValue R8(double v)
{
    TestValue value;
    value.Get().vt = VT_R8;
    value.Get().dblVal = v;
    return value;
}
inline TestValue Text(const wchar_t* text)
{
    TestValue value;
    value.Get().vt = VT_BSTR;
    value.Get().bstrVal = SysAllocString(text);
    return value;
}
inline TestValue NullText()
{
    return Typed(VT_BSTR, 0);
}
inline TestValue Empty()
{
    return TestValue();
}
inline TestValue Object(VARTYPE type, IUnknown* object)
{
    TestValue value;
    value.Get().vt = type;
    if (object)
        object->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                               reinterpret_cast<void**>(&value.Get().punkVal));
    return value;
}

std::string Describe(const VARIANT& value);
::testing::AssertionResult SameValue(const VARIANT& actual, const VARIANT& expected);

// A COM object with IDispatch alone: stands for an object of a tree where the
// site knows it, and for a foreign object where it does not.
class FakeObject final : public CComObject<IDispatch> {
public:
    static ComPtr<FakeObject> Make();
    STDMETHODIMP GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }
    // The count as it stands (a reference taken and given back).
    ULONG References() noexcept
    {
        AddRef();
        return Release();
    }
};

// The site of a property in a tree, with everything set by the test. Texts
// follow US English and code page 1252 unless a test says otherwise.
class FakeSite : public ValueSite {
public:
    struct KnownObject {
        ComPtr<IUnknown> object;
        std::wstring path;
        DWORD id;
    };

    TextConventions conventions{MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT), 1252};
    bool hasProperty = true;
    ValueLimits limits;
    std::optional<std::vector<EnumEntry>> enumeration;
    std::map<std::wstring, TestValue> dataTypeValues;
    std::vector<KnownObject> objects;
    // Stream IDs that a merge maps to other IDs.
    std::map<DWORD, DWORD> streamIdMap;

    TextConventions Conventions() override { return conventions; }
    bool HasProperty() override { return hasProperty; }
    ValueLimits Limits() override { return limits; }
    HRESULT EnumEntries(std::vector<EnumEntry>& entries) override;
    HRESULT DataTypeValue(const wchar_t* name, VARIANT* value) override;
    HRESULT ObjectByPath(const wchar_t* path, IUnknown** found) override;
    HRESULT ObjectById(DWORD id, IUnknown** found) override;
    HRESULT ObjectByStreamId(DWORD id, IUnknown** found) override;
    HRESULT PathOf(IUnknown* object, BSTR* path) override;
    HRESULT IdOf(IUnknown* object, DWORD* id) override;

private:
    const KnownObject* Find(IUnknown* object) const;
};

// One conversion and what it must give. FromText takes the text held in `in`
// (NullText for a null one); ToText expects the text held in `out`.
enum class Op { FromText, ToText, Coerce };
using enum Op;
struct ValueCase {
    const char* what;
    Op op;
    TestValue in;
    HRESULT hr;
    TestValue out;
};

void RunValueCases(DataTypeKind kind, ValueSite& site, const std::vector<ValueCase>& cases);

} // namespace kinovane::testing
