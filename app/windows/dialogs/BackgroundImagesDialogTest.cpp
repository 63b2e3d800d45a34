// "Set Background Images" driven through its controls over a view that keeps
// the six pictures: the view it starts on, the limits of typed values, the
// scale's up-down, a picture chosen with Browse and taken away with Clear.
#include "TestHost.h"
#include "ThreadDialog.h"
#include "ViewStandIn.h"
#include "WindowCapture.h"
#include "dialogs/BackgroundImagesDialog.h"
#include "FileDialogs.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using Step = std::function<void(HWND)>;

// The defaults are what a view without a picture reports, and the tests count on them: the
// untouched Top view must show "1.00" and "0".
struct Picture {
    std::wstring file;
    float scale = 1, x = 0, y = 0;
};

// A view that keeps what the dialog sets, as the 3D view does, and counts
// the changes of the placement.
class CPictureView final : public CViewBaseOf<> {
public:
    // The string is newly allocated on each call and the caller has to free it. A view number
    // outside 0 to 5 makes at() throw, which in a noexcept method ends the process, so a wrong
    // number cannot go unnoticed.
    STDMETHODIMP GetBackImage(SHORT view, BSTR* file) noexcept override
    {
        *file = SysAllocString(pictures.at(size_t(view)).file.c_str());
        return S_OK;
    }
    STDMETHODIMP SetBackImage(SHORT view, BSTR file) noexcept override
    {
        // A null BSTR stands for an empty string by convention, and a std::wstring must not be
        // assigned from a null pointer, so null is kept as empty.
        pictures.at(size_t(view)).file = file ? file : L"";
        return S_OK;
    }
    STDMETHODIMP GetBackImageParams(SHORT view, float* scale, float* x, float* y) noexcept override
    {
        const Picture& picture = pictures.at(size_t(view));
        *scale = picture.scale, *x = picture.x, *y = picture.y;
        return S_OK;
    }
    STDMETHODIMP SetBackImageParams(SHORT view, float scale, float x, float y) noexcept override
    {
        Picture& picture = pictures.at(size_t(view));
        picture.scale = scale, picture.x = x, picture.y = y;
        // Counts every call, also one that sets the values the view already has, so a count of 0
        // shows that nothing was written back at all.
        ++placements;
        return S_OK;
    }
    std::array<Picture, 6> pictures;
    int placements = 0;
};

// A host that offers the texture readers' filters.
class CFilterHost final : public CTestHostOf<IEditCharacter> {
public:
    STDMETHODIMP GetTextureImportFilterList(BSTR* list) noexcept override
    {
        // The list holds nulls between its strings, so its length is given outright:
        // SysAllocString would stop after the first description. The array has 45 characters;
        // leaving out the literal's own terminator gives a string of 44 that still ends in the
        // null after the last pattern.
        static const wchar_t kList[] = L"PNG Files (*.png)\0*.png\0All Files (*.*)\0*.*\0";
        *list = SysAllocStringLen(kList, UINT(std::size(kList) - 1));
        return S_OK;
    }
};

std::wstring FieldText(HWND dialog, int id)
{
    wchar_t text[300] = {};
    GetDlgItemTextW(dialog, id, text, 300);
    return text;
}

// An edit control notifies its parent of the new text before the call returns, so the dialog has
// seen the change when the next step runs. Just the pointer is captured, so the text has to
// outlive the run, as a literal does.
Step Type(int id, const wchar_t* text)
{
    return [id, text](HWND dialog) { SetDlgItemTextW(dialog, id, text); };
}

Step Click(int id)
{
    // The click is sent, not posted, so the button's command has been handled by the time the step
    // ends.
    return [id](HWND dialog) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
}

Step ChooseView(int view)
{
    return [view](HWND dialog) {
        // LB_SETCURSEL moves the selection without notifying the parent, so the LBN_SELCHANGE of a
        // user's click is sent by hand. It comes second because a handler that asks the list for
        // its selection must find the new one.
        SendDlgItemMessageW(dialog, IDC_BACK_VIEWS, LB_SETCURSEL, WPARAM(view), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BACK_VIEWS, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_BACK_VIEWS)));
    };
}

LONG Spin(HWND dialog, int id)
{
    return LONG(SendDlgItemMessageW(dialog, id, UDM_GETPOS32, 0, 0));
}

