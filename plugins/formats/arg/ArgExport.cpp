/*
 * Reads a character through its COM interfaces into an ArgFile record and saves that as an ARG
 * file. CArgExport::Export checks its arguments, has GatherCharacter fill the record, and only
 * then writes the bytes to the path. The gathering goes through animations, skeleton and model in
 * that order, because the file refers to objects by index: each named object enters its ID and
 * index in a shared map, and key lists, texture layers and faces look them up later. A property
 * that cannot be read does not stop the export; too many vertices do.
 */
#include "ArgFormats.h"
#include "com/BestEffort.h"
#include "ArgLayout.h"
#include "FormatHandlers.h"
#include "FormatFiles.h"
#include "ObjectWalk.h"
#include "KeyFrameListInterface.h"
#include "KitMath.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace kinovane::arg {

namespace {

// The object's own name, in the ANSI code page.
std::string NameOf(IUnknown* object)
{
    return kit::ObjectName(object, kNameField);
}

std::string AnsiOf(const CBstr& text)
{
    return WideToAnsi(TextOf(text.Get()));
}

// File indices by object ID: animations, smoothing groups, groups, textures
// and materials share it (IDs are unique within a character). IDs from
// 1,064,960 on are not kept, as the file's readers expect.
class IndexMap {
public:
    // An ID at or above the limit is dropped without a word, so a later Find for it gives -1, the
    // same as for an object that was never entered.
    void Set(ULONG id, std::int16_t index)
    {
        if (id < kLimit)
            map_[id] = index;
    }
    // Gives the file's mark for "none", -1, when the ID has no entry. A face without a material
    // carries ULONG(-1) as its ID, which lies above the limit and so comes out as -1 too.
    std::int16_t Find(ULONG id) const
    {
        const auto found = map_.find(id);
        return found == map_.end() ? std::int16_t(-1) : found->second;
    }

private:
    // 65 * 16384 is 1,064,960; the last ID kept is 1,064,959.
    static constexpr ULONG kLimit = 65 * 16384;
    std::unordered_map<ULONG, std::int16_t> map_;
};

// The angles of a rotation key: those of its matrix, settled to angles that
// a reader's matrix gives back exactly, so that a file read and written
// again keeps its bytes. They differ from the first ones only in the last
// bits of a float.
void StableAngles(const float* matrix, float angles[3])
{
    // Goes from angles to a matrix and back until the same three floats return, up to four times.
    // If they have not settled by then, the angles of the last round are kept.
    kit::Matrix4ToEuler(matrix, angles, 0);
    for (int settle = 0; settle < 4; ++settle) {
        float rebuilt[16], again[3];
        kit::Matrix4FromEulerRad(rebuilt, angles[0], angles[1], angles[2]);
        kit::Matrix4ToEuler(rebuilt, again, 0);
        // The comparison is exact on purpose: a difference in the last bit would already change
        // the bytes of the next file.
        if (std::equal(again, again + 3, angles))
            return;
        std::copy(again, again + 3, angles);
    }
}

// Fills one ArgFile, which must outlive it. Call Animations, then Skeleton, then Model: key lists
// look up the animations' indexes while the bones are gathered, and a lookup made too early would
// give -1 and lose the link. Use a new one for each character, since the ID map is never cleared.
class Gatherer {
public:
    explicit Gatherer(ArgFile& file) : file_(file) {}

    void Animations(ICharacter* source)
    {
        ComPtr<IUserObject> folder;
        if (FAILED(source->GetAnimations(folder.put())) || !folder)
            return;
        kit::EachChild<IAnimation>(folder.Get(), [&](IAnimation* animation) {
            ArgAnimation& record = file_.animations.emplace_back();
            CBstr name;
            kinovane::BestEffort(animation->get_Name(name.put()));
            record.name = AnsiOf(name);
            // The index is the record's position in the list, counted from 0, and is entered in
            // the map at once for the key lists to find.
            record.index = std::int16_t(file_.animations.size() - 1);
            map_.Set(kit::IdOf(animation), record.index);
            kinovane::BestEffort(animation->get_FPS(&record.fps));
            // Starts at zero, so the record holds a defined value even if the getter delivers
            // none; the other locals here are set up for the same reason.
            LONG frames = 0;
            kinovane::BestEffort(animation->get_NumFrames(&frames));
            record.frames = frames;
            VARIANT_BOOL looping = VARIANT_FALSE;
            kinovane::BestEffort(animation->get_Looping(&looping));
            // VARIANT_TRUE is -1, so the flag is turned into a plain 1 instead of being copied.
            record.looping = looping ? 1 : 0;
            kit::EachChild<IEvent>(animation, [&](IEvent* event) {
                ArgEvent& eventRecord = record.events.emplace_back();
                CBstr eventName, parameter;
                kinovane::BestEffort(event->get_Name(eventName.put()));
                kinovane::BestEffort(event->get_Parameter(parameter.put()));
                LONG frame = 0;
                kinovane::BestEffort(event->get_Frame(&frame));
                eventRecord.name = AnsiOf(eventName);
                eventRecord.parameter = AnsiOf(parameter);
                // The character counts frames from 1 and the file from 0, so frame 1 is stored as
                // 0. The number of frames above is a count and is not shifted.
                eventRecord.frame = frame - 1;
            });
        });
    }

