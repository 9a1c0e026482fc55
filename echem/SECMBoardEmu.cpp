/*
 * Builds an emulated real-time board and puts it behind the board backend, so board calls reach
 * the shared instance Board_SECMBoardEmu instead of hardware. Install_SECMBoardEmu resets that
 * instance, has FitStage copy piezo, encoder and travel settings from HW_SECMGlobal into it, and
 * on a cold start places a model disk sample. It then fills a Backend_SECMBoard with lambdas that
 * forward each call to the matching emulator function and installs the table. Every lambda goes
 * through B(), so all calls share one board state until the next install.
 */
#include "echem/SECMBoardEmu.h"

#include "echem/SECMBoard.h"
#include "echem/SECMHardware.h"

SecmRtBoardEmu Board_SECMBoardEmu;

namespace {

// Single access point to the emulated board; captureless lambdas can call it without capturing
// anything.
SecmRtBoardEmu& B() { return Board_SECMBoardEmu; }

// Must run after Reset_SecmRtBoardEmu, which it follows in Install_SECMBoardEmu, so the fitted
// values are not cleared again.
void FitStage() {
  const SecmHardwareRecord& h = HW_SECMGlobal;
  // Axes 0 and 1 (X and Y) share the XY range and voltage limits; only the zero voltage and
  // direction differ per axis.
  for (int i = 0; i < 2; ++i) {
    SecmPiezoAxisEmu& a = B().stage.axis[i];
    a.rangeUm = h.xyPiezoRange;
    a.minVolts = h.xyPiezoMinVolts;
    a.maxVolts = h.xyPiezoMaxVolts;
    a.zeroVolts = i == 0 ? h.xPiezoZeroVolts : h.yPiezoZeroVolts;
    a.direction = i == 0 ? h.xPiezoDirection : h.yPiezoDirection;
    // Each axis starts at its own zero voltage, so the stage begins centred on its configured
    // origin.
    a.volts = a.zeroVolts;
  }
  SecmPiezoAxisEmu& z = B().stage.axis[2];
  z.rangeUm = h.zPiezoRange;
  z.minVolts = h.zPiezoMinVolts;
  z.maxVolts = h.zPiezoMaxVolts;
  // Z has no configured zero: it is the midpoint of its limits, for example 0 V and 150 V give 75
  // V.
  z.zeroVolts = (h.zPiezoMinVolts + h.zPiezoMaxVolts) / 2.0;
  z.direction = h.zPiezoDirection;
  z.volts = z.zeroVolts;
  // A non-positive resolution in the hardware record falls back to 0.0025 so counts can still be
  // turned into distances.
  B().encoderResolutionUm = h.encoderResolution > 0.0 ? h.encoderResolution : 0.0025;
  // Only the sign of each direction is kept; zero counts as positive.
  for (int i = 0; i < 3; ++i) B().encoderSign[i] = h.direction[i] < 0 ? -1 : 1;
  // The motors' ends as far apart as the description's travel, so that the
  // calibration finds them and the origin lies inside the travel window.
  SetTravel_SecmPositionerEmu(B().positioner, h.travel);
}

}  // namespace

