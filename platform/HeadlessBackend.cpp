/*
 * Runs the program without a window. Input comes from scripts or injected events kept in one
 * time-sorted pending list, and time is either a virtual counter or milliseconds of the steady
 * clock since realStart. ParseScript_Headless turns script text into steps through Parser;
 * RunScript_Headless resolves shot paths, hands answers to the responder and schedules everything
 * else. PollEvents then moves due entries into the program's EventQueue through Deliver, writing
 * shots between them, and on the virtual clock a wait jumps the counter to the next pending entry
 * instead of sleeping. All state lives in the single HeadlessState h, which Open resets.
 */
#include "platform/HeadlessBackend.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <thread>

#include "platform/Backend.h"
#include "platform/FdWatch.h"
#include "platform/FileSys.h"
#include "platform/KeyMap.h"
#include "platform/MacRoman.h"

namespace {

// Upper bound for one wait line, so each line adds at most a day to the script's running time.
constexpr int64_t kMaxWaitMillis = 1000LL * 60 * 60 * 24;  // one day per wait line
// Script coordinates must lie within plus or minus 2^20, so that after the check in Point they fit
// the int32_t fields of EventPoint.
constexpr int32_t kMaxCoordinate = 1 << 20;

// A pending entry: an event, or a screen shot to write when shot is not empty; line is the script
// line reported if that shot fails.
struct Timed {
  int64_t at;
  Event event;
  std::string shot;  // the file of a shot (Mac OS Roman), instead of the event
  int32_t line = 0;
};

// presents, cursorId and cursorVisible only record calls for the test accessors; the foreign
// fields describe a clipboard held by another program, as set by SetForeignClipboard_Headless.
struct HeadlessState {
  bool open = false;
  // Open does not touch this flag, so the chosen clock mode survives a reopen.
  bool virtualClock = true;
  int64_t virtualNow = 0;
  // Origin of the real clock: Now() in real mode counts milliseconds from here.
  std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
  std::deque<Timed> pending;  // sorted by time, stable for equal times
  int64_t presents = 0;
  int32_t cursorId = 0;
  bool cursorVisible = true;
  bool foreignClipboard = false;
  bool foreignHoldsText = false;
  std::string foreignText;
  std::vector<std::string> shotFailures;
};

HeadlessState h;
ShotWriter_Headless shotWriter = nullptr;
ClockListener_Headless clockListener = nullptr;

// The virtual clock moved on to `target`; the listener hears by how much.
void MoveVirtual(int64_t target) {
  // The virtual clock never goes back, and the listener hears only forward steps: moving from 100
  // to 250 tells it 150.
  const int64_t moved = target - h.virtualNow;
  if (moved <= 0) return;
  h.virtualNow = target;
  if (clockListener != nullptr) clockListener(moved);
}

int64_t Now() {
  if (h.virtualClock) return h.virtualNow;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - h.realStart).count();
}

void Schedule(Timed t) {
  // An entry due in the past is clamped to now, and event.when gets the same time, so the program
  // sees when the event was actually scheduled.
  t.at = std::max(t.at, Now());
  t.event.when = t.at;
  // upper_bound inserts after every entry of equal time: with entries at 10, 20 and 20, a new one
  // at 20 becomes the fourth, which keeps script order for simultaneous steps.
  auto it = std::upper_bound(h.pending.begin(), h.pending.end(), t.at,
                             [](int64_t value, const Timed& x) { return value < x.at; });
  h.pending.insert(it, std::move(t));
}

// A shot's file, or an answer's: a failure is kept with its script line.
void WriteShotFile(const std::string& path, int32_t line) {
  // This reason is reported when no writer has been installed.
  std::string error = "no screen to write";
  if (shotWriter != nullptr && shotWriter(path.c_str(), error)) return;
  h.shotFailures.push_back("line " + std::to_string(line) + ": " + MacRomanToUtf8(error));
}

void WriteShot(const Timed& t) { WriteShotFile(t.shot, t.line); }

// Posts due entries in order and returns how many events were posted; entries later than now stay
// pending.
int32_t Deliver(EventQueue& queue) {
  int32_t n = 0;
  const int64_t now = Now();
  while (!h.pending.empty() && h.pending.front().at <= now) {
    if (!h.pending.front().shot.empty()) {
      // The events before a shot are taken first, so that it shows what they did.
      if (n > 0) break;
      // A shot at the front is written here and delivery goes on with the entries after it.
      const Timed shot = std::move(h.pending.front());
      h.pending.pop_front();
      WriteShot(shot);
      continue;
    }
    // Due events beyond the queue's room wait here instead of being dropped:
    // a script may type far faster than the program reads.
    if (queue.Full()) break;
    queue.Post(h.pending.front().event);
    h.pending.pop_front();
    ++n;
  }
  return n;
}

