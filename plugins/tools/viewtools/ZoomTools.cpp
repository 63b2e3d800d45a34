/*
 * Drag-to-zoom on the 3D view, the settings behind the view's scale and clip planes, and the icons
 * and preference reads that the view tools use. The zoom tool collects a rectangle over three
 * pointer calls, start, current, last, and only the last one frames the pane. The settings object
 * keeps scale and clip distances in its own fields, pushes them to each pane of the viewer and
 * then announces the changed property ids. Those fields change either through a property put or by
 * being derived from the character's size, which a root refresh event can trigger. Navigation
 * preferences are not held here: each read or write looks up the character's preference object
 * again.
 */
#include "ViewTools.h"

#include "com/BestEffort.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kinovane::viewtools {

namespace {

HICON g_icons[kIconCount] = {};

} // namespace

// Must run before ToolIconOf gives anything but null; an icon that fails to load also stays null.
// The icons are loaded unshared, so DestroyToolIcons has to free them.
void LoadToolIcons(HINSTANCE instance) noexcept
{
    // The position in this array is the ToolIcon value that ToolIconOf indexes with, so the order
    // matters and the ids need not ascend.
    static constexpr int kIds[kIconCount] = {201, 204, 203, 202};
    for (int i = 0; i < kIconCount; ++i)
        g_icons[i] = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIds[i]), IMAGE_ICON, 0, 0, 0));
}

void DestroyToolIcons() noexcept
{
    for (HICON& icon : g_icons) {
        if (icon)
            DestroyIcon(icon);
        // Cleared so that a second call destroys nothing twice and ToolIconOf hands out no dead
        // handle.
        icon = nullptr;
    }
}

HICON ToolIconOf(ToolIcon icon) noexcept
{
    return g_icons[icon];
}

float CViewToolState::NavigationValue(IEditCharacter2* host, const wchar_t* name, float fallback) noexcept
{
    const ComPtr<IUserObject> navigation = tools::PreferenceObject(host, L"./Schema/Preferences/Navigation");
    float value = fallback;
    // Returns the fallback itself, not value, so whatever a failed read left in value is not used.
    if (!navigation || FAILED(navigation->GetValueFloatByName(name, &value)))
        return fallback;
    return value;
}

float CViewToolState::LimitRotateAmount(float amount) noexcept
{
    // A value that is no number turns the least.
    return amount >= kLeastRotateAmount ? std::min(amount, kMostRotateAmount) : kLeastRotateAmount;
}

float CViewToolState::RotateAmount(IEditCharacter2* host) noexcept
{
    return LimitRotateAmount(NavigationValue(host, L"RotateAmount", 1.0f));
}

LONG CViewToolState::AnimationType(IEditCharacter2* host) noexcept
{
    return tools::ShownAnimationType(host);
}

// ---- Zoom Area ----

CZoomArea::CZoomArea() noexcept : CDragCamera(103)
{
    // The key follows the keyboard's layout, as the host compares it.
    key_ = ULONG(VkKeyScanA('z') & 0xFF);
}

STDMETHODIMP CZoomArea::SetStartPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept
{
    // Both corners start equal, so a release without any move gives an empty rectangle, which
    // SetLastPoint treats as a click.
    start_ = last_ = {x, y};
    if (viewer_)
        BestEffort(viewer_->SetPointMode(pane, 2));
    return S_OK;
}

STDMETHODIMP CZoomArea::SetCurPoint(LONG, SHORT, SHORT, float x, float y) noexcept
{
    last_ = {x, y};
    return S_OK;
}

