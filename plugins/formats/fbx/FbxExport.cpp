/*
 * Turns a character into an FBX scene and saves it as a file. Export creates the manager and
 * scene, has a SceneBuilder fill the scene and saves only if that worked. The builder makes the
 * mesh node first, then walks the bones and adds their animation curves, then links vertices to
 * bones, then appends materials and textures. The order matters: the links read the bone-to-node
 * table that the bone walk fills, and the later steps write into the mesh made at the start.
 * EulerUnwrap and EulerFlip adjust each rotation key against the one before it.
 */
#include "FbxFormats.h"

#include "FormatHandlers.h"
#include "KeyFrameListInterface.h"
#include "KitMath.h"
#include "ObjectWalk.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"

#include <windows.h>

#include <cmath>
#include <new>
#include <unordered_map>

namespace kinovane::fbx {

namespace {

// Names pass as 63 ANSI characters at most, paths as 1023.
constexpr std::size_t kNameField = 64;
constexpr std::size_t kPathField = 1024;
// The two class numbers are passed to DerivesFromID to pick materials and textures out of their
// folders.
constexpr DWORD kMaterialClass = 49;
constexpr DWORD kTextureClass = 48;
// Scales a colour byte to the range 0 to 1: 255 gives about 1.0 and 128 about 0.502.
constexpr float kByteToUnit = 0.003921569f;
constexpr double kDegreesPerRadian = 180.0 * 0.318309886183769708;

std::string Name(IUnknown* object)
{
    return kit::ObjectName(object, kNameField);
}

// The first three elements of a row are one axis of the bone, so their length is the scale along
// it: a row of 0, 2, 0 gives 2. The fourth element is left out.
float RowLength(const float* m, int row)
{
    return std::sqrt(m[row * 4] * m[row * 4] + m[row * 4 + 1] * m[row * 4 + 1] + m[row * 4 + 2] * m[row * 4 + 2]);
}

// The kit works in float radians; the result is widened to double degrees here, which is what the
// unwrapping below compares.
FbxVector3 EulerDegrees(const float* m)
{
    float angles[3] = {};
    kit::Matrix4ToEuler(m, angles, 0);
    return {angles[0] * kDegreesPerRadian, angles[1] * kDegreesPerRadian, angles[2] * kDegreesPerRadian};
}

FbxMatrix ToDouble(const tagMatrix& m)
{
    FbxMatrix out{};
    for (std::size_t i = 0; i < 16; ++i)
        out[i] = m.m[i];
    return out;
}

// Red is the lowest byte, then green, then blue; the top byte is ignored and alpha is fixed at 1.
// 0x00FF8000 gives red 0, green about 0.502 and blue about 1.
FbxColour Colour(OLE_COLOR colour)
{
    const auto channel = [&](int i) { return double(float((std::uint32_t(colour) >> (8 * i)) & 0xFF) * kByteToUnit); };
    return {channel(0), channel(1), channel(2), 1.0};
}

// Positions of a folder's children of a class, by object ID.
std::unordered_map<ULONG, std::int32_t> PositionsOf(IUserObject* folder, DWORD classId)
{
    std::unordered_map<ULONG, std::int32_t> positions;
    if (!folder)
        return positions;
    // Only children of the class that also give an ID advance the count. The positions serve as
    // indices into the mesh layer's lists, which Run fills later by walking the same folders, so
    // both walks must keep the same order.
    std::int32_t next = 0;
    ComPtr<IUserObject> child;
    folder->GetFirstChild(child.put());
    while (child) {
        DWORD id = 0;
        if (child->DerivesFromID(classId) == S_OK && SUCCEEDED(child->GetID(&id)))
            positions.emplace(ULONG(id), next++);
        // The sibling is fetched while the child is still held; the move then releases the child.
        ComPtr<IUserObject> sibling;
        child->GetNextSibling(sibling.put());
        child = std::move(sibling);
    }
    return positions;
}

// An ID that is not in the table gives -1, the same value a polygon uses for no material or no
// texture.
std::int32_t Lookup(const std::unordered_map<ULONG, std::int32_t>& table, ULONG id)
{
    const auto found = table.find(id);
    return found == table.end() ? -1 : found->second;
}

// Fills one scene from one character. Bone nodes and animations gather in the members during Run,
// and the mesh is addressed as the scene's first, so a builder is used once, on a scene that has
// no mesh yet.
class SceneBuilder {
public:
    explicit SceneBuilder(FbxScene& scene) : scene_(scene) {}

