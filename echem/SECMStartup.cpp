/*
 * Brings the board, its programs and the stage controller up at start. Do_Initialize_39 calls
 * MAX_Initialize_36, which loads the library and resets the board; AfterReset then connects the
 * CPU, loads its operating system, the RT programs and the module drivers, and opens the channels.
 * Only when that returns TRUE does BringToKnownState set up the serial line, counter, piezos,
 * inputs, shear force and stage. Failures raise alerts, and several steps set the shared
 * SECM_Demo_SECMGlobal flag; the later loaders check it and skip the board work, so the order of
 * the steps decides what runs. Program descriptors come from the kPrograms table through
 * ProgramDescriptor_SECMStartup.
 */
#include "echem/SECMStartup.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMAutoFocus.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLink.h"
#include "echem/SECMMotion.h"
#include "echem/SECMSettings.h"
#include "echem/SECMShearForce.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"

#include <cstring>

namespace {

// Task numbers passed to max_call_proc and to the parameter writes: kU for the channel procedures,
// kSerial for the serial line.
constexpr int32_t kU = kUtilityTask_SECMBoard;
constexpr int32_t kSerial = kSerialTask_SECMBoard;

void Line(const char* text) { WriteLine_TermIO(StrRef::FromC(text)); }

void Text(const char* text) { WriteString_TermIO(StrRef::FromC(text)); }

void Alert(const char* text) { OK_Alert(StrRef::FromC(text)); }

// One RT program: its file in the "rt/" folder, the program number, the task it is installed as,
// and four words copied unchanged into the descriptor.
struct ProgramRow {
  const char* file;
  uint16_t program;
  uint16_t task;
  uint16_t word10;
  uint16_t word12;
  uint16_t word14;
  uint16_t word16;
};

// Rows 0 and 1 are loaded by MAX_Load_RT_Programs_31 and rows 2 and 3 by MAX_Start_Serial_Com_32;
// nothing checks the index, so it must lie in 0–3.
constexpr ProgramRow kPrograms[4] = {{"maxsecm.exe", 665, 16, 0, 0, 0, 11776},
                                     {"maxscan.exe", 785, 18, 1, 0, 120, 11776},
                                     {"x1pa007.lib", 40967, 768, 1, 3, 123, 10248},
                                     {"x1pa008.lib", 40968, 784, 0, 3, 0, 10240}};

// TRUE when the user wants the failed step tried again; otherwise the
// demonstration mode is on. A "Repeat" nobody chose (an unattended start
// answering with the default) would try for ever, so it counts as the
// demonstration too.
bool Repeat(const char* message, int32_t defaultButton) {
  // "Repeat" is the second button, so choice 2 asks for a retry. The library failure passes 1 as
  // the default, which makes Demo the default; the reset failure passes 2, which makes Repeat the
  // default.
  const int32_t choice = Choice_Alert(StrRef::FromC(message), "Demo mode", "Repeat", "", defaultButton);
  if (choice == 2 && !AnsweredByDefault_Responder()) return true;
  SECM_Demo_SECMGlobal = true;
  return false;
}

// Turns a max_init_lib status into its alert text; any status other than the two known ones gets
// the general message.
const char* LibraryMessage(uint16_t status) {
  switch (status) {
    case kLibFunctionsMissing_SECMBoard: return "Murovelde - Error loading the board library: some functions missing.";
    case kLibFileMissing_SECMBoard: return "Murovelde - Error loading the board library: file not found.";
    default: return "Murovelde - Error in max_init_lib.";
  }
}

// "<label> Version: <version>  <label> date: <date>".
void VersionLine(const char* label, const char* version, const char* date) {
  Text(label);
  Text(" Version: ");
  Text(version);
  Text("  ");
  Text(label);
  Text(" date: ");
  Text(date);
  WriteLn_TermIO();
}

// The board part after a successful reset: the CPU, its operating system
// and slot, the programs and drivers, what they are told, the channels.
bool AfterReset() {
  // Each failing step alerts and clears result, but the later steps still run, so one start shows
  // every failure.
  bool result = true;
  const int32_t board = HW_SECMGlobal.boardNumber;
  int32_t cpu = 0;
  if (max_connect_cpu(board, 0xFFFF, 0, cpu) != 0) {
    Alert("max_connect_cpu");
    result = false;
  }
  HandleCPU_SECMGlobal = cpu;
  char version[kVersionChars_SECMBoard + 1] = "";
  char date[kVersionChars_SECMBoard + 1] = "";
  if (max_load_osx(cpu, "ROM") != 0) {
    Alert("max_load_osx");
    result = false;
  } else {
    max_get_os_version(cpu, version, date);
    VersionLine("OS", version, date);
  }
  int32_t slot = 0;
  int32_t layer = 0;
  if (max_get_slot(cpu, slot, layer) != 0) {
    Alert("max_get_slot");
    result = false;
  } else {
    Text("Connected to CPU on Slot ");
    WriteInt_TermIO(slot, 2);
    Text(", Layer ");
    WriteInt_TermIO(layer, 2);
    WriteLn_TermIO();
  }
  // Failures in these calls do not change result. A failed RT program sets the demonstration flag
  // instead, and failed slot or version transfers only raise an alert.
  MAX_Load_RT_Programs_31();
  MAX_Load_MDD_Driver_34();
  if (!Write_slot_info_to_RT_SECMGlobal()) Alert("Murovelde error: could not transfer slot numbers to RT programs");
  if (!Write_hw_version_to_RT_SECMGlobal()) Alert("Murovelde error: could not transfer hw version to RT programs");
  SF_set_scaling_mode_SECMGlobal(HW_SECMGlobal.sfScalingMode);
  // The statuses are added, so a nonzero status from either call fails the check. Procedure 5 runs
  // only with shear force.
  uint32_t statuses = max_call_proc(kU, 4);
  if (ShearforceActive_SECMGlobal()) statuses += max_call_proc(kU, 5);
  if (statuses != 0) {
    Alert("Murovelde: procedure call \"Open Channels\" failed");
    result = false;
  }
  return result;
}

// One program: installed, its version told; FALSE when it did not load or
// runs in another version than `major`.`minor`.
bool LoadProgram(int32_t index, const char* notLoaded, const char* label, bool (*read)(uint16_t&, uint16_t&),
                 uint16_t major, uint16_t minor, const char* shout) {
  SecmProgramDescriptor program = ProgramDescriptor_SECMStartup(index);
  if (DoInstRT_Program_30(HandleCPU_SECMGlobal, program) != 0) {
    Alert(notLoaded);
    return false;
  }
  uint16_t found[2] = {0, 0};
  // Versions must match exactly. For example, maxsecm is expected as 15.2, so a board reporting
  // 15.3 gets the alert and FALSE.
  read(found[0], found[1]);
  Text(label);
  WriteInt_TermIO(found[0], 2);
  Text(".");
  WriteInt_TermIO(found[1], 2);
  WriteLn_TermIO();
  if (found[0] == major && found[1] == minor) return true;
  char message[160] = "Murovelde error: incompatible version of RT program \"";
  Concat_Strings(message, StrRef::FromC(shout));
  Concat_Strings(message, ". Murovelde will run in DEMO mode only\"");
  OK_Alert(message);
  return false;
}

// One module driver into `handle`; FALSE when it did not load.
bool LoadDriver(int32_t slotEntry, int32_t code, const char* failure, const char* label, int32_t& handle) {
  int32_t module = 0;
  // slotEntry indexes HW_SECMGlobal.slotNumbers. `handle` is written only on success and stays as
  // it was after a failure.
  if (max_load_mdd(HandleCPU_SECMGlobal, HW_SECMGlobal.slotNumbers[slotEntry], 0, 0, code, module) != 0) {
    Alert(failure);
    return false;
  }
  handle = module;
  int32_t version = 0;
  max_get_mdd_version(module, version);
  Text(label);
  WriteInt_TermIO(version, 10);
  WriteLn_TermIO();
  return true;
}

void Do_Start_Serial_Com_33() {
  struct Parameter {
    int32_t offset;
    int32_t width;
    uint32_t value;
  };
  // 38400 baud, 8 data bits, 1 stop bit, parity setting 0, whatever the
  // hardware description's baud rate says.
  static constexpr Parameter kLine[] = {{4, 2, 40967}, {6, 2, 768},   {8, 1, 16},    {9, 1, 0},
                                        {10, 1, 1},    {40, 4, 512},  {48, 4, 512},  {24, 4, 38400},
                                        {34, 4, 38400}, {28, 1, 8},   {29, 1, 1},    {30, 1, 0},
                                        {318, 2, 0}};
  // A width of 1 writes a byte and 2 writes a short; every other width, here 4, writes a 32-bit
  // value.
  for (const Parameter& p : kLine) {
    if (p.width == 1) {
      max_write_par_uchar(kSerial, p.offset, static_cast<uint8_t>(p.value));
    } else if (p.width == 2) {
      max_write_par_ushort(kSerial, p.offset, static_cast<uint16_t>(p.value));
    } else {
      max_write_par_ulong(kSerial, p.offset, p.value);
    }
  }
  if (max_call_proc(kSerial, 2) != 0) Alert("Error: max_call_proc (2)");
  // Functions 15 and 5 are called in that order, each with the arguments 2 and 3; each failure
  // raises its own alert.
  for (const int32_t func : {15, 5}) {
    int32_t a = 2;
    int32_t b = 3;
    if (max_call_func(kSerial, func, a, b, nullptr, 0) != 0) {
      Alert(func == 15 ? "Error: max_call_proc (15)" : "Error: max_call_proc (5)");
    }
  }
}

// The stage controller found, zeroed and set up.
void StageController() {
  // The demonstration sends "who" and fakes a reply long enough to pass the 8-character test. A
  // real reply shorter than 8 characters counts as no controller, and all setup is skipped.
  char answer[256] = "";
  if (SECM_Demo_SECMGlobal) {
    Send_String_SECMGlobal("who", true);
    Assign_Strings(answer, "Yes, here I am !");
  } else {
    Ask_SECMGlobal("who", answer);
  }
  if (std::strlen(answer) < 8) {
    Alert("Position Controller not found !");
    return;
  }
  Line("Position controller detected");
  WriteLine_TermIO(answer);
  // The status of "zero" is kept and reported only at the end, after the setup below has run.
  const uint8_t zero = Send_String_SECMGlobal("zero", true);
  ASI_EnableJoystick_SECMGlobal(false);
  ASI_InitialSettings_SECMGlobal();
  ASI_LedLight_SECMGlobal(SECMSettings_SECMGlobal.ledLight);
  motor_set_velocity_SECMGlobal(500.0);
  // The logical positions are zeroed and the current controller positions become the offsets. The
  // fourth axis offset is then reduced by that axis's travel.
  motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  motor_getPosition_SECMGlobal(xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal,
                               ffpos_offset_SECMGlobal);
  ffpos_offset_SECMGlobal -= HW_SECMGlobal.travel[3];
  motor_halt_SECMGlobal();
  Wait_SECMGlobal(2.0);
  if (zero != 0) Alert("error sending string");
}

void WrongRange(int32_t module) {
  // Without a board there is no module whose range could be wrong.
  if (!SECM_Demo_SECMGlobal && !CheckADRange_SECMGlobal(module)) Alert("Wrong AD range: check module");
}

// Everything after a successful board part: the serial line, counter,
// piezos, inputs, signals, shear force, stage controller, focus lock,
// buffer, origin and speed.
void BringToKnownState() {
  // The order is fixed: the serial line and counter first, then the trigger off and each piezo to
  // 0, with short waits between these writes.
  motor_init_vars_SECMGlobal();
  JoystickIsActive_SECMGlobal = false;
  MAX_Start_Serial_Com_32();
  if (Do_Counter_Initialize_SECMGlobal() != 0) Alert("Murovelde: Could not initialize counter");
  SF_set_trigger_SECMGlobal(false);
  Wait_SECMGlobal(0.02);
  piezo_set_z_104(0.0);
  Wait_SECMGlobal(0.1);
  piezo_set_x_102(0.0);
  Wait_SECMGlobal(0.1);
  piezo_set_y_103(0.0);
  Wait_SECMGlobal(0.1);
  WrongRange(HandleADBoard_SECMGlobal);
  // Controllers before version 6 only get signal 0 marked on in the settings. Version 6 and later
  // have signals 0 and 1 switched on and signal 5 off.
  if (HW_SECMGlobal.controllerVersion < 6) {
    SECMSettings_SECMGlobal.controllerSignals[0] = true;
  } else {
    Controller_SetSignal_SECMGlobal(0, true);
    Controller_SetSignal_SECMGlobal(1, true);
    Controller_SetSignal_SECMGlobal(5, false);
  }
  // With shear force the second AD module's range is checked too. Its hardware is initialized only
  // when the scaling mode is above 0, and the calibration is always applied.
  if (ShearforceActive_SECMGlobal()) {
    WrongRange(HandleSFADBoard_SECMGlobal);
    if (HW_SECMGlobal.sfScalingMode > 0) SF_Initialize_Hardware_SECMShearForce();
    Update_Calibration_SECMGlobal(HW_SECMGlobal.sfCalibration);
  }
  StageController();
  if (HW_SECMGlobal.hasAutofocus != 0) InitFocusSettings_SECMAutoFocus();
  // Only with a board: a buffer of 16384 by 8 is created and its handle stored, the LED is
  // switched off, and the current stage position becomes the origin.
  if (!SECM_Demo_SECMGlobal) {
    int32_t handle = 0;
    if (create_data_buffer_SECMGlobal(handle, 16384, 8) != 0) Alert("Murovelde: Error creating data buffer");
    HandleBuffer_SECMGlobal = handle;
    Set_LED_SECMGlobal(false);
    motor_setOrigin_SECMGlobal();
  }
  // A controller that tells no speed (the demonstration's never does)
  // leaves the setting as the user made it.
  const double taken = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.defaultSpeed);
  if (taken > 0.0) SECMSettings_SECMGlobal.defaultSpeed = taken;
}

}  // namespace

