/*
 * Checks the built-in tools through the COM interfaces that a host or property browser uses. Most
 * tests run a table of cases: a creator makes a fresh tool, Part asks it for an interface, and the
 * answers are compared with the row. Creation by identifier and by name is tested apart from the
 * tools' settings, which are read and written by name through IDispatch. The last fixture puts a
 * tool behind a wrapper in a user-interface tree and repeats some of the questions there. Small
 * helpers turn returned texts into std::wstring so that they can be compared.
 */
#include <gtest/gtest.h>

#include "BuiltinTools.h"
#include "HideTools.h"
#include "Module.h"
#include "OleValues.h"
#include "PluginLoader.h"
#include "TestBstr.h"
#include "classes/RootKinds.h"
#include "com/ComPtr.h"
#include "com/TypeInfo.h"

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using Creator = HRESULT (*)(IVisualPlugin**) noexcept;

// Uses EXPECT because an ASSERT can only return from a void function. After a failed creation the
// caller still gets the pointer, perhaps null, so a test that goes on to use it can check it
// first.
ComPtr<IVisualPlugin> Make(Creator create)
{
    ComPtr<IVisualPlugin> tool;
    EXPECT_EQ(create(tool.put()), S_OK);
    return tool;
}

// An unchecked downcast for members that IVisualPlugin does not offer, such as GetCaption. The
// argument must really be a CVisualPluginBase, as the tools passed here are.
CVisualPluginBase* Base(IVisualPlugin* tool)
{
    return static_cast<CVisualPluginBase*>(tool);
}

// Takes the getter as a member pointer so that one helper serves name, category, version and
// description. The call through it is still virtual, so an override in the tool's class is the one
// that runs.
std::wstring Text(HRESULT (IVisualPlugin::*get)(BSTR*), IVisualPlugin* tool)
{
    CBstr text;
    EXPECT_EQ((tool->*get)(text.put()), S_OK);
    return std::wstring(TextOf(text.Get()));
}

// A refused interface gives null and no test failure, which lets callers check for absence as well
// as presence. The result holds its own reference, independent of the pointer passed in.
template <typename Interface>
ComPtr<Interface> Part(IUnknown* object)
{
    ComPtr<Interface> part;
    if (FAILED(object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(part.put()))))
        part = nullptr;
    return part;
}

std::wstring CategoryName(ICategorizeProperties* categories, PROPCAT category)
{
    CBstr name;
    EXPECT_EQ(categories->GetCategoryName(category, 0, name.put()), S_OK);
    return std::wstring(TextOf(name.Get()));
}

