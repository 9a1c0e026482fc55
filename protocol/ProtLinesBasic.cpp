/*
 * Reads and writes the items of the basic event kinds and fills their default payloads. Each
 * reader walks the line with Match and Next on the shared item position and tries its keywords in
 * a fixed order. Beside each value it takes, it raises a Set flag or stores a three-way byte; an
 * item that is not found leaves its field as it was. Writers append the items in mixed case, and
 * the file form spells out items that the screen form shortens or leaves out. Program kind,
 * amplifier model, board and probe counts and shown traces all come from global state and steer
 * both directions. ReadItems_ProtLinesBasic accepts every line.
 */
#include "protocol/ProtLinesBasic.h"

#include "protocol/ProtDecode.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"

#include "amplifier/Amplifier.h"
#include "base/Decode.h"
#include "base/EncodeNext.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>

namespace {

using K = ProtocolEventKind;

// --- reading ------------------------------------------------------------------

bool Match(ItemLine_ProtItems& items, const char* keyword) { return Match_ProtItems(items, keyword); }
void Next(ItemLine_ProtItems& items) { Next_ProtItems(items); }
bool Number(ItemLine_ProtItems& items, double& x) { return Number_ProtItems(items, x); }
bool Integer(ItemLine_ProtItems& items, int32_t& n) { return Integer_ProtItems(items, n); }
template <std::size_t N>
bool Text(ItemLine_ProtItems& items, char (&destination)[N], bool toEnd) {
  return Text_ProtItems(items, destination, toEnd);
}

// An ON/OFF pair: the OFF word first, as both share their beginning.
void OnOff(ItemLine_ProtItems& items, const char* off, const char* on, uint8_t& set, uint8_t& value) {
  // set records that the item was given at all, and value is 0 for OFF and 1 for ON. With neither
  // word present, both bytes keep what they held.
  if (Match(items, off)) {
    set = 1;
    value = 0;
    Next(items);
  } else if (Match(items, on)) {
    set = 1;
    value = 1;
    Next(items);
  }
}

// A three-way byte: 1 for the first word, 2 for the second.
void ThreeWay(ItemLine_ProtItems& items, const char* one, const char* two, uint8_t& value) {
  // With neither word present the byte keeps its value; the writers append nothing for 0.
  if (Match(items, one)) {
    value = 1;
    Next(items);
  } else if (Match(items, two)) {
    value = 2;
    Next(items);
  }
}

// Program kinds 0 and 1 count as patch clamp; kind 2 gets its own amplifier words elsewhere in
// this file.
bool PatchClamp() { return ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1; }
bool IsKelo40() { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Kelo40); }

void ReadAcquire(ItemLine_ProtItems& items, AcquirePayload& p) {
  // Patch clamp spells the item RMEMB and every other program kind IOUPDATE, both in the same two
  // fields. WriteAcquire picks the word the same way.
  if (PatchClamp()) {
    OnOff(items, "RMEMB=OFF", "RMEMB=ON", p.AcqSetRmemb, p.AcqRmemb);
  } else {
    OnOff(items, "IOUPDATE=OFF", "IOUPDATE=ON", p.AcqSetRmemb, p.AcqRmemb);
  }
  // Clearing first means a line without WRITE= ends with Write unset and 0, whatever FillDefaults
  // put there. Rmemb above is not cleared, so it keeps its default when absent.
  p.AcqSetWrite = p.AcqWrite = 0;
  OnOff(items, "WRITE=OFF", "WRITE=ON", p.AcqSetWrite, p.AcqWrite);
  p.AcqSetWipe = p.AcqWipe = 0;
  OnOff(items, "WIPE=OFF", "WIPE=ON", p.AcqSetWipe, p.AcqWipe);
  // The Set flag follows whether the number was taken, so an out-of-range wait leaves MinWait
  // unset. Next moves past the item either way.
  if (Match(items, "MINWAIT=")) {
    p.AcqSetMinWait = Number(items, p.AcqMinWait) ? 1 : 0;
    Next(items);
  }
}

