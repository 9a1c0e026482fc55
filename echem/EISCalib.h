// The impedance calibration table: per frequency and current range the
// phase and attenuation the amplifier and its wiring add, which the
// lock-in's manual correction takes out. It belongs to one amplifier and is
// kept in the text file "<CommonPath><model>_<serial>.EIS", one line per
// frequency from the highest down:
//
//   counter (from 1, %3d) frequency (Hz, %10.4E) then for each current range
//   its phase and its attenuation (%10.4E each), every field followed by a
//   blank
//
// at most 512 lines; the table's rows past the last line repeat it, and so
// do the ranges past the last one the file was read with. A calibration run
// collects these lines in the text buffer "EIS_Calibrate", one record per
// frequency, and stores them as the file when it ends.
#pragma once

#include "base/BaseTypes.h"
#include "base/BufferText.h"
#include "protocol/ProtPayload.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

inline constexpr int32_t kRows_EISCalib = 512;
inline constexpr int32_t kRanges_EISCalib = 10;

struct Table_EISCalib {
  // Element 0 the frequency, 1..10 the ranges' phases, 11..20 their
  // attenuations.
  double rows[kRows_EISCalib][1 + 2 * kRanges_EISCalib] = {};
};

// The lines of `text` (records 1..) into `table`, read with `currentRanges`
// ranges present. FALSE with the reason in `error` when a line does not
// read, or when there is no line: the table is then all zeros and must not
// be used.
bool ConvertText_EISCalib(TextBuffer text, int32_t currentRanges, Table_EISCalib& table, std::string& error);
// The row for `frequency`: the first from the top at or below 1.001 times
// it (the last row below the table's lowest); the range's phase and
// attenuation out, a range above 9 read as 9.
void Lookup_EISCalib(const Table_EISCalib& table, double frequency, int32_t range, double& phase,
                     double& attenuation);
// A calibration record: its start (the frequency's number and the
// frequency) and one range's pair, as the file holds them.
std::string RecordStart_EISCalib(int32_t number, double frequency);
std::string RecordPair_EISCalib(double phase, double attenuation);

// What the table needs of the windows and the amplifier, installed by the
// program. Defaults: no lock-in window to correct, the amplifier's current
// ranges, the lock-in not in its "Basic Spectroscopy" mode (no table is read
// for a run).
struct Hooks_EISCalib {
  void (*manualCorrection)(double phase, double attenuation);
  int32_t (*currentRanges)();
  bool (*basicSpectroscopy)();
  // The amplifier's side of a calibration run: a current range selected
  // (FALSE when it cannot), the model cell's resistance (ohm), the
  // potentiostat's voltage range (V). Defaults: the amplifier's.
  bool (*setCurrentRange)(int32_t range);
  double (*modelCellResistance)();
  void (*setVoltageRange)(double volts);
  // The lock-in's phase range of 0 to 180 degrees, read and set (its window
  // redrawn). Defaults: off, nothing set.
  bool (*phaseRange180)();
  void (*setPhaseRange180)(bool on);
  // The amplifier's debug pane is on, which keeps the calibration protocol
  // after its run; default FALSE.
  bool (*debugPane)();
  // The Protocol Editor and then the Control window to the front before the
  // calibration protocol runs; default nothing.
  void (*showWindows)();
};
// nullptr fields restore the defaults.
void InstallHooks_EISCalib(const Hooks_EISCalib& hooks);
const Hooks_EISCalib& Hooks_EISCalib_Installed();

// No table in memory, no file read.
void InitModule_EISCalib();
// The file's path for the amplifier of `series` (its stored state), or for
// the connected one when `series` is nullptr.
std::string FileName_EISCalib(TreeNode series);
// Reads the table of the amplifier of `series` (nullptr: the connected
// one) unless it is in memory already. A file that does not load or does
// not convert is told and leaves no table to use.
void Load_EISCalib(TreeNode series);
// Hands the lock-in the correction for `frequency` in current range
// `range` when the event asks for the table and the table read belongs to
// the amplifier.
void Correct_EISCalib(const EisPayload& eis, double frequency, int32_t range);
// TRUE while a table read from a file may be used.
bool Usable_EISCalib();
// The correction a lock-in recompute of a stored series of the impedance
// method (its method block an "EIS" event) takes, as the run did: when that
// event asked for the table, the table of the series' amplifier is read
// unless in memory and its phase and attenuation for `frequency` in the
// series' current range given. FALSE when the series was not measured by
// the impedance method, its event text does not read, the event asked for
// no table or no table may be used.
bool SeriesCorrection_EISCalib(TreeNode series, double frequency, double& phase, double& attenuation);
// The phase and attenuation the read table holds for `frequency` in
// current range `range`; FALSE while no table read from a file may be used
// or for a range below 0.
bool Correction_EISCalib(double frequency, int32_t range, double& phase, double& attenuation);

// The calibration protocol "EIS_Calibrate": a REPEAT owned by
// "EIS_Calibrate" (one round per current range) around the owned REPEAT
// "EIS" of an impedance event in calibration mode, 25 kHz down to 1 Hz at
// 100 to the decade. Made anew (an earlier one of that name replaced); the
// made protocol out. FALSE after the reason was shown.
bool MakeProtocol_EISCalib(TreeNode& protocol);
// The end of a calibration run (the REPEAT owned by "EIS_Calibrate" ended):
// the collected records stored as the amplifier's file and read back as the
// table (to be read again before use); then the protocol that ran is
// deleted when it is the one MakeProtocol_EISCalib made, never a protocol
// of the same nesting that a user wrote. FALSE when the file could not be
// stored (the records stay).
bool EndRun_EISCalib(TreeNode protocol, bool keepProtocol);

// The first pass of the first current range of a calibration run (the
// outer REPEAT owned by "EIS_Calibrate" in its first round): that REPEAT
// counts the current ranges and keeps the lock-in's phase range for the
// run's end; the records "EIS_Calibrate" are made anew, one empty record a
// distinct frequency. FALSE after the reason was shown.
bool FirstRange_EISCalib(RepeatPayload& outer, int32_t frequencies);
// A calibration pass's sweep measured frequency number `k` (from 1): its
// record gets the range's phase (degrees) and attenuation (the admittance
// measured on the model cell times the cell's resistance), started with
// the frequency when empty. FALSE when no calibration is collecting or the
// record could not be replaced (told in the notebook).
bool Collect_EISCalib(int32_t k, double frequency, double phase, double admittance);
// The interpreter ended the REPEAT `repeat` (nullptr: none found): at the
// end of the block owned by "EIS_Calibrate" the records are stored as the
// amplifier's file, the lock-in's phase range is put back and the protocol
// made for the run deleted (kept while the amplifier's debug pane is on).
void EndRepeat_EISCalib(const ProtocolEventRecord* repeat);
// A protocol's stop: a calibration run it cut short gives the lock-in's
// phase range back as the run found it (once; nothing when no run was cut
// short). Its records stay for the next run, which makes them anew.
void Stop_EISCalib();
// The menu's start of a calibration run on the model cell: refused while a
// protocol runs or a series is acquired, and for an amplifier without
// current ranges; otherwise the protocol "EIS_Calibrate" made and run with
// the potentiostat's voltage range at 0.2 V.
void Calibrate_EISCalib();
