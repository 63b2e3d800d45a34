// The tool wrapper: a schema object of class ToolWrapper that stands for a
// compiled tool (a built-in or plug-in IVisualPlugin, its "Target"). The
// views' calls on its IVisualPlugin and the schema methods called on it go to
// the tool; property names the wrapper does not know itself are read and
// written on the tool through its IDispatch, and the tool's settings are
// saved with the wrapper as attributes, so that they survive in "ui.xml".
#pragma once

#include "CategorizeProperties.h"
#include "VisualPlugin.h"
#include "classes/PlainObject.h"
#include "com/ComPart.h"
#include "com/ComPtr.h"

#include <ocidl.h>

#include <string>

namespace kinovane {

class CToolWrapperObject : public CComInterfaces<CPlainObject, IVisualPlugin2, Alias<IVisualPlugin, IVisualPlugin2>,
                                                 IToolApply, ICategorizeProperties, IPerPropertyBrowsing> {
    using Interfaces = CComInterfaces<CPlainObject, IVisualPlugin2, Alias<IVisualPlugin, IVisualPlugin2>, IToolApply,
                                      ICategorizeProperties, IPerPropertyBrowsing>;

public:
    CToolWrapperObject() noexcept = default;

    IVisualPlugin* Tool() const noexcept { return tool_.Get(); }

    // ---- IVisualPlugin2: forwarded to the tool (E_FAIL without one) ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyName(pVal); }
    STDMETHODIMP get_Version(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override;
    STDMETHODIMP put_Key(ULONG newVal) noexcept override;
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override;
    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView* view) noexcept override;
    STDMETHODIMP Shutdown() noexcept override;
    STDMETHODIMP SetActive(LONG active) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept override;
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP GetIcon(HICON* icon) noexcept override;
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;

    // ---- The tool's apply and its property browsing: answered only when
    // the tool answers them, and passed on to it ----
    STDMETHODIMP Apply(LONG flags) noexcept override;
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override;
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID lcid, BSTR* name) noexcept override;
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override;
    STDMETHODIMP MapPropertyToPage(DISPID id, CLSID* page) noexcept override;
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept override;
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override;

    // ---- IDispatch: the tool's members first, then the wrapper's name ----
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) noexcept override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) noexcept override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) noexcept override;

    // ---- The object model's operations it answers first ----
    STDMETHODIMP SetValueByName(LPCWSTR Name, VARIANT* pVal) noexcept override;
    STDMETHODIMP GetValueByName(LPCWSTR Name, VARIANT* pVal) noexcept override;
    // A tool with IDispatch gets the call with the parameters in schema
    // order; no listener sees it then.
    STDMETHODIMP InvokeMethod(LPCWSTR Name, VARIANT* pparams, LONG numParams, VARIANT* pretVals,
                              LONG numRetVals) noexcept override;
    HRESULT InvokeBuiltIn(CUserObject* method, const wchar_t* name, VARIANT* params, LONG numParams,
                          VARIANT* returnValues, LONG numReturnValues) noexcept override;
    // The tool's settings (properties it can read and write) first, then the wrapper's own.
    HRESULT WriteXmlAttributes(IStream* stream, const SchemaExtensionRecord* record) noexcept override;
    void DetachSelf() noexcept override;

protected:
    ~CToolWrapperObject() override;
    void* FindInterface(REFIID iid) noexcept override;

private:
    // Tells the wrapper's listeners of the tool's property changes.
    class CSink final : public CComPart<IPropertyNotifySink, CToolWrapperObject> {
    public:
        using CComPart::CComPart;
        STDMETHODIMP OnChanged(DISPID id) noexcept override;
        STDMETHODIMP OnRequestEdit(DISPID) noexcept override { return S_OK; }
    };

    void SetTool(IUnknown* tool) noexcept;
    // Whether a property of that name is the wrapper's own.
    bool IsOwnName(const std::wstring& name) noexcept;
    // The tool's settings as the property browser reads them, as attributes;
    // those of NoPersist data types are left out.
    HRESULT WriteToolSettings(IStream* stream);
    // The given class text followed by the head of the tool's class, when the
    // property browser can read the tool.
    void CreateSchema(const VARIANT& xml, VARIANT& result);
    void Unadvise() noexcept;
    // The tool's IDispatch, or null.
    ComPtr<IDispatch> ToolDispatch() const noexcept;
    // The tool's interface of that kind, or null.
    template <typename Interface>
    ComPtr<Interface> ToolPart() const noexcept
    {
        ComPtr<Interface> part;
        if (tool_ && FAILED(tool_->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(part.put()))))
            part = nullptr;
        return part;
    }

    ComPtr<IVisualPlugin> tool_;
    std::wstring desc_;
    CSink sink_{*this};
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

// Puts or reads a property of an automation object by name (locale 1024).
HRESULT PutByName(IDispatch* object, const wchar_t* name, const VARIANT& value) noexcept;
HRESULT GetByName(IDispatch* object, const wchar_t* name, VARIANT* out) noexcept;

CUserObject* NewToolWrapperObject();

} // namespace kinovane
