/*
 * Translates between the bytes of an ARG file and an ArgFile record. Reading and writing walk the
 * same fixed sequence: header, animations, bones, faces, vertices, textures, smoothing groups,
 * materials and, from kVersion12 on, groups. Tables start with a 32-bit count, which the reader
 * holds against the bytes left before making room. Read faults gather in one cursor, whose state
 * decides the result at the end. A change to a field has to be made in the reader, the writer and
 * the matching size constant together.
 */
#include "ArgLayout.h"

#include "ByteCursor.h"
#include "ByteWriter.h"
#include "RecordFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinovane::arg {

namespace {

// The smallest size of each record, with which a count is checked against
// the bytes left before anything is allocated for it.
constexpr std::size_t kAnimationBytes = 87;
// A 64-byte name, a 4-byte frame and a 256-byte parameter.
constexpr std::size_t kEventBytes = 324;
// 155 is the fixed part: name 64, ID 1, matrix 64, joint type 2, limits 24. The three counts for
// attachments, children and key lists follow even when they are zero, so the smallest bone takes
// 167 bytes.
constexpr std::size_t kBoneBytes = 155 + 3 * 4;
constexpr std::size_t kAttachmentBytes = 128;
constexpr std::size_t kKeyListBytes = 2 + 3 * 4;
// A frame number and three floats. With 1000 bytes left, 62 keys (992 bytes) can fit and 63 (1008
// bytes) cannot.
constexpr std::size_t kKeyBytes = 16;
// The 84 bytes of the older face plus 2 for the group, 24 for two sets of three corner colours and
// 6 for the three UV groups.
constexpr std::size_t kFace12Bytes = 116;
constexpr std::size_t kFace11Bytes = 84;
constexpr std::size_t kVertexBytes = 30;
// Name 64, index 2, 4 skipped bytes and a path field of 1024.
constexpr std::size_t kTextureBytes = 1094;
constexpr std::size_t kSmoothingGroupBytes = 70;
// Name 64, index 2, four colours 16, shininess and opacity 8, 4 skipped bytes and the layer count
// 4. Layers come on top, which is why this is only a minimum.
constexpr std::size_t kMaterialBytes = 98;
constexpr std::size_t kLayerBytes = 4;
constexpr std::size_t kGroupBytes = 66;

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes) : in_(bytes.data(), bytes.size()) {}

    CByteCursor in_;

    // Works on in_, so it must stay declared after it; both advance the same position and share
    // the same fault state.
    kit::CRecordFields fields_{in_};

    // The limit is one less than the field, which leaves the last byte for the terminating zero:
    // 63 characters in a 64-byte name.
    std::string Text(std::size_t field) { return fields_.Text(field, field - 1); }
    void Floats(float* out, int count) { fields_.Floats(out, count); }
    // Mesh values are stored as they come (a degenerate face keeps its NaN
    // normal) and are read with Floats.
    void FiniteFloats(float* out, int count, const char* what) { fields_.FiniteFloats(out, count, what); }
    std::size_t Count(std::size_t recordBytes, const char* what) { return fields_.Count32(recordBytes, what); }

    // Rotation, translation and scaling tracks share this form, a count and then a frame with
    // three values; what the values mean is left to the importer.
    void Keys(std::vector<ArgKey>& keys)
    {
        keys.resize(Count(kKeyBytes, "key count"));
        for (ArgKey& key : keys) {
            key.frame = in_.I32();
            FiniteFloats(key.values, 3, "key value");
        }
    }

    // Reads one bone with everything below it. Children sit between the attachments and the key
    // lists, so a bone's own key lists come only after its whole subtree; reading them earlier
    // would take child bytes for keys.
    void Bone(ArgBone& bone, int depth)
    {
        // The file controls the nesting, and each level is a recursive call, so the limit keeps a
        // long chain from exhausting the stack. Top-level bones count as depth 1.
        if (!in_.Check(depth <= kMaxBoneDepth, ReadFault::LimitExceeded, "bones nested too deeply"))
            return;
        bone.name = Text(kNameField);
        bone.id = in_.U8();
        FiniteFloats(bone.matrix, 16, "bone matrix");
        bone.jointType = in_.I16();
        FiniteFloats(bone.limits, 6, "joint limit");
        bone.attachments.resize(Count(kAttachmentBytes, "attachment count"));
        for (ArgAttachment& attachment : bone.attachments) {
            attachment.name = Text(kNameField);
            FiniteFloats(attachment.matrix, 16, "attachment matrix");
        }
        bone.children.resize(Count(kBoneBytes, "child bone count"));
        // After a fault the remaining children are not descended into.
        for (ArgBone& child : bone.children)
            if (in_.Ok())
                Bone(child, depth + 1);
        bone.keyLists.resize(Count(kKeyListBytes, "key list count"));
        for (ArgKeyList& list : bone.keyLists) {
            list.animation = in_.I16();
            Keys(list.rotation);
            Keys(list.translation);
            Keys(list.scaling);
        }
    }

    // Without groups, the group, corner colours and UV groups are not in the file and keep the
    // values ArgFace starts with.
    void Face(ArgFace& face, bool withGroups)
    {
        face.flags = in_.U16();
        face.material = in_.I16();
        if (withGroups)
            face.group = in_.I16();
        face.smoothing = in_.I16();
        for (std::uint16_t& index : face.index)
            index = in_.U16();
        // Three normals of three floats lie next to each other in the array, so one call fills
        // them all; the UV pairs are read the same way.
        Floats(&face.normals[0][0], 9);
        Floats(&face.uv[0][0], 6);
        Floats(face.faceNormal, 3);
        if (!withGroups)
            return;
        for (std::uint32_t& colour : face.diffuse)
            colour = in_.U32();
        for (std::uint32_t& colour : face.specular)
            colour = in_.U32();
        for (std::uint16_t& group : face.uvGroup)
            group = in_.U16();
    }
};

