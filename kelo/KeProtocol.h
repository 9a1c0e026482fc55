// The Kelo40 self-test's results: one record holding, for every tested
// quantity, the value the last measurement gave and the limits a limits file
// set. Measurements change only values, reading limits only limits.
#pragma once

#include "amptest/Protocol.h"
#include "base/BaseTypes.h"

#include <cstdint>

struct KeTestResults {
  char AmplifierName[16] = {};
  char SerialNumber[16] = {};
  char SerialSuffix[2] = {};
  TestTransfer MuxTransfer;
  TestTransfer StimFilterTransfer[11];
  TestFQ StimFilterFQ[11];
  TestValue Offsets1[5][3];
  TestValue Offsets2[3];
  TestValue Offsets3[3];
  TestTransfer ClampCtrlError;
  TestTransfer ClampController[32];
  TestTransfer CompController[32];
  TestValue IcelProbeGain;
  TestValue VcpipCompGain[2];
  TestTransfer ProbeCurrentSense[2];
  TestValue Rpel;
  TestTransfer Clamp;
  TestTransfer IcelFilterTransfer[2][8];  // [frequency range][frequency index]
  TestFQ IcelFilterFQ[2][8];
  TestTransfer CompCurrentScale[3];
  TestTransfer CompCtrlController[2];
};

extern KeTestResults Results_KeProtocol;

// Every value and limit to zero.
void InitModule_KeProtocol();

// The active state's amplifier name, serial number and suffix into the
// record.
void FillInfo_KeProtocol();
// Every limit from a limits file marked "Version 1.0" (a file without the
// mark only when the user agrees), section by section; values untouched. A
// section label the file lacks leaves it and every later item unlimited.
// TRUE when the file was read to its end mark without a file error.
bool Read_KeProtocol(StrRef fileName);
// The record as a report (`createdBy`) or in the limits layout, into the
// file when one is named and always to the test output, every value
// compared with its limits. FALSE when the file could not be written.
bool Write_KeProtocol(StrRef fileName, bool toPrinter, bool createdBy);
// The register shadow as notebook lines: DAC and switch latch side by side,
// then the remaining DACs.
void WriteState_KeProtocol();
