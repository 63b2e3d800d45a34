/*
 * Runs tables of data type conversions against a fake site and compares the resulting VARIANTs
 * strictly. RunValueCases sends each case through the conversion it names, with the site answering
 * the lookups from the fields that the test filled in, and then checks the result code and the
 * value. SameValue decides on equality by type, and Describe supplies the text for its failure
 * message. Objects are matched by COM identity both in values and in the site's lookups.
 */
#include "ValueTestSupport.h"

#include <cstdio>

namespace kinovane::testing {

namespace {

std::string Narrow(std::wstring_view text)
{
    std::string narrow;
    // Characters outside ASCII become "?", so two different texts can look alike in a message; the
    // comparison itself uses the wide text.
    for (wchar_t character : text)
        narrow += character < 128 ? static_cast<char>(character) : '?';
    return narrow;
}

IUnknown* IdentityOf(IUnknown* object)
{
    if (!object)
        return nullptr;
    // COM requires an object to answer the same pointer each time it is asked for IUnknown, so two
    // interface pointers belong to one object exactly when these pointers match. The result
    // carries no reference and serves for comparison only.
    ComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, identity.put_void());
    return identity.Get(); // the object stays alive through the caller's reference
}

bool SameTextValue(BSTR a, BSTR b)
{
    // A null text equals only another null text, not an empty one, although COM code often treats
    // the two alike.
    if (!a || !b)
        return a == b;
    return std::wstring_view(a, SysStringLen(a)) == std::wstring_view(b, SysStringLen(b));
}

} // namespace

std::string Describe(const VARIANT& value)
{
    char buffer[64];
    switch (value.vt) {
    case VT_EMPTY:
        return "VT_EMPTY";
    case VT_BSTR:
        return value.bstrVal ? "VT_BSTR \"" + Narrow({value.bstrVal, SysStringLen(value.bstrVal)}) + "\""
                             : "VT_BSTR null";
    case VT_R4:
        // Nine significant digits for a float, and seventeen for a double below, are enough to
        // tell neighbouring values apart in a message.
        std::snprintf(buffer, sizeof buffer, "VT_R4 %.9g", value.fltVal);
        return buffer;
    case VT_R8:
        std::snprintf(buffer, sizeof buffer, "VT_R8 %.17g", value.dblVal);
        return buffer;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        std::snprintf(buffer, sizeof buffer, "%s %p", value.vt == VT_DISPATCH ? "VT_DISPATCH" : "VT_UNKNOWN",
                      static_cast<void*>(value.punkVal));
        return buffer;
    default:
        std::snprintf(buffer, sizeof buffer, "vt %u bits 0x%llX", value.vt,
                      static_cast<unsigned long long>(value.ullVal));
        return buffer;
    }
}

::testing::AssertionResult SameValue(const VARIANT& actual, const VARIANT& expected)
{
    // The types must match before the values count: a VT_I4 of 1 is not the same as a VT_UI4 of 1.
    bool same = actual.vt == expected.vt;
    if (same) {
        switch (actual.vt) {
        case VT_EMPTY:
            break;
        case VT_BSTR:
            same = SameTextValue(actual.bstrVal, expected.bstrVal);
            break;
        case VT_R4:
            // NaN compares unequal to itself, so two NaNs are accepted explicitly; otherwise no
            // case could expect one.
            same = actual.fltVal == expected.fltVal || (std::isnan(actual.fltVal) && std::isnan(expected.fltVal));
            break;
        case VT_R8:
            same = actual.dblVal == expected.dblVal || (std::isnan(actual.dblVal) && std::isnan(expected.dblVal));
            break;
        case VT_I1:
        case VT_UI1:
            // Only the bytes that belong to the type are compared here and in the cases below,
            // since the rest of the union has no meaning for it.
            same = actual.bVal == expected.bVal;
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            same = actual.uiVal == expected.uiVal;
            break;
        case VT_CY:
        case VT_DATE:
        case VT_I8:
        case VT_UI8:
            same = actual.ullVal == expected.ullVal;
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            same = IdentityOf(actual.punkVal) == IdentityOf(expected.punkVal);
            break;
        default:
            same = actual.ulVal == expected.ulVal;
            break;
        }
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Describe(actual) << ", expected " << Describe(expected);
}

ComPtr<FakeObject> FakeObject::Make()
{
    ComPtr<FakeObject> made;
    made.Attach(new FakeObject());
    return made;
}

HRESULT FakeSite::EnumEntries(std::vector<EnumEntry>& entries)
{
    if (!hasProperty)
        return E_INVALIDARG;
    // No enumeration set is a failure, whereas an enumeration set to an empty list succeeds with
    // no entries.
    if (!enumeration)
        return E_FAIL;
    entries = *enumeration;
    return S_OK;
}

HRESULT FakeSite::DataTypeValue(const wchar_t* name, VARIANT* value)
{
    auto found = dataTypeValues.find(name);
    if (found == dataTypeValues.end())
        return E_FAIL;
    // VariantCopy clears the target before writing, so the caller must pass an initialised
    // VARIANT.
    return VariantCopy(value, &found->second.Get());
}

HRESULT FakeSite::ObjectByPath(const wchar_t* path, IUnknown** found)
{
    for (const KnownObject& known : objects)
        if (known.path == path)
            return known.object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(found));
    return E_FAIL;
}

