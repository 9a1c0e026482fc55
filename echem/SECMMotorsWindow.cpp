/*
 * The Motors window of the SECM program: a modeless dialog that shows motor, piezo and total
 * positions with their limits, moves each axis relatively or absolutely, runs tip up, piezo
 * relaxation, single steps, stop, joystick and autofocus, and sends raw text to the stage
 * controller. Fill lays the items out (items the hardware lacks go to off-window coordinates), and
 * Bind ties them to the file's arrays shown_, move_ and switch_ and to the action procs the dialog
 * calls. InitDialog_SECMMotors must run before the window is shown; it also installs the joystick
 * query and the relaxation end handler, which Shutdown_SECMMotors removes. The set positions (the
 * sollpos globals) are the base for relative motor moves and for the combined move command.
 */
#include "echem/SECMMotorsWindow.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "echem/SECMAutoFocus.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMLink.h"
#include "echem/SECMMotion.h"
#include "echem/SECMSettings.h"
#include "echem/SECMWindowProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

// Mirrors the Joystick switch; JoystickAction sets it, and the lambda installed in
// InitDialog_SECMMotors hands it to the motion layer.
bool IsJoystickEnabled_SECMMotors = false;

namespace {

// Item numbers run from 1 to kItems. Fill's readout test uses literal numbers (1–4, 6, 8, 10,
// 18–25, 44–50), so inserting or reordering entries changes which items that test matches.
enum : int32_t {
  kPosH = 1,
  kPiezoH,
  kMotorH,
  kXPosH,
  kXPos,
  kYPosH,
  kYPos,
  kZPosH,
  kZPos,
  kFPosH,
  kFPos,
  kMoveMode,
  kXMove,
  kYMove,
  kZMove,
  kFMove,
  kPiezoMove,
  kPiezoPosH,
  kXPiezoPos,
  kYPiezoPos,
  kPiezoPos,
  kXTotalPos,
  kYTotalPos,
  kZTotalPos,
  kFTotalPos,
  kSetOrigin,
  kMoveToOrigin,
  kUnused28,
  kUnused29,
  kSend,
  kSendText,
  kRS232,
  kRelaxPiezo,
  kTipUp,
  kSingleUp,
  kSingleDown,
  kJoystick,
  kAutoFocus,
  kLowerXLimit,
  kLowerYLimit,
  kLowerZLimit,
  kLowerFLimit,
  kLowerPiezoLimit,
  kUpperXLimit,
  kUpperYLimit,
  kUpperZLimit,
  kUpperFLimit,
  kUpperPiezoLimit,
  kLimit1H,
  kLimit2H,
  kClearMove,
  kStop,
  // The last item; arrays of kItems + 1 entries are indexed directly by item number, with entry 0
  // unused.
  kItems = kStop
};

// Off the window: items this hardware or mode does not show.
constexpr int32_t kAway = -600;
// The two move modes in the order Lists adds its entries; with any other value in moveMode_ the
// move procs return without moving.
constexpr uint8_t kRelative = 0;
constexpr uint8_t kAbsolute = 1;
// GetSelectionMode_ModDialog returns this while the list is still being chosen from;
// MoveModeChosen then leaves the move fields alone.
constexpr uint8_t kSelectionChoosing = 1;

DialogRecord D;
// Item pointer table handed to InitializeRecord_ModDialogUt, one slot per item number.
DialogItemPtr items[kItems + 1];

// What the items show and take (µm).
double shown_[kItems + 1];
double move_[5];  // X, Y, Z, F, Z piezo
// Bound to the MoveMode list; it selects how Target reads move_.
uint8_t moveMode_ = kRelative;
// Indexed by item number; bound to the switch items, so the dialog writes a switch's new state
// here before calling its action.
bool switch_[kItems + 1];
// Bound as the RS-232 edit text with at most 79 characters; SendAction adds a trailing space
// before sending.
char sendText_[80] = "w x y z";
// Time before which DisplayPos_SECMMotors skips the motor query; 0 makes the first refresh query.
double nextQuery_ = 0.0;

const SecmHardwareRecord& Hw() { return HW_SECMGlobal; }
bool XY() { return Hw().hasXYMotors != 0; }
bool Focus() { return Hw().hasFocusAxis != 0; }
bool ZPiezo() { return Hw().hasZPiezo != 0; }

// Height defaults to 14; every item except plain text is passed as not-text to the fill call.
void Put(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t w,
         int32_t h = 14) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), kind != ItemKind::Text, StrRef::FromC(text), x,
                            bottom, w, h);
}

void Redraw() {
  if (D.Open) Update_ModDialog(&D);
}

