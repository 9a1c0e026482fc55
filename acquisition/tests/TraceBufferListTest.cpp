// The trace lists of dialogs: the shown data traces, then with the buffers a
// separator and "Buffer 1" to "Buffer 4", each after the caller's prefix.
#include "acquisition/TraceBuffer.h"
#include "dialog/DialogUt.h"
#include "dialog/tests/DialogFixture.h"
#include "settings/Setup.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

int32_t (*configured)(StrRef key, int32_t index) = nullptr;

// The configuration's number of shown traces, as the program hands it to the
// dialog toolkit.
int32_t ShownTraces(StrRef key, int32_t index) {
  return key.view() == "ShownTraces" ? Settings_Setup.ShownTraces : configured(key, index);
}

class TraceBufferListTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    ASSERT_TRUE(demo::Open());
    shown_ = Settings_Setup.ShownTraces;
    Settings_Setup.ShownTraces = 2;
    saved_ = Services_DialogUtInstalled();
    configured = saved_.setupValue;
    Services_DialogUt services = saved_;
    services.setupValue = ShownTraces;
    InstallServices_DialogUt(services);
  }
  void TearDown() override {
    InstallServices_DialogUt(saved_);
    Settings_Setup.ShownTraces = shown_;
    DialogFixture::TearDown();
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> texts;
    for (int32_t entry = 1; entry <= 40; ++entry) {
      char text[80] = {};
      GetListText_ModDialogUt(demo::Dialog, demo::kFramedList, entry, text);
      if (text[0] == '\0') break;
      texts.emplace_back(text);
    }
    return texts;
  }
  int16_t shown_ = 0;
  Services_DialogUt saved_{};
};

TEST_F(TraceBufferListTest, BuffersFollowTheDataTracesAfterASeparator) {
  // Appended to what the list holds already.
  for (const bool withBuffers : {false, true}) {
    SCOPED_TRACE(withBuffers);
    const size_t before = Entries().size();
    AppendTraceMenuList_TraceBuffer(demo::Dialog, demo::kFramedList, withBuffers, "Use ");
    std::vector<std::string> texts = Entries();
    texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(texts.size(), withBuffers ? 7u : 2u);
    for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(texts[static_cast<size_t>(k)].rfind("Use ", 0), 0u) << texts[k];
    if (withBuffers) {
      EXPECT_EQ(texts[2], "-");
      for (int32_t b = 1; b <= 4; ++b) EXPECT_EQ(texts[static_cast<size_t>(2 + b)], "Use Buffer " + std::to_string(b));
      // Each list position is the trace count the list names.
      EXPECT_EQ(TraceSelectionToTraceCount_TraceBuffer(3), 33);
      EXPECT_EQ(TraceSelectionToTraceCount_TraceBuffer(6), 36);
    }
  }
}

}  // namespace
