// What the trace buffers reach above this folder (the equation evaluator of
// the online analysis, the Igor wave library), and the menu's "Equation"
// with its editor.
#include "acquisition/TraceBuffer.h"

#include "base/Strings.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/ParserDialog.h"
#include "display/ParserProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <string>

namespace {

// The default evaluator evaluates nothing and leaves its message for the caller to report.
int32_t NoEquations(TreeNode, double, double, int32_t, float*, StrRef, StrVar errorText) {
  Assign_Strings(errorText, "Equations are not available.");
  return 0;
}

// A result of -6 is the "no reader" case of the hook's result codes.
int32_t NoWaveReader(const char*, float*, int32_t, int32_t& pointsRead) {
  pointsRead = 0;
  return -6;
}

bool NoWaveWriter(const char*, const float*, int32_t, double, StrRef, StrRef, int32_t& code) {
  OK_Alert("Igor waves are not available.");
  // Code 0 tells the caller that the alert has already been shown.
  code = 0;
  return false;
}

void NameAsItIs(char*, int32_t) {}

// Starts at the defaults, so a call made before InstallHooks_TraceBuffer never goes through a null
// pointer.
Hooks_TraceBuffer hooks{NoEquations, NoWaveReader, NoWaveWriter, NameAsItIs};

template <typename F>
void Pick(F& to, F from, F fallback) {
  // A null field puts back the default, so every install replaces all four hooks and keeps none
  // from an earlier install.
  to = from != nullptr ? from : fallback;
}

// The editor is done: the equation is shown again, so that it can be run.
void EditorDone(DialogRecord&) { EquationCommand_TraceBuffer(); }

}  // namespace

void InstallHooks_TraceBuffer(const Hooks_TraceBuffer& h) {
  Pick(hooks.computeEquation, h.computeEquation, NoEquations);
  Pick(hooks.readWave, h.readWave, NoWaveReader);
  Pick(hooks.writeWave, h.writeWave, NoWaveWriter);
  Pick(hooks.legalWaveName, h.legalWaveName, NameAsItIs);
}

const Hooks_TraceBuffer& HooksNow_TraceBuffer() { return hooks; }

void EquationCommand_TraceBuffer() {
  const int32_t b = SelectedBuffer_TraceBuffer;
  if (b < 0 || b >= Buffers_TraceBuffer) return;
  // The setting itself, not a copy: the editor writes into it, so an edited equation persists in
  // the settings.
  char (&equation)[128] = Settings_Setup.TBufEquation[b];
  const bool empty = equation[0] == '\0';
  const std::string text = "Apply Equation to Trace Buffer " + std::to_string(b + 1) + ":\r\r   " +
                           (empty ? std::string("equation is empty") : "\"" + std::string(StrRef(equation).view()) + "\"");
  // The default button is "Edit" (2) for an empty equation and "Do It" (3) otherwise.
  const int32_t choice = Choice_Alert(StrRef(text), "Cancel", "Edit", "Do It", empty ? 2 : 3);
  if (choice == 3) {
    ApplyEquation_TraceBuffer(b, true);
    // ApplyEquation_TraceBuffer erases the drawing first, so it is shown again here even when
    // nothing was evaluated.
    ShowDrawing_TraceBuffer(b);
  } else if (choice == 2) {
    ParserExtensionArgs context;
    InitExtensionArgs_ParserProcs(context);
    context.TraceSymbols = true;
    context.Sweep = State_StimBase.handle.sweep;
    // When the editor closes, EditorDone calls this command again, so the edited equation can be
    // run at once.
    Edit_ParserDialog("Equation:", StrVar(equation), "", context, ParserExtension_ParserProcs, EditorDone, false);
  }
}
