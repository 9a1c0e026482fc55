// Emulated KYV44 units. A unit is a folder that stands for its mounted USB
// volume, holding the unit data file "DAQM/VEXA/DATA" (a sparse file of the
// full address range), and a unit model that answers the block command
// protocol at the file's addresses: signature, EEPROM window (16 KiB, with
// the device-information block at 0x3E00; writes only while unlocked),
// recording settings, control and status, the sample clock, input and output
// FIFOs with their overflow and underflow bits, the one-shot (zuzev) block,
// control output, delay, transfer size and the port E echo.
//
// Why in hardware/ and answered in the caller's thread. The driver opens and
// locks the real file; only its data transfers are routed here (the driver's
// transfer procedures call Read/Write/Sync below, which know an emulated file
// by its inode). A thread watching a plain file could not answer a status
// read that follows a control write without racing it; answering in-process,
// under one lock, on the emulated clock (EmuClock) gives the same frames on
// every run and keeps the driver free of emulator code.
//
// The unit model (where the protocol is silent, the plain physical behaviour):
// - A frame lasts the sampling interval in 5-microsecond ticks (one tick per
//   sequence entry plus frame interval - 1). Within a frame the outputs are
//   updated first, then the inputs converted: ADC k (k = 0..4) reads DAC k
//   through a model cell at 3200 units per volt, ADC 5..7 read the cell at
//   0 V, the digital inputs read back the digital output words. A reading
//   beyond the 16-bit range is clipped and sets clipping bit 0.
// - The converted frames reach the input FIFO `counterDelay` frames after
//   the frame counter counted them. A full input FIFO drops the frame and
//   sets the overflow bit; an output FIFO that runs dry while the unit runs
//   holds the last values and sets the underflow bit. Both bits stay until
//   the next start, settings or reset.
// - A FIFO read or write moves the data size announced by the last transfer
//   size block (for the one-shot: the read size of its settings header);
//   missing input samples read as 0.
// - Peripherals on the two digital ports (the user port and the amplifier
//   port): a command port decoder, the TLK19 loop-back (input bit 14 follows
//   output bit 15) and serial EEPROMs, as on the other interfaces. They see
//   every word a frame writes to their port, and an EEPROM's data-out line
//   replaces bit 12 of the input word it is read on (bit 14 in line mode 3).
//
// Thread-safe: every procedure takes the emulator's one lock.
#pragma once

#include "hardware/CommandPortEmu.h"
#include "hardware/Kelo40Emu.h"
#include "hardware/ModelCell.h"

#include <cstdint>
#include <string>
#include <vector>

struct Kyv44UnitEmuSetup {
  std::string unitSerial = "000001020304051";
  std::string deviceSerial = "000001020304051";
  std::string description = "VEXA KYV44";
  int32_t model = 1;
  int32_t unitCount = 1;
  int32_t unitIndex = 0;
  int32_t inputFifoSamples = 0x3FFF8;
  int32_t outputFifoSamples = 0x3FFF8;
  int32_t counterDelay = 2;
  uint16_t timerUnit = 10;  // microseconds per delay tick
  uint8_t firmware = 7;
  uint8_t logic = 3;
  ModelCellParams cell;  // the cell on every analog loop-back path
};

struct Kyv44UnitEmuFaults {
  int64_t ioErrorAddress = 0;     // a transfer at this block address fails (EIO); -1 every address, 0 none
  int64_t shortReadAddress = 0;   // a read there moves half the bytes
  int64_t shortWriteAddress = 0;  // a write there moves half the bytes
  bool syncError = false;         // synchronisation fails
  bool noMagic = false;           // the signature lacks "VEXA"
  bool eepromDataLow = false;     // the serial EEPROMs' data-out line reads 0
};

// The unit's two digital ports, as outputs and as the inputs reading them.
enum class Kyv44UnitEmuPort : uint8_t { User = 0, Amplifier = 1 };
enum class Kyv44UnitEmuEeprom : uint8_t { Small93C46 = 0, SpiPage = 1 };

// Where an EEPROM's lines are wired: clock and data in on the output port
// (bits 9 and 8, bits 1 and 0 in line mode 2; the small EEPROM's chip
// select bit 10), data out on the input port.
struct Kyv44UnitEmuLines {
  Kyv44UnitEmuPort out = Kyv44UnitEmuPort::User;
  Kyv44UnitEmuPort in = Kyv44UnitEmuPort::User;
  int32_t lineMode = 0;
};

struct Kyv44UnitEmuState {
  bool running = false;
  int32_t controlRegister = 0;
  int32_t lastOperation = 0;
  uint64_t frames = 0;           // the frame counter
  int32_t inputFifoSamples = 0;  // samples waiting
  int32_t outputFifoSamples = 0;
  int32_t statusBits = 0;
  int32_t controlOutput[2] = {0, 0};
  int32_t delayCount = -1;
  bool unlock = false;
  bool portEEnable = false;
  int32_t eepromWritesRefused = 0;
};

