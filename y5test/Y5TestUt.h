// What the YMP5/16 calibration menu and the full self-test share: whether
// tests may be skipped, the result slots (one block of result records for
// every board and probe-selector position, in the buffer "YmpResults"), and
// the connection instructions of the external test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "y5test/Y5TestRecords.h"

struct Y5ResultBlock {
  Y5MuxResults mux;
  Y5MainResults main;
  Y5HFResults hf;
  bool copied;  // seeded by CopyProtocols_Y5TestUt
};

inline constexpr int32_t kBoards_Y5TestUt = 8;
inline constexpr int32_t kSelectorIndices_Y5TestUt = 16;

extern Y5ResultBlock Results0_4;

// FALSE while the switch file "YmpTest.Off" exists, unless GLP checking is on.
bool ExecuteTests_Y5TestUt();

// Stores the two HF tolerances into slot (0, 0) and selects it.
bool InitAllResults_Y5TestUt(double medTolerance, double highTolerance, Y5MuxResults*& mux,
                             Y5MainResults*& main, Y5HFResults*& hf);
// The slot of a board and selector position, made when first needed. FALSE
// (with slot (0, 0)'s records) when its block cannot be made.
bool SetResultsPointers_Y5TestUt(int32_t board, int32_t position, Y5MuxResults*& mux, Y5MainResults*& main,
                                 Y5HFResults*& hf);
// Seeds every slot of the boards found that was not seeded yet.
void CopyProtocols_Y5TestUt(const Y5MuxResults& mux, const Y5MainResults& main, const Y5HFResults& hf);
// The block of a slot; null while it has none.
Y5ResultBlock* Slot_Y5TestUt(int32_t board, int32_t index);

void InitModule_Y5TestUt();
void Shutdown_Y5TestUt();

// The lines below "Connect:" of the external test for the active board:
// amplifier kind, boards of the active rack, the active board's number in
// its rack, and whether it lies in the second rack.
std::vector<std::string> ConnectionLines_Y5TestUt(uint8_t amplKind, int32_t boards, int32_t board, bool secondRack);
// The text of the test-DAC sample-and-hold connection alert.
std::string TestDacSHText_Y5TestUt(bool secondRack);

// Lets the user find the active rack (or unit) by its flashing LED, with a
// switch to the other one and back; the active board is the same afterwards.
// FALSE with the interface closed or when the user ended with Continue.
bool IdentifyActiveRack_Y5TestUt();

// The modal "ExternalTest" dialog with the cables to plug, its top-left
// corner at (left, top): TRUE for Done; a full rack of 4 boards needs no
// cables and counts as Done. With a second rack of boards the rack is
// identified first.
bool TestAlert_Y5TestUt(int32_t left, int32_t top);
// Prints a stored report with the printer's default settings: TRUE when it
// was printed, FALSE when it could not be loaded (with an alert) or the user
// cancelled the print job.
bool PrintProtocolFile_Y5TestUt(StrRef fileName);
// On the YMP16 kinds, asks for the test-DAC sample-and-hold cable; TRUE for
// Done (and without asking on every other kind).
bool TestDacSH_Alert_Y5TestUt();
