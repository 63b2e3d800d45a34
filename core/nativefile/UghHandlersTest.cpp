/*
 * Checks the import and export handlers from registration to result, using a host that records
 * what they register and print. Most tests connect both format classes to that host, look up a
 * registration's cookie by its paths and deliver a hand-built method call to it, then inspect the
 * return slots, the event's marks and the output. The last two tests go without that host: one
 * drives the format objects directly through their interfaces, the other calls "Import" through
 * the user interface's own object model. Loads and saves go through real temporary files, and
 * characters are compared by their dumps.
 */
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "ListeningHost.h"
#include "SchemaTestHelpers.h"
#include "UghFile.h"
#include "UghHandlers.h"
#include "classes/RootKinds.h"

#include <string>

namespace kinovane::testing {
namespace {

// The host the handlers reach: its main window, its current character and
// the Output pane, standing in.
class CFormatHost final : public CListeningHost {
public:
    std::vector<std::wstring> output;
    // A made-up handle that is not null; the handlers only pass it on, and the file functions do
    // not use it.
    HWND window = reinterpret_cast<HWND>(0x1234);
    ComPtr<ICharacter> current;

    STDMETHODIMP GetWindow(HWND* out) noexcept override
    {
        *out = window;
        return S_OK;
    }
    STDMETHODIMP GetCharacter(ICharacter** out) noexcept override
    {
        *out = current.CopyOut();
        // With no current character set the call fails and hands out null, which the import
        // handler tolerates because it ignores this result.
        return current ? S_OK : E_FAIL;
    }
    STDMETHODIMP OutputText(LPCWSTR text) noexcept override
    {
        // A null text is recorded as an empty string, so the number of entries still equals the
        // number of calls.
        output.push_back(text ? text : L"");
        return S_OK;
    }
};

// One method call as the host raises it: its parameters and return slots.
struct MethodCall {
    // The event points into these two arrays, so a MethodCall has to stay where it was built: a
    // copy's event would still point at the arrays of the original.
    VARIANT params[3];
    VARIANT results[2];
    tagVornEvent event{};

    explicit MethodCall(LONG numParams, LONG numResults = 2)
    {
        // Every slot is initialised, even those beyond numParams, because the destructor clears
        // them all.
        for (VARIANT& v : params)
            VariantInit(&v);
        for (VARIANT& v : results)
            VariantInit(&v);
        event.size = sizeof event;
        event.type = eventMethodCall;
        event.method.numParams = numParams;
        event.method.paramValues = params;
        event.method.numRetVals = numResults;
        event.method.returnValues = results;
    }
    ~MethodCall()
    {
        for (VARIANT& v : params)
            VariantClear(&v);
        for (VARIANT& v : results)
            VariantClear(&v);
    }
    void Path(const char* path)
    {
        // Widens character by character, which suits the plain ASCII paths used here. The slot is
        // overwritten without being cleared, so call this once per MethodCall.
        std::wstring wide(path, path + std::strlen(path));
        V_VT(&params[0]) = VT_BSTR;
        V_BSTR(&params[0]) = SysAllocString(wide.c_str());
    }
    void Object(int index, IUnknown* object)
    {
        // The type is set even for a null object, giving a VT_DISPATCH that holds null. That
        // passes the handlers' type check, so the tests can leave the settings out this way.
        V_VT(&params[index]) = VT_DISPATCH;
        V_DISPATCH(&params[index]) = nullptr;
        if (object)
            object->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&params[index])));
    }
};

template <class T>
ComPtr<CComImpl<T>> Make()
{
    CComImpl<T>* made = nullptr;
    EXPECT_EQ(CComImpl<T>::CreateInstance(&made), S_OK);
    // Attach takes over a reference without adding one, so the reference it will own is added by
    // hand first.
    made->AddRef();
    ComPtr<CComImpl<T>> owned;
    owned.Attach(made);
    return owned;
}

class UghHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new CFormatHost());
        importer_ = Make<Import_ugh_impl>();
        exporter_ = Make<Export_ugh_impl>();
        // The importer connects first, so its three registrations come before the exporter's three
        // in the host's list; the registration test relies on this order.
        ASSERT_EQ(importer_->Connect(host_.Get()), S_OK);
        ASSERT_EQ(exporter_->Connect(host_.Get()), S_OK);
    }
    void TearDown() override
    {
        // The test of Disconnect has already disconnected both by now, so a second Disconnect must
        // do no harm.
        importer_->Disconnect();
        exporter_->Disconnect();
        EXPECT_EQ(host_->LiveRegistrations(), 0u);
    }

    // The cookie of the registration with this source and filter path.
    ULONG CookieOf(const std::wstring& source, const std::wstring& filter)
    {
        // All three registrations of a format class share one source path; only the filter path
        // tells them apart.
        for (const ListenCall& call : host_->calls)
            if (call.sourcePath == source && call.filterPath == filter)
                return call.cookie;
        ADD_FAILURE() << "no registration for " << Narrow(filter);
        return 0;
    }

    // Declared first, so it is built before the host and the handlers and destroyed after them.
    ReportedMessages messages_;
    ComPtr<CFormatHost> host_;
    ComPtr<CComImpl<Import_ugh_impl>> importer_;
    ComPtr<CComImpl<Export_ugh_impl>> exporter_;
};

