// The embedding every windowed control of the library shares, driven through
// its COM interfaces on each control: the interfaces answered, class
// information, quick activation, storage persistence, the data object with
// its advise sinks, per-property browsing, verbs and the view advise.
#include "ControlHostSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// One control and what the shared tests expect of it. The tests read these values through
// GetParam() and branch on them where the controls differ.
struct ControlCase {
    const char* name;
    CLSID clsid;
    IID defaultSource;
    DISPID changed;           // a property the test changes through IDispatch
    VARIANT_BOOL persisted;   // whether that property is part of the control's stream
    COLORREF (*background)(); // the colour the control draws away from its edges
};

// A function and not a stored colour, because the system colour depends on the user's settings and
// has to be read when the pixel is compared.
COLORREF ButtonFace()
{
    return GetSysColor(COLOR_BTNFACE);
}
// Has the same signature as ButtonFace so that both fit the table's background column.
COLORREF White()
{
    return RGB(255, 255, 255);
}

// The row with dispatch id 1 takes the text branch of ChangeProperty, the other two its VT_I2
// branch. A new row must name a property that accepts one of these two values.
const ControlCase kControls[] = {
    {"ToolBox", CLSID_QdToolBox, __uuidof(IQdToolBoxEvents), DISPID_APPEARANCE, VARIANT_FALSE, ButtonFace},
    {"CollectionEditor", CLSID_QdCollectionEditor, __uuidof(IQdCollectionEvents), 1, VARIANT_FALSE, White},
    {"Splitter", CLSID_QdSplitter, IID_IQdSplitterEvents, 6, VARIANT_TRUE, ButtonFace},
};

// A sink of every outgoing interface the controls name as default source;
// it counts the calls it gets.
class AnyEvents final : public CComObject<IQdSplitterEvents, IQdToolBoxEvents, IQdCollectionEvents> {
public:
    int calls = 0;
    STDMETHODIMP BeforeVisibleStateChange(IQdSplitter*, IQdVisibleStateChangeArgs*) noexcept override
    {
        return Count();
    }
    STDMETHODIMP VisibleStateChange(IQdSplitter*, IQdVisibleStateChangeArgs*) noexcept override { return Count(); }
    STDMETHODIMP ButtonClick(IQdSplitter*, IQdPane*, IQdPaneButton*) noexcept override { return Count(); }
    STDMETHODIMP ControlEvent(IQdSplitter*, IQdControlEventArgs*) noexcept override { return Count(); }
    STDMETHODIMP BeforeActivePaneChange(IQdSplitter*, IQdActivePaneChangeArgs*) noexcept override { return Count(); }
    STDMETHODIMP ActivePaneChange(IQdSplitter*, IQdActivePaneChangeArgs*) noexcept override { return Count(); }
    STDMETHODIMP ArrayCreated(IQdSplitter*, IUnknown*, IQdPaneArray*) noexcept override { return Count(); }
    STDMETHODIMP TabPaneCreated(IQdSplitter*, IUnknown*, IQdTabPane*) noexcept override { return Count(); }
    STDMETHODIMP PaneCreated(IQdSplitter*, IUnknown*, IQdPane*) noexcept override { return Count(); }
    STDMETHODIMP ChildInserted(IQdSplitter*, IQdSplitterChild*, IQdSplitterChild*, IUnknown*) noexcept override
    {
        return Count();
    }
    STDMETHODIMP ChildRemoved(IQdSplitter*, IQdSplitterChild*, IUnknown*) noexcept override { return Count(); }
    STDMETHODIMP FocusChange(IQdSplitter*, IQdPane*, IQdPane*) noexcept override { return Count(); }
    STDMETHODIMP ContextMenu(IQdToolBox*, long, long, IQdToolInfo*) noexcept override { return Count(); }
    STDMETHODIMP ItemSelected(IUnknown*, IDispatch*, long) noexcept override { return Count(); }
    STDMETHODIMP ItemChanged(IDispatch*, DISPID, LPCWSTR, VARIANT*, long) noexcept override { return Count(); }
    STDMETHODIMP ItemAdded(IDispatch*, IDispatch*, long) noexcept override { return Count(); }
    STDMETHODIMP ItemRemoved(IDispatch*, IDispatch*) noexcept override { return Count(); }
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, long, long, long) noexcept override { return Count(); }
    STDMETHODIMP Batch(long, QdCollectionChange*) noexcept override { return Count(); }
    STDMETHODIMP Reserved1() noexcept override { return Count(); }
    STDMETHODIMP Reserved2() noexcept override { return Count(); }

