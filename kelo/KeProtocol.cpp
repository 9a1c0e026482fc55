/*
 * Keeps the self-test result record in Results_KeProtocol and moves it to and from text through
 * the Protocol writer and reader. Write_KeProtocol emits a header, and WriteSections then puts
 * every group under its label. Read_KeProtocol checks the version mark, and ReadSections then
 * finds the same labels in the same order and reads each group back, so the two section lists must
 * change together. Only output written with createdBy false carries the "Test Results:" and "END
 * of SELFTEST" marks the reader needs. WriteState_KeProtocol stands apart and prints the register
 * shadow to the terminal.
 */
#include "kelo/KeProtocol.h"

#include "amptest/TestIO.h"
#include "base/IOBytes.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"
#include "shell/Alert.h"

#include <cstring>
#include <string>

KeTestResults Results_KeProtocol;

namespace {

constexpr const char* kVersion = "Version 1.0";
// Labels of the two IcelFilter ranges in index order; both contain the "Frequency Range" text that
// ReadSections searches for.
constexpr const char* kRangeNames[2] = {" Low Frequency Range ", " High Frequency Range "};

KeTestResults& Record() { return Results_KeProtocol; }

void SectionLabel(const char* text) { PutString_Protocol(StrRef::FromC(text)); }

// The length is bounded by the field size, so a field filled to its end without a terminator still
// yields at most size characters.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Builds "<name> Serial # <serial> - <suffix>", with twelve dots for an empty serial and nothing
// after the dash for a zero suffix. The line is cut to 127 characters before it reaches the
// header.
void WriteHeader_9(bool createdBy) {
  const KeTestResults& r = Record();
  const std::string serial = Field(r.SerialNumber, sizeof r.SerialNumber);
  std::string line = Field(r.AmplifierName, sizeof r.AmplifierName) + " Serial # " +
                     (serial.empty() ? std::string("............") : serial) + " - ";
  if (r.SerialSuffix[0] != 0) line += r.SerialSuffix[0];
  if (line.size() > 127) line.resize(127);
  WriteHeader_Protocol(createdBy, StrRef(line), StrRef(""), StrRef::FromC(kVersion));
}

void WriteTransferRecords(const TestTransfer* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) WriteTransfer_Protocol(records[i]);
}

void WriteValues(const TestValue* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) WriteRealValue_Protocol(values[i]);
}

void WriteSections() {
  KeTestResults& r = Record();
  SectionLabel("MuxTransfer");
  WriteTransfer_Protocol(r.MuxTransfer);
  SectionLabel("StimFilter");
  // Each stim filter's transfer is followed directly by its FQ; ReadSections reads them in the
  // same interleaved order.
  for (int32_t i = 0; i < 11; ++i) {
    WriteTransfer_Protocol(r.StimFilterTransfer[i]);
    WriteFQ_Protocol(r.StimFilterFQ[i]);
  }
  SectionLabel("Offsets1");
  for (auto& row : r.Offsets1) {
    // Each of the five rows starts on a line of its own.
    WriteLn_Protocol();
    WriteValues(row, 3);
  }
  // The single-line groups keep their values on the label's line, where the
  // reader looks for their limits.
  SectionLabel("Offsets2");
  WriteValues(r.Offsets2, 3);
  SectionLabel("Offsets3");
  WriteValues(r.Offsets3, 3);
  SectionLabel("ClampCtrlError");
  WriteTransfer_Protocol(r.ClampCtrlError);
  SectionLabel("ClampController");
  // Only the first 8 of the 32 entries are written, and ReadSections reads back the same 8.
  WriteTransferRecords(r.ClampController, 8);
  SectionLabel("CompController");
  WriteTransferRecords(r.CompController, 8);
  SectionLabel("IcelProbeGain");
  WriteRealValue_Protocol(r.IcelProbeGain);
  SectionLabel("VcpipCompGain");
  WriteValues(r.VcpipCompGain, 2);
  SectionLabel("ProbeCurrentSense");
  WriteLn_Protocol();
  WriteTransferRecords(r.ProbeCurrentSense, 2);
  SectionLabel("Rpel");
  WriteRealValue_Protocol(r.Rpel);
  SectionLabel("Clamp");
  WriteLn_Protocol();
  WriteTransfer_Protocol(r.Clamp);
  SectionLabel("IcelFilter");
  // Range 0 is labelled low and range 1 high; within each range the FQ precedes the transfer for
  // all 8 frequency indices.
  for (int32_t range = 0; range < 2; ++range) {
    SectionLabel(kRangeNames[range]);
    for (int32_t p = 0; p < 8; ++p) {
      WriteFQ_Protocol(r.IcelFilterFQ[range][p]);
      WriteTransfer_Protocol(r.IcelFilterTransfer[range][p]);
    }
  }
  SectionLabel("CompCurrentScale");
  WriteTransferRecords(r.CompCurrentScale, 3);
  SectionLabel("CompCtrlController");
  WriteTransferRecords(r.CompCtrlController, 2);
}

