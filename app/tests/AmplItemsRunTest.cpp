// The amplifier window's test-zuzev list in the running program: a macro
// chooses "Enter Name", the question is answered, and the configuration the
// program saves tells what it took.
#include "app/tests/AmplifierStart.h"

#include <filesystem>
#include <string>

namespace {

using amplifierstart::AmplifierStart;

// The start's answers: the amplifier's question, then the solution base's
// ("Cancel" and "Continue", as a user who keeps no solution base).
constexpr const char* kStartAnswers = "answer 4\nanswer 2\nanswer 4\n";

constexpr const char* kStart =
    "  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n"
    "  @  Windows  \"Amplifier\"\n";

TEST_F(AmplifierStart, AMacroNamesTheTestSequenceOnlyWhenItCanServe) {
  // No sequence of that name: the name and the zuzev chosen before stay.
  ASSERT_EQ(Run(std::string(kStart) + "  Y  ZuzevMode  1\n  Y  ZuzevMode  5\n", "--emulate-hardware",
                std::string(kStartAnswers) + "answer 1 Nothing\n"),
            0)
      << Read("out.txt");
  std::string set = Read("Quillbrooke.set");
  EXPECT_NE(set.find("\nVCTestZuzev 1\n"), std::string::npos) << set;
  EXPECT_NE(set.find("\nTestSeries0 \"TestSeries\"\n"), std::string::npos);

  // The pool's "Test" serves: it becomes the voltage-clamp test zuzev. The
  // program starts afresh, with the same start questions.
  std::filesystem::remove(dir / "Quillbrooke.set");
  ASSERT_EQ(Run(std::string(kStart) + "  Y  ZuzevMode  5\n", "--emulate-hardware",
                std::string(kStartAnswers) + "answer 1 Test\n"),
            0)
      << Read("out.txt");
  set = Read("Quillbrooke.set");
  EXPECT_NE(set.find("\nVCTestZuzev 4\n"), std::string::npos) << set;
  EXPECT_NE(set.find("\nTestSeries0 \"Test\"\n"), std::string::npos);
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
}

}  // namespace
