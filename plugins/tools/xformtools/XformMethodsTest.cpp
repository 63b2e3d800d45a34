// The tools that reach the host's user interface, on one built as the
// program builds it: the scripts' GlobalFolder transform methods, which the
// whole-character tools of XformTools.dll answer, called through
// InvokeMethod on the global folder and acting on a started character with
// undo; and the widgets, which drive the tools of the interface's tool
// wrappers and draw into a pane stand-in and into the real view through
// each renderer.
#include "CommandHost.h"
#include "CreateFromDll.h"
#include "ModelTree.h"
#include "PluginTestHost.h"
#include "TestBstr.h"
#include "UserInterfaceBuilder.h"
#include "ValueTestSupport.h"
#include "ViewDrawing.h"
#include "ViewFixture.h"
#include "ViewStandIn.h"
#include "VisualPlugin.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kinovane;
using namespace kinovane::testing;
using namespace kinovane::pluginhost;

using CreateByNameProc = HRESULT(STDAPICALLTYPE*)(const char*, IVisualPlugin**);
using CreateToolsProc = LONG(STDAPICALLTYPE*)(IVisualPlugin**, ULONG*);

// The library is loaded on the first call and the handle kept for the rest of the process. It is
// not freed, so tools and function addresses taken from it stay usable across tests.
HMODULE Library()
{
    static const HMODULE module = LoadLibraryW((ProgramFolder() + L"Plugins\\XformTools.dll").c_str());
    return module;
}

// Builds a working user interface around the character of the base fixture: host, plug-in loader,
// interface builder, three bones and the started whole-character tools. Tests call the script
// methods through the global folder and read the result from the mesh, the bones and the undo
// handler.
class XformMethods : public CommandFixture {
protected:
    // The order matters: the host must exist before the loader, the plug-ins must be loaded before
    // the interface is built, and the interface must be there before the global folder can be
    // looked up and tools started on it.
    void SetUp() override
    {
        CommandFixture::SetUp();
        FillCube(mesh_.Get());
        ui_.Attach(new CPluginTestHost());
        loader_ = std::make_unique<CPluginLoader>(ui_.Get(), folder_.Path());
        // The host gets a plain pointer while the fixture owns the loader, so TearDown has to
        // clear it.
        ui_->loader = loader_.get();
        // With the plug-in in the folder the user interface wraps its tools.
        if (withPlugin_)
            std::filesystem::copy_file(ProgramFolder() + L"Plugins\\XformTools.dll",
                                       folder_.Path() + L"Plugins\\XformTools.dll");
        // The copy above has to be in the folder by now for this load to find it.
        loader_->LoadPlugins();
        builder_ =
            std::make_unique<CUserInterfaceBuilder>(ui_.Get(), *loader_, folder_.Path(), [this](IUserClassRoot* root) {
                // The builder hands over the finished root through this callback. The host keeps
                // it, and its top object is connected as the user interface's event source, which
                // the method listeners attach to. A null root is stored but not connected.
                ui_->userInterface = ComPtr<IUserClassRoot>(root);
                ComPtr<IUserObject> top;
                if (root && SUCCEEDED(root->QueryInterface(IID_PPV_ARGS(top.put()))))
                    ui_->listeners.Connect(esUserInterface, top.Get());
            });
        // The callback above must have run by the time this returns, because the next steps use
        // the root it stored in the host.
        ASSERT_EQ(builder_->LoadUserInterface(nullptr), S_OK);
        ComPtr<IUserObject> top;
        ASSERT_EQ(ui_->userInterface->QueryInterface(IID_PPV_ARGS(top.put())), S_OK);
        ASSERT_EQ(top->GetObjectByPath(L"./Schema/Globals", globals_.put()), S_OK);
        ASSERT_TRUE(globals_);
        // A bone's place is relative to its parent: the leg at (0, -1, 0) under the hip at (0, 1,
        // 0) stands at the origin. The hip and the arm are roots, which the skeleton tests rely
        // on.
        hip_ = MakeBone(L"hip", 1, nullptr, {0, 1, 0});
        leg_ = MakeBone(L"leg", 2, hip_.Get(), {0, -1, 0});
        arm_ = MakeBone(L"arm", 3, nullptr, {2, 1, 0});
        // Every tool of the plug-in, as the host starts them: the three
        // variants of each whole-character family listen together.
        ULONG count = 0;
        const auto create = reinterpret_cast<CreateToolsProc>(
            reinterpret_cast<void*>(GetProcAddress(Library(), "CreateVisualPlugins")));
        ASSERT_TRUE(create);
        // The first call, without an array, asks for the number of tools; the second fills an
        // array of that size.
        ASSERT_EQ(create(nullptr, &count), 0);
        std::vector<IVisualPlugin*> raw(count);
        ASSERT_EQ(create(raw.data(), &count), 0);
        for (IVisualPlugin* tool : raw) {
            ComPtr<IVisualPlugin> held;
            // Attach takes over the reference that came with the tool, so a tool passed over by
            // the filter below is released at the end of its turn.
            held.Attach(tool);
            BSTR name = nullptr;
            held->get_Name(&name);
            // The name is copied before its string is freed, and a missing name becomes an empty
            // one, which the filter then rejects.
            const std::wstring text = name ? name : L"";
            SysFreeString(name);
            // Keeps the tools with " All" or "Entire" in their name and drops the widgets, which
            // need a view that is not given here.
            if ((text.find(L" All") == std::wstring::npos && text.find(L"Entire") == std::wstring::npos) ||
                text.find(L"Widget") != std::wstring::npos)
                continue;
            ASSERT_EQ(held->Startup(ui_.Get(), nullptr), S_OK);
            started_.push_back(held);
        }
        // Forgets whatever the set-up recorded, so that the undo counts in the tests begin at
        // zero.
        handler_->Clear();
    }
    // Tools are shut down while the interface and loader they were started on still exist; the
    // builder goes before the loader it refers to, and the base fixture comes last.
    void TearDown() override
    {
        for (auto& tool : started_)
            tool->Shutdown();
        started_.clear();
        hip_ = leg_ = arm_ = nullptr;
        globals_ = nullptr;
        builder_.reset();
        loader_.reset();
        // TearDown also runs after a set-up that stopped early, when the host may not have been
        // created.
        if (ui_)
            ui_->loader = nullptr;
        CommandFixture::TearDown();
    }
    // Cells 12 to 14 hold the translation, and the rest stays the identity. Without a parent the
    // bone is created on the skeleton as a root. The check is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value.
    ComPtr<IBone> MakeBone(const wchar_t* name, BYTE id, IBone* parent, tagVertex3d at)
    {
        CMat4 local;
        local.m[12] = at.x, local.m[13] = at.y, local.m[14] = at.z;
        Bstr text(name);
        ComPtr<IBone> bone;
        EXPECT_EQ(parent ? parent->CreateBone(text.b, id, &local, bone.put())
                         : skeleton_->CreateBone(text.b, id, &local, bone.put()),
                  S_OK);
        return bone;
    }
    // Replaces the selection instead of adding to it: bit 0 is cleared on all vertices and then
    // set on the listed ones, while the other flag bits keep their values.
    void SelectVertices(std::initializer_list<int> indices)
    {
        CMeshLock lock(mesh_.Get());
        for (LONG i = 0; i < lock.vertexCount; ++i)
            lock.vertices[i].flags &= ~1;
        for (int i : indices)
            lock.vertices[i].flags |= 1;
    }
    static TestValue Of(IUnknown* object) { return Object(VT_DISPATCH, object); }
    // Returns the method's own result, so that tests can check refusals as well as successes. No
    // return value is asked for.
    HRESULT Call(const wchar_t* method, const std::vector<TestValue>& params)
    {
        std::vector<VARIANT> raw;
        for (const TestValue& param : params)
            raw.push_back(param.Get());
        return globals_->InvokeMethod(method, raw.data(), LONG(raw.size()), nullptr, 0);
    }
    // Locks the mesh anew on each call and returns a copy of the position, so the result reflects
    // the latest change and stays valid after the lock has ended.
    tagVertex3d At(int index)
    {
        CMeshLock lock(mesh_.Get());
        const tagVornVertex& v = lock.vertices[index];
        return {v.x, v.y, v.z};
    }
    static CMat4 Local(IBone* bone)
    {
        CMat4 m;
        EXPECT_EQ(bone->get_LocalMatrix(&m), S_OK);
        return m;
    }