HRESULT FakeSite::ObjectById(DWORD id, IUnknown** found)
{
    for (const KnownObject& known : objects)
        if (known.id == id)
            return known.object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(found));
    return E_FAIL;
}

HRESULT FakeSite::ObjectByStreamId(DWORD id, IUnknown** found)
{
    auto mapped = streamIdMap.find(id);
    // An ID without a mapping stands for itself. With 5 mapped to 9, stream ID 5 finds the object
    // with ID 9, while 7 finds the one with ID 7.
    return ObjectById(mapped == streamIdMap.end() ? id : mapped->second, found);
}

const FakeSite::KnownObject* FakeSite::Find(IUnknown* object) const
{
    // Comparing identities finds the entry whichever interface of the object the caller holds. The
    // result points into the list, so it is valid only until the list changes.
    IUnknown* identity = IdentityOf(object);
    for (const KnownObject& known : objects)
        if (IdentityOf(known.object.Get()) == identity)
            return &known;
    return nullptr;
}

HRESULT FakeSite::PathOf(IUnknown* object, BSTR* path)
{
    const KnownObject* known = Find(object);
    if (!known)
        return E_FAIL;
    *path = SysAllocString(known->path.c_str());
    return S_OK;
}

HRESULT FakeSite::IdOf(IUnknown* object, DWORD* id)
{
    const KnownObject* known = Find(object);
    if (!known)
        return E_FAIL;
    *id = known->id;
    return S_OK;
}

void RunValueCases(DataTypeKind kind, ValueSite& site, const std::vector<ValueCase>& cases)
{
    for (const ValueCase& c : cases) {
        // Names the case in each failure message; the checks do not stop the loop, so one run
        // reports all failing cases.
        SCOPED_TRACE(c.what);
        TestValue result;
        HRESULT hr = E_UNEXPECTED;
        switch (c.op) {
        case Op::FromText:
            hr = TextToValue(kind, c.in.Get().bstrVal, result.Out(), site);
            break;
        case Op::Coerce:
            hr = CoerceValue(kind, c.in.Get(), result.Out(), site);
            break;
        case Op::ToText:
            // The type also makes the destructor of the result free the text that the call hands
            // over.
            result.Out().vt = VT_BSTR; // holding a null text until the call gives one
            hr = ValueToText(kind, c.in.Get(), result.Get().bstrVal, site);
            break;
        }
        // The exact code must match: S_FALSE does not pass for S_OK. Which check follows depends
        // on the expected code, not on the one that came back.
        EXPECT_EQ(hr, c.hr);
        if (SUCCEEDED(c.hr))
            EXPECT_TRUE(SameValue(result.Get(), c.out.Get()));
        else if (c.op == Op::ToText)
            EXPECT_EQ(result.Get().bstrVal, nullptr) << "a failed call must give no text";
        else
            EXPECT_EQ(result.Get().vt, VT_EMPTY) << "a failed call must give no value";
    }
}

} // namespace kinovane::testing
