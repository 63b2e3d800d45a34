/*
 * Prepares the filter list for a save dialog and finds in it the filter that belongs to a file
 * extension.
 */
#include "commands/SaveFileBrowser.h"

#include "TextConversion.h"

#include <cstring>
#include <string>

namespace kinovane {

std::string AnsiFilterList(BSTR list)
{
    std::string ansi = BstrToAnsi(list);
    for (char& c : ansi)
        if (c == '|')
            c = '\0';
    // Every part ends with a null and the list with a second one.
    if (ansi.empty() || ansi.back() != '\0')
        ansi.push_back('\0');
    ansi.push_back('\0');
    return ansi;
}

LONG FilterIndexOfExtension(const char* filters, const char* extension) noexcept
{
    if (!filters || !extension)
        return 0;
    std::string wanted = "*.";
    wanted += extension;
    LONG index = 1;
    for (const char* part = filters; *part;) {
        const char* pattern = part + std::strlen(part) + 1;
        // A name without a pattern ends the search.
        if (!*pattern)
            break;
        // A pattern may list several, separated by ';'.
        for (const char* p = pattern; *p;) {
            const char* end = std::strchr(p, ';');
            const size_t length = end ? size_t(end - p) : std::strlen(p);
            // Equal lengths are required, so "*.x" does not match "*.xyz".
            if (length == wanted.size() && _strnicmp(p, wanted.c_str(), length) == 0)
                return index;
            p += length + (end ? 1 : 0);
        }
        part = pattern + std::strlen(pattern) + 1;
        ++index;
    }
    return 0;
}

} // namespace kinovane
