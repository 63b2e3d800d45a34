// The selection tools as the host gets them: from SelectTools.dll in
// "Plugins", through their exports and interfaces, against a stand-in view
// whose picking reports what the test chooses, over a started character
// whose undo history records each gesture. Modifier keys are held through
// the system's input, as the tools read them at the press.
#include "CategorizeProperties.h"
#include "CharacterFixture.h"
#include "CharacterRoot.h"
#include "OutlineGrid.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "PluginLibrary.h"
#include "HeldKey.h"
#include "HitTestStandIn.h"
#include "SelectTools_h.h"
#include "TestBstr.h"
#include "VisualPlugin.h"
#include "VornHitTest.h"
#include "com/EnumSnapshot.h"
#include "com/TypeInfo.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// Bits of the flags word that vertices and faces share. Setup and the undo check use the whole
// word, so a vertex of 3 is both selected and hidden, while Selection() prints only the selected
// bit.
constexpr USHORT kSelected = 1;
constexpr USHORT kHidden = 2;

// These texts must match the rows of the library's tool table; Lib().ByName turns each one into a
// tool. The last test also compares one of them by address, so they have to stay arrays used
// directly, not copied strings.
constexpr char kSelectVertexText[] = "{769C142B-6837-467b-B335-745CAA86ED5F}";
constexpr char kSelectFaceText[] = "{0874793E-6B4C-495e-88CD-F4D1F24C1416}";
constexpr char kSelectGroupText[] = "{5266615A-F80D-4a93-BFC2-A228D989C2DD}";
constexpr char kPointFaceText[] = "{24EF405F-E1F1-43d4-A3E4-6D47B3F2831C}";
constexpr char kBoxFaceText[] = "{9F08F6B0-F499-45ab-8019-6D2F176C8AED}";
constexpr char kFreeHandFaceText[] = "{08727785-58C6-4b82-8D45-D0A3EB4E96B9}";
constexpr char kPointVertexText[] = "{60B7F79B-C2D7-4219-A5EC-6C37ABB9ACC7}";
constexpr char kBoxVertexText[] = "{7105269D-11A6-4947-8BC9-C7E95182448A}";
constexpr char kFreeHandVertexText[] = "{B000540F-065E-49ba-92F7-48D298205EB1}";
constexpr char kPointGroupText[] = "{DDC9DE6A-9553-4252-AEF4-6453FCEC580D}";
constexpr char kBoxGroupText[] = "{B925B18C-0435-4d51-950F-90839C7D7FF7}";
constexpr char kFreeHandGroupText[] = "{89F94F34-DEFC-4272-9808-FC6F8C22AA7A}";

// The library, loaded once for the whole program like the host loads it.
const CPluginLibrary& Lib()
{
    // A function-local static loads the library at the first call and keeps it until the program
    // ends. All tests therefore share one module and its count of live objects, which is why the
    // checks of DllCanUnloadNow need earlier tests to have released their tools.
    static const CPluginLibrary library(L"SelectTools.dll");
    return library;
}

// Reads one text property through a pointer to its getter and checks the result code. The text
// starts as a bogus non-null pointer, so "(null)" can come back only if the getter itself wrote
// null, which the getters that answer E_NOTIMPL are also held to.
std::wstring Text(HRESULT (STDMETHODCALLTYPE IVisualPlugin::*get)(BSTR*), IVisualPlugin* tool, HRESULT expected)
{
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ((tool->*get)(&text), expected);
    std::wstring result = text ? text : L"(null)";
    SysFreeString(text);
    return result;
}

// Sets a property by name as a script would, through IDispatch. The number starts as a double and
// is converted in place to the wanted type: -1 as VT_BOOL becomes VARIANT_TRUE, 3 as VT_I2 the
// short 3. A failed ASSERT here leaves only this helper, not the calling test.
void Put(IVisualPlugin* tool, const wchar_t* name, VARTYPE type, double value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    ASSERT_EQ(VariantChangeType(&v, &v, 0, type), S_OK);
    ASSERT_EQ(PutPropertyByDispatch(InterfaceOf<IDispatch>(tool).Get(), name, v), S_OK) << name;
}

// ---- the library's exports ----

