// The key fields of the Wait and IF panes: a key pressed after a click on
// the field becomes the event's key, without its modifiers, and the field
// shows its name.
#include "protedit/tests/ProtEditFixture.h"

#include "dialog/ModDialogLoop.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "protocol/ProtPayload.h"
#include "shell/MacEnv.h"

namespace {

using K = ProtocolEventKind;

class ProtEditKeys : public ProtEditor {
 protected:
  static void Drain() {
    for (int32_t limit = 400; limit > 0; --limit)
      if (!DoPoll_ModDialogLoop(true) && InputExhausted_MacEnv() && !Button_Desktop()) break;
  }
  // Queues the script, then runs the field's action as a click does.
  static void Capture(int32_t item, const std::string& script) {
    Drain();
    std::string error;
    ASSERT_TRUE(RunScript_Headless("wait 200\n" + script, error)) << error;
    Dialog_ProtDialog.Items[item]->ActionProc();
  }
  static StoredKey WaitKey() {
    const WaitPayload& w = As_ProtPayload<WaitPayload>(*Current());
    return {w.WaitKeyCode, w.WaitKeyChar};
  }
};

TEST_F(ProtEditKeys, TheKeyIsStoredWithoutItsModifiersAndNamed) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Wait});
  As_ProtPayload<WaitPayload>(*Current()).WaitMode = 3;
  UpdateEvents_ProtDialog(false);
  ASSERT_TRUE(Shown(kWaitKey_ProtEdit));
  const struct {
    const char* script;
    const char* name;
  } cases[] = {
      {"key return\n", "return"},    {"key f5 control\n", "F5"}, {"key escape shift\n", "esc"},
      {"key space\n", "space"},       {"key left\n", "left"},     {"type q\n", "q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_NO_FATAL_FAILURE(Capture(kWaitKey_ProtEdit, c.script));
    const StoredKey k = WaitKey();
    EXPECT_GE(k.code, 2);
    EXPECT_LT(k.code, 48);
    Dialog_ProtDialog.Items[kWaitKey_ProtEdit]->SecondProc();
    EXPECT_STREQ(Item(kWaitKey_ProtEdit).Text, c.name);
  }
}

TEST_F(ProtEditKeys, DeleteEmptiesEnterAndClicksKeepTheKey) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Wait});
  As_ProtPayload<WaitPayload>(*Current()).WaitMode = 3;
  UpdateEvents_ProtDialog(false);
  ASSERT_NO_FATAL_FAILURE(Capture(kWaitKey_ProtEdit, "key f5\n"));
  const StoredKey f5 = WaitKey();
  ASSERT_GE(f5.code, 2);
  ASSERT_NO_FATAL_FAILURE(Capture(kWaitKey_ProtEdit, "key kpenter\n"));
  EXPECT_EQ(WaitKey().code, f5.code);
  // Tab is refused and the capture goes on to the next key.
  ASSERT_NO_FATAL_FAILURE(Capture(kWaitKey_ProtEdit, "key tab\nwait 50\nkey return\n"));
  Dialog_ProtDialog.Items[kWaitKey_ProtEdit]->SecondProc();
  EXPECT_STREQ(Item(kWaitKey_ProtEdit).Text, "return");
  ASSERT_NO_FATAL_FAILURE(Capture(kWaitKey_ProtEdit, "key fwddelete\n"));
  EXPECT_EQ(WaitKey().code, 0);
  EXPECT_EQ(WaitKey().character, 0);
  Dialog_ProtDialog.Items[kWaitKey_ProtEdit]->SecondProc();
  EXPECT_STREQ(Item(kWaitKey_ProtEdit).Text, "");
}

// The IF field writes the condition's key and nothing of another event.
TEST_F(ProtEditKeys, TheIfFieldWritesTheConditionsKey) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Wait, K::If}, 1);
  As_ProtPayload<ConditionPayload>(*Current()).IfLeftSource = 5;
  UpdateEvents_ProtDialog(false);
  ASSERT_TRUE(Shown(kIfKey_ProtEdit));
  const WaitPayload before = As_ProtPayload<WaitPayload>(*EventAt_ProtProcs(0));
  ASSERT_NO_FATAL_FAILURE(Capture(kIfKey_ProtEdit, "key f5 shift\n"));
  const StoredKey k = As_ProtPayload<ConditionPayload>(*Current()).IfKey;
  EXPECT_GE(k.code, 2);
  Dialog_ProtDialog.Items[kIfKey_ProtEdit]->SecondProc();
  EXPECT_STREQ(Item(kIfKey_ProtEdit).Text, "F5");
  EXPECT_EQ(std::memcmp(&before, &As_ProtPayload<WaitPayload>(*EventAt_ProtProcs(0)), sizeof before), 0);
}

}  // namespace
