// The Configuration window's lock-in and spectroscopy switches: a window that
// cannot be built makes its switch fail (the window stays off with the
// alert), one that can be built makes it succeed.
#include "app/MeasureLinks.h"
#include "app/tests/AppFixture.h"
#include "base/Buffer.h"
#include "dialog/ModDialogUt.h"
#include "measure/ChirpDialog.h"
#include "measure/LockInDialog.h"

#include <string>

namespace {

class MeasureLinksTest : public AppFixture {};

TEST_F(MeasureLinksTest, ASwitchFailsWhenItsWindowCannotBeBuilt) {
  const struct {
    const char* window;
    bool (*turn)(bool);
    void (*shutdown)();
    const char* alert;
  } kSwitches[] = {
      {"LockIn", SwitchLockIn_MeasureLinks, Shutdown_LockInDialog, "LockIn Parameter dialog not initialized!"},
      {"Spectroscopy", SwitchChirp_MeasureLinks, Shutdown_ChirpDialog, "Spectroscopy dialog not initialized!"},
  };
  for (const auto& s : kSwitches) {
    SCOPED_TRACE(s.window);
    // Another part already holds the buffer of the window's items.
    char name[64] = {};
    ItemBufferName_ModDialogUt(StrRef::FromC(s.window), StrVar(name));
    BufferHandle taken = Create_Buffer(StrRef::FromC(name), BufferOrganization::Text);
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(s.turn(true));
    EXPECT_NE(Asked().find(s.alert), std::string::npos) << Asked();
    Delete_Buffer(taken);
    EXPECT_TRUE(s.turn(true)) << "the buffer is free again";
    EXPECT_TRUE(s.turn(false));
    s.shutdown();
  }
}

}  // namespace
