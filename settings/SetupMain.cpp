/*
 * Reads or writes the main section of the settings text file through the shared TextFile state.
 * ToDisk_TextFile gives the direction, Line_TextFile holds the line being built or parsed, and a
 * nonzero ErrorNumber_TextFile makes every later key do nothing. ProcessMain_24 walks
 * Settings_Setup in a fixed key order. It hands plain values to the TextFile helpers and the
 * section's own forms to the Process* functions here; each writes a line on a store pass or finds
 * and parses one on a load pass. After reading, the file version picks old index bases and counts,
 * a file from the other platform gets its paths and window tops converted, and some values are
 * clamped.
 */
#include "settings/SetupMain.h"

#include "base/Decode.h"
#include "base/EncodeNext.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "settings/SetupContext.h"
#include "settings/SetupDefaults.h"
#include "settings/TextFile.h"

#include <cstring>

// A pass that is not writing to disk is a load pass; the read-only adjustments throughout the
// section test this.
static bool Reading_1() { return !ToDisk_TextFile; }
// True once any key of the pass has set an error; every Process* function here returns at once
// while it holds, so the first error stops the rest of the section.
static bool Busy_2() { return ErrorNumber_TextFile != 0; }

// Steps over one character, normally the comma between two values, but never past the string's end
// or the last slot of the line buffer.
static void SkipOne_3(int32_t& p) {
  if (p < kLineSize_TextFile - 1 && Line_TextFile[p] != '\0') ++p;
}

// Marks the pass failed with code -1 and builds the description as an opening quote, the key, then
// the text, which itself begins with the closing quote: key ActiveAmpl with "\": Amplifier
// incorrect." gives "ActiveAmpl": Amplifier incorrect.
static void SetError_4(StrRef key, const char* text) {
  ErrorNumber_TextFile = -1;
  Assign_Strings(ErrorDescr_TextFile, "\"");
  Concat_Strings(ErrorDescr_TextFile, key);
  Concat_Strings(ErrorDescr_TextFile, StrRef::FromC(text));
}

// Compares the name against each model from 0 up to and including kNoAmplifier_Setup, using that
// model's name for the given version and the case handling of EqualCap_Strings. The first match
// wins. On no match, model stays kNoAmplifier_Setup and the result is false.
bool NameToAmplifier_SetupFile(StrRef name, char version, uint8_t& model) {
  model = kNoAmplifier_Setup;
  for (uint8_t m = 0; m <= kNoAmplifier_Setup; ++m) {
    char candidate[32] = "";
    AmplifierName_Setup(m, version, candidate);
    if (EqualCap_Strings(name, candidate)) {
      model = m;
      return true;
    }
  }
  return false;
}

// A key missing from the file compares the name of the value in force, so
// the field keeps it instead of reading whatever the buffer held.
void ProcessAmplifier_21(StrRef key, uint8_t& model, char version) {
  if (Busy_2()) return;
  char name[32] = "";
  // The current model's name is put in the buffer before the string is processed, so a write pass
  // stores that name.
  AmplifierName_Setup(model, version, name);
  ProcessString_TextFile(key, name);
  if (!Reading_1()) return;
  // On a read the model is reset before matching, so a failed read or an unknown name both leave
  // kNoAmplifier_Setup; only the unknown name also sets the section's own error.
  model = kNoAmplifier_Setup;
  if (Busy_2()) return;
  if (!NameToAmplifier_SetupFile(name, version, model)) SetError_4(key, "\": Amplifier incorrect.");
}

// Same scheme as ProcessAmplifier_21 for the interface type: write its name, read a name back, and
// match it against every type from 0 through kNoInterface_Setup, leaving kNoInterface_Setup and an
// error when none fits.
void ProcessADBoard_22(StrRef key, uint8_t& type) {
  if (Busy_2()) return;
  char name[32] = "";
  InterfaceName_Setup(type, name);
  ProcessString_TextFile(key, name);
  if (!Reading_1()) return;
  type = kNoInterface_Setup;
  if (Busy_2()) return;
  for (uint8_t t = 0; t <= kNoInterface_Setup; ++t) {
    char candidate[32] = "";
    InterfaceName_Setup(t, candidate);
    if (EqualCap_Strings(name, candidate)) {
      type = t;
      return;
    }
  }
  SetError_4(key, "\": ADBoard incorrect.");
}

// Writes one separator character as a token that ExtractChar_19 reads back. Tab, line feed and
// carriage return become HT, LF and CR, a zero byte becomes an empty quoted pair, and any other
// character is quoted, so ';' is written as ";".
static void AppendChar_18(char c) {
  switch (c) {
    case '\t': Append_TextFile("HT"); break;
    case '\n': Append_TextFile("LF"); break;
    case '\r': Append_TextFile("CR"); break;
    case '\0': Append_TextFile("\"\""); break;
    default: {
      const char token[4] = {'"', c, '"', '\0'};
      Append_TextFile(token);
      break;
    }
  }
}

// Skips one optional comma and any spaces, then takes a two-letter name, a quoted single character
// or an empty pair (zero byte), and moves p past it. Tracing HT, ";" gives a tab with p advanced
// by 2, and then, after the comma and space are skipped, ';' with p advanced by 3.
static bool ExtractChar_19(StrRef key, int32_t& p, char& c) {
  if (Line_TextFile[p] == ',') ++p;
  while (Line_TextFile[p] == ' ') ++p;
  const char* at = Line_TextFile + p;
  if ((at[0] == 'H' && at[1] == 'T') || (at[0] == 'L' && at[1] == 'F') || (at[0] == 'C' && at[1] == 'R')) {
    c = at[0] == 'H' ? '\t' : at[0] == 'L' ? '\n' : '\r';
    p += 2;
    return true;
  }
  // The middle character is checked to be nonzero so the test stops at the line's end instead of
  // looking past it.
  if (at[0] == '"' && at[1] != '\0' && at[2] == '"') {
    c = at[1];
    p += 3;
    return true;
  }
  if (at[0] == '"' && at[1] == '"') {
    c = '\0';
    p += 2;
    return true;
  }
  // Any other text reports a missing quote for the key and leaves c unchanged.
  QuoteNotFound_TextFile(key);
  return false;
}

