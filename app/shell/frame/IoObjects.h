// The input/output objects of the user interface ("./Schema/Importers",
// "./Schema/Exporters" and the texture folders): finding the one for a file
// and the filter lists of the file dialogs. A filter index is the 1-based
// position of an object in its folder's enumeration; 0 names none, one past
// the last object means "chosen by the file's extension".
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::shell {

// The folders and their classes.
struct IoFolder {
    const wchar_t* path;
    DWORD classId;
};
inline constexpr IoFolder kImporters{L"./Schema/Importers", 200};
inline constexpr IoFolder kExporters{L"./Schema/Exporters", 201};
inline constexpr IoFolder kTextureImporters{L"./Schema/TextureImporters", 202};
inline constexpr IoFolder kTextureExporters{L"./Schema/TextureExporters", 203};

// The objects of the folder's class (or derived) anywhere below it, in
// pre-order; empty without a user interface or folder.
std::vector<ComPtr<IUserObject>> IoObjectsOf(IUserObject* userInterface, const IoFolder& folder);

// The pieces of a "FileExtension" text: split at ';', blanks, tabs, CR and LF
// skipped before each, each cut to 31 characters; empty pieces left out.
std::vector<std::string> ExtensionPieces(const std::string& text);

// The extension of the path's file name from its last dot, dot included;
// empty when the name has none.
std::string ExtensionOf(const std::string& path);

// The 0-based position of the first object with a piece equal to the path's
// extension (case ignored); -1 when none or when the path has no extension.
int FindIoObjectByExtension(const std::vector<ComPtr<IUserObject>>& objects, const std::string& path);

// The object for a file: the one at `filterIndex` when that is in range,
// else the one claiming the extension, whose position then becomes the
// filter index (0 when none is found). Null when none.
ComPtr<IUserObject> FindIoObject(const std::vector<ComPtr<IUserObject>>& objects, const std::string& path,
                                 LONG& filterIndex);

// The filter index of the first object whose whole "FileExtension" is
// ".ugh" (case ignored); 1 when there is none.
LONG NativeIoIndex(const std::vector<ComPtr<IUserObject>>& objects);

// The filter list with '|' between its parts: one entry per object
// ("Desc (extensions)|*.a;*.b|"), then, with `allSupported`, "All Supported
// Files" over every pattern as the last entry. No objects: the single entry
// "All Files (*.*)|*.*|". Capped at 16,384 bytes.
std::string BuildFilterList(const std::vector<ComPtr<IUserObject>>& objects, bool allSupported);

// The object's name as ANSI, at most 63 characters.
std::string IoObjectName(IUserObject* object);

} // namespace kinovane::shell
