/*
 * Checks a started character from the outside: its fixed children, the classes and lists its
 * built-in schema provides, its lookups, and its name and base directory. Most checks go through
 * the top object or ICharacter, which are two interfaces of the same root, so a value set through
 * one can be read through the other. The schema checks run over tables, with the class, member or
 * path added to each failure message. The last two tests cover bones: how an animation finds their
 * key lists by ID, and what becomes of the IDs when a skeleton is copied between characters.
 */
#include <gtest/gtest.h>

#include "CharacterRoot.h"
#include "TestTree.h"
#include "anim/AnimTree.h"
#include "character/Character.h"
#include "classes/BuiltinClassIDs.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "model/ModelClassIDs.h"
#include "tree/ObjectFlags.h"

#include <string>

namespace kinovane::testing {
namespace {

class Characters : public CharacterRoot {
protected:
    // A failed read gives "(none)" and a null string gives an empty one, so a missing property
    // cannot be mistaken for an empty value.
    std::wstring Text(IUserObject* object, const wchar_t* name)
    {
        BSTR value = nullptr;
        if (FAILED(object->GetValueStringByName(name, &value)))
            return L"(none)";
        std::wstring text = value ? value : L"";
        SysFreeString(value);
        return text;
    }
    DWORD Flags(IUserObject* object)
    {
        DWORD flags = 0;
        // The mask asks for the ten lowest flag bits only, so the numbers compared in the tests
        // leave out higher ones. A failed call leaves zero.
        object->GetFlags(0x3FF, &flags);
        return flags;
    }
};

TEST_F(Characters, ANewCharacterHasItsFixedChildren)
{
    std::wstring names;
    ComPtr<IUserObject> child;
    for (HRESULT hr = top_->GetFirstChild(child.put()); hr == S_OK;) {
        const std::wstring name = NameOf(child.Get());
        // The schema folder is left out of the list, and the other children are joined in sibling
        // order, so their order is tested too.
        if (name != L"Schema")
            names += (names.empty() ? L"" : L" ") + name + L":" + std::to_wstring(Flags(child.Get()));
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    // Temp differs from the other three by the lowest flag bit alone: 561 against 560.
    EXPECT_EQ(names, L"Animations:560 Skeleton:560 Model:560 Temp:561");
    EXPECT_EQ(Flags(top_.Get()), DWORD(kFlagRender | kFlagMerge | kFlagExpanded));
    EXPECT_EQ(top_->DerivesFromID(kClassCharacter), S_OK);

    EXPECT_EQ(character_->IsDirty(), S_FALSE);
    // A value other than 1 shows that a nonzero number is enough. IsDirty answers with S_OK or
    // S_FALSE, both of which are success codes, so callers must compare the code itself and not
    // use SUCCEEDED.
    ASSERT_EQ(character_->SetDirty(5), S_OK);
    EXPECT_EQ(character_->IsDirty(), S_OK);
    LONG version = 0;
    ASSERT_EQ(character_->GetVersion(&version), S_OK);
    // The decimal form of kCharacterVersion, 0x10001: 65536 + 1.
    EXPECT_EQ(version, 65537);

    ComPtr<IModel> model;
    ASSERT_EQ(character_->GetModel(model.put()), S_OK);
    ComPtr<IMesh> mesh;
    EXPECT_EQ(character_->GetDefaultMesh(mesh.put()), S_OK);
    EXPECT_TRUE(mesh);
    ComPtr<IUserObject> animations;
    ASSERT_EQ(character_->GetAnimations(animations.put()), S_OK);
    EXPECT_EQ(NameOf(animations.Get()), L"Animations");
    // Starts at -1 so that the expected 0 can only come from the call.
    LONG count = -1;
    EXPECT_EQ(character_->get_AnimationCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// Walks through a sample of the schema: captions, property definitions, enum entries, folders and
// create flags. Wrong or missing entries show up here as a difference between a table row and the
// object found by name or path.
TEST_F(Characters, TheBuiltInSchemaGivesTheModelClassesTheirMembers)
{
    const struct {
        const wchar_t* cls;
        const wchar_t* caption;
    } captions[] = {
        {L"MeshKeyList", L"Mesh Key List"},
        {L"AnimationLink", L"Animation Link"},
        {L"RotateKeyList", L"Rotation Key List"},
        {L"ScaleKeyList", L"Scaling Key List"},
        {L"TranslateKeyList", L"Translation Key List"},
        {L"KeyFrameList", L"Key Frame List"},
    };
    for (const auto& c : captions) {
        ComPtr<IUserClass> cls;
        ASSERT_EQ(top_->GetClassByName(c.cls, cls.put()), S_OK) << c.cls;
        ComPtr<IUserObject> object;
        ASSERT_EQ(cls.As(&object), S_OK);
        EXPECT_EQ(Text(object.Get(), L"Caption"), c.caption) << c.cls;
    }

    // The flag pair shared by several rows below, where a property is both emulated and an ID.
    const DWORD emulatedID = kPropEmulated | kPropID;
    const struct {
        const wchar_t* cls;
        const wchar_t* property;
        const wchar_t* dataType;
        const wchar_t* defaultValue;
        DWORD flags;
        const wchar_t* enumList; // null: none
    } members[] = {
        {L"MeshKeyList", L"Animation", L"AnimRef", L"", kPropEmulated | kPropReadOnly | kPropID, nullptr},
        {L"AnimKeyList", L"Animation", L"AnimRef", L"", kPropEmulated | kPropReadOnly | kPropID, nullptr},
        {L"Joint", L"JointType", L"Flags", L"Pitch|Yaw|Roll", kPropEmulated, L"JointFlags"},
        {L"Joint", L"ScaleStartX", L"Float", L"1", kPropHidden, nullptr},
        {L"Attachment", L"RenderMode", L"DropDownEnums", L"<current>", 0, L"RenderModeValues"},
        {L"Attachment", L"CachedCharacter", L"InstanceRef", L"", kPropHidden | kPropReadOnly | kPropNoPersist, nullptr},
        {L"Animation", L"LoopRange", L"Long", L"-1", kPropUseMin, nullptr},
        {L"Animation", L"Duration", L"Float", L"", kPropEmulated | kPropReadOnly | kPropNoPersist, nullptr},
        // Read before a copied or restored bone is linked, so that it keeps its ID.
        {L"Bone", L"ID", L"Byte", L"", emulatedID, nullptr},
        {L"AnimationLink", L"ControlBone", L"BoneRef", L"", emulatedID, nullptr},
        {L"AnimationLink", L"Options", L"Enum", L"Copy", emulatedID, L"AnimationLinkValues"},
        {L"Event", L"Frame", L"Long", L"", kPropEmulated, nullptr},
        {L"Group", L"FaceCount", L"Long", L"0", kPropEmulated | kPropReadOnly | kPropNoPersist, nullptr},
        {L"Skeleton", L"BoneTotal", L"Long", L"0", kPropEmulated | kPropReadOnly | kPropNoPersist, nullptr},
        {L"Matrix4x4", L"Selected", L"Bool", L"False", 0, nullptr},
        {L"RotateKeyList", L"Enabled", L"Bool", L"True", kPropEmulated, nullptr},
        {L"TextureLayer", L"type", L"Enum", L"Color Map", kPropEmulated | kPropReadOnly | kPropNoPersist,
         L"TextureLayerValues"},
    };
    // Each row is followed from the class to the property, then to its data type, default, flags
    // and enum list. Finding the class, property and type is asserted, since the later steps use
    // those pointers; the compared values are only expected, so one run reports all the
    // differences.
    for (const auto& m : members) {
        const std::wstring where = std::wstring(m.cls) + L"/" + m.property;
        ComPtr<IUserClass> cls;
        ASSERT_EQ(top_->GetClassByName(m.cls, cls.put()), S_OK) << where;
        ComPtr<IUserProperty> property;
        ASSERT_EQ(cls->ClassGetPropertyByName(m.property, property.put()), S_OK) << where;
        ComPtr<IUserDataType> type;
        ASSERT_EQ(property->get_DataType(type.put()), S_OK) << where;
        ComPtr<IUserObject> typeObject;
        ASSERT_EQ(type.As(&typeObject), S_OK);
        EXPECT_EQ(NameOf(typeObject.Get()), m.dataType) << where;
        BSTR value = nullptr;
        property->get_DefaultValue(&value);
        // A null default counts as empty, so the table writes an empty string for both.
        EXPECT_EQ(std::wstring(value ? value : L""), m.defaultValue) << where;
        SysFreeString(value);
        DWORD flags = 0;
        property->get_PropFlags(&flags);
        // The flags must match exactly, so an extra flag fails the row as well as a missing one.
        EXPECT_EQ(flags, m.flags) << where;
        ComPtr<IUserObject> list;
        property->get_EnumValues(list.put());
        // A property without an enum list leaves the pointer empty, which is compared as an empty
        // name with the null in the table.
        EXPECT_EQ(list ? NameOf(list.Get()) : L"", m.enumList ? m.enumList : L"") << where;
    }

    const struct {
        const wchar_t* path;
        LONG value;
    } values[] = {
        {L"./Schema/EnumLists/AnimationLinkValues/Grab", 2},
        {L"./Schema/EnumLists/TextureLayerValues/Light Map", 5},
        {L"./Schema/EnumLists/JointFlags/Z", 32},
        {L"./Schema/EnumLists/RenderModeValues/Textured", 3},
    };
    for (const auto& v : values) {
        ComPtr<IUserObject> entry = At(v.path);
        ASSERT_TRUE(entry) << v.path;
        // No entry in the table has the value -99, so a read that fails or writes nothing cannot
        // pass by chance.
        LONG value = -99;
        EXPECT_EQ(entry->GetValueLongByName(L"Value", &value), S_OK) << v.path;
        EXPECT_EQ(value, v.value) << v.path;
    }

    // Every option an animation link offers, LookAt included.
    const struct {
        const wchar_t* name;
        LONG value;
    } options[] = {{L"Copy", 0}, {L"Mirror", 1}, {L"Grab", 2}, {L"LookAt", 3}};
    for (const auto& o : options) {
        const std::wstring path = std::wstring(L"./Schema/EnumLists/AnimationLinkValues/") + o.name;
        ComPtr<IUserObject> entry = At(path.c_str());
        ASSERT_TRUE(entry) << path;
        LONG value = -99;
        EXPECT_EQ(entry->GetValueLongByName(L"Value", &value), S_OK) << path;
        EXPECT_EQ(value, o.value) << path;
    }

    // The character's own objects below the schema.
    const struct {
        const wchar_t* path;
        DWORD flags;
    } folders[] = {
        {L"./Schema/Default Pose", kFlagHidden | kFlagSystem | kFlagMerge},
        {L"./Schema/AnimationLinks", kFlagSystem | kFlagMerge | kFlagExpanded},
        {L"./Schema/SelectionGroups", kFlagSystem | kFlagMerge | kFlagExpanded},
    };
    for (const auto& f : folders) {
        ComPtr<IUserObject> object = At(f.path);
        ASSERT_TRUE(object) << f.path;
        // Masked with the expected bits, so these objects may carry further flags. The create
        // flags below are compared without a mask.
        EXPECT_EQ(Flags(object.Get()) & f.flags, f.flags) << f.path;
    }
    // The two paths can be used without a new check, because the loop above has already asserted
    // that they lead to an object.
    EXPECT_EQ(At(L"./Schema/Default Pose")->DerivesFromName(L"Pose"), S_OK);
    EXPECT_EQ(At(L"./Schema/AnimationLinks")->DerivesFromName(L"AnimationLinkFolder"), S_OK);

    // The classes keep the create flags they were built with.
    const struct {
        const wchar_t* cls;
        DWORD flags;
    } createFlags[] = {
        {L"AnimationLink", kFlagCopy | kFlagDelete | kFlagRename | kFlagMerge},
        {L"MeshKeyList", kFlagHidden | kFlagMerge},
        {L"Bone", 686},
    };
    for (const auto& c : createFlags) {
        ComPtr<IUserClass> cls;
        ASSERT_EQ(top_->GetClassByName(c.cls, cls.put()), S_OK);
        DWORD flags = 0;
        cls->get_CreateFlags(&flags);
        EXPECT_EQ(flags, c.flags) << c.cls;
    }
}

// Covers the error codes of the animation lookups, then the cached animation folder across a
// removal and a replacement.
TEST_F(Characters, LookupsRefuseWhatIsMissingAndCachesFollowRemovals)
{
    ComPtr<IAnimation> animation;
    // A null name is a bad argument, unlike the unknown name and the unknown ID below, which give
    // E_FAIL.
    EXPECT_EQ(character_->GetAnimByName(nullptr, animation.put()), E_INVALIDARG);
    BSTR name = SysAllocString(L"Walk");
    EXPECT_EQ(character_->GetAnimByName(name, animation.put()), E_FAIL);
    SysFreeString(name);
    EXPECT_EQ(character_->GetAnimByID(123456, animation.put()), E_FAIL);
    EXPECT_FALSE(animation);

    ComPtr<IUserObject> first;
    // This first call gives the character the chance to cache the folder. The test keeps its own
    // reference, so the folder stays alive after its removal, and a cache that was not cleared
    // would still hand it out.
    ASSERT_EQ(character_->GetAnimations(first.put()), S_OK);
    ASSERT_EQ(first->SetFlags(kFlagSystem, 0), S_OK);
    ASSERT_EQ(first->RemoveSelf(), S_OK);
    ComPtr<IUserObject> gone;
    EXPECT_EQ(character_->GetAnimations(gone.put()), E_FAIL);
    ComPtr<IUserObject> second;
    // The new folder has another name on purpose: GetAnimations must find it by its class and not
    // by the name "Animations".
    ASSERT_EQ(top_->CreateChildByID(L"Takes", kClassAnimationFolder, nullptr, second.put()), S_OK);
    ComPtr<IUserObject> found;
    ASSERT_EQ(character_->GetAnimations(found.put()), S_OK);
    EXPECT_EQ(found.Get(), second.Get());
}

// Writes through ICharacter and reads back through the object tree, the same interface and finally
// IDispatch, as a script would.
TEST_F(Characters, NameAndBaseDirectoryAreKept)
{
    BSTR text = SysAllocString(L"Hero");
    ASSERT_EQ(character_->put_Name(text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(NameOf(top_.Get()), L"Hero");
    text = SysAllocString(L"C:\\Characters\\Hero");
    ASSERT_EQ(character_->put_BaseDirectory(text), S_OK);
    SysFreeString(text);
    BSTR read = nullptr;
    ASSERT_EQ(character_->get_BaseDirectory(&read), S_OK);
    EXPECT_STREQ(read, L"C:\\Characters\\Hero");
    SysFreeString(read);
    // Through automation as well.
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(character_.As(&dispatch), S_OK);
    DISPID id = 0;
    // GetIDsOfNames takes names that are not const, hence the cast.
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"BaseDirectory")};
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    // A property read without arguments, so the parameter block is empty.
    ASSERT_EQ(
        dispatch->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(V_VT(&result), VT_BSTR);
    EXPECT_STREQ(V_BSTR(&result), L"C:\\Characters\\Hero");
    // The caller owns the string in the result, and clearing the variant frees it.
    VariantClear(&result);
}

// A schema that gives the character an emulated property of its own
// interface reads and writes it through that interface.
TEST_F(Characters, ValuesByNameAskTheCharactersInterfaceFirst)
{
    // Merged into the running character, this adds the property to the class that already exists.
    // As an emulated property it has its value in the interface, not in the object's own storage.
    ASSERT_EQ(root_->MergeSchemaXML(
                  L"<schema><ClassFolder name=\"Classes\"><Class name=\"Character\"><Property name=\"BaseDirectory\" "
                  L"DataType=\"datatype:Text\" PropFlags=\"Emulated\"/></Class></ClassFolder></schema>"),
              S_OK);
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"D:\\Chars");
    ASSERT_EQ(top_->SetValueByName(L"BaseDirectory", &value), S_OK);
    // The caller's string is freed before the value is read back, so the check below also shows
    // that the character kept a copy of its own.
    VariantClear(&value);
    BSTR kept = nullptr;
    ASSERT_EQ(character_->get_BaseDirectory(&kept), S_OK);
    EXPECT_STREQ(kept, L"D:\\Chars");
    SysFreeString(kept);
    BSTR text = SysAllocString(L"E:\\Other");
    ASSERT_EQ(character_->put_BaseDirectory(text), S_OK);
    SysFreeString(text);
    VARIANT read;
    VariantInit(&read);
    // The other direction: a value written through the interface must be what the object model
    // reads by name.
    ASSERT_EQ(top_->GetValueByName(L"BaseDirectory", &read), S_OK);
    ASSERT_EQ(read.vt, VT_BSTR);
    EXPECT_STREQ(read.bstrVal, L"E:\\Other");
    VariantClear(&read);
}

// The animation's table by bone ID holds the key list of every bone, made
// before the animation or after it.
TEST_F(Characters, AnAnimationFindsEveryBonesKeyListByID)
{
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(character_->GetSkeleton(skeleton.put()), S_OK);
    const CMat4 identity;
    // The bones and both animations share this one name, so the lookups below can only work by ID.
    BSTR name = SysAllocString(L"Bone");
    ComPtr<IBone> before, after, below;
    ASSERT_EQ(skeleton->CreateBone(name, 1, const_cast<CMat4*>(&identity), before.put()), S_OK);
    ComPtr<IAnimation> run, walk;
    // With two animations, a key list taken from the wrong one would be noticed, since only the
    // lists of the second are compared.
    ASSERT_EQ(character_->CreateAnimation(name, run.put()), S_OK);
    ASSERT_EQ(character_->CreateAnimation(name, walk.put()), S_OK);
    ASSERT_EQ(walk->put_NumFrames(300), S_OK);
    ASSERT_EQ(skeleton->CreateBone(name, 2, const_cast<CMat4*>(&identity), after.put()), S_OK);
    // The third bone hangs below the second, so the table must also take in bones that are not at
    // the top of the skeleton.
    ASSERT_EQ(after->CreateBone(name, 3, const_cast<CMat4*>(&identity), below.put()), S_OK);
    SysFreeString(name);
    for (const auto& [bone, id] : {std::pair{before, 1}, {after, 2}, {below, 3}}) {
        ComPtr<IAnimKeyList> byID;
        ASSERT_EQ(walk->GetAnimKeyList(id, byID.put()), S_OK) << id;
        ComPtr<IUnknown> found;
        ASSERT_EQ(bone->GetAnimKeyList(walk.Get(), found.put()), S_OK) << id;
        // The two pointers have different interface types, so the objects are compared by COM
        // identity and not by address.
        EXPECT_TRUE(SameComObject(byID.Get(), found.Get())) << id;
    }
}

TEST_F(Characters, BonesCopiedIntoAnotherCharactersSkeletonKeepTheirIDsWhereFree)
{
    // A second complete character, so that the bones are copied between separate trees.
    StartedCharacter other;
    ComPtr<ISkeleton> source, skeleton;
    ASSERT_EQ(other.character_->GetSkeleton(source.put()), S_OK);
    ASSERT_EQ(character_->GetSkeleton(skeleton.put()), S_OK);
    CMat4 identity;
    BSTR name = SysAllocString(L"Bone");
    ComPtr<IBone> upper, lower, taken;
    // The source has bone 8 with bone 9 below it, while the target already has a 9 of its own. One
    // copied ID is therefore free and the other is taken.
    ASSERT_EQ(source->CreateBone(name, 8, &identity, upper.put()), S_OK);
    ASSERT_EQ(upper->CreateBone(name, 9, &identity, lower.put()), S_OK);
    ASSERT_EQ(skeleton->CreateBone(name, 9, &identity, taken.put()), S_OK);
    SysFreeString(name);

    ASSERT_EQ(skeleton->CopySkeleton(source.Get()), S_OK);
    ComPtr<IBone> copy;
    ASSERT_EQ(skeleton->GetBoneByID(8, copy.put()), S_OK) << "8 is free: the copy keeps it";
    // The bone with ID 8 must be a new object and not the source's own bone moved or shared.
    EXPECT_FALSE(SameComObject(copy.Get(), upper.Get()));
    ComPtr<IBone> still;
    ASSERT_EQ(skeleton->GetBoneByID(9, still.put()), S_OK);
    EXPECT_TRUE(SameComObject(still.Get(), taken.Get())) << "9 is taken: the copy of 9 gets a free ID";
    LONG bones = 0;
    ASSERT_EQ(skeleton->get_BoneTotal(&bones), S_OK);
    // The target's own bone and the two copied ones: 1 + 2 = 3. The copy that had to give up ID 9
    // is still counted, so it was not dropped.
    EXPECT_EQ(bones, 3);
}

} // namespace
} // namespace kinovane::testing
