// The emulated rack's amplifier EEPROM from one start of the program to the
// next in the same folder: what a run left there is what the next start's
// boards hold, and a damaged file is refused and the rack stocked afresh.
#include "app/tests/AmplifierStart.h"
#include "app/tests/EepromBlocks.h"
#include "platform/tests/RunCommand.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace emulatedeepromrun {
namespace {

using amplifierstart::AmplifierStart;
using eepromblocks::EepromBlocks;

std::string BlocksScript() { return std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5/tests/y5_blocks.py "; }

// The start's notebook line of board `board`'s calibration date.
std::string DateLine(const std::string& notebook, int board) {
  const std::size_t at = notebook.find("   YMP16_" + std::to_string(board) + ": ");
  return at == std::string::npos ? "" : notebook.substr(at + 3, notebook.find('\n', at) - at - 3);
}

// The first start leaves the EEPROM of its one board; the blocks' script
// dates that board's record otherwise, with its byte sum. The next start,
// on a rack of two, holds the first board's record as the file has it (its
// date in the start's notebook) and stocks the second, which the file
// lacked; its end leaves both. A file whose record no longer adds up is
// refused with the reason in the log and the notebook: the rack starts
// stocked, both records whole and of today again; so is a short file.
TEST_F(AmplifierStart, TheEmulatedEepromOfOneRunIsTheNextStartsUnlessItIsDamaged) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  const std::filesystem::path image = dir / "EmulatedEEPROM_KYV3200.bin";
  const std::map<std::string, std::string> first = EepromBlocks(image);
  ASSERT_EQ(first.at("scale0.sumMatches"), "1");
  ASSERT_EQ(first.count("scale1.sumMatches"), 0U);
  const std::string today = first.at("scale0.dateBytes");
  ASSERT_NE(today, "02-Mar-2026");
  ASSERT_EQ(RunCommand(BlocksScript() + "redate '" + image.string() + "' 0 02-Mar-2026; echo rc=$?"), "rc=0");

  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  std::string notebook = Read("notebook.txt");
  EXPECT_EQ(DateLine(notebook, 1), "YMP16_1: 02-Mar-2026") << notebook;
  EXPECT_EQ(DateLine(notebook, 2), "YMP16_2: " + today) << notebook;
  EXPECT_EQ(Read("QB_Log.txt").find("refused"), std::string::npos);
  const std::map<std::string, std::string> kept = EepromBlocks(image);
  EXPECT_EQ(kept.at("version"), "EMU001S2");
  EXPECT_EQ(kept.at("scale0.dateBytes"), "02-Mar-2026");
  for (const char* block : {"scale0", "cfast0", "scale1", "cfast1"})
    EXPECT_EQ(kept.at(std::string(block) + ".sumMatches"), "1") << block;

  // One bit of the second board's record changed.
  std::ifstream in(image, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 131072U);
  bytes[(56 * 1 + 4) * 256 + 400] ^= 1;
  std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  const std::string refused =
      "The emulated EEPROM in EmulatedEEPROM_KYV3200.bin is refused: board 2's scale block: Reading Scale from "
      "EEPROM failed: CRC error; the emulated boards start with their nominal calibration.";
  EXPECT_NE(Read("QB_Log.txt").find(refused), std::string::npos) << Read("QB_Log.txt");
  notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find(refused), std::string::npos) << notebook;
  EXPECT_EQ(DateLine(notebook, 1), "YMP16_1: " + today) << notebook;
  const std::map<std::string, std::string> fresh = EepromBlocks(image);
  for (const char* block : {"scale0", "cfast0", "scale1", "cfast1"})
    EXPECT_EQ(fresh.at(std::string(block) + ".sumMatches"), "1") << block;
  EXPECT_EQ(fresh.at("scale0.dateBytes"), today);

  std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes.substr(0, 1000);
  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  EXPECT_NE(Read("QB_Log.txt").find("EmulatedEEPROM_KYV3200.bin is refused: it holds 1000 bytes where the EEPROM has "
                                    "131072"),
            std::string::npos)
      << Read("QB_Log.txt");
  EXPECT_EQ(EepromBlocks(image).at("scale1.sumMatches"), "1");
}

}  // namespace
}  // namespace emulatedeepromrun