void ProcessASCIISeparator_20(StrRef key, char (&separator)[4]) {
  if (Busy_2()) return;
  // On a write, only the first two characters of the four-byte array are written, joined by ", ".
  if (!Reading_1()) {
    BeginLine_TextFile(key);
    AppendChar_18(separator[0]);
    Append_TextFile(", ");
    AppendChar_18(separator[1]);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  // Both characters default to space before parsing. The second is read only when the first
  // parsed, so a line that fails partway keeps spaces where the parse stopped.
  separator[0] = ' ';
  separator[1] = ' ';
  if (ExtractChar_19(key, pos, separator[0])) ExtractChar_19(key, pos, separator[1]);
}

// Paths from a file of the other platform get this platform's separators.
static void CheckPath_9(StrVar path) {
  // A FileOS of 1 marks a file stored on the other platform; only non-empty paths from such a file
  // get this platform's separators.
  if (Length_Strings(path) > 0 && Settings_Setup.FileOS == 1) ReplaceSeparator_IOFiles(path);
}

void ProcessPath_10(StrRef key, StrVar path) {
  if (Busy_2()) return;
  ProcessString_TextFile(key, path);
  // Separators are converted only after a read that set no error, never on a write.
  if (Reading_1() && !Busy_2()) CheckPath_9(path);
}

int16_t FixedWindowTop_7(int16_t top) {
  // On a load pass of a file with FileOS 1, a nonzero top is moved down by 14 (a stored 40 becomes
  // 54). Zero tops, files of this platform and write passes return the value unchanged.
  if (Reading_1() && top != 0 && Settings_Setup.FileOS == 1) return static_cast<int16_t>(top + 14);
  return top;
}

// Only a top that came from the file is adjusted; a missing key keeps its
// default as it is.
void ProcessWindowTop_8(StrRef key, int16_t& top) {
  if (Busy_2()) return;
  // ID_NotFound_TextFile is sampled before the read; a change across ProcessInt16_TextFile means
  // the key was missing, and the default top is then left unshifted.
  const int32_t notFound = ID_NotFound_TextFile;
  ProcessInt16_TextFile(key, top);
  if (Reading_1() && !Busy_2() && ID_NotFound_TextFile == notFound) top = FixedWindowTop_7(top);
}

// Parses count integers from p, skipping one separator character before each value after the
// first. The first value that fails reports an encoding error for the key and returns false;
// callers copy into their record only after success.
static bool ReadInts_5(StrRef key, int32_t& p, int32_t* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) SkipOne_3(p);
    if (!Int32_EncodeNext(Line_TextFile, p, values[i])) {
      EncodingError_TextFile(key);
      return false;
    }
  }
  return true;
}

// As ReadInts_5 for reals; skipFirst also skips one character before the first value, for when p
// still sits on the comma after a quoted string.
static bool ReadReals_6(StrRef key, int32_t& p, double* values, int32_t count, bool skipFirst) {
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0 || skipFirst) SkipOne_3(p);
    if (!Real_EncodeNext(Line_TextFile, p, values[i])) {
      EncodingError_TextFile(key);
      return false;
    }
  }
  return true;
}

// Both append a number to the line being built; Scientific_Decode gets a width, 9 for printer
// margins and 16 for channel values.
static void AppendInt_7(int32_t value) { Integer_Decode(value, Line_TextFile, 0); }
static void AppendReal_8(double value, int32_t width) { Scientific_Decode(value, Line_TextFile, width); }

