// An open registry key that closes itself, the base of every settings key of
// the program.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

class CRegistryKey {
public:
    CRegistryKey() noexcept = default;
    virtual ~CRegistryKey();

    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens the sub-key of parent with full access, creating it when missing.
    // A key held before is closed first; on failure no key is held.
    bool Create(HKEY parent, const char* subKey) noexcept { return Create(parent, subKey, KEY_ALL_ACCESS); }
    // The same with the access the caller needs.
    bool Create(HKEY parent, const char* subKey, REGSAM access) noexcept;
    // Opens an existing sub-key with the given access; a missing key is not
    // made (readers leave no keys behind).
    bool Open(HKEY parent, const char* subKey, REGSAM access) noexcept;
    // The same for a sub-key named in UTF-16 (as the classes' keys are).
    bool Open(HKEY parent, const wchar_t* subKey, REGSAM access) noexcept;
    void Close() noexcept;

    HKEY Handle() const noexcept { return key_; }
    // Writes the text as a REG_SZ value with its terminator: false without a
    // text or an open key, or when the write fails.
    bool SetString(const char* name, const char* text) noexcept;
    bool IsOpen() const noexcept { return key_ != nullptr; }

protected:
    HKEY key_ = nullptr;
};

// A REG_DWORD of four bytes; none when missing or of another type or size.
std::optional<DWORD> ReadDword(HKEY key, const char* name) noexcept;
// A REG_SZ of at most `limit` bytes; none when missing, of another type or longer.
std::optional<std::string> ReadText(HKEY key, const char* name, size_t limit);
// A REG_SZ or REG_EXPAND_SZ (not expanded) named in UTF-16, of at most
// `limit` bytes; none when missing, of another type or longer. A null name
// reads the key's default value.
std::optional<std::wstring> ReadWideText(HKEY key, const wchar_t* name, size_t limit);
// A REG_BINARY of at most `capacity` bytes read into `bytes`: its size, or
// none when missing, of another type or longer. `bytes` holds anything after
// a refusal: read into a buffer of the caller's and copy from it on success.
std::optional<size_t> ReadBinary(HKEY key, const char* name, void* bytes, size_t capacity) noexcept;
bool WriteDword(HKEY key, const char* name, DWORD value) noexcept;
bool WriteText(HKEY key, const char* name, const std::string& text) noexcept;
// Writes `size` bytes as a REG_BINARY value: false without a key or when the
// write fails.
bool WriteBinary(HKEY key, const char* name, const void* bytes, size_t size) noexcept;