    // Returns false before touching the scene if the character, its mesh, model or skeleton is
    // missing. Materials, textures and animations are optional and their failures are passed over.
    bool Run(ICharacter* source)
    {
        if (!source || FAILED(source->GetDefaultMesh(mesh_.put())) || !mesh_ ||
            FAILED(source->GetModel(model_.put())) || !model_ || FAILED(source->GetSkeleton(skeleton_.put())) ||
            !skeleton_)
            return false;
        kinovane::BestEffort(model_->GetMaterials(materials_.put()));
        kinovane::BestEffort(model_->GetTextures(textures_.put()));
        ComPtr<IUserObject> animations;
        if (SUCCEEDED(source->GetAnimations(animations.put())) && animations)
            kit::EachChild<IAnimation>(animations.Get(),
                                       [&](IAnimation* animation) { animations_.emplace_back(animation); });

        // The mesh node comes before the bones, which makes it the first child of the root. Links
        // needs nodeOfBone_ complete, and the material and texture steps append to the mesh's
        // layer.
        MeshNode();
        kit::EachChild<IBone>(skeleton_.Get(), [&](IBone* bone) { ExportBone(bone, 0, true); });
        Links();
        kit::EachChild<IMaterial>(materials_.Get(), [&](IMaterial* material) { AddPhongMaterial(material); });
        kit::EachChild<ITexture>(textures_.Get(), [&](ITexture* texture) { AddTexture(texture); });
        return true;
    }

private:
    // Valid only once MeshNode has added the mesh.
    FbxMesh& Mesh() { return scene_.meshes.front(); }

    // Counts up from Mesh1 until the skeleton finds no bone of that name; a failed lookup counts
    // as free. With bones Mesh1, Mesh2 and Mesh4 the result is Mesh3.
    std::string MeshName()
    {
        for (int n = 1;; ++n) {
            const std::wstring name = L"Mesh" + std::to_wstring(n);
            CBstr text(SysAllocString(name.c_str()));
            ComPtr<IBone> bone;
            if (FAILED(skeleton_->GetBoneByName(text.Get(), bone.put())) || !bone)
                return WideToAnsi(name);
        }
    }

