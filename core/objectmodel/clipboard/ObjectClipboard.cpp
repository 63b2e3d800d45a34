/*
 * Turns edit commands and drag and drop into operations on the objects of a tree. Copying writes
 * an object to a stream and pasting builds a new child from one, so a copying drop is a paste that
 * bypasses the clipboard. During a drag GetDropEffect works out what is permitted; Drop then acts
 * on the effect it is given, unless a listener performs the drop itself. Attach supplies the
 * window, root and undo handler, and the last of these goes into the undo groups of Paste, Delete
 * and Move.
 */
#include "clipboard/ObjectClipboard.h"

#include "classes/UserClassRoot.h"

#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"
#include "undo/UndoDescription.h"
#include "undo/UndoGroup.h"
#include "undo/UndoUnits.h"
#include "UserEventRaiser.h"
#include "clipboard/UserObjectClipboard.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <string>

namespace kinovane {

namespace {

// Asks the owner window to delete whatever is selected.
constexpr UINT kDeleteSelectionMessage = WM_USER + 4;

// Null stands both for a missing object and for one without the interface, so callers need a
// single test.
ComPtr<IUserObject> AsUserObject(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    if (object && FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
        user = nullptr;
    return user;
}

// Through the root, which speaks to the user only when the host marked it as
// interactive: a root without an interactive host never shows a message box.
void ShowError(IUserObject* root, const wchar_t* text) noexcept
{
    ComPtr<IUserClassRoot> classRoot;
    if (!root || FAILED(root->GetRoot(classRoot.put())) || !classRoot)
        return;
    // The message method belongs to the implementation class, not to the interface; any other kind
    // of root stays silent.
    if (auto* record = dynamic_cast<CUserClassRoot*>(classRoot.Get()))
        record->ShowErrorMessage(text);
}

} // namespace

HRESULT CObjectClipboard::Create(ComPtr<CObjectClipboard>& out) noexcept
{
    // The nothrow form turns a failed allocation into a null pointer, reported below as
    // E_OUTOFMEMORY, instead of an exception that could not leave this noexcept function.
    out.Attach(new (std::nothrow) CObjectClipboard());
    return out ? S_OK : E_OUTOFMEMORY;
}

void CObjectClipboard::Attach(HWND window, IUserObject* root, IUndoEvents* undo) noexcept
{
    // Lets go of the former tree first. The root and undo handler are held by reference until
    // Detach or the next Attach, so an attached clipboard keeps them alive.
    Detach();
    window_ = window;
    root_ = ComPtr<IUserObject>(root);
    undo_ = ComPtr<IUndoEvents>(undo);
}

void CObjectClipboard::Detach() noexcept
{
    root_ = nullptr;
    undo_ = nullptr;
}

STDMETHODIMP CObjectClipboard::Cut(IUnknown* object) noexcept
{
    // An object that did not reach the clipboard stays where it is.
    if (HRESULT hr = Copy(object); FAILED(hr))
        return hr;
    // The outcome is not checked: an object that may not be deleted stays in the tree, and the cut
    // amounts to a copy. A null object never gets here, because Copy has already refused it.
    Delete(object);
    return S_OK;
}

STDMETHODIMP CObjectClipboard::Copy(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user = AsUserObject(object);
    if (!user)
        return E_FAIL;
    HGLOBAL block = nullptr;
    if (HRESULT hr = SaveObjectToGlobal(user.Get(), &block); FAILED(hr))
        return hr;
    const HRESULT hr = PutOnClipboard(window_, UserObjectClipboardFormat(), block);
    // On success the system clipboard owns the block and it must not be freed; only after a
    // failure is it still ours.
    if (FAILED(hr))
        GlobalFree(block);
    return hr;
}

STDMETHODIMP CObjectClipboard::Paste(IUnknown* target, IUnknown* source, UINT format) noexcept
{
    ComPtr<IUserObject> parent = AsUserObject(target);
    if (!parent)
        return E_FAIL;
    // Format 0 asks for whichever format on the clipboard suits this parent, and 0 as the answer
    // means there is none. A copying drop passes its format explicitly and so skips the question.
    if (format == 0 && (format = CanPasteUserObject(window_, parent.Get())) == 0)
        return E_FAIL;
    ComPtr<IStream> stream;
    // A given source is copied through a stream of its own, which leaves the user's clipboard
    // untouched.
    if (source) {
        ComPtr<IUserObject> copied = AsUserObject(source);
        if (!copied)
            return E_FAIL;
        if (HRESULT hr = SaveObjectToStream(copied.Get(), kCopyAll, stream); FAILED(hr))
            return hr;
    } else if (FAILED(CopyFromClipboard(window_, format, stream))) {
        return E_FAIL;
    }
    // The copy gets new IDs and keeps its names, made unique among the target's children.
    CUndoGroup group(undo_.Get(), L"Paste", CUndoGroup::AtScopeEnd::Drop);
    ComPtr<IUserObject> created;
    const HRESULT hr = parent->CreateChildFromStream(nullptr, stream.Get(), nullptr, created.put());
    // Closed before any error is shown, so that the undo group is not left open while a message
    // box waits for the user.
    group.End(TRUE);
    if (FAILED(hr)) {
        ShowError(root_.Get(), L"Paste failed");
        return hr;
    }
    return S_OK;
}

STDMETHODIMP CObjectClipboard::Delete(IUnknown* object) noexcept
{
    // Null means the current selection, which only the owner window knows. SendMessageW returns
    // after the window has handled the request; without a window nothing happens.
    if (!object) {
        if (window_)
            SendMessageW(window_, kDeleteSelectionMessage, 0, 0);
        return S_OK;
    }
    ComPtr<IUserObject> user = AsUserObject(object);
    ComPtr<IUserObject> parent;
    DWORD deletable = 0;
    // An object without the delete flag, or one without a parent such as the top of a tree, is
    // passed over quietly with S_OK.
    if (!user || FAILED(user->GetFlags(kFlagDelete, &deletable)) || deletable != kFlagDelete ||
        FAILED(user->GetParent(parent.put())) || !parent)
        return S_OK;
    return ComBoundary([&] {
        CUndoGroup group(undo_.Get(), FormatUndoDescription(L"Delete ", user.Get()).c_str(),
                         CUndoGroup::AtScopeEnd::Drop);
        const HRESULT hr = parent->RemoveChild(user.Get());
        // Two refusals are explained to the user. Any other failure shows no message, and the
        // caller receives S_OK in each case, so the result does not tell whether the object is
        // gone.
        if (hr == kErrClassHasInstances)
            ShowError(root_.Get(), L"The class cannot be deleted.  Delete all instances of it and try again.");
        else if (hr == kErrSystemDescendant)
            ShowError(root_.Get(), L"The object contains children which cannot be deleted.");
        // The group is told whether the removal succeeded, unlike in Paste and Move, which pass
        // TRUE whatever the result.
        group.End(SUCCEEDED(hr));
        return S_OK;
    });
}

// A null `before` is allowed and handed on to the parent; a moving drop without a position relies
// on that.
STDMETHODIMP CObjectClipboard::Move(IUserObject* parent, IUserObject* object, IUserObject* before) noexcept
{
    if (!parent || !object)
        return E_INVALIDARG;
    return ComBoundary([&] {
        CUndoGroup group(undo_.Get(), FormatUndoDescription(L"Move ", object).c_str(), CUndoGroup::AtScopeEnd::Drop);
        const HRESULT hr = parent->MoveChild(object, before);
        group.End(TRUE);
        return hr;
    });
}

namespace {

// Tests for an interface only: the reference gained is released on return, and a null object
// answers no.
template <typename Interface>
bool Answers(IUnknown* object) noexcept
{
    ComPtr<Interface> face;
    return object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(face.put())));
}

} // namespace

