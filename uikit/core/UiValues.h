// Typed attribute values of the markup: each parses and formats its text.
#pragma once

#include "ScreenObject.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kinovane {

// Compares markup names without regard to case; null counts as "".
bool UiNameEquals(const char* a, const char* b);

class CUiValue {
public:
    virtual ~CUiValue() = default;
    // 0 accepted, 1 refused (the value then stays as it was unless the kind says otherwise).
    virtual int Parse(const char* text) = 0;
    // 0 written, 1 when the buffer is too small (or there is none).
    virtual int Format(char* buffer, std::size_t size) const = 0;
};

// An integer that may be a percentage of an extent.
class CUiSizeValue : public CUiValue {
public:
    // Leading integer (atoi: junk gives 0); a '%' anywhere makes it a percentage.
    // Never refuses.
    int Parse(const char* text) override;
    int Format(char* buffer, std::size_t size) const override;
    // The pixels for an extent: with the percent flag, value x 0.01f x extent rounded.
    int Resolve(int extent) const;

    int value = 0;
    bool percent = false;
};

class CUiBoolValue : public CUiValue {
public:
    explicit CUiBoolValue(bool initial = false) : value(initial) {}
    // Only "true" (any case) is true; everything else, null included, is false.
    // Format needs 6 bytes.
    int Parse(const char* text) override;
    int Format(char* buffer, std::size_t size) const override;
    bool value;
};

class CUiColorValue : public CUiValue {
public:
    explicit CUiColorValue(UiColor initial = 0) : value(initial) {}
    // "#" and up to 8 hex digits; a non-hex character counts as 0. Refused
    // (value kept) without the "#". Format writes "#" and at least 6 digits.
    int Parse(const char* text) override;
    int Format(char* buffer, std::size_t size) const override;
    UiColor value;
};

struct UiEnumName {
    const char* name;
    int value;
};

class CUiEnumValue : public CUiValue {
public:
    explicit CUiEnumValue(std::span<const UiEnumName> names, std::int16_t initial = 0)
        : value(initial), names_(names.data()), count_(names.size())
    {
    }
    // An unknown name sets 0 and is still accepted. Format leaves the buffer
    // untouched and answers 0 for a value without a name.
    int Parse(const char* text) override;
    int Format(char* buffer, std::size_t size) const override;
    std::int16_t value;

private:
    const UiEnumName* names_;
    std::size_t count_;
};

class CUiFlagsValue : public CUiValue {
public:
    explicit CUiFlagsValue(std::span<const UiEnumName> names, std::uint32_t initial = 0)
        : value(initial), names_(names.data()), count_(names.size())
    {
    }
    // Names joined by "|"; unknown names are skipped, never refused. Format
    // writes each name whose bits are all set, 1 when they do not fit.
    int Parse(const char* text) override;
    int Format(char* buffer, std::size_t size) const override;
    std::uint32_t value;

private:
    const UiEnumName* names_;
    std::size_t count_;
};

class CUiTextValue : public CUiValue {
public:
    // Format truncates to the buffer and still answers 0.
    int Parse(const char* text) override;
    int Format(char* buffer, std::size_t size) const override;
    std::string value;
};

class CUiIntValue : public CUiValue {
public:
    explicit CUiIntValue(int initial = 0, bool isUnsigned = false) : value(initial), unsigned_(isUnsigned) {}
    // atoi: junk gives 0, never refused. Format needs 16 bytes.
    int Parse(const char* text) override;
    int Format(char* buffer, std::size_t size) const override;
    int value;

private:
    bool unsigned_;
};

class CUiShortValue : public CUiValue {
public:
    explicit CUiShortValue(std::int16_t initial = 0) : value(initial) {}
    // atoi cut to 16 bits, never refused. Format needs 16 bytes.
    int Parse(const char* text) override;
    int Format(char* buffer, std::size_t size) const override;
    std::int16_t value;
};

// Copies `text` into a caller's buffer, truncated and terminated; nothing for
// a null buffer or a size below 1.
void UiCopyText(const std::string& text, char* buffer, std::size_t size);

} // namespace kinovane
