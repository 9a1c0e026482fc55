// The Scan window on a headless desk, the SECM in the demonstration on the
// virtual clock: the trace rules, the items each mode shows, the 2D line's
// axis rules, a line started, aborted and sent back from the window, and
// the window's events stepping the scan it started.
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/ToolkitStart.h"
#include "echem/SECM2DScan.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMMotion.h"
#include "echem/SECMMotorsWindow.h"
#include "echem/SECMScanWindow.h"
#include "echem/SECMSettings.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/SECMShearForceWindow.h"
#include "echem/tests/SecmScanFixture.h"
#include "platform/Responder.h"
#include "platform/Surface.h"
#include "shell/FileSelect.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

DialogPtr ScanWindow() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "SECMScan") == 0) return d;
  return nullptr;
}

DialogItem* Named(const char* name) {
  DialogPtr d = ScanWindow();
  if (d == nullptr) return nullptr;
  for (int32_t i = 1; i <= d->ItemCount; ++i)
    if (std::strcmp(d->Items[i]->Name, name) == 0) return d->Items[i];
  return nullptr;
}

// What a click or a macro line does: the item's value set, its action run.
template <typename T>
void Set(const char* name, T value) {
  DialogItem* it = Named(name);
  ASSERT_NE(it, nullptr) << name;
  *static_cast<T*>(it->ValueRef) = value;
  if (it->ActionProc != nullptr) it->ActionProc();
}

class SecmScanWindow : public SecmScanning {
 protected:
  void SetUp() override {
    SecmScanning::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
  }
  void TearDown() override {
    StopRunning_SECMScan();
    Shutdown_SECMScan();
    CloseDesk_DialogTest();
    SecmScanning::TearDown();
  }
  BufferHandle list_ = nullptr;
};

// The second and third trace never repeat the first, and a third needs a
// second: (list, position) in turn, then the codes and the trace count.
TEST(SecmScanChannels, TracesNeverRepeat) {
  struct Case {
    uint8_t before[3];
    int32_t list, position;
    uint8_t after[3];
    uint8_t traces;
  };
  const Case cases[] = {
      {{1, 0, 0}, 1, 1, {1, 0, 0}, 1},  // the first trace chosen again as second: "Off"
      {{1, 0, 0}, 1, 3, {1, 3, 0}, 2},
      {{1, 3, 0}, 2, 3, {1, 3, 0}, 2},  // the second again as third
      {{1, 3, 0}, 2, 5, {1, 3, 5}, 3},
      {{1, 3, 5}, 0, 4, {5, 3, 0}, 2},  // the first becomes the third: the third goes
      {{1, 3, 5}, 0, 2, {3, 0, 0}, 1},  // the first becomes the second: both others go
      {{1, 3, 5}, 1, 0, {1, 0, 0}, 1},  // no second, no third
      {{1, 0, 0}, 2, 4, {1, 0, 0}, 1},  // no third without a second
      {{2, 0, 0}, 0, 9, {0, 0, 0}, 1},  // off the list
  };
  for (const Case& c : cases) {
    uint8_t channel[3] = {c.before[0], c.before[1], c.before[2]};
    SCOPED_TRACE(testing::Message() << "list " << c.list << " position " << c.position);
    EXPECT_EQ(ChooseChannel_SECMScan(channel, c.list, c.position), c.traces);
    EXPECT_EQ(channel[0], c.after[0]);
    EXPECT_EQ(channel[1], c.after[1]);
    EXPECT_EQ(channel[2], c.after[2]);
  }
}

TEST_F(SecmScanWindow, OpensOnceWithTheTipDownAndItsPlace) {
  SECMSettings_SECMGlobal.scanShow = false;
  ASSERT_TRUE(InitDialog_SECMScan());
  DialogPtr d = ScanWindow();
  ASSERT_NE(d, nullptr);
  std::string title;
  GetTitle_Desktop(d->MacWindow, title);
  EXPECT_EQ(title, "Murovelde: Scan");
  const Surface* s = ContentSurface_Desktop(d->MacWindow);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 480);
  EXPECT_EQ(s->height, 146);
  EXPECT_FALSE(d->Visible);  // the settings did not ask for it
  Show_SECMScan();
  EXPECT_EQ(ScanWindow(), d);
  EXPECT_TRUE(d->Visible);
  EXPECT_STREQ(Named("WidthH")->Text, "Height [\xB5m]");
  EXPECT_FALSE(Named("Width")->Enabled);
  EXPECT_FALSE(Named("AxisMode")->Visible);
  EXPECT_FALSE(Named("GoBack")->Enabled);
  EXPECT_FALSE(Named("Stop")->Enabled);
  EXPECT_TRUE(d->Handlers.HideProc(0));
  EXPECT_TRUE(d->Open);
  EXPECT_FALSE(d->Visible);
  // Asked for by the settings, the window shows from the start.
  Shutdown_SECMScan();
  SECMSettings_SECMGlobal.scanShow = true;
  ASSERT_TRUE(InitDialog_SECMScan());
  EXPECT_TRUE(ScanWindow()->Visible);
}

