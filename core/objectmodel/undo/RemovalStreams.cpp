// The subtree streams that removals write before they begin, kept for their
// undo steps.
#include "classes/UserClassRoot.h"
#include "tree/Locks.h"
#include "streams/ObjectStreamWriter.h"

namespace kinovane {

void CUserClassRoot::KeepRemovalStream(CUserObject* object, ComPtr<IStream> stream) noexcept
{
    CTreeLockGuard lock;
    try {
        removalStreams_.push_back(
            {ComPtr<IUserObject>(object->AsUserObject()), std::move(stream), CountSavedObjects(object)});
    } catch (const std::bad_alloc&) {
        // The step writes the subtree itself.
    }
}

ComPtr<IStream> CUserClassRoot::TakeRemovalStream(IUserObject* object) noexcept
{
    CTreeLockGuard lock;
    // Searched from the newest entry back, so the latest stream kept for an object wins.
    for (auto kept = removalStreams_.rbegin(); kept != removalStreams_.rend(); ++kept) {
        if (kept->object.Get() != object)
            continue;
        ComPtr<IStream> stream = std::move(kept->stream);
        const size_t saved = kept->savedObjects;
        // A reverse iterator's base() is one element further on; stepping first makes it name the
        // entry just found.
        removalStreams_.erase(std::next(kept).base());
        CUserObject* record = FindObject(object);
        // The entry is used up either way, but its stream counts only while the object is still
        // found with as many saved objects as when it was written.
        if (!stream || !record || record->AsUserObject() != object || CountSavedObjects(record) != saved)
            return nullptr;
        return stream;
    }
    return nullptr;
}

void CUserClassRoot::DropRemovalStreams() noexcept
{
    // Declared outside the lock's block, so the streams are released after the lock is.
    std::vector<KeptRemovalStream> dropped;
    {
        CTreeLockGuard lock;
        dropped.swap(removalStreams_);
    }
}

} // namespace kinovane
