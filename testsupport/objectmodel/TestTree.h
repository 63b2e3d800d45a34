// A started generic root with helpers to define classes and build trees, for
// the tests of the object model.
#pragma once

#include <gtest/gtest.h>
#include "com/ComPtr.h"

#include "classes/UserClass.h"
#include "classes/BuiltinClassIDs.h"
#include "classes/UserClassRoot.h"

#include <initializer_list>
#include <string>

namespace kinovane::testing {

// Builds a live object tree for a test and gives short calls to fill and read it. TreeTest makes a
// root in SetUp, initialises it, starts it and then takes top_ from it; its helpers work on that
// root, while DefineClassIn and AddPropertyIn take the root from the caller. A class must exist
// before properties are added to it or objects are created from it. Var carries values into calls
// that take a VARIANT. The helpers check with EXPECT and run on after a failure, whereas SetUp
// stops at the first one.
inline std::wstring NameOf(IUserObject* object)
{
    wchar_t buffer[128] = {};
    EXPECT_EQ(object->GetName(buffer, 128), S_OK);
    return buffer;
}

// Accepts a class or property pointer as well as an object, as long as it answers IUserObject: the
// result of the query is used right after a check that does not stop the test.
inline DWORD IdOf(IUnknown* object)
{
    ComPtr<IUserObject> user;
    EXPECT_EQ(object->QueryInterface(IID_PPV_ARGS(user.put())), S_OK);
    DWORD id = 0;
    EXPECT_EQ(user->GetID(&id), S_OK);
    return id;
}

// A VARIANT that clears itself.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    explicit Var(LONG n)
    {
        V_VT(&v) = VT_I4;
        V_I4(&v) = n;
    }
    explicit Var(const wchar_t* text)
    {
        // The Var owns this copy of the text; VariantClear frees it.
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(text);
    }
    // Null, or an object without IDispatch, gives a VT_DISPATCH holding null, which VariantClear
    // accepts. Otherwise the reference from QueryInterface belongs to the Var.
    explicit Var(IUnknown* object)
    {
        V_VT(&v) = VT_DISPATCH;
        V_DISPATCH(&v) = nullptr;
        if (object)
            object->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&v)));
    }
    ~Var() { VariantClear(&v); }
    // A copy would free the same string, or release the same reference, a second time.
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    // Lets a Var be passed as &value where a VARIANT* is wanted. It also hides the address of the
    // Var itself.
    VARIANT* operator&() { return &v; }
};

// With two references held, AddRef makes three and Release returns two. The caller must hold one,
// or the Release would destroy the object.
inline ULONG RefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// A class of a started root with the given bases and creatable classes.
inline ComPtr<IUserClass> DefineClassIn(CUserClassRoot* root, const wchar_t* name,
                                        std::initializer_list<IUserClass*> bases = {},
                                        std::initializer_list<IUserClass*> creatables = {},
                                        DWORD createFlags = kDefaultCreateFlags)
{
    CUserObject* made = nullptr;
    EXPECT_EQ(root->CreateClass(name, kNoID, &made), S_OK);
    CUserClass* cls = AsClass(made);
    // Bases and creatables are looked up through this root, so they have to belong to it.
    for (IUserClass* base : bases)
        EXPECT_EQ(cls->AddBase(root->FindObject(base)), S_OK);
    for (IUserClass* target : creatables)
        EXPECT_EQ(cls->AddCreatable(root->FindObject(target)), S_OK);
    cls->SetCreateFlags(createFlags);
    ComPtr<IUserClass> result;
    EXPECT_EQ(made->QueryInterface(IID_PPV_ARGS(result.put())), S_OK);
    return result;
}

// A property of a class with a data type of the root's "./Schema/DataTypes".
inline ComPtr<IUserProperty> AddPropertyIn(IUserObject* top, IUserClass* cls, const wchar_t* name,
                                           const wchar_t* dataType, DWORD propFlags = 0,
                                           const wchar_t* defaultValue = nullptr)
{
    ComPtr<IUserObject> classObject;
    EXPECT_EQ(ComPtr<IUserClass>(cls).As(&classObject), S_OK);
    ComPtr<IUserObject> made;
    EXPECT_EQ(classObject->CreateChildByID(name, kClassProperty, nullptr, made.put()), S_OK);
    ComPtr<IUserProperty> property;
    EXPECT_EQ(made.As(&property), S_OK);
    ComPtr<IUserDataType> type;
    EXPECT_EQ(top->GetDataTypeByName(dataType, type.put()), S_OK) << dataType;
    EXPECT_EQ(property->putref_DataType(type.Get()), S_OK);
    // Zero flags and a null default skip their setters, so the property keeps what it was created
    // with. An empty default text is not null and is set.
    if (propFlags) {
        EXPECT_EQ(property->put_PropFlags(propFlags), S_OK);
    }
    if (defaultValue) {
        BSTR text = SysAllocString(defaultValue);
        EXPECT_EQ(property->put_DefaultValue(text), S_OK);
        // An in parameter stays the caller's in COM, so the string is freed here.
        SysFreeString(text);
    }
    return property;
}

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootRecord_ = new CUserClassRoot();
        // root_ takes over the new object's reference; rootRecord_ is a plain pointer to the same
        // object and holds none.
        root_.Attach(static_cast<IUserClassRoot*>(rootRecord_));
        ASSERT_EQ(rootRecord_->InitRoot(nullptr, L"Root"), S_OK);
        ASSERT_EQ(root_->Startup(), S_OK);
        ASSERT_EQ(root_.As(&top_), S_OK);
    }
    // Runs before the members are destroyed, so root_ is still valid here. A derived fixture with
    // its own TearDown has to call this one.
    void TearDown() override { root_->Shutdown(); }

    ComPtr<IUserClass> DefineClass(const wchar_t* name, std::initializer_list<IUserClass*> bases = {},
                                   std::initializer_list<IUserClass*> creatables = {},
                                   DWORD createFlags = kDefaultCreateFlags)
    {
        return DefineClassIn(rootRecord_, name, bases, creatables, createFlags);
    }

    ComPtr<IUserProperty> AddProperty(IUserClass* cls, const wchar_t* name, const wchar_t* dataType,
                                      DWORD propFlags = 0, const wchar_t* defaultValue = nullptr)
    {
        return AddPropertyIn(top_.Get(), cls, name, dataType, propFlags, defaultValue);
    }

    ComPtr<IUserObject> Create(IUserObject* parent, const wchar_t* name, IUserClass* cls, IUserObject* before = nullptr)
    {
        ComPtr<IUserObject> made;
        EXPECT_EQ(parent->CreateChild(name, cls, before, made.put()), S_OK);
        return made;
    }

    // Names of the children of an object in order, joined by spaces.
    static std::wstring ChildNames(IUserObject* parent)
    {
        std::wstring names;
        ComPtr<IUserObject> child;
        // Children A and B give "A B"; an object without children gives empty text.
        for (HRESULT hr = parent->GetFirstChild(child.put()); hr == S_OK;) {
            names += (names.empty() ? L"" : L" ") + NameOf(child.Get());
            ComPtr<IUserObject> next;
            hr = child->GetNextSibling(next.put());
            child = next;
        }
        return names;
    }

    CUserClassRoot* rootRecord_ = nullptr;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_;
};

} // namespace kinovane::testing