    void Skeleton(ICharacter* source)
    {
        ComPtr<ISkeleton> skeleton;
        if (FAILED(source->GetSkeleton(skeleton.put())) || !skeleton)
            return;
        // A skeleton may have several bones at its top. The reference to the new record stays good
        // during the call, because Bone adds only to lists inside that record and never to
        // file_.bones.
        kit::EachChild<IBone>(skeleton.Get(), [&](IBone* bone) { Bone(bone, file_.bones.emplace_back()); });
    }

    // Writes one bone and, by calling itself, everything below it. The depth of the calls is the
    // depth of the skeleton.
    void Bone(IBone* bone, ArgBone& record)
    {
        record.name = NameOf(bone);
        kinovane::BestEffort(bone->get_ID(&record.id));
        ULONG joint = 0;
        kinovane::BestEffort(bone->get_JointType(&joint));
        record.jointType = std::int16_t(joint);
        // The limits go in pairs of start and sweep, in the order pitch, yaw, roll: limits[0] is
        // the pitch start and limits[5] the roll sweep. The order is part of the record, so the
        // reader must agree with it.
        kinovane::BestEffort(bone->get_PitchStart(&record.limits[0]));
        kinovane::BestEffort(bone->get_PitchSweep(&record.limits[1]));
        kinovane::BestEffort(bone->get_YawStart(&record.limits[2]));
        kinovane::BestEffort(bone->get_YawSweep(&record.limits[3]));
        kinovane::BestEffort(bone->get_RollStart(&record.limits[4]));
        kinovane::BestEffort(bone->get_RollSweep(&record.limits[5]));
        tagMatrix local{};
        kinovane::BestEffort(bone->get_LocalMatrix(&local));
        std::copy(local.m, local.m + 16, record.matrix);
        kit::EachChild<IAttachment>(bone, [&](IAttachment* attachment) {
            ArgAttachment& place = record.attachments.emplace_back();
            place.name = NameOf(attachment);
            tagMatrix matrix{};
            kinovane::BestEffort(attachment->get_Matrix(&matrix));
            std::copy(matrix.m, matrix.m + 16, place.matrix);
        });
        kit::EachChild<IAnimKeyList>(bone, [&](IAnimKeyList* keys) { KeyList(keys, record.keyLists.emplace_back()); });
        // Children last: a bone's record holds them after its attachments.
        std::vector<ComPtr<IBone>> children;
        kit::EachChild<IBone>(bone, [&](IBone* child) { children.emplace_back(child); });
        // Sized once before the recursion, so no record moves while a deeper call is filling it.
        // Child i goes to slot i, which keeps the order of the skeleton.
        record.children.resize(children.size());
        for (std::size_t i = 0; i < children.size(); ++i)
            Bone(children[i].Get(), record.children[i]);
    }

    void KeyList(IAnimKeyList* keys, ArgKeyList& record)
    {
        ComPtr<IAnimation> animation;
        kinovane::BestEffort(keys->get_Animation(animation.put()));
        // An animation that was not gathered, or a key list without one, gives -1. This is the
        // lookup that needs Animations to have run first.
        record.animation = animation ? map_.Find(kit::IdOf(animation.Get())) : std::int16_t(-1);
        // Copies one track frame by frame, moving each frame number from 1-based to 0-based. A
        // rotation is held as a 16-number matrix and stored as three angles; translation and
        // scaling are three numbers and are copied as they are.
        auto track = [&](kit::KeyListGetter get, std::vector<ArgKey>& out, bool rotation) {
            const ComPtr<IKeyFrameList> list = kit::KeyFramesOf(keys, get);
            kit::EachFrame(list.Get(), [&](LONG frame) {
                ArgKey& key = out.emplace_back();
                key.frame = frame - 1;
                if (rotation) {
                    float matrix[16];
                    // Starting from the identity, a frame for which no values are delivered
                    // becomes no rotation and not a matrix of stray memory.
                    kit::Matrix4Identity(matrix);
                    list->GetValues(frame, matrix, 16);
                    StableAngles(matrix, key.values);
                } else {
                    list->GetValues(frame, key.values, 3);
                }
            });
        };
        track(&IAnimKeyList::GetRotationList, record.rotation, true);
        track(&IAnimKeyList::GetTranslationList, record.translation, false);
        track(&IAnimKeyList::GetScalingList, record.scaling, false);
    }

