// What a removal settles before the subtree goes: whether its undo step can
// be written, and the links that name objects of the subtree.
#include "tree/UserObject.h"

#include "classes/UserClassRoot.h"
#include "streams/ObjectStreamFormat.h"
#include "tree/Locks.h"
#include "undo/UndoUnits.h"

namespace kinovane {

HRESULT CUserObject::WriteRemovalStream(CUserObject* object, bool stepsOfItsOwn) noexcept
{
    // Objects that are never saved have no undo step to lose; undo steps
    // themselves remove what they brought.
    if (!root_ || (object->flags_ & kFlagNoPersist) || !root_->IsUndoEnabled() || root_->IsExecutingUndoUnit() == S_OK)
        return S_OK;
    // The step keeps the subtree as a stream: one that cannot be written
    // (a value that cannot be saved, no memory for it) refuses the
    // removal before anything changes, instead of losing the objects.
    // Objects that record steps of their own as they go take parts of the
    // subtree away before the removal's step is recorded: that step must
    // hold the subtree without them, so it is written then and this write
    // only tries.
    ComPtr<IStream> stream;
    if (HRESULT hr = FillMemoryStream(
            [&](IStream* into) { return object->WriteToStream(into, kCopyAll, stepsOfItsOwn); }, stream);
        FAILED(hr))
        return hr;
    if (!stepsOfItsOwn)
        root_->KeepRemovalStream(object, std::move(stream));
    return S_OK;
}

void CUserObject::ClearReferrersOfSubtree() noexcept
{
    CTreeLockGuard lock;
    ComBoundary([&] {
        return Walk([this](CUserObject* o, WalkVisitor&) {
            // A link from inside the subtree leaves with it and comes back with
            // it on undo: it is kept as it is, and only its record is dropped.
            if (!o->HasReferrers())
                return S_OK;
            std::vector<CUserObject*> inside;
            for (CUserObject* referrer : o->extras_->referrers)
                if (referrer == this || IsAncestorOf(referrer))
                    inside.push_back(referrer);
            for (CUserObject* referrer : inside)
                o->RemoveReferrer(referrer);
            // Links from outside are cleared now, in tree order, so that their
            // undo steps come before the removal's and are undone after it.
            o->ClearReferrers();
            return S_OK;
        });
    });
}

} // namespace kinovane
