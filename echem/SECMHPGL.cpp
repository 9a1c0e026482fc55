#include "echem/SECMHPGL.h"

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/TermIO.h"
#include "datafile/FileIOStatus.h"
#include "dialog/InputDialog.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMPositionWindow.h"
#include "echem/SECMSettings.h"
#include "shell/Alert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

namespace S = HpglStatus_SECMHPGL;

// Instruction codes; 4 to 13 draw.
enum : uint8_t {
  kNone = 0,
  kDF = 1,
  kIN = 2,
  kSC = 3,
  kPU = 4,
  kPD = 5,
  kPA = 6,
  kPR = 7,
  kAA = 8,
  kAR = 9,
  kCI = 10,
  kEA = 11,
  kER = 12,
  kEW = 13,
  kOther = 14
};

struct Instruction {
  const char* letters;
  const char* word;
  int32_t max;
};
constexpr Instruction kTable[] = {{"", "", 0},
                                  {"DF", "reset", 0},
                                  {"IN", "reset", 0},
                                  {"SC", "scale", 4},
                                  {"PU", "pen_up", 2},
                                  {"PD", "pen_down", 2},
                                  {"PA", "plot_absolute", 2},
                                  {"PR", "plot_relative", 2},
                                  {"AA", "plot_absolute_arc", 4},
                                  {"AR", "plot_relative_arc", 4},
                                  {"CI", "circle", 2},
                                  {"EA", "plot_absolute_rect", 2},
                                  {"ER", "plot_relative_rect", 2},
                                  {"EW", "wedge", 4},
                                  {"", "not_implemented", 0}};

bool IsLine(uint8_t code) { return code >= kPU && code <= kPR; }

constexpr double kMetresPerUnit = 0.0254e-3;
constexpr double kDefaultChord = 5.0;
// A shape never has more phases than a parse has calls.
constexpr double kMostPhases = kMaxCalls_SECMHPGL;

struct Parser {
  double xPen = 0, yPen = 0;        // pen, plotter units
  double x2 = 0, y2 = 0;            // target; the current point once reached
  double xStart = 0, yStart = 0;    // centre, or a rectangle's start corner
  double radius = 0;
  double startAngle = 0;            // where an arc or wedge begins, degrees
  double argument[4] = {};
  int32_t arguments = 0;
  int32_t runPhase = 0, maxRunPhases = 0;
  bool relative = false;
  bool penDown = false;
  uint8_t lastInstruction = kNone;
  uint8_t active = kNone;
  // An unknown instruction whose text ran past the buffer: skipping goes on
  // after the refill.
  bool skipping = false;
  double xScale = 0, yScale = 0, xOffset = 0, yOffset = 0;
  double increment = 0;
  int32_t points = 0;
  // The test operations' mode: every step logged, the scaling fitted to the
  // Positions map, each point marked there.
  bool testMode = false;
  // The bulk of a drawing read with AVX2 where the processor has it.
  bool wide = true;
  double scalingRange = 1.0;
  // The step machine's calls that delivered a position in the parse.
  int32_t calls = 0;
};

Parser P;

void Reset() {
  P.xPen = P.yPen = P.x2 = P.y2 = P.xStart = P.yStart = P.radius = P.startAngle = 0;
  P.arguments = P.runPhase = P.maxRunPhases = 0;
  P.relative = P.penDown = P.skipping = false;
  P.lastInstruction = P.active = kNone;
}

void Deliver(double& x, double& y) {
  x = (P.xPen + P.xOffset) * P.xScale;
  y = (P.yPen + P.yOffset) * P.yScale;
}

// The message a step leaves: a word read or an error's text, logged in
// test mode. A step keeps it as the table's text; only the caller's copy is
// a string, so a parse of many points copies none.
void Tell(const char*& message, const char* text) {
  message = text;
  if (P.testMode && *text != '\0') WriteLine_TermIO(StrRef::FromC(text));
}

// A test mode's pen line of a delivery that reset the parser or changed the
// position or pen state the caller passed in.
void LogPen(bool reset, double x0, double y0, bool down0, double x, double y, bool down) {
  if (!P.testMode || (!reset && x == x0 && y == y0 && down == down0)) return;
  WriteString_TermIO("   X =");
  WriteEngineering_TermIO(x, 9, 8);
  WriteString_TermIO(", Y =");
  WriteEngineering_TermIO(y, 9, 8);
  WriteString_TermIO(down ? ", down" : ", up  ");
  WriteString_TermIO("   => Xpen =");
  WriteEngineering_TermIO(P.xPen, 9, 8);
  WriteString_TermIO(", Ypen =");
  WriteEngineering_TermIO(P.yPen, 9, 8);
  WriteLn_TermIO();
}

// Test mode: the square of corners (xmin, ymin) and (xmax, ymax) in plotter
// units fills the Positions map's present range.
void FitToMap(double xmin, double ymin, double xmax, double ymax) {
  double axmin = 0.0, axmax = 0.0, aymin = 0.0, aymax = 0.0;
  AxisRange_SECMPosition(axmin, axmax, aymin, aymax);
  if (!(xmax != xmin) || !(ymax != ymin)) return;
  P.xScale = (axmax - axmin) / (xmax - xmin);
  P.yScale = (aymax - aymin) / (ymax - ymin);
  P.xOffset = P.xScale != 0.0 ? axmin / P.xScale - xmin : 0.0;
  P.yOffset = P.yScale != 0.0 ? aymax / P.yScale - ymin : 0.0;
}

