// The interface opened for the amplifier with the user's choices, the
// calibration reloaded for every board, the model bound, and the folder of
// the amplifier's screens.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Init.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Ymp5Menus.h"

#include "base/Strings.h"
#include "interface/JVTState.h"
#include "interface/VexaBoards.h"
#include "platform/FileSys.h"
#include "platform/Responder.h"
#include "shell/ModMenus.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using y5test::Y5Test;

std::string Shown(std::size_t question) {
  std::string all;
  for (const std::string& t : Asked_Responder().at(question).texts) all += t + "|";
  return all;
}

// No interface answers: the user repeats, and the first button ends it.
TEST_F(Y5Test, AnInterfaceThatDoesNotOpenIsAskedAbout) {
  struct Case {
    uint8_t kind;
    bool person;
    std::size_t asked;
    bool quit;
    const char* buttons;
  };
  const Case cases[] = {
      {2, true, 3, true, "Exit|\"Demo\" Mode|Repeat|"},  // a person repeats twice, then "Exit"
      {2, false, 3, false, "Exit|\"Demo\" Mode|Repeat|"},  // nobody answers: three repeats, then on without
      {3, true, 3, true, "Exit||Repeat|"},                // a YMP16 has no demonstration mode here
  };
  for (const Case& c : cases) {
    Reset_Responder();
    if (c.person) {
      SetAutoAnswer_Responder(AutoAnswer::Never);
      PushAnswer_Responder(ModalAnswer{4, {}});  // "Repeat"
      PushAnswer_Responder(ModalAnswer{4, {}});
      PushAnswer_Responder(ModalAnswer{2, {}});  // "Exit"
    } else {
      SetAutoAnswer_Responder(AutoAnswer::Always);
    }
    bool noHardware = false, quit = false;
    InitializeInterface_Ymp5Init(c.kind, 0, false, true, StrRef("Exit"), noHardware, quit);
    ASSERT_EQ(Asked_Responder().size(), c.asked) << static_cast<int>(c.kind);
    EXPECT_NE(Shown(0).find(c.buttons), std::string::npos) << Shown(0);
    EXPECT_EQ(Asked_Responder().at(0).defaultItem, 4);  // "Repeat"
    EXPECT_TRUE(noHardware);
    EXPECT_EQ(quit, c.quit);
  }
  // Without asking, the failure is only noted.
  Reset_Responder();
  bool noHardware = true, quit = true;
  InitializeInterface_Ymp5Init(2, 0, false, false, StrRef("Exit"), noHardware, quit);
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_FALSE(noHardware);
  EXPECT_FALSE(quit);
}

// An interface that opens is not asked about.
TEST_F(Y5Test, AnInterfaceThatOpensEndsTheAttempts) {
  ASSERT_TRUE(Init(InterfaceType::Jvt21));
  ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, 8));
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  InitAllModules_Y5Init();
  bool noHardware = true, quit = true;
  InitializeInterface_Ymp5Init(2, 0, false, true, StrRef("Exit"), noHardware, quit);
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_FALSE(noHardware);
  EXPECT_FALSE(quit);
  EXPECT_NE(Status_JVT(), InterfaceState::Closed);
  EXPECT_EQ(AmplKind_Y5Base, 2);
}

// The options menu's "Initialize" of an amplifier without the YMP5/16
// driver opens the interface with the user's choices; its "Cancel" does not
// end the program.
TEST_F(Y5Test, TheMenuInitialisesTheInterfaceWithChoices) {
  InitModule_ModMenus();
  InitModule_Ymp5Menus();
  ADBoard_Y5Base = 1;
  Install_Ymp5Menus("YMP4", 1, false, false, false, false, false, true, false);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{1, {}});  // "Yes"
  PushAnswer_Responder(ModalAnswer{4, {}});  // "Repeat"
  PushAnswer_Responder(ModalAnswer{2, {}});  // "Cancel"
  InitializeYmp5_Ymp5Menus();
  ASSERT_EQ(Asked_Responder().size(), 3u);
  EXPECT_NE(Shown(1).find("Cancel|\"Demo\" Mode|Repeat|"), std::string::npos) << Shown(1);
  EXPECT_EQ(PendingAnswers_Responder(), 0u);
  Shutdown_Ymp5Menus();
}

TEST_F(Y5Test, TheModelIsBoundToItsInterface) {
  SetYmpType_Ymp5Init(3, 0);
  EXPECT_EQ(Board_Y5AD.amplKind, 3);
  EXPECT_EQ(Board_Y5AD.adBoard, 2);  // a YMP16 runs on a KYV3200
  SetYmpType_Ymp5Init(2, 0);
  EXPECT_EQ(Board_Y5AD.adBoard, 0);
}

