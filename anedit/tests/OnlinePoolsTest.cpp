// The commands between the pools in the Analysis window's assigned mode,
// driven as macro lines drive them: Assign and Duplicate name a method for
// the series selected in the data file, Duplicate copying the active method
// under the next free name; "To Pool" copies it into the analysis pool under
// a name asked for. The copies go into the trees while the window's items
// show them, so the items' binding is checked under AddressSanitizer too.
#include "anedit/tests/OnlineWindowFixture.h"

#include "anedit/OnlineControl.h"
#include "anedit/OnlineDialog.h"
#include "platform/Responder.h"
#include "stimulus/tests/StimTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class PoolCommands : public AnalysisWindow {
 protected:
  void SetUp() override {
    AnalysisWindow::SetUp();
    stimulus = std::make_unique<TestPool_Stim>();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    UseAssignedPool_OnlineBase = 1;
  }
  void TearDown() override {
    State_StimBase.handle.series = nullptr;
    State_StimBase.handle.stimulation = nullptr;
    State_StimBase.handle.stimRoot = nullptr;
    if (OnlinePool_OnlineBase == plot && MasterPool_OnlineBase != nullptr) {
      OnlinePool_OnlineBase = MasterPool_OnlineBase;
      OnlineRoot_OnlineBase = MasterRoot_OnlineBase;
      OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1);
      OnlineFunction_OnlineBase = GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1);
    }
    Reset_Responder();
    State_StimBase.onlineModified = false;
    stimulus.reset();
    AnalysisWindow::TearDown();
  }

  // The window open in the assigned mode, as a start in that mode opens it,
  // over a data file whose tree holds `methods`, the first one active; the
  // sequence of the selected series names `assigned`. Without `selected` no
  // series is selected.
  void Start(const std::vector<std::string>& methods, const std::string& assigned, bool selected = true) {
    AnalysisRootRecord* root = Assigned({});
    for (const std::string& n : methods) AddMethod(plot, root, n.c_str());
    sequence = &stimulus->AddSequence("IV");
    std::strncpy(AsStimulation_Stim(sequence)->analysisName, assigned.c_str(), 32);
    State_StimBase.handle.stimRoot = PgfPoolRoot_PgfBase;
    State_StimBase.handle.series = selected ? sequence : nullptr;
    State_StimBase.handle.stimulation = selected ? sequence : nullptr;
    Settings_Setup.OnlineControl = int8_t(OnlineControlMode::AutoStimControlAssigned);
    InitializeOnlineControl_40();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(OnlinePool_OnlineBase, plot);
  }
  std::string Assignment() const {
    const char* name = AsStimulation_Stim(sequence)->analysisName;
    return std::string(name, strnlen(name, 32));
  }
  std::vector<std::string> Names(const AnalysisRootRecord* root) const {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= Entries_Tree(const_cast<AnalysisRootRecord*>(root)); ++i)
      names.emplace_back(GetMethod_OnlineBase(root, i)->name);
    return names;
  }
  AnalysisRootRecord* DataRoot() const { return AsRoot_OnlineBase(GetRoot_Tree(plot)); }
  // The message of the last alert (its longest text, the buttons being
  // shorter); empty when none was asked.
  static std::string LastAlert() {
    const std::vector<ModalQuestion>& asked = Asked_Responder();
    std::string text;
    if (!asked.empty())
      for (const std::string& t : asked.back().texts)
        if (t.size() > text.size()) text = t;
    return text;
  }

  // Made once the window's modules are reset, which reset the stimulus pool too.
  std::unique_ptr<TestPool_Stim> stimulus;
  TreeNode sequence = nullptr;
};

TEST_F(PoolCommands, TheAssignedModeOffersTheCommandsBetweenThePools) {
  ASSERT_NO_FATAL_FAILURE(Start({"IV"}, ""));
  for (int32_t item : {kDuplicate, kAssign, kCopyToPool}) {
    EXPECT_TRUE(Item(item).Visible) << Item(item).Name;
    EXPECT_TRUE(Item(item).Enabled) << Item(item).Name;
  }
  ASSERT_TRUE(Play("A OnlineControl 0"));
  for (int32_t item : {kDuplicate, kAssign, kCopyToPool}) EXPECT_FALSE(Item(item).Visible) << Item(item).Name;
  const size_t before = Entries_Tree(MasterRoot_OnlineBase);
  Play("A CopyToPool 0");
  EXPECT_EQ(size_t(Entries_Tree(MasterRoot_OnlineBase)), before) << "a hidden command is not reached";
}

