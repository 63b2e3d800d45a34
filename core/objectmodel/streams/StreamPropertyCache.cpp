/*
 * Turns the property IDs met while reading an object stream into resolved properties and remembers
 * the answers for that reading. Resolve tries the answer last given at the same table slot, then
 * the map by ID, and runs ResolveFresh when neither has one or when the root now names another
 * object. IsOwnClassProperty works the same way for class derivation, with a slot memory in front
 * of a map. The slot entries point into the ID map, so Forget has to empty both together.
 */
#include "streams/StreamPropertyCache.h"

#include "classes/BuiltinClassIDs.h"
#include "classes/DataTypeObject.h"
#include "classes/UserClassRoot.h"
#include "classes/UserProperty.h"
#include "tree/UserObject.h"
#include "com/BestEffort.h"

namespace kinovane {

namespace {

// A failure leaves the result half filled, and how far it got tells the cases apart: a null object
// means the ID names nothing, an object with a null face means it is no property.
StreamProperty ResolveFresh(CUserObject& owner, DWORD id)
{
    StreamProperty resolved;
    resolved.id = id;
    CUserObject* object = nullptr;
    if (FAILED(owner.ResolveObjectID(id, &object)))
        return resolved;
    resolved.object = object;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(resolved.face.put()))))
        return resolved;
    BestEffort(resolved.face->get_PropFlags(&resolved.propFlags));
    resolved.dataTypeResult = resolved.face->get_DataType(resolved.dataType.put());
    // IsDataTypeObject has to be asked before the static_cast, which checks nothing itself.
    if (CUserClassRoot* root = owner.Root())
        if (CUserObject* record = resolved.dataType ? root->FindObject(resolved.dataType.Get()) : nullptr;
            record && record->IsDataTypeObject())
            resolved.ownDataType = static_cast<CDataTypeObject*>(record);
    ComPtr<IUserObject> dataTypeObject;
    resolved.command = resolved.dataType && SUCCEEDED(resolved.dataType.As(&dataTypeObject)) &&
                       dataTypeObject->DerivesFromID(kClassInvoke) == S_OK;
    return resolved;
}

} // namespace

const StreamProperty& CStreamPropertyCache::Resolve(CUserObject& owner, DWORD id, size_t slot)
{
    CUserClassRoot* root = owner.Root();
    // A merge maps IDs as it creates objects: its answers are not kept.
    if (!root || root->MergeTable())
        return transient_.emplace_back(ResolveFresh(owner, id));
    if (slot >= lastBySlot_.size())
        lastBySlot_.resize(slot + 1, nullptr);
    StreamProperty* known = lastBySlot_[slot];
    if (!known || known->id != id) {
        // Elements of an unordered_map keep their address when it grows, so the raw pointers in
        // lastBySlot_ survive later insertions.
        auto [at, added] = byID_.try_emplace(id);
        known = &at->second;
        if (added)
            *known = ResolveFresh(owner, id);
        lastBySlot_[slot] = known;
    }
    // This also catches an ID that named nothing at first and was registered since. The entry is
    // overwritten in place, so slots pointing at it see the new answer.
    if (root->LookupID(id) != known->object)
        *known = ResolveFresh(owner, id);
    return *known;
}

// The property must have resolved to an object, as its parent is read without a check.
bool CStreamPropertyCache::IsOwnClassProperty(CUserObject& owner, const StreamProperty& property, size_t slot)
{
    CUserObject* declaring = property.object->Parent();
    CUserObject* cls = owner.ClassObject();
    if (!declaring || !cls)
        return false;
    if (declaring == cls)
        return true;
    if (slot >= lastOwnBySlot_.size())
        lastOwnBySlot_.resize(slot + 1);
    OwnClassAnswer& last = lastOwnBySlot_[slot];
    // An unused slot holds null pointers and cannot match, because cls and declaring are known to
    // be non-null here.
    if (last.cls == cls && last.declaring == declaring)
        return last.own;
    auto [at, added] = ownClass_.try_emplace({cls, declaring}, false);
    if (added)
        at->second = cls->IsDerivedFromClass(declaring) == S_OK;
    last = {cls, declaring, at->second};
    return at->second;
}

void CStreamPropertyCache::ForgetAfterLoading(CUserObject& object) noexcept
{
    if (object.IsClassObject() || object.IsDataTypeObject() || object.IsPropertyObject())
        Forget();
}

void CStreamPropertyCache::Forget() noexcept
{
    byID_.clear();
    transient_.clear();
    ownClass_.clear();
    lastBySlot_.clear();
    lastOwnBySlot_.clear();
}

} // namespace kinovane
