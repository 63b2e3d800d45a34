// The selection rule shared by every operation that marks vertices and faces:
// bit 0 of a record's flags is "selected", bit 1 "hidden".
#pragma once

#include "mesh/MeshRecords.h"

namespace kinovane {

// A hidden element is left alone. Otherwise selSingle and selMulti select;
// selMultiToggle (bit 1 of `multi`) deselects what was selected.
inline void UpdateSelectFlag(USHORT& flags, ULONG multi) noexcept
{
    if (flags & kElementHidden)
        return;
    if ((multi & selMultiToggle) && (flags & kElementSelected))
        flags = USHORT(flags & ~kElementSelected);
    else
        flags = USHORT(flags | kElementSelected);
}

// Clears the selected bit, of hidden elements too.
inline void Deselect(USHORT& flags) noexcept
{
    flags = USHORT(flags & ~kElementSelected);
}

inline void HideAndDeselect(USHORT& flags) noexcept
{
    flags = USHORT((flags & ~kElementSelected) | kElementHidden);
}

inline void SetFaceSelected(tagVornTriangle& face, bool select, ULONG multi) noexcept
{
    if (select)
        UpdateSelectFlag(face.flags, multi);
    else
        Deselect(face.flags);
}

inline bool IsSelected(USHORT flags) noexcept
{
    return (flags & kElementSelected) != 0;
}

} // namespace kinovane
