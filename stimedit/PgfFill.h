// The layout of the stimulus editor window ("PgfEditor"): 307 items in
// fixed numbers (repeated rows and columns by formula), their value
// formats, the three views (full, condensed, cartoon) and the popup lists.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

inline constexpr int32_t kItems_PgfFill = 400;

// Fixed items. The toolkit draws from the highest number down, so a frame or
// background box has a higher number than the items drawn on it.
enum : int32_t {
  kFullView = 1, kCondensedView = 2, kCartoonView = 3, kPicture = 4,
  kLeftSeq = 18, kRightSeq = 19, kBeginSeq = 20, kEndSeq = 21,
  kLoad = 22, kSave = 23, kMerge = 24, kPoolFrame = 25, kEntry = 26, kList = 27,
  kCopy = 28, kMove = 29, kNew = 30, kDelete = 31, kSequenceFrame = 32,
  kLeftSeg = 130, kRightSeg = 131, kBeginSeg = 132, kEndSeg = 133, kSegmentsH = 134,
  kExecute = 135, kChecking = 136, kSineWave = 137, kSquareWave = 138, kPhotometry = 139,
  kChirpWave = 140, kImaging = 141, kAutoSample = 142, kSampleInt = 143, kSampleIntH = 144,
  kSweepNo = 145, kSweepNoH = 146, kAnalEdit = 147, kAnalName = 148, kAnalNameH = 149,
  kInteractiveMode = 150, kGapFree = 151, kNotStored = 152, kStartWait = 153, kScanRate = 154,
  kSweepInt = 155, kSweepIntH = 156, kAmplMode = 157, kCondBreak = 158, kCondBreakH = 159,
  kFiltFactor = 160, kFiltFactorH = 161, kOwnTime = 162, kDacDelay = 163, kAdcDelay = 164,
  kDacDelayH = 165, kAdcDelayH = 166, kRelXSeg = 167, kRelXSegH = 168, kRelYSeg = 169, kRelYSegH = 170,
  kVmemb = 171, kHoldLastSeg = 172, kVholdH = 173, kLeakComp = 174, kLeakSize = 175, kLeakSizeH = 176,
  kLeakMax = 177, kLeakHold = 178, kLeakHoldH = 179, kLeakDelay = 180, kLeakDelayH = 181, kLeakNo = 182,
  kLeakNoH = 183, kLeakAlt = 184, kAltLeakAlt = 185, kRelLeakHold = 186, kStartSeg = 187, kStartSegH = 188,
  kStartTime = 189, kStartTimeH = 190, kExtTrigger = 191, kAutoRange = 192,
  kTraces = 214, kTracesH = 215, kSetChan = 216, kPageUpChan = 217, kUpChan = 218,
  kDownChan = 219, kPageDownChan = 220,
  kTotSwpTime = 291, kTotSwpPoint = 292, kTotalSwpH = 293, kStoredSwpTime = 294, kStoredSwpBytes = 295,
  kStoredSwpH = 296, kStimChnTime = 297, kStimChnPoint = 298, kStimChnH = 299, kDacChanBack = 300,
  kPictMode = 301, kAdcChanBack = 302, kTiming = 303, kSwpLength = 304, kMiskH = 305, kLeakH = 306,
  kWindowSwitch = 307,
};

// Repeated blocks.
inline constexpr int32_t SeqButton_PgfFill(int32_t k) { return 5 + 2 * k; }  // k = 0..5
inline constexpr int32_t SegRow_PgfFill(int32_t r) { return 32 + r; }        // r = 1..8
inline constexpr int32_t SegBase_PgfFill(int32_t c) { return 32 + 14 * c; }  // c = 1..6
inline constexpr int32_t ChanBase_PgfFill(int32_t r) { return 221 + 14 * r; }  // r = 1..4
inline constexpr int32_t Param_PgfFill(int32_t e) { return 193 + 2 * e; }      // e = 0..9
enum : int32_t {
  kSegStore = 0, kSegClass, kSegAmpl, kSegDur, kSegVmode, kSegVinc, kSegTmode, kSegTinc, kSegScanRate,
  kSegVtype, kSegTtype, kSegVfact, kSegTfact, kSegHead
};
enum : int32_t {
  kChSwitch = 0, kChDA, kChAD, kChY, kChComp, kChCompM, kChPts, kChStore, kChLMode, kChLink, kChDAUnit,
  kChZero, kChStimID, kChLeakOn
};

extern int32_t StimIDItemsOffset_PgfFill;

// The window's content size for the view in "PgfViewKind".
int32_t DialogWidth_PgfFill();
int32_t DialogHeight_PgfFill();
void FillDialog_PgfFill();
void FillDragFields_PgfFill();
void StoreItemPos_PgfFill();
void ShowViewItems_PgfFill(bool full, bool condensed, bool cartoon, bool resize);
void CustomColors_PgfFill();
// An item is hidden by moving it 10000 pixels to the right.
void HideItems_PgfFill(int32_t first, int32_t last);
void ShowItems_PgfFill(int32_t first, int32_t last);
bool ItemHidden_PgfFill(int32_t item);

void CreateMenuLists_PgfFill();
void UpdateY5Lists_PgfFill(bool redraw);
// The lock-in entries of the four channel rows' AD lists follow the lock-in's
// option and mode again (after either changed).
void UpdateLockIn_PgfFill();
void UpdateParamLists_PgfFill();
void UpdateSegmClassesList_PgfFill(bool enable);
// The text of parameter entry k (1..10) from the pool's names.
void ParamEntryText_PgfFill(int32_t k, StrVar text);
