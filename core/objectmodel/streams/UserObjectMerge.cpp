// Merging the children of an object of any tree into this object's children:
// objects that exist here are matched and updated in place, the others are
// copied in, and a mapping table tells what stands for what.
#include "tree/UserObject.h"

#include "classes/BuiltinClassIDs.h"
#include "streams/GrowingStream.h"
#include "tree/Locks.h"
#include "tree/MappingTable.h"
#include "streams/MergeKeys.h"
#include "VariantsEqual.h"
#include "streams/ObjectStreamFormat.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"
#include "com/BestEffort.h"

namespace kinovane {

namespace {

constexpr DWORD kMatchedFlags = kFlagSystem | kFlagMerge;

DWORD FlagsOf(IUserObject* object, DWORD mask) noexcept
{
    DWORD flags = 0;
    object->GetFlags(mask, &flags);
    return flags;
}

DWORD IdOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    DWORD id = kNoID;
    if (object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
        user->GetID(&id);
    return id;
}

std::wstring NameOf(IUserObject* object)
{
    wchar_t name[kMaxNameLength + 1] = {};
    object->GetName(name, LONG(std::size(name)));
    return name;
}

std::wstring ClassNameOf(IUserObject* object)
{
    ComPtr<IUserClass> cls;
    ComPtr<IUserObject> classObject;
    if (FAILED(object->GetClass(cls.put())) || FAILED(cls.As(&classObject)))
        return {};
    return NameOf(classObject.Get());
}

ComPtr<IUserObject> FirstSourceChild(IUserObject* parent)
{
    ComPtr<IUserObject> child;
    if (FAILED(parent->GetFirstChild(child.put())))
        child = nullptr;
    return child;
}

ComPtr<IUserObject> NextSourceSibling(IUserObject* child)
{
    ComPtr<IUserObject> next;
    if (FAILED(child->GetNextSibling(next.put())))
        next = nullptr;
    return next;
}

// Walks the subtrees of the children of a source object in pre-order,
// without recursion: a source nests as deep as any tree. `step(destination,
// source)` does a pass's work on one source object with the destination its
// parent's step gave, and answers the destination of the source's children
// (null: they are left out). `done(destination, source)` follows once those
// children are done. A step's failure leaves out only the source's own
// subtree. Each sibling is asked for once the subtree before it is done,
// as the merge may add to the tree it walks.
template <typename Step, typename Done>
void WalkSourceChildren(CUserObject* destination, IUserObject* parent, Step&& step, Done&& done)
{
    struct Level {
        ComPtr<IUserObject> destination; // holds the destination of this level's sources
        CUserObject* record;
        ComPtr<IUserObject> source; // the source being walked at this level
    };
    std::vector<Level> levels;
    levels.push_back({ComPtr<IUserObject>(destination->AsUserObject()), destination, FirstSourceChild(parent)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (!level.source) {
            // The children of the source above are done: its step's
            // destination for them is held until `done` has run.
            const ComPtr<IUserObject> hold = std::move(level.destination);
            CUserObject* const finished = level.record;
            levels.pop_back();
            if (levels.empty())
                break;
            Level& above = levels.back();
            done(finished, above.source.Get());
            above.source = NextSourceSibling(above.source.Get());
            continue;
        }
        CUserObject* below = step(level.record, level.source.Get());
        if (!below) {
            level.source = NextSourceSibling(level.source.Get());
            continue;
        }
        ComPtr<IUserObject> first = FirstSourceChild(level.source.Get());
        levels.push_back({ComPtr<IUserObject>(below->AsUserObject()), below, std::move(first)});
    }
}

// The properties of the class hierarchy that carry the ID flag.
std::vector<CUserObject*> KeyProperties(CUserObject* cls)
{
    std::vector<CUserObject*> keys;
    CUserClass* classRecord = AsClass(cls);
    if (!classRecord)
        return keys;
    std::vector<CUserObject*> all;
    classRecord->CollectPropertiesAll(all);
    for (CUserObject* property : all) {
        ComPtr<IUserProperty> face;
        DWORD propFlags = 0;
        if (SUCCEEDED(property->QueryInterface(IID_PPV_ARGS(face.put()))) &&
            SUCCEEDED(face->get_PropFlags(&propFlags)) && (propFlags & kPropID))
            keys.push_back(property);
    }
    return keys;
}

bool HasKeyBesidesName(const std::vector<CUserObject*>& keys) noexcept
{
    for (CUserObject* key : keys)
        if (!NamesEqual(CutName(key->Name()), L"name"))
            return true;
    return false;
}

// Values of a property by name, cleared on destruction.
struct KeyValue {
    VARIANT v;
    KeyValue() noexcept { VariantInit(&v); }
    ~KeyValue() { VariantClear(&v); }
    KeyValue(const KeyValue&) = delete;
    KeyValue& operator=(const KeyValue&) = delete;
};

bool DataTypeIsObjectRef(CUserObject* property) noexcept
{
    ComPtr<IUserProperty> face;
    ComPtr<IUserDataType> dataType;
    ComPtr<IUserObject> dataTypeObject;
    return SUCCEEDED(property->QueryInterface(IID_PPV_ARGS(face.put()))) &&
           SUCCEEDED(face->get_DataType(dataType.put())) && SUCCEEDED(dataType.As(&dataTypeObject)) &&
           dataTypeObject->DerivesFromID(kClassObjectRef) == S_OK;
}

} // namespace

// ---- Matching ----

HRESULT CUserObject::MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>& keys) noexcept
{
    // The source's class stands for this object's class when the running
    // merge maps it here (its ID is one of the other tree's).
    ComPtr<IUserClass> sourceClass;
    CUserObject* mappedClass = nullptr;
    if (!source || !class_ || FAILED(source->GetClass(sourceClass.put())) ||
        FAILED(ResolveObjectID(IdOf(sourceClass.Get()), &mappedClass)) || mappedClass != class_)
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT {
        if (keys.empty()) {
            const std::wstring sourceName = NameOf(source);
            return (!name_.empty() && NamesEqual(CutName(name_), CutName(sourceName))) ? S_OK : S_FALSE;
        }
        for (CUserObject* key : keys) {
            const std::wstring keyName(CutName(key->Name()));
            if (NamesEqual(keyName, L"_guid"))
                continue;
            KeyValue own, theirs;
            if (FAILED(GetValueByName(keyName.c_str(), &own.v)) ||
                FAILED(source->GetValueByName(keyName.c_str(), &theirs.v)))
                return S_FALSE;
            if (DataTypeIsObjectRef(key)) {
                if (V_VT(&own.v) != VT_DISPATCH || V_VT(&theirs.v) != VT_DISPATCH)
                    return S_FALSE;
                ComPtr<IUserObject> ownTarget, theirTarget;
                if (V_DISPATCH(&own.v))
                    BestEffort(V_DISPATCH(&own.v)->QueryInterface(IID_PPV_ARGS(ownTarget.put())));
                if (V_DISPATCH(&theirs.v))
                    BestEffort(V_DISPATCH(&theirs.v)->QueryInterface(IID_PPV_ARGS(theirTarget.put())));
                if (!IsSameMergeTarget(ownTarget.Get(), theirTarget.Get()))
                    return S_FALSE;
            } else if (!VariantsEqual(own.v, theirs.v)) {
                return S_FALSE;
            }
        }
        return S_OK;
    });
}