// Walks fourteen creators and compares the fixed identity of each new tool with its row. The local
// and plain forms of the rotate tool share one class identifier, as do those of the translate
// tool, so the name is what tells them apart in this table.
TEST(BuiltinTools, EachToolShowsItsNameCategoryKeyTextsAndClass)
{
    struct Case {
        Creator create;
        const wchar_t* name;
        const wchar_t* category;
        // 0 stands for a tool without a key, for which get_Key must answer 0.
        char key;
        const wchar_t* caption;
        CLSID clsid;
        // Just the beginning of the description is compared, so the rest of the text can change
        // without touching the table.
        const wchar_t* descriptionStart;
    };
    const Case cases[] = {
        {&CreateSelectBoneTool, L"Select Bone", L"Select", 'b', L"Select Bone", __uuidof(QdSelectBone),
         L"Click a bone"},
        {&CreateHideVertexTool, L"Hide Vertex", L"Hide", 'c', L"Hide Vertex", __uuidof(QdHideVertex),
         L"Click vertices"},
        {&CreateHideFaceTool, L"Hide Face", L"Hide", 'd', L"Hide Face", __uuidof(QdHideFace), L"Click faces"},
        {&CreateMirrorTool, L"Mirror", L"Mesh", 'n', L"Mirror", __uuidof(QdMirror), L"Mirrors the mesh"},
        {&CreateExtrudeTool, L"Extrude", L"Mesh", 'e', L"Extrude", __uuidof(QdExtrude), L"Click and drag to extrude"},
        {&CreateSplitTool, L"Split", L"Mesh", 'x', L"Split", __uuidof(QdSplit), L"Split the selected faces"},
        {&CreateSplitEdgeTool, L"Split Edges", L"Mesh", 0, L"Split Edges", __uuidof(QdSplitEdge),
         L"Click to split the edges"},
        {&CreateSplitBoneTool, L"Split Bone", L"Bone", 0, L"Split Bone", __uuidof(QdSplitBone), L"Click bones"},
        {&CreateRotateKeyTool, L"Rotate Key", L"Animate", ',', L"Keyframe Rotation", __uuidof(QdAnimate),
         L"Click and drag to create/rotate"},
        {&CreateRotateKeyLocalTool, L"Rotate Key Local", L"Animate", ',', L"Keyframe Rotation", __uuidof(QdAnimate),
         L"Click and drag to create/rotate"},
        {&CreateTranslateKeyTool, L"Translate Key", L"Animate", '/', L"Keyframe Translation", __uuidof(QdTranslateKey),
         L"Click and drag to create/translate"},
        {&CreateTranslateKeyLocalTool, L"Translate Key Local", L"Animate", '/', L"Keyframe Translation",
         __uuidof(QdTranslateKey), L"Click and drag to create/translate"},
        {&CreateScaleKeyTool, L"Scale Key", L"Animate", '\'', L"Keyframe Scale", __uuidof(QdScaleKeyLocal),
         L"Click and drag to create/scale"},
        {&CreateAnimateIKTool, L"Inverse Kinematics", L"Animate", 'i', L"Inverse Kinematics", __uuidof(QdAnimateIK),
         L"Click+drag a bone"},
    };
    for (const Case& c : cases) {
        // Copies the wide name character by character into a narrow string for the failure
        // message, which works because the names are plain ASCII.
        SCOPED_TRACE(::testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        const ComPtr<IVisualPlugin> tool = Make(c.create);
        ASSERT_TRUE(tool);
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, tool.Get()), c.name);
        EXPECT_EQ(Text(&IVisualPlugin::get_Category, tool.Get()), c.category);
        EXPECT_EQ(Text(&IVisualPlugin::get_Version, tool.Get()), L"1.0");
        // rfind with position 0 can match only at the very start, so a result of 0 means the
        // description begins with the row's text. A text found later in the description gives npos
        // and fails.
        EXPECT_EQ(Text(&IVisualPlugin::get_Desc, tool.Get()).rfind(c.descriptionStart, 0), 0u);
        // Starts at a value that no row expects, so a get_Key that answers S_OK without writing
        // the key is caught.
        ULONG key = 99;
        ASSERT_EQ(tool->get_Key(&key), S_OK);
        // The expected code comes from the same VkKeyScanA call as in SetIdentity, because the
        // mapping depends on the keyboard layout. With a US layout 'b' gives 66, the code of the B
        // key.
        EXPECT_EQ(key, c.key ? ULONG(VkKeyScanA(c.key) & 0xFF) : 0u);
        EXPECT_STREQ(Base(tool.Get())->GetCaption(), c.caption);
        CLSID clsid = CLSID_NULL;
        ASSERT_EQ(Base(tool.Get())->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, c.clsid));
        EXPECT_TRUE(Part<ICategorizeProperties>(tool.Get()));
    }
}

// Checks both directions: a tool must offer an optional interface when its row says so and refuse
// it otherwise. A host that asks for the interface may then take a refusal to mean that the tool
// has no overlay or no named values.
TEST(BuiltinTools, OnlyToolsWithA2dOverlayOrNamedValuesAnswerForThem)
{
    struct Case {
        Creator create;
        bool render2d;
        bool browsing;
    };
    const Case cases[] = {
        {&CreateSelectBoneTool, true, true}, {&CreateHideVertexTool, false, true}, {&CreateHideFaceTool, false, true},
        {&CreateExtrudeTool, false, false},  {&CreateSplitEdgeTool, false, false}, {&CreateSplitBoneTool, true, true},
        {&CreateAnimateIKTool, true, true},  {&CreateRotateKeyTool, false, true},
    };
    for (const Case& c : cases) {
        const ComPtr<IVisualPlugin> tool = Make(c.create);
        const std::wstring name = Text(&IVisualPlugin::get_Name, tool.Get());
        const ComPtr<IVisualPlugin2> overlay = Part<IVisualPlugin2>(tool.Get());
        EXPECT_EQ(overlay != nullptr, c.render2d) << std::string(name.begin(), name.end());
        if (overlay) {
            // The two pointers are equal only when IVisualPlugin2 extends the same IVisualPlugin
            // base that the tool was handed out as. With two separate bases in the object, the
            // addresses would differ.
            EXPECT_EQ(static_cast<IVisualPlugin*>(overlay.Get()), tool.Get()) << "one table for both";
        }
        EXPECT_EQ(Part<IPerPropertyBrowsing>(tool.Get()) != nullptr, c.browsing)
            << std::string(name.begin(), name.end());
    }
}

