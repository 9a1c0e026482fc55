/*
 * Reads and writes a channel's photometry cycle settings in the stimulus-record fields they
 * borrow; the two functions mirror each other, field for field.
 */
#include "measure/PhotoFields.h"

#include <algorithm>

PhotoCycleFields_Photometry Read_PhotoFields(const StimChannelRecord& c) {
  PhotoCycleFields_Photometry f;
  f.segmentsPerCycle = c.chirpCount2;
  f.cycles = c.chirpCount3;
  f.rows = c.chirpCount4;
  f.roiCount = c.extInt;
  f.binning = c.extByte3;
  // Any nonzero byte reads back as on.
  f.adapt = c.extByte2 != 0;
  return f;
}

void Write_PhotoFields(const PhotoCycleFields_Photometry& f, StimChannelRecord& c) {
  c.chirpCount2 = f.segmentsPerCycle;
  c.chirpCount3 = f.cycles;
  c.chirpCount4 = f.rows;
  c.extInt = f.roiCount;
  // Example: binning 300 is stored as 255, and -2 as 0.
  c.extByte3 = static_cast<uint8_t>(std::clamp(f.binning, 0, 255));
  c.extByte2 = f.adapt ? 1 : 0;
}