void Redraw(std::initializer_list<int32_t> list) {
  if (!D.Open) return;
  for (int32_t item : list) UpdateItem_ModDialog(&D, item);
}

// Computes every item's position from the debug mode and the hardware, then sets justification and
// macro recording per item.
void Fill() {
  using K = ItemKind;
  const bool debug = DebugMode_SECMGlobal;
  // p is the motor readout row and q the piezo readout row. In debug mode p = 55 and q = 70;
  // otherwise both are 40, and those rows are moved off window by onlyDebug.
  const int32_t p = debug ? 55 : 40;
  const int32_t q = debug ? p + 15 : p;
  // Without a focus axis the F column goes off window and the piezo column takes its place at 240
  // instead of 300.
  const int32_t colF = Focus() ? 240 : kAway;
  const int32_t piezo = Focus() ? 300 : 240;
  // Column of the switch buttons, right of the piezo column's move field and clear button.
  const int32_t b = Focus() ? 390 : 330;
  const int32_t onlyDebug = debug ? 0 : kAway;
  // The RS-232 row is shown only when ComCheck_SECMGlobal is set.
  const int32_t com = ComCheck_SECMGlobal ? 0 : kAway;
  Put(kXPosH, K::Text, "XPosH", XY() ? "XX [\xB5m]" : "X [\xB5m]", 60, 20, 60);
  Put(kYPosH, K::Text, "YPosH", XY() ? "YY [\xB5m]" : "Y [\xB5m]", 120, 20, 60);
  Put(kZPosH, K::Text, "ZPosH", "ZZ [\xB5m]", 180, 20, 60);
  Put(kFPosH, K::Text, "FPosH", "Focus", colF, 20, 60);
  Put(kPiezoPosH, K::Text, "PiezoPosH", "Piezo [\xB5m]", piezo, 20, 60);
  Put(kPosH, K::Text, "PosH", "Position", 5, 35, 50);
  Put(kXTotalPos, K::FramedNumber, "XTotalPos", "", 60, 35, 58);
  Put(kYTotalPos, K::FramedNumber, "YTotalPos", "", 120, 35, 58);
  Put(kZTotalPos, K::FramedNumber, "ZTotalPos", "", 180, 35, 58);
  Put(kFTotalPos, K::FramedNumber, "FTotalPos", "", colF, 35, 58);
  Put(kPiezoPos, K::FramedNumber, "PiezoPos", "", piezo, 35, 58);
  Put(kMotorH, K::Text, "MotorH", "Motor", 5 + onlyDebug, p, 50);
  Put(kXPos, K::FramedNumber, "XPos", "", 60 + onlyDebug, p, 58);
  Put(kYPos, K::FramedNumber, "YPos", "", 120 + onlyDebug, p, 58);
  Put(kZPos, K::FramedNumber, "ZPos", "", 180 + onlyDebug, p, 58);
  // With no focus axis and no debug mode both offsets add, putting the item at -1200, still off
  // window.
  Put(kFPos, K::FramedNumber, "FPos", "", (Focus() ? 240 : kAway) + onlyDebug, p, 58);
  Put(kPiezoH, K::Text, "PiezoH", "Piezo", 5 + onlyDebug, q - 1, 50, 13);
  Put(kXPiezoPos, K::FramedNumber, "XPiezoPos", "", 60 + onlyDebug, q, 58);
  Put(kYPiezoPos, K::FramedNumber, "YPiezoPos", "", 120 + onlyDebug, q, 58);
  Put(kMoveMode, K::List, "MoveMode", "", 5, q + 15, 50, 15);
  Put(kXMove, K::Drag, "XMove", "", 60, q + 15, 58);
  Put(kYMove, K::Drag, "YMove", "", 120, q + 15, 58);
  Put(kZMove, K::Drag, "ZMove", "", 180, q + 15, 58);
  Put(kFMove, K::Drag, "FMove", "", colF, q + 15, 58);
  Put(kPiezoMove, K::Drag, "PiezoMove", "", piezo, q + 15, 58);
  Put(kClearMove, K::Button, "ClearMove", "R", piezo + 65, q + 15, 20);
  Put(kLimit1H, K::Text, "Limit1H", "Limit 1", 5, q + 35, 50);
  Put(kLimit2H, K::Text, "Limit2H", "Limit 2", 5, q + 50, 50);
  // Columns for X, Y, Z, F and Z piezo; the limit fields use the same order as move_.
  const int32_t columns[5] = {60, 120, 180, colF, piezo};
  static constexpr const char* kLower[5] = {"LowerXLimit", "LowerYLimit", "LowerZLimit", "LowerFLimit",
                                            "LowerPiezoLimit"};
  static constexpr const char* kUpper[5] = {"UpperXLimit", "UpperYLimit", "UpperZLimit", "UpperFLimit",
                                            "UpperPiezoLimit"};
  for (int32_t i = 0; i < 5; ++i) {
    Put(kLowerXLimit + i, K::FramedNumber, kLower[i], "", columns[i], q + 35, 58);
    Put(kUpperXLimit + i, K::FramedNumber, kUpper[i], "", columns[i], q + 50, 58);
  }
  Put(kSetOrigin, K::Button, "SetOrigin", "Set Origin", 65, q + 70, 90);
  Put(kMoveToOrigin, K::Button, "MoveToOrigin", "Move to Origin", 165, q + 70, 90);
  Put(kTipUp, K::Switch, "TipUp", "Tip Up", b, 29, 80, 19);
  Put(kRelaxPiezo, K::Switch, "RelaxPiezo", "Relax Piezo", b, 53, 80, 19);
  Put(kSingleUp, K::Switch, "SingleUp", "Single up", b, 77, 80, 19);
  Put(kSingleDown, K::Switch, "SingleDown", "Single down", b, 101, 80, 19);
  Put(kStop, K::Switch, "Stop", "STOP", b, 125, 80, 19);
  Put(kJoystick, K::Switch, "Joystick", "Joystick", Hw().hasJoystick != 0 ? b : kAway, 149, 80, 19);
  Put(kAutoFocus, K::Switch, "AutoFocus", "Autofocus", Hw().hasAutofocus != 0 ? b : kAway, 173, 80, 19);
  Put(kRS232, K::Text, "RS232", "RS-232", 5 + com, q + 95, 50);
  Put(kSendText, K::EditText, "SendText", "", 60 + com, q + 95, 160);
  Put(kSend, K::Button, "Send", "Send", 240 + com, q + 95, 60);
  Put(kUnused28, K::Text, "Unused28", "", kAway, 20, 10);
  Put(kUnused29, K::Text, "Unused29", "", kAway, 20, 10);
  // Row labels sit left, everything else centred; the readouts and their
  // labels are not macro steps.
  for (int32_t item = 1; item <= kItems; ++item) {
    // Row labels are left-justified (0), all other items centred (1).
    const bool rowLabel =
        item == kPosH || item == kMotorH || item == kPiezoH || item == kLimit1H || item == kLimit2H;
    D.Items[item]->Justify = rowLabel ? 0 : 1;
    const bool readout = (item >= 1 && item <= 4) || item == 6 || item == 8 || item == 10 ||
                         (item >= 18 && item <= 25) || (item >= 44 && item <= 50);
    if (readout) D.Items[item]->Recordable = false;
  }
  SetColors_DialogUt(&D, nullptr);
}