void ReadSequence(ItemLine_ProtItems& items, SequencePayload& p) {
  if (Match(items, "AVG=")) {
    // AVG= counts as given even when the integer after it fails.
    p.SeqSetAverages = 1;
    Integer(items, p.SeqAverages);
    Next(items);
  }
  if (Match(items, "ADJUST")) p.SeqAutoSample = 1;
  // Name, break keys, label and comment are read in this order, the order of WriteSequence's file
  // form.
  Text(items, p.SeqName, false);
  // The keys the run compares come from their names.
  if (Match(items, "BREAKKEYS=") && Text(items, p.SeqBreakKeyNames, false)) BreakKeyNameToKeys_ProtProcs(p);
  // The comment is read only after a label, and with toEnd set, so it takes what is left of the
  // line.
  if (Text(items, p.SeqLabel, false)) Text(items, p.SeqComment, true);
}

void ReadHolding(ItemLine_ProtItems& items, AmplifierPayload& p) {
  // The holding value is marked set only when its number is taken.
  p.AmplSetHolding = Number(items, p.AmplHolding) ? 1 : 0;
  Next(items);
}

void ReadAmplifier(ItemLine_ProtItems& items, AmplifierPayload& p) {
  // Both values come from the global set-up, so the same line can give different payloads on
  // different set-ups.
  const bool multiBoard = State_StimBase.isYmp5N;
  const int32_t probes = Settings_Setup.Probes;
  // A bare word sets its byte to 1 and moves on; without the word the byte keeps its value.
  const auto flag = [&](const char* word, uint8_t& field) {
    if (Match(items, word)) {
      field = 1;
      Next(items);
    }
  };
  flag("TUNE", p.AmplTune);
  // Program kind 2 has its own words; every other kind uses the words in the else branch.
  if (ProgramKind_StimBase == 2) {
    // Each pair of words names the same amplifier, index 0 or 1. On a single-board set-up the word
    // is passed over without effect.
    if (Match(items, "AMPL-1") || Match(items, "DISK")) {
      if (multiBoard) p.AmplSelect = 1, p.AmplIndex = 0;
      Next(items);
    } else if (Match(items, "AMPL-2") || Match(items, "RING")) {
      if (multiBoard) p.AmplSelect = 1, p.AmplIndex = 1;
      Next(items);
    }
    const char* modes[] = {"STANDBY", "OCP", "POTENTIOSTATIC", "GALVANOSTATIC"};
    // The stored mode is the word's place in modes: 0 for STANDBY up to 3 for GALVANOSTATIC.
    // WriteAmplifier writes them back in the same order.
    for (uint8_t m = 0; m < 4; ++m) {
      if (Match(items, modes[m])) {
        p.AmplSetMode = 1;
        p.AmplMode = m;
        Next(items);
        break;
      }
    }
    flag("SETOCP", p.AmplSetOCP);
    // Either word leads to the same holding value; WriteAmplifier chooses I-init= or E-init= from
    // the mode.
    if (Match(items, "I-INIT=") || Match(items, "E-INIT=")) ReadHolding(items, p);
    // AUTORANGE shares the AmplCFast byte with the C-FAST item of the other program kinds.
    flag("AUTORANGE", p.AmplCFast);
  } else {
    int32_t n = 0;
    if (Match(items, "FORALL")) {
      // ForAll is kept only when the set-up has probes, but the word is consumed either way.
      if (probes > 0) p.AmplSelect = 2;
      Next(items);
    } else if (Match(items, "AMPL-")) {
      // A single-board set-up has no amplifier to choose: there the item
      // does not apply.
      if (multiBoard && Ranged_ProtItems(items, 1, std::min<int32_t>(Settings_Setup.AmplBoards, 256), n)) {
        // The board is written 1-based and stored 0-based: with four boards, AMPL-3 gives index 2.
        // The 256 cap keeps the index within a byte.
        p.AmplSelect = 1;
        p.AmplIndex = static_cast<uint8_t>(n - 1);
      }
      Next(items);
    }
    flag("C-FAST", p.AmplCFast);
    // C-SLOW/LEAK is tried before C-SLOW, which begins it.
    if (Match(items, "C-SLOW/LEAK")) {
      p.AmplCSlow = p.AmplCSlowLeak = 1;
      Next(items);
    } else if (Match(items, "C-SLOW")) {
      p.AmplCSlow = 1;
      p.AmplCSlowLeak = 0;
      Next(items);
    }
    if (Match(items, "VH=") || Match(items, "IH=")) ReadHolding(items, p);
    // The table maps each word to the mode WriteAmplifier writes back for it. V-CLAMP (1) and
    // C-CLAMP (0) are the words written for Kelo40.
    const struct {
      const char* word;
      uint8_t mode;
    } modes[] = {{"WHOLECELL", 3}, {"INOUT", 0}, {"ONCELL", 1}, {"OUTOUT", 2},
                 {"CCLAMP", 4},    {"V-CLAMP", 1}, {"C-CLAMP", 0}};
    for (const auto& m : modes) {
      if (Match(items, m.word)) {
        p.AmplSetMode = 1;
        p.AmplMode = m.mode;
        Next(items);
        break;
      }
    }
    // Without a probe selector the probe items do not apply.
    const auto probe = [&](int32_t& n) { return probes > 1 && Ranged_ProtItems(items, 1, std::min<int32_t>(probes, 256), n); };
    // PROBE- gives selector 1 and POSITION- gives selector 2, each with a 1-based number stored
    // 0-based. NEXTPOSITION, selector 3, takes no number.
    if (Match(items, "PROBE-")) {
      if (probe(n)) p.AmplProbeSelect = 1, p.AmplProbeIndex = static_cast<uint8_t>(n - 1);
      Next(items);
    } else if (Match(items, "POSITION-")) {
      if (probe(n)) p.AmplProbeSelect = 2, p.AmplProbeIndex = static_cast<uint8_t>(n - 1);
      Next(items);
    } else if (Match(items, "NEXTPOSITION")) {
      p.AmplProbeSelect = 3;
      p.AmplProbeIndex = 0;
      Next(items);
    }
    // With one probe or none, the selector is cleared afterwards, which also undoes NEXTPOSITION.
    if (probes <= 1) p.AmplProbeSelect = p.AmplProbeIndex = 0;
  }
  // AutoFilter is three-way: 1 for on, 2 for off, and 0 when absent.
  if (Match(items, "AUTOFILTER=ON")) {
    p.AmplAutoFilter = 1;
  } else if (Match(items, "AUTOFILTER=OFF")) {
    p.AmplAutoFilter = 2;
  }
}

