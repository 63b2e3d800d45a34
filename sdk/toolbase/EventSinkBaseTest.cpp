/*
 * Checks the event sink base and the angle snapping of the visual plug-in base against a real
 * object tree. The recording sink turns each call it gets into a line of text, so one vector
 * comparison proves the handlers, their arguments and their order together. The fixture builds the
 * same small subtree before each test, and the snapping test adds grid preferences to that tree
 * and serves it through a stub host.
 */
#include <gtest/gtest.h>

#include "EditCharacter2.h"
#include "EventSinkBase.h"
#include "TestHost.h"
#include "TestTree.h"
#include "VisualPluginBase.h"

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// A sink that writes down which handler got what.
class CRecordingSink final : public CComObject<Body<CEventSinkBase, IKinovaneEvents>> {
public:
    HRESULT OnProperty(tagVornEvent*) noexcept override
    {
        calls.push_back(L"property");
        return S_OK;
    }
    // Writes one line per object, such as "insert bone under Root before first #7"; the "before"
    // part is left out when next is null, as it is for objects below the inserted one.
    HRESULT InsertObject(IUserObject* parent, IUserObject* object, IUserObject* next, DWORD cookie) noexcept override
    {
        calls.push_back(L"insert " + NameOf(object) + L" under " + NameOf(parent) +
                        (next ? L" before " + NameOf(next) : L"") + L" #" + std::to_wstring(cookie));
        return E_FAIL; // the walk goes on whatever a handler answers
    }
    HRESULT RemoveObject(IUserObject* parent, IUserObject* object, DWORD) noexcept override
    {
        calls.push_back(L"remove " + NameOf(object) + L" from " + NameOf(parent));
        // The failure is deliberate here too: the removal test still expects all four objects to
        // be recorded and S_OK from onEvent.
        return E_FAIL;
    }
    std::vector<std::wstring> calls;
};

class EventSink : public TreeTest {
protected:
    // Builds bone under the root, with the children first and second, and grandchild under first.
    // A subtree two levels deep with a later sibling is the smallest that tells a depth-first walk
    // from one that goes level by level.
    void SetUp() override
    {
        TreeTest::SetUp();
        thing_ = DefineClass(L"Thing");
        bone_ = Create(top_.Get(), L"bone", thing_.Get());
        first_ = Create(bone_.Get(), L"first", thing_.Get());
        Create(first_.Get(), L"grandchild", thing_.Get());
        Create(bone_.Get(), L"second", thing_.Get());
        sink_.Attach(new CRecordingSink());
    }
    // Starts from a zeroed event, so members that a test does not set are null. The cookie 7 comes
    // back as "#7" in the insertion records, which shows that it reaches every level of the walk.
    tagVornEvent EventOf(tagVornEventType type)
    {
        tagVornEvent event{};
        event.size = sizeof event;
        event.type = type;
        event.cookie = 7;
        event.obj = bone_.Get();
        return event;
    }
    ComPtr<IUserClass> thing_;
    ComPtr<IUserObject> bone_;
    ComPtr<IUserObject> first_;
    ComPtr<CRecordingSink> sink_;
};

TEST_F(EventSink, AnInsertWalksTheSubtreeObjectFirst)
{
    tagVornEvent event = EventOf(eventInsert);
    event.insert.parent = top_.Get();
    event.insert.Next = first_.Get(); // any sibling will do for the record
    EXPECT_EQ(sink_->onEvent(&event), S_OK);
    EXPECT_EQ(sink_->calls,
              (std::vector<std::wstring>{L"insert bone under Root before first #7", L"insert first under bone #7",
                                         L"insert grandchild under first #7", L"insert second under bone #7"}));
}

TEST_F(EventSink, ARemovalWalksTheSubtreeChildrenFirst)
{
    tagVornEvent event = EventOf(eventRemove);
    event.remove.parent = top_.Get();
    EXPECT_EQ(sink_->onEvent(&event), S_OK);
    EXPECT_EQ(sink_->calls, (std::vector<std::wstring>{L"remove grandchild from first", L"remove first from bone",
                                                       L"remove second from bone", L"remove bone from Root"}));
}

// Covers the three outcomes of the dispatch: an overridden handler answers S_OK, a handler left at
// its default E_NOTIMPL, and a type outside the switch E_FAIL.
TEST_F(EventSink, EachEventKindGoesToItsHandlerAndOthersFail)
{
    struct Case {
        ULONG type;
        HRESULT expected;
    };
    const Case cases[] = {
        {eventProperty, S_OK},
        {eventConstructor, E_NOTIMPL},
        {eventCustom, E_NOTIMPL},
        {eventDblClick, E_NOTIMPL},
        {eventPostRender, E_FAIL},
        {eventProperty | eventCustom, E_FAIL},
        {0, E_FAIL},
    };
    for (const Case& c : cases) {
        tagVornEvent event = EventOf(tagVornEventType(c.type));
        EXPECT_EQ(sink_->onEvent(&event), c.expected) << std::hex << c.type;
    }
    // A single record shows that only the plain property event reached OnProperty; the combined
    // type, which contains the property bits, did not.
    EXPECT_EQ(sink_->calls, std::vector<std::wstring>{L"property"});
    EXPECT_EQ(sink_->onEvent(nullptr), E_POINTER);
}

