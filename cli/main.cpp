// talmir-cli: the generator from the command line (see --help).

#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output_watch.h"

namespace {

int Run(const talmir::cli::Command& command) {
  using namespace talmir::cli;
  if (const auto* send = std::get_if<SendCommand>(&command)) {
    if (send->breakLength) return RunSendBreak(*send, std::cerr);
    const bool progress = ::isatty(STDERR_FILENO) == 1;
    return send->target ? RunSendAtFrequency(*send, std::cerr, progress) : RunSend(*send, std::cerr, progress);
  }
  if (const auto* solve = std::get_if<SolveCommand>(&command)) return RunSolve(*solve, std::cout, std::cerr);
  if (const auto* readout = std::get_if<ReadoutCommand>(&command)) return RunReadout(*readout, std::cout);
  return RunList(std::cout);
}

int ParseAndRun(int argc, char** argv) {
  const talmir::cli::Parsed parsed = talmir::cli::ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (!parsed.command) return parsed.exitCode;
  try {
    return Run(*parsed.command);
  } catch (const std::exception& e) {
    // Only the system can fail here (no eventfd, no thread): as a refusal.
    std::cerr << "talmir-cli: " << e.what() << std::endl;
    return talmir::cli::kExitPortRefused;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A list, a table or a help text that did not reach standard output is a
  // failure, whatever the command made of it.
  talmir::cli::OutputWatch output(std::cout);
  const int status = ParseAndRun(argc, argv);
  const std::optional<std::string> failure = output.Failure();
  if (!failure) return status;
  std::cerr << "talmir-cli: standard output could not be written" << (failure->empty() ? "" : ": ") << *failure
            << std::endl;
  return talmir::cli::kExitOutputFailed;
}