// Each mode shows its own items, names its lines and starts from its own
// values (the 2D line's points are fitted to the axis, so not listed).
TEST_F(SecmScanWindow, ModesShowTheirItems) {
  ASSERT_TRUE(InitDialog_SECMScan());
  struct Case {
    uint8_t code;
    bool axis, height, alternate, speed, ySlope, protocol, stepTime, channels;
    const char* heightLabel;
    const char* samplesLabel;
    double width, heightValue;
    int32_t xSamples;
  };
  const Case cases[] = {
      {ScanMode_SECMScan::Line2D, true, false, false, true, false, false, false, true, "Y Width [\xB5m]", "Samples",
       100.0, 100.0, 0},
      {ScanMode_SECMScan::Depth, false, true, true, true, false, false, false, true, "Z Width [\xB5m]",
       "Samples (X)", 100.0, 10.0, 1001},
      {ScanMode_SECMScan::Raster3D, false, true, true, true, true, false, false, true, "Y Width [\xB5m]",
       "Samples (X)", 100.0, 100.0, 1001},
      {ScanMode_SECMScan::Fast3D, false, true, true, false, true, false, true, true, "Y Width [\xB5m]",
       "Samples (X)", 10.0, 10.0, 101},
      {ScanMode_SECMScan::Matrix, false, true, true, true, true, true, false, false, "Y Width [\xB5m]",
       "Samples (X)", 100.0, 100.0, 11},
      {ScanMode_SECMScan::FastMatrix, false, true, true, false, true, true, true, false, "Y Width [\xB5m]",
       "Samples (X)", 10.0, 10.0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(c.code)));
    EXPECT_EQ(Named("AxisMode")->Visible, c.axis);
    EXPECT_EQ(Named("Height")->Visible, c.height);
    EXPECT_EQ(Named("Alternate")->Visible, c.alternate);
    EXPECT_EQ(Named("Speed")->Visible, c.speed);
    EXPECT_EQ(Named("YSlope")->Visible, c.ySlope);
    EXPECT_EQ(Named("Sequence")->Visible, c.protocol);
    EXPECT_EQ(Named("SequenceList")->Visible, c.protocol);
    EXPECT_EQ(Named("StepTimeItem")->Visible, c.stepTime);
    EXPECT_EQ(Named("MeasureMode")->Visible, c.channels);
    EXPECT_FALSE(Named("Cycles")->Visible);
    EXPECT_STREQ(Named("HeightH")->Text, c.heightLabel);
    EXPECT_STREQ(Named("XSamplesH")->Text, c.samplesLabel);
    EXPECT_TRUE(Named("StartScan")->Visible);
    EXPECT_TRUE(Named("Width")->Enabled);
    EXPECT_EQ(Inputs_SECMScan.width, c.width);
    EXPECT_EQ(Inputs_SECMScan.height, c.heightValue);
    if (c.xSamples != 0) {
      EXPECT_EQ(Inputs_SECMScan.xSamples, c.xSamples);
    }
  }
  // The piezo stage's reach limits the fast grids.
  EXPECT_EQ(Named("Width")->Max, piezo_XY_get_max_SECMGlobal(1));
  // A mode chosen again brings back what was entered in it.
  const auto position = [](uint8_t code) { return static_cast<uint8_t>(PositionOfCode_SECMScan(code)); };
  Set<uint8_t>("ScanMode", position(ScanMode_SECMScan::Raster3D));
  Set<double>("Width", 50.0);
  Set<int32_t>("YSamples", 21);
  Set<uint8_t>("ScanMode", position(ScanMode_SECMScan::Depth));
  EXPECT_EQ(Inputs_SECMScan.height, 10.0);
  Set<uint8_t>("ScanMode", position(ScanMode_SECMScan::Raster3D));
  EXPECT_EQ(Inputs_SECMScan.width, 50.0);
  EXPECT_EQ(Inputs_SECMScan.ySamples, 21);
  // A protocol's start of another mode shows that mode with its own values,
  // which the scan takes (a matrix without a protocol is then refused).
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::Matrix));
  EXPECT_EQ(*static_cast<uint8_t*>(Named("ScanMode")->ValueRef), position(ScanMode_SECMScan::Matrix));
  EXPECT_EQ(Inputs_SECMScan.xSamples, 11);
  EXPECT_TRUE(Named("Sequence")->Visible);
}

