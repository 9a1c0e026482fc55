// The trace buffers' files: "Import" adds a text, raw or Igor file's values
// to the target buffer, "Export" writes its samples as text, raw values, an
// Igor wave or a stimulus template. Igor waves are read and written by the
// library the program installs (Hooks_TraceBuffer).
#include "acquisition/TraceBuffer.h"

#include "base/Decode.h"
#include "base/Encode.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOStatus.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "shell/Alert.h"
#include "shell/ModMenus.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The real64 with the bits 41CDCD64FFFFFFFD: the largest below 1e9 that the
// template loader still reads as "current".
constexpr double kCurrentTemplateFactor = 999999999.9999996;

bool Valid(int32_t b) { return b >= 0 && b < Buffers_TraceBuffer; }

// Reads errno itself, so it must be called straight after the failing C library call. The alert is
// the step followed by the library's text for errno.
void FileAlert(const char* step) {
  const std::string text = std::string(step) + ": " + std::strerror(errno);
  OK_Alert(StrRef(text));
}

// Closes the file on every way out of its scope. Copies are deleted, so it is closed only once.
struct File {
  std::FILE* f = nullptr;
  File(const char* path, const char* mode) : f(std::fopen(path, mode)) {}
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

// Samples the buffer can hold. A negative capacity gives 0.
int32_t Limit(int32_t b) { return std::max(Records_TraceBuffer[b].Capacity / 4, 0); }

// Reads in 64 KiB blocks up to maxBytes, and a longer file is cut there. A short block ends the
// read, which succeeds only without a stream error. For example, a maxBytes of 100000 reads 65536
// bytes, then 34464.
bool ReadAll(std::FILE* f, int32_t maxBytes, std::string& bytes) {
  bytes.clear();
  char block[65536];
  while (static_cast<int64_t>(bytes.size()) < maxBytes) {
    const size_t want = std::min<size_t>(sizeof block, static_cast<size_t>(maxBytes) - bytes.size());
    const size_t got = std::fread(block, 1, want, f);
    bytes.append(block, got);
    if (got < want) return std::ferror(f) == 0;
  }
  return true;
}

bool ImportAscii(int32_t b, std::FILE* f, std::vector<float>& values) {
  // A text line of up to 256 characters per value, and the line ends.
  std::string text;
  // For example, a Limit of 1000 allows 260,002 bytes of text.
  if (!ReadAll(f, static_cast<int32_t>(std::min<int64_t>(int64_t{Limit(b)} * 260 + 2, INT32_MAX)), text)) {
    FileAlert("Error reading file");
    return false;
  }
  int32_t badLine = 0;
  // Lines beyond Limit are never parsed, because the parser stops at the limit.
  if (!ReadAsciiValues_TraceBuffer(text, Limit(b), values, badLine)) {
    const std::string message = "Conversion error in line " + std::to_string(badLine);
    OK_Alert(StrRef(message));
    return false;
  }
  return true;
}

bool ImportBinary(int32_t b, std::FILE* f, std::vector<float>& values) {
  std::string bytes;
  // At most Capacity bytes, so the values never exceed Limit.
  if (!ReadAll(f, Records_TraceBuffer[b].Capacity, bytes)) {
    FileAlert("Error reading file");
    return false;
  }
  // Trailing bytes short of a whole value are dropped: a 10-byte file gives 2 values.
  values.resize(bytes.size() / 4);
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return true;
}

// The reader's results as the user reads them.
std::string WaveMessage(int32_t code) {
  switch (code) {
    case -1: return "This IGOR-wave has an unknown format";
    case -2: return "This IGOR-wave has an unknown data format";
    case -3: return "This IGOR-wave is not of type 4-byte real (float)";
    case -4: return "Parameter error reading IGOR-wave";
    case -5: return "This IGOR-wave is damaged: its header does not fit the file";
    case -6: return "Igor waves are not available.";
    default: break;
  }
  char words[80] = {};
  Message_IOFiles(static_cast<FileResultCode>(code), StrVar(words));
  return "Error reading wave: " + std::string(StrRef(words).view());
}

bool ImportIgor(int32_t b, const char* path, std::vector<float>& values) {
  // Zero-filled to Limit so that the reader has room for the most it may return.
  values.assign(static_cast<size_t>(Limit(b)), 0.0f);
  int32_t read = 0;
  const int32_t code = HooksNow_TraceBuffer().readWave(path, values.data(), Limit(b), read);
  if (code != 0) {
    OK_Alert(StrRef(WaveMessage(code)));
    values.clear();
    return false;
  }
  // The clamp keeps a bad count from the reader inside the vector, and the resize trims the unused
  // zeros.
  values.resize(static_cast<size_t>(std::clamp(read, 0, Limit(b))));
  return true;
}

// The samples of the display copy, the buffer's filtered samples.
const float* Shown(int32_t b) {
  const TraceBufferRecord& r = Records_TraceBuffer[b];
  // The display copy is used only when it covers every valid sample; otherwise the raw samples are
  // used.
  if (r.BufferTrace.samples != nullptr && r.BufferTrace.loadedPoints >= r.Points) return r.BufferTrace.samples;
  return r.Samples != nullptr ? *r.Samples : nullptr;
}

bool ExportAscii(int32_t b, std::FILE* f) {
  const TraceBufferRecord& r = Records_TraceBuffer[b];
  // Text export writes the raw samples, while the raw, template and Igor exports write Shown().
  const float* samples = r.Samples != nullptr ? *r.Samples : nullptr;
  if (samples == nullptr) return false;
  char end[4] = {};
  int32_t endCount = 0;
  // Each line ends with the characters of the program's line-end setting.
  LineEndMode_To_LineEndChars_IOBase(end, endCount);
  for (int32_t i = 0; i < r.Points; ++i) {
    char text[32] = {};
    Scientific_Decode(samples[i], text, 14);
    // The first failed write stops the export with an alert.
    if (std::fputs(text, f) < 0 || std::fwrite(end, 1, static_cast<size_t>(endCount), f) != static_cast<size_t>(endCount)) {
      FileAlert("Error writing file");
      return false;
    }
  }
  return true;
}

bool ExportRaw(int32_t b, std::FILE* f, double factor) {
  const TraceBufferRecord& r = Records_TraceBuffer[b];
  const float* samples = Shown(b);
  if (samples == nullptr) return false;
  // A copy, so that scaling by the template factor leaves the buffer untouched.
  std::vector<float> work(samples, samples + r.Points);
  if (factor != 1.0) {
    for (float& v : work) v = static_cast<float>(v * factor);
  }
  if (std::fwrite(work.data(), 4, work.size(), f) != work.size()) {
    FileAlert("Error writing file");
    return false;
  }
  return true;
}

// Strips everything up to the last '/' and the last extension. A name that starts with its only
// dot is kept whole: "/a/run.ibw" gives "run", "/a/.rc" stays ".rc".
std::string BaseName(const char* path) {
  std::string name(path);
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The wave's name is the file's, made legal; the buffer takes it, so that the
// next export proposes it.
bool ExportIgor(int32_t b, const char* path, const char* part) {
  TraceBufferRecord& r = Records_TraceBuffer[b];
  const float* samples = Shown(b);
  if (samples == nullptr) return false;
  char name[32] = {};
  Assign_Strings(name, StrRef(BaseName(path)));
  // The hook edits the name in place within its 32 characters.
  HooksNow_TraceBuffer().legalWaveName(name, static_cast<int32_t>(sizeof name));
  // The buffer takes the name before the write, so it keeps it even when the write fails.
  Assign_Strings(r.BufferName, StrRef(name));
  int32_t code = 0;
  // Writes to the ".part" path; ExportFile_TraceBuffer renames it afterwards.
  if (HooksNow_TraceBuffer().writeWave(part, samples, r.Points, r.BufferTrace.xInterval, StrRef(r.BufferTrace.yUnit),
                                       StrRef(name), code)) {
    return true;
  }
  // Code 0 means the hook has already shown its own alert.
  if (code != 0) {
    char words[80] = {};
    Message_IOFiles(static_cast<FileResultCode>(code), StrVar(words));
    OK_Alert(StrRef("Error writing file: " + std::string(StrRef(words).view())));
  }
  return false;
}

// The default name of a file dialog: the open data file's folder and `name`.
std::string DefaultPath(const char* name) {
  // Everything up to and including the last '/'. A data file name without one leaves just `name`.
  std::string folder(State_StimBase.handle.dataFileName);
  const size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  return folder + name;
}

bool HasTarget() { return Valid(SelectedBuffer_TraceBuffer); }

void Import(BufferFileForm form, const char* prompt) {
  // Import reports a missing target in the terminal, while Export returns silently.
  if (!HasTarget()) {
    WriteAlertLine_TermIO("No TraceBuffer selected!");
    return;
  }
  const int32_t b = SelectedBuffer_TraceBuffer;
  TraceBufferRecord& r = Records_TraceBuffer[b];
  char path[1024] = {};
  // Proposes the base name of the last imported file, else "trace".
  Assign_Strings(path, StrRef(DefaultPath(r.ImportName[0] != '\0' ? r.ImportName : "trace")));
  if (!SelectFile_FileIO(path, StrRef::FromC(prompt), StrRef(form == BufferFileForm::Igor ? ".ibw" : ""), 1, false)) {
    return;
  }
  // Drawn again whether or not the file was read: a failed import leaves the
  // buffer as it was.
  EraseDrawing_TraceBuffer(b);
  ImportFile_TraceBuffer(b, form, path);
  // Refills the display copy from the samples, changed or not.
  Loaded_TraceBuffer(FirstCount_TraceBuffer + b);
  ShowDrawing_TraceBuffer(b);
  UpdateMenu_TraceBuffer();
}

void Export(BufferFileForm form, const char* prompt, const char* extension) {
  if (!HasTarget()) return;
  TraceBufferRecord& r = Records_TraceBuffer[SelectedBuffer_TraceBuffer];
  // Checked before the file dialog so that no name is asked for, and ExportFile_TraceBuffer checks
  // again.
  if (r.Points <= 0) {
    WriteLine_TermIO("No data in TraceBuffer!");
    return;
  }
  char path[1024] = {};
  // Proposes the buffer's name, which an Igor export replaces by the wave name.
  Assign_Strings(path, StrRef(DefaultPath(r.BufferName)));
  if (!SelectFile_FileIO(path, StrRef::FromC(prompt), StrRef::FromC(extension), 0, false)) return;
  ExportFile_TraceBuffer(SelectedBuffer_TraceBuffer, form, path);
  UpdateMenu_TraceBuffer();
}

}  // namespace

bool ReadAsciiValues_TraceBuffer(std::string_view text, int32_t limit, std::vector<float>& values,
                                 int32_t& badLine) {
  values.clear();
  badLine = 0;
  size_t at = 0;
  // Accepts "\r", "\n" and "\r\n" as line ends. For example, "1\r\n2.5m\r\n\r\n7" gives 1 and
  // 0.0025, then stops at the empty line.
  while (at < text.size() && static_cast<int32_t>(values.size()) < limit) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    if (line.empty()) break;
    double x = 0.0;
    // Only a result of -1 counts as a number.
    if (Engineering_Encode(StrRef(std::string(line)), x) != -1) {
      // The count of values read before the line, so a bad first line gives 0. Nothing is returned
      // on failure.
      badLine = static_cast<int32_t>(values.size());
      values.clear();
      return false;
    }
    values.push_back(static_cast<float>(x));
  }
  return true;
}

