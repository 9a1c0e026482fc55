// "Full Test": the connection tests with the test cables, then the
// amplifier's sections, board by board, each ending with the status alert
// and the amplifier re-initialised.
#include "y5test/Y5CalibMenu.h"

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "base/Decode.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "y5/Y5Init.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"
#include "y5test/Y5CCTest.h"
#include "y5test/Y5TestCFast.h"
#include "y5test/Y5TestCurrentMonitor.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestProbe.h"
#include "y5test/Y5TestStimulus.h"
#include "y5test/Y5TestUt.h"
#include "y5test/Y5Tester.h"

namespace {

// The number's decimal text, from Integer_Decode with width 0, in a 16-character buffer.
std::string Number(int32_t n) {
  char text[16] = {};
  Integer_Decode(n, text, 0);
  return text;
}

StrRef Ref(const std::string& text) { return StrRef(std::string_view(text)); }

// An abort counts as a failure even when the test itself reported success.
bool Failed(bool ok) { return !ok || Aborted_TestBase; }

// The parts' outcome as the status alert shows it: tests switched off by
// the switch file ran nothing, and a part that ran nothing is no pass.
bool testsRan = false;

// Whatever `ok` says, a board on which no test ran shows "skipped".
PartStatus_Y5CalibMenu Status(bool ok) {
  if (!testsRan) return PartStatus_Y5CalibMenu::Skipped;
  return ok ? PartStatus_Y5CalibMenu::Ok : PartStatus_Y5CalibMenu::Failed;
}

// The connection part, repeated on the user's request; FALSE when the run
// ends here.
bool ConnectionPart(Y5MuxResults& mux, Y5MainResults& main, bool skipped) {
  for (;;) {
    // Boards marked quadro are not asked for cables. Declining the alert ends the run.
    if (!skipped && !TestAlert_Y5TestUt(140, 100)) return false;
    SetCFastHigh_Y5Panel(false);
    SetVrefX2_Y5Panel(false);
    TestErrors_Protocol = 0;
    // The mux path's own failure belongs to the amplifier part.
    if (!Mux_Y5Tester(mux.mux, true) && Aborted_TestBase) return false;
    TestErrors_Protocol = 0;
    main.tested = true;
    if (ExecuteTests_Y5TestUt() && !skipped) {
      testsRan = true;
      External_Y5TestExternal(main);
      if (Aborted_TestBase) return false;
      // The DacSH test needs its own wiring, so the user is asked again. Declining ends the run.
      if (!TestDacSH_Alert_Y5TestUt()) return false;
      TestDacSH_Y5TestExternal(main);
      if (Aborted_TestBase) return false;
    }
    const int32_t errors = TestErrors_Protocol;
    // This is set on every pass, so a repeat that passes clears an earlier failure.
    ExternalOK_Y5CalibMenu = errors == 0;
    TestErrors_Protocol = 0;
    if (errors == 0) return true;
    // 1 aborts the run, 2 continues with the failure recorded, and 3 loops to repeat the test.
    const int32_t answer = Choice_Alert("Connection test failed:", "Abort", "Continue", "Repeat", 3);
    if (answer == 1) return false;
    // Nobody there to plug cables: repeating would fail the same way for
    // ever, so the run goes on with the failure on record.
    if (answer == 2 || AnsweredByDefault_Responder()) return true;
  }
}

// The current clamp and the probe: boards with the true current clamp have
// the model circuit at 0.5 GOhm for the tracking test and are asked for the
// 10 MOhm position right after, so the probe tests need not ask again. FALSE
// when the run ends here.
bool ClampAndProbePart(Y5MainResults& main) {
  bool asked = false;
  // Bit 8 (0x0100) selects the clamp tracking test. A failed tracking test ends the part only on
  // an abort.
  if ((HardwareVersion_Y5Base & 0x0100) != 0) {
    if (!CCTrack_Y5CCTest(main) && Aborted_TestBase) return false;
    // A declined resistor request is turned into an abort of the whole run.
    if (!Request10MOhmResistor_Y5TestProbe()) {
      Aborted_TestBase = true;
      return false;
    }
    asked = true;
  }
  CCTest_Y5Tester(main);
  if (Aborted_TestBase) return false;
  // The probe tests ask for the 10 MOhm resistor only when it was not asked for just above.
  if (!All_Y5TestProbe(main, !asked, false)) {
    ProbeOK_Y5CalibMenu = false;
    if (Aborted_TestBase) return false;
  }
  return true;
}

// The amplifier's sections in their order; each stops the run only on an
// abort.
bool AmplifierPart(Y5MuxResults& mux, Y5MainResults& main) {
  // Errors are cleared so that AmplifierOK_Y5CalibMenu counts only this part. The probe is
  // presumed good until its tests fail.
  TestErrors_Protocol = 0;
  ProbeOK_Y5CalibMenu = true;
  if (ExecuteTests_Y5TestUt()) {
    testsRan = true;
    // The sections run in this fixed order. Each one's own failure shows only through
    // TestErrors_Protocol.
    bool (*const sections[])(Y5MainResults&) = {CurrentMonitor_Y5Tester, Filter2_Y5Tester, Integrator_Y5Tester,
                                                 StimulusPath_Y5Tester, CFastAndSlow_Y5Tester};
    if (Failed(Mux_Y5Tester(mux.mux, true)) && Aborted_TestBase) return false;
    for (auto* section : sections) {
      section(main);
      if (Aborted_TestBase) return false;
    }
    if (!ClampAndProbePart(main)) return false;
  }
  // When tests do not execute, this stays true, but Status still shows "skipped" unless an earlier
  // part ran tests.
  AmplifierOK_Y5CalibMenu = TestErrors_Protocol == 0;
  return true;
}

bool TestOneBoard() {
  if (!SetResultsAndReadProtocol_Y5CalibMenu()) return false;
  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
  if (!SetResultsPointers_Y5TestUt(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition, mux, main, hf))
    return false;
  // Quadro boards skip the cable steps and the cable-removal alert.
  const bool skipped = main->quadro;
  ExternalOK_Y5CalibMenu = true;
  if (!ConnectionPart(*mux, *main, skipped)) return false;
  if (!skipped) {
    Beep_Alert();
    OK_Alert("Please, remove now all BNC-cables.");
  }
  return AmplifierPart(*mux, *main);
}

bool DoTestAll(bool all) {
  WriteLn_TermIO();
  if (!PrepareYmp5_Y5CalibMenu()) return false;
  if (!RequestRemoveAndShield_Y5TestProbe(false, all)) return false;
  OpenTestWindow_Y5CalibMenu();
  ClearScreen_TermIO();
  std::string name;
  // For a full run the probe is left out of the title.
  AppendAmplName_Y5CalibMenu(name, true, !all);
  WriteLine_TermIO(Ref("Testing the " + name + " ..."));
  // Cleared for each board, so its status reflects only its own tests.
  testsRan = false;
  const bool completed = TestOneBoard();
  SaveCursorShowArrow_Alert();
  if (completed) {
    WriteLn_TermIO();
    std::string m = "Status of " + name + ":\r";
    WriteStatus_Y5CalibMenu(m, "    Amplifier:  ", Status(AmplifierOK_Y5CalibMenu));
    m += "\r";
    WriteStatus_Y5CalibMenu(m, "    Probe:  ", Status(ProbeOK_Y5CalibMenu));
    Y5MuxResults* mux = nullptr;
    Y5MainResults* main = nullptr;
    Y5HFResults* hf = nullptr;
    SetResultsPointers_Y5TestUt(State_Y5Types.ActiveBoard, State_Y5Types.SelectorPosition, mux, main, hf);
    // Quadro boards had no connection tests, so their status has no connections line.
    if (!main->quadro) {
      m += "\r";
      WriteStatus_Y5CalibMenu(m, "    Connections:  ", Status(ExternalOK_Y5CalibMenu));
    }
    // The raw flags are used. A board where nothing ran keeps them all true, so it takes the
    // "passed" path.
    const bool passed = AmplifierOK_Y5CalibMenu && ProbeOK_Y5CalibMenu && ExternalOK_Y5CalibMenu;
    if (passed) {
      OK_Alert(Ref(m));
    } else {
      m += "\rPlease, print now the protocol file(s), then "
           "send them with the amplifier's serial number to your service contact.";
      OK_Alert(Ref(m));
      // The reports exist before the user is asked about paper, so a
      // declined print loses nothing.
      WriteSomeProtocolFiles_Y5CalibMenu(all);
      if (YesNo_Alert("Do you want to print it now?", true)) PrintProtocolFile_Y5CalibMenu();
    }
  } else {
    WriteLine_TermIO("   ... Aborted.");
  }
  // Runs after every board, aborted or not, with the alert.
  ResetYmp5_Y5CalibMenu(true);
  return completed;
}

}  // namespace

