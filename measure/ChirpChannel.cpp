/*
 * Decides which virtual channels are chirp channels and checks the two links each one needs: the
 * chirp channel to its recording channel, and the recording channel to its DA channel. It clears
 * chirp channels whose DA source no longer plays for spectroscopy, and fills in the storage and
 * unit of a valid one. CheckComputedChannel_Chirp is the entry point. It runs the link check first
 * and applies the defaults only when the check passes, so GetStimDefaults_Chirp only ever sees a
 * channel whose links hold.
 */
#include "measure/ChirpChannel.h"

#include "base/Strings.h"
#include "measure/ChirpCheck.h"
#include "measure/LockInChecks.h"
#include "shell/Alert.h"
#include "stimulus/StimDecode.h"

#include <cmath>
#include <cstring>

namespace {

// One entry per chirp kind, in kind order from kFirstKind_Chirp, so kind k sits at index k -
// kFirstKind_Chirp; e.g. kind 22 is index 1, "Chirp_Phase".
struct Kind {
  const char* name;
  const char* unit;
};
// "°" and "Ω" in the program's character set.
constexpr Kind kKinds[] = {{"Chirp_Avg", "A"},       {"Chirp_Phase", "\xA1"},   {"Chirp_Admit(Y)", "S"},
                           {"Chirp_Real(Y)", "S"},   {"Chirp_Imag(Y)", "S"},    {"Chirp_Real(Z)", "\xBD"},
                           {"Chirp_Imag(Z)", "\xBD"}, {"Chirp_Imp|Z|", "\xBD"}};

}  // namespace

bool IsChirpChannel_Chirp(const StimChannelRecord& c) {
  // Both tests are needed: an AD number in 21..28 counts only with input kind 4, and the range
  // keeps every later kKinds index in bounds.
  return c.adcInputKind == 4 && c.adcChannel >= kFirstKind_Chirp && c.adcChannel <= kLastKind_Chirp;
}

const char* GetName_Chirp(int32_t kind) {
  if (kind < kFirstKind_Chirp || kind > kLastKind_Chirp) return "-";
  return kKinds[kind - kFirstKind_Chirp].name;
}

bool ValidChirpChannel_Chirp(TreeNode stimulation, TreeNode channel, std::string& message) {
  TreeNode ad = Child_Stim(stimulation, AsChannel_Stim(channel)->linkedChannel);
  if (ad == nullptr) {
    message = "Chirp: there is no LINK channel.";
    return false;
  }
  const StimChannelRecord& a = *AsChannel_Stim(ad);
  if (a.compression != 1) {
    message = "Chirp: LINK channel must have a CompressionFactor = 1.";
    return false;
  }
  TreeNode da = Child_Stim(stimulation, a.linkedChannel);
  if (da != nullptr) {
    const StimChannelRecord& d = *AsChannel_Stim(da);
    // Only a DA channel in chirp mode 2 must carry the spectroscopy flag; a missing DA link passes
    // here and is left to EmptyLostChirpChannels_Chirp.
    if (d.chirpMode == 2 && (d.stimFlags & Spectroscopy_StimFlags) == 0) {
      message = "\"Use for Spectroscopy\" is not set in LINK channel of the DA-channel.";
      return false;
    }
  }
  return true;
}

bool EmptyLostChirpChannels_Chirp(TreeNode stimulation) {
  bool changed = false;
  for (int32_t i = 1; i <= Count_Stim(stimulation); ++i) {
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(stimulation, i));
    if (!IsChirpChannel_Chirp(c)) continue;
    TreeNode ad = Child_Stim(stimulation, c.linkedChannel);
    TreeNode da = ad != nullptr ? Child_Stim(stimulation, AsChannel_Stim(ad)->linkedChannel) : nullptr;
    // A channel is kept only when both links resolve and the DA channel has the spectroscopy flag.
    // Otherwise its input kind, channel and compression flags are zeroed, which makes
    // IsChirpChannel_Chirp false for it afterwards.
    if (da != nullptr && (AsChannel_Stim(da)->stimFlags & Spectroscopy_StimFlags) != 0) continue;
    c.adcInputKind = 0;
    c.adcChannel = 0;
    c.compressionFlags = 0;
    changed = true;
  }
  return changed;
}

void GetStimDefaults_Chirp(TreeNode stimulation, TreeNode channel) {
  StimChannelRecord& c = *AsChannel_Stim(channel);
  if (!IsChirpChannel_Chirp(c)) return;
  c.leakStoreMode = 0;
  c.compressionFlags = Real4_CompressionFlags;
  c.compressionSkip = 0;
  c.compressionOffset = 0;
  c.compression = 2;
  // The averaged response keeps one value per sample. A spectrum kind stores the DA source's
  // points a cycle, rounded, when that source is a spectroscopy channel; e.g. chirpParam4 = 8
  // gives compression 8.
  if (c.adcChannel == kFirstKind_Chirp) {
    c.compression = 1;
  } else if (TreeNode da = GetChannelDASource_StimDecode(channel, stimulation); da != nullptr) {
    const StimChannelRecord& d = *AsChannel_Stim(da);
    // A points a cycle no check has seen may be anything: it stays 2 then.
    if (IsQuadratic_Chirp(d) && d.chirpParam4 >= 1.0 && d.chirpParam4 <= 1e9)
      c.compression = static_cast<int32_t>(Round_StimDecode(d.chirpParam4));
  }
  // Zeroing first leaves the rest of adcUnit as terminators, since memcpy copies the unit without
  // its own.
  std::memset(c.adcUnit, 0, sizeof c.adcUnit);
  const char* unit = kKinds[c.adcChannel - kFirstKind_Chirp].unit;
  std::memcpy(c.adcUnit, unit, std::strlen(unit));
}

bool CheckComputedChannel_Chirp(TreeNode stimulation, TreeNode channel, bool showAlerts, bool autoCorrect) {
  if (!IsChirpChannel_Chirp(*AsChannel_Stim(channel)))
    return CheckLockInChannel_LockIn(stimulation, channel, showAlerts, autoCorrect);
  std::string message;
  if (!ValidChirpChannel_Chirp(stimulation, channel, message)) {
    if (showAlerts) OK_Alert(StrRef(message));
    return false;
  }
  GetStimDefaults_Chirp(stimulation, channel);
  return true;
}
