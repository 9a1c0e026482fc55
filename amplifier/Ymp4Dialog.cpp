/*
 * Builds and runs the YMP4 family's mode window. InitDialog_Ymp4Dialog makes the window once and
 * leaves it hidden; ModeAlert_Ymp4Dialog fills it for each question. It first lets the responder
 * answer for the program, and only otherwise shows the window and polls the dialog loop. The loop
 * ends on a button, a run status past Break, termination, or the caller's exit test. The button
 * handlers only set the two file-level flags, which the loop reads. The user event filter and the
 * cursor are saved before the window shows and put back after it hides.
 */
#include "amplifier/Ymp4Dialog.h"

#include "base/LogUtil.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "interface/VexaBoards.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "tree/RunState.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// kItems equals the last item, so the items array has a slot at index kItems.
enum : int32_t { kText1 = 1, kText2, kText3, kText4, kText5, kLeft, kMiddle, kItems = kMiddle };

constexpr double kBlinkPeriod = 0.5;
constexpr uint8_t kCentred = 1;

DialogRecord D;
DialogItemPtr items[kItems + 1];
// The window's two flags: a button was pressed, and it was the left one.
bool buttonPressed = false;
bool leftButton = false;

std::string ProgramName() {
  const SettingsRecord& s = Settings_Setup;
  // strnlen stops at the field's size, so a field without a terminator is read only up to its end.
  const std::string name(s.ProgramName, strnlen(s.ProgramName, sizeof s.ProgramName));
  // An empty program name gets the built-in name, so the labels built from it are never blank.
  return name.empty() ? std::string("Quillbrooke") : name;
}

std::string AmplifierName() {
  const char* n = State_StimBase.amplifierName;
  return std::string(n, strnlen(n, sizeof State_StimBase.amplifierName));
}

std::string Cut(std::string text, size_t most) {
  if (text.size() > most) text.resize(most);
  return text;
}

void Define(int32_t item, ItemKind kind, const char* name, const std::string& text, int32_t left, int32_t bottom,
            int32_t width) {
  // Buttons are centred (justify 1); texts are left-aligned (0).
  const uint8_t justify = kind == ItemKind::Button ? kCentred : 0;
  FillItemField_ModDialogUt(D, item, kind, StrRef::FromC(name), false, StrRef(std::string_view(text)), left, bottom,
                            width, 18, 3, 13, Settings_Setup.DialogFontSize, 0, justify, false, 0xFFFF, 0xFFFF,
                            0xFFFF);
}

void Fill() {
  // The amplifier row sits at bottom 33, the program row at 57, the instruction at 81 and the
  // buttons at 115. The two value texts start empty and are set by each question.
  Define(kText4, ItemKind::Text, "Text4", Cut(AmplifierName() + " is set to:", 79), 5, 33, 120);
  Define(kText1, ItemKind::Text, "Text1", "", 129, 33, 154);
  Define(kText5, ItemKind::Text, "Text5", Cut(ProgramName() + " is set to:", 79), 5, 57, 120);
  Define(kText2, ItemKind::Text, "Text2", "", 129, 57, 154);
  Define(kText3, ItemKind::Text, "Text3", "", 25, 81, 258);
  Define(kLeft, ItemKind::Button, "Left", "", 30, 115, 80);
  Define(kMiddle, ItemKind::Button, "Middle", Cut("Set " + ProgramName(), 79), 125, 115, 120);
  SetColors_DialogUt(&D, nullptr);
}

void HandleLeftButton() {
  buttonPressed = true;
  leftButton = true;
}

void HandleMiddleButton() {
  buttonPressed = true;
  leftButton = false;
}

// Every text is cut to 80 characters before it is stored in the item.
void SetText(int32_t item, StrRef text) { Assign_Strings(D.Items[item]->Text, StrRef(Cut(std::string(text.view()), 80))); }

// Each button shows only with a label; the default one takes Return and its
// frame.
void SetButton(int32_t item, StrRef label, bool isDefault) {
  DialogItem& it = *D.Items[item];
  SetText(item, label);
  // The key binding is cleared on every call, so a Return key set for the default button of the
  // previous question does not stay on a button that is no longer the default.
  it.KeyCode = 0;
  it.KeyChar = 0;
  // An empty label hides the button.
  it.Visible = label.length() > 0;
  it.DrawProc = KindDraw_ModDialogTools.FrameButton;
  if (!isDefault) return;
  SetCommandKey_ModDialogUt(D, item, kEvCharacter, 13, 0, true, true);
  it.DrawProc = KindDraw_ModDialogTools.FrameDefaultButton;
}

