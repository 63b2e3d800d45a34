// Edits and moves made through automation, outside the editor's own
// messages: the view scrolls at once, and the caret and the repaint reach
// the window when the thread's posted messages are handled.
#include "EditorTestSupport.h"

namespace kinovane::testing {
namespace {

// Handles the messages posted to the thread, and nothing else: no paint runs,
// so the window's update region stays readable.
void HandlePostedMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE))
        DispatchMessageW(&message);
}

std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(EditorTest, AMoveThroughAutomationScrollsAtOnceAndPlacesTheCaretWhenPostedMessagesAreHandled)
{
    SetText(Lines(200));
    HandlePostedMessages();
    events_->log.clear();
    ASSERT_EQ(selection_->MoveTo(3, 150, selMove, 7), S_OK);
    // The host hears of the scroll during the call.
    ASSERT_EQ(events_->log.size(), 2u);
    EXPECT_TRUE(events_->log[0].starts_with(L"VScroll")) << events_->log[0];
    LONG left = 0, top = 0, right = 0, bottom = 0;
    VARIANT_BOOL visible = VARIANT_FALSE;
    ASSERT_EQ(editor_->GetRectFromCoords(150, 3, &left, &top, &right, &bottom, &visible), S_OK);
    EXPECT_EQ(visible, VARIANT_TRUE);

    HandlePostedMessages();
    POINT caret = {};
    ASSERT_TRUE(GetCaretPos(&caret));
    EXPECT_EQ(caret.x, left);
    EXPECT_EQ(caret.y, top);
}

TEST_F(EditorTest, EditsThroughAutomationRepaintTheirLinesWhenPostedMessagesAreHandled)
{
    SetText(Lines(20));
    HandlePostedMessages();
    ValidateRect(window_, nullptr);
    // Two edits on lines 2 and 5, one batch: both lines are repainted.
    for (const long line : {2L, 5L}) {
        ASSERT_EQ(selection_->MoveTo(1, line, selMove, 0), S_OK);
        ASSERT_EQ(selection_->put_Text(Bstr(L"x")), S_OK);
    }
    HandlePostedMessages();
    RECT update = {};
    ASSERT_TRUE(GetUpdateRect(window_, &update, FALSE));
    for (const long line : {2L, 5L}) {
        const POINT at = PointOf(line, 1);
        EXPECT_TRUE(PtInRect(&update, at)) << line;
    }
    EXPECT_EQ(Text().substr(0, 20), "line 0\r\nline 1\r\nlxin");
}

} // namespace
} // namespace kinovane::testing