bool PrepareYmp5_Y5CalibMenu() {
  // Standard settings are set first. Initialisation fails when no hardware answered, the user
  // quit, or the interface is closed.
  SetCFastHigh_Y5Panel(false);
  SetVrefX2_Y5Panel(false);
  bool noHardware = false, quit = false;
  InitializeAndCheckForLife_Ymp5Init(AmplKind_Y5Base, true, AllowSecondRack_Y5Base, true, false, noHardware, quit);
  if (noHardware || quit || Status_JVT() == InterfaceState::Closed) {
    WriteLine_TermIO(Ref(std::string("Initialization of ") + Title_Y5Base + " FAILED !"));
    SaveCursorShowArrow_Alert();
    return false;
  }
  return true;
}

void ResetYmp5_Y5CalibMenu(bool showAlert) {
  // The board is remembered because loading the default state may change it. It is set again after
  // the amplifier is re-initialised.
  const int32_t board = State_Y5Types.ActiveBoard;
  GetDefaultState_Y5Panel();
  LoadTheState_Y5Panel();
  bool noHardware = false, quit = false;
  InitializeAndCheckForLife_Ymp5Init(AmplKind_Y5Base, true, AllowSecondRack_Y5Base, true, false, noHardware, quit);
  LoadTheState_Y5Panel();
  if (State_Y5Types.ActiveBoard != board) SetY5Board_Y5Panel(board);
  UpdateVersionMenu_Y5CalibMenu();
  SaveCursorShowArrow_Alert();
  if (showAlert) OK_Alert("Amplifier re-initialized!");
}

