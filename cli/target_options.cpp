#include "cli/target_options.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <string_view>

#include "solver/chip_catalogue.h"
#include "solver/target_text.h"

namespace talmir::cli {
namespace {

// A CLI11 check from a reader of solver/target_text.h.
CLI::Validator Check(std::optional<double> (*read)(std::string_view), std::string what) {
  return CLI::Validator(
      [read, what](std::string& text) { return read(text) ? std::string() : text + " is no " + what; }, "");
}

}  // namespace

CLI::Option* TargetTexts::Add(CLI::App& command, bool required) {
  CLI::Option* freq =
      command
          .add_option("-f,--freq", frequency,
                      "The pulse frequency, Hz: 50, 38k, 38,5k, 1.5M (k a thousand, M a million)")
          ->type_name("F")
          ->check(Check(solver::ReadFrequency, "frequency above 0 and at most 100M (50, 38k, 38,5k, 1.5M)"));
  if (required) freq->required();
  command.add_option("--duty", duty, "The share of each period the line is low, in percent; default 50")
      ->type_name("PERCENT")
      ->check(Check(solver::ReadDuty, "duty in percent above 0 and below 100"))
      ->needs(freq);
  command
      .add_option("--tolerance", tolerance, "How far off the frequency may be: 1 (percent), 0.2%, 500ppm; default 1%")
      ->type_name("T")
      ->check(Check(solver::ReadTolerance, "tolerance above 0 and at most 10 % (1, 0.2%, 500ppm)"))
      ->needs(freq);
  return freq;
}

solver::Target TargetTexts::Target() const {
  solver::Target target;
  target.frequency = *solver::ReadFrequency(frequency);
  if (!duty.empty()) target.duty = solver::ReadDuty(duty);
  if (!tolerance.empty()) target.tolerance = *solver::ReadTolerance(tolerance);
  return target;
}

std::string ChipHelp() {
  constexpr std::size_t kWidth = 96;
  std::string text = "--chip takes", line;
  for (const solver::Chip& chip : solver::Chips()) {
    const std::string word = " " + chip.name + (&chip == &solver::Chips().back() ? "." : ",");
    if (text.size() - text.rfind('\n', text.size() - 1) + word.size() > kWidth) text += '\n';
    text += text.back() == '\n' ? word.substr(1) : word;
  }
  return text + '\n';
}

}  // namespace talmir::cli
