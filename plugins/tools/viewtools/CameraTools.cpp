/*
 * Turns mouse drags into new view matrices for a pane, for orbiting, panning and zooming. A press
 * records the starting pixel, and each move reads the current matrix from the viewer, applies the
 * step since the last pixel and writes the result back, so a press has to come before the moves.
 * The orbit also fixes its look-at point, handle and distance at the press; drawing, cursor choice
 * and hit testing all work from that same look-at point. In the matrices, rows 0 to 2 are the
 * camera's axes and row 3 is its position. When a camera bone is followed instead, render events
 * copy the bone's transform to the pane and drags do nothing.
 */
#include "ViewTools.h"

#include "KitWeights.h"
#include "MeshAnimation.h"
#include "ScreenDevice.h"
#include "com/BestEffort.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kinovane::viewtools {

namespace {

// The Selected flag of a bone is read from its child object of this class, not from the bone
// itself; see SelectedBonesCenter.
constexpr DWORD kMatrixClassId = 56;
// The angle between two neighbouring points of the 32-segment circle in Render2d, in radians.
constexpr float kTwoPiBy32 = 0.19634955f;

// With row vectors, rows 0 to 2 give the axes and row 3, elements 12 to 14, the translation. The
// fourth column is left out.
CVec3 Row(const tagMatrix& m, int row) noexcept
{
    return CVec3(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]);
}

// A direction times the 3 x 3 part of m (row vectors).
CVec3 Turn(const CVec3& v, const tagMatrix& m) noexcept
{
    return CVec3(v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
                 v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]);
}

// The direction of (dx, dy) in degrees, 0 to under 360, counted from +x towards +y.
float Direction(float dx, float dy) noexcept
{
    // The centre itself has no direction, so a cursor resting exactly there counts as 0 degrees.
    if (dx == 0 && dy == 0)
        return 0;
    float angle = std::atan2(dy, dx) / kDegreesToRadians;
    // atan2 answers from -180 to 180 degrees: (0, -1) gives -90, which becomes 270 here.
    if (angle < 0)
        angle += 360;
    // A tiny negative angle such as -0.000001 rounds to exactly 360 in float once 360 is added.
    // The cap keeps the result under 360.
    return angle >= 360 ? 359 : angle;
}

struct PaneSize {
    float w = 0;
    float h = 0;
};

// A null view or a failed call gives 0 x 0, so callers need no error path: their centre and radius
// simply become 0.
PaneSize SizeOf(ICharacterView* view, SHORT pane) noexcept
{
    RECT rect{};
    if (!view || FAILED(view->GetPaneRect(pane, &rect)))
        return {};
    return {float(rect.right - rect.left), float(rect.bottom - rect.top)};
}

// The mean of the given points; the origin for none.
struct MeanOf {
    CVec3 sum;
    int count = 0;
    void Add(const tagVertex3d& p) noexcept
    {
        sum.Add(p);
        ++count;
    }
    CVec3 Get() const noexcept { return count ? CVec3(sum.x / count, sum.y / count, sum.z / count) : CVec3(); }
};

// Bone matrices indexed by bone ID; 256 entries cover every value of the BYTE IDs. A nonzero map
// entry marks an ID whose matrix the skeleton filled in. The object takes about 17 KB, so its
// users put it on the heap rather than on the stack.
struct Transforms {
    tagMatrix matrices[256];
    ULONG map[256];
    Transforms() noexcept
    {
        // IDs the skeleton does not fill keep a default matrix and a zero map entry, so they never
        // hold random memory.
        for (tagMatrix& m : matrices)
            m = CMat4();
        std::fill(std::begin(map), std::end(map), 0UL);
    }
};

} // namespace

std::span<const ToolCategory> CRotateCamera::Categories() const noexcept
{
    // The IDs of the three user point coordinates, the same ones SetCurPoint announces while the
    // marker is dragged.
    static constexpr DISPID kUserPoint[] = {200, 201, 202};
    // Static because the returned span still refers to the array after the call.
    static const ToolCategory kMap[] = {{301, 109, false, kUserPoint}, {300, 106, true, {}}};
    return kMap;
}

std::span<const ToolDataType> CRotateCamera::DataTypes() const noexcept
{
    static const ToolDataType kTypes[] = {{L"CameraObject", kDropDownType}};
    return kTypes;
}

