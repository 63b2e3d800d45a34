// The program's open and save file dialogs. Both hand their dialog record to
// one replaceable runner, the way messages reach the user through the
// replaceable reporter: tests put their own answer in its place and never
// wait for a user.
#pragma once

#include "commands/SaveFileBrowser.h"

#include <commdlg.h>

#include <functional>
#include <string>
#include <vector>

namespace kinovane {

// Shows the dialog that `dialog` describes (an open dialog, or a save dialog
// when `save`) and answers as GetOpenFileNameA / GetSaveFileNameA do.
using FileDialogRunner = std::function<BOOL(OPENFILENAMEA& dialog, bool save)>;
// Replaces the runner (an empty function restores the common dialogs);
// returns the one before.
FileDialogRunner SetFileDialogRunner(FileDialogRunner runner);
// Shows the dialog that `dialog` describes through the runner in place (a
// throwing runner answers FALSE), for a caller whose record the functions
// below cannot make (a template of its own, a hook).
BOOL RunFileDialog(OPENFILENAMEA& dialog, bool save) noexcept;

// Asks for a file to open over the ANSI filter list (pairs, each part ended
// by a null, the list by a second null). `path` holds kSavePathSize
// characters: the initial name ('/' read as '\'), then the chosen file.
// `filterIndex` (may be null) is 1-based in and out; one below 0 is first set
// to the number of filters, so that the last one, such as "All Supported
// Files", is preselected. Non-zero when the user chose a file.
BOOL BrowseOpenFile(HWND owner, const char* filters, const char* title, char* path, LONG* filterIndex) noexcept;

// Asks for a path to save to with a prompt before overwriting, as a
// SaveFileBrowser: a `filterIndex` below 0 is first replaced by the index of
// the filter that names the default extension (the commands that export
// start on their own format). `filterIndex` may be null.
BOOL BrowseSaveFile(HWND owner, const char* filters, const char* defaultExtension, const char* title, char* path,
                    LONG* filterIndex) noexcept;

// Asks for one or more files to open (explorer style, several may be
// chosen; an open dialog asks nothing about overwriting) in a buffer of
// `bufferSize` characters; `filterIndex` as for BrowseOpenFile. On OK
// `paths` holds the full path of each chosen file, the folder of the answer
// joined with each of its names.
BOOL BrowseOpenFiles(HWND owner, const char* filters, const char* title, size_t bufferSize, LONG* filterIndex,
                     std::vector<std::string>& paths) noexcept;

// Shows the dialog that the wide record `dialog` describes and answers as
// GetOpenFileNameW / GetSaveFileNameW do; replaced and restored as the
// runner of the ANSI dialogs is.
using WideFileDialogRunner = std::function<BOOL(OPENFILENAMEW& dialog, bool save)>;
WideFileDialogRunner SetWideFileDialogRunner(WideFileDialogRunner runner);

// Asks for one file over the wide filter list (pairs, each part ended by a
// null, the list by a second null): to open, a file that exists; to save
// (`save`), a path, with a prompt before overwriting. A name typed without
// an extension gets `defaultExtension`; the process's current folder stays
// as it was. `path` is the name the dialog starts with (one longer than the
// dialog's buffer is not shown); true with the chosen file in `path`, which
// a cancel leaves as it was.
bool BrowseFile(HWND owner, bool save, const wchar_t* filters, const wchar_t* defaultExtension, const wchar_t* title,
                std::wstring& path) noexcept;

// A host's filter list ("Name|pattern|...", as the host hands it out) as
// the common dialogs take it: every '|' a null, the list ended by a second.
std::string CommonDialogFilters(std::string list);

// Shows the folder browser (new dialog style, file-system folders only)
// and answers as SHBrowseForFolder does: true with the folder's path.
using FolderDialogRunner = std::function<bool(HWND owner, const wchar_t* title, std::wstring& folder)>;
FolderDialogRunner SetFolderDialogRunner(FolderDialogRunner runner);
bool BrowseForFolder(HWND owner, const wchar_t* title, std::wstring& folder) noexcept;

} // namespace kinovane