TEST_F(UghHandlers, ConnectRegistersBothHandlersThenTheClassItself)
{
    // Each class connects its method handler, then its settings handler, then itself, which gives
    // three entries for the importer followed by three for the exporter.
    const struct {
        const wchar_t* source;
        const wchar_t* filter;
    } expected[] = {
        {L"./Schema/Importers/Import_ugh", L"class:Importer/Import"},
        {L"./Schema/Importers/Import_ugh", L"class:SupportsIo/GetSettings"},
        {L"./Schema/Importers/Import_ugh", L""},
        {L"./Schema/Exporters/Export_ugh", L"class:Exporter/Export"},
        {L"./Schema/Exporters/Export_ugh", L"class:SupportsIo/GetSettings"},
        {L"./Schema/Exporters/Export_ugh", L""},
    };
    ASSERT_EQ(host_->calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ListenCall& call = host_->calls[i];
        EXPECT_EQ(call.source, esUserInterface) << i;
        EXPECT_EQ(call.events, ULONG(eventMethodCall)) << i;
        EXPECT_EQ(call.filter, ULONG(lfSource)) << i;
        EXPECT_EQ(call.type, ltInstance) << i;
        EXPECT_EQ(call.sourcePath, expected[i].source) << i;
        EXPECT_EQ(call.filterPath, expected[i].filter) << i;
        EXPECT_NE(call.cookie, 0u) << i;
    }
    EXPECT_EQ(host_->LiveRegistrations(), std::size(expected));
    // The classes' own registrations answer nothing.
    MethodCall call(3);
    // Index 2 is the importer's own registration, the one with the empty filter path. The class
    // does not override onEvent, so the answer comes from the listener base.
    EXPECT_EQ(host_->Deliver(host_->calls[2].cookie, call.event), E_NOTIMPL);
    EXPECT_EQ(call.event.handled, 0);
}

TEST_F(UghHandlers, ExportThenImportCarryTheCharacterThroughTheFile)
{
    TempFile file("handlers.ugh");
    OwnedCharacter source, target, current;
    Fill(source.Get());
    // The host's current character is a third one, separate from source and target, so loading
    // into it by mistake would leave the target's dump different from the source's.
    host_->current = ComPtr<ICharacter>(current.Get());

    // One return slot is enough here, since Finish writes only the first.
    MethodCall save(3, 1);
    save.Path(file.Path());
    save.Object(1, source.Get());
    save.Object(2, nullptr);
    ASSERT_EQ(host_->Deliver(CookieOf(L"./Schema/Exporters/Export_ugh", L"class:Exporter/Export"), save.event), S_OK);
    EXPECT_EQ(V_VT(&save.results[0]), VT_I4);
    EXPECT_EQ(V_I4(&save.results[0]), kUghOk);
    EXPECT_EQ(save.event.handled, 1);
    EXPECT_EQ(save.event.preventDefault, 1);

    MethodCall load(3, 1);
    load.Path(file.Path());
    load.Object(1, target.Get());
    load.Object(2, nullptr);
    ASSERT_EQ(host_->Deliver(CookieOf(L"./Schema/Importers/Import_ugh", L"class:Importer/Import"), load.event), S_OK);
    EXPECT_EQ(V_VT(&load.results[0]), VT_I4);
    EXPECT_EQ(V_I4(&load.results[0]), kUghOk);
    EXPECT_EQ(load.event.handled, 1);
    EXPECT_EQ(load.event.preventDefault, 1);
    EXPECT_EQ(Dump(source.Top()), Dump(target.Top()));
    EXPECT_TRUE(host_->output.empty());

    // A file that is not there reaches the format object, whose code is the result.
    MethodCall missing(3, 1);
    missing.Path("Z:\\no\\such\\file.ugh");
    missing.Object(1, target.Get());
    missing.Object(2, nullptr);
    ASSERT_EQ(host_->Deliver(CookieOf(L"./Schema/Importers/Import_ugh", L"class:Importer/Import"), missing.event),
              S_OK);
    // The delivery itself succeeded with S_OK; only the return slot tells that the load failed.
    EXPECT_EQ(V_I4(&missing.results[0]), kUghFailed);
}

