/*
 * Turns the records of an ARG file into objects of a character. Import hands the path to a kit
 * routine with ReadArgFile and a callback, and the callback passes the finished records to
 * BuildCharacter, which runs a Builder over them. The order of the Builder's steps matters: key
 * lists look up animations made before the skeleton, and the mesh looks up bones, materials,
 * groups and smoothing groups made before it. Index tables and a bone array carry what the target
 * created from one step to the next.
 */
#include "ArgFormats.h"
#include "com/BestEffort.h"
#include "ArgLayout.h"
#include "FormatHandlers.h"
#include "FormatImport.h"
#include "ObjectWalk.h"
#include "FormatReading.h"
#include "KeyFrameListInterface.h"
#include "KitMath.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <new>
#include <vector>

namespace kinovane::arg {

namespace {

// Objects by the index their records carry: entry index + 1 holds the
// object of that index, so -1 ("none") reaches entry 0, which stays empty.
// Indices below -1 or beyond the table are "none" too.
template <class I>
class IndexTable {
public:
    template <class Records>
    explicit IndexTable(const Records& records)
    {
        // Starting from the record count keeps the size positive when there are no records or
        // their indices are negative. Three records with indices 0, 1 and 7 give largest 7 and
        // nine entries, for -1 to 7; no records give two entries.
        int largest = int(records.size());
        for (const auto& record : records)
            largest = std::max(largest, int(record.index));
        // Entries that Set never reaches keep this pair, so a record whose object could not be
        // made reads as "none" later on.
        entries_.resize(std::size_t(largest) + 2, {ULONG(-1), ComPtr<I>()});
    }
    // When two records carry the same index, the later call replaces the earlier object, and
    // references reach the last one made.
    void Set(int index, ULONG id, I* object)
    {
        if (index >= -1 && std::size_t(index + 1) < entries_.size())
            entries_[std::size_t(index + 1)] = {id, ComPtr<I>(object)};
    }
    // The pointer is borrowed from the table's entry, so it must not be kept beyond the table.
    I* Find(int index) const
    {
        return index >= -1 && std::size_t(index + 1) < entries_.size() ? entries_[std::size_t(index + 1)].second.Get()
                                                                       : nullptr;
    }
    ULONG IdOf(int index) const
    {
        return index >= -1 && std::size_t(index + 1) < entries_.size() ? entries_[std::size_t(index + 1)].first
                                                                       : ULONG(-1);
    }

private:
    std::vector<std::pair<ULONG, ComPtr<I>>> entries_;
};

// What one stored bone ID leads to. The default ID 0 is what a vertex gets for a stored ID that no
// bone has filled in.
struct BoneEntry {
    BYTE id = 0;
    ComPtr<IBone> bone;
};

// Holds a reference to the records and a plain pointer to the target, so both must outlive it. Run
// before Animations, Skeleton would find an empty animation table; run before Model, Mesh would
// give its faces "none" for material, group and smoothing.
class Builder {
public:
    Builder(const ArgFile& file, ICharacter* target) : file_(file), target_(target), animations_(file.animations) {}

    void Animations()
    {
        CBstr name = kit::AnsiBstr(file_.name);
        kinovane::BestEffort(target_->put_Name(name.Get()));
        for (const ArgAnimation& record : file_.animations) {
            ComPtr<IAnimation> animation;
            CBstr animationName = kit::AnsiBstr(record.name);
            // A failed animation is passed over with its events, and its index stays "none" in the
            // table for the key lists that name it.
            if (FAILED(target_->CreateAnimation(animationName.Get(), animation.put())) || !animation)
                continue;
            ULONG id = ULONG(-1);
            kinovane::BestEffort(animation->get_ID(&id));
            animations_.Set(record.index, id, animation.Get());
            kinovane::BestEffort(animation->put_FPS(record.fps));
            kinovane::BestEffort(animation->put_NumFrames(record.frames));
            kinovane::BestEffort(animation->put_Looping(record.looping ? VARIANT_TRUE : VARIANT_FALSE));
            for (const ArgEvent& eventRecord : record.events) {
                ComPtr<IEvent> event;
                CBstr eventName = kit::AnsiBstr(eventRecord.name), parameter = kit::AnsiBstr(eventRecord.parameter);
                // Frames count from 0 in the file and from 1 in the target, so an event stored at
                // frame 0 is put at frame 1. Keys makes the same shift.
                if (SUCCEEDED(animation->CreateEvent(eventName.Get(), parameter.Get(), event.put())) && event)
                    kinovane::BestEffort(event->put_Frame(eventRecord.frame + 1));
            }
        }
    }

