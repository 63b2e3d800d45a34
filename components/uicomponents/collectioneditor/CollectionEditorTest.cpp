// The collection editor driven through its automation interface and window
// messages, on the library's own collections and on a collection made by the
// test that writes down the calls it gets.
#include "ControlHostSupport.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <functional>
#include <string>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// These repeat the editor's command numbers. Each is used both as the identifier
// TB_ISBUTTONENABLED asks about and as the low word of the WM_COMMAND that a click would send.
constexpr int kCollectionNewCommand = 0;
constexpr int kCollectionDeleteCommand = 1;

// A collection that answers only the names it is given, holds plain items
// and writes down "Add(<name or null>)" and "Remove(<index>)".
class FakeCollection final : public CComObject<IDispatch> {
public:
    // The order of the names fixes the dispatch IDs: {"Add", "Remove"} makes Add 1 and Remove 2.
    // Leaving a name out makes the collection lack that method.
    FakeCollection(std::vector<std::wstring> names) : names_(std::move(names)) {}
    std::vector<ComPtr<IDispatch>> items;
    std::vector<std::wstring> calls;

    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    // Looks up names[0] with an exact, case-sensitive match. A missing name answers
    // DISP_E_UNKNOWNNAME, which is how the editor learns that a method is absent.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) noexcept override
    {
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == names[0]) {
                ids[0] = DISPID(i + 1);
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) noexcept override
    {
        // IDs start at 1, so the lower bound is tested first. It also keeps a negative ID such as
        // DISPID_UNKNOWN from being converted to size_t.
        if (id < 1 || size_t(id) > names_.size())
            return DISP_E_MEMBERNOTFOUND;
        const std::wstring& name = names_[size_t(id - 1)];
        if (name == L"Add") {
            // Invoke passes arguments in reverse order; with one argument, rgvarg[0] is simply
            // that argument. A null item is written down but not stored, so items can be shorter
            // than the editor's list.
            IDispatch* item = V_DISPATCH(&params->rgvarg[0]);
            calls.push_back(L"Add(" + NameOf(item) + L")");
            if (item)
                items.emplace_back(item);
        } else if (name == L"Remove") {
            const LONG index = V_I4(&params->rgvarg[0]);
            calls.push_back(L"Remove(" + std::to_wstring(index) + L")");
            // Remove(-1) is written to the log and still succeeds, but erases nothing. Testing
            // index >= 0 first keeps -1 from turning into a huge size_t.
            if (index >= 0 && size_t(index) < items.size())
                items.erase(items.begin() + index);
        }
        // A known name without a branch above, such as "_NewEnum", ends here: the call succeeds
        // with an empty result, so the editor gets no enumerator and shows no rows.
        if (result)
            VariantInit(result);
        return S_OK;
    }
    // Joins the calls with spaces and clears the log, so a second call returns just what came in
    // between. An empty string therefore means nothing was called since the last look.
    std::wstring Calls()
    {
        std::wstring joined;
        for (const std::wstring& call : calls)
            joined += (joined.empty() ? L"" : L" ") + call;
        calls.clear();
        return joined;
    }

private:
    std::vector<std::wstring> names_;
};

