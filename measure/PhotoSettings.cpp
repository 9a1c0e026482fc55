/*
 * Holds the live photometry record and its undo copy, fills a record with per-device defaults,
 * upgrades old records, and reads or writes the record through the name-value settings file. It
 * also maps channel kinds to their names. It converts between the AD-channel codes of imaging
 * traces and their ROI and kind index, in both directions.
 */
#include "measure/PhotoSettings.h"

#include "base/Strings.h"
#include "measure/PhotoPgf.h"
#include "settings/TextFile.h"

#include <algorithm>
#include <cstring>

PhotometryParams Params_Photometry{};
PhotometryParams Undo_Photometry{};

namespace {

struct DeviceDefaults {
  // The field order matches the aggregate initialisers below: dead time, offset, slope, degree
  // offset, the two voltage limits, resting, the two wavelengths and the two voltages.
  double deadTime, fOffset, fSlope, degreeOffset, minVolt, maxVolt, resting, wave1, wave2, volt1, volt2;
  int16_t adc1, dacFilter, cameraTrigger;
  uint8_t shutter;
  const char* unit;
};

constexpr DeviceDefaults kTillCairn{0.002, 1.82, 0.0725, 30.0, -10.0, 10.0, 280.0, 380.0, 505.0, -4.5, 2.5, 1, 1, 11, 0, " nm"};
constexpr DeviceDefaults kFilterWheel{0.01, 0, 0, 0, 0, 15.0, 0, 0, 0, 0, 0, 0, 0, 1, 2, ""};
constexpr DeviceDefaults kDeltaRAM{0.02, 450.0, -0.021414, 0, -10.0, 10.0, 300.0, 340.0, 380.0, 0, 0, 1, 1, 11, 0, " nm"};
// Off, NoDevice and any other value take these. adc1 17 equals kAdcOff_Photometry, and a camera
// trigger of 11 is treated as digital bit 0 when the imaging setup is built.
constexpr DeviceDefaults kNone{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 9, 11, 0, ""};

const DeviceDefaults& DefaultsOf(LightSourceDevice device) {
  switch (device) {
    case LightSourceDevice::TillCairn: return kTillCairn;
    case LightSourceDevice::DG4:
    // Both filter wheels share one default set.
    case LightSourceDevice::Lambda10: return kFilterWheel;
    case LightSourceDevice::DeltaRAM: return kDeltaRAM;
    default: return kNone;
  }
}

void CopyText(char (&dest)[8], const char* text) {
  // Zeroing the whole buffer and copying at most 7 characters keeps the text NUL-terminated; a
  // longer unit is cut to 7 characters.
  std::memset(dest, 0, sizeof dest);
  std::strncpy(dest, text, sizeof dest - 1);
}

}  // namespace

void InitModule_Photometry() {
  // The live record is zero-filled here rather than given device defaults; only the undo copy gets
  // the defaults, those of Off.
  Params_Photometry = PhotometryParams{};
  InitParams_Photometry(Undo_Photometry, LightSourceDevice::Off, false);
  InitModule_PhotometryPgf();
}

void InitParams_Photometry(PhotometryParams& p, LightSourceDevice device, bool imagingConfigured) {
  // Starting from a value-initialised record zeroes every field the defaults do not name, such as
  // Rmin and the backgrounds.
  p = PhotometryParams{};
  p.Version = 1;
  p.Device = static_cast<uint8_t>(device);
  p.Rmax = 1.0;
  p.Kd = 1.0;
  p.RoiRange = 1.0;
  p.CreateW1 = p.CreateW2 = p.CreateW3 = imagingConfigured;
  p.Adc2Signal = kAdcOff_Photometry;
  p.Speed = 1;
  p.WaitPeriod = 1.0;
  const DeviceDefaults& d = DefaultsOf(device);
  p.DeadTime = d.deadTime;
  p.FOffset = d.fOffset;
  p.FSlope = d.fSlope;
  p.DegreeOffset = d.degreeOffset;
  p.MinVolt = d.minVolt;
  p.MaxVolt = d.maxVolt;
  // The resting wavelength also becomes WaveLength0.
  p.Resting = p.WaveLength0 = d.resting;
  p.WaveLength1 = d.wave1;
  p.WaveLength2 = d.wave2;
  p.Volt1 = d.volt1;
  p.Volt2 = d.volt2;
  p.Adc1Signal = d.adc1;
  p.DacFilter = d.dacFilter;
  p.CameraTrigger = d.cameraTrigger;
  p.Shutter = d.shutter;
  CopyText(p.Unit, d.unit);
}

void UpgradeOldRecord_Photometry(PhotometryParams& p) {
  // A record with Version 1 or more, as InitParams_Photometry writes it, is left alone.
  if (p.Version > 0) return;
  p.DeadTime = 0.002;
  p.Rmax = 1.0;
  p.Rmin = 0.0;
  p.Kd = 1.0;
  p.Background1 = p.Background2 = p.Background3 = 0.0;
  p.CreateW1 = p.CreateW2 = p.CreateW3 = true;
  p.CreateRatio = p.CreateCa = false;
}

