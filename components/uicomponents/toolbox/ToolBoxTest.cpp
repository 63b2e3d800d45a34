// The tool box driven through its automation interface and window messages:
// groups, selection, dragging, the context menu, the property protocol,
// persistence and painting.
#include "ControlHostSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// Has to equal ToolBoxLayout's default headerHeight; the 19 used for rows throughout the tests is
// likewise the default tool height. Changing either default moves every coordinate below.
constexpr int kHeader = 25;

// A drop target in a window of its own, under the cursor while a drag runs:
// it takes every drag and writes down the text it was given.
class TextDropTarget final : public CComObject<IDropTarget> {
public:
    std::vector<std::string> dropped;
    // OLE calls Drop only if the last effect reported was not DROPEFFECT_NONE, so entering and
    // moving over the window both answer with a copy.
    STDMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) noexcept override
    {
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    STDMETHODIMP DragOver(DWORD, POINTL, DWORD* effect) noexcept override
    {
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    STDMETHODIMP DragLeave() noexcept override { return S_OK; }
    STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) noexcept override
    {
        *effect = DROPEFFECT_COPY;
        FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        std::string text = "<none>";
        if (SUCCEEDED(data->GetData(&format, &medium)) && medium.tymed == TYMED_HGLOBAL) {
            text = static_cast<const char*>(GlobalLock(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        dropped.push_back(text);
        return S_OK;
    }
};

// Gives each test a fresh control with one recorder connected to all three of its event
// interfaces. Tests call Fill for groups and Show for a window as they need them; those that check
// only properties or persistence need neither.
class ToolBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OLE, not just COM, has to be initialised on this thread, since RegisterDragDrop and
        // DoDragDrop depend on it.
        OleInitialize(nullptr);
        box_ = Make<IQdToolBox>(CLSID_QdToolBox);
        ASSERT_TRUE(box_);
        events_ = ControlEvents::Make();
        // The recorder implements several interfaces, so each cast picks the one that its
        // connection point expects.
        AdviseOn(box_.Get(), __uuidof(IQdCollectionEvents), static_cast<IQdCollectionEvents*>(events_.Get()));
        AdviseOn(box_.Get(), __uuidof(IQdToolBoxEvents), static_cast<IQdToolBoxEvents*>(events_.Get()));
        AdviseOn(box_.Get(), IID_IPropertyNotifySink, static_cast<IPropertyNotifySink*>(events_.Get()));
    }
    void TearDown() override
    {
        // SetUp may have failed before a control existed, hence the test. The control is closed
        // and released while its host window still exists, and the host goes before OLE is shut
        // down.
        if (box_) {
            ComPtr<IOleObject> ole;
            box_.As(&ole);
            ole->Close(OLECLOSE_NOSAVE);
        }
        box_ = nullptr;
        host_.reset();
        OleUninitialize();
    }

    // Three groups: "Mesh" with `tools` tools "T0".. whose data is their
    // index, then "Bones" and "Keys" with two tools each.
    void Fill(int tools)
    {
        // Dropped first so that groups_ holds just this call's groups, at the same indices as in
        // the control: 0 is Mesh, 1 is Bones, 2 is Keys.
        groups_.clear();
        for (const wchar_t* name : {L"Mesh", L"Bones", L"Keys"}) {
            ComPtr<IQdToolGroup> group;
            BSTR text = SysAllocString(name);
            ASSERT_EQ(box_->CreateGroup(text, 0, nullptr, group.put()), S_OK);
            SysFreeString(text);
            groups_.push_back(group);
        }
        for (int i = 0; i < tools; ++i)
            AddTool(groups_[0].Get(), L"T" + std::to_wstring(i), i);
        // The names carry the group's index, so "G1T0" is the first tool of Bones and an event's
        // text alone shows which group it came from.
        for (int g = 1; g < 3; ++g)
            for (int i = 0; i < 2; ++i)
                AddTool(groups_[size_t(g)].Get(), L"G" + std::to_wstring(g) + L"T" + std::to_wstring(i), i);
    }
    ComPtr<IQdToolInfo> AddTool(IQdToolGroup* group, const std::wstring& name, LONG value)
    {
        BSTR text = SysAllocString(name.c_str());
        VARIANT data;
        // Type and value are both set, so the variant needs no VariantInit, and a VT_I4 owns
        // nothing that would need clearing.
        V_VT(&data) = VT_I4;
        V_I4(&data) = value;
        ComPtr<IQdToolInfo> tool;
        EXPECT_EQ(group->CreateTool(text, 0, nullptr, &data, tool.put()), S_OK);
        SysFreeString(text);
        return tool;
    }
    // Activates the tool box with a client area of 150 x `height`.
    void Show(int height = 200)
    {
        host_ = std::make_unique<CRecordingWindow>(300, 400);
        // The rectangle runs from 10 to 160 across, which gives the width of 150 that the painting
        // test relies on when it samples x = 140.
        window_ = Activate(box_.Get(), host_->Handle(), RECT{10, 10, 160, 10 + height});
        ASSERT_NE(window_, nullptr);
        RECT client{};
        GetClientRect(window_, &client);
        // Every y in the tests is counted from the client's edges, so a border that took some of
        // the height would shift them; this check stops the test early instead.
        ASSERT_EQ(client.bottom, height);
    }
    void Mouse(UINT message, int x, int y)
    {
        // Moves and left button releases are sent with no button flag, so a drag started by such a
        // move rests on the earlier button down and not on the flags of the move.
        SendMouse(window_, message, x, y, message == WM_LBUTTONUP || message == WM_MOUSEMOVE ? 0 : MK_LBUTTON);
    }
    void Click(int x, int y)
    {
        Mouse(WM_LBUTTONDOWN, x, y);
        Mouse(WM_LBUTTONUP, x, y);
    }
    COLORREF PixelAt(int x, int y)
    {
        RECT client{};
        GetClientRect(window_, &client);
        // The bitmap has the size of the client area, so its pixels use the same coordinates as
        // the mouse messages.
        CMemoryBitmap bitmap(client.right, client.bottom);
        PaintInto(window_, bitmap);
        return bitmap.Pixel(x, y);
    }

    ComPtr<IQdToolBox> box_;
    // Writes down what the control reports as text. Take returns everything since the previous
    // call, joined by " | ", and starts afresh, so an empty result means that nothing was fired in
    // between.
    ComPtr<ControlEvents> events_;
    std::vector<ComPtr<IQdToolGroup>> groups_;
    std::unique_ptr<CRecordingWindow> host_;
    // Set by Show; it stays null in tests that never activate the control.
    HWND window_ = nullptr;
};

} // namespace

