// QdUndoMgr: the undo manager of the whole program. It keeps an undo stack
// and a redo stack of units, runs them, and routes the units that arrive
// while a parent unit is open into the innermost open parent.
//
// The decisions that differ from the usual reading of the OLE contract: Enable
// only sets a flag and keeps both stacks; a lowered stack limit trims the stack
// at the next Add; a failed undo or redo step empties both stacks; an empty stack's last
// description is S_OK with no text.
#pragma once

#include "CategorizeProperties.h"
#include "DualDispatch.h"
#include "LustranoUI_h.h"
#include "Module.h"
#include "OpenGroup.h"
#include "UndoUnitStack.h"
#include "com/ComObject.h"

namespace kinovane {

class CUndoManager
    : public CDualDispatch<CComObject<IQdUndoMgr, IConnectionPointContainer, ICategorizeProperties, IOleUndoManager>,
                           IQdUndoMgr> {
public:
    // IQdUndoMgr
    STDMETHODIMP get_StackSize(LONG* size) noexcept override;
    STDMETHODIMP put_StackSize(LONG size) noexcept override;
    STDMETHODIMP GetLastUndoUnit(IOleUndoUnit** unit) noexcept override;
    STDMETHODIMP GetLastRedoUnit(IOleUndoUnit** unit) noexcept override;

    // IConnectionPointContainer: the manager has no connection points.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // ICategorizeProperties: every property is in one category.
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override;
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID locale, BSTR* name) noexcept override;

    // IOleUndoManager
    STDMETHODIMP Open(IOleParentUndoUnit* parent) noexcept override;
    STDMETHODIMP Close(IOleParentUndoUnit* parent, BOOL commit) noexcept override;
    STDMETHODIMP Add(IOleUndoUnit* unit) noexcept override;
    STDMETHODIMP GetOpenParentState(DWORD* state) noexcept override;
    STDMETHODIMP DiscardFrom(IOleUndoUnit* unit) noexcept override;
    STDMETHODIMP UndoTo(IOleUndoUnit* unit) noexcept override;
    STDMETHODIMP RedoTo(IOleUndoUnit* unit) noexcept override;
    STDMETHODIMP EnumUndoable(IEnumOleUndoUnits** units) noexcept override;
    STDMETHODIMP EnumRedoable(IEnumOleUndoUnits** units) noexcept override;
    STDMETHODIMP GetLastUndoDescription(BSTR* description) noexcept override;
    STDMETHODIMP GetLastRedoDescription(BSTR* description) noexcept override;
    STDMETHODIMP Enable(BOOL enable) noexcept override;

protected:
    CUndoManager() = default;
    ~CUndoManager() override = default;

private:
    HRESULT AddOutermost(IOleUndoUnit* unit) noexcept;
    HRESULT StepThrough(UndoUnitStack& from, UndoUnitStack& to, IOleUndoUnit* unit) noexcept;
    HRESULT Step(UndoUnitStack& from, UndoUnitStack& to) noexcept;
    HRESULT Enumerate(const UndoUnitStack& stack, IEnumOleUndoUnits** units) noexcept;
    HRESULT TopDescription(const UndoUnitStack& stack, BSTR* description) noexcept;
    HRESULT TopUnit(const UndoUnitStack& stack, IOleUndoUnit** unit) noexcept;

    CModuleLock moduleLock_;
    BOOL enabled_ = TRUE;
    LONG stackSize_ = 0; // 0 or less: no limit
    UndoUnitStack undo_; // the oldest unit first
    UndoUnitStack redo_; // the unit undone last at the end
    COpenGroup group_;   // the outermost open parent
};

} // namespace kinovane
