// Long tasks sent to the host window (WM_RUNTASK): the task runs on a worker
// thread while a modal progress dialog polls it and can cancel it; the call
// returns once the worker has ended.
#pragma once

#include "ProgressTask.h"

namespace kinovane::shell {

inline constexpr UINT kProgressDialog = 106;
inline constexpr int kProgressBar = 237;
inline constexpr UINT_PTR kProgressTimer = 1;
inline constexpr UINT kProgressPeriod = 100;

// Runs the request's task under the dialog, owned by `owner`. Returns when
// the worker has ended; a worker that cannot be started leaves the task
// unrun. While it waits for the worker after the dialog, sent messages are
// still handled, so a task that sends to the window cannot hang.
void RunTaskWithProgress(HWND owner, ProgressTaskRequest* request) noexcept;

} // namespace kinovane::shell