TEST_F(ToolBoxTest, GroupsStackAroundTheOpenGroupsToolArea)
{
    // Three groups in 200 pixels: 125 pixels of tools, 6 rows of 19.
    Fill(8);
    // Group 0 is open from the start, so its tools lie between y = 25 and y = 150, and the headers
    // of the other two groups fill the last 50 pixels.
    Show(200);
    struct Case {
        const char* name;
        int y;
        const wchar_t* expected; // what a right click there names
    } cases[] = {
        {"first header", 5, L"null"},
        {"first row", kHeader + 3, L"T0"},
        {"sixth row", kHeader + 5 * 19 + 3, L"T5"},
        {"seventh row does not fit", kHeader + 6 * 19 + 3, L"null"},
        {"second header at the bottom", 200 - 2 * kHeader + 3, L"null"},
    };
    // The move has to come first: the menu event names the hot tool, and it is the move that makes
    // a tool hot. The seventh row would start at 25 + 6 * 19 = 139 and end at 158, past the area's
    // end at 150, so y = 142 names no tool although the group has eight.
    for (const Case& c : cases) {
        Mouse(WM_MOUSEMOVE, 20, c.y);
        Mouse(WM_RBUTTONUP, 20, c.y);
        POINT screen{20, c.y};
        // The event carries screen coordinates, while the mouse messages use the client's.
        ClientToScreen(window_, &screen);
        EXPECT_EQ(events_->Take(),
                  L"menu " + std::to_wstring(screen.x) + L" " + std::to_wstring(screen.y) + L" " + c.expected)
            << c.name;
    }
}