    // False when the mesh has too many vertices for the file.
    bool Model(ICharacter* source)
    {
        // Gathers smoothing groups, groups and textures before materials, since a texture layer
        // looks up its texture's index, and the mesh last, since its faces look up three of these
        // lists. A character without a model is no failure: its lists stay empty.
        ComPtr<IModel> model;
        if (FAILED(source->GetModel(model.put())) || !model)
            return true;
        ComPtr<IUserObject> folder;
        if (SUCCEEDED(model->GetSmoothingGroups(folder.put())))
            kit::EachChild<ISmoothingGroup>(folder.Get(), [&](ISmoothingGroup* group) {
                ArgSmoothingGroup& record = file_.smoothingGroups.emplace_back();
                record.name = NameOf(group);
                record.index = std::int16_t(file_.smoothingGroups.size() - 1);
                map_.Set(kit::IdOf(group), record.index);
                kinovane::BestEffort(group->get_Threshold(&record.threshold));
            });
        // The same pointer serves all four lists, so it is emptied before each use and cannot
        // still point to the previous folder.
        folder = nullptr;
        if (SUCCEEDED(model->GetGroups(folder.put())))
            kit::EachChild<IGroup>(folder.Get(), [&](IGroup* group) {
                ArgGroup& record = file_.groups.emplace_back();
                record.name = NameOf(group);
                record.index = std::int16_t(file_.groups.size() - 1);
                map_.Set(kit::IdOf(group), record.index);
            });
        folder = nullptr;
        if (SUCCEEDED(model->GetTextures(folder.put())))
            kit::EachChild<ITexture>(folder.Get(), [&](ITexture* texture) {
                ArgTexture& record = file_.textures.emplace_back();
                record.name = NameOf(texture);
                record.index = std::int16_t(file_.textures.size() - 1);
                map_.Set(kit::IdOf(texture), record.index);
                CBstr path;
                kinovane::BestEffort(texture->get_path(path.put()));
                record.path = AnsiOf(path);
            });
        folder = nullptr;
        if (SUCCEEDED(model->GetMaterials(folder.put())))
            kit::EachChild<IMaterial>(folder.Get(), [&](IMaterial* material) {
                ArgMaterial& record = file_.materials.emplace_back();
                record.name = NameOf(material);
                record.index = std::int16_t(file_.materials.size() - 1);
                map_.Set(kit::IdOf(material), record.index);
                OLE_COLOR colours[4] = {};
                kinovane::BestEffort(material->get_diffuse(&colours[0]));
                kinovane::BestEffort(material->get_Ambient(&colours[1]));
                kinovane::BestEffort(material->get_specular(&colours[2]));
                kinovane::BestEffort(material->get_Emissive(&colours[3]));
                // The colour values go into the file with their bits unchanged.
                record.diffuse = std::uint32_t(colours[0]);
                record.ambient = std::uint32_t(colours[1]);
                record.specular = std::uint32_t(colours[2]);
                record.emissive = std::uint32_t(colours[3]);
                kinovane::BestEffort(material->get_Shininess(&record.shininess));
                float transparency = 0.0f;
                kinovane::BestEffort(material->get_Transparency(&transparency));
                // The character stores transparency and the file opacity: 0.25 becomes 0.75. The
                // starting value of 0 above makes a material fully opaque if its transparency
                // cannot be read.
                record.opacity = 1.0f - transparency;
                kit::EachChild<ITextureLayer>(material, [&](ITextureLayer* layer) {
                    ArgTextureLayer& layerRecord = record.layers.emplace_back();
                    LONG type = 0;
                    kinovane::BestEffort(layer->get_type(&type));
                    layerRecord.type = std::int16_t(type);
                    ComPtr<ITexture> texture;
                    kinovane::BestEffort(layer->get_Texture(texture.put()));
                    // A layer without a texture is still written, with index -1, so the number and
                    // order of the layers stay the same.
                    layerRecord.texture = texture ? map_.Find(kit::IdOf(texture.Get())) : std::int16_t(-1);
                });
            });
        return Mesh(model.Get());
    }

