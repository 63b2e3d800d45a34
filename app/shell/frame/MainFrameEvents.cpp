// What the frame hears: the events of the active character (its own
// listener), the global-folder methods that scripts call, and the
// notifications of the hosted controls and trees.
#include "MainFrame.h"

#include "AcceleratorTable.h"
#include "CharacterView.h"
#include "CommandObjects.h"
#include "DialogStandIns.h"
#include "FrameCommands.h"
#include "UserEventRaiser.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "model/ModelClassIDs.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/ProgramServices.h"
#include "com/CollectionBatch.h"

#include <cwctype>
#include <string>

namespace kinovane::shell {

namespace {

// The character's root when the object lies in it; none otherwise.
ComPtr<IUserClassRoot> CharacterRootOf(IUserObject* object, ICharacter* character)
{
    // Succeeds only if both roots are the same COM object. A null object, a null character or a
    // failed query gives null, so callers need just one test before they use the root.
    ComPtr<IUserClassRoot> objectRoot;
    ComPtr<IUserClassRoot> characterRoot;
    if (!object || !character || FAILED(object->GetRoot(objectRoot.put())) || !objectRoot ||
        FAILED(character->QueryInterface(__uuidof(IUserClassRoot), characterRoot.put_void())) ||
        !SameComObject(objectRoot.Get(), characterRoot.Get()))
        return nullptr;
    return characterRoot;
}

ComPtr<IUserClassRoot> RootOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    ComPtr<IUserClassRoot> root;
    // Null, an object that is not a model object and an object without a root all end in the same
    // empty result.
    if (object && SUCCEEDED(object->QueryInterface(__uuidof(IUserObject), user.put_void())))
        user->GetRoot(root.put());
    return root;
}

// Runs one of the IUserObject class tests, passed as a member pointer, so callers can choose
// between IsInstanceOfID and DerivesFromID. Null, a foreign object and any result but S_OK all
// give false.
bool Is(IUnknown* object, HRESULT (STDMETHODCALLTYPE IUserObject::*test)(DWORD), DWORD classID)
{
    ComPtr<IUserObject> user;
    return object && SUCCEEDED(object->QueryInterface(__uuidof(IUserObject), user.put_void())) &&
           ((user.Get()->*test)(classID) == S_OK);
}

void SetLong(VARIANT& value, LONG number) noexcept
{
    // Releases what the variant held before, such as a string, which would leak if the type were
    // simply overwritten.
    VariantClear(&value);
    value.vt = VT_I4;
    value.lVal = number;
}

} // namespace

STDMETHODIMP CMainFrame::onEvent(tagVornEvent* event) noexcept
{
    if (!event)
        return S_OK;
    switch (event->type) {
    case eventConstructor:
    case eventInsert:
    case eventRemove:
    case eventMove:
        // Adding, removing or moving a property or an inherit object can change what is shown for
        // the selection, so a refresh is scheduled. The document becomes dirty for the other
        // classes too.
        if (Is(event->obj, &IUserObject::IsInstanceOfID, kClassProperty) ||
            Is(event->obj, &IUserObject::IsInstanceOfID, kClassInherit))
            ScheduleSelectionRefresh();
        SetDirty(TRUE);
        break;
    case eventDestructor:
        OnObjectDestroyed(event);
        break;
    case eventRefresh:
        RequestCommandStateUpdate();
        SetDirty(TRUE);
        break;
    case eventMerge:
        SetDirty(TRUE);
        break;
    case eventProperty:
        // No SetDirty here, unlike in the cases above: OnPropertyEvent decides for itself whether
        // the change is one a save would write.
        OnPropertyEvent(event);
        break;
    case eventMethodCall:
        // The services are the global folder's methods, which its class
        // listener hears where they are raised. The character's own listener
        // hears every method call of the character again as it bubbles up:
        // that is no call to the frame, and answering it would run the
        // service twice.
        if (event->phase != BUBBLE_PHASE)
            OnGlobalMethod(event);
        break;
    case eventCustom:
        OnCustomEvent(event);
        break;
    default:
        break;
    }
    return S_OK;
}

