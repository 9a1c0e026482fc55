/*
 * Stores each board's scale record and C-fast table in blocks that begin with a 32-byte header: an
 * identifying string, a 32-bit byte sum at offset 16 and a byte-order flag at offset 20. The
 * payload follows the header. Blocks are built entirely in memory, with the header written last.
 * They are read back through CheckHeader, which reports an empty block, a wrong identifier or a
 * bad sum, and tells whether the payload needs byte swapping. Each page transfer is bracketed by
 * Connect. The EEPROM kind recorded in the state decides whether the board's blocks are read or
 * written at all.
 */
#include "y5/Y5EEPROM.h"

#include "y5/ByteFields.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "settings/GLP.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kHeader = 32;

bool HostLittleEndian() {
  const uint16_t probe = 1;
  uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// A plain byte sum that wraps at 2^32.
uint32_t ByteSum(const uint8_t* block, int32_t length) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < length; ++i) sum += block[i];
  return sum;
}

// Callers zero the block first, so the identifier needs no terminator. The sum is taken while the
// checksum field is 0, which is why CheckHeader subtracts those four bytes.
void MakeHeader(uint8_t* block, int32_t length, const char* id) {
  std::memcpy(block, id, std::strlen(id));
  block[20] = HostLittleEndian() ? 1 : 0;
  ByteFields f{block, length, false};
  f.Put<uint32_t>(16, 0);
  f.Put<uint32_t>(16, ByteSum(block, length));
}

// The header's checks: FALSE with the reason. `swapped` tells the block's
// byte order against the host's.
bool CheckHeader(const uint8_t* block, int32_t length, const char* id, uint8_t emptyFlag, const char* what,
                 const char* kind, bool& swapped, StrVar message) {
  const std::string prefix = std::string("Reading ") + what + " from EEPROM failed: ";
  const uint8_t flag = block[20];
  // The flag byte doubles as an emptiness marker and is checked before anything else.
  if (flag == emptyFlag) {
    Assign_Strings(message, StrRef(prefix + "is empty"));
    return false;
  }
  // The block counts as swapped when the stored order flag and the host's byte order differ.
  swapped = (flag == 1) != HostLittleEndian();
  char stored[17] = {};
  // At most 16 identifier bytes are copied; the zero-initialised 17th byte ends the string.
  std::memcpy(stored, block, 16);
  if (std::strcmp(stored, id) != 0) {
    Assign_Strings(message, StrRef(prefix + "not a " + kind + " record."));
    return false;
  }
  ByteFields f{const_cast<uint8_t*>(block), length, swapped};
  const uint32_t checksum = f.Get<uint32_t>(16);
  const uint32_t sum = ByteSum(block, length) - block[16] - block[17] - block[18] - block[19];
  if (sum != checksum) {
    Assign_Strings(message, StrRef(prefix + "CRC error"));
    return false;
  }
  return true;
}

// A calibration date is kept only if it has at least 7 characters, with '-' at positions 2 and 6.
bool ValidDate(const char* date) { return std::strlen(date) >= 7 && date[2] == '-' && date[6] == '-'; }

int32_t ActiveBoardInRack() { return GetBoardToSet_Y5Panel(State_Y5Types.ActiveBoard); }

bool Extended() { return State_Y5Types.VrefX2 || ForceVrefX2_Y5Base; }

// Every transfer is framed by the board's EEPROM access on and off.
void Connect(bool on) {
  SetY5BoardLatch_Y5Panel(State_Y5Types.ActiveBoard);
  // Turning access on releases the select line and gives the EEPROM 50 ms. Turning it off flushes
  // the cached writes.
  EEPROMDataPath_Y5Set(on);
  if (on) {
    EEPROMSelect_Y5Set(false);
    Wait_VexaBoards(0.05);
  } else {
    FlushCache_VexaBoards();
  }
}

bool ReadPages(int32_t page, uint8_t* data, int32_t length, StrVar message) {
  Connect(true);
  const bool ok = ReadPagesFromEEPROM_VexaEEPROM(static_cast<uint32_t>(page), data, length, EEPROMSelect_Y5Set, 0,
                                                 State_Y5Types.EEPROMChannel, State_Y5Types.CommandChannel, message);
  Connect(false);
  return ok;
}

