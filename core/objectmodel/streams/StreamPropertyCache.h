// What one reading of an object stream knows about the properties that its
// property tables name: each ID is resolved, asked for its interface, flags
// and data type once, however many objects carry a value of it.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kinovane {

class CUserObject;
class CDataTypeObject;

// A property as a property table's ID names it.
struct StreamProperty {
    DWORD id = 0;
    // What the ID stands for; null when it names nothing (the pair is skipped).
    CUserObject* object = nullptr;
    // Null when the object is no property (the table is refused).
    ComPtr<IUserProperty> face;
    DWORD propFlags = 0;
    // The data type and what asking for it answered; a property without one ends the table.
    ComPtr<IUserDataType> dataType;
    HRESULT dataTypeResult = S_OK;
    // The data type when it is one of the tree's own.
    CDataTypeObject* ownDataType = nullptr;
    // Whether the data type is a command's (its values are never stored).
    bool command = false;
};

// The answers are kept for one reading. IDs are checked against the root on
// every use, so an object registered or removed meanwhile is seen; flags,
// data types and class derivation are taken as they stand when first met,
// and forgotten whenever the reading loads values into a class, a property
// or a data type. While a merge maps IDs, nothing is kept across calls.
class CStreamPropertyCache {
public:
    // The property that `id` names for objects of `owner`'s root. The answer
    // stays valid until Forget. `slot` is the pair's place in its table:
    // objects of one class name the same properties in the same places, so
    // the answer of the last table is tried first.
    const StreamProperty& Resolve(CUserObject& owner, DWORD id, size_t slot);
    // Whether `property` is a member of the class of `owner` or of a class it
    // derives from; `slot` as for Resolve.
    bool IsOwnClassProperty(CUserObject& owner, const StreamProperty& property, size_t slot);
    // Drops every answer: for after values were loaded into `object` when it
    // is part of a schema (a class, a property, a data type).
    void ForgetAfterLoading(CUserObject& object) noexcept;
    void Forget() noexcept;

private:
    struct PairHash {
        size_t operator()(const std::pair<const void*, const void*>& key) const noexcept
        {
            return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
        }
    };
    std::unordered_map<DWORD, StreamProperty> byID_;
    // Answers that are not kept across calls, held until Forget all the same
    // so that references to them stay valid.
    std::deque<StreamProperty> transient_;
    std::unordered_map<std::pair<const void*, const void*>, bool, PairHash> ownClass_;
    // The last answers per place in a table.
    struct OwnClassAnswer {
        const void* cls = nullptr;
        const void* declaring = nullptr;
        bool own = false;
    };
    std::vector<StreamProperty*> lastBySlot_;
    std::vector<OwnClassAnswer> lastOwnBySlot_;
};

} // namespace kinovane
