/*
 * Reads an MS3D model from bytes into an Ms3dFile and writes such a model back out as bytes. On
 * the way in, one cursor is shared by all the reading steps and passes over the blocks in file
 * order, so triangles can be checked against the vertices already read, and groups against the
 * triangles. Failures are kept in that cursor, and its state becomes the result and the error
 * handed to the caller. The four blocks after the joints are optional when reading, but the writer
 * puts out all four and fills gaps with defaults. Reader and writer must agree on the order and
 * width of every field, so a change to one side needs its match on the other.
 */
#include "Ms3dLayout.h"

#include "ByteCursor.h"
#include "ByteWriter.h"
#include "RecordFields.h"
#include "math/FiniteValues.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kinovane::ms3d {

namespace {

// The smallest size of each record, with which a count is checked against
// the bytes left before anything is allocated for it.
constexpr std::size_t kVertexBytes = 15;
// Two bytes of flags, three 16-bit indices, nine normal floats, three s, three t, and a byte each
// for smoothing and group: 2 + 6 + 36 + 12 + 12 + 1 + 1 = 70.
constexpr std::size_t kTriangleBytes = 70;
// The size of a group that lists no triangles; each index it does list adds two bytes, which are
// checked by a count of their own.
constexpr std::size_t kGroupBytes = 36;
constexpr std::size_t kMaterialBytes = 361;
// The size of a joint without keys. Its keys are checked separately in Keys, once both key counts
// are known.
constexpr std::size_t kJointBytes = 93;
constexpr std::size_t kKeyBytes = 16;
// An index and a length, four bytes each, for a comment with empty text.
constexpr std::size_t kCommentBytes = 8;

// Holds the state of a single pass over one file. Read moves the cursor forward and never rewinds
// it, so a Reader serves for one call of Read.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : in_(bytes.data(), bytes.size()) {}

    CByteCursor in_;

    // Must stay declared after in_, because members are initialised in order of declaration and
    // this one is built from the cursor.
    kit::CRecordFields fields_{in_};

    std::string Text(std::size_t field) { return fields_.Text(field, field); }
    void Floats(float* out, int count) { fields_.Floats(out, count); }
    void FiniteFloats(float* out, int count, const char* what) { fields_.FiniteFloats(out, count, what); }
    std::size_t Fits(std::size_t count, std::size_t recordBytes, const char* what)
    {
        return fields_.Fits(count, recordBytes, what);
    }
    std::size_t Count16(std::size_t recordBytes, const char* what) { return Fits(in_.U16(), recordBytes, what); }
    std::size_t Count32(std::size_t recordBytes, const char* what) { return fields_.Count32(recordBytes, what); }
    // A length-prefixed text whose length lies within the bytes left.
    std::string LongText(const char* what)
    {
        // A record size of 1 makes the length a count of single bytes.
        const std::size_t length = Count32(1, what);
        return in_.Ok() ? Text(length) : std::string();
    }

    void Comments(std::vector<Ms3dComment>& comments)
    {
        comments.resize(Count32(kCommentBytes, "comment count"));
        for (Ms3dComment& comment : comments) {
            comment.index = in_.I32();
            comment.text = LongText("comment length");
        }
    }

    // The leading int of an optional block, false when the file ends before
    // it; a file that ends inside it is cut and fails the cursor.
    bool OptionalBlock(std::int32_t& subVersion)
    {
        // Having no bytes left is a normal end here: false is returned while the cursor stays
        // good. Callers therefore return on false, and the cursor alone tells a short file from a
        // damaged one.
        if (!in_.Ok() || in_.Remaining() == 0)
            return false;
        subVersion = in_.I32();
        return in_.Ok();
    }

