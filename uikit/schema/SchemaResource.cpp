/*
 * Reads schema text from a module's resources, widens it and hands it to a class root for merging,
 * and also deals out command identifiers from a counter its caller keeps.
 */
#include "SchemaResource.h"

#include "Kinovane_h.h"
#include "TextConversion.h"

#include <string>

namespace kinovane {

namespace {
constexpr WORD kManifestResourceType = 24;
}

bool ReadSchemaResourceText(HMODULE module, UINT id, std::wstring& text)
{
    // Clearing first means a failure does not leave an earlier text behind.
    text.clear();
    if (!module)
        module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kManifestResourceType));
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    // Resource bytes carry no terminator, so their length has to come from here.
    const DWORD size = SizeofResource(module, found);
    if (!bytes || size == 0 || size > DWORD(INT_MAX))
        return false;
    try {
        text = AnsiToWide(std::string_view(bytes, size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !text.empty();
}

HRESULT LoadSchemaResource(UINT id, IUserClassRoot* root)
{
    std::wstring text;
    if (!root || !ReadSchemaResourceText(nullptr, id, text))
        return E_FAIL;
    return root->MergeSchemaXML(text.c_str());
}

unsigned NextCommandId(unsigned& counter)
{
    // The counter holds the last identifier given out: 59999 steps to 60000, which wraps to 50000.
    ++counter;
    if (counter > kLastGeneratedCommand)
        counter = kFirstGeneratedCommand;
    return counter;
}

} // namespace kinovane