// Fills the choices for the look-at mode (1) and the camera object (30), and returns false for
// other IDs. If the character or its cameras cannot be reached, the answer is still true, with an
// empty list.
bool CRotateCamera::EnumList(DISPID id, std::vector<ToolChoice>& list)
{
    if (id == 1) {
        list = {{L"(0,0,0)", kLookOrigin, VT_I2},
                {L"Center Of Mass", kLookCenterOfMass, VT_I2},
                {L"Center Of Selection", kLookCenterOfSelection, VT_I2},
                {L"User Point", kLookUserPoint, VT_I2},
                {L"Hit Test", kLookHitTest, VT_I2},
                {L"Floating Camera", kLookFloating, VT_I2},
                {L"Camera Object", kLookCameraObject, VT_I2}};
        return true;
    }
    if (id != 30)
        return false;
    // The cameras of the active character, named as the skeleton's bones.
    list.clear();
    ComPtr<ICharacter> character;
    ComPtr<IUserObject> root;
    ComPtr<IUserClass> cameraClass;
    ComPtr<IEnumUserObjects> cameras;
    LONG count = 0;
    if (!editChar_ || FAILED(editChar_->GetCharacter(character.put())) || !character || FAILED(character.As(&root)) ||
        FAILED(root->GetClassByName(L"Camera", cameraClass.put())) || !cameraClass ||
        FAILED(root->GetChildrenByDerivedClass(cameraClass.Get(), cameras.put(), &count, 3)) || !cameras)
        return true;
    for (;;) {
        ComPtr<IUserObject> camera;
        ULONG fetched = 0;
        // The enumerator signals its end with a result other than S_OK, so one test covers both
        // the end and a failure.
        if (cameras->Next(1, camera.put(), &fetched) != S_OK || fetched != 1 || !camera)
            break;
        wchar_t name[64] = {};
        BestEffort(camera->GetName(name, 64));
        // GetName's result is ignored, so the terminator is set by hand. After a failure that
        // wrote nothing the name is empty.
        name[63] = 0;
        // The number of a choice is its position, taken before the push: the first camera gets 0,
        // the second 1.
        list.push_back({name, LONG(list.size()), VT_BSTR});
    }
    return true;
}

void CRotateCamera::OnStartup() noexcept
{
    // Drops the subscriptions of an earlier startup first, so a second call cannot leave two at
    // once.
    OnShutdown();
    // The render events drive OnRender, which follows the camera bone; the root events drive
    // OnRootNotify. If an allocation fails the pointer stays null and the tool runs without those
    // events.
    if (viewer_)
        viewEvents_.reset(new (std::nothrow) CSinkAdvise(viewer_.Get(), static_cast<IViewRenderSink*>(this),
                                                         __uuidof(IViewRenderSink)));
    if (editChar_)
        rootEvents_.reset(new (std::nothrow) CSinkAdvise(editChar_.Get(), static_cast<IRootNotifySink*>(this),
                                                         __uuidof(IRootNotifySink)));
}

void CRotateCamera::OnShutdown() noexcept
{
    viewEvents_.reset();
    rootEvents_.reset();
}

STDMETHODIMP CRotateCamera::get_LookAt(short* pVal) noexcept
{
    return ValueOut(mode_, pVal);
}

STDMETHODIMP CRotateCamera::put_LookAt(short newVal) noexcept
{
    // The number is stored as given. One outside the enum behaves like the origin, through the
    // default case of LookAtPoint.
    mode_ = newVal;
    // Does nothing unless the new mode is the camera object, so it needs no test here.
    FollowCameraBoneAll();
    if (viewer_)
        BestEffort(viewer_->Redraw(1));
    return S_OK;
}

STDMETHODIMP CRotateCamera::get_ShowLookAt(VARIANT_BOOL* pVal) noexcept
{
    return ValueOut(showLookAt_, pVal);
}

STDMETHODIMP CRotateCamera::put_ShowLookAt(VARIANT_BOOL newVal) noexcept
{
    // Callers may pass any nonzero value as true; storing exactly VARIANT_TRUE lets the getter
    // return a proper boolean.
    showLookAt_ = newVal ? VARIANT_TRUE : VARIANT_FALSE;
    if (viewer_)
        BestEffort(viewer_->Redraw(1));
    return S_OK;
}

STDMETHODIMP CRotateCamera::get_AllowRoll(VARIANT_BOOL* pVal) noexcept
{
    return ValueOut(allowRoll_, pVal);
}

