#include "ProgramServicesSetup.h"

#include "CreateFromDll.h"
#include "IconCache.h"
#include "LustranoUI_h.h"

namespace kinovane {

namespace {

constexpr wchar_t kComponentLibrary[] = L"LustranoUI.dll";

} // namespace

// Every undoable gesture opens a group: the library's class objects are
// looked up once, not once a group.
UndoManagerSource ComponentUndoManagers()
{
    return {
        ClassMakerFromDll(kComponentLibrary, CLSID_QdUndoMgr),
        ClassMakerFromDll(kComponentLibrary, CLSID_QdParentUndoUnit),
    };
}

IconFileLoader HandInIconCache()
{
    return SetIconFileLoader([](const wchar_t* fileName) { return uikit::CIconCache::Instance().Get(fileName); });
}

} // namespace kinovane
