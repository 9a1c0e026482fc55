/*
 * Reads lookup tables that map a telegraph voltage to a value such as a gain or a bandwidth, from
 * text files or from built-in lists, and looks values up in them. LoadTable reads a file, falling
 * back to the default LookupTables folder, and ParseTable turns its text into entries scaled by
 * the table's factor. LoadAllTables picks defaults by model and loads every table named in the
 * settings into Tables_LookupsAll. The lookups expect entries from the highest threshold down, as
 * the built-in lists give them. count is the number of entries minus 2, so count + 1 is the index
 * of the last entry.
 */
#include "amplifier/Lookups.h"

#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOStatus.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

Tables_Lookups Tables_LookupsAll;

namespace {

// Longer lines are cut to 127 characters before parsing, and files larger than 1 MiB are read only
// up to that size.
constexpr int32_t kLineLength = 127;
constexpr int32_t kMaxFileBytes = 1 << 20;
constexpr FileResultCode kEndOfFile = -39;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The next real number of `s`, which loses it and the blanks before it.
bool NextReal(std::string_view& s, double& x) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  // from_chars rejects a leading plus, so it is dropped here; an infinite or NaN number counts as
  // a failure.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  if (r.ec != std::errc() || !std::isfinite(x)) return false;
  s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()));
  return true;
}

void Store(LookupTable& t, int32_t i, double threshold, double value, bool currentGain) {
  t.entries[i].threshold = threshold;
  const double v = t.factor * value;
  // Current gains are stored inverted: factor 1e9 and value 0.5 give 1 / 5e8 = 2e-9. A zero
  // product stores 0 instead of dividing.
  t.entries[i].value = currentGain ? (v != 0.0 ? 1.0 / v : 0.0) : v;
}

void Fill(LookupTable& t, double factor, std::initializer_list<LookupEntry> entries, bool gain, bool valid) {
  t = LookupTable{};
  t.factor = factor;
  int32_t i = 0;
  // Thresholds are volts as the telegraph gives them, as in a table file.
  for (const LookupEntry& e : entries) Store(t, i++, e.threshold, e.value, gain);
  // Example: the 11 E7 entries give count 9, so the last index is 10.
  t.count = i - 2;
  t.valid = valid;
}

bool MissingFile(FileResultCode r) { return r == -43 || r == -120 || r == -35; }

enum class FileRead { Done, NotOpened, Failed };

// A file that ends early is read up to its end. When reading fails, the
// lines that arrived whole before are what was read.
FileRead ReadFile(StrRef name, std::vector<char>& bytes) {
  bytes.clear();
  ByteFile file;
  if (!Open_IOBytes(name, nullptr, kRead_FileOpenMode, file)) return FileRead::NotOpened;
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) return FileRead::Failed;
  length = std::min(length, kMaxFileBytes);
  bytes.assign(static_cast<std::size_t>(length), '\0');
  int32_t count = length;
  // A zero-length file is done with no bytes, and a full read keeps every byte.
  if (length == 0 || Read_IOBytes(file, count, bytes.data())) return FileRead::Done;
  bytes.resize(static_cast<std::size_t>(std::max(count, 0)));
  // A read that stops at end of file keeps what arrived.
  if (Result_IOBase == kEndOfFile) return FileRead::Done;
  const auto lineEnd = std::find_if(bytes.rbegin(), bytes.rend(), [](char c) { return c == '\r' || c == '\n'; });
  // On any other failure everything after the last CR or LF is dropped, so a half-read line is
  // never parsed; with no line end at all, nothing is kept.
  bytes.erase(lineEnd.base(), bytes.end());
  return FileRead::Failed;
}

void LoadIfNamed(char (&name)[256], LookupTable& table, bool currentGain) {
  // The table is marked unusable first, so an unnamed table or one that fails to load is never
  // used.
  table.valid = false;
  if (name[0] == '\0') return;
  const bool ok = LoadTable_Lookups(name, table, currentGain);
  WriteString_TermIO(StrRef(ok ? "table loaded: " : "table NOT loaded: "));
  WriteString_TermIO(StrRef("\""));
  WriteString_TermIO(StrRef(name));
  WriteLine_TermIO(StrRef("\".  "));
}

void Clear(ParamChannelRecord& r, uint8_t source) {
  r.text[0] = '\0';
  r.source = source;
}

void Name(ParamChannelRecord& r, const char* name, uint8_t source) {
  Assign_Strings(r.text, StrRef(name));
  r.source = source;
}

}  // namespace

