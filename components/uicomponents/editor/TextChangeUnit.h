// The undo units of the editor: a text change (a removal to put back or an
// insertion to take out, flipping at every run) and a scroll position of the
// navigation history.
#pragma once

#include "LineStore.h"
#include "Module.h"
#include "com/ComObject.h"

#include <ocidl.h>
#include <string>

namespace kinovane {

class CEditor;

// Units of the editor describe themselves with an empty text and no type.
HRESULT EmptyUnitDescription(BSTR* description) noexcept;
// Clears the outputs and answers E_NOTIMPL.
HRESULT NoUnitType(CLSID* clsid, LONG* id) noexcept;

class CTextChangeUnit final : public CComObject<IOleUndoUnit> {
public:
    enum Kind { kRemoved = 1, kInserted = 2 };

    // The unit holds the editor without a reference: the editor's own undo
    // manager holds the units.
    CTextChangeUnit(CEditor* editor, Kind kind, editor::TextPos start, editor::TextPos end, editor::TextPos caretBefore,
                    editor::TextPos caretAfter, bool rectangular, std::string text) noexcept
        : editor_(editor), kind_(kind), start_(start), end_(end), caretBefore_(caretBefore), caretAfter_(caretAfter),
          rectangular_(rectangular), text_(std::move(text))
    {
    }

    // Applies the change (without recording undo), moves the caret, and flips
    // to the opposite kind; it adds no reverse unit to `manager`, relying on a
    // manager that moves the unit between its stacks itself (as this
    // library's does). A failure (memory) does not flip the kind, so a manager
    // that runs the unit again to restore repeats the change instead.
    STDMETHODIMP Do(IOleUndoManager* manager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* description) noexcept override { return EmptyUnitDescription(description); }
    STDMETHODIMP GetUnitType(CLSID* clsid, LONG* id) noexcept override { return NoUnitType(clsid, id); }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    ~CTextChangeUnit() override = default;

    CModuleLock moduleLock_;
    CEditor* editor_;
    Kind kind_;
    editor::TextPos start_, end_, caretBefore_, caretAfter_;
    bool rectangular_;
    std::string text_;
};

// Holds the editor without a reference, as the text unit does; Do puts the
// scroll position back and adds nothing to the manager.
class CNavigationUnit final : public CComObject<IOleUndoUnit> {
public:
    CNavigationUnit(CEditor* editor, int vertical, int horizontal) noexcept
        : editor_(editor), vertical_(vertical), horizontal_(horizontal)
    {
    }

    STDMETHODIMP Do(IOleUndoManager* manager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* description) noexcept override { return EmptyUnitDescription(description); }
    STDMETHODIMP GetUnitType(CLSID* clsid, LONG* id) noexcept override { return NoUnitType(clsid, id); }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    ~CNavigationUnit() override = default;

    CModuleLock moduleLock_;
    CEditor* editor_;
    int vertical_, horizontal_;
};

} // namespace kinovane
