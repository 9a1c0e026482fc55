// Igor binary waves: the byte layout, checksum, append, matrices, the
// reader in both byte orders, the name rule and the path command; every file
// written is read back by python3-igor.
#include "export/IgorBinary.h"
#include "export/tests/ExportFixture.h"

#include <cstring>
#include <filesystem>

namespace {

class IgorBinaryTest : public ExportFixture {
 protected:
  // Every file lives in the test's own folder.
  std::string Path(const char* name) const { return dir + name; }
  static std::string Bytes(const std::string& path) { return Read(path); }
  template <typename T>
  static T At(const std::string& bytes, std::size_t offset) {
    // memcpy reads fields at any offset without alignment trouble, in host byte order.
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
  }
  // Checksums the first n bytes of the file image. The tests expect zero over the header, or over
  // header plus samples.
  static uint16_t Sum(const std::string& bytes, int32_t n) {
    return Checksum_IgorBinary(reinterpret_cast<const uint8_t*>(bytes.data()), n);
  }
  // The independent reader's line for one file.
  std::string Independent(const std::string& path) {
    // Runs ibw_read.py on one file. The trailing newline is dropped so the line compares directly
    // with an expected string.
    std::string out = RunReader("/usr/bin/python3 " + Script("ibw_read.py") + " '" + path + "'");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Sample i is i * scale - 3; Ramp(3) gives -3.0 -2.5 -2.0, as the reader lines expect.
  static std::vector<float> Ramp(int32_t n, float scale = 0.5f) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[std::size_t(i)] = float(i) * scale - 3.0f;
    return v;
  }
  static std::string Values(const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += (s.empty() ? "" : " ") + Repr(x);
    return s;
  }
  // Python's repr of a float.
  static std::string Repr(double x) {
    char text[40];
    // Picks the fewest significant digits that read back to the same double. For example, 0.1
    // stops at p = 1 with "0.1", while 1.0 / 3 needs 17.
    for (int p = 1; p <= 17; ++p) {
      std::snprintf(text, sizeof text, "%.*g", p, x);
      if (std::strtod(text, nullptr) == x) break;
    }
    std::string s = text;
    // An integral value such as "3" becomes "3.0". The 'n' keeps "inf" and "nan" unchanged.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    const std::size_t e = s.find('e');
    if (e != std::string::npos) {
      // Python writes 1e-12 as 1e-12 and 1e+20 as 1e+20: two exponent digits at least.
      std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
      const char sign = exponent[0];
      std::string digits = exponent.substr(1);
      while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
      s = mantissa + "e" + sign + digits;
    }
    return s;
  }
};

TEST_F(IgorBinaryTest, FourRealsMakeA158ByteFileWhoseImageSumsToZero) {
  const std::vector<float> v = Ramp(4);
  ASSERT_TRUE(WriteWave_IgorBinary(v.data(), 4, WaveSampleType::Real32, WaveSampleType::Real32, false, 1e-4, "s", "A",
                                   "four", Path("four.ibw"), false));
  const std::string b = Bytes(Path("four.ibw"));
  // 158 bytes = a 126-byte header, 4 floats of 16 bytes, and 16 zero bytes of padding.
  ASSERT_EQ(b.size(), 158u);
  EXPECT_EQ(At<int16_t>(b, 0), 2);
  // This value counts header plus samples, 126 + 16, but not the padding.
  EXPECT_EQ(At<int32_t>(b, 2), 16 + 126);
  EXPECT_EQ(At<int16_t>(b, 16), 2);
  EXPECT_STREQ(b.data() + 22, "four");
  EXPECT_EQ(At<int32_t>(b, 58), 4);
  EXPECT_EQ(At<double>(b, 64), 1e-4);
  // The checksum runs over those 142 bytes.
  EXPECT_EQ(Sum(b, 142), 0);
  EXPECT_EQ(b.substr(142), std::string(16, '\0'));
}

// Fewer than 16 sample bytes used to be refused ("too few points"): the
// image then holds the padding's zeros and the wave is written.
TEST_F(IgorBinaryTest, AThreePointWaveIsWrittenAndAppendedTo) {
  const std::vector<float> v = Ramp(3);
  ASSERT_TRUE(WriteWave_IgorBinary(v.data(), 3, WaveSampleType::Real32, WaveSampleType::Real32, false, 0.5, "s", "V",
                                   "three", Path("three.ibw"), false));
  std::string b = Bytes(Path("three.ibw"));
  // 154 = 126 + 3 floats of 12 bytes + 16 bytes of padding. Summing 142 bytes therefore covers 4
  // of the padding's zeros.
  ASSERT_EQ(b.size(), 126u + 12 + 16);
  EXPECT_EQ(Sum(b, 142), 0);
  EXPECT_EQ(Independent(Path("three.ibw")), "2 three 2 3 'V' 's' 0.5 | -3.0 -2.5 -2.0");
  const float more[2] = {7.0f, 8.0f};
  // The appended call's name, step and units do not change the file: the second reader line still
  // shows three, 'V', 's' and 0.5.
  ASSERT_TRUE(WriteWave_IgorBinary(more, 2, WaveSampleType::Real32, WaveSampleType::Real32, false, 0, "", "",
                                   "ignored", Path("three.ibw"), true));
  b = Bytes(Path("three.ibw"));
  EXPECT_EQ(Sum(b, 142), 0);
  EXPECT_EQ(Independent(Path("three.ibw")), "2 three 2 5 'V' 's' 0.5 | -3.0 -2.5 -2.0 7.0 8.0");
}

TEST_F(IgorBinaryTest, AppendingGrowsSizeAndCountAndKeepsTheChecksum) {
  const std::vector<float> a = Ramp(1000), more = Ramp(100, 2.0f);
  ASSERT_TRUE(WriteWave_IgorBinary(a.data(), 1000, WaveSampleType::Real32, WaveSampleType::Real32, false, 1e-5, "s",
                                   "A", "grow", Path("grow.ibw"), false));
  const std::string before = Bytes(Path("grow.ibw"));
  ASSERT_TRUE(WriteWave_IgorBinary(more.data(), 100, WaveSampleType::Real32, WaveSampleType::Real32, false, 9, "x",
                                   "y", "other", Path("grow.ibw"), true));
  const std::string after = Bytes(Path("grow.ibw"));
  // 100 more floats add 400 bytes, and the value at offset 2 grows by the same 400.
  EXPECT_EQ(after.size(), before.size() + 400);
  EXPECT_EQ(At<int32_t>(after, 2), At<int32_t>(before, 2) + 400);
  EXPECT_EQ(At<int32_t>(after, 58), 1100);
  EXPECT_EQ(Sum(after, 142), 0);
  // The new samples follow the old ones directly at 126 + 4000. The padding moves behind them, as
  // the next line checks.
  EXPECT_EQ(At<float>(after, 126 + 4 * 1000), more[0]);
  EXPECT_EQ(after.substr(after.size() - 16), std::string(16, '\0'));
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(Path("grow.ibw"), w), 0);
  EXPECT_STREQ(w.info.name, "grow");
  // The header keeps the first write's step even though the append passed 9.
  EXPECT_EQ(w.info.step[0], 1e-5);
  ASSERT_EQ(w.samples.size(), 1100u);
  EXPECT_EQ(w.samples[999], a[999]);
  EXPECT_EQ(w.samples[1099], more[99]);
}

