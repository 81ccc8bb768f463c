#pragma once
// The fixture of the runs on a port: COM1 stands for a far end that the test
// reads, and the program keeps its lock files in a folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/far_end.h"
#include "tests/support/temp_dir.h"

namespace talmir::clitest {

class PortOnPty : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Env() const { return {{"TALMIR_PORTS", "COM1=" + line.slavePath()}}; }
  CliProcess::Setup Setup(const std::vector<std::string>& args, bool errOnTerminal = false) const {
    return {args, Env(), errOnTerminal, locks.path().string(), {}, {}};
  }
  CliResult Run(const std::vector<std::string>& args) const { return RunCli(Setup(args)); }
  // The port has been let go: no lock file is left.
  bool PortFree() const { return std::filesystem::is_empty(locks.path()); }

  testsupport::TempDir locks{"cli-lock"};
  FarEnd line;
};

}  // namespace talmir::clitest
