// The information tools as the host gets them: from VornInfo.dll in
// "Plugins", against a stand-in view that reports the item the test chooses,
// over a started character with its undo history. The popup is read through
// its window (its text holds the lines) and the dialogs are driven from
// inside their modal loops.
#include "CategorizeProperties.h"
#include "CharacterRoot.h"
#include "PluginLibrary.h"
#include "HitTestStandIn.h"
#include "KeyFrameListInterface.h"
#include "TestBstr.h"
#include "ThreadDialog.h"
#include "VisualPlugin.h"
#include "VornHitTest.h"
#include "VornInfo.h"
#include "VornInfo_h.h"
#include "WindowCapture.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

const CPluginLibrary& Lib()
{
    // Loaded on first use and shared by the tests that follow.
    static const CPluginLibrary library(L"VornInfo.dll");
    return library;
}

// The three tools in the library's order.
std::vector<ComPtr<IVisualPlugin>> MakeTools()
{
    IVisualPlugin* raw[3] = {};
    ULONG count = 0;
    EXPECT_EQ(Lib().Find<CreateToolsProc>("CreateVisualPlugins")(raw, &count), 0);
    EXPECT_EQ(count, 3u);
    std::vector<ComPtr<IVisualPlugin>> tools;
    for (IVisualPlugin* tool : raw) {
        ComPtr<IVisualPlugin> held;
        // The library hands out references the caller owns; Attach takes them over without adding
        // another.
        held.Attach(tool);
        tools.push_back(held);
    }
    return tools;
}

// The getter is passed as a member pointer, so name, description and version share one path. The
// caller owns the returned text and frees it; a null text reads as empty.
std::wstring TextOf(HRESULT (STDMETHODCALLTYPE IVisualPlugin::*get)(BSTR*), IVisualPlugin* tool)
{
    BSTR text = nullptr;
    EXPECT_EQ((tool->*get)(&text), S_OK);
    std::wstring result = text ? text : L"";
    SysFreeString(text);
    return result;
}

// Waits for the condition with a limit that only catches a hang.
bool WaitFor(const std::function<bool()>& done)
{
    // 500 rounds of 10 ms give up after roughly five seconds. Messages are pumped before each
    // check, because windows of this thread get theirs in no other way while the test waits.
    for (int i = 0; i < 500; ++i) {
        PumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(VornInfoLibrary, HandsOutVertexFaceAndBoneInfo)
{
    ASSERT_NE(Lib().module, nullptr);
    EXPECT_EQ(Lib().Find<SimpleProc>("CreateVisualPluginByName"), nullptr) << "no tool by identifier text";
    ULONG count = 0;
    // A null array asks for the count alone.
    EXPECT_EQ(Lib().Find<CreateToolsProc>("CreateVisualPlugins")(nullptr, &count), 0);
    EXPECT_EQ(count, 3u);
    const std::vector<ComPtr<IVisualPlugin>> tools = MakeTools();
    const wchar_t* names[] = {L"Vertex Info", L"Face Info", L"Bone Info"};
    const wchar_t* descs[] = {L"Hover over a vertex to displays its values.",
                              L"Hover over a face to displays its values.",
                              L"Hover over a bone to displays its values."};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TextOf(&IVisualPlugin::get_Name, tools[i].Get()), names[i]);
        EXPECT_EQ(TextOf(&IVisualPlugin::get_Desc, tools[i].Get()), descs[i]);
        EXPECT_EQ(TextOf(&IVisualPlugin::get_Version, tools[i].Get()), L"1.0");
        // An arbitrary start value that shows whether the refused call wrote to its output.
        ULONG key = 77;
        EXPECT_EQ(tools[i]->get_Key(&key), E_NOTIMPL);
        EXPECT_EQ(key, 77u) << "nothing written";
        ComPtr<IUnknown> second;
        // The vertex tool has no 2D drawing and refuses the second interface; the face and bone
        // tools answer it.
        EXPECT_EQ(tools[i]->QueryInterface(__uuidof(IVisualPlugin2), reinterpret_cast<void**>(second.put())),
                  i == 0 ? E_NOINTERFACE : S_OK);
        ComPtr<ICategorizeProperties> categories;
        ASSERT_EQ(tools[i]->QueryInterface(IID_PPV_ARGS(categories.put())), S_OK);
        BSTR category = nullptr;
        // The category number is arbitrary: the tool answers with its own name whatever it is
        // asked for.
        EXPECT_EQ(categories->GetCategoryName(9, 0, &category), S_OK);
        EXPECT_STREQ(category, names[i]);
        SysFreeString(category);
        HICON icon = nullptr;
        EXPECT_EQ(tools[i]->GetIcon(&icon), S_OK);
        EXPECT_NE(icon, nullptr);
    }
}