bool PenIsDown() {
  switch (P.active) {
    case kEA:
    case kER:
    case kEW: return true;
    case kCI: return P.runPhase >= 1 && P.runPhase < P.maxRunPhases;
    default: return P.penDown;
  }
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The chord angle of an arc, a circle or a wedge: an absent one is 5
// degrees, and none finer than half a degree or coarser than a half turn.
double Chord(int32_t index) {
  if (P.arguments <= index) return kDefaultChord;
  const double c = std::fabs(P.argument[index]);
  return std::clamp(c, 0.5, 180.0);
}

int32_t Phases(double sweep, double chord) {
  const double n = std::trunc(std::min(std::fabs(sweep) / chord + 0.999, kMostPhases));
  return static_cast<int32_t>(n);
}

// Arcs and wedges turn from where they begin, by k chords, never past the
// sweep; `sweep` carries the direction.
void ArcTarget(int32_t k, double sweep, double chord) {
  const double turned = std::min(k * chord, std::fabs(sweep)) * (sweep > 0 ? 1.0 : -1.0);
  const double theta = Radians(P.startAngle + turned);
  P.x2 = P.xStart + std::cos(theta) * P.radius;
  P.y2 = P.yStart + std::sin(theta) * P.radius;
}

// A target was reached: the next one, or the end of the instruction.
void Reached(uint8_t& status) {
  const int32_t k = ++P.runPhase;
  switch (P.active) {
    case kAA:
    case kAR:
      if (k <= P.maxRunPhases) {
        ArcTarget(k, P.argument[2], Chord(3));
        return;
      }
      break;
    case kCI:
      // Up to its start point, round with the pen down, up back to the centre.
      if (k < P.maxRunPhases) {
        ArcTarget(k, 360.0, Chord(1));
        return;
      }
      if (k == P.maxRunPhases) {
        P.x2 = P.xStart;
        P.y2 = P.yStart;
        return;
      }
      break;
    case kEA:
    case kER:
      if (k == 1) {
        P.y2 = P.argument[1];
        return;
      }
      if (k == 2) {
        P.x2 = P.xStart;
        return;
      }
      if (k == 3) {
        P.y2 = P.yStart;
        return;
      }
      break;
    case kEW:
      if (k < P.maxRunPhases) {
        ArcTarget(k, P.argument[2], Chord(3));
        return;
      }
      if (k == P.maxRunPhases) {
        P.x2 = P.xStart;
        P.y2 = P.yStart;
        return;
      }
      break;
    default: break;
  }
  P.active = kNone;
  status = S::Ready;
}

// One step of the instruction being drawn.
void Move(double& x, double& y, bool& penDown, uint8_t& status) {
  const double m = P.increment;
  // A plain root: the library's overflow-safe distance costs a sixth of a
  // parse, and plotter coordinates are far from overflowing.
  // The squared distance to the target; its root only when there is a step
  // length to compare it with.
  const auto squared = [] {
    const double dx = P.x2 - P.xPen, dy = P.y2 - P.yPen;
    return dx * dx + dy * dy;
  };
  const auto within = [m](double d2) { return d2 <= 0.0 || (m > 0.0 && std::sqrt(d2) <= 0.8 * m); };
  if (!PenIsDown()) {
    P.xPen = P.x2;
    P.yPen = P.y2;
    // A circle's pen-up moves lead to its next phase; any other ends here.
    if (P.active == kCI) {
      Reached(status);
    } else {
      status = S::Ready;
    }
  } else {
    double d2 = squared();
    while (status == S::Moving && within(d2)) {
      Reached(status);
      d2 = squared();
      if (status == S::Moving && !PenIsDown()) break;
    }
    if (status == S::Moving && PenIsDown()) {
      const double d = m > 0.0 ? std::sqrt(d2) : 0.0;
      if (m <= 0.0 || !std::isfinite(d)) {
        P.xPen = P.x2;
        P.yPen = P.y2;
      } else if (d > 0.0) {
        P.xPen += (P.x2 - P.xPen) * m / d;
        P.yPen += (P.y2 - P.yPen) * m / d;
      }
    }
  }
  penDown = PenIsDown();
  Deliver(x, y);
}

bool IsBlank(char c) { return c >= 1 && c <= 32; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool StartsNumber(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.'; }

// A number at text[pos]: its length, 0 when none starts there.
int32_t NumberLength(const char* text, int32_t pos, int32_t end) {
  int32_t i = pos;
  if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
  int32_t digits = 0;
  while (i < end && IsDigit(text[i])) ++i, ++digits;
  if (i < end && text[i] == '.') {
    ++i;
    while (i < end && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    int32_t j = i + 1;
    if (j < end && (text[j] == '-' || text[j] == '+')) ++j;
    if (j < end && IsDigit(text[j])) {
      while (j < end && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i - pos;
}

// How many characters at text[pos] could belong to one number were more to
// follow them: a sign, digits, a point and digits, an exponent's letter, its
// sign and digits, any of them still missing.
int32_t NumberPrefix(const char* text, int32_t pos, int32_t end) {
  int32_t i = pos;
  if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
  while (i < end && IsDigit(text[i])) ++i;
  if (i < end && text[i] == '.') ++i;
  while (i < end && IsDigit(text[i])) ++i;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
    while (i < end && IsDigit(text[i])) ++i;
  }
  return i - pos;
}

// The value of the n characters of a number at `text`; FALSE when they do
// not convert. Plotter numbers are short decimals: up to 15 digits without
// an exponent are an exact integer divided by an exact power of ten, one
// rounding, the value the general conversion gives; others take that.
bool NumberValue(const char* text, int32_t n, double& value) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* c = text;
  const char* end = text + n;
  const bool negative = c < end && *c == '-';
  if (c < end && (*c == '-' || *c == '+')) ++c;
  int64_t digits = 0;
  int32_t count = 0, decimals = 0;
  bool point = false, plain = true;
  for (; c < end && plain; ++c) {
    if (IsDigit(*c) && count < 15) {
      digits = digits * 10 + (*c - '0');
      ++count;
      if (point) ++decimals;
    } else if (*c == '.' && !point) {
      point = true;
    } else {
      plain = false;
    }
  }
  if (plain && count > 0) {
    value = static_cast<double>(digits) / kTens[decimals];
    if (negative) value = -value;
    return true;
  }
  const char* first = text + (*text == '+' ? 1 : 0);
  const auto [stop, ec] = std::from_chars(first, end, value, std::chars_format::general);
  return ec == std::errc() && stop == end && std::isfinite(value);
}

// Eight characters as one word, the first in the lowest byte.
uint64_t Word(const char* text) {
  uint64_t word = 0;
  std::memcpy(&word, text, sizeof word);
  return word;
}

// How many of a word's characters are digits before the first that is not.
// A byte's test only carries into the bytes after it, which the first
// non-digit ends anyway.
int32_t LeadingDigits(uint64_t word) {
  const uint64_t notDigit =
      ((word + 0x4646464646464646ULL) | (word - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
  return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

// The number a word of eight digit values (0 to 9, the first in the lowest
// byte) writes: its pairs, fours and eights joined by three multiplications.
uint64_t EightDigits(uint64_t v) {
  v = v * 10 + (v >> 8);
  constexpr uint64_t kMask = 0x000000FF000000FFULL;
  constexpr uint64_t kPairs = 100 + (1000000ULL << 32);
  constexpr uint64_t kFours = 1 + (10000ULL << 32);
  return (((v & kMask) * kPairs) + (((v >> 16) & kMask) * kFours)) >> 32;
}

// The value of a word's first n (1 to 8) digits: they move to the end of an
// eight-digit number of leading zeros.
uint64_t DigitsValue(uint64_t word, int32_t n) {
  return EightDigits((word - 0x3030303030303030ULL) << (8 * (8 - n)));
}

// The usual plotter number (up to seven digits before and after the point,
// no exponent) read a word at a time, so that its length costs no branch a
// character: its length and value, the same integer over the same power of
// ten as the character loop. FALSE for any other text, which the general
// reading then takes; it needs 24 characters before `end`.
bool ReadShortNumber(const char* text, int32_t pos, int32_t end, int32_t& length, double& value) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  static constexpr uint64_t kWholeTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  if constexpr (std::endian::native != std::endian::little) return false;
  if (end - pos < 24) return false;
  const char* c = text + pos;
  const bool negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  const uint64_t wholeWord = Word(c);
  const int32_t whole = LeadingDigits(wholeWord);
  if (whole == 8) return false;
  uint64_t digits = whole > 0 ? DigitsValue(wholeWord, whole) : 0;
  const char* after = c + whole;
  int32_t decimals = 0;
  if (*after == '.') {
    ++after;
    const uint64_t fractionWord = Word(after);
    decimals = LeadingDigits(fractionWord);
    if (decimals == 8) return false;
    if (decimals > 0) digits = digits * kWholeTens[decimals] + DigitsValue(fractionWord, decimals);
    after += decimals;
  }
  if (whole + decimals == 0 || *after == 'e' || *after == 'E') return false;
  value = static_cast<double>(digits) / kTens[decimals];
  if (negative) value = -value;
  length = static_cast<int32_t>(after - (text + pos));
  return true;
}

enum class Read { Instruction, End, NeedText, Error };

// A line instruction's next pair as the bulk of a drawing writes it:
// ",x,y" without blanks, followed by a comma (more pairs) or a semicolon.
struct Pair {
  double a = 0.0, b = 0.0;
  int32_t next = 0;     // where reading goes on
  bool ends = false;    // a semicolon ended the instruction
};

// FALSE for any other text at `pos`, which the character by character
// reading then takes.
bool ReadPair(const char* text, int32_t end, int32_t pos, Pair& pair) {
  if (pos < 0 || pos >= end || text[pos] != ',') return false;
  int32_t n1 = 0, n2 = 0;
  const int32_t first = pos + 1;
  if (!ReadShortNumber(text, first, end, n1, pair.a) || text[first + n1] != ',') return false;
  const int32_t second = first + n1 + 1;
  if (!ReadShortNumber(text, second, end, n2, pair.b)) return false;
  const int32_t after = second + n2;
  if (IsBlank(text[after])) return false;
  pair.ends = text[after] == ';';
  pair.next = pair.ends ? after + 1 : after;
  return true;
}

// The parser as reading the pair's instruction leaves it.
void TakePair(const Pair& pair) {
  P.arguments = 2;
  P.argument[0] = pair.a;
  P.argument[1] = pair.b;
  P.runPhase = 0;
  if (pair.ends) P.lastInstruction = kNone;
}

// 64 characters from a pair's first, by the kinds a drawing's pairs are
// made of: bit i for the i-th character. Numbers are the runs of digits,
// points and signs; the gaps between them blanks and commas.
struct Block {
  const char* text = nullptr;
  uint64_t digit = 0, point = 0, sign = 0, comma = 0, blank = 0;
  uint64_t starts = 0, ends = 0;  // the first and last characters of the numbers not yet read
  int32_t usable = 0;             // characters before the first of any other kind
};

// What no pair read from a block holds, from its kinds: any other
// character, a sign inside a number, a point that follows another across
// digits only, and a comma that follows another across blanks only. A
// carry added where such a run begins stops on the character after it.
[[gnu::always_inline]] inline uint64_t Refused(uint64_t number, uint64_t point, uint64_t sign, uint64_t comma,
                                               uint64_t blank) {
  const uint64_t starts = number & ~(number << 1);
  const uint64_t digits = number & ~point;
  return ~(number | comma | blank) | (sign & ~starts) | ((digits + (point << 1)) & point) |
         ((blank + (comma << 1)) & comma);
}

Block Classify(const char* text) {
  Block b;
  b.text = text;
#if defined(__SSE2__)
  for (int32_t i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
    const auto bits = [i](__m128i m) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))) << (16 * i);
    };
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    b.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
    b.point |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    b.sign |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('+'))));
    b.comma |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    b.blank |= bits(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_setzero_si128()), _mm_cmpgt_epi8(_mm_set1_epi8(33), v)));
  }