void Lists() {
  CreateMenuList_ModDialogUt(D, kMoveMode, "");
  AddListItem_ModDialogUt(D, kMoveMode, "Move Rel.");
  AddListItem_ModDialogUt(D, kMoveMode, "Move Abs.");
}

// A double drag field limited to ±range with the given step and decimal count.
void Number(int32_t item, double range, double step, int32_t digits) {
  FillDragField_ModDialogUt(D, item, "", 1, ItemValueType::Double, 9, digits, step, -range, range, 1.0, true, 0);
}

// Absolute mode takes the field value as the target; relative mode adds it to base. Example: base
// 100, field 25 gives 125 relative and 25 absolute.
double Target(int32_t axis, double base) { return moveMode_ == kAbsolute ? move_[axis] : base + move_[axis]; }

// The base is the set position while the speed is chosen from the distance to the actual position.
// Example: set 100, actual 98, relative field 25: target 125, speed for 27 µm.
void MoveMotor(SecmAxis axis, int32_t field, double set, double now) {
  if (moveMode_ != kRelative && moveMode_ != kAbsolute) return;
  const double target = Target(field, set);
  motor_set_reasonable_velocity_SECMGlobal(std::fabs(target - now));
  motor_lauf_SECMGlobal(static_cast<uint8_t>(axis), target);
}

void MoveX() {
  if (moveMode_ != kRelative && moveMode_ != kAbsolute) return;
  // With XY motors the motor moves from its set position; otherwise the X piezo moves from its
  // current position.
  if (XY()) {
    MoveMotor(SecmAxis::XX, 0, xx_sollpos_SECMGlobal, motor_xxpos_SECMGlobal);
  } else {
    motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::XPiezo), Target(0, motor_xpos_SECMGlobal));
  }
}

