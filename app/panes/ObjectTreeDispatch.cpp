// Automation of the object tree control: its members reached by name and
// dispatch ID. The interface lies outside the type library, so the table
// here stands for its description.
#include "ObjectTree.h"

#include <iterator>

namespace kinovane::panes {

namespace {

// Ties a name to its dispatch ID. GetIDsOfNames searches the table by name, and Invoke then
// switches on the same IDs, so a new member needs both an entry here and a case there. An entry
// without a case ends in DISP_E_MEMBERNOTFOUND.
struct Member {
    const wchar_t* name;
    DISPID id;
};

constexpr Member kMembers[] = {
    {L"Sort", kDispidTreeSort},
    {L"Clipboard", kDispidTreeClipboard},
    {L"Appearance", kDispidTreeAppearance},
    {L"SetDefaultIcon", kDispidTreeSetDefaultIcon},
    {L"SetHiddenFlags", kDispidTreeSetHiddenFlags},
    {L"GetHiddenFlags", kDispidTreeGetHiddenFlags},
    {L"BlockEvents", kDispidTreeBlockEvents},
    {L"AddHideFilter", kDispidTreeAddHideFilter},
    {L"RemoveHideFilter", kDispidTreeRemoveHideFilter},
    {L"RemoveAllHideFilters", kDispidTreeRemoveAllHideFilters},
    {L"FindHideFilter", kDispidTreeFindHideFilter},
    {L"GetHideFilters", kDispidTreeGetHideFilters},
};

// The arguments of one call, first to last, converted on request.
class CArguments {
public:
    // Keeps the caller's pointer without copying the arguments, so they must outlive this object.
    // A null pointer is accepted, because As and Reference test it.
    explicit CArguments(DISPPARAMS* params) noexcept : params_(params) {}
    ~CArguments()
    {
        for (VARIANT& each : converted_)
            VariantClear(&each);
    }
    CArguments(const CArguments&) = delete;
    CArguments& operator=(const CArguments&) = delete;

