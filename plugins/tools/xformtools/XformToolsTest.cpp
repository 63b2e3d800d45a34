// The transform tools as the host gets them: from XformTools.dll in
// "Plugins", through their exports and interfaces, on a started character
// with undo, a cube as the selected mesh and a stand-in view.
#include "CategorizeProperties.h"
#include "CommandHost.h"
#include "CreateFromDll.h"
#include "KeyFrameListInterface.h"
#include "MeshAnimation.h"
#include "ModelTree.h"
#include "TestBstr.h"
#include "TestTree.h"
#include "VisualPlugin.h"
#include "XformTools_h.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

using CreateToolsProc = LONG(STDAPICALLTYPE*)(IVisualPlugin**, ULONG*);
using CreateByNameProc = HRESULT(STDAPICALLTYPE*)(const char*, IVisualPlugin**);
using SimpleProc = HRESULT(STDAPICALLTYPE*)();

// Identifier texts for CreateVisualPluginByName, which Start passes on. The hex digits mix upper
// and lower case as they stand, and MakesToolsByTheirTextsInAnyCase shows that either case is
// accepted. Keep each text a single named array: LocksSnapAndUniformScaleShapeTheKey compares
// these constants by address, not by content.
constexpr char kMoveMeshText[] = "{DDB40E4D-0DA3-4a68-BEC9-B883B26CE322}";
constexpr char kRotateMeshText[] = "{3ED6B3AB-E23D-4ccd-A81A-E5A0D69BE87F}";
constexpr char kScaleMeshText[] = "{3CEAC143-EE15-427f-BDD0-872F6B7FB8FF}";
constexpr char kRotateNormalsText[] = "{C7EA1F88-2B4A-446b-8FD8-5D555C4F1385}";
constexpr char kScaleNormalsText[] = "{94403A27-E88E-451c-BDFA-4F0506D38E3E}";
constexpr char kMoveKeyText[] = "{8FEB543E-1161-4657-9173-A2858B966380}";
constexpr char kMoveAllKeyText[] = "{7D6E67D0-C752-43ba-81AD-AE12D3751B50}";
constexpr char kScaleKeyText[] = "{D64649BC-1215-4666-9360-8FC5D6A48826}";
constexpr char kRotateKeyText[] = "{895B8E6A-8245-4103-97A5-81209448CB40}";
constexpr char kRotateObjectText[] = "{03790C05-F5F0-4102-ADD4-691BA82984B3}";
constexpr char kRotateObjectLocalText[] = "{C8EA3F08-CB35-4102-86AE-1F5EC195DB41}";
constexpr char kMoveObjectText[] = "{367655DE-171A-4a01-979B-DF9F2BC6244E}";
constexpr char kScaleObjectText[] = "{D21172C5-1E04-493b-A65A-4DF93EFF3B17}";
constexpr char kMoveText[] = "{3FA4B3DD-6262-4596-9CB2-26BCC1BD43E1}";
constexpr char kRotateText[] = "{5599F724-F4D9-48a8-ABBB-647656844343}";
// View numbers for the view argument of the press, move and release calls. They are also the keys
// of CXformView::matrices, so a matrix stored under kTop takes effect when a drag names kTop.
constexpr SHORT kTop = 0;
constexpr SHORT kFront = 4;
constexpr SHORT kPerspective = 6;

// Loads the library when the object is constructed and does not free it again. The path is built
// from ProgramFolder, so the test depends on the folder layout and not on the current directory. A
// failed load leaves module null, which the first library test asserts on.
struct Library {
    HMODULE module = LoadLibraryW((ProgramFolder() + L"Plugins\\XformTools.dll").c_str());
    // Looks up an export and gives it the type the caller names. Nothing checks that Proc matches
    // the export's real signature or calling convention, so both must be kept in step by hand. An
    // export that is not found comes back as null.
    template <class Proc>
    Proc Find(const char* name) const
    {
        // The step through void* turns one function pointer type into an unrelated one without a
        // compiler warning about the function types.
        return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

// The function-local static is built at the first call and shared by every later one, so all tests
// in the process use one loaded module. State kept inside the library therefore outlives a test,
// which is why XformMeshKeys::TearDown takes its prompter out again.
const Library& Lib()
{
    static const Library library;
    return library;
}

// Calls one string getter through a member pointer and checks its result code. A null string
// becomes "(null)", so a getter that gave nothing can be told from one that gave an empty text:
// Move has the category "", a widget has none. The string is freed here whatever the result code
// was.
std::wstring Text(HRESULT (STDMETHODCALLTYPE IVisualPlugin::*get)(BSTR*), IVisualPlugin* tool, HRESULT expected = S_OK)
{
    BSTR text = nullptr;
    EXPECT_EQ((tool->*get)(&text), expected);
    std::wstring result = text ? text : L"(null)";
    SysFreeString(text);
    return result;
}

// Queries for an interface and returns an owning pointer. A refusal marks the test as failed but
// does not stop it, and the result is then empty, so use this where the interface is part of what
// the tool must offer. Where a refusal is a valid answer, call QueryInterface directly as the
// IToolControl test does.
template <class I>
ComPtr<I> As(IUnknown* object)
{
    ComPtr<I> result;
    EXPECT_EQ(object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(result.put())), S_OK);
    return result;
}

// Fetches the whole list in two calls: a null array asks for the count, then an array of that size
// is filled. Attach takes over the references the library handed out without adding to them, so
// the returned vector releases each tool exactly once.
std::vector<ComPtr<IVisualPlugin>> AllTools()
{
    ULONG count = 0;
    // The array has a fixed 36 places, the count expected below, and starts as null pointers so
    // that a place the library does not fill shows up as null in the caller's check.
    IVisualPlugin* raw[36] = {};
    EXPECT_EQ(Lib().Find<CreateToolsProc>("CreateVisualPlugins")(nullptr, &count), 0);
    EXPECT_EQ(count, 36u);
    EXPECT_EQ(Lib().Find<CreateToolsProc>("CreateVisualPlugins")(raw, &count), 0);
    std::vector<ComPtr<IVisualPlugin>> tools(36);
    for (int i = 0; i < 36; ++i)
        tools[size_t(i)].Attach(raw[i]);
    return tools;
}

// ---- the library's entry ----

TEST(XformToolsLibrary, HandsOutItsToolsInTheToolBoxOrder)
{
    // Stop here if the library did not load. Going on would look up exports without a module and
    // report failures that hide the cause.
    ASSERT_NE(Lib().module, nullptr);
    const auto tools = AllTools();
    // One row for each place in the library's list. Places are used as numbers elsewhere too: the
    // type and category tables, the Tool enum of XformWhole and the ranges in the IToolControl
    // test. Inserting or moving a tool means changing all of these. A key of 0 stands for a tool
    // without a shortcut.
    struct Expected {
        const wchar_t* name;
        const wchar_t* category; // null: not implemented (widgets)
        char key;
        const IID* dual;
    } expected[36] = {
        {L"Rotate Object", L"Modify", ']', &__uuidof(IRotateObject)},
        {L"Rotate Object Local", L"Modify", ']', &__uuidof(IRotateObjectLocal)},
        {L"Move Object", L"Modify", '[', &__uuidof(IMoveObject)},
        {L"Scale Object", L"Modify", '\\', &__uuidof(IScaleObject)},
        {L"Move", L"", 0, &__uuidof(IQdMove)},
        {L"Move Mesh", L"Mesh", 'm', &__uuidof(IQdMoveMesh)},
        {L"Move All", L"Mesh", 'o', &__uuidof(IQdMoveAll)},
        {L"Move Entire Mesh", L"Mesh", 'o', &__uuidof(IQdMoveAll)},
        {L"Move Entire Skeleton", L"Mesh", 'o', &__uuidof(IQdMoveAll)},
        {L"Rotate", L"", 0, &__uuidof(IQdRotate)},
        {L"Rotate Mesh", L"Mesh", 'r', &__uuidof(IQdRotateMesh)},
        {L"Rotate All", L"Mesh", 't', &__uuidof(IQdRotateAll)},
        {L"Rotate Entire Mesh", L"Mesh", 't', &__uuidof(IQdRotateAll)},
        {L"Rotate Entire Skeleton", L"Mesh", 't', &__uuidof(IQdRotateAll)},
        {L"Scale", L"", 0, &__uuidof(IQdScale)},
        {L"Scale Mesh", L"Mesh", 's', &__uuidof(IQdScaleMesh)},
        {L"Scale All", L"Mesh", 'l', &__uuidof(IQdScaleAll)},
        {L"Scale Entire Mesh", L"Mesh", 'l', &__uuidof(IQdScaleAll)},
        {L"Scale Entire Skeleton", L"Mesh", 'l', &__uuidof(IQdScaleAll)},
        {L"Move Mesh Key", L"Mesh", 0, &__uuidof(IMove)},
        {L"Rotate Mesh Key", L"Mesh", 0, &__uuidof(IRotate)},
        {L"Scale Mesh Key", L"Mesh", 0, &__uuidof(IScale)},
        {L"Move All Mesh Key", L"Mesh", 0, &__uuidof(IMoveAll)},
        {L"Rotate All Mesh Key", L"Mesh", 0, &__uuidof(IRotateAll)},
        {L"Scale All Mesh Key", L"Mesh", 0, &__uuidof(IScaleAll)},
        {L"Mesh Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Mesh All Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Bone Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Skeleton Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Vertex Anim Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Vertex Anim All Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Skeletal Anim Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Transform Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Transform All Widget", nullptr, 0, &__uuidof(IWidget)},
        {L"Rotate Normals", L"Mesh", 0, &__uuidof(IQdRotateNormals)},
        {L"Scale Normals", L"Mesh", 0, &__uuidof(IQdScaleNormals)},
    };
    for (int i = 0; i < 36; ++i) {
        IVisualPlugin* tool = tools[size_t(i)].Get();
        ASSERT_NE(tool, nullptr) << i;
        const Expected& e = expected[i];
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, tool), e.name) << i;
        EXPECT_EQ(Text(&IVisualPlugin::get_Version, tool), L"1.0") << i;
        EXPECT_NE(Text(&IVisualPlugin::get_Desc, tool), L"(null)") << i;
        // Both outputs start at 99 so that a getter must really write its answer. The widgets
        // refuse get_Key and the object tools refuse get_flags, yet both must still set the output
        // to 0, which an initial value of 0 could not show.
        ULONG key = 99;
        ULONG flags = 99;
        if (e.category) {
            EXPECT_EQ(Text(&IVisualPlugin::get_Category, tool), e.category) << i;
            EXPECT_EQ(tool->get_Key(&key), S_OK) << i;
            // VkKeyScanA returns the virtual key code in its low byte and the shift state in its
            // high byte, hence the mask. Computing the code here instead of writing a number keeps
            // the check valid on keyboard layouts where ']' or '\\' sits on another key.
            EXPECT_EQ(key, e.key ? ULONG(VkKeyScanA(e.key) & 0xFF) : 0u) << i;
            // The object tools have no flags; the others answer 0.
            EXPECT_EQ(tool->get_flags(&flags), i < 4 ? E_NOTIMPL : S_OK) << i;
        } else {
            EXPECT_EQ(Text(&IVisualPlugin::get_Category, tool, E_NOTIMPL), L"(null)") << i;
            EXPECT_EQ(tool->get_Key(&key), E_NOTIMPL) << i;
            EXPECT_EQ(key, 0u) << i;
            // Writing a key must be refused like reading one, so a host cannot believe it gave a
            // widget a shortcut.
            EXPECT_EQ(tool->put_Key(5), E_NOTIMPL) << i;
            EXPECT_EQ(tool->get_flags(&flags), E_NOTIMPL) << i;
        }
        EXPECT_EQ(flags, 0u) << i;
        // Each tool must answer for its own dual interface. Variants of one class share theirs:
        // places 6, 7 and 8 all answer for IQdMoveAll. The pointer lives for one pass of the loop,
        // which releases the extra reference.
        ComPtr<IUnknown> dual;
        EXPECT_EQ(tool->QueryInterface(*e.dual, reinterpret_cast<void**>(dual.put())), S_OK) << i;
        HICON icon = nullptr;
        EXPECT_EQ(tool->GetIcon(&icon), S_OK);
        EXPECT_NE(icon, nullptr) << i;
    }
    // The three variants of one class tell themselves apart by their texts.
    EXPECT_EQ(Text(&IVisualPlugin::get_Desc, tools[6].Get()), L"Click and drag to move the entire mesh and skeleton.");
    EXPECT_EQ(Text(&IVisualPlugin::get_Desc, tools[7].Get()), L"Click and drag to move the entire mesh.");
    EXPECT_EQ(Text(&IVisualPlugin::get_Desc, tools[8].Get()), L"Click and drag to move the entire skeleton.");
    // The handles are compared with each other because an icon that is merely not null could still
    // be one shared default. Move Mesh differs from Rotate Mesh, and Rotate Mesh from Rotate
    // Object Local.
    HICON move = nullptr, rotate = nullptr, local = nullptr;
    tools[5]->GetIcon(&move);
    tools[10]->GetIcon(&rotate);
    tools[1]->GetIcon(&local);
    EXPECT_NE(move, rotate);
    EXPECT_NE(rotate, local);
}