TEST_F(PoolCommands, AssignNamesTheActiveMethodForTheSelectedSeries) {
  ASSERT_NO_FATAL_FAILURE(Start({"Ramp", "Tail"}, "Other"));
  ASSERT_TRUE(Play("A OA2 1"));
  ASSERT_TRUE(Play("A Assign 0"));
  EXPECT_EQ(Assignment(), "Tail");

  State_StimBase.handle.series = nullptr;
  ASSERT_TRUE(Play("A OA1 1"));
  ASSERT_TRUE(Play("A Assign 0"));
  EXPECT_EQ(LastAlert(), "Assign failed: no Series is selected in the tree.");
  EXPECT_EQ(Assignment(), "Tail");

  State_StimBase.handle.series = sequence;
  // While a series is acquired the method analysing it stays as it is.
  State_StimBase.acquiring = true;
  Play("A Assign 0");
  Play("A Duplicate 0");
  State_StimBase.acquiring = false;
  EXPECT_TRUE(NotebookHas("This analysis operation is not allowed while executing or acquiring. "));
  EXPECT_EQ(Assignment(), "Tail");
  EXPECT_EQ(Entries_Tree(DataRoot()), 2);
}

TEST_F(PoolCommands, DuplicateCopiesTheActiveMethodUnderTheNextFreeName) {
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  std::vector<std::string> full = {"IV-step"};
  for (int32_t n = 1; n <= 99; ++n) full.push_back("IV-step_" + std::to_string(n));
  struct Case {
    const char* what;
    std::vector<std::string> methods;  // the first is active
    const char* assigned;
    bool selected;
    const char* copy;       // the new method's name; empty: no copy
    const char* afterward;  // the sequence's method afterwards
    const char* alert;
  };
  const Case cases[] = {
      {"a plain name", {"IV-step", "Ramp"}, "Ramp", true, "IV-step_1", "IV-step_1", ""},
      {"the first free number", {"IV-step", "iv-STEP_1"}, "", true, "IV-step_2", "IV-step_2", ""},
      {"a suffix is cut first", {"IV-step_3", "Ramp"}, "Ramp", true, "IV-step_1", "IV-step_1", ""},
      {"a two-digit suffix", {"IV-step_12", "Ramp"}, "Ramp", true, "IV-step_1", "IV-step_1", ""},
      {"a derived copy for a series without a method", {"IV-step_3"}, "", true, "", "IV-step_3", ""},
      {"already assigned", {"IV-step_3"}, "iv-step_3", true, "", "iv-step_3",
       "Duplicate: this method is already assigned to the selected series."},
      {"a long name", {longName}, "", true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01_1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01_1", ""},
      {"no series", {"IV-step"}, "Ramp", false, "", "Ramp", "Duplicate failed: no Series is selected in the tree."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(c.methods, c.assigned, c.selected));
    ASSERT_EQ(std::string(OnlineMethod_OnlineBase->name), c.methods.front().substr(0, 31));
    const int32_t before = Entries_Tree(DataRoot());
    ASSERT_TRUE(Play("A Duplicate 0"));
    EXPECT_EQ(Assignment(), c.afterward);
    EXPECT_EQ(LastAlert(), c.alert);
    if (*c.copy == '\0') {
      EXPECT_EQ(Entries_Tree(DataRoot()), before);
      continue;
    }
    ASSERT_EQ(Entries_Tree(DataRoot()), before + 1);
    const AnalysisMethodRecord* copy = GetMethod_OnlineBase(DataRoot(), before + 1);
    EXPECT_EQ(std::string(copy->name, strnlen(copy->name, 32)), c.copy);
    EXPECT_EQ(OnlineMethod_OnlineBase, copy) << "the copy is active";
    EXPECT_EQ(Entries_Tree(const_cast<AnalysisMethodRecord*>(copy)), 1) << "with its function";
    EXPECT_EQ(Text(MethodRow_OnlineLayout(ActiveMethodIndex_OnlineBase)), c.copy) << "the window shows the copy";
    // The items write into the copy's function, not into the method copied.
    ASSERT_TRUE(Play("A FName Copied"));
    EXPECT_STREQ(GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1)->name, "Copied");
    EXPECT_STREQ(GetFunction_OnlineBase(GetMethod_OnlineBase(DataRoot(), 1), 1)->name, "");
  }
  // Every name from IV-step_1 to IV-step_99 taken.
  TearDown();
  SetUp();
  ASSERT_NO_FATAL_FAILURE(Start(full, "Ramp"));
  ASSERT_TRUE(Play("A Duplicate 0"));
  EXPECT_EQ(LastAlert(), "Duplicate failed: could not generate new name.");
  EXPECT_EQ(Entries_Tree(DataRoot()), int32_t(full.size()));
  EXPECT_EQ(Assignment(), "Ramp");
}