    // Read during SetUp, so a derived fixture has to set it in its constructor.
    bool withPlugin_ = false;
    CPluginFolder folder_;
    ComPtr<CPluginTestHost> ui_;
    std::unique_ptr<CPluginLoader> loader_;
    std::unique_ptr<CUserInterfaceBuilder> builder_;
    ComPtr<IUserObject> globals_;
    // Holds the tools until TearDown, or a test that wants none running, shuts them down.
    std::vector<ComPtr<IVisualPlugin>> started_;
    ComPtr<IBone> hip_, leg_, arm_;
};

// Vertex i of the unit cube.
tagVertex3d Corner(int i)
{
    // Bit 0 of the index is x, bit 1 is y and bit 2 is z, so corner 3 is (1, 1, 0) and corner 5 is
    // (1, 0, 1).
    return {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)};
}

TEST_F(XformMethods, MeshMethodsTransformTheMeshOnceInOneNamedStep)
{
    struct Case {
        const char* what;
        const wchar_t* method;
        // The mesh is a parameter because a lambda that is stored as a plain function pointer
        // cannot capture it.
        std::vector<TestValue> (*args)(TestValue mesh);
        bool all;
        const wchar_t* undo;
        // The expected position of cube corner i.
        tagVertex3d (*expected)(int i);
    };
    const Case cases[] = {
        {"move all", L"moveMesh",
         [](TestValue m) {
             return std::vector<TestValue>{m, R4(1), R4(2), R4(3), Bool(true)};
         },
         true, L"Move Mesh",
         [](int i) {
             const tagVertex3d c = Corner(i);
             return tagVertex3d{c.x + 1, c.y + 2, c.z + 3};
         }},
        {"move the selection", L"moveMesh",
         [](TestValue m) {
             return std::vector<TestValue>{m, R4(1), R4(2), R4(3), Bool(false)};
         },
         false, L"Move Mesh Selection",
         [](int i) {
             const tagVertex3d c = Corner(i);
             // Corners 1 and 3, the two selected before each call, are the ones with x = 1 and z =
             // 0.
             return i == 1 || i == 3 ? tagVertex3d{c.x + 1, c.y + 2, c.z + 3} : c;
         }},
        // The selection (corners 1 and 3) has its centre at (1, 0.5, 0): x stays, y doubles about 0.5.
        {"scale the selection about its centre", L"scaleMesh",
         [](TestValue m) {
             // The 1 after the factors asks for the selection's own centre. The point (9, 9, 9) is
             // there to show that it is ignored in this mode, since scaling about it would give
             // other heights.
             return std::vector<TestValue>{m, R4(1), R4(2), R4(1), I4(1), R4(9), R4(9), R4(9), Bool(false)};
         },
         false, L"Scale Mesh Selection",
         [](int i) {
             const tagVertex3d c = Corner(i);
             // Corner 1 goes from y = 0 to -0.5 and corner 3 from 1 to 1.5.
             return i == 1 || i == 3 ? tagVertex3d{c.x, 0.5f + (c.y - 0.5f) * 2, c.z} : c;
         }},
        // 90 degrees about Y around the user point (1, 0, 0): (x, y, z) -> (1 + z, y, 1 - x).
        {"rotate all about the user point", L"rotateMesh",
         [](TestValue m) {
             // Here the mode is 2, so the point (1, 0, 0) that follows it is the pivot.
             return std::vector<TestValue>{m, R4(0), R4(90), R4(0), I4(2), R4(1), R4(0), R4(0), Bool(true)};
         },
         true, L"Rotate Mesh",
         [](int i) {
             const tagVertex3d c = Corner(i);
             // Corner 1 is the pivot itself and stays, while corner 7 goes from (1, 1, 1) to (2,
             // 1, 0).
             return tagVertex3d{1 + c.z, c.y, 1 - c.x};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh cube for each case, so that the expected positions can be worked out from the
        // unit corners.
        FillCube(mesh_.Get());
        SelectVertices({1, 3});
        // Cleared after the cube and the selection are prepared, which leaves the method call as
        // the one thing that can add a step.
        handler_->Clear();
        ASSERT_EQ(Call(c.method, c.args(Of(mesh_.Get()))), S_OK);
        for (int i = 0; i < 8; ++i) {
            const tagVertex3d got = At(i);
            const tagVertex3d want = c.expected(i);
            EXPECT_NEAR(got.x, want.x, 1e-4) << "vertex " << i;
            EXPECT_NEAR(got.y, want.y, 1e-4) << "vertex " << i;
            EXPECT_NEAR(got.z, want.z, 1e-4) << "vertex " << i;
        }
        // A single step must cover the whole change, because one Undo below has to bring back all
        // the corners.
        EXPECT_EQ(UndoSteps(), 1);
        EXPECT_EQ(LastUndo(), c.undo);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(At(i).x, Corner(i).x, 1e-4) << "undone vertex " << i;
            EXPECT_NEAR(At(i).z, Corner(i).z, 1e-4) << "undone vertex " << i;
        }
    }
}

TEST_F(XformMethods, SkeletonMethodsTurnTheRootsOrTheSelectedBonesInOneStep)
{
    // 90 degrees about Y around (5, 0, 0): the hip at (0, 1, 0) goes to (5, 1, 5).
    ASSERT_EQ(
        Call(L"rotateSkeleton", {Of(skeleton_.Get()), R4(0), R4(90), R4(0), I4(2), R4(5), R4(0), R4(0), Bool(true)}),
        S_OK);
    // Relative to the pivot the hip is at (-5, 1, 0). The quarter turn takes (x, y, z) to (z, y,
    // -x), giving (0, 1, 5), and adding the pivot back gives (5, 1, 5).
    CMat4 hip = Local(hip_.Get());
    EXPECT_NEAR(hip.m[12], 5, 1e-4);
    EXPECT_NEAR(hip.m[13], 1, 1e-4);
    EXPECT_NEAR(hip.m[14], 5, 1e-4);
    // The hip's own axes turned with it: its X axis now points along -Z.
    EXPECT_NEAR(hip.m[2], -1, 1e-4);
    // The child keeps its local matrix and follows through its parent.
    EXPECT_NEAR(Local(leg_.Get()).m[13], -1, 1e-4);
    // The arm is the second root: (-3, 1, 0) from the pivot becomes (0, 1, 3), which is (5, 1, 3)
    // in the world.
    EXPECT_NEAR(Local(arm_.Get()).m[12], 5, 1e-4);
    EXPECT_NEAR(Local(arm_.Get()).m[14], 3, 1e-4);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastUndo(), L"Rotate Skeleton");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_NEAR(Local(hip_.Get()).m[12], 0, 1e-4);
    // The first cell of the X axis is back at 1, so the undo restored the orientation along with
    // the position.
    EXPECT_NEAR(Local(hip_.Get()).m[0], 1, 1e-4);
    EXPECT_NEAR(Local(arm_.Get()).m[12], 2, 1e-4);

    // Only the topmost selected bone moves; its selected child follows.
    SelectBone(hip_.Get());
    SelectBone(leg_.Get());
    handler_->Clear();
    ASSERT_EQ(Call(L"moveSkeleton", {Of(skeleton_.Get()), R4(1), R4(0), R4(0), Bool(false)}), S_OK);
    EXPECT_NEAR(Local(hip_.Get()).m[12], 1, 1e-4);
    // Had the leg been moved on its own account too, its local x would be 1 and it would have
    // travelled twice as far as the hip.
    EXPECT_NEAR(Local(leg_.Get()).m[12], 0, 1e-4);
    EXPECT_NEAR(Local(arm_.Get()).m[12], 2, 1e-4);
    EXPECT_EQ(LastUndo(), L"Move Skeleton Selection");

    // The selection's centre is the hip's position: scaling about it leaves the hip in place.
    handler_->Clear();
    // Clearing the handler dropped the undo step but not the move, so the hip starts this call at
    // (1, 1, 0). Its position is the pivot and must hold, while its X axis grows to length 2.
    ASSERT_EQ(
        Call(L"scaleSkeleton", {Of(skeleton_.Get()), R4(2), R4(2), R4(2), I4(1), R4(0), R4(0), R4(0), Bool(false)}),
        S_OK);
    EXPECT_NEAR(Local(hip_.Get()).m[12], 1, 1e-4);
    EXPECT_NEAR(Local(hip_.Get()).m[13], 1, 1e-4);
    EXPECT_NEAR(Local(hip_.Get()).m[0], 2, 1e-4);
    EXPECT_EQ(LastUndo(), L"Scale Skeleton Selection");
}