// ---- the tools at work ----

class CInfoView final : public CHitTestViewOf<> {
public:
    // Counted, so that tests can tell a needed redraw from a superfluous one.
    STDMETHODIMP Redraw(LONG) noexcept override
    {
        ++redraws;
        return S_OK;
    }
    // x is the vertex index itself: 1 hits vertex 1 and -1 misses. The miss is reported as
    // S_FALSE, a success code, so the tool must not settle for SUCCEEDED.
    STDMETHODIMP HitTestSingleVertex(SHORT, float x, float, float, ULONG, LONG* index) noexcept override
    {
        *index = LONG(x) < 0 ? -1 : LONG(x);
        return *index >= 0 ? S_OK : S_FALSE;
    }
    // Works like the vertex test but fails with E_FAIL on a miss, which covers the other way of
    // reporting one.
    STDMETHODIMP HitTestSingleFace(SHORT, float x, float, ULONG, LONG* index, tagVertex3d*,
                                   tagVertex2d*) noexcept override
    {
        *index = LONG(x) < 0 ? -1 : LONG(x);
        return *index >= 0 ? S_OK : E_FAIL;
    }
    // Just the sign of x counts here: zero or more hits the one bone set by the fixture.
    STDMETHODIMP HitTestSingleObject(SHORT, float x, float, IUserClass*, ULONG, IUserObject** out) noexcept override
    {
        *out = LONG(x) >= 0 ? bone.CopyOut() : nullptr;
        return *out ? S_OK : E_FAIL;
    }
    ComPtr<IUserObject> bone;
    int redraws = 0;
};

// Answers from the test's character and selected animation, and counts or records the calls the
// tests ask about.
class CInfoHost final : public CTestHostOf<IEditCharacter> {
public:
    STDMETHODIMP GetCharacter(ICharacter** out) noexcept override { return Hand(character, out); }
    STDMETHODIMP GetSkeleton(ISkeleton** out) noexcept override { return character->GetSkeleton(out); }
    STDMETHODIMP GetModel(IModel** out) noexcept override { return character->GetModel(out); }
    STDMETHODIMP GetDefaultMesh(IMesh** out) noexcept override { return character->GetDefaultMesh(out); }
    STDMETHODIMP GetSelMesh(IMesh** out) noexcept override { return character->GetDefaultMesh(out); }
    STDMETHODIMP GetSelAnimation(IAnimation** out) noexcept override { return Hand(animation, out); }
    // Made through the character's own mesh, so the face tool gets a real mesh for its highlight.
    STDMETHODIMP CreateMesh(IMesh** out) noexcept override
    {
        ComPtr<IMesh> mesh;
        return SUCCEEDED(character->GetDefaultMesh(mesh.put())) ? mesh->CreateMesh(out) : E_FAIL;
    }
    STDMETHODIMP StopAnimation() noexcept override
    {
        ++stops;
        return S_OK;
    }
    // Records the paths of all tools in one list. The cookie is the list's new length, so it
    // starts at 1 and is not confused with the tool's 0 for "no registration".
    STDMETHODIMP Listen(eEventSourceType, IKinovaneEvents*, ULONG, ULONG, eListenerType, LPCWSTR path, LPCWSTR,
                        ULONG* cookie) noexcept override
    {
        listened.push_back(path ? path : L"");
        *cookie = ULONG(listened.size());
        return S_OK;
    }
    STDMETHODIMP StopListening(ULONG) noexcept override
    {
        ++stopped;
        return S_OK;
    }
    ComPtr<ICharacter> character;
    ComPtr<IAnimation> animation;
    int stops = 0;
    int stopped = 0;
    std::vector<std::wstring> listened;

private:
    // With nothing held it writes null and fails. That is how GetSelAnimation reports that no
    // animation is selected, until a test sets one.
    template <class I>
    static HRESULT Hand(const ComPtr<I>& held, I** out)
    {
        *out = held.CopyOut();
        return held ? S_OK : E_FAIL;
    }
};

