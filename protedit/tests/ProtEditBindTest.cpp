// The pane items and the event fields behind them: where each field lies in
// the payload, that an edit changes exactly its own bytes, and what each
// pane shows for the values of its event.
#include "protedit/tests/ProtEditFixture.h"

#include "protedit/ProtEditBind.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtPayload.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

using K = ProtocolEventKind;

class ProtEditBind : public ProtEditor {
 protected:
  static std::array<uint8_t, sizeof(ProtocolEventRecord)> Bytes(const ProtocolEventRecord& e) {
    std::array<uint8_t, sizeof(ProtocolEventRecord)> b{};
    std::memcpy(b.data(), &e, b.size());
    return b;
  }
};

constexpr size_t P(size_t payloadOffset) { return offsetof(ProtocolEventRecord, payload) + payloadOffset; }

// No field of any kind, the text fields above all, reaches past the event.
TEST_F(ProtEditBind, EveryFieldEndsInsideTheEvent) {
  for (int32_t kind = 0; kind <= 50; ++kind)
    for (bool alternate : {false, true})
      for (int32_t entry : {-1, 0, 35})
        for (const FieldRef_ProtEdit& f : KindFields_ProtEdit(kind, alternate, entry)) {
          EXPECT_LE(f.offset + f.size, sizeof(ProtocolEventRecord)) << kind << "/" << f.item;
          if (f.form == FieldForm_ProtEdit::Text) EXPECT_GE(f.size, 2) << kind << "/" << f.item;
        }
}

struct EditCase {
  ProtocolEventKind kind;
  const char* item;
  const char* value;
  size_t offset;  // payload offset of the field
  std::vector<uint8_t> bytes;
  void (*prepare)(ProtocolEventRecord& e) = nullptr;  // the values that show the item
};

// A Thales_EIS event that sets the parameters shows them.
void SetParameters(ProtocolEventRecord& e) { As_ProtPayload<ThalesEisPayload>(e).ThEisRun = 0; }

// A REPEAT of its own, not the loop of another event.
void NoOwner(ProtocolEventRecord& e) { std::memset(As_ProtPayload<RepeatPayload>(e).RepOwner, 0, 32); }

std::vector<uint8_t> Double(double v) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
std::vector<uint8_t> Text(const std::string& t, size_t capacity) {
  std::vector<uint8_t> b(capacity, 0);
  std::memcpy(b.data(), t.data(), std::min(t.size(), capacity - 1));
  return b;
}