private:
    // The events all end here. S_OK tells the control that the sink handled the call, so counting
    // does not disturb what it does next.
    HRESULT Count()
    {
        ++calls;
        return S_OK;
    }
};

// Writes down the advise notifications of the object, its view and its data.
class AdviseLog final : public CComObject<IAdviseSinkEx> {
public:
    // One word and a semicolon for each call, in order of arrival, so a single comparison checks
    // the kind, the number and the order of the notifications.
    std::wstring log;
    STDMETHODIMP_(void) OnViewStatusChange(DWORD) noexcept override { log += L"status;"; }
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) noexcept override { log += L"data;"; }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) noexcept override { log += L"view;"; }
    STDMETHODIMP_(void) OnRename(IMoniker*) noexcept override { log += L"rename;"; }
    STDMETHODIMP_(void) OnSave() noexcept override { log += L"save;"; }
    STDMETHODIMP_(void) OnClose() noexcept override { log += L"close;"; }

protected:
    // The class lists IAdviseSinkEx, which derives from IAdviseSink. The base interface is
    // answered here with this same object, and other ids go on to the base class.
    void* FindInterface(REFIID iid) noexcept override
    {
        if (iid == IID_IAdviseSink)
            return static_cast<IAdviseSink*>(this);
        return CComObject::FindInterface(iid);
    }
};

// Gives each test a fresh control. It has no window until the test calls Show; tests of
// persistence or quick activation work on it without one.
class OleControlTest : public ::testing::TestWithParam<ControlCase> {
protected:
    void SetUp() override
    {
        // Has to come before the control is created; TearDown makes the matching OleUninitialize
        // call.
        OleInitialize(nullptr);
        control_ = Make<IUnknown>(GetParam().clsid);
        // A fatal failure here skips the test body, but TearDown still runs, so TearDown must cope
        // with a control that was not created.
        ASSERT_TRUE(control_);
        ASSERT_EQ(control_.As(&dispatch_), S_OK);
    }
    void TearDown() override
    {
        // Closing comes first, while the host window still exists, so the control can leave its
        // in-place state before its references are dropped.
        if (ComPtr<IOleObject> ole; control_ && SUCCEEDED(control_.As(&ole)))
            ole->Close(OLECLOSE_NOSAVE);
        // The interface pointers are released before the host window goes, and all of them before
        // OleUninitialize: a COM object must not be released after its apartment has been shut
        // down.
        dispatch_ = nullptr;
        control_ = nullptr;
        host_.reset();
        OleUninitialize();
    }