SecmProgramDescriptor ProgramDescriptor_SECMStartup(int32_t index) {
  const ProgramRow& row = kPrograms[index];
  SecmProgramDescriptor d;
  char path[512] = "";
  Assign_Strings(path, Settings_Setup.CommonPath);
  const std::size_t n = std::strlen(path);
  if (n > 0 && path[n - 1] != '/') Concat_Strings(path, "/");
  Concat_Strings(path, "rt/");
  Concat_Strings(path, StrRef::FromC(row.file));
  Assign_Strings(d.path, path);
  d.program = row.program;
  d.task = row.task;
  d.word10 = row.word10;
  d.word12 = row.word12;
  d.word14 = row.word14;
  d.word16 = row.word16;
  return d;
}

// The demonstration returns 0 without transferring anything, so callers see success. A failed
// version read still returns the transfer's status.
uint16_t DoInstRT_Program_30(int32_t cpu, SecmProgramDescriptor& program) {
  if (SECM_Demo_SECMGlobal) return 0;
  const uint16_t status = max_transfer_and_install(cpu, program);
  if (status != 0) {
    Alert("Murovelde error: max_transfer_and_install");
    return status;
  }
  char version[kVersionChars_SECMBoard + 1] = "";
  if (max_get_prog_version(cpu, program.task, version) != 0) {
    Alert("Murovelde error: max_get_prog_version");
    return status;
  }
  version[12] = '\0';
  Text("Program ");
  WriteInt_TermIO(program.program, 6);
  Text(" installed as task ");
  WriteInt_TermIO(program.task, 6);
  Text(", Version: ");
  Text(version);
  WriteLn_TermIO();
  return status;
}

