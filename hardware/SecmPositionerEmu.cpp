/*
 * Emulates the stage controller's serial side. Write gathers bytes into lines at each CR, Answer
 * splits a line into a verb and axis items and builds the reply, and replies go to output at once
 * or wait in late until the delay has passed. Motion is never stepped: each axis keeps a start
 * position, a target and a shared start time, and its place is worked out from the emulated clock
 * and its speed whenever it is asked for. Rebase must run before any target or speed changes, so
 * that a move in progress goes on from where it has got to instead of jumping.
 */
#include "hardware/SecmPositionerEmu.h"

#include "hardware/EmuClock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Indexed by the number AxisIndex gives, to name an axis in query answers.
constexpr const char kAxisUpper[] = "XYZF";

int AxisIndex(char c) {
  switch (c) {
    case 'x': case 'X': return 0;
    case 'y': case 'Y': return 1;
    case 'z': case 'Z': return 2;
    case 'f': case 'F': return 3;
    default: return -1;
  }
}

// Fixed-point text with `decimals` places; r.ptr marks the end of the written characters.
std::string Number(double value, int decimals) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, r.ptr);
}

// Whole hundredths print with no decimals and others with three: 1250 gives "1250", 1250.5 gives
// "1250.500".
std::string Position(double hundredths) {
  const double whole = std::round(hundredths);
  return Number(hundredths, std::fabs(hundredths - whole) < 1e-9 ? 0 : 3);
}

// One "axis=value", "axis?" or "axis+" item of a command's arguments.
struct Item {
  // Stays -1 when the item's first character names no axis; every handler answers such an item
  // with :N-1.
  int axis = -1;
  bool query = false;
  bool hasValue = false;
  double value = 0.0;
};

// Reads the items after the verb; blanks around "=" are allowed.
int ParseItems(std::string_view text, Item* items, int max) {
  int n = 0;
  std::size_t i = 0;
  while (i < text.size() && n < max) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    Item item;
    // The item's first non-blank character is always taken as its axis, even when it names none.
    item.axis = AxisIndex(text[i]);
    ++i;
    std::size_t next = i;
    while (next < text.size() && text[next] == ' ') ++next;
    // Blanks are skipped only to reach ? or =, so "x = 5" and "x ?" parse like "x=5" and "x?". In
    // "x 5" the item ends after x, and "5" starts a new item with no axis.
    if (next < text.size() && (text[next] == '?' || text[next] == '=')) i = next;
    if (i < text.size() && text[i] == '?') {
      item.query = true;
      ++i;
    } else if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && text[i] == ' ') ++i;
      const std::size_t start = i;
      while (i < text.size() && text[i] != ' ') ++i;
      const std::string number(text.substr(start, i - start));
      char* end = nullptr;
      item.value = std::strtod(number.c_str(), &end);
      // hasValue is false when strtod reads no digits, as in "x=" or "x=abc"; "x=5abc" still gives
      // 5.
      item.hasValue = end != number.c_str();
    } else {
      while (i < text.size() && text[i] != ' ') ++i;
    }
    // Items beyond `max` are not read, and the rest of the text is ignored.
    items[n++] = item;
  }
  return n;
}

// Every axis goes on from where it is now toward its target.
void Rebase(SecmPositionerEmu& emu) {
  // Folds each axis's progress into position before moveStartNs restarts, so elapsed time is never
  // counted twice.
  for (int a = 0; a < SecmPositionerEmu::kAxes; ++a) emu.position[a] = Position_SecmPositionerEmu(emu, a);
  emu.moveStartNs = Now_EmuClock();
}

// Every axis stops where it is.
void Settle(SecmPositionerEmu& emu) {
  Rebase(emu);
  // With target equal to position, Position returns that value from now on and Moving reports
  // false.
  for (int a = 0; a < SecmPositionerEmu::kAxes; ++a) emu.target[a] = emu.position[a];
}

std::string Move(SecmPositionerEmu& emu, const Item* items, int n) {
  // An axis the command does not name goes on with its own move.
  double next[SecmPositionerEmu::kAxes];
  // Starting from the current targets keeps the moves of axes the command does not name.
  for (int a = 0; a < SecmPositionerEmu::kAxes; ++a) next[a] = emu.target[a];
  for (int k = 0; k < n; ++k) {
    // A bad item refuses the whole command before any axis changes, because targets are written
    // only after this loop.
    if (items[k].axis < 0 || !items[k].hasValue) return ":N-1";
    // Values are in 1/100 µm, so 100000 is 1 mm; the limits are checked in mm with a 1e-9
    // tolerance.
    const double mm = items[k].value / 1e5;
    const int a = items[k].axis;
    if (mm < emu.lowerMm[a] - 1e-9 || mm > emu.upperMm[a] + 1e-9) return ":N-21";
    // Within the limits a target is still cut at the mechanical ends, counted from the current
    // zero. With ends at ±500000 and zeroAt 100000, a target of 450000 becomes 400000.
    next[a] = std::clamp(items[k].value, emu.endLow[a] - emu.zeroAt[a], emu.endHigh[a] - emu.zeroAt[a]);
  }
  // Rebasing before the targets change lets axes already moving carry on from where they are.
  Rebase(emu);
  for (int a = 0; a < SecmPositionerEmu::kAxes; ++a) emu.target[a] = next[a];
  return ":A";
}

