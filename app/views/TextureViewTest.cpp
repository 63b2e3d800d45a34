#include "TextureView.h"

#include "CharacterFixture.h"
#include "LustranoUI_h.h"
#include "ObjectClipboardInterface.h"
#include "TestBstr.h"
#include "TextureBlitter.h"
#include "ViewTestHost.h"
#include "WindowCapture.h"
#include "com/ComIdentity.h"
#include "com/TypeInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane::views {
namespace {

using testing::Bstr;
using testing::CMemoryBitmap;
using testing::CRecordingWindow;
using testing::OwnedCharacter;
using testing::PumpUntil;

// The view's host with the character's texture events: a listener on the
// character's Texture class, which hears one refresh of the root at once.
class CTextureHost final : public testing::CViewTestHost {
public:
    STDMETHODIMP Listen(eEventSourceType source, IKinovaneEvents* listener, ULONG events, ULONG filter,
                        eListenerType type, LPCWSTR sourcePath, LPCWSTR filterPath, ULONG* cookie) noexcept override
    {
        // Only the active character's source is served here. Other sources, and a host with no
        // character yet, fall through to the base host.
        if (source != esActiveChar || !character)
            return CViewTestHost::Listen(source, listener, events, filter, type, sourcePath, filterPath, cookie);
        ComPtr<IUserObject> top;
        ComPtr<IUserClass> cls;
        ComPtr<IUserObject> classObject;
        if (FAILED(character->QueryInterface(IID_PPV_ARGS(top.put()))) || FAILED(top->GetClassByID(48, cls.put())) ||
            FAILED(cls.As(&classObject)))
            return E_FAIL;
        // As the frame does: the listener sits on the class object itself.
        DWORD objectCookie = 0;
        if (FAILED(classObject->Listen(listener, events, filter, type, nullptr, &objectCookie)))
            return E_FAIL;
        *cookie = 1000 + ULONG(registrations.size());
        // The view's cookie is 1000 plus the index this entry is about to take, so the first is
        // 1000 and the second 1001. StopListening reads the index back from it, and hands numbers
        // below 1000 to the base host.
        registrations.push_back({classObject, objectCookie});
        // The refresh goes out before Listen returns, so the caller must be ready for events while
        // still inside its own call. The event only borrows the object pointer; the local ComPtr
        // holds the object until onEvent is done.
        tagVornEvent event{};
        event.size = sizeof event;
        event.type = eventRefresh;
        event.obj = top.Get();
        listener->onEvent(&event);
        return S_OK;
    }
    STDMETHODIMP StopListening(ULONG cookie) noexcept override
    {
        if (cookie < 1000)
            return CViewTestHost::StopListening(cookie);
        const std::size_t i = cookie - 1000;
        // Rejects an index that was never handed out as well as a second stop with the same
        // cookie, whose entry is already null.
        if (i >= registrations.size() || !registrations[i].first)
            return E_INVALIDARG;
        registrations[i].first->StopListening(registrations[i].second);
        // The entry is emptied, not erased: erasing would shift the later ones and make their
        // cookies point at the wrong registration.
        registrations[i].first = nullptr;
        return S_OK;
    }
    // Class object and the cookie it gave out, in order of registration. The reference keeps the
    // class object alive until the listener is taken off.
    std::vector<std::pair<ComPtr<IUserObject>, DWORD>> registrations;
};

// The object clipboard as the frame's: Delete removes the object; the other
// commands are recorded.
class CClipboardStandIn final : public CComObject<IObjectClipboard> {
public:
    // Command names in the order they arrived; tests clear the list before the step they want to
    // look at.
    std::vector<std::string> calls;
    STDMETHODIMP Cut(IUnknown*) noexcept override { return Record("Cut"); }
    STDMETHODIMP Copy(IUnknown*) noexcept override { return Record("Copy"); }
    STDMETHODIMP Paste(IUnknown*, IUnknown*, UINT) noexcept override { return Record("Paste"); }
    // The call is recorded before the object is checked, so a failing delete still shows up in the
    // list. Removing the object makes the model raise its events within this call, which is how
    // the view's grid shrinks before the key message returns.
    STDMETHODIMP Delete(IUnknown* object) noexcept override
    {
        calls.push_back("Delete");
        ComPtr<IUserObject> user;
        if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
            return E_FAIL;
        return user->RemoveSelf();
    }
    STDMETHODIMP GetDropEffect(IUnknown*, IUnknown*, DWORD, DWORD, DWORD*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Drop(IUnknown*, IUnknown*, IUserObject*, DWORD, DWORD, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Move(IUserObject*, IUserObject*, IUserObject*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DropTexture(IUnknown*, IUnknown*) noexcept override { return E_NOTIMPL; }

private:
    // Success is what the view's Exec is expected to hand back for Cut, Copy and Paste.
    HRESULT Record(const char* name)
    {
        calls.push_back(name);
        return S_OK;
    }
};

// The frame's sinks: selections, context menus and double clicks.
class CFrameSinks final : public CComObject<IQdCollectionEvents, ITextureViewEventSink> {
public:
    // These lists hold references, so an object reported earlier can still be compared after the
    // model has dropped it.
    std::vector<ComPtr<IUnknown>> selected;
    std::vector<POINT> menus;
    std::vector<ComPtr<IUnknown>> activated;
    // Every selection report must carry the value 2. EXPECT is used because this runs inside the
    // view's call: it marks the test as failed and still returns normally to the view.
    STDMETHODIMP ItemSelected(IUnknown*, IDispatch* item, long value) noexcept override
    {
        EXPECT_EQ(value, 2);
        selected.push_back(ComPtr<IUnknown>(item));
        return S_OK;
    }
    // The remaining collection events are accepted and ignored, because the sink has to implement
    // the whole interface to be connected.
    STDMETHODIMP ItemChanged(IDispatch*, DISPID, LPCWSTR, VARIANT*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemAdded(IDispatch*, IDispatch*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemRemoved(IDispatch*, IDispatch*) noexcept override { return S_OK; }
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, long, long, long) noexcept override { return S_OK; }
    STDMETHODIMP Batch(long, QdCollectionChange*) noexcept override { return S_OK; }
    STDMETHODIMP Reserved1() noexcept override { return S_OK; }
    STDMETHODIMP Reserved2() noexcept override { return S_OK; }
    STDMETHODIMP OnContextMenu(LONG x, LONG y, IUnknown*) noexcept override
    {
        menus.push_back(POINT{x, y});
        return S_OK;
    }
    STDMETHODIMP OnActivateObject(IUnknown* object) noexcept override
    {
        activated.push_back(ComPtr<IUnknown>(object));
        return S_OK;
    }
};

// Solid pixels of one BGRA colour.
std::vector<BYTE> Solid(int width, int height, DWORD bgra)
{
    // The sides are widened before multiplying, so the byte count is worked out in size_t and not
    // in int.
    std::vector<BYTE> pixels(std::size_t(width) * std::size_t(height) * 4);
    // Copying the DWORD relies on little-endian order: 0xFF2040C0 lands in memory as C0 40 20 FF,
    // which is blue, green, red, alpha.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::memcpy(&pixels[i], &bgra, 4);
    return pixels;
}

// Adds a texture to the character's model and fills it with one colour. The checks are EXPECT
// because ASSERT returns without a value and cannot be used in a function that returns one. Rows
// are packed, so the pitch is width * 4. The model may alter the name to keep it unique.
ComPtr<ITexture> AddTexture(ICharacter* character, const wchar_t* name, int width, int height, DWORD bgra)
{
    ComPtr<IModel> model;
    EXPECT_EQ(character->GetModel(model.put()), S_OK);
    ComPtr<ITexture> texture;
    Bstr n(name), p(L"");
    EXPECT_EQ(model->CreateTexture(n, p, 0, texture.put()), S_OK);
    std::vector<BYTE> pixels = Solid(width, height, bgra);
    EXPECT_EQ(texture->Create(width, height, BGRA_8888, width * 4, pixels.data(), nullptr, 0), S_OK);
    return texture;
}

// The window's client area is 300 x 400: two columns of 134 x 155 cells.
class TexturesPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fill supplies the skin map, which becomes thumbnail 0. Stone and Grass follow as 1 and
        // 2, and the tests rely on that order.
        made_ = testing::Fill(owned_.Get());
        std::vector<BYTE> skin = Solid(64, 32, 0xFF2040C0);
        ASSERT_EQ(made_.skinMap->Create(64, 32, BGRA_8888, 64 * 4, skin.data(), nullptr, 0), S_OK);
        stone_ = AddTexture(owned_.Get(), L"Stone", 32, 64, 0xFF808080);
        grass_ = AddTexture(owned_.Get(), L"Grass", 16, 16, 0xFF20A020);
        host_.Attach(new CTextureHost());
        host_->character = ComPtr<ICharacter>(owned_.Get());
        ASSERT_EQ(CTextureView::Create(view_.put()), S_OK);
        RECT client{0, 0, 300, 400};
        ASSERT_TRUE(view_->CreateViewWindow(parent_.Handle(), client));
        sinks_.Attach(new CFrameSinks());
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(view_->QueryInterface(IID_PPV_ARGS(container.put())), S_OK);
        // One sink object serves both connection points. It has two COM bases, so the cast names
        // one of them to give Advise a single, unambiguous IUnknown.
        for (const IID& iid : {__uuidof(IQdCollectionEvents), __uuidof(ITextureViewEventSink)}) {
            ComPtr<IConnectionPoint> point;
            ASSERT_EQ(container->FindConnectionPoint(iid, point.put()), S_OK);
            DWORD cookie = 0;
            ASSERT_EQ(point->Advise(static_cast<IQdCollectionEvents*>(sinks_.Get()), &cookie), S_OK);
        }
        // Must stay after the textures, the window and the sinks: the host sends its refresh
        // during this call, and the view builds its three thumbnails from what the model holds
        // then.
        ASSERT_EQ(view_->SetEditCharacter(static_cast<IEditCharacter*>(host_.Get())), S_OK);
    }
    void TearDown() override
    {
        // The view lets go of the character while the host is still there to take its
        // StopListening calls, and only then is the view released.
        view_->SetEditCharacter(nullptr);
        view_ = nullptr;
    }
    RECT Client() const
    {
        RECT client{};
        GetClientRect(view_->Handle(), &client);
        return client;
    }
    // Compares COM identity, since pointers to different interfaces of one object may differ in
    // value.
    bool SameObject(IUnknown* a, IUnknown* b) const { return SameComObject(a, b); }
    // The model's texture folder, which the view reports as the selection when no thumbnail is
    // selected.
    ComPtr<IUserObject> Folder()
    {
        ComPtr<IModel> model;
        owned_.Get()->GetModel(model.put());
        ComPtr<IUserObject> folder;
        model->GetTextures(folder.put());
        return folder;
    }

    // Members are destroyed in reverse order, so the parent window and the character outlast the
    // host, the view and the sinks.
    CRecordingWindow parent_{500, 500};
    OwnedCharacter owned_;
    testing::FilledCharacter made_;
    ComPtr<ITexture> stone_, grass_;
    ComPtr<CTextureHost> host_;
    ComPtr<CTextureView> view_;
    ComPtr<CFrameSinks> sinks_;
};

// A cell is 6 pixels wider than its 128 pixel thumbnail, and 300 / 134 gives two columns. Three
// thumbnails need two rows, 310 pixels, which is less than the client height of 400, so no scroll
// bar narrows the area.
TEST_F(TexturesPane, TheGridHoldsAThumbnailPerTextureInCellsOfTheClientWidth)
{
    ASSERT_EQ(view_->ThumbnailCount(), 3);
    ASSERT_EQ(Client().right, 300) << "two columns of 134 pixels fit, no scroll bar";
    EXPECT_EQ(view_->Columns(), 2);
    const std::string captions[] = {"SkinMap", "Stone", "Grass"};
    const RECT cells[] = {{0, 0, 134, 155}, {134, 0, 268, 155}, {0, 155, 134, 310}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view_->Thumbnail(i).Caption(), captions[i]);
        const RECT cell = view_->CellRect(i);
        EXPECT_TRUE(EqualRect(&cell, &cells[i])) << i << ": " << cell.left << "," << cell.top;
    }
    struct Click {
        int x, y;
        int index;
    };
    // The two coordinates have to be checked apart from the index. At x = 270 the column works out
    // as 270 / 134 = 2, which in row 0 would give index 2 and wrongly hit Grass. The point (144,
    // 165) gives column 1, row 1 and index 3, one past the last.
    const Click clicks[] = {
        {10, 10, 0},   {144, 10, 1}, {10, 165, 2}, {144, 165, -1}, // a cell past the last thumbnail
        {10, 320, -1},                                             // below the last row
        {270, 10, -1},                                             // right of the last column
    };
    for (const Click& c : clicks)
        EXPECT_EQ(view_->HitTest(c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST_F(TexturesPane, ClicksSelectAndReportTheTextureOrTheFolder)
{
    // SendMessage returns after the window procedure has run, so the sinks can be read straight
    // away without pumping messages.
    SendMessageW(view_->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(view_->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(view_->Selected(), 0);
    ASSERT_FALSE(sinks_->selected.empty());
    EXPECT_TRUE(SameObject(sinks_->selected.back().Get(), made_.skinMap.Get()));
    sinks_->selected.clear();
    SendMessageW(view_->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 390));
    SendMessageW(view_->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 390));
    EXPECT_EQ(view_->Selected(), -1) << "below the last thumbnail";
    // Exactly one report is wanted here: clicking empty space must not announce the folder twice.
    ASSERT_EQ(sinks_->selected.size(), 1u);
    EXPECT_TRUE(SameObject(sinks_->selected[0].Get(), Folder().Get())) << "the folder is the selection";
    ULONG count = 0;
    // The folder counts as one selected object, so the count is 1 although Selected() is -1.
    ASSERT_EQ(view_->CountObjects(2, &count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(view_->CountObjects(1, &count), E_FAIL);

    // The right button selects too, and its release asks for the menu at the screen point.
    SendMessageW(view_->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    SendMessageW(view_->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    // Mouse messages carry client coordinates while the sink gets screen coordinates, so the
    // expected point is converted.
    POINT screen{10, 10};
    ClientToScreen(view_->Handle(), &screen);
    ASSERT_EQ(sinks_->menus.size(), 1u);
    EXPECT_EQ(sinks_->menus[0].x, screen.x);
    EXPECT_EQ(sinks_->menus[0].y, screen.y);
    SendMessageW(view_->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    ASSERT_EQ(sinks_->activated.size(), 1u);
    EXPECT_TRUE(SameObject(sinks_->activated[0].Get(), made_.skinMap.Get()));
}

// Traced on the grid: left from 0 stays, right goes to 1, down from 1 would be 3 and stays, left
// returns to 0, down adds the two columns and gives 2, right from 2 would be 3 and stays, up gives
// 0. A move that finds no thumbnail leaves the selection alone.
TEST_F(TexturesPane, ArrowsMoveTheSelectionWithinTheGrid)
{
    view_->Select(0, true, false);
    struct Step {
        WPARAM key;
        int expected;
    };
    // Two columns: 0 1 / 2.
    const Step steps[] = {{VK_LEFT, 0}, {VK_RIGHT, 1}, {VK_DOWN, 1}, {VK_LEFT, 0},
                          {VK_DOWN, 2}, {VK_RIGHT, 2}, {VK_UP, 0}};
    for (const Step& s : steps) {
        SendMessageW(view_->Handle(), WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(view_->Selected(), s.expected) << s.key;
    }
}

TEST_F(TexturesPane, DeleteSelectsTheTextureThatTakesTheIndex)
{
    // Without a clipboard the command is declined with S_FALSE, which is not a failure code, so
    // callers testing with FAILED will not notice it.
    EXPECT_EQ(view_->Exec(nullptr, OLECMDID_DELETE, 0, nullptr, nullptr), S_FALSE) << "no clipboard yet";
    ComPtr<CClipboardStandIn> clipboard;
    clipboard.Attach(new CClipboardStandIn());
    ASSERT_EQ(view_->SetClipboard(static_cast<IObjectClipboard*>(clipboard.Get())), S_OK);
    view_->Select(1, true, false);
    sinks_->selected.clear();
    // The whole chain runs inside this call: the key reaches the clipboard's Delete, the texture
    // removes itself, and its event takes out thumbnail 1. Grass moves from index 2 to 1 and is
    // selected there.
    SendMessageW(view_->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    ASSERT_EQ(view_->ThumbnailCount(), 2) << "the destructor event took the thumbnail out";
    EXPECT_EQ(view_->Selected(), 1);
    EXPECT_EQ(view_->Thumbnail(1).Caption(), "Grass");
    // The list was cleared after Select, so its last entry comes from the delete.
    ASSERT_FALSE(sinks_->selected.empty());
    EXPECT_TRUE(SameObject(sinks_->selected.back().Get(), grass_.Get()));
    for (const auto& [command, name] :
         {std::pair{OLECMDID_CUT, "Cut"}, std::pair{OLECMDID_COPY, "Copy"}, std::pair{OLECMDID_PASTE, "Paste"}}) {
        // Cleared on each pass, so the comparison proves that the command made exactly one
        // clipboard call and that it was the right one.
        clipboard->calls.clear();
        EXPECT_EQ(view_->Exec(nullptr, command, 0, nullptr, nullptr), S_OK);
        EXPECT_EQ(clipboard->calls, std::vector<std::string>{name});
    }
    // Deleting the last one leaves nothing selected.
    view_->Select(1, true, false);
    // Index 1 is now the last thumbnail, and nothing moves up to take its place. The selection is
    // dropped and does not fall back to index 0.
    SendMessageW(view_->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(view_->ThumbnailCount(), 1);
    EXPECT_EQ(view_->Selected(), -1);
}

TEST_F(TexturesPane, ARenameChangesTheCaptionAndANewTextureJoinsTheEnd)
{
    // The address is kept to show that a rename updates the thumbnail in place; a rebuilt grid
    // could give the right caption from a new object.
    const CTextureThumbnail* before = &view_->Thumbnail(1);
    ComPtr<IUserObject> stone = testing::UserObjectOf(stone_.Get());
    Bstr name(L"Marble");
    ASSERT_EQ(stone_->put_Name(name), S_OK);
    EXPECT_EQ(view_->Thumbnail(1).Caption(), "Marble");
    EXPECT_EQ(&view_->Thumbnail(1), before) << "the same thumbnail, not a rebuild";

    SetFocus(view_->Handle());
    view_->Select(0, true, false);
    ComPtr<ITexture> sand = AddTexture(owned_.Get(), L"Sand", 8, 8, 0xFF40C0E0);
    ASSERT_EQ(view_->ThumbnailCount(), 4);
    EXPECT_EQ(view_->Thumbnail(3).Caption(), "Sand");
    // Windows may refuse the focus, for instance when the test runs without an active desktop, so
    // the selection is checked only if the pane really has it.
    if (GetFocus() == view_->Handle()) {
        EXPECT_EQ(view_->Selected(), 3) << "a new texture becomes the selection while the pane has the focus";
    }
}

TEST_F(TexturesPane, RefreshBurstsRenderOnceWhenTheTimerRuns)
{
    // Hands the view a custom event directly, as if the texture had announced new pixel data.
    auto custom = [&](ITexture* texture) {
        tagVornEvent event{};
        event.size = sizeof event;
        event.type = eventCustom;
        event.obj = testing::UserObjectOf(texture).Get();
        event.custom.Name = L"refreshtexturedata";
        view_->onEvent(&event);
    };
    std::vector<BYTE> red = Solid(16, 16, 0xFFFF0000);
    ASSERT_EQ(grass_->Create(16, 16, BGRA_8888, 64, red.data(), nullptr, 0), S_OK);
    // The 16 x 16 texture is centred in 128 x 128 and covers 56 to 72 each way, so (64, 64) is
    // inside it. The sample is taken after Create, so it is the picture the queued refresh has to
    // replace.
    const DWORD before = view_->Thumbnail(2).PixelAt(64, 64);
    for (int i = 0; i < 5; ++i)
        custom(grass_.Get());
    custom(stone_.Get());
    // Six events for two textures leave two entries: repeats for a texture already waiting are
    // merged.
    EXPECT_EQ(view_->QueuedRefreshes(), 2u) << "each texture once";
    EXPECT_EQ(view_->Thumbnail(2).PixelAt(64, 64), before) << "nothing rendered before the timer";
    // The timer needs a running message loop, so the test pumps messages until the queue is empty
    // or the wait gives up.
    ASSERT_TRUE(PumpUntil([&] { return view_->QueuedRefreshes() == 0; }));
    EXPECT_EQ(view_->Thumbnail(2).PixelAt(64, 64) & 0xFFFFFF, 0xFF0000u) << "rendered anew";
}

TEST_F(TexturesPane, PreviewSizesTakeEffectWhenTheGridIsRebuilt)
{
    ASSERT_EQ(view_->put_PreviewWidth(64), S_OK);
    EXPECT_EQ(view_->Thumbnail(0).Width(), 128) << "existing thumbnails keep their size";
    // The cell is the new width plus the same 6 pixels: 64 + 6 = 70. Until the next rebuild the
    // cells and the thumbnails therefore differ in size.
    EXPECT_EQ(view_->CellRect(1).left, 70) << "the grid uses the new width at once";
    tagVornEvent refresh{};
    refresh.size = sizeof refresh;
    refresh.type = eventRefresh;
    refresh.obj = owned_.Top();
    view_->onEvent(&refresh);
    EXPECT_EQ(view_->Thumbnail(0).Width(), 64) << "a root refresh rebuilds them";
}

// Scripts reach the pane through the type library: the members by name, and
// each member at the vtable slot the library gives it, so that a caller
// built from the library and the object agree.
TEST_F(TexturesPane, AutomationReachesThePreviewSizeThroughTheTypeLibrary)
{
    ComPtr<IDispatch> automation;
    ASSERT_EQ(view_->QueryInterface(IID_PPV_ARGS(automation.put())), S_OK);
    EXPECT_TRUE(SameObject(automation.Get(), static_cast<ITextureView*>(view_.Get())));
    VARIANT width;
    V_VT(&width) = VT_I4;
    V_I4(&width) = 96;
    // The name is given in lower case on purpose: lookup by name ignores case.
    ASSERT_EQ(PutPropertyByDispatch(automation.Get(), L"previewwidth", width), S_OK);
    LONG stored = 0;
    view_->get_PreviewWidth(&stored);
    EXPECT_EQ(stored, 96);
    VARIANT height;
    // The result VARIANT must be initialised before it is passed for output. The VT_I4 values used
    // here own no memory, so none needs clearing.
    VariantInit(&height);
    ASSERT_EQ(GetPropertyByDispatch(automation.Get(), L"PreviewHeight", &height), S_OK);
    ASSERT_EQ(V_VT(&height), VT_I4);
    EXPECT_EQ(V_I4(&height), 128);
    VARIANT nothing;
    VariantInit(&nothing);
    EXPECT_EQ(GetPropertyByDispatch(automation.Get(), L"Thumbnails", &nothing), DISP_E_UNKNOWNNAME);

    ComPtr<ITypeInfo> info;
    ASSERT_EQ(automation->GetTypeInfo(0, 0, info.put()), S_OK);
    struct Slot {
        const wchar_t* name;
        INVOKEKIND kind;
        int slot;
    };
    // Slots start at 7 because IUnknown takes 0 to 2 and IDispatch 3 to 6. Reordering or inserting
    // members in the interface shifts these numbers and breaks callers built from the library.
    const Slot slots[] = {
        {L"PreviewWidth", INVOKE_PROPERTYGET, 7},  {L"PreviewWidth", INVOKE_PROPERTYPUT, 8},
        {L"PreviewHeight", INVOKE_PROPERTYGET, 9}, {L"PreviewHeight", INVOKE_PROPERTYPUT, 10},
        {L"GetClipboard", INVOKE_FUNC, 11},        {L"SetClipboard", INVOKE_FUNC, 12},
        {L"GetEditCharacter", INVOKE_FUNC, 13},    {L"SetEditCharacter", INVOKE_FUNC, 14},
    };
    for (const Slot& expected : slots) {
        SCOPED_TRACE(::testing::Message() << testing::Narrow(expected.name) << " kind " << expected.kind);
        MEMBERID id = MEMBERID_NIL;
        LPOLESTR name = const_cast<LPOLESTR>(expected.name);
        ASSERT_EQ(info->GetIDsOfNames(&name, 1, &id), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        int found = -1;
        for (WORD i = 0; i < attributes->cFuncs; ++i) {
            FUNCDESC* function = nullptr;
            if (info->GetFuncDesc(i, &function) != S_OK)
                continue;
            // The getter and the putter of a property share one member id, so the kind has to
            // match too. oVft is a byte offset: with 8 byte pointers, 56 / 8 is slot 7.
            if (function->memid == id && function->invkind == expected.kind)
                found = function->oVft / static_cast<int>(sizeof(void*));
            // Descriptions belong to the type info and have to be given back to it, each FUNCDESC
            // here and the TYPEATTR after the loop.
            info->ReleaseFuncDesc(function);
        }
        info->ReleaseTypeAttr(attributes);
        EXPECT_EQ(found, expected.slot);
    }
}

// ---- thumbnails ----------------------------------------------------------------------------------

TEST(TextureThumbnails, TheTextureSitsCentredOverTheCheckerboard)
{
    OwnedCharacter owned;
    ComPtr<ITextureBlitter> blitter;
    ASSERT_EQ(CreateTextureBlitter(blitter.put()), S_OK);
    struct Case {
        const char* what;
        int width, height; // the thumbnail
        int texW, texH;    // the texture
        RECT covered;      // where the texture lands
        POINT white, grey; // checkerboard samples outside it
    };
    // A texture is shrunk to fit with its proportions kept, and is never enlarged: 256 x 64
    // becomes 128 x 32 with its top at (128 - 32) / 2 = 48. Odd margins round down, so 1 x 1 in 2
    // x 8 lands at (0, 3). The checkerboard samples fit squares a quarter of the width on a side
    // and at least one pixel: 32 for 128, 16 for 64, 1 for 2.
    const Case cases[] = {
        {"wide texture shrunk", 128, 128, 256, 64, {0, 48, 128, 80}, {0, 0}, {32, 0}},
        {"small texture kept", 128, 128, 16, 16, {56, 56, 72, 72}, {0, 0}, {0, 32}},
        {"tall texture shrunk", 64, 64, 32, 128, {24, 0, 40, 64}, {0, 0}, {63, 0}},
        {"narrow thumbnail", 2, 8, 1, 1, {0, 3, 1, 4}, {1, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        ComPtr<ITexture> texture = AddTexture(owned.Get(), L"T", c.texW, c.texH, 0xFF0000FF);
        CTextureThumbnail thumbnail;
        ASSERT_TRUE(thumbnail.Create(c.width, c.height)) << c.what;
        thumbnail.SetTexture(texture.Get(), blitter.Get());
        // All cases share one character and ask for the same name, so only the first letter is
        // sure.
        EXPECT_EQ(thumbnail.Caption().substr(0, 1), "T") << "the texture's name, made unique by the model";
        EXPECT_EQ(thumbnail.PixelAt(c.covered.left, c.covered.top) & 0xFFFFFF, 0x0000FFu) << c.what;
        // Right and bottom are exclusive, so the last covered pixel is one less on each axis.
        EXPECT_EQ(thumbnail.PixelAt(c.covered.right - 1, c.covered.bottom - 1) & 0xFFFFFF, 0x0000FFu) << c.what;
        // The pixel just outside is sampled only where a margin exists; a texture touching the
        // edge has no neighbour there.
        if (c.covered.top > 0) {
            EXPECT_NE(thumbnail.PixelAt(c.covered.left, c.covered.top - 1) & 0xFFFFFF, 0x0000FFu) << c.what;
        }
        if (c.covered.left > 0) {
            EXPECT_NE(thumbnail.PixelAt(c.covered.left - 1, c.covered.top) & 0xFFFFFF, 0x0000FFu) << c.what;
        }
        EXPECT_EQ(thumbnail.PixelAt(c.white.x, c.white.y), 0xFFFFFFFFu) << c.what;
        EXPECT_EQ(thumbnail.PixelAt(c.grey.x, c.grey.y), 0xEEEEEEEEu) << c.what;
    }
}

TEST(TextureThumbnails, APalettisedTextureShowsItsPaletteColours)
{
    OwnedCharacter owned;
    ComPtr<ITextureBlitter> blitter;
    ASSERT_EQ(CreateTextureBlitter(blitter.put()), S_OK);
    const ComPtr<ITexture> texture =
        testing::AddOneColourPalettisedTexture(owned.Get(), 16, 7, tagPaletteColor{0x10, 0xC0, 0x30, 255});
    ASSERT_TRUE(texture);
    CTextureThumbnail thumbnail;
    ASSERT_TRUE(thumbnail.Create(32, 32));
    thumbnail.SetTexture(texture.Get(), blitter.Get());
    // The palette entry lists blue first, while the pixel value has blue in its low byte, so 10 C0
    // 30 reads as 0x30C010.
    EXPECT_EQ(thumbnail.PixelAt(16, 16) & 0xFFFFFF, 0x30C010u) << "blue 0x10, green 0xC0, red 0x30";
}

TEST(TextureThumbnails, AnEmptyTextureLeavesTheCheckerboard)
{
    OwnedCharacter owned;
    ComPtr<IModel> model;
    ASSERT_EQ(owned.Get()->GetModel(model.put()), S_OK);
    ComPtr<ITexture> texture;
    Bstr n(L"Empty"), p(L"");
    // Create is never called on this texture, so it has a name but no pixels. SetTexture must cope
    // with that and leave the background as drawn.
    ASSERT_EQ(model->CreateTexture(n, p, 0, texture.put()), S_OK);
    ComPtr<ITextureBlitter> blitter;
    ASSERT_EQ(CreateTextureBlitter(blitter.put()), S_OK);
    CTextureThumbnail thumbnail;
    ASSERT_TRUE(thumbnail.Create(16, 16));
    thumbnail.SetTexture(texture.Get(), blitter.Get());
    EXPECT_EQ(thumbnail.PixelAt(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(thumbnail.PixelAt(4, 0), 0xEEEEEEEEu);
    EXPECT_EQ(thumbnail.PixelAt(4, 4), 0xFFFFFFFFu);
    CTextureThumbnail none;
    // A thumbnail without width is refused with false, so callers have to check Create before
    // using it.
    EXPECT_FALSE(none.Create(0, 16));
}

TEST_F(TexturesPane, Screenshot)
{
    view_->Select(1, true, false);
    const RECT client = Client();
    CMemoryBitmap bitmap(client.right, client.bottom);
    testing::PaintInto(view_->Handle(), bitmap);
    // The selected cell is the highlight colour, the others the window's.
    const RECT selected = view_->CellRect(1);
    // One pixel into the cell is still outside the thumbnail, which starts 3 pixels in (3 + 128 +
    // 3 = 134), so the cell's background shows there.
    EXPECT_EQ(bitmap.Pixel(selected.left + 1, selected.top + 1), GetSysColor(COLOR_HIGHLIGHT));
    const RECT other = view_->CellRect(0);
    EXPECT_EQ(bitmap.Pixel(other.left + 1, other.top + 1), GetSysColor(COLOR_WINDOW));
    // The centre of thumbnail 0. The 64 x 32 skin map covers 32 to 96 by 48 to 80 of it, so the
    // sample hits its colour.
    EXPECT_EQ(bitmap.Pixel(other.left + 3 + 64, other.top + 3 + 64), RGB(0x20, 0x40, 0xC0)) << "the skin map";
    EXPECT_EQ(bitmap.Pixel(client.right - 2, client.bottom - 2), GetSysColor(COLOR_WINDOW));
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module);
    // Keeps the trailing separator, so the picture is written to the folder above the one holding
    // the test program.
    folder.erase(folder.find_last_of(L"\\/") + 1);
    EXPECT_TRUE(bitmap.SavePng(folder + L"..\\kinovane-textures-pane.png"));
}

} // namespace
} // namespace kinovane::views