TEST_F(Y5Test, TheScreensFolderBesideTheCurrentOne) {
  std::string start;
  ASSERT_EQ(CurrentFolder_FileSys(start), kNoError_FileSys);
  std::filesystem::create_directories(folder_ / "Data");
  const std::string data = (folder_ / "Data").string();
  ASSERT_EQ(SetCurrentFolder_FileSys(data), kNoError_FileSys);
  // Without a "YmpScreen" folder nothing changes.
  SetYmpScreenPath_Ymp5Init();
  std::string now;
  ASSERT_EQ(CurrentFolder_FileSys(now), kNoError_FileSys);
  EXPECT_EQ(now, data + "/");
  std::filesystem::create_directories(folder_ / "YmpScreen");
  SetYmpScreenPath_Ymp5Init();
  ASSERT_EQ(CurrentFolder_FileSys(now), kNoError_FileSys);
  EXPECT_EQ(now, (folder_ / "YmpScreen").string() + "/");
  SetCurrentFolder_FileSys(start);
}

// A rack of two YMP16 boards started without calibration, then reloaded
// from the boards' own scale files.
class Y5ReloadTest : public Y5Test {
 protected:
  void StartRack() {
    ASSERT_TRUE(Init(InterfaceType::Kyv3200));
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 2, true, FrameworkInput_JVT(7), dacs));
    Switch("Y16Version.On", "X12Y34S2");
    Assign_Strings(SerialNumber_Y5Base, "X12Y34");
    for (int32_t b = 0; b < 2; ++b) {
      LoadDefaults_Y5Scale();
      Scale_Y5Scale.Range[1].RangeGain = 5e8 + b * 1e7;
      Scale_Y5Scale.BoardVersion = 'S';
      uint8_t file[kScaleFileSize_Y5ScaleFiles];
      int32_t length = 0;
      ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
      const std::string ext = b == 0 ? ".YMP" : ".YM2";
      std::ofstream(folder_ / ("SCALE-X12Y34" + ext), std::ios::binary)
          .write(reinterpret_cast<const char*>(file), length);
      std::vector<uint8_t> cfast(kCFastFileSize_Y5ScaleFiles);
      Y5CFastTable table = {};
      CFastToFile_Y5ScaleFiles(table, cfast.data(), length);
      std::ofstream(folder_ / ("CFAST-X12Y34" + ext), std::ios::binary)
          .write(reinterpret_cast<const char*>(cfast.data()), length);
    }
    SerialNumber_Y5Base[0] = 0;
    InitAllModules_Y5Init();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    char message[256] = {};
    int32_t firstError = 0, lastError = 0;
    ASSERT_EQ(InitializeAndCheckForLife_Y5Init(message, firstError, lastError, 3, false, false, false, nullptr,
                                               nullptr),
              0);
    ASSERT_EQ(Y5Boards_Y5Base, 2);
  }

  static double Gain(int32_t board) {
    const Y5StoredState* s = StoredState_Y5Select(board, 1);
    return s == nullptr ? 0.0 : s->scale.Range[1].RangeGain;
  }
};

TEST_F(Y5ReloadTest, EveryBoardGetsItsOwnCalibrationBack) {
  StartRack();
  char message[256] = {};
  int32_t firstError = -1, lastError = -1;
  EXPECT_EQ(LoadScaleFiles_Y5Init(message, firstError, lastError, LoadScaleFile_Ymp5Init, LoadCFastFile_Ymp5Init), 0);
  EXPECT_STREQ(message, "Scale files loaded.");
  EXPECT_EQ(firstError, 0);
  EXPECT_EQ(State_Y5Types.ActiveBoard, 0);
  EXPECT_FLOAT_EQ(static_cast<float>(Gain(0)), 5e8f);
  EXPECT_FLOAT_EQ(static_cast<float>(Gain(1)), 5.1e8f);
  // The active board's hardware holds what the driver believes.
  FlushCache_VexaBoards();
  const Ymp5BoardEmu rack = Ymp5Rack_JvtEmu(device_);
  ASSERT_EQ(SelectedBoard_Ymp5BoardEmu(rack), 0);
  EXPECT_EQ(rack.mirror[0], SwitchState_Y5Set);
}

// A board without its file keeps the default calibration and says so; the
// other board is calibrated all the same.
TEST_F(Y5ReloadTest, AMissingFileIsReportedAndTheOtherBoardStillLoads) {
  StartRack();
  std::filesystem::remove(folder_ / "SCALE-X12Y34.YM2");
  const double defaults = Gain(1);
  char message[256] = {};
  int32_t firstError = 0, lastError = 0;
  EXPECT_EQ(LoadScaleFiles_Y5Init(message, firstError, lastError, LoadScaleFile_Ymp5Init, LoadCFastFile_Ymp5Init), 3);
  EXPECT_EQ(firstError, 3);
  EXPECT_STRNE(message, "Scale files loaded.");
  EXPECT_FLOAT_EQ(static_cast<float>(Gain(0)), 5e8f);
  EXPECT_DOUBLE_EQ(Gain(1), defaults);
}

}  // namespace
