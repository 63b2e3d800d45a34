// The classes compiled into the program, with their fixed IDs, names, create
// flags, icons, native implementations and built-in members.
#pragma once

#include "classes/UserClass.h"

#include <span>

namespace kinovane {

struct BuiltinClassRow {
    DWORD id;
    const wchar_t* name;
    DWORD createFlags;
    int icon; // index into the program's icon table, -1 for none
    CUserClass::NativeCreator native;
    CUserClass::MemberBuilder members;
};

// The meta classes that describe classes; created before the data types and
// enumeration lists exist and constructed once they do.
std::span<const BuiltinClassRow> MetaClassRows() noexcept;
// The rest of the set that every root creates, in order of creation.
std::span<const BuiltinClassRow> CommonClassRows() noexcept;
// The data types every root holds: the name of each and the class it is an instance of.
struct BuiltinDataTypeRow {
    const wchar_t* name;
    DWORD classID;
};
std::span<const BuiltinDataTypeRow> BuiltinDataTypeRows() noexcept;

// A built-in class object: a class whose name, ID, flags, icon and native
// implementation come from its row. One reference, not yet in a tree.
CUserClass* NewBuiltinClass(const BuiltinClassRow& row) noexcept;

} // namespace kinovane