namespace {

// The existing object that a System or Merge source stands for, as the match
// and copy passes find it: S_OK with the object or null; S_FALSE when the
// class has key properties other than the name (the key pass decides);
// E_FAIL when this root has no class of the source's class name.
HRESULT FindExisting(CUserObject& destination, IUserObject* source, CUserObject*& found)
{
    found = nullptr;
    CUserClassRoot* root = destination.Root();
    const DWORD id = IdOf(source);
    if (id < kFirstObjectID) {
        found = root->LookupID(id);
        return S_OK;
    }
    CUserObject* cls = root->ClassByName(ClassNameOf(source));
    if (!cls)
        return E_FAIL;
    if (HasKeyBesidesName(KeyProperties(cls)))
        return S_FALSE;
    const std::wstring name = NameOf(source);
    if (name.empty())
        return S_OK;
    for (CUserObject* child = destination.FirstChild(); child && !found; child = child->NextSibling())
        if (NamesEqual(CutName(child->Name()), CutName(name)))
            found = child;
    return S_OK;
}

// The merged object of a source and its created flag; null when none.
CUserObject* MappedObject(CUserObject& anyObject, IMappingTable* table, IUserObject* source, LONG* created)
{
    ComPtr<IUserObject> mapped;
    *created = 0;
    if (FAILED(table->GetMappedObject(source, mapped.put(), created)))
        return nullptr;
    return anyObject.Resolve(mapped.Get());
}

} // namespace

