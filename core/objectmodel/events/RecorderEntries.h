// What the event recorder keeps of each event, undo request and removal
// while a root records: the arguments of the root operation that raised it,
// with references and copies of their own, so that the operation can run
// again when the recording ends even if the caller has let go of them.
#pragma once

#include "classes/UserClassRoot.h"

#include "com/ComPtr.h"

namespace kinovane {

class CRecordedEntry {
public:
    CRecordedEntry() noexcept = default;
    CRecordedEntry(const CRecordedEntry&) = delete;
    CRecordedEntry& operator=(const CRecordedEntry&) = delete;
    virtual ~CRecordedEntry() = default;

    // Runs the root operation again, now that the root no longer records.
    virtual HRESULT Replay(CUserClassRoot& root) noexcept = 0;
    // Listener notifications. When a recording ends while events are blocked
    // only these are dropped: undo requests and the detach of removed objects
    // still take place.
    virtual bool IsEvent() const noexcept = 0;

    CRecordedEntry* next = nullptr;
};

using ObjectHold = ComPtr<CUserObject>;

// A copy of a value that the caller may clear as soon as the call returns;
// a value that was not given stays absent rather than empty.
class CStoredValue {
public:
    CStoredValue() noexcept { VariantInit(&value_); }
    ~CStoredValue() { VariantClear(&value_); }
    CStoredValue(const CStoredValue&) = delete;
    CStoredValue& operator=(const CStoredValue&) = delete;

    void Store(const VARIANT* from) noexcept;
    VARIANT* Get() noexcept { return given_ ? &value_ : nullptr; }

private:
    VARIANT value_;
    bool given_ = false;
};

// A copy of a value that cannot be copied becomes an error value carrying
// the failure, so the listener still sees one argument per given argument.
void CopyValueOrError(VARIANT& to, const VARIANT& from) noexcept;

class CUndoGroupBeginEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = 32;
    HRESULT Fill(const wchar_t* description) noexcept;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return false; }

private:
    wchar_t description_[256] = {};
    bool described_ = false;
};

class CUndoGroupEndEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = 32;
    HRESULT Fill(BOOL commit) noexcept;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return false; }

private:
    BOOL commit_ = FALSE;
};

class CUndoUnitEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = 128;
    HRESULT Fill(IOleUndoUnit* unit) noexcept;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return false; }

private:
    ComPtr<IOleUndoUnit> unit_;
};

// The entries whose operation takes three objects: parent, object, next sibling.
template <HRESULT (CUserClassRoot::*Operation)(CUserObject*, CUserObject*, CUserObject*) noexcept, bool Event,
          size_t PerBlock>
class CThreeObjectEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = PerBlock;
    HRESULT Fill(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept
    {
        parent_ = ObjectHold(parent);
        object_ = ObjectHold(object);
        next_ = ObjectHold(next);
        return S_OK;
    }
    HRESULT Replay(CUserClassRoot& root) noexcept override
    {
        return (root.*Operation)(parent_.Get(), object_.Get(), next_.Get());
    }
    bool IsEvent() const noexcept override { return Event; }

private:
    ObjectHold parent_, object_, next_;
};

// The construction and destruction events: parent, object, flags.
template <HRESULT (CUserClassRoot::*Operation)(CUserObject*, CUserObject*, DWORD) noexcept, size_t PerBlock>
class CLifetimeEventEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = PerBlock;
    HRESULT Fill(CUserObject* parent, CUserObject* object, DWORD flags) noexcept
    {
        parent_ = ObjectHold(parent);
        object_ = ObjectHold(object);
        flags_ = flags;
        return S_OK;
    }
    HRESULT Replay(CUserClassRoot& root) noexcept override
    {
        return (root.*Operation)(parent_.Get(), object_.Get(), flags_);
    }
    bool IsEvent() const noexcept override { return true; }

private:
    ObjectHold parent_, object_;
    DWORD flags_ = 0;
};

