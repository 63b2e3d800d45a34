// The drawing operations of the view: the character posed at a time in one
// of the render modes with its overlays, tools' meshes, lines, vertices and
// axis gizmos, and the world lines clipped at a pane's near plane. All of it
// goes to the renderer as screen vertices in the view's batches; render
// states go through the view's own operations and are restored.
#include "CharacterView.h"

#include "FaceClipping.h"
#include "FaceShading.h"
#include "GridLines.h"
#include "MeshAnimation.h"
#include "MeshPose.h"
#include "PointTransform.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "math/RayPlane.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinovane {

namespace {

// RenderLines flushes at 2 * 128 = 256 gathered points, so 300 valid lines go out as batches of
// 128, 128 and 44.
constexpr int kLocalLines = 128;

bool UsesTransformCache(ULONG flags) noexcept
{
    return (flags & USE_TRANSFORM_CACHE) != 0;
}

// Reads the first three of the row's four values, so row 3 starts at element 12. Callers take row
// 2 of a pane's view matrix as the view direction and row 3 as the eye position.
CVec3 RowOf(const tagMatrix& m, int row) noexcept
{
    return {m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]};
}

CMat4 WorldOf(const tagMatrix* world) noexcept
{
    return world ? CMat4(*world) : CMat4();
}

// A sum of normals turned by bone normal matrices comes back to unit length,
// by the arithmetic of SkinPoint and CVec3::Normalized, in lanes: every
// distinct normal of the character passes here once a frame.
tagVertex3d SkinNormal(const tagVertex3d& normal, const tagVornVertex& v, const tagMatrix* normals) noexcept
{
    const float blends[3] = {v.blend0, v.blend1, v.blend2};
    const Lanes sum = SkinPointLanes(normal.x, normal.y, normal.z, v.matrixIndex, blends, normals);
    const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // Opposed normals such as (0, 0, 1) and (0, 0, -1) under equal weights sum to zero; the zero
    // vector is returned as it is, since dividing by its length would give NaN.
    if (length == 0.0f)
        return {sum[0], sum[1], sum[2]};
    const Lanes unit = sum / length;
    return {unit[0], unit[1], unit[2]};
}

// Depth and slope arguments for SetZOffset, one pair for the selected faces and one for the wire
// overlay.
struct ZOffsets {
    float selectionDepth, selectionSlope, overlayDepth, overlaySlope;
};

// A filled selection takes 0.0002 and 2, next to the 0.0003 and 3 of the character's filled faces,
// and leaves the smaller pair to the wire overlay; a wire selection swaps the two. Selection and
// overlay thus never share an offset when both are drawn on the same faces.
ZOffsets OffsetsFor(ULONG selectionFillMode) noexcept
{
    return selectionFillMode ? ZOffsets{0.0002f, 2.0f, 0.0001f, 1.0f} : ZOffsets{0.0001f, 1.0f, 0.0002f, 2.0f};
}

} // namespace

// ---- shared steps ------------------------------------------------------------------------------------

ULONG CCharacterView::ViewState(ULONG state) noexcept
{
    // Starting from 0 gives callers a defined value even if GetRenderState fails, because its
    // result is not passed on.
    ULONG value = 0;
    GetRenderState(state, &value);
    return value;
}

// Callers compare the result with 0 to choose between skinning and mesh keys, so a view without a
// host draws its meshes skinned.
LONG CCharacterView::AnimationType() noexcept
{
    return host_ ? ReadAnimationType(host_.Get()) : 0;
}

// Fills two parallel tables, bone to world and bone to screen, and keeps the pane's own transform
// in paneScreen_. ProjectMesh reads all three, so this must run before it for the same pane. A
// bone that is present uses its skinning matrix without `world`, which is why CachedBonesWith
// multiplies the world in beforehand; an absent bone, or a null `bones`, falls back to `world`.
void CCharacterView::SetBoneScreenMatrices(CViewportPane& pane, const BoneSet* bones, const CMat4& world)
{
    const CMat4 screen = pane.Camera().FullTransform(pane.direction, pane.Placement());
    paneScreen_ = screen;
    CMat4 plain = world;
    plain.Multiply(screen);
    // Bone IDs are read as BYTE elsewhere in this code, so 256 entries cover the whole range and a
    // lookup by ID needs no bounds check.
    boneScreen_.resize(256);
    boneWorld_.resize(256);
    for (std::size_t i = 0; i < 256; ++i) {
        if (bones && bones->present[i]) {
            CMat4 m(bones->skinning[i]);
            boneWorld_[i] = m;
            m.Multiply(screen);
            boneScreen_[i] = m;
        } else {
            boneWorld_[i] = world;
            boneScreen_[i] = plain;
        }
    }
}

// Skins into world space, before any pane's transform is applied, so that a second pane showing
// the same pose within one scene can reuse the points and only project them.
void CCharacterView::SkinVerticesOnce(const tagVornVertex* vertices, LONG count)
{
    SkinnedPoints& s = skinnedPoints_;
    // An equal pointer and count cannot show whether the vertices were edited in between, so reuse
    // is limited to the time sceneDrawing_ is set. The palette is compared byte by byte, so even a
    // slightly moved bone causes new skinning.
    if (sceneDrawing_ && s.valid && s.vertices == vertices && s.count == count &&
        std::equal(boneWorld_.begin(), boneWorld_.end(), s.palette.begin(), s.palette.end(),
                   [](const tagMatrix& a, const tagMatrix& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }))
        return;
    // Cleared before the work and set after it: if the resize or the palette copy throws, the
    // half-written points are not taken for a finished result.
    s.valid = false;
    // The buffer grows but does not shrink, so its size may exceed `count`; s.count holds the
    // number that belongs to this mesh.
    s.points.resize(std::max<std::size_t>(s.points.size(), std::size_t(count)));
    SkinVerticesHomogeneous(boneWorld_.data(), vertices, s.points.data(), int(count));
    s.vertices = vertices;
    s.count = count;
    s.palette = boneWorld_;
    s.valid = true;
}

// Follows the same present-or-world choice as SetBoneScreenMatrices, so that normals turn with the
// matrices that move the positions. SkinCornerNormals reads this table and must come after it.
void CCharacterView::SetBoneNormalMatrices(const BoneSet* bones, const CMat4& world)
{
    const CMat4 plain = NormalMatrixOf(world);
    boneNormals_.resize(256);
    for (std::size_t i = 0; i < 256; ++i)
        boneNormals_[i] = bones && bones->present[i] ? bones->normal[i] : plain;
}

