/*
 * Binds the visual-styles functions at run time, so the program can start without the library. The
 * module handle decides the state: while it is set, Load changes nothing; Unload clears it with
 * the pointers, and Load may then run again.
 */
#include "ThemeLibrary.h"

#include <shlobj.h>

#include <string>

namespace kinovane::shell {

namespace {

template <typename Fn>
void Find(HMODULE module, const char* name, Fn& fn) noexcept
{
    // A missing export leaves null here while Load still returns S_OK, so test each pointer before
    // calling it.
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

HRESULT CThemeLibrary::Load() noexcept
{
    if (module_)
        return S_OK;
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_SYSTEM, FALSE))
        return E_FAIL;
    std::wstring path = folder;
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    path += L"uxtheme.dll";
    module_ = LoadLibraryW(path.c_str());
    if (!module_)
        return E_FAIL;
    Find(module_, "OpenThemeData", openThemeData);
    Find(module_, "CloseThemeData", closeThemeData);
    Find(module_, "DrawThemeBackground", drawThemeBackground);
    Find(module_, "EnableThemeDialogTexture", enableThemeDialogTexture);
    Find(module_, "DrawThemeEdge", drawThemeEdge);
    Find(module_, "IsAppThemed", isAppThemed);
    return S_OK;
}

void CThemeLibrary::Unload() noexcept
{
    // These point into the module's code and would dangle once it is freed.
    openThemeData = nullptr;
    closeThemeData = nullptr;
    drawThemeBackground = nullptr;
    enableThemeDialogTexture = nullptr;
    drawThemeEdge = nullptr;
    isAppThemed = nullptr;
    if (module_)
        FreeLibrary(module_);
    module_ = nullptr;
}

CThemeLibrary& ThemeLibrary() noexcept
{
    // Built on the first call; its destructor unloads the library at program exit.
    static CThemeLibrary library;
    return library;
}

} // namespace kinovane::shell