bool WritePages(int32_t page, const uint8_t* data, int32_t length, StrVar message) {
  Connect(true);
  const bool ok = WritePagesToEEPROM_VexaEEPROM(static_cast<uint32_t>(page), data, length, EEPROMSelect_Y5Set, 0,
                                                State_Y5Types.EEPROMChannel, State_Y5Types.CommandChannel, message);
  Connect(false);
  return ok;
}

}  // namespace

// Example of the page layout: board 2 has its scale block at page 116, or 260 in the extended
// layout, and its C-fast table at page 132.
int32_t ScalePage_Y5EEPROM(int32_t board, bool extended) { return extended ? 16 * board + 228 : 56 * board + 4; }

int32_t CFastPage_Y5EEPROM(int32_t board) { return 56 * board + 20; }

void MakeScaleBlock_Y5EEPROM(const Y5Scale& record, uint8_t* block) {
  std::memset(block, 0, kScaleBlock_Y5EEPROM);
  WriteScaleImage_Y5ScaleFiles(record, true, block + kHeader);
  // The header is written last so that the checksum covers the finished payload.
  MakeHeader(block, kScaleBlock_Y5EEPROM, "YmpScaleID");
}

bool ReadScaleBlock_Y5EEPROM(const uint8_t* block, Y5Scale& record, StrVar message) {
  bool swapped = false;
  if (!CheckHeader(block, kScaleBlock_Y5EEPROM, "YmpScaleID", 255, "Scale", "scale", swapped, message)) return false;
  Y5Scale read;
  ReadScaleImage_Y5ScaleFiles(block + kHeader, kImageSize_Y5Scale, swapped, true, true, read);
  // Forces a terminator onto the stored date and blanks the date if it is malformed.
  read.CalibDate[15] = 0;
  if (!ValidDate(read.CalibDate)) std::memset(read.CalibDate, 0, sizeof read.CalibDate);
  // The caller's record is assigned only after the header has passed.
  record = read;
  return true;
}

void MakeCFastBlock_Y5EEPROM(const Y5CFastTable& table, uint8_t* block) {
  std::memset(block, 0, kCFastBlock_Y5EEPROM);
  std::memcpy(block + kHeader, table, sizeof(Y5CFastTable));
  MakeHeader(block, kCFastBlock_Y5EEPROM, "YmpCFastID");
}

bool ReadCFastBlock_Y5EEPROM(const uint8_t* block, Y5CFastTable& table, StrVar message) {
  bool swapped = false;
  if (!CheckHeader(block, kCFastBlock_Y5EEPROM, "YmpCFastID", 173, "CFast table", "CFast", swapped, message)) {
    return false;
  }
  ByteFields f{const_cast<uint8_t*>(block + kHeader), kCFastBlock_Y5EEPROM - kHeader, swapped};
  // Each value is a 4-byte float, byte-swapped as the header flag requires.
  for (int32_t i = 0; i < kCFastValues_Y5Scale; ++i) table[i] = f.Get<float>(4 * i);
  return true;
}

// Only kind 2 with no selector position is written. Reading additionally requires that the scale
// does not come from disk.
bool IsWriteTarget_Y5EEPROM() { return State_Y5Types.EEPROMKind == 2 && State_Y5Types.SelectorPosition == 0; }

bool IsReadTarget_Y5EEPROM() { return IsWriteTarget_Y5EEPROM() && !ScaleFromDisk_Y5Base; }

bool ReadScale_Y5EEPROM(StrVar message) {
  std::vector<uint8_t> block(kScaleBlock_Y5EEPROM);
  char text[256] = {};
  // Transfer errors arrive in text and are returned with a prefix. Header errors are returned as
  // CheckHeader words them.
  if (!ReadPages(ScalePage_Y5EEPROM(ActiveBoardInRack(), Extended()), block.data(), kScaleBlock_Y5EEPROM, text)) {
    Assign_Strings(message, StrRef(std::string("Scale: ") + text));
    return false;
  }
  Y5Scale read = Scale_Y5Scale;
  if (!ReadScaleBlock_Y5EEPROM(block.data(), read, message)) return false;
  // Under GLP enforcement an expired calibration is refused, and the current scale stays in use.
  if (Enforce_GLP) {
    char date[32] = {};
    std::memcpy(date, read.CalibDate, sizeof read.CalibDate);
    double age = 0;
    if (!CheckExpiration_GLP(date, age)) {
      Assign_Strings(message, StrRef("Calibration expired"));
      return false;
    }
  }
  // An undated record stays undated, in use and in the EEPROM: today's date
  // would pass it off as freshly calibrated, and the start could no longer
  // tell the user that the board should be recalibrated.
  Scale_Y5Scale = read;
  ScaleFileLoaded_Y5Init = true;
  return true;
}