// Text cut to its field, zero-terminated and padded.
using kit::PutFloats;
using kit::PutText;

void PutKeys(CByteWriter& out, const std::vector<ArgKey>& keys)
{
    out.I32(std::int32_t(keys.size()));
    for (const ArgKey& key : keys) {
        out.I32(key.frame);
        PutFloats(out, key.values, 3);
    }
}

// Mirrors Reader::Bone, with the children written in full before the key lists.
void PutBone(CByteWriter& out, const ArgBone& bone)
{
    PutText(out, bone.name, kNameField);
    out.U8(bone.id);
    PutFloats(out, bone.matrix, 16);
    out.I16(bone.jointType);
    PutFloats(out, bone.limits, 6);
    out.I32(std::int32_t(bone.attachments.size()));
    for (const ArgAttachment& attachment : bone.attachments) {
        PutText(out, attachment.name, kNameField);
        PutFloats(out, attachment.matrix, 16);
    }
    out.I32(std::int32_t(bone.children.size()));
    for (const ArgBone& child : bone.children)
        PutBone(out, child);
    out.I32(std::int32_t(bone.keyLists.size()));
    for (const ArgKeyList& list : bone.keyLists) {
        out.I16(list.animation);
        PutKeys(out, list.rotation);
        PutKeys(out, list.translation);
        PutKeys(out, list.scaling);
    }
}

} // namespace