void MoveY() {
  if (moveMode_ != kRelative && moveMode_ != kAbsolute) return;
  if (XY()) {
    MoveMotor(SecmAxis::YY, 1, yy_sollpos_SECMGlobal, motor_yypos_SECMGlobal);
  } else {
    motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::YPiezo), Target(1, motor_ypos_SECMGlobal));
  }
}

// MoveZ and MoveF rely on MoveMotor's own mode check.
void MoveZ() { MoveMotor(SecmAxis::ZZ, 2, zz_sollpos_SECMGlobal, motor_zzpos_SECMGlobal); }
void MoveF() { MoveMotor(SecmAxis::FF, 3, ff_sollpos_SECMGlobal, motor_ffpos_SECMGlobal); }

// Absolute mode takes move_[4] as it stands; relative mode starts from the shown piezo position
// less the drift compensation and is clamped to half the piezo range. Example: range 100, shown
// 40, drift 2, field 20: 58 clamped to 50.
void MovePiezo() {
  double target = 0.0;
  if (moveMode_ == kAbsolute) {
    target = move_[4];
  } else if (moveMode_ == kRelative) {
    const double half = Hw().zPiezoRange / 2.0;
    target = std::clamp(shown_[kPiezoPos] - motor_z_drift_comp_SECMGlobal + move_[4], -half, half);
  } else {
    return;
  }
  // The readout takes the target before the move is started, so the window shows it at once.
  shown_[kPiezoPos] = target;
  Redraw();
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), target);
}

// Relative mode zeroes the offsets; absolute mode loads the current set and shown positions, so
// pressing a move field again leaves the axes where they are.
void ClearMoves() {
  if (moveMode_ == kRelative) {
    for (double& m : move_) m = 0.0;
  } else {
    move_[0] = xx_sollpos_SECMGlobal;
    move_[1] = yy_sollpos_SECMGlobal;
    move_[2] = zz_sollpos_SECMGlobal;
    move_[3] = shown_[kFPos];
    move_[4] = shown_[kPiezoPos] - motor_z_drift_comp_SECMGlobal;
  }
  Redraw({kXMove, kYMove, kZMove, kFMove, kPiezoMove});
}

void MoveModeChosen() {
  // Skipped while the list is still being chosen from; once a mode is taken, the move fields are
  // reset for it.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  ClearMoves();
}

void ZeroMotorReadouts() {
  for (int32_t item : {kXPos, kYPos, kZPos, kFPos}) shown_[item] = 0.0;
}

void SetOriginAction() { DoSetOrigin_SECMMotors(); }

// Sends the combined move to x, y, z = 0 without a focus field. On success the readouts and both
// the set and actual motor positions are set to zero without waiting for the motion; the Z piezo
// goes to 0 even when the send failed.
void MoveToOrigin() {
  if (Send_String_SECMGlobal("m x=0.0 y=0.0 z=0.0", true) != 0) {
    OK_Alert("error sending string");
  } else {
    ZeroMotorReadouts();
    xx_sollpos_SECMGlobal = yy_sollpos_SECMGlobal = zz_sollpos_SECMGlobal = ff_sollpos_SECMGlobal = 0.0;
    motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  }
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), 0.0);
  Redraw();
}

// Shows a switch as on or off while its action blocks.
void Running(int32_t item, bool on) {
  switch_[item] = on;
  Redraw({item});
}

void TipUp() {
  Running(kTipUp, true);
  motor_tipup_SECMGlobal();
  // The Tip Up switch stays on for two seconds after the command.
  Wait_SECMGlobal(2.0);
  Running(kTipUp, false);
}

void RelaxPiezo() {
  Running(kRelaxPiezo, true);
  // Asks for a relaxation that ends at piezo 0, at speed 25 with the motor first, over the
  // negative of the current piezo position including drift compensation. The switch stays on until
  // relax_piezo_finished_SECMMotors clears it.
  piezo_z_relax_SECMGlobal(-(motor_zpos_SECMGlobal + motor_z_drift_comp_SECMGlobal), 0.0, 25.0, true);
}

void SingleUp() {
  Running(kSingleUp, true);
  SingleUp_SECMGlobal();
  Running(kSingleUp, false);
}

void SingleDown() {
  Running(kSingleDown, true);
  SingleDown_SECMGlobal();
  Running(kSingleDown, false);
}

void StopAction() {
  Running(kStop, true);
  motor_halt_SECMGlobal();
  // After the halt the readouts show the motors' actual positions.
  shown_[kXPos] = motor_xxpos_SECMGlobal;
  shown_[kYPos] = motor_yypos_SECMGlobal;
  shown_[kZPos] = motor_zzpos_SECMGlobal;
  shown_[kFPos] = motor_ffpos_SECMGlobal;
  switch_[kStop] = false;
  Redraw();
}

