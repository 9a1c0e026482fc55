/*
 * Tests the light-source control of the photometry code through a light port of recording
 * callbacks. Dac, Dig and Wait append to the global Log, Dig also keeps the last word, and State
 * returns it, so code that reads back the digital port sees its own last output. SetUp clears this
 * state, installs the port and resets Light_Photometry, and TearDown installs an empty port. The
 * tests cover: DA channel conflicts and their notebook lines, wavelength–volt conversion,
 * clamping, filter and shutter words, shutter-type and channel changes, camera trigger conflicts,
 * and events.
 */
#include "measure/PhotoEvents.h"
#include "measure/PhotoLight.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One recorded output. The value is volts for 'A', the word for 'D' and seconds for 'W'.
struct Output {
  char kind;  // 'A' DA, 'D' digital word, 'W' wait
  double value;
};
// Kept at namespace scope so the free functions installed as callbacks can reach them; SetUp
// resets both.
std::vector<Output> Log;
uint16_t Word = 0;

void Dac(int32_t, double volts) { Log.push_back({'A', volts}); }
void Dig(uint16_t word) {
  Word = word;
  Log.push_back({'D', static_cast<double>(word)});
}
// Returns the last word written, which lets shutter and filter writes keep the other digital lines
// (0x0001 becomes 0x81 in FilterAndShutterWords).
uint16_t State() { return Word; }
void Wait(double s) { Log.push_back({'W', s}); }

class PhotoLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.clear();
    Word = 0;
    // The last two port entries stay null here.
    InstallLightPort_Photometry({Dac, Dig, State, Wait, nullptr, nullptr});
    Light_Photometry = {};
  }
  void TearDown() override { InstallLightPort_Photometry({}); }
  // Re-initialises the global parameters for a device, which also discards any field a test set
  // before.
  static void Use(LightSourceDevice device) { InitParams_Photometry(Params_Photometry, device, false); }
};

std::vector<std::string> NotebookLines;
// Stores each notebook line with a leading "!" when highlighted, so tests can compare emphasis
// together with the text.
void RecordNotebookLine(StrRef line, bool highlighted) {
  NotebookLines.push_back((highlighted ? "!" : "") + std::string(line.view()));
}

// The light source's output beside the stimulus and trigger outputs: a
// conflict is refused with its highlighted lines, a free DA channel drives
// volts unscaled, a device without such an output passes.
TEST_F(PhotoLightTest, TheLightSourcesOutputMustNotBeTheStimulusOrTriggerOutput) {
  // This test changes the global setup and digitizer channels, so it saves them here and restores
  // them at the end.
  const SettingsRecord saved = Settings_Setup;
  const DigitizerChannels io = IO_Digitizer;
  InstallNotebook_TextFile(RecordNotebookLine);
  const struct {
    LightSourceDevice device;
    int16_t dacFilter, holdOut;
    int8_t trigMode;
    int16_t trigChannel, trigBit;
    bool usable;
    std::vector<std::string> lines;
  } cases[] = {
      {LightSourceDevice::TillCairn, 1, 1, 0, 0, 0, false, {"! ## Photometry-DAC used for Stim-DAC ## "}},
      {LightSourceDevice::TillCairn, 2, 0, 1, 2, 0, false, {"! ## Photometry-DAC used for Trigger-DAC ## "}},
      {LightSourceDevice::DeltaRAM, 2, 0, 3, 2, 2, true, {}},
      {LightSourceDevice::DG4, 1, 0, 3, 0, 5, false,
       {"! ## Photometry: Digital port used for Trigger-out ## ",
        "! ## Photometry: uses digital lines 0 to 7         ## ",
        "! ##       Trigger-out is digital line  5    ## "}},
      {LightSourceDevice::Lambda10, 1, 0, 3, 0, 9, true, {}},
      {LightSourceDevice::Lambda10, 1, 0, 1, 1, 5, true, {}},
  };
  for (const auto& k : cases) {
    // Tags each row as device × 100 + trigger mode × 10 + DA channel, so a failure names its row.
    SCOPED_TRACE(static_cast<int>(k.device) * 100 + k.trigMode * 10 + k.dacFilter);
    NotebookLines.clear();
    Use(k.device);
    Params_Photometry.DacFilter = k.dacFilter;
    Settings_Setup.HoldOut = k.holdOut;
    Settings_Setup.TestTrigMode = k.trigMode;
    Settings_Setup.TestTrigChannel = k.trigChannel;
    Settings_Setup.TestTrigBit = k.trigBit;
    // A non-default scale and offset show whether a usable channel was reset: to 1 and 0 for the
    // DA-driven TillCairn and DeltaRAM, left alone otherwise.
    IO_Digitizer.da[k.dacFilter].scale = 3.0;
    IO_Digitizer.da[k.dacFilter].offset = 7.0;
    EXPECT_EQ(InitFilterDac_Photometry("Photometry"), k.usable);
    EXPECT_EQ(NotebookLines, k.lines);
    const bool unscaled = k.usable && (k.device == LightSourceDevice::TillCairn || k.device == LightSourceDevice::DeltaRAM);
    EXPECT_EQ(IO_Digitizer.da[k.dacFilter].scale, unscaled ? 1.0 : 3.0);
    EXPECT_EQ(IO_Digitizer.da[k.dacFilter].offset, unscaled ? 0.0 : 7.0);
  }
  InstallNotebook_TextFile(nullptr);
  IO_Digitizer = io;
  Settings_Setup = saved;
}

