/*
 * Turns a character into an in-memory Ms3dFile, then has it serialised and saved. Gatherer::Run
 * fixes the order: animations come first, because joint keys need their frame offsets and the
 * shared rate; joints come before the mesh, whose vertices hold joint indices; materials come
 * before it too, because groups refer to them by index. Comments and colours follow last, read
 * from the objects the earlier steps kept. A character beyond the format's limits throws TooLarge,
 * which GatherCharacter turns into result 1 and an empty file. Export touches the target path only
 * once the whole character has been gathered.
 */
#include "Ms3dFormats.h"

#include "FormatFiles.h"
#include "FormatHandlers.h"
#include "KeyFrameListInterface.h"
#include "KitMath.h"
#include "ObjectWalk.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <unordered_map>

namespace kinovane::ms3d {

namespace {

// What the file's fields can index: a vertex's joint and a group's
// material are signed bytes, a triangle's group an unsigned byte, and
// counts are 16 bits.
constexpr std::size_t kMaxJoints = 128;
// The value -1 means "no material", so a signed byte leaves the indices 0 to 127.
constexpr std::size_t kMaxMaterials = 128;
// Group indices 0 to 255 just fit the triangle's byte: 256 groups pass and 257 are refused.
constexpr std::size_t kMaxGroups = 256;
// This bound also lets triangle numbers be narrowed to the 16-bit entries of a group's list.
constexpr std::size_t kMaxCount = 65535;

// The exporter's own refusal: a character the file cannot hold.
struct TooLarge {};

using kit::IdOf;

std::string Name(IUnknown* object)
{
    return kit::ObjectName(object, kNameField);
}

// The length of one of the three axis rows of a 4x4 matrix stored row by row, which is the scale
// along that axis. The translation sits in elements 12 to 14 and plays no part.
float RowLength(const float* m, int row)
{
    return std::sqrt(m[row * 4] * m[row * 4] + m[row * 4 + 1] * m[row * 4 + 1] + m[row * 4 + 2] * m[row * 4 + 2]);
}

// Red is the lowest byte of an OLE_COLOR, so 0x000000FF becomes {1, 0, 0, 0}. The fourth float
// comes from the top byte and is 0 for a plain RGB value.
void ColourFloats(OLE_COLOR colour, float rgba[4])
{
    for (int i = 0; i < 4; ++i)
        rgba[i] = float((std::uint32_t(colour) >> (8 * i)) & 0xFF) / 255.0f;
}

// Gives an empty string when the material has no texture layer of this type. The cut to one less
// than the field's size is made after the conversion, so it counts bytes of the narrow string and
// not wide characters.
std::string TexturePath(IMaterial* material, LONG type)
{
    ComPtr<ITexture> texture;
    if (FAILED(material->GetTextureFromLayerByType(type, texture.put())) || !texture)
        return {};
    CBstr path;
    kinovane::BestEffort(texture->get_path(path.put()));
    return WideToAnsi(TextOf(path.Get())).substr(0, kPathField - 1);
}

// An object without user values and one without a "Comment" value both give an empty string, which
// Extras takes as nothing to write.
std::string Comment(IUnknown* object)
{
    const ComPtr<IUserObject> user = kit::Ask<IUserObject>(object);
    CBstr text;
    if (!user || FAILED(user->GetValueStringByName(L"Comment", text.put())))
        return {};
    return WideToAnsi(TextOf(text.Get()));
}

// The offset is the sum of the frame counts of the animations before this one. It places the
// animation on the file's single time line: after one of 10 frames the offset is 10, so frame 1
// lands on frame 11.
struct Animation {
    ComPtr<IAnimation> object;
    LONG frames = 0;
    LONG offset = 0;
};

// The defaults matter: a slot left unused keeps bone 0, which jointOf_ maps to -1, and weight 0,
// so it needs no special case when written.
struct Influence {
    BYTE bone = 0;
    float weight = 0.0f;
};

// Good for one Run only, since its lists and the frame total grow and are not reset. It writes
// straight into the caller's file, which must outlive it.
class Gatherer {
public:
    explicit Gatherer(Ms3dFile& file) : file_(file) { std::fill(std::begin(jointOf_), std::end(jointOf_), -1); }