// Move fields are disabled while the joystick is on; the F field only when a focus axis exists.
void JoystickAction() {
  const bool on = switch_[kJoystick];
  for (int32_t item : {kMoveMode, kXMove, kYMove, kZMove, kPiezoMove}) D.Items[item]->Enabled = !on;
  if (Focus()) D.Items[kFMove]->Enabled = !on;
  ASI_EnableJoystick_SECMGlobal(on);
  IsJoystickEnabled_SECMMotors = on;
  Redraw();
}

// The F move field is locked while autofocus is locked.
void AutoFocusAction() {
  const bool lock = switch_[kAutoFocus];
  if (Focus()) D.Items[kFMove]->Enabled = !lock;
  AF_Lock_SECMAutoFocus(lock);
  Redraw();
}

void SendAction() {
  // 96 bytes holds the 79 characters of sendText_ plus the added space and terminator.
  char line[96] = "";
  std::snprintf(line, sizeof line, "%s ", sendText_);
  if (Send_String_SECMGlobal(StrRef::FromC(line), false) != 0) {
    OK_Alert("error sending string");
    return;
  }
  // Gives the controller 0.2 s to answer before one read; a non-empty answer is shown in an alert.
  Wait_SECMGlobal(0.2);
  char answer[256] = "";
  if (Rcv_String_SECMGlobal(answer) != 0) {
    OK_Alert("error sending string");
    return;
  }
  if (answer[0] != '\0') OK_Alert(StrRef::FromC(answer));
}

// The combined move to the set positions.
void SendPosition() {
  // Checks the set positions against the limits before building the command with
  // MoveLine_SECMMotors.
  const double set[4] = {xx_sollpos_SECMGlobal, yy_sollpos_SECMGlobal, zz_sollpos_SECMGlobal,
                         ff_sollpos_SECMGlobal};
  if (!motor_check_limits_SECMGlobal(set[0], set[1], set[2], set[3])) {
    OK_Alert("Desired position is out of range.");
    return;
  }
  char line[128] = "";
  MoveLine_SECMMotors(Hw(), set, line, sizeof line - 1);
  if (Send_String_SECMGlobal(StrRef::FromC(line), true) != 0) {
    OK_Alert("error sending string");
  } else {
    // Only a fixed 0.5 s pause follows the send; it does not wait for the motion to end.
    Wait_SECMGlobal(0.5);
  }
}

void Activate() {
  // A controller that tells no speed (the demonstration's) leaves the
  // saved default as it was.
  const double speed = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.defaultSpeed);
  if (speed > 0.0) SECMSettings_SECMGlobal.defaultSpeed = speed;
  DisplayLimits_SECMMotors();
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal = Now_SECMGlobal();
  Activate_SECMWindowProcs();
}

bool HideWindow(int32_t) {
  Hide_SECMWindowProcs(D);
  return true;
}

bool Broadcast(int32_t message) {
  Broadcast_SECMWindowProcs(D, message);
  return true;
}