// The question as an alert puts it, for a queued answer or a desktop
// nobody watches; the answer's item is the window's button. The log has
// every answer, a script's too, so a script's author sees the questions' order.
bool AnsweredForTheProgram(const std::vector<std::string>& texts, int32_t defaultButton, int32_t& result) {
  ModalQuestion question;
  // Button numbers 1 and 2 become the window's item numbers; any other value gives no default item
  // (0).
  question.defaultItem = defaultButton == 1 ? kLeft : defaultButton == 2 ? kMiddle : 0;
  question.texts = texts;
  ModalAnswer answer;
  if (!Ask_Responder(question, answer)) return false;
  // Any other answered item, 0 included, counts as 3, the same as a window closed without a
  // button.
  result = answer.item == kLeft ? 1 : answer.item == kMiddle ? 2 : 3;
  WriteAnswerToLog_LogUtil(texts, "item " + std::to_string(answer.item));
  return true;
}

}  // namespace

void InitModule_Ymp4Dialog() {
  // Resets the record and both flags, so no button press is left over from before.
  ClearRecord_ModDialogUt(D);
  buttonPressed = false;
  leftButton = false;
}

bool InitDialog_Ymp4Dialog() {
  // An open window is reused; the record is built only once.
  if (D.Open) return true;
  // Window titles are cut to 31 characters.
  const std::string title = Cut(AmplifierName() + " Alert", 31);
  if (!InitializeRecord_ModDialogUt(D, items, true, false, StrRef(std::string_view(title)), "Ymp4Alert",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, 80, 213, 290, 133,
                                    0)) {
    return false;
  }
  if (!Initialize_ModDialog(D, 2, Fill, nullptr, false, false, true, false, true, "Ymp4Alert")) {
    // The second stage failed: Shutdown_ModDialog undoes the record that the first stage built.
    Shutdown_ModDialog(D);
    return false;
  }
  Hide_ModDialog(&D);
  FillProcField_ModDialogUt(D, kLeft, nullptr, HandleLeftButton, nullptr);
  FillProcField_ModDialogUt(D, kMiddle, nullptr, HandleMiddleButton, nullptr);
  StoreAndAlert_ModDialog(D, "Ymp4Alert");
  return true;
}

int32_t ModeAlert_Ymp4Dialog(StrRef amplifierText, StrRef programText, StrRef instruction, StrRef leftLabel,
                             StrRef middleLabel, int32_t defaultButton, bool blink, bool watch,
                             ExitTest_Ymp4Dialog exitTest) {
  const std::vector<std::string> texts = {AmplifierName() + " is set to:", std::string(amplifierText.view()),
                                          ProgramName() + " is set to:",   std::string(programText.view()),
                                          std::string(instruction.view()), std::string(leftLabel.view()),
                                          std::string(middleLabel.view())};
  int32_t result = 3;
  if (AnsweredForTheProgram(texts, defaultButton, result)) return result;
  // Reached only when the responder gave no answer; 0 tells the caller that no window could be
  // made.
  if (!InitDialog_Ymp4Dialog()) return 0;

  const FilterProc_ModDialog filter = UserEventFilter_ModDialogTools;
  // The user event filter is switched off while the window runs and restored after it hides.
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
  SetText(kText1, amplifierText);
  SetText(kText2, programText);
  SetText(kText3, instruction);
  SetButton(kLeft, leftLabel, defaultButton == 1);
  SetButton(kMiddle, middleLabel, defaultButton == 2);
  // The default button also becomes the last key item; with no default it is 0.
  D.LastKeyItem = defaultButton == 1 ? kLeft : defaultButton == 2 ? kMiddle : 0;
  // The flags are cleared before showing, so a press from an earlier question cannot end this one
  // at once.
  buttonPressed = false;
  leftButton = false;
  const CursorShape cursor = GetCursorShape_Mouse();
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  // Cleared first: a button hidden now was drawn by the last question.
  DoUpdate_66(&D, true);
  Beep_Alert();
  if (watch) {
    SetWatchCursor_Mouse();
  } else {
    SetArrowCursor_Mouse();
  }
  // Each pass compares the clock with the last inversion. After 0.5 s the instruction is inverted
  // again, so one on-off cycle takes a second.
  double lastBlink = GetTime_VexaBoards();
  for (;;) {
    DoPoll_ModDialogLoop(false);
    if (blink && GetTime_VexaBoards() - lastBlink >= kBlinkPeriod) {
      InvertItem_ModDialog(&D, kText3);
      lastBlink = GetTime_VexaBoards();
    }
    // A run status ordered after Break, or program termination, ends the wait without a button;
    // the result is then 3.
    if (buttonPressed || State_StimBase.runStatus > RunStatus::Break || Terminated_MacEnv) break;
    // The caller's test runs on every pass after polling, so a front-panel change closes the
    // window within one poll.
    if (exitTest != nullptr && exitTest()) break;
  }
  Hide_ModDialog(&D);
  SetCursorShape_Mouse(cursor);
  UserEventFilter_ModDialogTools = filter;
  // Without a press the window was ended by the run status, termination or the exit test.
  if (!buttonPressed) return 3;
  return leftButton ? 1 : 2;
}

void Shutdown_Ymp4Dialog() {
  if (D.Open) Shutdown_ModDialog(D);
}
