/*
 * Holds one registry key and reads and writes typed values through free functions that take a
 * plain HKEY. Create and both forms of Open close the held key first, so after a failure the
 * object holds none. The readers check the stored type and return no value on a mismatch, and the
 * writers report failure as false.
 */
#include "RegistryKey.h"

#include <algorithm>
#include <new>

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

namespace {

// The sub-key opened by `open` (the ANSI or the wide call), or null when a
// name is missing or the system refuses.
template <class Char, class Opener>
HKEY OpenSubKey(HKEY parent, const Char* subKey, REGSAM access, Opener open) noexcept
{
    HKEY key = nullptr;
    if (parent == nullptr || subKey == nullptr || open(parent, subKey, 0, access, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

} // namespace

bool CRegistryKey::Open(HKEY parent, const char* subKey, REGSAM access) noexcept
{
    Close();
    key_ = OpenSubKey(parent, subKey, access, RegOpenKeyExA);
    return key_ != nullptr;
}

bool CRegistryKey::Open(HKEY parent, const wchar_t* subKey, REGSAM access) noexcept
{
    Close();
    key_ = OpenSubKey(parent, subKey, access, RegOpenKeyExW);
    return key_ != nullptr;
}

void CRegistryKey::Close() noexcept
{
    if (key_ != nullptr) {
        RegCloseKey(key_);
        // Cleared so that a later Close, from the destructor or the next Open, does not close the
        // same handle twice.
        key_ = nullptr;
    }
}

std::optional<DWORD> ReadDword(HKEY key, const char* name) noexcept
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A value longer than four bytes makes the query itself fail; a shorter one succeeds, and the
    // size comparison refuses it.
    if (!key || RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

std::optional<std::string> ReadText(HKEY key, const char* name, size_t limit)
{
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and only fetches type and size, so the limit is checked
    // before memory is allocated. The limit counts bytes, including a stored terminator.
    if (!key || RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size > limit)
        return std::nullopt;
    std::string text(size, '\0');
    // The value may change between the two queries. size still states the buffer's length, so a
    // value that has grown fails here, and the type is checked again.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    text.resize(std::min<size_t>(size, text.size()));
    // The stored text may or may not carry its terminator.
    if (const size_t end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    return text;
}

std::optional<std::wstring> ReadWideText(HKEY key, const wchar_t* name, size_t limit)
{
    const auto isText = [](DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; };
    DWORD type = 0;
    DWORD size = 0;
    if (!key || RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || !isText(type) ||
        size > limit)
        return std::nullopt;
    // Room for a terminator the stored text may lack: the system may add one.
    std::wstring text((size + 1) / sizeof(wchar_t) + 1, L'\0');
    // The stored size may be odd: 5 bytes give (5 + 1) / 2 + 1 = 4 characters, so 8 bytes are
    // offered.
    DWORD read = DWORD(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &read) != ERROR_SUCCESS ||
        !isText(type))
        return std::nullopt;
    // The division drops an odd last byte: 5 bytes read leave 2 characters.
    text.resize(std::min<size_t>(read / sizeof(wchar_t), text.size()));
    // The stored text may or may not carry its terminator.
    if (const size_t end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    return text;
}

std::optional<size_t> ReadBinary(HKEY key, const char* name, void* bytes, size_t capacity) noexcept
{
    DWORD type = 0;
    // Clamped because the cast alone would keep only the low 32 bits of a larger capacity. On
    // success the query replaces this with the number of bytes read.
    DWORD size = DWORD(std::min<size_t>(capacity, MAXDWORD));
    if (!key || !bytes ||
        RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(bytes), &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return std::nullopt;
    return size;
}

bool CRegistryKey::SetString(const char* name, const char* text) noexcept
{
    if (!text || !key_)
        return false;
    // WriteText takes std::string, so its argument is built here and may throw; letting that leave
    // a noexcept function would end the program.
    try {
        return WriteText(key_, name, text);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool WriteDword(HKEY key, const char* name, DWORD value) noexcept
{
    return key && RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
                      ERROR_SUCCESS;
}

bool WriteText(HKEY key, const char* name, const std::string& text) noexcept
{
    // The added byte stores the terminator, so "abc" takes four bytes. A text with an embedded
    // null is written whole, but ReadText returns only the part before it.
    return key && RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 DWORD(text.size() + 1)) == ERROR_SUCCESS;
}

bool WriteBinary(HKEY key, const char* name, const void* bytes, size_t size) noexcept
{
    // Null bytes are accepted with size 0, which stores an empty value. Sizes above MAXDWORD are
    // refused because the cast would cut them.
    return key && (bytes || size == 0) && size <= MAXDWORD &&
           RegSetValueExA(key, name, 0, REG_BINARY, static_cast<const BYTE*>(bytes), DWORD(size)) == ERROR_SUCCESS;
}
