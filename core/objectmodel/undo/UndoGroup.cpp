/*
 * Opens an undo group on an object, an event handler or an edit host on construction and closes it
 * on that same target in End; with a null target both do nothing.
 */
#include "undo/UndoGroup.h"

#include <utility>

namespace kinovane {

CUndoGroup::CUndoGroup(IUserObject* object, const wchar_t* description, AtScopeEnd atScopeEnd) noexcept
    : object_(object), atScopeEnd_(atScopeEnd)
{
    if (object_)
        object_->BeginUndoGroup(description);
}

CUndoGroup::CUndoGroup(IUndoEvents* handler, const wchar_t* description, AtScopeEnd atScopeEnd) noexcept
    : handler_(handler), atScopeEnd_(atScopeEnd)
{
    if (handler_)
        handler_->undoGroupBegin(description);
}

CUndoGroup::CUndoGroup(IEditCharacter* host, const wchar_t* description, AtScopeEnd atScopeEnd) noexcept
    : host_(host), atScopeEnd_(atScopeEnd)
{
    if (host_)
        host_->BeginUndoGroup(description);
}

// Each pointer is moved into a local before its call, so a second End, or one reached from within
// the call, finds nothing left to close.
void CUndoGroup::End(BOOL commit) noexcept
{
    if (ComPtr<IUserObject> object = std::move(object_))
        object->EndUndoGroup(commit);
    if (ComPtr<IUndoEvents> handler = std::move(handler_))
        handler->undoGroupEnd(commit);
    if (ComPtr<IEditCharacter> host = std::move(host_))
        host->EndUndoGroup(commit ? 1 : 0);
}

} // namespace kinovane
