// A creation with what its construction adds is one undo step: the object's
// hooks and default children may create folders, children and values below
// it, and may change objects elsewhere (lists kept per object in other
// folders). The creation's unit is written when the recording replays, so
// its stream already holds everything added below the object; units for
// those changes would bring the same objects back twice on redo and are
// left out. What changes elsewhere keeps its steps, grouped with the
// creation so that one undo takes the whole action back.
#include "events/EventRecorder.h"
#include "tree/Locks.h"
#include "undo/UndoDescription.h"
#include "classes/UserClassRoot.h"

#include <algorithm>

namespace kinovane {

bool CUserClassRoot::CapturedByConstruction(const CUserObject* object) const noexcept
{
    if (undoableConstructions_.empty())
        return false;
    for (const CUserObject* o = object; o; o = o->Parent())
        if (std::find(undoableConstructions_.begin(), undoableConstructions_.end(), o) != undoableConstructions_.end())
            return true;
    return false;
}

CUserClassRoot::UndoableConstruction
CUserClassRoot::BeginUndoableConstruction(CUserObject* parent, CUserObject* instance, CUserObject* next) noexcept
{
    CTreeLockGuard lock;
    UndoableConstruction step;
    // Inside a creation being recorded the object comes back with it; a root
    // without undo records nothing (asked first: most trees are built so).
    if (!IsUndoEnabled() || CapturedByConstruction(instance))
        return step;
    // Only a queued creation unit is written after the construction: without
    // a recorder the steps stay as they come.
    CEventRecorder* recorder = IsExecutingUndoUnit() != S_OK ? ActiveRecorder() : nullptr;
    step.mark = recorder ? recorder->Tail() : nullptr;
    RequestCreateUndo(parent, instance, next);
    if (!recorder)
        return step;
    try {
        undoableConstructions_.push_back(instance);
    } catch (const std::bad_alloc&) {
        return step;
    }
    step.active = true;
    return step;
}

void CUserClassRoot::EndUndoableConstruction(CUserObject* instance, const UndoableConstruction& step) noexcept
{
    if (!step.active)
        return;
    CTreeLockGuard lock;
    auto found = std::find(undoableConstructions_.rbegin(), undoableConstructions_.rend(), instance);
    if (found != undoableConstructions_.rend())
        undoableConstructions_.erase(std::next(found).base());
    CEventRecorder* recorder = ActiveRecorder();
    if (!recorder || recorder->EntriesOtherThanEventsAfter(step.mark) <= 1)
        return;
    std::wstring description;
    try {
        description = FormatUndoDescription(L"Create ", instance->AsUserObject());
    } catch (const std::bad_alloc&) {
    }
    if (SUCCEEDED(recorder->InsertAfter<CUndoGroupBeginEntry>(step.mark, description.c_str())))
        recorder->Append<CUndoGroupEndEntry>(TRUE);
}

} // namespace kinovane
