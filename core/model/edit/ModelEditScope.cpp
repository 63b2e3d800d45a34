/*
 * Runs an edit of one object tree as a single undo group. The first Begin opens the group, on the
 * host or else on the tree's root, each Lock records an undo unit for a part of an object, and the
 * last Commit sends the change events and ends the group. Nested Begin and Commit calls only move
 * depth_, while Cancel reverts and ends all levels at once. Lock works only between Begin and the
 * matching end, and locks_ keeps what was recorded until the group closes.
 */
#include "edit/ModelEditScope.h"

#include "anim/KeyUndoUnit.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "meshkeys/MeshKeyUndo.h"
#include "undo/UndoUnits.h"

#include <algorithm>
#include <new>

namespace kinovane {

// The host may be null, as the group then goes to the root; the root is required, since Lock also
// checks objects against it. The new scope is handed out without a further AddRef.
HRESULT CEditScope::Create(IEditCharacter* host, IUserObject* root, IEditScope** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!root)
        return E_INVALIDARG;
    auto* scope = new (std::nothrow) CEditScope();
    if (!scope)
        return E_OUTOFMEMORY;
    scope->host_ = ComPtr<IEditCharacter>(host);
    scope->root_ = ComPtr<IUserObject>(root);
    *out = scope;
    return S_OK;
}

// A scope released while still open keeps its edits: at depth 3 it takes three Commits, of which
// the last sends the events and ends the group.
CEditScope::~CEditScope()
{
    while (depth_ > 0)
        Commit();
}

void CEditScope::OpenGroup() noexcept
{
    // Every begin is ended, also one that failed: a handler that could not
    // open the group keeps its place until the end. A host that keeps no
    // undo groups leaves them to the tree's root.
    groupOnRoot_ = !host_ || host_->BeginUndoGroup(caption_.c_str()) == E_NOTIMPL;
    if (groupOnRoot_)
        root_->BeginUndoGroup(caption_.c_str());
    // Updates are held after the group is opened and let go in Close before it is ended, so the
    // two calls nest.
    if (held_ && host_)
        host_->PreventUpdates(held_, 1);
}

void CEditScope::Close(bool commit) noexcept
{
    if (held_ && host_)
        host_->PreventUpdates(held_, 0);
    // groupOnRoot_ remembers which side opened the group, so the same side ends it. It is true
    // whenever there is no host, so host_ is not null in the other branch.
    if (groupOnRoot_)
        root_->EndUndoGroup(commit ? TRUE : FALSE);
    else
        host_->EndUndoGroup(commit ? 1 : 0);
    held_ = 0;
    locks_.clear();
}

STDMETHODIMP CEditScope::Begin(LPCWSTR caption, ULONG heldUpdates) noexcept
{
    // A nested Begin joins the open group; its caption and held updates are ignored.
    if (depth_ > 0) {
        ++depth_;
        return S_OK;
    }
    // Copying the caption can throw. It happens before anything is opened, so a failure leaves
    // depth_ at 0 with nothing to end.
    if (HRESULT hr = ComBoundary([&] {
            caption_ = caption ? caption : L"";
            return S_OK;
        });
        FAILED(hr))
        return hr;
    // Set before OpenGroup, which reads it.
    held_ = heldUpdates;
    OpenGroup();
    depth_ = 1;
    return S_OK;
}