    void Run(ICharacter* source)
    {
        source->GetModel(model_.put());
        source->GetSkeleton(skeleton_.put());
        Animations(source);
        // Without a skeleton jointOf_ keeps its initial -1 throughout, so the vertices come out
        // attached to no joint.
        if (skeleton_)
            Joints();
        if (model_) {
            Materials();
            Mesh();
        }
        Extras(source);
    }

private:
    void Animations(ICharacter* source)
    {
        ComPtr<IUserObject> folder;
        if (SUCCEEDED(source->GetAnimations(folder.put())) && folder)
            kit::EachChild<IAnimation>(folder.Get(), [&](IAnimation* animation) {
                Animation& entry = animations_.emplace_back();
                entry.object = ComPtr<IAnimation>(animation);
                kinovane::BestEffort(animation->get_NumFrames(&entry.frames));
                // A negative count would pull the offsets of later animations back over earlier
                // ones, so it counts as 0.
                entry.frames = std::max<LONG>(entry.frames, 0);
                entry.offset = totalFrames_;
                totalFrames_ += entry.frames;
            });
        float fps = 24.0f;
        // The file holds one rate, so the first animation's is used for the others too. Their
        // frame numbers are kept but their duration can change: 20 frames at 25 fps last 0.8 s,
        // and about 0.67 s when written at 30.
        if (!animations_.empty())
            kinovane::BestEffort(animations_.front().object->get_FPS(&fps));
        // A rate of 0 (or one that is no number) would make every key time
        // undefined.
        file_.fps = std::isfinite(fps) && fps > 0.0f ? fps : 24.0f;
        file_.totalFrames = totalFrames_;
    }

    // The bones in the order the importer numbered them, when every bone
    // still carries its number and the numbers run from 0 without a gap;
    // otherwise depth first, a bone before its children.
    void JointOrder()
    {
        std::vector<std::pair<LONG, ComPtr<IBone>>> numbered;
        bool usable = true;
        // Bone IDs are single bytes and 0 means "no bone", so 1 to 255 covers the possible ones.
        for (int id = 1; id < 256; ++id) {
            ComPtr<IBone> bone;
            if (FAILED(skeleton_->GetBoneByID(BYTE(id), bone.put())) || !bone)
                continue;
            LONG index = -1;
            const ComPtr<IUserObject> user = kit::Ask<IUserObject>(bone.Get());
            // One bone without a valid number is enough to give up the numbered order for the
            // whole skeleton.
            if (!user || FAILED(user->GetValueLongByName(L"JointIndex", &index)) || index < 0 || index > 255)
                usable = false;
            numbered.emplace_back(index, bone);
        }
        std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Once sorted, entry i must hold exactly i. Numbers 0, 1, 3 fail at the third entry, and
        // so do 0, 1, 1, so gaps and duplicates are caught by the same test.
        for (std::size_t i = 0; usable && i < numbered.size(); ++i)
            usable = numbered[i].first == LONG(i);
        if (usable) {
            for (auto& [index, bone] : numbered)
                bones_.push_back(std::move(bone));
            return;
        }
        // A lambda cannot name itself, so it receives itself as an argument in order to recurse.
        auto walk = [&](auto& self, IUnknown* parent) -> void {
            kit::EachChild<IBone>(parent, [&](IBone* bone) {
                // Appended before the recursion, which is what puts a bone ahead of its children.
                bones_.emplace_back(bone);
                self(self, bone);
            });
        };
        walk(walk, skeleton_.Get());
    }