// The events about one object with one more value: refreshes (flags) and
// property notifications (property ID).
template <typename Value, HRESULT (CUserClassRoot::*Operation)(CUserObject*, Value) noexcept, size_t PerBlock>
class CObjectEventEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = PerBlock;
    HRESULT Fill(CUserObject* object, Value value) noexcept
    {
        object_ = ObjectHold(object);
        value_ = value;
        return S_OK;
    }
    HRESULT Replay(CUserClassRoot& root) noexcept override { return (root.*Operation)(object_.Get(), value_); }
    bool IsEvent() const noexcept override { return true; }

private:
    ObjectHold object_;
    Value value_{};
};

// A property change as both its undo request and its event keep it.
class CPropertyChangeFields {
public:
    HRESULT Fill(CUserObject* object, CUserObject* property, LONG propID, const wchar_t* name, const VARIANT* newValue,
                 const VARIANT* oldValue) noexcept;

protected:
    ObjectHold object_, property_;
    LONG propID_ = 0;
    wchar_t name_[kMaxNameLength + 1] = {};
    CStoredValue newValue_, oldValue_;
};

class CPropertyUndoEntry final : public CRecordedEntry, public CPropertyChangeFields {
public:
    static constexpr size_t kPerBlock = 128;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return false; }
};

class CPropertyEventEntry final : public CRecordedEntry, public CPropertyChangeFields {
public:
    static constexpr size_t kPerBlock = 128;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return true; }
};

// The removal step of a removed object: unlinking it from its former parent.
class CDetachEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = 32;
    HRESULT Fill(CUserObject* parent, CUserObject* child) noexcept;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return false; }

private:
    ObjectHold parent_, child_;
};

class CCustomEventEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = 64;
    ~CCustomEventEntry() override;
    HRESULT Fill(CUserObject* object, CUserObject* eventObject, const wchar_t* name, const VARIANT* params,
                 LONG count) noexcept;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return true; }

private:
    ObjectHold object_, eventObject_;
    wchar_t name_[kMaxNameLength + 1] = {};
    VARIANT* params_ = nullptr;
    LONG count_ = 0;
};

class CMoveEventEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = 32;
    HRESULT Fill(CUserObject* object, CUserObject* oldParent, CUserObject* oldNext, CUserObject* newParent,
                 CUserObject* newNext) noexcept;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return true; }

private:
    ObjectHold object_, oldParent_, oldNext_, newParent_, newNext_;
};

class CPreventUpdatesEntry final : public CRecordedEntry {
public:
    static constexpr size_t kPerBlock = 8;
    HRESULT Fill(DWORD preventFlags, BOOL prevent) noexcept;
    HRESULT Replay(CUserClassRoot& root) noexcept override;
    bool IsEvent() const noexcept override { return false; }

private:
    DWORD preventFlags_ = 0;
    BOOL prevent_ = FALSE;
};

using CCreateUndoEntry = CThreeObjectEntry<&CUserClassRoot::RequestCreateUndo, false, 128>;
using CRemoveUndoEntry = CThreeObjectEntry<&CUserClassRoot::RequestRemoveUndo, false, 32>;
using CInsertEventEntry = CThreeObjectEntry<&CUserClassRoot::FireInsert, true, 128>;
using CRemoveEventEntry = CThreeObjectEntry<&CUserClassRoot::FireRemove, true, 32>;
using CConstructorEventEntry = CLifetimeEventEntry<&CUserClassRoot::FireConstructor, 128>;
using CDestructorEventEntry = CLifetimeEventEntry<&CUserClassRoot::FireDestructor, 128>;
using CRefreshEventEntry = CObjectEventEntry<DWORD, &CUserClassRoot::FireRefresh, 128>;
using CPropertyNotifyEntry = CObjectEventEntry<DISPID, &CUserClassRoot::NotifyPropertyChangedOf, 128>;

} // namespace kinovane