bool ProcessSettings_Photometry(bool toDisk) {
  PhotometryParams& p = Params_Photometry;
  // The same calls serve reading and writing. A new key is therefore added here once, in a
  // position both directions share.
  ProcessInt16_TextFile("Photo_Version", p.Version);
  ProcessLongReal_TextFile("Photo_FOffset", p.FOffset);
  ProcessLongReal_TextFile("Photo_FSlope", p.FSlope);
  ProcessLongReal_TextFile("Photo_DegreeOffset", p.DegreeOffset);
  ProcessLongReal_TextFile("Photo_MinVolt", p.MinVolt);
  ProcessLongReal_TextFile("Photo_MaxVolt", p.MaxVolt);
  ProcessLongReal_TextFile("Photo_Resting", p.Resting);
  ProcessLongReal_TextFile("Photo_WaveLength0", p.WaveLength0);
  ProcessLongReal_TextFile("Photo_WaveLength1", p.WaveLength1);
  ProcessLongReal_TextFile("Photo_WaveLength2", p.WaveLength2);
  ProcessLongReal_TextFile("Photo_Volt1", p.Volt1);
  ProcessLongReal_TextFile("Photo_Volt2", p.Volt2);
  ProcessInt16_TextFile("Photo_Adc1Signal", p.Adc1Signal);
  ProcessInt16_TextFile("Photo_Adc2Signal", p.Adc2Signal);
  ProcessInt16_TextFile("Photo_DacFilter", p.DacFilter);
  ProcessInt16_TextFile("Photo_FilterPos", p.FilterPos);
  ProcessInt16_TextFile("Photo_Speed", p.Speed);
  ProcessOrdOfChar_TextFile("Photo_Device", p.Device);
  ProcessOrdOfChar_TextFile("Photo_Shutter", p.Shutter);
  ProcessString_TextFile("Photo_Unit", StrVar(p.Unit));
  ProcessLongReal_TextFile("Photo_DeadTime", p.DeadTime);
  ProcessLongReal_TextFile("Photo_Rmax", p.Rmax);
  ProcessLongReal_TextFile("Photo_Rmin", p.Rmin);
  ProcessLongReal_TextFile("Photo_Kd", p.Kd);
  ProcessLongReal_TextFile("Photo_Background1", p.Background1);
  ProcessLongReal_TextFile("Photo_Background2", p.Background2);
  ProcessLongReal_TextFile("Photo_Background3", p.Background3);
  ProcessBool_TextFile("Photo_CreateW1", p.CreateW1);
  ProcessBool_TextFile("Photo_CreateW2", p.CreateW2);
  ProcessBool_TextFile("Photo_CreateW3", p.CreateW3);
  ProcessBool_TextFile("Photo_CreateRatio", p.CreateRatio);
  ProcessBool_TextFile("Photo_CreateCa", p.CreateCa);
  ProcessInt16_TextFile("Photo_CameraTrigger", p.CameraTrigger);
  ProcessChar_TextFile("Photo_CalibrationMode", p.CalibrationMode);
  // Older files lack the wait period; a read that misses it takes 1 s.
  if (!toDisk) p.WaitPeriod = 1.0;
  ProcessLongReal_TextFile("Photo_WaitPeriod", p.WaitPeriod);
  // The result rests on the file's error number after the last key.
  return ErrorNumber_TextFile == 0;
}

bool IsPhotoKind_Photometry(int32_t kind) { return kind >= 1 && kind <= 5; }

bool IsImagingKind_Photometry(int32_t kind) { return kind >= 11 && kind <= 15; }

void GetName_Photometry(int32_t kind, StrVar text) {
  static constexpr const char* kNames[] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca",
                                           "Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};
  while (kind > 15) kind -= 5;
  const char* name = "Unknown_Photomode";
  if (IsPhotoKind_Photometry(kind)) name = kNames[kind - 1];
  // Imaging kind 11 maps to entry 5, the first Image_ name.
  if (IsImagingKind_Photometry(kind)) name = kNames[kind - 6];
  Assign_Strings(text, StrRef::FromC(name));
}

bool IsImagingCode_Photometry(int32_t code) {
  return code >= kFirstImagingCode_Photometry && code <= kLastImagingCode_Photometry;
}

int32_t ImagingCode_Photometry(int32_t roi, int32_t kindIndex) {
  // ROI 2 with kind index 3 gives 31 + 5 + 3 = 39. RoiOfCode_Photometry gives back 8 / 5 + 1 = 2,
  // and KindIndexOfCode_Photometry gives back 8 % 5 = 3. Six ROIs of five kinds fill codes 31 to
  // 60.
  return kFirstImagingCode_Photometry + 5 * (roi - 1) + kindIndex;
}

int32_t RoiOfCode_Photometry(int32_t code) { return (code - kFirstImagingCode_Photometry) / 5 + 1; }

int32_t KindIndexOfCode_Photometry(int32_t code) { return (code - kFirstImagingCode_Photometry) % 5; }

// Negative counts become 0, and counts above 6 become 6.
int32_t ClampRoiCount_Photometry(int32_t count) { return std::clamp(count, 0, kMaxRois_Photometry); }

void TracesToCreate_Photometry(bool& ratio, bool& calcium) {
  ratio = Params_Photometry.CreateRatio;
  calcium = Params_Photometry.CreateCa;
}

double GetDeadTime_Photometry() { return Params_Photometry.DeadTime; }