// Setting an item changes its own bytes of the event and no other byte of
// the record.
TEST_F(ProtEditBind, AnEditChangesExactlyItsBytes) {
  const std::string longPath(200, 'p');
  const EditCase cases[] = {
      {K::Wait, "WaitDur", "2.5", offsetof(WaitPayload, WaitTime), Double(2.5)},
      {K::Wait, "WaitType", "3", offsetof(WaitPayload, WaitMode), {3}},
      {K::Repeat, "RepeatN", "17", offsetof(RepeatPayload, RepCount), {17, 0, 0, 0}, NoOwner},
      {K::Repeat, "RepeatDel", "-0.5", offsetof(RepeatPayload, RepIncrement), Double(-0.5), NoOwner},
      {K::If, "IfOp", "4", offsetof(ConditionPayload, IfOperator), {4}},
      {K::If, "IfValue", "12", offsetof(ConditionPayload, IfValue), Double(12),
       [](ProtocolEventRecord& e) { As_ProtPayload<ConditionPayload>(e).IfRightSource = 5; }},
      {K::If, "IfLSource", "12", offsetof(ConditionPayload, IfLeftSource), {12}},
      {K::Command, "MacroText", "Protocol Save 1", offsetof(TextPayload, text), Text("Protocol Save 1", 80)},
      {K::Comment, "Note", "a note", 0, Text("a note", 80)},
      {K::Goto, "Goto", "here", 0, Text("here", 80)},
      {K::SetDAC, "DACVolt", "1.25", offsetof(SetDacPayload, DacValue), Double(1.25)},
      {K::SetOneDig, "DigOut", "1", offsetof(DigitalPayload, DigHigh), {1}},
      {K::SetAllDig, "SetDigWord", "40000", offsetof(DigitalPayload, DigWord), {0x40, 0x9C}},
      {K::SetAllDig, "SetDigWord", "65535", offsetof(DigitalPayload, DigWord), {0xFF, 0xFF}},
      {K::Value, "ValOperation", "27", offsetof(ValuePayload, ValMode), {27}},
      {K::TraceBuffer, "TBufScale", "1", offsetof(TraceBufferPayload, TBufScaleMode), {1}},
      {K::Export, "ExportFull", "1", offsetof(ExportPayload, ExportFull), {1}},
      {K::Series, "PGFAvg", "12", offsetof(SequencePayload, SeqAverages), {12, 0, 0, 0}},
      {K::Sweep, "PGFLabel", "cell-2", offsetof(SequencePayload, SeqLabel), Text("cell-2", 32)},
      {K::Acquire, "MinWaitTime", "0.25", offsetof(AcquirePayload, AcqMinWait), Double(0.25)},
      {K::Acquire, "EventsWrite", "1", offsetof(AcquirePayload, AcqWrite), {1}},
      {K::LockIn, "LGMRange", "2e-9", offsetof(LockInPayload, LockGmRange), Double(2e-9)},
      {K::Photometry, "PhotoNewSpeed", "5", offsetof(PhotometryPayload, PhotoSpeed), {5, 0, 0, 0}},
      {K::Solutions, "SolExt", "300", offsetof(SolutionsPayload, SolExternal), {0x2C, 0x01, 0, 0}},
      {K::SolChanger, "ChangerSolution", "3", offsetof(SolChangerPayload, ChangerSolution), {3}},
      {K::Amplifier, "AmplVHold", "-0.06", offsetof(AmplifierPayload, AmplHolding), Double(-0.06)},
      {K::Amplifier, "AmplMode", "1", offsetof(AmplifierPayload, AmplMode), {1},
       [](ProtocolEventRecord& e) { As_ProtPayload<AmplifierPayload>(e).AmplMode = 3; }},
      {K::Amplifier, "AmplTune", "1", offsetof(AmplifierPayload, AmplTune), {1}},
      {K::SqrVoltamm, "SqTau", "0.02", offsetof(SqrVoltammPayload, SqTau), Double(0.02)},
      {K::SqrVoltamm, "SqCreateIreverse", "0", offsetof(SqrVoltammPayload, SqIrev), {0}},
      {K::OCP, "OCPDuration", "30", offsetof(OcpPayload, OcpDuration), Double(30)},
      {K::EIS, "EIS_SineAmpl", "0.05", offsetof(EisPayload, EisSine), Double(0.05)},
      {K::EIS, "EIS_SkipCycles", "3", offsetof(EisPayload, EisSkip), {3, 0, 0, 0}},
      {K::ThalesEIS, "ThEis_FMax", "1000", offsetof(ThalesEisPayload, ThEisFMax), Double(1000), SetParameters},
      {K::ThalesEIS, "ThEis_Nws", "7", offsetof(ThalesEisPayload, ThEisNws), {7, 0, 0, 0}, SetParameters},
      {K::Pagemir, "PagmFilePath", "img", offsetof(PagemirPayload, PagmFile), Text("img", 80),
       [](ProtocolEventRecord& e) { As_ProtPayload<PagemirPayload>(e).PagmAction = 1; }},
      {K::Pagemir, "PagmFilePath", longPath.c_str(), offsetof(PagemirPayload, PagmFile), Text(longPath, 80),
       [](ProtocolEventRecord& e) { As_ProtPayload<PagemirPayload>(e).PagmAction = 1; }},
  };
  Settings_Setup.Pagemir = true;
  Settings_Setup.LockInOn = true;
  Settings_Setup.PhotoKind = 1;
  Settings_Setup.ActiveAmpl = 3;
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + std::string(c.value).substr(0, 20));
    Protocol({c.kind});
    ProtocolEventRecord* e = Current();
    ASSERT_NE(e, nullptr);
    // A used event: the bytes no item shows carry a pattern, and every byte
    // outside the edited field must stay.
    std::vector<bool> bound(sizeof(ProtocolEventRecord), false);
    for (const FieldRef_ProtEdit& f : KindFields_ProtEdit(int32_t(c.kind), false, -1))
      for (size_t i = f.offset; i < size_t(f.offset) + f.size; ++i) bound[i] = true;
    for (size_t i = 0; i < sizeof e->payload; ++i)
      if (!bound[P(i)]) e->payload[i] = uint8_t(0xA0 + i % 7);
    if (c.prepare != nullptr) c.prepare(*e);
    UpdateEvents_ProtDialog(false);
    auto expected = Bytes(*e);
    std::memcpy(expected.data() + P(c.offset), c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(Set(c.item, c.value));
    e = Current();
    ASSERT_NE(e, nullptr);
    const auto actual = Bytes(*e);
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "byte " << i;
  }
}