void ReadDigFilter(ItemLine_ProtItems& items, DigFilterPayload& p) {
  // Reads pairs of entry and value until one of them cannot be taken. An entry with no digits
  // stops the loop with no error.
  for (;;) {
    // A leading B selects the upper entries: Bk stands for entry k + 32, so B3 fills entry 35,
    // index 34.
    const bool b = CharAt_ProtEncode(items.asRead, items.position) == 'B';
    if (b) ++items.position;
    int32_t n = 0;
    // For B the range shrinks by 32, so k + 32 stays within FilterEntries_ProtPayload.
    if (!Ranged_ProtItems(items, 1, b ? FilterEntries_ProtPayload - 32 : FilterEntries_ProtPayload, n)) return;
    if (b) n += 32;
    Next(items);
    double value = 0;
    if (!Number(items, value)) return;
    // An entry is marked only when its value is also taken.
    p.FilterSet[n - 1] = 1;
    p.FilterValue[n - 1] = static_cast<float>(value);
    Next(items);
  }
}

void ReadFile(ItemLine_ProtItems& items, FilePayload& p) {
  // TRUE and FALSE are single-word forms of Store and No_Store, and they end the line's items.
  if (Match(items, "TRUE")) {
    p.FileStore = 1;
    return;
  }
  if (Match(items, "FALSE")) {
    p.FileStore = 2;
    return;
  }
  ThreeWay(items, "STORE", "NO_STORE", p.FileStore);
  ThreeWay(items, "BREAKSTORE", "NO_BREAKSTORE", p.FileBreakStore);
  // Each of these words sets its byte to 1 when present, checked in this order.
  for (auto [word, field] : {std::pair{"CLOSE", &p.FileClose}, {"NEWFILE", &p.FileNewFile}, {"STATUS", &p.FileStatus}}) {
    if (Match(items, word)) {
      *field = 1;
      Next(items);
    }
  }
  // UPDATE ends reading, so no group word or label follows it; WriteFile also stops after Update.
  if (Match(items, "UPDATE")) {
    p.FileUpdate = 1;
    return;
  }
  if (Match(items, "NEWEXPERIMENT")) {
    p.FileNewExperiment = 1;
  } else if (Match(items, "NEWGROUP")) {
    p.FileNewGroup = 1;
  }
  // The label is read, to the end of the line, only after NewExperiment or NewGroup.
  if (p.FileNewExperiment != 0 || p.FileNewGroup != 0) Text(items, p.FileGroupLabel, true);
}

