/*
 * Fills in the program definition: creator code, names, buffer-heap sizes and the start procedure,
 * which is read when Define_Program runs, so InstallStartProcedure_Program must be called first.
 */
#include "shell/Program.h"

#include "base/Buffer.h"
#include "base/Strings.h"
#include "base/VexaTypes.h"
#include "shell/MacEnv.h"

namespace {

void NoProgram() {}

StartProc_Program startProcedure = NoProgram;

}  // namespace

// A null start maps to NoProgram, so the start procedure is never null.
void InstallStartProcedure_Program(StartProc_Program start) { startProcedure = start ? start : NoProgram; }

void Define_Program() {
  MakeFourCharCode_VexaTypes(Creator_MacEnv, 'Q', 'Q', 'u', 'i');
  Assign_Strings(ShortName_MacEnv, "Quillbrooke");
  Assign_Strings(LongName_MacEnv, "Quillbrooke");
  StartupProc_MacEnv = startProcedure;
  DefBufferHeap_Buffer = 16000;
  DefBufferHeapMin_Buffer = 3600;
  DefAllocHeapMin_Buffer = 400;
}