// Gives each test an activated editor in a host window, with its list and tool bar looked up and
// an empty marker collection ready. The editor starts without a collection, so a test fills
// markers_ first and then hands it over with SetCollection.
class CollectionEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OleInitialize(nullptr);
        editor_ = Make<IQdCollectionEditor>(CLSID_QdCollectionEditor);
        ASSERT_TRUE(editor_);
        events_ = ControlEvents::Make();
        // One object receives both the collection events and the property notifications, so Take()
        // returns them in a single log in the order they arrived.
        AdviseOn(editor_.Get(), __uuidof(IQdCollectionEvents), static_cast<IQdCollectionEvents*>(events_.Get()));
        AdviseOn(editor_.Get(), IID_IPropertyNotifySink, static_cast<IPropertyNotifySink*>(events_.Get()));
        host_ = std::make_unique<CRecordingWindow>(400, 400);
        window_ = Activate(editor_.Get(), host_->Handle(), RECT{10, 10, 260, 310});
        ASSERT_NE(window_, nullptr);
        // The children are made when the editor's window is created, so they can be looked up only
        // after Activate. They are found by window class, because the automation interface does
        // not hand out their handles.
        list_ = FindWindowExW(window_, nullptr, L"LISTBOX", nullptr);
        toolBar_ = FindWindowExW(window_, nullptr, TOOLBARCLASSNAMEW, nullptr);
        ASSERT_NE(list_, nullptr);
        ASSERT_NE(toolBar_, nullptr);
        markers_ = Make<IQdLineMarkerCollection>(CLSID_QdLineMarkerCollection);
        ASSERT_TRUE(markers_);
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp still leads here, possibly before the editor was made.
        // Otherwise the editor is closed and released while its host window still exists, and the
        // host goes afterwards.
        if (editor_) {
            ComPtr<IOleObject> ole;
            editor_.As(&ole);
            ole->Close(OLECLOSE_NOSAVE);
        }
        editor_ = nullptr;
        host_.reset();
        OleUninitialize();
    }

    // Adds a named marker to markers_, not to the editor. The rows are read when the collection is
    // put, so a test adds its markers before it calls SetCollection.
    ComPtr<IQdLineMarker> AddMarker(const wchar_t* name)
    {
        ComPtr<IQdLineMarker> marker = Make<IQdLineMarker>(CLSID_QdLineMarker);
        BSTR text = SysAllocString(name);
        marker->put_Name(text);
        SysFreeString(text);
        ComPtr<IDispatch> item;
        marker.As(&item);
        EXPECT_EQ(markers_->Add(item.Get()), S_OK);
        return marker;
    }
    // A null collection stays a null IDispatch, which is how tests take the collection away from
    // the editor.
    void SetCollection(IUnknown* collection)
    {
        ComPtr<IDispatch> dispatch;
        if (collection)
            collection->QueryInterface(IID_IDispatch, dispatch.put_void());
        ASSERT_EQ(editor_->putref_Collection(dispatch.Get()), S_OK);
    }
    // Puts the class and then throws the log away, including any selection report still waiting
    // from an earlier SetCollection. What a test takes next comes from its own steps.
    void SetClass(const wchar_t* text)
    {
        BSTR value = SysAllocString(text);
        ASSERT_EQ(editor_->put_CLSID(value), S_OK);
        SysFreeString(value);
        events_->Take();
    }
    int Rows() { return int(SendMessageW(list_, LB_GETCOUNT, 0, 0)); }
    // The item data of a row is the item's interface pointer itself, so the name is read from the
    // object the row holds and not from the collection.
    std::wstring RowName(int row)
    {
        return NameOf(reinterpret_cast<IDispatch*>(SendMessageW(list_, LB_GETITEMDATA, WPARAM(row), 0)));
    }
    bool Enabled(int command) { return SendMessageW(toolBar_, TB_ISBUTTONENABLED, WPARAM(command), 0) != 0; }
    // Sends what a click on the button would send: the command in the low word and the tool bar as
    // the sender. It does not look at the enabled state, so a disabled command can be run too.
    void Command(int command) { SendMessageW(window_, WM_COMMAND, MAKEWPARAM(command, 0), LPARAM(toolBar_)); }
    LONG Count()
    {
        // Starts at -1 so that a failed get_Count cannot be mistaken for an empty collection.
        LONG count = -1;
        markers_->get_Count(&count);
        return count;
    }

    ComPtr<IQdCollectionEditor> editor_;
    ComPtr<ControlEvents> events_;
    std::unique_ptr<CRecordingWindow> host_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    HWND toolBar_ = nullptr;
    ComPtr<IQdLineMarkerCollection> markers_;
};

std::wstring ClassText(REFCLSID clsid)
{
    // The registry form of a GUID takes 38 characters with its braces, plus the terminator, so 64
    // leaves room to spare.
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    return text;
}

} // namespace

