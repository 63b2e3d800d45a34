// Checks the rules of COM identity and reference counting on one object:
// every interface it answers leads back to one IUnknown and to each other,
// a refused interface leaves a null pointer, and every reference a query
// hands out is counted and given back exactly.
#pragma once

#include <gtest/gtest.h>
#include <unknwn.h>

#include <string>
#include <vector>

namespace kinovane::testing {

// The object's reference count, read without changing it.
inline ULONG ReferencesOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Queries `object` for every IID of `probe` and checks the rules on what it
// answers; `name` labels the failures. Returns the IIDs answered, in order.
inline std::vector<IID> ExpectComRules(IUnknown* object, const std::vector<IID>& probe, const std::string& name)
{
    std::vector<IID> answered;
    if (!object) {
        ADD_FAILURE() << name << ": no object";
        return answered;
    }
    IUnknown* identity = nullptr;
    if (object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)) != S_OK || !identity) {
        ADD_FAILURE() << name << ": no IUnknown";
        return answered;
    }
    const ULONG held = identity->Release(); // the caller's references only
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER) << name;

    std::vector<IUnknown*> pointers;
    for (size_t i = 0; i < probe.size(); ++i) {
        void* out = reinterpret_cast<void*>(1);
        const HRESULT hr = object->QueryInterface(probe[i], &out);
        if (hr == E_NOINTERFACE) {
            EXPECT_EQ(out, nullptr) << name << ": a refused query must leave null (probe " << i << ")";
            continue;
        }
        EXPECT_EQ(hr, S_OK) << name << " (probe " << i << ")";
        if (hr != S_OK || !out)
            continue;
        auto* pointer = static_cast<IUnknown*>(out);
        EXPECT_EQ(ReferencesOf(identity), held + pointers.size() + 1) << name << ": a query counts one reference";
        // The same IID asked again through the answer gives the same pointer.
        void* again = nullptr;
        EXPECT_EQ(pointer->QueryInterface(probe[i], &again), S_OK) << name << " (probe " << i << ")";
        EXPECT_EQ(again, out) << name << ": an interface has one pointer (probe " << i << ")";
        if (again)
            static_cast<IUnknown*>(again)->Release();
        IUnknown* back = nullptr;
        EXPECT_EQ(pointer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK) << name;
        EXPECT_EQ(back, identity) << name << ": every interface leads to one IUnknown (probe " << i << ")";
        if (back)
            back->Release();
        answered.push_back(probe[i]);
        pointers.push_back(pointer);
    }
    // Every answered interface reaches every other one.
    for (size_t from = 0; from < pointers.size(); ++from) {
        for (size_t to = 0; to < answered.size(); ++to) {
            void* reached = nullptr;
            EXPECT_EQ(pointers[from]->QueryInterface(answered[to], &reached), S_OK)
                << name << ": answered interface " << from << " does not reach " << to;
            if (reached)
                static_cast<IUnknown*>(reached)->Release();
        }
    }
    for (IUnknown* pointer : pointers)
        pointer->Release();
    EXPECT_EQ(ReferencesOf(identity), held) << name << ": the queries gave back every reference";
    return answered;
}

} // namespace kinovane::testing
