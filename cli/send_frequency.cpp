#include <ostream>

#include "cli/commands.h"
#include "cli/solution_text.h"
#include "serial/refused_rates.h"
#include "solver/line_rates.h"
#include "solver/setting_rate.h"

namespace talmir::cli {

int RunSendAtFrequency(const SendCommand& command, std::ostream& err, bool progress) {
  const solver::PortRates line(command.port);
  const solver::Solution solution = solver::Solve(*command.target, line, {}, solver::kDefaultCount);
  if (solution.candidates.empty()) {
    err << "talmir-cli: nothing " << command.port << " takes comes to " << TargetText(*command.target);
    if (solution.nearest) err << "; the nearest: " << CandidateText(*solution.nearest);
    err << '\n';
    return kExitUsage;
  }
  // Best first. A rate the port refuses has sent nothing: the next setting
  // at another rate is tried, and the last refusal is the run's end.
  int status = kExitPortRefused;
  bool first = true;
  for (const solver::Candidate& chosen : solution.candidates) {
    const platform::PortRate rate = solver::RateOf(chosen.setting);
    if (serial::RateRefused(command.port, rate)) continue;
    err << "talmir-cli: " << (first ? TargetText(*command.target) : command.port + " refused it; the next") << ": "
        << CandidateText(chosen) << '\n';
    first = false;
    SendCommand send = command;
    send.rate = rate;
    send.pattern = chosen.setting.pattern;
    status = RunSend(send, err, progress);
    if (status != kExitPortRefused || !serial::RateRefused(command.port, rate)) return status;
  }
  return status;
}

}  // namespace talmir::cli
