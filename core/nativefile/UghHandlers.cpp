#include "UghHandlers.h"

#include "UghFile.h"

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
    return S_OK;
}

bool IsMethodCall(const tagVornEvent* event) noexcept
{
    return event && event->type == eventMethodCall;
}

} // namespace

} // namespace kinovane

using kinovane::AnswerSettings;
using kinovane::IsMethodCall;
using kinovane::kit::HasArguments;
using kinovane::kit::RefuseArguments;

// ---- The settings handlers ----

HRESULT Import_ugh_impl_GetSettings_impl::onEvent(tagVornEvent* event) noexcept
{
    if (!IsMethodCall(event))
        return E_NOTIMPL;
    if (!HasArguments(*event, {VT_BSTR, VT_DISPATCH}, 0))
        return RefuseArguments(m_spEditChar, Import_ugh_impl::kClassName, L"GetSettings");
    return AnswerSettings(*event);
}

HRESULT Export_ugh_impl_GetSettings_impl::onEvent(tagVornEvent* event) noexcept
{
    if (!IsMethodCall(event))
        return E_NOTIMPL;
    if (!HasArguments(*event, {VT_BSTR, VT_DISPATCH}, 0))
        return RefuseArguments(m_spEditChar, Export_ugh_impl::kClassName, L"GetSettings");
    return AnswerSettings(*event);
}
