// Posting a message whose lParam carries one COM reference that the receiving
// window releases. A message still queued when its window is destroyed is
// never delivered; the reference it carries is released then, so that a
// closed dialog leaks nothing it was told of.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace kinovane::uikit {

// Adds one reference to object and posts (message, wParam, object) to target.
// False, with the reference taken back, when the message cannot be posted.
bool PostReference(HWND target, UINT message, WPARAM wParam, IUnknown* object) noexcept;

// The references this thread has posted that are not delivered yet.
size_t PendingReferences() noexcept;

} // namespace kinovane::uikit
