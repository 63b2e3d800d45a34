#include "RegistryKey.h"

CRegistryKey::~CRegistryKey()
{
    Close();
}

bool CRegistryKey::Create(HKEY parent, const char* subKey, REGSAM access) noexcept
{
    Close();
    // A null name would reopen the parent itself; that is never what a caller
    // building a key path meant.
    if (parent == nullptr || subKey == nullptr)
        return false;
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    key_ = status == ERROR_SUCCESS ? key : nullptr;
    return key_ != nullptr;
}

bool CRegistryKey::Open(HKEY parent, const char* subKey, REGSAM access) noexcept
{
    Close();
    if (parent == nullptr || subKey == nullptr)
        return false;
    HKEY key = nullptr;
    key_ = RegOpenKeyExA(parent, subKey, 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
    return key_ != nullptr;
}

void CRegistryKey::Close() noexcept
{
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}
