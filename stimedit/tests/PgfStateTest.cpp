// The editor's state, its refusals, the item fill rules and the faults of
// the window that are mended: a stored template is never written, every
// channel of a 32-channel sequence can be reached, and an edit that removes
// the record an item shows leaves no item pointing at it.
#include "stimedit/tests/PgfEditorFixture.h"

#include "dialog/ModDialogTools.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/Surface.h"
#include "shell/GraphicsOutput.h"
#include "stimedit/PgfItemProcs.h"
#include "stimedit/PgfPicture.h"
#include "stimedit/PgfProcs.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "tree/Tree.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// 102400 is 100 × 1024 and reads 100 kb, while one byte less stays in bytes; 104857600 is 100 ×
// 1024² and reads 100 MB, and 5 × 2^32 bytes, past the int32 range, reads 20480 MB.
TEST_F(PgfEditor, StoredSizeTextsDivideByWholeUnits) {
  const struct { int64_t bytes, shown; const char* unit; } cases[] = {
      {102400, 100, " kb"}, {102399, 102399, " bytes"}, {104857600, 100, " MB"}, {int64_t(5) << 32, 20480, " MB"}};
  for (const auto& c : cases) {
    int64_t shown = 0;
    char unit[8] = "";
    StoredSizeText_PgfBase(c.bytes, shown, unit);
    EXPECT_EQ(shown, c.shown) << c.bytes;
    EXPECT_STREQ(unit, c.unit) << c.bytes;
  }
}

// Real4 storage gives 4 bytes a point, and with leaks stored and numberLeaks 100 the expected
// total is points × 4 × (1 + 101). At 10^7 points that is 4.08 × 10^9 bytes, above 2^31.
TEST_F(PgfEditor, AStoredSizeBeyondTheInt32RangeIsCountedInFull) {
  TreeNode s = AddSequence("Long", 1, 1);
  AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 1))->duration = 1000;  // 10^7 points at 100 µs
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(s, 1));
  c.adcInputKind = 1;
  c.storeTrace = true;
  c.compressionFlags |= Real4_CompressionFlags;
  c.leakOn = true;
  c.leakStoreMode = 2;
  AsStimulation_Stim(s)->numberLeaks = 100;
  const SizeFigures_PgfDialog f = ComputeSizeFigures_PgfDialog(s, Child_Stim(s, 1));
  ASSERT_EQ(f.points.size(), 1u);
  ASSERT_GT(f.points[0], 0);
  EXPECT_EQ(f.storedBytes, f.points[0] * 4 * (1 + 101));
  EXPECT_GT(f.storedBytes, int64_t(1) << 31);
}

// Pool mode takes the pool file's base name without its extension; template mode takes the data
// file's base name and the sequence name. A 200-character name still yields exactly 80 characters,
// inside the 96-byte buffer.
TEST_F(PgfEditor, TitlesNameThePoolFileOrTheSeriesTemplate) {
  char title[96];
  Title_PgfBase(false, "/data/pools/Default.pgf", StrRef::FromC(""), "IV", title);
  EXPECT_STREQ(title, "Zided Generator File:  Default");
  Title_PgfBase(true, StrRef::FromC(""), "/data/cell3.dat", "IV", title);
  EXPECT_STREQ(title, "PGF-Template of Series:  cell3 / IV");
  Title_PgfBase(true, StrRef::FromC(""), StrRef::FromC(std::string(200, 'x').c_str()), "IV", title);
  EXPECT_EQ(std::strlen(title), 80u);
}

// Each missing precondition refuses the switch with its own question, first an open data file,
// then a target in handle.stimulation.
TEST_F(PgfEditor, TemplateModeNeedsAnOpenFileAndATarget) {
  AddSequence("IV");
  Open();
  EXPECT_FALSE(ToReplayPGF_PgfDialog());
  EXPECT_TRUE(Asked("No data file is open!"));
  State_StimBase.handle.dataFile.open = true;
  EXPECT_FALSE(ToReplayPGF_PgfDialog());
  EXPECT_TRUE(Asked("You must select a target in the data tree first!"));
  EXPECT_FALSE(ShowReplaySeq_PgfBase);
}