TEST_F(ToolBoxTest, ClickingSelectsToolsAndOpensGroups)
{
    Fill(3);
    Show(200);
    // y = 47 lies 22 pixels into the tool area, and 22 / 19 = 1 is the row of T1.
    Click(20, kHeader + 19 + 3);
    EXPECT_EQ(events_->Take(), L"selected T1");
    ComPtr<IUnknown> identity;
    // COM identity is defined on IUnknown, so the event's source is compared through that
    // interface rather than by the raw IQdToolBox pointer.
    box_.As(&identity);
    EXPECT_TRUE(SameComObject(events_->lastSource.Get(), identity.Get()));
    // The selected tool again: nothing.
    Click(20, kHeader + 19 + 3);
    EXPECT_EQ(events_->Take(), L"");
    // Below the last tool: nothing.
    Click(20, kHeader + 4 * 19 + 3);
    EXPECT_EQ(events_->Take(), L"");
    // The header of the group below the open one opens it without an event.
    Click(20, 200 - 2 * kHeader + 3);
    EXPECT_EQ(events_->Take(), L"");
    // The "Bones" group is open now: its header is second from the top.
    Mouse(WM_MOUSEMOVE, 20, 2 * kHeader + 3);
    Mouse(WM_RBUTTONUP, 20, 2 * kHeader + 3);
    // Only the tool's name matters here, so the screen coordinates in front of it are not
    // compared. With group 1 open the tools start at 2 * 25 = 50, which puts y = 53 in row 0.
    EXPECT_NE(events_->Take().find(L"G1T0"), std::wstring::npos);
    // Its first tool is not selected: a click selects it.
    Click(20, 2 * kHeader + 3);
    EXPECT_EQ(events_->Take(), L"selected G1T0");
    // A double click on the header of the first group opens it again.
    Mouse(WM_LBUTTONDBLCLK, 20, 3);
    Mouse(WM_LBUTTONUP, 20, 3);
    // That T0 answers at y = 28 proves that Mesh is open again; with Bones open this would be the
    // second header.
    Click(20, kHeader + 3);
    EXPECT_EQ(events_->Take(), L"selected T0");
}

TEST_F(ToolBoxTest, ContextMenuRequestsWithoutCoordinatesGoToTheOrigin)
{
    Fill(2);
    Show(200);
    // Both coordinates are -1 when the menu is asked for from the keyboard. The mouse has not
    // moved over the control in this test, so no tool is hot and the event names none.
    SendMessageW(window_, WM_CONTEXTMENU, WPARAM(window_), MAKELPARAM(-1, -1));
    EXPECT_EQ(events_->Take(), L"menu 0 0 null");
    // WM_CONTEXTMENU already carries screen coordinates, so they are expected back unconverted.
    SendMessageW(window_, WM_CONTEXTMENU, WPARAM(window_), MAKELPARAM(300, 200));
    EXPECT_EQ(events_->Take(), L"menu 300 200 null");
}

TEST_F(ToolBoxTest, DraggingAToolMoreThanThreePixelsCarriesItsData)
{
    Fill(2);
    Show(200);
    ComPtr<IQdToolInfo> tool;
    ASSERT_EQ(groups_[0]->GetTool(1, tool.put()), S_OK);
    VARIANT five;
    V_VT(&five) = VT_I4;
    V_I4(&five) = 5;
    // Fill gave this tool the value 1; a different one shows that the drag reads the data as it is
    // now.
    ASSERT_EQ(tool->put_Data(five), S_OK);

    // A window under the cursor takes the drop.
    CRecordingWindow targetWindow(200, 200);
    // The window covers 600 to 800 by 300 to 500, and the cursor is put at its centre. OLE looks
    // for the target under the real cursor, wherever the synthetic messages claim the mouse is.
    SetWindowPos(targetWindow.Handle(), HWND_TOP, 600, 300, 200, 200, SWP_SHOWWINDOW);
    ComPtr<TextDropTarget> target;
    target.Attach(new TextDropTarget());
    ASSERT_EQ(RegisterDragDrop(targetWindow.Handle(), target.Get()), S_OK);
    SetCursorPos(700, 400);
    // Lets the target window handle its pending messages before OLE has to find it under the
    // cursor.
    PumpMessages();

    // y = 49 is in row 1, and so is y - 3 = 46, so none of the moves below leaves the tool.
    const int y = kHeader + 19 + 5;
    Mouse(WM_LBUTTONDOWN, 20, y);
    Mouse(WM_MOUSEMOVE, 23, y);
    Mouse(WM_MOUSEMOVE, 20, y - 3);
    EXPECT_TRUE(target->dropped.empty()); // 3 pixels are not a drag
    // Four pixels pass the threshold. The real button is not down, so QueryContinueDrag finds
    // MK_LBUTTON clear and answers with a drop at once; the whole drag is over when the message
    // returns.
    Mouse(WM_MOUSEMOVE, 24, y);
    ASSERT_EQ(target->dropped.size(), 1u);
    EXPECT_EQ(target->dropped[0], "5");
    // The drag was disarmed: further moves start nothing.
    Mouse(WM_MOUSEMOVE, 40, y);
    EXPECT_EQ(target->dropped.size(), 1u);
    // The registration holds a reference to the target and belongs to the window, so it is
    // withdrawn while the window still exists.
    RevokeDragDrop(targetWindow.Handle());
}