    // The file's key records are the records in memory (a time and three
    // values, little-endian floats): copied a block at a time, each block
    // checked while it is still in the cache.
    void Keys(std::vector<Ms3dKey>& keys, std::size_t count)
    {
        // Both the memcpy and the view of a key as four floats rest on this: any padding or
        // further field in Ms3dKey would break them.
        static_assert(sizeof(Ms3dKey) == kKeyBytes && std::endian::native == std::endian::little);
        keys.clear();
        const std::size_t all = Fits(count, kKeyBytes, "key count");
        // The whole run is taken from the cursor at once, so the cursor already stands behind the
        // keys when the first block is copied.
        const std::uint8_t* from = all == 0 ? nullptr : in_.Take(all * kKeyBytes);
        if (!from)
            return;
        // Grown a block at a time, so that the fresh pages are first written
        // by the block's own zeroes and the copy finds them in the cache.
        keys.reserve(all);
        // With 600 keys the blocks start at 0, 256 and 512 and hold 256, 256 and 88 keys.
        constexpr std::size_t kBlock = 256;
        for (std::size_t start = 0; start < all; start += kBlock) {
            const std::size_t n = std::min(kBlock, all - start);
            keys.resize(start + n);
            Ms3dKey* block = keys.data() + start;
            std::memcpy(block, from + start * kKeyBytes, n * kKeyBytes);
            // One call covers the whole block, 1024 floats for a full one. Only a block that fails
            // is searched key by key, to find out what to report.
            if (FiniteArray(reinterpret_cast<const float*>(block), long(4 * n)))
                continue;
            for (std::size_t i = 0; i < n; ++i)
                if (!FiniteArray(reinterpret_cast<const float*>(block + i), 4)) {
                    // The first Check fails when the time is at fault and so skips the second. If
                    // the time is finite, the bad float must be one of the three values.
                    if (in_.Check(std::isfinite(block[i].time), ReadFault::Corrupt, "key time"))
                        in_.Check(false, ReadFault::Corrupt, "key value");
                    return;
                }
        }
    }