// Bones 3 ("Hips") and 5 ("Spine", a child of Hips); three vertices and
// one face of a material; undo recorded.
class VornInfo : public ::testing::Test, public StartedCharacter {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(character_);
        StartUndo();
        ComPtr<ISkeleton> skeleton;
        ASSERT_EQ(character_->GetSkeleton(skeleton.put()), S_OK);
        CMat4 local;
        // Both bones get this offset from their parent, so Spine ends up at a height of 2 + 2 = 4
        // in the world.
        local.Translation(0, 2, 0);
        ASSERT_EQ(skeleton->CreateBone(Bstr(L"Hips").b, 3, &local, hips_.put()), S_OK);
        ASSERT_EQ(hips_->CreateBone(Bstr(L"Spine").b, 5, &local, spine_.put()), S_OK);
        ComPtr<IModel> model;
        ASSERT_EQ(character_->GetModel(model.put()), S_OK);
        ASSERT_EQ(model->CreateMaterial(Bstr(L"Skin").b, skin_.put()), S_OK);
        ASSERT_EQ(character_->GetDefaultMesh(mesh_.put()), S_OK);
        std::vector<tagVornVertex> vertices(3);
        vertices[1].x = 1.5f, vertices[1].y = -2, vertices[1].z = 1000;
        // Slots 0 and 3 hold bones while 1 and 2 stay empty. The blends 0.5 and 0.1 of the empty
        // slots must therefore not count: slot 3 weighs 1 - 0.25 = 0.75.
        vertices[1].matrixIndex[0] = 3, vertices[1].matrixIndex[3] = 5;
        vertices[1].blend0 = 0.25f, vertices[1].blend1 = 0.5f, vertices[1].blend2 = 0.1f;
        tagVornTriangle face;
        InitTriangleRecord(face);
        face.index[0] = 0, face.index[1] = 1, face.index[2] = 2;
        face.matID = IdOf(skin_.Get());
        ASSERT_EQ(mesh_->SetData(vertices.data(), 3, &face, 1, 0), S_OK);
        // Forgets the steps recorded while building the scene, so a test starts with an empty undo
        // history.
        handler_->Clear();
        host_.Attach(new CInfoHost());
        host_->character = character_;
        host_->window = owner_.Handle();
        view_.Attach(new CInfoView());
        view_->bone = InterfaceOf<IUserObject>(spine_.Get());
        tools_ = MakeTools();
        // Starting the tools in library order also fixes the order of the recorded listener paths.
        for (const ComPtr<IVisualPlugin>& tool : tools_)
            ASSERT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);
    }
    void TearDown() override
    {
        // Each tool closes its popup and drops host and view before these are released; the owner
        // window outlives them all.
        for (const ComPtr<IVisualPlugin>& tool : tools_) {
            tool->SetActive(0);
            tool->Shutdown();
        }
        tools_.clear();
        view_ = nullptr;
        host_ = nullptr;
        hips_ = spine_ = nullptr;
        skin_ = nullptr;
        mesh_ = nullptr;
    }
    static DWORD IdOf(IUnknown* object)
    {
        DWORD id = 0;
        EXPECT_EQ(InterfaceOf<IUserObject>(object)->GetID(&id), S_OK);
        return id;
    }
    // The popup of the active tool: the top-level window of this thread owned by the host's window.
    HWND Popup() const
    {
        struct Found {
            HWND owner;
            HWND popup;
        } found{owner_.Handle(), nullptr};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM data) -> BOOL {
                auto* f = reinterpret_cast<Found*>(data);
                // Ownership identifies the popup. This suffices because the tests have one tool
                // active at a time.
                if (GetWindow(window, GW_OWNER) != f->owner)
                    return TRUE;
                f->popup = window;
                return FALSE;
            },
            LPARAM(&found));
        return found.popup;
    }
    static std::vector<std::string> LinesOf(HWND popup)
    {
        char text[2048] = {};
        GetWindowTextA(popup, text, int(sizeof text));
        std::vector<std::string> lines;
        std::string all = text;
        // The condition includes the end position, so "a\n" gives "a" and an empty line, and empty
        // text gives one empty line. Taking the first element is therefore valid for any text.
        for (std::size_t at = 0; at <= all.size();) {
            const std::size_t end = all.find('\n', at);
            lines.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return lines;
    }
    // The lines the tool shows for the item at x.
    std::vector<std::string> ReadOut(IVisualPlugin* tool, float x)
    {
        EXPECT_EQ(tool->SetActive(1), S_OK);
        EXPECT_EQ(tool->OnMouseMove(0, 0, x, 5), S_OK);
        HWND popup = Popup();
        EXPECT_NE(popup, nullptr);
        std::vector<std::string> lines = popup ? LinesOf(popup) : std::vector<std::string>{};
        // Moving off makes the tool forget the item; otherwise the next read-out of the same item
        // would be skipped as already shown and its new popup would stay empty.
        tool->OnMouseMove(0, 0, -1, 5);
        tool->SetActive(0);
        return lines;
    }
    // Opens the tool's dialog on the item at x and runs the steps inside it.
    std::size_t Click(IVisualPlugin* tool, float x, std::vector<std::function<void(HWND)>> steps)
    {
        // Returns the number of steps run, which callers compare with the number they passed, to
        // notice a dialog that closed too early or did not open.
        return RunDialogSteps(
            owner_, [&] { EXPECT_EQ(tool->SetStartPoint(1, 0, 0, x, 5), S_OK); }, steps);
    }
    static std::function<void(HWND)> Type(int box, const wchar_t* text)
    {
        // Keeps the pointer, not a copy, so the text must last until the dialog has run; callers
        // pass literals.
        return [box, text](HWND dialog) { SetDlgItemTextW(dialog, box, text); };
    }
    static std::function<void(HWND)> Press(int button)
    {
        // Sent as the button's own notification, so the dialog handles it before the next step
        // runs.
        return [button](HWND dialog) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); };
    }
    static std::function<void(HWND)> Tab(int index)
    {
        return [index](HWND dialog) {
            // TCM_SETCURSEL moves the selection without notifying the parent, so the change
            // notification is sent by hand.
            HWND tabs = GetDlgItem(dialog, 216);
            SendMessageW(tabs, TCM_SETCURSEL, WPARAM(index), 0);
            NMHDR header{tabs, 216, UINT(TCN_SELCHANGE)};
            SendMessageW(dialog, WM_NOTIFY, 216, LPARAM(&header));
        };
    }
    static std::function<void(HWND)> Read(int box, std::wstring& into)
    {
        // Writes through the reference while the dialog runs, so the string must outlive the Click
        // call.
        return [box, &into](HWND dialog) {
            wchar_t text[64] = {};
            GetDlgItemTextW(dialog, box, text, 64);
            into = text;
        };
    }
    tagVornVertex VertexAt(LONG index)
    {
        CMeshLock lock(mesh_.Get());
        // An index the mesh lacks yields an empty record; the result is a copy that stays valid
        // after the lock ends.
        return index < lock.vertexCount ? lock.vertices[index] : tagVornVertex{};
    }
    int UndoSteps()
    {
        int steps = 0;
        while (!LastUndo().empty() && SUCCEEDED(handler_->Undo(1)))
            ++steps;
        return steps;
    }

    // Reported by the host as its window, so it owns the popups and the dialogs.
    CRecordingWindow owner_;
    ComPtr<IBone> hips_, spine_;
    ComPtr<IMaterial> skin_;
    ComPtr<IMesh> mesh_;
    ComPtr<CInfoHost> host_;
    ComPtr<CInfoView> view_;
    std::vector<ComPtr<IVisualPlugin>> tools_;
};