STDMETHODIMP CRotateCamera::put_AllowRoll(VARIANT_BOOL newVal) noexcept
{
    // No redraw is needed: the setting only changes what Classify answers at the next press or
    // cursor update, not what is drawn.
    allowRoll_ = newVal ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CRotateCamera::get_CameraObject(BSTR* pVal) noexcept
{
    return CopyTextOut(cameraObject_.c_str(), pVal);
}

STDMETHODIMP CRotateCamera::put_CameraObject(BSTR newVal) noexcept
{
    // Assigning the string can throw for lack of memory, and this method is noexcept, hence the
    // wrapper.
    return ComBoundary([&]() -> HRESULT {
        // A null BSTR is the usual way to pass an empty string, and an empty name means that no
        // bone is followed.
        cameraObject_ = newVal ? newVal : L"";
        FollowCameraBoneAll();
        if (viewer_)
            BestEffort(viewer_->Redraw(1));
        return S_OK;
    });
}

HRESULT CRotateCamera::GetCoordinate(int axis, float* value) noexcept
{
    // Axis 0 is x and 1 is y; any other number means z. PutCoordinate chooses the same way.
    return ValueOut(axis == 0 ? userPoint_.x : axis == 1 ? userPoint_.y : userPoint_.z, value);
}

HRESULT CRotateCamera::PutCoordinate(int axis, float value) noexcept
{
    (axis == 0 ? userPoint_.x : axis == 1 ? userPoint_.y : userPoint_.z) = value;
    // In the other modes the user point is not on screen, so changing it needs no redraw. In this
    // mode Render2d fetches the new point itself.
    if (mode_ == kLookUserPoint && viewer_)
        BestEffort(viewer_->Redraw(1));
    return S_OK;
}

// Finds which part of the orbit circle lies under a pixel, using the geometry Render2d draws. The
// order counts: handles come first, as they straddle the circle and their outer half would
// otherwise count as roll.
int CRotateCamera::Classify(SHORT pane, float x, float y) noexcept
{
    const PaneSize size = SizeOf(viewer_.Get(), pane);
    // A 400 x 300 pane gives 0.95 * 300 * 0.5 = 142.5, so the top handle is at (200, 7.5).
    // Render2d has the same formula, and the two must change together.
    const float radius = 0.95f * std::min(size.w, size.h) * 0.5f;
    const float cx = size.w / 2;
    const float cy = size.h / 2;
    // Compares squares: 121 is a reach of 11 pixels around the handle's centre, twice that of the
    // 11-pixel-wide ellipse drawn there.
    auto closeTo = [&](float hx, float hy) { return (x - hx) * (x - hx) + (y - hy) * (y - hy) < 121.0f; };
    if (closeTo(cx, cy - radius) || closeTo(cx, cy + radius))
        return 1;
    if (closeTo(cx - radius, cy) || closeTo(cx + radius, cy))
        return 2;
    const float fromCenter = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    // The condition groups as (inside or no roll) ? 0 : 3. Outside the circle a drag rolls only
    // when rolling is allowed and otherwise turns freely.
    return fromCenter <= radius * radius || !allowRoll_ ? 0 : 3;
}

// Measures from lookAt_, so the caller must bring that up to date first. A point that cannot be
// projected counts as not near.
bool CRotateCamera::NearMarker(SHORT pane, float x, float y) noexcept
{
    tagVertex3d point = lookAt_;
    tagVertexScreen screen{};
    if (!viewer_ || FAILED(viewer_->WorldToScreen(pane, &point, 1, &screen)))
        return false;
    const float dx = x - screen.x;
    const float dy = y - screen.y;
    return dx * dx + dy * dy < markerRadius_ * markerRadius_;
}

// Only the hit test mode uses the view and the pixel; the others may be asked with any values, as
// Render2d does with (0, 0).
CVec3 CRotateCamera::LookAtPoint(SHORT pane, SHORT view, float x, float y) noexcept
{
    switch (mode_) {
    case kLookCenterOfMass:
        return CenterOfMass();
    case kLookCenterOfSelection:
        return CenterOfSelection();
    case kLookUserPoint:
        return userPoint_;
    case kLookHitTest:
        if (view == kPerspective && viewer_) {
            ComPtr<IMesh> mesh;
            ComPtr<ISkeleton> skeleton;
            ComPtr<IAnimation> animation;
            if (editChar_) {
                BestEffort(editChar_->GetSelMesh(mesh.put()));
                BestEffort(editChar_->GetSkeleton(skeleton.put()));
                BestEffort(editChar_->GetSelAnimation(animation.put()));
            }
            ULONG time = 0;
            BestEffort(viewer_->get_Time(&time));
            tagVertex2d at{x, y};
            CMat4 identity;
            tagVertex3d hit{};
            // Tries the mesh under the cursor first, then the world position of the bare pixel. If
            // both fail, the hit of an earlier press stays in force.
            if (FAILED(viewer_->HitTestMesh(pane, &at, 0, mesh.Get(), &identity, skeleton.Get(), time, animation.Get(),
                                            nullptr, &hit, nullptr)) &&
                FAILED(viewer_->ScreenToWorld(pane, &at, 1, &hit)))
                return hitPoint_;
            hitPoint_ = hit;
        }
        // Outside the perspective view nothing is tested, and the last hit made in a perspective
        // pane is used again.
        return hitPoint_;
    case kLookFloating: {
        SHORT focus = 0;
        tagMatrix camera = CMat4();
        if (viewer_ && SUCCEEDED(viewer_->GetFocusPane(&focus)))
            BestEffort(viewer_->GetViewMatrix(focus, kPerspective, &camera));
        // The focused pane's camera is its own look-at point. For a press in that pane distance_
        // becomes 0, so a drag turns the camera on the spot.
        return Row(camera, 3);
    }
    case kLookCameraObject: {
        ComPtr<ISkeleton> skeleton;
        ComPtr<IBone> bone;
        BSTR name = SysAllocString(cameraObject_.c_str());
        tagMatrix transform = CMat4();
        BYTE id = 0;
        // If any step fails, transform keeps its default value and the answer is that matrix's row
        // 3.
        if (name && editChar_ && viewer_ && SUCCEEDED(editChar_->GetSkeleton(skeleton.put())) && skeleton &&
            SUCCEEDED(skeleton->GetBoneByName(name, bone.put())) && bone && SUCCEEDED(bone->get_ID(&id)))
            BestEffort(viewer_->GetBoneTransform(id, &transform));
        // SysFreeString accepts null, so a failed allocation needs no separate path.
        SysFreeString(name);
        return Row(transform, 3);
    }
    default:
        return CVec3();
    }
}

// Takes the plain mean of points, with no weighting by area or volume. The points are the mesh
// key's vertices for animation type 1 and the stored vertices without an animation. In the other
// cases, or when those give no points, they are the bone positions at the current frame.
CVec3 CRotateCamera::CenterOfMass() noexcept
{
    if (!editChar_)
        return CVec3();
    ComPtr<IMesh> mesh;
    ComPtr<IAnimation> animation;
    ComPtr<ISkeleton> skeleton;
    BestEffort(editChar_->GetSelMesh(mesh.put()));
    BestEffort(editChar_->GetSelAnimation(animation.put()));
    LONG frame = 0;
    if (animation)
        BestEffort(animation->get_CurrentFrame(&frame));
    if (animation && mesh && CViewToolState::AnimationType(editChar_.Get()) == 1) {
        ComPtr<IMeshAnimation> keyed;
        ComPtr<IMeshKeyList> keys;
        ComPtr<IMeshKey> key;
        if (SUCCEEDED(mesh.As(&keyed)) && SUCCEEDED(keyed->GetMeshKeyList(animation.Get(), keys.put())) && keys &&
            SUCCEEDED(keys->GetKeyValue(frame, key.put())) && key) {
            tagVertex3d* positions = nullptr;
            tagVertex3d* normals = nullptr;
            LONG count = 0;
            LONG normalCount = 0;
            if (SUCCEEDED(key->LockValues(&positions, &count, &normals, &normalCount))) {
                MeanOf mean;
                for (LONG i = 0; i < count; ++i)
                    mean.Add(positions[i]);
                // The mean is already summed up, so the values can be unlocked before either way
                // out.
                BestEffort(key->UnlockValues());
                if (mean.count)
                    return mean.Get();
            }
        }
    } else if (!animation && mesh) {
        // Used only without an animation: while one plays, the stored positions are not the posed
        // ones.
        CMeshLock lock(mesh.Get());
        MeanOf mean;
        for (LONG i = 0; i < lock.vertexCount; ++i)
            mean.Add(CVec3(lock.vertices[i].x, lock.vertices[i].y, lock.vertices[i].z));
        if (mean.count)
            return mean.Get();
    }
    BestEffort(editChar_->GetSkeleton(skeleton.put()));
    if (!skeleton)
        return CVec3();
    auto transforms = std::make_unique<Transforms>();
    if (FAILED(skeleton->BuildTransformListFrame(frame, animation.Get(), transforms->matrices, transforms->map, 256)))
        return CVec3();
    MeanOf mean;
    // Only mapped IDs count, as the rest hold default matrices that would pull the mean away. ID 0
    // is included here, whereas SelectedBonesCenter starts at 1.
    for (int id = 0; id < 256; ++id)
        if (transforms->map[id])
            mean.Add(Row(transforms->matrices[id], 3));
    return mean.Get();
}

// Averages the selected vertices and the corners of the selected faces, as posed at the current
// frame. With no such vertex or face, the selected bones decide.
CVec3 CRotateCamera::CenterOfSelection() noexcept
{
    if (!editChar_)
        return CVec3();
    ComPtr<IMesh> mesh;
    ComPtr<IAnimation> animation;
    ComPtr<ISkeleton> skeleton;
    BestEffort(editChar_->GetSelMesh(mesh.put()));
    BestEffort(editChar_->GetSelAnimation(animation.put()));
    BestEffort(editChar_->GetSkeleton(skeleton.put()));
    LONG frame = 0;
    if (animation)
        BestEffort(animation->get_CurrentFrame(&frame));
    const LONG type = CViewToolState::AnimationType(editChar_.Get());
    // Vertex positions can be worked out for type 1 from the mesh key and for type 0 by skinning.
    // With another type the method goes straight to the bones.
    if (mesh && (!animation || type == 0 || type == 1)) {
        // Where each vertex is at the frame: the mesh's own position, the
        // mesh key's, or the position skinned by the posed bones.
        tagVertex3d* keyed = nullptr;
        LONG keyedCount = 0;
        ComPtr<IMeshKey> key;
        std::unique_ptr<Transforms> skin;
        if (animation && type == 1) {
            ComPtr<IMeshAnimation> meshAnimation;
            ComPtr<IMeshKeyList> keys;
            tagVertex3d* normals = nullptr;
            LONG normalCount = 0;
            // After a failure all three are cleared, because a non-null key later means both that
            // its values are to be read and that they must be unlocked. With key and skin both
            // null, the stored positions are used.
            if (FAILED(mesh.As(&meshAnimation)) || FAILED(meshAnimation->GetMeshKeyList(animation.Get(), keys.put())) ||
                !keys || FAILED(keys->GetKeyValue(frame, key.put())) || !key ||
                FAILED(key->LockValues(&keyed, &keyedCount, &normals, &normalCount)))
                key = nullptr, keyed = nullptr, keyedCount = 0;
        } else if (animation && skeleton) {
            skin = std::make_unique<Transforms>();
            auto bind = std::make_unique<Transforms>();
            if (SUCCEEDED(skeleton->BuildLocalTransformList(bind->matrices, bind->map, 256)) &&
                SUCCEEDED(skeleton->BuildTransformListFrame(frame, animation.Get(), skin->matrices, skin->map, 256))) {
                for (int id = 0; id < 256; ++id)
                    if (skin->map[id]) {
                        // Takes a vertex out of the bone's bind pose, then into its posed one. For
                        // a bone moved from x = 2 to x = 5, a vertex at x = 3 lies 1 from the bone
                        // and ends at x = 6.
                        CMat4 m = CMat4(bind->matrices[id]).GetInverse();
                        m.Multiply(skin->matrices[id]);
                        skin->matrices[id] = m;
                    }
            } else {
                // One of the two calls may have filled part of the list, so fresh default matrices
                // replace it.
                skin = std::make_unique<Transforms>();
            }
        }
        MeanOf mean;
        {
            // The inner block limits how long the mesh stays locked: the lock ends before the key
            // is unlocked and before the bones are asked.
            CMeshLock lock(mesh.Get());
            auto position = [&](LONG i) -> CVec3 {
                const tagVornVertex& v = lock.vertices[i];
                if (key)
                    return i < keyedCount ? CVec3(keyed[i]) : CVec3();
                if (skin) {
                    const float weights[3] = {v.blend0, v.blend1, v.blend2};
                    return kit::SkinVertex(CVec3(v.x, v.y, v.z), v.matrixIndex, weights, skin->matrices);
                }
                return CVec3(v.x, v.y, v.z);
            };
            // Bit 0 of flags marks a selected vertex, and likewise a selected face below. Points
            // are added per occurrence: two selected faces sharing an edge add six corners for
            // four vertices, so the shared two weigh double.
            for (LONG i = 0; i < lock.vertexCount; ++i)
                if (lock.vertices[i].flags & 1)
                    mean.Add(position(i));
            for (LONG f = 0; f < lock.faceCount; ++f)
                if (lock.faces[f].flags & 1)
                    for (USHORT corner : lock.faces[f].index)
                        if (corner < lock.vertexCount)
                            mean.Add(position(corner));
        }
        // keyed points into the key's locked memory, so the unlock has to wait until the last
        // position is read.
        if (key)
            BestEffort(key->UnlockValues());
        if (mean.count)
            return mean.Get();
    }
    return SelectedBonesCenter(frame, animation.Get());
}

// Averages the posed positions of the selected bones. It gives the default vector if the skeleton
// or its transforms cannot be had, or if no bone is selected.
CVec3 CRotateCamera::SelectedBonesCenter(LONG frame, IAnimation* animation) noexcept
{
    ComPtr<ISkeleton> skeleton;
    if (!editChar_ || FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton)
        return CVec3();
    auto transforms = std::make_unique<Transforms>();
    if (FAILED(skeleton->BuildTransformListFrame(frame, animation, transforms->matrices, transforms->map, 256)))
        return CVec3();
    MeanOf mean;
    for (int id = 1; id < 256; ++id) {
        if (!transforms->map[id])
            continue;
        ComPtr<IBone> bone;
        ComPtr<IUserObject> object;
        ComPtr<IUserObject> matrix;
        BOOL selected = FALSE;
        // Each step needs the object from the one before, and a bone failing at any of them is
        // passed over as not selected.
        if (SUCCEEDED(skeleton->GetBoneByID(BYTE(id), bone.put())) && bone && SUCCEEDED(bone.As(&object)) &&
            SUCCEEDED(object->GetFirstChildByClassID(kMatrixClassId, matrix.put())) && matrix &&
            SUCCEEDED(matrix->GetValueBoolByName(L"Selected", &selected)) && selected)
            mean.Add(Row(transforms->matrices[id], 3));
    }
    return mean.Get();
}

STDMETHODIMP CRotateCamera::SetStartPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    // In this mode the bone drives the camera, and the next render would overwrite whatever a drag
    // did.
    if (mode_ == kLookCameraObject)
        return S_OK;
    start_ = last_ = {x, y};
    markerDrag_ = false;
    tagMatrix m = CMat4();
    if (viewer_)
        BestEffort(viewer_->GetViewMatrix(pane, view, &m));
    // Must come before NearMarker, which measures from lookAt_, and before the distance is taken.
    lookAt_ = LookAtPoint(pane, view, x, y);
    handle_ = Classify(pane, x, y);
    if (mode_ == kLookUserPoint && showLookAt_)
        markerDrag_ = NearMarker(pane, x, y);
    CVec3 toCamera = Row(m, 3);
    toCamera.x -= lookAt_.x, toCamera.y -= lookAt_.y, toCamera.z -= lookAt_.z;
    // Stays fixed for the whole drag, so rounding over many small moves cannot make the orbit
    // shrink or grow.
    distance_ = std::sqrt(toCamera.LengthSquared());
    return S_OK;
}