TEST_F(UghHandlers, WrongParameterTypesAreReportedAndNothingIsMarked)
{
    const struct {
        const wchar_t* source;
        const wchar_t* filter;
        LONG numParams;
        // For -1 all the slots are still filled with valid values and only numParams is too small,
        // so the count alone causes the refusal. With numParams 2, "Import" lacks its third
        // parameter although params[2] is set.
        int wrongIndex; // -1: too few parameters
        const wchar_t* message;
    } cases[] = {
        {L"./Schema/Importers/Import_ugh", L"class:Importer/Import", 3, 0,
         L"Invalid parameter type in Import_ugh_impl::Import event handler."},
        {L"./Schema/Importers/Import_ugh", L"class:Importer/Import", 3, 2,
         L"Invalid parameter type in Import_ugh_impl::Import event handler."},
        {L"./Schema/Importers/Import_ugh", L"class:Importer/Import", 2, -1,
         L"Invalid parameter type in Import_ugh_impl::Import event handler."},
        {L"./Schema/Importers/Import_ugh", L"class:SupportsIo/GetSettings", 2, 1,
         L"Invalid parameter type in Import_ugh_impl::GetSettings event handler."},
        {L"./Schema/Exporters/Export_ugh", L"class:Exporter/Export", 3, 1,
         L"Invalid parameter type in Export_ugh_impl::Export event handler."},
        {L"./Schema/Exporters/Export_ugh", L"class:SupportsIo/GetSettings", 2, 0,
         L"Invalid parameter type in Export_ugh_impl::GetSettings event handler."},
        {L"./Schema/Exporters/Export_ugh", L"class:SupportsIo/GetSettings", 1, -1,
         L"Invalid parameter type in Export_ugh_impl::GetSettings event handler."},
    };
    for (const auto& c : cases) {
        host_->output.clear();
        MethodCall call(c.numParams);
        call.Path("file.ugh");
        call.Object(1, nullptr);
        call.Object(2, nullptr);
        if (c.wrongIndex >= 0) {
            // Frees the path string or object before the type changes; once the slot says VT_I4,
            // nothing would release it any more.
            VariantClear(&call.params[c.wrongIndex]);
            V_VT(&call.params[c.wrongIndex]) = VT_I4;
            V_I4(&call.params[c.wrongIndex]) = 7;
        }
        EXPECT_EQ(host_->Deliver(CookieOf(c.source, c.filter), call.event), E_INVALIDARG) << Narrow(c.message);
        ASSERT_EQ(host_->output.size(), 1u) << Narrow(c.message);
        EXPECT_EQ(host_->output[0], c.message);
        EXPECT_EQ(call.event.handled, 0) << Narrow(c.message);
        EXPECT_EQ(call.event.preventDefault, 0) << Narrow(c.message);
        // The slot is still as the constructor left it, which shows that Finish did not run.
        EXPECT_EQ(V_VT(&call.results[0]), VT_EMPTY) << Narrow(c.message);
    }
}

TEST_F(UghHandlers, GetSettingsAnswersTrueWithoutSettingsAndMarksNothing)
{
    for (const wchar_t* source : {L"./Schema/Importers/Import_ugh", L"./Schema/Exporters/Export_ugh"}) {
        MethodCall call(2);
        call.Path("file.ugh");
        call.Object(1, nullptr);
        ASSERT_EQ(host_->Deliver(CookieOf(source, L"class:SupportsIo/GetSettings"), call.event), S_OK);
        EXPECT_EQ(V_VT(&call.results[0]), VT_BOOL) << Narrow(source);
        // Compares lVal with 1, so a handler answering VARIANT_TRUE, which is -1 in boolVal, would
        // fail here.
        EXPECT_EQ(call.results[0].lVal, 1) << Narrow(source);
        // The slot began as VT_EMPTY, so this type shows that the handler wrote the null object on
        // purpose.
        EXPECT_EQ(V_VT(&call.results[1]), VT_DISPATCH) << Narrow(source);
        EXPECT_EQ(V_DISPATCH(&call.results[1]), nullptr) << Narrow(source);
        EXPECT_EQ(call.event.handled, 0);
        EXPECT_EQ(call.event.preventDefault, 0);
    }
}

TEST_F(UghHandlers, DisconnectStopsEveryRegistrationAndTheHandlersGo)
{
    EXPECT_EQ(importer_->Disconnect(), S_OK);
    EXPECT_EQ(exporter_->Disconnect(), S_OK);
    EXPECT_EQ(host_->LiveRegistrations(), 0u);
    // Six stops match the six registrations: two handlers and the class itself on each side.
    EXPECT_EQ(host_->stopped.size(), 6u);
    EXPECT_EQ(importer_->Listener(0), nullptr);
    EXPECT_EQ(exporter_->Listener(1), nullptr);
}