// A copy of the sequence in a tree of its own stands for the data file's
// stimulus tree.
struct DataFileTemplate {
  // Copies the source sequence under a new root of a separate tree, so the editor is handed a
  // stimulation node outside the pool.
  explicit DataFileTemplate(TreeNode source) {
    tree = DefineTree_PgfPool("DataStim.VX");
    root = Create_Tree(tree, nullptr);
    Copy_Tree(tree, source, root, 1);
    stimulation = Child_Stim(root, 1);
  }
  // Shuts the whole copy down when the test ends.
  ~DataFileTemplate() { Shutdown_Tree(tree); }
  // Gathers the raw bytes of the stimulation record up to checkPassed, of each channel up to
  // dacOffset and of every whole segment; two calls compare equal only if none of these bytes
  // changed, while fields from those offsets on are left out.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> all;
    auto add = [&](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      all.insert(all.end(), b, b + n);
    };
    add(stimulation, offsetof(StimulationRecord, checkPassed));
    for (int32_t c = 1; c <= Count_Stim(stimulation); ++c) {
      TreeNode ch = Child_Stim(stimulation, c);
      add(ch, offsetof(StimChannelRecord, dacOffset));
      for (int32_t k = 1; k <= Count_Stim(ch); ++k) add(Child_Stim(ch, k), sizeof(StimSegmentRecord));
    }
    return all;
  }
  Tree tree = nullptr;
  TreeNode root = nullptr;
  TreeNode stimulation = nullptr;
};

// The stored bytes are read before opening, the editor switches to template mode and tries a row
// of edits, and the bytes are compared again.
TEST_F(PgfEditor, TemplateModeNeverWritesTheStoredTemplate) {
  TreeNode s = AddSequence("IV", 2, 3, 3);
  // What the pool-mode fill would normalise: a channel without output in
  // row 1, a break mode of a sequence that does not run continuously, and a
  // segment that takes its amplitude from a pool parameter.
  AsChannel_Stim(Child_Stim(s, 1))->stimOutputKind = 0;
  AsChannel_Stim(Child_Stim(s, 1))->stimFlags = 0;
  AsChannel_Stim(Child_Stim(s, 1))->breakMode = 2;
  AsStimulation_Stim(s)->breakOnNext = true;
  AsSegment_Stim(Child_Stim(Child_Stim(s, 2), 2))->voltageSource = 3;
  AsSegment_Stim(Child_Stim(Child_Stim(s, 2), 2))->voltage = 0.033;
  // A pool parameter unlike the segment's own voltage, so a fill that took the amplitude from the
  // pool would alter the stored bytes.
  pool->Root().params[1] = 0.099;
  DataFileTemplate stored(s);
  const std::vector<uint8_t> before = stored.Bytes();
  Open();
  State_StimBase.handle.dataFile.open = true;
  State_StimBase.handle.stimulation = stored.stimulation;
  ASSERT_TRUE(ToReplayPGF_PgfDialog());
  EXPECT_TRUE(ShowReplaySeq_PgfBase);
  EXPECT_EQ(Text(kChecking), "Read only");
  Settings_Setup.PgfPictMode = 3;
  UpdateEverything_PgfBase(true);
  // Amplitude, sweep count, channel choice, DA output, holding potential and break mode are each
  // tried; only the channel choice takes effect.
  for (const char* line : {"PgfEditor Ampl1 50", "PgfEditor SweepNo 9", "PgfEditor Chan2 1", "PgfEditor Chan1Dac 2",
                           "PgfEditor Vmemb -20", "PgfEditor CondBreakH 0"})
    Play(line);
  EXPECT_TRUE(NotebookHas("Cannot modify a stored pgf-template."));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 2) << "choosing a channel stays possible";
  EXPECT_FALSE(State_StimBase.pgfModified);
  EXPECT_EQ(stored.Bytes(), before) << "the data file's template is unchanged";
  // Going back to pool mode clears ShowReplaySeq_PgfBase and restores the Checking text.
  EXPECT_TRUE(ToPGF_PgfDialog());
  EXPECT_FALSE(ShowReplaySeq_PgfBase);
  EXPECT_EQ(Text(kChecking), "Checking");
}

