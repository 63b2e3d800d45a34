/*
 * Builds a character's model, skeleton and animation from the records of an MS3D file. Import
 * passes the records that the reader accepted to Build, which runs one Builder over them and turns
 * a failed allocation into result 3. The order in Run matters: faces and vertices store IDs that
 * the smoothing group, group, material and bone steps collect, and the bones' keys need the
 * animation. The steps share lists indexed as in the file, so an object that could not be made
 * leaves a gap instead of shifting the later ones.
 */
#include "Ms3dFormats.h"

#include "FileSchema.h"
#include "FormatImport.h"
#include "ObjectWalk.h"
#include "FormatHandlers.h"
#include "FormatReading.h"
#include "KeyFrameListInterface.h"
#include "KitMath.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <new>
#include <utility>
#include <vector>

namespace kinovane::ms3d {

namespace {

// A colour byte of a float that should lie in 0 to 1; one beyond it is
// held at the nearest end rather than wrapping.
std::uint32_t ColourByte(float value, float rounding)
{
    // A rounding of 0 truncates and 0.5 goes to the nearest byte: 0.5 scales to 127.5, which gives
    // 127 or 128. A NaN fails both comparisons and becomes 0.
    const float scaled = value * 255.0f + rounding;
    return scaled >= 255.0f ? 255u : scaled > 0.0f ? std::uint32_t(scaled) : 0u;
}

OLE_COLOR MaterialColour(const float rgba[4])
{
    // Red takes the lowest byte and the fourth value the highest, all truncated: 0.8, 0.4, 0.2 and
    // 1 give 0xFF3366CC.
    return OLE_COLOR(ColourByte(rgba[0], 0.0f) | ColourByte(rgba[1], 0.0f) << 8 | ColourByte(rgba[2], 0.0f) << 16 |
                     ColourByte(rgba[3], 0.0f) << 24);
}

LONG JointColour(const std::array<float, 3>& rgb)
{
    // Rounds to nearest, unlike MaterialColour, and leaves the top byte 0: (0, 0.5, 1) gives
    // 0xFF8000.
    return LONG(ColourByte(rgb[0], 0.5f) | ColourByte(rgb[1], 0.5f) << 8 | ColourByte(rgb[2], 0.5f) << 16);
}

using kit::IdOf;

// An object without IUserObject is passed over and the result of the call is not looked at, so a
// property that cannot be set does not stop the import.
void SetValue(IUnknown* object, const wchar_t* name, VARIANT& value)
{
    if (const ComPtr<IUserObject> user = kit::Ask<IUserObject>(object))
        user->SetValueByName(name, &value);
}

void SetLong(IUnknown* object, const wchar_t* name, LONG number)
{
    // A plain VARIANT is enough here: a LONG owns nothing that would have to be cleared.
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = number;
    SetValue(object, name, value);
}

void SetFloat(IUnknown* object, const wchar_t* name, float number)
{
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_R4;
    V_R4(&value) = number;
    SetValue(object, name, value);
}

void SetText(IUnknown* object, const wchar_t* name, const std::string& text)
{
    // Detach gives up the string's first owner, so the BSTR belongs to the variant alone and is
    // not freed twice.
    CVariant value;
    V_VT(&value.Get()) = VT_BSTR;
    V_BSTR(&value.Get()) = kit::AnsiBstr(text).Detach();
    SetValue(object, name, value.Get());
}

// The joints in an order where every parent comes before its children
// (the file may list a child first; the reader refused cycles), otherwise
// in file order.
std::vector<std::size_t> ParentsFirst(const std::vector<int>& parents)
{
    std::vector<std::size_t> order;
    std::vector<bool> placed(parents.size(), false);
    order.reserve(parents.size());
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        // Climbs from joint i until it meets a root or a joint already placed. With parents {2,
        // -1, 1} the first climb collects 0, 2, 1. A cycle would keep this loop running for good,
        // and a parent must be a valid index, so only checked records may come here.
        for (std::size_t at = i; !placed[at];) {
            chain.push_back(at);
            if (parents[at] < 0)
                break;
            at = std::size_t(parents[at]);
        }
        // The chain runs from child to root, so it is placed backwards: 0, 2, 1 goes into the
        // order as 1, 2, 0.
        for (auto joint = chain.rbegin(); joint != chain.rend(); ++joint)
            if (!placed[*joint]) {
                placed[*joint] = true;
                order.push_back(*joint);
            }
        chain.clear();
    }
    return order;
}

// Serves one import: Run is called once and the lists it fills are never reset. The records and
// the target are held without ownership and must outlive the builder.
class Builder {
public:
    // With `spent`, the records of `file` whose keys may be given back once
    // their tracks hold them.
    Builder(const Ms3dFile& file, const std::string& path, ICharacter* target, Ms3dFile* spent = nullptr)
        : file_(file), spent_(spent), target_(target)
    {
        // "models/hero.v2.ms3d" gives the folder "models/" and the base name "hero", cut at the
        // first dot. A path without a slash has an empty folder, and a file name without a dot an
        // empty base name.
        const std::size_t slash = path.find_last_of("\\/");
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        folder_ = path.substr(0, nameStart);
        const std::string fileName = path.substr(nameStart);
        const std::size_t dot = fileName.find('.');
        baseName_ = dot == std::string::npos ? std::string() : fileName.substr(0, dot);
    }

