// The electrochemical methods in the running program: started in the
// electrochemistry run kind, a protocol's CV and OCP events build their
// sequences and acquire them (simulated data: the configuration's interface
// does not answer), each series under the method's name; the events that
// are not built yet are skipped and the run goes on.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class EchemRun : public programrun::ProgramRunFolderTest {};

TEST_F(EchemRun, AProtocolOfMethodEventsStoresASeriesPerMethod) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "WriteEvents", "WriteEvents  TRUE"));
  ASSERT_TRUE(protocolroad::WriteOneProtocol(run / "Echem.pro", "EchemRun.VX", "Echem", [](const auto& add) {
    AcquirePayload& a = As_ProtPayload<AcquirePayload>(add(ProtocolEventKind::Acquire, 0));
    a.AcqSetWrite = 1;
    a.AcqWrite = 1;
    CvPayload& cv = As_ProtPayload<CvPayload>(add(ProtocolEventKind::CV, 0));
    cv.CvStart = 0.0;
    cv.CvRate = 1.0;
    cv.CvRev1 = 0.3;
    cv.CvRev2 = -0.1;
    cv.CvCycles = 2;
    add(ProtocolEventKind::SqrVoltamm, 0);
    As_ProtPayload<OcpPayload>(add(ProtocolEventKind::OCP, 0)).OcpDuration = 0.2;
    add(ProtocolEventKind::Beep, 0);
  }));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Echem.pro").string() + "\""));
  ASSERT_EQ(Run(run, "--run-kind electrochemistry --quit-after 60", protocolroad::kMacro_ProtocolRoad), 0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find(" ## SqrVoltamm event skipped: not available ## "), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("CV event skipped"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("OCP event skipped"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Beep"), std::string::npos) << "the run went on to its end\n" << notebook;
  ASSERT_TRUE(OpenDataFileOf(run, "Echem.dat")) << notebook;
  TreeNode group = LastGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 2) << notebook;
  const PulsedSeries& cv = *static_cast<PulsedSeries*>(Get_Tree(group, 1));
  EXPECT_STREQ(cv.methodName, "CV");
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 1)), 2) << "one sweep a cycle";
  EXPECT_EQ(Entries_Tree(Get_Tree(Get_Tree(group, 1), 1)), 2) << "current and potential";
  const PulsedSeries& ocp = *static_cast<PulsedSeries*>(Get_Tree(group, 2));
  EXPECT_STREQ(ocp.methodName, "OCP");
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 2)), 1);
}

}  // namespace
