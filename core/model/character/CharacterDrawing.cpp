// The character's own drawing during the render walk: the onion skin of
// neighbouring frames or keys of the selected animation, faded, then every
// mesh of the model at the view's time. The view does the drawing; the
// character only chooses what to draw and with which render states.
#include "character/Character.h"

#include "MeshAnimation.h"
#include "character/OnionSkin.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "math/Math3d.h"

#include <algorithm>
#include <vector>

namespace kinovane {

namespace {

// The renderer's states that the onion skin changes: the depth test, the
// blend factor whose alpha fades the overlays, and colour blending.
constexpr ULONG kStateDepthTest = 1;
constexpr ULONG kStateBlendFactor = 6;
constexpr ULONG kStateColorBlend = 7;
// The current frame is drawn with the selection and through the view's
// transform cache.
constexpr ULONG kCurrentFrameFlags = 0x70000200;
constexpr LONG kMaxOnionFrames = 5;

// Gives the object at a path below the host's user interface, or an empty pointer when the host is
// null, its user interface cannot be had or the path leads nowhere. The result of the path lookup
// is dropped, so callers test the pointer.
ComPtr<IUserObject> UserInterfaceObject(IEditCharacter* host, const wchar_t* path) noexcept
{
    ComPtr<IUserObject> root, found;
    if (host && SUCCEEDED(host->GetUserInterface(root.put())) && root)
        root->GetObjectByPath(path, found.put());
    return found;
}

// Missing values keep their defaults; a frame count outside 1 to 5 is held
// to the nearest end, so that a damaged preference cannot make the hook draw
// without end.
OnionSkinSettings ReadOnionSkinSettings(IUserObject* preferences) noexcept
{
    OnionSkinSettings settings;
    if (!preferences)
        return settings;
    BOOL enabled = FALSE;
    if (SUCCEEDED(preferences->GetValueBoolByName(L"Enabled", &enabled)))
        settings.enabled = enabled != FALSE;
    LONG value = 0;
    if (SUCCEEDED(preferences->GetValueLongByName(L"NumFrames", &value)))
        settings.numFrames = std::clamp<LONG>(value, 1, kMaxOnionFrames);
    // A direction or display outside its range is ignored, not clamped, because the nearest enum
    // value would be a different choice: a stored 7 leaves the default in place. The shared
    // variable is used only after its own read succeeded.
    if (SUCCEEDED(preferences->GetValueLongByName(L"Direction", &value)) && value >= 0 && value <= 2)
        settings.direction = OnionDirection(value);
    if (SUCCEEDED(preferences->GetValueLongByName(L"Display", &value)) && value >= 0 && value <= 1)
        settings.display = OnionDisplay(value);
    float opacity = 0;
    if (SUCCEEDED(preferences->GetValueFloatByName(L"StartOpacity", &opacity)))
        settings.startOpacity = opacity;
    if (SUCCEEDED(preferences->GetValueFloatByName(L"EndOpacity", &opacity)))
        settings.endOpacity = opacity;
    return settings;
}

// Collects the meshes in folder order, which is also the order they are drawn in. Without a model
// or a mesh folder the list is empty and the draw renders nothing.
std::vector<ComPtr<IMesh>> MeshesOf(IModel* model) noexcept
{
    std::vector<ComPtr<IMesh>> meshes;
    ComPtr<IUserObject> folder, child;
    if (!model || FAILED(model->GetMeshes(folder.put())) || !folder)
        return meshes;
    for (HRESULT hr = folder->GetFirstChild(child.put()); hr == S_OK && child;) {
        ComPtr<IMesh> mesh;
        // A child that does not answer IMesh is passed over.
        if (SUCCEEDED(child.As(&mesh)))
            meshes.push_back(mesh);
        ComPtr<IUserObject> next;
        // The result of this step is the loop's next condition, so a failure or S_FALSE after the
        // last sibling ends the walk.
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    return meshes;
}

} // namespace

HRESULT CCharacter::Draw(const tagVornEvent* event) noexcept
{
    if (!event)
        return E_POINTER;
    // DrawInView is not noexcept while this method is, so it is called through ComBoundary.
    return ComBoundary([&] { return DrawInView(event->Render.editChar, event->Render.viewer, event->Render.pane); });
}

HRESULT CCharacter::DrawInView(IEditCharacter* host, ICharacterView* viewer, SHORT pane)
{
    if (!viewer)
        return E_INVALIDARG;
    ULONG time = 0;
    SHORT renderMode = 0;
    ULONG displayFlags = 0;
    // These three reads come before everything else, so a view that refuses one, for example
    // because of the pane, ends the draw with its own error and with nothing drawn or changed.
    if (HRESULT hr = viewer->get_Time(&time); FAILED(hr))
        return hr;
    if (HRESULT hr = viewer->GetRenderMode(pane, &renderMode); FAILED(hr))
        return hr;
    if (HRESULT hr = viewer->GetDisplayFlags(pane, 0xFFFFFFFF, &displayFlags); FAILED(hr))
        return hr;
    ComPtr<IAnimation> animation;
    ComPtr<IMesh> selectedMesh;
    // The host is optional and its results are not checked. Without a selected animation the
    // pointer stays empty, which skips the onion skin and draws the meshes with a null animation.
    if (host) {
        host->GetSelAnimation(animation.put());
        host->GetSelMesh(selectedMesh.put());
    }
    ComPtr<IModel> model;
    GetModel(model.put());
    const std::vector<ComPtr<IMesh>> meshes = MeshesOf(model.Get());
    ICharacter* self = this;
    CMat4 identity;

    if (animation) {
        // Zero, which stays when the preference cannot be read, takes the neighbours from the bone
        // keys; another value takes them from the selected mesh's keys.
        LONG animationType = 0;
        if (ComPtr<IUserObject> view = UserInterfaceObject(host, L"./schema/preferences/view"))
            view->GetValueLongByName(L"AnimationType", &animationType);
        const OnionSkinSettings settings =
            ReadOnionSkinSettings(UserInterfaceObject(host, L"./Schema/Preferences/OnionSkin").Get());
        if (settings.enabled) {
            LONG numFrames = 0, current = 0;
            float duration = 0;
            BestEffort(animation->get_NumFrames(&numFrames));
            BestEffort(animation->get_CurrentFrame(&current));
            BestEffort(animation->get_Duration(&duration));
            ComPtr<ISkeleton> skeleton;
            // The skeleton is required in both display modes, and without it the current frame is
            // not drawn either. The return lies before the first SetRenderState, so there is
            // nothing to restore.
            if (FAILED(GetSkeleton(skeleton.put())))
                return E_FAIL;
            KeyNeighbours neighbours;
            if (settings.display == OnionDisplay::Keyframe) {
                if (animationType != 0) {
                    ComPtr<IMeshAnimation> keyed;
                    ComPtr<IMeshKeyList> keys;
                    if (selectedMesh && SUCCEEDED(selectedMesh.As(&keyed)))
                        keyed->GetMeshKeyList(animation.Get(), keys.put());
                    neighbours = MeshKeyNeighbours(keys.Get());
                } else {
                    neighbours = BoneKeyNeighbours(skeleton.Get(), animation.Get());
                }
            }
            // The three states are read before the first one is set, so that the values put back
            // after the loop are the view's own.
            ULONG depthTest = 0, colorBlend = 0, blendFactor = 0;
            viewer->GetRenderState(kStateDepthTest, &depthTest);
            viewer->GetRenderState(kStateColorBlend, &colorBlend);
            viewer->GetRenderState(kStateBlendFactor, &blendFactor);
            viewer->SetRenderState(kStateDepthTest, 0);
            viewer->SetRenderState(kStateColorBlend, 1);
            for (const OnionStep& step : PlanOnionSteps(settings, numFrames, current, duration, neighbours)) {
                viewer->SetRenderState(kStateBlendFactor, step.color);
                // The results of the draw calls are ignored, so a mesh that fails to draw does not
                // keep the loop from reaching the lines that restore the states.
                for (const ComPtr<IMesh>& mesh : meshes)
                    for (const OnionOverlay& overlay : step.overlays)
                        viewer->RenderCharacter(pane, self, mesh.Get(), &identity, overlay.timeMs, animation.Get(),
                                                renderMode, 0);
            }
            viewer->SetRenderState(kStateBlendFactor, blendFactor);
            viewer->SetRenderState(kStateColorBlend, colorBlend);
            viewer->SetRenderState(kStateDepthTest, depthTest);
        }
    }

    // The current frame comes last, over the faded overlays and with the view's own states back in
    // place. The view's flags are kept and the fixed ones added: 0x141 becomes 0x70000341.
    for (const ComPtr<IMesh>& mesh : meshes)
        viewer->RenderCharacter(pane, self, mesh.Get(), &identity, time, animation.Get(), renderMode,
                                displayFlags | kCurrentFrameFlags);
    return S_OK;
}

} // namespace kinovane