void CMainFrame::OnObjectDestroyed(tagVornEvent* event) noexcept
{
    // The frame holds several pointers to chosen objects, and each that names the dying one has to
    // be dropped here. The class tests pick which of them to look at; the general selection is
    // checked afterwards for every class.
    IUserObject* gone = event->obj;
    if (Is(gone, &IUserObject::IsInstanceOfID, kClassMesh)) {
        if (SameComObject(selectedMesh_.Get(), gone))
            selectedMesh_ = nullptr;
    } else if (Is(gone, &IUserObject::IsInstanceOfID, kClassBone)) {
        ComPtr<IUserObject> bone;
        // The chosen bone is dropped not only when it is destroyed itself but also when it lies
        // below the destroyed bone.
        if (selectedBone_ && SUCCEEDED(selectedBone_.As(&bone)) &&
            (SameComObject(bone.Get(), gone) || bone->IsChildOf(gone) == S_OK))
            selectedBone_ = nullptr;
    } else if (Is(gone, &IUserObject::IsInstanceOfID, kClassAnimation)) {
        if (SameComObject(selectedAnimation_.Get(), gone)) {
            // Cleared before the display is updated, so that ShowSelectedAnimation does not work
            // with the animation that is going away.
            selectedAnimation_ = nullptr;
            ShowSelectedAnimation();
        }
    } else if (Is(gone, &IUserObject::IsInstanceOfID, kClassProperty) ||
               Is(gone, &IUserObject::IsInstanceOfID, kClassInherit)) {
        ScheduleSelectionRefresh();
    }
    if (selected_) {
        ComPtr<IUserObject> selected;
        // Kept in a variable because selected_ is cleared before the result is used again below.
        const bool dropped = SameComObject(selected_.Get(), gone);
        if (dropped)
            selected_ = nullptr;
        else
            selected_.As(&selected);
        // When an object above the selection goes, a refresh is scheduled but selected_ itself is
        // left in place; it is cleared here only when it is the destroyed object.
        if (dropped || (selected && gone && selected->IsChildOf(gone) == S_OK))
            ScheduleSelectionRefresh();
    }
    SetDirty(TRUE);
}

void CMainFrame::OnPropertyEvent(tagVornEvent* event) noexcept
{
    const tagVornProperty& property = event->prop;
    // The refresh is decided before the persistence test below, so it also happens for properties
    // the file does not keep.
    if (Is(event->obj, &IUserObject::DerivesFromID, kClassInherit))
        ScheduleSelectionRefresh();
    else if (Is(event->obj, &IUserObject::IsInstanceOfID, kClassProperty) && SameNoCase(property.Name, L"DataType"))
        ScheduleSelectionRefresh();
    // A property the file does not keep (an animation's current frame as it
    // plays, is stepped or scrubbed) changes nothing a save would write:
    // watching is no change to the document.
    DWORD flags = 0;
    // If the flags cannot be read they stay 0, and the property counts as one that is saved.
    if (property.prop && SUCCEEDED(property.prop->get_PropFlags(&flags)) && (flags & kPropNoPersist))
        return;
    // Both the old and the new value must be present; an event with just one of them does not make
    // the document dirty.
    if (property.newValue && property.oldValue)
        SetDirty(TRUE);
}

void CMainFrame::OnCustomEvent(tagVornEvent* event) noexcept
{
    // An object of the character asks for its context menu (the 3D view's
    // context-menu tool over a bone): the user interface's menus for it.
    const std::optional<ContextMenuRequest> request = ContextMenuRequestOf(event->custom);
    if (!request)
        return;
    // The event is marked as dealt with even when there is no command object to show a menu.
    event->preventDefault = 1;
    event->handled = 1;
    if (commands_)
        commands_->ShowObjectContextMenu(event->obj, request->x, request->y, request->showDefault);
}

