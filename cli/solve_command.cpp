#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "cli/solution_text.h"
#include "solver/chip_catalogue.h"
#include "solver/line_rates.h"

namespace talmir::cli {
namespace {

std::unique_ptr<solver::LineRates> LineOf(const SolveCommand& command) {
  if (!command.port.empty()) return std::make_unique<solver::PortRates>(command.port);
  if (!command.chip.empty()) return std::make_unique<solver::DeviceRates>(solver::FindChip(command.chip)->identity);
  return std::make_unique<solver::DeviceRates>(platform::DeviceIdentity{});
}

// "on FTDI FT232R", "on COM3, whose device does not tell its rate".
std::string LineText(const SolveCommand& command, const solver::LineRates& line) {
  const std::string device = line.device();
  if (!command.port.empty())
    return "on " + command.port + (device.empty() ? ", a device that does not tell what rate it makes" : ", " + device);
  if (!device.empty()) return "on " + device;
  return "on a line of 115200 / divisor exactly";
}

}  // namespace

int RunSolve(const SolveCommand& command, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<solver::LineRates> line = LineOf(command);
  const solver::Solution solution = solver::Solve(command.target, *line);
  const std::string heading = TargetText(command.target) + ", " + LineText(command, *line);
  if (solution.candidates.empty()) {
    err << "talmir-cli: nothing comes to " << heading;
    if (solution.nearest) err << "; the nearest: " << CandidateText(*solution.nearest);
    err << '\n';
    return kExitUsage;
  }
  out << heading << ":\n" << CandidateTable(solution);
  return kExitSent;
}

}  // namespace talmir::cli