TEST(XformToolsLibrary, MakesToolsByTheirTextsInAnyCase)
{
    const auto create = Lib().Find<CreateByNameProc>("CreateVisualPluginByName");
    ASSERT_TRUE(create);
    struct Case {
        const char* text;
        const wchar_t* name; // null: refused
    } cases[] = {
        {"{30972872-BC00-483F-A3BC-C495BD3E31E1}", L"Move All"},
        {"{ddb40e4d-0da3-4a68-bec9-b883b26ce322}", L"Move Mesh"},
        {kRotateMeshText, L"Rotate Mesh"},
        {kScaleMeshText, L"Scale Mesh"},
        {"{03790C05-F5F0-4102-ADD4-691BA82984B3}", L"Rotate Object"},
        {"{8FEB543E-1161-4657-9173-A2858B966380}", L"Move Mesh Key"},
        {"{2E44D011-ACF3-4d87-BAF9-2D95C1314858}", L"Scale All Mesh Key"},
        {"{C7EA1F88-2B4A-446B-8FD8-5D555C4F1385}", L"Rotate Normals"},
        {"{94403A27-E88E-451c-BDFA-4F0506D38E3E}", L"Scale Normals"},
        // Coclasses other than the normal tools' are not identifiers.
        {"{282609EE-FD5B-41B4-8D49-399935AE82CD}", nullptr},
        {"Move Entire Mesh", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The output starts as a non-null junk value so that a refusal has to clear it. With null
        // here, a factory that left the output untouched on failure would pass unnoticed.
        IVisualPlugin* tool = reinterpret_cast<IVisualPlugin*>(0x1);
        const HRESULT hr = create(c.text, &tool);
        // Refused texts leave the loop before Attach, since there is no reference to own. The
        // refused rows cover a well-formed identifier, a tool's display name and an empty text,
        // and all expect E_FAIL.
        if (!c.name) {
            EXPECT_EQ(hr, E_FAIL) << c.text;
            EXPECT_EQ(tool, nullptr) << c.text;
            continue;
        }
        ASSERT_EQ(hr, S_OK) << c.text;
        // The factory hands over one reference. Attach adopts it, so the tool is released at the
        // end of this pass even if the name check fails.
        ComPtr<IVisualPlugin> held;
        held.Attach(tool);
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, tool), c.name) << c.text;
    }
}