TEST(BackgroundImageLimits, TypedValuesTakeTheNearestLimitAndTheStartViewIsAFlatOne)
{
    // NaN compares false with both limits, so a plain check for too small and too large would let
    // it through; its row demands the least scale.
    const struct {
        float typed, taken;
    } scales[] = {{0, 0.01f},   {-3, 0.01f}, {0.005f, 0.01f}, {0.01f, 0.01f},
                  {1.5f, 1.5f}, {10, 10},    {11, 10},        {std::numeric_limits<float>::quiet_NaN(), 0.01f}};
    for (const auto& c : scales)
        EXPECT_FLOAT_EQ(ClampBackgroundScale(c.typed), c.taken) << c.typed;
    const struct {
        LONG typed, taken;
    } offsets[] = {{0, 0}, {-250, -250}, {32000, 32000}, {32001, 32000}, {-40000, -32000}};
    for (const auto& c : offsets)
        EXPECT_EQ(ClampBackgroundOffset(c.typed), c.taken) << c.typed;
    // 5 is the last flat view and is kept; 6, the 3D view, and numbers beyond either end fall back
    // to 0.
    const struct {
        SHORT direction, start;
    } views[] = {{0, 0}, {4, 4}, {5, 5}, {6, 0}, {-1, 0}, {7, 0}};
    for (const auto& c : views)
        EXPECT_EQ(BackgroundStartView(c.direction), c.start) << c.direction;
}

class BackgroundImagesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        view_.Attach(new CPictureView());
        host_.Attach(new CFilterHost());
        // Each value differs from the defaults, so a field left unfilled shows up in the checks.
        view_->pictures[4] = {L"C:\\pictures\\front.png", 2.5f, -40, 12};
    }
    // The runner set by the Browse test refers to that test's local variables, so it must not stay
    // in place once the test is over.
    void TearDown() override { SetFileDialogRunner(nullptr); }
    // Runs the dialog over the view from `start` to its end through the steps.
    INT_PTR Run(SHORT start, const std::vector<Step>& steps)
    {
        INT_PTR answer = 0;
        // The dialog is modal, so the last step has to close it. Comparing the step counts exposes
        // a dialog that never opened or closed early, where later checks would read variables no
        // step had filled.
        EXPECT_EQ(RunDialogSteps(
                      owner_,
                      [&] {
                          CBackgroundImagesDialog dialog(view_.Get(), host_.Get(), start);
                          answer = dialog.Run(owner_.Handle());
                      },
                      steps),
                  steps.size());
        return answer;
    }
    CRecordingWindow owner_;
    ComPtr<CPictureView> view_;
    ComPtr<CFilterHost> host_;
};

TEST_F(BackgroundImagesDialog, ShowsTheStartViewsPictureAndChangesNothingByShowingIt)
{
    struct Shown {
        LRESULT chosen = -1;
        std::wstring path, x, y, scale;
        LONG scaleSpin = 0;
    };
    // Makes a step that copies the controls into `shown`. The step keeps a reference, so the
    // variable has to live until the run ends.
    const auto look = [](Shown& shown) {
        return [&shown](HWND dialog) {
            shown = {SendDlgItemMessageW(dialog, IDC_BACK_VIEWS, LB_GETCURSEL, 0, 0),
                     FieldText(dialog, IDC_BACK_PATH),
                     FieldText(dialog, IDC_BACK_OFFSET_X),
                     FieldText(dialog, IDC_BACK_OFFSET_Y),
                     FieldText(dialog, IDC_BACK_SCALE),
                     Spin(dialog, IDC_BACK_SCALE_SPIN)};
        };
    };
    Shown front, top, back;
    // View 4 is shown twice with view 0 in between, so a path left over from view 0 would be found
    // in `back`.
    EXPECT_EQ(Run(4, {look(front), ChooseView(0), look(top), ChooseView(4), look(back), Click(IDOK)}), IDOK);
    EXPECT_EQ(front.chosen, 4);
    EXPECT_EQ(front.path, L"C:\\pictures\\front.png");
    EXPECT_EQ(front.x, L"-40");
    EXPECT_EQ(front.y, L"12");
    EXPECT_EQ(front.scale, L"2.50");
    EXPECT_EQ(front.scaleSpin, 250);
    EXPECT_EQ(top.chosen, 0);
    EXPECT_EQ(top.path, L"");
    EXPECT_EQ(top.scale, L"1.00");
    EXPECT_EQ(top.x, L"0");
    EXPECT_EQ(back.path, front.path) << "choosing the view again shows it as it was";
    EXPECT_EQ(view_->placements, 0) << "filling the fields changes no picture";

    // The 3D pane's view starts on the first; Escape closes the dialog too.
    Shown started;
    // The dialog manager turns the Escape key into this command, so no keyboard input is needed.
    const Step escape = [](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); };
    EXPECT_EQ(Run(6, {look(started), escape}), IDCANCEL);
    EXPECT_EQ(started.chosen, 0);
}

