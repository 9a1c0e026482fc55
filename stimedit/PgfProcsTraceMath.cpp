// The build instruction of a computed trace, edited until the trace math
// accepts it.
#include "stimedit/PgfProcs.h"
#include "stimedit/PgfProcsUt.h"

#include "base/Strings.h"
#include "display/ParserProcs.h"
#include "display/TraceKeywords.h"
#include "display/TraceMath.h"
#include "platform/Responder.h"
#include "shell/Alert.h"

#include <cstring>

namespace {

// The words of the first problem the trace math finds in text; empty when
// it passes.
void Examine(StrRef text, int32_t traceIndex, StrVar message) {
  Clear_Strings(message);
  if (text.length() == 0) return;
  if (!Compute_TraceMath(text, OnlinePulsed_TraceCountToDataAdr_ParserProcs, traceIndex, nullptr, true, message))
    return;
  GetYRange_TraceMath(nullptr, text, message);
  if (message.length() == 0) CopyYRange_TraceMath(nullptr, text, message);
  if (message.length() == 0) GetName_TraceMath(nullptr, text, message);
  if (message.length() == 0) GetTraceID_TraceMath(text, message);
  if (message.length() == 0) IsParametric_TraceMath(nullptr, text, message);
}

}  // namespace

bool EditTraceMath_PgfProcs(const PgfScope& scope, TreeNode sequence, int32_t channel) {
  TreeNode node = Child_Stim(sequence, channel);
  if (scope.templateMode || node == nullptr) return false;
  const int32_t traceIndex = GetTraceIndex_PgfProcs(sequence, channel);
  if (traceIndex < 1) return false;
  StimChannelRecord& c = *pgfprocs::Chan(node);
  char text[kTextLength_TraceMath + 1] = {};
  std::memcpy(text, c.buildInstruction, sizeof c.buildInstruction);
  for (;;) {
    if (!EditBigString_Alert("Build Instructions for Trace:", text, true)) return false;
    TrimName_PgfProcs(text);
    char message[256] = {};
    Examine(text, traceIndex, message);
    if (message[0] == '\0') {
      std::memset(c.buildInstruction, 0, sizeof c.buildInstruction);
      std::memcpy(c.buildInstruction, text, strnlen(text, sizeof c.buildInstruction));
      return true;
    }
    // Nobody there to edit the text: asking again would never end.
    if (Choice_Alert(message, "Repeat", "", "Cancel", 1) != 1 || AnsweredByDefault_Responder()) return false;
  }
}