STDMETHODIMP CRotateCamera::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (mode_ == kLookCameraObject || !viewer_)
        return S_OK;
    tagMatrix m = CMat4();
    // Read afresh for each move, since the step from last_ is added to whatever the camera is now.
    BestEffort(viewer_->GetViewMatrix(pane, view, &m));
    if (markerDrag_) {
        float scale = 1;
        BestEffort(viewer_->GetFrameOfRefScale(pane, view, &scale));
        const float dx = (x - last_.x) * scale;
        const float dy = (y - last_.y) * scale;
        // Pixels become world units through the scale and move the point in the camera's plane.
        // The signs are the reverse of those in CMoveCamera: there the camera moves and the scene
        // appears to go the other way, here the point itself moves.
        const CVec3 right = Row(m, 0).Normalized();
        const CVec3 up = Row(m, 1).Normalized();
        userPoint_.x += -dx * right.x - dy * up.x;
        userPoint_.y += -dx * right.y - dy * up.y;
        userPoint_.z += -dx * right.z - dy * up.z;
        // Render2d leaves lookAt_ alone during a marker drag, so it must be updated here for the
        // marker to follow the cursor.
        lookAt_ = userPoint_;
        for (DISPID id : {200, 201, 202})
            Announce(id);
        BestEffort(viewer_->Redraw(1));
    } else if (view == kPerspective) {
        // Half a degree per pixel before RotateAmount applies: 20 pixels down at an amount of 1
        // pitch by 10 degrees.
        float pitch = (y - last_.y) * 0.5f;
        float yaw = (x - last_.x) * -0.5f;
        float roll = 0;
        CVec3 axisX = Row(m, 0).Normalized();
        CVec3 cross;
        Row(m, 1).Normalized().Cross(Row(m, 2).Normalized(), cross);
        // The triple product of the axes is positive for a right-handed set. For a mirrored one
        // the yaw is reversed.
        if (axisX.Dot(cross) <= 0)
            yaw = -yaw;
        if (handle_ == 1)
            yaw = 0;
        else if (handle_ == 2)
            pitch = 0;
        else if (handle_ == 3) {
            // About the circle's centre, in the pane's own pixels.
            const PaneSize size = SizeOf(viewer_.Get(), pane);
            const float cx = size.w * 0.5f;
            const float cy = size.h * 0.5f;
            pitch = yaw = 0;
            // The angle swept since the last move: going from 10 to 25 degrees around the centre
            // gives -15.
            roll = Direction(last_.x - cx, last_.y - cy) - Direction(x - cx, y - cy);
        }
        const float amount = CViewToolState::RotateAmount(editChar_.Get());
        pitch *= amount * kDegreesToRadians;
        yaw *= amount * kDegreesToRadians;
        roll *= amount * kDegreesToRadians;

        const CVec3 position = Row(m, 3);
        CMat4 axes(m);
        // Without the translation the matrix is a pure change of axes, so the inverse below turns
        // directions only.
        axes.m[12] = axes.m[13] = axes.m[14] = 0;
        CMat4 turned;
        // The order decides the axes: roll and pitch come before the camera's axes and so act in
        // its own frame, while yaw comes after them and turns about the world's Y axis.
        turned.RotationZ(roll);
        CMat4 step;
        step.RotationX(pitch);
        turned.Multiply(step);
        turned.Multiply(axes);
        step.RotationY(yaw);
        turned.Multiply(step);

        CVec3 away(position.x - lookAt_.x, position.y - lookAt_.y, position.z - lookAt_.z);
        // A camera standing on the look-at point has no direction to normalise, and dividing by
        // its zero length would spoil the matrix. Any unit vector serves, as the distance is then
        // normally 0 too.
        if (away.LengthSquared() < 0.00001f)
            away.Set(0, 0, 1);
        else
            away.NormalizeInPlace();
        // Expresses the direction in the old camera's frame and brings it back through the new
        // one, so the look-at point keeps its place in the picture. A camera with default axes at
        // (0, 0, 10), yawed 90 degrees about the origin, ends on the x axis, still 10 away.
        CVec3 offset = Turn(Turn(away, axes.GetInverse()), turned);
        turned.m[12] = distance_ * offset.x + lookAt_.x;
        turned.m[13] = distance_ * offset.y + lookAt_.y;
        turned.m[14] = distance_ * offset.z + lookAt_.z;
        BestEffort(viewer_->SetViewMatrix(pane, kPerspective, &turned));
    }
    // Also advances in views that do not rotate, so every step covers just the motion since the
    // previous call.
    last_ = {x, y};
    return S_OK;
}