#else
  for (int32_t i = 0; i < 64; ++i) {
    const char c = text[i];
    const uint64_t bit = uint64_t{1} << i;
    if (IsDigit(c)) b.digit |= bit;
    if (c == '.') b.point |= bit;
    if (c == '-' || c == '+') b.sign |= bit;
    if (c == ',') b.comma |= bit;
    if (IsBlank(c)) b.blank |= bit;
  }
#endif
  const uint64_t number = b.digit | b.point | b.sign;
  b.starts = number & ~(number << 1);
  b.ends = number & ~(number >> 1);
  const uint64_t refused = Refused(number, b.point, b.sign, b.comma, b.blank);
  b.usable = refused == 0 ? 64 : std::countr_zero(refused);
  return b;
}

// The place of the lowest bit of a word known not to be zero: without the
// test for zero the general count must make.
[[gnu::always_inline]] inline int32_t LowestBit(uint64_t nonZero) { return __builtin_ctzll(nonZero); }

// The value of the number of characters s to e of a block, the next one
// not yet read: FALSE unless it is a plain one of up to seven digits before
// and after the point, whose value is then the one the character by
// character reading gives. Its point, if any, is taken off the block's.
// The number ends before the block's last two characters.
[[gnu::always_inline]] inline bool BlockNumber(Block& b, int32_t s, int32_t e, double& value) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  static constexpr uint64_t kWholeTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  // A sign only in front and at most one point, as the block's usable part
  // holds no other: the lowest point left is this number's when it lies
  // before its end, those of the numbers before it being taken.
  const int32_t lowest = LowestBit(b.point | uint64_t{1} << 63);
  const bool hasPoint = lowest <= e;
  b.point = hasPoint ? b.point & (b.point - 1) : b.point;
  const char c = b.text[s];
  const int32_t first = s + static_cast<int32_t>(c == '-' || c == '+');
  const int32_t point = hasPoint ? lowest : e + 1;
  const int32_t whole = point - first;
  const int32_t decimals = hasPoint ? e - point : 0;
  // Neither count is below zero: from one to seven digits is the usual number.
  if (static_cast<uint32_t>(whole + decimals - 1) < 7) {
    // The number lies in one word: the digits after the point move down a
    // place over it, and those past the number become zeros. The eight
    // digits are the number times 10^(8 - whole - decimals), which a
    // division by 10^(8 - whole) takes back to the very quotient of the
    // number over 10^decimals: one exact integer over an exact power of ten.
    static constexpr uint64_t kFirst[] = {0,
                                          0xFF,
                                          0xFFFF,
                                          0xFFFFFF,
                                          0xFFFFFFFF,
                                          0xFFFFFFFFFF,
                                          0xFFFFFFFFFFFF,
                                          0xFFFFFFFFFFFFFF};
    static constexpr double kTensToEight[] = {1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1};
    const uint64_t word = Word(b.text + first);
    const uint64_t below = kFirst[whole];
    // Without a point the characters past the number are the ones cleared.
    const uint64_t joined = (word & below) | ((word >> 8) & ~below);
    const uint64_t eight = EightDigits((joined - 0x3030303030303030ULL) & kFirst[whole + decimals]);
    value = static_cast<double>(eight) / kTensToEight[whole];
  } else {
    if (whole > 7 || decimals > 7 || whole + decimals == 0) return false;
    const uint64_t digits = DigitsValue(Word(b.text + first), whole) * kWholeTens[decimals] +
                            DigitsValue(Word(b.text + point + 1), decimals);
    value = static_cast<double>(digits) / kTens[decimals];
  }
  if (c == '-') value = -value;
  return true;
}

// The block's next pair, where the one before it ended (or at its start):
// blanks and at most one comma, a number, such a gap, a number, blanks,
// then the character that tells whether the instruction goes on, all as
// the character by character reading takes them. `pair.next` and `last`,
// the place of that character, count from the block's first. FALSE for any
// other text.
[[gnu::always_inline]] inline bool BlockPair(Block& b, Pair& pair, int32_t& last) {
  const auto take = [&b](int32_t& s, int32_t& e) {
    if (b.starts == 0) return false;
    s = LowestBit(b.starts);
    e = LowestBit(b.ends);  // every number that starts ends
    b.starts &= b.starts - 1;
    b.ends &= b.ends - 1;
    return true;
  };
  int32_t s1 = 0, e1 = 0, s2 = 0, e2 = 0;
  if (!take(s1, e1) || !take(s2, e2) || e2 >= 62) return false;
  const int32_t t = e2 + 1 + LowestBit(~(b.blank >> (e2 + 1)));
  if (t > b.usable || t > 63) return false;
  // A number the letter of an exponent follows is read whole by the character by character reading.
  if ((b.text[e2 + 1] | 0x20) == 'e') return false;
  if (!BlockNumber(b, s1, e1, pair.a) || !BlockNumber(b, s2, e2, pair.b)) return false;
  pair.ends = b.text[t] == ';';
  pair.next = pair.ends ? t + 1 : t;
  last = t;
  return true;
}

#if defined(__SSE2__) && defined(__x86_64__)
// The bulk of a drawing is read 64 characters at a time with AVX2's 32-byte
// comparisons, byte shuffles and multiply-adds and BMI's bit steps, which
// x86-64 processors have had since 2013 (the program checks as it runs);
// on older ones every pair goes to the block reading.
#define QB_HPGL_PAIRS gnu::target("avx2,bmi,bmi2")

// A number of up to eight characters, digits and at most one point, is
// known for reading by its key: the bit of its length, and the bit of its
// point's place below it, if it has one.
constexpr uint32_t kKeys = 512;

