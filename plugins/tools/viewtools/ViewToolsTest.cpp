// The view tools as the host gets them: from ViewTools.dll in "Plugins",
// through their exports and interfaces, against a stand-in view and a host
// over a small character.
#include "CameraViewStandIn.h"
#include "CategorizeProperties.h"
#include "PluginLibrary.h"
#include "EditCharacter2.h"
#include "RootNotifySink.h"
#include "SkeletonTree.h"
#include "TestHost.h"
#include "ViewTools_h.h"
#include "VisualPlugin.h"
#include "com/TypeInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// The class ids of two coclasses, kept apart from the identifier texts below: the library answers
// to the texts, while these ids are used to show that no class object is handed out for them.
const CLSID kZoomClass = {0xD46351FB, 0x3B63, 0x4261, {0x82, 0x60, 0x6A, 0x50, 0x62, 0x20, 0x63, 0xB3}};
const CLSID kRotateClass = {0x89BAF912, 0x8C66, 0x4C6F, {0xA6, 0xDB, 0x76, 0x1C, 0xF4, 0x5C, 0x8D, 0x5E}};
constexpr char kZoomText[] = "{D229CAA0-26AC-414a-B75F-0F8F487DAC94}";
constexpr char kRotateText[] = "{07AB5945-1FCD-44da-A569-4E5BA2B66B69}";
constexpr char kMoveText[] = "{9516651E-79C4-44dd-B386-6C0D2A25166F}";
constexpr char kZoomCameraText[] = "{7796140A-9D2A-4642-A7EC-0AEDCFCA0BC3}";

// The library, loaded once for the whole program like the host loads it.
const CPluginLibrary& Lib()
{
    // A function-local static loads the library on the first call and keeps that one load for the
    // rest of the program. The tests therefore share one module and its count of living objects,
    // so a tool left unreleased by one test would upset the DllCanUnloadNow checks of another.
    static const CPluginLibrary library(L"ViewTools.dll");
    return library;
}

// Takes the getter as a member pointer, so one helper reads name, description, category and
// version alike. The string belongs to the caller, so it is copied and then freed here.
std::wstring Text(HRESULT (STDMETHODCALLTYPE IVisualPlugin::*get)(BSTR*), IVisualPlugin* tool)
{
    BSTR text = nullptr;
    EXPECT_EQ((tool->*get)(&text), S_OK);
    // A null string becomes "(null)", which keeps a getter that wrote nothing apart from one that
    // returned an empty text, and avoids building a std::wstring from a null pointer.
    std::wstring result = text ? text : L"(null)";
    SysFreeString(text);
    return result;
}

// ---- the library's exports ----

TEST(ViewToolsLibrary, HandsOutItsFiveToolsInTheToolBoxOrder)
{
    ASSERT_NE(Lib().module, nullptr);
    const auto create = Lib().Find<CreateToolsProc>("CreateVisualPlugins");
    const auto canUnload = Lib().Find<SimpleProc>("DllCanUnloadNow");
    ASSERT_TRUE(create && canUnload);
    ULONG count = 0;
    // A null array asks only for the number of tools. The 5 written to count then goes into the
    // second call, which fills the array.
    EXPECT_EQ(create(nullptr, &count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(canUnload(), S_OK) << "the count made no tool";

    IVisualPlugin* tools[5] = {};
    ASSERT_EQ(create(tools, &count), 0);
    // Five living tools hold the library, so the answer turns from S_OK to S_FALSE until the last
    // one is released at the end of the test.
    EXPECT_EQ(canUnload(), S_FALSE);
    struct Expected {
        const wchar_t* name;
        const wchar_t* desc;
        HRESULT keyResult;
    } expected[] = {
        {L"Settings", L"Controls camera settings and navigation values.", E_NOTIMPL},
        {L"Zoom Area", L"Click+drag a box to Zoom in on the selected area.", S_OK},
        {L"Rotate Camera", L"Click and drag to rotate the camera.", E_NOTIMPL},
        {L"Move Camera", L"Click and drag to move the camera.", S_OK},
        {L"Zoom Camera", L"Click and drag to zoom the camera.", S_OK},
    };
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(tools[i], nullptr);
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, tools[i]), expected[i].name);
        EXPECT_EQ(Text(&IVisualPlugin::get_Desc, tools[i]), expected[i].desc);
        EXPECT_EQ(Text(&IVisualPlugin::get_Category, tools[i]), L"Camera");
        EXPECT_EQ(Text(&IVisualPlugin::get_Version, tools[i]), L"1.0");
        // The start value 99 shows whether the getter writes its out value. Settings and Rotate
        // Camera answer E_NOTIMPL and must still set the key to 0; Move Camera and Zoom Camera
        // answer S_OK with 0, meaning no default key.
        ULONG key = 99;
        EXPECT_EQ(tools[i]->get_Key(&key), expected[i].keyResult) << i;
        // The default key follows the keyboard's layout, as the host reads keys.
        EXPECT_EQ(key, i == 1 ? ULONG(VkKeyScanA('z') & 0xFF) : 0u) << i;
    }
    // Settings and Zoom Area share one icon handle, while Rotate Camera has another. The handles
    // are compared but not destroyed here, since the library destroys its icons itself when it is
    // unloaded.
    HICON settings = nullptr;
    HICON zoom = nullptr;
    HICON rotate = nullptr;
    ASSERT_EQ(tools[0]->GetIcon(&settings), S_OK);
    ASSERT_EQ(tools[1]->GetIcon(&zoom), S_OK);
    ASSERT_EQ(tools[2]->GetIcon(&rotate), S_OK);
    EXPECT_NE(settings, nullptr);
    EXPECT_EQ(settings, zoom);
    EXPECT_NE(rotate, nullptr);
    EXPECT_NE(rotate, settings);

    // Four of the five are released first, so the next check proves that a single remaining tool
    // is enough to keep the library loaded.
    for (int i = 0; i < 4; ++i)
        tools[i]->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "one tool lives";
    tools[4]->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST(ViewToolsLibrary, MakesToolsByTheirOwnTextsInAnyCaseAndNothingElse)
{
    const auto create = Lib().Find<CreateByNameProc>("CreateVisualPluginByName");
    ASSERT_TRUE(create);
    // The texts match without regard to case, but otherwise whole: the last entry is Zoom Area's
    // text with one digit missing and is refused, as are the display name "Settings" and the empty
    // text.
    struct Case {
        const char* text;
        const wchar_t* name; // null: refused
    } cases[] = {
        {"{d229caa0-26ac-414a-b75f-0f8f487dac94}", L"Zoom Area"},
        {kZoomText, L"Zoom Area"},
        {"{07AB5945-1FCD-44DA-A569-4E5BA2B66B69}", L"Rotate Camera"},
        {kMoveText, L"Move Camera"},
        {kZoomCameraText, L"Zoom Camera"},
        // The coclasses' CLSIDs are not the tools' texts.
        {"{D46351FB-3B63-4261-8260-6A50622063B3}", nullptr},
        {"{3F954937-3AEF-4006-BB8C-7A211AB4A4B8}", nullptr},
        {"Settings", nullptr},
        {"", nullptr},
        {"{D229CAA0-26AC-414a-B75F-0F8F487DAC9}", nullptr},
    };
    for (const Case& c : cases) {
        // The pointer starts as a value that is neither null nor valid, so a refusal that forgot
        // to clear the out value would show up in the check for null.
        IVisualPlugin* tool = reinterpret_cast<IVisualPlugin*>(0x1);
        const HRESULT hr = create(c.text, &tool);
        if (!c.name) {
            EXPECT_EQ(hr, E_FAIL) << c.text;
            EXPECT_EQ(tool, nullptr) << c.text;
            continue;
        }
        // This has to stop the test on failure: past this point the pointer is attached and later
        // released, which must not happen with the made-up start value.
        ASSERT_EQ(hr, S_OK) << c.text;
        ComPtr<IVisualPlugin> held;
        // Attach takes over the reference that the factory handed out without adding one, so the
        // tool dies at the end of this pass.
        held.Attach(tool);
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, tool), c.name) << c.text;
    }
    // A null text is refused just like an unknown one, and the out value is cleared here too.
    IVisualPlugin* tool = reinterpret_cast<IVisualPlugin*>(0x1);
    EXPECT_EQ(create(nullptr, &tool), E_FAIL);
    EXPECT_EQ(tool, nullptr);
}

