// Undo requests: what reaches the root's undo handler, in which order, and
// what happens without one, with undo disabled, and while recording.
#include "EventTestSupport.h"
#include "streams/GrowingStream.h"
#include "streams/ObjectStreamFormat.h"
#include "StreamHelpers.h"

#include <functional>

namespace kinovane::testing {
namespace {

// Drives the root and its objects through the undo interfaces and compares log_ with the exact
// text expected. The fake handler writes the requests it gets to that log, so a missing, extra or
// misplaced one changes the string. SetUndoHandler installs the handler for the rest of a test,
// and creating objects then logs too, so some tests clear the log before the part they check.
// Between RecordEvents(TRUE) and RecordEvents(FALSE) the log shows only what reaches the handler
// at once; the rest appears when the recording ends.
class UndoRequests : public EventTest {
protected:
    ComPtr<IUndoUnitSink> Sink()
    {
        ComPtr<IUndoUnitSink> sink;
        EXPECT_EQ(root_.As(&sink), S_OK);
        return sink;
    }
    static ComPtr<IOleUndoUnit> Unit(const wchar_t* name)
    {
        ComPtr<IOleUndoUnit> unit;
        unit.Attach(new CTestUndoUnit(name));
        return unit;
    }
};

TEST_F(UndoRequests, WithoutAnEnabledHandlerRequestsFailAndChangesStillHappen)
{
    struct Case {
        const char* what;
        bool handler;
        HRESULT preventUndoUnits;
        HRESULT group; // what the fake handler answers, when there is one
    };
    // The case without a handler has to run first, since the handler that the second case installs
    // stays on the root. The log is not cleared between the cases, but the first one adds nothing
    // to it.
    const Case cases[] = {
        {"no handler", false, E_FAIL, E_FAIL},
        {"undo disabled", true, S_OK, S_OK}, // the handler still hears about prevention and groups
    };
    for (const Case& c : cases) {
        if (c.handler)
            SetUndoHandler()->enabled = false;
        EXPECT_EQ(folder_->BeginUndoGroup(L"Edit"), c.group) << c.what;
        EXPECT_EQ(folder_->EndUndoGroup(TRUE), c.group) << c.what;
        EXPECT_EQ(folder_->AddCopyUndoUnit(3, L"Copy"), E_FAIL) << c.what;
        EXPECT_EQ(Sink()->AddUndoUnit(Unit(L"mine").Get()), E_FAIL) << c.what;
        EXPECT_EQ(folder_->PreventUndoUnits(TRUE), c.preventUndoUnits) << c.what;
        // S_OK even here, because RequestPreventUpdates drops the result of its unit request.
        EXPECT_EQ(folder_->PreventUpdates(6, TRUE), S_OK) << c.what;
        auto made = Create(folder_.Get(), L"made", node_.Get());
        EXPECT_TRUE(IsLinked(made.Get())) << c.what;
        EXPECT_EQ(folder_->RemoveChild(made.Get()), S_OK) << c.what;
    }
    // Group boundaries reach a disabled handler so that it can pair them.
    EXPECT_EQ(log_.Lines(), L"begin(Edit) end(1) prevent(1)") << "a disabled handler is asked for no unit";
    // The handler is still disabled, which alone would give E_FAIL; E_INVALIDARG shows that the
    // null test comes first.
    EXPECT_EQ(Sink()->AddUndoUnit(nullptr), E_INVALIDARG);
}

TEST_F(UndoRequests, RequestsReachTheHandlerInTheOrderOfTheChanges)
{
    SetUndoHandler();
    auto other = Create(folder_.Get(), L"other", node_.Get());
    auto width = CreateProperty(L"width");
    log_.Clear();

    ASSERT_EQ(folder_->BeginUndoGroup(L"Edit"), S_OK);
    auto x = Create(folder_.Get(), L"x", node_.Get());
    Listen(x.Get(), L"x", eventMove, SOURCE_PHASE);
    // The move's unit is made and added before the x:move event fires, so a listener runs with the
    // unit already in place.
    ASSERT_EQ(other->MoveChild(x.Get(), nullptr), S_OK);
    // Two calls that differ only in the last argument leave a single property(x.width) in the log,
    // so just one of them asks for undo.
    ASSERT_EQ(x->FirePropertyChange(width.property.Get(), nullptr, nullptr, TRUE), S_OK);
    ASSERT_EQ(x->FirePropertyChange(width.property.Get(), nullptr, nullptr, FALSE), S_OK);
    ASSERT_EQ(x->AddCopyUndoUnit(3, L"Copy x"), S_OK);
    ASSERT_EQ(other->RemoveChild(x.Get()), S_OK);
    ASSERT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
    // Creation, property change and removal log one entry each, being plain requests; the move and
    // the copy are unit requests and log a make followed by an add.
    EXPECT_EQ(log_.Lines(), L"begin(Edit) create(x) make(movextoother) add(movextoother) x:move "
                            L"property(x.width) make(copyx) add(copyx) removal(x) end(1)");
}

TEST_F(UndoRequests, UnitRequestsAddWhatTheHandlerMade)
{
    auto handler = SetUndoHandler();
    CUserObject* folder = Record(folder_.Get());
    // Each request is paired with the name that the handler logs for its unit.
    const std::pair<std::function<HRESULT()>, const wchar_t*> requests[] = {
        {[&] { return rootRecord_->RequestMeshUndo(folder, 1, L"Mesh"); }, L"mesh"},
        {[&] { return rootRecord_->RequestMeshUndoEx(folder, 1, 2, 3, L"Mesh"); }, L"meshEx"},
        {[&] { return rootRecord_->RequestTextureUndo(folder, L"Paint"); }, L"texture"},
        {[&] { return rootRecord_->RequestTextureUndoEx(folder, 0, 0, 8, 8, L"Paint"); }, L"textureEx"},
        {[&] { return folder_->AddCopyUndoUnit(1, L"Copy"); }, L"copyfolder"},
    };
    struct Case {
        const char* what;
        bool makeUnits;
        HRESULT result;
        bool added;
    };
    // A null unit with S_OK is a success with nothing to add. The failure case leaves makeUnits
    // on, so the error code has to stop the add by itself.
    const Case cases[] = {
        {"a unit", true, S_OK, true},
        {"no unit", false, S_OK, false},
        {"a failure", true, E_OUTOFMEMORY, false},
    };
    for (const Case& c : cases) {
        handler->makeUnits = c.makeUnits;
        handler->unitResult = c.result;
        for (const auto& [request, unit] : requests) {
            log_.Clear();
            EXPECT_EQ(request(), c.result) << c.what;
            const std::wstring made = L"make(" + std::wstring(unit) + L")";
            EXPECT_EQ(log_.Lines(), c.added ? made + L" add(" + unit + L")" : made) << c.what;
        }
    }
}

TEST_F(UndoRequests, RecordedRequestsAndUnitsReplayInOrder)
{
    SetUndoHandler();
    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    // This request is queued whole, so its unit is made only on replay: make(updates6.1) follows
    // make(copyfolder) in the log although it was requested first.
    EXPECT_EQ(folder_->PreventUpdates(6, TRUE), S_OK);
    EXPECT_EQ(folder_->AddCopyUndoUnit(3, L"Copy"), S_OK);
    EXPECT_EQ(Sink()->AddUndoUnit(Unit(L"mine").Get()), S_OK);
    EXPECT_EQ(folder_->PreventUpdates(6, FALSE), S_OK);
    EXPECT_EQ(folder_->BeginUndoGroup(L"Later"), S_OK);
    EXPECT_EQ(log_.Lines(), L"make(copyfolder)") << "a unit is made at once, but added in turn";
    ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
    EXPECT_EQ(log_.Lines(), L"make(copyfolder) make(updates6.1) add(updates6.1) add(copyfolder) add(mine) "
                            L"make(updates6.0) add(updates6.0) begin(Later)");
}

TEST_F(UndoRequests, AGroupBegunFirstInARecordingIsQueuedWithItsSteps)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        const wchar_t* replayed;
    };
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ASSERT_EQ(folder_->CopyToStream(stream.Get(), kCopyAttributes), S_OK);
    const Case cases[] = {
        {"a group around a copy step",
         [&] {
             EXPECT_EQ(folder_->BeginUndoGroup(L"Edit"), S_OK);
             EXPECT_EQ(folder_->AddCopyUndoUnit(3, L"Copy"), S_OK);
             EXPECT_EQ(folder_->EndUndoGroup(TRUE), S_OK);
         },
         L"begin(Edit) add(copyfolder) end(1)"},
        {"attributes copied from a stream",
         [&] {
             // CopyToStream leaves the stream positioned after the data it wrote, so reading needs
             // a rewind. A failing ASSERT leaves only the lambda; the loop below still goes on to
             // its log checks.
             ASSERT_EQ(RewindStream(stream.Get()), S_OK);
             // The copy opens and closes a group of its own, logged as Copy folder, so both cases
             // replay as begin, add, end.
             EXPECT_EQ(folder_->CopyAttributesFromStream(stream.Get(), kCopyAttributes), S_OK);
         },
         L"begin(Copy folder) add(copyfolder) end(1)"},
    };
    SetUndoHandler();
    for (const Case& c : cases) {
        log_.Clear();
        ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
        c.change();
        EXPECT_EQ(log_.Lines(), L"make(copyfolder)") << c.what << ": only the unit is made before the recording ends";
        ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
        EXPECT_EQ(log_.Lines(), std::wstring(L"make(copyfolder) ") + c.replayed) << c.what;
    }
}

TEST_F(UndoRequests, BlockingEventsPreventsUndoUnitsForEachLevel)
{
    SetUndoHandler();
    // Nested levels are not merged: two blocks and two releases give four prevent calls, which
    // leaves any counting to the handler.
    ASSERT_EQ(root_->BlockEvents(TRUE), S_OK);
    ASSERT_EQ(root_->BlockEvents(TRUE), S_OK);
    ASSERT_EQ(root_->BlockEvents(FALSE), S_OK);
    ASSERT_EQ(root_->BlockEvents(FALSE), S_OK);
    EXPECT_EQ(folder_->BeginUndoGroup(L"Shown"), S_OK);
    EXPECT_EQ(log_.Lines(), L"prevent(1) prevent(1) prevent(0) prevent(0) begin(Shown)");
}

} // namespace
} // namespace kinovane::testing
