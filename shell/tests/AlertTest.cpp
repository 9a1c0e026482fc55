#include "shell/Alert.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "base/SysCalls.h"
#include "platform/FileSys.h"
#include "shell/Mouse.h"
#include "shell/tests/AlertFixture.h"
#include "shell/tests/TemplatePicture.h"

namespace {

using AlertTest = AlertFixture;

// Which button a person presses, as the item number of the template, and what
// the caller gets back.
struct YesNoCancelCase {
  int32_t defaultAnswer;
  int32_t templateId;
  int32_t itemPressed;
  int32_t result;
};

TEST_F(AlertTest, YesNoCancelMapsItemsToAnswers) {
  const YesNoCancelCase cases[] = {
      {1, 134, 1, 1}, {1, 134, 2, 2}, {1, 134, 3, 3},  // Yes, Cancel, No
      {3, 135, 1, 3}, {3, 135, 2, 2}, {3, 135, 3, 1},  // No, Cancel, Yes
      {2, 136, 1, 2}, {2, 136, 2, 3}, {2, 136, 3, 1},  // Cancel, No, Yes
      {0, 136, 3, 1},
  };
  for (const YesNoCancelCase& c : cases) {
    Reset_Responder();
    Answer(c.itemPressed);
    EXPECT_EQ(YesNoCancel_Alert("Save changes?", c.defaultAnswer), c.result) << c.defaultAnswer << " " << c.itemPressed;
    EXPECT_EQ(Last().templateId, c.templateId);
    EXPECT_EQ(Last().defaultItem, 1);
  }
}

TEST_F(AlertTest, YesNoCancelDefaultThreeFramesNoAndAnswersIt) {
  // Nobody answers: the default button (the framed one) is taken.
  EXPECT_EQ(YesNoCancel_Alert("Quit?", 3), 3);
  ASSERT_EQ(Last().texts.size(), 4u);
  EXPECT_EQ(Last().texts[0], "No");
  EXPECT_EQ(Last().texts[3], "Quit?");
}

TEST_F(AlertTest, YesNoUsesTheTemplateOfTheDefault) {
  Answer(1);
  EXPECT_TRUE(YesNo_Alert("Go?", true));
  EXPECT_EQ(Last().templateId, 133);
  Answer(1);
  EXPECT_FALSE(YesNo_Alert("Go?", false));
  EXPECT_EQ(Last().templateId, 132);
  Answer(2);
  EXPECT_TRUE(YesNo_Alert("Go?", false));
  EXPECT_FALSE(YesNo_Alert("Go?", false));  // default No
}

struct ChoiceCase {
  const char* titles[3];
  int32_t defaultButton;
  int32_t expectedDefaultItem;  // what Return presses
  int32_t answerItem;           // 0: nobody answers
  int32_t result;
};

TEST_F(AlertTest, ChoiceShowsTitledButtonsAndMapsItems) {
  const ChoiceCase cases[] = {
      {{"", "No", "Yes"}, 0, 0, 4, 3},    // empty first title hidden, no default
      {{"", "No", "Yes"}, 0, 0, 0, 2},    // nobody answers: the first button shown
      {{"A", "", "C"}, 2, 0, 2, 1},       // default on a hidden button is no default
      {{"A", "B", "C"}, 2, 3, 0, 2},      // a valid default is what Return gives
      {{"A", "B", "C"}, 3, 4, 1, 1},      // item 1 ends with 1 when the default is valid
      {{"A", "B", ""}, 1, 2, 3, 2},
  };
  for (const ChoiceCase& c : cases) {
    Reset_Responder();
    if (c.answerItem > 0) Answer(c.answerItem);
    EXPECT_EQ(Choice_Alert("Which?", StrRef::FromC(c.titles[0]), StrRef::FromC(c.titles[1]),
                           StrRef::FromC(c.titles[2]), c.defaultButton), c.result)
        << c.titles[0] << c.titles[1] << c.titles[2] << " " << c.defaultButton;
    const ModalQuestion& q = Asked_Responder().front();
    EXPECT_EQ(q.templateId, 137);
    EXPECT_EQ(q.defaultItem, c.expectedDefaultItem);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(q.texts[std::size_t(k + 1)], c.titles[k]);
    EXPECT_EQ(q.texts[4], "Which?");
  }
}

TEST_F(AlertTest, ChoiceIgnoresHiddenButtonsAndAsksAgain) {
  Answer(2);  // button 1 has no title: ignored
  Answer(3);
  EXPECT_EQ(Choice_Alert("Pick", "", "Two", "Three", 0), 2);
  EXPECT_EQ(Asked_Responder().size(), 2u);
}

// Without any titled button nobody could ever end the dialog: it is not shown
// and the answer is 0, as when the dialog cannot be made.
TEST_F(AlertTest, ChoiceWithoutAnyButtonDoesNotHang) {
  EXPECT_EQ(Choice_Alert("Nothing to press", "", "", "", 0), 0);
  EXPECT_EQ(Choice_Alert("Nothing to press", "", "", "", 2), 0);
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(AlertTest, ReturnDoesNothingWithoutADefault) {
  // Return, Escape and Enter press nothing without default and cancel
  // buttons; the click on "Yes" (item 4) ends the dialog.
  InstallShownProc_TemplateDialog([](TemplateDialogPtr d) {
    Rect content;
    ContentRect_Desktop(d->window, content);
    const Rect& yes = Item_TemplateDialog(d, 4)->box;
    const std::string script = "key return\nkey escape\nkey enter\nclick " +
                               std::to_string(content.left + (yes.left + yes.right) / 2) + " " +
                               std::to_string(content.top + (yes.top + yes.bottom) / 2) + "\n";
    std::string error;
    RunScript_Headless(script, error);
    InstallShownProc_TemplateDialog(nullptr);
  });
  SetAutoAnswer_Responder(AutoAnswer::Never);
  EXPECT_EQ(Choice_Alert("Really?", "", "No", "Yes", 0), 3);
  EXPECT_EQ(BeepCount_Desktop(), 0);
}

TEST_F(AlertTest, TruncatedRepromptCutsToTheVariable) {
  char text[9] = "old";  // HIGH 8
  Answer(1, {"abcdefghijkl"});
  Answer(1, {});  // confirms what the dialog shows
  ASSERT_TRUE(EditString_Alert("Name", text));
  EXPECT_STREQ(text, "abcdefgh");
  ASSERT_EQ(Asked_Responder().size(), 2u);
  EXPECT_EQ(Asked_Responder()[0].texts[2], "Name");
  EXPECT_EQ(Asked_Responder()[1].texts[2], "Truncated: Name");
  EXPECT_EQ(Asked_Responder()[1].texts[3], "abcdefgh");
  EXPECT_FALSE(Cancelled_Alert);
}

TEST_F(AlertTest, Edit2StringsMarksOnlyTheLongText) {
  char first[20] = "one";
  char second[5] = "two";
  Answer(1, {"short", "toolongtext"});
  Answer(1);
  ASSERT_TRUE(Edit2Strings_Alert("First", first, "Second", second));
  EXPECT_STREQ(first, "short");
  EXPECT_STREQ(second, "tool");
  const ModalQuestion& again = Asked_Responder()[1];
  EXPECT_EQ(again.templateId, 153);
  EXPECT_EQ(again.texts[2], "First");
  EXPECT_EQ(again.texts[5], "Truncated: Second");
}

TEST_F(AlertTest, CancelLeavesTheTextAndSaysSo) {
  char text[16] = "keep";
  Answer(2, {"changed"});
  EXPECT_FALSE(EditString_Alert("Name", text));
  EXPECT_STREQ(text, "keep");
  EXPECT_TRUE(Cancelled_Alert);
  Answer(1, {"new"});
  EXPECT_TRUE(EditString_Alert("Name", text));
  EXPECT_FALSE(Cancelled_Alert);
}

// Our engine has no 255-character item limit: a big string comes back whole.
TEST_F(AlertTest, BigStringKeepsMoreThan255Characters) {
  char text[1024] = "";
  const std::string typed(900, 'x');
  Answer(1, {typed});
  ASSERT_TRUE(EditBigString_Alert("Comment", text, false));
  EXPECT_EQ(std::string(text), typed);
  EXPECT_EQ(Last().templateId, 2000);
  EXPECT_EQ(Last().defaultItem, 0);  // Return makes a new line
  Answer(1, {typed});
  ASSERT_TRUE(EditBigString_Alert("Comment", text, true));
  EXPECT_EQ(Last().defaultItem, 1);
}

TEST_F(AlertTest, BigStringRevertPutsBackTheGivenText) {
  char text[64] = "original";
  SetAutoAnswer_Responder(AutoAnswer::Never);
  InstallShownProc_TemplateDialog([](TemplateDialogPtr d) {
    // Typing replaces the selected text; Revert brings the original back,
    // and Enter confirms it.
    Rect content;
    ContentRect_Desktop(d->window, content);
    const Rect& revert = Item_TemplateDialog(d, 3)->box;
    const std::string script = "type new\nclick " + std::to_string(content.left + revert.left + 5) + " " +
                               std::to_string(content.top + revert.top + 5) + "\nkey enter\n";
    std::string error;
    RunScript_Headless(script, error);
    InstallShownProc_TemplateDialog(nullptr);
  });
  ASSERT_TRUE(EditBigString_Alert("Text", text, false));
  EXPECT_STREQ(text, "original");
}

struct NumberCase {
  const char* typed;
  int32_t result;
};

TEST_F(AlertTest, NumberReadsWholeEngineeringNumbers) {
  const NumberCase cases[] = {{"1k", 1000}, {"34x", 12}, {"-7", -7}, {"1.5", 12}, {"", 12}, {"3G", 12}};
  for (const NumberCase& c : cases) {
    Answer(1, {c.typed});
    EXPECT_EQ(Number_Alert("Count", 12), c.result) << c.typed;
  }
  Answer(2, {"99"});
  EXPECT_EQ(Number_Alert("Count", 12), 12);
  EXPECT_EQ(Number_Alert("Count", 12), 12);  // nobody answers: the preset "12" is confirmed
  EXPECT_EQ(Last().texts[3], "12");
}

TEST_F(AlertTest, RealAndFixedAcceptMagnitudeLetters) {
  Answer(1, {"2.5m"});
  EXPECT_DOUBLE_EQ(Real_Alert("Time", 1.0), 0.0025);
  Answer(1, {"abc"});
  EXPECT_DOUBLE_EQ(Fixed_Alert("Gain", 1.5, 2), 1.5);
  EXPECT_DOUBLE_EQ(Fixed_Alert("Gain", 1.5, 2), 1.5);
  EXPECT_NE(Last().texts[3].find("1.50"), std::string::npos);
}

TEST_F(AlertTest, IOErrorBeepsAndAppendsTheFileResult) {
  int64_t length = 0;
  EXPECT_FALSE(Lookup_IOFiles("/no/such/folder/file.dat", length));
  const int32_t beeps = BeepCount_SysCalls();
  IOError_Alert("Cannot open the settings");
  EXPECT_EQ(BeepCount_SysCalls(), beeps + 1);
  char words[80] = {};
  Message_IOFiles(GetError_IOFiles(), words);
  EXPECT_EQ(Last().templateId, 131);
  EXPECT_EQ(Last().texts[1], "Cannot open the settings: " + std::string(words));
}

TEST_F(AlertTest, EveryAlertRestoresTheCursorShape) {
  SetCursorShape_Mouse(CursorShape::Watch);
  CursorShape during = CursorShape::Watch;
  static CursorShape* seen = nullptr;
  seen = &during;
  InstallShownProc_TemplateDialog([](TemplateDialogPtr) { *seen = GetCursorShape_Mouse(); });
  OK_Alert("Done");
  EXPECT_EQ(during, CursorShape::Arrow);
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Watch);
  char text[8] = "";
  during = CursorShape::Watch;
  EditString_Alert("x", text);
  EXPECT_EQ(during, CursorShape::Arrow);
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Watch);
  SetCursorShape_Mouse(CursorShape::Arrow);
}