    // Argument `index` (the value of a property put is argument 0) as `type`;
    // null when it is missing or does not convert.
    const VARIANT* As(UINT index, VARTYPE type) noexcept
    {
        // A request takes one of the two slots even when the conversion then fails.
        // SetHiddenFlags, which reads two arguments, uses them both, so a member with three needs
        // a larger array.
        if (!params_ || index >= params_->cArgs || used_ >= std::size(converted_))
            return nullptr;
        VARIANT& out = converted_[used_++];
        VariantInit(&out);
        // DISPPARAMS stores arguments last to first. With cArgs 2, index 0 reads rgvarg[1] and
        // index 1 reads rgvarg[0].
        VARIANT* given = &params_->rgvarg[params_->cArgs - 1 - index];
        if (FAILED(VariantChangeType(&out, given, 0, type)))
            return nullptr;
        // The pointer leads into this object, so it must not be used after the object is gone.
        return &out;
    }
    // A by-reference argument for a result, or null.
    VARIANT* Reference(UINT index, VARTYPE type) const noexcept
    {
        if (!params_ || index >= params_->cArgs)
            return nullptr;
        VARIANT* given = &params_->rgvarg[params_->cArgs - 1 - index];
        // The type must match exactly, as nothing is converted here. A VT_VARIANT | VT_BYREF
        // argument therefore gives null when VT_UNKNOWN is asked for.
        return V_VT(given) == (type | VT_BYREF) ? given : nullptr;
    }

private:
    DISPPARAMS* params_;
    VARIANT converted_[2];
    size_t used_ = 0;
};

// Stores the value as VT_I4 and converts it in place, so one helper serves several result types.
// For example, VARIANT_TRUE arrives as -1 and becomes a true VT_BOOL. A failed conversion is
// returned to the caller.
HRESULT SetResult(VARIANT* result, VARTYPE type, LONG value) noexcept
{
    // A caller that wants no result passes null, which counts as success.
    if (!result)
        return S_OK;
    VariantInit(result);
    V_VT(result) = VT_I4;
    V_I4(result) = value;
    return VariantChangeType(result, result, 0, type);
}

} // namespace

STDMETHODIMP CObjectTree::GetTypeInfoCount(UINT* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    // Zero announces that there is no type information, in agreement with GetTypeInfo, which
    // always fails.
    return S_OK;
}

STDMETHODIMP CObjectTree::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept
{
    // The output is cleared before the failure is returned, so the caller is not left with a stray
    // pointer.
    if (info)
        *info = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
}

// Names match without regard to case. The names {"sort", "x"} give the IDs {kDispidTreeSort,
// DISPID_UNKNOWN} and the result DISP_E_UNKNOWNNAME, so the member's ID is filled in although the
// call fails.
STDMETHODIMP CObjectTree::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Only the member itself has a name here; its parameters have none.
        if (i > 0) {
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        // A null name matches nothing and leaves DISPID_UNKNOWN in place.
        for (const Member& member : kMembers)
            if (names[0] && _wcsicmp(names[0], member.name) == 0)
                ids[0] = member.id;
        if (ids[0] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP CObjectTree::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO*, UINT*) noexcept
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    // Lives until Invoke returns, which keeps the converted values behind first and second valid
    // during the member calls below.
    CArguments arguments(params);
    // Callers may combine flags, for instance a method call with a property get, so the bits are
    // tested one by one instead of comparing the whole word.
    const bool get = flags & DISPATCH_PROPERTYGET;
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    const bool call = flags & DISPATCH_METHOD;
    const VARIANT* first = nullptr;
    const VARIANT* second = nullptr;
    switch (id) {
    case kDispidTreeSort:
        // A put whose value is missing or does not convert goes on to the get test. With the put
        // bit alone it ends in DISP_E_MEMBERNOTFOUND, not in a type error.
        if (put && (first = arguments.As(0, VT_BOOL)))
            return put_Sort(V_BOOL(first));
        if (get)
            return SetResult(result, VT_BOOL, sort_ ? VARIANT_TRUE : VARIANT_FALSE);
        break;
    case kDispidTreeClipboard:
        if (put && (first = arguments.As(0, VT_UNKNOWN)))
            return putref_Clipboard(V_UNKNOWN(first));
        if (get) {
            if (!result)
                return S_OK;
            // The getter writes straight into the pointer field of the result, so the type is set
            // beforehand.
            VariantInit(result);
            V_VT(result) = VT_UNKNOWN;
            return get_Clipboard(&V_UNKNOWN(result));
        }
        break;
    case kDispidTreeAppearance:
        if (put && (first = arguments.As(0, VT_I2)))
            return put_Appearance(V_I2(first));
        if (get)
            return SetResult(result, VT_I2, appearance_);
        break;
    case kDispidTreeSetDefaultIcon:
        // The argument is optional here: a missing or unconvertible one becomes 0.
        if (call)
            return SetDefaultIcon((first = arguments.As(0, VT_UI4)) ? V_UI4(first) : 0);
        break;
    case kDispidTreeSetHiddenFlags:
        if (call && (first = arguments.As(0, VT_UI4)) && (second = arguments.As(1, VT_UI4)))
            return SetHiddenFlags(V_UI4(first), V_UI4(second));
        break;
    case kDispidTreeGetHiddenFlags:
        if (call && (first = arguments.As(0, VT_UI4))) {
            // Starts at 0 because the status of GetHiddenFlags is not looked at.
            ULONG hidden = 0;
            GetHiddenFlags(V_UI4(first), &hidden);
            return SetResult(result, VT_UI4, LONG(hidden));
        }
        break;
    case kDispidTreeBlockEvents:
        if (call && (first = arguments.As(0, VT_I4)))
            return BlockEvents(V_I4(first));
        break;
    case kDispidTreeAddHideFilter:
    case kDispidTreeRemoveHideFilter:
    case kDispidTreeRemoveAllHideFilters:
    case kDispidTreeFindHideFilter: {
        if (!call)
            break;
        first = arguments.As(0, VT_BSTR);
        BSTR name = first ? V_BSTR(first) : nullptr;
        // Tested before the missing-argument check, because this member may be called without a
        // name and then passes null on. The other three need one.
        if (id == kDispidTreeRemoveAllHideFilters)
            return RemoveAllHideFilters(name);
        if (!first)
            return DISP_E_PARAMNOTFOUND;
        if (id == kDispidTreeAddHideFilter)
            return AddHideFilter(name);
        if (id == kDispidTreeRemoveHideFilter)
            return RemoveHideFilter(name);
        // Stays -1 unless FindHideFilter writes an index, so a script can tell a miss from the
        // first entry.
        LONG index = -1;
        FindHideFilter(name, &index);
        return SetResult(result, VT_I4, index);
    }
    case kDispidTreeGetHideFilters:
        if (call) {
            ComPtr<IEnumString> names;
            LONG count = 0;
            GetHideFilters(names.put(), &count);
            // The enumerator is an optional output. Without a fitting argument the ComPtr releases
            // it and the call returns just the count.
            if (VARIANT* out = arguments.Reference(0, VT_UNKNOWN)) {
                // The caller's variable may already hold an object. Its reference is released
                // before the pointer is overwritten, and Detach then hands over the new one.
                if (*V_UNKNOWNREF(out))
                    (*V_UNKNOWNREF(out))->Release();
                *V_UNKNOWNREF(out) = names.Detach();
            }
            return SetResult(result, VT_I4, count);
        }
        break;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    // Reached when the ID is known but the kind of access or the arguments did not fit.
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace kinovane::panes