    void MeshNode()
    {
        scene_.meshes.emplace_back();
        FbxMesh& mesh = Mesh();
        // Without a lock both counts stay 0 and the node is still made, with an empty mesh.
        // Negative counts are raised to 0 before the cast to size_t, which would turn them into
        // huge numbers.
        const CMeshLock lock(mesh_.Get());
        const std::size_t vertexCount =
            lock.Locked() && lock.vertices ? std::size_t(std::max<LONG>(lock.vertexCount, 0)) : 0;
        const std::size_t faceCount = lock.Locked() && lock.faces ? std::size_t(std::max<LONG>(lock.faceCount, 0)) : 0;
        mesh.controlPoints.reserve(vertexCount);
        for (std::size_t v = 0; v < vertexCount; ++v)
            mesh.controlPoints.push_back({lock.vertices[v].x, lock.vertices[v].y, lock.vertices[v].z, 1.0});

        FbxMeshLayer& layer = mesh.layer0;
        // Materials and textures are indexed once per polygon, UVs once per polygon corner.
        layer.hasTextures = layer.hasMaterials = layer.hasUVs = true;
        layer.textureMapping = layer.materialMapping = FbxMapping::ByPolygon;
        layer.uvMapping = FbxMapping::ByPolygonVertex;
        layer.textureReference = layer.materialReference = layer.uvReference = FbxReference::IndexToDirect;
        layer.textureBlendMode = 0;
        layer.textureAlpha = 1.0;

        const auto materialTable = PositionsOf(materials_.Get(), kMaterialClass);
        const auto textureTable = PositionsOf(textures_.Get(), kTextureClass);
        // The texture of a face's material, asked once per material.
        std::unordered_map<ULONG, std::int32_t> textureOfMaterial;
        // Misses are stored as -1 too, so a material without a texture is not asked again for its
        // other faces.
        auto textureIndex = [&](ULONG matId) {
            const auto known = textureOfMaterial.find(matId);
            if (known != textureOfMaterial.end())
                return known->second;
            std::int32_t index = -1;
            ComPtr<IUserObject> found;
            if (materials_ && SUCCEEDED(materials_->GetObjectByID(matId, found.put())) && found)
                if (const ComPtr<IMaterial> material = kit::Ask<IMaterial>(found.Get())) {
                    ComPtr<ITexture> texture;
                    if (SUCCEEDED(material->GetTextureFromLayerByType(0, texture.put())) && texture)
                        index = Lookup(textureTable, kit::IdOf(texture.Get()));
                }
            textureOfMaterial.emplace(matId, index);
            return index;
        };

        layer.uvs.reserve(faceCount * 3);
        mesh.polygons.reserve(faceCount);
        mesh.corners.reserve(faceCount * 3);
        mesh.cornerUVs.reserve(faceCount * 3);
        // Swapping the last two corners reverses the winding. Points and UVs both read through
        // this table, so each UV stays with its vertex.
        static constexpr int kCorner[3] = {0, 2, 1};
        for (std::size_t f = 0; f < faceCount; ++f) {
            const tagVornTriangle& face = lock.faces[f];
            FbxPolygon polygon;
            // An all-ones ID means no material. An ID that is not in the material table also gives
            // -1, and then no texture is looked up.
            polygon.material = face.matID == ULONG(-1) ? -1 : Lookup(materialTable, face.matID);
            polygon.texture = face.matID == ULONG(-1) || polygon.material < 0 ? -1 : textureIndex(face.matID);
            polygon.first = std::uint32_t(mesh.corners.size());
            polygon.count = 3;
            for (int c = 0; c < 3; ++c) {
                const int from = kCorner[c];
                layer.uvs.push_back({face.uv[from].x, -double(face.uv[from].y)});
                // A corner naming a vertex the mesh lacks would make the file
                // unreadable; it is written as the first vertex instead.
                mesh.corners.push_back(face.index[from] < vertexCount ? std::int32_t(face.index[from]) : 0);
                // Each corner has its own UV entry, so the index is simply its running number:
                // corner 1 of face 2 is 3 * 2 + 1 = 7.
                mesh.cornerUVs.push_back(std::int32_t(3 * f + std::size_t(c)));
            }
            mesh.polygons.push_back(polygon);
        }

        // Added under node 0, the root. The name needs the skeleton only, so it can be chosen
        // before any bone is exported.
        const std::size_t node = scene_.AddNode(MeshName(), 0);
        scene_.nodes[node].attribute = FbxAttribute::Mesh;
        scene_.nodes[node].mesh = 0;
        scene_.nodes[node].shading = 4;
        scene_.nodes[node].rotationOrder = 0;
    }

