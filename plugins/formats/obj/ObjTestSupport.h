// What the OBJ tests read back from a character: its mesh records and the
// names in its model's folders, and a test's OBJ and MTL files written as text.
#pragma once

#include "FormatHandlers.h"
#include "FormatPluginHarness.h"
#include "InterchangeCharacter.h"
#include "ScratchFolder.h"
#include "TextConversion.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane::testing {

struct MeshCopy {
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
};

inline MeshCopy CopyMesh(ICharacter* character)
{
    MeshCopy copy;
    ComPtr<IMesh> mesh;
    if (FAILED(character->GetDefaultMesh(mesh.put())) || !mesh)
        return copy;
    CMeshLock lock(mesh.Get());
    if (lock.Locked()) {
        copy.vertices.assign(lock.vertices, lock.vertices + lock.vertexCount);
        copy.faces.assign(lock.faces, lock.faces + lock.faceCount);
    }
    return copy;
}

inline std::string ObjectName(IUnknown* object)
{
    const ComPtr<IUserObject> user = kit::Ask<IUserObject>(object);
    wchar_t name[512] = {};
    if (user)
        user->GetName(name, 512);
    return WideToAnsi(static_cast<const wchar_t*>(name));
}

// The names of the children of one of the model's folders, in order.
inline std::vector<std::string> FolderNames(ICharacter* character,
                                            HRESULT (STDMETHODCALLTYPE IModel::*folder)(IUserObject**))
{
    std::vector<std::string> names;
    ComPtr<IModel> model;
    ComPtr<IUserObject> found;
    if (FAILED(character->GetModel(model.put())) || FAILED((model.Get()->*folder)(found.put())))
        return names;
    kit::EachChild<IUserObject>(found.Get(), [&](IUserObject* child) { names.push_back(ObjectName(child)); });
    return names;
}

inline ULONG ObjectId(ICharacter* character, HRESULT (STDMETHODCALLTYPE IModel::*byName)(BSTR, IMaterial**),
                      const wchar_t* name)
{
    ComPtr<IModel> model;
    ComPtr<IMaterial> material;
    ULONG id = ULONG(-1);
    if (SUCCEEDED(character->GetModel(model.put())) &&
        SUCCEEDED((model.Get()->*byName)(Bstr(name).b, material.put())) && material) {
        EXPECT_EQ(material->get_ID(&id), S_OK);
    }
    return id;
}

inline std::vector<BYTE> Bytes(const std::string& text)
{
    return std::vector<BYTE>(text.begin(), text.end());
}

} // namespace kinovane::testing