// Makes the folder and its data file; the unit's id, or -1.
int32_t Create_Kyv44UnitEmu(const std::string& volume, const Kyv44UnitEmuSetup& setup);
// Forgets every unit (their folders stay).
void Reset_Kyv44UnitEmu();

void SetFaults_Kyv44UnitEmu(int32_t id, const Kyv44UnitEmuFaults& faults);
void PokeEeprom_Kyv44UnitEmu(int32_t id, int32_t offset, const void* data, int32_t size);
void PeekEeprom_Kyv44UnitEmu(int32_t id, int32_t offset, void* data, int32_t size);
// Digital-line peripherals; false for an unknown unit.
bool AttachCommandPort_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuPort out);
std::vector<CommandPortEntry> CommandLog_Kyv44UnitEmu(int32_t id);
bool AttachTlk19_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuPort out, Kyv44UnitEmuPort in);
bool AttachEeprom_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuEeprom kind, const Kyv44UnitEmuLines& lines,
                               uint32_t bytes = 131072);
// A Kelo40 behind the attached command port: it decodes every command from
// now on, selects the SPI EEPROM through its register (the EEPROM then keeps
// its lines of line mode 2 on the same port), ORs its status bits into
// input `in`, takes the unit's DACs 3 (command) and 4 (test) into its
// circuit at every frame and drives analog inputs 4 to 7 with its monitor
// outputs.
// The amplifier's parts are drawn from `seed` as `parts` says. False
// without a command port.
bool AttachKelo40_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuPort in, uint32_t seed,
                               Kelo40EmuParts parts = Kelo40EmuParts::Scattered);
Kelo40Emu Kelo40_Kyv44UnitEmu(int32_t id);
// The first unit with a Kelo40 attached, -1 when none.
int32_t Kelo40Unit_Kyv44UnitEmu();
void SetKelo40Faults_Kyv44UnitEmu(int32_t id, const Kelo40EmuFaults& faults);
// Another amplifier: tests set the parts they need.
void SetKelo40Truth_Kyv44UnitEmu(int32_t id, const Kelo40EmuTruth& truth);
// Where the model cell's switch puts the electrodes.
void SetKelo40Cell_Kyv44UnitEmu(int32_t id, Kelo40EmuCellSwitch position);
// Where the bench puts them at `atNs` of the emulated clock: the frames from
// then on find the switch made (the electrodes lifted out of the bath in the
// middle of a run). Replaces a switch planned before; a new attachment
// forgets it.
void SetKelo40CellLater_Kyv44UnitEmu(int32_t id, Kelo40EmuCellSwitch position, int64_t atNs);
// The board's select procedure: connects the EEPROM to its lines.
void SelectEeprom_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuEeprom kind, bool on);
std::vector<uint8_t> EepromMemory_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuEeprom kind);
void SetEepromMemory_Kyv44UnitEmu(int32_t id, Kyv44UnitEmuEeprom kind, const std::vector<uint8_t>& bytes);

// The emulated light source (LightSourceEmu) on the unit: DAC `dac` drives
// its monochromator (each new voltage logged at its frame's time, under the
// DAC's number) and ADC `adc` reads the fluorescence it excites, in place of
// what the path held before; -1 leaves that side uncabled. False for an
// unknown unit or channel.
bool CableLightSource_Kyv44UnitEmu(int32_t id, int32_t dac, int32_t adc);

// Every ADC of the unit reads the signal that numbers the frames from the
// start (hardware/NumberedInput.h) in place of its loop-back, or, switched
// off, its loop-back again: a streaming benchmark or test checks with it
// that no sample is lost. False for an unknown unit.
bool SetNumberedInputs_Kyv44UnitEmu(int32_t id, bool on);

// Another program holds the unit's file lock (true) or lets it go.
bool HoldLock_Kyv44UnitEmu(int32_t id, bool hold);

Kyv44UnitEmuState State_Kyv44UnitEmu(int32_t id);
// The bytes of the last write at a block address (empty when none) and the
// number of transfers (reads and writes) there.
std::vector<uint8_t> LastWrite_Kyv44UnitEmu(int32_t id, int64_t address);
int32_t TransferCount_Kyv44UnitEmu(int32_t id, int64_t address);

// The data transfers of an open unit file: false when the descriptor is not
// an emulated unit file. `result` is the byte count or -errno (0 or errno for
// the synchronisation).
bool Read_Kyv44UnitEmu(int fd, int64_t address, int32_t size, void* data, int64_t& result);
bool Write_Kyv44UnitEmu(int fd, int64_t address, int32_t size, const void* data, int64_t& result);
bool Sync_Kyv44UnitEmu(int fd, int32_t& result);
// The driver's unit-file transfers with the emulator in place: an emulated
// unit file goes to the emulator, any other descriptor to the file itself.
// Results as the driver's transfers give them.
int64_t ReadOrFile_Kyv44UnitEmu(int fd, int64_t address, int32_t size, void* data);
int64_t WriteOrFile_Kyv44UnitEmu(int fd, int64_t address, int32_t size, const void* data);
int32_t SyncOrFile_Kyv44UnitEmu(int fd);
