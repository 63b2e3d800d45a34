// One ".ugh" file parsed into memory: a tree of nodes, one per object record,
// with their values and the payloads of the classes whose own data the file
// carries (meshes, matrices, key lists, mesh key lists).
//
// Parsing checks the whole file before anything of a character is touched:
// the header, the entry table and the tree of entries (positions that are no
// entry, entries reached twice, nesting too deep), every record, property
// table, value and payload against the file's size and the payloads' own
// rules. Whatever the parse refuses is structural damage; what it tolerates
// (values of types it does not read, classes the target may not know) is
// left for the build to skip.
#pragma once

#include "mesh/MeshBuffer.h"
#include "KeyFrameListInterface.h"
#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "ReadError.h"

#include <objidl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kinovane {

// The first four bytes of every native character file.
inline constexpr char kUghMagic[4] = {'u', 'g', 'h', '0'};
inline constexpr DWORD kUghHeaderSize = 16;
// The stream versions the reader takes: the older one lacks the mesh
// records' later fields and the key parameters.
inline constexpr DWORD kUghOldestVersion = 0x00010000;
inline constexpr DWORD kUghNewestVersion = 0x00010001;

// Class IDs whose own data the reader takes from the file.
inline constexpr DWORD kUghClassBone = 43;
inline constexpr DWORD kUghClassMesh = 46;
inline constexpr DWORD kUghClassMatrix = 56;
inline constexpr DWORD kUghClassRotateKeys = 58;
inline constexpr DWORD kUghClassScaleKeys = 59;
inline constexpr DWORD kUghClassTranslateKeys = 60;
inline constexpr DWORD kUghClassMeshKeyList = 62;

// One value of a node as the file stores it. Values of types the reader does
// not take keep the type VT_EMPTY and are skipped.
struct UghValue {
    DWORD propertyID = 0;
    VARTYPE type = VT_EMPTY;
    int64_t bits = 0;   // the plain number types, as their bytes
    std::string text;   // VT_BSTR: the ANSI bytes
    DWORD objectID = 0; // VT_DISPATCH: the file's ID of the object referred to
};

struct UghKey {
    int32_t frame = 0;
    float xyz[3] = {};
    bool hasParams = false;
    tagKeyParams params{};
};

// A checked key list, left where it lies in the parsed bytes: a large
// character holds hundreds of thousands of keys, and a copy of them would
// only be read once, by the build.
struct UghKeyList {
    // The stored bytes of a key: frame, the next key's frame, three numbers.
    static constexpr size_t kKeyBytes = 2 * sizeof(int32_t) + 3 * sizeof(float);

    int32_t numFrames = 0;
    size_t count = 0;
    const std::uint8_t* keys = nullptr;   // count stored keys, in ascending frames
    const std::uint8_t* params = nullptr; // count parameter records, or null (older files)

    UghKey Key(size_t index) const noexcept;
};

struct UghMeshKey {
    ULONG flags = 0;
    int32_t frame = 0;
    std::vector<tagVertex3d> positions;
    std::vector<tagVertex3d> normals;
};

struct UghMeshKeyList {
    int32_t numFrames = 0;
    std::vector<UghMeshKey> keys;
};

struct UghNode {
    DWORD classID = 0;
    DWORD fileID = 0;
    DWORD flags = 0;
    std::string name; // ANSI, at most 63 bytes
    std::vector<UghValue> values;
    int parent = -1;
    int firstChild = -1;
    int nextSibling = -1;

    // At most one of these, by the node's class ID.
    std::unique_ptr<CMeshBuffer> mesh;
    std::optional<tagMatrix> matrix;
    std::unique_ptr<UghKeyList> keyList;
    std::unique_ptr<UghMeshKeyList> meshKeyList;

    // Build state: the object of the target that stands for this node.
    ComPtr<IUserObject> bound;
    std::optional<DWORD> propFlags;
};

class CUghDocument {
public:
    // Parses the whole stream (rewound first). On failure the document is
    // empty and the error says why: Unsupported for a stream version the
    // reader does not take (the document keeps only that version), Corrupt
    // for bytes that are not a native character file or are damaged,
    // Truncated for what lies beyond the end of the file. Throws
    // std::bad_alloc when memory runs out, the document emptied.
    ReadError Parse(IStream* stream);
    // The same over the bytes of a whole file, which the caller keeps as
    // long as the document is used: key lists point into them.
    ReadError Parse(const std::uint8_t* bytes, std::size_t size);

    DWORD Version() const noexcept { return version_; }
    std::vector<UghNode>& Nodes() noexcept { return nodes_; }
    // The node of a file object ID, or null.
    UghNode* Find(DWORD fileID) noexcept;
    int IndexOf(const UghNode& node) const noexcept { return int(&node - nodes_.data()); }

private:
    ReadError ParseAll(const std::uint8_t* bytes, std::size_t size);
    void Clear() noexcept;

    DWORD version_ = 0;
    // A stream's bytes, kept for the key lists that point into them.
    std::vector<std::uint8_t> streamBytes_;
    std::vector<UghNode> nodes_;
    std::unordered_map<DWORD, int> byFileID_;
};

} // namespace kinovane