STDMETHODIMP CObjectClipboard::GetDropEffect(IUnknown* target, IUnknown* dragged, DWORD keyState, DWORD,
                                             DWORD* pEffect) noexcept
{
    if (!pEffect)
        return E_POINTER;
    *pEffect = DROPEFFECT_NONE;
    ComPtr<IUserObject> to = AsUserObject(target);
    ComPtr<IUserObject> moved = AsUserObject(dragged);
    if (!to || !moved)
        return E_FAIL;
    ComPtr<IUserEventRaiser> raiser;
    DWORD allowed = DROPEFFECT_NONE;
    // A listener that returns S_OK replaces the default rules entirely, though its answer is cut
    // down to copy, move and link.
    if (root_ && SUCCEEDED(root_.As(&raiser)) &&
        raiser->FireDropEffect(moved.Get(), to.Get(), keyState, &allowed) == S_OK) {
        *pEffect = allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    } else {
        ComPtr<IUserClass> cls;
        // An object cannot be dropped into its own descendants, and the target has to accept its
        // class. With Shift or Ctrl held the result is a copy, otherwise a move.
        if (to->IsChildOf(moved.Get()) != S_OK && SUCCEEDED(moved->GetClass(cls.put())) &&
            to->CanContain(cls.Get()) == S_OK)
            *pEffect = (keyState & (MK_SHIFT | MK_CONTROL)) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        // Tested after containment and overriding it: a texture over a material or layer links
        // even where it could not become a child.
        if (Answers<ITexture>(moved.Get()) && (Answers<IMaterial>(to.Get()) || Answers<ITextureLayer>(to.Get())))
            *pEffect = DROPEFFECT_LINK;
    }
    // A System object may be reordered among its siblings, never moved away.
    DWORD system = 0;
    if (SUCCEEDED(moved->GetFlags(kFlagSystem, &system)) && system) {
        ComPtr<IUserObject> movedParent, targetParent;
        if (HRESULT hr = moved->GetParent(movedParent.put()); FAILED(hr))
            return hr;
        if (HRESULT hr = to->GetParent(targetParent.put()); FAILED(hr))
            return hr;
        // Applies to a listener's answer too. With different parents, copy and move together (1 |
        // 2 = 3) shrink to copy (1), and move alone becomes 0, so no drop is offered.
        if (!SameComObject(movedParent.Get(), targetParent.Get()))
            *pEffect &= ~DWORD(DROPEFFECT_MOVE);
    }
    return S_OK;
}