TEST_F(VornInfo, ReadOutsListTheItemsValuesInTheirFixedLines)
{
    // Vertex and face tools register for meshes, the bone tool for bones and then meshes.
    EXPECT_EQ(host_->listened, (std::vector<std::wstring>{L"class:Mesh", L"class:Mesh", L"class:Bone", L"class:Mesh"}));
    // Slot 3's weight is what the bones of slots 0 to 2 leave: only slot 0 has one.
    EXPECT_EQ(ReadOut(tools_[0].Get(), 1), (std::vector<std::string>{
                                               "vertex:  1",
                                               "x:       1.500000",
                                               "y:       -2.000000",
                                               "z:       1000.000000",
                                               "bones:   {\"Hips\", \"\", \"\", \"Spine\"}",
                                               "weights: {0.250000, 0.00, 0.00, 0.750000}",
                                               "flags:   {none}",
                                           }));
    struct Case {
        USHORT flags;
        bool material;
        const char* flagsLine;
        const char* materialLine;
    };
    // 0x0600 is not zero and still reads {none}, so the read-out must not treat just any set bit
    // as something to name. The second case also covers a face without material.
    const Case cases[] = {
        {0x0E01, true, "flags:      {selected, uv locked}", "material:   Skin"},
        {0x0600, false, "flags:      {none}", "material:   {none}"},
        {0x01C0, true, "flags:      {uv selected}", "material:   Skin"},
    };
    for (const Case& c : cases) {
        {
            CMeshLock lock(mesh_.Get());
            // Written straight into the locked record; the inner block ends the lock before the
            // tool reads the face.
            lock.faces[0].flags = c.flags;
            lock.faces[0].matID = c.material ? IdOf(skin_.Get()) : 0xFFFFFFFF;
        }
        const std::vector<std::string> lines = ReadOut(tools_[1].Get(), 0);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0], "face:       0");
        EXPECT_EQ(lines[1], "vertices:   {0, 1, 2}");
        EXPECT_EQ(lines[4], c.materialLine);
        EXPECT_EQ(lines[5], "group:      {none}");
        EXPECT_EQ(lines[7], c.flagsLine);
    }
    const std::vector<std::string> bone = ReadOut(tools_[2].Get(), 0);
    ASSERT_EQ(bone.size(), 9u);
    EXPECT_EQ(bone[0], "name:            Spine");
    EXPECT_EQ(bone[1], "id:              5");
    // Vertex 1 is the one vertex that refers to bone 5.
    EXPECT_EQ(bone[2], "vertex count:    1");
    EXPECT_EQ(bone[4], "local position:  {0.000000, 2.000000, 0.000000}");
    // World height 4 against local height 2 shows that the parent's transform was applied.
    EXPECT_EQ(bone[7], "world position:  {0.000000, 4.000000, 0.000000}");
    EXPECT_EQ(bone[8], "world scale:     {1.000000, 1.000000, 1.000000}");
    // The vertex and face read-outs ran before this, so a count of 1 means that the bone read-out
    // alone stopped playback.
    EXPECT_EQ(host_->stops, 1) << "the read-out stops playback";
}

