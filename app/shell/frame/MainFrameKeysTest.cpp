// The frame's keys on the way to the menu bar: F10 or Alt pressed and
// released alone opens it whatever window holds the focus, as the loop
// hands the frame the keys; other keys or clicks between, other modifiers,
// or a binding on F10 keep it closed.
#include "FrameFixture.h"

#include "AcceleratorTable.h"
#include "KeyRouting.h"

#include <commctrl.h>

using namespace kinovane;
using namespace kinovane::testing;
using kinovane::shell::kModifierAlt;
using kinovane::shell::kModifierCtrl;
using kinovane::shell::kModifierShift;

namespace {

constexpr LPARAM kRepeat = LPARAM(1) << 30;
constexpr LPARAM kAltContext = LPARAM(1) << 29;

class FrameMenuKeys : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        previousReader_ = shell::SetModifierReader([this] { return held_; });
        SetWindowSubclass(window_, &FrameMenuKeys::Watch, 1, reinterpret_cast<DWORD_PTR>(this));
        // The keys go to a tree, which handles its own and never passes F10
        // or Alt on to the system.
        HWND& tree = tree_;
        EnumChildWindows(
            window_,
            [](HWND child, LPARAM out) -> BOOL {
                wchar_t name[64] = {};
                GetClassNameW(child, name, 64);
                if (std::wstring(name) != WC_TREEVIEWW || !IsWindowVisible(child))
                    return TRUE;
                *reinterpret_cast<HWND*>(out) = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&tree));
        ASSERT_NE(tree, nullptr);
        SetForegroundWindow(window_);
        SetFocus(tree);
        ASSERT_EQ(GetFocus(), tree);
    }
    void TearDown() override
    {
        if (window_)
            RemoveWindowSubclass(window_, &FrameMenuKeys::Watch, 1);
        shell::SetModifierReader(previousReader_);
        FrameFixture::TearDown();
    }

    // What the loop does with a message: the frame's routing first, then
    // dispatch when the frame leaves it. (The characters that translation
    // would add are left out: Alt with a letter is the system's own road to
    // a menu.)
    BOOL Loop(UINT message, WPARAM key, LPARAM flags = 0)
    {
        // Keys go to the tree, a click here to the frame itself. Test windows
        // of other processes on the same display can take the activation
        // and give it back with the focus on the frame, whose own F10 and
        // Alt would then open the menu bar: the focus goes back to the tree.
        const bool keyMessage = message >= WM_KEYFIRST && message <= WM_KEYLAST;
        if (keyMessage && GetFocus() != tree_)
            SetFocus(tree_);
        MSG msg{keyMessage ? tree_ : window_, message, key, flags, 0, {}};
        // A menu that opens runs its own loop until the Escape waiting for it.
        PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
        const BOOL passed = frame_->PreTranslateMessage(&msg);
        if (passed)
            DispatchMessageW(&msg);
        // An Escape no menu took is not for the next step.
        MSG left;
        while (PeekMessageW(&left, window_, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        return passed;
    }

    static LRESULT CALLBACK Watch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        if (message == WM_ENTERMENULOOP)
            ++reinterpret_cast<FrameMenuKeys*>(self)->menuLoops_;
        return DefSubclassProc(window, message, wParam, lParam);
    }

    shell::ModifierReader previousReader_;
    HWND tree_ = nullptr;
    DWORD held_ = 0;
    int menuLoops_ = 0;
};

} // namespace

