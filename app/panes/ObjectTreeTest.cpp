/*
 * Drives a tree-view control over a live object model and checks what it shows, what it reports
 * and what it passes on. A helper hosts the control in a real window with two logging COM objects
 * attached, one for its events and one for its clipboard handler, so most checks compare a short
 * string or a list of log entries. The rows are read back from the window itself as nested text
 * such as "folder(A B)", not from the control's own bookkeeping. The fixture builds a small model
 * before the control, and each of its tests then sets the root. Teardown runs the other way: the
 * root is cleared and the control destroyed before the model goes.
 */
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "EventTestSupport.h"
#include "TestIcons.h"
#include "ObjectTree.h"
#include "WindowCapture.h"
#include "clipboard/UserObjectDataObject.h"
#include "com/ComIdentity.h"

#include <commctrl.h>

#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;
using kinovane::panes::CObjectTree;

namespace {

std::string Narrowed(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += char(*text < 128 ? *text : '?');
    return out;
}

// Gives "none" for a null pointer or for an object that does not answer IUserObject. An object
// whose GetName fails gives an empty name instead, because the buffer starts zeroed and the result
// is not checked.
std::string NameText(IUnknown* object)
{
    ComPtr<IUserObject> user;
    if (!object || FAILED(object->QueryInterface(__uuidof(IUserObject), user.put_void())))
        return "none";
    wchar_t name[128] = {};
    user->GetName(name, 128);
    return Narrowed(name);
}

// What the control tells its owner, in order.
class CTreeSink final : public CComObject<IQdCollectionEvents, ITreeEventSink> {
public:
    // Selections, context menus and activations share this one list, so comparing it whole also
    // checks their order and that nothing extra was told.
    std::vector<std::string> log;
    // The kind is logged as the number the control passed, as in "select A2 2".
    STDMETHODIMP ItemSelected(IUnknown*, IDispatch* object, long kind) noexcept override
    {
        log.push_back("select " + NameText(object) + " " + std::to_string(kind));
        return S_OK;
    }
    // This and the next six methods accept the call and leave no entry, so model changes never
    // disturb a comparison of the log.
    STDMETHODIMP ItemChanged(IDispatch*, DISPID, LPCWSTR, VARIANT*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemAdded(IDispatch*, IDispatch*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemRemoved(IDispatch*, IDispatch*) noexcept override { return S_OK; }
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, long, long, long) noexcept override { return S_OK; }
    STDMETHODIMP Batch(long, QdCollectionChange*) noexcept override { return S_OK; }
    STDMETHODIMP Reserved1() noexcept override { return S_OK; }
    STDMETHODIMP Reserved2() noexcept override { return S_OK; }
    STDMETHODIMP OnContextMenu(LONG x, LONG y, IUnknown* object) noexcept override
    {
        log.push_back("menu " + std::to_string(x) + "," + std::to_string(y) + " " + NameText(object));
        return S_OK;
    }
    STDMETHODIMP OnActivateObject(IUnknown* object) noexcept override
    {
        log.push_back("activate " + NameText(object));
        return S_OK;
    }
};

// Notes the edits the control hands to its clipboard handler.
class CClipboardLog final : public CComObject<IObjectClipboard> {
public:
    std::vector<std::string> log;
    // The answer GetDropEffect gives for whatever objects and keys it is asked about. Tests change
    // it between drag calls to play a handler that refuses or allows a link.
    DWORD dropEffect = DROPEFFECT_MOVE;
    STDMETHODIMP Cut(IUnknown* object) noexcept override { return Note("cut " + NameText(object)); }
    STDMETHODIMP Copy(IUnknown* object) noexcept override { return Note("copy " + NameText(object)); }
    // A null source is logged as "none", so a paste command that names only its target reads
    // "paste A2 none 0".
    STDMETHODIMP Paste(IUnknown* target, IUnknown* source, UINT format) noexcept override
    {
        return Note("paste " + NameText(target) + " " + NameText(source) + " " + std::to_string(format));
    }
    STDMETHODIMP Delete(IUnknown* object) noexcept override { return Note("delete " + NameText(object)); }
    // Ignores the key state and the allowed effects. Any difference between this answer and the
    // effect a drag reports is therefore the control's own doing.
    STDMETHODIMP GetDropEffect(IUnknown*, IUnknown*, DWORD, DWORD, DWORD* effect) noexcept override
    {
        *effect = dropEffect;
        return S_OK;
    }
    // The unnamed DWORD is left out of the entry. Key state and effect are logged as decimal
    // numbers: MK_LBUTTON with MK_CONTROL is 1 + 8 = 9, and DROPEFFECT_MOVE is 2.
    STDMETHODIMP Drop(IUnknown* target, IUnknown* dragged, IUserObject* before, DWORD keyState, DWORD,
                      DWORD effect) noexcept override
    {
        return Note("drop " + NameText(target) + " " + NameText(dragged) + " before " + NameText(before) + " keys " +
                    std::to_string(keyState) + " effect " + std::to_string(effect));
    }
    // Fails without an entry, as does DropTexture, so a call to either would not show in the log.
    STDMETHODIMP Move(IUserObject*, IUserObject*, IUserObject*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DropTexture(IUnknown*, IUnknown*) noexcept override { return E_NOTIMPL; }

private:
    HRESULT Note(const std::string& entry)
    {
        log.push_back(entry);
        return S_OK;
    }
};

// An object that answers IUserObject and nothing else: every operation
// after IUnknown's fails, as a foreign object's might. Its table is built by
// hand (the calls pass their arguments in registers and the caller cleans
// up, so one failing body serves every slot).
class CBareObject {
public:
    // The table is static and shared by all instances. The first constructor fills it, and later
    // ones find slot 0 set and only point at it.
    CBareObject() noexcept
    {
        static void* table[256];
        if (!table[0]) {
            table[0] = reinterpret_cast<void*>(&QueryInterface);
            table[1] = reinterpret_cast<void*>(&AddRef);
            table[2] = reinterpret_cast<void*>(&Release);
            // Slots 0 to 2 are the IUnknown methods in the order COM fixes. From slot 3 on,
            // whichever method is called ends in Fail and returns E_NOTIMPL without writing to its
            // out parameters.
            for (size_t i = 3; i < 256; ++i)
                table[i] = reinterpret_cast<void*>(&Fail);
        }
        vtable_ = table;
    }
    // A COM caller needs only a pointer to something that begins with a table pointer, which is
    // why this cast works. It stops working if a field or a virtual method is put ahead of
    // vtable_.
    IUserObject* Get() noexcept { return reinterpret_cast<IUserObject*>(this); }

private:
    void** vtable_; // first, where a caller looks for the table

public:
    // Starts at 1 for the test that declares the object. A count of 1 at the end shows that each
    // reference taken was given back.
    LONG references = 1;

private:
    // Static, with the object as an explicit first parameter, because a COM call passes the
    // interface pointer there. Both accepted interfaces are the same pointer, and a refused one
    // leaves null in the out parameter.
    static HRESULT STDMETHODCALLTYPE QueryInterface(CBareObject* self, REFIID iid, void** out)
    {
        *out = nullptr;
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IUserObject))
            return E_NOINTERFACE;
        *out = self;
        ++self->references;
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE AddRef(CBareObject* self) { return ULONG(++self->references); }
    // Only counts down and never deletes, so the object can live on the stack. Whoever holds it
    // must let go before that scope ends.
    static ULONG STDMETHODCALLTYPE Release(CBareObject* self) { return ULONG(--self->references); }
    static HRESULT STDMETHODCALLTYPE Fail() { return E_NOTIMPL; }
};

// Connects a sink through the standard connection point steps. The ASSERT macros return from this
// function only, so a failure is recorded but the caller carries on. The cookie is not kept, so
// nothing here can disconnect the sink again.
void Advise(IUnknown* source, REFIID iid, IUnknown* sink)
{
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(source->QueryInterface(IID_PPV_ARGS(container.put())), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(iid, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
}

// A control in a window, its sinks advised, reading its rows back.
class TreeControl {
public:
    // The order matters: the tree-view class has to be registered and the parent window has to
    // exist before CreateTreeWindow can make the child. No root is set here, so a new TreeControl
    // has no rows until SetRoot.
    explicit TreeControl(int height = 380)
    {
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&init);
        parent_ = std::make_unique<CRecordingWindow>(300, height + 20);
        CObjectTree* made = nullptr;
        EXPECT_EQ(CObjectTree::Create(&made), S_OK);
        control.Attach(made);
        window = control->CreateTreeWindow(parent_->Handle(), RECT{0, 0, 280, height}, WS_VISIBLE);
        EXPECT_NE(window, nullptr);
        tree = control->TreeView();
        sink.Attach(new CTreeSink());
        // The sink implements two interfaces, each with its own IUnknown base, so a plain
        // conversion to IUnknown would be ambiguous. The casts pick the base that belongs to the
        // connection point being advised.
        Advise(Unknown(), __uuidof(IQdCollectionEvents), static_cast<IQdCollectionEvents*>(sink.Get()));
        Advise(Unknown(), __uuidof(ITreeEventSink), static_cast<ITreeEventSink*>(sink.Get()));
        clipboard.Attach(new CClipboardLog());
        EXPECT_EQ(control->putref_Clipboard(clipboard.Get()), S_OK);
    }
    ~TreeControl()
    {
        // The root holds the control as its listener until the root is cleared.
        SetRoot(nullptr);
        // The handler is taken away while the control and its window still exist. The smart
        // pointers let go only after this body has run.
        control->putref_Clipboard(nullptr);
        DestroyWindow(window);
    }
    // The control has more than one COM base, IDropTarget among them, so the way to IUnknown has
    // to be named.
    IUnknown* Unknown() const { return static_cast<IQdObjectTree*>(control.Get()); }
    ComPtr<ISelectionContainer> Container() const
    {
        ComPtr<ISelectionContainer> container;
        EXPECT_EQ(Unknown()->QueryInterface(__uuidof(ISelectionContainer), container.put_void()), S_OK);
        return container;
    }
    // The root is just another kind of selection to the control, so setting it and clearing it
    // with null both go through SelectObjects.
    void SetRoot(IUnknown* root) { Select(root, kTreeRoot); }
    // A null object is passed as a count of 0 with no array, which clears that kind, rather than
    // as an array holding a null.
    void Select(IUnknown* object, DWORD kind)
    {
        IUnknown* objects[1] = {object};
        EXPECT_EQ(Container()->SelectObjects(object ? 1 : 0, object ? objects : nullptr, kind), S_OK);
    }

    // Sends the wide message by name, since the TreeView_GetItem macro follows the UNICODE setting
    // of the build and could fetch narrowed text. Names longer than 255 characters are cut to fit
    // the buffer.
    std::wstring WideText(HTREEITEM row) const
    {
        wchar_t buffer[256] = {};
        TVITEMW data{};
        data.mask = TVIF_TEXT | TVIF_HANDLE;
        data.hItem = row;
        data.pszText = buffer;
        data.cchTextMax = 256;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        return buffer;
    }
    std::string Text(HTREEITEM row) const { return Narrowed(WideText(row).c_str()); }
    int Image(HTREEITEM row) const
    {
        TVITEMW data{};
        data.mask = TVIF_IMAGE | TVIF_HANDLE;
        data.hItem = row;
        TreeView_GetItem(tree, &data);
        return data.iImage;
    }
    // The rows as "name(children...)", in order; with images, "name:image".
    std::string Rows(HTREEITEM parent = nullptr, bool images = false) const
    {
        std::string rows;
        HTREEITEM row = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
        for (; row; row = TreeView_GetNextSibling(tree, row)) {
            rows += (rows.empty() ? "" : " ") + Text(row);
            if (images)
                rows += ":" + std::to_string(Image(row));
            if (TreeView_GetChild(tree, row))
                rows += "(" + Rows(row, images) + ")";
        }
        return rows;
    }
    // Null when the object has no row, which the tests use to show that a row is gone.
    HTREEITEM Row(IUnknown* object) const { return control->RowOf(object); }
    HTREEITEM SelectedRow() const { return TreeView_GetSelection(tree); }
    // Screen point in a row: `offset` pixels below its top, or from its
    // bottom when negative.
    POINTL PointIn(HTREEITEM row, int offset) const
    {
        // FALSE asks for the rectangle of the whole line, not just its text. A tree view gives no
        // rectangle for a row inside a collapsed parent, so rows used here must have their parents
        // open. For a row from y 16 to 32, offset 8 gives 24 and offset -2 gives 30.
        RECT rect{};
        TreeView_GetItemRect(tree, row, &rect, FALSE);
        POINT at{rect.left + 40, offset >= 0 ? rect.top + offset : rect.bottom + offset};
        ClientToScreen(tree, &at);
        return POINTL{at.x, at.y};
    }

    ComPtr<CObjectTree> control;
    ComPtr<CTreeSink> sink;
    ComPtr<CClipboardLog> clipboard;
    // The control's own window, which receives the key messages the tests send; `tree` is the tree
    // view that holds the rows.
    HWND window = nullptr;
    HWND tree = nullptr;

private:
    // Members are destroyed in reverse order, so this parent goes first of them, after the
    // destructor body has already destroyed the child window.
    std::unique_ptr<CRecordingWindow> parent_;
};

// A plain tree of test classes: the tree's rows over a folder of the root.
class ObjectTreeControlTest : public EventTest {
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        thing_ = DefineClass(L"Thing");
        other_ = DefineClass(L"Other");
        AddProperty(thing_.Get(), L"name", L"Text");
        AddProperty(other_.Get(), L"name", L"Text");
        // The model reads folder(A(A1 A2(A21)) B). A2 is the only Other and its child A21 is a
        // Thing, so a filter on Other shows whether descendants of a different class vanish too.
        a_ = Create(folder_.Get(), L"A", thing_.Get());
        a1_ = Create(a_.Get(), L"A1", thing_.Get());
        a2_ = Create(a_.Get(), L"A2", other_.Get());
        a21_ = Create(a2_.Get(), L"A21", thing_.Get());
        b_ = Create(folder_.Get(), L"B", thing_.Get());
        // Shown open, so that every row has a place on the screen.
        for (IUserObject* open : {folder_.Get(), a_.Get(), a2_.Get()})
            EXPECT_EQ(open->SetFlags(kFlagExpanded, kFlagExpanded), S_OK);
        // Made after the objects, but it shows none of them until a test calls SetRoot.
        control_ = std::make_unique<TreeControl>();
    }
    void TearDown() override
    {
        // The control goes first, so that it lets go of the model while the base fixture still has
        // it.
        control_.reset();
        EventTest::TearDown();
    }
    TreeControl& Tree() { return *control_; }
    // SetFlags takes a mask and then the values, so passing the flag twice sets it and passing the
    // flag with 0 clears it.
    static void Hide(IUserObject* object) { ASSERT_EQ(object->SetFlags(kFlagHidden, kFlagHidden), S_OK); }

    ComPtr<IUserClass> thing_, other_;
    ComPtr<IUserObject> a_, a1_, a2_, a21_, b_;
    std::unique_ptr<TreeControl> control_;
};

} // namespace

TEST_F(ObjectTreeControlTest, RowsFollowTheModelOrderAndSortWhenAsked)
{
    // The last argument names the sibling to go before, so "0" comes ahead of A in the model's own
    // order.
    Create(folder_.Get(), L"0", thing_.Get(), a_.Get());
    Tree().SetRoot(folder_.Get());
    EXPECT_EQ(Tree().Rows(), "folder(0 A(A1 A2(A21)) B)");
    // The seven are folder, 0, A, A1, A2, A21 and B: the root counts as a row.
    EXPECT_EQ(Tree().control->RowCount(), 7u);
    EXPECT_EQ(Tree().control->put_Sort(VARIANT_TRUE), S_OK);
    // The model puts AA before A, yet its row comes after A, so the position can only come from
    // sorting by name.
    Create(folder_.Get(), L"AA", thing_.Get(), a_.Get());
    EXPECT_EQ(Tree().Rows(), "folder(0 A(A1 A2(A21)) AA B)");
    // The same root again changes nothing; none empties the tree.
    HTREEITEM row = Tree().Row(folder_.Get());
    Tree().SetRoot(folder_.Get());
    EXPECT_EQ(Tree().Row(folder_.Get()), row);
    Tree().SetRoot(nullptr);
    EXPECT_EQ(Tree().Rows(), "");
    EXPECT_EQ(Tree().control->RowCount(), 0u);
}

TEST_F(ObjectTreeControlTest, HiddenObjectsAndHideFiltersLeaveOutTheirDescendants)
{
    Hide(a2_.Get());
    Hide(folder_.Get());
    Tree().SetRoot(folder_.Get());
    // A hidden root shows; a hidden child is left out with its subtree.
    EXPECT_EQ(Tree().Rows(), "folder(A(A1) B)");

    ULONG flags = 0;
    // A mask of all ones asks for every bit. Clearing kFlagHidden two lines on brings A2 and A21
    // back, though A2 itself is still hidden in the model.
    EXPECT_EQ(Tree().control->GetHiddenFlags(DWORD(-1), &flags), S_OK);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(Tree().control->SetHiddenFlags(kFlagHidden, 0), S_OK);
    EXPECT_EQ(Tree().Rows(), "folder(A(A1 A2(A21)) B)");

    // A class filter hides every object of the class and everything below,
    // whatever the descendants' classes.
    BSTR other = SysAllocString(L"Other");
    EXPECT_EQ(Tree().control->AddHideFilter(other), S_OK);
    SysFreeString(other);
    EXPECT_EQ(Tree().Rows(), "folder(A(A1) B)");
}

TEST_F(ObjectTreeControlTest, HideFilterOperations)
{
    Tree().SetRoot(folder_.Get());
    IQdObjectTree* tree = Tree().control.Get();
    // Runs one operation and gives its result as text. A find also gives the index, which starts
    // at 99 so that a call that leaves it alone would show. An unknown operation name keeps
    // E_UNEXPECTED and fails the comparison.
    auto call = [&](const char* operation, const wchar_t* name) {
        BSTR text = name ? SysAllocString(name) : nullptr;
        LONG index = 99;
        HRESULT hr = E_UNEXPECTED;
        const std::string op = operation;
        if (op == "add")
            hr = tree->AddHideFilter(text);
        else if (op == "remove")
            hr = tree->RemoveHideFilter(text);
        else if (op == "removeAll")
            hr = tree->RemoveAllHideFilters(text);
        else if (op == "find")
            hr = tree->FindHideFilter(text, &index);
        SysFreeString(text);
        return op == "find" ? std::to_string(hr) + " " + std::to_string(index) : std::to_string(hr);
    };
    // Reads the filters as "count: names", as in "2: Other other". The enumerator hands out one
    // string at a time, and the caller has to free each with CoTaskMemFree.
    auto list = [&] {
        ComPtr<IEnumString> names;
        LONG count = -1;
        EXPECT_EQ(tree->GetHideFilters(names.put(), &count), S_OK);
        std::string joined = std::to_string(count) + ":";
        LPOLESTR name = nullptr;
        while (names && names->Next(1, &name, nullptr) == S_OK) {
            joined += " " + Narrowed(name);
            CoTaskMemFree(name);
        }
        return joined;
    };
    // The steps run in order and each starts from the filters the last one left, so moving or
    // removing a step changes the results expected after it. In a result, "0 2" is S_OK with index
    // 2, and "1 -1" is S_FALSE with nothing found.
    const struct {
        const char* operation;
        const wchar_t* name;
        std::string result;
        std::string filters;
        std::string rows;
    } steps[] = {
        {"find", L"Other", "1 -1", "0:", "folder(A(A1 A2(A21)) B)"},
        {"add", L"Other", "0", "1: Other", "folder(A(A1) B)"},
        {"add", L"other", "0", "2: Other other", "folder(A(A1) B)"},
        {"add", L"Thing", "0", "3: Other other Thing", "folder"},
        {"find", L"OTHER", "0 0", "3: Other other Thing", "folder"},
        {"find", L"thing", "0 2", "3: Other other Thing", "folder"},
        {"find", nullptr, std::to_string(E_INVALIDARG) + " -1", "3: Other other Thing", "folder"},
        // Every entry of the name goes, in any letter case.
        {"remove", L"OTHER", "0", "1: Thing", "folder"},
        {"remove", L"Absent", "0", "1: Thing", "folder"},
        {"removeAll", L"ignored", "0", "0:", "folder(A(A1 A2(A21)) B)"},
    };
    for (const auto& step : steps) {
        // Narrowed turns the null name of one step into an empty string; building a std::string
        // from a null pointer would not work.
        SCOPED_TRACE(std::string(step.operation) + " " + Narrowed(step.name));
        EXPECT_EQ(call(step.operation, step.name), step.result);
        EXPECT_EQ(list(), step.filters);
        EXPECT_EQ(Tree().Rows(), step.rows);
    }
    LONG count = 0;
    EXPECT_EQ(tree->GetHideFilters(nullptr, &count), E_FAIL);
}

TEST_F(ObjectTreeControlTest, ModelEventsKeepTheRowsInStep)
{
    Tree().SetRoot(folder_.Get());
    // Inserted before the next sibling, with its own children.
    ComPtr<IUserObject> made = Create(a_.Get(), L"New", thing_.Get(), a2_.Get());
    Create(made.Get(), L"Inner", thing_.Get());
    EXPECT_EQ(Tree().Rows(), "folder(A(A1 New(Inner) A2(A21)) B)");
    // A hidden insertion gets no row.
    ComPtr<IUserObject> hidden;
    // Ghost goes in before its flag is set, and setting the flag afterwards does not take the row
    // away, which is why it stays in the rows expected below.
    ASSERT_EQ(folder_->CreateChild(L"Ghost", thing_.Get(), nullptr, hidden.put()), S_OK);
    Hide(hidden.Get());
    // Renamed: the row takes the model's name.
    ASSERT_EQ(a1_->SetName(L"First"), S_OK);
    // Moved under another parent, before a sibling.
    ASSERT_EQ(folder_->MoveChild(a2_.Get(), a_.Get()), S_OK);
    EXPECT_EQ(Tree().Rows(), "folder(A2(A21) A(First New(Inner)) B Ghost)");
    // Removed with its subtree; the rows release their objects.
    const ULONG held = RefCount(a21_.Get());
    ASSERT_EQ(a2_->RemoveSelf(), S_OK);
    EXPECT_EQ(Tree().Rows(), "folder(A(First New(Inner)) B Ghost)");
    // A21 lives on through the fixture's own pointer, so its count can still be read. It drops by
    // exactly one, the reference its row held.
    EXPECT_EQ(RefCount(a21_.Get()), held - 1);
    EXPECT_EQ(Tree().Row(a21_.Get()), nullptr);
}

TEST_F(ObjectTreeControlTest, RefreshFlagsRebuildTheRowsTheyName)
{
    Tree().SetRoot(folder_.Get());
    Tree().Select(a1_.Get(), kTreeSelected);
    // Drops the entry for the selection just made, so that anything logged later comes from the
    // refreshes.
    Tree().sink->log.clear();
    // Hidden behind the tree's back, then refreshed: the row goes.
    ASSERT_EQ(a2_->SetFlags(kFlagHidden, kFlagHidden), S_OK);
    // Changing the flag alone does not touch the rows; they follow at the next refresh that
    // rebuilds them.
    EXPECT_EQ(Tree().Rows(), "folder(A(A1 A2(A21)) B)");
    ASSERT_EQ(folder_->Refresh(0), S_OK);
    EXPECT_EQ(Tree().Rows(), "folder(A(A1 A2(A21)) B)") << "the root without flag 2 changes nothing";
    ASSERT_EQ(folder_->Refresh(2), S_OK);
    EXPECT_EQ(Tree().Rows(), "folder(A(A1) B)");
    // A refreshed object below the root is made again in its place.
    ASSERT_EQ(a2_->SetFlags(kFlagHidden, 0), S_OK);
    // Below the root a refresh with 0 is enough, whereas the root itself needed flag 2 above.
    ASSERT_EQ(a_->Refresh(0), S_OK);
    EXPECT_EQ(Tree().Rows(), "folder(A(A1 A2(A21)) B)");
    // The selection came back each time, and nobody was told.
    EXPECT_EQ(Tree().control->Selected(), a1_.Get());
    EXPECT_EQ(Tree().SelectedRow(), Tree().Row(a1_.Get()));
    // The streamed text is evaluated only when the check fails, and then the log has a first entry
    // for front() to return.
    EXPECT_TRUE(Tree().sink->log.empty()) << Tree().sink->log.front();
}

TEST_F(ObjectTreeControlTest, ABurstOfRefreshIconsUpdatesOnceAfterTheLast)
{
    Tree().SetRoot(folder_.Get());
    for (int i = 0; i < 5; ++i) {
        // Each event leaves a refresh pending and does no work yet; the count is still 0 after the
        // fifth.
        ASSERT_EQ(a_->FireCustomEventByName(L"RefreshIcons", nullptr, 0), S_OK);
        EXPECT_TRUE(Tree().control->IconRefreshPending());
    }
    EXPECT_EQ(Tree().control->IconRefreshes(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return !Tree().control->IconRefreshPending(); }));
    // Gives a second refresh, if one were queued, the chance to run before the count is compared
    // with 1.
    PumpMessages();
    EXPECT_EQ(Tree().control->IconRefreshes(), 1u);
}

