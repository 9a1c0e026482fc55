// Recording the user's actions in another window as Command events, the
// appending the macro import shares, and what becomes of lines and actions
// that do not fit.
#include "protedit/tests/ProtEditFixture.h"

#include "dialog/ModDialogTools.h"
#include "dialog/tests/DialogFixture.h"
#include "platform/Responder.h"
#include "protocol/ProtPayload.h"

#include <string>

namespace {

using K = ProtocolEventKind;

// Fixture that opens the demo dialog "D" next to the editor, so presses of its items can be handed
// to the macro recorder as if a user had made them in another window.
class ProtEditMacro : public ProtEditor {
 protected:
  // The demo record and values are cleared before the demo opens, so every test starts from the
  // same defaults. A failed open stops the test before any press is recorded.
  void SetUp() override {
    ProtEditor::SetUp();
    ClearRecord_ModDialogUt(demo::Dialog);
    demo::V = demo::Values{};
    ASSERT_TRUE(demo::Open("D"));
  }
  // The demo dialog is shut down before the editor's own teardown, the reverse of the order SetUp
  // opened them in.
  void TearDown() override {
    Shutdown_ModDialog(demo::Dialog);
    ProtEditor::TearDown();
  }
  // A press of a demo item as the toolkit hands it to the recorder.
  static void Press(int32_t item) { RecordProc_ModDialogTools(&demo::Dialog, item); }
  static std::string TextOf(int32_t index) {
    const ProtocolEventRecord* e = EventAt_ProtProcs(index);
    return e != nullptr ? std::string(As_ProtPayload<TextPayload>(*e).text) : "<none>";
  }
  // True when any text of any modal question the responder has collected contains the substring.
  static bool Asked(const std::string& text) {
    for (const ModalQuestion& q : Asked_Responder())
      for (const std::string& t : q.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
  }
};

// The protocol starts with one Beep at index 0, so the two recorded presses land at indices 1 and
// 2, both of kind 18. Each line starts with the dialog's name "D", is echoed to the notebook, and
// leaves the current event on the last line recorded. Stopping puts the button text back.
TEST_F(ProtEditMacro, TwoRecordedPressesBecomeTwoCommandEvents) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep});
  ASSERT_TRUE(Set("RecordMacro", "1"));
  ASSERT_TRUE(RecordingActive_MacrosTools);
  EXPECT_STREQ(Item(kRecordMacro_ProtEdit).Text, "Stop Recording");
  EXPECT_TRUE(Item(kToggleRelative_ProtEdit).Enabled);
  Press(demo::kSwitch);
  Press(demo::kCheck);
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 3);
  for (int32_t i : {1, 2}) EXPECT_EQ(EventAt_ProtProcs(i)->kind, 18);
  EXPECT_EQ(TextOf(1).rfind("D", 0), 0u) << TextOf(1);
  EXPECT_NE(TextOf(1).find("Power"), std::string::npos) << TextOf(1);
  EXPECT_NE(TextOf(2).find("Filter"), std::string::npos) << TextOf(2);
  EXPECT_TRUE(NotebookHas(TextOf(1)));
  EXPECT_TRUE(NotebookHas(TextOf(2)));
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
  ASSERT_TRUE(Set("RecordMacro", "0"));
  EXPECT_FALSE(RecordingActive_MacrosTools);
  EXPECT_STREQ(Item(kRecordMacro_ProtEdit).Text, "Record Macros");
}

// A Command event that holds no text takes the first recorded line itself, so the count stays at
// one.
TEST_F(ProtEditMacro, AnEmptyCommandEventTakesTheNextLine) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Command});
  ASSERT_TRUE(Set("RecordMacro", "1"));
  Press(demo::kSwitch);
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 1);
  EXPECT_NE(TextOf(0).find("Power"), std::string::npos);
}

// Stopping from outside, as choosing another protocol does, ends the recording, reports it in the
// notebook and disables the relative toggle again.
TEST_F(ProtEditMacro, ChoosingAnotherProtocolAbortsTheRecording) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep});
  ASSERT_TRUE(Set("RecordMacro", "1"));
  StopMacroRecordMode_ProtDialog();
  EXPECT_FALSE(RecordingActive_MacrosTools);
  EXPECT_TRUE(NotebookHas("Recording macros aborted. "));
  EXPECT_FALSE(Item(kToggleRelative_ProtEdit).Enabled);
}

