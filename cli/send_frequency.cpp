#include <ostream>

#include "cli/commands.h"
#include "cli/solution_text.h"
#include "solver/line_rates.h"
#include "solver/setting_rate.h"

namespace talmir::cli {

int RunSendAtFrequency(const SendCommand& command, std::ostream& err, bool progress) {
  const solver::PortRates line(command.port);
  const solver::Solution solution = solver::Solve(*command.target, line, {}, 1);
  if (solution.candidates.empty()) {
    err << "talmir-cli: nothing " << command.port << " takes comes to " << TargetText(*command.target);
    if (solution.nearest) err << "; the nearest: " << CandidateText(*solution.nearest);
    err << '\n';
    return kExitUsage;
  }
  const solver::Candidate& chosen = solution.candidates.front();
  err << "talmir-cli: " << TargetText(*command.target) << ": " << CandidateText(chosen) << '\n';
  SendCommand send = command;
  send.rate = solver::RateOf(chosen.setting);
  send.pattern = chosen.setting.pattern;
  return RunSend(send, err, progress);
}

}  // namespace talmir::cli