    void Skeleton()
    {
        ComPtr<ISkeleton> skeleton;
        if (FAILED(target_->GetSkeleton(skeleton.put())) || !skeleton)
            return;
        for (const ArgBone& record : file_.bones)
            Bone(record, skeleton.Get(), nullptr);
    }

    // A bone on the skeleton (parent null) or on its parent bone, filled, and
    // its children after it, depth first.
    void Bone(const ArgBone& record, ISkeleton* skeleton, IBone* parent)
    {
        CBstr name = kit::AnsiBstr(record.name);
        tagMatrix matrix;
        std::copy(record.matrix, record.matrix + 16, matrix.m);
        ComPtr<IBone> bone;
        const HRESULT made = parent ? parent->CreateBone(name.Get(), 0, &matrix, bone.put())
                                    : skeleton->CreateBone(name.Get(), 0, &matrix, bone.put());
        // Leaving here drops the attachments, keys and whole subtree too, since children are made
        // on their parent bone. Siblings are still built by the caller's loop.
        if (FAILED(made) || !bone)
            return;
        // Widened with its sign before the cast to unsigned: a stored -1 arrives as 0xFFFFFFFF,
        // not as 0xFFFF.
        kinovane::BestEffort(bone->put_JointType(ULONG(std::int32_t(record.jointType))));
        kinovane::BestEffort(bone->put_PitchStart(record.limits[0]));
        kinovane::BestEffort(bone->put_PitchSweep(record.limits[1]));
        kinovane::BestEffort(bone->put_YawStart(record.limits[2]));
        kinovane::BestEffort(bone->put_YawSweep(record.limits[3]));
        kinovane::BestEffort(bone->put_RollStart(record.limits[4]));
        kinovane::BestEffort(bone->put_RollSweep(record.limits[5]));
        // The target hands out its own bone IDs, which may differ from the stored ones. If the
        // file says 5 and the target answers 2, entry 5 holds 2, and Mesh writes 2 for each vertex
        // slot that names 5. A repeated stored ID leads to the bone built last.
        BYTE id = 0;
        kinovane::BestEffort(bone->get_ID(&id));
        if (record.id != 0)
            bones_[record.id] = {id, bone};
        for (const ArgAttachment& attachment : record.attachments) {
            CBstr attachmentName = kit::AnsiBstr(attachment.name);
            tagMatrix place;
            std::copy(attachment.matrix, attachment.matrix + 16, place.m);
            ComPtr<IUnknown> made;
            bone->CreateAttachment(attachmentName.Get(), &place, made.put());
        }
        for (const ArgKeyList& list : record.keyLists)
            Keys(bone.Get(), list);
        for (const ArgBone& child : record.children)
            Bone(child, skeleton, bone.Get());
    }

