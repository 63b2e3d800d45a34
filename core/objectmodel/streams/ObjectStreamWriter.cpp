/*
 * Writes a subtree as one object stream: Begin puts down the header and a table of placeholder
 * entries, records then go through a buffer behind them, and Finish flushes the buffer and
 * overwrites the table with the final entries. The number of entries is fixed at Begin;
 * CountSavedObjects gives it for a subtree. PersistedProperties works out once per class which
 * values are written, and AppendValue writes one of them.
 */
#include "streams/ObjectStreamWriter.h"

#include "classes/BuiltinClassIDs.h"
#include "classes/DataTypeObject.h"
#include "tree/Locks.h"
#include "StreamHelpers.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"
#include "tree/SubtreeWalk.h"
#include "com/BestEffort.h"

#include <cstring>

namespace kinovane {

namespace {

// The DataTypeFlags bit that keeps the values of a data type out of streams.
constexpr DWORD kDataTypeNoPersist = 1;

} // namespace

bool IsPersistentProperty(CUserObject* property, IUserProperty* dataTypeFlags) noexcept
{
    ComPtr<IUserProperty> face;
    if (!property || FAILED(property->QueryInterface(IID_PPV_ARGS(face.put()))))
        return false;
    DWORD propFlags = 0;
    BestEffort(face->get_PropFlags(&propFlags));
    if (propFlags & kPropNoPersist)
        return false;
    ComPtr<IUserDataType> dataType;
    if (FAILED(face->get_DataType(dataType.put())) || !dataType)
        return false;
    // Without the DataTypeFlags property this test is skipped, and a data type's own flag cannot
    // keep the value out.
    if (dataTypeFlags) {
        ComPtr<IUserObject> dataTypeObject;
        DWORD flags = 0;
        if (SUCCEEDED(dataType.As(&dataTypeObject)) &&
            SUCCEEDED(dataTypeObject->GetValueDWORD(dataTypeFlags, &flags)) && (flags & kDataTypeNoPersist))
            return false;
    }
    return !NamesEqual(CutName(property->Name()), L"name");
}

size_t CountSavedObjects(CUserObject* top) noexcept
{
    size_t count = 0;
    VisitSubtree(
        top,
        [&count](CUserObject* object) {
            // Skipping the children leaves out the whole subtree, so a NoPersist top gives 0.
            if (object->Flags() & kFlagNoPersist)
                return VisitNext::SkipChildren;
            ++count;
            return VisitNext::Children;
        },
        [](CUserObject*) {});
    return count;
}

CObjectStreamWriter::CObjectStreamWriter(IStream* stream, DWORD copyFlags, CUserClassRoot* root) noexcept
    : stream_(stream), copyFlags_(copyFlags), root_(root)
{
}

CObjectStreamWriter::~CObjectStreamWriter()
{
    if (buffer_)
        buffer_->Close();
}

HRESULT CObjectStreamWriter::Begin(size_t entryCount) noexcept
{
    // The table's size is passed as a 32-bit ULONG. With 28-byte entries the limit is 153391689 of
    // them; one more would wrap.
    if (entryCount > 0xFFFFFFFFu / sizeof(ObjectStreamEntry))
        return E_OUTOFMEMORY;
    try {
        entries_.assign(entryCount, ObjectStreamEntry{});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const DWORD start = GetStreamPos(stream_);
    if (start == 0xFFFFFFFFu)
        return E_FAIL;
    std::memcpy(header_.magic, kObjectStreamMagic, sizeof header_.magic);
    header_.version = kObjectStreamVersion;
    header_.tablePosition = start + sizeof(ObjectStreamHeader);
    header_.entryCount = DWORD(entryCount);
    if (HRESULT hr = WriteExact(stream_, &header_, sizeof header_); FAILED(hr))
        return hr;
    // The placeholders reserve the table's room, so that records can follow it before their
    // positions are known.
    if (HRESULT hr = WriteExact(stream_, entries_.data(), ULONG(entries_.size() * sizeof(ObjectStreamEntry)));
        FAILED(hr))
        return hr;
    // Created last, so that the buffer starts behind the header and table, which went to the
    // stream directly.
    return CStreamWriteBuffer::Create(stream_, buffer_.put());
}

HRESULT CObjectStreamWriter::Finish() noexcept
{
    // The buffered records must reach the stream before its position is taken as the end and
    // before the seek back to the table. Begin must have succeeded, since buffer_ is used
    // unchecked.
    const HRESULT flushed = buffer_->Close();
    buffer_.Reset();
    if (FAILED(flushed))
        return flushed;
    const DWORD end = GetStreamPos(stream_);
    if (end == 0xFFFFFFFFu)
        return E_FAIL;
    if (HRESULT hr = SeekStream(stream_, header_.tablePosition); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteExact(stream_, entries_.data(), ULONG(entries_.size() * sizeof(ObjectStreamEntry)));
        FAILED(hr))
        return hr;
    return SeekStream(stream_, end);
}

HRESULT CObjectStreamWriter::AppendValue(const PersistedProperty& property, VARIANT& value) noexcept
{
    if (!property.ownDataType)
        return property.dataType->SaveValue(Stream(), &value);
    const HRESULT hr = property.ownDataType->AppendValueRecord(value, buffer_->Tail());
    // Called on failure too, since part of a record may already stand in the tail.
    buffer_->TailDone();
    return hr;
}

HRESULT CObjectStreamWriter::PersistedProperties(CUserObject* cls, const std::vector<PersistedProperty>*& out) noexcept
{
    static const std::vector<PersistedProperty> none;
    out = &none;
    CUserClass* classRecord = AsClass(cls);
    if (!classRecord)
        return S_OK;
    if (auto known = persisted_.find(cls); known != persisted_.end()) {
        out = &known->second;
        return S_OK;
    }
    if (!dataTypeFlagsLooked_) {
        // Set before the lookup, so that a root without the property is asked once and not again
        // for each class.
        dataTypeFlagsLooked_ = true;
        if (CUserObject* dataTypeClass = root_ ? root_->LookupID(kClassDataType) : nullptr)
            if (CUserObject* flags = dataTypeClass->FindClassProperty(L"DataTypeFlags", false))
                BestEffort(flags->QueryInterface(IID_PPV_ARGS(dataTypeFlags_.put())));
    }
    return ComBoundary([&] {
        std::vector<CUserObject*> all;
        classRecord->CollectPropertiesAll(all);
        std::vector<PersistedProperty> kept;
        for (CUserObject* property : all) {
            if (!IsPersistentProperty(property, dataTypeFlags_.Get()))
                continue;
            PersistedProperty item;
            item.record = property;
            BestEffort(property->QueryInterface(IID_PPV_ARGS(item.face.put())));
            BestEffort(item.face->get_DataType(item.dataType.put()));
            BestEffort(item.face->get_PropFlags(&item.propFlags));
            // Without a root, or for a data type the root does not find, ownDataType stays null
            // and AppendValue goes through SaveValue.
            CUserObject* dataTypeRecord = root_ ? root_->FindObject(item.dataType.Get()) : nullptr;
            if (dataTypeRecord && dataTypeRecord->IsDataTypeObject())
                item.ownDataType = static_cast<CDataTypeObject*>(dataTypeRecord);
            kept.push_back(std::move(item));
        }
        // Stored only once the list is complete: an exception before this leaves nothing cached
        // and out at the empty list. The pointer stays valid as more classes are added, because
        // unordered_map does not move its elements.
        out = &persisted_.emplace(cls, std::move(kept)).first->second;
        return S_OK;
    });
}

} // namespace kinovane