TEST(ViewToolsLibrary, HasNoClassObjectsAndRegistersNothing)
{
    const auto get = Lib().Find<GetClassObjectProc>("DllGetClassObject");
    ASSERT_TRUE(get);
    // Even the ids of two real coclasses get no class factory: the tools come only from the two
    // creation exports, so COM activation by class id is not a way in.
    for (const CLSID* clsid : {&kZoomClass, &kRotateClass, &CLSID_NULL}) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(get(*clsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(out, nullptr);
    }
    // Without an out pointer the answer is E_POINTER, even though the class id would be refused
    // anyway; the pointer is thus checked ahead of the class.
    EXPECT_EQ(get(kZoomClass, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(Lib().Find<SimpleProc>("DllRegisterServer")(), S_OK);
    EXPECT_EQ(Lib().Find<SimpleProc>("DllUnregisterServer")(), S_OK);
}

// The property maps: categories, their names and the editors of the properties.
TEST(ViewToolsLibrary, PropertiesFallIntoTheirCategoriesAndEditors)
{
    // On this call count is the room in the array, so it has to be set to 5 beforehand; there is
    // no preceding query here to fill it.
    ULONG count = 5;
    IVisualPlugin* raw[5] = {};
    ASSERT_EQ(Lib().Find<CreateToolsProc>("CreateVisualPlugins")(raw, &count), 0);
    ComPtr<IVisualPlugin> tools[5];
    // Ownership moves into the smart pointers at once, so a later assertion that leaves the test
    // early still releases the tools.
    for (int i = 0; i < 5; ++i)
        tools[i].Attach(raw[i]);
    // The enumerators index the array and must keep the order in which the library hands out its
    // tools.
    enum { kSettings, kZoom, kRotate, kMove, kZoomCamera };

    // Category numbers have a meaning only within one tool: 301 is "Clip Planes" for Settings but
    // "User Point" for Rotate Camera. A property without an entry, such as 12345, falls into the
    // tool's default category 300.
    struct CategoryCase {
        int tool;
        DISPID property;
        PROPCAT category;
        const wchar_t* name;
    } categories[] = {
        {kSettings, 3, 301, L"Clip Planes"},
        {kSettings, 4, 301, L"Clip Planes"},
        {kSettings, 8, 302, L"Navigation"},
        {kSettings, 2, 300, L"Camera Settings"},
        {kSettings, 12345, 300, L"Camera Settings"},
        {kRotate, 201, 301, L"User Point"},
        {kRotate, 1, 300, L"Rotate Camera"},
        {kZoom, 5000, 300, L"Zoom Tool"},
        {kMove, 1, 300, L"Move Camera"},
        {kZoomCamera, 1, 300, L"Zoom Camera"},
    };
    for (const CategoryCase& c : categories) {
        const ComPtr<ICategorizeProperties> map = InterfaceOf<ICategorizeProperties>(tools[c.tool].Get());
        // A start value that appears in no row of the table, so that a map that returned S_OK
        // without writing would be noticed.
        PROPCAT category = -7;
        EXPECT_EQ(map->MapPropertyToCategory(c.property, &category), S_OK);
        EXPECT_EQ(category, c.category) << c.tool << " " << c.property;
        BSTR name = nullptr;
        EXPECT_EQ(map->GetCategoryName(category, 0, &name), S_OK);
        EXPECT_STREQ(name, c.name);
        SysFreeString(name);
    }
    // An unknown category is named as the default one.
    BSTR name = nullptr;
    EXPECT_EQ(InterfaceOf<ICategorizeProperties>(tools[kSettings].Get())->GetCategoryName(999, 0, &name), S_OK);
    EXPECT_STREQ(name, L"Camera Settings");
    SysFreeString(name);

    // Property names are matched without regard to case: "Key", "KEY" and "key" give the same
    // editor. The same name can differ between tools, since Rotate Camera has no editor for "Key".
    struct TypeCase {
        int tool;
        const wchar_t* property;
        const wchar_t* type; // null: none
    } types[] = {
        {kZoom, L"Key", L"VirtualKey"},
        {kMove, L"KEY", L"VirtualKey"},
        {kZoomCamera, L"key", L"VirtualKey"},
        {kRotate, L"cameraobject", L"DropDownEnums"},
        {kRotate, L"Key", nullptr},
        {kRotate, L"LookAt", nullptr},
        {kSettings, L"RotateAmount", L"Percent"},
        {kSettings, L"UpdateScale", L"Invoke"},
        {kSettings, L"Scale", nullptr},
        {kZoom, L"Nothing", nullptr},
    };
    for (const TypeCase& c : types) {
        const ComPtr<IDispatch> dispatch = InterfaceOf<IDispatch>(tools[c.tool].Get());
        // GetDataType through automation, as the property browser calls it.
        VARIANT argument;
        VariantInit(&argument);
        V_VT(&argument) = VT_BSTR;
        V_BSTR(&argument) = SysAllocString(c.property);
        // One positional argument and no named ones. The params only point at the argument, so the
        // string stays the test's own and is cleared at the end of the pass.
        DISPPARAMS params{&argument, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        // The method is called by its number, 5000, without looking up its name first. The table
        // reaches all five tools, so they must agree on that number.
        ASSERT_EQ(dispatch->Invoke(5000, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK)
            << c.property;
        if (c.type) {
            ASSERT_EQ(V_VT(&result), VT_BSTR) << c.property;
            EXPECT_STREQ(V_BSTR(&result), c.type);
        } else {
            // Automation hands a null text on as an empty one.
            EXPECT_TRUE(V_VT(&result) == VT_EMPTY || (V_VT(&result) == VT_BSTR && SysStringLen(V_BSTR(&result)) == 0))
                << c.tool << " " << c.property;
        }
        VariantClear(&result);
        VariantClear(&argument);
    }
    // The out value is always written: null for a property without an editor.
    BSTR type = SysAllocString(L"stale");
    // The getter overwrites the pointer without freeing what was there, so the original string is
    // kept in a second variable. It is put back before each further call, to start from something
    // other than null, and is freed once at the end.
    BSTR stale = type;
    BSTR property = SysAllocString(L"Nothing");
    EXPECT_EQ(InterfaceOf<IZoom>(tools[kZoom].Get())->GetDataType(property, &type), S_OK);
    EXPECT_EQ(type, nullptr);
    type = stale;
    EXPECT_EQ(InterfaceOf<IFrameOfRef>(tools[kSettings].Get())->GetDataType(property, &type), S_OK);
    EXPECT_EQ(type, nullptr);
    type = stale;
    EXPECT_EQ(InterfaceOf<IRotateCamera>(tools[kRotate].Get())->GetDataType(property, &type), S_OK);
    EXPECT_EQ(type, nullptr);
    SysFreeString(stale);
    SysFreeString(property);
}

TEST(ViewToolsLibrary, LookAtModesAreOfferedByNameAndShownForTheValue)
{
    const ComPtr<IVisualPlugin> rotate = Lib().ByName(kRotateText);
    const ComPtr<IRotateCamera> camera = InterfaceOf<IRotateCamera>(rotate.Get());
    const ComPtr<IPerPropertyBrowsing> browsing = InterfaceOf<IPerPropertyBrowsing>(rotate.Get());
    CALPOLESTR strings{};
    CADWORD cookies{};
    // Property 1 is LookAt. Its list has seven entries, and the cookies are positions in the list,
    // not modes: cookie 2, "Center Of Selection", turns into the value 4 further down.
    ASSERT_EQ(browsing->GetPredefinedStrings(1, &strings, &cookies), S_OK);
    ASSERT_EQ(strings.cElems, 7u);
    EXPECT_STREQ(strings.pElems[2], L"Center Of Selection");
    EXPECT_EQ(cookies.pElems[6], 6u);
    // The caller owns the strings as well as both arrays, so the entries have to be freed before
    // the array that points to them.
    for (ULONG i = 0; i < strings.cElems; ++i)
        CoTaskMemFree(strings.pElems[i]);
    CoTaskMemFree(strings.pElems);
    CoTaskMemFree(cookies.pElems);

    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(browsing->GetPredefinedValue(1, 2, &value), S_OK);
    EXPECT_EQ(V_VT(&value), VT_I2);
    EXPECT_EQ(V_I2(&value), 4);
    // Cookies run from 0 to 6, so 7 is the first one out of range; property 2 has no list at all
    // and is refused in the same way.
    EXPECT_EQ(browsing->GetPredefinedValue(1, 7, &value), E_INVALIDARG);
    EXPECT_EQ(browsing->GetPredefinedStrings(2, &strings, &cookies), E_INVALIDARG);

    // Set by name through the plug-in's own type library, shown by its text.
    VARIANT mode;
    VariantInit(&mode);
    // The value is passed as a 32-bit integer although the property is a SHORT, so the call also
    // depends on automation converting it.
    V_VT(&mode) = VT_I4;
    V_I4(&mode) = 4;
    ASSERT_EQ(PutPropertyByDispatch(InterfaceOf<IDispatch>(rotate.Get()).Get(), L"LookAt", mode), S_OK);
    SHORT lookAt = 0;
    EXPECT_EQ(camera->get_LookAt(&lookAt), S_OK);
    EXPECT_EQ(lookAt, 4);
    BSTR shown = nullptr;
    ASSERT_EQ(browsing->GetDisplayString(1, &shown), S_OK);
    EXPECT_STREQ(shown, L"Center Of Selection");
    SysFreeString(shown);
    // The setter takes any number, so a mode outside the list can be stored. It is the display
    // text that fails then, because no entry matches 42.
    EXPECT_EQ(camera->put_LookAt(42), S_OK);
    EXPECT_EQ(browsing->GetDisplayString(1, &shown), E_INVALIDARG);
    EXPECT_EQ(browsing->GetDisplayString(3, &shown), E_INVALIDARG) << "AllowRoll has no list";
    // Without a host the camera list is empty.
    ASSERT_EQ(browsing->GetPredefinedStrings(30, &strings, &cookies), S_OK);
    // An empty list is a success with no elements, not an error. Freeing the arrays is fine either
    // way, as CoTaskMemFree accepts null.
    EXPECT_EQ(strings.cElems, 0u);
    CoTaskMemFree(strings.pElems);
    CoTaskMemFree(cookies.pElems);
}

// ---- the tools at work ----

class CViewToolHost final : public CTestHostOf<IEditCharacter2> {
public:
    // What the host offers to the tools. A test may set these to null, and the matching getter
    // then fails with a null result, which is how a character without mesh or skeleton is played.
    ComPtr<IUserObject> ui;
    ComPtr<IMesh> mesh;
    ComPtr<ISkeleton> skeleton;
    // Goes up with Listen and down with StopListening, so a second registration shows as 2 and a
    // forgotten one as a value above 0 after Shutdown.
    int listening = 0;

    STDMETHODIMP GetUserInterface(IUserObject** out) noexcept override { return Hand(ui, out); }
    STDMETHODIMP GetSelMesh(IMesh** out) noexcept override { return Hand(mesh, out); }
    STDMETHODIMP GetSkeleton(ISkeleton** out) noexcept override { return Hand(skeleton, out); }
    STDMETHODIMP GetSelAnimation(IAnimation** out) noexcept override
    {
        *out = nullptr;
        // No animation is ever selected in this host; the out value is cleared before failing, as
        // the other getters do.
        return E_FAIL;
    }
    // Keeps a single listener and ignores the filters it is given. A second call would replace the
    // listener but still raise the count, so double registration does not go unseen.
    STDMETHODIMP Listen(eEventSourceType, IKinovaneEvents* listener, ULONG, ULONG, eListenerType, LPCWSTR, LPCWSTR,
                        ULONG* cookie) noexcept override
    {
        listener_ = ComPtr<IKinovaneEvents>(listener);
        ++listening;
        *cookie = 7;
        return S_OK;
    }
    STDMETHODIMP StopListening(ULONG cookie) noexcept override
    {
        // Only the fixed cookie 7 is accepted, and only while a listener is held, so a second stop
        // fails and the count cannot drop below zero.
        if (cookie != 7 || !listener_)
            return E_FAIL;
        listener_ = nullptr;
        --listening;
        return S_OK;
    }
    // Returns a borrowed pointer, without a reference for the caller; it is null before Listen and
    // after StopListening. Tests use it to send events as the host would.
    IKinovaneEvents* Listener() const { return listener_.Get(); }

    // The remaining methods are there because the interface demands them; they answer E_NOTIMPL
    // and leave their out values alone.
    STDMETHODIMP CreateHelpText(IVornHelpText**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DisplayHelpText(LPCWSTR, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CreateVisualPluginFromDll(BSTR, BSTR, IVisualPlugin**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMeshPoseByFrame(LONG, IAnimation*, IMesh*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMeshPoseByTime(ULONG, IAnimation*, IMesh*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved1() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved3() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP AddImportPlugin(void*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP AddExportPlugin(void*) noexcept override { return E_NOTIMPL; }

private:
    template <class I>
    static HRESULT Hand(const ComPtr<I>& held, I** out)
    {
        *out = held.CopyOut();
        // The out value has been written by now in either case: the held object, or null together
        // with E_FAIL.
        return held ? S_OK : E_FAIL;
    }
    ComPtr<IKinovaneEvents> listener_;
};

// The fixture joins the character tree of its base class to a host and a view. Tools made through
// its helpers are remembered and shut down in TearDown, so a test need not do it.
class ViewTools : public SkeletonTree {
protected:
    void SetUp() override
    {
        // The base class comes first, because the class definition, the tree's root, the mesh and
        // the skeleton used below are its work.
        SkeletonTree::SetUp();
        // The navigation preferences at the path the tools read.
        const ComPtr<IUserClass> navigation = DefineClassIn(rootRecord_, L"NavigationTest");
        // RotateAmount is the only property of this class and starts at 1. Another navigation
        // value, such as MoveAmount, is therefore missing, and one of the tests relies on that.
        AddPropertyIn(top_.Get(), navigation.Get(), L"RotateAmount", L"Float", 0, L"1");
        ComPtr<IUserObject> schema;
        // The schema folder is reused if the tree already has one and created otherwise, so the
        // path does not depend on what the base class built.
        if (FAILED(top_->GetObjectByPath(L"./Schema", schema.put())) || !schema) {
            ASSERT_EQ(top_->CreateChildByID(L"Schema", kClassFolder, nullptr, schema.put()), S_OK);
        }
        ComPtr<IUserObject> preferences;
        ASSERT_EQ(schema->CreateChildByID(L"Preferences", kClassFolder, nullptr, preferences.put()), S_OK);
        ASSERT_EQ(preferences->CreateChild(L"Navigation", navigation.Get(), nullptr, navigation_.put()), S_OK);
        host_ = ComPtr<CViewToolHost>(new CViewToolHost());
        // The new object already carries one reference and the smart pointer's constructor adds
        // another, so the extra one is dropped. Attach, used for the view below, avoids this by
        // taking over the first reference.
        host_->Release();
        host_->ui = top_;
        host_->mesh = mesh_;
        host_->skeleton = skeleton_;
        view_.Attach(new CCameraViewStandIn());
    }
    void TearDown() override
    {
        // The tools are shut down while host, view and tree still exist, since Shutdown has to
        // unregister from them. Only then are the references dropped, and the tree is torn down
        // last.
        for (const ComPtr<IVisualPlugin>& tool : started_)
            tool->Shutdown();
        started_.clear();
        host_ = nullptr;
        navigation_ = nullptr;
        SkeletonTree::TearDown();
    }

    // Makes a tool by its text and starts it on the fixture's host and view. A test that calls
    // this in a loop leaves the earlier tools running on the same view until TearDown.
    ComPtr<IVisualPlugin> Started(const char* text)
    {
        ComPtr<IVisualPlugin> tool = Lib().ByName(text);
        EXPECT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);
        started_.push_back(tool);
        return tool;
    }
    // Settings has no identifier text, so the whole set is created, the first tool is kept and the
    // other four are released at once.
    ComPtr<IVisualPlugin> StartedSettings()
    {
        ULONG count = 5;
        IVisualPlugin* raw[5] = {};
        EXPECT_EQ(Lib().Find<CreateToolsProc>("CreateVisualPlugins")(raw, &count), 0);
        ComPtr<IVisualPlugin> settings;
        settings.Attach(raw[0]);
        for (int i = 1; i < 5; ++i)
            raw[i]->Release();
        EXPECT_EQ(settings->Startup(host_.Get(), view_.Get()), S_OK);
        started_.push_back(settings);
        return settings;
    }
    // A whole drag in the order press, one move, release, with points in the pane's own pixels.
    // Tests that need several moves, or want to look at the state in between, call the three steps
    // themselves.
    static void Drag(IVisualPlugin* tool, SHORT pane, SHORT view, tagVertex2d from, tagVertex2d to)
    {
        EXPECT_EQ(tool->SetStartPoint(0, pane, view, from.x, from.y), S_OK);
        EXPECT_EQ(tool->SetCurPoint(0, pane, view, to.x, to.y), S_OK);
        EXPECT_EQ(tool->SetLastPoint(0, pane, view), S_OK);
    }
    // Writes the preference directly, past the setter of the Settings tool and its limits, so a
    // test can store a value that the setter would have cut.
    void SetRotateAmount(float amount)
    {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = VT_R4;
        V_R4(&value) = amount;
        ASSERT_EQ(navigation_->SetValueByName(L"RotateAmount", &value), S_OK);
    }
    static float Length(const tagVertex3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
    // Elements 12 to 14 of the matrix are the translation, which is the camera's place in the
    // world; view 6 is the perspective one.
    tagVertex3d Position(SHORT pane = 0)
    {
        return {view_->Camera(pane, 6).m[12], view_->Camera(pane, 6).m[13], view_->Camera(pane, 6).m[14]};
    }

    ComPtr<CViewToolHost> host_;
    ComPtr<CCameraViewStandIn> view_;
    ComPtr<IUserObject> navigation_;
    std::vector<ComPtr<IVisualPlugin>> started_;
};

// Where a rotation drag starts decides what turns: pitch tilts the viewing
// direction up or down (its y), yaw sideways (its x), roll the camera's x axis.
TEST_F(ViewTools, ThePressPointChoosesPitchYawOrRoll)
{
    // Pane 0 is 400 x 300: circle radius 142.5 about (200, 150).
    struct Case {
        // Offsets from the centre decide. (230, 170) is about 36 pixels away and inside, (390, 20)
        // about 230 away and outside, and (58, 150) lies 142 to the left, on a handle. The right
        // handle is tried with roll allowed and still only yaws, so handles win over the area
        // outside; with roll off, the outside acts like the inside.
        const char* where;
        tagVertex2d press;
        bool allowRoll;
        bool pitch, yaw, roll;
    } cases[] = {
        {"inside", {230, 170}, false, true, true, false},
        {"top handle", {200, 8}, false, true, false, false},
        {"bottom handle", {203, 290}, false, true, false, false},
        {"left handle", {58, 150}, false, false, true, false},
        {"right handle", {340, 154}, true, false, true, false},
        {"outside, rolling", {390, 20}, true, false, false, true},
        {"outside, no roll", {390, 20}, false, true, true, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an unturned camera 10 units from the origin, so that the off-axis
        // elements checked below begin at zero and show only this drag.
        view_->Camera(0, 6) = CMat4();
        view_->Camera(0, 6).m[14] = -10;
        const ComPtr<IVisualPlugin> tool = Started(kRotateText);
        ASSERT_EQ(InterfaceOf<IRotateCamera>(tool.Get())->put_AllowRoll(c.allowRoll ? VARIANT_TRUE : VARIANT_FALSE),
                  S_OK);
        // The drag goes equally far in x and y, so the motion itself favours no axis and only the
        // press point can hold one back.
        Drag(tool.Get(), 0, 6, c.press, {c.press.x + 12, c.press.y + 12});
        const tagMatrix& m = view_->Camera(0, 6);
        EXPECT_EQ(std::fabs(m.m[9]) > 1e-3f, c.pitch) << c.where;
        EXPECT_EQ(std::fabs(m.m[8]) > 1e-3f, c.yaw) << c.where;
        EXPECT_EQ(std::fabs(m.m[1]) > 1e-3f, c.roll) << c.where;
        // The camera orbits the origin at its distance.
        EXPECT_NEAR(Length(Position()), 10.0f, 1e-3) << c.where;
    }
}

TEST_F(ViewTools, AMirroredCameraTurnsTheOtherWayAndRotateAmountScalesTheTurn)
{
    const ComPtr<IVisualPlugin> tool = Started(kRotateText);
    // Drags 10 pixels to the right from the centre and reads the yaw from the x and z parts of the
    // viewing direction. Mirroring flips only the camera's x axis, so the reading works the same
    // way in both cases.
    auto yawAfterDrag = [&](bool mirrored) {
        CMat4 m;
        m.m[14] = -10;
        if (mirrored)
            m.m[0] = -1;
        view_->Camera(0, 6) = m;
        Drag(tool.Get(), 0, 6, {200, 150}, {210, 150});
        const tagMatrix& after = view_->Camera(0, 6);
        return std::atan2(after.m[8], after.m[10]);
    };
    const float plain = yawAfterDrag(false);
    // With RotateAmount 1 a pixel is worth half a degree: 10 pixels give 5 degrees.
    EXPECT_NEAR(std::fabs(plain), 5 * kDegreesToRadians, 1e-4);
    EXPECT_NEAR(yawAfterDrag(true), -plain, 1e-4);

    // The tool is already started when the preference changes, and the next drag turns twice as
    // far, so the value has to be read anew rather than kept from Startup.
    SetRotateAmount(2);
    EXPECT_NEAR(yawAfterDrag(false), 2 * plain, 1e-4);
}

// RotateAmount stays within 0.00001 to 100: put through the settings, and
// read by the turns from a preference written past them elsewhere.
TEST_F(ViewTools, RotateAmountStaysWithinItsLimits)
{
    const ComPtr<IVisualPlugin> settings = StartedSettings();
    const ComPtr<IVisualPlugin> rotate = Started(kRotateText);
    // The drag is only a hundredth of a pixel because the amount can be large: at 100 it turns
    // 0.01 · 0.5 · 100 = 0.5 degrees, whereas a 10 pixel drag would turn 500 degrees and wrap
    // around.
    const auto turnOf = [&](float preference) {
        SetRotateAmount(preference);
        CMat4 m;
        m.m[14] = -10;
        view_->Camera(0, 6) = m;
        Drag(rotate.Get(), 0, 6, {200, 150}, {200.01f, 150});
        const tagMatrix& after = view_->Camera(0, 6);
        return std::fabs(std::atan2(after.m[8], after.m[10]));
    };
    const struct {
        float put, stored;
    } cases[] = {{2, 2}, {100, 100}, {1000, 100}, {0.00001f, 0.00001f}, {0, 0.00001f}, {-3, 0.00001f}};
    for (const auto& c : cases) {
        // A value out of range is not refused: the setter returns S_OK and stores the nearest
        // limit, so 1000 becomes 100 and -3 becomes 0.00001.
        ASSERT_EQ(InterfaceOf<IFrameOfRef>(settings.Get())->put_RotateAmount(c.put), S_OK);
        float stored = 0;
        EXPECT_EQ(InterfaceOf<IFrameOfRef>(settings.Get())->get_RotateAmount(&stored), S_OK);
        EXPECT_FLOAT_EQ(stored, c.stored) << c.put;
        // The raw value goes straight into the preference here, so the limit must also hold where
        // the turn reads it. Both calls reset preference and camera first, so the order in which
        // they are evaluated does not matter.
        EXPECT_NEAR(turnOf(c.put), turnOf(c.stored), 1e-6) << c.put << " turns as " << c.stored;
    }
}

TEST_F(ViewTools, RollFollowsTheAngleAboutThePanesOwnCentre)
{
    // Pane 1 lies 400 pixels to the right in the view; its points are its own.
    const ComPtr<IVisualPlugin> tool = Started(kRotateText);
    ASSERT_EQ(InterfaceOf<IRotateCamera>(tool.Get())->put_AllowRoll(VARIANT_TRUE), S_OK);
    // From straight right of the centre to straight below it, outside the circle: a quarter turn.
    EXPECT_EQ(tool->SetStartPoint(0, 1, 6, 390, 150), S_OK);
    // This step moves straight towards the centre, from 190 to 175 pixels away. The angle stays
    // the same, so it must add no roll to the quarter turn made by the next step.
    EXPECT_EQ(tool->SetCurPoint(0, 1, 6, 375, 150), S_OK);
    EXPECT_EQ(tool->SetCurPoint(0, 1, 6, 200, 299), S_OK);
    const tagMatrix& m = view_->Camera(1, 6);
    // The roll is read from the direction of the camera's x axis. Had the centre been taken in the
    // view's pixels, 400 further right, the same points would give a different angle.
    EXPECT_NEAR(std::fabs(std::atan2(m.m[1], m.m[0])), 90 * kDegreesToRadians, 1e-3);
    EXPECT_NEAR(m.m[10], 1.0f, 1e-5) << "roll keeps the viewing direction";
}

// Each look-at mode names the point the camera orbits at its distance.
TEST_F(ViewTools, TheCameraOrbitsTheLookAtPointOfItsMode)
{
    // A mesh off to the side, its first vertex selected or not, and no
    // selected bone; the press at (230, 150) lies over (3, 0, 0) in the
    // stand-in's projection, which the hit test falls back to.
    struct Case {
        // The two vertices (6, 0, 0) and (8, 2, 0) have their mean at (7, 1, 0), while the
        // selection holds only the first. With nothing selected the pivot falls back to the
        // origin. For the hit test, 30 pixels right of the centre are 3 units. The floating camera
        // has itself as pivot, so it turns on the spot.
        const char* what;
        SHORT mode;
        bool selectVertex;
        tagVertex3d pivot;
    } cases[] = {
        {"origin", 0, true, {0, 0, 0}},
        {"centre of selection, nothing selected", 4, false, {0, 0, 0}},
        {"centre of selection", 4, true, {6, 0, 0}},
        {"centre of mass", 1, false, {7, 1, 0}},
        {"user point", 2, false, {2, 0, 0}},
        {"hit test, missing the mesh", 3, false, {3, 0, 0}},
        {"floating camera", 5, false, {0, 0, -10}},
    };
    for (const Case& c : cases) {
        tagVornVertex a = Vertex(6, 0, 0);
        tagVornVertex b = Vertex(8, 2, 0);
        a.flags = c.selectVertex ? 1 : 0;
        Fill(mesh_.Get(), {a, b}, {});
        view_->Camera(0, 6) = CMat4();
        view_->Camera(0, 6).m[14] = -10;
        const ComPtr<IVisualPlugin> tool = Started(kRotateText);
        const ComPtr<IRotateCamera> camera = InterfaceOf<IRotateCamera>(tool.Get());
        // The user point is set in every case, not just in its own mode, so a tool that used it
        // regardless of the mode would orbit the wrong point.
        ASSERT_EQ(camera->put_X(2), S_OK);
        ASSERT_EQ(camera->put_LookAt(c.mode), S_OK);
        const tagVertex3d before = Position();
        // The distance to the expected pivot is measured before the drag and must be the same
        // after it; an orbit about another point would in general change it.
        const float distance = Length({before.x - c.pivot.x, before.y - c.pivot.y, before.z - c.pivot.z});
        Drag(tool.Get(), 0, 6, {230, 150}, {290, 180});
        const tagVertex3d after = Position();
        EXPECT_NEAR(Length({after.x - c.pivot.x, after.y - c.pivot.y, after.z - c.pivot.z}), distance, 1e-3) << c.what;
        // A camera that never moved would keep its distance as well, so the viewing direction must
        // also have gained an x part.
        EXPECT_GT(std::fabs(view_->Camera(0, 6).m[8]), 1e-3) << c.what << ": the camera did not turn";
    }
}

// The cursor tells what a press would do: the part of the circle under it,
// or the hand over the user point's marker.
TEST_F(ViewTools, TheCursorShowsWhatAPressWouldTurn)
{
    const ComPtr<IVisualPlugin> tool = Started(kRotateText);
    const ComPtr<IRotateCamera> camera = InterfaceOf<IRotateCamera>(tool.Get());
    ASSERT_EQ(camera->put_AllowRoll(VARIANT_TRUE), S_OK);
    // Roll is allowed for all rows. The first four points fall inside the circle, on the top
    // handle, on the left handle and outside. The last two are in user point mode: one pixel from
    // the marker gives the hand, 40 pixels away the cursor of the circle's inside returns.
    struct Case {
        tagVertex2d at;
        SHORT mode;
        LPCWSTR cursor; // a resource of the library, or a system cursor
        bool system;
    } cases[] = {
        {{200, 150}, 0, MAKEINTRESOURCEW(207), false},
        {{200, 9}, 0, MAKEINTRESOURCEW(206), false},
        {{57, 150}, 0, MAKEINTRESOURCEW(205), false},
        {{390, 20}, 0, MAKEINTRESOURCEW(208), false},
        {{221, 150}, 2, IDC_HAND, true},
        {{260, 150}, 2, MAKEINTRESOURCEW(207), false},
    };
    ASSERT_EQ(camera->put_X(2), S_OK); // the marker shows at (220, 150) in the front pane
    for (const Case& c : cases) {
        ASSERT_EQ(camera->put_LookAt(c.mode), S_OK);
        // Clears the cursor left by the previous row, so the check passes only if this call has
        // set one.
        SetCursor(nullptr);
        LONG handled = 0;
        EXPECT_EQ(tool->OnSetCursor(0, 4, c.at.x, c.at.y, &handled), S_OK);
        EXPECT_EQ(handled, 1);
        // LoadCursorW returns the same shared handle when a cursor is loaded again from the same
        // module, which is why comparing handles is enough. System cursors are loaded with a null
        // module.
        const HCURSOR expected = LoadCursorW(c.system ? nullptr : Lib().module, c.cursor);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(GetCursor(), expected) << c.at.x << ", " << c.at.y;
    }
}

TEST_F(ViewTools, ZoomCameraCountsOnlyTheHorizontalMotion)
{
    const ComPtr<IVisualPlugin> tool = Started(kZoomCameraText);
    // Both values differ from 1, so a factor left out of the formula, or applied the wrong way
    // round, changes the result.
    view_->moveAmount = 0.5f;
    view_->frameScales[0] = 2;
    // Straight up or down: nothing changes, in either kind of pane.
    for (SHORT viewDir : {SHORT(6), SHORT(4)}) {
        Drag(tool.Get(), 0, viewDir, {100, 100}, {100, 40});
        EXPECT_EQ(view_->matrixSets, 0);
        // Looks for the entry rather than its value: a vertical drag must not even write an
        // unchanged scale.
        EXPECT_EQ(view_->viewportScales.count({0, viewDir}), 0u);
    }
    // To the right in perspective: along the viewing direction by dx · move · scale.
    Drag(tool.Get(), 0, 6, {100, 100}, {110, 60});
    // 10 · 0.5 · 2 = 10 units forward bring the camera from -10 to 0; the 40 pixels upwards in the
    // same drag add nothing.
    EXPECT_NEAR(view_->Camera(0, 6).m[14], -10 + 10 * 0.5f * 2, 1e-5);
    // In an orthographic pane the zoom scale grows by dx · zoom / scale.
    Drag(tool.Get(), 0, 4, {100, 100}, {120, 100});
    // Here the frame scale divides instead of multiplying: 20 · 0.1 / 2 adds 1 to the starting
    // scale of 1 and gives 2.
    EXPECT_NEAR((view_->viewportScales[{0, 4}]), 1 + 20 * 0.1f / 2, 1e-5);
}

TEST_F(ViewTools, MoveCameraKeepsTheWorldPointUnderTheCursor)
{
    const ComPtr<IVisualPlugin> tool = Started(kMoveText);
    tagVertex2d press{100, 100};
    tagVertex3d grabbed{};
    // The world point is looked up before the drag, because moving the camera changes what the
    // same pixel maps to.
    ASSERT_EQ(view_->ScreenToWorld(0, &press, 1, &grabbed), S_OK);
    EXPECT_EQ(tool->SetStartPoint(0, 0, 4, 100, 100), S_OK);
    // Two moves in a row, the second with another direction in y: the point must be under the
    // cursor at the end, whatever the path, so errors must not add up from step to step.
    EXPECT_EQ(tool->SetCurPoint(0, 0, 4, 130, 90), S_OK);
    EXPECT_EQ(tool->SetCurPoint(0, 0, 4, 175, 140), S_OK);
    tagVertex2d cursor{175, 140};
    tagVertex3d under{};
    ASSERT_EQ(view_->ScreenToWorld(0, &cursor, 1, &under), S_OK);
    EXPECT_NEAR(under.x, grabbed.x, 1e-4);
    EXPECT_NEAR(under.y, grabbed.y, 1e-4);

    // In perspective the camera slides along its own axes by scale · MoveAmount.
    view_->moveAmount = 0.5f;
    // With the frame scale at 1, the 4 and -2 pixels times 0.5 give 2 and -1. The earlier drag was
    // in view 4 and left the perspective camera where it was.
    Drag(tool.Get(), 0, 6, {0, 0}, {4, -2});
    EXPECT_NEAR(view_->Camera(0, 6).m[12], 2, 1e-5);
    EXPECT_NEAR(view_->Camera(0, 6).m[13], -1, 1e-5);
}

TEST_F(ViewTools, TheCircleAndHandlesAreDrawnInPerspectivePanesOnly)
{
    const ComPtr<IVisualPlugin> tool = Started(kRotateText);
    const ComPtr<IVisualPlugin2> drawing = InterfaceOf<IVisualPlugin2>(tool.Get());
    // Pane 1 is offset in the view; the overlay uses its own pixels.
    ASSERT_EQ(drawing->Render2d(1, 6), S_OK);
    // 32 segments need 33 points, the last one closing the circle. The first lies to the right of
    // the centre, and point 8, a quarter of the way round, lies straight below it.
    ASSERT_EQ(view_->strip.size(), 33u);
    EXPECT_NEAR(view_->strip.front().x, 200 + 142, 1e-3);
    EXPECT_NEAR(view_->strip.front().y, 150, 1e-3);
    EXPECT_NEAR(view_->strip[8].y, 150 + 142, 1e-2);
    // The look-at marker and the four handles.
    ASSERT_EQ(view_->ellipses.size(), 5u);
    EXPECT_EQ(view_->ellipses[0].w, 7);
    // The top handle is 11 pixels wide, so its left edge is 5 pixels before the centre at 200, and
    // its top edge 5 pixels above the circle's highest point, at 3.
    EXPECT_EQ(view_->ellipses[1].x, 195);
    EXPECT_EQ(view_->ellipses[1].y, 150 - 142 - 5);
    EXPECT_EQ(view_->ellipses[1].w, 11);

    view_->strip.clear();
    view_->ellipses.clear();
    ASSERT_EQ(drawing->Render2d(0, 4), S_OK);
    EXPECT_TRUE(view_->strip.empty());
    EXPECT_EQ(view_->ellipses.size(), 1u) << "the marker alone";
}

TEST_F(ViewTools, TheUserPointMarkerIsDraggedInOrthographicPanes)
{
    const ComPtr<IVisualPlugin> tool = Started(kRotateText);
    const ComPtr<IRotateCamera> camera = InterfaceOf<IRotateCamera>(tool.Get());
    ASSERT_EQ(camera->put_LookAt(2), S_OK);
    ASSERT_EQ(camera->put_X(3), S_OK);
    // The user point (3, 0, 0) shows at (230, 150) in the front pane.
    Drag(tool.Get(), 0, 4, {231, 151}, {251, 131});
    float x = 0;
    float y = 0;
    EXPECT_EQ(camera->get_X(&x), S_OK);
    EXPECT_EQ(camera->get_Y(&y), S_OK);
    // The press one pixel off the marker still takes hold of it. The drag of 20 pixels right and
    // 20 up brings X from 3 to -17 and Y from 0 to 20.
    EXPECT_NEAR(x, 3 - 20, 1e-4);
    EXPECT_NEAR(y, 20, 1e-4);
    EXPECT_EQ(view_->matrixSets, 0) << "the camera stays";
    // A press away from the marker moves nothing in an orthographic pane.
    Drag(tool.Get(), 0, 4, {10, 10}, {50, 50});
    // X still has the -17 of the first drag, so neither the marker nor its stored point jumped to
    // the new press.
    EXPECT_EQ(camera->get_X(&x), S_OK);
    EXPECT_NEAR(x, -17, 1e-4);
}

TEST_F(ViewTools, TheCameraBoneDrivesThePerspectiveCameraOncePerChange)
{
    ComPtr<IBone> bone = Bone(L"Cam", 12);
    CMat4 transform;
    transform.Translation(1, 2, 3);
    // The view hands out the bone's transform under the number the bone was created with, 12, so
    // the two have to agree.
    view_->boneTransforms[12] = transform;
    const ComPtr<IVisualPlugin> tool = Started(kRotateText);
    const ComPtr<IRotateCamera> camera = InterfaceOf<IRotateCamera>(tool.Get());
    BSTR name = SysAllocString(L"Cam");
    // The bone is named before the mode is switched: the switch to mode 6 applies the bone's
    // transform straight away, as the count of sets after it shows.
    ASSERT_EQ(camera->put_CameraObject(name), S_OK);
    SysFreeString(name);
    ASSERT_EQ(camera->put_LookAt(6), S_OK);
    EXPECT_EQ(view_->matrixSets, 4) << "each pane's perspective camera";
    EXPECT_FLOAT_EQ(view_->Camera(2, 6).m[13], 2);

    // Drawing again with the bone still: no new set, so no endless redraw.
    view_->RenderPanes();
    view_->RenderPanes();
    EXPECT_EQ(view_->matrixSets, 4);
    // Only the bone's x changes. The next drawing must notice it and set the four perspective
    // cameras once more, from 4 to 8, and the drawing after that must find nothing new.
    view_->boneTransforms[12].m[12] = 5;
    view_->RenderPanes();
    EXPECT_EQ(view_->matrixSets, 8);
    view_->RenderPanes();
    EXPECT_EQ(view_->matrixSets, 8);

    // A drag does nothing and nothing is drawn.
    Drag(tool.Get(), 0, 6, {100, 100}, {150, 120});
    EXPECT_EQ(view_->matrixSets, 8);
    ASSERT_EQ(InterfaceOf<IVisualPlugin2>(tool.Get())->Render2d(0, 6), S_OK);
    EXPECT_TRUE(view_->ellipses.empty());

    // Another character: the bone was the old one's.
    RootNotification note{sizeof(RootNotification), rnRootActivated, nullptr};
    // The tool learns of the new character through this sink. It must give up the bone and return
    // to mode 0, or it would go on steering the camera by a bone of the previous tree.
    ASSERT_EQ(InterfaceOf<IRootNotifySink>(tool.Get())->OnRootNotify(&note), S_OK);
    SHORT mode = -1;
    EXPECT_EQ(camera->get_LookAt(&mode), S_OK);
    EXPECT_EQ(mode, 0);
}

// ---- Zoom Area ----

TEST_F(ViewTools, ZoomAreaFramesTheNormalisedRectangleAtTheCharactersDepth)
{
    ComPtr<IBone> hips = Bone(L"Hips", 3);
    // The plane goes through the middle of the mesh if there is one: (0, 0, 0) and (4, 4, 2) give
    // (2, 2, 1), with or without bones. Without a mesh the bones decide, here a single one at the
    // origin, and without either the origin itself is used.
    struct Case {
        const char* what;
        bool mesh, skeleton;
        tagVertex3d plane;
    } cases[] = {
        {"mesh and bones", true, true, {2, 2, 1}},
        {"mesh only", true, false, {2, 2, 1}},
        {"bones only", false, true, {0, 0, 0}},
        {"neither", false, false, {0, 0, 0}},
    };
    Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(4, 4, 2)}, {});
    for (const Case& c : cases) {
        host_->mesh = c.mesh ? mesh_ : nullptr;
        host_->skeleton = c.skeleton ? skeleton_ : nullptr;
        const ComPtr<IVisualPlugin> tool = Started(kZoomText);
        // The second pass drags from the lower right corner to the upper left. The view must get
        // the same rectangle, with left below right and top below bottom.
        for (bool reversed : {false, true}) {
            view_->framed = {};
            const tagVertex2d a{30, 40};
            const tagVertex2d b{130, 90};
            EXPECT_EQ(tool->SetStartPoint(0, 2, 4, reversed ? b.x : a.x, reversed ? b.y : a.y), S_OK);
            // The view is in point mode 2 only between press and release; it must be back at 0
            // afterwards, also when nothing gets framed.
            EXPECT_EQ(view_->pointMode, 2);
            EXPECT_EQ(tool->SetCurPoint(0, 2, 4, reversed ? a.x : b.x, reversed ? a.y : b.y), S_OK);
            EXPECT_EQ(tool->SetLastPoint(0, 2, 4), S_OK);
            EXPECT_EQ(view_->pointMode, 0);
            EXPECT_EQ(view_->framed.left, 30) << c.what;
            EXPECT_EQ(view_->framed.top, 40);
            EXPECT_EQ(view_->framed.right, 130);
            EXPECT_EQ(view_->framed.bottom, 90);
            EXPECT_NEAR(view_->framePlane.x, c.plane.x, 1e-4) << c.what;
            EXPECT_NEAR(view_->framePlane.y, c.plane.y, 1e-4) << c.what;
            EXPECT_NEAR(view_->framePlane.z, c.plane.z, 1e-4) << c.what;
        }
    }
    // A click, or a drag along one line, frames nothing and ends the rectangle.
    const ComPtr<IVisualPlugin> tool = Started(kZoomText);
    const int framed = view_->frameRects;
    // A plain click, a drag 100 pixels wide but only 1 high, and one with no width at all: a
    // single pixel in one direction still counts as a line. The count of framings must not move.
    for (tagVertex2d to : {tagVertex2d{50, 50}, tagVertex2d{150, 51}, tagVertex2d{50, 120}}) {
        Drag(tool.Get(), 2, 4, {50, 50}, to);
        EXPECT_EQ(view_->frameRects, framed) << to.x << ", " << to.y;
        EXPECT_EQ(view_->pointMode, 0);
    }
}

// ---- Settings ----

TEST_F(ViewTools, ScaleAndClipPlanesAreLimitedAndReachEveryPane)
{
    const ComPtr<IFrameOfRef> settings = InterfaceOf<IFrameOfRef>(StartedSettings().Get());
    // The scale is held between 0.00001 and 25, and a value outside is stored as the nearer limit
    // instead of being refused.
    struct Case {
        float put, stored;
    } cases[] = {{30, 25}, {0, 0.00001f}, {-1, 0.00001f}, {3, 3}, {25, 25}};
    for (const Case& c : cases) {
        ASSERT_EQ(settings->put_Scale(c.put), S_OK);
        float scale = 0;
        EXPECT_EQ(settings->get_Scale(&scale), S_OK);
        EXPECT_FLOAT_EQ(scale, c.stored) << c.put;
        for (SHORT pane = 0; pane < 4; ++pane)
            EXPECT_FLOAT_EQ(view_->frameScales[pane], c.stored) << c.put << " pane " << pane;
    }
    // The near plane may lie beyond the far one; both go to the panes as they are.
    ASSERT_EQ(settings->put_NearClip(3000), S_OK);
    ASSERT_EQ(settings->put_FarClip(-5), S_OK);
    for (SHORT pane = 0; pane < 4; ++pane) {
        EXPECT_FLOAT_EQ(view_->clipPlanes[pane].first, 3000);
        EXPECT_FLOAT_EQ(view_->clipPlanes[pane].second, 0.00001f);
    }
    // The navigation values are the preferences'.
    ASSERT_EQ(settings->put_RotateAmount(2.5f), S_OK);
    float amount = 0;
    ASSERT_EQ(navigation_->GetValueFloatByName(L"RotateAmount", &amount), S_OK);
    EXPECT_FLOAT_EQ(amount, 2.5f);
    // A value the preferences lack fails; without a host there are no preferences.
    EXPECT_TRUE(FAILED(settings->get_MoveAmount(&amount)));
    ULONG count = 5;
    IVisualPlugin* raw[5] = {};
    ASSERT_EQ(Lib().Find<CreateToolsProc>("CreateVisualPlugins")(raw, &count), 0);
    // The interface holds its own reference to the first tool, so that tool outlives the loop that
    // releases the raw pointers. It was never started and so has no host to ask.
    ComPtr<IFrameOfRef> unstarted = InterfaceOf<IFrameOfRef>(raw[0]);
    for (IVisualPlugin* tool : raw)
        tool->Release();
    EXPECT_EQ(unstarted->get_RotateAmount(&amount), E_FAIL);
    EXPECT_EQ(unstarted->put_RotateAmount(3), E_FAIL);
}

TEST_F(ViewTools, TheSizeOfTheCharacterSetsScaleAndClipPlanes)
{
    const ComPtr<IFrameOfRef> settings = InterfaceOf<IFrameOfRef>(StartedSettings().Get());
    // The scale is the radius divided by 50: 3 gives 0.06 and 300 gives 6. The far plane is 20
    // times the radius for the largest mesh, 6000, but does not fall with the smaller ones to 60
    // or 2000. Three bones at 0, 10 and 20 have a radius of 10 and give 0.2; with neither vertices
    // nor bones fixed values apply.
    struct Case {
        float radius; // of the mesh; 0: an empty mesh
        int bones;    // in a row along x, 10 apart
        float scale, nearClip, farClip;
    } cases[] = {
        {3, 0, 0.06f, 0.01f, 500}, {100, 0, 2, 0.1f, 2048},  {300, 0, 6, 0.1f, 6000},
        {0, 0, 1, 1, 2048},        {0, 3, 0.2f, 0.1f, 2048},
    };
    // The row with bones comes last because its bones stay in the skeleton, and the empty case
    // before it depends on finding none.
    for (const Case& c : cases) {
        if (c.radius > 0)
            Fill(mesh_.Get(), {Vertex(-c.radius, 0, 0), Vertex(c.radius, 0, 0)}, {});
        else
            Fill(mesh_.Get(), {}, {});
        ComPtr<IBone> parent;
        for (int i = 0; i < c.bones; ++i) {
            CMat4 local;
            // The offset is relative to the parent, so the first bone stays at 0 and the chain
            // reaches 10 and 20 along x.
            local.Translation(i ? 10.0f : 0.0f, 0, 0);
            parent = Bone((L"B" + std::to_wstring(i)).c_str(), BYTE(20 + i), parent.Get(), &local);
        }
        // Writing this property works as a command: it measures the character and replaces scale
        // and clip planes, both in the tool and in the panes.
        ASSERT_EQ(settings->put_UpdateScale(VARIANT_TRUE), S_OK);
        float scale = 0, nearClip = 0, farClip = 0;
        EXPECT_EQ(settings->get_Scale(&scale), S_OK);
        EXPECT_EQ(settings->get_NearClip(&nearClip), S_OK);
        EXPECT_EQ(settings->get_FarClip(&farClip), S_OK);
        EXPECT_NEAR(scale, c.scale, 1e-4) << c.radius << " " << c.bones;
        EXPECT_NEAR(nearClip, c.nearClip, 1e-6) << c.radius;
        EXPECT_NEAR(farClip, c.farClip, 1e-2) << c.radius;
        EXPECT_NEAR(view_->frameScales[3], c.scale, 1e-4);
        EXPECT_NEAR(view_->clipPlanes[3].second, c.farClip, 1e-2);
    }
}

TEST_F(ViewTools, SettingsListenWhileStartedAndLeaveNothingBehind)
{
    // Set before the start, because the tool takes its near plane from the view during Startup;
    // the 0.5 is read back from the tool below.
    view_->clipPlanes[0] = {0.5f, 900};
    ULONG count = 5;
    IVisualPlugin* raw[5] = {};
    ASSERT_EQ(Lib().Find<CreateToolsProc>("CreateVisualPlugins")(raw, &count), 0);
    ComPtr<IVisualPlugin> settings;
    settings.Attach(raw[0]);
    for (int i = 1; i < 5; ++i)
        raw[i]->Release();
    const ULONG hostReferences = RefCount(host_.Get());
    ASSERT_EQ(settings->Startup(host_.Get(), view_.Get()), S_OK);
    // A repeated Startup must not register a second time with host or view, or a single Shutdown
    // would leave one registration behind.
    ASSERT_EQ(settings->Startup(host_.Get(), view_.Get()), S_OK);
    EXPECT_EQ(host_->listening, 1);
    EXPECT_EQ(view_->sinks.size(), 1u);
    float nearClip = 0;
    EXPECT_EQ(InterfaceOf<IFrameOfRef>(settings.Get())->get_NearClip(&nearClip), S_OK);
    EXPECT_FLOAT_EQ(nearClip, 0.5f);

    // A refresh of the character's root fits the cameras to it.
    Fill(mesh_.Get(), {Vertex(-100, 0, 0), Vertex(100, 0, 0)}, {});
    // The event is zeroed and carries its own size; type and object are then the only other fields
    // filled in.
    tagVornEvent event{};
    event.size = sizeof event;
    event.type = eventRefresh;
    event.obj = top_.Get();
    ASSERT_NE(host_->Listener(), nullptr);
    EXPECT_EQ(host_->Listener()->onEvent(&event), S_OK);
    EXPECT_FLOAT_EQ(view_->frameScales[0], 2.0f);
    // Not for an object that is no root, nor with AutoUpdate off.
    view_->frameScales.clear();
    // The first event names an object that is no root and comes while AutoUpdate is still on; the
    // second names the root again with AutoUpdate off. So each condition is tested by itself.
    event.obj = skeletonObject_.Get();
    EXPECT_EQ(host_->Listener()->onEvent(&event), S_OK);
    ASSERT_EQ(InterfaceOf<IFrameOfRef>(settings.Get())->put_AutoUpdate(VARIANT_FALSE), S_OK);
    event.obj = top_.Get();
    EXPECT_EQ(host_->Listener()->onEvent(&event), S_OK);
    EXPECT_TRUE(view_->frameScales.empty());

    ASSERT_EQ(settings->Shutdown(), S_OK);
    EXPECT_EQ(host_->listening, 0);
    EXPECT_TRUE(view_->sinks.empty());
    EXPECT_EQ(RefCount(host_.Get()), hostReferences) << "no host kept after Shutdown";
}

TEST_F(ViewTools, RotateCameraLetsGoOfHostAndViewAtShutdown)
{
    // Made directly instead of through the fixture's helper, which would keep the tool and shut it
    // down once more in TearDown.
    const ComPtr<IVisualPlugin> tool = Lib().ByName(kRotateText);
    const ULONG hostReferences = RefCount(host_.Get());
    const ULONG viewReferences = RefCount(static_cast<ICharacterView*>(view_.Get()));
    ASSERT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);
    ASSERT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);
    EXPECT_EQ(view_->sinks.size(), 1u);
    ASSERT_EQ(tool->Shutdown(), S_OK);
    EXPECT_TRUE(view_->sinks.empty());
    // The counts must be back where they were although Startup ran twice, so the second call must
    // not leave a second reference to host or view.
    EXPECT_EQ(RefCount(host_.Get()), hostReferences);
    EXPECT_EQ(RefCount(static_cast<ICharacterView*>(view_.Get())), viewReferences);
}

} // namespace