    // Adds the bone under its parent, records its node for Links, writes its rest pose and its
    // curves, then recurses into its children. Parents therefore come before their children in the
    // node list.
    void ExportBone(IBone* bone, std::size_t parent, bool topLevel)
    {
        const std::size_t index = scene_.AddNode(Name(bone), parent);
        {
            // References to nodes are confined to short blocks and the index is used elsewhere, so
            // none is held while the recursion adds nodes.
            FbxNode& node = scene_.nodes[index];
            node.attribute = FbxAttribute::Skeleton;
            node.skeleton.limbColour = {1.0, 0.0, 0.0, 1.0};
            node.skeleton.type = topLevel ? 0 : 2;
        }
        CMat4 local;
        kinovane::BestEffort(bone->get_LocalMatrix(&local));
        BYTE id = 0;
        kinovane::BestEffort(bone->get_ID(&id));
        nodeOfBone_[id] = index;
        {
            FbxNode& node = scene_.nodes[index];
            // Elements 12 to 14 are the translation row; scaling and rotation come from the upper
            // three rows.
            node.translation = {local.m[12], local.m[13], local.m[14]};
            node.scaling = {RowLength(local.m, 0), RowLength(local.m, 1), RowLength(local.m, 2)};
            node.rotation = EulerDegrees(local.m);
            node.rotationOrder = 0;
        }
        // The bone's key lists, one per animation, in the animations' order.
        for (const ComPtr<IAnimation>& animation : animations_)
            if (const ComPtr<IAnimKeyList> keys = kit::KeyListsOf(bone, animation.Get()))
                Curves(index, animation.Get(), keys.Get(), local);
        kit::EachChild<IBone>(bone, [&](IBone* child) { ExportBone(child, index, false); });
    }

    // Writes the bone's keys for one animation into a take named after it. Rotation, translation
    // and scaling each use the frames of their own key list, but read their values from the whole
    // transform at that frame.
    void Curves(std::size_t index, IAnimation* animation, IAnimKeyList* keys, const CMat4& local)
    {
        const std::string take = Name(animation);
        float fps = 0.0f, duration = 0.0f;
        LONG frames = 0;
        kinovane::BestEffort(animation->get_FPS(&fps));
        kinovane::BestEffort(animation->get_Duration(&duration));
        kinovane::BestEffort(animation->get_NumFrames(&frames));
        bool made = false;
        FbxTakeNode& curves = scene_.TakeOf(index, take, made);
        if (!made)
            return; // a second animation of the same name
        // A negative stop marks a take whose length is not set yet, so the first bone that reaches
        // it sets it. Clamping at 0 keeps a set stop from looking unset.
        if (FbxTake* listed = scene_.TakeNamed(take); listed && listed->stop < 0.0)
            listed->stop = std::max(0.0, double(duration));
        scene_.SetTimeMode(fps);
        // An animation of one frame has all its keys at time 0.
        auto time = [&](LONG frame) {
            // Frames count from 1 and are spread evenly over the duration: of 3 frames, frame 1 is
            // at 0, frame 2 at half and frame 3 at the full duration.
            return frames > 1 ? double(frame - 1) / double(frames - 1) * double(duration) : 0.0;
        };
        auto each = [&](kit::KeyListGetter get, auto&& add) {
            const ComPtr<IKeyFrameList> list = kit::KeyFramesOf(keys, get);
            kit::EachFrame(list.Get(), [&](LONG frame) {
                CMat4 m;
                // A frame without a transform becomes the identity, so combining it with the local
                // matrix leaves the bone in its rest pose.
                if (FAILED(keys->GetTransformByFrame(frame, &m)))
                    m.Identity();
                m.Multiply(local);
                add(time(frame), m);
            });
        };
        // Takes the X channel of a group; Y and Z must follow it directly in FbxChannel.
        auto key = [&](FbxChannel first, double t, const FbxVector3& v) {
            for (std::size_t a = 0; a < 3; ++a) {
                curves.curves[first + a].times.push_back(t);
                curves.curves[first + a].values.push_back(float(v[a]));
            }
        };
        bool first = true;
        FbxVector3 previous{};
        // Each key is compared with the corrected previous one, not with the raw angles. Keys of
        // 170 and -175 degrees become 530 and 185 with the offset, and the second is then
        // unwrapped to 545, a step of 15 degrees.
        each(&IAnimKeyList::GetRotationList, [&](double t, const CMat4& m) {
            FbxVector3 r = EulerDegrees(m.m);
            for (double& angle : r)
                angle += 360.0;
            // The first key is its own predecessor: all differences are 0 and it passes unchanged.
            if (first)
                previous = r, first = false;
            // A failed unwrap has still written its result to r, and the flip works on from there.
            // Passing r as input and output is allowed because both functions build the result in
            // a copy.
            if (!EulerUnwrap(previous, r, r))
                EulerFlip(previous, r, r);
            previous = r;
            key(kRotationX, t, r);
        });
        each(&IAnimKeyList::GetTranslationList, [&](double t, const CMat4& m) {
            key(kTranslationX, t, {m.m[12], m.m[13], m.m[14]});
        });
        each(&IAnimKeyList::GetScalingList, [&](double t, const CMat4& m) {
            key(kScalingX, t, {RowLength(m.m, 0), RowLength(m.m, 1), RowLength(m.m, 2)});
        });
    }