    void Run()
    {
        // Comes first because the properties set by name further on, such as JointIndex and
        // Comment, are declared by this schema.
        kit::MergeFileSchema(target_, kFileSchema);
        target_->GetModel(model_.put());
        ComPtr<ISkeleton> skeleton;
        target_->GetSkeleton(skeleton.put());
        if (model_)
            model_->GetDefaultMesh(mesh_.put());
        // A target without a model still gets its animation and bones; Comments and Mesh check for
        // what they need themselves.
        if (model_) {
            SmoothingGroups();
            Groups();
            Materials();
        }
        Animation();
        if (skeleton)
            Bones(skeleton.Get());
        // Comments are attached by file index to groups, materials and bones, so all three lists
        // must be filled by now.
        Comments();
        Mesh();
        ModelExtras();
    }

private:
    void SmoothingGroups()
    {
        // The smoothing number indexes this array and smoothing_ unchecked, so it must lie in 0 to
        // 255.
        bool used[256] = {};
        for (const Ms3dTriangle& triangle : file_.triangles)
            used[triangle.smoothing] = true;
        CBstr name = kit::AnsiBstr(baseName_);
        for (int number = 0; number < 256; ++number) {
            // Only numbers that some triangle uses get a group. The groups all share one name, so
            // smoothing_ is what links a file number to its group's ID; it stays 0 where creation
            // failed.
            if (!used[number])
                continue;
            ComPtr<ISmoothingGroup> group;
            if (SUCCEEDED(model_->CreateSmoothingGroup(name.Get(), 89.0f, group.put())) && group)
                smoothing_[number] = IdOf(group.Get());
        }
    }

    void Groups()
    {
        // Sized up front so that entry i stays file group i even when a group before it could not
        // be made.
        groups_.resize(file_.groups.size());
        for (std::size_t i = 0; i < file_.groups.size(); ++i) {
            CBstr name = kit::AnsiBstr(file_.groups[i].name);
            model_->CreateGroup(name.Get(), groups_[i].put());
        }
    }

