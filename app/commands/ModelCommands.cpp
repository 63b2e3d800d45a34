/*
 * Dispatches the model commands by ID and carries out the smaller ones itself. RunModelCommand
 * offers the ID to five group functions in turn, and the first that knows it acts and ends the
 * search. The handlers take their target from the context, either the current object or the host's
 * selection, and return quietly when it is missing or of another kind. Larger work goes to the
 * clean-up, skeleton, texture and export functions, and what needs a window goes to the hooks.
 * Edits made here that belong together are wrapped in an undo group, while the texture refresh
 * holds undo units back.
 */
#include "ModelCommands.h"

#include "CommandHelpers.h"
#include "CommandIds.h"
#include "MeshChange.h"
#include "ModelCleanup.h"
#include "SkeletonCommands.h"

#include "OleValues.h"
#include "classes/BuiltinClassIDs.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "commands/CharacterMirror.h"
#include "commands/MeshPoseExport.h"
#include "model/ModelClassIDs.h"
#include "texture/TextureCommands.h"

namespace kinovane::commands {

namespace {

// Calls the hook only if the current object answers Interface. The ComPtr lives through the call,
// so the hook gets a pointer that stays valid until it returns.
template <typename Interface>
void CallWith(const std::function<void(Interface*)>& hook, const CommandContext& context) noexcept
{
    if (const ComPtr<Interface> object = CurrentAs<Interface>(context))
        CallHook(hook, object.Get());
}

void RedrawView(IEditCharacter* host) noexcept
{
    ComPtr<ICharacterView> view;
    if (host && SUCCEEDED(host->GetViewer(view.put())) && view)
        view->Redraw(TRUE);
}

// The callback copies the host pointer and not the context, so it does not depend on the context's
// lifetime. It holds no reference, so the host has to outlive the returned value.
TextureCommandHost TextureHost(const CommandContext& context)
{
    return {context.host, [host = context.host] { RedrawView(host); }};
}

// Undo units held back while the guard lives.
class CNoUndoUnits {
public:
    explicit CNoUndoUnits(IEditCharacter* host) noexcept : host_(host)
    {
        // A refused hold is forgotten here, so that the destructor does not lift one this guard
        // never took.
        if (host_ && FAILED(host_->PreventUndoUnits(1)))
            host_ = nullptr;
    }
    ~CNoUndoUnits()
    {
        if (host_)
            host_->PreventUndoUnits(0);
    }
    // A copy would lift the same hold a second time, and possibly too early.
    CNoUndoUnits(const CNoUndoUnits&) = delete;
    CNoUndoUnits& operator=(const CNoUndoUnits&) = delete;

private:
    IEditCharacter* host_;
};

// The texture takes its image from its file again, without an undo step.
void RefreshTexture(const CommandContext& context) noexcept
{
    const ComPtr<ITexture> texture = CurrentAs<ITexture>(context);
    if (!texture)
        return;
    // Declared before the path is read and kept to the end of the function, so both path changes
    // below happen under the hold and the early return lifts it as well.
    CNoUndoUnits quiet(context.host);
    CBstr path;
    if (FAILED(texture->get_path(path.put())))
        return;
    // Cleared first so that the same path reads the file again; a texture
    // that refuses to be cleared keeps its image.
    if (SUCCEEDED(texture->put_path(nullptr)))
        BestEffort(texture->put_path(path.Get()));
}

// Acts on a layer only. With a texture as the current object the query fails and nothing is
// cleared.
void ClearLayerTexture(const CommandContext& context) noexcept
{
    if (const ComPtr<ITextureLayer> layer = CurrentAs<ITextureLayer>(context))
        BestEffort(layer->putref_Texture(nullptr));
}

void CreateMaterialFromTexture(const CommandContext& context) noexcept
{
    const ComPtr<ITexture> texture = CurrentAs<ITexture>(context);
    if (!texture || !context.model)
        return;
    // One group spans the new material and its layer, so a single undo takes back both.
    CHostUndoGroup group(context.host, L"Create Material Using Texture");
    CBstr name;
    // The material takes the texture's name. If the name cannot be read, the creation still goes
    // ahead with whatever the string holds, which is null when nothing was written.
    BestEffort(texture->get_Name(name.put()));
    ComPtr<IMaterial> material;
    if (SUCCEEDED(context.model->CreateMaterial(name.Get(), material.put())) && material) {
        ComPtr<ITextureLayer> layer;
        material->CreateTextureLayer(0, texture.Get(), layer.put());
    }
}

void SetLinksEnabled(const CommandContext& context, bool enabled) noexcept
{
    if (!context.current)
        return;
    ComPtr<IEnumUserObjects> links;
    LONG count = 0;
    // The links are looked up before the group is opened, so a failed lookup returns without one.
    if (FAILED(context.current->GetChildrenByDerivedClassID(kClassAnimationLink, links.put(), &count, 1)) || !links)
        return;
    CObjectUndoGroup group(context.current, enabled ? L"Enable Animation Links" : L"Disable Animation Links");
    ComPtr<IUserObject> object;
    ULONG fetched = 0;
    // Fetches one link at a time and stops at the first answer other than S_OK with one object. A
    // link that refuses the change does not stop the others.
    while (links->Next(1, object.put(), &fetched) == S_OK && fetched == 1) {
        ComPtr<IAnimationLink> link;
        if (SUCCEEDED(object.As(&link)) && link)
            BestEffort(link->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE));
    }
}

// Shows an object of the current character's tree in the schema tree.
void ShowCharacterObject(const CommandContext& context, const wchar_t* path) noexcept
{
    ComPtr<ICharacter> character;
    ComPtr<IUserObject> top, found;
    // The order of these tests matters: each step uses what the one before it delivered, and the
    // chain stops at the first failure. Without the hook the character is not even asked for.
    if (!context.hooks.showInSchemaTree || !context.host || FAILED(context.host->GetCharacter(character.put())) ||
        !character || FAILED(character.As(&top)) || FAILED(top->GetObjectByPath(path, found.put())) || !found)
        return;
    context.hooks.showInSchemaTree(found.Get());
}

void InvokeTimer(const CommandContext& context, const wchar_t* method) noexcept
{
    // Compared with S_OK because S_FALSE would pass a SUCCEEDED test, and the method would then be
    // invoked on an object that is no timer.
    if (context.current && context.current->DerivesFromID(kClassTimer) == S_OK)
        context.current->InvokeMethod(method, nullptr, 0, nullptr, 0);
}

void ZeroJoints(const CommandContext& context) noexcept
{
    ComPtr<ICharacter> character;
    // Stays 0 if the character or its count cannot be had, and then the joints are zeroed without
    // a question.
    LONG animations = 0;
    if (context.host && SUCCEEDED(context.host->GetCharacter(character.put())) && character)
        BestEffort(character->get_AnimationCount(&animations));
    if (animations > 0) {
        // Without a message box hook the answer counts as No, so animations are not invalidated
        // unasked.
        const int answer =
            context.hooks.messageBox
                ? context.hooks.messageBox(
                      L"All existing animations will be invalidated by this function.\r\nDo you want to continue?",
                      L"Zero Joints", MB_YESNO)
                : IDNO;
        if (answer != IDYES)
            return;
    }
    CallHook(context.hooks.zeroJoints);
}

void ExportPose(const CommandContext& context) noexcept
{
    if (!context.host || !context.hooks.browseSave)
        return;
    ComPtr<IAnimation> animation;
    // The pose is exported even without a selected animation: the export then gets a null
    // animation and frame 1. Frame 1 also stands in if the current frame cannot be read.
    LONG frame = 1;
    if (SUCCEEDED(context.host->GetSelAnimation(animation.put())) && animation)
        BestEffort(animation->get_CurrentFrame(&frame));

    ExportMeshPose(context.host, context.owner, animation.Get(), frame, true, context.hooks.browseSave);
}

// Takes the bone selected in the host, not the current object of the menu.
void MakeSelectedBoneRoot(const CommandContext& context) noexcept
{
    ComPtr<IBone> bone;
    if (context.host && SUCCEEDED(context.host->GetSelBone(bone.put())) && bone)
        MakeRoot(context.host, context.skeleton, bone.Get());
}

ComPtr<IUserObject> ModelFolder(const CommandContext& context,
                                HRESULT (STDMETHODCALLTYPE IModel::*get)(IUserObject**)) noexcept
{
    ComPtr<IUserObject> folder;
    if (context.model)
        (context.model->*get)(folder.put());
    return folder;
}

// The result tells whether the ID belongs to this group, not whether anything was done. An Open
// Texture command on a layer does nothing and still returns true, so RunModelCommand looks no
// further.
bool RunTextureCommand(UINT id, const CommandContext& context) noexcept
{
    switch (id) {
    case commandids::kTextureOpenTexture:
        CallWith<ITexture>(context.hooks.openTexture, context);
        return true;
    case commandids::kTextureSaveTexture:
        CallWith<ITexture>(context.hooks.saveTextureAs, context);
        return true;
    case commandids::kTextureSelectTexture:
        CallWith<ITextureLayer>(context.hooks.chooseLayerTexture, context);
        return true;
    case commandids::kTextureClearTexture:
        ClearLayerTexture(context);
        return true;
    case commandids::kTextureRefreshTexture:
        RefreshTexture(context);
        return true;
    case commandids::kTextureRemoveAlpha:
        if (const ComPtr<ITexture> texture = CurrentAs<ITexture>(context))
            RemoveAlphaChannel(TextureHost(context), texture.Get());
        return true;
    case commandids::kTextureSetColorAlpha:
        CallWith<ITexture>(context.hooks.setAlphaValues, context);
        return true;
    case commandids::kTextureFlipX:
    case commandids::kTextureFlipY:
        // Both IDs share this branch, and the two comparisons make exactly one of the flip flags
        // true.
        if (const ComPtr<ITexture> texture = CurrentAs<ITexture>(context))
            FlipTexture(TextureHost(context), texture.Get(), id == commandids::kTextureFlipX,
                        id == commandids::kTextureFlipY);
        return true;
    case commandids::kTextureCreateMaterial:
        CreateMaterialFromTexture(context);
        return true;
    case commandids::kTextureEditTexture:
        // Unlike CallWith, this also calls the hook with null when the current object is no
        // texture, so the window can be toggled without one. The temporary ComPtr lives until the
        // call is over.
        CallHook(context.hooks.toggleTextureWindow, CurrentAs<ITexture>(context).Get());
        return true;
    default:
        return false;
    }
}

// The current object is the folder to clean. The counts that the functions return are dropped
// here.
bool RunCleanupCommand(UINT id, const CommandContext& context) noexcept
{
    switch (id) {
    case commandids::kSmoothingGroupDeleteUnused:
        DeleteUnusedByFaceCount(context.current, kClassSmoothingGroup, L"Delete Unused Smoothing Groups");
        return true;
    case commandids::kGroupDeleteUnused:
        DeleteUnusedByFaceCount(context.current, kClassGroup, L"Delete Unused Groups");
        return true;
    case commandids::kMaterialDeleteUnused:
        DeleteUnusedByFaceCount(context.current, kClassMaterial, L"Delete Unused Materials");
        return true;
    case commandids::kTextureDeleteUnused:
        DeleteUnusedTextures(context.current, context.model);
        return true;
    case commandids::kTextureMergeDuplicates:
        MergeDuplicateTextures(context.current, context.model, context.mesh);
        return true;
    case commandids::kMaterialMergeDuplicates:
        MergeDuplicateMaterials(context.current, context.mesh);
        return true;
    default:
        return false;
    }
}

bool RunSkeletonCommand(UINT id, const CommandContext& context) noexcept
{
    const tagVertex3d origin{0, 0, 0};
    switch (id) {
    case commandids::kBoneMirrorAllX:
    case commandids::kBoneMirrorAllY:
    case commandids::kBoneMirrorAllZ:
        // The axis is the distance from the X command: X gives 0, Y gives 1, Z gives 2. This needs
        // the three IDs to be consecutive and in that order, as does the bone mirror below.
        MirrorMesh(context.skeleton, context.mesh, LONG(id - commandids::kBoneMirrorAllX), origin);
        return true;
    case commandids::kBoneMirrorBoneX:
    case commandids::kBoneMirrorBoneY:
    case commandids::kBoneMirrorBoneZ:
        MirrorSkeleton(context.skeleton, LONG(id - commandids::kBoneMirrorBoneX), false, origin, false);
        return true;
    case commandids::kBoneMakeRoot:
        MakeSelectedBoneRoot(context);
        return true;
    case commandids::kBoneUnhideBones:
        UnhideAllBones(context.host, context.skeleton);
        return true;
    case commandids::kTransformZeroJoints:
        ZeroJoints(context);
        return true;
    default:
        return false;
    }
}

// Handlers here differ in where they look: duplicating and exporting use the host's selection, the
// link commands use the current object, and the two edit commands look up a fixed path in the
// character's tree.
bool RunAnimationCommand(UINT id, const CommandContext& context) noexcept
{
    switch (id) {
    case commandids::kEditDuplicateAnimation: {
        ComPtr<IAnimation> animation;
        if (context.host && SUCCEEDED(context.host->GetSelAnimation(animation.put())) && animation)
            context.host->DuplicateAnimation(nullptr, animation.Get(), nullptr);
        return true;
    }
    case commandids::kFileExportPose:
        ExportPose(context);
        return true;
    case commandids::kAnimationLinkEnableLinks:
    case commandids::kAnimationLinkDisableLinks:
        SetLinksEnabled(context, id == commandids::kAnimationLinkEnableLinks);
        return true;
    case commandids::kAnimationLinkEditAnimLinks:
        ShowCharacterObject(context, L"./Schema/AnimationLinks");
        return true;
    case commandids::kSelectionGroupEditSelectionGroups:
        ShowCharacterObject(context, L"./Schema/SelectionGroups");
        return true;
    case commandids::kAnimationLinkApplyToAll:
        if (const ComPtr<IAnimationLink> link = CurrentAs<IAnimationLink>(context))
            ApplyLinkToAllFrames(context.host, link.Get());
        return true;
    default:
        return false;
    }
}

bool RunOtherCommand(UINT id, const CommandContext& context) noexcept
{
    switch (id) {
    case commandids::kTimerStart:
        InvokeTimer(context, L"Start");
        return true;
    case commandids::kTimerStop:
        InvokeTimer(context, L"Stop");
        return true;
    case commandids::kToolLathe:
        CallHook(context.hooks.lathe);
        return true;
    case commandids::kToolCleanUghFile:
        CallHook(context.hooks.cleanUghFile);
        return true;
    default:
        return false;
    }
}

} // namespace

