// An emulated YMP400 amplifier behind its USB text link: it takes one
// command line at a time and gives the reply lines the unit would send.
//
// "get_<name>" answers "get_<name> <value>" for the unit's 22 parameters;
// "set_<name> <value>" stores the value and answers "set_<name> <value>";
// "auto_cfast on", "auto_cslow on" and "auto_offset on" run the compensation
// against the emulated cell and answer "auto_cfast off", "auto_cslow off" and
// "auto_offset <Vp>"; "soft_reset" and "hard_reset" answer with their own
// word. "get_change" answers with the "get_" reply of the oldest parameter
// changed at the front panel since it was last asked, and with nothing when
// none was. A unit that is not in remote mode takes no settings but
// "set_remote"; a busy unit answers a setting "unit_busy <line>". A unit that
// is switched off answers nothing. Values go out as the unit holds them:
// reals with 15 significant digits ("%g" form), percent for the Rs
// compensation, "on"/"off" for flags, the mode words "vc" ... "lfvc1".
//
// Not thread-safe by itself: its owner serialises the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct Ymp400Emu {
  std::string serialNumber = "X40001C";
  std::string revision = "12-Mar-2014";
  double gain = 1.0;          // mV/pA
  std::string mode = "vc";
  double vHold = 0.0, iHold = 0.0, lfvc = 0.0;
  double vMonitor = 0.0, iMonitor = 0.0, noise = 0.0;
  double filter = 3000.0;     // Hz
  std::string extStim = "20e-6";
  double cFast = 0.0, tFast = 0.0;
  bool autoCFast = false;
  double cSlowRange = 0.0, cSlow = 0.0;
  double rSeries = 5e6;
  double rsComp = 0.0;        // percent
  double rsRange = 0.0;
  bool autoCSlow = false;
  double vp = 0.0;
  bool autoOffset = false;
  bool clipping = false;
  bool remote = false;
  bool powered = true;
  // Command words the unit takes but never answers (a unit that hangs).
  std::vector<std::string> unanswered;
  // The emulated cell the automatic compensations find.
  double cellCFast = 4.2e-12, cellTFast = 1.5e-6, cellCSlow = 22e-12, cellRSeries = 8e6, cellOffset = -0.0123;
  // The next settings answered "unit_busy".
  int32_t busySettings = 0;
  std::deque<std::string> changed;  // names changed at the front panel
  // Front-panel changes planned by Turn_Ymp400Emu, in the order they come.
  struct Turn {
    std::size_t atLine = 0;  // made when `received` holds this many lines
    std::string name, value;
  };
  std::deque<Turn> turns;
  std::vector<std::string> received;  // every line taken, in order
};

// One command line; the reply lines, in order (none for an unknown command).
std::vector<std::string> Command_Ymp400Emu(Ymp400Emu& unit, std::string_view line);
// The front panel: a parameter set by hand ("vhold", "mode", "remote", ...,
// with its value as the wire carries it); "get_change" tells it. FALSE for
// an unknown name or a bad value.
bool Panel_Ymp400Emu(Ymp400Emu& unit, std::string_view name, std::string_view value);
// A front-panel change made while the program talks to the unit: the knob
// is turned when the unit has taken `afterLines` more command lines, before
// it answers that line. Counting lines keeps a test's moment the same on any
// clock.
void Turn_Ymp400Emu(Ymp400Emu& unit, std::string_view name, std::string_view value, std::size_t afterLines);
// The reply line of "get_<name>"; empty for an unknown name.
std::string Reply_Ymp400Emu(const Ymp400Emu& unit, std::string_view name);
