// The imaging partner's commands: arguments and blocks are read and checked
// here and handed to photometry through installed procedures, whose defaults
// answer as a program without an imaging partner.
#include "remote/QBCommProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Decode.h"
#include "base/SysClock.h"
#include "remote/BatchComm.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"

namespace {

// This default fails with "not active", which Answer turns into "failed (not active)".
bool NoRoi(const ImagingRoi_QBCommProcs&, const std::vector<float>&, std::string& reason) {
  reason = "not active";
  return false;
}
bool NoHisto(const ImagingHisto_QBCommProcs&, const std::vector<int32_t>&, std::string& reason) {
  reason = "not active";
  return false;
}

// The version of the imaging link this program speaks.
void LinkVersion(int32_t& major, int32_t& minor) {
  major = 1;
  minor = 9;
}
// By default the partner's reported version is ignored.
void NoCheck(int32_t, int32_t) {}
// Without photometry no sequence carries imaging channels.
bool NoImaging(TreeNode, ImagingParams_QBCommProcs& p) {
  // Returning TRUE with defaults makes ImagingGetParams answer with these values rather than
  // "not_found".
  p = ImagingParams_QBCommProcs{};
  p.readout = 0.1;
  return true;
}
bool NoParams(TreeNode, const ImagingParams_QBCommProcs&, bool) { return false; }
bool NoExpand(TreeNode) { return false; }
// Reporting success lets a request with all exposures at zero answer "Done" even without
// photometry.
bool NothingToRemove(TreeNode) { return true; }
bool NoSeqRoi(TreeNode, int32_t) { return false; }
void NoRange(double) {}
void NoOverlap(bool) {}
void NoLabel(int32_t, const std::string&) {}
void NoModes(int32_t) {}

// Aggregate initialisation is positional, so this list must follow the field order of
// ImagingHooks_QBCommProcs; every slot starts with its default.
ImagingHooks_QBCommProcs imaging{NoRoi,     NoHisto,  LinkVersion, NoCheck, NoImaging, NoParams, NoExpand,
                                 NothingToRemove, NoSeqRoi, NoRange, NoOverlap, NoLabel, NoModes};

// A null procedure gets the default, so every slot stays callable. Installing again with a null
// resets that slot to its default rather than keeping the procedure installed earlier.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

// This caps both the announced character count and the block read, and therefore the number of
// values too.
constexpr int32_t kMaxBlockCharacters = 10239;

// The block as 4-byte values in this machine's order, at most `count` of
// them. FALSE: no block (no result, no error) or a count mismatch (range).
bool ReadValues(int32_t order, int32_t characters, int32_t count, std::vector<uint8_t>& bytes) {
  std::string block;
  // A missing block gives FALSE without setting any error.
  if (!GetNextBlock_BatchComm(block, kMaxBlockCharacters)) return false;
  if (static_cast<int32_t>(block.size()) != characters) {
    Error_BatchComm = kRange_BatchComm;
    return false;
  }
  BinhexToChar_BatchComm(block, characters);
  // Only the first characters / 2 bytes of the converted block are kept. For example, 16
  // characters give 8 bytes, which is two 4-byte values; an odd count drops the last character.
  bytes.assign(block.begin(), block.begin() + characters / 2);
  // Order 1 marks a little-endian sender. Only whole 4-byte groups up to count are reversed, and a
  // negative count reverses none.
  if ((order == 1) != IsLittleEndian()) {
    const size_t values = std::min(static_cast<size_t>(std::max(count, 0)), bytes.size() / 4);
    for (size_t i = 0; i < values; ++i) std::reverse(bytes.begin() + 4 * i, bytes.begin() + 4 * i + 4);
  }
  return true;
}

void Answer(bool ok, const std::string& reason) {
  // On success the reply is "Done"; otherwise it is "failed (" followed by the hook's reason and a
  // closing bracket.
  OutputString_BatchComm += ok ? std::string("Done") : "failed (" + reason + ")";
}

}  // namespace