// Choosing any of the 32 channels scrolls the four channel rows so the chosen one is shown. Forty
// DownChan steps stop at offset 28, the last four channels, so row 4 is then channel 32.
TEST_F(PgfEditor, EveryChannelOfAThirtyTwoChannelSequenceCanBeChosen) {
  AddSequence("Many", MaxChannels_PgfBase, 2);
  Open();
  for (int32_t wanted : {32, 1, 17, 32, 5}) {
    ASSERT_TRUE(Play("PgfEditor SetChan " + std::to_string(wanted)));
    EXPECT_EQ(ActiveChnIndex_PgfBase, wanted);
    EXPECT_GE(wanted, ChnScrollOffset_PgfBase + 1);
    EXPECT_LE(wanted, ChnScrollOffset_PgfBase + 4);
  }
  for (int32_t i = 0; i < 40; ++i) Play("PgfEditor DownChan 0");
  EXPECT_EQ(ChnScrollOffset_PgfBase, 28) << "the rows scroll to the last channel";
  ASSERT_TRUE(Play("PgfEditor Chan4 1"));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 32);
}

// Refusals come in turn: acquiring blocks an edit, then a read-only pool blocks it, and a locked
// configuration is checked for NEW, where CheckModification_PgfDialog returns true for a refusal.
// With all cleared, 50 mV is stored as 0.05 V and the pool is marked modified.
TEST_F(PgfEditor, EditsAreRefusedWhileAcquiringOrInAReadOnlyPool) {
  TreeNode s = AddSequence("IV");
  Open();
  const double before = AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 1))->voltage;
  State_StimBase.acquiring = true;
  Play("PgfEditor Ampl1 50");
  EXPECT_TRUE(NotebookHas("Cannot modify pgf-templates: still executing or acquiring... "));
  EXPECT_EQ(AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 1))->voltage, before);
  State_StimBase.acquiring = false;
  State_StimBase.stimPoolReadOnly = true;
  Play("PgfEditor Ampl1 50");
  EXPECT_TRUE(NotebookHas("Cannot modify a read-only pgf-template."));
  State_StimBase.stimPoolReadOnly = false;
  State_StimBase.configLocked = true;
  EXPECT_TRUE(CheckModification_PgfDialog(kNew));
  EXPECT_TRUE(NotebookHas("Cannot create new pgf-template: Configuration is locked."));
  State_StimBase.configLocked = false;
  Play("PgfEditor Ampl1 50");

  EXPECT_NEAR(AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 1))->voltage, 0.05, 1e-12);
  EXPECT_TRUE(State_StimBase.pgfModified);
}

// Auto range is kept at 1.0 s and at 0.9999995 s but refused at 0.999999 s, so the check allows
// less than 1e-6 s below one second. runKindMode is reset after each case so the next starts
// unset.
TEST_F(PgfEditor, AutoRangeNeedsASampleIntervalOfOneSecond) {
  ProgramKind_StimBase = 2;
  State_StimBase.allowSlowAq = true;
  TreeNode s = AddSequence("Slow");
  Open();
  const struct { double interval; bool kept; } cases[] = {{1.0, true}, {0.9999995, true}, {0.999999, false}};
  for (const auto& c : cases) {
    AsStimulation_Stim(s)->sampleInterval = c.interval;
    Play("PgfEditor AutoRange 1");
    EXPECT_EQ(AsStimulation_Stim(s)->runKindMode == 1, c.kept) << c.interval;
    AsStimulation_Stim(s)->runKindMode = 0;
  }
  EXPECT_TRUE(Asked("Sample Interval must be >= 1.0s for Auto Current Range!"));
  ProgramKind_StimBase = 0;
  State_StimBase.allowSlowAq = false;
}

// After an edit through the parameter items, the NaN in params[3] reads 0.
TEST_F(PgfEditor, ANonNumberParameterBecomesZero) {
  AddSequence("IV");
  Open();
  pool->Root().params[3] = std::nan("");
  Play("PgfEditor p0 1");
  EXPECT_EQ(pool->Root().params[3], 0.0);
}