TEST_F(BackgroundImagesDialog, TypedValuesGoToTheViewWithinTheirLimits)
{
    LONG spinAfterZero = 0, spinAfterEleven = 0;
    std::wstring scaleText;
    float afterZero = 0, afterEleven = 0;
    // Read while the dialog is open: the next typed scale replaces the view's value, and after the
    // run the first result would be gone.
    const Step readZero = [&](HWND dialog) {
        spinAfterZero = Spin(dialog, IDC_BACK_SCALE_SPIN);
        afterZero = view_->pictures[4].scale;
    };
    const Step readEleven = [&](HWND dialog) {
        spinAfterEleven = Spin(dialog, IDC_BACK_SCALE_SPIN);
        afterEleven = view_->pictures[4].scale;
        scaleText = FieldText(dialog, IDC_BACK_SCALE);
    };
    EXPECT_EQ(Run(4, {Type(IDC_BACK_SCALE, L"0"), readZero, Type(IDC_BACK_SCALE, L"11"), readEleven,
                      Type(IDC_BACK_OFFSET_X, L"40000"), Type(IDC_BACK_OFFSET_Y, L"-7"), Click(IDOK)}),
              IDOK);
    EXPECT_FLOAT_EQ(afterZero, 0.01f) << "a scale of 0 is the least one";
    // The up-down counts in hundredths: 0.01 is position 1, and 10 is position 1000.
    EXPECT_EQ(spinAfterZero, 1);
    EXPECT_FLOAT_EQ(afterEleven, 10.0f) << "a scale above 10 is 10";
    EXPECT_EQ(spinAfterEleven, 1000);
    EXPECT_EQ(scaleText, L"11") << "the typed text stays as typed";
    const Picture& front = view_->pictures[4];
    EXPECT_FLOAT_EQ(front.scale, 10.0f);
    EXPECT_FLOAT_EQ(front.x, 32000.0f) << "an offset past the limit is the limit";
    EXPECT_FLOAT_EQ(front.y, -7.0f);
    for (size_t view : {0u, 1u, 2u, 3u, 5u})
        EXPECT_FLOAT_EQ(view_->pictures[view].scale, 1.0f) << "another view is untouched: " << view;
}

TEST_F(BackgroundImagesDialog, TheScaleUpDownRewritesTheFieldInHundredths)
{
    std::wstring shown;
    const Step scroll = [&](HWND dialog) {
        const HWND spin = GetDlgItem(dialog, IDC_BACK_SCALE_SPIN);
        SendMessageW(spin, UDM_SETPOS32, 0, 375);
        // This is the message an up-down sends its parent when scrolled, with the position in the
        // high word and its own handle in lParam. Position 375 must become "3.75" in the field and
        // 3.75 in the view.
        SendMessageW(dialog, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 375), reinterpret_cast<LPARAM>(spin));
        shown = FieldText(dialog, IDC_BACK_SCALE);
    };
    EXPECT_EQ(Run(2, {scroll, Click(IDOK)}), IDOK);
    EXPECT_EQ(shown, L"3.75");
    EXPECT_FLOAT_EQ(view_->pictures[2].scale, 3.75f);
}

TEST_F(BackgroundImagesDialog, BrowseSetsThePictureAndClearTakesItAwayWithItsPlacement)
{
    std::string offered;
    // Takes the place of the system's file dialog: TRUE with a path in lpstrFile is what a user's
    // choice gives.
    SetFileDialogRunner([&](OPENFILENAMEA& dialog, bool save) {
        EXPECT_FALSE(save);
        // The filter has nulls inside, so a fixed length is copied: 18 and 6 characters for the
        // first pair, 16 and 4 for the second, and the null that closes the list make 45.
        offered.assign(dialog.lpstrFilter, 45);
        strcpy_s(dialog.lpstrFile, dialog.nMaxFile, "C:\\pictures\\side.png");
        return TRUE;
    });
    std::wstring chosenPath, clearedPath, clearedScale, clearedX;
    std::wstring sideFile;
    const Step afterBrowse = [&](HWND dialog) {
        chosenPath = FieldText(dialog, IDC_BACK_PATH);
        // Kept before Clear runs, which empties the view's file.
        sideFile = view_->pictures[4].file;
    };
    const Step afterClear = [&](HWND dialog) {
        clearedPath = FieldText(dialog, IDC_BACK_PATH);
        clearedScale = FieldText(dialog, IDC_BACK_SCALE);
        clearedX = FieldText(dialog, IDC_BACK_OFFSET_X);
    };
    EXPECT_EQ(Run(4, {Click(IDC_BACK_BROWSE), afterBrowse, Click(IDC_BACK_CLEAR), afterClear, Click(IDOK)}), IDOK);
    EXPECT_EQ(offered, std::string("PNG Files (*.png)\0*.png\0All Files (*.*)\0*.*\0\0", 45))
        << "the texture readers' filters are offered";
    EXPECT_EQ(sideFile, L"C:\\pictures\\side.png");
    EXPECT_EQ(chosenPath, L"C:\\pictures\\side.png");
    EXPECT_EQ(clearedPath, L"");
    EXPECT_EQ(clearedScale, L"1.00");
    EXPECT_EQ(clearedX, L"0");
    // This view began with scale 2.5 and offsets -40 and 12, so the defaults show that the
    // placement was reset along with the picture.
    const Picture& front = view_->pictures[4];
    EXPECT_EQ(front.file, L"");
    EXPECT_FLOAT_EQ(front.scale, 1.0f);
    EXPECT_FLOAT_EQ(front.x, 0.0f);
    EXPECT_FLOAT_EQ(front.y, 0.0f);
}

} // namespace
} // namespace kinovane::testing
