// The text of a schema resource (type 24, UTF-8) carried by the test
// program itself, as wide characters; empty when it has none.
#pragma once

#include <windows.h>

#include <string>

namespace kinovane::testing {

inline std::wstring ProgramResourceText(UINT id)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes)
        return {};
    const int size = int(SizeofResource(module, found));
    std::wstring text(size_t(MultiByteToWideChar(CP_UTF8, 0, bytes, size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes, size, text.data(), int(text.size()));
    return text;
}

} // namespace kinovane::testing