TEST(UghFormatObjects, AnswerTheirTextsAndCarryAFile)
{
    // Made with new, as a host may do, and ended through Destroy, which deletes the object;
    // neither pointer may be used after that.
    CUghImport* import = new CUghImport();
    CUghExport* exporter = new CUghExport();
    IImportPlugin* in = import;
    IExportPluginWithSettings* out = exporter;
    EXPECT_STREQ(in->GetVersion(), "1.0");
    EXPECT_STREQ(in->GetExtension(), ".ugh");
    EXPECT_STREQ(in->GetDescription(), "Kinovane Files");
    EXPECT_STREQ(out->GetVersion(), "1.0");
    EXPECT_STREQ(out->GetExtension(), ".ugh");
    EXPECT_STREQ(out->GetDescription(), "Kinovane Files");

    TempFile file("format.ugh");
    OwnedCharacter source, target;
    Fill(source.Get());
    EXPECT_EQ(out->Export(file.Path(), source.Get(), nullptr, nullptr), kUghOk);
    EXPECT_EQ(in->Import(file.Path(), target.Get(), nullptr, nullptr), kUghOk);
    EXPECT_EQ(Dump(source.Top()), Dump(target.Top()));
    // Without a source character the save fails with code 1. It runs after the dumps are compared,
    // so it cannot affect the round trip.
    EXPECT_EQ(out->ExportSettings(file.Path(), nullptr, nullptr, nullptr), kUghFailed);
    in->Destroy();
    out->Destroy();
}

// The user interface declares the objects the handlers serve; a call of
// their "Import" method through the object model reaches the handler.
TEST(UghUserInterface, TheNativeObjectsExistAndTheirImportReachesTheHandler)
{
    CUserInterfaceRoot* record = nullptr;
    ComPtr<IUserClassRoot> root = StartRootOf(record, nullptr, false);
    ComPtr<IUserObject> top;
    ASSERT_EQ(root.As(&top), S_OK);
    // These are the same paths the handler classes name as their source; if the objects were
    // missing here, the handlers would have nothing to listen to.
    for (const wchar_t* path : {L"./Schema/Importers/Import_ugh", L"./Schema/Exporters/Export_ugh"}) {
        ComPtr<IUserObject> object = At(top.Get(), path);
        ASSERT_TRUE(object) << Narrow(path);
        EXPECT_EQ(TextOf(object.Get(), L"Desc"), L"Kinovane UGH Files");
        EXPECT_EQ(TextOf(object.Get(), L"FileExtension"), L".ugh");
    }

    ReportedMessages messages;
    TempFile file("interface.ugh");
    OwnedCharacter source, target;
    Fill(source.Get());
    ASSERT_EQ(WriteUghFile(file.Path(), source.Get(), nullptr, nullptr), kUghOk);

    ComPtr<CComImpl<Import_ugh_impl>> importer = Make<Import_ugh_impl>();
    // Only creates the handlers. Connect is not called, so they get no host and the import runs
    // without a window or a current character; the test registers the handler itself below.
    ASSERT_EQ(importer->CreateListeners(nullptr), S_OK);
    ComPtr<IUserObject> importObject = At(top.Get(), L"./Schema/Importers/Import_ugh");
    ComPtr<IUserObject> method = At(top.Get(), L"class:Importer/Import");
    ASSERT_TRUE(method);
    DWORD cookie = 0;
    // Slot 0 holds the "Import" handler and slot 1 the settings handler, in the order
    // CreateListeners fills them.
    ASSERT_EQ(importObject->Listen(static_cast<IKinovaneEvents*>(importer->Listener(0)), eventMethodCall, 1, ltInstance,
                                   method.Get(), &cookie),
              S_OK);
    // Serves only to build and own the parameters: the event inside it is not delivered, and the
    // result goes to a separate variant.
    MethodCall call(3, 1);
    call.Path(file.Path());
    call.Object(1, target.Get());
    call.Object(2, nullptr);
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(importObject->InvokeMethod(L"Import", call.params, 3, &result, 1), S_OK);
    EXPECT_EQ(V_VT(&result), VT_I4);
    EXPECT_EQ(V_I4(&result), kUghOk);
    EXPECT_EQ(Dump(source.Top()), Dump(target.Top()));
    // The registration ends while the handler still exists; Disconnect then releases the handler,
    // and the root is shut down last.
    importObject->StopListening(cookie);
    importer->Disconnect();
    root->Shutdown();
}

} // namespace
} // namespace kinovane::testing
