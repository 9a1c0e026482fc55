/*
 * Builds default records and gives child access for the stimulus tree, and holds the global pool
 * tree and root. InitModule_Stim fills the per-level record sizes, indexed by tree level 0 to 3,
 * which stay zero until it runs. Each FillDefault function zeroes the whole record first and then
 * sets only the non-zero defaults, and ignores a null record.
 */
#include "stimulus/Stim.h"

#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>

int32_t RamSizes_Stim[Levels_Stim] = {};

void InitModule_Stim() {
  RamSizes_Stim[0] = static_cast<int32_t>(sizeof(StimRootRecord));
  RamSizes_Stim[1] = static_cast<int32_t>(sizeof(StimulationRecord));
  RamSizes_Stim[2] = static_cast<int32_t>(sizeof(StimChannelRecord));
  RamSizes_Stim[3] = static_cast<int32_t>(sizeof(StimSegmentRecord));
}

void FillDefaultRoot_PgfPool(StimRootRecord* root) {
  if (root == nullptr) return;
  *root = StimRootRecord{};
  root->version = 1000;
  root->extendedParams = 1;
  root->maxSamplePoints = State_StimBase.maxSamplePoints;
  Assign_Strings(root->versionText, TextVersion_StimBase);
}

void FillDefaultStimulation_PgfPool(StimulationRecord* s, StrRef name) {
  if (s == nullptr) return;
  *s = StimulationRecord{};
  Assign_Strings(s->entryName, name);
  s->sampleInterval = 5e-5;
  s->leakDelay = 0.01;
  s->numberSweeps = 1;
  s->numberLeaks = 4;
  s->noStartWait = true;
  s->checkPassed = true;
}

void FillDefaultChannel_PgfPool(StimChannelRecord* c) {
  if (c == nullptr) return;
  *c = StimChannelRecord{};
  // Program kinds above 2 use channel 0 for both DAC and ADC and clear the StimScale flag; the
  // other kinds take the hold output and current input from the setup.
  const bool chart = ProgramKind_StimBase > 2;
  c->dacChannel = chart ? 0 : Settings_Setup.HoldOut;
  c->adcChannel = chart ? 0 : Settings_Setup.CurrentIn;
  c->stimFlags = chart ? 0 : StimScale_StimFlags;
  c->stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
  c->amplMode = 1;
  Assign_Strings(c->dacUnit, "V");
  c->leakHolding = -0.12;
  c->leakSize = 0.25;
  c->sineAmplitude = 0.01;
  c->squarePosAmplitude = 0.01;
  c->chirpAmplitude = 0.01;
  c->lockInCount1 = 1;
  c->lockInCount2 = 1;
  c->linkedChannel = 1;
  c->adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  c->storeTrace = true;
  Assign_Strings(c->adcUnit, "A");
  c->relevantXSegment = 1;
  c->relevantYSegment = 1;
  c->compression = 1;
  c->fixedTemplate = true;
}

void FillDefaultStimSegment_PgfPool(const StimulationRecord* stimulation, StimSegmentRecord* s) {
  if (s == nullptr) return;
  *s = StimSegmentRecord{};
  s->storeKind = static_cast<uint8_t>(SegmentStoreKind::Stored);
  s->durationIncMode = static_cast<uint8_t>(IncrementMode::IncreaseScaled);
  s->voltageFactor = 1.0;
  s->durationFactor = 1.0;
  s->duration = 0.01;
  // With a sample interval of 0.01 s the duration becomes 0.02 s; a null sequence keeps 0.01 s.
  if (stimulation != nullptr && 2.0 * stimulation->sampleInterval > 0.01) s->duration = 2.0 * stimulation->sampleInterval;
}

TreeNode Child_Stim(TreeNode parent, int32_t i) {
  // A null parent or an index outside 1 to the entry count gives nullptr instead of calling
  // Get_Tree.
  if (parent == nullptr || i < 1 || i > Entries_Tree(parent)) return nullptr;
  return Get_Tree(parent, i);
}

int32_t Count_Stim(TreeNode parent) { return parent == nullptr ? 0 : Entries_Tree(parent); }

Tree PgfPoolTree_PgfBase = nullptr;
TreeNode PgfPoolRoot_PgfBase = nullptr;