TEST_F(VornInfo, TheSameItemNeitherRefillsNorRedrawsAndLeavingHidesOnce)
{
    IVisualPlugin* tool = tools_[0].Get();
    ASSERT_EQ(tool->SetActive(1), S_OK);
    HWND popup = Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(IsWindowVisible(popup)) << "made hidden";
    EXPECT_EQ(tool->OnMouseMove(0, 0, 1, 5), S_OK);
    EXPECT_EQ(view_->redraws, 1);
    // The popup appears after a delay, so the test has to wait here instead of checking at once.
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(popup) != FALSE; })) << "shown after its delay";
    EXPECT_NE(GetActiveWindow(), popup) << "never activated";
    // The window text holds the lines, so a foreign text shows whether the popup is filled again:
    // a refill would replace it.
    SetWindowTextA(popup, "marked");
    EXPECT_EQ(tool->OnMouseMove(0, 0, 1, 5), S_OK);
    EXPECT_EQ(view_->redraws, 1);
    EXPECT_EQ(LinesOf(popup)[0], "marked") << "not filled again";
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(tool->OnMouseMove(0, 0, -1, 5), S_OK);
    EXPECT_FALSE(IsWindowVisible(popup)) << "hidden at once";
    // The second redraw removes the highlight of the vertex just left.
    EXPECT_EQ(view_->redraws, 2);
    EXPECT_EQ(tool->OnMouseMove(0, 0, -1, 5), S_OK);
    EXPECT_EQ(view_->redraws, 2) << "no redraw over empty space";
    // A refresh of a mesh hides the popup and forgets the item.
    EXPECT_EQ(tool->OnMouseMove(0, 0, 2, 5), S_OK);
    ComPtr<IKinovaneEvents> events;
    ASSERT_EQ(tool->QueryInterface(IID_PPV_ARGS(events.put())), S_OK);
    tagVornEvent event{};
    EXPECT_EQ(events->onEvent(&event), S_OK);
    EXPECT_EQ(tool->OnMouseMove(0, 0, 2, 5), S_OK);
    // Two redraws so far, a third for vertex 2, none for the event, and the fourth because the
    // event made the tool forget that vertex.
    EXPECT_EQ(view_->redraws, 4) << "the same vertex counts as new again";
}