    void Joints()
    {
        JointOrder();
        // Has to come before the loop below, which narrows the position to a signed byte: 127 is
        // the last one that fits.
        if (bones_.size() > kMaxJoints)
            throw TooLarge();
        for (std::size_t i = 0; i < bones_.size(); ++i) {
            BYTE id = 0;
            kinovane::BestEffort(bones_[i]->get_ID(&id));
            jointOf_[id] = std::int8_t(i);
        }
        // A bone whose ID could not be read has written its index to slot 0. That slot must stay
        // -1, because vertices without a bone look up exactly this entry.
        jointOf_[0] = -1;
        tagMatrix rest[256];
        ULONG used[256] = {};
        // Starting from identity gives entries the skeleton does not fill a row length of 1, so
        // they scale nothing.
        for (tagMatrix& m : rest)
            kit::Matrix4Identity(m.m);
        skeleton_->BuildLocalTransformList(rest, used, 256);

        file_.joints.resize(bones_.size());
        for (std::size_t i = 0; i < bones_.size(); ++i) {
            IBone* bone = bones_[i].Get();
            Ms3dJoint& joint = file_.joints[i];
            joint.name = Name(bone);
            ComPtr<IBone> parent;
            // Stays 0 for a root bone, which the position below takes as "no parent scale".
            BYTE parentId = 0;
            if (SUCCEEDED(bone->GetParentBone(parent.put())) && parent) {
                joint.parent = Name(parent.Get());
                kinovane::BestEffort(parent->get_ID(&parentId));
            }
            tagMatrix local{};
            kit::Matrix4Identity(local.m);
            kinovane::BestEffort(bone->get_LocalMatrix(&local));
            kit::Matrix4ToEuler(local.m, joint.rotation, 0);
            const float* parentRest = rest[parentId].m;
            // The record is given no scale, so the parent's is multiplied into the offset: an
            // offset of 2 along an axis where the parent's row has length 3 is written as 6.
            for (int axis = 0; axis < 3; ++axis)
                joint.position[axis] = local.m[12 + axis] * (parentId ? RowLength(parentRest, axis) : 1.0f);
            // Translation keys are multiplied by these lengths of the bone's own axes. A bone
            // without scale has three ones and its keys pass unchanged.
            const float ownScale[3] = {RowLength(local.m, 0), RowLength(local.m, 1), RowLength(local.m, 2)};
            // Goes through the animations in offset order, so the keys of a later animation follow
            // those of an earlier one in the joint's lists.
            for (const Animation& animation : animations_)
                Keys(bone, animation, joint, ownScale);
            // Repeats the limit that Keys tests while copying, because the closing keys are added
            // after that loop.
            if (joint.rotationKeys.size() > kMaxCount || joint.translationKeys.size() > kMaxCount)
                throw TooLarge();
        }
    }

    // One animation's keys of a bone: its own keys, framed by keys at the
    // animation's first and last frames taken from the list between them.
    void Keys(IBone* bone, const Animation& animation, Ms3dJoint& joint, const float scale[3])
    {
        ComPtr<IUnknown> found;
        // A bone without a key list for this animation gets no keys in that stretch of the time
        // line; its other animations are still written.
        if (FAILED(bone->GetAnimKeyList(animation.object.Get(), found.put())) || !found)
            return;
        const ComPtr<IAnimKeyList> keys = kit::Ask<IAnimKeyList>(found.Get());
        if (!keys)
            return;
        // Takes the getter as a member pointer, so rotations and translations share the same
        // framing rules and differ only in how values are read and converted.
        auto track = [&](HRESULT (STDMETHODCALLTYPE IAnimKeyList::*get)(IUnknown**), std::vector<Ms3dKey>& out,
                         bool rotation) {
            ComPtr<IUnknown> unknown;
            (keys.Get()->*get)(unknown.put());
            const ComPtr<IKeyFrameList> list = kit::Ask<IKeyFrameList>(unknown.Get());
            if (!list)
                return;
            // Appends one key, either the list's own at that frame or a value the list works out
            // between its keys.
            auto add = [&](LONG frame, bool interpolated) {
                float values[16];
                // A rotation the list does not fill in is then written as no turn at all.
                kit::Matrix4Identity(values);
                // A rotation key is a whole 4x4 matrix and a translation key three floats.
                const LONG count = rotation ? 16 : 3;
                if (interpolated)
                    list->GetInterpolatedValuesByFrame(frame, values, count);
                else
                    list->GetValues(frame, values, count);
                Ms3dKey& key = out.emplace_back();
                // Key times are seconds on the common time line. Frame 1 of an animation with
                // offset 10 at 30 fps becomes 11 / 30. The division is done in double, so rounding
                // to float happens once.
                key.time = float(double(animation.offset + frame) / file_.fps);
                if (rotation)
                    kit::Matrix4ToEuler(values, key.value, 0);
                else
                    for (int axis = 0; axis < 3; ++axis)
                        key.value[axis] = values[axis] * scale[axis];
            };
            LONG frame = -1;
            if (FAILED(list->GetFirstFrame(&frame)))
                frame = -1;
            // Also true for an empty list, where the frame is -1. Such a list therefore still gets
            // a key at frame 1 and, as last stays 1, another at the animation's end.
            if (frame != 1)
                add(1, true);
            LONG last = 1;
            while (frame != -1) {
                add(frame, false);
                last = frame;
                LONG next = -1;
                // A list that does not move on ends here rather than looping.
                if (FAILED(list->GetNextFrame(frame, &next)) || (next != -1 && next <= frame))
                    break;
                frame = next;
                // Tested inside the loop so that a huge list is refused early. The vector already
                // holds the keys of earlier animations, so the limit applies to their sum.
                if (out.size() > kMaxCount)
                    throw TooLarge();
            }
            // Closes the animation unless its own last key already sits there. A single key at
            // frame 5 of a 10-frame animation thus gives keys at 1, 5 and 10; an animation of one
            // frame needs no second key.
            if (last != animation.frames && animation.frames > 1)
                add(animation.frames, true);
        };
        track(&IAnimKeyList::GetRotationList, joint.rotationKeys, true);
        track(&IAnimKeyList::GetTranslationList, joint.translationKeys, false);
    }