STDMETHODIMP CRotateCamera::SetLastPoint(LONG, SHORT, SHORT) noexcept
{
    // From here on Render2d and OnSetCursor take lookAt_ from the mode again.
    markerDrag_ = false;
    return S_OK;
}

STDMETHODIMP CRotateCamera::OnSetCursor(SHORT pane, SHORT, float x, float y, LONG* handled) noexcept
{
    HCURSOR cursor = nullptr;
    // Between drags the marker stands at the user point as it is now.
    if (!markerDrag_ && mode_ == kLookUserPoint)
        lookAt_ = userPoint_;
    // The hand shows only while the marker is visible, matching SetStartPoint, which also refuses
    // to grab a hidden one.
    if ((markerDrag_ || mode_ == kLookUserPoint) && showLookAt_ && NearMarker(pane, x, y))
        cursor = LoadCursorW(nullptr, IDC_HAND);
    else {
        // Indexed by the result of Classify, so the order has to stay free, pitch, yaw, roll.
        static constexpr int kCursors[] = {207, 206, 205, 208};
        cursor = LoadCursorW(ModuleInstance(), MAKEINTRESOURCEW(kCursors[Classify(pane, x, y)]));
    }
    if (cursor)
        SetCursor(cursor);
    if (handled)
        *handled = 1;
    return S_OK;
}