// Below right of the cursor; above it near the bottom; against the right
// edge near it; never left of or above the work area.
TEST(PopupPlacement, KeepsThePopupInsideTheWorkArea)
{
    // The area starts away from 0, so a mix-up of its size with its right or bottom edge would
    // show.
    const RECT work{10, 20, 1000, 700};
    const SIZE size{200, 100};
    struct Case {
        POINT cursor;
        RECT placed;
    };
    // The offset is 16 pixels: a cursor at 100 puts the edge at 116. At y 650 the popup would end
    // at 766, past 700, so it goes to 650 - 100 = 550. At x 900 it would end at 1116, past 1000,
    // so its left edge becomes 1000 - 200 = 800. At -50 the result -34 is raised to the area's own
    // edge.
    const Case cases[] = {
        {{100, 100}, {116, 116, 316, 216}},  {{100, 650}, {116, 550, 316, 650}}, // above the cursor
        {{900, 100}, {800, 116, 1000, 216}},                                     // against the right edge
        {{900, 650}, {800, 550, 1000, 650}},                                     // both
        {{-50, -50}, {10, 20, 210, 120}},                                        // the cursor beyond the top left
    };
    for (const Case& c : cases) {
        const RECT r = kinovane::vorninfo::PopupPlacement(size, c.cursor, work);
        EXPECT_TRUE(r.left == c.placed.left && r.top == c.placed.top && r.right == c.placed.right &&
                    r.bottom == c.placed.bottom)
            << c.cursor.x << "," << c.cursor.y << " -> " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST_F(VornInfo, TheVertexDialogAppliesEachEditAsOneUndoStep)
{
    IVisualPlugin* tool = tools_[0].Get();
    // OK without typing changes nothing.
    EXPECT_EQ(Click(tool, 1, {Press(IDOK)}), 1u);
    // An empty name means that no step was recorded.
    EXPECT_EQ(LastUndo(), L"");
    // Two applies, two steps; undoing both restores the vertex.
    std::wstring weight;
    // Boxes 201 and 202 hold x and y, and 217 shows the weight of slot 3. Button 3 applies and
    // leaves the dialog open, so two edits fit into one visit, and the final cancel must not take
    // them back.
    EXPECT_EQ(
        Click(tool, 1, {Read(217, weight), Type(201, L"7"), Press(3), Type(202, L"8"), Press(3), Press(IDCANCEL)}), 6u);
    EXPECT_EQ(weight, L"0.750000");
    EXPECT_EQ(VertexAt(1).x, 7.0f);
    EXPECT_EQ(VertexAt(1).y, 8.0f);
    EXPECT_EQ(LastUndo(), L"Edit Vertex");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    // One undo takes back the second apply alone: y returns to -2 while x keeps 7.
    EXPECT_EQ(VertexAt(1).y, -2.0f);
    EXPECT_EQ(VertexAt(1).x, 7.0f);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(VertexAt(1).x, 1.5f);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(VertexAt(1).x, 7.0f);
    // Drops the remaining steps, so that the undo further down meets the next edit and not these.
    handler_->Clear();

    // "<none>" stores bone 0 and keeps the typed weight.
    const auto none = [](HWND dialog) {
        HWND list = GetDlgItem(dialog, 210);
        SendMessageW(list, CB_SETCURSEL, 0, 0); // "<none>" sorts first
        // CB_SETCURSEL does not notify the dialog, so the selection change is sent by hand.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(210, CBN_SELCHANGE), LPARAM(list));
    };
    bool weightEnabled = true;
    EXPECT_EQ(Click(tool, 1,
                    {none, [&](HWND dialog) { weightEnabled = IsWindowEnabled(GetDlgItem(dialog, 214)) != FALSE; },
                     Type(214, L"0.4"), Press(IDOK)}),
              4u);
    // The box is disabled for an empty slot, yet text set into it is still stored, as the weight
    // of 0.4 below shows.
    EXPECT_FALSE(weightEnabled);
    EXPECT_EQ(VertexAt(1).matrixIndex[0], 0);
    EXPECT_EQ(VertexAt(1).blend0, 0.4f);
    EXPECT_EQ(VertexAt(1).matrixIndex[3], 5) << "the other slots stay";

    // An undo after the vertex is gone skips it instead of writing past the mesh.
    std::vector<tagVornVertex> one(1);
    tagVornTriangle noFace;
    InitTriangleRecord(noFace);
    // Leaves a single vertex, so the index 1 held by the recorded step no longer exists.
    ASSERT_EQ(mesh_->SetData(one.data(), 1, &noFace, 0, 0), S_OK);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    CMeshLock lock(mesh_.Get());
    EXPECT_EQ(lock.vertexCount, 1);
}

TEST_F(VornInfo, AFaceCornerTypedOnOneTabSurvivesTheOtherAndAppliesTogether)
{
    IVisualPlugin* tool = tools_[1].Get();
    // Box 204 serves the corner of the selected tab: tab 1 writes to uv[1] and tab 2 to uv[2].
    // Returning to tab 1 before OK checks that neither value is lost or stored under the wrong
    // corner.
    EXPECT_EQ(Click(tool, 0, {Tab(1), Type(204, L"0.25"), Tab(2), Type(204, L"0.75"), Tab(1), Press(IDOK)}), 6u);
    CMeshLock lock(mesh_.Get());
    EXPECT_EQ(lock.faces[0].uv[1].x, 0.25f);
    EXPECT_EQ(lock.faces[0].uv[2].x, 0.75f);
    EXPECT_EQ(lock.faces[0].matID, IdOf(skin_.Get())) << "the material list kept its entry";
    // Unlocked before the undo, which changes this mesh; the result is read through a fresh lock.
    lock.Unlock();
    EXPECT_EQ(LastUndo(), L"Edit Face");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    CMeshLock undone(mesh_.Get());
    EXPECT_EQ(undone.faces[0].uv[1].x, 0.0f);
}

TEST_F(VornInfo, TheBoneDialogWritesTheLocalMatrixOrTheKeysAtTheFrame)
{
    IVisualPlugin* tool = tools_[2].Get();
    // Without an animation: the local matrix, Scaling x RotationX(90) x Translation(0, 1, 0).
    EXPECT_EQ(Click(tool, 0,
                    {Type(219, L"90"), Type(220, L"0"), Type(221, L"0"), Type(204, L"0"), Type(205, L"1"),
                     Type(206, L"0"), Press(IDOK)}),
              7u);
    tagMatrix local{};
    ASSERT_EQ(spine_->get_LocalMatrix(&local), S_OK);
    CMat4 expected;
    expected.RotationXYZDegrees(90, 0, 0);
    // Element 13 is the y translation in the fourth row, matching the 1 typed into box 205.
    expected.m[13] = 1;
    // Compared with a tolerance, because the angle passes through text, degrees and trigonometry.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(local.m[i], expected.m[i], 1e-5f) << i;
    std::wstring shown;
    EXPECT_EQ(Click(tool, 0, {Read(219, shown), Press(IDCANCEL)}), 2u);
    EXPECT_EQ(shown, L"90.000000") << "reopened, the same values";

    // With an animation: keys at the current frame, one undo step; world values round-trip.
    ComPtr<IAnimation> walk;
    ASSERT_EQ(character_->CreateAnimation(Bstr(L"Walk").b, walk.put()), S_OK);
    ASSERT_EQ(walk->put_NumFrames(20), S_OK);
    ASSERT_EQ(walk->put_FPS(25), S_OK);
    ComPtr<IAnimKeyList> keys;
    // Gets the key list of bone 5, Spine, whose translation track is examined after the edit.
    ASSERT_EQ(walk->GetAnimKeyList(5, keys.put()), S_OK);
    ASSERT_EQ(walk->put_CurrentFrame(4), S_OK);
    // From here on the host reports a selected animation, so the dialog edits keys at frame 4
    // instead of the local matrix.
    host_->animation = walk;
    handler_->Clear();
    const tagMatrix restLocal = local;
    std::wstring x, y;
    // Tab 1 holds the world values. After the apply the steps switch to tab 0 and back, so the
    // position read is one the dialog had to show anew.
    EXPECT_EQ(Click(tool, 0,
                    {Tab(1), Type(204, L"3"), Type(205, L"6"), Type(206, L"0"), Type(219, L"0"), Type(220, L"0"),
                     Type(221, L"0"), Type(207, L"1"), Type(208, L"1"), Type(209, L"1"), Press(3), Tab(0), Tab(1),
                     Read(204, x), Read(205, y), Press(IDCANCEL)}),
              16u);
    EXPECT_NEAR(std::wcstof(x.c_str(), nullptr), 3.0f, 1e-4f);
    EXPECT_NEAR(std::wcstof(y.c_str(), nullptr), 6.0f, 1e-4f);
    ASSERT_EQ(spine_->get_LocalMatrix(&local), S_OK);
    // Exact equality is right here: an edit of the keys must not touch the matrix at all.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(local.m[i], restLocal.m[i]) << "the rest pose stays";
    EXPECT_EQ(LastUndo(), L"Edit Bone");
    ComPtr<IUnknown> list;
    ASSERT_EQ(keys->GetTranslationList(list.put()), S_OK);
    ComPtr<IKeyFrameList> translation;
    ASSERT_EQ(list.As(&translation), S_OK);
    // S_OK means that the frame has a key of its own, not merely an interpolated value.
    EXPECT_EQ(translation->FrameExists(4), S_OK);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_NE(translation->FrameExists(4), S_OK) << "undo takes away the key the edit made";
    float moved[3] = {};
    // Redo has to bring the key itself back, not just its values.
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(translation->FrameExists(4), S_OK);

    // A key that was there before keeps its place and gets its values back.
    const float held[3] = {0.5f, 0.25f, 0.125f};
    // These values are exact in binary. The history is cleared next, so the undo below belongs to
    // the dialog's edit and not to this preparation.
    ASSERT_EQ(translation->SetValues(4, held, 3), S_OK);
    handler_->Clear();
    EXPECT_EQ(Click(tool, 0, {Tab(0), Type(204, L"9"), Press(IDOK)}), 3u);
    // Frame 4 lies on the key, so the interpolated result is that key's own value.
    ASSERT_EQ(translation->GetInterpolatedValuesByFrame(4, moved, 3), S_OK);
    EXPECT_NEAR(moved[0], 9.0f, 1e-4f);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    // The key existed before the edit, so undo must keep it, unlike the key above that the edit
    // had created.
    EXPECT_EQ(translation->FrameExists(4), S_OK);
    ASSERT_EQ(translation->GetInterpolatedValuesByFrame(4, moved, 3), S_OK);
    EXPECT_NEAR(moved[0], 0.5f, 1e-5f) << "undo restores the key's values";
    EXPECT_NEAR(moved[2], 0.125f, 1e-5f);
    ASSERT_EQ(translation->GetInterpolatedValuesByFrame(4, moved, 3), S_OK);
    EXPECT_NE(moved[0], 0.0f);
}

} // namespace