// Must run after Initialize_ModDialog has created the items. It binds fields to state, sets ranges
// and disables the piezo items on hardware without a Z piezo.
void Bind() {
  const int32_t digits = Hw().positionDecimals;
  const double* travel = Hw().travel;
  const double xy = Hw().xyPiezoRange;
  FillProcField_ModDialogUt(D, kMoveMode, &moveMode_, MoveModeChosen, nullptr);
  FillProcField_ModDialogUt(D, kXMove, &move_[0], MoveX, nullptr);
  FillProcField_ModDialogUt(D, kYMove, &move_[1], MoveY, nullptr);
  FillProcField_ModDialogUt(D, kZMove, &move_[2], MoveZ, nullptr);
  FillProcField_ModDialogUt(D, kFMove, &move_[3], MoveF, nullptr);
  FillProcField_ModDialogUt(D, kPiezoMove, &move_[4], MovePiezo, nullptr);
  // X and Y moves span the motor travel with XY motors, otherwise the XY piezo range.
  Number(kXMove, XY() ? travel[0] : xy, Hw().xxIncrement, digits);
  Number(kYMove, XY() ? travel[1] : xy, Hw().yyIncrement, digits);
  Number(kZMove, travel[2], Hw().zzIncrement, digits);
  Number(kFMove, travel[3], Hw().ffIncrement, digits);
  // Z piezo moves span half the piezo range each way.
  Number(kPiezoMove, Hw().zPiezoRange / 2.0, 5e-9, digits);
  const struct {
    int32_t item;
    double range;
  } readouts[] = {{kXPos, travel[0]},     {kYPos, travel[1]},      {kZPos, travel[2]},      {kFPos, travel[3]},
                  {kXTotalPos, travel[0]}, {kYTotalPos, travel[1]}, {kZTotalPos, travel[2]}, {kFTotalPos, travel[3]},
                  {kPiezoPos, Hw().zPiezoRange}, {kXPiezoPos, xy / 2.0}, {kYPiezoPos, xy}};
  for (const auto& r : readouts) {
    FillProcField_ModDialogUt(D, r.item, &shown_[r.item], nullptr, nullptr);
    Number(r.item, r.range, 1.0, digits);
  }
  // Limit fields accept ±1e9 and show one decimal fewer than positions, never fewer than zero.
  for (int32_t item = kLowerXLimit; item <= kUpperPiezoLimit; ++item) {
    FillProcField_ModDialogUt(D, item, &shown_[item], nullptr, nullptr);
    Number(item, 1e9, 1.0, std::max(0, digits - 1));
  }
  FillProcField_ModDialogUt(D, kClearMove, nullptr, ClearMoves, nullptr);
  FillProcField_ModDialogUt(D, kSetOrigin, nullptr, SetOriginAction, nullptr);
  FillProcField_ModDialogUt(D, kMoveToOrigin, nullptr, MoveToOrigin, nullptr);
  const struct {
    int32_t item;
    Proc_ModDialog action;
  } switches[] = {{kTipUp, TipUp},     {kRelaxPiezo, RelaxPiezo},    {kSingleUp, SingleUp},
                  {kSingleDown, SingleDown}, {kStop, StopAction}, {kJoystick, JoystickAction},
                  {kAutoFocus, AutoFocusAction}};
  for (const auto& s : switches) FillProcField_ModDialogUt(D, s.item, &switch_[s.item], s.action, nullptr);
  // The edit text is bound to sendText_ first, then registered as a proc field with no action.
  FillEdittextField_ModDialogUt(D, kSendText, sendText_, sizeof sendText_ - 1);
  FillProcField_ModDialogUt(D, kSendText, sendText_, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kSend, nullptr, SendAction, nullptr);
  if (!ZPiezo()) {
    for (int32_t item : {kPiezoPos, kPiezoMove, kRelaxPiezo}) D.Items[item]->Enabled = false;
  }
}

// Controls switched off by DisableControls_SECMMotors and back on by EnableControls_SECMMotors.
constexpr int32_t kScanControls[] = {kMoveMode, kXMove,     kYMove,     kZMove,   kPiezoMove,
                                     kSetOrigin, kMoveToOrigin, kSend,  kRelaxPiezo, kTipUp,
                                     kSingleUp,  kSingleDown, kJoystick, kAutoFocus, kStop};

}  // namespace

// Width 480 with a focus axis, else 420. Debug mode fixes the height at 155; otherwise 130 plus 25
// for each of joystick and autofocus, e.g. 180 with both.
MotorsSize_SECMMotors Size_SECMMotors(const SecmHardwareRecord& hw, bool debug) {
  MotorsSize_SECMMotors s{hw.hasFocusAxis != 0 ? 480 : 420, 130};
  if (debug) {
    s.height = 155;
  } else {
    if (hw.hasJoystick != 0) s.height += 25;
    if (hw.hasAutofocus != 0) s.height += 25;
  }
  return s;
}

// Index 0–3 are X, Y, Z, F and 4 the Z piezo. For a motor, lower = -offset·direction and upper =
// (travel - offset)·direction; e.g. travel 25000, offset 1000, direction 1 gives -1000 and 24000,
// direction -1 gives 1000 and -24000.
MotorsLimits_SECMMotors Limits_SECMMotors(const SecmHardwareRecord& hw, const double offsets[4], double usableX,
                                          double usableY) {
  MotorsLimits_SECMMotors l{};
  const auto motor = [&](int32_t axis) {
    const double d = hw.direction[axis];
    // Adding +0.0 turns a -0.0 (offset 0) into 0.0.
    l.first[axis] = -offsets[axis] * d + 0.0;
    l.second[axis] = (hw.travel[axis] - offsets[axis]) * d;
  };
  if (hw.hasXYMotors != 0) {
    motor(0);
    motor(1);
  } else {
    // Without XY motors X and Y span the piezo range split by the usable part; e.g. range 100,
    // usable 80 gives -20 to 80.
    const double r = hw.xyPiezoRange;
    l.first[0] = -(r - usableX);
    l.second[0] = usableX;
    l.first[1] = -(r - usableY);
    l.second[1] = usableY;
  }
  motor(2);
  // F uses its own upper formula, -(travel + offset)·direction.
  l.first[3] = -offsets[3] * hw.direction[3] + 0.0;
  l.second[3] = -(hw.travel[3] + offsets[3]) * hw.direction[3];
  l.first[4] = -hw.zPiezoRange / 2.0;
  l.second[4] = hw.zPiezoRange / 2.0;
  return l;
}