STDMETHODIMP CObjectClipboard::Drop(IUnknown* target, IUnknown* dragged, IUserObject* before, DWORD keyState, DWORD,
                                    DWORD effect) noexcept
{
    ComPtr<IUserObject> to = AsUserObject(target);
    ComPtr<IUserObject> moved = AsUserObject(dragged);
    if (!to || !moved)
        return E_FAIL;
    // A given position means reordering: it goes straight to Move, without asking listeners or
    // looking at the effect.
    if (before)
        return Move(to.Get(), moved.Get(), before);
    ComPtr<IUserEventRaiser> raiser;
    if (root_ && SUCCEEDED(root_.As(&raiser)) &&
        raiser->FireDrop(moved.Get(), to.Get(), keyState,
                         effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) == S_OK)
        return S_OK; // a listener performed the drop
    // Exactly one action runs even if several bits are set, with link before move before copy. Its
    // result is not passed on; the caller gets S_OK.
    if (effect & DROPEFFECT_LINK)
        DropTexture(to.Get(), moved.Get());
    else if (effect & DROPEFFECT_MOVE)
        Move(to.Get(), moved.Get(), nullptr);
    else if (effect & DROPEFFECT_COPY)
        Paste(to.Get(), moved.Get(), UserObjectClipboardFormat());
    return S_OK;
}

// A texture dropped on a layer becomes its texture; dropped on a material it
// becomes the texture of a new colour-map layer.
STDMETHODIMP CObjectClipboard::DropTexture(IUnknown* target, IUnknown* texture) noexcept
{
    ComPtr<ITexture> dropped;
    if (!target || !texture || FAILED(texture->QueryInterface(IID_PPV_ARGS(dropped.put()))))
        return S_OK;
    ComPtr<ITextureLayer> layer;
    ComPtr<IMaterial> material;
    // The layer is tried first, so a target offering both interfaces has its own texture replaced
    // and gains no new layer.
    if (SUCCEEDED(target->QueryInterface(IID_PPV_ARGS(layer.put()))))
        BestEffort(layer->putref_Texture(dropped.Get()));
    else if (SUCCEEDED(target->QueryInterface(IID_PPV_ARGS(material.put())))) {
        ComPtr<ITextureLayer> added;
        material->CreateTextureLayer(0, dropped.Get(), added.put());
    }
    return S_OK;
}

} // namespace kinovane
