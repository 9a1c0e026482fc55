// The photometry parameter record: light source, emission inputs and calcium
// calibration, its "Photo_" configuration keys and the defaults of each
// light-source device; the photometry and imaging channel kinds with their
// names, and the AD-channel codes that imaging traces carry.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

enum class LightSourceDevice : uint8_t {
  Off = 0, TillCairn = 1, DG4 = 2, Lambda10 = 3, DeltaRAM = 4, NoDevice = 5
};

enum class ShutterType : uint8_t { None = 0, Controller = 1, DigitalOut7 = 2 };

struct PhotometryParams {
  double FOffset, FSlope, DegreeOffset, MinVolt, MaxVolt, Resting;
  double WaveLength0, WaveLength1, WaveLength2, Volt1, Volt2, WaitPeriod;
  int16_t Adc1Signal, Adc2Signal, DacFilter, FilterPos, Speed;
  uint8_t Device;
  uint8_t Shutter;
  char Unit[8];
  int16_t Version;
  int16_t CameraTrigger;
  double DeadTime, Rmax, Rmin, Kd, RoiRange;
  double Background1, Background2, Background3;
  bool CreateW1, CreateW2, CreateW3, CreateRatio, CreateCa;
  char CalibrationMode;
};

// The live record and the Photometry window's undo copy.
extern PhotometryParams Params_Photometry;
extern PhotometryParams Undo_Photometry;

inline constexpr int16_t kAdcOff_Photometry = 17;
inline constexpr int32_t kFirstImagingCode_Photometry = 31;
inline constexpr int32_t kLastImagingCode_Photometry = 60;
inline constexpr int32_t kMaxRois_Photometry = 6;

// --- life cycle ---------------------------------------------------------------
// Clears the live record and gives the undo copy the defaults of device 0.
void InitModule_Photometry();
// The defaults of a device; the wavelength traces are asked for exactly when
// an imaging light source is configured.
void InitParams_Photometry(PhotometryParams& params, LightSourceDevice device, bool imagingConfigured);
// The values an old record (Version 0 or less) gets when the window is made.
void UpgradeOldRecord_Photometry(PhotometryParams& params);
// Reads or writes the keys in their fixed order, in the direction the
// name-value file is set to; TRUE when the file reports no error.
bool ProcessSettings_Photometry(bool toDisk);

// --- channel kinds -------------------------------------------------------------
bool IsPhotoKind_Photometry(int32_t kind);    // 1 to 5
bool IsImagingKind_Photometry(int32_t kind);  // 11 to 15
// "Photo_W1" ... "Image_Ca"; a kind above 15 is first reduced by 5 until it is
// 15 or less; anything else "Unknown_Photomode".
void GetName_Photometry(int32_t kind, StrVar text);
bool IsImagingCode_Photometry(int32_t code);
// The code of ROI 1 to 6 and kind index 0 (W1) to 4 (calcium).
int32_t ImagingCode_Photometry(int32_t roi, int32_t kindIndex);
int32_t RoiOfCode_Photometry(int32_t code);        // 1 to 6
int32_t KindIndexOfCode_Photometry(int32_t code);  // 0 to 4
// A ROI count as the six-ROI tables hold it: 0 to 6, whatever was asked.
int32_t ClampRoiCount_Photometry(int32_t count);
void TracesToCreate_Photometry(bool& ratio, bool& calcium);
double GetDeadTime_Photometry();