// The constant-distance modes show their measuring distance, those on the
// motors the collision guard too, the matrices their protocol, the piezo
// stage's modes their step time; the tip down its approach mode; the
// surface-tracked scan its speed and line wait (its lines always alternate).
TEST_F(SecmScanWindow, TheDistanceModesShowTheirDistance) {
  ASSERT_TRUE(InitDialog_SECMScan());
  struct Case {
    uint8_t code;
    bool distance, collision, approach, speed, alternate, protocol, stepTime, channels, lineWait;
  };
  namespace M = ScanMode_SECMScan;
  const Case cases[] = {
      {M::ConstDist3D, true, true, false, true, true, false, false, true, false},
      {M::ConstDistMatrix, true, true, false, true, true, true, false, false, false},
      {M::FastConstDist3D, true, false, false, false, true, false, true, true, false},
      {M::FastConstDistMatrix, true, false, false, false, true, true, true, false, false},
      {M::ZTrack3D, false, false, false, true, false, false, false, true, true},
      {M::TipDown, false, false, true, true, false, false, false, true, false},
      {M::Raster3D, false, false, false, true, true, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(c.code)));
    EXPECT_EQ(Named("Distance")->Visible, c.distance);
    EXPECT_EQ(Named("Collision")->Visible, c.collision);
    EXPECT_EQ(Named("ApproachMode")->Visible, c.approach);
    EXPECT_EQ(Named("Speed")->Visible, c.speed);
    EXPECT_EQ(Named("Alternate")->Visible, c.alternate);
    EXPECT_EQ(Named("Sequence")->Visible, c.protocol);
    EXPECT_EQ(Named("StepTimeItem")->Visible, c.stepTime);
    EXPECT_EQ(Named("MeasureMode")->Visible, c.channels);
    EXPECT_EQ(Named("LineWait")->Visible, c.lineWait);
  }
  Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(M::ConstDistMatrix)));
  Set<double>("Distance", 3.5);
  EXPECT_EQ(Inputs_SECMScan.distance, 3.5);
}

// The 2D line's axis: time hides the speed and makes the width a period of
// at least 1 s; ZZ runs downwards; the piezo's width is half its range.
TEST_F(SecmScanWindow, TheLinesAxisSetsSpeedAndWidth) {
  ASSERT_TRUE(InitDialog_SECMScan());
  Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(ScanMode_SECMScan::Line2D)));
  EXPECT_EQ(Inputs_SECMScan.axisMode, 1);
  EXPECT_STREQ(Named("WidthH")->Text, "X Width [\xB5m]");
  EXPECT_EQ(Named("Width")->Max, HW_SECMGlobal.travel[0]);
  Set<uint8_t>("AxisMode", 3);
  EXPECT_EQ(SpeedAndDirection_SECMScan, -10.0);
  EXPECT_STREQ(Named("WidthH")->Text, "Z Width [\xB5m]");
  Inputs_SECMScan.width = 0.5;
  Set<uint8_t>("AxisMode", 0);
  EXPECT_FALSE(Named("Speed")->Visible);
  EXPECT_STREQ(Named("WidthH")->Text, "Period [s]");
  EXPECT_EQ(Inputs_SECMScan.width, 1.0);
  EXPECT_EQ(Named("Width")->Max, 10000.0);
  Set<uint8_t>("AxisMode", 4);
  EXPECT_TRUE(Named("Speed")->Visible);
  EXPECT_EQ(Inputs_SECMScan.width, HW_SECMGlobal.zPiezoRange / 2.0);
  EXPECT_EQ(MinSpeed_SECMScan, 0.01);
  // The measured input's label follows the first trace; the position
  // refresh shows what the board reads.
  Set<uint8_t>("MeasureMode", 5);
  EXPECT_STREQ(Named("AD_InputH")->Text, "Phase");
  EXPECT_EQ(Inputs_SECMScan.channel[0], 6);
  Show_SECMScan();
  SECMState_SECMGlobal.adInput = 1234.0f;
  Refresh_SECMScan();
  const double shown = *static_cast<double*>(Named("Current")->ValueRef);
  EXPECT_NE(shown, 0.0);
  EXPECT_EQ(shown, analog_read_volt_SECMGlobal(1));
}