    // Makes one link per exported bone, in order of bone ID and even if no vertex uses it, then
    // hands the vertex weights to the links.
    void Links()
    {
        tagMatrix rest[256];
        ULONG used[256] = {};
        // Entries that BuildLocalTransformList does not fill stay the identity.
        for (tagMatrix& m : rest)
            kit::Matrix4Identity(m.m);
        skeleton_->BuildLocalTransformList(rest, used, 256);
        FbxMesh& mesh = Mesh();
        std::size_t linkOfBone[256];
        std::fill(std::begin(linkOfBone), std::end(linkOfBone), std::size_t(-1));
        for (std::size_t id = 0; id < 256; ++id) {
            if (!nodeOfBone_[id])
                continue;
            FbxLink& link = mesh.links.emplace_back();
            link.mode = 0;
            link.node = nodeOfBone_[id];
            link.transformLink = ToDouble(rest[id]);
            linkOfBone[id] = mesh.links.size() - 1;
        }

        const CMeshLock lock(mesh_.Get());
        if (!lock.Locked() || !lock.vertices)
            return;
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            const tagVornVertex& vertex = lock.vertices[v];
            const float blends[3] = {vertex.blend0, vertex.blend1, vertex.blend2};
            // The fourth slot has no blend of its own and gets what the used slots leave. Slots
            // with bone 0 are empty and are not subtracted: a blend of 0.7 in slot 0 with slots 1
            // and 2 empty leaves 0.3, whatever their blends hold.
            float rest3 = 1.0f;
            for (int j = 0; j < 3; ++j)
                if (vertex.matrixIndex[j])
                    rest3 -= blends[j];
            for (int j = 0; j < 4; ++j) {
                const BYTE bone = vertex.matrixIndex[j];
                // A bone ID without a node has no link: its weight is left out.
                if (!bone || linkOfBone[bone] == std::size_t(-1))
                    continue;
                // Blends above 1 leave nothing for the fourth slot.
                const float weight = j < 3 ? blends[j] : std::max(rest3, 0.0f);
                FbxLink& link = mesh.links[linkOfBone[bone]];
                link.indices.push_back(std::int32_t(v));
                link.weights.push_back(weight);
            }
        }
    }

    void AddPhongMaterial(IMaterial* source)
    {
        FbxMaterial& material = scene_.materials.emplace_back();
        material.name = Name(source);
        OLE_COLOR colour = 0;
        kinovane::BestEffort(source->get_Ambient(&colour));
        material.ambient = Colour(colour);
        // Reset before each read, so a colour that cannot be read comes out black instead of
        // repeating the previous one.
        colour = 0;
        kinovane::BestEffort(source->get_diffuse(&colour));
        material.diffuse = Colour(colour);
        colour = 0;
        kinovane::BestEffort(source->get_specular(&colour));
        material.specular = Colour(colour);
        colour = 0;
        kinovane::BestEffort(source->get_Emissive(&colour));
        material.emissive = Colour(colour);
        float transparency = 0.0f, shininess = 0.0f;
        kinovane::BestEffort(source->get_Transparency(&transparency));
        kinovane::BestEffort(source->get_Shininess(&shininess));
        // The scene stores the complement: a transparency of 0.25 is an opacity of 0.75.
        material.opacity = 1.0 - double(transparency);
        material.shininess = shininess;
        material.shadingModel = "phong";
        // The layer lists scene materials by index, and polygons refer to positions in this list.
        Mesh().layer0.materials.push_back(scene_.materials.size() - 1);
    }