// Returns the view's cached pose followed by `world`, in the scratch set the view owns. The
// pointer's contents last until the next call here or the next pose built by DrawCharacter. bones_
// must exist.
const BoneSet* CCharacterView::CachedBonesWith(const CMat4& world)
{
    if (!scratchBones_)
        scratchBones_ = std::make_unique<BoneSet>();
    // DrawCharacter keeps its last pose in the same scratch set. Without clearing this key it
    // could find its arguments unchanged and draw with the matrices written below.
    posedBones_.valid = false;
    *scratchBones_ = *bones_;
    for (int i = 0; i < 256; ++i) {
        CMat4 skinning(bones_->skinning[i]);
        skinning.Multiply(world);
        scratchBones_->skinning[i] = skinning;
        // Taken from the combined matrix rather than from the bone's old normal matrix, so a
        // rotation or scale in `world` reaches the normals too.
        scratchBones_->normal[i] = NormalMatrixOf(skinning);
    }
    return scratchBones_.get();
}

// Projects the mesh into screenCache_ by one of two routes: mesh keys when vertex animation is on
// and keys are found, otherwise skinning. The state of keyPositions_ afterwards tells
// SkinCornerNormals which route was taken, so the two must be called in this order.
bool CCharacterView::ProjectMesh(const tagVornVertex* vertices, LONG count, IMesh* mesh, IAnimation* animation,
                                 ULONG time, bool vertexAnimation, bool keyNormals)
{
    screenCache_.resize(std::max<std::size_t>(screenCache_.size(), std::size_t(count)));
    // Drops the corners of the previously drawn mesh; they would otherwise be matched with this
    // mesh's faces by index when no keyed normals are read.
    keyNormals_.corners = nullptr;
    keyNormals_.faceCount = 0;
    const ComPtr<IMeshKeyList> keys = vertexAnimation ? MeshKeysOf(mesh, animation) : ComPtr<IMeshKeyList>();
    const float fps = FramesPerSecond(animation, 20);
    if (keys && keyNormals)
        ReadKeyNormals(mesh, keys.Get(), fps, time);
    if (!keys) {
        // An empty keyPositions_ is the sign that the mesh was skinned. Positions left from a
        // keyed mesh would make SkinCornerNormals compute normals from the wrong shape.
        keyPositions_.clear();
        SkinVerticesOnce(vertices, count);
        ProjectHomogeneousPoints(paneScreen_, skinnedPoints_.points.data(), screenCache_.data(), int(count));
        return false;
    }
    return ProjectMeshVertices(boneScreen_.data(), vertices, count, keys.Get(), fps, time, keyPositions_,
                               screenCache_.data());
}

// Publishes the table by setting keyNormals_.corners last. On an early return corners stays null,
// as ProjectMesh left it, and SkinCornerNormals then falls back to one normal per face computed
// from the keyed corners.
void CCharacterView::ReadKeyNormals(IMesh* mesh, IMeshKeyList* keys, float fps, ULONG time)
{
    tagFace* corners = nullptr;
    tagVertex3d* table = nullptr;
    LONG faceCount = 0, entries = 0, keyed = 0;
    if (FAILED(mesh->GetNormalInfo(&corners, &faceCount, &table, &entries)) || !corners || entries <= 0)
        return;
    // Entries the keys do not reach keep the mesh's own normal.
    keyNormals_.normals.assign(table ? table : nullptr, table ? table + entries : nullptr);
    // Adds entries only when the mesh gave no table; they then start as (0, 0, 1), so that entries
    // beyond the keyed ones still hold a unit vector.
    keyNormals_.normals.resize(std::size_t(entries), tagVertex3d{0, 0, 1});
    keys->GetNumNormals(&keyed);
    // The keys may hold more normals than the table: with 80 keyed and 60 entries, 60 are
    // requested, which keeps the write inside the vector. With 50 keyed, the last 10 keep their
    // starting values.
    keyed = std::min(keyed, entries);
    if (keyed > 0 && FAILED(keys->GetInterpolatedNormalsByTime(time, fps, keyNormals_.normals.data(), nullptr, keyed)))
        return;
    keyNormals_.corners = corners;
    keyNormals_.faceCount = faceCount;
}

// Gathers the corner normals, packs the faces and, if asked, sorts them by material in a single
// pass, then turns the normals by the bones. Returns true if that pass ran and false if the
// earlier normals were reused, in which case nothing was packed or sorted and PrepareFaces has to
// do it.
bool CCharacterView::SkinCornerNormals(const tagVornVertex* vertices, LONG vertexCount, const tagVornTriangle* faces,
                                       LONG faceCount, bool flat, ULONG time, IAnimation* animation,
                                       CMaterialFaceLists* sorting)
{
    SkinnedNormals& s = skinned_;
    const bool keyed = !keyPositions_.empty();
    // Mesh keys can change the normals while the bone matrices stay the same, so time and
    // animation belong to the key beside the matrices. The pane does not: the normals are in world
    // space and serve several panes of one scene.
    if (sceneDrawing_ && s.valid && s.vertices == vertices && s.vertexCount == vertexCount && s.faces == faces &&
        s.faceCount == faceCount && s.flat == flat && s.keyed == keyed && s.keyCorners == keyNormals_.corners &&
        s.time == time && s.animation == animation && s.boneNormals.size() == boneNormals_.size() &&
        std::equal(boneNormals_.begin(), boneNormals_.end(), s.boneNormals.begin(),
                   [](const tagMatrix& a, const tagMatrix& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }))
        return false;
    s.valid = false;
    EmittedFaces& e = emittedFaces_;
    // The packed faces are rewritten in the same loop, so their own key is withdrawn as well until
    // the loop has ended.
    e.valid = false;
    e.faces.resize(std::max<std::size_t>(e.faces.size(), std::size_t(faceCount)));
    EmittedFace* packed = e.faces.data();
    s.normals.Reset(vertexCount, faceCount);
    for (LONG f = 0; f < faceCount; ++f) {
        const tagVornTriangle& face = faces[f];
        packed[f] = PackEmittedFace(face);
        if (sorting)
            sorting->Add(f, face.matID);
        // The face has already been packed and sorted, which keeps the face numbers aligned with
        // the source array; it just gets no normals, since its vertex indices could not be looked
        // up.
        if (face.index[0] >= vertexCount || face.index[1] >= vertexCount || face.index[2] >= vertexCount)
            continue;
        if (keyed && !flat && keyNormals_.corners && f < keyNormals_.faceCount) {
            // Smooth under vertex animation: each corner's entry of the
            // normal table as the keys give it.
            for (int c = 0; c < 3; ++c) {
                // The entry comes from the mesh's own table of corners, so it is checked against
                // the normals read; an entry out of range falls back to the normal stored in the
                // face.
                const LONG entry = keyNormals_.corners[f].index[c];
                const tagVertex3d normal = entry >= 0 && std::size_t(entry) < keyNormals_.normals.size()
                                               ? keyNormals_.normals[std::size_t(entry)]
                                               : face.normals[c];
                s.normals.SetCorner(f, c, face.index[c], normal);
            }
        } else if (keyed) {
            // Flat under vertex animation: the normal of the keyed corners.
            tagVertex3d normal{0, 0, 1};
            // The stored face normal describes the unanimated shape, so under mesh keys it is
            // computed again from the positions ProjectMesh left in keyPositions_.
            ComputeFaceNormal(keyPositions_[face.index[0]], keyPositions_[face.index[1]], keyPositions_[face.index[2]],
                              normal);
            s.normals.SetFace(f, face.index[0], normal);
        } else if (flat) {
            s.normals.SetFace(f, face.index[0], face.faceNormal);
        } else {
            for (int c = 0; c < 3; ++c)
                s.normals.SetCorner(f, c, face.index[c], face.normals[c]);
        }
    }
    e.source = faces;
    e.count = faceCount;
    e.valid = true;
    // Each vertex's corners are skinned by its bones, or under vertex
    // animation by the world's rotation (bone ID 0) alone.
    const tagVornVertex plain{};
    s.normals.SkinAll([&](const tagVertex3d& normal, LONG vertex) {
        return SkinNormal(normal, keyed ? plain : vertices[vertex], boneNormals_.data());
    });
    s.vertices = vertices;
    s.vertexCount = vertexCount;
    s.faces = faces;
    s.faceCount = faceCount;
    s.flat = flat;
    s.keyed = keyed;
    s.keyCorners = keyNormals_.corners;
    s.time = time;
    s.animation = animation;
    // A copy, not a pointer: boneNormals_ is overwritten for the next mesh or pane, and the
    // comparison at the top needs the matrices these normals were made with.
    s.boneNormals = boneNormals_;
    s.valid = true;
    return true;
}