// With scaling on, the amplitude row label and the increment-mode label follow amplMode and
// amplifierKind: mode 2 gives current in pA, mode 1 voltage in mV, and amplifier kind 3 turns
// current into µA. UpdateEverything_PgfBase refills the labels after each change.
TEST_F(PgfEditor, LabelsFollowTheAmplifierModeAndTheOutputKind) {
  TreeNode s = AddSequence("IV");
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(s, 1));
  c.stimFlags = StimScale_StimFlags;
  Open();
  EXPECT_EQ(Text(SegRow_PgfFill(2)), "Voltage [mV]");
  const struct { uint8_t mode, amplifier; const char *amplitude, *incr; } cases[] = {
      {2, 0, "Current [pA]", "I-incr. Mode"}, {1, 0, "Voltage [mV]", "V-incr. Mode"}, {2, 3, "Current [\xB5" "A]", "I-incr. Mode"}};
  for (const auto& k : cases) {
    c.amplMode = k.mode;
    State_StimBase.amplifierKind = k.amplifier;
    UpdateEverything_PgfBase(false);
    EXPECT_EQ(Text(SegRow_PgfFill(2)), k.amplitude);
    EXPECT_EQ(Text(SegRow_PgfFill(4)), k.incr);
  }
  // Output kind 2 disables class entries 2, 4, 5 and 6 and limits the amplitude item to 0 through
  // 65535.
  c.stimOutputKind = 2;
  c.stimFlags = 0;
  UpdateEverything_PgfBase(false);
  for (int32_t entry : {2, 4, 5, 6}) EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog_PgfDialog, SegBase_PgfFill(1) + kSegClass, entry));
  EXPECT_EQ(Item(SegBase_PgfFill(1) + kSegAmpl).Max, 65535);
  EXPECT_EQ(Item(SegBase_PgfFill(1) + kSegAmpl).Min, 0);
  EXPECT_EQ(Text(SegRow_PgfFill(4)), "") << "no letter for a digital word";
}

// With three segments columns 3 and 4 offer their class list, column 4 being the empty column that
// appends; column 5 does not.
TEST_F(PgfEditor, OnlyTheFirstEmptyColumnOffersItsClassList) {
  AddSequence("IV", 1, 3);
  Open();
  EXPECT_TRUE(Item(SegBase_PgfFill(3) + kSegClass).Executable);
  EXPECT_TRUE(Item(SegBase_PgfFill(4) + kSegClass).Executable) << "appends a segment";
  EXPECT_FALSE(Item(SegBase_PgfFill(5) + kSegClass).Executable);
}

// An item procedure that deletes the segment the first column shows and
// appends one at the end: the freed record is used again for the new last
// segment, so an item left on the old first segment would show and edit it.
void DeleteFirstAppendLast(int32_t) {
  TreeNode channel = GetCurrentChannel_PgfBase();
  TreeNode first = Child_Stim(channel, 1);
  Delete_Tree(PgfPoolTree_PgfBase, first);
  // Inserting at Count + 1 after the delete appends at the new end.
  TreeNode added = Insert_Tree(PgfPoolTree_PgfBase, channel, Count_Stim(channel) + 1);
  FillDefaultStimSegment_PgfPool(AsStimulation_Stim(GetParent_Tree(channel)), AsSegment_Stim(added));
  AsSegment_Stim(added)->voltage = -0.05;
}

// Segment 2 gets 0.02 V to set it apart once it becomes the first segment. After the class item
// runs DeleteFirstAppendLast, column 1's items must point into the new first record, and a -40 mV
// edit must land there and not on the appended segment holding -0.05.
TEST_F(PgfEditor, AnEditThatRemovesTheShownRecordLeavesNoItemOnIt) {
  TreeNode s = AddSequence("IV", 1, 3);
  AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 2))->voltage = 0.02;
  Open();
  const int32_t ampl = SegBase_PgfFill(1) + kSegAmpl;
  const int32_t klass = SegBase_PgfFill(1) + kSegClass;
  InstallItemEdit_PgfDialog(klass, DeleteFirstAppendLast);
  ASSERT_TRUE(Play("PgfEditor Class1 0"));
  TreeNode channel = GetCurrentChannel_PgfBase();
  TreeNode first = Child_Stim(channel, 1);
  EXPECT_EQ(Item(ampl).ValueRef, &AsSegment_Stim(first)->voltage) << "column 1 shows the new first segment";
  EXPECT_EQ(*static_cast<const int32_t*>(Item(klass).ValueRef), AsSegment_Stim(first)->segClass)
      << "the class list shows the new first segment's class";
  Play("PgfEditor Ampl1 -40");
  EXPECT_NEAR(AsSegment_Stim(first)->voltage, -0.04, 1e-12);
  EXPECT_NEAR(AsSegment_Stim(Child_Stim(channel, 3))->voltage, -0.05, 1e-12) << "the appended segment is untouched";
  InstallItemEdit_PgfDialog(klass, nullptr);
}

