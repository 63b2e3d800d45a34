// A started generic root with one class "Node", for the benchmark programs.
#pragma once

#include "com/ComPtr.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

struct BenchmarkRoot {
    CUserClassRoot* record = nullptr;
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> top;
    ComPtr<IUserClass> node;

    // False when the root cannot start.
    bool Start()
    {
        record = new CUserClassRoot();
        root.Attach(static_cast<IUserClassRoot*>(record));
        record->InitRoot(nullptr, L"Bench");
        if (FAILED(root->Startup()) || FAILED(root.As(&top)))
            return false;
        CUserObject* cls = nullptr;
        if (FAILED(record->CreateClass(L"Node", kNoID, &cls)))
            return false;
        return SUCCEEDED(cls->QueryInterface(IID_PPV_ARGS(node.put())));
    }
};

} // namespace kinovane