// Draws the look-at marker in every view, but the circle and its handles only in perspective, the
// one view in which SetCurPoint rotates.
STDMETHODIMP CRotateCamera::Render2d(SHORT pane, SHORT view) noexcept
{
    if (mode_ == kLookCameraObject || !viewer_)
        return S_OK;
    ComPtr<IVornRender2D> drawing;
    if (FAILED(viewer_->QueryInterface(__uuidof(IVornRender2D), reinterpret_cast<void**>(drawing.put()))) || !drawing)
        return S_OK;
    // Keeps the marker current while an animation or selection changes. Hit test mode is left out
    // because asking with pixel (0, 0) would replace the point the user pressed.
    if (!markerDrag_ && mode_ != kLookHitTest)
        lookAt_ = LookAtPoint(pane, view, 0, 0);
    const PaneSize size = SizeOf(viewer_.Get(), pane);
    // The radius and centre of Classify cut to whole pixels: 142.5 there is 142 here.
    const int radius = int(std::min(size.w, size.h) * 0.95f * 0.5f);
    const int cx = int(size.w) / 2;
    const int cy = int(size.h) / 2;
    ULONG color = 0xFFFFFFFF;
    BestEffort(viewer_->get_ToolColor(&color));
    BestEffort(viewer_->SetRenderState(RS_ALPHABLEND, 1));
    BestEffort(viewer_->SetRenderState(RS_SRCBLEND, 3));
    BestEffort(viewer_->SetRenderState(RS_DESTBLEND, 4));
    // Without the depth test the handles are drawn over the scene rather than hidden behind the
    // mesh. Depth and blending are switched back at the end.
    BestEffort(viewer_->SetRenderState(RS_ZENABLE, 0));
    BestEffort(drawing->SetColor(color));
    // In floating mode the point is a camera position, so there is nothing useful to mark.
    if (showLookAt_ && mode_ != kLookFloating) {
        tagVertex3d point = lookAt_;
        tagVertexScreen screen{};
        if (SUCCEEDED(viewer_->WorldToScreen(pane, &point, 1, &screen)))
            BestEffort(drawing->DrawEllipse(LONG(screen.x - 3.5f), LONG(screen.y - 3.5f), 7, 7, 8));
    }
    if (view == kPerspective) {
        BestEffort(drawing->BeginPrimitive2d(3));
        // Runs to 32 inclusive: the 33rd point falls on the first and closes the circle.
        for (int i = 0; i <= 32; ++i) {
            const float a = float(i) * kTwoPiBy32;
            BestEffort(
                drawing->AddVertex2d(std::cos(a) * float(radius) + float(cx), std::sin(a) * float(radius) + float(cy)));
        }
        BestEffort(drawing->EndPrimitive2d());
        const int handles[4][2] = {{cx, cy - radius}, {cx, cy + radius}, {cx - radius, cy}, {cx + radius, cy}};
        for (const auto& h : handles)
            BestEffort(drawing->DrawEllipse(h[0] - 5, h[1] - 5, 11, 11, 8));
    }
    BestEffort(viewer_->SetRenderState(RS_ZENABLE, 1));
    BestEffort(viewer_->SetRenderState(RS_ALPHABLEND, 0));
    return S_OK;
}