// Shares its result and key with SkinCornerNormals, so an unlit draw that follows a lit one of the
// same faces in a scene finds them packed.
void CCharacterView::PackFaces(const tagVornTriangle* faces, LONG faceCount)
{
    EmittedFaces& e = emittedFaces_;
    if (sceneDrawing_ && e.valid && e.source == faces && e.count == faceCount)
        return;
    e.valid = false;
    e.faces.resize(std::max<std::size_t>(e.faces.size(), std::size_t(faceCount)));
    PackEmittedFaces(faces, faceCount, e.faces.data());
    e.source = faces;
    e.count = faceCount;
    e.valid = true;
}

// Opens the material lists for a new sort unless they already hold these faces. When `pending`
// comes back true, the caller must add each face once and then call FinishSortingFaces; when it is
// false with S_OK, the lists are ready and must not be added to.
HRESULT CCharacterView::StartSortingFaces(IModel* model, const tagVornTriangle* faces, LONG faceCount, bool* pending)
{
    *pending = false;
    const SortedFacesKey& key = sortedFaces_;
    if (sceneDrawing_ && key.valid && key.model == model && key.faces == faces && key.faceCount == faceCount)
        return S_OK;
    // Start begins to replace the lists, so the old key must go first; if Start fails, the next
    // call will not mistake the lists for sorted ones.
    sortedFaces_.valid = false;
    const HRESULT hr = faceLists_.Start(model, faceCount);
    *pending = SUCCEEDED(hr);
    return hr;
}

// The key is recorded only if Finish succeeds. After a failure it stays invalid and the next
// textured draw sorts again.
HRESULT CCharacterView::FinishSortingFaces(IModel* model, const tagVornTriangle* faces, LONG faceCount)
{
    const HRESULT hr = faceLists_.Finish(model);
    if (SUCCEEDED(hr))
        sortedFaces_ = {true, model, faces, faceCount};
    return hr;
}

// Makes the faces ready for emitting, and the normals too if `shaded`. Normals, packed faces and
// material lists each have their own key, so any of them may be current while another is not.
void CCharacterView::PrepareFaces(const tagVornVertex* vertices, LONG vertexCount, const tagVornTriangle* faces,
                                  LONG faceCount, bool shaded, bool flat, ULONG time, IAnimation* animation,
                                  CMaterialFaceLists* sorting)
{
    // A true result means the faces were packed and sorted along the way; going on would add each
    // face to the lists a second time.
    if (shaded && SkinCornerNormals(vertices, vertexCount, faces, faceCount, flat, time, animation, sorting))
        return;
    // Reached for unlit modes and for reused normals. For example, one pane draws smooth and the
    // next draws the same pose textured: the normals match, but the material lists have not been
    // filled yet.
    if (sorting)
        for (LONG f = 0; f < faceCount; ++f)
            sorting->Add(f, faces[f].matID);
    PackFaces(faces, faceCount);
}

// ---- RenderCharacter ------------------------------------------------------------------------------

STDMETHODIMP CCharacterView::RenderCharacter(SHORT pane, ICharacter* pchar, IMesh* pmesh, tagMatrix* pmtxWorld,
                                             ULONG Time, IAnimation* pAnim, SHORT renderMode,
                                             ULONG displayFlags) noexcept
{
    CViewportPane* target = nullptr;
    if (FAILED(PaneArgument(pane, &target)) || !pchar)
        return E_INVALIDARG;
    // DrawCharacter allocates and may throw, and an exception leaving this noexcept method would
    // end the process, so the work runs inside ComBoundary.
    return ComBoundary([&] {
        return DrawCharacter(*target, pchar, pmesh, WorldOf(pmtxWorld), Time, pAnim, renderMode, displayFlags);
    });
}

