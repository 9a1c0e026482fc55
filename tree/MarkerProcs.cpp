/*
 * Keeps the markers of the open data file in time order under the marker root, where marker k is
 * tree entry k + 1. Adding searches back from the end for the insertion place. The span search
 * steps through the sorted times in strides, then walks back to the first marker of the span. The
 * listing merges marker lines by time with the series lines of the pulsed tree, writing to a text
 * buffer or the notebook.
 */
#include "tree/MarkerProcs.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/MarkerBase.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <charconv>

namespace {

void (*eventWriter)(StrRef line) = WriteLine_TreeHooks;

// Null while there is no marker tree, so lookups through it find no root.
TreeNode Root() { return State_StimBase.handle.markerTree == nullptr ? nullptr : State_StimBase.handle.markerRoot; }

// TimeOf reads the record without a check, so its index must lie in 0 to n - 1.
MarkerRecord* At(int32_t index) { return static_cast<MarkerRecord*>(Get_Tree(Root(), index + 1)); }

double TimeOf(int32_t index) { return At(index)->time; }

void AppendInt(StrVar text, int64_t value) {
  char digits[24];
  *std::to_chars(digits, digits + 23, value).ptr = '\0';
  Concat_Strings(text, digits);
}

void AppendDate(StrVar text, double time) {
  char date[64] = {};
  ToDate_RealTime(time, date, true, false);
  Concat_Strings(text, date);
}

bool InSpan(double t, double from, double to) { return from <= t && t <= to; }

// Moves back to the first marker of the span.
bool FirstInSpan(int32_t& index, double from) {
  while (index > 0 && TimeOf(index - 1) >= from) --index;
  // Always TRUE, so callers return it directly. With times 1, 3, 4, 6, from 3 and index 3, the
  // loop stops at index 1.
  return true;
}

void Out(TextBuffer buffer, StrRef line) {
  if (buffer != nullptr) {
    Append_BufferText(buffer, line);
  } else {
    WriteLine_TreeHooks(line);
  }
}

void SeriesLine(TextBuffer buffer, TreeNode series) {
  const auto& s = *static_cast<PulsedSeries*>(series);
  char line[256] = {};
  AppendDate(line, s.time);
  Concat_Strings(line, " series[");
  // Group entry and series entry form the bracket, e.g. "series[2_5]" for series entry 5 of group
  // entry 2.
  AppendInt(line, GetEntry_Tree(GetParent_Tree(series)));
  Concat_Strings(line, "_");
  AppendInt(line, GetEntry_Tree(series));
  Concat_Strings(line, "] ");
  Concat_Strings(line, s.label);
  if (s.comment[0] != '\0') {
    Concat_Strings(line, ", \"");
    Concat_Strings(line, s.comment);
    Concat_Strings(line, "\"");
  }
  Out(buffer, line);
}

}  // namespace

void InstallEventWriter_MarkerProcs(void (*writeEvent)(StrRef line)) {
  eventWriter = writeEvent != nullptr ? writeEvent : WriteLine_TreeHooks;
}

void FillDefaultRoot_MarkerProcs(TreeNode root) {
  if (root != nullptr) static_cast<MarkerRoot*>(root)->version = 1;
}

int32_t GetEntries_MarkerProcs() { return Entries_Tree(Root()); }

double GetMarkerTime_MarkerProcs(int32_t index) {
  const MarkerRecord* m = At(index);
  return m == nullptr ? 0.0 : m->time;
}

bool AddMarker_MarkerProcs(uint8_t kind, int32_t number, double time, StrRef text, int32_t& index, StrVar message) {
  const TreeHandle& handle = State_StimBase.handle;
  if (!handle.dataFile.open) {
    Assign_Strings(message, "Markers: adding failed, no file open");
    return false;
  }
  if (!handle.writable) {
    Assign_Strings(message, "Markers: adding failed, file is read-only");
    return false;
  }
  if (handle.markerTree == nullptr || handle.markerRoot == nullptr) {
    Assign_Strings(message, "Markers: tree is NIL");
    return false;
  }
  // Steps back past every later marker, so a new marker goes after those with an equal time.
  // Adding 3 to times 1, 3, 3, 5 stops at p = 3, inserts tree entry 4 and returns index 3.
  int32_t p = Entries_Tree(handle.markerRoot);
  while (p > 0 && TimeOf(p - 1) > time) --p;
  auto* m = static_cast<MarkerRecord*>(Insert_Tree(handle.markerTree, handle.markerRoot, p + 1));
  if (m == nullptr) {
    Assign_Strings(message, "Markers: error adding marker");
    return false;
  }
  m->kind = kind;
  m->number = number;
  m->time = time;
  Assign_Strings(m->text, text);
  index = p;
  // The event line counts kinds from 1 and goes to the installed writer.
  if (Settings_Setup.WriteEvents) {
    char line[256] = "         mark-";
    AppendInt(line, kind + 1);
    Concat_Strings(line, " ");
    AppendInt(line, number);
    Concat_Strings(line, " (");
    AppendDate(line, time);
    Concat_Strings(line, "): ");
    Concat_Strings(line, m->text);
    eventWriter(StrRef(line, sizeof line - 1));
  }
  return true;
}

void DeleteMarker_MarkerProcs(int32_t index) {
  TreeNode node = At(index);
  if (node != nullptr) Delete_Tree(State_StimBase.handle.markerTree, node);
}