// ---- backend table

bool Open(int32_t, int32_t, std::string&) {
  // Resets the schedule, virtual time, counters, cursor, foreign-clipboard flag and shot failures;
  // the clock mode, shot writer and clock listener are kept.
  h.open = true;
  h.pending.clear();
  h.virtualNow = 0;
  h.realStart = std::chrono::steady_clock::now();
  h.presents = 0;
  h.cursorId = 0;
  h.cursorVisible = true;
  h.foreignClipboard = false;
  h.shotFailures.clear();
  return true;
}

void Close() {
  h.open = false;
  h.pending.clear();
}

// Sleeps until the target time of the real clock, running the procedures of
// watched descriptors as they become ready; ends early once one ran.
void SleepUntil(int64_t target) {
  for (;;) {
    // Recomputed on each round because a dispatch can return before the target with no procedure
    // run.
    const int64_t left = target - Now();
    if (left <= 0) return;
    if (Count_FdWatch() == 0) {
      // An absolute deadline on the same origin as Now(), so target is met even if this call
      // starts late.
      std::this_thread::sleep_until(h.realStart + std::chrono::milliseconds(target));
      return;
    }
    // The time left is the dispatch timeout; once a procedure ran, the sleep ends so the caller
    // can deliver what it produced, otherwise the loop waits out the rest.
    if (Dispatch_FdWatch(left, -1) & kRan_FdWatch) return;
  }
}

// Returns the number of events posted, -1 when nothing at all is pending, or 0 when entries remain
// for later.
int32_t PollEvents(EventQueue& queue, int64_t timeoutMillis) {
  // Device input that has arrived is served whether or not events are due;
  // the virtual clock does not wait for it, as devices run on real time.
  const uint64_t runsBefore = Runs_FdWatch();
  if (Count_FdWatch() > 0) Dispatch_FdWatch(0, -1);
  int32_t n = Deliver(queue);
  if (n > 0) return n;
  // A zero timeout, or a device procedure that just ran, returns without waiting, so the caller
  // sees the device's effects before time moves on.
  if (timeoutMillis <= 0 || Runs_FdWatch() != runsBefore) return h.pending.empty() ? -1 : 0;
  int64_t target = Now() + timeoutMillis;
  // The wait ends at the next pending entry if that comes first: now 100, timeout 50 and an entry
  // at 120 give 120; with nothing pending, 150.
  if (!h.pending.empty()) target = std::min(target, h.pending.front().at);
  if (h.virtualClock) {
    // The jump makes the next entry due at once, so the second Deliver below finds it without any
    // real waiting.
    MoveVirtual(target);
  } else {
    SleepUntil(target);
  }
  n = Deliver(queue);
  if (n > 0) return n;
  return h.pending.empty() ? -1 : 0;
}

void Present(const Surface&, const Rect*, int32_t count) {
  // Only presents with at least one rectangle are counted.
  if (count > 0) ++h.presents;
}

bool Resize(int32_t, int32_t) { return true; }

// The virtual-clock capability is reported only while the virtual clock is on.
uint32_t Capabilities() { return kCapScripted | (h.virtualClock ? kCapVirtualClock : 0u); }

void Beep() {}

void SetCursor(int32_t id, bool visible) {
  h.cursorId = id;
  h.cursorVisible = visible;
}

// The program's own claim ends the foreign holder, so later reads report the clipboard as owned
// here.
void ClaimClipboard() { h.foreignClipboard = false; }

int32_t ReadClipboardText(std::string& macRoman) {
  if (!h.foreignClipboard) return kClipboardOwnedHere;
  if (!h.foreignHoldsText) return kClipboardNoText;
  macRoman = h.foreignText;
  return kClipboardText;
}

// Aggregate initialization is positional, so each entry must match the member order of Backend.
const Backend kHeadless = {
    "headless", Open,  Close,    PollEvents,     Present,        Resize, Now, Capabilities, Beep,
    SetCursor,  ClaimClipboard, ReadClipboardText, nullptr,
};

// ---- script parsing

std::vector<std::string_view> Words(std::string_view line) {
  // Splits on spaces and tabs only; the views point into line's text. "key  a\tcmd" gives key, a
  // and cmd.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool Number(std::string_view word, int64_t low, int64_t high, int64_t& value) {
  const char* end = word.data() + word.size();
  // from_chars accepts no leading '+' or blanks, and the whole word must be consumed: "12a" fails
  // because ptr stops at 'a'. The range check comes after parsing.
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc{} && ptr == end && value >= low && value <= high;
}