// The inner loop retries the library until it loads or the user takes the demonstration. A failed
// reset, if retried, starts again from the library load. The result is AfterReset's.
bool MAX_Initialize_36() {
  for (;;) {
    uint16_t status = 0;
    while ((status = max_init_lib()) != 0) {
      if (!Repeat(LibraryMessage(status), 1)) return false;
    }
    char version[kVersionChars_SECMBoard + 1] = "";
    char date[kVersionChars_SECMBoard + 1] = "";
    max_get_lib_version(version, date);
    VersionLine("Lib", version, date);
    if (max_reset_board(HW_SECMGlobal.boardNumber, 100) == 0) return AfterReset();
    if (!Repeat("Murovelde: Initialization of MAX board failed!", 2)) return false;
  }
}

// Both programs are attempted even when the first fails, and either failure switches to the
// demonstration.
void MAX_Load_RT_Programs_31() {
  if (SECM_Demo_SECMGlobal) return;
  const bool utility = LoadProgram(0, "Murovelde: maxsecm.exe not loaded !", "maxsecm version: ",
                                   Get_RT_Util_Version_SECMGlobal, 15, 2, "MAXSECM.EXE");
  const bool scan = LoadProgram(1, "Murovelde: maxscan.exe not loaded !", "maxscan version: ",
                                Get_RT_Scan_Version_SECMGlobal, 15, 0, "MAXSCAN.EXE");
  if (!utility || !scan) SECM_Demo_SECMGlobal = true;
}