void ReadSetOsci(ItemLine_ProtItems& items, ProtocolEventRecord& event) {
  SetOsciPayload& p = As_ProtPayload<SetOsciPayload>(event);
  // WIPEANALYSIS and WIPEOSCI are tried before WIPE, which begins both; WIPE alone sets both
  // bytes.
  if (Match(items, "WIPEANALYSIS")) {
    p.OsciWipeAnalysis = 1;
    Next(items);
  } else if (Match(items, "WIPEOSCI")) {
    p.OsciWipeOsci = 1;
    Next(items);
  } else if (Match(items, "WIPE")) {
    p.OsciWipeOsci = p.OsciWipeAnalysis = 1;
    Next(items);
  }
  if (Match(items, "TIMER")) {
    p.OsciResetTimer = 1;
    Next(items);
  }
  // Each pair stores 1 for the first word and 2 for the second, the same codes WriteSetOsci turns
  // back into words.
  ThreeWay(items, "SERIESON", "SERIESOFF", p.OsciOverlaySeries);
  ThreeWay(items, "SWEEPSON", "SWEEPSOFF", p.OsciOverlaySweeps);
  ThreeWay(items, "ZEROON", "ZEROOFF", p.OsciSubtractZero);
  ThreeWay(items, "LEAKSUB", "LEAKNOSUB", p.OsciSubtractLeak);
  ThreeWay(items, "LEAKON", "LEAKOFF", p.OsciShowLeak);
  ThreeWay(items, "INFOON", "INFOOFF", p.OsciShowInfo);
  // The width is checked before the set is read; Y or N decides the OsciSetTraces flag.
  if (Match(items, "TR(Y)=")) {
    CheckSetWidth_ProtItems(items, 32);
    EncodeSetTracesEvent_11(event, items.position, items.asRead, true);
  } else if (Match(items, "TR(N)=")) {
    CheckSetWidth_ProtItems(items, 32);
    EncodeSetTracesEvent_11(event, items.position, items.asRead, false);
  }
}

// --- writing ------------------------------------------------------------------

std::string_view Field(const char* text, std::size_t size) { return Field_ProtItems(text, size); }