// The pool view is scrolled one step right among eight sequences; opening and closing the template
// view must give back that scroll offset and active sequence.
TEST_F(PgfEditor, ClosingTheTemplateViewGivesThePoolPositionBack) {
  for (int32_t i = 1; i <= 8; ++i) AddSequence("S" + std::to_string(i));
  Open();
  ASSERT_TRUE(Play("PgfEditor Seq1 1"));
  ASSERT_TRUE(Play("PgfEditor RightSeq 0"));
  const int32_t offset = SeqScrollOffset_PgfBase, active = ActiveSeqIndex_PgfBase;
  DataFileTemplate stored(Child_Stim(PgfPoolRoot_PgfBase, 1));
  State_StimBase.handle.dataFile.open = true;
  State_StimBase.handle.stimulation = stored.stimulation;
  ASSERT_TRUE(ToReplayPGF_PgfDialog());
  EXPECT_EQ(Text(kChecking).empty(), false);
  EXPECT_FALSE(Item(kExecute).Visible) << "no EXECUTE on a template";
  CloseIfShowReplay_PgfDialog();
  EXPECT_FALSE(ShowReplaySeq_PgfBase);
  EXPECT_FALSE(Dialog_PgfDialog.Visible) << "closing the data file closes the template view";
  EXPECT_EQ(SeqScrollOffset_PgfBase, offset);
  EXPECT_EQ(ActiveSeqIndex_PgfBase, active);
}

TEST_F(PgfEditor, AnEmptyPoolDoesNotOpen) {
  Open();
  EXPECT_FALSE(AllowToActivate_PgfDialog());
  EXPECT_TRUE(Asked("The Stimulation Tree is empty!"));
}

// An ADC channel of 16 makes the check after an edit fail; the editor then switches checking off
// with a message, and deactivating the window turns it on again.
TEST_F(PgfEditor, AnEditThatCannotBeRepairedSwitchesCheckingOff) {
  TreeNode s = AddSequence("IV");
  Open();
  AsChannel_Stim(Child_Stim(s, 1))->adcChannel = 16;  // no such input
  Play("PgfEditor Ampl1 -50");
  EXPECT_TRUE(Asked("Checking disabled because of multiple errors !"));
  EXPECT_FALSE(CheckingEnabled_PgfBase);
  Deactivate_PgfDialog();
  EXPECT_TRUE(CheckingEnabled_PgfBase) << "leaving the window switches checking on again";
}

// shot flushes the desktop and copies the pixels inside the Checking item's rectangle. Blink times
// are in seconds: the call at 1000.0 inverts, 0.3 s later nothing changes, and at 0.5 s it flips
// back. A read-only pool or checking switched on leaves the item as it is.
TEST_F(PgfEditor, CheckingSwitchedOffReadsNotCheckingAndBlinksEveryHalfSecond) {
  AddSequence("IV");
  Open();
  ASSERT_TRUE(Play("PgfEditor Checking 0"));
  EXPECT_FALSE(CheckingEnabled_PgfBase);
  EXPECT_EQ(Text(kChecking), "NOT Checking");
  const Surface& surface = *ContentSurface_Desktop(Dialog_PgfDialog.MacWindow);
  const Rect r = ToRect_ModDialogTools(Item(kChecking).Rect);
  auto shot = [&] {
    Flush_Desktop();
    std::vector<Pixel> p;
    for (int32_t y = r.top; y < r.bottom; ++y) p.insert(p.end(), surface.Row(y) + r.left, surface.Row(y) + r.right);
    return p;
  };
  const std::vector<Pixel> plain = shot();
  DoBlink_PgfItemProcs(1000.0);
  const std::vector<Pixel> inverted = shot();
  EXPECT_NE(inverted, plain) << "the first blink inverts the switch";
  DoBlink_PgfItemProcs(1000.3);
  EXPECT_EQ(shot(), inverted) << "not before half a second";
  DoBlink_PgfItemProcs(1000.5);
  EXPECT_EQ(shot(), plain) << "and back after it";
  State_StimBase.stimPoolReadOnly = true;
  DoBlink_PgfItemProcs(1001.0);
  EXPECT_EQ(shot(), plain) << "a read-only pool does not blink";
  State_StimBase.stimPoolReadOnly = false;
  ASSERT_TRUE(Play("PgfEditor Checking 1"));
  EXPECT_EQ(Text(kChecking), "Checking");
  const std::vector<Pixel> on = shot();
  DoBlink_PgfItemProcs(1002.0);
  EXPECT_EQ(shot(), on) << "checking on does not blink";
}