    void Read(Ms3dFile& file)
    {
        char magic[10] = {};
        in_.Bytes(magic, sizeof magic);
        if (!in_.Check(std::memcmp(magic, kMagic, sizeof magic) == 0, ReadFault::Unsupported, "not an MS3D file"))
            return;
        in_.I32(); // the version: every version shares the blocks read here

        // Vertices and triangles a record at a time from the cursor, their
        // fields copied out of it (a large mesh has tens of thousands).
        static_assert(std::endian::native == std::endian::little);
        // The vertices come first because their number is the limit for the triangle indices
        // below.
        file.vertices.resize(Count16(kVertexBytes, "vertex count"));
        for (Ms3dVertex& vertex : file.vertices) {
            const std::uint8_t* record = in_.Take(kVertexBytes);
            if (!record)
                break;
            vertex.flags = record[0];
            std::memcpy(vertex.position, record + 1, sizeof vertex.position);
            // The cast keeps the sign, so a stored 255 becomes -1.
            vertex.joint = std::int8_t(record[13]);
            vertex.references = record[14];
        }
        file.triangles.resize(Count16(kTriangleBytes, "triangle count"));
        for (Ms3dTriangle& triangle : file.triangles) {
            const std::uint8_t* record = in_.Take(kTriangleBytes);
            if (!record)
                break;
            std::memcpy(&triangle.flags, record, 2);
            std::memcpy(triangle.index, record + 2, sizeof triangle.index);
            // With 3 vertices the valid indices are 0 to 2. Later users of a file that was read
            // successfully can index the vertices without a test of their own.
            if (!in_.Check(triangle.index[0] < file.vertices.size() && triangle.index[1] < file.vertices.size() &&
                               triangle.index[2] < file.vertices.size(),
                           ReadFault::Corrupt, "a triangle names a missing vertex"))
                break;
            // The offsets follow from the sizes before them: 2 + 6 = 8 for the normals, 8 + 36 =
            // 44 for s, 44 + 12 = 56 for t, and 68 and 69 for the last two bytes.
            std::memcpy(triangle.normals, record + 8, sizeof triangle.normals);
            std::memcpy(triangle.s, record + 44, sizeof triangle.s);
            std::memcpy(triangle.t, record + 56, sizeof triangle.t);
            triangle.smoothing = record[68];
            triangle.group = record[69];
        }
        file.groups.resize(Count16(kGroupBytes, "group count"));
        // The loops over groups, materials and joints do not stop at a failure. They are bounded
        // by counts already read, and the test of the cursor after the joints ends the reading.
        for (Ms3dGroup& group : file.groups) {
            group.flags = in_.U8();
            group.name = Text(kNameField);
            group.triangles.resize(Count16(2, "group triangle count"));
            for (std::uint16_t& index : group.triangles) {
                index = in_.U16();
                in_.Check(index < file.triangles.size(), ReadFault::Corrupt, "a group names a missing triangle");
            }
            group.material = std::int8_t(in_.U8());
        }
        file.materials.resize(Count16(kMaterialBytes, "material count"));
        for (Ms3dMaterial& material : file.materials) {
            material.name = Text(kNameField);
            Floats(material.ambient, 4);
            Floats(material.diffuse, 4);
            Floats(material.specular, 4);
            Floats(material.emissive, 4);
            material.shininess = in_.F32();
            material.transparency = in_.F32();
            material.mode = std::int8_t(in_.U8());
            material.texture = Text(kPathField);
            material.alphaMap = Text(kPathField);
        }
        FiniteFloats(&file.fps, 1, "frame rate");
        file.currentTime = in_.F32();
        file.totalFrames = in_.I32();

        file.joints.resize(Count16(kJointBytes, "joint count"));
        for (Ms3dJoint& joint : file.joints) {
            joint.flags = in_.U8();
            joint.name = Text(kNameField);
            joint.parent = Text(kNameField);
            FiniteFloats(joint.rotation, 3, "joint rotation");
            FiniteFloats(joint.position, 3, "joint position");
            // Both counts stand before both key lists. The declarators are evaluated from left to
            // right, so the rotation count is read first.
            const std::size_t rotations = in_.U16(), translations = in_.U16();
            Keys(joint.rotationKeys, rotations);
            Keys(joint.translationKeys, translations);
        }
        // After a failure the joints may be only partly filled, so their parent names are not
        // worth following.
        if (!in_.Ok())
            return;
        CheckAncestry(file.joints);

        std::int32_t subVersion = 0;
        if (!OptionalBlock(subVersion))
            return;
        if (subVersion > 0) {
            file.hasComments = true;
            Comments(file.groupComments);
            Comments(file.materialComments);
            Comments(file.jointComments);
            file.hasModelComment = in_.I32() != 0;
            if (file.hasModelComment)
                file.modelComment = LongText("comment length");
        }

        if (!OptionalBlock(subVersion))
            return;
        // Zero means that the block has no records, and reading goes on with the joint colours.
        if (subVersion != 0) {
            // Sub-versions 2 and 3 add one and two ints this program does not use.
            const std::size_t extra = subVersion == 2 ? 4 : subVersion == 3 ? 8 : 0;
            if (!in_.Check(subVersion >= 1 && subVersion <= 3, ReadFault::Unsupported, "vertex extras sub-version"))
                return;
            // A record is three joints and three weights plus the unused ints: 6, 10 or 14 bytes.
            // The block has no count, so the vertex count is checked against the bytes left before
            // the resize; 100 vertices of sub-version 2 need 1000 bytes.
            file.vertexExtraVersion = subVersion;
            if (!in_.Check(file.vertices.size() <= in_.Remaining() / (6 + extra), ReadFault::Truncated,
                           "vertex extras"))
                return;
            file.vertexExtras.resize(file.vertices.size());
            for (Ms3dVertexExtra& record : file.vertexExtras) {
                for (std::int8_t& joint : record.joints)
                    joint = std::int8_t(in_.U8());
                for (std::uint8_t& weight : record.weights)
                    weight = in_.U8();
                in_.Skip(extra);
            }
        }

        // The blocks after one this reader does not know cannot be found.
        if (!OptionalBlock(subVersion) || subVersion != 1)
            return;
        file.hasJointColours = true;
        // This block has no count either: it holds one colour for each joint, in joint order.
        file.jointColours.resize(file.joints.size());
        for (auto& colour : file.jointColours)
            Floats(colour.data(), 3);

        if (!OptionalBlock(subVersion) || subVersion != 1)
            return;
        file.hasModelExtras = true;
        file.jointSize = in_.F32();
        file.transparencyMode = in_.I32();
        file.alphaRef = in_.F32();
    }

