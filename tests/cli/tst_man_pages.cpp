// The manual pages as man shows them, against what the programs say of
// themselves: every option --help lists is on the page, under the same
// command, and the page lists no other.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace talmir::clitest {
namespace {

using Options = std::set<std::string>;

struct Rendered {
  std::string text;
  std::string warnings;  // what man and groff said on standard error
};

Rendered Render(const std::string& page) {
  // Plain text as a pipe gets it, in a locale with nothing but ASCII, wide
  // enough that no option's line is broken.
  const CliResult result = RunProgram({MAN_PROGRAM, "-l", page}, {{"LC_ALL", "C"}, {"MANWIDTH", "100"}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return {result.out, result.err};
}

// "-p, --port PORT" gives -p and --port.
void AddOptionsOf(const std::string& tag, Options& into) {
  static const std::regex kOption(R"(^-{1,2}[A-Za-z][A-Za-z-]*)");
  std::istringstream words(tag);
  std::string word;
  while (words >> word) {
    if (!word.empty() && word.back() == ',') word.pop_back();
    std::smatch m;
    if (!std::regex_match(word, m, kOption)) break;
    into.insert(word);
  }
}

bool TaggedParagraphBody(const std::string& line) {
  return line.starts_with("              ") && line.size() > 14 && line[14] != ' ';
}

// The options of a rendered page by command: the page's own OPTIONS under
// "", each "talmir-cli CMD" subsection of COMMANDS under CMD. An option is
// a tagged paragraph's tag: man sets it seven columns in, and its body on
// the lines below fourteen in.
std::map<std::string, Options> PageOptions(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::map<std::string, Options> options;
  std::string section, command;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] != ' ') {
      section = line;
      command.clear();
    } else if (section == "COMMANDS" && line.starts_with("   talmir-cli ")) {
      command = line.substr(14);
    } else if ((section == "OPTIONS" || section == "COMMANDS") && line.starts_with("       -") &&
               i + 1 < lines.size() && TaggedParagraphBody(lines[i + 1])) {
      AddOptionsOf(line.substr(7), options[command]);
    }
  }
  return options;
}

// The options CLI11's help lists: each line that starts, after its indent,
// with an option ("  -d,--divisor N Excludes: --baud").
Options HelpOptions(const std::string& help) {
  Options options;
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == 0 || start == std::string::npos || line[start] != '-') continue;
    std::string names = line.substr(start, line.find(' ', start) - start);
    for (char& c : names) c = c == ',' ? ' ' : c;
    AddOptionsOf(names, options);
  }
  return options;
}

Options HelpOf(const std::vector<std::string>& args) {
  const CliResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return HelpOptions(result.out);
}

TEST(ManPage, CliPageListsWhatEachCommandsHelpDoes) {
  const Rendered page = Render(MAN_SOURCE_DIR "/talmir-cli.1");
  EXPECT_EQ(page.warnings, "");
  const std::map<std::string, Options> listed = PageOptions(page.text);
  const std::map<std::string, Options> helped{{"", HelpOf({"--help"})},
                                               {"list", HelpOf({"list", "--help"})},
                                               {"send", HelpOf({"send", "--help"})},
                                               {"readout", HelpOf({"readout", "--help"})},
                                               {"solve", HelpOf({"solve", "--help"})}};
  // The help has what the page is checked against.
  EXPECT_TRUE(helped.at("").contains("-V"));
  EXPECT_TRUE(helped.at("send").contains("--stream"));
  EXPECT_TRUE(helped.at("send").contains("-p"));
  EXPECT_EQ(listed, helped);
}

TEST(ManPage, CliPageHasTheUsersSections) {
  const std::string text = Render(MAN_SOURCE_DIR "/talmir-cli.1").text;
  for (const char* part : {"\nSYNOPSIS\n", "\nEXIT STATUS\n", "\nENVIRONMENT\n", "TALMIR_PORTS", "TALMIR_LANG",
                           "\nFILES\n", "/run/lock", "\nEXAMPLES\n", "SIGHUP", "SIGQUIT"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(ManPage, WindowPageSaysItTakesNoOptionsAndGivesTheEnvironment) {
  const Rendered page = Render(MAN_SOURCE_DIR "/talmir.1");
  EXPECT_EQ(page.warnings, "");
  const std::map<std::string, Options> listed = PageOptions(page.text);
  EXPECT_TRUE(listed.empty()) << listed.begin()->second.size();
  for (const char* part : {"takes no options of its own", "\nENVIRONMENT\n", "TALMIR_PORTS", "TALMIR_LANG",
                           "\nFILES\n", "/run/lock", "\nEXAMPLES\n"})
    EXPECT_NE(page.text.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace talmir::clitest