TEST_F(PoolCommands, ToPoolCopiesTheActiveMethodUnderTheNameAskedFor) {
  ASSERT_NO_FATAL_FAILURE(Start({"IV"}, ""));
  AnalysisRootRecord* pool = MasterRoot_OnlineBase;
  ASSERT_EQ(Names(pool), (std::vector<std::string>{"IV", "Ramp", "Tail", "Step", "Spare"}));
  OnlineFunction_OnlineBase->leftBound = 0.25;

  // A new name: the copy goes last and the pool is marked modified.
  PushAnswer_Responder({1, {"  Data IV  "}});
  ASSERT_TRUE(Play("A CopyToPool 0"));
  EXPECT_EQ(Names(pool), (std::vector<std::string>{"IV", "Ramp", "Tail", "Step", "Spare", "Data IV"}));
  EXPECT_DOUBLE_EQ(GetFunction_OnlineBase(GetMethod_OnlineBase(pool, 6), 1)->leftBound, 0.25);
  EXPECT_TRUE(State_StimBase.onlineModified);

  // A name the pool holds, "Replace": the copy takes the old method's place.
  PushAnswer_Responder({1, {"tail"}});
  PushAnswer_Responder({3, {}});
  ASSERT_TRUE(Play("A CopyToPool 0"));
  EXPECT_EQ(Names(pool), (std::vector<std::string>{"IV", "Ramp", "tail", "Step", "Spare", "Data IV"}));
  EXPECT_DOUBLE_EQ(GetFunction_OnlineBase(GetMethod_OnlineBase(pool, 3), 1)->leftBound, 0.25);
  EXPECT_EQ(LastAlert(), "Method \"tail\" already exists in pool:");

  // "New Name" asks again; "Cancel" and an empty name copy nothing.
  PushAnswer_Responder({1, {"Ramp"}});
  PushAnswer_Responder({4, {}});
  PushAnswer_Responder({1, {"Other"}});
  ASSERT_TRUE(Play("A CopyToPool 0"));
  EXPECT_EQ(Names(pool).back(), "Other");
  PushAnswer_Responder({1, {"Ramp"}});
  PushAnswer_Responder({2, {}});
  ASSERT_TRUE(Play("A CopyToPool 0"));
  PushAnswer_Responder({1, {"   "}});
  ASSERT_TRUE(Play("A CopyToPool 0"));
  EXPECT_EQ(Entries_Tree(pool), 7);

  // Nobody answering: the name proposed is the active method's, which the
  // pool holds, and "New Name", the default, does not ask for ever.
  ASSERT_TRUE(Play("A CopyToPool 0"));
  EXPECT_EQ(Entries_Tree(pool), 7);

  // A read-only analysis keeps its pool, also in the assigned mode.
  State_StimBase.onlineReadOnly = true;
  State_StimBase.onlineModified = false;
  PushAnswer_Responder({1, {"Locked"}});
  Play("A CopyToPool 0");
  EXPECT_TRUE(NotebookHas("Cannot modify read-only analysis."));
  EXPECT_EQ(Entries_Tree(pool), 7);
  EXPECT_FALSE(State_StimBase.onlineModified);
}

}  // namespace