TEST_F(PhotoLightTest, ConversionVectors) {
  Use(LightSourceDevice::TillCairn);
  // TillCairn conversion: 380 and 505 nm map to −4.452 and 2.549 V, 280 nm to −9.953 V, and 0 V
  // back to about 459.83 nm. The round trip through 420 nm is exact to 1e-9.
  EXPECT_NEAR(WavelengthToVolts_Photometry(380.0), -4.452, 5e-4);
  EXPECT_NEAR(WavelengthToVolts_Photometry(505.0), 2.549, 5e-4);
  EXPECT_NEAR(WavelengthToVolts_Photometry(280.0), -9.953, 5e-4);
  EXPECT_NEAR(VoltsToWavelength_Photometry(0.0), 459.83, 5e-3);
  EXPECT_NEAR(VoltsToWavelength_Photometry(WavelengthToVolts_Photometry(420.0)), 420.0, 1e-9);
  // Calibration mode 1 with offset 300 and slope 2 maps 400 nm to (400 − 300) / 2 = 50 V, which is
  // clamped to the 10 V limit.
  Params_Photometry.CalibrationMode = 1;
  Params_Photometry.FOffset = 300;
  Params_Photometry.FSlope = 2;
  EXPECT_DOUBLE_EQ(WavelengthToVolts_Photometry(400.0), 10.0);  // 50 V clamped
  Use(LightSourceDevice::DeltaRAM);
  EXPECT_NEAR(WavelengthToVolts_Photometry(340.0), 2.35554, 1e-5);
  EXPECT_NEAR(VoltsToWavelength_Photometry(2.35554), 340.0, 1e-3);
  Use(LightSourceDevice::Off);
  // With no light source the wavelength passes through as the value.
  EXPECT_DOUBLE_EQ(WavelengthToVolts_Photometry(380.0), 380.0);
}

TEST_F(PhotoLightTest, GratingWavelengthBeyondReachGivesTheLimitNotNaN) {
  Use(LightSourceDevice::TillCairn);
  // 1666.67 cos(15 deg) is about 1610 nm; beyond it asin has no value.
  for (double w : {1700.0, 5000.0, -5000.0, std::nan("")}) {
    const double v = WavelengthToVolts_Photometry(w);
    EXPECT_TRUE(std::isfinite(v)) << w;
    EXPECT_GE(v, -10.0);
    EXPECT_LE(v, 10.0);
  }
  EXPECT_DOUBLE_EQ(WavelengthToVolts_Photometry(1700.0), 10.0);
  Params_Photometry.FSlope = 0.0;
  EXPECT_TRUE(std::isfinite(WavelengthToVolts_Photometry(380.0)));
  Params_Photometry.WaveLength0 = std::nan("");
  Use(LightSourceDevice::DeltaRAM);
  Params_Photometry.WaveLength0 = std::nan("");
  // With a NaN wavelength on a DeltaRAM, SetWavelength_Photometry must write nothing to the port.
  SetWavelength_Photometry();
  EXPECT_TRUE(Log.empty());  // nothing at all rather than NaN on the DA channel
}

