#include "SettingsKey.h"
#include <new>

std::string SettingsKeyPath(const char* name)
{
    std::string path = "Software\\Ostravel\\";
    path += kSettingsProductText;
    if (name != nullptr) {
        path += '\\';
        path += name;
    }
    return path;
}

CSettingsKey::CSettingsKey() noexcept
{
    try {
        Create(HKEY_CURRENT_USER, SettingsKeyPath().c_str());
    } catch (const std::bad_alloc&) {
        // No memory for the path: the key stays closed, as for any other failure.
    }
}

CSettingsKey::CSettingsKey(const char* name) noexcept
{
    if (name == nullptr)
        return;
    try {
        Create(HKEY_CURRENT_USER, SettingsKeyPath(name).c_str());
    } catch (const std::bad_alloc&) {
    }
}