bool GetMarkerInfo_MarkerProcs(int32_t index, double& time, int32_t& number, uint8_t& kind, StrVar text) {
  const MarkerRecord* m = At(index);
  if (m == nullptr) return false;
  time = m->time;
  number = m->number;
  kind = m->kind;
  Assign_Strings(text, m->text);
  return true;
}

bool SetMarkerInfo_MarkerProcs(int32_t index, double time, int32_t number, uint8_t kind, StrRef text) {
  MarkerRecord* m = At(index);
  if (m == nullptr) return false;
  m->time = time;
  m->number = number;
  m->kind = kind;
  Assign_Strings(m->text, text);
  return true;
}

// With next set, only the marker after index is tried, and index is kept when that marker lies
// outside the span. Otherwise the search starts at index, or at the middle if index is out of
// range. It ends on the first marker inside the span. If all markers lie after the span, the
// result is FALSE. If there is none in the span, index stays on the last marker before from and
// acceptNearest is returned.
bool GetMarkerByTime_MarkerProcs(double from, double to, bool next, bool acceptNearest, int32_t& index) {
  const int32_t n = Entries_Tree(Root());
  if (n == 0) return false;
  if (next) {
    ++index;
    if (index > 0 && index < n && InSpan(TimeOf(index), from, to)) return true;
    --index;
    return false;
  }
  if (index < 0 || index >= n) index = n / 2;
  if (InSpan(TimeOf(index), from, to)) return FirstInSpan(index, from);
  if (TimeOf(index) > to) {
    const int32_t stride = std::max(2, (n - index) / 4);
    for (;;) {
      index = std::max(0, index - stride);
      if (TimeOf(index) < from) break;  // go on forwards from here
      if (TimeOf(index) <= to) return FirstInSpan(index, from);
      if (index == 0) return false;
    }
  }
  // Times 0, 10, ..., 90, span 55 to 58, invalid index: start at 5 (50); stride 2 reaches 70, past
  // the span, so back to 5 with stride 1. 60 is past too, so index stays 5 and the result is
  // acceptNearest.
  int32_t stride = n - index < 8 ? 2 : (n - index) / 4;
  for (;;) {
    index += stride;
    if (index < n) {
      if (TimeOf(index) >= from) {
        if (TimeOf(index) <= to) return FirstInSpan(index, from);
        index -= stride;
        // At stride 1 the marker after index already lies past to, so the span is empty.
        if (stride == 1) return acceptNearest;
        stride = 1;
      }
    } else if (stride == 1) {
      index = n - 1;
      return acceptNearest;
    } else {
      index -= stride;
      stride = 1;
    }
  }
}

bool GetMarkerText_MarkerProcs(int32_t index, StrVar text) {
  // Cleared first, so text is empty when there is no marker at index.
  Clear_Strings(text);
  const MarkerRecord* m = At(index);
  if (m == nullptr) return false;
  AppendDate(text, m->time);
  Concat_Strings(text, " marker[");
  AppendInt(text, m->number);
  Concat_Strings(text, "] ");
  Concat_Strings(text, m->text);
  return true;
}

void ListToNotebook_MarkerProcs(TextBuffer buffer, bool markersOnly) {
  if (Root() == nullptr) return;
  const int32_t n = GetEntries_MarkerProcs();
  if (buffer != nullptr) {
    if (n == 0 && markersOnly) return;
    WriteLine_TreeHooks("");
  } else {
    WriteLine_TreeHooks("");
    if (n == 0) {
      WriteLine_TreeHooks("There are no markers.");
      if (markersOnly) return;
    }
    if (markersOnly) {
      char line[64] = "Number of markers = ";
      AppendInt(line, n);
      WriteLine_TreeHooks(line);
    }
  }
  TreeNode pulsedRoot = State_StimBase.handle.pulsedRoot;
  // Series are merged in only for the full listing, walked from the first level-2 node through its
  // sisters.
  TreeNode series = markersOnly ? nullptr : SearchFirst_Tree(pulsedRoot, 2);
  if (series != nullptr && GetLevel_Tree(series) != 2) series = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const double time = TimeOf(i);
    TestTimeConversion_MarkerProcs(time);
    // A series is listed before every later marker; a series with a marker's exact time comes
    // after that marker.
    while (series != nullptr && static_cast<PulsedSeries*>(series)->time < time) {
      SeriesLine(buffer, series);
      series = NextSister_Tree(series);
    }
    char line[256] = {};
    GetMarkerText_MarkerProcs(i, line);
    Out(buffer, line);
  }
  // Series later than the last marker, or all of them when there are no markers.
  for (; series != nullptr; series = NextSister_Tree(series)) SeriesLine(buffer, series);
}

void TestTimeConversion_MarkerProcs(double) {}

void AddConvertedMarkers_MarkerProcs() {
  for (const ConvertedMarker_PulsedFile& m : ConvertedMarkers_PulsedFile) {
    int32_t index = 0;
    char message[128] = {};
    if (!AddMarker_MarkerProcs(m.kind, m.number, m.time, m.text, index, message)) WriteAlertLine_TreeHooks(message);
  }
  // Emptied even after failures, so no converted marker is ever added twice.
  ConvertedMarkers_PulsedFile.clear();
}