// Ends the drag. The corners are sorted first, so dragging from (300, 200) to (100, 50) frames the
// same rectangle as the opposite direction. With a viewer present, both ways out set the point
// mode back to 0, undoing the 2 from SetStartPoint.
STDMETHODIMP CZoomArea::SetLastPoint(LONG, SHORT pane, SHORT) noexcept
{
    if (!viewer_)
        return S_OK;
    const float x0 = std::min(start_.x, last_.x);
    const float y0 = std::min(start_.y, last_.y);
    const float x1 = std::max(start_.x, last_.x);
    const float y1 = std::max(start_.y, last_.y);
    // A click frames nothing: a rectangle without area would zoom the pane
    // onto one point and show nothing.
    if (x1 - x0 < 2 || y1 - y0 < 2) {
        BestEffort(viewer_->SetPointMode(pane, 0));
        return S_OK;
    }
    // The box of what the character has: the mesh, the posed bones, or
    // nothing, when the plane passes through the origin.
    tagVertex3d low{9999999, 9999999, 9999999};
    // The bounds start inside out, so the first bone position replaces them on each axis. They
    // mean nothing until any is set.
    tagVertex3d high{-9999999, -9999999, -9999999};
    bool any = false;
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IAnimation> animation;
    if (editChar_) {
        BestEffort(editChar_->GetSelMesh(mesh.put()));
        BestEffort(editChar_->GetSkeleton(skeleton.put()));
        BestEffort(editChar_->GetSelAnimation(animation.put()));
    }
    tagVertex3d meshLow{};
    tagVertex3d meshHigh{};
    // A box whose low x exceeds its high x is taken as empty and ignored.
    if (mesh && SUCCEEDED(mesh->GetBoundingBox(1, &meshLow, &meshHigh)) && meshLow.x <= meshHigh.x) {
        low = meshLow;
        high = meshHigh;
        any = true;
    }
    if (skeleton) {
        ULONG time = 0;
        // The viewer's current time picks the pose, so the bones are measured where the selected
        // animation puts them at that time.
        BestEffort(viewer_->get_Time(&time));
        auto matrices = std::make_unique<tagMatrix[]>(256);
        ULONG map[256] = {};
        for (int i = 0; i < 256; ++i)
            matrices[i] = CMat4();
        if (SUCCEEDED(skeleton->BuildTransformListTime(time, animation.Get(), matrices.get(), map, 256)))
            for (int id = 0; id < 256; ++id)
                if (map[id]) {
                    // Elements 12 to 14 hold the matrix's translation, here the bone's position.
                    // It widens the mesh box if there was one.
                    const float* row = &matrices[id].m[12];
                    low = {std::min(low.x, row[0]), std::min(low.y, row[1]), std::min(low.z, row[2])};
                    high = {std::max(high.x, row[0]), std::max(high.y, row[1]), std::max(high.z, row[2])};
                    any = true;
                }
    }
    tagVertex3d centre{0, 0, 0};
    // The middle of the box: x from -10 to 30 gives 10.
    if (any)
        centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    BestEffort(viewer_->FrameRect(pane, x0, y0, x1, y1, &centre));
    BestEffort(viewer_->SetPointMode(pane, 0));
    return S_OK;
}

// ---- Settings ----

std::span<const ToolCategory> CFrameOfRef::Categories() const noexcept
{
    // The ids here are the ones passed to Announce. The arrays are static because the returned
    // span only refers to them.
    static constexpr DISPID kClip[] = {3, 4};
    static constexpr DISPID kNavigation[] = {5, 6, 7, 8, 9};
    static const ToolCategory kMap[] = {{301, 105, false, kClip}, {302, 110, false, kNavigation}, {300, 104, true, {}}};
    return kMap;
}

std::span<const ToolDataType> CFrameOfRef::DataTypes() const noexcept
{
    static const ToolDataType kTypes[] = {{L"RotateAmount", kPercentType}, {L"UpdateScale", kInvokeType}};
    return kTypes;
}

void CFrameOfRef::OnStartup() noexcept
{
    // Drops any earlier registration first, so that starting twice does not leave a second
    // listener whose cookie is lost.
    OnShutdown();
    if (viewer_) {
        viewEvents_.reset(new (std::nothrow) CSinkAdvise(viewer_.Get(), static_cast<IViewRenderSink*>(this),
                                                         __uuidof(IViewRenderSink)));
        BestEffort(viewer_->GetZClipPlanes(0, kPerspective, &nearClip_, &farClip_));
    }
    if (editChar_ && FAILED(editChar_->Listen(esActiveChar, static_cast<IKinovaneEvents*>(this), eventRefresh,
                                              DWORD(-1), ltInstance, nullptr, nullptr, &listenerCookie_)))
        listenerCookie_ = 0;
}

