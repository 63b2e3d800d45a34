// The undo units that the undo handler makes. Every unit is self-inverting:
// each Do applies the state it holds and keeps the state it replaced, so one
// unit serves for undo and, after the manager moved it, for redo. Units find
// their objects again by object ID through the root they were recorded in,
// because an undone removal brings an object back as a new instance with the
// old IDs.
#pragma once

#include "Kinovane_h.h"
#include "PropertyUndoUnit.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "streams/ObjectStreamFormat.h"
#include "undo/UndoUnitPool.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kinovane {

// Stands for "no object" where a unit keeps an object ID (no next sibling, a
// null reference).
inline constexpr DWORD kNoObjectID = 0xFFFFFFFF;

// The object's ID; kNoObjectID for none.
DWORD ObjectIdOf(IUnknown* object) noexcept;
// The object of the root with that ID; null when it is gone.
ComPtr<IUserObject> LookupObject(IUserObject* root, DWORD id) noexcept;
// The object's root, as an object; null when it has none.
ComPtr<IUserObject> RootObjectOf(IUserObject* object) noexcept;
// A new memory stream that `fill` wrote, rewound; nothing when `fill` fails.
HRESULT FillMemoryStream(const std::function<HRESULT(IStream*)>& fill, ComPtr<IStream>& out) noexcept;
// Writes the object's stream into a new memory stream and rewinds it.
HRESULT SaveObjectToStream(IUserObject* object, DWORD copyFlags, ComPtr<IStream>& out) noexcept;

// Every copy flag: the object with its values and all its persisted descendants.
inline constexpr DWORD kCopyAll = 0xFFFFFFFF;

// The exact states of a subtree's objects (CUserObject::SaveExactState) by
// object ID, taken when a unit writes the subtree's stream and put back
// after the unit rebuilds it, so that undo and redo give back every value
// exactly, also those the stream layout rounds.
class CExactStates {
public:
    // `withDescendants` false takes the object alone.
    void Capture(IUserObject* top, bool withDescendants) noexcept;
    void Restore(IUserObject* top, bool withDescendants) const noexcept;

private:
    std::vector<std::pair<DWORD, std::vector<BYTE>>> states_;
};

// A created object (state present: the next Do removes it) or a removed one
// (state absent: the next Do re-creates it with its whole subtree from the
// stream written when the unit was recorded).
class CObjectUndoUnit : public CPooledUndoUnit<CObjectUndoUnit> {
public:
    enum class State { Present, Absent };

    HRESULT Init(std::wstring description, IUserObject* parent, IUserObject* object, IUserObject* next,
                 State state) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;
    void Clear() noexcept;

private:
    State state_ = State::Absent;
    ComPtr<IUserObject> object_; // only while present
    ComPtr<IUserObject> root_;
    DWORD parentId_ = kNoObjectID;
    DWORD nextId_ = kNoObjectID;
    ComPtr<IStream> stream_;
    CExactStates exact_;
};

// A move between two places (parent and next sibling), each Do moving the
// object to the other one.
class CMoveUndoUnit : public CComObject<IOleUndoUnit> {
public:
    HRESULT Init(std::wstring description, IUserObject* object, IUserObject* oldParent, IUserObject* oldNext,
                 IUserObject* newParent, IUserObject* newNext) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override { return CopyUnitDescription(description_, pBstr); }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    struct Place {
        DWORD parentId = kNoObjectID;
        DWORD nextId = kNoObjectID;
    };
    std::wstring description_;
    ComPtr<IUserObject> object_;
    ComPtr<IUserObject> root_;
    Place current_; // where the object is now
    Place other_;   // where the next Do puts it
};

// A change of one property value; a run of changes of the same property
// outside a group is folded into it (IPropertyUndoUnit).
class CPropertyUndoUnit : public CPooledUndoUnit<CPropertyUndoUnit, IPropertyUndoUnit> {
public:
    HRESULT Init(std::wstring description, IUserObject* object, IUserProperty* property, const wchar_t* name,
                 const VARIANT* newValue, const VARIANT* oldValue) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;
    STDMETHODIMP IsSameProperty(IUserObject* pobj, LPCWSTR name) noexcept override;
    STDMETHODIMP UpdateNewValue(VARIANT* pValue) noexcept override;
    void Clear() noexcept;

private:
    // Object references are kept as the referenced object's ID, so that the
    // reference survives the object being removed and restored.
    struct Slot {
        VARIANT value{};
        bool reference = false;
        HRESULT Keep(const VARIANT* from) noexcept;
        HRESULT ValueFor(IUserObject* root, VARIANT* out) const noexcept;
        void Clear() noexcept;
    };
    enum { kNew = 0, kOld = 1 };

    HRESULT Apply(IUserObject* object, VARIANT* value) noexcept;

    std::wstring name_;
    DWORD objectId_ = kNoObjectID;
    // The property itself, for a value the object's class does not declare.
    DWORD propertyId_ = kNoObjectID;
    ComPtr<IUserObject> root_;
    Slot slots_[2];
    int apply_ = kOld;
};