// By key: which of the number's characters goes to each byte of a word that
// holds its digits alone, the last in the last byte and zeros (0x80) before
// the first.
constexpr auto kDigitPlaces = [] {
  std::array<uint64_t, kKeys> places{};
  for (uint32_t length = 1; length <= 8; ++length) {
    for (uint32_t point = 0; point <= length; ++point) {
      const uint32_t count = point < length ? length - 1 : length;
      uint64_t word = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        const uint32_t k = j + count - 8;  // the digit's place among the digits
        const uint64_t from = j + count < 8 ? 0x80 : k < point ? k : k + 1;
        word |= from << (8 * j);
      }
      places[(1U << length) | (point < length ? 1U << point : 0)] = word;
    }
  }
  return places;
}();

// By sign (a '-' in front: kKeys more) and key: what the number's digits
// are divided by, the power of ten of its decimals, negative for a negative
// number (which gives -0 for "-0", as negating does).
constexpr auto kDivisors = [] {
  std::array<double, 2 * kKeys> divisors{};
  const double ten[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  for (uint32_t length = 1; length <= 8; ++length) {
    for (uint32_t point = 0; point <= length; ++point) {
      const uint32_t key = (1U << length) | (point < length ? 1U << point : 0);
      const double divisor = point < length ? ten[length - point - 1] : 1.0;
      divisors[key] = divisor;
      divisors[kKeys + key] = -divisor;
    }
  }
  return divisors;
}();

// The values of two numbers whose characters start at `a` and `b`, by their
// keys with their signs: their digits are shuffled into the two halves of
// one register, joined by multiply-adds into two exact integers and divided
// by their signed powers of ten, the same quotients as the character by
// character reading.
[[gnu::always_inline, QB_HPGL_PAIRS]] inline __m128d TwoValues(const char* a, const char* b, uint64_t key1,
                                                               uint64_t key2, uint64_t signed1, uint64_t signed2) {
  const __m128i text = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
  // The second number's places point into the upper half; zeros stay zeros.
  const __m128i places = _mm_set_epi64x(static_cast<int64_t>(kDigitPlaces[key2] | 0x0808080808080808ULL),
                                        static_cast<int64_t>(kDigitPlaces[key1]));
  const __m128i digits = _mm_and_si128(_mm_shuffle_epi8(text, places), _mm_set1_epi8(0x0F));
  const __m128i twos = _mm_maddubs_epi16(digits, _mm_set1_epi16(0x010A));
  const __m128i fours = _mm_madd_epi16(twos, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  return _mm_div_pd(_mm_cvtepi32_pd(eights), _mm_set_pd(kDivisors[signed2], kDivisors[signed1]));
}

// 64 characters from a pair's first for the wide reading: each number is
// its digits and point, a sign in front of them or none. Blocks with a sign
// that no digit or point follows, or a point with no digit beside it, are
// read no further than before them.
struct WideBlock {
  const char* text = nullptr;
  uint64_t firsts = 0, ends = 0;  // the first and last digit or point of the numbers not yet read
  uint64_t point = 0, negative = 0, blank = 0;  // `negative`: the firsts of numbers after a '-'
  int32_t usable = 0;  // characters before the first of any other kind
};

// Bit masks of the characters equal to c, and of those in [low, low + span].
[[gnu::always_inline, QB_HPGL_PAIRS]] inline uint64_t Equal(__m256i v, char c, int32_t half) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)))))
         << (32 * half);
}
[[gnu::always_inline, QB_HPGL_PAIRS]] inline uint64_t Within(__m256i v, char low, char span, int32_t half) {
  const __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
  const __m256i in = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(span)), d);
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(in))) << (32 * half);
}

// The kinds from two 32-character comparisons.
[[gnu::always_inline, QB_HPGL_PAIRS]] inline WideBlock ClassifyWide(const char* text) {
  uint64_t digit = 0, point = 0, minus = 0, plus = 0, comma = 0, blank = 0;
  for (int32_t i = 0; i < 2; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32 * i));
    digit |= Within(v, '0', 9, i);
    point |= Equal(v, '.', i);
    minus |= Equal(v, '-', i);
    plus |= Equal(v, '+', i);
    comma |= Equal(v, ',', i);
    blank |= Within(v, 1, 31, i);
  }
  const uint64_t sign = minus | plus, figures = digit | point;
  WideBlock b;
  b.text = text;
  b.firsts = figures & ~(figures << 1);
  b.ends = figures & ~(figures >> 1);
  b.point = point;
  b.negative = b.firsts & (minus << 1);
  b.blank = blank;
  const uint64_t refused = Refused(figures | sign, point, sign, comma, blank) | (sign & ~(figures >> 1)) |
                           (point & ~(digit << 1) & ~(digit >> 1));
  b.usable = refused == 0 ? 64 : std::countr_zero(refused);
  return b;
}

// The block's next pair: `values`, and `t`, the place (from the block's
// first) of the character after its blanks, which tells whether the
// instruction goes on. FALSE unless both numbers have up to eight
// characters after a sign and lie whole in the block's usable part.
[[gnu::always_inline, QB_HPGL_PAIRS]] inline bool WidePair(WideBlock& b, __m128d& values, int32_t& t) {
  const uint64_t firsts = b.firsts & (b.firsts - 1), ends = b.ends & (b.ends - 1);
  if (firsts == 0) return false;
  const int32_t e2 = LowestBit(ends);
  if (e2 >= 62) return false;
  t = e2 + 1 + LowestBit(~(b.blank >> (e2 + 1)));
  if (t >= b.usable && (t > b.usable || t > 63 || b.text[t] != ';')) return false;
  const int32_t f1 = LowestBit(b.firsts), f2 = LowestBit(firsts);
  const int32_t length1 = LowestBit(b.ends) + 1 - f1, length2 = e2 + 1 - f2;
  const auto key = [&b](int32_t first, int32_t length) {
    return ((b.point >> first) & ((uint64_t{1} << length) - 1)) | uint64_t{1} << length;
  };
  const uint64_t key1 = key(f1, length1), key2 = key(f2, length2);
  if ((key1 | key2) >= kKeys) return false;
  values = TwoValues(b.text + f1, b.text + f2, key1, key2, key1 + kKeys * ((b.negative >> f1) & 1),
                     key2 + kKeys * ((b.negative >> f2) & 1));
  b.firsts = firsts & (firsts - 1);
  b.ends = ends & (ends - 1);
  return true;
}
#endif