    void Materials()
    {
        ComPtr<IUserObject> folder;
        if (FAILED(model_->GetMaterials(folder.put())) || !folder)
            return;
        kit::EachChild<IMaterial>(folder.Get(), [&](IMaterial* material) {
            materialObjects_.emplace_back(material);
            Ms3dMaterial& record = file_.materials.emplace_back();
            record.name = Name(material);
            OLE_COLOR colour = 0;
            kinovane::BestEffort(material->get_Ambient(&colour));
            ColourFloats(colour, record.ambient);
            kinovane::BestEffort(material->get_diffuse(&colour));
            ColourFloats(colour, record.diffuse);
            kinovane::BestEffort(material->get_specular(&colour));
            ColourFloats(colour, record.specular);
            kinovane::BestEffort(material->get_Emissive(&colour));
            ColourFloats(colour, record.emissive);
            kinovane::BestEffort(material->get_Shininess(&record.shininess));
            float transparency = 0.0f;
            kinovane::BestEffort(material->get_Transparency(&transparency));
            // The file's field runs the other way and means opacity: a transparency of 0.25 is
            // written as 0.75.
            record.transparency = 1.0f - transparency;
            record.texture = TexturePath(material, 0);
            record.alphaMap = TexturePath(material, 2);
        });
        // Must pass before the mesh is gathered, because Groups narrows a material's index to a
        // signed byte.
        if (file_.materials.size() > kMaxMaterials)
            throw TooLarge();
        // Faces name their material by object ID, so the index is kept under that ID for the
        // lookups in Groups.
        for (std::size_t i = 0; i < materialObjects_.size(); ++i)
            materialIndex_[IdOf(materialObjects_[i].Get())] = int(i);
    }

    // Positions of the children of a folder that answer I, by object ID.
    template <class I>
    std::unordered_map<ULONG, int> Positions(HRESULT (STDMETHODCALLTYPE IModel::*get)(IUserObject**),
                                             std::unordered_map<ULONG, ComPtr<I>>* objects = nullptr)
    {
        std::unordered_map<ULONG, int> positions;
        ComPtr<IUserObject> folder;
        if (FAILED((model_.Get()->*get)(folder.put())) || !folder)
            return positions;
        kit::EachChild<I>(folder.Get(), [&](I* object) {
            const ULONG id = IdOf(object);
            // The size is taken before the insertion, so the first child gets 0. A repeated ID
            // keeps its first position and uses up no number.
            positions.emplace(id, int(positions.size()));
            if (objects)
                objects->emplace(id, ComPtr<I>(object));
        });
        return positions;
    }