TEST_F(XformMethods, WrongArgumentsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* what;
        const wchar_t* method;
        std::vector<TestValue> args;
        HRESULT result;
    };
    const Case cases[] = {
        // The method's listener refuses these, and the caller hears it.
        {"rotateMesh with eight arguments",
         L"rotateMesh",
         {Of(mesh_.Get()), R4(0), R4(90), R4(0), I4(0), R4(0), R4(0), R4(0)},
         E_FAIL},
        {"moveMesh given the skeleton", L"moveMesh", {Of(skeleton_.Get()), R4(1), R4(2), R4(3), Bool(true)}, E_FAIL},
        {"scaleSkeleton with four arguments", L"scaleSkeleton", {Of(skeleton_.Get()), R4(2), R4(2), R4(2)}, E_FAIL},
        // The method's parameter takes no empty object: the call goes no further.
        {"moveMesh without an object", L"moveMesh", {Empty(), R4(1), R4(2), R4(3), Bool(true)}, E_INVALIDARG},
    };
    // The cases share one mesh and one skeleton without a reset between them, so each check also
    // confirms that the earlier refusals left nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Call(c.method, c.args), c.result);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(At(i).y, Corner(i).y, 1e-4) << "vertex " << i;
        EXPECT_NEAR(Local(hip_.Get()).m[13], 1, 1e-4);
        EXPECT_EQ(UndoSteps(), 0);
    }
}