// Loads the counter, DA and AD drivers in that order; their failures only raise alerts. A failed
// shear-force driver zeroes slot entry 4.
void MAX_Load_MDD_Driver_34() {
  if (SECM_Demo_SECMGlobal) return;
  LoadDriver(1, 32822, "Error loading mdd driver for module X-C16-3", "mdd version (X-C16-3): ",
             HandleCounterBoard_SECMGlobal);
  LoadDriver(3, 32818, "Error loading mdd driver for module X-DA16-4", "mdd version (X-DA16-4): ",
             HandleDABoard_SECMGlobal);
  LoadDriver(2, 32800, "Error loading mdd driver for module X-AD16-4", "mdd version (X-AD16-4): ",
             HandleADBoard_SECMGlobal);
  if (ShearforceActive_SECMGlobal() &&
      !LoadDriver(4, 32800, "Error loading mdd driver for module X-AD16-4 (ShearForce)",
                  "mdd version (X-AD16-4 ShearForce): ", HandleSFADBoard_SECMGlobal)) {
    HW_SECMGlobal.slotNumbers[4] = 0;
  }
}

// In the demonstration DoInstRT_Program_30 returns 0, so neither alert appears.
void MAX_Start_Serial_Com_32() {
  SecmProgramDescriptor first = ProgramDescriptor_SECMStartup(2);
  if (DoInstRT_Program_30(HandleCPU_SECMGlobal, first) != 0) Alert("Error: x1pa007.lib not loaded");
  SecmProgramDescriptor second = ProgramDescriptor_SECMStartup(3);
  if (DoInstRT_Program_30(HandleCPU_SECMGlobal, second) != 0) Alert("Error: x1pa008.lib not loaded");
  // The demonstration installs no serial programs, so there is no line to
  // set up and nothing to be told about it.
  if (!SECM_Demo_SECMGlobal) Do_Start_Serial_Com_33();
}