TEST_F(PhotoLightTest, FilterAndShutterWords) {
  Use(LightSourceDevice::Lambda10);
  Params_Photometry.Speed = 1;
  // Lambda10 with speed 1 keeps the high byte 0x12 and writes 0x15 as the low byte. A DG4 keeps
  // 0x123 and replaces only the low nibble with 5.
  EXPECT_EQ(FilterWord_Photometry(5, 0x1234), 0x1215);
  Use(LightSourceDevice::DG4);
  EXPECT_EQ(FilterWord_Photometry(5, 0x1234), 0x1235);
  Params_Photometry.Shutter = 1;
  SetShutter_Photometry(true);
  SetShutter_Photometry(false);
  Params_Photometry.Shutter = 2;
  Word = 0x0001;
  SetShutter_Photometry(true);
  // Shutter type 1 writes 170 to open and 172 to close. Type 2 sets bit 7 on top of the current
  // word 0x0001, giving 0x81.
  const std::vector<double> words = {170, 172, 0x81};
  std::vector<double> got;
  for (const Output& o : Log) {
    if (o.kind == 'D') got.push_back(o.value);
  }
  EXPECT_EQ(got, words);
  // Each shutter output ends with a 0.01 s wait.
  EXPECT_EQ(Log.back().kind, 'W');
  EXPECT_DOUBLE_EQ(Log.back().value, 0.01);
}

// A new shutter type closes the shutter the old type's way first; the same
// type changes nothing.
TEST_F(PhotoLightTest, ANewShutterTypeClosesTheShutterTheOldWay) {
  Use(LightSourceDevice::DG4);
  Params_Photometry.Shutter = 2;
  Word = 0x0081;
  // Setting the type already in use outputs nothing.
  SetShutterType_Photometry(2);
  EXPECT_TRUE(Log.empty());
  SetShutterType_Photometry(1);
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front().kind, 'D');
  EXPECT_EQ(Log.front().value, 0x01) << "digital line 7 cleared";
  EXPECT_EQ(Params_Photometry.Shutter, 1);
  Log.clear();
  // Leaving type 1 closes with that type's closing word before type 0 is stored.
  SetShutterType_Photometry(0);
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front().value, kShutterClosedWord_Photometry) << "the controller's closing word";
  EXPECT_EQ(Params_Photometry.Shutter, 0);
}

// A new monochromator channel: the old one is set to 0 V; a free one takes
// the present voltage, the stimulus output is refused and the old stays.
TEST_F(PhotoLightTest, ANewMonochromatorChannelTakesThePresentVoltage) {
  const SettingsRecord saved = Settings_Setup;
  NotebookLines.clear();
  InstallNotebook_TextFile(RecordNotebookLine);
  Use(LightSourceDevice::TillCairn);
  Settings_Setup.HoldOut = 0;
  Settings_Setup.TestTrigMode = 0;
  Params_Photometry.DacFilter = 1;
  Light_Photometry.filterDac = 2.5;
  std::vector<std::pair<int32_t, double>> outputs;
  // The installed DA callback is a lambda without captures, so it reaches the local outputs vector
  // through this static pointer.
  static std::vector<std::pair<int32_t, double>>* sink = nullptr;
  sink = &outputs;
  InstallLightPort_Photometry({[](int32_t c, double v) { sink->emplace_back(c, v); }, Dig, State, Wait, nullptr,
                               nullptr});
  EXPECT_TRUE(ChangeFilterDac_Photometry(1, "Photometry"));
  EXPECT_TRUE(outputs.empty()) << "the same channel changes nothing";
  // Moving from channel 1 to 4 sets 0 V on channel 1, then drives channel 4 with the stored
  // filterDac voltage of 2.5.
  EXPECT_TRUE(ChangeFilterDac_Photometry(4, "Photometry"));
  EXPECT_EQ(outputs, (std::vector<std::pair<int32_t, double>>{{1, 0.0}, {4, 2.5}}));
  EXPECT_EQ(Params_Photometry.DacFilter, 4);
  outputs.clear();
  // Channel 0 is the stimulus output (HoldOut 0), so the change is refused, DacFilter stays 4 and
  // a highlighted notebook line is written.
  EXPECT_FALSE(ChangeFilterDac_Photometry(0, "Photometry"));
  EXPECT_EQ(outputs, (std::vector<std::pair<int32_t, double>>{{4, 0.0}}));
  EXPECT_EQ(Params_Photometry.DacFilter, 4);
  EXPECT_EQ(NotebookLines, (std::vector<std::string>{"! ## Photometry-DAC used for Stim-DAC ## "}));
  InstallNotebook_TextFile(nullptr);
  Settings_Setup = saved;
}

