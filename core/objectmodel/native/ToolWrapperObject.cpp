/*
 * Makes a compiled tool look like an object of the tree. SetTool takes the tool, copies its
 * description and subscribes to its property changes; after that, interface calls go to the tool,
 * while names of properties and methods are tried on its IDispatch first and on the base class
 * when that fails. Key and Desc are the wrapper's own. Calls that arrive as schema methods are
 * turned back into interface calls in InvokeBuiltIn. When saving, the tool's settings are written
 * ahead of the wrapper's attributes. Without a tool, forwarded calls answer E_FAIL.
 */
#include "native/ToolWrapperObject.h"

#include "OleValues.h"
#include "StreamWrite.h"
#include "TextConversion.h"
#include "classes/BuiltinClassIDs.h"
#include "classes/UserClassRoot.h"
#include "native/ToolSettings.h"
#include "com/BestEffort.h"
#include "com/TypeInfo.h"
#include "schema/XmlElementWriter.h"
#include "tree/Naming.h"

#include <vector>

namespace kinovane {

namespace {

// One locale for both the name lookup and the call, so that an identifier is used under the locale
// it was found with.
constexpr LCID kToolLocale = 1024;

bool IsName(const wchar_t* name, const wchar_t* expected) noexcept
{
    return name && NamesEqual(name, expected);
}

// Takes loosely typed values: the string "12" gives 12, and a value that cannot be converted gives
// 0. The source stays as it was, and the converted Long owns nothing that needs clearing.
LONG LongOf(const VARIANT& value) noexcept
{
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_I4)))
        return 0;
    return V_I4(&converted);
}

float FloatOf(const VARIANT& value) noexcept
{
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_R4)))
        return 0.0f;
    return V_R4(&converted);
}

} // namespace

// A null object is answered like an unknown name, so callers may pass ToolDispatch's result
// unchecked and fall back to the base class on failure.
HRESULT PutByName(IDispatch* object, const wchar_t* name, const VARIANT& value) noexcept
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    if (!object || FAILED(object->GetIDsOfNames(IID_NULL, names, 1, kToolLocale, &id)))
        return DISP_E_UNKNOWNNAME;
    // A shallow copy: strings and objects in it still belong to the caller, so it must not be
    // cleared here.
    VARIANT argument = value;
    // IDispatch requires the new value of a property put to carry this named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    return object->Invoke(id, IID_NULL, kToolLocale, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

HRESULT GetByName(IDispatch* object, const wchar_t* name, VARIANT* out) noexcept
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    if (!object || FAILED(object->GetIDsOfNames(IID_NULL, names, 1, kToolLocale, &id)))
        return DISP_E_UNKNOWNNAME;
    DISPPARAMS none{};
    return object->Invoke(id, IID_NULL, kToolLocale, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
}

CToolWrapperObject::~CToolWrapperObject()
{
    // The tool may live on, held by others, and its connection point would keep a pointer to
    // sink_, which goes with this object.
    Unadvise();
}

void CToolWrapperObject::DetachSelf() noexcept
{
    Unadvise();
    tool_ = nullptr;
    CPlainObject::DetachSelf();
}

// Null both without a tool and for a tool that has no IDispatch; callers take either as a sign to
// use the base class.
ComPtr<IDispatch> CToolWrapperObject::ToolDispatch() const noexcept
{
    ComPtr<IDispatch> dispatch;
    if (tool_)
        BestEffort(tool_->QueryInterface(IID_PPV_ARGS(dispatch.put())));
    return dispatch;
}

void CToolWrapperObject::Unadvise() noexcept
{
    if (point_ && cookie_)
        point_->Unadvise(cookie_);
    // Cleared so that a second call, as from DetachSelf and then the destructor, does nothing.
    point_ = nullptr;
    cookie_ = 0;
}

void CToolWrapperObject::SetTool(IUnknown* tool) noexcept
{
    // The old subscription goes first, because point_ and cookie_ are about to be overwritten. A
    // null tool, or one without the plugin interface, leaves the wrapper empty with its former
    // desc_.
    Unadvise();
    tool_ = nullptr;
    if (tool)
        BestEffort(tool->QueryInterface(IID_PPV_ARGS(tool_.put())));
    if (!tool_)
        return;
    BSTR desc = nullptr;
    if (SUCCEEDED(tool_->get_Desc(&desc))) {
        try {
            desc_.assign(desc ? desc : L"", SysStringLen(desc));
        } catch (const std::bad_alloc&) {
        }
    }
    SysFreeString(desc);
    // Change notices are optional: a tool without this connection point works without them. After
    // a failed Advise point_ is dropped, because there is no cookie to end a subscription with.
    ComPtr<IConnectionPointContainer> container;
    if (SUCCEEDED(tool_->QueryInterface(IID_PPV_ARGS(container.put()))) &&
        SUCCEEDED(container->FindConnectionPoint(__uuidof(IPropertyNotifySink), point_.put())) && point_ &&
        FAILED(point_->Advise(&sink_, &cookie_)))
        point_ = nullptr;
}