void Install_SECMBoardEmu(bool cold) {
  Reset_SecmRtBoardEmu(B());
  B().cold = cold;
  FitStage();
  if (cold) {
    // The program's instrument scans a model sample: a disk of twice the
    // plane's current, 15 µm in radius, 50 µm along XX and 20 µm along YY
    // from where the stage stood when the program started (where the
    // start-up leaves the probe while the start positions are 0).
    const SecmHardwareRecord& h = HW_SECMGlobal;
    // The disk is offset in the sign of each axis direction, so it sits +50 and +20 along the
    // program's own XX and YY axes whatever the wiring.
    B().diskX = h.direction[0] * 50.0;
    B().diskY = h.direction[1] * 20.0;
    B().diskRadiusUm = 15.0;
    // Uses adInput as set by the reset, so the disk reads exactly twice the background level.
    B().diskInput = 2.0f * B().adInput;
  }
  Backend_SECMBoard b;
  // Each lambda adapts the backend's signature to the emulator function and passes the shared
  // board first.
  b.readPar = [](int32_t task, int32_t offset, void* bytes, int32_t count) {
    return ReadParam_SecmRtBoardEmu(B(), task, offset, bytes, count);
  };
  b.writePar = [](int32_t task, int32_t offset, const void* bytes, int32_t count) {
    return WriteParam_SecmRtBoardEmu(B(), task, offset, bytes, count);
  };
  b.getData = [](int32_t task, int32_t offset, int32_t count, void* bytes) {
    return GetData_SecmRtBoardEmu(B(), task, offset, count, bytes);
  };
  b.setData = [](int32_t task, int32_t offset, int32_t count, const void* bytes) {
    return SetData_SecmRtBoardEmu(B(), task, offset, count, bytes);
  };
  b.callProc = [](int32_t task, int32_t proc) { return CallProc_SecmRtBoardEmu(B(), task, proc); };
  b.callFunc = [](int32_t task, int32_t func, int32_t& a, int32_t& bb, char* text, int32_t size) {
    return CallFunc_SecmRtBoardEmu(B(), task, func, a, bb, text, size);
  };
  b.createBuffer = [](int32_t size, int32_t& handle) { return CreateBuffer_SecmRtBoardEmu(B(), size, handle); };
  b.clearBuffer = [](int32_t handle) { return ClearBuffer_SecmRtBoardEmu(B(), handle); };
  b.bufferStatus = [](int32_t handle, int32_t& other, int32_t& ready) {
    return BufferStatus_SecmRtBoardEmu(B(), handle, other, ready);
  };
  b.getBuffer = [](int32_t handle, int32_t count, void* bytes) {
    return GetBuffer_SecmRtBoardEmu(B(), handle, count, bytes);
  };
  b.led = [](bool on) { return Led_SecmRtBoardEmu(B(), on); };
  b.initLib = [] { return InitLib_SecmRtBoardEmu(B()); };
  b.exitLib = [] { return ExitLib_SecmRtBoardEmu(B()); };
  b.libVersion = [](char* version, char* date) {
    LibVersion_SecmRtBoardEmu(version, date);
    // The emulator call returns nothing, so the library version query always reports status 0.
    return uint16_t{0};
  };
  b.resetBoard = [](int32_t board, int32_t argument) { return ResetBoard_SecmRtBoardEmu(B(), board, argument); };
  // The two middle connection arguments are ignored by the emulator.
  b.connectCpu = [](int32_t board, int32_t, int32_t, int32_t& handle) {
    return ConnectCpu_SecmRtBoardEmu(B(), board, handle);
  };
  b.loadOs = [](int32_t cpu, const char* source) { return LoadOs_SecmRtBoardEmu(B(), cpu, source); };
  b.osVersion = [](int32_t cpu, char* version, char* date) {
    return OsVersion_SecmRtBoardEmu(B(), cpu, version, date);
  };
  b.getSlot = [](int32_t cpu, int32_t& slot, int32_t& layer) { return Slot_SecmRtBoardEmu(B(), cpu, slot, layer); };
  b.install = [](int32_t cpu, SecmProgramDescriptor& d) {
    return Install_SecmRtBoardEmu(B(), cpu, d.path, d.program, d.task);
  };
  b.progVersion = [](int32_t cpu, int32_t task, char* version) {
    return ProgramVersion_SecmRtBoardEmu(B(), cpu, task, version);
  };
  // The two unnamed driver-load arguments are dropped; only cpu, slot and code reach the emulator.
  b.loadMdd = [](int32_t cpu, int32_t slot, int32_t, int32_t, int32_t code, int32_t& handle) {
    return LoadDriver_SecmRtBoardEmu(B(), cpu, slot, code, handle);
  };
  b.mddVersion = [](int32_t module, int32_t& version) { return DriverVersion_SecmRtBoardEmu(B(), module, version); };
  b.openChannel = [](int32_t module, int32_t channel, const uint16_t* description) {
    return OpenChannel_SecmRtBoardEmu(B(), module, channel, description);
  };
  b.readChannel = [](int32_t module, int32_t channel, int32_t count, void* bytes) {
    return ReadChannel_SecmRtBoardEmu(B(), module, channel, count, bytes);
  };
  // Replaces whatever backend was installed before, such as the recorder.
  InstallBackend_SECMBoard(b);
}