    // A joint that is its own parent, or its own ancestor, would hang every
    // walk up the skeleton.
    void CheckAncestry(const std::vector<Ms3dJoint>& joints)
    {
        // Two tests are needed. Comparing with start finds a loop that start belongs to, while the
        // step limit finds a loop further up. If joint 0 hangs from 1, and 1 and 2 name each
        // other, the walk from 0 goes 1, 2, 1, 2 and fails when steps reaches 3. A sound chain
        // never gets there, since a joint has fewer ancestors than there are joints.
        const std::vector<int> parents = JointParents(joints);
        for (std::size_t start = 0; start < joints.size(); ++start) {
            int at = parents[start];
            for (std::size_t steps = 0; at >= 0; ++steps, at = parents[std::size_t(at)])
                if (!in_.Check(std::size_t(at) != start && steps < joints.size(), ReadFault::Corrupt,
                               "a joint is its own ancestor"))
                    return;
        }
    }
};

using kit::PutFloats;
using kit::PutText;

// The mirror of Reader::Comments. The text goes out without a terminator, as its length is written
// before it.
void PutComments(CByteWriter& out, const std::vector<Ms3dComment>& comments)
{
    out.I32(std::int32_t(comments.size()));
    for (const Ms3dComment& comment : comments) {
        out.I32(comment.index);
        out.I32(std::int32_t(comment.text.size()));
        out.Bytes(comment.text.data(), comment.text.size());
    }
}

} // namespace

// Turns parent names into indices, with -1 for a joint that names no parent or one that does not
// exist. Case is ignored, and where several joints share a name the first one wins. A joint that
// names itself gets its own index, so the result may contain loops until CheckAncestry has
// accepted it.
std::vector<int> JointParents(const std::vector<Ms3dJoint>& joints)
{
    std::vector<int> parents(joints.size(), -1);
    for (std::size_t i = 0; i < joints.size(); ++i) {
        const std::string& parent = joints[i].parent;
        if (parent.empty())
            continue;
        // Sizes are compared first because _strnicmp looks only at the first parent.size()
        // characters; without that, the parent "arm" would match a joint called "armature".
        for (std::size_t j = 0; j < joints.size(); ++j)
            if (joints[j].name.size() == parent.size() &&
                _strnicmp(joints[j].name.c_str(), parent.c_str(), parent.size()) == 0) {
                parents[i] = int(j);
                break;
            }
    }
    return parents;
}

// Pass a fresh Ms3dFile: fields of optional blocks that the bytes lack are left as they were. When
// the result is false, file may be partly filled and error holds the cursor's error.
bool ReadMs3dFile(std::span<const std::uint8_t> bytes, Ms3dFile& file, kit::FormatError& error)
{
    Reader reader(bytes);
    reader.Read(file);
    error = reader.in_.Error();
    return reader.in_.Ok();
}