TEST(BuiltinTools, EveryLiveToolHoldsTheModuleOnce)
{
    // Compares with the count at the start instead of zero, so locks held by other objects do not
    // matter.
    const LONG before = ModuleLockCount();
    {
        const ComPtr<IVisualPlugin> rotate = Make(&CreateRotateKeyTool);
        const ComPtr<IVisualPlugin> hide = Make(&CreateHideVertexTool);
        EXPECT_EQ(ModuleLockCount(), before + 2);
    }
    EXPECT_EQ(ModuleLockCount(), before);
}

// Tries the six identifiers in mixed spellings, then texts that must be refused. The row with a
// trailing blank shows that the whole text has to match, and the row with a tool's name shows that
// names are not accepted here.
TEST(BuiltinTools, ToolPluginsGetSixToolsByTheirIdentifiersInAnyCase)
{
    struct Case {
        const wchar_t* identifier;
        const wchar_t* name; // null: refused
    };
    const Case cases[] = {
        {L"{2062B50D-F41C-4995-A334-436934958206}", L"Select Bone"},
        {L"{a3e9f1fa-1e28-4bbe-8e2b-eea2e3e602da}", L"Rotate Key"},
        {L"{63FE5D88-C868-4214-915D-2B70834F7B88}", L"Rotate Key Local"},
        {L"{EB1A387F-F172-4E72-AA8D-5D2254A2269D}", L"Translate Key"},
        {L"{8bd96cf3-1040-4d7e-83f5-5fb868f92966}", L"Translate Key Local"},
        {L"{A82484CA-AFDB-4f8f-8AA5-5F6C6393B0C7}", L"Scale Key"},
        // The classes' own identifiers are not tool identifiers.
        {L"{DE9B4CD5-E4CC-4F70-85BD-B60BA87BC795}", nullptr},
        {L"{19701462-4176-4D0C-B467-11453BD4DDE7}", nullptr},
        {L"Select Bone", nullptr},
        {L"{2062B50D-F41C-4995-A334-436934958206} ", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        Bstr identifier(c.identifier);
        // A marker address that is compared but never dereferenced. It tells an untouched output
        // from one set to null, which a null start value could not do.
        IVisualPlugin* untouched = reinterpret_cast<IVisualPlugin*>(0x1234);
        IVisualPlugin* tool = untouched;
        const HRESULT hr = CreateBuiltinTool(identifier, &tool);
        const std::string shown(c.identifier, c.identifier + wcslen(c.identifier));
        if (!c.name) {
            EXPECT_EQ(hr, E_FAIL) << shown;
            EXPECT_EQ(tool, untouched) << shown;
            // Leaves before Attach, since the marker is no object and releasing it would crash.
            continue;
        }
        ASSERT_EQ(hr, S_OK) << shown;
        ComPtr<IVisualPlugin> held;
        // Attach takes over the reference that the creator gave to the caller. Assigning the raw
        // pointer would add a second one and leak the tool.
        held.Attach(tool);
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, tool), c.name) << shown;
    }
    IVisualPlugin* tool = nullptr;
    EXPECT_EQ(CreateBuiltinTool(nullptr, &tool), E_FAIL);
}

// Runs through the plug-in host's own list of names, so a name added there without a creator
// behind it fails here. Each tool must also report the very name it was asked for by.
TEST(BuiltinTools, TheProgramMakesEveryToolThePluginHostAsksForByName)
{
    for (const wchar_t* name : pluginhost::kBuiltinToolNames) {
        ComPtr<IVisualPlugin> tool;
        ASSERT_EQ(CreateProgramTool(name, tool.put()), S_OK) << std::string(name, name + wcslen(name));
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, tool.Get()), name);
    }
    ComPtr<IVisualPlugin> none;
    // The lower-case name matches no row of the program's table and goes on to
    // CreateViewBuiltinTool, so this covers the refusal of both steps.
    EXPECT_EQ(CreateProgramTool(L"hide vertex", none.put()), E_INVALIDARG) << "names are exact";
    EXPECT_FALSE(none);
}