    void AddTexture(ITexture* source)
    {
        FbxTexture& texture = scene_.textures.emplace_back();
        texture.name = Name(source);
        CBstr path;
        kinovane::BestEffort(source->get_path(path.put()));
        texture.fileName = WideToAnsi(TextOf(path.Get())).substr(0, kPathField - 1);
        texture.use = 0;
        texture.mapping = 6;
        Mesh().layer0.textures.push_back(scene_.textures.size() - 1);
    }

    FbxScene& scene_;
    ComPtr<IMesh> mesh_;
    ComPtr<IModel> model_;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IUserObject> materials_, textures_;
    std::vector<ComPtr<IAnimation>> animations_;
    std::size_t nodeOfBone_[256] = {}; // 0: no node (the root is never a bone's)
};

} // namespace

// Moves each axis that is 179 degrees or more from the previous key by one whole turn towards it,
// and returns whether all axes then lie within 179. From 530 to 185 the difference is 345, so 185
// becomes 545. From 0 to -179 the result is 181, which is still too far and returns false. The
// result is written either way.
bool EulerUnwrap(const FbxVector3& previous, const FbxVector3& current, FbxVector3& out) noexcept
{
    FbxVector3 o = current;
    bool close = true;
    for (std::size_t a = 0; a < 3; ++a) {
        const double d = previous[a] - current[a];
        if (d >= 179.0)
            o[a] += 360.0;
        else if (d <= -179.0)
            o[a] -= 360.0;
        close = close && std::fabs(previous[a] - o[a]) < 179.0;
    }
    out = o;
    return close;
}

// Leaves close angles alone; if one axis is too far, all three move by a half turn. The direction
// is chosen per axis: from 0, 0, 0 to 181, 0, 0 the first difference is -181, which gives 181 -
// 180 = 1, while the other axes go up to 180. The return value is true in both cases.
bool EulerFlip(const FbxVector3& previous, const FbxVector3& current, FbxVector3& out) noexcept
{
    FbxVector3 o = current;
    bool close = true;
    for (std::size_t a = 0; a < 3; ++a)
        close = close && std::fabs(previous[a] - current[a]) < 179.0;
    if (!close)
        for (std::size_t a = 0; a < 3; ++a)
            o[a] += previous[a] - current[a] > -179.0 ? 180.0 : -180.0;
    out = o;
    return true;
}

// Strips trailing line feeds and drops text that is then empty before passing the line to the
// host.
FbxReporter OutputReporter()
{
    return [](const std::string& text) {
        std::string line = text;
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty())
            kit::OutputToRunningHost(AnsiToWide(line).c_str());
    };
}

bool BuildFbxScene(ICharacter* source, FbxScene& scene)
{
    return SceneBuilder(scene).Run(source);
}

// Returns 0 when the file was saved and 1 for every failure handled here. The folder and window
// arguments are not used.
int CFbxExport::Export(const char* path, ICharacter* source, IUserObject*, HWND)
{
    const FbxReporter toOutput = OutputReporter();
    std::unique_ptr<FbxManager> manager;
    FbxScene* scene = nullptr;
    if (!FbxCreateContext(manager, scene, toOutput))
        return 1;
    // Stays 1 unless the save succeeds, so a character that gives no scene is reported as a
    // failure and nothing is saved.
    int result = 1;
    try {
        const SYSTEMTIME now = [] {
            SYSTEMTIME t{};
            GetLocalTime(&t);
            return t;
        }();
        scene->created = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
        if (BuildFbxScene(source, *scene))
            result = FbxSaveScene(*manager, *scene, path, true, false) ? 0 : 1;
    } catch (const std::exception&) {
        // Out of memory, or a scene past what the file's offsets reach.
        result = 1;
    }
    // Reached after a caught exception as well, since the handler only sets the result. The scene
    // pointer must not be used after this.
    FbxDestroyManager(manager);
    return result;
}

} // namespace kinovane::fbx
