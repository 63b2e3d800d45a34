// Object flags, as the enumeration list "ObjectFlags" names them.
#pragma once

#include <windows.h>

namespace kinovane {

enum ObjectFlag : DWORD {
    kFlagHidden = 0x1,
    kFlagCopy = 0x2,
    kFlagDelete = 0x4,
    kFlagRename = 0x8,
    kFlagSystem = 0x10,
    kFlagMerge = 0x20,
    kFlagNoPersist = 0x40,
    kFlagRender = 0x80,
    kFlagStopRender = 0x100,
    kFlagExpanded = 0x200,
    // Marks objects while they are being saved; never stored.
    kFlagSaving = 0x80000000,
};

// Copy, Delete, Rename and Expanded: the flags of an object not created by a class.
inline constexpr DWORD kInitialObjectFlags = 0x20E;
// Copy, Delete, Rename and Merge: the create flags of a class unless it says otherwise.
inline constexpr DWORD kDefaultCreateFlags = 46;

// Results of refused removals.
inline constexpr HRESULT kErrSystemObject = HRESULT(0x80000001);
inline constexpr HRESULT kErrClassHasInstances = HRESULT(0x80000002);
inline constexpr HRESULT kErrSystemDescendant = HRESULT(0x80000004);

// The property ID that announces a rename in place of the "name" property's own ID.
inline constexpr LONG kRenamePropertyID = -800;

// Bits of the creation flags of CreateChildInternal.
enum CreateFlag : DWORD {
    kCreateRaiseInsert = 1,
    kCreatePassAlong = 2,
    kCreateUndoUnit = 4,
    kCreateFromStream = 8,
    kCreateDefault = 15,
};

// Bits of the flags of the counting and listing operations.
enum SearchFlag : DWORD {
    kSearchDescendants = 1,
    kSearchInsideMatches = 2,
};

} // namespace kinovane