TEST_F(ObjectTreeControlTest, ANewObjectIsSelectedOnceItsCreationHasReturned)
{
    Tree().SetRoot(folder_.Get());
    SetForegroundWindow(GetParent(Tree().window));
    SetFocus(Tree().tree);
    // Stops the test if the desktop did not grant the focus, since what follows is meant to run
    // with the tree focused.
    ASSERT_EQ(GetFocus(), Tree().tree);
    ComPtr<IUserObject> made = Create(b_.Get(), L"Made", thing_.Get());
    // Still the old selection while the creating call runs.
    EXPECT_NE(Tree().control->Selected(), made.Get());
    // The selection is made while messages are pumped, not inside the creating call, so the checks
    // after this depend on it.
    PumpMessages();
    EXPECT_EQ(Tree().control->Selected(), made.Get());
    EXPECT_EQ(Tree().SelectedRow(), Tree().Row(made.Get()));
    EXPECT_EQ(Tree().sink->log.back(), "select Made 2");
}

TEST_F(ObjectTreeControlTest, SelectionsAreToldButNotDuringRebuilds)
{
    Tree().SetRoot(folder_.Get());
    // Selects in the window as a user would, while the next selection comes through the container.
    // Both are logged.
    TreeView_SelectItem(Tree().tree, Tree().Row(a2_.Get()));
    EXPECT_EQ(Tree().control->Selected(), a2_.Get());
    Tree().Select(b_.Get(), kTreeSelected);
    BSTR name = SysAllocString(L"Nothing");
    // No class is called Nothing, so the rows stay the same. The point is that adding a filter,
    // like turning on sorting below, keeps B selected and adds no entry to the log.
    Tree().control->AddHideFilter(name);
    SysFreeString(name);
    Tree().control->put_Sort(VARIANT_TRUE);
    EXPECT_EQ(Tree().control->Selected(), b_.Get());
    EXPECT_EQ(Tree().sink->log, (std::vector<std::string>{"select A2 2", "select B 2"}));

    // Blocked events: the model's changes and highlight calls are ignored.
    EXPECT_EQ(Tree().control->BlockEvents(1), S_OK);
    Create(b_.Get(), L"Unseen", thing_.Get());
    Tree().Select(a_.Get(), kTreeSelected);
    // Unseen really is in the model under B, but it gets no row because its insertion came while
    // events were blocked.
    EXPECT_EQ(Tree().Rows(), "folder(A(A1 A2(A21)) B)");
    EXPECT_EQ(Tree().control->Selected(), b_.Get());
    EXPECT_EQ(Tree().control->BlockEvents(0), S_OK);

    // The container answers each kind with its object.
    ComPtr<ISelectionContainer> container = Tree().Container();
    const struct {
        DWORD kind;
        IUserObject* held;
    } kinds[] = {{kTreeSelected, b_.Get()}, {kTreeRoot, folder_.Get()}, {kTreeHighlighted, nullptr}};
    for (const auto& kind : kinds) {
        // Starts at a value no valid answer gives, so an untouched count shows up as 7.
        ULONG count = 7;
        EXPECT_EQ(container->CountObjects(kind.kind, &count), S_OK);
        EXPECT_EQ(count, kind.held ? 1u : 0u) << kind.kind;
        IUnknown* objects[1] = {};
        EXPECT_EQ(container->GetObjects(kind.kind, 1, objects), S_OK);
        EXPECT_TRUE(kind.held ? SameComObject(objects[0], kind.held) : !objects[0]) << kind.kind;
        // GetObjects hands out a reference that the caller has to release.
        if (objects[0])
            objects[0]->Release();
        EXPECT_EQ(container->GetObjects(kind.kind, 0, objects), E_FAIL);
    }
    ULONG count = 7;
    // A kind the container does not know still succeeds but leaves the count as it was.
    EXPECT_EQ(container->CountObjects(4, &count), S_OK);
    EXPECT_EQ(count, 7u);
}

