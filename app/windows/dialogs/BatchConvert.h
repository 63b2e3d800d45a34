// Batch conversion: a list of character files turned into one export format
// in a destination folder. Each file is imported into a temporary character
// of the host and exported again through the host's own roads
// (LoadCharacter, SaveCharacter). The run is a progress task on the host's
// worker thread (WM_RUNTASK), but the files themselves are read and written
// on the user-interface thread: the worker hands each file over by a sent
// message, so the temporary character's events reach the panes and views on
// their own thread. The worker and the progress display share only the
// current index and the cancel flag, both atomic.
#pragma once

#include "Kinovane_h.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kinovane {

// The extension of export format `format` (0-based) in a filter list of
// pairs "description", "pattern", each ended by '|' or a null: from the
// first '.' of the pattern up to its first ';' ("*.obj;*.OBJ" gives ".obj").
// Empty for a format the list does not have or a pattern without a '.'.
std::string FormatExtension(const std::string& filters, int format);
// The descriptions of the formats of such a list, in list order.
std::vector<std::string> FormatDescriptions(const std::string& filters);

struct BatchFile {
    std::string source;
    std::string destination;
};
struct BatchProblem {
    std::string source;
    std::wstring reason;
};
// The files a run converts, in list order, and those refused beforehand.
struct BatchPlan {
    std::vector<BatchFile> files;
    std::vector<BatchProblem> refused;
};

// Where each source goes: the destination folder (empty: each source's own
// folder) joined with the source's file name, its extension replaced by
// `extension` (a name without one gets it appended). A destination that
// another file of the list already goes to, or that names a source of the
// list, gets " (2)", " (3)", ... before its extension, so that nothing of
// the list is overwritten. A source whose destination would not fit in
// MAX_PATH is refused, the rest go on.
BatchPlan PlanBatchConversion(const std::vector<std::string>& sources, const std::string& folder,
                              const std::string& extension);

// The outcome of a run: the files written, the files that failed (in list
// order, those refused by the plan first) and whether the user cancelled.
struct BatchReport {
    size_t files = 0;
    size_t converted = 0;
    bool cancelled = false;
    std::vector<BatchProblem> failed;
};

// Runs the plan's files under the host's progress display (WM_RUNTASK to the
// host's window, caption "Converting Files...") and answers once the worker
// has ended. Each file: a temporary character (CreateCharacter, extension
// folder "character/"), LoadCharacter with filter 0, and only when that
// succeeded SaveCharacter with `exportFilter` (the 1-based format), then
// DestroyCharacter. Cancel stops the run after the file in progress. Call
// it on the user-interface thread.
BatchReport RunBatchConversion(IEditCharacter* host, LONG exportFilter, const BatchPlan& plan) noexcept;

// What the user is told after a run: every file that failed, with why, and
// how far a cancelled run came; empty when every file was converted.
std::wstring BatchReportText(const BatchReport& report);

} // namespace kinovane