TEST_F(ToolBoxTest, TheDataObjectOfAToolFollowsItsData)
{
    Fill(1);
    ComPtr<IQdToolInfo> tool;
    ASSERT_EQ(groups_[0]->GetTool(0, tool.put()), S_OK);
    ComPtr<IDataObject> data;
    // Fetched once and kept: every answer below comes through this same pointer, so the data has
    // to be read when it is asked for and not when the pointer was handed out.
    ASSERT_EQ(tool.As(&data), S_OK);
    FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    struct Case {
        VARTYPE type;
        LONG number;
        const wchar_t* string;
        const char* expected; // null: an empty medium
    } cases[] = {
        {VT_I4, 5, nullptr, "5"},        {VT_BSTR, 0, L"Move tool", "Move tool"},  {VT_BSTR, 0, L"", nullptr},
        {VT_EMPTY, 0, nullptr, nullptr}, {VT_BOOL, VARIANT_TRUE, nullptr, "True"},
    };
    for (const Case& c : cases) {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = c.type;
        if (c.type == VT_BSTR)
            V_BSTR(&value) = SysAllocString(c.string);
        else if (c.type == VT_BOOL)
            V_BOOL(&value) = VARIANT_BOOL(c.number);
        else if (c.type == VT_I4)
            V_I4(&value) = c.number;
        ASSERT_EQ(tool->put_Data(value), S_OK);
        // Clearing the caller's variant before GetData shows that the tool keeps its own copy of
        // the string.
        VariantClear(&value);
        STGMEDIUM medium{};
        ASSERT_EQ(data->GetData(&text, &medium), S_OK);
        // Empty data is a success without a medium, so callers have to look at tymed before they
        // lock anything. There is nothing to release in this case.
        if (!c.expected) {
            EXPECT_EQ(medium.tymed, DWORD(TYMED_NULL));
            continue;
        }
        ASSERT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
        EXPECT_STREQ(static_cast<const char*>(GlobalLock(medium.hGlobal)), c.expected);
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
    }
    // The right format in a storage type that is not offered is an error, unlike empty data above.
    FORMATETC stream{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    STGMEDIUM medium{};
    EXPECT_EQ(data->GetData(&stream, &medium), DV_E_FORMATETC);

    ComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.put()), S_OK);
    FORMATETC offered{};
    ULONG fetched = 0;
    ASSERT_EQ(formats->Next(1, &offered, &fetched), S_OK);
    EXPECT_EQ(offered.cfFormat, CF_TEXT);
    EXPECT_EQ(offered.lindex, -1);
    // A single format is offered, so the second request comes back short.
    EXPECT_EQ(formats->Next(1, &offered, &fetched), S_FALSE);

    // A tool whose data is an object with a data object of its own answers with it.
    ComPtr<IQdToolInfo> other;
    ASSERT_EQ(groups_[1]->GetTool(0, other.put()), S_OK);
    VARIANT object;
    V_VT(&object) = VT_UNKNOWN;
    // The pointer is borrowed without AddRef, which is why this variant is never cleared; `other`
    // keeps the object alive for the rest of the test.
    V_UNKNOWN(&object) = other.Get();
    VARIANT hello;
    V_VT(&hello) = VT_BSTR;
    V_BSTR(&hello) = SysAllocString(L"inner");
    ASSERT_EQ(other->put_Data(hello), S_OK);
    VariantClear(&hello);
    // From here the first tool refers to the second, and its data object passes on "inner" from
    // there.
    ASSERT_EQ(tool->put_Data(object), S_OK);
    STGMEDIUM inner{};
    ASSERT_EQ(data->GetData(&text, &inner), S_OK);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(inner.hGlobal)), "inner");
    GlobalUnlock(inner.hGlobal);
    ReleaseStgMedium(&inner);
    VARIANT empty;
    VariantInit(&empty);
    tool->put_Data(empty); // no cycle left behind
}