    bool Mesh(IModel* model)
    {
        // A mesh that is missing or cannot be locked leaves the face and vertex lists empty and
        // returns true, so the rest of the character is still exported. False is kept for a mesh
        // that is too large.
        ComPtr<IMesh> mesh;
        if (FAILED(model->GetDefaultMesh(mesh.put())) || !mesh)
            return true;
        tagVornVertex* vertices = nullptr;
        tagVornTriangle* faces = nullptr;
        LONG vertexCount = 0, faceCount = 0;
        if (FAILED(mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount)))
            return true;
        // Unlocks the mesh on every way out from here on: the refusal below, the normal end, and
        // an exception when the lists cannot be allocated. It is declared after the mesh pointer
        // and so is destroyed before that pointer lets go.
        struct Unlock {
            IMesh* mesh;
            ~Unlock() { mesh->UnlockMesh(); }
        } unlock{mesh.Get()};
        // Checked before anything is copied. A negative count is taken as zero first, as it would
        // turn into a huge number in the unsigned comparison.
        if (std::size_t(std::max<LONG>(vertexCount, 0)) > kMaxVertices)
            return false;
        file_.faces.resize(faces ? std::size_t(std::max<LONG>(faceCount, 0)) : 0);
        for (std::size_t i = 0; i < file_.faces.size(); ++i) {
            const tagVornTriangle& face = faces[i];
            ArgFace& record = file_.faces[i];
            record.flags = face.flags;
            // The mesh holds object IDs and the file holds indexes, so all three go through the
            // map. The corner indexes below need no mapping, because the vertices are written in
            // the mesh's own order.
            record.material = map_.Find(face.matID);
            record.group = map_.Find(face.groupID);
            record.smoothing = map_.Find(face.smoothID);
            std::copy(face.index, face.index + 3, record.index);
            for (int c = 0; c < 3; ++c) {
                record.normals[c][0] = face.normals[c].x;
                record.normals[c][1] = face.normals[c].y;
                record.normals[c][2] = face.normals[c].z;
                record.uv[c][0] = face.uv[c].x;
                record.uv[c][1] = face.uv[c].y;
            }
            record.faceNormal[0] = face.faceNormal.x;
            record.faceNormal[1] = face.faceNormal.y;
            record.faceNormal[2] = face.faceNormal.z;
        }
        file_.vertices.resize(vertices ? std::size_t(std::max<LONG>(vertexCount, 0)) : 0);
        for (std::size_t i = 0; i < file_.vertices.size(); ++i) {
            const tagVornVertex& vertex = vertices[i];
            ArgVertex& record = file_.vertices[i];
            record.position[0] = vertex.x, record.position[1] = vertex.y, record.position[2] = vertex.z;
            // Four bone entries are stored but only three weights. The bone entries are IDs and
            // are copied without the map, as a bone's record carries its ID as well.
            record.weights[0] = vertex.blend0, record.weights[1] = vertex.blend1, record.weights[2] = vertex.blend2;
            std::copy(vertex.matrixIndex, vertex.matrixIndex + 4, record.bones);
            record.flags = vertex.flags;
        }
        return true;
    }

private:
    ArgFile& file_;
    // One map serves every kind of object, which works only while no two objects of a character
    // share an ID; a second entry for the same ID would replace the first.
    IndexMap map_;
};

} // namespace

// Clears the record before filling it, so nothing from an earlier use remains. A null source gives
// an empty file of the current version and true; Export turns a null source away before it gets
// here. After a false result the record is only partly filled and should not be written.
bool GatherCharacter(ICharacter* source, ArgFile& file)
{
    file = ArgFile();
    file.version = kVersion12;
    if (!source)
        return true;
    file.name = NameOf(source);
    Gatherer gatherer(file);
    gatherer.Animations(source);
    gatherer.Skeleton(source);
    return gatherer.Model(source);
}

// Returns 2 for a missing path, 1 for a missing character or a mesh too large for the file, and 3
// when memory runs out. Otherwise the code is the one from saving the bytes. The last two
// parameters are not used.
int CArgExport::Export(const char* path, ICharacter* source, IUserObject*, HWND)
{
    if (!path || !*path)
        return 2;
    if (!source)
        return 1;
    try {
        ArgFile file;
        // The character is gathered completely before the path is touched, so a refused one leaves
        // a file already at that path as it was.
        if (!GatherCharacter(source, file))
            return 1;
        return kit::SaveBytesReplacing(path, WriteArgFile(file));
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

} // namespace kinovane::arg