TEST(SelectToolsLibrary, HandsOutTwelveToolsInTheHostsOrderAndMakesThemByTheirTexts)
{
    ASSERT_NE(Lib().module, nullptr);
    const auto create = Lib().Find<CreateToolsProc>("CreateVisualPlugins");
    const auto byName = Lib().Find<CreateByNameProc>("CreateVisualPluginByName");
    const auto classObject = Lib().Find<GetClassObjectProc>("DllGetClassObject");
    const auto canUnload = Lib().Find<SimpleProc>("DllCanUnloadNow");
    ASSERT_TRUE(create && byName && classObject && canUnload);
    ULONG count = 0;
    // With no array the export only reports how many tools there are. That DllCanUnloadNow still
    // says S_OK afterwards shows that the counting call left no object alive.
    EXPECT_EQ(create(nullptr, &count), 0);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(canUnload(), S_OK);

    struct Row {
        const char* text;
        const wchar_t* name;
        const wchar_t* desc;
        const wchar_t* category;
    };
    const wchar_t* vertexDesc = L"Click vertices in the character view to select them.";
    const wchar_t* faceDesc = L"Click faces in the character view to select them.";
    const wchar_t* groupDesc = L"Click faces in the character view to select the groups to which they belong.";
    // The rows stand in the order of the library's table, because tools[i] is compared with
    // rows[i]. A tool added or moved there needs the same change here, and a new count in the
    // array and the loop below.
    const Row rows[] = {
        {kSelectVertexText, L"Select Vertex", vertexDesc, L"Vertex Selection Tool"},
        {kSelectFaceText, L"Select Face", faceDesc, L"Face Selection Tool"},
        {kSelectGroupText, L"Select Group", groupDesc, L"Group Selection Tool"},
        {kPointFaceText, L"Point Face Selection", faceDesc, L"Face Selection Tool"},
        {kBoxFaceText, L"Box Face Selection", faceDesc, L"Face Selection Tool"},
        {kFreeHandFaceText, L"Free Hand Face Selection", faceDesc, L"Face Selection Tool"},
        {kPointVertexText, L"Point Vertex Selection", vertexDesc, L"Vertex Selection Tool"},
        {kBoxVertexText, L"Box Vertex Selection", vertexDesc, L"Vertex Selection Tool"},
        {kFreeHandVertexText, L"Free Hand Vertex Selection", vertexDesc, L"Vertex Selection Tool"},
        {kPointGroupText, L"Point Group Selection", groupDesc, L"Group Selection Tool"},
        {kBoxGroupText, L"Box Group Selection", groupDesc, L"Group Selection Tool"},
        {kFreeHandGroupText, L"Free Hand Group Selection", groupDesc, L"Group Selection Tool"},
    };
    IVisualPlugin* tools[12] = {};
    ASSERT_EQ(create(tools, &count), 0);
    // The twelve tools now alive keep the library loaded. The matching S_OK after the release loop
    // proves that neither they nor the second copies made by text left a reference behind.
    EXPECT_EQ(canUnload(), S_FALSE);
    HICON icons[3] = {};
    for (int i = 0; i < 12; ++i) {
        const Row& row = rows[i];
        ASSERT_NE(tools[i], nullptr);
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, tools[i], S_OK), row.name);
        EXPECT_EQ(Text(&IVisualPlugin::get_Desc, tools[i], S_OK), row.desc) << i;
        EXPECT_EQ(Text(&IVisualPlugin::get_Version, tools[i], E_NOTIMPL), L"(null)") << i;
        EXPECT_EQ(Text(&IVisualPlugin::get_Category, tools[i], E_NOTIMPL), L"(null)") << i;
        // Preset to a value the tool must overwrite: the call answers E_NOTIMPL and still has to
        // store 0.
        ULONG key = 99;
        EXPECT_EQ(tools[i]->get_Key(&key), E_NOTIMPL);
        EXPECT_EQ(key, 0u);
        ComPtr<IUnknown> second;
        EXPECT_EQ(tools[i]->QueryInterface(__uuidof(IVisualPlugin2), reinterpret_cast<void**>(second.put())),
                  E_NOINTERFACE);
        // Every property in the one category named after the family, whatever the ID.
        const ComPtr<ICategorizeProperties> categories = InterfaceOf<ICategorizeProperties>(tools[i]);
        // The ID 77 stands for a property no tool is expected to have; it is mapped to category 1
        // like the others. In the same way category 5 below gets the family's name although
        // properties are only mapped to 1.
        for (DISPID id : {1, 2, 3, 77}) {
            PROPCAT category = 0;
            EXPECT_EQ(categories->MapPropertyToCategory(id, &category), S_OK);
            EXPECT_EQ(category, 1);
        }
        for (PROPCAT category : {1, 5}) {
            BSTR name = nullptr;
            EXPECT_EQ(categories->GetCategoryName(category, 0, &name), S_OK);
            EXPECT_STREQ(name, row.category) << i;
            SysFreeString(name);
        }
        // The same text in another letter case makes the same class.
        std::string lower = row.text;
        // The texts are plain ASCII, so tolower gets no negative char, which would be undefined
        // for it.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(tolower(c)); });
        ComPtr<IVisualPlugin> again = Lib().ByName(lower.c_str());
        ASSERT_TRUE(again);
        EXPECT_EQ(Text(&IVisualPlugin::get_Name, again.Get(), S_OK), row.name);
        HICON icon = nullptr;
        ASSERT_EQ(tools[i]->GetIcon(&icon), S_OK);
        EXPECT_NE(icon, nullptr);
        // Picks the family's slot by the description text. The first tool of a family fills the
        // slot and each later one must return the very same handle. For example row 3, a face
        // tool, is compared with the icon stored by row 1.
        HICON& family = icons[std::wstring(row.desc) == vertexDesc ? 0 : std::wstring(row.desc) == faceDesc ? 1 : 2];
        if (!family)
            family = icon;
        EXPECT_EQ(icon, family) << "one icon per family";
    }
    EXPECT_NE(icons[0], icons[1]);
    EXPECT_NE(icons[1], icons[2]);
    // The array holds plain pointers, each with a reference owned by the test, so they are
    // released by hand. The copies made by text were released at the end of each round.
    for (IVisualPlugin* tool : tools)
        tool->Release();
    EXPECT_EQ(canUnload(), S_OK);

    // The coclass's CLSID is no identifier text; the lasso tools have none.
    ComPtr<IVisualPlugin> none;
    EXPECT_EQ(byName("{56C70BE1-1700-414F-A0B9-29C9090E9B3D}", none.put()), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(byName("Lasso Vertex Selection", none.put()), E_FAIL);
    ComPtr<IUnknown> factory;
    EXPECT_EQ(classObject(__uuidof(SelectVertex), IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
              CLASS_E_CLASSNOTAVAILABLE);
}

// Reads the list through IPerPropertyBrowsing, where a string comes with a cookie and the cookie
// is exchanged for the value. The face tool has the list at property ID 3, the group tool at 4,
// and the fixed box tool refuses the call.
TEST(SelectToolsLibrary, OnlyTheGenericToolsOfferTheirGestureShapesAsAList)
{
    ComPtr<IVisualPlugin> face = Lib().ByName(kSelectFaceText);
    const ComPtr<IPerPropertyBrowsing> browsing = InterfaceOf<IPerPropertyBrowsing>(face.Get());
    CALPOLESTR strings{};
    CADWORD cookies{};
    ASSERT_EQ(browsing->GetPredefinedStrings(3, &strings, &cookies), S_OK);
    ASSERT_EQ(strings.cElems, 2u);
    EXPECT_STREQ(strings.pElems[0], L"Box");
    EXPECT_STREQ(strings.pElems[1], L"Free Hand");
    EXPECT_EQ(cookies.pElems[0], 0u);
    EXPECT_EQ(cookies.pElems[1], 1u);
    // The caller owns what GetPredefinedStrings returned: each string first, then the two arrays,
    // since the string pointers live in the first array.
    for (ULONG i = 0; i < strings.cElems; ++i)
        CoTaskMemFree(strings.pElems[i]);
    CoTaskMemFree(strings.pElems);
    CoTaskMemFree(cookies.pElems);
    VARIANT value;
    VariantInit(&value);
    // A cookie is a place in the list and not the value itself: cookie 1, "Free Hand", gives the
    // short 2. That is the number the other tests put into SelectionType for a free-hand stroke,
    // while 0 and 3, the point and the lasso, are missing from the list.
    ASSERT_EQ(browsing->GetPredefinedValue(3, 1, &value), S_OK);
    EXPECT_EQ(V_VT(&value), VT_I2);
    EXPECT_EQ(V_I2(&value), 2);
    BSTR type = nullptr;
    // The property name is matched without regard to letter case, as the lower-case spelling
    // shows. A property without a list also answers S_OK but with a null type, and the bogus start
    // value below proves that the null was written.
    ASSERT_EQ(InterfaceOf<ISelectFace>(face.Get())->GetDataType(Bstr(L"selectiontype").b, &type), S_OK);
    EXPECT_STREQ(type, L"DropDownEnums");
    SysFreeString(type);
    type = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(InterfaceOf<ISelectFace>(face.Get())->GetDataType(Bstr(L"BackFaces").b, &type), S_OK);
    EXPECT_EQ(type, nullptr);
    // The group tool's list is at its own ID; a fixed tool has no list.
    ASSERT_EQ(InterfaceOf<IPerPropertyBrowsing>(Lib().ByName(kSelectGroupText).Get())
                  ->GetPredefinedStrings(4, &strings, &cookies),
              S_OK);
    EXPECT_EQ(strings.cElems, 2u);
    for (ULONG i = 0; i < strings.cElems; ++i)
        CoTaskMemFree(strings.pElems[i]);
    CoTaskMemFree(strings.pElems);
    CoTaskMemFree(cookies.pElems);
    // A refused call hands out no list, so there is nothing to free here. The tool is a temporary
    // that lives to the end of the whole expression, past the call made through its interface.
    EXPECT_EQ(InterfaceOf<IPerPropertyBrowsing>(Lib().ByName(kBoxFaceText).Get())
                  ->GetPredefinedStrings(3, &strings, &cookies),
              E_INVALIDARG);
}

// ---- the tools at work ----

// A view whose picking answers what the test says and writes down what it
// was asked: a point picks the item listed for it, a box or an outline the
// items listed for them.
class CPickingView final : public CHitTestViewOf<> {
public:
    // The modes are kept in order so that a test can check the pair around a gesture: 2 while it
    // runs and 0 once it is over.
    STDMETHODIMP SetPointMode(SHORT, SHORT mode) noexcept override
    {
        pointModes.push_back(mode);
        return S_OK;
    }
    STDMETHODIMP SetDisplayFlags(SHORT, ULONG mask, ULONG flags) noexcept override
    {
        // Bit 2 counts as shown only if the call both names it in the mask and sets it in the
        // flags. A mask of 2 with flags of 0 gives false, so switching the bit off is recorded
        // too.
        shownVertices = (mask & flags & 2) != 0;
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override
    {
        ++redraws;
        return S_OK;
    }
    // A miss answers S_FALSE here but E_FAIL in the face version below, with index -1 in both.
    // S_FALSE passes SUCCEEDED, so a tool that looked at that alone would take -1 for a vertex.
    STDMETHODIMP HitTestSingleVertex(SHORT, float x, float, float tolerance, ULONG flags, LONG* index) noexcept override
    {
        askedTolerance = tolerance;
        askedFlags = flags;
        *index = At(x);
        return *index >= 0 ? S_OK : S_FALSE;
    }
    STDMETHODIMP HitTestSingleFace(SHORT, float x, float, ULONG flags, LONG* index, tagVertex3d*,
                                   tagVertex2d*) noexcept override
    {
        askedFlags = flags;
        *index = At(x);
        return *index >= 0 ? S_OK : E_FAIL;
    }
    STDMETHODIMP HitTestVertexBox(SHORT, float x, float y, float width, float height, ULONG flags,
                                  IEnumIndex** out) noexcept override
    {
        return Box(x, y, width, height, flags, out);
    }
    STDMETHODIMP HitTestFaceBox(SHORT, float x, float y, float width, float height, ULONG flags,
                                IEnumIndex** out) noexcept override
    {
        return Box(x, y, width, height, flags, out);
    }
    STDMETHODIMP HitTestVertexPath(SHORT, tagVertex2d* points, LONG count, ULONG flags,
                                   IEnumIndex** out) noexcept override
    {
        return Path(points, count, flags, out);
    }
    STDMETHODIMP HitTestFacePath(SHORT, tagVertex2d* points, LONG count, ULONG flags,
                                 IEnumIndex** out) noexcept override
    {
        return Path(points, count, flags, out);
    }

    // Item i lies at x = 100 + 10 i; elsewhere there is nothing.
    static float X(LONG item) { return float(100 + 10 * item); }
    // Rounds to the nearest slot, so 104 gives item 0 and 106 gives item 1, then reports the item
    // only if the test listed it. The y coordinate plays no part, which lets Click use a fixed 50.
    LONG At(float x) const
    {
        const LONG item = LONG(std::lround((x - 100) / 10));
        return x >= 95 && std::find(items.begin(), items.end(), item) != items.end() ? item : -1;
    }

    std::vector<LONG> items; // what points may pick
    std::vector<LONG> boxed; // what a box or an outline reports
    float askedTolerance = 0;
    // Starts at a value no test expects, so that a check for 0 passes only after the view has
    // really been asked.
    ULONG askedFlags = 99;
    std::wstring askedBox;
    std::vector<tagVertex2d> askedPath;
    std::vector<SHORT> pointModes;
    bool shownVertices = false;
    int redraws = 0;

private:
    // Writes the rectangle down with its sign and reports the listed items whatever the rectangle
    // covers. A drag from 60,80 to 10,20 therefore reads "60,80 -50x-60", which shows that the
    // tool did not normalise it first.
    HRESULT Box(float x, float y, float width, float height, ULONG flags, IEnumIndex** out) noexcept
    {
        askedBox = std::to_wstring(int(x)) + L"," + std::to_wstring(int(y)) + L" " + std::to_wstring(int(width)) +
                   L"x" + std::to_wstring(int(height));
        askedFlags = flags;
        return CEnumSnapshot<IEnumIndex, LONG>::Create(boxed.data(), boxed.size(), nullptr, out);
    }
    HRESULT Path(tagVertex2d* points, LONG count, ULONG flags, IEnumIndex** out) noexcept
    {
        // Copies the points, because the array belongs to the caller and the tests compare the
        // outline after the gesture has ended.
        askedPath.assign(points, points + count);
        askedFlags = flags;
        return CEnumSnapshot<IEnumIndex, LONG>::Create(boxed.data(), boxed.size(), nullptr, out);
    }
};

// The part of the editor the tools talk to. A missing character or mesh is a failure, while a
// missing selection is S_OK with null, because having no current object is a normal state.
class CSelectHost final : public CTestHostOf<IEditCharacter> {
public:
    STDMETHODIMP GetCharacter(ICharacter** out) noexcept override { return Hand(character, out); }
    STDMETHODIMP GetSelMesh(IMesh** out) noexcept override { return Hand(mesh, out); }
    STDMETHODIMP GetSelection(IUserObject** out) noexcept override
    {
        *out = selection.CopyOut();
        return S_OK;
    }
    STDMETHODIMP SetSelection(IUserObject* object, ULONG) noexcept override
    {
        selection = ComPtr<IUserObject>(object);
        // Counts every call, even one that names the object already current. Only so can a test
        // see that a tool skipped a needless change.
        ++selectionChanges;
        return S_OK;
    }
    ComPtr<ICharacter> character;
    ComPtr<IMesh> mesh;
    ComPtr<IUserObject> selection;
    int selectionChanges = 0;

private:
    template <class I>
    static HRESULT Hand(const ComPtr<I>& held, I** out)
    {
        *out = held.CopyOut();
        return held ? S_OK : E_FAIL;
    }
};

// Six vertices and four faces: faces 0 and 1 in group A (vertices 0 to 3),
// face 2 in group B (vertices 3 to 5), face 3 in no group.
class SelectTools : public ::testing::Test, public StartedCharacter {
protected:
    // Builds the mesh first and the host and view last, so that each test starts with tools yet to
    // be made and an empty undo history.
    void SetUp() override
    {
        ASSERT_TRUE(character_);
        StartUndo();
        ASSERT_EQ(character_->GetDefaultMesh(mesh_.put()), S_OK);
        ComPtr<IModel> model;
        ASSERT_EQ(character_->GetModel(model.put()), S_OK);
        ASSERT_EQ(model->CreateGroup(Bstr(L"A").b, groupA_.put()), S_OK);
        ASSERT_EQ(model->CreateGroup(Bstr(L"B").b, groupB_.put()), S_OK);
        std::vector<tagVornVertex> vertices(6);
        for (int i = 0; i < 6; ++i)
            vertices[std::size_t(i)].x = float(i);
        // Faces 0 and 1 share vertices 1 and 2, face 1 meets face 2 at vertex 3, and face 3 reuses
        // 0, 4 and 5. The expected texts depend on this sharing: selecting group A with its
        // vertices, for instance, gives "v:111100".
        const USHORT corners[4][3] = {{0, 1, 2}, {1, 2, 3}, {3, 4, 5}, {0, 4, 5}};
        // 0xFFFFFFFF marks a face that belongs to no group; the group tools treat all such faces
        // as one set.
        const ULONG groups[4] = {IdOf(groupA_.Get()), IdOf(groupA_.Get()), IdOf(groupB_.Get()), 0xFFFFFFFF};
        std::vector<tagVornTriangle> faces(4);
        for (int f = 0; f < 4; ++f) {
            InitTriangleRecord(faces[std::size_t(f)]);
            std::copy(std::begin(corners[f]), std::end(corners[f]), faces[std::size_t(f)].index);
            faces[std::size_t(f)].groupID = groups[f];
        }
        ASSERT_EQ(mesh_->SetData(vertices.data(), 6, faces.data(), 4, 0), S_OK);
        // Drops whatever the setup itself recorded, so that LastUndo can only name a gesture of
        // the test.
        handler_->Clear();
        host_.Attach(new CSelectHost());
        host_->character = character_;
        host_->mesh = mesh_;
        view_.Attach(new CPickingView());
    }
    // Tools are shut down and released first, while the host and view they were started with are
    // still held by the fixture. Only then do those two go, followed by the groups and the mesh.
    void TearDown() override
    {
        for (const ComPtr<IVisualPlugin>& tool : started_)
            tool->Shutdown();
        started_.clear();
        host_ = nullptr;
        view_ = nullptr;
        groupA_ = nullptr;
        groupB_ = nullptr;
        mesh_ = nullptr;
    }
    static ULONG IdOf(IUnknown* object)
    {
        ComPtr<IUserObject> user = InterfaceOf<IUserObject>(object);
        DWORD id = 0;
        EXPECT_EQ(user->GetID(&id), S_OK);
        return id;
    }
    // Starts a tool over the fixture's host and view and keeps it in started_, so that TearDown
    // can shut it down even after the test's own pointer has gone out of scope. A test that makes
    // a tool per case has several started at once.
    ComPtr<IVisualPlugin> Started(const char* text)
    {
        ComPtr<IVisualPlugin> tool = Lib().ByName(text);
        EXPECT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);
        started_.push_back(tool);
        return tool;
    }
    // Selected bits of the vertices, then of the faces, as "v:010000 f:1000".
    std::string Selection()
    {
        CMeshLock lock(mesh_.Get());
        std::string text = "v:";
        for (LONG v = 0; v < lock.vertexCount; ++v)
            text += (lock.vertices[v].flags & kSelected) ? '1' : '0';
        text += " f:";
        for (LONG f = 0; f < lock.faceCount; ++f)
            text += (lock.faces[f].flags & kSelected) ? '1' : '0';
        return text;
    }
    // Writes whole flags words into the first items and leaves the rest as they are, so an empty
    // list changes nothing. That is why the tests first write zeros to everything and then the
    // case's own flags. Lists must not be longer than the six vertices and four faces, and the
    // writes leave no undo entry.
    void SetFlags(const std::vector<USHORT>& vertices, const std::vector<USHORT>& faces)
    {
        CMeshLock lock(mesh_.Get());
        for (std::size_t v = 0; v < vertices.size(); ++v)
            lock.vertices[v].flags = vertices[v];
        for (std::size_t f = 0; f < faces.size(); ++f)
            lock.faces[f].flags = faces[f];
    }
    // Only a press, because the point tools do their whole work in SetStartPoint. The box,
    // free-hand and lasso tools need Drag, which also sends the release.
    HRESULT Click(IVisualPlugin* tool, LONG item) { return tool->SetStartPoint(1, 0, 0, CPickingView::X(item), 50); }
    // A drag through the points; the result of the release.
    HRESULT Drag(IVisualPlugin* tool, std::vector<tagVertex2d> points)
    {
        // The first point is the press, each further one a move. The release carries no
        // coordinates, so the gesture ends at the last move, and a list of one point is a press
        // and release on the spot. The list must not be empty.
        EXPECT_EQ(tool->SetStartPoint(1, 0, 0, points.front().x, points.front().y), S_OK);
        for (std::size_t i = 1; i < points.size(); ++i)
            EXPECT_EQ(tool->SetCurPoint(1, 0, 0, points[i].x, points[i].y), S_OK);
        return tool->SetLastPoint(1, 0, 0);
    }
    // Undoes every step, returning their descriptions newest first.
    std::vector<std::wstring> UndoAll()
    {
        std::vector<std::wstring> steps;
        for (std::wstring step = LastUndo(); !step.empty(); step = LastUndo()) {
            steps.push_back(step);
            // Without this break a failing undo would leave the same step on top and the loop
            // would not end.
            if (FAILED(handler_->Undo(1)))
                break;
        }
        return steps;
    }
    // The key stays down as long as the returned object lives, so callers put it in a block around
    // the gesture. A key of 0 gives null and holds nothing.
    std::unique_ptr<CHeldKey> Hold(WORD key) { return key ? std::make_unique<CHeldKey>(key) : nullptr; }

    ComPtr<IMesh> mesh_;
    ComPtr<IGroup> groupA_;
    ComPtr<IGroup> groupB_;
    ComPtr<CSelectHost> host_;
    ComPtr<CPickingView> view_;
    std::vector<ComPtr<IVisualPlugin>> started_;
};

// The rules of a click: the key at the press, the item's state and whether
// it is hidden decide the selection, the result and the undo entry.
TEST_F(SelectTools, AClickAppliesTheModeOfItsKeysToTheItemUnderIt)
{
    struct Case {
        // More than a label: the loop below searches this text for "with Shift" and then holds
        // Shift besides the case's key.
        const char* what;
        const char* tool;
        WORD key;
        std::vector<USHORT> vertices, faces; // flags before
        LONG item;                           // under the press; -1 nothing
        HRESULT result;
        std::string after;
        const wchar_t* undo; // empty: no entry
    };
    // The result and the undo entry follow the hit, not the change: Ctrl on a hidden vertex alters
    // nothing yet gives S_OK and an entry. A plain miss succeeds only if there was something to
    // clear, and it clears the other kind too, as face 0 in the first case shows. With Shift a
    // miss fails and leaves the selection alone.
    const Case cases[] = {
        {"plain click on nothing clears",
         kPointVertexText,
         0,
         {0, 0, 0, 0, 0, 1},
         {1},
         -1,
         S_OK,
         "v:000000 f:0000",
         L"Point Select Vertices"},
        {"plain click on nothing with nothing selected",
         kPointVertexText,
         0,
         {},
         {},
         -1,
         E_FAIL,
         "v:000000 f:0000",
         L""},
        {"plain click replaces",
         kPointVertexText,
         0,
         {0, 0, 0, 0, 0, 1},
         {},
         2,
         S_OK,
         "v:001000 f:0000",
         L"Point Select Vertices"},
        {"Shift adds",
         kPointVertexText,
         VK_SHIFT,
         {0, 0, 0, 0, 0, 1},
         {},
         2,
         S_OK,
         "v:001001 f:0000",
         L"Point Select Vertices"},
        {"Shift on nothing changes nothing",
         kPointVertexText,
         VK_SHIFT,
         {0, 0, 0, 0, 0, 1},
         {},
         -1,
         E_FAIL,
         "v:000001 f:0000",
         L""},
        {"Alt deselects a hidden selected vertex",
         kPointVertexText,
         VK_MENU,
         {0, 0, kSelected | kHidden},
         {},
         2,
         S_OK,
         "v:000000 f:0000",
         L"Point Select Vertices"},
        {"Ctrl inverts a selected vertex",
         kPointVertexText,
         VK_CONTROL,
         {0, kSelected},
         {},
         1,
         S_OK,
         "v:000000 f:0000",
         L"Point Select Vertices"},
        {"Ctrl leaves a hidden vertex",
         kPointVertexText,
         VK_CONTROL,
         {0, kHidden},
         {},
         1,
         S_OK,
         "v:000000 f:0000",
         L"Point Select Vertices"},
        {"Shift leaves a hidden face unselected but the hit counts",
         kPointFaceText,
         VK_SHIFT,
         {},
         {0, kHidden},
         1,
         S_OK,
         "v:000000 f:0000",
         L"Point Select Faces"},
        {"plain face click keeps the vertices",
         kPointFaceText,
         0,
         {},
         {0, 0, kSelected},
         1,
         S_OK,
         "v:000000 f:0100",
         L"Point Select Faces"},
        {"Ctrl with Shift toggles",
         kPointFaceText,
         VK_CONTROL,
         {},
         {kSelected},
         0,
         S_OK,
         "v:000000 f:0000",
         L"Point Select Faces"},
    };
    for (const Case& c : cases) {
        // Two steps, because the case lists only the leading items: the zeros wipe what the
        // previous case left behind, then the case's flags go on top.
        SetFlags(std::vector<USHORT>(6, 0), std::vector<USHORT>(4, 0));
        SetFlags(c.vertices, c.faces);
        handler_->Clear();
        view_->items = {0, 1, 2, 3};
        ComPtr<IVisualPlugin> tool = Started(c.tool);
        HRESULT result = E_UNEXPECTED;
        {
            auto held = Hold(c.key);
            auto shift = std::string(c.what).find("with Shift") != std::string::npos ? Hold(VK_SHIFT) : nullptr;
            // An x of 10 lies far left of item 0 at 100, so the view reports nothing there. The
            // block ends right after the press, so the keys are up again before anything is
            // checked.
            result = tool->SetStartPoint(1, 0, 0, c.item < 0 ? 10 : CPickingView::X(c.item), 50);
        }
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(Selection(), c.after) << c.what;
        EXPECT_EQ(LastUndo(), c.undo) << c.what;
        if (*c.undo) {
            ASSERT_EQ(handler_->Undo(1), S_OK);
            // Undo must bring back the whole flags word, including the hidden bit, and not just
            // the selected bit that Selection() shows. Vertices the case did not list are expected
            // to be 0.
            std::vector<USHORT> before = c.vertices;
            before.resize(6, 0);
            CMeshLock lock(mesh_.Get());
            for (std::size_t v = 0; v < before.size(); ++v)
                EXPECT_EQ(lock.vertices[v].flags, before[v]) << c.what << ": undo restores vertex " << v;
        }
    }
}

// Face 1 has the corners 1, 2 and 3, and only vertex 1 starts selected. Toggling each corner by
// itself turns 010000 into 001100, and a second toggle turns it back. Setting all corners to the
// state of the face would lose that.
TEST_F(SelectTools, CtrlTwiceRestoresInTwoStepsAndSelectVerticesInvertsEachCorner)
{
    ComPtr<IVisualPlugin> tool = Started(kPointFaceText);
    view_->items = {1};
    SetFlags({0, kSelected}, {});
    Put(tool.Get(), L"SelectVertices", VT_BOOL, -1);
    {
        CHeldKey ctrl(VK_CONTROL);
        EXPECT_EQ(Click(tool.Get(), 1), S_OK);
    }
    EXPECT_EQ(Selection(), "v:001100 f:0100");
    {
        CHeldKey ctrl(VK_CONTROL);
        EXPECT_EQ(Click(tool.Get(), 1), S_OK);
    }
    EXPECT_EQ(Selection(), "v:010000 f:0000") << "as it was";
    // Two gestures of the same name stay two steps and are not merged into one.
    EXPECT_EQ(UndoAll(), (std::vector<std::wstring>{L"Point Select Faces", L"Point Select Faces"}));
    EXPECT_EQ(Selection(), "v:010000 f:0000");
}

// Face 1 lies in group A, so the click also takes face 0 and, with SelectVertices on, vertices 0
// to 3. Shift on face 2 then adds group B with vertices 3 to 5. The last plain click replaces all
// this with face 3 and its corners 0, 4 and 5.
TEST_F(SelectTools, AGroupClickSelectsItsFacesAndMakesTheGroupCurrentOnce)
{
    ComPtr<IVisualPlugin> tool = Started(kPointGroupText);
    Put(tool.Get(), L"SelectVertices", VT_BOOL, -1);
    view_->items = {0, 1, 2, 3};
    EXPECT_EQ(Click(tool.Get(), 1), S_OK);
    EXPECT_EQ(Selection(), "v:111100 f:1100");
    EXPECT_TRUE(host_->selection && IdOf(host_->selection.Get()) == IdOf(groupA_.Get()));
    EXPECT_EQ(host_->selectionChanges, 1);
    EXPECT_EQ(Click(tool.Get(), 0), S_OK);
    // The click on face 0 meets group A again, which is already the current object, so the count
    // stays at 1.
    EXPECT_EQ(host_->selectionChanges, 1) << "already the current object";
    {
        CHeldKey shift(VK_SHIFT);
        EXPECT_EQ(Click(tool.Get(), 2), S_OK);
    }
    EXPECT_EQ(Selection(), "v:111111 f:1110");
    EXPECT_EQ(IdOf(host_->selection.Get()), IdOf(groupB_.Get()));
    // A face of no group takes every face of no group, and no object is current.
    EXPECT_EQ(Click(tool.Get(), 3), S_OK);
    EXPECT_EQ(Selection(), "v:100011 f:0001");
    EXPECT_EQ(host_->selection, nullptr);
    EXPECT_EQ(LastUndo(), L"Point Select Groups");
}

// The drag from 10,20 to 60,80 reaches the view as a corner and a size of 50 by 60, and the two
// listed vertices become the selection. The same tool then serves a reversed drag, a click without
// movement and an empty box.
TEST_F(SelectTools, ABoxTakesWhatTheViewReportsEitherWayRoundAndAClickIsThePointTool)
{
    ComPtr<IVisualPlugin> tool = Started(kSelectVertexText); // a box inside by default
    Put(tool.Get(), L"Tolerance", VT_R4, 25);
    view_->boxed = {1, 4};
    EXPECT_EQ(Drag(tool.Get(), {{10, 20}, {60, 80}}), S_OK);
    EXPECT_EQ(view_->askedBox, L"10,20 50x60");
    EXPECT_EQ(view_->askedFlags, 0u);
    EXPECT_TRUE(view_->shownVertices);
    EXPECT_EQ(view_->pointModes, (std::vector<SHORT>{2, 0}));
    EXPECT_EQ(Selection(), "v:010010 f:0000");
    EXPECT_EQ(LastUndo(), L"Box Select Vertices");

    Put(tool.Get(), L"BackFaces", VT_BOOL, -1);
    SetFlags(std::vector<USHORT>(6, 0), {});
    EXPECT_EQ(Drag(tool.Get(), {{60, 80}, {10, 20}}), S_OK);
    EXPECT_EQ(view_->askedBox, L"60,80 -50x-60") << "the signed size goes to the view";
    // BackFaces is the only setting changed since the first drag, where the flags were 0, so the 1
    // comes from it.
    EXPECT_EQ(view_->askedFlags, 1u);
    EXPECT_EQ(Selection(), "v:010010 f:0000");

    // A press and release at one point picks with the box's own reach of 10.
    view_->items = {3};
    // The two drags above have each recorded a pair of modes; without clearing them the check for
    // one pair would fail.
    view_->pointModes.clear();
    EXPECT_EQ(Drag(tool.Get(), {{CPickingView::X(3), 40}}), S_OK);
    EXPECT_EQ(view_->askedTolerance, 10.0f) << "not the generic tool's 25";
    EXPECT_EQ(view_->pointModes, (std::vector<SHORT>{2, 0}));
    EXPECT_EQ(Selection(), "v:000100 f:0000");
    EXPECT_EQ(LastUndo(), L"Point Select Vertices");

    // A box over nothing with Shift changes nothing and leaves no entry.
    view_->boxed.clear();
    // The earlier gestures left entries, and the check for an empty description works only on a
    // cleared history.
    handler_->Clear();
    CHeldKey shift(VK_SHIFT);
    EXPECT_EQ(Drag(tool.Get(), {{10, 20}, {60, 80}}), E_FAIL);
    EXPECT_EQ(LastUndo(), L"");
}

// Faces 0 and 1 are both in group A. Toggled once per face, that group would be switched on and
// off again and the result would be f:0010. Face 2 comes first in the view's report, so its group
// B becomes current. SelectVertices is left off, hence no vertex changes.
TEST_F(SelectTools, ABoxOverSeveralGroupsAppliesEachOnceAndMakesTheFirstCurrent)
{
    ComPtr<IVisualPlugin> tool = Started(kBoxGroupText);
    view_->boxed = {2, 0, 1, 99}; // 99: an index the mesh does not have is passed over
    CHeldKey ctrl(VK_CONTROL);
    EXPECT_EQ(Drag(tool.Get(), {{10, 20}, {60, 80}}), S_OK);
    EXPECT_EQ(Selection(), "v:000000 f:1110") << "toggled once per group, not once per face";
    EXPECT_EQ(IdOf(host_->selection.Get()), IdOf(groupB_.Get()));
    EXPECT_EQ(host_->selectionChanges, 1);
    EXPECT_EQ(LastUndo(), L"Box Select Groups");
}

// Unlike a click, a stroke lets the first item decide what Shift does: it removes if the press is
// on a selected face and adds otherwise, and that choice holds to the end. Alt replaces here, so
// face 3 is cleared in its case. With Ctrl the path 0, 1, 0, 1 gives f:1100, since a second visit
// does not invert again.
TEST_F(SelectTools, FreeHandTakesItsModeFromTheFirstItemAndChangesEachItemOncePerStroke)
{
    struct Case {
        const char* what;
        WORD key;
        std::vector<USHORT> faces; // flags before
        std::vector<float> path;   // x of each point
        std::string after;
        const wchar_t* undo;
    };
    const float f0 = CPickingView::X(0), f1 = CPickingView::X(1), f2 = CPickingView::X(2), none = 10;
    const Case cases[] = {
        {"Shift from a selected face removes",
         VK_SHIFT,
         {kSelected, kSelected, 0},
         {f0, f1, f2},
         "v:000000 f:0000",
         L"Free Hand Select Faces"},
        {"Shift from an unselected face adds",
         VK_SHIFT,
         {0, kSelected, 0},
         {f0, f1, f2},
         "v:000000 f:1110",
         L"Free Hand Select Faces"},
        {"Shift from nothing adds",
         VK_SHIFT,
         {0, 0, 0, kSelected},
         {none, f1},
         "v:000000 f:0101",
         L"Free Hand Select Faces"},
        {"Alt from a face replaces",
         VK_MENU,
         {0, 0, 0, kSelected},
         {f1, f2},
         "v:000000 f:0110",
         L"Free Hand Select Faces"},
        {"Ctrl over one face twice inverts it once",
         VK_CONTROL,
         {},
         {f0, f1, f0, f1},
         "v:000000 f:1100",
         L"Free Hand Select Faces"},
        {"nothing selected and nothing met leaves no entry", 0, {}, {none, none}, "v:000000 f:0000", L""},
    };
    view_->items = {0, 1, 2};
    // One tool runs all the cases, so the items met and the mode chosen in one stroke must not
    // carry over into the next.
    ComPtr<IVisualPlugin> tool = Started(kFreeHandFaceText);
    for (const Case& c : cases) {
        SetFlags({}, std::vector<USHORT>(4, 0));
        SetFlags({}, c.faces);
        handler_->Clear();
        std::vector<tagVertex2d> points;
        for (float x : c.path)
            points.push_back({x, 50});
        {
            auto held = Hold(c.key);
            // The release answers S_OK even if the stroke met nothing, where a box over nothing
            // with Shift gives E_FAIL. Only the missing undo entry tells the empty stroke apart.
            EXPECT_EQ(Drag(tool.Get(), points), S_OK) << c.what;
        }
        EXPECT_EQ(Selection(), c.after) << c.what;
        EXPECT_EQ(LastUndo(), c.undo) << c.what;
    }
    // The vertex stroke picks with the tool's reach and shows the vertices.
    ComPtr<IVisualPlugin> vertices = Started(kFreeHandVertexText);
    Put(vertices.Get(), L"Tolerance", VT_R4, 25);
    // The face strokes above went through the same view and have been counted as well, so only the
    // difference is compared.
    const int redraws = view_->redraws;
    EXPECT_EQ(Drag(vertices.Get(), {{f1, 50}, {f2, 50}}), S_OK);
    EXPECT_EQ(view_->askedTolerance, 25.0f);
    EXPECT_TRUE(view_->shownVertices);
    EXPECT_EQ(view_->redraws - redraws, 2) << "one redraw per changed item";
    EXPECT_EQ(Selection(), "v:011000 f:0000");
}

// The lasso hands its whole outline to the view at the release; what the
// view reports inside takes the mode of the keys at the press.
TEST_F(SelectTools, TheLassoHandsItsOutlineToTheViewAndAppliesEachModifier)
{
    ComPtr<IVisualPlugin> tool = Started(kSelectFaceText);
    Put(tool.Get(), L"SelectionType", VT_I2, 3);
    Put(tool.Get(), L"SelectVertices", VT_BOOL, -1);
    const std::vector<tagVertex2d> outline = {{10, 10}, {90, 10}, {90, 30}, {30, 30}, {30, 60}, {90, 60}, {10, 90}};
    view_->boxed = {0, 2};
    struct Case {
        WORD key;
        std::vector<USHORT> faces;
        std::string after;
    };
    // Faces 0 and 2 together have all six vertices as corners. With Alt, face 1 stays selected but
    // its vertices 1, 2 and 3 are cleared, because they are also corners of the other two. With
    // Ctrl, face 0 goes off with vertices 0 to 2 and face 2 comes on with 3 to 5.
    const Case cases[] = {
        {0, {0, kSelected, 0, kSelected}, "v:111111 f:1010"},
        {VK_SHIFT, {0, kSelected}, "v:111111 f:1110"},
        {VK_MENU, {kSelected, kSelected, kSelected}, "v:000000 f:0100"},
        {VK_CONTROL, {kSelected, 0, 0}, "v:000111 f:0010"},
    };
    for (const Case& c : cases) {
        SetFlags(std::vector<USHORT>(6, 0), std::vector<USHORT>(4, 0));
        SetFlags(c.key == VK_CONTROL ? std::vector<USHORT>{kSelected, kSelected, kSelected, 0, 0, 0}
                 : c.key == VK_MENU  ? std::vector<USHORT>(6, kSelected)
                                     : std::vector<USHORT>{},
                 c.faces);
        handler_->Clear();
        {
            auto held = Hold(c.key);
            EXPECT_EQ(Drag(tool.Get(), outline), S_OK) << c.key;
        }
        // All seven points must arrive, the press included, with none dropped or merged. Exact
        // comparison of floats is fine because the coordinates are passed on without arithmetic.
        ASSERT_EQ(view_->askedPath.size(), outline.size());
        for (std::size_t i = 0; i < outline.size(); ++i)
            EXPECT_TRUE(view_->askedPath[i].x == outline[i].x && view_->askedPath[i].y == outline[i].y) << i;
        EXPECT_EQ(Selection(), c.after) << "key " << c.key;
        EXPECT_EQ(LastUndo(), L"Lasso Select Faces");
    }
}

// The wrapper hands a tool its settings again while a gesture runs: the same
// selection type keeps the inner tool, and the lasso keeps its press point.
TEST_F(SelectTools, TheSameSelectionTypeHandedOnMidStrokeKeepsTheLassosFirstCorner)
{
    ComPtr<IVisualPlugin> tool = Started(kSelectFaceText);
    Put(tool.Get(), L"SelectionType", VT_I2, 3);
    const std::vector<tagVertex2d> outline = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    view_->boxed = {0};
    ASSERT_EQ(tool->SetStartPoint(1, 0, 0, outline[0].x, outline[0].y), S_OK);
    // Putting the value it already has must not rebuild the inner tool. A new one would not know
    // the press, and the outline would begin at the first move, 90,10, with three points instead
    // of four.
    Put(tool.Get(), L"SelectionType", VT_I2, 3);
    for (std::size_t i = 1; i < outline.size(); ++i)
        ASSERT_EQ(tool->SetCurPoint(1, 0, 0, outline[i].x, outline[i].y), S_OK);
    ASSERT_EQ(tool->SetLastPoint(1, 0, 0), S_OK);
    ASSERT_EQ(view_->askedPath.size(), outline.size());
    EXPECT_TRUE(view_->askedPath[0].x == 10 && view_->askedPath[0].y == 10) << "the press point leads the outline";
}

// The outer tool keeps the settings and an inner tool does the gestures. The test changes the type
// between gestures, sets properties while an inner tool exists, and starts the tool a second time,
// checking after each step what reaches the view.
TEST_F(SelectTools, TheGenericToolsRebuildTheirInnerToolAndHandItTheirSettings)
{
    ComPtr<IVisualPlugin> face = Started(kSelectFaceText);
    view_->boxed = {1};
    view_->items = {2};
    EXPECT_EQ(Drag(face.Get(), {{10, 10}, {50, 50}}), S_OK);
    EXPECT_EQ(LastUndo(), L"Box Select Faces") << "a box by default";
    // A number without a shape is stored and read back as put, but leaves no inner tool, so press
    // and release both fail until a known type is set.
    Put(face.Get(), L"SelectionType", VT_I2, 7);
    short type = 0;
    EXPECT_EQ(InterfaceOf<ISelectFace>(face.Get())->get_SelectionType(&type), S_OK);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(face->SetStartPoint(1, 0, 0, 10, 10), E_FAIL) << "no inner tool";
    EXPECT_EQ(face->SetLastPoint(1, 0, 0), E_FAIL);
    Put(face.Get(), L"SelectionType", VT_I2, 0);
    EXPECT_EQ(Click(face.Get(), 2), S_OK);
    EXPECT_EQ(Selection(), "v:000000 f:0010");
    EXPECT_EQ(LastUndo(), L"Point Select Faces");
    // BackFaces reaches the inner tool at once.
    Put(face.Get(), L"BackFaces", VT_BOOL, -1);
    EXPECT_EQ(Click(face.Get(), 2), S_OK);
    EXPECT_EQ(view_->askedFlags, 1u);

    // Tolerance reaches the point and free-hand inner tools.
    ComPtr<IVisualPlugin> vertex = Started(kSelectVertexText);
    Put(vertex.Get(), L"Tolerance", VT_R4, 25);
    for (short shape : {0, 2}) {
        Put(vertex.Get(), L"SelectionType", VT_I2, shape);
        // Reset for each round; otherwise the 25 of the point tool would let the free-hand round
        // pass without the view being asked.
        view_->askedTolerance = 0;
        // The point tool has finished its work at the press and answers the release with E_FAIL,
        // while the free-hand stroke ends with S_OK. Drag itself checks that the press succeeds
        // for both.
        EXPECT_EQ(Drag(vertex.Get(), {{CPickingView::X(2), 50}}), shape == 0 ? E_FAIL : S_OK) << shape;
        EXPECT_EQ(view_->askedTolerance, 25.0f) << shape;
    }

    // A second Startup builds a fresh inner tool over the new view, with the settings kept.
    ComPtr<CPickingView> second;
    second.Attach(new CPickingView());
    second->items = {0};
    // Started again without a Shutdown in between. That the click then picks one face shows that
    // the point type was kept along with BackFaces.
    ASSERT_EQ(face->Startup(host_.Get(), second.Get()), S_OK);
    EXPECT_EQ(Click(face.Get(), 0), S_OK);
    EXPECT_EQ(second->askedFlags, 1u) << "the new view was asked, with back faces";
    EXPECT_EQ(Selection(), "v:000000 f:1000");
}

// ---- in the program's view ----

// A C-shaped lasso in the Front pane of the program's view around a 5 x 5
// grid of vertices (10 apart): whatever the keys, the outline acts on the
// vertices and faces inside it and on none in its mouth, which opens to the
// right along the middle row.
TEST(SelectToolsInTheView, ACShapedLassoActsOnWhatItEnclosesWithEachModifier)
{
    CViewFixture ui;
    OwnedCharacter owned;
    ComPtr<IMesh> mesh;
    ASSERT_EQ(owned.Get()->GetDefaultMesh(mesh.put()), S_OK);
    OutlineGrid scene;
    std::vector<tagVornVertex>& grid = scene.vertices;
    std::vector<tagVornTriangle>& faces = scene.faces;
    ASSERT_EQ(mesh->SetData(grid.data(), LONG(grid.size()), faces.data(), LONG(faces.size()), 0), S_OK);
    ComPtr<CViewTestHost> host;
    host.Attach(new CViewTestHost());
    host->character = ComPtr<ICharacter>(owned.Get());
    host->selMesh = mesh;
    ICharacterView* view = ui.Interface();
    ASSERT_EQ(view->SetEditCharacter(static_cast<IEditCharacter*>(host.Get())), S_OK);
    // Layout and view direction have to be set before the corners are projected below, since the
    // screen positions depend on both.
    view->put_Layout(layout4Corners);
    view->SetViewDir(0, viewFront);

    std::vector<tagVertex2d> outline;
    for (const auto& corner : OutlineGrid::kCorners) {
        tagVertex3d world{corner[0], corner[1], 0};
        tagVertexScreen screen{};
        // The outline is given in the grid's own coordinates and projected by the view, so the
        // test does not depend on the pane's size or zoom.
        ASSERT_EQ(view->WorldToScreen(0, &world, 1, &screen), S_OK);
        outline.push_back({screen.x, screen.y});
    }
    // Each grid point counts as enclosed unless it lies in the mouth, which holds only as long as
    // the outline runs around the rest of the grid.
    std::vector<bool> inside;
    for (const tagVornVertex& v : grid)
        inside.push_back(!OutlineGrid::InMouth(v.x, v.y));
    std::vector<bool> faceInside;
    for (const tagVornTriangle& face : faces)
        faceInside.push_back(scene.FaceInside(face));
    // Selected before each gesture: one item inside and one in the mouth.
    const auto before = [](std::size_t i, std::size_t insideOne, std::size_t mouthOne) {
        return i == insideOne || i == mouthOne;
    };
    struct Case {
        WORD key;
        // Gives the expected selected bit from whether the item was selected before and whether it
        // lies inside. The lambdas capture nothing and so convert to this plain function pointer.
        bool (*rule)(bool was, bool in);
    };
    const Case cases[] = {
        {0, [](bool, bool in) { return in; }},
        {VK_SHIFT, [](bool was, bool in) { return was || in; }},
        {VK_MENU, [](bool was, bool in) { return was && !in; }},
        {VK_CONTROL, [](bool was, bool in) { return was != in; }},
    };
    for (const char* text : {kSelectVertexText, kSelectFaceText}) {
        // Compares addresses, not characters; this works because the list above holds the very
        // arrays named here.
        const bool vertices = text == kSelectVertexText;
        ComPtr<IVisualPlugin> tool = Lib().ByName(text);
        ASSERT_EQ(tool->Startup(static_cast<IEditCharacter*>(host.Get()), view), S_OK);
        Put(tool.Get(), L"SelectionType", VT_I2, 3);
        Put(tool.Get(), L"BackFaces", VT_BOOL, -1); // the grid's faces may turn either way
        // Item 0 is meant to lie inside and 12 or 13 in the mouth, so that both a hit and an
        // untouched selected item are covered. The expected result is worked out from the
        // geometry, so if OutlineGrid changed its order the test could still pass but would cover
        // less.
        const std::size_t insideOne = 0, mouthOne = vertices ? 12 : 13;
        for (const Case& c : cases) {
            {
                // The lock covers only the preparation and is gone before the gesture, in which
                // the tool changes the same mesh. Items of the other kind are all set to 0.
                CMeshLock lock(mesh.Get());
                for (LONG v = 0; v < lock.vertexCount; ++v)
                    lock.vertices[v].flags = vertices && before(std::size_t(v), insideOne, mouthOne) ? kSelected : 0;
                for (LONG f = 0; f < lock.faceCount; ++f)
                    lock.faces[f].flags = !vertices && before(std::size_t(f), insideOne, mouthOne) ? kSelected : 0;
            }
            // Declared outside the block so that it can be checked after the key is up again; the
            // start value shows if the release was not reached.
            HRESULT result = E_UNEXPECTED;
            {
                std::unique_ptr<CHeldKey> held = c.key ? std::make_unique<CHeldKey>(c.key) : nullptr;
                EXPECT_EQ(tool->SetStartPoint(1, 0, viewFront, outline[0].x, outline[0].y), S_OK);
                for (std::size_t i = 1; i < outline.size(); ++i)
                    EXPECT_EQ(tool->SetCurPoint(1, 0, viewFront, outline[i].x, outline[i].y), S_OK);
                result = tool->SetLastPoint(1, 0, viewFront);
                // Alt let go alone would open the window's system menu.
                if (c.key == VK_MENU)
                    CHeldKey other(VK_F24);
            }
            EXPECT_EQ(result, S_OK) << text << " key " << c.key;
            CMeshLock lock(mesh.Get());
            const LONG count = vertices ? lock.vertexCount : lock.faceCount;
            for (LONG i = 0; i < count; ++i) {
                const bool selected = ((vertices ? lock.vertices[i].flags : lock.faces[i].flags) & kSelected) != 0;
                const bool in = vertices ? inside[std::size_t(i)] : faceInside[std::size_t(i)];
                EXPECT_EQ(selected, c.rule(before(std::size_t(i), insideOne, mouthOne), in))
                    << (vertices ? "vertex " : "face ") << i << " key " << c.key;
            }
        }
        // This test does not use the fixture whose TearDown shuts tools down, so each tool is shut
        // down here before the next one starts on the same view.
        tool->Shutdown();
    }
    // Detaches the host from the view while both still exist; the host is destroyed before the
    // view at the end of the test, as locals go in reverse order.
    view->SetEditCharacter(nullptr);
}

} // namespace