TEST_F(ObjectTreeControlTest, ALabelEditShowsTheNameTheModelGave)
{
    Tree().SetRoot(folder_.Get());
    // B's sibling is A: the model makes the name unique.
    Tree().Select(b_.Get(), kTreeSelected);
    SetFocus(Tree().tree);
    // Command 28 opens the label edit on the selected row, which is why the row is selected first.
    Tree().control->Exec(nullptr, 28, 0, nullptr, nullptr);
    HWND edit = TreeView_GetEditControl(Tree().tree);
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, L"A");
    // FALSE ends the edit by keeping the text; TRUE would cancel it.
    TreeView_EndEditLabelNow(Tree().tree, FALSE);
    const std::string given = NameText(b_.Get());
    EXPECT_NE(given, "A");
    EXPECT_EQ(Tree().Text(Tree().Row(b_.Get())), given);

    // A name outside the ANSI code page comes back as it was typed.
    Tree().control->Exec(nullptr, 28, 0, nullptr, nullptr);
    edit = TreeView_GetEditControl(Tree().tree);
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, L"\u0416\u4e2d");
    TreeView_EndEditLabelNow(Tree().tree, FALSE);
    // Compared as wide text, because Text would turn both characters into '?' and hide a wrong
    // name.
    EXPECT_EQ(Tree().WideText(Tree().Row(b_.Get())), L"\u0416\u4e2d");
    EXPECT_EQ(NameOf(b_.Get()), L"\u0416\u4e2d");

    // An object without the Rename flag is not edited.
    ASSERT_EQ(a_->SetFlags(kFlagRename, 0), S_OK);
    Tree().Select(a_.Get(), kTreeSelected);
    Tree().control->Exec(nullptr, 28, 0, nullptr, nullptr);
    EXPECT_EQ(TreeView_GetEditControl(Tree().tree), nullptr);
}