    void Materials()
    {
        materials_.resize(file_.materials.size());
        for (std::size_t i = 0; i < file_.materials.size(); ++i) {
            const Ms3dMaterial& record = file_.materials[i];
            CBstr name = kit::AnsiBstr(record.name);
            // The textures are looked up or made before the material, and a new one takes the
            // material's name.
            ComPtr<ITexture> colourMap = Texture(name.Get(), record.texture);
            ComPtr<ITexture> alphaMap = Texture(name.Get(), record.alphaMap);
            ComPtr<IMaterial>& material = materials_[i];
            if (FAILED(model_->CreateMaterial(name.Get(), material.put())) || !material)
                continue;
            ComPtr<ITextureLayer> layer;
            if (colourMap)
                material->CreateTextureLayer(0, colourMap.Get(), layer.put());
            if (alphaMap)
                material->CreateTextureLayer(2, alphaMap.Get(), layer.put());
            kinovane::BestEffort(material->put_Shininess(record.shininess));
            kinovane::BestEffort(material->put_Emissive(MaterialColour(record.emissive)));
            kinovane::BestEffort(material->put_specular(MaterialColour(record.specular)));
            kinovane::BestEffort(material->put_Ambient(MaterialColour(record.ambient)));
            kinovane::BestEffort(material->put_diffuse(MaterialColour(record.diffuse)));
            // The file's value runs the other way: 1 becomes a transparency of 0, and 0.25 becomes
            // 0.75.
            kinovane::BestEffort(material->put_Transparency(1.0f - record.transparency));
        }
    }

    // The texture of the path, found among the model's textures or made.
    ComPtr<ITexture> Texture(BSTR materialName, const std::string& name)
    {
        // An empty name returns null, which tells Materials to add no layer.
        ComPtr<ITexture> texture;
        if (name.empty())
            return texture;
        CBstr path = kit::AnsiBstr(ResolveTexturePath(folder_, name));
        // Looking up the resolved path first lets materials that name the same file share one
        // texture, which keeps the name of the material that made it.
        if (SUCCEEDED(model_->GetTextureByPath(path.Get(), texture.put())) && texture)
            return texture;
        texture = nullptr;
        model_->CreateTexture(materialName, path.Get(), 0, texture.put());
        return texture;
    }

    void Animation()
    {
        CBstr name = kit::AnsiBstr("Animation");
        if (FAILED(target_->CreateAnimation(name.Get(), animation_.put())) || !animation_)
            return;
        // FrameOf multiplies key times by this same rate, so the keys' frame numbers fit the
        // animation's speed.
        kinovane::BestEffort(animation_->put_FPS(file_.fps));
        kinovane::BestEffort(animation_->put_NumFrames(file_.totalFrames));
    }

    void Bones(ISkeleton* skeleton)
    {
        const std::vector<int> parents = JointParents(file_.joints);
        bones_.resize(file_.joints.size());
        // 0 stands for "no bone" in the skinning below; a joint whose bone cannot be made keeps
        // it.
        boneIds_.assign(file_.joints.size(), 0);
        for (const std::size_t i : ParentsFirst(parents)) {
            const Ms3dJoint& joint = file_.joints[i];
            float matrix[16];
            kit::Matrix4FromEulerRad(matrix, joint.rotation[0], joint.rotation[1], joint.rotation[2]);
            // The position fills elements 12 to 14, the translation row for row vectors. It is
            // copied in after the rotation has been written to the matrix.
            std::copy(joint.position, joint.position + 3, matrix + 12);
            tagMatrix local;
            std::copy(matrix, matrix + 16, local.m);
            CBstr name = kit::AnsiBstr(joint.name);
            ComPtr<IBone>& bone = bones_[i];
            // Parents come first, so the parent's entry is already settled. If its bone could not
            // be made the entry is null, and the child is hung from the skeleton itself with its
            // local matrix unchanged.
            IBone* parent = parents[i] >= 0 ? bones_[std::size_t(parents[i])].Get() : nullptr;
            const HRESULT made = parent ? parent->CreateBone(name.Get(), 0, &local, bone.put())
                                        : skeleton->CreateBone(name.Get(), 0, &local, bone.put());
            if (FAILED(made) || !bone)
                continue;
            kinovane::BestEffort(bone->get_ID(&boneIds_[i]));
            // Bones are created parents first, which may differ from the file's order, so the
            // joint's place in the file is kept as a property.
            SetLong(bone.Get(), L"JointIndex", LONG(i));
            Keys(bone.Get(), joint);
            // The heap hands the memory of a joint's key records to the
            // tracks of the joints after it: pages already written, where
            // fresh ones cost a fault each.
            if (spent_) {
                // Swapping with an empty vector gives the memory back, which clear() would not do.
                // When spent_ is the same object as file_, this empties `joint` too, so its keys
                // must not be read after this point.
                std::vector<Ms3dKey>().swap(spent_->joints[i].rotationKeys);
                std::vector<Ms3dKey>().swap(spent_->joints[i].translationKeys);
            }
        }
        // Stops at the shorter list, so a file without joint colours sets none.
        for (std::size_t i = 0; i < file_.joints.size() && i < file_.jointColours.size(); ++i)
            if (bones_[i])
                SetLong(bones_[i].Get(), L"JointColor", JointColour(file_.jointColours[i]));
    }

