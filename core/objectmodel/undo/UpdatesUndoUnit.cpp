// Update prevention of the views, undone and redone with the changes around it.
#include "undo/UndoUnits.h"

namespace kinovane {

CUpdatesUndoUnit::CUpdatesUndoUnit(IEditCharacter* host, DWORD flags, BOOL prevent) noexcept
    : host_(host), flags_(flags), apply_(!prevent), other_(prevent ? TRUE : FALSE)
{
}

STDMETHODIMP CUpdatesUndoUnit::Do(IOleUndoManager*) noexcept
{
    if (host_)
        host_->PreventUpdates(flags_, apply_);
    std::swap(apply_, other_);
    return S_OK;
}

} // namespace kinovane