bool Modifier(std::string_view word, uint16_t& modifiers) {
  struct Name {
    const char* name;
    uint16_t bit;
  };
  // Several names share one bit, and a repeated modifier just sets its bit again.
  static constexpr Name kNames[] = {{"cmd", kCommandKey},     {"command", kCommandKey}, {"shift", kShiftKey},
                                    {"option", kOptionKey},   {"opt", kOptionKey},      {"alt", kOptionKey},
                                    {"control", kControlKey}, {"ctrl", kControlKey},    {"caps", kCapsLockKey}};
  for (const Name& n : kNames) {
    if (word == n.name) {
      modifiers |= n.bit;
      return true;
    }
  }
  return false;
}

// time is the sum of the waits read so far and becomes each step's at; pointer is the last mouse
// position, given as where to key and other non-mouse events.
struct Parser {
  std::vector<ScriptStep>& steps;
  std::string& error;
  int64_t time = 0;
  int lineNumber = 0;
  EventPoint pointer;

  // Always returns false so callers can write return Fail(...); the message reads "line N: words".
  bool Fail(const char* words) {
    error = "line " + std::to_string(lineNumber) + ": " + words;
    return false;
  }

  ScriptStep& Add(ScriptStepKind kind) {
    // Every step made from one line gets the same time, so a key's down and up, or a drag's three
    // events, are simultaneous.
    ScriptStep& step = steps.emplace_back();
    step.at = time;
    step.line = lineNumber;
    step.kind = kind;
    return step;
  }

  void Add(const Event& e) { Add(ScriptStepKind::Event).event = e; }

  // The rest of the line from word w on, without its trailing blanks.
  static std::string_view Rest(std::string_view line, std::string_view w) {
    // w is a view into line, so its offset comes from pointer difference; inner blanks stay: "shot
    // my pic.png " gives "my pic.png".
    std::string_view text = line.substr(std::size_t(w.data() - line.data()));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
  }

  bool Mods(const std::vector<std::string_view>& w, std::size_t from, uint16_t& modifiers) {
    for (std::size_t i = from; i < w.size(); ++i) {
      if (!Modifier(w[i], modifiers)) return Fail("unknown modifier");
    }
    return true;
  }

  bool Point(std::string_view x, std::string_view y, EventPoint& p) {
    int64_t a = 0;
    int64_t b = 0;
    // Both coordinates are checked before p is set, so p is unchanged on failure.
    if (!Number(x, -kMaxCoordinate, kMaxCoordinate, a) || !Number(y, -kMaxCoordinate, kMaxCoordinate, b)) {
      return Fail("bad coordinate");
    }
    p = {int32_t(a), int32_t(b)};
    return true;
  }

  void Key(EventKind kind, const KeyId& key, uint16_t modifiers) {
    Event e;
    e.kind = kind;
    e.keyCode = key.keyCode;
    e.character = key.character;
    e.modifiers = modifiers;
    e.where = pointer;
    Add(e);
  }

  void Mouse(EventKind kind, EventPoint p, uint16_t modifiers) {
    Event e;
    e.kind = kind;
    e.where = p;
    e.modifiers = modifiers;
    // Remembered so that later key events carry the mouse position.
    pointer = p;
    Add(e);
  }

