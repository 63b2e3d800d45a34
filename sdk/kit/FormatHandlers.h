// The listener classes of the format plug-ins. One importer or exporter of a
// plug-in is three kinds of class, declared by the plug-in with these
// templates under the names its schema objects give:
//
//   class Import_x_impl_options : public kinovane::kit::CFormatOptions<L"./Schema/Importers/Import_x"> {};
//   class Import_x_impl_Import_impl
//       : public kinovane::kit::CImportHandler<Import_x_impl_options, Import_x_impl> {};
//   class Import_x_impl : public kinovane::kit::CFormatClass<Import_x_impl, Import_x_impl_options, CXImport,
//                                                            Import_x_impl_Import_impl> {
//   public:
//       static constexpr const wchar_t* kClassName = L"Import_x_impl";
//   };
//
// The options class says what all of them hear: method calls on the
// plug-in's own schema object of the user interface. Each method handler
// hears one method ("class:Importer/Import", "class:Exporter/Export"),
// checks the call's arguments, calls its class's method and types the
// result; the class holds the format object and connects its handlers.
#pragma once

#include "com/HeldReference.h"
#include "Com_Impl.h"
#include "com/BestEffort.h"
#include "FormatPlugins.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <string>
#include <type_traits>

namespace kinovane::kit {

// A wide text as a template argument: the schema path of a class.
template <std::size_t N>
struct WideText {
    wchar_t text[N] = {};
    constexpr WideText(const wchar_t (&from)[N]) noexcept { std::copy(from, from + N, text); }
};

// The object's interface I, or null for no object or a refusal.
template <class I>
ComPtr<I> Ask(IUnknown* object) noexcept
{
    ComPtr<I> answer;
    if (object)
        kinovane::BestEffort(object->QueryInterface(IID_PPV_ARGS(answer.put())));
    return answer;
}

// Calls `visit` for each child of `parent` that answers I, in order.
template <class I, class Visit>
void EachChild(IUnknown* parent, Visit&& visit)
{
    const ComPtr<IUserObject> folder = Ask<IUserObject>(parent);
    if (!folder)
        return;
    ComPtr<IUserObject> child;
    folder->GetFirstChild(child.put());
    while (child) {
        if (const ComPtr<I> wanted = Ask<I>(child.Get()))
            visit(wanted.Get());
        ComPtr<IUserObject> next;
        child->GetNextSibling(next.put());
        child = std::move(next);
    }
}

// Whether the call carries at least these parameters, of exactly these
// types, and at least `returns` return slots. Nothing else is touched
// before this holds.
bool HasArguments(const tagVornEvent& event, std::initializer_list<VARTYPE> types, LONG returns) noexcept;

// "Invalid parameter type in <class>::<method> event handler." through the
// host's Output pane; E_INVALIDARG.
HRESULT RefuseArguments(IEditCharacter* host, const wchar_t* className, const wchar_t* method) noexcept;

// The format object's code in return value 0, typed VT_I4 after its value
// is written, and the call marked handled and prevented.
void FinishCall(tagVornEvent& event, int code) noexcept;

template <WideText SourcePath>
class CFormatOptions : public CListenerImpl {
public:
    eEventSourceType GetSource() override { return esUserInterface; }
    DWORD GetFilter() override { return lfSource; }
    eListenerType GetType() override { return ltInstance; }
    LPCWSTR GetSourcePath() override { return SourcePath.text; }
    LPCWSTR GetFilterPath() override { return L""; }
};

// The "Import" and "Export" handlers: parameters 0 the path (VT_BSTR), 1 the
// character and 2 the options (both VT_DISPATCH, either may hold null);
// return value 0 the format object's code (VT_I4).
template <class Options, class Parent, bool Importing>
class CIoMethodHandler : public Options {
public:
    DWORD GetEvents() override { return eventMethodCall; }
    LPCWSTR GetFilterPath() override { return Importing ? L"class:Importer/Import" : L"class:Exporter/Export"; }

    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override
    {
        if (!event || event->type != eventMethodCall || !m_pparent)
            return E_NOTIMPL;
        const wchar_t* method = Importing ? L"Import" : L"Export";
        if (!HasArguments(*event, {VT_BSTR, VT_DISPATCH, VT_DISPATCH}, 1))
            return RefuseArguments(this->m_spEditChar, Parent::kClassName, method);
        const VARIANT* p = event->method.paramValues;
        int code = 0;
        HRESULT hr;
        if constexpr (Importing)
            hr = m_pparent->Import(event, V_BSTR(&p[0]), V_DISPATCH(&p[1]), V_DISPATCH(&p[2]), &code);
        else
            hr = m_pparent->Export(event, V_BSTR(&p[0]), V_DISPATCH(&p[1]), V_DISPATCH(&p[2]), &code);
        FinishCall(*event, code);
        return hr;
    }