TEST_F(AlertTest, BigAlertJoinsItsFourTexts) {
  Big_Alert("a", "b", "c", "d");
  EXPECT_EQ(Last().templateId, 160);
  EXPECT_EQ(Last().texts[1], "abcd");
  Bell_Alert(0.0, 0);
}

TEST_F(AlertTest, BellSoundsAtLeastOnce) {
  const int32_t before = BeepCount_SysCalls();
  Bell_Alert(0.0, 0);
  Bell_Alert(0.0, 3);
  EXPECT_EQ(BeepCount_SysCalls(), before + 4);
}

TEST_F(AlertTest, ShowDialogsDropEdits) {
  Answer(1, {"edited"});
  ShowString_Alert("Prompt", "shown");
  EXPECT_EQ(Last().texts[3], "shown");
  Answer(2);
  Show2Strings_Alert("P1", "t1", "P2", "t2");
  EXPECT_TRUE(Cancelled_Alert);
  // Return does not close the long view: only its buttons do.
  ShowBigString_Alert("Long", "text");
  EXPECT_EQ(Last().defaultItem, 0);
}

// Without a person and without a scripted answer, the default button answers;
// the log keeps what was asked and the item that answered it, a script's
// answer as well, in the order the questions came.
TEST_F(AlertTest, AnsweredAlertsGoToTheLog) {
  ASSERT_EQ(Initialize_IOBase(), 0);
  const std::string home(DefaultDir_IOBase);
  const std::string dir = testing::TempDir() + "qb_alertlog_" + std::to_string(getpid()) + "/";
  MakeFolder_FileSys(dir);
  ASSERT_EQ(SetDirectory_IOBase(StrRef(std::string_view(dir))), 0);
  InitModule_LogUtil();
  OpenLog_LogUtil();
  EXPECT_TRUE(YesNo_Alert("Overwrite the file?", true));
  Answer(2);
  EXPECT_FALSE(YesNo_Alert("Keep the old one?", true));
  EXPECT_TRUE(YesNo_Alert("Replace it?", true));
  // A question longer than a log line is cut short before its answer.
  const std::string longer = "Keep " + std::string(300, 'x') + "?";
  Answer(2);
  EXPECT_FALSE(YesNo_Alert(StrRef(std::string_view(longer)), true));
  CloseLog_LogUtil();
  std::ifstream in(dir + "QB_Log.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  const std::size_t asked = log.find("Dialog 133: Yes No Overwrite the file? -> item 1");
  const std::size_t scripted = log.find("Dialog 133: Yes No Keep the old one? -> item 2");
  const std::size_t after = log.find("Dialog 133: Yes No Replace it? -> item 1");
  EXPECT_NE(asked, std::string::npos) << log;
  ASSERT_NE(scripted, std::string::npos) << log;
  ASSERT_NE(after, std::string::npos) << log;
  EXPECT_LT(asked, scripted);
  EXPECT_LT(scripted, after);
  const std::size_t cut = log.find("Dialog 133: Yes No Keep xxx", after);
  ASSERT_NE(cut, std::string::npos) << log;
  const std::size_t start = log.rfind('\n', cut) + 1;
  const std::string line = log.substr(start, log.find_first_of("\r\n", cut) - start);
  EXPECT_TRUE(line.ends_with("xxx... -> item 2")) << line;
  EXPECT_EQ(line.size(), 255U) << line;
  Remove_FileSys(dir + "QB_Log.txt");
  RemoveFolder_FileSys(dir);
  SetDirectory_IOBase(StrRef(std::string_view(home)));
}

TEST_F(AlertTest, AlertsWithoutADesktopAnswerTheirDefault) {
  Close_Desktop();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  EXPECT_EQ(YesNoCancel_Alert("No screen yet", 3), 3);
  EXPECT_EQ(Choice_Alert("Go on?", "Stop", "Go", "", 2), 2);
  Answer(2);
  EXPECT_EQ(Choice_Alert("Go on?", "Stop", "Go", "", 2), 1);
  char text[8] = "kept";
  EXPECT_TRUE(EditString_Alert("Name", text));
  EXPECT_STREQ(text, "kept");
}

// Pictures of a message, a choice and a question with a field: every text,
// button and field shows in its place; the PNGs are for a person to look at.
TEST_F(AlertTest, Screenshots) {
  static PictureFolder_Test* pictures = nullptr;
  static const char* name = nullptr;
  static int shown = 0;
  PictureFolder_Test folder;
  pictures = &folder;
  shown = 0;
  InstallShownProc_TemplateDialog([](TemplateDialogPtr d) {
    ++shown;
    ExpectInkInTemplateItems_Test(*d);
    EXPECT_TRUE(pictures->SaveScreen(name)) << name;
  });
  name = "alert_ok.png";
  OK_Alert("The file \"Data 12.dat\" could not be opened: file not found. The experiment goes on without it.");
  name = "alert_choice.png";
  Choice_Alert("The amplifier does not answer. What shall we do?", "Abort", "Retry", "Ignore", 2);
  name = "alert_edit.png";
  char text[64] = "Cell 3, 22 \xA1" "C";
  EditString_Alert("Comment of the series:", text);
  InstallShownProc_TemplateDialog(nullptr);
  pictures = nullptr;
  EXPECT_EQ(shown, 3);
}

}  // namespace

namespace {

std::vector<std::pair<std::string, std::string>> heard;

// Whoever listens hears every answer with the button's title, whether a
// person or a script gave it; cancelled questions are heard too, so the
// listener can tell them apart.
TEST_F(AlertTest, ListenersHearTheMessageAndTheButtonThatAnsweredIt) {
  heard.clear();
  InstallAnsweredProc_Alert([](StrRef message, StrRef button) {
    heard.emplace_back(std::string(message.view()), std::string(button.view()));
  });
  Answer(4);
  EXPECT_EQ(Choice_Alert("Set the switch", "Abort", "", "Continue", 3), 3);
  Answer(2);
  EXPECT_EQ(Choice_Alert("Set the switch", "Abort", "", "Continue", 3), 1);
  OK_Alert("Done.");
  EXPECT_FALSE(YesNo_Alert("Go?", false));
  InstallAnsweredProc_Alert(nullptr);
  OK_Alert("Nobody hears this.");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Set the switch", "Continue"}, {"Set the switch", "Abort"}, {"Done.", "OK"}, {"Go?", "No"}};
  EXPECT_EQ(heard, expected);
}

}  // namespace