// Runs in a fixed order: pose the bones, project the vertices, prepare normals and faces, then
// draw the base mode and on top of it back faces, selection, vertices and skeleton. Each step
// reads tables the one before it filled.
HRESULT CCharacterView::DrawCharacter(CViewportPane& pane, ICharacter* character, IMesh* meshArgument,
                                      const CMat4& world, ULONG time, IAnimation* animation, SHORT renderMode,
                                      ULONG displayFlags)
{
    ComPtr<IModel> model;
    character->GetModel(model.put());
    ComPtr<IMesh> mesh(meshArgument);
    if (!mesh && model)
        model->GetDefaultMesh(mesh.put());
    CMeshLock lock(mesh.Get());
    // The cached bones belong to the view's current time. A request for another time builds its
    // own pose even when the flag is set.
    const bool cached = UsesTransformCache(displayFlags) && time == time_;
    const SHORT number = pane.Number();
    // The batch sends its vertices through this view rather than straight to the renderer.
    batch_.SetDevice(static_cast<IScreenDevice*>(this));

    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    const BoneSet* bones = bones_.get();
    if (!cached) {
        if (!scratchBones_)
            scratchBones_ = std::make_unique<BoneSet>();
        // The scratch set may still hold this very pose from another pane of the scene. The world
        // matrix is part of the key because BuildBones works it into the bones.
        PosedBonesKey& key = posedBones_;
        if (!(sceneDrawing_ && key.valid && key.skeleton == skeleton.Get() && key.animation == animation &&
              key.time == time && std::memcmp(&key.world, &world, sizeof(key.world)) == 0)) {
            // BuildBones overwrites the set in place, so the key is withdrawn until it has
            // returned.
            key.valid = false;
            BuildBones(*scratchBones_, skeleton.Get(), time, animation, world);
            key = {true, skeleton.Get(), animation, time, world};
        }
        bones = scratchBones_.get();
    }

    // A character without mesh vertices skips the whole block but can still show its skeleton and
    // assignments below.
    if (lock.vertexCount > 0) {
        try {
            screenCache_.resize(std::max<std::size_t>(screenCache_.size(), std::size_t(lock.vertexCount)));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        bool sorting = false;
        // Only the textured mode draws material by material and needs the lists. If sorting cannot
        // start, the call ends with S_OK and nothing drawn; no render state has been changed yet,
        // so there is nothing to restore.
        if (renderMode == renderTextured &&
            FAILED(StartSortingFaces(model.Get(), lock.faces, lock.faceCount, &sorting)))
            return S_OK;
        // The light direction is the pane's own view direction, so the light moves with the camera
        // and shading differs between panes although the skinned normals are shared.
        const CVec3 lightDirection = RowOf(pane.Camera().ViewMatrix(pane.direction), 2).Normalized();
        const ULONG oldFill = ViewState(RS_FILLMODE);
        SetBoneScreenMatrices(pane, bones, world);
        SetBoneNormalMatrices(bones, world);
        keyPositions_.clear();
        ProjectMesh(lock.vertices, lock.vertexCount, mesh.Get(), animation, time, AnimationType() != 0,
                    renderMode == renderSmooth || renderMode == renderTextured);
        // Every mode but the wire and solid ones lights the corner normals:
        // flat, smooth and any other as smooth, textured as smooth.
        try {
            PrepareFaces(lock.vertices, lock.vertexCount, lock.faces, lock.faceCount,
                         renderMode != renderWire && renderMode != renderSolid, renderMode == renderFlat, time,
                         animation, sorting ? &faceLists_ : nullptr);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // The lists become readable only after Finish, and the faces are added in PrepareFaces, so
        // this has to stand between that call and the drawing.
        if (sorting && FAILED(FinishSortingFaces(model.Get(), lock.faces, lock.faceCount)))
            return S_OK;
        // Holds plain pointers into the locked mesh and the shared buffers. Resizing emittedFaces_
        // or screenCache_, or unlocking the mesh, would leave them dangling while the passes below
        // still use them.
        const ScreenMesh projected{lock.vertices, lock.vertexCount, emittedFaces_.faces.data(), lock.faceCount,
                                   screenCache_.data()};
        const ZOffsets offsets = OffsetsFor(settings_.selectionFillMode);
        // A texture left bound by an earlier draw would otherwise colour the untextured modes.
        if (renderMode != renderTextured)
            for (ULONG stage = 0; stage < kLayerCount; ++stage)
                SetTextureLayer(stage, nullptr);
        const ULONG oldAlpha = ViewState(RS_ALPHABLEND), oldSrc = ViewState(RS_SRCBLEND),
                    oldDest = ViewState(RS_DESTBLEND);

        // Draws the visible faces again as wire in the wire frame colour. It is the whole picture
        // in wire mode and an addition in the others, and it leaves RS_FILLMODE at wireframe.
        const auto overlay = [&] {
            SetViewState(RS_FILLMODE, FILL_WIREFRAME);
            SetZOffset(ULONG(FILL_WIREFRAME), offsets.overlayDepth, offsets.overlaySlope);
            EmitColoredTriangles(batch_, projected, settings_.wireFrameColor, kVisibleFaces);
            DisableZOffset(ULONG(FILL_WIREFRAME));
        };
        switch (renderMode) {
        case renderTextured: {
            SetViewState(RS_FILLMODE, FILL_SOLID);
            // The filled base pass takes a larger offset than the overlay and selection pairs of
            // OffsetsFor, which keeps the coplanar passes apart in depth.
            SetZOffset(ULONG(FILL_SOLID), 0.0003f, 3.0f);
            for (int i = 0; i < faceLists_.GetCount(); ++i) {
                const std::vector<LONG>& list = faceLists_.GetList(i);
                if (list.empty())
                    continue;
                ComPtr<IMaterial> material;
                const LONG id = faceLists_.GetMaterialID(i);
                // Faces whose material ID is negative or unknown to the model are still drawn,
                // with a null material and no texture layers.
                if (id < 0 || !model || FAILED(model->GetMaterialByID(ULONG(id), material.put())))
                    material = nullptr;
                SetMaterial(material.Get());
                float transparency = 0;
                ULONG oldColorBlend = 0, oldBlendFactor = 0;
                ULONG stages = 0;
                if (material) {
                    BestEffort(material->get_Transparency(&transparency));
                    // The blend factor is the opaque share: a transparency of 0.25 puts 0.75 into
                    // all four channels. The old states are read here because only this branch
                    // changes them.
                    if (transparency != 0) {
                        oldColorBlend = ViewState(RS_COLORBLEND);
                        oldBlendFactor = ViewState(RS_BLENDFACTOR);
                        const float keep = 1 - transparency;
                        SetViewState(RS_COLORBLEND, 1);
                        SetViewState(RS_BLENDFACTOR, ColorFromFloats(keep, keep, keep, keep));
                    }
                    ComPtr<IUserObject> object, child;
                    BestEffort(material->QueryInterface(IID_PPV_ARGS(object.put())));
                    // Walks the material's children and gives each one that is a texture layer the
                    // next free stage; others are passed over without using one. Children of
                    // layer, other, layer fill stages 0 and 1. The walk ends at kLayerCount
                    // stages, and does not begin if the material offers no IUserObject.
                    for (HRESULT hr = object ? object->GetFirstChild(child.put()) : E_FAIL;
                         SUCCEEDED(hr) && child && stages < kLayerCount;) {
                        ComPtr<ITextureLayer> layer;
                        if (SUCCEEDED(child->QueryInterface(IID_PPV_ARGS(layer.put()))) &&
                            SUCCEEDED(SetTextureLayer(stages, layer.Get())))
                            ++stages;
                        // The sibling goes into a second pointer so that `child` stays referenced
                        // while its own method is running.
                        ComPtr<IUserObject> next;
                        hr = child->GetNextSibling(next.put());
                        child = next;
                    }
                }
                const HeadLight light =
                    MaterialLight(settings_.ambientColor, settings_.diffuseColor, currentMaterial_.emissive,
                                  currentMaterial_.diffuse, currentMaterial_.ambient, lightDirection);
                // The normals are common to the whole mesh but the light depends on the material,
                // so shading is repeated for every list, limited to that list's faces.
                const CornerColors colors = skinned_.normals.Shade(light, &list);
                if (stages > 0) {
                    SetViewState(RS_ALPHABLEND, 1);
                    SetViewState(RS_SRCBLEND, BLEND_SRCALPHA);
                    SetViewState(RS_DESTBLEND, BLEND_INVSRCALPHA);
                }
                EmitFaceListTriangles(batch_, projected, list, colors);
                // The saved blend values were read under this same condition; without it, the
                // initial zeros would be written as states.
                if (transparency != 0) {
                    SetViewState(RS_COLORBLEND, oldColorBlend);
                    SetViewState(RS_BLENDFACTOR, oldBlendFactor);
                    SetViewState(RS_SRCBLEND, oldSrc);
                    SetViewState(RS_DESTBLEND, oldDest);
                }
                // Unbinds what this material bound, so that a following material with fewer layers
                // does not inherit the remaining ones.
                for (ULONG stage = 0; stage < stages; ++stage)
                    SetTextureLayer(stage, nullptr);
            }
            SetMaterial(nullptr);
            DisableZOffset(ULONG(FILL_SOLID));
            for (ULONG stage = 0; stage < kLayerCount; ++stage)
                SetTextureLayer(stage, nullptr);
            if (displayFlags & SHOW_OVERLAY)
                overlay();
            break;
        }
        case renderWire:
            overlay();
            break;
        case renderSolid: {
            // This mode takes its colour from the view's render state, not from the settings the
            // other modes use.
            const ULONG faceColor = ViewState(RS_FACECOLOR);
            SetViewState(RS_FILLMODE, FILL_SOLID);
            SetZOffset(ULONG(FILL_SOLID), 0.0003f, 3.0f);
            EmitColoredTriangles(batch_, projected, faceColor, kVisibleFaces);
            DisableZOffset(ULONG(FILL_SOLID));
            if (displayFlags & SHOW_OVERLAY)
                overlay();
            break;
        }
        default: { // flat and smooth
            const HeadLight light = PlainLight(settings_.ambientColor, settings_.diffuseColor, lightDirection);
            const CornerColors colors = skinned_.normals.Shade(light, nullptr);
            SetViewState(RS_FILLMODE, FILL_SOLID);
            SetZOffset(ULONG(FILL_SOLID), 0.0003f, 3.0f);
            EmitShadedTriangles(batch_, projected, colors, kVisibleFaces);
            DisableZOffset(ULONG(FILL_SOLID));
            if (displayFlags & SHOW_OVERLAY)
                overlay();
            break;
        }
        }

        // Back faces get the largest offset of the passes. They are drawn white, 0xFFFFFFFF, so
        // that the back face texture shows unchanged when one is cached; without one they stay
        // plain white.
        if (displayFlags & SHOW_BACKFACES) {
            const ULONG fill = renderMode == renderWire ? FILL_WIREFRAME : FILL_SOLID;
            SetZOffset(fill, 0.0004f, 4.0f);
            if (const ULONG image = CachedImage(backfaceTexture_.Get()))
                SetTexture(UINT(0), DeviceHandle(image));
            EmitBackFaceTriangles(batch_, projected, 0xFFFFFFFF, kVisibleFaces);
            DisableZOffset(fill);
            SetTextureLayer(ULONG(0), nullptr);
        }
        if (displayFlags & SHOW_SELECTION) {
            const ULONG fill = settings_.selectionFillMode ? FILL_SOLID : FILL_WIREFRAME;
            // As with materials, the factor is the share that remains: a selection transparency of
            // 0.3 gives 0.7. Blending is switched on only for a filled selection, so a wire
            // selection is drawn opaque.
            const float keep = 1 - settings_.selectionTransparency;
            SetViewState(RS_COLORBLEND, settings_.selectionFillMode ? 1 : 0);
            SetViewState(RS_BLENDFACTOR, ColorFromFloats(keep, keep, keep, keep));
            SetViewState(RS_FILLMODE, fill);
            SetZOffset(fill, offsets.selectionDepth, offsets.selectionSlope);
            EmitColoredTriangles(batch_, projected, settings_.selectedFaceColor, kSelectedVisibleFaces);
            DisableZOffset(fill);
            SetViewState(RS_COLORBLEND, 0);
        }
        if (displayFlags & SHOW_VERTICES) {
            SetViewState(RS_FILLMODE, FILL_POINT);
            SetZOffset(ULONG(FILL_POINT), 0.0f, 0.0f);
            EmitVertexPoints(batch_, projected, settings_.vertexColor, settings_.selectedVertexColor,
                             (displayFlags & SHOW_BACKFACES) != 0, settings_.coordSystem ? 2 : 1, vertexMarks_);
            DisableZOffset(ULONG(FILL_POINT));
        }
        // The four states saved before the first pass come back here together, since the passes
        // above change them freely.
        SetViewState(RS_FILLMODE, oldFill);
        SetViewState(RS_ALPHABLEND, oldAlpha);
        SetViewState(RS_SRCBLEND, oldSrc);
        SetViewState(RS_DESTBLEND, oldDest);
    }
    // The drawing above was the last to read the vertices and faces, so the mesh is released
    // before the skeleton and assignments are drawn.
    lock.Unlock();

    if (displayFlags & (SHOW_SKELETON | SHOW_ASSIGNMENTS | SHOW_ASSIGNMENTS2)) {
        // The bones lie inside the mesh, and with the depth test on its surface would hide them.
        SetViewState(RS_ZENABLE, 0);
        if (UsesTransformCache(displayFlags) && (displayFlags & (SHOW_ASSIGNMENTS | SHOW_ASSIGNMENTS2))) {
            // Stays 0 when no bone is selected or its ID cannot be read.
            BYTE selected = 0;
            if (ComPtr<IBone> bone = SelectedBone())
                BestEffort(bone->get_ID(&selected));
            DrawAssignments(pane, selected, world, displayFlags);
        }
        if ((displayFlags & SHOW_SKELETON) && skeleton)
            RenderSkeleton(number, skeleton.Get(), world, *bones);
        SetViewState(RS_ZENABLE, 1);
    }
    return S_OK;
}

// ---- RenderMesh ------------------------------------------------------------------------------------

STDMETHODIMP CCharacterView::RenderMesh(SHORT pane, IMesh* pmesh, tagMatrix* pmtxWorld, ULONG clrFace,
                                        ULONG clrBackface, SHORT renderMode, ULONG displayFlags) noexcept
{
    CViewportPane* target = nullptr;
    if (FAILED(PaneArgument(pane, &target)))
        return E_INVALIDARG;
    // A missing mesh counts as nothing to draw, not as an error, but the pane is checked first and
    // a bad one still fails.
    if (!pmesh)
        return S_OK;
    return ComBoundary(
        [&] { return DrawMesh(*target, pmesh, WorldOf(pmtxWorld), clrFace, clrBackface, renderMode, displayFlags); });
}

// A simpler pass than DrawCharacter: one face colour, no material lists and no texture layers.
// Even the textured mode is drawn here as plain lit faces.
HRESULT CCharacterView::DrawMesh(CViewportPane& pane, IMesh* mesh, const CMat4& world, ULONG clrFace, ULONG clrBackface,
                                 SHORT renderMode, ULONG displayFlags)
{
    CMeshLock lock(mesh);
    if (lock.vertexCount <= 0 && lock.faceCount <= 0)
        return S_OK;
    try {
        screenCache_.resize(std::max<std::size_t>(screenCache_.size(), std::size_t(lock.vertexCount)));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    batch_.SetDevice(static_cast<IScreenDevice*>(this));
    const bool cached = UsesTransformCache(displayFlags);
    // Without the cache flag there are no bones, so the mesh is placed rigidly by `world`; mesh
    // keys are left out in that case too.
    const BoneSet* bones = cached ? CachedBonesWith(world) : nullptr;
    SetBoneScreenMatrices(pane, bones, world);
    SetBoneNormalMatrices(bones, world);
    keyPositions_.clear();
    ProjectMesh(lock.vertices, lock.vertexCount, mesh, frameAnimation_.Get(), time_, cached && AnimationType() != 0,
                renderMode == renderSmooth || renderMode == renderTextured);
    // Relies on the order of the render mode values: those from renderFlat to renderTextured are
    // lit, and a mode outside that range is drawn in the plain face colour.
    const bool lit = renderMode >= renderFlat && renderMode <= renderTextured;
    try {
        PrepareFaces(lock.vertices, lock.vertexCount, lock.faces, lock.faceCount, lit, renderMode == renderFlat, time_,
                     frameAnimation_.Get());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const ScreenMesh projected{lock.vertices, lock.vertexCount, emittedFaces_.faces.data(), lock.faceCount,
                               screenCache_.data()};
    CornerColors colors;
    if (lit) {
        const CVec3 lightDirection = RowOf(pane.Camera().ViewMatrix(pane.direction), 2).Normalized();
        // The caller's face colour takes the place of the ambient colour here, which is how it
        // reaches lit faces; unlit ones receive it directly below.
        colors = skinned_.normals.Shade(PlainLight(clrFace, settings_.diffuseColor, lightDirection), nullptr);
    }
    const ULONG fill = renderMode == renderWire ? FILL_WIREFRAME : FILL_SOLID;
    // The offsets step down by pass: 0.0002 for back faces, 0.0001 for front faces and 0 for the
    // selection, so that coplanar triangles do not compete in depth.
    SetZOffset(fill, 0.0001f, 2.0f);
    if (lit)
        EmitShadedTriangles(batch_, projected, colors, kVisibleFaces);
    else
        EmitColoredTriangles(batch_, projected, clrFace, kVisibleFaces);
    if (displayFlags & SHOW_BACKFACES) {
        SetZOffset(fill, 0.0002f, 2.0f);
        EmitBackFaceTriangles(batch_, projected, clrBackface, kVisibleFaces);
    }
    DisableZOffset(fill);
    if (displayFlags & SHOW_SELECTION) {
        const ULONG selectionFill = settings_.selectionFillMode ? FILL_SOLID : FILL_WIREFRAME;
        const float keep = 1 - settings_.selectionTransparency;
        SetViewState(RS_COLORBLEND, settings_.selectionFillMode ? 1 : 0);
        SetViewState(RS_BLENDFACTOR, ColorFromFloats(keep, keep, keep, keep));
        SetZOffset(selectionFill, 0.0f, 0.0f);
        EmitColoredTriangles(batch_, projected, settings_.selectedFaceColor, kSelectedVisibleFaces);
        DisableZOffset(selectionFill);
    }
    return S_OK;
}

// ---- RenderLines ------------------------------------------------------------------------------------

STDMETHODIMP CCharacterView::RenderLines(SHORT pane, IMesh* pmesh, tagLine* plines, LONG numLines, tagMatrix* pmtxWorld,
                                         ULONG clr) noexcept
{
    CViewportPane* target = nullptr;
    if (FAILED(PaneArgument(pane, &target)))
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        CMeshLock lock(pmesh);
        // A mesh without vertices fails, whereas an empty line list succeeds, because a line can
        // only name vertices of the mesh.
        if (lock.vertexCount <= 0)
            return E_FAIL;
        if (!plines || numLines <= 0)
            return S_OK;
        const CMat4 world = WorldOf(pmtxWorld);
        std::vector<tagMatrix> matrices(256, tagMatrix(world));
        // The cached pose belongs to the frame mesh alone; lines of another mesh follow `world`.
        // The test is for the same COM object, because one object may be reached through different
        // interface pointers.
        if (frameMesh_ && SameComObject(pmesh, frameMesh_.Get()))
            for (std::size_t i = 0; i < 256; ++i)
                if (bones_->present[i]) {
                    // The bone's matrix is applied first and the caller's world after it, the same
                    // order as in CachedBonesWith.
                    CMat4 m(bones_->skinning[i]);
                    m.Multiply(world);
                    matrices[i] = m;
                }
        const ULONG color = DeviceColor(clr);
        worldPoints_.clear();
        // The single colour is passed with a count of 1, so DrawClippedLines uses it for the whole
        // batch. The points are cleared afterwards to begin the next batch.
        const auto flush = [&] {
            if (!worldPoints_.empty())
                DrawClippedLines(*target, worldPoints_.data(), &color, int(worldPoints_.size() / 2), 1);
            worldPoints_.clear();
        };
        for (LONG i = 0; i < numLines; ++i) {
            const tagLine& line = plines[i];
            // The line is dropped as a whole when either end is out of range. Adding just one end
            // would shift the pairing of all points after it in the batch.
            if (line.start < 0 || line.start >= lock.vertexCount || line.end < 0 || line.end >= lock.vertexCount)
                continue;
            for (LONG index : {line.start, line.end}) {
                const tagVornVertex& v = lock.vertices[index];
                const float blends[3] = {v.blend0, v.blend1, v.blend2};
                worldPoints_.push_back(SkinPoint({v.x, v.y, v.z}, v.matrixIndex, blends, matrices.data()));
            }
            if (int(worldPoints_.size()) >= 2 * kLocalLines)
                flush();
        }
        // Sends the last partial batch; after an exact multiple of 128 lines it finds nothing left
        // and does no drawing.
        flush();
        return S_OK;
    });
}

// ---- RenderVertices ------------------------------------------------------------------------------

STDMETHODIMP CCharacterView::RenderVertices(SHORT pane, IMesh* pmesh, USHORT* pIndex, LONG numIndex,
                                            tagMatrix* pmtxWorld, ULONG clr, ULONG clrSel, float vertSize,
                                            ULONG displayFlags) noexcept
{
    CViewportPane* target = nullptr;
    if (FAILED(PaneArgument(pane, &target)))
        return E_INVALIDARG;
    return ComBoundary([&] {
        return DrawVertexPoints(*target, pmesh, pIndex, numIndex, WorldOf(pmtxWorld), clr, clrSel, vertSize,
                                displayFlags);
    });
}

// Finds posed world positions, projects them, and then draws either all eligible vertices or just
// those on faces turned towards the eye. Colours depend on the selection flag, and hidden vertices
// are left out in both cases.
HRESULT CCharacterView::DrawVertexPoints(CViewportPane& pane, IMesh* mesh, const USHORT* index, LONG indexCount,
                                         const CMat4& world, ULONG clr, ULONG clrSel, float size, ULONG displayFlags)
{
    CMeshLock lock(mesh);
    if (lock.vertexCount <= 0)
        return E_FAIL;
    const bool cached = UsesTransformCache(displayFlags);
    const BoneSet* bones = cached ? CachedBonesWith(world) : nullptr;
    SetBoneScreenMatrices(pane, bones, world);
    const std::size_t count = std::size_t(lock.vertexCount);
    worldPoints_.resize(count);
    screenCache_.resize(std::max(screenCache_.size(), count));
    // The marks are shared with the vertex pass of DrawCharacter, so old ones must be cleared
    // before the index list is entered.
    vertexMarks_.assign(count, 0);
    // Posed world positions: from the mesh keys of the view's animation
    // under vertex animation, else skinned; the eye test uses them too.
    ComPtr<IMeshKeyList> keys = AnimationType() != 0 ? MeshKeysOf(mesh, frameAnimation_.Get()) : nullptr;
    std::vector<tagMatrix> worldBones(256, tagMatrix(world));
    if (cached)
        for (std::size_t i = 0; i < 256; ++i)
            worldBones[i] = bones->skinning[i];
    // Every vertex is skinned first, even when keys exist: keys may cover fewer vertices than the
    // mesh has, and the rest keep these positions.
    for (std::size_t k = 0; k < count; ++k) {
        const tagVornVertex& v = lock.vertices[k];
        const float blends[3] = {v.blend0, v.blend1, v.blend2};
        worldPoints_[k] = SkinPoint({v.x, v.y, v.z}, v.matrixIndex, blends, worldBones.data());
    }
    if (keys) {
        LONG keyed = 0;
        keys->GetNumVertices(&keyed);
        // Keeps the loop below inside worldPoints_ when the keys hold more vertices than the mesh.
        keyed = std::min<LONG>(keyed, lock.vertexCount);
        if (keyed > 0) {
            keyPositions_.assign(std::size_t(keyed), tagVertex3d{0, 0, 0});
            keys->GetInterpolatedVertsByTime(time_, FramesPerSecond(frameAnimation_.Get(), 20), keyPositions_.data(),
                                             nullptr, keyed);
            // Keyed positions already contain the animation, so they are placed by `world` alone
            // and no bone is applied.
            for (std::size_t k = 0; k < std::size_t(keyed); ++k)
                TransformVec3(world, keyPositions_[k], worldPoints_[k]);
        }
    }
    const CMat4 screen = pane.Camera().FullTransform(pane.direction, pane.Placement());
    ProjectPoints(screen, worldPoints_.data(), screenCache_.data(), lock.vertexCount);

    // A list as long as the vertex array is taken to mean the whole mesh. With 100 vertices, a
    // list of 100 makes all of them eligible, while a list of 99 admits only the vertices it
    // names.
    const bool listed = index && indexCount > 0 && indexCount != lock.vertexCount;
    if (listed)
        for (LONG i = 0; i < indexCount; ++i)
            if (index[i] < count)
                vertexMarks_[index[i]] = 1;
    const auto eligible = [&](std::size_t k) { return !listed || vertexMarks_[k]; };
    const ULONG normal = DeviceColor(clr);
    // Without the selection flag both colours are the same, so the point lambda needs no second
    // test.
    const ULONG selected = (displayFlags & SHOW_SELECTION) ? DeviceColor(clrSel) : normal;
    float oldSize = 1;
    GetPointSize(&oldSize);
    SetPointSize(size);
    batch_.SetDevice(static_cast<IScreenDevice*>(this));
    const auto point = [&](std::size_t k) {
        const tagVornVertex& v = lock.vertices[k];
        if (v.flags & kElementHidden)
            return;
        batch_.AddPoint(DeviceVertexAt(screenCache_[k], (v.flags & kElementSelected) ? selected : normal, 0, 0));
    };
    if (displayFlags & SHOW_BACKFACES) {
        // No face is consulted here, so vertices that belong to no face appear as well. A negative
        // rhw means the point lies behind the eye, where its screen position has no use.
        for (std::size_t k = 0; k < count; ++k)
            if (eligible(k) && screenCache_[k].rhw >= 0)
                point(k);
    } else {
        // Faces that face the eye (in orthographic panes: the view direction).
        const CMat4& view = pane.Camera().ViewMatrix(pane.direction);
        const CVec3 eye = RowOf(view, 3), forward = RowOf(view, 2).Normalized();
        const bool perspective = !IsOrthographic(pane.direction);
        std::vector<BYTE> drawn(count, 0);
        for (LONG f = 0; f < lock.faceCount; ++f) {
            const tagVornTriangle& face = lock.faces[f];
            if (face.index[0] >= count || face.index[1] >= count || face.index[2] >= count)
                continue;
            tagVertex3d n{0, 0, 1};
            ComputeFaceNormal(worldPoints_[face.index[0]], worldPoints_[face.index[1]], worldPoints_[face.index[2]], n);
            const tagVertex3d& p = worldPoints_[face.index[0]];
            // Negative means the face is turned to the viewer. With the eye at (0, 0, -10), a
            // corner at the origin and a normal of (0, 0, -1), the result is -10. Orthographic
            // rays are parallel, so there the view direction replaces the vector from the eye.
            const float facing = perspective ? (p.x - eye.x) * n.x + (p.y - eye.y) * n.y + (p.z - eye.z) * n.z
                                             : forward.x * n.x + forward.y * n.y + forward.z * n.z;
            // Written as a negation so that edge-on faces, which give 0, and NaN from broken
            // positions are rejected too.
            if (!(facing < 0))
                continue;
            for (USHORT k : face.index) {
                // When the whole mesh is drawn, a vertex shared by several facing faces is added
                // once.
                if (!eligible(k) || screenCache_[k].rhw < 0 || (!listed && drawn[k]))
                    continue;
                drawn[k] = 1;
                point(k);
            }
        }
    }
    // Points wait in the batch until it is flushed, so this must come before the old point size is
    // restored.
    batch_.FlushPoints();
    SetPointSize(oldSize);
    return S_OK;
}

// ---- RenderAxis ------------------------------------------------------------------------------------

STDMETHODIMP CCharacterView::RenderAxis(SHORT pane, tagMatrix* pmtx, float scale, ULONG axisFlags,
                                        ULONG selFlags) noexcept
{
    CViewportPane* target = nullptr;
    if (FAILED(PaneArgument(pane, &target)))
        return E_INVALIDARG;
    return ComBoundary([&] {
        const CMat4 frame = WorldOf(pmtx);
        const ULONG x = DeviceColor(settings_.xAxisColor), y = DeviceColor(settings_.yAxisColor),
                    z = DeviceColor(settings_.zAxisColor);
        // The marks of a plane run from its outer corner back to 0.8 of the scale: at scale 10 the
        // XY marks go from (10, 10, 0) to (8, 10, 0) and to (10, 8, 0).
        const float s = scale, c = 0.8f * scale;
        struct Segment {
            ULONG flag;
            tagVertex3d from, to;
            ULONG color;
        };
        // A plane's marks take the colour halfway between those of its two axes.
        const ULONG xy = LerpColorBytes(x, y, 0.5f), xz = LerpColorBytes(x, z, 0.5f), yz = LerpColorBytes(y, z, 0.5f);
        const Segment segments[] = {
            {AXIS_X, {0, 0, 0}, {s, 0, 0}, x},   {AXIS_Y, {0, 0, 0}, {0, s, 0}, y},
            {AXIS_Z, {0, 0, 0}, {0, 0, s}, z},   {AXIS_XY, {s, s, 0}, {c, s, 0}, xy},
            {AXIS_XY, {s, s, 0}, {s, c, 0}, xy}, {AXIS_XZ, {s, 0, s}, {s, 0, c}, xz},
            {AXIS_XZ, {s, 0, s}, {c, 0, s}, xz}, {AXIS_YZ, {0, s, s}, {0, c, s}, yz},
            {AXIS_YZ, {0, s, s}, {0, s, c}, yz},
        };
        std::vector<tagVertex3d> points;
        std::vector<ULONG> colors;
        for (const Segment& segment : segments) {
            if (!(axisFlags & segment.flag))
                continue;
            tagVertex3d a{}, b{};
            TransformVec3(frame, segment.from, a);
            TransformVec3(frame, segment.to, b);
            points.push_back(a);
            points.push_back(b);
            // One colour is stored per segment against two points, so colors.size() is also the
            // number of lines. A selected segment turns white.
            colors.push_back((selFlags & segment.flag) ? 0xFFFFFFFFu : segment.color);
        }
        if (!colors.empty())
            DrawClippedLines(*target, points.data(), colors.data(), int(colors.size()));
        if (!(axisFlags & AXIS_LABELS))
            return S_OK;
        struct Glyph {
            ULONG flag;
            tagVertex3d tip;
            ULONG color;
            std::vector<float> strokes; // x0, y0, x1, y1 per stroke
        };
        // The gap of 8 is in the units of the frame, not in pixels: at scale 10 the labels stand
        // at 18 along their axes.
        const float t = s + 8;
        const Glyph glyphs[] = {
            {AXIS_X, {t, 0, 0}, x, {-0.25f, -0.25f, 0.25f, 0.25f, 0.25f, -0.25f, -0.25f, 0.25f}},
            {AXIS_Y, {0, t, 0}, y, {-0.25f, -0.25f, 0, 0.25f, 0.25f, -0.25f, -0.25f, 0.6f}},
            {AXIS_Z,
             {0, 0, t},
             z,
             {-0.25f, -0.25f, 0.25f, -0.25f, 0.25f, -0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f, 0.25f}},
        };
        const CMat4 screen = target->Camera().FullTransform(target->direction, target->Placement());
        std::vector<tagDeviceVertex> letters;
        for (const Glyph& glyph : glyphs) {
            if (!(axisFlags & glyph.flag))
                continue;
            tagVertex3d tip{};
            TransformVec3(frame, glyph.tip, tip);
            tagVertexScreen at{};
            ProjectPoints(screen, &tip, &at, 1);
            // A tip behind the eye would project to a misleading place on the screen, so its
            // letter is left out.
            if (at.rhw < 0)
                continue;
            // Strokes are offsets from the projected tip, multiplied by 20 pixels: 0.25 becomes 5,
            // so the X is 10 pixels wide at any distance. Two floats make one vertex, so its eight
            // floats give four vertices and two lines.
            for (std::size_t i = 0; i + 1 < glyph.strokes.size(); i += 2)
                letters.push_back(
                    {at.x + glyph.strokes[i] * 20, at.y + glyph.strokes[i + 1] * 20, 0.5f, 1.0f, glyph.color, 0, 0});
        }
        // The letters are screen vertices already and bypass DrawClippedLines. The count passed is
        // that of vertices, not strokes.
        if (!letters.empty())
            DrawLines(letters.data(), int(letters.size()));
        return S_OK;
    });
}

// ---- clipped world lines -----------------------------------------------------------------------------

HRESULT CCharacterView::DrawClippedLines(CViewportPane& pane, const tagVertex3d* points, const ULONG* colors, int lines,
                                         int colorCount)
{
    // Takes two points per line. Lines are cut in world space because they reach the renderer as
    // screen vertices, and an end behind the eye cannot be projected properly.
    if (!points || !colors || lines <= 0)
        return S_OK;
    const SHORT d = pane.direction;
    const CMat4& view = pane.Camera().ViewMatrix(d);
    const CVec3 eye = RowOf(view, 3), forward = RowOf(view, 2).Normalized();
    const float nearDistance = pane.Camera().NearClip(d);
    const tagVertex3d nearPoint{eye.x + nearDistance * forward.x, eye.y + nearDistance * forward.y,
                                eye.z + nearDistance * forward.z};
    const CMat4 screen = pane.Camera().FullTransform(d, pane.Placement());
    // A negative count, or one equal to the number of lines, means a colour for each line;
    // otherwise the first colour serves them all. A count of 1 with a single line gives the same
    // result either way.
    const bool perLine = colorCount < 0 || colorCount == lines;
    // The signed distance along the unit view direction from the near plane: negative is on the
    // eye's side, and 0 on the plane counts as visible.
    const auto side = [&](const tagVertex3d& p) {
        return (p.x - nearPoint.x) * forward.x + (p.y - nearPoint.y) * forward.y + (p.z - nearPoint.z) * forward.z;
    };
    batch_.SetDevice(static_cast<IScreenDevice*>(this));
    for (int i = 0; i < lines; ++i) {
        tagVertex3d a = points[2 * i], b = points[2 * i + 1];
        const float sa = side(a), sb = side(b);
        if (sa < 0 && sb < 0)
            continue;
        // Exactly one end lies before the plane here, so the line crosses it and is not parallel
        // to it. With the plane at z = 1, an end at z = -1 and the other at z = 3, the first moves
        // to z = 1 and the second stays.
        if (sa < 0 || sb < 0) {
            tagVertex3d& behind = sa < 0 ? a : b;
            const tagVertex3d& front = sa < 0 ? b : a;
            const tagVertex3d direction{front.x - behind.x, front.y - behind.y, front.z - behind.z};
            // Starts at the old end, so the point is defined even if the intersection writes
            // nothing.
            tagVertex3d cut = behind;
            IntersectRayPlane(behind, direction, nearPoint, forward, cut);
            behind = cut;
        }
        tagVertexScreen ends[2];
        const tagVertex3d both[2] = {a, b};
        ProjectPoints(screen, both, ends, 2);
        const ULONG color = perLine ? colors[i] : colors[0];
        batch_.AddLine(DeviceVertexAt(ends[0], color, 0, 0), DeviceVertexAt(ends[1], color, 0, 0));
    }
    batch_.FlushLines();
    return S_OK;
}

} // namespace kinovane
