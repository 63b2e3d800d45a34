/*
 * Works on path texts alone: nothing here touches the disk or keeps state between calls. The
 * narrow functions search texts for '\', '/' or both, so the slash conversion at the start of
 * ResolvePath matters to every later step there. The extension check is built from the other
 * parts: it takes the text as MakeSchemaFolders leaves it, narrows it, and judges each piece
 * SplitExtensionList returns, so a change to the splitting also changes what is accepted.
 */
#include "ShellPaths.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace kinovane::shell {

namespace {

std::string Backslashed(const char* text)
{
    // Null becomes an empty text here, since a std::string must not be built from a null pointer.
    std::string result = text ? text : "";
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

} // namespace

std::string ResolvePath(const char* pathText, const char* folderText)
{
    const std::string path = Backslashed(pathText);
    if (path.empty() || !folderText)
        return {};
    // A ':' anywhere ends the work, so ".." steps in such a path stay as written.
    if (path.find(':') != std::string::npos)
        return path;
    if (path.find_first_not_of(".\\") == std::string::npos)
        return {};
    std::string folder = Backslashed(folderText);
    size_t end = folder.size();
    // Dropping one closing '\' lets the first ".." remove a real folder name and keeps the final
    // join from doubling the separator.
    if (end > 0 && folder[end - 1] == '\\')
        --end;
    size_t at = 0;
    while (at < path.size()) {
        // The character after the dots decides: "..\x" climbs, while "..hidden" is an ordinary
        // name.
        if (path.compare(at, 2, "..") == 0 && (at + 2 == path.size() || path[at + 2] == '\\')) {
            // This also keeps end - 1 below from wrapping round to the largest size_t.
            if (end == 0)
                return {};
            // For "C:\chars\hero" end goes from 13 to 8, leaving "C:\chars", then to 2, leaving
            // "C:".
            const size_t slash = folder.rfind('\\', end - 1);
            end = slash == std::string::npos ? 0 : slash;
            at += 2;
        } else if (path[at] == '.' && (at + 1 == path.size() || path[at + 1] == '\\')) {
            at += 1;
        } else if (path[at] == '\\') {
            at += 1;
        } else {
            // The first real name ends the walk; dot steps behind it are copied unresolved.
            return folder.substr(0, end) + "\\" + path.substr(at);
        }
    }
    return {};
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileTitleOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    // The folder goes first, so a dot in a folder name is never taken for the extension's.
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::vector<std::string> SplitExtensionList(const std::string& extensions)
{
    constexpr size_t kPieceLimit = 127;
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at <= extensions.size()) {
        while (at < extensions.size() && std::string(" \t\r\n").find(extensions[at]) != std::string::npos)
            ++at;
        size_t end = extensions.find('/', at);
        if (end == std::string::npos)
            end = extensions.size();
        // Characters past the limit are dropped, not carried into another piece, because the next
        // search starts behind the slash.
        std::string piece = extensions.substr(at, std::min(end - at, kPieceLimit));
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        at = end + 1;
    }
    return pieces;
}

SchemaFolders MakeSchemaFolders(const wchar_t* baseFolder, const wchar_t* extensions)
{
    auto dropLeadingSlash = [](const wchar_t* text) {
        std::wstring result = text ? text : L"";
        if (!result.empty() && (result[0] == L'/' || result[0] == L'\\'))
            result.erase(0, 1);
        return result;
    };
    SchemaFolders folders;
    folders.baseFolder = dropLeadingSlash(baseFolder);
    folders.extensions = dropLeadingSlash(extensions);
    if (!folders.extensions.empty() &&
        (folders.baseFolder.empty() || (folders.baseFolder.back() != L'/' && folders.baseFolder.back() != L'\\')))
        folders.baseFolder += L'/';
    folders.schemaPath = folders.baseFolder + folders.extensions;
    // Only the joined path is converted; baseFolder and extensions keep their backslashes.
    std::replace(folders.schemaPath.begin(), folders.schemaPath.end(), L'\\', L'/');
    if (!folders.schemaPath.empty() && folders.schemaPath.back() == L'/')
        folders.schemaPath.pop_back();
    return folders;
}

namespace {

// A component Windows reads as a climb: dots and blanks alone, other than ".".
bool ClimbsOut(const std::string& component) noexcept
{
    if (component.empty() || component == ".")
        return false;
    return component.find_first_not_of(". ") == std::string::npos;
}

} // namespace

bool ExtensionsStayInside(const wchar_t* extensions)
{
    const SchemaFolders folders = MakeSchemaFolders(nullptr, extensions);
    for (const std::string& piece : SplitExtensionList(WideToAnsi(folders.extensions.c_str()))) {
        // Calling front() relies on SplitExtensionList leaving empty pieces out.
        if (piece.find(':') != std::string::npos || piece.front() == '\\')
            return false;
        size_t at = 0;
        for (;;) {
            const size_t end = piece.find('\\', at);
            // SplitExtensionList cuts at '/' only, so "ui\.." arrives as one piece and its
            // components are cut apart here.
            if (ClimbsOut(piece.substr(at, end == std::string::npos ? std::string::npos : end - at)))
                return false;
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    return true;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) noexcept
{
    if (!text || !prefix)
        return false;
    // Testing *text first stops at a text shorter than the prefix; an empty prefix matches every
    // non-null text.
    for (; *prefix; ++text, ++prefix)
        if (!*text || std::towlower(*text) != std::towlower(*prefix))
            return false;
    return true;
}

} // namespace kinovane::shell