// The word of a SetAllDig event is unsigned: shown again it keeps its value.
TEST_F(ProtEditBind, TheDigitalWordKeepsValuesAbove32767) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::SetAllDig});
  ASSERT_TRUE(Set("SetDigWord", "40000"));
  EXPECT_EQ(As_ProtPayload<DigitalPayload>(*Current()).DigWord, 40000);
  UpdateEvents_ProtDialog(false);
  int32_t shown = 0;
  std::memcpy(&shown, Item(kSetDigWord_ProtEdit).OwnValue, sizeof shown);
  EXPECT_EQ(shown, 40000);
  EXPECT_EQ(Item(kSetDigWord_ProtEdit).ValueType, ItemValueType::Int32);
  EXPECT_EQ(As_ProtPayload<DigitalPayload>(*Current()).DigWord & 0xFFFF, Item(kSetDigBits_ProtEdit).OwnValue[0] |
                                                                             (Item(kSetDigBits_ProtEdit).OwnValue[1] << 8));
}

}  // namespace

namespace {

// Entries are set one after another until the line would pass what a file
// line holds: that value is refused with a notebook line, and the event
// keeps every byte it had.
TEST_F(ProtEditBind, AnEditMakingTheLineTooLongIsRefused) {
  Settings_Setup.ShownTraces = 16;
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::DigFilter});
  const std::string line = "Value not taken: the event's line would be too long to be saved.";
  bool refused = false;
  for (int32_t e = 1; e <= 16 && !refused; ++e) {
    const std::string n = std::to_string(e);
    for (const auto& [item, value] : {std::pair<std::string, std::string>{"FilterSet" + n, "1"},
                                      {"Filter" + n, "-1.23456789e-30"}}) {
      const auto before = Bytes(*Current());
      ASSERT_TRUE(Set(item, value));
      if (NotebookHas(line)) {
        refused = true;
        EXPECT_EQ(Bytes(*Current()), before) << item;
        break;
      }
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(LineFits_ProtASCII(*Current()));
}

// The square wave's line is its longest once every trace is kept, both
// peaks are bounded and the numbers are long.
TEST_F(ProtEditBind, AFullSquareWaveLineIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::SqrVoltamm});
  const std::string line = "Value not taken: the event's line would be too long to be saved.";
  const std::pair<const char*, const char*> edits[] = {
      {"SqAnalysisKind", "3"}, {"SqCreateImon", "1"},     {"SqCreateEmon", "1"},    {"SqCreateIreverse", "1"},
      {"SqRelToEinit", "1"},   {"SqAlternate", "1"},      {"SqKeep", "1"},          {"SqCycles", "31999"},
      {"SqStartPot", "-9.999"}, {"SqEndPot", "-9.998"},   {"SqZuzevAmpl", "-9.997"}, {"SqCursorLeft1", "-9.996"},
      {"SqCursorRight1", "-9.995"}, {"SqCursorLeft2", "-9.994"}, {"SqCursorRight2", "-9.993"},
      {"SqScanRate", "-1.23457e-17"}, {"SqTau", "0.00123457"}};
  bool refused = false;
  for (const auto& [item, value] : edits) {
    SCOPED_TRACE(item);
    const auto before = Bytes(*Current());
    Set(item, value);
    if (NotebookHas(line)) {
      refused = true;
      EXPECT_EQ(Bytes(*Current()), before);
      break;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(LineFits_ProtASCII(*Current()));
}

}  // namespace