TEST_F(IgorBinaryTest, AMatrixHeaderDeclaresItsLinesAndTheFileIsThatLongAtOnce) {
  ASSERT_TRUE(Write2DimWaveHeader_IgorBinary(50, 200, WaveSampleType::Real64, false, "matrix", "\xB5m", "A", 0.1,
                                             0.2, Path("m.ibw")));
  std::string b = Bytes(Path("m.ibw"));
  EXPECT_EQ(At<int16_t>(b, 0), 5);
  // 50 lines of 200 doubles are 80000 bytes; this value is that plus 320. The header itself is 384
  // bytes, the span the checksum covers.
  EXPECT_EQ(At<int32_t>(b, 4), 50 * 200 * 8 + 320);
  EXPECT_EQ(At<int32_t>(b, 76), 50 * 200);
  EXPECT_EQ(At<int16_t>(b, 80), 4);
  EXPECT_EQ(At<int16_t>(b, 90), 1);
  EXPECT_EQ(At<int32_t>(b, 132), 200);
  EXPECT_EQ(At<int32_t>(b, 136), 50);
  EXPECT_EQ(Sum(b, 384), 0);
  // Lines never written used to leave the file shorter than the header says.
  EXPECT_EQ(b.size(), 384u + 50 * 200 * 8);
  std::vector<double> line(200, 2.5);
  ASSERT_TRUE(Append2DimWave_IgorBinary(line.data(), 3, 200, 8, Path("m.ibw")));
  b = Bytes(Path("m.ibw"));
  EXPECT_EQ(At<double>(b, 384 + 2 * 200 * 8), 2.5);
  EXPECT_EQ(At<double>(b, 384 + 2 * 200 * 8 - 8), 0.0);
  // Writing a line fills its place in the already full-length file, so the size does not change.
  EXPECT_EQ(b.size(), 384u + 50 * 200 * 8);
  // A line beyond the matrix is refused and writes nothing.
  EXPECT_FALSE(Append2DimWave_IgorBinary(line.data(), 51, 200, 8, Path("m.ibw")));
  // 201 * 50 points run past the matrix's 10000, and a null buffer is refused as well. The final
  // comparison proves the refused calls left the file unchanged.
  EXPECT_FALSE(Append2DimWave_IgorBinary(line.data(), 1, 201 * 50, 8, Path("m.ibw")));
  EXPECT_FALSE(Append2DimWave_IgorBinary(nullptr, 1, 200, 8, Path("m.ibw")));
  EXPECT_EQ(Bytes(Path("m.ibw")), b);
}