TEST(XformToolsLibrary, EditorTypesCategoriesAndOriginListsFollowTheClass)
{
    const auto tools = AllTools();
    // The place in the tool list, the property asked for and the editor type expected. The
    // spellings "anglex" and "ANGLEZ" are deliberate: the lookup has to ignore case. "Scale" is an
    // action on Scale All, while "AngleX" has no entry there because that tool does not turn
    // anything.
    struct TypeCase {
        int tool;
        const wchar_t* property;
        const wchar_t* type; // empty: none (checked again through the class's own interface below)
    } types[] = {
        {9, L"anglex", L"Angle"},
        {9, L"ANGLEZ", L"Angle"},
        {9, L"Origin", L""},
        {9, L"rotate", L"Invoke"},
        {5, L"Move", L"Invoke"},
        {5, L"key", L"VirtualKey"},
        {2, L"CoordSpace", L"DropDownEnums"},
        {19, L"ApplyTo", L"DropDownEnums"},
        {35, L"Magnitude", L"Percent"},
        {35, L"SetMagnitude", L"Invoke"},
        {15, L"Scale", L"Invoke"},
        {15, L"AngleX", L""},
    };
    for (const TypeCase& c : types) {
        BSTR name = SysAllocString(c.property);
        // Every dual interface has GetDataType at 5000.
        BSTR type = nullptr;
        // One string argument is passed through IDispatch, so tools with different interfaces can
        // be asked in one loop without naming the interface of each. The argument array is only
        // borrowed by the call, so the name stays ours and is freed at the end of the pass.
        DISPPARAMS params{};
        VARIANT arg;
        VariantInit(&arg);
        V_VT(&arg) = VT_BSTR;
        V_BSTR(&arg) = name;
        params.rgvarg = &arg;
        params.cArgs = 1;
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(As<IDispatch>(tools[size_t(c.tool)].Get())
                      ->Invoke(5000, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
                  S_OK)
            << c.property;
        // The string belongs to the result variant and type just points into it. It has to be
        // compared before VariantClear below, which frees it.
        if (V_VT(&result) == VT_BSTR)
            type = V_BSTR(&result);
        EXPECT_EQ(std::wstring(type ? type : L"(null)"), c.type) << c.tool << " " << c.property;
        VariantClear(&result);
        SysFreeString(name);
    }

    // Outside the list the type stays null.
    for (const wchar_t* property : {L"Origin", L"Granularity"}) {
        BSTR name = SysAllocString(property);
        // Starts as a junk pointer, so the call must set it to null itself. A property without an
        // editor type is not an error: the result code is still S_OK.
        BSTR type = reinterpret_cast<BSTR>(0x1);
        EXPECT_EQ(As<IQdRotate>(tools[9].Get())->GetDataType(name, &type), S_OK);
        EXPECT_EQ(type, nullptr) << "Rotate " << property;
        SysFreeString(name);
    }

    // Origin's drop-down keeps the bone third although its value is 3.
    CALPOLESTR strings{};
    CADWORD cookies{};
    // The texts and cookies come back as two arrays of equal length, and a cookie is turned into
    // the property's value by a second call. Under the rules of IPerPropertyBrowsing the caller
    // owns both arrays and each string, so each is freed with CoTaskMemFree.
    ASSERT_EQ(As<IPerPropertyBrowsing>(tools[9].Get())->GetPredefinedStrings(4, &strings, &cookies), S_OK);
    std::vector<std::wstring> texts;
    std::vector<LONG> values;
    for (ULONG i = 0; i < strings.cElems; ++i) {
        texts.push_back(strings.pElems[i]);
        VARIANT value;
        VariantInit(&value);
        As<IPerPropertyBrowsing>(tools[9].Get())->GetPredefinedValue(4, cookies.pElems[i], &value);
        values.push_back(V_I2(&value));
        CoTaskMemFree(strings.pElems[i]);
    }
    CoTaskMemFree(strings.pElems);
    CoTaskMemFree(cookies.pElems);
    EXPECT_EQ(texts,
              (std::vector<std::wstring>{L"(0,0,0)", L"Center Of Mass", L"Primary Bone Selection", L"User Point"}));
    // The values follow the order of the texts, not of the numbers: the third text, the primary
    // bone, stands for 3 and the fourth, the user point, for 2. Tests further down rely on this
    // when they call put_Origin(2) to turn about the user point.
    EXPECT_EQ(values, (std::vector<LONG>{0, 1, 3, 2}));

    // Categories: the locks are constraints, the user point its own, the rest the tool's.
    struct CategoryCase {
        int tool;
        DISPID property;
        PROPCAT category;
        const wchar_t* name;
    } categories[] = {
        {5, 101, 31900, L"Constraints"},           {5, 300, 31003, L"Moving Tool"}, {10, 201, 32000, L"User Point"},
        {10, 5, 31005, L"Rotation Tool"},          {16, 7, 31004, L"Scale All"},    {0, 4, 300, L"Rotate Object Tool"},
        {22, 1, 31003, L"Move All Mesh Key Tool"}, {35, 5, 31004, L"Scaling Tool"},
    };
    // The name is asked for with the expected category and not with the one just returned, so a
    // wrong mapping and a wrong name are reported separately. The same number can carry different
    // names: 31003 is "Moving Tool" on one tool and "Move All Mesh Key Tool" on another.
    for (const CategoryCase& c : categories) {
        const auto map = As<ICategorizeProperties>(tools[size_t(c.tool)].Get());
        PROPCAT category = 0;
        EXPECT_EQ(map->MapPropertyToCategory(c.property, &category), S_OK);
        EXPECT_EQ(category, c.category) << c.tool << " " << c.property;
        BSTR name = nullptr;
        EXPECT_EQ(map->GetCategoryName(c.category, 0, &name), S_OK);
        EXPECT_EQ(std::wstring(name ? name : L""), c.name) << c.tool;
        SysFreeString(name);
    }
}

// ---- the vertex tools on a cube ----

// A view whose panes all look along +z with unit rows, a viewport scale of
// 10 pixels a unit, a grid of 1 unit, and the Front view in the focus pane.
class CXformView final : public CViewBaseOf<> {
public:
    // Reports the switch a test sets. It only says whether snapping is on; the rounding is a
    // separate call that a tool must make itself.
    STDMETHODIMP get_SnapToGrid(LONG* snap) noexcept override
    {
        *snap = snapToGrid;
        return S_OK;
    }
    // Rounds each coordinate to the nearest whole unit, halves away from zero, so 1.82 becomes 2.
    // It does so whether or not snapToGrid is set, and counts the calls, which lets a test prove
    // that a typed move did not ask for snapping at all.
    STDMETHODIMP SnapVertexToGrid(SHORT, float* x, float* y, float* z) noexcept override
    {
        ++snaps;
        for (float* v : {x, y, z})
            *v = std::round(*v);
        return S_OK;
    }
    // Ten pixels make one unit, and y changes sign because screen rows count downwards: (50, 0)
    // becomes (5, 0, 0), and (100, 120) becomes (10, -12, 0). Depth is 0 throughout, so a pressed
    // point lies in the plane z = 0.
    STDMETHODIMP ScreenToWorld(SHORT, tagVertex2d* screen, LONG count, tagVertex3d* world) noexcept override
    {
        for (LONG i = 0; i < count; ++i)
            world[i] = {screen[i].x / 10, -screen[i].y / 10, 0};
        return S_OK;
    }
    STDMETHODIMP SetPointMode(SHORT, SHORT) noexcept override { return S_OK; }
    // A view without an entry gets the default matrix. Tests put an entry in matrices to tilt or
    // mirror one view and leave the others as they are.
    STDMETHODIMP GetViewMatrix(SHORT, SHORT view, tagMatrix* m) noexcept override
    {
        *m = matrices.count(view) ? matrices[view] : CMat4();
        return S_OK;
    }
    STDMETHODIMP GetViewportScale(SHORT, SHORT, float* scale) noexcept override
    {
        *scale = 10;
        return S_OK;
    }
    STDMETHODIMP GetFocusPane(SHORT* pane) noexcept override
    {
        *pane = 0;
        return S_OK;
    }
    // Answers Front whichever pane is asked, while a drag names its view in its own arguments. The
    // two can differ, as in the drags in kTop and kPerspective.
    STDMETHODIMP GetViewDir(SHORT, SHORT* view) noexcept override
    {
        *view = kFront;
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override
    {
        ++redraws;
        return S_OK;
    }
    LONG snapToGrid = 0;
    int snaps = 0;
    int redraws = 0;
    // Matrices by view number, empty unless a test fills it. The view is made anew for each test,
    // so an entry does not reach the next one.
    std::map<SHORT, tagMatrix> matrices;
};

// Base for the tests that run tools. It adds a known mesh, a view with simple numbers and a list
// of started tools to the character, host and undo handler that CommandFixture supplies. The
// helpers below it write and read the mesh directly, so that what a tool did is checked without
// going through another tool.
class XformTools : public CommandFixture {
protected:
    // The base must be set up first because the mesh, the handler and the host come from it. The
    // history is cleared after the cube is filled in, so that UndoSteps counts from zero and an
    // Undo cannot reach back into the setup.
    void SetUp() override
    {
        CommandFixture::SetUp();
        FillCube(mesh_.Get());
        handler_->Clear();
        view_ = nullptr;
        // Attach adopts the reference the new object starts with. The host gets a ComPtr made from
        // the raw pointer, which holds a reference of its own, so the view lives until both xview_
        // and the host let go of it in TearDown.
        xview_.Attach(new CXformView());
        host_->view = ComPtr<ICharacterView>(xview_.Get());
    }
    // Goes backwards through the setup. The tools are shut down while the host, the view and the
    // mesh still exist, then released, then the view goes, and the base comes last because it owns
    // what the tools worked on.
    void TearDown() override
    {
        for (auto& tool : started_)
            tool->Shutdown();
        started_.clear();
        host_->view = nullptr;
        xview_ = nullptr;
        CommandFixture::TearDown();
    }
    // Creates a tool by its identifier, starts it with the host and the view, and notes it for
    // Shutdown in TearDown. Tests that call this in a loop therefore have several started tools
    // alive at once; none is shut down before the test ends.
    ComPtr<IVisualPlugin> Start(const char* text)
    {
        ComPtr<IVisualPlugin> tool;
        EXPECT_EQ(Lib().Find<CreateByNameProc>("CreateVisualPluginByName")(text, tool.put()), S_OK);
        EXPECT_EQ(tool->Startup(host_.Get(), xview_.Get()), S_OK);
        started_.push_back(tool);
        return tool;
    }
    // Makes the selection exactly the given vertices: bit 0 of the flags is cleared on every
    // vertex and then set on those listed, leaving the other flag bits alone. An empty list clears
    // the selection. The indices are not checked against the vertex count.
    void Select(std::initializer_list<int> indices)
    {
        CMeshLock lock(mesh_.Get());
        for (LONG i = 0; i < lock.vertexCount; ++i)
            lock.vertices[i].flags &= ~1;
        for (int i : indices)
            lock.vertices[i].flags |= 1;
    }
    // Returns a copy, so the lock ends with the call and a tool can work on the mesh straight
    // afterwards.
    tagVertex3d At(int index)
    {
        CMeshLock lock(mesh_.Get());
        const tagVornVertex& v = lock.vertices[index];
        return {v.x, v.y, v.z};
    }
    // Plays one mouse gesture: the first point is the press, each further one a move, and then
    // comes the release, which has no coordinates and so ends at the last move. A single point
    // makes a click without any move. The list must not be empty. A failed ASSERT leaves this
    // function but not the test that called it.
    static void Drag(IVisualPlugin* tool, SHORT view, std::vector<std::pair<float, float>> points)
    {
        ASSERT_EQ(tool->SetStartPoint(0, 0, view, points[0].first, points[0].second), S_OK);
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_EQ(tool->SetCurPoint(0, 0, view, points[i].first, points[i].second), S_OK);
        ASSERT_EQ(tool->SetLastPoint(0, 0, view), S_OK);
    }
    // Vertex i of the unit cube.
    static tagVertex3d Corner(int i) { return {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)}; }
    // Compares each coordinate within 1e-4, which leaves room for float rounding in turns and
    // scales. The text names the case, since many callers run in loops.
    void ExpectAt(int index, tagVertex3d expected, const std::string& what)
    {
        const tagVertex3d got = At(index);
        EXPECT_NEAR(got.x, expected.x, 1e-4) << what << " vertex " << index;
        EXPECT_NEAR(got.y, expected.y, 1e-4) << what << " vertex " << index;
        EXPECT_NEAR(got.z, expected.z, 1e-4) << what << " vertex " << index;
    }
    // Corner builds the expected place from the bits of the index: bit 0 is x, bit 1 is y, bit 2
    // is z. Vertex 5 is binary 101 and so lies at (1, 0, 1).
    void ExpectCubeUnchanged(const std::string& what)
    {
        for (int i = 0; i < 8; ++i)
            ExpectAt(i, Corner(i), what);
    }

    // Held by its concrete type so that tests can reach snapToGrid, snaps and matrices, which the
    // interface does not offer.
    ComPtr<CXformView> xview_;
    std::vector<ComPtr<IVisualPlugin>> started_;
};

TEST_F(XformTools, AClickMovesNothingAndLeavesNoUndoStep)
{
    // Vertices are selected on purpose. With an empty selection a tool would ask for one, and the
    // checks on the help texts and the undo steps would no longer be about the click.
    for (const char* text : {kMoveMeshText, kRotateMeshText, kScaleMeshText}) {
        Select({1, 3});
        const auto tool = Start(text);
        Drag(tool.Get(), kFront, {{50, 50}});
        ExpectCubeUnchanged(text);
        EXPECT_EQ(UndoSteps(), 0) << text;
        EXPECT_TRUE(host_->helpTexts.empty()) << text;
    }
}

TEST_F(XformTools, MoveMeshMovesTheSelectionByTheDragInUnlockedAxes)
{
    // The panes' rows are the world axes: 10 pixels right and 20 down at 10
    // pixels a unit give (-1, -2, 0), against the pixels' direction.
    CMat4 tilted;
    // The second row tilts the view's up direction between y and z. The free drag would be -1
    // times (1, 0, 0) plus -2 times (0, 0.6, 0.8), which is (-1, -1.2, -1.6). With X and Y locked
    // only z is left, hence the -1.6 in the table: locks act on world axes after the drag has been
    // turned into a world vector.
    tilted.SetRows({1, 0, 0}, {0, 0.6f, 0.8f}, {0, -0.8f, 0.6f}, {0, 0, 0});
    xview_->matrices[kTop] = tilted;
    // The lock values are VARIANT_BOOLs, so -1 is true. A granularity of 0 means that the viewport
    // scale sets the distance, a tenth of a unit for each pixel. Any other value replaces it: at
    // 0.5, 10 and 20 pixels give 5 and 10 units.
    struct Case {
        const char* what;
        SHORT view;
        VARIANT_BOOL locks[3];
        float granularity;
        tagVertex3d offset;
    } cases[] = {
        {"free", kFront, {0, 0, 0}, 0, {-1, -2, 0}},
        {"LockX", kFront, {-1, 0, 0}, 0, {0, -2, 0}},
        {"LockX and LockY along a tilted row", kTop, {-1, -1, 0}, 0, {0, 0, -1.6f}},
        {"all locked", kTop, {-1, -1, -1}, 0, {0, 0, 0}},
        {"Granularity 0.5", kFront, {0, 0, 0}, 0.5f, {-5, -10, 0}},
    };
    for (const Case& c : cases) {
        Select({1, 3});
        const auto tool = Start(kMoveMeshText);
        const auto move = As<IQdMoveMesh>(tool.Get());
        move->put_LockX(c.locks[0]);
        move->put_LockY(c.locks[1]);
        move->put_LockZ(c.locks[2]);
        move->put_Granularity(c.granularity);
        // The point in the middle shows that each move is measured from the press. Adding up the
        // distance of each step from the press would give 15 pixels across instead of 10.
        Drag(tool.Get(), c.view, {{100, 100}, {105, 103}, {110, 120}});
        for (int i = 0; i < 8; ++i) {
            tagVertex3d expected = Corner(i);
            if (i == 1 || i == 3)
                expected = {expected.x + c.offset.x, expected.y + c.offset.y, expected.z + c.offset.z};
            ExpectAt(i, expected, c.what);
        }
        // With every axis locked the drag has no effect, and then no undo step may be left either.
        // Where something moved, the undo below also puts the cube back for the next case.
        const bool moved = c.offset.x || c.offset.y || c.offset.z;
        EXPECT_EQ(UndoSteps(), moved ? 1 : 0) << c.what;
        if (moved) {
            EXPECT_EQ(LastUndo(), L"Move Mesh");
            ASSERT_EQ(handler_->Undo(1), S_OK);
            ExpectCubeUnchanged(std::string(c.what) + " undone");
        }
        handler_->Clear();
    }
}

TEST_F(XformTools, DraggingBackToThePressRestoresThePositionsExactly)
{
    // A granularity of 0.37 has no exact float value, so a tool that added and subtracted steps
    // could drift. Ending at the press must give the starting positions within the tolerance of
    // ExpectAt, and a drag without a net change must not leave an undo step.
    Select({0, 5, 6});
    const auto tool = Start(kMoveMeshText);
    As<IQdMoveMesh>(tool.Get())->put_Granularity(0.37f);
    Drag(tool.Get(), kFront, {{100, 100}, {131, 77}, {90, 140}, {100, 100}});
    ExpectCubeUnchanged("back at the press");
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(XformTools, GridSnapPutsOneVertexOnTheGridAndSnapsOnlyTheVectorOfSeveral)
{
    xview_->snapToGrid = 1;
    {
        // For a single vertex the resulting position is rounded: x goes from 1.3 by 0.52 to 1.82
        // and lands on 2. The locked y keeps 0.4, so rounding must not touch a locked axis, which
        // would otherwise be pulled to 0.
        Select({1});
        const auto tool = Start(kMoveMeshText);
        const auto move = As<IQdMoveMesh>(tool.Get());
        move->put_Granularity(0.013f);
        move->put_LockY(VARIANT_TRUE);
        // The vertex is first moved off the grid by hand.
        {
            // The inner block ends the mesh lock before the drag starts, because the tool has to
            // get at the same vertices.
            CMeshLock lock(mesh_.Get());
            lock.vertices[1].x = 1.3f;
            lock.vertices[1].y = 0.4f;
        }
        Drag(tool.Get(), kFront, {{100, 100}, {60, 70}}); // (0.52, 0.39) before snapping
        ExpectAt(1, {2, 0.4f, 0}, "one vertex on the grid, Y locked keeps its place");
    }
    handler_->Clear();
    // The first block left vertex 1 on a new place. Filling in the cube again gives the second
    // block whole coordinates to start from, so that a result on the grid comes from the rounded
    // vector.
    FillCube(mesh_.Get());
    {
        Select({1, 2});
        const auto tool = Start(kMoveMeshText);
        As<IQdMoveMesh>(tool.Get())->put_Granularity(0.013f);
        Drag(tool.Get(), kFront, {{100, 100}, {60, 60}}); // (0.52, 0.52) snaps to (1, 1)
        ExpectAt(1, {2, 1, 0}, "several: the vector snapped");
        ExpectAt(2, {1, 2, 0}, "several: the vector snapped");
    }
}

TEST_F(XformTools, TypedMovesApplyOnEnterUnsnappedAndLockedAxesStay)
{
    xview_->snapToGrid = 1;
    Select({7});
    const auto tool = Start(kMoveMeshText);
    const auto move = As<IQdMoveMesh>(tool.Get());
    // MoveX is large so that a lock that failed would show clearly. X is locked, so 10 must not
    // arrive, and y goes from 1 to 1.25 although grid snapping is on in the view. The snap counter
    // then proves that the view was not even asked to round.
    move->put_MoveX(10);
    move->put_MoveY(0.25f);
    move->put_LockX(VARIANT_TRUE);
    ASSERT_EQ(As<IToolApply>(tool.Get())->Apply(7), S_OK);
    ExpectAt(7, {1, 1.25f, 1}, "X locked, Y not snapped");
    EXPECT_EQ(xview_->snaps, 0);
    EXPECT_EQ(UndoSteps(), 1);

    // With only the locked axis given, nothing moves and nothing is recorded.
    handler_->Clear();
    move->put_MoveY(0);
    // Writing true to Move is the tool's button: it applies the typed values at once. MoveX is
    // still 10 but locked and MoveY is 0, so the effective vector is zero, and the call succeeds
    // without recording anything.
    ASSERT_EQ(move->put_Move(VARIANT_TRUE), S_OK);
    ExpectAt(7, {1, 1.25f, 1}, "nothing more");
    EXPECT_EQ(UndoSteps(), 0);
    // Starts as true to show that the property is an action and not a state: it reads as false
    // even after true was written.
    VARIANT_BOOL action = VARIANT_TRUE;
    EXPECT_EQ(move->get_Move(&action), S_OK);
    EXPECT_EQ(action, VARIANT_FALSE);
    float granularity = 1;
    move->put_Granularity(-3);
    move->get_Granularity(&granularity);
    EXPECT_EQ(granularity, 0) << "a negative granularity is stored as 0";
}

TEST_F(XformTools, WithoutASelectedVertexTheToolAsksForOne)
{
    Select({});
    const auto tool = Start(kMoveMeshText);
    // The whole gesture of press, move and release must ask just once, which the count of help
    // texts below checks. The calls still succeed, as Drag asserts S_OK for each of them.
    Drag(tool.Get(), kFront, {{100, 100}, {150, 100}});
    ExpectCubeUnchanged("nothing selected");
    ASSERT_EQ(host_->helpTexts.size(), 1u);
    EXPECT_EQ(host_->helpTexts[0].first, L"Please select at least one vertex.");
    EXPECT_EQ(UndoSteps(), 0);
}

// The turn is measured from the press at half a degree for each pixel, and snapping rounds that
// total. 25 pixels make 12.5 degrees, and the nearest multiple of 15 is 15. A drag of 720 pixels
// is a full 360 degrees, so the vertex is back at its place and no undo step is expected.
TEST_F(XformTools, RotateMeshTurnsByHalfADegreeAPixelAboutTheAxisOfTheView)
{
    // Vertex 1 (1, 0, 0) about the origin (Origin 0).
    struct Case {
        const char* what;
        SHORT view;
        float dx;
        bool snap;
        tagVertex3d expected;
    } cases[] = {
        // Front: 20 pixels right are 350 degrees about Z, left 10.
        {"Front right", kFront, 20, false, {std::cos(0.174533f), -std::sin(0.174533f), 0}},
        {"Front left", kFront, -20, false, {std::cos(0.174533f), std::sin(0.174533f), 0}},
        {"a whole turn", kFront, 720, false, {1, 0, 0}},
        // Top, 25 pixels left: 12.5 degrees about Y, snapped to 15.
        {"Top snapped", kTop, -25, true, {std::cos(0.261799f), 0, -std::sin(0.261799f)}},
    };
    // Builds the branch Schema, Preferences, Grid in which the tool finds its angle snap. The
    // classes and their properties have to be defined before objects of these classes are created,
    // and the host's userInterface must point at the root of the tree for the tool to reach it.
    const ComPtr<IUserClass> folder = DefineClassIn(record_, L"PreferenceFolder");
    const ComPtr<IUserClass> gridClass = DefineClassIn(record_, L"GridPreferences");
    AddPropertyIn(top_.Get(), gridClass.Get(), L"UseAngleSnap", L"Bool");
    AddPropertyIn(top_.Get(), gridClass.Get(), L"SnapAngle", L"Float");
    ComPtr<IUserObject> schema, preferences, grid;
    ASSERT_EQ(top_->GetObjectByPath(L"./Schema", schema.put()), S_OK);
    ASSERT_EQ(schema->CreateChild(L"Preferences", folder.Get(), nullptr, preferences.put()), S_OK);
    ASSERT_EQ(preferences->CreateChild(L"Grid", gridClass.Get(), nullptr, grid.put()), S_OK);
    VARIANT step;
    step.vt = VT_R4;
    step.fltVal = 15;
    ASSERT_EQ(grid->SetValueByName(L"SnapAngle", &step), S_OK);
    host_->userInterface = top_;
    // The switch is written before the tool is started, so each case sees its own setting from the
    // start. SnapAngle stays at 15 throughout, and the Front cases show that it has no effect
    // while UseAngleSnap is false.
    for (const Case& c : cases) {
        VARIANT use;
        use.vt = VT_BOOL;
        use.boolVal = c.snap ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(grid->SetValueByName(L"UseAngleSnap", &use), S_OK);
        FillCube(mesh_.Get());
        handler_->Clear();
        Select({1});
        const auto tool = Start(kRotateMeshText);
        As<IQdRotateMesh>(tool.Get())->put_Origin(0);
        // The stop halfway checks again that the angle comes from the distance to the press and is
        // not summed up over the moves.
        Drag(tool.Get(), c.view, {{100, 100}, {100 + c.dx / 2, 100}, {100 + c.dx, 100}});
        ExpectAt(1, c.expected, c.what);
        ExpectAt(0, Corner(0), c.what);
        EXPECT_EQ(UndoSteps(), c.dx == 720 ? 0 : 1) << c.what;
    }
}

TEST_F(XformTools, InPerspectiveTheOneUnlockedAxisTurnsElseTheViewingDirection)
{
    // Vertex 2 (0, 1, 0) about the origin, 20 pixels: 10 degrees. The
    // perspective camera looks along the world's Z here.
    const float c = std::cos(0.174533f);
    const float s = std::sin(0.174533f);
    // The last three rows expect the same result because the camera looks along the world's z axis
    // here, so turning about z and about the viewing direction are the same. The first row is the
    // one that tells a chosen axis from the viewing direction. The drag goes right, yet the turn
    // about z is +10 degrees, opposite to a drag to the right in the Front view.
    struct Case {
        const char* what;
        VARIANT_BOOL locks[3];
        tagVertex3d expected;
    } cases[] = {
        {"only X free", {0, -1, -1}, {0, c, s}},
        {"only Z free", {-1, -1, 0}, {-s, c, 0}},
        {"all free: about the viewing direction", {0, 0, 0}, {-s, c, 0}},
        {"all locked: about the viewing direction", {-1, -1, -1}, {-s, c, 0}},
    };
    for (const Case& k : cases) {
        FillCube(mesh_.Get());
        handler_->Clear();
        Select({2});
        const auto tool = Start(kRotateMeshText);
        const auto rotate = As<IQdRotateMesh>(tool.Get());
        rotate->put_Origin(0);
        rotate->put_LockX(k.locks[0]);
        rotate->put_LockY(k.locks[1]);
        rotate->put_LockZ(k.locks[2]);
        Drag(tool.Get(), kPerspective, {{100, 100}, {120, 100}});
        ExpectAt(2, k.expected, k.what);
    }
}

TEST_F(XformTools, AMirroredViewTurnsTheOtherWay)
{
    // Scaling x by -1 turns the view into a mirror image, with a negative determinant. The same 20
    // pixels to the right now have to give +sin for y, where the plain Front view gives -sin.
    xview_->matrices[kFront] = CMat4::FromScaling(-1, 1, 1);
    Select({1});
    const auto tool = Start(kRotateMeshText);
    As<IQdRotateMesh>(tool.Get())->put_Origin(0);
    Drag(tool.Get(), kFront, {{100, 100}, {120, 100}});
    ExpectAt(1, {std::cos(0.174533f), std::sin(0.174533f), 0}, "-350 degrees");
}

TEST_F(XformTools, RotateMeshTurnsTheCornerNormalsWithTheVerticesAndTypedAnglesHonourLocks)
{
    Select({0, 1, 2, 3}); // the face z = 0, about its centre (0.5, 0.5, 0)
    const auto tool = Start(kRotateMeshText);
    // AngleX is entered but locked, so only the 180 degrees about z may take effect. No origin is
    // set, so the default applies and the face turns about its own centre: (0, 0, 0) and (1, 1, 0)
    // change places while z stays 0.
    const auto rotate = As<IQdRotateMesh>(tool.Get());
    rotate->put_AngleX(90);
    rotate->put_AngleZ(180);
    rotate->put_LockX(VARIANT_TRUE);
    ASSERT_EQ(As<IToolApply>(tool.Get())->Apply(23), S_OK);
    ExpectAt(0, {1, 1, 0}, "half a turn about Z, X locked");
    ExpectAt(3, {0, 0, 0}, "half a turn about Z, X locked");
    ExpectAt(4, Corner(4), "not selected");
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastUndo(), L"Rotate Mesh");
}

TEST_F(XformTools, ScaleMeshScalesAboutTheCentreByTheDrag)
{
    // Vertices 1 and 3 about their centre (1, 0.5, 0): only y differs.
    struct Case {
        float dx;
        float factor;
    } cases[] = {{500, 1.5f}, {-1000, 0}, {-1500, -0.5f}};
    // The factor is 1 plus a thousandth for each pixel: 500 gives 1.5, -1000 gives 0 and -1500
    // gives -0.5. A uniform drag is not clamped on the mesh, so in the last case the two vertices
    // pass through the centre and end on opposite sides, at y = 0.75 and y = 0.25.
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        handler_->Clear();
        Select({1, 3});
        const auto tool = Start(kScaleMeshText);
        Drag(tool.Get(), kFront, {{100, 100}, {100 + c.dx, 100}});
        ExpectAt(1, {1, 0.5f - 0.5f * c.factor, 0}, "factor " + std::to_string(c.factor));
        ExpectAt(3, {1, 0.5f + 0.5f * c.factor, 0}, "factor " + std::to_string(c.factor));
        ExpectAt(0, Corner(0), "not selected");
    }
}

