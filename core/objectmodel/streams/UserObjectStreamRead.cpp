// Reading object streams: creating children from them and applying their
// attributes to existing objects.
#include "tree/UserObject.h"

#include "classes/BuiltinClassIDs.h"
#include "tree/Locks.h"
#include "streams/ObjectStreamReader.h"
#include "streams/StreamHelpers.h"
#include "classes/UserClassRoot.h"
#include "undo/UndoDescription.h"
#include "undo/UndoGroup.h"
#include "values/datatypes/StreamBytes.h"

namespace kinovane {

namespace {

// A value read from a property table, not yet set. A value of a property
// that the object's class hierarchy does not declare is kept as a stored
// value only (`propertyObject` set): never through that other class's
// emulated property, system attribute or command.
struct LoadedValue {
    ComPtr<IUserProperty> property;
    VARIANT value;
    CUserObject* propertyObject = nullptr;
};

// Sets a value read from a stream.
HRESULT ApplyLoadedValue(CUserObject& owner, LoadedValue& item)
{
    if (item.propertyObject)
        return owner.SetStoredValue(item.propertyObject, item.property.Get(), item.value);
    return owner.SetValueInternal(item.property.Get(), 0, &item.value);
}

// Whether the property is a member of the object's class or of one it derives from.
bool IsOwnClassProperty(CUserObject& owner, CUserObject* propertyObject)
{
    CUserObject* declaring = propertyObject->Parent();
    CUserObject* cls = owner.ClassObject();
    return declaring && cls && (declaring == cls || cls->IsDerivedFromClass(declaring) == S_OK);
}

// Clears the values it holds.
class CLoadedValues {
public:
    ~CLoadedValues()
    {
        for (LoadedValue& item : items_)
            VariantClear(&item.value);
    }
    std::vector<LoadedValue>& Items() noexcept { return items_; }

private:
    std::vector<LoadedValue> items_;
};

// Reads the values of an entry's property table whose property has
// (PropFlags & mask) == value, without setting any. Pairs that name nothing
// are skipped; a pair that names something other than a property, a value
// position outside the stream or a value record that cannot be read fail it.
// A property without data type ends the table.
HRESULT ReadSelectedValues(CUserObject& owner, CObjectStreamReader& reader, size_t index, DWORD mask,
                           DWORD value, std::vector<LoadedValue>& out)
{
    const ObjectStreamEntry entry = reader.Entry(index);
    IStream* stream = reader.Stream();
    std::vector<PropertyTablePair> pairs(entry.propertyCount);
    if (FAILED(reader.SeekTo(DWORD(entry.propertyTablePosition))) ||
        FAILED(datatypes::ReadExact(stream, pairs.data(), pairs.size() * sizeof(PropertyTablePair))))
        return E_FAIL;
    for (const PropertyTablePair& pair : pairs) {
        CUserObject* propertyObject = nullptr;
        if (FAILED(owner.ResolveObjectID(pair.propertyID, &propertyObject)))
            continue;
        ComPtr<IUserProperty> property;
        if (FAILED(propertyObject->QueryInterface(IID_PPV_ARGS(property.put()))))
            return E_FAIL;
        DWORD propFlags = 0;
        property->get_PropFlags(&propFlags);
        if ((propFlags & mask) != value)
            continue;
        ComPtr<IUserDataType> dataType;
        if (HRESULT hr = property->get_DataType(dataType.put()); FAILED(hr))
            return hr;
        if (!dataType)
            return S_OK;
        if (pair.valuePosition == 0xFFFFFFFFu || !reader.Fits(pair.valuePosition, 1))
            return E_FAIL;
        if (HRESULT hr = reader.SeekTo(pair.valuePosition); FAILED(hr))
            return hr;
        out.push_back({property, {}, IsOwnClassProperty(owner, propertyObject) ? nullptr : propertyObject});
        VariantInit(&out.back().value);
        if (HRESULT hr = dataType->LoadValue(stream, &out.back().value); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Reads every value record that a read with these copy flags will meet, so
// that a damaged one is found before anything changes.
HRESULT CheckValueRecords(CUserObject& owner, CObjectStreamReader& reader, DWORD copyFlags)
{
    const size_t first = 0;
    const std::vector<size_t> top{first};
    for (size_t index : (copyFlags & kCopyChildren) ? reader.Reachable() : top) {
        CLoadedValues values;
        if (HRESULT hr = ReadSelectedValues(owner, reader, index, 0, 0, values.Items()); FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

HRESULT CUserObject::ResolveObjectID(DWORD id, CUserObject** out) noexcept
{
    *out = nullptr;
    if (!root_)
        return E_FAIL;
    CTreeLockGuard lock;
    if (IMappingTable* table = root_->MergeTable()) {
        ComPtr<IUserObject> mapped;
        if (SUCCEEDED(table->GetMappedObjectByID(id, mapped.put(), nullptr))) {
            *out = Resolve(mapped.Get());
            return *out ? S_OK : E_FAIL;
        }
        if (id >= kFirstObjectID && !root_->MergesWithinTree())
            return E_FAIL;
    }
    *out = root_->LookupID(id);
    return *out ? S_OK : E_FAIL;
}

void CUserObject::ConstructFromStream(CUserObject* top, DWORD creationFlags) noexcept
{
    // Construction gives every object its class's create flags; objects read
    // from a stream keep the flags they were saved with.
    std::vector<std::pair<ComPtr<IUserObject>, DWORD>> saved;
    try {
        top->Walk([&saved](CUserObject* o, WalkVisitor&) {
            saved.emplace_back(ComPtr<IUserObject>(o->AsUserObject()), o->flags_);
            return S_OK;
        });
    } catch (const std::bad_alloc&) {
        saved.clear();
    }
    NotifySubtreeCreated(top, creationFlags);
    for (auto& [object, flags] : saved)
        object->SetFlags(0xFFFFFFFF, flags);
}

HRESULT CUserObject::OpenStreamReader(CObjectStreamReader& reader) noexcept
{
    if (HRESULT hr = reader.Open(); FAILED(hr))
        return hr;
    reader.SetKeepsSavedIDs(root_ && root_->IsExecutingUndoUnit() == S_OK);
    return S_OK;
}

HRESULT CUserObject::ReadRecordHeader(IStream* stream) noexcept
{
    DWORD fields[2] = {};
    if (FAILED(datatypes::ReadExact(stream, fields, sizeof fields)))
        return E_FAIL;
    id_ = fields[0];
    flags_ = fields[1] & ~DWORD(kFlagSaving);
    char name[kRecordNameBuffer];
    if (ReadCountedString(stream, name, sizeof name) != 0)
        return E_FAIL;
    return ComBoundary([&] {
        wchar_t wide[kRecordNameBuffer] = {};
        const int length = name[0] ? MultiByteToWideChar(CP_ACP, 0, name, -1, wide, int(std::size(wide))) : 0;
        SetNameRaw(std::wstring_view(wide, length > 0 ? size_t(length - 1) : 0));
        return S_OK;
    });
}

HRESULT CUserObject::LoadPropertyTable(CObjectStreamReader& reader, size_t entry, DWORD mask, DWORD value) noexcept
{
    return ComBoundary([&] {
        CLoadedValues values;
        if (HRESULT hr = ReadSelectedValues(*this, reader, entry, mask, value, values.Items()); FAILED(hr))
            return hr;
        // A value that the property does not take keeps the object's own.
        for (LoadedValue& item : values.Items())
            ApplyLoadedValue(*this, item);
        return S_OK;
    });
}

HRESULT CUserObject::LoadAttributes(CObjectStreamReader& reader, DWORD copyFlags, size_t entry, DWORD mask,
                                    DWORD value) noexcept
{
    const ObjectStreamEntry own = reader.Entry(entry);
    if (own.propertyTablePosition == kNoPosition)
        return E_FAIL;
    HRESULT hr = ComBoundary([&] {
        CLoadedValues values, previous;
        if (HRESULT read = ReadSelectedValues(*this, reader, entry, mask, value, values.Items()); FAILED(read))
            return read;
        // Identifying links were read before the subtree was linked, when a
        // link to an object of the same subtree could not resolve yet: once
        // everything is in the tree, those links are set again.
        if (mask == kPropID && value == 0) {
            CLoadedValues identifying;
            if (HRESULT read = ReadSelectedValues(*this, reader, entry, kPropID, kPropID, identifying.Items());
                FAILED(read))
                return read;
            for (LoadedValue& item : identifying.Items())
                if (V_VT(&item.value) == VT_DISPATCH && V_DISPATCH(&item.value)) {
                    values.Items().push_back({item.property, {}, item.propertyObject});
                    VariantInit(&values.Items().back().value);
                    VariantCopy(&values.Items().back().value, &item.value);
                }
        }
        // The values stored before, so that class data that cannot be read
        // leaves the object as it was.
        for (LoadedValue& item : values.Items()) {
            previous.Items().push_back({item.property, {}, item.propertyObject});
            VariantInit(&previous.Items().back().value);
            if (CValueNode* node = FindValueNode(ResolveProperty(item.property.Get())))
                VariantCopy(&previous.Items().back().value, &node->value);
        }
        for (LoadedValue& item : values.Items())
            ApplyLoadedValue(*this, item);
        // An object whose values were not all written has no extra data: its
        // readers then find the end of the stream.
        HRESULT loaded = reader.SeekTo(DWORD(own.extraDataPosition));
        if (SUCCEEDED(loaded))
            loaded = LoadExtraData(reader.Stream(), reader.Version());
        if (FAILED(loaded))
            for (LoadedValue& item : previous.Items())
                ApplyLoadedValue(*this, item);
        return loaded;
    });
    if (FAILED(hr))
        return hr;
    if (root_)
        root_->FireSerialize(this, reader.Stream(), reader.Version(), true);
    return (copyFlags & kCopyChildren) ? LoadChildAttributes(reader, copyFlags, entry, mask, value) : S_OK;
}

HRESULT CUserObject::LoadChildAttributes(CObjectStreamReader& reader, DWORD copyFlags, size_t entry, DWORD mask,
                                         DWORD value) noexcept
{
    for (LONG position = reader.Entry(entry).firstChild; position != kNoPosition;) {
        const size_t child = *reader.IndexOf(position);
        position = reader.Entry(child).nextSibling;
        const DWORD id = reader.LoadedID(child);
        CUserObject* object = (id != kNoID && root_) ? root_->LookupID(id) : nullptr;
        if (object && object->parent_ == this)
            if (HRESULT hr = object->LoadAttributes(reader, copyFlags, child, mask, value); FAILED(hr))
                return hr;
    }
    return S_OK;
}

HRESULT CUserObject::CreateChildrenFromStream(CObjectStreamReader& reader, DWORD creationFlags, DWORD copyFlags,
                                              size_t entry) noexcept
{
    for (LONG position = reader.Entry(entry).firstChild; position != kNoPosition;) {
        const size_t child = *reader.IndexOf(position);
        position = reader.Entry(child).nextSibling;
        const HRESULT hr =
            CreateChildFromStreamInternal(nullptr, reader, child, nullptr, creationFlags, copyFlags, nullptr);
        if (FAILED(hr) && hr != kErrStreamClassUnknown)
            return hr;
    }
    return S_OK;
}

HRESULT CUserObject::CreateChildFromStreamInternal(const wchar_t* name, CObjectStreamReader& reader, size_t entry,
                                                   CUserObject* before, DWORD creationFlags, DWORD copyFlags,
                                                   IUserObject** out) noexcept
{
    if (out)
        *out = nullptr;
    if (!reader.Stream())
        return E_INVALIDARG;
    CTreeLockGuard lock;
    std::vector<CObjectStreamReader::Built>& built = reader.BuiltObjects();
    const size_t mark = built.size();
    const ObjectStreamEntry own = reader.Entry(entry);
    IStream* stream = reader.Stream();

    uint32_t classID = 0;
    if (FAILED(reader.SeekTo(DWORD(own.recordPosition))) || FAILED(datatypes::ReadU32(stream, classID)))
        return E_FAIL;
    CUserObject* cls = nullptr;
    if (FAILED(ResolveObjectID(classID, &cls)) || !cls->IsClassObject())
        return kErrStreamClassUnknown;
    CUserObject* instance = cls->NewInstance();
    if (!instance)
        return E_OUTOFMEMORY;
    ComPtr<IUserObject> created;
    created.Attach(instance->AsUserObject());
    instance->SetRootAndClass(root_, cls);

    // Until the subtree is linked, a failure only has to let go of it.
    bool linked = false;
    auto fail = [&](HRESULT hr) {
        built.resize(mark);
        if (linked)
            DetachChild(instance);
        instance->Detach();
        return hr;
    };

    if (HRESULT hr = instance->ReadRecordHeader(stream); FAILED(hr))
        return fail(hr);
    // The property table directly follows the record.
    if (GetStreamPos(stream) != DWORD(own.propertyTablePosition))
        return fail(E_FAIL);
    if (name)
        instance->SetNameRaw(name);
    // Outside an undo step the objects get fresh IDs when they are linked
    // (ID 0 is always taken); during one they keep theirs where still free.
    if (!reader.KeepsSavedIDs())
        instance->SetID(0);
    if (HRESULT hr = instance->LoadPropertyTable(reader, entry, kPropID, kPropID); FAILED(hr))
        return fail(hr);
    try {
        built.push_back({entry, instance});
    } catch (const std::bad_alloc&) {
        return fail(E_OUTOFMEMORY);
    }
    if (copyFlags & kCopyChildren)
        if (HRESULT hr = instance->CreateChildrenFromStream(reader, 0, kCopyChildren, entry); FAILED(hr))
            return fail(hr);

    // A child of an object that is itself still being read joins it
    // detached; the top of the subtree is linked and registered here.
    if (!IsRegistered()) {
        AppendDetached(instance);
        if (out)
            *out = created.Detach();
        return S_OK;
    }
    if (HRESULT hr = InsertChild(instance, before); FAILED(hr))
        return fail(hr);
    linked = true;
    for (size_t i = mark; i < built.size(); ++i)
        reader.NoteLoadedID(built[i].entry, built[i].object->id_);
    if ((creationFlags & kCreateFromStream) && (copyFlags & kCopyAttributes))
        if (HRESULT hr = instance->LoadAttributes(reader, copyFlags, entry, kPropID, 0); FAILED(hr))
            return fail(hr);
    built.resize(mark);
    if (creationFlags & kCreateFromStream)
        ConstructFromStream(instance, creationFlags);
    if ((creationFlags & kCreateRaiseInsert) && root_) {
        lock.Unlock();
        root_->FireInsert(this, instance, before);
    }
    if (out)
        *out = created.Detach();
    return S_OK;
}

STDMETHODIMP CUserObject::CreateChildFromStream(LPCWSTR Name, IStream* pstmContents, IUserObject* pInsertBefore,
                                                IUserObject** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    if (!pstmContents)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    // Classes, IDs and undo all come from the tree: an object outside every
    // tree (a removed one) takes no children from a stream.
    if (!IsRegistered())
        return E_FAIL;
    CUserObject* before = nullptr;
    if (HRESULT hr = ResolveInsertBefore(pInsertBefore, &before); FAILED(hr))
        return hr;
    CObjectStreamReader reader(pstmContents);
    if (HRESULT hr = OpenStreamReader(reader); FAILED(hr))
        return hr;
    return ResultOutsideReader(CreateChildFromStreamInternal(Name, reader, 0, before, kCreateDefault,
                                                          0xFFFFFFFF, ppRet));
}

STDMETHODIMP CUserObject::CopyAttributesFromStream(IStream* pstm, DWORD copyFlags) noexcept
{
    if (!pstm)
        return E_INVALIDARG;
    if (copyFlags == 0)
        return S_OK;
    CObjectStreamReader reader(pstm);
    {
        CTreeLockGuard lock;
        if (HRESULT hr = OpenStreamReader(reader); FAILED(hr))
            return hr;
        // The object is changed in place: a damaged value anywhere is found first.
        if (HRESULT hr = ComBoundary([&] { return CheckValueRecords(*this, reader, copyFlags); }); FAILED(hr))
            return hr;
    }
    // The step is recorded before the change, in a group that is dropped
    // when the stream is refused further on: a refusal leaves no step.
    ComPtr<IUserClassRoot> holdRoot(root_);
    CUserClassRoot* const root = root_;
    std::optional<CUndoGroup> group;
    if (root && root->IsUndoEnabled() && root->IsExecutingUndoUnit() != S_OK) {
        std::wstring description;
        ComBoundary([&] {
            description = FormatUndoDescription(L"Copy ", AsUserObject());
            return S_OK;
        });
        group.emplace(root->AsUserObject(), description.c_str(), CUndoGroup::AtScopeEnd::Drop);
    }
    if (root)
        root->RequestCopyUndo(this, copyFlags, nullptr);
    const HRESULT hr = ReadAttributesFromStream(reader, copyFlags);
    if (group)
        group->End(SUCCEEDED(hr));
    return hr;
}

HRESULT CUserObject::ReadAttributesFromStream(CObjectStreamReader& reader, DWORD copyFlags) noexcept
{
    CTreeLockGuard lock;
    // The stream's children join the existing ones unannounced; they are
    // constructed and announced only once everything was read, and let go
    // of quietly when something fails.
    CUserObject* const lastExisting = lastChild_;
    auto added = [&](auto&& each) {
        for (CUserObject* child = lastExisting ? lastExisting->next_ : firstChild_; child;) {
            CUserObject* next = child->next_;
            each(child);
            child = next;
        }
    };
    HRESULT hr = S_OK;
    if (copyFlags & kCopyChildren)
        hr = CreateChildrenFromStream(reader, 0, kCopyChildren, 0);
    // The new children take their attributes first: what fails there leaves
    // this object untouched.
    if (SUCCEEDED(hr) && (copyFlags & kCopyAttributes) && (copyFlags & kCopyChildren))
        hr = LoadChildAttributes(reader, copyFlags, 0, 0, 0);
    if (SUCCEEDED(hr) && (copyFlags & kCopyAttributes))
        hr = LoadAttributes(reader, copyFlags & ~DWORD(kCopyChildren), 0, 0, 0);
    if (FAILED(hr)) {
        added([this](CUserObject* child) {
            ComPtr<IUserObject> hold(child->AsUserObject());
            DetachChild(child);
            child->Detach();
        });
        return hr;
    }
    std::vector<ComPtr<IUserObject>> announced;
    hr = ComBoundary([&] {
        added([&](CUserObject* child) {
            ConstructFromStream(child, kCreateFromStream | kCreateRaiseInsert);
            announced.emplace_back(child->AsUserObject());
        });
        return S_OK;
    });
    lock.Unlock();
    if (root_) {
        for (const ComPtr<IUserObject>& child : announced)
            root_->FireInsert(this, Resolve(child.Get()), nullptr);
        root_->FireRefresh(this, copyFlags);
    }
    return hr;
}

} // namespace kinovane