// Each item ends in ", ", the last one included.
void WriteAcquire(const AcquirePayload& p, std::string& line) {
  line += ": ";
  if (p.AcqSetRmemb != 0) {
    // The word is chosen by program kind, the same way ReadAcquire chooses it.
    line += PatchClamp() ? (p.AcqRmemb != 0 ? "Rmemb=ON, " : "Rmemb=OFF, ")
                         : (p.AcqRmemb != 0 ? "IOUpdate=ON, " : "IOUpdate=OFF, ");
  }
  if (p.AcqSetWrite != 0) line += p.AcqWrite != 0 ? "Write=ON, " : "Write=OFF, ";
  if (p.AcqSetWipe != 0) line += p.AcqWipe != 0 ? "Wipe=ON, " : "Wipe=OFF, ";
  if (p.AcqSetMinWait != 0) {
    line += "MinWait=";
    // The wait is written in engineering notation with the unit s.
    DecodeToEngineering_4(p.AcqMinWait, line, 7, "s");
    line += ", ";
  }
}

void WriteSequence(const SequencePayload& p, std::string& line, bool fileForm) {
  line += ": ";
  // Averages and adjust end in a bare comma, unlike the ", " of the other kinds.
  if (p.SeqSetAverages != 0) line += "avg=" + std::to_string(p.SeqAverages) + ",";
  if (p.SeqAutoSample != 0) line += "adjust,";
  line += '"';
  line += Field(p.SeqName, sizeof p.SeqName);
  line += '"';
  // Break keys are written only when the first name character is set. The screen form uses Break=,
  // while the file form uses the BreakKeys= word that the reader matches.
  if (p.SeqBreakKeyNames[0] != '\0') {
    line += fileForm ? ",BreakKeys=\"" : ",Break=\"";
    line += Field(p.SeqBreakKeyNames, sizeof p.SeqBreakKeyNames);
    line += '"';
  }
  // The file form always writes both label and comment, empty ones included, so the reader finds
  // the comment after the label. The screen form shows only a non-empty label.
  if (fileForm) {
    line += ",\"";
    line += Field(p.SeqLabel, sizeof p.SeqLabel);
    line += "\",\"";
    line += Field(p.SeqComment, sizeof p.SeqComment);
    line += '"';
  } else if (p.SeqLabel[0] != '\0') {
    line += ",\"";
    line += Field(p.SeqLabel, sizeof p.SeqLabel);
    line += '"';
  }
}

void WriteHolding(AmplifierPayload& p, std::string& line, bool current, const char* currentWord,
                  const char* voltageWord) {
  // current picks amperes and currentWord; otherwise volts and voltageWord are used.
  if (current) {
    line += currentWord;
    DecodeToEngineering_4(p.AmplHolding, line, 8, "A");
  } else {
    // A holding voltage below 0.1 mV in size is set to 0 in the event itself, so 5e-5 V is both
    // written and kept as 0 V.
    if (std::fabs(p.AmplHolding) < 1e-4) p.AmplHolding = 0.0;
    line += voltageWord;
    DecodeToEngineering_4(p.AmplHolding, line, 8, "V");
  }
  line += ", ";
}

