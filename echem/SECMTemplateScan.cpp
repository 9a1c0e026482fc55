/*
 * Runs the template scan as a state machine on ScanFlag_SECMScan, one step per DoScan call. The
 * start sets each template point's height from the two slopes. For each point, ZZ first rises to
 * that point's height plus one tip diameter, then XX and YY move at that height, then ZZ lowers
 * onto the point and the named protocol runs there. Each move step waits out a 0.2 s settle and
 * for the motors to stop, and the protocol's end leads to the next point. After the last point a
 * new cycle begins, and with the single cycle InitParameters sets, the scan stops.
 */
#include "echem/SECMTemplateScan.h"

#include "base/IOBase.h"
#include "base/TermIO.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOStore.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHPGL.h"
#include "echem/SECMHardware.h"
#include "echem/SECMMotion.h"
#include "echem/SECMPositionWindow.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

SecmTemplateParams ScanParam_SECMTemplateScan;

namespace {

// The back states belong to the go back, which DoGotoStart begins.
constexpr int16_t kProtocolStart = 1, kLowering = 2, kProtocol = 4, kIdle = 5, kLifting = 6, kLateral = 7,
                  kBackLowering = 17, kBackLifting = 18, kBackLateral = 19;
constexpr uint8_t kZZ = static_cast<uint8_t>(SecmAxis::ZZ);

SecmTemplateParams& S() { return ScanParam_SECMTemplateScan; }

// The end of the settling wait after a move command; the step's state waits
// for it before it asks whether the motors still move.
double waitUntil_ = 0.0;

void Line(const char* text) {
  WriteString_TermIO(StrRef::FromC(text));
  WriteLn_TermIO();
}

void Settle() { waitUntil_ = Now_SECMGlobal() + 0.2; }
// Settle starts a 0.2 s wait; Busy holds a state back until that has passed and no motor is
// moving.
bool Busy() { return Now_SECMGlobal() < waitUntil_ || motor_IsMoving_SECMGlobal(); }

double ZZDirection() { return HW_SECMGlobal.direction[2] < 0 ? -1.0 : 1.0; }
// One tip diameter scaled by 1e6 and signed by the ZZ axis' direction in the hardware record:
// 25e-6 gives +25, or -25 when that direction is negative.
double TipLift() { return 1e6 * ZZDirection() * SECMSettings_SECMGlobal.tipDiameter; }

const SecmTemplatePoint& Point() { return HPGLPosition_SECMGlobal[S().point]; }
// Template coordinates are scaled by 1e6 and added to the start, so a point at x = 0.0002 lies 200
// µm beyond startXX.
double PointXX() { return S().startXX + 1e6 * Point().x; }
double PointYY() { return S().startYY + 1e6 * Point().y; }
double PointZZ() { return S().startZZ + 1e6 * Point().z; }

void NewCycle();

// Lifts ZZ before any lateral move; once every point has been visited it hands over to NewCycle
// instead.
void NextPoint() {
  SecmTemplateParams& p = S();
  if (p.point >= p.points) {
    ScanFlag_SECMScan = kIdle;
    NewCycle();
    return;
  }
  // The lift is reckoned from the target point's own height, so the tip arrives one tip diameter
  // above the place where it will land.
  p.liftZZ = PointZZ() + TipLift();
  motor_lauf_SECMGlobal(kZZ, p.liftZZ);
  Settle();
  ScanFlag_SECMScan = kLifting;
}

void NewCycle() {
  SecmTemplateParams& p = S();
  // With cycles set to 1, the second call ends the scan here.
  if (p.cycle >= p.cycles) {
    DoStopScan_SECMTemplateScan();
    return;
  }
  // When data are stored and a new group could be made, the group takes the template's file name
  // without its path; the buffer's last byte stays a terminator.
  if (Storing_FileIO() && NewGroup_FileIO()) {
    if (PulsedGroup* g = NewestGroup_SECMScan()) {
      char name[256] = {};
      ExtractNameFromPath_IOBase(StrRef::FromC(p.templateFile), StrVar(name, sizeof name - 1));
      std::snprintf(g->text, sizeof g->text, "%s", name);
    }
  }
  ++p.cycle;
  p.point = 0;
  KeepDefaultSpeed_SECMScan();
  NextPoint();
}

void RunProtocol() {
  SecmTemplateParams& p = S();
  Update_SECM_State_SECMGlobal();
  char line[96];
  // The printed point number counts from 1.
  std::snprintf(line, sizeof line, "%5d: XX, YY, ZZ: %10.3e, %10.3e,  %10.3e", p.point + 1, motor_xxpos_SECMGlobal,
                motor_yypos_SECMGlobal, motor_zzpos_SECMGlobal);
  Line(line);
  GetStoreParams_SECMScan(ScanParams_SECMProcs);
  // The flag moves to the waiting state before the protocol starts; a protocol that cannot be
  // started ends the scan.
  ScanFlag_SECMScan = kProtocol;
  if (!RunPointProtocol_SECMScan(p.protocolName, true)) DoStopScan_SECMTemplateScan();
}

void ProtocolWait() {
  // A positive state means the protocol still runs, a negative one ends the scan, and zero moves
  // on to the next point.
  const int32_t state = PointProtocolState_SECMScan();
  if (state > 0) return;
  if (state < 0) {
    DoStopScan_SECMTemplateScan();
    return;
  }
  ++S().point;
  NextPoint();
}

}  // namespace

