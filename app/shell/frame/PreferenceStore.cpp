/*
 * Maps preferences between their stored text and typed values, and decides where they are kept. An
 * installed source supplies the registry key and file paths; without one they are built from the
 * program's own key and folder. Numbers pass through the registry as text, while the recent-file
 * functions only work on the strings and the vector they are given.
 */
#include "PreferenceStore.h"

#include "ProgramLog.h"
#include "Replaceable.h"
#include "SettingsKey.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kinovane::shell {

namespace {

CReplaceable<PreferencePlacesSource>& Places()
{
    static CReplaceable<PreferencePlacesSource> places;
    return places;
}

} // namespace

PreferencePlacesSource SetPreferencePlaces(PreferencePlacesSource source)
{
    return Places().Replace(std::move(source));
}

PreferencePlaces CurrentPreferencePlaces()
{
    // Called through a local copy, so the function stays alive even if it is replaced while it
    // runs.
    if (const PreferencePlacesSource source = Places().Current())
        return source();
    return {SettingsKeyPath(), ProgramFolder() + L"layout.bin", ProgramFolder() + L"ui.xml"};
}

std::optional<float> ReadNumber(HKEY key, const char* name)
{
    const std::optional<std::string> text = ReadText(key, name, 64);
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    // strtof stops at the first character it cannot use: for "1.5x" end points at the x, so the
    // text is refused, not read as 1.5.
    const float value = std::strtof(text->c_str(), &end);
    // "nan", "inf" and numbers beyond a float's range are no setting anyone made.
    if (end == text->c_str() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool WriteNumber(HKEY key, const char* name, float value) noexcept
{
    // Nine significant digits bring every float back unchanged.
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return WriteText(key, name, text);
}

std::string RecentEntryPath(const std::string& entry, std::string* importerName)
{
    const size_t dollar = entry.find('$');
    if (importerName)
        *importerName = dollar == std::string::npos ? std::string() : entry.substr(dollar + 1);
    // Without a '$' the position is npos and substr returns the whole entry.
    return entry.substr(0, dollar);
}

void AddRecentEntry(std::vector<std::string>& list, const std::string& path, const std::string& importerName)
{
    // A match keeps its stored importer, so importerName matters only for a new path.
    for (size_t i = list.size(); i-- > 0;) {
        if (lstrcmpiA(RecentEntryPath(list[i]).c_str(), path.c_str()) != 0)
            continue;
        std::string entry = std::move(list[i]);
        list.erase(list.begin() + ptrdiff_t(i));
        list.push_back(std::move(entry));
        return;
    }
    std::string entry = importerName.empty() ? path : path + "$" + importerName;
    // Cutting from the end shortens the importer name before the path.
    if (entry.size() >= kRecentEntrySize)
        entry.resize(kRecentEntrySize - 1);
    list.push_back(std::move(entry));
    while (list.size() > kRecentFileCount)
        list.erase(list.begin());
}

} // namespace kinovane::shell