void WriteAmplifier(AmplifierPayload& p, std::string& line) {
  // These come from the same global state that ReadAmplifier uses.
  const bool multiBoard = State_StimBase.isYmp5N;
  const int32_t probes = Settings_Setup.Probes;
  line += ": ";
  if (p.AmplTune != 0) line += "Tune, ";
  if (ProgramKind_StimBase == 2) {
    // Index 0 is written as Ampl-1, and any other index as Ampl-2.
    if (multiBoard && p.AmplSelect == 1) line += p.AmplIndex == 0 ? "Ampl-1, " : "Ampl-2, ";
    const char* modes[] = {"Standby, ", "OCP, ", "Potentiostatic, ", "Galvanostatic, "};
    // Modes above 3 are not written.
    if (p.AmplSetMode != 0 && p.AmplMode <= 3) line += modes[p.AmplMode];
    if (p.AmplSetOCP != 0) line += "SetOCP, ";
    // Mode 1 writes a current holding value; every other mode writes a voltage.
    if (p.AmplSetHolding != 0) WriteHolding(p, line, p.AmplMode == 1, "I-init= ", "E-init= ");
    if (p.AmplCFast != 0) line += "AutoRange, ";
  } else if (PatchClamp()) {
    // ForAll wins over a board choice when both could apply.
    if (probes > 0 && p.AmplSelect == 2) {
      line += "ForAll, ";
    } else if (multiBoard && p.AmplSelect == 1) {
      // The index is stored 0-based and written 1-based: index 2 gives Ampl-3.
      line += "Ampl-" + std::to_string(p.AmplIndex + 1) + ", ";
    }
    if (p.AmplCFast != 0) line += "C-fast, ";
    if (p.AmplCSlow != 0) line += p.AmplCSlowLeak != 0 ? "C-slow/leak, " : "C-slow, ";
    const bool kelo = IsKelo40();
    // On Kelo40, mode 0 (C-Clamp) holds current; on other models, mode 4 (CClamp) does.
    if (p.AmplSetHolding != 0) WriteHolding(p, line, kelo ? p.AmplMode == 0 : p.AmplMode == 4, "Ih= ", "Vh= ");
    if (p.AmplSetMode != 0) {
      const char* modes[] = {"InOut, ", "OnCell, ", "OutOut, ", "WholeCell, ", "CClamp, "};
      if (kelo) {
        line += p.AmplMode == 0 ? "C-Clamp, " : "V-Clamp, ";
      } else {
        // A mode beyond the table is written as WholeCell.
        line += p.AmplMode <= 4 ? modes[p.AmplMode] : "WholeCell, ";
      }
    }
    // Probe items are written for any probe count above 0, though ReadAmplifier keeps them only
    // when the count is above 1.
    if (probes > 0) {
      const std::string number = std::to_string(p.AmplProbeIndex + 1);
      if (p.AmplProbeSelect == 1) line += "Probe-" + number + ", ";
      if (p.AmplProbeSelect == 2) line += "Position-" + number + ", ";
      if (p.AmplProbeSelect == 3) line += "NextPosition, ";
    }
  }
  if (p.AmplAutoFilter == 1) line += "AutoFilter=On, ";
  if (p.AmplAutoFilter == 2) line += "AutoFilter=Off, ";
  StripComma_5(line);
}

void WriteDigFilter(const DigFilterPayload& p, std::string& line) {
  line += ": ";
  bool first = true;
  // Entries are numbered from 1. Those above 32 are written as B followed by the number less 32,
  // so entry 35 becomes B3, as ReadDigFilter expects.
  for (int32_t n = 1; n <= FilterEntries_ProtPayload; ++n) {
    if (p.FilterSet[n - 1] == 0) continue;
    if (!first) line += ',';
    first = false;
    line += n > 32 ? "B" + std::to_string(n - 32) : std::to_string(n);
    line += ':';
    // No unit is appended.
    DecodeToEngineering_4(p.FilterValue[n - 1], line, 8, "");
  }
}

void WriteSetOsci(const SetOsciPayload& p, std::string& line, bool fileForm) {
  line += ": ";
  // When both wipes are set, the single word Wipe is written, which the reader maps back to both.
  if (p.OsciWipeOsci != 0 && p.OsciWipeAnalysis != 0) {
    line += "Wipe, ";
  } else if (p.OsciWipeOsci != 0) {
    line += "WipeOsci, ";
  } else if (p.OsciWipeAnalysis != 0) {
    line += "WipeAnalysis, ";
  }
  if (p.OsciResetTimer != 0) line += "Timer, ";
  const auto threeWay = [&](uint8_t value, const char* on, const char* off) {
    if (value == 1) line += on;
    if (value == 2) line += off;
  };
  threeWay(p.OsciOverlaySeries, "SeriesON, ", "SeriesOFF, ");
  threeWay(p.OsciOverlaySweeps, "SweepsON, ", "SweepsOFF, ");
  threeWay(p.OsciSubtractZero, "ZeroON, ", "ZeroOFF, ");
  threeWay(p.OsciSubtractLeak, "LeakSub, ", "LeakNoSub, ");
  threeWay(p.OsciShowLeak, "LeakON, ", "LeakOFF, ");
  threeWay(p.OsciShowInfo, "InfoON, ", "InfoOFF, ");
  // The screen form leaves out the traces when they are not set. The file form always writes them,
  // as Tr(N)= when unset.
  if (p.OsciSetTraces == 0 && !fileForm) return;
  line += p.OsciSetTraces != 0 ? "Tr(Y)=" : "Tr(N)=";
  int32_t bits = Settings_Setup.ShownTraces;
  // A ShownTraces value outside 1..32 falls back to 32 digits.
  if (bits < 1 || bits > 32) bits = 32;
  char set[40] = {};
  // OsciTraces[0] holds bits 0 to 15 and OsciTraces[1] bits 16 to 31. set has room for the 32
  // digits and a NUL.
  Set32_Decode(static_cast<uint32_t>(p.OsciTraces[0]) | (static_cast<uint32_t>(p.OsciTraces[1]) << 16), set, bits, bits);
  line += StrRef(set).view();
}