TEST_F(IgorBinaryTest, InvalidTypesAreRefusedWithTheAlert) {
  const float v[8] = {};
  EXPECT_FALSE(WriteWave_IgorBinary(v, 8, WaveSampleType::Real32, WaveSampleType(7), false, 1, "", "", "bad",
                                    Path("bad.ibw"), false));
  EXPECT_FALSE(Write2DimWaveHeader_IgorBinary(2, 2, WaveSampleType(3), false, "bad", "", "", 1, 1, Path("bad5.ibw")));
  // Neither refused call leaves a file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("bad.ibw")));
  EXPECT_FALSE(std::filesystem::exists(Path("bad5.ibw")));
}

// Every kind we write, read by python3-igor: names, units (three characters,
// as Igor's field holds them), steps and values.
TEST_F(IgorBinaryTest, TheIndependentReaderLoadsEveryKindWeWrite) {
  const float f[5] = {1.5f, -2.25f, 3.0f, 1e-12f, 1000.4f};
  const double d[4] = {1.0 / 3, -1e300, 0.0, 2.5};
  // Includes both int16 extremes, which the reader must print unchanged.
  const int16_t i[8] = {1, -2, 32767, -32768, 0, 5, 6, 7};
  ASSERT_TRUE(WriteWave_IgorBinary(f, 5, WaveSampleType::Real32, WaveSampleType::Real32, false, 2e-5, "s", "pA",
                                   "wave_f32", Path("f32.ibw"), false));
  ASSERT_TRUE(WriteWave_IgorBinary(d, 4, WaveSampleType::Real64, WaveSampleType::Real64, false, 0.25, "Hz", "Ohms",
                                   "wave_f64", Path("f64.ibw"), false));
  ASSERT_TRUE(WriteWave_IgorBinary(i, 8, WaveSampleType::Int16, WaveSampleType::Int16, false, 1, "s", "mV",
                                   "wave_i16", Path("i16.ibw"), false));
  ASSERT_TRUE(WriteWave_IgorBinary(f, 5, WaveSampleType::Real32, WaveSampleType::Int16, false, 1, "s", "V",
                                   "rounded", Path("round.ibw"), false));
  // An empty wave name is passed here. The widened file's reader line shows an empty name field.
  ASSERT_TRUE(WriteWave_IgorBinary(f, 5, WaveSampleType::Real32, WaveSampleType::Real64, false, 1, "s", "V", "",
                                   Path("widened.ibw"), false));
  ASSERT_TRUE(Write2DimWaveHeader_IgorBinary(2, 3, WaveSampleType::Real32, false, "matrix32", "\xB5m", "nA", 0.1, 0.2,
                                             Path("m32.ibw")));
  const float line1[3] = {1, 2, 3}, line2[3] = {4, 5, 6};
  ASSERT_TRUE(Append2DimWave_IgorBinary(line1, 1, 3, 4, Path("m32.ibw")));
  ASSERT_TRUE(Append2DimWave_IgorBinary(line2, 2, 3, 4, Path("m32.ibw")));
  ASSERT_TRUE(Write2DimWaveHeader_IgorBinary(2, 2, WaveSampleType::Real64, false, "matrix64", "\xB5m", "A", 1, 2,
                                             Path("m64.ibw")));
  const double block[4] = {0.5, 1.5, 2.5, 3.5};
  ASSERT_TRUE(Append2DimWave_IgorBinary(block, 1, 4, 8, Path("m64.ibw")));

  EXPECT_EQ(Independent(Path("f32.ibw")),
            "2 wave_f32 2 5 'pA' 's' 2e-05 | 1.5 -2.25 3.0 " + Repr(double(1e-12f)) + " " + Repr(double(1000.4f)));
  EXPECT_EQ(Independent(Path("f64.ibw")),
            "2 wave_f64 4 4 'Ohm' 'Hz' 0.25 | " + Repr(1.0 / 3) + " -1e+300 0.0 2.5");
  // The third field is the type code: 2 for Real32, 4 for Real64, 16 for Int16.
  EXPECT_EQ(Independent(Path("i16.ibw")), "2 wave_i16 16 8 'mV' 's' 1.0 | 1.0 -2.0 32767.0 -32768.0 0.0 5.0 6.0 7.0");
  // Float samples stored as Int16 are rounded to the nearest value: 1.5 becomes 2, -2.25 becomes
  // -2 and 1e-12 becomes 0.
  EXPECT_EQ(Independent(Path("round.ibw")), "2 rounded 16 5 'V' 's' 1.0 | 2.0 -2.0 3.0 0.0 1000.0");
  // Only the first 26 characters are compared: the empty name and the widened type 4 up to the
  // first samples.
  EXPECT_EQ(Independent(Path("widened.ibw")).substr(0, 26), "2  4 5 'V' 's' 1.0 | 1.5 -");
  EXPECT_EQ(Independent(Path("m32.ibw")), "5 matrix32 2 3x2 'nA' '\xC2\xB5m' 0.1 0.2 | 1.0 2.0 3.0 4.0 5.0 6.0");
  EXPECT_EQ(Independent(Path("m64.ibw")), "5 matrix64 4 2x2 'A' '\xC2\xB5m' 1.0 2.0 | 0.5 1.5 2.5 3.5");
  // Our own reader agrees.
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(Path("f64.ibw"), w), 0);
  EXPECT_STREQ(w.info.dataUnits, "Ohm");
  EXPECT_STREQ(w.info.dimUnits, "Hz");
  // Doubles come back bit for bit, including -1e300.
  EXPECT_EQ(w.samples, std::vector<double>(d, d + 4));
  ASSERT_EQ(ReadWave_IgorBinary(Path("m32.ibw"), w), 0);
  EXPECT_EQ(w.info.dims[0], 3);
  EXPECT_EQ(w.info.dims[1], 2);
  EXPECT_EQ(w.samples, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(IgorBinaryTest, BigEndianFilesAreReadInHostOrder) {
  // The script's swapped mode writes big-endian fixtures, swapped2.ibw and swapped5.ibw, into the
  // test folder. It prints nothing when it succeeds.
  ASSERT_EQ(RunReader("/usr/bin/python3 " + Script("ibw_read.py") + " swapped '" + dir + "'"), "");
  ByteFile file;
  ASSERT_TRUE(OpenIgorFile_IgorBinary(StrRef(std::string_view(Path("swapped2.ibw"))), kRead_FileOpenMode, file));
  float values[8] = {};
  int32_t read = -1;
  // There is room for 8 floats but the file holds 5, so read reports 5.
  ASSERT_EQ(ReadIgorData_IgorBinary(file, values, WaveSampleType::Real32, 8, read), 0);
  ASSERT_EQ(read, 5);
  EXPECT_EQ(values[0], 1.5f);
  EXPECT_EQ(values[3], 1e-12f);
  EXPECT_EQ(values[4], 65504.0f);
  // A wrong type, an unknown type code, a null buffer and zero room each give their own result
  // code.
  EXPECT_EQ(ReadIgorData_IgorBinary(file, values, WaveSampleType::Real64, 8, read), kOtherType_IgorBinary);
  EXPECT_EQ(ReadIgorData_IgorBinary(file, values, WaveSampleType(9), 8, read), kBadType_IgorBinary);
  EXPECT_EQ(ReadIgorData_IgorBinary(file, nullptr, WaveSampleType::Real32, 8, read), kNoRoom_IgorBinary);
  EXPECT_EQ(ReadIgorData_IgorBinary(file, values, WaveSampleType::Real32, 0, read), kNoRoom_IgorBinary);
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(Path("swapped2.ibw"), w), 0);
  // The reader flags the file as byte-swapped and still returns every field in host order.
  EXPECT_TRUE(w.info.swapped);
  EXPECT_STREQ(w.info.name, "Swap32");
  EXPECT_STREQ(w.info.dataUnits, "pA");
  EXPECT_EQ(w.info.step[0], 2.5e-5);
  ASSERT_EQ(ReadWave_IgorBinary(Path("swapped5.ibw"), w), 0);
  EXPECT_EQ(w.info.version, 5);
  EXPECT_EQ(w.info.dims[0], 3);
  EXPECT_EQ(w.info.dims[1], 2);
  EXPECT_EQ(w.info.step[1], 0.2);
  EXPECT_EQ(w.samples, (std::vector<double>{0.5, 1.5, 2.5, -0.5, -1.5, -2.5}));
  // The package reads the fixture as we do.
  EXPECT_EQ(Independent(Path("swapped2.ibw")).substr(0, 31), "2 Swap32 2 5 'pA' 's' 2.5e-05 |");
}