// First maps a property's dispid to a category, then asks for that category's name. One tool can
// use several categories: for the extrude tool, dispid 100 gives 31900, "Constraints", while 1 and
// 5001 give 31006, "Extrusion Tool".
TEST(BuiltinTools, SettingsHaveTheirCategoriesAndTheirNamesComeFromTheStringTable)
{
    struct Case {
        Creator create;
        DISPID id;
        PROPCAT category;
        const wchar_t* name;
    };
    const Case cases[] = {
        {&CreateExtrudeTool, 100, 31900, L"Constraints"},
        {&CreateExtrudeTool, 1, 31006, L"Extrusion Tool"},
        {&CreateExtrudeTool, 5001, 31006, L"Extrusion Tool"},
        {&CreateMirrorTool, 5, 32000, L"User Point"},
        {&CreateMirrorTool, 2, 31022, L"Mirroring Tool"},
        {&CreateHideVertexTool, 3, 31026, L"Vertex Hiding Tool"},
        {&CreateHideFaceTool, 2, 31025, L"Face Hiding Tool"},
        {&CreateSelectBoneTool, 100, 31002, L"Bone Selection Tool"},
        {&CreateSplitEdgeTool, 4, 31015, L"Splitting Tool"},
        {&CreateSplitBoneTool, 3, 31033, L"Split Bone"},
        {&CreateRotateKeyTool, 1, 31027, L"Keyframe Rotation Tool"},
        {&CreateRotateKeyLocalTool, 1, 31028, L"Local Keyframe Rotation Tool"},
        {&CreateRotateKeyLocalTool, 102, 31900, L"Constraints"},
        {&CreateTranslateKeyLocalTool, 300, 31029, L"Keyframe Translation Tool"},
        {&CreateScaleKeyTool, 105, 31032, L"Local Keyframe Scaling Tool"},
        {&CreateAnimateIKTool, 11, 31019, L"Inverse Kinematics Tool"},
    };
    for (const Case& c : cases) {
        const ComPtr<IVisualPlugin> tool = Make(c.create);
        const ComPtr<ICategorizeProperties> categories = Part<ICategorizeProperties>(tool.Get());
        ASSERT_TRUE(categories);
        PROPCAT category = 0;
        ASSERT_EQ(categories->MapPropertyToCategory(c.id, &category), S_OK);
        EXPECT_EQ(category, c.category) << c.id;
        EXPECT_EQ(CategoryName(categories.Get(), category), c.name) << c.id;
    }
    // The tool from Make is a temporary that lets go at the end of this statement. The interface
    // pointer has its own reference and keeps the object alive for the next line.
    const ComPtr<ICategorizeProperties> mirror = Part<ICategorizeProperties>(Make(&CreateMirrorTool).Get());
    EXPECT_EQ(CategoryName(mirror.Get(), 12345), L"Mirroring Tool") << "an unknown category has the default's name";
}