// Channel 1's skip and offset appear in entries 8 and 9, and its unset build instruction reads
// "empty" in entry 16. Channel 2, with adcInputKind 4, shows its instruction there and has the
// listed entries disabled, while entry 15 stays enabled.
TEST_F(PgfEditor, TheCompressionListNamesSkipOffsetAndBuildInstruction) {
  TreeNode s = AddSequence("IV", 2, 3);
  StimChannelRecord& first = *AsChannel_Stim(Child_Stim(s, 1));
  first.compressionSkip = 3;
  first.compressionOffset = -2;
  StimChannelRecord& computed = *AsChannel_Stim(Child_Stim(s, 2));
  computed.adcInputKind = 4;
  std::snprintf(computed.buildInstruction, sizeof computed.buildInstruction, "T1*2");
  Open();
  const int32_t row1 = ChanBase_PgfFill(1) + kChCompM, row2 = ChanBase_PgfFill(2) + kChCompM;
  EXPECT_EQ(Entry(row1, 8), "Set Skip (Skip = 3)");
  EXPECT_EQ(Entry(row1, 9), "Set Offset (Offset = -2)");
  EXPECT_EQ(Entry(row1, 16), "empty");
  EXPECT_EQ(Entry(row2, 16), "T1*2");
  for (int32_t entry : {2, 3, 5, 6, 8, 9, 11, 13}) {
    EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_PgfDialog, row1, entry)) << entry;
    EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog_PgfDialog, row2, entry)) << "virtual, entry " << entry;
  }
  EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_PgfDialog, row2, 15)) << "its build instruction stays editable";
}

// With HoldOut 0 and channel 2 moved to DAC 1, switching channel 1 to amplMode 2 changes its unit
// to A, and mode 1 turns it back to V, while channel 2 keeps V.
TEST_F(PgfEditor, CurrentClampTurnsTheHoldingOutputsUnitIntoAmperes) {
  TreeNode s = AddSequence("IV", 2, 3);
  Settings_Setup.HoldOut = 0;
  // Both outputs are the amplifier's, so the checks keep them scaled.
  Hooks_CheckStim amplifierOutputs{};
  amplifierOutputs.isStimDac = [](int32_t dac) { return dac <= 1; };
  InstallHooks_CheckStim(amplifierOutputs);
  // Restore puts default hooks back when the test leaves this scope, also when an ASSERT returns
  // early.
  struct Restore {
    ~Restore() { InstallHooks_CheckStim(Hooks_CheckStim{}); }
  } restore;
  for (int32_t i : {1, 2}) {
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(s, i));
    c.stimFlags = StimScale_StimFlags;
    c.stimOutputKind = 1;
    c.amplMode = 2;
    std::snprintf(c.dacUnit, sizeof c.dacUnit, "V");
  }
  AsChannel_Stim(Child_Stim(s, 1))->amplMode = 1;
  AsChannel_Stim(Child_Stim(s, 2))->dacChannel = 1;  // not the holding output
  Open();
  ASSERT_TRUE(Play("PgfEditor AmplMode 2"));
  ASSERT_EQ(AsChannel_Stim(Child_Stim(s, 1))->amplMode, 2);
  EXPECT_STREQ(AsChannel_Stim(Child_Stim(s, 1))->dacUnit, "A");
  EXPECT_STREQ(AsChannel_Stim(Child_Stim(s, 2))->dacUnit, "V") << "another output keeps its unit";
  ASSERT_TRUE(Play("PgfEditor AmplMode 1"));
  ASSERT_EQ(AsChannel_Stim(Child_Stim(s, 1))->amplMode, 1);
  EXPECT_STREQ(AsChannel_Stim(Child_Stim(s, 1))->dacUnit, "V");
}