    void Keys(IBone* bone, const Ms3dJoint& joint)
    {
        // Without key lists the bone simply keeps its rest matrix and gets no keys.
        const ComPtr<IAnimKeyList> keys = kit::KeyListsOf(bone, animation_.Get());
        if (!keys)
            return;
        // The records lie four floats apart, the values after the time.
        static_assert(sizeof(Ms3dKey) == 4 * sizeof(float));
        if (const ComPtr<IKeyFrameList> rotation = kit::KeyFramesOf(keys.Get(), &IAnimKeyList::GetRotationList))
            Track(rotation.Get(), joint.rotationKeys, 16, [this](const Ms3dKey* run, std::size_t count, LONG* frames) {
                // Each key's three angles, read four floats apart in the records, become the
                // sixteen floats of a matrix in runValues_. The next run overwrites them, so they
                // must be handed over before it starts.
                FramesOf(run, count, frames);
                kit::Matrix4sFromEulerRad(runValues_.data(), run->value, 4, count);
                return runValues_.data();
            });
        // A translation key's values are handed over where they lie in the
        // records, the times between them skipped.
        if (const ComPtr<IKeyFrameList> translation = kit::KeyFramesOf(keys.Get(), &IAnimKeyList::GetTranslationList))
            Track(translation.Get(), joint.translationKeys, 4,
                  [this](const Ms3dKey* run, std::size_t count, LONG* frames) {
                      FramesOf(run, count, frames);
                      return run->value;
                  });
    }

    // A track's keys in runs small enough for the cache: their frames laid
    // out side by side, and their values `stride` floats apart where `make`
    // gives them, handed over a run at a time.
    template <class FramesAndValues>
    void Track(IKeyFrameList* list, const std::vector<Ms3dKey>& keys, int stride, FramesAndValues&& make)
    {
        constexpr std::size_t kRun = 1024;
        // Both buffers are members, so after the first track these calls allocate nothing. 1024
        // matrices of 16 floats take 64 KB.
        runFrames_.resize(kRun);
        runValues_.resize(kRun * 16);
        // 2500 keys go over as runs of 1024, 1024 and 452; an empty list makes no call at all.
        for (std::size_t start = 0; start < keys.size(); start += kRun) {
            const std::size_t count = std::min(kRun, keys.size() - start);
            const float* values = make(keys.data() + start, count, runFrames_.data());
            kit::CreateFrames(list, runFrames_.data(), values, count, LONG(stride));
        }
    }

