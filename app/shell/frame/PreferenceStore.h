// Where the frame keeps what survives a run: the program key under
// HKEY_CURRENT_USER and the docking layout file "layout.bin" in the program
// folder; the registry values as typed reads and writes; and the recent-file
// list's entries ("path" or "path$importer"), newest last.
#pragma once

#include "RegistryKey.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kinovane::shell {

struct PreferencePlaces {
    std::string registryKey; // below HKEY_CURRENT_USER
    std::wstring layoutFile;
    std::wstring userInterfaceFile; // "ui.xml"
};
// Tests keep their preferences apart; an empty function restores the
// program's places. Answers the one before.
using PreferencePlacesSource = std::function<PreferencePlaces()>;
PreferencePlacesSource SetPreferencePlaces(PreferencePlacesSource source);
PreferencePlaces CurrentPreferencePlaces();

using ::ReadDword;
using ::ReadText;
using ::WriteDword;
using ::WriteText;
// A number written by WriteNumber; none when the text is not wholly a finite
// float ("nan", "-inf" and "1e39" are none).
std::optional<float> ReadNumber(HKEY key, const char* name);
// As text that reads back to the same float.
bool WriteNumber(HKEY key, const char* name, float value) noexcept;

inline constexpr size_t kRecentFileCount = 10;
inline constexpr size_t kRecentEntrySize = 1024;

// Adds a file to the list: an entry of the same path (case ignored, up to its
// '$') moves to the end with its old text; otherwise "path" or
// "path$importer" is appended. The oldest entries go beyond ten.
void AddRecentEntry(std::vector<std::string>& list, const std::string& path, const std::string& importerName);
// The path of an entry (before its first '$') and the importer name after it.
std::string RecentEntryPath(const std::string& entry, std::string* importerName = nullptr);

} // namespace kinovane::shell