// Picks the undo unit by the kind of object and the part. The result tells only whether the object
// suits the part: a unit that could not be recorded still gives S_OK.
HRESULT CEditScope::Record(IUnknown* object, IUserObject* user, DWORD part, LONG at, DWORD flags) noexcept
{
    const wchar_t* caption = caption_.c_str();
    ComPtr<IKeyFrameList> keys;
    ComPtr<IMeshKeyList> meshKeys;
    ComPtr<IMesh> mesh;
    // Asked for in turn, each only when the ones before were not found, so at most one of the
    // three pointers is set.
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(keys.put()))))
        keys = nullptr;
    if (!keys && FAILED(object->QueryInterface(IID_PPV_ARGS(meshKeys.put()))))
        meshKeys = nullptr;
    if (!keys && !meshKeys && FAILED(object->QueryInterface(IID_PPV_ARGS(mesh.put()))))
        mesh = nullptr;
    // Recording is best effort: a document that records no undo (units
    // prevented, no handler) still lets the edit run.
    const auto either = [&](HRESULT (*onKeys)(IUserObject*, IKeyFrameList*, const wchar_t*) noexcept,
                            HRESULT (*onMeshKeys)(IUnknown*, LPCWSTR) noexcept) {
        if (keys)
            BestEffort(onKeys(user, keys.Get(), caption));
        else if (meshKeys)
            BestEffort(onMeshKeys(object, caption));
        return keys || meshKeys ? S_OK : E_INVALIDARG;
    };
    switch (part) {
    case kEditKeys:
        return either(&AddKeyTrackUndoUnit, &AddMeshKeyListUndoUnit);
    case kEditKeyFlags:
        return either(&AddKeyFlagsUndoUnit, &AddMeshKeyFlagsUndoUnit);
    case kEditKey:
        if (keys)
            BestEffort(AddKeyUndoUnit(user, keys.Get(), at, nullptr, nullptr, KeyUndoMode::Create, caption));
        else if (meshKeys)
            BestEffort(AddMeshKeyUndoUnit(object, at, nullptr, 0, flags, caption, KeyUndoMode::Create));
        return keys || meshKeys ? S_OK : E_INVALIDARG;
    case kEditMesh:
    case kEditMeshFields:
        if (!mesh)
            return E_INVALIDARG;
        // For fields, `at` packs two 16-bit values: 0x00030005 passes 3 and 5. The cast to DWORD
        // keeps the shift unsigned when the top bit is set.
        if (part == kEditMesh)
            BestEffort(mesh->CreateMeshUndoUnit(flags, caption));
        else
            BestEffort(mesh->CreateMeshUndoUnitEx(USHORT(DWORD(at) >> 16), USHORT(DWORD(at) & 0xFFFF), flags, caption));
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

// Gives S_FALSE when the same part is already locked in this group; the unit recorded first then
// stands, also when the flags differ.
STDMETHODIMP CEditScope::Lock(IUnknown* object, DWORD part, LONG at, DWORD flags) noexcept
{
    if (depth_ == 0)
        return E_UNEXPECTED;
    ComPtr<IUserObject> user;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))) || !user)
        return E_INVALIDARG;
    ComPtr<IUserObject> root = RootObjectOf(user.Get());
    if (!root || !SameComObject(root.Get(), root_.Get()))
        return E_INVALIDARG;
    return ComBoundary([&] {
        Locked locked;
        // COM gives one IUnknown pointer for an object whichever interface was passed in, so
        // identities can be compared as pointers.
        if (FAILED(object->QueryInterface(__uuidof(IUnknown), locked.identity.put_void())))
            return E_INVALIDARG;
        locked.part = part;
        // `at` tells locks apart only for a single key or mesh fields. For other parts it is
        // stored as 0, so locking kEditKeys with 3 and then with 7 counts as the same lock.
        locked.at = part == kEditKey || part == kEditMeshFields ? at : 0;
        if (std::any_of(locks_.begin(), locks_.end(), [&](const Locked& other) {
                return other.identity == locked.identity && other.part == locked.part && other.at == locked.at;
            }))
            return S_FALSE;
        // Room is made before the unit is recorded, so push_back cannot run out of memory
        // afterwards and leave a unit without its lock.
        locks_.reserve(locks_.size() + 1);
        if (HRESULT hr = Record(object, user.Get(), part, at, flags); FAILED(hr))
            return hr;
        locks_.push_back(std::move(locked));
        return S_OK;
    });
}

STDMETHODIMP CEditScope::Commit() noexcept
{
    if (depth_ == 0)
        return S_FALSE;
    if (--depth_ > 0)
        return S_OK;
    // One notification a key list, however many of its keys changed.
    std::vector<IUnknown*> told;
    // The events go out before Close, while the group is still open and updates are held. The
    // plain pointers in `told` stay valid because locks_ holds a reference to each object until
    // then.
    for (const Locked& locked : locks_) {
        if (std::find(told.begin(), told.end(), locked.identity.Get()) != told.end())
            continue;
        ComPtr<IKeyFrameList> keys;
        ComPtr<IMeshKeyList> meshKeys;
        // An object that is neither kind of key list, such as a mesh, gets no event here.
        if (SUCCEEDED(locked.identity->QueryInterface(IID_PPV_ARGS(keys.put()))) && keys)
            BestEffort(keys->FireChangeEvent());
        else if (SUCCEEDED(locked.identity->QueryInterface(IID_PPV_ARGS(meshKeys.put()))) && meshKeys)
            BestEffort(meshKeys->FireChangeEvent());
        else
            continue;
        try {
            told.push_back(locked.identity.Get());
        } catch (const std::bad_alloc&) {
            // A list told again does no harm.
        }
    }
    Close(true);
    return S_OK;
}

STDMETHODIMP CEditScope::Cancel() noexcept
{
    if (depth_ == 0)
        return S_FALSE;
    // Drops every level at once, so the Commit or Cancel of an outer level finds depth 0 and gives
    // S_FALSE.
    depth_ = 0;
    // The handler runs the open group's units backwards; the group, ended
    // without commit, is then dropped with them.
    ComPtr<IUserClassRoot> classRoot;
    ComPtr<IUndoEvents> handler;
    ComPtr<IUndoGroupRevert> revert;
    // Must come before Close, as the revert works on the group that is still open.
    if (SUCCEEDED(root_.As(&classRoot)) && SUCCEEDED(classRoot->GetUndoEventHandler(handler.put())) && handler &&
        SUCCEEDED(handler.As(&revert)))
        BestEffort(revert->RevertOpenGroup());
    Close(false);
    return S_OK;
}

} // namespace kinovane
