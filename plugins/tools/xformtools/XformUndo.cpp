#include "XformUndo.h"

#include "Module.h"
#include "UndoUnitSink.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace kinovane::xformtools {

namespace {

constexpr DWORD kNoObject = 0xFFFFFFFF;

// The root of the object's tree, as IUserObject, and its undo-unit sink.
struct RootOf {
    ComPtr<IUserObject> root;
    ComPtr<IUndoUnitSink> sink;
    DWORD id = kNoObject;
    explicit RootOf(IUnknown* object) noexcept
    {
        ComPtr<IUserObject> user;
        ComPtr<IUserClassRoot> classRoot;
        if (!object || FAILED(object->QueryInterface(__uuidof(IUserObject), reinterpret_cast<void**>(user.put()))) ||
            !user || FAILED(user->GetID(&id)) || FAILED(user->GetRoot(classRoot.put())) || !classRoot ||
            FAILED(classRoot->QueryInterface(__uuidof(IUserObject), reinterpret_cast<void**>(root.put()))) ||
            FAILED(classRoot->QueryInterface(__uuidof(IUndoUnitSink), reinterpret_cast<void**>(sink.put()))))
            root = nullptr;
    }
    bool Ready() const noexcept { return root && sink; }
};

// The object with the ID in the root's tree, asked for I; null when it is gone.
template <class I>
ComPtr<I> Find(IUserObject* root, DWORD id) noexcept
{
    ComPtr<IUserObject> object;
    ComPtr<I> target;
    if (root && SUCCEEDED(root->GetObjectByID(id, object.put())) && object)
        BestEffort(object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(target.put())));
    return target;
}

class CUndoUnitBase : public CComObject<IOleUndoUnit> {
public:
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override
    {
        if (!pBstr)
            return E_POINTER;
        *pBstr = SysAllocString(description_.c_str());
        return *pBstr ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

protected:
    std::wstring description_;
    ComPtr<IUserObject> root_;
    DWORD id_ = kNoObject;

private:
    CModuleLock lock_;
};

class CMeshKeyUndoUnit final : public CUndoUnitBase {
public:
    enum Mode { kCreated = 0, kRemoved = 1, kSwapped = 2 };

    HRESULT Init(const RootOf& root, IMeshKeyList* list, LONG frame, const tagVertex3d* values, LONG count,
                 const wchar_t* description)
    {
        root_ = root.root;
        id_ = root.id;
        frame_ = frame;
        description_ = description ? description : L"";
        LONG n = 0;
        BestEffort(list->GetNumVertices(&n));
        n = std::max(n, 0L);
        values_.assign(size_t(n), tagVertex3d{0, 0, 0});
        if (list->FrameExists(frame) == S_OK) {
            mode_ = kSwapped;
            if (n)
                BestEffort(list->GetVertices(frame, values_.data(), nullptr, n));
        } else if (values && count > 0) {
            std::copy_n(values, std::min(n, count), values_.begin());
        } else if (n) {
            BestEffort(list->GetInterpolatedVertsByFrame(frame, values_.data(), nullptr, n));
        }
        return S_OK;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        const ComPtr<IMeshKeyList> list = Find<IMeshKeyList>(root_.Get(), id_);
        if (!list)
            return S_OK;
        try {
            // The list may hold fewer vertices than when the unit was made:
            // only as many as both have are read or written.
            LONG n = 0;
            BestEffort(list->GetNumVertices(&n));
            const LONG common = std::clamp(n, 0L, LONG(values_.size()));
            if (mode_ == kCreated) {
                if (common)
                    BestEffort(list->GetVertices(frame_, values_.data(), nullptr, common));
                BestEffort(list->RemoveFrame(frame_));
                mode_ = kRemoved;
            } else if (mode_ == kRemoved) {
                std::vector<tagVertex3d> created(size_t(std::max(n, 0L)), tagVertex3d{0, 0, 0});
                BestEffort(list->GetInterpolatedVertsByFrame(frame_, created.data(), nullptr, LONG(created.size())));
                std::copy_n(values_.begin(), common, created.begin());
                ComPtr<IMeshKey> key;
                BestEffort(list->CreateFrame(frame_, created.data(), LONG(created.size()), key.put()));
                if (key)
                    BestEffort(key->SetFlags(ULONG(-1), 0));
                mode_ = kCreated;
            } else if (common) {
                std::vector<tagVertex3d> kept(values_.begin(), values_.begin() + common);
                BestEffort(list->GetVertices(frame_, values_.data(), nullptr, common));
                BestEffort(list->SetVertices(frame_, kept.data(), nullptr, common));
            }
        } catch (const std::bad_alloc&) {
            return S_OK;
        }
        BestEffort(list->FireChangeEvent());
        return S_OK;
    }

private:
    LONG frame_ = 0;
    Mode mode_ = kCreated;
    std::vector<tagVertex3d> values_;
};

class CFaceNormalsUndoUnit final : public CUndoUnitBase {
public:
    HRESULT Init(const RootOf& root, IMesh* mesh, const wchar_t* description)
    {
        root_ = root.root;
        id_ = root.id;
        description_ = description ? description : L"";
        CMeshLock lock(mesh);
        if (!lock.Locked())
            return E_FAIL;
        normals_.reserve(size_t(lock.faceCount) * 3);
        for (LONG f = 0; f < lock.faceCount; ++f)
            normals_.insert(normals_.end(), lock.faces[f].normals, lock.faces[f].normals + 3);
        return S_OK;
    }

    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        const ComPtr<IMesh> mesh = Find<IMesh>(root_.Get(), id_);
        if (!mesh)
            return S_OK;
        {
            CMeshLock lock(mesh.Get());
            // Faces added since are left alone, faces removed are not written.
            const LONG faces = std::min(lock.faceCount, LONG(normals_.size() / 3));
            for (LONG f = 0; f < faces; ++f)
                for (int c = 0; c < 3; ++c)
                    std::swap(lock.faces[f].normals[c], normals_[size_t(f) * 3 + size_t(c)]);
        }
        // The change is announced once the mesh is unlocked: it is refused while locked.
        BestEffort(mesh->FireChangeEvent());
        return S_OK;
    }

private:
    std::vector<tagVertex3d> normals_;
};

template <class Unit, class... Args>
HRESULT MakeAndAdd(const RootOf& root, Args&&... args) noexcept
{
    if (!root.Ready())
        return E_FAIL;
    ComPtr<Unit> unit;
    unit.Attach(new (std::nothrow) Unit());
    if (!unit)
        return E_FAIL;
    try {
        if (FAILED(unit->Init(root, std::forward<Args>(args)...)))
            return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    // The sink keeps its own reference.
    return SUCCEEDED(root.sink->AddUndoUnit(unit.Get())) ? S_OK : E_FAIL;
}

} // namespace

HRESULT AddMeshKeyUndoUnit(IMeshKeyList* list, LONG frame, const tagVertex3d* values, LONG count,
                           const wchar_t* description) noexcept
{
    if (!list)
        return E_FAIL;
    return MakeAndAdd<CMeshKeyUndoUnit>(RootOf(list), list, frame, values, count, description);
}

HRESULT AddFaceNormalsUndoUnit(IMesh* mesh, const wchar_t* description) noexcept
{
    if (!mesh)
        return E_FAIL;
    return MakeAndAdd<CFaceNormalsUndoUnit>(RootOf(mesh), mesh, description);
}

} // namespace kinovane::xformtools