void WriteFile(const FilePayload& p, std::string& line) {
  int32_t count = 0;
  if (p.FileStore == 1) AddCommaAndConcat_6(line, "Store", count, false);
  if (p.FileStore == 2) AddCommaAndConcat_6(line, "No_Store", count, false);
  if (p.FileBreakStore == 1) AddCommaAndConcat_6(line, "BreakStore", count, false);
  // Any BreakStore value above 1 is written as No_BreakStore.
  if (p.FileBreakStore > 1) AddCommaAndConcat_6(line, "No_BreakStore", count, false);
  if (p.FileClose != 0) AddCommaAndConcat_6(line, "Close", count, false);
  if (p.FileNewFile != 0) AddCommaAndConcat_6(line, "NewFile", count, false);
  if (p.FileStatus != 0) AddCommaAndConcat_6(line, "Status", count, false);
  // Update ends the items, as it does in ReadFile.
  if (p.FileUpdate != 0) {
    AddCommaAndConcat_6(line, "Update", count, false);
    return;
  }
  bool labelled = true;
  if (p.FileNewExperiment != 0) {
    AddCommaAndConcat_6(line, "NewExperiment", count, false);
  } else if (p.FileNewGroup != 0) {
    AddCommaAndConcat_6(line, "NewGroup", count, false);
  } else {
    labelled = false;
  }
  // The label follows only NewExperiment or NewGroup, and only when it is not empty.
  if (labelled && p.FileGroupLabel[0] != '\0') {
    AddCommaAndConcat_6(line, Field(p.FileGroupLabel, sizeof p.FileGroupLabel), count, true);
  }
}

}  // namespace

bool IsBasicKind_ProtLinesBasic(int32_t kind) {
  // Kinds at or beyond EventKinds_ProtTree count as Invalid and are not basic.
  switch (kind < EventKinds_ProtTree ? static_cast<K>(kind) : K::Invalid) {
    case K::Acquire:
    case K::Series:
    case K::Sweep:
    case K::Amplifier:
    case K::Break:
    case K::DigFilter:
    case K::SetOsci:
    case K::File:
      return true;
    default:
      return false;
  }
}

void EncodeSetTracesEvent_11(ProtocolEventRecord& event, int32_t& position, StrRef text, bool flag) {
  SetOsciPayload& p = As_ProtPayload<SetOsciPayload>(event);
  uint32_t set = 0;
  // The 32-bit set is split into two 16-bit words, low half first.
  if (Set32_EncodeNext(text, position, set)) {
    p.OsciTraces[0] = static_cast<uint16_t>(set & 0xFFFFu);
    p.OsciTraces[1] = static_cast<uint16_t>(set >> 16);
    p.OsciSetTraces = flag ? 1 : 0;
  } else {
    // When no set can be read, every trace is selected and the flag is cleared, giving the same
    // traces FillDefaults_ProtLinesBasic gives.
    p.OsciTraces[0] = p.OsciTraces[1] = 0xFFFF;
    p.OsciSetTraces = 0;
  }
  // Moves past the set item even when reading it failed.
  Skip_7(position, text);
}