TEST_F(XformMethods, AFamilyListensOnceWhileAToolOfItIsStartedAndRefusesWrongCalls)
{
    // Stops the listeners the fixture started. Emptying the list as well keeps TearDown from
    // shutting the same tools down again.
    for (auto& tool : started_)
        tool->Shutdown();
    started_.clear();
    // The result is not checked: with no tool listening, what counts is that the mesh and the undo
    // list stay as they were.
    Call(L"moveMesh", {Of(mesh_.Get()), R4(1), R4(2), R4(3), Bool(true)});
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(At(i).x, Corner(i).x, 1e-4) << "vertex " << i;
    EXPECT_EQ(UndoSteps(), 0);

    // This part uses the base fixture's command host, which records each registration, so the
    // listener can be inspected and called without the interface between.
    CCommandHost* host = host_.Get();
    const auto create = reinterpret_cast<CreateByNameProc>(
        reinterpret_cast<void*>(GetProcAddress(Library(), "CreateVisualPluginByName")));
    ComPtr<IVisualPlugin> rotateAll;
    ASSERT_EQ(create("{A099B46D-2F66-4b3e-994D-0F8DB40ACA96}", rotateAll.put()), S_OK);
    ASSERT_EQ(rotateAll->Startup(host, nullptr), S_OK);
    // One tool registers for both methods of its family, the mesh method first; the loops below
    // depend on that order.
    ASSERT_EQ(host->registrations.size(), 2u);
    const wchar_t* filters[] = {L"class:globalfolder/rotateMesh", L"class:globalfolder/rotateSkeleton"};
    for (size_t i = 0; i < 2; ++i) {
        const auto& r = host->registrations[i];
        EXPECT_EQ(r.source, esUserInterface);
        EXPECT_EQ(r.events, ULONG(eventMethodCall));
        EXPECT_EQ(r.filter, 1u);
        EXPECT_EQ(r.type, ltClass);
        EXPECT_EQ(r.sourcePath, L"class:globalfolder");
        EXPECT_EQ(r.filterPath, filters[i]);
    }

    struct Case {
        const char* what;
        std::vector<TestValue> args;
        HRESULT result;
    };
    // The events go straight to the listener and skip the parameter check that InvokeMethod makes.
    // That is why a missing object gives E_FAIL here, whereas the same mistake made through Call
    // gives E_INVALIDARG.
    const Case cases[] = {
        {"eight arguments", {Of(mesh_.Get()), R4(0), R4(90), R4(0), I4(0), R4(0), R4(0), R4(0)}, E_FAIL},
        {"no object", {Empty(), R4(0), R4(90), R4(0), I4(0), R4(0), R4(0), R4(0), Bool(true)}, E_FAIL},
        {"a text for a number",
         {Of(mesh_.Get()), R4(0), Text(L"far"), R4(0), I4(0), R4(0), R4(0), R4(0), Bool(true)},
         E_FAIL},
        {"a mesh", {Of(mesh_.Get()), R4(0), R4(90), R4(0), I4(0), R4(0), R4(0), R4(0), Bool(true)}, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<VARIANT> args;
        for (const TestValue& arg : c.args)
            args.push_back(arg.Get());
        // The event is zeroed first, so the later check on handled starts from a known 0.
        tagVornEvent event{};
        event.size = sizeof(event);
        event.type = eventMethodCall;
        event.method.numParams = LONG(args.size());
        event.method.paramValues = args.data();
        // Registration 0 is the one for rotateMesh, so the skeleton listener is not exercised
        // here.
        EXPECT_EQ(host->registrations[0].listener->onEvent(&event), c.result);
        // The listener answers through its result alone: handled stays 0 for the accepted call as
        // well as for the refused ones.
        EXPECT_EQ(event.handled, 0);
    }
    // The one call that was right turned the cube a quarter about Y.
    EXPECT_NEAR(At(1).z, -1, 1e-4);

    ASSERT_EQ(rotateAll->Shutdown(), S_OK);
    // The registrations were numbered 1 and 2, and shutting down must end both, in that order.
    EXPECT_EQ(host->stopped, (std::vector<ULONG>{1, 2}));
}

} // namespace

