// The program's own key under HKEY_CURRENT_USER, and the sub-keys in which
// dialogs, views and tools keep their settings. Stored settings of earlier
// sessions are found only when these paths stay exactly as they are.
#pragma once
#include "RegistryKey.h"
#include <string>

// The product-and-version text that names the program's key.
inline constexpr const char* kSettingsProductText = "Kinovane 1.3.3";

// "Software\Ostravel\<product>" and, with a name, "...\<product>\<name>".
std::string SettingsKeyPath(const char* name = nullptr);

class CSettingsKey : public CRegistryKey {
public:
    // Opens, creating when missing, the program's key.
    CSettingsKey() noexcept;
    // Opens, creating when missing, the named sub-key of the program's key;
    // a null name opens nothing.
    explicit CSettingsKey(const char* name) noexcept;
};