void InitModule_SECMTemplateScan() {
  ScanParam_SECMTemplateScan = SecmTemplateParams{};
  waitUntil_ = 0.0;
}

void InitParameters_SECMTemplateScan() {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmTemplateParams& p = S();
  p = SecmTemplateParams{};
  p.xSlope = in.xSlope;
  p.ySlope = in.ySlope;
  p.startXX = xx_sollpos_SECMGlobal;
  p.startYY = yy_sollpos_SECMGlobal;
  p.startZZ = zz_sollpos_SECMGlobal;
  p.startFF = ff_sollpos_SECMGlobal;
  // The clamp keeps the point count between 0 and kMaxPoints_SECMHPGL, so a larger sample count
  // visits only that many points and a negative one visits none.
  p.points = std::clamp(in.totalSamples, 0, kMaxPoints_SECMHPGL);
  p.cycles = 1;
  static_assert(sizeof p.protocolName == sizeof in.sequence);
  // Both copies take the fields' full size, and the last byte is then forced to a terminator.
  std::memcpy(p.protocolName, in.sequence, sizeof p.protocolName);
  p.protocolName[sizeof p.protocolName - 1] = '\0';
  static_assert(sizeof p.templateFile == sizeof in.templateFile);
  std::memcpy(p.templateFile, in.templateFile, sizeof p.templateFile);
  p.templateFile[sizeof p.templateFile - 1] = '\0';
  ScanParam_SECMScan.mode = ScanMode_SECMScan::Template;
}

void DoStartScan_SECMTemplateScan() {
  SecmTemplateParams& p = S();
  TreeNode protocol = nullptr;
  // Without a protocol of that name the scan does not start.
  if (!FindProtocolByName_ProtProcs(StrRef::FromC(p.protocolName), protocol, 0)) {
    OK_Alert("Please specify a sequence to run");
    DoStopScan_SECMTemplateScan();
    return;
  }
  // Each point's z is overwritten with the sample plane's height: x = 0.001 with xSlope = 0.02
  // gives z = 2e-5, which is 20 above startZZ once scaled.
  for (int32_t i = 0; i < p.points; ++i) {
    SecmTemplatePoint& t = HPGLPosition_SECMGlobal[i];
    t.z = t.x * p.xSlope + t.y * p.ySlope;
  }
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal = Now_SECMGlobal();
  Line("--> Template Scan started: ");
  NewCycle();
}

void DoScan_SECMTemplateScan() {
  SecmTemplateParams& p = S();
  switch (ScanFlag_SECMScan) {
    case kLifting:
      // kLifting: once the lift is done, XX and YY move to the point at the lifted height. The
      // flag reads idle, which does nothing, until the move has been issued.
      if (Busy()) return;
      ScanFlag_SECMScan = kIdle;
      motor_setPosition_SECMGlobal(PointXX(), PointYY(), p.liftZZ, p.startFF);
      Settle();
      ScanFlag_SECMScan = kLateral;
      break;
    case kLateral:
      if (Busy()) return;
      ScanFlag_SECMScan = kIdle;
      // kLateral: once the lateral move is done, ZZ goes down to the point's own height.
      motor_setPosition_SECMGlobal(PointXX(), PointYY(), PointZZ(), p.startFF);
      Settle();
      ScanFlag_SECMScan = kLowering;
      break;
    case kLowering:
      if (Busy()) return;
      // The demonstration has no controller to halt.
      if (!SECM_Demo_SECMGlobal) motor_halt_SECMGlobal();
      ScanFlag_SECMScan = kProtocolStart;
      break;
    case kProtocolStart: RunProtocol(); break;
    case kProtocol: ProtocolWait(); break;
    case kIdle: break;
    case kBackLifting:
      if (Busy()) return;
      // The go back keeps the point's order: lateral at the lifted ZZ, then down to startZZ.
      motor_setPosition_SECMGlobal(p.startXX, p.startYY, p.liftZZ, p.startFF);
      Settle();
      ScanFlag_SECMScan = kBackLateral;
      break;
    case kBackLateral:
      if (Busy()) return;
      motor_setPosition_SECMGlobal(p.startXX, p.startYY, p.startZZ, p.startFF);
      Settle();
      ScanFlag_SECMScan = kBackLowering;
      break;
    case kBackLowering:
      // A protocol that waits for the go back goes on only with the probe
      // at its start, not while it is still being lowered there.
      if (Busy()) return;
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      // Back at the start, the map shows the template where it lies again.
      DrawStructure_SECMPosition();
      break;
    default: UnknownFlag_SECMScan("Template Scan: unknown scan flag: "); break;
  }
}

void DoGotoStart_SECMTemplateScan() {
  SecmTemplateParams& p = S();
  KeepDefaultSpeed_SECMScan();
  // The lift is reckoned from startZZ, not from where the tip stands now.
  p.liftZZ = p.startZZ + TipLift();
  motor_lauf_SECMGlobal(kZZ, p.liftZZ);
  Settle();
  ScanFlag_SECMScan = kBackLifting;
}

void DoStopScan_SECMTemplateScan() {
  StopScan_SECMScan();
  StopSeq_ProtRun();
  Line("Template scan stopped ... ");
}
