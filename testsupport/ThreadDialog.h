// Finding the dialog a test opened. Test programs running beside each other
// show dialogs on the same display, so a dialog is never looked up by its
// caption alone: only among the windows of the test's own thread.
#pragma once

#include <windows.h>

namespace kinovane::testing {

// A top-level dialog window of this thread (shown or not yet), or null.
HWND FindThreadDialog();

} // namespace kinovane::testing