    void Keys(IBone* bone, const ArgKeyList& list)
    {
        // The list belongs to one pair of bone and animation, with the animation found by its
        // stored index; without a key list object all three tracks are passed over.
        const ComPtr<IAnimKeyList> keys = kit::KeyListsOf(bone, animations_.Find(list.animation));
        if (!keys)
            return;
        // Each track is fetched on its own, so one that is unavailable does not stop the other
        // two.
        auto track = [&](kit::KeyListGetter get) { return kit::KeyFramesOf(keys.Get(), get); };
        if (const ComPtr<IKeyFrameList> rotation = track(&IAnimKeyList::GetRotationList))
            for (const ArgKey& key : list.rotation) {
                // Rotation keys are stored as three Euler angles in radians, but the target takes
                // a 4x4 matrix, hence 16 floats here and 3 for the other tracks.
                float matrix[16];
                kit::Matrix4FromEulerRad(matrix, key.values[0], key.values[1], key.values[2]);
                rotation->CreateFrame(key.frame + 1, matrix, 16);
            }
        if (const ComPtr<IKeyFrameList> translation = track(&IAnimKeyList::GetTranslationList))
            for (const ArgKey& key : list.translation)
                translation->CreateFrame(key.frame + 1, key.values, 3);
        if (const ComPtr<IKeyFrameList> scaling = track(&IAnimKeyList::GetScalingList))
            for (const ArgKey& key : list.scaling)
                scaling->CreateFrame(key.frame + 1, key.values, 3);
    }

    void Model()
    {
        ComPtr<IModel> model;
        if (FAILED(target_->GetModel(model.put())) || !model)
            return;
        // Smoothing groups and groups depend on nothing else here, but textures must be made
        // before materials, whose layers look them up.
        for (const ArgSmoothingGroup& record : file_.smoothingGroups) {
            CBstr name = kit::AnsiBstr(record.name);
            ComPtr<ISmoothingGroup> group;
            if (SUCCEEDED(model->CreateSmoothingGroup(name.Get(), record.threshold, group.put())) && group)
                smoothing_.Set(record.index, kit::IdOf(group.Get()), group.Get());
        }
        for (const ArgGroup& record : file_.groups) {
            CBstr name = kit::AnsiBstr(record.name);
            ComPtr<IGroup> group;
            if (SUCCEEDED(model->CreateGroup(name.Get(), group.put())) && group)
                groups_.Set(record.index, kit::IdOf(group.Get()), group.Get());
        }
        for (const ArgTexture& record : file_.textures) {
            CBstr name = kit::AnsiBstr(record.name), path = kit::AnsiBstr(record.path);
            ComPtr<ITexture> texture;
            if (SUCCEEDED(model->CreateTexture(name.Get(), path.Get(), 0, texture.put())) && texture)
                textures_.Set(record.index, kit::IdOf(texture.Get()), texture.Get());
        }
        for (const ArgMaterial& record : file_.materials) {
            CBstr name = kit::AnsiBstr(record.name);
            ComPtr<IMaterial> material;
            if (FAILED(model->CreateMaterial(name.Get(), material.put())) || !material)
                continue;
            materials_.Set(record.index, kit::IdOf(material.Get()), material.Get());
            kinovane::BestEffort(material->put_diffuse(record.diffuse));
            kinovane::BestEffort(material->put_Ambient(record.ambient));
            kinovane::BestEffort(material->put_specular(record.specular));
            kinovane::BestEffort(material->put_Emissive(record.emissive));
            kinovane::BestEffort(material->put_Shininess(record.shininess));
            // The file stores opacity and the target its complement: 0.75 becomes a transparency
            // of 0.25.
            kinovane::BestEffort(material->put_Transparency(1.0f - record.opacity));
            for (const ArgTextureLayer& layer : record.layers) {
                ComPtr<ITextureLayer> made;
                // A layer whose texture index is "none" is still requested, with a null texture.
                material->CreateTextureLayer(layer.type, textures_.Find(layer.texture), made.put());
            }
        }
    }