TEST_F(IgorBinaryTest, TenOfAThousandPointsAreReadExactly) {
  const std::vector<float> a = Ramp(1000);
  ASSERT_TRUE(WriteWave_IgorBinary(a.data(), 1000, WaveSampleType::Real32, WaveSampleType::Real32, false, 1, "", "",
                                   "many", Path("many.ibw"), false));
  ByteFile file;
  ASSERT_TRUE(OpenIgorFile_IgorBinary(StrRef(std::string_view(Path("many.ibw"))), kRead_FileOpenMode, file));
  float out[11] = {};
  // The sentinel at index 10 must survive, showing that a read with room for 10 writes no further.
  out[10] = 99;
  int32_t read = 0;
  ASSERT_EQ(ReadIgorData_IgorBinary(file, out, WaveSampleType::Real32, 10, read), 0);
  EXPECT_EQ(read, 10);
  EXPECT_EQ(out[9], a[9]);
  EXPECT_EQ(out[10], 99);
}

TEST_F(IgorBinaryTest, AFileShorterThanItsHeaderIsNotTrusted) {
  const std::vector<float> a = Ramp(100);
  ASSERT_TRUE(WriteWave_IgorBinary(a.data(), 100, WaveSampleType::Real32, WaveSampleType::Real32, false, 1, "", "",
                                   "cut", Path("cut.ibw"), false));
  // 200 bytes fall short of the 126 + 400 + 16 the header declares. 100 bytes fall short of the
  // header itself, and both are refused.
  std::filesystem::resize_file(Path("cut.ibw"), 200);
  IgorWave w;
  EXPECT_EQ(ReadWave_IgorBinary(Path("cut.ibw"), w), kBadHeader_IgorBinary);
  std::filesystem::resize_file(Path("cut.ibw"), 100);
  EXPECT_EQ(ReadWave_IgorBinary(Path("cut.ibw"), w), kBadHeader_IgorBinary);
  // A refused read leaves no samples behind.
  EXPECT_TRUE(w.samples.empty());
}

