/*
 * Answers the class-object and unload exports of a tool library and reads the host's view
 * preferences. ShownAnimationType reaches its object through PreferenceObject, which gives null at
 * the first step that fails.
 */
#include "ToolPlugin.h"

#include "ClassTable.h"

namespace kinovane::tools {

HRESULT GetNoClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept
{
    return GetClassObjectFrom({}, clsid, iid, out);
}

HRESULT CanUnloadToolModule() noexcept
{
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

ComPtr<IUserObject> PreferenceObject(IEditCharacter2* host, const wchar_t* path) noexcept
{
    ComPtr<IUserObject> ui;
    ComPtr<IUserObject> found;
    if (!host || FAILED(host->GetUserInterface(ui.put())) || !ui || FAILED(ui->GetObjectByPath(path, found.put())))
        return nullptr;
    return found;
}

LONG ShownAnimationType(IEditCharacter2* host) noexcept
{
    const ComPtr<IUserObject> view = PreferenceObject(host, L"./schema/preferences/view");
    VARIANT value;
    VariantInit(&value);
    LONG type = 0;
    // The conversion works in place, so a preference stored as the text "1" also gives 1. If a
    // step fails, type keeps its 0.
    if (view && SUCCEEDED(view->GetValueByName(L"AnimationType", &value)) &&
        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)))
        type = V_I4(&value);
    VariantClear(&value);
    return type;
}

} // namespace kinovane::tools
