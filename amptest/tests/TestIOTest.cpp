/*
 * Tests of the TestIO console writes, captured in the fixture's notebook, and their effect on the
 * mouse cursor. A last test checks that InitModule_TestBase clears the shared run flags.
 */
#include <string>

#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "amptest/tests/ReportFixture.h"
#include "shell/Mouse.h"

namespace {

using TestOutput = ReportFixture;

TEST_F(TestOutput, SilentLevelWritesNothingButShowsTheWaitCursor) {
  // At level 0 nothing reaches the notebook, but the cursor turns to the wait shape.
  TestWriteMode_ADMeasure = 0;
  SetArrowCursor_Mouse();
  WriteString_TestIO("hidden");
  WriteInt_TestIO(42, 4);
  WriteLine_TestIO("hidden line");
  WriteLn_TestIO();
  EXPECT_TRUE(Notebook_ReportFixture.empty());
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Wait);
}

TEST_F(TestOutput, OnLevelWritesThroughTheConsole) {
  TestWriteMode_ADMeasure = 1;
  WriteString_TestIO("Gain");
  WriteInt_TestIO(42, 4);
  // 42 in width 4 gives "  42", 1.5 in width 6 with two decimals gives "  1.50", and 0x8001 prints
  // sixteen bits, highest first: "1000000000000001".
  WriteRealFixed_TestIO(1.5, 6, 2);
  WriteSet16_TestIO(0x8001);
  WriteLine_TestIO(" end");
  WriteString_TestIO("next");
  // Each console line starts on a new notebook line.
  EXPECT_EQ(Notebook_ReportFixture, "\nGain  42  1.501000000000000001 end\nnext");
}

TEST_F(TestOutput, LineEndLeavesTheCursorAlone) {
  SetArrowCursor_Mouse();
  WriteLn_TestIO();
  ClearScreen_TestIO();
  EXPECT_EQ(GetCursorShape_Mouse(), CursorShape::Arrow);
}

TEST(TestFlags, ResetClearsEveryFlag) {
  // Every flag is set first, so the check shows the reset clears it.
  for (bool* flag : {&DataPlotting_TestBase, &Pausing_TestBase, &Aborted_TestBase, &Stopped_TestBase,
                     &Continue_TestBase, &Repeat_TestBase, &GeneratorOn_TestBase, &WriteState_TestBase}) {
    *flag = true;
  }
  InitModule_TestBase();
  for (bool flag : {DataPlotting_TestBase, Pausing_TestBase, Aborted_TestBase, Stopped_TestBase, Continue_TestBase,
                    Repeat_TestBase, GeneratorOn_TestBase, WriteState_TestBase}) {
    EXPECT_FALSE(flag);
  }
}

}  // namespace
