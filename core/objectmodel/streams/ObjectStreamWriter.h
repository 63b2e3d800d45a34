// What writing one object stream shares across the objects it writes: the
// stream, the copy flags, the entry table that is patched at the end, and the
// persisted properties of each class met so far.
#pragma once

#include "streams/ObjectStreamFormat.h"

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "tree/WorkMemory.h"

#include <unordered_map>
#include <vector>

namespace kinovane {

class CUserObject;
class CUserClassRoot;

// A property whose values are written, with what writing them needs.
struct PersistedProperty {
    CUserObject* record = nullptr;
    ComPtr<IUserProperty> face;
    ComPtr<IUserDataType> dataType;
    // The property's PropFlags, taken once per stream: reading them per
    // value entered the property lock twice for every object.
    DWORD propFlags = 0;
    // Whether the data type is one of the tree's own, whose SaveValue only
    // reads the value: a stored value is then written where it lies instead
    // of as a copy (a Text value's copy was an allocation per object).
    bool savesInPlace = false;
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

    IStream* Stream() const noexcept { return stream_; }
    DWORD CopyFlags() const noexcept { return copyFlags_; }
    // A trial write (to learn whether a subtree can be written) tells no
    // serialize listener: nothing is saved for them to add to.
    void SetTrial() noexcept { trial_ = true; }
    bool IsTrial() const noexcept { return trial_; }

    // Writes the header and the placeholder entries at the stream's position.
    HRESULT Begin(size_t entryCount) noexcept;
    // Writes the entries again with their final contents and returns to the end.
    HRESULT Finish() noexcept;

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
    IStream* stream_;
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