TEST_F(XformTools, PerAxisScaleClampsAtZeroAndTypedScalesKeepLockedAxes)
{
    {
        Select({1, 7});
        const auto tool = Start(kScaleMeshText);
        const auto scale = As<IQdScaleMesh>(tool.Get());
        // With Uniform off, each axis gets its own factor from the drag's world vector. The centre
        // of vertices 1 and 7 is (1, 0.5, 0.5), so both already lie in its x plane, and the
        // factors for y and z stay 1 because the drag has no part along them.
        scale->put_Uniform(VARIANT_FALSE);
        // 400 pixels right at 10 a unit are a world vector of x = -40:
        // factor 1 - 2, clamped to 0.
        Drag(tool.Get(), kFront, {{100, 100}, {500, 100}});
        ExpectAt(1, {1, 0, 0}, "x collapses onto the centre's plane");
        ExpectAt(7, {1, 1, 1}, "x collapses onto the centre's plane");
    }
    handler_->Clear();
    FillCube(mesh_.Get());
    Select({0, 7});
    const auto tool = Start(kScaleMeshText);
    const auto scale = As<IQdScaleMesh>(tool.Get());
    // Origin 0 scales about the world origin, so vertex 0 cannot move, and vertex 7 at (1, 1, 1)
    // shows the factors directly: 2 for x, a locked 3 for y that stays 1, and 1 for z.
    scale->put_Origin(0);
    scale->put_ScaleX(2);
    scale->put_ScaleY(3);
    // A negative entry is stored as 0, which would flatten the selection in z. That is why ScaleZ
    // is set back to 1 before the scale is applied.
    scale->put_ScaleZ(-4);
    float stored = 1;
    scale->get_ScaleZ(&stored);
    EXPECT_EQ(stored, 0) << "a negative factor is stored as 0";
    scale->put_ScaleZ(1);
    scale->put_LockY(VARIANT_TRUE);
    ASSERT_EQ(scale->put_Scale(VARIANT_TRUE), S_OK);
    ExpectAt(7, {2, 1, 1}, "LockY keeps Y");
}

TEST_F(XformTools, ATypedScaleOfOneChangesNothingAndLeavesNoUndoStep)
{
    Select({1, 2});
    const auto tool = Start(kScaleMeshText);
    // A fresh tool starts with factors of 1, so nothing is typed here. Applying them succeeds but
    // has no effect, and such an edit must not put an empty step into the history.
    ASSERT_EQ(As<IToolApply>(tool.Get())->Apply(23), S_OK);
    ExpectCubeUnchanged("factors 1");
    EXPECT_EQ(UndoSteps(), 0);
}

// ---- the normal tools ----

class XformNormals : public XformTools {
protected:
    // The normals are written straight into the locked mesh after the base has set up the cube.
    // One shared direction makes a corner that a tool touched easy to tell from one it left alone.
    void SetUp() override
    {
        XformTools::SetUp();
        // Every corner normal (0, 0, 1), so that each change shows.
        CMeshLock lock(mesh_.Get());
        for (LONG f = 0; f < lock.faceCount; ++f)
            for (tagVertex3d& n : lock.faces[f].normals)
                n = {0, 0, 1};
    }
    // Flattens the corner normals face by face: corner k of face f is at 3 * f + k. Tests count on
    // this order, for example i / 3 for the face or index 6 for the first corner of face 2.
    std::vector<tagVertex3d> Normals()
    {
        CMeshLock lock(mesh_.Get());
        std::vector<tagVertex3d> normals;
        for (LONG f = 0; f < lock.faceCount; ++f)
            normals.insert(normals.end(), lock.faces[f].normals, lock.faces[f].normals + 3);
        return normals;
    }
    // Selects exactly one face by bit 0 of its flags and keeps the other bits. The cast is needed
    // because the bit operations widen the 16-bit flags to int.
    void SelectFace(int face)
    {
        CMeshLock lock(mesh_.Get());
        for (LONG f = 0; f < lock.faceCount; ++f)
            lock.faces[f].flags = USHORT(f == face ? lock.faces[f].flags | 1 : lock.faces[f].flags & ~1);
    }
    // Gives the vertex behind each corner in the same order as Normals, so one index means the
    // same corner in both lists.
    std::vector<USHORT> CornerVertices()
    {
        CMeshLock lock(mesh_.Get());
        std::vector<USHORT> indices;
        for (LONG f = 0; f < lock.faceCount; ++f)
            indices.insert(indices.end(), lock.faces[f].index, lock.faces[f].index + 3);
        return indices;
    }
    static bool Same(const tagVertex3d& a, const tagVertex3d& b)
    {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
    }
};

TEST_F(XformNormals, ByFaceTurnsOneFacesCornersAndByVertexEveryCornerAtTheVertices)
{
    struct Case {
        const char* what;
        SHORT selection;
    } cases[] = {{"By Face", 1}, {"By Vertex", 0}};
    // Both a face and a vertex are selected in each case. If the tool read the wrong kind of
    // selection, corners outside the expected set would turn and the check on each corner would
    // fail.
    for (const Case& c : cases) {
        SelectFace(3);
        Select({5});
        const std::vector<USHORT> corners = CornerVertices();
        const auto tool = Start(kRotateNormalsText);
        const auto rotate = As<IQdRotateNormals>(tool.Get());
        rotate->put_NormalSelection(c.selection);
        rotate->put_AngleX(90);
        ASSERT_EQ(rotate->put_Rotate(VARIANT_TRUE), S_OK);
        const std::vector<tagVertex3d> normals = Normals();
        int turned = 0;
        for (size_t i = 0; i < normals.size(); ++i) {
            // By face, the corners 9 to 11 of face 3 are affected and no others. By vertex, every
            // corner that refers to vertex 5 is, whichever face it belongs to. Adding the bool
            // counts the affected corners.
            const bool affected = c.selection == 1 ? i / 3 == 3 : corners[i] == 5;
            turned += affected;
            // 90 degrees about X take (0, 0, 1) to (0, -1, 0) or (0, 1, 0).
            EXPECT_EQ(Same(normals[i], {0, 0, 1}), !affected) << c.what << " corner " << i;
            if (affected) {
                EXPECT_NEAR(std::fabs(normals[i].y), 1, 1e-4) << c.what << " corner " << i;
            }
        }
        // Guards against a test that expects nothing: a face has three corners, and a vertex of a
        // cube belongs to at least three triangles, one on each of its three sides.
        EXPECT_GE(turned, 3) << c.what;
        ExpectCubeUnchanged(c.what);
        EXPECT_EQ(LastUndo(), L"Rotate Normals") << c.what;
        // Undo and redo swap the recorded normals back and forth.
        ASSERT_EQ(handler_->Undo(1), S_OK);
        for (const tagVertex3d& n : Normals())
            EXPECT_TRUE(Same(n, {0, 0, 1})) << c.what << " undone";
        ASSERT_EQ(handler_->Redo(1), S_OK);
        const std::vector<tagVertex3d> redone = Normals();
        for (size_t i = 0; i < normals.size(); ++i)
            EXPECT_TRUE(Same(redone[i], normals[i])) << c.what << " redone, corner " << i;
        ASSERT_EQ(handler_->Undo(1), S_OK);
        for (const tagVertex3d& n : Normals())
            EXPECT_TRUE(Same(n, {0, 0, 1})) << c.what << " undone again";
        handler_->Clear();
    }
}

TEST_F(XformNormals, TypedMagnitudesSetLengthsBetweenAHundredthAndOne)
{
    struct Case {
        float magnitude;
        float length;
    } cases[] = {{0.5f, 0.5f}, {5, 1}, {0.001f, 0.01f}};
    // The magnitude sets the length itself and is not a factor. It is held between 0.01 and 1 when
    // applied, so 5 gives 1 and 0.001 gives 0.01. Only the three corners of face 0 may change.
    for (const Case& c : cases) {
        SelectFace(0);
        const auto tool = Start(kScaleNormalsText);
        const auto scale = As<IQdScaleNormals>(tool.Get());
        scale->put_NormalSelection(1);
        scale->put_Magnitude(c.magnitude);
        ASSERT_EQ(As<IToolApply>(tool.Get())->Apply(13), S_OK);
        const std::vector<tagVertex3d> normals = Normals();
        for (size_t i = 0; i < normals.size(); ++i) {
            const tagVertex3d& n = normals[i];
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // The edited normals stay: nothing rebuilds them at the release.
            EXPECT_NEAR(length, i < 3 ? c.length : 1, 1e-5) << c.magnitude << " corner " << i;
        }
        // The mesh is not filled in again between cases, so the undo brings the unit normals back
        // before the next magnitude is tried.
        handler_->Undo(1);
        handler_->Clear();
    }
}

TEST_F(XformNormals, AScaleDragScalesTheNormalsWithinTheirLimits)
{
    struct Case {
        float dx;
        float length;
    } cases[] = {{-500, 0.5f}, {2000, 1}, {0, 1}};
    // The rows build on each other, as the normals are not restored between them. The first drag
    // leaves a length of 0.5. The second asks for a factor of 3, which would give 1.5 and is held
    // at 1. The third starts from 1 and changes nothing, hence no undo step. Keep this order or
    // reset the normals.
    for (const Case& c : cases) {
        SelectFace(2);
        const auto tool = Start(kScaleNormalsText);
        As<IQdScaleNormals>(tool.Get())->put_NormalSelection(1);
        Drag(tool.Get(), kFront, {{1000, 100}, {1000 + c.dx, 100}});
        // Index 6 is the first corner of face 2, the selected one.
        const tagVertex3d n = Normals()[6];
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), c.length, 1e-5) << c.dx;
        EXPECT_EQ(UndoSteps(), c.dx == 0 ? 0 : 1) << c.dx;
        handler_->Clear();
    }
}

TEST_F(XformNormals, AnUndoAfterTheMeshLostFacesWritesOnlyTheFacesLeft)
{
    Select({0});
    const auto tool = Start(kRotateNormalsText);
    As<IQdRotateNormals>(tool.Get())->put_AngleY(90);
    ASSERT_EQ(As<IToolApply>(tool.Get())->Apply(13), S_OK);
    // Two faces remain, changed outside the undo history.
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
    {
        // Copies all vertices and the first two faces, then lets go of the lock at the end of the
        // block, before SetData replaces the data that the lock points to.
        CMeshLock lock(mesh_.Get());
        vertices.assign(lock.vertices, lock.vertices + lock.vertexCount);
        faces.assign(lock.faces, lock.faces + 2);
    }
    // Keeps SetData out of the history. Otherwise the Undo(1) below would take back the change of
    // the mesh and not the rotation, and the case of a recorded edit that is larger than the mesh
    // would not be reached.
    handler_->PreventUndoUnits(1);
    ASSERT_EQ(mesh_->SetData(vertices.data(), LONG(vertices.size()), faces.data(), 2, 0), S_OK);
    handler_->PreventUndoUnits(0);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    const std::vector<tagVertex3d> normals = Normals();
    // Two faces with three corners each. The undo step was recorded for the full cube and must
    // write back just the part that still exists, without bringing the lost faces back.
    ASSERT_EQ(normals.size(), 6u);
    for (const tagVertex3d& n : normals)
        EXPECT_TRUE(Same(n, {0, 0, 1}));
}