void CMainFrame::OnGlobalMethod(tagVornEvent* event) noexcept
{
    // Methods are matched by name without regard to case, and an unknown name leaves the event
    // untouched. In the branches handled here, the argument count and variant types are tested
    // before a union member is read; the helpers receive the whole event.
    const tagVornMethodCall& call = event->method;
    if (SameNoCase(call.Name, L"GetUiRect")) {
        GetUiRect(event);
    } else if (SameNoCase(call.Name, L"SelectObject")) {
        // The string argument must be there but its value is not used. A null object passes this
        // test, yet SetSelectedObject refuses it, so a script cannot clear the selection this way.
        if (call.numParams == 2 && call.paramValues[0].vt == VT_DISPATCH && call.paramValues[1].vt == VT_BSTR) {
            ComPtr<IUserObject> object;
            if (call.paramValues[0].pdispVal)
                BestEffort(call.paramValues[0].pdispVal->QueryInterface(__uuidof(IUserObject), object.put_void()));
            SetSelectedObject(object.Get(), 0);
        }
    } else if (SameNoCase(call.Name, L"ChooseObject")) {
        ChooseObjects(event, false);
    } else if (SameNoCase(call.Name, L"ChooseObjects")) {
        ChooseObjects(event, true);
    } else if (SameNoCase(call.Name, L"CreateText3D")) {
        CreateText3D(event);
    } else if (SameNoCase(call.Name, L"SelectProperty")) {
        SelectProperty(event);
    } else if (SameNoCase(call.Name, L"EditObject")) {
        if (call.numParams == 3 && call.numRetVals == 1 && call.paramValues[0].vt == VT_DISPATCH &&
            call.paramValues[1].vt == VT_BSTR && call.paramValues[2].vt == VT_BOOL) {
            // The answer is set to false up front, so the early exits for a null target or a
            // foreign object already carry a valid result. It turns true only when
            // EditObjectModally reports success.
            VariantClear(&call.returnValues[0]);
            call.returnValues[0].vt = VT_BOOL;
            call.returnValues[0].boolVal = VARIANT_FALSE;
            IDispatch* target = call.paramValues[0].pdispVal;
            if (!target) {
                ReportMessage(window_, L"Cannot edit NULL object", L"EditObject Error", MB_OK);
                return;
            }
            // Only an object of the model has properties to show.
            ComPtr<IUserObject> object;
            if (FAILED(target->QueryInterface(__uuidof(IUserObject), object.put_void())) || !object)
                return;
            if (EditObjectModally(static_cast<CHostPart*>(this), object.Get(), call.paramValues[1].bstrVal,
                                  call.paramValues[2].boolVal != VARIANT_FALSE, window_))
                call.returnValues[0].boolVal = VARIANT_TRUE;
        }
    }
}

void CMainFrame::GetUiRect(tagVornEvent* event) noexcept
{
    const tagVornMethodCall& call = event->method;
    if (call.numParams != 1 || call.numRetVals != 4 || call.paramValues[0].vt != VT_BSTR)
        return;
    // All four results are zeroed first, so an unknown name or a missing window answers 0, 0, 0, 0
    // rather than whatever the caller left in the variants.
    for (LONG i = 0; i < 4; ++i)
        SetLong(call.returnValues[i], 0);
    const wchar_t* name = call.paramValues[0].bstrVal;
    HWND window = nullptr;
    if (SameNoCase(name, L"output"))
        window = output_;
    else if (SameNoCase(name, L"status"))
        window = statusBar_;
    else if (SameNoCase(name, L"toolbar"))
        window = toolBar_;
    else if (SameNoCase(name, L"characterview"))
        window = viewWindow_;
    else if (SameNoCase(name, L"animationview"))
        window = animationBarWindow_;
    else if (SameNoCase(name, L"properties"))
        window = PropertiesWindow();
    // The tool box, the trees, the schema tree and the texture and animation
    // views answer once their components have landed.
    RECT rect;
    // IsWindow catches a stored handle whose window has since been destroyed.
    if (!window || !IsWindow(window) || !GetWindowRect(window, &rect))
        return;
    SetLong(call.returnValues[0], rect.left);
    SetLong(call.returnValues[1], rect.top);
    // The results are position and size, not two corners. A window from 100, 50 to 500, 350 in
    // screen coordinates answers 100, 50, 400, 300.
    SetLong(call.returnValues[2], rect.right - rect.left);
    SetLong(call.returnValues[3], rect.bottom - rect.top);
}

bool CMainFrame::OfCurrentCharacter(IUnknown* object) const noexcept
{
    const ComPtr<IUserClassRoot> root = RootOf(object);
    // Compares COM identity, since the root and the character are held through different
    // interfaces of what may be one object.
    return root && document_.Character() && SameComObject(root.Get(), document_.Character());
}

