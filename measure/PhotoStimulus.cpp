/*
 * Binds photometry and imaging channel editing to sequences in the stimulus tree. Each editing
 * entry point reads the sequence into a model with Read_PhotoPool. It then changes the model
 * through the photometry functions, under a setup taken from the global setup settings and the
 * live photometry record. Finally it writes the model back with Replace_PhotoPool, which leaves
 * the tree as it was when a node cannot be made. The check and series hooks handed out here adapt
 * these functions to callers that take StrVar messages.
 */
#include "measure/PhotoStimulus.h"

#include "base/Strings.h"
#include "measure/PhotoChannels.h"
#include "measure/PhotoFields.h"
#include "measure/PhotoLight.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoTrim.h"
#include "measure/Photometry.h"
#include "settings/Setup.h"

namespace {

// The sample interval of the sequence being expanded, for the channel check,
// which the expansion calls through a plain function pointer.
double checkInterval = 1e-4;

PhotoConfig_Photometry Config(double sampleInterval) {
  PhotoConfig_Photometry c;
  c.photometry = Settings_Setup.PhotoKind > 0;
  // Photometry and imaging are each on when their setup kind is positive.
  c.imaging = Settings_Setup.ImagingKind > 0;
  c.sampleInterval = sampleInterval;
  return c;
}

// The expansion hands over the sequence it builds; the check links a channel,
// which the expansion does itself, so it runs on a copy.
bool CheckPhotoChannel(const PhotoSequence_Photometry& sequence, size_t index, std::string& message) {
  PhotoSequence_Photometry copy = sequence;
  // The interval is the one CurrentExpandSetup_PhotometryPgf stored just before the expansion.
  return CheckPhotoChannel_Photometry(copy, index, true, true, Config(checkInterval), message);
}

// The sample interval comes from the sequence node's stimulation record.
double Interval(TreeNode sequence) { return AsStimulation_Stim(sequence)->sampleInterval; }

bool PhotoChannelRule(TreeNode sequence, TreeNode channel, bool search, StrVar message) {
  std::string words;
  const bool valid = ValidPhotoChannel_PhotometryPgf(sequence, channel, search, words);
  // The message is written only on refusal.
  if (!valid) Assign_Strings(message, StrRef(words));
  return valid;
}

bool InPool(TreeNode node) {
  TreeNode root = GetRoot_Tree(PgfPoolTree_PgfBase);
  while (node != nullptr && node != root) node = GetParent_Tree(node);
  return node != nullptr;
}

bool AdjustSeriesStimulus(TreeNode sequence, StrVar message) {
  std::string words;
  const bool adjusted = AdjustStimulus_PhotometryPgf(sequence, words);
  if (!adjusted) Assign_Strings(message, StrRef(words));
  return adjusted;
}

bool WavelengthOutputRule(TreeNode sequence, TreeNode channel, StrVar message) {
  std::string words;
  const bool valid = ValidStimChannel_PhotometryPgf(sequence, channel, words);
  if (!valid) Assign_Strings(message, StrRef(words));
  return valid;
}

}  // namespace

PhotoMode_Photometry Mode_PhotometryPgf() {
  if (Settings_Setup.ImagingKind > 0) return PhotoMode_Photometry::Imaging;
  // Imaging wins over the Pagemir flag, which wins over photometry.
  if (Settings_Setup.Pagemir) return PhotoMode_Photometry::Pagemir;
  if (Settings_Setup.PhotoKind > 0) return PhotoMode_Photometry::Photometry;
  return PhotoMode_Photometry::None;
}

bool ImagingMode_PhotometryPgf() {
  const PhotoMode_Photometry m = Mode_PhotometryPgf();
  // Pagemir counts as an imaging mode here.
  return m == PhotoMode_Photometry::Imaging || m == PhotoMode_Photometry::Pagemir;
}

ExpandSetup_Photometry CurrentExpandSetup_PhotometryPgf(double sampleInterval, bool check) {
  ExpandSetup_Photometry s;
  s.mode = Mode_PhotometryPgf();
  s.imagingDevice = Settings_Setup.ImagingKind;
  TracesToCreate_Photometry(s.ratio, s.calcium);
  // Set before the expansion runs, because CheckPhotoChannel can read the interval only from this
  // variable.
  checkInterval = sampleInterval;
  if (check) s.validPhotoChannel = CheckPhotoChannel;
  return s;
}