HRESULT CUserObject::FindMappedNextSibling(IUserObject* source, IMappingTable* table, CUserObject** out) noexcept
{
    *out = nullptr;
    ComPtr<IUserObject> sibling;
    for (HRESULT hr = source->GetNextSibling(sibling.put()); SUCCEEDED(hr);) {
        LONG created = 0;
        if (CUserObject* mapped = MappedObject(*this, table, sibling.Get(), &created)) {
            *out = mapped;
            return S_OK;
        }
        ComPtr<IUserObject> next;
        hr = sibling->GetNextSibling(next.put());
        sibling = next;
    }
    return E_FAIL;
}

HRESULT CUserObject::MapCopiedSubtree(IUserObject* source, IMappingTable* table) noexcept
{
    if (HRESULT hr = table->SetMappedObjectByID(IdOf(source), AsUserObject(), 1); FAILED(hr))
        return hr;
    // The copy lacks the source's NoPersist children and those whose class
    // this root does not know: a copy child is paired with the next source
    // child only when their classes have the same name. Both subtrees are
    // walked together, without recursion; each level holds the next copy
    // child to pair and the source child at hand.
    return ComBoundary([&] {
        struct Level {
            CUserObject* copy;
            ComPtr<IUserObject> source;
        };
        std::vector<Level> levels{{firstChild_, FirstSourceChild(source)}};
        while (!levels.empty()) {
            Level& level = levels.back();
            if (!level.source) {
                levels.pop_back();
                // The pair above is done: both sides move on.
                if (!levels.empty()) {
                    Level& above = levels.back();
                    above.copy = above.copy->next_;
                    above.source = NextSourceSibling(above.source.Get());
                }
                continue;
            }
            CUserObject* copy = level.copy;
            IUserObject* child = level.source.Get();
            if (!copy || FlagsOf(child, kFlagNoPersist) || !copy->class_ ||
                !NamesEqual(CutName(copy->class_->Name()), CutName(ClassNameOf(child)))) {
                level.source = NextSourceSibling(child);
                continue;
            }
            if (FAILED(table->SetMappedObjectByID(IdOf(child), copy->AsUserObject(), 1))) {
                level.copy = copy->next_;
                level.source = NextSourceSibling(child);
                continue;
            }
            levels.push_back({copy->firstChild_, FirstSourceChild(child)});
        }
        return S_OK;
    });
}

// ---- The passes ----

HRESULT CUserObject::MergeMatchStep(IUserObject* source, IStream* /*stream*/, IMappingTable* table,
                                    CUserObject*& below) noexcept
{
    below = nullptr;
    if (!FlagsOf(source, kMatchedFlags))
        return S_OK;
    return ComBoundary([&]() -> HRESULT {
        CUserObject* found = nullptr;
        if (HRESULT hr = FindExisting(*this, source, found); hr != S_OK || !found)
            return hr;
        table->SetMappedObject(source, found->AsUserObject(), 0);
        below = found;
        return S_OK;
    });
}

namespace {

HRESULT CopyIn(CUserObject& destination, IUserObject* source, IStream* stream, IMappingTable* table)
{
    CUserObject* before = nullptr;
    destination.FindMappedNextSibling(source, table, &before);
    ComPtr<IUserObject> copy;
    if (HRESULT hr = destination.CopyChildViaStream(nullptr, source, before, kCopyChildren, stream, copy.put());
        FAILED(hr))
        return hr;
    CUserObject* record = destination.Resolve(copy.Get());
    return record ? record->MapCopiedSubtree(source, table) : E_FAIL;
}

} // namespace

HRESULT CUserObject::MergeCopyStep(IUserObject* source, IStream* stream, IMappingTable* table,
                                   CUserObject*& below) noexcept
{
    below = nullptr;
    return ComBoundary([&]() -> HRESULT {
        if (FlagsOf(source, kMatchedFlags)) {
            CUserObject* found = nullptr;
            const HRESULT hr = FindExisting(*this, source, found);
            if (FAILED(hr) || hr == S_FALSE)
                return hr == S_FALSE ? S_OK : hr;
            if (found) {
                table->SetMappedObject(source, found->AsUserObject(), 0);
                below = found;
                return S_OK;
            }
        }
        return CopyIn(*this, source, stream, table);
    });
}