    void Mesh()
    {
        ComPtr<IMesh> mesh;
        if (FAILED(model_->GetDefaultMesh(mesh.put())) || !mesh)
            return;
        // The vertex and face pointers below belong to the lock, which therefore has to live until
        // the last of them is read.
        const CMeshLock lock(mesh.Get());
        if (!lock.Locked())
            return;
        const tagVornVertex* vertices = lock.vertices;
        const tagVornTriangle* faces = lock.faces;
        const LONG vertexCount = lock.vertexCount, faceCount = lock.faceCount;
        // A null array or a negative count is treated as an empty mesh, so the loops below need no
        // further test.
        const std::size_t vertexTotal = vertices ? std::size_t(std::max<LONG>(vertexCount, 0)) : 0;
        const std::size_t faceTotal = faces ? std::size_t(std::max<LONG>(faceCount, 0)) : 0;
        if (vertexTotal > kMaxCount || faceTotal > kMaxCount)
            throw TooLarge();

        const std::unordered_map<ULONG, int> smoothing = Positions<ISmoothingGroup>(&IModel::GetSmoothingGroups);
        std::unordered_map<ULONG, ComPtr<IGroup>> groupObjects;
        // Called only to fill groupObjects; the positions it returns are not needed, as the file
        // numbers its groups by bucket.
        Positions<IGroup>(&IModel::GetGroups, &groupObjects);
        // Must run before the triangle loop, which reads the groupOfFace_ entries set here.
        Groups(faces, faceTotal, groupObjects);

        file_.triangles.resize(faceTotal);
        std::vector<unsigned> references(vertexTotal, 0);
        for (std::size_t i = 0; i < faceTotal; ++i) {
            const tagVornTriangle& face = faces[i];
            Ms3dTriangle& record = file_.triangles[i];
            // Swapping the last two corners reverses the winding: a face 0, 1, 2 is written as 0,
            // 2, 1. Normals and texture coordinates are read through the same table so that they
            // stay with their corner.
            static constexpr int kCorner[3] = {0, 2, 1};
            for (int c = 0; c < 3; ++c) {
                const int from = kCorner[c];
                // A corner naming a vertex the mesh lacks would make the file
                // unreadable; it is written as the first vertex instead.
                record.index[c] = face.index[from] < vertexTotal ? face.index[from] : 0;
                // A corner replaced by the first vertex above is not counted as a use of that
                // vertex.
                if (face.index[from] < vertexTotal)
                    ++references[face.index[from]];
                record.normals[c][0] = face.normals[from].x;
                record.normals[c][1] = face.normals[from].y;
                record.normals[c][2] = face.normals[from].z;
                record.s[c] = face.uv[from].x;
                record.t[c] = face.uv[from].y;
            }
            const auto position = smoothing.find(face.smoothID);
            // The file's 0 means no smoothing group, so positions shift by one: the first group
            // becomes 1. Everything from the 32nd group on shares the number 32.
            record.smoothing = position == smoothing.end() ? 0 : std::uint8_t(std::min(position->second + 1, 32));
            record.group = std::uint8_t(groupOfFace_[i]);
        }

        file_.vertices.resize(vertexTotal);
        file_.vertexExtras.resize(vertexTotal);
        file_.vertexExtraVersion = 2;
        for (std::size_t i = 0; i < vertexTotal; ++i) {
            const tagVornVertex& vertex = vertices[i];
            // Sorted in a copy: writing a file leaves the character as it was.
            Influence influences[4];
            int count = 0;
            const float blends[3] = {vertex.blend0, vertex.blend1, vertex.blend2};
            // The mesh stores three blends; the fourth weight is what they leave of 1. Blends of
            // 0.5, 0.3 and 0.1 leave 0.1 for slot 3.
            float rest = 1.0f;
            for (int slot = 0; slot < 4; ++slot) {
                // A slot without a bone is skipped altogether, so its blend is not taken from the
                // rest either.
                if (!vertex.matrixIndex[slot])
                    continue;
                const float weight = slot < 3 ? blends[slot] : rest;
                if (slot < 3)
                    rest -= blends[slot];
                influences[count++] = {vertex.matrixIndex[slot], weight};
            }
            // The heaviest influence must come first because it becomes the vertex's main joint. A
            // stable sort keeps equal weights in slot order, so the result is the same on each
            // export.
            std::stable_sort(influences, influences + count,
                             [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
            Ms3dVertex& record = file_.vertices[i];
            record.position[0] = vertex.x, record.position[1] = vertex.y, record.position[2] = vertex.z;
            record.joint = jointOf_[influences[0].bone];
            // The field is one byte, so only the low eight bits of the count are kept.
            record.references = std::uint8_t(references[i] & 0xFF);
            Ms3dVertexExtra& extra = file_.vertexExtras[i];
            for (int slot = 1; slot < 4; ++slot)
                extra.joints[slot - 1] = jointOf_[influences[slot].bone];
            for (int slot = 0; slot < 3; ++slot) {
                // Weights are whole percentages. Adding 0.5 makes the truncating cast round: 0.704
                // gives 70.9 and so 70, while 0.706 gives 71.1 and so 71. The clamp keeps odd
                // weights within the byte.
                const float percent = std::clamp(influences[slot].weight * 100.0f + 0.5f, 0.0f, 255.0f);
                extra.weights[slot] = std::uint8_t(percent);
            }
        }
    }

    // The file's groups: the triangles by group and, within a group, by
    // material; a part of a group that other materials interrupt is named
    // after its material too.
    void Groups(const tagVornTriangle* faces, std::size_t count,
                const std::unordered_map<ULONG, ComPtr<IGroup>>& groupObjects)
    {
        // Slot 0 stands for no material or an unknown one, and real materials start at 1. Within a
        // group the triangles without a material therefore sort first.
        auto slotOf = [&](ULONG materialId) {
            const auto found = materialIndex_.find(materialId);
            return found == materialIndex_.end() ? 0 : found->second + 1;
        };
        // Ungrouped triangles (ID -1) come first.
        auto groupKey = [](ULONG id) { return id == ULONG(-1) ? std::int64_t(-1) : std::int64_t(id); };
        struct Bucket {
            std::vector<std::uint16_t> triangles;
            bool marked = false;
        };
        // The ordered map decides the order of the file's groups: by group ID, then by material
        // slot.
        std::map<std::pair<std::int64_t, int>, Bucket> buckets;
        std::map<std::int64_t, std::vector<std::size_t>> byGroup;
        for (std::size_t i = 0; i < count; ++i) {
            buckets[{groupKey(faces[i].groupID), slotOf(faces[i].matID)}].triangles.push_back(std::uint16_t(i));
            byGroup[groupKey(faces[i].groupID)].push_back(i);
        }
        for (const auto& [group, triangles] : byGroup) {
            int previous = -1;
            // Walks the group from its last triangle back and marks a material whenever it differs
            // from the one just seen. With triangles skin, skin, cloth, cloth the walk starts at
            // cloth and marks only skin, giving "arm_skin" and "arm". No slot is -1, so that value
            // marks the start.
            for (auto i = triangles.rbegin(); i != triangles.rend(); ++i) {
                const int slot = slotOf(faces[*i].matID);
                if (previous != -1 && slot != previous)
                    buckets[{group, slot}].marked = true;
                previous = slot;
            }
        }
        // Counted after the split by material: one group with three materials takes three of the
        // 256 places.
        if (buckets.size() > kMaxGroups)
            throw TooLarge();
        groupOfFace_.assign(count, 0);
        for (auto& [key, bucket] : buckets) {
            // There is always a first triangle, because the marking pass only touches keys that
            // the first pass filled. The others in the bucket share its group and its material
            // slot, so one lookup serves them.
            const tagVornTriangle& first = faces[bucket.triangles.front()];
            const auto groupObject = groupObjects.find(first.groupID);
            const auto material = materialIndex_.find(first.matID);
            Ms3dGroup& group = file_.groups.emplace_back();
            group.name = groupObject == groupObjects.end() ? "null" : Name(groupObject->second.Get());
            if (bucket.marked)
                group.name += "_" + (material == materialIndex_.end()
                                         ? std::string("null")
                                         : Name(materialObjects_[std::size_t(material->second)].Get()));
            group.name = group.name.substr(0, kNameField - 1);
            group.material = material == materialIndex_.end() ? std::int8_t(-1) : std::int8_t(material->second);
            // Must be done before the list is moved into the group below.
            for (std::uint16_t triangle : bucket.triangles)
                groupOfFace_[triangle] = file_.groups.size() - 1;
            group.triangles = std::move(bucket.triangles);
            fileGroupObjects_.push_back(groupObject == groupObjects.end() ? nullptr : groupObject->second.Get());
        }
    }

    void Extras(ICharacter* source)
    {
        file_.hasComments = true;
        // Objects without a comment are left out, so the index is stored with the text and the
        // numbers may have gaps.
        auto gather = [](std::vector<Ms3dComment>& out, std::size_t index, IUnknown* object) {
            if (!object)
                return;
            std::string text = Comment(object);
            if (!text.empty())
                out.push_back({std::int32_t(index), std::move(text)});
        };
        // A group split by material stands here once for each part, so its comment is repeated for
        // each of them.
        for (std::size_t i = 0; i < fileGroupObjects_.size(); ++i)
            gather(file_.groupComments, i, fileGroupObjects_[i]);
        for (std::size_t i = 0; i < materialObjects_.size(); ++i)
            gather(file_.materialComments, i, materialObjects_[i].Get());
        for (std::size_t i = 0; i < bones_.size(); ++i)
            gather(file_.jointComments, i, bones_[i].Get());
        if (model_) {
            file_.modelComment = Comment(model_.Get());
            file_.hasModelComment = !file_.modelComment.empty();
        }

        file_.hasJointColours = true;
        // Unlike comments, colours carry no index. A joint without one is therefore written as
        // black, which keeps the list in step with the joints.
        for (const ComPtr<IBone>& bone : bones_) {
            DWORD colour = 0;
            if (const ComPtr<IUserObject> user = kit::Ask<IUserObject>(bone.Get()))
                if (FAILED(user->GetValueDWORDByName(L"JointColor", &colour)))
                    colour = 0;
            file_.jointColours.push_back({float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                                          float((colour >> 16) & 0xFF) / 255.0f});
        }

        file_.hasModelExtras = true;
        if (const ComPtr<IUserObject> character = kit::Ask<IUserObject>(source)) {
            // Puts a definite 0 in place of whatever a failed read may have left; the two values
            // below are handled alike.
            if (FAILED(character->GetValueFloatByName(L"JointSize", &file_.jointSize)))
                file_.jointSize = 0.0f;
            LONG mode = 0;
            if (FAILED(character->GetValueLongByName(L"TransparencyMode", &mode)))
                mode = 0;
            file_.transparencyMode = mode;
            if (FAILED(character->GetValueFloatByName(L"AlphaRef", &file_.alphaRef)))
                file_.alphaRef = 0.0f;
        }
    }

    Ms3dFile& file_;
    ComPtr<IModel> model_;
    ComPtr<ISkeleton> skeleton_;
    std::vector<Animation> animations_;
    LONG totalFrames_ = 0;
    // In file order: a bone's position here is its joint index, which jointOf_, the joint comments
    // and the joint colours rely on.
    std::vector<ComPtr<IBone>> bones_;
    // Joint indices by bone ID; bone 0, "no bone", and bones that are no
    // joint give -1.
    std::int8_t jointOf_[256];
    // Runs parallel to file_.materials, so one index serves both.
    std::vector<ComPtr<IMaterial>> materialObjects_;
    std::unordered_map<ULONG, int> materialIndex_;
    std::vector<std::size_t> groupOfFace_;
    std::vector<IGroup*> fileGroupObjects_;
};

} // namespace

// Returns 0 on success, 1 for a null character or one the format cannot hold, and 3 when memory
// runs out. The file is cleared first, so nothing from an earlier call is mixed in. After 3 it may
// be partly filled and should not be used.
int GatherCharacter(ICharacter* source, Ms3dFile& file)
{
    file = Ms3dFile();
    if (!source)
        return 1;
    try {
        Gatherer gatherer(file);
        gatherer.Run(source);
        return 0;
    } catch (const TooLarge&) {
        file = Ms3dFile();
        return 1;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

// Passes on the codes of GatherCharacter and adds 2 for a missing or empty path; otherwise the
// result is that of the save. The options object and the window are not used.
int CMs3dExport::Export(const char* path, ICharacter* source, IUserObject*, HWND)
{
    if (!path || !*path)
        return 2;
    try {
        Ms3dFile file;
        if (const int gathered = GatherCharacter(source, file); gathered != 0)
            return gathered;
        // The bytes are complete before the save starts, so a refused character leaves an existing
        // file alone. Serialising can run out of memory as well, hence the handler here besides
        // the one in GatherCharacter.
        return kit::SaveBytesReplacing(path, WriteMs3dFile(file));
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

} // namespace kinovane::ms3d
