/*
 * Holds the first parent opened at this level and hands further opens, adds and closes to it, so
 * each parent tracks the next one inside.
 */
#include "OpenGroup.h"
#include "com/ComIdentity.h"

namespace kinovane {

HRESULT COpenGroup::Open(IOleParentUndoUnit* parent) noexcept
{
    if (open_)
        return Parent()->Open(parent);
    open_ = ComPtr<IOleParentUndoUnit>(parent);
    empty_ = true;
    return S_OK;
}

HRESULT COpenGroup::Add(IOleUndoUnit* unit) noexcept
{
    empty_ = false;
    return Parent()->Add(unit);
}

HRESULT COpenGroup::Close(IOleParentUndoUnit* parent, BOOL commit, ComPtr<IOleParentUndoUnit>* kept) noexcept
{
    if (!open_)
        return S_FALSE;
    if (parent && !SameComObject(parent, open_.Get()))
        return Parent()->Close(parent, commit);
    // Detached first, so a call back during Close finds nothing open here.
    ComPtr<IOleParentUndoUnit> closing = std::move(open_);
    closing->Close(nullptr, commit);
    if (commit && !empty_)
        *kept = std::move(closing);
    return S_OK;
}

} // namespace kinovane
