#include "ProgramServicesSetup.h"

#include "CreateFromDll.h"
#include "IconCache.h"
#include "LustranoUI_h.h"

namespace kinovane {

namespace {

constexpr wchar_t kComponentLibrary[] = L"LustranoUI.dll";

} // namespace

UndoManagerSource ComponentUndoManagers()
{
    return {
        [](REFIID iid, void** out) { return CreateFromDll(kComponentLibrary, CLSID_QdUndoMgr, iid, out); },
        [](REFIID iid, void** out) { return CreateFromDll(kComponentLibrary, CLSID_QdParentUndoUnit, iid, out); },
    };
}

IconFileLoader HandInIconCache()
{
    return SetIconFileLoader([](const wchar_t* fileName) { return uikit::CIconCache::Instance().Get(fileName); });
}

} // namespace kinovane
