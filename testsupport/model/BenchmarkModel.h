// What the mesh benchmarks start from: a character root with a model, its
// default mesh and an undo handler with the component library's manager; and
// a pass over other memory that pushes a mesh out of the processor's caches
// before a timed run, as an edit a user makes finds it.
#pragma once

#include "ProgramServicesSetup.h"
#include "WavyGrid.h"
#include "com/ComPtr.h"
#include "model/ModelClassIDs.h"
#include "model/ModelClasses.h"
#include "undo/UndoHandler.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kinovane {

inline void LeaveCaches()
{
    static std::vector<uint64_t> other(size_t(96) << 17, 1); // 96 MB
    volatile uint64_t sum = 0;
    uint64_t local = 0;
    for (size_t i = 0; i < other.size(); i += 8)
        local += other[i]++;
    sum = local;
    (void)sum;
}

// The mesh made the wavy grid of `side` x `side` vertices, with every 80th
// vertex and face selected or none.
inline void FillWavyGrid(IMesh* mesh, int side, bool someSelected)
{
    WavyGrid grid = MakeWavyGrid(side);
    for (size_t i = 0; i < grid.vertices.size(); ++i)
        grid.vertices[i].flags = someSelected && i % 80 == 0 ? kElementSelected : 0;
    for (size_t i = 0; i < grid.faces.size(); ++i)
        grid.faces[i].flags = someSelected && i % 80 == 0 ? kElementSelected : 0;
    mesh->SetData(grid.vertices.data(), LONG(grid.vertices.size()), grid.faces.data(), LONG(grid.faces.size()), 0);
}

struct BenchmarkModel {
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> top, modelObject;
    ComPtr<IModel> model;
    ComPtr<IMesh> mesh;
    ComPtr<CUndoHandler> handler;

    // False, with the reason printed, when the model or the undo manager cannot be made.
    bool Start(IEditCharacter* host)
    {
        auto* record = new CModelRoot();
        root.Attach(static_cast<IUserClassRoot*>(record));
        if (FAILED(record->InitRoot(nullptr, L"Character")) || FAILED(root->Startup()) || FAILED(root.As(&top)) ||
            FAILED(top->CreateChildByID(L"Model", kClassModel, nullptr, modelObject.put())) ||
            FAILED(modelObject.As(&model)) || FAILED(model->GetDefaultMesh(mesh.put()))) {
            std::printf("no character model\n");
            return false;
        }
        if (FAILED(CUndoHandler::Create(ComponentUndoManagers(), handler)) || !handler->HasManager()) {
            std::printf("no undo manager: LustranoUI.dll must sit beside the program\n");
            return false;
        }
        handler->Init(nullptr, host, top.Get(), 50);
        root->SetUndoEventHandler(handler.Get());
        return true;
    }

    // Lets the history and the tree go, the root last.
    void Stop()
    {
        if (handler)
            handler->Clear();
        if (root)
            root->SetUndoEventHandler(nullptr);
        handler = nullptr;
        mesh = nullptr;
        model = nullptr;
        modelObject = nullptr;
        top = nullptr;
        if (root)
            root->Shutdown();
    }
};

} // namespace kinovane