// Asks each tool through IDispatch, as a late-bound caller would, by looking up GetDataType and
// invoking it with a property name. Rows such as "key", "KEY" and "angley" show that the case of
// the name does not matter.
TEST(BuiltinTools, EachSettingSaysWhichEditorItNeeds)
{
    struct Case {
        Creator create;
        const wchar_t* property;
        const wchar_t* type; // null: none
    };
    const Case cases[] = {
        {&CreateHideVertexTool, L"key", L"VirtualKey"}, {&CreateHideVertexTool, L"Tolerance", nullptr},
        {&CreateSelectBoneTool, L"KEY", L"VirtualKey"}, {&CreateMirrorTool, L"mirror", L"Invoke"},
        {&CreateExtrudeTool, L"Extrude", L"Invoke"},    {&CreateSplitTool, L"Split", L"Invoke"},
        {&CreateRotateKeyTool, L"angley", L"Angle"},    {&CreateRotateKeyTool, L"ApplyTo", L"DropDownEnums"},
        {&CreateRotateKeyTool, L"Rotate", L"Invoke"},   {&CreateTranslateKeyLocalTool, L"CoordSpace", L"DropDownEnums"},
        {&CreateTranslateKeyTool, L"x", nullptr},       {&CreateScaleKeyTool, L"Scale", L"Invoke"},
        {&CreateAnimateIKTool, L"Move", L"Invoke"},     {&CreateAnimateIKTool, L"DampingAngle", L"Angle"},
        {&CreateAnimateIKTool, L"", nullptr},
    };
    for (const Case& c : cases) {
        const ComPtr<IVisualPlugin> tool = Make(c.create);
        const ComPtr<IDispatch> dispatch = Part<IDispatch>(tool.Get());
        ASSERT_TRUE(dispatch);
        Bstr name(L"GetDataType");
        LPOLESTR names[] = {name.b};
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        // The method has the same dispid on each tool in the table.
        EXPECT_EQ(id, 5000);
        CVariant argument;
        V_VT(argument.put()) = VT_BSTR;
        V_BSTR(&argument.Get()) = SysAllocString(c.property);
        // One positional argument and no named ones, the usual form of a method call through
        // Invoke.
        DISPPARAMS params{&argument.Get(), nullptr, 1, 0};
        CVariant result;
        ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.put(), nullptr, nullptr), S_OK);
        const std::string shown(c.property, c.property + wcslen(c.property));
        // Even without an answer the result keeps the type VT_BSTR. The string in it may be null,
        // and SysStringLen accepts null and gives 0, so the check below holds for a null and for
        // an empty text.
        ASSERT_EQ(V_VT(&result.Get()), VT_BSTR) << shown;
        if (c.type)
            EXPECT_EQ(std::wstring(TextOf(V_BSTR(&result.Get()))), c.type) << shown;
        else
            EXPECT_EQ(SysStringLen(V_BSTR(&result.Get())), 0u) << shown;
    }
    // Called on the interface itself, no answer is a null text.
    const ComPtr<IQdHideVertex> hide = Part<IQdHideVertex>(Make(&CreateHideVertexTool).Get());
    ASSERT_TRUE(hide);
    Bstr tolerance(L"Tolerance");
    // Seeds the output with a real string, so that a null afterwards proves the call wrote it. The
    // string is also kept in before, because type no longer points to it after the call and it
    // still has to be freed.
    BSTR before = SysAllocString(L"before");
    BSTR type = before;
    EXPECT_EQ(hide->GetDataType(tolerance, &type), S_OK);
    EXPECT_EQ(type, nullptr);
    SysFreeString(before);
}

