/*
 * Test scaffolding for the protocol tree. A TestPool_Prot fixture sends the tree's UI hooks into
 * two global string vectors, builds a fresh protocol tree with a versioned root, and makes a
 * private temporary folder, then tears all of it down again. Tests add protocols and events
 * through the fixture, move bytes with the file helpers or the pro_file.py script, and compare
 * trees as text via Describe_ProtTest. Each event's kind-specific payload is rendered by Fields in
 * the brace form pro_file.py decodes, so the C++ and Python readings of a file can be compared
 * line by line.
 */
#include "protocol/tests/ProtTestSupport.h"

#include "platform/tests/RunCommand.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtItems.h"
#include "protocol/ProtPayload.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Collects every line sent through writeLine or writeAlertLine while a fixture is installed; the
// constructor empties it.
std::vector<std::string> Notebook_ProtTest;
// Collects okAlert messages separately, so tests can check alerts apart from ordinary output.
std::vector<std::string> Alerts_ProtTest;

TestPool_Prot::TestPool_Prot() {
  UiHooks_Tree hooks{};
  hooks.writeLine = [](StrRef text) { Notebook_ProtTest.emplace_back(text.view()); };
  hooks.writeAlertLine = [](StrRef text) { Notebook_ProtTest.emplace_back(text.view()); };
  hooks.okAlert = [](StrRef text) { Alerts_ProtTest.emplace_back(text.view()); };
  // A prompt answers with the default it was given, so no test waits for input.
  hooks.yesNo = [](StrRef, bool yes) { return yes; };
  InstallUiHooks_TreeHooks(hooks);
  // The hooks are installed first, so output from the module setup below is captured after this
  // clearing.
  Notebook_ProtTest.clear();
  Alerts_ProtTest.clear();
  InitModule_ProtTree();
  InitModule_ProtFile();
  ProtocolTree_ProtBase = DefineTree_ProtFile("Protocol.VX");
  ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->version = VersionNumber_ProtTree;
  // No protocol or event is current when a test starts.
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  std::string pattern = (std::filesystem::temp_directory_path() / "prot_test_XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place; if it fails, folder stays empty and the destructor skips
  // removal.
  if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
}

TestPool_Prot::~TestPool_Prot() {
  // The globals are cleared before Shutdown_Tree so none of them still points at released nodes.
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  if (ProtocolTree_ProtBase != nullptr) Shutdown_Tree(ProtocolTree_ProtBase);
  InstallUiHooks_TreeHooks(UiHooks_Tree{});
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing inside a destructor.
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

TreeNode TestPool_Prot::ProtocolRoot() const { return ProtocolRoot_ProtBase; }

TreeNode TestPool_Prot::AddProtocol(const std::string& name) {
  TreeNode node = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  // The name is capped at 31 characters plus the terminator; a 40-character name keeps its first
  // 31.
  std::snprintf(AsProtocol_ProtTree(node)->name, 32, "%s", name.c_str());
  return node;
}

// Returns a reference into the new node's record; only kind, name, level and delay are set, and
// the name comes from the kind's keyword.
ProtocolEventRecord& TestPool_Prot::AddEvent(TreeNode protocol, ProtocolEventKind kind, int16_t level, double delay) {
  ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(ProtocolTree_ProtBase, protocol));
  e.kind = static_cast<uint8_t>(kind);
  std::snprintf(e.name, 32, "%s", Keyword_ProtTree(e.kind));
  e.level = level;
  e.delay = delay;
  return e;
}

std::string ReadFile_ProtTest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile_ProtTest(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string RunPython_ProtTest(const std::string& arguments) {
  // Arguments are appended unquoted, so the caller must quote any path that holds spaces.
  return RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/protocol/tests/pro_file.py " + arguments);
}

namespace {

std::string Number(double x) {
  char text[64];
  // Six significant digits: 0.1234567 gives "0.123457" and 1e7 gives "1e+07".
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

template <std::size_t N>
std::string Text(const char (&field)[N]) {
  // strnlen stops at N, so a field filled without a terminator is still read within bounds.
  return std::string(field, strnlen(field, N));
}

// The fields pro_file.py decodes from the items of Series, Sweep, REPEAT,
// Wait, SetDAC, Value, Murovelde, SqrVoltamm, CV and EIS.
std::string Fields(const ProtocolEventRecord& e) {
  switch (KindOf_ProtTree(e)) {
    case ProtocolEventKind::Repeat: {
      const RepeatPayload& p = As_ProtPayload<RepeatPayload>(e);
      // An owner name takes the place of all repeat fields; otherwise the count shows only in mode
      // 0, so mode 1 with count 5 prints 0.
      if (p.RepOwner[0] != '\0') return "{owner " + std::string(p.RepOwner) + "}";
      return "{repeat " + std::to_string(p.RepMode) + " " + std::to_string(p.RepMode == 0 ? p.RepCount : 0) + " " +
             Number(p.RepDuration) + " " + Number(p.RepIncrement) + "}";
    }
    case ProtocolEventKind::Series:
    case ProtocolEventKind::Sweep: {
      const SequencePayload& p = As_ProtPayload<SequencePayload>(e);
      // "-" marks averages that are not set, unlike an explicit count.
      return "{seq " + (p.SeqSetAverages != 0 ? std::to_string(p.SeqAverages) : std::string("-")) + " " +
             std::to_string(p.SeqAutoSample != 0 ? 1 : 0) + " " + Text(p.SeqName) + "|" + Text(p.SeqBreakKeyNames) +
             "|" + Text(p.SeqLabel) + "|" + Text(p.SeqComment) + "}";
    }
    case ProtocolEventKind::Value: {
      const ValuePayload& p = As_ProtPayload<ValuePayload>(e);
      // Modes above 5 give no fields at all, as Wait does above 1 and SetDAC above 3.
      if (p.ValMode > 5) return "";
      return "{value " + std::to_string(p.ValTarget) + " " + std::to_string(p.ValMode) + " " + Number(p.ValValue) +
             " " + std::to_string(p.ValCopyMode) + " " + Text(p.ValCopyTarget) + "}";
    }
    case ProtocolEventKind::Wait: {
      const WaitPayload& p = As_ProtPayload<WaitPayload>(e);
      return p.WaitMode <= 1 ? "{wait " + std::to_string(p.WaitMode) + " " + Number(p.WaitTime) + "}" : "";
    }
    case ProtocolEventKind::SetDAC: {
      const SetDacPayload& p = As_ProtPayload<SetDacPayload>(e);
      if (p.DacMode > 3) return "";
      return "{dac " + std::to_string(p.DacChannel) + " " + std::to_string(p.DacMode) + " " + Number(p.DacValue) +
             " " + std::to_string(p.DacScaled) + "}";
    }
    case ProtocolEventKind::Murovelde: {
      const MuroveldePayload& p = As_ProtPayload<MuroveldePayload>(e);
      const uint8_t set[] = {p.SecmSetX, p.SecmSetY, p.SecmSetZ, p.SecmSetFocus, p.SecmSetPiezo};
      const double at[] = {p.SecmX, p.SecmY, p.SecmZ, p.SecmFocus, p.SecmPiezoZ};
      std::string mask, positions;
      bool anyAxis = false;
      for (int i = 0; i < 5; ++i) {
        mask += set[i] != 0 ? '1' : '0';
        // Unset axes print 0; with X at 1.5 and Z at 2 set, the mask is "10100" and the positions
        // are "1.5 0 2 0 0".
        positions += (i > 0 ? " " : "") + Number(set[i] != 0 ? at[i] : 0.0);
        anyAxis = anyAxis || set[i] != 0;
      }
      // The relative flag prints 1 only when at least one axis is set.
      return "{secm " + std::to_string(p.SecmRelative != 0 && anyAxis ? 1 : 0) + " " + mask + " " + positions + " " +
             std::to_string(p.SecmScanMode) + " " + std::to_string(p.SecmGoBack) + "}";
    }
    case ProtocolEventKind::SqrVoltamm: {
      const SqrVoltammPayload& p = As_ProtPayload<SqrVoltammPayload>(e);
      std::string peaks;
      // Peak mode 2 adds one from/to pair and mode 3 or more adds two; lower modes leave peaks
      // empty.
      if (p.SqPeakMode >= 2) peaks = Number(p.SqPeak1From) + " " + Number(p.SqPeak1To);
      if (p.SqPeakMode >= 3) peaks += " " + Number(p.SqPeak2From) + " " + Number(p.SqPeak2To);
      // Left and right are rounded to hundredths (0.456 prints 0.46), cycles print at least 1, and
      // the peak mode prints at most 3.
      return "{sqr " + Number(p.SqRate) + " " + Number(p.SqFrom) + " " + Number(p.SqTo) + " " +
             Number(std::round(p.SqLeft * 100.0) / 100.0) + " " + Number(std::round(p.SqRight * 100.0) / 100.0) + " " +
             std::to_string(std::max(p.SqCycles, 1)) + " " + std::to_string(std::min<int>(p.SqPeakMode, 3)) + " " +
             peaks + "}";
    }
    case ProtocolEventKind::CV: {
      const CvPayload& p = As_ProtPayload<CvPayload>(e);
      const std::string increments =
          p.CvCycles > 1 ? Number(p.CvRevInc1) + " " + Number(p.CvRevInc2) + " " + Number(p.CvRateInc) : "-";
      return "{cv " + (p.CvUseEinit != 0 ? std::string("-") : Number(p.CvStart)) + " " + Number(p.CvRev1) + " " +
             Number(p.CvRev2) + " " + Number(p.CvRate) + " " + std::to_string(std::max(p.CvCycles, 1)) + " " +
             increments + " " + Number(p.CvDuration) + "}";
    }
    case ProtocolEventKind::EIS: {
      const EisPayload& p = As_ProtPayload<EisPayload>(e);
      std::string flags;
      // The flags are written in the order stimulus, auto range, table, calibrate.
      for (uint8_t f : {p.EisTheoStim, p.EisAutoRange, p.EisUseTable, p.EisCalibrate}) flags += f != 0 ? '1' : '0';
      return "{eis " + Number(p.EisStartFreq) + " " + Number(p.EisEndFreq) + " " + Number(p.EisSine) + " " +
             std::to_string(p.EisFreqPerDecade) + " " + std::to_string(p.EisCycles) + " " +
             std::to_string(p.EisSkip) + " " + flags + "}";
    }
    default:
      return "";
  }
}

}  // namespace

std::string Describe_ProtTest(TreeNode root) {
  std::string out;
  char number[64];
  // Tree entries are numbered from 1, so the loops run from 1 to Entries_Tree inclusive.
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    TreeNode p = Get_Tree(root, i);
    const ProtocolRecord& r = *AsProtocol_ProtTree(p);
    out += "P " + std::string(r.name, strnlen(r.name, 32)) + " | " + std::to_string(r.position) + "\n";
    for (int32_t k = 1; k <= Entries_Tree(p); ++k) {
      const ProtocolEventRecord& e = *AsEvent_ProtTree(Get_Tree(p, k));
      std::snprintf(number, sizeof number, "%.6g", e.delay);
      std::string items;
      // WriteItems_ProtItems gets a local copy, so the record in the tree is never passed to it.
      ProtocolEventRecord copy = e;
      items = Fields(e);
      WriteItems_ProtItems(copy, items, true);
      // Each event line reads "E level skipped name delay |items", and each protocol line above it
      // reads "P name | position".
      out += "E " + std::to_string(e.level) + " " + std::to_string(e.skipped) + " " +
             std::string(e.name, strnlen(e.name, 32)) + " " + number + " |" + items + "\n";
    }
  }
  return out;
}
