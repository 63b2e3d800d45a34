/*
 * Decides in a merge whether an incoming object is this same bone, by comparing names after
 * CutName, and takes over none of its attributes.
 */
#include "skeleton/Bone.h"

#include "tree/Locks.h"
#include "tree/Naming.h"

namespace kinovane {

HRESULT CBone::MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>&) noexcept
{
    ComPtr<IBone> bone;
    BSTR theirs = nullptr;
    // A null source, an object that is no bone or an unreadable name counts as no match, not as an
    // error.
    if (!source || FAILED(source->QueryInterface(IID_PPV_ARGS(bone.put()))) || FAILED(bone->get_Name(&theirs)))
        return S_FALSE;
    bool same;
    {
        CTreeLockGuard lock;
        same = NamesEqual(CutName(Name()), CutName(theirs));
    }
    SysFreeString(theirs);
    return same ? S_OK : S_FALSE;
}

HRESULT CBone::MergeAttributes(IUserObject*, IStream*) noexcept
{
    return S_OK;
}

} // namespace kinovane
