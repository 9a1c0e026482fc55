/*
 * Gives the trace buffers four procedures from the layers above them: equation evaluation from the
 * online fit, and Igor binary wave reading, writing and name checking. The buffers reach these
 * only through the hooks that Install_TraceBufferLinks installs.
 */
#include "app/TraceBufferLinks.h"

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineFit.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "display/ParserProcs.h"
#include "export/IgorBinary.h"
#include "platform/FileSys.h"

#include <string>

namespace {

int32_t ComputeEquation(TreeNode sweep, double xStart, double dt, int32_t count, float* samples, StrRef equation,
                        StrVar errorText) {
  // The evaluator is given the offline count-to-address procedure of ParserProcs, and its return
  // code is passed on unchanged.
  return ComputeTraceEquation_OnlineFit(sweep, xStart, dt, count, 0, samples, equation,
                                        Offline_TraceCountToDataAdr_ParserProcs, errorText);
}

int32_t ReadWave(const char* path, float* values, int32_t maxPoints, int32_t& pointsRead) {
  pointsRead = 0;
  ByteFile file;
  // A failed open returns the file layer's last error with pointsRead still 0; otherwise at most
  // maxPoints samples are read as 32-bit floats, and the file is closed whatever the read
  // returned.
  if (!OpenIgorFile_IgorBinary(StrRef::FromC(path), kRead_FileOpenMode, file)) return GetError_IOFiles();
  const int32_t code = ReadIgorData_IgorBinary(file, values, WaveSampleType::Real32, maxPoints, pointsRead);
  Close_IOBytes(file);
  return code;
}

bool WriteWave(const char* path, const float* samples, int32_t points, double xInterval, StrRef yUnit,
               StrRef waveName, int32_t& code) {
  code = 0;
  // Samples are written as 32-bit floats, and the x unit is seconds.
  if (!WriteWave_IgorBinary(samples, points, WaveSampleType::Real32, WaveSampleType::Real32, false, xInterval, "s",
                            yUnit.view(), waveName.view(), path, false)) {
    code = GetError_IOFiles();
    // A failed write that left no error code still reports kIOError_FileSys, so false never comes
    // with a code of 0.
    if (code == kNoError_FileSys) code = kIOError_FileSys;
    return false;
  }
  // On the disk before it takes the name of the file it may replace.
  int32_t fd = -1;
  // The file is reopened only to sync it. A sync error takes precedence over a close error, and
  // the result is true only when both succeed.
  code = Open_FileSys(path, kRead_FileSys, fd);
  if (code != kNoError_FileSys) return false;
  code = Sync_FileSys(fd);
  const int16_t closed = Close_FileSys(fd);
  if (code == kNoError_FileSys) code = closed;
  return code == kNoError_FileSys;
}

// size is converted to the unsigned type that the Igor library's name check takes.
void LegalName(char* name, int32_t size) { CheckWaveName_IgorBinary(name, static_cast<std::size_t>(size)); }

}  // namespace

void Install_TraceBufferLinks() {
  Hooks_TraceBuffer hooks{};
  hooks.computeEquation = ComputeEquation;
  hooks.readWave = ReadWave;
  hooks.writeWave = WriteWave;
  hooks.legalWaveName = LegalName;
  InstallHooks_TraceBuffer(hooks);
}