bool ReadItems_ProtLinesBasic(ItemLine_ProtItems& items) {
  ProtocolEventRecord& event = *AsEvent_ProtTree(items.event);
  switch (KindOf_ProtTree(event)) {
    case K::Acquire:
      ReadAcquire(items, As_ProtPayload<AcquirePayload>(event));
      break;
    case K::Series:
    case K::Sweep:
      ReadSequence(items, As_ProtPayload<SequencePayload>(event));
      break;
    case K::Amplifier:
      ReadAmplifier(items, As_ProtPayload<AmplifierPayload>(event));
      break;
    case K::Break: {
      uint8_t& target = As_ProtPayload<BreakPayload>(event).BreakTarget;
      // PROTOCOL gives 0, REPEAT 1 and IF 2; with no word the target falls back to 0.
      target = Match(items, "PROTOCOL") ? 0 : Match(items, "REPEAT") ? 1 : Match(items, "IF") ? 2 : 0;
      break;
    }
    case K::DigFilter:
      ReadDigFilter(items, As_ProtPayload<DigFilterPayload>(event));
      break;
    case K::SetOsci:
      ReadSetOsci(items, event);
      break;
    case K::File:
      ReadFile(items, As_ProtPayload<FilePayload>(event));
      break;
    default:
      break;
  }
  // The basic readers write their own line errors, and the line is never refused here.
  return true;
}

void WriteItems_ProtLinesBasic(ProtocolEventRecord& event, std::string& line, bool fileForm) {
  switch (KindOf_ProtTree(event)) {
    case K::Acquire:
      WriteAcquire(As_ProtPayload<AcquirePayload>(event), line);
      break;
    case K::Series:
    case K::Sweep:
      WriteSequence(As_ProtPayload<SequencePayload>(event), line, fileForm);
      break;
    case K::Amplifier:
      WriteAmplifier(As_ProtPayload<AmplifierPayload>(event), line);
      break;
    case K::Break: {
      const uint8_t target = As_ProtPayload<BreakPayload>(event).BreakTarget;
      // Targets other than 0 to 2 are written as illegal.
      line += target == 0 ? ": protocol" : target == 1 ? ": repeat" : target == 2 ? ": if" : ": illegal";
      break;
    }
    case K::DigFilter:
      WriteDigFilter(As_ProtPayload<DigFilterPayload>(event), line);
      break;
    case K::SetOsci:
      WriteSetOsci(As_ProtPayload<SetOsciPayload>(event), line, fileForm);
      break;
    case K::File:
      WriteFile(As_ProtPayload<FilePayload>(event), line);
      break;
    default:
      break;
  }
}

void FillDefaults_ProtLinesBasic(ProtocolEventRecord& event) {
  switch (KindOf_ProtTree(event)) {
    case K::Acquire: {
      AcquirePayload& p = As_ProtPayload<AcquirePayload>(event);
      // AcqSetMinWait is not raised here, so the 0.1 s wait is written only once a line gives it.
      p.AcqMinWait = 0.1;
      p.AcqSetRmemb = p.AcqRmemb = 1;
      // Write follows the set-up's WriteEvents, while AcqSetWrite is left as it was.
      p.AcqWrite = Settings_Setup.WriteEvents ? 1 : 0;
      p.AcqWipe = 1;
      break;
    }
    case K::Series:
    case K::Sweep: {
      SequencePayload& p = As_ProtPayload<SequencePayload>(event);
      p.SeqAverages = 1;
      // An event code of 0 is no key.
      for (StoredKey& key : p.SeqBreakKeys) key = StoredKey{0, 0};
      break;
    }
    case K::SetOsci:
      // With both halves all ones, every trace is selected.
      As_ProtPayload<SetOsciPayload>(event).OsciTraces[0] = 0xFFFF;
      As_ProtPayload<SetOsciPayload>(event).OsciTraces[1] = 0xFFFF;
      break;
    default:
      break;
  }
}