// ---- The property-change sink: not counted, it lives and goes with the wrapper ----

STDMETHODIMP CToolWrapperObject::CSink::OnChanged(DISPID id) noexcept
{
    // A wrapper outside a tree drops the notice. Inside one, the root is told the tool's own
    // DISPID with the wrapper as the object it belongs to.
    if (owner_.Root())
        owner_.Root()->NotifyPropertyChangedOf(&owner_, id);
    return S_OK;
}

// ---- IVisualPlugin2 ----

#define KINOVANE_FORWARD(call) return tool_ ? tool_->call : E_FAIL

STDMETHODIMP CToolWrapperObject::get_Version(BSTR* pVal) noexcept
{
    KINOVANE_FORWARD(get_Version(pVal));
}
STDMETHODIMP CToolWrapperObject::get_Category(BSTR* pVal) noexcept
{
    KINOVANE_FORWARD(get_Category(pVal));
}
STDMETHODIMP CToolWrapperObject::get_flags(ULONG* pVal) noexcept
{
    KINOVANE_FORWARD(get_flags(pVal));
}
STDMETHODIMP CToolWrapperObject::Startup(IEditCharacter* host, ICharacterView* view) noexcept
{
    KINOVANE_FORWARD(Startup(host, view));
}
STDMETHODIMP CToolWrapperObject::Shutdown() noexcept
{
    KINOVANE_FORWARD(Shutdown());
}
STDMETHODIMP CToolWrapperObject::SetActive(LONG active) noexcept
{
    KINOVANE_FORWARD(SetActive(active));
}
STDMETHODIMP CToolWrapperObject::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    KINOVANE_FORWARD(SetStartPoint(button, pane, view, x, y));
}
STDMETHODIMP CToolWrapperObject::SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    KINOVANE_FORWARD(SetCurPoint(button, pane, view, x, y));
}
STDMETHODIMP CToolWrapperObject::SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept
{
    KINOVANE_FORWARD(SetLastPoint(button, pane, view));
}
STDMETHODIMP CToolWrapperObject::OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept
{
    KINOVANE_FORWARD(OnMouseMove(pane, view, x, y));
}
STDMETHODIMP CToolWrapperObject::OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept
{
    KINOVANE_FORWARD(OnSetCursor(pane, view, x, y, handled));
}
STDMETHODIMP CToolWrapperObject::Render(SHORT pane, SHORT view) noexcept
{
    KINOVANE_FORWARD(Render(pane, view));
}
STDMETHODIMP CToolWrapperObject::GetIcon(HICON* icon) noexcept
{
    KINOVANE_FORWARD(GetIcon(icon));
}

#undef KINOVANE_FORWARD

void* CToolWrapperObject::FindInterface(REFIID iid) noexcept
{
    // These three interfaces are offered only as far as the current tool has them, so a caller is
    // not led to a part that could answer nothing but E_FAIL.
    const bool toolPart =
        iid == __uuidof(IToolApply) || iid == __uuidof(ICategorizeProperties) || iid == __uuidof(IPerPropertyBrowsing);
    if (toolPart) {
        // The query is a test: its reference is released at the end of the block, and the caller
        // gets the wrapper's interface, whose methods forward to the tool.
        ComPtr<IUnknown> answered;
        if (!tool_ || FAILED(tool_->QueryInterface(iid, reinterpret_cast<void**>(answered.put()))))
            return nullptr;
    }
    return Interfaces::FindInterface(iid);
}

STDMETHODIMP CToolWrapperObject::Apply(LONG flags) noexcept
{
    const ComPtr<IToolApply> part = ToolPart<IToolApply>();
    return part ? part->Apply(flags) : E_FAIL;
}

STDMETHODIMP CToolWrapperObject::MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept
{
    const ComPtr<ICategorizeProperties> part = ToolPart<ICategorizeProperties>();
    return part ? part->MapPropertyToCategory(id, category) : E_FAIL;
}

STDMETHODIMP CToolWrapperObject::GetCategoryName(PROPCAT category, LCID lcid, BSTR* name) noexcept
{
    const ComPtr<ICategorizeProperties> part = ToolPart<ICategorizeProperties>();
    return part ? part->GetCategoryName(category, lcid, name) : E_FAIL;
}

