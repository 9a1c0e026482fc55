/*
 * Converts Y5State to and from the 400-byte block and the older 104-byte layout. A single Codec
 * either reads each field from the byte block into the state or writes it from the state,
 * depending on its reading flag, so one field list (Current or Older) serves both directions and
 * the offsets cannot differ between reading and writing. Reading first resets the state to
 * defaults, then fills in values missing from older blocks and ends with RepairKind. Writing
 * always uses native byte order.
 */
#include "y5/Y5StateFile.h"

#include "y5/ByteFields.h"

#include <cmath>
#include <cstring>

namespace {

// Each accessor takes a byte offset and a reference that receives the value when reading or
// supplies it when writing.
struct Codec {
  ByteFields f;
  bool reading;

  void R64(int32_t at, double& v) {
    if (reading) v = f.Get<double>(at); else f.Put<double>(at, v);
  }
  // Stored as a 4-byte real, so the double is narrowed on writing and widened on reading.
  void R32(int32_t at, double& v) {
    if (reading) v = f.Real32(at); else f.PutReal32(at, v);
  }
  void I16(int32_t at, int16_t& v) {
    if (reading) v = f.Get<int16_t>(at); else f.Put<int16_t>(at, v);
  }
  void Byte(int32_t at, uint8_t& v) {
    if (reading) v = f.Get<uint8_t>(at); else f.Put<uint8_t>(at, v);
  }
  // Stored as one byte: any nonzero byte reads as true, and true is written as 1.
  void Bool(int32_t at, bool& v) {
    uint8_t b = v ? 1 : 0;
    Byte(at, b);
    v = b != 0;
  }
  void Char(int32_t at, char& v) {
    uint8_t b = static_cast<uint8_t>(v);
    Byte(at, b);
    v = static_cast<char>(b);
  }
  void Text(int32_t at, char* text, int32_t count) {
    if (reading) f.GetText(at, text, count); else f.PutText(at, text, count);
  }

  void Current(Y5State& s) {
    Text(0, s.StateVersion, 8);
    double* reals1[] = {&s.RealCurrentGain, &s.ImonBandwidth, &s.F2Frequency, &s.RsValue, &s.RsFraction,
                        &s.GLeak,           &s.CFastAmp1,     &s.CFastAmp2,   &s.CFastTau};
    // Nine 8-byte reals at offsets 8..72 in array order; reordering the array moves fields in the
    // file.
    for (int32_t i = 0; i < 9; ++i) R64(8 + 8 * i, *reals1[i]);
    bool cslow2 = s.HasCSlow2;
    // The flag at 371 is handled first because it selects the layout of bytes 80..95. With a
    // second C-slow, four 4-byte reals are stored there; without it, C-slow and G-series are
    // 8-byte reals and the second C-slow values read as 0.
    Bool(371, cslow2);
    if (cslow2) {
      R32(80, s.CSlow);
      R32(84, s.CSlow2);
      R32(88, s.GSeries);
      R32(92, s.RSeries2);
    } else {
      R64(80, s.CSlow);
      R64(88, s.GSeries);
      if (reading) s.CSlow2 = s.RSeries2 = 0;
    }
    double* reals2[] = {&s.StimDacScale,  &s.CCStimScale,  &s.VHold,      &s.VHoldSet,
                        &s.VpOffset,      &s.VLiquidJunction, &s.CCIHold, &s.CSlowStimVolts,
                        &s.CCTrackVHold,  &s.TimeoutCSlow, &s.SearchDelay, &s.GMembrane,
                        &s.SpareReal};
    // Thirteen 8-byte reals at offsets 96..192.
    for (int32_t i = 0; i < 13; ++i) R64(96 + 8 * i, *reals2[i]);
    Text(200, s.SerialNumber, 8);
    int16_t* ints[] = {&s.Boards, &s.CSlowCycles, &s.ImonAdc, &s.VmonAdc, &s.MuxAdc,
                       &s.TestDac, &s.StimDac, &s.StimDacOffset, &s.MaxDigitalBit};
    // Nine 2-byte integers at offsets 208..224.
    for (int32_t i = 0; i < 9; ++i) I16(208 + 2 * i, *ints[i]);
    Bool(226, s.HasExtendedCFast);
    Bool(227, s.CFastHigh);
    Bool(228, s.HasBathSense);
    Bool(229, s.BathSense);
    Bool(230, s.HasVmonFilter);
    Byte(231, s.F2CalibKind);
    Byte(232, s.AmplKind);
    Bool(233, s.IsYmp5N);
    Byte(234, s.BoardInterface);
    Char(235, s.BoardVersion);
    Byte(236, s.ActiveBoard);
    Byte(237, s.Mode);
    Byte(238, s.GainRange);
    Byte(239, s.F2Response);
    Bool(240, s.RsOn);
    Byte(241, s.CSlowRange);
    Byte(242, s.CCRange);
    Byte(243, s.CCGain);
    Bool(244, s.StimViaTestDac);
    Byte(245, s.ExtStimPath);
    Byte(246, s.CCTrackTau);
    Bool(247, s.Clipping);
    Bool(248, s.RepetitiveCSlow);
    Byte(249, s.VCCSlowRange);
    Bool(251, s.HasCCFast);
    Bool(252, s.HasCCRange0);
    Bool(253, s.HasCCRange1);
    Bool(254, s.HasTrueCC);
    Bool(255, s.HasInternalVmon);
    Bool(256, s.HasCCHighGains);
    Byte(257, s.SelectorPosition);
    Bool(258, s.InvertCurrent);
    Byte(259, s.AutoCFastStatus);
    Byte(260, s.AutoCSlowStatus);
    Bool(261, s.HasVmonX100);
    Bool(262, s.QuickTestDac);
    Bool(263, s.QuickMuxAdc);
    R64(264, s.F1Bandwidth);
    R64(272, s.StimScale);
    Byte(280, s.Gain);
    Byte(281, s.Filter1);
    Bool(282, s.StimFilter);
    Bool(283, s.RsSlow);
    Bool(285, s.CCCFast);
    Bool(286, s.CCSpeed);
    Byte(287, s.F2Source);
    Byte(288, s.TestRange);
    Byte(289, s.TestDacPath);
    Byte(290, s.Mux);
    Bool(291, s.MuxGain);
    Bool(292, s.VmonX100);
    Bool(293, s.IsQuadro);
    Byte(294, s.BoardVersionClass);
    double* reals3[] = {&s.StimFilterHz, &s.RsTau, &s.DacToAdcDelay, &s.InputFilterTau, &s.OutputFilterTau,
                        &s.VmonFactor};
    // Six 8-byte reals at offsets 296..336.
    for (int32_t i = 0; i < 6; ++i) R64(296 + 8 * i, *reals3[i]);
    Text(344, s.CalibDate, 16);
    R64(360, s.VmonOffset);
    Byte(368, s.EEPROMKind);
    Bool(369, s.VrefX2);
    Bool(370, s.HasExtStimRange);
    // The flag read at 371 goes into the state only here; when writing, it keeps the value it was
    // written from.
    s.HasCSlow2 = cslow2;
    R64(376, s.CCStimDacScale);
    R64(384, s.VmonBandwidth);
    R64(392, s.VmonFilterFreq);
  }