// Reads the next instruction into the parser: its code, its numbers.
Read Extract(const char* text, int32_t end, int32_t& pos, bool more, uint8_t& code, const char*& message) {
  const auto at = [&](int32_t i) { return i < end ? text[i] : '\0'; };
  if (P.skipping) {
    while (at(pos) != '\0' && at(pos) != ';') ++pos;
    if (at(pos) == '\0' && more) return Read::NeedText;
    P.skipping = false;
  }
  if (IsLine(P.lastInstruction)) {
    Pair pair;
    if (ReadPair(text, end, pos, pair)) {
      code = P.lastInstruction;
      TakePair(pair);
      pos = pair.next;
      return Read::Instruction;
    }
  }
  for (;;) {
    if (at(pos) == ';') ++pos;
    while (IsBlank(at(pos))) ++pos;
    if (at(pos) == ',') ++pos;
    while (IsBlank(at(pos))) ++pos;
    if (at(pos) == '\0') return more ? Read::NeedText : Read::End;
    if (at(pos) != ';') break;
  }
  const int32_t start = pos;
  const uint8_t last = P.lastInstruction;
  P.arguments = 0;
  P.runPhase = 0;
  code = kOther;
  const char first = at(pos);
  const bool continuation = IsLine(P.lastInstruction) && StartsNumber(first);
  if (continuation) {
    code = P.lastInstruction;
  } else {
    if (at(pos + 1) == '\0' && more) return Read::NeedText;
    if (!IsCapital(first) || !IsCapital(at(pos + 1))) {
      Tell(message, "syntax error in instruction");
      return Read::Error;
    }
    for (uint8_t c = kDF; c <= kEW; ++c) {
      if (kTable[c].letters[0] == first && kTable[c].letters[1] == at(pos + 1)) code = c;
    }
    pos += 2;
  }
  if (code == kOther) {
    while (at(pos) != '\0' && at(pos) != ';') ++pos;
    if (at(pos) == '\0' && more) P.skipping = true;
    while (at(pos) == ';') ++pos;
    return Read::Instruction;
  }
  P.lastInstruction = kNone;
  const int32_t max = kTable[code].max;
  for (;;) {
    while (IsBlank(at(pos))) ++pos;
    if (at(pos) == ';') {
      ++pos;
      return Read::Instruction;
    }
    if (P.arguments == max && at(pos) != '\0') {
      if (IsLine(code)) {
        P.lastInstruction = code;
        return Read::Instruction;
      }
      Tell(message, "too many arguments");
      return Read::Error;
    }
    if (at(pos) == '\0') {
      if (!more) return Read::Instruction;
      // Cut by the buffer's end: a coordinate instruction stops after its
      // last whole pair and goes on as a continuation; any other is read
      // again whole once the buffer holds more.
      if (IsLine(code) && P.arguments == 2) {
        P.lastInstruction = code;
        return Read::Instruction;
      }
      pos = start;
      P.lastInstruction = last;
      return Read::NeedText;
    }
    if (P.arguments > 0 && at(pos) == ',') {
      ++pos;
      while (IsBlank(at(pos))) ++pos;
      if (at(pos) == '\0' && more) {
        pos = start;
        P.lastInstruction = last;
        return Read::NeedText;
      }
    }
    int32_t n = 0;
    double value = 0.0;
    const bool read = ReadShortNumber(text, pos, end, n, value);
    if (!read) n = NumberLength(text, pos, end);
    // A number the buffer's end may cut (a sign, a point or an exponent
    // whose digits are still to come, too) is read again whole.
    if (more && pos + NumberPrefix(text, pos, end) >= end) {
      pos = start;
      P.lastInstruction = last;
      return Read::NeedText;
    }
    if (n == 0) {
      Tell(message, "syntax error in argument");
      return Read::Error;
    }
    if (!read && !NumberValue(text + pos, n, value)) {
      Tell(message, "syntax error in argument");
      return Read::Error;
    }
    P.argument[P.arguments++] = value;
    pos += n;
  }
}

// Sets up a drawing instruction; FALSE for a wrong count of numbers.
bool SetUp(uint8_t code) {
  const int32_t n = P.arguments;
  P.active = code;
  P.runPhase = 0;
  switch (code) {
    case kPU:
    case kPD:
    case kPA:
    case kPR:
      if (n != 2) return false;
      P.x2 = P.relative ? P.x2 + P.argument[0] : P.argument[0];
      P.y2 = P.relative ? P.y2 + P.argument[1] : P.argument[1];
      return true;
    case kAA:
    case kAR: {
      if (n != 3 && n != 4) return false;
      // The arc starts at the pen and keeps its distance from the centre.
      P.xStart = code == kAA ? P.argument[0] : P.x2 + P.argument[0];
      P.yStart = code == kAA ? P.argument[1] : P.y2 + P.argument[1];
      const double dx = P.xPen - P.xStart, dy = P.yPen - P.yStart;
      P.radius = std::hypot(dx, dy);
      P.startAngle = P.radius > 0.0 ? std::atan2(dy, dx) * 180.0 / std::numbers::pi : 0.0;
      P.maxRunPhases = Phases(P.argument[2], Chord(3));
      ArcTarget(1, P.argument[2], Chord(3));
      return true;
    }
    case kCI:
      if (n != 1 && n != 2) return false;
      P.xStart = P.xPen = P.x2;
      P.yStart = P.yPen = P.y2;
      P.radius = P.argument[0];
      P.startAngle = 0.0;
      P.x2 = P.xStart + P.radius;
      P.maxRunPhases = Phases(360.0, Chord(1)) + 2;
      return true;
    case kEA:
    case kER:
      if (n != 2) return false;
      if (code == kER) {
        P.argument[0] += P.x2;
        P.argument[1] += P.y2;
      }
      P.xStart = P.x2;
      P.yStart = P.y2;
      P.x2 = P.argument[0];
      return true;
    case kEW: {
      if (n != 3 && n != 4) return false;
      P.radius = P.argument[0];
      P.xStart = P.x2;
      P.yStart = P.y2;
      P.startAngle = P.argument[1];
      const double theta = Radians(P.startAngle);
      P.x2 = P.xStart + P.radius * std::cos(theta);
      P.y2 = P.yStart + P.radius * std::sin(theta);
      P.maxRunPhases = Phases(P.argument[2], Chord(3)) + 1;
      return true;
    }
    default: return false;
  }
}

}  // namespace

void InitModule_SECMHPGL() {
  P = Parser{};
  SetNormalScaling_SECMHPGL();
  Reset();
}

void SetOffset_SECMHPGL(double xMicrons, double yMicrons) {
  P.xOffset = 1e-6 * xMicrons;
  P.yOffset = 1e-6 * yMicrons;
}

void SetIncrement_SECMHPGL(double plotterUnits) { P.increment = std::max(0.0, plotterUnits); }
void SetWideReading_SECMHPGL(bool on) { P.wide = on; }
double Increment_SECMHPGL() { return P.increment; }

void SetNormalScaling_SECMHPGL() {
  const double k = -(SECMSettings_SECMGlobal.hpglScale * kMetresPerUnit * 1e-3);
  P.xScale = P.yScale = k;
}

int32_t NoOfPoints_SECMHPGL() { return P.points; }
int32_t Calls_SECMHPGL() { return P.calls; }

namespace {

// One call on a text whose first `end` characters are to be read.
bool ScanStep(const char* text, int32_t end, int32_t& position, bool more, double& x, double& y, bool& penDown,
              uint8_t& status, const char*& message) {
  if (status > S::End) {
    status = S::Error;
    Tell(message, "unknown status");
    return false;
  }
  if (status == S::Error) return false;
  if (status == S::End) return true;
  if (status == S::Moving) {
    Move(x, y, penDown, status);
    if (status == S::Moving) return true;
  }
  if (status == S::Start) {
    position = 0;
    Reset();
  }
  status = S::Ready;
  penDown = PenIsDown();
  Deliver(x, y);
  position = std::clamp(position, 0, end);
  for (;;) {
    uint8_t code = kNone;
    switch (Extract(text, end, position, more, code, message)) {
      case Read::End:
      case Read::NeedText: status = S::End; return false;
      case Read::Error: status = S::Error; return false;
      case Read::Instruction: break;
    }
    Tell(message, kTable[code].word);
    switch (code) {
      case kDF:
      case kIN:
        if (P.arguments > 0) {
          Tell(message, "too many arguments");
          status = S::Error;
          return false;
        }
        Reset();
        continue;
      case kOther: continue;
      case kSC:
        if (P.arguments != 0 && P.arguments != 4) {
          Tell(message, "wrong number of arguments");
          status = S::Error;
          return false;
        }
        // Templates keep the settings' scale: a drawing's own scaling
        // changes nothing; the test mode fits it to the map.
        if (P.testMode) {
          const double r = P.scalingRange;
          if (P.arguments == 4) {
            FitToMap(P.argument[0], P.argument[1], P.argument[2], P.argument[3]);
          } else {
            FitToMap(-r, -r, r, r);
          }
        }
        continue;
      case kPU:
      case kPD:
      case kPA:
      case kPR: {
        const bool wasDown = P.penDown;
        if (code == kPU) P.penDown = false;
        if (code == kPD) P.penDown = true;
        if (code == kPA) P.relative = false;
        if (code == kPR) P.relative = true;
        if (P.arguments == 0) {
          if ((code == kPU && wasDown) || (code == kPD && !wasDown)) {
            penDown = P.penDown;
            Deliver(x, y);
            return true;
          }
          continue;
        }
        break;
      }
      default: break;
    }
    if (!SetUp(code)) {
      P.active = kNone;
      Tell(message, "wrong number of arguments");
      status = S::Error;
      return false;
    }
    status = S::Moving;
    if (code == kCI) {
      penDown = false;
      Deliver(x, y);
      return true;
    }
    Move(x, y, penDown, status);
    if (status == S::Moving) return true;
    // A pen-up move ends at once; its new place is where the next starts.
    return true;
  }
}

}  // namespace

