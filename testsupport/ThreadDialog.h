// Finding the dialog a test opened. Test programs running beside each other
// show dialogs on the same display, so a dialog is never looked up by its
// caption alone: only among the windows of the test's own thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace kinovane::testing {

class CRecordingWindow;

// A top-level dialog window of this thread (shown or not yet), or null; with
// a caption, only a dialog of that caption.
HWND FindThreadDialog(const wchar_t* caption = nullptr);

// Runs `open`, which shows a modal dialog of this thread over `owner`; each
// step acts on the dialog from inside its modal loop, the next one only after
// the loop took up the message the step before posted, so a step runs only
// while the dialog is still open. Answers how many steps ran; `dialog` (may
// be null) receives the dialog the steps saw; with a caption the steps act on
// the dialog of that caption (a dialog opened over another of the thread).
std::size_t RunDialogSteps(CRecordingWindow& owner, const std::function<void()>& open,
                           const std::vector<std::function<void(HWND)>>& steps, HWND* dialog = nullptr,
                           const wchar_t* caption = nullptr);

} // namespace kinovane::testing