// For each row, looks up the dispid, reads the default, writes a new value and reads it back. The
// values go through double, so one table can serve numbers, enumerations and booleans.
TEST(BuiltinTools, SettingsAreReadAndWrittenByNameWithTheirDispidsAndDefaults)
{
    struct Case {
        Creator create;
        const wchar_t* property;
        DISPID id;
        // Booleans appear as -1 and 0, because VARIANT_TRUE is -1 and converts to -1.0. The
        // Threshold default is written 0.05f, since the double 0.05 differs from the float and
        // would fail the exact comparison.
        double initial;
        double written;
    };
    const Case cases[] = {
        {&CreateHideVertexTool, L"Tolerance", 3, 10, 4.5},
        {&CreateHideVertexTool, L"BackFaces", 2, 0, -1},
        {&CreateHideFaceTool, L"HideVertices", 3, 0, -1},
        {&CreateMirrorTool, L"z", 6, 0, 2.5},
        {&CreateMirrorTool, L"direction", 2, 0, 2},
        {&CreateExtrudeTool, L"LockY", 101, 0, -1},
        {&CreateSplitEdgeTool, L"Tolerance", 3, 20, 7},
        {&CreateSplitEdgeTool, L"Adjacent", 4, -1, 0},
        {&CreateSplitBoneTool, L"Tolerance", 3, 20, 3},
        {&CreateRotateKeyTool, L"AngleZ", 3, 0, 45},
        {&CreateRotateKeyTool, L"AffectChildren", 200, -1, 0},
        {&CreateTranslateKeyTool, L"Granularity", 300, 0, 0.25},
        {&CreateTranslateKeyTool, L"CoordSpace", 7, 0, 1},
        {&CreateScaleKeyTool, L"y", 2, 1, 3},
        {&CreateScaleKeyTool, L"Uniform", 105, 0, -1},
        {&CreateAnimateIKTool, L"Threshold", 10, 0.05f, 0.5},
        {&CreateAnimateIKTool, L"MaxIterations", 11, 10, 25},
    };
    for (const Case& c : cases) {
        const std::string shown(c.property, c.property + wcslen(c.property));
        const ComPtr<IVisualPlugin> tool = Make(c.create);
        const ComPtr<IDispatch> dispatch = Part<IDispatch>(tool.Get());
        ASSERT_TRUE(dispatch);
        Bstr name(c.property);
        LPOLESTR names[] = {name.b};
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << shown;
        EXPECT_EQ(id, c.id) << shown;
        CVariant value;
        ASSERT_EQ(GetPropertyByDispatch(dispatch.Get(), c.property, value.put()), S_OK) << shown;
        ASSERT_EQ(VariantChangeType(&value.Get(), &value.Get(), 0, VT_R8), S_OK);
        EXPECT_DOUBLE_EQ(V_R8(&value.Get()), c.initial) << shown;
        CVariant written;
        // Written as a double whatever the property's own type, so the put also depends on the
        // conversion to that type. Values such as 4.5, 2.5 and 0.25 are exact in a float too and
        // come back unchanged.
        V_VT(written.put()) = VT_R8;
        V_R8(&written.Get()) = c.written;
        ASSERT_EQ(PutPropertyByDispatch(dispatch.Get(), c.property, written.Get()), S_OK) << shown;
        ASSERT_EQ(GetPropertyByDispatch(dispatch.Get(), c.property, value.put()), S_OK) << shown;
        ASSERT_EQ(VariantChangeType(&value.Get(), &value.Get(), 0, VT_R8), S_OK);
        EXPECT_DOUBLE_EQ(V_R8(&value.Get()), c.written) << shown;
    }
}

// Writes through IDispatch but reads from the C++ object, which shows that the setting arrives in
// the tool itself and not just in what the dispatch getter reports.
TEST(BuiltinTools, HideSettingsWrittenByNameReachTheTool)
{
    ComPtr<IVisualPlugin> vertex = Make(&CreateHideVertexTool);
    ComPtr<IDispatch> dispatch = Part<IDispatch>(vertex.Get());
    CVariant on;
    V_VT(on.put()) = VT_BOOL;
    V_BOOL(&on.Get()) = VARIANT_TRUE;
    ASSERT_EQ(PutPropertyByDispatch(dispatch.Get(), L"BackFaces", on.Get()), S_OK);
    // The cast is unchecked and holds because the tool was made by the matching creator.
    EXPECT_TRUE(static_cast<CHideVertexTool*>(Base(vertex.Get()))->BackFaces());

    ComPtr<IVisualPlugin> face = Make(&CreateHideFaceTool);
    dispatch = Part<IDispatch>(face.Get());
    ASSERT_EQ(PutPropertyByDispatch(dispatch.Get(), L"HideVertices", on.Get()), S_OK);
    EXPECT_TRUE(static_cast<CHideFaceTool*>(Base(face.Get()))->HideVertices());
}