// ---- the mesh-key tools ----

// The tools' questions, answered by the test through the library's prompter.
struct Question {
    std::wstring text;
    std::wstring caption;
};
// Global because the prompter is a plain function pointer with no room for a context. SetUp
// empties the list and resets the answer, so one test's questions do not count in the next.
std::vector<Question> g_questions;
int g_answer = IDNO;

// Takes the place of a message box: it records what was asked and returns g_answer at once, so
// that a test does not wait for a user. The calling convention has to match the type given to
// XformToolsSetPrompter. Null texts are recorded as empty ones.
int STDAPICALLTYPE Answer(HWND, const wchar_t* text, const wchar_t* caption, UINT)
{
    g_questions.push_back({text ? text : L"", caption ? caption : L""});
    return g_answer;
}

// Adds an animation with vertex keys to the cube. The keys sit ten units above the mesh, so an
// edit that went to the mesh instead of the key, or started from the mesh's own positions, gives
// clearly different numbers.
class XformMeshKeys : public XformTools {
protected:
    void SetUp() override
    {
        XformTools::SetUp();
        using SetPrompter = void(STDAPICALLTYPE*)(int(STDAPICALLTYPE*)(HWND, const wchar_t*, const wchar_t*, UINT));
        // The export is looked up by name and called with our function before a tool is started.
        // If it is missing, the ASSERT ends the setup and the test body is skipped, but TearDown
        // still runs, which is why it checks the pointer.
        prompter_ = Lib().Find<SetPrompter>("XformToolsSetPrompter");
        ASSERT_TRUE(prompter_);
        prompter_(&Answer);
        g_questions.clear();
        g_answer = IDNO;
        Bstr name(L"Wave");
        ASSERT_EQ(character_->CreateAnimation(name.b, wave_.put()), S_OK);
        ASSERT_EQ(wave_->put_NumFrames(8), S_OK);
        ComPtr<IMeshAnimation> animated;
        ASSERT_EQ(mesh_.As(&animated), S_OK);
        ASSERT_EQ(animated->CreateMeshKeyList(wave_.Get(), keys_.put()), S_OK);
        ASSERT_EQ(keys_->GetNumVertices(&count_), S_OK);
        ASSERT_EQ(count_, 8);
        // Keys at 2 and 6 hold the cube 10 units up: frame 4 between them has none.
        std::vector<tagVertex3d> raised = Raised();
        // Both keys hold the same shape, so the shape expected between them at frame 4 is that
        // shape however the key list interpolates. The first key is released before the pointer is
        // used for the second.
        ComPtr<IMeshKey> key;
        ASSERT_EQ(keys_->CreateFrame(2, raised.data(), count_, key.put()), S_OK);
        key = nullptr;
        ASSERT_EQ(keys_->CreateFrame(6, raised.data(), count_, key.put()), S_OK);
        // The tools edit the selected animation at its current frame. Frame 4 has no key, so the
        // tests that stay on it also cover the creation of one.
        ASSERT_EQ(wave_->put_CurrentFrame(4), S_OK);
        host_->selectedAnimation = wave_;
        handler_->Clear();
    }
    // The prompter is removed because the library stays loaded after this test. The key list and
    // the animation are released before the base takes down the character they belong to.
    void TearDown() override
    {
        if (prompter_)
            prompter_(nullptr);
        keys_ = nullptr;
        wave_ = nullptr;
        XformTools::TearDown();
    }
    std::vector<tagVertex3d> Raised()
    {
        std::vector<tagVertex3d> raised;
        for (int i = 0; i < 8; ++i) {
            const tagVertex3d c = Corner(i);
            raised.push_back({c.x, c.y + 10, c.z});
        }
        return raised;
    }
    // Asks the list for its present vertex count instead of assuming 8, so it still works after a
    // test has shrunk the mesh. Tests call it for frames that have a key.
    std::vector<tagVertex3d> KeyAt(LONG frame)
    {
        LONG n = 0;
        keys_->GetNumVertices(&n);
        std::vector<tagVertex3d> values(static_cast<size_t>(n));
        EXPECT_EQ(keys_->GetVertices(frame, values.data(), nullptr, n), S_OK);
        return values;
    }
    // The sizes are asserted first because the loop reads both lists by the same index.
    void ExpectKey(LONG frame, const std::vector<tagVertex3d>& expected, const std::string& what)
    {
        const std::vector<tagVertex3d> got = KeyAt(frame);
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, expected[i].x, 1e-4) << what << " vertex " << i;
            EXPECT_NEAR(got[i].y, expected[i].y, 1e-4) << what << " vertex " << i;
            EXPECT_NEAR(got[i].z, expected[i].z, 1e-4) << what << " vertex " << i;
        }
    }

    void(STDAPICALLTYPE* prompter_)(int(STDAPICALLTYPE*)(HWND, const wchar_t*, const wchar_t*, UINT)) = nullptr;
    ComPtr<IAnimation> wave_;
    ComPtr<IMeshKeyList> keys_;
    LONG count_ = 0;
};

TEST_F(XformMeshKeys, ADragWithoutAKeyCreatesOneAndUndoRemovesIt)
{
    Select({1, 3});
    const auto tool = Start(kMoveKeyText);
    // At a granularity of 0.1, ten pixels make one unit, and a drag to the left moves towards +x.
    // Vertices 1 and 3 therefore end one unit further along x in the new key, on top of the raised
    // shape.
    As<IMove>(tool.Get())->put_Granularity(0.1f);
    Drag(tool.Get(), kFront, {{100, 100}, {90, 100}}); // one unit along +x
    ASSERT_EQ(keys_->FrameExists(4), S_OK);
    std::vector<tagVertex3d> edited = Raised();
    edited[1].x += 1;
    edited[3].x += 1;
    ExpectKey(4, edited, "the interpolated key plus the move");
    ExpectCubeUnchanged("the mesh itself");
    EXPECT_EQ(LastUndo(), L"Move Mesh Key");

    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_NE(keys_->FrameExists(4), S_OK) << "undo removes the key the drag made";
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ASSERT_EQ(keys_->FrameExists(4), S_OK);
    ExpectKey(4, edited, "redone");
    // Starts at 99 so that the call has to write the answer. The mask of all ones asks for every
    // flag: a key that redo has put back must carry none.
    ULONG flags = 99;
    ASSERT_EQ(keys_->GetKeyFlags(4, ULONG(-1), &flags), S_OK);
    EXPECT_EQ(flags, 0u);
}

TEST_F(XformMeshKeys, AnExistingKeysValuesAlternateWithUndoAndRedo)
{
    // Frame 2 already holds a key, so undo has to restore its values and must not remove the key,
    // unlike in the test before.
    ASSERT_EQ(wave_->put_CurrentFrame(2), S_OK);
    Select({0});
    const auto tool = Start(kScaleKeyText);
    const auto scale = As<IScale>(tool.Get());
    scale->put_Origin(0);
    scale->put_ScaleX(-2);
    float stored = 1;
    scale->get_ScaleX(&stored);
    EXPECT_EQ(stored, 0) << "a negative factor is stored as 0";
    scale->put_ScaleX(1);
    // About the world origin, vertex 0 of the key at (0, 10, 0) goes to y = 20. In the mesh the
    // same vertex is at the origin, where a scale could not move it, so the result also shows that
    // the key's positions were used.
    scale->put_ScaleY(2);
    ASSERT_EQ(scale->put_Scale(VARIANT_TRUE), S_OK);
    std::vector<tagVertex3d> edited = Raised();
    edited[0].y = 20;
    ExpectKey(2, edited, "scaled about the origin");
    // Two rounds, because a step that swaps its stored values with the key's has to keep working
    // after it has been undone and redone once.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(handler_->Undo(1), S_OK);
        ExpectKey(2, Raised(), "undone");
        ASSERT_EQ(handler_->Redo(1), S_OK);
        ExpectKey(2, edited, "redone");
    }
}

TEST_F(XformMeshKeys, LocksSnapAndUniformScaleShapeTheKey)
{
    // The expected shape is given as a function from the raised shape to the edited one. The
    // lambdas capture nothing and so convert to a plain function pointer, and each works on its
    // own copy of the shape.
    struct Case {
        const char* what;
        const char* tool;
        std::initializer_list<int> selected;
        bool lockAll;
        bool snap;
        float dx;
        std::vector<tagVertex3d> (*expected)(std::vector<tagVertex3d>);
    } cases[] = {
        {"all locks write nothing", kMoveKeyText, {1}, true, false, -30, [](std::vector<tagVertex3d> v) { return v; }},
        {"one vertex on the grid",
         kMoveKeyText,
         {1},
         false,
         true,
         -13,
         [](std::vector<tagVertex3d> v) {
             v[1] = {2, 10, 0};
             return v;
         }},
        {"Move All moves every vertex",
         kMoveAllKeyText,
         {},
         false,
         false,
         -10,
         [](std::vector<tagVertex3d> v) {
             for (tagVertex3d& p : v)
                 p.x += 1;
             return v;
         }},
        {"uniform scale 1.1 about the centre",
         kScaleKeyText,
         {1, 3},
         false,
         false,
         100,
         [](std::vector<tagVertex3d> v) {
             v[1].y = 10.5f - 0.55f;
             v[3].y = 10.5f + 0.55f;
             return v;
         }},
    };
    // With granularity 0.1, 13 pixels to the left take vertex 1 from x = 1 to 2.3, which the grid
    // rounds to 2. The scale row uses a thousandth for each pixel: 100 pixels give 1.1, and half
    // the distance between the two vertices grows from 0.5 to 0.55 around y = 10.5.
    for (const Case& c : cases) {
        xview_->snapToGrid = c.snap;
        Select(c.selected);
        const auto tool = Start(c.tool);
        if (c.lockAll) {
            const auto move = As<IMove>(tool.Get());
            move->put_LockX(VARIANT_TRUE);
            move->put_LockY(VARIANT_TRUE);
            move->put_LockZ(VARIANT_TRUE);
        }
        // This compares addresses, which works because the table holds the same constants. The two
        // tools have different interfaces, so each must be asked for its own, and the scale tool
        // has no granularity to set here.
        if (c.tool == kMoveAllKeyText)
            As<IMoveAll>(tool.Get())->put_Granularity(0.1f);
        else if (c.tool == kMoveKeyText)
            As<IMove>(tool.Get())->put_Granularity(0.1f);
        Drag(tool.Get(), kFront, {{100, 100}, {100 + c.dx, 100}});
        ASSERT_EQ(keys_->FrameExists(4), S_OK) << c.what << ": the key the press made stays";
        ExpectKey(4, c.expected(Raised()), c.what);
        // The undo must take the key away again even where all axes were locked and just the key
        // was made. That also gives the next case a frame 4 without a key.
        handler_->Undo(1);
        EXPECT_NE(keys_->FrameExists(4), S_OK) << c.what;
        handler_->Clear();
    }
}

TEST_F(XformMeshKeys, RotatingTheKeyTurnsAboutTheSelectionsCentre)
{
    Select({0, 1});
    const auto tool = Start(kRotateKeyText);
    const auto rotate = As<IRotate>(tool.Get());
    // No origin is set, so the default pivot applies, which is the centre of the selected vertices
    // in the key and not in the mesh.
    rotate->put_AngleZ(180);
    ASSERT_EQ(rotate->put_Rotate(VARIANT_TRUE), S_OK);
    std::vector<tagVertex3d> edited = Raised();
    std::swap(edited[0], edited[1]); // half a turn about their centre (0.5, 10, 0)
    ExpectKey(4, edited, "half a turn");
}

TEST_F(XformMeshKeys, AnUndoAfterTheKeyListLostVerticesWritesOnlyThoseLeft)
{
    Select({1, 7});
    const auto tool = Start(kMoveKeyText);
    As<IMove>(tool.Get())->put_MoveZ(2);
    ASSERT_EQ(As<IToolApply>(tool.Get())->Apply(23), S_OK);
    ASSERT_EQ(keys_->FrameExists(4), S_OK);
    // The mesh and its key lists lose half their vertices outside the history.
    handler_->PreventUndoUnits(1);
    // Shrinks the mesh while no undo units are recorded, so the move of the key stays the latest
    // step. The count read from the key list afterwards confirms that the list shrank with the
    // mesh, which is the state this test needs.
    ASSERT_EQ(mesh_->SetVertexCount(4), S_OK);
    handler_->PreventUndoUnits(0);
    LONG left = 0;
    ASSERT_EQ(keys_->GetNumVertices(&left), S_OK);
    ASSERT_EQ(left, 4);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_NE(keys_->FrameExists(4), S_OK);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ASSERT_EQ(keys_->FrameExists(4), S_OK);
    // The step was recorded for eight vertices, with 1 and 7 moved. After the redo only the first
    // four can be written, so the change of vertex 1 is back and that of vertex 7 has no place any
    // more.
    std::vector<tagVertex3d> edited = Raised();
    edited.resize(4);
    edited[1].z += 2;
    ExpectKey(4, edited, "the four vertices left, vertex 1 moved");
}