// Not the opposite of OfCurrentCharacter: an object without a root, or whose root is not a
// character, gives false in both. ItemSelected relies on this to let null and objects outside the
// model through.
bool CMainFrame::OfOtherCharacter(IUnknown* object) const noexcept
{
    const ComPtr<IUserClassRoot> root = RootOf(object);
    ComPtr<ICharacter> character;
    return root && SUCCEEDED(root.As(&character)) && !SameComObject(character.Get(), document_.Character());
}

HRESULT CMainFrame::SetSelectedObject(IUserObject* object, ULONG flags) noexcept
{
    // Null and objects of another character are refused here before anything is changed, so the
    // old selection survives a failed call.
    const ComPtr<IUserClassRoot> characterRoot = CharacterRootOf(object, document_.Character());
    if (!characterRoot)
        return E_FAIL;
    // The three tests are independent and none clears the others' pointers: after a bone is
    // chosen, choosing a mesh sets selectedMesh_ and leaves selectedBone_ as it was.
    if (object->DerivesFromID(kClassMesh) == S_OK)
        BestEffort(object->QueryInterface(__uuidof(IMesh), reinterpret_cast<void**>(selectedMesh_.put())));
    if (object->DerivesFromID(kClassBone) == S_OK)
        BestEffort(object->QueryInterface(__uuidof(IBone), reinterpret_cast<void**>(selectedBone_.put())));
    if (object->DerivesFromID(kClassAnimation) == S_OK) {
        BestEffort(object->QueryInterface(__uuidof(IAnimation), reinterpret_cast<void**>(selectedAnimation_.put())));
        ShowSelectedAnimation();
    }
    selected_ = ComPtr<IUnknown>(object);
    ComPtr<IUserEventRaiser> raiser;
    // The top four bits are stripped before listeners see the flags: 0x80000002 arrives as
    // 0x00000002.
    if (SUCCEEDED(characterRoot.As(&raiser)))
        raiser->FireSelChange(object, flags & 0x0FFFFFFF);
    SelectInTrees(object);
    RedrawView(false);
    return S_OK;
}

// ---- Notifications of the hosted controls ----

STDMETHODIMP CMainFrame::ItemSelected(IUnknown*, IDispatch* item, long) noexcept
{
    // The panes show the current character: an object of another is no choice of theirs.
    if (OfOtherCharacter(item))
        return E_INVALIDARG;
    ComPtr<IUnknown> object;
    // A null item is allowed and means that nothing is chosen. The object then stays empty, which
    // clears selected_ and is passed on to the properties.
    if (item)
        BestEffort(item->QueryInterface(__uuidof(IUnknown), object.put_void()));
    selected_ = object;
    UpdateStatusBar();
    ShowInProperties(object.Get());
    // An empty choice ends here. The chosen mesh, bone and animation are kept, and no selection
    // event is fired.
    if (!item) {
        RequestCommandStateUpdate();
        return S_OK;
    }
    ComPtr<IUserObject> user;
    if (SUCCEEDED(item->QueryInterface(__uuidof(IUserObject), user.put_void()))) {
        ULONG time = 0;
        // The query writes straight into selectedAnimation_, so the member can be used in the
        // lines below once both conditions hold.
        if (user->DerivesFromID(kClassAnimation) == S_OK &&
            SUCCEEDED(item->QueryInterface(__uuidof(IAnimation), reinterpret_cast<void**>(selectedAnimation_.put())))) {
            ShowSelectedAnimation();
            // The 3D view is moved to the animation's own current time, so picking an animation
            // shows it at that point. If the time cannot be read, the view stays where it is.
            if (view_ && SUCCEEDED(selectedAnimation_->get_CurrentTime(&time)))
                BestEffort(view_->put_Time(time));
        }
    }
    ComPtr<ISkeleton> skeleton;
    // Choosing the skeleton as a whole means no single bone is chosen. For bones and meshes below,
    // a local pointer takes the query result, so an item of another kind leaves the earlier choice
    // alone.
    if (SUCCEEDED(item->QueryInterface(__uuidof(ISkeleton), skeleton.put_void())))
        selectedBone_ = nullptr;
    ComPtr<IBone> bone;
    if (SUCCEEDED(item->QueryInterface(__uuidof(IBone), bone.put_void())))
        selectedBone_ = bone;
    ComPtr<IMesh> mesh;
    if (SUCCEEDED(item->QueryInterface(__uuidof(IMesh), mesh.put_void())))
        selectedMesh_ = mesh;
    // The character's listeners (the 3D view, which marks the chosen bone,
    // among them) learn of the choice made in a pane.
    ComPtr<IUserEventRaiser> raiser;
    // Fires only for a model object inside the current character. For other items user is empty or
    // has a different root, and CharacterRootOf returns null. Unlike SetSelectedObject, this path
    // does not call SelectInTrees.
    if (const ComPtr<IUserClassRoot> characterRoot = CharacterRootOf(user.Get(), document_.Character());
        characterRoot && SUCCEEDED(characterRoot.As(&raiser)))
        raiser->FireSelChange(user.Get(), 0);
    RequestCommandStateUpdate();
    return S_OK;
}