  bool Line(std::string_view line) {
    // Everything from the first '#' is dropped, including inside type text and file names, so
    // those cannot contain '#'.
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) return true;
    const std::string_view cmd = w[0];
    uint16_t mods = 0;
    if (cmd == "wait") {
      int64_t ms = 0;
      // wait takes exactly one number from 0 to one day and only moves time on; it adds no step.
      if (w.size() != 2 || !Number(w[1], 0, kMaxWaitMillis, ms)) return Fail("wait needs milliseconds");
      time += ms;
      return true;
    }
    if (cmd == "key" || cmd == "keydown" || cmd == "keyup" || cmd == "autokey") {
      KeyId key;
      bool shift = false;
      if (w.size() < 2 || !KeyFromName_KeyMap(w[1], key, shift)) return Fail("unknown key");
      if (!Mods(w, 2, mods)) return false;
      // A name that needs shift on the US layout, such as "A" or "!", adds shift to the given
      // modifiers.
      if (shift) mods |= kShiftKey;
      // key gives a down then an up at the same time; autokey gives only an AutoKey event.
      if (cmd == "key" || cmd == "keydown") Key(EventKind::KeyDown, key, mods);
      if (cmd == "autokey") Key(EventKind::AutoKey, key, mods);
      if (cmd == "key" || cmd == "keyup") Key(EventKind::KeyUp, key, mods);
      return true;
    }
    if (cmd == "type") {
      // The text starts after "type" and one blank; any further blanks are typed as spaces, so
      // "type  a" types a space and then 'a'.
      std::string_view rest = line.substr(line.find("type") + 4);
      if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
      const std::string mac = Utf8ToMacRoman(rest);
      for (const char c : mac) {
        const uint8_t byte = uint8_t(c);
        // Control bytes and DEL are skipped; each other byte goes back to UTF-8 because
        // KeyFromName_KeyMap reads UTF-8 names.
        if (byte < 0x20 || byte == 0x7F) continue;
        KeyId key;
        bool shift = false;
        const std::string one(1, c);
        // The result is not checked: for any single byte from 0x20 on, KeyFromName_KeyMap sets the
        // character, with kVkUnknown as key code when the byte is off the layout.
        KeyFromName_KeyMap(MacRomanToUtf8(one), key, shift);
        Key(EventKind::KeyDown, key, shift ? kShiftKey : 0);
        Key(EventKind::KeyUp, key, shift ? kShiftKey : 0);
      }
      return true;
    }
    if (cmd == "move" || cmd == "down" || cmd == "up" || cmd == "click") {
      EventPoint p;
      // With fewer than three words the message is "needs X Y"; otherwise Point has already
      // written "bad coordinate".
      if (w.size() < 3 || !Point(w[1], w[2], p)) return w.size() < 3 ? Fail("needs X Y") : false;
      if (!Mods(w, 3, mods)) return false;
      if (cmd == "move") Mouse(EventKind::MouseMoved, p, mods);
      if (cmd == "down" || cmd == "click") Mouse(EventKind::MouseDown, p, mods);
      if (cmd == "up" || cmd == "click") Mouse(EventKind::MouseUp, p, mods);
      return true;
    }
    if (cmd == "drag") {
      EventPoint a;
      EventPoint b;
      if (w.size() < 5) return Fail("drag needs X1 Y1 X2 Y2");
      if (!Point(w[1], w[2], a) || !Point(w[3], w[4], b) || !Mods(w, 5, mods)) return false;
      // Down, move and up share one time; pointer ends at the second point.
      Mouse(EventKind::MouseDown, a, mods);
      Mouse(EventKind::MouseMoved, b, mods);
      Mouse(EventKind::MouseUp, b, mods);
      return true;
    }
    if (cmd == "suspend" || cmd == "resume" || cmd == "quit") {
      if (w.size() != 1) return Fail("takes no arguments");
      Event e;
      // quit gives a QuitRequest; suspend and resume give SuspendResume, with active true only for
      // resume.
      e.kind = cmd == "quit" ? EventKind::QuitRequest : EventKind::SuspendResume;
      e.active = cmd == "resume";
      e.where = pointer;
      Add(e);
      return true;
    }
    if (cmd == "resize") {
      int64_t width = 0;
      int64_t height = 0;
      if (w.size() != 3 || !Number(w[1], 64, 16384, width) || !Number(w[2], 64, 16384, height)) {
        return Fail("resize needs W H from 64 to 16384");
      }
      Event e;
      e.kind = EventKind::ScreenResized;
      e.width = int32_t(width);
      e.height = int32_t(height);
      Add(e);
      return true;
    }
    if (cmd == "answer" || cmd == "answer-shot") {
      // at is the index of the item word: answer ITEM, but answer-shot FILE ITEM, where the file
      // is a single word, unlike a shot's.
      const std::size_t at = cmd == "answer" ? 1 : 2;
      if (at == 2 && w.size() < 2) return Fail("answer-shot needs a file name");
      int64_t item = 0;
      if (w.size() <= at || !Number(w[at], 0, 255, item)) return Fail("answer needs an item number");
      ScriptStep& step = Add(ScriptStepKind::Answer);
      step.answer.item = int32_t(item);
      if (at == 2) step.file = std::string(w[1]);
      // The optional text is the rest of the line after the item: "answer 1 Save as me" gives item
      // 1 and the Mac OS Roman text "Save as me".
      if (w.size() > at + 1) step.answer.texts.push_back(Utf8ToMacRoman(Rest(line, w[at + 1])));
      return true;
    }
    if (cmd == "shot") {
      if (w.size() < 2) return Fail("shot needs a file name");
      // A shot's file is the whole rest of the line, so it may contain blanks.
      Add(ScriptStepKind::Shot).file = Rest(line, w[1]);
      return true;
    }
    return Fail("unknown command");
  }
};

}  // namespace