TEST_F(XformMeshKeys, ActivationAsksWhileSkeletalAnimationIsShownAndADragNeedsAnAnimation)
{
    // The view preferences the tools read: "./schema/preferences/view".
    const ComPtr<IUserClass> folder = DefineClassIn(record_, L"PreferenceFolder");
    const ComPtr<IUserClass> viewClass = DefineClassIn(record_, L"ViewPreferences");
    AddPropertyIn(top_.Get(), viewClass.Get(), L"AnimationType", L"Long");
    ComPtr<IUserObject> schema, preferences, view;
    ASSERT_EQ(top_->GetObjectByPath(L"./Schema", schema.put()), S_OK);
    ASSERT_EQ(schema->CreateChild(L"Preferences", folder.Get(), nullptr, preferences.put()), S_OK);
    ASSERT_EQ(preferences->CreateChild(L"View", viewClass.Get(), nullptr, view.put()), S_OK);
    host_->userInterface = top_;
    // Reads the preference anew at each call. The value is converted to a 32-bit integer first,
    // since the type it is stored with need not be the one read here.
    auto animationType = [&] {
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(view->GetValueByName(L"AnimationType", &value), S_OK);
        VariantChangeType(&value, &value, 0, VT_I4);
        return V_I4(&value);
    };
    const auto tool = Start(kRotateKeyText);
    struct Case {
        int answer;
        LONG after;
        size_t questions;
    } cases[] = {{IDNO, 0, 1}, {IDYES, 1, 2}, {IDYES, 1, 2}}; // the last: vertex animation shown, no question
    // The same tool is activated three times and the question count runs on. No leaves the
    // preference at 0, so the second activation asks again; Yes sets it to 1, so the third does
    // not ask and the count stays at 2. SetActive succeeds in each case, even after No.
    for (const Case& c : cases) {
        g_answer = c.answer;
        ASSERT_EQ(tool->SetActive(1), S_OK);
        EXPECT_EQ(animationType(), c.after);
        ASSERT_EQ(g_questions.size(), c.questions);
        EXPECT_EQ(g_questions.back().caption, L"Rotate Mesh Key");
        EXPECT_EQ(g_questions.back().text.substr(0, 43), L"You are currently viewing skeletal animatio");
    }

    g_questions.clear();
    handler_->Clear();
    // Without a selected animation there is nothing to hold a key. The drag must ask once over the
    // whole gesture and leave neither a key nor an undo step.
    host_->selectedAnimation = nullptr;
    Select({1});
    Drag(tool.Get(), kFront, {{100, 100}, {150, 100}});
    ASSERT_EQ(g_questions.size(), 1u);
    EXPECT_EQ(g_questions[0].text, L"You must select an animation first.");
    EXPECT_EQ(g_questions[0].caption, L"Animation Tool");
    EXPECT_EQ(UndoSteps(), 0);
    EXPECT_NE(keys_->FrameExists(4), S_OK);
}

// ---- the object tools on a small skeleton ----

// A root bone "hip" at (0, 1, 0) with a child "leg" one unit below it and a
// grandchild "foot" one unit below that, in a character with the animation
// "Walk" (key lists without keys).
class XformObjects : public XformTools {
protected:
    // Each bone's place is given relative to its parent, so in the world the hip is at (0, 1, 0),
    // the leg at (0, 0, 0) and the foot at (0, -1, 0). These are the rest positions that the tests
    // compare with. Clearing the history keeps an undo from removing the bones.
    void SetUp() override
    {
        XformTools::SetUp();
        Bstr name(L"Walk");
        ASSERT_EQ(character_->CreateAnimation(name.b, walk_.put()), S_OK);
        ASSERT_EQ(walk_->put_NumFrames(10), S_OK);
        hip_ = MakeBone(L"hip", 1, nullptr, {0, 1, 0});
        leg_ = MakeBone(L"leg", 2, hip_.Get(), {0, -1, 0});
        foot_ = MakeBone(L"foot", 3, leg_.Get(), {0, -1, 0});
        handler_->Clear();
    }
    void TearDown() override
    {
        hip_ = leg_ = foot_ = nullptr;
        walk_ = nullptr;
        XformTools::TearDown();
    }
    // Makes a bone below a parent, or directly in the skeleton when the parent is null. The offset
    // goes into elements 12 to 14, the translation row of the matrix. The id is distinct for each
    // bone in a test: 1 to 3 are taken by the setup and the extra "prop" bones use 9.
    ComPtr<IBone> MakeBone(const wchar_t* name, BYTE id, IBone* parent, tagVertex3d at)
    {
        CMat4 local;
        local.m[12] = at.x, local.m[13] = at.y, local.m[14] = at.z;
        Bstr text(name);
        ComPtr<IBone> bone;
        const HRESULT hr = parent ? parent->CreateBone(text.b, id, &local, bone.put())
                                  : skeleton_->CreateBone(text.b, id, &local, bone.put());
        EXPECT_EQ(hr, S_OK) << "bone " << int(id);
        return bone;
    }
    static CMat4 Local(IBone* bone)
    {
        CMat4 m;
        EXPECT_EQ(bone->get_LocalMatrix(&m), S_OK);
        return m;
    }
    // The bone's world matrix: its local matrix times its ancestors'.
    static CMat4 World(IBone* bone)
    {
        CMat4 world = Local(bone);
        ComPtr<IUserObject> parent;
        // Walks up through GetParent and stops at the first object that is not a bone. Each
        // ancestor is multiplied on the right, the order for matrices that keep their translation
        // in the last row. The parent pointer is emptied on each pass so that the loop condition
        // tests a new answer.
        for (ComPtr<IUserObject> at = As<IUserObject>(bone); SUCCEEDED(at->GetParent(parent.put())) && parent;) {
            ComPtr<IBone> parentBone;
            if (FAILED(parent.As(&parentBone)))
                break;
            world.Multiply(Local(parentBone.Get()));
            at = parent;
            parent = nullptr;
        }
        return world;
    }
    static void ExpectPosition(IBone* bone, tagVertex3d expected, const std::string& what)
    {
        const CMat4 w = World(bone);
        EXPECT_NEAR(w.m[12], expected.x, 1e-4) << what;
        EXPECT_NEAR(w.m[13], expected.y, 1e-4) << what;
        EXPECT_NEAR(w.m[14], expected.z, 1e-4) << what;
    }
    // The bone's translation keys in "Walk".
    static std::map<LONG, tagVertex3d> TranslationKeys(IBone* bone)
    {
        // Searches the bone's children for key lists and collects the translation keys by frame. A
        // bone without such a list, or with an empty track, gives an empty map, which the tests
        // read as no key written.
        std::map<LONG, tagVertex3d> keys;
        ComPtr<IUserObject> child;
        As<IUserObject>(bone)->GetFirstChild(child.put());
        for (; child;) {
            ComPtr<IAnimKeyList> list;
            if (SUCCEEDED(child.As(&list))) {
                ComPtr<IUnknown> found;
                ComPtr<IKeyFrameList> track;
                if (SUCCEEDED(list->GetTranslationList(found.put())) && SUCCEEDED(found.As(&track))) {
                    LONG frame = -1;
                    track->GetFirstFrame(&frame);
                    // Frames count from 1, so a first frame of 0 or below means there are no keys.
                    // The walk stops when the next frame does not lie further on, and the guard of
                    // 20 steps keeps a faulty chain from looping for ever.
                    for (int guard = 0; frame > 0 && guard < 20; ++guard) {
                        tagVertex3d v{};
                        // Reads three floats through the address of x, which relies on x, y and z
                        // lying next to each other in the struct.
                        track->GetValues(frame, &v.x, 3);
                        keys[frame] = v;
                        LONG next = -1;
                        if (track->GetNextFrame(frame, &next) != S_OK || next <= frame)
                            break;
                        frame = next;
                    }
                }
            }
            ComPtr<IUserObject> next;
            if (FAILED(child->GetNextSibling(next.put())))
                break;
            child = next;
        }
        return keys;
    }

    ComPtr<IAnimation> walk_;
    ComPtr<IBone> hip_, leg_, foot_;
};

TEST_F(XformObjects, MoveObjectMovesASelectedBoneOnceItsChildrenFollowingOrStaying)
{
    // Drag 10 pixels right and 20 down in the front view: (-1, -2, 0).
    const struct {
        const char* what;
        VARIANT_BOOL affectChildren;
        tagVertex3d leg;
    } rows[] = {
        {"AffectChildren", VARIANT_TRUE, {-1, -2, 0}},
        {"children stay", VARIANT_FALSE, {0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The selected child is not moved again by itself.
        SelectBone(hip_.Get());
        // The leg is selected along with its parent. With AffectChildren it gets the hip's move
        // once, to (-1, -2, 0), and not a second time for its own selection. Without it the leg
        // keeps its world place, so its local matrix has to take up the opposite move.
        SelectBone(leg_.Get());
        const auto tool = Start(kMoveObjectText);
        As<IMoveObject>(tool.Get())->put_AffectChildren(row.affectChildren);
        Drag(tool.Get(), kFront, {{100, 100}, {104, 108}, {110, 120}});
        ExpectPosition(hip_.Get(), {-1, -1, 0}, "hip");
        ExpectPosition(leg_.Get(), row.leg, "leg");
        // The grandchild follows its parent either way.
        ExpectPosition(foot_.Get(), {row.leg.x, row.leg.y - 1, 0}, "foot");
        EXPECT_EQ(UndoSteps(), 1);
        EXPECT_EQ(LastUndo(), L"Move Object");
        ASSERT_EQ(handler_->Undo(1), S_OK);
        ExpectPosition(hip_.Get(), {0, 1, 0}, "hip undone");
        ExpectPosition(leg_.Get(), {0, 0, 0}, "leg undone");
        handler_->Clear();
    }
}

TEST_F(XformObjects, AClickOrANoSelectionDragLeavesNoUndoStep)
{
    const char* texts[] = {kMoveObjectText, kRotateObjectText, kRotateObjectLocalText, kScaleObjectText};
    // Each tool goes through three gestures: a click, a drag that returns to its start, and a drag
    // with nothing selected. The help texts are cleared at the end of each pass so that the check
    // for silence starts afresh with the next tool.
    for (const char* text : texts) {
        SelectBone(hip_.Get());
        const auto tool = Start(text);
        Drag(tool.Get(), kFront, {{50, 50}});
        ExpectPosition(hip_.Get(), {0, 1, 0}, text);
        // Dragging away and back ends where it began.
        Drag(tool.Get(), kFront, {{50, 50}, {90, 70}, {50, 50}});
        ExpectPosition(hip_.Get(), {0, 1, 0}, text);
        EXPECT_EQ(UndoSteps(), 0) << text;
        EXPECT_TRUE(host_->helpTexts.empty()) << text;
        SelectBone(hip_.Get(), false);
        Drag(tool.Get(), kFront, {{50, 50}, {90, 70}});
        // An assertion and not a mere expectation, because the next line reads the last element
        // and needs the list not to be empty.
        ASSERT_FALSE(host_->helpTexts.empty()) << text;
        EXPECT_EQ(host_->helpTexts.back().first, L"Please select at least one bone.") << text;
        EXPECT_EQ(UndoSteps(), 0) << text;
        host_->helpTexts.clear();
    }
}

TEST_F(XformObjects, WorldSpaceMovesTheBoneToTheTypedPosition)
{
    const struct {
        const char* what;
        tagVertex3d typed;
        tagVertex3d hip;
    } rows[] = {
        {"its own position", {0, 1, 0}, {0, 1, 0}},
        {"another position", {2, 3, -1}, {2, 3, -1}},
    };
    SelectBone(leg_.Get());
    // The leg is made the host's primary bone as well as being selected. Both are set here because
    // the typed position is meant for one particular bone.
    host_->selectedBone = leg_;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto tool = Start(kMoveObjectText);
        const auto move = As<IMoveObject>(tool.Get());
        // In world space the typed numbers are a target and not a distance. The leg stands at (0,
        // 0, 0): the first row asks for just that place and so leaves no undo step, and the second
        // asks for (2, 2, -1). The table gives the matching hip positions, hence the 1 taken off
        // y.
        move->put_CoordSpace(1);
        move->put_MoveX(row.typed.x);
        move->put_MoveY(row.typed.y - 1);
        move->put_MoveZ(row.typed.z);
        ASSERT_EQ(move->put_Move(VARIANT_TRUE), S_OK);
        // The leg sits one unit below the hip.
        ExpectPosition(leg_.Get(), {row.hip.x, row.hip.y - 1, row.hip.z}, "leg");
        ExpectPosition(hip_.Get(), {0, 1, 0}, "hip");
        const bool moved = row.typed.x != 0 || row.typed.y != 1 || row.typed.z != 0;
        EXPECT_EQ(UndoSteps(), moved ? 1 : 0);
        handler_->Clear();
    }
}

TEST_F(XformObjects, ScaleObjectClampsAFactorAtATenThousandth)
{
    SelectBone(hip_.Get());
    host_->selectedBone = hip_;
    const auto tool = Start(kScaleObjectText);
    const auto scale = As<IScaleObject>(tool.Get());
    scale->put_ScaleX(-3);
    float stored = 1;
    scale->get_ScaleX(&stored);
    EXPECT_EQ(stored, 0);
    // The entry is stored as 0 but applied as 0.0001. A factor of 0 would make the bone's matrix
    // singular, so that it could not be inverted any more. The other axes keep their factor of 1,
    // as element 5 shows.
    ASSERT_EQ(scale->put_Scale(VARIANT_TRUE), S_OK);
    const CMat4 local = Local(hip_.Get());
    EXPECT_NEAR(local.m[0], 0.0001f, 1e-7);
    EXPECT_NEAR(local.m[5], 1, 1e-6);
    // About the primary bone: it stays where it was.
    ExpectPosition(hip_.Get(), {0, 1, 0}, "hip");
    // A drag to the far left asks for a negative factor; it is clamped too.
    Drag(tool.Get(), kFront, {{500, 0}, {0, 0}});
    EXPECT_GT(Local(hip_.Get()).m[0], 0);
}

TEST_F(XformObjects, ScaleObjectHonoursLocksOutsideThePerspectiveView)
{
    const struct {
        const char* what;
        SHORT view;
        float x; // the hip's X row length after a uniform 1.5 with LockX
    } rows[] = {
        {"Front", kFront, 1},
        {"Perspective ignores the locks", kPerspective, 1.5f},
    };
    SelectBone(hip_.Get());
    host_->selectedBone = hip_;
    // 500 pixels to the right give a uniform 1.5. In the Front view the lock keeps x at 1 while y
    // grows, and in the perspective view x grows with it. The undo at the end brings the hip back
    // to scale 1 for the second row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto tool = Start(kScaleObjectText);
        As<IScaleObject>(tool.Get())->put_LockX(VARIANT_TRUE);
        Drag(tool.Get(), row.view, {{0, 0}, {500, 0}});
        const CMat4 local = Local(hip_.Get());
        EXPECT_NEAR(local.m[0], row.x, 1e-5);
        EXPECT_NEAR(local.m[5], 1.5f, 1e-5);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        handler_->Clear();
    }
}

