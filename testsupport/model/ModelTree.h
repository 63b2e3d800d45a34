// A started character root with the model's classes and a Model built the
// way a new character builds it, an undo handler with the component
// library's undo manager, and helpers that fill meshes with known records.
#pragma once

#include <gtest/gtest.h>

#include "TestHost.h"
#include "TestTree.h"
#include "com/ComPtr.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"
#include "model/ModelClassIDs.h"
#include "model/ModelClasses.h"
#include "ProgramServicesSetup.h"
#include "undo/UndoHandler.h"

#include <vector>

namespace kinovane::testing {

// A host that counts the mesh updates it is asked for.
class CMeshHost final : public CTestHost {
public:
    STDMETHODIMP UpdateMesh(IMesh*, ULONG) noexcept override
    {
        ++updates;
        return S_OK;
    }
    int updates = 0;
};

class CQuietUndoCallback final : public IUndoHostCallback {
public:
    HRESULT STDMETHODCALLTYPE OnUndoChanged(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreventUpdates(DWORD, BOOL) override { return S_OK; }
};

// A new empty mesh object.
inline ComPtr<IMesh> NewMesh()
{
    ComPtr<IMesh> mesh;
    EXPECT_EQ(CMesh::Create(mesh.put()), S_OK);
    return mesh;
}

inline tagVornVertex Vertex(float x, float y, float z, BYTE bone = 0)
{
    tagVornVertex v{};
    v.x = x, v.y = y, v.z = z;
    v.matrixIndex[0] = bone;
    v.blend0 = bone ? 1.0f : 0.0f;
    return v;
}

inline tagVornTriangle Face(USHORT a, USHORT b, USHORT c, ULONG smoothID = kNoModelID)
{
    tagVornTriangle f;
    InitTriangleRecord(f);
    f.index[0] = a, f.index[1] = b, f.index[2] = c;
    f.smoothID = smoothID;
    return f;
}

// Replaces the mesh's content.
inline void Fill(IMesh* mesh, std::vector<tagVornVertex> vertices, std::vector<tagVornTriangle> faces)
{
    ASSERT_EQ(mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0), S_OK);
}

// The records of a mesh, for comparisons byte by byte.
struct MeshRecords {
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
    bool operator==(const MeshRecords& other) const
    {
        return vertices.size() == other.vertices.size() && faces.size() == other.faces.size() &&
               std::memcmp(vertices.data(), other.vertices.data(), vertices.size() * sizeof(tagVornVertex)) == 0 &&
               std::memcmp(faces.data(), other.faces.data(), faces.size() * sizeof(tagVornTriangle)) == 0;
    }
};

inline MeshRecords RecordsOf(IMesh* mesh)
{
    CMeshLock lock(mesh);
    MeshRecords records;
    records.vertices.assign(lock.vertices, lock.vertices + lock.vertexCount);
    records.faces.assign(lock.faces, lock.faces + lock.faceCount);
    return records;
}

// A unit cube: 8 corners, 12 faces wound so that normals point outwards.
inline void FillCube(IMesh* mesh, ULONG smoothID = kNoModelID)
{
    std::vector<tagVornVertex> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(Vertex(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    // Quads as (a, b, c, d) counter-clockwise seen from outside; the face
    // normal is (p2 - p0) x (p1 - p0), so each triangle lists a, c, b.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<tagVornTriangle> f;
    for (const auto& q : quads) {
        f.push_back(Face(USHORT(q[0]), USHORT(q[2]), USHORT(q[1]), smoothID));
        f.push_back(Face(USHORT(q[0]), USHORT(q[3]), USHORT(q[2]), smoothID));
    }
    Fill(mesh, v, f);
}

class ModelTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootRecord_ = new CModelRoot();
        root_.Attach(static_cast<IUserClassRoot*>(rootRecord_));
        ASSERT_EQ(rootRecord_->InitRoot(rootHost_, L"Character"), S_OK);
        ASSERT_EQ(root_->Startup(), S_OK);
        ASSERT_EQ(root_.As(&top_), S_OK);
        ASSERT_EQ(top_->CreateChildByID(L"Model", kClassModel, nullptr, modelObject_.put()), S_OK);
        ASSERT_EQ(modelObject_.As(&model_), S_OK);
        ASSERT_EQ(model_->GetDefaultMesh(mesh_.put()), S_OK);
    }
    void TearDown() override
    {
        if (handler_) {
            handler_->Clear();
            root_->SetUndoEventHandler(nullptr);
            handler_ = nullptr;
        }
        mesh_ = nullptr;
        model_ = nullptr;
        modelObject_ = nullptr;
        root_->Shutdown();
    }

    // The description of the step Undo would take; empty when there is none.
    std::wstring LastUndo()
    {
        BSTR text = nullptr;
        std::wstring result;
        if (handler_ && SUCCEEDED(handler_->GetLastUndoDescription(&text)) && text)
            result = text;
        SysFreeString(text);
        return result;
    }

    // Records undo from here on.
    void StartUndo()
    {
        ASSERT_EQ(CUndoHandler::Create(ComponentUndoManagers(), handler_), S_OK);
        ASSERT_TRUE(handler_->HasManager()) << "LustranoUI.dll beside the test program";
        host_.Attach(new CMeshHost());
        handler_->Init(&callback_, host_.Get(), top_.Get(), 50);
        ASSERT_EQ(root_->SetUndoEventHandler(handler_.Get()), S_OK);
    }

    // A computed property of a model class, declared as the character schema declares it.
    void Emulate(DWORD classID, const wchar_t* name)
    {
        ComPtr<IUserClass> cls;
        ASSERT_EQ(top_->GetClassByID(classID, cls.put()), S_OK);
        AddPropertyIn(top_.Get(), cls.Get(), name, L"Long", kPropEmulated | kPropReadOnly | kPropNoPersist);
    }

    static std::wstring ChildNames(IUserObject* parent)
    {
        std::wstring names;
        ComPtr<IUserObject> child;
        for (HRESULT hr = parent->GetFirstChild(child.put()); hr == S_OK;) {
            names += (names.empty() ? L"" : L" ") + NameOf(child.Get());
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        return names;
    }

    ComPtr<IUserObject> MeshObject(IMesh* mesh)
    {
        ComPtr<IUserObject> object;
        EXPECT_EQ(mesh->QueryInterface(IID_PPV_ARGS(object.put())), S_OK);
        return object;
    }

    // The host the root is started with; fixtures that need one set it first.
    IUnknown* rootHost_ = nullptr;
    CModelRoot* rootRecord_ = nullptr;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_;
    ComPtr<IUserObject> modelObject_;
    ComPtr<IModel> model_;
    ComPtr<IMesh> mesh_;
    ComPtr<CUndoHandler> handler_;
    ComPtr<CMeshHost> host_;
    CQuietUndoCallback callback_;
};

} // namespace kinovane::testing
