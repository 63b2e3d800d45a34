// Bindings, listeners, statements and the actions they run.
#include "UiTestHost.h"

#include "UiEvents.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// Leading blanks are trimmed but trailing ones stay, as "b " and "x " show. In "f(a(b)" the last
// "(" separates path from arguments, so the action is "f(a" and the argument "b". Without a
// closing ")", as in "f(open", the text after "(" is dropped.
TEST(UiStatements, SplitIntoPathActionAndArguments)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
        std::vector<std::string> arguments;
    } cases[] = {
        {"status.visible(false)", {"status", "visible"}, {"false"}},
        {"pages.showpage(Options, slide)", {"pages", "showpage"}, {"Options", "slide"}},
        {"enddialog", {"enddialog"}, {}},
        {"list.clear()", {"list", "clear"}, {}},
        {"a. b .text( x ,y)", {"a", "b ", "text"}, {"x ", "y"}},
        {"f(a(b)", {"f(a"}, {"b"}},
        {"f(open", {"f"}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        const UiStatement statement = ParseUiStatement(c.text);
        EXPECT_EQ(statement.names, c.names) << c.text;
        EXPECT_EQ(statement.arguments, c.arguments) << c.text;
    }
}

// The binding is declared under the root but names ok, so the click goes from ok through its
// listener record to the root, whose binding runs the script. Firing "CLICK" for a binding on
// "click" shows that case is ignored. Neither title nor nosuch exists.
TEST(UiBindings, ScriptsSetAttributesOfNamedElementsInOrder)
{
    UiFixture ui;
    ui.Load("<ui><window name='a'/><window name='b' visible='false'/><window name='ok'/>"
            "<onevent name='ok.click' script='a.visible(false); b.visible(true);\r\n title.text(Ready); "
            "nosuch.visible(false); b.width(70)'/></ui>");
    ui.Find("ok")->FireEvent("CLICK");
    EXPECT_FALSE(ui.Find("a")->IsVisible());
    EXPECT_TRUE(ui.Find("b")->IsVisible());
    EXPECT_EQ(ui.Find("b")->GetWidth(), 70); // a failed lookup ends only its statement
}

TEST(UiBindings, BindingsRunInDocumentOrderForTheirOwnNodeToo)
{
    UiFixture ui;
    ui.Load("<ui><window name='d' width='1'>"
            "<onevent name='poke' script='width(5)'/><onevent name='poke' script='width(9)'/>"
            "<onevent name='other' script='width(1000)'/></window></ui>");
    CUiElement* d = ui.Find("d");
    // Both poke scripts run, 5 first and then 9, so the final width tells the order. A width of
    // 1000 would mean that the binding for another event had run too.
    d->FireEvent("poke");
    EXPECT_EQ(d->GetWidth(), 9);
    ASSERT_EQ(d->GetBindings().size(), 3u);
    EXPECT_EQ(d->GetBindings()[0]->GetSource(), nullptr);
}

TEST(UiBindings, ListenersForwardEventsToTheirTargets)
{
    UiFixture ui;
    ui.Load("<ui><window name='src'/></ui>");
    CEventLog log;
    CUiElement* src = ui.Find("src");
    log.Watch(src, "click");
    src->FireEvent("click");
    src->FireEvent("mousemove");
    EXPECT_EQ(log.events, std::vector<std::string>{"click"});
    // Adding needs both a name and a target; with either one missing it is refused and registers
    // nothing.
    EXPECT_EQ(src->AddListener(nullptr, &log, true), 1);
    EXPECT_EQ(src->AddListener("x", nullptr, true), 1);
    // When removing, a null event matches the records of every event for this target, so the
    // second click leaves the log at one entry.
    src->AddListener(nullptr, &log, false);
    src->FireEvent("click");
    EXPECT_EQ(log.events.size(), 1u);
}

TEST(UiBindings, RemovingTheSourceDeletesBindingsThatNameIt)
{
    UiFixture ui;
    ui.Load("<ui><window name='holder'><onevent name='ok.click' script='x.visible(false)'/></window>"
            "<window name='ok'/><window name='x'/>"
            "<onevent name='ok.click' script='x.visible(false)'/></ui>");
    CUiElement* holder = ui.Find("holder");
    CUiElement* ok = ui.Find("ok");
    // The tree is built before any attribute is applied, so a binding finds
    // a source that comes later in the document.
    ASSERT_EQ(holder->GetBindings().size(), 1u);
    EXPECT_EQ(holder->GetBindings()[0]->GetSource(), ok);
    ASSERT_EQ(ui.root.GetBindings().size(), 1u);
    EXPECT_EQ(ui.root.GetBindings()[0]->GetSource(), ok);
    // One record forwards to holder, the other to the root. Destroying ok follows them to both
    // nodes, which then delete their bindings to ok.
    EXPECT_EQ(ok->GetListenerRecords().size(), 2u);
    ui.root.DestroyChild(ok);
    EXPECT_TRUE(ui.root.GetBindings().empty());
    EXPECT_TRUE(holder->GetBindings().empty());
}

TEST(UiBindings, DestroyingTheDeclaringNodeUnbindsFromTheSource)
{
    UiFixture ui;
    ui.Load("<ui><window name='ok'/><window name='decl'><onevent name='ok.click' script='enddialog'/></window></ui>");
    CUiElement* ok = ui.Find("ok");
    ASSERT_EQ(ok->GetListenerRecords().size(), 1u);
    ui.root.DestroyChild(ui.Find("decl"));
    // A record left behind would point at the deleted decl, and the next click would be forwarded
    // through that pointer.
    EXPECT_TRUE(ok->GetListenerRecords().empty());
    ok->FireEvent("click");
    EXPECT_TRUE(ui.root.posted.empty());
}