TEST_F(XformObjects, RotationsTurnAboutTheUserPointByNumbersAndByDrag)
{
    // A bone at the user point keeps its position while it turns; one
    // elsewhere swings round it.
    const tagVertex3d user{5, 0, 0};
    // Made directly in the skeleton, so its local position is also its world position. Its
    // creation would be a step in the history, which is why the history is cleared before the
    // turns start.
    const auto boneAtPoint = MakeBone(L"prop", 9, nullptr, user);
    handler_->Clear();
    for (bool byDrag : {false, true}) {
        SCOPED_TRACE(byDrag ? "by drag" : "by numbers");
        SelectBone(boneAtPoint.Get());
        SelectBone(hip_.Get());
        const auto tool = Start(kRotateObjectText);
        const auto rotate = As<IRotateObject>(tool.Get());
        // With Origin 2 the pivot is the user point. Typed turns take it from X, Y and Z, and a
        // drag takes it from where the mouse was pressed. The drag covers 180 pixels, which at
        // half a degree each is the same quarter turn as the typed 90.
        rotate->put_Origin(2);
        if (byDrag) {
            // The press at (50, 0) is the world point (5, 0, 0) of the front view.
            Drag(tool.Get(), kFront, {{50, 0}, {140, 0}, {230, 0}});
        } else {
            rotate->put_X(user.x);
            rotate->put_Y(user.y);
            rotate->put_Z(user.z);
            rotate->put_AngleZ(90);
            ASSERT_EQ(rotate->put_Rotate(VARIANT_TRUE), S_OK);
        }
        ExpectPosition(boneAtPoint.Get(), user, "bone at the point");
        EXPECT_NEAR(std::fabs(World(boneAtPoint.Get()).m[0]), 0, 1e-4) << "turned a quarter";
        const CMat4 hip = World(hip_.Get());
        // The hip starts 5 units left of and 1 above the point, so its distance is the square root
        // of 26. A quarter turn takes it to (4, -5) or (6, 5), depending on the direction. The
        // checks accept either, since the two ways of turning need not agree in sign.
        EXPECT_NEAR(std::hypot(hip.m[12] - 5, hip.m[13]), std::sqrt(26.0f), 1e-4) << "on its circle";
        EXPECT_GT(std::fabs(hip.m[12]), 1) << "swung round";
        ASSERT_EQ(handler_->Undo(1), S_OK);
        ExpectPosition(hip_.Get(), {0, 1, 0}, "undone");
        handler_->Clear();
    }
}

TEST_F(XformObjects, RotateObjectLocalTurnsTheBoneAboutItsOwnOrigin)
{
    SelectBone(leg_.Get());
    const auto tool = Start(kRotateObjectLocalText);
    const auto rotate = As<IRotateObjectLocal>(tool.Get());
    // The local tool has no need of a pivot: the bone turns in its own axes, so the leg stays at
    // (0, 0, 0). The foot hangs at (0, -1, 0) from it and ends at x = 1 or x = -1 with y = 0.
    rotate->put_AngleZ(90);
    ASSERT_EQ(rotate->put_Rotate(VARIANT_TRUE), S_OK);
    ExpectPosition(leg_.Get(), {0, 0, 0}, "leg");
    // The foot, one unit down the leg's own Y axis, swings a quarter round.
    const CMat4 foot = World(foot_.Get());
    EXPECT_NEAR(std::fabs(foot.m[12]), 1, 1e-4);
    EXPECT_NEAR(foot.m[13], 0, 1e-4);
    EXPECT_EQ(LastUndo(), L"Rotate Object Local");
}

TEST_F(XformObjects, CorrectAnimationsRewritesKeysOnlyAtTheFinalStep)
{
    for (VARIANT_BOOL correct : {VARIANT_FALSE, VARIANT_TRUE}) {
        SCOPED_TRACE(correct ? "correcting" : "not correcting");
        SelectBone(hip_.Get());
        const auto tool = Start(kMoveObjectText);
        As<IMoveObject>(tool.Get())->put_CorrectAnimations(correct);
        // The gesture is written out instead of using Drag, so that the keys can be looked at
        // between the last move and the release. The bone itself follows during the drag, but its
        // animation keys are to be written just once, at the end.
        ASSERT_EQ(tool->SetStartPoint(0, 0, kFront, 100, 100), S_OK);
        ASSERT_EQ(tool->SetCurPoint(0, 0, kFront, 80, 100), S_OK);
        ASSERT_EQ(tool->SetCurPoint(0, 0, kFront, 70, 100), S_OK);
        EXPECT_TRUE(TranslationKeys(hip_.Get()).empty()) << "no key while dragging";
        ASSERT_EQ(tool->SetLastPoint(0, 0, kFront), S_OK);
        ExpectPosition(hip_.Get(), {3, 1, 0}, "hip");
        // The hip ends 3 units along x, from 30 pixels to the left. With correction the key at
        // frame 1 holds -3, so rest position and key add up to the old place and the animation
        // looks the same as before. Without it no key is written.
        const auto keys = TranslationKeys(hip_.Get());
        if (!correct) {
            EXPECT_TRUE(keys.empty());
        } else {
            // The animated pose stays at the rest position the press found.
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_NEAR(keys.at(1).x, -3, 1e-4);
            EXPECT_NEAR(keys.at(1).y, 0, 1e-4);
        }
        EXPECT_EQ(UndoSteps(), 1);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_TRUE(TranslationKeys(hip_.Get()).empty()) << "undone";
        ExpectPosition(hip_.Get(), {0, 1, 0}, "undone");
        handler_->Clear();
    }
}

// ---- the combined tools: vertices and bones together ----

TEST_F(XformObjects, MoveChangesVerticesAndBonesInOneUndoStep)
{
    const struct {
        const char* what;
        bool lockY;
        tagVertex3d offset;
    } rows[] = {
        {"free", false, {-1, -2, 0}},
        {"LockY reaches both halves", true, {-1, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Select({1, 3});
        SelectBone(hip_.Get());
        const auto tool = Start(kMoveText);
        const auto move = As<IQdMove>(tool.Get());
        // One property on the combined tool has to lock both the vertices and the bones. If it
        // reached just one half, the vertex check or the hip check would show a y of -2.
        move->put_LockY(row.lockY ? VARIANT_TRUE : VARIANT_FALSE);
        Drag(tool.Get(), kFront, {{100, 100}, {104, 110}, {110, 120}});
        for (int i = 0; i < 8; ++i) {
            tagVertex3d expected = Corner(i);
            if (i == 1 || i == 3)
                expected = {expected.x + row.offset.x, expected.y + row.offset.y, expected.z};
            ExpectAt(i, expected, "vertex");
        }
        ExpectPosition(hip_.Get(), {row.offset.x, 1 + row.offset.y, 0}, "hip");
        // Two kinds of object change in one gesture, but the user made one edit. A single Undo(1)
        // therefore has to restore both the cube and the hip.
        EXPECT_EQ(UndoSteps(), 1);
        EXPECT_EQ(LastUndo(), L"Move");
        ASSERT_EQ(handler_->Undo(1), S_OK);
        ExpectCubeUnchanged("undone");
        ExpectPosition(hip_.Get(), {0, 1, 0}, "hip undone");
        EXPECT_TRUE(host_->helpTexts.empty());
        handler_->Clear();
    }
}

TEST_F(XformObjects, ACombinedClickLeavesNoUndoStep)
{
    Select({1, 3});
    SelectBone(hip_.Get());
    // Both kinds are selected, so each half of the tool has something to work on. Neither half may
    // leave a step behind, not even an empty one that merely groups the two.
    for (const char* text : {kMoveText, kRotateText}) {
        const auto tool = Start(text);
        Drag(tool.Get(), kFront, {{100, 100}});
        EXPECT_EQ(UndoSteps(), 0) << text;
    }
    ExpectCubeUnchanged("clicked");
    ExpectPosition(hip_.Get(), {0, 1, 0}, "clicked");
}

TEST_F(XformObjects, TheCombinedToolsAskForNoSelectionOfEitherKind)
{
    // Only a bone selected: the vertex half stays silent and the bone moves.
    Select({});
    SelectBone(leg_.Get());
    const auto tool = Start(kMoveText);
    const auto move = As<IQdMove>(tool.Get());
    // AffectChildren is the object half's.
    ASSERT_EQ(move->put_AffectChildren(VARIANT_FALSE), S_OK);
    VARIANT_BOOL affect = VARIANT_TRUE;
    ASSERT_EQ(move->get_AffectChildren(&affect), S_OK);
    EXPECT_EQ(affect, VARIANT_FALSE);
    // Ten pixels to the left move the leg one unit along +x. The foot keeps its world place at (0,
    // -1, 0) because the children are not to follow.
    Drag(tool.Get(), kFront, {{100, 100}, {90, 100}});
    EXPECT_TRUE(host_->helpTexts.empty());
    ExpectPosition(leg_.Get(), {1, 0, 0}, "leg");
    ExpectPosition(foot_.Get(), {0, -1, 0}, "the foot stays");
    ExpectCubeUnchanged("no vertex selected");
    EXPECT_EQ(LastUndo(), L"Move");
}

TEST_F(XformObjects, ANumericRotateTurnsVerticesAndBonesAboutTheUserPoint)
{
    Select({0});
    const auto prop = MakeBone(L"prop", 9, nullptr, {1, 0, 0});
    handler_->Clear();
    SelectBone(prop.Get());
    const auto tool = Start(kRotateText);
    const auto rotate = As<IQdRotate>(tool.Get());
    rotate->put_Origin(2);
    // X alone is set, and the user point is then (1, 0, 0), the place of the bone. Vertex 0 lies
    // one unit to its left and so ends at (1, 1, 0) or (1, -1, 0), which is why y is compared
    // without its sign.
    rotate->put_X(1);
    rotate->put_AngleZ(90);
    ASSERT_EQ(rotate->put_Rotate(VARIANT_TRUE), S_OK);
    // The bone at the user point stays; vertex 0 at the origin swings a
    // quarter round it, one unit from it.
    ExpectPosition(prop.Get(), {1, 0, 0}, "bone at the point");
    const tagVertex3d v = At(0);
    EXPECT_NEAR(v.x, 1, 1e-4);
    EXPECT_NEAR(std::fabs(v.y), 1, 1e-4);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastUndo(), L"Rotate");
}

// ---- the whole-character tools ----

class XformWhole : public XformObjects {
protected:
    // Places in the list that AllTools returns, matching the table in
    // HandsOutItsToolsInTheToolBoxOrder. They must be changed together with that order.
    enum Tool {
        kMoveAll = 6,
        kMoveEntireMesh = 7,
        kMoveEntireSkeleton = 8,
        kRotateAll = 11,
        kScaleAll = 16,
        kScaleEntireSkeleton = 18
    };
    // Starts a tool by its place in the list. The Entire Mesh and Entire Skeleton variants share a
    // class with the All tools, so they are picked from the list and not made by an identifier.
    // The other tools of the list are let go at once, and the chosen one is shut down in TearDown
    // like those from Start.
    ComPtr<IVisualPlugin> StartNth(Tool index)
    {
        ComPtr<IVisualPlugin> tool = AllTools()[size_t(index)];
        EXPECT_EQ(tool->Startup(host_.Get(), xview_.Get()), S_OK);
        started_.push_back(tool);
        return tool;
    }
    // Returns the first child of the bone that is a key list, or null when there is none. In this
    // fixture "Walk" is the one animation, so the first list is its list.
    static ComPtr<IAnimKeyList> KeysOf(IBone* bone)
    {
        ComPtr<IUserObject> child;
        As<IUserObject>(bone)->GetFirstChild(child.put());
        while (child) {
            ComPtr<IAnimKeyList> list;
            if (SUCCEEDED(child.As(&list)))
                return list;
            ComPtr<IUserObject> next;
            if (FAILED(child->GetNextSibling(next.put())))
                break;
            child = next;
        }
        return nullptr;
    }
    // Keys in "Walk" at frames 3 (a turn) and 7 (a step) of the hip.
    void KeyTheHip()
    {
        // A turn is stored as a whole matrix of 16 floats and a step as three, each in its own
        // track. Using different frames for the two makes the correction handle keys of both
        // kinds, at frames where the other track has none.
        const auto list = KeysOf(hip_.Get());
        ASSERT_TRUE(list);
        ComPtr<IUnknown> found;
        ComPtr<IKeyFrameList> turn, step;
        ASSERT_EQ(list->GetRotationList(found.put()), S_OK);
        ASSERT_EQ(found.As(&turn), S_OK);
        found = nullptr;
        ASSERT_EQ(list->GetTranslationList(found.put()), S_OK);
        ASSERT_EQ(found.As(&step), S_OK);
        CMat4 r;
        r.RotationXYZDegrees(0, 0, 30);
        ASSERT_EQ(turn->SetValues(3, r.m, 16), S_OK);
        const float to[3] = {0, 0.5f, 2};
        ASSERT_EQ(step->SetValues(7, to, 3), S_OK);
        handler_->Clear();
    }
    // The animated pose is the key's matrix times the bone's rest matrix. The hip has no parent
    // bone, so this is its pose in the world. Frame 1 is included although KeyTheHip sets no key
    // there, so that the start of the animation is compared as well.
    std::map<LONG, CMat4> PosedHip()
    {
        std::map<LONG, CMat4> posed;
        const auto list = KeysOf(hip_.Get());
        for (LONG frame : {1, 3, 7}) {
            CMat4 key;
            EXPECT_EQ(list->GetTransformByFrame(frame, &key), S_OK);
            key.Multiply(Local(hip_.Get()));
            posed[frame] = key;
        }
        return posed;
    }
    // Copies whole vertices, flags and all, for the byte comparison in the test of the
    // entire-skeleton tools. Faces below does the same for the triangles.
    std::vector<tagVornVertex> Vertices()
    {
        CMeshLock lock(mesh_.Get());
        return std::vector<tagVornVertex>(lock.vertices, lock.vertices + lock.vertexCount);
    }
    std::vector<tagVornTriangle> Faces()
    {
        CMeshLock lock(mesh_.Get());
        return std::vector<tagVornTriangle>(lock.faces, lock.faces + lock.faceCount);
    }
};

TEST_F(XformWhole, MoveAllMovesEveryVertexAndTheSkeletonKeepingThePoseOfTheWalk)
{
    KeyTheHip();
    const std::map<LONG, CMat4> posed = PosedHip();
    const auto tool = StartNth(kMoveAll);
    const auto move = As<IQdMoveAll>(tool.Get());
    // The rest position moves 10 units, so the keys have to take up the opposite for the animated
    // pose to stay. No property asks for this: the tool corrects animations by default. Nothing is
    // selected either, as this tool works on the whole character.
    move->put_MoveX(10);
    ASSERT_EQ(move->put_Move(VARIANT_TRUE), S_OK);
    for (int i = 0; i < 8; ++i) {
        const tagVertex3d c = Corner(i);
        ExpectAt(i, {c.x + 10, c.y, c.z}, "moved");
    }
    ExpectPosition(hip_.Get(), {10, 1, 0}, "hip");
    ExpectPosition(foot_.Get(), {10, -1, 0}, "the foot follows");
    // Animated, the hip stands where it stood at every keyed frame.
    const std::map<LONG, CMat4> after = PosedHip();
    for (const auto& [frame, expected] : posed)
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(after.at(frame).m[e], expected.m[e], 1e-4) << "frame " << frame << " element " << e;
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastUndo(), L"Move All");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ExpectCubeUnchanged("undone");
    ExpectPosition(hip_.Get(), {0, 1, 0}, "hip undone");
    const std::map<LONG, CMat4> undone = PosedHip();
    for (const auto& [frame, expected] : posed)
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(undone.at(frame).m[e], expected.m[e], 1e-5) << "undone frame " << frame;
}

