// The nested loop of a modeless window run modally: the result it ends with,
// the owner disabled while it runs and given back its state, the key query
// that decides whether keys reach the window's controls, and a quit message
// handed on to the outer loop.
#include "ModalWindow.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace kinovane::uikit {
namespace {

using testing::CRecordingWindow;

// A pop-up owned by `owner` with an edit control; it answers the key query
// with `keyAnswer` and records whether its owner was disabled when its end
// message arrived.
class CModalProbe {
public:
    CModalProbe(HWND owner, LRESULT keyAnswer) : keyAnswer_(keyAnswer)
    {
        static const ATOM kClass = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"ModalProbe";
            return RegisterClassW(&windowClass);
        }();
        window = CreateWindowExW(0, MAKEINTATOM(kClass), L"probe", WS_POPUP | WS_CAPTION, 10, 10, 200, 100, owner,
                                 nullptr, GetModuleHandleW(nullptr), this);
        edit =
            CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 150, 20, window, nullptr, nullptr, nullptr);
    }

    std::wstring EditText() const
    {
        wchar_t text[64] = {};
        GetWindowTextW(edit, text, 64);
        return text;
    }

    HWND window = nullptr;
    HWND edit = nullptr;
    int keyQueries = 0;
    bool ownerDisabledAtEnd = false;
    bool destroyed = false;
    std::wstring textAtEnd;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<CModalProbe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == kMsgModalKeyQuery) {
            ++self->keyQueries;
            return self->keyAnswer_;
        }
        if (self && message == kMsgEndModal) {
            self->ownerDisabledAtEnd = !IsWindowEnabled(GetParent(window));
            self->textAtEnd = self->EditText();
        }
        if (self && message == WM_DESTROY)
            self->destroyed = true;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    LRESULT keyAnswer_;
};

TEST(ModalWindow, EndsWithThePostedResultAndGivesTheOwnerBackItsState)
{
    struct Case {
        bool ownerEnabled;
        INT_PTR result;
    };
    for (const Case& c : {Case{true, 7}, Case{false, 0}, Case{true, -3}}) {
        CRecordingWindow owner(300, 200, true);
        EnableWindow(owner.Handle(), c.ownerEnabled);
        CModalProbe probe(owner.Handle(), 1);
        EndModalWindow(probe.window, c.result);
        EXPECT_EQ(RunModalWindow(probe.window), c.result);
        EXPECT_TRUE(probe.ownerDisabledAtEnd) << "the owner takes no input while the window runs";
        EXPECT_TRUE(probe.destroyed);
        EXPECT_FALSE(IsWindow(probe.window));
        EXPECT_EQ(IsWindowEnabled(owner.Handle()) != FALSE, c.ownerEnabled);
    }
}

TEST(ModalWindow, KeysReachTheWindowsControlsOnlyWhenItLetsThemThrough)
{
    struct Case {
        LRESULT answer;
        const wchar_t* text;
    };
    for (const Case& c : {Case{1, L"ab"}, Case{0, L""}}) {
        CRecordingWindow owner(300, 200, true);
        CModalProbe probe(owner.Handle(), c.answer);
        PostMessageW(probe.edit, WM_CHAR, 'a', 1);
        PostMessageW(probe.edit, WM_CHAR, 'b', 1);
        // A key for a window outside the modal one is not asked about.
        PostMessageW(owner.Handle(), WM_KEYDOWN, VK_SPACE, 1);
        EndModalWindow(probe.window, 1);
        EXPECT_EQ(RunModalWindow(probe.window), 1);
        EXPECT_EQ(probe.keyQueries, 2) << "once per key message for the window or its controls";
        EXPECT_EQ(probe.textAtEnd, c.text);
    }
}

TEST(ModalWindow, AQuitMessageEndsTheLoopAndIsPostedAgain)
{
    CRecordingWindow owner(300, 200, true);
    CModalProbe probe(owner.Handle(), 1);
    PostQuitMessage(5);
    EXPECT_EQ(RunModalWindow(probe.window), 0);
    MSG quit{};
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the outer loop must still see it";
    EXPECT_EQ(quit.wParam, 5u);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    EXPECT_FALSE(IsWindow(probe.window)) << "no window is left pointing at an owner that goes";
}

TEST(ModalWindow, AMissingWindowAnswersAtOnce)
{
    EXPECT_EQ(RunModalWindow(nullptr), 0);
}

} // namespace
} // namespace kinovane::uikit
