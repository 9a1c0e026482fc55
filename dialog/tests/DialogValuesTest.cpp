// Item values as text, typed numbers and their limits, list entries and the
// values held to what their items allow.
#include <cmath>
#include <limits>

#include "dialog/tests/DialogFixture.h"

namespace {

using demo::Dialog;

class DialogValuesTest : public DialogFixture {
 protected:
  void SetUp() override {
    // Opening the demo dialog and pointing DialogPtr_ModDialog at it lets the calls that take only
    // an item number act on that dialog.
    DialogFixture::SetUp();
    ASSERT_TRUE(demo::Open());
    DialogPtr_ModDialog = &Dialog;
  }
  // The text the item at kFramedNumber shows for a value, after configuring it.
  std::string Shown(double value, uint8_t format, int32_t width, int32_t digits, double factor, const char* unit,
                    uint8_t zeroText = 0, uint8_t justify = 0, ItemValueType type = ItemValueType::Double) {
    // Reconfigures kFramedNumber's format fields, stores the value through the item's type,
    // converts it to text and returns the item's text.
    DialogItem& it = *Dialog.Items[demo::kFramedNumber];
    it.NumberFormat = format;
    it.Width = int16_t(width);
    it.Digits = int16_t(digits);
    it.Factor = factor;
    Assign_Strings(it.Unit, StrRef::FromC(unit));
    it.ZeroText = zeroText;
    it.Justify = justify;
    it.ValueType = type;
    // The storage is static so ValueRef stays valid after return. alignas(8) and 8 bytes fit the
    // widest type, a double, and zeroing keeps narrower types free of bytes from an earlier case.
    alignas(8) static uint8_t storage[8];
    std::memset(storage, 0, sizeof storage);
    it.ValueRef = storage;
    // The value is written through the item's ValueType, so the Int16 cases store 7 as an integer.
    WriteValue_ModDialogTools(it, value);
    ConvertToString_ModDialogTools(demo::kFramedNumber);
    return it.Text;
  }
};

struct TextCase {
  double value;
  uint8_t format;
  int32_t width;
  int32_t digits;
  double factor;
  const char* unit;
  uint8_t zeroText;
  ItemValueType type;
  const char* expected;
};

TEST_F(DialogValuesTest, ValueTexts) {
  // For example, 0.0125 × 1000 = 12.5, shown with 2 digits in width 10, gives "  12.50 mV". Zero
  // text 1 and 2 replace a zero with "Off" or "---". Format 0 shows Int16 7 without the factor,
  // while format 1 scales it to 7000.0. Format 3 picks the prefix, so 0.0015 V becomes "1.500 mV".
  const TextCase cases[] = {
      {0.0125, 1, 10, 2, 1000, " mV", 0, ItemValueType::Double, "  12.50 mV"},
      {0.0, 1, 10, 2, 1000, " mV", 1, ItemValueType::Double, "        Off"},
      {0.0, 1, 10, 2, 1000, " mV", 2, ItemValueType::Double, "---"},
      {0.0, 1, 10, 2, 1000, " mV", 0, ItemValueType::Double, "   0.00 mV"},
      {7, 0, 6, 3, 1000, "", 0, ItemValueType::Int16, "     7"},
      {7, 1, 8, 1, 1000, "", 0, ItemValueType::Int16, "  7000.0"},
      {-3.5, 1, 6, 1, 1, "", 0, ItemValueType::Single, "  -3.5"},
      {0.0015, 3, 8, 7, 1, " V", 0, ItemValueType::Double, " 1.500 mV"},
      {2.0, 3, 8, 7, 1, " V", 0, ItemValueType::Double, " 2.000 V"},
      {std::numeric_limits<double>::infinity(), 1, 8, 2, 1, " V", 0, ItemValueType::Double, "   INF"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(Shown(c.value, c.format, c.width, c.digits, c.factor, c.unit, c.zeroText, 0, c.type), c.expected)
        << c.value << " format " << int(c.format);
}

TEST_F(DialogValuesTest, BooleansShowOneLetterOrTheWord) {
  // Digits chooses the form: 1 shows the single letter "T", and 5 shows the word "FALSE".
  DialogItem& it = *Dialog.Items[demo::kFramedBool];
  it.Digits = 1;
  it.Width = 3;
  it.Justify = 1;
  demo::V.flag = 1;
  ConvertToString_ModDialogTools(demo::kFramedBool);
  EXPECT_STREQ(it.Text, "T");
  it.Digits = 5;
  demo::V.flag = 0;
  ConvertToString_ModDialogTools(demo::kFramedBool);
  EXPECT_STREQ(it.Text, "FALSE");
}

struct NumberCase {
  const char* text;
  bool real;
  bool alert;
  bool answer;
  double result;
};

TEST_F(DialogValuesTest, CheckNumberConvertsAndLimits) {
  // The limits are 0 to 10 and the factor is 1000. So "2k" becomes 2000 / 1000 = 2, "12k" is held
  // to 10 and "-5k" to 0. "12x", a real "2.5" when real is false, and INF or NAN are refused. With
  // alert set, "12k" is refused and a question is asked. "4000" gives 4.
  const NumberCase cases[] = {
      {"2k", true, false, true, 2},     {"12k", true, false, true, 10}, {"-5k", true, false, true, 0},
      {"12x", true, false, false, -1},  {"2.5", false, false, false, -1}, {"12k", true, true, false, -1},
      {"4000", false, false, true, 4},  {"INF", true, false, false, -1}, {"NAN", true, false, false, -1},
  };
  for (const NumberCase& c : cases) {
    // The result is preset to -1 so a refusal shows as an unchanged result.
    double result = -1;
    EXPECT_EQ(CheckNumber_ModDialogUt(StrRef::FromC(c.text), 0, 10, 1000, result, c.real, c.alert), c.answer)
        << c.text;
    EXPECT_EQ(result, c.result) << c.text;
  }
  // The alert case's question must give the limits formatted with two decimals.
  const std::vector<ModalQuestion>& asked = Asked_Responder();
  ASSERT_FALSE(asked.empty());
  bool found = false;
  for (const std::string& t : asked.back().texts)
    if (t.find("Number must be >=  0.00 and <= 10.00 !") != std::string::npos) found = true;
  EXPECT_TRUE(found);
}

// Without limits (Min = Max) an invalid number is taken as typed; with limits
// it is refused, so a typed INF can never pass a holding-potential limit.
TEST_F(DialogValuesTest, NaNAndInfinityPassOnlyWithoutLimits) {
  double result = 1;
  // Min equal to Max (0 and 0) means no limits, so INF is taken and returned as typed.
  EXPECT_TRUE(CheckNumber_ModDialogUt("INF", 0, 0, 1, result, true, false));
  EXPECT_TRUE(std::isinf(result));
  result = 1;
  // With limits of -0.2 to 0.2, INF is refused and the result keeps its old 1.
  EXPECT_FALSE(CheckNumber_ModDialogUt("INF", -0.2, 0.2, 1000, result, true, false));
  EXPECT_EQ(result, 1);
}

struct ClampCase {
  ItemKind kind;
  int32_t item;
  double stored;
  double expected;
};

TEST_F(DialogValuesTest, CheckOneValueHoldsValuesToTheirItem) {
  demo::V.gain = 150;  // drag, int16, limits 1..100
  // Gain 150 is held to the item's maximum of 100.
  CheckOneValue_ModDialogUt(Dialog, demo::kGain);
  EXPECT_EQ(demo::V.gain, 100);
  demo::V.range = 7;  // a list of 4 entries
  // Range 7 becomes 3, the last zero-based entry of four.
  CheckOneValue_ModDialogUt(Dialog, demo::kRange);
  EXPECT_EQ(demo::V.range, 3);
  demo::V.multi = 0xFF;  // 4 boxes
  // Bits past the four boxes are cleared: 0xFF becomes 0x0F.
  CheckOneValue_ModDialogUt(Dialog, demo::kMulti);
  EXPECT_EQ(demo::V.multi, 0x0F);
  // A box count of 20 is cut to 16, so a full 16-bit mask passes unchanged.
  Dialog.Items[demo::kMulti]->Digits = 20;
  demo::V.multi = 0xFFFF;
  CheckOneValue_ModDialogUt(Dialog, demo::kMulti);
  EXPECT_EQ(Dialog.Items[demo::kMulti]->Digits, 16);
  EXPECT_EQ(demo::V.multi, 0xFFFF);
  demo::V.check = 7;
  // The pass over all items also resets a check value of 7 to 0.
  CheckAllValues_ModDialogUt(Dialog);
  EXPECT_EQ(demo::V.check, 0);
}

// Volts (a drag item, -0.2 .. 0.2 V) loaded as NaN from a file is held like
// a typed or played one: no number passes the limits. Without limits a real
// may still carry a missing value.
TEST_F(DialogValuesTest, CheckAllValuesHoldsALoadedNaNToTheLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  DialogItem& volts = *Dialog.Items[demo::kVolts];
  demo::V.volts = nan;
  // With limits -0.2 to 0.2, the loaded NaN becomes 0.0.
  CheckAllValues_ModDialogUt(Dialog);
  EXPECT_EQ(demo::V.volts, 0.0);
  // With a minimum of 0.05, zero lies outside the limits and NaN becomes 0.05.
  volts.Min = 0.05;
  demo::V.volts = nan;
  CheckAllValues_ModDialogUt(Dialog);
  EXPECT_EQ(demo::V.volts, 0.05);
  // Min equal to Max (0 and 0) removes the limits, so the NaN is kept.
  volts.Min = 0.0;
  volts.Max = 0.0;
  demo::V.volts = nan;
  CheckAllValues_ModDialogUt(Dialog);
  EXPECT_TRUE(std::isnan(demo::V.volts));
}

TEST_F(DialogValuesTest, ListTablesGrowAndKeepTheirTexts) {
  // The list's unit, " mV", is appended to each entry's text when it is read.
  CreateMenuList_ModDialogUt(Dialog, demo::kFramedList, " mV");
  const DialogItem& it = *Dialog.Items[demo::kFramedList];
  // Capacity grows by doubling: 10 entries fit in 10, the 11th grows it to 20, and the 21st grows
  // it to 40.
  for (int32_t n = 1; n <= 21; ++n) {
    AddListItem_ModDialogUt(Dialog, demo::kFramedList, n == 2 ? StrRef("-") : StrRef("  10"));
    if (n == 10) {
      EXPECT_EQ(it.EntryCapacity, 10);
    } else if (n == 11) {
      EXPECT_EQ(it.EntryCapacity, 20);
    } else if (n == 21) {
      EXPECT_EQ(it.EntryCapacity, 40);
    }
  }
  char text[80] = {};
  GetListText_ModDialogUt(Dialog, demo::kFramedList, 1, text);
  // The leading blanks of "  10" are dropped before the unit is added.
  EXPECT_STREQ(text, "10 mV");
  GetListText_ModDialogUt(Dialog, demo::kFramedList, 2, text);
  EXPECT_STREQ(text, "- mV");
  // Entry 2, "-", is disabled.
  EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog, demo::kFramedList, 2));
  // An entry number past the list gives an empty text.
  GetListText_ModDialogUt(Dialog, demo::kFramedList, 99, text);
  EXPECT_STREQ(text, "");
}

// Removing an entry before the last moves the later entries up, so texts and
// enabled flags stay with their entries.
TEST_F(DialogValuesTest, RemovingAListEntryShiftsItsTable) {
  // kRange has four entries. After removing entry 2, the former entry 3 ("- nA", disabled) is
  // entry 2 and the former entry 4 is entry 3.
  RemoveItemFromList_ModDialogUt(Dialog, demo::kRange, 2);
  char text[80] = {};
  ASSERT_EQ(Dialog.Items[demo::kRange]->EntryCount, 3);
  GetListText_ModDialogUt(Dialog, demo::kRange, 2, text);
  EXPECT_STREQ(text, "- nA");
  EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog, demo::kRange, 2));
  GetListText_ModDialogUt(Dialog, demo::kRange, 3, text);
  EXPECT_STREQ(text, "1000 nA");
  EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog, demo::kRange, 3));
}