TEST_F(XformWhole, ADragIsOneStepAndCorrectsTheKeysOnce)
{
    const auto tool = StartNth(kMoveAll);
    // The moves are 10, 30 and 20 pixels away from the press, so the last one counts: 2 units
    // along +x. Corrections that were added up at every move would give -6 in the key instead of
    // -2.
    Drag(tool.Get(), kFront, {{100, 100}, {90, 100}, {70, 100}, {80, 100}});
    ExpectPosition(hip_.Get(), {2, 1, 0}, "hip");
    ExpectAt(0, {2, 0, 0}, "vertex 0");
    const auto keys = TranslationKeys(hip_.Get());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NEAR(keys.at(1).x, -2, 1e-4) << "the final move only, not the steps added up";
    EXPECT_EQ(UndoSteps(), 1);
    // A click leaves no step at all.
    handler_->Clear();
    // The hip stays at its new place from the drag above, which is the start for these clicks.
    // Each tool gets a plain click and a drag that returns, and no selection is needed, so no help
    // text may appear either.
    for (Tool t : {kMoveAll, kRotateAll, kScaleAll, kMoveEntireSkeleton}) {
        const auto again = StartNth(t);
        Drag(again.Get(), kFront, {{100, 100}});
        Drag(again.Get(), kFront, {{100, 100}, {150, 120}, {100, 100}});
        EXPECT_EQ(UndoSteps(), 0) << t;
    }
    ExpectPosition(hip_.Get(), {2, 1, 0}, "hip after clicks");
    EXPECT_TRUE(host_->helpTexts.empty());
}

TEST_F(XformWhole, ScaleAllByOneAndAHalfKeepsUnitNormals)
{
    {
        // Unit corner normals, which a scale without normalising would stretch to 1.5.
        CMeshLock lock(mesh_.Get());
        // The vector (0.6, 0.8, 0) has length 1 and points along none of the axes. After the scale
        // each normal has to have length 1 again, whatever its direction.
        for (LONG f = 0; f < lock.faceCount; ++f)
            for (tagVertex3d& n : lock.faces[f].normals)
                n = {0.6f, 0.8f, 0};
    }
    handler_->Clear();
    const auto tool = StartNth(kScaleAll);
    // 500 pixels right: a factor of 1.5 about the centre of every vertex.
    Drag(tool.Get(), kFront, {{0, 0}, {250, 0}, {500, 0}});
    ExpectAt(7, {1.25f, 1.25f, 1.25f}, "corner 7");
    ExpectAt(0, {-0.25f, -0.25f, -0.25f}, "corner 0");
    ExpectPosition(hip_.Get(), {-0.25f, 1.25f, -0.25f}, "hip");
    // The bone takes the factor into its own matrix as well as moving away from the centre. Its
    // position is scaled about the mesh's centre (0.5, 0.5, 0.5): (0, 1, 0) goes to (-0.25, 1.25,
    // -0.25).
    EXPECT_NEAR(Local(hip_.Get()).m[0], 1.5f, 1e-5);
    for (const tagVornTriangle& face : Faces())
        for (const tagVertex3d& n : face.normals)
            EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1, 1e-4);
}

TEST_F(XformWhole, RotateAllInTheTopViewTurnsTheRootAboutTheCentre)
{
    const auto tool = StartNth(kRotateAll);
    // Half a degree a pixel: 180 pixels make a quarter turn about Y.
    Drag(tool.Get(), kTop, {{0, 0}, {90, 0}, {180, 0}});
    // The hip starts half a unit from the centre in both x and z, so its distance from the axis is
    // the square root of 0.5 and must stay that. A quarter turn about y moves the bone's x axis
    // onto z: element 0 becomes 0 and element 2 becomes 1 or -1, depending on the direction.
    const CMat4 hip = World(hip_.Get());
    EXPECT_NEAR(hip.m[13], 1, 1e-4) << "turned about Y";
    EXPECT_NEAR(std::hypot(hip.m[12] - 0.5f, hip.m[14] - 0.5f), std::sqrt(0.5f), 1e-4) << "about the centre";
    EXPECT_NEAR(hip.m[0], 0, 1e-4) << "a quarter turn";
    EXPECT_NEAR(std::fabs(hip.m[2]), 1, 1e-4);
    // Vertex 0 swings round the centre as well.
    const tagVertex3d v = At(0);
    EXPECT_NEAR(std::hypot(v.x - 0.5f, v.z - 0.5f), std::sqrt(0.5f), 1e-4);
    EXPECT_GT(std::fabs(v.x) + std::fabs(v.z), 0.5f);
    EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(XformWhole, EntireSkeletonLeavesTheMeshAndEntireMeshTheSkeleton)
{
    // Copies taken before any tool has run. They are compared byte by byte below, so that even a
    // rounding difference or a changed flag in the mesh counts as touching it.
    const std::vector<tagVornVertex> vertices = Vertices();
    const std::vector<tagVornTriangle> faces = Faces();
    for (Tool t : {kMoveEntireSkeleton, kScaleEntireSkeleton}) {
        const auto tool = StartNth(t);
        Drag(tool.Get(), kFront, {{100, 100}, {200, 120}});
        EXPECT_NE(World(hip_.Get()).m[12], 0) << t;
        const std::vector<tagVornVertex> nowVertices = Vertices();
        const std::vector<tagVornTriangle> nowFaces = Faces();
        ASSERT_EQ(nowVertices.size(), vertices.size());
        ASSERT_EQ(nowFaces.size(), faces.size());
        EXPECT_EQ(std::memcmp(nowVertices.data(), vertices.data(), vertices.size() * sizeof(tagVornVertex)), 0) << t;
        EXPECT_EQ(std::memcmp(nowFaces.data(), faces.data(), faces.size() * sizeof(tagVornTriangle)), 0) << t;
        EXPECT_EQ(UndoSteps(), 1) << t;
        // The hip goes back to its rest place before the next tool runs, so the check that it
        // moved is not met by what the tool before it did.
        ASSERT_EQ(handler_->Undo(1), S_OK);
        ExpectPosition(hip_.Get(), {0, 1, 0}, "undone");
        handler_->Clear();
    }
    const auto tool = StartNth(kMoveEntireMesh);
    Drag(tool.Get(), kFront, {{100, 100}, {90, 100}});
    ExpectAt(0, {1, 0, 0}, "mesh moved");
    ExpectPosition(hip_.Get(), {0, 1, 0}, "the skeleton stays");
}

} // namespace

namespace {

// Goes through every place of the list, so a new tool has to be sorted into one of the two groups.
// The tools are not started here: flags, granularity, values and pivot must work on a tool that
// has neither host nor view.
TEST(XformToolsLibrary, IToolControlDrivesTheTransformToolsButNotTheKeyToolsOrWidgets)
{
    const auto tools = AllTools();
    for (size_t i = 0; i < tools.size(); ++i) {
        ComPtr<IToolControl> control;
        const HRESULT hr = tools[i]->QueryInterface(IID_PPV_ARGS(control.put()));
        // The mesh-key tools (19 to 24) and the widgets (25 to 33) take no control.
        const bool controlled = i < 19 || i > 33;
        EXPECT_EQ(hr, controlled ? S_OK : E_NOINTERFACE) << i;
        if (!controlled || !control)
            continue;
        // A put changes only the bits of its mask.
        ULONG flags = 99;
        // The first put sets one flag and clears the rest of the low 16 bits. The second has the
        // mask 0x5 and the value 0x4, so it may change two bits, and kToolEmbedded has to survive
        // it. The mask of a get limits what is reported: with 0x4 the other flag is left out.
        EXPECT_EQ(control->PutControlFlags(kToolEmbedded, 0xFFFF), S_OK);
        EXPECT_EQ(control->PutControlFlags(0x4, 0x5), S_OK);
        EXPECT_EQ(control->GetControlFlags(0xFF, &flags), S_OK);
        EXPECT_EQ(flags, kToolEmbedded | 0x4) << i;
        EXPECT_EQ(control->GetControlFlags(0x4, &flags), S_OK);
        EXPECT_EQ(flags, 0x4u) << i;
        // The granularity is never negative.
        float scalar = 99;
        control->PutScalar(-3);
        EXPECT_EQ(control->GetScalar(&scalar), S_OK);
        EXPECT_EQ(scalar, 0) << i;
        control->PutScalar(2.5f);
        control->GetScalar(&scalar);
        EXPECT_EQ(scalar, 2.5f) << i;
    }

    // The first triple is each tool's entered values; Scale Normals keeps one magnitude.
    struct Case {
        // PutValues writes three numbers without saying what they are, and each tool stores them
        // as its own entered values. Reading one property back by number shows where they went.
        // Scale Normals has a single magnitude and takes the length of the triple, the square root
        // of 1 + 4 + 9, and does not limit it to 1 when storing it.
        size_t tool;
        DISPID property; // the value put by PutValues(1, 2, 3) reads back here
        float expected;
    } cases[] = {
        {5, 1, 1},                 // Move Mesh: MoveX
        {0, 6, 2},                 // Rotate Object: AngleY
        {16, 7, 3},                // Scale All: ScaleZ
        {4, 2, 2},                 // Move: MoveY
        {35, 5, std::sqrt(14.0f)}, // Scale Normals: Magnitude
    };
    for (const Case& c : cases) {
        const auto control = As<IToolControl>(tools[c.tool].Get());
        ASSERT_EQ(control->PutValues(1, 2, 3), S_OK);
        const auto dispatch = As<IDispatch>(tools[c.tool].Get());
        DISPPARAMS none{};
        VARIANT value;
        VariantInit(&value);
        ASSERT_EQ(dispatch->Invoke(c.property, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
                  S_OK)
            << c.tool;
        // The type is asserted before the value is read, because V_R4 reads the variant's memory
        // as a float whatever it really holds.
        ASSERT_EQ(V_VT(&value), VT_R4) << c.tool;
        EXPECT_NEAR(V_R4(&value), c.expected, 1e-5) << c.tool;
    }

    // Rotate Object keeps a pivot; Move Object has none and leaves the triple alone.
    float x = 9, y = 9, z = 9;
    const auto rotate = As<IToolControl>(tools[0].Get());
    rotate->PutPivot(1, 2, 3);
    EXPECT_EQ(rotate->GetPivot(&x, &y, &z), S_OK);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 2, 3}));
    x = y = z = 9;
    const auto move = As<IToolControl>(tools[2].Get());
    move->PutPivot(1, 2, 3);
    EXPECT_EQ(move->GetPivot(&x, &y, &z), S_OK);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({9, 9, 9}));
}

} // namespace

TEST_F(XformObjects, AFixedPivotOutlastsThePressUntilItIsReleased)
{
    // Rotate Object about the world origin, a quarter about Z: the hip at
    // (0, 1, 0) stays one unit from the origin; about the fixed pivot
    // (3, 1, 0) it stays three units from that.
    const tagVertex3d pivot{3, 1, 0};
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed" : "released");
        SelectBone(hip_.Get());
        const auto tool = Start(kRotateObjectText);
        const auto rotate = As<IRotateObject>(tool.Get());
        const auto control = As<IToolControl>(tool.Get());
        rotate->put_Origin(0);
        rotate->put_AngleZ(90);
        // PutPivot stores the point and FixPivot makes the tool keep it in place of the one that
        // Origin would give. After ReleasePivot the turn goes by Origin 0 again, although the
        // stored point has not been changed.
        control->PutPivot(pivot.x, pivot.y, pivot.z);
        control->FixPivot();
        if (!fixed)
            control->ReleasePivot();
        ASSERT_EQ(rotate->put_Rotate(VARIANT_TRUE), S_OK);
        const CMat4 hip = World(hip_.Get());
        if (fixed)
            EXPECT_NEAR(std::hypot(hip.m[12] - pivot.x, hip.m[13] - pivot.y), 3, 1e-4);
        else
            EXPECT_NEAR(std::hypot(hip.m[12], hip.m[13]), 1, 1e-4);
        // Staying on a circle would also be true of a hip that did not move. About the pivot (3,
        // 1, 0) it ends at x = 3, and about the origin at x = 1 or x = -1, so both cases pass 0.5
        // while the rest position at x = 0 does not.
        EXPECT_GT(std::fabs(hip.m[12]), 0.5f) << "turned";
        ASSERT_EQ(handler_->Undo(1), S_OK);
        handler_->Clear();
    }
}