bool WriteScale_Y5EEPROM(StrVar message) {
  std::vector<uint8_t> block(kScaleBlock_Y5EEPROM);
  MakeScaleBlock_Y5EEPROM(Scale_Y5Scale, block.data());
  return WritePages(ScalePage_Y5EEPROM(ActiveBoardInRack(), Extended()), block.data(), kScaleBlock_Y5EEPROM,
                    message);
}

bool ReadCFast_Y5EEPROM(StrVar message) {
  std::vector<uint8_t> block(kCFastBlock_Y5EEPROM);
  char text[256] = {};
  if (!ReadPages(CFastPage_Y5EEPROM(ActiveBoardInRack()), block.data(), kCFastBlock_Y5EEPROM, text)) {
    Assign_Strings(message, StrRef(std::string("CFast table: ") + text));
    return false;
  }
  Y5CFastTable read = {};
  if (!ReadCFastBlock_Y5EEPROM(block.data(), read, message)) return false;
  // The table is replaced only after its block has checked out.
  std::memcpy(CFastTable_Y5Auto, read, sizeof read);
  CFastFileLoaded_Y5Init = true;
  return true;
}

bool WriteCFast_Y5EEPROM(StrVar message) {
  std::vector<uint8_t> block(kCFastBlock_Y5EEPROM);
  MakeCFastBlock_Y5EEPROM(CFastTable_Y5Auto, block.data());
  return WritePages(CFastPage_Y5EEPROM(ActiveBoardInRack()), block.data(), kCFastBlock_Y5EEPROM, message);
}

bool ReadVersion_Y5EEPROM(StrVar text, bool slow) {
  Clear_Strings(text);
  uint8_t page[256] = {};
  char message[256] = {};
  // The chip select follows the kind tried: active low on the large EEPROM.
  State_Y5Types.EEPROMKind = 2;
  // A large EEPROM is recognised by the marker at the start of page 0. Its version is the 9 bytes
  // from offset 16.
  if (ReadPages(0, page, 256, message) && std::memcmp(page, kMarker_Y5EEPROM, std::strlen(kMarker_Y5EEPROM)) == 0) {
    char version[10] = {};
    std::memcpy(version, page + 16, 9);
    Assign_Strings(text, StrRef::FromC(version));
    State_Y5Types.EEPROMKind = 2;
    return true;
  }
  // Otherwise the small EEPROM's version string is tried. Kind 0 means neither EEPROM answered.
  State_Y5Types.EEPROMKind = 1;
  Connect(true);
  const bool ok = ReadVersionString_VexaEEPROM(text, UseSelectProc_Y5Base ? EEPROMSelect_Y5Set : nullptr, slow, 0,
                                               State_Y5Types.EEPROMChannel, State_Y5Types.CommandChannel);
  Connect(false);
  State_Y5Types.EEPROMKind = ok ? 1 : 0;
  return ok;
}

bool WriteVersion_Y5EEPROM(StrRef text, bool large) {
  // Any failure restores the kind held before.
  const uint8_t kind = State_Y5Types.EEPROMKind;
  // The chip select follows the kind written: active low on the large EEPROM.
  State_Y5Types.EEPROMKind = large ? 2 : 1;
  if (large) {
    uint8_t page[256] = {};
    std::memcpy(page, kMarker_Y5EEPROM, std::strlen(kMarker_Y5EEPROM));
    // At most 9 characters of the version are stored, in the place where ReadVersion_Y5EEPROM
    // looks for them.
    const int32_t n = std::min<int32_t>(text.length(), 9);
    std::memcpy(page + 16, text.chars, static_cast<std::size_t>(n));
    char message[256] = {};
    if (!WritePages(0, page, 256, message)) {
      WriteString_TermIO(StrRef("Writing version to large EEPROM failed: "));
      WriteLine_TermIO(StrRef::FromC(message));
      State_Y5Types.EEPROMKind = kind;
      return false;
    }
    return true;
  }
  Connect(true);
  const bool ok = WriteStringToEEPROM_VexaEEPROM(text, EEPROMSelect_Y5Set, false, 0, State_Y5Types.EEPROMChannel,
                                                 State_Y5Types.CommandChannel);
  Connect(false);
  if (!ok) State_Y5Types.EEPROMKind = kind;
  return ok;
}
