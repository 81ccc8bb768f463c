#include <ostream>

#include "cli/commands.h"
#include "cli/solution_text.h"
#include "solver/line_rates.h"

namespace talmir::cli {

int RunSendAtFrequency(const SendCommand& command, std::ostream& err, bool progress) {
  const solver::PortRates line(command.port);
  // What the port takes today: 115200 / divisor.
  const solver::Solution sendable = solver::Solve(*command.target, line, {.divisors = true, .ownRates = false}, 1);
  if (sendable.candidates.empty()) {
    err << "talmir-cli: no divisor of " << command.port << " comes to " << TargetText(*command.target);
    if (sendable.nearest) err << "; the nearest: " << CandidateText(*sendable.nearest);
    const solver::Solution own = solver::Solve(*command.target, line, {.divisors = false, .ownRates = true}, 1);
    if (!own.candidates.empty())
      err << "; the chip's own rate would make " << CandidateText(own.candidates.front())
          << ", which talmir-cli does not set yet";
    err << '\n';
    return kExitUsage;
  }
  const solver::Candidate& chosen = sendable.candidates.front();
  err << "talmir-cli: " << TargetText(*command.target) << ": " << CandidateText(chosen) << '\n';
  SendCommand send = command;
  send.divisor = static_cast<int>(chosen.setting.divisor);
  send.pattern = chosen.setting.pattern;
  return RunSend(send, err, progress);
}

}  // namespace talmir::cli