// A copy of an object's attributes (and, with copy flag 2, children) taken
// before a change that the object model cannot describe value by value.
class CCopyUndoUnit : public CPooledUndoUnit<CCopyUndoUnit> {
public:
    HRESULT Init(std::wstring description, IEditCharacter* host, IUserObject* object, DWORD copyFlags) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;
    void Clear() noexcept;

private:
    HRESULT Exchange(IUserObject* object, IStream* saved) noexcept;

    DWORD objectId_ = kNoObjectID;
    DWORD copyFlags_ = 0;
    ComPtr<IStream> stream_;
    CExactStates exact_;
    ComPtr<IUserObject> root_;
    ComPtr<IEditCharacter> host_;
};

// Update prevention of the views: each Do does the opposite of the last one,
// the first one the opposite of what was recorded.
class CUpdatesUndoUnit : public CComObject<IOleUndoUnit> {
public:
    CUpdatesUndoUnit(IEditCharacter* host, DWORD flags, BOOL prevent) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override { return CopyUnitDescription({}, pBstr); }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    ComPtr<IEditCharacter> host_;
    DWORD flags_;
    BOOL apply_;
    BOOL other_;
};

// What every unit of a mesh keeps: the mesh, found again by its ID through
// the root it was recorded in, the host told of each Do and the description.
class CMeshUnitBase : public CComObject<IOleUndoUnit> {
public:
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override { return CopyUnitDescription(description_, pBstr); }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

protected:
    // Keeps what every mesh unit needs; E_FAIL when the object is no mesh of a root.
    HRESULT Bind(std::wstring description, IEditCharacter* host, IUserObject* object, DWORD meshFlags) noexcept;
    // The recorded mesh as it is now; null when it is gone.
    ComPtr<IMesh> RecordedMesh() const noexcept;
    void TellHost(IMesh* mesh) const noexcept
    {
        if (host_)
            host_->UpdateMesh(mesh, meshFlags_);
    }

    DWORD meshFlags_ = 0;

private:
    std::wstring description_;
    DWORD objectId_ = kNoObjectID;
    ComPtr<IUserObject> root_;
    ComPtr<IEditCharacter> host_;
};

// A whole copy of a mesh (as the mesh flags choose: vertices, faces or both),
// exchanged with the mesh's present arrays at each Do.
class CMeshUndoUnit : public CMeshUnitBase {
public:
    HRESULT Init(std::wstring description, IEditCharacter* host, IUserObject* object, DWORD meshFlags) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;

private:
    ComPtr<IMesh> copy_;
};

// Chosen fields of every vertex and face of a mesh, exchanged with the
// mesh's records at each Do; refused when the counts changed since.
class CMeshFieldsUndoUnit : public CMeshUnitBase {
public:
    HRESULT Init(std::wstring description, IEditCharacter* host, IUserObject* object, DWORD vertexFields,
                 DWORD faceFields, DWORD meshFlags) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;

private:
    // Swaps the kept fields with those of the records (saving when `keep`).
    void Exchange(tagVornVertex* vertices, tagVornTriangle* faces, bool keep) noexcept;

    DWORD vertexFields_ = 0;
    DWORD faceFields_ = 0;
    LONG vertexCount_ = 0;
    LONG faceCount_ = 0;
    // One kept array per field bit, none for a field not kept. Not filled
    // before the copy that fills them whole: a fill first would be a second
    // pass over arrays as long as the mesh.
    static constexpr size_t kVertexFieldCount = 4;
    static constexpr size_t kFaceFieldCount = 11;
    std::unique_ptr<BYTE[]> vertexArrays_[kVertexFieldCount];
    std::unique_ptr<BYTE[]> faceArrays_[kFaceFieldCount];
};

// The selection and hidden bits (the two lowest flag bits) that a change
// turned in a mesh's vertices, two bits a vertex, four vertices a byte: each
// Do turns them again, which gives the vertices back the bits they had and
// then, after the manager moved the unit, the changed ones. It holds a
// sixteenth of what a copy of every vertex's flags would, and a change that
// turned no bit of a vertex costs that vertex nothing. Refused, with nothing
// changed, when the mesh's vertex count is no longer the one recorded.
class CVertexFlagsUndoUnit : public CMeshUnitBase {
public:
    // Bits of the flags that the unit keeps, by the vertex's place in its byte.
    static constexpr USHORT kKeptFlags = 0x3;
    static constexpr size_t BytesFor(LONG vertexCount) noexcept { return (size_t(vertexCount) + 3) / 4; }
    // `turned`: BytesFor(vertexCount) bytes, vertex v's bits at (v % 4) * 2 of byte v / 4.
    HRESULT Init(std::wstring description, IEditCharacter* host, IUserObject* object, LONG vertexCount,
                 std::vector<BYTE> turned, DWORD meshFlags) noexcept;
    STDMETHODIMP Do(IOleUndoManager* pUndoManager) noexcept override;

private:
    LONG vertexCount_ = 0;
    std::vector<BYTE> turned_;
};

} // namespace kinovane