// Start scan runs a demonstration line: the controls lock while it runs,
// Stop aborts it, the controls come back and Go back is offered; a start
// its mode refuses (a matrix without a protocol) leaves the window as it was.
TEST_F(SecmScanWindow, StartStopAndGoBackFromTheWindow) {
  ASSERT_TRUE(InitDialog_SECMScan());
  Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(ScanMode_SECMScan::Matrix)));
  Set<bool>("StartScan", true);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_TRUE(Named("StartScan")->Enabled);
  EXPECT_FALSE(*static_cast<bool*>(Named("StartScan")->ValueRef));
  EXPECT_TRUE(Named("ScanMode")->Enabled);

  Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(ScanMode_SECMScan::Line2D)));
  Set<int32_t>("XSamples", 101);
  Set<bool>("StartScan", true);
  EXPECT_NE(ScanFlag_SECMScan, 0);
  EXPECT_TRUE(HasLine("--> 2D Scan started"));
  EXPECT_FALSE(Named("StartScan")->Enabled);
  EXPECT_FALSE(Named("ScanMode")->Enabled);
  EXPECT_FALSE(Named("Width")->Enabled);
  EXPECT_TRUE(Named("Stop")->Enabled);
  // The position refresh leaves a running scan's window alone.
  AdvanceClock_EmuClock(300'000'000);
  PeriodicTask_SECMProcs();
  EXPECT_FALSE(Named("ScanMode")->Enabled);

  Set<bool>("Stop", true);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_TRUE(AbortedByUser_SECMScan);
  EXPECT_TRUE(Named("StartScan")->Enabled);
  EXPECT_TRUE(Named("ScanMode")->Enabled);
  EXPECT_FALSE(Named("Stop")->Enabled);
  EXPECT_TRUE(Named("GoBack")->Enabled);
  Set<bool>("GoBack", true);
  EXPECT_FALSE(Named("GoBack")->Enabled);
}

// An item of another SECM window, by the window's and the item's names.
DialogItem* ItemOf(const char* window, const char* name) {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    if (std::strcmp(d->Name, window) != 0) continue;
    for (int32_t i = 1; i <= d->ItemCount; ++i)
      if (std::strcmp(d->Items[i]->Name, name) == 0) return d->Items[i];
  }
  return nullptr;
}

// While a scan runs the Motors and Constant Distance Modes windows offer
// nothing that would move the probe or change the distance control; they
// come back when it stops. Z-tracking refuses every other scan.
TEST_F(SecmScanWindow, AScanTakesTheMotorsAndDistanceControlsWhileItRuns) {
  HW_SECMGlobal.slotNumbers[4] = 10;
  SetInitSettings_SECMShearForce();
  ASSERT_TRUE(InitDialog_SECMScan());
  ASSERT_TRUE(InitDialog_SECMMotors());
  ASSERT_TRUE(InitDialog_SECMShearForce());
  const std::pair<const char*, const char*> held[] = {{"SECMMotors", "XMove"},
                                                      {"SECMMotors", "TipUp"},
                                                      {"SECMConstDistModes", "OperationMode"},
                                                      {"SECMConstDistModes", "RecordButton"},
                                                      {"SECMConstDistModes", "DoTrackBtn"}};
  for (const auto& [window, name] : held) ASSERT_NE(ItemOf(window, name), nullptr) << name;
  Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(ScanMode_SECMScan::Line2D)));
  Set<bool>("StartScan", true);
  ASSERT_NE(ScanFlag_SECMScan, 0);
  for (const auto& [window, name] : held) EXPECT_FALSE(ItemOf(window, name)->Enabled) << name;
  Set<bool>("Stop", true);
  for (const auto& [window, name] : held) EXPECT_TRUE(ItemOf(window, name)->Enabled) << name;

  DoStartZTrack_SECMShearForce();
  ASSERT_TRUE(IsZTrackActive_SECMShearForce());
  Set<bool>("StartScan", true);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_TRUE(Asked("Please stop Z Tracking before starting this Scan."));
  DoStartZTrack_SECMShearForce();
  Shutdown_SECMShearForce();
  Shutdown_SECMMotors();
}

