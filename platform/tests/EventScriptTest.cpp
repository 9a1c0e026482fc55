/*
 * Tests the headless desktop's event scripts, from the parser's steps and errors to what a running
 * script delivers. ParseScript_Headless turns text into timed ScriptSteps, and RunScript_Headless
 * or the fixture's Script queues them on the desktop. Next and WaitEvent_Desktop then hand them
 * out as events, answers go to the responder, and shots write PNG files at their moment. The
 * screenshots are checked by sampling one pixel with an external Python probe. A replay loop at
 * the end runs the same script twice on a fresh desktop and expects identical events, menu
 * choices, clock and screen.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/KeyMap.h"
#include "platform/HeadlessBackend.h"
#include "platform/Menus.h"
#include "platform/Responder.h"
#include "platform/tests/DesktopFixture.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/RunCommand.h"

namespace {

// Each case gives a script, the number of steps it yields, and the kind and time of the first
// step. "key" and "click" each yield a press and a release, and "drag" yields three steps. "wait"
// yields no step of its own; it only delays the steps after it.
TEST(EventScript, ParsesEveryCommand) {
  struct Case {
    const char* line;
    std::size_t steps;
    EventKind first;
    int64_t at;
  };
  // The "type" case expects eight steps: four characters, each a down and an up, where the two
  // escaped bytes count as one character.
  const Case cases[] = {
      {"key a", 2, EventKind::KeyDown, 0},
      {"keydown return cmd shift", 1, EventKind::KeyDown, 0},
      {"keyup f3", 1, EventKind::KeyUp, 0},
      {"autokey left", 1, EventKind::AutoKey, 0},
      {"type Hi \xC2\xB5", 8, EventKind::KeyDown, 0},
      {"move 10 20", 1, EventKind::MouseMoved, 0},
      {"down 10 20 option", 1, EventKind::MouseDown, 0},
      {"up 10 20", 1, EventKind::MouseUp, 0},
      {"click -5 20", 2, EventKind::MouseDown, 0},
      {"drag 1 2 3 4", 3, EventKind::MouseDown, 0},
      {"wait 250\nsuspend", 1, EventKind::SuspendResume, 250},
      {"resume", 1, EventKind::SuspendResume, 0},
      {"quit", 1, EventKind::QuitRequest, 0},
      {"resize 800 600", 1, EventKind::ScreenResized, 0},
      {"  # a comment\n\n wait 5 # trailing\r\nkey x", 2, EventKind::KeyDown, 5},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps;
    std::string error;
    // Streaming the line and the error on failure shows which case broke, since all cases share
    // one loop.
    ASSERT_TRUE(ParseScript_Headless(c.line, steps, error)) << c.line << ": " << error;
    ASSERT_EQ(steps.size(), c.steps) << c.line;
    EXPECT_EQ(steps[0].event.kind, c.first) << c.line;
    EXPECT_EQ(steps[0].at, c.at) << c.line;
  }
  std::vector<ScriptStep> steps;
  std::string error;
  // An answer's text is everything after the item number, with the trailing blanks dropped and the
  // escaped multi-byte sequence stored as a single byte.
  ASSERT_TRUE(ParseScript_Headless("answer 2 Ohm \xCE\xA9 ok  ", steps, error)) << error;
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, ScriptStepKind::Answer);
  EXPECT_EQ(steps[0].answer.item, 2);
  ASSERT_EQ(steps[0].answer.texts.size(), 1u);
  EXPECT_EQ(steps[0].answer.texts[0], "Ohm \xBD ok");
  // A shot's file name keeps its inner space but loses the comment after it, and the shot takes
  // the time of the wait before it.
  ASSERT_TRUE(ParseScript_Headless("key a\nwait 40\nshot  run 1/\xCE\xA9.png  # mid-way", steps, error)) << error;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[2].kind, ScriptStepKind::Shot);
  EXPECT_EQ(steps[2].at, 40);
  // Steps remember their source line, counting from one, so that later shot failures can name it.
  EXPECT_EQ(steps[2].line, 3);
  EXPECT_EQ(steps[2].file, "run 1/\xCE\xA9.png");
}

// A failed parse returns false, gives the first bad line's number with a fixed message, and leaves
// the step list empty, even when earlier lines were valid.
TEST(EventScript, RefusesMalformedLinesWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"jump 1", "line 1: unknown command"},
      {"key a\nkey nosuchkey", "line 2: unknown key"},
      {"key a hyper", "line 1: unknown modifier"},
      {"wait -1", "line 1: wait needs milliseconds"},
      {"wait 99999999999999", "line 1: wait needs milliseconds"},
      {"click 10", "line 1: needs X Y"},
      {"click 10 y", "line 1: bad coordinate"},
      {"move 10 99999999", "line 1: bad coordinate"},
      {"drag 1 2 3", "line 1: drag needs X1 Y1 X2 Y2"},
      {"resize 10 10", "line 1: resize needs W H from 64 to 16384"},
      {"quit now", "line 1: takes no arguments"},
      {"answer x", "line 1: answer needs an item number"},
      {"wait 5\nshot # no file", "line 2: shot needs a file name"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseScript_Headless(c.text, steps, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(steps.empty());
  }
}

// A named fixture type, so that these tests run on a fresh headless desktop.
class Script : public HeadlessDesktop {};

TEST_F(Script, KeysArriveWithCodeCharacterAndModifiers) {
  struct Case {
    const char* line;
    uint8_t keyCode, character;
    uint16_t modifiers;
  };
  // Each case lists the key code, character and held modifiers expected for a key. An upper-case
  // letter implies shift, and a typed non-ASCII character has the unknown key code.
  const Case cases[] = {
      {"key q cmd", 0x0C, 'q', kCommandKey},
      {"key A", 0x00, 'A', kShiftKey},
      {"key 3 ctrl", 0x14, '3', kControlKey},
      {"key kp5", 0x57, '5', 0},
      {"key kpenter", 0x4C, 3, 0},
      {"key enter", 0x34, 3, 0},
      {"key left cmd", 0x7B, 28, kCommandKey},
      {"key f15 option", 0x71, 16, kOptionKey},
      {"type \xC2\xB5", kVkUnknown, 0xB5, 0},
  };
  for (const Case& c : cases) {
    HeadlessDesktop::Script(c.line);
    const Event down = Next();
    EXPECT_EQ(down.kind, EventKind::KeyDown) << c.line;
    EXPECT_EQ(down.keyCode, c.keyCode) << c.line;
    EXPECT_EQ(down.character, c.character) << c.line;
    EXPECT_EQ(down.modifiers & kModifierKeys, c.modifiers) << c.line;
    // While a scripted key is down, the desktop's modifier state reports the same modifiers the
    // event carries.
    EXPECT_EQ(Modifiers_Desktop(), c.modifiers) << c.line;
    EXPECT_EQ(Next().kind, EventKind::KeyUp) << c.line;
  }
}

// A script types all at once, far beyond the event queue's room: every key
// still arrives, in order.
TEST_F(Script, TypingBeyondTheQueueLosesNoKey) {
  std::string text;
  // Three times the queue's capacity makes the script outrun the queue, so the desktop must hold
  // the remaining steps until there is room.
  for (int32_t i = 0; i < 3 * static_cast<int32_t>(EventQueue::kCapacity); ++i) text += char('a' + i % 26);
  HeadlessDesktop::Script(("type " + text).c_str());
  std::string typed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Event down = Next();
    ASSERT_EQ(down.kind, EventKind::KeyDown) << i;
    typed += char(down.character);
    ASSERT_EQ(Next().kind, EventKind::KeyUp) << i;
  }
  EXPECT_EQ(typed, text);
}

TEST_F(Script, AnswersGoToTheResponder) {
  HeadlessDesktop::Script("answer 3 new name\nanswer 1\n");
  // Answers are queued with the responder at once, before any question is asked.
  EXPECT_EQ(PendingAnswers_Responder(), 2u);
  ModalQuestion q;
  q.templateId = 150;
  q.defaultItem = 1;
  ModalAnswer answer;
  ASSERT_TRUE(Ask_Responder(q, answer));
  // The scripted item overrides the question's default item.
  EXPECT_EQ(answer.item, 3);
  ASSERT_EQ(answer.texts.size(), 1u);
  EXPECT_EQ(answer.texts[0], "new name");
}

// An answer with a shot writes the screen as it is when the question is
// asked, the question's window on it, and then answers; a shot that cannot
// be written is kept as a failure with its line.
TEST_F(Script, AnswerShotHoldsTheScreenOfTheQuestion) {
  const int32_t w = Window({40, 60, 240, 200}, WindowFrame::Titled, "Question");
  ASSERT_GT(w, 0);
  Settle();
  PictureFolder_Test folder;
  std::filesystem::create_directory(folder.Path("taken"));
  const std::string script =
      "answer-shot " + folder.Path("asked.png") + " 2 typed text\nanswer-shot " + folder.Path("taken") + " 1\n";
  HeadlessDesktop::Script(script.c_str());
  // The shot must not exist yet, because it is written only when the question is asked.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("asked.png"))) << "written when asked, not before";
  // The paint happens after the script was queued but before the question, so the picture must
  // show it.
  Paint(w, MakePixel(0x20, 0xA0, 0x40));
  ModalQuestion q;
  q.defaultItem = 1;
  ModalAnswer answer;
  ASSERT_TRUE(Ask_Responder(q, answer));
  EXPECT_EQ(answer.item, 2);
  ASSERT_EQ(answer.texts.size(), 1u);
  EXPECT_EQ(answer.texts[0], "typed text");
  const std::string got = RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/platform/tests/png_probe.py " +
                                     folder.Path("asked.png") + " 140,130");
  // The probed pixel lies inside the window's content, and 640x480 is the fixture's screen size.
  EXPECT_EQ(got, "640x480 20A040");
  EXPECT_TRUE(ShotFailures_Headless().empty());
  // The second answer is still given even though its shot fails; the failure is only recorded.
  ASSERT_TRUE(Ask_Responder(q, answer));
  EXPECT_EQ(answer.item, 1);
  ASSERT_EQ(ShotFailures_Headless().size(), 1u);
  EXPECT_EQ(ShotFailures_Headless()[0].rfind("line 2: cannot create " + folder.Path("taken"), 0), 0u)
      << ShotFailures_Headless()[0];
  std::string error;
  std::vector<ScriptStep> steps;
  // An answer-shot without an item number is refused with the same message as a plain answer.
  EXPECT_FALSE(ParseScript_Headless("answer-shot x.png", steps, error));
  EXPECT_EQ(error, "line 1: answer needs an item number");
}

// The screen a shot holds is the one of its moment, whatever is drawn later,
// in the file named from the folder that was current when the script began.
TEST_F(Script, ShotHoldsTheScreenOfItsMoment) {
  const int32_t w = Window({40, 60, 240, 200}, WindowFrame::Titled, "Shot");
  ASSERT_GT(w, 0);
  Settle();
  Paint(w, MakePixel(0xE0, 0x20, 0x20));
  PictureFolder_Test folder;
  const std::filesystem::path started = std::filesystem::current_path();
  // The working folder is changed only while the script is queued, so a relative shot name must
  // resolve against the folder current at that moment.
  std::filesystem::current_path(folder.Path(""));
  HeadlessDesktop::Script("wait 100\nshot moment.png\nwait 100\nkey a");
  std::filesystem::current_path(started);
  Event e;
  // After 50 ms nothing is due and the shot at 100 ms is not yet written.
  EXPECT_FALSE(WaitEvent_Desktop(e, 50));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("moment.png")));
  // This wait runs the clock past 100 ms, which writes the shot while still returning no event.
  EXPECT_FALSE(WaitEvent_Desktop(e, 100));
  // This later blue paint must not reach the picture taken at 100 ms.
  Paint(w, MakePixel(0x20, 0x40, 0xE0));
  EXPECT_EQ(Next().kind, EventKind::KeyDown);
  // The clock reads exactly the script's 200 ms, which shows that waiting is driven by the
  // script's time.
  EXPECT_EQ(Now_Desktop(), 200);
  const std::string got = RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/platform/tests/png_probe.py " +
                                     folder.Path("moment.png") + " 140,130");
  EXPECT_EQ(got, "640x480 E02020");
  EXPECT_TRUE(ShotFailures_Headless().empty());
}

// Events due at a shot's moment but before it in the script are taken
// before the shot is written, so that it shows what they did.
TEST_F(Script, ShotFollowsTheEventsBeforeIt) {
  const int32_t w = Window({40, 60, 240, 200}, WindowFrame::Titled, "Shot");
  ASSERT_GT(w, 0);
  Settle();
  Paint(w, MakePixel(0xE0, 0x20, 0x20));
  PictureFolder_Test folder;
  // The key and the shot are both due at time zero, and the shot comes second in the script.
  HeadlessDesktop::Script(("key a\nshot " + folder.Path("after key.png")).c_str());
  ASSERT_EQ(Next().kind, EventKind::KeyDown);
  Paint(w, MakePixel(0x20, 0xA0, 0x40));
  // The shot is written only after the key's events were taken, so it shows the green painted
  // between them.
  EXPECT_EQ(Next().kind, EventKind::KeyUp);
  Event e;
  EXPECT_FALSE(WaitEvent_Desktop(e, 10));
  // Once the shot is written, nothing of the script is left pending.
  EXPECT_EQ(Pending_Headless(), 0u);
  // The file name contains a space, so the shell command quotes the path.
  const std::string got = RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/platform/tests/png_probe.py '" +
                                     folder.Path("after key.png") + "' 140,130");
  EXPECT_EQ(got, "640x480 20A040");
}

// A shot without its folder is refused with the script; one that cannot be
// written when its time comes is kept as a failure with its line.
TEST_F(Script, BadShotFilesAreReportedWithTheirLine) {
  PictureFolder_Test folder;
  std::string error;
  // A shot whose folder does not exist fails the whole script, and nothing is queued.
  EXPECT_FALSE(RunScript_Headless("wait 1\nshot " + folder.Path("missing/x.png"), error));
  EXPECT_EQ(error, "line 2: shot: no folder for " + folder.Path("missing/x.png"));
  EXPECT_EQ(Pending_Headless(), 0u);
  // A shot naming only a folder is refused as well.
  EXPECT_FALSE(RunScript_Headless("shot " + folder.Path(""), error));
  std::filesystem::create_directory(folder.Path("taken"));
  ASSERT_TRUE(RunScript_Headless("wait 5\n\nshot " + folder.Path("taken"), error)) << error;
  Event e;
  EXPECT_FALSE(WaitEvent_Desktop(e, 10));
  ASSERT_EQ(ShotFailures_Headless().size(), 1u);
  EXPECT_EQ(ShotFailures_Headless()[0].rfind("line 3: cannot create " + folder.Path("taken"), 0), 0u)
      << ShotFailures_Headless()[0];
}

// A small event loop of the kind the layers above will run: front clicks
// select, title bars drag, grow boxes size, the menu bar tracks, keys paint.
struct Trace {
  // Every non-null event the loop received, in order.
  std::vector<Event> events;
  // Results of the menu-bar tracking, one per click in the menu bar.
  std::vector<int32_t> menuChoices;
  std::vector<Pixel> screen;
  // The desktop clock once the loop has drained the script.
  int64_t endTime = 0;
};

// Builds the same desktop each time: a 480x360 screen, a File menu with two items, and two
// overlapping windows with grow and zoom boxes. It then runs the script and drives it with a small
// event loop. If the desktop cannot open, an empty trace is returned.
Trace Replay(const char* script) {
  Trace trace;
  DesktopOptions options;
  options.width = 480;
  options.height = 360;
  if (Open_Desktop(options) != kDesktopOk) return trace;
  ClearAll_Menus();
  NewMenu_Menus(2, "File");
  AppendItem_Menus(2, "New");
  AppendItem_Menus(2, "Close");
  InsertMenu_Menus(2, 0);
  WindowRequest request;
  request.frame = WindowFrame::TitledGrowZoom;
  request.content = {20, 50, 220, 200};
  request.title = "One";
  const int32_t one = NewWindow_Desktop(request);
  request.content = {150, 120, 400, 300};
  request.title = "Two";
  NewWindow_Desktop(request);
  std::string error;
  RunScript_Headless(script, error);
  Event e;
  // The loop keeps going while events arrive, or while script steps remain for later times, so the
  // whole script is consumed.
  while (WaitEvent_Desktop(e, 1000) || Pending_Headless() > 0) {
    // Null events carry nothing to record or handle.
    if (e.kind == EventKind::Null) continue;
    trace.events.push_back(e);
    int32_t window = 0;
    switch (e.kind) {
      case EventKind::MouseDown:
        switch (FindWindow_Desktop(e.where, window)) {
          case WindowPart::MenuBar:
            trace.menuChoices.push_back(MenuSelect_Menus(e.where));
            HiliteMenu_Menus(0);
            break;
          case WindowPart::Drag:
            // A click in a title bar brings a back window to the front before dragging it.
            if (window != FrontWindow_Desktop()) SelectWindow_Desktop(window);
            DragWindow_Desktop(window, e.where);
            break;
          case WindowPart::Grow:
            // The grow call limits the size to at least 84 wide and 32 high, up to 32767 either
            // way.
            GrowWindow_Desktop(window, e.where, 84, 32, 32767, 32767);
            break;
          case WindowPart::Content:
            if (window != FrontWindow_Desktop()) SelectWindow_Desktop(window);
            break;
          default:
            break;
        }
        break;
      case EventKind::KeyDown: {
        const int32_t front = FrontWindow_Desktop();
        if (Surface* s = ContentSurface_Desktop(front)) {
          // Each key paints a small bar whose place depends on the character modulo 16, so
          // different keys leave different marks.
          const int32_t x = (e.character % 16) * 10;
          FillRect_Surface(*s, {x, 10, x + 8, 30}, MakePixel(e.character, 0x40, 0x80));
          ContentDrawn_Desktop(front, {x, 10, x + 8, 30});
        }
        break;
      }
      case EventKind::Update: {
        std::vector<Rect> area;
        AcceptUpdate_Desktop(e.window, area);
        Surface* s = ContentSurface_Desktop(e.window);
        // Each update repaints the whole content, in one colour for window One and another for the
        // other window, so both replays draw the same pixels.
        FillRect_Surface(*s, s->Bounds(), e.window == one ? MakePixel(0xFF, 0xF0, 0xC0) : MakePixel(0xC0, 0xE0, 0xFF));
        ContentDrawn_Desktop(e.window, s->Bounds());
        break;
      }
      default:
        break;
    }
    // Resetting the event keeps a wait that returned nothing from handling the previous event
    // again.
    e = Event{};
  }
  // The screen is flushed before it is copied, so both traces compare what was really drawn.
  Flush_Desktop();
  trace.screen = Screen_Desktop().pixels;
  trace.endTime = Now_Desktop();
  ClearAll_Menus();
  Close_Desktop();
  return trace;
}

TEST(EventScriptReplay, SameScriptSameEventsAndScreen) {
  // The coordinates are chosen against the replay's window layout: the menu bar, One's title bar,
  // and One's grow box after the drag.
  const char* script =
      "wait 100\n"
      "click 100 100\n"                     // into window One, which comes to the front
      "wait 200\n"
      "type abc\n"
      "drag 60 40 90 70\n"                 // One's title bar
      "wait 100\n"
      "down 18 10\nwait 50\nmove 30 48\nwait 50\nup 30 48\n"  // File > Close
      "wait 300\n"
      "down 242 222\nwait 20\nmove 290 260\nwait 20\nup 290 260\n"  // One's grow box after the drag
      "key x cmd\n";
  const Trace first = Replay(script);
  const Trace second = Replay(script);
  ASSERT_GT(first.events.size(), 10u);
  // Events are compared one by one, and the kind's name is printed to point at a divergence.
  ASSERT_EQ(first.events.size(), second.events.size());
  for (std::size_t i = 0; i < first.events.size(); ++i) {
    EXPECT_TRUE(first.events[i] == second.events[i]) << i << " " << KindName_Events(first.events[i].kind);
  }
  EXPECT_EQ(first.menuChoices, second.menuChoices);
  ASSERT_EQ(first.menuChoices.size(), 1u);
  // The menu press, move and release pick the second item of menu 2.
  EXPECT_EQ(first.menuChoices[0], MenuResult_Menus(2, 2));
  EXPECT_EQ(first.endTime, second.endTime);
  ASSERT_FALSE(first.screen.empty());
  EXPECT_TRUE(first.screen == second.screen);
  // The drag and the grow really happened: both show up as notices.
  int moved = 0;
  int resized = 0;
  for (const Event& e : first.events) {
    moved += e.kind == EventKind::WindowMoved;
    resized += e.kind == EventKind::WindowResized;
  }
  // Exactly one move notice and one resize notice show that the drag and the grow took effect.
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(resized, 1);
}

}  // namespace