ImagingSetup_PhotometryPgf CurrentImagingSetup_PhotometryPgf(double sampleInterval) {
  const PhotometryParams& p = Params_Photometry;
  ImagingSetup_PhotometryPgf s;
  s.mode = Mode_PhotometryPgf();
  s.imagingDevice = Settings_Setup.ImagingKind;
  s.sampleInterval = sampleInterval;
  s.resting = GetResting_Photometry();
  s.deadTime = p.DeadTime;
  s.overlapReadout = Camera_PhotometryPgf.overlapReadout;
  // 0 to 10 a DA channel, from 11 on the digital bit (value - 11).
  if (p.CameraTrigger <= 10) {
    // E.g. a CameraTrigger of 3 drives DA channel 3 as kind 1, while 13 drives digital bit 2 as
    // kind 3.
    s.cameraOutputKind = 1;
    s.cameraDac = p.CameraTrigger;
  } else {
    s.cameraOutputKind = 3;
    s.cameraBit = static_cast<int16_t>(p.CameraTrigger - 11);
  }
  // A filter changer is driven as kind 2; anything else takes kind 1, the kind the camera trigger
  // uses with a DA channel.
  s.filterOutputKind = IsFilterChanger_Photometry() ? 2 : 1;
  s.filterDac = p.DacFilter;
  return s;
}

bool ExpandImaging_PhotometryPgf(Tree tree, TreeNode sequence, bool check, std::string& message) {
  if (sequence == nullptr) return false;
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  // A failed expansion leaves the tree untouched and keeps the expansion's own message; only a
  // failed write gets the fixed message.
  if (!ExpandSequence_Photometry(model, CurrentExpandSetup_PhotometryPgf(Interval(sequence), check), message)) return false;
  if (Replace_PhotoPool(tree, sequence, model)) return true;
  message = "Expand Photo/Imaging channel: failed to expand channel.";
  return false;
}

bool SetImaging_PhotometryPgf(Tree tree, TreeNode sequence, const ImagingParams_PhotometryPgf& params,
                              bool setWavelengths, std::string& message) {
  if (sequence == nullptr) return false;
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  if (!SetImagingParameters_PhotometryPgf(model, params, CurrentImagingSetup_PhotometryPgf(Interval(sequence)),
                                          setWavelengths, message))
    return false;
  if (Replace_PhotoPool(tree, sequence, model)) return true;
  message = "Creating imaging channel failed";
  return false;
}

ImagingReadBack_PhotometryPgf GetImaging_PhotometryPgf(TreeNode sequence, bool fromTemplate) {
  // A null sequence gives a default-constructed read-back.
  if (sequence == nullptr) return {};
  return GetImagingParameters_PhotometryPgf(Read_PhotoPool(sequence), fromTemplate,
                                            CurrentImagingSetup_PhotometryPgf(Interval(sequence)));
}

bool Truncate_PhotometryPgf(Tree tree, TreeNode sequence, int32_t editedChannel) {
  if (sequence == nullptr) return false;
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  // editedChannel is 1-based like the tree, while the model is 0-based.
  Truncate_Photometry(model, CurrentExpandSetup_PhotometryPgf(Interval(sequence), false), editedChannel - 1);
  return Replace_PhotoPool(tree, sequence, model);
}

bool RemoveImaging_PhotometryPgf(Tree tree, TreeNode sequence) {
  if (sequence == nullptr) return false;
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  RemoveImaging_Photometry(model);
  return Replace_PhotoPool(tree, sequence, model);
}

int32_t FindRole_PhotometryPgf(TreeNode sequence, uint16_t flag) {
  if (sequence == nullptr) return 0;
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i) {
    const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, i));
    // Returns the 1-based entry of the first channel whose output is set and carries the flag; 0
    // means none was found.
    if (c.stimOutputKind != 0 && (c.stimFlags & flag) != 0) return i;
  }
  return 0;
}

bool SetSequenceRois_PhotometryPgf(Tree tree, TreeNode sequence, int32_t regions) {
  const int32_t camera = FindRole_PhotometryPgf(sequence, CameraTrigger_StimFlags);
  // A null sequence also ends here, because FindRole_PhotometryPgf returns 0 for it.
  if (camera == 0) return false;
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  // camera is at least 1 here, so the index is within the model.
  model.channels[static_cast<size_t>(camera - 1)].cycle.roiCount = ClampRoiCount_Photometry(regions);
  ExpandSetup_Photometry setup = CurrentExpandSetup_PhotometryPgf(Interval(sequence), false);
  std::string message;
  // Outside imaging mode, only the ROI count is stored in the camera channel's cycle settings.
  if (setup.mode == PhotoMode_Photometry::Imaging &&
      !AppendRoiChannels_Photometry(model, static_cast<size_t>(camera - 1), setup, message))
    return false;
  return Replace_PhotoPool(tree, sequence, model);
}

