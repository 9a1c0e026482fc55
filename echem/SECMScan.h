// The scan control: the running scan's record, start, one step per main-loop
// poll, stop, abort and the drive back to the start ("Go back"), the
// protocol's waits on a scan, and the arithmetic the scan modes share
// (speed, sample counts that fit the axis resolution, exposure time).
// Everything runs on the main thread; a step never waits.
#pragma once

#include "echem/SECMScanRecord.h"

#include <cstdint>

struct PulsedGroup;

// Scan mode codes; 0 means no scan.
namespace ScanMode_SECMScan {
constexpr uint8_t TipDown = 1, Line2D = 2, Depth = 3, Raster3D = 4, Matrix = 5, Template = 6, ConstDist3D = 7,
                  ConstDistMatrix = 8, Spectra = 10, PullUp = 11, TriggeredTipDown = 12, Fast3D = 13,
                  FastMatrix = 14, FastConstDist3D = 15, FastConstDistMatrix = 16, ZTrack3D = 17;
}

// The scanned axis of a line.
enum class ScanAxis_SECMScan : uint8_t { Time = 0, XX = 1, YY = 2, ZZ = 3, ZPiezo = 4 };

struct SecmRunningScan {
  uint8_t mode = 0;
  uint8_t operationMode = 0;
  uint8_t regulationInput = 0;
  double sfAmplitude = 0.0;
  double sfFrequency = 0.0;
  uint8_t axisMode = 1;
  uint8_t traceCount = 1;
};
extern SecmRunningScan ScanParam_SECMScan;

// What the Scan window holds for the next start; lengths in µm, times in s.
struct SecmScanInputs {
  uint8_t axisMode = 1;
  double width = 100.0;  // on the time axis: the line's duration
  double height = 100.0;
  int32_t xSamples = 101;
  int32_t ySamples = 101;
  double xSlope = 0.0;
  double ySlope = 0.0;
  double lineWait = 0.0;
  bool alternate = false;
  int32_t cycles = 1;
  double stepTime = 0.01;
  // The protocol a matrix scan runs at every point.
  char sequence[41] = "NIL";
  // The tip down's stop: kind 0 a percentage, 1 a change of the measured
  // input, and the level of each kind.
  uint8_t stopKind = 0;
  double stopLevel[2] = {10.0, 1e-9};
  uint8_t approachMode = 0;  // 0 ZZ motor and Z piezo, 1 the ZZ motor only
  double xOffset = 0.0, yOffset = 0.0;  // a template's, µm
  // The template file last loaded with points, and how many it gave.
  char templateFile[256] = "";
  int32_t totalSamples = 0;
  double distance = 0.0;                // the constant-distance modes', µm
  bool collision = true;
  // First channel 1 to 6 (measure mode + 1); second and third their list
  // positions, 0 for "Off".
  uint8_t channel[3] = {1, 0, 0};
};
extern SecmScanInputs Inputs_SECMScan;

// The signed scan speed (µm/s), its sign the first line's direction, and
// the smallest magnitude the mode allows.
extern double SpeedAndDirection_SECMScan;
extern double MinSpeed_SECMScan;
extern bool AbortedByUser_SECMScan;

void InitModule_SECMScan();

// The Scan Mode menu's positions and the codes they stand for, by whether
// the X/Y piezo stage exists; 0 both ways where there is none.
uint8_t CodeOfPosition_SECMScan(int32_t position);
int32_t PositionOfCode_SECMScan(uint8_t code);

// The entered speed; a magnitude below the mode's minimum becomes the
// minimum with the entered sign (0 counts as positive).
void SetSpeed_SECMScan(double entered);
double GetAbsSpeed_SECMScan();

// The axis resolution (µm) the sample counts are fitted to.
double Resolution_SECMScan(uint8_t axisMode);
// The entered count raised until the point spacing is a whole number of
// resolution steps; past `limit`, the largest fitting count below it.
int32_t FitXSamples_SECMScan(int32_t entered, int32_t limit);
// The largest count not above n whose spacing fits; n itself below 2.
uint32_t GetXSamplesDown_SECMScan(uint32_t n);
// What the exposure item shows for `mode`: seconds, or minutes above 120 s;
// FALSE when the mode keeps the value it shows.
bool ExposureTime_SECMScan(uint8_t mode, double& value, const char*& unit);

double getSlopeComp_SECMScan(double slope, double distance);
// The Z change a sample's slope asks for over a lateral move: a change that
// lifts the probe is made before the move, one that lowers it after, so the
// tip never drags over the sample on the way.
struct SlopeStep_SECMScan {
  double change = 0.0;
  bool after = false;
  double After() const { return after ? change : 0.0; }
};
SlopeStep_SECMScan SlopeStepFor_SECMScan(double slope, double distance);
// How much longer (%) a travel of `width` at `speed` took than it should.
double SpeedError_SECMScan(double seconds, double width, double speed);
// A mode's step that meets a step number it does not know tells it on the
// console once, not on every poll: "<text> <flag>".
void UnknownFlag_SECMScan(const char* text);
uint8_t GetMeasureMode_SECMScan();

// Opens the scan's series of `sweeps` lines of `points` points, `interval`
// seconds apart, recording the window's inputs: kept in the open data file
// on a sequence built for them, in memory without a data file. FALSE when
// refused.
// A sweep along a length gives `xStep`, its points' distance in metres, as
// the traces' X interval.
bool OpenSeries_SECMScan(int32_t points, int32_t sweeps, double interval, const char* xUnit, double xStep = 0.0);

// The motors go on at the settings' default speed. A controller that tells
// no speed (the demonstration's answers 0) leaves the saved default as it
// was: a 0 would stall every later move.
void KeepDefaultSpeed_SECMScan();
// A cycle's group of its own when data are stored; FALSE, with `failure` in
// the notebook, when the group cannot be made.
bool NewCycleGroup_SECMScan(const char* failure);
// The data file's newest group, where a cycle's group keeps what the scan
// tells of it; nullptr when there is none.
PulsedGroup* NewestGroup_SECMScan();

// Starts a scan of mode code `mode` for a protocol event; FALSE when refused.
bool StartScan_SECMScan(int32_t mode);
// One step of the running scan.
void DoScan_SECMScan();
void StopScan_SECMScan();
// The program's stop: a scan that runs is stopped, else nothing happens.
void StopRunning_SECMScan();
void AbortScan_SECMScan();
// The drive back to the scan's start, after a scan has ended.
void GoBack_SECMScan();
bool GoBackEnabled_SECMScan();

void SECM_Event_Terminated_SECMScan();
void SECM_Event_GoBackDone_SECMScan();
void InitialStartReached_SECMScan();

// The protocol a grid or template point runs, chained as a subroutine of a
// protocol that started the scan (which it holds again once the point's run
// has ended), or started on its own. With `keepWipe` FALSE the protocol's
// acquisitions do not wipe what the scan shows. FALSE when it could not be
// found or started.
bool RunPointProtocol_SECMScan(const char* name, bool keepWipe);
// Whether the point's protocol still runs: 1 it runs, 0 it has ended,
// -1 it was stopped before its end (told on the console).
int32_t PointProtocolState_SECMScan();
// Whether a point's protocol has been chained and has not ended.
bool PointProtocolRunning_SECMScan();

// Fills the scan-parameter record for the series being stored.
void GetStoreParams_SECMScan(SecmScanRecord& record);
// The record of a series stored while the SECM is on: the running scan's,
// or without a scan a reset record with where the probe stands.
void SeriesParams_SECMScan(SecmScanRecord& record);