namespace {

// A call on a text of known length; `message` is set only when the call
// tells something.
bool StepText(const char* text, int32_t end, int32_t& position, bool more, double& x, double& y, bool& penDown,
              uint8_t& status, const char*& message) {
  if (!P.testMode) return ScanStep(text, end, position, more, x, y, penDown, status, message);
  const double x0 = x, y0 = y;
  const bool down0 = penDown;
  const bool reset = status == HpglStatus_SECMHPGL::Start;
  const bool delivered = ScanStep(text, end, position, more, x, y, penDown, status, message);
  if (delivered) LogPen(reset, x0, y0, down0, x, y, penDown);
  return delivered;
}

}  // namespace

bool Scan_SECMHPGL(const char* text, int32_t capacity, int32_t& position, bool more, double& x, double& y,
                   bool& penDown, uint8_t& status, std::string& message) {
  const char* told = nullptr;
  const int32_t end = static_cast<int32_t>(strnlen(text, static_cast<size_t>(std::max(capacity, 0))));
  const bool delivered = StepText(text, end, position, more, x, y, penDown, status, told);
  if (told != nullptr) message = told;
  return delivered;
}

namespace {

// Where a parse reads its text from: a file or, for tests, a text in memory.
// A NUL becomes a blank; a line end is one to the reading as it is, so a
// line break always separates.
struct Source {
  virtual ~Source() = default;
  // Up to `want` characters; FALSE with `failure` set on a read error.
  virtual bool Read(char* into, int32_t want, int32_t& got, bool& ended, std::string& failure) = 0;
};

// NULs become blanks, so that none ends a buffer early; line ends are
// blanks to the reading as they are. Sixteen characters are looked at a
// time where the processor compares that many at once, and a text without
// NULs is left as it is.
void Blank(char* text, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0) [[unlikely]] {
      for (int32_t j = i; j < i + 16; ++j) text[j] = text[j] == '\0' ? ' ' : text[j];
    }
  }
#endif
  for (; i < count; ++i) text[i] = text[i] == '\0' ? ' ' : text[i];
}

struct TextSource final : Source {
  std::string_view text;
  bool Read(char* into, int32_t want, int32_t& got, bool& ended, std::string&) override {
    got = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(want), text.size()));
    std::memcpy(into, text.data(), static_cast<size_t>(got));
    text.remove_prefix(static_cast<size_t>(got));
    ended = text.empty();
    return true;
  }
};

std::string FileErrorText() {
  char words[80] = {};
  Message_IOFiles(GetError_IOFiles(), words);
  return std::string(StrRef(words).view());
}

// Reads straight into the parse's store, which asks for many blocks at a time.
struct FileSource final : Source {
  ByteFile file;
  bool Read(char* into, int32_t want, int32_t& got, bool& ended, std::string& failure) override {
    got = want;
    ended = false;
    if (!Read_IOBytes(file, got, into)) {
      if (Result_IOBase != -39) {
        failure = FileErrorText();
        return false;
      }
      ended = true;
    }
    return true;
  }
};

// The text read so far and not yet passed, in a store much larger than the
// input buffer. The input buffer the step machine reads is a window on the
// store: [start, end), at most kBufferSize_SECMHPGL - 1 characters, moved on
// where a refill of a buffer of its own would leave it, so that the step
// machine sees the very cuts it would see there. The bulk of a drawing is
// read from the store directly.
constexpr int32_t kWindow = kBufferSize_SECMHPGL - 1;
constexpr int32_t kHeld = 16384;
struct Input {
  // Room past the held characters: for the NUL that ends a window there, and
  // for a block's reading of 64 characters and a number's word of 8 after
  // them, whose characters past the held ones decide nothing.
  char text[kHeld + 80] = {};
  int32_t length = 0;    // characters held
  int32_t position = 0;  // the next to read
  int32_t start = 0, end = 0;
  bool sourceEnded = false;  // the store holds the text's end
  // A read failed: told once the window needs what could not be read.
  bool readFailed = false;
  std::string readFailure;
  // The window holds the text's end: the step machine is told no more comes.
  bool Ended() const { return sourceEnded && end == length; }
};

// The window moves to the next unread character and takes up to its size
// from there; the store is first topped up when it holds less. FALSE when a
// read failed before the window could be filled.
bool MoveWindow(Source& source, Input& in, std::string& failure) {
  if (in.length - in.position < kWindow && !in.sourceEnded) {
    const int32_t unread = in.length - in.position;
    std::memmove(in.text, in.text + in.position, static_cast<size_t>(unread));
    in.length = unread;
    in.position = 0;
    while (!in.sourceEnded && !in.readFailed && in.length < kHeld) {
      int32_t got = 0;
      if (!source.Read(in.text + in.length, kHeld - in.length, got, in.sourceEnded, in.readFailure)) {
        in.readFailed = true;
        break;
      }
      Blank(in.text + in.length, got);
      in.length += got;
    }
    if (in.readFailed && in.length - in.position < kWindow) {
      failure = in.readFailure;
      return false;
    }
  }
  in.start = in.position;
  in.end = std::min(in.position + kWindow, in.length);
  return true;
}