const Backend& HeadlessBackend() { return kHeadless; }

// On failure steps is emptied and error names the line; lines count from 1, blank and comment
// lines included.
bool ParseScript_Headless(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
  steps.clear();
  error.clear();
  Parser p{steps, error, 0, 0, {}};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Lines ending in CR LF are read like lines ending in LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++p.lineNumber;
    if (!p.Line(line)) {
      steps.clear();
      return false;
    }
    // A last line without a newline ends the loop here; after a final newline the text is empty
    // and the loop stops.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

namespace {

// A shot's file named from the working directory, as the program is about
// to leave it for its data folder. False with the reason when its folder is
// not there, so that a long run does not end without its picture.
bool ShotPath(const ScriptStep& step, std::string& path, std::string& error) {
  // Callers pass only steps with a non-empty file. A relative name gets the current folder in
  // front; if that folder cannot be read, the name stays relative.
  path = Utf8ToMacRoman(step.file);
  std::string folder;
  if (path.front() != '/' && CurrentFolder_FileSys(folder) == kNoError_FileSys) path = folder + path;
  const std::size_t slash = path.rfind('/');
  // The path needs a slash with a file name after it, and the folder up to that slash must exist:
  // "/tmp/" fails for want of a name.
  if (slash != std::string::npos && slash + 1 < path.size() && IsFolder_FileSys(path.substr(0, slash + 1))) {
    return true;
  }
  error = "line " + std::to_string(step.line) + ": shot: no folder for " + step.file;
  return false;
}

}  // namespace

// Every shot folder is checked before anything is scheduled, so a script that fails leaves nothing
// pending.
bool RunScript_Headless(std::string_view text, std::string& error) {
  std::vector<ScriptStep> steps;
  if (!ParseScript_Headless(text, steps, error)) return false;
  std::vector<std::string> paths(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].file.empty() && !ShotPath(steps[i], paths[i], error)) return false;
  }
  // All step times are offsets from this single start.
  const int64_t start = Now();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ScriptStep& step = steps[i];
    // Answers are handed to the responder now, in script order, whatever their time in the script.
    if (step.kind == ScriptStepKind::Answer) {
      if (paths[i].empty()) {
        PushAnswer_Responder(step.answer);
      } else {
        // With WriteShotFile installed, an answer's failed shot is listed with its line, just like
        // a shot's.
        InstallAnswerShot_Responder(WriteShotFile);
        PushAnswerWithShot_Responder(step.answer, paths[i], step.line);
      }
    } else {
      // Shot steps carry a path and become shot entries; event steps carry an empty path and are
      // delivered as events.
      Schedule({start + step.at, step.event, paths[i], step.line});
    }
  }
  return true;
}

void InjectEvent_Headless(const Event& e) { Schedule({e.when, e, {}, 0}); }

void SetShotWriter_Headless(ShotWriter_Headless writer) { shotWriter = writer; }

const std::vector<std::string>& ShotFailures_Headless() { return h.shotFailures; }

std::size_t Pending_Headless() { return h.pending.size(); }

void SetVirtualClock_Headless(bool virtualClock) {
  if (virtualClock == h.virtualClock) return;
  // Keep time monotonic across the switch.
  if (virtualClock) {
    // The flag is not flipped yet, so Now() still reads the real clock here.
    h.virtualNow = Now();
  } else {
    // realStart is moved back so the real clock continues from the virtual time: at virtualNow
    // 5000 it is set 5000 ms before the present, and Now() then reads 5000.
    h.realStart = std::chrono::steady_clock::now() - std::chrono::milliseconds(h.virtualNow);
  }
  h.virtualClock = virtualClock;
}

void AdvanceClock_Headless(int64_t millis) {
  // Ignored on the real clock and for steps that are not positive.
  if (h.virtualClock && millis > 0) MoveVirtual(h.virtualNow + millis);
}

void SetClockListener_Headless(ClockListener_Headless listener) { clockListener = listener; }

int64_t PresentCount_Headless() { return h.presents; }

int32_t CursorId_Headless() { return h.cursorId; }

bool CursorVisible_Headless() { return h.cursorVisible; }

void SetForeignClipboard_Headless(bool holdsText, std::string_view macRoman) {
  // Marks the clipboard as held by another program, with a copy of its text; ClaimClipboard ends
  // this.
  h.foreignClipboard = true;
  h.foreignHoldsText = holdsText;
  h.foreignText.assign(macRoman);
}