    // FrameOf for a run of keys, two at a time with the same double sums.
    void FramesOf(const Ms3dKey* run, std::size_t count, LONG* frames) const
    {
        const __m128d fps = _mm_set1_pd(double(file_.fps)), half = _mm_set1_pd(0.5);
        const __m128d low = _mm_set1_pd(-2e9), high = _mm_set1_pd(2e9);
        std::size_t i = 0;
        for (; i + 2 <= count; i += 2) {
            const __m128d at = _mm_add_pd(_mm_mul_pd(fps, _mm_setr_pd(run[i].time, run[i + 1].time)), half);
            // A mask of 3 means both sums lie inside the limits, which fit a 32-bit integer.
            // Otherwise both keys take the scalar path, and the loop still moves on by two.
            if (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(at, low), _mm_cmplt_pd(at, high))) != 3) {
                frames[i] = FrameOf(run[i].time);
                frames[i + 1] = FrameOf(run[i + 1].time);
                continue;
            }
            // Truncated toward zero, then one less where that went up.
            const __m128i whole = _mm_cvttpd_epi32(at);
            // The comparison yields all ones, which is -1 as an integer, where truncation went up.
            // A sum of -0.7 truncates to 0, 0 is greater than -0.7, and adding -1 gives the floor,
            // -1.
            const __m128i up = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(whole), at));
            // The masks are 64 bits wide but the integers 32, so lanes 0 and 2 are moved next to
            // each other to line up with the two results.
            const __m128i rounded = _mm_add_epi32(whole, _mm_shuffle_epi32(up, _MM_SHUFFLE(3, 3, 2, 0)));
            // Writes eight bytes, two LONGs, so frames i and i + 1 must both exist; the loop
            // condition sees to that.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(frames + i), rounded);
        }
        // An odd count leaves one last key without a partner.
        if (i < count)
            frames[i] = FrameOf(run[i].time);
    }

    // The frame nearest a key's time, halves rounded up; floor() without
    // its library call where the sum is well inside a LONG.
    LONG FrameOf(float time) const
    {
        // At 4 fps a time of 0.125 gives 0.5 + 0.5 = 1, frame 1, and 1.3 gives 5.7, frame 5.
        // FramesOf must keep to the same sum in double, or a key's frame would depend on its place
        // in the run.
        const double at = double(file_.fps) * time + 0.5;
        if (!(at > -2e9 && at < 2e9))
            return LONG(std::floor(at));
        const LONG whole = LONG(at);
        // The cast goes toward zero, so only a negative sum with a fraction needs the step down:
        // -0.3 becomes 0, then -1.
        return double(whole) > at ? whole - 1 : whole;
    }

    void Comments()
    {
        // Works on each of the three object lists. A comment whose index is negative, past the end
        // or at an object that was not made is dropped.
        auto attach = [](const std::vector<Ms3dComment>& comments, const auto& objects) {
            for (const Ms3dComment& comment : comments)
                if (comment.index >= 0 && std::size_t(comment.index) < objects.size() && objects[comment.index])
                    SetText(objects[comment.index].Get(), L"Comment", comment.text);
        };
        attach(file_.groupComments, groups_);
        attach(file_.materialComments, materials_);
        attach(file_.jointComments, bones_);
        if (file_.hasModelComment && model_)
            SetText(model_.Get(), L"Comment", file_.modelComment);
    }

    BYTE BoneOf(int joint) const
    {
        // A joint of -1, one past the list and one without a bone all give 0, which Weights reads
        // as no bone.
        return joint >= 0 && std::size_t(joint) < boneIds_.size() ? boneIds_[std::size_t(joint)] : BYTE(0);
    }

    void Mesh()
    {
        if (!mesh_)
            return;
        const LONG vertexCount = LONG(file_.vertices.size()), faceCount = LONG(file_.triangles.size());
        // Thrown rather than returned, so that Build reports a mesh that cannot be enlarged as out
        // of memory.
        if (FAILED(mesh_->ReallocData(vertexCount, faceCount, 0)))
            throw std::bad_alloc();
        CMeshLock lock(mesh_.Get());
        if (!lock.Locked())
            return;
        // Must run before the first call of Face, which reads faceIds_.
        FaceIds();
        tagVornVertex* vertices = lock.vertices;
        tagVornTriangle* faces = lock.faces;
        for (LONG i = 0; i < vertexCount && vertices; ++i) {
            const Ms3dVertex& record = file_.vertices[std::size_t(i)];
            tagVornVertex& vertex = vertices[i];
            vertex = tagVornVertex{};
            vertex.x = record.position[0], vertex.y = record.position[1], vertex.z = record.position[2];
            Weights(vertex, std::size_t(i));
        }
        // Runs after the vertex loop because Face computes each normal from the positions stored
        // there.
        for (LONG i = 0; i < faceCount && faces && vertices; ++i)
            Face(faces[i], file_.triangles[std::size_t(i)], vertices);
        // Unlocked by hand so that the lock is gone before the counts are set and the normals are
        // made.
        lock.Unlock();
        mesh_->SetVertexCount(vertexCount);
        mesh_->SetFaceCount(faceCount);
        mesh_->CreateNormalInfo();
    }

    void Weights(tagVornVertex& vertex, std::size_t i)
    {
        const Ms3dVertex& record = file_.vertices[i];
        const BYTE own = BoneOf(record.joint);
        // Without an extras record the vertex follows its own joint wholly, or no bone at all.
        if (i >= file_.vertexExtras.size()) {
            vertex.matrixIndex[0] = own;
            vertex.blend0 = own ? 1.0f : 0.0f;
            return;
        }
        const Ms3dVertexExtra& extra = file_.vertexExtras[i];
        // Weight bytes count only when at least one extra joint leads to a bone. Otherwise the
        // first weight may hold anything, and the own bone gets the full 1.0.
        bool anyExtra = false;
        for (std::int8_t joint : extra.joints)
            anyExtra = anyExtra || BoneOf(joint) != 0;
        vertex.matrixIndex[0] = own;
        // Weights are percentages: bytes 70 and 30 with one valid extra joint give 0.7 here and
        // 0.3 in blend1.
        vertex.blend0 = !own ? 0.0f : anyExtra ? extra.weights[0] / 100.0f : 1.0f;
        float* blends[2] = {&vertex.blend1, &vertex.blend2};
        // weights[0] belongs to the vertex's own joint, so slot n pairs joints[n - 1] with
        // weights[n]. Only the first three slots have a blend set; the fourth stores its bone
        // index alone.
        for (int slot = 1; slot < 4; ++slot) {
            const BYTE bone = BoneOf(extra.joints[slot - 1]);
            vertex.matrixIndex[slot] = bone;
            if (slot < 3)
                *blends[slot - 1] = bone ? extra.weights[slot] / 100.0f : 0.0f;
        }
    }

    void Face(tagVornTriangle& face, const Ms3dTriangle& record, const tagVornVertex* vertices)
    {
        face = tagVornTriangle{};
        // The file turns its corners the other way round.
        static constexpr int kCorner[3] = {0, 2, 1};
        for (int c = 0; c < 3; ++c) {
            const int from = kCorner[c];
            // Index, normal and texture coordinates must come from the same file corner, or the
            // shading and mapping would slide to other corners.
            face.index[c] = record.index[from];
            face.normals[c] = {record.normals[from][0], record.normals[from][1], record.normals[from][2]};
            face.uv[c] = {record.s[from], record.t[from]};
        }
        // With corners 1 and 2 exchanged, a and b are the edges to the file's second and third
        // corners, so a x b follows the file's own winding. The indices are used unchecked and
        // must lie within the vertices.
        const tagVornVertex &p0 = vertices[face.index[0]], &p1 = vertices[face.index[1]], &p2 = vertices[face.index[2]];
        const float a[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z}, b[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has no direction; it gets +Z rather than a division by zero.
        face.faceNormal =
            length > 0.0f ? tagVertex3d{n[0] / length, n[1] / length, n[2] / length} : tagVertex3d{0.0f, 0.0f, 1.0f};
        face.smoothID = smoothing_[record.smoothing];
        // A triangle whose group number lies past the file's groups gets neither group nor
        // material.
        const auto& [groupId, materialId] = record.group < faceIds_.size() ? faceIds_[record.group] : kNoIds;
        face.groupID = groupId;
        face.matID = materialId;
    }

    // The group and material IDs of each file group's faces, asked of the
    // objects once rather than for every face.
    void FaceIds()
    {
        faceIds_.assign(file_.groups.size(), kNoIds);
        for (std::size_t i = 0; i < file_.groups.size() && i < groups_.size(); ++i) {
            faceIds_[i].first = IdOf(groups_[i].Get());
            // A negative material number means none, and the second ID keeps its -1.
            const int material = file_.groups[i].material;
            if (material >= 0 && std::size_t(material) < materials_.size())
                faceIds_[i].second = IdOf(materials_[std::size_t(material)].Get());
        }
    }

    void ModelExtras()
    {
        // Without this block the target's own values are left untouched.
        if (!file_.hasModelExtras)
            return;
        SetFloat(target_, L"JointSize", file_.jointSize);
        SetLong(target_, L"TransparencyMode", file_.transparencyMode);
        SetFloat(target_, L"AlphaRef", file_.alphaRef);
    }

    const Ms3dFile& file_;
    // Null when the caller keeps its records whole, as BuildCharacter does.
    Ms3dFile* spent_;
    ICharacter* target_;
    std::string folder_, baseName_;
    ComPtr<IModel> model_;
    ComPtr<IMesh> mesh_;
    ComPtr<IAnimation> animation_;
    // Indexed by the file's smoothing number; 0 where no group was made.
    ULONG smoothing_[256] = {};
    std::vector<ComPtr<IGroup>> groups_;
    std::vector<ComPtr<IMaterial>> materials_;
    // All bits set marks a face with no group or no material.
    static constexpr std::pair<ULONG, ULONG> kNoIds{ULONG(-1), ULONG(-1)};
    std::vector<std::pair<ULONG, ULONG>> faceIds_;
    std::vector<ComPtr<IBone>> bones_;
    std::vector<BYTE> boneIds_;
    std::vector<LONG> runFrames_;
    std::vector<float> runValues_;
};

} // namespace

