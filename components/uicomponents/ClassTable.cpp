// The creatable classes of the library and the exported lookup of their
// class objects.
#include "ClassTable.h"
#include "LustranoUI_h.h"
#include "ParentUndoUnit.h"
#include "UndoManager.h"
#include "splitter/SplitterControl.h"
#include "editor/EditorClasses.h"
#include "toolbox/ToolBoxClasses.h"
#include "com/ComAggregatable.h"

namespace kinovane {
namespace {

CClassFactory g_undoManagerClass(&CreateAggregatable<CUndoManager>);
CClassFactory g_parentUndoUnitClass(&CreateAggregatable<CParentUndoUnit>);
CClassFactory g_splitterClass(&CreateAggregatable<CSplitterControl>);
KINOVANE_EDITOR_CLASS_OBJECTS
KINOVANE_TOOLBOX_CLASS_OBJECTS

// One row per creatable class; the order of the rows is the search order.
// The other components take their places in it as they are added.
const ClassEntry kClasses[] = {{&CLSID_QdUndoMgr, &g_undoManagerClass},
                               {&CLSID_QdParentUndoUnit, &g_parentUndoUnitClass},
                               {&CLSID_QdSplitter, &g_splitterClass},
                               KINOVANE_EDITOR_CLASS_ROWS KINOVANE_TOOLBOX_CLASS_ROWS};

} // namespace
} // namespace kinovane

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return kinovane::GetClassObjectFrom(kinovane::kClasses, clsid, iid, out);
}
