/*
 * Runs the real modal dialog against a small texture, with a timer callback playing the user. Each
 * round sets g_script, starts the timer and then calls SetAlphaValues, which blocks until
 * AnswerDialog has posted a button command.
 */
#include "TextureCommandFixture.h"
#include "dialogs/AlphaValuesDialog.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

using AlphaValuesDialog = TextureCommandFixture;

// The dialog runs modally; a timer on this thread fills it in and ends it.
struct DialogScript {
    const wchar_t* alphaText;
    int button;
};
DialogScript g_script;

void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = FindWindowW(nullptr, L"Set Alpha Values");
    if (!dialog)
        return;
    // The early return above leaves the timer running, so the search is repeated until the dialog
    // exists. Once it is found, the timer must stop, or it would answer again.
    KillTimer(nullptr, timer);
    if (g_script.alphaText)
        SetDlgItemTextW(dialog, 1174, g_script.alphaText);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(g_script.button, BN_CLICKED), 0);
}

TEST_F(AlphaValuesDialog, TheAlphaDialogKeepsItsChoiceAndClampsTheValue)
{
    SaveAlphaColorChoice({255, RGB(0, 0, 255) | 0xFF000000});
    // The first pixel has the colour saved above with alpha 0; the second differs and must stay
    // unchanged.
    Put(texture_.Get(), FromPixels(2, 1, {0x000000FF, 0x00000000}));

    g_script = {L"300", IDOK};
    SetTimer(nullptr, 0, 20, AnswerDialog);
    SetAlphaValues(context_, texture_.Get(), nullptr);
    EXPECT_EQ(LoadAlphaColorChoice().alpha, 255) << "300 is stored as 255";
    EXPECT_TRUE(ImageOf(texture_.Get()) == FromPixels(2, 1, {0xFF0000FF, 0x00000000}));

    g_script = {L"17", IDCANCEL};
    SetTimer(nullptr, 0, 20, AnswerDialog);
    SetAlphaValues(context_, texture_.Get(), nullptr);
    EXPECT_EQ(LoadAlphaColorChoice().alpha, 255) << "Cancel stores nothing";
    EXPECT_TRUE(ImageOf(texture_.Get()) == FromPixels(2, 1, {0xFF0000FF, 0x00000000}));

    // 17 is 0x11, the top byte expected in the first pixel.
    g_script = {L"17", IDOK};
    SetTimer(nullptr, 0, 20, AnswerDialog);
    SetAlphaValues(context_, texture_.Get(), nullptr);
    EXPECT_EQ(LoadAlphaColorChoice().alpha, 17);
    EXPECT_EQ(LoadAlphaColorChoice().color, RGB(0, 0, 255) | 0xFF000000u) << "the colour opened with is kept";
    EXPECT_TRUE(ImageOf(texture_.Get()) == FromPixels(2, 1, {0x110000FF, 0x00000000}));
}

} // namespace
} // namespace kinovane::testing