// array is the size of the name buffer CheckWaveName_IgorBinary may use, terminator included.
struct IbwNameCase {
  const char* text;
  std::size_t array;
  const char* expected;
};

TEST_F(IgorBinaryTest, NamesFollowTheRule) {
  const std::string forty(40, 'a');
  for (const IbwNameCase& c : {IbwNameCase{"", 32, "Undefined"}, IbwNameCase{"7up", 32, "W7up"}, IbwNameCase{"#a", 32, "Waxx"},
                            IbwNameCase{"a-b c", 32, "a_b_c"}, IbwNameCase{"ab", 32, "abxx"}, IbwNameCase{"$x", 32, "W$xx"},
                            IbwNameCase{"x;y\"z\n", 32, "x_y_z_"}, IbwNameCase{"\xB5m", 32, "Wmxx"},
                            IbwNameCase{forty.c_str(), 32, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
                            IbwNameCase{forty.c_str(), 48, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, IbwNameCase{"a", 4, "axx"}}) {
    char name[48] = {};
    // The buffer is zeroed and at most array - 1 bytes are copied, so the name stays terminated
    // within array.
    std::strncpy(name, c.text, c.array - 1);
    // The cases show the rule's steps. An empty name becomes Undefined, and a leading character
    // that cannot start a name brings a W in front. Separators such as '-', ' ', ';', '"' and
    // newline become '_'. Short names are padded with x up to four characters, or three when array
    // is 4. Forty characters are cut to 30 in a 32-byte array and to 31 in a 48-byte one.
    CheckWaveName_IgorBinary(name, c.array);
    EXPECT_STREQ(name, c.expected) << c.text;
  }
  // Without a buffer size the legal name is cut to 30 characters.
  EXPECT_EQ(LegalWaveName_IgorBinary(forty).size(), 30u);
}

TEST_F(IgorBinaryTest, ObjectNamesOfLongOwnersKeepTheirEnds) {
  // Short owner and label are joined as they are.
  EXPECT_EQ(ObjectName_IgorBinary("Exp_1_1g", "L1"), "Exp_1_1gL1");
  const std::string owner = "Username_2026_12_1_12_1_1_Stim";
  const std::string name = ObjectName_IgorBinary(owner, "Label");
  // Joining these would exceed 31 characters. The owner loses its front instead, keeping its end
  // and the label, and a W leads the result.
  EXPECT_EQ(name, "Wame_2026_12_1_12_1_1_StimLabel");
  EXPECT_EQ(ObjectName_IgorBinary("A23456789012345678901234567890", "_SwpM12").size(), 31u);
  // Owners that differ only near their ends must stay distinct after trimming.
  EXPECT_NE(ObjectName_IgorBinary("Username_2026_12_1_12_100_1", "_SwpM1"),
            ObjectName_IgorBinary("Username_2026_12_1_12_100_2", "_SwpM1"));
}

struct IbwPathCase {
  const char* folder;
  bool windows, slash;
  const char* inside;
};

TEST_F(IgorBinaryTest, ThePathCommandWritesEachStyleOfSeparator) {
  // Windows style doubles each backslash, and a one-letter first part becomes a drive followed by
  // a colon. Slash style turns ':' and '\' into '/' and escapes a quote.
  for (const IbwPathCase& c :
       {IbwPathCase{"Disk/Data/Exp1/", true, false, "Disk\\\\Data\\\\Exp1\\\\"},
        IbwPathCase{"C:/Data", true, false, "C:\\\\Data"}, IbwPathCase{"C/Data", true, false, "C:Data"},
        IbwPathCase{"a:b\\c/d", false, true, "a/b/c/d"}, IbwPathCase{"/x/y\"z/", false, true, "/x/y\\\"z/"}}) {
    EXPECT_EQ(AppendGivenPath_IgorBinary("P_Path", c.folder, c.windows, c.slash),
              std::string("X NewPath /O/M=\"Select Data File Folder:\" P_Path \"") + c.inside + "\"")
        << c.folder;
  }
  // With neither style, no '/' may follow the path name, and the string still closes with a quote.
  const std::string colon = AppendGivenPath_IgorBinary("P_Path", "/data/some\\where/", false, false);
  EXPECT_EQ(colon.find('/', colon.find("P_Path")), std::string::npos) << colon;
  EXPECT_EQ(colon.back(), '"');
  const std::string longFolder = "/" + std::string(2000, 'f');
  // A 2001-character folder is cut so the command stays within 1023 characters while keeping its
  // closing quote.
  const std::string cut = AppendGivenPath_IgorBinary("P", longFolder, false, true);
  EXPECT_LE(cut.size(), 1023u);
  EXPECT_EQ(cut.back(), '"');
}

TEST_F(IgorBinaryTest, EscapedTextsCannotEndTheStringOrTheLine) {
  // Quotes, apostrophe, backslash, tab, newline and carriage return are escaped; ';' is left as it
  // is.
  EXPECT_EQ(EscapedString_IgorBinary("a\"b'c\\d\te\nf\rg;h"), "a\\\"b\\'c\\\\d\\te\\nf\\rg;h");
  // The second argument caps the escaped length, here at 78.
  EXPECT_EQ(EscapedString_IgorBinary(std::string(80, 'x'), 78).size(), 78u);
  // Text stops at an embedded NUL.
  EXPECT_EQ(EscapedString_IgorBinary(std::string_view("ab\0cd", 5)), "ab");
}

}  // namespace