// The tip down stops at a level of either kind, each kind keeping its own:
// a percentage up to 999.9, or a change of the measured input in its unit
// up to 180. The line's speed error is shown only while debugging.
TEST_F(SecmScanWindow, TipDownStopLevelsAndTheLinesSpeedError) {
  ASSERT_TRUE(InitDialog_SECMScan());
  for (const char* name : {"StopLevelH", "BreakKind", "Accuracy"}) EXPECT_TRUE(Named(name)->Visible) << name;
  EXPECT_FALSE(Named("SpeedError")->Visible);
  EXPECT_EQ(*static_cast<double*>(Named("Accuracy")->ValueRef), 10.0);
  Set<double>("Accuracy", 25.0);
  const struct {
    uint8_t kind;
    double level, max;
    const char* unit;
  } kinds[] = {{1, 1e-9, 180.0, "A"}, {0, 25.0, 999.9, " %"}};
  for (const auto& k : kinds) {
    Set<uint8_t>("BreakKind", k.kind);
    EXPECT_EQ(Inputs_SECMScan.stopKind, k.kind);
    EXPECT_EQ(*static_cast<double*>(Named("Accuracy")->ValueRef), k.level);
    EXPECT_EQ(Named("Accuracy")->Max, k.max);
    EXPECT_STREQ(Named("Accuracy")->Unit, k.unit);
  }
  EXPECT_EQ(Inputs_SECMScan.stopLevel[0], 25.0);
  for (const bool debug : {false, true}) {
    DebugMode_SECMGlobal = debug;
    Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(ScanMode_SECMScan::Line2D)));
    EXPECT_EQ(Named("SpeedError")->Visible, debug);
    EXPECT_FALSE(Named("Accuracy")->Visible);
    Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(ScanMode_SECMScan::TipDown)));
  }
}

// The protocol list offers the pool's protocols by name, only where one
// exists; a choice names the protocol a matrix runs at every point, a
// number beyond the pool is told and changes nothing.
TEST_F(SecmScanWindow, TheProtocolListNamesThePointsProtocol) {
  TestPool_Prot pool;
  pool.AddProtocol("Measure");
  pool.AddProtocol("Rinse");
  ASSERT_TRUE(InitDialog_SECMScan());
  Show_SECMScan();
  EXPECT_STREQ(Inputs_SECMScan.sequence, "NIL");
  DialogPtr d = ScanWindow();
  int32_t list = 1;
  while (list < d->ItemCount && d->Items[list] != Named("SequenceList")) ++list;
  // The window lists the pool when it comes to the front.
  pool.AddProtocol("Late");
  d->Handlers.ActivateProc();
  char text[40] = {};
  const struct {
    int32_t entry;
    const char* text;
    bool enabled;
  } entries[] = {{1, "Select Prot.:", true}, {2, "Measure", true}, {3, "Rinse", true}, {4, "Late", true}, {5, "protocol-4", false},
                 {34, "-", false},        {35, "Select by index", true}};
  for (const auto& e : entries) {
    GetListText_ModDialogUt(*d, list, e.entry, text);
    EXPECT_STREQ(text, e.text) << e.entry;
    EXPECT_EQ(ItemEnabled_ModDialogUt(*d, list, e.entry), e.enabled) << e.entry;
  }
  Set<uint8_t>("SequenceList", 2);
  EXPECT_STREQ(Inputs_SECMScan.sequence, "Rinse");
  EXPECT_EQ(*static_cast<uint8_t*>(Named("SequenceList")->ValueRef), 0);
  PushAnswer_Responder({1, {"1"}});
  Set<uint8_t>("SequenceList", 34);
  EXPECT_STREQ(Inputs_SECMScan.sequence, "Measure");
  PushAnswer_Responder({1, {"40"}});
  Set<uint8_t>("SequenceList", 34);
  EXPECT_TRUE(HasLine("protocol-40 not found."));
  EXPECT_STREQ(Inputs_SECMScan.sequence, "Measure");
}

}  // namespace