  // The older layout; `v862` reads the four fields after StimScale from
  // bytes 47..50.
  void Older(Y5State& s, bool v862) {
    Byte(0, s.Mode);
    Byte(1, s.GainRange);
    Byte(2, s.Gain);
    Byte(3, s.Filter1);
    Byte(4, s.F2Source);
    Byte(5, s.F2Response);
    R32(6, s.ImonBandwidth);
    Bool(10, s.RsOn);
    Bool(11, s.RsSlow);
    R32(12, s.RsValue);
    R32(16, s.RsFraction);
    R32(20, s.GLeak);
    R32(24, s.CFastAmp1);
    R32(28, s.CFastAmp2);
    R32(32, s.CFastTau);
    Byte(36, s.CSlowRange);
    Byte(37, s.ActiveBoard);
    R32(38, s.CSlow);
    R32(42, s.GSeries);
    // In v862 blocks, StimScale is not stored and is set to 0. Fields from offset 54 onward are at
    // the same place in both variants.
    const int32_t shift = v862 ? 3 : 0;
    if (v862) s.StimScale = 0; else R32(46, s.StimScale);
    Bool(50 - shift, s.StimFilter);
    Byte(51 - shift, s.TestRange);
    Byte(52 - shift, s.TestDacPath);
    Bool(53 - shift, s.IsYmp5N);
    R32(54, s.VHold);
    R32(58, s.VpOffset);
    R32(62, s.VLiquidJunction);
    Byte(66, s.CCRange);
    R32(68, s.CCStimScale);
    Bool(77, s.CCCFast);
    Byte(78, s.Mux);
    R32(80, s.F2Frequency);
    Bool(84, s.RepetitiveCSlow);
    Bool(86, s.CCSpeed);
    Bool(87, s.Clipping);
    I16(88, s.CSlowCycles);
    R32(90, s.CSlowStimVolts);
    R32(94, s.SearchDelay);
  }
};

uint8_t InterfaceOfLetter(char letter) {
  if (letter == 0) return 0;
  if (std::strchr("EFIJ", letter)) return 2;
  if (std::strchr("GKL", letter)) return 1;
  return letter == 'H' ? 3 : 0;
}

// A mode of 3 or more together with an amplifier kind of 2 or more resets the kind to 0.
void RepairKind(Y5State& s) {
  if (s.Mode >= 3 && s.AmplKind >= 2) s.AmplKind = 0;
}

}  // namespace

// Compares only the first four bytes, so the block must hold at least four.
bool IsYmpState_Y5StateFile(const uint8_t* block) { return std::memcmp(block, "YMP_", 4) == 0; }

int32_t GetStateBlockFileSize_Y5StateFile() { return kBlockSize_Y5StateFile; }

// This is the size of the struct in memory, which need not equal the 400-byte file block.
int32_t GetStateBlockRAMSize_Y5StateFile() { return static_cast<int32_t>(sizeof(Y5State)); }