// Gives the pane's perspective camera the transform of the named bone. It returns early in other
// modes, so callers need not check.
void CRotateCamera::FollowCameraBone(SHORT pane) noexcept
{
    if (mode_ != kLookCameraObject || cameraObject_.empty() || !viewer_ || !editChar_)
        return;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IBone> bone;
    BSTR name = SysAllocString(cameraObject_.c_str());
    BYTE id = 0;
    const bool found = name && SUCCEEDED(editChar_->GetSkeleton(skeleton.put())) && skeleton &&
                       SUCCEEDED(skeleton->GetBoneByName(name, bone.put())) && bone && SUCCEEDED(bone->get_ID(&id));
    SysFreeString(name);
    if (!found)
        return;
    tagMatrix transform = CMat4();
    BestEffort(viewer_->GetBoneTransform(id, &transform));
    // Setting the camera redraws the pane, which asks again: set it only
    // when the bone moved, or the pane would draw for ever.
    tagMatrix current{};
    // If the current matrix cannot be read, the camera is set anyway. The comparison is exact, so
    // even the smallest bone movement gets through.
    if (SUCCEEDED(viewer_->GetViewMatrix(pane, kPerspective, &current)) &&
        std::equal(std::begin(current.m), std::end(current.m), std::begin(transform.m)))
        return;
    BestEffort(viewer_->SetViewMatrix(pane, kPerspective, &transform));
}

