#include "stimedit/PgfRef.h"
#include "stimedit/tests/PgfEditTestSupport.h"

#include "platform/Responder.h"

namespace {

using RefTest = PgfEditTest;

// An item procedure that inserts or deletes segments, the way the class
// list's commands do, while the column items stay bound to their fields.
TEST_F(RefTest, BoundFieldsFollowTheirPlaceAcrossInsertAndDelete) {
  TreeNode s = Sequence("S", 2, 3);
  const PgfRef third = SegmentField_PgfRef(1, 3, voltage);
  const PgfRef channelHolding = ChannelField_PgfRef(2, holding);
  const PgfRef sweeps = SequenceField_PgfRef(numberSweeps);
  double v = 0.0;
  ASSERT_TRUE(Read_PgfRef(s, third, &v, sizeof v));
  EXPECT_EQ(v, 3.0);

  DoInsertDelete_PgfProcs(scope, s, 1, 1, InsertEntry_PgfProcs, 0);
  ASSERT_TRUE(Read_PgfRef(s, third, &v, sizeof v));
  EXPECT_EQ(v, 2.0);  // the column now shows the segment that moved in

  PushAnswer_Responder(ModalAnswer{1, {"3"}});
  DoInsertDelete_PgfProcs(scope, s, 1, 2, DeleteManyEntry_PgfProcs, 0);
  EXPECT_EQ(Markers(s, 1), "0");
  EXPECT_FALSE(Read_PgfRef(s, third, &v, sizeof v));  // gone: nothing is read from freed memory
  const double written = 1.5;
  EXPECT_FALSE(Write_PgfRef(s, third, &written, sizeof written));

  ASSERT_TRUE(Write_PgfRef(s, channelHolding, &written, sizeof written));
  EXPECT_EQ(Channel(s, 2).holding, 1.5);
  EXPECT_TRUE(DeletedChannel_PgfProcs(PgfPoolTree_PgfBase, s, 2));
  EXPECT_EQ(Field_PgfRef(s, channelHolding), nullptr);

  int32_t n = 7;
  ASSERT_TRUE(Write_PgfRef(s, sweeps, &n, sizeof n));
  EXPECT_EQ(AsStimulation_Stim(s)->numberSweeps, 7);
  EXPECT_FALSE(Write_PgfRef(s, sweeps, &written, sizeof written));  // another size
}

}  // namespace