double TemplateFactor_TraceBuffer(int32_t buffer) {
  if (!Valid(buffer)) return 1.0;
  const PulsedTrace& t = Records_TraceBuffer[buffer].BufferTrace;
  const bool patchClamp = ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1;
  // Both the program kind and the buffer's description decide the factor. Any other buffer gets 1.
  return patchClamp && t.displaySlot > 32 && (t.dataKind & CurrentMon_DataKind) != 0 ? kCurrentTemplateFactor : 1.0;
}

bool ImportFile_TraceBuffer(int32_t buffer, BufferFileForm form, const char* path) {
  if (!Valid(buffer) || path == nullptr) return false;
  TraceBufferRecord& r = Records_TraceBuffer[buffer];
  // Templates are written only: their import fails without an alert.
  if (form == BufferFileForm::Template) return false;
  // Remembered before any check, so even an import that fails proposes this name next time.
  Assign_Strings(r.ImportName, StrRef(BaseName(path)));
  if (r.Capacity <= 0) return false;
  std::vector<float> values;
  bool ok = false;
  {
    // Opened for every form, so a missing file fails here with the same alert even for Igor, whose
    // reader opens the path itself. The file is closed at the end of this block, before anything
    // is added.
    File file(path, "rb");
    if (file.f == nullptr) {
      FileAlert("Error opening file");
      return false;
    }
    switch (form) {
      case BufferFileForm::Ascii: ok = ImportAscii(buffer, file.f, values); break;
      case BufferFileForm::Igor: ok = ImportIgor(buffer, path, values); break;
      default: ok = ImportBinary(buffer, file.f, values); break;
    }
  }
  if (!ok) return false;
  // A file without values adds nothing.
  return values.empty() || AddImported_TraceBuffer(buffer, values.data(), static_cast<int32_t>(values.size()));
}

