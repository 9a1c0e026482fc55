// The bench around the emulated interfaces: what a person at a real bench
// does between reading an instruction of the program and answering it. Told
// of every answered alert (shell/Alert.h), it plugs the YMP5/16 boards' model
// circuit (MQ5/MQ16) onto a probe with its switch at 10 MOhm or 0.5 GOhm, or
// takes it off again, on the emulated racks whose boards have their analogue
// model (hardware/JvtEmu.h), plugs the cables the external connection test
// lists onto the selected board (and the test DAC's sample-and-hold output
// onto the AD input its alert names) and pulls them again when asked to
// remove the BNC cables, puts the digital read-back plug on the analog input the
// digital I/O test names or takes it off again, and sets the
// Kelo40's model cell switches as its calibration asks. Only a confirming answer ("Continue", "Done", "OK", "Ok")
// changes the bench: whoever aborts has done nothing.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "hardware/JvtEmu.h"
#include "hardware/Ymp5ModelEmu.h"

// What an instruction asks of the model circuit.
enum class BenchStepEmu : uint8_t {
  None = 0,
  Plug10M = 1,
  Plug500M = 2,
  Unplug = 3,
  PlugReadBack = 4,
  UnplugReadBack = 5,
  PlugCables = 6,
  UnplugCables = 7,
  PlugSampleAndHold = 8
};

struct BenchInstruction {
  BenchStepEmu step = BenchStepEmu::None;
  int32_t board = 0;  // the amplifier the instruction names, 0 when it names none
  int32_t input = 0;  // the analog input "AD[n]" the read-back plug goes on
  // The cables listed, by the driver's DAC and ADC numbers (board unused).
  JvtEmuYmp5Cables cables;
};

// The read-back plug's supply: the volts it gives with no output set.
inline constexpr double kReadBackSupply_EmulatedBench = 8.0;

// The step an answered instruction asks for; None for any other message or
// an answer that does not confirm it.
BenchInstruction Instruction_EmulatedBench(StrRef message, StrRef button);

// The model cell's switches an answered Kelo40 calibration instruction asks
// for: -1 for any other message or an answer that does not confirm it, else
// a Kelo40EmuCellSwitch.
int32_t KeloCell_EmulatedBench(StrRef message, StrRef button);

// Carries out an answered instruction on every emulated rack with a model,
// and on the emulated Kelo40's model cell.
void Answered_EmulatedBench(StrRef message, StrRef button);