// The camera trigger's output against the others, every alert that applies
// in turn; a refusal keeps the previous output.
TEST_F(PhotoLightTest, TheCameraTriggerMustNotTakeAnotherOutput) {
  const SettingsRecord saved = Settings_Setup;
  struct Row {
    const char* what;
    LightSourceDevice device;
    int16_t choice;
    uint8_t trigMode;
    bool taken;
    std::vector<std::string> alerts;
  };
  const std::vector<Row> rows = {
      {"a free DA channel", LightSourceDevice::TillCairn, 3, 0, true, {}},
      {"the stimulus output", LightSourceDevice::TillCairn, 0, 0, false,
       {" ## Camera Trigger already used for Stim-DAC ## "}},
      {"the trigger output", LightSourceDevice::TillCairn, 2, 1, true,
       {" ## Camera Trigger used for Trigger-DAC, Trigger-DAC deactivated ## "}},
      {"the monochromator", LightSourceDevice::TillCairn, 1, 0, false,
       {" ## Camera Trigger conflicts with DAC used for Monochromator ## "}},
      {"a filter changer's port", LightSourceDevice::DG4, 12, 0, false,
       {" ## Imaging: Digital port used for Filter device ## "}},
      {"a digital line beside a monochromator", LightSourceDevice::TillCairn, 12, 0, true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Use(r.device);
    Params_Photometry.DacFilter = 1;
    // Every row starts from camera trigger 5, so a refusal can be seen as the value staying 5.
    Params_Photometry.CameraTrigger = 5;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.TestTrigMode = r.trigMode;
    Settings_Setup.TestTrigChannel = 2;
    IO_Digitizer.da[3].scale = 2.5;
    std::vector<std::string> alerts;
    // Choice 3 is a free DA, taken and reset to scale 1. Choice 0 is the stimulus output and
    // choice 1 the monochromator, both refused. Choice 2 is the trigger DA, taken with a warning,
    // and the trigger is switched off. Choice 12 is refused beside a DG4 and taken beside a
    // TillCairn.
    EXPECT_EQ(ChangeCameraTrigger_Photometry(r.choice, "Imaging", alerts), r.taken);
    EXPECT_EQ(alerts, r.alerts);
    EXPECT_EQ(Params_Photometry.CameraTrigger, r.taken ? r.choice : 5);
    if (r.trigMode == 1) EXPECT_EQ(Settings_Setup.TestTrigMode, 0) << "the trigger output is switched off";
    if (r.taken && r.choice == 3) EXPECT_EQ(IO_Digitizer.da[3].scale, 1.0);
  }
  Settings_Setup = saved;
}

TEST_F(PhotoLightTest, EventsDriveTheLightSource) {
  Use(LightSourceDevice::DG4);
  PhotometryPayload e{};
  e.PhotoWavelength = 3.6;
  e.PhotoNewWavelength = 1;
  e.PhotoOpen = e.PhotoClose = 1;  // both: closed
  // On a DG4 the wavelength value 3.6 selects filter position 4. Setting both open and close
  // leaves the shutter closed, so the low nibble is 4 and bit 7 is clear.
  ExecuteEvent_Photometry(e);
  EXPECT_EQ(Params_Photometry.FilterPos, 4);
  EXPECT_FALSE(Light_Photometry.shutterOpen);
  EXPECT_EQ(Word & 0x0F, 4);
  EXPECT_EQ(Word & 0x80, 0);

  Use(LightSourceDevice::Lambda10);
  Log.clear();
  PhotometryPayload speed{};
  speed.PhotoSpeed = 3;
  speed.PhotoNewSpeed = 1;
  // A speed event on a Lambda10 only stores the speed; nothing is output.
  ExecuteEvent_Photometry(speed);
  EXPECT_EQ(Params_Photometry.Speed, 3);
  EXPECT_TRUE(Log.empty());

  Use(LightSourceDevice::TillCairn);
  Log.clear();
  PhotometryPayload rest{};
  rest.PhotoGoToRest = 1;
  rest.PhotoNewWavelength = 1;
  rest.PhotoWavelength = 380.0;
  ExecuteEvent_Photometry(rest);
  // Going to rest comes first (−9.953 V, the 280 nm value), then 380 nm (−4.452 V), and the last
  // voltage is what filterDac keeps.
  ASSERT_EQ(Log.size(), 2u);  // resting, then the new wavelength
  EXPECT_NEAR(Log[0].value, -9.953, 5e-4);
  EXPECT_NEAR(Log[1].value, -4.452, 5e-4);
  EXPECT_NEAR(Light_Photometry.filterDac, -4.452, 5e-4);

  Use(LightSourceDevice::NoDevice);
  Log.clear();
  // With no device the same event outputs nothing.
  ExecuteEvent_Photometry(rest);
  EXPECT_TRUE(Log.empty());
}

}  // namespace
