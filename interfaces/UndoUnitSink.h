// UndoUnitSink.h - the class root's entry for ready-made undo units.
//
// Code that builds its own undo units (key edits, for instance) hands them to
// the root instead of the undo handler, so that a unit made while the root
// records events is added in order with the rest.
#pragma once

#include "Kinovane_h.h"

struct IUndoUnitSink : public IUnknown {
    // E_FAIL when the root has no undo handler or undo is disabled.
    virtual HRESULT STDMETHODCALLTYPE AddUndoUnit(IOleUndoUnit* pUU) = 0;
};

__CRT_UUID_DECL(IUndoUnitSink, 0xaa1d22f6, 0xe997, 0x4960, 0x8a, 0x36, 0xc9, 0x75, 0x57, 0x31, 0x18, 0x75)
