/*
 * Matches files to the input/output objects that handle them and builds the dialogs' filter text
 * from the same objects. The order of the list from IoObjectsOf links the two: BuildFilterList
 * writes its entries in that order and FindIoObject reads a filter index back as a position in it,
 * so both need the same list. An index outside the list, such as that of the closing all-supported
 * entry, falls through to a match by extension.
 */
#include "IoObjects.h"

#include "CommandObjects.h"
#include "ShellPaths.h"

#include <windows.h>

namespace kinovane::shell {

namespace {

constexpr size_t kFilterListLimit = 16384;
constexpr size_t kPieceLimit = 31;

std::string AnsiProperty(IUserObject* object, const wchar_t* name)
{
    return WideToAnsi(TextOf(object, name).c_str());
}

} // namespace

std::vector<ComPtr<IUserObject>> IoObjectsOf(IUserObject* userInterface, const IoFolder& folder)
{
    const ComPtr<IUserObject> top = userInterface ? ObjectAt(userInterface, folder.path) : nullptr;
    return top ? DescendantsOf(top.Get(), folder.classId) : std::vector<ComPtr<IUserObject>>{};
}

std::vector<std::string> ExtensionPieces(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    // A search that finds nothing is clamped to the text's size, so the last piece needs no ';'
    // and end + 1 then ends the loop. ".a; .b" gives ".a" from 0 to 2, then ".b" from 4 to 6.
    while (at <= text.size()) {
        at = std::min(text.find_first_not_of(" \t\r\n", at), text.size());
        const size_t end = std::min(text.find(';', at), text.size());
        if (end > at)
            pieces.push_back(text.substr(at, std::min(end - at, kPieceLimit)));
        at = end + 1;
    }
    return pieces;
}

std::string ExtensionOf(const std::string& path)
{
    const size_t name = path.find_last_of("\\/:");
    const size_t dot = path.rfind('.');
    // In "C:\my.dir\file" the dot at 5 lies before the separator at 9, so it belongs to a folder.
    if (dot == std::string::npos || (name != std::string::npos && dot < name))
        return {};
    return path.substr(dot);
}

int FindIoObjectByExtension(const std::vector<ComPtr<IUserObject>>& objects, const std::string& path)
{
    const std::string extension = ExtensionOf(path);
    if (extension.empty())
        return -1;
    for (size_t i = 0; i < objects.size(); ++i)
        for (const std::string& piece : ExtensionPieces(AnsiProperty(objects[i].Get(), L"FileExtension")))
            if (lstrcmpiA(piece.c_str(), extension.c_str()) == 0)
                return int(i);
    return -1;
}

ComPtr<IUserObject> FindIoObject(const std::vector<ComPtr<IUserObject>>& objects, const std::string& path,
                                 LONG& filterIndex)
{
    // Zero has to be refused here, as the subtraction would wrap to a huge position.
    if (filterIndex >= 1 && size_t(filterIndex) <= objects.size())
        return objects[size_t(filterIndex) - 1];
    const int found = FindIoObjectByExtension(objects, path);
    filterIndex = found + 1;
    return found < 0 ? nullptr : objects[size_t(found)];
}

LONG NativeIoIndex(const std::vector<ComPtr<IUserObject>>& objects)
{
    for (size_t i = 0; i < objects.size(); ++i)
        if (lstrcmpiA(AnsiProperty(objects[i].Get(), L"FileExtension").c_str(), ".ugh") == 0)
            return LONG(i + 1);
    return 1;
}

std::string BuildFilterList(const std::vector<ComPtr<IUserObject>>& objects, bool allSupported)
{
    if (objects.empty())
        return "All Files (*.*)|*.*|";
    std::string list;
    std::string collected = "All Supported Files|";
    for (const ComPtr<IUserObject>& object : objects) {
        const std::string extensions = AnsiProperty(object.Get(), L"FileExtension");
        std::string entry = AnsiProperty(object.Get(), L"Desc") + " (" + extensions + ")|";
        std::string patterns;
        for (const std::string& piece : ExtensionPieces(extensions))
            patterns += "*" + piece + ";";
        // The last ';' becomes the '|' that closes the entry: ".a;.b" yields "*.a;*.b|", while the
        // collected list takes "*.a;*.b;" and stays open for the next object.
        if (!patterns.empty())
            patterns.back() = '|';
        entry += patterns;
        collected += patterns.empty() ? "" : patterns.substr(0, patterns.size() - 1) + ";";
        // An entry that would reach the limit is left out whole, so no pattern is cut in the
        // middle.
        if (list.size() + entry.size() < kFilterListLimit)
            list += entry;
    }
    if (allSupported) {
        if (collected.back() == ';')
            collected.back() = '|';
        else
            collected += '|';
        if (list.size() + collected.size() < kFilterListLimit)
            list += collected;
    }
    return list;
}

std::string IoObjectName(IUserObject* object)
{
    return WideToAnsi(NameOf(object).c_str()).substr(0, 63);
}

} // namespace kinovane::shell