TEST(UiBindings, ABindingOnItsOwnNodeUnbindsCleanly)
{
    UiFixture ui;
    ui.Load("<ui><window name='self'><onevent name='self.click' script='enddialog'/></window></ui>");
    CUiElement* self = ui.Find("self");
    self->FireEvent("click"); // once through the binding, once through the listener (refused re-entry)
    EXPECT_EQ(ui.root.posted.size(), 1u);
    ui.root.DestroyChild(self);
}

TEST(UiBindings, ListenerCyclesDoNotRecurseForever)
{
    UiFixture ui;
    ui.Load("<ui><window name='a'/><window name='b'/></ui>");
    CUiElement* a = ui.Find("a");
    CUiElement* b = ui.Find("b");
    a->AddListener("ping", b, true);
    b->AddListener("ping", a, true);
    // The event goes from a to b and back to a, which is still firing ping and returns at once.
    // Coming back from this call is the whole test.
    a->FireEvent("ping");
    SUCCEED();
}

TEST(UiActions, PostDialogMessagesToTheHost)
{
    UiFixture ui;
    ui.Load("<ui><window name='pages'/><window name='list'/><window name='go'>"
            "<onevent name='click' script='pages.showpage(Options, slide); enddialog; list.clear(); "
            "pages.showpage()'/></window></ui>");
    CUiElement* pages = ui.Find("pages");
    ui.Find("go")->FireEvent("click");
    // Four statements give three messages, because showpage without an argument posts nothing. The
    // element addressed travels in lparam.
    ASSERT_EQ(ui.root.posted.size(), 3u);
    EXPECT_EQ(ui.root.posted[0].message, kUiShowPageMessage);
    EXPECT_EQ(ui.root.posted[0].text, "Options");
    EXPECT_EQ(ui.root.posted[0].lparam, reinterpret_cast<LPARAM>(pages));
    EXPECT_EQ(ui.root.posted[1].message, kUiEndDialogMessage);
    EXPECT_EQ(ui.root.posted[1].wparam, 0u);
    EXPECT_EQ(ui.root.posted[2].message, kUiClearMessage);
    EXPECT_EQ(ui.root.posted[2].lparam, reinterpret_cast<LPARAM>(ui.Find("list")));
}

TEST(UiActions, CommitGoesToTheTopmostAncestor)
{
    UiFixture ui;
    ui.Load("<ui><window><window name='deep'><onevent name='click' script='commit'/></window></window></ui>");
    ui.Find("deep")->FireEvent("click");
    EXPECT_EQ(ui.root.commits, 1);
}

TEST(UiActions, DialogOpensASingleControlAsACentredPopup)
{
    UiFixture ui(400, 300);
    // The path goes unquoted into the script, so it must hold no ";", "," or parenthesis, which
    // would split it. The files are read when the event fires and so must exist until then.
    const std::string one = WriteTempFile("<d><window name='dlg' width='100' height='50'/></d>");
    const std::string two = WriteTempFile("<d><window name='x1'/><window name='x2'/></d>");
    ui.Load("<ui><window name='go'><onevent name='one' script='dialog(" + one +
            ")'/><onevent name='two' script='dialog(" + two +
            ")'/><onevent name='none' script='dialog()'/></window></ui>");
    ui.Start();
    CUiElement* go = ui.Find("go");
    // A file with two controls and a call without a file both open nothing, and x1 does not stay
    // behind in the tree.
    go->FireEvent("two");
    go->FireEvent("none");
    EXPECT_TRUE(ui.root.GetPopups().empty());
    EXPECT_EQ(ui.Find("x1"), nullptr);
    go->FireEvent("one");
    ASSERT_EQ(ui.root.GetPopups().size(), 1u);
    CUiElement* dlg = ui.root.GetPopups()[0];
    EXPECT_EQ(dlg->GetName(), "dlg");
    EXPECT_EQ(dlg->GetParent(), nullptr);
    const RECT rect = dlg->GetRect();
    // Centred in the 400 x 300 host: (400 - 100) / 2 = 150 across and (300 - 50) / 2 = 125 down.
    EXPECT_EQ(rect.left, 150);
    EXPECT_EQ(rect.top, 125);
    EXPECT_EQ(ui.root.GetFocusElement(), dlg);
    EXPECT_TRUE(dlg->IsRedrawOn());
    DeleteFileA(one.c_str());
    DeleteFileA(two.c_str());
}

TEST(UiBindings, NamesAndEventsAreCut)
{
    CUiEventBinding binding(nullptr, nullptr);
    // Each part is cut by itself, so 300 characters of object name do not push out "click". A name
    // without a dot is all event and is cut to 127.
    binding.SetAttribute("name", (std::string(300, 'o') + ".click").c_str());
    EXPECT_EQ(binding.GetEventName(), "click");
    binding.SetAttribute("name", std::string(300, 'e').c_str());
    EXPECT_EQ(binding.GetEventName().size(), 127u);
    // An empty statement between two separators is kept, while the blank rest after the last ";"
    // is dropped.
    binding.SetAttribute("script", "a;;b;  ");
    EXPECT_EQ(binding.GetStatements(), (std::vector<std::string>{"a", "", "b"}));
}

} // namespace
} // namespace kinovane::testing