void FindLabel(const char* text) { FindString_Protocol(StrRef::FromC(text)); }

void ReadValues(TestValue* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ReadRealValue_Protocol(values[i], 1);
}

void ReadTransfers(TestTransfer* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ReadTransfer_Protocol(records[i]);
}

// Mirrors WriteSections: each FindLabel positions the reader at a label before that group's items
// are read, so a change of order in either function misreads every later group.
void ReadSections() {
  KeTestResults& r = Record();
  FindLabel("MuxTransfer");
  ReadTransfer_Protocol(r.MuxTransfer);
  FindLabel("StimFilter");
  for (int32_t i = 0; i < 11; ++i) {
    ReadTransfer_Protocol(r.StimFilterTransfer[i]);
    ReadFQ_Protocol(r.StimFilterFQ[i]);
  }
  FindLabel("Offsets1");
  for (auto& row : r.Offsets1) ReadValues(row, 3);
  FindLabel("Offsets2");
  ReadValues(r.Offsets2, 3);
  FindLabel("Offsets3");
  ReadValues(r.Offsets3, 3);
  FindLabel("ClampCtrlError");
  ReadTransfer_Protocol(r.ClampCtrlError);
  FindLabel("ClampController");
  ReadTransfers(r.ClampController, 8);
  FindLabel("CompController");
  ReadTransfers(r.CompController, 8);
  FindLabel("IcelProbeGain");
  ReadValues(&r.IcelProbeGain, 1);
  FindLabel("VcpipCompGain");
  ReadValues(r.VcpipCompGain, 2);
  FindLabel("ProbeCurrentSense");
  ReadTransfers(r.ProbeCurrentSense, 2);
  FindLabel("Rpel");
  ReadValues(&r.Rpel, 1);
  FindLabel("Clamp");
  ReadTransfer_Protocol(r.Clamp);
  FindLabel("IcelFilter");
  for (int32_t range = 0; range < 2; ++range) {
    // Matches both range labels written by WriteSections, one per pass of the range loop.
    FindLabel("Frequency Range");
    for (int32_t p = 0; p < 8; ++p) {
      ReadFQ_Protocol(r.IcelFilterFQ[range][p]);
      ReadTransfer_Protocol(r.IcelFilterTransfer[range][p]);
    }
  }
  FindLabel("CompCurrentScale");
  ReadTransfers(r.CompCurrentScale, 3);
  FindLabel("CompCtrlController");
  ReadTransfers(r.CompCtrlController, 2);
}

// Progress text appears only while TestWriteMode_ADMeasure is nonzero.
bool ReadVerbose() { return TestWriteMode_ADMeasure != 0; }

void ReadFailed() { WriteString_TermIO(StrRef::FromC(" failed.")); }

// A file without the version mark is read only when the user agrees; the
// trusting answer is not the default.
bool VersionAccepted() {
  // A negative InPosition_Protocol afterwards means the mark was not found.
  FindString_Protocol(StrRef::FromC(kVersion));
  if (InPosition_Protocol >= 0) return true;
  ReadFailed();
  WriteLn_TermIO();
  WriteLine_TermIO(StrRef::FromC("ERROR (5): invalid range file version!"));
  WriteLine_TermIO(StrRef(std::string("       Tester ") + kVersion));
  Beep_Alert();
  if (!YesNo_Alert(StrRef::FromC("ERROR (5): Invalid Range File Version!  Load anyway?"), false)) {
    FileError_Protocol = true;
    CloseInFile_Protocol();
    return false;
  }
  // The search for the mark moved through the file, so on acceptance the reader is rewound and its
  // line buffer, position and error flag are cleared before the start-mark search.
  SetPosition_IOBytes(InFile_Protocol(), 0, 0);
  InLine_Protocol[0] = '\0';
  InPosition_Protocol = 0;
  FileError_Protocol = false;
  return true;
}

}  // namespace

// Zeros throughout, limits included: a default record would carry the
// unlimited limits instead.
void InitModule_KeProtocol() { std::memset(static_cast<void*>(&Results_KeProtocol), 0, sizeof Results_KeProtocol); }