std::string ResolveTexturePath(const std::string& folder, const std::string& name)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '/', '\\');
    // A colon anywhere, not just after a drive letter, makes the name stand alone.
    if (path.find(':') != std::string::npos)
        return path;
    std::string base = folder;
    std::replace(base.begin(), base.end(), '/', '\\');
    std::size_t at = 0;
    for (;;) {
        // From "C:\models\hero\" the name "..\..\skin.bmp" steps to "C:\models\", then "C:\", and
        // gives "C:\skin.bmp". `at` only moves past text that matched, so it never passes the end
        // of the path.
        if (path.compare(at, 3, "..\\") == 0) {
            // The folder ends in a backslash: drop it and the last name.
            if (!base.empty())
                base.pop_back();
            // Stepping up from "C:\" finds no slash left and empties the base; further steps leave
            // it empty, and the name that remains is relative.
            const std::size_t slash = base.find_last_of('\\');
            base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
            at += 3;
        } else if (path.compare(at, 2, ".\\") == 0) {
            at += 2;
        } else {
            break;
        }
    }
    return base + path.substr(at);
}

namespace {

int Build(const Ms3dFile& file, const std::string& path, ICharacter* target, Ms3dFile* spent)
{
    if (!target)
        return 1;
    try {
        // The builder lives inside the try block, so its references to the target's objects are
        // released before either result is returned.
        Builder builder(file, path, target, spent);
        builder.Run();
        return 0;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

} // namespace

int BuildCharacter(const Ms3dFile& file, const std::string& path, ICharacter* target)
{
    return Build(file, path, target, nullptr);
}

// Build gets the same records twice: as the ones to read and as the ones whose keys it may free.
int CMs3dImport::Import(const char* path, ICharacter* target, ICharacter*, HWND)
{
    // The file's bytes are read into memory the mesh's faces take next.
    kit::KeepReadMemoryFor(path);
    // The records are the import's own: their keys go as the tracks take them.
    return kit::ImportFile<Ms3dFile>(path, ReadMs3dFile,
                                     [&](Ms3dFile& file) { return Build(file, path, target, &file); });
}

} // namespace kinovane::ms3d