// A host whose user interface is the test's tree.
class CTreeHost final : public CTestHostOf<IEditCharacter2> {
public:
    // Fails while ui is null, which lets the snapping test play a host without a user interface by
    // clearing one field.
    STDMETHODIMP GetUserInterface(IUserObject** out) noexcept override
    {
        *out = ui.CopyOut();
        return ui ? S_OK : E_FAIL;
    }
    STDMETHODIMP CreateHelpText(IVornHelpText**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DisplayHelpText(LPCWSTR, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CreateVisualPluginFromDll(BSTR, BSTR, IVisualPlugin**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMeshPoseByFrame(LONG, IAnimation*, IMesh*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMeshPoseByTime(ULONG, IAnimation*, IMesh*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved1() noexcept override { return S_OK; }
    STDMETHODIMP Reserved2() noexcept override { return S_OK; }
    STDMETHODIMP Reserved3() noexcept override { return S_OK; }
    STDMETHODIMP Reserved4() noexcept override { return S_OK; }
    STDMETHODIMP AddImportPlugin(void*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP AddExportPlugin(void*) noexcept override { return E_NOTIMPL; }
    ComPtr<IUserObject> ui;
};

// Adds nothing to its base, so the snapping test runs the base's own GetAngleSnap.
class CBareTool final : public CVisualPluginBase {};

TEST_F(EventSink, AngleSnappingFollowsTheGridPreferences)
{
    auto folder = DefineClass(L"Folder");
    auto gridClass = DefineClass(L"GridPreferences");
    AddProperty(gridClass.Get(), L"UseAngleSnap", L"Bool");
    AddProperty(gridClass.Get(), L"SnapAngle", L"Float");
    ComPtr<IUserObject> schema;
    ASSERT_EQ(top_->GetObjectByPath(L"./Schema", schema.put()), S_OK);
    auto preferences = Create(schema.Get(), L"Preferences", folder.Get());
    auto grid = Create(preferences.Get(), L"Grid", gridClass.Get());
    // Confirms that the new objects can be reached by path from the root before the tool is tried,
    // so a mistake in the setup does not show up as a snapping failure.
    ComPtr<IUserObject> found;
    ASSERT_EQ(top_->GetObjectByPath(L"./Schema/Preferences/Grid", found.put()), S_OK);

    ComPtr<CTreeHost> host;
    host.Attach(new CTreeHost());
    ComPtr<CBareTool> tool;
    tool.Attach(new CBareTool());
    ASSERT_EQ(tool->Startup(host.Get(), nullptr), S_OK);

    struct Case {
        const char* what;
        bool use;
        float angle;
        bool expected;
        float expectedAngle;
    };
    // Snapping counts as on only with the flag set and an angle above zero. A flag with -5 gives
    // false but still hands out -5, while a cleared flag leaves the angle at the caller's 99.
    const Case cases[] = {
        {"snapping on", true, 15, true, 15},
        {"a zero angle snaps nothing", true, 0, false, 0},
        {"a negative angle neither", true, -5, false, -5},
        {"snapping off leaves the angle", false, 15, false, 99},
    };
    // The tree is handed over after Startup, and the values change with each case, so the tool has
    // to read the preferences at the time of the call and not keep them from its start.
    host->ui = top_;
    for (const Case& c : cases) {
        Var use;
        V_VT(&use) = VT_BOOL;
        V_BOOL(&use) = c.use ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(grid->SetValueByName(L"UseAngleSnap", &use), S_OK);
        Var angle;
        V_VT(&angle) = VT_R4;
        V_R4(&angle) = c.angle;
        ASSERT_EQ(grid->SetValueByName(L"SnapAngle", &angle), S_OK);
        // Both outputs start with values the call must visibly change or keep: the flag with the
        // opposite of the expected result, the angle with 99, which no case stores as a
        // preference.
        bool on = !c.expected;
        float got = 99;
        EXPECT_EQ(tool->GetAngleSnap(&on, &got), c.expected) << c.what;
        EXPECT_EQ(on, c.expected) << c.what;
        EXPECT_FLOAT_EQ(got, c.expectedAngle) << c.what;
    }

    // With no tree to read, the call has to return the flag as the caller set it, here true, and
    // leave the angle at 3.
    host->ui = nullptr;
    bool on = true;
    float angle = 3;
    EXPECT_TRUE(tool->GetAngleSnap(&on, &angle)) << "without preferences the outputs stay";
    EXPECT_FLOAT_EQ(angle, 3);
    tool->Shutdown();
}

} // namespace
} // namespace kinovane::testing
