/*
 * Turns method-call events of the user interface into loads and saves of ".ugh" files. The import
 * and export handlers check the event kind, then the parameter types, and only then read the
 * parameters, call the format object embedded in their parent and put its code into the event's
 * return slot. The two settings handlers make the same checks but share one fixed answer and touch
 * no file. A refused call or a settings call leaves the event unmarked, while a finished load or
 * save marks it whatever its code.
 */
#include "UghHandlers.h"

#include "UghFile.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "schema/SchemaText.h"
#include "TextConversion.h"

#include <initializer_list>
#include <string>

namespace kinovane {

int CUghImport::Import(const char* path, ICharacter* target, ICharacter* current, HWND parent)
{
    return ReadUghFile(path, target, current, parent);
}

int CUghExport::Export(const char* path, ICharacter* source, IUserObject*, HWND parent)
{
    return WriteUghFile(path, source, nullptr, parent);
}

int CUghExport::ExportSettings(const char* path, ICharacter* source, IUserObject* settings, HWND parent)
{
    return WriteUghFile(path, source, settings, parent);
}

namespace {

// Whether the call carries at least these parameters, of these types.
bool HasParameters(const tagVornEvent& event, std::initializer_list<VARTYPE> types) noexcept
{
    const tagVornMethodCall& call = event.method;
    // The count is checked before the loop so that the index stays within paramValues. Extra
    // parameters are accepted: {VT_BSTR, VT_DISPATCH} also passes a call with three. Types must
    // match exactly, but a VT_DISPATCH holding null passes, so the handlers must expect null
    // objects.
    if (!call.paramValues || call.numParams < LONG(types.size()))
        return false;
    LONG i = 0;
    for (VARTYPE type : types)
        if (V_VT(&call.paramValues[i++]) != type)
            return false;
    return true;
}

HRESULT Refuse(IEditCharacter* host, const wchar_t* message) noexcept
{
    // Without a host the message is dropped, and the caller still gets E_INVALIDARG.
    if (host)
        host->OutputText(message);
    return E_INVALIDARG;
}

template <class I>
kinovane::ComPtr<I> Ask(IDispatch* object) noexcept
{
    // Stays empty for a null object or one without the interface; the caller gets no error to tell
    // the two apart.
    kinovane::ComPtr<I> answer;
    if (object)
        BestEffort(object->QueryInterface(IID_PPV_ARGS(answer.put())));
    return answer;
}

// The format code as the method's first return value; the call is then done.
void Finish(tagVornEvent& event, int code) noexcept
{
    tagVornMethodCall& call = event.method;
    if (call.returnValues && call.numRetVals >= 1) {
        // The slot may still own a string or an object, so it is released before the code
        // overwrites it.
        VariantClear(&call.returnValues[0]);
        V_I4(&call.returnValues[0]) = code;
        V_VT(&call.returnValues[0]) = VT_I4;
    }
    event.preventDefault = 1;
    event.handled = 1;
}

// True (as the value 1, not VARIANT_TRUE) and no settings object.
HRESULT AnswerSettings(tagVornEvent& event) noexcept
{
    tagVornMethodCall& call = event.method;
    if (call.returnValues && call.numRetVals >= 1) {
        VariantClear(&call.returnValues[0]);
        call.returnValues[0].lVal = 1;
        V_VT(&call.returnValues[0]) = VT_BOOL;
    }
    if (call.returnValues && call.numRetVals >= 2) {
        VariantClear(&call.returnValues[1]);
        V_DISPATCH(&call.returnValues[1]) = nullptr;
        V_VT(&call.returnValues[1]) = VT_DISPATCH;
    }
    // Unlike Finish, this leaves handled and preventDefault as they came.
    return S_OK;
}

bool IsMethodCall(const tagVornEvent* event) noexcept
{
    return event && event->type == eventMethodCall;
}

} // namespace

} // namespace kinovane

using kinovane::AnswerSettings;
using kinovane::Ask;
using kinovane::ComBoundary;
using kinovane::Finish;
using kinovane::HasParameters;
using kinovane::IsMethodCall;
using kinovane::Refuse;
using kinovane::WideToAnsi;

// ---- The import handlers ----

HRESULT Import_ugh_impl_Import_impl::onEvent(tagVornEvent* event) noexcept
{
    if (!IsMethodCall(event) || !m_pparent)
        return E_NOTIMPL;
    if (!HasParameters(*event, {VT_BSTR, VT_DISPATCH, VT_DISPATCH}))
        return Refuse(m_spEditChar, L"Invalid parameter type in Import_ugh_impl::Import event handler.");
    // Building the path string can throw and onEvent is noexcept, so the work runs inside
    // ComBoundary.
    return ComBoundary([&]() -> HRESULT {
        HWND window = nullptr;
        kinovane::ComPtr<ICharacter> current;
        if (m_spEditChar) {
            m_spEditChar->GetWindow(&window);
            m_spEditChar->GetCharacter(current.put());
        }
        const VARIANT* p = event->method.paramValues;
        const kinovane::ComPtr<ICharacter> target = Ask<ICharacter>(V_DISPATCH(&p[1]));
        const std::string path = WideToAnsi(V_BSTR(&p[0]));
        // A failed load still ends in S_OK: its code, such as 1 for an unreadable file, travels
        // only in the return slot.
        Finish(*event, m_pparent->format_.Import(path.c_str(), target.Get(), current.Get(), window));
        return S_OK;
    });
}

HRESULT Import_ugh_impl_GetSettings_impl::onEvent(tagVornEvent* event) noexcept
{
    // The parent is not checked, since the answer needs no format object.
    if (!IsMethodCall(event))
        return E_NOTIMPL;
    if (!HasParameters(*event, {VT_BSTR, VT_DISPATCH}))
        return Refuse(m_spEditChar, L"Invalid parameter type in Import_ugh_impl::GetSettings event handler.");
    return AnswerSettings(*event);
}

// ---- The export handlers ----

HRESULT Export_ugh_impl_Export_impl::onEvent(tagVornEvent* event) noexcept
{
    if (!IsMethodCall(event) || !m_pparent)
        return E_NOTIMPL;
    if (!HasParameters(*event, {VT_BSTR, VT_DISPATCH, VT_DISPATCH}))
        return Refuse(m_spEditChar, L"Invalid parameter type in Export_ugh_impl::Export event handler.");
    return ComBoundary([&]() -> HRESULT {
        HWND window = nullptr;
        if (m_spEditChar)
            m_spEditChar->GetWindow(&window);
        const VARIANT* p = event->method.paramValues;
        // An object that is not a character becomes null here, and the save then gives code 1
        // instead of a refusal.
        const kinovane::ComPtr<ICharacter> source = Ask<ICharacter>(V_DISPATCH(&p[1]));
        const kinovane::ComPtr<IUserObject> settings = Ask<IUserObject>(V_DISPATCH(&p[2]));
        const std::string path = WideToAnsi(V_BSTR(&p[0]));
        Finish(*event, m_pparent->format_.ExportSettings(path.c_str(), source.Get(), settings.Get(), window));
        return S_OK;
    });
}

HRESULT Export_ugh_impl_GetSettings_impl::onEvent(tagVornEvent* event) noexcept
{
    if (!IsMethodCall(event))
        return E_NOTIMPL;
    if (!HasParameters(*event, {VT_BSTR, VT_DISPATCH}))
        return Refuse(m_spEditChar, L"Invalid parameter type in Export_ugh_impl::GetSettings event handler.");
    return AnswerSettings(*event);
}