TEST_F(ToolBoxTest, GroupsAreFoundByExactNameOrObject)
{
    Fill(0);
    struct Case {
        const char* name;
        VARTYPE type;
        const wchar_t* text;
        int object; // index of the group passed as VT_DISPATCH
        long expected;
    } cases[] = {
        {"exact name", VT_BSTR, L"Bones", -1, 1},
        {"other case", VT_BSTR, L"bones", -1, -1},
        {"object", VT_DISPATCH, nullptr, 2, 2},
        {"a number finds nothing", VT_I4, nullptr, -1, -1},
    };
    // The object case adds a reference of its own because VariantClear releases one at the end of
    // each round; the same call frees the string of the name cases.
    for (const Case& c : cases) {
        VARIANT item;
        VariantInit(&item);
        V_VT(&item) = c.type;
        if (c.type == VT_BSTR)
            V_BSTR(&item) = SysAllocString(c.text);
        else if (c.type == VT_DISPATCH)
            V_DISPATCH(&item) = groups_[size_t(c.object)].Get(), groups_[size_t(c.object)]->AddRef();
        else
            V_I4(&item) = 1;
        // 77 and the address 1 are values the control would not produce, so any write on a failed
        // search shows up. The fake pointer is compared but never followed.
        long index = 77;
        IQdToolGroup* found = reinterpret_cast<IQdToolGroup*>(1);
        ASSERT_EQ(box_->FindGroup(&item, &index, &found), S_OK) << c.name;
        if (c.expected < 0) {
            EXPECT_EQ(index, 77) << c.name; // untouched
            EXPECT_EQ(found, reinterpret_cast<IQdToolGroup*>(1)) << c.name;
        } else {
            EXPECT_EQ(index, c.expected) << c.name;
            EXPECT_TRUE(SameComObject(found, groups_[size_t(c.expected)].Get())) << c.name;
            // A group that was found comes back with a reference for the caller.
            found->Release();
        }
        VariantClear(&item);
    }
    // With no item and no place for results the call still succeeds.
    EXPECT_EQ(box_->FindGroup(nullptr, nullptr, nullptr), S_OK);

    // Removing by name; GetGroup past the end gives null.
    VARIANT bones;
    V_VT(&bones) = VT_BSTR;
    V_BSTR(&bones) = SysAllocString(L"Bones");
    EXPECT_EQ(box_->RemoveGroup(&bones), S_OK);
    // The name is gone by now, and removing what is not there also succeeds.
    EXPECT_EQ(box_->RemoveGroup(&bones), S_OK);
    VariantClear(&bones);
    ComPtr<IQdToolGroup> second;
    // The list closed up after the removal: index 1, which was Bones, is now Keys, and index 2 is
    // past the end.
    ASSERT_EQ(box_->GetGroup(1, second.put()), S_OK);
    EXPECT_EQ(NameOf(second.Get()), L"Keys");
    ASSERT_EQ(box_->GetGroup(2, second.put()), S_OK);
    EXPECT_EQ(second.Get(), nullptr);

    // The enumeration is a copy of the list taken when it is asked for.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(box_->get__NewEnum(unknown.put()), S_OK);
    ComPtr<IEnumVARIANT> items;
    ASSERT_EQ(unknown.As(&items), S_OK);
    // Emptied between asking for the enumerator and reading it, so the two groups below can only
    // come from the enumerator's own copy.
    EXPECT_EQ(box_->RemoveAll(), S_OK);
    VARIANT item[3];
    ULONG fetched = 0;
    // Three were asked for and two are left, which is a short read and so S_FALSE.
    EXPECT_EQ(items->Next(3, item, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(NameOf(V_DISPATCH(&item[0])), L"Mesh");
    EXPECT_EQ(NameOf(V_DISPATCH(&item[1])), L"Keys");
    VariantClear(&item[0]);
    VariantClear(&item[1]);
    // An empty list gives success and a null enumerator, so callers have to test the pointer as
    // well as the result.
    ASSERT_EQ(box_->get__NewEnum(unknown.put()), S_OK);
    EXPECT_EQ(unknown.Get(), nullptr);
}

TEST_F(ToolBoxTest, PropertyPutsAskFirstAndReportAfter)
{
    // The getters and setters are wrapped as functions on short, so that the long ToolHeight can
    // go through the same loop as the two short properties.
    struct Case {
        const char* name;
        std::function<HRESULT(short)> put;
        std::function<short()> get;
        DISPID id;
    } cases[] = {
        {"Appearance", [&](short v) { return box_->put_Appearance(v); },
         [&] {
             short v = 0;
             box_->get_Appearance(&v);
             return v;
         },
         DISPID_APPEARANCE},
        {"ViewType", [&](short v) { return box_->put_ViewType(v); },
         [&] {
             short v = 0;
             box_->get_ViewType(&v);
             return v;
         },
         10},
        {"ToolHeight", [&](short v) { return box_->put_ToolHeight(v); },
         [&] {
             long v = 0;
             box_->get_ToolHeight(&v);
             return short(v);
         },
         11},
    };
    for (const Case& c : cases) {
        const short start = c.get();
        EXPECT_EQ(c.put(start), S_OK) << c.name;
        EXPECT_EQ(events_->Take(), L"") << c.name; // unchanged: nothing
        // The recorder now turns down the edit request. The setter must then answer S_FALSE, keep
        // the old value and send no change notice.
        events_->refuse = true;
        EXPECT_EQ(c.put(short(start + 1)), S_FALSE) << c.name;
        EXPECT_EQ(c.get(), start) << c.name;
        EXPECT_EQ(events_->Take(), L"request " + std::to_wstring(c.id)) << c.name;
        events_->refuse = false;
        EXPECT_EQ(c.put(short(start + 1)), S_OK) << c.name;
        EXPECT_EQ(c.get(), start + 1) << c.name;
        // The order in the text matters: the request comes before the change is reported.
        EXPECT_EQ(events_->Take(), L"request " + std::to_wstring(c.id) + L" | changed " + std::to_wstring(c.id))
            << c.name;
    }
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(box_.As(&persist), S_OK);
    // S_OK means dirty and S_FALSE means unchanged, so success here says that the accepted puts
    // are waiting to be saved.
    EXPECT_EQ(persist->IsDirty(), S_OK);
}

TEST_F(ToolBoxTest, PersistsItsExtentAndReadsItBackEqual)
{
    ComPtr<IOleObject> ole;
    ASSERT_EQ(box_.As(&ole), S_OK);
    SIZEL size{4321, 9876};
    ASSERT_EQ(ole->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(box_.As(&persist), S_OK);
    ComPtr<IStream> stream = StreamOf({});
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    std::vector<BYTE> expected;
    // Three 32-bit values make up the whole stream: a leading number that Load checks, then the
    // width and the height of the extent.
    Put32(expected, 768);
    Put32(expected, 4321);
    Put32(expected, 9876);
    EXPECT_EQ(BytesOf(stream.Get()), expected);
    // Save was called with TRUE, which asks it to clear the dirty flag.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // Loading into a second control shows that the extent really comes from the stream and not
    // from state left in the first.
    ComPtr<IQdToolBox> other = Make<IQdToolBox>(CLSID_QdToolBox);
    ComPtr<IPersistStreamInit> otherPersist;
    ASSERT_EQ(other.As(&otherPersist), S_OK);
    ASSERT_EQ(otherPersist->Load(StreamOf(expected).Get()), S_OK);
    ComPtr<IOleObject> otherOle;
    ASSERT_EQ(other.As(&otherOle), S_OK);
    SIZEL read{};
    ASSERT_EQ(otherOle->GetExtent(DVASPECT_CONTENT, &read), S_OK);
    EXPECT_EQ(read.cx, 4321);
    EXPECT_EQ(read.cy, 9876);
    CLSID clsid{};
    EXPECT_EQ(otherPersist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QdToolBox);

    // A later version or a cut stream is refused.
    std::vector<BYTE> later;
    Put32(later, 769);
    Put32(later, 1);
    Put32(later, 1);
    EXPECT_EQ(otherPersist->Load(StreamOf(later).Get()), E_FAIL);
    // Six bytes hold the leading number and half of the width, so Load passes the first read and
    // runs out during the second.
    std::vector<BYTE> cut(expected.begin(), expected.begin() + 6);
    EXPECT_EQ(otherPersist->Load(StreamOf(cut).Get()), E_FAIL);
}

TEST_F(ToolBoxTest, OffersNamedValuesForAppearanceAndViewType)
{
    ComPtr<IPerPropertyBrowsing> browsing;
    ASSERT_EQ(box_.As(&browsing), S_OK);
    CALPOLESTR names{};
    CADWORD cookies{};
    ASSERT_EQ(browsing->GetPredefinedStrings(DISPID_APPEARANCE, &names, &cookies), S_OK);
    std::wstring joined;
    // Names and cookies are parallel arrays, and a cookie has to be turned into its value by a
    // further call. The caller owns each string and both arrays, hence the frees in and after the
    // loop.
    for (ULONG i = 0; i < names.cElems; ++i) {
        VARIANT value;
        ASSERT_EQ(browsing->GetPredefinedValue(DISPID_APPEARANCE, cookies.pElems[i], &value), S_OK);
        EXPECT_EQ(V_VT(&value), VT_I2);
        joined += std::wstring(names.pElems[i]) + L"=" + std::to_wstring(V_I2(&value)) + L";";
        CoTaskMemFree(names.pElems[i]);
    }
    CoTaskMemFree(names.pElems);
    CoTaskMemFree(cookies.pElems);
    // The order is checked too, since a property browser would list the choices this way.
    EXPECT_EQ(joined, L"Flat=0;Sunken=10;Raised=5;Thin Sunken=4;Thin Raised=2;");

    BSTR text = nullptr;
    ASSERT_EQ(browsing->GetDisplayString(DISPID_APPEARANCE, &text), S_OK);
    EXPECT_STREQ(text, L"Flat");
    SysFreeString(text);
    box_->put_ViewType(1);
    ASSERT_EQ(browsing->GetDisplayString(10, &text), S_OK);
    EXPECT_STREQ(text, L"Large Icons");
    SysFreeString(text);
    // 3 is not among the choices, so there is no name to show. ToolHeight, id 11, has no choices
    // at all and fails the same way.
    box_->put_Appearance(3);
    EXPECT_EQ(browsing->GetDisplayString(DISPID_APPEARANCE, &text), E_INVALIDARG);
    EXPECT_EQ(browsing->GetDisplayString(11, &text), E_INVALIDARG);
    // Starts with a valid class id, so CLSID_NULL afterwards proves that the failing call cleared
    // it.
    CLSID page = CLSID_QdToolBox;
    EXPECT_EQ(browsing->MapPropertyToPage(DISPID_APPEARANCE, &page), E_INVALIDARG);
    EXPECT_EQ(page, CLSID_NULL);
}

TEST_F(ToolBoxTest, TheInitialFontRepaintsWhenItChanges)
{
    Show(200);
    ComPtr<IFontDisp> fontDisp;
    ASSERT_EQ(box_->get_Font(fontDisp.put()), S_OK);
    ComPtr<IFont> font;
    ASSERT_EQ(fontDisp.As(&font), S_OK);
    // The font of the default description (the system may substitute its face).
    FONTDESC standard{
        sizeof(standard), const_cast<LPOLESTR>(L"MS Sans Serif"), {100000, 0}, 400, 1, FALSE, FALSE, FALSE};
    // The font is made a second time from the same description and the two are compared, so a
    // substituted face appears on both sides.
    ComPtr<IFont> expected;
    ASSERT_EQ(OleCreateFontIndirect(&standard, IID_IFont, expected.put_void()), S_OK);
    BSTR name = nullptr;
    BSTR expectedName = nullptr;
    font->get_Name(&name);
    expected->get_Name(&expectedName);
    EXPECT_STREQ(name, expectedName);
    SysFreeString(name);
    SysFreeString(expectedName);
    CY size{};
    CY expectedSize{};
    font->get_Size(&size);
    expected->get_Size(&expectedSize);
    EXPECT_EQ(size.int64, expectedSize.int64);

    // Empties the update region, so that one found afterwards can only stem from the font change
    // in between.
    ValidateRect(window_, nullptr);
    // Sizes count ten-thousandths of a point: 120000 is 12 points, up from 10.
    size.int64 = 120000;
    font->put_Size(size);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(window_, &update, FALSE));

    // A font set later is not followed.
    FONTDESC description{sizeof(description), const_cast<LPOLESTR>(L"Arial"), {90000, 0}, 400, 1, FALSE, FALSE, FALSE};
    ComPtr<IFontDisp> later;
    ASSERT_EQ(OleCreateFontIndirect(&description, IID_IFontDisp, later.put_void()), S_OK);
    ASSERT_EQ(box_->putref_Font(later.Get()), S_OK);
    EXPECT_EQ(events_->Take(), L"request 3 | changed 3");
    // Setting the font repaints the control itself, which has to be cleared away before the next
    // check means anything.
    ValidateRect(window_, nullptr);
    ComPtr<IFont> laterFont;
    ASSERT_EQ(later.As(&laterFont), S_OK);
    size.int64 = 200000;
    laterFont->put_Size(size);
    EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE));
    // Nor is the first font any more.
    size.int64 = 140000;
    // The test still holds the first font and can change it, but the control now uses another one,
    // so OnChanged finds the two different and does nothing.
    font->put_Size(size);
    EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE));
}