TEST_F(FrameMenuKeys, F10OrAltAloneOpensTheMenuBarOnItsRelease)
{
    struct Step {
        UINT message;
        WPARAM key;
        LPARAM flags = 0;
        DWORD held = 0;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int menuLoops;
        BOOL lastDispatched; // the last step's message
    };
    const Case cases[] = {
        {"F10 as a system key", {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}, 1, FALSE},
        {"F10 as a plain key", {{WM_KEYDOWN, VK_F10}, {WM_KEYUP, VK_F10}}, 1, FALSE},
        {"F10 held: repeats then the release",
         {{WM_KEYDOWN, VK_F10}, {WM_KEYDOWN, VK_F10, kRepeat}, {WM_KEYDOWN, VK_F10, kRepeat}, {WM_KEYUP, VK_F10}},
         1,
         FALSE},
        {"another key between", {{WM_KEYDOWN, VK_F10}, {WM_KEYDOWN, 'X'}, {WM_KEYUP, VK_F10}}, 0, TRUE},
        {"another key released between", {{WM_KEYDOWN, VK_F10}, {WM_KEYUP, 'X'}, {WM_KEYUP, VK_F10}}, 0, TRUE},
        {"Shift+F10 asks for a context menu",
         {{WM_KEYDOWN, VK_F10, 0, kModifierShift}, {WM_KEYUP, VK_F10, 0, kModifierShift}},
         0,
         TRUE},
        {"Ctrl+F10", {{WM_KEYDOWN, VK_F10, 0, kModifierCtrl}, {WM_KEYUP, VK_F10}}, 0, TRUE},
        {"Alt+F10, Alt only in the message", {{WM_SYSKEYDOWN, VK_F10, kAltContext}, {WM_SYSKEYUP, VK_F10}}, 0, TRUE},
        {"a release without its press", {{WM_KEYUP, VK_F10}}, 0, TRUE},
        {"a second release", {{WM_KEYDOWN, VK_F10}, {WM_KEYUP, VK_F10}, {WM_KEYUP, VK_F10}}, 1, TRUE},
        {"Alt alone", {{WM_SYSKEYDOWN, VK_MENU, kAltContext, kModifierAlt}, {WM_SYSKEYUP, VK_MENU}}, 1, FALSE},
        {"the left Alt, released as a plain key",
         {{WM_SYSKEYDOWN, VK_LMENU, kAltContext, kModifierAlt}, {WM_KEYUP, VK_MENU}},
         1,
         FALSE},
        {"Alt with a key between",
         {{WM_SYSKEYDOWN, VK_MENU, kAltContext, kModifierAlt},
          {WM_SYSKEYDOWN, 'X', kAltContext, kModifierAlt},
          {WM_SYSKEYUP, VK_MENU}},
         0,
         TRUE},
        {"Alt with a click between",
         {{WM_SYSKEYDOWN, VK_MENU, kAltContext, kModifierAlt}, {WM_LBUTTONDOWN, 0}, {WM_SYSKEYUP, VK_MENU}},
         0,
         TRUE},
        {"Ctrl+Alt",
         {{WM_SYSKEYDOWN, VK_MENU, kAltContext, kModifierAlt | kModifierCtrl}, {WM_KEYUP, VK_MENU}},
         0,
         TRUE},
        {"Alt pressed, F10 released",
         {{WM_SYSKEYDOWN, VK_MENU, kAltContext, kModifierAlt}, {WM_KEYUP, VK_F10}},
         0,
         TRUE},
    };
    for (const Case& c : cases) {
        menuLoops_ = 0;
        BOOL last = TRUE;
        for (const Step& step : c.steps) {
            held_ = step.held;
            last = Loop(step.message, step.key, step.flags);
        }
        EXPECT_EQ(menuLoops_, c.menuLoops) << c.what;
        EXPECT_EQ(last, c.lastDispatched) << c.what;
    }
}

TEST_F(FrameMenuKeys, ABindingOnF10TakesTheKeyAndTheMenuBarStaysClosed)
{
    ComPtr<IUserObject> userInterface;
    ASSERT_EQ(host_->GetUserInterface(userInterface.put()), S_OK);
    ComPtr<IUserClassRoot> root;
    ASSERT_EQ(userInterface.As(&root), S_OK);
    ASSERT_EQ(root->MergeSchemaXML(L"<schema><Folder name=\"Scripts\"><Command name=\"Ten\" CommandID=\"39990\" "
                                   L"Key=\"F10\"/></Folder></schema>"),
              S_OK);
    EXPECT_FALSE(Loop(WM_KEYDOWN, VK_F10)) << "the binding takes the key";
    EXPECT_TRUE(Loop(WM_KEYUP, VK_F10));
    EXPECT_EQ(menuLoops_, 0);
}