bool ParseTable_Lookups(const char* text, int32_t length, bool currentGain, LookupTable& table,
                        std::vector<std::string>& alerts) {
  // The default factor is 1e9 for current gains and 1 otherwise; a FACTOR line replaces it.
  table.factor = currentGain ? 1e9 : 1.0;
  bool result = true;
  int32_t entries = 0;
  int32_t lineNumber = 0;
  int32_t pos = 0;
  while (pos < length) {
    // One line: up to CR, LF, CR LF or NUL; an empty line ends the table.
    int32_t end = pos;
    while (end < length && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
    std::string_view line(text + pos, static_cast<std::size_t>(std::min(end - pos, kLineLength)));
    pos = end;
    if (pos < length) {
      // CR LF counts as one line break; a lone CR, LF or NUL each end one line.
      if (text[pos] == '\r' && pos + 1 < length && text[pos + 1] == '\n') ++pos;
      ++pos;
    }
    ++lineNumber;
    // A truly empty line ends the table. A line of blanks or one holding only a comment after ';'
    // is skipped instead.
    if (line.empty()) break;
    line = line.substr(0, line.find(';'));
    // FACTOR is recognised in any letter case, and only on the first line, e.g. "factor = 1e6"; on
    // a later line it is a conversion error.
    if (lineNumber == 1 && line.size() >= 6) {
      std::string head(line.substr(0, 6));
      for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (head == "FACTOR") {
        std::string_view rest = Trim(line.substr(6));
        double f = 0.0;
        if (rest.empty() || rest.front() != '=' || !(rest.remove_prefix(1), NextReal(rest, f))) {
          alerts.emplace_back("Loading table: error while converting \"FACTOR\"!");
          result = false;
        } else {
          table.factor = f;
        }
        continue;
      }
    }
    std::string_view rest = line;
    double threshold = 0.0;
    double value = 0.0;
    // Only the first two numbers on a line count; any text after them is ignored.
    if (NextReal(rest, threshold) && NextReal(rest, value)) {
      Store(table, entries++, threshold, value, currentGain);
      // Reaching the limit stops loading but leaves the result true, and the entries read so far
      // are kept.
      if (entries == kMaxEntries_Lookups) {
        alerts.emplace_back("Loading stopped: there are too many entries for the lookup table (max. is 59) !");
        break;
      }
    } else if (!Trim(line).empty()) {
      alerts.emplace_back("Loading table: conversion error in line " + std::to_string(lineNumber));
      result = false;
      break;
    }
  }
  // Example: 3 entries give count 1; fewer than 2 fail the table.
  if (entries > 1) {
    table.count = entries - 2;
  } else {
    alerts.emplace_back("At least 2 ranges needed!");
    result = false;
  }
  return result;
}

void DefaultPath_Lookups(StrRef fileName, StrVar path) {
  std::string_view name = fileName.view();
  // Only the part after the last ':' or '/' is kept and appended to CommonPath's LookupTables
  // folder.
  const std::size_t cut = name.find_last_of(":/");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string full(StrRef(Settings_Setup.CommonPath).view());
  full += "LookupTables:";
  full += name;
  Assign_Strings(path, StrRef(full.c_str(), static_cast<int32_t>(full.size())));
  ReplaceSeparator_IOFiles(path);
}

bool LoadTable_Lookups(StrVar fileName, LookupTable& table, bool currentGain) {
  table.valid = false;
  std::vector<char> bytes;
  FileRead read = ReadFile(StrRef(fileName), bytes);
  if (read == FileRead::NotOpened) {
    // Only the error codes MissingFile lists lead to the default folder; other open errors return
    // false without an alert.
    if (!MissingFile(Result_IOBase)) return false;
    char path[256];
    DefaultPath_Lookups(StrRef(fileName), path);
    read = ReadFile(StrRef(path), bytes);
    if (read == FileRead::NotOpened) {
      if (MissingFile(Result_IOBase)) IOError_Alert(StrRef("Error loading Lookup Table"));
      return false;
    }
    // Found in the default folder: the name alone is kept.
    const std::string n(StrRef(fileName).view());
    const std::size_t cut = n.find_last_of(":/");
    if (cut != std::string::npos) {
      const std::string part = n.substr(cut + 1);
      Assign_Strings(fileName, StrRef(part.c_str(), static_cast<int32_t>(part.size())));
    }
  }
  // A read failure is reported, but the whole lines read before it are still parsed.
  if (read == FileRead::Failed) IOError_Alert(StrRef("Error reading Lookup Table"));
  const CursorShape cursor = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  std::vector<std::string> alerts;
  const bool ok = ParseTable_Lookups(bytes.data(), static_cast<int32_t>(bytes.size()), currentGain, table, alerts);
  // The cursor is restored before any alert is shown.
  SetCursorShape_Mouse(cursor);
  for (const std::string& a : alerts) {
    Beep_Alert();
    OK_Alert(StrRef(a.c_str(), static_cast<int32_t>(a.size())));
  }
  // valid follows the parse, so a cut-short read that parses well still gives a usable table.
  table.valid = ok;
  return ok;
}

bool SelectAndLoadTable_Lookups(StrRef prompt, StrVar fileName, LookupTable& table, bool currentGain) {
  char path[256];
  const std::string present(StrRef(fileName).view());
  // A name with a folder part is offered as it is, and a bare name is offered inside the default
  // folder.
  if (present.find_first_of(":/") != std::string::npos) {
    Assign_Strings(path, StrRef(fileName));
  } else {
    DefaultPath_Lookups(StrRef(fileName), path);
  }
  std::string failed;
  for (;;) {
    if (!SelectFile_FileIO(path, prompt, StrRef(""), 1, false)) return false;
    // Nobody chose, or the file that just failed was chosen again: the
    // chooser would offer it again and again.
    const bool nobodyChose = AnsweredByDefault_Responder() || StrRef(path).view() == failed;
    failed = std::string(StrRef(path).view());
    // A file that does not load leaves the table in use as it was.
    LookupTable trial;
    char chosen[256];
    Assign_Strings(chosen, StrRef(path));
    // Loading into a trial table leaves the caller's table and name untouched when the chosen file
    // fails, and the chooser is offered again.
    if (LoadTable_Lookups(chosen, trial, currentGain)) {
      table = trial;
      Assign_Strings(fileName, StrRef(path));
      return true;
    }
    if (nobodyChose) return false;
  }
}

void LoadAllTables_Lookups(bool setDefaults) {
  SettingsRecord& s = Settings_Setup;
  Tables_Lookups& t = Tables_LookupsAll;
  // Defaults are set only when asked for and when the setup is not amplifier-only; a programKind
  // or model that is not listed changes nothing.
  if (setDefaults && !Context_SetupProcs.amplifierOnly) {
    const uint8_t model = s.ActiveAmpl;
    switch (Context_SetupProcs.programKind) {
      case 2:
        if (model == 1 || model == 3 || model == 4 || model == 5 || model == 6) {
          Clear(s.IGain, 17);
        } else if (model == 7 || model == 8) {
          Clear(s.IGain, 16);
          FillQK513GainTable_Lookups(t.gain);
        } else {
          Name(s.IGain, "IGainTable", 3);
          FillQK513GainTable_Lookups(t.gain);
        }
        break;
      case 0:
      case 1:
        if (model == 8) {
          Name(s.IGain, "IGainTable_Axon200B", 3);
          Name(s.Bandwidth, "BandwidthTable_Axon200B", 4);
          FillAxon200GainTable_Lookups(t.gain);
          FillAxon200BandwTable_Lookups(t.ad[4]);
        } else if (model == 7) {
          Name(s.IGain, "IGainTable_YMP3", 16);
          FillE7GainTable_Lookups(t.gain);
        } else if (model == 9 || model == 10) {
          Clear(s.IGain, 16);
        } else if (model <= 6) {
          Clear(s.IGain, 17);
        }
        break;
      default: break;
    }
  }
  ParamChannelRecord* const params[] = {&s.PipettePressure, &s.SealResistance, &s.PipetteResistance, &s.RMSNoise,
                                        &s.Temperature,     &s.RsValue,        &s.GLeak,             &s.RSeries,
                                        &s.CSlow,           &s.LockInExtPhase};
  auto pass = [&](const ParamChannelRecord& r) {
    // A parameter read on an AD channel passes its table name to that channel's AdcTheo. A source
    // at or beyond kAdcChannels_Setup names no channel, and later names overwrite earlier ones on
    // the same channel.
    if (r.source < kAdcChannels_Setup) Assign_Strings(s.AdcTheo[r.source].text, StrRef(r.text));
  };
  for (ParamChannelRecord* p : params) pass(*p);
  for (const ParamChannelRecord& p : s.UserParam) pass(p);
  pass(s.CellPotential);
  pass(s.Bandwidth);
  // The current input's name is cleared, so no AD table is loaded for that channel.
  if (s.CurrentIn >= 0 && s.CurrentIn < kAdcChannels_Setup) s.AdcTheo[s.CurrentIn].text[0] = '\0';
  for (int32_t i = 0; i < kAdcChannels_Setup; ++i) LoadIfNamed(s.AdcTheo[i].text, t.ad[i], false);
  for (int32_t i = 0; i < 8; ++i) {
    // Only DA channels in table mode load a table; the rest are marked unusable.
    if (s.DacTheo[i].mode == static_cast<uint8_t>(DacScalingMode::Table)) {
      LoadIfNamed(s.DacTheo[i].text, t.da[i], false);
    } else {
      t.da[i].valid = false;
    }
  }
  LoadIfNamed(s.IGain.text, t.gain, true);
}

double NextEntry_Lookups(double x, const LookupTable& table, bool upwards) {
  // Looks for two neighbouring values that hold x plus or minus 10 percent and returns the far
  // one. Example with the bandwidth table, upwards from 2000: the target 2200 lies between 2000
  // and 5000, so 5000 is returned. With no such pair, upwards gives the largest value and
  // downwards the smallest.
  const double target = upwards ? 1.1 * x : 0.9 * x;
  const int32_t last = std::clamp(table.count + 1, 0, kMaxEntries_Lookups - 1);
  double extreme = upwards ? 0.0 : table.entries[0].value;
  for (int32_t i = 0; i < last; ++i) {
    const double a = std::min(table.entries[i].value, table.entries[i + 1].value);
    const double b = std::max(table.entries[i].value, table.entries[i + 1].value);
    if (target >= a && target <= b) return upwards ? b : a;
    extreme = upwards ? std::max(extreme, b) : std::min(extreme, a);
  }
  return extreme;
}

double CheckBounds_Lookups(double x, const LookupTable& table) {
  // Clamps x into the range of the values at indices 0 to count + 1. Example with the bandwidth
  // table: 500 gives 1000 and 60000 gives 50000.
  const int32_t last = std::clamp(table.count + 1, 0, kMaxEntries_Lookups - 1);
  double low = table.entries[0].value;
  double high = 0.0;
  for (int32_t i = 0; i <= last; ++i) {
    low = std::min(low, table.entries[i].value);
    high = std::max(high, table.entries[i].value);
  }
  return x < low ? low : x > high ? high : x;
}

double Value_Lookups(double volts, const LookupTable& table) {
  // Returns the value of the first entry whose threshold lies below volts, or else the last
  // entry's value. Example with the bandwidth table: 6 V passes neither 9 nor 7 but passes 5,
  // giving 5000, while -20 V gives the last value, 1000.
  const int32_t last = std::clamp(table.count + 1, 0, kMaxEntries_Lookups - 1);
  for (int32_t i = 0; i < last; ++i) {
    if (volts > table.entries[i].threshold) return table.entries[i].value;
  }
  return table.entries[last].value;
}

void FillE7GainTable_Lookups(LookupTable& t) {
  // Stored with valid false, unlike the Axon200 tables.
  Fill(t, 1e9,
       {{9.5, 0.5}, {7, 1}, {5, 2}, {3, 5}, {1, 10}, {-1, 20}, {-3, 50}, {-5.1, 100}, {-7, 200}, {-9.5, 500},
        {-12, 1000}},
       true, false);
}

void FillAxon200GainTable_Lookups(LookupTable& t) {
  Fill(t, 1e9,
       {{6.3, 500}, {5.8, 200}, {5.3, 100}, {4.8, 50}, {4.3, 20}, {3.8, 10}, {3.3, 5}, {2.8, 2}, {2.3, 1},
        {1.8, 0.5}, {1.3, 0.2}, {0.8, 0.1}, {-10, 0.05}},
       true, true);
}

void FillAxon200BandwTable_Lookups(LookupTable& t) {
  // Bandwidth values are not inverted, and factor 1 stores them unchanged.
  Fill(t, 1.0, {{9, 50000}, {7, 10000}, {5, 5000}, {3, 2000}, {-10, 1000}}, false, true);
}

void FillQK513GainTable_Lookups(LookupTable& t) {
  Fill(t, 1e6,
       {{5.75, 1}, {5.25, 0.2}, {4.75, 0.1}, {4.25, 0.02}, {3.75, 0.01}, {3.25, 0.002}, {2.75, 0.001},
        {2.25, 0.0002}, {1.75, 0.0001}, {1.25, 0.00002}, {0.75, 0.00001}, {0.25, 0.000002}, {-12, 0.000001}},
       true, false);
}