bool ExportFile_TraceBuffer(int32_t buffer, BufferFileForm form, const char* path) {
  if (!Valid(buffer) || path == nullptr) return false;
  if (Records_TraceBuffer[buffer].Points <= 0) {
    WriteLine_TermIO("No data in TraceBuffer!");
    return false;
  }
  // Written under a name of its own and renamed when complete: a failed
  // export leaves no partial file, and an older file of the name intact.
  const std::string part = std::string(path) + ".part";
  bool ok = false;
  if (form == BufferFileForm::Igor) {
    // The Igor hook writes the ".part" file, and the rename below is shared with the other forms.
    ok = ExportIgor(buffer, path, part.c_str());
  } else {
    File file(part.c_str(), "wb");
    if (file.f == nullptr) {
      FileAlert("Error opening file");
      return false;
    }
    switch (form) {
      case BufferFileForm::Ascii: ok = ExportAscii(buffer, file.f); break;
      case BufferFileForm::Template: ok = ExportRaw(buffer, file.f, TemplateFactor_TraceBuffer(buffer)); break;
      default: ok = ExportRaw(buffer, file.f, 1.0); break;
    }
    // Flushes while the file is still open, so that a buffered write error fails the export before
    // the rename.
    if (ok && std::fflush(file.f) != 0) {
      FileAlert("Error writing file");
      ok = false;
    }
  }
  // The rename replaces any older file of that name only once the new one is complete.
  if (ok && std::rename(part.c_str(), path) != 0) {
    FileAlert("Error writing file");
    ok = false;
  }
  // Any failure removes the partial file, whichever form was written.
  if (!ok) std::remove(part.c_str());
  return ok;
}