TEST_F(DialogValuesTest, ScaleRectScalesSizes) {
  Rect16 r{10, 10, 20, 21};
  // Each coordinate is multiplied and rounded: 20 × 1.0005 = 20.01 stays 20.
  ScaleRect_ModDialogTools(r, 1.0005);
  EXPECT_EQ(r.bottom, 20);
  // 21 × 1.5 = 31.5 becomes 32, and 20 × 1.5 = 30.
  ScaleRect_ModDialogTools(r, 1.5);
  EXPECT_EQ(r.top, 15);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.bottom, 30);
  EXPECT_EQ(r.right, 32);
}

struct StepCase {
  const char* name;
  std::vector<int32_t> deltas;
  double expected;
};

// Relative items move by a tenth of their value per two pixels; a reversal
// makes the steps four times finer; limits stop the value exactly.
TEST_F(DialogValuesTest, IncrementingStepsAndClamps) {
  static double value = 0;
  DialogItem& it = *Dialog.Items[demo::kVolts];
  it.ValueRef = &value;
  it.ValueType = ItemValueType::Double;
  // Starting at 100 with a relative step of 0.1 and 2 pixels per step, 2 pixels up give 110. The
  // reversal steps by 110 × 0.1 / 4 = 2.75. A pixel down and two up leave 1 pixel, short of a
  // step. The limits stop the value at 150 and at 80.
  const StepCase cases[] = {
      {"up two pixels", {2}, 110},
      {"up then down", {2, -2}, 110 - 110 * 0.025},
      {"one pixel each way", {-1, 2}, 100},
      {"above max", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 150},
      {"below min", {-40}, 80},
  };
  for (const StepCase& c : cases) {
    // Value, limits, steps and DragState are reset per case, so no reversal carries over from the
    // case before.
    value = 100;
    it.Min = 80;
    it.Max = 150;
    it.Incr.Step = 0.001;
    it.Incr.RelStep = 0.1;
    it.Incr.DragState = 0;
    it.Incr.PixelsPerStep = 2;
    // acc keeps the pixels left over between calls.
    int32_t acc = 0;
    for (int32_t d : c.deltas) IncrementItemValue_57(demo::kVolts, acc, d);
    EXPECT_NEAR(value, c.expected, 1e-9) << c.name;
  }
  // Fifty steps in one direction after a reversal bring the coarse steps back.
  value = 100;
  // Wide limits keep the clamp out of the way for the long run of steps.
  it.Min = -1e9;
  it.Max = 1e9;
  it.Incr.Step = 0;
  it.Incr.DragState = 0;
  int32_t acc = 0;
  IncrementItemValue_57(demo::kVolts, acc, 2);
  IncrementItemValue_57(demo::kVolts, acc, -2);
  for (int32_t k = 0; k < 50; ++k) IncrementItemValue_57(demo::kVolts, acc, -2);
  const double before = value;
  // The 52nd call steps by a full tenth, so the value falls to before × 0.9.
  IncrementItemValue_57(demo::kVolts, acc, -2);
  EXPECT_NEAR(value, before * 0.9, 1e-9);
}

}  // namespace