HRESULT ApplyLinkToAllFrames(IEditCharacter* host, IAnimationLink* link) noexcept
{
    ComPtr<IBone> control;
    ComPtr<IAnimation> animation;
    // S_FALSE tells the caller that a precondition was missing and nothing ran. These tests, and
    // the one for the key list, come before the undo group, so such a call opens no group.
    if (!host || !link || FAILED(link->get_ControlBone(control.put())) || !control ||
        FAILED(host->GetSelAnimation(animation.put())) || !animation)
        return S_FALSE;
    ComPtr<IUnknown> found;
    ComPtr<IAnimKeyList> keys;
    if (FAILED(control->GetAnimKeyList(animation.Get(), found.put())) || !found || FAILED(found.As(&keys)))
        return S_FALSE;
    ComPtr<IUnknown> tracks[3];
    keys->GetTranslationList(tracks[0].put());
    keys->GetRotationList(tracks[1].put());
    keys->GetScalingList(tracks[2].put());
    // If the number of frames cannot be read, it stays 0 and the loop below does not run.
    LONG frames = 0;
    BestEffort(animation->get_NumFrames(&frames));
    {
        CHostUndoGroup group(host, L"Apply AnimationLink To All Frames");
        // Frames count from 1 up to and including the last. Three frames give 3 × 3 = 9 runs, with
        // translation, rotation and scaling handled in that order before the next frame.
        for (LONG frame = 1; frame <= frames; ++frame)
            for (const ComPtr<IUnknown>& track : tracks)
                link->Run(frame, animation.Get(), keys.Get(), track.Get());
    }
    // Redrawn once, after the group has closed, and not for each frame.
    RedrawView(host);
    return S_OK;
}

bool RunModelCommand(UINT id, const CommandContext& context) noexcept
{
    // The || chain stops at the first function that returns true, so one command is not run by two
    // groups. An ID unknown to all five gives false and is left to the caller.
    return RunTextureCommand(id, context) || RunCleanupCommand(id, context) || RunSkeletonCommand(id, context) ||
           RunAnimationCommand(id, context) || RunOtherCommand(id, context);
}

} // namespace kinovane::commands