// Builds "m x=… y=… z=…" with " f=…" added when a focus axis exists. Each value is 100 × set ×
// direction, written 11 wide with 3 decimals; e.g. 12.5 with direction 1 gives 1250.000. At most
// high characters are written.
void MoveLine_SECMMotors(const SecmHardwareRecord& hw, const double set[4], char* line, int32_t high) {
  std::string text = "m ";
  const auto value = [&](const char* label, int32_t axis) {
    char number[32] = "";
    Fixed_Decode(100.0 * set[axis] * hw.direction[axis], number, 11, 3);
    text += label;
    text += number;
  };
  value("x=", 0);
  text += ' ';
  // The space added before and the label's own space leave two spaces between fields.
  value(" y=", 1);
  text += ' ';
  value(" z=", 2);
  if (hw.hasFocusAxis != 0) value(" f=", 3);
  std::snprintf(line, static_cast<std::size_t>(high) + 1, "%s", text.c_str());
}

// Returns the window's state to its start: relative mode, zeroed fields, switches off, joystick
// flag off, default send text.
void InitModule_SECMMotors() {
  ClearRecord_ModDialogUt(D);
  IsJoystickEnabled_SECMMotors = false;
  nextQuery_ = 0.0;
  moveMode_ = kRelative;
  for (double& v : shown_) v = 0.0;
  for (double& m : move_) m = 0.0;
  for (bool& s : switch_) s = false;
  std::snprintf(sendText_, sizeof sendText_, "w x y z");
}

// Returns true at once when the window is already open.
bool InitDialog_SECMMotors() {
  if (D.Open) return true;
  const SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  const MotorsSize_SECMMotors size = Size_SECMMotors(Hw(), DebugMode_SECMGlobal);
  // A stored left of 0 or less selects the default place 6, 277 for both coordinates.
  const int32_t left = s.motorsLeft > 0 ? s.motorsLeft : 6;
  const int32_t top = s.motorsLeft > 0 ? s.motorsTop : 277;
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Murovelde: Motors", "SECMMotors",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, left,
                                    top + size.height, size.width, size.height, 0)) {
    OK_Alert("Cannot setup MotorsDialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 0, Fill, Lists, false, true, true, true, false, "SECMMotors")) {
    OK_Alert("Cannot initialize MotorsDialog");
    return false;
  }
  // Bind runs after Initialize_ModDialog, which created the items, and before the stored values
  // are checked.
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow,
                     Broadcast, nullptr);
  // The motion layer reads the joystick state and reports relaxation ends through these two hooks.
  InstallJoystickQuery_SECMGlobal([] { return IsJoystickEnabled_SECMMotors; });
  InstallRelaxEnd_SECMGlobal(relax_piezo_finished_SECMMotors);
  StoreAndAlert_ModDialog(D, "SECMMotors");
  CheckAllValues_ModDialogUt(D);
  ShowAsStored_SECMWindowProcs(D, s.motorsShow);
  return true;
}

DialogPtr Dialog_SECMMotors() { return &D; }

// Shows the window and fills limits and positions at once instead of waiting for the next refresh.
void Show_SECMMotors() {
  if (!InitDialog_SECMMotors()) return;
  Reveal_SECMWindowProcs(D);
  DisplayLimits_SECMMotors();
  DisplayPos_SECMMotors();
}

void Shutdown_SECMMotors() {
  // The hooks are removed before the dialog closes, so the motion layer no longer calls into this
  // window.
  InstallJoystickQuery_SECMGlobal(nullptr);
  InstallRelaxEnd_SECMGlobal(nullptr);
  if (D.Open) Shutdown_ModDialog(D);
}