void AttachFileMenus_TraceBuffer(MenuHandle menu, int32_t importEntry, int32_t exportEntry) {
  MenuHandle imports = 0, exports = 0;
  // A submenu whose handle stays 0 gets neither items nor a place in `menu`.
  CreateNamedMenu_ModMenus(imports, "ImportBuffer", "ImportBuffer");
  CreateNamedMenu_ModMenus(exports, "ExportBuffer", "ExportBuffer");
  struct Item {
    MenuHandle m;
    const char* text;
    MenuProc_ModMenus proc;
  };
  const Item items[] = {
      {imports, "Add ASCII file", [] { Import(BufferFileForm::Ascii, "ASCII-file"); }},
      {imports, "Add Binary file", [] { Import(BufferFileForm::Binary, "binary file"); }},
      {imports, "Add Igor Wave", [] { Import(BufferFileForm::Igor, "IGOR-wave"); }},
      {exports, "as ASCII file", [] { Export(BufferFileForm::Ascii, "ASCII file", ".asc"); }},
      {exports, "as Binary file", [] { Export(BufferFileForm::Binary, "binary file", ".bin"); }},
      {exports, "as Igor Wave", [] { Export(BufferFileForm::Igor, "IGOR-wave", ".ibw"); }},
      {exports, "as Stimulus Template file", [] { Export(BufferFileForm::Template, "template file", ".tpl"); }},
  };
  for (const Item& item : items) {
    if (item.m == 0) continue;
    AppendItem_ModMenus(item.m, StrRef::FromC(item.text));
    // The item just appended is the last one, so its number is the item count.
    SetItemProc_ModMenus(item.m, CountItems_ModMenus(item.m), item.proc);
  }
  if (imports != 0) AttachMenu_ModMenus(imports, menu, importEntry);
  if (exports != 0) AttachMenu_ModMenus(exports, menu, exportEntry);
}
