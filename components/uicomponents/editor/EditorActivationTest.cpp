// The editor makes itself its site's active control when a person presses
// into it or drags text over it, and gives that up when it is deactivated.
#include "EditorTestSupport.h"

#include <functional>

namespace kinovane::testing {
namespace {

// A client site that lets the control activate in the test's window and
// counts what the control tells it about UI activation.
class InPlaceSiteLog final : public CComObject<IOleClientSite, IOleInPlaceSite> {
public:
    explicit InPlaceSiteLog(HWND window) : window_(window) {}
    // Both counters start at zero in a new instance, and the test makes one per case, so counts
    // never carry over from one case to the next.
    int uiActivations = 0;
    int uiDeactivations = 0;

    STDMETHODIMP SaveObject() noexcept override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer**) noexcept override { return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() noexcept override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) noexcept override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetWindow(HWND* window) noexcept override
    {
        *window = window_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
    // S_OK is the consent in-place activation asks for; S_FALSE would refuse it.
    STDMETHODIMP CanInPlaceActivate() noexcept override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() noexcept override { return S_OK; }
    STDMETHODIMP OnUIActivate() noexcept override
    {
        ++uiActivations;
        return S_OK;
    }
    // A null frame and document tell the control there is no surrounding window to negotiate menus
    // or border space with. The position and clip match the 600 by 400 rectangle the test passes
    // to DoVerb.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                                  OLEINPLACEFRAMEINFO*) noexcept override
    {
        *frame = nullptr;
        *document = nullptr;
        *position = *clip = {0, 0, 600, 400};
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) noexcept override
    {
        ++uiDeactivations;
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivate() noexcept override { return S_OK; }
    STDMETHODIMP DiscardUndoState() noexcept override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() noexcept override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) noexcept override { return S_OK; }

private:
    HWND window_;
};

TEST_F(EditorTest, APressOrADragEnteringActivatesTheControlInPlace)
{
    ComPtr<IOleObject> ole;
    ASSERT_EQ(editor_.As(&ole), S_OK);
    ComPtr<IDropTarget> target;
    ASSERT_EQ(editor_.As(&target), S_OK);
    ComPtr<IDataObject> data;
    ASSERT_EQ(selection_.As(&data), S_OK);
    struct Case {
        const char* name;
        bool readOnly;
        // The lambdas capture by reference, so they read window_ as it stands when they run, after
        // the loop has refreshed it.
        std::function<void()> input;
        // Expected total after the input has run twice, and also the number of deactivations
        // expected after Close.
        int activations;
    } cases[] = {
        {"press", false,
         [&] {
             Mouse(WM_LBUTTONDOWN, PointOf(0, 1));
             Mouse(WM_LBUTTONUP, PointOf(0, 1));
         },
         1},
        {"drag enter", false,
         [&] {
             POINT at = PointOf(0, 1);
             // DragEnter takes screen coordinates, so the client point is converted first.
             ClientToScreen(window_, &at);
             // On the way in, effect lists what the source allows; on return it holds the one the
             // target chose. With no modifier key held, move wins over copy.
             DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
             EXPECT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, {at.x, at.y}, &effect), S_OK);
             EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
             // Ends the drag without a drop, so the second run begins with a new entry.
             target->DragLeave();
         },
         1},
        {"drag enter while read-only", true,
         [&] {
             POINT at = PointOf(0, 1);
             ClientToScreen(window_, &at);
             DWORD effect = DROPEFFECT_MOVE;
             EXPECT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, {at.x, at.y}, &effect), S_OK);
             // The call still succeeds when the text can't be changed; the refusal shows only in
             // the effect, and no activation may follow.
             EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
             target->DragLeave();
         },
         0},
    };
    for (const Case& c : cases) {
        // A fresh activation through a site that counts.
        ASSERT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
        ComPtr<InPlaceSiteLog> site;
        site.Attach(new InPlaceSiteLog(host_));
        ASSERT_EQ(ole->SetClientSite(site.Get()), S_OK);
        RECT rect = {0, 0, 600, 400};
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.Get(), 0, host_, &rect), S_OK) << c.name;
        ComPtr<IOleWindow> oleWindow;
        ASSERT_EQ(editor_.As(&oleWindow), S_OK);
        // Close and DoVerb may have replaced the control's window, so the handle is read again
        // before any input uses it.
        ASSERT_EQ(oleWindow->GetWindow(&window_), S_OK);
        SetText("one two");
        PutBool(L"ReadOnly", c.readOnly);
        // In-place activation alone must not count as UI activation, or the totals below would
        // prove nothing about the input.
        EXPECT_EQ(site->uiActivations, 0) << c.name;

        c.input();
        // The repeat shows that an already active control stays silent: a press takes the count
        // from 0 to 1, and the second leaves it at 1.
        c.input();
        EXPECT_EQ(site->uiActivations, c.activations) << c.name << ": once, however often";
        ASSERT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
        // Notifications must balance: one activation gives one deactivation, and the read-only
        // case gives none of either.
        EXPECT_EQ(site->uiDeactivations, c.activations) << c.name;
        // From here the editor is put back as a siteless, writable, in-place active control with a
        // current window_, ready for the next case or the fixture's cleanup.
        ASSERT_EQ(ole->SetClientSite(nullptr), S_OK);
        PutBool(L"ReadOnly", false);
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host_, &rect), S_OK);
        ASSERT_EQ(oleWindow->GetWindow(&window_), S_OK);
    }
}

} // namespace
} // namespace kinovane::testing