// The lower (or upper) limits; a query tells the end where it is nearer.
std::string Limits(SecmPositionerEmu& emu, const Item* items, int n, bool upper) {
  double* limits = upper ? emu.upperMm : emu.lowerMm;
  std::string answer = ":A";
  for (int k = 0; k < n; ++k) {
    if (items[k].axis < 0) return ":N-1";
    if (items[k].query) {
      const int a = items[k].axis;
      // The end is given in mm from the current zero. A query answers whichever is tighter, the
      // set limit or that end; with no ends the end is infinite and the limit is answered.
      const double endMm = ((upper ? emu.endHigh[a] : emu.endLow[a]) - emu.zeroAt[a]) / 1e5;
      answer += ' ';
      answer += kAxisUpper[a];
      answer += '=';
      answer += Number(upper ? std::min(limits[a], endMm) : std::max(limits[a], endMm), 6);
    } else if (items[k].hasValue) {
      // A set writes millimetres straight into the limit and moves no axis. The new limit is
      // applied only when the next m command is checked.
      limits[items[k].axis] = items[k].value;
    }
  }
  return answer;
}

std::string Speed(SecmPositionerEmu& emu, const Item* items, int n) {
  std::string answer = ":A";
  for (int k = 0; k < n; ++k) {
    // An item with no axis refuses the command, but queries already added to the answer are lost
    // with it.
    if (items[k].axis < 0) return ":N-1";
    if (items[k].query) {
      answer += ' ';
      answer += kAxisUpper[items[k].axis];
      answer += '=';
      answer += Number(emu.speedMmS[items[k].axis], 6);
    } else if (items[k].hasValue && items[k].value > 0.0) {
      // A new speed takes effect from here on; the moves go on.
      Rebase(emu);
      emu.speedMmS[items[k].axis] = items[k].value;
    }
  }
  return answer;
}

std::string Answer(SecmPositionerEmu& emu, std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // The verb ends at the first blank; without a blank the whole line is the verb and rest is
  // empty.
  const std::size_t blank = line.find(' ');
  const std::string_view verb = line.substr(0, blank);
  const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  Item items[8];
  const int n = ParseItems(rest, items, 8);
  if (verb == "who") return "SECM stage controller emulator";
  if (verb == "WHO") return "SECM stage controller emulator";
  if (verb == "VERSION") return "Version: 1.0";
  if (verb == "BUILD") return "Build: emulated";
  if (verb == "CDATE") return "Dec 14 2026";
  // B while any axis is short of its target, N otherwise.
  if (verb == "status") return Moving_SecmPositionerEmu(emu) ? "B" : "N";
  if (verb == "zero") {
    // Settle first stops every axis. Adding the stopped place to zeroAt then lets OnStage keep
    // reporting the stage's own position while the controller counts from 0 again.
    Settle(emu);
    for (int a = 0; a < SecmPositionerEmu::kAxes; ++a) {
      emu.zeroAt[a] += emu.position[a];
      emu.position[a] = emu.target[a] = 0.0;
    }
    return ":A";
  }
  if (verb == "halt") {
    Settle(emu);
    return ":A";
  }
  if (verb == "m") return Move(emu, items, n);
  // Answers each named axis's current position in the order asked, without its letter; any ? or
  // value on an item is ignored.
  if (verb == "w") {
    std::string answer = ":A";
    for (int k = 0; k < n; ++k) {
      if (items[k].axis < 0) return ":N-1";
      answer += ' ';
      answer += Position(Position_SecmPositionerEmu(emu, items[k].axis));
    }
    return answer;
  }
  if (verb == "sl") return Limits(emu, items, n, false);
  if (verb == "su") return Limits(emu, items, n, true);
  if (verb == "speed") return Speed(emu, items, n);
  // Matches either the verb itself or "getpitch" after a one-letter verb.
  if (verb == "getpitch" || (rest == "getpitch" && verb.size() == 1)) return ":A 6.35";
  if (verb == "Extra" && rest == "x?") {
    char status[64];
    // Sum and error are padded to four columns after the focus state.
    std::snprintf(status, sizeof status, "%s %4d %4d", emu.focusState.c_str(), emu.focusSum, emu.focusError);
    return status;
  }
  if (verb == "EXTRA" && rest == "y?") return "6.8";
  if (verb == "AL" && rest == "x?") return "X=23.0";
  if (verb == "LR" && rest == "x?") return "X=12.0";
  if (verb == "LK") {
    // Calibration steps move the unit on; locking needs a calibrated unit.
    const std::string_view step = rest.substr(0, rest.find(' '));
    // F=72 restarts the sequence from any state, each later step advances only from the state
    // before it, and F=85 drops a lock back to RL. Steps out of order leave the state as it was.
    if (step == "F=72") emu.focusState = "GL";
    if (step == "F=102" && emu.focusState == "GL") emu.focusState = "DI";
    if (step == "F=67" && emu.focusState == "DI") emu.focusState = "RL";
    if (step == "F=83" && emu.focusState == "RL") emu.focusState = "LK";
    if (step == "F=85" && emu.focusState == "LK") emu.focusState = "RL";
    return ":A";
  }
  if (verb == "UL" || verb == "RT" || verb == "LR") return ":A";
  // Accepted with :A and no effect on the emulation.
  static constexpr std::string_view kAccepted[] = {"MA", "j", "js", "be", "ttl", "um", "PC", "E", "AC", "WRDAC", "\xFFH"};
  for (std::string_view accepted : kAccepted) {
    if (verb == accepted) return ":A";
  }
  return ":N-1";
}

