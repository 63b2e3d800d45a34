// What writing one object stream shares across the objects it writes: the
// stream, the copy flags, the entry table that is patched at the end, and the
// persisted properties of each class met so far.
#pragma once

#include "streams/ObjectStreamFormat.h"
#include "streams/StreamWriteBuffer.h"

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "WorkMemory.h"

#include <unordered_map>
#include <vector>

namespace kinovane {

class CUserObject;
class CUserClassRoot;
class CDataTypeObject;

// A property whose values are written, with what writing them needs.
struct PersistedProperty {
    CUserObject* record = nullptr;
    ComPtr<IUserProperty> face;
    ComPtr<IUserDataType> dataType;
    // The property's PropFlags, taken once per stream: reading them per
    // value entered the property lock twice for every object.
    DWORD propFlags = 0;
    // The data type when it is one of the tree's own, whose SaveValue only
    // reads the value: a stored value is then written where it lies instead
    // of as a copy (a Text value's copy was an allocation per object), and
    // its record goes straight into the writer's buffer.
    CDataTypeObject* ownDataType = nullptr;
};

// Whether values of the property are written: not when it has PropFlags
// NoPersist, no data type, a data type whose "DataTypeFlags" (the property
// given, may be null) has NoPersist, or is the name, which the record carries.
bool IsPersistentProperty(CUserObject* property, IUserProperty* dataTypeFlags) noexcept;

// The objects a stream of the subtree under `top` holds: those without
// NoPersist, below none that has it (`top` included). Walks without recursion.
size_t CountSavedObjects(CUserObject* top) noexcept;

class CObjectStreamWriter {
public:
    CObjectStreamWriter(IStream* stream, DWORD copyFlags, CUserClassRoot* root) noexcept;
    // Hands what is still buffered to the stream (a write that failed midway).
    ~CObjectStreamWriter();
    CObjectStreamWriter(const CObjectStreamWriter&) = delete;
    CObjectStreamWriter& operator=(const CObjectStreamWriter&) = delete;

    // The stream that records are written through, for whatever writes into
    // them (class data, serialize listeners, other data types): a buffer
    // over the caller's stream from Begin to Finish.
    IStream* Stream() const noexcept { return buffer_ ? static_cast<IStream*>(buffer_.Get()) : stream_; }
    DWORD CopyFlags() const noexcept { return copyFlags_; }
    // A trial write (to learn whether a subtree can be written) tells no
    // serialize listener: nothing is saved for them to add to.
    void SetTrial() noexcept { trial_ = true; }
    bool IsTrial() const noexcept { return trial_; }

    // Writes the header and the placeholder entries at the stream's position.
    HRESULT Begin(size_t entryCount) noexcept;
    // Writes the entries again with their final contents and returns to the end.
    HRESULT Finish() noexcept;

    // The records' own bytes, between Begin and Finish.
    DWORD Position() const noexcept { return buffer_->Position(); }
    HRESULT Append(const void* data, size_t size) noexcept { return buffer_->Append(data, size); }
    HRESULT Patch(DWORD position, const void* data, size_t size) noexcept
    {
        return buffer_->Patch(position, data, size);
    }
    // The buffer to append to directly; TailDone takes what was appended.
    std::vector<uint8_t>& Tail() noexcept { return buffer_->Tail(); }
    void TailDone() noexcept { buffer_->TailDone(); }
    // Writes a value as its property's data type records it.
    HRESULT AppendValue(const PersistedProperty& property, VARIANT& value) noexcept;
    // Called after each record: the buffer goes to the stream in large blocks.
    HRESULT RecordDone() noexcept { return buffer_->FlushFrom(kFlushSize); }

    // The next entry, handed out in pre-order.
    size_t TakeEntry() noexcept { return next_++; }
    size_t NextEntry() const noexcept { return next_; }
    ObjectStreamEntry& Entry(size_t index) noexcept { return entries_[index]; }
    LONG PositionOf(size_t index) const noexcept
    {
        return LONG(header_.tablePosition + DWORD(index * sizeof(ObjectStreamEntry)));
    }

    // The persisted properties of a class, over its hierarchy in the order
    // of its property enumeration; worked out once per class and stream.
    HRESULT PersistedProperties(CUserObject* cls, const std::vector<PersistedProperty>*& out) noexcept;

    // The buffer of one record's property table, lent to one record at a
    // time (a nested record finds it empty and uses its own), so that
    // records do not allocate a table each.
    std::vector<PropertyTablePair>& PairBuffer() noexcept { return pairs_; }

private:
    static constexpr size_t kFlushSize = 256 * 1024;

    IStream* stream_;
    ComPtr<CStreamWriteBuffer> buffer_;
    DWORD copyFlags_;
    CUserClassRoot* root_;
    bool trial_ = false;
    ObjectStreamHeader header_{};
    WorkVector<ObjectStreamEntry> entries_;
    size_t next_ = 0;
    ComPtr<IUserProperty> dataTypeFlags_;
    bool dataTypeFlagsLooked_ = false;
    std::unordered_map<CUserObject*, std::vector<PersistedProperty>> persisted_;
    std::vector<PropertyTablePair> pairs_;
};

} // namespace kinovane