void InstallImagingHooks_QBCommProcs(const ImagingHooks_QBCommProcs& hooks) {
  Pick(imaging.setSeriesRoi, hooks.setSeriesRoi, NoRoi);
  Pick(imaging.setHisto, hooks.setHisto, NoHisto);
  Pick(imaging.getVersion, hooks.getVersion, LinkVersion);
  Pick(imaging.checkVersion, hooks.checkVersion, NoCheck);
  Pick(imaging.getParams, hooks.getParams, NoImaging);
  Pick(imaging.setParams, hooks.setParams, NoParams);
  Pick(imaging.expandImaging, hooks.expandImaging, NoExpand);
  Pick(imaging.removeImaging, hooks.removeImaging, NothingToRemove);
  Pick(imaging.setSeqRoi, hooks.setSeqRoi, NoSeqRoi);
  Pick(imaging.setRoiRange, hooks.setRoiRange, NoRange);
  Pick(imaging.enableOverlapReadout, hooks.enableOverlapReadout, NoOverlap);
  Pick(imaging.setBinningLabel, hooks.setBinningLabel, NoLabel);
  Pick(imaging.updateBinningModes, hooks.updateBinningModes, NoModes);
}

void ImagingSetSeriesROI_QBCommProcs() {
  StartReply_BatchComm("ImagingSetSeriesROI  ");
  ImagingRoi_QBCommProcs r;
  int32_t offline = 0, order = 0, characters = 0;
  // The expected order is group, series, offline flag, regions (0 to 6), offset, count, byte order
  // and character count. The command stops at the first argument that is missing or out of range,
  // leaving only the reply prefix.
  if (!GetNextNumber_BatchComm(r.group, 0, INT32_MAX) || !GetNextNumber_BatchComm(r.series, 0, INT32_MAX) ||
      !GetNextNumber_BatchComm(offline, 0, 1) || !GetNextNumber_BatchComm(r.regions, 0, 6) ||
      !GetNextNumber_BatchComm(r.offset, 0, INT32_MAX) || !GetNextNumber_BatchComm(r.count, 0, INT32_MAX) ||
      !GetNextNumber_BatchComm(order, 0, 1) || !GetNextNumber_BatchComm(characters, 0, kMaxBlockCharacters)) {
    return;
  }
  r.offline = offline == 1;
  std::vector<uint8_t> bytes;
  if (!ReadValues(order, characters, r.count, bytes)) return;
  // Values are limited to both count and the bytes received. With count 10 but 16 characters, only
  // 2 floats are passed on.
  std::vector<float> values(std::min(static_cast<size_t>(r.count), bytes.size() / 4));
  // The copy reads the bytes as host floats, since ReadValues has already put them into this
  // machine's order. It is skipped when empty, because data() may then be null.
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
  std::string reason;
  Answer(imaging.setSeriesRoi(r, values, reason), reason);
}

void ImagingSetHisto_QBCommProcs() {
  StartReply_BatchComm("ImagingSetHisto  ");
  ImagingHisto_QBCommProcs h;
  int32_t order = 0, characters = 0;
  for (int32_t i = 0; i < 8; ++i) {
    // Numbers 0, 1 and 3 may be zero; the other five must be at least 1.
    const int32_t low = i == 0 || i == 1 || i == 3 ? 0 : 1;
    if (!GetNextNumber_BatchComm(h.numbers[i], low, INT32_MAX)) return;
  }
  if (!GetNextReal_BatchComm(h.value) || !GetNextNumber_BatchComm(order, 0, 1) ||
      !GetNextNumber_BatchComm(characters, 0, kMaxBlockCharacters)) {
    return;
  }
  // The product is formed in 64 bits so two large int32 values cannot overflow. The cap of 10239
  // is more than any block can carry (10239 characters give 5119 bytes, which is 1279 values).
  const int64_t wanted = static_cast<int64_t>(h.numbers[5]) * h.numbers[7];
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(wanted, kMaxBlockCharacters));
  std::vector<uint8_t> bytes;
  if (!ReadValues(order, characters, count, bytes)) return;
  std::vector<int32_t> values(std::min(static_cast<size_t>(count), bytes.size() / 4));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
  std::string reason;
  Answer(imaging.setHisto(h, values, reason), reason);
}