void Release(SecmPositionerEmu& emu) {
  // Late answers are released all together, and only once the clock has reached lateAtNs.
  if (!emu.late.empty() && Now_EmuClock() >= emu.lateAtNs) {
    emu.output += emu.late;
    emu.late.clear();
  }
}

}  // namespace

void Reset_SecmPositionerEmu(SecmPositionerEmu& emu) {
  emu = SecmPositionerEmu{};
  // Elapsed move time is measured from the reset; with position and target both 0, no axis moves.
  emu.moveStartNs = Now_EmuClock();
}

void SetTravel_SecmPositionerEmu(SecmPositionerEmu& emu, const double travelUm[SecmPositionerEmu::kAxes]) {
  for (int a = 0; a < SecmPositionerEmu::kAxes; ++a) {
    // Multiplying µm by 50 gives half the travel in 1/100 µm: 2000 µm gives ends at ±100000, or ±1
    // mm.
    const double half = travelUm[a] > 0.0 ? travelUm[a] * 50.0 : HUGE_VAL;
    emu.endLow[a] = -half;
    emu.endHigh[a] = half;
  }
}

void Write_SecmPositionerEmu(SecmPositionerEmu& emu, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Every byte other than CR, LF included, is kept in the pending line.
    if (bytes[i] != '\r') {
      emu.pendingLine += bytes[i];
      continue;
    }
    const std::string line = emu.pendingLine;
    emu.pendingLine.clear();
    // Counted and recorded even when silent, so commands that got no reply still show.
    ++emu.commandCount;
    emu.lastCommand = line;
    const std::string answer = Answer(emu, line) + "\r\n";
    // A silent emulator still carries out the command, so moves and state change without a reply.
    if (emu.silent) continue;
    if (emu.answerDelayNs > 0) {
      // Answers already due are released first. Every answer still waiting then shares the new
      // deadline, so a later command pushes back an earlier late answer.
      Release(emu);
      emu.late += answer;
      emu.lateAtNs = Now_EmuClock() + emu.answerDelayNs;
    } else {
      emu.output += answer;
    }
  }
}

std::size_t Waiting_SecmPositionerEmu(SecmPositionerEmu& emu) {
  Release(emu);
  return emu.output.size();
}

std::size_t Read_SecmPositionerEmu(SecmPositionerEmu& emu, char* bytes, std::size_t max) {
  Release(emu);
  // A read smaller than output leaves the rest, in order, for the next one.
  const std::size_t n = std::min(max, emu.output.size());
  emu.output.copy(bytes, n);
  emu.output.erase(0, n);
  return n;
}

double Position_SecmPositionerEmu(const SecmPositionerEmu& emu, int axis) {
  if (axis < 0 || axis >= SecmPositionerEmu::kAxes) return 0.0;
  const double from = emu.position[axis];
  const double to = emu.target[axis];
  const double seconds = static_cast<double>(Now_EmuClock() - emu.moveStartNs) * 1e-9;
  // mm/s to 1/100 µm per second.
  const double travelled = emu.speedMmS[axis] * 1e5 * std::max(seconds, 0.0);
  // Once the distance is covered the exact target is returned, which lets Moving compare with !=.
  if (travelled >= std::fabs(to - from)) return to;
  return from + (to > from ? travelled : -travelled);
}

double OnStage_SecmPositionerEmu(const SecmPositionerEmu& emu, int axis) {
  if (axis < 0 || axis >= SecmPositionerEmu::kAxes) return 0.0;
  // Adding zeroAt undoes the shift of every zero command since the reset.
  return Position_SecmPositionerEmu(emu, axis) + emu.zeroAt[axis];
}

bool Moving_SecmPositionerEmu(const SecmPositionerEmu& emu) {
  for (int a = 0; a < SecmPositionerEmu::kAxes; ++a) {
    if (Position_SecmPositionerEmu(emu, a) != emu.target[a]) return true;
  }
  return false;
}