TEST_F(ToolBoxTest, PaintsHeadersTheHotRowAndTheSelectedRow)
{
    Fill(3);
    Show(200);
    Click(20, kHeader + 3);                    // selects T0
    Mouse(WM_MOUSEMOVE, 20, kHeader + 19 + 3); // hovers T1
    // Works out the expected colour without calling LerpColor. The fraction is cut off, not
    // rounded: a channel going from 0 to 255 gives 165.75 and so 165.
    const COLORREF selection = []() {
        const COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
        const COLORREF w = GetSysColor(COLOR_WINDOW);
        auto mix = [](int a, int b) { return BYTE(int(a + 0.65 * (b - a))); };
        return RGB(mix(GetRValue(h), GetRValue(w)), mix(GetGValue(h), GetGValue(w)), mix(GetBValue(h), GetBValue(w)));
    }();
    RECT client{};
    GetClientRect(window_, &client);
    CMemoryBitmap bitmap(client.right, client.bottom);
    PaintInto(window_, bitmap);
    // T1 covers y = 44 to 63 and T2 y = 63 to 82, so the first two samples fall near the middle of
    // their rows. x = 140 is close to the right edge, away from the names, while x = 0 hits the
    // edge line of T0 and of the first header.
    EXPECT_EQ(bitmap.Pixel(140, kHeader + 19 + 9), selection);                      // hot row
    EXPECT_EQ(bitmap.Pixel(140, kHeader + 2 * 19 + 9), GetSysColor(COLOR_BTNFACE)); // plain row
    EXPECT_EQ(bitmap.Pixel(0, kHeader + 5), GetSysColor(COLOR_BTNSHADOW));          // selected: sunken
    EXPECT_EQ(bitmap.Pixel(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));                 // header: raised
    EXPECT_EQ(bitmap.Pixel(140, 200 - kHeader + 12), GetSysColor(COLOR_BTNFACE));

    // ViewType changes nothing on the screen.
    ASSERT_EQ(box_->put_ViewType(1), S_OK);
    // Compares a grid with a step of 7 pixels in both directions, which keeps the check quick; the
    // hot and selected rows are unchanged, so both pictures have to agree.
    CMemoryBitmap again(client.right, client.bottom);
    PaintInto(window_, again);
    for (int y = 0; y < client.bottom; y += 7)
        for (int x = 0; x < client.right; x += 7)
            ASSERT_EQ(again.Pixel(x, y), bitmap.Pixel(x, y)) << x << "," << y;

    // The view object draws the same into any device context.
    ComPtr<IViewObject> view;
    ASSERT_EQ(box_.As(&view), S_OK);
    CMemoryBitmap drawn(client.right, client.bottom);
    // The bounds equal the client area, so the sample below uses the same coordinates as in the
    // window, and the hot row has to appear in this drawing as well.
    RECTL bounds{0, 0, client.right, client.bottom};
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, drawn.Dc(), &bounds, nullptr, nullptr, 0),
              S_OK);
    EXPECT_EQ(drawn.Pixel(140, kHeader + 19 + 9), selection);
}
