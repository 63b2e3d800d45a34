/*
 * Builds the undo units for tool picks and carries out their steps. A unit stores object IDs and
 * the root rather than tool pointers, so Do looks the tool up afresh each time and notices when it
 * has gone.
 */
#include "ToolHistory.h"

#include <new>
#include <utility>

namespace kinovane::tools {

HRESULT CToolHistoryUnit::Create(const wchar_t* description, DWORD selectId, DWORD otherId, IUserClassRoot* root,
                                 IOleUndoUnit** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return ComBoundary([&] {
        ComPtr<CToolHistoryUnit> unit;
        // The smart pointer owns the unit from here, so if copying the text throws, the unit is
        // released and the output stays null.
        unit.Attach(new CToolHistoryUnit());
        unit->description_ = description ? description : L"";
        if (unit->description_.size() > kHistoryNameLimit)
            unit->description_.resize(kHistoryNameLimit);
        unit->selectId_ = selectId;
        unit->otherId_ = otherId;
        unit->root_ = ComPtr<IUserClassRoot>(root);
        *out = unit.Detach();
        return S_OK;
    });
}

STDMETHODIMP CToolHistoryUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IUserObject> top;
    if (!root_ || FAILED(root_->QueryInterface(IID_PPV_ARGS(top.put()))) || !top)
        return E_FAIL;
    ComPtr<IUserObject> tool;
    if (top->GetObjectByID(selectId_, tool.put()) != S_OK || !tool)
        return E_FAIL;
    const HRESULT hr = tool->InvokeMethod(L"Select", nullptr, 0, nullptr, 0);
    // Swapped even when Select fails, but not on the early returns above. A unit holding 5 and 9
    // picks 5, then holds 9 and 5.
    std::swap(selectId_, otherId_);
    return SUCCEEDED(hr) ? S_OK : hr;
}

STDMETHODIMP CToolHistoryUnit::GetDescription(BSTR* description) noexcept
{
    if (!description)
        return E_POINTER;
    *description = SysAllocString(description_.c_str());
    return *description ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CToolHistoryUnit::GetUnitType(CLSID*, LONG*) noexcept
{
    return E_NOTIMPL;
}

} // namespace kinovane::tools