// Returns false on any fault, with the reason in error; file may then be partly filled and should
// not be used.
bool ReadArgFile(std::span<const std::uint8_t> bytes, ArgFile& file, kit::FormatError& error)
{
    Reader r(bytes);
    CByteCursor& in = r.in_;
    // Clears what an earlier read may have left in the caller's record.
    file = ArgFile();
    file.version = in.U32();
    char magic[5] = {};
    in.Bytes(magic, sizeof magic);
    file.name = r.Text(kNameField);
    // Checked only when the header was read in full, so a file that is too short reports that
    // fault rather than a wrong version or magic.
    if (in.Ok()) {
        in.Check(file.version <= kVersion12, ReadFault::Unsupported, "version");
        static const char kMagic[] = "arg00";
        // Only ASCII capitals are folded, independent of the locale, so "ARG00" and "Arg00" pass
        // as well as "arg00".
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        bool same = true;
        for (int i = 0; i < 5; ++i)
            same = same && lower(magic[i]) == kMagic[i];
        in.Check(same, ReadFault::Unsupported, "magic");
    }
    // Newer versions were refused above, so for an accepted file this is true for kVersion12
    // alone; older ones take the shorter face and have no group table.
    const bool withGroups = file.version >= kVersion12;

    file.animations.resize(r.Count(kAnimationBytes, "animation count"));
    for (ArgAnimation& animation : file.animations) {
        animation.name = r.Text(kNameField);
        animation.index = in.I16();
        r.FiniteFloats(&animation.fps, 1, "animation FPS");
        animation.looping = in.U8();
        animation.frames = in.I32();
        // Eight bytes that are not kept; WriteArgFile puts two zero integers in their place.
        in.Skip(8);
        animation.events.resize(r.Count(kEventBytes, "event count"));
        for (ArgEvent& event : animation.events) {
            event.name = r.Text(kNameField);
            event.frame = in.I32();
            event.parameter = r.Text(kParameterField);
        }
    }

    file.bones.resize(r.Count(kBoneBytes, "bone count"));
    for (ArgBone& bone : file.bones)
        if (in.Ok())
            r.Bone(bone, 1);

    // The minimum must follow the version: checking an older file against 116 bytes a face instead
    // of 84 could refuse a valid count.
    file.faces.resize(r.Count(withGroups ? kFace12Bytes : kFace11Bytes, "face count"));
    for (ArgFace& face : file.faces)
        r.Face(face, withGroups);
    file.vertices.resize(r.Count(kVertexBytes, "vertex count"));
    for (ArgVertex& vertex : file.vertices) {
        r.Floats(vertex.position, 3);
        r.Floats(vertex.weights, 3);
        in.Bytes(vertex.bones, 4);
        vertex.flags = in.U16();
    }
    // Faces come before vertices in the file, so their indices can be checked only now. With 10
    // vertices, index 9 passes and 10 is refused; with none, any face is refused.
    for (const ArgFace& face : file.faces)
        for (std::uint16_t index : face.index)
            if (in.Ok())
                in.Check(index < file.vertices.size(), ReadFault::Corrupt, "face vertex index");

    file.textures.resize(r.Count(kTextureBytes, "texture count"));
    for (ArgTexture& texture : file.textures) {
        texture.name = r.Text(kNameField);
        texture.index = in.I16();
        in.Skip(4);
        texture.path = r.Text(kPathField);
    }
    file.smoothingGroups.resize(r.Count(kSmoothingGroupBytes, "smoothing group count"));
    for (ArgSmoothingGroup& group : file.smoothingGroups) {
        group.name = r.Text(kNameField);
        group.index = in.I16();
        r.FiniteFloats(&group.threshold, 1, "smoothing threshold");
    }
    file.materials.resize(r.Count(kMaterialBytes, "material count"));
    for (ArgMaterial& material : file.materials) {
        material.name = r.Text(kNameField);
        material.index = in.I16();
        material.diffuse = in.U32();
        material.ambient = in.U32();
        material.specular = in.U32();
        material.emissive = in.U32();
        r.FiniteFloats(&material.shininess, 1, "material shininess");
        r.FiniteFloats(&material.opacity, 1, "material opacity");
        in.Skip(4);
        // The layer count closes the fixed part of the material, and its layers follow directly,
        // before the next material.
        material.layers.resize(r.Count(kLayerBytes, "texture layer count"));
        for (ArgTextureLayer& layer : material.layers) {
            layer.type = in.I16();
            layer.texture = in.I16();
        }
    }
    if (withGroups) {
        file.groups.resize(r.Count(kGroupBytes, "group count"));
        for (ArgGroup& group : file.groups) {
            group.name = r.Text(kNameField);
            group.index = in.I16();
        }
    }
    // Faults from any table end up here, which is why the loops above need not test each read.
    error = in.Error();
    return in.Ok();
}