void FileToState_Y5StateFile(const uint8_t* block, Y5State& s, bool swapped) {
  // The state is reset first, so fields that are not in the block keep their defaults.
  s = Y5State{};
  // The const_cast is needed only for ByteFields; in reading mode the Codec calls only Get and
  // GetText.
  Codec c{{const_cast<uint8_t*>(block), kBlockSize_Y5StateFile, swapped}, true};
  c.Current(s);
  // Blocks that stored no Vmon factor get 0.01 with Vmon x100 on and 0.1 with it off.
  if (s.VmonFactor == 0) s.VmonFactor = s.VmonX100 ? 0.01 : 0.1;
  if (s.CCStimDacScale == 0) s.CCStimDacScale = s.StimDacScale;
  // Older series stored the holding current in nA.
  if (s.Mode == 2 && std::fabs(s.CCIHold) > 1e-5) s.CCIHold *= 1e-9;
  RepairKind(s);
}

void StateToFile_Y5StateFile(const Y5State& record, uint8_t* block) {
  // The block is zeroed first, so bytes the layout skips are written as zero.
  std::memset(block, 0, kBlockSize_Y5StateFile);
  // The Codec takes non-const references, so it works on a copy; in writing mode the copy is only
  // read.
  Y5State copy = record;
  Codec c{{block, kBlockSize_Y5StateFile, false}, false};
  c.Current(copy);
}

void FileV8ToStateV9_Y5StateFileV8(const uint8_t* block, Y5State& s, bool swapped) {
  s = Y5State{};
  Codec c{{const_cast<uint8_t*>(block), kV8BlockSize_Y5StateFileV8, swapped}, true};
  char letter = 0;
  c.Char(98, letter);
  char format[4] = {};
  c.Text(100, format, 4);
  // Only "862" and "877" blocks carry the board letter and the board count at 98..99; any other
  // block is taken as board 'D' with interface 0 and one board.
  const bool v862 = std::memcmp(format, "862", 3) == 0;
  const bool v877 = std::memcmp(format, "877", 3) == 0;
  if (v862 || v877) {
    s.BoardVersion = letter;
    s.BoardInterface = InterfaceOfLetter(letter);
    uint8_t boards = 0;
    c.Byte(99, boards);
    s.Boards = boards;
  } else {
    s.BoardInterface = 0;
    s.BoardVersion = 'D';
    s.Boards = 1;
  }
  std::strcpy(s.StateVersion, v862 ? "YMP_v86" : v877 ? "YMP_v87" : "YMP_v80");
  c.Older(s, v862);
  double nanoAmpere = 0;
  // The holding current is stored at offset 72 in nA as a 4-byte real; for example, 150 reads as
  // 1.5e-7.
  c.R32(72, nanoAmpere);
  s.CCIHold = 1e-9 * nanoAmpere;
  static const double kStep[6] = {1, 2, 4, 10, 20, 40};
  // Current gain is the gain-step factor times the range gain. For example, GainRange 1 and Gain 2
  // give 4 × 5e8 = 2e9. A Gain above 5 uses factor 1, and a GainRange other than 0..2 uses 5e7.
  const double rangeGain = s.GainRange == 0 ? 5e6 : s.GainRange == 1 ? 5e8 : s.GainRange == 2 ? 5e10 : 5e7;
  s.RealCurrentGain = (s.Gain <= 5 ? kStep[s.Gain] : 1) * rangeGain;
  // Filter1 code 1 or 3 gives 30 kHz, 2 gives 10 kHz, and any other code gives 100 kHz.
  s.F1Bandwidth = s.Filter1 == 1 || s.Filter1 == 3 ? 30000 : s.Filter1 == 2 ? 10000 : 100000;
  s.StimFilterHz = s.StimFilter ? 10000 : 100000;
  // Rs tau is 0 when Rs is off and 100 µs when slow; otherwise it is 10 µs with Filter1 code 2 and
  // 2 µs with any other code.
  s.RsTau = !s.RsOn ? 0 : s.RsSlow ? 100e-6 : s.Filter1 == 2 ? 10e-6 : 2e-6;
  s.CCGain = s.CCRange == 1 ? 1 : 0;
  // The ADC and DAC channel fields are not in the older layout, so the panel fills them in.
  FillAdcAndDac_Y5Panel(s);
  RepairKind(s);
}

void StateV9ToFileV8_Y5StateFileV8(const Y5State& record, uint8_t* block) {
  Y5State copy = record;
  Codec c{{block, kV8BlockSize_Y5StateFileV8, false}, false};
  // Always written in the "877" form (Older with v862 false), so StimScale goes to 46 and the four
  // following fields go to 50..53.
  c.Char(98, copy.BoardVersion);
  uint8_t boards = static_cast<uint8_t>(copy.Boards);
  c.Byte(99, boards);
  char format[4] = {'8', '7', '7', 0};
  c.Text(100, format, 4);
  c.Older(copy, false);
  double nanoAmpere = 1e9 * copy.CCIHold;
  c.R32(72, nanoAmpere);
}