    // Puts a new value into the test's property through IDispatch.
    HRESULT ChangeProperty(IDispatch* target)
    {
        VARIANT value;
        VariantInit(&value);
        // The dispatch id alone picks the type of the value: 1 gets a string, any other id the
        // short 11. Both branches leave the value in a form that VariantClear can free.
        if (GetParam().changed == 1) {
            V_VT(&value) = VT_BSTR;
            V_BSTR(&value) = SysAllocString(L"{240C11AA-6C26-41B1-BD05-9AD4F0FD7CA1}");
        } else {
            V_VT(&value) = VT_I2;
            V_I2(&value) = 11;
        }
        // A property put must pass its new value as an argument named DISPID_PROPERTYPUT, hence
        // one argument and one named argument below.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        const HRESULT hr =
            target->Invoke(GetParam().changed, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
        // The caller of Invoke still owns the arguments, so the string allocated above is freed
        // here whether or not the call succeeded.
        VariantClear(&value);
        return hr;
    }
    // Reads the test's property as text, so that string and number properties compare in the same
    // way: a short 11 comes back as "11".
    std::wstring PropertyText(IDispatch* target)
    {
        VARIANT value;
        VariantInit(&value);
        DISPPARAMS none{};
        EXPECT_EQ(
            target->Invoke(GetParam().changed, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
            S_OK);
        // Converts in place. If the conversion fails the type is not VT_BSTR, and the next line
        // then gives an empty text instead of reading the wrong union member.
        VariantChangeType(&value, &value, 0, VT_BSTR);
        std::wstring text = V_VT(&value) == VT_BSTR && V_BSTR(&value) ? V_BSTR(&value) : L"";
        VariantClear(&value);
        return text;
    }
    HWND Show(int width, int height)
    {
        // Kept in the fixture so that the parent window outlives this call. The rectangle holds
        // edges, not sizes: 120 by 80 becomes 10, 10, 130, 90.
        host_ = std::make_unique<CRecordingWindow>(400, 300);
        return Activate(control_.Get(), host_->Handle(), RECT{10, 10, 10 + width, 10 + height});
    }
    // The control's stream, as IPersistStreamInit writes it.
    static std::vector<BYTE> StreamBytes(IUnknown* control)
    {
        ComPtr<IPersistStreamInit> persist;
        EXPECT_EQ(control->QueryInterface(IID_IPersistStreamInit, persist.put_void()), S_OK);
        ComPtr<IStream> stream = StreamOf({});
        // FALSE leaves the control's dirty flag as it is, so taking the bytes for a comparison
        // does not count as saving the control.
        EXPECT_EQ(persist->Save(stream.Get(), FALSE), S_OK);
        return BytesOf(stream.Get());
    }
    // A compound file in memory.
    static ComPtr<IStorage> MemoryStorage()
    {
        ComPtr<ILockBytes> bytes;
        // Null asks for new global memory and TRUE frees it with the last reference. The storage
        // keeps its own reference to the bytes, so the local pointer may go when this returns.
        EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.put()), S_OK);
        ComPtr<IStorage> storage;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                               storage.put()),
                  S_OK);
        return storage;
    }

    // A second pointer to the same control is held in dispatch_; both have to be cleared in
    // TearDown for the control to go away.
    ComPtr<IUnknown> control_;
    ComPtr<IDispatch> dispatch_;
    std::unique_ptr<CRecordingWindow> host_;
};

// The name becomes the last part of the test's name, as in Controls/OleControlTest.<test>/ToolBox.
// It must therefore be unique in the table and free of spaces and punctuation.
std::string CaseName(const ::testing::TestParamInfo<ControlCase>& info)
{
    return info.param.name;
}

} // namespace

// Runs each TEST_P of this fixture once for every row of kControls.
INSTANTIATE_TEST_SUITE_P(Controls, OleControlTest, ::testing::ValuesIn(kControls), CaseName);