// Writes the records as given, without the reader's checks. The version must not exceed kVersion12
// if ReadArgFile is to accept the result. An empty ArgFile gives 105 bytes with groups: 73 of
// header and eight counts of 4; an older version has seven counts and 101 bytes.
std::vector<std::uint8_t> WriteArgFile(const ArgFile& file, std::uint32_t version)
{
    const bool withGroups = version >= kVersion12;
    std::vector<std::uint8_t> bytes;
    CByteWriter out(bytes);
    out.U32(version);
    out.Bytes("arg00", 5);
    PutText(out, file.name, kNameField);

    out.I32(std::int32_t(file.animations.size()));
    for (const ArgAnimation& animation : file.animations) {
        PutText(out, animation.name, kNameField);
        out.I16(animation.index);
        out.Put(animation.fps);
        out.U8(animation.looping);
        out.I32(animation.frames);
        out.I32(0);
        out.I32(0);
        out.I32(std::int32_t(animation.events.size()));
        for (const ArgEvent& event : animation.events) {
            PutText(out, event.name, kNameField);
            out.I32(event.frame);
            PutText(out, event.parameter, kParameterField);
        }
    }

    out.I32(std::int32_t(file.bones.size()));
    for (const ArgBone& bone : file.bones)
        PutBone(out, bone);

    out.I32(std::int32_t(file.faces.size()));
    for (const ArgFace& face : file.faces) {
        out.U16(face.flags);
        out.I16(face.material);
        if (withGroups)
            out.I16(face.group);
        out.I16(face.smoothing);
        for (std::uint16_t index : face.index)
            out.U16(index);
        PutFloats(out, &face.normals[0][0], 9);
        PutFloats(out, &face.uv[0][0], 6);
        PutFloats(out, face.faceNormal, 3);
        // Older versions end the face here, so its corner colours and UV groups are lost, as is
        // the group index left out above.
        if (!withGroups)
            continue;
        for (std::uint32_t colour : face.diffuse)
            out.U32(colour);
        for (std::uint32_t colour : face.specular)
            out.U32(colour);
        for (std::uint16_t group : face.uvGroup)
            out.U16(group);
    }
    out.I32(std::int32_t(file.vertices.size()));
    for (const ArgVertex& vertex : file.vertices) {
        PutFloats(out, vertex.position, 3);
        PutFloats(out, vertex.weights, 3);
        out.Bytes(vertex.bones, 4);
        out.U16(vertex.flags);
    }
    out.I32(std::int32_t(file.textures.size()));
    for (const ArgTexture& texture : file.textures) {
        PutText(out, texture.name, kNameField);
        out.I16(texture.index);
        // Holds the place of the four bytes the reader skips between index and path.
        out.U32(0);
        PutText(out, texture.path, kPathField);
    }
    out.I32(std::int32_t(file.smoothingGroups.size()));
    for (const ArgSmoothingGroup& group : file.smoothingGroups) {
        PutText(out, group.name, kNameField);
        out.I16(group.index);
        out.Put(group.threshold);
    }
    out.I32(std::int32_t(file.materials.size()));
    for (const ArgMaterial& material : file.materials) {
        PutText(out, material.name, kNameField);
        out.I16(material.index);
        out.U32(material.diffuse);
        out.U32(material.ambient);
        out.U32(material.specular);
        out.U32(material.emissive);
        out.Put(material.shininess);
        out.Put(material.opacity);
        // Fills the four bytes skipped on reading; without them the layer count would be read from
        // the wrong place.
        out.U32(0);
        out.I32(std::int32_t(material.layers.size()));
        for (const ArgTextureLayer& layer : material.layers) {
            out.I16(layer.type);
            out.I16(layer.texture);
        }
    }
    // An older file ends after the materials, without even a zero count, just as the reader
    // expects.
    if (withGroups) {
        out.I32(std::int32_t(file.groups.size()));
        for (const ArgGroup& group : file.groups) {
            PutText(out, group.name, kNameField);
            out.I16(group.index);
        }
    }
    return bytes;
}

} // namespace kinovane::arg
