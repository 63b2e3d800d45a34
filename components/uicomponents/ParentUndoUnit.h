// QdParentUndoUnit: an undo group. While it is open it collects the units
// added to it (or routes them into a parent unit opened inside it); once
// closed it undoes and redoes them as one unit.
//
// One Do serves for undo and for redo: each run walks the children from the
// last to the first and then reverses their order, so the next run goes the
// other way.
#pragma once

#include "DualDispatch.h"
#include "LustranoUI_h.h"
#include "Module.h"
#include "OpenGroup.h"
#include "com/ComObject.h"

#include <memory>
#include <vector>

namespace kinovane {

class CParentUndoUnit
    : public CDualDispatch<CComObject<IQdParentUndoUnit, IOleParentUndoUnit, Alias<IOleUndoUnit, IOleParentUndoUnit>>,
                           IQdParentUndoUnit> {
public:
    // IQdParentUndoUnit
    STDMETHODIMP get_Description(BSTR* description) noexcept override;
    STDMETHODIMP put_Description(BSTR description) noexcept override;

    // IOleUndoUnit
    // Runs the children last to first, then reverses their order. After the
    // first failure the remaining children are not run and are marked failed,
    // so later runs skip them for good; answers the first failure.
    STDMETHODIMP Do(IOleUndoManager* manager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* description) noexcept override;
    STDMETHODIMP GetUnitType(CLSID* clsid, LONG* id) noexcept override;
    STDMETHODIMP OnNextAdd() noexcept override;

    // IOleParentUndoUnit
    // Opens a parent inside this one (or inside its open child); E_INVALIDARG
    // for this unit itself.
    STDMETHODIMP Open(IOleParentUndoUnit* parent) noexcept override;
    // A committed outermost child becomes a child of this unit.
    STDMETHODIMP Close(IOleParentUndoUnit* parent, BOOL commit) noexcept override;
    // Into the open child when there is one, else appended with a reference;
    // E_INVALIDARG for this unit itself.
    STDMETHODIMP Add(IOleUndoUnit* unit) noexcept override;
    // S_OK when the unit is a child or inside one; the open child is not
    // searched.
    STDMETHODIMP FindUnit(IOleUndoUnit* unit) noexcept override;
    // Always 0: the state is never set (blocked or no-parent states are not
    // kept).
    STDMETHODIMP GetParentState(DWORD* state) noexcept override;

protected:
    CParentUndoUnit() = default;
    ~CParentUndoUnit() override = default;

private:
    struct BstrFree {
        void operator()(BSTR text) const noexcept { SysFreeString(text); }
    };
    using Bstr = std::unique_ptr<OLECHAR, BstrFree>;

    struct Child {
        HRESULT result = S_OK; // a failed child is skipped by later runs
        ComPtr<IOleUndoUnit> unit;
    };

    // Whether unit is this very object: opened or added into itself, a unit
    // would nest without end.
    bool IsSelf(IUnknown* unit) noexcept;

    CModuleLock moduleLock_;
    Bstr description_;
    DWORD parentState_ = 0;
    std::vector<Child> children_; // in the order of the last run's end
    COpenGroup openChild_;        // a parent unit open inside this one
};

} // namespace kinovane