TEST_P(OleControlTest, AnswersTheInterfacesOfAWindowedControlWithOneIdentity)
{
    const IID interfaces[] = {IID_IDispatch,
                              IID_IOleObject,
                              IID_IOleWindow,
                              IID_IOleInPlaceObject,
                              IID_IOleInPlaceActiveObject,
                              IID_IOleControl,
                              IID_IViewObject,
                              IID_IViewObject2,
                              IID_IPersist,
                              IID_IPersistStream,
                              IID_IPersistStreamInit,
                              IID_IPersistStorage,
                              IID_IPersistPropertyBag,
                              IID_IProvideClassInfo,
                              IID_IProvideClassInfo2,
                              IID_IQuickActivate,
                              IID_IDataObject,
                              IID_IPerPropertyBrowsing,
                              IID_ISpecifyPropertyPages,
                              IID_IConnectionPointContainer};
    for (const IID& iid : interfaces) {
        ComPtr<IUnknown> answer;
        ASSERT_EQ(control_->QueryInterface(iid, answer.put_void()), S_OK) << GetParam().name;
        // The interfaces may sit at different addresses inside the object, so identity is compared
        // through SameComObject and not by comparing the pointers as they are.
        EXPECT_TRUE(SameComObject(answer.Get(), control_.Get()));
    }
    ComPtr<IProvideClassInfo2> info;
    ASSERT_EQ(control_.As(&info), S_OK);
    GUID source{};
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, GetParam().defaultSource);
    // 7 is not a GUID kind that the interface defines, so the control must refuse it and not fall
    // back to the default source.
    EXPECT_EQ(info->GetGUID(7, &source), E_INVALIDARG);
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(info->GetClassInfo(coclass.put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
    // A coclass carries its CLSID as the GUID of its type description, which ties the class
    // information to the control that was created.
    EXPECT_EQ(attributes->guid, GetParam().clsid);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    // The attributes belong to the type info and must go back to the same object that handed them
    // out.
    coclass->ReleaseTypeAttr(attributes);

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(control_.As(&pages), S_OK);
    // Filled with a false count and a false pointer, so the zeros expected below show that the
    // control wrote both fields. The pointer is compared but not followed.
    CAUUID list{5, reinterpret_cast<GUID*>(1)};
    EXPECT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_EQ(list.cElems, 0u);
    EXPECT_EQ(list.pElems, nullptr);
}

TEST_P(OleControlTest, QuickActivationAdvisesTheContainersSinks)
{
    ComPtr<AnyEvents> events;
    events.Attach(new AnyEvents);
    ComPtr<ControlEvents> notify = ControlEvents::Make();
    ComPtr<AdviseLog> view;
    view.Attach(new AdviseLog);
    // Both records start zeroed, so members the test does not set reach the control as null or 0.
    // Each cbSize tells the other side how much of the record it may use.
    QACONTAINER container{};
    container.cbSize = sizeof(container);
    container.pAdviseSink = view.Get();
    container.pPropertyNotifySink = notify.Get();
    // The sink has several IUnknown bases, so the cast picks one. The control then has to ask that
    // pointer for its own event interface, which is why one sink class can serve all three
    // controls.
    container.pUnkEventSink = static_cast<IQdSplitterEvents*>(events.Get());
    QACONTROL answer{};
    answer.cbSize = sizeof(answer);
    ComPtr<IQuickActivate> quick;
    ASSERT_EQ(control_.As(&quick), S_OK);
    ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
    // A cookie of 0 would mean that no connection was made.
    EXPECT_NE(answer.dwEventCookie, 0u);
    EXPECT_NE(answer.dwPropNotifyCookie, 0u);
    EXPECT_TRUE(answer.dwMiscStatus & OLEMISC_ACTIVATEWHENVISIBLE);
    EXPECT_TRUE(answer.dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST);

    // The property sink hears a change; the view sink is the one a container
    // without a window of the control asks to redraw.
    ASSERT_EQ(ChangeProperty(dispatch_.Get()), S_OK);
    // The request to edit has to come before the change notice, and nothing else may come with
    // them. For the splitter the text is "request 6 | changed 6".
    EXPECT_EQ(notify->Take(),
              L"request " + std::to_wstring(GetParam().changed) + L" | changed " + std::to_wstring(GetParam().changed));
    ComPtr<IViewObject> viewObject;
    ASSERT_EQ(control_.As(&viewObject), S_OK);
    ComPtr<IAdviseSink> given;
    DWORD aspects = 0;
    ASSERT_EQ(viewObject->GetAdvise(&aspects, nullptr, given.put()), S_OK);
    // The plain pointers can be compared because AdviseLog answers IAdviseSink with this very
    // cast.
    EXPECT_EQ(given.Get(), static_cast<IAdviseSink*>(view.Get()));

    // The event sink sits on the default source and leaves it by its cookie.
    ComPtr<IConnectionPointContainer> points;
    ASSERT_EQ(control_.As(&points), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(points->FindConnectionPoint(GetParam().defaultSource, point.put()), S_OK);
    // For the splitter the connection is also shown to carry calls: creating an array under the
    // root must reach the sink. The other two controls are checked by their cookie alone.
    if (GetParam().clsid == CLSID_QdSplitter) {
        ComPtr<IQdSplitter> splitter;
        ASSERT_EQ(control_.As(&splitter), S_OK);
        ComPtr<IQdPaneArray> root;
        ASSERT_EQ(splitter->get_Root(root.put()), S_OK);
        ComPtr<IQdPaneArray> array;
        ASSERT_EQ(root->CreateArray(-1, 0, array.put()), S_OK);
        EXPECT_GT(events->calls, 0);
    }
    EXPECT_EQ(point->Unadvise(answer.dwEventCookie), S_OK);
    // The same cookie a second time must fail, which shows that the first call really removed the
    // connection.
    EXPECT_EQ(point->Unadvise(answer.dwEventCookie), CONNECT_E_NOCONNECTION);

    // A record shorter than the control's answer is refused.
    answer.cbSize = sizeof(answer) - 4;
    // The container record is the one accepted above, so the refusal can come only from the
    // answer's size, four bytes too small.
    EXPECT_EQ(quick->QuickActivate(&container, &answer), E_INVALIDARG);
}

TEST_P(OleControlTest, PersistsIntoTheContentsStreamOfAStorageAndReadsItBackEqual)
{
    ComPtr<IOleObject> ole;
    ASSERT_EQ(control_.As(&ole), S_OK);
    // Extents are in hundredths of a millimetre, so this is 12.34 by 5.67 mm. The odd numbers are
    // unlikely to match a default extent.
    SIZEL extent{1234, 567};
    ASSERT_EQ(ole->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
    ASSERT_EQ(ChangeProperty(dispatch_.Get()), S_OK);
    ComPtr<IPersistStorage> persist;
    ASSERT_EQ(control_.As(&persist), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    ComPtr<IStorage> storage = MemoryStorage();
    ASSERT_EQ(persist->Save(storage.Get(), TRUE), S_OK);
    // Save alone does not end the operation: the control may not write to its storage until
    // SaveCompleted. Null means that it stays with the storage it has. The dirty flag is therefore
    // read after this call.
    EXPECT_EQ(persist->SaveCompleted(nullptr), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ComPtr<IStream> contents;
    // Streams inside a storage can be opened in exclusive mode only, which matters again when the
    // control is to read this one.
    ASSERT_EQ(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.put()), S_OK);
    const std::vector<BYTE> saved = BytesOf(contents.Get());
    // Both ways of saving must give the same bytes, so a change to the stream format has to reach
    // both.
    EXPECT_EQ(saved, StreamBytes(control_.Get()));
    // Must be released before the Load below: while this exclusive stream is open, the other
    // control could not open "Contents" in the same storage.
    contents = nullptr;

    ComPtr<IUnknown> other = Make<IUnknown>(GetParam().clsid);
    ComPtr<IPersistStorage> otherPersist;
    ASSERT_EQ(other.As(&otherPersist), S_OK);
    ASSERT_EQ(otherPersist->Load(storage.Get()), S_OK);
    // Saving the loaded control again must give the saved bytes, which covers the whole stream and
    // not just the values compared below.
    EXPECT_EQ(StreamBytes(other.Get()), saved);
    ComPtr<IDispatch> otherDispatch;
    ASSERT_EQ(other.As(&otherDispatch), S_OK);
    if (GetParam().persisted) {
        EXPECT_EQ(PropertyText(otherDispatch.Get()), PropertyText(dispatch_.Get()));
    } else {
        // Only the extent travels.
        SIZEL read{};
        ComPtr<IOleObject> otherOle;
        ASSERT_EQ(other.As(&otherOle), S_OK);
        ASSERT_EQ(otherOle->GetExtent(DVASPECT_CONTENT, &read), S_OK);
        EXPECT_EQ(read.cx, 1234);
        EXPECT_EQ(read.cy, 567);
    }

    // A storage without the control's stream is refused and changes nothing.
    ComPtr<IUnknown> fresh = Make<IUnknown>(GetParam().clsid);
    // Taken before the failing load, so that the comparison after it would show a control left
    // half loaded.
    const std::vector<BYTE> before = StreamBytes(fresh.Get());
    ComPtr<IPersistStorage> freshPersist;
    ASSERT_EQ(fresh.As(&freshPersist), S_OK);
    // The temporary storage lives until the end of this statement, long enough for the call. It is
    // new and holds no streams.
    EXPECT_EQ(freshPersist->Load(MemoryStorage().Get()), STG_E_FILENOTFOUND);
    EXPECT_EQ(StreamBytes(fresh.Get()), before);
    EXPECT_EQ(freshPersist->Load(nullptr), E_POINTER);
}

TEST_P(OleControlTest, TheDataObjectGivesThePictureAndTellsItsSinksOfChanges)
{
    HWND window = Show(120, 80);
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client); // smaller than 120 x 80 inside a client edge
    ComPtr<IDataObject> data;
    ASSERT_EQ(control_.As(&data), S_OK);

    // An index of -1 asks for the whole picture. The later requests vary this record to reach the
    // different refusals.
    FORMATETC enhanced{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&enhanced, &medium), S_OK);
    ASSERT_EQ(medium.tymed, TYMED_ENHMF);
    CMemoryBitmap played(120, 80);
    // A colour that no background function gives for the usual system colours. If the metafile
    // drew nothing, the pixel read below would still be this one and the check would fail.
    played.Fill(RGB(1, 2, 3));
    const RECT all{0, 0, 120, 80};
    ASSERT_TRUE(PlayEnhMetaFile(played.Dc(), medium.hEnhMetaFile, &all));
    // The middle of the 120 by 80 picture, well away from borders that the control may draw in
    // other colours.
    EXPECT_EQ(played.Pixel(60, 40), GetParam().background());
    // The receiver owns the medium. The same record is filled again below, so the metafile has to
    // be freed first or its handle would be lost.
    ReleaseStgMedium(&medium);

    FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    ASSERT_EQ(data->GetData(&picture, &medium), S_OK);
    ASSERT_EQ(medium.tymed, TYMED_MFPICT);
    {
        // The handle names global memory that holds a METAFILEPICT, and the metafile itself is a
        // member of that. The memory stays locked while the header is read and is unlocked before
        // the medium is released.
        auto* header = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->mm, MM_ANISOTROPIC);
        // Pixels become hundredths of a millimetre, 2540 to the inch. At 96 dots per inch a client
        // width of 116 gives 116 * 2540 / 96, rounded to 3069.
        EXPECT_EQ(header->xExt, MulDiv(client.right, 2540, GetDeviceCaps(played.Dc(), LOGPIXELSX)));
        EXPECT_EQ(header->yExt, MulDiv(client.bottom, 2540, GetDeviceCaps(played.Dc(), LOGPIXELSY)));
        EXPECT_NE(header->hMF, nullptr);
        GlobalUnlock(medium.hMetaFilePict);
    }
    ReleaseStgMedium(&medium);

    // What is offered, and what is not.
    FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
    EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
    // This request and the icon one each differ from the accepted one in a single field, so the
    // error code must name that field: the medium here, the aspect there.
    FORMATETC wrongMedium{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&wrongMedium), DV_E_TYMED);
    FORMATETC icon{CF_ENHMETAFILE, nullptr, DVASPECT_ICON, -1, TYMED_ENHMF};
    EXPECT_EQ(data->QueryGetData(&icon), DV_E_DVASPECT);
    EXPECT_EQ(data->QueryGetData(&enhanced), S_OK);
    ComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.put()), S_OK);
    FORMATETC listed[3]{};
    ULONG count = 0;
    // Asks for one more than the two formats expected. S_FALSE with a count of 2 shows that the
    // list ends there.
    EXPECT_EQ(formats->Next(3, listed, &count), S_FALSE);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(listed[0].cfFormat, CF_METAFILEPICT);
    EXPECT_EQ(listed[1].cfFormat, CF_ENHMETAFILE);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, formats.put()), E_NOTIMPL);

    // Advise sinks: told at once when they ask to be primed, then of each change.
    ComPtr<AdviseLog> log;
    log.Attach(new AdviseLog);
    DWORD cookie = 0;
    // ADVF_PRIMEFIRST asks for a first call at once, and ADVF_NODATA for notices without a
    // rendered picture. The log therefore holds one entry before anything has changed.
    ASSERT_EQ(data->DAdvise(&enhanced, ADVF_NODATA | ADVF_PRIMEFIRST, log.Get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(log->log, L"data;");
    ComPtr<IEnumSTATDATA> advised;
    ASSERT_EQ(data->EnumDAdvise(advised.put()), S_OK);
    STATDATA entry{};
    ASSERT_EQ(advised->Next(1, &entry, nullptr), S_OK);
    EXPECT_EQ(entry.dwConnection, cookie);
    // The enumerator hands out the sink with a reference of its own. STATDATA is a plain
    // structure, so that reference has to be released by hand.
    if (entry.pAdvSink)
        entry.pAdvSink->Release();
    ASSERT_EQ(ChangeProperty(dispatch_.Get()), S_OK);
    EXPECT_EQ(log->log, L"data;data;");
    EXPECT_EQ(data->DUnadvise(cookie), S_OK);
    EXPECT_EQ(ChangeProperty(dispatch_.Get()), S_OK);
    EXPECT_EQ(log->log, L"data;data;");
    // The connection is already gone, so its cookie must no longer be accepted.
    EXPECT_EQ(data->DUnadvise(cookie), OLE_E_NOCONNECTION);
    EXPECT_EQ(data->DAdvise(&enhanced, 0, nullptr, &cookie), E_INVALIDARG);
}

TEST_P(OleControlTest, ListsItsVerbsAndCarriesEachOut)
{
    // The control is shown first because the verbs below act on a window inside the host.
    ASSERT_NE(Show(120, 80), nullptr);
    ComPtr<IOleObject> ole;
    ASSERT_EQ(control_.As(&ole), S_OK);
    ComPtr<IEnumOLEVERB> verbs;
    ASSERT_EQ(ole->EnumVerbs(verbs.put()), S_OK);
    std::vector<LONG> listed;
    OLEVERB verb{};
    while (verbs->Next(1, &verb, nullptr) == S_OK) {
        listed.push_back(verb.lVerb);
        EXPECT_NE(verb.lpszVerbName, nullptr);
        // Each entry brings a name allocated for the caller, who frees it before the record is
        // used for the next one.
        CoTaskMemFree(verb.lpszVerbName);
    }
    EXPECT_EQ(listed, (std::vector<LONG>{OLEIVERB_PRIMARY, OLEIVERB_SHOW, OLEIVERB_INPLACEACTIVATE, OLEIVERB_UIACTIVATE,
                                         OLEIVERB_HIDE}));
    // The same rectangle as Show(120, 80) gives, so the verbs do not move the control.
    RECT position{10, 10, 130, 90};
    for (LONG each : listed)
        EXPECT_EQ(ole->DoVerb(each, nullptr, nullptr, 0, host_->Handle(), &position), S_OK) << each;
    // OLEOBJ_S_INVALIDVERB is a success code, so a SUCCEEDED test could not tell this answer from
    // a verb that was carried out. The exact value is compared.
    EXPECT_EQ(ole->DoVerb(7, nullptr, nullptr, 0, host_->Handle(), &position), OLEOBJ_S_INVALIDVERB);

    // The object's advise sinks hear of the close.
    ComPtr<AdviseLog> log;
    log.Attach(new AdviseLog);
    DWORD cookie = 0;
    ASSERT_EQ(ole->Advise(log.Get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    ComPtr<IEnumSTATDATA> advised;
    EXPECT_EQ(ole->EnumAdvise(advised.put()), S_OK);
    EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
    // With OLECLOSE_NOSAVE the sink must hear of the close and of no save.
    EXPECT_EQ(log->log, L"close;");
    // The connection outlives Close and still has to be removed by its cookie. TearDown closes the
    // control a second time.
    EXPECT_EQ(ole->Unadvise(cookie), S_OK);
    EXPECT_EQ(ole->Unadvise(cookie), OLE_E_NOCONNECTION);
}

namespace {

// A null name marks a property without named values; the test then expects GetPredefinedStrings to
// refuse it as well.
struct BrowsingCase {
    CLSID clsid;
    DISPID id;
    HRESULT result;      // of GetDisplayString on a new control
    const wchar_t* name; // the current value's name
};

const BrowsingCase kBrowsing[] = {
    {CLSID_QdToolBox, DISPID_APPEARANCE, S_OK, L"Flat"},
    {CLSID_QdToolBox, 10, S_OK, L"Small Icons"},
    {CLSID_QdToolBox, 11, E_INVALIDARG, nullptr},
    {CLSID_QdSplitter, 3, S_OK, L"Raised"},
    {CLSID_QdSplitter, 5, S_OK, L"Flat"},
    {CLSID_QdSplitter, 201, S_OK, L"Flat"},
    {CLSID_QdSplitter, 202, S_OK, L"Thin Sunken"},
    {CLSID_QdSplitter, 6, E_INVALIDARG, nullptr},
    {CLSID_QdCollectionEditor, 1, E_INVALIDARG, nullptr},
};

} // namespace

TEST(OleControlBrowsing, NamesTheValuesOfEnumeratedProperties)
{
    OleInitialize(nullptr);
    for (const BrowsingCase& row : kBrowsing) {
        // Every row gets a new control, so the display string is that of the property's initial
        // value. The pointer ends with the round, which releases each control before
        // OleUninitialize.
        ComPtr<IPerPropertyBrowsing> browsing = Make<IPerPropertyBrowsing>(row.clsid);
        ASSERT_TRUE(browsing);
        BSTR text = nullptr;
        EXPECT_EQ(browsing->GetDisplayString(row.id, &text), row.result) << row.id;
        if (row.name) {
            EXPECT_STREQ(text, row.name) << row.id;
        }
        // Freeing a null string does nothing, so rows whose call was refused need no test here.
        SysFreeString(text);
        // Both lists start empty. If the call is refused and leaves them so, the loop makes no
        // rounds and the frees below get null, which they accept.
        CALPOLESTR names{};
        CADWORD cookies{};
        const HRESULT listed = browsing->GetPredefinedStrings(row.id, &names, &cookies);
        EXPECT_EQ(listed, row.name ? S_OK : E_INVALIDARG) << row.id;
        // Every name's cookie gives its value, whose display string is the name.
        for (ULONG i = 0; i < names.cElems; ++i) {
            VARIANT value;
            ASSERT_EQ(browsing->GetPredefinedValue(row.id, cookies.pElems[i], &value), S_OK);
            EXPECT_EQ(V_VT(&value), VT_I2);
            // The strings are freed one by one before the array that holds their pointers.
            CoTaskMemFree(names.pElems[i]);
        }
        CoTaskMemFree(names.pElems);
        CoTaskMemFree(cookies.pElems);
        VARIANT none;
        EXPECT_EQ(browsing->GetPredefinedValue(row.id, 99, &none), E_INVALIDARG);
        // Starts as a real class id, so CLSID_NULL afterwards shows that the control cleared it
        // even though it refused the call.
        CLSID page = row.clsid;
        EXPECT_EQ(browsing->MapPropertyToPage(row.id, &page), E_INVALIDARG);
        EXPECT_EQ(page, CLSID_NULL);
    }
    OleUninitialize();
}