void CRotateCamera::FollowCameraBoneAll() noexcept
{
    for (SHORT pane = 0; pane < 4; ++pane)
        FollowCameraBone(pane);
}

STDMETHODIMP CRotateCamera::OnRender(SHORT pane, SHORT view) noexcept
{
    // Only the perspective matrix is ever set from the bone; other views keep their own cameras.
    if (view == kPerspective)
        FollowCameraBone(pane);
    return S_OK;
}

STDMETHODIMP CRotateCamera::OnRootNotify(const RootNotification* notification) noexcept
{
    // The camera bone belongs to the character that was active.
    if (notification && notification->code == rnRootActivated && mode_ == kLookCameraObject)
        mode_ = kLookOrigin;
    // Only the mode is reset: the name in cameraObject_ stays and applies again once the mode is
    // chosen.
    return S_OK;
}

// ---- Move Camera and Zoom Camera ----

template <class Dual>
std::span<const ToolDataType> CDragCamera<Dual>::DataTypes() const noexcept
{
    static const ToolDataType kTypes[] = {{L"Key", kVirtualKeyType}};
    return kTypes;
}

// DataTypes is a template member defined in this source file, so it must be instantiated here for
// every interface a drag tool uses. A new one without its line fails at link time.
template class CDragCamera<IMoveCamera>;
template class CDragCamera<IZoomCamera>;
template class CDragCamera<IZoom>;

STDMETHODIMP CMoveCamera::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (!viewer_)
        return S_OK;
    CMat4 m;
    BestEffort(viewer_->GetViewMatrix(pane, view, &m));
    CVec3 t;
    if (view == kPerspective) {
        // Scale turns pixels into world units and MoveAmount is the user's speed factor. The step
        // lies in the camera's own plane, so the distance along its view axis stays the same.
        float scale = 1;
        float amount = 1;
        BestEffort(viewer_->GetFrameOfRefScale(pane, kPerspective, &scale));
        BestEffort(viewer_->get_MoveAmount(&amount));
        const CVec3 right = Row(m, 0).Normalized();
        const CVec3 up = Row(m, 1).Normalized();
        const float dx = (x - last_.x) * scale * amount;
        const float dy = (y - last_.y) * scale * amount;
        t.Set(dx * right.x + dy * up.x, dx * right.y + dy * up.y, dx * right.z + dy * up.z);
    } else {
        // The new point comes first, so the difference below is old minus new: a cursor going from
        // world x = 3 to x = 5 moves the camera by -2, and the scene follows the cursor.
        // MoveAmount plays no part here.
        tagVertex2d points[2] = {{x, y}, {last_.x, last_.y}};
        tagVertex3d world[2] = {};
        if (SUCCEEDED(viewer_->ScreenToWorld(pane, points, 2, world)))
            t.Set(world[1].x - world[0].x, world[1].y - world[0].y, world[1].z - world[0].z);
    }
    // Elements 12 to 14 are the translation; the axes stay as they were read. If the conversion to
    // world points failed, t is still at its default.
    m.m[12] += t.x;
    m.m[13] += t.y;
    m.m[14] += t.z;
    BestEffort(viewer_->SetViewMatrix(pane, view, &m));
    last_ = {x, y};
    return S_OK;
}

STDMETHODIMP CZoomCamera::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (!viewer_)
        return S_OK;
    CMat4 m;
    BestEffort(viewer_->GetViewMatrix(pane, view, &m));
    float frame = 1;
    BestEffort(viewer_->GetFrameOfRefScale(pane, view, &frame));
    const float dx = x - last_.x;
    last_ = {x, y};
    // Only the horizontal motion counts: a vertical one leaves the camera and its redraws alone.
    if (dx == 0)
        return S_OK;
    if (view == kPerspective) {
        float amount = 1;
        BestEffort(viewer_->get_MoveAmount(&amount));
        // Perspective zoom is a dolly: the camera travels along its own third axis and its
        // viewport scale is untouched.
        const CVec3 forward = Row(m, 2).Normalized();
        const float step = dx * amount * frame;
        m.m[12] += step * forward.x;
        m.m[13] += step * forward.y;
        m.m[14] += step * forward.z;
    } else {
        float zoom = 0.1f;
        float scale = 1;
        BestEffort(viewer_->get_ZoomAmount(&zoom));
        BestEffort(viewer_->GetViewportScale(pane, view, &scale));
        // Other views change the viewport scale, not the camera's position. At zoom 0.1, frame 1
        // and scale 1, a drag of 10 pixels gives 10 * 0.1 + 1 = 2; with frame 2 it gives 1.5.
        BestEffort(viewer_->SetViewportScale(pane, view, dx * (zoom / frame) + scale));
    }
    BestEffort(viewer_->SetViewMatrix(pane, view, &m));
    return S_OK;
}

} // namespace kinovane::viewtools