// Plays the part of a property browser with a drop-down list: it fetches the names and their
// cookies, turns a cookie into a value, writes that value and asks for the text to show. The
// refusals follow, for a value, a property or a cookie that has no name.
TEST(BuiltinTools, TheKeyToolsNameTheirFramesAndSpaces)
{
    const ComPtr<IVisualPlugin> rotate = Make(&CreateRotateKeyLocalTool);
    const ComPtr<IPerPropertyBrowsing> browsing = Part<IPerPropertyBrowsing>(rotate.Get());
    ASSERT_TRUE(browsing);
    CALPOLESTR strings{};
    CADWORD cookies{};
    ASSERT_EQ(browsing->GetPredefinedStrings(50, &strings, &cookies), S_OK);
    std::vector<std::wstring> names;
    for (ULONG i = 0; i < strings.cElems; ++i) {
        names.emplace_back(strings.pElems[i]);
        // The callee allocates each string and both arrays with the COM task allocator, and the
        // caller has to free them: the strings first, then the array that holds their addresses.
        CoTaskMemFree(strings.pElems[i]);
    }
    CoTaskMemFree(strings.pElems);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Current Frame", L"Current + Frames Before", L"Current + Frames After",
                                                L"Animation Loop", L"All Frames"}));
    // Stops the test if the count is wrong, because element 3 is read next.
    ASSERT_EQ(cookies.cElems, 5u);
    CVariant value;
    // Cookie 3 belongs to the fourth name, "Animation Loop", and gives the value 3. That same
    // value is written to ApplyTo below, and the display string must then be that name.
    ASSERT_EQ(browsing->GetPredefinedValue(50, cookies.pElems[3], value.put()), S_OK);
    CoTaskMemFree(cookies.pElems);
    EXPECT_EQ(V_VT(&value.Get()), VT_I4);
    EXPECT_EQ(V_I4(&value.Get()), 3);

    // The shown text follows the setting; a value without a name has none.
    const ComPtr<IDispatch> dispatch = Part<IDispatch>(rotate.Get());
    ASSERT_EQ(PutPropertyByDispatch(dispatch.Get(), L"ApplyTo", value.Get()), S_OK);
    CBstr text;
    ASSERT_EQ(browsing->GetDisplayString(50, text.put()), S_OK);
    EXPECT_EQ(std::wstring(TextOf(text.Get())), L"Animation Loop");
    // 7 lies outside the five names. The put still succeeds, so the setting does not limit its
    // values to the list; it is the display string that is refused.
    V_I4(&value.Get()) = 7;
    ASSERT_EQ(PutPropertyByDispatch(dispatch.Get(), L"ApplyTo", value.Get()), S_OK);
    EXPECT_EQ(browsing->GetDisplayString(50, text.put()), E_INVALIDARG);
    EXPECT_EQ(browsing->GetDisplayString(1, text.put()), E_INVALIDARG) << "AngleX has no list";
    EXPECT_EQ(browsing->GetDisplayString(4242, text.put()), E_FAIL) << "no such property";
    EXPECT_EQ(browsing->GetPredefinedStrings(1, &strings, &cookies), E_INVALIDARG);
    EXPECT_EQ(browsing->GetPredefinedValue(50, 9, value.put()), E_INVALIDARG);
    // Starts from a real class identifier, so that CLSID_NULL afterwards shows that the failing
    // call cleared its output.
    CLSID page = __uuidof(QdAnimate);
    EXPECT_EQ(browsing->MapPropertyToPage(50, &page), E_INVALIDARG);
    EXPECT_TRUE(IsEqualCLSID(page, CLSID_NULL));

    const ComPtr<IPerPropertyBrowsing> translate = Part<IPerPropertyBrowsing>(Make(&CreateTranslateKeyTool).Get());
    ASSERT_EQ(translate->GetPredefinedValue(7, 1, value.put()), S_OK);
    EXPECT_EQ(V_VT(&value.Get()), VT_I2) << "CoordSpace is a short";
    EXPECT_EQ(V_I2(&value.Get()), 1);
    // Nothing has been written to CoordSpace here, so this is the text of its default. The
    // settings test reads that default as 0, so 0 means local space in this property, unlike in
    // KeySpace, where World comes first.
    ASSERT_EQ(translate->GetDisplayString(7, text.put()), S_OK);
    EXPECT_EQ(std::wstring(TextOf(text.Get())), L"Local Space");
}

