// Records a line of `area` into a picture file whose second write finds the
// disk full, and gives the result of switching the area back to the screen:
// the failure both the graphics and the start-up tests provoke.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/FileSys.h"
#include "shell/GraphicsOutput.h"

inline bool WritePictureOntoAFullDisk_GraphicsTest(GraphicsWindow area, const std::string& path) {
  EXPECT_TRUE(SetOutputDevice_Graphics(area, 2, StrRef(std::string_view(path))));
  Line_Graphics(area, 0, 0, 1, 1);
  FaultPlan_FileSys plan;
  plan.failWriteAt = 2;
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  const bool written = SetOutputDevice_Graphics(area, 0, {});
  ClearFaultPlan_FileSys();
  return written;
}
