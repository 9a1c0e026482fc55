// The "Function Type" chooser (identifier "OnlineFunction"): one radio button
// per analysis function kind, grouped in columns under bold headings. A click
// gives the current function the new kind at once, with that kind's defaults
// (or, back at the kind it had, its own earlier record); "Done" keeps the
// choice, "Cancel" and the close box give the function back as it was when
// the chooser opened and delete a function made just before. The chooser is
// front-only and not modal: it stays tied to the function it was opened for,
// and when something else has made another function current meanwhile it
// closes without writing into that one.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>
#include <vector>

extern DialogRecord Dialog_OnlineFunction;

inline constexpr int32_t kItems_OnlineFunction = 131;
// Item 1 "Done", item 2 "Cancel", item kind + 3 the button of a kind,
// items 119 to 131 the headings.
inline constexpr int32_t kDone_OnlineFunction = 1;
inline constexpr int32_t kCancel_OnlineFunction = 2;
inline constexpr int32_t kFirstKind_OnlineFunction = 3;
inline constexpr int32_t kLastKind_OnlineFunction = 118;
inline constexpr int32_t kFirstHeading_OnlineFunction = 119;

// One laid-out button or heading: column and row count from 0.
struct ChooserItem_OnlineFunction {
  int32_t item;
  const char* name;
  const char* caption;
  int32_t column;
  int32_t row;
};

// The buttons and headings of the chooser for a run kind (0 patch clamp,
// 1 analysis only, 2 electrochemistry, 3 chart) and the "SECM" switch.
std::vector<ChooserItem_OnlineFunction> Layout_OnlineFunction(uint8_t programKind, bool secm);
int32_t GetDialogHeight_13();
// 7 columns in run kinds 0 and 1, 6 otherwise.
int32_t GetDialogWidth_14(uint8_t programKind);

void InitModule_OnlineFunction();
// Creates the window once, hidden; FALSE with the alert
// "OnlineFunctions: setup failed".
bool InitDialog_OnlineFunction();
void Shutdown_OnlineFunction();
// Opens the chooser for the current function; `newFunction` when that
// function was made just before (its "Cancel" deletes it). Nothing without a
// current function.
void SetFunctionKind_OnlineFunction(bool newFunction);
// The Analysis window's "Change": the function of the active row becomes
// current and the chooser opens for it.
void DoChangeActiveFunction_OnlineFunction();