TEST_F(CollectionEditorTest, ListsTheItemsAndReportsTheFirstAsSelected)
{
    AddMarker(L"Breakpoint");
    AddMarker(L"Bookmark");
    SetCollection(markers_.Get());
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(RowName(0), L"Breakpoint");
    EXPECT_EQ(RowName(1), L"Bookmark");
    EXPECT_EQ(events_->Take(), L"selected Breakpoint");
    ComPtr<IUnknown> identity;
    editor_.As(&identity);
    // Compares COM identities, because the source may arrive through another interface pointer
    // than the one the test holds.
    EXPECT_TRUE(SameComObject(events_->lastSource.Get(), identity.Get()));

    // The list reports each change of its selection.
    SendMessageW(list_, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE by itself, so the test sends the notification that a
    // user's click would have caused.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE), LPARAM(list_));
    EXPECT_EQ(events_->Take(), L"selected Bookmark");

    ComPtr<IDispatch> current;
    ASSERT_EQ(editor_->get_Collection(current.put()), S_OK);
    EXPECT_TRUE(SameComObject(current.Get(), markers_.Get()));

    // An empty collection empties the list and reports nothing.
    ComPtr<IQdLineMarkerCollection> empty = Make<IQdLineMarkerCollection>(CLSID_QdLineMarkerCollection);
    SetCollection(empty.Get());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(events_->Take(), L"");
}

TEST_F(CollectionEditorTest, RowsHoldTheirItemsUntilTheListLetsGo)
{
    ComPtr<IQdLineMarker> marker = AddMarker(L"Held");
    SetCollection(markers_.Get());
    ASSERT_EQ(Rows(), 1);
    // The collection goes, and its items with it, but not from under the list.
    ASSERT_EQ(markers_->RemoveAll(), S_OK);
    // AddRef followed by Release leaves the count as it was and returns it. At this point the
    // count includes the test's own pointer and the reference of the row.
    marker->AddRef();
    const ULONG held = marker->Release();
    EXPECT_EQ(RowName(0), L"Held");
    // Taking the collection away empties the list, and the row gives back its reference. The count
    // must fall by exactly one: a larger drop would be a double release, no drop a leak.
    SetCollection(nullptr);
    marker->AddRef();
    EXPECT_EQ(marker->Release(), held - 1);
}

TEST_F(CollectionEditorTest, ButtonsFollowTheClassAndTheCollectionsMethods)
{
    const std::wstring marker = ClassText(CLSID_QdLineMarker);
    struct Case {
        const char* name;
        std::vector<std::wstring> methods;
        std::wstring clsid;
        bool newEnabled, deleteEnabled;
    } cases[] = {
        {"both", {L"Add", L"Remove"}, marker, true, true},
        {"no Remove", {L"Add"}, marker, true, false},
        {"no Add", {L"Remove"}, marker, false, true},
        {"no class", {L"Add", L"Remove"}, L"", false, true},
        {"a program name is not a class", {L"Add", L"Remove"}, L"Scripting.Dictionary", false, true},
        {"not a class", {L"Add", L"Remove"}, L"{not-a-class}", false, true},
    };
    // New needs both a class and "Add", while Delete depends on "Remove" alone, hence false and
    // true for "no class". The class of the previous round is still set while the new collection
    // is put, so SetClass must come before the checks.
    for (const Case& c : cases) {
        ComPtr<FakeCollection> fake;
        fake.Attach(new FakeCollection(c.methods));
        SetCollection(static_cast<IDispatch*>(fake.Get()));
        SetClass(c.clsid.c_str());
        EXPECT_EQ(Enabled(kCollectionNewCommand), c.newEnabled) << c.name;
        EXPECT_EQ(Enabled(kCollectionDeleteCommand), c.deleteEnabled) << c.name;
    }
}

TEST_F(CollectionEditorTest, NewAddsAnObjectOfTheLibrarysOwnClass)
{
    AddMarker(L"First");
    SetCollection(markers_.Get());
    SetClass(ClassText(CLSID_QdLineMarker).c_str());
    events_->Take();
    // The log was emptied just before, so any event seen below would come from New itself. One
    // marker was listed, so both the collection and the list must go from one to two.
    Command(kCollectionNewCommand);
    EXPECT_EQ(Count(), 2);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(RowName(1), L"");                            // a new marker has no name yet
    EXPECT_EQ(SendMessageW(list_, LB_GETCURSEL, 0, 0), 0); // the new row is not selected
    EXPECT_EQ(events_->Take(), L"");
}

TEST_F(CollectionEditorTest, NewOfAClassTheLibraryDoesNotMakeAddsNothing)
{
    // This collection has no "_NewEnum", so the list starts empty and the single row counted below
    // is the one New appended.
    ComPtr<FakeCollection> fake;
    fake.Attach(new FakeCollection({L"Add", L"Remove"}));
    SetCollection(static_cast<IDispatch*>(fake.Get()));
    // A class of the system, not of the library: it is never created.
    SetClass(L"{0BE35203-8F91-11CE-9DE3-00AA004BB851}");
    Command(kCollectionNewCommand);
    EXPECT_EQ(fake->Calls(), L"Add(null)");
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(SendMessageW(list_, LB_GETITEMDATA, 0, 0), 0);
    // Without a collection New does nothing.
    SetCollection(nullptr);
    Command(kCollectionNewCommand);
    // The earlier Calls() emptied the log, so an empty answer proves that the second New did not
    // reach the old collection.
    EXPECT_EQ(fake->Calls(), L"");
}

TEST_F(CollectionEditorTest, DeleteRemovesTheSelectedRowAndReportsNoSelection)
{
    ComPtr<FakeCollection> fake;
    fake.Attach(new FakeCollection({L"Add", L"Remove", L"_NewEnum"}));
    SetCollection(static_cast<IDispatch*>(fake.Get()));
    AddMarker(L"A");
    AddMarker(L"B");
    AddMarker(L"C");
    SetCollection(markers_.Get());
    events_->Take();
    // Selects "B" without a notification. Its row index 1 is also its index in the collection, so
    // deleting it must leave A and C in both.
    SendMessageW(list_, LB_SETCURSEL, 1, 0);
    Command(kCollectionDeleteCommand);
    EXPECT_EQ(Count(), 2);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(RowName(0), L"A");
    EXPECT_EQ(RowName(1), L"C");
    EXPECT_EQ(events_->Take(), L"selected null");

    // With no row selected, Remove still gets -1.
    SetCollection(static_cast<IDispatch*>(fake.Get()));
    // An index of -1 clears the list box's selection, and LB_GETCURSEL then answers LB_ERR, which
    // is -1 as well. That is the index Remove gets.
    SendMessageW(list_, LB_SETCURSEL, WPARAM(-1), 0);
    events_->Take();
    Command(kCollectionDeleteCommand);
    EXPECT_EQ(fake->Calls(), L"Remove(-1)");
    EXPECT_EQ(events_->Take(), L"selected null");
}

TEST_F(CollectionEditorTest, ClassPutsAskFirstAndReportAfter)
{
    // While this is set, the sink turns down the request. The put must then answer S_FALSE, report
    // no change and leave the class empty, which the read below confirms.
    events_->refuse = true;
    BSTR text = SysAllocString(L"{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(editor_->put_CLSID(text), S_FALSE);
    EXPECT_EQ(events_->Take(), L"request 1");
    BSTR read = nullptr;
    ASSERT_EQ(editor_->get_CLSID(&read), S_OK);
    EXPECT_EQ(SysStringLen(read), 0u);
    SysFreeString(read);
    events_->refuse = false;
    EXPECT_EQ(editor_->put_CLSID(text), S_OK);
    // Both notifications are expected, the request before the change, because a sink can refuse
    // only before the new value is stored.
    EXPECT_EQ(events_->Take(), L"request 1 | changed 1");
    ASSERT_EQ(editor_->get_CLSID(&read), S_OK);
    EXPECT_STREQ(read, text);
    SysFreeString(read);
    SysFreeString(text);
    EXPECT_EQ(editor_->get_CLSID(nullptr), E_POINTER);
}

TEST_F(CollectionEditorTest, ButtonsShowTheirTipsAndTheExtentPersists)
{
    // The tip request is built by hand and sent straight to the editor's window, so no mouse has
    // to hover over a button.
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = toolBar_;
    info.hdr.code = TTN_GETDISPINFOW;
    for (int command : {kCollectionNewCommand, kCollectionDeleteCommand}) {
        info.hdr.idFrom = UINT_PTR(command);
        // Cleared on each pass, so that the answer for New cannot stand in for Delete. A pointer
        // left at null would pass IS_INTRESOURCE, but loading string 0 would then not give the
        // expected text.
        info.lpszText = nullptr;
        SendMessageW(window_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        ASSERT_TRUE(IS_INTRESOURCE(info.lpszText));
        wchar_t text[32] = {};
        LoadStringW(info.hinst, UINT(reinterpret_cast<UINT_PTR>(info.lpszText)), text, 32);
        EXPECT_STREQ(text, command == kCollectionNewCommand ? L"New" : L"Delete");
    }
    EXPECT_TRUE(GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(editor_.As(&persist), S_OK);
    ComPtr<IStream> stream = StreamOf({});
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    const std::vector<BYTE> bytes = BytesOf(stream.Get());
    ASSERT_EQ(bytes.size(), 12u);
    // The number is stored low byte first: 0x00 and 0x03 make 0x0300, which is 3 * 256.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x03); // 768
    ComPtr<IQdCollectionEditor> other = Make<IQdCollectionEditor>(CLSID_QdCollectionEditor);
    ComPtr<IPersistStreamInit> otherPersist;
    ASSERT_EQ(other.As(&otherPersist), S_OK);
    // The second editor has no window and no settings of its own, so saving the same twelve bytes
    // shows that Load took in what Save wrote.
    ASSERT_EQ(otherPersist->Load(StreamOf(bytes).Get()), S_OK);
    ComPtr<IStream> again = StreamOf({});
    ASSERT_EQ(otherPersist->Save(again.Get(), TRUE), S_OK);
    EXPECT_EQ(BytesOf(again.Get()), bytes);
}

TEST_F(CollectionEditorTest, RowsShowTheDefaultIconAndTheSelection)
{
    AddMarker(L"A");
    AddMarker(L"B");
    SetCollection(markers_.Get());
    // A selected row is painted in the highlight colour only while the list has the focus; without
    // it the row would show the button face.
    SetFocus(list_);
    RECT client{};
    GetClientRect(list_, &client);
    RECT row{};
    SendMessageW(list_, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    CMemoryBitmap bitmap(client.right, client.bottom);
    PrintWindow(list_, bitmap.Dc(), PW_CLIENTONLY);
    const int middle = (row.top + row.bottom) / 2;
    // The default icon's dark blue frame, one pixel in from the left plus its own margin.
    EXPECT_EQ(bitmap.Pixel(1 + 3, middle), RGB(0, 0, 128));
    // Near the right edge no text is in the way, so the pixel shows the row's background. With
    // rows 20 high, middle is 10 in the selected first row and 30 in the unselected second one.
    EXPECT_EQ(bitmap.Pixel(client.right - 4, middle), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(bitmap.Pixel(client.right - 4, middle + (row.bottom - row.top)), GetSysColor(COLOR_WINDOW));
}

TEST(ComponentScreenshot, ToolBoxAndCollectionEditor)
{
    OleInitialize(nullptr);
    {
        // The inner block ends before OleUninitialize, so the windows and interface pointers
        // declared in it are gone by then.
        CRecordingWindow host(520, 360);
        ComPtr<IQdToolBox> box = Make<IQdToolBox>(CLSID_QdToolBox);
        for (const wchar_t* groupName : {L"Mesh", L"Skeleton", L"Keys"}) {
            BSTR name = SysAllocString(groupName);
            ComPtr<IQdToolGroup> group;
            box->CreateGroup(name, 0, nullptr, group.put());
            SysFreeString(name);
            for (const wchar_t* toolName : {L"Select", L"Move", L"Rotate", L"Scale", L"Extrude"}) {
                BSTR tool = SysAllocString(toolName);
                group->CreateTool(tool, 0, nullptr, nullptr, nullptr);
                SysFreeString(tool);
            }
        }
        box->put_Appearance(10);
        HWND boxWindow = Activate(box.Get(), host.Handle(), RECT{0, 0, 200, 300});
        ASSERT_NE(boxWindow, nullptr);
        // Press and release at the same point, y = 68, make a click. The move to y = 30 afterwards
        // leaves the pointer over a different place when the picture is taken.
        SendMessageW(boxWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 25 + 19 + 19 + 5));
        SendMessageW(boxWindow, WM_LBUTTONUP, 0, MAKELPARAM(30, 25 + 19 + 19 + 5));
        SendMessageW(boxWindow, WM_MOUSEMOVE, 0, MAKELPARAM(30, 25 + 5));

        ComPtr<IQdCollectionEditor> editor = Make<IQdCollectionEditor>(CLSID_QdCollectionEditor);
        ComPtr<IQdLineMarkerCollection> markers = Make<IQdLineMarkerCollection>(CLSID_QdLineMarkerCollection);
        for (const wchar_t* markerName : {L"Breakpoint", L"Bookmark", L"Error"}) {
            ComPtr<IQdLineMarker> marker = Make<IQdLineMarker>(CLSID_QdLineMarker);
            BSTR name = SysAllocString(markerName);
            marker->put_Name(name);
            SysFreeString(name);
            ComPtr<IDispatch> item;
            marker.As(&item);
            markers->Add(item.Get());
        }
        HWND editorWindow = Activate(editor.Get(), host.Handle(), RECT{210, 0, 500, 300});
        ASSERT_NE(editorWindow, nullptr);
        ComPtr<IDispatch> collection;
        markers.As(&collection);
        editor->putref_Collection(collection.Get());
        // Painting and queued messages are finished first, so that the picture shows the settled
        // windows.
        UpdateWindow(host.Handle());
        PumpMessages();

        RECT client{};
        GetClientRect(host.Handle(), &client);
        CMemoryBitmap shot(client.right, client.bottom);
        shot.Fill(GetSysColor(COLOR_BTNFACE));
        // Each window prints itself; its children are printed over it.
        std::function<void(HWND)> print = [&](HWND window) {
            RECT r{};
            GetWindowRect(window, &r);
            // Turns screen coordinates into the host's client coordinates. The RECT is passed as
            // its two corner points, hence the count of 2.
            MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&r), 2);
            CMemoryBitmap part(r.right - r.left, r.bottom - r.top);
            // With flags 0 the frame is printed as well, which is why the bitmap has the size of
            // the window and not of its client area.
            PrintWindow(window, part.Dc(), 0);
            BitBlt(shot.Dc(), r.left, r.top, part.Width(), part.Height(), part.Dc(), 0, 0, SRCCOPY);
            for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                if (IsWindowVisible(child))
                    print(child);
        };
        print(boxWindow);
        print(editorWindow);
        // The collection editor's tool bar strip shows the button face, and
        // its glyphs sit on it without squares of another grey.
        HWND toolBar = FindWindowExW(editorWindow, nullptr, TOOLBARCLASSNAMEW, nullptr);
        ASSERT_NE(toolBar, nullptr);
        RECT strip{};
        GetWindowRect(toolBar, &strip);
        MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&strip), 2);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(shot.Pixel(strip.right - 10, (strip.top + strip.bottom) / 2), face);
        // When the system's button face is itself this grey, squares of it could not be told from
        // the background, so the count is skipped.
        if (face != RGB(192, 192, 192)) {
            int squares = 0;
            for (int y = strip.top; y < strip.bottom; ++y)
                for (int x = strip.left; x < strip.right; ++x)
                    squares += shot.Pixel(x, y) == RGB(192, 192, 192) ? 1 : 0;
            EXPECT_EQ(squares, 0);
        }
        const std::wstring path = ProgramFolder() + L"..\\toolbox_and_collection_editor.png";
        // An older picture is deleted first, so the existence check below cannot be met by a file
        // from an earlier run.
        DeleteFileW(path.c_str());
        ASSERT_TRUE(shot.SavePng(path));
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);

        ComPtr<IOleObject> ole;
        box.As(&ole);
        ole->Close(OLECLOSE_NOSAVE);
        editor.As(&ole);
        ole->Close(OLECLOSE_NOSAVE);
    }
    OleUninitialize();
}
