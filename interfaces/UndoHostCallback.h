// UndoHostCallback.h - what the undo handler tells the main frame.
//
// A plain table of operations, not a COM interface: the handler neither
// counts references on it nor asks it for other interfaces, and the frame
// outlives the handler.
#pragma once

#include "Kinovane_h.h"

struct IUndoHostCallback {
    // The undo state changed: non-zero refreshes the Undo and Redo commands at
    // once, zero schedules the refresh.
    virtual HRESULT STDMETHODCALLTYPE OnUndoChanged(BOOL refreshNow) = 0;
    // Stops (prevent non-zero) or resumes view updates for the flag set, as
    // IEditCharacter::PreventUpdates does.
    virtual HRESULT STDMETHODCALLTYPE PreventUpdates(DWORD flags, BOOL prevent) = 0;

protected:
    ~IUndoHostCallback() = default;
};
