// Where a photometry or imaging DA source keeps its cycle settings in the
// stimulus record. The channel record has no fields named for them; it has
// stored fields left to the lock-in, chirp and photometry extensions, and a
// channel drives either a lock-in or chirp wave or a light source or camera,
// never both, so photometry takes some of those fields on its own channels:
//
//   setting              field          stored as   unit
//   segments per cycle   chirpCount2    int32       segments
//   cycles per sweep     chirpCount3    int32       cycles
//   rows to read         chirpCount4    int32       camera rows
//   ROI count            extInt         int32       regions (0 to 6)
//   binning index        extByte3       byte        entry of the binning list
//   adapt to sweep       extByte2       byte        0 off, 1 on
//
// Left alone: chirpCount1 and chirpMode, which loading an older record
// overwrites from the sine fields, extByte1 (the pre-chirp) and the lock-in
// counts, which the lock-in's checks read.
#pragma once

#include "measure/PhotoCycles.h"

// The cycle settings of a channel as stored.
PhotoCycleFields_Photometry Read_PhotoFields(const StimChannelRecord& channel);
// Stores them; a binning index outside a byte is stored as the nearest end.
void Write_PhotoFields(const PhotoCycleFields_Photometry& fields, StimChannelRecord& channel);