// At most 8 characters of name and serial go into 16-byte fields zeroed first, so both stay
// terminated; the suffix becomes a one-character string.
void FillInfo_KeProtocol() {
  KeTestResults& r = Record();
  const KeState& s = State_KeTypes;
  std::memset(r.AmplifierName, 0, sizeof r.AmplifierName);
  std::memcpy(r.AmplifierName, s.AmplifierName, strnlen(s.AmplifierName, 8));
  std::memset(r.SerialNumber, 0, sizeof r.SerialNumber);
  std::memcpy(r.SerialNumber, s.SerialNumber, strnlen(s.SerialNumber, 8));
  r.SerialSuffix[0] = s.SerialSuffix;
  r.SerialSuffix[1] = 0;
}

// Stops at the first failure: open, version, start mark, end mark, then a file error. A rejected
// version has already printed its own failure text, so nothing more is written for it.
bool Read_KeProtocol(StrRef fileName) {
  if (ReadVerbose()) {
    WriteLn_TermIO();
    WriteString_TermIO(StrRef("Reading '" + std::string(fileName.view()) + "'..."));
  }
  if (!OpenInFile_Protocol(fileName)) {
    if (ReadVerbose()) ReadFailed();
    return false;
  }
  if (!VersionAccepted()) return false;
  if (!FindBeginning_Protocol(StrRef::FromC("Test Results:"), StrRef::FromC("ERROR (1) reading range file."))) {
    ReadFailed();
    return false;
  }
  ReadSections();
  if (!FindBeginning_Protocol(StrRef::FromC("END of SELFTEST"),
                              StrRef::FromC("ERROR (2) reading range file: end string not found!"))) {
    ReadFailed();
    return false;
  }
  CloseInFile_Protocol();
  // Catches a file error raised by any section read, which ReadSections itself does not check.
  if (FileError_Protocol) {
    ReadFailed();
    return false;
  }
  if (ReadVerbose()) WriteString_TermIO(StrRef::FromC(" successful."));
  return true;
}

// Clears the error count and file-error flag and buffers the output. It goes to the file only when
// fileName is non-empty, and to the test output in every case.
bool Write_KeProtocol(StrRef fileName, bool toPrinter, bool createdBy) {
  TestErrors_Protocol = 0;
  Buffering_Protocol = true;
  WriteToPrinter_Protocol = toPrinter;
  FileError_Protocol = false;
  const bool toFile = fileName.length() > 0;
  if (toFile) OpenOutFile_Protocol(fileName);
  WriteHeader_9(createdBy);
  if (!createdBy) {
    WriteLn_Protocol();
    Save_Protocol(1, StrRef::FromC("Test Results:"));
  }
  WriteSections();
  WriteLn_Protocol();
  if (!createdBy) {
    WriteLn_Protocol();
    Save_Protocol(1, StrRef::FromC("END of SELFTEST"));
    WriteLn_Protocol();
  }
  WriteErrorNumber_Protocol();
  WriteLn_Protocol();
  // Buffered output is flushed before the file is closed. Buffering and printer routing are
  // switched off afterwards so later protocol output is unaffected.
  Flush_Protocol();
  if (toFile) CloseOutFile_Protocol();
  Buffering_Protocol = false;
  WriteToPrinter_Protocol = false;
  return !FileError_Protocol;
}

// Each of the 13 pairs prints a DAC's text and a switch latch's text on one line, and the 11
// addresses in kDacs follow one per line. The 81-character buffers start zeroed, so an empty
// conversion prints an empty string.
void WriteState_KeProtocol() {
  constexpr int32_t kPairs[13][2] = {{4, 0},   {5, 0},   {18, 2},  {19, 6},  {20, 8},  {21, 14}, {22, 16},
                                     {23, 28}, {24, 30}, {25, 34}, {26, 36}, {27, 42}, {32, 46}};
  constexpr int32_t kDacs[11] = {33, 38, 39, 40, 41, 10, 11, 12, 13, 44, 45};
  WriteLn_TermIO();
  for (const auto& pair : kPairs) {
    char dac[81] = {}, latch[81] = {};
    DacToString_KeSet(pair[0], StrVar(dac));
    SwitchToString_KeSet(pair[1], StrVar(latch));
    WriteLine_TermIO(StrRef(std::string(dac) + "        " + latch));
  }
  for (const int32_t address : kDacs) {
    char dac[81] = {};
    DacToString_KeSet(address, StrVar(dac));
    WriteLine_TermIO(StrRef::FromC(dac));
  }
  WriteLn_TermIO();
}
