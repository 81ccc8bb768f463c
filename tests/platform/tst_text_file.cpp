// The kernel's small text files read without streams: whole files, those of
// /proc that report no size among them, and their lines and words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/text_file.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

using namespace talmir::platform;
using talmir::testsupport::CaseName;
using talmir::testsupport::TempDir;

namespace {

using Pieces = std::vector<std::string_view>;

TEST(ReadTextFile, GivesTheWholeTextOfAFileLongerThanOneRead) {
  TempDir dir("text-file");
  const std::string path = (dir.path() / "attribute").string();
  const std::string text = std::string(5000, 'x') + "\nlast line";
  std::ofstream(path) << text;
  EXPECT_EQ(readTextFile(path), text);
}

TEST(ReadTextFile, ReadsAProcFileThatReportsNoSizeToItsEnd) {
  // comm: the program's name, at most 15 characters, and a line end; the
  // name as the kernel's link to the program gives it.
  const std::string comm = readTextFile("/proc/self/comm");
  ASSERT_FALSE(comm.empty());
  EXPECT_EQ(comm.back(), '\n');
  const std::string name = std::filesystem::read_symlink("/proc/self/exe").filename().string().substr(0, 15);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(firstLineOf(comm), name);
}

TEST(ReadTextFile, GivesNothingForAFileThatIsNotThere) {
  TempDir dir("text-file");
  EXPECT_EQ(readTextFile((dir.path() / "missing").string()), "");
  // A folder opens but does not read.
  EXPECT_EQ(readTextFile(dir.path().string()), "");
}

struct SplitCase {
  const char* name;
  std::string_view text;
  Pieces lines;
  Pieces words;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, IntoLinesAndWords) {
  EXPECT_EQ(linesOf(GetParam().text), GetParam().lines);
  EXPECT_EQ(wordsOf(GetParam().text), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Split,
    testing::Values(SplitCase{"Empty", "", {}, {}},
                    SplitCase{"BlanksOnly", " \t ", {" \t "}, {}},
                    SplitCase{"OneWordNoLineEnd", "ttyS0", {"ttyS0"}, {"ttyS0"}},
                    SplitCase{"ConsoleList", "tty0 ttyS0\n", {"tty0 ttyS0"}, {"tty0", "ttyS0"}},
                    SplitCase{"LockFields", "1: FLOCK  ADVISORY\tWRITE 12 00:05:6 0 EOF",
                              {"1: FLOCK  ADVISORY\tWRITE 12 00:05:6 0 EOF"},
                              {"1:", "FLOCK", "ADVISORY", "WRITE", "12", "00:05:6", "0", "EOF"}},
                    SplitCase{"EmptyLineKept", "a\n\nb", {"a", "", "b"}, {"a", "b"}},
                    SplitCase{"CarriageReturnIsABlank", "a\r\n", {"a\r"}, {"a"}}),
    CaseName());

TEST(FirstLineOf, EndsBeforeTheFirstLineEnd) {
  EXPECT_EQ(firstLineOf("16550A\nrest"), "16550A");
  EXPECT_EQ(firstLineOf("no end"), "no end");
  EXPECT_EQ(firstLineOf("\nsecond"), "");
}

}  // namespace