// On a read-only pool the recording never starts, the notebook says why, and the button keeps its
// idle text.
TEST_F(ProtEditMacro, RecordingIsRefusedOnAReadOnlyPool) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep});
  State_StimBase.protocolReadOnly = true;
  ASSERT_TRUE(Set("RecordMacro", "1"));
  EXPECT_FALSE(RecordingActive_MacrosTools);
  EXPECT_TRUE(NotebookHas("Cannot modify read-only protocol."));
  EXPECT_STREQ(Item(kRecordMacro_ProtEdit).Text, "Record Macros");
}

// The toggle's own press is recorded only while RelativeChange_ModDialogTools is set. The line
// then names "Relative" but not the item name "ToggleRelative", and both relative flags are
// cleared once the line is added.
TEST_F(ProtEditMacro, TheRelativeToggleRecordsOnlyInRelativeMode) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep});
  ASSERT_TRUE(Set("RecordMacro", "1"));
  RecordProc_ModDialogTools(&Dialog_ProtDialog, kToggleRelative_ProtEdit);
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 1) << "relative mode off: nothing";
  RelativeChange_ModDialogTools = true;
  RecordProc_ModDialogTools(&Dialog_ProtDialog, kToggleRelative_ProtEdit);
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 2);
  EXPECT_NE(TextOf(1).find("Relative"), std::string::npos) << TextOf(1);
  EXPECT_EQ(TextOf(1).find("ToggleRelative"), std::string::npos) << TextOf(1);
  EXPECT_FALSE(RelativeChange_ModDialogTools);
  EXPECT_FALSE(WasRelativeChange_ModDialogTools);
}

// Kind 18 with empty text and the last flag false returns true but adds nothing. Kind 7 is refused
// with a question and adds nothing. Kinds 5 and 6 are appended in order, after the Beep.
TEST_F(ProtEditMacro, AppendingTakesOnlyItsThreeKinds) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep});
  EXPECT_TRUE(AppendEvent_ProtDialog(18, "", false));
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 1);
  EXPECT_FALSE(AppendEvent_ProtDialog(7, "x", true));
  EXPECT_TRUE(Asked("This event kind is not implemented."));
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 1);
  EXPECT_TRUE(AppendEvent_ProtDialog(5, "a note", true));
  EXPECT_TRUE(AppendEvent_ProtDialog(6, "", true));
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 3);
  EXPECT_EQ(EventAt_ProtProcs(1)->kind, 5);
  EXPECT_EQ(EventAt_ProtProcs(2)->kind, 6);
}

// A line longer than an event holds would play as another command: it is
// kept marked so that it does not play, and the notebook says so.
TEST_F(ProtEditMacro, ALongLineIsMarkedAndReported) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep});
  // "D Name " is 7 characters, and 93 more make 100, which the next line asserts.
  const std::string line = "D Name " + std::string(93, 'x');
  ASSERT_EQ(line.size(), 100u);
  EXPECT_TRUE(AppendEvent_ProtDialog(18, StrRef(line), true));
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 2);
  // The stored text is "#" followed by the first 78 characters of the line, 79 in all. A line of
  // exactly 79 characters is stored unchanged and unmarked.
  EXPECT_EQ(TextOf(1), ("#" + line).substr(0, 79));
  EXPECT_TRUE(NotebookHas("Macro line of 100 characters is too long"));
  const std::string fits(79, 'y');
  EXPECT_TRUE(AppendEvent_ProtDialog(18, StrRef(fits), true));
  EXPECT_EQ(TextOf(2), fits);
}

// An action that cannot become an event is named in the notebook and the
// recording goes on.
TEST_F(ProtEditMacro, ADroppedActionIsReported) {
  // With no protocol chosen the press has no event to become. The notebook reports it and
  // recording stays on.
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Set("RecordMacro", "1"));
  ASSERT_EQ(Protocol_ProtBase, nullptr);
  Press(demo::kSwitch);
  EXPECT_TRUE(NotebookHas("Recorded action not added"));
  EXPECT_TRUE(RecordingActive_MacrosTools);
}

}  // namespace