STDMETHODIMP CMainFrame::ItemChanged(IDispatch* item, DISPID, LPCWSTR name, VARIANT*, long) noexcept
{
    if (!item)
        return E_INVALIDARG;
    // The animation bar gets the first look; a change it takes is finished here and does not reach
    // the test for the 3D view.
    if (OnAnimationBarChange(item, name))
        return S_OK;
    // A property of the 3D view changes what the commands may do.
    if (item && view_ && SameComObject(item, static_cast<ICharacterView*>(view_.Get())))
        RequestCommandStateUpdate();
    return S_OK;
}

STDMETHODIMP CMainFrame::Batch(long count, QdCollectionChange* changes) noexcept
{
    return DeliverCollectionBatch(*this, count, changes);
}

STDMETHODIMP CMainFrame::OnContextMenu(LONG x, LONG y, IUnknown* object) noexcept
{
    // The menu's items show the states of this moment.
    UpdateCommandStates();
    ComPtr<IUserObject> user;
    // The command states are already updated by now, even if the object turns out to have no menu.
    if (!object || FAILED(object->QueryInterface(__uuidof(IUserObject), user.put_void())))
        return E_FAIL;
    // A frame without a command object still answers S_OK, although no menu appears.
    if (commands_)
        commands_->ShowObjectContextMenu(user.Get(), int(x), int(y), true);
    return S_OK;
}

STDMETHODIMP CMainFrame::OnActivateObject(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    // Null or an object outside the model is ignored quietly with S_OK, whereas an object of
    // another character is reported as an invalid argument below.
    if (!object || FAILED(object->QueryInterface(__uuidof(IUserObject), user.put_void())))
        return S_OK;
    if (OfOtherCharacter(object))
        return E_INVALIDARG;
    ComPtr<IUserEventRaiser> raiser;
    // Three handlers are tried in turn: the character's listeners, the script editor, then the
    // picture display for a texture. Only S_OK from FireDblClick counts as handled; another
    // result, or no character, passes the double click on.
    if (SUCCEEDED(document_.CharacterAs(&raiser)) && raiser->FireDblClick(user.Get(), 0) == S_OK)
        return S_OK; // a listener took care of it
    HRESULT edited = S_OK;
    // The return value says whether the object was one for the script editor; the outcome of the
    // editing comes back through edited and becomes this method's result.
    if (EditScriptCode(window_, user.Get(), edited))
        return edited;
    ComPtr<ITexture> texture;
    if (SUCCEEDED(object->QueryInterface(__uuidof(ITexture), texture.put_void())) && texture)
        ShowPicture(texture.Get());
    return S_OK;
}

STDMETHODIMP CMainFrame::OnRender(SHORT pane, SHORT viewDir) noexcept
{
    // The character's objects draw through the view that renders the pane:
    // without it their draw hooks refuse to draw.
    ComPtr<IUserEventRaiser> raiser;
    ComPtr<ICharacterView> viewer;
    // The result is not checked, so the viewer may still be empty when it is handed to FireRender.
    GetViewer(viewer.put());
    // With no character there is nothing to draw, and the control still gets S_OK. Pane and view
    // direction are passed on unchanged.
    if (SUCCEEDED(document_.CharacterAs(&raiser)))
        raiser->FireRender(static_cast<CHostPart*>(this), viewer.Get(), pane, viewDir);
    return S_OK;
}

} // namespace kinovane::shell
