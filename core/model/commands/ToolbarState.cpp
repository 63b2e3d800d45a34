/*
 * Fires "Update" on two objects looked up by path below the host's user-interface root.
 */
#include "commands/ToolbarState.h"

#include "com/ComPtr.h"

namespace kinovane {

HRESULT UpdateMainToolbarState(IEditCharacter* host) noexcept
{
    if (!host)
        return E_INVALIDARG;
    ComPtr<IUserObject> ui;
    // Success without an object is reported as E_FAIL.
    if (HRESULT hr = host->GetUserInterface(ui.put()); FAILED(hr) || !ui)
        return FAILED(hr) ? hr : E_FAIL;
    // A path that is not found is skipped and does not change the result.
    for (const wchar_t* path : {L"./Schema/MainToolbar", L"./Schema/MainMenu"}) {
        ComPtr<IUserObject> target;
        if (SUCCEEDED(ui->GetObjectByPath(path, target.put())) && target)
            target->FireCustomEventByName(L"Update", nullptr, 0);
    }
    return S_OK;
}

} // namespace kinovane