bool SetPhotoChannel_PhotometryPgf(Tree tree, TreeNode sequence, int32_t channel, int32_t kind, int32_t& source,
                                   bool& newCycle, std::string& message) {
  if (sequence == nullptr || channel < 1 || channel > Count_Stim(sequence)) return false;
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  const auto index = static_cast<size_t>(channel - 1);
  if (!SetPhotoChannel_Photometry(model, index, kind, Config(Interval(sequence)), message)) return false;
  source = model.channels[index].record.linkedChannel;
  // Read from the tree, which still holds the state before this edit; newCycle therefore tells
  // whether the linked source had no cycle yet (segmentsPerCycle below 1).
  newCycle = source >= 1 && static_cast<size_t>(source) <= model.channels.size() &&
             Read_PhotoFields(*AsChannel_Stim(Child_Stim(sequence, source))).segmentsPerCycle < 1;
  return Replace_PhotoPool(tree, sequence, model);
}

bool ValidPhotoChannel_PhotometryPgf(TreeNode sequence, TreeNode channel, bool search, std::string& message) {
  StimChannelRecord& record = *AsChannel_Stim(channel);
  // Only photometry kinds 1 to 5 are checked; other channels, and entries beyond the model, pass.
  if (!IsPhotoKind_Photometry(record.photoKind)) return true;
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  const auto index = static_cast<size_t>(GetEntry_Tree(channel) - 1);
  if (index >= model.channels.size()) return true;
  if (!CheckPhotoChannel_Photometry(model, index, true, search, Config(Interval(sequence)), message)) return false;
  // The check may change this channel's record in the model, so the result is copied into the tree
  // node; a refusal leaves the node as it was.
  record = model.channels[index].record;
  return true;
}

bool ValidStimChannel_PhotometryPgf(TreeNode sequence, TreeNode channel, std::string& message) {
  PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  const auto index = static_cast<size_t>(GetEntry_Tree(channel) - 1);
  if (index >= model.channels.size()) return true;
  const bool valid = ValidStimChannel_Photometry(model.channels[index], message);
  // The output is set right even on a refusal.
  StimChannelRecord& record = *AsChannel_Stim(channel);
  // Only the output kind and DA channel are copied; the rest of the tree record keeps its values.
  record.stimOutputKind = model.channels[index].record.stimOutputKind;
  record.dacChannel = model.channels[index].record.dacChannel;
  return valid;
}

PhotoHooks_CheckStim CheckHooks_PhotometryPgf() { return {PhotoChannelRule, WavelengthOutputRule}; }

bool AdjustStimulus_PhotometryPgf(TreeNode sequence, std::string& message) {
  // A null sequence, or one outside the pool tree, is accepted without change.
  if (sequence == nullptr || !InPool(sequence)) return true;
  if (Mode_PhotometryPgf() == PhotoMode_Photometry::Imaging) {
    PhotoSequence_Photometry model = Read_PhotoPool(sequence);
    if (!AdjustImaging_PhotometryPgf(model, CurrentImagingSetup_PhotometryPgf(Interval(sequence)), message)) return false;
    if (Replace_PhotoPool(PgfPoolTree_PgfBase, sequence, model)) return true;
    message = "Imaging: failed to adjust the imaging channels.";
    return false;
  }
  // With neither imaging mode nor photometry there is nothing to adjust.
  if (Settings_Setup.PhotoKind <= 0) return true;
  // Photometry sequences are expanded again in place, without the channel check.
  return ExpandImaging_PhotometryPgf(PgfPoolTree_PgfBase, sequence, false, message);
}

PhotoHooks_StimRun SeriesHooks_PhotometryPgf() {
  // AdjustSeriesStimulus runs before a series and passes any refusal on as a StrVar message.
  return {AdjustSeriesStimulus, FillTraceFields_Photometry, ComputePhotoTraces_Photometry,
          ComputePhotoChunk_Photometry};
}