    void Mesh()
    {
        ComPtr<IMesh> mesh;
        if (FAILED(target_->GetDefaultMesh(mesh.put())) || !mesh)
            return;
        const LONG vertexCount = LONG(file_.vertices.size()), faceCount = LONG(file_.faces.size());
        // Space for both arrays is requested before they are locked for filling. A refusal is
        // reported as lack of memory: BuildCharacter catches the exception and returns 3.
        if (FAILED(mesh->ReallocData(vertexCount, faceCount, 0)))
            throw std::bad_alloc();
        tagVornVertex* vertices = nullptr;
        tagVornTriangle* faces = nullptr;
        LONG lockedVertices = 0, lockedFaces = 0;
        if (FAILED(mesh->LockMesh(&vertices, &lockedVertices, &faces, &lockedFaces)))
            return;
        // Vertex indices are copied without a check. ReadArgFile has already held them below the
        // vertex count; anyone calling BuildCharacter with records of their own must do the same.
        for (LONG i = 0; i < faceCount && faces; ++i) {
            const ArgFace& record = file_.faces[std::size_t(i)];
            tagVornTriangle& face = faces[i];
            face.flags = record.flags;
            std::copy(record.index, record.index + 3, face.index);
            // Stored indices are exchanged for the IDs the target gave in Model, with ULONG(-1)
            // for "none".
            face.matID = materials_.IdOf(record.material);
            face.groupID = groups_.IdOf(record.group);
            face.smoothID = smoothing_.IdOf(record.smoothing);
            face.faceNormal = {record.faceNormal[0], record.faceNormal[1], record.faceNormal[2]};
            for (int c = 0; c < 3; ++c) {
                face.normals[c] = {record.normals[c][0], record.normals[c][1], record.normals[c][2]};
                face.uv[c] = {record.uv[c][0], record.uv[c][1]};
                face.diffuse[c] = record.diffuse[c];
                face.specular[c] = record.specular[c];
                face.uvgroup[c] = record.uvGroup[c];
            }
        }
        for (LONG i = 0; i < vertexCount && vertices; ++i) {
            const ArgVertex& record = file_.vertices[std::size_t(i)];
            tagVornVertex& vertex = vertices[i];
            vertex.x = record.position[0], vertex.y = record.position[1], vertex.z = record.position[2];
            vertex.blend0 = record.weights[0], vertex.blend1 = record.weights[1], vertex.blend2 = record.weights[2];
            vertex.flags = record.flags;
            // The stored bone numbers are single bytes, so they cannot run past the 256 entries.
            for (int b = 0; b < 4; ++b)
                vertex.matrixIndex[b] = bones_[record.bones[b]].id;
        }
        // The array pointers are valid only while the mesh is locked, so all filling comes before
        // this.
        mesh->UnlockMesh();
        mesh->SetVertexCount(vertexCount);
        mesh->SetFaceCount(faceCount);
    }

private:
    // Must stay declared ahead of the tables: members are initialised in declaration order, and
    // the tables below size themselves from file_.
    const ArgFile& file_;
    ICharacter* target_;
    IndexTable<IAnimation> animations_;
    IndexTable<ISmoothingGroup> smoothing_{file_.smoothingGroups};
    IndexTable<IGroup> groups_{file_.groups};
    IndexTable<ITexture> textures_{file_.textures};
    IndexTable<IMaterial> materials_{file_.materials};
    // By the bone ID the file stores; entry 0 stays "none".
    BoneEntry bones_[256];
};

} // namespace

// Returns 1 for a null target. Nothing is undone on failure, so with 3 the objects already made
// stay in the target.
int BuildCharacter(const ArgFile& file, ICharacter* target)
{
    if (!target)
        return 1;
    // The Builder is constructed inside the try block because its tables allocate as it is set up.
    try {
        Builder builder(file, target);
        builder.Animations();
        builder.Skeleton();
        builder.Model();
        builder.Mesh();
        return 0;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

// The current character and the parent window are not used. BuildCharacter's result goes back
// through the kit routine.
int CArgImport::Import(const char* path, ICharacter* target, ICharacter*, HWND)
{
    return kit::ImportFile<ArgFile>(path, ReadArgFile,
                                    [&](const ArgFile& file) { return BuildCharacter(file, target); });
}

} // namespace kinovane::arg
