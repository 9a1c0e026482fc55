// The digital-line tests of the external module.
#include <cmath>

#include "amptest/TestIO.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestExternal.h"

namespace {

// Starts a new output line before writing, unlike Text, which continues the current line.
void Line(const char* text) {
  WriteLn_TestIO();
  WriteString_TestIO(StrRef::FromC(text));
}

void Text(const char* text) { WriteString_TestIO(StrRef::FromC(text)); }

void Bits(uint16_t set) {
  Text(" - ");
  WriteSet16_TestIO(set);
}

// Computed in unsigned arithmetic, so lastBit 15 gives (1 << 16) - 1 = 0xFFFF without overflow;
// lastBit 13 gives 0x3FFF.
uint16_t Mask(int32_t lastBit) { return static_cast<uint16_t>((1u << (lastBit + 1)) - 1); }

// Any interface state other than Closed counts as open.
bool InterfaceOpen() {
  if (Status_JVT() != InterfaceState::Closed) return true;
  Line("Digital I/O test: the interface is not open.");
  return false;
}

// The bit set is printed on a second line after a run of blanks, below the header text.
void SetBlanked(const char* text, uint16_t set) {
  Line(text);
  Line("                      ");
  WriteSet16_TestIO(set);
}

// The first read must still show bits 0..lastBit clear, even though 0xFFFF was written after bit
// 15 had already been raised by 0x8000. The second read must show the mask, which was written with
// bit 15 going from 0 to 1. The output is always left at 0.
bool Latching(int32_t lastBit) {
  const uint16_t mask = Mask(lastBit);
  bool failed = false;
  SetDigValue_JVT(0);
  SetDigValue_JVT(0x8000);
  SetDigValue_JVT(0xFFFF);
  uint16_t in = ReadDigitalIO_JVT();
  for (int32_t i = 0; i <= lastBit; ++i) {
    if ((in >> i & 1) == 0) continue;
    Line("out-bit ");
    WriteInt_TestIO(i, 2);
    Text("  should stay cleared but is set");
    Bits(in);
    failed = true;
  }
  SetDigValue_JVT(mask);
  SetDigValue_JVT(static_cast<uint16_t>(mask | 0x8000));
  in = ReadDigitalIO_JVT();
  for (int32_t i = 0; i <= lastBit; ++i) {
    if ((in >> i & 1) != 0) continue;
    Line("out-bit ");
    WriteInt_TestIO(i, 2);
    Text("  should stay set but is cleared");
    Bits(in);
    failed = true;
  }
  SetDigValue_JVT(0);
  if (!failed) Line("  digital I/O is OK - bit 15 is latching. ");
  return !failed;
}

// Reads the ADC once right after writing the word, with no settling wait.
double ReadBack(int32_t adc, uint16_t word) {
  SetDigValue_JVT(word);
  return ReadAdcReal_Y5AD(adc, false);
}

}  // namespace

// Runs three checks: all bits cleared, all bits set, then a walking one. The first two compare
// only the masked bits. The walking one reads the full word but inspects only bits 0..lastBit, so
// any higher bits never count as faults. The output port is left at 0.
bool DigitalBits_Y5TestExternal(int32_t lastBit, bool outAmplifier, bool inAmplifier) {
  if (!InterfaceOpen()) return false;
  const int32_t out = outAmplifier ? 9 : 8;
  const int32_t inPort = inAmplifier ? 17 : 16;
  const uint16_t mask = Mask(lastBit);
  bool failed = false;
  SetDigital_JVT(out, 0);
  uint16_t in = static_cast<uint16_t>(ReadDigital_JVT(inPort) & mask);
  if (in != 0) {
    SetBlanked("Not all bits cleared: 54321_9876543210", in);
    failed = true;
  }
  SetDigital_JVT(out, mask);
  in = static_cast<uint16_t>(ReadDigital_JVT(inPort) & mask);
  if (in != mask) {
    SetBlanked("Not all bits set:     54321_9876543210", in);
    failed = true;
  }
  for (int32_t i = 0; i <= lastBit; ++i) {
    SetDigital_JVT(out, static_cast<uint16_t>(1u << i));
    in = ReadDigital_JVT(inPort);
    for (int32_t j = 0; j <= lastBit; ++j) {
      const bool set = (in >> j & 1) != 0;
      if (j == i && !set) {
        Line("out-bit ");
        WriteInt_TestIO(i, 2);
        Text("  not connected to its in-bit");
        Bits(in);
        failed = true;
      } else if (j != i && set) {
        Line("out-bit ");
        WriteInt_TestIO(i, 2);
        Text("  connected to in-bit ");
        WriteInt_TestIO(j, 2);
        Bits(in);
        failed = true;
      }
    }
  }
  SetDigital_JVT(out, 0);
  Line(outAmplifier ? "YMP digital port -> " : "User digital port -> ");
  Text(inAmplifier ? "YMP digital port " : "User digital port ");
  Line(failed ? "is NOT ok. " : "is OK. ");
  return !failed;
}