bool AllSelector_Y5CalibMenu(const std::string& action, const std::string& duration, bool& all) {
  all = false;
  Beep_Alert();
  std::string m = action + " the ";
  AppendAmplName_Y5CalibMenu(m, true, true);
  m += ".\r";
  // The choice is offered only with several amplifiers or with selectors. Otherwise a yes/no
  // question is asked and `all` stays false.
  if (IsYmp5N_Y5Base || MaxSelectors_Y5Base > 0) {
    const std::string unit = MaxSelectors_Y5Base > 0 ? "probe" : "amplifier";
    m += "\rThis will take about " + duration + " for each " + unit + ".\r\r" + action + " all or the active " + unit +
         " only:";
    const int32_t answer = Choice_Alert(Ref(m), "Cancel", "Active Only", "All", 3);
    if (answer == 1) return false;
    // Choosing all moves to board 0 and, with selectors, to probe 1, where the run's walk starts.
    if (answer == 3) {
      all = true;
      SetY5Board_Y5Panel(0);
      if (MaxSelectors_Y5Base > 0) SetSelector_Y5Panel(1);
    }
    return true;
  }
  m += "This will take about " + duration + ". Do you want to proceed?";
  return YesNo_Alert(Ref(m), true);
}

void AppendAmplName_Y5CalibMenu(std::string& text, bool withBoard, bool withProbe) {
  text += Title_Y5Base;
  if (IsYmp5N_Y5Base) {
    text += "/" + Number(Y5Boards_Y5Base);
    // Example: with 2 boards, board 0 active and probe 3, the title gets "/2, 1. amplifier, 3.
    // probe".
    if (withBoard) text += ", " + Number(State_Y5Types.ActiveBoard + 1) + ". amplifier";
  }
  if (withProbe && MaxSelectors_Y5Base > 0)
    text += ", " + Number(State_Y5Types.SelectorPosition) + ". probe";
}

void WriteStatus_Y5CalibMenu(std::string& text, const char* label, PartStatus_Y5CalibMenu status) {
  text += label;
  text += "   ";
  // Any status other than Ok or Failed reads "skipped".
  text += status == PartStatus_Y5CalibMenu::Ok       ? "OK"
          : status == PartStatus_Y5CalibMenu::Failed ? "NOT ok"
                                                     : "skipped";
}

void TestAll_Y5CalibMenu() {
  const int32_t board = State_Y5Types.ActiveBoard;
  const int32_t position = State_Y5Types.SelectorPosition;
  const bool background = BackgroundEnabled_Ymp5Base;
  bool all = false;
  if (!AllSelector_Y5CalibMenu("Test", "4 min", all)) return;
  BackgroundEnabled_Ymp5Base = false;
  {
    TesterMode_Y5CalibMenu tester;
    TestWindow_Y5CalibMenu window;
    // The loop starts at the active board, which is board 0 after choosing all. It stops when a
    // board's test does not complete, when only one board was asked for, or after the last board.
    for (int32_t next = State_Y5Types.ActiveBoard;;) {
      if (!DoTestAll(all) || !all || ++next >= Y5Boards_Y5Base) break;
      SetY5Board_Y5Panel(next);
      if (MaxSelectors_Y5Base > 0) SetSelector_Y5Panel(1);
    }
    // The board and probe that were active before the test are restored.
    if (State_Y5Types.ActiveBoard != board) SetY5Board_Y5Panel(board);
    if (MaxSelectors_Y5Base > 0 && State_Y5Types.SelectorPosition != position) SetSelector_Y5Panel(position);
  }
  BackgroundEnabled_Ymp5Base = background;
  Synchronise_Y5CalibMenu();
  SaveCursorShowArrow_Alert();
}