// A tool made directly by its creator has no host to act on. Reading the action must still work
// and give false, so a property browser can list it, while writing true must not answer S_OK.
TEST(BuiltinTools, AnActionWithoutAHostSaysSoAndReadsFalse)
{
    const Creator creators[] = {&CreateMirrorTool, &CreateExtrudeTool, &CreateSplitTool};
    for (Creator create : creators) {
        const ComPtr<IDispatch> dispatch = Part<IDispatch>(Make(create).Get());
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        CVariant value;
        ASSERT_EQ(dispatch->Invoke(5001, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value.put(), nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(V_VT(&value.Get()), VT_BOOL);
        EXPECT_EQ(V_BOOL(&value.Get()), VARIANT_FALSE);
        CVariant on;
        V_VT(on.put()) = VT_BOOL;
        V_BOOL(&on.Get()) = VARIANT_TRUE;
        // A property put through Invoke must name its new value with DISPID_PROPERTYPUT, hence one
        // argument of which one is named.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS put{&on.Get(), &named, 1, 1};
        EXPECT_NE(dispatch->Invoke(5001, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK)
            << "no silent success";
    }
}

// A built-in tool behind its wrapper in a user-interface tree, as the host
// registers it: the tree's settings reach the tool, and the property
// browser's questions are answered by the tool.
class WrappedTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* record = new CUserInterfaceRoot();
        // root_ takes hold of the new object before the first ASSERT. TearDown also runs after a
        // fatal failure in SetUp, and it calls Shutdown through root_ without a check.
        root_.Attach(static_cast<IUserClassRoot*>(record));
        ASSERT_EQ(record->InitRoot(nullptr, L"UserInterface"), S_OK);
        ASSERT_EQ(root_->Startup(), S_OK);
        ASSERT_EQ(root_.As(&top_), S_OK);
        ASSERT_EQ(top_->GetObjectByPath(L"./Schema", schema_.put()), S_OK);
        // The wrapper starts without a tool; setting its Target below is what connects it to one.
        ASSERT_EQ(schema_->CreateChildByName(L"Hide Vertex", L"ToolWrapper", nullptr, wrapper_.put()), S_OK);
        tool_ = Make(&CreateHideVertexTool);
        CVariant target;
        V_VT(target.put()) = VT_UNKNOWN;
        // The variant gets a pointer of its own, while tool_ goes on pointing to the same object,
        // so a test can look behind the wrapper.
        V_UNKNOWN(&target.Get()) = tool_.CopyOut();
        ASSERT_EQ(wrapper_->SetValueByName(L"Target", &target.Get()), S_OK);
    }
    void TearDown() override
    {
        // The fixture lets go of the tree's objects before the root shuts down, so it holds none
        // of them across Shutdown. root_ and tool_ are released later, when the fixture itself is
        // destroyed.
        wrapper_ = nullptr;
        schema_ = nullptr;
        top_ = nullptr;
        root_->Shutdown();
    }

    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_, schema_, wrapper_;
    ComPtr<IVisualPlugin> tool_;
};

// Writes a setting on the wrapper and looks for it in the tool, then reads it back the other way.
// After that the wrapper itself is asked for the browsing interfaces, and its answers must be
// those of the tool behind it.
TEST_F(WrappedTool, TheTreesSettingsReachTheToolAndItsCategoriesShowThroughTheWrapper)
{
    CVariant tolerance;
    // The value is given as text although the tool keeps a number, so this also covers the
    // conversion from "4.5" to 4.5.
    V_VT(tolerance.put()) = VT_BSTR;
    V_BSTR(&tolerance.Get()) = SysAllocString(L"4.5");
    ASSERT_EQ(wrapper_->SetValueByName(L"Tolerance", &tolerance.Get()), S_OK);
    EXPECT_FLOAT_EQ(static_cast<CHideVertexTool*>(Base(tool_.Get()))->Tolerance(), 4.5f);
    CVariant read;
    ASSERT_EQ(wrapper_->GetValueByName(L"Tolerance", read.put()), S_OK);
    // Brings the value to a float whatever type the wrapper returns, so the comparison does not
    // depend on that type.
    ASSERT_EQ(VariantChangeType(&read.Get(), &read.Get(), 0, VT_R4), S_OK);
    EXPECT_FLOAT_EQ(V_R4(&read.Get()), 4.5f);

    const ComPtr<ICategorizeProperties> categories = Part<ICategorizeProperties>(wrapper_.Get());
    ASSERT_TRUE(categories);
    PROPCAT category = 0;
    // 3 is the dispid of Tolerance on the tool, and the wrapper has to understand the same number.
    ASSERT_EQ(categories->MapPropertyToCategory(3, &category), S_OK);
    EXPECT_EQ(category, 31026);
    EXPECT_EQ(CategoryName(categories.Get(), category), L"Vertex Hiding Tool");
    const ComPtr<IPerPropertyBrowsing> browsing = Part<IPerPropertyBrowsing>(wrapper_.Get());
    ASSERT_TRUE(browsing);
    CBstr text;
    EXPECT_EQ(browsing->GetDisplayString(3, text.put()), E_INVALIDARG) << "Tolerance has no named values";
    EXPECT_FALSE(Part<IToolApply>(wrapper_.Get())) << "Hide Vertex has no apply";
}

} // namespace
} // namespace kinovane::testing