// Test mode: the count of calls, the position and the buffer's text.
void LogCall(int32_t calls, int32_t position, int32_t length, const char* text) {
  WriteInt_TermIO(calls, 5);
  WriteString_TermIO(": ");
  WriteInt_TermIO(position, 3);
  WriteString_TermIO("/");
  WriteInt_TermIO(length, 3);
  WriteString_TermIO(" \"");
  // Line ends shown as the blanks they are to the reading, the log a line a call.
  char shown[kBufferSize_SECMHPGL] = {};
  for (int32_t i = 0; i < length && i < kBufferSize_SECMHPGL - 1; ++i) {
    shown[i] = text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  WriteString_TermIO(StrRef::FromC(shown));
  WriteString_TermIO("\"");
  WriteLn_TermIO();
}

// Test mode: a stored point on the Positions map in its present range, the
// map drawn anew and wiped for the first.
void MarkOnMap(double x, double y, bool first) {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  AxisRange_SECMPosition(xmin, xmax, ymin, ymax);
  DrawMarker_SECMPosition(x, y, xmin, xmax, ymin, ymax, first, first, false);
}

// A parse's progress between calls: the caller's side of the step machine.
struct Run {
  Input in;
  double x0 = 0, y0 = 0;  // the first point's position
  double x = 0, y = 0;    // the last delivered position
  bool penDown = false;
  // A point opens a stroke unless the delivery before it drew: a bare "PD"
  // after a pen-up move draws nothing yet.
  bool drewBefore = false;
  uint8_t status = HpglStatus_SECMHPGL::Start;
  const char* message = "";
};

// The delivered position as a point of the list; FALSE when the list is full.
bool Store(Run& run) {
  if (P.points >= kMaxPoints_SECMHPGL) return false;
  if (P.points == 0) {
    run.x0 = run.x;
    run.y0 = run.y;
  }
  HPGLPosition_SECMGlobal[P.points++] = {run.x - run.x0, -(run.y - run.y0), 0.0,
                                         static_cast<uint8_t>(run.drewBefore ? 0 : 1)};
  if (P.testMode) MarkOnMap(run.x - run.x0, run.y - run.y0, P.points == 1);
  return true;
}

// A run of pairs drawn at once: the pen's target, the text's place and the
// window on it, the points and calls so far and the last pair drawn; `over`
// once a pair ended the run.
struct Stroke {
  double xTarget = 0, yTarget = 0;
  int32_t position = 0, start = 0, end = 0;
  int32_t points = 0, calls = 0, drawn = 0;
  Pair last;
  bool over = false;
};

// What a run's points are placed with, the same for each.
struct Frame {
  bool relative = false;
  uint8_t firstTravel = 0;  // the travel flag of the run's first point
  double xOffset = 0, yOffset = 0, xScale = 0, yScale = 0;
  double x0 = 0, y0 = 0;  // the first point's position
};

// A pair read whole inside the buffer, drawn as its call would draw it;
// FALSE when it ended the run: it leaves the pen where it is (that call
// delivers no point and is left to the step machine), or it was the call
// limit's last or its instruction's.
[[gnu::always_inline]] inline bool DrawPair(Stroke& s, const Pair& pair, const Frame& f) {
  const double x2 = f.relative ? s.xTarget + pair.a : pair.a;
  const double y2 = f.relative ? s.yTarget + pair.b : pair.b;
  const double dx = x2 - s.xTarget, dy = y2 - s.yTarget;
  if (!(dx * dx + dy * dy > 0.0)) {
    s.over = true;
    return false;
  }
  s.last = pair;
  s.xTarget = x2;
  s.yTarget = y2;
  s.position = pair.next;
  const double x = (x2 + f.xOffset) * f.xScale;
  const double y = (y2 + f.yOffset) * f.yScale;
  SecmTemplatePoint& point = HPGLPosition_SECMGlobal[s.points];
  point.x = x - f.x0;
  point.y = -(y - f.y0);
  point.z = 0.0;
  point.travel = s.drawn == 0 ? f.firstTravel : 0;
  ++s.points;
  ++s.drawn;
  s.over = ++s.calls >= kMaxCalls_SECMHPGL || pair.ends;
  return !s.over;
}

// The window moves on from [start, end) where a buffer of its own would be
// refilled before the call at `position`; FALSE when that needs more text
// than the store holds.
[[gnu::always_inline]] inline bool FollowWindow(const Input& in, int32_t position, int32_t& start, int32_t& end) {
  if ((in.sourceEnded && end == in.length) || position <= end - 48) return true;
  if (in.length - position < kWindow && !in.sourceEnded) return false;
  start = position;
  end = std::min(position + kWindow, in.length);
  return true;
}

#if defined(__SSE2__) && defined(__x86_64__)
// The pairs a block reads whole one after the other (see WidePair), each
// pair's two coordinates computed together, as DrawPair would; a pair that
// runs past the block is read from a block that starts with it. Stops
// before any other text, when the list is full (at `room` points), where a
// pair ends the run, and where the window needs more text than the store
// holds (FALSE).
template <bool kRelative>
[[gnu::noinline, QB_HPGL_PAIRS]] bool DrawWidePairsOf(const Input& in, int32_t room, const Frame& f, Stroke& s) {
  const __m128d offset = _mm_set_pd(f.yOffset, f.xOffset), scale = _mm_set_pd(f.yScale, f.xScale);
  const __m128d origin = _mm_set_pd(f.y0, f.x0), flipY = _mm_set_pd(-0.0, 0.0);
  __m128d target = _mm_set_pd(s.yTarget, s.xTarget), last = _mm_setzero_pd();
  int32_t position = s.position, start = s.start, end = s.end;
  // The pairs that may still be drawn, and whether the call limit or the
  // list's end ends them.
  const int32_t calls = kMaxCalls_SECMHPGL - s.calls;
  const int32_t most = std::min(room - s.points, calls);
  SecmTemplatePoint* const first = HPGLPosition_SECMGlobal + s.points;
  SecmTemplatePoint* const stop = first + std::max(most, 0);
  SecmTemplatePoint* point = first;
  bool followed = true, over = false, ended = false;
  // Where the window moves on next: never once it holds the text's end.
  const auto refillAt = [&in](int32_t end) { return in.sourceEnded && end == in.length ? INT32_MAX : end - 48; };
  int32_t refill = refillAt(end);
  WideBlock b;
  int32_t base = -1;  // where the block starts; below zero before the first
  while (point < stop) {
    if (position > refill) [[unlikely]] {
      if (!(followed = FollowWindow(in, position, start, end))) break;
      refill = refillAt(end);
    }
    __m128d values;
    int32_t t = 0;
    if (base < 0 || !WidePair(b, values, t)) [[unlikely]] {
      // A block that starts with the pair already refused it.
      if (base == position) break;
      b = ClassifyWide(in.text + position);
      base = position;
      if (!WidePair(b, values, t)) break;
    }
    if (base + t >= end) [[unlikely]] break;
    const __m128d to = kRelative ? _mm_add_pd(target, values) : values;
    const __m128d d = _mm_sub_pd(to, target);
    const __m128d squares = _mm_mul_pd(d, d);
    if (!(_mm_cvtsd_f64(_mm_add_sd(squares, _mm_unpackhi_pd(squares, squares))) > 0.0)) {
      over = true;
      break;
    }
    target = to;
    last = values;
    position = base + t;
    _mm_storeu_pd(&point->x, _mm_xor_pd(_mm_sub_pd(_mm_mul_pd(_mm_add_pd(to, offset), scale), origin), flipY));
    point->z = 0.0;
    point->travel = 0;
    ++point;
    if (b.text[t] == ';') [[unlikely]] {
      ++position;
      ended = over = true;
      break;
    }
  }
  const int32_t drawn = static_cast<int32_t>(point - first);
  if (calls <= room - s.points && drawn == most) over = true;
  if (drawn > 0) {
    if (s.drawn == 0) first->travel = f.firstTravel;
    s.xTarget = _mm_cvtsd_f64(target);
    s.yTarget = _mm_cvtsd_f64(_mm_unpackhi_pd(target, target));
    s.last.a = _mm_cvtsd_f64(last);
    s.last.b = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
    s.last.ends = ended;
    s.last.next = position;
    s.points += drawn;
    s.calls += drawn;
    s.drawn += drawn;
  }
  s.position = position;
  s.start = start;
  s.end = end;
  s.over = over;
  return followed;
}

bool DrawWidePairs(const Input& in, int32_t room, const Frame& f, Stroke& s) {
  static const bool kWide =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  if (!kWide || !P.wide) return true;
  return f.relative ? DrawWidePairsOf<true>(in, room, f, s) : DrawWidePairsOf<false>(in, room, f, s);
}
#else
bool DrawWidePairs(const Input&, int32_t, const Frame&, Stroke&) { return true; }
#endif

// The bulk of a drawing at once: while a pen-down line drawn without steps
// stands on its target and the text goes on with pairs that move the pen,
// each pair is a call that delivers its point, and is drawn here without the
// step machine. The parser, the window and the list end as those calls would
// leave them. Stops before a pair of any other kind, or one that leaves the
// pen where it is (that call delivers no point), before the list overflows,
// where the window needs more text than the store holds, and at the call
// limit. The number of pairs drawn.
int32_t DrawRun(Run& run) {
  namespace S = HpglStatus_SECMHPGL;
  const uint8_t code = P.lastInstruction;
  if (run.status != S::Moving || P.testMode || P.increment > 0.0 || !IsLine(P.active) || !P.penDown || P.skipping) {
    return 0;
  }
  if ((code != kPD && code != kPA && code != kPR) || P.xPen != P.x2 || P.yPen != P.y2) return 0;
  const Frame frame{code == kPR || (code == kPD && P.relative),
                    static_cast<uint8_t>(run.drewBefore ? 0 : 1),
                    P.xOffset,
                    P.yOffset,
                    P.xScale,
                    P.yScale,
                    run.x0,
                    run.y0};
  Input& in = run.in;
  Stroke s;
  s.xTarget = P.x2;
  s.yTarget = P.y2;
  s.position = in.position;
  s.start = in.start;
  s.end = in.end;
  s.points = P.points;
  s.calls = P.calls;
  const int32_t room = s.points == 0 ? 0 : kMaxPoints_SECMHPGL;
  Pair pair;
  Block block;
  int32_t base = -1;  // where the block starts; below zero while the usual pairs are read
  while (s.points < room && !s.over) {
    // The usual pairs (numbers of up to eight characters) are read by the wide
    // reading. Any other is read from a block, which then goes on with the
    // pairs it holds whole; a pair it does not hold whole is looked for
    // again in the usual way, then in a block that starts with it.
    if (base < 0) {
      const int32_t drawn = s.drawn;
      if (!DrawWidePairs(in, room, frame, s)) break;
      if (s.drawn > drawn || s.over) continue;
    }
    if (!FollowWindow(in, s.position, s.start, s.end)) break;
    int32_t examined = 0;
    bool read = base >= 0 && BlockPair(block, pair, examined);
    if (!read && base >= 0 && base != s.position) {
      base = -1;
      continue;
    }
    if (!read && base != s.position) {
      block = Classify(in.text + s.position);
      base = s.position;
      read = BlockPair(block, pair, examined);
    }
    // The step machine would see each character of it inside its buffer.
    if (!read || base + examined >= s.end) break;
    pair.next += base;
    if (!DrawPair(s, pair, frame)) break;
  }
  if (s.drawn == 0) return 0;
  in.position = s.position;
  in.start = s.start;
  in.end = s.end;
  P.points = s.points;
  P.calls = s.calls;
  TakePair(s.last);
  P.relative = frame.relative;
  P.active = code;
  P.xPen = P.x2 = s.xTarget;
  P.yPen = P.y2 = s.yTarget;
  Deliver(run.x, run.y);
  run.penDown = true;
  run.drewBefore = true;
  run.message = kTable[code].word;
  return s.drawn;
}

int32_t Parse(Source& source, std::string& failure) {
  namespace S = HpglStatus_SECMHPGL;
  Run run;
  Input& in = run.in;
  P.points = 0;
  P.calls = 0;
  const auto fail = [&](std::string text) {
    failure = std::move(text);
    P.points = -1;
    return -1;
  };
  bool refill = true;
  for (;;) {
    if (!in.Ended() && (refill || in.position > in.end - 48)) {
      const int32_t before = in.end - in.position;
      if (!MoveWindow(source, in, failure)) return fail(failure);
      // An instruction longer than the whole buffer can never be read.
      if (refill && !in.Ended() && in.end - in.start == before) return fail("instruction too long");
      if (run.status == S::End) run.status = S::Ready;
    }
    refill = false;
    if (DrawRun(run) > 0) {
      if (P.calls >= kMaxCalls_SECMHPGL) return fail("Too many parsing loops.");
      continue;
    }
    // The step machine reads the window alone, ended as a buffer of its own.
    char* const window = in.text + in.start;
    const int32_t length = in.end - in.start;
    const char after = window[length];
    window[length] = '\0';
    int32_t position = in.position - in.start;
    if (P.testMode) LogCall(P.calls, position, length, window);
    // The window holds no NUL before its end: NULs were made blanks.
    const bool delivered = StepText(window, length, position, !in.Ended(), run.x, run.y, run.penDown, run.status,
                                    run.message);
    window[length] = after;
    in.position = in.start + position;
    if (delivered) {
      const bool drawn = run.status == S::Moving && run.penDown;
      if (drawn && !Store(run)) return fail("Too many scanning steps.");
      run.drewBefore = drawn;
      if (run.status == S::End) break;
      if (++P.calls >= kMaxCalls_SECMHPGL) return fail("Too many parsing loops.");
    } else if (run.status == S::End) {
      if (in.Ended()) break;
      refill = true;
    } else {
      return fail(run.message);
    }
  }
  return P.points;
}

}  // namespace