bool TestTLK19_Y5TestExternal() {
  if (!InterfaceOpen()) return false;
  if (!TLK19Present_VexaBoards()) {
    Line("TLK19 NOT detected: OUT-bit 15 did not toggle IN-bit 14. ");
    return false;
  }
  Line("TLK19 detected: OUT-bit 15 toggles IN-bit 14. ");
  Line("TLK19 - testing digital I/O latching: ");
  if (!TLK19Initialize_VexaBoards()) {
    Line("TLK19 failed to initialize. ");
    return false;
  }
  return Latching(13);
}

// performed is set and passed stays 0 until the end. The bit count is chosen as 13 with a TLK19,
// 15 on AD board kind 3 or higher, 7 on AD board kind 0 with several boards, and 13 otherwise. A
// latching test follows only for a TLK19 or a YMP5/N rack of two or more boards; otherwise a
// passed loop-back is the whole result.
bool DigitalIO_Y5TestExternal(Y5MainResults& main) {
  // When the interface is closed, performed is left as it was and only passed is cleared.
  if (!InterfaceOpen()) {
    main.digitalIO.passed = 0;
    return false;
  }
  WriteLn_TestIO();
  main.digitalIO.performed = 1;
  main.digitalIO.passed = 0;
  const bool tlk19 = TLK19Present_VexaBoards();
  int32_t lastBit = 13;
  if (tlk19) {
    Line("TLK19 detected: OUT-bit 15 toggles IN-bit 14. ");
  } else if (ADBoard_Y5Base >= 3) {
    lastBit = 15;
  } else if (ADBoard_Y5Base == 0 && GetActiveY5Boards_Y5Panel() > 1) {
    lastBit = 7;
  }
  if (!DigitalBits_Y5TestExternal(lastBit, false, false)) return false;
  bool result = true;
  if (tlk19) {
    result = TestTLK19_Y5TestExternal();
  } else if (AmplKind_Y5Base == 2 && GetActiveY5Boards_Y5Panel() >= 2) {
    Line("YMP5/N - testing digital I/O latching: ");
    result = Latching(7);
  }
  main.digitalIO.passed = result ? 1 : 0;
  return result;
}

// Inverts V = V0 (18 - k) / 20 and rounds to the nearest integer. Example: v0 = 9 V and 6.75 V
// give 18 - 15 = 3. A reading equal to v0 gives k = -2, which is reported as -1.
int32_t ReadBackBit_Y5TestExternal(double volts, double v0) {
  const double k = std::nearbyint(18 - 20 * volts / v0);
  return k >= 0 && k <= 15 ? static_cast<int32_t>(k) : -1;
}

int32_t ReadBackInput_Y5TestExternal(const Y5MainResults& main) { return main.multiBoard ? 6 : 0; }

void DigitalIOAnalog_Y5TestExternal(Y5MainResults& main) {
  main.digitalIO.performed = 1;
  main.digitalIO.passed = 0;
  if (!InterfaceOpen()) return;
  WriteLn_TestIO();
  const int32_t adc = ReadBackInput_Y5TestExternal(main);
  bool failed = false;
  const double v0 = ReadBack(adc, 0);
  // With no output bit set, the plug must read at least 7 V; this reading is also the reference v0
  // for every later conversion.
  if (v0 < 7.0) {
    Line("VoltNoBit =");
    WriteRealFixed_TestIO(v0, 6, 3);
    Text("V; should be >=");
    WriteRealFixed_TestIO(7.0, 6, 3);
    Text("V.");
    failed = true;
  }
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t k = ReadBackBit_Y5TestExternal(ReadBack(adc, static_cast<uint16_t>(1u << i)), v0);
    if (k == i) continue;
    Line("out-bit ");
    WriteInt_TestIO(i, 2);
    if (k < 0) {
      Text(" not set ");
    } else {
      Text(" -> bit ");
      WriteInt_TestIO(k, 2);
    }
    failed = true;
  }
  // On a multi-board AD board 0, bit 15 is raised once, and every later word keeps it set, so bit
  // 15 never rises again. Any bit decoded from those words means the outputs changed without a
  // latch edge, which counts as a failure.
  if (main.multiBoard && ADBoard_Y5Base == 0) {
    SetDigValue_JVT(0);
    SetDigValue_JVT(0x8000);
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t k =
          ReadBackBit_Y5TestExternal(ReadBack(adc, static_cast<uint16_t>(1u << i | 0x8000u)), v0);
      if (k < 0) continue;
      Line("out-bit ");
      WriteInt_TestIO(i, 2);
      Text(" -> bit ");
      WriteInt_TestIO(k, 2);
      Text(", not latched ");
      failed = true;
    }
  }
  // The output is zeroed before the result is reported, so it is cleared on failure as well as on
  // success.
  SetDigValue_JVT(0);
  if (failed) return;
  main.digitalIO.passed = 1;
  Line("DigitalOut[0..");
  WriteInt_TestIO(7, 1);
  Text("] to AD[");
  WriteInt_TestIO(adc, 1);
  Text("] is OK. ");
}
