// Which of two racks (or units) the program talks to: the user watches the
// flashing LED of the active one and switches between them until he knows.
// The LED flashes whenever the board latch is written, so the flash is the
// latch of the active board sent again a few times a second.
#include <string>

#include "base/RealTime.h"
#include "dialog/LoopDialog.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "shell/Mouse.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestUt.h"

namespace {

constexpr double kFlashInterval = 0.333;  // s

double BlinkTime_8 = 0;

std::string UnitText() {
  const bool second = IsSecondRack_Y5Base;
  std::string text = "The flashing green LED identifies the ";
  switch (static_cast<InterfaceType>(GetBoardType_Y5AD())) {
    case InterfaceType::Kyv3200: return text + (second ? "2. Rack" : "1. Rack");
    case InterfaceType::Kyv44: return text + (second ? "Slave Unit" : "Master Unit");
    default: return text + (second ? "2. Unit" : "1. Unit");
  }
}

void SwitchUnit() {
  if (IsSecondRack_Y5Base) {
    SetY5Board_Y5Panel(0);
  } else if (SecondRackBoards_Y5Base > 0) {
    SetY5Board_Y5Panel(FirstRackBoards_Y5Base);
  }
  const std::string text = UnitText();
  NewSelectTexts_LoopDialog(StrRef(std::string_view(text)), StrRef(std::string_view(text)));
}

bool Start(void*) {
  SwitchUnit();
  return true;
}
void Stop() { SwitchUnit(); }
bool AbortAllowed(bool) { return true; }
bool NeverDone(void*) { return false; }

void Flash() {
  const double now = GetTime_RealTime();
  if (now > BlinkTime_8) {
    SetY5BoardLatch_Y5Panel(State_Y5Types.ActiveBoard);
    FlushCache_VexaBoards();
    BlinkTime_8 = now + kFlashInterval;
  }
  SetWatchCursor_Mouse();
}

}  // namespace

bool IdentifyActiveRack_Y5TestUt() {
  if (Status_JVT() == InterfaceState::Closed) return false;
  const int32_t remembered = State_Y5Types.ActiveBoard;
  BlinkTime_8 = 0;
  const std::string text = UnitText();
  const StrRef unit(std::string_view{text});
  const StrRef message("Click on CONTINUE when the active unit is identified");
  bool aborted = true;
  const bool ran = Show_LoopDialog("Identify Amplifier Unit", Start, Stop, AbortAllowed, NeverDone, Flash, unit, unit,
                                   "Next", "Continue", message, message, aborted, false);
  if (State_Y5Types.ActiveBoard != remembered) SetY5Board_Y5Panel(remembered);
  return ran && !aborted;
}
