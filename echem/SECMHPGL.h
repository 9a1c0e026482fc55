// Template files in the HPGL plotter language: the drawing a template scan
// follows. A step machine turns the file's pen moves, arcs, circles,
// rectangles and wedges into lateral positions one minimal increment apart;
// each position with the pen down becomes a point of the template list
// (`HPGLPosition_SECMGlobal`), relative to the first one. One parse at a
// time: the parser's state belongs to the module.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kMaxPoints_SECMHPGL = 10000;
inline constexpr int32_t kMaxCalls_SECMHPGL = 11000;
// The input buffer the reader refills and hands to each call.
inline constexpr int32_t kBufferSize_SECMHPGL = 127;

// The status a caller keeps between calls of Scan_SECMHPGL.
namespace HpglStatus_SECMHPGL {
inline constexpr uint8_t Start = 0;   // the next call begins at the start of the text
inline constexpr uint8_t Ready = 1;   // the next call reads the next instruction
inline constexpr uint8_t Moving = 2;  // an instruction is being drawn
inline constexpr uint8_t Error = 3;
inline constexpr uint8_t End = 4;  // end of the text (or of what the buffer holds)
}  // namespace HpglStatus_SECMHPGL

// --- life cycle ---
// Normal scaling, a scaling range of 1, no step length, the parser reset.
void InitModule_SECMHPGL();

// --- configuration ---
// The template offsets (µm); they move every delivered position alike and
// so never change a template.
void SetOffset_SECMHPGL(double xMicrons, double yMicrons);
// The step length in plotter units; 0 gives each drawn segment's end only.
void SetIncrement_SECMHPGL(double plotterUnits);
double Increment_SECMHPGL();
// The normal scaling: the settings' template scale (µm of sample per mm of
// drawing) on plotter units of 0.0254 mm, X mirrored.
void SetNormalScaling_SECMHPGL();
// The bulk of a drawing read 64 characters at a time with the processor's
// AVX2 (on by default, where the processor has it) or in the plain way;
// both give the same points, which the tests compare.
void SetWideReading_SECMHPGL(bool on);

// --- operations ---
// One call: delivers the next pen position (metres) and pen state, TRUE when
// one was delivered. `text` is NUL-terminated inside `capacity`; `position`
// is the next character to read. `more` tells that the text goes on beyond
// the buffer: an instruction that runs into the buffer's end is then left
// unread (status End, `position` at its start) for the caller to refill, so
// no number or instruction is ever cut in two. `message` gets the word of
// the last instruction read or the error's text.
bool Scan_SECMHPGL(const char* text, int32_t capacity, int32_t& position, bool more, double& x, double& y,
                   bool& penDown, uint8_t& status, std::string& message);

// Parses a whole template into the list: the number of points, or -1 with
// the failure's text (the points stored until then stay in the list).
// The text is read in refills of the input buffer, as a file would be.
int32_t ParseText_SECMHPGL(std::string_view text, std::string& failure);
// The same from a file; 0 when it cannot be opened (`failure` then holds
// the alert's text).
int32_t ParseFile_SECMHPGL(StrRef path, std::string& failure);

// The Scan window's loader: asks for an existing "HPGL file" starting from
// `name` (the chosen file returns in it) and parses it with the settings'
// increment. 0 when the user cancelled or the file cannot be opened, -1
// after an alert of the failure, else the number of points.
int32_t ScanFile_SECMHPGL(StrVar name);

// The SECM menu's test operations (offered with the switch file
// "SECMHPGL.On"): "HPGL Scan File" asks the scaling range and the step
// length (plotter units) and parses a chosen file, "HPGL Test Parser" parses
// a typed command string, again until cancelled; both log every call, pen
// move and word in the notebook, fit the scaling to the Positions map and
// mark each point there. The template list takes the file test's points.
void TestScan_SECMHPGL();
void Test_SECMHPGL();

// --- queries ---
// The points stored by the present or last parse; -1 after a failure.
int32_t NoOfPoints_SECMHPGL();
// The step machine's calls that delivered a position in the present or last
// parse; a parse fails before they reach kMaxCalls_SECMHPGL.
int32_t Calls_SECMHPGL();
