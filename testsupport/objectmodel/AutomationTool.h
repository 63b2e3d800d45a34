// A compiled tool with automation, as tool wrappers meet one: it notes the
// calls of the views, keeps two settings and answers a method, with type
// information made at run time.
#pragma once

#include "VisualPlugin.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <oleauto.h>

#include <string>
#include <utility>
#include <vector>

namespace kinovane::testing {

// A compiled tool with automation: the settings "Speed" and "Desc", the
// method "Twice" that notes its arguments in order, and type information.
class CAutomationTool final : public CComObject<IVisualPlugin, IDispatch> {
public:
    // Invoke reads and writes the two settings under ids 1 and 2. get_Desc returns the same string
    // as the automation property Desc, so putting Desc also changes the tool's description.
    std::wstring speed = L"slow";
    std::wstring desc = L"tool desc";
    // Grows across calls: Twice(1, 2) followed by Twice(3, 4) leaves 1, 2, 3, 4.
    std::vector<LONG> twice;
    // Filled by Note alone, so the getters, GetIcon and the automation methods leave no entry
    // here.
    std::vector<std::wstring> calls;

    STDMETHODIMP get_Name(BSTR* out) noexcept override { return Text(L"Automation", out); }
    STDMETHODIMP get_Version(BSTR* out) noexcept override { return Text(L"2.0", out); }
    STDMETHODIMP get_Key(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Category(BSTR* out) noexcept override { return Text(L"Tests", out); }
    STDMETHODIMP get_Desc(BSTR* out) noexcept override { return Text(desc.c_str(), out); }
    STDMETHODIMP get_flags(ULONG* out) noexcept override
    {
        *out = 1;
        return S_OK;
    }
    STDMETHODIMP Startup(IEditCharacter*, ICharacterView*) noexcept override { return Note(L"Startup"); }
    STDMETHODIMP Shutdown() noexcept override { return Note(L"Shutdown"); }
    STDMETHODIMP SetActive(LONG) noexcept override { return Note(L"SetActive"); }
    // The x coordinate loses its fraction: pane 2 with x 10.7 is noted as "SetStartPoint 2 10".
    // The other arguments are not recorded.
    STDMETHODIMP SetStartPoint(LONG, SHORT pane, SHORT, float x, float) noexcept override
    {
        return Note(L"SetStartPoint " + std::to_wstring(pane) + L" " + std::to_wstring(int(x)));
    }
    STDMETHODIMP SetCurPoint(LONG, SHORT, SHORT, float, float) noexcept override { return Note(L"SetCurPoint"); }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return Note(L"SetLastPoint"); }
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return Note(L"OnMouseMove"); }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return Note(L"OnSetCursor"); }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return Note(L"Render"); }
    // Succeeds with a null icon, so a caller must check the handle as well as the result.
    STDMETHODIMP GetIcon(HICON* icon) noexcept override
    {
        *icon = nullptr;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override
    {
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) noexcept override
    {
        // The tables are static, so they are built once and serve every later call. The casts are
        // needed because the name fields are pointers to non-const characters.
        static PARAMDATA valueParam[] = {{const_cast<OLECHAR*>(L"value"), VT_BSTR}};
        static PARAMDATA twiceParams[] = {{const_cast<OLECHAR*>(L"a"), VT_I4}, {const_cast<OLECHAR*>(L"b"), VT_I4}};
        // Each row gives name, parameters, dispatch id, method index, calling convention, argument
        // count, kind and return type. A getter and its setter share one id and differ by kind and
        // index. The ids must agree with those in GetIDsOfNames and Invoke.
        static METHODDATA methods[] = {
            {const_cast<OLECHAR*>(L"Speed"), nullptr, 1, 0, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_BSTR},
            {const_cast<OLECHAR*>(L"Speed"), valueParam, 1, 1, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
            {const_cast<OLECHAR*>(L"Desc"), nullptr, 2, 2, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_BSTR},
            {const_cast<OLECHAR*>(L"Desc"), valueParam, 2, 3, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
            {const_cast<OLECHAR*>(L"Twice"), twiceParams, 3, 4, CC_STDCALL, 2, DISPATCH_METHOD, VT_EMPTY},
        };
        // The count must equal the number of rows in methods, so it changes whenever a row is
        // added or removed.
        static INTERFACEDATA data = {methods, 5};
        // The system hands out a class whose first interface holds the members.
        ComPtr<ITypeInfo> made;
        // A reference handle has meaning only within the type information that issued it, so the
        // same object both gives the handle and resolves it.
        HREFTYPE interfaceType = 0;
        // The order matters: made is used only once its creation has succeeded.
        if (FAILED(CreateDispTypeInfo(&data, LOCALE_SYSTEM_DEFAULT, made.put())) ||
            FAILED(made->GetRefTypeOfImplType(0, &interfaceType)))
            return E_FAIL;
        return made->GetRefTypeInfo(interfaceType, out);
    }
    // Looks up the first name only and ignores case, so "speed" gives id 1. Parameter names are
    // not resolved.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) noexcept override
    {
        for (auto [name, id] : {std::pair{L"Speed", 1}, std::pair{L"Desc", 2}, std::pair{L"Twice", 3}})
            if (lstrcmpiW(names[0], name) == 0) {
                ids[0] = id;
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) noexcept override
    {
        // Any id other than 1 and 2 leaves the pointer null, which skips both property branches
        // below.
        std::wstring* field = id == 1 ? &speed : id == 2 ? &desc : nullptr;
        // The variant's type is set only after the string has been allocated, so a failed
        // allocation never leaves a result marked as a string. A read without a result variant
        // falls through to the end.
        if (field && (flags & DISPATCH_PROPERTYGET) && result)
            return Text(field->c_str(), &V_BSTR(result)) == S_OK ? (V_VT(result) = VT_BSTR, S_OK) : E_OUTOFMEMORY;
        if (field && (flags & DISPATCH_PROPERTYPUT) && params->cArgs == 1) {
            VARIANT text;
            VariantInit(&text);
            // Converts into a separate variant, so the caller's argument stays as it was. The
            // number 5 is stored as "5", and a value that cannot become text leaves the setting
            // unchanged.
            if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR)))
                return DISP_E_TYPEMISMATCH;
            *field = V_BSTR(&text);
            // The setting holds its own copy by now, so the temporary string can be freed.
            VariantClear(&text);
            return S_OK;
        }
        if (id == 3 && (flags & DISPATCH_METHOD)) {
            // The last argument comes first in DISPPARAMS.
            for (UINT i = params->cArgs; i-- > 0;) {
                // For Twice(1, 2) the array holds 2 at index 0 and 1 at index 1; counting down
                // from the end notes 1, then 2.
                VARIANT number;
                VariantInit(&number);
                VariantChangeType(&number, &params->rgvarg[i], 0, VT_I4);
                twice.push_back(V_I4(&number));
            }
            return S_OK;
        }
        // Reached for an unknown id and for a known id whose flags or arguments fit no branch.
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    // The caller owns the string and frees it with SysFreeString. Invoke relies on S_OK meaning
    // that the string was really allocated.
    static HRESULT Text(const wchar_t* text, BSTR* out) noexcept
    {
        *out = SysAllocString(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Note(const std::wstring& call) noexcept
    {
        calls.push_back(call);
        return S_OK;
    }
};

} // namespace kinovane::testing