void DisplayPos_SECMMotors() {
  // Returns while the window is closed, hidden or packed.
  if (!D.Open || !D.Visible || D.Packed) return;
  // The periodic refresh has just read the board's state: draw from it.
  PiezoPositionsFromState_SECMGlobal();
  const double now = Now_SECMGlobal();
  // The controller is asked for motor positions and drift is compensated at most once a second,
  // however often this runs.
  if (now >= nextQuery_) {
    nextQuery_ = now + 1.0;
    motor_get_motor_pos_SECMGlobal();
    motor_compensate_drift_SECMGlobal();
  }
  // Piezo readouts include the drift compensation and totals add the motor position; e.g. motor
  // 1000, piezo 3, drift 0.5 shows 3.5 and total 1003.5.
  const double xPiezo = motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal;
  const double yPiezo = motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal;
  const double zPiezo = motor_zpos_SECMGlobal + motor_z_drift_comp_SECMGlobal;
  shown_[kXPos] = motor_xxpos_SECMGlobal;
  shown_[kYPos] = motor_yypos_SECMGlobal;
  shown_[kZPos] = motor_zzpos_SECMGlobal;
  shown_[kXPiezoPos] = xPiezo;
  shown_[kYPiezoPos] = yPiezo;
  shown_[kPiezoPos] = zPiezo;
  shown_[kXTotalPos] = motor_xxpos_SECMGlobal + xPiezo;
  shown_[kYTotalPos] = motor_yypos_SECMGlobal + yPiezo;
  shown_[kZTotalPos] = motor_zzpos_SECMGlobal + zPiezo;
  Redraw({kXPos, kYPos, kZPos, kXPiezoPos, kYPiezoPos, kPiezoPos, kXTotalPos, kYTotalPos, kZTotalPos});
  // The F readouts are updated only with a focus axis; the F total equals the motor position.
  if (Focus()) {
    shown_[kFPos] = shown_[kFTotalPos] = motor_ffpos_SECMGlobal;
    Redraw({kFPos, kFTotalPos});
  }
}

void DisplayLimits_SECMMotors() {
  if (!D.Open || !D.Visible || D.Packed) return;
  const double offsets[4] = {xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal,
                             ffpos_offset_SECMGlobal};
  // The usable piezo spans matter only without XY motors; with them Limits_SECMMotors ignores
  // them.
  const double usableX = XY() ? 0.0 : piezo_XY_get_max_SECMGlobal(1);
  const double usableY = XY() ? 0.0 : piezo_XY_get_max_SECMGlobal(2);
  const MotorsLimits_SECMMotors l = Limits_SECMMotors(Hw(), offsets, usableX, usableY);
  for (int32_t i = 0; i < 5; ++i) {
    shown_[kLowerXLimit + i] = l.first[i];
    shown_[kUpperXLimit + i] = l.second[i];
    Redraw({kLowerXLimit + i, kUpperXLimit + i});
  }
}

void DisableControls_SECMMotors() {
  if (!D.Open) return;
  // Switching the joystick off goes through JoystickAction so the controller and
  // IsJoystickEnabled_SECMMotors follow.
  if (switch_[kJoystick]) {
    switch_[kJoystick] = false;
    JoystickAction();
  }
  for (int32_t item : kScanControls) D.Items[item]->Enabled = false;
  Redraw();
}

void EnableControls_SECMMotors() {
  if (!D.Open) return;
  for (int32_t item : kScanControls) D.Items[item]->Enabled = true;
  // Keeps the piezo items off on hardware without a Z piezo, as Bind set them.
  if (!ZPiezo()) {
    D.Items[kPiezoMove]->Enabled = false;
    D.Items[kRelaxPiezo]->Enabled = false;
  }
  Redraw();
}

// Returns the send status; nonzero means the send failed.
uint8_t ControllerBtnsDisable_SECMMotors() { return Send_String_SECMGlobal("be x=0", true); }

// After the origin is set the motor readouts are zeroed and the move fields reset for the current
// mode.
void DoSetOrigin_SECMMotors() {
  motor_setOrigin_SECMGlobal();
  ZeroMotorReadouts();
  ClearMoves();
  Redraw();
}

void AF_Enable_SECMMotors(bool enabled) {
  if (!D.Open) return;
  D.Items[kAutoFocus]->Enabled = enabled;
  Redraw({kAutoFocus});
}

// Unlocks autofocus and clears the switch directly; AutoFocusAction is not run, so the F move
// field keeps its enabled state.
void AF_TurnOff_SECMMotors() {
  AF_Lock_SECMAutoFocus(false);
  switch_[kAutoFocus] = false;
  Redraw({kAutoFocus});
}

// Takes new set positions (F keeps its own), moves the Z piezo at once, then starts the combined
// move, which checks the limits.
void InsertPositions_SECMMotors(double xx, double yy, double zz, double piezoZ) {
  xx_sollpos_SECMGlobal = xx;
  yy_sollpos_SECMGlobal = yy;
  zz_sollpos_SECMGlobal = zz;
  move_[4] = piezoZ;
  Redraw();
  shown_[kPiezoPos] = piezoZ;
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), piezoZ);
  SendPosition();
}

// Installed as the relaxation end handler: puts the piezo at the end position and releases the
// Relax Piezo switch.
void relax_piezo_finished_SECMMotors(double endPosition) {
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), endPosition);
  switch_[kRelaxPiezo] = false;
  Redraw();
}
