// The calibration record of one YMP5/YMP16 board (Y5Scale): the DAC settings
// and gains of the three current-gain ranges, the conversion factors of the
// compensation circuits, the linearisation tables through which a physical
// value becomes a DAC word plus a switch code, stimulus and monitor offsets.
// Its stored image (1436 bytes, 32-bit reals and 16-bit integers in a byte
// order the caller chooses) is what scale files and the amplifier EEPROM
// hold. Main thread only.
#pragma once

#include <cstdint>

struct Y5ScaleRange {
  uint16_t RangeSwitches = 0, ProbeResistor = 0, ProbeOffsetDac = 0;
  uint16_t TFastDac1 = 0, TFastDac2 = 0, TSlowDac1 = 0, TSlowDac2 = 0;
  uint16_t HFCompSwitches = 0, HFCompDac = 0, GainTrimDac = 0;
  double RangeGain = 0;
};

struct F2VarType {
  bool Flag = false;
  double kSection1 = 0, kSection2 = 0;
};

// Additive (32 segments) and multiplicative (16 segments) linearisations.
// Index is kept between calls: a value near a segment border keeps its
// segment until it leaves the band between Min and Max.
struct AddLinType {
  uint16_t Last = 0, Index = 0;
  uint16_t Switches[32] = {};
  double Max = 0, Min = 0;
  double Add[32] = {};
  uint16_t DacValue = 0, SwitchValue = 0;
};
struct MulLinType {
  uint16_t Last = 0, Index = 0;
  uint16_t Switches[16] = {};
  double Max = 0, Min = 0;
  double Factor[16] = {};
  uint16_t DacValue = 0, SwitchValue = 0;
};

struct Y5Scale {
  char Tag[16] = {};
  char CalibDate[16] = {};
  Y5ScaleRange Range[3];
  double InjectionCap[4] = {};
  double CSlowRangeCap[4] = {};
  double CCRangeStimScale[2] = {};
  F2VarType F2Var[2];
  double CFastTaus[16] = {};
  double kCFastAmp = 0, kCSlow = 0, kGSeries = 0, kRs = 0, kRsFraction = 0, kGLeak = 0;
  double kStimScale = 0, bStimScale = 0, kVpOffset = 0, bVpOffset = 0, StimDacGain = 0;
  uint16_t F2OffsetDacImon = 0, F2OffsetDacVmon = 0;
  double MuxAmpOffset = 0, MuxAmpGain = 0;
  AddLinType CSlowLin;
  MulLinType GSeriesLin;
  AddLinType CFast1Lin, CFast2Lin;
  MulLinType RsCompLin, GLeakLin, ReserveLin;
  int16_t VCStimDacOffset = 0;
  int16_t CCStimDacOffset[4] = {};
  int16_t MuxAdcOffset = 0;
  char BoardVersion = 0;
  uint8_t CalibAdBoard = 0;
  char SerialNumber[8] = {};
  double ExternalGainFactors[3] = {};
  uint16_t CCOffsetDac[4] = {};
  double ExternalZeroOffsets[3] = {};
  double F1Bandwidths[4] = {};
  uint8_t F2CalibKind = 0;
  bool VrefX2Calibrated = false;
  double VmonGain = 0, VmonOffset = 0;
  int16_t RefGainTrimDac = 0;
  // Volts of pipette offset that null each gain range's current with a
  // resistor on the probe; held with the record in its slot, the stored
  // image having no place for them.
  double PipetteOffsets[3] = {};
};

inline constexpr int32_t kImageSize_Y5Scale = 1436;
inline constexpr int32_t kCFastValues_Y5Scale = 2307;
using Y5CFastTable = float[kCFastValues_Y5Scale];

extern Y5Scale Scale_Y5Scale;
extern Y5CFastTable CFastTable_Y5Auto;
extern bool ScaleFileLoaded_Y5Init, CFastFileLoaded_Y5Init;

void LoadDefaults_Y5Scale();
void DefaultScale_Y5Scale(Y5Scale& record);
// The record's SerialNumber takes `serial`, cut to its 7 characters.
void SetSerialNumber_Y5Scale(Y5Scale& record, const char* serial);
void AddLinearize_Y5Scale(double& value, double factor, AddLinType& table);
void MulLinearize_Y5Scale(double& value, double factor, MulLinType& table);

// The stored image: `image` holds `size` bytes (1436, or the older 1370 and
// 1322); fields beyond `size` read as zero. `swapped` selects the other byte
// order. `withDate` converts CalibDate (the EEPROM image holds it, a scale
// file keeps it in its header).
void ReadScaleImage_Y5ScaleFiles(const uint8_t* image, int32_t size, bool swapped, bool fixUp, bool withDate,
                                 Y5Scale& record);
void WriteScaleImage_Y5ScaleFiles(const Y5Scale& record, bool withDate, uint8_t* image);