// The cursor shape is saved and restored around the whole start. BringToKnownState may run with
// the demonstration flag already set, because failed RT programs do not make MAX_Initialize_36
// return FALSE.
void Do_Initialize_39() {
  const CursorShape shape = GetCursorShape_Mouse();
  SetWatchCursor_Mouse();
  ClearHandles_SECMGlobal();
  measure_mode_SECMGlobal = 0;
  MaxCounterStart_SECMGlobal = 2000000000;
  const bool board = MAX_Initialize_36();
  Line(board ? "Murovelde: Initialization was successful" : "Murovelde: Not initialized !");
  if (board) BringToKnownState();
  SetCursorShape_Mouse(shape);
}

// Only button 1 ("Calibrate") goes on. The default is button 2, so a default answer cancels and
// the motors do not move.
void CalibrateMotors_38() {
  const int32_t choice =
      Choice_Alert("WARNING: During the calibration, the motors will move to their end positions!\r\rMake sure to "
                   "clear the way for all motor axes before starting the calibration!",
                   "Calibrate", "Cancel", "", 2);
  if (choice != 1) return;
  if (!motor_calibrate_SECMGlobal()) Line(" Could not calibrate motors ");
}

// Prints a framed block in which each line pairs a label with the string that
// motor_write_info_SECMGlobal is given for the controller.
void WriteHWInfo_37() {
  const char dashes[] = "---------------------------------------------";
  Line(dashes);
  Line("Murovelde Hardware Information");
  motor_write_info_SECMGlobal("Controller", "WHO ");
  motor_write_info_SECMGlobal("Version", "VERSION ");
  motor_write_info_SECMGlobal("Firmware", "BUILD ");
  motor_write_info_SECMGlobal("Build date ", "CDATE ");
  Line(dashes);
}
