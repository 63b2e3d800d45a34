// Path texts of the shell: resolving a relative file name against a folder,
// the title of a document, and the extension lists that name the schema
// folders of a new root.
#pragma once

#include "TextConversion.h" // the shell converts its paths with WideToAnsi and AnsiToWide

#include <string>
#include <vector>

namespace kinovane::shell {

// `path` read against `folder` (both with '/' turned into '\'): "." steps are
// skipped, ".." climbs one folder, anything holding ':' is taken as it is.
// Empty for an empty path, a missing folder, a climb above the folder's start
// or a path of dots alone.
std::string ResolvePath(const char* path, const char* folder);

// The folder part of a path, up to and with its last '\' or '/'; empty when
// the path names no folder.
std::string FolderOf(const std::string& path);

// The last component of a path without its extension ("C:\a\b.ugh" -> "b").
std::string FileTitleOf(const std::string& path);

// The pieces of an extension list: split at '/', blanks, tabs, CR and LF
// skipped before each piece, each cut to 127 characters; empty pieces stay
// out of the list.
std::vector<std::string> SplitExtensionList(const std::string& extensions);

// The schema folder texts of a new root: the base folder and the extensions
// each lose one leading '/' or '\'; a base folder gets a '/' when extensions
// follow and it does not end in one. `schemaPath` is their join with every
// '\' turned into '/' and one trailing '/' removed.
struct SchemaFolders {
    std::wstring baseFolder;
    std::wstring extensions;
    std::wstring schemaPath;
};
SchemaFolders MakeSchemaFolders(const wchar_t* baseFolder, const wchar_t* extensions);

// True when every piece of an extension list names a folder below the one it
// is read from: no drive or stream (':'), no piece that starts at a root ('\\')
// and no component of dots alone but ".", which Windows would take as a climb
// (".." and "...", also with trailing blanks). The schema folders of a new
// root are read relative to the program folder and must stay inside it.
bool ExtensionsStayInside(const wchar_t* extensions);

// Case-insensitive test of a wide text's start (null texts never match).
bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) noexcept;

} // namespace kinovane::shell