TEST_F(ObjectTreeControlTest, EditCommandsAndTheDeleteKeyGoToTheClipboard)
{
    Tree().SetRoot(folder_.Get());
    Tree().Select(a2_.Get(), kTreeSelected);
    for (DWORD command : {11u, 12u, 13u, 18u, 5u})
        EXPECT_EQ(Tree().control->Exec(nullptr, command, 0, nullptr, nullptr), S_FALSE) << command;
    SendMessageW(Tree().window, WM_KEYDOWN, VK_DELETE, 0);
    SendMessageW(Tree().window, WM_KEYDOWN, VK_INSERT, 0);
    // Seven inputs leave five entries: commands 11, 12, 13 and 18 give cut, copy, paste and
    // delete, and the Delete key gives the second delete. Command 5 and the Insert key add
    // nothing.
    EXPECT_EQ(Tree().clipboard->log,
              (std::vector<std::string>{"cut A2", "copy A2", "paste A2 none 0", "delete A2", "delete A2"}));

    // Without a handler nothing happens.
    EXPECT_EQ(Tree().control->putref_Clipboard(nullptr), S_OK);
    ComPtr<IUnknown> handler;
    EXPECT_EQ(Tree().control->get_Clipboard(handler.put()), S_OK);
    EXPECT_EQ(handler, nullptr);
    EXPECT_EQ(Tree().control->Exec(nullptr, 18, 0, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(Tree().clipboard->log.size(), 5u);
}

TEST_F(ObjectTreeControlTest, DropsBetweenRowsOntoRowsAndOntoThemselves)
{
    Tree().SetRoot(folder_.Get());
    IDropTarget* target = Tree().control.Get();
    ComPtr<IDataObject> data;
    ASSERT_EQ(CreateUserObjectDataObject(b_.Get(), data.put()), S_OK);
    const HTREEITEM a = Tree().Row(a_.Get());
    const HTREEITEM a1 = Tree().Row(a1_.Get());
    // B is dragged each time. Near the top of A it goes before A; near the bottom it goes before
    // A's next sibling, which is B itself; in the middle it goes into A. With Ctrl the control
    // reports a copy to the drag source, while the handler still gets the 2 it answered. An empty
    // drop text means the handler must not be called.
    const struct {
        const char* what;
        HTREEITEM row;
        int offset;
        DWORD keys;
        DWORD effect;
        std::string drop;
    } cases[] = {
        {"top of a sibling", a, 1, MK_LBUTTON, DROPEFFECT_MOVE, "drop folder B before A keys 1 effect 2"},
        {"bottom of a sibling", a, -2, MK_LBUTTON, DROPEFFECT_MOVE, "drop folder B before B keys 1 effect 2"},
        {"Ctrl copies", a, 2, MK_LBUTTON | MK_CONTROL, DROPEFFECT_COPY, "drop folder B before A keys 9 effect 2"},
        {"middle of a row", a, 8, MK_LBUTTON, DROPEFFECT_MOVE, "drop A B before none keys 1 effect 2"},
        // Not a sibling: the edges count as the row itself.
        {"edge of a row of another parent", a1, 1, MK_LBUTTON, DROPEFFECT_MOVE,
         "drop A1 B before none keys 1 effect 2"},
        {"onto itself", Tree().Row(b_.Get()), 8, MK_LBUTTON, DROPEFFECT_NONE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree().clipboard->log.clear();
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(target->DragEnter(data.Get(), c.keys, Tree().PointIn(c.row, c.offset), &effect), S_OK);
        EXPECT_EQ(effect, c.effect);
        // The first call wrote its answer into the variable, so the full set of effects is offered
        // again for the drop.
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(target->Drop(data.Get(), c.keys, Tree().PointIn(c.row, c.offset), &effect), S_OK);
        EXPECT_EQ(effect, c.effect);
        EXPECT_EQ(Tree().clipboard->log,
                  c.drop.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.drop});
        EXPECT_EQ(Tree().control->Highlighted(), nullptr);
    }

    // Over a row the handler refuses: no effect, no highlight.
    Tree().clipboard->dropEffect = 0;
    DWORD effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, Tree().PointIn(a, 8), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(Tree().control->Highlighted(), nullptr);
    // The handler allows a link: the row carries the drop highlight.
    Tree().clipboard->dropEffect = DROPEFFECT_LINK;
    // The effect comes in as none from the call before and goes out as link, so here the handler's
    // answer decides. DragOver is given no data object, so the control works with the one from
    // DragEnter.
    EXPECT_EQ(target->DragOver(MK_LBUTTON, Tree().PointIn(a, 8), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_LINK));
    EXPECT_EQ(Tree().control->Highlighted(), a_.Get());
    EXPECT_TRUE(TreeView_GetItemState(Tree().tree, a, TVIS_DROPHILITED) & TVIS_DROPHILITED);
    EXPECT_EQ(target->DragLeave(), S_OK);
    EXPECT_EQ(Tree().control->Highlighted(), nullptr);
    EXPECT_FALSE(TreeView_GetItemState(Tree().tree, a, TVIS_DROPHILITED) & TVIS_DROPHILITED);

    // Data without an object is never accepted.
    ComPtr<IDataObject> foreign;
    ASSERT_EQ(OleGetClipboard(foreign.put()), S_OK);
    // The handler would still allow a link here, so the refusal comes from the control.
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(foreign.Get(), MK_LBUTTON, Tree().PointIn(a, 8), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
}

TEST_F(ObjectTreeControlTest, ObjectsWithoutTreeItemsShowNoNameAndTheDefaultIcon)
{
    // No name, the default image, no rename.
    CBareObject bare;
    Tree().SetRoot(bare.Get());
    // The text before the colon is the empty name, and 0 is the image.
    EXPECT_EQ(Tree().Rows(nullptr, true), ":0");
    Tree().Select(bare.Get(), kTreeSelected);
    Tree().control->Exec(nullptr, 28, 0, nullptr, nullptr);
    EXPECT_EQ(TreeView_GetEditControl(Tree().tree), nullptr);
    // The object is on this test's stack and is gone before TearDown destroys the control, so the
    // root has to be cleared here.
    Tree().SetRoot(nullptr);
    EXPECT_EQ(bare.references, 1);
}

TEST_F(ObjectTreeControlTest, AChainAHundredThousandLevelsDeepFillsAndEmpties)
{
    // A chain a hundred thousand levels deep fills without recursion.
    constexpr int kDepth = 100000;
    // The whole chain is built under B before it becomes the root, so the control has to fill all
    // the levels in one go.
    ComPtr<IUserObject> at = b_;
    for (int level = 0; level < kDepth; ++level) {
        ComPtr<IUserObject> below;
        ASSERT_EQ(at->CreateChild(L"n", thing_.Get(), nullptr, below.put()), S_OK);
        at = below;
    }
    Tree().SetRoot(b_.Get());
    // One row for each level and one for B itself, 100001 in all.
    EXPECT_EQ(Tree().control->RowCount(), size_t(kDepth) + 1);
    EXPECT_NE(Tree().Row(at.Get()), nullptr);
    // Renaming the last object shows that its row can be found and still follows the model at that
    // depth.
    ASSERT_EQ(at->SetName(L"deepest"), S_OK);
    EXPECT_EQ(Tree().Text(Tree().Row(at.Get())), "deepest");
    Tree().SetRoot(nullptr);
    EXPECT_EQ(Tree().control->RowCount(), 0u);
}

TEST(ObjectTreeCharacterTest, TheThreeFoldersOfACharacterAsRows)
{
    // Every icon of the table its own colour, so that rows show their class.
    std::vector<HICON> icons;
    // The index goes straight into the blue part, so colours differ between entries: entry 3 is
    // RGB(6, 249, 3).
    for (int i = 0; i < kIconTableSize; ++i)
        icons.push_back(MakeIcon(RGB(i * 2, 255 - i * 2, i)));
    SetIconTable(icons.data(), kIconTableSize);
    {
        // The inner block makes the trees and the character go before the icon table is cleared
        // and the icons are destroyed.
        OwnedCharacter character;
        FilledCharacter filled = Fill(character.Get());
        ComPtr<IUserObject> animations, skeleton, model;
        ASSERT_EQ(character.Get()->GetAnimations(animations.put()), S_OK);
        ComPtr<ISkeleton> skeletonObject;
        ASSERT_EQ(character.Get()->GetSkeleton(skeletonObject.put()), S_OK);
        ASSERT_EQ(skeletonObject.As(&skeleton), S_OK);
        ComPtr<IModel> modelObject;
        ASSERT_EQ(character.Get()->GetModel(modelObject.put()), S_OK);
        ASSERT_EQ(modelObject.As(&model), S_OK);

        // Declared after the character, so they are destroyed first and clear their roots while it
        // still exists.
        TreeControl animationTree, skeletonTree, modelTree;
        animationTree.SetRoot(animations.Get());
        skeletonTree.SetRoot(skeleton.Get());
        modelTree.SetRoot(model.Get());
        EXPECT_TRUE(animationTree.control->IsAnimationsTree());
        EXPECT_FALSE(skeletonTree.control->IsAnimationsTree());
        // The hidden pose every animation starts from leads the animations.
        // Rows as "name:image": objects of one class share an image.
        EXPECT_EQ(animationTree.Rows(nullptr, true), "Animations:1(Default Pose:2 Walk:3 Wave:3)");
        // In each tree the numbers start at 1 and rise as new kinds of row are met going down.
        // Here the root takes 1, Hips 2 and its Joint 3, and the later rows reuse 2 and 3.
        EXPECT_EQ(skeletonTree.Rows(nullptr, true), "Skeleton:1(Hips:2(Joint:3 Spine:2(Joint:3 Head:2(Joint:3))))");
        // SkinMap has image 7 under Textures but 10 under Skin, so one name can stand for two
        // kinds of row, while Skin and Cloth share 9.
        EXPECT_EQ(modelTree.Rows(nullptr, true), "Model:1(Meshes:2(Mesh:3) SmoothingGroups:4 Groups:5 "
                                                 "Textures:6(SkinMap:7) Materials:8(Skin:9(SkinMap:10) Cloth:9))");
        // The Skeleton pane's "Show Joints" off.
        BSTR joint = SysAllocString(L"Joint");
        EXPECT_EQ(skeletonTree.control->AddHideFilter(joint), S_OK);
        SysFreeString(joint);
        EXPECT_EQ(skeletonTree.Rows(), "Skeleton(Hips(Spine(Head)))");

        // The pose is no drop target, though the clipboard would take it.
        ComPtr<IUserObject> walk, pose;
        ASSERT_EQ(filled.walk.As(&walk), S_OK);
        ASSERT_EQ(animations->GetObjectByPath(L"./Schema/Default Pose", pose.put()), S_OK);
        ComPtr<IDataObject> data;
        ASSERT_EQ(CreateUserObjectDataObject(walk.Get(), data.put()), S_OK);
        IDropTarget* target = animationTree.control.Get();
        // The second row is Walk, the object being dragged, which is refused as a drop onto
        // itself.
        for (HTREEITEM row : {animationTree.Row(pose.Get()), animationTree.Row(walk.Get())}) {
            DWORD effect = DROPEFFECT_MOVE;
            EXPECT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, animationTree.PointIn(row, 8), &effect), S_OK);
            EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
            target->DragLeave();
        }
        DWORD effect = DROPEFFECT_MOVE;
        // The same data over Wave is accepted with the handler's usual move, so the two refusals
        // above are the control's own.
        EXPECT_EQ(target->DragEnter(data.Get(), MK_LBUTTON,
                                    animationTree.PointIn(animationTree.Row(filled.wave.Get()), 8), &effect),
                  S_OK);
        EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
        target->DragLeave();
    }
    SetIconTable(nullptr, 0);
    for (HICON icon : icons)
        DestroyIcon(icon);
}

TEST_F(ObjectTreeControlTest, AutomationReachesTheMembersByName)
{
    Tree().SetRoot(folder_.Get());
    ComPtr<IDispatch> automation;
    ASSERT_EQ(Tree().Unknown()->QueryInterface(IID_PPV_ARGS(automation.put())), S_OK);
    // Gives DISPID_UNKNOWN for any failure, so an unknown name can be compared like a number.
    auto idOf = [&](const wchar_t* name) {
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        return automation->GetIDsOfNames(IID_NULL, names, 1, 0, &id) == S_OK ? id : DISPID_UNKNOWN;
    };
    // Written in lower case to show that the lookup ignores case.
    EXPECT_EQ(idOf(L"sort"), 3);
    EXPECT_EQ(idOf(L"AddHideFilter"), 2000);
    EXPECT_EQ(idOf(L"Nothing"), DISPID_UNKNOWN);

    // Sort = True, then read back.
    VARIANT on;
    V_VT(&on) = VT_BOOL;
    V_BOOL(&on) = VARIANT_TRUE;
    // Automation expects the new value of a property put to be a named argument with this id, so
    // it is counted both as an argument and as a named one.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&on, &named, 1, 1};
    EXPECT_EQ(automation->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    VARIANT_BOOL sorted = VARIANT_FALSE;
    EXPECT_EQ(Tree().control->get_Sort(&sorted), S_OK);
    EXPECT_EQ(sorted, VARIANT_TRUE);
    // AddHideFilter("Other"), then FindHideFilter answers its index.
    Var other(L"Other");
    DISPPARAMS call{&other.v, nullptr, 1, 0};
    EXPECT_EQ(automation->Invoke(2000, IID_NULL, 0, DISPATCH_METHOD, &call, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Tree().Rows(), "folder(A(A1) B)");
    Var index;
    // The same arguments serve again, since both methods take just the class name. Other is the
    // only filter, so its index is 0.
    EXPECT_EQ(automation->Invoke(2004, IID_NULL, 0, DISPATCH_METHOD, &call, &index.v, nullptr, nullptr), S_OK);
    EXPECT_EQ(V_VT(&index.v), VT_I4);
    EXPECT_EQ(V_I4(&index.v), 0);
    EXPECT_EQ(automation->Invoke(77, IID_NULL, 0, DISPATCH_METHOD, &call, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}