HRESULT CUserObject::MergeKeyStep(IUserObject* source, IStream* stream, IMappingTable* table,
                                  CUserObject*& below) noexcept
{
    below = nullptr;
    return ComBoundary([&]() -> HRESULT {
        LONG created = 0;
        CUserObject* found = MappedObject(*this, table, source, &created);
        if (!found && FlagsOf(source, kMatchedFlags)) {
            const DWORD id = IdOf(source);
            if (id < kFirstObjectID) {
                found = root_->LookupID(id);
            } else {
                CUserObject* cls = root_->ClassByName(ClassNameOf(source));
                if (!cls)
                    return E_FAIL;
                const std::vector<CUserObject*> keys = KeyProperties(cls);
                for (CUserObject* child = firstChild_; child && !found; child = child->next_)
                    if (child->MatchesMergeKeys(source, keys) == S_OK)
                        found = child;
            }
        }
        if (!found)
            return CopyIn(*this, source, stream, table);
        // An object that this merge copied in stays marked as created.
        table->SetMappedObject(source, found->AsUserObject(), created);
        below = found;
        return S_OK;
    });
}

HRESULT CUserObject::MergeAttributeStep(IUserObject* source, IStream* stream, IMappingTable* table,
                                        CUserObject*& merged) noexcept
{
    merged = nullptr;
    return ComBoundary([&]() -> HRESULT {
        LONG created = 0;
        CUserObject* found = MappedObject(*this, table, source, &created);
        if (!found)
            return E_FAIL;
        ComPtr<IUserObject> hold(found->AsUserObject());
        if (created) {
            // A fresh copy takes everything quietly: its creation was the announcement.
            root_->BlockEvents(TRUE);
            found->CopyAttributesViaStream(source, stream, kCopyAttributes);
            root_->BlockEvents(FALSE);
        } else {
            bool prevented = false;
            root_->FireMerge(found, source, table, &prevented);
            if (!prevented)
                found->MergeAttributes(source, stream);
        }
        merged = found;
        return S_OK;
    });
}

HRESULT CUserObject::MergeAttributes(IUserObject* source, IStream* stream) noexcept
{
    return CopyAttributesViaStream(source, stream, kCopyAttributes);
}

// ---- MergeChildren ----

void CUserObject::RunMergePasses(IUserObject* source, IStream* stream, IMappingTable* table)
{
    // Matching, copying and keys go down from the object each step found.
    using Step = HRESULT (CUserObject::*)(IUserObject*, IStream*, IMappingTable*, CUserObject*&) noexcept;
    for (Step step : {&CUserObject::MergeMatchStep, &CUserObject::MergeCopyStep, &CUserObject::MergeKeyStep})
        WalkSourceChildren(
            this, source,
            [&](CUserObject* destination, IUserObject* child) {
                CUserObject* below = nullptr;
                (destination->*step)(child, stream, table, below);
                return below;
            },
            [](CUserObject*, IUserObject*) {});
    // Attributes go by the table alone; each merged object hears OnMerged
    // once its children are merged.
    WalkSourceChildren(
        this, source,
        [&](CUserObject*, IUserObject* child) {
            CUserObject* merged = nullptr;
            MergeAttributeStep(child, stream, table, merged);
            return merged;
        },
        [&](CUserObject* merged, IUserObject* child) { merged->OnMerged(child, table); });
}

STDMETHODIMP CUserObject::MergeChildren(IUserObject* pobj, IMappingTable** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    if (!pobj)
        return E_INVALIDARG;
    if (!root_)
        return E_FAIL;
    ComPtr<IStream> stream;
    if (HRESULT hr = CreateMemoryStream(stream.put()); FAILED(hr))
        return hr;
    ComPtr<IMappingTable> table;
    if (FAILED(CMappingTable::Create(table.put())))
        return E_OUTOFMEMORY;
    CTreeLockGuard lock;
    if (root_->MergeTable())
        return E_FAIL;
    ComPtr<IUserClassRoot> root(root_);
    root_->RecordEvents(TRUE);
    root_->PreventUpdates(0xFFFFFFFF, TRUE);
    // A merge of objects of this same tree (a copy merged back) leaves out of
    // the table everything outside the merged objects, which their links
    // still name.
    root_->SetMergeTable(table.Get(), ResolveLocal(pobj) != nullptr);
    ComBoundary([&] {
        RunMergePasses(pobj, stream.Get(), table.Get());
        return S_OK;
    });
    root_->SetMergeTable(nullptr);
    root_->PreventUpdates(0xFFFFFFFF, FALSE);
    lock.Unlock();
    root->RecordEvents(FALSE);
    *ppRet = table.Detach();
    return S_OK;
}

} // namespace kinovane