namespace {

// The template scan shows the template file's button and its point count
// where the other modes show the width; the button asks for an "HPGL file",
// whose points become the samples and whose name the button shows. A file
// that does not parse is told, and the name and count are cleared.
TEST_F(SecmScanWindow, TheTemplateButtonLoadsAFile) {
  ASSERT_TRUE(InitDialog_SECMScan());
  Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(ScanMode_SECMScan::Template)));
  EXPECT_TRUE(Named("TemplateLoadBtn")->Visible);
  EXPECT_TRUE(Named("TotalSamples")->Visible);
  EXPECT_TRUE(Named("XOffset")->Visible);
  EXPECT_TRUE(Named("YOffset")->Visible);
  EXPECT_FALSE(Named("Width")->Visible);
  EXPECT_TRUE(Named("Sequence")->Visible);
  EXPECT_TRUE(Named("YSlope")->Visible);
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "secm_template_button";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "square.plt", std::ios::binary) << "IN;PU0,0;\nPD100,0,100,100,0,100,0,0;\n";
  std::ofstream(dir / "broken.plt", std::ios::binary) << "PU0,0;PD1;\n";
  SECMSettings_SECMGlobal.minIncrement = 0.0254 * 10;  // 10 plotter units
  PushAnswer_Responder({1, {(dir / "square.plt").string()}});
  EXPECT_EQ(LoadTemplate_SECMScan(), 40);
  EXPECT_EQ(Inputs_SECMScan.totalSamples, 40);
  EXPECT_EQ(Inputs_SECMScan.xSamples, 40);
  EXPECT_STREQ(Named("TemplateLoadBtn")->Text, "square.plt");
  ASSERT_FALSE(Asked_Responder().empty());
  EXPECT_EQ(Asked_Responder().back().templateId, kChooserTemplate_FileSelect);
  PushAnswer_Responder({1, {(dir / "broken.plt").string()}});
  PushAnswer_Responder({1, {}});
  EXPECT_EQ(LoadTemplate_SECMScan(), -1);
  EXPECT_EQ(Inputs_SECMScan.totalSamples, 0);
  EXPECT_STREQ(Named("TemplateLoadBtn")->Text, "");
  EXPECT_EQ(PendingAnswers_Responder(), 0u);
}

// Before each event it handles the window shows the measured input and takes
// a step of the running scan: a line started from it ends with no periodic
// task. Nothing happens while a list is open, and a relaxation holds the
// scan where it is.
TEST_F(SecmScanWindow, EventsStepTheScanTheWindowStarted) {
  ASSERT_TRUE(InitDialog_SECMScan());
  Set<uint8_t>("ScanMode", static_cast<uint8_t>(PositionOfCode_SECMScan(ScanMode_SECMScan::Line2D)));
  Set<int32_t>("XSamples", 101);
  Set<double>("Speed", 100.0);
  Set<bool>("StartScan", true);
  ASSERT_NE(ScanFlag_SECMScan, 0);
  DialogPtr d = ScanWindow();
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  const auto event = [&] {
    AdvanceClock_EmuClock(10'000'000);
    d->Handlers.BeforeEventProc(code, character, modifiers);
  };
  double& shown = *static_cast<double*>(Named("Current")->ValueRef);
  shown = 7.0;
  ActiveSelectionMode_ModDialogTools = kSelectionChoosing;
  event();
  ActiveSelectionMode_ModDialogTools = 0;
  EXPECT_EQ(shown, 7.0);
  // A 1 s line held for 3 s.
  const int16_t held = ScanFlag_SECMScan;
  const int32_t stored = ScanParam_SECM2DScan.pointsStored;
  RelaxPiezoIsRunning_SECMGlobal = true;
  for (int32_t n = 0; n < 300; ++n) event();
  RelaxPiezoIsRunning_SECMGlobal = false;
  EXPECT_EQ(ScanFlag_SECMScan, held);
  EXPECT_EQ(ScanParam_SECM2DScan.pointsStored, stored);
  EXPECT_EQ(shown, analog_read_volt_SECMGlobal(1));
  int32_t events = 0;
  while (ScanFlag_SECMScan != 0 && events < 2000) {
    event();
    ++events;
  }
  EXPECT_LT(events, 2000);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 1u);
  for (int32_t i : {0, 50, 100}) EXPECT_FALSE(std::isnan(ReadTrace_SECMAq(1, 1, i))) << i;
}

}  // namespace