// In the listing view the clipboard text starts with the listing header; after a restart in the
// cartoon view, PgfViewKind 1, copying hands a picture to the putPicture hook and puts no text on
// the clipboard.
TEST_F(PgfEditor, CopyTakesTheListingOrInTheCartoonViewThePicture) {
  AddSequence("IV");
  Open();
  ClearScrap_Clipboard();
  ToClipboard_PgfDialog();
  std::string text;
  ASSERT_EQ(GetScrapText_Clipboard(text), 0);
  EXPECT_EQ(text.rfind("PGF-stimulus: IV", 0), 0u) << text.substr(0, 80);
  Shutdown_PgfDialog();
  InitModules_PgfDialog();
  Settings_Setup.PgfViewKind = 1;
  Open();
  ASSERT_EQ(Settings_Setup.PgfViewKind, 1);
  // The shell puts the finished picture on the clipboard through this hook.
  static std::size_t pictureBytes = 0;
  // pictureBytes is static so the capture-less lambda can set it, and it is zeroed here because a
  // static keeps its value between runs.
  pictureBytes = 0;
  OutputHooks_Graphics hooks{};
  hooks.putPicture = [](const PictureData& picture) { pictureBytes = picture.bytes.size(); };
  InstallOutputHooks_Graphics(hooks);
  ClearScrap_Clipboard();
  ToClipboard_PgfDialog();
  InstallOutputHooks_Graphics(OutputHooks_Graphics{});
  EXPECT_GT(pictureBytes, 100u) << "the picture with its strokes";
  EXPECT_FALSE(OwnFlavor_Clipboard(kTextType_Clipboard, text)) << "no listing in the cartoon view";
}

// A value past the int32 range is clamped to its maximum, even one far beyond any 64-bit integer.
TEST_F(PgfEditor, IntegerItemsStopAtTheInt32Range) {
  TreeNode s = AddSequence("IV");
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(s, 1));
  c.compression = 2;
  Open();
  Play("PgfEditor Chan1Comp 1000000000000");
  EXPECT_EQ(c.compression, std::numeric_limits<int32_t>::max());
  Play("PgfEditor Chan1Comp 99999999999999999999999999999999999999");
  EXPECT_EQ(c.compression, std::numeric_limits<int32_t>::max());
}

// With the configuration locked the pool commands are not executable, while NEW stays executable
// so its refusal can say why. After the broadcast SAVE is back, and a read-only pool refuses SAVE
// and MERGE but not LIST.
TEST_F(PgfEditor, ALockedConfigurationTakesThePoolCommandsAway) {
  AddSequence("IV");
  State_StimBase.configLocked = true;
  Open();
  for (int32_t item : {kLoad, kMerge, kSave, kCopy, kMove, kDelete}) EXPECT_FALSE(Item(item).Executable) << item;
  EXPECT_TRUE(Item(kNew).Executable) << "NEW reaches the veto, which says why";
  const struct { int32_t item; const char* text; } refusals[] = {
      {kNew, "Cannot create new pgf-template: Configuration is locked."}};
  for (const auto& r : refusals) {
    EXPECT_TRUE(CheckModification_PgfDialog(r.item));
    EXPECT_TRUE(NotebookHas(r.text));
  }
  State_StimBase.configLocked = false;
  DoBroadcast_ModDialog(7);  // a configuration was loaded
  EXPECT_TRUE(Item(kSave).Executable);
  State_StimBase.stimPoolReadOnly = true;
  EXPECT_TRUE(CheckModification_PgfDialog(kSave));
  EXPECT_TRUE(NotebookHas("Cannot save a read-only pgf-template."));
  EXPECT_TRUE(CheckModification_PgfDialog(kMerge));
  EXPECT_FALSE(CheckModification_PgfDialog(kList)) << "the listing changes nothing";
}

