#include "measure/ChirpModule.h"

#include "base/Buffer.h"
#include "dialog/ModDialogUt.h"
#include "measure/ChirpDialog.h"
#include "measure/ChirpPgf.h"
#include "measure/ChirpSettings.h"
#include "measure/tests/ChirpDesk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ChirpModuleTest = ChirpDeskTest;

// A window that cannot be made now (its item buffer is taken) brings the
// spectroscopy up as FALSE, with nothing of it left open, so that the
// start-up ends and the configuration window switches the option off
// again; once the buffer is free it comes up, and again while it is up.
TEST_F(ChirpModuleTest, BringingUpFailsWhenAWindowCannotBeMade) {
  for (const char* window : {"Spectroscopy", "Chirpwave"}) {
    SCOPED_TRACE(window);
    char name[64] = {};
    ItemBufferName_ModDialogUt(StrRef::FromC(window), StrVar(name));
    BufferHandle taken = Create_Buffer(StrRef::FromC(name), BufferOrganization::Heap);
    ASSERT_NE(taken, nullptr);
    alerts().clear();
    EXPECT_FALSE(Initialize_Chirp());
    EXPECT_FALSE(Dialog_ChirpDialog.Open) << "nothing half made stays";
    EXPECT_FALSE(alerts().empty()) << "the window said why";
    Delete_Buffer(taken);
    EXPECT_TRUE(Initialize_Chirp());
    EXPECT_TRUE(Dialog_ChirpDialog.Open);
    EXPECT_TRUE(Initialize_Chirp()) << "already up";
    Shutdown_Chirp();
    Shutdown_ChirpPgf();
    EXPECT_FALSE(Dialog_ChirpDialog.Open);
  }
}

}  // namespace
