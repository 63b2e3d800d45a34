// FBX import: the file read whole into the layer's scene, then the scene
// into the new character: a bone per skeleton and mesh node, each mesh
// appended to the default mesh as triangles with its own face group, the
// scene's materials and textures, at most four weights per vertex, and an
// animation per take whose curves are sampled into keys. A file the layer
// refuses, or one with more vertices than a mesh takes, changes nothing.
#include "FbxFormats.h"
#include "FormatHandlers.h"
#include "KeyFrameListInterface.h"
#include "KitMath.h"
#include "ObjectWalk.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "math/KeyTransform.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace kinovane::fbx {

namespace {

constexpr std::size_t kMaxVertices = 65536;
constexpr std::size_t kNameField = 63;
constexpr double kDegrees = 0.017453292519944444;

using Matrix = std::array<float, 16>;

Matrix Identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix Times(const Matrix& a, const Matrix& b)
{
    Matrix out = a;
    kit::Matrix4Multiply(out.data(), b.data());
    return out;
}

Matrix Inverse(const Matrix& m)
{
    FbxMatrix d;
    std::copy(m.begin(), m.end(), d.begin());
    const FbxMatrix inverse = FbxInverse(d);
    Matrix out;
    std::transform(inverse.begin(), inverse.end(), out.begin(), [](double v) { return float(v); });
    return out;
}

// Scaling x rotation (in the node's order) x translation.
Matrix Compose(const FbxVector3& s, int order, const FbxVector3& r, const FbxVector3& t)
{
    Matrix m = Identity();
    m[0] = float(s[0]), m[5] = float(s[1]), m[10] = float(s[2]);
    Matrix rotation;
    Matrix4FromEulerOrdered(rotation.data(), order, float(r[0]), float(r[1]), float(r[2]));
    m = Times(m, rotation);
    m[12] += float(t[0]), m[13] += float(t[1]), m[14] += float(t[2]);
    return m;
}

CVec3 Row(const Matrix& m, int row)
{
    return CVec3(m[std::size_t(row * 4)], m[std::size_t(row * 4 + 1)], m[std::size_t(row * 4 + 2)]);
}

bool IsRightHanded(const Matrix& m)
{
    auto unit = [](CVec3 v) {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return length > 0.0f ? CVec3(v.x / length, v.y / length, v.z / length) : v;
    };
    CVec3 cross;
    unit(Row(m, 0)).Cross(unit(Row(m, 1)), cross);
    const CVec3 z = unit(Row(m, 2));
    return cross.x * z.x + cross.y * z.y + cross.z * z.z > 0.0f;
}

std::uint32_t PackColour(const FbxColour& c)
{
    auto byte = [](double v) {
        const double scaled = std::floor(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
        return std::uint32_t(scaled);
    };
    return byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16 | 255u << 24;
}

CBstr Name(const std::string& name)
{
    return kit::AnsiBstr(name.substr(0, std::min(name.size(), kNameField)));
}

struct TakeRecord {
    double duration = 0.0;
    int frames = 1;
    std::string name;
    double fps = 20.0;
    ComPtr<IAnimation> animation;
    // The frame count the animation last took, and with it every key list's
    // tracks: a key beyond it is refused.
    int acceptedFrames = 0;
};

// A bone the import made: its node, matrices, the bone itself and the ID of
// the bone it was made under (0 for none), kept so that the passes after
// the walk need not look the bone and its parent up again.
struct BoneRecord {
    std::size_t node = 0;
    Matrix global = Identity(), local = Identity();
    bool made = false;
    ComPtr<IBone> bone;
    BYTE parent = 0;
};

// Up to four (bone, weight) pairs of a vertex, heaviest first.
struct Weights {
    BYTE bones[4] = {};
    float weights[4] = {};
};

class Importer {
public:
    explicit Importer(ICharacter* target) : target_(target) {}

    // The target's model, skeleton and default mesh; false when one is missing.
    bool HoldParts()
    {
        target_->GetModel(model_.put());
        target_->GetSkeleton(skeleton_.put());
        if (model_)
            model_->GetDefaultMesh(mesh_.put());
        return model_ && skeleton_ && mesh_;
    }

    // The scene into the target, whose parts HoldParts has found.
    int Run(const FbxScene& scene)
    {
        scene_ = &scene;
        Textures();
        Materials();
        Animations();
        ComPtr<ISmoothingGroup> smoothing;
        if (SUCCEEDED(model_->CreateSmoothingGroup(nullptr, 89.0f, smoothing.put())) && smoothing)
            smoothID_ = kit::IdOf(smoothing.Get());
        {
            // What the mesh holds already stays in front of the new parts.
            CMeshLock lock(mesh_.Get());
            if (lock.Locked() && lock.vertices && lock.faces) {
                vertices_.assign(lock.vertices, lock.vertices + std::max<LONG>(lock.vertexCount, 0));
                faces_.assign(lock.faces, lock.faces + std::max<LONG>(lock.faceCount, 0));
            }
        }
        Reserve();
        weights_.resize(vertices_.size());
        Walk(0, Identity(), nullptr, 0);
        Skin();
        // One change of the mesh for all of the file's meshes: added one by
        // one, a large mesh would grow its arrays step by step.
        if (FAILED(mesh_->SetData(vertices_.data(), LONG(vertices_.size()), faces_.data(), LONG(faces_.size()), 0)))
            throw std::bad_alloc();
        mesh_->CreateVertexNormals(model_.Get());
        return 0;
    }

private:
    // Room for every mesh node's points and triangles (a polygon of n
    // corners gives n - 2) before the walk: grown one record at a time, the
    // arrays of a large file would be copied over and over, each time into
    // fresh memory the system has to hand out page by page.
    void Reserve()
    {
        std::size_t points = vertices_.size(), triangles = faces_.size();
        for (const FbxNode& node : scene_->nodes) {
            if (node.attribute != FbxAttribute::Mesh || node.mesh >= scene_->meshes.size())
                continue;
            const FbxMesh& mesh = scene_->meshes[node.mesh];
            points += mesh.controlPoints.size();
            for (const FbxPolygon& polygon : mesh.polygons)
                triangles += polygon.count < 3 ? 0 : polygon.count - 2;
        }
        vertices_.reserve(points);
        faces_.reserve(triangles);
    }

    void Textures()
    {
        for (const FbxTexture& texture : scene_->textures) {
            ComPtr<ITexture> made;
            CBstr path = kit::AnsiBstr(texture.fileName);
            model_->CreateTexture(Name(texture.name).Get(), path.Get(), 0, made.put());
            textures_.push_back(std::move(made));
        }
    }

    void Materials()
    {
        for (const FbxMaterial& material : scene_->materials) {
            ComPtr<IMaterial> made;
            if (FAILED(model_->CreateMaterial(Name(material.name).Get(), made.put())) || !made) {
                materialIds_.push_back(ULONG(-1));
                continue;
            }
            BestEffort(made->put_Ambient(OLE_COLOR(PackColour(material.ambient))));
            BestEffort(made->put_diffuse(OLE_COLOR(PackColour(material.diffuse))));
            BestEffort(made->put_specular(OLE_COLOR(PackColour(material.specular))));
            BestEffort(made->put_Emissive(OLE_COLOR(PackColour(material.emissive))));
            BestEffort(made->put_Transparency(float(1.0 - material.opacity)));
            BestEffort(made->put_Shininess(float(material.shininess)));
            if (const ComPtr<IUserObject> user = kit::Ask<IUserObject>(made.Get())) {
                VARIANT twoSided;
                VariantInit(&twoSided);
                V_VT(&twoSided) = VT_I2;
                V_I2(&twoSided) = -1;
                user->SetValueByName(L"TwoSided", &twoSided);
            }
            // The texture joined to the diffuse colour is the colour map.
            if (material.colourMap >= 0 && std::size_t(material.colourMap) < textures_.size() &&
                textures_[std::size_t(material.colourMap)]) {
                ComPtr<ITextureLayer> layer;
                made->CreateTextureLayer(0, textures_[std::size_t(material.colourMap)].Get(), layer.put());
            }
            materialIds_.push_back(kit::IdOf(made.Get()));
        }
    }

    double SceneRate() const
    {
        if (scene_->timeMode == kFbxCustomTimeMode && scene_->customFrameRate > 0.0)
            return scene_->customFrameRate;
        const double rate = FbxTimeModeRate(scene_->timeMode);
        return rate > 0.0 ? rate : 30.0;
    }

    void Animations()
    {
        for (const FbxTake& take : scene_->takes) {
            TakeRecord record;
            record.name = take.name;
            if (FAILED(target_->CreateAnimation(Name(take.name).Get(), record.animation.put())) || !record.animation)
                continue;
            // The frame count is set once, below, before any bone has a
            // list: each change of it reaches every list and the mesh's.
            // A take's own span counts as much as its curves: a take
            // whose bones do not move keeps its length.
            if (take.stop > 0.0 && take.stop < 1e6) {
                record.duration = take.stop;
                record.fps = SceneRate();
            }
            takes_.push_back(std::move(record));
        }
        // Each take lasts to the last key of any of its curves.
        for (const FbxNode& node : scene_->nodes) {
            if (node.attribute == FbxAttribute::None)
                continue;
            for (const FbxTakeNode& curves : node.takes)
                if (TakeRecord* record = TakeNamed(curves.name))
                    for (const FbxCurve& curve : curves.curves)
                        if (!curve.Empty()) {
                            record->duration = std::max(record->duration, curve.times.back());
                            record->frames =
                                std::max(record->frames, int(std::min<std::size_t>(curve.times.size(), 1u << 24)));
                            record->fps = SceneRate();
                        }
        }
        for (TakeRecord& record : takes_) {
            const double product = std::floor(record.fps * record.duration + 0.5);
            record.frames = std::max(record.frames, int(std::min(product, double(1 << 24))));
            BestEffort(record.animation->put_FPS(float(record.fps)));
            SetFrames(record);
        }
    }

    static void SetFrames(TakeRecord& record)
    {
        if (SUCCEEDED(record.animation->put_NumFrames(record.frames)))
            record.acceptedFrames = record.frames;
    }

    TakeRecord* TakeNamed(const std::string& name)
    {
        for (TakeRecord& record : takes_)
            if (_stricmp(record.name.c_str(), name.c_str()) == 0)
                return &record;
        return nullptr;
    }

    void Walk(std::size_t index, const Matrix& parentGlobal, IBone* parentBone, BYTE parentId)
    {
        const FbxNode& node = scene_->nodes[index];
        const Matrix local = Compose(node.scaling, node.rotationOrder, node.rotation, node.translation);
        const Matrix global = index == 0 ? Identity() : Times(local, parentGlobal);
        ComPtr<IBone> bone;
        if (index != 0 && node.attribute != FbxAttribute::None) {
            // Made under the nearest ancestor that became a bone, relative
            // to it; a matrix that does not come out finite (a degenerate
            // ancestor) leaves the node's own.
            const Matrix underParent = Times(global, Inverse(bones_[parentId].global));
            tagMatrix matrix;
            std::copy(underParent.begin(), underParent.end(), matrix.m);
            if (!std::all_of(underParent.begin(), underParent.end(), [](float v) { return std::isfinite(v); }))
                std::copy(local.begin(), local.end(), matrix.m);
            CBstr name = Name(node.name);
            const HRESULT made = parentBone ? parentBone->CreateBone(name.Get(), 0, &matrix, bone.put())
                                            : skeleton_->CreateBone(name.Get(), 0, &matrix, bone.put());
            if (FAILED(made))
                bone = nullptr;
        }
        BYTE id = 0;
        if (bone) {
            BestEffort(bone->get_ID(&id));
            bones_[id] = {index, global, local, true, bone, parentId};
            // The rest pose every take's keys are made relative to.
            const Matrix rest = node.takes.empty() ? Identity() : Inverse(local);
            for (TakeRecord& record : takes_)
                TakeKeys(bone.Get(), node, record, rest);
        }
        if (node.attribute == FbxAttribute::Mesh && node.mesh < scene_->meshes.size()) {
            const Matrix vertex = Times(
                Compose(node.geometricScaling, node.rotationOrder, node.geometricRotation, node.geometricTranslation),
                global);
            Mesh(node, scene_->meshes[node.mesh], vertex, id);
        }
        IBone* under = bone ? bone.Get() : parentBone;
        const BYTE underId = bone ? id : parentId;
        for (std::size_t child : node.children)
            Walk(child, global, under, underId);
    }

    // The keys of a new bone in one take: its take nodes' curves sampled
    // into its lists, then made relative to its rest pose. The bone's lists
    // are looked up once for both, and the frames keyed are known from the
    // sampling rather than read back from the lists. The keys of a bone
    // with one take node mostly go to its lists once, made relative before
    // they are written (KeysInOnePass); the others are written, read back
    // as transforms and written again.
    void TakeKeys(IBone* bone, const FbxNode& node, TakeRecord& record, const Matrix& rest)
    {
        int matching = 0;
        const FbxTakeNode* only = nullptr;
        for (const FbxTakeNode& curves : node.takes)
            if (TakeNamed(curves.name) == &record) {
                ++matching;
                only = &curves;
            }
        if (!matching)
            return;
        const ComPtr<IAnimKeyList> keys = kit::KeyListsOf(bone, record.animation.Get());
        if (!keys)
            return;
        IKeyFrameList* lists[3] = {};
        ComPtr<IKeyFrameList> held[3];
        const kit::KeyListGetter getters[] = {&IAnimKeyList::GetRotationList, &IAnimKeyList::GetTranslationList,
                                              &IAnimKeyList::GetScalingList};
        for (int list = 0; list < 3; ++list) {
            held[list] = kit::KeyFramesOf(keys.Get(), getters[list]);
            lists[list] = held[list].Get();
        }
        keyed_.clear();
        if (matching == 1) {
            Keys(lists, node.rotationOrder, *only, record, false);
            if (KeysInOnePass(lists, record, rest))
                return;
            WriteSampled(lists);
        } else {
            for (const FbxTakeNode& curves : node.takes)
                if (TakeNamed(curves.name) == &record)
                    Keys(lists, node.rotationOrder, curves, record, true);
        }
        KeysFromRestPose(keys.Get(), lists, record, rest);
    }

    // Samples a take node's curves for the bone's key lists (rotation,
    // translation, scaling) into sampledFrames_ and sampledValues_, written
    // to the lists at once when `write` is set: every frame on which any
    // axis of a list has a key gets a key of all three axes, the others
    // interpolated between their own keys. Notes each key in keyed_.
    void Keys(IKeyFrameList* const (&lists)[3], int order, const FbxTakeNode& curves, TakeRecord& record, bool write)
    {
        const FbxChannel firsts[] = {kRotationX, kTranslationX, kScalingX};
        const LONG frames = LONG(record.frames);
        for (int list = 0; list < 3; ++list) {
            IKeyFrameList* const target = lists[list];
            sampledFrames_[list].clear();
            sampledValues_[list].clear();
            if (!target)
                continue;
            // Per axis: (frame, value) by frame, the last key on a frame
            // winning; sorted arrays rather than a tree node per key.
            FrameValues(&axes)[3] = axes_;
            std::vector<LONG>& rows = rows_;
            rows.clear();
            for (int a = 0; a < 3; ++a) {
                const FbxCurve& curve = curves.curves[firsts[list] + a];
                axes[a].clear();
                if (curve.Empty()) {
                    axes[a].emplace_back(0, float(curve.defaultValue));
                } else {
                    axes[a].reserve(curve.times.size());
                    for (std::size_t k = 0; k < curve.times.size(); ++k)
                        axes[a].emplace_back(FrameOf(curve.times[k], frames, record.duration), curve.values[k]);
                    LastOnEachFrame(axes[a]);
                }
            }
            // Each axis's frames ascend once made unique; the axes of a
            // list mostly share them.
            const auto sameFrames = [](const FrameValues& a, const FrameValues& b) {
                return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                                  [](const auto& x, const auto& y) { return x.first == y.first; });
            };
            if (sameFrames(axes[0], axes[1]) && sameFrames(axes[0], axes[2])) {
                for (const auto& [frame, value] : axes[0])
                    rows.push_back(frame);
            } else {
                for (const FrameValues& axis : axes)
                    for (const auto& [frame, value] : axis)
                        rows.push_back(frame);
                std::sort(rows.begin(), rows.end());
                rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            }
            if (!rows.empty() && rows.back() + 1 > record.frames) {
                // A key past the end lengthens the animation, before the
                // list's keys are written in one run.
                record.frames = rows.back() + 1;
                SetFrames(record);
            }
            // The list's keys side by side, handed over in one call.
            const std::size_t numValues = list == 0 ? 16 : 3;
            std::vector<LONG>& keyFrames = sampledFrames_[list];
            std::vector<float>& keyValues = sampledValues_[list];
            keyFrames.resize(rows.size());
            keyValues.resize(rows.size() * numValues);
            std::size_t next[3] = {};
            for (std::size_t k = 0; k < rows.size(); ++k) {
                float v[3];
                for (int a = 0; a < 3; ++a)
                    v[a] = ValueAt(axes[a], rows[k], next[a]);
                float* const values = keyValues.data() + k * numValues;
                if (list == 0)
                    Matrix4FromEulerOrdered(values, order, v[0], v[1], v[2]);
                else
                    std::copy(v, v + 3, values);
                keyFrames[k] = rows[k] + 1;
                keyed_.emplace_back(rows[k] + 1, 1u << list);
            }
            if (write)
                kit::CreateFrames(target, keyFrames.data(), keyValues.data(), rows.size(), LONG(numValues));
        }
    }

    void WriteSampled(IKeyFrameList* const (&lists)[3])
    {
        for (int list = 0; list < 3; ++list)
            if (lists[list])
                kit::CreateFrames(lists[list], sampledFrames_[list].data(), sampledValues_[list].data(),
                                  sampledFrames_[list].size(), list == 0 ? 16 : 3);
    }

    // The sampled keys made relative to the rest pose before anything is
    // written, when that gives what a write and a read back of the lists
    // would: this library's lists, every frame within their tracks, every
    // value finite (a list refuses other keys), and no rotation to be
    // slerped between two keys. False, with nothing written, otherwise.
    bool KeysInOnePass(IKeyFrameList* const (&lists)[3], const TakeRecord& record, const Matrix& rest)
    {
        for (int list = 0; list < 3; ++list) {
            const std::vector<LONG>& frames = sampledFrames_[list];
            if (!lists[list] || !kit::Ask<IKeyFrameListRuns>(lists[list]) ||
                (!frames.empty() && frames.back() > record.acceptedFrames) || !AllFinite(sampledValues_[list]))
                return false;
        }
        for (std::vector<float>& values : relativeValues_)
            values.clear();
        // The lists' frames ascend: their union is walked in order, each
        // frame with the lists keyed on it.
        std::size_t next[3] = {}, walked[3] = {};
        constexpr LONG kNone = std::numeric_limits<LONG>::max();
        for (;;) {
            LONG frame = kNone;
            for (int list = 0; list < 3; ++list)
                if (walked[list] < sampledFrames_[list].size())
                    frame = std::min(frame, sampledFrames_[list][walked[list]]);
            if (frame == kNone)
                break;
            unsigned written = 0;
            for (int list = 0; list < 3; ++list)
                if (walked[list] < sampledFrames_[list].size() && sampledFrames_[list][walked[list]] == frame) {
                    written |= 1u << list;
                    ++walked[list];
                }
            const float* values[3];
            float between[3][3];
            for (int list = 0; list < 3; ++list) {
                values[list] = SampledValueAt(list, frame, next[list], between[list]);
                if (!values[list])
                    return false;
            }
            const CMat4 key = ComposeKeyTransform(values[0], values[2], values[1]);
            Matrix m;
            std::copy(key.m, key.m + 16, m.begin());
            m = Times(m, rest);
            for (unsigned list = 0; list < 3; ++list)
                if (written & (1u << list))
                    RelativeValues(list, m, relativeValues_[list]);
        }
        for (int list = 0; list < 3; ++list)
            if (relativeValues_[list].size() != sampledValues_[list].size() || !AllFinite(relativeValues_[list]))
                return false;
        for (int list = 0; list < 3; ++list)
            if (!sampledFrames_[list].empty())
                kit::CreateFrames(lists[list], sampledFrames_[list].data(), relativeValues_[list].data(),
                                  sampledFrames_[list].size(), list == 0 ? 16 : 3);
        return true;
    }

    // What a list given its sampled keys (rotation, translation, scaling)
    // holds at a frame, as this library's key lists read it back: the key
    // on the frame, the nearest key before the first or after the last,
    // the default without keys, and between two keys a translation or
    // scaling interpolated linearly into `between`. Null for a rotation
    // between two keys. `cursor` is the first key not before the frame
    // asked last: frames are asked in ascending order.
    const float* SampledValueAt(int list, LONG frame, std::size_t& cursor, float (&between)[3]) const
    {
        static constexpr float kRotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        static constexpr float kTranslation[3] = {0, 0, 0}, kScaling[3] = {1, 1, 1};
        const std::vector<LONG>& frames = sampledFrames_[list];
        if (frames.empty())
            return list == 0 ? kRotation : list == 1 ? kTranslation : kScaling;
        const std::size_t numValues = list == 0 ? 16 : 3;
        const float* const values = sampledValues_[list].data();
        while (cursor < frames.size() && frames[cursor] < frame)
            ++cursor;
        const auto next = frames.begin() + std::ptrdiff_t(cursor);
        if (next == frames.end())
            return values + (frames.size() - 1) * numValues;
        const std::size_t at = std::size_t(next - frames.begin());
        if (*next == frame || at == 0)
            return values + at * numValues;
        if (list == 0)
            return nullptr;
        const float* const a = values + (at - 1) * numValues;
        const float* const b = values + at * numValues;
        const float t = float(frame - next[-1]) / float(*next - next[-1]);
        for (int i = 0; i < 3; ++i)
            between[i] = a[i] + t * (b[i] - a[i]);
        return between;
    }

    static LONG FrameOf(double seconds, LONG frames, double duration)
    {
        // A take of no length puts every key on its first frame.
        if (!(duration > 0.0))
            return 0;
        const double frame = std::floor(seconds * double(frames - 1) / duration + 0.5);
        return LONG(std::clamp(frame, 0.0, double(1 << 24)));
    }

    using FrameValues = std::vector<std::pair<LONG, float>>;

    // Sorts by frame and keeps the last of the keys that share a frame.
    static void LastOnEachFrame(FrameValues& keys)
    {
        FbxKeepLastOfEachKey(keys, [](const std::pair<LONG, float>& key) { return key.first; });
    }

    // The axis's value at a frame: its key there, the nearest key outside
    // its keys, else interpolated between the keys around. `cursor` is the
    // first key not before the frame asked last: frames are asked in
    // ascending order.
    static float ValueAt(const FrameValues& keys, LONG frame, std::size_t& cursor)
    {
        while (cursor < keys.size() && keys[cursor].first < frame)
            ++cursor;
        const auto next = keys.begin() + std::ptrdiff_t(cursor);
        if (next != keys.end() && next->first == frame)
            return next->second;
        if (next == keys.begin())
            return next->second;
        const auto previous = std::prev(next);
        if (next == keys.end())
            return previous->second;
        const float t = float(frame - previous->first) / float(next->first - previous->first);
        return previous->second + t * (next->second - previous->second);
    }

    void Mesh(const FbxNode& node, const FbxMesh& mesh, const Matrix& vertexMatrix, BYTE ownBone)
    {
        const LONG base = LONG(vertices_.size());
        ComPtr<IGroup> group;
        model_->CreateGroup(Name(node.name).Get(), group.put());
        const ULONG groupID = kit::IdOf(group.Get());
        for (const auto& point : mesh.controlPoints) {
            tagVornVertex vertex{};
            tagVertex3d p{float(point[0]), float(point[1]), float(point[2])}, q;
            tagMatrix m;
            std::copy(vertexMatrix.begin(), vertexMatrix.end(), m.m);
            TransformVec3(m, p, q);
            vertex.x = q.x, vertex.y = q.y, vertex.z = q.z;
            vertices_.push_back(vertex);
        }
        const LONG end = LONG(vertices_.size());
        weights_.resize(vertices_.size());
        if (mesh.links.empty()) {
            // A mesh without a skin moves with its own node.
            for (LONG v = base; v < end && ownBone; ++v)
                Insert(weights_[std::size_t(v)], ownBone, 1.0f);
        } else {
            for (const FbxLink& link : mesh.links)
                links_.push_back({base, &link});
        }
        const bool rightHanded = IsRightHanded(vertexMatrix);
        for (const FbxPolygon& polygon : mesh.polygons) {
            if (polygon.count < 3)
                continue;
            ULONG matID = ULONG(-1);
            if (polygon.material >= 0 && std::size_t(polygon.material) < mesh.layer0.materials.size()) {
                const std::size_t material = mesh.layer0.materials[std::size_t(polygon.material)];
                if (material < materialIds_.size())
                    matID = materialIds_[material];
            }
            // Under a right-handed node the triangles turn against the
            // polygon: (p0, pk, pk-1) for a fan.
            auto face = [&](const std::array<std::uint32_t, 3>& t) {
                const std::uint32_t corners[3] = {polygon.first + t[0], polygon.first + (rightHanded ? t[2] : t[1]),
                                                  polygon.first + (rightHanded ? t[1] : t[2])};
                Face(mesh, corners, base, matID, groupID);
            };
            // A triangle is its own fan (0, 1, 2), whatever its shape: no
            // list is made for it.
            if (polygon.count == 3)
                face({0, 1, 2});
            else
                for (const auto& t : FbxTriangulate(mesh, polygon))
                    face(t);
        }
    }

    void Face(const FbxMesh& mesh, const std::uint32_t (&corners)[3], LONG base, ULONG matID, ULONG groupID)
    {

        tagVornTriangle face{};
        face.matID = matID;
        face.groupID = groupID;
        face.smoothID = smoothID_;
        CVec3 p[3];
        for (int c = 0; c < 3; ++c) {
            face.index[c] = USHORT(base + mesh.corners[corners[c]]);
            if (mesh.layer0.hasUVs && corners[c] < mesh.cornerUVs.size()) {
                const auto& uv = mesh.layer0.uvs[std::size_t(mesh.cornerUVs[corners[c]])];
                face.uv[c] = {float(uv[0]), -float(uv[1])};
            }
        }
        for (int c = 0; c < 3; ++c) {
            const auto& point = mesh.controlPoints[std::size_t(mesh.corners[corners[c]])];
            p[c] = CVec3(float(point[0]), float(point[1]), float(point[2]));
        }
        const CVec3 a(p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z);
        const CVec3 b(p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z);
        CVec3 n;
        a.Cross(b, n);
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        face.faceNormal =
            length > 0.0f ? tagVertex3d{n.x / length, n.y / length, n.z / length} : tagVertex3d{0.0f, 0.0f, 1.0f};
        faces_.push_back(face);
    }

    static void Insert(Weights& w, BYTE bone, float weight)
    {
        for (int k = 0; k < 4; ++k) {
            if (w.bones[k] != 0 && w.weights[k] >= weight)
                continue;
            for (int move = 3; move > k; --move) {
                w.bones[move] = w.bones[move - 1];
                w.weights[move] = w.weights[move - 1];
            }
            w.bones[k] = bone;
            w.weights[k] = weight;
            return;
        }
    }

    // keyed_ by frame, one entry a frame with the bits of its lists, the
    // frames outside the take's left out.
    void MergeKeyed(const TakeRecord& record)
    {
        std::vector<std::pair<LONG, unsigned>>& keyed = keyed_;
        std::sort(keyed.begin(), keyed.end());
        std::size_t kept = 0;
        for (std::size_t k = 0; k < keyed.size(); ++k) {
            if (kept > 0 && keyed[kept - 1].first == keyed[k].first)
                keyed[kept - 1].second |= keyed[k].second;
            else if (keyed[k].first >= 1 && keyed[k].first <= record.frames)
                keyed[kept++] = keyed[k];
        }
        keyed.resize(kept);
    }

    // The curves give each bone's whole local transform; the character's
    // keys move a bone from its rest pose, so each key is taken relative to
    // the composed local matrix. keyed_ holds the frames written, each with
    // its list (bit 0 rotation, 1 translation, 2 scaling); each list's new
    // values are handed over in one call.
    void KeysFromRestPose(IAnimKeyList* keys, IKeyFrameList* const (&lists)[3], const TakeRecord& record,
                          const Matrix& rest)
    {
        MergeKeyed(record);
        // Every frame's transform is read before any key changes.
        changed_.clear();
        for (const auto& frame : keyed_) {
            tagMatrix transform;
            if (FAILED(keys->GetTransformByFrame(frame.first, &transform)))
                continue;
            Matrix key;
            std::copy(transform.m, transform.m + 16, key.begin());
            changed_.emplace_back(frame, Times(key, rest));
        }
        for (unsigned list = 0; list < 3; ++list) {
            if (!lists[list])
                continue;
            const std::size_t numValues = list == 0 ? 16 : 3;
            keyFrames_.clear();
            keyValues_.clear();
            for (const auto& [at, m] : changed_) {
                if (!(at.second & (1u << list)))
                    continue;
                keyFrames_.push_back(at.first);
                RelativeValues(list, m, keyValues_);
            }
            kit::CreateFrames(lists[list], keyFrames_.data(), keyValues_.data(), keyFrames_.size(), LONG(numValues));
        }
    }

    // A list's values of a key transform taken relative to the rest pose
    // (rotation, translation or scaling), appended to `out`.
    static void RelativeValues(unsigned list, const Matrix& m, std::vector<float>& out)
    {
        if (list == 1) {
            out.insert(out.end(), &m[12], &m[15]);
        } else if (list == 2) {
            const float s[3] = {Length(Row(m, 0)), Length(Row(m, 1)), Length(Row(m, 2))};
            out.insert(out.end(), s, s + 3);
        } else {
            const CVec3 y = Unit(Row(m, 1)), z = Unit(Row(m, 2));
            CVec3 x;
            y.Cross(z, x);
            x = Unit(x);
            const float r[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1};
            out.insert(out.end(), r, r + 16);
        }
    }

    static bool AllFinite(const std::vector<float>& values)
    {
        return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
    }

    static float Length(const CVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
    static CVec3 Unit(const CVec3& v)
    {
        const float length = Length(v);
        return length > 0.0f ? CVec3(v.x / length, v.y / length, v.z / length) : v;
    }

    void Skin()
    {
        for (const auto& [base, link] : links_) {
            int bone = 0;
            for (int i = 1; i < 256 && !bone; ++i)
                if (bones_[i].made && bones_[i].node == link->node)
                    bone = i;
            if (!bone)
                continue;
            for (std::size_t k = 0; k < link->indices.size(); ++k) {
                const std::size_t vertex = std::size_t(base) + std::size_t(link->indices[k]);
                if (vertex < weights_.size() && link->weights[k] > 0.0)
                    Insert(weights_[vertex], BYTE(bone), float(link->weights[k]));
            }
        }
        const std::size_t count = std::min(weights_.size(), vertices_.size());
        for (std::size_t v = 0; v < count; ++v) {
            const Weights& w = weights_[v];
            // The four heaviest weights, scaled to sum to 1.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += w.bones[k] ? w.weights[k] : 0.0f;
            tagVornVertex& vertex = vertices_[v];
            float* blends[3] = {&vertex.blend0, &vertex.blend1, &vertex.blend2};
            for (int k = 0; k < 4; ++k) {
                vertex.matrixIndex[k] = w.bones[k];
                if (k < 3)
                    *blends[k] = w.bones[k] && sum > 0.0f ? w.weights[k] / sum : 0.0f;
            }
        }
    }

    const FbxScene* scene_ = nullptr;
    ICharacter* target_;
    ComPtr<IModel> model_;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IMesh> mesh_;
    std::vector<ComPtr<ITexture>> textures_;
    std::vector<ULONG> materialIds_;
    std::vector<TakeRecord> takes_;
    BoneRecord bones_[256];
    std::vector<Weights> weights_;
    std::vector<tagVornVertex> vertices_;
    std::vector<tagVornTriangle> faces_;
    std::vector<std::pair<LONG, const FbxLink*>> links_;
    // A key list's keys per axis, its frames and values, reused from list
    // to list: a few small blocks a list, made anew for each of a
    // skeleton's lists, cost more than sampling its keys.
    FrameValues axes_[3];
    std::vector<LONG> rows_;
    std::vector<LONG> keyFrames_;
    std::vector<float> keyValues_;
    // A bone's sampled keys per list (rotation, translation, scaling), and
    // those keys relative to the rest pose.
    std::vector<LONG> sampledFrames_[3];
    std::vector<float> sampledValues_[3];
    std::vector<float> relativeValues_[3];
    // A bone's keyed frames in a take with their lists, and the transforms
    // relative to the rest pose, reused from bone to bone.
    std::vector<std::pair<LONG, unsigned>> keyed_;
    std::vector<std::pair<std::pair<LONG, unsigned>, Matrix>> changed_;
    ULONG smoothID_ = ULONG(-1);
};

} // namespace

void Matrix4FromEulerOrdered(float* m, int order, float x, float y, float z) noexcept
{
    static constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    CMat4 product;
    if (order >= 0 && order <= 5) {
        const float angles[3] = {float(x * kDegrees), float(y * kDegrees), float(z * kDegrees)};
        // Each turn multiplied into the product in place: the same bits as
        // a full product with the axis's rotation matrix, without building
        // that matrix (an import makes one of these for every rotation key).
        for (int axis : kAxes[order]) {
            if (axis == 0)
                product.MultiplyRotationX(angles[0]);
            else if (axis == 1)
                product.MultiplyRotationY(angles[1]);
            else
                product.MultiplyRotationZ(angles[2]);
        }
    }
    std::copy(product.m, product.m + 16, m);
}

namespace {

// Whether the scene's meshes hold more vertices than a mesh takes, which
// the report then says.
bool TooManyVertices(const FbxScene& scene, const FbxReporter& report)
{
    std::size_t vertices = 0;
    for (const FbxNode& node : scene.nodes)
        if (node.attribute == FbxAttribute::Mesh && node.mesh < scene.meshes.size())
            vertices += scene.meshes[node.mesh].controlPoints.size();
    if (vertices > kMaxVertices) {
        if (report)
            report("FBX file contains too many vertices: " + std::to_string(vertices) + " of at most " +
                   std::to_string(kMaxVertices) + ".\n");
        return true;
    }
    return false;
}

} // namespace

int ImportFbxScene(const FbxScene& scene, ICharacter* target, const FbxReporter& report)
{
    if (!target)
        return 1;
    if (TooManyVertices(scene, report))
        return -1;
    Importer importer(target);
    return importer.HoldParts() ? importer.Run(scene) : 1;
}

int CFbxImport::Import(const char* path, ICharacter* target, ICharacter*, HWND)
{
    if (!target)
        return 1;
    // A target without its parts is refused before the file is read.
    Importer importer(target);
    if (!importer.HoldParts())
        return 1;
    const FbxReporter report = OutputReporter();
    std::unique_ptr<FbxManager> manager;
    FbxScene* scene = nullptr;
    if (!FbxCreateContext(manager, scene, report))
        return 1;
    int result = 1;
    try {
        if (FbxLoadScene(*manager, *scene, path))
            result = TooManyVertices(*scene, report) ? -1 : importer.Run(*scene);
    } catch (const std::bad_alloc&) {
        manager->Report("Out of memory while importing the FBX file.\n");
        result = 1;
    }
    FbxDestroyManager(manager);
    return result;
}

} // namespace kinovane::fbx