// Channel 2 is put on DAC 1. An Insert picked in column 2 adds a segment to both channels and
// leaves the list value at 0; Delete in column 1 rebinds the amplitude item to the new first
// segment, and picking class 4 makes that segment Square.
TEST_F(PgfEditor, TheClassListInsertsAndDeletesSegmentsOfEveryCommonTimingChannel) {
  TreeNode s = AddSequence("IV", 2, 3);
  AsChannel_Stim(Child_Stim(s, 2))->dacChannel = 1;
  Open();
  const int32_t klass2 = SegBase_PgfFill(2) + kSegClass;
  ASSERT_TRUE(Play("PgfEditor Class2 " + std::to_string(InsertEntry_PgfProcs)));
  EXPECT_EQ(Count_Stim(Child_Stim(s, 1)), 4);
  EXPECT_EQ(Count_Stim(Child_Stim(s, 2)), 4) << "the channel of common timing follows";
  EXPECT_EQ(*static_cast<const int32_t*>(Item(klass2).ValueRef), 0) << "a command never stays the list's value";
  ASSERT_TRUE(Play("PgfEditor Class1 " + std::to_string(DeleteEntry_PgfProcs)));
  EXPECT_EQ(Count_Stim(Child_Stim(s, 1)), 3);
  TreeNode first = Child_Stim(Child_Stim(s, 1), 1);
  EXPECT_EQ(Item(SegBase_PgfFill(1) + kSegAmpl).ValueRef, &AsSegment_Stim(first)->voltage);
  Play("PgfEditor Ampl1 -30");
  // The stored voltage times the item's Factor gives back the -30 typed.
  EXPECT_NEAR(AsSegment_Stim(first)->voltage * Item(SegBase_PgfFill(1) + kSegAmpl).Factor, -30, 1e-9)
      << "the value reached the new first segment";
  ASSERT_TRUE(Play("PgfEditor Class1 4"));
  EXPECT_EQ(AsSegment_Stim(first)->segClass, uint8_t(SegmentClass::Square));
  EXPECT_TRUE(Item(kSquareWave).Visible) << "the square extension button shows";
}

// DA-1 in the empty row 2 adds channel 2. In a 32-channel sequence with channel 32 shown, DA-1 in
// row 4 adds nothing and channel 32 stays active.
TEST_F(PgfEditor, TheEmptyRowMakesAChannelUntilThereAreThirtyTwo) {
  TreeNode s = AddSequence("IV", 1, 2);
  Open();
  ASSERT_TRUE(Play("PgfEditor Chan2DA 1"));
  EXPECT_EQ(Count_Stim(s), 2) << "DA-1 on the empty row makes channel 2";
  TreeNode full = AddSequence("Many", MaxChannels_PgfBase, 1);
  (void)full;
  ASSERT_TRUE(Play("PgfEditor Seq1 1"));
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), full);
  ASSERT_TRUE(Play("PgfEditor SetChan 32"));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 32);
  Play("PgfEditor Chan4DA 1");
  EXPECT_EQ(Count_Stim(full), MaxChannels_PgfBase) << "no 33rd channel";
  EXPECT_EQ(ActiveChnIndex_PgfBase, 32);
}

// Choosing entry 1 sets Decrease, and a number in parentheses picks one of the marks after the
// first 8 entries: (2) gives DecreaseScaled and (1) goes back to Decrease.
TEST_F(PgfEditor, IncrementModesAndTheirMarksReachTheSegment) {
  TreeNode s = AddSequence("IV", 1, 2);
  Open();
  const int32_t vmode = SegBase_PgfFill(1) + kSegVmode;
  EXPECT_EQ(Item(vmode).AuxCount, 8) << "the marks start at \"V * Factor\"";
  ASSERT_TRUE(Play("PgfEditor Vmode1 1"));
  TreeNode first = Child_Stim(Child_Stim(s, 1), 1);
  EXPECT_EQ(AsSegment_Stim(first)->voltageIncMode, uint8_t(IncrementMode::Decrease));
  ASSERT_TRUE(Play("PgfEditor Vmode1 1(2)"));
  EXPECT_EQ(AsSegment_Stim(first)->voltageIncMode, uint8_t(IncrementMode::DecreaseScaled)) << "dV * Factor";
  ASSERT_TRUE(Play("PgfEditor Vmode1 1(1)"));
  EXPECT_EQ(AsSegment_Stim(first)->voltageIncMode, uint8_t(IncrementMode::Decrease));
}

}  // namespace
