// The layout of object streams ("stm0"): a 16-byte header, a table of 28-byte
// entries (one per object, in pre-order) and per object a record, a property
// table, the value records and the class's extra data. Every position is an
// absolute 32-bit position in the stream; -1 means none. Little-endian, as
// the structures are laid out on the only target.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kinovane {

inline constexpr char kObjectStreamMagic[4] = {'s', 't', 'm', '0'};
inline constexpr DWORD kObjectStreamVersion = 0x00010001;
inline constexpr LONG kNoPosition = -1;

// Bits of the copy flags of CopyToStream, CopyAttributesFromStream and CopyChild.
enum CopyFlag : DWORD {
    kCopyAttributes = 1,
    kCopyChildren = 2,
};

// A record's name holds at most 63 bytes; the reader keeps as many.
inline constexpr size_t kRecordNameBuffer = 64;

#pragma pack(push, 1)
struct ObjectStreamHeader {
    char magic[4];
    DWORD version;
    DWORD tablePosition;
    DWORD entryCount;
};

struct ObjectStreamEntry {
    LONG recordPosition = kNoPosition;
    DWORD propertyCount = 0;
    LONG propertyTablePosition = kNoPosition;
    LONG extraDataPosition = kNoPosition;
    LONG firstChild = kNoPosition;
    LONG nextSibling = kNoPosition;
    LONG loadedID = kNoPosition;
};

// The fixed part of an object record; the name's bytes follow it.
struct ObjectRecordHeader {
    DWORD classID;
    DWORD objectID;
    DWORD flags;
    DWORD nameLength;
};

// One pair of a property table: the property object's ID and where its value stands.
struct PropertyTablePair {
    DWORD propertyID = 0xFFFFFFFFu;
    DWORD valuePosition = 0xFFFFFFFFu;
};
#pragma pack(pop)

static_assert(sizeof(ObjectStreamHeader) == 16);
static_assert(sizeof(ObjectStreamEntry) == 28);
static_assert(sizeof(ObjectRecordHeader) == 16);
static_assert(sizeof(PropertyTablePair) == 8);

// Where the loaded-ID field stands within an entry.
inline constexpr DWORD kLoadedIdOffset = 24;

} // namespace kinovane