namespace {

// A pane stand-in of 200 by 150 pixels that keeps the 2D drawing: images of
// its own with their pixels, the 2D states, and each filled shape's colour.
class CWidgetView final : public CViewBaseOf<IVornRender2D> {
public:
    // All panes have the same size. The width of 200 is what the test of the right edge builds on.
    STDMETHODIMP GetPaneRect(SHORT, RECT* rect) noexcept override
    {
        *rect = {0, 0, 200, 150};
        return S_OK;
    }
    STDMETHODIMP RedrawPane(SHORT) noexcept override
    {
        ++redraws;
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }
    LONG STDMETHODCALLTYPE CreateFont(const char*, LONG, LONG) noexcept override { return 0; }
    LONG STDMETHODCALLTYPE SelectFont(LONG) noexcept override { return 0; }
    LONG STDMETHODCALLTYPE GetCurrentFont() noexcept override { return 0; }
    STDMETHODIMP DestroyFont(LONG) noexcept override { return S_OK; }
    LONG STDMETHODCALLTYPE CreateImage(LONG w, LONG h, LONG, LONG* width, LONG* height, LONG* format) noexcept override
    {
        // An image's handle is its place in the list plus one, which leaves 0 free to mean that no
        // image is selected.
        images.emplace_back(size_t(w * h), 0u);
        *width = w, *height = h, *format = BGRA_8888;
        return LONG(images.size());
    }
    // Returns the image selected before, so that a caller can put it back after drawing.
    LONG STDMETHODCALLTYPE SelectImage(LONG image) noexcept override { return std::exchange(current, image); }
    LONG STDMETHODCALLTYPE GetCurrentImage() noexcept override { return current; }
    STDMETHODIMP DestroyImage(LONG image) noexcept override
    {
        // Noted but not removed, so that the remaining handles keep their meaning and the test can
        // compare the order of release.
        destroyed.push_back(image);
        return S_OK;
    }
    // The pitch is fixed at 16 pixels of 4 bytes, so images must be 16 wide, as the widget's icons
    // are. The rectangle is ignored and the pointer refers to the whole image.
    STDMETHODIMP LockImage(LONG image, tagRECT*, LONG* pitch, LONG* format, BYTE** bits) noexcept override
    {
        *pitch = 16 * 4;
        *format = BGRA_8888;
        *bits = reinterpret_cast<BYTE*>(images[size_t(image - 1)].data());
        return S_OK;
    }
    STDMETHODIMP UnlockImage(LONG) noexcept override { return S_OK; }
    // A state that was not set before reads as 0, because looking it up in the map creates it with
    // that value.
    STDMETHODIMP GetState2D(ULONG state, ULONG* value) noexcept override
    {
        *value = states[state];
        return S_OK;
    }
    STDMETHODIMP SetState2D(ULONG state, ULONG value) noexcept override
    {
        states[state] = value;
        return S_OK;
    }
    STDMETHODIMP GetOrigin(LONG* x, LONG* y) noexcept override
    {
        *x = origin[0], *y = origin[1];
        return S_OK;
    }
    STDMETHODIMP SetOrigin(LONG x, LONG y) noexcept override
    {
        origin[0] = x, origin[1] = y;
        // Besides the current origin the whole sequence is kept. One draw of the widget adds two
        // entries, its own place and the restored origin, and the tests index the list on that
        // basis.
        origins.emplace_back(x, y);
        return S_OK;
    }
    STDMETHODIMP DrawPoint(LONG, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawLine(LONG, LONG, LONG, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawEllipse(LONG, LONG, LONG, LONG, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawRect(LONG, LONG, LONG, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawPoly(tagVertex2d*, LONG, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawText(const char*, LONG, tagRECT*, LONG, LONG, ULONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawTris(tagVertex2d*, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawLines(tagVertex2d*, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawVerts(tagVertex2d*, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawTrisIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override
    {
        // Keeps the colour in force at the time of the call and not the shape, so the order of the
        // fills is what tells the handles apart.
        fills.push_back(colour);
        return S_OK;
    }
    STDMETHODIMP DrawLinesIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override { return S_OK; }
    STDMETHODIMP DrawVertsIndex(tagVertex2d*, LONG, USHORT*, LONG) noexcept override { return S_OK; }
    STDMETHODIMP BeginPrimitive2d(ULONG) noexcept override { return S_OK; }
    STDMETHODIMP EndPrimitive2d() noexcept override
    {
        // Counts a primitive as an icon when an image is selected at its end; plain primitives
        // leave no trace.
        if (current)
            drawnImages.push_back(current);
        return S_OK;
    }
    STDMETHODIMP AddVertex2d(float, float) noexcept override { return S_OK; }
    STDMETHODIMP SetColor(ULONG c) noexcept override
    {
        colour = c;
        return S_OK;
    }
    STDMETHODIMP SetUV(float, float) noexcept override { return S_OK; }

    std::vector<std::vector<DWORD>> images;
    std::vector<LONG> destroyed;
    std::vector<LONG> drawnImages;
    std::map<ULONG, ULONG> states;
    std::vector<ULONG> fills;
    std::vector<std::pair<LONG, LONG>> origins;
    LONG origin[2] = {0, 0};
    LONG current = 0;
    ULONG colour = 0;
    int redraws = 0;
};

// The tests read and write the current user's registry here, so the fixture deletes the key on
// both sides of each test to keep one test's places out of the next.
constexpr char kMeshWidgetKey[] = "Software\\Ostravel\\Kinovane 1.3.3\\Mesh Widget";

// The widget's stored places, (x, y) for panes 0 to 3; none without the value.
std::vector<float> StoredPositions()
{
    HKEY key = nullptr;
    std::vector<float> values(8, 0);
    // Goes in as the room available, 32 bytes, and comes back as the number of bytes read, which
    // then sets the length of the result. A longer value makes the query fail and gives an empty
    // list.
    DWORD size = DWORD(values.size() * sizeof(float));
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMeshWidgetKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    const LONG read =
        RegQueryValueExA(key, "Position", nullptr, nullptr, reinterpret_cast<BYTE*>(values.data()), &size);
    // Closed before the result is looked at, so both ways out leave the key closed.
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return {};
    values.resize(size / sizeof(float));
    return values;
}

class XformWidgets : public XformMethods {
protected:
    // The test framework constructs the fixture before it calls SetUp, so the plug-in is copied in
    // time for the loader.
    XformWidgets() { withPlugin_ = true; }
    void SetUp() override
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, kMeshWidgetKey);
        XformMethods::SetUp();
        view_.Attach(new CWidgetView());
    }
    // The widget is shut down first, while the host it was started on still exists. Shutting down
    // writes its positions, so the key is deleted after that and not before. A test that shuts the
    // widget down itself sets the pointer to null to avoid a second call.
    void TearDown() override
    {
        if (widget_)
            widget_->Shutdown();
        widget_ = nullptr;
        view_ = nullptr;
        RegDeleteKeyA(HKEY_CURRENT_USER, kMeshWidgetKey);
        XformMethods::TearDown();
    }
    // Mesh Widget, the 26th tool, started on the user interface and the pane stand-in.
    void StartWidget()
    {
        ULONG count = 0;
        const auto create = reinterpret_cast<CreateToolsProc>(
            reinterpret_cast<void*>(GetProcAddress(Library(), "CreateVisualPlugins")));
        create(nullptr, &count);
        std::vector<IVisualPlugin*> raw(count);
        ASSERT_EQ(create(raw.data(), &count), 0);
        for (size_t i = 0; i < raw.size(); ++i) {
            // Counted from zero, so 25 is the 26th. The query takes a reference of its own, which
            // lets the loop release all the raw pointers alike.
            if (i == 25) {
                ASSERT_EQ(raw[i]->QueryInterface(IID_PPV_ARGS(widget_.put())), S_OK);
            }
            raw[i]->Release();
        }
        ASSERT_EQ(widget_->Startup(ui_.Get(), view_.Get()), S_OK);
    }
    // The result is empty when the interface has no wrapper of that name; Locks uses it without a
    // check, so the name must be that of a loaded tool.
    ComPtr<IUserObject> WrapperOf(const wchar_t* name)
    {
        ComPtr<IUserObject> top;
        ComPtr<IUserObject> found;
        ui_->userInterface->QueryInterface(IID_PPV_ARGS(top.put()));
        top->GetObjectByPath((std::wstring(L"./Schema/ToolWrappers/") + name).c_str(), found.put());
        return found;
    }
    // Read afresh from the wrapper's values, in the order X, Y, Z that the expected lists use.
    std::vector<bool> Locks(const wchar_t* tool)
    {
        const ComPtr<IUserObject> wrapper = WrapperOf(tool);
        std::vector<bool> locks;
        for (const wchar_t* name : {L"LockX", L"LockY", L"LockZ"}) {
            BOOL on = FALSE;
            EXPECT_EQ(wrapper->GetValueBoolByName(name, &on), S_OK) << name;
            locks.push_back(on != FALSE);
        }
        return locks;
    }
    // A press and a release at the same point with no movement between them.
    void Click(SHORT pane, float x, float y)
    {
        ASSERT_EQ(widget_->SetStartPoint(0, pane, 4, x, y), S_OK);
        ASSERT_EQ(widget_->SetLastPoint(0, pane, 4), S_OK);
    }

    ComPtr<CWidgetView> view_;
    ComPtr<IVisualPlugin2> widget_;
};

// Icon i of the five of Mesh Widget spans x from -21 + 19 i, y 54 to 70.
constexpr float IconX(int i)
{
    // The 8 is half an icon's width, which aims at the middle: icon 2 gives -21 + 38 + 8 = 25.
    return -21.0f + 19.0f * float(i) + 8;
}

TEST_F(XformWidgets, IconsPickTheToolAndHandlesSetItsLocksWithoutADrag)
{
    StartWidget();
    // Five tools, each with an image whose cyan is see-through and the rest opaque.
    ASSERT_EQ(view_->images.size(), 5u);
    for (const auto& image : view_->images) {
        bool opaque = false;
        for (DWORD pixel : image)
            opaque = opaque || (pixel >> 24) == 0xFF;
        EXPECT_TRUE(opaque);
    }
    // A tool has to be picked first, because the handles set the locks of the current one.
    Click(0, IconX(2), 62); // Move Mesh
    struct Case {
        const char* what;
        float x, y;
        std::vector<bool> locks; // X, Y, Z
    } cases[] = {
        {"X axis", 8, 44, {false, true, true}},      {"Y axis", 25, 8, {true, false, true}},
        {"Z axis", 42, 44, {true, true, false}},     {"X-Y plane", 10, 25, {false, false, true}},
        {"X-Z plane", 25, 46, {false, true, false}}, {"Y-Z plane", 40, 25, {true, false, false}},
        {"free", 25, 30, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(widget_->SetStartPoint(0, 0, 4, c.x, c.y), S_OK);
        // The press was the widget's: moving on neither drags the gizmo nor the tool.
        ASSERT_EQ(widget_->SetCurPoint(0, 0, 4, c.x + 60, c.y + 30), S_OK);
        ASSERT_EQ(widget_->SetLastPoint(0, 0, 4), S_OK);
        EXPECT_EQ(Locks(L"Move Mesh"), c.locks);
    }
    // Shut down inside the test because the positions are stored and the images released at this
    // point, and both are checked next.
    ASSERT_EQ(widget_->Shutdown(), S_OK);
    EXPECT_EQ(StoredPositions(), std::vector<float>(8, 0));
    EXPECT_EQ(view_->destroyed, (std::vector<LONG>{1, 2, 3, 4, 5}));
    widget_ = nullptr;
}

TEST_F(XformWidgets, ADragInsideTheCircleMovesThisPanesGizmoAndTheRightEdgeHoldsIt)
{
    StartWidget();
    // (5, 5) is inside the circle and on no handle.
    ASSERT_EQ(widget_->SetStartPoint(0, 1, 4, 5, 5), S_OK);
    // The moves are measured from the press at (5, 5): the last one, to (15, 25), makes (10, 20)
    // in all, which is what is stored for pane 1.
    ASSERT_EQ(widget_->SetCurPoint(0, 1, 4, 10, 15), S_OK);
    ASSERT_EQ(widget_->SetCurPoint(0, 1, 4, 15, 25), S_OK);
    ASSERT_EQ(widget_->SetLastPoint(0, 1, 4), S_OK);
    // Pane 2 far past its right edge: the next draw pulls it back 16 pixels inside.
    ASSERT_EQ(widget_->SetStartPoint(0, 2, 4, 5, 5), S_OK);
    ASSERT_EQ(widget_->SetCurPoint(0, 2, 4, 905, 5), S_OK);
    ASSERT_EQ(widget_->SetLastPoint(0, 2, 4), S_OK);
    // Before this draw the gizmo stands at x = 900. The pane is 200 wide, so it is brought back to
    // 200 - 16 = 184, and that corrected place is also what gets stored.
    ASSERT_EQ(widget_->Render2d(2, 4), S_OK);
    EXPECT_EQ(view_->origins.front(), std::make_pair(LONG(184), LONG(0)));
    EXPECT_EQ(view_->origins.back(), std::make_pair(LONG(0), LONG(0))) << "the origin put back";
    EXPECT_EQ(view_->drawnImages.size(), 5u);
    // A press outside the circle, with no tool to take it, moves nothing.
    ASSERT_EQ(widget_->SetStartPoint(0, 1, 4, 150, 120), S_OK);
    ASSERT_EQ(widget_->SetCurPoint(0, 1, 4, 190, 130), S_OK);
    ASSERT_EQ(widget_->SetLastPoint(0, 1, 4), S_OK);
    // Pane numbers past the four panes are refused.
    EXPECT_EQ(widget_->SetStartPoint(0, 4, 4, 5, 5), E_INVALIDARG);
    EXPECT_EQ(widget_->Render2d(4, 4), E_INVALIDARG);
    ASSERT_EQ(widget_->Shutdown(), S_OK);
    // Two numbers per pane: the second pair is pane 1 after its drag and the third is pane 2 after
    // the correction. Panes 0 and 3 were left alone.
    EXPECT_EQ(StoredPositions(), (std::vector<float>{0, 0, 10, 20, 184, 0, 0, 0}));
    widget_ = nullptr;
}

TEST_F(XformWidgets, AShortStoredPositionRestoresOnlyThePanesItHolds)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kMeshWidgetKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Four numbers cover panes 0 and 1, half of a full value.
    const float four[4] = {30, 40, 50, 60};
    RegSetValueExA(key, "Position", 0, REG_BINARY, reinterpret_cast<const BYTE*>(four), sizeof four);
    RegCloseKey(key);
    // Started after the value is written, so that the widget finds it.
    StartWidget();
    for (SHORT pane : {0, 1, 2})
        ASSERT_EQ(widget_->Render2d(pane, 4), S_OK);
    ASSERT_EQ(view_->origins.size(), 6u);
    // Even entries are the places drawn at and odd ones the restored origins, so 0, 2 and 4 belong
    // to panes 0, 1 and 2. Pane 2 has no stored pair and stays at (0, 0).
    EXPECT_EQ(view_->origins[0], std::make_pair(LONG(30), LONG(40)));
    EXPECT_EQ(view_->origins[2], std::make_pair(LONG(50), LONG(60)));
    EXPECT_EQ(view_->origins[4], std::make_pair(LONG(0), LONG(0)));
    // The axes take the Grid preference's colours, OLE colours as the view
    // draws its axes with: X blue, Y red, Z green.
    ASSERT_GE(view_->fills.size(), 3u);
    // The axes are the first three handles, and so the first three fills of the draw.
    EXPECT_EQ(std::vector<ULONG>(view_->fills.begin(), view_->fills.begin() + 3),
              (std::vector<ULONG>{0xFFFF0000, 0xFF0000FF, 0xFF00FF00}));
}

TEST_F(XformWidgets, WithoutTheGridPreferenceTheAxesKeepTheViewsColours)
{
    ComPtr<IUserObject> top, grid;
    ASSERT_EQ(ui_->userInterface->QueryInterface(IID_PPV_ARGS(top.put())), S_OK);
    ASSERT_EQ(top->GetObjectByPath(L"./Schema/Preferences/Grid", grid.put()), S_OK);
    // Colours of its own, so that a widget still reading the preference shows.
    for (const wchar_t* name : {L"XAxisColor", L"YAxisColor", L"ZAxisColor"}) {
        VARIANT colour;
        VariantInit(&colour);
        V_VT(&colour) = VT_I4;
        V_I4(&colour) = 0x00123456;
        ASSERT_EQ(grid->SetValueByName(name, &colour), S_OK) << name;
    }
    // Removed before the widget starts, so it finds no preference at any point of its life.
    ASSERT_EQ(grid->RemoveSelf(), S_OK);
    grid = nullptr;
    // The result is ignored, since the lookup is expected to fail; the empty pointer checked next
    // is the proof.
    top->GetObjectByPath(L"./Schema/Preferences/Grid", grid.put());
    ASSERT_FALSE(grid) << "the preference is gone";
    StartWidget();
    ASSERT_EQ(widget_->Render2d(0, 4), S_OK);
    // OLE colours (0xAABBGGRR), the defaults of the view's own axes: X blue, Y red, Z green.
    ASSERT_GE(view_->fills.size(), 3u);
    EXPECT_EQ(std::vector<ULONG>(view_->fills.begin(), view_->fills.begin() + 3),
              (std::vector<ULONG>{0xFFFF0000, 0xFF0000FF, 0xFF00FF00}));
}

// Mesh Widget in the real view, through each renderer that offers the 2D
// drawing the widget needs: at the pixels where a pane shows a handle, a
// press of the left button sent to the view hits that handle, so Move
// Mesh, picked by its icon, gets the handle's locks.
class XformWidgetInAView : public XformWidgets, public ::testing::WithParamInterface<const char*> {};

TEST_P(XformWidgetInAView, APressWhereAPaneShowsAHandleHitsThatHandle)
{
    // Each run creates the view with the renderer named by the test parameter, while both
    // libraries are made available to it.
    ViewFixtureOptions options;
    options.renderer = GetParam();
    options.libraries = {kD3D9Library, kGLLibrary};
    CViewFixture ui(options);
    ICharacterView* view = ui.Interface();
    view->put_Layout(3);
    view->put_BackColor(0x00804020);         // OLE: red 0x20, green 0x40, blue 0x80
    view->SetDisplayFlagsAll(0xFFFFFFFF, 0); // no grid or axis under the gizmo
    ComPtr<IVisualPlugin> widget;
    {
        ULONG count = 0;
        const auto create = reinterpret_cast<CreateToolsProc>(
            reinterpret_cast<void*>(GetProcAddress(Library(), "CreateVisualPlugins")));
        create(nullptr, &count);
        std::vector<IVisualPlugin*> raw(count);
        ASSERT_EQ(create(raw.data(), &count), 0);
        for (size_t i = 0; i < raw.size(); ++i) {
            // This constructor adds a reference of its own, unlike Attach, so the release below is
            // right for the kept tool too.
            if (i == 25)
                widget = ComPtr<IVisualPlugin>(raw[i]);
            raw[i]->Release();
        }
    }
    ASSERT_TRUE(widget);
    ASSERT_EQ(widget->Startup(ui_.Get(), view), S_OK);
    // Makes the widget the view's current editor, so that mouse messages sent to the window reach
    // it.
    ASSERT_EQ(view->SetSelEditor(widget.Get()), S_OK);
    // Asks for a redraw and runs the message loop until none is pending, so that a capture shows
    // the finished picture. It returns false if the redraw did not come through.
    const auto settle = [&] {
        view->Redraw(TRUE);
        const bool drawn = PumpUntil([&] { return !ui.View()->RedrawPending(); });
        PumpMessages();
        return drawn;
    };
    // The Front pane: the last of the four corners.
    constexpr SHORT kPane = 3;
    RECT pane{};
    ASSERT_EQ(view->GetPaneRect(kPane, &pane), S_OK);
    const auto press = [&](int x, int y) {
        // Points are given from the pane's corner, and the window message needs them from the
        // window's corner. The fixture deleted the stored positions, so the gizmo stands at (0, 0)
        // and pane points equal widget points.
        const LPARAM at = MAKELPARAM(pane.left + x, pane.top + y);
        // SendMessageW returns after the window has dealt with the message, so the locks can be
        // read straight after a press.
        SendMessageW(ui.Window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(ui.Window(), WM_LBUTTONUP, 0, at);
    };
    // Move Mesh: the third of the five icons, 19 apart from x -21, 54 to 70 down.
    press(25, 62);
    ASSERT_TRUE(settle());

    const int width = pane.right - pane.left, height = pane.bottom - pane.top;
    // The fill is far from the background colour, so pixels the capture failed to write would make
    // the background check below fail.
    std::vector<std::uint32_t> pixels(size_t(width * height), 0xDEADBEEF);
    ComPtr<IViewCapture> capture;
    ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(capture.put())), S_OK);
    RECT whole{0, 0, width, height};
    ASSERT_EQ(capture->CaptureToTexture(kPane, &whole, BGRA_8888, width * 4, reinterpret_cast<BYTE*>(pixels.data())),
              S_OK);
    // In a 32-bit BGRA pixel red is in bits 16 to 23 and blue in the lowest byte; the list is put
    // in the order red, green, blue.
    const auto shown = [&](int x, int y) {
        const std::uint32_t c = pixels[size_t(y * width + x)];
        return std::vector<int>{int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    };
    // Allows each channel to differ by 24, which leaves room for small differences between the
    // renderers.
    const auto alike = [](const std::vector<int>& a, const std::vector<int>& b) {
        return std::abs(a[0] - b[0]) <= 24 && std::abs(a[1] - b[1]) <= 24 && std::abs(a[2] - b[2]) <= 24;
    };
    const std::vector<int> back{0x20, 0x40, 0x80};
    ASSERT_TRUE(alike(shown(width - 5, height - 5), back)) << "the pane's background";

    struct Case {
        const char* what;
        int x, y;
        std::vector<bool> locks; // X, Y, Z
    } cases[] = {
        {"X axis", 8, 44, {false, true, true}},      {"Y axis", 25, 8, {true, false, true}},
        {"Z axis", 42, 44, {true, true, false}},     {"X-Y plane", 12, 25, {false, false, true}},
        {"X-Z plane", 25, 46, {false, true, false}}, {"Y-Z plane", 38, 25, {true, false, false}},
        {"free", 25, 30, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(GetParam()) + ", " + c.what);
        // The pixels were captured once before this loop, so the presses made in earlier cases do
        // not affect what is compared.
        EXPECT_FALSE(alike(shown(c.x, c.y), back)) << "the pane shows no handle there";
        press(c.x, c.y);
        EXPECT_EQ(Locks(L"Move Mesh"), c.locks);
    }
    // The three axes show in three colours.
    EXPECT_FALSE(alike(shown(8, 44), shown(25, 8)));
    EXPECT_FALSE(alike(shown(8, 44), shown(42, 44)));
    EXPECT_FALSE(alike(shown(25, 8), shown(42, 44)));
    // The view lets go of the widget before it is shut down, so no further mouse message or draw
    // goes to a stopped editor.
    view->SetSelEditor(nullptr);
    ASSERT_EQ(widget->Shutdown(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Renderers, XformWidgetInAView, ::testing::Values("ViewD3D9.dll", "ViewGL.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Cut at the dot, because a test name may not contain one:
                             // "ViewGL.dll" becomes "ViewGL".
                             return name.substr(0, name.find('.'));
                         });

} // namespace