STDMETHODIMP CToolWrapperObject::GetDisplayString(DISPID id, BSTR* text) noexcept
{
    const ComPtr<IPerPropertyBrowsing> part = ToolPart<IPerPropertyBrowsing>();
    return part ? part->GetDisplayString(id, text) : E_FAIL;
}

STDMETHODIMP CToolWrapperObject::MapPropertyToPage(DISPID id, CLSID* page) noexcept
{
    const ComPtr<IPerPropertyBrowsing> part = ToolPart<IPerPropertyBrowsing>();
    return part ? part->MapPropertyToPage(id, page) : E_FAIL;
}

STDMETHODIMP CToolWrapperObject::GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept
{
    const ComPtr<IPerPropertyBrowsing> part = ToolPart<IPerPropertyBrowsing>();
    return part ? part->GetPredefinedStrings(id, strings, cookies) : E_FAIL;
}

STDMETHODIMP CToolWrapperObject::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept
{
    const ComPtr<IPerPropertyBrowsing> part = ToolPart<IPerPropertyBrowsing>();
    return part ? part->GetPredefinedValue(id, cookie, value) : E_FAIL;
}

STDMETHODIMP CToolWrapperObject::Render2d(SHORT pane, SHORT view) noexcept
{
    ComPtr<IVisualPlugin2> second;
    if (!tool_ || FAILED(tool_->QueryInterface(IID_PPV_ARGS(second.put()))))
        return E_FAIL;
    return second->Render2d(pane, view);
}

STDMETHODIMP CToolWrapperObject::get_Key(ULONG* pVal) noexcept
{
    return GetValueDWORDByName(L"Key", reinterpret_cast<DWORD*>(pVal));
}

STDMETHODIMP CToolWrapperObject::put_Key(ULONG newVal) noexcept
{
    VARIANT key;
    V_VT(&key) = VT_I4;
    V_I4(&key) = LONG(newVal);
    return CPlainObject::SetValueByName(L"Key", &key);
}

// Answers the copy in desc_, which SetValueByName may have changed since the tool gave it. An
// empty text still gives a non-null BSTR, so null means that memory ran out; the caller frees the
// string.
STDMETHODIMP CToolWrapperObject::get_Desc(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocStringLen(desc_.data(), UINT(desc_.size()));
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

// ---- IDispatch ----

STDMETHODIMP CToolWrapperObject::GetTypeInfoCount(UINT* pctinfo) noexcept
{
    // The four IDispatch methods try the tool first and turn to the base class on any failure, a
    // missing tool or a missing IDispatch included.
    if (const ComPtr<IDispatch> dispatch = ToolDispatch(); dispatch && SUCCEEDED(dispatch->GetTypeInfoCount(pctinfo)))
        return S_OK;
    return CPlainObject::GetTypeInfoCount(pctinfo);
}

STDMETHODIMP CToolWrapperObject::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) noexcept
{
    if (const ComPtr<IDispatch> dispatch = ToolDispatch();
        dispatch && SUCCEEDED(dispatch->GetTypeInfo(index, lcid, out)))
        return S_OK;
    return CPlainObject::GetTypeInfo(index, lcid, out);
}

STDMETHODIMP CToolWrapperObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                               DISPID* ids) noexcept
{
    if (const ComPtr<IDispatch> dispatch = ToolDispatch();
        dispatch && SUCCEEDED(dispatch->GetIDsOfNames(riid, names, count, lcid, ids)))
        return S_OK;
    return CPlainObject::GetIDsOfNames(riid, names, count, lcid, ids);
}

STDMETHODIMP CToolWrapperObject::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                        VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) noexcept
{
    // A failing call is tried again on the base class, and the caller gets the base's HRESULT, not
    // the tool's.
    if (const ComPtr<IDispatch> dispatch = ToolDispatch();
        dispatch && SUCCEEDED(dispatch->Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr)))
        return S_OK;
    return CPlainObject::Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
}

// ---- Values and methods ----