int32_t ParseText_SECMHPGL(std::string_view text, std::string& failure) {
  TextSource source;
  source.text = text;
  return Parse(source, failure);
}

int32_t ParseFile_SECMHPGL(StrRef path, std::string& failure) {
  FileSource source;
  if (!Open_IOBytes(path, nullptr, kRead_FileOpenMode, source.file)) {
    failure = "Error opening file: " + FileErrorText();
    return 0;
  }
  const int32_t points = Parse(source, failure);
  Close_IOBytes(source.file);
  return points;
}

int32_t ScanFile_SECMHPGL(StrVar name) {
  if (!SelectFile_FileIO(name, "HPGL file", "", 3, false)) return 0;
  SetIncrement_SECMHPGL(SECMSettings_SECMGlobal.minIncrement / 0.0254);
  SetNormalScaling_SECMHPGL();
  std::string failure;
  FileSource source;
  if (!Open_IOBytes(StrRef(name), nullptr, kRead_FileOpenMode, source.file)) {
    IOError_Alert("Error opening file");
    return 0;
  }
  const int32_t points = Parse(source, failure);
  Close_IOBytes(source.file);
  if (points < 0) OK_Alert(StrRef("Parsing HPGL file failed: " + failure));
  return points;
}

namespace {

constexpr int32_t kHpglReal64 = 3;

// The two numbers both test operations ask; FALSE when cancelled.
bool AskCoordinateParameters() {
  return Two_InputDialog("Coordinate Parameters:", "   Scaling Range", &P.scalingRange, kHpglReal64,
                         "   Minimal Increment", &P.increment, kHpglReal64);
}

void EndTest() {
  P.testMode = false;
  P.xOffset = P.yOffset = 0.0;
  SetNormalScaling_SECMHPGL();
}

}  // namespace

void TestScan_SECMHPGL() {
  if (!AskCoordinateParameters()) return;
  P.testMode = true;
  const double r = P.scalingRange;
  FitToMap(-r, -r, r, r);
  char name[256] = {};
  if (SelectFile_FileIO(StrVar(name, sizeof name - 1), "HPGL file", "", 3, false)) {
    FileSource source;
    if (!Open_IOBytes(StrRef(name), nullptr, kRead_FileOpenMode, source.file)) {
      IOError_Alert("Error opening file");
    } else {
      WriteString_TermIO("Parsing file \"");
      WriteString_TermIO(StrRef::FromC(name));
      WriteString_TermIO("\"");
      WriteLn_TermIO();
      std::string failure;
      const int32_t points = Parse(source, failure);
      Close_IOBytes(source.file);
      if (points < 0) OK_Alert(StrRef("Parsing HPGL file failed: " + failure));
      WriteLine_TermIO("End of parsing.");
    }
  }
  EndTest();
}

void Test_SECMHPGL() {
  namespace S = HpglStatus_SECMHPGL;
  static char command[129] = "PU 0.0,0.0; EA 0.2,0.2; PD0.3, 0.3;";
  for (;;) {
    P.testMode = true;
    if (!EditBigString_Alert("command string", StrVar(command, sizeof command - 1), false) ||
        !AskCoordinateParameters()) {
      break;
    }
    const double r = P.scalingRange;
    FitToMap(-r, -r, r, r);
    uint8_t status = S::Start;
    int32_t position = 0;
    double x = 0.0, y = 0.0;
    bool penDown = false;
    std::string message;
    // Step by step until the string ends or fails; the log shows each step.
    bool going = true;
    for (int32_t calls = 0; going && calls < kMaxCalls_SECMHPGL; ++calls) {
      going = Scan_SECMHPGL(command, static_cast<int32_t>(sizeof command), position, false, x, y, penDown, status,
                            message) &&
              status != S::Error && status != S::End;
    }
  }
  EndTest();
}
