// The native data types, named by the class IDs of their data-type classes.
// Several classes share one implementation (Percent is a Float, File, Static,
// CLSID and ObjectPath are Texts), so code that converts values switches on the
// kind and never needs to know which tree object asked.
#pragma once

#include <windows.h>
#include <wtypes.h>
#include <optional>

namespace kinovane {

enum class DataTypeKind : DWORD {
    Text = 66,
    Bool = 67,
    Float = 68,
    Long = 69,
    Color = 70,
    Enum = 71,
    Percent = 72,
    File = 73,
    Flags = 74,
    Static = 75,
    Clsid = 76,
    Invoke = 77,
    ObjectRef = 78,
    Double = 80,
    Char = 81,
    Byte = 82,
    Short = 83,
    Word = 84,
    Dword = 85,
    ObjectPath = 86,
    Collection = 87,
    Int = 88,
    Uint = 89,
    Unknown = 90,
};

// The kind of a data-type class, or none for a class ID that selects no native
// data type (79, DropDown, Popup, CtrlValue, ordinary classes). Inline: it
// is asked several times for every value read or written, and an optional
// returned through memory from another unit stalled the caller each time.
constexpr std::optional<DataTypeKind> DataTypeKindFromClassId(DWORD classId) noexcept
{
    constexpr DWORD kFirst = 66, kLast = 90, kUnused = 79;
    if (classId < kFirst || classId > kLast || classId == kUnused)
        return std::nullopt;
    return static_cast<DataTypeKind>(classId);
}

// The VARIANT type in which values of the kind are held.
VARTYPE ValueTypeOf(DataTypeKind kind) noexcept;

} // namespace kinovane
