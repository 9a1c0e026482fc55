// The program hands the Protocol Editor the electrochemical methods' own
// check: a method event edited in its pane is corrected as the method
// corrects it at its start.
#include "app/ProtEditLinks.h"
#include "app/tests/AppFixture.h"
#include "dialog/ModDialogTools.h"
#include "protedit/ProtDialog.h"
#include "protocol/ProtPayload.h"

namespace {

class EchemLinks : public AppFixture {
 protected:
  void TearDown() override {
    InstallHooks_ProtDialog({});
    AppFixture::TearDown();
  }
};

TEST_F(EchemLinks, TheProtocolEditorChecksAMethodEventWithTheMethod) {
  Install_ProtEditLinks();
  ProtocolEventRecord e{};
  e.kind = static_cast<uint8_t>(ProtocolEventKind::CV);
  CvPayload& cv = As_ProtPayload<CvPayload>(e);
  cv.CvRate = -0.2;
  cv.CvRev1 = 0.5;
  cv.CvRev2 = -0.1;
  cv.CvCycles = 0;
  ActiveSelectionMode_ModDialogTools = kSelectionNone;
  EXPECT_TRUE(CheckMethod_ProtDialog(e, 381));
  EXPECT_EQ(cv.CvRate, 0.2);
  EXPECT_EQ(cv.CvCycles, 1);
}

}  // namespace