// --- version, sequence parameters and camera settings ----------------------------

namespace {

constexpr int32_t kNameCharacters = 31;

// A missing or empty name is a syntax error.
bool ReadName(std::string& name) {
  if (!GetNextString_BatchComm(name, kNameCharacters) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  return true;
}

// Counts arrive as reals; one beyond the int32 range is held at its end.
int32_t Rounded(double value) {
  // std::round rounds halves away from zero: 2.5 gives 3, -2.5 gives -3, and 1e12 is held at
  // INT32_MAX.
  return static_cast<int32_t>(std::clamp(std::round(value), static_cast<double>(INT32_MIN),
                                         static_cast<double>(INT32_MAX)));
}

// Each real is followed by a comma, so the integer fields written after the last real need no
// separator of their own.
void AddReal(double value) {
  char text[40] = "";
  Scientific_Decode(value, text, 12);
  OutputString_BatchComm += text;
  OutputString_BatchComm += ",";
}

// FALSE: the key is none of the table's.
bool Apply(const std::string& key, double value, ImagingParams_QBCommProcs& p, bool& wavelengthsChanged) {
  // Keys include their "=" and must already be upper case. WL1 to WL3 and ET1 to ET3 map to slots
  // 0 to 2, and only a wavelength change raises the flag.
  for (int32_t i = 0; i < 3; ++i) {
    if (key == "WL" + std::to_string(i + 1) + "=") {
      p.wavelength[i] = value;
      wavelengthsChanged = true;
      return true;
    }
    if (key == "ET" + std::to_string(i + 1) + "=") {
      p.exposure[i] = value;
      return true;
    }
  }
  if (key == "SWT=") p.startWait = value;
  else if (key == "ROT=") p.readout = value;
  else if (key == "CT=") p.cycle = value;
  else if (key == "AL=") p.adapt = Rounded(value) == 1;
  else if (key == "RP=") p.cycles = Rounded(value);
  else if (key == "BIN=") p.binning = Rounded(value);
  else if (key == "ROWS=") p.rows = Rounded(value);
  else if (key == "ROI=") p.regions = Rounded(value);
  else return false;
  return true;
}

}  // namespace

void ImagingGetVersion_QBCommProcs() {
  int32_t major = 0, minor = 0;
  imaging.getVersion(major, minor);
  StartReply_BatchComm("ImagingGetVersion  " + std::to_string(major) + ", " + std::to_string(minor));
}

void ReplyImagingGetVersion_QBCommProcs() {
  int32_t major = 0, minor = 0;
  if (!GetNextNumber_BatchComm(major, 0, INT32_MAX) || !GetNextNumber_BatchComm(minor, 0, INT32_MAX)) {
    StartReply_BatchComm("ImagingGetVersion  ");
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  // A well-formed reply is passed on only when Settings_Setup.ImagingKind is non-zero; otherwise
  // it is dropped without an answer.
  if (Settings_Setup.ImagingKind != 0) imaging.checkVersion(major, minor);
}

void ImagingGetParams_QBCommProcs() {
  StartReply_BatchComm("ImagingGetParams  ");
  std::string name;
  if (!ReadName(name)) return;
  TreeNode sequence = FindSequence_QBCommProcs(name);
  ImagingParams_QBCommProcs p;
  // "not_found" covers both an unknown name and a hook that declines the sequence.
  if (sequence == nullptr || !imaging.getParams(sequence, p)) {
    OutputString_BatchComm += "not_found";
    return;
  }
  // The reply has the quoted name, then wavelengths 1 to 3, exposures 1 to 3, readout and cycle as
  // reals, then adapt, cycles, binning, rows and regions.
  OutputString_BatchComm += "\"" + name + "\",";
  for (double v : {p.wavelength[0], p.wavelength[1], p.wavelength[2], p.exposure[0], p.exposure[1], p.exposure[2],
                   p.readout, p.cycle}) {
    AddReal(v);
  }
  OutputString_BatchComm += std::to_string(p.adapt ? 1 : 0) + "," + std::to_string(p.cycles) + "," +
                            std::to_string(p.binning) + "," + std::to_string(p.rows) + "," +
                            std::to_string(p.regions);
}

void ImagingPrimeSeq_QBCommProcs() {
  StartReply_BatchComm("ImagingPrimeSeq  ");
  std::string name;
  if (!ReadName(name)) return;
  TreeNode sequence = FindSequence_QBCommProcs(name);
  ImagingParams_QBCommProcs p;
  if (sequence == nullptr || !imaging.getParams(sequence, p)) {
    OutputString_BatchComm += "not_found";
    return;
  }
  bool wavelengthsChanged = false;
  std::string key;
  // Key and value pairs are read until no word is left. A key without a value ends the command
  // with nothing from p stored, although any earlier RANGE= has already been applied.
  while (GetNextString_BatchComm(key, 255)) {
    double value = 0.0;
    if (!GetNextReal_BatchComm(value)) return;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    // RANGE= goes straight to the hook instead of into p, so it takes effect even if a later pair
    // fails.
    if (key == "RANGE=") {
      imaging.setRoiRange(value);
    } else if (!Apply(key, value, p, wavelengthsChanged)) {
      Error_BatchComm = kSyntax_BatchComm;
      return;
    }
  }
  // All three exposures at exactly zero, whether already stored or set by this request, remove
  // imaging from the sequence instead of storing the parameters.
  if (p.exposure[0] == 0.0 && p.exposure[1] == 0.0 && p.exposure[2] == 0.0) {
    imaging.removeImaging(sequence);
    OutputString_BatchComm += "Done";
    return;
  }
  // Because of the short-circuit, expansion runs only after setParams succeeds.
  const bool ok = imaging.setParams(sequence, p, wavelengthsChanged) && imaging.expandImaging(sequence);
  OutputString_BatchComm += ok ? "Done" : "failed";
}

void ImagingSetSeqROI_QBCommProcs() {
  StartReply_BatchComm("ImagingSetSeqROI  ");
  std::string name;
  int32_t regions = 0;
  if (!ReadName(name)) return;
  // A missing or out-of-range region count is reported as a syntax error.
  if (!GetNextNumber_BatchComm(regions, 0, INT32_MAX)) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  TreeNode sequence = FindSequence_QBCommProcs(name);
  if (sequence == nullptr) {
    OutputString_BatchComm += "not_found";
    return;
  }
  OutputString_BatchComm += imaging.setSeqRoi(sequence, regions) ? "Done" : "failed";
}

void ImagingSetOverlapReadout_QBCommProcs() {
  int32_t on = 0;
  if (!GetNextNumber_BatchComm(on, 0, 1)) {
    // A bad argument gets this fixed text and no error code.
    StartReply_BatchComm("ImagingSetOverlapReadout failed");
    return;
  }
  // The reply echoes the value and says "Done" before the hook runs, since the hook reports
  // nothing back.
  StartReply_BatchComm("ImagingSetOverlapReadout " + std::to_string(on) + ", Done");
  imaging.enableOverlapReadout(on == 1);
}

void ImagingUpdateBinningModes_QBCommProcs() {
  StartReply_BatchComm("ImagingUpdateBinningModes ");
  int32_t count = 0;
  // The count must be 0 to 5, and the reply echoes it.
  if (!GetNextNumber_BatchComm(count, 0, 5)) return;
  OutputString_BatchComm += std::to_string(count) + ", Done";
  for (int32_t mode = 0; mode < count; ++mode) {
    std::string label;
    // Each label is one word of at most 8 characters. A missing label leaves that mode unlabelled
    // without an error, and updateBinningModes still receives the full count.
    if (GetNextString_BatchComm(label, 8)) imaging.setBinningLabel(mode, label);
  }
  imaging.updateBinningModes(count);
}

void ImagingSetRange_QBCommProcs() {
  double range = 0.0;
  // A successful call sends no reply; only a missing or bad number produces one, with a syntax
  // error.
  if (!GetNextReal_BatchComm(range)) {
    StartReply_BatchComm("ImagingSetRange  ");
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  imaging.setRoiRange(range);
}