STDMETHODIMP CToolWrapperObject::SetValueByName(LPCWSTR Name, VARIANT* pVal) noexcept
{
    if (!Name || !pVal)
        return E_INVALIDARG;
    // IDispatch derives from IUnknown and both pointers share the VARIANT's union, so V_UNKNOWN
    // reads either. A null pointer takes the tool away.
    if (IsName(Name, L"Target") && (V_VT(pVal) == VT_DISPATCH || V_VT(pVal) == VT_UNKNOWN)) {
        SetTool(V_UNKNOWN(pVal));
        return S_OK;
    }
    if (IsName(Name, L"Desc")) {
        try {
            // A value of another type than string empties the description. The text goes to desc_
            // alone; the tool is not told.
            if (V_VT(pVal) == VT_BSTR)
                desc_.assign(V_BSTR(pVal) ? V_BSTR(pVal) : L"", SysStringLen(V_BSTR(pVal)));
            else
                desc_.clear();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // Key skips the tool. Another name is offered to the tool and ends there on success; a name it
    // does not know, or a value it refuses, goes to the base class.
    if (!IsName(Name, L"Key") && tool_ && SUCCEEDED(PutByName(ToolDispatch().Get(), Name, *pVal)))
        return S_OK;
    return CPlainObject::SetValueByName(Name, pVal);
}

STDMETHODIMP CToolWrapperObject::GetValueByName(LPCWSTR Name, VARIANT* pVal) noexcept
{
    if (!Name || !pVal)
        return E_INVALIDARG;
    if (IsName(Name, L"Desc")) {
        V_VT(pVal) = VT_BSTR;
        V_BSTR(pVal) = SysAllocStringLen(desc_.data(), UINT(desc_.size()));
        return V_BSTR(pVal) ? S_OK : E_OUTOFMEMORY;
    }
    if (!IsName(Name, L"Target") && !IsName(Name, L"Key") && tool_ &&
        SUCCEEDED(GetByName(ToolDispatch().Get(), Name, pVal)))
        return S_OK;
    return CPlainObject::GetValueByName(Name, pVal);
}

STDMETHODIMP CToolWrapperObject::InvokeMethod(LPCWSTR Name, VARIANT* pparams, LONG numParams, VARIANT* pretVals,
                                              LONG numRetVals) noexcept
{
    const ComPtr<IDispatch> dispatch = ToolDispatch();
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(Name)};
    // A negative count, or a count without an array, is not turned into a vector; the base class
    // gets such a call as it came.
    if (dispatch && Name && numParams >= 0 && (pparams || numParams == 0) &&
        SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, names, 1, kToolLocale, &id))) {
        // DISPPARAMS carry the arguments from the last to the first.
        try {
            // Shallow copies, reordered without touching the caller's array: (1, 2, 3) goes out as
            // 3, 2, 1. The vector frees its own storage, not the strings or objects its elements
            // point to.
            std::vector<VARIANT> arguments(pparams, pparams + numParams);
            std::reverse(arguments.begin(), arguments.end());
            DISPPARAMS params{arguments.data(), nullptr, UINT(numParams), 0};
            if (SUCCEEDED(
                    dispatch->Invoke(id, IID_NULL, kToolLocale, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr)))
                return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return CPlainObject::InvokeMethod(Name, pparams, numParams, pretVals, numRetVals);
}

HRESULT CToolWrapperObject::InvokeBuiltIn(CUserObject*, const wchar_t* name, VARIANT* params, LONG count,
                                          VARIANT* returnValues, LONG returns) noexcept
{
    if (!name || !tool_ || (count && !params))
        return S_OK;
    // Keeps the low 16 bits, so 65537 becomes 1. The index is not checked here; the branches
    // compare count with what they read first.
    const auto shortOf = [&](LONG i) { return SHORT(LongOf(params[i])); };
    if ((IsName(name, L"SetStartPoint") || IsName(name, L"SetCurPoint")) && count == 5) {
        auto point = IsName(name, L"SetStartPoint") ? &IVisualPlugin::SetStartPoint : &IVisualPlugin::SetCurPoint;
        (tool_.Get()->*point)(LongOf(params[0]), shortOf(1), shortOf(2), FloatOf(params[3]), FloatOf(params[4]));
    } else if (IsName(name, L"SetLastPoint") && count == 3) {
        tool_->SetLastPoint(LongOf(params[0]), shortOf(1), shortOf(2));
    } else if (IsName(name, L"OnMouseMove") && count == 4) {
        tool_->OnMouseMove(shortOf(0), shortOf(1), FloatOf(params[2]), FloatOf(params[3]));
    } else if (IsName(name, L"OnSetCursor") && count == 4 && returns == 1 && returnValues) {
        LONG handled = 0;
        tool_->OnSetCursor(shortOf(0), shortOf(1), FloatOf(params[2]), FloatOf(params[3]), &handled);
        // Frees the slot's former content before its type is overwritten. Any nonzero flag, 1 as
        // well as -1, becomes VARIANT_TRUE.
        VariantClear(&returnValues[0]);
        V_VT(&returnValues[0]) = VT_BOOL;
        V_BOOL(&returnValues[0]) = handled ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (IsName(name, L"Render") && count == 2) {
        tool_->Render(shortOf(0), shortOf(1));
    } else if (IsName(name, L"Render2d") && count == 2) {
        Render2d(shortOf(0), shortOf(1));
    } else if (IsName(name, L"SetActive") && count == 1) {
        tool_->SetActive(LONG(shortOf(0)));
    } else if (IsName(name, L"CreateSchema") && count == 1 && returns == 1 && returnValues) {
        // CreateSchema can throw, and an exception leaving this noexcept method would end the
        // program; ComBoundary stands in between.
        return ComBoundary([&] {
            CreateSchema(params[0], returnValues[0]);
            return S_OK;
        });
    }
    return S_OK;
}

bool CToolWrapperObject::IsOwnName(const std::wstring& name) noexcept
{
    // Target is tested by name because SetValueByName handles it itself, whether or not the class
    // declares such a property.
    return FindProperty(name.c_str()) || IsName(name.c_str(), L"Target");
}

HRESULT CToolWrapperObject::WriteXmlAttributes(IStream* stream, const SchemaExtensionRecord* record) noexcept
{
    if (tool_)
        if (HRESULT hr = ComBoundary([&] { return WriteToolSettings(stream); }); FAILED(hr))
            return hr;
    return CPlainObject::WriteXmlAttributes(stream, record);
}

HRESULT CToolWrapperObject::WriteToolSettings(IStream* stream)
{
    std::vector<ToolSetting> settings;
    // Without the property browser the tool has no settings to write.
    if (FAILED(ReadToolSettings(tool_.Get(), settings)))
        return S_OK;
    ComPtr<IUserProperty> dataTypeFlags;
    if (CUserObject* dataTypeClass = Root() ? Root()->LookupID(kClassDataType) : nullptr)
        if (CUserObject* flags = dataTypeClass->FindClassProperty(L"DataTypeFlags", false))
            BestEffort(flags->QueryInterface(IID_PPV_ARGS(dataTypeFlags.put())));
    // Collected whole before writing, so an exception on the way leaves the stream untouched.
    std::string out;
    for (ToolSetting& setting : settings) {
        // A name the wrapper has itself is the wrapper's, never the tool's; a
        // name the reader would cut short cannot come back.
        if (setting.name.empty() || IsOwnName(setting.name) || !IsXmlNameText(setting.name))
            continue;
        // A type name that is not found does not hold the setting back; a known type marked as not
        // persistent does.
        CUserObject* dataType = Root() ? Root()->DataTypeByName(setting.typeName) : nullptr;
        if (dataType && IsNoPersistDataType(dataType->AsUserObject(), dataTypeFlags.Get()))
            continue;
        CVariant text;
        if (FAILED(VariantChangeType(text.put(), &setting.value.Get(), 0, VT_BSTR)))
            continue;
        const BSTR value = V_BSTR(&text.Get());
        // A Long 5 is written as the text 5; a null string gives an empty attribute.
        AppendXmlAttribute(out, XmlName(setting.name),
                           EscapeXmlText(WideToAnsi(std::wstring_view(value ? value : L"", SysStringLen(value)))));
    }
    return WriteExact(stream, out);
}

void CToolWrapperObject::CreateSchema(const VARIANT& xml, VARIANT& result)
{
    std::wstring text;
    if (V_VT(&xml) == VT_BSTR && V_BSTR(&xml))
        text.assign(V_BSTR(&xml), SysStringLen(V_BSTR(&xml)));
    std::vector<ToolSetting> settings;
    // Just the success counts here: the settings themselves are not used. On failure the answer is
    // the passed text unchanged.
    if (SUCCEEDED(ReadToolSettings(tool_.Get(), settings))) {
        // The head of the tool's class; the caller adds its members and closes it.
        CBstr desc;
        BestEffort(tool_->get_Desc(desc.put()));
        text += L"<class name=\"" + EscapeXmlText(CutName(Name())) + L"\" desc=\"" +
                EscapeXmlText(std::wstring_view(desc.Get() ? desc.Get() : L"", SysStringLen(desc.Get()))) + L"\" >\n";
    }
    CVariant answer;
    V_VT(answer.put()) = VT_BSTR;
    V_BSTR(&answer.Get()) = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!V_BSTR(&answer.Get()))
        throw std::bad_alloc();
    // Cleared after the answer is complete, so a failure above leaves the caller's value as it
    // was.
    VariantClear(&result);
    answer.MoveTo(result);
}

CUserObject* NewToolWrapperObject()
{
    return new (std::nothrow) CToolWrapperObject();
}

} // namespace kinovane
