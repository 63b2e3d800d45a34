// The "UserObject" clipboard format: a movable global memory block that holds
// one object stream of an object with all its persisted descendants, starting
// at offset 0. Shared by the clipboard commands and the drag and drop data
// object.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <cstddef>

namespace kinovane {

// The registered format number of "UserObject"; 0 when it cannot be registered.
UINT UserObjectClipboardFormat() noexcept;

// The class ID of the object at the top of an object stream held in `size`
// bytes; false when the bytes are too short or not an object stream.
bool ReadStreamClassID(const BYTE* data, size_t size, DWORD* classID) noexcept;

// The format number of "UserObject" when the clipboard holds an object that
// `target` can contain; 0 otherwise, or when the clipboard cannot be opened.
UINT CanPasteUserObject(HWND window, IUserObject* target) noexcept;

// Writes the object with its persisted descendants into a new movable block
// that the caller owns.
HRESULT SaveObjectToGlobal(IUserObject* object, HGLOBAL* out) noexcept;

// Hands the block to the clipboard, which owns it on success; on failure the
// caller still owns it. CLIPBRD_E_CANT_OPEN while another window holds the
// clipboard.
HRESULT PutOnClipboard(HWND window, UINT format, HGLOBAL block) noexcept;

// A private copy of the clipboard's data in `format`, read while the
// clipboard is open, as a rewound memory stream.
HRESULT CopyFromClipboard(HWND window, UINT format, ComPtr<IStream>& out) noexcept;

} // namespace kinovane