    Parent* m_pparent = nullptr;
};

template <class Options, class Parent>
using CImportHandler = CIoMethodHandler<Options, Parent, true>;
template <class Options, class Parent>
using CExportHandler = CIoMethodHandler<Options, Parent, false>;

// A line in the Output pane of the host whose "Import" or "Export" call is
// running on this thread (a format object has no host of its own); nothing
// outside such a call.
void OutputToRunningHost(const wchar_t* text) noexcept;

// The class methods' common steps, kept out of the template.
HRESULT RunImport(IEditCharacter* host, IImportPlugin& format, BSTR path, IDispatch* target, int* result) noexcept;
HRESULT RunExport(IEditCharacter* host, IExportPlugin& format, BSTR path, IDispatch* source, IDispatch* options,
                  bool withSettings, int* result) noexcept;

// A format class: its format object, one handler per answered method, and
// the listening of the class object itself, which hears every method call
// on its schema object but acts on none (the base onEvent).
template <class Self, class Options, class Format, class... Handlers>
class CFormatClass : public Options {
public:
    static constexpr int kListenerCount = int(sizeof...(Handlers));

    ~CFormatClass() override { ReleaseListeners(false); }

    DWORD GetEvents() override { return eventMethodCall; }

    // Creates every handler, each linked to this class; a handler that
    // cannot be made is left out (its method stays unanswered). S_OK.
    HRESULT CreateListeners(IEditCharacter*) noexcept
    {
        ReleaseListeners(true);
        int index = 0;
        ((m_listeners[index++] = MakeHandler<Handlers>()), ...);
        return S_OK;
    }
    // The handlers first, then the class itself; the class's own answer.
    HRESULT Connect(IEditCharacter* host) noexcept
    {
        if (CreateListeners(host) != S_OK)
            return E_FAIL;
        for (CListenerImpl* listener : m_listeners)
            if (listener)
                listener->Connect(host);
        return CListenerImpl::Connect(host);
    }
    // Stops and releases the handlers, then stops the class's listening.
    HRESULT Disconnect() noexcept
    {
        ReleaseListeners(true);
        return CListenerImpl::Disconnect();
    }

    // The class methods the handlers call; the format object's code goes
    // through `result`, the HRESULT is S_OK once the call reached it.
    HRESULT Import(tagVornEvent*, BSTR path, IDispatch* target, IDispatch*,
                   int* result) noexcept requires std::is_base_of_v<IImportPlugin, Format>
    {
        return RunImport(this->m_spEditChar, format_, path, target, result);
    }
    HRESULT Export(tagVornEvent*, BSTR path, IDispatch* source, IDispatch* options,
                   int* result) noexcept requires std::is_base_of_v<IExportPlugin, Format>
    {
        return RunExport(this->m_spEditChar, format_, path, source, options,
                         std::is_base_of_v<IExportPluginWithSettings, Format>, result);
    }

    CListenerImpl* Listener(int index) const noexcept
    {
        return index >= 0 && index < kListenerCount ? m_listeners[index] : nullptr;
    }
    DWORD Cookie() const noexcept { return this->m_cookie; }

    // Never destroyed through its Destroy: it dies with this object.
    Format format_;

private:
    template <class Handler>
    CListenerImpl* MakeHandler() noexcept
    {
        CComImpl<Handler>* handler = nullptr;
        if (FAILED(CComImpl<Handler>::CreateInstance(&handler)) || !handler)
            return nullptr;
        NewReference(handler);
        handler->m_pparent = static_cast<Self*>(this);
        return handler;
    }
    void ReleaseListeners(bool disconnect) noexcept
    {
        for (CListenerImpl*& listener : m_listeners)
            if (listener) {
                if (disconnect)
                    listener->Disconnect();
                ReleaseReference(listener->GetUnknown());
                listener = nullptr;
            }
    }

    CListenerImpl* m_listeners[kListenerCount > 0 ? kListenerCount : 1] = {};
};

} // namespace kinovane::kit