// Writes left, bottom, right, top, font and size as six integers joined by ", ". A read parses all
// six before assigning any, so a bad line keeps the old descriptor. Each value is narrowed to
// int16_t, and adjustTop applies the platform top shift (false for the frame descriptor, true for
// the notebook's).
void ProcessWDescr_11(StrRef key, WindowDescriptor& d, bool adjustTop) {
  if (Busy_2()) return;
  if (!Reading_1()) {
    BeginLine_TextFile(key);
    const int16_t v[6] = {d.left, d.bottom, d.right, d.top, d.font, d.size};
    for (int32_t i = 0; i < 6; ++i) {
      if (i > 0) Append_TextFile(", ");
      AppendInt_7(v[i]);
    }
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  int32_t v[6] = {};
  if (!ReadInts_5(key, pos, v, 6)) return;
  d.left = static_cast<int16_t>(v[0]);
  d.bottom = static_cast<int16_t>(v[1]);
  d.right = static_cast<int16_t>(v[2]);
  d.top = static_cast<int16_t>(v[3]);
  d.font = static_cast<int16_t>(v[4]);
  d.size = static_cast<int16_t>(v[5]);
  if (adjustTop) d.top = FixedWindowTop_7(d.top);
}

// One line of four margins as scientific reals, then rows, columns and the frame and comment flags
// written as 1 or 0.
void ProcessPrinterParams_12(StrRef key, PrintLayout& l) {
  if (Busy_2()) return;
  if (!Reading_1()) {
    BeginLine_TextFile(key);
    const double m[4] = {l.leftMargin, l.rightMargin, l.topMargin, l.bottomMargin};
    for (int32_t i = 0; i < 4; ++i) {
      if (i > 0) Append_TextFile(", ");
      AppendReal_8(m[i], 9);
    }
    const int32_t rest[4] = {l.rows, l.columns, l.printFrame ? 1 : 0, l.printComment ? 1 : 0};
    for (int32_t v : rest) {
      Append_TextFile(", ");
      AppendInt_7(v);
    }
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  double m[4] = {};
  int32_t rest[4] = {};
  // The reals are read first, one separator is skipped, then the four integers; only a stored 1
  // counts as true for the flags, so 2 reads as false.
  if (!ReadReals_6(key, pos, m, 4, false)) return;
  SkipOne_3(pos);
  if (!ReadInts_5(key, pos, rest, 4)) return;
  l.leftMargin = m[0];
  l.rightMargin = m[1];
  l.topMargin = m[2];
  l.bottomMargin = m[3];
  l.rows = static_cast<int16_t>(rest[0]);
  l.columns = static_cast<int16_t>(rest[1]);
  l.printFrame = rest[2] == 1;
  l.printComment = rest[3] == 1;
}

// Scans forward to the next quote, skipping whatever lies before it such as a comma and spaces,
// copies up to the closing quote, and leaves pos just past it. An empty pair "" yields an empty
// string. A missing opening or closing quote reports QuoteNotFound_TextFile, and content longer
// than capacity - 1 reports InputOverflow_TextFile; both return false.
bool GetNextString_13(StrRef key, StrVar text, int32_t& pos) {
  while (Line_TextFile[pos] != '\0' && Line_TextFile[pos] != '"') ++pos;
  if (Line_TextFile[pos] != '"') {
    QuoteNotFound_TextFile(key);
    return false;
  }
  ++pos;
  const int32_t capacity = text.capacity();
  int32_t n = 0;
  while (Line_TextFile[pos] != '"') {
    if (Line_TextFile[pos] == '\0') {
      QuoteNotFound_TextFile(key);
      return false;
    }
    if (n >= capacity - 1) {
      InputOverflow_TextFile(key);
      return false;
    }
    text.chars[n++] = Line_TextFile[pos++];
  }
  // The capacity check keeps a zero-capacity target from being written at all.
  if (capacity > 0) text.chars[n] = '\0';
  ++pos;
  return true;
}

// A channel text is written with at most capacity - 1 characters, the most
// the channel reader takes back, and without the quotes and line ends that
// the reader would take for the end of the field or line: one such character
// in a channel name would otherwise make the whole stored file unreadable.
static void AppendQuoted_9(StrRef text) {
  Append_TextFile("\"");
  // At most capacity - 1 characters are taken, which matches the limit GetNextString_13 enforces
  // when reading the field back.
  const int32_t most = text.capacity() - 1;
  const int32_t length = text.length() < most ? text.length() : most;
  char field[kKeySize_TextFile * 4];
  int32_t n = 0;
  // The loop is also bounded by the local field buffer, one byte short of its size.
  for (int32_t i = 0; i < length && n < static_cast<int32_t>(sizeof field) - 1; ++i) {
    const char c = text[i];
    // A double quote becomes an apostrophe and CR or LF becomes a space; a"b is written as a'b.
    field[n++] = c == '"' ? '\'' : (c == '\r' || c == '\n') ? ' ' : c;
  }
  Append_TextFile(StrRef(field, n - 1));
  Append_TextFile("\"");
}

// A DAC channel line holds name, unit, scale, offset, mode and text. The quoted fields use
// AppendQuoted_9 and the two reals are written with width 16.
void ProcessDac_14(StrRef key, DacChannelRecord& r) {
  if (Busy_2()) return;
  if (!Reading_1()) {
    BeginLine_TextFile(key);
    AppendQuoted_9(r.name);
    Append_TextFile(", ");
    AppendQuoted_9(r.unit);
    Append_TextFile(", ");
    AppendReal_8(r.scale, 16);
    Append_TextFile(", ");
    AppendReal_8(r.offset, 16);
    Append_TextFile(", ");
    AppendInt_7(r.mode);
    Append_TextFile(", ");
    AppendQuoted_9(r.text);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  // Name and unit are read first; a failure in either stops the channel without touching scale,
  // offset or mode.
  if (!GetNextString_13(key, r.name, pos) || !GetNextString_13(key, r.unit, pos)) return;
  double v[2] = {};
  // skipFirst steps over the comma that follows the unit's closing quote.
  if (!ReadReals_6(key, pos, v, 2, true)) return;
  r.scale = v[0];
  r.offset = v[1];
  // A line that ends after the offset is taken as a channel with mode 0 and an empty text, not as
  // an error.
  if (Line_TextFile[pos] == '\0') {
    r.mode = 0;
    r.text[0] = '\0';
    return;
  }
  SkipOne_3(pos);
  int32_t mode = 0;
  // A number after the offset is kept as its low byte (257 gives mode 1). When a quoted text
  // follows directly, with no number, the mode defaults to 1.
  if (Int32_EncodeNext(Line_TextFile, pos, mode)) {
    SkipOne_3(pos);
    r.mode = static_cast<uint8_t>(mode & 0xFF);
  } else {
    r.mode = 1;
  }
  // An empty text forces mode 0, and a text that cannot be read clears both the text and the mode.
  if (GetNextString_13(key, r.text, pos)) {
    if (r.text[0] == '\0') r.mode = 0;
  } else {
    r.mode = 0;
    r.text[0] = '\0';
  }
}

// A parameter channel line holds text, name, unit, factor, offset, default value, the shown flag
// as 1 or 0, and the source byte.
void ProcessParam_16(StrRef key, ParamChannelRecord& r) {
  if (Busy_2()) return;
  if (!Reading_1()) {
    BeginLine_TextFile(key);
    AppendQuoted_9(r.text);
    Append_TextFile(", ");
    AppendQuoted_9(r.name);
    Append_TextFile(", ");
    AppendQuoted_9(r.unit);
    Append_TextFile(", ");
    AppendReal_8(r.factor, 16);
    Append_TextFile(", ");
    AppendReal_8(r.offset, 16);
    Append_TextFile(", ");
    AppendReal_8(r.defaultValue, 16);
    Append_TextFile(", ");
    AppendInt_7(r.shown ? 1 : 0);
    Append_TextFile(", ");
    AppendInt_7(r.source);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  if (!GetNextString_13(key, r.text, pos) || !GetNextString_13(key, r.name, pos) ||
      !GetNextString_13(key, r.unit, pos)) {
    return;
  }
  double v[3] = {};
  if (!ReadReals_6(key, pos, v, 3, true)) return;
  int32_t flags[2] = {};
  SkipOne_3(pos);
  // The integer flags are parsed in full before any field is assigned, so a short line leaves the
  // reals of the record unchanged.
  if (!ReadInts_5(key, pos, flags, 2)) return;
  r.factor = v[0];
  r.offset = v[1];
  r.defaultValue = v[2];
  // A loaded channel starts with its current value equal to the stored default.
  r.value = v[2];
  r.shown = flags[0] == 1;
  // Only a stored 1 makes the channel shown; the source keeps the low byte of the number read.
  r.source = static_cast<uint8_t>(flags[1] & 0xFF);
}

// Channel keys count from 1 whatever the index base of the pass.
static void ChannelKey(StrRef key, int32_t index, StrVar indexed) {
  // Key "DacTheo" with index 0 becomes "DacTheo1", since Integer_Decode appends the number to the
  // key.
  Assign_Strings(indexed, key);
  Integer_Decode(index + 1, indexed, 0);
}

// The indexed key is built in a buffer of the key size and then handled as an ordinary DAC line.
void ProcessIndexedDac_15(StrRef key, DacChannelRecord& r, int32_t index) {
  char indexed[kKeySize_TextFile];
  ChannelKey(key, index, indexed);
  ProcessDac_14(indexed, r);
}

void ProcessIndexedParam_17(StrRef key, ParamChannelRecord& r, int32_t index) {
  char indexed[kKeySize_TextFile];
  ChannelKey(key, index, indexed);
  ProcessParam_16(indexed, r);
}

// --- the section -----------------------------------------------------------

static void Bool_10(StrRef key, bool& v) { ProcessBool_TextFile(key, v); }
// Each wrapper sends one value type to its TextFile helper; Top_16 goes through ProcessWindowTop_8
// so window tops read from the file get the platform shift.
static void I16_11(StrRef key, int16_t& v) { ProcessInt16_TextFile(key, v); }
static void I8_12(StrRef key, int8_t& v) { ProcessByte_TextFile(key, v); }
static void U8_13(StrRef key, uint8_t& v) { ProcessOrdOfChar_TextFile(key, v); }
static void I32_14(StrRef key, int32_t& v) { ProcessInt32_TextFile(key, v); }
static void Real_15(StrRef key, double& v) { ProcessLongReal_TextFile(key, v); }
static void Top_16(StrRef key, int16_t& v) { ProcessWindowTop_8(key, v); }

// Builds each key as the window name plus a suffix, so "Osci" yields OsciLeft, OsciTop, OsciWidth,
// OsciHeight and OsciShow. Left and top are always processed; a null width, height or show pointer
// skips that key on both passes.
static void Window_17(const char* name, int16_t& left, int16_t& top, int16_t* width, int16_t* height,
                      bool* show) {
  char key[kKeySize_TextFile];
  Assign_Strings(key, StrRef::FromC(name));
  Concat_Strings(key, "Left");
  I16_11(key, left);
  Assign_Strings(key, StrRef::FromC(name));
  Concat_Strings(key, "Top");
  Top_16(key, top);
  if (width != nullptr) {
    Assign_Strings(key, StrRef::FromC(name));
    Concat_Strings(key, "Width");
    I16_11(key, *width);
  }
  if (height != nullptr) {
    Assign_Strings(key, StrRef::FromC(name));
    Concat_Strings(key, "Height");
    I16_11(key, *height);
  }
  if (show != nullptr) {
    Assign_Strings(key, StrRef::FromC(name));
    Concat_Strings(key, "Show");
    Bool_10(key, *show);
  }
}

// Windows without a size pass null for width and height. Prot gets no Show key from Window_17; its
// ProtShow is processed separately after the list font keys.
static void WindowPlaces_18(SettingsRecord& s) {
  Window_17("Osci", s.OsciLeft, s.OsciTop, &s.OsciWidth, &s.OsciHeight, &s.OsciShow);
  Window_17("Ctrl", s.CtrlLeft, s.CtrlTop, &s.CtrlWidth, &s.CtrlHeight, &s.CtrlShow);
  Window_17("Prot", s.ProtLeft, s.ProtTop, &s.ProtWidth, &s.ProtHeight, nullptr);
  I16_11("ProtListFont", s.ProtListFont);
  I16_11("ProtListFontSize", s.ProtListFontSize);
  Bool_10("ProtShow", s.ProtShow);
  Window_17("Marker", s.MarkerLeft, s.MarkerTop, nullptr, nullptr, &s.MarkerShow);
  Window_17("SolChanger", s.SolChangerLeft, s.SolChangerTop, nullptr, nullptr, &s.SolChangerShow);
  Window_17("Pgf", s.PgfLeft, s.PgfTop, nullptr, nullptr, &s.PgfShow);
  I8_12("PgfViewKind", s.PgfViewKind);
  Window_17("Setup", s.SetupLeft, s.SetupTop, nullptr, nullptr, nullptr);
  Window_17("Online", s.OnlineLeft, s.OnlineTop, nullptr, nullptr, nullptr);
  I16_11("OnlineFont", s.OnlineFont);
  I16_11("OnlineFontSize", s.OnlineFontSize);
  Bool_10("OnlineShow", s.OnlineShow);
  Window_17("Graph1", s.Graph1Left, s.Graph1Top, &s.Graph1Width, &s.Graph1Height, &s.Graph1Show);
  Window_17("Graph2", s.Graph2Left, s.Graph2Top, &s.Graph2Width, &s.Graph2Height, &s.Graph2Show);
  Window_17("Icon", s.IconLeft, s.IconTop, &s.IconWidth, &s.IconHeight, &s.IconShow);
  Window_17("ShowParam", s.ShowParamLeft, s.ShowParamTop, nullptr, nullptr, &s.ShowParamShow);
  Window_17("IOParam", s.IOParamLeft, s.IOParamTop, nullptr, nullptr, &s.IOParamShow);
  Window_17("Calculator", s.CalculatorLeft, s.CalculatorTop, &s.CalculatorWidth, nullptr, &s.CalculatorShow);
  Window_17("Parser", s.ParserLeft, s.ParserTop, &s.ParserWidth, nullptr, nullptr);
  U8_13("ShowLevel", s.ShowLevel);
  Window_17("Tree", s.TreeLeft, s.TreeTop, &s.TreeWidth, &s.TreeHeight, nullptr);
  I16_11("TreeFont", s.TreeFont);
  I16_11("TreeFontSize", s.TreeFontSize);
  Bool_10("TreeShow", s.TreeShow);
  U8_13("HighShow", s.HighShow);
  U8_13("LowShow", s.LowShow);
  U8_13("Tracing", s.Tracing);
  Window_17("LockIn", s.LockInLeft, s.LockInTop, nullptr, nullptr, &s.LockInShow);
  Window_17("Chirp", s.ChirpLeft, s.ChirpTop, nullptr, nullptr, &s.ChirpShow);
  Window_17("Photo", s.PhotoLeft, s.PhotoTop, &s.PhotoWidth, &s.PhotoHeight, &s.PhotoShow);
  Window_17("Ampl", s.AmplLeft, s.AmplTop, &s.AmplWidth, &s.AmplHeight, &s.AmplShow);
}

static void Hardware_19(SettingsRecord& s) {
  Bool_10("HideCompItems", s.HideCompItems);
  Bool_10("HideChargeItems", s.HideChargeItems);
  Bool_10("HideDensityItems", s.HideDensityItems);
  // AmplVersion is processed before both amplifier keys because the amplifier names are looked up
  // by that version.
  ProcessChar_TextFile("AmplVersion", s.AmplVersion);
  ProcessAmplifier_21("ActiveAmpl", s.ActiveAmpl, s.AmplVersion);
  ProcessAmplifier_21("OldAmpl", s.OldAmpl, s.AmplVersion);
  ProcessADBoard_22("ADBoard", s.ADBoard);
  U8_13("ADBoardNo", s.ADBoardNo);
  // After a read, any ADBoardNo of 6 or more is replaced by 3.
  if (Reading_1() && s.ADBoardNo >= 6) s.ADBoardNo = 3;
  I16_11("AmplBoards", s.AmplBoards);
  I16_11("AmplBoard2", s.AmplBoard2);
  I16_11("OldBoards", s.OldBoards);
  I16_11("OldBoards2", s.OldBoards2);
  Bool_10("Ymp16Quadro", s.Ymp16Quadro);
  I16_11("Probes", s.Probes);
  I16_11("MultiChannels", s.MultiChannels);
  // The byte array is processed with its full size in bytes.
  ProcessByteArray_TextFile("AdcInputRanges", s.AdcInputRanges, sizeof s.AdcInputRanges);
  Bool_10("Elec3Mode", s.Elec3Mode);
  Bool_10("AutoFilter", s.AutoFilter);
  Bool_10("ZapOnCellOnly", s.ZapOnCellOnly);
  Real_15("ZapDur", s.ZapDur);
  Real_15("ZapAmpl", s.ZapAmpl);
  Bool_10("LockInOn", s.LockInOn);
  Bool_10("SpectroscopyOn", s.SpectroscopyOn);
  Bool_10("UseBundle", s.UseBundle);
  I32_14("NextExpNumber", s.NextExpNumber);
}

// Plain keys only; none of these values is adjusted after reading.
static void TestZuzev_20(SettingsRecord& s) {
  I16_11("HoldOut", s.HoldOut);
  I16_11("CurrentIn", s.CurrentIn);
  I16_11("VoltageIn", s.VoltageIn);
  Real_15("WindowScaling", s.WindowScaling);
  Real_15("VCStimScale", s.VCStimScale);
  Real_15("CCStimScale", s.CCStimScale);
  Real_15("VmonInScale", s.VmonInScale);
  Real_15("VCAmplitude", s.VCAmplitude);
  Real_15("CCAmplitude", s.CCAmplitude);
  Real_15("VCDuration", s.VCDuration);
  Real_15("CCDuration", s.CCDuration);
  I8_12("VCTestZuzev", s.VCTestZuzev);
  I8_12("CCTestZuzev", s.CCTestZuzev);
  Real_15("TestFilterFactor", s.TestFilterFactor);
  Real_15("TestAmplitude", s.TestAmplitude);
  Real_15("TestVScale", s.TestVScale);
  Real_15("TestVOffset", s.TestVOffset);
  Real_15("TestTrigAmplitude", s.TestTrigAmplitude);
  I16_11("TestTrigChannel", s.TestTrigChannel);
  I16_11("TestTrigBit", s.TestTrigBit);
  I8_12("TestTrigMode", s.TestTrigMode);
  I8_12("TestTrace", s.TestTrace);
  I8_12("OldTestZuzevMode", s.OldTestZuzevMode);
  Bool_10("TestNoise", s.TestNoise);
  Bool_10("TestScalingEnabled", s.TestScalingEnabled);
  Bool_10("TestOverlay", s.TestOverlay);
  Bool_10("OneDigBit", s.OneDigBit);
  ProcessChar_TextFile("LastY5", s.LastY5);
  Bool_10("WasYmp5N", s.WasYmp5N);
  Bool_10("BackgroundEnabled", s.BackgroundEnabled);
}

static void Display_21(SettingsRecord& s) {
  Bool_10("ScientUnits", s.ScientUnits);
  Bool_10("TermIOClear", s.TermIOClear);
  Bool_10("TermWasVisible", s.TermWasVisible);
  Bool_10("AskForData", s.AskForData);
  I8_12("FileFlush", s.FileFlush);
  Bool_10("NotebookAutoStore", s.NotebookAutoStore);
  Bool_10("GrayBackTrace", s.GrayBackTrace);
  Bool_10("AutoShow", s.AutoShow);
  Bool_10("ZeroLine", s.ZeroLine);
  Bool_10("FreezeZeroLine", s.FreezeZeroLine);
  Bool_10("OverlayTraces", s.OverlayTraces);
  Bool_10("OverlaySweeps", s.OverlaySweeps);
  Bool_10("OverlayAll", s.OverlayAll);
  Bool_10("OverlayPages", s.OverlayPages);
  I8_12("ExportTime", s.ExportTime);
  Bool_10("ShowLeak", s.ShowLeak);
  Bool_10("SubtractLeak", s.SubtractLeak);
  Bool_10("SubtractZero", s.SubtractZero);
  Bool_10("AutoYScaling", s.AutoYScaling);
  Bool_10("ShowTreeInfo", s.ShowTreeInfo);
  Bool_10("WriteEvents", s.WriteEvents);
  Bool_10("FixedXWidth", s.FixedXWidth);
  Bool_10("FixedYScale", s.FixedYScale);
  Bool_10("SubRefSeries", s.SubRefSeries);
  Bool_10("SubTBuffers", s.SubTBuffers);
  Bool_10("SECM", s.SECM);
  I32_14("NotebookLength", s.NotebookLength);
  // The separator uses the section's own two-token form rather than a plain string.
  ProcessASCIISeparator_20("ASCIISeparator", s.ASCIISeparator);
  Bool_10("ASCIIHeaders", s.ASCIIHeaders);
  U8_13("LineEndMode", s.LineEndMode);
  I8_12("ExportTarget", s.ExportTarget);
  Bool_10("ExportSweep", s.ExportSweep);
  I8_12("ExportOnline", s.ExportOnline);
  Bool_10("ExportStimulus", s.ExportStimulus);
  I8_12("IgorOS", s.IgorOS);
  Bool_10("IgorGraph", s.IgorGraph);
  I8_12("IgorMode", s.IgorMode);
  Bool_10("IgorLayout", s.IgorLayout);
  Bool_10("IgorOneGraph", s.IgorOneGraph);
  I16_11("ExpTrace1", s.ExpTrace1);
  I16_11("ExpTrace2", s.ExpTrace2);
  I8_12("PgfPictMode", s.PgfPictMode);
  I8_12("PgfGridMode", s.PgfGridMode);
  I8_12("GridMode", s.GridMode);
  I16_11("GridXdigits", s.GridXdigits);
  I16_11("GridYdigits", s.GridYdigits);
  I16_11("NotebookDigits", s.NotebookDigits);
  I16_11("TimerDigits", s.TimerDigits);
  ProcessSet16_TextFile("Graph3D", s.Graph3D);
  Real_15("GraphdX", s.GraphdX);
  Real_15("GraphdY", s.GraphdY);
  Real_15("StartTime", s.StartTime);
  Real_15("EndTime", s.EndTime);
  Real_15("FixedXmin", s.FixedXmin);
  Real_15("FixedXmax", s.FixedXmax);
}

// entry indexes the record's arrays while keyIndex numbers the key, so the four entries 33 to 36
// can sit in fixed array slots but be keyed right after the pass's last trace (see
// ProcessMain_24).
static void TraceEntry_22(SettingsRecord& s, int32_t entry, int32_t keyIndex) {
  ProcessIndexedLongReal_TextFile("FixedYmin", s.FixedYmin[entry], keyIndex);
  ProcessIndexedLongReal_TextFile("FixedYmax", s.FixedYmax[entry], keyIndex);
  ProcessIndexedLongReal_TextFile("DispGain", s.DispGain[entry], keyIndex);
  ProcessIndexedLongReal_TextFile("DispOffset", s.DispOffset[entry], keyIndex);
  ProcessIndexedLongReal_TextFile("AutoGain", s.AutoGain[entry], keyIndex);
  ProcessIndexedLongReal_TextFile("AutoOffset", s.AutoOffset[entry], keyIndex);
  ProcessIndexedLongReal_TextFile("DigBandwidth", s.DigBandwidth[entry], keyIndex);
  ProcessIndexedSet16_TextFile("DrawKind", s.DrawKind[entry], keyIndex);
  ProcessIndexedInt16_TextFile("TcEnumerator", s.TcEnumerator[entry], keyIndex);
  ProcessIndexedByte_TextFile("TcKind", s.TcKind[entry], keyIndex);
}

// Every path goes through ProcessPath_10, so paths read from a file of the other platform get this
// platform's separators.
static void Paths_23(SettingsRecord& s) {
  ProcessPath_10("CommonPath", s.CommonPath);
  ProcessPath_10("DataFile", s.DataFile);
  ProcessPath_10("PgfFile", s.PgfFile);
  ProcessPath_10("OnlineFile", s.OnlineFile);
  ProcessPath_10("ProtocolFile", s.ProtocolFile);
  ProcessPath_10("BatchCommPath", s.BatchCommPath);
  ProcessPath_10("EquationsFile", s.EquationsFile);
  ProcessPath_10("DiaFilesPath", s.DiaFilesPath);
  ProcessPath_10("TempPath", s.TempPath);
}

static void IODisplay_24(SettingsRecord& s) {
  ProcessSet16_TextFile("ShowAdcs", s.ShowAdcs);
  Bool_10("ShowDigIn", s.ShowDigIn);
  Bool_10("ShowDigOut", s.ShowDigOut);
  Bool_10("HideCtrlPGF", s.HideCtrlPGF);
  Bool_10("HideCtrlProt", s.HideCtrlProt);
  Bool_10("ShowAmplState", s.ShowAmplState);
  Bool_10("ShowCapTrack", s.ShowCapTrack);
  Bool_10("ShowCSlow2", s.ShowCSlow2);
  I16_11("FixedProtocols", s.FixedProtocols);
  I16_11("AmplProtocols", s.AmplProtocols);
  // After a read, FixedProtocols is capped at 39 and AmplProtocols at 24; only the upper bounds
  // are enforced here.
  if (Reading_1()) {
    if (s.FixedProtocols > 39) s.FixedProtocols = 39;
    if (s.AmplProtocols > 24) s.AmplProtocols = 24;
  }
  I16_11("ShownValues", s.ShownValues);
  I16_11("ShownListValues", s.ShownListValues);
  Bool_10("ShowDacs", s.ShowDacs);
  I8_12("PhotoKind", s.PhotoKind);
  I8_12("ImagingKind", s.ImagingKind);
  Bool_10("Pagemir", s.Pagemir);
  I8_12("QK543SwitchModePG", s.QK543SwitchModePG);
  I8_12("QK543SwitchModeYMP", s.QK543SwitchModeYMP);
  U8_13("SerialOn", s.SerialOn);
  Bool_10("SerialWrite", s.SerialWrite);
  ProcessString_TextFile("SerialString", s.SerialString);
}

// DAC channels, ADC channels and user parameters use keys numbered from 1 through ChannelKey,
// whatever the pass's index base; the named parameters each use a plain key.
static void Channels_25(SettingsRecord& s) {
  for (int32_t i = 0; i < kDacChannels_Setup; ++i) ProcessIndexedDac_15("DacTheo", s.DacTheo[i], i);
  for (int32_t i = 0; i < kAdcChannels_Setup; ++i) ProcessIndexedParam_17("AdcTheo", s.AdcTheo[i], i);
  ProcessParam_16("IGain", s.IGain);
  ProcessParam_16("CSlow", s.CSlow);
  ProcessParam_16("RSeries", s.RSeries);
  ProcessParam_16("GLeak", s.GLeak);
  ProcessParam_16("CellPotential", s.CellPotential);
  ProcessParam_16("Temperature", s.Temperature);
  ProcessParam_16("RsValue", s.RsValue);
  ProcessParam_16("PipettePressure", s.PipettePressure);
  ProcessParam_16("RMSNoise", s.RMSNoise);
  ProcessParam_16("PipetteResistance", s.PipetteResistance);
  ProcessParam_16("SealResistance", s.SealResistance);
  ProcessParam_16("Bandwidth", s.Bandwidth);
  ProcessParam_16("LockInExtPhase", s.LockInExtPhase);
  for (int32_t i = 0; i < kUserParams_Setup; ++i) ProcessIndexedParam_17("UserParam", s.UserParam[i], i);
}

static void Later_26(SettingsRecord& s) {
  I16_11("SolLeft", s.SolLeft);
  Top_16("SolTop", s.SolTop);
  I8_12("ShowSol", s.ShowSol);
  Bool_10("SolBaseOn", s.SolBaseOn);
  ProcessString_TextFile("SolBaseFile", s.SolBaseFile);
  U8_13("SoundMode", s.SoundMode);
  // The IntSols and ExtSols keys for one index are processed together, through the TextFile
  // indexed helper.
  for (int32_t i = 0; i < 8; ++i) {
    ProcessIndexedInt32_TextFile("IntSols", s.IntSols[i], i);
    ProcessIndexedInt32_TextFile("ExtSols", s.ExtSols[i], i);
  }
  U8_13("AmplWindMode", s.AmplWindMode);
  Bool_10("ClearComment", s.ClearComment);
  Bool_10("WipeAtStart", s.WipeAtStart);
  Bool_10("TBufFullTrace", s.TBufFullTrace);
  Real_15("MinWaitTime", s.MinWaitTime);
  Real_15("ScrollRate", s.ScrollRate);
  ProcessByteArray_TextFile("WindowSwitch", s.WindowSwitch, sizeof s.WindowSwitch);
  I8_12("OnlineControl", s.OnlineControl);
  Bool_10("CompressVectors", s.CompressVectors);
  Bool_10("IncludeAnaHeaders", s.IncludeAnaHeaders);
}

bool ProcessMain_24(bool toDisk) {
  (void)toDisk;  // the pass already runs in this direction
  // A load pass of a file with FileVersion 931 or lower is treated as old. Its indexed keys start
  // from 1 instead of 0, and it has 16 trace entries where newer files have 32. IndexBase_TextFile
  // is set here for the whole pass, before any indexed key is processed.
  SettingsRecord& s = Settings_Setup;
  const bool oldFile = Reading_1() && s.FileVersion <= 931;
  IndexBase_TextFile = oldFile ? 1 : 0;
  const int32_t traceCount = oldFile ? 16 : 32;

  I16_11("ShownTraces", s.ShownTraces);
  U8_13("MaxStimTraces", s.MaxStimTraces);
  I32_14("NextMaxSamplePoints", s.NextMaxSamplePoints);
  I32_14("NextMaxStimPoints", s.NextMaxStimPoints);
  I32_14("MaxFileBytes", s.MaxFileBytes);
  Bool_10("StoreOnExit", s.StoreOnExit);
  Bool_10("VerifyExit", s.VerifyExit);
  Bool_10("BreakStore", s.BreakStore);

  ProcessColor_TextFile("HardRGB", s.HardRGB);
  ProcessColor_TextFile("BackRGB", s.BackRGB);
  ProcessColor_TextFile("TextRGB", s.TextRGB);
  ProcessColor_TextFile("TextLowRGB", s.TextLowRGB);
  ProcessColor_TextFile("ButtonRGB", s.ButtonRGB);
  ProcessColor_TextFile("SwitchOnRGB", s.SwitchOnRGB);
  ProcessColor_TextFile("SwitchOffRGB", s.SwitchOffRGB);
  ProcessColor_TextFile("WBackRGB", s.WBackRGB);
  ProcessColor_TextFile("TermWBackRGB", s.TermWBackRGB);
  ProcessColor_TextFile("OsciBackRGB", s.OsciBackRGB);
  ProcessColor_TextFile("TreeIconRGB", s.TreeIconRGB);
  ProcessColor_TextFile("TreeSelectRGB", s.TreeSelectRGB);
  ProcessColor_TextFile("TreeLineRGB", s.TreeLineRGB);
  // The loop runs from 0 through traceCount inclusive: 0 to 32 for a new file, 0 to 16 for an old
  // one.
  for (int32_t i = 0; i <= traceCount; ++i) {
    ProcessIndexedColor_TextFile("TraceRGB", s.TraceRGB[i], i);
    ProcessIndexedColor_TextFile("DimmedTraceRGB", s.DimmedTraceRGB[i], i);
  }
  // The four extra entries always sit in array slots 33 to 36, but their keys follow the last
  // trace. For a new file that gives keys 33 to 36; for an old file, keys 17 to 20 land in slots
  // 33 to 36.
  for (int32_t b = 1; b <= 4; ++b) {
    ProcessIndexedColor_TextFile("TraceRGB", s.TraceRGB[32 + b], traceCount + b);
    ProcessIndexedColor_TextFile("DimmedTraceRGB", s.DimmedTraceRGB[32 + b], traceCount + b);
  }

  ProcessColor_TextFile("GridRGB", s.GridRGB);
  ProcessColor_TextFile("FitRGB", s.FitRGB);
  ProcessWDescr_11("FrameWDescr", s.FrameWDescr, false);
  ProcessWDescr_11("NotebookWDescr", s.NotebookWDescr, true);
  I16_11("DialogFont", s.DialogFont);
  I16_11("DialogFontSize", s.DialogFontSize);

  WindowPlaces_18(s);
  Hardware_19(s);
  TestZuzev_20(s);
  Display_21(s);

  for (int32_t i = 0; i <= traceCount; ++i) TraceEntry_22(s, i, i);
  for (int32_t b = 1; b <= 4; ++b) TraceEntry_22(s, 32 + b, traceCount + b);
  // After a read, a zero AutoGain in entries 0 to 32 becomes 1.0; the extra entries 33 to 36 are
  // not touched.
  if (Reading_1()) {
    for (int32_t i = 0; i <= 32; ++i) {
      if (s.AutoGain[i] == 0.0) s.AutoGain[i] = 1.0;
    }
  }

  for (int32_t i = 0; i < 4; ++i) ProcessIndexedByte_TextFile("TBufScale", s.TBufScale[i], i);
  I32_14("OnlineSweeps", s.OnlineSweeps);
  I32_14("OnlineResults", s.OnlineResults);
  Bool_10("OnlineExtend", s.OnlineExtend);
  I32_14("OnlineMaxSwp", s.OnlineMaxSwp);
  I16_11("ActiveMethodIndex", s.ActiveMethodIndex);
  I16_11("MethodScrollOffset", s.MethodScrollOffset);
  I8_12("BatchCommKind", s.BatchCommKind);
  U8_13("BatchCommAddresses", s.BatchCommAddresses);
  U8_13("BatchCommTarget", s.BatchCommTarget);
  Bool_10("BatchCommNoWrite", s.BatchCommNoWrite);
  Bool_10("BatchCommSync", s.BatchCommSync);
  Bool_10("BatchCommPolling", s.BatchCommPolling);

  Paths_23(s);
  IODisplay_24(s);
  // The serial settings of a neighbouring module are processed in this same pass, in its
  // direction, placed between the I/O display keys and the channels, and only while no error is
  // pending.
  if (!Busy_2()) Neighbours_Setup.processSerialSettings(ToDisk_TextFile);
  Channels_25(s);

  ProcessString_TextFile("Username", s.Username);
  ProcessPrinterParams_12("PrinterParams", s.PrinterParams);
  I16_11("GraphsPerPage", s.GraphsPerPage);
  for (int32_t i = 0; i < 8; ++i) ProcessIndexedString_TextFile("TestSeries", s.TestSeries[i], i);
  ProcessString_TextFile("StartProtocol", s.StartProtocol);
  ProcessString_TextFile("NameDescr", s.NameDescr);
  Bool_10("AutoName", s.AutoName);

  // Old files carry 16 values and names (indices 0 to 15), newer ones 32 (indices 0 to 31).
  const int32_t values = oldFile ? 15 : 31;
  for (int32_t i = 0; i <= values; ++i) ProcessIndexedLongReal_TextFile("Value", s.Value[i], i);
  for (int32_t i = 0; i <= values; ++i) {
    ProcessIndexedString_TextFile("ValueName", s.ValueName[i], i);
    // An empty name read from the file is replaced by "Value-" and the index counted from 1, so
    // index 4 becomes "Value-5".
    if (Reading_1() && s.ValueName[i][0] == '\0') {
      Assign_Strings(s.ValueName[i], "Value-");
      Integer_Decode(i + 1, s.ValueName[i], 0);
    }
  }

  Later_26(s);
  // After reading a file of version 937 or lower, WindowSwitch entries 79 and 78 are set to 0 and
  // 3.
  if (Reading_1() && s.FileVersion <= 937) {
    s.WindowSwitch[79] = 0;
    s.WindowSwitch[78] = 3;
  }

  for (int32_t i = 0; i < 24; ++i) ProcessIndexedString_TextFile("AmplProtName", s.AmplProtName[i], i);
  for (int32_t i = 0; i < 4; ++i) ProcessIndexedString_TextFile("TBufEquation", s.TBufEquation[i], i);
  for (int32_t i = 0; i < 4; ++i) {
    ProcessIndexedLongReal_TextFile("TBufFactor", s.TBufFactor[i], i);
    ProcessIndexedLongReal_TextFile("TBufOffset", s.TBufOffset[i], i);
  }

  // ShowPgfLeaks is a file key only for program kind 2. Kind 3 forces it false and every other
  // kind forces it true, on both passes, so their files never carry the key.
  switch (Context_SetupProcs.programKind) {
    case 3: s.ShowPgfLeaks = false; break;
    case 2: Bool_10("ShowPgfLeaks", s.ShowPgfLeaks); break;
    default: s.ShowPgfLeaks = true; break;
  }
  // Reports false when any error is pending in the shared TextFile state at this point.
  return ErrorNumber_TextFile == 0;
}