// Can be called repeatedly or without a startup: a cookie of 0 means nothing is registered with
// the character.
void CFrameOfRef::OnShutdown() noexcept
{
    viewEvents_.reset();
    if (editChar_ && listenerCookie_)
        BestEffort(editChar_->StopListening(listenerCookie_));
    listenerCookie_ = 0;
}

STDMETHODIMP CFrameOfRef::onEvent(tagVornEvent* event) noexcept
{
    // IsRoot is compared with S_OK because S_FALSE would also pass a SUCCEEDED test. Refreshes of
    // other objects, or with automatic update off, change nothing.
    if (event && event->type == eventRefresh && autoUpdate_ && event->obj && event->obj->IsRoot() == S_OK)
        UpdateFromCharacter();
    return S_OK;
}

// Gives 0 without a viewer, which keeps the pane loops of the other methods from using a null
// viewer_.
SHORT CFrameOfRef::PaneCount() noexcept
{
    SHORT count = 0;
    if (!viewer_ || FAILED(viewer_->GetPaneCount(&count)))
        return 0;
    return count;
}

// plane refers to nearClip_ or farClip_, so it must be assigned before the loop: the viewer takes
// both distances together, and reads them from the fields.
HRESULT CFrameOfRef::PutClipPlane(float& plane, float value, DISPID id) noexcept
{
    // Raised to the smallest distance; NaN fails the comparison and is raised too.
    plane = value >= 0.00001f ? value : 0.00001f;
    for (SHORT pane = 0; pane < PaneCount(); ++pane)
        BestEffort(viewer_->SetZClipPlanes(pane, kPerspective, nearClip_, farClip_));
    Announce(id);
    return S_OK;
}

void CFrameOfRef::UpdateFromCharacter() noexcept
{
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    if (!editChar_ || FAILED(editChar_->GetSelMesh(mesh.put())) || !mesh ||
        FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton)
        return;
    float radius = 0;
    BestEffort(mesh->GetRadius(1, &radius));
    LONG bones = 0;
    BestEffort(skeleton->get_BoneTotal(&bones));
    // A mesh with practically no size falls back to the skeleton: the mean bone position, then the
    // farthest bone from it. Two bones at x 0 and 10 give centre 5 and radius 5. The bone total is
    // a divisor, so it must be above 0.
    if (radius < 0.0001f && bones > 0) {
        auto matrices = std::make_unique<tagMatrix[]>(256);
        ULONG map[256] = {};
        for (int i = 0; i < 256; ++i)
            matrices[i] = CMat4();
        if (SUCCEEDED(skeleton->BuildLocalTransformList(matrices.get(), map, 256))) {
            CVec3 centre;
            for (int id = 1; id < 256; ++id)
                if (map[id])
                    centre.Add(CVec3(matrices[id].m[12], matrices[id].m[13], matrices[id].m[14]));
            centre.Set(centre.x / float(bones), centre.y / float(bones), centre.z / float(bones));
            float farthest = 0;
            // Needs a second pass, since distances can be taken only once the centre is complete.
            for (int id = 1; id < 256; ++id)
                if (map[id]) {
                    const CVec3 d(matrices[id].m[12] - centre.x, matrices[id].m[13] - centre.y,
                                  matrices[id].m[14] - centre.z);
                    farthest = std::max(farthest, std::sqrt(d.LengthSquared()));
                }
            radius = std::max(radius, farthest);
        }
    }
    float scale = 1.0f;
    float nearClip = 1.0f;
    float farClip = 2048.0f;
    if (radius > 0) {
        scale = radius * 0.02f;
        if (radius >= 5) {
            nearClip = 0.1f;
            farClip = radius >= 200 ? radius * 20 : 2048.0f;
        } else {
            nearClip = 0.01f;
            farClip = 500.0f;
        }
    }
    scale_ = scale;
    nearClip_ = nearClip;
    farClip_ = farClip;
    for (SHORT pane = 0; pane < PaneCount(); ++pane) {
        BestEffort(viewer_->SetFrameOfRefScaleAll(pane, scale_));
        BestEffort(viewer_->SetZClipPlanes(pane, kPerspective, nearClip_, farClip_));
    }
    // Scale, near and far plane, announced after all fields and panes hold the new values.
    for (DISPID id : {2, 3, 4})
        Announce(id);
}

