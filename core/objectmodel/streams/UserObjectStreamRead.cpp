// Reading object streams: creating children from them and applying their
// attributes to existing objects.
#include "tree/UserObject.h"

#include "classes/BuiltinClassIDs.h"
#include "classes/DataTypeObject.h"
#include "classes/PlainObject.h"
#include "tree/Locks.h"
#include "WorkMemory.h"
#include "streams/ObjectStreamReader.h"
#include "StreamHelpers.h"
#include "classes/UserClassRoot.h"
#include "undo/UndoDescription.h"
#include "undo/UndoGroup.h"
#include "StreamRead.h"
#include "TextConversion.h"

#include <algorithm>
#include <string_view>

namespace kinovane {

namespace {

// Sets a value read from a stream. A plain object's values go straight to
// its value list with what the reading knows of the property; emulated
// properties, commands and native objects take their object's own way.
HRESULT ApplyLoadedValue(CUserObject& owner, LoadedValue& item)
{
    const StreamProperty& property = *item.property;
    if (item.stored)
        return owner.SetStoredValue(property.object, property.face.Get(), item.value);
    if (IsPlainObject(owner) && !(property.propFlags & kPropEmulated) && !property.command && property.dataType)
        return owner.SetReadValue(property, item.value);
    return owner.SetValueInternal(property.face.Get(), 0, &item.value);
}

// The values of a property table that one reading of it takes: those whose
// property has (PropFlags & mask) == value; with `linksOnly`, only the
// values that hold an object.
struct TableSelection {
    DWORD mask = 0;
    DWORD value = 0;
    CLoadedValues* out = nullptr;
    bool linksOnly = false;
    bool ended = false;
};

// Reads the values of an entry's property table for one or two selections
// (which take different properties) in one walk over the table, setting none.
// Each selection gets what reading the table for it alone would give: pairs
// that name nothing are skipped; a pair that names something other than a
// property, a value position outside the stream or a value record that cannot
// be read fail it; a property without data type ends it.
HRESULT ReadTableValues(CUserObject& owner, CObjectStreamReader& reader, size_t index, TableSelection* selections,
                        size_t count)
{
    const std::vector<PropertyTablePair>* pairs = nullptr;
    if (HRESULT hr = reader.ReadPropertyTable(index, pairs); FAILED(hr))
        return hr;
    CStreamPropertyCache& cache = reader.Properties();
    size_t open = count;
    for (size_t slot = 0; slot < pairs->size() && open > 0; ++slot) {
        const PropertyTablePair& pair = (*pairs)[slot];
        const StreamProperty& property = cache.Resolve(owner, pair.propertyID, slot);
        if (!property.object)
            continue;
        const ULONGLONG pairAt = reader.Entry(index).propertyTablePosition + ULONGLONG(slot) * sizeof pair;
        if (!property.face)
            return reader.Refuse(ReadFault::Corrupt, "property table pair that names no property", pairAt);
        TableSelection* taker = nullptr;
        for (size_t i = 0; i < count && !taker; ++i)
            if (!selections[i].ended && (property.propFlags & selections[i].mask) == selections[i].value)
                taker = &selections[i];
        if (!taker)
            continue;
        if (FAILED(property.dataTypeResult))
            return property.dataTypeResult;
        if (!property.dataType) {
            taker->ended = true;
            --open;
            continue;
        }
        if (pair.valuePosition == 0xFFFFFFFFu)
            return reader.Refuse(ReadFault::Corrupt, "property table pair without value", pairAt);
        if (!reader.Fits(pair.valuePosition, 1))
            return reader.Refuse(ReadFault::Truncated, "value record", pairAt);
        std::vector<LoadedValue>& out = taker->out->Items();
        // The value starts out zeroed: VT_EMPTY.
        out.push_back({&property, {}, !cache.IsOwnClassProperty(owner, property, slot)});
        // The tree's own data types read the copy of the stream; others, and
        // a record that runs past the copy, the stream itself.
        HRESULT read = E_FAIL;
        if (property.ownDataType && reader.InCopy(pair.valuePosition)) {
            CByteCursor cursor = reader.CursorAt(pair.valuePosition);
            read = property.ownDataType->ReadValueRecord(cursor, out.back().value);
            if (FAILED(read) && cursor.Ok())
                return read;
        }
        if (FAILED(read)) {
            if (HRESULT hr = reader.SeekTo(pair.valuePosition); FAILED(hr))
                return hr;
            if (HRESULT hr = property.dataType->LoadValue(reader.Stream(), &out.back().value); FAILED(hr))
                return hr;
        }
        if (taker->linksOnly && !(V_VT(&out.back().value) == VT_DISPATCH && V_DISPATCH(&out.back().value))) {
            VariantClear(&out.back().value);
            out.pop_back();
        }
    }
    return S_OK;
}

HRESULT ReadSelectedValues(CUserObject& owner, CObjectStreamReader& reader, size_t index, DWORD mask, DWORD value,
                           CLoadedValues& out)
{
    TableSelection selection{mask, value, &out};
    return ReadTableValues(owner, reader, index, &selection, 1);
}

// Reads every value record that a read with these copy flags will meet, so
// that a damaged one is found before anything changes.
HRESULT CheckValueRecords(CUserObject& owner, CObjectStreamReader& reader, DWORD copyFlags)
{
    std::vector<size_t> entries{0};
    if (copyFlags & kCopyChildren)
        if (HRESULT hr = reader.Reachable(entries); FAILED(hr))
            return hr;
    for (size_t index : entries) {
        CLoadedValues values(reader.ValueBuffer(0));
        if (HRESULT hr = ReadSelectedValues(owner, reader, index, 0, 0, values); FAILED(hr))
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
    NotifySubtreeCreated(top, creationFlags, true);
}

HRESULT CUserObject::OpenStreamReader(CObjectStreamReader& reader) noexcept
{
    if (HRESULT hr = reader.Open(); FAILED(hr))
        return hr;
    reader.SetKeepsSavedIDs(root_ && root_->IsExecutingUndoUnit() == S_OK);
    return S_OK;
}

HRESULT CUserObject::ReadRecordHeader(CByteCursor& cursor) noexcept
{
    DWORD fields[3] = {}; // ID, flags, name length
    cursor.Bytes(fields, sizeof fields, "object record");
    const DWORD length = fields[2];
    // A longer name keeps its first bytes, as many as a record holds.
    const uint8_t* name = cursor.Take(length, "object record name");
    if (!cursor.Ok())
        return ReadErrorResult(cursor.Error());
    id_ = fields[0];
    flags_ = fields[1] & ~DWORD(kFlagSaving);
    return ComBoundary([&] {
        wchar_t wide[kRecordNameBuffer] = {};
        const std::string_view bytes(reinterpret_cast<const char*>(name),
                                     std::min<size_t>(length, kRecordNameBuffer - 1));
        // The name ends at its first null byte, as a terminated text would.
        SetNameRaw(std::wstring_view(wide, AnsiToWide(bytes.substr(0, bytes.find('\0')), wide, std::size(wide))));
        return S_OK;
    });
}

HRESULT CUserObject::LoadPropertyTable(CObjectStreamReader& reader, size_t entry, DWORD mask, DWORD value) noexcept
{
    return ComBoundary([&] {
        CLoadedValues values(reader.ValueBuffer(0));
        if (HRESULT hr = ReadSelectedValues(*this, reader, entry, mask, value, values); FAILED(hr))
            return hr;
        // A value that the property does not take keeps the object's own.
        for (LoadedValue& item : values.Items())
            ApplyLoadedValue(*this, item);
        reader.Properties().ForgetAfterLoading(*this);
        return S_OK;
    });
}

HRESULT CUserObject::LoadOwnAttributes(CObjectStreamReader& reader, size_t entry, DWORD mask, DWORD value) noexcept
{
    const ObjectStreamEntry own = reader.Entry(entry);
    if (own.propertyTablePosition == kNoPosition)
        return E_FAIL;
    HRESULT hr = ComBoundary([&] {
        CLoadedValues values(reader.ValueBuffer(0)), identifying(reader.ValueBuffer(1)),
            previous(reader.ValueBuffer(2));
        // Identifying links were read before the subtree was linked, when a
        // link to an object of the same subtree could not resolve yet: once
        // everything is in the tree, those links are set again, after the
        // other values. Both are read in one walk over the table.
        TableSelection selections[2] = {{mask, value, &values}, {kPropID, kPropID, &identifying, true}};
        const size_t count = (mask == kPropID && value == 0) ? 2 : 1;
        if (HRESULT read = ReadTableValues(*this, reader, entry, selections, count); FAILED(read))
            return read;
        values.Items().reserve(values.Items().size() + identifying.Items().size());
        for (LoadedValue& item : identifying.Items()) {
            values.Items().push_back(item);
            VariantInit(&item.value);
        }
        // The values stored before, so that class data that cannot be read
        // leaves the object as it was.
        previous.Items().reserve(values.Items().size());
        for (LoadedValue& item : values.Items()) {
            previous.Items().push_back({item.property, {}, item.stored});
            if (CValueNode* node = FindValueNode(item.property->object))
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
    // An event that no listener hears is not built.
    if (root_ && root_->MayHear(eventDeserialize))
        root_->FireSerialize(this, reader.Stream(), reader.Version(), true);
    reader.Properties().ForgetAfterLoading(*this);
    return S_OK;
}

HRESULT CUserObject::LoadAttributes(CObjectStreamReader& reader, DWORD copyFlags, size_t entry, DWORD mask,
                                    DWORD value) noexcept
{
    if (HRESULT hr = LoadOwnAttributes(reader, entry, mask, value); FAILED(hr))
        return hr;
    return (copyFlags & kCopyChildren) ? LoadChildAttributes(reader, entry, mask, value) : S_OK;
}

HRESULT CUserObject::LoadChildAttributes(CObjectStreamReader& reader, size_t entry, DWORD mask, DWORD value) noexcept
{
    // In pre-order, without recursion: each level is an object whose
    // attributes were loaded and the position of its next child entry. A
    // child entry counts when the object created from it is still a child
    // of that object.
    struct Level {
        CUserObject* object;
        LONG next;
    };
    return ComBoundary([&]() -> HRESULT {
        WorkVector<Level> levels{{this, reader.Entry(entry).firstChild}};
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == kNoPosition) {
                levels.pop_back();
                continue;
            }
            const size_t child = *reader.IndexOf(level.next);
            level.next = reader.Entry(child).nextSibling;
            const DWORD id = reader.LoadedID(child);
            CUserObject* object = (id != kNoID && root_) ? root_->LookupID(id) : nullptr;
            if (!object || object->parent_ != level.object)
                continue;
            if (HRESULT hr = object->LoadOwnAttributes(reader, child, mask, value); FAILED(hr))
                return hr;
            levels.push_back({object, reader.Entry(child).firstChild});
        }
        return S_OK;
    });
}

HRESULT CUserObject::CreateChildrenFromStream(CObjectStreamReader& reader, size_t entry) noexcept
{
    for (LONG position = reader.Entry(entry).firstChild; position != kNoPosition;) {
        const size_t child = *reader.IndexOf(position);
        position = reader.Entry(child).nextSibling;
        const HRESULT hr = CreateChildFromStreamInternal(nullptr, reader, child, nullptr, 0, kCopyChildren, nullptr);
        if (FAILED(hr) && hr != kErrStreamClassUnknown)
            return hr;
    }
    return S_OK;
}

HRESULT CUserObject::ReadObjectFromStream(CObjectStreamReader& reader, size_t entry, const wchar_t* name,
                                          BuiltObject& out) noexcept
{
    out = {};
    const ObjectStreamEntry own = reader.Entry(entry);
    CByteCursor cursor = reader.CursorAt(DWORD(own.recordPosition));
    uint32_t classID = 0;
    if (!cursor.Bytes(&classID, sizeof classID, "object record class"))
        return reader.Refuse(cursor);
    CUserObject* cls = nullptr;
    if (FAILED(ResolveObjectID(classID, &cls)) || !cls->IsClassObject())
        return kErrStreamClassUnknown;
    CUserObject* instance = cls->NewInstance();
    if (!instance)
        return E_OUTOFMEMORY;
    ComPtr<IUserObject> created;
    created.Attach(instance->AsUserObject());
    instance->SetRootAndClass(root_, cls);
    auto fail = [&](HRESULT hr) {
        instance->Detach();
        return hr;
    };
    if (HRESULT hr = instance->ReadRecordHeader(cursor); FAILED(hr))
        return fail(cursor.Ok() ? hr : reader.Refuse(cursor));
    // The property table directly follows the record.
    if (cursor.Position() + reader.CopyStart() != DWORD(own.propertyTablePosition))
        return fail(reader.Refuse(ReadFault::Corrupt, "property table apart from its record", own.recordPosition));
    if (name)
        instance->SetNameRaw(name);
    // Outside an undo step the objects get fresh IDs when they are linked
    // (ID 0 is always taken); during one they keep theirs where still free.
    if (!reader.KeepsSavedIDs())
        instance->SetID(0);
    if (HRESULT hr = instance->LoadPropertyTable(reader, entry, kPropID, kPropID); FAILED(hr))
        return fail(hr);
    out.hold = std::move(created);
    out.object = instance;
    return S_OK;
}

HRESULT CUserObject::BuildSubtreeFromStream(CObjectStreamReader& reader, size_t entry, const wchar_t* name,
                                            DWORD copyFlags, BuiltObject& out) noexcept
{
    out = {};
    auto& built = reader.BuiltObjects();
    const size_t mark = built.size();
    // Each level is an object built and not yet joined to its parent, with
    // the position of its next child entry: a child joins its parent once
    // its own subtree is complete, as it would when built by a recursion.
    struct Level {
        BuiltObject built;
        LONG next;
    };
    WorkVector<Level> levels;
    // A failure lets go of everything built: each level's object with what
    // has joined it so far.
    auto fail = [&](HRESULT hr) {
        built.resize(mark);
        for (auto level = levels.rbegin(); level != levels.rend(); ++level)
            level->built.object->Detach();
        return hr;
    };
    auto note = [&](size_t index, BuiltObject& object) -> HRESULT {
        try {
            built.push_back({index, object.object});
            levels.push_back({object, (copyFlags & kCopyChildren) ? reader.Entry(index).firstChild : kNoPosition});
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    };
    BuiltObject top;
    if (HRESULT hr = ReadObjectFromStream(reader, entry, name, top); FAILED(hr))
        return hr;
    if (HRESULT hr = note(entry, top); FAILED(hr)) {
        top.object->Detach();
        return fail(hr);
    }
    while (levels.size() > 1 || levels.back().next != kNoPosition) {
        Level& level = levels.back();
        if (level.next == kNoPosition) {
            const BuiltObject done = std::move(level.built);
            levels.pop_back();
            levels.back().built.object->AppendDetached(done.object);
            continue;
        }
        const size_t child = *reader.IndexOf(level.next);
        level.next = reader.Entry(child).nextSibling;
        BuiltObject object;
        const HRESULT hr = ReadObjectFromStream(reader, child, nullptr, object);
        // A child whose class this root does not know is left out with its subtree.
        if (hr == kErrStreamClassUnknown)
            continue;
        if (FAILED(hr))
            return fail(hr);
        if (HRESULT noted = note(child, object); FAILED(noted)) {
            object.object->Detach();
            return fail(noted);
        }
    }
    out = std::move(levels.back().built);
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
    auto& built = reader.BuiltObjects();
    const size_t mark = built.size();
    BuiltObject subtree;
    if (HRESULT hr = BuildSubtreeFromStream(reader, entry, name, copyFlags, subtree); FAILED(hr))
        return hr;
    CUserObject* instance = subtree.object;
    ComPtr<IUserObject>& created = subtree.hold;

    // Once built, a failure only has to let go of the subtree.
    bool linked = false;
    auto fail = [&](HRESULT hr) {
        built.resize(mark);
        if (linked)
            DetachChild(instance);
        instance->Detach();
        return hr;
    };

    // A subtree read into an object that is itself not in the tree joins it
    // detached; a subtree for an object in the tree is linked and registered here.
    if (!IsRegistered()) {
        AppendDetached(instance);
        if (out)
            *out = created.Detach();
        return S_OK;
    }
    if (HRESULT hr = InsertChild(instance, before); FAILED(hr))
        return fail(hr);
    linked = true;
    reader.NoteLoadedIDs(mark);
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
    return ResultOutsideReader(
        CreateChildFromStreamInternal(Name, reader, 0, before, kCreateDefault, 0xFFFFFFFF, ppRet));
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
    if (SUCCEEDED(hr))
        OnAttributesRead();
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
        hr = CreateChildrenFromStream(reader, 0);
    // The new children take their attributes first: what fails there leaves
    // this object untouched.
    if (SUCCEEDED(hr) && (copyFlags & kCopyAttributes) && (copyFlags & kCopyChildren))
        hr = LoadChildAttributes(reader, 0, 0, 0);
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