// Counts of vertices, triangles, groups, materials, joints and keys are written as 16 bits while
// the loops write every entry, so no such list may hold more than 65535.
std::vector<std::uint8_t> WriteMs3dFile(const Ms3dFile& file)
{
    std::vector<std::uint8_t> bytes;
    CByteWriter out(bytes);
    out.Bytes(kMagic, sizeof kMagic);
    out.I32(kVersion);

    out.U16(std::uint16_t(file.vertices.size()));
    for (const Ms3dVertex& vertex : file.vertices) {
        out.U8(vertex.flags);
        PutFloats(out, vertex.position, 3);
        out.U8(std::uint8_t(vertex.joint));
        out.U8(vertex.references);
    }
    out.U16(std::uint16_t(file.triangles.size()));
    for (const Ms3dTriangle& triangle : file.triangles) {
        out.U16(triangle.flags);
        for (std::uint16_t index : triangle.index)
            out.U16(index);
        PutFloats(out, &triangle.normals[0][0], 9);
        PutFloats(out, triangle.s, 3);
        PutFloats(out, triangle.t, 3);
        out.U8(triangle.smoothing);
        out.U8(triangle.group);
    }
    out.U16(std::uint16_t(file.groups.size()));
    for (const Ms3dGroup& group : file.groups) {
        out.U8(group.flags);
        PutText(out, group.name, kNameField);
        out.U16(std::uint16_t(group.triangles.size()));
        for (std::uint16_t index : group.triangles)
            out.U16(index);
        out.U8(std::uint8_t(group.material));
    }
    out.U16(std::uint16_t(file.materials.size()));
    for (const Ms3dMaterial& material : file.materials) {
        PutText(out, material.name, kNameField);
        PutFloats(out, material.ambient, 4);
        PutFloats(out, material.diffuse, 4);
        PutFloats(out, material.specular, 4);
        PutFloats(out, material.emissive, 4);
        out.Put(material.shininess);
        out.Put(material.transparency);
        out.U8(std::uint8_t(material.mode));
        PutText(out, material.texture, kPathField);
        PutText(out, material.alphaMap, kPathField);
    }
    out.Put(file.fps);
    out.Put(file.currentTime);
    out.I32(file.totalFrames);
    out.U16(std::uint16_t(file.joints.size()));
    for (const Ms3dJoint& joint : file.joints) {
        out.U8(joint.flags);
        PutText(out, joint.name, kNameField);
        PutText(out, joint.parent, kNameField);
        PutFloats(out, joint.rotation, 3);
        PutFloats(out, joint.position, 3);
        out.U16(std::uint16_t(joint.rotationKeys.size()));
        out.U16(std::uint16_t(joint.translationKeys.size()));
        // Rotations go first, matching the order of the two counts above. The list holds pointers,
        // so the key vectors are not copied.
        for (const auto* keys : {&joint.rotationKeys, &joint.translationKeys})
            for (const Ms3dKey& key : *keys) {
                out.Put(key.time);
                PutFloats(out, key.value, 3);
            }
    }

    // The comment block is written even when all its lists are empty; each then costs one zero
    // count.
    out.I32(1);
    PutComments(out, file.groupComments);
    PutComments(out, file.materialComments);
    PutComments(out, file.jointComments);
    out.I32(file.hasModelComment ? 1 : 0);
    if (file.hasModelComment) {
        out.I32(std::int32_t(file.modelComment.size()));
        out.Bytes(file.modelComment.data(), file.modelComment.size());
    }

    // Sub-version 2 is written whatever vertexExtraVersion says, which makes each record 6 + 4 =
    // 10 bytes.
    out.I32(2);
    for (std::size_t i = 0; i < file.vertices.size(); ++i) {
        // The reader expects one record per vertex, so vertices beyond the end of vertexExtras get
        // a default one.
        const Ms3dVertexExtra extra = i < file.vertexExtras.size() ? file.vertexExtras[i] : Ms3dVertexExtra();
        for (std::int8_t joint : extra.joints)
            out.U8(std::uint8_t(joint));
        for (std::uint8_t weight : extra.weights)
            out.U8(weight);
        // The additional int of sub-version 2, which the reader skips.
        out.I32(0);
    }

    out.I32(1);
    for (std::size_t i = 0; i < file.joints.size(); ++i) {
        // Joints without a stored colour get three zeroes, which keeps the block at one colour per
        // joint.
        const std::array<float, 3> colour =
            i < file.jointColours.size() ? file.jointColours[i] : std::array<float, 3>{};
        PutFloats(out, colour.data(), 3);
    }

    out.I32(1);
    out.Put(file.jointSize);
    out.I32(file.transparencyMode);
    out.Put(file.alphaRef);
    return bytes;
}

} // namespace kinovane::ms3d