STDMETHODIMP CFrameOfRef::get_AutoUpdate(VARIANT_BOOL* pVal) noexcept
{
    return ValueOut(autoUpdate_, pVal);
}

// Any nonzero value is stored as VARIANT_TRUE. Switching it on does not update at once; the next
// root refresh does.
STDMETHODIMP CFrameOfRef::put_AutoUpdate(VARIANT_BOOL newVal) noexcept
{
    autoUpdate_ = newVal ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CFrameOfRef::get_UpdateScale(VARIANT_BOOL* pVal) noexcept
{
    return ValueOut(VARIANT_BOOL(VARIANT_FALSE), pVal);
}

// The property works as a button: a put of either value runs the update, and reading it always
// gives false.
STDMETHODIMP CFrameOfRef::put_UpdateScale(VARIANT_BOOL) noexcept
{
    UpdateFromCharacter();
    return S_OK;
}

STDMETHODIMP CFrameOfRef::get_Scale(float* pVal) noexcept
{
    return ValueOut(scale_, pVal);
}

// Keeps the scale within 0.00001 and 25, so 40 becomes 25 and 0 becomes 0.00001.
STDMETHODIMP CFrameOfRef::put_Scale(float newVal) noexcept
{
    // NaN fails both comparisons and is taken as the smallest scale.
    scale_ = newVal > 25.0f ? 25.0f : newVal >= 0.00001f ? newVal : 0.00001f;
    for (SHORT pane = 0; pane < PaneCount(); ++pane)
        BestEffort(viewer_->SetFrameOfRefScaleAll(pane, scale_));
    Announce(2);
    return S_OK;
}

STDMETHODIMP CFrameOfRef::get_NearClip(float* pVal) noexcept
{
    return ValueOut(nearClip_, pVal);
}

STDMETHODIMP CFrameOfRef::put_NearClip(float newVal) noexcept
{
    return PutClipPlane(nearClip_, newVal, 3);
}

STDMETHODIMP CFrameOfRef::get_FarClip(float* pVal) noexcept
{
    return ValueOut(farClip_, pVal);
}

STDMETHODIMP CFrameOfRef::put_FarClip(float newVal) noexcept
{
    return PutClipPlane(farClip_, newVal, 4);
}

ComPtr<IUserObject> CFrameOfRef::Navigation() noexcept
{
    return tools::PreferenceObject(editChar_.Get(), L"./Schema/Preferences/Navigation");
}

// With no preference object the result is E_FAIL and *value is left untouched.
HRESULT CFrameOfRef::GetNavigation(const wchar_t* name, float* value) noexcept
{
    if (!value)
        return E_POINTER;
    const ComPtr<IUserObject> navigation = Navigation();
    return navigation ? navigation->GetValueFloatByName(name, value) : E_FAIL;
}

HRESULT CFrameOfRef::PutNavigation(const wchar_t* name, float value) noexcept
{
    const ComPtr<IUserObject> navigation = Navigation();
    if (!navigation)
        return E_FAIL;
    // A VT_R4 variant owns no memory, so it needs no VariantClear.
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R4;
    V_R4(&v) = value;
    return navigation->SetValueByName(name, &v);
}

STDMETHODIMP CFrameOfRef::get_ReverseWheel(VARIANT_BOOL* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    const ComPtr<IUserObject> navigation = Navigation();
    if (!navigation)
        return E_FAIL;
    // Starts as FALSE because the output is written even when the read fails; the caller then gets
    // the failure code as well.
    BOOL reverse = FALSE;
    const HRESULT hr = navigation->GetValueBoolByName(L"ReverseWheel", &reverse);
    *pVal = reverse ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
}

STDMETHODIMP CFrameOfRef::put_ReverseWheel(VARIANT_BOOL newVal) noexcept
{
    const ComPtr<IUserObject> navigation = Navigation();
    if (!navigation)
        return E_FAIL;
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I2;
    V_I2(&v) = newVal;
    return navigation->SetValueByName(L"ReverseWheel", &v);
}

} // namespace kinovane::viewtools
